/*
 * Holds the rules and texts for the member screens and for invitations. A stored member becomes a
 * MemberDraft for editing, and the draft becomes fields again that are laid over the stored
 * document, so keys the editor does not know survive. Other functions decide which actions and
 * roles a viewer is offered, build the lines of a member card, and turn server errors into
 * messages. The functions return new values and write nothing themselves; the shared state is a
 * few constant tables.
 */
#include "staff/members.h"

#include "core/doc_id.h"
#include "core/firebase_rest.h"
#include "core/settings.h"
#include "staff/availability.h"
#include "core/lang_forms.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace zelvori::staff {

namespace {

// Matches the whole text exactly; entries that are not strings are skipped.
bool listHasText(const Doc& member, std::string_view key, std::string_view text) {
    for (const auto& v : list(member, key))
        if (v.is_string() && v.get_ref<const std::string&>() == text) return true;
    return false;
}

std::string trimmedText(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

QString joinedTexts(const std::vector<std::string>& items, const QString& glue) {
    QStringList out;
    for (const auto& i : items) out << qs(i);
    return out.join(glue);
}

}  // namespace

// Built on the first call and kept for the rest of the run, so callers may hold on to the
// reference.
const std::vector<std::pair<std::string, QString>>& memberLanguages() {
    static const std::vector<std::pair<std::string, QString>> table = {
        {"de", QStringLiteral("Deutsch")},  {"en", QStringLiteral("English")}, {"sv", QStringLiteral("Svenska")},
        {"fr", QStringLiteral("Français")}, {"cs", QStringLiteral("Čeština")}, {"no", QStringLiteral("Norsk")},
        {"fi", QStringLiteral("Suomi")},    {"es", QStringLiteral("Español")}, {"it", QStringLiteral("Italiano")},
        {"pl", QStringLiteral("Polski")},   {"nl", QStringLiteral("Nederlands")},
    };
    return table;
}

// The order matters: memberProfileFields stores a member's classes in this order and drops any
// class that is not listed here.
const std::vector<std::string>& licenseClassList() {
    static const std::vector<std::string> table = {"A", "B", "BE", "C1", "C1E", "C", "CE", "D1", "D", "T"};
    return table;
}

// These are the same keys that memberProfileFields writes. Change both together.
const std::vector<std::string>& memberProfileKeys() {
    static const std::vector<std::string> keys = {"licenseClass", "trailer", "firstAid", "firstAidUntil", "photo",
                                                  "birthDate",    "languages", "contact", "email"};
    return keys;
}

// A member without the field counts as inactive.
bool memberActive(const Doc& member) { return boolean(member, "active", false); }

bool memberHasBreeding(const Doc& member) { return listHasText(member, "perms", "breeding"); }

// Takes its own copy to sort. Members whose names compare equal keep their incoming order.
std::vector<RemoteDoc> sortedMembers(std::vector<RemoteDoc> members) {
    std::stable_sort(members.begin(), members.end(),
                     [](const RemoteDoc& a, const RemoteDoc& b) { return nameLess(str(a.fields, "name"), str(b.fields, "name")); });
    return members;
}

// An admin's document is closed to viewers who are not admins, except to its owner.
bool memberProtected(const Doc& member, std::string_view uid, const MemberViewer& viewer) {
    return str(member, "role") == "admin" && !viewer.isAdmin() && uid != viewer.uid;
}

// Removing takes an inactive member, so an active one has to be deactivated first. An admin
// looking at another, inactive admin is offered edit and activate but not remove; on one's own
// card only edit is offered.
MemberCardActions memberCardActions(const Doc& member, std::string_view uid, const MemberViewer& viewer) {
    const bool closed = memberProtected(member, uid, viewer);
    const bool own = uid == viewer.uid;
    const bool inactive = !memberActive(member);
    MemberCardActions a;
    a.edit = !closed;
    a.activate = inactive && !closed && !own;
    a.remove = inactive && str(member, "role") != "admin" && !own;
    return a;
}

std::vector<Role> assignableRoles(const MemberViewer& viewer) {
    std::vector<Role> out;
    for (Role r : allRoles())
        if (r != Role::admin || viewer.isAdmin()) out.push_back(r);
    return out;
}

// Leaves out admin even when the viewer is an admin, so that role cannot be handed out by
// invitation.
std::vector<Role> inviteRoles(const MemberViewer& viewer) {
    std::vector<Role> out;
    for (Role r : assignableRoles(viewer))
        if (r != Role::admin) out.push_back(r);
    return out;
}

// Checks the length and the two dashes, not the digits. "2024-03-07" is split into 2024, 03 and
// 07; text of another shape is returned unchanged.
QString memberDay(const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (t.size() != 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-')) return t;
    return showDayParts(QStringView(t).first(4), QStringView(t).sliced(5, 2), QStringView(t).sliced(8, 2));
}

// Accepts a list as well as a single text: "B" gives one class, an empty text none. Blank entries
// inside a list are kept here, and memberDraft filters them out.
std::vector<std::string> licenseClassesOf(const Doc& member) {
    std::vector<std::string> out;
    const Doc* v = field(member, "licenseClass");
    if (!v) return out;
    if (v->is_array()) {
        for (const auto& item : *v) out.push_back(asText(item));
    } else if (v->is_string() && !v->get_ref<const std::string&>().empty()) {
        out.push_back(v->get<std::string>());
    }
    return out;
}

// A code that is not in the table is shown as it stands.
QString languageName(const std::string& code) {
    for (const auto& [c, name] : memberLanguages())
        if (c == code) return name;
    return qs(code);
}

QString firstAidText(const std::string& until, const std::string& today) {
    const QString course = tr("mem.first_aid_short", "Erste Hilfe");
    if (until.empty()) return course;
    // Compares text, so both days must be in yyyy-mm-dd form. The last day itself is still valid:
    // with until and today both 2024-03-10 the line says "bis", a day later "abgelaufen".
    if (until < today) return QStringLiteral("⚠️ ") + course + " " + tr("mem.expired", "abgelaufen") + " " + memberDay(until);
    return course + " " + tr("mem.until", "bis") + " " + memberDay(until);
}

QString memberStatusLine(const Doc& member, const StaffStatus& status, bool showReason) {
    QStringList parts;
    parts << staffStatusText(status, showReason);
    const Doc* role = field(member, "role");
    // A missing or unreadable role shows as "?" here, whereas the editor's draft falls back to
    // guide.
    const auto parsed = role ? roleParse(*role) : std::nullopt;
    parts << (parsed ? roleLabel(*parsed) : QStringLiteral("?"));
    if (!memberActive(member)) parts << tr("mem.inactive", "inaktiv");
    if (memberHasBreeding(member)) parts << tr("nav.breeding", "Zucht");
    // An empty status text would otherwise leave a stray separator.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

QString memberQualificationLine(const Doc& member, const std::string& today) {
    QStringList parts;
    const auto classes = licenseClassesOf(member);
    if (!classes.empty()) {
        QString licence = tr("mem.license_short", "FS") + " " + joinedTexts(classes, QStringLiteral(", "));
        // The trailer is mentioned only next to a licence class; on its own it adds nothing to the
        // line.
        if (boolean(member, "trailer")) licence += " + " + tr("mem.trailer_short", "Anhänger");
        parts << licence;
    }
    if (boolean(member, "firstAid")) parts << firstAidText(str(member, "firstAidUntil"), today);
    return parts.join(QStringLiteral(" · "));
}

QString memberPersonLine(const Doc& member) {
    QStringList parts;
    const std::string birth = str(member, "birthDate");
    if (!birth.empty()) parts << QStringLiteral("* ") + memberDay(birth);
    QStringList languages;
    for (const auto& code : list(member, "languages")) languages << languageName(asText(code));
    if (!languages.isEmpty()) parts << languages.join(QStringLiteral(", "));
    return parts.join(QStringLiteral(" · "));
}

QString memberShownName(const Doc& member, const std::string& uid) {
    const std::string name = str(member, "name");
    return qs(name.empty() ? uid : name);
}

EditorMode editorMode(const std::optional<std::string>& docId, std::string_view viewerUid) {
    if (!docId) return EditorMode::create;
    return *docId == viewerUid ? EditorMode::self : EditorMode::other;
}

// Without a member, as when creating one, the draft carries just the uid and the type's defaults.
// An unreadable role becomes guide, and blank languages and classes are left out of the sets.
MemberDraft memberDraft(const Doc* member, const std::string& uid) {
    MemberDraft d;
    d.uid = uid;
    if (!member) return d;
    const Doc& m = *member;
    d.name = str(m, "name");
    const Doc* role = field(m, "role");
    d.role = (role ? roleParse(*role) : std::nullopt).value_or(Role::guide);
    d.active = memberActive(m);
    d.breeding = memberHasBreeding(m);
    d.contact = str(m, "contact");
    d.email = str(m, "email");
    d.photo = str(m, "photo");
    d.birthDate = str(m, "birthDate");
    for (const auto& code : list(m, "languages"))
        if (const std::string c = asText(code); !c.empty()) d.languages.insert(c);
    for (const auto& c : licenseClassesOf(m))
        if (!c.empty()) d.licenses.insert(c);
    d.trailer = boolean(m, "trailer");
    d.firstAid = boolean(m, "firstAid");
    d.firstAidUntil = str(m, "firstAidUntil");
    return d;
}

bool memberUidValid(std::string_view uid) {
    if (uid.empty() || uid == "." || uid == ".." || !isValidDocId(uid)) return false;
    const QString text = QString::fromUtf8(uid.data(), qsizetype(uid.size()));
    // Counts code points, not UTF-16 units, so a character outside the basic plane uses up one of
    // the 128 places and not two.
    const auto chars = text.toUcs4();
    if (chars.size() > 128) return false;
    for (char32_t c : chars)
        if (c == U'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return true;
}

Doc memberProfileFields(const MemberDraft& draft) {
    Doc f = Doc::object();
    Doc classes = Doc::array();
    // Walks the table rather than the draft's set, which fixes the order and filters: CE, B and an
    // unknown X are stored as B, CE.
    for (const auto& c : licenseClassList())
        if (draft.licenses.count(c)) classes.push_back(c);
    f["licenseClass"] = std::move(classes);
    f["trailer"] = draft.trailer;
    f["firstAid"] = draft.firstAid;
    // Switching first aid off also clears its end day, so that an old date does not return when it
    // is switched on again.
    f["firstAidUntil"] = draft.firstAid ? draft.firstAidUntil : std::string();
    f["photo"] = draft.photo;
    f["birthDate"] = draft.birthDate;
    Doc languages = Doc::array();
    for (const auto& code : draft.languages) languages.push_back(code);  // a set: ascending text order
    f["languages"] = std::move(languages);
    f["contact"] = trimmedText(draft.contact);
    f["email"] = trimmedText(draft.email);
    return f;
}

// The fields an editor saves, access and profile together. perms is written as a whole, either
// with breeding or as an empty list.
Doc memberAccessAndProfile(const MemberDraft& draft) {
    Doc f = Doc::object();
    f["role"] = roleName(draft.role);
    f["active"] = draft.active;
    f["perms"] = draft.breeding ? Doc::array({"breeding"}) : Doc::array();
    f["name"] = trimmedText(draft.name);
    const Doc profile = memberProfileFields(draft);
    for (auto it = profile.begin(); it != profile.end(); ++it) f[it.key()] = it.value();
    return f;
}

// Nothing is returned when the entry already has the role, which lets the caller skip the write. A
// missing role differs from any role name and gives a patch.
std::optional<Doc> directoryRolePatch(const Doc& entry, Role role) {
    const std::string name = roleName(role);
    if (str(entry, "role") == name) return std::nullopt;
    return Doc{{"role", name}};
}

// Starts from the stored document so that fields outside the draft are carried along; where both
// have a key, the draft wins.
Doc memberDocument(const Doc& listed, const MemberDraft& draft) {
    Doc out = listed.is_object() ? listed : Doc::object();
    const Doc fields = memberAccessAndProfile(draft);
    for (auto it = fields.begin(); it != fields.end(); ++it) out[it.key()] = it.value();
    return out;
}

// Works on a copy. A kennel without a count is taken as having 0, so the result is 1.
Doc kennelWithOneMoreAdmin(const Doc& kennel) {
    Doc out = kennel.is_object() ? kennel : Doc::object();
    out["adminCount"] = integer(out, "adminCount", 0) + 1;
    return out;
}

Doc memberActivated(const Doc& listed) {
    Doc out = listed.is_object() ? listed : Doc::object();
    out["active"] = true;
    return out;
}

QString memberErrorText(MemberAction action, const RestException& e) {
    const QString m = e.text();
    // Conflicts are handled before the switch because they mean the same for each writing action:
    // somebody else got there first. Removing a member who is already gone gives NOT_FOUND and so
    // the hint to open the entry again. Loading skips this and reports its own failure.
    if (action != MemberAction::load) {
        if (e.status == "ALREADY_EXISTS") return tr("mem.uid_taken", "Diese Benutzer-ID ist schon Mitglied.");
        if (e.isConflict() || e.status == "NOT_FOUND")
            return tr("mem.changed_meanwhile", "Inzwischen von jemand anderem geändert – bitte erneut öffnen.");
    }
    switch (action) {
    case MemberAction::load:
        // Code 0 stands for a request that got no answer from the server, hence the connection
        // text.
        return e.code == 0 ? tr("ux.s087", "Keine Verbindung.") : tr("mem.load_failed", "Laden nicht möglich ({m}).", Doc{{"m", m.toStdString()}});
    case MemberAction::save: {
        if (e.code == 403) return tr("ux.s088", "Der Server hat die Änderung abgelehnt (keine Berechtigung).");
        Doc params = Doc::object();
        params["m"] = e.message;
        return tr("mem.save_failed", "Speichern fehlgeschlagen ({m}).", params);
    }
    case MemberAction::activate:
        if (e.code == 403) return tr("ux.s088", "Der Server hat die Änderung abgelehnt (keine Berechtigung).");
        return e.code == 0 ? tr("ux.s087", "Keine Verbindung.") : tr("mem.activate_failed", "Aktivieren fehlgeschlagen ({m}).", Doc{{"m", m.toStdString()}});
    case MemberAction::remove:
        if (e.code == 403) return tr("ux.s092", "Der Server hat das Löschen abgelehnt (keine Berechtigung).");
        return e.code == 0 ? tr("ux.s087", "Keine Verbindung.") : tr("mem.remove_failed", "Löschen fehlgeschlagen ({m}).", Doc{{"m", m.toStdString()}});
    }
    // Only for a value outside the enum; the cases above all return.
    return m;
}

// Takes the generator as a parameter so that a seeded one gives a repeatable code.
std::string inviteCode(QRandomGenerator& random) {
    std::string code;
    for (int i = 0; i < kInviteCodeLength; ++i) {
        const quint8 byte = static_cast<quint8>(random.generate() & 0xFF);
        // The mask leaves 0 to 31, for example 37 becomes 5, so the alphabet needs 32 characters.
        // As 256 divides evenly by 32, each position is equally likely.
        code.push_back(kInviteAlphabet[byte & 31]);
    }
    return code;
}

// Uses the system generator, whose numbers come from the operating system and not from a seed,
// because a code must not be predictable.
std::string newInviteCode() { return inviteCode(*QRandomGenerator::system()); }

// Checks the form alone, by exact length and alphabet with case significant. Whether such an
// invitation exists or has expired is not looked at.
bool inviteCodeValid(std::string_view code) {
    if (code.size() != static_cast<size_t>(kInviteCodeLength)) return false;
    const std::string_view alphabet(kInviteAlphabet);
    return std::all_of(code.begin(), code.end(), [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

// Both times are in milliseconds and derive from the same nowMs, so the lifetime is exactly
// kInviteLifetimeMs. An invitation starts without extra permissions.
Doc inviteDocument(Role role, const QString& name, const std::string& createdBy, long long nowMs) {
    Doc d = Doc::object();
    d["role"] = roleName(role);
    d["perms"] = Doc::array();
    d["name"] = name.trimmed().toStdString();
    d["active"] = true;
    d["createdBy"] = createdBy;
    d["createdAt"] = nowMs;
    d["expiresAt"] = nowMs + kInviteLifetimeMs;
    return d;
}

QString inviteSharedForm(const std::string& kennelId, const std::string& code) { return qs(kennelId + "-" + code); }

}  // namespace zelvori::staff
