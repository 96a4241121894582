/*
 * Drives the result tab through its widgets and checks what reaches the repository, the outbox and
 * the event log. The fixture answers the file selector with a prepared path and registers a
 * substitute analysis page that records its arguments. Tests add a race, open the tab, type or
 * pick, press save and then compare the writes with the order the save must keep. Where a result
 * is already stored, a question has to be answered before the save goes on. Further tests cover
 * which events keep or renew the form, and what members without management rights see.
 */
#include "screens/common/page_registry.h"
#include "screens/races/race_day_fixture.h"
#include "screens/races/race_widgets.h"
#include "testing/screenshot.h"
#include "tracking/track_import.h"

#include "core/numbers.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <numbers>
#include <zelvori/engine.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// A GPX track of `n` points about 50 m apart on a wavy loop of some 45 km;
// times every `stepSec` seconds when given.
QByteArray trackGpx(int n, std::optional<long long> stepSec) {
    QString s = QStringLiteral("<gpx><trk><trkseg>");
    const QDateTime t0(QDate(2025, 3, 8), QTime(9, 0), Qt::UTC);
    // The circumference is 2π · 7162 m, about 45,000 m, so 900 points make one round.
    constexpr double R = 7162.0;  // metres
    // One degree of latitude, about 111,195 m.
    constexpr double metresPerDegree = 6'371'000.0 * std::numbers::pi / 180.0;
    for (int i = 0; i < n; ++i) {
        // The angle that covers 50 m of arc at radius R.
        const double a = i * 50.0 / R;
        // The radius swings by 12 percent, five times a round. That makes the real steps longer or
        // shorter than 50 m.
        const double r = R * (1 + 0.12 * std::sin(5 * a));
        const double lat = 67.85 + r * std::sin(a) / metresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude, hence the extra factor.
        // At i = 0 the offset is zero, so the track starts at 67.85, 20.22.
        const double lon = 20.22 + (R - r * std::cos(a)) / (metresPerDegree * std::cos(67.85 * std::numbers::pi / 180.0));
        s += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\">").arg(lat, 0, 'f', 9).arg(lon, 0, 'f', 9);
        if (stepSec) s += QStringLiteral("<time>%1</time>").arg(t0.addSecs(i * *stepSec).toString(Qt::ISODate));
        s += QStringLiteral("</trkpt>");
    }
    return (s + QStringLiteral("</trkseg></trk></gpx>")).toUtf8();
}

// Fixture for all tests here. It adds a directory for track files, the arguments of each opened
// analysis page, and helpers that press, type and read through object names.
struct ResultTab : tests::RaceDayTest {
    QString files = tests::tempDir(QStringLiteral("race-result-files"));
    std::vector<Doc> analysisArgs;

    ResultTab() {
        // The builder captures the fixture and is kept in the page registry, which lives longer
        // than one test.
        registerPage("TrainingAnalysisScreen", [this](DogRepository&, const Doc& args) -> QWidget* {
            analysisArgs.push_back(args);
            return new QWidget;
        });
    }
    // Replaces the builder with an empty one, so that the registry keeps no pointer to a destroyed
    // fixture.
    ~ResultTab() override { registerPage("TrainingAnalysisScreen", {}); }

    // The file is closed when `f` goes out of scope on return, so its bytes are on disk before the
    // path is used.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(files + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Plays the whole import: prepares the selector's answer, presses the button, waits for the
    // request and lets the coroutine finish.
    void pickTrack(RaceDetailScreen& s, const QString& path) {
        const std::string p = path.toStdString();
        messenger.answer(engine::kFileSelectorChannel, "openFile", [p](const engine::Value&) { return engine::Value(p); });
        // Counted before the press, since the request may go out during it.
        const std::size_t before = messenger.calls.size();
        press(s.content(), "trackImport");
        tests::waitUntil([&] { return messenger.calls.size() > before; });
        // The answer resumes _pickTrack through the event loop, and the rebuilt form needs a few
        // rounds as well.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    static QLineEdit* edit(RaceDetailScreen& s, const char* key) {
        return child<QLineEdit>(s.content(), (std::string("res_") + key).c_str());
    }
    // Replaces the whole text at once. A missing field fails the test, but the assertion leaves
    // only this helper, not the calling test.
    static void type(RaceDetailScreen& s, const char* key, const QString& value) {
        QLineEdit* e = edit(s, key);
        ASSERT_TRUE(e) << key;
        e->setText(value);
    }
    // For a first save, which asks nothing. With a stored result the tests press the button
    // themselves and use answerYesNo.
    void saveForm(RaceDetailScreen& s) {
        press(s.content(), "resultSave");
        QApplication::processEvents();
    }
    const Doc& result(const std::string& id) { return (*race(id))["result"]; }
    // Record ids are the race id and the dog id joined by "__". A missing record comes back as a
    // null Doc.
    Doc record(const std::string& raceId, const std::string& dogId) {
        const auto& all = repo->collection("raceDogs");
        auto it = all.find(raceId + "__" + dogId);
        return it == all.end() ? Doc() : it->second;
    }
    // The writes since `from` outbox entries, each as "collection op what".
    std::vector<std::string> writesSince(std::size_t from) {
        std::vector<std::string> out;
        const auto ops = store->pending();
        for (std::size_t i = from; i < ops.size(); ++i) {
            const auto& op = ops[i];
            std::string what;
            // Events are described by their action, as their field names would be the same for
            // each entry.
            if (op.coll == "raceEvents" && op.data) {
                what = str(*op.data, "action");
            } else if (op.data) {
                // Field names are listed for patches and for races only, so the record of a frozen
                // dog reads just "raceDogs set". The time "at" and keys beginning with "__" are
                // left out.
                for (const auto& [k, v] : op.data->items())
                    if (k != "at" && k.rfind("__", 0) != 0 && (op.op == "patch" || op.coll == "races")) what += (what.empty() ? "" : ",") + k;
            }
            out.push_back(op.coll + " " + op.op + (what.empty() ? "" : " " + what));
        }
        return out;
    }
    // The question may be a window of its own or a child of the test window, so both places are
    // searched. Only a visible one counts.
    bool questionShown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("askYesNo") && w->isVisible()) return true;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("askYesNo")))
            if (w->isVisible()) return true;
        return false;
    }
    std::size_t outboxSize() { return store->pending().size(); }
    std::vector<std::string> logActions(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& [eid, e] : events(id, "log")) out.push_back(str(e, "action"));
        return out;
    }
};

}  // namespace

// Covers the full chain of a first save: status log, race patch, freeze, dog records, result log.
TEST_F(ResultTab, FirstSaveOfAReadyRaceFreezesThenFinishesInOrder) {
    const std::string id = addRaceWithTeam("Ready");
    Doc fields = Doc::object();
    // Gives the finished dogs a distance to be credited with; it is expected in each record below.
    fields["distance"] = 80;
    repo->patch("races", id, fields);
    auto s = open(id, "result");
    EXPECT_FALSE(visible(s->content(), "analysisButton")) << "no result, no frozen start yet";
    EXPECT_EQ(text(s->content(), "sumStarted"), QStringLiteral("Gestartet: 0"));
    auto* status = child<QComboBox>(s->content(), "resultStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(items(s->content(), "resultStatus"),
              (QStringList{QStringLiteral("Beendet"), QStringLiteral("DNF"), QStringLiteral("DNS"), QStringLiteral("DSQ")}));
    EXPECT_EQ(status->currentText(), QStringLiteral("Beendet"));
    EXPECT_EQ(edit(*s, "officialTime")->placeholderText(), QStringLiteral("hh:mm:ss"));

    // The trailing dot keeps this from being read as a number, so the stored placement is null.
    type(*s, "placement", QStringLiteral("3."));
    // A decimal comma is accepted and stored as the number 12.5, which the form later shows with a
    // dot.
    type(*s, "avgSpeed", QStringLiteral("12,5"));
    // The spaces around the time are expected to be gone after the save.
    type(*s, "officialTime", QStringLiteral(" 6:40:00 "));
    // Taken after the setup, so its writes do not appear in the list.
    const std::size_t from = outboxSize();
    saveForm(*s);
    EXPECT_FALSE(questionShown()) << "no stored result, no question";

    // The three "raceDogs set" entries come from the freeze, one for each dog of the team. They
    // have to precede the three patches, which would find no records otherwise.
    EXPECT_EQ(writesSince(from),
              (std::vector<std::string>{"raceEvents set status", "races patch result,status", "raceDogs set", "raceDogs set",
                                        "raceDogs set", "races patch startSnapshot", "raceEvents set frozen",
                                        "raceDogs patch finished,distanceCompleted", "raceDogs patch finished,distanceCompleted",
                                        "raceDogs patch finished,distanceCompleted", "raceEvents set result"}));
    EXPECT_EQ((*race(id))["status"], "Beendet");
    const Doc statusLog = events(id, "log").front().second;
    EXPECT_EQ(statusLog["before"], "Ready");
    EXPECT_EQ(statusLog["after"], "Beendet");
    EXPECT_EQ(lastEvent(id, "log")["after"], "FINISHED");
    // The log entry of the freeze holds only the number of dogs, not the whole snapshot.
    for (const auto& [eid, e] : events(id, "log"))
        if (str(e, "action") == "frozen") EXPECT_EQ(e["after"].dump(), R"({"startedCount":3})");
    for (const std::string& dog : {aki, bo, cleo}) {
        SCOPED_TRACE(dog);
        EXPECT_EQ(record(id, dog)["finished"], true);
        EXPECT_EQ(record(id, dog)["started"], true);
        EXPECT_EQ(record(id, dog)["distanceCompleted"], 80);
    }
    const Doc& r = result(id);
    EXPECT_TRUE(r["placement"].is_null());
    EXPECT_EQ(r["avgSpeed"], 12.5);
    EXPECT_EQ(r["officialTime"], "6:40:00");
    EXPECT_EQ(r["penaltyTime"], "");
    EXPECT_FALSE(r.contains("track"));

    // The form now starts from the stored result, and the summary counts.
    EXPECT_EQ(edit(*s, "placement")->text(), QString());
    EXPECT_EQ(edit(*s, "avgSpeed")->text(), QStringLiteral("12.5"));
    EXPECT_EQ(text(s->content(), "sumStarted"), QStringLiteral("Gestartet: 3"));
    EXPECT_EQ(text(s->content(), "sumFinish"), QStringLiteral("Finish: 3"));
    EXPECT_EQ(text(s->content(), "sumDrop"), QStringLiteral("Drop: 0"));
    EXPECT_TRUE(visible(s->content(), "analysisButton"));
}

// Saves the same race several times and checks which log entries each save adds.
TEST_F(ResultTab, DnsLeavesTheFrozenDogsNotStartedAndOverwritingAsksFirst) {
    const std::string id = addRaceWithTeam("Ready");
    auto s = open(id, "result");
    choose(s->content(), "resultStatus", QStringLiteral("DNS"));
    // An emptied speed is stored as an empty string, whereas an empty placement becomes null.
    type(*s, "avgSpeed", QString());
    saveForm(*s);
    EXPECT_EQ((*race(id))["status"], "DNS");
    for (const std::string& dog : {aki, bo, cleo}) {
        SCOPED_TRACE(dog);
        // The freeze creates the records first; the DNS patch then has to leave them as not
        // started.
        EXPECT_EQ(record(id, dog)["started"], false);
        EXPECT_EQ(record(id, dog)["finished"], false);
    }
    EXPECT_EQ(result(id)["avgSpeed"], "");
    EXPECT_EQ(logActions(id), (std::vector<std::string>{"status", "frozen", "result"}));

    // A stored result: the question first; "Abbrechen" writes nothing and keeps what was typed.
    type(*s, "placement", QStringLiteral("7"));
    const std::size_t from = outboxSize();
    press(s->content(), "resultSave");
    EXPECT_EQ(answerYesNo(false), QStringLiteral("Es gibt bereits ein gespeichertes Ergebnis für dieses Rennen. Wirklich überschreiben?"));
    // Cancelling ends the save before its first write, so the outbox does not grow.
    EXPECT_TRUE(writesSince(from).empty());
    EXPECT_EQ(edit(*s, "placement")->text(), QStringLiteral("7"));

    // The same status again: no "status" log, a "result" log, no second freeze.
    press(s->content(), "resultSave");
    answerYesNo(true);
    EXPECT_EQ(result(id)["placement"], 7);
    EXPECT_EQ(logActions(id), (std::vector<std::string>{"status", "frozen", "result", "result"}));
    // Still one record per dog, as the snapshot is there and the second save does not freeze
    // again.
    EXPECT_EQ(repo->collection("raceDogs").size(), 3u);

    // Another status: the status changes with its log and the records follow.
    choose(s->content(), "resultStatus", QStringLiteral("Beendet"));
    press(s->content(), "resultSave");
    answerYesNo(true);
    EXPECT_EQ((*race(id))["status"], "Beendet");
    EXPECT_EQ(logActions(id), (std::vector<std::string>{"status", "frozen", "result", "result", "status", "result"}));
    // Going from DNS to finished has to set "started" as well, or the dogs would have finished
    // without starting.
    EXPECT_EQ(record(id, aki)["started"], true);
    EXPECT_EQ(record(id, aki)["finished"], true);
}

// The old status already says that the race is under way, so the save must not take a start
// snapshot afterwards.
TEST_F(ResultTab, ARunningRaceWithoutSnapshotIsNotFrozenByTheSave) {
    const std::string id = addRaceWithTeam("Laufend");
    auto s = open(id, "result");
    choose(s->content(), "resultStatus", QStringLiteral("DNF"));
    saveForm(*s);
    EXPECT_EQ((*race(id))["status"], "DNF");
    EXPECT_FALSE((*race(id)).contains("startSnapshot"));
    // Without a freeze there are no dog records, and the save's loop has nothing to patch.
    EXPECT_TRUE(repo->collection("raceDogs").empty());
    EXPECT_EQ(logActions(id), (std::vector<std::string>{"status", "result"}));
    EXPECT_EQ(text(s->content(), "sumStarted"), QStringLiteral("Gestartet: 0"));
    EXPECT_TRUE(visible(s->content(), "analysisButton")) << "a result is enough";
}

// Follows one race through a refused file, a track without times, a long track, the save and the
// removal.
TEST_F(ResultTab, PickedTrackFillsTimeAndSpeedAndIsSavedOrRemoved) {
    const std::string id = addRaceWithTeam("Ready");
    Doc fields = Doc::object();
    // The stored result has a time but no track, so the test can tell the old time from an
    // imported one.
    fields["result"] = Doc::parse(R"({"finalStatus":"DNF","placement":null,"officialTime":"","elapsedTime":"5:00:00","avgSpeed":"",
        "penaltyTime":"","timeAdjustments":"","resultUrl":""})");
    fields["status"] = "DNF";
    repo->patch("races", id, fields);
    auto s = open(id, "result");
    EXPECT_FALSE(visible(s->content(), "trackBlock"));
    // Serves as a marker: this unsaved text disappears as soon as the form is made anew.
    type(*s, "penaltyTime", QStringLiteral("0:10:00"));

    // Another extension: refused, nothing picked.
    pickTrack(*s, writeFile(QStringLiteral("lauf.kml"), trackGpx(5, 60)));
    EXPECT_EQ(toastText(), QStringLiteral("Die Datei konnte nicht importiert werden. Bitte als GPX exportieren und erneut versuchen."));
    EXPECT_FALSE(visible(s->content(), "trackBlock"));
    EXPECT_EQ(edit(*s, "penaltyTime")->text(), QStringLiteral("0:10:00")) << "a refused file leaves the form alone";

    // Without times: the stored elapsed time stays in the field.
    pickTrack(*s, writeFile(QStringLiteral("ohne.gpx"), trackGpx(3, std::nullopt)));
    ASSERT_TRUE(visible(s->content(), "trackBlock"));
    EXPECT_EQ(edit(*s, "elapsedTime")->text(), QStringLiteral("5:00:00"));
    EXPECT_EQ(edit(*s, "penaltyTime")->text(), QString()) << "a picked track makes the form afresh";
    // At the start the radius grows quickly, so a step is about 58 m instead of 50; two of them
    // make 117 m, shown as 0.12 km.
    EXPECT_EQ(text(s->content(), "trackLine"), QStringLiteral("✅ Gefahrener Track gespeichert: 0.12 km, 3 Punkte"));

    // 900 points over 90,061 s: more than a day.
    pickTrack(*s, writeFile(QStringLiteral("lang.gpx"), [] {
                  // The last point lies at 899 · 100 = 89,900 s and is moved to 90,061 s, which is
                  // 25 · 3600 + 61. Each time occurs once in the file, so the text replacement
                  // touches that point only.
                  QByteArray b = trackGpx(900, 100);
                  // Move the last time so the run lasts exactly 25:01:01.
                  const QString last = QDateTime(QDate(2025, 3, 8), QTime(9, 0), Qt::UTC).addSecs(899 * 100).toString(Qt::ISODate);
                  const QString end = QDateTime(QDate(2025, 3, 8), QTime(9, 0), Qt::UTC).addSecs(90061).toString(Qt::ISODate);
                  return QString::fromUtf8(b).replace(last, end).toUtf8();
              }()));
    EXPECT_EQ(edit(*s, "elapsedTime")->text(), QStringLiteral("25:01:01"));
    const QString avg = edit(*s, "avgSpeed")->text();
    // The speed depends on the geometry of the loop, so only its form is checked: digits, a dot
    // and one decimal.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d$")).match(avg).hasMatch()) << avg.toStdString();
    EXPECT_TRUE(text(s->content(), "trackLine").endsWith(QStringLiteral(" km, 900 Punkte")));
    auto* sketch = child<TrackSketch>(s->content(), "trackSketch");
    ASSERT_TRUE(sketch);
    // The 900 points are thinned out to at most 300 for the sketch, while the point count in the
    // text stays at 900.
    EXPECT_GE(sketch->track().size(), 2u);
    EXPECT_LE(sketch->track().size(), 300u);
    // A rebuild (sync tick) and a tab round trip keep the picked track.
    s->rebuild();
    s->setView("overview");
    // Showing the tab again makes a new form, yet the time is still there because the screen holds
    // the picked track, not the form.
    s->setView("result");
    EXPECT_EQ(edit(*s, "elapsedTime")->text(), QStringLiteral("25:01:01"));
    s->resize(480, 1200);
    QApplication::processEvents();
    tests::saveScreenshot(s.get(), QStringLiteral("race_result_tab"));

    press(s->content(), "resultSave");
    answerYesNo(true);
    const Doc& r = result(id);
    ASSERT_TRUE(r.contains("track"));
    EXPECT_EQ(r["trackPoints"], 900);
    EXPECT_TRUE(r["trackKm"].is_number_float());
    EXPECT_EQ(r["elapsedTime"], "25:01:01");
    // What is stored is the rounded number from the field, so the displayed text read back has to
    // match it exactly.
    EXPECT_EQ(r["avgSpeed"], readNumber(avg.toStdString()).value_or(-1));
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    // The order matters here: the form's keys first, then the three track keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"finalStatus", "placement", "officialTime", "elapsedTime", "avgSpeed", "penaltyTime",
                                              "timeAdjustments", "resultUrl", "track", "trackKm", "trackPoints"}));
    // After the save the form shows the stored track without a picked duration.
    ASSERT_TRUE(visible(s->content(), "trackBlock"));
    // The save has cleared the pending pick; the block shown above comes from the stored result.
    EXPECT_FALSE(s->trackChanged());

    // "Track entfernen" and a save drop the three track keys.
    press(s->content(), "trackRemove");
    QApplication::processEvents();
    EXPECT_FALSE(visible(s->content(), "trackBlock"));
    EXPECT_TRUE(result(id).contains("track")) << "stored until the next save";
    press(s->content(), "resultSave");
    answerYesNo(true);
    for (const char* key : {"track", "trackKm", "trackPoints"}) EXPECT_FALSE(result(id).contains(key)) << key;
}

// An oversized file has to end like any other refused one: with the message, no picked track and
// no write.
TEST_F(ResultTab, OversizedTrackIsRefusedBeforeItIsRead) {
    const std::string id = addRaceWithTeam("Ready");
    auto s = open(id, "result");
    QFile big(files + QStringLiteral("/riesig.gpx"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(trackGpx(10, 60));
    // One byte above the limit. Growing the file by resize avoids building that much content in
    // memory.
    ASSERT_TRUE(big.resize(tracking::kMaxTrackFileBytes + 1));
    big.close();
    const std::size_t from = outboxSize();
    pickTrack(*s, big.fileName());
    EXPECT_EQ(toastText(), QStringLiteral("Die Datei konnte nicht importiert werden. Bitte als GPX exportieren und erneut versuchen."));
    EXPECT_FALSE(visible(s->content(), "trackBlock"));
    EXPECT_FALSE(s->pickedTrack());
    EXPECT_TRUE(writesSince(from).empty());
}

// Separates the three cases of the form's key: an unrelated change keeps the form, a new showing
// of the tab and a changed result replace it.
TEST_F(ResultTab, TypedEntriesSurviveRebuildsUntilTheTabIsShownAgain) {
    const std::string id = addRaceWithTeam("Ready");
    auto s = open(id, "result");
    type(*s, "placement", QStringLiteral("2"));
    choose(s->content(), "resultStatus", QStringLiteral("DSQ"));
    // The field has the focus during the ticks, as it would while somebody is typing.
    edit(*s, "resultUrl")->setFocus();
    type(*s, "resultUrl", QStringLiteral("https://example.org"));
    for (int i = 0; i < 3; ++i) {
        // What a synchronisation tick does: the repository notifies, the screen rebuilds.
        repo->patch("races", id, Doc{{"notes", "Tick " + std::to_string(i)}});
        QApplication::processEvents();
    }
    // Exactly one form: the kept one has to be put back in place, not joined by a second.
    EXPECT_EQ(count(s->content(), "resultForm"), 1);
    EXPECT_EQ(count(s->content(), "resultSave"), 1);
    EXPECT_EQ(edit(*s, "placement")->text(), QStringLiteral("2"));
    EXPECT_EQ(edit(*s, "resultUrl")->text(), QStringLiteral("https://example.org"));
    EXPECT_EQ(child<QComboBox>(s->content(), "resultStatus")->currentText(), QStringLiteral("DSQ"));

    // Showing the tab again makes the form afresh from the stored result.
    s->setView("overview");
    s->setView("result");
    EXPECT_EQ(edit(*s, "placement")->text(), QString());
    EXPECT_EQ(child<QComboBox>(s->content(), "resultStatus")->currentText(), QStringLiteral("Beendet"));

    // A result stored elsewhere (another machine) shows at once.
    type(*s, "placement", QStringLiteral("9"));
    // The changed result gives another key, so the new form shows the stored 4 and the typed 9 is
    // dropped.
    repo->patch("races", id, Doc{{"result", Doc{{"finalStatus", "DNF"}, {"placement", 4}}}});
    QApplication::processEvents();
    EXPECT_EQ(edit(*s, "placement")->text(), QStringLiteral("4"));
    EXPECT_EQ(child<QComboBox>(s->content(), "resultStatus")->currentText(), QStringLiteral("DNF"));
}

// The form needs management rights, while the button and the summary are open to the other roles.
TEST_F(ResultTab, OtherMembersSeeAnalysisAndSummaryButNoForm) {
    const std::string id = addRaceWithTeam("Ready");
    // Frozen directly through the races functions, so there is a snapshot but no result.
    races::raceFreeze(*repo, id);
    switchRole(Role::guide);
    auto s = open(id, "result");
    EXPECT_TRUE(visible(s->content(), "analysisButton")) << "a frozen start is enough";
    EXPECT_FALSE(visible(s->content(), "resultForm"));
    EXPECT_FALSE(visible(s->content(), "resultSave"));
    EXPECT_EQ(text(s->content(), "sumStarted"), QStringLiteral("Gestartet: 3"));
    EXPECT_EQ(text(s->content(), "sectionTitle"), QStringLiteral("Zusammenfassung"));
}

// Checks how the race is translated into the arguments of the analysis page.
TEST_F(ResultTab, AnalysisOpensTheRunAnalysisWithTheRaceDocument) {
    const std::string id = addRaceWithTeam("Ready");
    Doc fields = Doc::object();
    fields["startDate"] = "2025-03-08";
    fields["distance"] = 80;
    repo->patch("races", id, fields);
    races::raceFreeze(*repo, id);
    // One dropped dog, so that the rows have a name to list; the row shows "Bo" and not the id.
    repo->patch("raceDogs", id + "__" + bo, Doc{{"dropped", true}});
    repo->patch("races", id, Doc{{"status", "Beendet"},
                                 {"result", Doc{{"finalStatus", "FINISHED"}, {"placement", 2}, {"elapsedTime", "2:15:30"},
                                                {"avgSpeed", "12,5"}, {"trackKm", 81.5}, {"track", Doc::array()}}}});
    auto s = open(id, "result");
    press(s->content(), "analysisButton");
    QApplication::processEvents();
    ASSERT_EQ(analysisArgs.size(), 1u);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->objectName(), "page_TrainingAnalysisScreen");
    const Doc& a = analysisArgs[0];
    EXPECT_EQ(a["trainingId"], "");
    EXPECT_EQ(a["resultsTitle"], "Ergebnis");
    const Doc& doc = a["doc"];
    EXPECT_EQ(doc["date"], "2025-03-08");
    EXPECT_EQ(doc["kind"], "Rennen");
    EXPECT_EQ(doc["teamName"], "Polar Cup");
    // The distance of the driven track, 81.5, is used and not the planned 80.
    EXPECT_EQ(doc["distKm"], 81.5);
    // 2:15:30 is 135.5 minutes, rounded up to 136.
    EXPECT_EQ(doc["durationMin"], 136);
    // The speed was stored as the text "12,5" and has to arrive as a number.
    EXPECT_EQ(doc["avgKmh"], 12.5);
    EXPECT_EQ(doc["slots"]["leaderL"], aki);
    EXPECT_EQ(doc["slots"]["team"].dump(), R"([{"l":")" + cleo + R"(","r":""}])");
    EXPECT_EQ(doc["dogIds"], Doc::array({aki, bo, cleo}));
    // The status row carries the race's own status, not the final status FINISHED; the started row
    // still counts the dropped dog.
    EXPECT_EQ(a["results"], Doc::parse(R"x([["Status","Beendet"],["Platzierung","2"],["Laufzeit","2:15:30"],
        ["Gestartet","3 Hunde"],["Ausgeschieden (Dog Drop)","Bo"]])x"));
    // The patches above are made directly on the repository and log nothing, so the one entry is
    // from raceFreeze.
    EXPECT_TRUE(events(id, "log").size() == 1u) << "only the freeze; opening stores nothing";
}
