/*
 * Checks giving and correcting medication against a real local store in a temporary directory,
 * with the clock pinned. Each repository is stopped right after its start, so writes stay in the
 * outbox and can be inspected there. Repositories of different roles opened in one test share the
 * fixture's store, so a later one meets the gives of an earlier one.
 */
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;

namespace {

struct MedRepoTest : ::testing::Test {
    QString dir = tests::tempDir("repo_meds");
    // Members initialise in declaration order, so dir has to stay above store.
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    int notified = 0;

    MedRepoTest() { pinNow(QDateTime(QDate(2025, 5, 2), QTime(10, 0), Qt::UTC)); }
    ~MedRepoTest() override { pinNow(std::nullopt); }

    std::unique_ptr<DogRepository> repo(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Anna";
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        QObject::connect(r.get(), &DogRepository::changed, [this] { ++notified; });
        r->start();
        // The returned task is not awaited: its body runs at once and sets the stopped flag before
        // this line is done.
        r->stop();
        notified = 0;
        return r;
    }

    static void addCare(DogRepository& r) {
        r.put("care", "c1",
              {{"dogId", "d1"}, {"type", "Medikament"}, {"date", "2025-05-01"}, {"recurrence", "daily"},
               {"medCategory", "Cortison"}});
    }
    static int count(DogRepository& r, const char* kind) {
        int n = 0;
        for (const auto& [id, d] : r.collection("haudit"))
            if (str(d, "kind") == kind) ++n;
        return n;
    }
};

}  // namespace

TEST_F(MedRepoTest, GiveStoresAuditsAndNotifiesOnce) {
    auto r = repo(Role::guide);
    addCare(*r);
    // Clears what addCare signalled, so the count below covers the give and its audit entry alone.
    notified = 0;
    ASSERT_TRUE(r->giveMed(false, "c1", "2025-05-01", "Anna", "u1"));
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(r->collection("medLog").count("mg_c1_2025-05-01"));
    EXPECT_TRUE(store->all("medLog").count("mg_c1_2025-05-01"));
    EXPECT_EQ(count(*r, "med_given"), 1);
    EXPECT_EQ(r->pendingGiveKeys(), (std::set<std::string>{"c1|2025-05-01"}));
    EXPECT_FALSE(r->giveMed(true, "c1", "2025-05-01", "Anna", "u1"));
    EXPECT_FALSE(r->giveMed(false, "c9", "2025-05-01", "Anna", "u1"));
    EXPECT_EQ(r->collection("medLog").size(), 1u);
    // A field role may not take a give back.
    EXPECT_FALSE(r->correctMedGive("Anna", "mg_c1_2025-05-01", "falscher Hund", "u1"));
}

TEST_F(MedRepoTest, CorrectionAndRepeat) {
    auto admin = repo(Role::admin);
    addCare(*admin);
    ASSERT_TRUE(admin->giveMed(false, "c1", "2025-05-01", "Anna", "u1"));
    // Only the reason differs from the accepted call below, so the refusal comes from the reason.
    EXPECT_FALSE(admin->correctMedGive("Anna", "mg_c1_2025-05-01", " ok ", "u1"));
    ASSERT_TRUE(admin->correctMedGive("Anna", "mg_c1_2025-05-01", "falscher Tag", "u1"));
    EXPECT_EQ(count(*admin, "med_given"), 1);  // corrections leave no audit entry
    // Pending corrections are not gives waiting to be sent.
    EXPECT_EQ(admin->pendingGiveKeys().size(), 1u);

    auto guide = repo(Role::guide);
    EXPECT_FALSE(guide->giveMed(true, "c1", "2025-05-01", "Ben", "u2"));  // no repeat right
    auto other = repo(Role::other);
    // No give exists for 2025-05-02, so this refusal cannot come from a duplicate.
    EXPECT_FALSE(other->giveMed(false, "c1", "2025-05-02", "Ben", "u2"));

    auto vet = repo(Role::vet);
    // The plain id is already taken by the admin's give, so the repeat is stored with the suffix
    // _r1.
    ASSERT_TRUE(vet->giveMed(true, "c1", "2025-05-01", "Vera", "u3", true));
    const Doc& repeat = vet->collection("medLog").at("mg_c1_2025-05-01_r1");
    EXPECT_EQ(repeat["late"], true);
    // Refused even though u3 recorded this give.
    EXPECT_FALSE(vet->correctMedGive("Vera", "mg_c1_2025-05-01_r1", "doch nicht", "u3"));
}
