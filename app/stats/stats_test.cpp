/*
 * Checks the statistics functions on small hand-made documents whose expected figures can be
 * worked out by hand. The parsing and window tests run tables of cases, each traced by its text or
 * label so a failure names its case. The season and dog tests build trainings with a shared helper
 * and then add the fields that matter. The last test rebuilds the per-dog path beside the full
 * scan and requires equal results, so a change to one path alone shows up here.
 */
#include "stats/stats.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::stats;

namespace {

using zelvori::tests::j;

// The windows use only the date; noon keeps it well away from midnight.
QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// A finished training by default, with neither team name, kind, positions nor per-dog distances;
// tests add those afterwards. Passing another status makes a run that must not count.
Doc run(const char* date, std::vector<std::string> dogs, double km, const char* status = "durchgeführt") {
    Doc t = Doc::object();
    t["date"] = date;
    t["status"] = status;
    t["distKm"] = km;
    t["dogIds"] = dogs;
    return t;
}

}  // namespace

// Pins how loosely written rations are read, including text without any number.
TEST(ParseFeedGrams, FreeTextRations) {
    struct Case { const char* text; std::optional<double> grams; };
    // "9" and "10" sit on either side of the limit for bare numbers. "1 kilo" has no recognised
    // unit, so the same limit makes it 1000 g. In "1.000 g" the point is a decimal point, giving 1
    // g.
    const Case cases[] = {
        {"2x 300g", 600},   {"2 × 300 g", 600},  {"0,5 kg", 500}, {"0.5", 500},
        {"400", 400},       {"9", 9000},         {"10", 10},      {"3 x 2", 6000},
        {"500 gr", 500},    {"1 kilo", 1000},    {"1.000 g", 1},  {"200 g, abends 300 g", 200},
        {"0,5 KG", 500},    {"2X 300G", 600},    {"etwas Trockenfutter", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto g = parseFeedGrams(Doc(c.text));
        // Must be an assertion that stops the test: the expected value is dereferenced below
        // whenever a result exists.
        ASSERT_EQ(g.has_value(), c.grams.has_value());
        if (g) {
            EXPECT_DOUBLE_EQ(*g, *c.grams);
        }
    }
    // A ration stored as a number is turned into text first and gives the same grams; a null
    // document holds no digits and gives nothing.
    EXPECT_DOUBLE_EQ(parseFeedGrams(Doc(400)).value_or(0), 400);
    EXPECT_FALSE(parseFeedGrams(Doc()));
}

TEST(FeedSummary, CountsActiveDogsAndTypes) {
    // Dogs e, f and g are out, by status or by death day. Dogs c and h are active, but an empty
    // ration and one of 0 g do not count as feed.
    DocMap dogs = {
        {"a", j(R"({"feed":"300 g","feedType":"Trocken"})")},
        {"b", j(R"({"feed":"400 g"})")},
        {"c", j(R"({"feed":"","feedType":"Trocken"})")},
        {"d", j(R"({"feed":"0,5 kg","feedType":"Trocken"})")},
        {"e", j(R"({"feed":"1 kg","status":"Verstorben"})")},
        {"f", j(R"({"feed":"1 kg","status":"Abgegeben"})")},
        {"g", j(R"({"feed":"1 kg","death":"2025-01-02"})")},
        {"h", j(R"({"feed":"0 g","feedType":"Nass"})")},
    };
    const FeedSummary f = feedSummary(dogs);
    EXPECT_EQ(f.activeDogs, 5);  // a, b, c, d, h
    EXPECT_EQ(f.withFeed, 3);
    EXPECT_NEAR(f.kgDay, 1.2, 1e-9);
    ASSERT_EQ(f.byType.size(), 2u);
    // Dog a is met first, so its type leads. It sums 300 g from a and 500 g from d.
    EXPECT_EQ(f.byType[0].first, "Trocken");
    EXPECT_NEAR(f.byType[0].second, 0.8, 1e-9);
    // Dog b has no feedType, so its 400 g fall under the dash.
    EXPECT_EQ(f.byType[1].first, "–");
    EXPECT_NEAR(f.byType[1].second, 0.4, 1e-9);
    EXPECT_EQ(feedSummary({}).activeDogs, 0);
}

TEST(PeriodRange, Windows) {
    struct Case { const char* what; const char* period; QDateTime now; int month; const char* from; const char* to; };
    // The month case goes back 29 days from 10 March across a 28-day February to 9 February. A
    // period text that is not recognised falls back to today alone.
    const Case cases[] = {
        {"week", "week", at(2025, 3, 10), 10, "2025-03-04", "2025-03-10"},
        {"month over a month end", "month", at(2025, 3, 10), 10, "2025-02-09", "2025-03-10"},
        {"day", "day", at(2025, 3, 10), 10, "2025-03-10", "2025-03-10"},
        {"unknown period", "year", at(2025, 3, 10), 10, "2025-03-10", "2025-03-10"},
        {"season before its month", "season", at(2025, 9, 30), 10, "2024-10-01", "2025-09-30"},
        {"season on its first day", "season", at(2025, 10, 1), 10, "2025-10-01", "2025-10-01"},
        {"season from January", "season", at(2025, 1, 1), 1, "2025-01-01", "2025-01-01"},
        {"week over a clock change", "week", at(2025, 3, 31), 10, "2025-03-25", "2025-03-31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DayWindow w = periodRange(c.period, c.now, c.month);
        EXPECT_EQ(w.from, c.from);
        EXPECT_EQ(w.to, c.to);
    }
}

TEST(PrevSeason, SameStretchOneYearEarlier) {
    struct Case { const char* what; QDateTime now; int month; const char* from; const char* to; };
    // Both leap day cases start from 2028-02-29, which maps to 2027-03-01. With a season from
    // October that day is kept; with one from March it lies past the previous season's end and is
    // cut to 2027-02-28.
    const Case cases[] = {
        {"mid season", at(2025, 12, 15), 10, "2024-10-01", "2024-12-15"},
        {"capped at the season's end", at(2028, 2, 29), 3, "2026-03-01", "2027-02-28"},
        {"29 February inside the season", at(2028, 2, 29), 10, "2026-10-01", "2027-03-01"},
        {"first day", at(2025, 10, 1), 10, "2024-10-01", "2024-10-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DayWindow w = prevSeason(c.now, c.month);
        EXPECT_EQ(w.from, c.from);
        EXPECT_EQ(w.to, c.to);
    }
}

TEST(Km, OwnDistanceOnly) {
    struct Case { const char* doc; double km; };
    // Text with a decimal comma gives 0 here, although a dog's own distance in dogKm may use one.
    // The field "dist" is not read at all.
    const Case cases[] = {
        {R"({"distKm":12.5})", 12.5}, {R"({"distKm":" 12.5 "})", 12.5}, {R"({"distKm":"12,5"})", 0},
        {R"({"dist":"8"})", 0},       {R"({"distKm":"abc"})", 0},      {R"({})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_DOUBLE_EQ(_km(j(c.doc)), c.km);
    }
}

// Four of the six trainings count, on three different days: t5 is only planned and t6 lies one day
// past the window.
TEST(SeasonSummary, DaysRunsDogsAndPositions) {
    DocMap t;
    t["t1"] = run("2025-03-01", {"a", "b"}, 10);
    t["t2"] = run("2025-03-01", {"a"}, 5);
    t["t3"] = run("2025-03-05", {"a", "b"}, 20);
    t["t3"]["dogKm"] = j(R"({"b":0})");  // swapped out
    t["t3"]["positions"] = j(R"({"a":"Leader","b":"Team 3"})");
    t["t4"] = run("2025-04-02", {"b"}, 8);
    t["t4"]["positions"] = j(R"({"b":"Team 1","x":"Wheel"})");
    t["t5"] = run("2025-03-06", {"a"}, 99, "geplant");
    t["t6"] = run("2025-04-11", {"a"}, 99);  // after the window
    const SeasonSummary s = seasonSummary(t, "2025-03-01", "2025-04-10");
    EXPECT_EQ(s.runs, 4);
    EXPECT_EQ(s.activeDays, 3);
    EXPECT_EQ(s.restDays, 41 - 3);
    // 10 + 5 + 20 + 8; the 20 km of t3 count in full although b was swapped out.
    EXPECT_DOUBLE_EQ(s.totalKm, 43);
    EXPECT_EQ(s.dogCount, 2);
    EXPECT_DOUBLE_EQ(s.kmByDog.at("a"), 35);
    // 10 from t1 and 8 from t4; t3 adds nothing for b.
    EXPECT_DOUBLE_EQ(s.kmByDog.at("b"), 18);
    // Two dogs in t1 and one each in t2, t3 and t4.
    EXPECT_EQ(s.dogRuns, 5);
    EXPECT_DOUBLE_EQ(s.kmByMonth.at("2025-03"), 35);
    EXPECT_DOUBLE_EQ(s.kmByMonth.at("2025-04"), 8);
    // Positions count even for b in t3, which did not run, and for x in t4, which is not in
    // dogIds.
    EXPECT_EQ(s.positionCounts, (std::map<std::string, int>{{"Leader", 1}, {"Team", 2}, {"Wheel", 1}}));

    DocMap ten;
    ten["1"] = run("2025-01-01", {}, 1);
    ten["2"] = run("2025-01-04", {}, 1);
    ten["3"] = run("2025-01-10", {}, 1);
    EXPECT_EQ(seasonSummary(ten, "2025-01-01", "2025-01-10").restDays, 7);
    const SeasonSummary none = seasonSummary({}, "2025-01-01", "2025-01-01");
    // With no trainings, the single day of the window is a rest day.
    EXPECT_EQ(none.restDays, 1);
    EXPECT_EQ(none.runs, 0);
}

// Covers who is listed: c died without running, and e was given away and has a distance of 0 in
// its only run, so both are absent.
TEST(DogStats, ListingAndOrder) {
    DocMap dogs = {
        {"a", j(R"({"name":"Aki"})")},
        {"b", j(R"({"name":"Balu","status":"Verstorben"})")},
        {"c", j(R"({"name":"Cira","status":"Verstorben"})")},
        {"d", j(R"({"name":"Dox","death":"2025-01-01","status":"Aktiv"})")},
        {"e", j(R"({"name":"Eno","status":"Abgegeben"})")},
    };
    DocMap t;
    t["t1"] = run("2025-03-01", {"a", "b"}, 10);
    t["t1"]["teamName"] = "Rot";
    t["t2"] = run("2025-03-03", {"a"}, 15);
    t["t2"]["kind"] = "Tour";
    t["t3"] = run("2025-03-02", {"b", "e"}, 40);
    t["t3"]["dogKm"] = j(R"({"e":0})");
    // This dog is not in the register, so its 100 km must not appear in the list.
    t["t4"] = run("2025-03-04", {"gone"}, 100);
    const auto list = dogStats(dogs, t, "2025-03-01", "2025-03-10");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].dogId, "b");  // dead, but ran
    EXPECT_DOUBLE_EQ(list[0].km, 50);
    EXPECT_EQ(list[0].runs, 2);
    // The empty text also shows that "Rot" from the older t1 is not carried over.
    EXPECT_EQ(list[0].lastTeam, "");  // newest run has neither team nor kind
    EXPECT_EQ(list[1].dogId, "a");
    EXPECT_DOUBLE_EQ(list[1].km, 25);
    // t2 has no team name, so its kind stands in.
    EXPECT_EQ(list[1].lastTeam, "Tour");
    EXPECT_EQ(list[2].dogId, "d");  // death day without the status
    EXPECT_EQ(list[2].runs, 0);

    // Once a team name is present, it takes precedence over the kind.
    t["t2"]["teamName"] = "Blau";
    EXPECT_EQ(dogStats(dogs, t, "2025-03-01", "2025-03-10")[1].lastTeam, "Blau");
}

// The page reads each dog's runs from the per-dog index (its trainings from the
// window's first day on, in id order); that must give what the scan of all runs gives.
TEST(DogStats, OneDogFromItsOwnRunsAgreesWithTheScan) {
    DocMap dogs = {
        {"a", j(R"({"name":"Aki"})")},
        {"b", j(R"({"name":"Balu","status":"Verstorben"})")},
        {"c", j(R"({"name":"Cira","status":"Abgegeben"})")},
        {"d", j(R"({"name":"Dox"})")},
    };
    DocMap t;
    t["t1"] = run("2025-03-01", {"a", "b"}, 10);
    t["t1"]["teamName"] = "Rot";
    t["t2"] = run("2025-03-03", {"a", "a"}, 15);  // named twice: counts twice
    t["t3"] = run("2025-03-03", {"a", "d"}, 7);   // same newest day, met later
    t["t3"]["teamName"] = "Blau";
    t["t4"] = run("2025-03-02", {"b", "c"}, 40);
    // A dog's own distance may be text with a decimal comma, unlike distKm.
    t["t4"]["dogKm"] = j(R"({"c":0,"b":"12,5"})");
    t["t5"] = run("2025-03-04", {"d"}, 9, "geplant");
    t["t6"] = run("2025-02-28", {"c"}, 3);  // before the window
    t["t7"] = run("2025-03-11", {"d"}, 3);  // after it
    t["t8"] = run("2025-03-05", {"a"}, 4);
    t["t8"]["date"] = 20250305;  // no day text: never counted
    const std::string from = "2025-03-01", to = "2025-03-10";
    std::vector<DogStat> own;
    for (const auto& [dogId, dog] : dogs) {
        // The pointers lead into `t`, which must not change while they are in use.
        std::vector<const Doc*> runs;  // what the index gives: naming the dog, dated from `from` on
        for (const auto& [id, doc] : t) {
            const Doc* date = field(doc, "date");
            bool names = false;
            // A training that names the dog twice is still handed over once; dogStat itself counts
            // both mentions.
            for (const auto& d : list(doc, "dogIds")) names = names || (d.is_string() && d.get<std::string>() == dogId);
            // Neither the status nor the window's end is checked here, so dogStat has to drop the
            // planned t5 and the late t7 itself.
            if (names && date && date->is_string() && date->get<std::string>() >= from) runs.push_back(&doc);
        }
        DogStat s = dogStat(dogId, runs, from, to);
        if (dogListed(dog, s)) own.push_back(s);
    }
    // The list was filled in the register's order, as in the scan, so the stable sort settles ties
    // alike.
    sortDogStats(own);
    const auto scan = dogStats(dogs, t, from, to);
    ASSERT_EQ(own.size(), scan.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(own[i].dogId);
        EXPECT_EQ(own[i].dogId, scan[i].dogId);
        EXPECT_DOUBLE_EQ(own[i].km, scan[i].km);
        EXPECT_EQ(own[i].runs, scan[i].runs);
        EXPECT_EQ(own[i].lastTeam, scan[i].lastTeam);
    }
    ASSERT_EQ(scan.size(), 3u);  // Cira was given away and did not run
    EXPECT_EQ(scan[0].dogId, "a");
    EXPECT_EQ(scan[0].runs, 4);
    // 10 from t1, 15 twice from t2 and 7 from t3; t8 has no readable day and adds nothing.
    EXPECT_DOUBLE_EQ(scan[0].km, 47);
    EXPECT_EQ(scan[0].lastTeam, "");  // t2, the first of the newest day, has no team
    EXPECT_EQ(scan[1].dogId, "b");
    // 10 from t1 and its own 12.5 from t4 instead of that run's 40.
    EXPECT_DOUBLE_EQ(scan[1].km, 22.5);
}
