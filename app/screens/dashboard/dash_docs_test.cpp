// The documents the dashboard keeps for a repository follow every write as
// sets found afresh hold them, for today and for another shown day, and the
// plan of another day, read through the kept care items and documents, shows
// what the whole care history and the whole collections give.
#include "dashboard/dayplan.h"
#include "handover/handover.h"
#include "screens/dashboard/dash_docs.h"
#include "screens/health/care_day_items.h"
#include "testing/kennel_writes.h"
#include "testing/page_update_test.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct DashDocsKept : tests::PageUpdateTest {
    DashDocsKept() : PageUpdateTest(QDate(2025, 3, 7), QTime(14, 30)) {}
    DashDocs::Source source() {
        DogRepository* r = &repo();
        return [r](const std::string& c) -> const DocMap& { return r->collection(c); };
    }
    std::vector<std::string> ids(const DashDocs& docs, DashDocs::Set set) {
        std::vector<std::string> out;
        for (const auto& [id, doc] : docs.docs(source(), set)) out.push_back(id);
        return out;
    }
    // What the plan shows of an item.
    static std::vector<std::string> texts(const std::vector<dashboard::PlanItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back(i.time + " " + i.icon + " " + i.title + " | " + i.detail + " | " + i.kind + (i.done ? " done" : "") +
                          (i.canGive ? " give" : "") + (i.voided ? " voided" : "") + " " + i.careId.value_or("") + i.id.value_or(""));
        return out;
    }
};

TEST_F(DashDocsKept, FollowEveryWriteAsSetsFoundAfresh) {
    unsigned seed = 21;
    for (const std::string shown : {"2025-03-07", "2025-03-08", "2025-03-05"}) {
        SCOPED_TRACE(shown);
        k = tests::smallKennel(Role::admin, today, tests::tempDir(QString::fromStdString("dash_docs_kept_" + shown)), ++seed);
        std::mt19937 rng(seed);
        const auto nameOf = [this](const std::string& id) { return repo().nameOf(id); };
        for (int step = 0; step < 120; ++step) {
            tests::randomKennelWrite(repo(), rng, today);
            if (step % 3 == 0) tests::randomKennelWrite(repo(), rng, today);
            // Now and then the notice is still pending when the sets are read: they take it.
            if (step % 5 != 0) repo().flushChanges();
            const DashDocs& kept = DashDocs::kept(repo(), "2025-03-07", shown);
            DashDocs fresh;
            fresh.reset(source(), "2025-03-07", shown);
            for (int set = 0; set < DashDocs::kSets; ++set)
                ASSERT_EQ(ids(kept, DashDocs::Set(set)), ids(fresh, DashDocs::Set(set))) << "set " << set << " after write " << step;
            if (shown == "2025-03-07") continue;
            // Another day's plan: its kept care items and the shown day's documents, merged in the plan's order.
            auto items = CareDayItems::ofOtherDay(repo()).items(shown);
            static const DocMap none;
            auto rest = dashboard::dayPlan(none, shown, nameOf, kept.withIds(source(), DashDocs::planEvents), false, none, {},
                                           kept.withIds(source(), DashDocs::planTasks), kept.withIds(source(), DashDocs::planTrainings));
            items.insert(items.end(), rest.begin(), rest.end());
            std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
            const auto whole = dashboard::dayPlan(repo().collection("care"), shown, nameOf, handover::withIds(repo().collection("events")),
                                                  false, repo().collection("medLog"), repo().pendingGiveKeys(),
                                                  handover::withIds(repo().collection("tasks")),
                                                  handover::withIds(repo().collection("trainings")));
            ASSERT_EQ(texts(items), texts(whole)) << "after write " << step;
        }
    }
}

}  // namespace
