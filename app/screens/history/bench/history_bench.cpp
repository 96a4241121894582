// How long the history page takes to rebuild over five years of one kennel:
// 200 dogs and about 50,000 care entries, gives, trainings, tasks and
// messages. Prints the timeline alone and whole page rebuilds (first page of
// 100 rows) beside the 16 ms of one frame.
// Usage: QT_QPA_PLATFORM=offscreen history_bench [rounds]

#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "handover/handover.h"
#include "history/history.h"
#include "screens/history/history_screen.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

using namespace zelvori;

namespace {

std::map<std::string, DocMap> kennel(const QDate& today) {
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QDate first = today.addYears(-5);
    const int span = static_cast<int>(first.daysTo(today));
    auto day = [&](int offset) { return isoDay(first.addDays(offset)); };
    auto stamp = [&](int offset) { return day(offset) + "T08:15:00.000Z"; };
    const char* types[] = {"Tierarzt", "Impfung", "Wurmkur", "Medikament", "Verletzung", "Krallen"};

    std::map<std::string, DocMap> c;
    for (int d = 0; d < 200; ++d) {
        const std::string dog = "d" + std::to_string(d);
        c["dogs"][dog] = Doc{{"name", "Hund " + std::to_string(d)}, {"status", "Aktiv"}};
        for (int i = 0; i < 90; ++i) {
            const int o = pick(span);
            const std::string id = dog + "_c" + std::to_string(i);
            Doc e = {{"dogId", dog}, {"date", day(o)}, {"at", stamp(o)}, {"type", types[i % 6]}, {"note", "Eintrag"}, {"byName", "Ida"}};
            if (i % 6 == 3) {
                e["medName"] = "Antibiotika";
                e["dose"] = "1 Tabl.";
                for (int g = 0; g < 5; ++g)
                    c["medLog"]["mg_" + id + "_" + std::to_string(g)] = {{"dogId", dog}, {"careId", id}, {"date", day(o + g)},
                                                                         {"at", stamp(o + g)}, {"givenByName", "Ole"}};
            }
            c["care"][id] = e;
        }
        for (int i = 0; i < 20; ++i) {
            const int o = pick(span);
            c["tasks"][dog + "_k" + std::to_string(i)] = {{"dogId", dog}, {"title", "Kontrolle"}, {"due", day(o)}, {"done", true}};
            c["messages"][dog + "_m" + std::to_string(i)] = {{"dogId", dog}, {"to", "all"}, {"fromName", "Ida"}, {"text", "Hinweis"}, {"at", stamp(o)}};
        }
    }
    int n = 0;
    for (int t = 0; t < span; ++t)
        for (int k = 0; k < 4; ++k) {
            Doc ids = Doc::array();
            for (int s = 0; s < 8; ++s) ids.push_back("d" + std::to_string(pick(200)));
            c["trainings"]["t" + std::to_string(n++)] = {{"status", "durchgeführt"}, {"date", day(t)}, {"distKm", 10 + pick(30)},
                                                          {"dogIds", ids}, {"teamName", "Team " + std::to_string(k)},
                                                          {"assignedNames", Doc::array({"Ida"})}};
        }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = tests::benchRounds(argc, argv, 5);
    const QDateTime at(QDate(2026, 1, 15), QTime(10, 0));
    pinNow(at);
    QTemporaryDir dir;
    size_t total = 0;
    auto store = tests::benchStore(dir.path(), kennel(at.date()), &total);
    DogRepository repo(nullptr, store.get(), tests::benchMember(), "u1");
    repo.start();
    repo.stop();
    std::printf("%zu dogs, %zu documents\n", repo.dogs().size(), total);

    std::vector<double> timeline;
    size_t events = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        history::HistoryInput in;
        in.care = &repo.collection("care");
        for (const auto& [id, d] : repo.collection("medLog")) in.medLog.push_back(d);
        for (const auto& [id, d] : repo.collection("messages")) in.messages.push_back(d);
        in.trainings = handover::withIds(repo.collection("trainings"));
        in.tasks = handover::withIds(repo.collection("tasks"));
        events = history::buildHistory(in, std::nullopt, [&repo](const std::string& id) { return repo.nameOf(id); }).size();
        timeline.push_back(tests::benchMs(t));
    }

    std::vector<double> page, dogPage, build, paint;
    {
        screens::HistoryScreen screen(repo);
        screen.resize(420, 900);
        screen.show();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            screen.rebuild();
            build.push_back(tests::benchMs(t));
            app.processEvents();
            page.push_back(tests::benchMs(t));
            paint.push_back(page.back() - build.back());
        }
        screen.setDog("d7");
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            screen.rebuild();
            app.processEvents();
            dogPage.push_back(tests::benchMs(t));
        }
    }
    const double timelineMs = tests::benchMedian(timeline), pageMs = tests::benchMedian(page);
    const double dogPageMs = tests::benchMedian(dogPage);
    std::printf("timeline of %zu events:        %8.2f ms%s\n", events, timelineMs, tests::benchFrameNote(timelineMs));
    std::printf("page rebuild, all dogs:         %8.2f ms%s\n", pageMs, tests::benchFrameNote(pageMs));
    std::printf("  of which the list and its rows %8.2f ms, layout and painting %8.2f ms\n", tests::benchMedian(build),
                tests::benchMedian(paint));
    std::printf("page rebuild, one dog:          %8.2f ms%s\n", dogPageMs, tests::benchFrameNote(dogPageMs));
    pinNow(std::nullopt);
    return 0;
}
