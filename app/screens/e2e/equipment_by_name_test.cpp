// The equipment screen as the other areas open it: by name with a search
// text, from a handover line, and through the shell's link action.
#include "core/ui/theme.h"
#include "data/kennel_id.h"
#include "equipment/eq_link.h"
#include "register_screens.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/equipment/equipment_screen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Opens the equipment screen in the three ways other areas use: with a search text, with an item
// id, and through the link action. The first two build the screen directly and the test owns it;
// the link action goes through the pusher, which collects pages for the fixture to delete. The
// kennel id is set before the screens are registered and reset at the end, because links are built
// from it and checked against it.
struct EquipmentByName : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    QWidget context;

    EquipmentByName() {
        applyZelvTheme(ThemeMode::light, 1.0);
        setKennelId("k1");
        registerFeatureScreens();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~EquipmentByName() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        resetKennelId();
    }
};

}  // namespace

TEST_F(EquipmentByName, SearchItemIdAndLinkAction) {
    const std::string id = repo->add("equipment", Doc{{"name", "Rennschlitten"}, {"type", "sled"}, {"status", "ready"}});
    // A second item, so that a list showing everything would fail the checks below.
    repo->add("equipment", Doc{{"name", "ATV 2"}, {"type", "atv"}, {"status", "ready"}});
    ASSERT_TRUE(hasFeatureScreen("EquipmentScreen"));
    ASSERT_TRUE(hasScreenAction("equipmentLink"));

    ScreenArgs args{nullptr, repo.get()};
    // Lower case on purpose: "renn" has to find "Rennschlitten" and leave out "ATV 2".
    args.params = Doc{{"search", "renn"}};
    std::unique_ptr<QWidget> w(buildFeatureScreen("EquipmentScreen", args, QString()));
    auto* eq = qobject_cast<screens::EquipmentScreen*>(w.get());
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->searchField()->text(), QStringLiteral("renn"));
    EXPECT_EQ(eq->shownIds(), std::vector<std::string>{id});

    // An id from outside that could name no document matches nothing.
    args.params = Doc{{"itemId", "../" + id}};
    std::unique_ptr<QWidget> w2(buildFeatureScreen("EquipmentScreen", args, QString()));
    auto* restricted = qobject_cast<screens::EquipmentScreen*>(w2.get());
    ASSERT_TRUE(restricted);
    EXPECT_TRUE(restricted->shownIds().empty());
    // The empty list comes with a label, so the user is told the item is unknown.
    EXPECT_TRUE(restricted->unknownLabel());

    // The link names the current kennel, k1, and the sled's id, so the page shows that one item.
    args.params = Doc{{"link", equipment::eqLink(kennelId(), id)}};
    ASSERT_TRUE(runFeatureAction("equipmentLink", &context, args));
    ASSERT_EQ(pushed.size(), 1u);
    auto* page = pushed[0]->findChild<screens::EquipmentScreen*>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->shownIds(), std::vector<std::string>{id});
    EXPECT_FALSE(page->openLinkButton());

    // Same item id under another kennel: no page is pushed, and the count stays at the 1 from the
    // link before.
    args.params = Doc{{"link", "zelvori://equipment/other-kennel/" + id}};
    runFeatureAction("equipmentLink", &context, args);
    EXPECT_EQ(pushed.size(), 1u);
}
