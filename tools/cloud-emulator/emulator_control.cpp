// The test-control interface, the faults it sets, and the data file.
#include "cloud_emulator.h"
#include "emulator_util.h"

#include <QFile>
#include <QSaveFile>

namespace zelvori::emulator {

using namespace util;

void CloudEmulator::reset() {
    faults = Faults();
    accounts_.clear();
    idTokens_.clear();
    refreshTokens_.clear();
    docs_.clear();
    removedAuthors_.clear();
    log_.clear();
    mails_.clear();
    injected_.clear();
    save();
}

// ---------------------------------------------------------------------------
// Test control

HttpResponse CloudEmulator::control(const HttpRequest& r) {
    const std::string action = r.path.mid(int(strlen(kControl))).toStdString();
    const Json body = r.body.isEmpty() ? Json::object() : parseBody(r.body);
    if (body.is_discarded()) return storeError(400, "body is not JSON");
    const bool post = r.method == "POST";
    Json ok = Json::object();
    ok["ok"] = true;

    if (action == "reset" && post) {
        reset();
        return json(200, ok);
    }
    if (action == "accounts" && post) {
        Json b = Json::object();
        b["uid"] = createAccount(text(body, "email"), text(body, "password"), text(body, "uid"));
        return json(200, b);
    }
    if (action == "docs" && post) {
        if (!body.is_object()) return storeError(400, "expected {path: fields}");
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (!it.value().is_object() || split(it.key()).size() % 2 != 0) return storeError(400, "bad document " + it.key());
            seed(it.key(), it.value());
        }
        return json(200, ok);
    }
    if (action == "docs" && r.method == "GET") return json(200, docs(r.queryValue("prefix").toStdString()));
    if (action == "doc" && r.method == "GET") {
        const std::string path = r.queryValue("path").toStdString();
        auto d = doc(path);
        if (!d) return storeError(404, "no such document");
        Json b = Json::object();
        b["path"] = path;
        b["fields"] = *d;
        b["updateTime"] = *updateTime(path);
        return json(200, b);
    }
    if (action == "log" && r.method == "GET") return json(200, log_.entries());
    if (action == "log" && r.method == "DELETE") {
        clearLog();
        return json(200, ok);
    }
    if (action == "mails" && r.method == "GET") return json(200, Json(mails_));
    if (action == "injected" && r.method == "GET") return json(200, Json(injected_));
    if (action == "expire-id-tokens" && post) {
        expireIdTokens(text(body, "uid"));
        return json(200, ok);
    }
    if (action == "revoke-refresh-tokens" && post) {
        revokeRefreshTokens(text(body, "uid"));
        return json(200, ok);
    }
    if (action == "age-sign-ins" && post) {
        ageSignIns(body.value("seconds", 0LL));
        return json(200, ok);
    }
    if (action == "faults" && r.method == "DELETE") {
        faults = Faults();
        return json(200, ok);
    }
    if (action == "faults" && post) {
        // Members given replace the current setting; others stay.
        Faults f = faults;
        f.refuse = body.value("refuse", f.refuse);
        f.quota = body.value("quota", f.quota);
        f.failNextWrites = body.value("failNextWrites", f.failNextWrites);
        f.dropNextWrites = body.value("dropNextWrites", f.dropNextWrites);
        if (const Json* c = member(body, "chaos")) {
            if (!c->is_object()) return storeError(400, "chaos: expected an object");
            Chaos x;
            try {
                x.seed = c->value("seed", 1u);
                x.refuse = c->value("refuse", 0.0);
                x.quota = c->value("quota", 0.0);
                x.serverError = c->value("serverError", 0.0);
                x.race = c->value("race", 0.0);
                x.dropAfterApply = c->value("dropAfterApply", 0.0);
                x.hang = c->value("hang", 0.0);
            } catch (const Json::exception&) {
                return storeError(400, "chaos: seed and probabilities are numbers");
            }
            for (double p : {x.refuse, x.quota, x.serverError, x.race, x.dropAfterApply, x.hang})
                if (!(p >= 0 && p <= 1)) return storeError(400, "chaos: probabilities lie between 0 and 1");
            f.chaos = x;
        }
        f.rules = body.value("rules", f.rules);
        f.clockOffsetMs = body.value("clockOffsetMs", f.clockOffsetMs);
        f.maxSignInAgeSec = body.value("maxSignInAgeSec", f.maxSignInAgeSec);
        f.legacyAuthErrors = body.value("legacyAuthErrors", f.legacyAuthErrors);
        f.maxFailedSignIns = body.value("maxFailedSignIns", f.maxFailedSignIns);
        f.dpa = body.value("dpa", f.dpa);
        if (const Json* u = member(body, "update")) {
            f.updateStatus = u->value("status", 200);
            const Json* ub = member(*u, "body");
            f.updateBody = !ub ? f.updateBody : ub->is_string() ? ub->get<std::string>() : ub->dump();
        }
        auto faultList = [](const Json& list) {
            std::vector<Fault> out;
            if (list.is_array())
                for (const Json& e : list) {
                    Fault x;
                    x.method = text(e, "method");
                    x.path = text(e, "path");
                    x.status = e.value("status", 0);
                    const Json* b = member(e, "body");
                    x.body = !b ? std::string() : b->is_string() ? b->get<std::string>() : b->dump();
                    x.contentType = e.value("contentType", x.contentType);
                    x.delayMs = e.value("delayMs", 0);
                    x.hang = e.value("hang", false);
                    out.push_back(x);
                }
            return out;
        };
        if (const Json* l = member(body, "fixed")) f.fixed = faultList(*l);
        if (const Json* l = member(body, "slow")) f.slow = faultList(*l);
        if (const Json* l = member(body, "deny")) {
            f.deny.clear();
            if (l->is_array())
                for (const Json& e : *l) f.deny.push_back(Denial{text(e, "role"), text(e, "collection"), text(e, "access")});
        }
        faults = f;
        return json(200, ok);
    }
    return storeError(404, "unknown control " + action);
}

// ---------------------------------------------------------------------------
// Persistence: accounts (hashed), refresh tokens, documents and the writers
// of removed documents.

void CloudEmulator::load() {
    if (dataFile_.isEmpty()) return;
    QFile f(dataFile_);
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json d = parseBody(f.readAll());
    if (!d.is_object()) return;
    if (const Json* a = member(d, "accounts"))
        for (const Json& e : *a) {
            Account acc{text(e, "uid"), text(e, "email"), text(e, "salt"), text(e, "hash"), 0};
            if (!acc.uid.empty()) accounts_[lower(acc.email)] = acc;
        }
    if (const Json* t = member(d, "refreshTokens"); t && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it) refreshTokens_[it.key()] = Token{text(it.value(), "uid"), 0, it.value().value("authMs", 0LL)};
    if (const Json* docs = member(d, "docs"); docs && docs->is_object())
        for (auto it = docs->begin(); it != docs->end(); ++it)
            docs_[it.key()] = Stored{it.value().value("fields", Json::object()), text(it.value(), "createTime"), text(it.value(), "updateTime")};
    if (const Json* removed = member(d, "removedAuthors"); removed && removed->is_object())
        for (auto it = removed->begin(); it != removed->end(); ++it)
            if (it.value().is_object()) removedAuthors_[it.key()] = it.value();
    lastMicros_ = d.value("lastMicros", 0LL);
}

void CloudEmulator::save() const {
    if (dataFile_.isEmpty()) return;
    Json d = Json::object();
    Json accounts = Json::array();
    for (const auto& [mail, a] : accounts_) {
        Json e = Json::object();
        e["uid"] = a.uid;
        e["email"] = a.email;
        e["salt"] = a.salt;
        e["hash"] = a.hash;
        accounts.push_back(e);
    }
    d["accounts"] = accounts;
    Json tokens = Json::object();
    for (const auto& [tok, t] : refreshTokens_) {
        Json e = Json::object();
        e["uid"] = t.uid;
        e["authMs"] = t.authMs;
        tokens[tok] = e;
    }
    d["refreshTokens"] = tokens;
    Json docs = Json::object();
    for (const auto& [path, s] : docs_) {
        Json e = Json::object();
        e["fields"] = s.fields;
        e["createTime"] = s.createTime;
        e["updateTime"] = s.updateTime;
        docs[path] = e;
    }
    d["docs"] = docs;
    Json removed = Json::object();
    for (const auto& [path, names] : removedAuthors_) removed[path] = names;
    d["removedAuthors"] = removed;
    d["lastMicros"] = lastMicros_;
    QSaveFile f(dataFile_);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(d.dump()));
    f.commit();
}

}  // namespace zelvori::emulator
