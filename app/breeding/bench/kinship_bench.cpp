// Times the relation estimate over a register of 2,000 dogs with 12 recorded
// generations, drawn from a small population so that lines meet again and
// again, plus a few closely inbred pairings. The relation box recomputes it on
// every keystroke of an outside sire's name, so one estimate must stay well
// below a frame.
// Usage: kinship_bench [pairs]

#include "breeding/br_kinship.h"
#include "testing/bench_timing.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

constexpr int kDogs = 2000;
constexpr int kGenerations = 12;

struct Timing {
    double mean = 0, max = 0, meanCoi = 0;
};

template <typename Fn>
Timing timeIt(int n, Fn&& fn) {
    Timing t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double coi = fn(i);
        const double ms = clock.nsecsElapsed() / 1e6;
        t.mean += ms / n;
        t.max = std::max(t.max, ms);
        t.meanCoi += coi / n;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = tests::benchArg(argc, argv, 1, 200);
    std::mt19937 rng(42);
    const int perGen = kDogs / kGenerations;
    // A photo like the ones dogs carry, so copying documents would show.
    const std::string photo = "data:image/jpeg;base64," + std::string(30000, 'A');

    DocMap dogs;
    std::vector<std::vector<std::string>> males(kGenerations), females(kGenerations);
    int n = 0;
    for (int g = 0; g < kGenerations; ++g) {
        for (int i = 0; i < perGen || (g == kGenerations - 1 && n < kDogs); ++i, ++n) {
            const bool male = i % 2 == 0;
            const std::string id = "d" + std::to_string(n);
            Doc d = {{"name", "Hund " + std::to_string(n)}, {"gender", male ? "Rüde" : "Hündin"}, {"photo", photo}};
            if (g > 0) {
                // Parents from a small pool of the generation before: lines meet often.
                const auto& ms = males[g - 1];
                const auto& fs = females[g - 1];
                const size_t pool = std::min<size_t>(12, ms.size());
                d["sireId"] = ms[rng() % pool];
                d["damId"] = fs[rng() % std::min<size_t>(12, fs.size())];
                // Now and then a sire from two generations back: a close loop.
                if (g > 1 && rng() % 10 == 0) d["sireId"] = males[g - 2][rng() % std::min<size_t>(12, males[g - 2].size())];
            } else if (i % 3 == 0) {
                d["sireExt"] = {{"name", "Stammvater " + std::to_string(i)}, {"kennel", "vom Berg"}, {"reg", ""}};
            }
            dogs[id] = std::move(d);
            (male ? males : females)[g].push_back(id);
        }
    }
    DocMap none;
    const BrData data{dogs, none, none, none, none, none, none, none, none};
    const auto& lastM = males[kGenerations - 1];
    const auto& lastF = females[kGenerations - 1];

    const Timing reg = timeIt(pairs, [&](int i) {
        const BrRelInfo info = brRelInfo(data, lastF[i % lastF.size()], BrSire{lastM[(i * 7) % lastM.size()], Doc()});
        return info.coi.value_or(0);
    });
    const Timing closeLoop = timeIt(pairs, [&](int i) {
        // Sire from the dam's grandparents' generation.
        const BrRelInfo info = brRelInfo(data, lastF[i % lastF.size()], BrSire{males[kGenerations - 3][i % 12], Doc()});
        return info.coi.value_or(0);
    });
    const std::string typed = "Stammvater 3";
    const Timing ext = timeIt(pairs, [&](int i) {
        // One keystroke more of the outside sire's name on every call.
        const std::string name = typed.substr(0, 1 + i % typed.size());
        const BrRelInfo info = brRelInfo(data, lastF[i % lastF.size()],
                                         BrSire{"", {{"name", name}, {"kennel", "vom Berg"}, {"reg", ""}}});
        return info.coi.value_or(0);
    });

    std::printf("register: %zu dogs, %d generations\n", dogs.size(), kGenerations);
    std::printf("register pairs      : mean %.3f ms, max %.3f ms, mean COI %.4f (%d pairs)\n", reg.mean, reg.max, reg.meanCoi, pairs);
    std::printf("sire two gens above : mean %.3f ms, max %.3f ms, mean COI %.4f\n", closeLoop.mean, closeLoop.max, closeLoop.meanCoi);
    std::printf("outside sire typed  : mean %.3f ms, max %.3f ms\n", ext.mean, ext.max);
    return 0;
}
