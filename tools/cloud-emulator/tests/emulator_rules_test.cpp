// The emulator's access rules, agreement functions, control interface and data file.
#include "emulator_fixture.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Builds the commit that founds a kennel: the kennel itself, the founder's owner record, the
// user's pointer to the kennel and the founder's member document. They travel as one commit, so
// the rules judge them together. With the defaults the member is an admin who is not active and
// still waits for the agreement. Passing pending as false drops the waiting mark and gives the
// shape that OneKennelPerFounderAndNoTakenIds expects to be refused.
std::vector<CommitWrite> founding(const std::string& kennel, const std::string& uid, const std::string& email, bool pending = true,
                                  const char* role = "admin") {
    Json member = Json::object();
    member["role"] = role;
    member["active"] = false;
    member["pendingDpa"] = pending;
    // The empty list matters later: BreedingRecordsNeedTheBreedingRight lets this admin delete a
    // breeding record without holding the permission.
    member["perms"] = Json::array();
    member["name"] = "Anna";
    member["email"] = email;
    return {{Json::parse(R"({"name":"Nordlicht","adminCount":1})"), "kennels/" + kennel},
            {Json{{"kennelId", kennel}, {"createdAt", 1700000000000LL}}, "kennelOwners/" + uid},
            {Json{{"kennelId", kennel}}, "userKennels/" + uid},
            {member, "kennels/" + kennel + "/members/" + uid}};
}

// Builds the commit that turns an invitation into a membership: the new member, the user's pointer
// to the kennel and the invitation marked as used. Role and perms are separate arguments instead
// of being read from the invite, so a test can claim something the invitation does not grant, such
// as admin on a guide invitation.
std::vector<CommitWrite> redemption(const std::string& kennel, const std::string& code, const std::string& uid, const Json& invite,
                                    const std::string& role, const Json& perms, qint64 now) {
    Json member = Json::object();
    member["role"] = role;
    member["active"] = true;
    member["perms"] = perms;
    member["name"] = "Ben";
    member["inviteCode"] = code;
    // Starts from the full invitation, so role, perms, createdBy and expiresAt go back as they
    // were and just the three fields below differ.
    Json used = invite;
    used["active"] = false;
    used["usedBy"] = uid;
    used["usedAt"] = now;
    return {{member, "kennels/" + kennel + "/members/" + uid}, {Json{{"kennelId", kennel}}, "userKennels/" + uid}, {used, "kennels/" + kennel + "/invites/" + code}};
}

}  // namespace

// Starting point shared by the rule tests. GoogleTest builds a new fixture for each test, so each
// one gets its own emulator with the kennel nordlicht, an active admin, the dog d1 and an unused
// invitation. The guest is signed in but has no member document; tests that need the guest as a
// member redeem the invitation first.
class CloudRules : public ::testing::Test {
protected:
    void SetUp() override {
        admin = cloud.signedIn("admin@example.org");
        // The founding goes through the admin's client and so through the rules. It also leaves
        // the owner record for this uid that a later attempt to found a second kennel runs into.
        run(admin->commit(founding("nordlicht", admin->uid(), "admin@example.org")));
        // The agreement releases the founder.
        Json m = *cloud.emu().doc("kennels/nordlicht/members/" + admin->uid());
        // The copy keeps role, name and the other founding fields while the two flags change. This
        // shortcut seeds the outcome directly in the emulator; AgreementFunctionsReleaseTheFounder
        // walks the real way through acceptDpa.
        m["active"] = true;
        m["pendingDpa"] = false;
        cloud.emu().seed("kennels/nordlicht/members/" + admin->uid(), m);
        cloud.emu().seed("kennels/nordlicht/dogs/d1", Json::parse(R"({"name":"Luna"})"));
        invite = Json::parse(R"({"role":"guide","active":true,"perms":["breeding"],"createdBy":"x"})");
        // One hour ahead (3600000 ms) on the emulator's own clock, the same source the tests use
        // for usedAt and for building an expired invitation. The member invite keeps this content
        // because redemption() has to send it back.
        invite["expiresAt"] = cloud.emu().nowMs() + 3600000;
        cloud.emu().seed("kennels/nordlicht/invites/ABCD2345", invite);
        guest = cloud.signedIn("guest@example.org");
    }
    // Declared before the clients and therefore destroyed after them, so the emulator outlives the
    // FirebaseRest objects that talk to it.
    LocalCloud cloud;
    std::unique_ptr<FirebaseRest> admin, guest;
    Json invite;
};

// Tries each way of reading (list, single document, query) and a write with a user who is signed
// in but has no member document in the kennel. Being signed in must not be enough for any of them.
TEST_F(CloudRules, NonMembersSeeNothingOfTheKennel) {
    EXPECT_TRUE(refusal(guest->listDocs("kennels/nordlicht/dogs")).isDenied());
    EXPECT_TRUE(refusal(guest->getDoc("kennels/nordlicht/dogs/d1")).isDenied());
    EXPECT_TRUE(refusal(guest->getDoc("kennels/nordlicht/members/" + admin->uid())).isDenied());
    EXPECT_TRUE(refusal(guest->getDoc("kennels/nordlicht")).isDenied());
    EXPECT_TRUE(refusal(guest->queryEquals("kennels/nordlicht", "dogs", "name", "Luna")).isDenied());
    EXPECT_TRUE(refusal(guest->setDoc("kennels/nordlicht/dogs/d2", Json::object())).isDenied());
    EXPECT_TRUE(refusal(guest->getDoc("userKennels/" + admin->uid())).isDenied());
    // Its own member document reads as missing; an invitation can be looked up but not listed.
    EXPECT_FALSE(run(guest->getDoc("kennels/nordlicht/members/" + guest->uid())).has_value());
    // Whoever redeems a code is not a member yet, so reading the invitation by its exact id has to
    // work. A listing would reveal codes the user was not given.
    EXPECT_TRUE(run(guest->getDoc("kennels/nordlicht/invites/ABCD2345")).has_value());
    EXPECT_TRUE(refusal(guest->listDocs("kennels/nordlicht/invites")).isDenied());
    // The active admin reads and writes.
    EXPECT_EQ(run(admin->listDocs("kennels/nordlicht/dogs")).size(), 1u);
    // Comes after the count above, which expects d1 alone; written earlier, d2 would make it two.
    EXPECT_NO_THROW(run(admin->setDoc("kennels/nordlicht/dogs/d2", Json::object())));
}

// Runs forged redemptions first, then the valid one, then a reuse and an expired code. The order
// counts: a refused commit must leave the invitation unspent, or the valid redemption after the
// loop would fail.
TEST_F(CloudRules, RedemptionOnlyWithAMatchingValidInvitation) {
    const qint64 now = cloud.emu().nowMs();
    struct Case { const char* what; std::string role; Json perms; };
    // The seeded invitation grants the role guide with perms ["breeding"]. The first two cases
    // keep the perms and change the role, the third keeps the role and sends an empty list, so a
    // rule that compared just one of the two would let a case through.
    const Case forged[] = {
        {"role admin", "admin", Json::array({"breeding"})},
        {"role differs from the invitation", "kennelmanager", Json::array({"breeding"})},
        {"perms differ", "guide", Json::array()},
    };
    for (const auto& c : forged) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(refusal(guest->commit(redemption("nordlicht", "ABCD2345", guest->uid(), invite, c.role, c.perms, now))).isDenied());
        // All or nothing: not even the user's own record was written.
        EXPECT_FALSE(cloud.emu().doc("userKennels/" + guest->uid()).has_value());
        EXPECT_FALSE(cloud.emu().doc("kennels/nordlicht/members/" + guest->uid()).has_value());
    }

    run(guest->commit(redemption("nordlicht", "ABCD2345", guest->uid(), invite, "guide", Json::array({"breeding"}), now)));
    // Reads the emulator's store directly, so the check does not depend on what the guest may
    // read.
    EXPECT_EQ((*cloud.emu().doc("kennels/nordlicht/members/" + guest->uid()))["role"], "guide");
    EXPECT_EQ((*cloud.emu().doc("kennels/nordlicht/invites/ABCD2345"))["usedBy"], guest->uid());
    // The membership takes effect for the client that is already signed in; no new sign-in lies
    // between the commit and this listing.
    EXPECT_EQ(run(guest->listDocs("kennels/nordlicht/dogs")).size(), 1u);

    // Used once: a second user cannot take it again.
    auto third = cloud.signedIn("third@example.org");
    // The third user sends the same kind of commit that worked for the guest, built from the
    // fixture's copy that still says active. The refusal therefore has to come from the stored
    // invitation, which the guest's commit set to inactive.
    EXPECT_TRUE(refusal(third->commit(redemption("nordlicht", "ABCD2345", third->uid(), invite, "guide", Json::array({"breeding"}), now))).isDenied());

    // Expired invitations are refused too.
    Json expired = invite;
    // One millisecond in the past is enough. Active flag, role and perms all fit this invitation,
    // which leaves the expiry as the reason for the refusal.
    expired["expiresAt"] = cloud.emu().nowMs() - 1;
    cloud.emu().seed("kennels/nordlicht/invites/OLD1", expired);
    EXPECT_TRUE(refusal(third->commit(redemption("nordlicht", "OLD1", third->uid(), expired, "guide", Json::array({"breeding"}), now))).isDenied());
}

// Follows one guide through the fields and collections a member may touch, up to leaving the
// kennel. The steps build on each other: h1 has to exist before the overwrite and the listing, and
// the member document goes last because the guest's access ends with it.
TEST_F(CloudRules, MembersChangeOnlyTheirNoticeAndManagersTheRest) {
    const qint64 now = cloud.emu().nowMs();
    run(guest->commit(redemption("nordlicht", "ABCD2345", guest->uid(), invite, "guide", Json::array({"breeding"}), now)));
    const std::string mine = "kennels/nordlicht/members/" + guest->uid();
    // The same document takes this patch and refuses the next one, so the rule looks at which
    // fields change and not just at whose document it is.
    EXPECT_NO_THROW(run(guest->patchDoc(mine, Json::parse(R"({"noticeVersion":1,"noticeAt":"2025-03-01T10:00:00.000Z"})"))));
    EXPECT_TRUE(refusal(guest->patchDoc(mine, Json::parse(R"({"role":"admin"})"))).isDenied());
    EXPECT_TRUE(refusal(guest->setDoc("kennels/nordlicht/invites/NEW1", invite)).isDenied());
    EXPECT_NO_THROW(run(admin->patchDoc(mine, Json::parse(R"({"perms":[]})"))));

    // Health audit and medication gives are written once and never changed.
    EXPECT_NO_THROW(run(guest->setDoc("kennels/nordlicht/haudit/h1", Json::parse(R"({"kind":"x"})"))));
    // Same call and same path as the line above. The first write creates h1, the second would
    // change it and is refused, although the guest wrote the entry.
    EXPECT_TRUE(refusal(guest->setDoc("kennels/nordlicht/haudit/h1", Json::parse(R"({"kind":"y"})"))).isDenied());
    // Not even the admin may delete here. No m1 was stored in this test, so the refusal does not
    // depend on the document being there.
    EXPECT_TRUE(refusal(admin->deleteDoc("kennels/nordlicht/medLog/m1")).isDenied());

    // Extra denials per role and collection.
    cloud.emu().faults.deny = {{"guide", "haudit", "read"}};
    EXPECT_TRUE(refusal(guest->listDocs("kennels/nordlicht/haudit")).isDenied());
    EXPECT_EQ(run(admin->listDocs("kennels/nordlicht/haudit")).size(), 1u);

    // Leaving on account deletion.
    EXPECT_NO_THROW(run(guest->deleteDoc(mine)));
    EXPECT_TRUE(refusal(guest->getDoc("kennels/nordlicht/dogs/d1")).isDenied());
}

// Writes one record into each breeding collection while the guide holds the permission, then takes
// the permission away and repeats the access. The records from the first half are the targets of
// the refused changes and deletions in the second.
TEST_F(CloudRules, BreedingRecordsNeedTheBreedingRight) {
    run(guest->commit(redemption("nordlicht", "ABCD2345", guest->uid(), invite, "guide", Json::array({"breeding"}),
                                 cloud.emu().nowMs())));
    const char* colls[] = {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"};
    const Json rec = Json::parse(R"({"damId":"d1","status":"planned"})");
    for (const char* c : colls) {
        SCOPED_TRACE(c);
        EXPECT_NO_THROW(run(guest->setDoc(std::string("kennels/nordlicht/") + c + "/br1", rec)));
    }

    // Without the permission a guide neither reads nor writes them, but still writes other collections.
    run(admin->patchDoc("kennels/nordlicht/members/" + guest->uid(), Json::parse(R"({"perms":[]})")));
    for (const char* c : colls) {
        SCOPED_TRACE(c);
        const std::string path = std::string("kennels/nordlicht/") + c;
        // br2 would be a new record and br1 exists, so creating, changing, deleting and listing
        // are each tried once per collection.
        EXPECT_TRUE(refusal(guest->setDoc(path + "/br2", rec)).isDenied());
        EXPECT_TRUE(refusal(guest->patchDoc(path + "/br1", Json::parse(R"({"status":"done"})"))).isDenied());
        EXPECT_TRUE(refusal(guest->deleteDoc(path + "/br1")).isDenied());
        EXPECT_TRUE(refusal(guest->listDocs(path)).isDenied());
        // Still "planned": the refused patch to "done" and the refused deletion left the record as
        // it was.
        EXPECT_EQ((*cloud.emu().doc(path + "/br1"))["status"], "planned");
    }
    EXPECT_NO_THROW(run(guest->setDoc("kennels/nordlicht/observations/o1", Json::parse(R"({"dogId":"d1","text":"lahmt"})"))));
    // Managers need no permission.
    EXPECT_NO_THROW(run(admin->deleteDoc("kennels/nordlicht/brPlans/br1")));
}

// A position is tied to its member twice, by the document id and by the field ownerUid. The cases
// below break one tie at a time and also change the caller, so each check has to hold for itself.
TEST_F(CloudRules, LivePositionsOnlyUnderTheirOwner) {
    run(guest->commit(redemption("nordlicht", "ABCD2345", guest->uid(), invite, "guide", Json::array({"breeding"}), cloud.emu().nowMs())));
    const std::string mine = "kennels/nordlicht/live/" + guest->uid();
    const std::string admins = "kennels/nordlicht/live/" + admin->uid();
    // Takes the owner separately from the path, so a test can put a position under one uid and
    // claim another in ownerUid.
    auto position = [](const std::string& owner) {
        Json f = Json::parse(R"({"name":"Ben","lat":68.1,"lon":16.2,"atMs":1750000000000})");
        f["ownerUid"] = owner;
        return f;
    };
    EXPECT_NO_THROW(run(guest->setDoc(mine, position(guest->uid()))));
    EXPECT_NO_THROW(run(guest->patchDoc(mine, Json::parse(R"({"km":2.5})"))));
    // Another member's document, or the own one under another owner, is refused.
    EXPECT_TRUE(refusal(guest->setDoc(admins, position(admin->uid()))).isDenied());
    EXPECT_TRUE(refusal(guest->setDoc(admins, position(guest->uid()))).isDenied());
    // The path is the guest's own and ownerUid names the admin; the line above has it the other
    // way round. Checking just the path or just the field would let one of the two through.
    EXPECT_TRUE(refusal(guest->setDoc(mine, position(admin->uid()))).isDenied());
    EXPECT_TRUE(refusal(guest->patchDoc(mine, Json{{"ownerUid", admin->uid()}})).isDenied());
    // Path and ownerUid agree here and just the caller is wrong. Being an admin gives no right to
    // write or remove another member's position, though the admin may list them.
    EXPECT_TRUE(refusal(admin->setDoc(mine, position(guest->uid()))).isDenied());
    EXPECT_TRUE(refusal(admin->deleteDoc(mine)).isDenied());
    EXPECT_EQ((*cloud.emu().doc(mine))["ownerUid"], guest->uid());
    EXPECT_EQ(run(admin->listDocs("kennels/nordlicht/live")).size(), 1u);
    EXPECT_NO_THROW(run(guest->deleteDoc(mine)));
}

// Moves one client through seven roles by rewriting its stored member document, then looks at an
// outsider and at an inactive member. Path and ownerUid fit in each write, so what decides is role
// and membership.
TEST_F(CloudRules, LivePositionsOnlyFromRolesThatPublishAndOnlyForMembers) {
    run(guest->commit(redemption("nordlicht", "ABCD2345", guest->uid(), invite, "guide", Json::array({"breeding"}), cloud.emu().nowMs())));
    const std::string mine = "kennels/nordlicht/live/" + guest->uid();
    Json f = Json::parse(R"({"name":"Ben","lat":68.1,"lon":16.2,"atMs":1750000000000})");
    f["ownerUid"] = guest->uid();
    for (const char* role : {"admin", "kennelmanager", "guide", "doghandler", "guidehandler", "vet", "other"}) {
        SCOPED_TRACE(role);
        // Copies the stored member and replaces the role alone; active stays true, so a refusal in
        // this loop is not caused by an inactive member.
        Json m = *cloud.emu().doc("kennels/nordlicht/members/" + guest->uid());
        m["role"] = role;
        cloud.emu().seed("kennels/nordlicht/members/" + guest->uid(), m);
        const bool publishes = std::string(role) != "vet" && std::string(role) != "other";
        if (publishes) {
            EXPECT_NO_THROW(run(guest->setDoc(mine, f)));
        } else {
            EXPECT_TRUE(refusal(guest->setDoc(mine, f)).isDenied());
            // Sends the correct ownerUid along with the new field, so the refusal for vet and
            // other cannot come from a missing or foreign owner.
            EXPECT_TRUE(refusal(guest->patchDoc(mine, Json{{"ownerUid", guest->uid()}, {"km", 1.0}})).isDenied());
        }
        // Removing the own document (present or not) is open to every member.
        EXPECT_NO_THROW(run(guest->deleteDoc(mine)));
        // Each round ends without a document, so the next role has to create its position instead
        // of overwriting the one left by the role before. For vet and other nothing was stored,
        // and the deletion still succeeds.
        EXPECT_FALSE(cloud.emu().doc(mine).has_value());
    }
    // Only active members of the kennel read the positions.
    cloud.emu().seed(mine, f);
    auto outsider = cloud.signedIn("outsider@example.org");
    EXPECT_TRUE(refusal(outsider->listDocs("kennels/nordlicht/live")).isDenied());
    EXPECT_TRUE(refusal(outsider->getDoc(mine)).isDenied());
    // Own uid in the path and in ownerUid, as in an accepted write; what is lacking is a member
    // document in this kennel.
    EXPECT_TRUE(refusal(outsider->setDoc("kennels/nordlicht/live/" + outsider->uid(), Json{{"ownerUid", outsider->uid()}})).isDenied());
    Json m = *cloud.emu().doc("kennels/nordlicht/members/" + guest->uid());
    // The loop ended on the role other, which may not publish anyway. Going back to guide leaves
    // active=false as the reason for the refusals that follow.
    m["role"] = "guide";
    m["active"] = false;
    cloud.emu().seed("kennels/nordlicht/members/" + guest->uid(), m);
    EXPECT_TRUE(refusal(guest->listDocs("kennels/nordlicht/live")).isDenied());
    EXPECT_TRUE(refusal(guest->setDoc(mine, f)).isDenied());
    EXPECT_EQ(run(admin->listDocs("kennels/nordlicht/live")).size(), 1u);
}

TEST_F(CloudRules, OneKennelPerFounderAndNoTakenIds) {
    // The admin founded nordlicht already.
    EXPECT_TRUE(refusal(admin->commit(founding("zweiter", admin->uid(), "admin@example.org"))).isDenied());
    // The refused commit must not leave a kennel behind with no owner record to match.
    EXPECT_FALSE(cloud.emu().doc("kennels/zweiter").has_value());
    // Another user cannot take an existing id, nor found as an active admin.
    EXPECT_TRUE(refusal(guest->commit(founding("nordlicht", guest->uid(), "guest@example.org"))).isDenied());
    // Differs from the commit accepted below just in pendingDpa. founding() leaves active false in
    // both, so this member would be neither active nor waiting for the agreement.
    EXPECT_TRUE(refusal(guest->commit(founding("dritter", guest->uid(), "guest@example.org", false))).isDenied());
    // Had one of the refused commits left an owner record, the guest would count as a founder
    // already and the valid founding on the next line would be refused.
    EXPECT_FALSE(cloud.emu().doc("kennelOwners/" + guest->uid()).has_value());
    run(guest->commit(founding("dritter", guest->uid(), "guest@example.org")));
    EXPECT_EQ((*cloud.emu().doc("kennels/dritter/members/" + guest->uid()))["pendingDpa"], true);
    // Pending: the founder reads its own member document, nothing else yet.
    EXPECT_TRUE(run(guest->getDoc("kennels/dritter/members/" + guest->uid())).has_value());
    EXPECT_TRUE(refusal(guest->listDocs("kennels/dritter/dogs")).isDenied());
}

// Walks the whole way of a new founder: found a kennel, fetch the contract text, accept it by
// version and hash, then download the PDFs. The contract is fetched while the emulator serves a
// draft and accepted after the switch to final, so version and hash have to stay the same across
// that switch.
TEST_F(CloudRules, AgreementFunctionsReleaseTheFounder) {
    auto founder = cloud.signedIn("founder@example.org");
    run(founder->commit(founding("sued", founder->uid(), "founder@example.org")));
    const std::string getUrl = founder->functionUrl("getDpa"), acceptUrl = founder->functionUrl("acceptDpa");

    cloud.emu().faults.dpa = "unreleased";
    // Errors of a function come back as a status and a body instead of a refusal, so these calls
    // go through run() and the test compares numbers.
    auto r = run(founder->callFunction(getUrl, Json::parse(R"({"kennelId":"sued","kind":"text","language":"de"})")));
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ((*r.body)["code"], "nicht_freigegeben");
    cloud.emu().faults.dpa = "draft";
    r = run(founder->callFunction(getUrl, Json::parse(R"({"kennelId":"sued","kind":"text","language":"en"})")));
    // Has to be an ASSERT: the lines below take the contract's fields from this body and would
    // work on an error answer otherwise.
    ASSERT_EQ(r.status, 200);
    const Json contract = *r.body;
    EXPECT_EQ(contract["status"], "draft");
    EXPECT_EQ(contract["sha256"].get<std::string>().size(), 64u);
    cloud.emu().faults.dpa = "final";

    // The guest is signed in but has no part in sued, so even the contract text is withheld.
    EXPECT_EQ(run(guest->callFunction(getUrl, Json::parse(R"({"kennelId":"sued","kind":"text"})"))).status, 403);
    Json accept = Json::object();
    accept["kennelId"] = "sued";
    accept["version"] = contract["version"];
    // A wrong hash on an otherwise complete request gives 409. Further down just this field is
    // replaced and the same request gives 200, which pins the conflict to the hash.
    accept["documentSha256"] = "0000";
    accept["language"] = contract["language"];
    accept["confirmAuthorized"] = true;
    accept["confirmAccepted"] = true;
    EXPECT_EQ(run(founder->callFunction(acceptUrl, accept)).status, 409);
    accept["documentSha256"] = contract["sha256"];
    r = run(founder->callFunction(acceptUrl, accept));
    ASSERT_EQ(r.status, 200);
    const std::string id = (*r.body)["acceptanceId"];
    EXPECT_FALSE(id.empty());
    // No seed() here, unlike in SetUp: acceptDpa itself has to switch the member to active.
    EXPECT_EQ((*cloud.emu().doc("kennels/sued/members/" + founder->uid()))["active"], true);
    const Json kennel = *run(founder->getDoc("kennels/sued"));
    EXPECT_EQ(kennel["dpa"]["version"], contract["version"]);
    EXPECT_EQ(kennel["dpa"]["acceptedAtUtc"].get<std::string>().back(), 'Z');

    // Both PDFs are requested after the acceptance and with the accepted version.
    for (const char* kind : {"contract_pdf", "receipt_pdf"}) {
        Json req = Json::object();
        req["kennelId"] = "sued";
        req["kind"] = kind;
        req["version"] = contract["version"];
        r = run(founder->callFunction(getUrl, req));
        ASSERT_EQ(r.status, 200) << kind;
        const QByteArray pdf = QByteArray::fromBase64(QByteArray::fromStdString((*r.body)["base64"].get<std::string>()));
        EXPECT_TRUE(pdf.startsWith("%PDF-1.4")) << kind;
        // trimmed() allows for a line break after the closing %%EOF mark.
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF")) << kind;
        EXPECT_TRUE((*r.body)["filename"].get<std::string>().ends_with(".pdf"));
    }
}

// Works without the fixture because it needs two emulators on one data file, one after the other,
// and then a separate LocalCloud for the HTTP part.
TEST(CloudEmulatorControl, HttpControlManifestAndDataFile) {
    const QString file = tempDir("emulator-data") + "/cloud.json";
    std::string uid;
    {
        // The inner scope destroys this emulator before the file is read and before a second one
        // opens the same path.
        emulator::CloudEmulator emu({"k", file});
        uid = emu.createAccount("lena@example.org", "geheim123");
        emu.seed("kennels/a/dogs/d1", Json::parse(R"({"km":1.5,"n":2})"));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    EXPECT_FALSE(stored.contains("geheim123"));
    // Masks the group and other read bits and compares with the empty set, so the test fails if
    // either bit is set.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    emulator::CloudEmulator again({"k", file});
    // Compares the exact text to catch a change of number type: if the integer 2 came back as a
    // floating-point value, dump() would print 2.0.
    EXPECT_EQ(again.doc("kennels/a/dogs/d1")->dump(), R"({"km":1.5,"n":2})");
    // Another password for a known address still yields the first uid, which shows that the
    // account was loaded from the file and not created anew.
    EXPECT_EQ(again.createAccount("lena@example.org", "neu12345"), uid);

    // The control interface over HTTP (with this run's token), and the update manifest.
    LocalCloud cloud;
    auto rest = cloud.client();
    const std::string base = cloud.base();
    EXPECT_EQ(cloud.control("POST", "docs", R"({"kennels/x/dogs/d9":{"name":"Rex"}})").status, 200);
    // The path is a query value, so its slashes are sent as %2F.
    auto got = cloud.control("GET", "doc?path=kennels%2Fx%2Fdogs%2Fd9");
    EXPECT_EQ(Json::parse(got.body.toStdString())["fields"]["name"], "Rex");
    // One request sets two faults at once. The object under update.body comes back below as the
    // content of update.json, and quota shows up in the emulator's faults member.
    EXPECT_EQ(cloud.control("POST", "faults", R"({"update":{"body":{"version":"1.0.3","url":"https://example.org/z.exe"}},"quota":true})").status, 200);
    EXPECT_TRUE(cloud.emu().faults.quota);
    auto manifest = run(rest->_http("GET", base + "/update.json", std::nullopt, false));
    EXPECT_EQ(manifest.status, 200);
    EXPECT_EQ((*manifest.body)["version"], "1.0.3");
    EXPECT_EQ(cloud.control("POST", "reset").status, 200);
    EXPECT_FALSE(cloud.emu().doc("kennels/x/dogs/d9").has_value());
    // Control requests stay out of the request log.
    EXPECT_EQ(cloud.emu().log().size(), 0u);
}

namespace {

// A signed-in member of nordlicht with the given role.
std::unique_ptr<FirebaseRest> memberOf(LocalCloud& cloud, const std::string& email, const char* role) {
    auto c = cloud.signedIn(email);
    // Seeding skips the invitation, so a test can use roles such as vet or other directly. The
    // sign-in has to come first because the path needs the uid.
    cloud.emu().seed("kennels/nordlicht/members/" + c->uid(), Json{{"role", role}, {"active", true}, {"perms", Json::array()}});
    return c;
}

}  // namespace

// Covers four collections with different readers but the same two documents in each: g1 belongs to
// the guide, v1 to the vet. Equal data makes the counts comparable, so a difference between
// collections comes from the rules.
TEST_F(CloudRules, AbsenceDataOnlyForManagersAndTheMemberItConcerns) {
    auto guide = memberOf(cloud, "guide@example.org", "guide");
    auto vet = memberOf(cloud, "vet@example.org", "vet");
    auto other = memberOf(cloud, "other@example.org", "other");
    const std::string k = "kennels/nordlicht/";
    for (const char* coll : {"absences", "availability", "absenceKinds", "leaveRequests"}) {
        cloud.emu().seed(k + coll + "/g1", Json{{"uid", guide->uid()}, {"kind", "sick"}});
        cloud.emu().seed(k + coll + "/v1", Json{{"uid", vet->uid()}, {"kind", "vacation"}});
    }
    const auto count = [](std::vector<RemoteDoc> docs) { return docs.size(); };

    // Managers read everything.
    for (const char* coll : {"absences", "availability", "absenceKinds", "leaveRequests"})
        EXPECT_EQ(count(run(admin->listDocs(k + coll))), 2u) << coll;

    // The full records: nobody else, not even the member's own.
    for (auto* c : {guide.get(), vet.get(), other.get()}) {
        EXPECT_TRUE(refusal(c->listDocs(k + "absences")).isDenied());
        EXPECT_TRUE(refusal(c->getDoc(k + "absences/g1")).isDenied());
        EXPECT_TRUE(refusal(c->queryEquals("kennels/nordlicht", "absences", "uid", c->uid())).isDenied());
    }
    // The public copies: every member but role other.
    EXPECT_EQ(count(run(guide->listDocs(k + "availability"))), 2u);
    EXPECT_EQ(count(run(vet->listDocs(k + "availability"))), 2u);
    EXPECT_TRUE(refusal(other->listDocs(k + "availability")).isDenied());
    EXPECT_TRUE(refusal(other->getDoc(k + "availability/g1")).isDenied());

    // Kinds and leave requests: only bound to the caller's own uid.
    for (const char* coll : {"absenceKinds", "leaveRequests"}) {
        SCOPED_TRACE(coll);
        EXPECT_TRUE(refusal(guide->listDocs(k + coll)).isDenied());
        // The filter kind = sick would match g1 alone, the guide's own document, and is refused
        // all the same. What counts is that the query is bound to the caller's uid, not what it
        // would happen to return.
        EXPECT_TRUE(refusal(guide->queryEquals("kennels/nordlicht", coll, "kind", "sick")).isDenied());
        EXPECT_TRUE(refusal(guide->queryEquals("kennels/nordlicht", coll, "uid", vet->uid())).isDenied());
        EXPECT_TRUE(refusal(guide->getDoc(k + coll + "/v1")).isDenied());
        const auto own = run(guide->queryEquals("kennels/nordlicht", coll, "uid", guide->uid()));
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].id, "g1");
        EXPECT_TRUE(run(guide->getDoc(k + coll + "/g1")).has_value());
        // A missing document reads as empty instead of being refused, so a client can tell a
        // removed entry from a forbidden one.
        EXPECT_FALSE(run(guide->getDoc(k + coll + "/gone")).has_value());
        // The vet pulls its own kinds, never leave requests.
        if (std::string(coll) == "absenceKinds")
            EXPECT_EQ(count(run(vet->queryEquals("kennels/nordlicht", coll, "uid", vet->uid()))), 1u);
        else
            EXPECT_TRUE(refusal(vet->queryEquals("kennels/nordlicht", coll, "uid", vet->uid())).isDenied());
    }

    // The three absence documents are written by managers only.
    for (const char* coll : {"absences", "availability", "absenceKinds"}) {
        SCOPED_TRACE(coll);
        // Even an entry with the guide's own uid is refused; the admin writes the very same
        // content a few lines below.
        EXPECT_TRUE(refusal(guide->setDoc(k + coll + "/g2", Json{{"uid", guide->uid()}})).isDenied());
        EXPECT_TRUE(refusal(guide->patchDoc(k + coll + "/g1", Json{{"kind", "vacation"}})).isDenied());
        EXPECT_TRUE(refusal(guide->deleteDoc(k + coll + "/g1")).isDenied());
        EXPECT_NO_THROW(run(admin->setDoc(k + coll + "/g2", Json{{"uid", guide->uid()}})));
        EXPECT_NO_THROW(run(admin->deleteDoc(k + coll + "/g2")));
    }
    // The guide's refused patch would have turned this into "vacation".
    EXPECT_EQ((*cloud.emu().doc(k + "absenceKinds/g1"))["kind"], "sick");
}

// Takes one request from submission to approval and a second one to withdrawal. Two are needed
// because the approved request can no longer show a withdrawal that works.
TEST_F(CloudRules, LeaveRequestsSubmittedByTheMemberDecidedByManagers) {
    auto guide = memberOf(cloud, "guide@example.org", "guide");
    auto vet = memberOf(cloud, "vet@example.org", "vet");
    const std::string path = "kennels/nordlicht/leaveRequests/l1";
    auto request = [&](const std::string& uid, const char* status) {
        return Json{{"uid", uid}, {"name", "Ben"}, {"kind", "vacation"}, {"from", "2025-03-10"},
                    {"to", "2025-03-12"}, {"note", ""}, {"status", status}, {"at", "2025-03-01T08:00:00.000Z"}};
    };
    // Only for oneself, only undecided.
    EXPECT_TRUE(refusal(guide->setDoc(path, request(vet->uid(), "pending"))).isDenied());
    EXPECT_TRUE(refusal(guide->setDoc(path, request(guide->uid(), "approved"))).isDenied());
    // The content is the one accepted from the guide on the next line. Managers decide on requests
    // but do not submit them for others.
    EXPECT_TRUE(refusal(admin->setDoc(path, request(guide->uid(), "pending"))).isDenied());
    EXPECT_NO_THROW(run(guide->setDoc(path, request(guide->uid(), "pending"))));
    // A retried submission is the same request; changed days or a decision are not the member's.
    Json retried = request(guide->uid(), "pending");
    // Five seconds later and otherwise identical. A client that did not see the first answer may
    // send the request again without being refused.
    retried["at"] = "2025-03-01T08:00:05.000Z";
    EXPECT_NO_THROW(run(guide->setDoc(path, retried)));
    EXPECT_TRUE(refusal(guide->patchDoc(path, Json{{"to", "2025-03-20"}})).isDenied());
    EXPECT_TRUE(refusal(guide->patchDoc(path, Json{{"status", "approved"}, {"decidedBy", guide->uid()}})).isDenied());
    // A withdrawal that also moves the last day. Without the extra field the same kind of patch is
    // accepted on the second request below, so the rule has to check each changed field and not
    // just the new status.
    EXPECT_TRUE(refusal(guide->patchDoc(path, Json{{"status", "withdrawn"}, {"withdrawnAt", "x"}, {"to", "2025-03-20"}})).isDenied());
    EXPECT_TRUE(refusal(vet->patchDoc(path, Json{{"status", "withdrawn"}, {"withdrawnAt", "x"}})).isDenied());
    EXPECT_TRUE(refusal(guide->deleteDoc(path)).isDenied());

    // Decided by a manager, the request can no longer be withdrawn.
    EXPECT_NO_THROW(run(admin->patchDoc(path, Json{{"status", "approved"}, {"decidedBy", admin->uid()}, {"absenceId", "a1"}})));
    EXPECT_TRUE(refusal(guide->patchDoc(path, Json{{"status", "withdrawn"}, {"withdrawnAt", "x"}})).isDenied());
    EXPECT_EQ((*cloud.emu().doc(path))["status"], "approved");

    const std::string second = "kennels/nordlicht/leaveRequests/l2";
    run(guide->setDoc(second, request(guide->uid(), "pending")));
    EXPECT_NO_THROW(run(guide->patchDoc(second, Json{{"status", "withdrawn"}, {"withdrawnAt", "2025-03-02T08:00:00.000Z"}})));
    // The way back is closed as well: once withdrawn, a request cannot be made pending again by
    // its member.
    EXPECT_TRUE(refusal(guide->patchDoc(second, Json{{"status", "pending"}})).isDenied());
    EXPECT_EQ((*cloud.emu().doc(second))["status"], "withdrawn");
}

TEST_F(CloudRules, MessagesCheckSenderReadMarksAndRemoval) {
    auto anna = cloud.signedIn("anna@example.org");
    auto ben = cloud.signedIn("ben@example.org");
    cloud.emu().seed("kennels/nordlicht/members/" + anna->uid(), Json{{"role", "guide"}, {"active", true}, {"name", "Anna"}});
    cloud.emu().seed("kennels/nordlicht/members/" + ben->uid(), Json{{"role", "guide"}, {"active", true}, {"name", "Ben"}});
    const std::string base = "kennels/nordlicht/messages/";
    const Json msg = {{"from", anna->uid()}, {"fromName", "Anna"}, {"to", "all"}, {"text", "Hallo"}, {"readBy", Json::object()}};

    Json forged = msg;
    forged["from"] = ben->uid();
    // Anna is signed in and the message names Ben in from, so the sender has to match the caller.
    EXPECT_TRUE(refusal(anna->setDoc(base + "m0", forged)).isDenied());
    EXPECT_FALSE(cloud.emu().doc(base + "m0"));
    run(anna->setDoc(base + "m1", msg));

    // Ben adds his own read mark, and only that.
    run(ben->patchDoc(base + "m1", Json{{"readBy", {{ben->uid(), true}}}}));
    // Each patch is tried on m1 while its readBy holds Ben's own mark as true. The first three
    // send a readBy map with one deviation each: a foreign mark added, the own mark left out, the
    // own mark set to false. The last two touch fields outside readBy.
    const struct {
        const char* what;
        Json patch;
    } refused[] = {
        {"someone else's mark", Json{{"readBy", {{ben->uid(), true}, {"x9", true}}}}},
        {"dropping a mark", Json{{"readBy", Json::object()}}},
        {"a mark that is not true", Json{{"readBy", {{ben->uid(), false}}}}},
        {"the text", Json{{"text", "geändert"}}},
        {"taking the message over", Json{{"from", ben->uid()}}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(refusal(ben->patchDoc(base + "m1", r.patch)).isDenied());
    }
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the comma inside the braces.
    EXPECT_EQ((*cloud.emu().doc(base + "m1"))["readBy"], (Json{{ben->uid(), true}}));

    // A personal message to the admin gets no read mark from Ben.
    Json personal = msg;
    personal["to"] = admin->uid();
    run(anna->setDoc(base + "m2", personal));
    // The same patch Ben could apply to m1, which went to "all". Here the addressee is the admin's
    // uid, and the admin's own mark is accepted on the next line.
    EXPECT_TRUE(refusal(ben->patchDoc(base + "m2", Json{{"readBy", {{ben->uid(), true}}}})).isDenied());
    run(admin->patchDoc(base + "m2", Json{{"readBy", {{admin->uid(), true}}}}));

    // Removal only by the sender, the admin included.
    EXPECT_TRUE(refusal(ben->deleteDoc(base + "m1")).isDenied());
    EXPECT_TRUE(refusal(admin->deleteDoc(base + "m1")).isDenied());
    // Makes sure the message outlived both refusals, so the sender's deletion below really removes
    // something.
    EXPECT_TRUE(cloud.emu().doc(base + "m1"));
    run(anna->deleteDoc(base + "m1"));
    EXPECT_FALSE(cloud.emu().doc(base + "m1"));
    run(anna->deleteDoc(base + "m1"));  // already gone: nothing to refuse
}

// Tries changing, creating and deleting with a guide and a vet, then the same collection with a
// kennel manager and the admin. The admin's deletion comes last because the steps before it need
// c1.
TEST_F(CloudRules, ContactsChangedOnlyByManagers) {
    auto anna = cloud.signedIn("anna@example.org");
    auto vet = cloud.signedIn("vet@example.org");
    cloud.emu().seed("kennels/nordlicht/members/" + anna->uid(), Json{{"role", "guide"}, {"active", true}});
    cloud.emu().seed("kennels/nordlicht/members/" + vet->uid(), Json{{"role", "vet"}, {"active", true}});
    const std::string path = "kennels/nordlicht/contacts/c1";
    run(admin->setDoc(path, Json::parse(R"({"name":"Tierklinik Nord","type":"clinic","log":[]})")));
    for (auto* c : {anna.get(), vet.get()}) {
        SCOPED_TRACE(c->uid());
        // Adding to the contact's log counts as a change to the contact, so it is refused like any
        // other field.
        EXPECT_TRUE(refusal(c->patchDoc(path, Json::parse(R"({"log":[{"id":"l1"}]})"))).isDenied());
        EXPECT_TRUE(refusal(c->setDoc("kennels/nordlicht/contacts/c2", Json::parse(R"({"name":"Fremd"})"))).isDenied());
        EXPECT_TRUE(refusal(c->deleteDoc(path)).isDenied());
        // Reading stays open to every member.
        EXPECT_EQ(run(c->listDocs("kennels/nordlicht/contacts")).size(), 1u);
    }
    EXPECT_EQ((*cloud.emu().doc(path))["log"], Json::array());
    EXPECT_FALSE(cloud.emu().doc("kennels/nordlicht/contacts/c2"));
    // A kennel manager may.
    auto kim = cloud.signedIn("kim@example.org");
    cloud.emu().seed("kennels/nordlicht/members/" + kim->uid(), Json{{"role", "kennelmanager"}, {"active", true}});
    run(kim->patchDoc(path, Json::parse(R"({"phone":"0123"})")));
    EXPECT_NO_THROW(run(admin->deleteDoc(path)));
}

// Entries are filed under the uid of their member, and that uid decides who may write. Anna's
// entry has to exist first so that the refused changes by Ben and the admin have a target.
TEST_F(CloudRules, DirectoryEntriesOnlyByTheirMember) {
    auto anna = cloud.signedIn("anna@example.org");
    auto ben = cloud.signedIn("ben@example.org");
    for (const auto* c : {anna.get(), ben.get()})
        cloud.emu().seed("kennels/nordlicht/members/" + c->uid(), Json{{"role", "guide"}, {"active", true}});
    const std::string dir = "kennels/nordlicht/directory/";
    run(anna->setDoc(dir + anna->uid(), Json{{"name", "Anna"}, {"role", "guide"}}));
    run(anna->patchDoc(dir + anna->uid(), Json{{"name", "Anna B."}}));
    EXPECT_TRUE(refusal(ben->patchDoc(dir + anna->uid(), Json{{"name", "Hacked"}})).isDenied());
    EXPECT_TRUE(refusal(ben->deleteDoc(dir + anna->uid())).isDenied());
    // The guest writes under the own uid and is still refused, because there is no member document
    // for the guest in this kennel.
    EXPECT_TRUE(refusal(guest->setDoc(dir + guest->uid(), Json{{"name", "Gast"}})).isDenied());
    EXPECT_EQ((*cloud.emu().doc(dir + anna->uid()))["name"], "Anna B.");
    // Not even a manager writes another member's entry.
    EXPECT_TRUE(refusal(admin->patchDoc(dir + anna->uid(), Json{{"name", "Anna Berg"}})).isDenied());
    // Every member reads the whole directory.
    EXPECT_EQ(run(ben->listDocs("kennels/nordlicht/directory")).size(), 1u);
}
