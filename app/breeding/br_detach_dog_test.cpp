/*
 * Checks what deleting a dog leaves behind in the breeding records, first as a computed plan and
 * then as applied to a repository. The first test fills a temporary store with records that name
 * the dog as sire, dam, pup or document owner. It calls brDetachDog on a view to count the
 * patches, then brDetachDogInRepo, and reads the collections back. The second test runs the plan
 * over empty maps.
 */
#include "breeding/br_detach_dog.h"

#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

TEST(BrDetachDog, RecordsPupsAndDocumentsLetGoOfTheDeletedDog) {
    const QString dir = tests::tempDir("brdetach");
    auto store = LocalStore::open("k1", "u1", dir);
    Membership m;
    m.role = Role::admin;
    m.active = true;
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    auto stop = repo.stop();
    const std::string x = repo.save(std::nullopt, Doc::parse(R"({"name":"Aron","chip":"276000"})"));
    // This plan has empty parent ids and must stay untouched, so an empty id may not count as a
    // link to the dog.
    repo.put("brPlans", "p1", Doc::parse(R"({"sireId":"","damId":""})"));
    repo.put("brPlans", "p2", Doc{{"sireId", x}, {"damId", "d9"}});
    repo.put("brMat", "m1", Doc{{"sireId", x}, {"damId", x}});  // both sides: one merged patch
    repo.put("brLit", "l1", Doc{{"damId", x}});
    repo.put("brPups", "u1", Doc{{"dogId", x}});
    repo.put("brDocs", "o1", Doc{{"ownerKind", "dog"}, {"ownerId", x}});
    repo.put("brDocs", "o2", Doc{{"ownerKind", "litter"}, {"ownerId", "l1"}, {"dogId", x}});

    const BrDetach d = brDetachDog(brDataOf(repo), x);
    // One patch each for p2, m1, l1, u1 and o2. The document o1 belongs to the dog itself, so it
    // is removed instead of patched, while o2 belongs to a litter and just loses its dogId.
    EXPECT_EQ(d.patches.size(), 5u);
    EXPECT_EQ(d.removeDocs, std::vector<std::string>{"o1"});

    EXPECT_TRUE(brDetachDogInRepo(repo, x));
    // The dog was saved with a chip and no kennel, so the expected snapshot carries the chip
    // number as reg and an empty kennel.
    const Doc ext = Doc::parse(R"({"name":"Aron","kennel":"","reg":"276000"})");
    const Doc& p2 = repo.collection("brPlans").at("p2");
    EXPECT_EQ(p2["sireId"], "");
    EXPECT_EQ(p2["sireName"], "Aron");
    EXPECT_EQ(p2["sireExt"], ext);
    EXPECT_EQ(p2["damId"], "d9");
    const Doc& m1 = repo.collection("brMat").at("m1");
    EXPECT_EQ(m1["sireExt"], ext);
    // The dam side of a mating keeps its id and gains the name, unlike the sire side of p2, whose
    // id is emptied.
    EXPECT_EQ(m1["damId"], x);
    EXPECT_EQ(m1["damName"], "Aron");
    EXPECT_EQ(repo.collection("brLit").at("l1")["damName"], "Aron");
    EXPECT_FALSE(repo.collection("brPlans").at("p1").contains("sireName"));
    EXPECT_EQ(repo.collection("brPups").at("u1")["dogId"], "");
    EXPECT_FALSE(repo.collection("brDocs").count("o1"));
    EXPECT_EQ(repo.collection("brDocs").at("o2")["dogId"], "");
}

TEST(BrDetachDog, UnknownDogChangesNothing) {
    const DocMap empty;
    const BrDetach d = brDetachDog(BrData{empty, empty, empty, empty, empty, empty, empty, empty, empty}, "nope");
    EXPECT_TRUE(d.patches.empty());
    EXPECT_TRUE(d.removeDocs.empty());
}
