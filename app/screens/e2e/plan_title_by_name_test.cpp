// A tour or plan opened from another area (week plan, handover, staff
// calendar, preparation list) is titled by the plan itself, whatever title the
// caller offers.
#include "core/cloud_settings.h"
#include "core/ui/theme.h"
#include "register_screens.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/handover/handover_screen.h"
#include "testing/qstring_print.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Opens tours and plans as other areas do, from a handover line or by name with a title of the
// caller's own, and checks that the title bar follows the plan's data. Plans are stored first and
// opened by id, so the page has to read its title from the repo. The pusher collects the opened
// pages, and the fixture deletes them. The cloud settings are shared beyond the fixture, so they
// are changed before any page is built and put back at the end.
struct PlanTitleByName : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    QWidget context;

    PlanTitleByName() {
        CloudSettings none;
        none.tileBase.clear();
        CloudSettings::setCurrent(none);
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    // Pages are deleted before the settings change back, so they live under one set of settings
    // throughout. What returns is a default CloudSettings, not whatever was current before the
    // test.
    ~PlanTitleByName() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        CloudSettings::setCurrent(CloudSettings());
    }

    // A missing page, bar or label gives an empty string, which fails a title check without a
    // crash.
    static QString barTitle(QWidget* page) {
        auto* bar = page ? page->findChild<QWidget*>(QStringLiteral("pageBar")) : nullptr;
        auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("pageTitle")) : nullptr;
        return label ? label->text() : QString();
    }
};

}  // namespace

TEST_F(PlanTitleByName, HandoverLineOfATourShowsTheTourName) {
    struct Case { const char* what; Doc plan; const char* page; const char* title; };
    // The cases walk down the order of choice. "Seenrunde" wins although a tourType is there too;
    // without a name the type "Mehrtagestour" is used; with neither the title is "Tour".
    const Case cases[] = {
        {"tour name", Doc{{"kind", "Tour"}, {"tourName", "Seenrunde"}, {"tourType", "Tagestour"}, {"date", "2025-03-11"}},
         "page_TourOverviewScreen", "Seenrunde"},
        {"tour type without a name", Doc{{"kind", "Tour"}, {"tourType", "Mehrtagestour"}, {"date", "2025-03-11"}},
         "page_TourOverviewScreen", "Mehrtagestour"},
        {"bare tour", Doc{{"kind", "Tour"}, {"date", "2025-03-11"}}, "page_TourOverviewScreen", "Tour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = repo->add("trainings", c.plan);
        handover::HandoverLine line;
        line.target = "training";
        line.id = id;
        line.level = 1;
        // What a tap on the week plan's line runs.
        const size_t before = pushed.size();
        screens::openHandoverTarget(&context, *repo, line);
        // Pages from earlier cases stay in the vector, so the check is for one more than before
        // and the new page is the last one.
        ASSERT_EQ(pushed.size(), before + 1);
        EXPECT_EQ(pushed.back()->objectName(), QString::fromUtf8(c.page));
        EXPECT_EQ(barTitle(pushed.back()), QString::fromUtf8(c.title));
    }
    // The first case's page, the one titled "Seenrunde", serves for the picture.
    QWidget* first = pushed.front();
    first->resize(480, 420);
    first->show();
    QApplication::processEvents();
    tests::saveScreenshot(first, QStringLiteral("tour_title_from_week_plan"));
}

TEST_F(PlanTitleByName, TheCallersTitleGivesWayToThePlans) {
    const std::string tour = repo->add("trainings", Doc{{"kind", "Tour"}, {"tourName", "Fjällrunde"}, {"date", "2025-03-11"}});
    const std::string training =
        repo->add("trainings", Doc{{"kind", "Training"}, {"teamName", "Blau"}, {"date", "2025-03-11"}, {"status", "geplant"}});
    // The titles the staff calendar, the training list and the calendar pass today.
    for (const char* offered : {"Tour", "Gruppenübersicht", "Training"}) {
        SCOPED_TRACE(offered);
        // openPage returns the page it also hands to the pusher, so the test must not delete it;
        // the fixture does.
        QWidget* page = screens::openPage(&context, "TourOverviewScreen", *repo, Doc{{"planId", tour}}, QString::fromUtf8(offered));
        ASSERT_TRUE(page);
        EXPECT_EQ(barTitle(page), "Fjällrunde");
    }
    QWidget* view = screens::openPage(&context, "PlanViewScreen", *repo, Doc{{"planId", training}}, QStringLiteral("Ansehen"));
    ASSERT_TRUE(view);
    const QString shown = barTitle(view);
    // The exact title of a training is left open here: it must not be the offered "Ansehen", and
    // it must not be empty.
    EXPECT_NE(shown, "Ansehen");
    EXPECT_FALSE(shown.isEmpty());
    // A renamed tour renames the open page.
    QWidget* open = screens::openPage(&context, "TourOverviewScreen", *repo, Doc{{"planId", tour}}, QStringLiteral("Training"));
    repo->patch("trainings", tour, Doc{{"tourName", "Seenrunde"}});
    // Lets queued updates run, so the open page can take up the new name before its bar is read.
    QApplication::processEvents();
    EXPECT_EQ(barTitle(open), "Seenrunde");
}
