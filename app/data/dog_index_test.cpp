// The repository's per-dog index against a scan of the whole collections:
// whatever path changed the documents (own writes, pulls, merges, restores,
// a wiped store), every dog's light and per-dog lists must be what the scan
// gives. Machine A is the one checked; machine B changes the kennel elsewhere.
#include "data/dog_repository.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "data/bench/ampel_scan.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "health/health.h"
#include "testing/bench_kennel.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <QPointer>
#include <gtest/gtest.h>
#include <random>

using namespace zelvori;

namespace {

// A fixed start gives the day windows the same position in every run; the tests move on from here
// with pinNow.
const QDateTime kIndexStart(QDate(2025, 6, 15), QTime(9, 30), Qt::UTC);
// Has to name the same collections as DogIndex::byDogId, since one left out here would not be
// compared by differences.
const char* const kIndexedColls[] = {"care", "observations", "careEvents", "opStatus", "medLog", "messages", "tasks", "raceDogs"};

// The trainings whose "dogIds" name the dog, or the contacts whose log does, in id order, by a scan.
health::IdDocRefs scanNaming(const DogRepository& repo, const std::string& coll, const std::string& dogId) {
    health::IdDocRefs out;
    for (const auto& [id, doc] : repo.collection(coll)) {
        // One flag per document, so a training that lists the dog twice is still reported once, as
        // the index does after removing duplicates.
        bool named = false;
        for (const auto& item : list(doc, coll == "trainings" ? "dogIds" : "log")) {
            // dogIds holds the ids themselves, while a contact's log holds objects that carry one.
            // A log item without a dog gives null and does not match.
            const Doc* d = coll == "trainings" ? &item : (item.is_object() ? field(item, "dogId") : nullptr);
            named = named || (d && d->is_string() && d->get<std::string>() == dogId);
        }
        if (named) out.emplace_back(id, &doc);
    }
    return out;
}

// Everything a screen shows of a light, in one comparable text.
std::string lightText(const health::AmpelResult& r) {
    // The reasons are written in the order they come, so two lights with the same reasons in
    // another order count as different.
    std::string s = "level " + std::to_string(ampelIndex(r.level)) + ", auto " + std::to_string(ampelIndex(r.autoLevel)) +
                    ", " + r.source + (r.suspended ? " suspended" : "") + ", marks '" + r.marks().toStdString() + "'";
    for (const auto& reason : r.reasons)
        s += "\n  " + std::to_string(reason.lvl) + " " + reason.key() + " " + reason.text.toStdString();
    for (const auto& reason : r.newYellow) s += "\n  new " + reason.key();
    for (const auto& line : r.blockLines()) s += "\n  block " + line.toStdString();
    return s;
}

// Writes id and whole document in list order, so a wrong order or outdated content shows as well
// as a missing entry.
std::string refsText(const health::IdDocRefs& refs) {
    std::string s;
    for (const auto& [id, doc] : refs) s += id + "=" + doc->dump() + "\n";
    return s;
}

// forDog hands out documents by value and the scan hands out pointers; this has to write exactly
// the format of refsText for the two to be comparable.
std::string listText(const DocList& list) {
    std::string s;
    for (const auto& [id, doc] : list) s += id + "=" + doc.dump() + "\n";
    return s;
}

// Awaits the task on behalf of indexRun and carries an exception out through `error`, because the
// caller waits in an event loop instead of awaiting. The pointers lead to locals of indexRun.
QCoro::Task<> indexDrive(QCoro::Task<> task, bool* done, std::exception_ptr* error, QEventLoop* loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    // Comes after `*done` is set, so that the caller can tell a finished task from the time limit,
    // which quits the same loop.
    loop->quit();
}

// Runs a synchronisation to its end. Unlike tests::run it sleeps only while
// no event is waiting, which makes the hundreds of requests here quick.
void indexRun(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto driver = indexDrive(std::move(task), &done, &error, &loop);
    // A task that never has to wait is finished by now. Its quit came before exec and has no
    // effect on it, so entering the loop would only wait for the time limit.
    if (!done) {
        // After sixty seconds the loop ends without `done`, and a stuck run becomes an exception
        // rather than a test that hangs.
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) throw std::runtime_error("synchronisation did not finish");
    if (error) std::rethrow_exception(error);
}

// One signed-in user with an own directory, cloud client, store and repository. Members are
// destroyed in reverse order, so the repository goes before the store and the client whose raw
// pointers it was given.
struct IndexMachine {
    std::string uid;
    QString dir;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    // Lets `a->add(...)` reach the repository, while `a.uid` and `a.store` remain the machine's
    // own.
    DogRepository* operator->() { return repo.get(); }
};

// Gives the machines of a test one shared cloud and one kennel, k1, so what one of them sends the
// other can pull. The clock and the kennel id are set outside the fixture's own members, which is
// why the destructor has to take them back.
struct DogIndexTest : ::testing::Test {
    tests::LocalCloud cloud;
    int machines = 0;
    // Stores in memory-backed files where there are some: thousands of
    // synced writes would otherwise spend the run waiting for the disk.
    QTemporaryDir shm{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/zelv_index_XXXXXX") : QDir::tempPath() + "/zelv_index_XXXXXX"};

    DogIndexTest() {
        pinNow(kIndexStart);
        setKennelId("k1");
    }
    ~DogIndexTest() override {
        pinNow(std::nullopt);
        resetKennelId();
    }

    // Signs in first, because the membership is stored under the uid. The admin membership is in
    // the cloud before open starts the repository.
    std::unique_ptr<IndexMachine> machine() {
        auto m = std::make_unique<IndexMachine>();
        // The counter gives each machine an account of its own and, through the uid, a directory
        // of its own.
        const std::string email = "ix" + std::to_string(++machines) + "@example.org";
        m->rest = cloud.signedIn(email);
        m->uid = m->rest->uid();
        cloud.emu().seed("kennels/k1/members/" + m->uid, Doc{{"role", "admin"}, {"active", true}, {"name", email}});
        // Falls back to an ordinary test directory if the temporary one could not be made.
        m->dir = shm.isValid() ? shm.filePath(QString::fromStdString(m->uid)) : tests::tempDir(QString::fromStdString("index" + m->uid));
        QDir().mkpath(m->dir);
        open(*m);
        return m;
    }
    // A repository over the machine's store, started, with its first pull done.
    void open(IndexMachine& m) {
        // The store has to exist before the repository, which takes a raw pointer to it.
        // wipeAndReload comes through here again with the same uid and directory, so the reopened
        // machine is the same user.
        m.store = LocalStore::open("k1", m.uid, m.dir);
        Membership ms;
        ms.role = Role::admin;
        ms.active = true;
        m.repo = std::make_unique<DogRepository>(m.rest.get(), m.store.get(), ms, m.uid);
        m.repo->start();
        idle(m);
    }
    void wipeAndReload(IndexMachine& m) {
        // The repository is stopped, then released before the store it points to, and the files
        // are wiped only when both are gone. The new store can be filled only from the cloud, so
        // callers send their queue first.
        tests::run(m->stop());
        m.repo.reset();
        m.store.reset();
        LocalStore::wipe("k1", m.uid, m.dir);
        open(m);
    }
    static void idle(IndexMachine& m) {
        // ASSERT returns only from this function: a timeout marks the test as failed, but the
        // caller goes on.
        ASSERT_TRUE(tests::waitUntil([&] { return !m->syncing(); }, std::chrono::seconds(30)));
    }
    // Forced: full and deep pull; else a pull of the collections whose change markers moved, when one is due.
    static void runSync(IndexMachine& m, bool force = true) {
        // A run already under way is waited out, so that the one awaited here starts after the
        // writes made so far.
        idle(m);
        indexRun(m->sync(force));
    }
    // Writes inside `writes` stay queued: without a kennel no run starts.
    template <typename F>
    static void offline(F&& writes) {
        // The id is empty only while `writes` runs, so it has to do its work before it returns.
        setKennelId("");
        writes();
        setKennelId("k1");
    }
    void seed(const std::string& coll, const std::string& id, const Doc& doc) {
        cloud.emu().seed("kennels/k1/" + coll + "/" + id, doc);
    }

    // Empty when the index agrees with the scan for every dog, else what differs.
    // `kinds` collects the kinds of reason met on the way.
    static std::string differences(DogRepository& repo, const std::set<std::string>& dogs,
                                   std::set<std::string>* kinds = nullptr) {
        // Read once and handed to both sides, so the index and the scan judge by the same instant.
        const QDateTime at = now();
        for (const auto& dog : dogs) {
            const auto light = repo.ampelFor(dog, at);
            // Filled from the index's lights; the random test checks at its end that no kind of
            // interest was missing.
            if (kinds)
                for (const auto& r : light.reasons) kinds->insert(r.kind);
            const std::string indexed = lightText(light);
            const std::string scanned = lightText(scan::ampel(repo, dog, at));
            if (indexed != scanned) return "light of " + dog + ":\nindexed " + indexed + "\nscanned " + scanned;
            for (const char* coll : kIndexedColls) {
                // The comparison covers the order too: newest "at" first and equal times by id.
                const std::string a = listText(repo.forDog(coll, dog));
                const std::string b = refsText(scan::forDog(repo, coll, dog));
                if (a != b) return std::string("forDog ") + coll + " " + dog + ":\nindexed " + a + "\nscanned " + b;
            }
            for (const char* coll : {"trainings", "contacts"}) {
                const std::string a = refsText(coll == std::string("trainings") ? repo.trainingsOf(dog) : repo.contactsOf(dog));
                const std::string b = refsText(scanNaming(repo, coll, dog));
                if (a != b) return std::string("dog's ") + coll + " " + dog + ":\nindexed " + a + "\nscanned " + b;
            }
        }
        return {};
    }
};

// A page's view of the lights: every dog's light taken from the shared
// snapshot, and taken again only for the dogs a change notice names.
struct LightFollower {
    // Null once the repository is gone, even when a new one takes its address.
    QPointer<DogRepository> repo;
    QMetaObject::Connection conn;
    std::map<std::string, health::AmpelResult> held;

    // The connected lambda holds `this`, so the connection must not outlive the follower.
    ~LightFollower() { QObject::disconnect(conn); }
    void follow(DogRepository& r, const std::set<std::string>& dogs) {
        // follow is called again for a reopened store; the earlier connection is ended and the
        // lights of the old repository are forgotten.
        QObject::disconnect(conn);
        repo = &r;
        held.clear();
        for (const auto& dog : dogs) held[dog] = r.light(dog);
        conn = QObject::connect(&r, &DogRepository::changes, [this](const Changes& what) {
            for (auto& [dog, light] : held)
                if (what.lightChanged(dog)) light = repo->light(dog);
        });
    }
    // Empty when what the notices kept up agrees with the scan.
    std::string differences(DogRepository& r, const std::set<std::string>& dogs) {
        if (repo.isNull() || repo.data() != &r) {  // a reopened store: a page over it starts anew
            follow(r, dogs);
            return {};
        }
        // Has pending notices delivered now, so the held lights are judged after the step's
        // changes have reached them.
        r.flushChanges();
        // The scan goes by the present clock. After a step that only moves time, the held lights
        // must therefore still match at the new time.
        const QDateTime at = now();
        for (const auto& dog : dogs) {
            if (!held.count(dog)) held[dog] = r.light(dog);  // a dog new to the page is read when it shows
            const std::string kept = lightText(held[dog]);
            const std::string scanned = lightText(scan::ampel(r, dog, at));
            if (kept != scanned) return "followed light of " + dog + ":\nkept " + kept + "\nscanned " + scanned;
        }
        return {};
    }
};

// An injury dated today by the pinned clock. The rows below take its "inj" reason as the sign of
// which dog the entry is filed under.
Doc injuryOf(const std::string& dog) {
    return Doc{{"dogId", dog}, {"type", "Verletzung"}, {"date", isoDay(now())}, {"note", "Pfote"}};
}

Doc runOf(std::vector<std::string> dogs, int daysAgo, int km) {
    Doc ids = Doc::array();
    for (auto& d : dogs) ids.push_back(d);
    // Counts back from the pinned day: on 15 June, 20 days ago is 26 May. The status is that of a
    // completed run, not a planned one.
    return Doc{{"status", "durchgeführt"}, {"date", isoDay(now().toLocalTime().date().addDays(-daysAgo))}, {"distKm", km},
               {"dogIds", ids}};
}

// States what the light has to show, which differences cannot do: index and scan would also agree
// on a light that both lack the reason.
bool hasReason(DogRepository& repo, const std::string& dog, const std::string& kind) {
    for (const auto& r : repo.ampelFor(dog).reasons)
        if (r.kind == kind) return true;
    return false;
}

}  // namespace

// A seeded kennel of 30 dogs and a long random sequence of writes, pulls,
// merges, restores and one wiped store: after every step the index agrees.
TEST_F(DogIndexTest, RandomOperationsAgreeWithAFullScan) {
    // Four months of a 30-dog kennel: the scan of every step stays quick.
    const auto kennel = tests::benchKennel(now().toLocalTime().date(), {.dogs = 30, .days = 120, .seed = 11});
    // Seeded into the cloud before any machine opens, so both receive it with their first pull.
    // Generated tasks and messages are left out in favour of the small set below.
    for (const auto& [coll, docs] : kennel.collections)
        if (coll != "tasks" && coll != "messages")
            for (const auto& [id, doc] : docs) seed(coll, id, doc);
    // Tasks, messages, start records and contact logs of the dogs, read by their history and race figures.
    for (int k = 0; k < 40; ++k) {
        // Forty passes over thirty dogs: d0 to d9 come round a second time and so have two records
        // in each of these collections.
        const std::string dog = "d" + std::to_string(k % 30);
        // An hour apart with k = 0 the newest, so each dog's second record is clearly older than
        // its first.
        const std::string at = isoInstant(now().addSecs(-3600 * k));
        seed("tasks", "sk" + std::to_string(k), {{"dogId", dog}, {"title", "Kontrolle"}, {"due", isoDay(now())}, {"at", at}});
        seed("messages", "sm" + std::to_string(k), {{"dogId", dog}, {"to", "all"}, {"from", "elsewhere"}, {"text", "Hinweis"}, {"at", at}});
        seed("raceDogs", "sr" + std::to_string(k), {{"dogId", dog}, {"raceId", "r1"}, {"at", at}});
        // Only ten ids, so sc3 is seeded at k = 3, 13, 23 and 33. The second log item names no dog
        // and has to be passed over by index and scan alike.
        seed("contacts", "sc" + std::to_string(k % 10),
             {{"name", "Tierarzt"}, {"log", Doc::array({Doc{{"dogId", dog}, {"date", isoDay(now())}}, Doc{{"note", "ohne Hund"}}})}});
    }
    auto ownA = machine();
    auto ownB = machine();
    IndexMachine& a = *ownA;
    IndexMachine& b = *ownB;
    // On an empty kennel the comparisons would agree without showing anything, so the first pull
    // is checked to have brought dogs and care entries.
    ASSERT_EQ(a->dogs().size(), 30u);
    ASSERT_GT(a->collection("care").size(), 100u);

    // The seed is fixed and the generator's output is laid down by the standard, unlike that of
    // the library distributions, so the same numbers are drawn in each run.
    std::mt19937 rng(2025);
    // `n` has to be at least 1, as it is the divisor; anyId therefore turns away an empty
    // collection before drawing.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::set<std::string> dogs;
    for (const auto& [id, doc] : a->dogs()) dogs.insert(id);
    // A dog without a profile that writes may still name. Its entries are filed by the text of the
    // id alone, so its lists have to agree as well.
    dogs.insert("nobody");
    LightFollower follower;
    follower.follow(*a.repo, dogs);
    auto anyDog = [&] {
        auto it = dogs.begin();
        std::advance(it, pick(static_cast<int>(dogs.size())));
        return *it;
    };
    // Gives an empty id when the collection has no documents, which patches and removals check
    // before they use it.
    auto anyId = [&](DogRepository& repo, const std::string& coll) -> std::string {
        const auto& map = repo.collection(coll);
        if (map.empty()) return {};
        auto it = map.begin();
        std::advance(it, pick(static_cast<int>(map.size())));
        return it->first;
    };
    // From today to 39 days back, so entries come out fresh as well as more than a month old.
    auto recentDay = [&] { return isoDay(now().toLocalTime().date().addDays(-pick(40))); };
    auto dogList = [&] {
        Doc ids = Doc::array();
        // One to six dogs, and the same one may be drawn twice, which puts the index's removal of
        // duplicates to use.
        for (int k = 0, n = 1 + pick(6); k < n; ++k) ids.push_back(anyDog());
        return ids;
    };
    auto careDoc = [&] {
        const char* types[] = {"Verletzung", "Tierarzt", "Medikament", "Läufigkeit", "Fütterung"};
        Doc c = {{"dogId", anyDog()}, {"type", types[pick(5)]}, {"date", recentDay()}, {"note", "n" + std::to_string(pick(99))}};
        if (c["type"] == "Tierarzt") c["restriction"] = pick(2) == 0;
        // Two times of day and an end 0 to 4 days ahead, so which medications still apply changes
        // as the clock moves on.
        if (c["type"] == "Medikament") {
            c["recurrence"] = "daily";
            c["time"] = pick(2) ? "07:00" : "23:30";
            c["medCategory"] = "Schmerzmittel";
            c["endDate"] = isoDay(now().toLocalTime().date().addDays(pick(5)));
        }
        return c;
    };
    auto trainingDoc = [&] {
        Doc t = {{"status", pick(6) ? "durchgeführt" : "geplant"}, {"date", recentDay()}, {"distKm", 5 + pick(60)},
                 {"dogIds", dogList()}};
        // These dogs are drawn apart from dogIds and may be missing there. The index files by
        // dogIds alone, so being named here must not put the run into a dog's list.
        if (pick(3) == 0) t["slots"] = {{"leaderL", anyDog()}, {"wheelR", anyDog()}};
        if (pick(4) == 0) t["gespanne"] = Doc::array({Doc{{"id", "u1"}, {"dogIds", dogList()}}});
        // dogIds[0] exists because dogList draws at least one dog. Two times out of three the
        // distance entered is 0, otherwise 12.
        if (pick(5) == 0) t["dogKm"] = {{t["dogIds"][0].get<std::string>(), pick(3) ? 0 : 12}};
        return t;
    };
    auto contactLog = [&] {
        Doc log = Doc::array();
        // Zero to three items: with an empty log the contact is filed under no dog and has to
        // vanish from the lists it was in.
        for (int k = 0, n = pick(4); k < n; ++k)
            log.push_back(pick(4) ? Doc{{"dogId", anyDog()}, {"date", recentDay()}, {"type", "Anruf"}} : Doc{{"note", "allgemein"}});
        return log;
    };
    // A new document of the collection, written by machine `m`.
    auto docFor = [&](const std::string& coll, IndexMachine& m) {
        if (coll == "trainings") return trainingDoc();
        if (coll == "contacts") return Doc{{"name", "Tierarzt"}, {"log", contactLog()}};
        // The collections kept by dogId all get a care document here, which is enough for the
        // index, as it reads only dogId and "at" from them.
        Doc d = careDoc();
        if (coll == "messages") {
            d["to"] = "all";
            d["from"] = m.uid;
        }
        return d;
    };
    // A change to an existing document: another dog, day, state or time.
    auto changeOf = [&](const std::string& coll) {
        Doc f = Doc::object();
        // Case 0 changes the dogs a document is filed under, case 1 the sort key of a training,
        // and case 3 the sort key in the collections kept by dogId. The other two leave the place
        // in the index alone and change only what a light reads from the document.
        switch (pick(5)) {
            case 0:
                if (coll == "contacts") f["log"] = contactLog();
                else f[coll == "trainings" ? "dogIds" : "dogId"] = coll == "trainings" ? dogList() : Doc(anyDog());
                break;
            case 1: f["date"] = recentDay(); break;
            case 2: f["resolved"] = pick(2) == 0; f["status"] = pick(2) ? "durchgeführt" : "abgesagt"; break;
            // Up to just under 25 hours back, so an entry can move past others in the newest-first
            // list and also into the day before.
            case 3: f["at"] = isoInstant(now().addSecs(-pick(90'000))); break;
            default: f["restriction"] = pick(2) == 0; f["distKm"] = pick(80); break;
        }
        return f;
    };
    // The order matters: `colls[6 + pick(4)]` below draws from the last four, messages, tasks,
    // raceDogs and contacts.
    const std::vector<std::string> colls = {"care",     "observations", "careEvents", "opStatus", "medLog",
                                            "trainings", "messages",    "tasks",      "raceDogs", "contacts"};
    auto anyColl = [&] { return colls[pick(static_cast<int>(colls.size()))]; };

    // Sending A's queue dominates the run time, so syncs are a few percent of the steps.
    const int steps = 2000;
    int pulls = 0, merges = 0, restores = 0, gone = 0;
    std::set<std::string> kinds;
    for (int step = 0; step < steps; ++step) {
        std::string what;
        // Of 1000 draws 955 are offline writes, 25 pulls, 13 merges and 7 patches of a deleted
        // document. Over 2000 steps that makes about 50, 26 and 14 of the three that synchronise.
        const int kind = pick(1000);
        const int roll = pick(70);
        if (step == steps / 2) {
            what = "wipe and reload";
            // Sends the queue before the wipe, since the new store learns only what the cloud
            // holds.
            runSync(a);
            wipeAndReload(a);
        } else if (kind < 955) {
            offline([&] {
                if (roll < 10) {
                    what = "add care";
                    a->add("care", careDoc(), false);
                } else if (roll < 14) {
                    const std::string coll = colls[6 + pick(4)];
                    what = "add " + coll;
                    a->add(coll, docFor(coll, a), false);
                } else if (roll < 20) {
                    what = "add observation";
                    a->add("observations", {{"dogId", anyDog()}, {"text", "hinkt"}, {"resolved", pick(2) == 0},
                                            {"severity", pick(2) ? "problem" : "note"}},
                           false);
                } else if (roll < 28) {
                    what = "add training";
                    a->add("trainings", trainingDoc(), false);
                } else if (roll < 31) {
                    const std::string care = anyId(*a.repo, "care");
                    what = "close care " + care;
                    // Takes the dog from the care entry it closes, because careEvents is filed by
                    // its own dogId and not through careId.
                    a->add("careEvents", {{"dogId", str(a->collection("care").at(care), "dogId")}, {"careId", care},
                                          {"kind", pick(2) ? "resolved" : "lifted"}},
                           false);
                } else if (roll < 33) {
                    what = "manual status";
                    a->add("opStatus", {{"dogId", anyDog()}, {"level", pick(3)}, {"warnings", Doc::array()}}, false);
                } else if (roll < 35) {
                    const std::string care = anyId(*a.repo, "care");
                    what = "give " + care;
                    a->giveMed(true, care, isoDay(now()), "Anna", a->uid());
                } else if (roll < 49) {
                    const std::string coll = anyColl();
                    const std::string id = anyId(*a.repo, coll);
                    what = "patch " + coll + "/" + id;
                    if (!id.empty()) a->patch(coll, id, changeOf(coll), false);
                } else if (roll < 57) {
                    const std::string coll = anyColl();
                    const std::string id = anyId(*a.repo, coll);
                    what = "remove " + coll + "/" + id;
                    if (!id.empty()) a->removeDoc(coll, id, false);
                } else if (roll < 60) {
                    const std::string id = anyId(*a.repo, "care");
                    what = "put care/" + id;
                    // The new document is drawn afresh and often names another dog under the same
                    // id, so the entry has to leave one list and enter another.
                    a->put("care", id, careDoc());
                } else if (roll < 64) {
                    const std::string dog = anyDog();
                    what = "save dog " + dog;
                    Doc d = a->dogs().count(dog) ? a->dogs().at(dog) : Doc::object();
                    d["gender"] = pick(2) ? "Hündin" : "Rüde";
                    d["needsVet"] = pick(4) == 0;
                    // One save in five passes no id; the id returned then joins `dogs`, so later
                    // draws and comparisons include it.
                    const std::string id = a->save(pick(5) ? std::optional<std::string>(dog) : std::nullopt, d);
                    dogs.insert(id);
                } else if (roll < 65) {
                    const std::string dog = anyDog();
                    what = "remove dog " + dog;
                    // The removed dog stays in `dogs`: its light and lists go on being compared,
                    // and later writes may still name it.
                    if (dog != "nobody") a->remove(dog);
                } else if (roll < 68) {
                    what = "restore";
                    ++restores;
                    for (int k = 0; k < 5; ++k) {
                        const std::string coll = anyColl();
                        // Two ids in three belong to an existing document, whose entry has to give
                        // way; the third is new, made unique by step and pass.
                        const std::string id = pick(3) ? anyId(*a.repo, coll) : "r" + std::to_string(step) + "_" + std::to_string(k);
                        if (id.empty()) continue;
                        Doc doc = docFor(coll, a);
                        doc["at"] = isoInstant(now().addSecs(-pick(100'000)));
                        a->restoreDoc(coll, id, doc);
                    }
                    a->_changed();
                } else {
                    what = "next day";
                    // The clock only ever moves forward in this test, so the day windows slide
                    // across entries that are already indexed.
                    pinNow(now().addDays(1));
                }
            });
        } else if (kind < 980) {
            // Elsewhere: documents come and go, then A pulls (and sends its queue).
            const bool force = pick(5) == 0;
            what = force ? "full pull" : "marker pull";
            ++pulls;
            // An unforced run pulls only when one is due, so time moves on by 200 seconds first.
            pinNow(now().addSecs(200));
            for (int k = 0, n = 1 + pick(6); k < n; ++k) {
                const std::string coll = anyColl();
                const std::string id = anyId(*b.repo, coll);
                // About a third removals, a third patches and a third new documents. With an empty
                // collection both conditions fail and a document is added.
                if (pick(3) == 0 && !id.empty())
                    b->removeDoc(coll, id);
                else if (pick(2) == 0 && !id.empty())
                    b->patch(coll, id, changeOf(coll));
                else
                    b->add(coll, docFor(coll, b));
            }
            // B goes first, so that its changes are in the cloud when A pulls.
            runSync(b, force);
            runSync(a, force);
        } else if (kind < 993) {
            // Both change one document: A's write meets B's on sending and is merged.
            const std::string coll = anyColl();
            const std::string id = anyId(*b.repo, coll);
            what = "merge " + coll + "/" + id;
            // B may hold a document that A has not pulled yet or has removed itself. Such a step
            // does nothing and is not counted.
            if (!id.empty() && a->collection(coll).count(id)) {
                ++merges;
                b->patch(coll, id, changeOf(coll));
                runSync(b);
                // Kept offline so that A's patch is queued against the state from before B's
                // change, instead of A pulling that change first.
                offline([&] { a->patch(coll, id, changeOf(coll)); });
                runSync(a);
            }
        } else {
            // A patches what B has deleted meanwhile: the patch is dropped with the document.
            const std::string coll = anyColl();
            const std::string id = anyId(*b.repo, coll);
            what = "patch of deleted " + coll + "/" + id;
            if (!id.empty() && a->collection(coll).count(id)) {
                ++gone;
                b->removeDoc(coll, id);
                runSync(b);
                offline([&] { a->patch(coll, id, changeOf(coll)); });
                runSync(a);
            }
        }
        std::string diff = differences(*a.repo, dogs, &kinds);
        // Looked at only when the direct comparison agrees, so a difference found here points to a
        // change notice that left out a dog, not to the index.
        if (diff.empty()) diff = follower.differences(*a.repo, dogs);
        if (!diff.empty()) {
            ADD_FAILURE() << "step " << step << " (" << what << "): " << diff;
            // Ends at the first difference, since later steps build on the same state and would
            // mostly repeat it.
            return;
        }
    }
    // The sequence reached every path it is meant to.
    EXPECT_GT(pulls, 20);
    // The limits lie well below the expected counts, because a merge or a patch of a deleted
    // document is skipped when A does not hold the document.
    EXPECT_GT(merges, 8);
    EXPECT_GT(gone, 4);
    EXPECT_GT(restores, 20);
    // Lights with every kind of reason the index feeds were compared.
    for (const char* k : {"restr", "inj", "med", "meddue", "obs", "heat", "load"}) EXPECT_TRUE(kinds.count(k)) << k;
    int red = 0;
    for (const auto& dog : dogs) red += a->ampelFor(dog).level == health::Ampel::red;
    // Neither no dog nor every dog may be red at the end: if the lights were all alike, their
    // agreement would say little.
    EXPECT_GT(red, 0);
    EXPECT_LT(red, static_cast<int>(dogs.size()));
}

// The cases where an index goes stale most easily, each ending with the
// reason it must show or no longer show, and the scan agreeing for every dog.
TEST_F(DogIndexTest, TrickyChangesKeepTheIndexTrue) {
    auto ownA = machine();
    auto ownB = machine();
    IndexMachine& a = *ownA;
    IndexMachine& b = *ownB;
    std::set<std::string> dogs;
    // Each row is acted out on two dogs of its own, then checked for one reason on one of them. An
    // ASSERT inside `act` returns only from that lambda, so the loop still makes its own checks
    // afterwards.
    struct Case {
        const char* what;
        std::function<void(const std::string& x, const std::string& y)> act;  // x, y: the row's two dogs
        bool onX;           // the reason is looked for on x (else on y)
        const char* kind;
        bool present;
    };
    const Case cases[] = {
        {"training loses the dog from dogIds by patch",
         [&](const std::string& x, const std::string& y) {
             // A run of 5 km 20 days ago and one of 60 km today together give the load reason,
             // which the assert confirms before the patch takes it away. Without that check the
             // row would also pass if the reason had never been there.
             a->add("trainings", runOf({x, y}, 20, 5));
             const auto id = a->add("trainings", runOf({x, y}, 0, 60));
             ASSERT_TRUE(hasReason(*a.repo, x, "load"));
             // y remains, so the training stays indexed and only x's list has to lose it.
             a->patch("trainings", id, {{"dogIds", Doc::array({y})}});
         },
         true, "load", false},
        {"training gains the dog by patch",
         [&](const std::string& x, const std::string& y) {
             a->add("trainings", runOf({x}, 20, 5));
             const auto id = a->add("trainings", runOf({y}, 0, 60));
             // The run was filed under y alone. Dropping it by the old dogs and adding it by the
             // new ones has to put it into both lists.
             a->patch("trainings", id, {{"dogIds", Doc::array({y, x})}});
         },
         true, "load", true},
        {"training moved out of the load window by patch",
         [&](const std::string& x, const std::string&) {
             a->add("trainings", runOf({x}, 20, 5));
             const auto id = a->add("trainings", runOf({x}, 0, 60));
             // The dog stays the same and only the sort key changes: the run moves from behind the
             // one 20 days ago to the place before it.
             a->patch("trainings", id, {{"date", isoDay(now().toLocalTime().date().addDays(-45))}});
         },
         true, "load", false},
        {"a tour unit's dog, listed in dogIds as the tour does",
         [&](const std::string& x, const std::string& y) {
             a->add("trainings", runOf({x, y}, 20, 5));
             Doc tour = runOf({y, x}, 0, 60);
             // x is in the unit but not in teamDogIds; the index finds it through dogIds, which
             // names both dogs.
             tour["teamDogIds"] = Doc::array({y});
             tour["gespanne"] = Doc::array({Doc{{"id", "g1"}, {"dogIds", Doc::array({x})}}});
             a->add("trainings", tour);
         },
         true, "load", true},
        {"care entry moved to another dog by patch",
         [&](const std::string& x, const std::string& y) {
             const auto id = a->add("care", injuryOf(x));
             ASSERT_TRUE(hasReason(*a.repo, x, "inj"));
             a->patch("care", id, {{"dogId", y}});
         },
         true, "inj", false},
        {"the other dog now has it",
         [&](const std::string& x, const std::string& y) {
             // The same move as in the row before, looked at from y: there the entry had to leave
             // a list, here it has to arrive in one.
             const auto id = a->add("care", injuryOf(x));
             a->patch("care", id, {{"dogId", y}});
         },
         false, "inj", true},
        {"care entry removed",
         [&](const std::string& x, const std::string&) { a->removeDoc("care", a->add("care", injuryOf(x))); }, true,
         "inj", false},
        {"entry deleted by a pull",
         [&](const std::string& x, const std::string&) {
             const auto id = a->add("care", injuryOf(x));
             // Both machines hold the entry before the cloud loses it, so A's last run has
             // something to take out of its index.
             runSync(a);
             runSync(b);
             // Care entries are never removed through the rules; the cloud's own removal reaches the pull.
             cloud.emu().forget("kennels/k1/care/" + id);
             runSync(a);
         },
         true, "inj", false},
        {"entry brought by a pull",
         [&](const std::string& x, const std::string&) {
             // Written by B, so in A's index it can come only from the pull and not from a write
             // of A's own.
             b->add("care", injuryOf(x));
             runSync(b);
             runSync(a);
         },
         true, "inj", true},
        {"a queued write the pull keeps",
         [&](const std::string& x, const std::string& y) {
             const auto id = a->add("care", injuryOf(y));
             runSync(a);
             runSync(b);
             // Written while the run is under way: it waits in the queue while the pull lands.
             idle(a);
             // Started but not awaited: the patch below is made before the event loop turns again,
             // while the run is still at its beginning.
             auto run = a->sync(true);
             a->patch("care", id, {{"dogId", x}});
             ASSERT_TRUE(tests::waitUntil([&] { return !a->syncing(); }, std::chrono::seconds(30)));
             ASSERT_EQ(b->collection("care").at(id)["dogId"], y);  // the server still says y
             // A keeps its queued change over the version the pull brings, and the index has to be
             // built from what was kept.
             ASSERT_EQ(str(a->collection("care").at(id), "dogId"), x);
         },
         true, "inj", true},
        {"newest manual status decided by a patched time",
         [&](const std::string& x, const std::string&) {
             const auto older = a->add("opStatus", {{"dogId", x}, {"level", 2}, {"warnings", Doc::array()}});
             // A minute later, so the second status has the later "at" and is the newest.
             pinNow(now().addSecs(60));
             a->add("opStatus", {{"dogId", x}, {"level", 0}, {"warnings", Doc::array()}});
             ASSERT_EQ(a->ampelFor(x).level, health::Ampel::green);
             // Counted from the first status, the second lies at 60 seconds and this one now at
             // 120. It has to move to the front of x's list, and its level 2 turns the light from
             // green to red.
             a->patch("opStatus", older, {{"at", isoInstant(now().addSecs(60))}});
             ASSERT_EQ(a->ampelFor(x).level, health::Ampel::red);
         },
         true, "", false},
        {"restore replaces an entry with another dog's",
         [&](const std::string& x, const std::string& y) {
             const auto id = a->add("care", injuryOf(x));
             // The id stays and the dog changes, so x's list must give up the entry although a
             // document with that id still exists.
             a->restoreDoc("care", id, injuryOf(y));
             a->_changed();
         },
         true, "inj", false},
        {"lights read while a pull replaces one collection after the other",
         [&](const std::string& x, const std::string&) {
             b->add("care", injuryOf(x));
             runSync(b);
             idle(a);
             // Held but not awaited, because the loop below turns the events itself. Each turn may
             // stop with some collections already replaced and others not, and the index has to
             // agree with the scan at every such point.
             auto run = a->sync(true);
             int reads = 0;
             while (a->syncing()) {
                 QCoreApplication::processEvents();
                 ASSERT_EQ(differences(*a.repo, dogs), "") << "read " << reads;
                 ++reads;
             }
             // Zero would mean the run had ended before a single comparison was made.
             EXPECT_GT(reads, 0);
         },
         true, "inj", true},
        {"a wiped store loads again",
         [&](const std::string& x, const std::string&) {
             a->add("care", injuryOf(x));
             // The injury has to reach the cloud before the wipe, as the reopened store has no
             // other source for it.
             runSync(a);
             wipeAndReload(a);
         },
         true, "inj", true},
    };
    int row = 0;
    for (const auto& c : cases) {
        // Adds the row's description to the messages of failures, including those inside `act`.
        SCOPED_TRACE(c.what);
        // New dogs for each row, x0 and y0, then x1 and y1, so a reason left by an earlier row
        // cannot pass for the one looked for.
        const std::string x = "x" + std::to_string(row), y = "y" + std::to_string(row);
        ++row;
        a->save(x, {{"name", x}, {"gender", "Rüde"}});
        a->save(y, {{"name", y}, {"gender", "Hündin"}});
        // The set grows with each row and is also read inside `act` by the row that compares
        // during a pull, so both dogs go in before `act` runs.
        dogs.insert(x);
        dogs.insert(y);
        c.act(x, y);
        if (*c.kind) {
            EXPECT_EQ(hasReason(*a.repo, c.onX ? x : y, c.kind), c.present);
        }
        // Covers the dogs of earlier rows too, whose entries a later change, pull or wipe must
        // leave in agreement with the scan.
        EXPECT_EQ(differences(*a.repo, dogs), "");
    }
}
