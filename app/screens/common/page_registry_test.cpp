/*
 * Checks that screens and actions registered through one interface are found through the other,
 * and that opened pages land on and leave the right PageStack. The registry is process-wide, so
 * the fixture removes the names it lists after each test, and a test that sets the page pusher
 * clears it itself. The repository comes from a fresh local store in a temporary directory.
 */
#include "screens/common/page_registry.h"

#include "core/settings.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Member order matters: the store opens in `dir`, and the repository holds a raw pointer to the
// store. Destruction runs in reverse, so the repository goes before the store.
struct PageRegistryTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("page_registry"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    std::vector<std::string> names{"RegA", "RegB", "RegC"};

    PageRegistryTest() {
        AppSettings::instance().resetForTests();
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
    }
    // The registered lambdas capture locals of the test by reference, so none may stay in the
    // tables for the next test. A new name used in a test belongs in `names`; erasing one that was
    // not registered does nothing.
    ~PageRegistryTest() override {
        for (const auto& n : names) {
            registerFeatureScreen(n, {});
            registerScreenAction(n, {});
        }
    }
};

// Has no "pageBack" or "backButton" child, so pushPage has to frame it.
QWidget* label(const QString& text, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("body"));
    return l;
}

}  // namespace

TEST_F(PageRegistryTest, OneTableForShellScreensAndPages) {
    // Registered the shell's way, opened the pages' way, and the other way round.
    ScreenArgs seen;
    registerFeatureScreen("RegA", [&](const ScreenArgs& a, QWidget* parent) -> QWidget* {
        seen = a;
        return label(QStringLiteral("A"), parent);
    });
    // Ignores the parent on purpose of its signature: the wrapper made by registerPage must set
    // it, which the parentWidget check below relies on.
    screens::registerPage("RegB", [](DogRepository&, const Doc& args) -> QWidget* { return label(QString::fromStdString(str(args, "x"))); });
    EXPECT_TRUE(screens::hasPage("RegA"));
    EXPECT_TRUE(hasFeatureScreen("RegB"));

    std::unique_ptr<QWidget> a(screens::makePage("RegA", *repo, Doc{{"dogId", "d1"}}, QStringLiteral("Titel")));
    EXPECT_EQ(a->objectName(), QStringLiteral("page_RegA"));
    EXPECT_EQ(seen.repo, repo.get());
    EXPECT_EQ(str(seen.params, "dogId"), "d1");
    EXPECT_EQ(seen.back, std::optional<bool>(true));  // a page of its own brings its bar
    EXPECT_EQ(seen.title, QStringLiteral("Titel"));
    // Runs the same factory again and overwrites `seen`, so the next check reads the arguments of
    // this call.
    std::unique_ptr<QWidget> embedded(screens::makePage("RegA", *repo, Doc{{"embedded", true}}));
    EXPECT_FALSE(seen.back.has_value());

    ScreenArgs args;
    args.repo = repo.get();
    args.params = Doc{{"x", "from the shell"}};
    QWidget parent;
    QWidget* b = buildFeatureScreen("RegB", args, QStringLiteral("B"), &parent);
    EXPECT_EQ(b->parentWidget(), &parent);
    EXPECT_EQ(qobject_cast<QLabel*>(b)->text(), QStringLiteral("from the shell"));
    // Without a repository the page cannot be built: the placeholder stands in.
    QWidget* none = buildFeatureScreen("RegB", ScreenArgs{}, QStringLiteral("B"), &parent);
    EXPECT_EQ(none->objectName(), QStringLiteral("placeholder_RegB"));

    // An empty factory takes the name out again.
    registerFeatureScreen("RegA", {});
    EXPECT_FALSE(screens::hasPage("RegA"));
    // With the factory gone, makePage builds the titled placeholder, and the one argument becomes
    // the line "dogId: d1".
    std::unique_ptr<QWidget> placeholder(screens::makePage("RegA", *repo, Doc{{"dogId", "d1"}}, QStringLiteral("Titel")));
    EXPECT_EQ(placeholder->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Titel"));
    EXPECT_EQ(placeholder->findChild<QLabel*>(QStringLiteral("placeholderArgs"))->text(), QStringLiteral("dogId: d1"));
}

TEST_F(PageRegistryTest, PagesGoOntoTheStackOfTheirContextAndLeaveIt) {
    screens::registerPage("RegC", [](DogRepository&, const Doc&) -> QWidget* { return label(QStringLiteral("C")); });
    PageStack stack;
    auto* root = new QWidget;
    stack.setRoot(root);
    auto* inner = new QWidget(root);
    stack.resize(400, 600);
    stack.show();

    // Opened from deep inside the root page: onto the same stack.
    // It has no way back of its own: it comes inside a titled page with the arrow.
    QWidget* page = screens::openPage(inner, "RegC", *repo, Doc::object());
    ASSERT_EQ(stack.depth(), 2);
    // The top is the frame that withWayBack built, not the page; the frame has taken over the
    // page's object name.
    EXPECT_TRUE(stack.top()->isAncestorOf(page));
    EXPECT_EQ(stack.top()->objectName(), QStringLiteral("page_RegC"));
    EXPECT_TRUE(stack.top()->findChild<QToolButton*>(QStringLiteral("pageBack")));
    // A placeholder comes with a back arrow that pops it.
    screens::openPage(page, "Unregistered", *repo, Doc::object(), QStringLiteral("Später"));
    ASSERT_EQ(stack.depth(), 3);
    auto* back = stack.top()->findChild<QToolButton*>(QStringLiteral("pageBack"));
    ASSERT_TRUE(back);
    // The click pops at once, from 3 to 2, but the page is deleted later, so the button outlives
    // its own signal.
    back->click();
    EXPECT_EQ(stack.depth(), 2);

    // closePage takes only the top page off; the root stays.
    closePage(root);
    // The root is not inside the top page, so nothing is popped.
    EXPECT_EQ(stack.depth(), 2);
    closePage(page);
    EXPECT_EQ(stack.depth(), 1);
    // Now `inner` is inside the top page, but that is the root, and a depth of 1 stops the pop.
    closePage(inner);
    EXPECT_EQ(stack.depth(), 1);

    // A test's pusher takes precedence over the stack.
    std::vector<QWidget*> caught;
    setPagePusher([&](QWidget*, QWidget* p) { caught.push_back(p); });
    // The pusher only records the page and gives it no parent, so `held` has to own it.
    std::unique_ptr<QWidget> held(screens::openPage(inner, "RegC", *repo, Doc::object()));
    // Must happen before `caught` goes out of scope, as the pusher refers to it and would
    // otherwise stay set for later tests.
    setPagePusher({});
    EXPECT_EQ(caught.size(), 1u);
    EXPECT_EQ(stack.depth(), 1);
}

TEST_F(PageRegistryTest, ActionsByNameFromBothSides) {
    std::vector<std::string> ran;
    registerFeatureAction("RegA", [&](QWidget*, const ScreenArgs& a) { ran.push_back("feature:" + str(a.params, "k")); });
    // A coroutine lambda with reference captures works here because callPageAction keeps the
    // closure in its own frame until the task ends.
    screens::registerAction("RegB", [&](QWidget*, DogRepository& r, Doc args) -> QCoro::Task<> {
        ran.push_back("page:" + str(args, "k") + (&r == repo.get() ? ":repo" : ""));
        co_return;
    });
    EXPECT_TRUE(screens::hasAction("RegA"));
    EXPECT_TRUE(hasScreenAction("RegB"));

    ScreenArgs args;
    args.repo = repo.get();
    args.params = Doc{{"k", "1"}};
    EXPECT_TRUE(runFeatureAction("RegA", nullptr, args));
    EXPECT_TRUE(runFeatureAction("RegB", nullptr, args));
    EXPECT_FALSE(runFeatureAction("RegC", nullptr, args));
    // Not awaited: the action never suspends, so it has finished when runAction returns and the
    // order in `ran` is fixed.
    auto t = screens::runAction(nullptr, "RegA", *repo, Doc{{"k", "2"}});
    EXPECT_EQ(ran, (std::vector<std::string>{"feature:1", "page:1:repo", "feature:2"}));
}
