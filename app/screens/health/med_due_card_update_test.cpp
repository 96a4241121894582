// The medications-due card follows the change notices through the shared
// care items of today: rows whose give did not change keep their widgets,
// and after any series of writes the card shows what a card built afresh shows.

#include "screens/health/med_due_card.h"

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "core/ids.h"
#include "data/clock.h"
#include "screens/common/page_registry.h"
#include "screens/health/care_day_items.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/test_support.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Holds one small kennel at a time under a clock pinned to 14:30 on 2025-03-07. Tests call
// kennel() first, since repo() and card() need its repository.
struct MedsCardUpdate : ::testing::Test {
    const QDate today{2025, 3, 7};
    tests::SmallKennel k;
    int kennels = 0;

    MedsCardUpdate() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(today, QTime(14, 30)));
    }
    ~MedsCardUpdate() override {
        // The repository goes while the clock is still pinned; after that the real time comes back
        // for later tests.
        k.repo.reset();
        pinNow(std::nullopt);
    }
    DogRepository& repo() { return *k.repo; }
    void kennel(Role role, unsigned seed) {
        // The old repository is released before the next one is made. The running number gives
        // each kennel of a test its own directory name, such as meds_update_1 and then
        // meds_update_2.
        k.repo.reset();
        k = tests::smallKennel(role, today, tests::tempDir(QStringLiteral("meds_update_%1").arg(++kennels)), seed);
    }
    std::unique_ptr<MedsDueCard> card() {
        // The role is taken from the repository's own membership, so the card and the data it
        // reads cannot disagree about the user's rights.
        auto c = std::make_unique<MedsDueCard>(k.repo.get(), tests::benchMember(repo().membership().role, "Mia"));
        c->resize(420, 600);
        c->show();
        return c;
    }
    std::string med(const std::string& dogId, const char* time) {
        return repo().add("care", Doc{{"dogId", dogId}, {"type", "Medikament"}, {"date", "2025-03-07"}, {"recurrence", "daily"},
                                      {"time", time}});
    }
    static std::vector<Doc> tasksOf(const DogRepository& r) {
        std::vector<Doc> out;
        for (const auto& [id, t] : r.collection("tasks")) out.push_back(t);
        return out;
    }
    // Everything an item carries, one line each.
    static QStringList itemTexts(const std::vector<dashboard::PlanItem>& items) {
        // Items of other kinds are skipped, because the plan compared below is also built from
        // tasks. A missing dog or care id becomes "-", which keeps it apart from an empty one. The
        // three flags end the line as digits: an open item that can be given and is not voided
        // ends in "|010".
        QStringList out;
        for (const auto& i : items)
            if (i.kind == "care")
                out << QString::fromStdString(i.time + "|" + i.icon + "|" + i.title + "|" + i.dogId.value_or("-") + "|" + i.detail +
                                              "|" + i.careId.value_or("-") + "|" + i.assignee + "|" + i.assigneeName) +
                           QStringLiteral("|%1%2%3").arg(i.done).arg(i.canGive).arg(i.voided);
        return out;
    }
    static QStringList titles(MedsDueCard& c) {
        QStringList out;
        for (auto* l : c.findChildren<QLabel*>(QStringLiteral("rowTitle"))) out << l->text();
        return out;
    }
};

TEST_F(MedsCardUpdate, AGiveRemovesItsRowAndLeavesTheOthers) {
    kennel(Role::admin, 3);
    const std::string dog = repo().dogs().begin()->first;
    const std::string a = med(dog, "07:00"), b = med(dog, "07:30");
    auto c = card();
    const int made = c->rowsMade();
    ASSERT_GE(c->items().size(), 2u);
    // Elsewhere: no row is made again.
    repo().add("tasks", Doc{{"title", "Zaun"}});
    repo().add("equipment", Doc{{"name", "Schlitten"}});
    // The card follows change notices, so the pending ones are handed out before its counters are
    // read.
    repo().flushChanges();
    EXPECT_EQ(c->rowsMade(), made);

    // Traced with three items: the give leaves two and the new entry brings back three, while
    // rowsMade stays the same after the give and grows by one after the entry. A card that rebuilt
    // all its rows would show the right items but fail on rowsMade.
    const auto count = c->items().size();
    ASSERT_TRUE(repo().giveMed(true, a, "2025-03-07", "Mia", "u1"));
    repo().flushChanges();
    EXPECT_EQ(c->items().size(), count - 1);
    EXPECT_EQ(c->rowsMade(), made);
    // A new entry adds its row only.
    med(dog, "06:00");
    repo().flushChanges();
    EXPECT_EQ(c->rowsMade(), made + 1);
    EXPECT_EQ(c->items().size(), count);
    // 06:00 lies before the remaining 07:30, so the new row has to be inserted at the front, not
    // appended.
    EXPECT_EQ(c->items().front().time, "06:00");
    Q_UNUSED(b);
}

TEST_F(MedsCardUpdate, UpdatedInPlaceShowsWhatAFreshCardShows) {
    // One privileged and one unprivileged role, as the card treats gives that were taken back
    // differently for the two.
    for (Role role : {Role::admin, Role::doghandler}) {
        SCOPED_TRACE(roleName(role));
        kennel(role, role == Role::admin ? 31 : 32);
        auto c = card();
        // The steps get a function instead of a reference, because a role change replaces the
        // repository and a stored reference would then point to the old one.
        tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), role == Role::admin ? 8 : 9);
        // A new role: the shell makes the card anew over the new repository.
        steps.onRoleChange([&](Role next) {
            // The order matters: the new repository is made from the old one while that still
            // exists, then the card over the old one goes, and only then is the old one replaced.
            // The new card reads its role from the new repository.
            auto made = tests::forRole(repo(), next);
            c.reset();
            k.repo = std::move(made);
            c = card();
        });
        steps.run(role == Role::admin ? 45 : 24, [&](const std::string& what) {
            // The shared items against the whole care history read afresh.
            const std::string day = isoDay(steps.today());
            const auto nameOf = [this](const std::string& id) { return repo().nameOf(id); };
            const auto plan = dashboard::dayPlan(repo().collection("care"), day, nameOf, {}, true, repo().collection("medLog"),
                                                 repo().pendingGiveKeys(), tasksOf(repo()), {});
            // Checks the shared items first, so that a failure here points to the data and one in
            // the page comparison below to the card's own update.
            ASSERT_EQ(itemTexts(CareDayItems::of(repo()).items(day)), itemTexts(plan)) << what;
            auto fresh = card();
            ZELV_EXPECT_SAME_PAGE(c.get(), fresh.get(), what + ": " + std::to_string(c->items().size()) + " items, " + titles(*c).join("; ").toStdString());
        });
    }
}

// Medications that ended yesterday leave the card at midnight, though no document changed.
TEST_F(MedsCardUpdate, EndedMedicationsLeaveAtMidnight) {
    kennel(Role::admin, 33);
    const std::string dog = repo().dogs().begin()->first;
    // Two end today, two tomorrow.
    for (int i = 0; i < 4; ++i)
        repo().add("care", Doc{{"dogId", dog}, {"type", "Medikament"}, {"date", "2025-03-01"}, {"recurrence", "daily"},
                               {"time", "21:1" + std::to_string(i)}, {"endDate", isoDay(today.addDays(i % 2))}});
    repo().flushChanges();
    auto c = card();
    // Counts the test's own entries by their times, 21:10 to 21:13, so other medications of the
    // kennel do not matter. Visibility is checked too, because a hidden card can still be searched
    // for labels.
    const auto mine = [&] {
        int n = 0;
        for (const auto& t : titles(*c))
            if (c->isVisible() && t.startsWith(QStringLiteral("21:1"))) ++n;
        return n;
    };
    ASSERT_EQ(mine(), 4);
    for (int night = 1; night <= 2; ++night) {
        // Five seconds past midnight. Only the clock moves; no document is written before the
        // flush.
        pinNow(QDateTime(today.addDays(night), QTime(0, 0, 5)));
        repo().flushChanges();
        QCoreApplication::processEvents();
        // An entry is still due on its end date. The entries with i = 0 and 2 end on the 7th and
        // are gone after the first night, leaving 2; those with i = 1 and 3 end on the 8th,
        // leaving 0 after the second.
        EXPECT_EQ(mine(), 4 - 2 * night) << "night " << night;
        auto fresh = card();
        ZELV_EXPECT_SAME_PAGE(c.get(), fresh.get(), "night " + std::to_string(night));
    }
}

}  // namespace
