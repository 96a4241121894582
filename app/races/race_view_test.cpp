/*
 * Pins down what the race view functions return for small hand-written inputs. `j` turns JSON text
 * into documents for the placement and overview tests, while the form test fills one input struct
 * and changes it step by step, so later checks run with the earlier values still set. Tests whose
 * texts depend on the application settings reset that shared object first, so a setting left by
 * another test cannot alter them.
 */
#include "races/race_view.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

using zelvori::tests::j;

}  // namespace

TEST(RaceView, ClockOfStoredInstants) {
    // The tests run in Central European time.
    EXPECT_EQ(fmtClock(0), QStringLiteral("01:00"));
    // 6 h 5 min 59.9999 s in UTC is one hour later here, 07:05; rounding the fraction up would
    // show 07:06.
    EXPECT_EQ(fmtClock(6 * 3600000.0 + 5 * 60000.0 + 59999.9), QStringLiteral("07:05"));
    EXPECT_EQ(fmtClock(1751342400000.0), QStringLiteral("06:00"));  // 2025-07-01 04:00 UTC, summer time
}

TEST(RaceView, ElevationProfilePlacement) {
    const double W = 416, H = 140;
    struct Case { const char* what; const char* profile; std::size_t points; };
    const Case empty[] = {
        {"no elevations", R"([{"d":0},{"d":1,"ele":null}])", 0},
        {"one elevation", R"([{"d":0,"ele":100},{"d":1}])", 0},
        {"not a list", R"({"d":0})", 0},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(elevationPoints(j(c.profile), W, H).size(), c.points);
    }

    // Flat: along the bottom margin, start at the left margin.
    auto flat = elevationPoints(j(R"([{"d":0,"ele":500},{"d":2,"ele":500},{"d":4,"ele":500}])"), W, H);
    ASSERT_EQ(flat.size(), 3u);
    // With equal elevations there is no height range to divide by; the points must still get a
    // finite y, here 140 − 8 = 132.
    for (const auto& p : flat) EXPECT_DOUBLE_EQ(p.y(), H - 8);
    EXPECT_DOUBLE_EQ(flat.front().x(), 8);
    EXPECT_DOUBLE_EQ(flat.back().x(), W - 8);

    // A last d of 0.6 (below 1) reaches 60 % of the drawable width; highest at the top margin.
    auto short_ = elevationPoints(j(R"([{"d":0,"ele":100},{"d":0.3},{"d":0.6,"ele":150}])"), W, H);
    ASSERT_EQ(short_.size(), 2u);
    // 0.6 × 400 + 8 = 248. Dividing by the last d itself would put the point at 408.
    EXPECT_DOUBLE_EQ(short_.back().x(), 0.6 * (W - 16) + 8);
    EXPECT_DOUBLE_EQ(short_.back().y(), 8);
    EXPECT_DOUBLE_EQ(short_.front().y(), H - 8);
}

TEST(RaceView, TrackSketchPlacement) {
    const double W = 600, H = 170;
    EXPECT_TRUE(trackPoints(j(R"([{"lat":62.5,"lon":11.3}])"), W, H).empty());

    auto same = trackPoints(j(R"([{"lat":62.5,"lon":11.3},{"lat":62.5,"lon":11.3},{"lat":62.5,"lon":11.3}])"), W, H);
    ASSERT_EQ(same.size(), 3u);
    // Coinciding points span nothing on either axis, so there is no extent to scale by; they land
    // on the margin corner.
    for (const auto& p : same) EXPECT_EQ(p, QPointF(6, 6));

    // East–west in a wide band: full length across a square of H − 12, not the width.
    auto eastWest = trackPoints(j(R"([{"lat":0,"lon":10},{"lat":0,"lon":10.5},{"lat":0,"lon":11}])"), W, H);
    ASSERT_EQ(eastWest.size(), 3u);
    EXPECT_DOUBLE_EQ(eastWest.front().x(), 6);
    EXPECT_NEAR(eastWest.back().x(), 6 + H - 12, 1e-9);
    EXPECT_NEAR(eastWest[1].x(), 6 + (H - 12) / 2, 1e-9);
    for (const auto& p : eastWest) EXPECT_DOUBLE_EQ(p.y(), 6);

    // North up: the northern point at the top.
    auto northSouth = trackPoints(j(R"([{"lat":60,"lon":10},{"lat":60.1,"lon":10}])"), W, H);
    // Screen y grows downwards, so the more northern point needs the smaller y.
    EXPECT_GT(northSouth[0].y(), northSouth[1].y());
    EXPECT_NEAR(northSouth[0].y(), 6 + H - 12, 1e-9);
}

TEST(RaceView, ListTabByStatus) {
    struct Case { const char* status; const char* tab; };
    const Case cases[] = {{"Geplant", "upcoming"}, {"Vorbereitung", "upcoming"}, {"Ready", "upcoming"}, {"Laufend", "live"},
                          {"Beendet", "done"},    {"DNS", "done"},           {"DNF", "done"},        {"DSQ", "done"},
                          {"Foo", ""},            {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(raceListTab(Doc{{"status", c.status}}), c.tab);
    }
    EXPECT_EQ(raceListTab(Doc{{"name", "x"}}), "");
}

TEST(RaceView, OverviewLines) {
    AppSettings::instance().resetForTests();
    struct Case { const char* what; const char* race; QStringList lines; };
    // Zero dog limits and an empty country count as not filled. In the last case the JSON keys
    // stand in another order than the expected lines, so the order must come from the function and
    // not from the document.
    const Case cases[] = {
        {"nothing filled", R"({"maxDogs":0,"minDogsFinish":0,"country":""})", {}},
        {"location and Norway", R"({"location":"Røros","country":"NO"})", {"Røros, Norwegen"}},
        {"location alone", R"({"location":"Røros"})", {"Røros"}},
        {"other country alone", R"({"country":"OTHER","countryOther":"Lappland"})", {"Lappland"}},
        {"type Other and dog limits", R"({"raceType":"Other","maxDogs":8,"minDogsFinish":0})",
         {"Rennart: Sonstige", "Maximale Hunde am Start: 8"}},
        {"all in order",
         R"({"notes":"Notiz","website":"w.no","minDogsFinish":4,"regDeadline":"2026-01-15","bib":"12","category":"C",
             "raceType":"Stage Race","class":"8 Hunde","organizer":"Verein","location":"Alta"})",
         {"Veranstalter: Verein", "Alta", "Rennklasse: 8 Hunde", "Rennart: Stage Race", "Kategorie: C", "Startnummer / BIB: 12",
          "Anmeldefrist: 15.01.2026", "Minimale Hunde im Ziel: 4", "Website: w.no", "Notiz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raceOverviewLines(j(c.race)), c.lines);
    }
}

TEST(RaceView, FormFields) {
    AppSettings::instance().resetForTests();
    RaceFormInput in;
    in.name = "  Polar Cup ";
    in.startDate = "2026-02-06";
    in.raceType = "Sprint";
    in.status = "Geplant";
    in.country = "SE";
    in.countryOther = "Lappland";
    const Doc d = raceFormFields(in);
    std::vector<std::string> keys;
    // Collected in iteration order; the expected list is not alphabetical, so the comparison also
    // needs Doc to keep insertion order.
    for (const auto& [k, v] : d.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "organizer", "website", "location", "country", "countryOther", "startDate",
                                              "startTime", "class", "category", "distance", "unit", "raceType", "maxDogs",
                                              "minDogsFinish", "bib", "regDeadline", "status", "notes"}));
    EXPECT_EQ(d["name"], "Polar Cup");
    EXPECT_EQ(d["countryOther"], "");  // only kept for "OTHER"
    EXPECT_EQ(d["distance"], "");
    EXPECT_EQ(d["unit"], "km");
    // Checked apart from the value because a floating 0.0 would also compare equal to 0.
    EXPECT_TRUE(d["maxDogs"].is_number_integer());
    EXPECT_EQ(d["maxDogs"], 0);

    struct Case { const char* typed; Doc stored; };
    // A decimal comma is accepted and outer blanks are ignored; text that is not wholly a number
    // is stored as empty text, not as 0.
    const Case distances[] = {{"42,5", 42.5}, {"ca. 40", ""}, {" 30 ", 30.0}};
    for (const auto& c : distances) {
        SCOPED_TRACE(c.typed);
        in.distance = QString::fromUtf8(c.typed);
        EXPECT_EQ(raceFormFields(in)["distance"], c.stored);
    }
    struct Whole { const char* typed; long long n; };
    // Unlike the distance, text that is no whole number becomes 0 here: "8,5" gives 0, not 8. A
    // minus sign is accepted.
    for (const Whole& w : {Whole{"8", 8}, Whole{" 12 ", 12}, Whole{"8,5", 0}, Whole{"acht", 0}, Whole{"-2", -2}}) {
        SCOPED_TRACE(w.typed);
        in.maxDogs = QString::fromUtf8(w.typed);
        EXPECT_EQ(raceFormFields(in)["maxDogs"], w.n);
    }
    in.distance = QStringLiteral("42,2");
    // The typed 42,2 is a rounded view of 42.195; with the stored value passed in, that one is
    // written, so saving an untouched field loses no digits.
    EXPECT_EQ(raceFormFields(in, Doc(42.195))["distance"], 42.195);
}
