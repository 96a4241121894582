/*
 * Checks the stock functions on plain documents, without a server or a machine. The first tests
 * cover reading and showing quantities, list order, role rules and suppliers. The later ones
 * follow a movement along its path: stockMovePatch builds it, withMovementIds names it,
 * applyStockOps places it in the server's log, stockReplay recomputes the quantities, and
 * movementApplied recognises it when it is sent again. Many tests are tables of cases, with
 * SCOPED_TRACE naming the case that failed.
 */
#include "equipment/stock.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

namespace {
using zelvori::tests::j;

// A log whose entries hold just a running number from `from`, so a test can see which ones were
// cut off. They have no instant, so applyStockOps appends them instead of placing them by time.
Doc entries(int n, int from = 0) {
    Doc log = Doc::array();
    for (int i = 0; i < n; ++i) log.push_back(Doc{{"n", from + i}});
    return log;
}
}  // namespace

// The whole text must be a number: a sign and outer spaces are accepted, but "2.5kg" gives 0 and
// not 2.5.
TEST(StockNum, ReadsNumbersAndNumericTexts) {
    EXPECT_EQ(stockNum(j("3")), 3.0);
    EXPECT_EQ(stockNum(j(R"("2,5")")), 2.5);
    EXPECT_EQ(stockNum(j(R"(" 2.5 ")")), 2.5);
    EXPECT_EQ(stockNum(j(R"("abc")")), 0.0);
    EXPECT_EQ(stockNum(j(R"("")")), 0.0);
    EXPECT_EQ(stockNum(Doc()), 0.0);
    // Common number parsers accept "nan". It must read as 0 here, because a NaN would spread
    // through each later sum and make comparisons with it false.
    EXPECT_EQ(stockNum(j(R"("nan")")), 0.0);
    EXPECT_EQ(stockNum(j(R"("+4")")), 4.0);
    EXPECT_EQ(stockNum(j(R"("-1,25")")), -1.25);
    EXPECT_EQ(stockNum(j(R"("2.5kg")")), 0.0);
}

TEST(StockFmt, DisplayOfAQuantity) {
    struct Case { Doc value; const char* shown; };
    const Case cases[] = {
        {12, "12"},     {2.5, "2,5"},     {1.234, "1,23"}, {2.001, "2"},       {-1.5, "-1,5"},    {Doc(), "0"},
        {1.006, "1,01"}, {"2,50", "2,5"}, {-0.001, "0"},   {1e15, "1000000000000000"}, {"abc", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(stockFmt(c.value), QString::fromUtf8(c.shown));
    }
}

TEST(StockItem, CategoriesUnitsAndMarkers) {
    // The settings are one shared instance, so they are reset before German labels are compared;
    // otherwise the result could depend on an earlier test.
    AppSettings::instance().resetForTests();
    EXPECT_EQ(stockCategory(j(R"({"category":"tools"})")), "supplies");
    EXPECT_EQ(stockCategory(Doc::object()), "supplies");
    EXPECT_EQ(stockCategory(j(R"({"category":"booties"})")), "booties");
    // An unknown category takes two different routes: through stockCategory "tools" becomes
    // "supplies" and gets that label, while stockCatLabel given the raw "tools" falls to the last
    // label.
    EXPECT_EQ(stockCatLabel(stockCategory(j(R"({"category":"tools"})"))), QStringLiteral("Verbrauchsmaterial"));
    EXPECT_EQ(stockCatLabel("tools"), QStringLiteral("Sonstiges"));
    EXPECT_EQ(stockCatLabel("food"), QStringLiteral("Futter"));
    EXPECT_EQ(stockUnitLabel("kg"), QStringLiteral("kg"));
    EXPECT_EQ(stockUnitLabel("pcs"), QStringLiteral("Stück"));
    EXPECT_EQ(stockUnitLabel("Stk"), QStringLiteral("Stk"));
    EXPECT_EQ(stockUnitLabel(Doc()), QString());

    // The expected flags are independent: qty 0 with minQty 5 is both empty and low, and qty 0
    // without a minimum is just empty. Low means strictly below the minimum, so 3 of 3 is not low.
    // An item that is no stock item has none of the flags, whatever its numbers.
    struct Case { const char* what; const char* item; bool stock, empty, low; };
    const Case cases[] = {
        {"text true is no stock item", R"({"consumable":"true","qty":0,"minQty":5})", false, false, false},
        {"equipment item", R"({"consumable":false,"qty":0,"minQty":5})", false, false, false},
        {"no minimum never low", R"({"consumable":true,"qty":1,"minQty":0})", true, false, false},
        {"empty and low", R"({"consumable":true,"qty":0,"minQty":5})", true, true, true},
        {"low from texts", R"({"consumable":true,"qty":"2,5","minQty":"3"})", true, false, true},
        {"at the minimum", R"({"consumable":true,"qty":3,"minQty":3})", true, false, false},
        {"missing qty is empty", R"({"consumable":true})", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc item = j(c.item);
        EXPECT_EQ(isStockItem(item), c.stock);
        EXPECT_EQ(stockEmpty(item), c.empty);
        EXPECT_EQ(stockLow(item), c.low);
        EXPECT_EQ(stockCritical(item), c.empty || c.low);
    }
}

TEST(StockItem, ListOrderEmptyThenLowThenByName) {
    DocList items = {
        {"a", j(R"({"consumable":true,"name":"anis","qty":9,"minQty":1})")},
        {"b", j(R"({"consumable":true,"name":"Zink","qty":0,"minQty":5})")},
        {"c", j(R"({"consumable":true,"name":"Booties","qty":1,"minQty":5})")},
        {"d", j(R"({"consumable":true,"name":"Bürsten","qty":9})")},
        {"e", j(R"({"consumable":true,"name":"Ärmel","qty":0})")},
    };
    // stockCompare gives a three-way result. Testing it for below 0 yields the strict order
    // std::sort requires, in which an element never comes before itself.
    std::sort(items.begin(), items.end(), [](const auto& x, const auto& y) { return stockCompare(x, y) < 0; });
    std::vector<std::string> order;
    for (const auto& [id, doc] : items) order.push_back(id);
    // Empty by name (Zink before Ärmel in character codes), then low, then the rest.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "e", "c", "a", "d"}));
    // An item compared with itself must give 0. A nonzero result would break the ordering rules
    // std::sort relies on.
    EXPECT_EQ(stockCompare(items[0], items[0]), 0);
}

TEST(StockItem, RoleRules) {
    const Doc med = j(R"({"consumable":true,"category":"medication"})");
    const Doc food = j(R"({"consumable":true,"category":"food"})");
    // Each right is checked once for a medication and once for a food item. The vet is limited to
    // medication but may create items; the guide and handler roles see both kinds but move just
    // the food.
    struct Case { Role role; bool seeMed, seeFood, editMed, editFood, moveMed, moveFood, create; };
    const Case cases[] = {
        {Role::admin, true, true, true, true, true, true, true},
        {Role::kennelmanager, true, true, true, true, true, true, true},
        {Role::guide, true, true, false, false, false, true, false},
        {Role::doghandler, true, true, false, false, false, true, false},
        {Role::guidehandler, true, true, false, false, false, true, false},
        {Role::vet, true, false, true, false, true, false, true},
        {Role::other, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role));
        EXPECT_EQ(canSeeStockItem(c.role, med), c.seeMed);
        EXPECT_EQ(canSeeStockItem(c.role, food), c.seeFood);
        EXPECT_EQ(canEditStockItem(c.role, med), c.editMed);
        EXPECT_EQ(canEditStockItem(c.role, food), c.editFood);
        EXPECT_EQ(canMoveStock(c.role, med), c.moveMed);
        EXPECT_EQ(canMoveStock(c.role, food), c.moveFood);
        EXPECT_EQ(canCreateStock(c.role), c.create);
    }
}

// Contacts with a blank or missing name (c3, c4) are never offered, not even for an empty query,
// and a link to such a contact counts as no link.
TEST(StockSuppliers, ChoicesAndTheSupplierOfAnItem) {
    const DocMap contacts = {
        {"c1", j(R"({"name":"Vet Nord","type":"clinic"})")},
        {"c2", j(R"({"name":"Futterversand","type":"supplier","phone":" 0171 ","email":"a@b.de"})")},
        {"c3", j(R"({"name":"  ","type":"supplier"})")},
        {"c4", j(R"({"type":"supplier"})")},
        {"c5", j(R"({"name":"Anna","type":"staff"})")},
        {"c6", j(R"({"name":"Zaunbau","type":"supplier"})")},
    };
    auto ids = [](const DocList& list) {
        std::vector<std::string> out;
        for (const auto& [id, doc] : list) out.push_back(id);
        return out;
    };
    // The query is trimmed to "ve" and matched anywhere in the name, so "Futterversand" is found
    // as well as "Vet Nord".
    EXPECT_EQ(ids(supplierChoices(contacts, " ve ")), (std::vector<std::string>{"c2", "c1"}));
    // Suppliers first even when another contact comes earlier in the alphabet.
    EXPECT_EQ(ids(supplierChoices(contacts, "")), (std::vector<std::string>{"c2", "c6", "c5", "c1"}));
    EXPECT_EQ(ids(supplierChoices(contacts, "VET")), (std::vector<std::string>{"c1"}));

    // A usable link wins over the stored text "alt", and the contact's phone loses its outer
    // spaces. Without one, the trimmed text is the name and contactId stays empty, even though the
    // item still holds the id "gone".
    struct Case { const char* what; const char* item; StockSupplier want; };
    const Case cases[] = {
        {"linked contact", R"({"supplierId":"c2","supplier":"alt"})", {"Futterversand", "c2", "0171", "a@b.de"}},
        {"deleted contact", R"({"supplierId":"gone","supplier":" Futterhaus "})", {"Futterhaus", "", "", ""}},
        {"contact without a name", R"({"supplierId":"c3","supplier":"Futterhaus"})", {"Futterhaus", "", "", ""}},
        {"not linked", R"({"supplierId":"","supplier":"Futterhaus"})", {"Futterhaus", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = stockSupplier(j(c.item), contacts);
        EXPECT_EQ(s.name, c.want.name);
        EXPECT_EQ(s.contactId, c.want.contactId);
        EXPECT_EQ(s.phone, c.want.phone);
        EXPECT_EQ(s.email, c.want.email);
    }
}

TEST(StockMovePatch, QuantityEntryAndOutboxKeys) {
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 5));
    // `qty` is the quantity afterwards, `delta` the change made and `asked` the signed change
    // requested. Taking 5 from 3 gives 0, -3 and -5. An "out" uses the size of its amount, so -1
    // also takes 1. For an adjustment `asked` is not checked.
    struct Case { const char* what; const char* item; const char* kind; double amount; double qty; double delta; double asked; };
    const Case cases[] = {
        {"out more than held", R"({"qty":3})", "out", 5, 0.0, -3.0, -5.0},
        {"out with a negative amount", R"({"qty":3})", "out", -1, 2.0, -1.0, -1.0},
        {"tiny in rounds away", R"({"qty":0})", "in", 0.0004, 0.0, 0.0, 0.0},
        {"in from text", R"({"qty":"1,5"})", "in", 1, 2.5, 1.0, 1.0},
        {"adjust keeps the sign", R"({"qty":5})", "adjust", -2, 3.0, -2.0, 0},
        {"in to missing qty", R"({})", "in", 0.1236, 0.124, 0.124, 0.124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc p = stockMovePatch(j(c.item), c.kind, "  Lieferung ", "Anna", at, c.amount);
        // The four keys are "qty", "log", "__logAdd" and either "__inc" or "__set", never both.
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p.begin().key(), "qty");
        EXPECT_DOUBLE_EQ(p["qty"].get<double>(), c.qty);
        // get<double>() also converts a whole number, so the stored type needs its own check:
        // quantities have to be kept as floating point even when they are whole.
        EXPECT_TRUE(p["qty"].is_number_float());
        const Doc& e = p["__logAdd"][0];
        // The entry for the outbox and the one closing the local log must be identical, because
        // withMovementIds matches them to give both the same id.
        EXPECT_EQ(e.dump(), p["log"].back().dump());
        EXPECT_DOUBLE_EQ(e["delta"].get<double>(), c.delta);
        // A correction is a count: it travels as the quantity counted, not as a change.
        if (std::string(c.kind) == "adjust") {
            EXPECT_EQ(p["__set"].dump(), Doc({{"qty", p["qty"]}}).dump());
            EXPECT_FALSE(p.contains("__inc"));
        } else {
            // A movement travels as the change asked for, also where this copy had less.
            EXPECT_DOUBLE_EQ(e["amount"].get<double>(), c.asked);
            EXPECT_EQ(p["__inc"].dump(), Doc({{"qty", e["amount"]}}).dump());
        }
        // Keys are collected in document order, so the comparison covers their order as well as
        // their presence.
        std::vector<std::string> keys;
        for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
        std::vector<std::string> want{"date", "time", "by", "type", "delta", "qty", "text", "ts"};
        // A count keeps what its machine showed before it, a movement what was asked.
        want.push_back(std::string(c.kind) == "adjust" ? "seen" : "amount");
        EXPECT_EQ(keys, want);
        // "date" and "time" are the local reading for display. "ts" is the instant itself, kept as
        // an integer because it decides the order of movements.
        EXPECT_EQ(e["ts"], at.toMSecsSinceEpoch());
        EXPECT_TRUE(e["ts"].is_number_integer());
        if (std::string(c.kind) == "adjust") {
            EXPECT_EQ(e["seen"], 5.0);
        }
        EXPECT_EQ(e["date"], "2025-03-07");
        EXPECT_EQ(e["time"], "09:05");
        EXPECT_EQ(e["type"], c.kind);
        EXPECT_EQ(e["text"], "Lieferung");
        EXPECT_TRUE(e["delta"].is_number_float());
    }

    // With 200 entries already there, the new one pushes out the oldest: n = 0 goes, n = 1 becomes
    // the first and the withdrawal takes index 199.
    Doc full = j(R"({"qty":10})");
    full["log"] = entries(200);
    const Doc p = stockMovePatch(full, "out", "", "Anna", at, 1);
    ASSERT_EQ(p["log"].size(), 200u);
    EXPECT_EQ(p["log"][0]["n"], 1);
    EXPECT_EQ(p["log"][199]["type"], "out");
}

TEST(ApplyStockOps, AddsTheChangeToTheServerQuantity) {
    // `out` is the complete set of fields to write. In the first case the patch's own "qty" of 2
    // and its "log" are dropped, "note" passes through, and the new quantity is the server's 10 -
    // 1 = 9. A "qty" without "__inc" or "__set" is not written at all.
    struct Case { const char* what; const char* server; const char* op; const char* out; };
    const Case cases[] = {
        {"relative change on server qty", R"({"qty":10,"name":"Futter"})", R"({"qty":2,"log":[],"__inc":{"qty":-1},"note":"x"})", R"({"note":"x","qty":9.0})"},
        {"never below zero", R"({"qty":1})", R"({"__inc":{"qty":-5}})", R"({"qty":0.0})"},
        {"three decimals", R"({"qty":"0,1"})", R"({"__inc":{"qty":0.2}})", R"({"qty":0.3})"},
        {"missing server qty counts 0", R"({})", R"({"__inc":{"qty":2}})", R"({"qty":2.0})"},
        {"without __inc no qty", R"({"qty":4})", R"({"qty":7,"__logAdd":[]})", R"({})"},
        {"__inc without qty", R"({"qty":4})", R"({"__inc":{}})", R"({})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as text, which also tells 9.0 from 9. It shows the rounding too: 0.1 + 0.2 in
        // binary would print more digits than 0.3.
        EXPECT_EQ(applyStockOps(j(c.server), j(c.op)).dump(), j(c.out).dump());
    }
}

TEST(ApplyStockOps, ACorrectionSetsTheCountedQuantityAndItsEntryAgrees) {
    // Counted 7 on a copy that still showed 10; the server meanwhile holds 8.
    const Doc op = j(R"({"qty":7.0,"log":[],"__set":{"qty":7.0},
        "__logAdd":[{"date":"2025-03-07","time":"09:05","by":"Anna","type":"adjust","delta":-3.0,"qty":7.0,"text":"","id":"mv1"}]})");
    // The delta is the count minus the server's quantity: 7 - 8 = -1, 7 - 2.5 = 4.5, and 7 - 0 = 7
    // when the server has none. The quantity is 7 in each case.
    struct Case { const char* what; const char* server; double qty; double delta; };
    const Case cases[] = {
        {"server moved on meanwhile", R"({"qty":8,"log":[{"type":"out","delta":-2.0,"qty":8.0}]})", 7.0, -1.0},
        {"server as the copy was", R"({"qty":10})", 7.0, -3.0},
        {"server below the count", R"({"qty":"2,5"})", 7.0, 4.5},
        {"server already at the count", R"({"qty":7})", 7.0, 0.0},
        {"no server qty", R"({})", 7.0, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc out = applyStockOps(j(c.server), op);
        EXPECT_EQ(out["qty"], c.qty);
        const Doc& entry = out["log"].back();
        EXPECT_EQ(entry["qty"], c.qty) << "the log says what the document holds";
        EXPECT_DOUBLE_EQ(entry["delta"].get<double>(), c.delta);
        EXPECT_TRUE(entry["delta"].is_number_float());
        EXPECT_EQ(entry["id"], "mv1");
        EXPECT_EQ(entry["type"], "adjust");
    }
    // Counts are never negative and keep three decimals.
    EXPECT_EQ(applyStockOps(j(R"({"qty":3})"), j(R"({"__set":{"qty":-1}})"))["qty"], 0.0);
    EXPECT_EQ(applyStockOps(j(R"({"qty":3})"), j(R"({"__set":{"qty":"1,23456"}})"))["qty"], 1.235);
    // A correction the server already holds is found by its id and not applied again.
    Doc landed = j(R"({"qty":7})");
    // Takes over the log as the server would hold it after the first attempt, with "mv1" in it. A
    // resend is then recognised by that id, although the quantity alone would prove nothing.
    landed["log"] = applyStockOps(j(R"({"qty":8})"), op)["log"];
    EXPECT_TRUE(movementApplied(landed, op));
}

namespace {

// A movement as a machine queues it: booked at `minute` (epoch minutes) on a
// copy showing `seen`; a count ("=") of `amount`, else a change of `amount`.
Doc timedMove(int minute, const char* kind, double amount, double seen, const char* id) {
    // Built from epoch milliseconds in UTC, so "ts" is exactly minute * 60000 in any time zone:
    // minute 100 gives 6000000, which the tests also write by hand in their logs.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(minute) * 60'000, Qt::UTC);
    Doc item = Doc::object();
    item["qty"] = seen;
    const std::string k = kind;
    // A count is turned into the change that leads to it: 15 counted on a copy showing 20 is -5.
    // For other kinds the sign of the amount picks "in" or "out", so "+" and "-" merely help the
    // reader of the tables.
    const double change = k == "=" ? amount - seen : amount;
    Doc op = stockMovePatch(item, k == "=" ? "adjust" : change < 0 ? "out" : "in", "", "Anna", at, change);
    // Just the outbox entry gets the id. The patch's own "log" is ignored by applyStockOps, so its
    // twin there can stay without one.
    op["__logAdd"][0]["id"] = id;
    return op;
}

// The server after each movement reached it, in the given order.
Doc sentInOrder(Doc server, const std::vector<Doc>& ops) {
    // Each movement is applied to the state the ones before it left, and the returned fields
    // replace those of the document while its other fields stay. `server` is a copy, so the
    // caller's document is unchanged.
    for (const Doc& op : ops) {
        const Doc fields = applyStockOps(server, op);
        for (const auto& [k, v] : fields.items()) server[k] = v;
    }
    return server;
}

// Joins the ids in log order; "?" marks an entry without one, so it shows up in a failed
// comparison instead of vanishing.
std::string idsOf(const Doc& log) {
    std::string out;
    for (const auto& e : log) out += (out.empty() ? "" : " ") + e.value("id", std::string("?"));
    return out;
}

// Each entry's qty follows from the one before it, the last is the item's.
void expectLogAgrees(const Doc& item, double start) {
    // `start` is the quantity before the first entry of the log, not the item's present one. An
    // entry whose "delta" or "qty" does not follow from its predecessor comes out of the replay
    // changed.
    const StockTimeline replayed = stockReplay(item["log"], start);
    EXPECT_EQ(replayed.log.dump(), item["log"].dump());
    EXPECT_EQ(replayed.qty, stockNum(item["qty"]));
}

}  // namespace

// A count is what the shelf held at that moment: movements made before it are
// in it, those made after it apply on top, in whichever order they arrive.
TEST(ApplyStockOps, ACountTakesItsPlaceOnTheTimeline) {
    struct Case {
        const char* what;
        std::vector<Doc> ops;  // in the order they reach the server
        double qty;
        const char* order;  // the log's ids afterwards
    };
    // All of these were booked on copies showing 20, so none of the machines knew of the others.
    // The minutes 98 to 104 alone give the order on the timeline.
    const Doc count15 = timedMove(100, "=", 15, 20, "count");
    const Doc take3Later = timedMove(102, "-", -3, 20, "take");
    const Doc take3Before = timedMove(98, "-", -3, 20, "take");
    const Doc count10Later = timedMove(104, "=", 10, 20, "count2");
    const Doc add5Later = timedMove(103, "+", 5, 20, "add");
    // The case with two counts runs 20, counted 15, minus 3 is 12, plus 5 is 17, counted 10,
    // although its movements arrive in another order. A count cuts off what came before it, so the
    // later count decides.
    const Case cases[] = {
        {"count, then a later withdrawal", {count15, take3Later}, 12.0, "start count take"},
        {"a later withdrawal reaches the server first", {take3Later, count15}, 12.0, "start count take"},
        {"a withdrawal the counter had not pulled", {take3Before, count15}, 15.0, "start take count"},
        {"that withdrawal reaching the server after the count", {count15, take3Before}, 15.0, "start take count"},
        {"the newer of two counts holds, whatever the order", {count10Later, count15}, 10.0, "start count count2"},
        {"two counts and movements between them", {add5Later, count10Later, take3Later, count15}, 10.0,
         "start count take add count2"},
        {"movements only add up as before", {add5Later, take3Before}, 22.0, "start take add"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc server = j(R"({"qty":20.0})");
        // Instant 0 puts this entry ahead of all the movements. It has no "amount", so the replay
        // from 0 uses its delta and reaches 20.
        server["log"] = Doc::array({j(R"({"type":"in","delta":20.0,"qty":20.0,"ts":0,"id":"start"})")});
        server = sentInOrder(server, c.ops);
        EXPECT_EQ(server["qty"], c.qty);
        EXPECT_EQ(idsOf(server["log"]), c.order);
        expectLogAgrees(server, 0);
    }
}

TEST(ApplyStockOps, CountEntryTellsTheChangeOnTheTimeline) {
    // The withdrawal was made at minute 102 (6120000 ms), two minutes after the count that arrives
    // now. The count has to go in front of it, and the withdrawal's "qty" must change from 17 to
    // 12.
    Doc server = j(R"({"qty":17.0})");
    server["log"] = Doc::array({j(R"({"type":"out","delta":-3.0,"qty":17.0,"ts":6120000,"id":"take"})")});
    const Doc out = applyStockOps(server, timedMove(100, "=", 15, 20, "count"));
    // Counted 15 where 20 were before the withdrawal; the withdrawal then leaves 12.
    ASSERT_EQ(out["log"].size(), 2u);
    EXPECT_EQ(out["log"][0]["id"], "count");
    EXPECT_EQ(out["log"][0]["delta"], -5.0);
    EXPECT_EQ(out["log"][0]["qty"], 15.0);
    // "seen" stays as booked; the replay rewrites "delta" and "qty" but not what the counting
    // machine showed.
    EXPECT_EQ(out["log"][0]["seen"], 20.0);
    EXPECT_EQ(out["log"][1]["delta"], -3.0);
    EXPECT_EQ(out["log"][1]["qty"], 12.0);
    EXPECT_EQ(out["qty"], 12.0);
    // The ids of the arriving movement are added to "movedIds". The withdrawal already in the log
    // is not copied into it.
    EXPECT_EQ(out["movedIds"], j(R"(["count"])"));
}

// Movements queued before entries had an instant, and logs written by them,
// apply as they always did; a timed movement never passes an entry without one.
TEST(ApplyStockOps, EntriesWithoutAnInstantKeepTheirPlace) {
    struct Case { const char* what; const char* server; Doc op; double qty; const char* order; };
    // The old withdrawal is taken from the server's 15, not from the 17 in its patch. The old
    // count goes behind the withdrawal and sets 15, since nothing tells which came first. The
    // timed count stops behind the untimed entry for the same reason.
    const Case cases[] = {
        {"old withdrawal appended to a timed log", R"({"qty":15,"log":[{"type":"adjust","delta":-5.0,"qty":15.0,"ts":6000000,"id":"count"}]})",
         j(R"({"qty":17.0,"__inc":{"qty":-3.0},"__logAdd":[{"type":"out","delta":-3.0,"qty":17.0,"id":"old"}]})"), 12.0, "count old"},
        {"old count sets the count", R"({"qty":17,"log":[{"type":"out","delta":-3.0,"qty":17.0,"ts":6120000,"id":"take"}]})",
         j(R"({"qty":15.0,"__set":{"qty":15.0},"__logAdd":[{"type":"adjust","delta":-5.0,"qty":15.0,"id":"old"}]})"), 15.0, "take old"},
        {"timed count behind an untimed entry", R"({"qty":17,"log":[{"type":"out","delta":-3.0,"qty":17.0,"id":"untimed"}]})",
         timedMove(100, "=", 15, 20, "count"), 15.0, "untimed count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc server = sentInOrder(j(c.server), {c.op});
        EXPECT_EQ(server["qty"], c.qty);
        EXPECT_EQ(idsOf(server["log"]), c.order);
    }
}

TEST(StockReplay, CountsSetAndMovementsChange) {
    // `deltas` lists the changes after the replay, in order. From 10, a withdrawal of 2 leaves 8,
    // a timed count of 7 is then -1, and 1 more makes 8. From 3, taking 5 is cut to -3, so adding
    // 1 ends at 1 and not at -1.
    struct Case { const char* what; const char* entries; double start; double qty; const char* deltas; };
    const Case cases[] = {
        {"movements add", R"([{"type":"in","delta":5},{"type":"out","delta":-2}])", 10, 13.0, "5.0 -2.0"},
        {"a timed count sets", R"([{"type":"out","delta":-2},{"type":"adjust","qty":7,"delta":0,"ts":1},{"type":"in","delta":1}])", 10, 8.0, "-2.0 -1.0 1.0"},
        {"an untimed correction is a change", R"([{"type":"adjust","qty":7,"delta":-1}])", 10, 9.0, "-1.0"},
        {"never below zero", R"([{"type":"out","delta":-5},{"type":"in","delta":1}])", 3, 1.0, "-3.0 1.0"},
        {"a movement applies the amount asked for, not the change its copy allowed",
         R"([{"type":"out","delta":-2,"amount":-5},{"type":"in","delta":1,"amount":1}])", 10, 6.0, "-5.0 1.0"},
        {"a count never below zero, three decimals", R"([{"type":"adjust","qty":-2,"ts":1},{"type":"in","delta":"0,12345"}])", 4, 0.123, "-4.0 0.123"},
        {"no entries", R"([])", 2.5, 2.5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StockTimeline t = stockReplay(j(c.entries), c.start);
        EXPECT_DOUBLE_EQ(t.qty, c.qty);
        std::string deltas;
        // Written with dump, so the deltas must come back as floating point: an input of 5 is
        // expected as 5.0.
        for (const auto& e : t.log) deltas += (deltas.empty() ? "" : " ") + e["delta"].dump();
        EXPECT_EQ(deltas, c.deltas);
        // back() needs at least one entry; with none the quantity is simply the start value.
        if (!t.log.empty()) {
            EXPECT_EQ(t.log.back()["qty"], c.qty);
        }
    }
}

TEST(ApplyStockOps, AppendsLogEntriesKeepingTheNewest200) {
    Doc server = Doc::object();
    // 199 entries and 2 new ones make 201, so exactly the oldest is dropped: index 0 holds n = 1
    // and index 199 the second new entry, 1001.
    server["log"] = entries(199);
    Doc op = Doc::object();
    op["__logAdd"] = entries(2, 1000);
    const Doc out = applyStockOps(server, op);
    ASSERT_EQ(out["log"].size(), 200u);
    EXPECT_EQ(out["log"][0]["n"], 1);
    EXPECT_EQ(out["log"][199]["n"], 1001);

    // A server document without a log starts a new one from the added entry.
    op["__logAdd"] = entries(1, 7);
    EXPECT_EQ(applyStockOps(Doc::object(), op)["log"].dump(), R"([{"n":7}])");
}

TEST(MovementIds, GivenToNewEntriesAndMirroredInTheLog) {
    // Counts the calls of the id source. The later check that it is still 1 proves that a second
    // pass over the same patch asked for no new id.
    int n = 0;
    auto ids = [&n] { return "mv" + std::to_string(++n); };
    const Doc entry = j(R"({"type":"out","delta":-2.0,"qty":3.0})");
    Doc patch = Doc::object();
    patch["qty"] = 3.0;
    // The log ends with the very entry that is in "__logAdd". That match lets the new id be
    // mirrored there, while the older entry keeps its own.
    patch["log"] = Doc::array({j(R"({"type":"in","id":"old"})"), entry});
    patch["__inc"] = j(R"({"qty":-2.0})");
    patch["__logAdd"] = Doc::array({entry});

    const Doc out = withMovementIds(patch, ids);
    EXPECT_EQ(out["__logAdd"][0]["id"], "mv1");
    EXPECT_EQ(out["log"][1]["id"], "mv1");
    EXPECT_EQ(out["log"][0]["id"], "old");
    EXPECT_EQ(movementIds(out), std::vector<std::string>{"mv1"});
    // Queued again (a refused write re-sent): the id stays.
    EXPECT_EQ(withMovementIds(out, ids).dump(), out.dump());
    EXPECT_EQ(n, 1);

    // A log that does not end with the entry is left alone; no __logAdd, no id.
    patch["log"] = Doc::array({j(R"({"type":"in"})")});
    EXPECT_FALSE(withMovementIds(patch, ids)["log"][0].contains("id"));
    // A patch without "__logAdd" has no entry to name and comes back unchanged.
    EXPECT_EQ(withMovementIds(j(R"({"__inc":{"qty":1}})"), ids).dump(), R"({"__inc":{"qty":1}})");
}

// The log keeps 200 entries; a movement whose answer was lost must still be
// recognised when it is resent after many newer movements of the same item.
TEST(MovementApplied, RecognisedLongAfterItLeftTheLog) {
    // The entry has no instant, so the movements are appended in the order they are sent.
    auto move = [](const std::string& id) {
        Doc op = Doc::object();
        op["__inc"] = j(R"({"qty":-1.0})");
        op["__logAdd"] = Doc::array({Doc{{"type", "out"}, {"delta", -1.0}, {"id", id}}});
        return op;
    };
    auto landed = [](Doc server, const Doc& op) {
        const Doc fields = applyStockOps(server, op);
        for (const auto& [k, v] : fields.items()) server[k] = v;
        return server;
    };
    Doc server = j(R"({"qty":1000})");
    const Doc lost = move("lost");
    server = landed(server, lost);
    // With the lost one, 251 movements of -1 take 1000 to 749. The log then holds m49's successors
    // m50 to m249, so the lost movement can be found just through "movedIds".
    for (int i = 0; i < 250; ++i) server = landed(server, move("m" + std::to_string(i)));
    ASSERT_EQ(server["log"].size(), 200u);
    EXPECT_EQ(server["qty"], 749.0);
    EXPECT_TRUE(movementApplied(server, lost));
    EXPECT_TRUE(movementApplied(server, move("m249")));
    EXPECT_FALSE(movementApplied(server, move("never")));

    // The remembered ids are bounded too, newest kept.
    for (int i = 250; i < 1500; ++i) server = landed(server, move("m" + std::to_string(i)));
    EXPECT_EQ(server["movedIds"].size(), 1000u);
    EXPECT_FALSE(movementApplied(server, lost));
    EXPECT_TRUE(movementApplied(server, move("m500")));
    // A change without movement ids leaves them alone.
    EXPECT_FALSE(applyStockOps(server, j(R"({"__inc":{"qty":1}})")).contains("movedIds"));
}

TEST(MovementApplied, FoundByIdInTheServerLog) {
    // Recognition rests on ids alone: two entries that look alike but have none do not match, and
    // a patch with just "__inc" has no id to look for. A "log" that is text and not a list holds
    // no ids, even if the text equals one.
    struct Case { const char* what; const char* server; const char* op; bool applied; };
    const Case cases[] = {
        {"id in the server log", R"({"log":[{"id":"a"},{"id":"m1"}]})", R"({"__logAdd":[{"id":"m1"}]})", true},
        {"not yet there", R"({"log":[{"id":"a"}]})", R"({"__logAdd":[{"id":"m1"}]})", false},
        {"older movement without id", R"({"log":[{"type":"out"}]})", R"({"__logAdd":[{"type":"out"}]})", false},
        {"server without log", R"({"qty":3})", R"({"__logAdd":[{"id":"m1"}]})", false},
        {"only __inc", R"({"log":[{"id":"m1"}]})", R"({"__inc":{"qty":1}})", false},
        {"log of another kind", R"({"log":"m1"})", R"({"__logAdd":[{"id":"m1"}]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(movementApplied(j(c.server), j(c.op)), c.applied);
    }
}
