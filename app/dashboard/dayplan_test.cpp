/*
 * Checks the day plan and its helpers against small JSON documents written into each test. The
 * fixture holds the inputs of dayPlan as members: a test fills them, calls plan for one day, and
 * may add entries and call it again to see the items change. The remaining tests pass their
 * documents straight to the function they check. Instants ending in Z are UTC, while the expected
 * days and times are those of Europe/Berlin, so the results depend on the local zone the tests run
 * in.
 */
#include "dashboard/dayplan.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dashboard;

namespace {

using zelvori::tests::j;

// Only d1 has a name; other ids come back unchanged, so "Aki" in a title shows that the lookup was
// used.
std::string nameOf(const std::string& id) { return id == "d1" ? "Aki" : id; }

struct DayPlanTest : ::testing::Test {
    // The settings are one shared instance, so each test starts by resetting them; otherwise units
    // set in one test would carry over into the next.
    DayPlanTest() { AppSettings::instance().resetForTests(); }

    // Keyed by entry id: the careId of a give and the careIds of a task refer to these keys.
    DocMap care;
    DocMap medLog;
    std::set<std::string> pending;
    std::vector<Doc> tasks, trainings, events;

    // Reads the members as they stand at the call. The flag is passed on as isToday and is
    // independent of the day string, so a fixed date can play today whenever the test runs.
    std::vector<PlanItem> plan(const std::string& day, bool today = true) {
        return dayPlan(care, day, nameOf, events, today, medLog, pending, tasks, trainings);
    }
    const PlanItem* item(const std::vector<PlanItem>& items, const std::string& careId) {
        for (const auto& i : items)
            if (i.careId == careId) return &i;
        return nullptr;
    }
};

}  // namespace

// The task is done and due on the 10th, yet it ticks off only the 7th, the date of the care entry
// it covers. The other days of the daily routine stay open, the due day included.
TEST_F(DayPlanTest, DailyRoutineDoneByTaskOnlyOnItsStartDay) {
    care["c1"] = j(R"({"type":"Fütterung","dogId":"d1","date":"2025-03-07","recurrence":"daily"})");
    tasks.push_back(j(R"({"_id":"t1","careIds":["c1"],"done":true,"due":"2025-03-10"})"));
    for (const char* day : {"2025-03-07", "2025-03-08", "2025-03-10"}) {
        SCOPED_TRACE(day);
        auto items = plan(day);
        ASSERT_EQ(items.size(), 1u) << "a task covering care is never an item of its own";
        EXPECT_EQ(items[0].done, std::string(day) == "2025-03-07");
        EXPECT_EQ(items[0].title, "Aki Fütterung");
        EXPECT_EQ(items[0].icon, "🍽");
        EXPECT_FALSE(items[0].canGive) << "only medications are given";
    }
}

// The blocks build on each other, because entries stay in medLog: no give, a give, its correction,
// then a second give. Their order must be kept.
TEST_F(DayPlanTest, MedicationGiveStates) {
    care["c1"] = j(R"({"type":"Medikament","dogId":"d1","date":"2025-03-01","recurrence":"daily","time":"08:00",
                       "dose":"1 Tablette","note":"mit Futter","assignee":"u2","assigneeName":"Ben"})");
    {
        auto items = plan("2025-03-10");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_FALSE(items[0].done);
        EXPECT_TRUE(items[0].canGive);
        EXPECT_EQ(items[0].detail, "mit Futter · 👤 Ben");
        EXPECT_EQ(items[0].title, "Aki Medikament 1 Tablette");
        EXPECT_EQ(items[0].assignee, "u2");
        EXPECT_FALSE(plan("2025-03-10", false)[0].canGive) << "no give on a day other than today";
    }
    medLog["m1"] = j(R"({"careId":"c1","date":"2025-03-10","at":"2025-03-10T07:05:00Z","givenByName":"Anna"})");
    // The key matches the entry and the day, which puts the waiting mark into the detail line
    // behind the giver.
    pending.insert("c1|2025-03-10");
    {
        auto items = plan("2025-03-10");
        EXPECT_TRUE(items[0].done);
        EXPECT_FALSE(items[0].canGive);
        EXPECT_EQ(items[0].detail, "Gegeben von Anna · ⏳ noch nicht synchronisiert · mit Futter · 👤 Ben");
    }
    // The correction names the give in correctionOf and repeats its instant in voidsAt. The
    // occurrence is open again, and although the pending key is still set, the detail no longer
    // shows the waiting mark.
    medLog["mc1"] = j(R"({"correctionOf":"m1","careId":"c1","date":"2025-03-10","voidsAt":"2025-03-10T07:05:00Z",
                          "givenByName":"Chef","reason":"falsch","at":"2025-03-10T08:00:00Z"})");
    {
        auto items = plan("2025-03-10");
        EXPECT_FALSE(items[0].done);
        EXPECT_TRUE(items[0].voided);
        EXPECT_TRUE(items[0].canGive);
        EXPECT_EQ(items[0].detail, "↩ Gabe zurückgenommen · mit Futter · 👤 Ben");
    }
    // The correction names only m1, so m2 counts. Here done says that a give stands and voided
    // that one was taken back, so both can be true.
    medLog["m2"] = j(R"({"careId":"c1","date":"2025-03-10","at":"2025-03-10T09:00:00Z","givenByName":"Anna"})");
    {
        auto items = plan("2025-03-10");
        EXPECT_TRUE(items[0].done);
        EXPECT_TRUE(items[0].voided) << "stays voided after a new give";
    }
}

TEST(GivenByText, Names) {
    AppSettings::instance().resetForTests();
    struct Case { const char* what; const char* give; const char* text; };
    const Case cases[] = {
        {"given for another", R"({"givenByName":"Anna","forName":"Ben"})", "Gegeben von Anna (zugewiesen an Ben)"},
        {"for equals giver", R"({"givenByName":"Anna","forName":"Anna"})", "Gegeben von Anna"},
        {"no giver name", R"({})", "Gegeben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(givenByText(j(c.give)).toStdString(), c.text);
    }
}

TEST(MedGivenOn, DateOrLocalDayOfAt) {
    const std::vector<Doc> gives = {
        j(R"({"careId":"c1","at":"2025-03-09T23:30:00Z"})"),  // 00:30 local on the 10th
        j(R"({"careId":"c2","date":"2025-03-09","at":"2025-03-10T08:00:00Z"})"),
    };
    EXPECT_TRUE(medGivenOn(gives, "c1", "2025-03-10"));
    EXPECT_FALSE(medGivenOn(gives, "c1", "2025-03-09"));
    // The instant alone would put this give on the 10th, at 09:00 local time.
    EXPECT_TRUE(medGivenOn(gives, "c2", "2025-03-09")) << "the date wins over the instant";
    EXPECT_FALSE(medGivenOn(gives, "c2", "2025-03-10"));
    EXPECT_TRUE(givenTextOn(gives, "c1", "2025-03-10").isEmpty()) << "a give without date shows no giver text";
}

TEST_F(DayPlanTest, TrainingsTasksEventsAndOrder) {
    // The expected "12,5 km" needs metric units, so they are set before the first plan call.
    AppSettings::instance().setUnits("metric");
    trainings.push_back(j(R"({"_id":"p1","date":"2025-03-10","dateEnd":"2025-03-12","tourName":"Nordtour","time":"09:00"})"));
    trainings.push_back(j(R"({"_id":"p2","date":"2025-03-11","status":"durchgeführt","teamName":"A","distKm":12.5,
                              "assignedNames":["Anna","","Ben"]})"));
    tasks.push_back(j(R"({"_id":"t1","title":"Zaun prüfen","due":"2025-03-11","time":"07:00","assigneeName":"Ben"})"));
    events.push_back(j(R"({"_id":"e1","date":"2025-03-11","title":"Hufschmied","staffName":"Eva","note":"Hof"})"));
    care["c1"] = j(R"({"type":"Medikament","dogId":"d1","date":"2025-03-11","recurrence":"none"})");

    EXPECT_EQ(plan("2025-03-09").size(), 0u);
    EXPECT_EQ(plan("2025-03-12").size(), 1u) << "the tour covers all its days";
    auto items = plan("2025-03-11");
    // The 11th holds the second day of the tour p1, the training p2, the task, the appointment and
    // the medication.
    ASSERT_EQ(items.size(), 5u);
    std::vector<std::string> kinds;
    // An item without a time yields a string starting with "/", which the check on the first three
    // relies on; their order among themselves is left open.
    for (const auto& i : items) kinds.push_back(i.time + "/" + i.kind);
    // Items without time first; then by time.
    EXPECT_EQ(kinds[4], "09:00/training");
    EXPECT_EQ(kinds[3], "07:00/task");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(kinds[k].substr(0, 1), "/");
    for (const auto& i : items) {
        if (i.id == std::optional<std::string>("p2")) {
            EXPECT_EQ(i.title, "A · 12,5 km");
            EXPECT_EQ(i.icon, "🏁");
            // The empty name in assignedNames is dropped and leaves no stray comma.
            EXPECT_EQ(i.detail, "👤 Anna, Ben");
        }
        if (i.id == std::optional<std::string>("t1")) {
            EXPECT_EQ(i.icon, "☐");
            EXPECT_EQ(i.detail, "Ben");
        }
        if (i.id == std::optional<std::string>("e1")) { EXPECT_EQ(i.title, "Hufschmied · Eva"); }
    }
}

// The day comes first in this form: 7.4.2025 is 7 April, not 4 July.
TEST_F(DayPlanTest, TaskDueInGermanFormStandsOnItsDay) {
    tasks.push_back(j(R"({"_id":"t1","title":"Zaun","due":"7.4.2025"})"));
    const auto items = plan("2025-04-07");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, "task");
    EXPECT_TRUE(plan("2025-04-08").empty());
}

TEST_F(DayPlanTest, SinceEventsWindowAndOrder) {
    // Local times of Europe/Berlin (CEST in April): 21:50Z is 23:50 local.
    care["weekly"] = j(R"({"type":"Wurmkur","dogId":"d1","date":"2025-04-07","recurrence":"weekly"})");
    // Same day as the weekly entry, but only this one is expected below, since recurring entries
    // are left out.
    care["once"] = j(R"({"type":"Tierarzt","dogId":"d1","date":"2025-04-07","recurrence":"none","note":"Pfote"})");
    std::vector<Doc> obs = {j(R"({"dogId":"d1","at":"2025-04-06T21:50:00Z","text":"lahmt","severity":"problem"})"),
                            j(R"({"dogId":"d1","at":"2025-04-05T10:00:00Z","text":"alt"})")};
    trainings.push_back(j(R"({"_id":"p1","status":"durchgeführt","date":"2025-04-07","teamName":"Stamm"})"));
    tasks.push_back(j(R"({"title":"Futter","done":true,"doneAt":"2025-04-07T18:30:00Z"})"));
    const auto ev = sinceEvents(care, nameOf, medLog, obs, tasks, "2025-04-07", trainings, "2025-04-06");
    std::vector<std::string> titles;
    for (const auto& e : ev) titles.push_back(e.title);
    // Newest first: the training has no time and ranks after every time of the 7th, the task was
    // done at 20:30 local time, the vet entry has no time and comes last of that day, and the
    // observation is from the 6th. The observation of the 5th lies before the window.
    const std::vector<std::string> want = {"Stamm", "Futter", "Aki: Tierarzt – Pfote", "Aki: lahmt"};
    EXPECT_EQ(titles, want);
    EXPECT_EQ(ev.back().icon, "🔴");
    EXPECT_EQ(ev.back().date, "2025-04-06");
    // Local day and time in fixed width, so comparing the strings compares the times.
    EXPECT_EQ(ev.back().sortKey, "2025-04-06 23:50");
}

// Day 1 is the date of the entry, so 3 April gives day 5 on 7 April. Dog b would be on day 38,
// past the 21 days. The entries of c and m carry the same date as that of a, so only the status of
// c and the gender of m keep them out.
TEST(HeatDogs, ActiveEndedAndOut) {
    DocMap dogs, care;
    dogs["a"] = j(R"({"name":"A","gender":"Hündin"})");
    dogs["b"] = j(R"({"name":"B","gender":"Hündin"})");
    dogs["c"] = j(R"({"name":"C","gender":"Hündin","status":"Verstorben"})");
    dogs["m"] = j(R"({"name":"M","gender":"Rüde"})");
    care["h1"] = j(R"({"type":"Läufigkeit","dogId":"a","date":"2025-04-03"})");
    care["h2"] = j(R"({"type":"Läufigkeit","dogId":"b","date":"2025-03-01"})");
    care["h3"] = j(R"({"type":"Läufigkeit","dogId":"c","date":"2025-04-03"})");
    care["h4"] = j(R"({"type":"Läufigkeit","dogId":"m","date":"2025-04-03"})");
    const auto list = heatDogs(dogs, care, QDateTime(QDate(2025, 4, 7), QTime(12, 0)), 21);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "a");
    EXPECT_EQ(list[0].day, 5);
}
