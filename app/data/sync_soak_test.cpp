// Two machines, each with its own store and client, work on one kennel of the
// emulator while it loses answers, refuses connections, answers 429 and 500,
// hangs and lets writers race. Afterwards both sync clean: the server and both
// machines must hold the same documents, every stock movement must count
// exactly once, nothing created may be lost and every refused write must have
// a reason the test knows.
//
// ZELVORI_SOAK_OPS=N runs one seed with N operations (ZELVORI_SOAK_SEED picks
// it, default 1); without it three seeds run a short mix each.
#include "backup/backup.h"
#include "core/firebase_rest.h"
#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "equipment/stock.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace zelvori;
using emulator::Json;

namespace {

const QDateTime kStart(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
// Movements are whole numbers from 1 to 3 either way, so doubles add them up without rounding and
// check can compare quantities exactly. In the default 120 operations the stock can fall by 360 at
// most.
constexpr double kStartQty = 10000.0;
const std::vector<std::string> kItems = {"e1", "e2", "e3", "e4", "e5"};
const std::vector<std::string> kShared = {"s1", "s2", "s3", "s4"};
const std::vector<std::string> kCollections = {"tasks", "equipment", "medLog", "haudit", "care", "dogs"};

// Unset, not a number, zero and negative all give the fallback. That is why the test can use 0 as
// the fallback for "no operation count given".
int envInt(const char* name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariable(name).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

// Compared as values: key order and integer vs fractional kind left out.
nlohmann::json plain(const Doc& doc) { return nlohmann::json::parse(doc.dump()); }

// The repository holds plain pointers to rest and store, so it is declared after them and
// destroyed before them. An entry in owned stays after a removal with the value false, so that
// check can insist that the task is gone.
struct Machine {
    std::string name, uid;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    std::map<std::string, bool> owned;  // tasks it created: whether it wants them to exist
    std::set<std::string> created;      // "coll/id" of log entries it wrote (never removed)
    std::optional<backup::BackupData> backup;  // the data of its last backup
    // The rids already dealt with, so that a refusal still listed on the next pass is neither
    // counted nor answered twice.
    std::set<std::int64_t> seenRefusals;
};

// One scenario for one seed: seed the kennel, start both machines, run random operations under
// faults, let everything settle, then compare. The seed feeds the generator of the operations and
// the fault injector alike. An object serves for a single run, because the movements, touched
// documents and counters it gathers are never cleared.
class Soak {
public:
    Soak(unsigned seed, int ops) : _seed(seed), _ops(ops), _rng(seed) {}

    void run() {
        // The pinned clock and the kennel id outlast this function unless reset. The destructor
        // resets them on every way out, so the next seed starts from the normal state.
        struct Restore {
            ~Restore() {
                pinNow(std::nullopt);
                resetKennelId();
            }
        } restore;
        pinNow(kStart);
        setKennelId("k1");
        seedKennel();
        _a = machine("a", Role::admin);
        _b = machine("b", Role::kennelmanager);
        // Both machines finish what start sets off before the faults are switched on below, so
        // they enter the mix from an undisturbed first sync.
        for (auto* m : {_a.get(), _b.get()}) {
            m->repo->start();
            idle(*m);
        }

        emulator::Chaos chaos;
        chaos.seed = _seed;
        chaos.refuse = 0.02;
        chaos.quota = 0.005;
        chaos.serverError = 0.02;
        chaos.race = 0.05;
        chaos.dropAfterApply = 0.05;
        chaos.hang = 0.01;
        _cloud.emu().faults.chaos = chaos;

        QElapsedTimer clock;
        clock.start();
        // A failed ASSERT inside a helper leaves that helper only, so the loop has to ask for a
        // fatal failure itself or it would carry on with broken state.
        for (int step = 0; step < _ops && !::testing::Test::HasFatalFailure(); ++step) {
            Machine& m = pick(2) ? *_a : *_b;
            operate(m);
            // The pinned clock moves only when told to: 2 seconds a step, so 120 steps cover 240
            // seconds however long the run really takes.
            pinNow(now().addSecs(2));
            const int rounds = pick(4);
            // Between 0 and 3 short turns of the event loop let replies arrive at varying points.
            // With 0 turns the next operation can follow before the network has made any progress.
            for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Both machines are looked at, not just the one that acted, because the event loop
            // above moves the syncs of both forward.
            for (auto* x : {_a.get(), _b.get()}) handleRefusals(*x);
        }
        // The faults must end before settling, which waits for empty queues and treats a remaining
        // error as a failure.
        _cloud.emu().faults.chaos = emulator::Chaos();
        settle();
        const qint64 ms = clock.elapsed();
        check();

        std::cout << "[soak] seed " << _seed << ": " << _ops << " operations in " << ms << " ms;";
        for (const auto& [k, n] : _opCounts) std::cout << " " << k << " " << n;
        std::cout << "\n[soak] faults:";
        for (const auto& [k, n] : _cloud.emu().injected()) std::cout << " " << k << " " << n;
        std::cout << "\n[soak] refused and explained:";
        for (const auto& [k, n] : _refused) std::cout << " " << k << " " << n;
        if (_refused.empty()) std::cout << " none";
        std::cout << "\n[soak] stock movements " << _movements.size() << ", tasks checked " << _tasksChecked << " (" << _tasksSkipped
                  << " touched by refused writes)" << std::endl;

        for (auto* m : {_a.get(), _b.get()}) tests::run(m->repo->stop());
    }

private:
    // Gives 0 to n - 1, so n must be at least 1; callers that draw from a list rule out the empty
    // one first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    std::string server(const std::string& coll) const { return "kennels/k1/" + coll + "/"; }

    void seedKennel() {
        // The log starts empty because check accepts no entry in it that moveStock did not record.
        for (const auto& id : kItems)
            _cloud.emu().seed(server("equipment") + id,
                              {{"name", "Futter " + id}, {"consumable", true}, {"qty", kStartQty}, {"log", Json::array()}});
        for (const auto& id : kShared) _cloud.emu().seed(server("tasks") + id, {{"title", "Gemeinsam " + id}});
        _cloud.emu().seed(server("dogs") + "d1", {{"name", "Rex"}});
        _cloud.emu().seed(server("care") + "c_med", {{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "Metacam"}});
    }

    // Signing in comes first, since the uid it yields names the member document and the store. The
    // role goes both into that document and into the Membership handed to the repository, and the
    // two must agree. Seed and name are part of the directory name, for example soak2b, so neither
    // the machines nor the seeds share a store.
    std::unique_ptr<Machine> machine(const std::string& name, Role role) {
        auto m = std::make_unique<Machine>();
        m->name = name;
        m->rest = _cloud.signedIn(name + "@example.org");
        // Short limits: a hanging answer counts as no connection soon.
        m->rest->setLimits(RestLimits{1000, 1000, 300, 300});
        m->uid = m->rest->uid();
        _cloud.emu().seed("kennels/k1/members/" + m->uid, {{"role", roleName(role)}, {"active", true}, {"name", name}});
        m->store = LocalStore::open("k1", m->uid, tests::tempDir(QString::fromStdString("soak" + std::to_string(_seed) + name)));
        Membership ms;
        ms.role = role;
        ms.active = true;
        ms.name = name;
        m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, m->uid, name + "@example.org");
        return m;
    }

    // The wait needs a limit, or a sync that never ends would hang the test. Running out is a
    // fatal failure, but it returns from here only and the caller goes on.
    static void idle(Machine& m) { ASSERT_TRUE(tests::waitUntil([&] { return !m.repo->syncing(); }, std::chrono::minutes(5))); }

    // A random entry of `ids`, or empty.
    std::string anyOf(const std::vector<std::string>& ids) { return ids.empty() ? std::string() : ids[pick(int(ids.size()))]; }

    // Being wanted is not enough: the task must also be in the local copy, because the
    // whole-document write in operate looks it up with at(), which throws for a missing id.
    std::vector<std::string> ownedHeld(Machine& m) {
        std::vector<std::string> out;
        const DocMap& tasks = m.repo->collection("tasks");
        for (const auto& [id, alive] : m.owned)
            if (alive && tasks.count(id)) out.push_back(id);
        return out;
    }

    // Log entry ids the operation added locally.
    template <typename F>
    void recordCreated(Machine& m, F&& write) {
        // New entries are found by comparing the ids before and after the write. Anything that
        // appears in between is credited to this machine, so the write must not let the event loop
        // run, or entries pulled from the other machine could be counted as its own.
        std::set<std::string> before;
        for (const char* coll : {"medLog", "haudit"})
            for (const auto& [id, doc] : m.repo->collection(coll)) before.insert(std::string(coll) + "/" + id);
        write();
        for (const char* coll : {"medLog", "haudit"})
            for (const auto& [id, doc] : m.repo->collection(coll))
                if (!before.count(std::string(coll) + "/" + id)) m.created.insert(std::string(coll) + "/" + id);
    }

    // One roll from 0 to 99 picks the operation, and the bounds are running totals: 14 in 100 add,
    // 8 set, 20 patch, 6 remove, 22 move stock, and so on. A roll of 45 passes the bound 42 and
    // removes a task. An operation that finds nothing to work on returns uncounted, so the printed
    // counts can add up to less than the number of steps.
    void operate(Machine& m) {
        const int roll = pick(100);
        DogRepository& repo = *m.repo;
        if (roll < 14) {
            const std::string id = repo.add("tasks", {{"title", "Aufgabe"}, {"by", m.uid}, {"n", roll}});
            m.owned[id] = true;
            ++_opCounts["add"];
        } else if (roll < 22) {
            const std::string id = anyOf(ownedHeld(m));
            if (id.empty()) return;
            Doc doc = repo.collection("tasks").at(id);
            doc["rev"] = pick(1000);
            repo.put("tasks", id, doc);
            ++_opCounts["set"];
        } else if (roll < 42) {
            std::vector<std::string> ids;
            // Any task will do here, the shared ones and those of the other machine included, so
            // that both machines write to the same documents.
            for (const auto& [id, doc] : repo.collection("tasks")) ids.push_back(id);
            const std::string id = anyOf(ids);
            if (id.empty()) return;
            Doc fields = Doc::object();
            // The field p_a or p_b belongs to one machine, while shared is written by both. A
            // patch thus carries one field without a rival and one where the two can collide.
            fields["p_" + m.name] = pick(1000);
            fields["shared"] = pick(5);
            repo.patch("tasks", id, fields);
            ++_opCounts["patch"];
        } else if (roll < 48) {
            // Removal is limited to tasks the machine created itself. The shared tasks are
            // therefore never deleted, and check can demand that they are all still there.
            const std::string id = anyOf(ownedHeld(m));
            if (id.empty()) return;
            repo.removeDoc("tasks", id);
            m.owned[id] = false;
            ++_opCounts["removal"];
        } else if (roll < 70) {
            moveStock(m);
        } else if (roll < 78) {
            // Both machines draw from the same 20 days, 2025-03-01 to 2025-03-20, for the same
            // care entry. They can therefore log the same give, which is the clash explain
            // recognises.
            const std::string day = isoDay(kStart.date().addDays(pick(20)));
            recordCreated(m, [&] {
                if (repo.giveMed(false, "c_med", day, m.name, m.uid)) ++_opCounts["give"];
            });
        } else if (roll < 80) {
            std::vector<std::string> gives;
            // Corrections are left out, so a correction is always aimed at a give and not at
            // another correction.
            for (const auto& [id, doc] : repo.collection("medLog"))
                if (!doc.contains("correctionOf")) gives.push_back(id);
            const std::string id = anyOf(gives);
            if (id.empty()) return;
            recordCreated(m, [&] {
                if (repo.correctMedGive(m.name, id, "Doppelt eingetragen", m.uid)) ++_opCounts["correction"];
            });
        } else if (roll < 83) {
            m.backup = backup::buildBackup(repo.allData(), m.uid, "k1", "manual", "", now()).data;
            ++_opCounts["backup"];
        } else if (roll < 86) {
            if (!m.backup) return;
            // Its own tasks only: whose document a restore brings back is then known.
            const auto plan = backup::planRestore(*m.backup, repo.allData());
            int restored = 0;
            for (const auto& item : plan.items) {
                if (item.collection != "tasks" || !m.owned.count(item.id)) continue;
                repo.restoreDoc(item.collection, item.id, item.doc);
                // A restored task is wanted again even if it had been removed after the backup;
                // without this check would expect it to be gone.
                m.owned[item.id] = true;
                ++restored;
            }
            // Listeners are told once after the whole batch, and not at all when nothing was
            // restored.
            if (restored) repo._changed();
            ++_opCounts["restore"];
        } else if (roll < 92) {
            // The sync is started and not waited for, so the operations that follow can meet it
            // under way.
            [[maybe_unused]] auto run = repo.sync(true);
            ++_opCounts["forced sync"];
        } else {
            // Waits up to 39 ms for the machine to fall idle. Running out of time is fine here, so
            // the result is ignored.
            tests::waitUntil([&] { return !repo.syncing(); }, std::chrono::milliseconds(pick(40)));
        }
    }

    void moveStock(Machine& m) {
        const std::string item = kItems[pick(int(kItems.size()))];
        const DocMap& equipment = m.repo->collection("equipment");
        auto it = equipment.find(item);
        if (it == equipment.end()) return;
        const Doc& doc = it->second;
        // The size is 1 to 3 and a coin decides the sign. Draws of 2 and 0 give -3, so a stock of
        // 10000 becomes 9997 and the entry is of type "out".
        const double delta = double((pick(3) + 1) * (pick(2) ? 1 : -1));
        const double qty = equipment::stockNum(doc.value("qty", Doc(0))) + delta;
        Doc entry = Doc::object();
        entry["date"] = isoDay(now());
        entry["time"] = "08:00";
        entry["by"] = m.name;
        entry["type"] = delta > 0 ? "in" : "out";
        entry["delta"] = delta;
        entry["qty"] = qty;
        entry["text"] = "";
        Doc log = doc.contains("log") && doc["log"].is_array() ? doc["log"] : Doc::array();
        log.push_back(entry);
        // The oldest entries go first, so with 201 entries one is dropped. check counts on the
        // same limit of 200.
        if (log.size() > 200) log.erase(log.begin(), log.begin() + long(log.size() - 200));
        Doc patch = Doc::object();
        patch["qty"] = qty;
        patch["log"] = log;
        // The qty and log above come from a local copy that may lag behind the other machine. The
        // patch therefore also carries the movement as a difference and as a single entry. If one
        // machine takes 3 and the other adds 2 to 10000, check wants 9999 and both entries in the
        // log.
        patch["__inc"] = Doc{{"qty", delta}};
        patch["__logAdd"] = Doc::array({entry});
        m.repo->patch("equipment", item, patch, false);
        // The entry was built without an id, so the id is read back after the patch from the end
        // of the log, where the new entry was appended. The document is looked up afresh because
        // the earlier reference was taken before the patch.
        const Doc& moved = m.repo->collection("equipment").at(item);
        const std::string id = moved.at("log").back().value("id", "");
        ASSERT_FALSE(id.empty()) << "the movement got no id";
        _movements[id] = {item, delta};
        ++_opCounts["stock movement"];
    }

    // Why the server refused a write, or empty when the test cannot tell.
    std::string explain(const Machine& m, const RejectedOp& op) {
        if (op.reason == "Serverfehler: Internal error encountered.") return "server error that lasted (re-sent)";
        // A give counts as explained only if the server holds an entry under the same id that
        // names another giver. If the entry is missing or names this machine's own uid, the
        // refusal stays unexplained and fails the test.
        if (op.coll == "medLog" && op.op == "set" && op.data && !op.data->contains("correctionOf")) {
            const auto there = _cloud.emu().doc(server("medLog") + op.id);
            if (there && there->value("givenBy", "") != m.uid) return "give confirmed by the other machine (discarded)";
        }
        return {};
    }

    // As a careful member would: every refused write is looked at at once,
    // re-sent when the server failed, discarded when somebody else was first.
    void handleRefusals(Machine& m) {
        for (const auto& op : m.repo->rejectedOps()) {
            if (m.seenRefusals.count(op.rid)) continue;
            m.seenRefusals.insert(op.rid);
            const std::string why = explain(m, op);
            ASSERT_FALSE(why.empty()) << "unexplained refusal on " << m.name << ": " << op.coll << "/" << op.id << " " << op.op << " "
                                      << (op.data ? op.data->dump() : "null") << ": " << op.reason << "\n  on the server: "
                                      << [&] {
                                             const auto there = _cloud.emu().doc(server(op.coll) + op.id);
                                             return there ? there->dump() : std::string("none");
                                         }();
            ++_refused[why];
            // Noted for re-sent and discarded writes alike, since check cannot tell for such a
            // task whether it should exist.
            _touched.insert(op.coll + "/" + op.id);
            // The wording returned by explain steers this choice: an explanation containing
            // "discarded" drops the write, any other re-sends it. A new explanation has to be
            // worded accordingly.
            if (why.find("discarded") != std::string::npos)
                m.repo->discardRejected(op.rid);
            else
                m.repo->retryRejected(op.rid);
        }
    }

    void settle() {
        std::cout << "[soak] seed " << _seed << ": queued at the end a " << _a->repo->pending() << ", b " << _b->repo->pending() << std::endl;
        const auto patience = std::chrono::minutes(5);  // a long queue goes out in one run
        // One pass may not be enough, because a re-sent write needs another sync and can be
        // refused again. Settling ends early once both machines have nothing queued and nothing
        // refused in the same round; after 20 rounds the assertions below decide.
        for (int round = 0; round < 20; ++round) {
            bool clean = true;
            for (auto* m : {_a.get(), _b.get()}) {
                idle(*m);
                // Refusals are handled before the sync so that re-sent writes can go out with it,
                // and once more afterwards for those the sync itself brought.
                handleRefusals(*m);
                tests::run(m->repo->sync(), patience);
                handleRefusals(*m);
                clean = clean && m->repo->pending() == 0 && m->repo->rejected() == 0;
            }
            if (clean) break;
        }
        for (auto* m : {_a.get(), _b.get()}) {
            ASSERT_EQ(m->repo->pending(), 0) << m->name << " " << m->repo->error();
            ASSERT_EQ(m->repo->rejected(), 0) << m->name;
        }
        // Past any quota pause; then full pulls so that each sees the other's last writes.
        pinNow(now().addSecs(1000));
        for (auto* m : {_a.get(), _b.get(), _a.get(), _b.get()}) {
            idle(*m);
            tests::run(m->repo->sync(true), patience);
            ASSERT_TRUE(m->repo->error().empty()) << m->name << ": " << m->repo->error();
        }
    }

    void check() {
        // The same documents everywhere, on disk and in memory.
        for (const auto& coll : kCollections) {
            SCOPED_TRACE(coll);
            nlohmann::json onServer = nlohmann::json::object();
            const Json docs = _cloud.emu().docs(server(coll));
            for (const auto& [path, fields] : docs.items())
                onServer[path.substr(server(coll).size())] = plain(fields);
            for (auto* m : {_a.get(), _b.get()}) {
                // Store and memory are gathered separately, so a document that is right in one and
                // stale in the other shows up under the machine's name.
                nlohmann::json stored = nlohmann::json::object(), held = nlohmann::json::object();
                for (const auto& [id, doc] : m->store->all(coll)) stored[id] = plain(doc);
                for (const auto& [id, doc] : coll == "dogs" ? m->repo->dogs() : m->repo->collection(coll)) held[id] = plain(doc);
                EXPECT_EQ(stored, onServer) << m->name;
                EXPECT_EQ(held, onServer) << m->name;
            }
        }

        // Stock: start plus every movement, each once.
        std::map<std::string, double> sums;
        std::map<std::string, int> counts;
        for (const auto& [id, mv] : _movements) {
            sums[mv.item] += mv.delta;
            ++counts[mv.item];
        }
        for (const auto& item : kItems) {
            SCOPED_TRACE(item);
            const auto doc = _cloud.emu().doc(server("equipment") + item);
            ASSERT_TRUE(doc);
            // An item nobody moved has a sum of 0 and must still hold exactly 10000. A lost
            // movement or one applied twice shifts the total by at least 1.
            EXPECT_EQ((*doc)["qty"].get<double>(), kStartQty + sums[item]);
            std::set<std::string> ids;
            for (const auto& entry : (*doc)["log"]) {
                const std::string id = entry.value("id", "");
                EXPECT_TRUE(_movements.count(id)) << "unknown movement " << id;
                EXPECT_TRUE(ids.insert(id).second) << "movement twice in the log: " << id;
            }
            // The log is capped but the quantity is not: after 250 movements the log must hold 200
            // distinct ids while the quantity reflects all 250.
            EXPECT_EQ(int(ids.size()), std::min(200, counts[item]));
        }

        // Nothing created lost; tasks exist exactly when their owner wants them.
        // A refused write that was re-sent later comes after writes made
        // meanwhile, so the documents it touched are only checked for sameness.
        for (auto* m : {_a.get(), _b.get()}) {
            // A give that was discarded passes as well, because the other machine's entry lies
            // under the same id.
            for (const auto& key : m->created) EXPECT_TRUE(_cloud.emu().doc("kennels/k1/" + key)) << m->name << " lost " << key;
            for (const auto& [id, alive] : m->owned) {
                if (_touched.count("tasks/" + id)) {
                    ++_tasksSkipped;
                    continue;
                }
                // A delete meets the other machine's change to the task it never saw: the task
                // stays, and its owner is told so.
                const auto& told = m->repo->notices();
                // The notice is recognised by the task id together with its German wording, so
                // changing that text makes such tasks fail the check below.
                if (!alive && std::any_of(told.begin(), told.end(), [&](const std::string& n) {
                        return n.find(id) != std::string::npos && n.find("nicht gel\u00F6scht") != std::string::npos;
                    })) {
                    ++_tasksSkipped;
                    continue;
                }
                ++_tasksChecked;
                // Works both ways: a wanted task that is missing fails, and so does a removed one
                // that is still there. The streamed part, which lists the requests that mention
                // the id, is evaluated only on failure.
                EXPECT_EQ(_cloud.emu().doc(server("tasks") + id).has_value(), alive) << m->name << " task " << id << [&] {
                    std::string out;
                    for (const auto& e : _cloud.emu().log())
                        if (e.value("path", "").find(id) != std::string::npos)
                            out += "\n  " + e.value("method", "") + " " + e.value("rawQuery", "") + " " + e["body"].dump().substr(0, 200);
                    return out;
                }();
            }
        }
        for (const auto& id : kShared) EXPECT_TRUE(_cloud.emu().doc(server("tasks") + id));
    }

    struct Movement {
        std::string item;
        double delta = 0;
    };

    // Declared before the machines so that it is destroyed after them, as their clients come from
    // it.
    tests::LocalCloud _cloud;
    unsigned _seed;
    int _ops;
    std::mt19937 _rng;
    std::unique_ptr<Machine> _a, _b;
    std::map<std::string, Movement> _movements;  // by movement id
    std::set<std::string> _touched;               // "coll/id" of refused writes
    std::map<std::string, int> _refused;          // explanation -> count
    std::map<std::string, int> _opCounts;
    int _tasksChecked = 0, _tasksSkipped = 0;
};

}  // namespace

TEST(SyncSoak, TwoMachinesUnderFaultsEndAlike) {
    const int ops = envInt("ZELVORI_SOAK_OPS", 0);
    // A given operation count means a single seed; otherwise seeds 1, 2 and 3 run 120 operations
    // each. Seed 0 cannot be chosen, since envInt turns it into 1.
    const std::vector<unsigned> seeds =
        ops ? std::vector<unsigned>{unsigned(envInt("ZELVORI_SOAK_SEED", 1))} : std::vector<unsigned>{1, 2, 3};
    for (unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Soak(seed, ops ? ops : 120).run();
        // Each seed gets a new Soak with its own cloud and stores. A fatal failure ends the
        // series, while a failed EXPECT lets the remaining seeds run.
        if (::testing::Test::HasFatalFailure()) return;
    }
}
