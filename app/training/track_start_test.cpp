/*
 * Pins down what the tracking tab offers and writes, with plans, teams and guests given as short
 * JSON texts and the results compared with exact ids, labels and keys. Each moment is passed in,
 * either as a date and time argument, a fixed QDateTime or the clock handed to the recorder, so no
 * result hangs on the day the tests run. The document tests also check which keys are absent,
 * because a key too many changes the stored training or the live position as much as a missing
 * one.
 */
#include "training/track_start.h"

#include "tracking/recorder.h"
#include "testing/doc_json.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

// Keeps the order of the choices, so one comparison covers both the selection and the sorting.
std::vector<std::string> idsOf(const std::vector<TrackChoice>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices) out.push_back(c.id);
    return out;
}

}  // namespace

TEST(TrackChoices, OpenPlansTheMemberMayChangeUpToToday) {
    // Except for "g", which belongs to someone else, each rejected plan fails for one reason only:
    // its date, its status or its closed flag. "b" is open to the member through `assignedTo`
    // alone, as it has no `createdBy`.
    const DocMap trainings = {
        {"a", j(R"({"date":"2025-03-07","time":"09:30","teamName":"Blitz","kind":"Training","createdBy":"me"})")},
        {"b", j(R"({"date":"2025-03-05","kind":"Tour","assignedTo":["x","me"],"status":"unterwegs"})")},
        {"c", j(R"({"date":"2025-03-06","createdBy":"me"})")},                                    // neither team nor kind
        {"d", j(R"({"date":"2025-03-08","createdBy":"me"})")},                                    // tomorrow
        {"e", j(R"({"date":"2025-03-01","createdBy":"me","status":"durchgeführt"})")},           // done
        {"f", j(R"({"date":"2025-03-01","createdBy":"me","closed":true})")},                      // closed
        {"g", j(R"({"date":"2025-03-02","createdBy":"someone","teamName":"Fremd"})")},            // someone else's
        {"h", j(R"({"date":"2025-03-07","time":"","teamName":"Zweites","createdBy":"me"})")},
    };
    const auto mine = trackPlanChoices(trainings, "me", false, "2025-03-07");
    // "a" and "h" share a day, and "a" stays first although the empty time of "h" would come first
    // in a plain text sort of the times.
    EXPECT_EQ(idsOf(mine), (std::vector<std::string>{"b", "c", "a", "h"}));
    // Without a team name the kind takes its place, and the status "unterwegs" adds the arrow.
    EXPECT_EQ(mine[0].label, QStringLiteral("2025-03-05 · Tour ▶"));
    // The separator stays even when nothing follows it, including its trailing space.
    EXPECT_EQ(mine[1].label, QStringLiteral("2025-03-06 · "));
    EXPECT_EQ(mine[2].label, QStringLiteral("2025-03-07 09:30 · Blitz"));
    // An empty time counts as none, so no second space appears after the date.
    EXPECT_EQ(mine[3].label, QStringLiteral("2025-03-07 · Zweites"));
    // A manager also gets the plans of others.
    EXPECT_EQ(idsOf(trackPlanChoices(trainings, "boss", true, "2025-03-07")), (std::vector<std::string>{"g", "b", "c", "a", "h"}));
}

TEST(TrackChoices, TeamsWithADogOutAreLeftOutGuestDogsDoNotCount) {
    const DocMap teams = {
        {"t1", j(R"({"name":"Frei","slots":{"leaderL":"d1","leaderR":"d2"}})")},
        {"t2", j(R"({"name":"Besetzt","slots":{"leaderL":"d3","wheelL":"d4"}})")},
        {"t3", j(R"({"name":"Mit Gast","slots":{"leaderL":"g1","wheelR":"d5"}})")},
        {"t4", j(R"({"name":"Früher","slots":{"leaderL":"d6"}})")},
    };
    // At 14:30 the time asked about runs to 23:59. p1 (14:00–16:00) reaches into it and p2 (until
    // 12:00) does not; p3 starts at 15:00 and would block d1 if it were not done.
    const DocMap trainings = {
        // 14:00–16:00 today holds d3 and the guest dog g1.
        {"p1", j(R"({"date":"2025-03-07","time":"14:00","timeEnd":"16:00","dogIds":["d3","g1"]})")},
        // The morning run is over at 12:00, before now.
        {"p2", j(R"({"date":"2025-03-07","time":"08:00","timeEnd":"12:00","dogIds":["d6"]})")},
        // A finished plan holds nobody.
        {"p3", j(R"({"date":"2025-03-07","time":"15:00","dogIds":["d1"],"status":"durchgeführt"})")},
    };
    const DocMap guests = {{"g1", j(R"({"name":"Gast"})")}};
    // Only t2 drops out, through d3. t3 shares g1 with the same plan p1 but stays, because g1 is
    // found among the guests.
    const auto choices = trackTeamChoices(teams, trainings, guests, "2025-03-07", "14:30");
    EXPECT_EQ(idsOf(choices), (std::vector<std::string>{"t1", "t3", "t4"}));
    EXPECT_EQ(choices[1].label, QStringLiteral("Mit Gast"));
    // Without the guests collection the guest dog counts like any dog.
    EXPECT_EQ(idsOf(trackTeamChoices(teams, trainings, {}, "2025-03-07", "14:30")), (std::vector<std::string>{"t1", "t4"}));
}

TEST(SpontaneousTraining, ExactlyTheKeysOfARunWithoutPlan) {
    // The 33 seconds are there to show that `time` is cut to "14:05" while `startedAt` keeps the
    // exact moment.
    const QDateTime at(QDate(2025, 3, 7), QTime(14, 5, 33));
    const Doc team = j(R"({"name":"Blitz","slots":{"leaderL":"d1","leaderR":"g1","wheelL":"d2"}})");
    // The guest dog g1 is left out of `dogIds` but keeps its place in `positions` and `slots`.
    const Doc doc = spontaneousTraining(at, "u1", "Mia", std::make_pair(std::string("t1"), team), "e9", {{"g1", j("{}")}});
    Doc expected = j(R"({"kind":"Training","auto":true,"date":"2025-03-07","time":"14:05","dogIds":["d1","d2"],
        "assignedTo":["u1"],"assignedNames":["Mia"],"createdBy":"u1","equipIds":["e9"],"teamId":"t1","teamName":"Blitz",
        "positions":{"d1":"Leader","g1":"Leader","d2":"Wheel"},"slots":{"leaderL":"d1","leaderR":"g1","wheelL":"d2"},
        "status":"unterwegs","startedBy":"Mia"})");
    // `at` is local time, so its milliseconds depend on the machine's time zone and cannot stand
    // in the JSON text above.
    expected["startedAt"] = at.toMSecsSinceEpoch();
    // `startedAt` is removed from a copy, since `doc` is still needed whole for the separate check
    // of that key.
    Doc got = doc;
    got.erase("startedAt");
    expected.erase("startedAt");
    EXPECT_EQ(got, expected);
    EXPECT_EQ(doc["startedAt"], at.toMSecsSinceEpoch());

    // No team, no vehicle, no name.
    const Doc bare = spontaneousTraining(at, "u1", "", std::nullopt, "", {});
    // The lists for dogs and names are present even when there is nothing to put in them, and an
    // empty member name is stored as an empty entry.
    EXPECT_EQ(bare["dogIds"], Doc::array());
    EXPECT_EQ(bare["assignedNames"], Doc::array({""}));
    for (const char* key : {"teamId", "teamName", "positions", "slots", "equipIds"}) EXPECT_FALSE(bare.contains(key)) << key;
    // The full document has 16 keys; without the five for team and vehicle, 11 remain. The count
    // catches a key that the loop above does not name.
    EXPECT_EQ(bare.size(), 11u);
}

TEST(LiveDoc, KeysAndValuesOfAPublication) {
    // The recorder's lambda holds this variable by reference, so moving `clock` later also moves
    // the recorder's time.
    QDateTime clock(QDate(2025, 3, 7), QTime(14, 0));
    tracking::TrackRecorder rec([&] { return clock; });
    const long long t0 = clock.toMSecsSinceEpoch();
    rec.addPosition(t0, 67.85, 20.22, 5, 0, 0);
    // A step of 0.001 degrees of latitude is about 111 m, which is why the distance must exceed
    // 0.1 km below. The last argument is the speed in metres per second: 4.0 becomes 14.4 km/h.
    rec.addPosition(t0 + 10000, 67.851, 20.22, 5, 0, 4.0);
    clock = clock.addSecs(30);
    // The three entries of `gespanne` cover a guest team with an empty label, one with a label and
    // an own team, which must not appear in `guestTeams`.
    const Doc plan = j(R"({"teamName":"Blitz","tourName":"","kind":"Tour","dogIds":["a","b","c"],"assignedTo":["u1","u2"],
        "gespanne":[{"type":"guest","label":"","teamName":"Familie Berg","dogIds":["x","y"],"guideUid":"u2"},
                    {"type":"guest","label":"Gäste 2","dogIds":[]},{"type":"own","label":"Eigen","dogIds":["z"]}]})");
    const Doc doc = liveDoc("u1", "Mia", 67.851, 20.22, &rec, t0 + 30000, "p1", &plan);
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    // The keys are compared in the order they are met, so inserting one elsewhere in the document
    // fails here too.
    EXPECT_EQ(keys, (std::vector<std::string>{"ownerUid", "name", "lat", "lon", "kmh", "km", "atMs", "startMs", "team", "paused",
                                              "planId", "planName", "dogs", "guestTeams", "summary"}));
    EXPECT_EQ(doc["ownerUid"], "u1");
    EXPECT_EQ(doc["lat"], 67.851);
    EXPECT_DOUBLE_EQ(doc["kmh"].get<double>(), 4.0 * 3.6);
    EXPECT_DOUBLE_EQ(doc["km"].get<double>(), rec.distKm());
    EXPECT_GT(doc["km"].get<double>(), 0.1);
    EXPECT_EQ(doc["atMs"], t0 + 30000);
    EXPECT_EQ(doc["startMs"], t0);
    EXPECT_EQ(doc["team"], "Blitz");
    EXPECT_EQ(doc["paused"], false);
    EXPECT_EQ(doc["planName"], "Tour");  // the empty tour name gives way to the kind
    // `dogs` counts only the plan's own `dogIds`. The summary below adds those of the `gespanne`
    // entries: 3 + 2 + 0 + 1 = 6.
    EXPECT_EQ(doc["dogs"], 3);
    EXPECT_EQ(doc["guestTeams"], Doc::array({"Familie Berg", "Gäste 2"}));
    // u2 is both assigned and the guide of a guest team but counts once, which gives 2 guides.
    EXPECT_EQ(doc["summary"], "2 Guides, 2 Gäste-Vurizaze, 6 Hunde");

    Doc named = plan;
    named["tourName"] = "Polarlicht";
    EXPECT_EQ(liveDoc("u1", "Mia", 1, 2, &rec, 0, "p1", &named)["planName"], "Polarlicht");

    // Without recorder and plan.
    const Doc bare = liveDoc("u1", "mia@example.org", 1.5, 2.5, nullptr, 777, "", nullptr);
    // Without a recorder the start falls back to the time of publication, here 777, and speed and
    // distance are 0. The plan's keys stay in place with empty values.
    EXPECT_EQ(bare, j(R"({"ownerUid":"u1","name":"mia@example.org","lat":1.5,"lon":2.5,"kmh":0.0,"km":0.0,"atMs":777,"startMs":777,
        "team":"","paused":false,"planId":"","planName":"","dogs":0,"guestTeams":[],"summary":""})"));
}

TEST(LiveDoc, OnlyManagersAndFieldRolesPublish) {
    EXPECT_FALSE(mayPublishLive(std::nullopt));
    // Runs over the whole role list, so a role added there must either publish or be named as an
    // exception here.
    for (Role r : allRoles()) EXPECT_EQ(mayPublishLive(r), r != Role::vet && r != Role::other) << roleName(r);
}
