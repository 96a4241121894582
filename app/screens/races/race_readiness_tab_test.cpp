/*
 * Works the readiness view as a user would, choosing a status or typing a note, and compares the
 * race's stored `readiness` entries afterwards. The tests cover which fields each kind of write
 * touches, that entries are independent of the pool and of the race's status, and who may change
 * them. The clock is moved by hand where it matters whether a write renewed its time stamp.
 * Widgets are looked up by object name and dog id after each write, because a changed entry also
 * changes its card's signature.
 */
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_screens_fixture.h"
#include "testing/screenshot.h"

#include <QComboBox>
#include <QLineEdit>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct ReadinessTab : tests::RaceScreensTest {
    std::string aki, bo, cleo;
    // The dogs are saved before each test body runs. The lower-case "bo" is deliberate test data:
    // an order that minds case would put it behind "Cleo".
    ReadinessTab() {
        aki = addDog(R"({"name":"Aki","birth":"2020-03-15"})");
        bo = addDog(R"({"name":"bo"})");
        cleo = addDog(R"({"name":"Cleo"})");
    }
    std::unique_ptr<RaceDetailScreen> open(const std::string& id) {
        auto s = std::make_unique<RaceDetailScreen>(*repo, id, &window);
        s->resize(480, 860);
        s->show();
        s->setView("readiness");
        QApplication::processEvents();
        return s;
    }
    // Gives each pool dog an empty entry, as only the keys matter for this tab, and returns the
    // new race's id.
    std::string raceOf(const std::vector<std::string>& pool, Doc readiness = Doc::object(), const char* status = "Geplant") {
        Doc p = Doc::object();
        for (const auto& id : pool) p[id] = Doc::object();
        return repo->add("races", Doc{{"name", "Polar Cup"}, {"status", status}, {"pool", p}, {"readiness", readiness}});
    }
    // Null means that the dog has no card. Events are settled first, so cards still being made are
    // found too.
    template <class T>
    static T* byDog(RaceDetailScreen& s, const char* name, const std::string& dogId) {
        settle();
        for (auto* w : s.content()->findChildren<T*>(QString::fromLatin1(name)))
            if (w->property("dogId").toString().toStdString() == dogId) return w;
        return nullptr;
    }
    static void chooseStatus(RaceDetailScreen& s, const std::string& dogId, const QString& label) {
        QComboBox* box = byDog<QComboBox>(s, "readinessStatus", dogId);
        ASSERT_TRUE(box);
        const int i = box->findText(label);
        ASSERT_GE(i, 0);
        // Setting the index alone does not emit `activated`, and that signal is what triggers the
        // write, so it is sent by hand as a user's choice would.
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // A dog without an entry gives a null document instead of a failure.
    Doc entry(const std::string& id, const std::string& dogId) { return (*race(id))["readiness"].value(dogId, Doc()); }
};

}  // namespace

TEST_F(ReadinessTab, StatusAndNoteWrites) {
    const std::string id = raceOf({aki, bo, cleo}, Doc{{cleo, Doc{{"note", "nur Notiz"}}}});
    auto s = open(id);
    EXPECT_EQ(texts(s->content(), "readinessName"), (QStringList{"Aki", "bo", "Cleo"})) << "by lower-case name";
    EXPECT_EQ(byDog<QComboBox>(*s, "readinessStatus", cleo)->currentText(), QStringLiteral("–")) << "only a note";
    EXPECT_EQ(byDog<QLineEdit>(*s, "readinessNote", cleo)->text(), QStringLiteral("nur Notiz"));
    // Aki turns five on 15 March 2025, so this age holds only while the fixture's clock stands
    // before that day.
    EXPECT_EQ(texts(s->content(), "statAge").first(), QStringLiteral("4 Jahre"));

    chooseStatus(*s, aki, QStringLiteral("Bereit"));
    Doc e = entry(id, aki);
    EXPECT_EQ(e["status"], "READY");
    EXPECT_EQ(e["setBy"], "u1");
    EXPECT_EQ(e["setAt"], zelvori::now().toMSecsSinceEpoch());
    EXPECT_FALSE(e.contains("note"));
    EXPECT_EQ(byDog<QComboBox>(*s, "readinessStatus", aki)->currentText(), QStringLiteral("Bereit"));

    // A note keeps setBy and setAt.
    pinNow(zelvori::now().addSecs(60));
    window.activateWindow();
    QApplication::processEvents();
    QLineEdit* note = byDog<QLineEdit>(*s, "readinessNote", aki);
    note->setFocus();
    // Typed with blanks around it, but stored without them, as the check below shows.
    note->insert(QStringLiteral("  Pfote prüfen  "));
    byDog<QLineEdit>(*s, "readinessNote", bo)->setFocus();  // leaving the field saves it
    QApplication::processEvents();
    e = entry(id, aki);
    EXPECT_EQ(e["note"], "Pfote prüfen");
    // The present time less the 60 seconds is the moment of the status choice, so the note left
    // the stamp alone.
    EXPECT_EQ(e["setAt"], zelvori::now().addSecs(-60).toMSecsSinceEpoch());

    // "–" keeps the entry with an empty status and renews setBy and setAt.
    chooseStatus(*s, aki, QStringLiteral("–"));
    e = entry(id, aki);
    EXPECT_EQ(e["status"], "");
    EXPECT_EQ(e["setAt"], zelvori::now().toMSecsSinceEpoch());
    EXPECT_EQ(e["note"], "Pfote prüfen");

    // A note only: just `note`.
    QLineEdit* boNote = byDog<QLineEdit>(*s, "readinessNote", bo);
    boNote->insert(QStringLiteral("müde"));
    // Return saves the note too, without leaving the field.
    QTest::keyClick(boNote, Qt::Key_Return);
    // Compares the whole entry: a note on its own must not bring in `status`, `setBy` or `setAt`.
    EXPECT_EQ(entry(id, bo), (Doc{{"note", "müde"}}));
}

TEST_F(ReadinessTab, EntriesOutlastThePoolAndAnyRaceStatus) {
    const std::string id = raceOf({aki, bo}, Doc{{aki, Doc{{"status", "CHECK"}, {"note", "Zecke"}}}}, "Beendet");
    repo->patch("races", id, Doc{{"startSnapshot", Doc{{"at", 1}}}});
    auto s = open(id);
    // Finished and frozen: a manager changes it without a question.
    chooseStatus(*s, bo, QStringLiteral("Prüfen"));
    EXPECT_EQ(entry(id, bo)["status"], "CHECK");
    QApplication::processEvents();
    // The question could be a window of its own or a child of `window`, so both places are
    // searched.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QLatin1String("askYesNo") && w->isVisible()) << "no question";
    EXPECT_FALSE(window.findChild<ZelvDialog*>(QStringLiteral("askYesNo")));

    // Out of the pool: no card, the entry stays; back in: it shows again.
    Doc pool = (*race(id))["pool"];
    // Only the pool is patched. The readiness map is a separate field of the race, and the card
    // depends on the pool while the entry does not.
    pool.erase(aki);
    repo->patch("races", id, Doc{{"pool", pool}});
    EXPECT_FALSE(byDog<QComboBox>(*s, "readinessStatus", aki));
    EXPECT_EQ(entry(id, aki)["note"], "Zecke");
    pool[aki] = Doc::object();
    repo->patch("races", id, Doc{{"pool", pool}});
    EXPECT_EQ(byDog<QComboBox>(*s, "readinessStatus", aki)->currentText(), QStringLiteral("Prüfen"));
    EXPECT_EQ(byDog<QLineEdit>(*s, "readinessNote", aki)->text(), QStringLiteral("Zecke"));

    const std::string empty = raceOf({});
    auto e = open(empty);
    EXPECT_EQ(text(e->content(), "readinessEmpty"), QStringLiteral("Noch keine Hunde im Pool für dieses Rennen."));
}

TEST_F(ReadinessTab, VetSeesButCannotChange) {
    const std::string id = raceOf({aki}, Doc{{aki, Doc{{"status", "NOT_AVAILABLE"}, {"note", "lahmt"}}}});
    // Changed before opening, so that the cards are built with their inputs disabled. Status and
    // note must still be readable.
    switchRole(Role::vet);
    auto s = open(id);
    QComboBox* box = byDog<QComboBox>(*s, "readinessStatus", aki);
    QLineEdit* note = byDog<QLineEdit>(*s, "readinessNote", aki);
    EXPECT_EQ(box->currentText(), QStringLiteral("Nicht verfügbar"));
    EXPECT_EQ(note->text(), QStringLiteral("lahmt"));
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(note->isEnabled());
}

TEST_F(ReadinessTab, NotAvailableWarnsOnlyForTheStartTeam) {
    const std::string id = raceOf({aki, bo});
    Doc team = races::raceTeamDefault();
    // Aki gets a seat in the start team while bo is only in the pool, so the same status set on
    // both should warn for one.
    team["leadL"] = aki;
    repo->patch("races", id, Doc{{"team", team}});
    auto s = open(id);
    chooseStatus(*s, bo, QStringLiteral("Nicht verfügbar"));
    EXPECT_TRUE(text(s->content(), "headWarnings").isEmpty()) << "a pool dog outside the team";
    chooseStatus(*s, aki, QStringLiteral("Nicht verfügbar"));
    EXPECT_TRUE(text(s->content(), "headWarnings").contains(QStringLiteral("⛔ Aki"))) << text(s->content(), "headWarnings").toStdString();
    // The search minds case and looks at the whole warning text, so it needs a text free of "bo"
    // altogether, not just of a line for him.
    EXPECT_FALSE(text(s->content(), "headWarnings").contains(QStringLiteral("bo")));
}

TEST_F(ReadinessTab, EntryThatArrivedAfterTheBuildSurvivesANoteSave) {
    const std::string id = raceOf({aki, bo});
    auto s = open(id);
    // Another machine's entry lands in memory without this tab being rebuilt.
    Doc doc = *race(id);
    doc["readiness"][bo] = Doc{{"status", "READY"}, {"setBy", "u2"}, {"setAt", 5}};
    // The screen still shows bo without a status at this point. Saving Aki's note writes back the
    // whole map, so it must start from the race as stored now; the map known at build time would
    // drop bo's entry.
    repo->restoreDoc("races", id, doc);
    QLineEdit* note = byDog<QLineEdit>(*s, "readinessNote", aki);
    QTest::keyClicks(note, QStringLiteral("fit"));
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_EQ(entry(id, aki)["note"], "fit");
    EXPECT_EQ(entry(id, bo)["setBy"], "u2");
}

TEST_F(ReadinessTab, Screenshot) {
    repo->add("trainings", Doc{{"status", "durchgeführt"}, {"date", "2025-03-09"}, {"distKm", 32.0}, {"dogIds", {aki, bo}}});
    // Together with the stored entries below, the picture shows a ready dog, one to be checked
    // with a note and an observed problem, and one with no entry at all.
    repo->add("observations", Doc{{"dogId", bo}, {"text", "hustet"}, {"severity", "problem"}});
    const std::string id = raceOf({aki, bo, cleo}, Doc{{aki, Doc{{"status", "READY"}, {"setBy", "u1"}, {"setAt", 1}}},
                                                       {bo, Doc{{"status", "CHECK"}, {"note", "Husten beobachten"}}}});
    auto s = open(id);
    s->resize(480, 1300);
    QApplication::processEvents();
    tests::saveScreenshot(s.get(), QStringLiteral("race_readiness_tab"));
}
