/*
 * Gives each test a fresh start and the helpers to drive the dashboard. The constructor resets the
 * shared values, as() then opens a store and builds the repository on it, put() adds documents and
 * make() shows the screen. The screen's callbacks only count, and pushed pages land in a list the
 * fixture owns. The remaining helpers find visible widgets by object name, click them or wait for
 * them.
 */
#pragma once
// The dashboard's screen tests: a repository on a temporary store without
// sync, a pinned clock (Friday 7 March 2025, 14:30), pages caught instead
// of pushed, and the run-wide values reset around each test.
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "dashboard/dash_state.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "dogs/dog_filter.h"
#include "screens/common/page_registry.h"
#include "screens/dashboard/dash_widgets.h"
#include "screens/dashboard/dashboard_screen.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvori::screens::testing {

inline Doc j(const std::string& text) { return Doc::parse(text); }

struct DashFixture : ::testing::Test {
    std::unique_ptr<LocalStore> store;
    // Declared after the store it points into, so it is destroyed before it.
    std::unique_ptr<DogRepository> repo;
    // Owned here: the destructor deletes the pages.
    std::vector<QWidget*> pushed;
    int dogsCalls = 0;
    int workCalls = 0;
    std::string me = "me1";
    // Numbers the temporary folders, so a second as() in one test opens dashboard_2 and not the
    // first store again.
    int stores = 0;

    DashFixture() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        dashboard::dashDay().set(0);
        dashboard::startHidden().set(false);
        dogs::dogListFilter().set(std::nullopt);
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~DashFixture() override {
        // The pusher holds this fixture's address and must not outlive it.
        setPagePusher({});
        // Pages go before the repository is reset, as they may still use it.
        for (auto* p : pushed) delete p;
        for (auto* d : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(d)) delete d;
        dashboard::dashDay().set(0);
        dashboard::startHidden().set(false);
        dogs::dogListFilter().set(std::nullopt);
        repo.reset();
        pinNow(std::nullopt);
    }

    // The signed-in member; without a role no membership is known at all.
    void as(std::optional<Role> role, const std::string& name = "Mia", std::vector<std::string> perms = {}) {
        // With no role given, this stays as the type's defaults leave it.
        Membership m;
        if (role) {
            m.role = *role;
            m.active = true;
            m.name = name;
            m.perms = std::move(perms);
        }
        // The old repository points into the old store, so it has to go before the store is
        // replaced.
        repo.reset();
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("dashboard_%1").arg(++stores)));
        // The trainings are loaded far enough back: the lights judge the load, not missing data.
        store->setMeta("_sys", "traincover", std::nullopt, Doc{{"role", roleName(m.role)}, {"from", "2000-01-01"}});
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, me, "mia@example.org");
        repo->start();
        repo->stop();
    }
    // Stored as given (no stamp), then one notification.
    void put(const std::string& coll, const std::string& id, const std::string& json) {
        repo->restoreDoc(coll, id, j(json));
        repo->_changed();
        repo->flushChanges();
    }

    // Needs an earlier as(), since repo is null until then. With work set to false the screen gets
    // an empty callback in place of one that counts.
    std::unique_ptr<DashboardScreen> make(bool work = true, int width = 1280, int height = 900) {
        std::function<void()> onWork;
        if (work) onWork = [this] { ++workCalls; };
        auto s = std::make_unique<DashboardScreen>(*repo, onWork, [this] { ++dogsCalls; });
        s->resize(width, height);
        s->show();
        return s;
    }

    template <class T>
    static QList<T*> shown(QWidget* in, const char* name) {
        QList<T*> out;
        for (auto* w : in->findChildren<T*>(QString::fromUtf8(name)))
            if (w->isVisibleTo(in)) out << w;
        return out;
    }
    template <class T>
    static T* one(QWidget* in, const char* name) {
        const auto all = shown<T>(in, name);
        // Null for no match and also for several, so an unexpected second widget shows up as a
        // failure.
        return all.size() == 1 ? all.front() : nullptr;
    }
    static QStringList labels(QWidget* in, const char* name) {
        QStringList out;
        // Comes in child order; sections raise their rows in the order shown, so their texts read
        // from top to bottom.
        for (auto* l : shown<QLabel>(in, name)) out << l->text();
        return out;
    }
    static void tap(QWidget* w) {
        // On null this ends only tap(); the test is marked as failed but runs on.
        ASSERT_TRUE(w);
        // The click lands in the middle but at most 20 px down, so on a tall widget it hits the
        // top part: a 270 × 84 tile is clicked at 135, 20.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, std::min(w->height() / 2, 20)));
    }
    // The dialog of type T over the screen, once it is visible.
    template <class T>
    static T* dialog(const char* name = nullptr) {
        // Stays null if no dialog appears in time. Without a name any visible dialog of the type
        // will do, and of several the last one listed is returned.
        T* found = nullptr;
        tests::waitUntil([&] {
            for (auto* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<T*>(w); d && d->isVisible() && (!name || d->objectName() == QLatin1String(name))) found = d;
            return found != nullptr;
        });
        return found;
    }
    QWidget* lastPage() const { return pushed.empty() ? nullptr : pushed.back(); }
    // Lets the event loop run for 30 ms, so queued calls and deferred deletions are carried out.
    static void settle() { QTest::qWait(30); }
};

}  // namespace zelvori::screens::testing
