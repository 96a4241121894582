// The workplace as the shell builds it, by name with its two callbacks, and
// the real screens its tiles open by name.
#include "register_screens.h"
#include "screens/equipment/equipment_screen.h"
#include "screens/training/prep_tours.h"
#include "screens/training/training_hub.h"
#include "screens/work/messages_screen.h"
#include "screens/work/tasks_screen.h"
#include "screens/work/work_find_screen.h"
#include "screens/work/work_health_screen.h"
#include "screens/work/work_screen.h"
#include "screens/work/workplace_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The base fixture provides the session, the sign-in and the list of pushed pages. Registering the
// feature screens makes the tile names lead to the real screens.
struct WorkplaceByName : zelvori::screens::testing::Workplace {
    WorkplaceByName() { registerFeatureScreens(); }
    // The active session is a global pointer to an object the base fixture holds. This body runs
    // before the base's members are destroyed, so the pointer is cleared while the session still
    // exists.
    ~WorkplaceByName() override { setActiveSession(nullptr); }
    QString titleOf(QWidget* page) {
        auto* l = page->findChild<QLabel*>(QStringLiteral("pageTitle"));
        return l ? l->text() : QString();
    }
};

}  // namespace

TEST_F(WorkplaceByName, TheShellsWorkScreenOpensTheRealPages) {
    signIn("admin", "Anna");
    setActiveSession(session.get());
    // Declared before the screen because its callbacks hold references to these counters; locals
    // are destroyed in reverse order, so the counters outlive the screen.
    int exits = 0, settings = 0;
    ScreenArgs args{session.get(), session->repo()};
    args.callbacks["exit"] = [&] { ++exits; };
    args.callbacks["settings"] = [&] { ++settings; };
    std::unique_ptr<QWidget> w(buildFeatureScreen("WorkScreen", args, QStringLiteral("Mein Arbeitsplatz")));
    // The cast gives null if the name led to any other kind of widget.
    auto* work = qobject_cast<WorkScreen*>(w.get());
    ASSERT_TRUE(work);
    // A real click, so the way from the button through the screen to the shell's callback is
    // covered.
    QTest::mouseClick(work->content()->findChild<QPushButton*>(QStringLiteral("workExit")), Qt::LeftButton);
    EXPECT_EQ(exits, 1);

    struct Case { const char* tile; const char* title; };
    const Case cases[] = {{"find", "🔍 Hund & Standort"}, {"health", "💓 Gesundheit melden"}, {"prep", "Teams vorbereiten"},
                          {"tours", "Meine Touren"},      {"tasks", "Aufgaben"},            {"equipment", "Equipment & Wartung"},
                          {"messages", "Nachrichten"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        // The size is compared before and after, so that a tile which opens nothing, or two pages,
        // is noticed at once.
        const std::size_t before = pushed.size();
        work->_open(c.tile);
        ASSERT_EQ(pushed.size(), before + 1);
        EXPECT_EQ(titleOf(pushed.back()), QString::fromUtf8(c.title));
        EXPECT_FALSE(pushed.back()->findChild<QWidget*>(QStringLiteral("placeholderArgs")));
    }
    // The indexes follow the order of cases, so pushed[0] belongs to "find" and pushed[6] to
    // "messages". A case put in between moves all those after it.
    EXPECT_TRUE(pushed[0]->findChild<WorkFindScreen*>());
    EXPECT_TRUE(pushed[1]->findChild<WorkHealthScreen*>());
    EXPECT_TRUE(pushed[2]->findChild<PrepToursScreen*>());
    EXPECT_TRUE(pushed[3]->findChild<TrainingHub*>());
    EXPECT_TRUE(pushed[4]->findChild<TasksScreen*>());
    auto* eq = pushed[5]->findChild<EquipmentScreen*>();
    ASSERT_TRUE(eq);
    // The test adds no equipment, so the real screen has no ids to show.
    EXPECT_TRUE(eq->shownIds().empty());
    auto* msgs = pushed[6]->findChild<MessagesScreen*>();
    ASSERT_TRUE(msgs);
}
