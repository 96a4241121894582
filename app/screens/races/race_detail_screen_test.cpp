/*
 * Drives the race detail screen through its public methods and its real buttons, then compares the
 * German texts, the visible widgets and the stored documents. A test typically adds a race, opens
 * a screen on its id and changes the repository while the screen stays open, so later expectations
 * hold only if the screen follows such changes itself. Questions are answered by clicking named
 * dialog buttons, and because the asking operations are coroutines, what follows an answer is
 * usually waited for. Widgets are found by object name, which makes those names part of the
 * contract between screen and tests.
 */
#include "screens/races/race_detail_screen.h"

#include "print/testing/pdf_probe.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_form.h"
#include "screens/races/race_screens_fixture.h"
#include "screens/races/race_widgets.h"
#include "testing/screenshot.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The screen gets `window` as its Qt parent but belongs to the returned pointer. Deleting it first
// takes it out of the parent's child list, so `window` has to outlive the pointer or the screen
// would be deleted twice.
struct RaceDetail : tests::RaceScreensTest {
    std::unique_ptr<RaceDetailScreen> screen(const std::string& id) {
        auto s = std::make_unique<RaceDetailScreen>(*repo, id, &window);
        s->resize(480, 860);
        s->show();
        QApplication::processEvents();
        return s;
    }
    // Gives the tab keys in child order by cutting the four characters of the prefix, so
    // "tab_pool" yields "pool". Comparing the result with a list therefore checks the order of the
    // chips too.
    static QStringList chipKeys(RaceDetailScreen& s) {
        QStringList out;
        for (auto* b : s.content()->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("tab_"))) out << b->objectName().mid(4);
        return out;
    }
    // A widget that does not exist and one that is hidden both give false. Visibility is taken
    // relative to `root`, so the answer does not depend on whether `root` itself is on screen.
    static bool shown(QWidget* root, const char* name) {
        settle();
        auto* w = root->findChild<QWidget*>(QString::fromLatin1(name));
        return w && w->isVisibleTo(root);
    }
};

}  // namespace

// The counts come from different parts of the document: three pool keys give "Pool: 3", the lead
// "a" and the pair dog "b" give "Team: 2", and "c" counts only as reserve, not as a team member.
TEST_F(RaceDetail, HeadCardLinesAndRaceDayButton) {
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Ready","startDate":"2026-03-14","startTime":"09:00",
                                       "distance":30.0,"pool":{"a":{},"b":{},"c":{}},
                                       "team":{"leadL":"a","leadR":"","swingL":"","swingR":"","wheelL":"","wheelR":"",
                                               "team":[{"l":"b","r":""}],"reserve":["c"]}})");
    auto s = screen(id);
    EXPECT_EQ(s->titleText(), QStringLiteral("🏁 Polar Cup"));
    QWidget* c = s->content();
    EXPECT_EQ(text(c, "headTitle"), QStringLiteral("🏁 Polar Cup"));
    EXPECT_EQ(text(c, "headStatus"), QStringLiteral("Bereit"));
    EXPECT_EQ(text(c, "headStart"), QStringLiteral("Startdatum: 14.03.2026 · 09:00"));
    EXPECT_EQ(text(c, "headDistance"), QStringLiteral("Distanz: 30,0 km"));
    EXPECT_EQ(text(c, "chipPool"), QStringLiteral("Pool: 3"));
    EXPECT_EQ(text(c, "chipTeam"), QStringLiteral("Team: 2"));
    EXPECT_EQ(text(c, "chipReserve"), QStringLiteral("Reserve: 1"));
    EXPECT_FALSE(shown(c, "raceDayButton"));
    EXPECT_FALSE(shown(c, "headHint"));

    struct Case { const char* status; bool raceDay; };
    // Patching the status under an open screen moves the button both ways: it appears for
    // "Laufend" and has to go again for "Beendet" and "Geplant".
    for (const Case& k : {Case{"Laufend", true}, Case{"Beendet", false}, Case{"Geplant", false}}) {
        SCOPED_TRACE(k.status);
        repo->patch("races", id, Doc{{"status", k.status}});
        EXPECT_EQ(shown(s->content(), "raceDayButton"), k.raceDay);
    }
    repo->patch("races", id, Doc{{"status", "Laufend"}});
    click(s->content(), "raceDayButton");
    EXPECT_EQ(s->view(), "raceday");
    // The race day view is reached by its own button and has no chip among the ten, so no chip may
    // stay checked while it is shown.
    for (auto* b : s->content()->findChildren<QPushButton*>()) {
        if (b->objectName().startsWith(QStringLiteral("tab_"))) {
            EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        }
    }

    // Cleared fields are stored as empty strings, even the distance that was a number before. The
    // start line then keeps its caption with a dash and no time, while the distance line
    // disappears altogether.
    repo->patch("races", id, Doc{{"startDate", ""}, {"startTime", ""}, {"distance", ""}});
    EXPECT_EQ(text(s->content(), "headStart"), QStringLiteral("Startdatum: –"));
    EXPECT_FALSE(shown(s->content(), "headDistance"));
}

TEST_F(RaceDetail, RolesSeePrintButOnlyManagersEditAndDelete) {
    // The snapshot has no entries and a count of 0, yet its presence is enough for a manager to
    // see the hint. The other roles open the same race and must not see it.
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Geplant","startSnapshot":{"at":0,"startedCount":0,"entries":[]}})");
    {
        auto s = screen(id);
        EXPECT_TRUE(s->editButton()->isVisibleTo(s.get()));
        EXPECT_TRUE(s->deleteButton()->isVisibleTo(s.get()));
        EXPECT_TRUE(shown(s->content(), "headHint"));
    }
    // List equality is strict about order, so this is the expected sequence of chips as well as
    // their number, the same for the four roles below.
    const QStringList all{"overview", "pool", "team", "readiness", "route", "checkpoints", "rest", "depots", "vetlog", "result"};
    for (Role role : {Role::guide, Role::doghandler, Role::vet, Role::other}) {
        SCOPED_TRACE(roleName(role));
        // The role is switched before the screen is made, so the buttons are judged as built for
        // that role and not as changed under an open screen.
        switchRole(role);
        auto s = screen(id);
        EXPECT_TRUE(s->printButton()->isVisibleTo(s.get()));
        EXPECT_FALSE(s->editButton()->isVisibleTo(s.get()));
        EXPECT_FALSE(s->deleteButton()->isVisibleTo(s.get()));
        EXPECT_FALSE(shown(s->content(), "headHint"));
        EXPECT_EQ(chipKeys(*s), all);
    }
}

TEST_F(RaceDetail, DeletedElsewhereAndDeletedHere) {
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Geplant"})");
    auto s = screen(id);
    // The race goes while its screen is open. The screen must show the notice by itself, fall back
    // to the plain title and hide print, as there is nothing left to print.
    races::raceDelete(*repo, id);
    EXPECT_EQ(text(s->content(), "notFound"), QStringLiteral("Rennen nicht gefunden."));
    EXPECT_EQ(s->titleText(), QStringLiteral("Rennen"));
    EXPECT_FALSE(s->printButton()->isVisibleTo(s.get()));

    const std::string other = addRace(R"({"name":"Polar Cup","status":"Geplant"})");
    // An event tied to the race, so that the last check can tell whether deleting a race takes its
    // log along.
    repo->add("raceEvents", Doc{{"raceId", other}, {"kind", "note"}, {"text", "x"}});
    auto t = screen(other);
    QTest::mouseClick(t->deleteButton(), Qt::LeftButton);
    auto* ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    EXPECT_EQ(text(ask, "question"),
              QStringLiteral("Rennen „Polar Cup“ entfernen? Pool, Team, Start-Schnappschuss und Ergebnisse werden mit gelöscht."));
    EXPECT_EQ(ask->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Entfernen"));
    click(ask, "cancelButton");
    // Lets the coroutine go on after the refusal; a deletion that ignored the answer would then
    // have a chance to run before the race is looked up.
    QApplication::processEvents();
    EXPECT_TRUE(race(other));
    QTest::mouseClick(t->deleteButton(), Qt::LeftButton);
    ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    click(ask, "confirmButton");
    ASSERT_TRUE(tests::waitUntil([&] { return !race(other); }));
    EXPECT_TRUE(repo->collection("raceEvents").empty());
}

TEST_F(RaceDetail, EditOkAndGuardedPatch) {
    const std::string id = addRace(R"({"name":"Polar Cup","status":"DNS","notes":"alt"})");
    auto s = screen(id);
    std::optional<bool> answer;
    // Stores a task's result in `out` when the task ends, which lets a test see whether it has
    // finished yet. The lambda captures nothing and takes the task by value, so the coroutine
    // frame holds what it needs after the call returns; `out` must live until then.
    auto keep = [](QCoro::Task<bool> task, std::optional<bool>* out) -> QCoro::Task<> { *out = co_await std::move(task); };
    [[maybe_unused]] auto t1 = keep(s->_editOk(), &answer);
    auto* ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    EXPECT_EQ(text(ask, "question"), QStringLiteral("Dieses Rennen ist bereits abgeschlossen. Änderung wirklich vornehmen?"));
    click(ask, "confirmButton");
    ASSERT_TRUE(tests::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    repo->patch("races", id, Doc{{"status", "Laufend"}});
    answer.reset();
    [[maybe_unused]] auto t2 = keep(s->_editOk(), &answer);
    // Checked without running the event loop: a QCoro task starts at once and runs to its first
    // real wait, so an answer that is already there proves that no dialog stood in between.
    ASSERT_TRUE(answer.has_value()) << "no question for a running race";
    EXPECT_TRUE(*answer);

    // A change computes its fields from the race as it stands after the answer.
    repo->patch("races", id, Doc{{"status", "Beendet"}});
    answer.reset();
    [[maybe_unused]] auto t3 = keep(s->_change([](const Doc& race) { return Doc{{"notes", str(race, "notes") + "+neu"}}; }), &answer);
    ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    // Changes the notes while the question is still open. The stored text goes from "alt" to
    // "anderswo", and the result must be "anderswo+neu"; fields computed before the answer would
    // give "alt+neu" and overwrite the newer text.
    repo->patch("races", id, Doc{{"notes", "anderswo"}});
    click(ask, "confirmButton");
    ASSERT_TRUE(tests::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ((*race(id))["notes"], "anderswo+neu");

    EXPECT_TRUE(s->_patch(Doc{{"bib", "9"}}));
    EXPECT_EQ((*race(id))["bib"], "9");

    // A guide writes nothing, and a race deleted meanwhile is not recreated.
    switchRole(Role::guide);
    auto g = screen(id);
    EXPECT_FALSE(g->_patch(Doc{{"bib", "10"}}));
    EXPECT_EQ((*race(id))["bib"], "9");
    EXPECT_EQ(toastText(), QStringLiteral("Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."));
    switchRole(Role::admin);
    auto a = screen(id);
    races::raceDelete(*repo, id);
    EXPECT_FALSE(a->_patch(Doc{{"bib", "11"}}));
    EXPECT_TRUE(repo->collection("races").empty());
}

TEST_F(RaceDetail, StateSurvivesTabsAndRebuilds) {
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Geplant"})");
    auto s = screen(id);
    // An armed reset and a picked track belong to the screen and not to a tab, so going to the
    // team tab and back to the overview must leave both untouched.
    s->setArmed(std::string("poolReset"));
    s->setPickedTrack(true, Doc{{"km", 12.5}});
    click(s->content(), "tab_team");
    EXPECT_EQ(s->view(), "team");
    EXPECT_TRUE(s->content()->findChild<QPushButton*>(QStringLiteral("tab_team"))->isChecked());
    click(s->content(), "tab_overview");
    EXPECT_EQ(s->armed(), std::optional<std::string>("poolReset"));
    ASSERT_TRUE(s->pickedTrack());
    EXPECT_EQ((*s->pickedTrack())["km"], 12.5);

    // Three rebuilds leave one set of chips.
    for (int i = 0; i < 3; ++i) s->rebuild();
    QApplication::processEvents();
    // A rebuild that left its old widgets in place would show here, as a second set of chips would
    // already make 20.
    EXPECT_EQ(chipKeys(*s).size(), 10);
    EXPECT_EQ(s->content()->findChildren<QFrame*>(QStringLiteral("headCard")).size(), 1);
}

TEST_F(RaceDetail, OverviewFactsFrozenCardAndLog) {
    // The minimum of 0 dogs must give no line in the facts, while the country code "NO" and the
    // type "Other" appear as German words.
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Laufend","location":"Røros","country":"NO","maxDogs":8,
                                       "minDogsFinish":0,"raceType":"Other"})");
    auto s = screen(id);
    EXPECT_EQ(text(s->content(), "factsText"), QStringLiteral("Røros, Norwegen\nRennart: Sonstige\nMaximale Hunde am Start: 8"));
    EXPECT_FALSE(shown(s->content(), "frozenCard"));
    EXPECT_FALSE(shown(s->content(), "logEmpty")) << "the log card starts collapsed";
    click(s->content(), "logToggle");
    EXPECT_EQ(text(s->content(), "logEmpty"), QStringLiteral("Noch keine Einträge."));

    // 25 events: the 20 newest, newest first.
    for (int i = 0; i < 25; ++i) {
        char at[40];
        // Days run from 01 to 25, so the entry with i = 24 is the newest and is the one marked
        // "frozen". The text takes 24 characters and its end mark, well inside the buffer.
        std::snprintf(at, sizeof at, "2025-03-%02dT08:30:00.000Z", i + 1);
        Doc e{{"raceId", id}, {"kind", "log"}, {"action", i == 24 ? "frozen" : "status"}, {"by", "u1"}, {"byName", "Bo"}};
        const std::string eid = repo->add("raceEvents", e);
        // The time is patched in after the add, so the order of the log rests on these stamps and
        // not on when the loop ran.
        repo->patch("raceEvents", eid, Doc{{"at", at}});
    }
    QStringList titles = texts(s->content(), "logTitle");
    ASSERT_EQ(titles.size(), 20);
    EXPECT_EQ(titles.first(), QStringLiteral("Startteam eingefroren"));
    EXPECT_EQ(titles[1], QStringLiteral("Rennstatus geändert"));
    QStringList subs = texts(s->content(), "logSub");
    EXPECT_EQ(subs.first(), QStringLiteral("25.03.2025 09:30 · 👤 Bo"));
    // Twenty entries back from day 25 end at day 6, so days 1 to 5 are cut. The stored 08:30 UTC
    // appears as 09:30 local time.
    EXPECT_EQ(subs.last(), QStringLiteral("06.03.2025 09:30 · 👤 Bo"));

    // Authors: byName, else the member list's name for `by`, else "–"; an unreadable stamp gives today without time.
    const std::string other = addRace(R"({"name":"Zweites","status":"Geplant"})");
    struct Ev { const char* by; const char* at; };
    // None of these has a `byName`: "u1" is found as Anna, "u9" is not known and gives the dash.
    // The unreadable stamp must not lose its entry, which stands first under the test's current
    // day.
    for (const Ev& e : {Ev{"u1", "2025-03-01T08:00:00.000Z"}, Ev{"u9", "2025-03-02T08:00:00.000Z"}, Ev{"u9", "kaputt"}}) {
        const std::string eid = repo->add("raceEvents", Doc{{"raceId", other}, {"kind", "log"}, {"action", "team"}, {"by", e.by}});
        repo->patch("raceEvents", eid, Doc{{"at", e.at}});
    }
    auto t = screen(other);
    t->setCardOpen("log", true);
    EXPECT_EQ(texts(t->content(), "logSub"),
              (QStringList{"10.03.2025 · 👤 –", "02.03.2025 09:00 · 👤 –", "01.03.2025 09:00 · 👤 Anna"}));
    EXPECT_EQ(text(t->content(), "factsText"), QStringLiteral("–"));

    // The frozen-start card only with a snapshot.
    repo->patch("races", id, Doc{{"startSnapshot", Doc{{"at", 1741595400000LL}, {"startedCount", 6}, {"entries", Doc::array()}}}});
    EXPECT_EQ(text(s->content(), "frozenTitle"), QStringLiteral("🏁 Startteam eingefroren"));
    EXPECT_EQ(text(s->content(), "frozenLine"), QStringLiteral("10.03.2025 09:30 · 6 Hunde gestartet"));
    EXPECT_EQ(texts(s->content(), "logTitle").size(), 20) << "the open log stays open through rebuilds";
}

TEST_F(RaceDetail, PrintsTheRaceSheetAndSurvivesAFailedSave) {
    const std::string a = addDog(R"({"name":"Aki"})");
    Doc doc = Doc::parse(R"({"name":"Polar Cup","status":"Geplant","location":"Røros","country":"NO","startDate":"2026-02-06",
                             "distance":30.0})");
    doc["team"] = races::raceTeamDefault();
    doc["team"]["leadL"] = a;
    const std::string id = repo->add("races", doc);
    // Stands in for the platform's save dialog and answers with a path in the test directory, so
    // the real print path writes a file that can be read back.
    messenger.answer(engine::kFileSelectorChannel, "saveFile",
                     [this](const engine::Value&) { return engine::Value((dir + "/race.pdf").toStdString()); });
    auto s = screen(id);
    QTest::mouseClick(s->printButton(), Qt::LeftButton);
    auto* out = dialog<ZelvDialog>("outputPdfDialog");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->titleLabel()->toolTip(), QStringLiteral("Zelvori – Rennen Polar Cup"));
    click(out, "pdfButton");
    ASSERT_TRUE(tests::waitUntil([&] { return QFile::exists(dir + "/race.pdf"); }));
    ASSERT_FALSE(messenger.calls.empty());
    // The spaces of the title become underscores in the suggested file name.
    EXPECT_EQ(messenger.calls.back().args["suggestedName"], "Zelvori_Rennen_Polar_Cup.pdf");
    QFile saved(dir + "/race.pdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto pages = tests::readPdf(saved.readAll());
    ASSERT_EQ(pages.size(), 1u);
    // The sheet prints the distance with a point, "30.0 km", whereas the head card on the screen
    // writes "30,0 km"; the two formats are separate.
    for (const char* want : {"Zelvori · Rennen: Polar Cup", "Røros, Norwegen · 06.02.2026 · 30.0 km · Status: Geplant", "Aki",
                             "Seite 1/1"})
        EXPECT_TRUE(pages[0].text.contains(QString::fromUtf8(want))) << want;

    // The platform refuses the file: a notice, the screen stays.
    messenger.answers.erase(std::string(engine::kFileSelectorChannel) + "/saveFile");
    QTest::mouseClick(s->printButton(), Qt::LeftButton);
    out = dialog<ZelvDialog>("outputPdfDialog");
    ASSERT_TRUE(out);
    click(out, "pdfButton");
    ASSERT_TRUE(tests::waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("Das Rennblatt konnte nicht ausgegeben werden."));
    EXPECT_EQ(s->titleText(), QStringLiteral("🏁 Polar Cup"));
}

TEST_F(RaceDetail, ScreenshotWithWarningsAndOverview) {
    const std::string a = addDog(R"({"name":"Aki","leader":true})");
    const std::string b = addDog(R"({"name":"Balu"})");
    const std::string c = addDog(R"({"name":"Cora"})");
    // The injury is what turns Balu's light red. Aki is warned about for another reason, the
    // readiness entry set below, so the head card has to merge both sources.
    repo->add("care", Doc{{"dogId", b}, {"type", "Verletzung"}, {"date", "2025-03-08"}, {"note", "Pfote"}});
    Doc doc = Doc::parse(R"({"name":"Finnmarksløpet","organizer":"Alta Hundekjørerklubb","location":"Alta","country":"NO",
        "startDate":"2025-03-14","startTime":"10:00","class":"Limited","category":"8 Hunde","distance":500,"raceType":"Long Distance",
        "maxDogs":8,"minDogsFinish":5,"bib":"17","regDeadline":"2025-01-15","status":"Laufend","website":"finnmarkslopet.no"})");
    doc["pool"] = Doc{{a, Doc::object()}, {b, Doc::object()}, {c, Doc::object()}};
    doc["team"] = races::raceTeamDefault();
    doc["team"]["leadL"] = a;
    doc["team"]["leadR"] = b;
    doc["team"]["reserve"] = Doc::array({c});
    doc["readiness"] = Doc{{a, Doc{{"status", "NOT_AVAILABLE"}}}};
    doc["startSnapshot"] = Doc{{"at", 1741941000000LL}, {"startedCount", 2}, {"entries", Doc::array()}};
    const std::string id = repo->add("races", doc);
    // The status is logged before the freeze, so the later entry must come first in the list even
    // though the two are written in quick succession.
    races::raceLog(*repo, id, "status", Doc("Ready"), Doc("Laufend"));
    races::raceLog(*repo, id, "frozen", nullptr, Doc{{"startedCount", 2}});
    auto s = screen(id);
    s->setCardOpen("log", true);
    const QString warnings = text(s->content(), "headWarnings");
    EXPECT_TRUE(warnings.contains(QStringLiteral("🔴 Balu – "))) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("⛔ Aki – NOT AVAILABLE"))) << warnings.toStdString();
    EXPECT_TRUE(shown(s->content(), "frozenCard"));
    EXPECT_EQ(texts(s->content(), "logTitle"), (QStringList{"Startteam eingefroren", "Rennstatus geändert"}));
    tests::saveScreenshot(s.get(), QStringLiteral("race_detail"));
}
