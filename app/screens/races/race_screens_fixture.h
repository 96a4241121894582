#pragma once
// A repository on a temporary store with the clock pinned (10.03.2025 10:00),
// the light theme, a shown window for dialogs and pages caught by the page
// pusher, for the widget tests of the race screens.

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "screens/common/page_registry.h"
#include "testing/fake_messenger.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zelvori::tests {

struct RaceScreensTest : ::testing::Test {
    QString dir = tempDir(QStringLiteral("racescreens"));
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    FakeMessenger messenger;
    QWidget window;
    std::vector<QWidget*> pages;  // pushed pages, newest last

    RaceScreensTest() {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tempDir(QStringLiteral("racescreens-settings")));
        pinNow(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::LocalTime));
        setPlatformMessenger(&messenger);
        store = LocalStore::open("k1", "u1", dir);
        // A manager's store after a full pull: the training history is complete.
        store->setMeta("_sys", "traincover", std::nullopt, Doc::parse(R"({"role":"admin","from":"0000-00-00"})"));
        repo = makeRepo(Role::admin);
        applyZelvTheme(ThemeMode::light, 1.0);
        setPagePusher([this](QWidget*, QWidget* page) { pages.push_back(page); });
        window.resize(480, 860);
        window.show();
    }
    ~RaceScreensTest() override {
        setPagePusher({});
        for (QWidget* p : pages) delete p;
        pages.clear();
        repo.reset();
        setPlatformMessenger(nullptr);
        pinNow(std::nullopt);
        AppSettings::instance().resetForTests();
    }

    // A repository over the same store for a member of `role` (`other` without a name: no membership).
    std::unique_ptr<DogRepository> makeRepo(Role role, const std::string& name = "Anna") {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = name;
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        r->start();
        [[maybe_unused]] auto t = r->stop();
        return r;
    }
    void switchRole(Role role) { repo = makeRepo(role); }

    std::string addDog(const char* json) { return repo->save(std::nullopt, Doc::parse(json)); }
    std::string addRace(const char* json) { return repo->add("races", Doc::parse(json)); }
    const Doc* race(const std::string& id) const {
        const auto& all = repo->collection("races");
        auto it = all.find(id);
        return it == all.end() ? nullptr : &it->second;
    }

    // The page has taken the repository's change notice first (it comes on the next turn).
    static void settle() { QApplication::processEvents(); }

    template <class T = QDialog>
    T* dialog(const char* name) {
        T* found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible()) found = qobject_cast<T*>(w);
            if (!found) found = window.findChild<T*>(QString::fromLatin1(name));
            return found && found->isVisible();
        });
        return found && found->isVisible() ? found : nullptr;
    }
    static void click(QWidget* parent, const char* button) {
        settle();
        auto* b = parent ? parent->findChild<QPushButton*>(QString::fromLatin1(button)) : nullptr;
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static QString toastText() {
        QLabel* t = currentToast();
        return t && t->isVisible() ? t->text() : QString();
    }
    static QStringList texts(QWidget* root, const char* name) {
        settle();
        QStringList out;
        if (!root) return out;
        for (auto* l : root->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (l->isVisibleTo(root)) out << l->text();
        return out;
    }
    static QString text(QWidget* root, const char* name) {
        const QStringList all = texts(root, name);
        return all.isEmpty() ? QString() : all.first();
    }
};

}  // namespace zelvori::tests
