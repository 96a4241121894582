/*
 * Checks the dashboard as a user meets it: the fixture picks a role and fills a repository, make()
 * builds the page at a given size, and the tests tap its widgets and read back labels, counters
 * and opened pages. The order matters: as() comes first, then the documents, then make(); later
 * changes have to be reported to the page before it is read again. Parts of the page are replaced
 * when their data changes, so widgets are looked up anew after a change. The shown day, the dog
 * list filter and the hidden flag of the getting-started card live outside the page and carry over
 * between pages. Unless a test pins another time, today is 2025-03-07.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "screens/dashboard/dashboard_fixture.h"
#include "screens/dashboard/dog_count_card.h"
#include "screens/dogs/dogs_screen.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

using Dashboard = DashFixture;

// Looks the card up on each call, because an update may have replaced it since the last one. A
// page without a card gives an empty list, which then fails the comparison instead of crashing the
// test.
QStringList chipTexts(DashboardScreen& s) {
    QStringList out;
    auto* card = s.body()->findChild<DogCountCard*>();
    if (!card) return out;
    for (auto* b : card->chips()) out << b->text();
    return out;
}

// Finds a chip by the start of its text, as the rest holds counts and names; the first match wins
// and no match gives null. The page must have a count card when this is called.
QPushButton* chip(DashboardScreen& s, const QString& startsWith) {
    auto* card = s.body()->findChild<DogCountCard*>();
    for (auto* b : card->chips())
        if (b->text().startsWith(startsWith)) return b;
    return nullptr;
}

// Accepts a null button and returns an empty text for it, so a missing button shows up as a text
// mismatch.
QString actionText(QPushButton* b) {
    auto* l = b ? b->findChild<QLabel*>(QStringLiteral("actionText")) : nullptr;
    return l ? l->text() : QString();
}

}  // namespace

// Of the five dogs two count: Aki, who has no status at all, and Balu, who is active. Given away,
// deceased and lent dogs are in no tile, otherwise green would read more than 1.
TEST_F(Dashboard, TilesCountDogsInServiceAndSetAFrozenFilter) {
    as(Role::admin);
    put("dogs", "a", R"({"name":"Aki"})");
    put("dogs", "b", R"({"name":"Balu","status":"Aktiv"})");
    put("dogs", "c", R"({"name":"Cora","status":"Abgegeben"})");
    put("dogs", "d", R"({"name":"Dina","status":"Verstorben"})");
    put("dogs", "e", R"({"name":"Emil","status":"Ausgeliehen"})");
    // Level 1 moves Balu to yellow. Aki has no such document and stays green, which gives 1, 1 and
    // 0.
    repo->add("opStatus", j(R"({"dogId":"b","level":1})"));
    auto s = make();
    // A missing tile reads "none", so it can't be mistaken for a tile that counts 0.
    auto count = [&](const char* tile) {
        auto* t = s->body()->findChild<DashTile*>(QString::fromLatin1(tile));
        return t ? t->countLabel()->text() : QStringLiteral("none");
    };
    EXPECT_EQ(count("tile_green"), "1");
    EXPECT_EQ(count("tile_yellow"), "1");
    EXPECT_EQ(count("tile_red"), "0");
    auto* green = s->body()->findChild<DashTile*>(QStringLiteral("tile_green"));
    EXPECT_EQ(green->size(), QSize(270, 84));
    EXPECT_EQ(green->textLabel()->text(), "Einsatzbereit");

    // No red dog: a filter that accepts none, and still the dog list.
    tap(s->body()->findChild<DashTile*>(QStringLiteral("tile_red")));
    EXPECT_EQ(dogsCalls, 1);
    auto filter = dogs::dogListFilter().value();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->icon(), "🔴");
    EXPECT_EQ(filter->text(), "Nicht einsatzbereit");
    // Asks the filter directly for each stored dog, those out of service included; a filter that
    // is set but matches nothing must not act like no filter.
    for (const char* id : {"a", "b", "c", "d", "e"}) EXPECT_FALSE(filter->test(id, repo->dogs().at(id))) << id;

    tap(s->body()->findChild<DashTile*>(QStringLiteral("tile_yellow")));
    EXPECT_EQ(dogsCalls, 2);
    filter = dogs::dogListFilter().value();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->text(), "Beobachten");
    EXPECT_TRUE(filter->test("b", repo->dogs().at("b")));
    EXPECT_FALSE(filter->test("a", repo->dogs().at("a")));

    // Aki turns yellow: the tile follows, the filter does not.
    repo->add("opStatus", j(R"({"dogId":"a","level":1})"));
    // Delivers the pending change to the page before the tile is read.
    repo->flushChanges();
    EXPECT_EQ(count("tile_yellow"), "2");
    // The filter keeps the dogs that were yellow at the moment of the tap. Aki was green then, so
    // she stays out although the tile now counts her.
    EXPECT_FALSE(dogs::dogListFilter().value()->test("a", repo->dogs().at("a")));
}

// Ten of the twelve dogs remain: d11 has a date of death and d12 is given away. Pause (d3) and
// Senior (d4) leave 8 active.
TEST_F(Dashboard, CountCardTotalsChipsAndTheirDogList) {
    as(Role::admin);
    // Twelve dogs, one deceased, one given away; a pen holds two of them.
    for (int i = 1; i <= 12; ++i) {
        // Odd numbers are male and even ones female, so d1 to d10 split into 5 and 5, and the two
        // dogs that drop out take one of each.
        Doc dog = {{"name", "Hund " + std::to_string(i)}, {"gender", i % 2 ? "Rüde" : "Hündin"}};
        if (i == 3) dog["status"] = "Pause";
        if (i == 4) dog["status"] = "Senior";
        // No status is set here: the date of death alone must take the dog out of the total.
        if (i == 11) dog["death"] = "2024-12-01";
        if (i == 12) dog["status"] = "Abgegeben";
        repo->restoreDoc("dogs", "d" + std::to_string(i), dog);
    }
    // Two of the ten dogs have a pen, so the chip for dogs without one must read 8.
    put("pens", "p1", R"({"name":"Zwinger 1","dogIds":["d1","d2"]})");
    auto s = make();
    EXPECT_EQ(s->body()->findChild<DogCountCard*>()->totalLabel()->text(), "10");
    // Aktiv, Pause, Senior, Rüden, Hündinnen, the pen, Ohne Bereich.
    EXPECT_EQ(chipTexts(*s), (QStringList{"✅ 8 Aktiv", "⏸ 1 Pause", "🧓 1 Senior", "♂ 5 Rüden", "+3 weitere ›"}));
    tap(chip(*s, "+3"));
    // Seven chips plus the one that folds them again make eight; folded, four are shown and the
    // rest is summed up as +3.
    EXPECT_EQ(chipTexts(*s), (QStringList{"✅ 8 Aktiv", "⏸ 1 Pause", "🧓 1 Senior", "♂ 5 Rüden", "♀ 5 Hündinnen",
                                          "🏠 2 Zwinger 1", "❔ 8 Ohne Bereich", "‹ weniger"}));
    repo->_changed();  // a sync run keeps the card open
    EXPECT_EQ(chipTexts(*s).size(), 8);

    // The pen chip opens the dog list on that pen's dogs; the number on all of them.
    DogsScreen list(repo.get(), repo->membership());
    tap(chip(*s, "🏠"));
    EXPECT_EQ(dogsCalls, 1);
    ASSERT_TRUE(dogs::dogListFilter().value());
    // The list was made before the tap and shares only the filter and the repository with the
    // dashboard, so its two rows show that it follows a filter set later.
    EXPECT_EQ(list.rows()->rowCount(), 2);
    EXPECT_TRUE(list.filterBanner()->isVisibleTo(&list));
    tap(s->body()->findChild<DogCountCard*>()->header());
    EXPECT_EQ(dogsCalls, 2);
    // The header clears the filter instead of setting one that matches everything; the list then
    // shows its own ten dogs, without d11 and d12.
    EXPECT_FALSE(dogs::dogListFilter().value());
    EXPECT_EQ(list.rows()->rowCount(), 10);

    tap(chip(*s, "‹"));
    // Folded again: four chips and the one for the remaining three.
    EXPECT_EQ(chipTexts(*s).size(), 5);
}

// Pins the limit from both sides: with five chips the fifth is folded away as +1, with exactly
// four they all stand and no more chip appears.
TEST_F(Dashboard, MoreChipOnlyPastFourAndNoPenChipsWithoutPens) {
    struct Case {
        const char* what;
        std::vector<const char*> dogs;
        QStringList collapsed;
        // Zero marks a case without a more chip, and the tap is skipped.
        int expanded;  // chips after "weitere" was tapped, the less chip included
    };
    const Case cases[] = {
        {"five chips", {R"({"status":"Aktiv","gender":"Rüde"})", R"({"status":"Pause","gender":"Hündin"})", R"({"status":"Senior"})"},
         {"✅ 1 Aktiv", "⏸ 1 Pause", "🧓 1 Senior", "♂ 1 Rüde", "+1 weitere ›"}, 6},
        {"exactly four", {R"({"status":"Aktiv","gender":"Rüde"})", R"({"status":"Pause","gender":"Hündin"})"},
         {"✅ 1 Aktiv", "⏸ 1 Pause", "♂ 1 Rüde", "♀ 1 Hündin"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must start an empty kennel for each case: a senior dog d3 left over from the first would
        // add a chip to the second.
        as(Role::admin);
        int n = 0;
        for (const char* d : c.dogs) put("dogs", "d" + std::to_string(++n), d);
        auto s = make();
        EXPECT_EQ(chipTexts(*s), c.collapsed);
        // Without pens, a chip saying that every dog lacks one would tell nothing, so both kinds
        // have to be missing.
        for (const auto& t : chipTexts(*s)) EXPECT_FALSE(t.startsWith(QStringLiteral("🏠")) || t.contains(QStringLiteral("Ohne Bereich")));
        if (c.expanded) {
            tap(chip(*s, "+"));
            EXPECT_EQ(chipTexts(*s).size(), c.expanded);
            EXPECT_EQ(chipTexts(*s).back(), "‹ weniger");
        }
    }
}

TEST_F(Dashboard, AbsenceLineCountsTodayOnly) {
    as(Role::admin);
    auto s = make();
    // With nobody absent the line is left out rather than showing a zero.
    EXPECT_TRUE(labels(s->body(), "absenceLine").isEmpty());
    put("absences", "a1", R"({"uid":"u1","from":"2025-03-06","to":"2025-03-08"})");
    put("absences", "a9", R"({"uid":"u9","from":"2025-03-08","to":"2025-03-12"})");  // from tomorrow
    EXPECT_EQ(labels(s->body(), "absenceLine"), QStringList{"🚫 1 Person heute nicht verfügbar"});
    // On the 8th the absence a9 has begun too, so a line that followed the shown day would now
    // read 2.
    dashboard::dashDay().set(1);  // tomorrow shown: still today's absences
    EXPECT_EQ(labels(s->body(), "absenceLine"), QStringList{"🚫 1 Person heute nicht verfügbar"});
    // No end date: it still counts on its first day. The next one ends today, so the last day
    // belongs to the absence; with a1 that makes three.
    put("absences", "a2", R"({"uid":"u2","from":"2025-03-07"})");
    put("absences", "a3", R"({"uid":"u3","from":"2025-03-01","to":"2025-03-07"})");
    EXPECT_EQ(labels(s->body(), "absenceLine"), QStringList{"🚫 3 Personen heute nicht verfügbar"});
}

// Two of the four messages count as new for me1: m1 to everyone and m2 to me1. One already read by
// me1 and one written by me1 don't.
TEST_F(Dashboard, ActionButtons) {
    as(Role::guide);
    put("messages", "m1", R"({"text":"Hallo","from":"u2","to":"all"})");
    put("messages", "m2", R"({"text":"Futter?","from":"u2","to":"me1"})");
    put("messages", "m3", R"({"text":"gelesen","from":"u2","to":"all","readBy":{"me1":true}})");
    put("messages", "m4", R"({"text":"von mir","from":"me1","to":"all"})");
    auto s = make(true);
    auto* message = s->body()->findChild<QPushButton*>(QStringLiteral("messageButton"));
    EXPECT_EQ(actionText(message), "Nachricht senden · 2 neu");
    EXPECT_EQ(labels(message, "actionBadge"), QStringList{"2"});
    EXPECT_GE(message->minimumWidth(), 190);
    EXPECT_GE(message->minimumHeight(), 60);
    tap(message);
    ASSERT_TRUE(lastPage());
    EXPECT_EQ(lastPage()->objectName(), "page_MessagesScreen");
    // The opened page lists its arguments as text in this label, which is how the test sees that
    // it was asked to start with composing.
    EXPECT_TRUE(lastPage()->findChild<QLabel*>(QStringLiteral("placeholderArgs"))->text().contains("compose: true"));

    auto* work = s->body()->findChild<QPushButton*>(QStringLiteral("workModeButton"));
    EXPECT_EQ(actionText(work), "Outdoor Modus öffnen");
    tap(work);
    EXPECT_EQ(workCalls, 1);
    auto* emergency = s->body()->findChild<QPushButton*>(QStringLiteral("emergencyButton"));
    EXPECT_EQ(actionText(emergency), "Notfall");
    EXPECT_TRUE(emergency->styleSheet().contains("#e0715a"));
    EXPECT_TRUE(emergency->findChild<QLabel*>(QStringLiteral("actionText"))->styleSheet().contains("#ffffff"));
    tap(emergency);
    EXPECT_EQ(lastPage()->objectName(), "page_EmergencyScreen");

    repo->patch("messages", "m1", j(R"({"readBy":{"me1":true}})"));
    repo->patch("messages", "m2", j(R"({"readBy":{"me1":true}})"));
    repo->flushChanges();
    // Looked up again, since the change may have put a new button in place of the one found above.
    message = s->body()->findChild<QPushButton*>(QStringLiteral("messageButton"));
    EXPECT_EQ(actionText(message), "Nachricht senden");
    EXPECT_TRUE(labels(message, "actionBadge").isEmpty());

    // Without a work-mode callback the button must not exist at all, not just be disabled.
    auto plain = make(false);
    EXPECT_FALSE(plain->body()->findChild<QPushButton*>(QStringLiteral("workModeButton")));
}

// The sled already settles the vehicle step. The demo dog doesn't settle the dog step, as its id
// starts with demo_, so the card still shows with one step done and one open.
TEST_F(Dashboard, GettingStartedCardUntilOwnDogAndVehicle) {
    as(Role::admin);
    put("equipment", "e1", R"({"name":"Schlitten","type":"sled"})");
    put("dogs", "demo_1", R"({"name":"Demo"})");
    auto s = make();
    auto* card = one<QWidget>(s->body(), "startCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(labels(card, "startTitle"), QStringList{"Erste Schritte"});
    auto* vehicle = one<QWidget>(card, "start_vehicle");
    auto* dogStep = one<QWidget>(card, "start_dogs");
    ASSERT_TRUE(vehicle && dogStep);
    auto* vehicleTitle = one<QLabel>(vehicle, "stepTitle");
    EXPECT_EQ(vehicleTitle->text(), "Erstes Fahrzeug anlegen");
    EXPECT_TRUE(vehicleTitle->font().strikeOut());
    EXPECT_FALSE(one<QLabel>(vehicle, "stepChevron"));
    EXPECT_FALSE(one<QLabel>(dogStep, "stepTitle")->font().strikeOut());
    EXPECT_TRUE(one<QLabel>(dogStep, "stepChevron"));
    tap(vehicle);  // done: no action
    EXPECT_TRUE(pushed.empty());
    tap(dogStep);
    EXPECT_EQ(dogsCalls, 1);
    tap(one<QWidget>(card, "start_team"));
    // One page in total: the dog step ran the dashboard's callback and pushed nothing, while the
    // team step pushes its page itself.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed.back()->objectName(), "page_MembersScreen");
    EXPECT_EQ(one<QLabel>(pushed.back(), "pageTitle")->text(), "Personal");

    // The first own dog ends it; with only demo dogs again it is back.
    repo->save(std::nullopt, j(R"({"name":"Balu"})"));
    repo->flushChanges();
    EXPECT_FALSE(one<QWidget>(s->body(), "startCard"));
    // The dog was saved without an id, so the repository chose one. It is found as the first id
    // that doesn't begin with demo_.
    const std::string own = [&] {
        for (const auto& [id, d] : repo->dogs())
            if (id.rfind("demo_", 0) != 0) return id;
        return std::string();
    }();
    repo->remove(own);
    repo->flushChanges();
    ASSERT_TRUE(one<QWidget>(s->body(), "startCard"));

    // Hidden until the program ends, also on a dashboard built afresh.
    tap(one<QPushButton>(one<QWidget>(s->body(), "startCard"), "startHide"));
    EXPECT_TRUE(dashboard::startHidden().value());
    EXPECT_FALSE(one<QWidget>(s->body(), "startCard"));
    // Only the demo dog is left, so the card would be due again; the new page leaves it out solely
    // because of the flag, which outlives the first page.
    s.reset();
    auto again = make();
    EXPECT_FALSE(one<QWidget>(again->body(), "startCard"));
}

// With an empty kennel the vehicle step is still open, so unlike the finished step in the test
// above its tap leads somewhere.
TEST_F(Dashboard, VehicleStepOpensTheEquipmentPage) {
    as(Role::kennelmanager);
    auto s = make();
    tap(one<QWidget>(s->body(), "start_vehicle"));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed.back()->objectName(), "page_EquipmentScreen");
    EXPECT_EQ(one<QLabel>(pushed.back(), "pageTitle")->text(), "Equipment & Wartung");
    EXPECT_TRUE(pushed.back()->findChild<QLabel*>(QStringLiteral("placeholderArgs"))->text().contains("search: "));
}

TEST_F(Dashboard, RecentLeaveDecisionsFor72Hours) {
    as(Role::guide);
    // Builds a UTC time stamp counted back from the pinned now(), so the age in hours doesn't
    // depend on the local time zone or on when the test runs.
    const auto decided = [](int hoursAgo) { return now().toUTC().addSecs(-hoursAgo * 3600).toString(Qt::ISODateWithMs).toStdString(); };
    Doc request = j(R"({"uid":"me1","kind":"vacation","status":"approved","from":"2026-04-06","to":"2026-04-10","decisionNote":"Viel Spaß"})");
    request["decidedAt"] = decided(71);
    repo->restoreDoc("leaveRequests", "l1", request);
    // A fresher decision, but for another member: the single card expected below shows that only
    // one's own are announced.
    repo->restoreDoc("leaveRequests", "l2", j(R"({"uid":"u2","status":"approved","from":"2026-04-06","to":"2026-04-10","decidedAt":")" + decided(1) + "\"}"));
    repo->_changed();
    auto s = make();
    const auto cards = shown<QWidget>(s->body(), "decisionCard");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(labels(cards[0], "cardTitle"), QStringList{"Urlaub 06.04.2026 – 10.04.2026: genehmigt"});
    EXPECT_EQ(labels(cards[0], "cardSubtitle"), QStringList{"„Viel Spaß“"});
    EXPECT_TRUE(cards[0]->property("approved").toBool());
    EXPECT_TRUE(cards[0]->styleSheet().contains("rgba(47,143,99,41)"));
    tap(cards[0]);
    ASSERT_TRUE(lastPage());
    EXPECT_EQ(lastPage()->objectName(), "page_MyLeaveScreen");

    pinNow(now().addSecs(2 * 3600));  // now 73 hours
    // Moving the clock alters no document, so the page is told of a change to make it look at the
    // ages again: 71 + 2 = 73 hours is past the limit of 72.
    repo->_changed();
    EXPECT_TRUE(shown<QWidget>(s->body(), "decisionCard").isEmpty());
}

TEST_F(Dashboard, OpenLeaveRequestsCardForManagers) {
    as(Role::admin);
    put("leaveRequests", "l1", R"({"uid":"u2","status":"pending","from":"2025-04-01","to":"2025-04-02"})");
    // A request without a status counts as pending, so together with l1 two are open; the rejected
    // l3 isn't counted.
    put("leaveRequests", "l2", R"({"uid":"u3","from":"2025-04-03","to":"2025-04-04"})");
    put("leaveRequests", "l3", R"({"uid":"u3","status":"rejected","from":"2025-04-03","to":"2025-04-04"})");
    auto s = make();
    auto* card = one<QWidget>(s->body(), "openLeaveCard");
    ASSERT_TRUE(card);
    EXPECT_EQ(labels(card, "cardTitle"), QStringList{"2 Urlaubsantrag wartet auf Entscheidung"});
    EXPECT_EQ(labels(card, "cardSubtitle"), QStringList{"Offene Anträge entscheiden"});
    tap(card);
    ASSERT_TRUE(lastPage());
    EXPECT_EQ(lastPage()->objectName(), "page_LeaveInboxScreen");
    // Approved and withdrawn both close a request, and with none left open the card has to go.
    put("leaveRequests", "l1", R"({"uid":"u2","status":"approved","from":"2025-04-01","to":"2025-04-02"})");
    put("leaveRequests", "l2", R"({"uid":"u3","status":"withdrawn","from":"2025-04-03","to":"2025-04-04"})");
    EXPECT_FALSE(one<QWidget>(s->body(), "openLeaveCard"));
}

// The limit itself belongs to the wide layout: 900 is side by side, 899 is stacked, and going back
// to 900 restores the columns.
TEST_F(Dashboard, ColumnsSideBySideFrom900) {
    as(Role::admin);
    auto s = make(true, 900);
    EXPECT_TRUE(s->sideBySide());
    EXPECT_EQ(s->leftColumn()->geometry().top(), s->rightColumn()->geometry().top());
    s->resize(899, 900);
    // Lets the resize and the layout it triggers run before positions are read.
    QApplication::processEvents();
    EXPECT_FALSE(s->sideBySide());
    // Stacked, the left column comes first and the right one starts below its last line.
    EXPECT_LT(s->leftColumn()->geometry().bottom(), s->rightColumn()->geometry().top());
    s->resize(900, 900);
    QApplication::processEvents();
    EXPECT_TRUE(s->sideBySide());
}

// What each role sees, with a kennel that makes every role-bound element due.
TEST_F(Dashboard, WhatEachRoleSees) {
    struct Case {
        const char* what;
        std::optional<Role> role;
        // The flag for work goes both ways: it decides whether make() gets a work-mode callback
        // and is what the button check expects. The others are expectations only.
        bool work, start, openLeave, decisions, equipment, stock;
        const char* tasksTitle;
    };
    const Case cases[] = {
        {"admin", Role::admin, true, true, true, false, true, true, "Offene Aufgaben"},
        {"kennel manager", Role::kennelmanager, true, true, true, false, true, true, "Offene Aufgaben"},
        {"guide", Role::guide, true, false, false, true, true, true, "Meine Aufgaben"},
        {"dog handler", Role::doghandler, true, false, false, true, true, true, "Meine Aufgaben"},
        {"guide and dog handler", Role::guidehandler, true, false, false, true, true, true, "Meine Aufgaben"},
        {"vet", Role::vet, false, false, false, false, false, true, "Meine Aufgaben"},
        {"other", Role::other, false, false, false, false, false, false, "Meine Aufgaben"},
        {"no membership", std::nullopt, false, false, false, false, false, false, "Meine Aufgaben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        as(c.role);
        put("leaveRequests", "l1", R"({"uid":"u2","status":"pending","from":"2025-04-01","to":"2025-04-02"})");
        Doc mine = j(R"({"uid":"me1","status":"approved","from":"2025-04-01","to":"2025-04-02"})");
        // Decided an hour ago, so the decision is recent for every role. Admin and kennel manager
        // still expect no card for it; they get the card of open requests instead.
        mine["decidedAt"] = now().toUTC().addSecs(-3600).toString(Qt::ISODateWithMs).toStdString();
        repo->restoreDoc("leaveRequests", "l2", mine);
        repo->_changed();
        // The shell passes the work mode only to the roles that may use it.
        auto s = make(c.work);
        EXPECT_EQ(one<QPushButton>(s->body(), "workModeButton") != nullptr, c.work);
        EXPECT_EQ(one<QWidget>(s->body(), "startCard") != nullptr, c.start);
        EXPECT_EQ(one<QWidget>(s->body(), "openLeaveCard") != nullptr, c.openLeave);
        EXPECT_EQ(!shown<QWidget>(s->body(), "decisionCard").isEmpty(), c.decisions);
        // section() gives null for a section that isn't on the page. These two are expected
        // missing for every role, unlike those in the loop below, which stand even when empty.
        EXPECT_FALSE(s->section("prep"));
        EXPECT_FALSE(s->section("heat"));
        EXPECT_EQ(s->section("equipment") != nullptr, c.equipment);
        // Equipment and stock are decided separately: the vet sees the stock but not the
        // equipment.
        EXPECT_EQ(s->section("stock") != nullptr, c.stock);
        for (const char* always : {"dayplan", "handover", "tasks", "events", "dogs", "messages"}) EXPECT_TRUE(s->section(always)) << always;
        EXPECT_EQ(labels(s->section("tasks")->titleRow(), "sectionTitle"), QStringList{c.tasksTitle});
        // Tiles, count card and actions are everyone's.
        EXPECT_EQ(s->body()->findChildren<DashTile*>().size(), 3);
        EXPECT_TRUE(s->body()->findChild<DogCountCard*>());
        EXPECT_TRUE(one<QPushButton>(s->body(), "emergencyButton"));
    }
}

TEST_F(Dashboard, SectionsKeepTheirStateScrollAndDayThroughRebuilds) {
    as(Role::admin);
    // Thirty notes make the page taller than its 500 pixel window. A scroll bar limits its value
    // to its range, so on a short page the 300 set below would not hold.
    for (int i = 0; i < 30; ++i) put("quicknotes", "q" + std::to_string(i), R"({"text":"Notiz","by":"me1","at":"2025-03-07T10:00:00.000Z"})");
    auto s = make(true, 700, 500);
    DashSection* messages = s->section("messages");
    ASSERT_TRUE(messages);
    EXPECT_FALSE(messages->isOpen());  // empty sections start closed
    tap(messages->titleRow());
    EXPECT_TRUE(messages->isOpen());
    s->scroll()->verticalScrollBar()->setValue(300);
    const int builds = s->builds();
    s->rebuild();  // a whole build: the day, the getting-started flag
    EXPECT_GT(s->builds(), builds);
    // The old pointer is only compared, never followed, because the rebuild replaced that widget;
    // from here on the section is asked for anew each time.
    ASSERT_NE(s->section("messages"), messages);
    EXPECT_TRUE(s->section("messages")->isOpen());
    // Asks whether the body would show within its section, which doesn't depend on the page itself
    // being on screen.
    EXPECT_TRUE(s->section("messages")->body()->isVisibleTo(s->section("messages")));
    EXPECT_EQ(s->scroll()->verticalScrollBar()->value(), 300);
    tap(s->section("messages")->titleRow());
    // A section closed by hand has to survive a build as well, not just one that was opened.
    s->rebuild();
    EXPECT_FALSE(s->section("messages")->isOpen());
    EXPECT_FALSE(s->section("messages")->body()->isVisibleTo(s->section("messages")));

    // The shown day names the day plan; the snapshot's days stay today's.
    dashboard::dashDay().set(1);
    EXPECT_EQ(labels(s->section("dayplan")->titleRow(), "sectionTitle"), QStringList{"Tag 08.03.2025"});
    // Opened before its text is read, as a section without rows starts closed.
    tap(s->section("dayplan")->titleRow());
    EXPECT_EQ(labels(s->section("dayplan"), "sectionEmpty"), QStringList{"Keine Einträge an diesem Tag."});
    // Only shownDay moves with the selection. Parts that speak of today, such as the absence line,
    // rely on today staying put.
    EXPECT_EQ(s->snapshot()->days.today, "2025-03-07");
    EXPECT_EQ(s->snapshot()->days.shownDay, "2025-03-08");
}

TEST_F(Dashboard, SnapshotDaysAroundTheSpringClockChange) {
    as(Role::guide);
    // Where clocks go forward on 30 March that day has 23 hours, so 24 hours before 00:30 on the
    // 31st is 23:30 on the 29th. Yesterday must come from the calendar, not from subtracting
    // hours.
    pinNow(QDateTime(QDate(2025, 3, 31), QTime(0, 30)));
    auto s = make();
    EXPECT_EQ(s->snapshot()->days.yesterday, "2025-03-30");
    // The same trap forwards: seven times 24 hours after 23:30 on the 24th is 00:30 on 1 April,
    // while the week has to end on 31 March.
    pinNow(QDateTime(QDate(2025, 3, 24), QTime(23, 30)));
    // The days belong to the snapshot, so a new time needs a new build.
    s->rebuild();
    EXPECT_EQ(s->snapshot()->days.weekEnd, "2025-03-31");
}

TEST_F(Dashboard, EmptyStatesOfTheSectionFrames) {
    as(Role::admin);
    put("equipment", "e1", R"({"name":"Schlitten","type":"sled"})");
    // Ten in stock against a minimum of two keeps the stock section empty. The consumable still
    // counts as equipment, hence the two entries in that section's text.
    put("equipment", "e2", R"({"name":"Futter","consumable":true,"qty":10,"minQty":2})");
    auto s = make();
    const std::pair<const char*, const char*> texts[] = {
        {"dayplan", "Heute steht nichts an."},
        {"handover", "Keine Übergabe-Notizen."},
        {"tasks", "Keine offenen Aufgaben."},
        {"events", "Keine weiteren Termine in den nächsten 7 Tagen."},
        {"dogs", "Alle aktiven Hunde sind einsatzbereit."},
        {"equipment", "Alles Equipment ist einsatzbereit (2 Einträge)."},
        {"stock", "Alle Bestände sind ausreichend."},
        {"messages", "Keine neuen Nachrichten."},
    };
    for (const auto& [id, text] : texts) {
        SCOPED_TRACE(id);
        DashSection* sec = s->section(id);
        ASSERT_TRUE(sec);
        // Stops this test before the label is read: a section that has rows where none are
        // expected may have no empty label.
        ASSERT_TRUE(sec->emptyLabel());
        EXPECT_EQ(sec->emptyLabel()->text(), QString::fromUtf8(text));
        EXPECT_EQ(sec->badge()->text(), "0");
    }
    EXPECT_EQ(labels(s->section("dayplan")->titleRow(), "sectionTitle"), QStringList{"Tagesplan heute"});
}

// Saves two pictures and expects nothing; the data is picked so that the cards, tiles and sections
// have something to show.
TEST_F(Dashboard, Screenshots) {
    as(Role::admin, "Anna");
    const char* names[] = {"Aki", "Balu", "Cora", "Dina", "Emil", "Finn", "Gina", "Hugo", "Ida"};
    int n = 0;
    for (const char* name : names) {
        Doc dog = {{"name", name}, {"gender", n % 2 ? "Hündin" : "Rüde"}};
        // n is still the index from zero here and goes up only when the id is made: index 6 is
        // Gina, stored as d7, and Hugo with Pause becomes d8.
        if (n == 6) dog["status"] = "Senior";
        if (n == 7) dog["status"] = "Pause";
        repo->restoreDoc("dogs", "d" + std::to_string(++n), dog);
    }
    repo->restoreDoc("pens", "p1", j(R"({"name":"Zwinger 1","dogIds":["d1","d2","d3"]})"));
    repo->restoreDoc("pens", "p2", j(R"({"name":"Zwinger 2","dogIds":["d4","d5"]})"));
    repo->restoreDoc("absences", "a1", j(R"({"uid":"u2","from":"2025-03-06","to":"2025-03-09"})"));
    repo->restoreDoc("leaveRequests", "l1", j(R"({"uid":"u2","status":"pending","from":"2025-04-01","to":"2025-04-02"})"));
    repo->restoreDoc("messages", "m1", j(R"({"text":"Futter ist da","from":"u2","to":"all"})"));
    repo->restoreDoc("quicknotes", "q1", j(R"({"text":"Futter nachbestellen","by":"me1","byName":"Anna","at":"2025-03-07T08:05:00.000Z"})"));
    repo->restoreDoc("quicknotes", "q2", j(R"({"text":"Anruf Tierklinik wegen Impfung Balu","by":"me1","byName":"Anna","at":"2025-03-07T09:40:00.000Z","edited":true})"));
    // Reports the documents restored above in one go.
    repo->_changed();
    repo->add("opStatus", j(R"({"dogId":"d2","level":1})"));
    repo->add("opStatus", j(R"({"dogId":"d5","level":2})"));
    auto admin = make(true, 1280, 1150);
    settle();
    tests::saveScreenshot(admin.get(), QStringLiteral("dashboard_admin_1280"));

    // The admin page is dropped before as() sets up the guide's kennel, so it doesn't live on
    // beside the new data.
    admin.reset();
    as(Role::guide, "Ben");
    // These ids start at d0, unlike the admin's, which start at d1.
    for (int i = 0; i < 6; ++i) repo->restoreDoc("dogs", "d" + std::to_string(i), Doc{{"name", names[i]}, {"gender", "Rüde"}});
    Doc decided = j(R"({"uid":"me1","kind":"vacation","status":"approved","from":"2025-04-06","to":"2025-04-10","decisionNote":"Viel Spaß!"})");
    // Five hours old and thus well within the 72 hours, so the picture includes the decision card.
    decided["decidedAt"] = now().toUTC().addSecs(-5 * 3600).toString(Qt::ISODateWithMs).toStdString();
    repo->restoreDoc("leaveRequests", "l1", decided);
    repo->restoreDoc("messages", "m1", j(R"({"text":"Futter ist da","from":"u2","to":"all"})"));
    repo->restoreDoc("messages", "m2", j(R"({"text":"Tor klemmt","from":"u3","to":"me1"})"));
    repo->restoreDoc("quicknotes", "q1", j(R"({"text":"Geschirr von Aki flicken","by":"me1","byName":"Ben","at":"2025-03-07T07:15:00.000Z"})"));
    repo->_changed();
    // At 700 pixels the columns are stacked, which is why this picture is taller than the admin's;
    // that one, at 1280, has them side by side.
    auto guide = make(true, 700, 1500);
    settle();
    tests::saveScreenshot(guide.get(), QStringLiteral("dashboard_guide_700"));
}
