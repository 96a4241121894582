// The breeding overview and the staff calendar's month over the benchmark
// kennel (200 dogs, five years), with five years of breeding records and, for
// the calendar, 60 members and a year of plans, tasks, absences and leave
// requests: for each, the time from one changed document of a collection the
// page shows until it has updated, laid out and painted, the time to build
// and paint it from nothing, and the bare read of the kennel.
// Usage: breeding_staff_bench [rounds]

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "policies/repository_rules.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/staff/staff_calendar_screen.h"
#include "testing/bench_kennel.h"
#include "testing/bench_page.h"
#include "testing/bench_timing.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

using namespace zelvori;

namespace {

std::string benchIso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

// Five years of a working breeding kennel: plans, matings, pregnancies, litters
// with their pups, proofs and the litters' appointments; thirty dogs in breeding.
void addBreeding(std::map<std::string, DocMap>& colls, const QDate& today) {
    std::vector<std::string> dams, sires;
    for (const auto& [id, dog] : colls["dogs"]) (str(dog, "gender") == "Hündin" ? dams : sires).push_back(id);
    static const char* breedStatus[] = {"candidate", "release", "active", "active", "out"};
    for (int i = 0; i < 30; ++i) {
        colls["dogs"][dams[static_cast<std::size_t>(i * 3) % dams.size()]]["breedStatus"] = breedStatus[i % 5];
        colls["dogs"][sires[static_cast<std::size_t>(i * 3) % sires.size()]]["breedStatus"] = breedStatus[(i + 2) % 5];
    }
    static const char* pupStatus[] = {"sold", "sold", "stays", "sold", "sold", "dead"};
    for (int n = 0; n < 48; ++n) {
        // One pairing about every five weeks, the newest around today.
        const QDate at = today.addDays(-5 * 365 + n * 38 + 10);
        const std::string dam = dams[static_cast<std::size_t>(n * 7) % 30 * 3 % dams.size()];
        const std::string sire = sires[static_cast<std::size_t>(n * 5) % 30 * 3 % sires.size()];
        const std::string k = std::to_string(n);
        const bool open = at > today.addDays(-90);
        colls["brPlans"]["brpl_" + k] = {{"damId", dam}, {"sireId", sire}, {"from", benchIso(at.addDays(-30))},
                                         {"to", benchIso(at.addDays(-10))}, {"status", open ? "planned" : "done"},
                                         {"litterName", std::string(1, static_cast<char>('A' + n % 26)) + "-Wurf"}};
        if (at > today.addDays(30)) continue;
        colls["brMat"]["brma_" + k] = {{"damId", dam}, {"sireId", sire}, {"planId", "brpl_" + k},
                                       {"dates", Doc::array({benchIso(at), benchIso(at.addDays(2))})},
                                       {"method", "natural"}, {"status", at > today ? "planned" : n % 9 == 0 ? "fail" : "done"}};
        if (n % 9 == 0 || at > today) continue;
        const QDate due = at.addDays(63);
        colls["brPreg"]["brpr_" + k] = {{"damId", dam}, {"sireId", sire}, {"matingId", "brma_" + k}, {"due", benchIso(due)},
                                        {"status", due > today ? "confirmed" : "born"}, {"estPups", 6}};
        for (const char* stage : {"us", "xray", "vet"})
            colls["tasks"]["brt_" + k + "_" + stage] = {{"title", std::string("Trächtigkeit ") + stage}, {"due", benchIso(at.addDays(28))},
                                                        {"brKey", "brpr_" + k + ":" + stage}, {"done", due <= today}};
        if (due > today) continue;
        colls["brLit"]["brli_" + k] = {{"damId", dam}, {"sireId", sire}, {"matingId", "brma_" + k}, {"pregId", "brpr_" + k},
                                       {"birth", benchIso(due)}, {"total", 7}, {"alive", 6}, {"stillborn", 1}};
        // Pups of the last hundred days are still with their litter; older ones went, died or stayed as dogs.
        const bool young = due > today.addDays(-100);
        for (int p = 0; p < 6; ++p) {
            Doc pup{{"litterId", "brli_" + k}, {"tempId", "W-" + std::to_string(p + 1)}, {"gender", p % 2 ? "m" : "w"},
                    {"status", young ? (p == 0 ? "reserved" : "litter") : pupStatus[p]}, {"birthWeight", 380 + 10 * p}};
            if (!young && std::string(pupStatus[p]) == "stays") pup["dogId"] = dams[static_cast<std::size_t>(n + p) % dams.size()];
            colls["brPups"]["brpu_" + k + "_" + std::to_string(p)] = pup;
        }
        colls["brDocs"]["brdo_" + k] = {{"ownerKind", "litter"}, {"ownerId", "brli_" + k}, {"cat", "other"}, {"title", "Wurfabnahme"},
                                        {"date", benchIso(due.addDays(56))}};
    }
}

// A year of the staff calendar for the 60 members: six plans and six tasks a
// day, an absence every third day and a leave request every fifth.
void addStaffYear(std::map<std::string, DocMap>& colls, const QDate& today, const std::vector<std::string>& uids) {
    const QDate first = today.addDays(-335);
    const auto member = [&](int i) { return uids[static_cast<std::size_t>(i) % uids.size()]; };
    int n = 0;
    for (int day = 0; day < 365; ++day) {
        const QDate d = first.addDays(day);
        for (int k = 0; k < 6; ++k, ++n) {
            Doc plan{{"kind", k % 2 ? "Tour" : "Training"}, {"teamName", "Team " + std::to_string(k)}, {"date", benchIso(d)},
                     {"time", k % 2 ? "08:00" : "14:00"}, {"assignedTo", Doc::array({member(day * 7 + k * 11), member(day + k * 13)})}};
            if (k == 1) plan["dateEnd"] = benchIso(d.addDays(2));
            colls["trainings"]["stp_" + std::to_string(n)] = plan;
            colls["tasks"]["stt_" + std::to_string(n)] = {{"title", "Aufgabe " + std::to_string(n)}, {"due", benchIso(d)},
                                                          {"assignee", member(day * 3 + k)}, {"done", d < today}};
        }
        if (day % 3 == 0)
            colls["absences"]["sta_" + std::to_string(day)] = {{"uid", member(day)}, {"kind", day % 2 ? "sick" : "vacation"},
                                                               {"from", benchIso(d)}, {"to", benchIso(d.addDays(4))}};
        if (day % 5 == 0)
            colls["leaveRequests"]["stl_" + std::to_string(day)] = {{"uid", member(day + 17)}, {"kind", "vacation"},
                                                                    {"status", day % 2 ? "approved" : "pending"},
                                                                    {"from", benchIso(d.addDays(10))}, {"to", benchIso(d.addDays(12))}};
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int rounds = tests::benchRounds(argc, argv, 9);
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    tests::benchStartAt(at);
    setKennelId("k1");

    // The members live in the cloud's directory; the calendar reads them from there.
    tests::LocalCloud cloud;
    auto rest = cloud.signedIn("anna@example.org");
    std::vector<std::string> uids{rest->uid()};
    cloud.emu().seed("kennels/k1/members/" + rest->uid(), emulator::Json{{"role", "admin"}, {"active", true}, {"name", "Anna"}});
    for (int m = 1; m < 60; ++m) {
        const std::string uid = "m" + std::to_string(m);
        cloud.emu().seed("kennels/k1/members/" + uid, emulator::Json{{"role", m % 3 ? "guide" : "doghandler"}, {"active", true},
                                                                   {"name", "Mitglied " + std::to_string(m)}});
        uids.push_back(uid);
    }

    QTemporaryDir dir;
    auto kennel = tests::benchKennel(at.date(), tests::benchKennelSize());
    addBreeding(kennel.collections, at.date());
    addStaffYear(kennel.collections, at.date(), uids);
    std::size_t documents = 0;
    auto store = tests::benchStore(dir.path(), kennel.collections, &documents);
    store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", "admin"}, {"from", "2000-01-01"}});
    DogRepository repo(nullptr, store.get(), tests::benchMember(Role::admin, "Anna"), rest->uid());
    repo.start();
    repo.stop();
    repo.flushChanges();
    const QString path = store->path();
    std::printf("benchmark kennel: %zu dogs, %zu documents, %zu members, median of %d rounds\n", repo.dogs().size(), documents,
                uids.size(), rounds);

    std::vector<std::string> dogIds;
    for (const auto& [id, d] : repo.dogs()) dogIds.push_back(id);

    // A plan of the office: the plans section takes it.
    tests::benchPage(
        "breeding-overview", repo, path, rounds, [&] { return new screens::BreedingScreen(repo, "overview", "breeding"); },
        [&](int r) {
            repo.add("brPlans", Doc{{"damId", dogIds[1 + 2 * static_cast<std::size_t>(r)]}, {"sireId", dogIds[2 * static_cast<std::size_t>(r)]},
                                    {"status", "planned"}, {"from", "2025-09-01"}});
        });

    // Every dog of the kennel with its breeding figures, and the history of those that took part in
    // breeding: one dog is renamed, which the lists show and which sorts them.
    const auto rename = [&](int r) {
        repo.patch("dogs", dogIds[static_cast<std::size_t>(r * 5) % dogIds.size()], Doc{{"name", "Umbenannt " + std::to_string(r)}});
    };
    tests::benchPage("breeding-dogs", repo, path, rounds, [&] { return new screens::BreedingScreen(repo, "dogs", "all"); }, rename);
    tests::benchPage("breeding-history", repo, path, rounds, [&] { return new screens::BreedingScreen(repo, "history", "breeding"); },
                     rename);

    // The client keeps the member list a short while, as when the calendar is opened again: the
    // client's clock stands still and the first load is waited for here, so "first" is without the network.
    rest->setClock([at] { return at.toUTC(); });
    {
        screens::StaffCalendarScreen warm(*rest, [&] { return &repo; });
        tests::waitUntil([&] { return warm.loadsDone() >= 1; });
    }
    // A member falls ill this week.
    tests::benchPage(
        "staff-month", repo, path, rounds,
        [&] {
            auto* s = new screens::StaffCalendarScreen(*rest, [&] { return &repo; });
            s->setView("month");
            return s;
        },
        [&](int r) {
            repo.add("absences", Doc{{"uid", uids[static_cast<std::size_t>(r * 7 + 3) % uids.size()]}, {"kind", "sick"},
                                     {"from", "2025-06-16"}, {"to", "2025-06-17"}});
        });
    resetKennelId();
    pinNow(std::nullopt);
    return 0;
}
