#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pick_field.h"
#include "core/ui/theme.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <map>

using namespace zelvori;

namespace {

QDialog* openDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

QDialog* waitForDialog() {
    tests::waitUntil([] { return openDialog() != nullptr; }, std::chrono::seconds(2));
    return openDialog();
}

struct Window {
    QWidget w;
    explicit Window(int height = 700) {
        w.setObjectName(QStringLiteral("rootView"));
        w.setAttribute(Qt::WA_StyledBackground);
        w.resize(520, height);
        w.show();
    }
};

}  // namespace

TEST(Colors, BothPalettesExactly) {
    const ZelvColors& d = ZelvColors::dark();
    const ZelvColors& l = ZelvColors::light();
    const std::vector<std::pair<QColor, QString>> dark = {{d.background, "#0f1a24"}, {d.surface, "#16232f"}, {d.surface2, "#1d2c39"},
                                                          {d.border, "#2a3b48"},     {d.text, "#f2f6f5"},    {d.muted, "#8fa3ae"},
                                                          {d.accent, "#6fcf97"},     {d.accent2, "#8ed6e0"}, {d.warn, "#e8a33d"},
                                                          {d.danger, "#e0715a"}};
    const std::vector<std::pair<QColor, QString>> light = {{l.background, "#f5f7f6"}, {l.surface, "#ffffff"}, {l.surface2, "#edf1f0"},
                                                           {l.border, "#d7e0dd"},     {l.text, "#142028"},    {l.muted, "#5c6e76"},
                                                           {l.accent, "#2e9e63"},     {l.accent2, "#1f8a96"}, {l.warn, "#b9781e"},
                                                           {l.danger, "#c24c36"}};
    for (const auto& [c, hex] : dark) {
        EXPECT_EQ(c.name(), hex);
        EXPECT_EQ(c.alpha(), 255);
    }
    for (const auto& [c, hex] : light) EXPECT_EQ(c.name(), hex);
    // Labels on filled buttons: white in light, the background colour in dark.
    EXPECT_EQ(l.onAccent().name(), "#ffffff");
    EXPECT_EQ(d.onAccent().name(), "#0f1a24");
    EXPECT_TRUE(zelvTheme(false).styleSheet.contains(QStringLiteral("QPushButton[kind=\"filled\"] { background: #2e9e63; color: #ffffff;")));
    EXPECT_TRUE(zelvTheme(true).styleSheet.contains(QStringLiteral("QPushButton[kind=\"filled\"] { background: #6fcf97; color: #0f1a24;")));
}

TEST(Theme, AppliedThemeDecidesPaletteOfAndTextScale) {
    applyZelvTheme(ThemeMode::dark, 1.0);
    EXPECT_TRUE(currentThemeDark());
    EXPECT_TRUE(ZelvColors::of(nullptr).isDark);
    const double base = QApplication::font().pointSizeF();
    applyZelvTheme(ThemeMode::light, 1.3);
    EXPECT_FALSE(ZelvColors::of(nullptr).isDark);
    EXPECT_NEAR(QApplication::font().pointSizeF(), base * 1.3, 0.01);
    EXPECT_DOUBLE_EQ(textScaleFactor(1.25, 1.3), 1.625);
    applyZelvTheme(ThemeMode::light, 1.0);
    EXPECT_NEAR(QApplication::font().pointSizeF(), base, 0.01);
}

TEST(ZelvDialogLook, CompactOnlyWhileTheKeyboardLeavesLittleRoom) {
    EXPECT_TRUE(zelvDialogCompact(700, 420));
    EXPECT_FALSE(zelvDialogCompact(700, 380));
    EXPECT_FALSE(zelvDialogCompact(250, 0));

    const auto compact = zelvDialogLook(700, 420, QMargins(1, 1, 1, 1));
    EXPECT_FALSE(compact.showTitle);
    EXPECT_EQ(compact.content, QMargins(20, 8, 20, 0));
    EXPECT_EQ(compact.actions, QMargins(8, 0, 8, 0));
    EXPECT_EQ(compact.outer, QMargins(40, 4, 40, 4));

    const auto normal = zelvDialogLook(700, 380, QMargins(1, 2, 3, 4));
    EXPECT_TRUE(normal.showTitle);
    EXPECT_EQ(normal.content, QMargins(1, 2, 3, 4));
    EXPECT_EQ(normal.outer, QMargins(40, 24, 40, 24));
    EXPECT_EQ(normal.titlePixelSize, 20);
    // Low windows: tight actions and a smaller title unless the caller set them.
    EXPECT_EQ(zelvDialogLook(470, 0).titlePixelSize, 18);
    EXPECT_EQ(zelvDialogLook(470, 0).actions, QMargins(8, 0, 8, 0));
    EXPECT_EQ(zelvDialogLook(480, 0).titlePixelSize, 20);
}

TEST(ZelvDialogLook, OpenDialogSwitchesAsTheKeyboardOpensAndCloses) {
    Window win(700);
    ZelvDialog d(&win.w);
    d.setTitle(QStringLiteral("Titel"));
    d.setContent(new QLabel(QStringLiteral("Inhalt")));
    d.show();
    EXPECT_TRUE(d.titleLabel()->isVisible());
    setKeyboardInset(420);
    EXPECT_TRUE(d.look().compact);
    EXPECT_FALSE(d.titleLabel()->isVisible());
    setKeyboardInset(380);
    EXPECT_FALSE(d.look().compact);
    EXPECT_TRUE(d.titleLabel()->isVisible());
    setKeyboardInset(0);
}

TEST(ZelvDialogLook, ScrollingContentAsksForItsFullHeightAndTheWindowCutsIt) {
    Window win(500);
    ZelvDialog d(&win.w);
    d.setScrollable(true);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    auto* form = new QWidget;
    form->setFixedHeight(900);
    col->addWidget(form);
    d.setContent(content);
    d.show();
    QApplication::processEvents();
    auto* scroll = d.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The whole form is asked for (a bare scroll area stops near 24 lines) ...
    EXPECT_GE(scroll->sizeHint().height(), 900);
    // ... and the window's height still bounds the dialog, which then scrolls.
    EXPECT_LE(d.height(), 500);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

// A message that appears in an open scrolling dialog is shown whole: the
// dialog grows for it, keeping its top, and gives the room back when it goes,
// never below the height it opened with nor past the window.
TEST(ZelvDialog, AnOpenScrollingDialogFollowsItsContent) {
    Window win(700);
    ZelvDialog d(&win.w);
    d.setTitle(QStringLiteral("Begründung (Pflicht)"));
    d.setScrollable(true);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    auto* field = new QLineEdit;
    col->addWidget(field);
    auto* message = new QLabel(QStringLiteral("Pflichtfeld\nBitte ausfüllen.\nSteht im Protokoll."));
    message->hide();
    col->addWidget(message);
    auto* more = new QWidget;
    more->setFixedHeight(2000);
    more->hide();
    col->addWidget(more);
    d.setContent(content);
    d.addAction(new QPushButton(QStringLiteral("OK")));
    d.show();
    QApplication::processEvents();
    auto* view = d.findChild<QScrollArea*>()->viewport();
    // From top to bottom in view, and not squeezed below its height.
    auto wholeInView = [&](QWidget* w) {
        const int top = w->mapTo(view, QPoint(0, 0)).y();
        return w->height() >= w->sizeHint().height() && top >= 0 && top + w->height() <= view->height();
    };
    const QRect opened = d.geometry();

    message->show();
    EXPECT_TRUE(tests::waitUntil([&] { return wholeInView(message); }));
    EXPECT_EQ(d.geometry().top(), opened.top());

    message->hide();
    EXPECT_TRUE(tests::waitUntil([&] { return d.height() == opened.height(); }));

    more->show();
    ASSERT_TRUE(tests::waitUntil([&] { return d.height() > opened.height(); }));
    QApplication::processEvents();
    EXPECT_EQ(d.height(), d.maximumHeight()) << "as far as the window allows, then it scrolls";
    EXPECT_LE(d.height(), 700);
}

// Enter in a field of a form dialog presses no button by itself: neither the
// first button of the form (a date button) nor "Abbrechen", which would drop the input.
TEST(ZelvDialog, EnterInAFieldPressesNoButton) {
    Window win;
    ZelvDialog d(&win.w);
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    auto* dateButton = new QPushButton(QStringLiteral("2026-12-17"));
    auto* edit = new QLineEdit;
    col->addWidget(dateButton);
    col->addWidget(edit);
    d.setContent(form);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
    auto* save = new QPushButton(QStringLiteral("Speichern"));
    d.addAction(cancel);
    d.addAction(save);
    int clicks = 0;
    for (QPushButton* b : {dateButton, cancel, save}) QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
    d.open();
    QApplication::processEvents();
    edit->setFocus();
    edit->setText(QStringLiteral("12,5"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("12,5"));
    // A button a caller made the default still answers Enter.
    save->setDefault(true);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}

// One rule for Enter in every dialog: a focused button is pressed itself
// ("Abbrechen" cancels); in a one-line field, or on a state button (never
// toggled), Enter presses the primary action: the caller's default, else the
// filled button; a disabled primary does nothing.
TEST(ZelvDialog, EnterPressesTheFocusedButtonOrThePrimaryAction) {
    struct Case {
        const char* what;
        const char* focus;      // "cancel", "other", "field", "state", "notes"
        bool callerDefault;     // "Andere" is the caller's default
        bool saveEnabled;
        int key;
        const char* pressed;    // the one button pressed, "" for none
    };
    const Case cases[] = {
        {"focused Abbrechen cancels", "cancel", false, true, Qt::Key_Return, "Abbrechen"},
        {"a focused text button is pressed", "other", false, true, Qt::Key_Return, "Andere"},
        {"a field presses the filled button", "field", false, true, Qt::Key_Return, "Speichern"},
        {"the keypad's Enter alike", "field", false, true, Qt::Key_Enter, "Speichern"},
        {"a field presses the caller's default", "field", true, true, Qt::Key_Return, "Andere"},
        {"focused Abbrechen beats the caller's default", "cancel", true, true, Qt::Key_Return, "Abbrechen"},
        {"a state button presses the primary, untoggled", "state", false, true, Qt::Key_Return, "Speichern"},
        {"a disabled primary does nothing", "field", false, false, Qt::Key_Return, ""},
        {"a text box takes Enter as a line break", "notes", false, true, Qt::Key_Return, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window win;
        auto* d = new ZelvDialog(&win.w);
        d->setAttribute(Qt::WA_DeleteOnClose);
        // Watched from the start: a cancelled dialog may be gone before the case ends.
        const QPointer<ZelvDialog> open(d);
        auto* form = new QWidget;
        auto* col = new QVBoxLayout(form);
        auto* field = new QLineEdit;
        auto* state = styledButton(QStringLiteral("Aktiv"), kTextButton);
        state->setCheckable(true);
        // Told by its signal: a cancelled dialog deletes itself, and the button with it.
        bool toggled = false;
        QObject::connect(state, &QPushButton::toggled, [&toggled] { toggled = true; });
        auto* notes = new QPlainTextEdit;
        col->addWidget(field);
        col->addWidget(state);
        col->addWidget(notes);
        d->setContent(form);
        auto* cancel = styledButton(QStringLiteral("Abbrechen"), kTextButton);
        auto* other = styledButton(QStringLiteral("Andere"), kTextButton);
        auto* save = styledButton(QStringLiteral("Speichern"), kFilled);
        QStringList pressed;
        for (QPushButton* b : {cancel, other, save}) {
            d->addAction(b);
            QObject::connect(b, &QPushButton::clicked, [&pressed, b] { pressed << b->text(); });
        }
        QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
        if (c.callerDefault) other->setDefault(true);
        save->setEnabled(c.saveEnabled);
        d->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        const std::map<std::string, QWidget*> targets = {
            {"cancel", cancel}, {"other", other}, {"field", field}, {"state", state}, {"notes", notes}};
        QWidget* target = targets.at(c.focus);
        target->setFocus();
        // A loaded machine may hand the focus over a turn later; Enter's meaning depends on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }, 2000));
        QTest::keyClick(target, Qt::Key(c.key));
        QApplication::processEvents();
        EXPECT_EQ(pressed.join(QLatin1Char(',')), QString::fromUtf8(c.pressed));
        EXPECT_FALSE(toggled);
        if (open && open->isVisible()) open->reject();
    }
}

// Buttons that appear while the dialog is open (a row of choices, one built
// apart and put in, one made straight inside) do not become the default when
// clicked: Enter in a field afterwards presses none of them.
TEST(ZelvDialog, ButtonsMadeLaterNeverBecomeTheDefaultByFocus) {
    Window win;
    ZelvDialog d(&win.w);
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    auto* edit = new QLineEdit;
    col->addWidget(edit);
    d.setContent(form);
    auto* save = new QPushButton(QStringLiteral("Speichern"));
    d.addAction(save);
    d.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));

    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    auto* red = new QPushButton(QStringLiteral("🔴"));
    auto* green = new QPushButton(QStringLiteral("🟢"));
    for (QPushButton* b : {red, green}) {
        b->setCheckable(true);
        line->addWidget(b);
    }
    red->ensurePolished();  // measured before it joined the dialog
    col->addWidget(row);
    auto* inside = new QPushButton(QStringLiteral("Datum"), form);
    col->addWidget(inside);
    QTest::qWait(5);

    int clicks = 0;
    for (QPushButton* b : {red, green, inside, save}) QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(red, Qt::LeftButton);
    QTest::mouseClick(inside, Qt::LeftButton);
    QTest::mouseClick(green, Qt::LeftButton);
    ASSERT_EQ(clicks, 3);
    EXPECT_TRUE(green->hasFocus());
    red->setChecked(false);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 3);
    for (QPushButton* b : {red, green, inside, save}) EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    EXPECT_TRUE(green->isChecked());
    EXPECT_FALSE(red->isChecked());
    EXPECT_TRUE(d.isVisible());
}

TEST(ConfirmDelete, DeleteGivesTrueCancelAndDismissGiveFalse) {
    Window win;
    struct Case { const char* what; std::function<void(QDialog*)> act; bool expected; };
    const Case cases[] = {
        {"delete", [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("deleteButton"), Qt::LeftButton); }, true},
        {"cancel", [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton); }, false},
        {"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"closed", [](QDialog* d) { d->close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto task = confirmDelete(&win.w);
        QDialog* d = waitForDialog();
        ASSERT_TRUE(d);
        // Without a text: the title and the two buttons only.
        EXPECT_EQ(d->findChildren<QLabel*>().size(), 1);
        c.act(d);
        ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
        EXPECT_EQ(QCoro::waitFor(task), c.expected);
        tests::waitUntil([] { return openDialog() == nullptr; });
    }
}

TEST(Toast, SecondToastReplacesTheFirstAtOnce) {
    Window win;
    showToast(nullptr, QStringLiteral("nobody"));
    EXPECT_EQ(currentToast(), nullptr);
    showToast(&win.w, QStringLiteral("Erste"), 300);
    QPointer<QLabel> first = currentToast();
    ASSERT_TRUE(first);
    showToast(&win.w, QStringLiteral("Zweite"), 600);
    EXPECT_TRUE(!first || !first->isVisible());
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Zweite"));
    // The first one's timer must not take the second one down early.
    QTest::qWait(400);
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Zweite"));
    EXPECT_TRUE(tests::waitUntil([] { return currentToast() == nullptr; }, std::chrono::seconds(2)));
}

// A short message stands on one line as wide as it needs; only a long one
// wraps, and then within the window.
TEST(Toast, OneLineFirstThenWrapsWithinTheWindow) {
    applyZelvTheme(ThemeMode::light, 1.0);
    Window win;
    win.w.resize(1000, 700);
    QApplication::processEvents();
    struct Case { const char* what; const char* text; bool oneLine; };
    const Case cases[] = {
        {"a word", "Gespeichert.", true},
        {"a sentence", "Tour gespeichert und an alle Guides geschickt.", true},
        {"a long report", "Nicht alles konnte gesendet werden: Drei Änderungen warten noch auf die Verbindung, "
                          "zwei Fotos sind zu groß und eine Aufgabe wurde inzwischen von jemand anderem erledigt. "
                          "Bitte prüfe die Liste, bevor du weiterarbeitest.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showToast(&win.w, QString::fromUtf8(c.text), 5000);
        QLabel* t = currentToast();
        ASSERT_TRUE(t);
        const int line = t->fontMetrics().lineSpacing();
        const int textWidth = t->fontMetrics().horizontalAdvance(t->text());
        if (c.oneLine) {
            EXPECT_LT(t->height(), 2 * line + 20) << t->width() << "x" << t->height();
            EXPECT_GE(t->contentsRect().width(), textWidth);
        } else {
            EXPECT_GE(t->height(), 2 * line);
            EXPECT_GT(t->width(), 400);
        }
        EXPECT_LE(t->width(), win.w.width() - 32);
        EXPECT_GE(t->x(), 16);
        if (c.oneLine && std::string(c.what) == "a sentence") {
            QPixmap shot = win.w.grab();
            QLabel pic;
            pic.setPixmap(shot.copy(0, t->y() - 40, win.w.width(), t->height() + 56));
            pic.resize(pic.pixmap().size());
            tests::saveScreenshot(&pic, QStringLiteral("toast_one_line"));
        }
    }
    // A narrow window: the message wraps inside it.
    win.w.resize(240, 600);
    QApplication::processEvents();
    showToast(&win.w, QStringLiteral("Tour gespeichert und an alle Guides geschickt."), 5000);
    QLabel* t = currentToast();
    ASSERT_TRUE(t);
    EXPECT_LE(t->width(), 240 - 32);
    EXPECT_GE(t->height(), 2 * t->fontMetrics().lineSpacing());
    EXPECT_GE(t->y() + t->height(), 0);
    t->hide();
}

TEST(GlyphText, RunsSplitAtIconCodePoints) {
    const QString text = QStringLiteral("Hund ") + zelvGlyph(0xE903) + QStringLiteral(" los");
    const auto runs = GlyphText::runs(text);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].glyph);
    EXPECT_TRUE(runs[1].glyph);
    EXPECT_EQ(runs[1].text, zelvGlyph(0xE903));
    EXPECT_EQ(runs[2].text, QStringLiteral(" los"));

    for (char32_t edge : {char32_t(0xE8FF), char32_t(0xEA00)}) {
        const QString plain = QStringLiteral("a") + zelvGlyph(edge);
        EXPECT_EQ(GlyphText::richText(plain), plain);
    }
    EXPECT_TRUE(GlyphText::_glyph(0xE900));
    EXPECT_TRUE(GlyphText::_glyph(0xE9FF));

    const QString dog = QString::fromUtf8("🐕");
    const auto withEmoji = GlyphText::runs(dog + zelvGlyph(0xE901));
    ASSERT_EQ(withEmoji.size(), 2u);
    EXPECT_EQ(withEmoji[0].text, dog);

    GlyphText label(QStringLiteral("<b>") + zelvGlyph(0xE901));
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("&lt;b&gt;")));
}

// The icon font is not shipped: sled, cart and ATV must come out as drawn
// icons, not as empty boxes of a missing font.
TEST(GlyphText, LineBreaksSurviveTheIcons) {
    const QString text = QStringLiteral("Guide: Anna\n") + zelvGlyph(0xE903) + QStringLiteral(" Schlitten\nTeam 1: Aki");
    const QString rich = GlyphText::richText(text);
    EXPECT_EQ(rich.count(QStringLiteral("<br>")), 2);
    EXPECT_FALSE(rich.contains(QLatin1Char('\n')));
    // Plain text without an icon keeps its own breaks.
    EXPECT_EQ(GlyphText::richText(QStringLiteral("a\nb")), QStringLiteral("a\nb"));
}

TEST(GlyphText, VehicleGlyphsAreDrawnIcons) {
    for (char32_t cp : {char32_t(0xE902), char32_t(0xE903), char32_t(0xE905)}) {
        SCOPED_TRACE(static_cast<int>(cp));
        EXPECT_FALSE(zelvGlyphIcon(cp).empty());
        GlyphText label(zelvGlyph(cp));
        label.setStyleSheet(QStringLiteral("background: white; color: #ff0000; font-size: 24px;"));
        label.adjustSize();
        EXPECT_TRUE(label.text().startsWith(QStringLiteral("<img src=\"data:image/png;base64,")));
        const QImage shot = label.grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
            }
        EXPECT_GT(red, 30);  // strokes in the text colour
    }
    EXPECT_TRUE(zelvGlyphIcon(0xE901).empty());
}

TEST(Icons, KnownNamesRender) {
    for (const char* name : {"search", "phone", "mail", "close", "delete", "check", "info", "sled", "cart", "atv"}) EXPECT_FALSE(zelvIcon(name, Qt::red).isNull()) << name;
    EXPECT_TRUE(zelvIcon("nope", Qt::red).isNull());
}

// A sample dialog with the form elements, for looking at both themes.
// Callers name their dialogs (for tests and lookups); the dialog still draws on
// the surface colour inside its border, not on the page colour without a frame.
TEST(ZelvDialog, KeepsItsLookUnderAnyName) {
    applyZelvTheme(ThemeMode::light, 1.0);
    const ZelvColors& c = ZelvColors::light();
    struct Case { const char* name; bool scrollable; };
    for (const Case& k : {Case{"zelvDialog", false}, Case{"datePicker", false}, Case{"printDialog", true}}) {
        const char* name = k.name;
        SCOPED_TRACE(name);
        Window win(600);
        ZelvDialog d(&win.w);
        d.setObjectName(QString::fromUtf8(name));
        // A scrolling content keeps the surface too (a scroll area paints its page colour by default).
        d.setScrollable(k.scrollable);
        auto* empty = new QWidget;
        empty->setFixedSize(240, 120);
        d.setContent(empty);
        d.show();
        QApplication::processEvents();
        const QImage shot = d.grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), c.surface);
        EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), c.border);
    }
}

// A pick field (a task's due day, a care entry's time) is drawn as an input
// field like its neighbours: filled, with the input border.
TEST(PickField, LooksLikeAnInputField) {
    applyZelvTheme(ThemeMode::light, 1.0);
    const ZelvColors& c = ZelvColors::light();
    Window win(300);
    auto* field = new PickField({}, "event", true, &win.w);
    field->setGeometry(10, 10, 300, 40);
    field->show();
    QApplication::processEvents();
    const QImage shot = field->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), c.surface2);
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 0), c.border);
}

TEST(Screenshots, SampleDialogInBothThemes) {
    for (bool dark : {false, true}) {
        applyZelvTheme(dark ? ThemeMode::dark : ThemeMode::light, 1.0);
        Window win(560);
        auto* d = new ZelvDialog(&win.w);
        d->setTitle(tr("ux.wirklich_loeschen_194", "Wirklich löschen?"));
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        auto* text = new QLabel(QStringLiteral("Der Eintrag „Impfung Luna“ wird endgültig entfernt."));
        text->setWordWrap(true);
        col->addWidget(text);
        auto* muted = new QLabel(QStringLiteral("Zuletzt geändert am 12.03.2025"));
        muted->setProperty("muted", true);
        col->addWidget(muted);
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("Grund (optional)"));
        col->addWidget(edit);
        auto* outlined = new QPushButton(QStringLiteral("Umrandet"));
        col->addWidget(outlined);
        d->setContent(box);
        d->addAction(styledButton(QStringLiteral("Abbrechen"), kTextButton));
        d->addAction(styledButton(QStringLiteral("Löschen"), kFilled));
        d->resize(420, 300);
        d->show();
        QApplication::processEvents();
        tests::saveScreenshot(d, dark ? QStringLiteral("dialog_dark") : QStringLiteral("dialog_light"));
        delete d;
    }
    applyZelvTheme(ThemeMode::light, 1.0);
}

// A text box sized for some lines shows that many lines of text whole, with
// the border and padding of the style in either text size (it used to count
// 16 px for them, and the second line hid under a scroll bar).
TEST(FitTextLines, ShowsTheLinesItIsSizedFor) {
    for (double zoom : {1.0, 1.3}) {
        SCOPED_TRACE(zoom);
        applyZelvTheme(ThemeMode::light, zoom);
        for (int lines : {2, 3}) {
            QWidget w;
            w.resize(400, 300);
            auto* edit = new QPlainTextEdit(&w);
            QStringList text;
            for (int i = 0; i < lines; ++i) text << QStringLiteral("Zeile %1").arg(i + 1);
            edit->setPlainText(text.join(QLatin1Char('\n')));
            fitTextLines(edit, lines);
            w.show();
            QApplication::processEvents();
            EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0) << lines << " lines";
        }
    }
    applyZelvTheme(ThemeMode::light, 1.0);
}
