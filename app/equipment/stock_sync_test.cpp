// Stock movements booked offline on two machines, sent to the local cloud
// emulator: they add up on the server and count once when an answer is lost.
#include "equipment/stock.h"
#include "equipment/stock_view.h"

#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/cloud_machine.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

namespace {

// Tests that need a set order of events pin the clock to this instant plus an offset, so the "ts"
// of an entry comes from the test and not from how fast it runs.
const QDateTime kStart(QDate(2025, 3, 7), QTime(9, 5));

using Machine = tests::CloudMachine;

// Keys starting with "__" anywhere in a document, its lists and maps included.
bool hasOutboxKey(const Doc& doc, int depth = 0) {
    // Bounds the recursion: keys nested deeper than 16 levels are not looked at.
    if (depth > 16) return false;
    // rfind with position 0 tests the start of the key. A match ends the search; otherwise the
    // value under the key is searched one level deeper.
    if (doc.is_object())
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key().rfind("__", 0) == 0 || hasOutboxKey(it.value(), depth + 1)) return true;
    if (doc.is_array())
        for (const auto& v : doc)
            if (hasOutboxKey(v, depth + 1)) return true;
    return false;
}

// Each test gets its own cloud with one item, "e1", at 20 and an empty log. Machines are started
// on top of it, book while no kennel is open, and send when runSync is called.
struct StockSyncTest : ::testing::Test {
    tests::LocalCloud cloud;
    // Counts up through the whole test, also across the cases of a loop, so each started machine
    // signs in with an address of its own.
    int machines = 0;

    StockSyncTest() {
        pinNow(kStart);
        setKennelId("k1");
        cloud.emu().seed("kennels/k1/equipment/e1",
                         {{"name", "Futter"}, {"consumable", true}, {"qty", 20.0}, {"log", emulator::Json::array()}});
    }
    // The pinned clock and the kennel id outlive the fixture object, so both are put back here;
    // otherwise the next test would inherit them.
    ~StockSyncTest() override {
        pinNow(std::nullopt);
        resetKennelId();
    }

    // Seed the item before calling this: the tests read "e1" from the new machine's copy without a
    // further sync.
    std::unique_ptr<Machine> started() {
        return tests::startCloudMachine(cloud, "k1", Role::guide, "m" + std::to_string(++machines) + "@example.org");
    }
    static void runSync(Machine& m) { tests::syncMachine(m); }
    // Booked with no kennel open, so no run starts and the movement waits in the outbox.
    static void book(Machine& m, const char* kind, double amount) {
        setKennelId("");
        // The patch is built from this machine's own copy, so its "qty" and "log" describe that
        // copy, while "__inc" or "__set" carries what the server has to apply.
        const Doc& item = m.repo->collection("equipment").at("e1");
        m.repo->patch("equipment", "e1", stockMovePatch(item, kind, "", m.repo->membership().name, now(), amount), false);
        setKennelId("k1");
    }
    // Reads the emulator's document directly, so a check against it does not depend on what a
    // machine has pulled. The detour through text turns the emulator's JSON into a Doc.
    Doc server() { return Doc::parse(cloud.emu().doc("kennels/k1/equipment/e1")->dump()); }
};

}  // namespace

// Starting at 20, each copy knows just its own booking (20 + 5 = 25 and 20 - 3 = 17), while the
// server must reach 20 + 5 - 3 = 22. Sending the copies' quantities instead of the changes would
// let the second machine overwrite the first.
TEST_F(StockSyncTest, MovementsOfTwoMachinesAddUp) {
    auto a = started();
    auto b = started();
    book(*a, "in", 5);
    book(*b, "out", 3);
    EXPECT_EQ(a->repo->collection("equipment").at("e1")["qty"], 25.0);
    EXPECT_EQ(b->repo->collection("equipment").at("e1")["qty"], 17.0);
    // Both movements carry the same pinned instant, so their places in the log are settled by
    // their ids and not by "ts".
    runSync(*a);
    runSync(*b);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(b->repo->pending(), 0);
    EXPECT_TRUE(b->repo->notices().empty());

    const Doc e1 = server();
    EXPECT_EQ(e1["qty"], 22.0);
    ASSERT_EQ(e1["log"].size(), 2u);
    EXPECT_EQ(e1["log"][0]["type"], "in");
    EXPECT_EQ(e1["log"][0]["delta"], 5.0);
    EXPECT_EQ(e1["log"][1]["type"], "out");
    EXPECT_EQ(e1["log"][1]["delta"], -3.0);

    // A later pull brings the sum to both machines.
    runSync(*a);
    EXPECT_EQ(a->repo->collection("equipment").at("e1")["qty"], 22.0);

    // The "__" keys are instructions for the outbox. The check covers all documents of the kennel,
    // then the copy in memory and the stored one of both machines.
    const auto all = cloud.emu().docs("kennels/k1/");
    ASSERT_FALSE(all.empty());
    for (const auto& [path, fields] : all.items())
        EXPECT_FALSE(hasOutboxKey(Doc::parse(fields.dump()))) << path;
    for (Machine* m : {a.get(), b.get()}) {
        for (const auto& [id, doc] : m->repo->collection("equipment")) EXPECT_FALSE(hasOutboxKey(doc)) << id;
        for (const auto& [id, doc] : m->store->all("equipment")) EXPECT_FALSE(hasOutboxKey(doc)) << id;
    }
}

TEST_F(StockSyncTest, ACorrectionOnAStaleCopyEndsAtTheCountedQuantity) {
    auto a = started();
    auto b = started();
    book(*b, "out", 2);
    runSync(*b);
    EXPECT_EQ(server()["qty"], 18.0);
    // A has not pulled since: its copy still shows 20 when 7 are counted.
    const Doc& stale = a->repo->collection("equipment").at("e1");
    // The step turns the counted text into a signed change against the copy: 7 - 20 = -13. Booked
    // as "adjust", that change brings the copy to 7 and travels as the count 7, not as -13.
    const StockMoveStep step = stockMoveStep(stale, "adjust", QStringLiteral("7"));
    ASSERT_EQ(step.outcome, StockMoveStep::book);
    book(*a, "adjust", step.amount);
    EXPECT_EQ(a->repo->collection("equipment").at("e1")["qty"], 7.0);
    cloud.emu().faults.dropNextWrites = 1;  // and the first answer is lost
    runSync(*a);
    // The first run's write landed without an answer, so the movement is still queued. This run
    // must recognise its id on the server and drop it from the outbox without logging it again.
    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);

    const Doc e1 = server();
    EXPECT_EQ(e1["qty"], 7.0);
    ASSERT_EQ(e1["log"].size(), 2u) << "the correction is logged once";
    EXPECT_EQ(e1["log"][1]["type"], "adjust");
    EXPECT_EQ(e1["log"][1]["qty"], 7.0);
    // The logged change is measured from the server's 18, not from the stale 20: 7 - 18 = -11.
    EXPECT_EQ(e1["log"][1]["delta"], -11.0);
    runSync(*a);
    EXPECT_EQ(a->repo->collection("equipment").at("e1")["qty"], 7.0);
}

// A counts 15 on a shelf its copy shows at 20; B takes 3. Which happened
// first decides, not which machine reaches the server first.
TEST_F(StockSyncTest, ACountHoldsWhatWasTakenBeforeItAndNotWhatCameAfter) {
    // countAt and takeAt are seconds after kStart, countSentFirst picks who syncs first, and qty
    // is the expected end. The count is booked first in the code in each case; the pinned clock
    // alone decides which event is earlier.
    struct Case { const char* what; int countAt; int takeAt; bool countSentFirst; double qty; };
    const Case cases[] = {
        {"withdrawal 2 minutes after the count, count sent first", 0, 120, true, 12.0},
        {"withdrawal 2 minutes after the count, withdrawal sent first", 0, 120, false, 12.0},
        {"withdrawal before the count, not pulled by the counter, withdrawal sent first", 120, 0, false, 15.0},
        {"withdrawal before the count, not pulled by the counter, count sent first", 120, 0, true, 15.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back to 20 for each case, before the machines start, since the case before has
        // changed the same document.
        cloud.emu().seed("kennels/k1/equipment/e1",
                         {{"name", "Futter"}, {"consumable", true}, {"qty", 20.0}, {"log", emulator::Json::array()}});
        auto a = started();
        auto b = started();
        pinNow(kStart.addSecs(c.countAt));
        const StockMoveStep step = stockMoveStep(a->repo->collection("equipment").at("e1"), "adjust", QStringLiteral("15"));
        ASSERT_EQ(step.outcome, StockMoveStep::book);
        book(*a, "adjust", step.amount);
        pinNow(kStart.addSecs(c.takeAt));
        book(*b, "out", 3);
        // Moves the clock past both bookings, so the syncs run later than anything they send.
        pinNow(kStart.addSecs(600));
        Machine& first = c.countSentFirst ? *a : *b;
        Machine& second = c.countSentFirst ? *b : *a;
        runSync(first);
        runSync(second);
        for (Machine* m : {a.get(), b.get()}) {
            EXPECT_EQ(m->repo->pending(), 0);
            EXPECT_EQ(m->repo->rejected(), 0);
        }

        const Doc e1 = server();
        // Count first: 20, counted 15, minus 3 leaves 12. Withdrawal first: 20 - 3 = 17, then the
        // count sets 15.
        EXPECT_EQ(e1["qty"], c.qty);
        ASSERT_EQ(e1["log"].size(), 2u) << "each movement is logged once";
        // The log in the order things happened, each entry's quantity following from the one before.
        const StockTimeline replayed = stockReplay(e1["log"], 20.0);
        // Replaying a log that is already consistent changes nothing, so equal text proves the
        // "delta" and "qty" of both entries at once.
        EXPECT_EQ(replayed.log.dump(), e1["log"].dump());
        EXPECT_EQ(replayed.qty, c.qty);
        EXPECT_EQ(e1["log"][c.countAt < c.takeAt ? 0 : 1]["type"], "adjust");
        // The machine that sent first has not seen the other's movement yet, so both sync again
        // before their copies are compared.
        runSync(*a);
        runSync(*b);
        EXPECT_EQ(a->repo->collection("equipment").at("e1")["qty"], c.qty);
        EXPECT_EQ(b->repo->collection("equipment").at("e1")["qty"], c.qty);
        pinNow(kStart);
    }
}

TEST_F(StockSyncTest, LostAnswerCountsOnce) {
    auto a = started();
    book(*a, "out", 3);
    cloud.emu().faults.dropNextWrites = 1;
    runSync(*a);
    EXPECT_EQ(cloud.emu().faults.dropNextWrites, 0);  // the write reached the server
    // Without an answer the machine cannot know that the write landed, so it has to keep the
    // movement. Applied a second time it would leave 14 instead of 17.
    EXPECT_EQ(a->repo->pending(), 1);
    runSync(*a);
    EXPECT_EQ(a->repo->pending(), 0);
    EXPECT_EQ(a->repo->rejected(), 0);
    const Doc e1 = server();
    EXPECT_EQ(e1["qty"], 17.0);
    EXPECT_EQ(e1["log"].size(), 1u);
}

// Three machines book offline; whatever order they send in, every one ends
// with the quantity and the log of the timeline, and the log agrees with it.
TEST_F(StockSyncTest, EveryOrderOfThreeMachinesEndsAtTheSameTimeline) {
    // `minute` counts from kStart. For the kind "=" `amount` is the quantity counted, for the
    // others the amount moved. The fixed `id` settles the order of bookings made at one instant.
    struct Booking { int machine; int minute; const char* kind; double amount; const char* id; };
    struct Case { const char* what; std::vector<Booking> bookings; double qty; const char* log; };
    // Traced from 10. First: 30, 22, 17. Second: 30, counted 15, 12, as "mva" sorts before "mvb".
    // Third: 2, then 5 asked of 2 stops at 0, then 20.
    const Case cases[] = {
        {"a withdrawal with room only on the whole timeline keeps its amount",
         {{2, 0, "in", 20, "mvc"}, {0, 60, "out", 8, "mva"}, {1, 120, "out", 5, "mvb"}}, 17.0, "mvc mva mvb"},
        {"a count and a withdrawal of one instant, ordered by their ids",
         {{2, 0, "in", 20, "mvc"}, {0, 60, "=", 15, "mva"}, {1, 60, "out", 3, "mvb"}}, 12.0, "mvc mva mvb"},
        {"the stop at 0 holds where the timeline reaches it",
         {{0, 0, "out", 8, "mva"}, {1, 60, "out", 5, "mvb"}, {2, 120, "in", 20, "mvc"}}, 20.0, "mva mvb mvc"},
    };
    std::vector<int> order = {0, 1, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // next_permutation reaches all six orders only when it starts from the sorted one.
        std::sort(order.begin(), order.end());
        do {
            SCOPED_TRACE("sent " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
            cloud.emu().seed("kennels/k1/equipment/e1",
                             {{"name", "Futter"}, {"consumable", true}, {"qty", 10.0}, {"log", emulator::Json::array()}});
            std::vector<std::unique_ptr<Machine>> ms;
            // All three start before the first booking, so each copy shows 10 and knows nothing of
            // the others' movements.
            for (int i = 0; i < 3; ++i) ms.push_back(started());
            for (const Booking& b : c.bookings) {
                pinNow(kStart.addSecs(60 * b.minute));
                Machine& m = *ms[b.machine];
                const Doc& item = m.repo->collection("equipment").at("e1");
                const bool count = std::string(b.kind) == "=";
                // An "adjust" takes a signed change, so the count is turned into one: 15 counted
                // on a copy showing 10 gives 5, and the patch arrives at 15 again.
                const double amount = count ? b.amount - stockNum(item["qty"]) : b.amount;
                Doc p = stockMovePatch(item, count ? "adjust" : b.kind, "", m.repo->membership().name, now(), amount);
                // The same id goes into the outbox entry and into its twin at the end of the local
                // log, so both name one movement. An id already present is not replaced when the
                // patch is queued.
                p["__logAdd"][0]["id"] = b.id;
                p["log"].back()["id"] = b.id;
                setKennelId("");
                m.repo->patch("equipment", "e1", p, false);
                setKennelId("k1");
            }
            pinNow(kStart.addSecs(3600 * 3));
            // The first round sends in the order under test. The second lets the machines that
            // sent early pull what arrived after them.
            for (int i : order) runSync(*ms[i]);
            for (auto& m : ms) runSync(*m);

            const Doc e1 = server();
            EXPECT_EQ(e1["qty"], c.qty);
            std::string ids;
            for (const auto& e : e1["log"]) ids += (ids.empty() ? "" : " ") + e.value("id", std::string("?"));
            EXPECT_EQ(ids, c.log);
            const StockTimeline replayed = stockReplay(e1["log"], 10.0);
            EXPECT_EQ(replayed.log.dump(), e1["log"].dump());
            EXPECT_EQ(replayed.qty, c.qty);
            for (auto& m : ms) {
                EXPECT_EQ(m->repo->pending(), 0);
                const Doc& held = m->repo->collection("equipment").at("e1");
                EXPECT_EQ(held["qty"], c.qty);
                // Compared as text, so the copies must match the server in the entries' order, ids
                // and replayed figures, not just in the final quantity.
                EXPECT_EQ(held["log"].dump(), e1["log"].dump());
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    pinNow(kStart);
}
