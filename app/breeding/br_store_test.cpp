/*
 * Checks the breeding writes against a real repository and local store, and the readers against
 * plain maps. BrRepoTest opens a store in a temporary directory, pins the clock and builds
 * repositories for members with different rights, so a test can compare both the records held and
 * the operations queued. The reader tests fill a StoreMaps and look at it through one BrData view.
 * BrFigures has no expected values of its own: it is held against the per-dog readers on a
 * generated kennel. The label test works on the shared settings and resets them when it has
 * finished with the language.
 */
#include "breeding/br_store.h"

#include "breeding/br_docs.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>
#include <random>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

using zelvori::tests::j;

// The first test adds one record to each of these and then expects six pending operations, so the
// number there follows this list.
const char* const kRecordColls[] = {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"};

// The member order matters: dir must be set before the store opens in it, and repo comes last so
// that it is destroyed first, while the store it points to still exists.
struct BrRepoTest : ::testing::Test {
    QString dir = tests::tempDir("brstore");
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u7", dir);
    std::unique_ptr<DogRepository> repo;

    BrRepoTest() {
        // The time has milliseconds, so a createdAt rounded to whole seconds would be noticed.
        pinNow(QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 123), Qt::UTC));
        repo = member(Role::admin);
    }
    // The pin is not tied to this object, so it has to be lifted for the tests that follow.
    ~BrRepoTest() override { pinNow(std::nullopt); }

    // Every repository made here shares the fixture's store. A test can write as the admin and
    // then look at the same records as a member with fewer rights.
    std::unique_ptr<DogRepository> member(Role role, std::vector<std::string> perms = {}) {
        Membership m;
        m.role = role;
        m.active = true;
        m.perms = std::move(perms);
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u7");
        r->start();
        r->stop();  // no timer in tests; writes still work
        return r;
    }

    // Drops what the setup of a test has queued, so that outbox() afterwards lists only the calls
    // being tested.
    void clearOutbox() {
        for (const auto& op : store->pending()) store->removeOp(op.seq);
    }

    // Gives each pending operation as one text, such as "patch brMat/m1", in the order of the
    // queue, so a single comparison covers kind, target and sequence.
    std::vector<std::string> outbox() {
        std::vector<std::string> out;
        for (const auto& op : store->pending()) out.push_back(op.op + " " + op.coll + "/" + op.id);
        return out;
    }
};

// A view over plain maps, for the readers.
struct StoreMaps {
    // Listed in the order of BrData's members, because view() fills them by position.
    DocMap dogs, plans, matings, pregs, litters, pups, docs, tasks, care;
    BrData view() const { return {dogs, plans, matings, pregs, litters, pups, docs, tasks, care}; }
};

}  // namespace

TEST_F(BrRepoTest, NewRecordsOfEveryCollection) {
    for (const char* coll : kRecordColls) {
        SCOPED_TRACE(coll);
        const auto id = brAdd(*repo, coll, j(R"({"damId":"f1","notes":"x"})"));
        ASSERT_TRUE(id);
        // rfind with position 0 looks only at the start of the text, so this checks the prefix.
        EXPECT_EQ(id->rfind("br", 0), 0u);
        const Doc& rec = repo->collection(coll).at(*id);
        EXPECT_EQ(rec["by"], "u7");
        EXPECT_TRUE(rec["createdAt"].is_number_integer());
        // Equals the pinned time to the millisecond, so the value comes from the application clock
        // and not from the system's.
        EXPECT_EQ(rec["createdAt"], QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 123), Qt::UTC).toMSecsSinceEpoch());
        EXPECT_EQ(rec["damId"], "f1");
        // brAdd does not set this field and the input lacks it, so it is added by the repository's
        // put.
        EXPECT_TRUE(rec.contains("at"));
    }
    EXPECT_EQ(store->pending().size(), 6u);
}

TEST_F(BrRepoTest, BatchPatchesFirstAndDropsPatchesOfGoneRecords) {
    repo->put("brPlans", "p1", j(R"({"status":"planned"})"));
    repo->put("brMat", "m1", j(R"({"status":"planned"})"));
    repo->put("tasks", "t1", j(R"({"title":"Ultraschall","brKey":"m1:us"})"));
    clearOutbox();

    // Notes what the mating looked like at every notification.
    std::vector<std::string> seen;
    // The listener runs within each write, so seen records the state between the steps and not
    // just the outcome.
    QObject::connect(repo.get(), &DogRepository::changed, [&] {
        const auto& m = repo->collection("brMat");
        seen.push_back(m.count("m1") ? str(m.at("m1"), "status") : "gone");
    });

    BrPatches patches;
    // BrPatches is an ordered map, so brMat is written before brPlans because of its name, not
    // because it is filled first.
    patches["brMat"]["m1"] = j(R"({"status":"ok"})");
    patches["brPlans"]["p1"] = j(R"({"status":"mated"})");
    // There is no such pregnancy, and the next entry names no known collection. Both patches must
    // vanish without a record, a notification or a queued operation.
    patches["brPreg"]["gone"] = j(R"({"status":"born"})");
    patches["nonsense"]["x"] = j(R"({"a":1})");
    BrDeletes deletes;
    deletes["brMat"] = {"m1"};
    // The second id does not exist. Unlike a patch for a missing record, its removal is passed on.
    deletes["tasks"] = {"t1", "never-there"};
    EXPECT_TRUE(brApply(*repo, patches, deletes));

    EXPECT_EQ(repo->collection("brPlans").at("p1")["status"], "mated");
    EXPECT_FALSE(repo->collection("brPreg").count("gone"));
    EXPECT_FALSE(repo->collection("brMat").count("m1"));
    EXPECT_FALSE(repo->collection("tasks").count("t1"));
    // Five notifications: two patches, during which the mating exists with its new status, then
    // its own removal and the two task removals. Had the removals come first, "gone" would stand
    // at the front.
    EXPECT_EQ(seen, (std::vector<std::string>{"ok", "ok", "gone", "gone", "gone"}));
    EXPECT_EQ(outbox(), (std::vector<std::string>{"patch brMat/m1", "patch brPlans/p1", "delete brMat/m1",
                                                  "delete tasks/t1", "delete tasks/never-there"}));
}

TEST_F(BrRepoTest, NothingWrittenWithoutTheBreedingRight) {
    // Written by the fixture's admin, so the guide below has an existing record to try to change
    // and delete.
    repo->put("brPlans", "p1", j(R"({"status":"planned"})"));
    clearOutbox();
    BrPatches patches;
    patches["brPlans"]["p1"] = j(R"({"status":"mated"})");

    auto guide = member(Role::guide);
    EXPECT_FALSE(brAdd(*guide, "brPlans", j(R"({"damId":"f1"})")));
    EXPECT_FALSE(brApply(*guide, patches, {{"brPlans", {"p1"}}}));
    // Still one plan: the refused brAdd made no second one, and the refused batch did not delete
    // the first.
    EXPECT_EQ(guide->collection("brPlans").size(), 1u);
    EXPECT_EQ(guide->collection("brPlans").at("p1")["status"], "planned");
    // Nothing may be queued either, or a refused change would still wait in the outbox.
    EXPECT_TRUE(store->pending().empty());

    // The same role as before, now with the breeding permission, which shows that the permission
    // makes the difference and not the role.
    auto breeder = member(Role::guide, {"breeding"});
    EXPECT_TRUE(brAdd(*breeder, "brPlans", j(R"({"damId":"f1"})")));
    EXPECT_TRUE(brApply(*breeder, patches));
    EXPECT_EQ(breeder->collection("brPlans").at("p1")["status"], "mated");
}

TEST(BrData, SeesLaterWritesOfTheRepository) {
    const QString dir = tests::tempDir("brview");
    auto store = LocalStore::open("k1", "u1", dir);
    Membership m;
    m.role = Role::admin;
    // Declared after the store, whose raw pointer it holds, so it is destroyed before it.
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    repo.stop();
    // Taken while the collections are empty and not renewed, so everything found in it below was
    // written later.
    const BrData data = brDataOf(repo);
    EXPECT_TRUE(data.litters.empty());
    repo.put("brLit", "l1", j(R"({"damId":"f"})"));
    repo.put("care", "c1", j(R"({"type":"Läufigkeit"})"));
    // Comparing addresses shows that the view refers to the very map of the repository; equal
    // contents could also come from a copy.
    EXPECT_EQ(&data.litters, &repo.collection("brLit"));
    EXPECT_EQ(data.litters.size(), 1u);
    EXPECT_EQ(data.care.size(), 1u);
    EXPECT_EQ(&data.dogs, &repo.dogs());
}

TEST(BrReaders, NamesLabelsAndDays) {
    StoreMaps m;
    m.dogs = {{"f", j(R"({"name":"Fee"})")}, {"s", j(R"({"name":"Sam","breedStatus":""})")}};
    // l1 and l2 are born on one day, so their ids decide and l1 is the second, l2 the third of
    // Fee's litters after l0. lx has another dam and starts a count of its own, although it is the
    // oldest of all.
    m.litters = {
        {"l2", j(R"({"damId":"f","birth":"2024-05-01"})")},
        {"l1", j(R"({"damId":"f","birth":"2024-05-01","name":"A-Wurf"})")},
        {"l0", j(R"({"damId":"f","birth":"2023-01-01"})")},
        {"lx", j(R"({"damId":"other","birth":"2022-01-01","damName":"Old"})")},
    };
    const BrData data = m.view();
    const Doc ext = j(R"({"sireExt":{"name":"Bo","kennel":""}})");
    const Doc extKennel = j(R"({"sireExt":{"name":"Bo","kennel":"vom Wald"}})");

    // got is computed while the table is built, so the loop only compares, and what names the
    // failing row.
    struct Case { const char* what; std::string got; const char* want; };
    const Case cases[] = {
        {"register dog", brDogName(data, "f", "Alt"), "Fee"},
        {"deleted dog: stored fallback", brDogName(data, "gone", "Alt"), "Alt"},
        {"deleted dog, no fallback", brDogName(data, "gone"), "–"},
        {"deleted dog, empty fallback", brDogName(data, "gone", ""), "–"},
        {"empty id", brDogName(data, "", "Alt"), "Alt"},
        {"register sire", brSireOf(data, j(R"({"sireId":"s","sireName":"Alt"})")), "Sam"},
        {"deleted register sire", brSireOf(data, j(R"({"sireId":"x","sireName":"Alt"})")), "Alt"},
        {"external sire, no kennel", brSireOf(data, ext), "Bo"},
        {"external sire with kennel", brSireOf(data, extKennel), "Bo (vom Wald)"},
        {"external sire without name", brSireOf(data, j(R"({"sireExt":{"name":"","kennel":"K"}})")), "–"},
        {"no sire", brSireOf(data, j("{}")), "–"},
        {"pair", brPair(data, j(R"({"damId":"f","sireId":"s"})")), "Fee × Sam"},
        {"nameless second litter, same day as A-Wurf", brLitterLabel(data, "l2"), "#3 · Fee"},
        {"named litter", brLitterLabel(data, "l1"), "A-Wurf · Fee"},
        {"first litter", brLitterLabel(data, "l0"), "#1 · Fee"},
        {"other dam's litter, dam gone", brLitterLabel(data, "lx"), "#1 · Old"},
        {"no such litter", brLitterLabel(data, "nope"), ""},
        {"empty breeding status", brBS(&data.dogs.at("s")), "none"},
        {"missing dog's breeding status", brBS(nullptr), "none"},
        {"ISO day", _de("2024-03-07"), "07.03.2024"},
        {"short text unchanged", _de("2024-3-7"), "2024-3-7"},
        {"instant cut to its day", _de("2024-03-07T10:00:00Z"), "07.03.2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(brLitterNo(data, "l1"), 2);  // same day as l2: the smaller id first
    EXPECT_EQ(brLitterNo(data, "nope"), 0);

    // Calendar days, across the spring and autumn clock changes of Berlin.
    EXPECT_EQ(brDiffDays("2025-03-31", "2025-03-29"), 2);
    // The first day is earlier, so the result is negative. In Berlin these two days last 49 hours,
    // which must still count as 2.
    EXPECT_EQ(brDiffDays("2025-10-25", "2025-10-27"), -2);
    // A text that is no day gives 0 instead of failing.
    EXPECT_EQ(brDiffDays("2025-10-27", "soon"), 0);
}

TEST(BrReaders, HeatsPupsAndDogStats) {
    StoreMaps m;
    // f is linked as dam through damId in k1 and through damDogId in k2, and both must count. k4
    // points to a dog that is not in the register.
    m.dogs = {
        {"f", j(R"({"name":"Fee","gender":"Hündin"})")},
        {"k1", j(R"({"name":"Kid","damId":"f"})")},
        {"k2", j(R"({"name":"Old form","damDogId":"f"})")},
        {"k3", j(R"({"name":"Named only","dam":"Fee"})")},  // an outside dam of the same name
        {"k4", j(R"({"name":"Gone","damId":"nope"})")},
    };
    // The alive counts come as numeric text, as a number, as unreadable text and not at all. l5
    // belongs to another dam, so its 9 must not get into the sum.
    m.litters = {
        {"l1", j(R"({"damId":"f","birth":"2022-04-01","alive":"3.7"})")},
        {"l2", j(R"({"damId":"f","birth":"2024-04-01","alive":2})")},
        {"l3", j(R"({"damId":"f","birth":"2023-04-01","alive":"abc"})")},
        {"l4", j(R"({"sireId":"f","birth":"2021-01-01"})")},
        {"l5", j(R"({"damId":"x","birth":"2025-01-01","alive":9})")},
    };
    m.matings = {{"m1", j(R"({"damId":"f"})")}, {"m2", j(R"({"damId":"x"})")}};
    m.pups = {{"p1", j(R"({"litterId":"l1"})")}, {"p2", j(R"({"litterId":"l2"})")}, {"p3", j(R"({"litterId":"l1"})")}};
    // c3 has the latest date of all but another type, and c2 belongs to another dog, so each
    // filter has an entry to reject.
    m.care = {{"c1", j(R"({"type":"Läufigkeit","dogId":"f","date":"2024-01-01"})")},
              {"c2", j(R"({"type":"Läufigkeit","dogId":"g","date":"2024-06-01"})")},
              {"c3", j(R"({"type":"Impfung","dogId":"f","date":"2024-09-01"})")},
              {"c4", j(R"({"type":"Läufigkeit","dogId":"f","date":"2024-07-01"})")}};
    const BrData data = m.view();

    auto ids = [](const BrEntries& e) {
        std::vector<std::string> out;
        for (const auto& [id, doc] : e) out.push_back(id);
        return out;
    };
    using Ids = std::vector<std::string>;

    const BrDogStats s = brDogStats(data, "f");
    // l4 belongs here through its sireId, and comes last as the oldest birth.
    EXPECT_EQ(ids(s.litters), (Ids{"l2", "l3", "l1", "l4"}));
    EXPECT_EQ(ids(s.matings), (Ids{"m1"}));
    // k3 is left out: a dam given by name alone is no link to the register dog, even when the
    // names are equal.
    EXPECT_EQ(ids(s.offspring), (Ids{"k1", "k2"}));
    EXPECT_EQ(s.livingPups, 5);  // 2 + 0 ("abc") + 3 (3.7 cut) + 0 (missing)
    EXPECT_EQ(s.lastLitterBirth, "2024-04-01");
    // An unknown dog gives empty figures, not an error.
    const BrDogStats none = brDogStats(data, "nobody");
    EXPECT_TRUE(none.litters.empty());
    EXPECT_EQ(none.lastLitterBirth, "");

    // Without a dog id the heats of all dogs are mixed, newest first: July, June, January.
    EXPECT_EQ(ids(brHeats(data)), (Ids{"c4", "c2", "c1"}));
    EXPECT_EQ(ids(brHeats(data, std::string("f"))), (Ids{"c4", "c1"}));
    EXPECT_EQ(ids(brPupsOf(data, "l1")), (Ids{"p1", "p3"}));
}

// The one-pass figures give what the per-dog readers give, on a kennel with
// the odd cases: a dog that is both parents, parents that are gone, litters
// of one day, documents of other owners.
TEST(BrReaders, FiguresOfAllDogsAgreeWithEachDog) {
    StoreMaps m;
    // The fixed seed gives the same kennel on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const int dogs = 40;
    // Numbers from 40 on give ids such as "gone40" that are never put into the register. Drawing
    // from dogs + 3 therefore mixes in parents that no longer exist.
    auto dogId = [&](int i) { return i < dogs ? "d" + std::to_string(i) : "gone" + std::to_string(i); };
    for (int i = 0; i < dogs; ++i) {
        Doc d = Doc::object();
        d["name"] = "Hund " + std::to_string(i);
        if (pick(3)) d["sireId"] = dogId(pick(dogs + 3));
        // About a quarter of the dams that are set go into damDogId, so both spellings of the link
        // occur.
        if (pick(3)) d[pick(4) ? "damId" : "damDogId"] = dogId(pick(dogs + 3));
        // Overwrites damId for about one dog in eight. Such a dog must appear once in its parent's
        // offspring, not twice.
        if (!pick(8)) d["damId"] = d.value("sireId", std::string("d0"));  // both parents one dog
        m.dogs[dogId(i)] = d;
    }
    for (int i = 0; i < 60; ++i) {
        Doc l = Doc::object();
        if (pick(6)) l["damId"] = dogId(pick(dogs + 3));
        if (pick(3)) l["sireId"] = dogId(pick(dogs + 3));
        // Sixty litters share three birthdays, so the id often has to decide a litter's number,
        // and the order within one day is tested too.
        l["birth"] = "2024-0" + std::to_string(1 + pick(3)) + "-01";  // many on one day
        if (pick(2)) l["alive"] = pick(7);
        m.litters["l" + std::to_string(i)] = l;
        Doc mat = Doc::object();
        mat["damId"] = dogId(pick(dogs + 3));
        // About half of the matings name one dog on both sides, which checks that such a record is
        // filed only once.
        if (pick(2)) mat["sireId"] = mat["damId"];
        m.matings["m" + std::to_string(i)] = mat;
        Doc doc = Doc::object();
        doc["ownerKind"] = pick(3) ? "dog" : "litter";
        // Drawn independently of ownerKind, so a document may name a litter's id under the kind
        // "dog". Counting has to respect both fields.
        doc["ownerId"] = pick(2) ? dogId(pick(dogs + 3)) : "l" + std::to_string(pick(60));
        m.docs["doc" + std::to_string(i)] = doc;
    }
    const BrData data = m.view();
    const BrFigures all(data);
    const auto docCounts = brDocCounts(data, "dog");
    // The entries hold pointers, so equality means the same ids in the same order and the same
    // documents in the maps, not just equal contents.
    auto same = [](const BrEntries& a, const BrEntries& b) { return a == b; };
    // Goes past the last dog to include the three missing ids, which can still have litters,
    // matings and documents.
    for (int i = 0; i < dogs + 3; ++i) {
        const std::string id = dogId(i);
        SCOPED_TRACE(id);
        const BrDogStats want = brDogStats(data, id);
        const BrDogStats& got = all.stats(id);
        EXPECT_TRUE(same(got.litters, want.litters));
        EXPECT_TRUE(same(got.matings, want.matings));
        EXPECT_TRUE(same(got.offspring, want.offspring));
        EXPECT_EQ(got.livingPups, want.livingPups);
        EXPECT_EQ(got.lastLitterBirth, want.lastLitterBirth);
        // A dog without documents may be absent from the counts, which is read as 0.
        const auto n = docCounts.find(id);
        EXPECT_EQ(n != docCounts.end() ? n->second : 0, brDocCount(data, "dog", id));
    }
    for (const auto& [id, l] : m.litters) EXPECT_EQ(all.litterNo(id), brLitterNo(data, id)) << id;
    // An unknown litter gives 0, as brLitterNo does.
    EXPECT_EQ(all.litterNo("nope"), 0);
}

TEST(BrSire, FromRecordAndPatch) {
    StoreMaps m;
    m.dogs = {{"s", j(R"({"name":"Sam"})")}};
    const BrData data = m.view();

    // The number 7 comes back as the text "7", and the key "extra" does not survive.
    const BrSire ext = brSireFromDoc(j(R"({"sireId":"","sireExt":{"name":"Bo","kennel":"K","reg":7,"extra":1}})"));
    EXPECT_TRUE(ext.isExt());
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(ext.ext.dump(), R"({"name":"Bo","kennel":"K","reg":"7"})");
    EXPECT_EQ(brSirePatch(data, ext).dump(), R"({"sireId":"","sireName":"","sireExt":{"name":"Bo","kennel":"K","reg":"7"}})");

    // With both an id and an external name the id wins, and the patch sets sireExt to null so the
    // old name does not linger.
    const BrSire reg = brSireFromDoc(j(R"({"sireId":"s","sireExt":{"name":"Bo"}})"));
    EXPECT_FALSE(reg.isExt());
    EXPECT_EQ(brSirePatch(data, reg).dump(), R"({"sireId":"s","sireName":"Sam","sireExt":null})");

    // An external sire needs a name, and a sireExt that is a plain text instead of an object is
    // ignored.
    EXPECT_FALSE(brSireFromDoc(j(R"({"sireExt":{"name":""}})")).isExt());
    EXPECT_FALSE(brSireFromDoc(j(R"({"sireExt":"Bo"})")).isExt());
    EXPECT_TRUE(brSireFromDoc(j("{}")).ext.is_null());
}

TEST(BrLabels, FollowTheLanguage) {
    auto& s = AppSettings::instance();
    s.resetForTests();
    // An own settings directory keeps the language chosen below away from other tests, while the
    // translations come from the source tree.
    s.setSettingsDir(tests::tempDir("brlabels"));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    EXPECT_EQ(brLabel(brPlanStatus(), "mated"), QStringLiteral("Deckung erfolgt"));
    EXPECT_EQ(brLabel(brTabLabels(), "heat"), QStringLiteral("Läufigkeit"));
    EXPECT_FALSE(brLabel(brPupStatus(), "unknown"));
    // The tables are fetched again after the switch. One fetched earlier would still hold the
    // German labels.
    s.setLang("en");
    EXPECT_EQ(brLabel(brPlanStatus(), "mated"), QStringLiteral("Mated"));
    EXPECT_EQ(brLabel(brPregStatus(), "not"), QStringLiteral("Not pregnant"));
    s.resetForTests();

    // Every table keeps its rows in order.
    std::vector<std::string> values;
    for (const auto& [v, label] : brDocCats()) values.push_back(v);
    EXPECT_EQ(values, (std::vector<std::string>{"pedigree", "exam", "lab", "vet", "cert", "sale", "transfer", "other"}));
}
