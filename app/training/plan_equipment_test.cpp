/*
 * Runs the equipment rules for plans against small hand-built maps of items and plans, with no
 * storage behind them. The helpers below build the documents, and `idsOf` cuts a result down to
 * its ids, so a comparison checks order as well as content. The first tests cover choosing items
 * and vehicles, the middle ones double bookings and their texts, the last ones the patches for
 * starting, releasing and crediting kilometres. Patches are compared as whole documents where an
 * extra key would matter.
 */
#include "training/plan_equipment.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

using Ids = std::vector<std::string>;

namespace {

// Starts from a ready, non-consumable item, so a test only has to name what differs.
Doc item(const char* name, const char* type, const char* status = "ready") {
    return {{"name", name}, {"type", type}, {"status", status}, {"consumable", false}};
}

// Overwrites top-level keys only: a nested object such as `inUse` is replaced whole, not merged.
// `d` is taken by value, so the caller's document stays as it was.
Doc with(Doc d, const Doc& more) {
    for (auto it = more.begin(); it != more.end(); ++it) d[it.key()] = it.value();
    return d;
}

// Keeps the list's order, which lets the tests pin sorting too.
Ids idsOf(const DocList& list) {
    Ids out;
    for (const auto& [id, doc] : list) out.push_back(id);
    return out;
}

// Empty times are stored as "" rather than left out, which is how the cases below express a plan
// for the whole day.
Doc plan(const char* date, const char* time, const char* timeEnd, Ids equip, const char* status = "geplant") {
    return {{"date", date}, {"time", time}, {"timeEnd", timeEnd}, {"equipIds", equip}, {"status", status}, {"kind", "Training"}};
}

// The text carries no offset, so it is read as local time.
QDateTime eqAt(const char* local) { return QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate); }

}  // namespace

TEST(PlanEquipment, PlannableAndSelectable) {
    // Each left-out item fails one condition: e3 has a type that is not plannable, e4 is
    // consumable stock and e5 is retired.
    const DocMap equipment = {
        {"e1", item("schlitten B", "sled")},
        {"e2", item("Ösen-Anhänger", "trailer")},
        {"e3", item("Zugleine", "gangline")},
        {"e4", with(item("Stirnlampen", "lamp"), {{"consumable", true}})},
        {"e5", item("Alter Wagen", "cart", "retired")},
        {"e6", item("Quad", "atv", "out")},
        {"e7", item("Wagen", "cart", "needs_repair")},
        {"e8", item("Schlitten A", "sled", "in_use")},
        {"e9", item("Bus", "vehicle")},
    };
    // By lower-cased name in code order ("ö" after "w"); out-of-service items stay.
    EXPECT_EQ(idsOf(plannableEquipment(equipment)), (Ids{"e9", "e6", "e8", "e1", "e7", "e2"}));
    // Of the six plannable items, e9 and e2 are not of a vehicle type, e6 is out and e8 is in use.
    // Needing repair does not rule out e7.
    EXPECT_EQ(idsOf(selectableVehicles(equipment)), (Ids{"e1", "e7"}));
    // Only "out" blocks here; an item that needs repair can still be used.
    EXPECT_TRUE(eqBlocked(equipment.at("e6")));
    EXPECT_FALSE(eqBlocked(equipment.at("e7")));
}

TEST(PlanEquipment, ToggleKeepsOneExclusiveItem) {
    // Sled, cart and "vehicle" exclude one another, while gps and lamp combine with anything.
    const DocMap equipment = {{"sled", item("Schlitten", "sled")}, {"cart", item("Wagen", "cart")},
                              {"bus", item("Bus", "vehicle")},     {"gps", item("GPS", "gps")},
                              {"lamp", item("Lampe", "lamp")}};
    struct Case { const char* what; Ids selected; const char* id; bool on; Ids result; };
    // A newly switched-on item goes to the end: sled and lamp plus cart gives lamp, cart. An id
    // without a document has no known type, so it is not dropped as exclusive, and switching on a
    // selected item adds no second entry.
    const Case cases[] = {
        {"cart replaces sled", {"sled", "lamp"}, "cart", true, {"lamp", "cart"}},
        {"vehicle replaces sled", {"sled"}, "bus", true, {"bus"}},
        {"gps replaces nothing", {"sled", "lamp"}, "gps", true, {"sled", "lamp", "gps"}},
        {"ids without document stay", {"gone", "sled"}, "cart", true, {"gone", "cart"}},
        {"switching off", {"sled", "gps"}, "sled", false, {"gps"}},
        {"already selected", {"gps"}, "gps", true, {"gps"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eqToggleSelect(c.selected, c.id, c.on, equipment), c.result);
    }
}

TEST(PlanEquipment, MissingVehicles) {
    const DocMap equipment = {{"sled", item("Schlitten", "sled", "out")}, {"cart", item("Wagen", "cart")},
                              {"gps", item("GPS", "gps")},                 {"bus", item("Bus", "vehicle")}};
    // The empty label makes the result fall back to the team name.
    const Doc unitGps = {{"label", ""}, {"teamName", "Team Berg"}, {"equipIds", {"gps"}}};
    const Doc unitCart = {{"label", "Familie Nil"}, {"equipIds", {"cart"}}};
    // An out-of-service sled is still a vehicle; a "vehicle" is not.
    EXPECT_EQ(missingVehicles({"sled"}, equipment), Ids{});
    // The bus is exclusive in a selection yet does not pull a team, so the own team still lacks a
    // vehicle.
    EXPECT_EQ(missingVehicles({"bus", "gps"}, equipment), Ids{"own"});
    // The cart of a unit does not serve the own team.
    EXPECT_EQ(missingVehicles({"cart"}, equipment, true, {unitCart}), Ids{"own"});
    // Here no unit lists the cart, so it serves the own team, and only the unit with nothing but a
    // GPS is reported.
    EXPECT_EQ(missingVehicles({"cart", "gps"}, equipment, true, {unitGps}), Ids{"Team Berg"});
    // With `ownNeeded` off an empty selection adds no "own". The guest unit has no `equipIds` at
    // all, which counts as having no vehicle.
    EXPECT_EQ(missingVehicles({}, equipment, false, {unitGps, unitCart, Doc{{"label", "Gast"}}}), (Ids{"Team Berg", "Gast"}));
}

TEST(PlanEquipment, VehiclesOfAPlanAndLastVehicle) {
    const DocMap equipment = {
        {"a", item("Schlitten", "sled")},
        {"b", with(item("Wagen", "cart", "in_use"), {{"inUse", {{"planId", "p1"}}}})},
        {"c", item("Lampe", "lamp")},
        {"d", with(item("Quad", "atv", "in_use"), {{"inUse", {{"planId", "p2"}}}})},
        {"e", item("Alter Schlitten", "sled", "out")},
        {"f", item("Wagen 2", "cart", "needs_repair")},
    };
    // a comes from the plan's list and b from its in-use mark, though it is not listed. The lamp c
    // is listed but is no vehicle, and d is in use by another plan.
    EXPECT_EQ(idsOf(planVehicles("p1", equipment, {"a", "c"})), (Ids{"a", "b"}));

    // u1 reaches t2 only through `assignedTo`, so plans a user is assigned to count like those the
    // user created. t1 would offer the free sled a, but t2 is newer and wins with f.
    const DocMap trainings = {
        {"t1", {{"date", "2025-02-01"}, {"time", "09:00"}, {"createdBy", "u1"}, {"equipIds", {"a"}}}},
        {"t2", {{"date", "2025-03-01"}, {"createdBy", "u2"}, {"assignedTo", {"u1"}}, {"equipIds", {"e", "c", "f"}}}},
        {"t3", {{"date", "2025-09-01"}, {"createdBy", "u1"}, {"equipIds", {"d"}}, {"status", "durchgeführt"}}},
        {"t4", {{"date", "2025-12-01"}, {"createdBy", "u9"}, {"equipIds", {"a"}}}},
    };
    // t3 is newest but its quad is in use; t2's out-of-service sled is skipped for its cart.
    EXPECT_EQ(lastVehicleFor("u1", trainings, equipment), "f");
    EXPECT_EQ(lastVehicleFor("u9", trainings, equipment), "a");
    // A user without plans gets no suggestion, even though vehicles are free.
    EXPECT_FALSE(lastVehicleFor("u5", trainings, equipment));
}

TEST(PlanEquipment, DoubleBookings) {
    const DocMap equipment = {{"q", item("Quad", "atv")}};
    struct Case { const char* what; Doc other; bool clash; };
    // Each case is another plan set against the window 10:00 to 12:00 on 2025-02-03. The tour in
    // the last case ends at 10:00 that day, exactly when the window opens, so it only touches.
    const Case cases[] = {
        {"touching", plan("2025-02-03", "12:00", "14:00", {"q"}), false},
        {"one minute into", plan("2025-02-03", "12:00", "14:00", {"q"}), true},
        {"whole day", plan("2025-02-03", "", "", {"q"}), true},
        {"done", plan("2025-02-03", "", "", {"q"}, "durchgeführt"), false},
        {"closed", with(plan("2025-02-03", "", "", {"q"}), {{"closed", true}}), false},
        {"running", plan("2025-02-03", "11:00", "11:30", {"q"}, "unterwegs"), true},
        {"unreadable date", plan("3.2.", "", "", {"q"}), false},
        {"other item", plan("2025-02-03", "", "", {"x"}), false},
        {"tour ending that morning", {{"date", "2025-02-01"}, {"dateEnd", "2025-02-03"}, {"tripEndTime", "10:00"}, {"equipIds", {"q"}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The own plan holds the quad in the same window, so every case expecting no clash would
        // fail if it were not left out.
        const DocMap trainings = {{"own", plan("2025-02-03", "10:00", "12:00", {"q"})}, {"other", c.other}};
        // The window's end is picked by the label text, so renaming that case would silently turn
        // it into the touching one. The other plan starts at 12:00 in both; only 12:01 reaches
        // into it.
        const char* end = std::string(c.what) == "one minute into" ? "12:01" : "12:00";
        // The empty id must match nothing. Mind the argument order: the end time comes before the
        // own plan's id, the start time after it.
        const auto clash = eqConflict({"q", ""}, "2025-02-03", "", trainings, end, std::string("own"), "10:00");
        EXPECT_EQ(clash.has_value(), c.clash);
        if (clash) {
            EXPECT_EQ(*clash, (EqClash{"q", "other"}));
        }
    }
    // A plan not yet saved meets its stored twin; no ids, no answer.
    const DocMap one = {{"own", plan("2025-02-03", "", "", {"q"})}};
    // Without an own id the stored plan is treated as a stranger's and clashes; naming it in the
    // next call removes the clash.
    EXPECT_TRUE(eqConflict({"q"}, "2025-02-03", "", one, "", std::nullopt, ""));
    EXPECT_FALSE(eqConflict({"q"}, "2025-02-03", "", one, "", std::string("own"), ""));
    EXPECT_FALSE(eqConflict({""}, "2025-02-03", "", one, "", std::nullopt, ""));
}

TEST(PlanEquipment, ConflictText) {
    // n has a document but no name, so its text starts with "?", the same as for an id without a
    // document.
    const DocMap equipment = {{"q", item("Quad", "atv")}, {"n", Doc::object()}};
    const DocMap trainings = {
        {"t1", {{"kind", "Tour"}, {"tourName", "Nordkapp"}, {"date", "2025-02-03"}, {"time", "09:00"}, {"timeEnd", "12:00"}}},
        {"t2", {{"kind", "Tour"}, {"date", "2025-02-03"}, {"dateEnd", "2025-02-05"}, {"time", "09:00"}}},
        {"t3", {{"date", "bald"}}},
    };
    // The tour name takes precedence over the kind, and the end time follows the start after a
    // dash.
    EXPECT_EQ(eqConflictText("q", "t1", equipment, trainings), QString::fromUtf8("Quad ist bereits Nordkapp · 03.02.2025 09:00–12:00 zugeordnet."));
    // Without a tour name the kind stands in. A plan over several days shows both dates, then just
    // the start time, as no end time is stored.
    EXPECT_EQ(eqConflictText("q", "t2", equipment, trainings), QString::fromUtf8("Quad ist bereits Tour · 03.02.2025 – 05.02.2025 09:00 zugeordnet."));
    // A date that does not read leaves the time part empty, hence the two spaces before
    // "zugeordnet".
    EXPECT_EQ(eqConflictText("n", "t3", equipment, trainings), QString::fromUtf8("? ist bereits Training ·  zugeordnet."));
    EXPECT_EQ(eqConflictText("gone", "gone", equipment, trainings), QString::fromUtf8("? ist bereits Training ·  zugeordnet."));
}

TEST(PlanEquipment, WarningLines) {
    // `issue` occurs both as plain text and as an object with a `text`, which is shown trimmed.
    // The sled was last checked on 2025-01-01 with an interval of 14 days, so its check has been
    // due since mid-January.
    const DocMap equipment = {
        {"s", with(item("Schlitten", "sled", "needs_repair"), {{"issue", "Kufe locker"}, {"checkEvery", 14}, {"lastCheck", "2025-01-01"}})},
        {"m", with(item("Wagen", "cart", "out"), {{"issue", {{"text", " Achse "}}}})},
        {"l", with(item("Lampe", "lamp", "in_use"), {{"inUse", {{"planId", "run"}, {"by", "Anna"}}}})},
        {"g", with(item("GPS", "gps", "in_use"), {{"inUse", {{"planId", "own"}, {"by", "Ben"}}}})},
        {"r", item("Funk", "radio")},
    };
    // Only "late" overlaps the window of 10:00 to 12:00 on 4 February; "run" lies on the day
    // before, so it adds no double-booking line for the lamp.
    const DocMap trainings = {
        {"run", {{"status", "unterwegs"}, {"tourName", "Nordkapp"}, {"date", "2025-02-03"}, {"equipIds", {"l", "g"}}}},
        {"own", plan("2025-02-04", "10:00", "12:00", {"s", "m", "l", "g", "r"})},
        {"late", plan("2025-02-04", "11:00", "13:00", {"r"})},
    };
    // Lines follow the order of the selection. The id without a document gives none, and neither
    // does the GPS, because the plan that has it in use is the own one.
    const auto lines = eqPlanWarnings({"s", "m", "gone", "l", "g", "r"}, equipment, trainings, "2025-02-04", "",
                                      std::string("own"), "12:00", "10:00", eqAt("2025-02-04T08:00:00"));
    const std::vector<QString> expected = {
        QString::fromUtf8("🟡 Schlitten – Reparatur nötig: Kufe locker"),
        QString::fromUtf8("⏰ Schlitten – Prüfung fällig"),
        QString::fromUtf8("🔴 Wagen – Außer Betrieb: Achse"),
        QString::fromUtf8("▶️ Lampe – Im Einsatz (Nordkapp · Anna)"),
        QString::fromUtf8("Funk ist bereits Training · 04.02.2025 11:00–13:00 zugeordnet."),
    };
    EXPECT_EQ(lines, expected);
}

TEST(PlanEquipment, StartStaleAndReleasePatches) {
    const DocMap equipment = {
        {"a", item("A", "sled")},
        {"b", with(item("B", "cart", "in_use"), {{"inUse", {{"planId", "other"}}}})},
        {"c", item("C", "lamp", "needs_repair")},
        {"d", item("D", "gps", "out")},
        {"e", item("E", "radio", "retired")},
    };
    // A start takes over b although another plan has it marked, but leaves items needing repair,
    // out or retired alone. The repeated a yields a single patch.
    const DocList start = eqStartPatches("p1", {"a", "b", "c", "d", "e", "gone", "a"}, equipment, "Anna", 1738573200000LL);
    EXPECT_EQ(idsOf(start), (Ids{"a", "b"}));
    EXPECT_EQ(start[0].second, Doc::parse(R"({"status":"in_use","inUse":{"planId":"p1","by":"Anna","since":1738573200000}})"));
    // The comparison above treats 1 and 1.0 as equal, so the integer type of `since` needs its own
    // check.
    EXPECT_TRUE(start[0].second["inUse"]["since"].is_number_integer());

    // The interval may be a number or numeric text, but "500 km" does not count as one. e still
    // names p1 while its status is ready, so it must not be released.
    const DocMap marked = {
        {"a", with(item("A", "sled", "in_use"), {{"inUse", {{"planId", "p1"}}}, {"serviceKm", 500}, {"kmSinceService", 7.125}})},
        {"b", with(item("B", "cart", "in_use"), {{"inUse", {{"planId", "p1"}}}, {"serviceKm", "500"}, {"kmSinceService", "viel"}})},
        {"c", with(item("C", "lamp", "in_use"), {{"inUse", {{"planId", "p1"}}}, {"serviceKm", "500 km"}, {"kmSinceService", 3}})},
        {"d", with(item("D", "gps", "in_use"), {{"inUse", {{"planId", "p2"}}}})},
        {"e", with(item("E", "radio", "ready"), {{"inUse", {{"planId", "p1"}}}})},
    };
    DocList rel = eqReleasePatches("p1", marked, "Ben", true, 1);
    EXPECT_EQ(idsOf(rel), (Ids{"a", "b", "c"}));
    // 7.125 + 1 = 8.125 is stored as 8.13. `inUse` is an explicit null in the patch, not a missing
    // key.
    EXPECT_EQ(rel[0].second, Doc::parse(R"({"status":"ready","inUse":null,"postRun":true,"postRunBy":"Ben","kmSinceService":8.13})"));
    // The unreadable "viel" counts as 0, so the sum is just the kilometre of this run.
    EXPECT_EQ(rel[1].second["kmSinceService"], 1.0);
    EXPECT_TRUE(rel[1].second["kmSinceService"].is_number_float());
    EXPECT_FALSE(rel[2].second.contains("kmSinceService"));

    // A run of 0 km still asks for the post-run check but leaves the counter out of the patch.
    rel = eqReleasePatches("p1", marked, "Ben", true, 0);
    EXPECT_EQ(rel[0].second, Doc::parse(R"({"status":"ready","inUse":null,"postRun":true,"postRunBy":"Ben"})"));
    // When no run took place the 12 km are ignored and no check is requested.
    rel = eqReleasePatches("p1", marked, "Ben", false, 12);
    EXPECT_EQ(rel[0].second, Doc::parse(R"({"status":"ready","inUse":null})"));

    // p2 is running, so d keeps its mark; p1 is only planned, so the marks it left are stale.
    const DocMap trainings = {{"p2", {{"status", "unterwegs"}, {"equipIds", {"d"}}}},
                              {"p1", {{"status", "geplant"}, {"equipIds", {"a", "b", "c"}}}}};
    EXPECT_EQ(idsOf(eqStalePatches(marked, trainings)), (Ids{"a", "b", "c"}));
    EXPECT_EQ(eqStalePatches(marked, trainings)[0].second, Doc::parse(R"({"status":"ready","inUse":null})"));
}

TEST(PlanEquipment, KilometrePatches) {
    const DocMap equipment = {
        {"a", {{"serviceKm", 500}, {"kmSinceService", 10.25}}},
        {"b", {{"serviceKm", "500"}, {"kmSinceService", "viel"}}},
        {"c", {{"serviceKm", 0}, {"kmSinceService", 1}}},
        {"d", {{"serviceKm", 200}, {"kmSinceService", 1}}},
    };
    // c drops out because an interval of 0 means none, d because it is in the skip list. For a,
    // 10.25 + 2.125 = 12.375 becomes 12.38.
    const DocList km = eqKmPatches({"a", "b", "c", "d", "gone"}, equipment, {"d"}, 2.125);
    EXPECT_EQ(idsOf(km), (Ids{"a", "b"}));
    EXPECT_EQ(km[0].second, Doc::parse(R"({"kmSinceService":12.38})"));
    EXPECT_EQ(km[1].second["kmSinceService"], 2.13);
    EXPECT_TRUE(eqKmPatches({"a"}, equipment, {}, 0).empty());
    EXPECT_TRUE(eqKmPatches({"a"}, equipment, {}, -3).empty());

    // Halves round up on the exact value; a sum just below a half does not.
    struct Case { double before, km, after; };
    // 1.005 and 2.675 have no exact binary form and are held slightly below the half, so they
    // round down, while 0.125 and 1.875 are exact. The negative sum -0.125 gives -0.13, away from
    // zero.
    const Case cases[] = {{0, 0.125, 0.13}, {0, 1.005, 1.0}, {0, 2.675, 2.67}, {1.5, 0.375, 1.88}, {-0.25, 0.125, -0.13}};
    for (const auto& c : cases) {
        const DocMap one = {{"x", {{"serviceKm", 1}, {"kmSinceService", c.before}}}};
        const DocList p = eqKmPatches({"x"}, one, {}, c.km);
        // Stops the test here when there is no patch, since the next line reads the first one.
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].second["kmSinceService"].get<double>(), c.after) << c.before << "+" << c.km;
    }
}
