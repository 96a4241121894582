/*
 * Runs the screen with real widgets on the fixture's repository, from the list and its buttons to
 * the delete question and the editor page. Clicks start coroutines that stop at an open dialog or
 * page, so a test can look for that window right after the click. What follows an answer needs the
 * event loop, hence the short waits before the next check.
 */
#include "screens/training/teams_screen.h"

#include "screens/training/lineup_form.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The three dogs cover different cases of a summary: Alf is a leader, Bo has a death date, Cleo
// has neither.
struct TeamsScreenTest : tests::TrainingScreensTest {
    std::string alf, bo, cleo;
    TeamsScreenTest() {
        alf = addDog(R"({"name":"Alf","leader":true})");
        bo = addDog(R"({"name":"Bo","death":"2025-02-01"})");
        cleo = addDog(R"({"name":"Cleo"})");
    }
    std::string team(const char* name, Doc seats) {
        return repo->add("teams", Doc{{"name", name}, {"slots", std::move(seats)}});
    }
    static QString summary(TeamsScreen& s, const std::string& id) {
        // A missing card gives empty text, so the comparison fails in place of a null access.
        QWidget* card = s.card(id);
        return card ? card->findChild<QLabel*>(QStringLiteral("teamSummary"))->text() : QString();
    }
    // Searches the application's top-level windows, not the children of the screen, and passes
    // over a hidden one with the same name.
    static QWidget* topPage(const char* name) {
        for (auto* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        return nullptr;
    }
};

}  // namespace

TEST_F(TeamsScreenTest, EmptyListAndWhoMayChangeIt) {
    {
        TeamsScreen s(*repo, false);
        ASSERT_TRUE(s.emptyLabel());
        EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Noch keine Aufstellung gespeichert."));
        ASSERT_TRUE(s.newButton());
        EXPECT_EQ(s.newButton()->text(), QStringLiteral("Vorlage anlegen"));
    }
    team("Berg", Doc{{"leaderL", alf}});
    // The first screen has ended with its block before repo is replaced. The line-up must still be
    // listed for the guide, so that only the buttons are missing.
    repo = makeRepo(Role::guide);
    TeamsScreen s(*repo, false);
    EXPECT_FALSE(s.emptyLabel());
    EXPECT_FALSE(s.newButton());
    ASSERT_EQ(s.listed().size(), 1u);
    EXPECT_TRUE(s.card(s.listed()[0])->findChildren<QToolButton*>().empty()) << "no buttons for a guide";
}

TEST_F(TeamsScreenTest, CardsByNameWithLeavingDogsAndOpenPlans) {
    // The empty left seat in the team row has to vanish without a stray comma: Team 1 names Cleo
    // alone. Bo stays in his row marked ✝ and is also named in the warning line.
    const std::string berg = team("berg", Doc{{"leaderL", alf}, {"leaderR", bo}, {"team", {{{"l", ""}, {"r", cleo}}}}});
    const std::string alpen = team("Alpen", Doc{{"wheelL", cleo}});
    const std::string cup = team("Cup", Doc::object());
    repo->add("trainings", Doc{{"teamId", alpen}, {"status", "geplant"}, {"date", "2025-03-12"}, {"time", "09:00"},
                               {"assignedNames", {"Anna"}}});
    // A plan already carried out must not appear, although it belongs to the same line-up; the
    // full summary below shows just the planned one.
    repo->add("trainings", Doc{{"teamId", alpen}, {"status", "durchgeführt"}, {"date", "2025-03-01"}});

    TeamsScreen s(*repo, false);
    // Case is ignored in the order: a plain byte comparison would put Cup before berg, as C is 67
    // and b is 98.
    EXPECT_EQ(s.listed(), (std::vector<std::string>{alpen, berg, cup}));
    EXPECT_EQ(summary(s, berg), QStringLiteral("⚠ Nicht mehr im Einsatz: Bo ✝\nLeader: Alf, Bo ✝\nTeam 1: Cleo"));
    EXPECT_EQ(summary(s, alpen), QStringLiteral("Wheel: Cleo"));

    TeamsScreen full(*repo, true);
    EXPECT_EQ(summary(full, alpen), QStringLiteral("Wheel: Cleo\n📅 12.03.2025 09:00 · Training · Anna"));
    EXPECT_EQ(summary(full, cup), QStringLiteral("📅 Keine Einplanung"));

    // The list follows the repository.
    repo->removeDoc("teams", cup);
    ASSERT_TRUE(tests::waitUntil([&] { return full.listed().size() == 2; }));

    full.setContentsMargins(16, 16, 16, 16);
    full.resize(480, full.sizeHint().height() + 40);
    full.show();
    QTest::qWait(1);
    tests::saveScreenshot(&full, QStringLiteral("lineup_list"));
}

TEST_F(TeamsScreenTest, DeleteAsksFirst) {
    const std::string id = team("Berg", Doc{{"leaderL", alf}});
    TeamsScreen s(*repo, false);
    // Looked up anew at each use, as a rebuild replaces the cards and their buttons.
    auto deleteButton = [&] { return s.card(id)->findChild<QToolButton*>(QStringLiteral("deleteTeam")); };
    EXPECT_EQ(deleteButton()->toolTip(), QStringLiteral("Löschen"));
    EXPECT_EQ(s.card(id)->findChild<QToolButton*>(QStringLiteral("editTeam"))->toolTip(), QStringLiteral("Bearbeiten"));
    // The answer that deletes comes last, since the two before it must leave the line-up in place
    // for the next round.
    for (const char* answer : {"cancelButton", "dismiss", "deleteButton"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(deleteButton(), Qt::LeftButton);
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->objectName(), QStringLiteral("teamDeleteConfirm"));
        EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Team „Berg“ löschen?"));
        if (std::string(answer) == "dismiss") d->reject();
        else QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(answer)), Qt::LeftButton);
        QTest::qWait(1);
        if (std::string(answer) != "deleteButton") EXPECT_TRUE(repo->collection("teams").count(id));
    }
    EXPECT_FALSE(repo->collection("teams").count(id));
}

TEST_F(TeamsScreenTest, EditorPagesOpenAndCloseAfterSaving) {
    const std::string id = team("Berg", Doc{{"leaderL", alf}});
    TeamsScreen s(*repo, false);
    s.setParent(&window);
    s.resize(480, 600);
    s.show();
    QTest::qWait(1);

    // A new line-up: the page closes once saved.
    QTest::mouseClick(s.newButton(), Qt::LeftButton);
    QWidget* page = topPage("lineupEditPage");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Neue Aufstellung"));
    // Turns null when the page is destroyed, so the wait below proves that it is gone and not
    // merely hidden.
    QPointer<QWidget> guard(page);
    auto* form = page->findChild<LineupForm*>();
    ASSERT_TRUE(form);
    form->nameField()->setText(QStringLiteral("Zweite"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(repo->collection("teams").size(), 2u);

    // An existing one opens under "Bearbeiten" with its document.
    ASSERT_TRUE(tests::waitUntil([&] { return s.card(id) != nullptr && s.listed().size() == 2; }));
    QTest::mouseClick(s.card(id)->findChild<QToolButton*>(QStringLiteral("editTeam")), Qt::LeftButton);
    page = topPage("lineupEditPage");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Bearbeiten"));
    form = page->findChild<LineupForm*>();
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Berg"));
    // Alf was stored under leaderL, so finding him here shows that the seats reached the form too.
    EXPECT_EQ(form->_get(0, true), alf);
    guard = page;
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return guard.isNull(); }));
    // The screen lives on the stack, so it leaves the window's children before the test ends.
    s.setParent(nullptr);
}
