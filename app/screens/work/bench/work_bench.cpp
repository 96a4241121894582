// How long the workplace takes to rebuild, and the dog finder to search, over
// the benchmark kennel: 200 dogs with five years of records. Prints the rules
// alone (urgent reports, paused releases, counts) and whole screen redraws,
// beside the 16 ms of one frame.
// Usage: QT_QPA_PLATFORM=offscreen work_bench [rounds]

#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "policies/repository_rules.h"
#include "screens/health/med_due_card.h"
#include "screens/work/work_find_screen.h"
#include "screens/work/work_screen.h"
#include "staff/leave_view.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"
#include "work/messages.h"
#include "work/workplace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace zelvori;

namespace {

// Pads the label to 46 columns so that the figures stand below each other; the frame note follows
// directly after the time.
void line(const char* what, double ms) {
    std::printf("%-46s %8.2f ms%s\n", what, ms, tests::benchFrameNote(ms));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 5);
    const QDateTime at(QDate(2026, 1, 15), QTime(10, 0));
    // Fixes the clock to the day the kennel is generated for. Rules that depend on today then find
    // the same records on every run, whatever the real date is.
    pinNow(at);
    // Declared before the store and the repository, so it is destroyed after them and the
    // directory stays while they use it.
    QTemporaryDir dir;
    const auto kennel = tests::benchKennel(at.date());
    auto store = tests::benchStore(dir.path(), kennel.collections);
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::kennelmanager, "Kai"), "u1");
    // Done before the first timer starts, so none of the figures below contains this step.
    repo.start();
    repo.stop();
    std::printf("%zu dogs, %zu documents\n", repo.dogs().size(), kennel.documents());

    // One entry per round, reported later as the median, so a single slow round does not distort
    // the figure. The three counts keep the value of the last round.
    std::vector<double> urgent, suspended, counts, find;
    std::size_t nUrgent = 0, nSuspended = 0, nHits = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        nUrgent = work::wkUrgentObs(repo.collection("observations"), repo.dogs()).size();
        urgent.push_back(tests::benchMs(t));
        t.restart();
        nSuspended = work::wkSuspended(repo).size();
        suspended.push_back(tests::benchMs(t));
        t.restart();
        (void)work::wkMyOpenTasks(repo.collection("tasks"), false, "u1");
        (void)work::unreadMessages(repo, "u1");
        (void)work::wkOpenNotes(repo.collection("notes"));
        (void)work::wkPrepCount(repo.collection("trainings"), isoDay(at), Role::kennelmanager);
        (void)staff::openLeaveCount(repo);
        // The five counts above go in as one sample, and their results are thrown away because
        // only the time matters.
        counts.push_back(tests::benchMs(t));
        t.restart();
        nHits = work::wkFind(repo.dogs(), "hund 1").size();
        find.push_back(tests::benchMs(t));
    }

    {
        QElapsedTimer t;
        t.start();
        for (int r = 0; r < rounds; ++r) {
            auto* card = new screens::MedsDueCard(&repo, repo.membership());
            delete card;
        }
        // This figure is a mean over the rounds, not a median like the others, and it includes
        // destroying the card.
        std::printf("meds card alone: %.2f ms\n", tests::benchMs(t) / rounds);
    }
    std::vector<double> rebuild, search;
    {
        // The block ends the screen's life before the finder is built, so its widgets do not take
        // part in the search timings.
        screens::WorkScreen screen(repo, {}, {});
        screen.resize(1000, 900);
        screen.show();
        // Lets the first layout and painting happen before timing begins, so the rounds measure
        // redraws and not the opening of the screen.
        app.processEvents();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            screen.rebuild();
            // Inside the timed part on purpose: the layout and painting that rebuild() only posts
            // are done here.
            app.processEvents();
            rebuild.push_back(tests::benchMs(t));
        }
    }
    {
        screens::WorkFindScreen finder(repo);
        finder.resize(480, 900);
        finder.show();
        app.processEvents();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            // Switches between two spellings that differ in one capital letter, so consecutive
            // rounds pass a different text while searching for the same words.
            finder.setSearch(r % 2 ? QStringLiteral("hund 1") : QStringLiteral("Hund 1"));
            app.processEvents();
            search.push_back(tests::benchMs(t));
        }
    }

    char what[80];
    std::snprintf(what, sizeof what, "urgent reports (%zu found)", nUrgent);
    line(what, tests::benchMedian(urgent));
    std::snprintf(what, sizeof what, "paused releases, readiness of every dog (%zu)", nSuspended);
    line(what, tests::benchMedian(suspended));
    line("tasks, messages, notes, prep and leave counts", tests::benchMedian(counts));
    std::snprintf(what, sizeof what, "finder search, rule alone (%zu hits)", nHits);
    line(what, tests::benchMedian(find));
    line("workplace rebuild (whole screen)", tests::benchMedian(rebuild));
    line("finder search with 20 cards (whole list)", tests::benchMedian(search));
    // Releases the fixed clock again.
    pinNow(std::nullopt);
    return 0;
}
