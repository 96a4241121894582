/*
 * Pins down how a tour document is read as units, guides and dogs, how typed times become
 * comparable windows, and how those windows decide which dogs and equipment are taken. Two
 * builders make unit and plan records, and the table-driven tests trace each case so that a
 * failure says which row broke. The time tests build on each other: normalized times make windows,
 * overlapping windows make clashes, and clashes decide who is busy. Several fixtures mix in
 * malformed entries, repeats and numbers in place of text, since the documents are loosely typed.
 */
#include "training/gespanne.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

using Ids = std::vector<std::string>;

namespace {

// guideName starts out empty, so a name found in a unit later was put there by the function under
// test.
Doc unit(const char* id, const char* guide, Ids dogs, const char* type = "own") {
    return {{"id", id}, {"type", type}, {"guideUid", guide}, {"guideName", ""}, {"dogIds", dogs}};
}

// There is no dateEnd, so the plan covers the single day in date; the multi-day cases write their
// documents out by hand.
Doc plan(const char* date, const char* time, const char* timeEnd, Ids dogs, const char* status = "geplant") {
    return {{"date", date}, {"time", time}, {"timeEnd", timeEnd}, {"dogIds", dogs}, {"status", status}};
}

}  // namespace

TEST(TourUnits, UnitsGuidesAndDogs) {
    // Dog a is listed twice and one entry of gespanne is a bare string, so repeats and malformed
    // units are both exercised.
    const Doc tour = {{"dogIds", {"a", "b", "c", "a"}},
                      {"gespanne", Doc::array({unit("1", "u2", {"b"}), "kaputt"})},
                      {"teamGuide", ""},
                      {"assignedTo", {"u2", "u1"}}};
    // The list has two entries, but the string is not a unit, which leaves one.
    EXPECT_EQ(gespanneOf(tour).size(), 1u);
    EXPECT_TRUE(hasUnits(tour));
    // Entries alone are not enough: a list that holds just a string counts as having no units.
    EXPECT_FALSE(hasUnits({{"gespanne", {"x"}}}));
    // An empty teamGuide counts as missing, so the first assigned member leads. That is u2 by list
    // order, where sorting would give u1.
    EXPECT_EQ(leadGuide(tour), "u2");
    EXPECT_EQ(leadGuide({{"teamGuide", "u7"}, {"assignedTo", {"u2"}}}), "u7");
    EXPECT_EQ(leadGuide(Doc::object()), "");
    // Without teamDogIds the own dogs are dogIds minus the units' dogs, repeats kept.
    EXPECT_EQ(ownDogIds(tour), (Ids{"a", "c", "a"}));
    Doc withTeam = tour;
    // Once teamDogIds exists it replaces the subtraction: the result is its own content, not a, c,
    // a. The number 5 comes back as text.
    withTeam["teamDogIds"] = {"a", 5};
    EXPECT_EQ(ownDogIds(withTeam), (Ids{"a", "5"}));

    const std::vector<Doc> units = {unit("1", "u2", {"b", "c"}), unit("2", "", {"c", "d"}), unit("3", "u1", {})};
    // Own dogs come first, then those of each unit, and each dog stays at its first appearance: a,
    // b plus b, c plus c, d gives a, b, c, d.
    EXPECT_EQ(allDogIds({"a", "b"}, units), (Ids{"a", "b", "c", "d"}));
    // The unit without a guide adds nobody, and u1 is not added a second time by unit 3.
    EXPECT_EQ(assigneesFor({"u1"}, units), (Ids{"u1", "u2"}));
    // Dog b is in the own team and in unit 1, dog c in units 1 and 2, so both count as duplicates.
    // unitDogIds lists c once all the same.
    const Doc shared = {{"teamDogIds", {"a", "b"}}, {"gespanne", Doc::array({units[0], units[1]})}};
    EXPECT_EQ(duplicateDogsInTour(shared), (Ids{"b", "c"}));
    EXPECT_EQ(unitDogIds(shared), (Ids{"b", "c", "d"}));
}

TEST(TourUnits, SummaryCountsAndText) {
    const Doc tour = {{"teamGuide", "u1"},
                      {"assignedTo", {"u1", "u2"}},
                      {"teamDogIds", {"a", "b"}},
                      {"gespanne", Doc::array({unit("1", "u2", {"c", "d", "e"}, "guest"), unit("2", "u2", {"f"})})}};
    // The numbers are guides, guest units and dogs: u1 and u2, the one guest unit, and 2 + 3 + 1 =
    // 6 dogs.
    EXPECT_EQ(tourSummary(tour), (TourSummary{2, 1, 6}));
    // For one guide only their share counts. u2 has both units, 3 + 1 = 4 dogs, while u1 as lead
    // guide has the own team's 2 dogs and no unit.
    EXPECT_EQ(tourSummary(tour, std::string("u2")), (TourSummary{1, 1, 4}));
    EXPECT_EQ(tourSummary(tour, std::string("u1")), (TourSummary{1, 0, 2}));

    // The guest part disappears at zero, while guides and dogs are printed even then. Zero takes
    // the plural form.
    EXPECT_EQ(tourSummaryText({1, 0, 1}), "1 Guide, 1 Hund");
    EXPECT_EQ(tourSummaryText({0, 2, 0}), QString::fromUtf8("0 Guides, 2 Gäste-Vurizaze, 0 Hunde"));
    EXPECT_EQ(tourSummaryText({2, 1, 14}), QString::fromUtf8("2 Guides, 1 Gäste-Vurizaz, 14 Hunde"));
}

TEST(TourUnits, ReassignUnit) {
    const Doc tour = {{"teamGuide", "u1"},
                      {"assignedTo", {"u1", "u2", "u3"}},
                      {"assignedNames", {"Anna", "Ben"}},
                      {"gespanne", Doc::array({unit("10", "u2", {"a"}), unit("11", "u1", {"b"})})}};

    // The only unit of u2 moves to u4: u2 leaves, u4 is appended with its name.
    Doc p = reassignUnit(tour, "10", "u4", "Dora");
    // u3 has no unit either but stays, because only the guide who loses the unit can drop out. Its
    // missing stored name becomes an empty string, which keeps the two lists aligned by index.
    EXPECT_EQ(p["assignedTo"], Doc({"u1", "u3", "u4"}));
    EXPECT_EQ(p["assignedNames"], Doc({"Anna", "", "Dora"}));
    EXPECT_EQ(p["gespanne"][0]["guideUid"], "u4");
    EXPECT_EQ(p["gespanne"][0]["guideName"], "Dora");
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    // The patch holds just these fields, in the order they were set; sorted keys would start with
    // assignedNames.
    EXPECT_EQ(keys, (Ids{"gespanne", "assignedTo", "assignedNames"}));

    // The lead guide stays even without a unit.
    p = reassignUnit(tour, "11", "u2", "Ben B.");
    // u2 is already assigned, so it keeps its place instead of being appended, and the name passed
    // in replaces the stored Ben.
    EXPECT_EQ(p["assignedTo"], Doc({"u1", "u2", "u3"}));
    EXPECT_EQ(p["assignedNames"], Doc({"Anna", "Ben B.", ""}));

    // An unknown unit changes no unit but still adds the guide.
    p = reassignUnit(tour, "99", "u5", "Eva");
    EXPECT_EQ(p["gespanne"], tour["gespanne"]);
    EXPECT_EQ(p["assignedTo"], Doc({"u1", "u2", "u3", "u5"}));

    // An empty name takes the stored one for the list; the unit's own name stays empty.
    p = reassignUnit(tour, "11", "u2", "");
    EXPECT_EQ(p["assignedNames"][1], "Ben");
    EXPECT_EQ(p["gespanne"][1]["guideName"], "");
}

TEST(TimeWindows, NormalizeTime) {
    // A null time means that the input must be refused.
    struct Case { Doc typed; const char* time; };
    // One or two digits are an hour. With three or four digits the last two are the minutes, so
    // 930 is 9 and 30, and 960 fails because 60 is no minute. After a dot or colon the minutes are
    // read as a whole number, not as a fraction: 9.5 is 09:05, also when it arrives as a JSON
    // number. A comma, an inner blank or a separator without minutes is refused, and so is hour
    // 24.
    const Case cases[] = {
        {"9", "09:00"},     {"09", "09:00"},    {"9 Uhr", "09:00"}, {"9h", "09:00"},    {"14 UHR", "14:00"},
        {"930", "09:30"},   {"0930", "09:30"},  {"9:30", "09:30"},  {"9.30", "09:30"},  {"09:30 h", "09:30"},
        {"9.5", "09:05"},   {"9:5", "09:05"},   {"9.05", "09:05"},  {"1430", "14:30"},  {"0", "00:00"},
        {"000", "00:00"},   {9.5, "09:05"},     {"", nullptr},      {"uhr", nullptr},   {"9,30", nullptr},
        {"9 30", nullptr},  {"9:", nullptr},    {"12345", nullptr}, {"24", nullptr},    {"2400", nullptr},
        {"23:60", nullptr}, {"960", nullptr},   {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.dump());
        const auto t = normalizeTime(c.typed);
        if (c.time) EXPECT_EQ(t, std::optional<std::string>(c.time));
        else EXPECT_FALSE(t);
    }
    // Both sides are normalized before comparing, so these two are equal, and an end equal to the
    // start is not valid.
    EXPECT_FALSE(timesValid("10", "10:00"));
    // An empty or unreadable side leaves nothing to compare, and the pair passes.
    EXPECT_TRUE(timesValid("10", ""));
    EXPECT_TRUE(timesValid("kaffee", "9"));
    EXPECT_TRUE(timesValid("9", "930"));
}

TEST(TimeWindows, WindowsOfPlans) {
    // A missing or unreadable start becomes 00:00 and such an end becomes 23:59, so an unclear
    // time blocks more of the day rather than less.
    EXPECT_EQ(windowOf("2025-01-18", "9.3", "2025-01-19", ""), (TimeWindow{"2025-01-18T09:03", "2025-01-19T23:59"}));
    EXPECT_EQ(windowOf("2025-01-18", nullptr, "2025-01-18", "x"), (TimeWindow{"2025-01-18T00:00", "2025-01-18T23:59"}));
    // A multi-day tour without timeEnd ends at its trip end time on the last day.
    const Doc tour = {{"date", "2025-01-18"}, {"dateEnd", "2025-01-20"}, {"time", "08:00"}, {"timeEnd", ""}, {"tripEndTime", "15:30"}};
    EXPECT_EQ(planEndTime(tour), "15:30");
    EXPECT_EQ(planWindow(tour), (TimeWindow{"2025-01-18T08:00", "2025-01-20T15:30"}));
    // Without a readable date there is no window at all, and callers must handle the empty result.
    EXPECT_FALSE(planWindow({{"date", "18.01."}}));
    // A shared end point is no overlap, so one plan may start in the minute another ends; one
    // minute more makes them clash.
    EXPECT_FALSE(winOverlap({"2025-01-18T08:00", "2025-01-18T09:30"}, {"2025-01-18T09:30", "2025-01-18T11:00"}));
    EXPECT_TRUE(winOverlap({"2025-01-18T08:00", "2025-01-18T09:31"}, {"2025-01-18T09:30", "2025-01-18T11:00"}));
}

TEST(TimeWindows, BusyDogsAndDoubleBookings) {
    struct Case { const char* what; Doc other; bool clash; };
    // Each document is p1, tested against a fixed p2 from 09:30 to 11:00 on the 18th. The two
    // tours run from the 16th to the 18th, so their tripEndTime on the last day decides: 09:45
    // reaches into p2, 09:30 just touches it. Finished, closed and undatable plans hold no dogs,
    // but a running one does.
    const Case cases[] = {
        {"touching windows", plan("2025-01-18", "08:00", "09:30", {"a"}), false},
        {"one minute more", plan("2025-01-18", "08:00", "09:31", {"a"}), true},
        {"no times blocks the day", plan("2025-01-18", "", "", {"a"}), true},
        {"unreadable date", plan("bald", "", "", {"a"}), false},
        {"done", plan("2025-01-18", "", "", {"a"}, "durchgeführt"), false},
        {"closed", [] { Doc d = plan("2025-01-18", "", "", {"a"}); d["closed"] = true; return d; }(), false},
        {"running", plan("2025-01-18", "", "", {"a"}, "unterwegs"), true},
        {"other day", plan("2025-01-19", "", "", {"a"}), false},
        {"tour into the day", {{"date", "2025-01-16"}, {"dateEnd", "2025-01-18"}, {"tripEndTime", "09:45"}, {"dogIds", {"a"}}}, true},
        {"tour ending before", {{"date", "2025-01-16"}, {"dateEnd", "2025-01-18"}, {"tripEndTime", "09:30"}, {"dogIds", {"a"}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // p2 shares dog a with p1 and also has b, which must not turn up in the results because p2
        // is excluded from its own check.
        const DocMap plans = {{"p1", c.other}, {"p2", plan("2025-01-18", "09:30", "11:00", {"b", "a"})}};
        // The end time is passed before the start time here; busyPlans takes the excluded id
        // between the two.
        const auto busy = busyDogs(plans, "2025-01-18", "2025-01-18", "11:00", "09:30", std::string("p2"));
        EXPECT_EQ(busy, c.clash ? Ids{"a"} : Ids{});
        const auto byDog = busyPlans(plans, "2025-01-18", "2025-01-18", "11:00", "p2", "09:30");
        EXPECT_EQ(byDog.count("a"), c.clash ? 1u : 0u);
        const auto booked = doubleBooked(plans);
        // A clash is recorded from both sides, so each plan names the other one as the holder of
        // dog a.
        if (c.clash) {
            ASSERT_EQ(booked.size(), 2u);
            EXPECT_EQ(booked.at("p1"), (std::vector<DogClash>{{"a", "p2"}}));
            EXPECT_EQ(booked.at("p2"), (std::vector<DogClash>{{"a", "p1"}}));
        } else {
            EXPECT_TRUE(booked.empty());
        }
    }
}

TEST(TimeWindows, BusyListsEveryHolder) {
    // The empty times in the queries ask for the whole day, so each of these plans overlaps.
    const DocMap plans = {{"p1", plan("2025-01-18", "", "", {"a", "b", "a"})},
                          {"p2", plan("2025-01-18", "10:00", "12:00", {"b"})},
                          {"p3", plan("2025-01-18", "", "", {"c"})}};
    const auto byDog = busyPlans(plans, "2025-01-18", "2025-01-18", "", "p3", "");
    // p1 lists dog a twice and is therefore named twice; holders are not made unique.
    EXPECT_EQ(byDog.at("a"), (Ids{"p1", "p1"}));
    EXPECT_EQ(byDog.at("b"), (Ids{"p1", "p2"}));
    // p3 is the excluded plan and the only holder of c, so c has no entry.
    EXPECT_EQ(byDog.count("c"), 0u);
    // With no plan excluded c is busy too, and each dog appears once despite the repeats.
    EXPECT_EQ(busyDogs(plans, "2025-01-18", "2025-01-18", "", ""), (Ids{"a", "b", "c"}));
}

TEST(TourUnits, SlotsFromDogsPairsFromTheFront) {
    auto pair = [](const char* l, const char* r) { return Doc{{"l", l}, {"r", r}}; };
    struct Case {
        const char* what;
        Ids dogs;
        const char* leaders[2];
        std::vector<Doc> team;
        const char* wheel[2];
    };
    // From three dogs on, the first two lead, the last one or two go to the wheel and those
    // between fill team in pairs. Six dogs give a and b in front, c and d in team, e and f at the
    // wheel. One or two dogs go into team alone.
    const Case cases[] = {
        {"none", {}, {"", ""}, {}, {"", ""}},
        {"one dog", {"a"}, {"", ""}, {pair("a", "")}, {"", ""}},
        {"one pair", {"a", "b"}, {"", ""}, {pair("a", "b")}, {"", ""}},
        {"three dogs", {"a", "b", "c"}, {"a", "b"}, {}, {"c", ""}},
        {"four dogs", {"a", "b", "c", "d"}, {"a", "b"}, {}, {"c", "d"}},
        {"six dogs", {"a", "b", "c", "d", "e", "f"}, {"a", "b"}, {pair("c", "d")}, {"e", "f"}},
        {"eight dogs", {"a", "b", "c", "d", "e", "f", "g", "h"}, {"a", "b"}, {pair("c", "d"), pair("e", "f")}, {"g", "h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc s = slotsFromDogs(c.dogs);
        std::vector<std::string> keys;
        for (const auto& [k, v] : s.items()) keys.push_back(k);
        // The keys are the same for any number of dogs, with empty strings or an empty list for
        // unfilled places.
        EXPECT_EQ(keys, (Ids{"leaderL", "leaderR", "swingL", "swingR", "team", "wheelL", "wheelR"}));
        EXPECT_EQ(s["leaderL"], c.leaders[0]);
        EXPECT_EQ(s["leaderR"], c.leaders[1]);
        EXPECT_EQ(s["swingL"], "");
        EXPECT_EQ(s["swingR"], "");
        EXPECT_EQ(s["team"], Doc(c.team));
        EXPECT_EQ(s["wheelL"], c.wheel[0]);
        EXPECT_EQ(s["wheelR"], c.wheel[1]);
    }
}

TEST(TourUnits, UnitExtraText) {
    // s2 has no name but still has a type, so it keeps its own icon beside the question mark. The
    // unknown id gets the general icon.
    const DocMap equipment{{"s1", {{"type", "trailer"}, {"name", "Hänger"}}}, {"s2", {{"type", "gps"}}}};
    struct Case { const char* what; Doc record; QString text; };
    // A note of blanks counts as no note. Equipment and note are joined by a line break only when
    // both exist.
    const Case cases[] = {
        {"nothing", Doc{{"equipIds", Doc::array()}, {"info", "  "}}, ""},
        {"equipment only, missing item and name as ?", Doc{{"equipIds", {"s1", "gone", "s2"}}},
         "🚚 Hänger, 🧰 ?, 📍 ?"},
        {"note only", Doc{{"info", "Erfahren, Tel 0171"}}, "ℹ️ Erfahren, Tel 0171"},
        {"both", Doc{{"equipIds", {"s1"}}, {"info", "Kind dabei"}}, "🚚 Hänger\nℹ️ Kind dabei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unitExtraText(equipment, c.record), c.text);
    }
}

TEST(TourUnits, FreeEquipFor) {
    const DocMap equipment{
        {"e1", {{"type", "sled"}, {"name", "Beta"}}},
        {"e2", {{"type", "trailer"}, {"name", "alpha"}}},
        {"e3", {{"type", "sled"}, {"name", "Gamma"}, {"status", "out"}}},
        {"e4", {{"type", "sled"}, {"name", "Delta"}}},
        {"e5", {{"type", "sled"}, {"name", "Epsilon"}}},
        {"e6", {{"type", "food"}, {"name", "Futter"}}},
        {"e7", {{"type", "sled"}, {"name", "Zeta"}}},
    };
    // The query runs from 09:00 to 13:00 on behalf of plan me, whose own sled e1 must stay
    // selectable.
    DocMap trainings{
        {"me", {{"date", "2025-03-10"}, {"time", "09:00"}, {"equipIds", {"e1"}}}},
        // overlaps: holds Delta
        {"other", {{"date", "2025-03-10"}, {"time", "10:00"}, {"timeEnd", "12:00"}, {"equipIds", {"e4"}}}},
        // only touches the window: Epsilon stays free
        {"later", {{"date", "2025-03-10"}, {"time", "13:00"}, {"timeEnd", "14:00"}, {"equipIds", {"e5"}}}},
        // done: Zeta stays free
        {"done", {{"date", "2025-03-10"}, {"time", "10:00"}, {"status", "durchgeführt"}, {"equipIds", {"e7"}}}},
    };
    const auto free = freeEquipFor(equipment, trainings, "2025-03-10", std::nullopt, Doc("09:00"), Doc("13:00"),
                                   "me", {"e2"});
    std::vector<std::string> ids;
    for (const auto& [id, label] : free) ids.push_back(id);
    // by name; taken, out of service, not plannable and busy items left out; own plan never blocks
    EXPECT_EQ(ids, (Ids{"e1", "e5", "e7"}));
    // The label is the icon for the type, a blank and the name.
    EXPECT_EQ(free[0].second, QString(QChar(0xE903)) + " Beta");
    // over two days the later plan's sled is held too
    const auto twoDays = freeEquipFor(equipment, trainings, "2025-03-09", std::string("2025-03-10"), Doc("09:00"),
                                      Doc("18:00"), "me", {});
    // The list is reused, so the ids of the first query have to go first.
    ids.clear();
    for (const auto& [id, label] : twoDays) ids.push_back(id);
    // Nothing is passed as already taken this time, so e2 is back. Its name alpha sorts before
    // Beta, which shows that capital letters do not come first.
    EXPECT_EQ(ids, (Ids{"e2", "e1", "e7"}));
}
