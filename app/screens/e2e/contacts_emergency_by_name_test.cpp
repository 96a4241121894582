// The address book and the emergency page as the More screen opens them: by name, framed.
#include "core/ui/crud_screen.h"
#include "core/ui/theme.h"
#include "register_screens.h"
#include "screens/common/page_registry.h"
#include "screens/contacts/contacts_screen.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/emergency/emergency_screen.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Opens the address book and the emergency page through the page registry, reads their title bars,
// and taps a contact to see which page follows. The constructor installs a pusher that collects
// pages in a vector and puts none on screen, so the test finds them by index in the order they
// were opened. A tap inside a collected page goes through the same pusher and lands in the same
// vector.
struct ContactsEmergencyByName : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    QWidget context;

    ContactsEmergencyByName() {
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    // The pusher captures this, so it is taken out before anything goes. The collected pages
    // belong to the fixture and are deleted while the base fixture still stands.
    ~ContactsEmergencyByName() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }
};

}  // namespace

TEST_F(ContactsEmergencyByName, BothOpenFramedAndAContactOpensItsPage) {
    repo->put("contacts", "c1", Doc{{"name", "Tierklinik Nord"}, {"type", "clinic"}});
    screens::openPage(&context, "ContactsScreen", *repo, Doc::object(), QStringLiteral("Adressbuch"));
    screens::openPage(&context, "EmergencyScreen", *repo, Doc::object(), QStringLiteral("Notfall"));
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0]->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Adressbuch"));
    // The caller offered only "Notfall"; the sign in front does not come from it.
    EXPECT_EQ(pushed[1]->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("🆘 Notfall"));
    ASSERT_TRUE(pushed[1]->findChild<screens::EmergencyScreen*>());
    auto* contacts = pushed[0]->findChild<screens::ContactsScreen*>();
    ASSERT_TRUE(contacts);
    contacts->crud()->tap("c1");
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed[2]->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Tierklinik Nord"));
}
