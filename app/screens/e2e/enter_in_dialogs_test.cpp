// Enter in the app's dialogs, one rule for all: on a focused "Abbrechen" it
// cancels, in a one-line field it presses the dialog's primary action, also
// where the caller chose no default (the stock movement, the run record).
#include "core/settings.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/kennel_id.h"
#include "screens/breeding/record_dialogs.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/equipment/stock_screen.h"
#include "screens/training/plan_finish_dialog.h"
#include "testing/doc_json.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <list>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Each asks as its screen asks and counts an answer that went through.
QCoro::Task<> askPups(QWidget* host, int* answers) {
    // A cancelled question yields no value, so the counter stays as it was.
    const auto n = co_await brAskNumber(host, QStringLiteral("Wie viele Welpen anlegen?"), {});
    if (n) ++*answers;
}
QCoro::Task<> askTime(QWidget* host, int* answers) {
    // Starts at 08:00; the test types 09:30 over it, so the field begins with a value other than
    // the typed one.
    const auto time = co_await crud::pickTime(host, QTime(8, 0));
    if (time) ++*answers;
}
QCoro::Task<> askDay(QWidget* host, int* answers) {
    // The typed day, 14.02.2024, lies inside the allowed range from 2020 to 2030; the day offered
    // at the start is another one.
    const auto day = co_await pickCalendarDay(host, QDate(2025, 3, 10), QDate(2020, 1, 1), QDate(2030, 1, 1));
    if (day) ++*answers;
}

// Dialogs reach the counter in two ways: the ask functions count when their coroutine resumes with
// a value, openOwn counts on the accepted signal. Both write to answers, so one loop can test both
// kinds alike.
struct EnterInDialogs : tests::DogScreensTest {
    QWidget host;
    std::list<QCoro::Task<>> running;  // tasks stay where they are made
    int answers = 0;  // primary actions that went through

    EnterInDialogs() {
        applyZelvTheme(ThemeMode::light, 1.0);
        setKennelId("k1");
        host.resize(700, 800);
        host.show();
    }
    // An assertion that fails leaves its dialog open. It is closed here, and its pending events
    // run, while host, running and answers still exist, because the waiting coroutines and signal
    // handlers point to them.
    ~EnterInDialogs() override {
        closeDialogsOver(&host);
        QApplication::processEvents();
        resetKennelId();
    }

    // A dialog of the app's own class, opened as its screen opens it; an accept counts.
    void openOwn(ZelvDialog* d) {
        d->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(d, &QDialog::accepted, [this] { ++answers; });
        // open() returns at once, where exec() would block, so the test itself can type into the
        // dialog.
        d->open();
    }

    // Waits for the dialog to come up, since the coroutines may open theirs later than the call.
    // The predicate stores what it finds in d; after a time-out d is the result of the last look,
    // null if no ZelvDialog was the active modal widget, so callers assert on it.
    ZelvDialog* shown() {
        ZelvDialog* d = nullptr;
        tests::waitUntil([&] { return (d = qobject_cast<ZelvDialog*>(QApplication::activeModalWidget())) && d->isVisible(); });
        return d;
    }
    // Finds the button by its German label, so a changed label makes this return null and the test
    // stop at its assertion.
    static QPushButton* cancelOf(ZelvDialog* d) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Abbrechen")) return b;
        return nullptr;
    }
    // Hidden line edits are passed over. A field is visible only while its dialog is, so this is
    // called after shown().
    static QLineEdit* fieldOf(ZelvDialog* d) {
        for (auto* e : d->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
};

}  // namespace

TEST_F(EnterInDialogs, CancelOnAFocusedButtonAndThePrimaryActionInAField) {
    repo->restoreDoc("equipment", "e1", tests::j(R"({"name":"Wundsalbe","category":"medication","consumable":true,"unit":"can","qty":4,"minQty":5})"));
    repo->restoreDoc("trainings", "p1", tests::j(R"({"date":"2025-03-10","kind":"Training","status":"geplant","dogIds":[]})"));
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* typed;
    };
    // Each open function runs twice, once to cancel and once to accept, and so has to build a new
    // dialog at each call. The lambdas refer to the fixture and its repo, and the collections are
    // read at the moment of opening.
    const Case cases[] = {
        {"Wie viele Welpen anlegen?", [&] { running.push_back(askPups(&host, &answers)); }, "3"},
        {"the time picker", [&] { running.push_back(askTime(&host, &answers)); }, "09:30"},
        {"the date picker", [&] { running.push_back(askDay(&host, &answers)); },
         "14.02.2024"},
        {"Warenausgang", [&] { openOwn(new StockMoveDialog(*repo, "e1", repo->collection("equipment").at("e1"), "out", &host)); }, "1"},
        {"the run record", [&] { openOwn(new PlanFinishDialog(*repo, "p1", repo->collection("trainings").at("p1"), &host)); }, "12,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers = 0;
        c.open();
        ZelvDialog* d = shown();
        ASSERT_TRUE(d);
        // The dialog may delete itself on closing. The QPointer then turns null, where the bare
        // pointer would dangle in the wait below.
        QPointer<ZelvDialog> first(d);
        QPushButton* cancel = cancelOf(d);
        ASSERT_TRUE(cancel);
        // A valid value goes in first: if Enter wrongly reached the primary action, the answer
        // would go through and be counted. With an empty field a refused answer could look like a
        // cancel.
        if (QLineEdit* field = fieldOf(d)) {
            field->selectAll();
            QTest::keyClicks(field, QString::fromUtf8(c.typed));
        }
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        ASSERT_TRUE(tests::waitUntil([&] { return !first || !first->isVisible(); })) << "Enter on Abbrechen cancels";
        // Gives a late accept or a resumed coroutine time to count before the check for zero.
        QTest::qWait(20);
        EXPECT_EQ(answers, 0) << "nothing the user cancelled goes through";

        c.open();
        d = shown();
        ASSERT_TRUE(d);
        QPushButton* primary = d->primaryAction();
        ASSERT_TRUE(primary) << "every dialog has a primary action";
        QLineEdit* field = fieldOf(d);
        ASSERT_TRUE(field);
        field->setFocus();
        // Typing replaces the selected text, so a prefilled value does not mix with the typed one.
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(tests::waitUntil([&] { return answers == 1; })) << "Enter in the field presses " << primary->text().toStdString();
        // Closes a dialog that is still open after a failed expectation; otherwise shown() could
        // pick it up in the next case.
        closeDialogsOver(&host);
        QApplication::processEvents();
    }
    // The stock began at 4. The cancelled move takes nothing and the accepted one takes 1, which
    // leaves 3; had both been booked, it would be 2.
    EXPECT_EQ(repo->collection("equipment").at("e1")["qty"], 3.0);
}

// A field's message ("Pflichtfeld") keeps its line reserved: when it comes with
// a click on "Speichern" and goes with the next keystroke, the button stays
// under the pointer.
TEST_F(EnterInDialogs, AFieldsMessageMovesNothing) {
    repo->restoreDoc("trainings", "p1", tests::j(R"({"date":"2025-03-10","kind":"Training","status":"geplant","dogIds":[]})"));
    auto* d = new PlanFinishDialog(*repo, "p1", repo->collection("trainings").at("p1"), &host);
    openOwn(d);
    ASSERT_EQ(shown(), d);
    // Lets the layout settle, since the positions taken next are the measure for everything after.
    QTest::qWait(30);
    auto* message = d->findChild<QLabel*>(QStringLiteral("distError"));
    ASSERT_TRUE(message);
    // Taken in screen coordinates, so a move of the whole dialog shows up as well as a shift of
    // the button inside it.
    const QPoint before = d->saveButton()->mapToGlobal(QPoint());
    const int height = d->height();
    // The distance field has not been filled in, so the click brings the message and the dialog
    // stays open.
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    QTest::qWait(30);
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Pflichtfeld"));
    EXPECT_EQ(d->saveButton()->mapToGlobal(QPoint()), before) << "the message came";
    EXPECT_EQ(d->height(), height);
    QTest::keyClicks(d->distField(), QStringLiteral("1"));
    QTest::qWait(30);
    EXPECT_FALSE(message->isVisible());
    EXPECT_EQ(d->saveButton()->mapToGlobal(QPoint()), before) << "the message went";
    EXPECT_EQ(d->height(), height);
    d->reject();
}
