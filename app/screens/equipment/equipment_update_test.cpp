// The equipment register and the stock list follow the repository's change
// notices: a change elsewhere costs them nothing, a changed item makes its
// card again and leaves the others, and after any series of writes the page
// updated in place shows what a page built afresh shows.

#include "screens/equipment/equipment_screen.h"
#include "screens/equipment/stock_screen.h"

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "screens/common/page_registry.h"
#include "testing/equipment_kennel.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/page_update_test.h"
#include "testing/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct EquipmentUpdate : tests::PageUpdateTest {

    EquipmentUpdate() : PageUpdateTest(QDate{2025, 3, 7}, QTime{14, 30}) {}
    void kennel(Role role, unsigned seed, int items = 40, int articles = 30) {
        k.repo.reset();
        k = tests::smallKennel(role, today, tests::tempDir(QStringLiteral("equipment_update_%1").arg(++kennels)), seed, 10,
                               [&](std::map<std::string, DocMap>& colls) { tests::addEquipmentKennel(colls, today, items, articles, seed, 12); });
    }
    // The comparisons read widgets, not pixels: those pages are laid out as shown, never painted.
    bool painted = true;
    template <class Page>
    std::unique_ptr<Page> shown(Page* page) {
        std::unique_ptr<Page> p(page);
        if (!painted) p->setAttribute(Qt::WA_DontShowOnScreen);
        p->resize(520, 900);
        p->show();
        QCoreApplication::processEvents();
        return p;
    }
    std::unique_ptr<EquipmentScreen> equipment() { return shown(new EquipmentScreen(repo(), QString(), std::nullopt)); }
    std::unique_ptr<StockScreen> stock() { return shown(new StockScreen(repo())); }

    // Both pages with the same number of cards made, as far as their lists reach.
    template <class Page>
    static void sameCardsMade(Page& a, Page& b) {
        // A page scrolled near its end makes more as soon as it is laid out.
        QCoreApplication::processEvents();
        for (;;) {
            if (a.cardsLaid() < b.cardsLaid()) {
                if (!a.showMore()) break;
            } else if (b.cardsLaid() < a.cardsLaid()) {
                if (!b.showMore()) break;
            } else {
                break;
            }
        }
    }
    static QScrollBar* scrollBar(QWidget* page) { return page->findChild<QScrollArea*>()->verticalScrollBar(); }
    // What both pages show, read at the top of the list (the corner button stays where
    // it is while the list scrolls); empty when the same, else the first line that differs.
    template <class Page>
    static std::string difference(Page& updated, Page& fresh) {
        // A search field's clear button fades out on a timer of its own: not the page's content.
        for (QWidget* page : {static_cast<QWidget*>(&updated), static_cast<QWidget*>(&fresh)})
            for (auto* field : page->findChildren<QLineEdit*>())
                for (auto* b : field->findChildren<QToolButton*>()) b->hide();
        sameCardsMade(updated, fresh);
        QCoreApplication::processEvents();  // cards made just now are laid out
        QScrollBar* bar = scrollBar(&updated);
        const int at = bar->value();
        bar->setValue(0);
        const QStringList a = QString::fromStdString(tests::pageDump(&updated)).split(QLatin1Char('\n'));
        const QStringList b = QString::fromStdString(tests::pageDump(&fresh)).split(QLatin1Char('\n'));
        bar->setValue(at);
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QString x = i < a.size() ? a[i] : QStringLiteral("(end)");
            const QString y = i < b.size() ? b[i] : QStringLiteral("(end)");
            if (x != y) return "line " + std::to_string(i) + ": updated \"" + x.toStdString() + "\", fresh \"" + y.toStdString() + "\"";
        }
        return {};
    }
};

TEST_F(EquipmentUpdate, RegisterMakesOnlyTheCardsOfWhatChanged) {
    kennel(Role::admin, 21);
    auto s = equipment();
    // Typed as a user would: every item's serial number starts so.
    s->activateWindow();
    s->searchField()->setFocus();
    QTest::keyClicks(s->searchField(), QStringLiteral("sn-"));
    const auto& ids = s->shownIds();
    ASSERT_GT(ids.size(), s->cardsLaid());  // a long list: the cards further down are not made yet
    const int builds = s->builds(), updates = s->updates(), made = s->cardsMade();
    scrollBar(s.get())->setValue(200);

    // Trainings, tasks, the address book and dogs are not on the register.
    repo().add("trainings", Doc{{"status", "geplant"}, {"date", "2025-03-07"}});
    repo().add("tasks", Doc{{"title", "Zaun"}});
    repo().add("contacts", Doc{{"name", "Händler"}});
    repo().patch("dogs", repo().dogs().begin()->first, Doc{{"needsVet", true}});
    repo().flushChanges();
    EXPECT_EQ(s->builds(), builds);
    EXPECT_EQ(s->updates(), updates);
    EXPECT_EQ(s->cardsMade(), made);

    // A renamed item: its card alone is made again; the place, the focus and the typed text stay.
    std::map<std::string, QWidget*> before;
    for (const auto& id : ids)
        if (QWidget* c = s->card(id)) before[id] = c;
    const std::string renamed = ids[2];
    repo().patch("equipment", renamed, Doc{{"location", "Neue Halle"}});
    repo().flushChanges();
    EXPECT_EQ(s->builds(), builds);
    EXPECT_EQ(s->cardsMade(), made + 1);
    for (const auto& [id, c] : before) EXPECT_EQ(s->card(id) == c, id != renamed) << id;
    EXPECT_EQ(scrollBar(s.get())->value(), 200);
    EXPECT_TRUE(s->searchField()->hasFocus());
    EXPECT_EQ(s->searchField()->text(), QStringLiteral("sn-"));

    // A stock article changes only the stock entry's count.
    const int madeNow = s->cardsMade();
    repo().add("equipment", Doc{{"name", "Futter"}, {"consumable", true}, {"qty", 0}});
    repo().flushChanges();
    EXPECT_EQ(s->cardsMade(), madeNow);

    // Scrolling to the end makes the rest.
    for (int i = 0; i < 20 && s->card(ids.back()) == nullptr; ++i) {
        scrollBar(s.get())->setValue(scrollBar(s.get())->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_NE(s->card(ids.back()), nullptr);
}

TEST_F(EquipmentUpdate, RegisterTurnsWithTheDay) {
    kennel(Role::admin, 23, 0, 0);
    pinNow(QDateTime(today, QTime(23, 59, 59)));
    repo().add("equipment", Doc{{"name", "Schlitten"}, {"type", "sled"}, {"status", "ready"}, {"lastCheck", "2025-03-07"}});
    repo().flushChanges();
    auto s = equipment();
    ASSERT_EQ(s->shownIds().size(), 1u);
    const auto detail = [&] { return s->card(s->shownIds()[0])->findChild<QLabel*>(QStringLiteral("eqDetail"))->text(); };
    EXPECT_EQ(detail(), QStringLiteral("Zuletzt geprüft: heute"));
    // No document changes at midnight; the repository's day notice still turns the page.
    pinNow(QDateTime(today.addDays(1), QTime(0, 0, 1)));
    repo().flushChanges();
    EXPECT_EQ(detail(), QStringLiteral("Zuletzt geprüft: vor 1 Tag(en)"));
}

TEST_F(EquipmentUpdate, StockMakesOnlyTheCardsOfWhatChanged) {
    kennel(Role::admin, 22, 5, 40);
    auto s = stock();
    const auto& ids = s->shownIds();
    ASSERT_GT(ids.size(), s->cardsLaid());
    const int builds = s->builds(), updates = s->updates(), made = s->cardsMade();

    repo().add("trainings", Doc{{"status", "geplant"}, {"date", "2025-03-07"}});
    repo().add("tasks", Doc{{"title", "Zaun"}});
    repo().patch("dogs", repo().dogs().begin()->first, Doc{{"needsVet", true}});
    repo().flushChanges();
    EXPECT_EQ(s->builds(), builds);
    EXPECT_EQ(s->updates(), updates);
    EXPECT_EQ(s->cardsMade(), made);

    // A withdrawal: that card alone.
    std::map<std::string, QWidget*> before;
    for (const auto& id : ids)
        if (QWidget* c = s->card(id)) before[id] = c;
    const std::string booked = ids[5];
    repo().patch("equipment", booked, Doc{{"location", "Keller"}}, false);
    repo().flushChanges();
    EXPECT_EQ(s->cardsMade(), made + 1);
    for (const auto& [id, c] : before) EXPECT_EQ(s->card(id) == c, id != booked) << id;

    // A renamed supplier: the cards that link it, and only those.
    std::string contact;
    std::set<std::string> linking;
    for (const auto& [id, c] : before) {
        const std::string linked = str(repo().collection("equipment").at(id), "supplierId");
        if (!linked.empty() && (contact.empty() || linked == contact)) {
            contact = linked;
            linking.insert(id);
        }
    }
    ASSERT_FALSE(linking.empty());
    before.clear();
    for (const auto& id : ids)
        if (QWidget* c = s->card(id)) before[id] = c;
    repo().patch("contacts", contact, Doc{{"name", "Nordfutter"}});
    repo().flushChanges();
    for (const auto& [id, c] : before) EXPECT_EQ(s->card(id) == c, !linking.count(id)) << id;
    EXPECT_EQ(s->card(*linking.begin())->findChild<QLabel*>(QStringLiteral("stockSupplierLine"))->text(),
              QStringLiteral("Lieferant: Nordfutter"));
}

TEST_F(EquipmentUpdate, RegisterUpdatedInPlaceShowsWhatAFreshOneShows) {
    painted = false;
    for (Role role : {Role::admin, Role::guide}) {
        SCOPED_TRACE(roleName(role));
        kennel(role, role == Role::admin ? 31 : 32, 20, 6);
        auto s = equipment();
        QString search;
        std::optional<std::string> status;
        int writes = 0;
        // Now and then another filter, or a scroll; the fresh page is given the same filter.
        auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
            ++writes;
            if (writes % 12 == 6) s->setSearch(search = search.isEmpty() ? QStringLiteral("a") : QString());
            if (writes % 16 == 11) s->chooseStatus(status = status ? std::nullopt : std::optional<std::string>("ready"));
            if (writes % 10 == 3) scrollBar(s.get())->setValue(400);
            tests::randomEquipmentWrite(r, rng, day);
        };
        tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), role == Role::admin ? 5 : 6, write);
        // A new role: the shell makes the page anew over the new repository, with the same filter.
        steps.onRoleChange([&](Role next) {
            auto made = tests::forRole(repo(), next);
            s.reset();
            k.repo = std::move(made);
            s = shown(new EquipmentScreen(repo(), search, std::nullopt));
            if (status) s->chooseStatus(status);
        });
        steps.run(role == Role::admin ? 20 : 12, [&](const std::string& what) {
            auto fresh = shown(new EquipmentScreen(repo(), search, std::nullopt));
            if (status) fresh->chooseStatus(status);
            ASSERT_EQ(s->shownIds(), fresh->shownIds()) << what;
            ASSERT_EQ(difference(*s, *fresh), "") << what;
        });
    }
}

TEST_F(EquipmentUpdate, StockUpdatedInPlaceShowsWhatAFreshOneShows) {
    painted = false;
    for (Role role : {Role::admin, Role::guide, Role::vet}) {
        SCOPED_TRACE(roleName(role));
        kennel(role, role == Role::admin ? 41 : 42, 4, 18);
        auto s = stock();
        QString search;
        bool critical = false;
        int writes = 0;
        auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
            ++writes;
            if (writes % 12 == 6) s->setSearch(search = search.isEmpty() ? QStringLiteral("lieferant") : QString());
            if (writes % 16 == 11) {
                s->toggleCritical();
                critical = !critical;
            }
            if (writes % 10 == 3) scrollBar(s.get())->setValue(400);
            tests::randomEquipmentWrite(r, rng, day);
        };
        tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), role == Role::admin ? 7 : 8, write);
        steps.onRoleChange([&](Role next) {
            auto made = tests::forRole(repo(), next);
            s.reset();
            k.repo = std::move(made);
            s = stock();
            s->setSearch(search);
            if (critical) s->toggleCritical();
        });
        steps.run(role == Role::admin ? 20 : 12, [&](const std::string& what) {
            auto fresh = stock();
            fresh->setSearch(search);
            if (critical) fresh->toggleCritical();
            ASSERT_EQ(s->shownIds(), fresh->shownIds()) << what;
            ASSERT_EQ(difference(*s, *fresh), "") << what;
        });
    }
}

}  // namespace
