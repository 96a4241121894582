/*
 * Checks the slug, kennel id and invitation code functions directly, and founding and joining
 * through a real Session against a local emulated cloud. The fixture signs in a new account that
 * belongs to no kennel; tests then seed documents straight into the emulator, run one operation,
 * and compare the session state, the current kennel id, the stored documents and the request log.
 * Session and emulator go by different clocks, the session's being pinned an hour ahead, which
 * matters wherever an expiry is involved.
 */
#include "data/kennel_onboarding.h"

#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using Json = emulator::Json;

// Declaration order matters: logins is built from dir, and session gets a pointer to logins, so
// session comes later and is destroyed before it.
class Onboarding : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("onboarding");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    // An hour ahead of the emulator's clock, so its own expiry check agrees.
    qint64 nowMs = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    std::unique_ptr<Session> session;
    std::string uid;

    void SetUp() override {
        pinNow(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC));
        uid = cloud.emu().createAccount("neu@example.org", "secret1");
        session = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        tests::run(session->login("neu@example.org", "secret1"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // starting without a kennel.
        ASSERT_EQ(session->state(), SessionState::noAccess);
    }
    void TearDown() override { pinNow(std::nullopt); }

    void invite(const std::string& kennel, const std::string& code, Json fields) {
        cloud.emu().seed("kennels/" + kennel, {{"name", "K"}});
        cloud.emu().seed("kennels/" + kennel + "/invites/" + code, fields);
    }
    // Expires exactly at the pinned now, the last millisecond inviteUsable accepts, so tests that
    // redeem it also cover that boundary. By the emulator's clock there is still about an hour
    // left.
    Json validInvite(const std::string& role = "guide") const {
        return {{"role", role}, {"perms", {"breeding"}}, {"name", "Neu"}, {"active", true}, {"createdBy", "boss"},
                {"createdAt", nowMs - 1000}, {"expiresAt", nowMs}};
    }
    // Counts commit requests since the last clearLog, refused ones included.
    size_t commits() {
        size_t n = 0;
        for (const auto& e : cloud.emu().log())
            if (e["path"].get<std::string>().find(":commit") != std::string::npos) ++n;
        return n;
    }
};

}  // namespace

TEST(Slug, KennelNameToId) {
    struct Case { const char* name; const char* slug; };
    // "Åsa & Co." is lowered to "åsa & co.", becomes "asa & co.", then "asa-co-", and loses its
    // last hyphen. "Café Élan" shows that é has no plain vowel here: it merges with the blank into
    // one hyphen.
    const Case cases[] = {
        {"Nordlicht Kennel", "nordlicht-kennel"}, {"Hütte am Öresund", "hutte-am-oresund"}, {"Åsa & Co.", "asa-co"},
        {"Straße", "stra-e"},                     {"Café Élan", "caf-lan"},                {"  --Wolf  Pack--  ", "wolf-pack"},
        {"!!!", ""},                              {"ÄÖÜ", "aou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_slug(QString::fromUtf8(c.name)).toStdString(), c.slug);
    }
}

TEST(KennelId, Pattern) {
    EXPECT_TRUE(isKennelId("abc"));
    // The longest id allowed; the list below has its neighbour of 31 characters and the too short
    // "ab".
    EXPECT_TRUE(isKennelId(std::string(30, 'a')));
    for (const std::string& bad : std::vector<std::string>{"ab", "-ab", "ab-", "a_b", "Abc", std::string(31, 'a')})
        EXPECT_FALSE(isKennelId(bad)) << bad;
}

TEST(InviteCode, SplitAtLastHyphen) {
    // Outer blanks are dropped, and the split at the last hyphen leaves the one inside
    // "nord-licht" in the kennel part.
    auto c = parseInviteCode(" nord-licht-abcd2345 ");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kennel, "nord-licht");
    EXPECT_EQ(c->code, "ABCD2345");
    auto lower = parseInviteCode("nordlicht-abcd2345");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->code, "ABCD2345");
    for (const char* bad : {"-ABCD2345", "nord-", "nord", "", "a/b-ABCD2345", "nord-AB/CD234", "no-ABCD2345", "nord--ABCD2345",
                            "nord-ABCD234", "nord-ABCD23456", "nord-ABCD2341", "nord-ABCDO345", "nord-ABCDI345", "nord-ABCD0345",
                            "../x-ABCD2345", "nord-ABCD%345", "nörd-ABCD2345"})
        EXPECT_FALSE(parseInviteCode(bad)) << bad;
}

TEST_F(Onboarding, CreateKennelInputChecks) {
    // Login has already filled the log; cleared here, it can prove at the end that none of these
    // inputs caused a request.
    cloud.emu().clearLog();
    struct Case { const char* user; const char* id; const char* error; };
    const Case cases[] = {
        {"  ", "abc", "Bitte deinen Namen eintragen."},
        {"Anna", "ab", "Betriebs-ID: 3–30 Zeichen, nur a–z, 0–9 und Bindestrich."},
        {"Anna", "-ab", "Betriebs-ID: 3–30 Zeichen, nur a–z, 0–9 und Bindestrich."},
        {"Anna", "ab-", "Betriebs-ID: 3–30 Zeichen, nur a–z, 0–9 und Bindestrich."},
        {"Anna", "a_b", "Betriebs-ID: 3–30 Zeichen, nur a–z, 0–9 und Bindestrich."},
        {"Anna", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Betriebs-ID: 3–30 Zeichen, nur a–z, 0–9 und Bindestrich."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        tests::run(session->createKennel("Nord", c.user, c.id));
        EXPECT_EQ(session->error().toStdString(), c.error);
        EXPECT_EQ(session->state(), SessionState::noAccess);
    }
    EXPECT_TRUE(cloud.emu().log().empty());
}

TEST_F(Onboarding, CreateKennelWritesFourDocumentsInOneCommit) {
    cloud.emu().clearLog();
    // The typed id is trimmed and lowered, so " Abc " founds "abc".
    tests::run(session->createKennel("Nordlicht", "Anna", " Abc "));
    EXPECT_TRUE(session->error().isEmpty());
    EXPECT_EQ(session->state(), SessionState::dpaPending);
    EXPECT_EQ(kennelId(), "abc");
    EXPECT_EQ(commits(), 1u);
    // Comparing the dumped text pins the field order too: name comes before adminCount, as
    // createKennel sets them.
    EXPECT_EQ(cloud.emu().doc("kennels/abc")->dump(), R"({"name":"Nordlicht","adminCount":1})");
    EXPECT_EQ(cloud.emu().doc("kennelOwners/" + uid)->value("createdAt", 0LL), nowMs);
    EXPECT_EQ(cloud.emu().doc("userKennels/" + uid)->dump(), R"({"kennelId":"abc"})");
    EXPECT_EQ(cloud.emu().doc("kennels/abc/members/" + uid)->dump(),
              R"({"role":"admin","active":false,"pendingDpa":true,"perms":[],"name":"Anna","email":"neu@example.org"})");
    // The write order of the batch.
    for (const auto& e : cloud.emu().log()) {
        if (e["path"].get<std::string>().find(":commit") == std::string::npos) continue;
        const Json& body = e["body"];
        ASSERT_TRUE(body.is_object());
        std::vector<std::string> order;
        for (const auto& w : body["writes"]) {
            const std::string name = w["update"]["name"];
            // 11 is the length of "/documents/", so what remains is the path relative to the
            // database root.
            order.push_back(name.substr(name.find("/documents/") + 11));
        }
        EXPECT_EQ(order, (std::vector<std::string>{"kennels/abc", "kennelOwners/" + uid, "userKennels/" + uid, "kennels/abc/members/" + uid}));
    }

    // The agreement unlocks the kennel.
    cloud.emu().seed("kennels/abc/members/" + uid, {{"role", "admin"}, {"active", true}, {"name", "Anna"}});
    tests::run(session->dpaDone());
    EXPECT_EQ(session->state(), SessionState::ready);
}

// A founding that landed without its answer counts as done.
TEST_F(Onboarding, FoundingWhoseAnswerWasLostCountsAsDone) {
    cloud.emu().faults.dropNextWrites = 1;
    tests::run(session->createKennel("Nordlicht", "Anna", "abc"));
    // Back at 0, the fault has really been used up; otherwise an ordinary founding would pass this
    // test as well.
    EXPECT_EQ(cloud.emu().faults.dropNextWrites, 0);
    EXPECT_TRUE(session->error().isEmpty()) << session->error().toStdString();
    EXPECT_EQ(session->state(), SessionState::dpaPending);
    EXPECT_EQ(kennelId(), "abc");
}

// Tried again after such a founding, the founding rule refuses the commit
// (the kennel exists now): done when the kennel has the caller as its admin,
// refused as taken when it does not.
TEST_F(Onboarding, FoundingTriedAgainAfterItLandedCountsAsDone) {
    // The account already owns "nord", so a second founding is refused for either kennel. What
    // differs is the member document found afterwards: admin in "nord", only guide in "other".
    for (const char* path : {"userKennels/", "kennelOwners/"}) cloud.emu().seed(path + uid, {{"kennelId", "nord"}});
    cloud.emu().seed("kennels/nord", {{"name", "Nord"}, {"adminCount", 1}});
    cloud.emu().seed("kennels/nord/members/" + uid, {{"role", "admin"}, {"active", false}, {"pendingDpa", true}, {"name", "Anna"}});
    cloud.emu().seed("kennels/other", {{"name", "Andere"}});
    cloud.emu().seed("kennels/other/members/" + uid, {{"role", "guide"}, {"active", true}, {"name", "Anna"}});

    // The refusal stands here, because being a guide in the kennel does not prove that the caller
    // founded it.
    tests::run(session->createKennel("Andere", "Anna", "other"));
    EXPECT_EQ(session->error().toStdString(), "Diese Betriebs-ID ist schon vergeben oder dein Konto hat schon einen Betrieb angelegt.");
    EXPECT_EQ(session->state(), SessionState::noAccess);

    cloud.emu().clearLog();
    tests::run(session->createKennel("Nord", "Anna", "nord"));
    // The single commit was refused; success comes from reading the member document, not from
    // sending the writes again.
    EXPECT_EQ(commits(), 1u);
    EXPECT_TRUE(session->error().isEmpty()) << session->error().toStdString();
    EXPECT_EQ(session->state(), SessionState::dpaPending);
    EXPECT_EQ(kennelId(), "nord");
}

TEST_F(Onboarding, TakenKennelIdRestoresKennelId) {
    cloud.emu().seed("kennels/taken", {{"name", "Other"}});
    // A marker that differs from the id being tried, so the check below can tell a restored id
    // from one left at "taken".
    setKennelId("before");
    tests::run(session->createKennel("Nord", "Anna", "taken"));
    EXPECT_EQ(session->error().toStdString(), "Diese Betriebs-ID ist schon vergeben oder dein Konto hat schon einen Betrieb angelegt.");
    EXPECT_EQ(session->state(), SessionState::noAccess);
    EXPECT_EQ(kennelId(), "before");
    // The link document was in the same commit as the refused kennel, so it must not exist either.
    EXPECT_FALSE(cloud.emu().doc("userKennels/" + uid));
}

TEST_F(Onboarding, RedeemInviteReadsSplitCodeAndJoins) {
    invite("nordlicht", "ABCD2345", validInvite());
    cloud.emu().clearLog();
    tests::run(session->redeemInvite("nordlicht-abcd2345", " Neu "));
    EXPECT_TRUE(session->error().isEmpty()) << session->error().toStdString();
    EXPECT_EQ(session->state(), SessionState::ready);
    EXPECT_EQ(kennelId(), "nordlicht");
    // The invitation read may be the first or the second request. The second entry is looked at
    // only when the first does not match.
    EXPECT_EQ(cloud.emu().log()[0]["path"].get<std::string>().find("kennels/nordlicht/invites/ABCD2345") != std::string::npos ||
                  cloud.emu().log()[1]["path"].get<std::string>().find("kennels/nordlicht/invites/ABCD2345") != std::string::npos,
              true);
    EXPECT_EQ(cloud.emu().doc("kennels/nordlicht/members/" + uid)->dump(),
              R"({"role":"guide","active":true,"perms":["breeding"],"name":"Neu","inviteCode":"ABCD2345"})");
    const auto used = *cloud.emu().doc("kennels/nordlicht/invites/ABCD2345");
    EXPECT_EQ(used["active"], false);
    EXPECT_EQ(used["usedBy"], uid);
    EXPECT_EQ(used["usedAt"], nowMs);
    // Not set by redeemInvite, so it survives only because the used invitation is a copy of the
    // one read.
    EXPECT_EQ(used["createdBy"], "boss");

    // Used once: never again.
    tests::run(session->logout());
    const std::string second = cloud.emu().createAccount("zwei@example.org", "secret1");
    tests::run(session->login("zwei@example.org", "secret1"));
    // The invitation is inactive by now, so inviteUsable turns the second account away although
    // the code itself is well formed.
    tests::run(session->redeemInvite("nordlicht-ABCD2345", "Zwei"));
    EXPECT_EQ(session->error().toStdString(), "Code ungültig, abgelaufen oder bereits benutzt.");
    EXPECT_EQ(session->state(), SessionState::noAccess);
}

TEST_F(Onboarding, UnusableInvitations) {
    // Changes a single field of a valid invitation, so each case can fail for that one reason
    // only.
    auto with = [&](const char* key, Json value) {
        Json f = validInvite();
        f[key] = value;
        return f;
    };
    struct Case { const char* what; std::optional<Json> fields; };
    // Roles are case-sensitive, so "Guide" does not parse, and an expiry held as text is refused
    // even though its value would still be valid.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"expired one ms ago", with("expiresAt", nowMs - 1)},
        {"admin role", with("role", "admin")},
        {"inactive", with("active", false)},
        {"role not parsed", with("role", "Guide")},
        {"expiry as text", with("expiresAt", std::to_string(nowMs))},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives codes CDEF234A to CDEF234F, one for each case. A ninth case would get the letter
        // I, which the code alphabet lacks, and would be refused before its invitation was read.
        const std::string code = "CDEF234" + std::string(1, char('A' + n++));
        // The "missing" case seeds nothing, so its well-formed code leads to a document that does
        // not exist.
        if (c.fields) invite("nord", code, *c.fields);
        setKennelId("before");
        tests::run(session->redeemInvite(QString::fromStdString("nord-" + code), "Neu"));
        EXPECT_EQ(session->error().toStdString(), "Code ungültig, abgelaufen oder bereits benutzt.");
        EXPECT_EQ(session->state(), SessionState::noAccess);
        EXPECT_EQ(kennelId(), "before");
        EXPECT_FALSE(cloud.emu().doc("kennels/nord/members/" + uid));
    }
    // The name is checked before the code, so the message is about the name.
    tests::run(session->redeemInvite("nord-CDEF234A", ""));
    EXPECT_EQ(session->error().toStdString(), "Bitte deinen Namen eintragen.");
    // A code no invitation can have is refused before any request.
    cloud.emu().clearLog();
    // The first two fail on the code part; the last has a proper code but a kennel part of one
    // character.
    for (const char* typed : {"nord-CODE1", "nord-../x", "x-CDEF234A"}) {
        SCOPED_TRACE(typed);
        tests::run(session->redeemInvite(typed, "Neu"));
        EXPECT_EQ(session->error().toStdString(), "Code ungültig, abgelaufen oder bereits benutzt.");
    }
    EXPECT_TRUE(cloud.emu().log().empty());
    cloud.refuse();
    // The code has to be well formed, or it would be refused before the connection was tried. The
    // failed read then gives the connection message, not the invalid one.
    tests::run(session->redeemInvite("nord-CDEF234A", "Neu"));
    EXPECT_EQ(session->error().toStdString(), "Keine Verbindung zum Server. Bitte Internet prüfen.");
}

TEST_F(Onboarding, EmulatorRefusesForgedRedemption) {
    // Expired by the server's clock, and for the admin role: written directly
    // as a client that skipped every check.
    Json expired = validInvite();
    // One minute past by the real clock, which the emulator goes by; the pinned clock does not
    // reach its check.
    expired["expiresAt"] = QDateTime::currentMSecsSinceEpoch() - 60'000;
    // These codes contain 0 and 1, which parseInviteCode refuses; they work here because the
    // commit is sent without it.
    invite("nord", "OLD00001", expired);
    invite("nord", "ADM00001", validInvite("admin"));
    for (const auto& [code, role] : {std::pair<std::string, std::string>{"OLD00001", "guide"}, {"ADM00001", "admin"}}) {
        SCOPED_TRACE(code);
        // The same three writes redeemInvite sends, so the 403 comes from the expired invitation
        // or the admin role and not from a malformed batch.
        Doc member = {{"role", role}, {"active", true}, {"perms", {"breeding"}}, {"name", "X"}, {"inviteCode", code}};
        Doc link = {{"kennelId", "nord"}};
        Doc used = *cloud.emu().doc("kennels/nord/invites/" + code);
        used["active"] = false;
        used["usedBy"] = uid;
        used["usedAt"] = nowMs;
        std::vector<CommitWrite> writes{{member, "kennels/nord/members/" + uid}, {link, "userKennels/" + uid}, {used, "kennels/nord/invites/" + code}};
        auto e = tests::refusal(session->rest().commit(writes));
        EXPECT_EQ(e.code, 403);
        EXPECT_FALSE(cloud.emu().doc("kennels/nord/members/" + uid));
    }
}
