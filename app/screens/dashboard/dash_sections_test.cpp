// The rows of the dashboard's sections over a repository on a temporary store.
#include "dashboard_fixture.h"

#include "backup/backup_store.h"
#include "core/settings.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "screens/dashboard/dash_widgets.h"
#include "screens/handover/handover_screen.h"
#include "testing/qstring_print.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QLayout>
#include <QTextDocument>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

// Helpers that read a section back as text. The tests go through row titles and object names
// rather than stored widgets, since a write or a change of day can give a section other rows.
struct Sections : DashFixture {
    QStringList rowTitles(DashSection* s) {
        QStringList out;
        // Visibility is asked relative to the section, so it holds even where no window is on
        // screen, and rows hidden inside a closed section drop out. The titles come in the order
        // of the object tree, which the expected lists rely on.
        for (auto* r : s->body()->findChildren<DashRow*>())
            if (r->isVisibleTo(s)) out << r->titleLabel()->text();
        return out;
    }
    // The first row with exactly this title, visible or not; null where there is none. Many
    // callers dereference the result at once, so the expected title has to match to the character,
    // including the two spaces after a time.
    DashRow* rowNamed(DashSection* s, const QString& title) {
        for (auto* r : s->body()->findChildren<DashRow*>())
            if (r->titleLabel()->text() == title) return r;
        return nullptr;
    }
    QString pageName() const { return lastPage() ? lastPage()->objectName() : QString(); }
};

// A medication without a recurrence: it belongs to 07.03.2025 alone, which is the day the fixture
// treats as today. Tests that move the shown day count on it staying behind.
const char* kMed = R"({"type":"Medikament","dogId":"d1","date":"2025-03-07","time":"08:00","medName":"Metacam"})";

}  // namespace

TEST_F(Sections, DayPlanNavigationAndOtherDays) {
    as(Role::admin);
    put("dogs", "d1", R"({"name":"Aki"})");
    put("care", "c1", kMed);
    put("care", "c2", R"({"type":"Fütterung","dogId":"d1","date":"2025-03-07","recurrence":"daily"})");
    auto s = make();
    DashSection* plan = s->section("dayplan");
    ASSERT_TRUE(plan);
    EXPECT_EQ(labels(plan, "dayLabel"), QStringList{"Heute – 07.03.2025"});
    // Two care entries fall on this day, the medication and the daily feeding, yet there is one
    // button: it belongs to the medication.
    EXPECT_EQ(shown<QPushButton>(plan, "givenButton").size(), 1);
    EXPECT_TRUE(one<DashRow>(plan, "dayCloseRow"));
    EXPECT_EQ(plan->iconColor(), QColor::fromRgba(kYellow));
    EXPECT_TRUE(shown<QPushButton>(plan, "todayButton").isEmpty());

    // The shown day is an offset from today, not a date: 0 is 07.03., 1 is 08.03. and -1 is 06.03.
    // It lives outside the page, so setting it here changes the page that is already built.
    dashboard::dashDay().set(1);
    // Looked up again after the change of day, so that the checks read the section the page shows
    // now and not the one found before.
    plan = s->section("dayplan");
    EXPECT_EQ(labels(plan->titleRow(), "sectionTitle"), QStringList{"Tag 08.03.2025"});
    EXPECT_EQ(shown<QPushButton>(plan, "todayButton").size(), 1);
    EXPECT_TRUE(shown<QPushButton>(plan, "givenButton").isEmpty());
    EXPECT_FALSE(one<DashRow>(plan, "dayCloseRow"));
    EXPECT_EQ(rowTitles(plan), QStringList{"Aki Fütterung"});  // the one-off medication stays on its day
    tap(one<QPushButton>(plan, "todayButton"));
    EXPECT_EQ(dashboard::dashDay().value(), 0);

    tap(one<QToolButton>(s->section("dayplan"), "prevDay"));
    EXPECT_EQ(dashboard::dashDay().value(), -1);
    EXPECT_EQ(labels(s->section("dayplan"), "dayLabel"), QStringList{"06.03.2025"});
}

// The documents the plan, handover and tasks read are kept for the repository
// between pages: a page built later, or right after a write whose notice is
// still pending, shows what the writes left.
TEST_F(Sections, APageBuiltLaterReadsEveryWrite) {
    as(Role::admin);
    put("dogs", "d1", R"({"name":"Aki"})");
    // Builds a page and drops it at once, so the documents have been read before the writes below.
    // Without this the next page would read everything for the first time and the test would show
    // nothing about kept documents.
    make().reset();
    const std::string a = repo->add("tasks", Doc{{"title", "Futter holen"}, {"due", "2025-03-07"}});
    repo->flushChanges();  // followed while no page is open
    repo->add("tasks", Doc{{"title", "Zaun prüfen"}, {"due", "2025-03-07"}});  // its notice still pending
    {
        auto s = make();
        // Both tasks have to be there, the one whose notice went out without a page and the one
        // still waiting. The day close stands after the entries of the day.
        EXPECT_EQ(rowTitles(s->section("dayplan")), (QStringList{"Futter holen", "Zaun prüfen", "Tagesabschluss: alles synchronisieren"}));
    }
    repo->removeDoc("tasks", a);
    dashboard::dashDay().set(1);  // another day is read anew, and today's again after it
    dashboard::dashDay().set(0);
    auto s = make();
    EXPECT_EQ(rowTitles(s->section("dayplan")), (QStringList{"Zaun prüfen", "Tagesabschluss: alles synchronisieren"}));
}

TEST_F(Sections, VoidedGiveOnlyForPrivilegedRoles) {
    // The medication, its give and the voiding are put anew for every role, because as() starts
    // over with an empty repository.
    for (auto [role, shows] : {std::pair{Role::admin, true}, {Role::vet, true}, {Role::guide, false}}) {
        SCOPED_TRACE(roleName(role));
        as(role);
        put("dogs", "d1", R"({"name":"Aki"})");
        put("care", "c1", kMed);
        put("medLog", "g1", R"({"careId":"c1","dogId":"d1","date":"2025-03-07","at":"2025-03-07T07:00:00Z"})");
        // The voiding is a log entry of its own: it names the give in correctionOf and repeats
        // that give's time in voidsAt (07:00). The give no longer counts, so admin and vet get the
        // button back, while the guide does not see it.
        put("medLog", "x1", R"({"correctionOf":"g1","voidsAt":"2025-03-07T07:00:00Z","careId":"c1","dogId":"d1","date":"2025-03-07","at":"2025-03-07T08:00:00Z"})");
        auto s = make();
        EXPECT_EQ(shown<QPushButton>(s->section("dayplan"), "givenButton").size(), shows ? 1 : 0);
    }
}

TEST_F(Sections, AllDoneShowsTheEmptyTextAndTodaysDayClose) {
    as(Role::admin);
    for (const char* id : {"t1", "t2", "t3"})
        put("tasks", id, R"({"title":"Zaun","due":"2025-03-07","done":true})");
    // Done as well, but due a day later, so the next day has an entry in the store and still
    // nothing open. That leads to the other empty text further down.
    put("tasks", "t4", R"({"title":"Morgen","due":"2025-03-08","done":true})");
    auto s = make();
    DashSection* plan = s->section("dayplan");
    EXPECT_EQ(plan->emptyLabel()->text(), "Heute steht nichts an.");
    // The day close row is shown but not counted: the badge stays at 0 with one row visible.
    EXPECT_EQ(plan->badge()->text(), "0");
    EXPECT_TRUE(plan->emptyLabel()->isVisibleTo(plan));
    EXPECT_EQ(rowTitles(plan), QStringList{"Tagesabschluss: alles synchronisieren"});
    EXPECT_TRUE(one<DashRow>(plan, "dayCloseRow")) << "the day close stays on a day with nothing open";
    EXPECT_EQ(shown<QPushButton>(plan, "syncButton").size(), 1);
    tests::saveScreenshot(plan, QStringLiteral("dash_dayplan_quiet_day"));
    dashboard::dashDay().set(1);
    plan = s->section("dayplan");
    EXPECT_EQ(plan->emptyLabel()->text(), "Keine Einträge an diesem Tag.");
    EXPECT_FALSE(one<DashRow>(plan, "dayCloseRow"));
}

// Builds the section straight from a spec, without a page. The count decides between rows and
// empty text, not the length of the row list: one row is handed over in both rounds, and it is
// kept with a count of 2 and dropped with 0.
TEST_F(Sections, FootRowsShowInTheEmptyStateToo) {
    for (const int count : {0, 2}) {
        SCOPED_TRACE(count);
        SectionSpec spec;
        spec.id = "x";
        spec.count = count;
        spec.emptyText = QStringLiteral("leer");
        auto* item = new QLabel(QStringLiteral("Eintrag"));
        auto* foot = new QLabel(QStringLiteral("Fuß"));
        // QPointer turns null once the label is deleted. The section takes over the widgets of its
        // spec, so in the empty state it has to delete the rows it does not place; a plain pointer
        // could not tell that.
        QPointer<QLabel> itemGuard(item);
        spec.rows = {item};
        spec.footRows = {foot};
        DashSection section(spec, true);
        EXPECT_TRUE(foot->isVisibleTo(&section));
        EXPECT_EQ(section.body()->layout()->indexOf(foot), section.body()->layout()->count() - 1) << "below the rest";
        EXPECT_EQ(bool(itemGuard), count > 0) << "rows go in the empty state";
        // Closing hides the foot too: it stays through the empty state but not through a closed
        // section.
        section.setOpen(false);
        EXPECT_FALSE(foot->isVisibleTo(&section));
    }
}

TEST_F(Sections, PlanRowsOpenTheirScreens) {
    as(Role::admin);
    put("dogs", "d1", R"({"name":"Aki"})");
    put("care", "c1", R"({"type":"Tierarzt","dogId":"d1","date":"2025-03-07","time":"09:00"})");
    put("events", "e1", R"({"title":"Hufschmied","date":"2025-03-07","time":"11:00"})");
    // This training carries the status of one already carried out and leads to the analysis. The
    // tour at 12:00 has no status and leads to the tour overview, so two documents of the same
    // collection open different screens.
    put("trainings", "p1", R"({"date":"2025-03-07","time":"10:00","status":"durchgeführt","teamName":"Stamm"})");
    put("trainings", "p2", R"({"date":"2025-03-07","time":"12:00","kind":"Tour","tourName":"Seenrunde"})");
    auto s = make();
    DashSection* plan = s->section("dayplan");
    // Titles are the time, two spaces, then what the entry offers: dog and care type, team name,
    // event title or tour name. Sorted by time, they mix three collections.
    const std::pair<const char*, const char*> cases[] = {
        {"09:00  Aki Tierarzt", "page_DogDetailScreen"},
        {"10:00  Stamm", "page_TrainingAnalysisScreen"},
        {"11:00  Hufschmied", "page_CalendarScreen"},
        {"12:00  Seenrunde", "page_TourOverviewScreen"},
    };
    for (const auto& [title, page] : cases) {
        SCOPED_TRACE(title);
        tap(rowNamed(plan, QString::fromUtf8(title)));
        EXPECT_EQ(pageName(), page);
    }
}

TEST_F(Sections, DayCloseRowTellsTheQueue) {
    as(Role::admin);
    put("care", "c1", kMed);
    auto s = make();
    // Taken as a starting value instead of assuming 0, since the documents put before may
    // themselves be waiting. With 1 waiting here, the text after the three notes must say 4.
    const auto queued = repo->pending();
    // Finds section and row anew on each call, because an update may replace them. value(0) gives
    // an empty string where there is no subtitle, so a missing label fails the comparison instead
    // of reading past the list.
    const auto subtitle = [&] { return labels(one<DashRow>(s->section("dayplan"), "dayCloseRow"), "rowSubtitle").value(0); };
    EXPECT_EQ(subtitle(), queued > 0 ? QStringLiteral("%1 Änderung(en) ausstehend").arg(queued) : QStringLiteral("Alles synchron"));
    for (int i = 0; i < 3; ++i) repo->add("notes", Doc{{"text", "x"}});
    // Lets the pending change notices reach the page; the subtitle is read from the widget and not
    // from the repository.
    settle();
    ASSERT_EQ(repo->pending(), queued + 3);
    EXPECT_EQ(subtitle(), QStringLiteral("%1 Änderung(en) ausstehend").arg(queued + 3));
    EXPECT_EQ(shown<QPushButton>(s->section("dayplan"), "syncButton").size(), 1);
}

TEST_F(Sections, HandoverEventsNotesAndMore) {
    as(Role::admin);
    put("dogs", "d1", R"({"name":"Aki"})");
    // Obs 0 to Obs 3 are an hour apart, from 00:00 to 03:00. Newest first, three get a row and Obs
    // 0 goes into the row for one more.
    for (int i = 0; i < 4; ++i)
        put("observations", "o" + std::to_string(i),
            "{\"dogId\":\"d1\",\"text\":\"Obs " + std::to_string(i) + "\",\"at\":\"2025-03-07T0" + std::to_string(i) + ":00:00Z\"}");
    put("notes", "n1", R"({"text":"Alt","dogId":"d1","at":"2025-03-05T10:00:00Z"})");
    put("notes", "n2", R"({"text":"Neu","at":"2025-03-06T10:00:00Z"})");
    // Resolved, and the newest of the three notes: if resolved notes were let through, this one
    // would stand at the top of the notes.
    put("notes", "n3", R"({"text":"Erledigt","resolved":true,"at":"2025-03-07T10:00:00Z"})");
    auto s = make();
    DashSection* h = s->section("handover");
    // Four events, two open notes and the handover's lines.
    EXPECT_EQ(h->badge()->text(), QString::number(6 + handoverFor(*repo, zelvori::now()).size()));
    const QStringList titles = rowTitles(h);
    ASSERT_GE(titles.size(), 6);
    // Just the first six are compared, since the handover's own lines follow and depend on more
    // than this test puts.
    EXPECT_EQ(titles.mid(0, 6), (QStringList{"Aki: Obs 3", "Aki: Obs 2", "Aki: Obs 1", "1 weitere", "Neu", "Alt"}));
    EXPECT_EQ(rowNamed(h, "Alt")->subtitleLabel()->text(), "Aki");
    EXPECT_EQ(rowNamed(h, "Aki: Obs 3")->subtitleLabel()->text(), "Seit gestern · Heute");
}

TEST_F(Sections, TasksOrderLimitAndSubtitle) {
    as(Role::admin);
    put("tasks", "a", R"({"title":"Später","due":"2025-03-10"})");
    put("tasks", "b", R"({"title":"Offen"})");
    // The due date is written in the German short form, the others in ISO form. It has to be read
    // as a date to be sorted before 10.03. and to be shown as 05.03.2025.
    put("tasks", "c", R"({"title":"Überfällig","due":"5.3.2025","assigneeName":"Ben","dogName":"Aki"})");
    put("tasks", "d", R"({"title":"Heute","due":"2025-03-07"})");
    auto s = make();
    // Ordered by due date, with the undated task last.
    EXPECT_EQ(rowTitles(s->section("tasks")), (QStringList{"Überfällig", "Später", "Offen"}));
    EXPECT_EQ(rowNamed(s->section("tasks"), "Überfällig")->subtitleLabel()->text(), "Ben · Aki · fällig 05.03.2025");
    // The task due today stands in the day plan of today, in the list on another day.
    EXPECT_EQ(rowTitles(s->section("dayplan")).count("Heute"), 1);
    dashboard::dashDay().set(1);
    EXPECT_TRUE(rowTitles(s->section("tasks")).contains("Heute"));
    dashboard::dashDay().set(0);
    // On today's list there are now a, b, c and the five new ones: 8, the most that get a row
    // each. The task due today is not among them, as the day plan has it.
    for (int i = 0; i < 5; ++i) put("tasks", "x" + std::to_string(i), R"({"title":"X"})");
    EXPECT_EQ(s->section("tasks")->badge()->text(), "8");
    put("tasks", "y", R"({"title":"Y"})");
    const QStringList t = rowTitles(s->section("tasks"));
    // Nine open tasks: eight rows and the line for the one left over, which rowTitles counts as a
    // row too.
    EXPECT_EQ(t.size(), 9);
    EXPECT_EQ(t.back(), "1 weitere unter Mehr → Aufgaben");
}

TEST_F(Sections, GuideSeesNoAssigneeInTasks) {
    as(Role::guide);
    // Assigned to me1, the id of the signed-in member in these tests. The document has an assignee
    // name, but the guide's subtitle leaves it out and begins with the due date.
    put("tasks", "c", R"({"title":"Zaun","due":"2025-03-09","assigneeName":"Ben","assignee":"me1"})");
    auto s = make();
    EXPECT_EQ(rowNamed(s->section("tasks"), "Zaun")->subtitleLabel()->text(), "fällig 09.03.2025");
}

TEST_F(Sections, ABreedersOwnTasksOnlyUnderMine) {
    // A breeder's machine holds every stage task, also those given to the dog handler.
    as(Role::guide, "Mia", {"breeding"});
    put("tasks", "own", R"({"title":"Zaun","due":"2025-03-09","assignee":"me1","assigneeName":"Mia"})");
    // An empty assignee counts as free for anyone, so this task stands under the member's own. The
    // next one is given to u2 and must not show up, although it is in the same store.
    put("tasks", "free", R"({"title":"Wurmkur Wurf","due":"2025-03-10","assignee":"","brKey":"l1:worm"})");
    put("tasks", "other", R"({"title":"Ultraschall","due":"2025-03-11","assignee":"u2","assigneeName":"Ben","brKey":"p1:us"})");
    put("notes", "n1", R"({"text":"Tor offen","at":"2025-03-07T10:00:00Z"})");
    auto s = make();
    DashSection* t = s->section("tasks");
    EXPECT_EQ(labels(t->titleRow(), "sectionTitle"), QStringList{"Meine Aufgaben"});
    EXPECT_EQ(rowTitles(t), (QStringList{"Zaun", "Wurmkur Wurf"}));
    EXPECT_EQ(t->badge()->text(), "2");
    // The handover's count holds the same two tasks and not the handler's.
    const auto lines = handoverFor(*repo, zelvori::now());
    QStringList taskLines;
    for (const auto& l : lines)
        if (l.target == std::optional<std::string>("tasks")) taskLines << l.text;
    // The handover sorts differently from the section, and it adds the assignee's name where there
    // is one. The set of tasks is what has to agree, not the order.
    EXPECT_EQ(taskLines, (QStringList{"Wurmkur Wurf", "Zaun – Mia"}));
    // The badge and the link give one count: the open note and the lines.
    DashSection* h = s->section("handover");
    EXPECT_EQ(h->badge()->text(), QString::number(1 + lines.size()));
    EXPECT_TRUE(rowNamed(h, "Gesamte Übergabe öffnen (" + QString::number(1 + lines.size()) + ")"))
        << rowTitles(h).join(" | ").toStdString();
    // A manager sees every open task.
    as(Role::kennelmanager);
    // Put again because as() begins with an empty repository; that is also why the two tasks from
    // before are missing from the expected list.
    put("tasks", "other", R"({"title":"Ultraschall","due":"2025-03-11","assignee":"u2","assigneeName":"Ben","brKey":"p1:us"})");
    s = make();
    EXPECT_EQ(rowTitles(s->section("tasks")), (QStringList{"Ultraschall"}));
}

// The window runs from tomorrow up to and including the seventh day: with today at 07.03. that is
// 08.03. to 14.03. Today's event belongs to the day plan, and 15.03. is one day too far.
TEST_F(Sections, NextSevenDaysWindow) {
    as(Role::admin);
    put("events", "e0", R"({"title":"Heute","date":"2025-03-07"})");
    put("events", "e7", R"({"title":"Sieben","date":"2025-03-14","time":"09:00"})");
    put("events", "e8", R"({"title":"Acht","date":"2025-03-15"})");
    // Put last but expected first, so the order has to come from the date and not from the order
    // of writing.
    put("events", "e1", R"({"title":"Morgen","date":"2025-03-08"})");
    auto s = make();
    EXPECT_EQ(rowTitles(s->section("events")), (QStringList{"Morgen", "Sieben"}));
    EXPECT_EQ(rowNamed(s->section("events"), "Sieben")->subtitleLabel()->text(), "14.03.2025 09:00");
    tap(rowNamed(s->section("events"), "Sieben"));
    EXPECT_EQ(pageName(), "page_CalendarScreen");
}

TEST_F(Sections, DogsNeedingActionLimitsAndColour) {
    as(Role::admin);
    for (int i = 1; i <= 16; ++i) {
        char id[8];
        // Two digits with a leading zero keep the ids and names in numeric order when sorted as
        // text; "d2" would come after "d10".
        std::snprintf(id, sizeof id, "d%02d", i);
        repo->restoreDoc("dogs", id, Doc{{"name", std::string("Hund ") + id}});
    }
    // One notice for the whole batch of restored dogs.
    repo->_changed();
    for (int i = 1; i <= 10; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "d%02d", i);
        // Ten of the sixteen dogs get a status, so the badge has to say 10. Only d05 has level 2:
        // it moves ahead of d01 to d04 and turns the section's icon red.
        repo->add("opStatus", Doc{{"dogId", id}, {"level", i == 5 ? 2 : 1}});
    }
    auto s = make();
    DashSection* dogs = s->section("dogs");
    EXPECT_TRUE(dogs->isOpen());
    EXPECT_EQ(dogs->badge()->text(), "10");
    EXPECT_EQ(rowTitles(dogs).front(), "Hund d05");
    EXPECT_EQ(dogs->iconColor(), QColor::fromRgba(kRed));
    // The page goes before the second batch, so the next one decides from all sixteen dogs whether
    // the section starts open. With ten it starts open, with sixteen closed.
    s.reset();
    for (int i = 11; i <= 16; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "d%02d", i);
        repo->add("opStatus", Doc{{"dogId", id}, {"level", 1}});
    }
    s = make();
    dogs = s->section("dogs");
    EXPECT_FALSE(dogs->isOpen());
    // rowTitles skips rows that are hidden, so the section has to be opened before its rows can be
    // counted.
    dogs->setOpen(true);
    const QStringList t = rowTitles(dogs);
    // Fifteen dogs and the line for the sixteenth.
    EXPECT_EQ(t.size(), 16);
    EXPECT_EQ(t.back(), "1 weitere in der Hundeliste");
}

TEST_F(Sections, EquipmentAndStock) {
    as(Role::admin);
    put("equipment", "s1", R"({"name":"Schlitten","type":"sled","status":"needs_repair","issue":{"text":"Kufe gebrochen"}})");
    put("equipment", "c1", R"({"name":"Wagen","type":"cart","status":"out"})");
    put("equipment", "f1", R"({"name":"Futter","consumable":true,"category":"food","qty":2,"minQty":5,"unit":"kg"})");
    put("equipment", "m1", R"({"name":"Metacam","consumable":true,"category":"medication","qty":0,"minQty":5})");
    // Has 2 with a minimum of 0 and so is not short: it must stay out of the stock list. The food
    // with 2 of 5 and the empty medication are in it, the empty one first.
    put("equipment", "z1", R"({"name":"Booties","consumable":true,"category":"booties","qty":2,"minQty":0})");
    auto s = make();
    DashSection* eq = s->section("equipment");
    // Consumables are missing here: they share the collection with sleds and carts but are shown
    // under stock.
    EXPECT_EQ(rowTitles(eq), (QStringList{"Wagen", "Schlitten"}));
    EXPECT_EQ(eq->iconColor(), QColor::fromRgba(kRed));
    EXPECT_EQ(rowNamed(eq, "Schlitten")->subtitleLabel()->text(), "Reparatur nötig · Kufe gebrochen");
    DashSection* st = s->section("stock");
    EXPECT_EQ(rowTitles(st), (QStringList{"Metacam", "Futter"}));
    EXPECT_TRUE(rowNamed(st, "Metacam")->subtitleLabel()->text().startsWith("Leer · Bestand 0/5"));
    EXPECT_EQ(st->iconColor(), QColor::fromRgba(kRed));
    tap(rowNamed(eq, "Wagen"));
    EXPECT_EQ(pageName(), "page_EquipmentScreen");

    s.reset();
    as(Role::vet);
    // Short again with 2 of 5, as for the admin above, but the vet's stock list holds medication
    // only.
    put("equipment", "f1", R"({"name":"Futter","consumable":true,"category":"food","qty":2,"minQty":5})");
    put("equipment", "m1", R"({"name":"Metacam","consumable":true,"category":"medication","qty":1,"minQty":5})");
    s = make();
    EXPECT_EQ(rowTitles(s->section("stock")), QStringList{"Metacam"});
}

TEST_F(Sections, MessagesAndHeat) {
    as(Role::admin);
    put("dogs", "d1", R"({"name":"Lola","gender":"Hündin"})");
    put("care", "h1", R"({"type":"Läufigkeit","dogId":"d1","date":"2025-03-05"})");
    for (int i = 0; i < 7; ++i)
        put("messages", "m" + std::to_string(i), "{\"text\":\"N" + std::to_string(i) + "\",\"from\":\"u2\",\"fromName\":\"Ben\",\"to\":\"all\"}");
    // Moves the shown day to 11.03. to prove that the heat row does not follow it. The first day
    // counts as 1, so 05.03. to 07.03. gives day 3; counted to the shown day it would be 7.
    dashboard::dashDay().set(4);
    auto s = make();
    DashSection* m = s->section("messages");
    EXPECT_EQ(m->badge()->text(), "7");
    // Five rows for seven messages, while the badge keeps the full number.
    EXPECT_EQ(rowTitles(m).size(), 5);
    EXPECT_EQ(rowNamed(m, "N0")->subtitleLabel()->text(), "Von Ben");
    DashSection* heat = s->section("heat");
    ASSERT_TRUE(heat);
    EXPECT_EQ(rowNamed(heat, "Lola")->subtitleLabel()->text(), "Läufigkeit (Tag 3)");

    // The sender line follows the member's language.
    auto& settings = AppSettings::instance();
    settings.setSettingsDir(tests::tempDir(QStringLiteral("dash_messages_fr")));
    settings.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    settings.load();
    settings.setLang("fr");
    auto french = make();
    const QString from = rowNamed(french->section("messages"), "N0")->subtitleLabel()->text();
    // Put back before the comparison. The text was copied out of the label first, so the check no
    // longer needs the French settings, and later tests start in the default language.
    settings.setAssetsDir({});
    settings.resetForTests();
    EXPECT_EQ(from, "De Ben");
}

// Checks nothing by itself: it fills every section with plausible data and saves pictures of a
// wide admin page and a narrow, dark guide page.
TEST_F(Sections, WholeDashboardScreenshots) {
    as(Role::admin, "Anna");
    const char* names[] = {"Aki", "Balu", "Cora", "Dina", "Emil", "Finn"};
    // Genders alternate, starting with a male, which makes d4 a female; the heat entry below
    // refers to her.
    for (int i = 0; i < 6; ++i)
        repo->restoreDoc("dogs", "d" + std::to_string(i + 1), Doc{{"name", names[i]}, {"gender", i % 2 ? "Hündin" : "Rüde"}});
    repo->restoreDoc("care", "c1", j(kMed));
    // Began on 01.03. and repeats daily, so it is also due on the shown day.
    repo->restoreDoc("care", "c2", j(R"({"type":"Fütterung","dogId":"d2","date":"2025-03-01","time":"07:00","recurrence":"daily","note":"Nassfutter"})"));
    repo->restoreDoc("care", "h1", j(R"({"type":"Läufigkeit","dogId":"d4","date":"2025-03-05"})"));
    repo->restoreDoc("events", "e1", j(R"({"title":"Hufschmied","date":"2025-03-07","time":"15:00"})"));
    repo->restoreDoc("events", "e2", j(R"({"title":"Impftermin Tierarzt","date":"2025-03-10","time":"10:30"})"));
    repo->restoreDoc("tasks", "t1", j(R"({"title":"Zaun reparieren","due":"2025-03-05","assigneeName":"Ben"})"));
    repo->restoreDoc("tasks", "t2", j(R"({"title":"Futter bestellen","due":"2025-03-07"})"));
    repo->restoreDoc("observations", "o1", j(R"({"dogId":"d3","text":"hinkt leicht","severity":"problem","at":"2025-03-06T16:20:00Z"})"));
    repo->restoreDoc("notes", "n1", j(R"({"text":"Cora nur kurze Runden","dogId":"d3","at":"2025-03-06T18:00:00Z"})"));
    repo->restoreDoc("equipment", "s1", j(R"({"name":"Schlitten 2","type":"sled","status":"needs_repair","issue":"Kufe gebrochen"})"));
    repo->restoreDoc("equipment", "f1", j(R"({"name":"Trockenfutter","consumable":true,"category":"food","qty":0,"minQty":5,"unit":"kg"})"));
    repo->restoreDoc("messages", "m1", j(R"({"text":"Futter ist da","from":"u2","fromName":"Ben","to":"all"})"));
    repo->_changed();
    repo->add("opStatus", j(R"({"dogId":"d3","level":1})"));
    auto admin = make(true, 1280, 1300);
    settle();
    tests::saveScreenshot(admin.get(), QStringLiteral("dashboard_sections_admin_wide"));

    admin.reset();
    applyZelvTheme(ThemeMode::dark, 1.0);
    as(Role::guide, "Ben");
    for (int i = 0; i < 4; ++i) repo->restoreDoc("dogs", "d" + std::to_string(i + 1), Doc{{"name", names[i]}, {"gender", "Hündin"}});
    // Lasts from 06.03. to 08.03.: a tour that began yesterday and covers today.
    repo->restoreDoc("trainings", "p1", j(R"({"date":"2025-03-06","dateEnd":"2025-03-08","kind":"Tour","tourName":"Seenrunde","time":"09:00"})"));
    repo->restoreDoc("tasks", "t1", j(R"({"title":"Geschirre prüfen","due":"2025-03-09"})"));
    repo->restoreDoc("care", "h1", j(R"({"type":"Läufigkeit","dogId":"d2","date":"2025-03-05"})"));
    repo->restoreDoc("messages", "m2", j(R"({"text":"Tor klemmt","from":"u3","fromName":"Eva","to":"me1"})"));
    repo->_changed();
    auto guide = make(true, 600, 1900);
    settle();
    tests::saveScreenshot(guide.get(), QStringLiteral("dashboard_sections_guide_narrow"));
    // The theme applies to the whole application, so it is set back to light for the tests that
    // follow.
    applyZelvTheme(ThemeMode::light, 1.0);
}

TEST_F(Sections, PreparationByRoleAndDay) {
    // Covers yesterday, today and tomorrow. A section missing on one of these days is therefore
    // down to role and day, not to the lack of a tour.
    const char* tour = R"({"date":"2025-03-06","dateEnd":"2025-03-08","kind":"Tour","tourName":"Seenrunde"})";
    as(Role::guide);
    put("trainings", "p1", tour);
    auto s = make();
    ASSERT_TRUE(s->section("prep"));
    EXPECT_EQ(labels(s->section("prep")->titleRow(), "sectionTitle"), QStringList{"Meine Touren: Hunde"});
    s.reset();
    as(Role::doghandler);
    put("trainings", "p1", tour);
    s = make();
    // The dog handler has no such section today but gets it on the days around it; the guide has
    // it today, under another title.
    EXPECT_FALSE(s->section("prep"));
    for (int day : {-1, 1}) {
        dashboard::dashDay().set(day);
        // Stops the test here when the section is missing, because the next line dereferences it.
        ASSERT_TRUE(s->section("prep")) << day;
        EXPECT_EQ(labels(s->section("prep")->titleRow(), "sectionTitle"), QStringList{"Teams vorbereiten"});
    }
}

TEST_F(Sections, PreparationRowsDrawEveryCharacter) {
    // The app's own pictograms (a sled) are in no font: shown as characters they are empty boxes.
    as(Role::guide);
    put("equipment", "e1", R"({"name":"Schlitten Eins","type":"sled"})");
    put("equipment", "e2", R"({"name":"Wagen","type":"cart"})");
    put("trainings", "p1", R"({"date":"2025-03-07","kind":"Tour","tourName":"Seenrunde","equipIds":["e1","e2"]})");
    auto s = make();
    DashSection* prep = s->section("prep");
    ASSERT_TRUE(prep);
    QStringList undrawable, shownTexts;
    for (auto* l : prep->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(s.get())) continue;
        QString shown = l->text();
        // Decides as QLabel does: an AutoText label is treated as rich text when its content looks
        // like it. Otherwise the tags themselves would be checked as if they were shown.
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
            QTextDocument doc;
            doc.setHtml(shown);
            shown = doc.toPlainText();  // an image stands as U+FFFC
        }
        shownTexts << shown;
        const QFontMetrics fm(l->font());
        // Goes through whole code points. In UTF-16 an emoji is two surrogates, and neither could
        // be looked up in a font.
        for (char32_t cp : shown.toUcs4())
            if (cp != 0xFFFC && !QChar::isSpace(cp) && !fm.inFontUcs4(cp))
                undrawable << QString::number(cp, 16) + " in " + shown;
    }
    EXPECT_TRUE(undrawable.isEmpty()) << undrawable.join("; ").toStdString();
    // The equipment line still names both, each led by its icon.
    const auto rowIt = std::find_if(shownTexts.begin(), shownTexts.end(), [](const QString& t) { return t.contains("Schlitten Eins"); });
    ASSERT_NE(rowIt, shownTexts.end());
    // U+FFFC right before each name shows that the icon is an image in the text. Without this
    // check, a line that simply lost its icons would pass the font test above.
    EXPECT_TRUE(rowIt->contains(QString(QChar(0xFFFC)) + " Schlitten Eins, " + QChar(0xFFFC) + " Wagen")) << rowIt->toStdString();
    tests::saveScreenshot(prep, "dash_prep_sled");
}

TEST_F(Sections, DailyBackupOnceEvenWhenTheDayIsDone) {
    const QString dir = tests::tempDir(QStringLiteral("dash_backups"));
    backup::setBackupsDir(dir);
    setKennelId("k1");
    // Opens the store anew on each call and counts what lies in the folder, so the number does not
    // depend on what a page remembers.
    const auto autos = [] {
        int n = 0;
        for (const auto& m : backup::openBackupStore().list()) n += m.kind == "auto";
        return n;
    };
    as(Role::admin);
    put("dogs", "d1", R"({"name":"Aki"})");
    // The only task is done, so the day plan is in its empty state; the backup has to be made all
    // the same.
    put("tasks", "t1", R"({"title":"Zaun","due":"2025-03-07","done":true})");
    {
        auto s = make();
        EXPECT_EQ(s->section("dayplan")->emptyLabel()->text(), "Heute steht nichts an.");
        EXPECT_EQ(autos(), 1);
        // Showing the page again and rebuilding it are further occasions for a backup on the same
        // day. So are the second page and the guide's page below, and the count must stay at 1
        // through all of them.
        s->hide();
        s->show();
        s->rebuild();
    }
    auto again = make();
    EXPECT_EQ(autos(), 1);
    as(Role::guide);
    put("dogs", "d1", R"({"name":"Aki"})");
    again = make();
    EXPECT_EQ(autos(), 1);
    // Folder and kennel id are held outside the fixture and would carry over into later tests.
    backup::setBackupsDir({});
    resetKennelId();
}

// What a test writes without a folder of its own (the daily backup, settings,
// a store) stays out of the user's data folder.
TEST(TestData, StaysOutOfTheUsersDataFolder) {
    // The slash at the end limits the match to paths inside the folder: with "/home/a/data/" a
    // neighbour such as "/home/a/data-test" does not count as being in it.
    const QString users = tests::userDataFolder() + QLatin1Char('/');
    EXPECT_FALSE(backup::backupsDir().startsWith(users)) << backup::backupsDir().toStdString();
    EXPECT_FALSE(LocalStore::directory({}).startsWith(users)) << LocalStore::directory({}).toStdString();
    EXPECT_FALSE(AppSettings::instance().settingsDir().startsWith(users)) << AppSettings::instance().settingsDir().toStdString();
}
