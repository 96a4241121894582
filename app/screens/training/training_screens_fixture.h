#pragma once
// A repository on a temporary store with the clock pinned (10.03.2025 10:00),
// a shown window to open sheets over, and small helpers for the line-up screens.

#include "core/ui/theme.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/training/bottom_sheet.h"

#include <QPushButton>
#include <QTest>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zelvori::tests {

struct TrainingScreensTest : DogScreensTest {
    QWidget window;

    TrainingScreensTest() {
        // A manager's store after a full pull: the training history is complete.
        store->setMeta("_sys", "traincover", std::nullopt, Doc::parse(R"({"role":"admin","from":"0000-00-00"})"));
        repo = makeRepo(Role::admin);
        applyZelvTheme(ThemeMode::light, 1.0);
        window.resize(480, 820);
        window.show();
    }

    std::string addDog(const char* json) { return repo->save(std::nullopt, Doc::parse(json)); }

    screens::BottomSheet* sheet() {
        waitUntil([this] { return screens::BottomSheet::openOver(&window) != nullptr; }, std::chrono::milliseconds(500));
        return screens::BottomSheet::openOver(&window);
    }

    // The visible buttons of that name under `w`, in layout order.
    static std::vector<QPushButton*> buttons(QWidget* w, const char* name) {
        std::vector<QPushButton*> out;
        if (!w) return out;
        for (auto* b : w->findChildren<QPushButton*>(QLatin1String(name)))
            if (b->isVisibleTo(w)) out.push_back(b);
        std::stable_sort(out.begin(), out.end(), [w](QPushButton* a, QPushButton* b) {
            return a->mapTo(w, QPoint()).y() < b->mapTo(w, QPoint()).y();
        });
        return out;
    }
    static std::vector<std::string> ids(const std::vector<QPushButton*>& bs) {
        std::vector<std::string> out;
        for (auto* b : bs) out.push_back(b->property("id").toString().toStdString());
        return out;
    }
};

// Keeps what a picker-like task gave; unset while it runs.
template <class T>
QCoro::Task<> keep(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

}  // namespace zelvori::tests
