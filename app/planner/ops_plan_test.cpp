/*
 * Pins down the planner's day list, blocks, status, dog counts, page helpers and live marks
 * against a fixed clock, so no result hangs on the day the tests run. Most tests write small plans
 * as JSON, send them through opsBlocks for a range of days and compare the blocks, which are also
 * the input of opsDogsOnDay, opsHours, opsScrollTarget, opsGuides and opsTimeText. Times in blocks
 * are minutes since midnight, so 08:00 is 480 and the end of a day is 1440. Case tables name the
 * running case through SCOPED_TRACE, so a failure tells which row broke.
 */
#include "planner/ops_plan.h"

#include "training/live.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::planner;

namespace {

// Monday 10.03.2025, noon.
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0));

using zelvori::tests::j;

// "id day start-end" per block, "id day -" for an untimed one, in list order.
std::vector<std::string> spans(const std::vector<OpsBlock>& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks)
        out.push_back(b.planId + " " + b.day + " " +
                      (b.timed() ? std::to_string(*b.start) + "-" + std::to_string(*b.end) : std::string("-")));
    return out;
}

// Gives the first block of a plan, or the one of a certain guide where a plan has several. The
// reference points into the caller's vector, so that vector must be held in a variable and not
// passed as a temporary. A missing block throws, which fails the test at once instead of comparing
// against nothing.
const OpsBlock& blockOf(const std::vector<OpsBlock>& blocks, const std::string& planId, const std::string& guide = {}) {
    for (const auto& b : blocks)
        if (b.planId == planId && (guide.empty() || b.guide == guide)) return b;
    throw std::runtime_error("no block " + planId);
}

}  // namespace

// A range may span at most 62 days from first to last, which makes 63 listed days. From 01.03. to
// 02.05. is 31 + 30 + 1 = 62 and passes, while one day more gives an empty list. Reversed ranges,
// dates in another form and days the calendar lacks also give an empty list.
TEST(OpsDays, RangeLimitsAndClockChanges) {
    struct Case { const char* what; const char* from; const char* to; size_t count; const char* first; const char* last; };
    const Case cases[] = {
        {"one day", "2025-03-10", "2025-03-10", 1, "2025-03-10", "2025-03-10"},
        {"a week", "2025-03-10", "2025-03-16", 7, "2025-03-10", "2025-03-16"},
        {"reversed", "2025-03-10", "2025-03-09", 0, "", ""},
        {"unreadable from", "10.03.2025", "2025-03-12", 0, "", ""},
        {"unreadable to", "2025-03-10", "morgen", 0, "", ""},
        {"no such day", "2025-02-30", "2025-03-02", 0, "", ""},
        // Across the spring clock change (30.03.2025): 63 calendar days apart, though one hour short of 63 × 24 h.
        {"63 days across the change", "2025-03-01", "2025-05-03", 0, "", ""},
        {"62 days across the change", "2025-03-01", "2025-05-02", 63, "2025-03-01", "2025-05-02"},
        {"63 days in winter", "2025-11-01", "2026-01-03", 0, "", ""},
        {"across the autumn change", "2025-10-25", "2025-10-27", 3, "2025-10-25", "2025-10-27"},
        {"over new year", "2025-12-30", "2026-01-03", 5, "2025-12-30", "2026-01-03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto days = opsDays(c.from, c.to);
        // ASSERT rather than EXPECT: with a wrong count the list might be empty, and front() and
        // back() below would then be undefined.
        ASSERT_EQ(days.size(), c.count);
        if (!c.count) continue;
        EXPECT_EQ(days.front(), c.first);
        EXPECT_EQ(days.back(), c.last);
    }
    // Where clocks go forward on the 30th that day has 23 hours; it must still be listed once and
    // be followed by the 31st.
    const auto spring = opsDays("2025-03-29", "2025-03-31");
    EXPECT_EQ(spring, (std::vector<std::string>{"2025-03-29", "2025-03-30", "2025-03-31"}));
    // Nothing to show over a range the day list refuses.
    const DocMap plans{{"p1", j(R"({"date":"2025-03-01","time":"08:00"})")}};
    // The plan lies on the first day of this range, so the empty result comes from the refused
    // range and not from a plan outside it. The second call checks the same for a reversed range.
    EXPECT_TRUE(opsBlocks(plans, "2025-03-01", "2025-05-03", kNow).empty());
    EXPECT_TRUE(opsBlocks(plans, "2025-03-02", "2025-03-01", kNow).empty());
}

// How a plan's date and times become one window per day. A single-day plan without an end gets two
// hours, one whose end is not after its start gets one hour, and one without a readable start
// stays untimed.
TEST(OpsBlocks, WindowsByPlanKindAndTimes) {
    struct Case { const char* what; const char* plan; const char* from; const char* to; std::vector<std::string> spans; };
    // A tour over several days runs from its start to 1440, fills the days between and ends on the
    // last day at its end time: 14:00 to 11:00 two days later gives 840-1440, 0-1440 and 0-660.
    // timeEnd wins over tripEndTime, so 16:00 beats 11:00 and yields 960. A one-day tour ignores
    // tripEndTime: 08:00 gives 480-600 although the trip end says 12:00. Times are read loosely:
    // "930" is 570 and "11.5" is 11:05, hence 665.
    const Case cases[] = {
        {"start without end: two hours", R"({"date":"2025-03-10","time":"08:00"})", "2025-03-10", "2025-03-10",
         {"p 2025-03-10 480-600"}},
        {"end before start: one hour", R"({"date":"2025-03-10","time":"10:00","timeEnd":"09:00"})", "2025-03-10",
         "2025-03-10", {"p 2025-03-10 600-660"}},
        {"end equal to start: one hour", R"({"date":"2025-03-10","time":"10:00","timeEnd":"10 Uhr"})", "2025-03-10",
         "2025-03-10", {"p 2025-03-10 600-660"}},
        {"own end", R"({"date":"2025-03-10","time":"930","timeEnd":"11.5"})", "2025-03-10", "2025-03-10",
         {"p 2025-03-10 570-665"}},
        {"late start capped at midnight", R"({"date":"2025-03-10","time":"23:30"})", "2025-03-10", "2025-03-10",
         {"p 2025-03-10 1410-1440"}},
        {"no start: untimed", R"({"date":"2025-03-10","timeEnd":"12:00"})", "2025-03-10", "2025-03-10",
         {"p 2025-03-10 -"}},
        {"unreadable start: untimed", R"({"date":"2025-03-10","time":"25:00"})", "2025-03-10", "2025-03-10",
         {"p 2025-03-10 -"}},
        {"training with a later dateEnd: first day only",
         R"({"date":"2025-03-10","dateEnd":"2025-03-12","time":"08:00","timeEnd":"09:00"})", "2025-03-10", "2025-03-12",
         {"p 2025-03-10 480-540"}},
        {"tour over three days by its trip end",
         R"({"kind":"Tour","date":"2025-03-10","dateEnd":"2025-03-12","time":"14:00","tripEndTime":"11:00"})",
         "2025-03-09", "2025-03-13", {"p 2025-03-10 840-1440", "p 2025-03-11 0-1440", "p 2025-03-12 0-660"}},
        {"tour without times fills its days", R"({"kind":"Tour","date":"2025-03-10","dateEnd":"2025-03-12"})",
         "2025-03-10", "2025-03-12", {"p 2025-03-10 0-1440", "p 2025-03-11 0-1440", "p 2025-03-12 0-1440"}},
        {"timeEnd before tripEndTime",
         R"({"kind":"Tour","date":"2025-03-10","dateEnd":"2025-03-11","time":"09:00","timeEnd":"16:00","tripEndTime":"11:00"})",
         "2025-03-10", "2025-03-11", {"p 2025-03-10 540-1440", "p 2025-03-11 0-960"}},
        {"tour cut by the range", R"({"kind":"Tour","date":"2025-03-08","dateEnd":"2025-03-12","time":"14:00"})",
         "2025-03-11", "2025-03-13", {"p 2025-03-11 0-1440", "p 2025-03-12 0-1440"}},
        {"one-day tour: single-day rules", R"({"kind":"Tour","date":"2025-03-10","time":"08:00","tripEndTime":"12:00"})",
         "2025-03-10", "2025-03-10", {"p 2025-03-10 480-600"}},
        {"day in German form", R"({"date":"10.3.2025","time":"08:00"})", "2025-03-10", "2025-03-10",
         {"p 2025-03-10 480-600"}},
        {"unreadable date: no block", R"({"date":"bald","time":"08:00"})", "2025-03-10", "2025-03-10", {}},
        {"outside the range", R"({"date":"2025-03-14","time":"08:00"})", "2025-03-10", "2025-03-13", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the whole list, so a surplus day, a missing day or a wrong order fails as well
        // as a wrong time.
        EXPECT_EQ(spans(opsBlocks({{"p", j(c.plan)}}, c.from, c.to, kNow)), c.spans);
    }
}

TEST(OpsBlocks, FieldsOfABlock) {
    // The first plan mixes awkward input on purpose: an empty tourName that must give way to
    // tourType, a dog id stored as a number, and fewer names than guides.
    const DocMap plans{
        {"t1", j(R"({"kind":"Tour","tourName":"","tourType":"Nacht","date":"2025-03-10","time":"18:00","teamName":"Polar",
                   "dogIds":["a",7],"assignedTo":["u1","u2"],"assignedNames":["Anna"],"closed":true})")},
        {"t2", j(R"({"date":"2025-03-10","time":"08:00","tourName":"Kungsleden"})")},
    };
    const auto blocks = opsBlocks(plans, "2025-03-10", "2025-03-10", kNow);
    // A plan gives one block per guide and day: two for t1, one for t2 without any guide.
    ASSERT_EQ(blocks.size(), 3u);
    const auto& a = blockOf(blocks, "t1", "u1");
    EXPECT_EQ(a.tourLabel, "Nacht");
    EXPECT_EQ(a.teamName, "Polar");
    EXPECT_TRUE(a.isTour);
    EXPECT_EQ(a.guideName, "Anna");
    EXPECT_EQ(a.dogIds, (std::vector<std::string>{"a", "7"}));
    // planStart and planEnd carry what the plan itself says: 18:00 is 1080, and the end stays
    // unset although a window without an end is drawn two hours long.
    EXPECT_EQ(a.planStart, 1080);
    EXPECT_EQ(a.planEnd, std::nullopt);
    // The second guide has no entry in assignedNames and so gets an empty name, not the first
    // guide's.
    EXPECT_EQ(blockOf(blocks, "t1", "u2").guideName, "");
    // A training carries no tour label, and a plan without guide has one empty guide.
    const auto& b = blockOf(blocks, "t2");
    EXPECT_EQ(b.tourLabel, "");
    EXPECT_EQ(b.guide, "");
    EXPECT_FALSE(b.isTour);
}

// Overlapping windows are set side by side in lanes, and a shared guide or dog is flagged as a
// conflict. Lanes depend on time alone, whereas conflicts also look at guide, dogs, plan and
// status.
TEST(OpsBlocks, LanesAndConflicts) {
    struct Case {
        const char* what;
        DocMap plans;
        // planId/guide -> lane, lanes, guide conflict, dog conflict
        std::vector<std::tuple<std::string, std::string, int, int, bool, bool>> expect;
    };
    // Windows that merely touch do not overlap: 480-600 and 600-720 both keep lane 0 of 1. In the
    // chain, c starts when a ends and takes lane 0 again, yet all three count two lanes because b
    // links them. Guides of one plan share its dogs without conflict. A done plan keeps its lane
    // but clears the conflict on both sides, and an untimed plan takes no part in either.
    const Case cases[] = {
        {"same guide back to back",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","timeEnd":"10:00","assignedTo":["u1"],"dogIds":["d1"]})")},
          {"b", j(R"({"date":"2025-03-10","time":"10:00","timeEnd":"12:00","assignedTo":["u1"],"dogIds":["d1"]})")}},
         {{"a", "u1", 0, 1, false, false}, {"b", "u1", 0, 1, false, false}}},
        {"three guides in a chain",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","timeEnd":"10:00","assignedTo":["u1"]})")},
          {"b", j(R"({"date":"2025-03-10","time":"09:00","timeEnd":"11:00","assignedTo":["u2"]})")},
          {"c", j(R"({"date":"2025-03-10","time":"10:00","timeEnd":"12:00","assignedTo":["u3"]})")}},
         {{"a", "u1", 0, 2, false, false}, {"b", "u2", 1, 2, false, false}, {"c", "u3", 0, 2, false, false}}},
        {"two guides of one plan share every dog",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","timeEnd":"10:00","assignedTo":["u1","u2"],"dogIds":["d1"]})")}},
         {{"a", "u1", 0, 2, false, false}, {"a", "u2", 1, 2, false, false}}},
        {"overlapping plans share a dog",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","timeEnd":"10:00","assignedTo":["u1"],"dogIds":["d1","d2"]})")},
          {"b", j(R"({"date":"2025-03-10","time":"09:30","timeEnd":"11:00","assignedTo":["u2"],"dogIds":["d2"]})")}},
         {{"a", "u1", 0, 2, false, true}, {"b", "u2", 1, 2, false, true}}},
        {"one of them done",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","timeEnd":"10:00","assignedTo":["u1"],"dogIds":["d1","d2"]})")},
          {"b", j(R"({"date":"2025-03-10","time":"09:30","timeEnd":"11:00","assignedTo":["u1"],"dogIds":["d2"],"status":"durchgeführt"})")}},
         {{"a", "u1", 0, 2, false, false}, {"b", "u1", 1, 2, false, false}}},
        {"same guide overlapping, an untimed plan beside",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","assignedTo":["u1"],"dogIds":["d1"]})")},
          {"b", j(R"({"date":"2025-03-10","time":"09:00","assignedTo":["u1"]})")},
          {"c", j(R"({"date":"2025-03-10","assignedTo":["u1"],"dogIds":["d1"]})")}},
         {{"a", "u1", 0, 2, true, false}, {"b", "u1", 1, 2, true, false}, {"c", "u1", 0, 1, false, false}}},
        {"overdue still conflicts",
         {{"a", j(R"({"date":"2025-03-10","time":"08:00","timeEnd":"10:00","assignedTo":["u1"],"status":"unterwegs"})")},
          {"b", j(R"({"date":"2025-03-10","time":"09:00","timeEnd":"11:00","assignedTo":["u1"]})")}},
         {{"a", "u1", 0, 2, true, false}, {"b", "u1", 1, 2, true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blocks = opsBlocks(c.plans, "2025-03-10", "2025-03-10", kNow);
        // The counts must match first, since the loop below looks up expected blocks and would not
        // notice an extra one.
        ASSERT_EQ(blocks.size(), c.expect.size());
        for (const auto& [plan, guide, lane, lanes, gc, dc] : c.expect) {
            SCOPED_TRACE(plan + "/" + guide);
            // Looks up by plan and guide, because one plan can have several blocks with different
            // lanes.
            const auto& b = blockOf(blocks, plan, guide);
            EXPECT_EQ(b.lane, lane);
            EXPECT_EQ(b.lanes, lanes);
            EXPECT_EQ(b.guideConflict, gc);
            EXPECT_EQ(b.dogConflict, dc);
        }
    }
}

// A tour ending at midnight leaves a block of no length, 0-0, on its last day. It shares guide and
// dog with a plan starting at 0, but an empty window overlaps nothing, so both keep lane 0 of 1
// without a conflict.
TEST(OpsBlocks, MidnightEndStandsAlone) {
    const DocMap plans{
        {"t", j(R"({"kind":"Tour","date":"2025-03-09","dateEnd":"2025-03-10","time":"20:00","timeEnd":"00:00","assignedTo":["u1"],"dogIds":["d1"]})")},
        {"x", j(R"({"date":"2025-03-10","time":"00:00","timeEnd":"01:00","assignedTo":["u1"],"dogIds":["d1"]})")},
    };
    // The range begins on the tour's second day, so its evening block of the 9th is left out and
    // the midnight one is tested alone.
    const auto blocks = opsBlocks(plans, "2025-03-10", "2025-03-10", kNow);
    EXPECT_EQ(spans(blocks), (std::vector<std::string>{"t 2025-03-10 0-0", "x 2025-03-10 0-60"}));
    for (const auto& b : blocks) {
        EXPECT_EQ(b.lane, 0);
        EXPECT_EQ(b.lanes, 1);
        EXPECT_FALSE(b.guideConflict);
        EXPECT_FALSE(b.dogConflict);
    }
}

// The order is day, then timed before untimed, then start, then plan id. So d comes before e at
// the same start, b without a time closes its day, and a comes last by its later day in spite of
// its id.
TEST(OpsBlocks, SortedByDayTimedStartAndPlan) {
    const DocMap plans{
        {"a", j(R"({"date":"2025-03-11","time":"08:00"})")},
        {"b", j(R"({"date":"2025-03-10"})")},
        {"c", j(R"({"date":"2025-03-10","time":"09:00"})")},
        {"d", j(R"({"date":"2025-03-10","time":"08:00"})")},
        {"e", j(R"({"date":"2025-03-10","time":"08:00"})")},
    };
    EXPECT_EQ(spans(opsBlocks(plans, "2025-03-10", "2025-03-11", kNow)),
              (std::vector<std::string>{"d 2025-03-10 480-600", "e 2025-03-10 480-600", "c 2025-03-10 540-660",
                                        "b 2025-03-10 -", "a 2025-03-11 480-600"}));
}

// Status follows the plan's own status value first; the clock matters just for a plan that is
// under way, which turns overdue once its end has passed.
TEST(OpsStatus, ByStatusEndAndClock) {
    struct Case { const char* what; const char* plan; OpsStatus status; };
    // Now is noon on the 10th. An end at 11:59 is overdue, while an end at exactly 12:00 still
    // counts as running. The end time belongs to dateEnd where there is one, for trainings too.
    // With no date, no timeEnd or a trip end alone there is nothing to be late against, so the
    // plan stays running, and an unknown status value counts as planned.
    const Case cases[] = {
        {"missing status", R"({"date":"2025-03-10"})", OpsStatus::planned},
        {"planned", R"({"date":"2025-03-10","status":"geplant"})", OpsStatus::planned},
        {"other value", R"({"date":"2025-03-10","status":"abgesagt"})", OpsStatus::planned},
        {"done", R"({"date":"2025-03-01","status":"durchgeführt"})", OpsStatus::done},
        {"running without end", R"({"date":"2025-03-09","status":"unterwegs"})", OpsStatus::running},
        {"past its end", R"({"date":"2025-03-10","timeEnd":"11:59","status":"unterwegs"})", OpsStatus::overdue},
        {"at its end", R"({"date":"2025-03-10","timeEnd":"12:00","status":"unterwegs"})", OpsStatus::running},
        {"end on the last day", R"({"date":"2025-03-09","dateEnd":"2025-03-10","timeEnd":"13:00","status":"unterwegs"})",
         OpsStatus::running},
        {"training by its dateEnd too", R"({"date":"2025-03-08","dateEnd":"2025-03-09","timeEnd":"20:00","status":"unterwegs"})",
         OpsStatus::overdue},
        {"trip end alone never overdue",
         R"({"kind":"Tour","date":"2025-03-08","dateEnd":"2025-03-09","tripEndTime":"10:00","status":"unterwegs"})",
         OpsStatus::running},
        {"no date", R"({"timeEnd":"08:00","status":"unterwegs"})", OpsStatus::running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(opsStatus(j(c.plan), kNow), c.status);
    }
}

// Counts different dogs, not blocks. Plan a has two guides and thus two blocks with d1 and d2, the
// untimed b adds d3, and d4 is left out because its plan is done: three dogs on the 10th.
TEST(OpsDogsOnDay, DistinctDogsOfOpenPlans) {
    const DocMap plans{
        {"a", j(R"({"date":"2025-03-10","time":"08:00","assignedTo":["u1","u2"],"dogIds":["d1","d2"]})")},
        {"b", j(R"({"date":"2025-03-10","dogIds":["d2","d3"]})")},
        {"c", j(R"({"date":"2025-03-10","time":"09:00","dogIds":["d4"],"status":"durchgeführt"})")},
        {"d", j(R"({"date":"2025-03-11","time":"09:00","dogIds":["d5"]})")},
    };
    const auto blocks = opsBlocks(plans, "2025-03-10", "2025-03-11", kNow);
    EXPECT_EQ(opsDogsOnDay(blocks, "2025-03-10"), 3);
    EXPECT_EQ(opsDogsOnDay(blocks, "2025-03-11"), 1);
    // A day without blocks counts zero, even one outside the range the blocks were built for.
    EXPECT_EQ(opsDogsOnDay(blocks, "2025-03-12"), 0);
}

TEST(OpsPage, HoursScrollGuidesAndTimeTexts) {
    // The range covers three days so that the tours below are seen from first to last day.
    auto blocksOf = [](const char* plan) { return opsBlocks({{"p", j(plan)}}, "2025-03-10", "2025-03-12", kNow); };
    // Without blocks the page shows 7 to 19. Blocks may widen these hours but never narrow them,
    // rounded out to full hours: 05:30 gives 5, 19:10 gives 20, and a start at 23:00 is capped at
    // 24.
    EXPECT_EQ(opsHours({}), (OpsHours{7, 19}));
    EXPECT_EQ(opsHours(blocksOf(R"({"date":"2025-03-10","time":"05:30","timeEnd":"07:00"})")), (OpsHours{5, 19}));
    EXPECT_EQ(opsHours(blocksOf(R"({"date":"2025-03-10","time":"18:00","timeEnd":"19:10"})")), (OpsHours{7, 20}));
    EXPECT_EQ(opsHours(blocksOf(R"({"date":"2025-03-10","time":"23:00"})")), (OpsHours{7, 24}));

    // An hour is 64 high and the target leaves one hour visible above the first start: 09:00 on a
    // page from 7 gives 2 × 64 - 64 = 64. For 07:30 the sum would be negative, so it stays at 0.
    // Untimed blocks give no target.
    EXPECT_EQ(opsScrollTarget(blocksOf(R"({"date":"2025-03-10","time":"09:00"})"), 7), 64);
    EXPECT_EQ(opsScrollTarget(blocksOf(R"({"date":"2025-03-10","time":"07:30"})"), 7), 0);
    EXPECT_EQ(opsScrollTarget(blocksOf(R"({"date":"2025-03-10"})"), 7), std::nullopt);
    // The tour's later days start at 0 only because they continue it.
    EXPECT_EQ(opsScrollTarget(blocksOf(R"({"kind":"Tour","date":"2025-03-10","dateEnd":"2025-03-12","time":"14:00"})"), 7),
              6 * 64);

    // Each guide is listed once, in order of id. The first plan has an empty name for u2, so the
    // name must come from the second plan, and the plan without a guide adds no entry.
    const auto guides = opsGuides(opsBlocks(
        {{"a", j(R"({"date":"2025-03-10","assignedTo":["u2","u1"],"assignedNames":["","Uwe"]})")},
         {"b", j(R"({"date":"2025-03-10","assignedTo":["u2"],"assignedNames":["Berta"]})")},
         {"c", j(R"({"date":"2025-03-10"})")}},
        "2025-03-10", "2025-03-10", kNow));
    EXPECT_EQ(guides, (std::vector<std::pair<std::string, std::string>>{{"u1", "Uwe"}, {"u2", "Berta"}}));

    struct Case { const char* what; const char* plan; std::vector<QString> texts; };
    // An end is shown just when the plan's own end is usable, so an assumed length shows the start
    // alone. On a tour, each day's text leaves out the date of a time that falls on that day: the
    // first day drops 10.03., the last drops 12.03., and the middle day names both. Without times
    // the end date is kept on the last day too.
    const Case cases[] = {
        {"start and end", R"({"date":"2025-03-10","time":"08:00","timeEnd":"09:30"})", {"08:00–09:30"}},
        {"assumed length shows the start", R"({"date":"2025-03-10","time":"08:00"})", {"08:00"}},
        {"end before start", R"({"date":"2025-03-10","time":"10:00","timeEnd":"09:00"})", {"10:00"}},
        {"untimed", R"({"date":"2025-03-10"})", {""}},
        {"tour with times",
         R"({"kind":"Tour","date":"2025-03-10","dateEnd":"2025-03-12","time":"14:00","tripEndTime":"11:00"})",
         {"14:00 → 12.03. 11:00", "10.03. 14:00 → 12.03. 11:00", "10.03. 14:00 → 11:00"}},
        {"tour without times", R"({"kind":"Tour","date":"2025-03-10","dateEnd":"2025-03-11"})",
         {"→ 11.03.", "10.03. → 11.03."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QString> texts;
        // Texts are gathered in block order, which here is day order, so the expected list reads
        // from the tour's first day to its last.
        for (const auto& b : blocksOf(c.plan)) texts.push_back(opsTimeText(b));
        EXPECT_EQ(texts, c.texts);
    }
}

// A mark is true when a plan's newest report has gone silent, false when it is recent or paused,
// and missing when no report counts.
TEST(OpsLiveMarks, FreshReportsBySilence) {
    const long long now = kNow.toMSecsSinceEpoch();
    // Builds a report by its age instead of its time; a negative age puts it ahead of the clock.
    auto pos = [now](const char* plan, long long ageMs, bool paused = false) {
        training::LivePos p;
        p.planId = plan;
        p.atMs = now - ageMs;
        p.paused = paused;
        return p;
    };
    // Two minutes is still fresh and four is silent. Exactly two hours keeps a mark, one second
    // more drops it. A report 61 seconds ahead of the clock and one without a plan id give none.
    // Several reports of one plan go by the newest: "mixed" has one a second old and is fresh,
    // while both of "silent2" are over three minutes old.
    const auto marks = opsLiveMarks({pos("p2m", 120000), pos("p4m", 240000), pos("p2h1s", 7201000),
                                     pos("p2h", 7200000), pos("pause", 1800000, true), pos("ahead", -61000),
                                     pos("", 1000), pos("mixed", 240000), pos("mixed", 1000), pos("mixed", 300000),
                                     pos("silent2", 200000), pos("silent2", 400000)},
                                    now);
    // Comparing whole maps also proves that the dropped reports left no key behind.
    const std::map<std::string, bool> expected{{"p2m", false}, {"p4m", true},     {"p2h", true},
                                               {"pause", false}, {"mixed", false}, {"silent2", true}};
    EXPECT_EQ(marks, expected);
}
