#pragma once
// What the breeding screen tests share: a repository on a temporary store
// for a chosen member, a shown window to open dialogs over, and lookups.

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "screens/common/page_registry.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvori::tests {

inline Doc brj(const std::string& text) { return Doc::parse(text); }

// The modal dialog on top once it has that name; null when none comes.
inline QDialog* brModalNamed(const char* name) {
    QDialog* found = nullptr;
    waitUntil([&] {
        found = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return found && found->objectName() == QString::fromLatin1(name);
    });
    return found && found->objectName() == QString::fromLatin1(name) ? found : nullptr;
}

// Breeding messages queue behind each other (also behind one of a test before): wait for this one.
inline bool brToastShows(const QString& text) {
    return waitUntil([&] { return currentToast() && currentToast()->text() == text; }, std::chrono::milliseconds(3 * kToastMs));
}

template <class T>
QList<T*> brShown(QWidget* root, const QString& name = {}) {
    QList<T*> out;
    for (auto* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root)) out << w;
    return out;
}

inline QStringList brTexts(QWidget* root, const QString& name = {}) {
    QStringList out;
    for (auto* l : brShown<QLabel>(root, name)) out << l->text();
    return out;
}

inline QStringList brButtonTexts(QWidget* root, const QString& name = {}) {
    QStringList out;
    for (auto* b : brShown<QPushButton>(root, name)) out << b->text();
    return out;
}

struct BreedingScreens : ::testing::Test {
    QString dir = tempDir(QStringLiteral("breeding_screens"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    QWidget window;
    std::vector<QWidget*> pushed;

    BreedingScreens() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2026, 3, 5), QTime(12, 0)));
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        use(Role::kennelmanager);
        window.resize(520, 900);
        window.show();
    }
    ~BreedingScreens() override {
        // A dialog still open would outlive its repository.
        while (QWidget* modal = QApplication::activeModalWidget()) delete modal;
        setPagePusher({});
        for (auto* p : pushed) delete p;
        pinNow(std::nullopt);
    }

    // A repository over the same store for this member.
    void use(Role role, std::vector<std::string> perms = {}) {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Anna";
        m.perms = std::move(perms);
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        [[maybe_unused]] auto stopped = repo->stop();
    }
    std::string dog(const std::string& json) { return repo->save(std::nullopt, brj(json)); }
    void put(const char* coll, const char* id, const std::string& json) { repo->put(coll, id, brj(json)); }

    // Two unrelated parents, each with three generations recorded (register
    // parents and grandparents, outside great-grandparents).
    std::pair<std::string, std::string> unrelatedPair() {
        auto line = [&](const std::string& tag, const char* gender) {
            std::string gp[4];
            const char* names[4] = {"ss", "sd", "ds", "dd"};
            for (int i = 0; i < 4; ++i)
                gp[i] = dog(R"({"name":")" + tag + names[i] + R"(","sireExt":{"name":")" + tag + names[i] +
                            R"(S","kennel":"K","reg":""},"damExt":{"name":")" + tag + names[i] + R"(D","kennel":"K","reg":""}})");
            const std::string s = dog(R"({"name":")" + tag + R"(S","gender":"Rüde","sireId":")" + gp[0] + R"(","damId":")" + gp[1] + R"("})");
            const std::string d = dog(R"({"name":")" + tag + R"(D","gender":"Hündin","sireId":")" + gp[2] + R"(","damId":")" + gp[3] + R"("})");
            return dog(R"({"name":")" + tag + R"(","gender":")" + gender + R"(","sireId":")" + s + R"(","damId":")" + d + R"("})");
        };
        const std::string dam = line("Fee", "Hündin");
        const std::string sire = line("Max", "Rüde");
        return {dam, sire};
    }
};

}  // namespace zelvori::tests
