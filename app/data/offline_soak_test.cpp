// A history check of several machines of one kennel: each is offline for
// spells, is killed and restarted (its repository dropped without stopping,
// its store opened again), signs out (online through a session, closing a run
// as it ends) and in again (sometimes wiping its local data), and meets
// lasting server errors, while its member writes at random through the app's
// own paths: weights (appended and removed), stock movements and stock-takes,
// equipment log lines, dogs dropped from a race, care and audit entries,
// tasks created, changed and deleted, runs started, noted and cancelled, and
// "Erneut senden" on writes set aside, mostly after editing their document
// again. Withdrawals meet 0 on one machine while another holds an earlier
// addition, or a count of the same millisecond, unsent. Weights and check lines of older builds (no id, each twice) are
// there from the start. The emulator
// meanwhile lets writers race and loses answers. Every operation is recorded;
// afterwards all sync, and the server and every machine must hold the same
// documents, nothing saved may be lost or doubled, no field may hold a value
// no member wrote last, every stock quantity must be the replay of its
// movements and every list must hold every added entry once.
//
// ZELVORI_SOAK_OPS=N runs one seed with N operations (ZELVORI_SOAK_SEED picks
// it, default 1); without it one short mix runs. ZELVORI_HISTORY_SKIP names
// sub-checks to leave out, comma-separated (see kSubChecks).
#include "core/firebase_rest.h"
#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "dogs/weight.h"
#include "emulator_fixture.h"
#include "equipment/equipment_model.h"
#include "equipment/stock.h"
#include "races/race_store.h"
#include "training/plan_run.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace zelvori;
using emulator::Json;

namespace {
namespace offsoak {

const QDateTime kBegin(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
const std::vector<std::string> kDogs = {"d1", "d2", "d3"};
const std::vector<std::string> kStock = {"e1", "e2", "e3", "e4"};
// e3 takes large movements and counts that run it empty; e4 starts empty and
// only moves by small amounts, so withdrawals meet 0 on one copy and not on another.
const std::string kEmptied = "e3", kNearZero = "e4";
double firstQty(const std::string& item) { return item == kNearZero ? 0.0 : 100.0; }
// Entries of older builds, without id, each twice: equal entries are all kept.
const Doc kOldCheck = {{"date", "2025-02-20"}, {"time", "07:00"}, {"by", "alt"}, {"type", "check"}, {"text", "Altbestand"}};
const Doc kOldWeight = {{"date", "2025-02-01"}, {"value", "25"}};
const std::vector<std::string> kGear = {"g1", "g2"};  // items with a log of checks
const std::vector<std::string> kRaces = {"r1", "r2", "r3", "r4"};
const std::vector<std::string> kCompared = {"dogs", "equipment", "tasks", "trainings", "care", "haudit", "raceDogs", "raceEvents"};
// Paths a lasting server error may hit.
const std::vector<std::string> kSpellPaths = {"/tasks/", "/tasks/", "/tasks/", "/trainings/", "/trainings/", "/dogs/", "/equipment/"};
const std::string kUnavailable = R"({"error":{"code":503,"message":"The service is currently unavailable.","status":"UNAVAILABLE"}})";
// Short waits for answers make late answers lost ones, a fault of the weather;
// where the weather is off (a healthy sign-out, the end) the usual waits hold,
// or a busy machine would keep losing answers that are only late.
const RestLimits kShortLimits{1000, 1000, 300, 300};

// Sub-checks that rest on rules of the stock, list and drop areas:
// "requested-stock" (a quantity is the replay of the amounts asked for, the
// clamp at zero applied on the way, also for an item run empty again and
// again), "repeated-lines" (identical log lines written twice stay twice).
const std::set<std::string> kSubChecks = {"requested-stock", "repeated-lines"};
// Left out unless named otherwise by ZELVORI_HISTORY_SKIP ("none": all on).
const char* const kSkippedByDefault = "";

int envNumber(const char* name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariable(name).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

bool checking(const std::string& sub) {
    const QString skip = qEnvironmentVariableIsSet("ZELVORI_HISTORY_SKIP") ? qEnvironmentVariable("ZELVORI_HISTORY_SKIP")
                                                                            : QString::fromLatin1(kSkippedByDefault);
    return !skip.split(',').contains(QString::fromStdString(sub));
}

nlohmann::json asValues(const Doc& doc) { return nlohmann::json::parse(doc.dump()); }

struct Member {
    std::string name, uid, email;
    Membership membership;
    QString dir;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    bool online = true;
    int signedOut = 0;                  // steps until it signs in again
    std::map<std::string, bool> tasks;  // tasks it created: whether it wants them to exist
    std::set<std::string> kept;         // documents whose delete was kept ("nicht gelöscht")
    std::set<std::string> notApplied;   // documents whose patch was dropped (deleted elsewhere)
    std::string lastTask;               // the task it changed last, which it often changes again
    // "coll/id" whose set-aside write it wrote anew: it leaves its own field there as it is now.
    std::set<std::string> settled;
};

struct StockMove {
    std::string id, item;
    long long ts = 0;
    bool count = false;
    double delta = 0;      // a movement's change as its machine logged it
    double requested = 0;  // the change asked for
    double qty = 0;        // a count's counted quantity
};

struct Run {
    std::string by;
    bool cancelled = false;
};

class OfflineSoak {
public:
    OfflineSoak(unsigned seed, int ops) : _seed(seed), _ops(ops), _rng(seed) {}

    void run() {
        struct Restore {
            ~Restore() {
                pinNow(std::nullopt);
                resetKennelId();
            }
        } restore;
        pinNow(kBegin);
        setKennelId("k1");
        for (const auto& id : kStock)
            _cloud.emu().seed(path("equipment", id),
                              {{"name", "Futter " + id}, {"consumable", true}, {"unit", "kg"}, {"qty", firstQty(id)}, {"log", Json::array()}});
        const Json oldCheck = Json::parse(kOldCheck.dump()), oldWeight = Json::parse(kOldWeight.dump());
        for (const auto& id : kGear)
            _cloud.emu().seed(path("equipment", id), {{"name", "Schlitten " + id}, {"log", Json::array({oldCheck, oldCheck})}});
        for (const auto& id : kDogs)
            _cloud.emu().seed(path("dogs", id), {{"name", "Hund " + id}, {"weight", 25.0}, {"weightLog", Json::array({oldWeight, oldWeight})}});
        _cloud.emu().seed("kennels/k1", {{"name", "Nordlicht"}});
        for (const auto& race : kRaces) {
            _cloud.emu().seed(path("races", race), {{"name", "Rennen " + race}, {"status", "Laufend"}});
            for (const auto& id : kDogs)
                _cloud.emu().seed(path("raceDogs", race + "__" + id),
                                  {{"raceId", race}, {"dogId", id}, {"dropped", false}, {"distanceCompleted", nullptr}});
        }
        for (const auto& [name, role] : std::vector<std::pair<std::string, Role>>{
                 {"a", Role::admin}, {"b", Role::kennelmanager}, {"c", Role::kennelmanager}, {"d", Role::kennelmanager}})
            _members.push_back(member(name, role));
        for (auto& m : _members) connect(*m, true);

        _chaos.seed = _seed;
        _chaos.race = 0.05;
        _chaos.dropAfterApply = 0.04;
        _cloud.emu().faults.chaos = _chaos;

        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < _ops && !::testing::Test::HasFatalFailure(); ++step) {
            weather();
            Member& m = *_members[pick(int(_members.size()))];
            if (m.signedOut > 0) {
                if (--m.signedOut == 0) connect(m, m.online);
            } else {
                if (pick(100) < 10) connect(m, !m.online);
                operate(m);
            }
            pinNow(now().addSecs(_spell.empty() ? 2 : 40));
            const int rounds = pick(4);
            for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (auto& x : _members) {
                if (x->repo) ASSERT_TRUE(onlySetAside(*x)) << refusals(*x);
                listen(*x);
            }
        }
        endSpell();
        _cloud.emu().faults.chaos = emulator::Chaos();
        settle();
        if (::testing::Test::HasFatalFailure()) return;
        check();
        std::cout << "[history] seed " << _seed << ": " << _ops << " operations in " << clock.elapsed() << " ms;";
        for (const auto& [k, n] : _counts) std::cout << " " << k << " " << n;
        std::cout << "\n[history] faults:";
        for (const auto& [k, n] : _cloud.emu().injected()) std::cout << " " << k << " " << n;
        std::cout << std::endl;
        for (auto& m : _members) tests::run(m->repo->stop());
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    static std::string path(const std::string& coll, const std::string& id) { return "kennels/k1/" + coll + "/" + id; }

    std::unique_ptr<Member> member(const std::string& name, Role role) {
        auto m = std::make_unique<Member>();
        m->name = name;
        m->email = name + "@example.org";
        m->rest = _cloud.signedIn(m->email);
        m->rest->setLimits(kShortLimits);
        m->uid = m->rest->uid();
        _cloud.emu().seed("kennels/k1/members/" + m->uid, {{"role", roleName(role)}, {"active", true}, {"name", name}});
        _cloud.emu().seed("userKennels/" + m->uid, {{"kennelId", "k1"}});
        m->dir = tests::tempDir(QString::fromStdString("offsoak" + std::to_string(_seed) + name));
        m->store = LocalStore::open("k1", m->uid, m->dir);
        m->membership.role = role;
        m->membership.active = true;
        m->membership.name = name;
        return m;
    }

    // Online: a repository with the cloud client; offline: one without, over the same store.
    void connect(Member& m, bool online) {
        if (m.repo) {
            listen(m);
            tests::run(m.repo->stop());
            m.repo.reset();
        }
        m.online = online;
        m.repo = std::make_unique<DogRepository>(online ? m.rest.get() : nullptr, m.store.get(), m.membership, m.uid, m.email);
        m.repo->start();
        idle(m);
        ++_counts[online ? "online" : "offline"];
    }

    // Killed: the repository goes without stopping, the store is opened again.
    void crash(Member& m) {
        listen(m);
        m.repo.reset();
        m.store.reset();
        m.store = LocalStore::open("k1", m.uid, m.dir);
        ++_counts["killed"];
        connect(m, m.online);
    }

    // Signing out sends first; with nothing left unsent the member may wipe the local data.
    void signOut(Member& m) {
        // Often back in reach first: what the session's end writes must go out then.
        if (!m.online && _spell.empty() && pick(2) == 0) connect(m, true);
        if (m.online) return signOutOfSession(m);
        const std::int64_t unsent = tests::run(m.repo->sendBeforeLeaving(std::chrono::seconds(20)), std::chrono::minutes(2));
        const bool wipe = unsent == 0 && m.repo->rejected() == 0 && pick(2) == 0;
        listen(m);
        tests::run(m.repo->stop());
        m.repo.reset();
        if (wipe) {
            m.store.reset();
            LocalStore::wipe("k1", m.uid, m.dir);
            m.store = LocalStore::open("k1", m.uid, m.dir);
            ++_counts["signed out, wiped"];
        } else {
            ++_counts["signed out"];
        }
        m.signedOut = 1 + pick(8);
    }

    // Online the member signs out as the account view does: signed in on this
    // machine's store, the member closes a run as the session ends (what the
    // sign-out must still send), and wipes only when nothing was left unsent.
    void signOutOfSession(Member& m) {
        // A sign-out with a connection and a healthy server leaves nothing behind.
        const bool healthy = _spell.empty() && m.repo->rejected() == 0;
        listen(m);
        tests::run(m.repo->stop());
        m.repo.reset();
        m.store.reset();
        _cloud.emu().faults.chaos = emulator::Chaos();
        CloudSettings settings = _cloud.settings();
        settings.defaultKennelId = "k1";
        LoginStorage logins(m.dir, std::make_unique<FileSecretStore>(m.dir + "/login-token"));
        bool wipe = false, ranOut = false;
        {
            Session session(std::make_unique<FirebaseRest>(settings), Session::Options{m.dir, &logins});
            tests::run(session.login(QString::fromStdString(m.email), QStringLiteral("secret1")), std::chrono::minutes(2));
            ASSERT_EQ(session.state(), SessionState::ready) << m.name << ": " << session.error().toStdString();
            ASSERT_TRUE(tests::waitUntil([&] { return session.backgroundIdle() && !session.repo()->syncing(); }, std::chrono::minutes(5)));
            QObject::connect(&session, &Session::ending, [&] {
                if (DogRepository* repo = session.repo()) closeRun(m, *repo);
            });
            // What the wipe question counts. Writes still queued when the bounded
            // wait ran out (a slow, busy loop) wait for the next sign-in.
            QElapsedTimer waited;
            waited.start();
            const std::int64_t unsent = tests::run(session.sendBeforeSignOut(), std::chrono::minutes(2));
            ranOut = waited.elapsed() >= Session::kSignOutWait.count();
            if (healthy && !ranOut) EXPECT_EQ(unsent, 0) << m.name << " signed out with writes unsent after " << waited.elapsed() << " ms";
            listen(m, session.repo());
            // Under a server error what the session's end writes may stay unsent: no wipe then.
            wipe = healthy && unsent == 0 && session.repo()->rejected() == 0 && pick(2) == 0;
            tests::run(session.logout(wipe), std::chrono::minutes(2));
        }
        setKennelId("k1");
        _cloud.emu().faults.chaos = _chaos;
        m.store = LocalStore::open("k1", m.uid, m.dir);
        if (healthy && !ranOut) EXPECT_EQ(m.store->pendingCount(), 0) << m.name << " signed out, its last run's writes unsent";
        if (healthy && !ranOut) ++_counts["signed out on a healthy server"];
        ++_counts[wipe ? "signed out, wiped" : "signed out"];
        m.signedOut = 1 + pick(8);
    }

    // The run closed as the session ends: a task for afterwards, and a note on a run of its own.
    void closeRun(Member& m, DogRepository& repo) {
        const std::string id = repo.add("tasks", {{"title", "Nach dem Lauf"}, {"by", m.uid}});
        m.tasks[id] = true;
        wrote(m, "tasks", id, Doc{{"title", "Nach dem Lauf"}});
        for (const auto& [run, what] : _runs)
            if (what.by == m.name && !what.cancelled && repo.collection("trainings").count(run) && !m.settled.count("trainings/" + run)) {
                const Doc fields{{"n_" + m.name, "Lauf beendet " + std::to_string(++_closed)}};
                repo.patch("trainings", run, fields);
                wrote(m, "trainings", run, fields);
                break;
            }
        ++_counts["run closed at sign-out"];
    }

    // A lasting server error on one kind of document now and then.
    void weather() {
        if (!_spell.empty()) {
            if (--_spellLeft <= 0) endSpell();
            // The clock runs fast through a spell: each step is several timer
            // runs, so a machine with writes queued makes one whole run per step.
            for (auto& m : _members)
                if (m->repo && m->online && !m->signedOut) {
                    if (m->store->pendingCount() == 0) {
                        [[maybe_unused]] auto run = m->repo->sync();
                        continue;
                    }
                    idle(*m);
                    tests::run(m->repo->sync(), std::chrono::minutes(5));
                }
            return;
        }
        if (pick(100) >= 2) return;
        // Every other spell hits tasks, whose fields tell the order of one member's writes.
        _spell = _counts["server error spell"] % 2 ? kSpellPaths[pick(int(kSpellPaths.size()))] : "/tasks/";
        _spellLeft = 10 + pick(20);
        _cloud.emu().faults.fixed.push_back({"PATCH", _spell, 503, kUnavailable});
        _cloud.emu().faults.fixed.push_back({"DELETE", _spell, 503, kUnavailable});
        ++_counts["server error spell"];
    }
    void endSpell() {
        _cloud.emu().faults.fixed.clear();
        _spell.clear();
    }

    static void idle(Member& m) { ASSERT_TRUE(tests::waitUntil([&] { return !m.repo->syncing(); }, std::chrono::minutes(5))); }

    // What its notices tell about deletes kept and patches dropped.
    static void listen(Member& m) { listen(m, m.repo.get()); }
    static void listen(Member& m, DogRepository* repo) {
        if (!repo) return;
        for (const auto& n : repo->notices()) {
            const auto open = n.find("\u201E"), close = n.find("\u201C");
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            const std::string id = n.substr(open + 3, close - open - 3);
            if (n.find("nicht gel\u00F6scht") != std::string::npos) m.kept.insert(id);
            if (n.find("deine \u00C4nderung wurde nicht angewendet") != std::string::npos) m.notApplied.insert(id);
        }
    }

    // Writes set aside only for server errors and lasting clashes, never refused by the rules.
    static bool onlySetAside(Member& m) {
        for (const auto& op : m.repo->rejectedOps())
            if (op.reason.rfind("Serverfehler", 0) != 0 && op.reason.rfind("Immer wieder", 0) != 0) return false;
        return true;
    }

    static std::string queued(Member& m) {
        std::string out;
        for (const auto& op : m.store->pending())
            out += "\n  " + std::to_string(op.seq) + " " + op.coll + "/" + op.id + " " + op.op + ": " + (op.data ? op.data->dump() : "");
        return out + "\n  error: " + m.repo->error();
    }

    std::string refusals(Member& m) {
        std::string out = m.name + " refused:";
        for (const auto& op : m.repo->rejectedOps())
            out += "\n  " + op.coll + "/" + op.id + " " + op.op + ": " + op.reason + " " + (op.data ? op.data->dump() : "");
        return out;
    }

    // A field write of a member, for the check that every field ends as some member's last write.
    void wrote(Member& m, const std::string& coll, const std::string& id, const Doc& fields) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            _lastWrites[coll + "/" + id][it.key()][m.name] = asValues(it.value());
    }

    void operate(Member& m) {
        DogRepository& repo = *m.repo;
        // A member with writes set aside soon sends them again.
        if (repo.rejected() > 0 && pick(4) == 0) return sendAgain(m);
        // While the server fails on tasks, the member keeps at the task it changed last.
        if (_spell == "/tasks/" && m.online && pick(3) == 0) return changeTask(m);
        const int roll = pick(100);
        if (roll < 14) {
            weigh(m);
        } else if (roll < 18) {
            unweigh(m);
        } else if (roll < 30) {
            if (pick(4) == 0) return stockRace(m);
            // Small movements on the first items; on e3 large ones that run it
            // empty; on e4, half of all, small ones about 0.
            const std::string item = pick(2) ? kNearZero : kStock[pick(int(kStock.size()) - 1)];
            const bool in = pick(2);
            const int most = item == kEmptied ? 40 : item == kNearZero ? 8 : 5;
            move(m, in ? "in" : "out", double(pick(most) + 1), item);
        } else if (roll < 35) {
            // Counted: every item but the one that only moves.
            const std::string item = kStock[pick(int(kStock.size()) - 1)];
            if (!repo.collection("equipment").count(item)) return;  // not here yet: signed in again and not pulled
            const Doc& doc = repo.collection("equipment").at(item);
            const double counted = item == kEmptied ? double(pick(40)) : double(60 + pick(80));
            move(m, "adjust", counted - equipment::stockNum(doc["qty"]), item);
        } else if (roll < 40) {
            logLine(m);
        } else if (roll < 44) {
            const std::string id = repo.add("care", {{"dogId", kDogs[pick(3)]}, {"type", "Beobachtung"}, {"note", m.name}});
            _created.insert("care/" + id);
            ++_counts["care"];
        } else if (roll < 46) {
            std::set<std::string> before;
            for (const auto& [id, doc] : repo.collection("haudit")) before.insert(id);
            repo.haLog("vet_flag_on", kDogs[pick(3)], "", Doc(), Doc(), "");
            for (const auto& [id, doc] : repo.collection("haudit"))
                if (!before.count(id)) _created.insert("haudit/" + id);
            ++_counts["audit"];
        } else if (roll < 52) {
            const std::string id = repo.add("tasks", {{"title", "Aufgabe"}, {"by", m.uid}});
            m.tasks[id] = true;
            wrote(m, "tasks", id, Doc{{"title", "Aufgabe"}});
            ++_counts["task"];
        } else if (roll < 62) {
            changeTask(m);
        } else if (roll < 66) {
            std::vector<std::string> mine;
            for (const auto& [id, alive] : m.tasks)
                if (alive && repo.collection("tasks").count(id)) mine.push_back(id);
            if (mine.empty()) return;
            const std::string id = mine[pick(int(mine.size()))];
            repo.removeDoc("tasks", id);
            m.tasks[id] = false;
            ++_counts["delete"];
        } else if (roll < 70) {
            const Doc fields{{"status", "unterwegs"}, {"auto", true}, {"date", isoDay(now())}, {"dogIds", Doc::array({kDogs[pick(3)]})}};
            const std::string id = repo.add("trainings", fields);
            _runs[id].by = m.name;
            wrote(m, "trainings", id, Doc{{"status", "unterwegs"}});
            ++_counts["run"];
        } else if (roll < 74) {
            std::vector<std::string> ids;
            for (const auto& [id, doc] : repo.collection("trainings"))
                if (!m.settled.count("trainings/" + id)) ids.push_back(id);
            if (ids.empty()) return;
            const std::string id = ids[pick(int(ids.size()))];
            const Doc fields{{"n_" + m.name, "Notiz " + std::to_string(pick(1000))}};
            repo.patch("trainings", id, fields);
            wrote(m, "trainings", id, fields);
            ++_counts["run noted"];
        } else if (roll < 77) {
            cancelRun(m);
        } else if (roll < 82) {
            const std::string race = kRaces[pick(int(kRaces.size()))];
            races::DropInput drop;
            drop.dogId = kDogs[pick(int(kDogs.size()))];
            drop.date = isoDay(now());
            drop.time = "10:00";
            drop.reason = "Paw";
            drop.handoverTo = "Handler";
            drop.pickupStatus = "WAITING";
            if (!repo.collection("races").count(race)) return;  // not here yet: signed in again and not pulled
            if (races::raceDogDrop(repo, race, repo.collection("races").at(race), drop, nullptr)) {
                _dropped.insert({race, drop.dogId});
                ++_counts["drop"];
            }
        } else if (roll < 85) {
            signOut(m);
        } else if (roll < 90) {
            if (repo.rejected() == 0 && m.online && _spell.empty()) return setAsideAndSendAgain(m);
            sendAgain(m);
        } else if (roll < 92) {
            crash(m);
        } else if (m.online) {
            [[maybe_unused]] auto run = repo.sync(true);
        }
    }

    // The tasks on the member's machine whose end the history has not settled.
    static std::vector<std::string> openTasks(Member& m) {
        std::vector<std::string> ids;
        for (const auto& [id, doc] : m.repo->collection("tasks"))
            if (!m.settled.count("tasks/" + id)) ids.push_back(id);
        return ids;
    }

    // Mostly the task it changed last, its own field and one all share.
    void changeTask(Member& m) {
        DogRepository& repo = *m.repo;
        const std::vector<std::string> ids = openTasks(m);
        if (ids.empty()) return;
        const bool again = !m.lastTask.empty() && repo.collection("tasks").count(m.lastTask) && !m.settled.count("tasks/" + m.lastTask) &&
                           pick(3) > 0;
        const std::string id = again ? m.lastTask : ids[pick(int(ids.size()))];
        m.lastTask = id;
        Doc fields{{"p_" + m.name, pick(1000)}, {"shared", pick(5)}};
        if (pick(3) == 0) fields["title"] = "Aufgabe " + m.name + std::to_string(pick(100));
        repo.patch("tasks", id, fields);
        wrote(m, "tasks", id, fields);
        ++_counts["task change"];
    }

    // "Erneut senden", mostly after the member went on editing a document set aside.
    void sendAgain(Member& m) {
        DogRepository& repo = *m.repo;
        const auto aside = repo.rejectedOps();
        if (aside.empty()) return;
        if (pick(4) > 0) editAside(m);
        for (const auto& op : m.store->pending())
            if (std::any_of(aside.begin(), aside.end(), [&](const RejectedOp& r) { return r.coll == op.coll && r.id == op.id; })) {
                ++_counts["sent again before newer writes"];
                break;
            }
        if (pick(2))
            repo.retryAllRejected();
        else
            repo.retryRejected(aside[pick(int(aside.size()))].rid);
        ++_counts["sent again"];
    }

    // What a task or run set aside (created or changed) wrote, the member writes anew (`only`: that one document).
    void editAside(Member& m, const std::string& only = {}) {
        DogRepository& repo = *m.repo;
        for (const auto& op : repo.rejectedOps()) {
            if (!op.data || (op.coll != "tasks" && op.coll != "trainings") || !repo.collection(op.coll).count(op.id)) continue;
            if (!only.empty() && op.id != only) continue;
            Doc fields = Doc::object();
            const int stamp = 1000 + pick(1000);
            if (op.data->contains("p_" + m.name)) fields["p_" + m.name] = stamp;
            if (op.data->contains("n_" + m.name)) fields["n_" + m.name] = "Notiz " + std::to_string(stamp);
            if (op.coll == "tasks" && op.data->contains("title")) fields["title"] = "Aufgabe " + m.name + std::to_string(stamp);
            if (fields.empty()) continue;
            repo.patch(op.coll, op.id, fields);
            wrote(m, op.coll, op.id, fields);
            // Its newest value there is this one: a later change of its own would hide a resend landing after it.
            m.settled.insert(op.coll + "/" + op.id);
            ++_counts["edited while set aside"];
            return;
        }
    }

    // A change of a task meets a server error on that task alone until it is
    // set aside; the member changes the task again, and once the server is
    // back sends the first change again, ahead of the newer one it waits for.
    void setAsideAndSendAgain(Member& m) {
        DogRepository& repo = *m.repo;
        const std::vector<std::string> ids = openTasks(m);
        if (ids.empty()) return;
        const std::string id = ids[pick(int(ids.size()))];
        auto& fixed = _cloud.emu().faults.fixed;
        const std::size_t before = fixed.size();
        fixed.push_back({"PATCH", "/tasks/" + id, 503, kUnavailable});
        fixed.push_back({"DELETE", "/tasks/" + id, 503, kUnavailable});
        const Doc fields{{"p_" + m.name, pick(1000)}, {"title", "Aufgabe " + m.name + std::to_string(pick(100))}};
        repo.patch("tasks", id, fields);
        wrote(m, "tasks", id, fields);
        const auto aside = [&] {
            const auto ops = repo.rejectedOps();
            return std::any_of(ops.begin(), ops.end(), [&](const RejectedOp& op) { return op.id == id; });
        };
        for (int run = 0; run < 8 && !aside(); ++run) {
            idle(m);
            tests::run(repo.sync(), std::chrono::minutes(5));
            pinNow(now().addSecs(120));
        }
        fixed.erase(fixed.begin() + long(before), fixed.end());
        if (!aside()) {
            ++_counts["server error on a task, not set aside"];
            return;
        }
        editAside(m, id);
        repo.retryAllRejected();
        ++_counts["set aside, changed again, sent again"];
    }

    // A run of its own cancelled as the recorder does: deleted while untouched
    // here, else reset; a delete that meets a change elsewhere resets it too.
    void cancelRun(Member& m) {
        DogRepository& repo = *m.repo;
        std::vector<std::string> mine;
        for (const auto& [id, run] : _runs)
            if (run.by == m.name && !run.cancelled && repo.collection("trainings").count(id)) mine.push_back(id);
        if (mine.empty()) return;
        const std::string id = mine[pick(int(mine.size()))];
        const Doc& doc = repo.collection("trainings").at(id);
        bool touched = false;
        for (auto it = doc.begin(); it != doc.end(); ++it) touched = touched || it.key().rfind("n_", 0) == 0;
        if (touched)
            repo.patch("trainings", id, training::planResetFields());
        else
            repo.removeDoc("trainings", id, true, training::planResetFields());
        _runs[id].cancelled = true;
        wrote(m, "trainings", id, Doc{{"status", "geplant"}});
        ++_counts["run cancelled"];
    }

    // A weight as the weight card records it, or, every third time, as the dog form saves it.
    void weigh(Member& m) {
        DogRepository& repo = *m.repo;
        const std::string dog = kDogs[pick(int(kDogs.size()))];
        if (!repo.dogs().count(dog)) return;  // not here yet: signed in again and not pulled
        const Doc& doc = repo.dogs().at(dog);
        const double kg = 20.0 + pick(100) / 10.0;
        std::set<std::string> before;
        for (const auto& e : doc["weightLog"]) before.insert(e.value("id", ""));
        if (pick(3) == 0) {
            Doc saved = doc;
            saved["weight"] = kg;
            repo.save(dog, saved);
        } else {
            auto log = dogs::weightLogIfChanged(doc["weightLog"], Doc(kg), m.uid, [] { return newId("w"); }, isoDay(now()));
            Doc fields = Doc{{"weight", kg}};
            if (log) fields["weightLog"] = *log;
            repo.patch("dogs", dog, fields);
        }
        for (const auto& e : repo.dogs().at(dog)["weightLog"])
            if (!before.count(e.value("id", ""))) _weights[e.value("id", "")] = dog;
        ++_counts["weight"];
    }

    void unweigh(Member& m) {
        DogRepository& repo = *m.repo;
        const std::string dog = kDogs[pick(int(kDogs.size()))];
        if (!repo.dogs().count(dog)) return;  // not here yet: signed in again and not pulled
        const Doc& log = repo.dogs().at(dog)["weightLog"];
        std::vector<std::string> ids;  // entries of older builds have none: the card cannot remove them one by one
        for (const auto& e : log)
            if (!e.value("id", "").empty()) ids.push_back(e.value("id", ""));
        if (ids.empty()) return;
        const std::string id = ids[pick(int(ids.size()))];
        repo.patch("dogs", dog, Doc{{"weightLog", dogs::weightLogWithout(log, id)}});
        _removedWeights.insert(id);
        ++_counts["weight removed"];
    }

    // A check line as the equipment screen writes it; the same words by the same member in one minute happen.
    void logLine(Member& m) {
        DogRepository& repo = *m.repo;
        const std::string item = kGear[pick(int(kGear.size()))];
        const std::string text = pick(2) ? "Sichtpr\u00FCfung ok" : "Kufen gepr\u00FCft";
        if (!repo.collection("equipment").count(item)) return;  // not here yet: signed in again and not pulled
        for (int times = pick(3) == 0 ? 2 : 1; times > 0; --times) {
            const Doc log = equipment::eqLogAdd(repo.collection("equipment").at(item), "check", text, m.name, now());
            repo.patch("equipment", item, Doc{{"log", log}});
            if (++_lines[item][asValues(log.back()).dump()] > 1) ++_counts["log line repeated"];
            ++_counts["log line"];
        }
    }

    void move(Member& m, const std::string& kind, double amount, std::string item = {}) {
        if (item.empty()) item = kStock[pick(int(kStock.size()))];
        DogRepository& repo = *m.repo;
        if (!repo.collection("equipment").count(item)) return;  // not here yet: signed in again and not pulled
        repo.patch("equipment", item,
                   equipment::stockMovePatch(repo.collection("equipment").at(item), kind, "", m.name, now(), amount), false);
        const Doc& entry = repo.collection("equipment").at(item)["log"].back();
        StockMove mv;
        mv.id = entry.value("id", "");
        mv.item = item;
        mv.ts = entry.value("ts", 0LL);
        mv.count = kind == "adjust";
        mv.delta = equipment::stockNum(entry["delta"]);
        mv.requested = kind == "out" ? -amount : amount;
        mv.qty = equipment::stockNum(entry["qty"]);
        ASSERT_TRUE(_moves.emplace(entry.value("id", ""), mv).second) << "a movement without a new id";
        ++_counts[mv.count ? "stock-take" : "stock movement"];
        if (!mv.count && mv.delta != mv.requested) ++_counts["withdrawal met 0 on its machine"];
    }

    // A withdrawal beyond what this machine holds of an item (so it meets 0
    // here) while another machine, offline, holds a movement of the moment
    // before or of the same millisecond unsent, which therefore lands later:
    // an addition on the item that only moves, a count on a counted one.
    void stockRace(Member& m) {
        std::vector<Member*> others;
        for (auto& x : _members)
            if (x.get() != &m && x->repo) others.push_back(x.get());
        if (others.empty()) return;
        Member& early = *others[pick(int(others.size()))];
        if (early.online) connect(early, false);
        const bool counted = pick(4) == 0;
        const std::string item = counted ? kStock[pick(2)] : kNearZero;
        if (!m.repo->collection("equipment").count(item) || !early.repo->collection("equipment").count(item)) return;
        if (counted) {
            const double held = equipment::stockNum(early.repo->collection("equipment").at(item)["qty"]);
            move(early, "adjust", double(60 + pick(80)) - held, item);
        } else {
            move(early, "in", double(1 + pick(5)), item);
            if (pick(4) > 0) pinNow(now().addMSecs(1 + pick(999)));
        }
        const double here = equipment::stockNum(m.repo->collection("equipment").at(item)["qty"]);
        move(m, "out", counted ? double(1 + pick(5)) : here + 1 + pick(4), item);
        ++_counts[counted ? "stock race, count of one millisecond" : "stock race, withdrawal meets 0"];
    }

    void settle() {
        for (auto& m : _members) {
            m->rest->setLimits(RestLimits{});
            m->signedOut = 0;
            if (!m->online || !m->repo) connect(*m, true);
        }
        const auto patience = std::chrono::minutes(5);
        for (int round = 0; round < 12; ++round) {
            bool clean = true;
            for (auto& m : _members) {
                idle(*m);
                // What was set aside is sent again ("Erneut senden"), the first
                // time after the member went on editing it.
                if (m->repo->rejected() > 0 && round == 0) editAside(*m);
                if (m->repo->rejected() > 0) m->repo->retryAllRejected();
                idle(*m);
                tests::run(m->repo->sync(), patience);
                ASSERT_TRUE(onlySetAside(*m)) << refusals(*m);
                clean = clean && m->repo->pending() == 0 && m->repo->rejected() == 0;
            }
            if (clean) break;
            pinNow(now().addSecs(400));
        }
        pinNow(now().addSecs(1000));
        for (int pass = 0; pass < 2; ++pass)
            for (auto& m : _members) {
                // A run cut short by a late answer on the busy loop is tried again.
                for (int again = 0; again < 5 && (again == 0 || (m->repo->pending() > 0 && m->repo->offline())); ++again) {
                    idle(*m);
                    tests::run(m->repo->sync(true), patience);
                }
                ASSERT_EQ(m->repo->pending(), 0) << m->name << " offline " << m->repo->offline() << queued(*m);
                ASSERT_EQ(m->repo->rejected(), 0) << refusals(*m);
                ASSERT_TRUE(m->repo->error().empty()) << m->name << ": " << m->repo->error();
            }
        for (auto& m : _members) listen(*m);
    }

    void check() {
        // The same documents on the server, on every machine's disk and in its memory.
        for (const auto& coll : kCompared) {
            SCOPED_TRACE(coll);
            nlohmann::json onServer = nlohmann::json::object();
            const Json docs = _cloud.emu().docs("kennels/k1/" + coll + "/");
            for (const auto& [p, fields] : docs.items()) onServer[p.substr(coll.size() + 12)] = nlohmann::json::parse(fields.dump());
            for (auto& m : _members) {
                nlohmann::json stored = nlohmann::json::object(), held = nlohmann::json::object();
                for (const auto& [id, doc] : m->store->all(coll)) stored[id] = asValues(doc);
                for (const auto& [id, doc] : coll == "dogs" ? m->repo->dogs() : m->repo->collection(coll)) held[id] = asValues(doc);
                EXPECT_EQ(stored, onServer) << m->name;
                EXPECT_EQ(held, onServer) << m->name;
            }
        }

        // Every field of a task or run holds what one of its writers wrote last.
        for (const auto& [key, fields] : _lastWrites) {
            const auto doc = _cloud.emu().doc("kennels/k1/" + key);
            if (!doc) continue;
            for (const auto& [field, byMember] : fields) {
                const nlohmann::json value = doc->contains(field) ? nlohmann::json::parse((*doc)[field].dump()) : nlohmann::json();
                bool someonesLast = false;
                for (const auto& [who, last] : byMember) someonesLast = someonesLast || last == value;
                EXPECT_TRUE(someonesLast) << key << " " << field << " = " << value.dump() << ", nobody's last write";
            }
        }

        // Every weight recorded and not removed is there, once; removed ones are gone.
        for (const auto& dog : kDogs) {
            std::map<std::string, int> seen;
            const auto onServer = _cloud.emu().doc(path("dogs", dog));
            ASSERT_TRUE(onServer);
            for (const auto& e : (*onServer)["weightLog"]) ++seen[e.value("id", "")];
            for (const auto& [id, n] : seen)
                if (!id.empty()) EXPECT_EQ(n, 1) << dog << " weight " << id << " doubled";
            for (const auto& [id, owner] : _weights)
                if (owner == dog) EXPECT_EQ(seen.count(id), _removedWeights.count(id) ? 0u : 1u) << dog << " weight " << id;
        }

        // Entries of older builds, without id, stay as often as they were there
        // (an item's log keeps its newest 60 lines).
        const nlohmann::json oldWeight = asValues(kOldWeight), oldCheck = asValues(kOldCheck);
        for (const auto& dog : kDogs) {
            const auto doc = _cloud.emu().doc(path("dogs", dog));
            ASSERT_TRUE(doc);
            const auto& log = (*doc)["weightLog"];
            EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const auto& e) { return nlohmann::json::parse(e.dump()) == oldWeight; }), 2)
                << dog << " old weights";
        }
        for (const auto& item : kGear) {
            const auto doc = _cloud.emu().doc(path("equipment", item));
            ASSERT_TRUE(doc);
            const auto& log = (*doc)["log"];
            if (log.size() < 60)
                EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const auto& e) { return nlohmann::json::parse(e.dump()) == oldCheck; }), 2)
                    << item << " old check lines";
        }

        // Every check line is in its item's log as often as it was written (the log keeps its newest 60).
        for (const auto& [item, lines] : _lines) {
            const auto doc = _cloud.emu().doc(path("equipment", item));
            ASSERT_TRUE(doc);
            std::map<std::string, int> seen;
            // Lines are told by what they say: the repository gives each new one an id of its own.
            for (const auto& e : (*doc)["log"]) {
                nlohmann::json line = nlohmann::json::parse(e.dump());
                line.erase("id");
                ++seen[line.dump()];
            }
            const bool full = (*doc)["log"].size() >= 60;
            for (const auto& [line, n] : lines) {
                const int there = seen.count(line) ? seen[line] : 0;
                if (!full) EXPECT_GE(there, 1) << item << " lost " << line;
                if (checking("repeated-lines") && !full) EXPECT_EQ(there, n) << item << " " << line;
                EXPECT_LE(there, n) << item << " doubled " << line;
            }
        }

        checkStock();

        // A dog dropped on several machines is dropped once: one drop event, one
        // change-log line, one care entry, whichever machine sent first.
        const Json events = _cloud.emu().docs("kennels/k1/raceEvents/");
        EXPECT_EQ(events.size(), 2 * _dropped.size());
        for (const auto& [race, dog] : _dropped) {
            EXPECT_TRUE(_cloud.emu().doc(path("raceEvents", races::dropEventId(race, dog)))) << race << " " << dog;
            EXPECT_TRUE(_cloud.emu().doc(path("raceEvents", races::dropLogId(race, dog)))) << race << " " << dog;
            EXPECT_TRUE(_cloud.emu().doc(path("care", races::dropCareId(race, dog)))) << race << " " << dog;
            EXPECT_EQ((*_cloud.emu().doc(path("raceDogs", race + "__" + dog)))["dropped"], true) << race << " " << dog;
        }

        // Nothing created is lost; tasks exist exactly while their creator wants
        // them, unless the creator was told that the delete met a change.
        for (const auto& key : _created) EXPECT_TRUE(_cloud.emu().doc("kennels/k1/" + key)) << "lost " << key;
        for (auto& m : _members)
            for (const auto& [id, alive] : m->tasks) {
                const auto doc = _cloud.emu().doc(path("tasks", id));
                const bool there = doc.has_value();
                if (alive || !m->kept.count(id)) EXPECT_EQ(there, alive) << m->name << " task " << id << (there ? " holds " + doc->dump() : "");
            }

        // Runs: one not cancelled is there; a cancelled one is gone, or kept
        // as planned because someone wrote to it; a run that went took no
        // colleague's note with it (each was told the note did not land).
        for (const auto& [id, run] : _runs) {
            const auto doc = _cloud.emu().doc(path("trainings", id));
            if (!run.cancelled) {
                EXPECT_TRUE(doc) << "run " << id << " lost";
                continue;
            }
            if (doc) {
                EXPECT_EQ((*doc)["status"], "geplant") << "run " << id;
                continue;
            }
            for (const auto& m : _members) {
                if (m->name == run.by) continue;
                auto w = _lastWrites.find("trainings/" + id);
                const bool noted = w != _lastWrites.end() && w->second.count("n_" + m->name);
                if (noted) EXPECT_TRUE(m->notApplied.count(id)) << "run " << id << " went with " << m->name << "'s note";
            }
        }
    }

    // The replay of the amounts asked for: the quantity at the end, and after each movement with its change there.
    struct StockReplay {
        double qty = 0;
        std::map<const StockMove*, std::pair<double, double>> step;  // -> (quantity after, change)
    };

    // Stock: the quantity replayed from the movements in the order of their
    // instants (a count sets it, never below 0), each movement logged once
    // with the amount asked for, on the server and on every machine alike.
    void checkStock() {
        for (const auto& item : kStock) {
            SCOPED_TRACE(item);
            // By instant, and movements of one instant by their ids (the map's order).
            std::vector<const StockMove*> timeline;
            for (const auto& [id, mv] : _moves)
                if (mv.item == item) timeline.push_back(&mv);
            std::stable_sort(timeline.begin(), timeline.end(), [](const StockMove* x, const StockMove* y) { return x->ts < y->ts; });
            StockReplay replay;
            double qty = firstQty(item);
            replay.qty = firstQty(item);
            for (const StockMove* mv : timeline) {
                qty = mv->count ? mv->qty : std::max(0.0, qty + mv->delta);
                const double before = replay.qty;
                replay.qty = mv->count ? mv->qty : std::max(0.0, replay.qty + mv->requested);
                replay.step[mv] = {replay.qty, replay.qty - before};
            }
            const auto onServer = _cloud.emu().doc(path("equipment", item));
            ASSERT_TRUE(onServer);
            // The deltas as logged replay the quantity only where no copy met 0:
            // a withdrawal clamped on its machine may find room on the timeline.
            if (item != kNearZero && item != kEmptied) EXPECT_DOUBLE_EQ(equipment::stockNum((*onServer)["qty"]), qty);
            checkStockCopy("server", *onServer, timeline, replay);
            for (auto& m : _members) {
                if (const auto stored = m->store->all("equipment"); stored.count(item))
                    checkStockCopy(m->name + " disk", stored.at(item), timeline, replay);
                else
                    ADD_FAILURE() << m->name << " holds no " << item;
                if (const auto& held = m->repo->collection("equipment"); held.count(item))
                    checkStockCopy(m->name + " memory", held.at(item), timeline, replay);
            }
        }
    }

    void checkStockCopy(const std::string& where, const Doc& doc, const std::vector<const StockMove*>& timeline, const StockReplay& replay) {
        SCOPED_TRACE(where);
        if (checking("requested-stock")) EXPECT_DOUBLE_EQ(equipment::stockNum(doc["qty"]), replay.qty) << "replay of the amounts asked for";
        std::set<std::string> ids;
        int wrong = 0;  // log entries whose quantity or change is not the replay's at their place
        std::string firstWrong;
        for (const auto& entry : doc["log"]) {
            const std::string id = entry.value("id", "");
            const auto mv = _moves.find(id);
            EXPECT_TRUE(mv != _moves.end()) << "unknown movement " << id;
            EXPECT_TRUE(ids.insert(id).second) << "movement twice in the log: " << id;
            if (mv == _moves.end()) continue;
            // A movement keeps what was asked for, whatever the quantity let it change.
            if (!mv->second.count)
                EXPECT_DOUBLE_EQ(equipment::stockNum(entry.value("amount", Doc())), mv->second.requested) << "amount of " << id << " " << entry.dump();
            const auto step = replay.step.find(&mv->second);
            if (step == replay.step.end()) {
                ADD_FAILURE() << "another item's movement " << id;
                continue;
            }
            const auto [after, change] = step->second;
            if (std::fabs(equipment::stockNum(entry["qty"]) - after) > 1e-9 || std::fabs(equipment::stockNum(entry["delta"]) - change) > 1e-9)
                if (wrong++ == 0)
                    firstWrong = entry.dump() + ", the replay " + std::to_string(after) + " (" + std::to_string(change) + ")";
        }
        // A quantity that met 0 may end right by chance; the log shows every step.
        if (checking("requested-stock")) EXPECT_EQ(wrong, 0) << "log entries off the replay of the amounts asked for, first " << firstWrong;
        // The log keeps the newest 200 movements of the timeline.
        EXPECT_EQ(ids.size(), std::min<std::size_t>(timeline.size(), 200));
        for (std::size_t i = timeline.size() > 200 ? timeline.size() - 200 : 0; i < timeline.size(); ++i)
            EXPECT_TRUE(ids.count(timeline[i]->id)) << "newest movement missing from the log: " << timeline[i]->id;
    }

    tests::LocalCloud _cloud;
    unsigned _seed;
    int _ops;
    std::mt19937 _rng;
    emulator::Chaos _chaos;
    std::string _spell;  // the path a lasting server error hits, empty when none
    int _spellLeft = 0;
    std::vector<std::unique_ptr<Member>> _members;
    std::map<std::string, std::string> _weights;  // weight entry id -> dog
    std::set<std::string> _removedWeights;
    std::map<std::string, StockMove> _moves;      // by movement id
    std::map<std::string, std::map<std::string, int>> _lines;  // item -> check line -> times written
    std::map<std::string, Run> _runs;             // by training id
    // "coll/id" -> field -> member -> the value it wrote last
    std::map<std::string, std::map<std::string, std::map<std::string, nlohmann::json>>> _lastWrites;
    std::set<std::string> _created;               // "coll/id" of entries that must arrive
    std::set<std::pair<std::string, std::string>> _dropped;  // (race, dog) dropped on some machine
    std::map<std::string, int> _counts;
    int _closed = 0;  // runs closed at a sign-out
};

}  // namespace offsoak
}  // namespace

TEST(OfflineSoak, ManyMachinesKeepEveryMembersWrites) {
    const int ops = offsoak::envNumber("ZELVORI_SOAK_OPS", 0);
    const unsigned seed = unsigned(offsoak::envNumber("ZELVORI_SOAK_SEED", 1));
    offsoak::OfflineSoak(seed, ops ? ops : 800).run();
}
