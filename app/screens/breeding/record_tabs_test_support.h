#pragma once
// What the plan, mating, pregnancy and litter tab tests share: finding cards
// and buttons, filling the breeding dialogs as a user would, printing a tab.

#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/breeding_widgets.h"

#include "core/ids.h"
#include "core/platform.h"
#include "core/ui/pickers.h"
#include "print/testing/pdf_probe.h"
#include "testing/fake_messenger.h"

#include <QCalendarWidget>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace zelvori::tests {

using screens::BrDateField;
using screens::BreedingScreen;
using screens::BrModal;
using screens::BrPairFields;
using screens::BrSelect;

// Widgets a redraw adds show only once the event loop has run.
inline void brSettle() { QApplication::processEvents(); }

// The shown widgets of that kind and name, after pending redraws.
template <class T>
QList<T*> brNow(QWidget* root, const char* name) {
    brSettle();
    return brShown<T>(root, QString::fromLatin1(name));
}

// The record ids of the tab's cards, top to bottom.
inline QStringList brCardIds(QWidget* root) {
    QStringList out;
    for (auto* card : brShown<QFrame>(root, QStringLiteral("brItem"))) out << card->property("brId").toString();
    return out;
}

inline QFrame* brCard(QWidget* root, const std::string& id) {
    for (auto* card : brShown<QFrame>(root, QStringLiteral("brItem")))
        if (card->property("brId").toString() == QString::fromStdString(id)) return card;
    return nullptr;
}

// The shown button with this text, else null.
inline QPushButton* brButton(QWidget* root, const QString& text) {
    if (!root) return nullptr;
    brSettle();
    for (auto* b : brShown<QPushButton>(root))
        if (b->text() == text) return b;
    return nullptr;
}

inline BrModal* brOpenModal() { return qobject_cast<BrModal*>(brModalNamed("brModal")); }

// Clicks, then waits for the breeding dialog it opens.
inline BrModal* brClickOpens(QPushButton* button) {
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return brOpenModal();
}

// Types into the text field of that name (one line or several).
inline void brType(QWidget* root, const char* name, const QString& text) {
    brSettle();
    const auto boxes = brShown<QWidget>(root, QString::fromLatin1(name));
    ASSERT_FALSE(boxes.isEmpty()) << name;
    if (auto* line = boxes.first()->findChild<QLineEdit*>()) {
        line->setText(text);
        return;
    }
    auto* many = boxes.first()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(many) << name;
    many->setPlainText(text);
}

inline BrSelect* brSelectNamed(QWidget* root, const char* name) {
    brSettle();
    const auto found = brShown<BrSelect>(root, QString::fromLatin1(name));
    return found.isEmpty() ? nullptr : found.first();
}

inline BrDateField* brDateNamed(QWidget* root, const char* name) {
    brSettle();
    const auto found = brShown<BrDateField>(root, QString::fromLatin1(name));
    return found.isEmpty() ? nullptr : found.first();
}

// Picks the day in the calendar the date field opens.
inline void brPickDayIn(BrDateField* field, const std::string& day) {
    ASSERT_TRUE(field);
    [[maybe_unused]] auto t = field->pick();
    QDialog* d = brModalNamed("dayPicker");
    ASSERT_TRUE(d);
    d->findChild<QCalendarWidget*>(QStringLiteral("calendar"))->setSelectedDate(dayFromIso(day));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return field->value() == day; }));
}

inline BrPairFields* brPairIn(QWidget* root) {
    brSettle();
    const auto found = brShown<BrPairFields>(root);
    return found.isEmpty() ? nullptr : found.first();
}

inline void brChooseDam(QWidget* root, const std::string& id) {
    BrPairFields* pair = brPairIn(root);
    ASSERT_TRUE(pair);
    [[maybe_unused]] auto t = pair->damField()->pick();
    ASSERT_TRUE(waitUntil([&] { return pair->damField()->openDialog() && pair->damField()->openDialog()->isVisible(); }));
    pair->damField()->openDialog()->choose(id);
    ASSERT_TRUE(waitUntil([&] { return brPairIn(root) && brPairIn(root)->damField()->value() == id; }));
}

inline void brChooseSire(QWidget* root, const std::string& id) {
    BrPairFields* pair = brPairIn(root);
    ASSERT_TRUE(pair);
    pair->sireField()->choose(id);
}

// Presses "Speichern" and waits until the dialog has closed.
inline bool brSaves(BrModal* modal) {
    if (!modal) return false;
    QPointer<BrModal> m = modal;
    QTest::mouseClick(m->saveButton(), Qt::LeftButton);
    // The writes follow once the closed dialog has let its caller go on.
    const bool closed = waitUntil([&] { return !m; });
    QTest::qWait(5);
    return closed;
}

// Presses "Speichern" and returns the message the dialog shows (it stays open).
inline QString brRefused(BrModal* modal) {
    if (!modal) return QStringLiteral("(no dialog)");
    QTest::mouseClick(modal->saveButton(), Qt::LeftButton);
    QTest::qWait(5);
    return modal->isVisible() ? modal->error() : QStringLiteral("(closed)");
}

// The one record of a collection (the test adds one).
inline std::pair<std::string, Doc> brOnly(DogRepository& repo, const char* coll) {
    const auto& map = repo.collection(coll);
    if (map.size() != 1) return {"(" + std::to_string(map.size()) + " records)", Doc()};
    return *map.begin();
}

// Presses the tab's "Drucken" and prints; the PDF that reached the printer.
inline QByteArray brPrintTab(BreedingScreen& screen) {
    FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    QByteArray printed;
    messenger.answer(engine::kPrintingChannel, "printPdf", [&printed](const engine::Value& args) {
        QFile f(QString::fromStdString(args["path"].get<std::string>()));
        if (f.open(QIODevice::ReadOnly)) printed = f.readAll();
        return engine::Value(true);
    });
    auto* print = screen.content()->findChild<QPushButton*>(QStringLiteral("brPrint"));
    if (print) {
        QTest::mouseClick(print, Qt::LeftButton);
        if (auto* d = brModalNamed("outputPdfDialog")) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
            waitUntil([&] { return !printed.isEmpty(); });
        }
    }
    setPlatformMessenger(nullptr);
    return printed;
}

// The PDF's text with every run of blanks and line breaks as one blank, so a
// cell broken over two lines still reads as one text.
inline QString brPdfText(const QByteArray& pdf) {
    QString out;
    for (const auto& page : readPdf(pdf)) out += page.text + QLatin1Char(' ');
    return out.simplified();
}

}  // namespace zelvori::tests
