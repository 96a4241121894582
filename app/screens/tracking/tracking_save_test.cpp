// Saving a recorded or imported run from the tracking tab: the import, the
// duplicates dialog, the plan assignment and kilometre question, the result
// card, the writes into plans, equipment, observations and messages, and the
// forecast weather after the save.
#include "core/numbers.h"
#include "core/platform.h"
#include "core/ui/dialog.h"
#include "screens/tracking/tracking_screen.h"
#include "screens/tracking/tracking_session_fixture.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "tracking/gps_source.h"
#include "weather/forecast.h"
#include "weather/forecast_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

// A run north from the kennel: `n` points 20 m and 10 s apart from 09:00 on
// `day`, climbing 1 m a point; without times or heights when asked.
QByteArray runGpx(int n, QDate day = QDate(2025, 3, 7), bool times = true, bool heights = true, double startLat = kLat) {
    // The document is closed whatever n is, so a single point still makes well-formed GPX and is
    // refused for its content, not its syntax.
    QByteArray gpx = "<gpx><trk><trkseg>\n";
    // Local time, written as UTC below. The app turns it back, so the tests can expect 09:00 in
    // whatever time zone they run.
    const QDateTime t0(day, QTime(9, 0));
    for (int i = 0; i < n; ++i) {
        // One degree of latitude is about 111195 m, so i * 20 / 111195 degrees lies i * 20 m north
        // of the start. Seven decimals keep the rounding to about a centimetre.
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\">").arg(startLat + i * 20 / 111195.0, 0, 'f', 7).arg(kLon, 0, 'f', 6).toUtf8();
        if (heights) gpx += QStringLiteral("<ele>%1</ele>").arg(400 + i).toUtf8();
        if (times) gpx += QStringLiteral("<time>%1</time>").arg(t0.addSecs(i * 10).toUTC().toString(Qt::ISODate)).toUtf8();
        gpx += "</trkpt>\n";
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

// Drives the tracking tab through its real buttons and dialogs and reads the outcome from the
// service and the repository. The usual order is import or record, save(), click() for each
// question, then settled() before looking at documents.
class SavingRuns : public TrackingScreens {
protected:
    std::unique_ptr<TrackingScreen> view;

    // The view was built on the session, so it goes before the base class tears down.
    void TearDown() override {
        view.reset();
        TrackingScreens::TearDown();
    }
    // Shows a new view of the tab and destroys the one before it. A reference from an earlier call
    // dangles afterwards; the result survives, because the service holds it and not the view.
    TrackingScreen& open() {
        view = std::make_unique<TrackingScreen>(*session);
        view->resize(480, 1400);
        view->show();
        QApplication::processEvents();
        return *view;
    }
    // The shown dialog of that name, waited for.
    ZelvDialog* dialog(const char* name) {
        // Stays null when no such dialog appears in time. The visibility check passes over closed
        // dialogs that are still children of the view, which matters when the same question is
        // asked twice in a test.
        ZelvDialog* found = nullptr;
        tests::waitUntil([&] {
            for (auto* d : view->findChildren<ZelvDialog*>(QString::fromLatin1(name)))
                if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }
    // Returns false for a missing dialog or button, so callers can assert on it. Events are not
    // processed after the click; a caller that expects no further dialog does that itself or calls
    // settled().
    bool click(const char* dialogName, const char* button) {
        ZelvDialog* d = dialog(dialogName);
        if (!d) return false;
        auto* b = d->findChild<QPushButton*>(QString::fromLatin1(button));
        if (!b) return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    // Starts the Save button's flow; the dialogs are answered by the caller.
    void save() {
        // The ASSERT ends just this helper, not the calling test, which then fails at its next
        // check.
        auto* b = child<QPushButton>(*view, "trkSave");
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    // A finished save, a kept recording and a cancelled card all empty the result, so that is the
    // sign to wait for. It gives up after two seconds without failing; the checks that follow have
    // to notice. The extra rounds let queued redraws run.
    void settled() {
        tests::waitUntil([&] { return !svc().result(); }, std::chrono::seconds(2));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Copies the documents, so the list stays usable after later writes.
    std::vector<Doc> all(const char* coll) {
        std::vector<Doc> out;
        for (const auto& [id, d] : repo().collection(coll)) out.push_back(d);
        return out;
    }
    // The only training other than `known`.
    std::string newTraining(const std::set<std::string>& known) {
        // Needs the ids taken before the save. With more than one new training it returns the
        // first in the collection's order, and an empty string when none was added.
        for (const auto& [id, d] : repo().collection("trainings"))
            if (!known.count(id)) return id;
        return {};
    }
    std::set<std::string> trainingIds() {
        std::set<std::string> out;
        for (const auto& [id, d] : repo().collection("trainings")) out.insert(id);
        return out;
    }
};

}  // namespace

TEST_F(SavingRuns, ImportingGoodAndUnusableFiles) {
    signIn();
    auto& v = open();
    // Through the host's file channel: the picked file is read and imported.
    const QString dir = tests::tempDir(QStringLiteral("track_files"));
    // The upper-case ending checks that the file type is recognised regardless of case.
    QFile good(dir + QStringLiteral("/Morgen.GPX"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    // 31 points make 30 steps: 600 m, 300 s and 30 m of climb. The 0,6 km, 0:05 h and ↑ 30 m
    // expected below come from that.
    good.write(runGpx(31));
    good.close();
    tests::FakeMessenger messenger;
    // The messenger lives on the stack, so it is taken out again right after the import.
    setPlatformMessenger(&messenger);
    messenger.answer(engine::kFileSelectorChannel, "openFile", [&](const engine::Value&) { return engine::Value(good.fileName().toStdString()); });
    // Runs the import coroutine to its end; the fake file dialog answers with the path written
    // above.
    tests::run(v._import());
    setPlatformMessenger(nullptr);
    ASSERT_TRUE(svc().result());
    EXPECT_EQ(svc().status(), QStringLiteral("Track importiert: 31 Punkte"));
    EXPECT_EQ(svc().result()->source, "import");
    EXPECT_EQ(svc().result()->imp->format, "gpx");
    EXPECT_EQ(svc().result()->run.minutes, 5);
    EXPECT_TRUE(label(v, "trkSummary").startsWith(QStringLiteral("🏁 0,6 km · 0:05 h · Ø "))) << label(v, "trkSummary").toStdString();
    EXPECT_EQ(label(v, "trkPreview"), QStringLiteral("2025-03-07 09:00 – 09:05 · 31 Punkte · ↑ 30 m ↓ 0 m"));
    // The result belongs to the session's service: a new view of the tab shows it again.
    auto& again = open();
    EXPECT_EQ(label(again, "trkPreview"), QStringLiteral("2025-03-07 09:00 – 09:05 · 31 Punkte · ↑ 30 m ↓ 0 m"));
    auto* cancel = child<QPushButton>(again, "trkCancel");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Cancelling empties the result, and the card gives way to the start button.
    EXPECT_FALSE(svc().result());
    EXPECT_TRUE(child<QPushButton>(again, "trkStart"));

    // Without times and heights the card says so.
    ASSERT_TRUE(again.importBytes(QStringLiteral("a.gpx"), runGpx(5, {}, false, false)));
    QApplication::processEvents();
    EXPECT_EQ(label(again, "trkPreview"), QStringLiteral("Keine Zeitangaben in der Datei · 5 Punkte · Keine Höhenangaben"));
    // Four steps of 20 m are 80 m, shown as 0,08 km. The distance needs neither times nor heights.
    EXPECT_EQ(label(again, "trkSummary"), QStringLiteral("🏁 0,08 km · keine Zeitangaben"));
    svc().clearResult();

    // Each case fails for a different reason. The x.kml one holds a good GPX track of ten points,
    // so its ending alone makes it unusable.
    struct Case {
        const char* what;
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not a track", "x.gpx", "this is no xml"},
        {"one point", "x.gpx", runGpx(1)},
        {"unsupported type", "x.kml", runGpx(10)},
        {"empty", "x.csv", ""},
    };
    const size_t before = repo().collection("trainings").size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied first, or the message left by the previous case would satisfy the check below.
        svc().setStatus({});
        EXPECT_FALSE(again.importBytes(QString::fromLatin1(c.name), c.bytes));
        EXPECT_FALSE(svc().result());
        EXPECT_EQ(svc().status(), QStringLiteral("Die Datei konnte nicht importiert werden."));
        ASSERT_TRUE(currentToast());
        EXPECT_EQ(currentToast()->text(), QStringLiteral("Die Datei konnte nicht importiert werden."));
    }
    // A refused file writes nothing, and the tab still offers to start a recording.
    EXPECT_EQ(repo().collection("trainings").size(), before);
    EXPECT_TRUE(child<QPushButton>(again, "trkStart"));
}

TEST_F(SavingRuns, ASecondImportOfTheSameFileKeepsLinksOrReplaces) {
    signIn("guide", "Mia");
    auto& v = open();
    // The same bytes are imported again and again below; their equal hash is what marks the later
    // imports as duplicates.
    const QByteArray file = runGpx(31);
    // The first import has nothing to match and no plan near: a training of its own.
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), file));
    // Taken before the save, so that newTraining() can tell the added training from those already
    // there.
    std::set<std::string> before = trainingIds();
    save();
    settled();
    const std::string first = newTraining(before);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(svc().status(), QStringLiteral("✓ Gespeichert"));
    // A copy, not a reference: it is compared with the training after later saves have changed the
    // repository.
    const Doc saved = doc("trainings", first);
    EXPECT_EQ(saved["date"], "2025-03-07");
    EXPECT_EQ(saved["time"], "09:00");
    EXPECT_EQ(saved["source"], "import");
    EXPECT_EQ(saved["elevGain"], 30);
    // The stored hash is what a second import of the file can be matched against.
    EXPECT_EQ(textList(saved["gps"], "files"), (std::vector<std::string>{tracking::fileHash(file)}));
    EXPECT_EQ(saved["gps"]["format"], "gpx");
    EXPECT_EQ(saved["gps"]["importedBy"], uid);

    // Again: the same file, offered as such; "keep" writes nothing and empties the plan.
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), file));
    // With a plan set, the test can show that keeping the old recording also clears the choice,
    // and that the duplicates question comes up although a plan is chosen.
    svc().setPlanId(first);  // a plan chosen on the card
    before = trainingIds();
    save();
    ZelvDialog* dup = dialog("trkDupDialog");
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->titleLabel()->text(), QStringLiteral("Für diese Aktivität existiert bereits eine GPS-Aufzeichnung."));
    auto* line = dup->findChild<QLabel*>(QStringLiteral("choiceHint"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Diese Datei wurde schon importiert. 2025-03-07 · Training"));
    tests::saveScreenshot(dup, QStringLiteral("tracking_duplicate_dialog"));
    ASSERT_TRUE(click("trkDupDialog", "dupKeep"));
    settled();
    EXPECT_FALSE(svc().result());
    EXPECT_EQ(svc().status(), QStringLiteral("Vorhandene Aufzeichnung behalten."));
    EXPECT_TRUE(svc().planId().empty());
    EXPECT_EQ(trainingIds(), before);
    // The whole document is compared, so even a changed provenance entry would show after "keep".
    EXPECT_EQ(doc("trainings", first), saved);

    // "Import abbrechen" leaves the result waiting.
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), file));
    save();
    ASSERT_TRUE(click("trkDupDialog", "dupCancel"));
    QApplication::processEvents();
    // The result still waits, so the next save needs no new import.
    EXPECT_TRUE(svc().result());

    // "link": only the provenance changes.
    advance(60);
    // The clock was moved on by 60 seconds, which makes the renewed importedAt below differ from
    // that of the first import.
    save();
    ASSERT_TRUE(click("trkDupDialog", "dupLink"));
    settled();
    EXPECT_EQ(svc().status(), QStringLiteral("Verknüpft, Kilometer unverändert."));
    const Doc& linked = doc("trainings", first);
    // The figures of the run must match the first import; linking may touch the gps entry alone.
    for (const char* key : {"distKm", "track", "status", "doneAt", "durationMin"}) EXPECT_EQ(linked[key], saved[key]) << key;
    EXPECT_EQ(linked["gps"]["importedAt"], clock.toMSecsSinceEpoch());
    // The file's hash is already in the list and must not be added twice.
    EXPECT_EQ(textList(linked["gps"], "files").size(), 1u);
    EXPECT_EQ(trainingIds(), before);

    // "replace" on an open plan that holds this run: confirmed only by "Ersetzen", its sled is released.
    repo().put("equipment", "sled", j(R"({"name":"Schlitten","type":"sled","status":"in_use","serviceKm":500,"kmSinceService":10})"));
    // The planId has to name this training, since a save releases just the vehicles in use for its
    // plan.
    repo().patch("equipment", "sled", Doc{{"inUse", {{"planId", first}, {"by", "Mia"}, {"since", 1}}}});
    // Reopens the training, because a plan already done would release no vehicle. Its 3 km differ
    // from the file's 0.6 km, so it can be told whether the replacement took place.
    repo().patch("trainings", first, j(R"({"status":"unterwegs","closed":false,"distKm":3})"));
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), file));
    // Read before the save, which empties the result.
    const double km = svc().result()->run.distKm;
    save();
    ASSERT_TRUE(click("trkDupDialog", "dupReplace"));
    ASSERT_TRUE(dialog("trkReplaceDialog"));
    EXPECT_EQ(dialog("trkReplaceDialog")->titleLabel()->text(), QStringLiteral("Wirklich ersetzen?"));
    ASSERT_TRUE(click("trkReplaceDialog", "replaceCancel"));
    QApplication::processEvents();
    // Backing out of the second question leaves both the waiting result and the 3 km untouched.
    EXPECT_TRUE(svc().result());
    EXPECT_EQ(doc("trainings", first)["distKm"], 3);
    save();
    ASSERT_TRUE(click("trkDupDialog", "dupReplace"));
    ASSERT_TRUE(click("trkReplaceDialog", "replaceGo"));
    settled();
    // The training is reused under its old id: done and closed again, with the distance of the
    // file instead of the 3 km.
    const Doc& replaced = doc("trainings", first);
    EXPECT_EQ(replaced["status"], "durchgeführt");
    EXPECT_EQ(replaced["closed"], true);
    EXPECT_EQ(replaced["distKm"], saved["distKm"]);
    EXPECT_EQ(trainingIds(), before);
    const Doc& sled = doc("equipment", "sled");
    EXPECT_EQ(sled["status"], "ready");
    EXPECT_TRUE(sled["inUse"].is_null());
    EXPECT_EQ(sled["postRun"], true);
    EXPECT_EQ(sled["postRunBy"], "Mia");
    // The release adds the distance once: 10 km before and about 0.6 km now give about 10.6 km,
    // rounded to two decimals.
    EXPECT_EQ(sled["kmSinceService"], roundDecimals(10 + km, 2));
}

TEST_F(SavingRuns, PlanAssignmentAndTheKilometreQuestion) {
    signIn("guide", "Mia");
    auto& v = open();
    // Same day but another hour, 16:00 against a run at 09:00; it is still offered for the
    // assignment.
    repo().put("trainings", "near", j(R"({"date":"2025-03-07","time":"16:00","teamName":"Blitz"})"));
    // Patched in because the user's id is not known to the JSON literal. It makes the plan the
    // member's own, in contrast to "foreign" below.
    repo().patch("trainings", "near", Doc{{"createdBy", uid}});
    repo().put("trainings", "foreign", j(R"({"date":"2025-03-07","kind":"Tour","createdBy":"someone"})"));
    // Some figures are stored as text here, such as "200", and the cart's "2" below. The sums must
    // come out as if they were numbers.
    repo().put("equipment", "sled", j(R"({"name":"Schlitten","type":"sled","status":"ready","serviceKm":"200","kmSinceService":1.5})"));
    repo().put("equipment", "cart", j(R"({"name":"Wagen","type":"cart","status":"ready","serviceKm":100,"kmSinceService":"2"})"));
    repo().patch("trainings", "near", Doc{{"equipIds", Doc::array({"sled", "cart"})}});
    // The sled went out with the plan; the cart was only planned.
    repo().patch("equipment", "sled", Doc{{"status", "in_use"}, {"inUse", {{"planId", "near"}, {"by", "Mia"}, {"since", 1}}}});

    // 0.1 degrees further north is about 11 km from the usual start of these tracks.
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), runGpx(31, QDate(2025, 3, 7), true, true, kLat + 0.1)));
    const double km = svc().result()->run.distKm;
    save();
    ZelvDialog* assign = dialog("trkAssignDialog");
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->titleLabel()->text(), QStringLiteral("Zu einem geplanten Training zuordnen?"));
    // Each offered plan has a button named after its id, so a missing button means that the plan
    // was not offered.
    auto* option = assign->findChild<QPushButton*>(QStringLiteral("assign_near"));
    ASSERT_TRUE(option);
    EXPECT_EQ(option->text(), QStringLiteral("2025-03-07 16:00 · Blitz"));
    EXPECT_FALSE(assign->findChild<QPushButton*>(QStringLiteral("assign_foreign")));  // not the member's to change
    ASSERT_TRUE(click("trkAssignDialog", "assignCancel"));
    QApplication::processEvents();
    EXPECT_TRUE(svc().result());
    // Leaving the question must not mark the plan as done.
    EXPECT_EQ(doc("trainings", "near").value("status", ""), "");

    // The card shows the plan's vehicles; a damage goes with the save.
    svc().setPlanId("near");
    QApplication::processEvents();
    ASSERT_TRUE(child<QWidget>(v, "trkEqCheck"));
    EXPECT_TRUE(v.findChild<QLineEdit*>(QStringLiteral("eqc-sled")));
    // The plan is taken off again, as otherwise the save would not ask for an assignment.
    svc().setPlanId("");
    save();
    ASSERT_TRUE(click("trkAssignDialog", "assign_near"));
    settled();
    const Doc& near = doc("trainings", "near");
    EXPECT_EQ(near["status"], "durchgeführt");
    EXPECT_EQ(near["source"], "import");
    // The start is stored in milliseconds and must be 09:00 local time, not the 16:00 of the plan.
    EXPECT_EQ(near["gpsStart"], QDateTime(QDate(2025, 3, 7), QTime(9, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(svc().status(), QStringLiteral("✓ Gespeichert"));
    EXPECT_EQ(doc("equipment", "sled")["status"], "ready");
    EXPECT_EQ(doc("equipment", "sled")["postRun"], true);
    EXPECT_EQ(doc("equipment", "sled")["kmSinceService"], roundDecimals(1.5 + km, 2));
    // The planned cart gets the kilometres once, not the release.
    EXPECT_EQ(doc("equipment", "cart")["kmSinceService"], roundDecimals(2 + km, 2));
    // The cart was never in use for this plan, so there was nothing to release and no mark to set
    // after the run.
    EXPECT_FALSE(doc("equipment", "cart").contains("postRun"));

    // A done training with 12 km: only the track is added when asked so.
    repo().put("trainings", "done", j(R"({"date":"2025-03-06","kind":"Training","status":"durchgeführt","closed":true,"distKm":12,
                                          "doneBy":"x","doneAt":"2025-03-06T10:00:00.000Z","durationMin":60})"));
    repo().patch("trainings", "done", Doc{{"createdBy", uid}});
    // A copy from before the save, for comparing the fields that must survive it.
    const Doc doneBefore = doc("trainings", "done");
    // 20 points on 6 March, the day of the finished training. Its distance of 0.38 km is far from
    // the stored 12 km, so an overwritten value would stand out.
    ASSERT_TRUE(v.importBytes(QStringLiteral("other.gpx"), runGpx(20, QDate(2025, 3, 6), true, true, kLat + 0.3)));
    svc().setPlanId("done");
    save();
    ZelvDialog* kmq = dialog("trkKmDialog");
    ASSERT_TRUE(kmq);
    EXPECT_EQ(kmq->titleLabel()->text(), QStringLiteral("Dieses Training hat schon Kilometer"));
    ASSERT_TRUE(click("trkKmDialog", "kmTrack"));
    settled();
    // A copy as well, so the keys can be erased below without touching the repository.
    Doc after = doc("trainings", "done");
    for (const char* key : {"track", "gps", "gpsStart", "gpsEnd", "elevGain", "elevLoss"}) {
        EXPECT_TRUE(after.contains(key)) << key;
        after.erase(key);
    }
    // Distance, duration and the done marks still come from the first completion, since
    // keepTrackOnly() holds the import's own values back.
    for (const char* key : {"distKm", "doneBy", "doneAt", "durationMin", "status"}) EXPECT_EQ(after[key], doneBefore[key]) << key;
    // The training did not come from an import, and adding a track must not claim so.
    EXPECT_FALSE(after.contains("source"));

    // A done training with 0 km gets the import without the question.
    repo().put("trainings", "zero", j(R"({"date":"2025-03-05","status":"durchgeführt","distKm":0})"));
    repo().patch("trainings", "zero", Doc{{"createdBy", uid}});
    ASSERT_TRUE(v.importBytes(QStringLiteral("third.gpx"), runGpx(12, QDate(2025, 3, 5), true, true, kLat + 0.5)));
    svc().setPlanId("zero");
    save();
    // No dialog is answered here: had the kilometre question come up, the save would hang and the
    // result would still be there at the next check.
    settled();
    EXPECT_FALSE(svc().result());
    EXPECT_GT(doc("trainings", "zero")["distKm"].get<double>(), 0);
}

TEST_F(SavingRuns, ResultCardRatingsChecksAndWhatTheyWrite) {
    signIn("guide", "Mia");
    auto& v = open();
    // Three dogs of the kennel, one for each way of rating tried below.
    for (const char* d : {"d1", "d2", "d3"}) repo().save(std::string(d), {{"name", std::string("Hund ") + d}});
    repo().put("guests", "g1", j(R"({"name":"Gast"})"));
    // g1 is stored as a dog too, so it can be missing from the ratings just because it is listed
    // among the guests. The id "ghost" in the plan has no dog at all.
    repo().save(std::string("g1"), j(R"({"name":"Gasthund"})"));
    repo().put("equipment", "sled", j(R"({"name":"Großer Schlitten","type":"sled","status":"ready"})"));
    repo().put("trainings", "p1", j(R"({"date":"2025-03-07","time":"09:00","teamName":"Blitz","status":"unterwegs",
                                        "dogIds":["d1","d2","d3","g1","ghost"],"equipIds":["sled"]})"));
    repo().patch("trainings", "p1", Doc{{"createdBy", uid}});
    repo().patch("equipment", "sled", Doc{{"status", "in_use"}, {"inUse", {{"planId", "p1"}, {"by", "Mia"}, {"since", 1}}}});

    // 61 points are 60 steps: 1.2 km in 600 s, hence the 1,2 km in the message and the 10 minutes
    // in the training.
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), runGpx(61)));
    svc().setPlanId("p1");
    QApplication::processEvents();
    // Guest dogs and ids without a dog are not rated.
    std::vector<QString> rated;
    for (auto* e : v.findChildren<QWidget*>(QStringLiteral("assessEntry"))) rated.push_back(e->property("id").toString());
    EXPECT_EQ(rated, (std::vector<QString>{"d1", "d2", "d3"}));
    // The detail chips belong to a rating of "watch" or "problem"; before any rating there are
    // none.
    EXPECT_TRUE(v.findChildren<QPushButton*>(QStringLiteral("detailChip")).empty());
    // Looks the entry up afresh each time, because a rating redraws the card and can leave an
    // older pointer behind.
    auto entry = [&](const char* id) -> QWidget* {
        for (auto* e : v.findChildren<QWidget*>(QStringLiteral("assessEntry")))
            if (e->property("id").toString() == QLatin1String(id) && e->parent()) return e;
        return nullptr;
    };
    auto press = [&](const char* id, const char* button) {
        QWidget* e = entry(id);
        ASSERT_TRUE(e);
        QTest::mouseClick(e->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        QApplication::processEvents();
    };
    press("d1", "rate_watch");
    press("d2", "rate_problem");
    // d3 is rated twice: the later "ok" has to win, removing the chips and leaving no observation.
    press("d3", "rate_watch");
    press("d3", "rate_ok");
    ASSERT_TRUE(entry("d1"));
    const auto chips = entry("d1")->findChildren<QPushButton*>(QStringLiteral("detailChip"));
    ASSERT_EQ(chips.size(), 7);
    EXPECT_EQ(chips[4]->text(), QStringLiteral("Erschöpfung"));
    QTest::mouseClick(chips[0], Qt::LeftButton);  // Pfoten
    QApplication::processEvents();
    // Setting a chip may have redrawn the card, so the note field is looked up after it.
    QTest::keyClicks(entry("d1")->findChild<QLineEdit*>(QStringLiteral("assessNote")), QStringLiteral("wund"));
    EXPECT_TRUE(entry("d2")->findChild<QLineEdit*>(QStringLiteral("assessNote")));
    EXPECT_TRUE(entry("d3")->findChildren<QPushButton*>(QStringLiteral("detailChip")).empty());
    // The sled is reported for repair.
    auto* block = child<QWidget>(v, "trkEqCheck");
    ASSERT_TRUE(block);
    // The buttons are told apart by their state property, not by their text.
    for (auto* b : block->findChildren<QPushButton*>())
        if (b->property("state").toString() == QLatin1String("repair")) QTest::mouseClick(b, Qt::LeftButton);
    QTest::keyClicks(v.findChild<QLineEdit*>(QStringLiteral("eqc-sled")), QStringLiteral("Kufe gebrochen"));
    QApplication::processEvents();
    tests::saveScreenshot(&v, QStringLiteral("tracking_result_card"));

    save();
    settled();
    std::vector<Doc> obs = all("observations");
    // d1 and d2 give one observation each; the "ok" of d3 gives none.
    ASSERT_EQ(obs.size(), 2u);
    // Sorted by dog, since the order of the collection follows ids that the test does not know.
    std::sort(obs.begin(), obs.end(), [](const Doc& a, const Doc& b) { return textOf(a, "dogId") < textOf(b, "dogId"); });
    // Chosen detail and typed note are joined by a dash. A rating without either gets the general
    // text, as for d2 below.
    EXPECT_EQ(obs[0]["text"], "Pfoten – wund");
    EXPECT_EQ(obs[0]["severity"], "note");
    // The day of the training, taken from the plan's date.
    EXPECT_EQ(obs[0]["date"], "2025-03-07");
    EXPECT_EQ(obs[1]["text"], "Auffälligkeit nach Tour");
    EXPECT_EQ(obs[1]["severity"], "problem");
    const auto messages = all("messages");
    ASSERT_EQ(messages.size(), 2u);  // the damage and the dogs
    QStringList texts;
    for (const auto& m : messages) {
        texts << qtextOf(m, "text");
        EXPECT_EQ(m["to"], "all");
        EXPECT_EQ(m["fromName"], "Mia");
    }
    // Puts the run's message before the equipment one, as the flag emoji sorts ahead of the
    // wrench.
    texts.sort();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("🏁 1,2 km\n🟡 Hund d1 (Pfoten – wund)\n🔴 Hund d2 (Auffälligkeit nach Tour)"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("🔧 Gerätekontrolle · Blitz\n🟡 Großer Schlitten: Kufe gebrochen"));
    // The release of the plan's vehicles would leave the sled ready. The checks are applied after
    // it, so the reported damage has the last word.
    EXPECT_EQ(doc("equipment", "sled")["status"], "needs_repair");
    // Ratings and checks are used up by the save and must not reappear with the next run.
    EXPECT_TRUE(svc().assessments().empty());
    EXPECT_TRUE(svc().eqChecks().empty());
    const Doc& p1 = doc("trainings", "p1");
    EXPECT_EQ(p1["durationMin"], 10);
    EXPECT_EQ(p1["doneBy"], uid);

    // Only "ok" ratings: nothing to tell.
    repo().put("trainings", "p2", j(R"({"date":"2025-03-07","status":"unterwegs","dogIds":["d1"]})"));
    repo().patch("trainings", "p2", Doc{{"createdBy", uid}});
    ASSERT_TRUE(v.importBytes(QStringLiteral("zwei.gpx"), runGpx(10, QDate(2025, 3, 7), true, true, kLat + 0.2)));
    svc().setPlanId("p2");
    QApplication::processEvents();
    press("d1", "rate_ok");
    save();
    settled();
    // Both counts are those of the first save: an "ok" adds neither an observation nor a message.
    EXPECT_EQ(all("observations").size(), 2u);
    EXPECT_EQ(all("messages").size(), 2u);
}

TEST_F(SavingRuns, ShortRecordingsAndATeamChosenOnTheCard) {
    signIn("guide", "Mia");
    auto& v = open();
    // t1 has no slots, so the training can show what a team without dogs writes. Its name also
    // sorts after that of t2, although its id comes first.
    repo().put("teams", "t1", j(R"({"name":"Ohne Plätze"})"));
    repo().put("teams", "t2", j(R"({"name":"Alpha","slots":{"leaderL":"d1"}})"));
    // 29 s: no minutes.
    start();
    loc.send(fix(0));
    // 29 s are 0.48 minutes and round to 0; the 30 s further down are exactly half a minute and
    // round to 1.
    advance(29);
    loc.send(fix(60));
    svc()._stop();
    QApplication::processEvents();
    EXPECT_EQ(svc().result()->run.minutes, 0);
    EXPECT_TRUE(label(v, "trkSummary").endsWith(QStringLiteral("keine Zeitangaben")));
    // The spontaneous training has no team: the card offers them, by name.
    auto* teams = child<QComboBox>(v, "trkResultTeam");
    ASSERT_TRUE(teams);
    // The two teams come after an entry for no team. Sorted by name, Alpha is at index 1 and "Ohne
    // Plätze" at index 2.
    ASSERT_EQ(teams->count(), 3);
    EXPECT_EQ(teams->itemText(1), QStringLiteral("Alpha"));
    teams->setCurrentIndex(2);
    // Setting the index in code does not emit activated(), which Qt reserves for a choice by the
    // user, so the test emits it.
    emit teams->activated(2);
    QApplication::processEvents();
    EXPECT_EQ(svc().teamId(), "t1");
    // Read before the save, which clears the plan choice.
    const std::string spont = svc().planId();
    save();
    settled();
    const Doc& t = doc("trainings", spont);
    // A run of zero minutes leaves the duration out instead of storing 0.
    EXPECT_FALSE(t.contains("durationMin"));
    // The recording's own training had no team yet, so the one from the card is written into it.
    EXPECT_EQ(t["teamId"], "t1");
    EXPECT_EQ(t["teamName"], "Ohne Plätze");
    EXPECT_TRUE(t["slots"].is_null());
    // A team without slots gives an empty list of dogs, not a missing field.
    EXPECT_EQ(t["dogIds"], Doc::array());
    EXPECT_EQ(t["status"], "durchgeführt");

    // 30 s: one minute.
    advance(3600);
    start();
    loc.send(fix(0));
    advance(30);
    loc.send(fix(60));
    svc()._stop();
    EXPECT_EQ(svc().result()->run.minutes, 1);
    // The second recording was needed for its minutes alone and is thrown away unsaved.
    svc().clearResult();
}

// A run saved away from the recording's own training takes that training and
// its vehicle's mark with it.
TEST_F(SavingRuns, TheSpontaneousTrainingGoesWhenTheRunIsSavedElsewhere) {
    signIn("guide", "Mia");
    auto& v = open();
    vehicle("cart", "cart");
    svc().setPickedVehicle("cart");
    start();
    // Starting without a plan opens a training at once and makes it the chosen plan; the vehicle
    // is marked as in use for it.
    const std::string spont = svc().planId();
    ASSERT_EQ(doc("equipment", "cart")["status"], "in_use");
    loc.send(fix(0));
    advance(60);
    loc.send(fix(200));
    svc()._stop();
    QApplication::processEvents();
    // "— neuer Lauf ohne Plan —" leads to the question, which offers the spontaneous training.
    auto* plans = child<QComboBox>(v, "trkResultPlan");
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->itemText(0), QStringLiteral("— neuer Lauf ohne Plan —"));
    plans->setCurrentIndex(0);
    // As with the team box, the signal of a user's choice has to be sent by hand.
    emit plans->activated(0);
    QApplication::processEvents();
    // Holds the spontaneous training too, so newTraining() can find only the one that the save
    // adds.
    const auto before = trainingIds();
    save();
    ZelvDialog* assign = dialog("trkAssignDialog");
    ASSERT_TRUE(assign);
    EXPECT_TRUE(assign->findChild<QPushButton*>(QString::fromStdString("assign_" + spont)));
    // Choosing a new training over the offered spontaneous one makes the saved id differ from it,
    // and that difference triggers the clean-up.
    ASSERT_TRUE(click("trkAssignDialog", "assignNew"));
    settled();
    const std::string own = newTraining(before);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(doc("trainings", own)["date"], "2025-03-07");
    EXPECT_EQ(doc("trainings", own)["status"], "durchgeführt");
    // The recording's training is gone and its vehicle free, though the run itself was saved under
    // another id.
    EXPECT_FALSE(repo().collection("trainings").count(spont));
    EXPECT_EQ(doc("equipment", "cart")["status"], "ready");
    EXPECT_TRUE(doc("equipment", "cart")["inUse"].is_null());

    // Another plan picked on the card: the same.
    repo().put("trainings", "plan", j(R"({"date":"2025-03-07","kind":"Training","status":"geplant"})"));
    repo().patch("trainings", "plan", Doc{{"createdBy", uid}});
    advance(600);
    start();
    const std::string spont2 = svc().planId();
    // The freed vehicle could be taken again, this time for the second spontaneous training.
    ASSERT_EQ(doc("equipment", "cart")["inUse"]["planId"], spont2);
    loc.send(fix(0));
    advance(60);
    loc.send(fix(200));
    svc()._stop();
    // With a plan picked on the card the save asks nothing, so the test goes straight to the
    // outcome.
    svc().setPlanId("plan");
    QApplication::processEvents();
    save();
    settled();
    EXPECT_EQ(doc("trainings", "plan")["status"], "durchgeführt");
    EXPECT_FALSE(repo().collection("trainings").count(spont2));
    EXPECT_EQ(doc("equipment", "cart")["status"], "ready");
}

// Cancelling a run without plan closes what its start opened: the untouched
// spontaneous training goes and its vehicle is free again, on the card's
// "Abbrechen" as on discarding a recording.
TEST_F(SavingRuns, CancellingARunWithoutPlanReleasesItsTrainingAndVehicle) {
    signIn("guide", "Mia");
    auto& v = open();
    vehicle("cart", "cart");
    svc().setPickedVehicle("cart");
    start();
    // Kept now, because cancelling empties the plan choice.
    const std::string spont = svc().planId();
    ASSERT_EQ(doc("equipment", "cart")["status"], "in_use");
    loc.send(fix(0));
    advance(60);
    loc.send(fix(200));
    svc()._stop();
    QApplication::processEvents();
    auto* cancel = child<QPushButton>(v, "trkCancel");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The result is empty right after the click; the helper then lets the remaining events run.
    settled();
    EXPECT_FALSE(svc().result());
    EXPECT_FALSE(repo().collection("trainings").count(spont));
    EXPECT_EQ(doc("equipment", "cart")["status"], "ready");
    EXPECT_TRUE(doc("equipment", "cart")["inUse"].is_null());
    EXPECT_TRUE(svc().planId().empty());
    // The vehicle is offered again at the next start.
    EXPECT_EQ(svc()._vehicle(repo()), "cart");

    // A recording discarded without saving: the same.
    advance(600);
    start();
    const std::string spont2 = svc().planId();
    ASSERT_EQ(doc("equipment", "cart")["inUse"]["planId"], spont2);
    // Ends the recording while it still runs, so no result card is ever shown. The clean-up has to
    // be the same.
    svc()._discard();
    settled();
    EXPECT_FALSE(repo().collection("trainings").count(spont2));
    EXPECT_EQ(doc("equipment", "cart")["status"], "ready");

    // A spontaneous training someone already closed elsewhere is theirs: it stays.
    advance(600);
    start();
    const std::string spont3 = svc().planId();
    loc.send(fix(0));
    advance(60);
    svc()._stop();
    // Stands for a change made elsewhere. The training is no longer as the start left it, so
    // cancelling must not delete it.
    repo().patch("trainings", spont3, Doc{{"status", "durchgeführt"}});
    svc().clearResult();
    settled();
    EXPECT_TRUE(repo().collection("trainings").count(spont3));
}

namespace {

// Adds a served forecast to the fixture, so that weather can be fetched without leaving the test's
// own server.
class SavedRunWeather : public SavingRuns {
protected:
    // Set in the constructor, which GoogleTest runs before SetUp(), where the base class starts
    // its set-up.
    SavedRunWeather() { tls = true; }
    void SetUp() override {
        SavingRuns::SetUp();
        // Forecasts are cached beyond a single test. Without this an earlier answer could be used
        // and no request would be made.
        weather::wxClearCache();
        // The forecast starts two days before the test's present day and spans nine days, with a
        // low of -8.4 and a high of -2.5 degrees.
        tests::serveForecast(cloud.emu(), tests::forecastDays(kNow.date().addDays(-2), 9, -8.4, -2.5).dump());
        // The settings are changed on a copy and put back whole, so the other values of the base
        // set-up stay.
        auto cs = CloudSettings::current();
        cs.forecastContact = "ops@kennel.example";
        CloudSettings::setCurrent(cs);
    }
    void TearDown() override {
        weather::wxClearCache();
        SavingRuns::TearDown();
    }
    // Treats a stored JSON null like missing weather. The pointer leads into the repository's
    // document, so use it before the next write.
    const Doc* weatherOf(const std::string& id) {
        const Doc* w = field(doc("trainings", id), "weather");
        return w && !w->is_null() ? w : nullptr;
    }
};

}  // namespace

TEST_F(SavedRunWeather, TheForecastFillsOnlyWeatherNotEnteredByHand) {
    signIn("guide", "Mia");
    repo().put("trainings", "none", j(R"({"date":"2025-03-07","kind":"Training"})"));
    repo().put("trainings", "hand", j(R"({"date":"2025-03-07","weather":{"tmin":-20,"byName":"Mia"}})"));
    // A single point is enough, since the place of the forecast comes from the first one.
    const Doc track = j(R"([{"lat":67.85,"lon":20.22}])");
    // Called directly and run to its end, so the outcome can be checked without a save around it.
    tests::run(svc()._autoWeather("none", track));
    const Doc* w = weatherOf("none");
    ASSERT_TRUE(w);
    EXPECT_EQ((*w)["byName"], "MET Norway");
    EXPECT_EQ((*w)["auto"], true);
    // The served low of -8.4 is stored as a whole degree.
    EXPECT_EQ((*w)["tmin"], -8);
    // The count so far, against which the request of the "race" case is measured.
    const int fetched = tests::forecastRequests(cloud.emu());
    tests::run(svc()._autoWeather("hand", track));
    // The weather entered by hand stays at -20 instead of taking the forecast's -8.
    EXPECT_EQ((*weatherOf("hand"))["tmin"], -20);

    // Weather typed while the forecast is on its way stays.
    repo().put("trainings", "race", j(R"({"date":"2025-03-07"})"));
    // With the cache emptied the next call has to wait for the server, which leaves room for the
    // change in between.
    weather::wxClearCache();
    // The coroutine runs at once up to its wait for the forecast. It has passed the first check
    // for existing weather by then, so the second one after the wait must catch the patch below.
    auto pending = svc()._autoWeather("race", track);
    repo().patch("trainings", "race", j(R"({"weather":{"tmin":-3,"byName":"Mia"}})"));
    tests::run(std::move(pending));
    // Proves that a forecast was really fetched; otherwise the kept -3 would say nothing about the
    // check after the wait.
    EXPECT_GT(tests::forecastRequests(cloud.emu()), fetched);
    EXPECT_EQ((*weatherOf("race"))["tmin"], -3);
    EXPECT_FALSE(weatherOf("race")->contains("auto"));

    // Without track and kennel position nothing is asked.
    weather::wxClearCache();
    // An empty track sends the search for a place on to the settings. They hold no position yet,
    // so the request count must stand still.
    const int asked = tests::forecastRequests(cloud.emu());
    tests::run(svc()._autoWeather("none", Doc::array()));
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), asked);
    // With the kennel position it is.
    repo().put("trainings", "home", j(R"({"date":"2025-03-07"})"));
    // The position is stored as text and has to be read as numbers before it can be used.
    repo().put("settings", "cfg", {{"lat", "67.85"}, {"lon", "20.22"}});
    tests::run(svc()._autoWeather("home", Doc::array()));
    ASSERT_TRUE(weatherOf("home"));
    EXPECT_EQ((*weatherOf("home"))["byName"], "MET Norway");
}

TEST_F(SavedRunWeather, ASavedRunGetsItsWeatherInTheBackground) {
    signIn("guide", "Mia");
    auto& v = open();
    ASSERT_TRUE(v.importBytes(QStringLiteral("lauf.gpx"), runGpx(20)));
    // The training is created by the save, so its id is found by comparing with this set.
    const auto before = trainingIds();
    save();
    settled();
    const std::string id = newTraining(before);
    ASSERT_FALSE(id.empty());
    // settled() returns once the result is empty, which can be well before the forecast arrives,
    // so the weather gets its own wait of up to ten seconds.
    ASSERT_TRUE(tests::waitUntil([&] { return weatherOf(id) != nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ((*weatherOf(id))["auto"], true);
}

TEST_F(SavingRuns, ATabClosedDuringAQuestionWritesNothingAndKeepsTheResult) {
    signIn("guide", "Mia");
    // The returned reference is left unused, because the view is destroyed in the middle of this
    // test; the member is used instead.
    open();
    repo().put("trainings", "near", j(R"({"date":"2025-03-07","kind":"Training"})"));
    repo().patch("trainings", "near", Doc{{"createdBy", uid}});
    ASSERT_TRUE(view->importBytes(QStringLiteral("lauf.gpx"), runGpx(20)));
    const auto before = trainingIds();
    save();
    // The save now waits for an answer, and nothing has been written so far.
    ASSERT_TRUE(dialog("trkAssignDialog"));
    // Closes the tab with the question still open. The dialog belongs to the view and goes with
    // it, so the waiting save has to end without an answer.
    view.reset();
    // Gives a save that wrongly went on the chance to write, before the checks look for it.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(svc().result());
    EXPECT_EQ(trainingIds(), before);
    // The plan that the question offered was not marked as done either.
    EXPECT_FALSE(doc("trainings", "near").contains("status"));
    // A new view offers the same result for saving.
    auto& v = open();
    // The service kept the result, so the run can still be saved from the new view.
    EXPECT_TRUE(child<QPushButton>(v, "trkSave"));
}
