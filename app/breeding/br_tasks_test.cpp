/*
 * Checks the breeding tasks at two levels. The BrTaskSpecs tests feed plain maps to the spec
 * builders and compare days, titles and keys, with cases that cross a clock change. The TaskRepo
 * tests run against a repository on a local store in a temporary directory: tasks are made from
 * records, the records are then changed, and the resulting moves are checked before and after they
 * are written.
 */
#include "breeding/br_tasks.h"

#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"
#include "breeding/br_test_maps.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

using zelvori::tests::j;

using zelvori::breeding::testing::Maps;

// Gives an empty list both for no templates and for an empty vector, so a test that cares about
// the difference must check has_value itself.
std::vector<std::string> days(const std::optional<std::vector<BrTaskSpec>>& specs) {
    std::vector<std::string> out;
    if (specs)
        for (const auto& s : *specs) out.push_back(s.due);
    return out;
}

// Members are built in the order declared and destroyed in reverse, so the repository goes before
// the store whose raw pointer it was given, and the directory name exists before the store opens
// it.
struct TaskRepo : ::testing::Test {
    QString dir = tests::tempDir("brtasks");
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u7", dir);
    std::unique_ptr<DogRepository> repo;
    TaskRepo() {
        Membership m;
        // The signed-in user is u7, an active admin; the createdBy check further down relies on
        // that id.
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u7");
        repo->start();
        repo->stop();
    }
    std::string taskDue(const std::string& key) {
        for (const auto& [id, t] : repo->collection("tasks"))
            if (str(t, "brKey") == key) return str(t, "due");
        // Differs from any ISO day, so a missing task fails the comparison instead of looking like
        // one with a blank due.
        return "(none)";
    }
};

}  // namespace

TEST(BrTaskSpecs, PregnancyDaysFromTheFirstMatingDayOrTheDueDay) {
    Maps m;
    m.dogs["f"] = j(R"({"name":"Fee"})");
    // The later day stands first on purpose: taking the first entry instead of the smallest would
    // shift each p1 day by two.
    m.matings["m1"] = j(R"({"dates":["2024-03-03","2024-03-01"]})");
    m.matings["m0"] = j(R"({"dates":[]})");
    m.matings["mdst"] = j(R"({"dates":["2024-03-03"]})");
    m.pregs["p1"] = j(R"({"matingId":"m1","damId":"f","due":""})");
    // Three days later than the 2024-05-03 derived from the mating, so the case shows that only
    // the birth task follows a stored due.
    m.pregs["p2"] = j(R"({"matingId":"m1","damId":"f","due":"2024-05-06"})");
    // Without a mating the anchor is 2024-05-03 minus 63 days, 2024-03-01, which gives the same
    // three days as p1.
    m.pregs["p3"] = j(R"({"matingId":"","damId":"f","due":"2024-05-03"})");
    m.pregs["p4"] = j(R"({"matingId":"m0","damId":"f","due":"2024-05-03"})");
    m.pregs["p5"] = j(R"({"matingId":"m0","damId":"f"})");
    // Names a mating that is not in the map, and has no due to fall back on.
    m.pregs["p6"] = j(R"({"matingId":"gone","damId":"f","due":""})");
    // Ultrasound lands on the day clocks change (Europe/Berlin, 31 March 2024).
    m.pregs["p7"] = j(R"({"matingId":"mdst","damId":"f"})");
    struct Case { const char* what; const char* preg; std::vector<std::string> days; };
    const Case cases[] = {
        {"smallest mating day is the anchor", "p1", {"2024-03-29", "2024-04-25", "2024-05-03"}},
        {"a set due is the birth task's day", "p2", {"2024-03-29", "2024-04-25", "2024-05-06"}},
        {"no mating: due minus gestation", "p3", {"2024-03-29", "2024-04-25", "2024-05-03"}},
        {"mating without days: due", "p4", {"2024-03-29", "2024-04-25", "2024-05-03"}},
        {"neither: no templates", "p5", {}},
        {"mating gone, no due: none", "p6", {}},
        {"across the clock change", "p7", {"2024-03-31", "2024-04-27", "2024-05-05"}},
        {"unknown pregnancy", "nope", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto specs = brPregTaskSpecs(m.view(), c.preg);
        // Needed beside the list comparison, since days() would hide an empty vector returned in
        // place of none.
        EXPECT_EQ(specs.has_value(), !c.days.empty());
        EXPECT_EQ(days(specs), c.days);
    }
    const auto specs = *brPregTaskSpecs(m.view(), "p1");
    EXPECT_EQ(specs[0].key, "p1:us");
    EXPECT_EQ(specs[0].title, "Ultraschall Fee");
    EXPECT_EQ(specs[1].key, "p1:xray");
    EXPECT_EQ(specs[1].title, "Röntgen Fee");
    EXPECT_EQ(specs[2].key, "p1:due");
    EXPECT_EQ(specs[2].title, "Geburtstermin erwartet Fee");
    EXPECT_EQ(specs[2].dogId, "f");
    EXPECT_EQ(specs[2].time, "");
}

TEST(BrTaskSpecs, LitterDaysAndLabel) {
    Maps m;
    m.dogs["f"] = j(R"({"name":"Fee"})");
    m.litters["l1"] = j(R"({"damId":"f","birth":"2024-05-03","name":"A-Wurf"})");
    m.litters["l2"] = j(R"({"damId":"f","birth":"2024-05-03","name":""})");
    // The dam x is not among the dogs, so the label must come from the damName kept on the litter.
    // Its birth plus 14 days is 2024-10-27, when clocks go back in Europe/Berlin.
    m.litters["l3"] = j(R"({"damId":"x","damName":"Alte Hündin","birth":"2024-10-13"})");
    m.litters["l4"] = j(R"({"damId":"f","birth":""})");
    struct Case { const char* what; const char* litter; std::vector<std::string> days; const char* worm; };
    const Case cases[] = {
        {"named litter", "l1", {"2024-05-17", "2024-06-21", "2024-06-28"}, "Welpen entwurmen (A-Wurf)"},
        {"nameless: the dam", "l2", {"2024-05-17", "2024-06-21", "2024-06-28"}, "Welpen entwurmen (Fee)"},
        {"dam gone: stored name; clock change on the worming day", "l3", {"2024-10-27", "2024-12-01", "2024-12-08"},
         "Welpen entwurmen (Alte Hündin)"},
        {"no birth", "l4", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto specs = brLitterTaskSpecs(m.view(), c.litter);
        EXPECT_EQ(days(specs), c.days);
        // The case without a birth has no templates, so its title is only looked at when there are
        // some.
        if (specs) EXPECT_EQ((*specs)[0].title, c.worm);
    }
    const auto specs = *brLitterTaskSpecs(m.view(), "l1");
    EXPECT_EQ(specs[1].title, "Welpen chippen (A-Wurf)");
    EXPECT_EQ(specs[2].title, "Welpen impfen (A-Wurf)");
    EXPECT_EQ(specs[2].key, "l1:vacc");
}

TEST_F(TaskRepo, MadeOnceAsOrderedTaskDocuments) {
    repo->put("brLit", "l1", j(R"({"damId":"","damName":"Fee","birth":"2024-05-03","name":"A"})"));
    const std::string dam = repo->save(std::nullopt, j(R"({"name":"Fee"})"));
    // No mating is given, so the anchor is derived from the due day. The dam was saved first
    // because the record needs her id.
    repo->put("brPreg", "p1", Doc{{"damId", dam}, {"due", "2024-05-03"}});

    const auto pregSpecs = *brPregTaskSpecs(brDataOf(*repo), "p1");
    EXPECT_EQ(brMakeTasks(*repo, pregSpecs), 3);
    // The first call stored all three keys, so the same templates add nothing the second time.
    EXPECT_EQ(brMakeTasks(*repo, pregSpecs), 0);
    EXPECT_EQ(brMissingTasks(repo->collection("tasks"), pregSpecs).size(), 0u);
    EXPECT_EQ(repo->collection("tasks").size(), 3u);

    const Doc* us = nullptr;
    for (const auto& [id, t] : repo->collection("tasks"))
        if (str(t, "brKey") == "p1:us") us = &t;
    ASSERT_TRUE(us);
    std::vector<std::string> keys;
    for (auto it = us->begin(); it != us->end(); ++it) keys.push_back(it.key());
    // Compares the order of the keys as well as their names. The last one, at, is not set by
    // brTaskDoc; it is there once the repository has added the task.
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "desc", "assignee", "assigneeName", "dogId", "dogName", "time",
                                              "recurrence", "due", "done", "brKey", "createdBy", "at"}));
    EXPECT_EQ((*us)["dogName"], "Fee");
    EXPECT_EQ((*us)["createdBy"], "u7");
    EXPECT_EQ((*us)["done"], false);

    // No dam id: no dog name key.
    const auto litSpecs = *brLitterTaskSpecs(brDataOf(*repo), "l1");
    EXPECT_EQ(brMakeTasks(*repo, litSpecs), 3);
    for (const auto& [id, t] : repo->collection("tasks"))
        if (str(t, "brKey").rfind("l1:", 0) == 0) EXPECT_FALSE(t.contains("dogName"));
}

TEST_F(TaskRepo, DoneTasksAndVetAppointmentsKeepTheirDay) {
    repo->put("brMat", "m1", j(R"({"dates":["2024-03-01"]})"));
    repo->put("brPreg", "p1", j(R"({"matingId":"m1","damId":"f","due":""})"));
    repo->put("brLit", "l1", j(R"({"damId":"f","birth":"2024-05-03"})"));
    brMakeTasks(*repo, *brPregTaskSpecs(brDataOf(*repo), "p1"));
    brMakeTasks(*repo, *brLitterTaskSpecs(brDataOf(*repo), "l1"));
    // The key begins with the pregnancy id, but no step in brRetimeTasks builds it, so the task
    // must stay put although it is open and its pregnancy moves.
    brMakeTasks(*repo, {{"p1:vet:2024-04-01:Herz", "Tierarzttermin Herz: f", "2024-04-01", "f", "09:30"}});
    for (const auto& [id, t] : repo->collection("tasks"))
        if (str(t, "brKey") == "p1:us") repo->patch("tasks", id, j(R"({"done":true})"));
    EXPECT_TRUE(brRetimeTasks(brDataOf(*repo)).empty());  // nothing moved yet

    // The mating moves by four days and the litter's birth by one, so a task shifted by the wrong
    // record would show a wrong day.
    repo->patch("brMat", "m1", j(R"({"dates":["2024-03-05"]})"));
    repo->patch("brLit", "l1", j(R"({"birth":"2024-05-04"})"));
    // Five of the seven tasks move: X-ray and birth for the pregnancy, and all three of the
    // litter. The done ultrasound and the vet appointment do not.
    EXPECT_EQ(brRetimeTasks(brDataOf(*repo)).size(), 5u);
    brRetime(*repo);
    EXPECT_EQ(taskDue("p1:us"), "2024-03-29");   // done
    EXPECT_EQ(taskDue("p1:xray"), "2024-04-29");
    EXPECT_EQ(taskDue("p1:due"), "2024-05-07");
    EXPECT_EQ(taskDue("p1:vet:2024-04-01:Herz"), "2024-04-01");
    EXPECT_EQ(taskDue("l1:worm"), "2024-05-18");
    EXPECT_EQ(taskDue("l1:vacc"), "2024-06-29");
    // After the writes each open stage task is on its computed day, so a repeated run has nothing
    // to do.
    EXPECT_TRUE(brRetimeTasks(brDataOf(*repo)).empty());

    // A typed due wins over the derived one for the birth task.
    repo->patch("brPreg", "p1", j(R"({"due":"2024-05-10"})"));
    // One move only: the anchor is still the mating day 2024-03-05, so the X-ray stays on
    // 2024-04-29 while the birth task goes from 2024-05-07 to the typed day.
    const auto moves = brRetimeTasks(brDataOf(*repo));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves.begin()->second, "2024-05-10");
}
