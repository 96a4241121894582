// Identity and token services (accounts, sign-in, renewal, account
// deletion) and the two agreement functions.
#include "cloud_emulator.h"
#include "emulator_store.h"
#include "emulator_util.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace zelvori::emulator {

using namespace util;

namespace {

// 3600 * 1000 = 3,600,000 ms, one hour; replies divide by 1000 again and report "3600" as a
// string.
constexpr qint64 kIdTokenLifetimeMs = 3600 * 1000;

// Clients must send this version and the hash of kDpaText back to acceptDpa(), so changing either
// one makes acceptances based on the old values fail with 409.
const char* const kDpaVersion = "1.0";
const char* const kDpaText =
    "# Auftragsverarbeitungsvertrag (AVV)\n"
    "## 1. Gegenstand\n"
    "Der Auftragsverarbeiter verarbeitet personenbezogene Daten des Kennelbetreibers ausschließlich für den Betrieb von Zelvori.\n"
    "## 2. Art der Daten\n"
    "| Kategorie | Beispiele |\n"
    "|---|---|\n"
    "| Mitarbeitende | Name, E-Mail, Rolle |\n"
    "| Kontakte | Name, Telefon |\n"
    "## 3. Pflichten\n"
    "- Vertraulichkeit aller Beschäftigten\n"
    "- **Technische und organisatorische Maßnahmen** nach Anlage 1\n";

}  // namespace

// Accounts are keyed by the lowercased email, while a.email keeps the spelling given. For an
// existing account the uid argument is ignored and the old uid stays; password and salt are
// replaced and the failed sign-in count is cleared, which also lifts a lockout.
std::string CloudEmulator::createAccount(const std::string& email, const std::string& password, const std::string& uid) {
    Account& a = accounts_[lower(email)];
    if (a.uid.empty()) a.uid = uid.empty() ? newUid() : uid;
    a.email = email;
    a.salt = randomToken(16);
    a.hash = hashPassword(password, a.salt);
    a.failed = 0;
    if (store_) store_->putAccount(lower(email), a.uid, a.email, a.salt, a.hash);
    return a.uid;
}

// The entries stay in the map with an expiry of 0, which every check against nowMs() treats as
// expired. Refresh tokens are untouched, so a client can still renew. An empty uid expires the
// tokens of all accounts.
void CloudEmulator::expireIdTokens(const std::string& uid) {
    for (auto& [tok, t] : idTokens_)
        if (uid.empty() || t.uid == uid) t.expiresMs = 0;
}

void CloudEmulator::revokeRefreshTokens(const std::string& uid) {
    for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();) {
        if (uid.empty() || it->second.uid == uid) {
            // erase() returns the next entry, so the iterator advances only in the other branch.
            it = refreshTokens_.erase(it);
        } else {
            ++it;
        }
    }
    if (store_) store_->eraseRefreshTokens(uid);
}

// Moves sign-in times into the past without touching expiry. Both maps must shift, because token()
// copies authMs from the refresh token, and a renewal would otherwise make the sign-in look recent
// again. With maxSignInAgeSec at 300, ageing a new sign-in by 400 seconds makes "delete" answer
// CREDENTIAL_TOO_OLD_LOGIN_AGAIN.
void CloudEmulator::ageSignIns(qint64 seconds) {
    for (auto& [tok, t] : idTokens_) t.authMs -= seconds * 1000;
    for (auto& [tok, t] : refreshTokens_) t.authMs -= seconds * 1000;
    if (store_) store_->ageRefreshTokens(seconds * 1000);
}

// ---------------------------------------------------------------------------
// Identity

Json CloudEmulator::session(const Account& a) {
    const std::string id = randomToken(), refresh = randomToken(32);
    idTokens_[id] = Token{a.uid, nowMs() + kIdTokenLifetimeMs, nowMs()};
    // The expiry of 0 is no limit here: token() does not look at expiresMs of a refresh token,
    // which works until it is erased.
    refreshTokens_[refresh] = Token{a.uid, 0, nowMs()};
    if (store_) store_->putRefreshToken(refresh, a.uid, refreshTokens_[refresh].authMs);
    Json b = Json::object();
    b["kind"] = "identitytoolkit#VerifyPasswordResponse";
    b["localId"] = a.uid;
    b["email"] = a.email;
    b["displayName"] = "";
    b["idToken"] = id;
    b["registered"] = true;
    b["refreshToken"] = refresh;
    b["expiresIn"] = std::to_string(kIdTokenLifetimeMs / 1000);
    return b;
}

HttpResponse CloudEmulator::identity(const HttpRequest& r, const QString& call) {
    // An empty configured key refuses every request; without that test, a request with no key
    // could match it.
    if (apiKey_.empty() || !sameSecret(r.queryValue("key").toStdString(), apiKey_)) {
        Json e = Json::object();
        e["code"] = 400;
        e["message"] = "API key not valid. Please pass a valid API key.";
        e["status"] = "INVALID_ARGUMENT";
        Json b = Json::object();
        b["error"] = e;
        return json(400, b);
    }
    const Json body = parseBody(r.body);
    if (!body.is_object()) return identityError("INVALID_JSON");
    const std::string email = text(body, "email");
    const std::string password = text(body, "password");

    if (call == "signUp") {
        if (email.empty()) return identityError("MISSING_EMAIL");
        if (email.find('@') == std::string::npos || email.find(' ') != std::string::npos) return identityError("INVALID_EMAIL");
        if (password.empty()) return identityError("MISSING_PASSWORD");
        // This comes before the length check, so a taken email gets EMAIL_EXISTS even with a short
        // password.
        if (accounts_.count(lower(email))) return identityError("EMAIL_EXISTS");
        // QString counts UTF-16 units, not bytes: six umlauts are 12 bytes in UTF-8 but count as 6
        // and pass.
        if (QString::fromStdString(password).size() < 6) return identityError("WEAK_PASSWORD : Password should be at least 6 characters");
        // The account and its first session land together.
        StoreTransaction tx(store_.get());
        createAccount(email, password);
        Json b = session(accounts_[lower(email)]);
        tx.commit();
        // Replaces the sign-in kind that session() filled in.
        b["kind"] = "identitytoolkit#SignupNewUserResponse";
        return json(200, b);
    }
    if (call == "signInWithPassword") {
        if (email.empty()) return identityError("INVALID_EMAIL");
        if (password.empty()) return identityError("MISSING_PASSWORD");
        auto it = accounts_.find(lower(email));
        // Without legacyAuthErrors an unknown email and a wrong password give the same answer, so
        // a client cannot tell them apart.
        if (it == accounts_.end()) return identityError(faults.legacyAuthErrors ? "EMAIL_NOT_FOUND" : "INVALID_LOGIN_CREDENTIALS");
        Account& a = it->second;
        // Tested before the password, so a locked account refuses the right one too. With
        // maxFailedSignIns at 5, five wrong passwords are counted and the sixth attempt is refused
        // whatever it contains. Only a success before that point or createAccount() sets the count
        // back.
        if (a.failed >= faults.maxFailedSignIns)
            return identityError("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to many failed login attempts.");
        if (!sameSecret(hashPassword(password, a.salt), a.hash)) {
            ++a.failed;
            return identityError(faults.legacyAuthErrors ? "INVALID_PASSWORD" : "INVALID_LOGIN_CREDENTIALS");
        }
        a.failed = 0;
        return json(200, session(a));
    }
    if (call == "sendOobCode") {
        if (text(body, "requestType") != "PASSWORD_RESET") return identityError("INVALID_REQ_TYPE");
        if (email.empty()) return identityError("MISSING_EMAIL");
        // Outside legacy mode an unknown email gets the normal success answer and is recorded in
        // mails_ as well.
        if (!accounts_.count(lower(email)) && faults.legacyAuthErrors) return identityError("EMAIL_NOT_FOUND");
        mails_.push_back(email);
        Json b = Json::object();
        b["kind"] = "identitytoolkit#GetOobConfirmationCodeResponse";
        b["email"] = email;
        return json(200, b);
    }
    if (call == "delete") {
        auto t = idTokens_.find(text(body, "idToken"));
        if (t == idTokens_.end() || t->second.expiresMs <= nowMs()) return identityError("INVALID_ID_TOKEN");
        // authMs is the time of the password sign-in, not of the token's issue, so renewing the id
        // token does not help; the client has to sign in again. An age exactly at the limit
        // already counts as too old.
        if (nowMs() - t->second.authMs >= faults.maxSignInAgeSec * 1000) return identityError("CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
        // A copy, because the token entry that t points to is erased below while uid is still
        // needed.
        const std::string uid = t->second.uid;
        StoreTransaction tx(store_.get());
        // Accounts are keyed by email, so the uid has to be searched for. The store entry goes
        // first, as it needs the key from it, and the loop must stop after erase() because it is
        // then invalid. Documents in docs_, including memberships, are not touched.
        for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
            if (it->second.uid == uid) {
                if (store_) store_->eraseAccount(it->first);
                accounts_.erase(it);
                break;
            }
        }
        for (auto it = idTokens_.begin(); it != idTokens_.end();) it = it->second.uid == uid ? idTokens_.erase(it) : std::next(it);
        for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();) it = it->second.uid == uid ? refreshTokens_.erase(it) : std::next(it);
        if (store_) store_->eraseRefreshTokens(uid);
        tx.commit();
        Json b = Json::object();
        b["kind"] = "identitytoolkit#DeleteAccountResponse";
        return json(200, b);
    }
    return identityError("OPERATION_NOT_ALLOWED", 404);
}

// Trades a refresh token for a new id token. The refresh token is not rotated: the same one comes
// back and can be used again. access_token and id_token carry the same value.
HttpResponse CloudEmulator::token(const HttpRequest& r) {
    if (apiKey_.empty() || !sameSecret(r.queryValue("key").toStdString(), apiKey_)) {
        Json e = Json::object();
        e["code"] = 400;
        e["message"] = "API key not valid. Please pass a valid API key.";
        e["status"] = "INVALID_ARGUMENT";
        Json b = Json::object();
        b["error"] = e;
        return json(400, b);
    }
    const Json body = parseBody(r.body);
    if (!body.is_object()) return identityError("INVALID_JSON");
    if (text(body, "grant_type") != "refresh_token") return identityError("INVALID_GRANT_TYPE");
    const std::string refresh = text(body, "refresh_token");
    if (refresh.empty()) return identityError("MISSING_REFRESH_TOKEN");
    auto it = refreshTokens_.find(refresh);
    if (it == refreshTokens_.end()) return identityError("INVALID_REFRESH_TOKEN");
    bool known = false;
    // A refresh token can only be renewed while some account still has its uid.
    for (const auto& [mail, a] : accounts_) known = known || a.uid == it->second.uid;
    if (!known) return identityError("USER_NOT_FOUND");
    const std::string id = randomToken();
    // The new token gets a full hour but inherits the original sign-in time, which keeps the age
    // check in "delete" meaningful across renewals.
    idTokens_[id] = Token{it->second.uid, nowMs() + kIdTokenLifetimeMs, it->second.authMs};
    Json b = Json::object();
    b["access_token"] = id;
    b["expires_in"] = std::to_string(kIdTokenLifetimeMs / 1000);
    b["token_type"] = "Bearer";
    b["refresh_token"] = refresh;
    b["id_token"] = id;
    b["user_id"] = it->second.uid;
    b["project_id"] = "local";
    return json(200, b);
}

// Gives the uid behind the bearer id token, or nullopt when the header is missing, the prefix
// differs ("Bearer " is matched with its case and is 7 characters long), or the token is unknown
// or expired.
std::optional<std::string> CloudEmulator::caller(const HttpRequest& r) const {
    const QByteArray h = r.header("authorization");
    if (!h.startsWith("Bearer ")) return std::nullopt;
    auto it = idTokens_.find(h.mid(7).trimmed().toStdString());
    if (it == idTokens_.end() || it->second.expiresMs <= nowMs()) return std::nullopt;
    return it->second.uid;
}

// ---------------------------------------------------------------------------
// Cloud functions

HttpResponse CloudEmulator::function(const HttpRequest& r, const QString& name) {
    const auto uid = caller(r);
    if (!uid) return functionError(401, "unauthenticated");
    if (faults.quota) return functionError(429, "resource_exhausted");
    const Json body = parseBody(r.body);
    if (!body.is_object()) return functionError(400, "invalid_argument");
    if (name == "getDpa") return getDpa(*uid, body);
    if (name == "acceptDpa") return acceptDpa(*uid, body);
    return functionError(404, "not_found");
}

namespace {

// Lowercase hex over the UTF-8 bytes of kDpaText. getDpa() hands it out and acceptDpa() compares
// against it, so both must use this one function.
std::string dpaSha() { return QCryptographicHash::hash(QByteArray(kDpaText), QCryptographicHash::Sha256).toHex().toStdString(); }

}  // namespace

HttpResponse CloudEmulator::getDpa(const std::string& uid, const Json& body) {
    const std::string kennel = text(body, "kennelId");
    // A missing kennel, a missing membership and a role other than admin all give the same 403.
    // The fault setting is looked at only afterwards, so others never see the 503.
    auto mem = docs_.find("kennels/" + kennel + "/members/" + uid);
    if (kennel.empty() || mem == docs_.end() || text(fieldsFromTyped(mem->second.fields), "role") != "admin") return functionError(403, "forbidden");
    if (faults.dpa == "unreleased") return functionError(503, "nicht_freigegeben");
    const std::string kind = text(body, "kind");
    // The text is answered before the version check, so a client holding an outdated version can
    // still fetch the current one.
    if (kind == "text") {
        Json b = Json::object();
        b["text"] = kDpaText;
        b["version"] = kDpaVersion;
        b["sha256"] = dpaSha();
        b["language"] = "de";
        b["status"] = faults.dpa == "draft" ? "draft" : "final";
        return json(200, b);
    }
    const std::string version = text(body, "version");
    // An empty version means the current one; only a differing version is refused.
    if (!version.empty() && version != kDpaVersion) return functionError(409, "version_mismatch");
    Json b = Json::object();
    if (kind == "contract_pdf") {
        b["base64"] = simplePdf({"Auftragsverarbeitungsvertrag (AVV)", std::string("Version ") + kDpaVersion, "Betrieb: " + kennel}).toBase64().toStdString();
        b["filename"] = std::string("AVV_Zelvori_") + kDpaVersion + ".pdf";
        return json(200, b);
    }
    if (kind == "receipt_pdf") {
        auto k = docs_.find("kennels/" + kennel);
        // Reads the record acceptDpa() stores in the kennel document. A missing document or field
        // yields a null Json, which is no object, so the receipt answers 404 until the agreement
        // has been accepted.
        const Json dpa = k == docs_.end() ? Json() : fieldsFromTyped(k->second.fields).value("dpa", Json());
        if (!dpa.is_object()) return functionError(404, "not_found");
        b["base64"] = simplePdf({"Abschlussbeleg AVV", "Abschluss-ID: " + text(dpa, "acceptanceId"), "Version " + text(dpa, "version"),
                                 "Abgeschlossen: " + text(dpa, "acceptedAtUtc")})
                          .toBase64()
                          .toStdString();
        b["filename"] = "AVV_Beleg_" + kennel + ".pdf";
        return json(200, b);
    }
    return functionError(400, "invalid_kind");
}

// Records the acceptance in the kennel document and activates the calling admin's membership. An
// existing record is no obstacle: accepting again replaces it under a new acceptanceId.
HttpResponse CloudEmulator::acceptDpa(const std::string& uid, const Json& body) {
    const std::string kennel = text(body, "kennelId");
    const std::string memberPath = "kennels/" + kennel + "/members/" + uid;
    auto mem = docs_.find(memberPath);
    auto k = docs_.find("kennels/" + kennel);
    if (kennel.empty() || mem == docs_.end() || k == docs_.end() || text(fieldsFromTyped(mem->second.fields), "role") != "admin")
        return functionError(403, "forbidden");
    if (faults.dpa == "unreleased") return functionError(503, "nicht_freigegeben");
    // Version and hash must both match, which ties the acceptance to the exact text getDpa()
    // returned. This is checked before the confirmations, so an outdated text gives 409 even when
    // these are missing too.
    if (text(body, "version") != kDpaVersion || text(body, "documentSha256") != dpaSha()) return functionError(409, "version_mismatch");
    if (!isTrue(body, "confirmAuthorized") || !isTrue(body, "confirmAccepted")) return functionError(400, "confirmation_missing");
    const std::string id = "AVV-" + QString::fromStdString(randomToken(9)).toUpper().toStdString();
    // Both documents are read in full and changed as copies, so their other fields are written
    // back along with the new ones.
    Json m = fieldsFromTyped(mem->second.fields);
    m["active"] = true;
    m["pendingDpa"] = false;
    Json kennelDoc = fieldsFromTyped(k->second.fields);
    Json dpa = Json::object();
    dpa["version"] = kDpaVersion;
    // UTC with milliseconds; the receipt prints this string as stored.
    dpa["acceptedAtUtc"] = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    dpa["acceptanceId"] = id;
    dpa["by"] = uid;
    dpa["language"] = text(body, "language");
    kennelDoc["dpa"] = dpa;
    // Membership and kennel go into one call, as they belong together: an active member without a
    // dpa record would have no receipt to fetch.
    applyWrites({Write{memberPath, fieldsToTyped(m)}, Write{"kennels/" + kennel, fieldsToTyped(kennelDoc)}}, nullptr);
    Json b = Json::object();
    b["acceptanceId"] = id;
    return json(200, b);
}

}  // namespace zelvori::emulator
