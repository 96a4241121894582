/*
 * Drives the pickers with key and mouse events and checks what they report back, while name
 * matching and the reading of typed days are called directly. A pick is a coroutine: a test starts
 * it, keeps its task, finds the open dialog, acts on it and waits for the task before it looks at
 * the result. Language, default locale, theme, keyboard inset and the open state of the dog card
 * outlive a single widget, so tests that change them end with calls that reset them.
 */
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "core/ui/qt_language.h"
#include "core/ui/theme.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>
#include <QTableView>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// The mix matters: "ka" hits Kaja by its label and Balu only by its sub, and the lower-case
// "anton" shows whether case disturbs the order. Changing an entry shifts the counts and ids
// expected in several tests.
std::vector<PickItem> sample() {
    return {{"d1", "Kaja", ""}, {"d2", "Balu", "KA-123"}, {"d3", "Nanuk", "chip 99"}, {"d4", "anton", ""}};
}

// Waits for the modal dialog, since a pick may open it only after control is back in the event
// loop. When the wait runs out, or another kind of dialog is on top, the cast gives null, so
// callers assert the pointer before using it.
PickDialog* openPick() {
    tests::waitUntil([] { return qobject_cast<PickDialog*>(QApplication::activeModalWidget()) != nullptr; });
    return qobject_cast<PickDialog*>(QApplication::activeModalWidget());
}

// Numbers start at 100 so that, up to 900 dogs, every id and label has three digits and text order
// equals number order: dogs(101) gives d100 to d200, labelled "Hund 100" to "Hund 200".
std::vector<PickItem> dogs(int n) {
    std::vector<PickItem> out;
    for (int i = 0; i < n; ++i) out.push_back({"d" + std::to_string(100 + i), QStringLiteral("Hund %1").arg(100 + i), {}});
    return out;
}

// Wraps the picker so that a test can go on while the dialog is open. The result is written before
// the flag, so a true `done` means `*out` is final, none included. Both pointers must stay valid
// until the picker closes. The bounds 2000-01-01 and 2100-01-01 come back in the range message
// checked further down.
QCoro::Task<> pickInto(QWidget* context, QDate initial, std::optional<QDate>* out, bool* done) {
    *out = co_await pickCalendarDay(context, initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
    *done = true;
}

}  // namespace

TEST(PickMatches, SearchesLabelAndSubAndSortsByLowerLabel) {
    // Trimmed and lower-cased this is "ka", found in "kaja" and in "ka-123"; "nanuk" holds both
    // letters but not side by side.
    auto m = pickMatches(sample(), QStringLiteral(" KA "));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, "d2");  // "balu" before "kaja"
    EXPECT_EQ(m[1].id, "d1");
    // Blanks alone trim to an empty search, which filters nothing out.
    auto all = pickMatches(sample(), QStringLiteral("   "));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].label, QStringLiteral("anton"));
    EXPECT_TRUE(pickMatches(sample(), QStringLiteral("xyz")).empty());
}

// Labels in the order of the member's language: accents do not send a name to the end.
TEST(PickMatches, SortsAsTheMembersLanguageOrdersNames) {
    auto& s = AppSettings::instance();
    s.resetForTests();
    s.setSettingsDir(tests::tempDir("pick_lang"));
    s.setLang("fr");
    // By code point É and Œ come after Z, which would give n, z, e, o. French order treats É as an
    // E and Œ as "oe", hence e, n, o, z.
    const std::vector<PickItem> items = {{"n", QStringLiteral("Neige"), {}}, {"e", QStringLiteral("Étoile"), {}},
                                         {"z", QStringLiteral("Zéphyr"), {}}, {"o", QStringLiteral("Œillet"), {}}};
    std::vector<std::string> ids;
    for (const auto& m : pickMatches(items, QString())) ids.push_back(m.id);
    // The ids are already copied out, so the language can go back before the comparison.
    s.resetForTests();
    EXPECT_EQ(ids, (std::vector<std::string>{"e", "n", "o", "z"}));
}

TEST(SearchPickerField, ChoosingClearingAndCancelling) {
    QWidget win;
    win.resize(600, 700);
    auto* col = new QVBoxLayout(&win);
    std::vector<std::optional<std::string>> changes;
    // "zz" is the id of no item, so the field starts with a value it holds but cannot show. The
    // callback records each report, which lets the test tell a cancelled pick (no entry) from a
    // cleared one (an entry holding none).
    auto* field = new SearchPickerField(QStringLiteral("Hund"), sample(), std::string("zz"), [&](auto id) { changes.push_back(id); }, true);
    col->addWidget(field);
    win.show();
    EXPECT_EQ(field->shownText(), QStringLiteral("–"));

    // Unknown value: no "Auswahl entfernen" even with allowClear.
    auto t1 = field->pick();
    PickDialog* d = openPick();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QPushButton*>("clearButton"));
    QTest::keyClicks(d->searchField(), QStringLiteral("ka"));
    EXPECT_EQ(d->list()->count(), 2);
    // Matches first, then the number of items before filtering.
    EXPECT_EQ(d->counter()->text(), QStringLiteral("2 von 4"));
    tests::saveScreenshot(d, QStringLiteral("pick_dialog"));
    // Appends to what is there, so the search is now "kaqq", which no item contains.
    QTest::keyClicks(d->searchField(), QStringLiteral("qq"));
    EXPECT_EQ(d->list()->count(), 0);
    QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return t1.isReady(); }));
    EXPECT_TRUE(changes.empty());

    // The earlier dialog has closed, so `d` is fetched anew for each pick and the old pointer is
    // not used again.
    auto t2 = field->pick();
    d = openPick();
    ASSERT_TRUE(d);
    d->choose("d3");
    ASSERT_TRUE(tests::waitUntil([&] { return t2.isReady(); }));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::optional<std::string>("d3"));
    // The choice shows at once, also where the form keeps it in its own state.
    EXPECT_EQ(field->shownText(), QStringLiteral("Nanuk"));
    EXPECT_EQ(field->findChild<QLabel*>(QStringLiteral("pickerValue"))->text(), QStringLiteral("Nanuk"));

    // Setting the value from outside does not call the callback: after the clearing below there
    // are two changes, one for the choice and one for the clearing.
    field->setValue("d3");
    EXPECT_EQ(field->shownText(), QStringLiteral("Nanuk"));
    auto t3 = field->pick();
    d = openPick();
    ASSERT_TRUE(d);
    // This time the value d3 belongs to an item, so together with allowClear there is something to
    // remove and the button exists.
    auto* clear = d->findChild<QPushButton*>("clearButton");
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return t3.isReady(); }));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::nullopt);
}

TEST(SearchPickerField, CompactDialogOnALowVisibleHeight) {
    QWidget win;
    win.resize(600, 700);
    win.show();
    // Declared after `win`, so it is destroyed first and leaves its parent; in the other order
    // `win` would delete an object that lives on the stack.
    SearchPickerField field(QStringLiteral("Person"), sample(), std::nullopt, {}, false, &win);
    // 700 - 400 leaves 300, below kCompactBelow (340). The inset is set before the pick because
    // the dialog is measured against the visible height.
    setKeyboardInset(400);  // 300 visible
    auto t = field.pick();
    PickDialog* d = openPick();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->pickCompact());
    EXPECT_FALSE(d->titleLabel()->isVisible());
    EXPECT_FALSE(d->counter()->isVisible());
    // With the title hidden, the search field's placeholder is what still tells the member what is
    // being chosen.
    EXPECT_EQ(d->searchField()->placeholderText(), QStringLiteral("Person"));
    EXPECT_EQ(d->content()->height(), 220);
    d->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return t.isReady(); }));
    // The inset belongs to no widget, so without this the second pick, and later tests, would
    // still be measured with 300 visible.
    setKeyboardInset(0);

    auto t2 = field.pick();
    d = openPick();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->pickCompact());
    EXPECT_EQ(d->content()->height(), 460);  // 700 - 190 kept at 460
    EXPECT_EQ(d->content()->width(), 420);
    d->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return t2.isReady(); }));
}

TEST(SearchPickerField, KeepsItsFrameWhenTheCallerNamesIt) {
    // Screens give the field their own object name; its frame must not hang on the default one.
    QWidget win;
    win.resize(400, 120);
    auto* col = new QVBoxLayout(&win);
    auto* field = new SearchPickerField(QStringLiteral("Hund"), sample(), std::nullopt, {}, true);
    field->setObjectName(QStringLiteral("logDog"));
    col->addWidget(field);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    // Checks painted pixels rather than the style text, so a frame lost through the new object
    // name shows up. The middle of the field must be plain surface, free of text, and the middle
    // of the top edge keeps clear of the corners.
    const QImage img = field->grab().toImage();
    const ZelvColors& c = ZelvColors::of(field);
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2).rgb(), c.surface2.rgb());
    EXPECT_EQ(img.pixelColor(img.width() / 2, 0).rgb(), c.border.rgb());
}

TEST(SearchPickerField, APickOverASmallDialogMeasuresThePageWindow) {
    QWidget win;
    win.resize(600, 700);
    win.show();
    ZelvDialog form(&win);
    auto* field = new SearchPickerField(QStringLiteral("Hund"), sample(), std::nullopt, {}, true);
    form.setContent(field);
    // 250 is below kCompactBelow, so measuring the form instead of the page would make the dialog
    // compact and fail both checks below.
    form.resize(420, 250);
    form.show();
    auto t = field->pick();
    PickDialog* d = openPick();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->pickCompact());
    EXPECT_EQ(d->content()->height(), 460);  // from the 700 px page, not the 250 px form
    d->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return t.isReady(); }));
}

TEST(DogMultiPicker, OffersFortyAndNamesTheRest) {
    std::set<std::string> selected = {"d150", "ghost"};
    std::vector<std::pair<std::string, bool>> toggles;
    // d100 to d200. One of them, d150, is selected, which leaves 100 to offer: 40 within the
    // default limit and 60 for the note.
    auto items = dogs(101);
    DogMultiPicker picker(QStringLiteral("Team"), items, selected, [&](const std::string& id, bool on) { toggles.push_back({id, on}); });
    picker.resize(500, 600);
    picker.show();
    EXPECT_FALSE(picker.expanded());
    // "ghost" has no item: counted, but no chip.
    EXPECT_EQ(picker.headerText(), QStringLiteral("Team (2/101)"));
    EXPECT_EQ(picker.selectionChips(), (std::vector<std::string>{"d150"}));
    // The offered chips are worked out while the card is still closed.
    EXPECT_EQ(picker.offeredChips().size(), 40u);
    picker.setExpanded(true);
    EXPECT_EQ(picker.note(), QStringLiteral("60 weitere – Suche eingrenzen"));

    QTest::keyClicks(picker.searchField(), QStringLiteral("Hund 15"));
    EXPECT_EQ(picker.offeredChips().size(), 9u);  // 151..159; 150 is selected
    // Nine is under the limit of 40, so nothing is held back and there is nothing to say.
    EXPECT_EQ(picker.note(), QString());
    // Typed behind the existing text, making "Hund 150". Its one match is already selected, so the
    // offer is empty, and the note treats that like a search without matches.
    QTest::keyClicks(picker.searchField(), QStringLiteral("0"));  // "Hund 150" is selected
    EXPECT_TRUE(picker.offeredChips().empty());
    EXPECT_EQ(picker.note(), QStringLiteral("Kein Treffer"));

    picker.searchField()->setText(QStringLiteral("Hund 151"));
    selected.insert("d151");
    // The test plays the embedding screen: it keeps its own set, changes it and hands the whole
    // set back. "ghost" is still in it and still gets no chip.
    picker.setSelected(selected);
    EXPECT_EQ(picker.searchField()->text(), QStringLiteral("Hund 151"));  // picking keeps the search
    EXPECT_EQ(picker.selectionChips(), (std::vector<std::string>{"d150", "d151"}));

    // The open state survives a new picker with the same title.
    DogMultiPicker again(QStringLiteral("Team"), items, selected, {});
    EXPECT_TRUE(again.expanded());
    // The open state is kept by title beyond the life of a picker, so it is closed again here;
    // otherwise a repeated run would fail the check that a new "Team" card starts closed.
    picker.setExpanded(false);
}

TEST(DogMultiPicker, ChipsCallToggle) {
    std::vector<std::pair<std::string, bool>> toggles;
    DogMultiPicker picker(QStringLiteral("Chips"), sample(), {"d1"}, [&](const std::string& id, bool on) { toggles.push_back({id, on}); },
                          [](const std::string&) {
                              auto* dot = new QLabel(QStringLiteral("●"));
                              return dot;
                          });
    picker.setExpanded(true);
    picker.resize(420, 300);
    picker.show();
    // Lets the layout place the chips, so that the click below lands on the delete mark.
    QApplication::processEvents();
    tests::saveScreenshot(&picker, QStringLiteral("dog_multi_picker"));
    auto* del = picker.findChild<QWidget*>("chipDelete");
    ASSERT_TRUE(del);
    QTest::mouseClick(del, Qt::LeftButton);
    ASSERT_EQ(toggles.size(), 1u);
    // The chip reports the id with the state it asks for: false means take the dog out of the
    // selection.
    EXPECT_EQ(toggles[0], (std::pair<std::string, bool>{"d1", false}));
    picker.setExpanded(false);
}

TEST(SearchPickerField, TextUsesTheRoomTheFieldGets) {
    const QString name = QStringLiteral("Odin (2019, Alaskan Husky, Zwinger Nordlicht)");
    QWidget win;
    auto* col = new QVBoxLayout(&win);
    auto* field = new SearchPickerField(QStringLiteral("Hund"), {{"d1", name, ""}}, std::string("d1"), {});
    col->addWidget(field);
    win.resize(700, 120);
    win.show();
    QApplication::processEvents();
    auto* value = field->findChild<QLabel*>(QStringLiteral("pickerValue"));
    // The label holds the text as cut for the present width, so its being equal to the name shows
    // that nothing was cut at 700.
    EXPECT_EQ(value->text(), name);
    // Narrower: cut with an ellipsis to what fits, and whole again when there is room.
    win.resize(200, 120);
    QApplication::processEvents();
    EXPECT_TRUE(value->text().endsWith(QChar(0x2026)));
    // Measured with the label's own font against the room inside its margins; an ellipsis alone
    // would not prove that the text fits.
    EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->contentsRect().width());
    win.resize(700, 120);
    QApplication::processEvents();
    EXPECT_EQ(value->text(), name);
    EXPECT_EQ(field->shownText(), name);
}

TEST(DatePicker, GermanNamesSixWeekRowsAndTheChosenDay) {
    applyZelvTheme(ThemeMode::light, 1.3);
    // A default-constructed QLocale copies the present default, kept here to be put back at the
    // end.
    const QLocale before;
    applyQtLanguage("de");
    EXPECT_EQ(qtLanguageName(), QStringLiteral("de_DE"));
    // Qt's own texts (file and print dialogs, buttons) come from its German translations.
    EXPECT_TRUE(qtTranslationLoaded());
    // "QPlatformTheme" is the context under which Qt looks up its standard button texts.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

    QWidget win;
    win.resize(700, 800);
    win.show();
    // March 2025 starts on a Saturday: its days fill six week rows.
    std::optional<QDate> picked;
    bool done = false;
    // With Monday first, the rows begin on 24 February and on 3, 10, 17, 24 and 31 March. The
    // chosen 31st therefore lies in the sixth row, the one a calendar that is too low would cut.
    auto task = pickInto(&win, QDate(2025, 3, 31), &picked, &done);
    ZelvDialog* d = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        d = win.findChild<ZelvDialog*>(QStringLiteral("datePicker"));
        return d && d->isVisible();
    }));
    QTest::qWait(50);
    auto* cal = d->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    ASSERT_TRUE(cal);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("chosenDay"))->text(), QStringLiteral("Montag, 31. März 2025"));
    // The qt_calendar_ names are those Qt gives the inner parts of QCalendarWidget, used because
    // the class has no accessors for them.
    auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->text(), QStringLiteral("März"));
    auto* view = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->model()->rowCount(), 7);  // day names and six weeks
    EXPECT_EQ(view->model()->data(view->model()->index(0, 0)).toString(), QStringLiteral("Mo."));
    // Every row whole inside the view: the sixth week is not cut off.
    const QRect last = view->visualRect(view->model()->index(6, 0));
    EXPECT_GE(last.height(), view->fontMetrics().height());
    EXPECT_LE(last.bottom(), view->viewport()->height());
    tests::saveScreenshot(d, QStringLiteral("date_picker_de"));

    // Selecting in the calendar alone must move the heading along, and OK must give this day
    // rather than the initial one.
    cal->setSelectedDate(QDate(2025, 3, 10));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("chosenDay"))->text(), QStringLiteral("Montag, 10. März 2025"));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_EQ(picked, std::optional<QDate>(QDate(2025, 3, 10)));

    applyQtLanguage("en");
    // Qt's source texts are English, so no translation is loaded for it.
    EXPECT_FALSE(qtTranslationLoaded());
    // Comes after the last language change, so that the kept locale is the one that stays.
    QLocale::setDefault(before);
    applyZelvTheme(ThemeMode::light, 1.0);
}

// A day typed in the member's language is read in that language's order; what
// is no day is refused, never turned into another day.
TEST(DatePicker, ReadsATypedDayInTheLanguagesForm) {
    // A null `day` stands for a text that must be refused.
    struct Case { const char* lang; const char* typed; QDate day; };
    // One-digit days and months, foreign separators, blanks and yyyy-mm-dd pass in any of these
    // languages that try them. Refused are a day the month lacks (31/02), a two-digit year, a
    // minus sign before the month, a month in words, and "2/14/2019" in German, where 14 would be
    // the month.
    const Case cases[] = {
        {"fr", "14/02/2019", QDate(2019, 2, 14)},
        {"fr", "14.2.2019", QDate(2019, 2, 14)},
        {"de", "14.02.2019", QDate(2019, 2, 14)},
        {"de", " 7.4.2019 ", QDate(2019, 4, 7)},
        {"cs", "14. 2. 2019", QDate(2019, 2, 14)},
        {"no", "14.02.2019", QDate(2019, 2, 14)},
        {"fi", "14.2.2019", QDate(2019, 2, 14)},
        {"sv", "2019-02-14", QDate(2019, 2, 14)},
        {"en", "2/14/2019", QDate(2019, 2, 14)},
        {"fr", "2019-02-14", QDate(2019, 2, 14)},
        {"fr", "31/02/2019", QDate()},
        {"fr", "14/02/19", QDate()},
        {"fr", "14/-2147483648/6011", QDate()},
        {"fr", "14/-2/2019", QDate()},
        {"fr", "14 février 2019", QDate()},
        {"fr", "", QDate()},
        {"de", "2/14/2019", QDate()},
    };
    for (const auto& c : cases) {
        // Adds language and text to a failure message, since all cases fail on the same line.
        SCOPED_TRACE(std::string(c.lang) + " " + c.typed);
        const auto day = parseTypedDay(QString::fromUtf8(c.typed), qtLocaleFor(c.lang));
        // Turns a refusal into a null date, so one comparison serves both kinds of case.
        EXPECT_EQ(day.value_or(QDate()), c.day);
    }
    EXPECT_EQ(typedDayFormat(qtLocaleFor("fr")), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(typedDayFormat(qtLocaleFor("de")), QStringLiteral("dd.MM.yyyy"));
}

// Typing "14/02/2019" in French and pressing Enter gives that day (it used to
// give the calendar's lowest day); a day it cannot read or may not give keeps
// the picker open and says why.
TEST(DatePicker, TypedDayAndEnterInFrench) {
    const QLocale before;
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    // Both calls are needed: this one for the app's own texts, such as the range message below,
    // the next for Qt's locale and with it the form of the day.
    AppSettings::instance().setLang("fr");
    applyQtLanguage("fr");
    QWidget win;
    win.resize(700, 800);
    win.show();
    std::optional<QDate> picked;
    bool done = false;
    auto task = pickInto(&win, QDate(2025, 3, 31), &picked, &done);
    ZelvDialog* d = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        d = win.findChild<ZelvDialog*>(QStringLiteral("datePicker"));
        return d && d->isVisible();
    }));
    auto* field = d->findChild<QLineEdit*>(QStringLiteral("dayField"));
    auto* message = d->findChild<QLabel*>(QStringLiteral("dayMessage"));
    auto* cal = d->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    ASSERT_TRUE(field && message && cal);
    EXPECT_EQ(field->text(), QStringLiteral("31/03/2025"));
    // QCalendarWidget's own date editor opens when digits are typed on the calendar; with it off,
    // typed days go through "dayField" and its checks.
    EXPECT_FALSE(cal->isDateEditEnabled());
    ASSERT_TRUE(tests::waitUntil([&] { return field->hasFocus(); }));
    // Taken before any message shows. The button must stay at this spot, so the message needs room
    // that is set aside from the start.
    const QPoint okAt = d->findChild<QPushButton*>(QStringLiteral("okButton"))->mapTo(d, QPoint());

    // Not a day, then a day before the first one: the picker stays, with the reason.
    for (const char* typed : {"14/-2/2019", "14/02/1999"}) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(typed));
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        // Fatal on purpose: the checks after it reach into the dialog, which would be gone if
        // Enter had closed it.
        ASSERT_FALSE(done) << typed << " " << (picked ? picked->toString().toStdString() : "none");
        EXPECT_TRUE(message->isVisible()) << typed;
        EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("okButton"))->mapTo(d, QPoint()), okAt) << "nothing moves";
    }
    // Left by the second text, 14/02/1999; the bounds are written in the same form the member
    // types.
    EXPECT_EQ(message->text(), QStringLiteral("Seulement du 01/01/2000 au 01/01/2100."));
    tests::saveScreenshot(d, QStringLiteral("date_picker_typed_fr"));

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("14/02/2019"));
    // Typing a valid day is enough to clear the message and move the calendar; Enter is needed
    // only to close the picker.
    EXPECT_FALSE(message->isVisible());
    EXPECT_EQ(cal->selectedDate(), QDate(2019, 2, 14));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_EQ(picked, std::optional<QDate>(QDate(2019, 2, 14)));

    // Puts back the app's language and Qt's, then the default locale kept at the start.
    AppSettings::instance().setLang("de");
    applyQtLanguage("de");
    QLocale::setDefault(before);
}

// Enter after typing a year turns the calendar to that year; the picker stays open
// and keeps the choice (it used to close as if "Abbrechen" had been pressed).
TEST(DatePicker, EnterInTheYearFieldKeepsThePickerOpen) {
    QWidget win;
    win.resize(700, 800);
    win.show();
    std::optional<QDate> picked;
    bool done = false;
    auto task = pickInto(&win, QDate(2023, 12, 17), &picked, &done);
    ZelvDialog* d = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        d = win.findChild<ZelvDialog*>(QStringLiteral("datePicker"));
        return d && d->isVisible();
    }));
    auto* cal = d->findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    ASSERT_TRUE(cal);
    auto* yearButton = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    ASSERT_TRUE(yearButton);
    // The year is a button until it is clicked; the spin box then takes its place, hence the wait
    // for it to show before typing.
    QTest::mouseClick(yearButton, Qt::LeftButton);
    auto* year = cal->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    ASSERT_TRUE(year);
    ASSERT_TRUE(tests::waitUntil([&] { return year->isVisible(); }));
    year->selectAll();
    QTest::keyClicks(year, QStringLiteral("2021"));
    QTest::keyClick(year, Qt::Key_Return);
    // Gives a close set off by Enter time to finish, so that `done` being false means something.
    QTest::qWait(50);
    EXPECT_FALSE(done);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(cal->yearShown(), 2021);
    // Only the year turns: 17 December 2023 becomes 17 December 2021. The expected text is built
    // from the default locale, so the check does not depend on which language is active.
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("dayField"))->text().toStdString(), QLocale().toString(QDate(2021, 12, 17), typedDayFormat(QLocale())).toStdString());
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("dayMessage"))->text().toStdString(), "");
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->year(), 2021);
}

// Enter in the search takes the one entry the search leaves; with several it
// chooses nothing and the picker stays open (it used to close as "Abbrechen").
TEST(SearchPickerField, EnterTakesTheOnlyMatch) {
    QWidget win;
    win.resize(600, 700);
    auto* col = new QVBoxLayout(&win);
    std::vector<std::optional<std::string>> changes;
    auto* field = new SearchPickerField(QStringLiteral("Hund"), sample(), std::nullopt, [&](auto id) { changes.push_back(id); }, false);
    col->addWidget(field);
    win.show();
    auto task = field->pick();
    PickDialog* d = openPick();
    ASSERT_TRUE(d);
    // Leaves Balu and Kaja, so Enter has no single entry to take.
    QTest::keyClicks(d->searchField(), QStringLiteral("ka"));
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    QTest::qWait(30);
    EXPECT_FALSE(task.isReady());
    ASSERT_TRUE(d->isVisible());
    // The search is now "kaj", which only Kaja contains, so the next Enter reports d1 exactly
    // once.
    QTest::keyClicks(d->searchField(), QStringLiteral("j"));
    ASSERT_EQ(d->list()->count(), 1);
    QTest::keyClick(d->searchField(), Qt::Key_Return);
    ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::optional<std::string>("d1"));
}
