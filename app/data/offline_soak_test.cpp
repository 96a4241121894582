// Several machines of one kennel, each offline for a while, write at random:
// weights (appended and removed), stock movements and stock-takes, dogs
// dropped from a race, care entries and audit entries, tasks created,
// changed and deleted. The emulator
// meanwhile lets writers race and loses answers. Afterwards all sync: the
// server and every machine must hold the same documents, no write may be lost
// or counted twice, every stock quantity must be the replay of its timeline,
// and nothing the kennel's rules allow may sit in the refused writes.
//
// An offline machine works on its local store through a repository without a
// cloud client; coming back online starts a repository with the client over
// the same store, as the application does after a restart.
//
// ZELVORI_SOAK_OPS=N runs one seed with N operations (ZELVORI_SOAK_SEED picks
// it, default 1); without it one short mix runs.
#include "core/firebase_rest.h"
#include "core/ids.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/weight.h"
#include "emulator_fixture.h"
#include "equipment/stock.h"
#include "races/race_store.h"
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
constexpr double kFirstQty = 100.0;
const std::vector<std::string> kDogs = {"d1", "d2", "d3"};
const std::vector<std::string> kStock = {"e1", "e2", "e3"};
const std::vector<std::string> kRaces = {"r1", "r2", "r3", "r4"};
const std::vector<std::string> kCompared = {"dogs", "equipment", "tasks", "care", "haudit", "raceDogs", "raceEvents"};

int envNumber(const char* name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariable(name).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

nlohmann::json asValues(const Doc& doc) { return nlohmann::json::parse(doc.dump()); }

struct Member {
    std::string name, uid, email;
    Membership membership;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    bool online = true;
    std::map<std::string, bool> tasks;  // tasks it created: whether it wants them to exist
};

struct StockMove {
    std::string item;
    long long ts = 0;
    bool count = false;
    double delta = 0;  // a movement's change as it was asked for
    double qty = 0;    // a count's counted quantity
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
                              {{"name", "Futter " + id}, {"consumable", true}, {"unit", "kg"}, {"qty", kFirstQty}, {"log", Json::array()}});
        for (const auto& id : kDogs)
            _cloud.emu().seed(path("dogs", id), {{"name", "Hund " + id}, {"weight", 25.0}, {"weightLog", Json::array()}});
        for (const auto& race : kRaces) {
            _cloud.emu().seed(path("races", race), {{"name", "Rennen " + race}, {"status", "Laufend"}});
            for (const auto& id : kDogs)
                _cloud.emu().seed(path("raceDogs", race + "__" + id),
                                  {{"raceId", race}, {"dogId", id}, {"dropped", false}, {"distanceCompleted", nullptr}});
        }
        for (const auto& [name, role] : std::vector<std::pair<std::string, Role>>{
                 {"a", Role::admin}, {"b", Role::kennelmanager}, {"c", Role::kennelmanager}})
            _members.push_back(member(name, role));
        for (auto& m : _members) connect(*m, true);

        emulator::Chaos chaos;
        chaos.seed = _seed;
        chaos.race = 0.05;
        chaos.dropAfterApply = 0.04;
        _cloud.emu().faults.chaos = chaos;

        QElapsedTimer clock;
        clock.start();
        for (int step = 0; step < _ops && !::testing::Test::HasFatalFailure(); ++step) {
            Member& m = *_members[pick(int(_members.size()))];
            if (pick(100) < 10) connect(m, !m.online);
            operate(m);
            pinNow(now().addSecs(2));
            const int rounds = pick(4);
            for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (auto& x : _members) ASSERT_EQ(x->repo->rejected(), 0) << refusals(*x);
        }
        _cloud.emu().faults.chaos = emulator::Chaos();
        settle();
        if (::testing::Test::HasFatalFailure()) return;
        check();
        std::cout << "[offline soak] seed " << _seed << ": " << _ops << " operations in " << clock.elapsed() << " ms;";
        for (const auto& [k, n] : _counts) std::cout << " " << k << " " << n;
        std::cout << " (" << _dropped.size() << " dogs and races)\n[offline soak] faults:";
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
        m->rest->setLimits(RestLimits{1000, 1000, 300, 300});
        m->uid = m->rest->uid();
        _cloud.emu().seed("kennels/k1/members/" + m->uid, {{"role", roleName(role)}, {"active", true}, {"name", name}});
        m->store = LocalStore::open("k1", m->uid, tests::tempDir(QString::fromStdString("offsoak" + std::to_string(_seed) + name)));
        m->membership.role = role;
        m->membership.active = true;
        m->membership.name = name;
        return m;
    }

    // Online: a repository with the cloud client; offline: one without, over the same store.
    void connect(Member& m, bool online) {
        if (m.repo) {
            tests::run(m.repo->stop());
            m.repo.reset();
        }
        m.online = online;
        m.repo = std::make_unique<DogRepository>(online ? m.rest.get() : nullptr, m.store.get(), m.membership, m.uid, m.email);
        m.repo->start();
        idle(m);
        ++_counts[online ? "online" : "offline"];
    }

    static void idle(Member& m) { ASSERT_TRUE(tests::waitUntil([&] { return !m.repo->syncing(); }, std::chrono::minutes(5))); }

    std::string refusals(Member& m) {
        std::string out = m.name + " refused:";
        for (const auto& op : m.repo->rejectedOps())
            out += "\n  " + op.coll + "/" + op.id + " " + op.op + ": " + op.reason + " " + (op.data ? op.data->dump() : "");
        return out;
    }

    void operate(Member& m) {
        DogRepository& repo = *m.repo;
        const int roll = pick(100);
        if (roll < 22) {
            weigh(m);
        } else if (roll < 28) {
            unweigh(m);
        } else if (roll < 48) {
            move(m, pick(2) ? "in" : "out", double(pick(5) + 1));
        } else if (roll < 56) {
            const std::string item = kStock[pick(int(kStock.size()))];
            const Doc& doc = repo.collection("equipment").at(item);
            move(m, "adjust", double(60 + pick(80)) - equipment::stockNum(doc["qty"]), item);
        } else if (roll < 64) {
            const std::string id = repo.add("care", {{"dogId", kDogs[pick(3)]}, {"type", "Beobachtung"}, {"note", m.name}});
            _created.insert("care/" + id);
            ++_counts["care"];
        } else if (roll < 68) {
            std::set<std::string> before;
            for (const auto& [id, doc] : repo.collection("haudit")) before.insert(id);
            repo.haLog("vet_flag_on", kDogs[pick(3)], "", Doc(), Doc(), "");
            for (const auto& [id, doc] : repo.collection("haudit"))
                if (!before.count(id)) _created.insert("haudit/" + id);
            ++_counts["audit"];
        } else if (roll < 78) {
            const std::string id = repo.add("tasks", {{"title", "Aufgabe"}, {"by", m.uid}});
            m.tasks[id] = true;
            ++_counts["task"];
        } else if (roll < 88) {
            std::vector<std::string> ids;
            for (const auto& [id, doc] : repo.collection("tasks")) ids.push_back(id);
            if (ids.empty()) return;
            repo.patch("tasks", ids[pick(int(ids.size()))], Doc{{"p_" + m.name, pick(1000)}, {"shared", pick(5)}});
            ++_counts["task change"];
        } else if (roll < 94) {
            std::vector<std::string> mine;
            for (const auto& [id, alive] : m.tasks)
                if (alive && repo.collection("tasks").count(id)) mine.push_back(id);
            if (mine.empty()) return;
            const std::string id = mine[pick(int(mine.size()))];
            repo.removeDoc("tasks", id);
            m.tasks[id] = false;
            ++_counts["delete"];
        } else if (roll < 99) {
            const std::string race = kRaces[pick(int(kRaces.size()))];
            races::DropInput drop;
            drop.dogId = kDogs[pick(int(kDogs.size()))];
            drop.date = isoDay(now());
            drop.time = "10:00";
            drop.reason = "Paw";
            drop.handoverTo = "Handler";
            drop.pickupStatus = "WAITING";
            if (races::raceDogDrop(repo, race, repo.collection("races").at(race), drop, nullptr)) {
                _dropped.insert({race, drop.dogId});
                ++_counts["drop"];
            }
        } else if (m.online) {
            [[maybe_unused]] auto run = repo.sync(true);
        }
    }

    // A weight as the weight card records it, or, every third time, as the dog form saves it.
    void weigh(Member& m) {
        DogRepository& repo = *m.repo;
        const std::string dog = kDogs[pick(int(kDogs.size()))];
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
        const Doc& log = repo.dogs().at(dog)["weightLog"];
        if (log.empty()) return;
        const std::string id = log[pick(int(log.size()))].value("id", "");
        repo.patch("dogs", dog, Doc{{"weightLog", dogs::weightLogWithout(log, id)}});
        _removedWeights.insert(id);
        ++_counts["weight removed"];
    }

    void move(Member& m, const std::string& kind, double amount, std::string item = {}) {
        if (item.empty()) item = kStock[pick(int(kStock.size()))];
        DogRepository& repo = *m.repo;
        repo.patch("equipment", item,
                   equipment::stockMovePatch(repo.collection("equipment").at(item), kind, "", m.name, now(), amount), false);
        const Doc& entry = repo.collection("equipment").at(item)["log"].back();
        StockMove mv;
        mv.item = item;
        mv.ts = entry.value("ts", 0LL);
        mv.count = kind == "adjust";
        mv.delta = equipment::stockNum(entry.contains("amount") ? entry["amount"] : entry["delta"]);
        mv.qty = equipment::stockNum(entry["qty"]);
        ASSERT_TRUE(_moves.emplace(entry.value("id", ""), mv).second) << "a movement without a new id";
        ++_counts[mv.count ? "stock-take" : "stock movement"];
    }

    void settle() {
        for (auto& m : _members)
            if (!m->online) connect(*m, true);
        const auto patience = std::chrono::minutes(5);
        for (int round = 0; round < 10; ++round) {
            bool clean = true;
            for (auto& m : _members) {
                idle(*m);
                tests::run(m->repo->sync(), patience);
                ASSERT_EQ(m->repo->rejected(), 0) << refusals(*m);
                clean = clean && m->repo->pending() == 0;
            }
            if (clean) break;
        }
        pinNow(now().addSecs(1000));
        for (int pass = 0; pass < 2; ++pass)
            for (auto& m : _members) {
                idle(*m);
                tests::run(m->repo->sync(true), patience);
                ASSERT_EQ(m->repo->pending(), 0) << m->name << " " << m->repo->error();
                ASSERT_TRUE(m->repo->error().empty()) << m->name << ": " << m->repo->error();
            }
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

        // Every weight recorded and not removed is there, once; removed ones are gone.
        for (const auto& dog : kDogs) {
            std::map<std::string, int> seen;
            const auto onServer = _cloud.emu().doc(path("dogs", dog));
            ASSERT_TRUE(onServer);
            for (const auto& e : (*onServer)["weightLog"]) ++seen[e.value("id", "")];
            for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << dog << " weight " << id << " doubled";
            for (const auto& [id, owner] : _weights)
                if (owner == dog) EXPECT_EQ(seen.count(id), _removedWeights.count(id) ? 0u : 1u) << dog << " weight " << id;
        }

        // Stock: the quantity replayed from the movements in the order of their
        // instants (a count sets it, never below 0), each movement logged once.
        for (const auto& item : kStock) {
            SCOPED_TRACE(item);
            // By instant, and movements of one instant by their ids (the map's order).
            std::vector<const StockMove*> timeline;
            for (const auto& [id, mv] : _moves)
                if (mv.item == item) timeline.push_back(&mv);
            std::stable_sort(timeline.begin(), timeline.end(), [](const StockMove* x, const StockMove* y) { return x->ts < y->ts; });
            double qty = kFirstQty;
            for (const StockMove* mv : timeline) qty = mv->count ? mv->qty : std::max(0.0, qty + mv->delta);
            const auto doc = _cloud.emu().doc(path("equipment", item));
            ASSERT_TRUE(doc);
            EXPECT_DOUBLE_EQ(equipment::stockNum((*doc)["qty"]), qty);
            std::set<std::string> ids;
            for (const auto& entry : (*doc)["log"]) {
                const std::string id = entry.value("id", "");
                EXPECT_TRUE(_moves.count(id)) << "unknown movement " << id;
                EXPECT_TRUE(ids.insert(id).second) << "movement twice in the log: " << id;
            }
            EXPECT_EQ(ids.size(), timeline.size());
        }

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

        // Nothing created is lost; tasks exist exactly while their creator wants them.
        for (const auto& key : _created) EXPECT_TRUE(_cloud.emu().doc("kennels/k1/" + key)) << "lost " << key;
        for (auto& m : _members)
            for (const auto& [id, alive] : m->tasks)
                EXPECT_EQ(_cloud.emu().doc(path("tasks", id)).has_value(), alive) << m->name << " task " << id;
    }

    tests::LocalCloud _cloud;
    unsigned _seed;
    int _ops;
    std::mt19937 _rng;
    std::vector<std::unique_ptr<Member>> _members;
    std::map<std::string, std::string> _weights;  // weight entry id -> dog
    std::set<std::string> _removedWeights;
    std::map<std::string, StockMove> _moves;      // by movement id
    std::set<std::string> _created;               // "coll/id" of entries that must arrive
    std::set<std::pair<std::string, std::string>> _dropped;  // (race, dog) dropped on some machine
    std::map<std::string, int> _counts;
};

}  // namespace offsoak
}  // namespace

TEST(OfflineSoak, MachinesOfflineForAWhileEndAlike) {
    const int ops = offsoak::envNumber("ZELVORI_SOAK_OPS", 0);
    const unsigned seed = unsigned(offsoak::envNumber("ZELVORI_SOAK_SEED", 1));
    offsoak::OfflineSoak(seed, ops ? ops : 150).run();
}
