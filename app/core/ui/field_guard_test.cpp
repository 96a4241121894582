/*
 * Checks form fields, ampersands, layout clearing and the settings watcher against live Qt
 * objects. The wheel test sends made-up events to widgets in a shown, active window. The layout
 * and settings tests deliver posted events by hand, so they can look at the state both before and
 * after those events run. AppSettings is one shared object, so its test resets it at both ends.
 */
#include "core/ui/field_guard.h"

#include "core/settings.h"
#include "core/ui/layout_util.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// One notch of the wheel over the middle of `w`; true when `w` kept the event.
bool wheelOver(QWidget* w, int notches = -1) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // A negative angle turns the wheel down. The flag read afterwards also covers the parents, as
    // the application passes an ignored wheel on to them.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

}  // namespace

TEST(FieldGuard, TheWheelChangesAFormFieldOnlyWhenItHasTheFocus) {
    // The theme installs the guard. It has to be there before the form is shown, because the focus
    // policy is switched when the fields receive their Polish event.
    applyZelvTheme(ThemeMode::light, 1.0);
    ASSERT_TRUE(fieldGuardInstalled());
    QWidget form;
    auto* col = new QVBoxLayout(&form);
    auto* status = new QComboBox;
    status->addItems({QStringLiteral("Aktiv"), QStringLiteral("Pause"), QStringLiteral("Senior")});
    auto* count = new QSpinBox;
    count->setRange(0, 50);
    count->setValue(5);
    auto* day = new QDateEdit(QDate(2025, 3, 7));
    auto* other = new QPushButton(QStringLiteral("x"));
    for (QWidget* w : std::initializer_list<QWidget*>{status, count, day, other}) col->addWidget(w);
    form.show();
    QApplication::setActiveWindow(&form);
    // A widget reports hasFocus() only in the active window, so the checks below would fail
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    other->setFocus(Qt::MouseFocusReason);

    struct Case { const char* what; QWidget* field; std::function<QString()> value; };
    const Case cases[] = {
        {"combo box", status, [&] { return status->currentText(); }},
        {"spin box", count, [&] { return QString::number(count->value()); }},
        {"date field", day, [&] { return day->date().toString(Qt::ISODate); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The wheel no longer gives them the focus.
        EXPECT_EQ(c.field->focusPolicy(), Qt::StrongFocus);
        const QString before = c.value();
        // Passing over it: unchanged, and the event is left for the form around it.
        EXPECT_FALSE(wheelOver(c.field));
        EXPECT_EQ(c.value(), before);
        EXPECT_FALSE(c.field->hasFocus());
        // Clicked into first: the wheel is the field's.
        c.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(c.field->hasFocus());
        // One notch down takes the combo box from entry 0 to 1 and the spin box from 5 to 4.
        // Upwards the combo box would stay at its first entry and the next check would fail.
        wheelOver(c.field);
        EXPECT_NE(c.value(), before);
        other->setFocus(Qt::MouseFocusReason);
    }
}

TEST(FieldGuard, AmpersandsShowAsTheyAreInButtonsAndMenus) {
    const QString text = QStringLiteral("Gedenkbereich & Archiv");
    EXPECT_EQ(literalAmpersands(text), QStringLiteral("Gedenkbereich && Archiv"));
    std::unique_ptr<QPushButton> b(styledButton(text, kFilled));
    EXPECT_EQ(b->text(), QStringLiteral("Gedenkbereich && Archiv"));
    // The text Qt shows: "&&" is a plain "&", a single one would vanish into a mnemonic.
    QMenu menu;
    QAction* a = menu.addAction(literalAmpersands(text));
    EXPECT_EQ(a->iconText(), text);
}

TEST(LayoutUtil, ClearingALayoutRemovesTheWidgetsOfNestedLayouts) {
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    // A clear that passed over nested layouts would leave the inner buttons of the first two
    // builds behind, and the count after the loop would be 4, not 2.
    for (int build = 0; build < 3; ++build) {
        clearLayout(col);
        col->addWidget(new QPushButton(QStringLiteral("Kennel A")));
        auto* row = new QHBoxLayout;
        auto* inner = new QVBoxLayout;
        inner->addWidget(new QPushButton(QStringLiteral("+ Neuer Kennel")));
        row->addLayout(inner);
        row->addStretch();
        col->addLayout(row);
        col->addStretch();
    }
    host.show();
    // At once, before the event loop deletes them: only this build's buttons are children.
    EXPECT_EQ(host.findChildren<QPushButton*>().size(), 2);
    QPointer<QPushButton> last = host.findChildren<QPushButton*>().back();
    clearLayout(col);
    EXPECT_EQ(col->count(), 0);
    EXPECT_TRUE(host.findChildren<QPushButton*>().isEmpty());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->isVisible());
    // No event loop runs here, so the deferred deletion is delivered by hand. Until then the
    // button is hidden and no longer under the host, but still alive.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(last);
}

TEST(SettingsWatch, OneCallPerBurstAndNoneAfterTheOwnerIsGone) {
    AppSettings::instance().resetForTests();
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("watch")));
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    watchSettings(owner.get(), [&] { ++calls; });
    AppSettings::instance().setLang("en");
    AppSettings::instance().setUnits("us");
    AppSettings::instance().setTextScale(1.3);
    EXPECT_EQ(calls, 0);  // the change finishes first
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    owner.reset();
    // The watcher is tied to its owner, so a change after the owner's end must not reach the
    // lambda.
    AppSettings::instance().setLang("de");
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    AppSettings::instance().resetForTests();
    AppSettings::instance().setSettingsDir({});
}
