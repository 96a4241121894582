// The history page as the More screen opens it: by name, framed, with its
// download button in the title bar.
#include "core/ui/theme.h"
#include "register_screens.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/history/history_screen.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Opens the history page by its registered name and checks the frame around it: the title, the
// download button in the bar, and the screen's own header put away. The pusher collects the page
// without showing it, and the fixture deletes it after taking the pusher out.
struct HistoryByName : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    QWidget context;

    HistoryByName() {
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~HistoryByName() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }
};

}  // namespace

TEST_F(HistoryByName, FramedWithTheDownloadInTheTitleBar) {
    ASSERT_TRUE(hasFeatureScreen("HistoryScreen"));
    screens::openPage(&context, "HistoryScreen", *repo, Doc::object(), QStringLiteral("Verlauf"));
    ASSERT_EQ(pushed.size(), 1u);
    // The searches below start from the bar and not from the page, so a download button elsewhere
    // on the page would not be found.
    auto* bar = pushed[0]->findChild<QWidget*>(QStringLiteral("pageBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Verlauf"));
    auto* download = bar->findChild<QToolButton*>(QStringLiteral("historyExport"));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->toolTip(), QStringLiteral("Trainingsverlauf als CSV"));
    auto* screen = pushed[0]->findChild<screens::HistoryScreen*>();
    ASSERT_TRUE(screen);
    // The page is not on screen, so isVisible() would be false in any case; isHidden() asks about
    // the header's own state.
    EXPECT_TRUE(screen->header()->isHidden());
}
