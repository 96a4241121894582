/*
 * Checks the rules for deceased and left dogs, the list filter, natural ordering, the count chips
 * and the notifying filter holder. Most tests walk a table of cases and name the failing one in
 * the output. The samples mix current, paused, left and dead dogs, so each rule also meets dogs it
 * must leave out. The holder test works on the run-wide object and therefore cleans up after
 * itself.
 */
#include "dogs/dog_filter.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

TEST(DogStatus, Tests) {
    struct Case {
        const char* what;
        Doc dog;
        bool deceased, left, out;
        const char* status;
    };
    // Deceased and left are never both true: with a death day, "Abgegeben" counts as deceased
    // only. statusOf still returns the stored text in that case, and "Aktiv" when it is missing or
    // empty.
    const Case cases[] = {
        {"death with Aktiv", {{"death", "2024-01-01"}, {"status", "Aktiv"}}, true, false, true, "Aktiv"},
        {"Verstorben without death", {{"status", "Verstorben"}}, true, false, true, "Verstorben"},
        {"left and dead", {{"status", "Abgegeben"}, {"death", "2024-01-01"}}, true, false, true, "Abgegeben"},
        {"left", {{"status", "Abgegeben"}}, false, true, true, "Abgegeben"},
        {"missing status", Doc::object(), false, false, false, "Aktiv"},
        {"empty status", {{"status", ""}}, false, false, false, "Aktiv"},
        {"other text", {{"status", "Gast"}}, false, false, false, "Gast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isDeceased(c.dog), c.deceased);
        EXPECT_EQ(isLeft(c.dog), c.left);
        EXPECT_EQ(isOut(c.dog), c.out);
        EXPECT_EQ(statusOf(c.dog), c.status);
    }
}

namespace {
// The ids are not in alphabetical order, so the "all with out" case also proves that filterDogs
// keeps the input order. Dog "a" has no status and counts as current; "d" is dead by its death day
// alone.
DogEntries sample() {
    return {
        {"a", {{"name", "Boxer"}, {"breed", "Sonstige"}, {"breedName", "Eurohound"}, {"chip", "276001234567890"}}},
        {"p", {{"name", "Pia"}, {"status", "Pause"}}},
        {"d", {{"name", "Dora"}, {"death", "2024-01-01"}}},
        {"l", {{"name", "Lou"}, {"status", "Abgegeben"}}},
    };
}
std::vector<std::string> ids(const DogEntries& e) {
    std::vector<std::string> out;
    for (const auto& [id, d] : e) out.push_back(id);
    return out;
}
using V = std::vector<std::string>;
}  // namespace

TEST(FilterDogs, StatusChoicesAndQuery) {
    const auto all = sample();
    struct Case {
        const char* what;
        bool includeOut;
        const char* query;
        const char* choice;
        V want;
    };
    // The first four cases are pairs: the same choice finds nothing without includeOut and one dog
    // with it. "1234" matches in the middle of chip 276001234567890, so a part of the number is
    // enough.
    const Case cases[] = {
        {"deceased hidden", false, "", "Verstorben", {}},
        {"left hidden", false, "", "Abgegeben", {}},
        {"deceased shown", true, "", "Verstorben", {"d"}},
        {"left shown", true, "", "Abgegeben", {"l"}},
        {"all without out", false, "", "all", {"a", "p"}},
        {"all with out", true, "", "all", {"a", "p", "d", "l"}},
        {"cur", true, "", "cur", {"a", "p"}},
        {"status value", false, "", "Pause", {"p"}},
        {"query trimmed and lower-cased", false, " Box ", "cur", {"a"}},
        {"chip digits", false, "1234", "cur", {"a"}},
        {"breed label does not match", false, "euro", "cur", {}},
        {"stored breed matches", false, "sonst", "cur", {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids(filterDogs(all, std::nullopt, c.includeOut, c.query, c.choice)), c.want);
    }
    // The choice "Senior" would match no dog in the sample; getting "p" shows that a given filter
    // switches the status choice off.
    DogFilter pause("x", [](const std::string&, const Doc& d) { return statusOf(d) == "Pause"; },
                    [] { return QString("P"); });
    EXPECT_EQ(ids(filterDogs(all, pause, false, "", "Senior")), V{"p"});
}

TEST(NaturalCompare, Order) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Digit runs compare by value, so 9 comes before 10 and 007 equals 7, and letter case makes no
    // difference.
    const Case cases[] = {
        {"Zwinger 9", "Zwinger 10", -1}, {"b", "A", 1}, {"A", "a", 0}, {"a007", "a7", 0}, {"a", "a1", -1},
        {"Box 2", "box 10", -1},
        // Longer than 64 bits: compared as text ("9" > "1").
        {"x99999999999999999999", "x100000000000000000000", 1},
    };
    for (const auto& c : cases) {
        int r = naturalCompare(std::string(c.a), std::string(c.b));
        // Reduces the result to -1, 0 or 1, so only its direction is checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(DogCountChips, OrderCountsAndFilters) {
    // "c" has no status, gender or pen: it counts as "Aktiv" and lands in "Ohne Bereich". "x" is
    // dead and must appear in no count, though it has a gender and a pen.
    DocMap dogs = {
        {"a", {{"name", "A"}, {"gender", "Rüde"}}},
        {"b", {{"name", "B"}, {"status", "Pause"}, {"gender", "Hündin"}}},
        {"c", {{"name", "C"}}},
        {"x", {{"name", "X"}, {"status", "Verstorben"}, {"gender", "Rüde"}}},
    };
    // Map order is p1, p2, p3, while the names sort as "Alt", "Zwinger 9", "Zwinger 10". Dog "a"
    // is in two pens and counts in both.
    DocMap pens = {
        {"p1", {{"name", "Zwinger 10"}, {"dogIds", {"a"}}}},
        {"p2", {{"name", "Zwinger 9"}, {"dogIds", {"b", "a"}}}},
        {"p3", {{"name", "Alt"}, {"dogIds", {"x"}}}},
    };
    auto chips = dogCountChips(dogs, pens);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& c : chips) got.emplace_back(c.label.toStdString(), c.count);
    // "Senior" and "Alt" are absent because no living dog falls under them; "Alt" houses only the
    // dead "x". The chip indexes used below depend on this list.
    const std::vector<std::pair<std::string, int>> want = {
        {"Aktiv", 2}, {"Pause", 1}, {"Rüden", 1}, {"Hündinnen", 1}, {"Zwinger 9", 2}, {"Zwinger 10", 1},
        {"Ohne Bereich", 1}};
    EXPECT_EQ(got, want);
    // A chip's filter never passes an out dog.
    const auto& male = chips[2];
    EXPECT_EQ(male.icon, "♂");
    EXPECT_FALSE(male.filter.test("x", dogs["x"]));
    EXPECT_TRUE(male.filter.test("a", dogs["a"]));
    EXPECT_EQ(male.filter.text(), "Rüden");
    // One dog reads "1 Rüde" and "1 Hündin"; the status and pen labels serve every count.
    EXPECT_EQ(male.one, QStringLiteral("Rüde"));
    EXPECT_EQ(chips[3].one, QStringLiteral("Hündin"));
    EXPECT_TRUE(chips[0].one.isEmpty());
    EXPECT_TRUE(chips[4].one.isEmpty());

    // No pens: no pen chips and no "no pen" chip; all housed: no "no pen" chip.
    for (const auto& c : dogCountChips(dogs, {})) EXPECT_NE(c.icon, "❔");
    // All three living dogs are housed; "x" has no pen here, but it is dead and so does not bring
    // the chip back.
    DocMap full = {{"p", {{"name", "P"}, {"dogIds", {"a", "b", "c"}}}}};
    for (const auto& c : dogCountChips(dogs, full)) EXPECT_NE(c.icon, "❔");
}

TEST(DogListFilter, NotifiesOnChangeOnly) {
    auto& holder = dogListFilter();
    // The holder is shared by the whole run, so it is emptied before the signal is connected;
    // otherwise a value left by other code could change the count.
    holder.set(std::nullopt);
    int count = 0;
    auto conn = QObject::connect(&holder, &DogListFilter::changed, [&] { ++count; });
    DogFilter f("🏠", [](const std::string&, const Doc&) { return true; }, [] { return QString("P"); });
    holder.set(f);
    // The same filter again has the same token and sends no signal.
    holder.set(f);
    EXPECT_EQ(count, 1);
    holder.set(std::nullopt);
    holder.set(std::nullopt);
    EXPECT_EQ(count, 2);
    // The slot refers to the local count, and the holder outlives this test, so the connection
    // must not remain.
    QObject::disconnect(conn);
}
