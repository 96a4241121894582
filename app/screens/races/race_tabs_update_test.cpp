// The race tabs follow the repository's change notices: a change the tab does
// not show costs it no rebuild, a change of one dog makes only that dog's row
// anew, and after any series of writes a tab updated in place shows what a
// tab built afresh shows.

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/common/page_registry.h"
#include "screens/races/race_detail_screen.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/page_update_test.h"
#include "testing/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Holds what the tests share: a kennel with three races, screens opened on it and random writes to
// it. A test calls kennel() first, since tab() and raceWrite() work on the repository and dog ids
// it sets up. It then writes, calls flushChanges() to deliver the change notices, and compares the
// screen with its earlier state or with a fresh one. Screens refer to the repository, so they must
// go before it is replaced.
struct RaceTabsUpdate : tests::PageUpdateTest {
    // In the order of the repository's dogs. The position decides a dog's part in kennel(): 0 and
    // 1 lead, 2 is in the team, 3 in reserve, 4 to 7 are in the pool alone.
    std::vector<std::string> dogIds;

    RaceTabsUpdate() : PageUpdateTest(QDate{2025, 3, 10}, QTime{10, 0}) {}

    // The small kennel with a race being prepared ("prep": eight dogs in the
    // pool, four in the start team, readiness for some) and one under way
    // ("live": checkpoints, a stay, a drop, notes), and start records of a past race.
    void kennel(unsigned seed = 7) {
        // The old repository is destroyed before its kennel is replaced. The counter in the
        // directory name gives each kennel a store of its own, so nothing carries over from the
        // one before.
        k.repo.reset();
        k = tests::smallKennel(Role::kennelmanager, today, tests::tempDir(QStringLiteral("race_update_%1").arg(++kennels)), seed);
        dogIds.clear();
        for (const auto& [id, dog] : repo().dogs()) dogIds.push_back(id);
        Doc pool = Doc::object();
        // A kennel of fewer than eight dogs gives a smaller pool, but the team below needs at
        // least four dogs, and some tests use dogIds[5].
        for (std::size_t i = 0; i < 8 && i < dogIds.size(); ++i) pool[dogIds[i]] = Doc{{"addedAt", 1}, {"addedBy", "u1"}};
        Doc team = races::raceTeamDefault();
        team["leadL"] = dogIds[0];
        team["leadR"] = dogIds[1];
        team["team"] = Doc::array({Doc{{"l", dogIds[2]}, {"r", ""}}});
        team["reserve"] = Doc::array({dogIds[3]});
        repo().put("races", "prep", Doc{{"name", "Polar Cup"}, {"status", "Ready"}, {"pool", pool}, {"team", team},
                                        {"readiness", Doc{{dogIds[1], Doc{{"status", "CHECK"}, {"note", "Pfote"}}}}}});
        // The distances agree: Nord at 20 with 25 to go puts Süd at 45. raceWrite() names the ids
        // "nord" and "sued" in its stays, so they must change together.
        Doc cps = Doc::parse(R"([{"id":"nord","name":"Nord","distFromStart":20,"distToNext":25,"dogDropAllowed":true},
                                  {"id":"sued","name":"Süd","distFromStart":45,"mandatoryRest":true,"plannedRestMinutes":240}])");
        repo().put("races", "live", Doc{{"name", "Nordlauf"}, {"status", "Laufend"}, {"pool", pool}, {"team", team},
                                        {"checkpoints", cps}, {"startSnapshot", Doc{{"at", 1}, {"startedCount", 4}}}});
        repo().put("races", "past", Doc{{"name", "Herbstlauf"}, {"status", "Beendet"}, {"startDate", "2024-11-02"}});
        // Dog 2 is the one that dropped out, the other three finished, so the histories have both
        // outcomes.
        for (int i = 0; i < 4; ++i)
            repo().put("raceDogs", "past__" + dogIds[i], Doc{{"raceId", "past"}, {"dogId", dogIds[i]}, {"startPosition", "leadL"},
                                                             {"startedAt", 5}, {"finished", i != 2}, {"dropped", i == 2}});
        // Delivers the notices of the setup now, so that a tab opened next doesn't count them as
        // changes.
        repo().flushChanges();
    }

    // Both tabs with as many dog cards made, as far as their lists reach.
    static void sameCardsMade(RaceDetailScreen& a, RaceDetailScreen& b) {
        QCoreApplication::processEvents();  // a tab scrolled near its end makes more once laid out
        // Lets the tab that is behind make more until both are level. One step may overshoot: with
        // 10 against 16, the first may jump to 20, and then the second is asked. It ends as well
        // when the one behind has no more to make. Without this, two correct tabs could differ
        // just by how far they were laid out.
        for (;;) {
            if (a.cardsLaid() < b.cardsLaid()) {
                if (!a.showMore()) break;
            } else if (b.cardsLaid() < a.cardsLaid()) {
                if (!b.showMore()) break;
            } else {
                break;
            }
        }
        QCoreApplication::processEvents();
    }

    std::unique_ptr<RaceDetailScreen> tab(const std::string& race, const char* view, bool painted = true) {
        auto s = std::make_unique<RaceDetailScreen>(repo(), race);
        // Must be set before show(): Qt then lays the widget out and treats it as visible without
        // putting a window on the screen.
        if (!painted) s->setAttribute(Qt::WA_DontShowOnScreen);
        s->resize(480, 900);
        s->show();
        s->setView(view);
        if (std::string(view) == "team") s->setCardOpen("race_team_list", true);
        // One open history, to follow the races' names into it.
        if (!dogIds.empty()) s->setCardOpen("hist_" + dogIds[0], true);
        // Lets the pending layout and paint events run, so the caller gets a settled tab.
        QCoreApplication::processEvents();
        return s;
    }

    // One write of what the race tabs read, around today.
    void raceWrite(std::mt19937& rng) {
        // The max keeps the modulus from being zero: pick(0) gives 0.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
        const std::string dog = dogIds[static_cast<std::size_t>(pick(static_cast<int>(dogIds.size())))];
        const std::string race = pick(2) ? "prep" : "live";
        // One branch is a temporary, so the expression yields a copy either way, and the reference
        // keeps that copy alive. The patches below therefore can't change it while it is being
        // read.
        const Doc& stored = repo().collection("races").count(race) ? repo().collection("races").at(race) : Doc();
        const std::string day = isoDay(today.addDays(-pick(40)));
        // Twelve equally likely kinds of write: 0 to 10 have a case, 11 goes to the default.
        switch (pick(12)) {
        // Puts the dog into the pool or takes it out. The team isn't touched, so a dog can hold a
        // place in the team without being in the pool, and the tabs must agree on that state too.
        case 0: {
            Doc pool = object(stored, "pool");
            if (pool.contains(dog)) pool.erase(dog);
            else pool[dog] = Doc{{"addedAt", 2}};
            repo().patch("races", race, Doc{{"pool", pool}});
            break;
        }
        case 1: {
            static const char* places[] = {"leadL", "leadR", "swingL", "swingR", "wheelL", "wheelR"};
            repo().patch("races", race, Doc{{"team", races::raceAssignSlot(races::raceTeamOf(stored), dog, places[pick(6)])}});
            break;
        }
        case 2: {
            // The patch hands over the whole map, so it starts from the stored one to keep the
            // other dogs' entries.
            Doc map = object(stored, "readiness");
            static const char* statuses[] = {"READY", "CHECK", "NOT_AVAILABLE", ""};
            map[dog] = Doc{{"status", statuses[pick(4)]}, {"note", pick(2) ? "gut" : ""}};
            repo().patch("races", race, Doc{{"readiness", map}});
            break;
        }
        case 3:
            // The second dog is drawn separately and may be the first one again, which gives a
            // training that names one dog twice.
            repo().add("trainings", Doc{{"status", "durchgeführt"}, {"date", day}, {"distKm", 5 + pick(40)},
                                        {"dogIds", Doc::array({dog, dogIds[static_cast<std::size_t>(pick(static_cast<int>(dogIds.size())))]})}});
            break;
        case 4:
            // The id is fixed by race and dog, so a later draw of the same pair writes to the same
            // record. finished and dropped are drawn independently and may both be true.
            repo().put("raceDogs", race + "__" + dog, Doc{{"raceId", race}, {"dogId", dog}, {"startPosition", "swingR"},
                                                         {"startedAt", pick(9)}, {"finished", pick(2) == 0}, {"dropped", pick(3) == 0}});
            break;
        case 5: {
            // An injury, resolved or not.
            const std::string care = repo().add("care", Doc{{"dogId", dog}, {"type", "Verletzung"}, {"date", day}, {"note", "Pfote"},
                                                              {"at", day + "T08:00:00.000Z"}});
            if (pick(2)) repo().add("careEvents", Doc{{"dogId", dog}, {"careId", care}, {"kind", "resolved"}, {"at", isoDay(today) + "T09:00:00.000Z"}});
            break;
        }
        case 6:
            // The minute runs from 10 to 58, so it has two digits and the time stamp keeps its
            // form.
            repo().add("raceEvents", Doc{{"raceId", "live"}, {"kind", "note"}, {"text", "Notiz " + std::to_string(pick(99))},
                                         {"at", isoDay(today) + "T09:" + std::to_string(10 + pick(49)) + ":00.000Z"}});
            break;
        case 7:
            // Either a new stay begins or the first stay found gets its end. The latest start is
            // 1741590000000 + 98 * 60000 = 1741595880000, still below the end value 1741600000000.
            if (pick(2)) repo().add("raceEvents", races::raceStayEvent("live", pick(2) ? "nord" : "sued", 1741590000000LL + pick(99) * 60000, 4, "u1"));
            else for (const auto& [id, ev] : repo().collection("raceEvents"))
                if (str(ev, "kind") == "cp") {
                    repo().patch("raceEvents", id, races::raceStayOut(1741600000000LL, 3));
                    // Leaves the loop right after the patch, which writes to the very collection
                    // being walked.
                    break;
                }
            break;
        case 8: {
            static const char* colls[] = {"trainings", "raceDogs", "raceEvents", "careEvents", "observations"};
            const std::string coll = colls[pick(5)];
            const DocMap& m = repo().collection(coll);
            // An empty collection has nothing to remove, and advancing its begin() would run past
            // the end.
            if (!m.empty()) {
                auto it = m.begin();
                std::advance(it, pick(static_cast<int>(m.size())));
                repo().removeDoc(coll, it->first);
            }
            break;
        }
        // The past race is on no tab of its own here, but its name appears in the dogs' histories,
        // one of which tab() opens.
        case 9: repo().patch("races", "past", Doc{{"name", "Herbstlauf " + std::to_string(pick(9))}}); break;
        case 10: repo().patch("dogs", dog, Doc{{"weight", 20 + pick(10)}, {"name", "Hund " + std::to_string(pick(30))}}); break;
        default: {
            // A training that names other dogs from now on.
            const DocMap& m = repo().collection("trainings");
            if (m.empty()) break;
            auto it = m.begin();
            std::advance(it, pick(static_cast<int>(m.size())));
            // Two sides change at once: the dogs named before lose the training and the drawn dog
            // gains it, so an update that looks at the new list alone would leave old figures
            // standing.
            repo().patch("trainings", it->first, Doc{{"dogIds", Doc::array({dog})}, {"status", "durchgeführt"}});
            break;
        }
        }
    }
};

// Counts rebuilds per view. Each change is followed by a flush, and the count is compared with one
// baseline taken after the tab has settled.
TEST_F(RaceTabsUpdate, ChangesElsewhereCostNoRebuild) {
    kennel();
    for (const char* view : {"pool", "team", "readiness", "checkpoints", "raceday"}) {
        SCOPED_TRACE(view);
        // The checkpoints and race day views need the race under way, the others the one being
        // prepared.
        auto s = tab(std::string(view) == "checkpoints" || std::string(view) == "raceday" ? "live" : "prep", view);
        // Anything still waiting is delivered before the baseline is read, or it would be counted
        // against the changes below.
        repo().flushChanges();
        QCoreApplication::processEvents();
        const int builds = s->rebuilds();
        // Tasks, equipment, guests and another race are on no race tab.
        repo().add("tasks", Doc{{"title", "Zaun"}});
        repo().add("equipment", Doc{{"name", "Schlitten"}});
        repo().add("guests", Doc{{"name", "Balu"}});
        repo().add("races", Doc{{"name", "Winterlauf"}});
        repo().flushChanges();
        QCoreApplication::processEvents();
        EXPECT_EQ(s->rebuilds(), builds);
        // Nor a note of a dog not shown (no light changes with it).
        repo().add("notes", Doc{{"text", "Zaun"}, {"dogId", dogIds.back()}});
        repo().flushChanges();
        EXPECT_EQ(s->rebuilds(), builds);
        // The race itself is on every tab.
        repo().patch("races", s->raceId(), Doc{{"distance", 300}});
        repo().flushChanges();
        // Still measured from the first baseline, so it also shows that a change of the race costs
        // exactly one rebuild, made within flushChanges() itself.
        EXPECT_EQ(s->rebuilds(), builds + 1);
    }
}

// Compares the card widgets by address before and after one dog's training: a kept card is the
// same object, a card made anew is another.
TEST_F(RaceTabsUpdate, ARunOfOneDogMakesOnlyItsCardAnew) {
    kennel();
    for (const char* view : {"pool", "readiness"}) {
        SCOPED_TRACE(view);
        auto s = tab("prep", view);
        const QString cardName = std::string(view) == "pool" ? QStringLiteral("poolCard") : QStringLiteral("readinessCard");
        // Maps each dog id to its visible card. The id is a property of a control inside the card,
        // a different one on each tab, so both names are tried and a card with neither is left
        // out.
        auto cards = [&] {
            std::map<std::string, QWidget*> out;
            for (auto* c : s->content()->findChildren<QWidget*>(cardName))
                if (c->isVisibleTo(s.get()))
                    for (auto* box : {c->findChild<QWidget*>(QStringLiteral("poolBox")), c->findChild<QWidget*>(QStringLiteral("readinessStatus"))})
                            if (box) out[box->property("dogId").toString().toStdString()] = c;
            return out;
        };
        auto km7 = [&](QWidget* card) {
            auto* l = card->findChild<QLabel*>(QStringLiteral("statKm7"));
            return l ? l->text() : QString();
        };
        // Scrolled first: the cards the view nears are made then, not by the update.
        // The first screenful makes fewer than the pool holds: the rest as if scrolled to.
        while (s->cardsLaid() < 8 && s->showMore()) QCoreApplication::processEvents();
        auto* bar = s->findChild<QScrollArea*>(QStringLiteral("raceScroll"))->verticalScrollBar();
        // A scroll bar clamps its value to its maximum, so a shorter page could never stand at 300
        // and the last check would mean nothing.
        ASSERT_GT(bar->maximum(), 300);
        bar->setValue(300);
        QCoreApplication::processEvents();
        const auto before = cards();
        ASSERT_GE(before.size(), 8u);  // the pool, and on the pool tab the other dogs too
        // In the pool but not in the start team.
        const std::string dog = dogIds[5];
        const QString km7Before = km7(before.at(dog));
        // Dated today, so the run falls within the seven-day figure that is compared below.
        repo().add("trainings", Doc{{"status", "durchgeführt"}, {"date", isoDay(today)}, {"distKm", 33}, {"dogIds", Doc::array({dog})}});
        repo().flushChanges();
        QCoreApplication::processEvents();
        const auto after = cards();
        ASSERT_EQ(after.size(), before.size());
        // Checks both directions: for the trained dog the card must differ, for each other dog it
        // must be the same widget.
        for (const auto& [id, card] : before) EXPECT_EQ(after.at(id) != card, id == dog) << id;
        EXPECT_NE(km7(after.at(dog)), km7Before);
        EXPECT_EQ(bar->value(), 300) << "the page stays where it was scrolled to";
    }
}

// The pointer found before the update is asked again after it, so the field itself has to be
// carried over into the new card; a new field with the text copied would not do.
TEST_F(RaceTabsUpdate, TypingSurvivesAnUpdate) {
    kennel();
    auto s = tab("prep", "readiness");
    QLineEdit* note = nullptr;
    // Dog 4 is in the pool without a readiness entry, so there is no stored note for the typed
    // text to mix with.
    for (auto* e : s->content()->findChildren<QLineEdit*>(QStringLiteral("readinessNote")))
        if (e->property("dogId").toString().toStdString() == dogIds[4]) note = e;
    ASSERT_TRUE(note);
    note->setFocus();
    QTest::keyClicks(note, "langsam");
    // The dog's own figures change and its card is made anew around the field.
    repo().add("trainings", Doc{{"status", "durchgeführt"}, {"date", isoDay(today)}, {"distKm", 12}, {"dogIds", Doc::array({dogIds[4]})}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisibleTo(s.get()));
    EXPECT_TRUE(note->hasFocus());
    EXPECT_EQ(note->text(), QStringLiteral("langsam"));
}

// A status of a dog outside the start team must leave the head widget as it is; one that makes a
// start-team dog unavailable must replace it.
TEST_F(RaceTabsUpdate, AReadinessStatusLeavesTheHeadUnlessItWarnsThere) {
    kennel();
    auto s = tab("prep", "readiness");
    // Looks the card up anew on each call, so comparing two results tells whether the head was
    // rebuilt.
    auto head = [&] { return s->content()->findChild<QWidget*>(QStringLiteral("headCard")); };
    auto warnings = [&] {
        auto* l = s->content()->findChild<QLabel*>(QStringLiteral("headWarnings"));
        return l ? l->text() : QString();
    };
    auto setStatus = [&](const std::string& dog, const char* status) {
        // Starts from the stored map, so the entry of dogIds[1] made by kennel() survives the
        // patch.
        Doc map = object(repo().collection("races").at("prep"), "readiness");
        map[dog] = Doc{{"status", status}, {"note", "Pfote"}};
        repo().patch("races", "prep", Doc{{"readiness", map}});
        repo().flushChanges();
        QCoreApplication::processEvents();
    };
    QWidget* before = head();
    ASSERT_TRUE(before);
    // Taken as a baseline rather than expected to be empty, since a start-team dog already has the
    // status CHECK.
    const QString warned = warnings();
    // dogIds[5] is in the pool, not in the start team: the head shows nothing of it.
    setStatus(dogIds[5], "CHECK");
    EXPECT_EQ(head(), before);
    EXPECT_EQ(warnings(), warned);
    // A start-team dog not available is a warning on the head.
    setStatus(dogIds[0], "NOT_AVAILABLE");
    EXPECT_NE(head(), before);
    EXPECT_TRUE(warnings().contains(QStringLiteral("NOT AVAILABLE"))) << warnings().toStdString();
}

// Keeps five tabs open through a series of random writes and compares each with a tab built from
// nothing over the same repository. A missed or wrong update shows up as a difference between the
// two pages.
TEST_F(RaceTabsUpdate, UpdatedInPlaceShowsWhatAFreshTabShows) {
    kennel(11);
    struct Shown {
        std::string race;
        const char* view;
        std::unique_ptr<RaceDetailScreen> screen;
    };
    std::vector<Shown> shown;
    for (const auto& [race, view] : {std::pair<const char*, const char*>{"prep", "pool"}, {"prep", "team"}, {"prep", "readiness"},
                                     {"live", "checkpoints"}, {"live", "raceday"}})
        shown.push_back({race, view, tab(race, view, false)});
    int writes = 0;
    auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
        raceWrite(rng);
        // Each third call adds a general kennel write, at calls 3, 6, 9 and so on, so race changes
        // also arrive together with others.
        if (++writes % 3 == 0) tests::randomKennelWrite(r, rng, day);
    };
    // The repository is passed as a function, not a reference, because a role change puts another
    // one in its place.
    tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), 5, write);
    // A new role: the shell makes the race tabs anew over the new repository.
    steps.onRoleChange([&](Role next) {
        // The order matters: the new repository is made from the old one, the screens go while the
        // one they refer to still exists, and only then is it replaced and the tabs opened again.
        auto made = tests::forRole(repo(), next);
        for (auto& s : shown) s.screen.reset();
        k.repo = std::move(made);
        for (auto& s : shown) s.screen = tab(s.race, s.view, false);
    });
    steps.run(18, [&](const std::string& what) {
        for (auto& s : shown) {
            // Opened unpainted like the kept tab, so both are laid out under the same conditions.
            auto fresh = tab(s.race, s.view, false);
            // Has to come before the comparison, since the kept tab may have made more cards than
            // a fresh one starts with.
            sameCardsMade(*s.screen, *fresh);
            ZELV_EXPECT_SAME_PAGE(s.screen.get(), fresh.get(), std::string(s.view) + " after " + what);
        }
    });
}

}  // namespace
