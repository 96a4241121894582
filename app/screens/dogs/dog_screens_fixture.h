/*
 * Gives each widget test a repository for the user "u1" with fresh settings and a fixed time of
 * 10:00 on 10 March 2025. Setup runs from settings and clock to store and repository; teardown
 * drops the repository first. A test can swap in another role through makeRepo, which reuses the
 * open store.
 */
#pragma once
// A repository on a temporary store, the clock pinned and the settings reset,
// for the widget tests of the dog screens.

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace zelvori::tests {

struct DogScreensTest : ::testing::Test {
    QString dir = tempDir(QStringLiteral("dogscreens"));
    std::unique_ptr<LocalStore> store;
    // Declared after the store it points into, so it is destroyed first.
    std::unique_ptr<DogRepository> repo;

    DogScreensTest() {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tempDir(QStringLiteral("dogscreens-settings")));
        pinNow(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::LocalTime));
        store = LocalStore::open("k1", "u1", dir);
        repo = makeRepo(Role::admin);
    }
    ~DogScreensTest() override {
        repo.reset();
        pinNow(std::nullopt);
        AppSettings::instance().resetForTests();
    }

    std::unique_ptr<DogRepository> makeRepo(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Anna";
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        r->start();
        // Stopped right after the start; the tests then work on a repository that is no longer
        // running.
        auto t = r->stop();
        Q_UNUSED(t);
        return r;
    }

    const Doc& dog(const std::string& id) { return repo->dogs().at(id); }

    static QString toastText() {
        QLabel* t = currentToast();
        return t && t->isVisible() ? t->text() : QString();
    }

    // Waits for a modal window of type T and returns null if none has appeared by the end of the
    // wait.
    template <class T>
    static T* modal() {
        waitUntil([] { return qobject_cast<T*>(QApplication::activeModalWidget()) != nullptr; });
        return qobject_cast<T*>(QApplication::activeModalWidget());
    }
};

}  // namespace zelvori::tests
