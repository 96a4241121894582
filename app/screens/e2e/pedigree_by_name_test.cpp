// The dog page's pedigree tab with the breeding area's pedigree and breeding
// card found by their registered names, and what they open by name.
#include "core/ui/theme.h"
#include "register_screens.h"
#include "screens/breeding/breeding_profile_card.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/pedigree_view.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_detail.h"
#include "screens/dogs/dog_form.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Builds a dog page directly, selects its pedigree tab and follows what can be opened from there:
// the sire's page, the breeding screen and the dog form. The page under test lives on the test's
// stack, while pages it opens go through the pusher into the vector. Their index there is
// therefore the order of the clicks. Dogs and care entries have to be saved before the page is
// built on them.
struct PedigreeByName : tests::DogScreensTest {
    std::vector<QWidget*> pushed;

    PedigreeByName() {
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    // The pusher goes first because it captures this; the pages collected so far are then deleted
    // here, as nobody else takes them.
    ~PedigreeByName() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }

    // Gives an empty string when the page, its bar or the label is missing, so a comparison fails
    // with a readable message and does not crash on null.
    static QString barTitle(QWidget* page) {
        auto* bar = page ? page->findChild<QWidget*>(QStringLiteral("pageBar")) : nullptr;
        auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("pageTitle")) : nullptr;
        return label ? label->text() : QString();
    }
};

}  // namespace

TEST_F(PedigreeByName, TheProfileTabShowsTheViewAndTheCard) {
    EXPECT_TRUE(hasFeatureScreen("PedigreeView"));
    EXPECT_TRUE(hasFeatureScreen("BreedingProfileCard"));
    // Saving without an id creates a dog and returns its new id. Both parents come first, because
    // Fee's record refers to them by id.
    const std::string sire = repo->save(std::nullopt, Doc{{"name", "Max"}, {"gender", "Rüde"}, {"birth", "2017-02-01"}});
    const std::string dam = repo->save(std::nullopt, Doc{{"name", "Luna"}, {"gender", "Hündin"}, {"birth", "2018-06-01"}});
    const std::string fee = repo->save(std::nullopt, Doc{{"name", "Fee"}, {"gender", "Hündin"}, {"birth", "2021-04-01"},
                                                        {"sireId", sire}, {"damId", dam}, {"breedStatus", "active"}});
    // One heat with a confirmed end and, below, a later one without an end; together with the
    // breedStatus they give the breeding card something to show.
    repo->add("care", Doc{{"type", "Läufigkeit"}, {"dogId", fee}, {"date", "2024-09-01"}, {"heatEnd", "2024-09-20"},
                          {"heatEndKind", "confirmed"}});
    repo->add("care", Doc{{"type", "Läufigkeit"}, {"dogId", fee}, {"date", "2025-02-20"}});

    screens::DogDetailScreen page(*repo, fee);
    page.resize(760, 1300);
    page.show();
    page.view()->selectTab("pedigree");
    // Lets the newly selected tab be laid out before visibility and card positions are read.
    QTest::qWait(20);
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("seam_PedigreeView")));
    auto* view = page.findChild<screens::PedigreeView*>();
    auto* card = page.findChild<screens::BreedingProfileCard*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(card);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(card->shown());
    EXPECT_TRUE(card->isVisible());
    // The sire's birth date, 2017-02-01, appears on his card as the year alone.
    EXPECT_EQ(view->canvas()->cardTexts(*view->canvas()->cardOf(sire)), (QStringList{"Max", "* 2017"}));
    QTest::qWait(20);
    tests::saveScreenshot(&page, QStringLiteral("dog_profile_pedigree"));

    // A tap on the sire opens his page by name.
    auto* c = view->canvas();
    // The card's rectangle is in the canvas's drawing coordinates. toWidget turns its centre into
    // widget coordinates, which is what the mouse click needs.
    QTest::mouseClick(c, Qt::LeftButton, {}, c->toWidget(c->cardOf(sire)->card.center()).toPoint());
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
    auto* opened = pushed[0]->findChild<screens::DogDetailView*>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->dogId(), sire);

    // "Zuchtmanagement öffnen": the breeding screen on its dogs, all of them, titled "Zucht".
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("bpcOpen")), Qt::LeftButton);
    // The sire's page stays in the vector at index 0, so the breeding screen is the second entry.
    ASSERT_EQ(pushed.size(), 2u);
    auto* breeding = pushed[1]->findChild<screens::BreedingScreen*>();
    ASSERT_TRUE(breeding);
    EXPECT_EQ(breeding->tab(), "dogs");
    EXPECT_EQ(breeding->dogFilter(), "all");
    EXPECT_EQ(barTitle(pushed[1]), QStringLiteral("Zucht"));
}

TEST_F(PedigreeByName, EnterParentsOpensTheDogForm) {
    // Saved without parents, breedStatus or care entries: this is the state in which the tab
    // offers to enter parents.
    const std::string fee = repo->save(std::nullopt, Doc{{"name", "Fee"}, {"gender", "Hündin"}});
    screens::DogDetailScreen page(*repo, fee);
    page.resize(760, 900);
    page.show();
    page.view()->selectTab("pedigree");
    auto* view = page.findChild<screens::PedigreeView*>();
    ASSERT_TRUE(view);
    // Nothing recorded for breeding: no card.
    auto* card = page.findChild<screens::BreedingProfileCard*>();
    // The card widget exists even with nothing to show; it is only kept out of sight.
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isVisible());
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("pedAddParents")), Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogFormScreen"));
    // findChild looks only below a widget and not at the widget itself, so the cast covers a form
    // that is the pushed page and has no frame around it.
    EXPECT_TRUE(pushed[0]->findChild<screens::DogFormScreen*>() || qobject_cast<screens::DogFormScreen*>(pushed[0]));
}
