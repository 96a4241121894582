/*
 * Checks the removal of dog "x" at three levels: the rebuilt team alone, the fields computed for
 * one race, and the patches that reach a repository backed by a local store. The repository tests
 * read the race back from the live collection, and the last one also inspects the queue of pending
 * operations.
 */
#include "races/race_remove_dog.h"
#include "races/races.h"

#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

// Puts x in two named places, two pair rows and twice in the reserve, so a removal that stops at
// the first match would show.
Doc fullTeam() {
    return Doc::parse(R"({"leadL":"x","leadR":"a","swingL":"","swingR":"b","wheelL":"c","wheelR":"x",
        "team":[{"l":"a2","r":""},{"l":"","r":""},{"l":"x","r":"b2"},{"l":"x","r":""}],
        "reserve":["x","r1","x"],"extra":1})");
}

}  // namespace

TEST(RaceRemoveDog, TeamLosesTheDogEverywhereAndEmptyRowsGo) {
    const Doc t = raceClearDog(fullTeam(), "x");
    EXPECT_EQ(t["leadL"], "");
    EXPECT_EQ(t["wheelR"], "");
    EXPECT_EQ(t["leadR"], "a");
    // Of the four rows, the blank one and the one holding only x go. The row with x and b2 stays,
    // with its left place emptied.
    EXPECT_EQ(t["team"], Doc::parse(R"([{"l":"a2","r":""},{"l":"","r":"b2"}])"));
    EXPECT_EQ(t["reserve"], Doc::parse(R"(["r1"])"));
    // The team is rebuilt from its known keys, so a foreign one does not survive.
    EXPECT_FALSE(t.contains("extra"));
}

TEST(RaceRemoveDog, FieldsByStatusPoolAndTeam) {
    struct Case {
        const char* what;
        const char* race;
        const char* fields;  // "null" when nothing is written
    };
    // The reserve case stores nothing but a reserve, yet expects all team keys back, since the
    // cleared team is written whole. The last case shows that the pool is matched by key, whatever
    // the value, and that an emptied pool is written as {} and not left out.
    const Case cases[] = {
        {"open race, pool only", R"({"status":"Geplant","pool":{"x":true,"y":true}})", R"({"pool":{"y":true}})"},
        {"running race, reserve only", R"({"status":"Laufend","team":{"reserve":["x"]}})",
         R"({"team":{"leadL":"","leadR":"","swingL":"","swingR":"","wheelL":"","wheelR":"","team":[],"reserve":[]}})"},
        {"finished race keeps the dog", R"({"status":"Beendet","pool":{"x":true},"team":{"leadL":"x"}})", "null"},
        {"DNF keeps the dog", R"({"status":"DNF","pool":{"x":true}})", "null"},
        {"dog not in the race", R"({"status":"Geplant","pool":{"y":true},"team":{"leadL":"y"}})", "null"},
        {"no status counts as open", R"({"pool":{"x":1}})", R"({"pool":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raceRemoveDogFields(Doc::parse(c.race), "x"), Doc::parse(c.fields));
    }
}

TEST(RaceRemoveDog, PatchesOnlyOpenRacesInTheRepository) {
    const QString dir = tests::tempDir("races");
    auto store = LocalStore::open("k1", "u1", dir);
    Membership m;
    m.role = Role::admin;
    m.active = true;
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    auto stop = repo.stop();
    repo.put("races", "r1", Doc::parse(R"({"status":"Geplant","pool":{"x":true},"team":{"leadL":"x","team":[{"l":"x","r":""}]}})"));
    // Holds x in the same places as r1, so only the status can explain a different outcome.
    repo.put("races", "r2", Doc::parse(R"({"status":"Beendet","pool":{"x":true},"team":{"leadL":"x"}})"));
    raceRemoveDog(repo, "x");
    const Doc& r1 = repo.collection("races").at("r1");
    EXPECT_EQ(r1["pool"], Doc::object());
    EXPECT_EQ(r1["team"]["leadL"], "");
    EXPECT_EQ(r1["team"]["team"], Doc::array());
    const Doc& r2 = repo.collection("races").at("r2");
    EXPECT_EQ(r2["pool"], Doc::parse(R"({"x":true})"));
    EXPECT_EQ(r2["team"]["leadL"], "x");
}

TEST(RaceRemoveDog, RunningRaceLosesPoolKeyAndLoneRowInOnePatch) {
    const QString dir = tests::tempDir("races_running");
    auto store = LocalStore::open("k1", "u1", dir);
    Membership m;
    m.role = Role::admin;
    m.active = true;
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    auto stop = repo.stop();
    repo.put("races", "r1", Doc::parse(R"({"status":"Laufend","pool":{"x":true,"y":true},
        "team":{"leadL":"y","team":[{"l":"a","r":"b"},{"l":"","r":"x"}],"reserve":[]}})"));
    // The put above left its own operation in the queue. Emptying it first means that what is
    // counted below comes from the removal.
    for (const auto& op : store->pending()) store->removeOp(op.seq);

    raceRemoveDog(repo, "x");

    const auto ops = store->pending();
    // Pool and team both change here, but they travel in one field set and so make one operation.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].op, "patch");
    const Doc& r1 = repo.collection("races").at("r1");
    EXPECT_EQ(r1["pool"], Doc::parse(R"({"y":true})"));
    EXPECT_EQ(r1["team"]["team"], Doc::parse(R"([{"l":"a","r":"b"}])"));
    EXPECT_EQ(r1["team"]["leadL"], "y");
}
