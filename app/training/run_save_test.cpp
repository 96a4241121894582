/*
 * Checks the values and texts built for saving a run, from the file preview to the dogs offered
 * for rating. Most tests start from fullSummary, a track with all optional values set, and compare
 * it with a bare one to show which keys and texts disappear. Documents are written as JSON text,
 * and the current time is passed in, so results do not depend on the day the tests run. Tests that
 * compare formatted texts with units reset the application settings first.
 */
#include "training/run_save.h"

#include "core/settings.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

Doc rsj(const char* text) { return Doc::parse(text); }

// Built in local time, as the code under test converts back to local time; the expected "09:00"
// therefore holds in whatever zone the test runs.
long long localMs(int h, int m) { return QDateTime(QDate(2025, 3, 7), QTime(h, m)).toMSecsSinceEpoch(); }

// The values make the rounding visible: 12.3456 km become 12.35, an ascent of 40.5 becomes 41 and
// a descent of 37.4 becomes 37.
tracking::TrackSummary fullSummary() {
    tracking::TrackSummary s;
    s.km = 12.3456;
    s.sec = 4530;  // 75.5 minutes
    s.avg = 9.81;
    s.points = 120;
    s.track = rsj(R"([{"lat":67.85,"lon":20.22},{"lat":67.86,"lon":20.23}])");
    s.gpsStart = localMs(9, 0);
    s.gpsEnd = localMs(10, 15);
    s.maxKmh = 18.4;
    s.ascent = 40.5;
    s.descent = 37.4;
    return s;
}

// Reduces the choices to their ids, so one comparison covers both selection and order.
std::vector<std::string> choiceIds(const std::vector<TrackChoice>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.id);
    return out;
}

}  // namespace

TEST(RunSave, PreviewOfAnImportedFile) {
    AppSettings::instance().resetForTests();
    // Only the point count is set, so times and heights both fall back to their texts.
    tracking::TrackSummary bare;
    bare.points = 2;
    struct Case {
        const char* what;
        tracking::TrackSummary summary;
        const char* text;
    };
    const Case cases[] = {
        {"times and heights", fullSummary(), "2025-03-07 09:00 – 10:15 · 120 Punkte · ↑ 41 m ↓ 37 m"},
        {"neither", bare, "Keine Zeitangaben in der Datei · 2 Punkte · Keine Höhenangaben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(importPreview(c.summary), QString::fromUtf8(c.text));
    }
}

TEST(RunSave, TheRunOfAFileRoundsItsMinutesHalfAwayFromZero) {
    struct Case {
        std::optional<long long> sec;
        long long minutes;
    };
    // Pairs on either side of each half minute: 29 s give 0 and 30 s give 1, 89 s give 1 and 90 s
    // give 2. No time at all gives 0 as well.
    const Case cases[] = {{std::nullopt, 0}, {29, 0}, {30, 1}, {89, 1}, {90, 2}, {4530, 76}};
    for (const auto& c : cases) {
        tracking::TrackSummary s;
        s.sec = c.sec;
        // -1 marks the case without seconds in the failure message.
        EXPECT_EQ(runFromSummary(s).minutes, c.minutes) << (c.sec ? *c.sec : -1);
    }
    const auto run = runFromSummary(tracking::TrackSummary{});
    EXPECT_EQ(run.avgKmh, 0);
    EXPECT_EQ(run.maxKmh, 0);
    // Only the last dot counts, and the case of the ending does not matter.
    EXPECT_EQ(trackFormat(QStringLiteral("Lauf.morgen.GPX")), "gpx");
    EXPECT_EQ(trackFormat(QStringLiteral("ohne")), "");
}

TEST(RunSave, DoneFieldsKeepTheirNumberKinds) {
    // UTC makes the expected doneAt text exact.
    const QDateTime now(QDate(2025, 3, 7), QTime(14, 30), Qt::UTC);
    // An import with everything.
    RunImport imp{fullSummary(), "h1", "gpx"};
    Doc f = runDoneFields(runFromSummary(imp.summary), "import", &imp, "u1", now);
    EXPECT_EQ(f["doneAt"], "2025-03-07T14:30:00.000Z");
    EXPECT_EQ(f["distKm"], 12.35);
    EXPECT_EQ(f["gpsStart"], localMs(9, 0));
    // A JSON 41 equals 41.0, so the comparison of values would not notice a change to floating
    // point; the kind is checked on its own.
    EXPECT_TRUE(f["gpsStart"].is_number_integer());
    EXPECT_EQ(f["elevGain"], 41);
    EXPECT_TRUE(f["elevGain"].is_number_integer());
    EXPECT_EQ(f["elevLoss"], 37);
    EXPECT_EQ(f["source"], "import");
    EXPECT_EQ(f["doneBy"], "u1");

    // Without speeds, times and heights in the file these keys stay out.
    tracking::TrackSummary bare;
    bare.km = 3;
    RunImport plain{bare, "h2", "csv"};
    f = runDoneFields(runFromSummary(bare), "import", &plain, "u1", now);
    // The missing speeds are 0 in the RunResult; only the summary behind the import pointer tells
    // that they were never given.
    for (const char* key : {"avgKmh", "maxKmh", "durationMin", "gpsStart", "gpsEnd", "elevGain", "elevLoss"}) EXPECT_FALSE(f.contains(key)) << key;

    // A recording always has its speeds; under 30 s no minutes.
    tracking::RunResult rec;
    rec.distKm = 0.004;
    // 4 m round to 0.00 km, yet distKm is still written, unlike the minutes.
    f = runDoneFields(rec, "gps", nullptr, "u1", now);
    EXPECT_EQ(f["avgKmh"], 0.0);
    EXPECT_EQ(f["distKm"], 0.0);
    EXPECT_FALSE(f.contains("durationMin"));
    EXPECT_FALSE(f.contains("gpsStart"));

    // Only the track, its provenance and the file's times and climb stay for a done training.
    f = runDoneFields(runFromSummary(imp.summary), "import", &imp, "u1", now);
    // Stands for what a caller adds before trimming; keepTrackOnly must leave it alone.
    f["gps"] = Doc::object();
    keepTrackOnly(f);
    std::vector<std::string> keys;
    for (const auto& [k, v] : f.items()) keys.push_back(k);
    // The exact list also fixes the order, since the document keeps its keys as they were
    // inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"track", "gpsStart", "gpsEnd", "elevGain", "elevLoss", "gps"}));
}

TEST(RunSave, ANewTrainingTakesTheDayOfTheFileAndTheTeam) {
    // Two days after the run in fullSummary, so a date taken from the clock instead of the file
    // would fail.
    const QDateTime now(QDate(2025, 3, 9), QTime(8, 0));
    RunImport imp{fullSummary(), "h1", "gpx"};
    // g1 holds a seat but is passed as a guest, so only d1 may end up in dogIds.
    const Doc team = teamFields("t1", rsj(R"({"name":"Blitz","slots":{"leaderL":"d1","leaderR":"g1"}})"), {{"g1", Doc::object()}});
    EXPECT_EQ(team["dogIds"], rsj(R"(["d1"])"));
    const Doc doc = newRunTraining(runDoneFields(runFromSummary(imp.summary), "import", &imp, "u1", now), &imp, "u1", "Mia", now,
                                   rsj(R"({"files":["h1"]})"), team);
    EXPECT_EQ(doc["date"], "2025-03-07");
    EXPECT_EQ(doc["time"], "09:00");
    // The team's list has replaced the empty default.
    EXPECT_EQ(doc["dogIds"], rsj(R"(["d1"])"));
    EXPECT_EQ(doc["assignedNames"], rsj(R"(["Mia"])"));
    EXPECT_EQ(doc["teamId"], "t1");
    // First and last key frame the document: the done and team fields go in between.
    EXPECT_EQ(doc.begin().key(), "kind");
    EXPECT_EQ((--doc.end()).key(), "createdBy");

    // A team without slots still gives its fields, slots null.
    EXPECT_TRUE(teamFields("t2", rsj(R"({"name":"Leer"})"), {})["slots"].is_null());

    // A recording: today, no time, no gps.
    tracking::RunResult rec;
    // Null gps and team: neither adds a key, and dogIds keeps its empty default.
    const Doc own = newRunTraining(runDoneFields(rec, "gps", nullptr, "u1", now), nullptr, "u1", "Mia", now, Doc(), Doc());
    EXPECT_EQ(own["date"], "2025-03-09");
    EXPECT_FALSE(own.contains("time"));
    EXPECT_FALSE(own.contains("gps"));
    EXPECT_EQ(own["dogIds"], Doc::array());
}

TEST(RunSave, SummaryLineWithAndWithoutMinutes) {
    AppSettings::instance().resetForTests();
    tracking::RunResult run;
    run.distKm = 12.345;
    run.avgKmh = 9.9;
    run.maxKmh = 18.4;
    // 75 minutes appear as 1:15.
    run.minutes = 75;
    EXPECT_EQ(runSummaryLine(run), QStringLiteral("🏁 12,35 km · 1:15 h · Ø 9,9 km/h · max 18,4"));
    // Without minutes the speeds vanish from the line too, although they are still set.
    run.minutes = 0;
    EXPECT_EQ(runSummaryLine(run), QStringLiteral("🏁 12,35 km · keine Zeitangaben"));
    // The import card, the list and the analysis show one distance: the one saved.
    run.distKm = 14.9843;
    EXPECT_EQ(runSummaryLine(run), QStringLiteral("🏁 14,98 km · keine Zeitangaben"));
    // The stored value must match the one on the line above, as both round to two decimals.
    EXPECT_EQ(runDoneFields(run, "gps", nullptr, "u1", QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC))["distKm"], 14.98);
}

TEST(RunSave, PlanFieldOffersOpenPlansOrWithAnImportTheLast60Days) {
    // Each entry stands for one reason to be kept or dropped; a lies two days after today and b is
    // done, with the member only assigned to it.
    const DocMap trainings = {
        {"a", rsj(R"({"date":"2025-03-09","teamName":"Blitz","createdBy":"me"})")},
        {"b", rsj(R"({"date":"2025-01-10","kind":"Tour","tourName":"Elch","assignedTo":["me"],"status":"durchgeführt"})")},
        {"c", rsj(R"({"date":"2024-12-01","kind":"Training","createdBy":"me"})")},                      // open, long ago
        {"d", rsj(R"({"date":"2025-03-01","kind":"Training","createdBy":"other"})")},                   // not the member's
        {"e", rsj(R"({"date":"2025-03-05","kind":"Training","createdBy":"me","closed":true})")},        // closed
        {"f", rsj(R"({"date":"2025-01-06","kind":"Training","createdBy":"me"})")},                      // 60 days before
    };
    const QDate today(2025, 3, 7);
    // Open plans have no age limit, so c from December comes first; b is out by its status and e
    // by its closed flag.
    EXPECT_EQ(choiceIds(resultPlanChoices(trainings, "me", false, false, today)), (std::vector<std::string>{"c", "f", "a"}));
    const auto imported = resultPlanChoices(trainings, "me", false, true, today);
    // Done and closed trainings count here, newest first. f sits exactly on the 60 day limit and
    // stays, c is older and drops out.
    EXPECT_EQ(choiceIds(imported), (std::vector<std::string>{"a", "e", "b", "f"}));
    EXPECT_EQ(imported[0].label, QStringLiteral("2025-03-09 Blitz"));
    // Without a team name the tour name comes before the kind.
    EXPECT_EQ(imported[2].label, QStringLiteral("2025-01-10 Elch"));
    // The user x has no part in these plans; the manager flag alone opens them, including d.
    EXPECT_EQ(choiceIds(resultPlanChoices(trainings, "x", true, false, today)), (std::vector<std::string>{"c", "f", "d", "a"}));
    EXPECT_EQ(candidateLabel(rsj(R"({"date":"2025-03-07","time":"09:30","kind":"Training"})")),
              QStringLiteral("2025-03-07 09:30 · Training"));
    // A plan without title keeps its separator.
    EXPECT_EQ(candidateLabel(rsj(R"({"date":"2025-03-07"})")), QStringLiteral("2025-03-07 · "));
}

TEST(RunSave, RatedDogsAreRegisteredAndNoGuests) {
    // g1 is registered as well, so only the guest check can remove it.
    const DocMap dogs = {{"d1", Doc::object()}, {"d2", Doc::object()}, {"g1", Doc::object()}};
    const DocMap guests = {{"g1", Doc::object()}};
    // Covers the three filters: g1 is a guest, "gone" is not registered and the second d2 is a
    // repeat.
    const Doc plan = rsj(R"({"dogIds":["d2","g1","gone","d2"]})");
    const Doc team = rsj(R"({"slots":{"leaderL":"d1","leaderR":"g1"}})");
    EXPECT_EQ(ratedDogs(&plan, &team, dogs, guests), (std::vector<std::string>{"d2"}));
    const Doc empty = rsj(R"({"dogIds":[]})");
    // An empty list on the plan hands over to the team, where the guest is dropped again.
    EXPECT_EQ(ratedDogs(&empty, &team, dogs, guests), (std::vector<std::string>{"d1"}));
    EXPECT_TRUE(ratedDogs(nullptr, nullptr, dogs, guests).empty());
}
