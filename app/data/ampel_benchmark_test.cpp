// Not a timed test: prints how long the traffic light of every dog takes over
// a kennel with five years of health records. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*AmpelBenchmark*'.
#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/test_support.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace zelvori;

TEST(AmpelBenchmark, DISABLED_FullListOf200DogsWithFiveYears) {
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    pinNow(at);
    const QString dir = tests::tempDir("ampel_bench");
    auto store = LocalStore::open("k1", "u1", dir);
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QDate first = at.date().addYears(-5);
    auto day = [&](int offset) { return isoDay(first.addDays(offset)); };
    auto stamp = [&](int offset) { return day(offset) + "T08:00:00.000Z"; };
    const int span = static_cast<int>(first.daysTo(at.date()));

    std::map<std::string, DocMap> colls;
    size_t total = 0;
    for (int d = 0; d < 200; ++d) {
        const std::string dog = "d" + std::to_string(d);
        colls["dogs"][dog] = {{"name", "Hund " + std::to_string(d)}, {"gender", d % 2 ? "Hündin" : "Rüde"}};
        for (int i = 0; i < 80; ++i) {
            const int o = pick(span);
            const std::string id = dog + "_c" + std::to_string(i);
            Doc c = {{"dogId", dog}, {"date", day(o)}, {"at", stamp(o)}, {"recurrence", "none"}, {"note", "Eintrag"}};
            switch (i % 5) {
                case 0: c["type"] = "Verletzung"; colls["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "resolved"}, {"at", stamp(o + 3)}}; break;
                case 1: c["type"] = "Medikament"; c["recurrence"] = "daily"; c["endDate"] = day(o + 4); c["medCategory"] = "Schmerzmittel";
                    for (int g = 0; g < 5; ++g) colls["medLog"]["mg_" + id + "_" + day(o + g)] = {{"dogId", dog}, {"careId", id}, {"date", day(o + g)}, {"at", stamp(o + g)}};
                    break;
                case 2: c["type"] = d % 2 ? "Läufigkeit" : "Impfung"; break;
                case 3: c["type"] = "Tierarzt"; c["restriction"] = i % 10 == 3; if (i % 10 == 3) colls["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "lifted"}, {"at", stamp(o + 5)}}; break;
                default: c["type"] = "Fütterung"; break;
            }
            colls["care"][id] = c;
        }
        for (int i = 0; i < 40; ++i) {
            const int o = pick(span);
            colls["observations"][dog + "_o" + std::to_string(i)] = {{"dogId", dog}, {"text", "hinkt"}, {"at", stamp(o)}, {"resolved", i != 0}};
        }
        for (int i = 0; i < 10; ++i) {
            const int o = pick(span);
            colls["opStatus"][dog + "_s" + std::to_string(i)] = {{"dogId", dog}, {"level", i % 3 ? Doc(0) : Doc()}, {"warnings", Doc::array()}, {"at", stamp(o)}};
        }
    }
    for (int t = 0; t < span; ++t) {
        Doc ids = Doc::array();
        for (int k = 0; k < 12; ++k) ids.push_back("d" + std::to_string(pick(200)));
        colls["trainings"]["t" + std::to_string(t)] = {{"status", "durchgeführt"}, {"date", day(t)}, {"distKm", 10 + pick(30)}, {"dogIds", ids}};
    }
    for (auto& [coll, docs] : colls) {
        total += docs.size();
        store->applyRemote(coll, docs, {});
    }

    Membership m;
    m.role = Role::admin;
    m.active = true;
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    repo.stop();

    QElapsedTimer timer;
    int red = 0;
    const int rounds = 3;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        for (const auto& [id, dog] : repo.dogs()) red += repo.ampelFor(id).level == health::Ampel::red;
    const double perList = static_cast<double>(timer.elapsed()) / rounds;
    std::cout << "ampelFor over " << repo.dogs().size() << " dogs, " << total << " documents: " << perList
              << " ms per full list (" << red / rounds << " red)" << std::endl;
    pinNow(std::nullopt);
}
