/*
 * Drives the race form through its real widgets and checks what ends up in the repository: the
 * stored race, its log events and the start snapshot. A typical test seeds a race, opens a form on
 * it, changes inputs and clicks save, then reads the race again by id. The form's own reactions,
 * such as error texts, toasts, the closed signal and the confirmation dialog, are checked next to
 * the stored data, so a save that is refused must show both its message and an unchanged
 * repository.
 */
#include "screens/races/race_form.h"

#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_screens_fixture.h"
#include "testing/screenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimeEdit>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct RaceForm : tests::RaceScreensTest {
    // The caller owns the form although the window is its parent. The local pointer goes out of
    // scope before the fixture's window does, and a deleted Qt child leaves its parent's list, so
    // it is not deleted twice.
    std::unique_ptr<RaceFormScreen> form(std::optional<std::string> id = std::nullopt) {
        auto f = std::make_unique<RaceFormScreen>(*repo, std::move(id), &window);
        f->resize(480, 860);
        f->show();
        return f;
    }
    // Saving runs as a coroutine, so the event loop gets one pass after the click. That suffices
    // while no question interrupts the save; the test for finished races clicks the button itself
    // instead.
    void save(RaceFormScreen& f) {
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        QApplication::processEvents();
    }
    // The only race, or null.
    const Doc* onlyRace() const {
        // Null also stands for two or more races, so a form that stored its race twice fails the
        // caller's assertion.
        const auto& all = repo->collection("races");
        return all.size() == 1 ? &all.begin()->second : nullptr;
    }
    // Drops the event ids and keeps the order in which raceEvents returns the entries, which the
    // first-start test relies on.
    std::vector<Doc> logs(const std::string& raceId) const { 
        std::vector<Doc> out;
        for (const auto& [id, e] : races::raceEvents(*repo, raceId, "log")) out.push_back(e);
        return out;
    }
    QDialog* confirmDialog() { return dialog<QDialog>("confirmFinalized"); }
};

}  // namespace

TEST_F(RaceForm, NewRaceWithNameAndDateOnly) {
    auto f = form();
    EXPECT_EQ(f->title(), QStringLiteral("Rennen hinzufügen"));
    // A new race gets just the three statuses before the start; an existing race that is not
    // frozen offers eight.
    EXPECT_EQ(f->pickableStatuses(), (QStringList{"Geplant", "Vorbereitung", "Ready"}));
    EXPECT_FALSE(f->countryOtherShown());

    QSignalSpy closed(f.get(), &RaceFormScreen::closed);
    // Both required fields are empty, so one click must mark both, store nothing and leave the
    // form open.
    save(*f);
    EXPECT_EQ(f->errorText("name"), QStringLiteral("Pflichtfeld"));
    EXPECT_EQ(f->errorText("startDate"), QStringLiteral("Pflichtfeld"));
    EXPECT_TRUE(repo->collection("races").empty());
    EXPECT_EQ(closed.count(), 0);

    // The blanks around the name are there to prove that it is trimmed before it is stored.
    f->input("name")->setText(QStringLiteral("  Polar Cup "));
    f->setDay("startDate", QDate(2026, 2, 6));
    save(*f);
    EXPECT_EQ(f->errorText("name"), QString());
    const Doc* r = onlyRace();
    ASSERT_TRUE(r);
    EXPECT_EQ(closed.count(), 1);
    // The keys are compared as a sequence, so their order in the document counts too: "by" comes
    // first and "at" last. A key added to or moved in the saved race breaks this check.
    std::vector<std::string> keys;
    for (const auto& [k, v] : r->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"by", "pool", "team", "readiness", "name", "organizer", "website", "location", "country",
                                              "countryOther", "startDate", "startTime", "class", "category", "distance", "unit",
                                              "raceType", "maxDogs", "minDogsFinish", "bib", "regDeadline", "status", "notes", "at"}));
    EXPECT_EQ((*r)["name"], "Polar Cup");
    // Texts left empty are stored as "" and not left out. The distance belongs to them, while the
    // two dog counts further down become the number 0.
    for (const char* k : {"organizer", "website", "location", "country", "countryOther", "startTime", "class", "category", "distance",
                          "bib", "regDeadline", "notes"})
        EXPECT_EQ((*r)[k], "") << k;
    EXPECT_EQ((*r)["unit"], "km");
    EXPECT_EQ((*r)["raceType"], "Sprint");
    EXPECT_EQ((*r)["maxDogs"], 0);
    EXPECT_EQ((*r)["minDogsFinish"], 0);
    EXPECT_EQ((*r)["status"], "Geplant");
    EXPECT_EQ((*r)["by"], "u1");
    EXPECT_EQ((*r)["pool"], Doc::object());
    EXPECT_EQ((*r)["team"], races::raceTeamDefault());
    EXPECT_EQ((*r)["readiness"], Doc::object());
    // Creating a race is not a status change, so even the initial "Geplant" leaves no event.
    EXPECT_TRUE(repo->collection("raceEvents").empty());
}

TEST_F(RaceForm, DistanceInUsUnitsAndCountryOther) {
    // Set before the form is built, so that its distance label is already created with miles.
    AppSettings::instance().setUnits("us");
    auto f = form();
    EXPECT_TRUE(f->findChildren<QLabel*>(QStringLiteral("fieldLabel")).size() > 0);
    bool labelled = false;
    // Many labels share this object name, so the loop looks for one match among them and does not
    // depend on their position.
    for (auto* l : f->findChildren<QLabel*>(QStringLiteral("fieldLabel"))) labelled |= l->text() == QStringLiteral("Distanz (mi)");
    EXPECT_TRUE(labelled);
    f->input("name")->setText(QStringLiteral("Yukon"));
    f->setDay("startDate", QDate(2026, 2, 6));
    f->input("distance")->setText(QStringLiteral("10"));
    f->selectCountry("OTHER");
    EXPECT_TRUE(f->countryOtherShown());
    f->input("countryOther")->setText(QStringLiteral("Lappland"));
    // Leaving "OTHER" hides the free text but "Lappland" was already typed. The save must drop it,
    // or the race would carry two countries.
    f->selectCountry("SE");
    EXPECT_FALSE(f->countryOtherShown());
    save(*f);
    const Doc* r = onlyRace();
    ASSERT_TRUE(r);
    // The stored distance is in kilometres whatever unit is shown: 10 mi × 1.609344 = 16.09344 km.
    EXPECT_DOUBLE_EQ((*r)["distance"].get<double>(), 16.09344);
    EXPECT_EQ((*r)["country"], "SE");
    EXPECT_EQ((*r)["countryOther"], "");
    const std::string id = repo->collection("races").begin()->first;
    auto again = form(id);
    // The way back must give the typed number again: 16.09344 km is shown as 10.
    EXPECT_EQ(again->input("distance")->text(), QStringLiteral("10"));
    EXPECT_EQ(again->title(), QStringLiteral("Rennen bearbeiten"));
}

TEST_F(RaceForm, FirstStartLogsPatchesThenFreezes) {
    const std::string dog = addDog(R"({"name":"Aki"})");
    Doc doc = Doc::parse(R"({"name":"Polar Cup","startDate":"2026-02-06","status":"Vorbereitung","maxDogs":0,"distance":30})");
    doc["team"] = races::raceTeamDefault();
    // One dog in the team makes the expected startedCount 1 and gives the race a single raceDogs
    // record, keyed by race id, two underscores and dog id.
    doc["team"]["leadL"] = dog;
    const std::string run = repo->add("races", doc);
    // A second race with the same content serves as the counterpart: its status changes too, but
    // stays before the start.
    const std::string ready = repo->add("races", doc);

    auto f = form(run);
    EXPECT_EQ(f->pickableStatuses().size(), 8);
    // A stored 0 is shown as an empty field, and saving that empty field gives 0 again.
    EXPECT_EQ(f->input("maxDogs")->text(), QString());
    f->selectStatus("Laufend");
    save(*f);
    const Doc& r = *race(run);
    EXPECT_EQ(r["status"], "Laufend");
    EXPECT_EQ(r["maxDogs"], 0);
    ASSERT_TRUE(r.contains("startSnapshot"));
    EXPECT_EQ(r["startSnapshot"]["startedCount"], 1);
    EXPECT_TRUE(repo->collection("raceDogs").count(run + "__" + dog));
    // The status entry must come before the freeze entry; both result from one save.
    const auto log = logs(run);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["action"], "status");
    EXPECT_EQ(log[0]["before"], "Vorbereitung");
    EXPECT_EQ(log[0]["after"], "Laufend");
    EXPECT_EQ(log[1]["action"], "frozen");

    auto g = form(ready);
    g->selectStatus("Ready");
    save(*g);
    EXPECT_EQ((*race(ready))["status"], "Ready");
    // "Ready" still counts as before the start, so the change is logged once and no snapshot is
    // taken.
    EXPECT_FALSE(race(ready)->contains("startSnapshot"));
    ASSERT_EQ(logs(ready).size(), 1u);
    EXPECT_EQ(logs(ready)[0]["after"], "Ready");
}

TEST_F(RaceForm, FrozenRaceOffersNoPreStartAndKeepsItsStatus) {
    // The stored snapshot marks the start team as frozen, and the list of statuses then holds none
    // from before the start.
    const std::string id = addRace(R"({"name":"Polar Cup","startDate":"2026-02-06","status":"Laufend","distance":42.195,
                                       "startSnapshot":{"at":1,"startedCount":0,"entries":[]}})");
    auto f = form(id);
    EXPECT_EQ(f->pickableStatuses(), (QStringList{"Laufend", "Beendet", "DNS", "DNF", "DSQ"}));
    // The field shows one decimal with a comma, so 42.195 reads "42,2". Parsing that text again on
    // save would turn the stored distance into 42.2.
    EXPECT_EQ(f->input("distance")->text(), QStringLiteral("42,2"));
    f->input("bib")->setText(QStringLiteral("7"));
    save(*f);
    EXPECT_TRUE(logs(id).empty()) << "an untouched status writes no log";
    EXPECT_EQ((*race(id))["bib"], "7");
    // The rounded distance shown was not touched: the stored one stays exact.
    EXPECT_DOUBLE_EQ((*race(id))["distance"].get<double>(), 42.195);

    auto g = form(id);
    g->selectStatus("Beendet");
    save(*g);
    EXPECT_EQ((*race(id))["status"], "Beendet");
    EXPECT_DOUBLE_EQ((*race(id))["distance"].get<double>(), 42.195);
    // The first save of this test logged nothing, so the one entry belongs to the change to
    // "Beendet".
    EXPECT_EQ(logs(id).size(), 1u);
}

TEST_F(RaceForm, FinishedRaceAsksBeforeSaving) {
    const std::string id = addRace(R"({"name":"Polar Cup","startDate":"2026-02-06","status":"DNF","notes":"alt"})");
    auto f = form(id);
    f->notesInput()->setPlainText(QStringLiteral("neu"));
    QSignalSpy closed(f.get(), &RaceFormScreen::closed);
    // Clicked directly because the save now stops at a question, and the dialog is needed while it
    // is open.
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    QDialog* d = confirmDialog();
    ASSERT_TRUE(d);
    bool asked = false;
    for (auto* l : d->findChildren<QLabel*>())
        asked |= l->text() == QStringLiteral("Dieses Rennen ist bereits abgeschlossen. Änderung wirklich vornehmen?");
    EXPECT_TRUE(asked);
    tests::saveScreenshot(&window, QStringLiteral("race_form_finalized_question"));
    click(d, "cancelButton");
    // Gives the waiting save a chance to go on after the refusal, so that the checks below would
    // notice a wrong write or a closed form.
    QApplication::processEvents();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ((*race(id))["notes"], "alt");
    EXPECT_EQ(f->notesInput()->toPlainText(), QStringLiteral("neu"));

    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    d = confirmDialog();
    ASSERT_TRUE(d);
    click(d, "confirmButton");
    // The form emits closed after a save, so waiting for it ensures that the notes are read once
    // the write is done.
    ASSERT_TRUE(tests::waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ((*race(id))["notes"], "neu");
}

TEST_F(RaceForm, GuideAndDeletedRaceWriteNothing) {
    const std::string id = addRace(R"({"name":"Polar Cup","startDate":"2026-02-06","status":"Geplant"})");
    // A copy, not a reference, since it is compared with the stored race after the refused save.
    const Doc before = *race(id);

    // A guide's save writes nothing and says why.
    switchRole(Role::guide);
    auto g = form(id);
    g->input("name")->setText(QStringLiteral("Umbenannt"));
    save(*g);
    EXPECT_EQ(*race(id), before);
    EXPECT_EQ(toastText(), QStringLiteral("Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."));
    g.reset();
    auto n = form();
    n->input("name")->setText(QStringLiteral("Neu"));
    // Name and date are both valid here, so the role alone can be the reason that no second race
    // appears.
    n->setDay("startDate", QDate(2026, 2, 6));
    save(*n);
    EXPECT_EQ(repo->collection("races").size(), 1u);
    n.reset();

    // Deleted while the form was open: not brought back.
    switchRole(Role::admin);
    auto f = form(id);
    // The form was opened on an existing race and still holds its data; saving must not write that
    // data back under the deleted id.
    races::raceDelete(*repo, id);
    f->input("name")->setText(QStringLiteral("Zurück?"));
    save(*f);
    EXPECT_FALSE(race(id));
    EXPECT_TRUE(repo->collection("races").empty());
    EXPECT_TRUE(f->notFound()->isVisibleTo(f.get()));
    EXPECT_EQ(f->notFound()->text(), QStringLiteral("Rennen nicht gefunden."));

    // An id the repository does not hold opens on the same text.
    auto missing = form(std::string("r-gone"));
    EXPECT_TRUE(missing->notFound()->isVisibleTo(missing.get()));
    EXPECT_FALSE(missing->saveButton()->isVisibleTo(missing.get()));
}

TEST_F(RaceForm, FilledFormScreenshot) {
    const std::string id = addRace(R"({"name":"Finnmarksløpet","organizer":"Alta Hundekjørerklubb","website":"finnmarkslopet.no",
        "location":"Alta","country":"NO","startDate":"2026-03-07","startTime":"10:00","class":"Limited","category":"8 Hunde",
        "distance":500,"raceType":"Long Distance","maxDogs":8,"minDogsFinish":5,"bib":"17","regDeadline":"2026-01-15",
        "status":"Vorbereitung","notes":"Drop bags bis 1. März abgeben."})");
    auto f = form(id);
    EXPECT_EQ(f->input("distance")->text(), QStringLiteral("500"));
    // The race stores the code "NO", and the box must translate it to the country's name.
    EXPECT_EQ(f->countryBox()->currentText(), QStringLiteral("Norwegen"));
    EXPECT_EQ(f->typeBox()->currentText(), QStringLiteral("Long Distance"));
    EXPECT_EQ(f->statusBox()->currentText(), QStringLiteral("Vorbereitung"));
    tests::saveScreenshot(f.get(), QStringLiteral("race_form"));
}

// The date fields show the day as the member's language writes it and store the ISO day.
TEST_F(RaceForm, DatesInTheMembersFormStoredAsIsoDays) {
    const std::string id = addRace(R"({"name":"Finnmarksløpet","startDate":"2026-03-07","regDeadline":"2026-01-15"})");
    struct Case { const char* lang; const char* start; const char* deadline; const char* picked; };
    const Case cases[] = {
        {"fr", "07/03/2026", "15/01/2026", "18/12/2026"},
        {"de", "07.03.2026", "15.01.2026", "18.12.2026"},
        {"sv", "2026-03-07", "2026-01-15", "2026-12-18"},
    };
    for (const auto& c : cases) {
        // Names the language in a failure message, as the checks are the same in every round.
        SCOPED_TRACE(c.lang);
        AppSettings::instance().setLang(c.lang);
        auto f = form(id);
        EXPECT_EQ(f->input("startDate")->text(), QString::fromUtf8(c.start));
        EXPECT_EQ(f->input("regDeadline")->text(), QString::fromUtf8(c.deadline));
        f->setDay("startDate", QDate(2026, 12, 18));
        EXPECT_EQ(f->input("startDate")->text(), QString::fromUtf8(c.picked));
        save(*f);
        EXPECT_EQ((*race(id))["startDate"], "2026-12-18");
        // The deadline was shown in the member's form but never touched, so saving must leave its
        // ISO day as it was.
        EXPECT_EQ((*race(id))["regDeadline"], "2026-01-15");
        // Puts the start date back, since the next language expects 7 March again when its form
        // opens.
        repo->patch("races", id, Doc{{"startDate", "2026-03-07"}});
    }
    // The language lives in a shared settings instance, and other tests compare German texts.
    AppSettings::instance().setLang("de");
}

// The start time's picker opens at the time the form holds, at the current time while it holds none.
TEST_F(RaceForm, TheTimePickerOpensAtTheFieldsTime) {
    const std::string id = addRace(R"({"name":"Polarstern","startDate":"2026-03-07","startTime":"05:40"})");
    auto f = form(id);
    // Opens the picker by a click on the field, reads its time and cancels it, so the field keeps
    // its content and the helper can be called again.
    auto opensAt = [&]() {
        QTest::mouseClick(f->input("startTime"), Qt::LeftButton, {}, QPoint(4, 4));
        // Becomes null by itself if the dialog is deleted on closing; the wait after reject
        // therefore accepts either a deleted or a hidden picker.
        QPointer<QDialog> picker;
        EXPECT_TRUE(tests::waitUntil([&] {
            for (auto* d : window.findChildren<QDialog*>(QStringLiteral("timePicker")))
                if (d->isVisible()) picker = d;
            return picker != nullptr;
        }));
        // EXPECT_TRUE does not leave the lambda, so this guards the access below. The invalid time
        // it returns then fails the caller's comparison.
        if (!picker) return QTime();
        const QTime shown = picker->findChild<QTimeEdit*>()->time();
        picker->reject();
        EXPECT_TRUE(tests::waitUntil([&] { return !picker || !picker->isVisible(); }));
        return shown;
    };
    EXPECT_EQ(opensAt(), QTime(5, 40));
    f->input("startTime")->clear();
    const QTime now = zelvori::now().time();
    // The picker works in whole minutes, so the seconds of the current time are left out of the
    // expected value.
    EXPECT_EQ(opensAt(), QTime(now.hour(), now.minute()));
}
