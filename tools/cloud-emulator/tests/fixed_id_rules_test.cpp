// Documents under ids the app derives from their subject hold only what the
// id stands for: nobody takes a dog's drop, a give's occurrence or a pup's
// health entry first with something else under it.
#include "emulator_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Seeds one kennel with an admin, a guide and a vet, then has each signed-in client create
// documents whose ids are built from the fields they should carry. The builder functions fill in
// matching documents, so a test makes a mismatch by changing one argument or the path. Both tests
// run the denied creates first and the accepted ones last, under ids that must still be free by
// then. Each test gets a fresh fixture, so nothing carries over between them.
struct FixedIdRules : ::testing::Test {
    LocalCloud cloud;
    std::unique_ptr<FirebaseRest> admin, guide, vet;

    // Sign-in has to come before seeding, because each member document is stored under the uid its
    // client got.
    FixedIdRules() {
        admin = cloud.signedIn("admin@example.org");
        guide = cloud.signedIn("guide@example.org");
        vet = cloud.signedIn("vet@example.org");
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}, {"adminCount", 1}});
        // Only the first entry spells out std::pair; the loop takes its element type from it, and
        // the plain braces after it convert to that type.
        for (auto [who, role] : {std::pair{admin.get(), "admin"}, {guide.get(), "guide"}, {vet.get(), "vet"}})
            cloud.emu().seed("kennels/k1/members/" + who->uid(),
                             Json{{"role", role}, {"active", true}, {"perms", Json::array()}, {"name", who->email()}});
    }

    // The race is fixed to r1, so a path that starts with r2 is enough to make a mismatch.
    static Json drop(const std::string& dog, const std::string& by) {
        return Json{{"raceId", "r1"}, {"kind", "drop"}, {"dogId", dog}, {"checkpointId", "cp1"}, {"reason", "Lameness"}, {"by", by}};
    }
    // The dog sits inside "after" here, not at the top level as in drop(), so the id has to be
    // checked against a nested field.
    static Json dropLine(const std::string& dog, const std::string& by) {
        return Json{{"raceId", "r1"}, {"kind", "log"}, {"action", "dogdrop"}, {"after", Json{{"dogId", dog}, {"name", "Nova"}}}, {"by", by}};
    }
    // The default note is the text of a drop. Passing another note, such as "Impfung", leaves
    // every other field matching, so that case turns on the note alone.
    static Json dropCare(const std::string& dog, const std::string& by, const char* note = "Dog Drop bei Finnmark, Checkpoint –, Grund: Lahmheit") {
        return Json{{"dogId", dog}, {"type", "Sonstiges"}, {"date", "2025-03-08"}, {"recurrence", "none"}, {"note", note}, {"createdBy", by}};
    }
};

}  // namespace

TEST_F(FixedIdRules, ADropsIdsHoldOnlyThatDropByItsReporter) {
    const std::string g = guide->uid(), a = admin->uid(), v = vet->uid();
    struct Case { const char* what; FirebaseRest* who; std::string path; Json doc; };
    // Each row breaks one link between id and content or author. For example, r1__d1__drop with
    // dogId d2 names the wrong dog, while the vet's row has a matching care entry and differs from
    // the accepted one below only in who writes it.
    const Case refused[] = {
        {"a guide's note under the drop's id", guide.get(), "raceEvents/r1__d1__drop",
         Json{{"raceId", "r1"}, {"kind", "note"}, {"type", "Other"}, {"text", "x"}, {"ts", 1}, {"by", g}}},
        {"another dog's drop", guide.get(), "raceEvents/r1__d1__drop", drop("d2", g)},
        {"the drop of another race", guide.get(), "raceEvents/r2__d1__drop", drop("d1", g)},
        {"a drop naming nobody", guide.get(), "raceEvents/r1__d1__drop", [] { Json d = drop("d1", ""); d.erase("by"); return d; }()},
        {"a note under the drop line's id", guide.get(), "raceEvents/r1__d1__droplog",
         Json{{"raceId", "r1"}, {"kind", "note"}, {"text", "x"}, {"by", g}}},
        {"another dog's drop line", guide.get(), "raceEvents/r1__d1__droplog", dropLine("d2", g)},
        {"the vet's entry under the drop's care id", vet.get(), "care/r1__d1__drop", dropCare("d1", v)},
        {"a manager's other entry under the drop's care id", admin.get(), "care/r1__d1__drop", dropCare("d1", a, "Impfung")},
        {"another dog's care entry under the drop's id", admin.get(), "care/r1__d1__drop", dropCare("d2", a)},
        {"a start record of another dog", admin.get(), "raceDogs/r1__d1", Json{{"raceId", "r1"}, {"dogId", "d2"}, {"dropped", false}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(refusal(c.who->createDoc("kennels/k1/" + c.path, c.doc)).isDenied());
        // Besides the answer, the store must be unchanged; a document left here would also occupy
        // an id that is created below.
        EXPECT_FALSE(cloud.emu().doc("kennels/k1/" + c.path).has_value());
    }
    // The drop itself, by whoever reports it.
    EXPECT_NO_THROW(run(guide->createDoc("kennels/k1/raceEvents/r1__d1__drop", drop("d1", g))));
    EXPECT_NO_THROW(run(guide->createDoc("kennels/k1/raceEvents/r1__d1__droplog", dropLine("d1", g))));
    // The same entry the vet was refused, now written and signed by the admin.
    EXPECT_NO_THROW(run(admin->createDoc("kennels/k1/care/r1__d1__drop", dropCare("d1", a))));
    // This body was refused above under r1__d1; under r1__d2 the id and dogId agree.
    EXPECT_NO_THROW(run(admin->createDoc("kennels/k1/raceDogs/r1__d2", Json{{"raceId", "r1"}, {"dogId", "d2"}, {"dropped", false}})));
}

TEST_F(FixedIdRules, AGivesAndAPupEntrysIdsHoldTheirOccurrence) {
    const std::string g = guide->uid(), a = admin->uid();
    const auto give = [&](const char* care, const char* date) {
        return Json{{"careId", care}, {"date", date}, {"dogId", "d1"}, {"givenBy", g}, {"givenByName", guide->email()}};
    };
    const auto pupEntry = [&](const char* pup, const char* hid) {
        return Json{{"dogId", "d1"}, {"type", "Impfung"}, {"brFrom", pup}, {"brHid", hid}, {"by", a}, {"createdBy", a}};
    };
    EXPECT_TRUE(refusal(guide->createDoc("kennels/k1/medLog/mg_c1_2025-03-08", give("c2", "2025-03-08"))).isDenied());
    EXPECT_TRUE(refusal(guide->createDoc("kennels/k1/medLog/mg_c1_2025-03-08", give("c1", "2025-03-09"))).isDenied());
    // The body matches c1 and the date, so it is the suffix _rx that is refused; the same body
    // passes below with _r2.
    EXPECT_TRUE(refusal(guide->createDoc("kennels/k1/medLog/mg_c1_2025-03-08_rx", give("c1", "2025-03-08"))).isDenied());
    EXPECT_TRUE(refusal(admin->createDoc("kennels/k1/care/bc-p1-h1", pupEntry("p2", "h1"))).isDenied());
    // An id ending in -n needs brHid "h1:next"; the plain "h1" belongs to the id without the
    // suffix.
    EXPECT_TRUE(refusal(admin->createDoc("kennels/k1/care/bc-p1-h1-n", pupEntry("p1", "h1"))).isDenied());
    EXPECT_NO_THROW(run(guide->createDoc("kennels/k1/medLog/mg_c1_2025-03-08", give("c1", "2025-03-08"))));
    // The same care and date were just stored under the plain id, so a numbered id may repeat an
    // occurrence that already has an entry.
    EXPECT_NO_THROW(run(guide->createDoc("kennels/k1/medLog/mg_c1_2025-03-08_r2", give("c1", "2025-03-08"))));
    EXPECT_NO_THROW(run(admin->createDoc("kennels/k1/care/bc-p1-h1", pupEntry("p1", "h1"))));
    EXPECT_NO_THROW(run(admin->createDoc("kennels/k1/care/bc-p1-h1-n", pupEntry("p1", "h1:next"))));
}
