/*
 * Builds a small local kennel and changes it through the repository's own operations. A test calls
 * smallKennel once and then, as often as it likes, the write function for its area with a
 * generator it keeps between the calls. A write function draws a case and makes at most one
 * writing call; where a case needs a record and there is none, it does nothing. Links between
 * records are drawn from whatever ids exist at that moment, so they can be empty, point to an
 * unrelated record or outlive the record they name.
 */
#pragma once
// Random writes of a working day, for the tests that compare a page updated
// in place with one built afresh: dogs and pens, care entries with their
// gives, observations, tasks, appointments, notes, messages, equipment,
// leave and absences, and writes to collections the daily pages do not show;
// the breeding records; the staff calendar's plans, tasks and absences; and
// the writes of runs and rations the figures read (randomRunWrite).

#include "data/dog_repository.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"

#include <QDate>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zelvori::tests {

// A small lived-in kennel (the benchmark kennel's generator at a small size)
// in `dir`, and a repository over it for a member in `role` with uid "u1".
struct SmallKennel {
    // The repository is given a plain pointer to the store. Members are destroyed in reverse
    // order, so the store has to stand first to outlive it.
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};
// `more` may add documents before the store is written.
inline SmallKennel smallKennel(Role role, const QDate& today, const QString& dir, unsigned seed = 7, int dogs = 14,
                               const std::function<void(std::map<std::string, DocMap>&)>& more = {}) {
    SmallKennel k;
    BenchKennelSize size;
    size.dogs = dogs;
    size.days = 45;
    size.seed = seed;
    auto kennel = benchKennel(today, size);
    if (more) more(kennel.collections);
    k.store = benchStore(dir, kennel.collections);
    // The trainings are loaded far enough back: the lights judge the load, not missing data.
    k.store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", roleName(role)}, {"from", "2000-01-01"}});
    // The uid u1 is the one benchStore opens the store with. No REST client is passed, and start
    // is followed at once by stop, before the test gets the kennel.
    k.repo = std::make_unique<DogRepository>(nullptr, k.store.get(), benchMember(role, "Mia"), "u1", "mia@example.org");
    k.repo->start();
    k.repo->stop();
    return k;
}

// One write (sometimes none, when there is nothing to change) through the
// repository's operations, around `today`.
inline void randomKennelWrite(DogRepository& repo, std::mt19937& rng, const QDate& today) {
    // Yields 0 to n - 1. A bound below 1 is raised to 1, which rules out a modulo by zero; the
    // generator still moves on then.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    // Dogs come from their own accessor, other collections by name. An empty collection gives an
    // empty id, which most cases take as nothing to do and some write as it is.
    auto anyId = [&](const std::string& coll) -> std::string {
        const DocMap& m = coll == "dogs" ? repo.dogs() : repo.collection(coll);
        if (m.empty()) return {};
        auto it = m.begin();
        std::advance(it, pick(static_cast<int>(m.size())));
        return it->first;
    };
    auto iso = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    // These are set before the case is drawn, also when it ignores them. The day lies between two
    // days back and two days ahead; now stays at 09:00 of today, so writes of the same day share
    // one time stamp.
    const std::string dogId = anyId("dogs");
    const std::string day = iso(today.addDays(pick(5) - 2));
    const std::string now = iso(today) + "T09:00:00.000Z";
    // 21 numbered cases and the default share the draw about evenly. A new case needs a higher
    // bound as well, or it is never reached.
    switch (pick(22)) {
    case 0:
        repo.add("tasks", Doc{{"title", "Aufgabe " + std::to_string(pick(100))}, {"due", day}, {"assignee", pick(2) ? "u9" : repo.uid()}});
        break;
    case 1:
        if (auto id = anyId("tasks"); !id.empty()) repo.patch("tasks", id, Doc{{"done", pick(2) == 0}});
        break;
    case 2: repo.add("events", Doc{{"title", "Termin"}, {"date", iso(today.addDays(pick(9)))}, {"time", "09:00"}}); break;
    case 3: repo.add("notes", Doc{{"text", "Zaun"}, {"dogId", dogId}, {"at", now}}); break;
    case 4: repo.add("messages", Doc{{"text", "Hallo " + std::to_string(pick(9))}, {"from", "u9"}, {"to", "all"}, {"at", now}}); break;
    case 5:
        if (!dogId.empty()) {
            static const char* statuses[] = {"Aktiv", "Pause", "Senior", "Abgegeben", "Verstorben"};
            repo.patch("dogs", dogId, Doc{{"status", statuses[pick(5)]}});
        }
        break;
    case 6:
        if (!dogId.empty()) {
            Doc care{{"dogId", dogId}, {"type", "Medikament"}, {"medCategory", "Schmerzmittel"}, {"date", day},
                     {"recurrence", pick(2) ? "daily" : "none"}, {"time", pick(2) ? "08:00" : "18:00"}};
            if (pick(2)) care["assignee"] = "u9", care["assigneeName"] = "Eva";
            repo.add("care", care);
        }
        break;
    case 7:
        if (!dogId.empty())
            repo.add("observations", Doc{{"dogId", dogId}, {"text", "hinkt"}, {"severity", pick(2) ? "problem" : "info"},
                                         {"date", iso(today)}, {"at", now}, {"resolved", false}});
        break;
    case 8: repo.add("equipment", Doc{{"name", "Schlitten"}, {"type", "sled"}, {"status", pick(2) ? "needs_repair" : "ready"}}); break;
    case 9: repo.add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", pick(5)}, {"minQty", 3}, {"unit", "kg"}}); break;
    case 10: repo.add("quicknotes", Doc{{"text", "Notiz"}, {"by", repo.uid()}, {"at", now}}); break;
    case 11: repo.add("leaveRequests", Doc{{"uid", pick(2) ? "u9" : repo.uid()}, {"from", day}, {"to", day}, {"status", pick(2) ? "pending" : "approved"},
                                          {"decidedAt", now}}); break;
    case 12: repo.add("absences", Doc{{"uid", "u9"}, {"from", iso(today)}, {"to", iso(today.addDays(1))}}); break;
    // Dogs and pens are left out of the removals, so the dogs that other cases depend on stay, at
    // most with another status.
    case 13: {
        static const char* colls[] = {"tasks", "events", "notes", "messages", "care", "equipment", "quicknotes", "observations", "medLog"};
        const std::string coll = colls[pick(9)];
        if (auto id = anyId(coll); !id.empty()) repo.removeDoc(coll, id);
        break;
    }
    case 14:
        if (!dogId.empty()) repo.patch("dogs", dogId, Doc{{"name", "Hund " + std::to_string(pick(50))}, {"needsVet", pick(2) == 0}});
        break;
    case 15: {
        // A give of today's medication, when one is due.
        for (const auto& [id, c] : repo.collection("care"))
            if (str(c, "type") == "Medikament" && str(c, "date") >= iso(today.addDays(-3)) && pick(3) == 0) {
                // A matching entry is taken with a chance of one in three, so the loop can end
                // without a give. ISO dates compare as text in date order; the window opens three
                // days back and has no end towards the future. The loop is left right after the
                // give, so it does not step on through a collection the write may have changed.
                repo.giveMed(true, id, iso(today), "Mia", repo.uid());
                break;
            }
        break;
    }
    case 16: {
        Doc pen{{"name", "Zwinger " + std::to_string(pick(3))}, {"dogIds", Doc::array()}, {"boxes", Doc::object()}};
        if (!dogId.empty()) {
            pen["dogIds"].push_back(dogId);
            pen["boxes"][dogId] = "Box " + std::to_string(pick(9));
        }
        // With a pen at hand, half the draws put the new content under its id; without one the
        // test ends before the draw and a pen is added. The dog is not taken out of other pens
        // here, so it can stand in two.
        if (auto id = anyId("pens"); !id.empty() && pick(2)) repo.put("pens", id, pen);
        else repo.add("pens", pen);
        break;
    }
    case 17: repo.save(std::nullopt, Doc{{"name", "Neu " + std::to_string(pick(99))}, {"gender", pick(2) ? "m" : "w"}, {"status", "Aktiv"}}); break;
    case 18:
        if (!dogId.empty())
            repo.add("trainings", Doc{{"status", "geplant"}, {"date", iso(today)}, {"tourName", "Tour"}, {"dogIds", Doc::array({dogId})}});
        break;
    case 19:
        if (!dogId.empty()) repo.add("opStatus", Doc{{"dogId", dogId}, {"level", pick(3)}, {"warnings", Doc::array()}, {"at", now}});
        break;
    case 20: repo.add("guests", Doc{{"name", "Gast " + std::to_string(pick(9))}, {"owner", "Tom"}}); break;
    default: repo.add("races", Doc{{"name", "Winterlauf"}}); break;
    }
}

// One write to the breeding records, or to what the breeding pages read beside
// them (a dog's breeding status, a heat, a breeding task, a proof), around `today`.
inline void randomBreedingWrite(DogRepository& repo, std::mt19937& rng, const QDate& today) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    auto anyId = [&](const std::string& coll) -> std::string {
        const DocMap& m = coll == "dogs" ? repo.dogs() : repo.collection(coll);
        if (m.empty()) return {};
        auto it = m.begin();
        std::advance(it, pick(static_cast<int>(m.size())));
        return it->first;
    };
    auto iso = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    // Dam and sire are drawn from all dogs regardless of gender and can be the same dog. Without
    // dogs both are empty, and breeding records are still added with the empty ids.
    const std::string dam = anyId("dogs");
    const std::string sire = anyId("dogs");
    const std::string day = iso(today.addDays(pick(120) - 60));
    static const char* planStatus[] = {"planned", "confirmed", "mated", "done", "cancelled"};
    static const char* matingStatus[] = {"planned", "done", "fail"};
    static const char* pregStatus[] = {"open", "confirmed", "born", "lost"};
    static const char* pupStatus[] = {"litter", "stays", "reserved", "sold", "dead"};
    static const char* breedStatus[] = {"none", "candidate", "release", "active", "out"};
    switch (pick(17)) {
    case 0:
        repo.add("brPlans", Doc{{"damId", dam}, {"sireId", sire}, {"status", planStatus[pick(5)]}, {"from", day},
                                {"litterName", pick(2) ? "A-Wurf" : ""}, {"notes", pick(2) ? "ruhig" : ""}});
        break;
    // The plan is any plan present, not one for the same pair; the pregnancy below picks its
    // mating the same way.
    case 1:
        repo.add("brMat", Doc{{"damId", dam}, {"sireId", sire}, {"status", matingStatus[pick(3)]}, {"dates", Doc::array({day})},
                              {"planId", anyId("brPlans")}});
        break;
    case 2:
        repo.add("brPreg", Doc{{"damId", dam}, {"sireId", sire}, {"status", pregStatus[pick(4)]}, {"matingId", anyId("brMat")},
                               {"due", iso(today.addDays(pick(60)))}});
        break;
    case 3:
        repo.add("brLit", Doc{{"damId", dam}, {"sireId", sire}, {"birth", iso(today.addDays(-pick(200)))}, {"alive", pick(8)},
                              {"total", 8}, {"name", pick(2) ? "B-Wurf" : ""}});
        break;
    // About a third of the pups get a name and a fifth a dogId, for which the dog drawn as dam is
    // used again. The tempId runs from W-0 to W-11 and can repeat.
    case 4:
    case 5: {
        Doc pup{{"litterId", anyId("brLit")}, {"tempId", "W-" + std::to_string(pick(12))}, {"status", pupStatus[pick(5)]},
                {"gender", pick(2) ? "m" : "w"}};
        if (pick(3) == 0) pup["name"] = "Welpe " + std::to_string(pick(30));
        if (pick(5) == 0) pup["dogId"] = dam;
        repo.add("brPups", pup);
        break;
    }
    // One pair of statuses serves five collections whose own lists differ: a pregnancy can become
    // done and a pup confirmed, values their lists above do not hold. A reader of these records
    // therefore meets statuses outside the lists.
    case 6: {
        static const char* colls[] = {"brPlans", "brMat", "brPreg", "brLit", "brPups"};
        const std::string coll = colls[pick(5)];
        if (auto id = anyId(coll); !id.empty()) repo.patch(coll, id, Doc{{"status", pick(2) ? "confirmed" : "done"}, {"notes", "neu"}});
        break;
    }
    // Records that refer to the removed one are not touched here, so a pup can keep the id of a
    // litter that is gone.
    case 7: {
        static const char* colls[] = {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"};
        const std::string coll = colls[pick(6)];
        if (auto id = anyId(coll); !id.empty()) repo.removeDoc(coll, id);
        break;
    }
    case 8:
        if (!dam.empty()) repo.patch("dogs", dam, Doc{{"breedStatus", breedStatus[pick(5)]}});
        break;
    case 9:
        // The dog drawn as sire is entered as the dam, so a dog can become its own dam or close a
        // longer circle in the pedigree.
        if (!dam.empty()) repo.patch("dogs", dam, Doc{{"name", "Zucht " + std::to_string(pick(40))}, {"damId", sire}});
        break;
    case 10:
        if (!dam.empty()) repo.add("care", Doc{{"dogId", dam}, {"type", "Läufigkeit"}, {"date", iso(today.addDays(-pick(30)))}});
        break;
    // The key ties the task to its pregnancy, hence the skip when there is none. Drawing the same
    // pregnancy again adds another task with the same key.
    case 11: {
        const std::string preg = anyId("brPreg");
        if (!preg.empty())
            repo.add("tasks", Doc{{"title", "Ultraschall"}, {"due", iso(today.addDays(pick(20)))}, {"brKey", preg + ":us"},
                                  {"done", pick(3) == 0}});
        break;
    }
    case 12:
    case 13: {
        // Half of the proofs are a dog's, the rest a record's.
        static const char* kinds[] = {"plan", "mating", "preg", "litter", "pup", "dog"};
        // Runs parallel to kinds: k picks the kind and the collection its owner comes from, so k =
        // 2 gives preg and brPreg. The dog must stay last at index 5, as pick(5) covers only the
        // records before it.
        static const char* colls[] = {"brPlans", "brMat", "brPreg", "brLit", "brPups", "dogs"};
        const int k = pick(2) ? 5 : pick(5);
        if (auto id = anyId(colls[k]); !id.empty())
            repo.add("brDocs", Doc{{"ownerKind", kinds[k]}, {"ownerId", id}, {"cat", "other"}, {"title", "Befund"}, {"date", day}});
        break;
    }
    case 14:
        if (auto id = anyId("tasks"); !id.empty()) repo.patch("tasks", id, Doc{{"done", pick(2) == 0}});
        break;
    case 15: repo.add("trainings", Doc{{"status", "geplant"}, {"date", iso(today)}, {"tourName", "Tour"}}); break;
    default: repo.add("notes", Doc{{"text", "Zaun"}, {"dogId", dam}}); break;
    }
}

// One write of the staff calendar's records for the members `uids`: plans with
// staff, tasks, absences and leave requests, added, changed or removed.
inline void randomStaffWrite(DogRepository& repo, std::mt19937& rng, const QDate& today, const std::vector<std::string>& uids) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    auto anyId = [&](const std::string& coll) -> std::string {
        const DocMap& m = repo.collection(coll);
        if (m.empty()) return {};
        auto it = m.begin();
        std::advance(it, pick(static_cast<int>(m.size())));
        return it->first;
    };
    auto iso = [](const QDate& d) { return d.toString(Qt::ISODate).toStdString(); };
    const std::string uid = uids.empty() ? repo.uid() : uids[static_cast<std::size_t>(pick(static_cast<int>(uids.size())))];
    // Starts lie between 20 days back and 19 days ahead and ends zero to three days later, so a
    // newly added absence never ends before it starts.
    const QDate from = today.addDays(pick(40) - 20);
    const std::string to = iso(from.addDays(pick(4)));
    static const char* absenceKinds[] = {"vacation", "sick", "other"};
    static const char* leaveStatus[] = {"pending", "approved", "rejected", "withdrawn"};
    switch (pick(10)) {
    case 0:
    case 1: {
        Doc plan{{"kind", pick(2) ? "Tour" : "Training"}, {"teamName", "Team " + std::to_string(pick(5))}, {"date", iso(from)},
                 {"assignedTo", Doc::array({uid})}, {"time", pick(2) ? "08:00" : "14:00"}};
        // About two thirds of the plans have no end date. The finished status is drawn apart from
        // the date, so a plan ahead of today can carry it too.
        if (pick(3) == 0) plan["dateEnd"] = to;
        if (pick(4) == 0) plan["status"] = "durchgeführt";
        repo.add("trainings", plan);
        break;
    }
    case 2:
        repo.add("tasks", Doc{{"title", "Zwinger " + std::to_string(pick(9))}, {"due", iso(from)}, {"assignee", uid}, {"done", pick(4) == 0}});
        break;
    case 3:
    case 4: repo.add("absences", Doc{{"uid", uid}, {"kind", absenceKinds[pick(3)]}, {"from", iso(from)}, {"to", to}}); break;
    case 5:
        repo.add("leaveRequests", Doc{{"uid", uid}, {"kind", absenceKinds[pick(2)]}, {"status", leaveStatus[pick(4)]}, {"from", iso(from)},
                                      {"to", to}});
        break;
    case 6: {
        static const char* colls[] = {"trainings", "tasks", "absences", "leaveRequests"};
        const std::string coll = colls[pick(4)];
        if (auto id = anyId(coll); !id.empty()) repo.removeDoc(coll, id);
        break;
    }
    case 7:
        // Only the end moves, and it comes from this call's own dates: an absence from 10 to 12
        // days ahead can get an end 20 days back, before its start.
        if (auto id = anyId("absences"); !id.empty()) repo.patch("absences", id, Doc{{"to", to}, {"kind", absenceKinds[pick(3)]}});
        break;
    case 8:
        if (auto id = anyId("leaveRequests"); !id.empty()) repo.patch("leaveRequests", id, Doc{{"status", leaveStatus[pick(4)]}});
        break;
    default: repo.add("notes", Doc{{"text", "Zaun"}}); break;
    }
}

// One write of what the kennel's figures read, around `today` and back into
// the season before: a finished or planned run with line-up positions, a team
// or a kind, now and then a dog taken out (0 km) or named twice; a run moved,
// shortened, finished, cancelled or removed; a dog's ration or status; the
// season's first month.
inline void randomRunWrite(DogRepository& repo, std::mt19937& rng, const QDate& today) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    auto anyId = [&](const DocMap& m) -> std::string {
        if (m.empty()) return {};
        auto it = m.begin();
        std::advance(it, pick(static_cast<int>(m.size())));
        return it->first;
    };
    // About two in three days lie 0 to 34 days back, the rest 0 to 559; none lies ahead of today.
    auto someDay = [&] {
        // Mostly the last weeks; else as far back as the same stretch of the season before.
        const int back = pick(3) ? pick(35) : pick(560);
        return today.addDays(-back).toString(Qt::ISODate).toStdString();
    };
    const DocMap& runs = repo.collection("trainings");
    switch (pick(12)) {
    case 0:
    case 1:
    case 2:
    case 3: {
        static const char* lineUp[] = {"Leader", "Swing", "Team 1", "Team 2", "Wheel"};
        Doc ids = Doc::array();
        Doc positions = Doc::object();
        // The same dog can come up more than once. The ids then list it again, while positions,
        // keyed by dog, keeps only its last place. Without dogs the loop ends at once and the run
        // is added with an empty line-up.
        for (int k = 0, n = 1 + pick(6); k < n; ++k) {
            const std::string dog = anyId(repo.dogs());
            if (dog.empty()) break;
            ids.push_back(dog);
            positions[dog] = lineUp[pick(5)];
        }
        if (!ids.empty() && pick(8) == 0) ids.push_back(ids[0]);
        Doc run{{"status", pick(6) ? "durchgeführt" : "geplant"}, {"date", someDay()}, {"dogIds", ids}, {"positions", positions}};
        // About four in five distances are whole numbers, the rest text such as 12.5, so whoever
        // reads distKm meets both types.
        if (pick(5)) run["distKm"] = 5 + pick(40);
        else run["distKm"] = std::to_string(5 + pick(40)) + ".5";
        if (pick(2)) run["teamName"] = "Team " + std::to_string(pick(4));
        else if (pick(2)) run["kind"] = pick(2) ? "Tour" : "Training";
        // Only the first dog gets a distance of its own, 0 or 3. The test for empty ids has to
        // come first, as ids[0] needs an element.
        if (!ids.empty() && pick(4) == 0) run["dogKm"] = Doc{{ids[0].get<std::string>(), pick(2) ? 0 : 3}};
        repo.add("trainings", run);
        break;
    }
    case 4:
        if (auto id = anyId(runs); !id.empty()) repo.patch("trainings", id, Doc{{"status", pick(2) ? "durchgeführt" : "geplant"}});
        break;
    case 5:
        if (auto id = anyId(runs); !id.empty()) repo.patch("trainings", id, Doc{{"date", someDay()}});
        break;
    case 6:
        if (auto id = anyId(runs); !id.empty()) repo.patch("trainings", id, Doc{{"distKm", pick(30)}});
        // The new distance can be 0, and it replaces a text value by a number. A distance in dogKm
        // is not part of the patch and can then exceed that of the run.
        break;
    case 7:
        if (auto id = anyId(runs); !id.empty()) repo.removeDoc("trainings", id);
        break;
    case 8:
        if (auto dog = anyId(repo.dogs()); !dog.empty()) {
            // The rations come in several spellings: a count times grams, kilograms with a decimal
            // comma, a bare number, nothing, and a word without a number.
            static const char* feeds[] = {"2x 300g", "0,5 kg", "400", "", "etwas"};
            static const char* types[] = {"Trocken", "Nass", ""};
            repo.patch("dogs", dog, Doc{{"feed", feeds[pick(5)]}, {"feedType", types[pick(3)]}});
        }
        break;
    case 9:
        if (auto dog = anyId(repo.dogs()); !dog.empty()) {
            static const char* statuses[] = {"Aktiv", "Pause", "Abgegeben", "Verstorben"};
            repo.patch("dogs", dog, Doc{{"status", statuses[pick(4)]}, {"name", "Hund " + std::to_string(pick(60))}});
        }
        break;
    case 10: {
        const Doc cfg{{"seasonMonth", 1 + pick(12)}};
        // An existing cfg is patched with the month alone, 1 to 12; a missing one is put first.
        if (repo.collection("settings").count("cfg")) repo.patch("settings", "cfg", cfg);
        else repo.put("settings", "cfg", cfg);
        break;
    }
    default:
        repo.save(std::nullopt, Doc{{"name", "Neu " + std::to_string(pick(99))}, {"status", "Aktiv"}, {"feed", "300 g"}});
        break;
    }
}


}  // namespace zelvori::tests
