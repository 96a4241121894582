// What the members screen shows of a member document and what it writes.
#include "staff/members.h"

#include "core/firebase_rest.h"
#include "staff/availability.h"
#include "testing/doc_json.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

using zelvori::tests::j;

// The viewer's own uid defaults to "me", so a card with uid "me" is the viewer's own and one with
// "u1" belongs to somebody else.
MemberViewer viewer(std::optional<Role> role, std::string uid = "me") { return {std::move(uid), role}; }

}  // namespace

// Each row pairs a member document with the card's uid and the viewer's role, and states which of
// the three actions the card must offer.
TEST(Members, CardActionsByViewerAndDocument) {
    struct Case { const char* what; const char* doc; const char* uid; std::optional<Role> viewerRole; bool edit, activate, remove; };
    // Only a real true counts as active, so a missing key or the text "true" still offers
    // activating and removing. An admin's card is closed to a manager even when inactive, and
    // another admin may reactivate it but not remove it. One's own card stays editable but offers
    // neither activating nor removing, which keeps members from switching themselves on.
    const Case cases[] = {
        {"active guide, manager viewing", R"({"role":"guide","active":true})", "u1", Role::kennelmanager, true, false, false},
        {"no active key is inactive", R"({"role":"guide"})", "u1", Role::kennelmanager, true, true, true},
        {"active as text is inactive", R"({"role":"guide","active":"true"})", "u1", Role::kennelmanager, true, true, true},
        {"admin card, manager viewing", R"({"role":"admin","active":true})", "u1", Role::kennelmanager, false, false, false},
        {"inactive admin, manager viewing", R"({"role":"admin","active":false})", "u1", Role::kennelmanager, false, false, false},
        {"inactive admin, admin viewing", R"({"role":"admin","active":false})", "u1", Role::admin, true, true, false},
        {"admin card, no membership", R"({"role":"admin","active":true})", "u1", std::nullopt, false, false, false},
        {"own inactive admin card", R"({"role":"admin"})", "me", Role::kennelmanager, true, false, false},
        {"own inactive card", R"({"role":"guide"})", "me", Role::guide, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = memberCardActions(j(c.doc), c.uid, viewer(c.viewerRole));
        EXPECT_EQ(a.edit, c.edit);
        EXPECT_EQ(a.activate, c.activate);
        EXPECT_EQ(a.remove, c.remove);
    }
}

// Covers two separate rules: which roles a viewer may hand out, and the order of the list.
TEST(Members, RolesOfferedAndSortOrder) {
    EXPECT_EQ(assignableRoles(viewer(Role::admin)).front(), Role::admin);
    // Admin plus the six roles a kennel manager may give, listed in order just below.
    EXPECT_EQ(assignableRoles(viewer(Role::admin)).size(), 7u);
    EXPECT_EQ(assignableRoles(viewer(Role::kennelmanager)),
              (std::vector<Role>{Role::kennelmanager, Role::guide, Role::doghandler, Role::guidehandler, Role::vet, Role::other}));
    // An admin may make admins in the editor, never by invitation.
    EXPECT_EQ(inviteRoles(viewer(Role::admin)), assignableRoles(viewer(Role::kennelmanager)));

    // With lower-cased names the missing name sorts as empty and comes first, then anna, bert,
    // cora. Comparing the raw text would put "Cora" before "bert", because capitals sort ahead of
    // small letters.
    std::vector<RemoteDoc> docs{{"u1", j(R"({"name":"bert"})")}, {"u2", j(R"({"name":"Anna"})")}, {"u3", j("{}")}, {"u4", j(R"({"name":"Cora"})")}};
    std::vector<std::string> ids;
    for (const auto& d : sortedMembers(docs)) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"u3", "u2", "u1", "u4"}));
}

// The reference day is passed in as text, so the first-aid results do not depend on the clock.
TEST(Members, CardLines) {
    const std::string today = "2025-03-07";
    struct Case { const char* what; const char* doc; const char* status, *qualification, *person; };
    // A course ending on 2025-03-07 is still valid on that day, while one ending on 2025-03-06 has
    // expired. The trailer is shown only as an addition to a licence class, so it vanishes when
    // there is none. Values that cannot be translated do not fail: the role "boss" becomes "?",
    // the language "ru" keeps its code and the birth date "1.5.1990" stays as typed.
    const Case cases[] = {
        {"everything", R"({"role":"guide","active":true,"perms":["breeding"],"licenseClass":["B","BE"],"trailer":true,
            "firstAid":true,"firstAidUntil":"2025-03-07","birthDate":"1990-05-01","languages":["de","ru","sv"]})",
         "Verfügbar · Guide · Zucht", "FS B, BE + Anhänger · Erste Hilfe bis 07.03.2025", "* 01.05.1990 · Deutsch, ru, Svenska"},
        {"single class text, course ended yesterday", R"({"role":"boss","licenseClass":"B","firstAid":true,"firstAidUntil":"2025-03-06"})",
         "Verfügbar · ? · inaktiv", "FS B · ⚠️ Erste Hilfe abgelaufen 06.03.2025", ""},
        {"course without end, trailer without licence", R"({"role":"vet","active":true,"trailer":true,"firstAid":true})",
         "Verfügbar · Tierarzt", "Erste Hilfe", ""},
        {"empty class text, first aid off", R"({"role":"other","active":true,"licenseClass":"","firstAidUntil":"2025-01-01","birthDate":"1.5.1990"})",
         "Verfügbar · Sonstige", "", "* 1.5.1990"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc m = j(c.doc);
        EXPECT_EQ(memberStatusLine(m, greenStatus(), true), QString::fromUtf8(c.status));
        EXPECT_EQ(memberQualificationLine(m, today), QString::fromUtf8(c.qualification));
        EXPECT_EQ(memberPersonLine(m), QString::fromUtf8(c.person));
    }
    // The kind of an absence only for managers.
    StaffStatus sick;
    // The status is put together by hand, so the line is tested apart from the rules that work out
    // availability.
    sick.avail = Avail::red;
    sick.absence = j(R"({"uid":"u1","kind":"sick","from":"2025-03-05","to":"2025-03-09"})");
    const Doc guide = j(R"({"role":"guide","active":true})");
    EXPECT_EQ(memberStatusLine(guide, sick, true), QStringLiteral("Krank bis 09.03.2025 · Guide"));
    // Without the right to see the reason, "Krank" gives way to a neutral wording, but the last
    // day of the absence is still shown.
    EXPECT_EQ(memberStatusLine(guide, sick, false), QStringLiteral("Nicht verfügbar bis 09.03.2025 · Guide"));
    EXPECT_EQ(memberShownName(j("{}"), "u9"), QStringLiteral("u9"));
}

// Follows a stored document through memberDraft, some edits and memberDocument, and checks which
// keys survive, which change and in what order they are written.
TEST(Members, SavedFieldsKeepWhatTheEditorDoesNotKnow) {
    // inviteCode, noticeVersion and pendingDpa have no place in the draft, so they can only
    // survive by being taken from the stored document. The licence class is a single text here,
    // the other form a document may hold.
    const Doc stored = j(R"({"role":"guide","active":true,"perms":[],"name":"Ida","inviteCode":"ABCD2345","noticeVersion":1,
        "licenseClass":"B","languages":["ru","de"],"firstAid":true,"firstAidUntil":"2026-01-01","pendingDpa":false})");
    MemberDraft d = memberDraft(&stored, "u1");
    EXPECT_EQ(d.licenses, (std::set<std::string>{"B"}));
    EXPECT_EQ(d.languages, (std::set<std::string>{"de", "ru"}));
    d.languages.insert("en");
    d.licenses.insert("XX");  // not a class of the table: dropped
    d.licenses.insert("A");
    d.firstAid = false;       // the course's end goes with it
    d.name = "  Ida B. ";
    d.contact = " 0171 1 ";
    // The stored document is the base and the draft's fields go over it. Passing an empty base for
    // an existing member would lose the keys the draft cannot hold.
    const Doc saved = memberDocument(stored, d);
    EXPECT_EQ(saved["inviteCode"], "ABCD2345");
    EXPECT_EQ(saved["noticeVersion"], 1);
    EXPECT_EQ(saved["pendingDpa"], false);
    EXPECT_EQ(saved["licenseClass"], j(R"(["A","B"])"));
    EXPECT_EQ(saved["languages"], j(R"(["de","en","ru"])"));
    EXPECT_EQ(saved["firstAid"], false);
    // Switching the course off writes an empty text over the old date. Leaving the key out would
    // let the stored 2026-01-01 show through from the base document.
    EXPECT_EQ(saved["firstAidUntil"], "");
    EXPECT_EQ(saved["name"], "Ida B.");
    EXPECT_EQ(saved["contact"], "0171 1");
    EXPECT_EQ(saved["perms"], Doc::array());

    // Unchanged, the single class text comes back as a list.
    const Doc again = memberDocument(stored, memberDraft(&stored, "u1"));
    EXPECT_EQ(again["licenseClass"], j(R"(["B"])"));
    EXPECT_EQ(again["firstAidUntil"], "2026-01-01");

    // A new member: access fields first, then the nine profile keys.
    MemberDraft fresh = memberDraft(nullptr, "new1");
    EXPECT_EQ(fresh.role, Role::guide);
    EXPECT_TRUE(fresh.active);
    fresh.breeding = true;
    std::vector<std::string> keys;
    const Doc created = memberDocument(Doc::object(), fresh);
    // The expected order is not alphabetical, so this also checks that Doc keeps its keys in the
    // order they were inserted.
    for (auto it = created.begin(); it != created.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"role", "active", "perms", "name", "licenseClass", "trailer", "firstAid", "firstAidUntil",
                                              "photo", "birthDate", "languages", "contact", "email"}));
    // The breeding switch has no key of its own; it is saved as an entry in the list of
    // permissions.
    EXPECT_EQ(created["perms"], j(R"(["breeding"])"));
    // Without clearing, the nine profile keys would be appended to the thirteen collected above.
    keys.clear();
    const Doc profile = memberProfileFields(fresh);
    for (auto it = profile.begin(); it != profile.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, memberProfileKeys());

    // A role that names no role opens as guide.
    const Doc boss = j(R"({"role":"Boss"})");
    // The card line shows "?" for an unknown role, but the editor needs a real one to select and
    // therefore starts from guide.
    EXPECT_EQ(memberDraft(&boss, "u").role, Role::guide);
    EXPECT_EQ(memberActivated(stored)["inviteCode"], "ABCD2345");
    // Comparing the dumped text shows that nothing but `active` was added, and that it was put at
    // the end.
    EXPECT_EQ(memberActivated(j(R"({"name":"X"})")).dump(), R"({"name":"X","active":true})");
}

TEST(Members, AdminCountAndTypedIds) {
    // A count of 2 becomes 3, and a missing count is taken as 0 and becomes 1. The dumps also show
    // that the kennel's other keys stay in place.
    EXPECT_EQ(kennelWithOneMoreAdmin(j(R"({"name":"Nord","adminCount":2})")).dump(), R"({"name":"Nord","adminCount":3})");
    EXPECT_EQ(kennelWithOneMoreAdmin(j(R"({"name":"Nord"})")).dump(), R"({"name":"Nord","adminCount":1})");
    EXPECT_EQ(kennelWithOneMoreAdmin(Doc::object()).dump(), R"({"adminCount":1})");

    // The 128-character id sits exactly on the limit. Dots are refused only when they are the
    // whole id, so "a..b" passes.
    for (const std::string& ok : std::vector<std::string>{"a", "Xy7PqR2sTuVwXyZ0123456789ab", std::string(128, 'u'), "ä.b", "a..b"})
        EXPECT_TRUE(memberUidValid(ok)) << ok;
    // 129 characters is one too many. "\xc2\x85" is the UTF-8 form of the control character
    // U+0085, and "\xff" is not valid UTF-8 at all. "a\0b" is given its length of 3, since the
    // string would otherwise end at the zero byte and become the valid id "a".
    for (const std::string& bad : std::vector<std::string>{std::string(), std::string("."), std::string(".."), std::string(129, 'u'), std::string("a/b"),
                                  std::string("a\nb"), std::string("a\tb"), std::string("a\x7f"), std::string("\xc2\x85x"),
                                  std::string("a\0b", 3), std::string("\xff")})
        EXPECT_FALSE(memberUidValid(bad)) << bad;
    // Characters, not bytes.
    std::string umlauts;
    // In UTF-8 each "ä" takes two bytes, so this is 200 bytes but only 100 characters, within the
    // limit of 128.
    for (int i = 0; i < 100; ++i) umlauts += "ä";
    EXPECT_TRUE(memberUidValid(umlauts));
}

TEST(Members, ErrorTexts) {
    struct Case { MemberAction action; RestException e; const char* text; };
    // A status of 0 stands for no connection, which gets its own text except when saving, where
    // the message is quoted instead. For a clash with another write, the third value picks the
    // text and the message "x" does not appear.
    const Case cases[] = {
        {MemberAction::load, {0, "offline"}, "Keine Verbindung."},
        {MemberAction::load, {500, "kaputt"}, "Laden nicht möglich (kaputt)."},
        {MemberAction::save, {403, "nein"}, "Der Server hat die Änderung abgelehnt (keine Berechtigung)."},
        {MemberAction::save, {500, "kaputt"}, "Speichern fehlgeschlagen (kaputt)."},
        {MemberAction::save, {0, "offline"}, "Speichern fehlgeschlagen (offline)."},
        {MemberAction::save, {400, "x", "FAILED_PRECONDITION"}, "Inzwischen von jemand anderem geändert – bitte erneut öffnen."},
        {MemberAction::save, {409, "x", "ALREADY_EXISTS"}, "Diese Benutzer-ID ist schon Mitglied."},
        {MemberAction::activate, {403, "nein"}, "Der Server hat die Änderung abgelehnt (keine Berechtigung)."},
        {MemberAction::activate, {500, "kaputt"}, "Aktivieren fehlgeschlagen (kaputt)."},
        {MemberAction::activate, {0, "offline"}, "Keine Verbindung."},
        {MemberAction::activate, {400, "x", "FAILED_PRECONDITION"}, "Inzwischen von jemand anderem geändert – bitte erneut öffnen."},
        {MemberAction::remove, {403, "nein"}, "Der Server hat das Löschen abgelehnt (keine Berechtigung)."},
        {MemberAction::remove, {500, "kaputt"}, "Löschen fehlgeschlagen (kaputt)."},
        {MemberAction::remove, {0, "offline"}, "Keine Verbindung."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(memberErrorText(c.action, c.e), QString::fromUtf8(c.text));
    }
}

TEST(Invites, CodesDocumentAndSharedForm) {
    // Leaves out I, O, 0 and 1, which are easily mistaken for one another: 24 letters and 8 digits
    // remain, 32 characters in all.
    static const QRegularExpression form(QStringLiteral("^[A-HJ-NP-Z2-9]{8}$"));
    std::map<char, int> seen;
    // These codes come from the system's random source and differ on each run. Each character is
    // expected about 500 times in 16,000, so one missing by chance is practically impossible.
    for (int i = 0; i < 2000; ++i) {
        const std::string code = newInviteCode();
        ASSERT_TRUE(form.match(QString::fromStdString(code)).hasMatch()) << code;
        ASSERT_TRUE(inviteCodeValid(code));
        for (char c : code) ++seen[c];
    }
    // 16,000 characters: every one of the 32 turns up.
    EXPECT_EQ(seen.size(), 32u);
    // Each character is one byte masked with 31.
    QRandomGenerator fixed(7);
    // The same seed gives the same sequence, so the second generator can predict the code. This
    // ties the code to exactly one generate() call per character, in order.
    QRandomGenerator replay(7);
    const std::string code = inviteCode(fixed);
    // The alphabet has 32 entries, so the mask always gives a valid index, and the 256 byte values
    // spread evenly, eight to each character.
    for (char c : code) EXPECT_EQ(c, kInviteAlphabet[(replay.generate() & 0xFF) & 31]);
    // One character too few, one too many, then each of the four left-out characters, and last the
    // right characters in lower case.
    for (const char* bad : {"ABCD234", "ABCD23456", "ABCDI234", "ABCDO234", "ABCD0234", "ABCD1234", "abcd2345"})
        EXPECT_FALSE(inviteCodeValid(bad)) << bad;

    // The name is trimmed, and the expiry is the given time plus seven days: 1741354200000 +
    // 604800000 = 1741959000000.
    const Doc inv = inviteDocument(Role::vet, QStringLiteral("  Ole "), "boss", 1'741'354'200'000LL);
    EXPECT_EQ(inv.dump(), R"({"role":"vet","perms":[],"name":"Ole","active":true,"createdBy":"boss","createdAt":1741354200000,)"
                          R"("expiresAt":1741959000000})");
    std::vector<std::string> keys;
    for (auto it = inv.begin(); it != inv.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"role", "perms", "name", "active", "createdBy", "createdAt", "expiresAt"}));
    EXPECT_EQ(inv["expiresAt"].get<long long>() - inv["createdAt"].get<long long>(), 604'800'000LL);
    // Reading the value as long long would also accept a floating-point number, so the stored type
    // is checked separately.
    EXPECT_TRUE(inv["createdAt"].is_number_integer());
    EXPECT_EQ(inv["name"], "Ole");
    // The kennel id may contain hyphens itself. The code alphabet has none, so the last hyphen
    // still marks where the code begins.
    EXPECT_EQ(inviteSharedForm("nord-licht", "ABCD2345"), QStringLiteral("nord-licht-ABCD2345"));
}
