/*
 * Checks the stock view functions on six fixed items and one supplier contact: which items a role
 * sees, how filters, search and order combine, how form text becomes stored fields, and how
 * movements and history lines are worked out. Most tests run a table of cases under SCOPED_TRACE,
 * so a failure names its row. The filter test takes two routes to each result, stockVisible
 * followed by stockShown and stockList in one call, and expects the same ids from both. The test
 * of counted units is the one that loads settings and language tables from disk, and it has to put
 * the shared AppSettings back itself.
 */
#include "equipment/stock_view.h"

#include "core/settings.h"
#include "equipment/stock.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

namespace {

using zelvori::tests::j;

// Keeps the ids in list order, so one comparison checks both which items are there and how they
// are sorted.
std::vector<std::string> ids(const DocList& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.first);
    return out;
}

struct StockView : ::testing::Test {
    // AppSettings is one instance for the whole process; without the reset, a language left by an
    // earlier test would change the texts compared below.
    StockView() { AppSettings::instance().resetForTests(); }

    // Each item stands for a stock state: e1 is well above its minimum (40 over 10), e2 and e6 are
    // empty, e3 is low (2 under 5), e4 is low too but holds its numbers as text with a decimal
    // comma (3,5 under 4), and e5 is the one item that is not consumable.
    DocMap equipment = {
        {"e1", j(R"({"name":"Trockenfutter","category":"food","consumable":true,"qty":40,"minQty":10,"supplierId":"c1","supplier":"Alt"})")},
        {"e2", j(R"({"name":"booties M","category":"booties","consumable":true,"qty":0,"size":"M","location":"Regal 3"})")},
        {"e3", j(R"({"name":"Antibiotikum","category":"medication","consumable":true,"qty":2,"minQty":5})")},
        {"e4", j(R"({"name":"Bandage","category":"supplies","consumable":true,"qty":"3,5","minQty":"4"})")},
        {"e5", j(R"({"name":"Schlitten","type":"sled","consumable":false})")},
        {"e6", j(R"({"name":"Zecken","category":"medication","consumable":true,"qty":0})")},
    };
    // The target of e1's supplierId. Its name differs from the supplier text stored in e1 ("Alt"),
    // so a search shows which of the two is used.
    DocMap contacts = {{"c1", j(R"({"name":"Futterhaus Nord","type":"supplier"})")}};
};

}  // namespace

TEST_F(StockView, WhatEachRoleSees) {
    struct Case { Role role; std::vector<std::string> ids; };
    // e5 is in no row, not even the admin's. The ids stand in id order here; sorting by stock
    // state only comes with stockShown.
    const Case cases[] = {
        {Role::admin, {"e1", "e2", "e3", "e4", "e6"}},
        {Role::guide, {"e1", "e2", "e3", "e4", "e6"}},
        {Role::vet, {"e3", "e6"}},
        {Role::other, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role));
        EXPECT_EQ(ids(stockVisible(equipment, c.role)), c.ids);
    }
}

TEST_F(StockView, FiltersSearchAndOrder) {
    const DocList visible = stockVisible(equipment, Role::admin);
    // The critical count is taken before any filter: e2, e3, e4, e6.
    EXPECT_EQ(stockCriticalCount(visible), 4);

    struct Case { const char* what; StockFilter filter; std::vector<std::string> ids; };
    // Without a filter the empty items lead (booties M before Zecken), then the low ones
    // (Antibiotikum before Bandage), then e1. The search for "m" finds e2 and also e3 through the
    // end of its name; e6 stays out although its category "medication" has an m, so the category
    // is not part of the searched text.
    const Case cases[] = {
        {"empty first, then low, each by name", {}, {"e2", "e6", "e3", "e4", "e1"}},
        {"category", {"", std::string("medication"), false}, {"e6", "e3"}},
        {"critical only", {"", std::nullopt, true}, {"e2", "e6", "e3", "e4"}},
        {"category and critical", {"", std::string("food"), true}, {}},
        {"search by name, any case", {"  ANTI ", std::nullopt, false}, {"e3"}},
        {"search by linked supplier's current name", {"futterhaus", std::nullopt, false}, {"e1"}},
        {"stored supplier text of a linked item is not searched", {"alt", std::nullopt, false}, {}},
        {"search by size", {"m", std::nullopt, false}, {"e2", "e3"}},
        {"search by place", {"regal", std::nullopt, false}, {"e2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids(stockShown(visible, contacts, c.filter)), c.ids);
        // The list over the stored items gives the same, and the same count.
        const StockList list = stockList(equipment, Role::admin, contacts, c.filter);
        EXPECT_EQ(list.ids, c.ids);
        // The count stays 4 even where the filter leaves an empty list, because it covers what the
        // role sees and not what is shown.
        EXPECT_EQ(list.critical, 4);
    }
    // A vet's count covers the vet's own items: e6 with nothing left and e3 with 2 under 5 make 2,
    // while e2 and e4 drop out.
    const StockList vet = stockList(equipment, Role::vet, contacts, {});
    EXPECT_EQ(vet.ids, (std::vector<std::string>{"e6", "e3"}));
    EXPECT_EQ(vet.critical, 2);
}

TEST_F(StockView, CategoriesAndStartCategory) {
    EXPECT_EQ(stockRoleCategories(Role::vet), std::vector<std::string>{"medication"});
    EXPECT_EQ(stockRoleCategories(Role::admin), stockCategories());
    const Doc booties = j(R"({"category":"booties"})");
    // The second argument decides which source wins. With true the filter's category is taken, or
    // "food" when none is set; with false the item's own category goes before the filter
    // ("booties" over "food"), and "tools" turns into "supplies". A vet ends up with "medication"
    // even when the filter says "booties".
    EXPECT_EQ(stockStartCategory(Role::admin, true, Doc::object(), std::string("booties")), "booties");
    EXPECT_EQ(stockStartCategory(Role::admin, true, Doc::object(), std::nullopt), "food");
    EXPECT_EQ(stockStartCategory(Role::admin, false, booties, std::string("food")), "booties");
    EXPECT_EQ(stockStartCategory(Role::admin, false, j(R"({"category":"tools"})"), std::nullopt), "supplies");
    EXPECT_EQ(stockStartCategory(Role::vet, true, Doc::object(), std::string("booties")), "medication");
}

TEST_F(StockView, UnitTypedOrChosen) {
    struct Case { const char* typed; const char* code; };
    // Case and outer spaces do not matter when a name or code is matched: " l " and "Liter" both
    // give "l", and "KG" gives "kg". "Stk" matches nothing and is kept exactly as typed, while
    // "Stück" becomes "pcs".
    const Case cases[] = {{"Liter", "l"}, {"liter", "l"}, {" l ", "l"}, {"Stk", "Stk"}, {"KG", "kg"},
                          {"Stück", "pcs"}, {"flasche", "bottle"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(stockUnitCode(QString::fromUtf8(c.typed)), c.code);
    }
}

TEST_F(StockView, ItemFieldsInOrder) {
    // The fields hold raw text as typed, with stray spaces. Texts must come out trimmed, the unit
    // as its code, and "2,5" as the number 2.5.
    StockItemForm f;
    f.name = "  Lachsöl ";
    f.category = "food";
    f.unit = "liter";
    f.minQty = "2,5";
    f.size = " ";
    f.location = " Keller ";
    f.supplier = " Futterhaus Nord ";
    f.supplierId = "c1";
    f.notes = " kühl ";
    const Doc d = stockItemFields(f);
    // Comparing the dump fixes the order of the keys as well as their values, so a field added or
    // moved in stockItemFields has to be matched here. A size of one space is still written, as
    // the empty text, and "consumable" is true without being set in the form.
    EXPECT_EQ(d.dump(), R"({"name":"Lachsöl","category":"food","consumable":true,"unit":"l","minQty":2.5,"size":"",)"
                        R"("location":"Keller","supplier":"Futterhaus Nord","supplierId":"c1","notes":"kühl"})");
    EXPECT_TRUE(d["minQty"].is_number_float());
    // An empty supplier text drops the link.
    f.supplier = "  ";
    // Spaces alone count as empty. The form still holds "c1" at this point, so the id must be
    // cleared by the function and not by the caller.
    EXPECT_EQ(stockItemFields(f)["supplierId"], "");
}

TEST_F(StockView, NewItemStartQuantity) {
    // This is local time, so its milliseconds depend on the machine's time zone. That is why the
    // expected "ts" below is computed from this value and not written out.
    const QDateTime at(QDate(2025, 3, 7), QTime(14, 30));
    StockItemForm f;
    f.name = "Booties";
    f.category = "booties";
    // Nothing, zero, text that is no number and a negative number all give an item with an empty
    // log: a first entry is written only when there is a start quantity above zero.
    for (const char* none : {"", "0", "abc", "-3"}) {
        SCOPED_TRACE(none);
        f.startQty = none;
        const Doc d = stockNewItem(f, "Mia", at);
        EXPECT_EQ(d["log"], Doc::array());
        EXPECT_EQ(d["type"], "other");
        EXPECT_EQ(d["status"], "ready");
    }
    f.startQty = "-3";
    EXPECT_EQ(stockNewItem(f, "Mia", at)["qty"], 0.0) << "never a negative stock";

    // What the dialog accepts as a start quantity.
    struct Case { const char* text; std::optional<double> qty; };
    // Blank text means 0, while a negative or unreadable one gives nullopt, so the two can be told
    // apart. stockNewItem is more lenient: it turned the same kind of input into an empty stock
    // above.
    const Case cases[] = {{"", 0.0}, {"  ", 0.0}, {"0", 0.0}, {" 2,5 ", 2.5}, {"12", 12.0},
                          {"-5", std::nullopt}, {"-0,001", std::nullopt}, {"abc", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stockStartQty(QString::fromUtf8(c.text)), c.qty);
    }

    f.startQty = "12";
    const Doc d = stockNewItem(f, "Mia", at);
    EXPECT_EQ(d["qty"], 12.0);
    ASSERT_EQ(d["log"].size(), 1u);
    // Stock starts from 0, so the first entry has the same "delta" and "qty": 12 in leaves 12.
    EXPECT_EQ(d["log"][0].dump(), R"({"date":"2025-03-07","time":"14:30","by":"Mia","type":"in","delta":12.0,"qty":12.0,"text":"Anfangsbestand","ts":)" +
                                      std::to_string(at.toMSecsSinceEpoch()) + "}");
}

TEST_F(StockView, MovementStep) {
    // The stock is 4 in all cases, so a correction reads as the difference to it: to 0 books -4,
    // to 6.5 books 2.5, and to 4 changes nothing and closes without a booking.
    const Doc four = j(R"({"qty":4})");
    struct Case { const char* what; const char* kind; const char* amount; StockMoveStep::Outcome outcome; double amount_; };
    // Taking 5 out of a stock of 4 is still booked, and its amount stays positive: for "in" and
    // "out" the kind carries the direction, while for "adjust" the sign does.
    const Case cases[] = {
        {"empty text", "in", "  ", StockMoveStep::stay, 0},
        {"out of 0", "out", "0", StockMoveStep::stay, 0},
        {"out negative", "out", "-2", StockMoveStep::stay, 0},
        {"in of 2,5", "in", "2,5", StockMoveStep::book, 2.5},
        {"out of 5", "out", "5", StockMoveStep::book, 5},
        {"no number", "out", "viel", StockMoveStep::stay, 0},
        {"correction to the stock", "adjust", "4", StockMoveStep::close, 0},
        {"correction to 0", "adjust", "0", StockMoveStep::book, -4},
        {"correction up", "adjust", "6.5", StockMoveStep::book, 2.5},
        {"correction below 0", "adjust", "-1", StockMoveStep::stay, 0},
        {"correction text that is no number is not 0", "adjust", "x", StockMoveStep::stay, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto step = stockMoveStep(four, c.kind, QString::fromUtf8(c.amount));
        EXPECT_EQ(step.outcome, c.outcome);
        // The amount has a meaning only for a booking; the 0 in the other rows is never compared.
        if (c.outcome == StockMoveStep::book) {
            EXPECT_DOUBLE_EQ(step.amount, c.amount_);
        }
    }
}

TEST_F(StockView, KindLabels) {
    EXPECT_EQ(stockKindLabel("in"), "Wareneingang");
    EXPECT_EQ(stockKindLabel("out"), "Entnahme");
    EXPECT_EQ(stockKindLabel("adjust"), "Korrektur");
    // An unknown kind is shown as it stands, so its history line still has a label.
    EXPECT_EQ(stockKindLabel("count"), "count");
}

TEST_F(StockView, HistoryLines) {
    // The log is stored oldest first. Its entries try out what may be missing or odd: an empty
    // "by" and text, no "delta", a value that is no object and is skipped, and a "qty" stored as
    // text, which leaves out the arrow and the stock.
    Doc item = j(R"({"unit":"kg","log":[
        {"date":"2025-03-01","time":"08:05","by":"Mia","type":"in","delta":12.0,"qty":12.0,"text":"Anfangsbestand"},
        {"date":"2025-03-02","time":"09:00","by":"","type":"out","delta":-2.5,"qty":9.5,"text":""},
        {"date":"2025-03-03","time":"10:00","by":"Ole","type":"adjust","qty":9.0},
        "kein Eintrag",
        {"date":"2025-03-04","time":"11:00","type":"in","delta":0.0,"qty":"9","text":"Rest"}
    ]})");
    // A change gets a sign and a decimal comma (-2.5 becomes "-2,5 kg"), but zero gets no sign.
    // The unit follows the change and is not repeated after the arrow. Without a "delta" only the
    // new stock is shown.
    EXPECT_EQ(stockHistoryLines(item), (QStringList{
                                           QStringLiteral("2025-03-04 11:00 · Wareneingang 0 kg: Rest"),
                                           QStringLiteral("2025-03-03 10:00 · Korrektur → 9 · Ole"),
                                           QStringLiteral("2025-03-02 09:00 · Entnahme -2,5 kg → 9,5"),
                                           QStringLiteral("2025-03-01 08:05 · Wareneingang +12 kg → 12 · Mia: Anfangsbestand"),
                                       }));
    EXPECT_TRUE(stockHistoryLines(j(R"({"log":[]})")).isEmpty());
    // A "log" that is text and not a list counts as no history.
    EXPECT_TRUE(stockHistoryLines(j(R"({"log":"kaputt"})")).isEmpty());

    // Of 150 entries the newest 100, newest first.
    Doc many = j(R"({"unit":"pcs","log":[]})");
    // The quantity runs from 1 to 150 and so numbers the entries: the newest 100 are 150 down to
    // 51, which the first and last line prove.
    for (int i = 1; i <= 150; ++i)
        many["log"].push_back(Doc{{"date", "2025-01-01"}, {"time", "10:00"}, {"type", "in"}, {"delta", 1.0}, {"qty", double(i)}});
    const QStringList lines = stockHistoryLines(many);
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines.front(), QStringLiteral("2025-01-01 10:00 · Wareneingang +1 Stück → 150"));
    EXPECT_EQ(lines.back(), QStringLiteral("2025-01-01 10:00 · Wareneingang +1 Stück → 51"));
}

// A unit after an amount takes the form its language gives that number, in the
// shipped tables: "5 Pytel" reads "5 pytlů".
TEST_F(StockView, UnitsAfterAnAmountTakeTheFormOfTheNumber) {
    // Both directories are set before load(), so that it works on a temporary settings folder and
    // the project's own app/assets.
    AppSettings& s = AppSettings::instance();
    s.setSettingsDir(tests::tempDir(QStringLiteral("stock_units_counted")));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    struct Case { const char* lang; Doc qty; const char* unit; const char* shown; };
    // Czech shows why one plural is not enough: 1 pytel, 3 pytle, 5 pytlů. A negative amount takes
    // the form of its absolute value, so -4 reads like 4. Zero differs by language: French uses
    // the singular, Czech the form for many. The decimal comma stays in English as well ("1,5
    // litres").
    const Case cases[] = {
        {"cs", 1, "bag", "1 pytel"},
        {"cs", 3, "bag", "3 pytle"},
        {"cs", 5, "bag", "5 pytlů"},
        {"cs", 0, "can", "0 plechovek"},
        {"cs", 2.5, "l", "2,5 litru"},   // a fraction takes its own form (ICU "many")
        {"cs", -4, "bottle", "-4 láhve"},
        {"de", 1, "can", "1 Dose"},
        {"de", 6, "can", "6 Dosen"},
        {"de", 5, "bag", "5 Sack"},
        {"en", 1, "bottle", "1 bottle"},
        {"en", 1.5, "l", "1,5 litres"},
        {"fi", 1, "bag", "1 säkki"},
        {"fi", 4, "bag", "4 säkkiä"},
        {"fr", 0, "pack", "0 paquet"},
        {"no", 2, "pcs", "2 stykk"},
        {"sv", 2, "can", "2 burkar"},
        {"cs", 5, "kg", "5 kg"},
        {"cs", 5, "Ballen", "5 Ballen"},  // a unit typed freely stays as typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.qty.dump() + " " + c.unit);
        // Switching the language is enough within the loop; load() need not run again.
        s.setLang(c.lang);
        EXPECT_EQ(stockWithUnit(c.qty, Doc(c.unit)).toStdString(), c.shown);
    }
    // The unit named alone (a field, a heading) keeps its label.
    s.setLang("cs");
    EXPECT_EQ(stockUnitLabel(Doc("bag")).toStdString(), "Pytel");
    // The fixture has no TearDown, so this test undoes its own changes; otherwise the assets
    // folder and the Czech language would stay set after it ends.
    s.resetForTests();
    s.setAssetsDir({});
}
