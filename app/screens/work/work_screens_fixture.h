#pragma once
// The work screens' tests: a repository on a temporary store without sync,
// and the cloud emulator holding the kennel's members and directory, which
// the screens reach through a client of their own.
#include "core/firebase_rest.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "screens/common/page_registry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace zelvori::screens::testing {

inline Doc j(const char* text) { return Doc::parse(text); }

struct WorkScreens : ::testing::Test {
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    std::vector<QWidget*> pushed;
    std::string me;

    WorkScreens() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        setKennelId("k1");
        rest = cloud.signedIn("mia@example.org");
        me = rest->uid();
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~WorkScreens() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        repo.reset();
        resetKennelId();
        pinNow(std::nullopt);
    }

    // The signed-in member with `role`, and the repository over its store.
    void as(Role role, const std::string& name = "Mia") {
        cloud.emu().seed("kennels/k1/members/" + me, emulator::Json{{"role", roleName(role)}, {"active", true}, {"name", name},
                                                                   {"email", "mia@example.org"}});
        Membership m;
        m.role = role;
        m.active = true;
        m.name = name;
        repo.reset();
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("work_screens")));
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, me, "mia@example.org");
    }
    // Everything written so far counts as sent.
    void synced() {
        for (const auto& op : store->pending()) store->removeOp(op.seq);
        repo->_changed();
    }
    void member(const std::string& uid, const char* name, const char* role = "guide", bool active = true) {
        cloud.emu().seed("kennels/k1/members/" + uid, emulator::Json{{"role", role}, {"active", active}, {"name", name}});
    }

    // The dialog of type T that `context` opened, once it shows.
    template <class T>
    T* opened(QWidget* context, const char* name = nullptr) {
        T* found = nullptr;
        tests::waitUntil([&] {
            for (auto* d : context->findChildren<T*>(name ? QString::fromUtf8(name) : QString()))
                if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }
    // The text of the notice dialog `context` shows, empty when none.
    static QString notice(QWidget* context) {
        for (auto* d : context->findChildren<ZelvDialog*>())
            if (d->isVisible() && d->objectName() == QStringLiteral("zelvDialog"))
                for (auto* l : d->findChildren<QLabel*>())
                    if (!l->text().isEmpty() && l != d->titleLabel()) return l->text();
        return {};
    }
};

}  // namespace zelvori::screens::testing
