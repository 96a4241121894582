/*
 * Checks the two stages behind a printed plan table: which documents of a map qualify for a date
 * range and kind filter, and how chosen documents become rows of seven texts with headings and a
 * subtitle. The selection cases reduce each result to its `note` values, so comparing one string
 * vector checks membership and order together. Row texts depend on the shared application
 * settings, because the units decide the distance cell.
 */
#include "training/plan_print.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>
#include <map>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

// Names of the plans qualifying, in order.
std::vector<std::string> picked(const DocMap& plans, const char* first, const char* last, const char* kinds) {
    std::vector<std::string> out;
    for (const auto& p : plannedEntries(plans, first, last, kinds)) out.push_back(str(p, "note"));
    return out;
}

// An id outside the map gives an empty name, which lets the row test use "x9" as a dog nobody can
// name.
std::string dogName(const std::string& id) {
    static const std::map<std::string, std::string> names{{"d1", "Aki"}, {"d2", "Balu"}, {"d3", "Cora"},
                                                          {"g1", "Gastwuff 🎫"}};
    auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
}

// The reset runs on both sides of a test: before it, so settings left by other tests don't change
// the texts, and after it, so the switch to "us" units doesn't leak out.
struct PlanPrint : ::testing::Test {
    PlanPrint() { AppSettings::instance().resetForTests(); }
    ~PlanPrint() override { AppSettings::instance().resetForTests(); }
};

}  // namespace

TEST_F(PlanPrint, WhichPlansQualify) {
    // Week 1: Mon 2025-03-10 … Sun 03-16; week 2: Mon 03-17 … Sun 03-23.
    DocMap plans{
        {"a", j(R"({"note":"friday-monday tour","kind":"Tour","status":"geplant","date":"2025-03-14","dateEnd":"2025-03-17"})")},
        {"b", j(R"({"note":"running","status":"unterwegs","date":"2025-03-11","time":"09:00"})")},
        {"c", j(R"({"note":"done","status":"durchgeführt","date":"2025-03-11"})")},
        {"d", j(R"({"note":"no status","date":"2025-03-11"})")},
        {"e", j(R"({"note":"no kind","status":"geplant","date":"2025-03-11"})")},
        {"f", j(R"({"note":"no date","status":"geplant"})")},
        {"g", j(R"({"note":"end before date","status":"geplant","date":"2025-03-09","dateEnd":"2025-03-01"})")},
        {"h", j(R"({"note":"training","kind":"Training","status":"geplant","date":"2025-03-16","time":"07:00"})")},
    };
    // Five plans drop out or in by rule: "done" has the wrong status, "no status" has none, "no
    // date" can't be placed, and "end before date" counts only for 03-09. The rest come by date,
    // then time, so the untimed plan of 03-11 precedes the one at 09:00.
    EXPECT_EQ(picked(plans, "2025-03-10", "2025-03-16", "both"),
              (std::vector<std::string>{"no kind", "running", "friday-monday tour", "training"}));
    // The tour starts in week 1 but still reaches this range with its last day, 03-17.
    EXPECT_EQ(picked(plans, "2025-03-17", "2025-03-23", "both"), (std::vector<std::string>{"friday-monday tour"}));
    // One-day ranges also hit the tour's middle days, where neither its start nor its end lies
    // inside the range.
    for (const char* day : {"2025-03-14", "2025-03-15", "2025-03-16", "2025-03-17"}) {
        SCOPED_TRACE(day);
        const auto got = picked(plans, day, day, "Tour");
        EXPECT_EQ(got, (std::vector<std::string>{"friday-monday tour"}));
    }
    EXPECT_TRUE(picked(plans, "2025-03-18", "2025-03-18", "Tour").empty());
    // Plans without a `kind` count as trainings, so "no kind" and "running" pass this filter.
    EXPECT_EQ(picked(plans, "2025-03-10", "2025-03-16", "Training"),
              (std::vector<std::string>{"no kind", "running", "training"}));
    // An end earlier than the start is ignored, and the plan is found on its own `date`.
    EXPECT_EQ(picked(plans, "2025-03-09", "2025-03-09", "both"), (std::vector<std::string>{"end before date"}));
}

TEST_F(PlanPrint, RowsHeadsAndSubtitle) {
    const std::vector<Doc> plans{
        j(R"({"kind":"Tour","date":"2025-03-14","dateEnd":"2025-03-17","time":"09:00","timeEnd":"16:00","tourName":"Seenrunde",
              "dogIds":["d1","d2","d3","g1"],"plannedKm":42.5,"assignedNames":["Anna","","Bert"]})"),
        j(R"({"kind":"Tour","date":"2025-03-14","dateEnd":"2025-03-14","tourType":"Tagestour","dogIds":[],"plannedKm":"12"})"),
        j(R"({"kind":"Tour","date":"2025-03-14","distKm":12})"),
        j(R"({"date":"2025-03-11","time":"07:30","teamName":"Stamm","dogIds":["d1","x9"],"distKm":12.46})"),
        j(R"({"kind":"Training","date":"2025-03-11","plannedKm":0,"distKm":8})"),
    };
    // With the last argument false the dogs cell is a count of ids; the blank entry between Anna
    // and Bert leaves no gap in the names.
    const auto off = planPrintRows(plans, dogName, false);
    ASSERT_EQ(off.size(), 5u);
    EXPECT_EQ(off[0], (QStringList{"14.03.2025 – 17.03.2025", "09:00–16:00", "Tour", "Seenrunde", "4", "42,5 km", "Anna, Bert"}));
    EXPECT_EQ(off[1], (QStringList{"14.03.2025", "", "Tour", "Tagestour", "0", "", ""}));
    // A tour takes no distKm; a text km or 0 leaves the cell empty.
    EXPECT_EQ(off[2], (QStringList{"14.03.2025", "", "Tour", "Tour", "0", "", ""}));
    // A training without `plannedKm` falls back to `distKm`, here 12.46 rounded to 12,5. The count
    // of 2 includes the unknown "x9".
    EXPECT_EQ(off[3], (QStringList{"11.03.2025", "07:30", "Training", "Stamm", "2", "12,5 km", ""}));
    // A `plannedKm` of 0 is present, so it blocks the fallback to the 8 in `distKm`.
    EXPECT_EQ(off[4], (QStringList{"11.03.2025", "", "Training", "Training", "0", "", ""}));
    const auto on = planPrintRows(plans, dogName, true);
    EXPECT_EQ(on[0][4], "Aki, Balu, Cora, Gastwuff 🎫");
    // "x9" has no name and is left out without a stray comma.
    EXPECT_EQ(on[3][4], "Aki");

    AppSettings::instance().setUnits("us");
    // 42.5 km / 1.609 = 26.4 miles; the rows must be built again after the switch, as the earlier
    // ones are finished texts.
    EXPECT_EQ(planPrintRows({plans[0]}, dogName, false)[0][5], "26,4 mi");

    EXPECT_EQ(planPrintHeads(), (QStringList{"Datum", "Zeit", "Art", "Vurizaz / Tour", "Hunde", "Geplante km", "Zuständig"}));
    EXPECT_EQ(planPrintSubtitle("2025-03-10", "2025-03-16", "both"), "10.03.2025 – 16.03.2025 · Trainings und Touren");
    EXPECT_EQ(planPrintSubtitle("2025-03-12", "2025-03-12", "Training"), "12.03.2025 · nur Trainings");
    EXPECT_EQ(planPrintSubtitle("2025-03-12", "2025-03-13", "Tour"), "12.03.2025 – 13.03.2025 · nur Touren");
}
