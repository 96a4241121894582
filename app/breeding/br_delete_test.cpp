/*
 * Checks what deleting a breeding record removes and patches, first as plain batches over
 * in-memory maps, then applied to a repository on a local store. The shared chain() links one
 * plan, mating, pregnancy and litter, and adds near misses that must stay: a pup of another
 * litter, finished tasks and a similar task key. The repository tests read the collections back
 * after brApply, and also cover detaching a dog under a role that may not write breeding records.
 */
#include "breeding/br_delete.h"

#include "breeding/br_detach_dog.h"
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

using Ids = std::vector<std::string>;

// A plan, its mating and pregnancy with one litter of two pups and its tasks.
Maps chain() {
    // Tests change their own copy, so the exact ids and statuses here are the base for every
    // expected batch below.
    Maps m;
    m.plans["pl"] = j(R"({"status":"done"})");
    m.matings["m1"] = j(R"({"planId":"pl","status":"ok"})");
    m.pregs["p1"] = j(R"({"matingId":"m1","status":"born","due":"2024-05-03"})");
    m.litters["l1"] = j(R"({"pregId":"p1","birth":"2024-05-03"})");
    m.pups["u1"] = j(R"({"litterId":"l1"})");
    // The pup has a dogId but no dog with that id is in the register, so it must not block
    // deletion.
    m.pups["u2"] = j(R"({"litterId":"l1","dogId":"gone"})");
    m.pups["u3"] = j(R"({"litterId":"l9"})");
    m.tasks["t1"] = j(R"({"brKey":"l1:worm","done":true})");
    m.tasks["t2"] = j(R"({"brKey":"l1:chip","done":false})");
    // A task without a "done" field counts as open and is removed like t2.
    m.tasks["t3"] = j(R"({"brKey":"l1:vacc"})");
    m.tasks["t4"] = j(R"({"brKey":"p1:us"})");
    // A vet key has more parts after the record id, but still starts with "p1:" and so belongs to
    // the pregnancy.
    m.tasks["t5"] = j(R"({"brKey":"p1:vet:2024-04-01:Herz"})");
    m.tasks["t6"] = j(R"({"brKey":"p1:xray","done":true})");
    // The colon in the searched prefix matters here: "p10:us" starts with "p1" but not with "p1:".
    m.tasks["t7"] = j(R"({"brKey":"p10:us"})");
    m.tasks["t8"] = j(R"({"title":"no breeding task"})");
    m.docs["o1"] = j(R"({"ownerKind":"preg","ownerId":"p1"})");
    return m;
}

}  // namespace

TEST(BrDeleteError, LitterWithAnAdoptedPupWhileItsDogExists) {
    Maps m = chain();
    EXPECT_FALSE(brDeleteError(m.view(), "litter", "l1"));  // u2's dog is gone
    m.dogs["d1"] = j(R"({"name":"Aron"})");
    // Both halves are needed for the refusal: the pup names d1 and d1 is in the register.
    m.pups["u1"]["dogId"] = "d1";
    EXPECT_EQ(brDeleteError(m.view(), "litter", "l1").value_or(QString()).toStdString(),
              "Dieser Wurf hat bereits übernommene Hunde und kann nicht gelöscht werden.");
    // Kinds other than "litter" return before pups are looked at, so the adopted pup u1 can be
    // deleted itself.
    for (const char* kind : {"pup", "preg", "plan", "mating"}) EXPECT_FALSE(brDeleteError(m.view(), kind, "u1"));
}

TEST(BrDeleteEffects, OnlyLitterRollsThePregnancyAndPlanBack) {
    Maps m = chain();
    const auto b = brDeleteEffects(m.view(), "litter", "l1");
    // u3 belongs to l9 and t1 is done, so neither is in the lists. Ids are expected in map order.
    EXPECT_EQ(b.removals, (BrDeletes{{"brLit", {"l1"}}, {"brPups", {"u1", "u2"}}, {"tasks", {"t2", "t3"}}}));
    // The mating gets no patch: losing the litter does not undo its "ok".
    EXPECT_EQ(b.patches, (BrPatches{{"brPreg", {{"p1", j(R"({"status":"confirmed"})")}}},
                                    {"brPlans", {{"pl", j(R"({"status":"mated"})")}}}}));

    // With a second litter of the pregnancy nothing rolls back.
    m.litters["l2"] = j(R"({"pregId":"p1"})");
    EXPECT_TRUE(brDeleteEffects(m.view(), "litter", "l1").patches.empty());
    // A pregnancy not "born" and a plan not "done" stay.
    m.litters.erase("l2");
    // Each status now differs from the one a litter would have set, so there is nothing to move
    // back.
    m.pregs["p1"]["status"] = "confirmed";
    m.plans["pl"]["status"] = "cancelled";
    EXPECT_TRUE(brDeleteEffects(m.view(), "litter", "l1").patches.empty());
}

TEST(BrDeleteEffects, EarlierStagesLetGoOfTheirFollowers) {
    Maps m = chain();
    // A second follower on each of two stages shows that every linked record loses its link, not
    // just the first one found.
    m.litters["l2"] = j(R"({"pregId":"p1"})");
    m.pregs["p2"] = j(R"({"matingId":"m1"})");
    struct Case { const char* what; const char* kind; const char* id; BrDeletes removals; BrPatches patches; };
    const Case cases[] = {
        {"pregnancy: open stage and vet tasks", "preg", "p1", {{"brPreg", {"p1"}}, {"tasks", {"t4", "t5"}}},
         {{"brLit", {{"l1", j(R"({"pregId":""})")}, {"l2", j(R"({"pregId":""})")}}}}},
        {"mating", "mating", "m1", {{"brMat", {"m1"}}},
         {{"brPreg", {{"p1", j(R"({"matingId":""})")}, {"p2", j(R"({"matingId":""})")}}}}},
        {"plan", "plan", "pl", {{"brPlans", {"pl"}}}, {{"brMat", {{"m1", j(R"({"planId":""})")}}}}},
        {"pup", "pup", "u1", {{"brPups", {"u1"}}}, {}},
        {"heat", "heat", "c1", {{"care", {"c1"}}}, {}},
        {"unknown kind", "dog", "d1", {}, {}},
        {"no id", "litter", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = brDeleteEffects(m.view(), c.kind, c.id);
        EXPECT_EQ(b.removals, c.removals);
        EXPECT_EQ(b.patches, c.patches);
    }
}

namespace {

struct DeleteRepo : ::testing::Test {
    QString dir = tests::tempDir("brdelete");
    // Members initialise in declaration order, so `dir` has to stay above `store`.
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u7", dir);

    // The repository holds a raw pointer to the store, so it must not outlive the fixture. Calling
    // this again with another role gives a second repository on the same stored data.
    std::unique_ptr<DogRepository> member(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u7");
        r->start();
        r->stop();
        return r;
    }
};

}  // namespace

TEST_F(DeleteRepo, LitterBatchThroughBrApplyKeepsDoneTasksAndProofs) {
    auto repo = member(Role::admin);
    const Maps m = chain();
    const std::pair<const char*, const DocMap*> colls[] = {{"brPlans", &m.plans}, {"brMat", &m.matings},
                                                           {"brPreg", &m.pregs},   {"brLit", &m.litters},
                                                           {"brPups", &m.pups},    {"tasks", &m.tasks},
                                                           {"brDocs", &m.docs}};
    // The map ids are kept as record ids, so the links between the records still resolve in the
    // repository.
    for (const auto& [c, map] : colls)
        for (const auto& [id, d] : *map) repo->put(c, id, d);

    // The batch is computed from the repository's own view, then applied in one call.
    const auto b = brDeleteEffects(brDataOf(*repo), "litter", "l1");
    ASSERT_TRUE(brApply(*repo, b.patches, b.removals));
    EXPECT_FALSE(repo->collection("brLit").count("l1"));
    EXPECT_EQ(repo->collection("brPups").size(), 1u);  // the pup of another litter
    EXPECT_EQ(repo->collection("brPreg").at("p1")["status"], "confirmed");
    EXPECT_EQ(repo->collection("brPreg").at("p1")["due"], "2024-05-03");
    EXPECT_EQ(repo->collection("brMat").at("m1")["status"], "ok");
    EXPECT_EQ(repo->collection("brPlans").at("pl")["status"], "mated");
    EXPECT_TRUE(repo->collection("tasks").count("t1"));
    EXPECT_FALSE(repo->collection("tasks").count("t2"));
    EXPECT_FALSE(repo->collection("tasks").count("t3"));

    // The view is taken anew because the first batch changed the records. With l1 gone no litter
    // links to p1, so this batch only removes p1 and its open tasks t4 and t5.
    const auto p = brDeleteEffects(brDataOf(*repo), "preg", "p1");
    ASSERT_TRUE(brApply(*repo, p.patches, p.removals));
    Ids left;
    for (const auto& [id, t] : repo->collection("tasks")) left.push_back(id);
    // t1 and t6 are finished, t7 belongs to p10 and t8 has no breeding key.
    EXPECT_EQ(left, (Ids{"t1", "t6", "t7", "t8"}));
    EXPECT_TRUE(repo->collection("brDocs").count("o1"));
}

TEST_F(DeleteRepo, DogDetachWithoutTheBreedingRightWritesNothing) {
    auto admin = member(Role::admin);
    const std::string x = admin->save(std::nullopt, j(R"({"name":"Aron"})"));
    admin->put("brPlans", "p1", Doc{{"sireId", x}});
    admin->put("brDocs", "o1", Doc{{"ownerKind", "dog"}, {"ownerId", x}});
    // Clears the operations queued by the setup, so that an empty queue later proves the guide
    // added none.
    for (const auto& op : store->pending()) store->removeOp(op.seq);

    auto guide = member(Role::guide);
    // The plan and the document give the detach something to do; without them it would return true
    // before trying to write.
    EXPECT_FALSE(brDetachDogInRepo(*guide, x));
    EXPECT_TRUE(store->pending().empty());
    // Neither half of the batch may get through: the patch to the plan and the removal of the
    // document are both absent.
    EXPECT_EQ(guide->collection("brPlans").at("p1")["sireId"], x);
    EXPECT_TRUE(guide->collection("brDocs").count("o1"));
}
