/*
 * Checks the result form helpers, the hand-off to the run analysis and the route helpers of a
 * race, all on in-memory documents with no repository. Many expectations compare dumped text or
 * key lists, because the order of keys is part of what is checked. frozenRace supplies a race with
 * a snapshot, while the other races are written out in their tests. The route test also switches
 * the shared unit setting and has to put it back.
 */
#include "races/race_result.h"

#include "core/settings.h"
#include "races/race_route.h"
#include "tracking/track_import.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

using zelvori::tests::j;

// Keys come out in the order they are held, so comparing this list checks their order as well as
// their names.
std::vector<std::string> keysOf(const Doc& d) {
    std::vector<std::string> out;
    for (const auto& [k, v] : d.items()) out.push_back(k);
    return out;
}

// A frozen start with six named positions and five pair-row dogs, entries
// in the snapshot's order (not slot order).
Doc frozenRace() {
    // The present team names only x, who is missing from the snapshot, so reading the wrong source
    // would show at once. The other values also compete on purpose: distance 80 against trackKm
    // 81.25, and an unreadable elapsed time beside a readable official one.
    return j(R"({"name":"Polar Cup","status":"Beendet","startDate":"2025-03-08","startTime":"09:30","location":"Kiruna",
        "notes":"kalt","distance":80,
        "team":{"leadL":"x","leadR":"","swingL":"","swingR":"","wheelL":"","wheelR":"","team":[],"reserve":[]},
        "startSnapshot":{"at":1,"startedCount":11,"entries":[
          {"dogId":"t1","name":"T1","position":"team"},{"dogId":"a","name":"A","position":"leadL"},
          {"dogId":"b","name":"B","position":"leadR"},{"dogId":"t2","name":"T2","position":"team"},
          {"dogId":"c","name":"C","position":"swingL"},{"dogId":"d","name":"D","position":"swingR"},
          {"dogId":"t3","name":"T3","position":"team"},{"dogId":"e","name":"E","position":"wheelL"},
          {"dogId":"f","name":"F","position":"wheelR"},{"dogId":"t4","name":"T4","position":"team"},
          {"dogId":"t5","name":"T5","position":"team"}]},
        "result":{"finalStatus":"FINISHED","placement":3,"officialTime":" 3:10:00 ","elapsedTime":"gut","avgSpeed":"",
          "penaltyTime":"","timeAdjustments":"0:02:00","resultUrl":"","track":[{"lat":1,"lon":2}],"trackKm":81.25,"trackPoints":900}})");
}

}  // namespace

TEST(RaceResult, FormValuesAreReadAsStored) {
    struct Case { const char* what; const char* placement; const char* avg; Doc placementOut; Doc avgOut; };
    // Placement and average differ on bad input: the first becomes null, the second "". The full
    // stop in "3." is enough to make the placement unreadable.
    const Case cases[] = {
        {"whole number and decimal comma", "3", "12,5", Doc(3), Doc(12.5)},
        {"full stop after the placing", "3.", "12.5", Doc(), Doc(12.5)},
        {"blanks around", " 7 ", " 9 ", Doc(7), Doc(9.0)},
        {"empty fields", "", "", Doc(), Doc("")},
        {"words", "dritter", "schnell", Doc(), Doc("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResultFormInput in;
        in.finalStatus = "DNF";
        in.placement = QString::fromUtf8(c.placement);
        in.avgSpeed = QString::fromUtf8(c.avg);
        in.officialTime = QStringLiteral(" 2:15:30 ");
        in.resultUrl = QStringLiteral(" https://example.org/r ");
        const Doc v = resultFormValues(in);
        EXPECT_EQ(keysOf(v), (std::vector<std::string>{"finalStatus", "placement", "officialTime", "elapsedTime", "avgSpeed",
                                                      "penaltyTime", "timeAdjustments", "resultUrl"}));
        EXPECT_EQ(v["placement"], c.placementOut);
        EXPECT_EQ(v["avgSpeed"], c.avgOut);
        // A JSON comparison treats 9 and 9.0 as equal, so the number type needs its own check: " 9
        // " has to be stored as a floating-point value. For an empty average both sides are false.
        EXPECT_EQ(v["avgSpeed"].is_number_float(), c.avgOut.is_number());
        EXPECT_EQ(v["officialTime"], "2:15:30");
        EXPECT_EQ(v["resultUrl"], "https://example.org/r");
        EXPECT_EQ(v["finalStatus"], "DNF");
    }
    EXPECT_EQ(raceStatusForFinal("FINISHED"), "Beendet");
    EXPECT_EQ(raceStatusForFinal("DSQ"), "DSQ");
    // "Laufend" is a status a race can have but not a final one, so it maps to nothing.
    EXPECT_EQ(raceStatusForFinal("Laufend"), "");
}

TEST(RaceResult, ShownTrackAndWhatASaveAttaches) {
    const Doc stored = j(R"({"result":{"finalStatus":"DNF","track":[{"lat":1,"lon":2}],"trackKm":12.5,"trackPoints":40}})");
    const Doc picked = j(R"({"track":[{"lat":3,"lon":4}],"km":7.25,"points":700,"sec":null,"avg":null})");

    auto s = shownTrack(stored, false, std::nullopt);
    ASSERT_TRUE(s);
    // The stored names trackKm and trackPoints come back as km and points. Comparing the dump also
    // shows that no sec or avg key is added for a stored track.
    EXPECT_EQ(s->dump(), R"({"track":[{"lat":1,"lon":2}],"km":12.5,"points":40})");
    EXPECT_EQ(shownTrack(stored, true, picked), picked);
    // The race still holds a track, but a changed choice with nothing picked must hide it.
    EXPECT_FALSE(shownTrack(stored, true, std::nullopt)) << "removed";
    EXPECT_FALSE(shownTrack(j(R"({"result":{"finalStatus":"DNF"}})"), false, std::nullopt));

    const Doc values = j(R"({"finalStatus":"DNF","placement":null})");
    const Doc with = resultWithTrack(values, picked);
    // The picked track carries sec and avg as well; the exact key list shows that they do not get
    // into the result.
    EXPECT_EQ(keysOf(with), (std::vector<std::string>{"finalStatus", "placement", "track", "trackKm", "trackPoints"}));
    EXPECT_EQ(with["trackKm"], 7.25);
    EXPECT_EQ(with["trackPoints"], 700);
    EXPECT_EQ(resultWithTrack(values, std::nullopt), values) << "no track keys after a removal";
}

TEST(RaceResult, PickedTrackFromASummary) {
    tracking::TrackSummary timed;
    timed.km = 42.3456;
    timed.points = 1234;
    timed.sec = 90061;
    timed.avg = 1.69;
    timed.track = j(R"([{"lat":1,"lon":2}])");
    const Doc t = pickedTrackOf(timed);
    EXPECT_EQ(keysOf(t), (std::vector<std::string>{"track", "km", "points", "sec", "avg"}));
    // Two decimals are kept: 42.3456 rounds up to 42.35.
    EXPECT_EQ(t["km"], 42.35);
    EXPECT_EQ(t["points"], 1234);
    EXPECT_EQ(t["sec"], 90061);

    // Time and average stay unset here, and must arrive as null under their keys instead of being
    // left out.
    tracking::TrackSummary untimed;
    untimed.points = 2;
    const Doc u = pickedTrackOf(untimed);
    EXPECT_TRUE(u["sec"].is_null());
    EXPECT_TRUE(u["avg"].is_null());

    EXPECT_EQ(hmsText(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(hmsText(90061), QStringLiteral("25:01:01"));
    EXPECT_EQ(hmsText(0), QStringLiteral("00:00:00"));
    // Two digits are a minimum width, so 360000 / 3600 = 100 hours prints in full.
    EXPECT_EQ(hmsText(360000), QStringLiteral("100:00:00"));
    EXPECT_EQ(resultFieldText(j(R"({"placement":3})"), "placement"), QStringLiteral("3"));
    // Null is what the form stores for an unreadable placement, and the field has to start empty
    // again from it.
    EXPECT_EQ(resultFieldText(j(R"({"placement":null})"), "placement"), QString());
    EXPECT_EQ(resultFieldText(j(R"({"avgSpeed":12.5})"), "avgSpeed"), QStringLiteral("12.5"));
}

TEST(RaceAnalysis, MinutesOfATimeText) {
    struct Case { Doc value; std::optional<long long> minutes; };
    // The long hour count still fits a 64-bit integer, and only the multiplication by 60
    // overflows, so it reaches the overflow check and not the parser's limit. "1:00:40:99" rounds
    // up on its 40 seconds and ignores the fourth part, which gives 61.
    const Case cases[] = {
        {Doc("2:15:30"), 136}, {Doc("2:15:29"), 135}, {Doc("02:15"), 135},       {Doc("135"), std::nullopt},
        {Doc("1:xx:10"), std::nullopt}, {Doc("0:45:59"), 46}, {Doc(" 3:10:00 "), 190}, {Doc("1:05:xx"), 65},
        {Doc("1:00:40:99"), 61},         {Doc(), std::nullopt}, {Doc(""), std::nullopt}, {Doc("-1:30"), std::nullopt},
        {Doc("999999999999999999:00"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(_hmsMin(c.value), c.minutes);
    }
}

TEST(RaceAnalysis, FrozenStartGivesSlotsDogsAndDocument) {
    const Doc race = frozenRace();
    const Doc doc = raceAnalysisDoc(race);
    // The exact list also proves absence: avgKmh is missing because the stored average is "".
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"date", "time", "kind", "teamName", "distKm", "durationMin", "track", "slots",
                                                    "dogIds", "route", "resultNote"}));
    EXPECT_EQ(doc["date"], "2025-03-08");
    EXPECT_EQ(doc["kind"], "Rennen");
    EXPECT_EQ(doc["teamName"], "Polar Cup");
    EXPECT_EQ(doc["distKm"], 81.25) << "the track's length wins over the race distance";
    EXPECT_EQ(doc["durationMin"], 190) << "unreadable elapsed time, official 3:10:00";
    EXPECT_FALSE(doc.contains("avgKmh")) << "empty average";
    // The pair-row dogs lie scattered among the named places in the snapshot, yet fill the rows in
    // their own order, with t5 left alone in the third.
    EXPECT_EQ(doc["slots"].dump(),
              R"({"leaderL":"a","leaderR":"b","swingL":"c","swingR":"d","team":[{"l":"t1","r":"t2"},{"l":"t3","r":"t4"},)"
              R"({"l":"t5","r":""}],"wheelL":"e","wheelR":"f"})");
    // The ids follow the snapshot, so t1 stands before the leader a, unlike in the slots.
    EXPECT_EQ(doc["dogIds"], j(R"(["t1","a","b","t2","c","d","t3","e","f","t4","t5"])"));
    EXPECT_EQ(doc["route"], "Kiruna");
    EXPECT_EQ(doc["resultNote"], "kalt");
}

TEST(RaceAnalysis, WithoutSnapshotThePresentTeam) {
    // With no snapshot the present team is used. It has gaps, a blank row and a reserve dog, and
    // the distance is text, so each fallback meets awkward input.
    const Doc race = j(R"({"name":"Cup","distance":"80","team":{"leadL":"a","leadR":"b","swingL":"","swingR":"c",
        "team":[{"l":"","r":"d"},{"l":"","r":""}],"wheelL":"e","wheelR":"","reserve":["z"]},
        "result":{"avgSpeed":"12,5","elapsedTime":"1:00:30"}})");
    const Doc doc = raceAnalysisDoc(race);
    EXPECT_EQ(doc["slots"].dump(),
              R"({"leaderL":"a","leaderR":"b","swingL":"","swingR":"c","team":[{"l":"","r":"d"},{"l":"","r":""}],)"
              R"("wheelL":"e","wheelR":""})");
    // Empty places are skipped and the reserve dog z is not counted. The order runs from the
    // leaders over swing and pair rows to the wheel dogs.
    EXPECT_EQ(doc["dogIds"], j(R"(["a","b","c","d","e"])"));
    EXPECT_FALSE(doc.contains("distKm")) << "a distance stored as text without a track";
    EXPECT_EQ(doc["avgKmh"], 12.5);
    EXPECT_EQ(doc["durationMin"], 61);
    EXPECT_FALSE(doc.contains("track"));
    // Missing texts of the race become "", whereas missing numbers leave their key out.
    EXPECT_EQ(doc["time"], "");
    EXPECT_EQ(doc["route"], "");

    // The same race with a numeric distance: now it is taken, since there is no track length to go
    // before it.
    Doc numeric = race;
    numeric["distance"] = 80;
    EXPECT_EQ(raceAnalysisDoc(numeric)["distKm"], 80);
}

TEST(RaceAnalysis, ResultRows) {
    const NameOf names = [](const std::string& id) { return id == "t2" ? std::string("Tala") : std::string("Bo"); };
    // Two of the three records are dropped, and their names must appear in record order. t9 is not
    // in the snapshot, which shows that the drop row depends on the records alone.
    const DocList records = {{"r__t2", j(R"({"dogId":"t2","dropped":true})")},
                             {"r__a", j(R"({"dogId":"a","dropped":false})")},
                             {"r__t9", j(R"({"dogId":"t9","dropped":true})")}};
    // The empty penalty time gets no row, and the official time loses the blanks it was stored
    // with.
    EXPECT_EQ(raceAnalysisRows(frozenRace(), records, names),
              j(R"x([["Status","Beendet"],["Platzierung","3"],["Offizielle Zeit","3:10:00"],["Laufzeit","gut"],
                   ["Zeitausgleich","0:02:00"],["Gestartet","11 Hunde"],["Ausgeschieden (Dog Drop)","Tala, Bo"]])x"));

    // No snapshot, no drops, nothing filled: only the status.
    EXPECT_EQ(raceAnalysisRows(j(R"({"status":"Laufend"})"), {{"r__a", j(R"({"dogId":"a"})")}}, names),
              j(R"([["Status","Laufend"]])"));
    // A snapshot without a count counts its entries.
    EXPECT_EQ(raceAnalysisRows(j(R"({"status":"DNF","startSnapshot":{"entries":[{"dogId":"a"},{"dogId":"b"}]}})"), {}, names)[1],
              j(R"(["Gestartet","2 Hunde"])"));
}

TEST(RaceRoute, DistanceLineSectionsAndCheckpointFromWaypoint) {
    // The units live in a shared settings object, so the test sets them itself and does not rely
    // on what ran before.
    AppSettings::instance().setUnits("metric");
    EXPECT_EQ(routeDistanceText(j(R"({"distance":80})")), QStringLiteral("80,0 km"));
    // An empty distance falls back to the checkpoints. The one at 45 is listed first, so the
    // result shows that the farthest counts and not the last in the list.
    EXPECT_EQ(routeDistanceText(j(R"({"distance":"","checkpoints":[{"id":"a","distFromStart":45},{"id":"b","distFromStart":20}]})")),
              QStringLiteral("45,0 km"));
    // A checkpoint without a distance counts as 0, while a race without checkpoints shows a dash.
    EXPECT_EQ(routeDistanceText(j(R"({"checkpoints":[{"id":"a"}]})")), QStringLiteral("0,0 km"));
    EXPECT_EQ(routeDistanceText(j(R"({"distance":""})")), QStringLiteral("–"));
    AppSettings::instance().setUnits("us");
    // A mile is 1.609344 km, so 80.4672 km is exactly 50 miles.
    EXPECT_EQ(routeDistanceText(j(R"({"distance":80.4672})")), QStringLiteral("50,0 mi"));
    // Later tests in the same process would otherwise go on in miles.
    AppSettings::instance().setUnits("metric");

    EXPECT_EQ(segmentLengthText({12.5, "Start", "Nord"}), QStringLiteral("12.5 km"));
    EXPECT_EQ(segmentLengthText({25.0, "Nord", "Süd"}), QStringLiteral("25.0 km"));
    EXPECT_EQ(segmentLengthText({std::nullopt, "Süd", "Ziel"}), QStringLiteral("–"));

    const Doc race = j(R"({"checkpoints":[{"id":"x","name":"Alt"}]})");
    const Doc wpt = j(R"({"name":"Hütte","distFromStart":12.3})");
    const Doc cps = checkpointsWithWaypoint(race, "new1", wpt);
    ASSERT_EQ(cps.size(), 2u);
    // The dump fixes the full set of defaults and their order, with the id in front although it is
    // passed apart from the fields.
    EXPECT_EQ(cps[1].dump(),
              R"({"id":"new1","name":"Hütte","distFromStart":12.3,"distToNext":null,"dogDropAllowed":false,"hasDepot":false,)"
              R"("handlerAllowed":false,"vetCheck":false,"mandatoryRest":false,"plannedRestMinutes":0,"notes":""})");

    Doc taken = race;
    taken["checkpoints"] = cps;
    const std::string first = freshCheckpointId(taken);
    taken["checkpoints"] = checkpointsWithWaypoint(taken, first, wpt);
    // The first id is now in the list, so the next call has to give another.
    EXPECT_NE(freshCheckpointId(taken), first);
    EXPECT_EQ(routeLogAfter(j(R"({"profile":[{},{},{}],"waypoints":[{}]})")).dump(), R"({"points":3,"waypoints":1})");
}
