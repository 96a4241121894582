/*
 * Drives sessions against an emulated cloud with store files in a temporary folder, and checks
 * states, notifications, local files and cloud documents. A test seeds accounts and documents,
 * runs an operation to its end and then calls settle() where background work or a synchronisation
 * could still change the result. Tests of restore() use two sessions in turn: the first signs in
 * and goes away without signing out, and the second starts from the login it saved. The kennel id
 * outlives the sessions, so tests that depend on it set it themselves.
 */
#include "data/session.h"

#include "core/firebase_rest.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "data/saved_login.h"
#include "emulator_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using Json = emulator::Json;

// One emulator, a store folder and a saved-login place for every test.
class SessionTest : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("session");
    // Declared after dir, because its initialiser uses it. It belongs to the fixture, so it
    // outlives the sessions and carries a saved login from one to the next without touching the
    // system's own.
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};
    // The state at each changed() of every session from make(), in one list. It is not emptied
    // between sessions, so a test clears it before comparing.
    std::vector<SessionState> seen;

    // The clock stands still during a test and is released afterwards, so that the pinned time
    // does not reach the next one.
    void SetUp() override { pinNow(QDateTime::currentDateTimeUtc()); }
    void TearDown() override { pinNow(std::nullopt); }

    std::unique_ptr<Session> make() {
        auto s = std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins});
        // The lambda holds the plain pointer, since the unique_ptr is moved out to the caller; the
        // connection ends with the session.
        QObject::connect(s.get(), &Session::changed, [this, p = s.get()] { seen.push_back(p->state()); });
        return s;
    }
    // Creates the identity alone. Without a kennel link and a member document, signing in with it
    // ends in noAccess.
    std::string account(const std::string& email, const std::string& password = "secret1") {
        return cloud.emu().createAccount(email, password);
    }
    // A member of kennel "nord" (userKennels link, kennel document, member document).
    std::string member(const std::string& email, Json fields) {
        // Seeds what _loadMembership() reads, in the same order: the link gives the kennel id, the
        // kennel its name, the member document the rights. The link and the member document need
        // the new uid, so the account comes first.
        const std::string uid = account(email);
        cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
        cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/nord/members/" + uid, fields);
        return uid;
    }
    // Holds no noticeVersion, so a member made this way has not accepted the notice.
    static Json active(const std::string& role) { return {{"role", role}, {"active", true}, {"name", "Anna"}, {"perms", Json::array()}}; }
    void settle(Session& s) {
        // Waits for the session's background calls and, if a repository is open, for its
        // synchronisation. A timeout is recorded as a failure but only leaves this helper; the
        // calling test goes on.
        ASSERT_TRUE(tests::waitUntil([&] { return s.backgroundIdle() && (!s.repo() || !s.repo()->syncing()); }));
    }
    QString storeFile(const std::string& uid) const { return dir + "/" + LocalStore::fileName("nord", uid); }
};

}  // namespace

TEST_F(SessionTest, FriendlyTexts) {
    struct Case { int code; const char* message; const char* text; };
    // The first row pairs code 0 with a password message to prove that the connection is tested
    // first. The row with a tail after TOO_MANY_ATTEMPTS proves the search for parts, and the last
    // one falls through to the general sentence.
    const Case cases[] = {
        {0, "INVALID_PASSWORD", "Keine Verbindung zum Server. Bitte Internet prüfen."},
        {400, "INVALID_LOGIN_CREDENTIALS", "E-Mail oder Passwort falsch."},
        {400, "INVALID_PASSWORD", "E-Mail oder Passwort falsch."},
        {400, "EMAIL_NOT_FOUND", "E-Mail oder Passwort falsch."},
        {400, "TOO_MANY_ATTEMPTS_TRY_LATER : disabled", "Zu viele Versuche. Bitte später erneut probieren."},
        {400, "USER_DISABLED", "Anmeldung fehlgeschlagen (USER_DISABLED)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Session::_friendly(RestException(c.code, c.message)).toStdString(), c.text);
    }
}

TEST_F(SessionTest, SignInEndsByMembership) {
    struct Case { const char* what; Json fields; SessionState state; };
    // The rows differ in small ways: a pending admin is told from an inactive one by pendingDpa
    // alone, the text "true" is not the boolean, and "Guide" with a capital is no role.
    const Case cases[] = {
        {"active member", active("guide"), SessionState::ready},
        {"pending admin", {{"role", "admin"}, {"active", false}, {"pendingDpa", true}}, SessionState::dpaPending},
        {"inactive admin without pending agreement", {{"role", "admin"}, {"active", false}}, SessionState::noAccess},
        {"active given as text", {{"role", "guide"}, {"active", "true"}}, SessionState::noAccess},
        {"unknown role", {{"role", "Guide"}, {"active", true}}, SessionState::noAccess},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets an account of its own, m0 to m4, so nothing stored for one row can
        // influence the next.
        const std::string email = "m" + std::to_string(n++) + "@example.org";
        member(email, c.fields);
        auto s = make();
        seen.clear();
        // The blanks around the address check that it is trimmed before it is sent.
        tests::run(s->login(QString::fromStdString("  " + email + " "), "secret1"));
        // Exactly two notifications: loading at the start and the result at the end.
        EXPECT_EQ(seen, (std::vector<SessionState>{SessionState::loading, c.state}));
        EXPECT_EQ(s->state(), c.state);
        EXPECT_TRUE(s->error().isEmpty());
        EXPECT_EQ(s->repo() != nullptr, c.state == SessionState::ready);
        // A ready session is still writing its directory entry and synchronising; this ends before
        // the sign-out.
        settle(*s);
        tests::run(s->logout());
    }
}

TEST_F(SessionTest, ReadyMemberGetsStoreRepoDirectoryAndSavedLogin) {
    // The empty name makes the e-mail stand in, both in myName() and in the directory entry.
    // "breeding" is the permission behind canBreed().
    const std::string uid = member("anna@example.org", {{"role", "guide"}, {"active", true}, {"name", ""}, {"contact", "0171"}, {"perms", {"breeding"}}});
    auto s = make();
    tests::run(s->login("anna@example.org", "secret1"));
    ASSERT_EQ(s->state(), SessionState::ready);
    settle(*s);
    EXPECT_EQ(kennelId(), "nord");
    EXPECT_EQ(s->repo()->kennelName(), "Nordlicht");
    EXPECT_EQ(s->myName(), "anna@example.org");
    EXPECT_TRUE(s->membership()->canBreed());
    EXPECT_EQ(s->store()->all("_meta").at("kennel")["name"], "Nordlicht");
    // The kennel's founding, as the cloud keeps it, is kept beside the name (the backup warning counts from it).
    const std::string created = str(s->store()->all("_meta").at("kennel"), "createdAt");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(created), Qt::ISODateWithMs).isValid()) << created;
    // The repository has to show the very value that was stored, which holds only if the entry is
    // written before the repository is opened.
    EXPECT_EQ(s->repo()->kennelCreated(), created);
    auto dirEntry = cloud.emu().doc("kennels/nord/directory/" + uid);
    ASSERT_TRUE(dirEntry);
    // Comparing the whole text also catches a field too many.
    EXPECT_EQ(dirEntry->dump(), R"({"name":"anna@example.org","role":"guide","contact":"0171"})");
    auto saved = logins.load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kennel, "nord");
    EXPECT_EQ(saved->role, "guide");
    EXPECT_FALSE(QFile(logins.filePath()).readAll().contains(saved->refresh.c_str()));
}

TEST_F(SessionTest, SignInFailures) {
    // No membership is needed, as both attempts fail before one is read.
    account("anna@example.org");
    auto s = make();
    tests::run(s->login("anna@example.org", "wrong"));
    EXPECT_EQ(s->state(), SessionState::loggedOut);
    EXPECT_EQ(s->error(), "E-Mail oder Passwort falsch.");
    EXPECT_EQ(seen, (std::vector<SessionState>{SessionState::loading, SessionState::loggedOut}));

    // The password is right this time, so the message can only come from the missing connection.
    cloud.refuse();
    tests::run(s->login("anna@example.org", "secret1"));
    EXPECT_EQ(s->error(), "Keine Verbindung zum Server. Bitte Internet prüfen.");
    EXPECT_EQ(s->state(), SessionState::loggedOut);
}

TEST_F(SessionTest, SignUp) {
    auto s = make();
    // Emptied so that the log shows only what signUp() sends.
    cloud.emu().clearLog();
    // Five characters, one below the limit: refused on the device, with no request and a single
    // notification in the unchanged state.
    tests::run(s->signUp("neu@example.org", "12345"));
    EXPECT_EQ(s->error(), "Das Passwort braucht mindestens 6 Zeichen.");
    EXPECT_EQ(s->state(), SessionState::loggedOut);
    EXPECT_TRUE(cloud.emu().log().empty());
    EXPECT_EQ(seen, std::vector<SessionState>{SessionState::loggedOut});

    // Six characters are enough. The new user has no kennel link, so the account exists and is
    // signed in but has no access.
    tests::run(s->signUp(" neu@example.org ", "123456"));
    EXPECT_EQ(s->state(), SessionState::noAccess);
    EXPECT_EQ(s->rest().email(), "neu@example.org");
    tests::run(s->logout());

    // The address is taken since the call before, which turns the same input into the message for
    // a registered e-mail.
    tests::run(s->signUp("neu@example.org", "123456"));
    EXPECT_EQ(s->error(), "Diese E-Mail ist schon registriert.");
    EXPECT_EQ(s->state(), SessionState::loggedOut);
}

TEST_F(SessionTest, WithoutKennelLinkOrDefaultNoMemberIsRead) {
    // Lists the logged requests whose path contains the given part, as "METHOD path", so that a
    // failed comparison shows the offending request.
    auto pathsWith = [&](const std::string& part) {
        std::vector<std::string> out;
        for (const auto& e : cloud.emu().log())
            if (e["path"].get<std::string>().find(part) != std::string::npos) out.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>());
        return out;
    };
    auto s = make();
    cloud.emu().clearLog();
    tests::run(s->signUp("neu@example.org", "secret1"));
    EXPECT_EQ(s->state(), SessionState::noAccess);
    EXPECT_EQ(s->error(), "");
    tests::run(s->logout());
    tests::run(s->login("neu@example.org", "secret1"));
    EXPECT_EQ(s->state(), SessionState::noAccess);
    EXPECT_EQ(kennelId(), "");
    // An empty kennel id would show up as "kennels//members/", so neither a double slash nor a
    // member path may be in the log.
    EXPECT_EQ(pathsWith("//"), std::vector<std::string>{});
    EXPECT_EQ(pathsWith("/members/"), std::vector<std::string>{});
    // The store answered every request it got (a new user's kennel link is missing: 404).
    for (const auto& e : cloud.emu().log())
        if (e["status"] != 200) EXPECT_EQ(e["status"], 404) << e.dump();
    tests::run(s->logout());

    // With an installed default kennel the member document there is read.
    CloudSettings withDefault = cloud.settings();
    withDefault.defaultKennelId = "nord";
    cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
    // Built by hand because make() takes the cloud's own settings, without this default. Its
    // notifications are therefore not recorded in seen.
    auto d = std::make_unique<Session>(std::make_unique<FirebaseRest>(withDefault), Session::Options{dir, &logins});
    cloud.emu().clearLog();
    tests::run(d->login("neu@example.org", "secret1"));
    // The state is the same as without a default, but the way differs: one member document was
    // asked for and not found.
    EXPECT_EQ(d->state(), SessionState::noAccess);
    EXPECT_EQ(pathsWith("/members/").size(), 1u);
    EXPECT_EQ(pathsWith("//"), std::vector<std::string>{});
    tests::run(d->logout());
    // Signing out goes back to the default of this session's settings, not to an empty id.
    EXPECT_EQ(kennelId(), "nord");
    d.reset();
    // The id would stay "nord" after this session, so it is set back for the tests that follow.
    setKennelId(cloud.settings().defaultKennelId);
}

TEST_F(SessionTest, RestoreRenewsTokenFirstAndRevalidates) {
    const std::string uid = member("anna@example.org", active("guide"));
    {
        // The session ends with this block and without logout(), which would clear the saved login
        // that the next one needs.
        auto first = make();
        tests::run(first->login("anna@example.org", "secret1"));
        settle(*first);
        first->store()->putLocalOnly("_meta", "kennel", {{"name", "Nordlicht"}});
    }
    // Cleared so that "nord" below can only come from the saved login.
    setKennelId("");
    seen.clear();
    cloud.emu().clearLog();
    auto s = make();
    tests::run(s->restore());
    // Checked before settle(): the session is ready from local data, without waiting for the
    // revalidation.
    EXPECT_EQ(seen, (std::vector<SessionState>{SessionState::loading, SessionState::ready}));
    EXPECT_EQ(kennelId(), "nord");
    EXPECT_EQ(s->repo()->kennelName(), "Nordlicht");
    settle(*s);
    ASSERT_FALSE(cloud.emu().log().empty());
    // The first request has to be the one that renews the token, as reading the member document
    // needs a valid one.
    EXPECT_NE(cloud.emu().log()[0]["path"].get<std::string>().find("token"), std::string::npos) << cloud.emu().log()[0].dump();
    // Saved role and server agree apart from the notice version (0 in the saved login).
    EXPECT_EQ(s->state(), SessionState::ready);
}

TEST_F(SessionTest, RestoreWithPermsInAnotherOrderReplacesRepository) {
    const std::string uid = member("anna@example.org", {{"role", "guide"}, {"active", true}, {"name", "Anna"}, {"perms", {"a", "breeding"}}});
    {
        auto first = make();
        tests::run(first->login("anna@example.org", "secret1"));
        settle(*first);
    }
    // The same two permissions, swapped. They are compared as joined text, "a,breeding" against
    // "breeding,a", so this counts as a change of rights.
    cloud.emu().seed("kennels/nord/members/" + uid, {{"role", "guide"}, {"active", true}, {"name", "Anna"}, {"perms", {"breeding", "a"}}});
    auto s = make();
    tests::run(s->restore());
    // A QPointer turns null when the object is deleted, which lets the test follow the old
    // repository to its end.
    QPointer<DogRepository> before = s->repo();
    ASSERT_TRUE(before);
    // Screens hear of the new repository while the old one still exists.
    bool oldAliveAtSwap = false;
    QObject::connect(s.get(), &Session::changed, [&] {
        // Becomes true only if the listener sees the new repository while the old one still exists
        // and has stopped.
        if (s->repo() && s->repo() != before.data()) oldAliveAtSwap = before && before->stopped();
    });
    settle(*s);
    EXPECT_EQ(s->state(), SessionState::ready);
    EXPECT_TRUE(oldAliveAtSwap);
    ASSERT_TRUE(tests::waitUntil([&] {
        // Deferred deletions are not certain to be handled by merely processing events in a test,
        // so they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !before;
    }));  // and goes after it
    EXPECT_NE(s->repo(), nullptr);
    EXPECT_EQ(s->membership()->perms, (std::vector<std::string>{"breeding", "a"}));
    // The new order has to reach the saved login too, or the next start would replace the
    // repository again.
    EXPECT_EQ(logins.load()->perms, (std::vector<std::string>{"breeding", "a"}));
}

// The saved login holds no notice version, and a new name or contact does not
// change what the member fetches: the repository stays and takes them over.
TEST_F(SessionTest, RevalidationKeepsTheRepositoryWhenOnlyDetailsChange) {
    const std::string uid = member("anna@example.org", {{"role", "guide"}, {"active", true}, {"name", "Anna"}, {"noticeVersion", 1}});
    {
        auto first = make();
        tests::run(first->login("anna@example.org", "secret1"));
        settle(*first);
    }
    // Role and permissions stay as they were; only the name and the contact differ from the saved
    // login.
    cloud.emu().seed("kennels/nord/members/" + uid,
                     {{"role", "guide"}, {"active", true}, {"name", "Anna Berg"}, {"contact", "0171"}, {"noticeVersion", 1}});
    auto s = make();
    tests::run(s->restore());
    QPointer<DogRepository> before = s->repo();
    EXPECT_EQ(s->membership()->noticeVersion, 0);
    // Cleared after restore(), so that only the revalidation's notifications are counted.
    seen.clear();
    settle(*s);
    // The same pointer proves that the repository was not replaced; the checks below show that it
    // took over the new details.
    EXPECT_EQ(s->repo(), before.data());
    EXPECT_EQ(seen, (std::vector<SessionState>{SessionState::ready}));  // told once, for the new details
    EXPECT_EQ(s->membership()->name, "Anna Berg");
    EXPECT_EQ(s->membership()->noticeVersion, 1);
    EXPECT_EQ(s->repo()->membership().name, "Anna Berg");
    EXPECT_EQ(s->repo()->membership().contact, "0171");
    EXPECT_EQ(logins.load()->name, "Anna Berg");
    EXPECT_TRUE(s->noticeAccepted());
}

TEST_F(SessionTest, DemotionDropsCollectionsTheNewRoleDoesNotFetch) {
    const std::string uid = member("anna@example.org", {{"role", "kennelmanager"}, {"active", true}, {"name", "Anna"}});
    {
        auto first = make();
        tests::run(first->login("anna@example.org", "secret1"));
        settle(*first);
        // Put into the store by hand, one entry outside breeding and one within it, to see both
        // kinds disappear with the role.
        first->store()->putLocalOnly("guests", "g1", {{"name", "Gast"}});
        first->store()->putLocalOnly("brLit", "l1", {{"name", "A-Wurf"}});
    }
    // A guide without the breeding permission: "guests" is closed to field roles, and "brLit"
    // needs the vet's role or that permission.
    cloud.emu().seed("kennels/nord/members/" + uid, {{"role", "guide"}, {"active", true}, {"name", "Anna"}});
    auto s = make();
    tests::run(s->restore());
    settle(*s);
    ASSERT_EQ(s->state(), SessionState::ready);
    EXPECT_EQ(s->membership()->role, Role::guide);
    EXPECT_TRUE(s->store()->all("guests").empty());
    EXPECT_TRUE(s->store()->all("brLit").empty());
    // The replaced repository must not show the old entries from memory either.
    EXPECT_TRUE(s->repo()->collection("guests").empty());

    // Needs no session: a vet fetches "dogs" and Role::other does not, while "tasks" is open to
    // both and so must not be listed.
    const auto lost = collectionsLostOnChange(Membership{Role::vet}, Membership{Role::other});
    EXPECT_NE(std::find(lost.begin(), lost.end(), "dogs"), lost.end());
    EXPECT_EQ(std::find(lost.begin(), lost.end(), "tasks"), lost.end());
}

TEST_F(SessionTest, RestoreEdgeCases) {
    const std::string uid = member("anna@example.org", active("guide"));
    {
        auto first = make();
        tests::run(first->login("anna@example.org", "secret1"));
        settle(*first);
        first->store()->putLocalOnly("dogs", "d1", {{"name", "Balto"}});
    }
    // Offline: ready on the saved login, nothing changes.
    cloud.refuse();
    {
        auto s = make();
        // The revalidation fails with code 0, which is no reason to sign out.
        tests::run(s->restore());
        settle(*s);
        EXPECT_EQ(s->state(), SessionState::ready);
        EXPECT_TRUE(logins.load());
    }
    ASSERT_TRUE(cloud.resume());
    // Member document deleted on the server: signed out, local data kept.
    {
        // Another signed-in client removes the document, as if somebody else had ended the
        // membership. The access rules are switched off just for this deletion.
        auto other = cloud.signedIn("ops@example.org");
        cloud.emu().faults.rules = false;
        tests::run(other->deleteDoc("kennels/nord/members/" + uid));
        cloud.emu().faults.rules = true;
    }
    {
        auto s = make();
        // restore() itself ends in ready; the sign-out comes from the background check, so the
        // state is right only after waiting.
        tests::run(s->restore());
        settle(*s);
        EXPECT_EQ(s->state(), SessionState::loggedOut);
        // Losing access removes the saved login but not the database, because the forced sign-out
        // does not wipe.
        EXPECT_TRUE(QFile::exists(storeFile(uid)));
        EXPECT_FALSE(logins.load());
    }
}

TEST_F(SessionTest, RestoreRefusedOrUnusable) {
    const std::string uid = member("anna@example.org", active("guide"));
    {
        auto first = make();
        tests::run(first->login("anna@example.org", "secret1"));
        settle(*first);
    }
    // The refresh token was revoked: 401 signs out.
    cloud.emu().revokeRefreshTokens(uid);
    {
        auto s = make();
        tests::run(s->restore());
        // The refused token comes back as 401, the one error code that ends a restored login.
        settle(*s);
        EXPECT_EQ(s->state(), SessionState::loggedOut);
    }
    // A saved role that is no role: nothing happens.
    SavedLogin l;
    l.uid = uid;
    l.refresh = "t";
    // With a capital letter this names no role, so restore() returns before it touches the client,
    // the store or the state.
    l.role = "Guide";
    logins.save(l);
    seen.clear();
    {
        auto s = make();
        tests::run(s->restore());
        EXPECT_EQ(s->state(), SessionState::loggedOut);
        EXPECT_TRUE(seen.empty());
    }
    // The store cannot be opened: loggedOut, the saved login stays.
    l.role = "guide";
    l.kennel = "nord";
    logins.save(l);
    // A plain file takes the place of the store folder, so no database can be created below it.
    QFile blocker(dir + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Built by hand because its store folder differs from the fixture's, while the saved login is
    // shared.
    auto s = std::make_unique<Session>(cloud.client(), Session::Options{dir + "/blocked", &logins});
    tests::run(s->restore());
    EXPECT_EQ(s->state(), SessionState::loggedOut);
    // The fault lies on the device and not with the login, so a later start must still be able to
    // use it.
    EXPECT_TRUE(logins.load());
}

TEST_F(SessionTest, NoticeKeeping) {
    const std::string uid = member("anna@example.org", active("guide"));
    auto s = make();
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    EXPECT_FALSE(s->noticeAccepted());
    tests::run(s->acceptNotice());
    EXPECT_TRUE(s->noticeAccepted());
    // acceptNotice() awaits its own push, so the server can be checked without settle().
    EXPECT_EQ(cloud.emu().doc("kennels/nord/members/" + uid)->value("noticeVersion", 0), 1);

    // Accepted elsewhere: kept locally at sign-in.
    const std::string other = member("bea@example.org", {{"role", "vet"}, {"active", true}, {"noticeVersion", 1}});
    auto b = make();
    tests::run(b->login("bea@example.org", "secret1"));
    settle(*b);
    EXPECT_TRUE(b->noticeAccepted());
    // The local entry was copied from the member document at sign-in, so the acceptance is also
    // known offline.
    EXPECT_EQ(b->_localNoticeVersion(), 1);

    // Accepted here while the server did not hear it: pushed at the next sign-in.
    const std::string third = member("cem@example.org", active("guide"));
    auto c = make();
    tests::run(c->login("cem@example.org", "secret1"));
    settle(*c);
    cloud.refuse();
    // The push fails without an error and the acceptance is kept locally only.
    tests::run(c->acceptNotice());
    ASSERT_TRUE(cloud.resume());
    EXPECT_FALSE(cloud.emu().doc("kennels/nord/members/" + third)->contains("noticeVersion"));
    // Signs out without wiping, which is essential here: the notice entry in the store is what the
    // next sign-in pushes.
    tests::run(c->logout());
    tests::run(c->login("cem@example.org", "secret1"));
    settle(*c);
    EXPECT_EQ(cloud.emu().doc("kennels/nord/members/" + third)->value("noticeVersion", 0), 1);
}

TEST_F(SessionTest, LogoutWithAndWithoutWipe) {
    const std::string uid = member("anna@example.org", active("guide"));
    auto s = make();
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    tests::run(s->logout(false));
    EXPECT_EQ(s->state(), SessionState::loggedOut);
    EXPECT_EQ(s->repo(), nullptr);
    EXPECT_EQ(s->store(), nullptr);
    EXPECT_TRUE(s->rest().uid().empty());
    EXPECT_TRUE(QFile::exists(storeFile(uid)));
    EXPECT_FALSE(logins.load());

    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    // A mark that exists only in this store file, to prove below that the next sign-in starts with
    // an empty one.
    s->store()->putLocalOnly("dogs", "d1", {{"name", "Balto"}});
    tests::run(s->logout(true));
    EXPECT_FALSE(QFile::exists(storeFile(uid)));
    tests::run(s->login("anna@example.org", "secret1"));
    EXPECT_TRUE(s->store()->all("dogs").empty());
}

TEST_F(SessionTest, DeleteMyAccount) {
    // An admin is told to hand over first; nothing is deleted.
    const std::string admin = member("admin@example.org", active("admin"));
    auto a = make();
    tests::run(a->login("admin@example.org", "secret1"));
    settle(*a);
    auto refused = tests::run(a->deleteMyAccount());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->toStdString(), "Du bist Admin. Bitte einen anderen Admin, deine Rolle zu ändern, dann kannst du dein Konto löschen.");
    // The refusal comes before the first deletion, so the member document must be untouched.
    EXPECT_TRUE(cloud.emu().doc("kennels/nord/members/" + admin));

    // A sign-in too old to delete the identity: membership and link come back.
    const std::string uid = member("anna@example.org", active("guide"));
    auto s = make();
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    // Makes the sign-in an hour old. The documents can still be deleted but the identity cannot,
    // which is the case in which they have to be put back.
    cloud.emu().ageSignIns(3600);
    // The access rules let nobody re-create a member document; the server
    // side of this recovery is not modelled, so the rules step aside here.
    cloud.emu().faults.rules = false;
    auto old = tests::run(s->deleteMyAccount());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->toStdString(), "Bitte melde dich neu an und versuche es dann noch einmal.");
    // The user is still signed in and keeps working, so the failed attempt must leave the session
    // ready.
    EXPECT_EQ(s->state(), SessionState::ready);
    EXPECT_TRUE(cloud.emu().doc("userKennels/" + uid));
    EXPECT_TRUE(cloud.emu().doc("kennels/nord/members/" + uid));

    cloud.emu().faults.rules = true;
    // Success: signed out and the local database is gone.
    tests::run(s->logout());
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    // Checked first, so that the missing file at the end is due to the deletion.
    ASSERT_TRUE(QFile::exists(storeFile(uid)));
    auto done = tests::run(s->deleteMyAccount());
    // An empty result means success; a text would be the message to show.
    EXPECT_FALSE(done);
    EXPECT_EQ(s->state(), SessionState::loggedOut);
    EXPECT_FALSE(QFile::exists(storeFile(uid)));
    EXPECT_FALSE(cloud.emu().doc("kennels/nord/members/" + uid));
    EXPECT_FALSE(cloud.emu().doc("userKennels/" + uid));
}

TEST_F(SessionTest, RegisterDeviceNeedsMembershipAndLongToken) {
    const std::string uid = member("anna@example.org", active("guide"));
    auto s = make();
    // Long enough with 26 characters, but nobody is signed in yet, so it must be ignored.
    tests::run(s->registerDevice("abcdefghijklmnopqrstuvwxyz"));
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    // Refused for its length: 11 characters, where at least 24 are needed.
    tests::run(s->registerDevice("short-token"));
    tests::run(s->registerDevice("ab:cd-ef/ghijklmnopqrstuvwxyz0123"));
    auto devices = cloud.emu().docs("kennels/nord/devices/");
    ASSERT_EQ(devices.size(), 1u);
    // One document from three calls. Its id has the first 22 characters of the token, with the
    // colon, the hyphen and the slash turned into underscores.
    EXPECT_TRUE(devices.contains("kennels/nord/devices/" + uid + "_ab_cd_ef_ghijklmnopqrs"));
}

// What the member closed as the sign-out began (a run discarded or saved)
// goes out before the repository stops; what cannot go yet is counted for
// the member and goes at the next sign-in on this machine.
TEST_F(SessionTest, SignOutSendsFirstAndCountsWhatCannotGo) {
    member("anna@example.org", active("kennelmanager"));
    auto s = make();
    std::string closing = "t1";
    // Stands in for a screen that closes its work when ending() arrives. The repository must still
    // take the write, and an empty id switches the listener off.
    QObject::connect(s.get(), &Session::ending, [&] {
        if (s->repo() && !closing.empty()) s->repo()->put("tasks", closing, {{"title", "Lauf"}});
    });
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    tests::run(s->logout(false));
    // Looked up right after logout() with no further waiting, so the write must have gone out
    // during the sign-out.
    EXPECT_TRUE(cloud.emu().doc("kennels/nord/tasks/t1"));
    EXPECT_TRUE(s->error().isEmpty()) << s->error().toStdString();

    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    closing = "t2";
    // The write is still accepted locally, but it cannot leave the device while the connection is
    // refused.
    cloud.refuse();
    tests::run(s->logout(false));
    EXPECT_EQ(s->state(), SessionState::loggedOut);
    // The count leads the sentence: exactly the one task written during ending() is left over.
    EXPECT_TRUE(s->error().startsWith("1 ")) << s->error().toStdString();
    EXPECT_TRUE(s->error().contains("noch nicht gesendet")) << s->error().toStdString();
    EXPECT_TRUE(s->error().contains("nächsten Anmeldung auf diesem Gerät")) << s->error().toStdString();
    EXPECT_FALSE(cloud.emu().doc("kennels/nord/tasks/t2"));
    ASSERT_TRUE(cloud.resume());
    closing.clear();
    tests::run(s->login("anna@example.org", "secret1"));
    settle(*s);
    // The new session finds the kept write in the same store file and sends it; no listener wrote
    // it a second time.
    EXPECT_TRUE(tests::waitUntil([&] { return cloud.emu().doc("kennels/nord/tasks/t2").has_value(); }));
}
