/*
 * Drives the weather dialog with simulated clicks and key presses and checks what it shows and
 * what ends up in the plan. A test adds a plan to the session, opens the dialog through
 * openDialog, then fetches, edits or saves through helpers that wait until the dialog is idle or
 * gone. Forecasts come from the emulator in `cloud`, which can be told to fail or to answer
 * slowly. Stored weather is compared as dumped JSON, so the order of the keys and the difference
 * between -8 and -8.0 count as well.
 */
#include "screens/weather/weather_dialog.h"

#include "core/ui/theme.h"
#include "testing/screenshot.h"
#include "weather/weather_session_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using screens::WeatherDialog;

namespace {

class WeatherDialogTest : public tests::WeatherSessionTest {
protected:
    QWidget window;
    // The task of the dialog opened last. It is optional because there is none before the first
    // openDialog; a later emplace replaces the earlier task.
    std::optional<QCoro::Task<>> open;

    void SetUp() override {
        tests::WeatherSessionTest::SetUp();
        applyZelvTheme(ThemeMode::light, 1.0);
        window.resize(520, 900);
        window.show();
    }
    void TearDown() override {
        // Removes dialogs that a failed assertion left open. This comes before the base TearDown
        // because they were opened on *session. findChildren returns its own list, so deleting
        // inside the loop does not disturb it.
        for (auto* d : window.findChildren<WeatherDialog*>()) delete d;
        open.reset();
        tests::WeatherSessionTest::TearDown();
    }

    // Starts the dialog's task and waits up to 500 ms for the dialog to appear below `window`. The
    // result is null when none appears, so callers assert on it before use. The search takes
    // whichever WeatherDialog it finds, so an earlier one must be gone before the next is opened.
    WeatherDialog* openDialog(const std::string& id) {
        open.emplace(screens::weatherDialog(&window, *session, id));
        tests::waitUntil([&] { return window.findChild<WeatherDialog*>() != nullptr; }, std::chrono::milliseconds(500));
        return window.findChild<WeatherDialog*>();
    }
    // ASSERT_TRUE leaves only the function it stands in, so after a timeout the calling test still
    // goes on to its next line.
    void fetchAndWait(WeatherDialog* d) {
        QTest::mouseClick(d->fetchButton(), Qt::LeftButton);
        ASSERT_TRUE(tests::waitUntil([&] { return !d->busy(); }));
    }
    void saveAndWait(WeatherDialog* d) {
        // The QPointer turns null when the dialog is destroyed, which is the sign that saving has
        // finished. The caller's `d` dangles from then on and has to be assigned again from
        // openDialog.
        QPointer<WeatherDialog> guard(d);
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(tests::waitUntil([&] { return !guard; }));
    }
    // Types the text key by key, so the field sees the same edit events as from a user;
    // QLineEdit::setText would not emit textEdited. The field is cleared first because typed keys
    // are inserted into what is there.
    static void setText(QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    // Returns a copy of the plan's weather without its time stamp, or a null Doc when the plan has
    // none. The stamp is checked against kNow here, so the expected texts in the tests can leave
    // it out.
    Doc savedWeather(const std::string& id) {
        const Doc* w = weatherOf(id);
        if (!w) return nullptr;
        Doc copy = *w;
        EXPECT_EQ(copy["at"], kNow.toMSecsSinceEpoch());
        copy.erase("at");
        return copy;
    }
};

}  // namespace

TEST_F(WeatherDialogTest, FetchFillsTheFieldsAndSaveStoresThem) {
    // Trail and note are set beforehand because the forecast does not supply them: the test can
    // then see that a fetch leaves them alone.
    addPlan("p", {{"date", day(1)}, {"time", "09:30"}, {"teamName", "Rudel Nord"}, {"weather", {{"trail", "Gut"}, {"note", "Spur frisch"}}}});
    WeatherDialog* d = openDialog("p");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text().toStdString(), "Wetter für den Tag");
    EXPECT_EQ(d->findChild<QLabel*>("planLine")->text().toStdString(), "2025-03-11 09:30 · Rudel Nord");
    EXPECT_EQ(d->fetchButton()->text().toStdString(), "🌐 Prognose abrufen");
    EXPECT_FALSE(d->statusLabel()->isVisible());
    EXPECT_EQ(d->trailBox()->currentText().toStdString(), "Gut");
    EXPECT_EQ(d->windBox()->currentText().toStdString(), "—");

    // Clicked directly and not through fetchAndWait, since the busy state between the click and
    // the answer is what the next lines look at.
    QTest::mouseClick(d->fetchButton(), Qt::LeftButton);
    EXPECT_TRUE(d->busy());
    EXPECT_FALSE(d->fetchButton()->isEnabled());
    EXPECT_EQ(d->statusLabel()->text().toStdString(), "…");
    ASSERT_TRUE(tests::waitUntil([&] { return !d->busy(); }));
    EXPECT_TRUE(d->fetchButton()->isEnabled());
    EXPECT_EQ(d->statusLabel()->text().toStdString(), "Prognose übernommen (MET Norway). Bitte prüfen und speichern.");
    EXPECT_EQ(d->lowField()->text().toStdString(), "-8");
    EXPECT_EQ(d->highField()->text().toStdString(), "-3");
    EXPECT_EQ(d->windBox()->currentText().toStdString(), "Leicht");
    EXPECT_EQ(d->precipBox()->currentText().toStdString(), "Schnee");
    EXPECT_EQ(d->trailBox()->currentText().toStdString(), "Gut") << "trail and note stay";
    EXPECT_EQ(d->noteField()->text().toStdString(), "Spur frisch");
    EXPECT_FALSE(weatherOf("p")->contains("tmin")) << "nothing stored before saving";
    tests::saveScreenshot(d, QStringLiteral("weather_dialog"));

    saveAndWait(d);
    // The box shows "Schnee" while the stored value is "schnee". The temperatures are stored as
    // floating point numbers, and the entry carries the name Anna and no "auto" mark although its
    // values were fetched.
    EXPECT_EQ(savedWeather("p").dump(),
              R"({"tmin":-8.0,"tmax":-3.0,"wind":"Leicht","precip":"schnee","trail":"Gut","note":"Spur frisch","byName":"Anna"})");
}

TEST_F(WeatherDialogTest, StatusTexts) {
    // The plan lies beyond the roughly nine days that the message names, so the fetch ends in a
    // text and not in values.
    addPlan("far", {{"date", day(12)}});
    WeatherDialog* d = openDialog("far");
    ASSERT_TRUE(d);
    fetchAndWait(d);
    EXPECT_EQ(d->statusLabel()->text().toStdString(), "Eine Prognose gibt es nur für etwa die nächsten 9 Tage.");
    EXPECT_TRUE(d->statusLabel()->isVisible());

    tests::serveForecast(cloud.emu(), "", 500);
    // Without this a forecast kept from an earlier fetch could answer, and the status 500 served
    // above would not be seen.
    weather::wxClearCache();
    fetchAndWait(d);
    EXPECT_EQ(d->statusLabel()->text().toStdString(), "Kein Netz – Werte bitte von Hand eintragen. (HttpError: MET Norway antwortet mit Status 500)");

    // Runs of white space become one blank and the text is cut to 170 characters.
    std::string path = "/nicht/da";
    // Each round adds ten characters that shrink to eight once the white space is joined, so the
    // path alone comes to 9 + 40 * 8 = 329 characters, well past the limit.
    for (int i = 0; i < 40; ++i) path += " \n\t/ordner";
    CloudSettings cs = cloud.settings();
    cs.forecastCaFile = path;
    CloudSettings::setCurrent(cs);
    fetchAndWait(d);
    const QString status = d->statusLabel()->text();
    const QString prefix = QStringLiteral("Kein Netz – Werte bitte von Hand eintragen. (TlsError: ");
    ASSERT_TRUE(status.startsWith(prefix)) << status.toStdString();
    // Takes off the prefix and the closing bracket. The 170 characters are therefore those of the
    // error's message alone, without the "TlsError: " before it.
    const QString inner = status.mid(prefix.size()).chopped(1);
    EXPECT_EQ(inner.size(), 170);
    EXPECT_TRUE(inner.startsWith(QStringLiteral("Zertifikat des Wetterdienstes nicht lesbar: /nicht/da /ordner /ordner")));
    EXPECT_TRUE(status.endsWith(QStringLiteral(")")));

    setPosition("", "");
    // The count is taken before the click; finding it unchanged afterwards shows that a missing
    // position ends the fetch before the service is asked.
    const int asked = tests::forecastRequests(cloud.emu());
    fetchAndWait(d);
    EXPECT_EQ(d->statusLabel()->text().toStdString(), "Bitte zuerst den Standort des Kennels eintragen (Mehr → Einstellungen → Kennel).");
    EXPECT_EQ(tests::forecastRequests(cloud.emu()), asked);
}

TEST_F(WeatherDialogTest, SavingByHand) {
    addPlan("p", {{"date", day(1)}, {"weather", {{"tmin", 1}, {"note", "alt"}, {"byName", "Bert"}, {"at", 1}}}});
    WeatherDialog* d = openDialog("p");
    ASSERT_TRUE(d);
    // Low and high are entered the wrong way round on purpose: saving puts them in order, so 2 and
    // -10 become tmin -10.0 and tmax 2.0. The note loses its outer blanks.
    setText(d->lowField(), "2");
    setText(d->highField(), "-10");
    d->trailBox()->setCurrentIndex(3);
    setText(d->noteField(), "  Eis am Hang  ");
    saveAndWait(d);
    const Doc w = savedWeather("p");
    EXPECT_EQ(w.dump(), R"({"tmin":-10.0,"tmax":2.0,"trail":"Schlecht","note":"Eis am Hang","byName":"Anna"})");
    EXPECT_TRUE(w["tmin"].is_number_float());

    // Every field empty removes the weather.
    d = openDialog("p");
    ASSERT_TRUE(d);
    d->lowField()->clear();
    d->highField()->clear();
    d->trailBox()->setCurrentIndex(0);
    d->noteField()->clear();
    saveAndWait(d);
    // The whole entry is gone, not merely emptied; the name and the time do not keep it alive.
    EXPECT_FALSE(weatherOf("p"));

    // Cancel stores nothing.
    d = openDialog("p");
    ASSERT_TRUE(d);
    setText(d->lowField(), "5");
    QPointer<WeatherDialog> guard(d);
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !guard; }));
    // The step before already removed the weather, so anything found here could only come from the
    // cancelled dialog.
    EXPECT_FALSE(weatherOf("p"));
}

TEST_F(WeatherDialogTest, ForecastProvenanceSurvivesAnUnchangedSave) {
    const Doc forecast = Doc::parse(R"({"tmin":-4,"tmax":3,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway","at":1})");
    addPlan("p", {{"date", day(1)}, {"weather", forecast}});
    WeatherDialog* d = openDialog("p");
    ASSERT_TRUE(d);
    saveAndWait(d);
    // The whole numbers come back as -4.0 and 3.0 but count as unchanged, so "auto" and the
    // service's name stay. The time is renewed all the same: savedWeather expects kNow, not the 1
    // stored before.
    EXPECT_EQ(savedWeather("p").dump(), R"({"tmin":-4.0,"tmax":3.0,"wind":"Leicht","precip":"schnee","auto":true,"byName":"MET Norway"})");

    d = openDialog("p");
    ASSERT_TRUE(d);
    // One changed field is enough to make the entry Anna's: "auto" goes, although the other three
    // values are still those of the forecast.
    d->windBox()->setCurrentIndex(3);
    saveAndWait(d);
    EXPECT_EQ(savedWeather("p").dump(), R"({"tmin":-4.0,"tmax":3.0,"wind":"Stark","precip":"schnee","byName":"Anna"})");
}

TEST_F(WeatherDialogTest, UntouchedFieldsKeepTheStoredValueInEitherUnit) {
    // Shown in whole degrees, but an untouched field is not read back from that text.
    AppSettings::instance().setTempUnit("f");
    // -5 °C is exactly 23 °F, but -4 °C is 24.8 °F and shows as 25. Reading 25 back would give
    // -3.9 °C, which is the drift this test guards against.
    addPlan("f", {{"date", day(1)}, {"weather", {{"tmin", -5}, {"tmax", -4}, {"wind", "Leicht"}, {"precip", "kein"}, {"auto", true}, {"byName", "MET Norway"}}}});
    WeatherDialog* d = openDialog("f");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lowField()->text().toStdString(), "23");
    EXPECT_EQ(d->highField()->text().toStdString(), "25");
    QStringList labels;
    for (auto* l : d->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Min. °F")) && labels.contains(QStringLiteral("Max. °F"))) << labels.join('|').toStdString();
    saveAndWait(d);
    EXPECT_EQ(savedWeather("f").dump(), R"({"tmin":-5.0,"tmax":-4.0,"wind":"Leicht","precip":"kein","auto":true,"byName":"MET Norway"})")
        << "-4 °C is not saved back as -3.9 °C";

    // A changed field is read in the display unit.
    d = openDialog("f");
    ASSERT_TRUE(d);
    // 32 °F is 0 °C. Only the high field is typed into, so the low one must keep its stored -5.0.
    setText(d->highField(), "32");
    saveAndWait(d);
    EXPECT_EQ(savedWeather("f").dump(), R"({"tmin":-5.0,"tmax":0.0,"wind":"Leicht","precip":"kein","byName":"Anna"})");

    AppSettings::instance().setTempUnit("c");
    // 2.5 shows as 3 and must still be saved as 2.5. This entry has no "auto" mark, so even an
    // unchanged save replaces Bert's name with Anna's.
    addPlan("c", {{"date", day(2)}, {"weather", {{"tmin", 2.5}, {"byName", "Bert"}}}});
    d = openDialog("c");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->lowField()->text().toStdString(), "3");
    saveAndWait(d);
    EXPECT_EQ(savedWeather("c").dump(), R"({"tmin":2.5,"byName":"Anna"})");
}

TEST_F(WeatherDialogTest, ClosingWhileTheFetchRunsStoresNothing) {
    addPlan("p", {{"date", day(1)}});
    // Holds the forecast answer back for 300 ms, so that the dialog can be closed while the
    // request is still under way.
    emulator::Fault slow;
    slow.path = "/weatherapi/";
    slow.delayMs = 300;
    cloud.emu().faults.slow.push_back(slow);
    WeatherDialog* d = openDialog("p");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->fetchButton(), Qt::LeftButton);
    QPointer<WeatherDialog> guard(d);
    d->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return !guard; }));
    // A cached forecast for the kennel's position shows that the fetch ran to its end after the
    // dialog had gone. Checking the plan before that would prove nothing.
    ASSERT_TRUE(tests::waitUntil([&] { return weather::wxCachedAt(67.85, 20.22).has_value(); }));
    EXPECT_FALSE(weatherOf("p"));

    // An unknown plan opens nothing.
    open.emplace(screens::weatherDialog(&window, *session, "nope"));
    EXPECT_FALSE(window.findChild<WeatherDialog*>());
}

TEST_F(WeatherDialogTest, APlanDeletedWhileTheDialogIsOpenIsNotBroughtBack) {
    addPlan("p", {{"date", day(1)}, {"kind", "Training"}});
    WeatherDialog* d = openDialog("p");
    ASSERT_TRUE(d);
    setText(d->noteField(), "Sturm");
    // Deleted on another machine; the sync brings the deletion here.
    repo().removeDoc("trainings", "p");
    // The dialog closes although nothing can be saved; otherwise this wait would fail.
    saveAndWait(d);
    EXPECT_FALSE(repo().collection("trainings").count("p")) << "no plan made of the weather alone";
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Der Eintrag wurde inzwischen gelöscht. Nichts gespeichert."));
}
