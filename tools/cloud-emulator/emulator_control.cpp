// The test-control interface, the faults it sets, and the data file.
#include "cloud_emulator.h"
#include "emulator_util.h"

#include "emulator_store.h"

#include <cstdio>

namespace zelvori::emulator {

using namespace util;

namespace {

// A JSON object of the data file; a damaged row stops the start and names its path.
Json storedJson(std::string_view path, std::string_view text) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and not as a parse error. That lets both kinds of damage leave as StoreFileError, the type
    // reread() and persist() catch.
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded() || !v.is_object()) throw StoreFileError("data file: the row of " + std::string(path) + " holds no JSON object");
    return v;
}

}  // namespace

// Puts the emulator back to an empty state, faults included. lastMicros_ is not touched here.
// store_ is null when load() found no data file name, hence the check before its rows are cleared.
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
    if (store_) store_->clear();
}

// ---------------------------------------------------------------------------
// Test control

HttpResponse CloudEmulator::control(const HttpRequest& r) {
    // What follows the kControl prefix is compared whole, so "doc" and "docs" are separate
    // actions. The caller must have matched the prefix already, as nothing here tests it.
    const std::string action = r.path.mid(int(strlen(kControl))).toStdString();
    // Seeds are keyed by paths and read apart below.
    const Json body = r.body.isEmpty() || action == "docs" ? Json::object() : parseBody(r.body);
    // An empty body counts as an empty object, so actions without parameters need none. For "docs"
    // the body is a placeholder at this point and its own parse is judged further down.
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
        // Keyed by paths: read as a plain object, whose keys are sorted, and stored in one transaction.
        const auto seeds = tooDeep(r.body) ? nlohmann::json(nlohmann::json::value_t::discarded)
                                           : nlohmann::json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
        // A body nested too deep was replaced by a discarded value, which is no object either. Too
        // deep, malformed and non-object bodies thus share this one answer.
        if (!seeds.is_object()) return storeError(400, "expected {path: fields}");
        // Every path is checked before the first is stored, so one bad entry leaves the store as
        // it was. A document path has an even number of segments: "kennels/k1" has two and passes,
        // "kennels" has one and is refused.
        for (auto it = seeds.begin(); it != seeds.end(); ++it)
            if (!it.value().is_object() || split(it.key()).size() % 2 != 0) return storeError(400, "bad document " + it.key());
        // Each path is noted before its seed() call, so the list also covers the one that fails
        // halfway.
        std::vector<std::string> paths;
        try {
            // seed() persists each path in a StoreTransaction of its own; this outer one spans
            // them all, and an exception leaves the block before commit().
            StoreTransaction tx(store_.get());
            for (auto it = seeds.begin(); it != seeds.end(); ++it) {
                paths.push_back(it.key());
                seed(it.key(), Json(it.value()));
            }
            tx.commit();
        } catch (const StoreFileError&) {
            // Seeds ahead of the failing one already sit in docs_, though the outer transaction
            // was not committed. tx has been destroyed by the time this handler runs, so memory is
            // filled again from what the file really holds.
            reread(paths);
            throw;
        }
        return json(200, ok);
    }
    if (action == "docs" && r.method == "GET") {
        HttpResponse all;
        // docs() returns the plain nlohmann::json type and not Json, so the body is dumped by
        // hand. An empty prefix matches every document.
        all.body = QByteArray::fromStdString(docs(r.queryValue("prefix").toStdString()).dump());
        return all;
    }
    if (action == "doc" && r.method == "GET") {
        const std::string path = r.queryValue("path").toStdString();
        auto d = doc(path);
        if (!d) return storeError(404, "no such document");
        Json b = Json::object();
        b["path"] = path;
        b["fields"] = *d;
        // Dereferenced without a check because doc(path) has just found the entry and nothing in
        // between erases it.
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
    // All changes go into the copy f. A refused chaos setting returns early and leaves the live
    // faults as they were.
    if (action == "faults" && post) {
        // Members given replace the current setting; others stay.
        Faults f = faults;
        f.refuse = body.value("refuse", f.refuse);
        f.quota = body.value("quota", f.quota);
        f.failNextWrites = body.value("failNextWrites", f.failNextWrites);
        f.dropNextWrites = body.value("dropNextWrites", f.dropNextWrites);
        // Chaos is replaced as a whole, unlike the members above: x starts afresh, so after
        // {"refuse": 0.5} a post of {"hang": 0.1} leaves refuse at 0 and hang at 0.1.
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
            // Both ends are allowed, 1.5 is not. Written as a negated range test, the check also
            // refuses NaN, for which each comparison is false.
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
            // A missing status falls back to 200 and not to the earlier setting, while a missing
            // body keeps the earlier one. A text body is taken as it stands; other JSON is served
            // in its dumped form.
            f.updateStatus = u->value("status", 200);
            const Json* ub = member(*u, "body");
            f.updateBody = !ub ? f.updateBody : ub->is_string() ? ub->get<std::string>() : ub->dump();
        }
        // Turns a JSON list into faults. Anything but an array gives an empty list, so posting
        // null or [] for a list that member() finds clears it.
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
        // A list that is given replaces the old one entirely; entries are not merged.
        if (const Json* l = member(body, "fixed")) f.fixed = faultList(*l);
        if (const Json* l = member(body, "slow")) f.slow = faultList(*l);
        if (const Json* l = member(body, "deny")) {
            f.deny.clear();
            if (l->is_array())
                for (const Json& e : *l) f.deny.push_back(Denial{text(e, "role"), text(e, "collection"), text(e, "access")});
        }
        // The new settings take effect here in one step, after all checks have passed.
        faults = f;
        return json(200, ok);
    }
    // A known action sent with the wrong method also ends here, for example GET on "reset".
    return storeError(404, "unknown control " + action);
}

// ---------------------------------------------------------------------------
// Persistence: accounts (hashed), refresh tokens, documents and the writers
// of removed documents, in the SQLite data file. Memory holds all of it, read
// once at start in key order; each change writes only its own rows.

void CloudEmulator::load() {
    // Without a data file store_ stays null, and persist() then returns at once: the state lives
    // in memory alone.
    if (dataFile_.isEmpty()) return;
    store_ = std::make_unique<StoreFile>(dataFile_);
    if (store_->tookOver())
        std::fprintf(stderr, "zelvori-cloud: took the JSON data file over (%zu documents) into %s; the JSON file is kept as %s.bak\n",
                     store_->takenOverDocuments(), qPrintable(dataFile_), qPrintable(dataFile_));
    store_->eachAccount([this](std::string_view uid, std::string_view email, std::string_view salt, std::string_view hash) {
        Account a{std::string(uid), std::string(email), std::string(salt), std::string(hash), 0};
        // Accounts are keyed by the lower-case address while the entry keeps its own spelling.
        // std::move is only a cast here; the contents move in the assignment itself, after lower()
        // has read the address.
        accounts_[lower(a.email)] = std::move(a);
    });
    store_->eachRefreshToken([this](std::string_view token, std::string_view uid, qint64 authMs) {
        refreshTokens_.emplace_hint(refreshTokens_.end(), std::string(token), Token{std::string(uid), 0, authMs});
    });
    // Rows come in path order, which is the map's order: each one goes in at the end.
    store_->eachDoc([this](std::string_view path, std::string_view fields, std::string_view created, std::string_view updated) {
        docs_.emplace_hint(docs_.end(), std::string(path), Stored{storedJson(path, fields), std::string(created), std::string(updated)});
    });
    store_->eachRemovedAuthors([this](std::string_view path, std::string_view names) {
        removedAuthors_.emplace_hint(removedAuthors_.end(), std::string(path), storedJson(path, names));
    });
    // persist() saves this value with each change, so it is picked up again where the file left
    // it.
    lastMicros_ = store_->lastMicros();
}

// Callers change memory first and then name the touched paths. Whether a path is still in docs_
// and removedAuthors_ decides between writing its row and erasing it, so one call serves writes
// and deletes alike.
void CloudEmulator::persist(const std::vector<std::string>& paths) {
    if (!store_) return;
    try {
        StoreTransaction tx(store_.get());
        for (const std::string& path : paths) {
            if (const auto d = docs_.find(path); d != docs_.end())
                store_->putDoc(path, d->second.fields.dump(), d->second.createTime, d->second.updateTime);
            else
                store_->eraseDoc(path);
            if (const auto r = removedAuthors_.find(path); r != removedAuthors_.end())
                store_->putRemovedAuthors(path, r->second.dump());
            else
                store_->eraseRemovedAuthors(path);
        }
        store_->setLastMicros(lastMicros_);
        tx.commit();
    } catch (const StoreFileError&) {
        // The write is refused: memory goes back to what the file holds.
        reread(paths);
        // The caller must learn that nothing was stored. reread() restored docs_ and
        // removedAuthors_ for these paths, but lastMicros_ keeps its advanced value.
        throw;
    }
}

// Needs a non-null store_. Both entries are erased first and filled only from rows that exist, so
// a path the file does not hold ends up absent from memory too.
void CloudEmulator::reread(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        docs_.erase(path);
        removedAuthors_.erase(path);
        // Caught for each path, so one unreadable row does not keep the others from being
        // restored, and the callers can still rethrow their own exception. A document that cannot
        // be read stays absent.
        try {
            store_->readDoc(path, [&](std::string_view, std::string_view fields, std::string_view created, std::string_view updated) {
                docs_[path] = Stored{storedJson(path, fields), std::string(created), std::string(updated)};
            });
            if (const auto names = store_->readRemovedAuthors(path)) removedAuthors_[path] = storedJson(path, *names);
        } catch (const StoreFileError&) {
        }
    }
}

}  // namespace zelvori::emulator
