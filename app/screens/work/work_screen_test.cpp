// The field-staff workplace over a signed-in session: tiles by role, the
// grid's columns, the cards and badges, and what the tiles open.
#include "screens/work/work_screen.h"

#include "screens/health/med_due_card.h"
#include "screens/work/work_widgets.h"
#include "screens/work/workplace_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::Workplace;

namespace {

// Drives a WorkScreen over the fixture's session and repository and reads back what a user would
// see: labels, badges, the order of the cards and the pages that taps push. A test signs in under
// a role first, since the role decides the tiles and cards, then builds the screen, and after
// later writes to the repository lets the events settle before it looks again. Widgets are looked
// up by object name, so those names are a contract between the screen and these tests. The two
// counters are raised by the callbacks handed to the screen.
struct WorkScreenTest : Workplace {
    int exits = 0;
    int settingsOpened = 0;

    // The caller owns the screen although the window is its parent: the local pointer is destroyed
    // before the fixture, and a deleted child leaves its parent's list, so nothing is deleted
    // twice. The callbacks capture the fixture, which outlives the screen. Window and screen get
    // the same size, because resizing the one is not relied on to resize the other.
    std::unique_ptr<WorkScreen> screen(int width = 420, int height = 900) {
        auto s = std::make_unique<WorkScreen>(*session, [this] { ++exits; }, [this] { ++settingsOpened; }, &window);
        window.resize(width, height);
        s->resize(width, height);
        window.show();
        s->show();
        settle();
        return s;
    }
    // Searches the whole subtree. A missing root, a missing label and an empty label all give an
    // empty string, so an empty result does not tell them apart.
    static QString text(QWidget* root, const char* name) {
        auto* l = root ? root->findChild<QLabel*>(QLatin1String(name)) : nullptr;
        return l ? l->text() : QString();
    }
    // Empty both for a key this role has no tile for and for a tile without a count.
    static QString badge(WorkScreen& s, const std::string& key) {
        WorkTile* t = s.tile(key);
        return t && t->badge() ? t->badge()->text() : QString();
    }
    // Also false when there is no badge at all, so a false result says "amber" only next to a
    // check that the badge has a text.
    static bool urgentBadge(WorkScreen& s, const std::string& key) {
        WorkTile* t = s.tile(key);
        return t && t->badge() && t->badge()->property("urgent").toBool();
    }
    // The names of the content's parts that take room, top to bottom.
    static QStringList parts(WorkScreen& s) {
        QStringList out;
        // Direct children only, or the labels and tiles inside the cards would be listed too. The
        // medication card exists even with nothing due, so asking for visibility and a height is
        // what keeps it out of the list.
        for (auto* w : s.content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->height() > 0) out << w->objectName();
        return out;
    }
    // A null urgency or severity leaves the field out of the document instead of storing an empty
    // value, which lets a test report a problem that carries no urgency.
    std::string observe(const std::string& dogId, const char* urgency, const char* severity) {
        Doc o{{"dogId", dogId}, {"text", "Lahmheit"}, {"resolved", false}};
        if (urgency) o["urgency"] = urgency;
        if (severity) o["severity"] = severity;
        return repo().add("observations", o);
    }
};

}  // namespace

TEST_F(WorkScreenTest, TilesByRoleInTheirOrder) {
    struct Case { const char* role; std::vector<std::string> tiles; QString label; };
    // The full set in page order. The guide's and doghandler's lists are not just shorter: they
    // put tours or prep ahead of find, so the comparison below is of order as well as content.
    const std::vector<std::string> all = {"find", "health", "prep", "tours", "gps", "tasks", "handover", "equipment", "messages"};
    const Case cases[] = {
        {"guide", {"tours", "find", "health", "gps", "tasks", "messages"}, "Guide"},
        {"doghandler", {"prep", "find", "health", "tasks", "handover", "equipment", "messages"}, "Doghandler"},
        {"admin", all, "Kennelmanager"},
        {"kennelmanager", all, "Kennelmanager"},
        {"guidehandler", all, "Guide & Doghandler"},
    };
    // The screen is local to the loop body, so each one is gone before the next role signs in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        signIn(c.role, "Mia");
        auto s = screen();
        EXPECT_EQ(s->tileKeys(), c.tiles);
        // Counts the widgets themselves, which would reveal a tile left over that the screen no
        // longer lists among its keys.
        EXPECT_EQ(s->findChildren<WorkTile*>().size(), c.tiles.size());
        EXPECT_EQ(text(s->content(), "workWho"), c.label + QStringLiteral(" · Mia"));
        EXPECT_EQ(text(s->content(), "workTitle"), QStringLiteral("Mein Arbeitsplatz"));
    }
}

TEST_F(WorkScreenTest, GridColumnsAndTileShapeFollowTheWidth) {
    signIn("admin", "Anna");
    auto s = screen(700);
    // 700 px gives two columns and 1000 px four; the shape changes with them, from 1.05 to 1.25
    // times as wide as high. The tolerance of 0.02 leaves room for sizes rounded to whole pixels.
    EXPECT_EQ(s->columns(), 2);
    WorkTile* t = s->tile("find");
    ASSERT_TRUE(t);
    EXPECT_NEAR(double(t->width()) / t->height(), 1.05, 0.02);
    // Taken before the resize. The tile pointer is used again afterwards, which holds only because
    // a new width keeps the same widgets.
    const int builds = s->builds();
    window.resize(1000, 900);
    s->resize(1000, 900);
    settle();
    EXPECT_EQ(s->columns(), 4);
    EXPECT_NEAR(double(t->width()) / t->height(), 1.25, 0.02);
    // The second tile sits 12 px right of the first, the fifth starts the second row.
    EXPECT_EQ(s->tile("health")->x() - (t->x() + t->width()), 12);
    // With four columns find, health, prep and tours fill the first row, so gps lies straight
    // below find.
    EXPECT_EQ(s->tile("gps")->y() - (t->y() + t->height()), 12);
    EXPECT_EQ(s->builds(), builds);  // a new width lays out, it does not rebuild
}

TEST_F(WorkScreenTest, UrgentReportsCountReportsAndNameEachDogOnce) {
    signIn("kennelmanager", "Kai");
    const auto aki = dog("aki", "Aki"), bob = dog("bob", "Bob", Doc{{"status", "Abgegeben"}}), cleo = dog("cleo", "Cleo");
    auto s = screen();
    EXPECT_FALSE(s->content()->findChild<QWidget*>(QStringLiteral("urgentCard")));
    // Three reports about one dog: the title and the badge count 3, while the name appears once.
    for (int i = 0; i < 3; ++i) observe(aki, "dringend", "problem");
    settle();
    EXPECT_EQ(text(s->content(), "urgentTitle"), QStringLiteral("🚨 Dringende Gesundheitsmeldung (3)"));
    EXPECT_EQ(text(s->content(), "urgentNames"), QStringLiteral("Aki"));
    EXPECT_EQ(badge(*s, "health"), QStringLiteral("3"));
    EXPECT_TRUE(urgentBadge(*s, "health"));
    // A report about a dog given away counts nowhere; a problem noted elsewhere does.
    observe(bob, "dringend", "problem");
    // No urgency here, the severity alone makes it count. The sum is Aki 3, Bob 0 and Cleo 1, so 4
    // reports under two names.
    observe(cleo, nullptr, "problem");
    settle();
    EXPECT_EQ(text(s->content(), "urgentTitle"), QStringLiteral("🚨 Dringende Gesundheitsmeldung (4)"));
    EXPECT_EQ(text(s->content(), "urgentNames"), QStringLiteral("Aki, Cleo"));
    EXPECT_EQ(badge(*s, "health"), QStringLiteral("4"));
    // Tapping the card opens the health report.
    auto* card = s->content()->findChild<WorkTapCard*>(QStringLiteral("urgentCard"));
    // Stops the test here if the card is missing, before the click would use a null pointer.
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pageNames(), QStringList{"page_WorkHealthScreen"});
}

TEST_F(WorkScreenTest, NothingUrgentLeavesHeaderTasksTilesAndLeave) {
    signIn("guide", "Gustav");
    dog("aki", "Aki");
    auto s = screen();
    EXPECT_EQ(parts(*s), (QStringList{"workHeader", "tasksCard", "workGrid", "leaveCard"}));
    EXPECT_EQ(text(s->content(), "tasksCount"), QStringLiteral("0 offen"));
    EXPECT_EQ(text(s->content(), "tasksLines"), QStringLiteral("Keine offenen Aufgaben"));
    EXPECT_EQ(text(s->content(), "leaveLine"), QStringLiteral("Meine Urlaubsanträge"));
    // A count of zero means no badge widget, not one that shows 0.
    for (const auto& key : s->tileKeys()) EXPECT_FALSE(s->tile(key)->badge()) << key;
    tests::saveScreenshot(s.get(), QStringLiteral("workplace_guide"));

    // The guide's screen lives on beside the new one until the test ends, as children of the same
    // window.
    signIn("admin", "Anna");
    auto m = screen();
    EXPECT_EQ(parts(*m), (QStringList{"workHeader", "tasksCard", "workGrid"}));
    // A medication due today takes its place above the tasks.
    const std::string aki = dog("aki", "Aki");
    // Begins on the fixture's today and repeats daily, so it is due at once. The card has to
    // appear through the repository's change alone, as the test asks for no rebuild.
    repo().add("care", Doc{{"dogId", aki}, {"type", "Medikament"}, {"date", "2025-03-07"}, {"recurrence", "daily"}, {"dose", "1 Tablette"}});
    settle();
    EXPECT_EQ(parts(*m), (QStringList{"workHeader", "medsDueCard", "tasksCard", "workGrid"}));
}

TEST_F(WorkScreenTest, TasksCardAndAmberBadges) {
    signIn("doghandler", "Dora");
    const std::string uid = me();
    const char* titles[] = {"Füttern", "Zwinger", "Wasser", "Krallen"};
    for (const char* t : titles) repo().add("tasks", Doc{{"title", t}, {"assignee", uid}, {"done", false}});
    // Neither this finished task nor the next one, assigned to somebody else, may count: of six
    // tasks four remain.
    repo().add("tasks", Doc{{"title", "Erledigt"}, {"assignee", uid}, {"done", true}});
    repo().add("tasks", Doc{{"title", "Fremd"}, {"assignee", "ben"}});
    // An empty readBy makes this one unread; the second message holds the user's own id there and
    // is left out, so the badge shows 1.
    repo().put("messages", "m1", Doc{{"from", "ben"}, {"to", "all"}, {"text", "Hallo"}, {"readBy", Doc::object()}});
    repo().put("messages", "m2", Doc{{"from", "ben"}, {"to", "all"}, {"text", "Gelesen"}, {"readBy", Doc{{uid, true}}}});
    // A note without a resolved field counts as open, so only the second note drops out of the
    // handover badge.
    repo().put("notes", "n1", Doc{{"text", "Tür klemmt"}});
    repo().put("notes", "n2", Doc{{"text", "Futter bestellt"}, {"resolved", true}});
    // Today (07.03.) is the middle day of a three-day tour, and the day of a training.
    repo().put("trainings", "tour", Doc{{"date", "2025-03-06"}, {"dateEnd", "2025-03-08"}, {"status", "geplant"}, {"kind", "Tour"}});
    repo().put("trainings", "run", Doc{{"date", "2025-03-07"}, {"time", "09:00"}, {"status", "geplant"}});
    auto s = screen();
    EXPECT_EQ(text(s->content(), "tasksCount"), QStringLiteral("4 offen"));
    // Three of them, in the collection's order.
    QStringList lines = text(s->content(), "tasksLines").split(QLatin1Char('\n'));
    // The count above covers all four open tasks, the card lists just three of them.
    EXPECT_EQ(lines.size(), 3);
    for (const auto& l : lines) EXPECT_TRUE(l.startsWith(QStringLiteral("• "))) << l.toStdString();
    struct Badge { const char* key; const char* count; };
    for (const Badge& b : {Badge{"tasks", "4"}, Badge{"messages", "1"}, Badge{"handover", "1"}, Badge{"prep", "1"}}) {
        SCOPED_TRACE(b.key);
        EXPECT_EQ(badge(*s, b.key), QString::fromUtf8(b.count));
        // The text check just before proves that the badge exists, so false here does mean not
        // urgent.
        EXPECT_FALSE(urgentBadge(*s, b.key));
    }
    EXPECT_FALSE(s->tile("find")->badge());

    // Another field role counts the tour's middle day too.
    signIn("guidehandler", "Gerd");
    // Written under the same ids as before, so there are two entries however much the sign-in
    // kept. The same pair gave the doghandler 1 and gives this role 2.
    repo().put("trainings", "tour", Doc{{"date", "2025-03-06"}, {"dateEnd", "2025-03-08"}, {"status", "geplant"}, {"kind", "Tour"}});
    repo().put("trainings", "run", Doc{{"date", "2025-03-07"}, {"time", "09:00"}, {"status", "geplant"}});
    auto g = screen();
    EXPECT_EQ(badge(*g, "prep"), QStringLiteral("2"));

    QTest::mouseClick(g->content()->findChild<WorkTapCard*>(QStringLiteral("tasksCard")), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pageNames(), QStringList{"page_TasksScreen"});
}

TEST_F(WorkScreenTest, LeaveCardsByRoleAndPendingRequests) {
    signIn("admin", "Anna");
    auto m = screen();
    EXPECT_FALSE(m->content()->findChild<QWidget*>(QStringLiteral("leaveInboxCard")));
    repo().put("leaveRequests", "l1", Doc{{"uid", "ben"}, {"from", "2025-04-01"}, {"to", "2025-04-03"}, {"status", "pending"}});
    // Already approved, so it stays out of the inbox title, which counts 1.
    repo().put("leaveRequests", "l2", Doc{{"uid", "ben"}, {"from", "2025-05-01"}, {"to", "2025-05-03"}, {"status", "approved"}});
    settle();
    EXPECT_EQ(text(m->content(), "leaveInboxTitle"), QStringLiteral("Urlaubsanträge (1)"));
    // A manager gets the inbox and no card for leave of their own; the guide below gets the
    // reverse.
    EXPECT_FALSE(m->content()->findChild<QWidget*>(QStringLiteral("leaveCard")));
    QTest::mouseClick(m->content()->findChild<WorkTapCard*>(QStringLiteral("leaveInboxCard")), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pageNames(), QStringList{"page_LeaveInboxScreen"});
    tests::saveScreenshot(m.get(), QStringLiteral("workplace_manager_narrow"));

    signIn("guide", "Gustav");
    const std::string uid = me();
    repo().put("leaveRequests", "g1", Doc{{"uid", uid}, {"from", "2025-04-01"}, {"to", "2025-04-03"}, {"status", "pending"}});
    repo().put("leaveRequests", "g2", Doc{{"uid", uid}, {"from", "2025-06-01"}, {"to", "2025-06-03"}, {"status", "pending"}});
    auto g = screen();
    EXPECT_EQ(text(g->content(), "leaveLine"), QStringLiteral("Beantragt: 2"));
    EXPECT_FALSE(g->content()->findChild<QWidget*>(QStringLiteral("leaveInboxCard")));
    QTest::mouseClick(g->content()->findChild<WorkTapCard*>(QStringLiteral("leaveCard")), Qt::LeftButton, {}, QPoint(10, 10));
    // The inbox page opened in the first half is still at index 0 of the pushed pages, so the
    // names are read from index 1.
    EXPECT_EQ(pageNames(1), QStringList{"page_MyLeaveScreen"});
}

TEST_F(WorkScreenTest, SuspendedReleasesShowAtMostFourRowsThatOpenTheDog) {
    signIn("kennelmanager", "Kai");
    const char* names[] = {"Aki", "Bo", "Cleo", "Dax", "Eno"};
    for (const char* n : names) {
        const std::string id = dog(QString::fromUtf8(n).toLower().toStdString(), n);
        // Released by hand, then a new red reason arrived.
        repo().add("opStatus", Doc{{"dogId", id}, {"level", 0}, {"warnings", Doc::array()}});
        // Comes after a release that lists no warnings, so this problem is new to it and the row
        // reads "Neue Warnung".
        observe(id, nullptr, "problem");
    }
    dog("fay", "Fay", Doc{{"status", "Abgegeben"}});
    // Fay has the same release and problem as the others but was given away, so the title says 5
    // and not 6.
    repo().add("opStatus", Doc{{"dogId", "fay"}, {"level", 0}, {"warnings", Doc::array()}});
    observe("fay", nullptr, "problem");
    auto s = screen(1100, 1000);
    EXPECT_EQ(text(s->content(), "suspendedTitle"), QStringLiteral("⚡ Manuelle Freigabe pausiert (5)"));
    const auto rows = s->content()->findChildren<WorkTapCard*>(QStringLiteral("suspendedRow"));
    // The title counts all five, the rows stop at four. An assertion, because the rows are indexed
    // right after it.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(text(rows[0], "suspendedText"), QStringLiteral("Aki › Neue Warnung"));
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pageNames(), QStringList{"page_DogDetailScreen"});
    tests::saveScreenshot(s.get(), QStringLiteral("workplace_manager_wide"));
}

TEST_F(WorkScreenTest, TilesHeaderButtonsAndRebuilds) {
    signIn("admin", "Anna");
    auto s = screen(1000);
    // Tapped in tile order, so the page at index i belongs to tile i; the index checks below
    // depend on that.
    for (const auto& key : s->tileKeys()) QTest::mouseClick(s->tile(key), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(pageNames(), (QStringList{"page_WorkFindScreen", "page_WorkHealthScreen", "page_PrepToursScreen", "page_TrainingHub",
                                        "page_TrainingHub", "page_TasksScreen", "page_HandoverScreen", "page_EquipmentScreen",
                                        "page_MessagesScreen"}));
    // The titled placeholders name what was asked for: the tours and GPS modes, an empty equipment search.
    auto args = [this](int i) {
        // A page without this label gives an empty string, which is how the messages page is shown
        // to have been asked for nothing. The equipment page differs: its search argument is
        // present with an empty value.
        auto* l = pushed[static_cast<std::size_t>(i)]->findChild<QLabel*>(QStringLiteral("placeholderArgs"));
        return l ? l->text() : QString();
    };
    auto title = [this](int i) {
        auto* l = pushed[static_cast<std::size_t>(i)]->findChild<QLabel*>(QStringLiteral("pageTitle"));
        return l ? l->text() : QString();
    };
    // Tours and gps open the same kind of page, so only the mode tells the two taps apart.
    EXPECT_EQ(args(3), QStringLiteral("mode: tours"));
    EXPECT_EQ(args(4), QStringLiteral("mode: gps"));
    EXPECT_EQ(args(7), QStringLiteral("search: "));
    EXPECT_EQ(title(0), QStringLiteral("🔍 Hund & Standort"));
    EXPECT_EQ(title(3), QStringLiteral("Meine Touren"));
    EXPECT_EQ(title(7), QStringLiteral("Equipment & Wartung"));
    EXPECT_EQ(args(8), QString());  // no composer

    QTest::mouseClick(s->content()->findChild<QPushButton*>(QStringLiteral("workExit")), Qt::LeftButton);
    auto* gear = s->content()->findChild<QToolButton*>(QStringLiteral("workSettings"));
    EXPECT_EQ(gear->toolTip(), QStringLiteral("Einstellungen"));
    QTest::mouseClick(gear, Qt::LeftButton);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(settingsOpened, 1);

    // Notes only move a badge: the page is not built again; old content does not linger.
    const int builds = s->builds();
    for (int i = 0; i < 3; ++i) repo().put("notes", "n" + std::to_string(i), Doc{{"text", "x"}});
    repo().flushChanges();
    settle();
    EXPECT_EQ(s->builds(), builds);
    // Searches the whole screen, not just the current content, so widgets left behind by a
    // replaced part would raise these counts.
    EXPECT_EQ(s->findChildren<WorkTile*>().size(), 9);
    EXPECT_EQ(s->findChildren<QPushButton*>(QStringLiteral("workExit")).size(), 1);
    EXPECT_EQ(s->findChildren<MedsDueCard*>().size(), 1);  // kept across rebuilds, it follows the repository itself
    EXPECT_EQ(badge(*s, "handover"), QStringLiteral("3"));
}
