#pragma once
// The staff screens' tests: a repository on a temporary store without sync,
// a pinned clock (Friday 7 March 2025, 14:30) and a visible host for dialogs.
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zelvori::screens::testing {

inline Doc j(const char* text) { return Doc::parse(text); }

struct StaffScreens : ::testing::Test {
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    QWidget host;
    std::optional<QCoro::Task<>> pending;
    std::string me = "me1";

    StaffScreens() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        setKennelId("k1");
        host.resize(520, 760);
        host.show();
    }
    ~StaffScreens() override {
        pending.reset();
        for (auto* d : host.findChildren<QDialog*>()) delete d;
        repo.reset();
        resetKennelId();
        pinNow(std::nullopt);
    }

    // The signed-in member with `role`, and the repository over its store.
    void as(Role role, const std::string& name = "Mia") {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = name;
        repo.reset();
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("staff_screens")));
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, me, "mia@example.org");
    }

    // The dialog of type T (named `name` when given) that `context` shows.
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
    // The text of the notice dialog over `context`, empty when none shows.
    QString notice(QWidget* context) {
        auto* d = opened<ZelvDialog>(context, "zelvDialog");
        if (!d) return {};
        for (auto* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l != d->titleLabel()) return l->text();
        return {};
    }
    static void closeNotice(ZelvDialog* d) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Schließen")) b->click();
    }
    static QString toast() {
        tests::waitUntil([] { return currentToast() != nullptr; });
        return currentToast() ? currentToast()->text() : QString();
    }
    // The texts of the widgets of type T named `name` (all of them without a name).
    template <class T>
    static QStringList texts(QWidget* in, const char* name = nullptr) {
        QStringList out;
        for (auto* w : in->findChildren<T*>(name ? QString::fromUtf8(name) : QString())) out << w->text();
        return out;
    }
};

}  // namespace zelvori::screens::testing
