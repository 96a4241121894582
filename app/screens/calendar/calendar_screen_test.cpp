/*
 * Checks the calendar screen against a real repository on a local store, with the clock pinned so
 * that "today" is known. The fixture resets the settings and the theme, pins the time and opens a
 * repository as admin; a test then fills in data, builds the screen and reads back its dots,
 * labels, list ids and dialogs. Repository and role have to be in place before the screen is
 * built, because it keeps a reference to the one and reads the other in its constructor. Dialogs
 * are awaited by polling.
 */
#include "screens/calendar/calendar_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// The order of the members matters: the store opens in dir, and the repository uses the store
// through a raw pointer. Members are destroyed in reverse, so the repository goes before its
// store.
struct CalendarTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("calendar"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;

    CalendarTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // Screens built without an initial day open on 14 March 2025, the day on which seed()
        // places its entries.
        pinNow(QDateTime(QDate(2025, 3, 14), QTime(9, 30)));
        makeRepo(Role::admin);
    }
    // The pinned time outlives the fixture object unless it is released, and would reach tests
    // that run later.
    ~CalendarTest() override { pinNow(std::nullopt); }

    // Can be called again to change the role: the new repository works on the same store, so
    // entries saved before are still there. The old repository is destroyed by the assignment, so
    // no screen may still refer to it.
    void makeRepo(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }

    // The entries are chosen for their edge cases. The event e1 is stored first but starts later
    // than e2, which shows the sorting; e2 belongs to the repository's own user "u1". The plan has
    // an empty assigned name, c3 refers to a dog that does not exist, and three care types
    // together with a plan and an event exceed the limit of four dots.
    void seed() {
        repo->save(std::string("d1"), j(R"({"name":"Aki","status":"Aktiv"})"));
        repo->put("trainings", "p1", j(R"({"date":"2025-03-14","kind":"Tour","tourName":"Seenrunde","distKm":12.5,"dogIds":["d1"],"assignedNames":["Ben",""]})"));
        repo->put("events", "e1", j(R"({"kind":"Touranfrage","title":"Gruppe Meier","date":"2025-03-14","time":"10:00","staffId":"u2","staffName":"Ben"})"));
        repo->put("events", "e2", j(R"({"kind":"Arzttermin","title":"Impfung","date":"2025-03-14","time":"08:30","staffId":"u1","staffName":"Anna"})"));
        repo->put("care", "c1", j(R"({"type":"Fütterung","dogId":"d1","date":"2025-03-14","dose":"300 g","time":"07:00"})"));
        repo->put("care", "c2", j(R"({"type":"Medikament","medName":"Metacam","dogId":"d1","date":"2025-03-14","assigneeName":"Ben"})"));
        repo->put("care", "c3", j(R"({"type":"Krallen","dogId":"gone","date":"2025-03-14","byName":"Anna"})"));
    }
};

template <class T>
T* visible(QWidget* in, const char* name) {
    // isVisibleTo() asks whether the widget would show if the ancestor were shown, so this also
    // works on a screen that was never shown. Hidden widgets of the same name are passed over.
    // Without a match the result is null.
    for (auto* w : in->findChildren<T*>(QString::fromUtf8(name)))
        if (w->isVisibleTo(in)) return w;
    return nullptr;
}

// Titles come in the order in which the cards were added, so a test can compare the whole list.
QStringList cardTitles(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>(QStringLiteral("dayCardTitle")))
        if (l->isVisibleTo(w)) out << l->text();
    return out;
}

}  // namespace

// The cases include both ends of the lead, 0 and 6. The last one has 3 empty cells and 29 days: (3
// + 29 + 6) / 7 = 5 rows.
TEST(CalendarGrid, LeadAndRows) {
    struct Case { const char* what; QDate first; int lead; int rows; };
    const Case cases[] = {
        {"non-leap February starting on Monday", QDate(2027, 2, 1), 0, 4},
        {"31 days starting on Sunday", QDate(2026, 3, 1), 6, 6},
        {"March 2025 starts on Saturday", QDate(2025, 3, 1), 5, 6},
        {"leap February starting on Thursday", QDate(2024, 2, 1), 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(calendarLead(c.first), c.lead);
        EXPECT_EQ(calendarRows(c.first), c.rows);
    }
}

// The event runs from 30 March to 2 April. The days just outside, 29 March and 3 April, are
// checked too, so a range that is one day too long at either end fails.
TEST_F(CalendarTest, EventOverMonthEndShowsInBothMonths) {
    repo->put("events", "e1", j(R"({"kind":"Sonstiges","title":"Messe","date":"2025-03-30","dateEnd":"2025-04-02"})"));
    CalendarScreen s(*repo, std::nullopt, std::string("2025-03-31"));
    const QColor accent2 = ZelvColors::of().accent2;
    for (int d : {30, 31}) EXPECT_EQ(s.dots(QDate(2025, 3, d)), std::vector<QColor>{accent2});
    EXPECT_TRUE(s.dots(QDate(2025, 3, 29)).empty());
    EXPECT_EQ(s.crud()->shownIds(), std::vector<std::string>{"e1"});
    // Time and note are missing from this event, and the text shows that they leave no extra
    // spaces behind.
    EXPECT_EQ(s.crud()->findChild<QLabel*>(QStringLiteral("cardSubtitle"))->text(), QStringLiteral("2025-03-30 – 2025-04-02"));

    // Called directly, the step takes effect at once; only a click on the arrow goes through the
    // event queue.
    s.nextMonth();
    EXPECT_EQ(visible<QLabel>(&s, "monthTitle")->text(), QStringLiteral("April 2025"));
    EXPECT_EQ(s.day(), QDate(2025, 3, 31));  // flipping keeps the selected day
    for (int d : {1, 2}) EXPECT_EQ(s.dots(QDate(2025, 4, d)), std::vector<QColor>{accent2});
    EXPECT_TRUE(s.dots(QDate(2025, 4, 3)).empty());
    s.setDay(QDate(2025, 4, 2));
    EXPECT_EQ(s.crud()->shownIds(), std::vector<std::string>{"e1"});
    s.setDay(QDate(2025, 4, 3));
    EXPECT_TRUE(s.crud()->shownIds().empty());
    EXPECT_EQ(s.crud()->emptyLabel()->text(), QStringLiteral("Keine Termine an diesem Tag."));
}

TEST_F(CalendarTest, DotsDayCardsAndTitles) {
    seed();
    CalendarScreen s(*repo);
    s.resize(460, 1200);
    s.show();
    const ZelvColors& c = ZelvColors::of();
    // tour, event and the first two of three care types
    EXPECT_EQ(s.dots(QDate(2025, 3, 14)), (std::vector<QColor>{c.text, c.accent2, QColor(0x8B, 0xD3, 0xA0), QColor(0xC9, 0xA6, 0xFF)}));
    EXPECT_EQ(s.rows(), 6);

    // The first title has the distance in German notation. The last one ends in its separator
    // because the name of the missing dog is empty.
    EXPECT_EQ(cardTitles(&s), (QStringList{QStringLiteral("📅 Seenrunde · 12,5 km"), QStringLiteral("Fütterung · Aki  07:00"),
                                           QStringLiteral("Medikament (Metacam) · Aki"), QStringLiteral("Krallen · ")}));
    auto texts = s.findChildren<QLabel*>(QStringLiteral("dayCardText"));
    // Each of the four entries has something for its second line, so the text labels have the same
    // indexes as the cards.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("Aki\n👤 Ben"));
    EXPECT_EQ(texts[3]->text(), QStringLiteral("✍ eingetragen von Anna"));
    auto cards = s.findChildren<QFrame*>(QStringLiteral("dayCard"));
    ASSERT_EQ(cards.size(), 4);
    EXPECT_TRUE(cards[0]->property("tappable").toBool());
    EXPECT_FALSE(cards[3]->property("tappable").toBool());  // the dog was deleted

    // events sorted by time; the own one says so
    EXPECT_EQ(s.crud()->shownIds(), (std::vector<std::string>{"e2", "e1"}));
    auto titles = s.crud()->findChildren<QLabel*>(QStringLiteral("cardTitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("🩺 Impfung · Anna (für dich)"));
    EXPECT_EQ(titles[1]->text(), QStringLiteral("📩 Gruppe Meier · Ben"));
    EXPECT_TRUE(s.crud()->addButton());
    // Two events are listed, but only the one of kind "Touranfrage" has the button.
    EXPECT_EQ(s.findChildren<QToolButton*>(QStringLiteral("planTour")).size(), 1);
    tests::saveScreenshot(&s, QStringLiteral("kennel_calendar"));
}

TEST_F(CalendarTest, TourButtonOpensPlanEditorWithRequest) {
    seed();
    CalendarScreen s(*repo);
    s.resize(460, 900);
    s.show();
    auto* b = s.findChild<QToolButton*>(QStringLiteral("planTour"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->toolTip(), QStringLiteral("Als Tour planen"));
    b->click();
    ZelvDialog* d = nullptr;
    // The dialog is looked up afresh on each round, as it may not exist at the first one; d stays
    // usable after the wait.
    ASSERT_TRUE(tests::waitUntil([&] {
        d = s.findChild<ZelvDialog*>(QStringLiteral("action_TrainingScreen::plan"));
        return d && d->isVisible();
    }));
    const QString args = d->findChild<QLabel*>(QStringLiteral("placeholderArgs"))->text();
    EXPECT_TRUE(args.contains(QStringLiteral("presetDate: 2025-03-14")));
    EXPECT_TRUE(args.contains(QStringLiteral("presetKind: Tour")));
    EXPECT_TRUE(args.contains(QStringLiteral("presetName: Gruppe Meier")));
    // The person arrives as a list with one id, although the event stores a single text.
    EXPECT_TRUE(args.contains(QStringLiteral(R"(presetWho: ["u2"])")));
    d->accept();
}

TEST_F(CalendarTest, GuideSeesEventsButCannotChangeThem) {
    seed();
    // The data is saved as admin first; the guide's repository then reads it from the same store.
    makeRepo(Role::guide);
    CalendarScreen s(*repo, std::string("e1"), std::string("2025-03-14"));
    s.resize(460, 900);
    s.show();
    // A dialog that must not appear cannot be waited for, so the event loop is given a fixed time
    // in which it could have opened.
    QTest::qWait(50);
    EXPECT_EQ(s.crud()->shownIds().size(), 2u);
    EXPECT_FALSE(s.crud()->addButton());
    EXPECT_TRUE(s.findChildren<QToolButton*>(QStringLiteral("planTour")).isEmpty());
    EXPECT_FALSE(s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")));  // openId ignored for guides
    // A tap on the entry must not open the editor either, even though the event is in the list.
    s.crud()->tap("e1");
    QTest::qWait(50);
    EXPECT_FALSE(s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")));
}

TEST_F(CalendarTest, ManagerOpensEventByIdAndNewEventStartsOnSelectedDay) {
    seed();
    CalendarScreen s(*repo, std::string("e1"), std::string("2025-03-14"));
    s.resize(460, 900);
    s.show();
    ZelvDialog* d = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        d = s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog"));
        return d && d->isVisible();
    }));
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Termin bearbeiten"));
    d->reject();
    // The old dialog has to be gone before the next step, or the search by name below could find
    // it instead of the new one.
    ASSERT_TRUE(tests::waitUntil([&] { return !s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")); }));
    // No seeded event falls on 20 March, so the list is empty and the entry saved below will be
    // the only one shown.
    s.setDay(QDate(2025, 3, 20));
    s.crud()->addButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] {
        d = s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog"));
        return d && d->isVisible();
    }));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("field_date"))->text(), QStringLiteral("2025-03-20"));
    d->findChild<QLineEdit*>(QStringLiteral("field_title"))->setText(QStringLiteral("Hufschmied"));
    tests::saveScreenshot(d, QStringLiteral("calendar_event_dialog"));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    // The length turns to 1 once the new event is saved and passes the filter for the selected
    // day, which makes index 0 below the new entry.
    ASSERT_TRUE(tests::waitUntil([&] { return s.crud()->shownIds().size() == 1; }));
    const Doc& e = repo->collection("events").at(s.crud()->shownIds()[0]);
    // The kind was not touched in the dialog, so it comes from the defaults the screen handed
    // over.
    EXPECT_EQ(str(e, "kind"), "Sonstiges");
    EXPECT_EQ(str(e, "date"), "2025-03-20");
    EXPECT_EQ(str(e, "staffId"), "");
    EXPECT_FALSE(e.contains("staffName"));  // no member list without a cloud client
}

// The care entries of the day are named in the chosen language (the stored type
// is the German word: "Sonstiges" stood in a Swedish calendar).
TEST_F(CalendarTest, CareEntriesNamedInTheChosenLanguage) {
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("calendar_lang")));
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    AppSettings::instance().setLang("en");
    seed();
    // Built after the language is set, because the card titles are finished texts that do not
    // change on their own afterwards.
    CalendarScreen s(*repo);
    s.resize(460, 1200);
    s.show();
    const QStringList titles = cardTitles(&s);
    EXPECT_TRUE(titles.contains(QStringLiteral("Feeding · Aki  07:00"))) << titles.join(" | ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Medication (Metacam) · Aki"))) << titles.join(" | ").toStdString();
    // The settings are one instance shared by all tests, so the language and the assets directory
    // are put back here.
    AppSettings::instance().resetForTests();
    AppSettings::instance().setAssetsDir({});
}
