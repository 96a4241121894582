/*
 * Turns typed names, ids and codes into checked values, and runs the two coroutines by which a
 * signed-in user founds or joins a kennel. Both check the input before any request, write their
 * documents in a single commit and then load the membership. The current kennel id is shared
 * state: founding switches it before the commit, joining after it, and a failure puts the previous
 * one back. The session may be destroyed during a co_await, so a QPointer is tested before its
 * members are used again.
 */
#include "data/kennel_onboarding.h"

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "data/session.h"

#include <QPointer>
#include <QRegularExpression>

namespace zelvori {

namespace {

QString setupFailed(const QString& reason) {
    return zelvori::tr("onb.setup_failed", "Ersteinrichtung fehlgeschlagen ({m}).", Doc{{"m", reason.toStdString()}});
}

// Whether an earlier founding of `id` landed although its answer was lost:
// the kennel holds the caller's member document as its admin.
QCoro::Task<bool> foundingLanded(FirebaseRest& rest, std::string id, std::string uid) {
    std::optional<Doc> member;
    // A failed read counts as not landed, so the caller reports its original refusal and not this
    // error.
    try {
        member = co_await rest.getDoc("kennels/" + id + "/members/" + uid);
    } catch (const RestException&) {
        co_return false;
    }
    // Only the role is compared: a founder's member document starts with active false, so that
    // field would prove nothing.
    co_return member && textOf(*member, "role") == "admin";
}

}  // namespace

bool isKennelId(std::string_view id) {
    // One outer character at each end around 1 to 28 inner ones gives the length of 3 to 30 and
    // keeps hyphens away from the ends.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]{1,28}[a-z0-9]$"));
    return pattern.match(QString::fromUtf8(id.data(), qsizetype(id.size()))).hasMatch();
}

QString _slug(const QString& kennelName) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // Lowering first lets four replacements cover the capital letters too: "ÄÖÜ" becomes "aou".
    QString s = kennelName.toLower();
    s.replace(QChar(u'ä'), QChar('a')).replace(QChar(u'å'), QChar('a')).replace(QChar(u'ö'), QChar('o')).replace(QChar(u'ü'), QChar('u'));
    // Letters without a replacement above count as separators, so "Straße" gives "stra-e". The
    // result can be empty or too short for an id ("!!!" gives ""), which is why createKennel
    // checks the id it is given.
    s.replace(others, QStringLiteral("-"));
    while (s.startsWith(QChar('-'))) s.remove(0, 1);
    while (s.endsWith(QChar('-'))) s.chop(1);
    return s;
}

std::optional<InviteCode> parseInviteCode(const QString& typed) {
    const QString code = typed.trimmed();
    const qsizetype dash = code.lastIndexOf(QChar('-'));
    // Covers no hyphen at all (-1), nothing before it (0) and nothing after it: in "nord-" the
    // hyphen is at 4 and the size is 5.
    if (dash < 1 || dash >= code.size() - 1) return std::nullopt;
    InviteCode out{code.left(dash).toLower().toStdString(), code.mid(dash + 1).toUpper().toStdString()};
    // Both parts become path segments: only what a kennel id and a code can be passes.
    static const QRegularExpression codeChars(QStringLiteral("^[A-HJ-NP-Z2-9]{8}$"));
    // The code alphabet has no I, O, 0 or 1, so "nord-ABCDO345" is refused. The kennel part is
    // tested after lowering, so capitals typed there do no harm.
    if (!isKennelId(out.kennel) || !codeChars.match(QString::fromStdString(out.code)).hasMatch()) return std::nullopt;
    return out;
}

bool inviteUsable(const Doc& invite, long long nowMs) {
    // Role, active and expiresAt must each be present with the right type; an expiry stored as
    // text makes the invitation unusable, just like a missing one.
    if (!invite.is_object()) return false;
    const Doc* role = field(invite, "role");
    const auto r = role ? roleParse(*role) : std::nullopt;
    if (!r || *r == Role::admin) return false;
    const Doc* active = field(invite, "active");
    if (!active || !active->is_boolean() || !active->get<bool>()) return false;
    const Doc* expires = field(invite, "expiresAt");
    if (!expires || !expires->is_number()) return false;
    if (expires->is_number_float()) return expires->get<double>() >= double(nowMs);
    // A negative now is raised to 0 first; cast directly it would wrap to a huge number and make
    // valid expiries look past.
    if (expires->is_number_unsigned()) return expires->get<unsigned long long>() >= static_cast<unsigned long long>(std::max(0LL, nowMs));
    return expires->get<long long>() >= nowMs;
}

QCoro::Task<> Session::createKennel(QString kennelName, QString userName, QString typedId) {
    QPointer<Session> self(this);
    _error.clear();
    const std::string name = userName.trimmed().toStdString();
    if (name.empty()) {
        _error = zelvori::tr("inv.name_required", "Bitte deinen Namen eintragen.");
        _notify();
        co_return;
    }
    const std::string id = typedId.trimmed().toLower().toStdString();
    if (!isKennelId(id)) {
        _error = zelvori::tr("inv.biz_bad", "Betriebs-ID: 3–30 Zeichen, nur a–z, 0–9 und Bindestrich.");
        _notify();
        co_return;
    }
    // Has to be a copy: kennelId() returns a reference to the very string that setKennelId
    // replaces.
    const std::string previous = kennelId();
    setKennelId(id);
    const std::string uid = rest().uid();
    const long long nowMs = now().toMSecsSinceEpoch();
    std::optional<QString> failure;
    try {
        Doc kennel = Doc::object();
        kennel["name"] = kennelName.toStdString();
        kennel["adminCount"] = 1;
        Doc owner = Doc::object();
        owner["kennelId"] = id;
        owner["createdAt"] = nowMs;
        Doc link = Doc::object();
        link["kennelId"] = id;
        Doc member = Doc::object();
        member["role"] = "admin";
        // The founder starts inactive with pendingDpa set, which leads the session to dpaPending,
        // not ready.
        member["active"] = false;
        member["pendingDpa"] = true;
        member["perms"] = Doc::array();
        member["name"] = name;
        member["email"] = rest().email();
        std::vector<CommitWrite> writes;
        writes.push_back({kennel, "kennels/" + id});
        writes.push_back({owner, "kennelOwners/" + uid});
        writes.push_back({link, "userKennels/" + uid});
        writes.push_back({member, "kennels/" + id + "/members/" + uid});
        // The exception is carried out of the handler because co_await is not allowed inside a
        // catch block, and the check below has to wait for a read.
        std::optional<RestException> refused;
        try {
            co_await rest().commit(std::move(writes));
        } catch (const RestException& e) {
            refused = e;
        }
        if (!self) co_return;
        if (refused) {
            // A lost answer, or a retry the founding rule refuses because the
            // first attempt landed: done when the kennel has us as its admin.
            const bool landed = co_await foundingLanded(rest(), id, uid);
            if (!self) co_return;
            // Rethrown to the outer handler, which turns 403 into "taken" and other codes into a
            // failed setup.
            if (!landed) throw *refused;
        }
        co_await _loadMembership();
    } catch (const RestException& e) {
        failure = e.code == 403 ? zelvori::tr("inv.biz_taken", "Diese Betriebs-ID ist schon vergeben oder dein Konto hat schon einen Betrieb angelegt.")
                                : setupFailed(e.text());
    } catch (const std::exception& e) {
        failure = setupFailed(QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (failure) {
        setKennelId(previous);
        _error = *failure;
        _state = SessionState::noAccess;
    }
    _notify();
}

QCoro::Task<> Session::redeemInvite(QString code, QString userName) {
    QPointer<Session> self(this);
    _error.clear();
    const std::string name = userName.trimmed().toStdString();
    if (name.empty()) {
        _error = zelvori::tr("inv.name_required", "Bitte deinen Namen eintragen.");
        _notify();
        co_return;
    }
    const QString invalid = zelvori::tr("inv.invalid", "Code ungültig, abgelaufen oder bereits benutzt.");
    const auto parsed = parseInviteCode(code);
    if (!parsed) {
        _error = invalid;
        _notify();
        co_return;
    }
    const std::string previous = kennelId();
    const std::string invitePath = "kennels/" + parsed->kennel + "/invites/" + parsed->code;
    const std::string uid = rest().uid();
    std::optional<QString> failure;
    try {
        auto invite = co_await rest().getDoc(invitePath);
        if (!self) co_return;
        const long long nowMs = now().toMSecsSinceEpoch();
        // A missing invitation and an unusable one get the same message. The kennel id has not
        // been switched yet, so nothing needs restoring here.
        if (!invite || !inviteUsable(*invite, nowMs)) {
            _error = invalid;
            _notify();
            co_return;
        }
        Doc perms = Doc::array();
        for (const auto& p : list(*invite, "perms")) perms.push_back(asText(p));
        Doc member = Doc::object();
        member["role"] = (*invite)["role"];
        member["active"] = true;
        member["perms"] = perms;
        member["name"] = name;
        member["inviteCode"] = parsed->code;
        Doc link = Doc::object();
        link["kennelId"] = parsed->kennel;
        // Starting from the invitation as read keeps its other fields, such as createdBy, in the
        // document written back.
        Doc used = *invite;
        used["active"] = false;
        used["usedBy"] = uid;
        used["usedAt"] = nowMs;
        // Joining and using up the code travel in one commit, so the member document is not
        // written apart from the mark on the invitation.
        std::vector<CommitWrite> writes;
        writes.push_back({member, "kennels/" + parsed->kennel + "/members/" + uid});
        writes.push_back({link, "userKennels/" + uid});
        writes.push_back({used, invitePath});
        co_await rest().commit(std::move(writes));
        if (!self) co_return;
        setKennelId(parsed->kennel);
        _state = SessionState::loading;
        _notify();
        co_await _loadMembership();
    } catch (const RestException& e) {
        // Code 0 is reported as no connection; any other code, a 403 for instance, reads as an
        // invalid invitation.
        failure = e.code == 0 ? zelvori::tr("ux.s037", "Keine Verbindung zum Server. Bitte Internet prüfen.") : invalid;
    } catch (const std::exception&) {
        failure = invalid;
    }
    if (!self) co_return;
    if (failure) {
        setKennelId(previous);
        _error = *failure;
        _state = SessionState::noAccess;
    }
    _notify();
}

}  // namespace zelvori
