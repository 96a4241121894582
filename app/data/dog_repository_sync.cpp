// Synchronisation of the repository with the cloud: sending the outbox with
// optimistic concurrency and a three-way merge on conflicts, stock movements
// re-applied to the server's values, change markers, and pulling by role.
#include "data/dog_repository.h"
#include "data/light_snapshot.h"

#include "core/firebase_rest.h"
#include "core/doc_id.h"
#include "core/settings.h"
#include "core/write_policy.h"
#include "data/area_rules.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "data/merge.h"
#include "data/sync_plan.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace zelvori {

namespace {

// Thrown inside a run to leave it at once: stop() was called or the repository is gone.
struct SyncStopped {};

// Entries that are only ever created, under an id the writer made.
bool isCreateOnly(const std::string& coll) {
    const WritePolicy* policy = writePolicy(coll);
    return policy && policy->createOnly;
}

// A change re-applied to the server's copy instead of merged (a stock movement).
const Replay* replayOf(const OutboxOp& op) {
    const WritePolicy* policy = writePolicy(op.coll);
    if (op.op != "patch" || !op.data || !policy || !policy->replay || !policy->replay->is(*op.data)) return nullptr;
    return &*policy->replay;
}

bool isStock(const OutboxOp& op) { return replayOf(op) != nullptr; }

std::string trs(std::string_view key, std::string_view fallback, const Doc& params = Doc::object()) {
    return tr(key, fallback, params).toStdString();
}

// A value as the clash notice shows it: texts bare, 3.0 stays 3.0, lists and maps spelled out.
std::string shown(const Doc& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + shown(v[i]);
        return out + "]";
    }
    if (v.is_object()) {
        std::string out = "{";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += (first ? "" : ", ") + it.key() + ": " + shown(it.value());
            first = false;
        }
        return out + "}";
    }
    return v.dump();  // null, booleans and numbers in their JSON form
}

std::string shown(const std::optional<Doc>& v) { return v ? shown(*v) : std::string("null"); }

std::string inQuotes(const std::string& id) { return "\u201E" + id + "\u201C"; }

std::string gonePatchText(const std::string& id) {
    return trs("sync.gone_patch", "{d} wurde von jemand anderem gel\u00F6scht \u2013 deine \u00C4nderung wurde nicht angewendet.",
               Doc{{"d", inQuotes(id)}});
}

std::string goneStockText(const OutboxOp& op) {
    std::string name = op.data ? textOf(*op.data, "name") : std::string();
    if (name.empty()) name = op.id;
    return trs("sync.gone_stock", "{d} wurde von jemand anderem gel\u00F6scht \u2013 Lagerbewegung nicht angewendet.",
               Doc{{"d", inQuotes(name)}});
}

void mergeOver(Doc& doc, const Doc& fields) {
    if (!doc.is_object()) doc = Doc::object();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (!isOutboxOnly(it.key())) doc[it.key()] = it.value();
}

// The write changes `key` and nothing else (outbox-only keys aside).
bool onlyKey(const Doc& data, const std::string& key) {
    if (!data.is_object()) return false;
    bool found = false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (isOutboxOnly(it.key())) continue;
        if (it.key() != key) return false;
        found = true;
    }
    return found;
}

// The same fields, whatever their order (number kinds are not compared).
bool sameFields(const Doc& a, const Doc& b) { return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump()); }

// Whether the server document already holds what a write would leave there:
// all of a whole-document write, every field of a patch. Then an earlier
// attempt has landed (its answer was lost) and sending it again is not needed.
bool holdsWrite(const Doc& remote, const Doc& data, bool isSet) {
    if (isSet) return sameFields(remote, data);
    if (!remote.is_object() || !data.is_object()) return false;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (isOutboxOnly(it.key())) continue;
        auto r = remote.find(it.key());
        if (r == remote.end() || !sameFields(*r, it.value())) return false;
    }
    return true;
}

// The list (or keyed map) each part-merged field of a write started from: carried in the
// write ("__listBase"; a contact's log change of older versions as
// "__logBase"), else the document as last known from the server.
Doc listStarts(const std::string& coll, const Doc& data, const std::optional<Doc>& base) {
    Doc out = entryListsBefore(coll, data, base ? &*base : nullptr);
    const Doc* carried = field(data, "__listBase");
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (const Doc* start = carried ? field(*carried, it.key()) : nullptr; start && start->type() == it.value().type())
            it.value() = *start;
        else if (const Doc* log = field(data, "__logBase"); coll == "contacts" && it.key() == "log" && log && log->is_array())
            it.value() = *log;
    }
    return out;
}

// What a whole-document write or patch sends: its fields without the
// sender's instructions. Lists of entries (weights, logs) merge entry by
// entry: the write carries each list as it was before the write, and what it
// added and removed is applied to the server's list (the known one, after a
// clash the current one), so list changes of two machines, or several of one
// machine queued behind a merged one, all count. `from` gets the lists the
// result starts from.
Doc outgoingFields(const std::string& coll, Doc data, const std::optional<Doc>& base, Doc& from) {
    if (!data.is_object()) data = Doc::object();
    from = listStarts(coll, data, base);
    for (auto it = data.begin(); it != data.end();) it = isOutboxOnly(it.key()) ? data.erase(it) : std::next(it);
    if (base && !from.empty()) {
        MergeResult onBase;
        onBase.data = data;
        mergeEntryLists(onBase, coll, from, data, *base);
        data = std::move(onBase.data);
        from = entryListsBefore(coll, data, &*base);
    }
    return data;
}

Doc outgoingFields(const OutboxOp& op, const std::optional<Doc>& base, Doc& from) {
    return outgoingFields(op.coll, op.data ? *op.data : Doc::object(), base, from);
}

// A network call of a run: when the repository went away or was stopped
// while waiting, the run leaves instead of going on. A call that succeeded
// after stop() still returns, so that its write can be recorded.
template <typename T>
QCoro::Task<T> guarded(QPointer<DogRepository> self, QCoro::Task<T> call) {
    try {
        T value = co_await std::move(call);
        if (!self) throw SyncStopped{};
        co_return value;
    } catch (const RestException&) {
        if (!self || self->stopped()) throw SyncStopped{};
        throw;
    }
}

QCoro::Task<> guardedVoid(QPointer<DogRepository> self, QCoro::Task<> call) {
    try {
        co_await std::move(call);
        if (!self) throw SyncStopped{};
    } catch (const RestException&) {
        if (!self || self->stopped()) throw SyncStopped{};
        throw;
    }
}

}  // namespace

// ---------------------------------------------------------------- run and stop

struct DogRepository::Outgoing {
    QueuedWrite* row = nullptr;  // in the run's queue, which outlives its sending
    CommitWrite write;
    std::optional<Doc> base;  // what the server holds once a patch landed (a whole document: its data)
    std::size_t bytes = 0;
};

// Resumes stop() once the run under way has ended.
struct DogRepository::RunEnd {
    DogRepository* repo;
    bool await_ready() const noexcept { return !repo->_syncing; }
    void await_suspend(std::coroutine_handle<> waiter) { repo->_runWaiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<> DogRepository::stop() {
    _stopped = true;
    if (_timer) _timer->stop();
    if (_syncing) co_await RunEnd{this};
}

QCoro::Task<std::int64_t> DogRepository::sendBeforeLeaving(std::chrono::milliseconds limit) {
    QPointer<DogRepository> self(this);
    QElapsedTimer waited;
    waited.start();
    // A run cut short by an answer that did not come (lost, or late on a busy
    // server) proves no outage: while the wait lasts, the member's writes get
    // further runs. Runs that send nothing for another reason (no connection,
    // a server error, a clash) end it early, a few in a row.
    int fruitless = 0;
    while (!_stopped && _rest && _store->pendingCount() > 0 && waited.elapsed() < limit.count()) {
        if (_syncing) {
            co_await RunEnd{this};
            if (!self) co_return 0;
            continue;
        }
        const std::int64_t before = _store->pendingCount();
        _answerLost = false;
        co_await sync();
        if (!self) co_return 0;
        if (_store->pendingCount() < before) {
            fruitless = 0;
            continue;
        }
        if (!(_offline && _answerLost) && ++fruitless >= kLeavingTries) break;  // nothing more goes now
        co_await QCoro::sleepFor(kLeavingPause);
        if (!self) co_return 0;
    }
    co_return _store->pendingCount();
}

const std::vector<std::string>& DogRepository::pulledCollections() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out = {"dogs"};
        for (const auto& c : collectionNames()) out.push_back(c);
        return out;
    }();
    return names;
}

bool DogRepository::isDeepCollection(const std::string& coll) {
    static const std::set<std::string> deep = {"haudit", "contacts", "settings", "brDocs", "notes", "pens", "brMat"};
    return deep.count(coll) > 0;
}

std::string DogRepository::_docPath(const std::string& coll, const std::string& id) const {
    return "kennels/" + kennelId() + "/" + coll + "/" + id;
}

std::string DogRepository::_metaPath() const { return "kennels/" + kennelId() + "/meta/changes"; }

void DogRepository::_setError(std::string text) {
    _error = std::move(text);
    _errorSetThisRun = true;
}

QCoro::Task<> DogRepository::sync(bool force) {
    if (_syncing || _stopped || !_rest || kennelId().empty()) co_return;
    QPointer<DogRepository> self(this);
    _syncing = true;
    _errorSetThisRun = false;
    std::exception_ptr failure;
    bool left = false;
    try {
        const bool hadPending = _store->pendingCount() > 0;
        co_await _flush();
        bool pulled = false;
        if (_pullDue(force)) {
            const QDateTime at = now();
            const bool full = force || !_lastFullPull || _lastFullPull->msecsTo(at) >= 7'200'000;
            const bool deep = force || !_lastDeepPull || _lastDeepPull->msecsTo(at) >= 900'000;
            co_await _pull(deep, full);
            if (full) _lastFullPull = now();
            _lastPull = now();
            pulled = true;
        }
        if (pulled || hadPending || !_offline) {
            _offline = false;
            if (!_errorSetThisRun) _error.clear();
        }
    } catch (const SyncStopped&) {
        left = true;
    } catch (const RestException& e) {
        if (e.code == 0) {
            _offline = true;
            _answerLost = e.answerLost();
        } else if (e.code == 429 || e.message.find("Quota") != std::string::npos) {
            _pausedUntil = now().addSecs(900);
            _error = trs("ux.s041", "Tageslimit von Firebase erreicht (Testprojekt). Abruf pausiert, \u00C4nderungen bleiben gespeichert.");
        } else {
            _error = e.message;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (left && !self) co_return;  // the repository is gone: touch nothing of it
    _syncing = false;
    if (!_stopped) {
        _pending = _store->pendingCount();
        _notify();
    }
    if (!_runWaiters.empty()) {
        // Resumed after this run has unwound: the waiter may close the store or drop the repository.
        auto waiters = std::move(_runWaiters);
        _runWaiters.clear();
        QTimer::singleShot(0, [waiters] {
            for (auto waiter : waiters) waiter.resume();
        });
    }
    if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------- sending

QCoro::Task<> DogRepository::_flush() {
    // Writes made from now on wait for the next run. Each write's data is
    // fetched and read when its turn comes, and let go once it is sent, so
    // only the writes of about one request are held.
    std::vector<QueuedWrite> ops = _store->queue();
    if (_combineOldListWrites(ops)) ops = _store->queue();
    _droppedSeqs.clear();
    std::erase_if(_serverErrors, [&](const auto& entry) {
        return std::none_of(ops.begin(), ops.end(), [&](const QueuedWrite& op) { return op.seq == entry.first; });
    });
    // Documents whose first queued write waits for a later run, or was set
    // aside: their later writes wait behind it, so the writes to one document
    // keep their order ("Erneut senden" puts it back in front of them).
    _waiting.clear();
    for (const auto& aside : _store->rejectedOps()) _waiting.insert({aside.coll, aside.id});
    // Writes to different documents go together, many to a request; a
    // document's next write waits until the request with its earlier one is answered.
    std::vector<Outgoing> batch;
    std::set<std::pair<std::string, std::string>> batched;
    std::size_t batchBytes = 0;
    // A request's writes are held in room made once: growing the list moves them each time.
    batch.reserve(std::min(ops.size(), kBatchWrites));
    auto sendBatch = [&]() -> QCoro::Task<> {
        std::vector<Outgoing> writes = std::move(batch);
        batch.clear();
        batch.reserve(std::min(ops.size(), kBatchWrites));
        batched.clear();
        batchBytes = 0;
        std::vector<QueuedWrite*> sent;
        for (const Outgoing& w : writes) sent.push_back(w.row);
        co_await _sendTogether(std::move(writes));
        for (QueuedWrite* row : sent) {
            row->json.reset();
            row->fetched = false;
        }
    };
    // What the store knows of the documents of the next writes (up to
    // `knownTo`), read in one query after the last answer, which changes it.
    // After a write that went alone the next read starts small again.
    std::map<LocalStore::DocKey, MetaEntry> known;
    std::size_t knownTo = 0, window = kBatchWrites;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        QueuedWrite& op = ops[i];
        if (!batch.empty() && (batched.count({op.coll, op.id}) || batch.size() >= kBatchWrites)) {
            co_await sendBatch();
            knownTo = 0;
        }
        if (_droppedSeqs.count(op.seq) || _waiting.count({op.coll, op.id})) continue;
        if (i >= knownTo) {
            knownTo = std::min(ops.size(), i + window);
            window = std::min(window * 2, kBatchWrites);
            std::vector<LocalStore::DocKey> docs;
            for (std::size_t k = i; k < knownTo; ++k) docs.emplace_back(ops[k].coll, ops[k].id);
            known = _store->meta(docs);
            _store->fetchData(ops, i, knownTo);
        }
        if (op.gone) continue;  // left the queue since the run began (put back behind a write sent again)
        const auto meta = known.find({op.coll, op.id});
        std::optional<Outgoing> out = _outgoing(op, meta == known.end() ? nullptr : &meta->second);
        if (!batch.empty() && (!out || batchBytes + out->bytes > kBatchBytes)) {
            co_await sendBatch();
            knownTo = 0;
        }
        if (!out) {
            co_await _sendQueued(op.read());
            knownTo = 0;
            window = 1;
            continue;
        }
        batchBytes += out->bytes;
        batched.insert({op.coll, op.id});
        batch.push_back(std::move(*out));
    }
    co_await sendBatch();
    co_await _bump();
}

// One queued write on its own, with everything that may follow: a merge and
// resend after a clash, a refusal set aside, a server error waited out.
QCoro::Task<> DogRepository::_sendQueued(OutboxOp op) {
    std::optional<RestException> refusal;
    bool gone = false, serverError = false;
    try {
        gone = co_await _send(op);
    } catch (const RestException& e) {
        if (e.code == 0 || e.code == 401 || e.code == 429) throw;
        // Counts the runs this write met the same trouble; false while it may pass.
        auto lasting = [&] {
            ServerErrorSince& since = _serverErrors[op.seq];
            if (since.runs++ == 0) since.first = now();
            return since.runs >= kServerErrorRuns && since.first.msecsTo(now()) >= kServerErrorMs;
        };
        if (e.code >= 500) {
            // A server error is no refusal while it may pass: the write keeps
            // its place, writes to other documents go on. One that lasts is
            // set aside, where the member can send it again or discard it.
            if (!lasting()) {
                _waiting.insert({op.coll, op.id});
                _setError(e.message);
                if (_stopped) throw SyncStopped{};
                co_return;
            }
            Doc params = Doc::object();
            params["m"] = e.message;
            refusal = RestException(e.code, trs("sync.rej_server", "Serverfehler: {m}", params), e.status);
            serverError = true;
        } else if (e.isConflict() && e.status != "ALREADY_EXISTS") {
            // Others kept changing the document: no refusal either, the next
            // run tries again. One that lasts is set aside like a server error,
            // named once, with its document.
            if (!lasting()) {
                _waiting.insert({op.coll, op.id});
                if (_stopped) throw SyncStopped{};
                co_return;
            }
            Doc params = Doc::object();
            params["doc"] = inQuotes(op.coll + "/" + op.id);
            refusal = RestException(e.code, trs("sync.rej_conflict", "Immer wieder gleichzeitig ge\u00E4ndert: {doc}", params), e.status);
        } else {
            refusal = e;
        }
    }
    _serverErrors.erase(op.seq);
    if (!refusal) {
        _store->removeOp(op.seq);
        _changedCollections.insert(op.coll);
        if (gone) _dropLaterPatches(op);
    } else {
        const bool denied = refusal->code == 403;
        const std::string reason = denied ? trs("sync.rej_denied", "Keine Berechtigung") : refusal->message;
        _store->reject(op, reason);
        _waiting.insert({op.coll, op.id});
        Doc params = Doc::object();
        params["m"] = refusal->message;
        const std::string text = denied ? trs("ux.s042", "\u00C4nderung vom Server abgelehnt (keine Berechtigung).")
                                        : trs("sync.rejected", "\u00C4nderung abgelehnt: {m}", params);
        _setError(text);
        _notice(op.coll + ": " + text);
        const WritePolicy* policy = writePolicy(op.coll);
        if (policy && policy->refusedNotice && op.data && !serverError) {
            RefusalContext here{[this](const std::string& coll, const std::string& id) -> const Doc* {
                                    const DocMap& docs = coll == "dogs" ? dogs() : collection(coll);
                                    auto it = docs.find(id);
                                    return it == docs.end() ? nullptr : &it->second;
                                },
                                [this](const std::string& dogId) { return nameOf(dogId); }};
            if (auto text = policy->refusedNotice(*op.data, here)) {
                Doc conflict = Doc::object();
                conflict["text"] = std::move(*text);
                _medConflicts.push_back(std::move(conflict));
                if (!_stopped) _notify();
            }
        }
    }
    if (_stopped) throw SyncStopped{};
}

// A write that can go together with others: a whole document against the
// version seen (or where none exists), fields against the version seen (or
// where one exists), a delete of the version seen. Stock movements,
// once-writes, writes that follow another record and deletes of a version
// never seen read the server first and go on their own.
std::optional<DogRepository::Outgoing> DogRepository::_outgoing(QueuedWrite& row, const MetaEntry* meta) {
    OutboxOp op = row.read();
    if (isStock(op) || (op.data && op.data->is_object() &&
                        (op.data->contains(std::string(kAfterKey)) || op.data->contains(std::string(kCreateOnceKey)))))
        return std::nullopt;
    const std::optional<std::string> ut = meta ? meta->ut : std::nullopt;
    static const std::optional<Doc> none;
    const std::optional<Doc>& base = meta ? meta->base : none;
    Outgoing out;
    out.row = &row;
    out.write.path = _docPath(op.coll, op.id);
    if (op.op == "delete") {
        if (!ut) return std::nullopt;
        out.write.remove = true;
        out.write.ifUpdateTime = ut;
        out.bytes = out.write.path.size();
        return out;
    }
    if (op.op != "set" && op.op != "patch") return std::nullopt;
    const bool isSet = op.op == "set";
    Doc from;
    out.write.data = outgoingFields(op.coll, op.data ? std::move(*op.data) : Doc::object(), base, from);
    if (!isSet && out.write.data.empty()) return std::nullopt;  // changes nothing: no request at all
    out.bytes = documentBytes(out.write.path, out.write.data);
    if (out.bytes > kBatchBytes) return std::nullopt;  // refused for its size on its own
    out.write.ifUpdateTime = ut;
    if (isSet) {
        out.write.mustNotExist = !ut;
    } else {
        out.write.fieldsOnly = true;
        out.write.mustExist = !ut;  // never makes a document deleted meanwhile again, as a stub of these fields
        if (base) {
            out.base = *base;
            mergeOver(*out.base, out.write.data);
        }
    }
    return out;
}

// Writes sent in one request land all or none. Landed, their marks are kept
// together; refused as a whole (one of them met a change, or may not be
// written), the halves go again, down to single writes, which take the path
// every write alone takes: so the others land once and the one refused is
// merged and sent again or set aside. A server error says nothing of which
// write, so there each goes alone at once.
QCoro::Task<> DogRepository::_sendTogether(std::vector<Outgoing> batch) {
    if (batch.empty()) co_return;
    if (batch.size() == 1) {
        co_await _sendQueued(batch.front().row->read());
        co_return;
    }
    QPointer<DogRepository> self(this);
    std::vector<const CommitWrite*> writes;  // the batch outlives the request
    writes.reserve(batch.size());
    for (const Outgoing& w : batch) writes.push_back(&w.write);
    std::optional<std::vector<std::optional<std::string>>> times;
    bool serverError = false;
    try {
        times = co_await guarded(self, _rest->commit(std::move(writes)));
    } catch (const RestException& e) {
        if (e.code == 0 || e.code == 401 || e.code == 429) throw;
        serverError = e.code >= 500;
    }
    if (times) {
        _store->markSent([&] {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const QueuedWrite& op = *batch[i].row;
                if (batch[i].write.remove)
                    _store->clearMeta(op.coll, op.id);
                else {
                    if (!batch[i].write.fieldsOnly) batch[i].base = std::move(batch[i].write.data);  // landed: no longer sent
                    _store->setMeta(op.coll, op.id, (*times)[i], batch[i].base);
                }
                _store->removeOp(op.seq);
            }
        });
        for (const Outgoing& w : batch) {
            _serverErrors.erase(w.row->seq);
            _changedCollections.insert(w.row->coll);
        }
        if (_stopped) throw SyncStopped{};
        co_return;
    }
    if (_stopped) throw SyncStopped{};
    if (serverError) {
        for (const Outgoing& w : batch) co_await _sendQueued(w.row->read());
        co_return;
    }
    const auto half = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
    std::vector<Outgoing> second(std::make_move_iterator(half), std::make_move_iterator(batch.end()));
    batch.erase(half, batch.end());
    co_await _sendTogether(std::move(batch));
    co_await _sendTogether(std::move(second));
}

// Queued list writes of an older build carry no list start: each holds the
// list as its machine had it after the write before. Sent one by one, the
// second would start from the first one's merged result, and an entry a
// colleague added meanwhile would count as removed. A run of them to one
// document goes as one write, against the first one's start.
bool DogRepository::_combineOldListWrites(std::vector<QueuedWrite>& queue) {
    auto oldListWrite = [](const OutboxOp& op) {
        if (op.op == "delete" || !op.data || !op.data->is_object() || isStock(op)) return false;
        if (op.data->contains("__listBase") || op.data->contains("__logBase")) return false;
        for (auto it = op.data->begin(); it != op.data->end(); ++it)
            if (const PartMerge* part = it.value().is_array() ? partMerge(op.coll, it.key()) : nullptr; part && part->kind == PartMerge::entries)
                return true;
        return false;
    };
    // Only a write whose text holds a list can be one: the others stay unread.
    std::map<std::size_t, OutboxOp> old;  // by place in the queue
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (queue[i].op == "delete" || !queue[i].mayHoldList) continue;
        _store->fetchData(queue, i, i + 1);
        if (OutboxOp op = queue[i].read(); oldListWrite(op)) old.emplace(i, std::move(op));
    }
    if (old.size() < 2) return false;
    std::map<std::pair<std::string, std::string>, std::vector<std::vector<OutboxOp>>> runs;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        auto& doc = runs[{queue[i].coll, queue[i].id}];
        const auto found = old.find(i);
        if (found == old.end()) {
            doc.emplace_back();  // another kind of write ends a run
            continue;
        }
        if (doc.empty()) doc.emplace_back();
        doc.back().push_back(std::move(found->second));
    }
    bool combined = false;
    for (const auto& [key, docRuns] : runs)
        for (const auto& run : docRuns) {
            if (run.size() < 2) continue;
            bool isSet = false;
            Doc data = Doc::object();
            for (const OutboxOp& op : run) {
                if (op.op == "set") {
                    isSet = true;
                    data = Doc::object();
                }
                mergeOver(data, *op.data);
            }
            const auto meta = _store->meta(key.first, key.second);
            data["__listBase"] = listStarts(key.first, data, meta ? meta->base : std::nullopt);
            std::vector<std::int64_t> later;
            for (std::size_t i = 1; i < run.size(); ++i) later.push_back(run[i].seq);
            _store->combineOps(run.front().seq, isSet ? "set" : "patch", data, later);
            combined = true;
        }
    return combined;
}

// The server no longer has the document: later patches and stock movements,
// also those queued while this run was under way, would create it again as a
// stub of their fields, so they go too (up to a whole-document write, which
// re-creates it on purpose).
void DogRepository::_dropLaterPatches(const OutboxOp& gone) {
    for (const OutboxOp& later : _store->pending()) {
        if (later.seq <= gone.seq || later.coll != gone.coll || later.id != gone.id) continue;
        if (later.op == "set") break;
        if (later.op != "patch") continue;
        _notice(isStock(later) ? goneStockText(later) : gonePatchText(later.id));
        _store->removeOp(later.seq);
        _droppedSeqs.insert(later.seq);
    }
}

QCoro::Task<bool> DogRepository::_send(OutboxOp op) {
    QPointer<DogRepository> self(this);
    const std::string path = _docPath(op.coll, op.id);
    if (!_followsItsRecord(op)) co_return false;
    if (op.op == "delete") {
        co_await _sendDelete(op, path);
        co_return false;
    }
    if (isStock(op)) {
        const bool gone = co_await _sendStock(op, path);
        co_return gone;
    }

    const auto meta = _store->meta(op.coll, op.id);
    std::optional<std::string> ut = meta ? meta->ut : std::nullopt;
    std::optional<Doc> base = meta ? meta->base : std::nullopt;
    const bool isSet = op.op == "set";
    Doc from;
    Doc data = outgoingFields(op, base, from);

    if (isSet && op.data && op.data->is_object() && op.data->contains(std::string(kCreateOnceKey))) {
        const bool gone = co_await _sendOnce(op, path, data);
        co_return gone;
    }

    // Gives, their corrections, audit entries and events may only be created: a
    // give has a fixed id per occurrence and must never overwrite the same give
    // confirmed on another machine, and none of them may be overwritten by a
    // resend after a lost answer. Every attempt carries that precondition.
    if (isSet && isCreateOnly(op.coll) && !ut) {
        const WritePolicy* policy = writePolicy(op.coll);
        const bool occurrenceId = policy->idFromSubject && policy->idFromSubject(data);
        const auto newUt = co_await _createOnly(path, data, occurrenceId);
        _store->setMeta(op.coll, op.id, newUt, data);
        co_return false;
    }

    // Clash notices wait until the write has landed: one that keeps meeting
    // other changes replaced nothing.
    std::vector<std::string> told;
    auto landed = [&] {
        for (std::size_t i = 0; i < told.size(); ++i)
            if (std::find(told.begin(), told.begin() + i, told[i]) == told.begin() + i) _notice(told[i]);
    };
    for (int attempt = 1;; ++attempt) {
        std::optional<RestException> refusal;
        try {
            std::optional<std::string> newUt;
            // A whole document replaces only the version this machine saw, or
            // is created where there is none. Fields go into the version seen,
            // or, with none known, into a document that exists.
            if (isSet && ut)
                newUt = co_await guarded(self, _rest->setDoc(path, data, ut));
            else if (isSet)
                newUt = co_await guarded(self, _rest->createDoc(path, data));
            else
                newUt = co_await guarded(self, _rest->patchDoc(path, data, ut, !ut));
            std::optional<Doc> newBase;
            if (isSet) {
                newBase = data;
            } else if (base) {
                Doc merged = *base;
                mergeOver(merged, data);
                newBase = std::move(merged);
            }
            _store->setMeta(op.coll, op.id, newUt, newBase);
            landed();
            co_return false;
        } catch (const RestException& e) {
            const bool transient = e.code == 0 || e.code == 401 || e.code == 429;
            // Fields that found no document are resolved as a clash: read, then dropped or merged.
            const bool clash = e.isConflict() || (!isSet && e.status == "NOT_FOUND");
            if (transient || (clash && attempt >= 4)) throw;
            if (!clash) refusal = e;
        }

        if (refusal) {
            // Entries that may only be created (audit entries, corrections) refuse
            // a second write: when an earlier attempt of ours landed unanswered,
            // the server holds exactly this write and it counts as sent.
            std::optional<RemoteDoc> remote;
            try {
                remote = co_await guarded(self, _rest->getDocTimed(path));
            } catch (const RestException& e) {
                // Unknown whether an earlier attempt landed: not a refusal of ours.
                if (e.code == 0 || e.code == 401 || e.code == 429 || e.code >= 500) throw;
                throw *refusal;
            }
            if (_stopped) throw SyncStopped{};
            if (remote && holdsWrite(remote->fields, data, isSet)) {
                _store->setMeta(op.coll, op.id, remote->updateTime, remote->fields);
                co_return false;
            }
            throw *refusal;
        }

        const auto remote = co_await guarded(self, _rest->getDocTimed(path));
        if (_stopped) throw SyncStopped{};
        if (remote && holdsWrite(remote->fields, data, isSet)) {
            // Our own earlier attempt, whose answer was lost: nothing to merge.
            _store->setMeta(op.coll, op.id, remote->updateTime, remote->fields);
            landed();
            co_return false;
        }
        if (!remote) {
            if (!isSet) {
                _notice(gonePatchText(op.id));
                _store->deleteLocalOnly(op.coll, op.id);
                _loadAll();
                co_return true;
            }
            told.push_back(trs("sync.gone_recreated", "{d} wurde von jemand anderem gel\u00F6scht \u2013 deine Version wurde neu angelegt.",
                               Doc{{"d", inQuotes(op.id)}}));
            ut.reset();
            base.reset();
            continue;
        }

        MergeResult result = isSet ? mergeSet(base, data, remote->fields) : mergePatch(base, data, remote->fields);
        // Entries written on two machines before they met all stay (or go).
        mergeEntryLists(result, op.coll, from, data, remote->fields);
        from = entryListsBefore(op.coll, result.data, &remote->fields);
        // Two members reading one message at once both keep their read mark.
        const bool readMark = !isSet && op.coll == "messages" && keepReadMarks(result, remote->fields) && onlyKey(data, "readBy");
        bool clashed = false;
        for (const auto& clash : result.conflicts) {
            if (isBookkeepingStamp(clash.field)) continue;
            clashed = true;
            if (clash.theirsKept) {
                // Edited there, removed here: the edit stays and the member hears which entry.
                Doc params = Doc::object();
                params["id"] = op.id;
                params["field"] = clash.field;
                params["entry"] = shown(clash.theirs);
                told.push_back(trs("sync.clash_kept",
                            "Gleichzeitig ge\u00E4ndert: \u201E{id}\u201C, Feld {field}: \u201E{entry}\u201C wurde von "
                            "jemand anderem ge\u00E4ndert und bleibt \u2013 deine L\u00F6schung wurde nicht angewendet.",
                            params));
                continue;
            }
            told.push_back(trs("sync.clash", "Gleichzeitig ge\u00E4ndert: {d}, Feld {f}: dein Wert {mine} ersetzt {theirs}.",
                               Doc{{"d", inQuotes(op.id)}, {"f", clash.field}, {"mine", inQuotes(shown(clash.mine))},
                                   {"theirs", inQuotes(shown(clash.theirs))}}));
        }
        if (!clashed && !remote->fields.empty() && !readMark)
            told.push_back(trs("sync.merged", "{d} wurde parallel von jemand anderem ge\u00E4ndert \u2013 beide \u00C4nderungen wurden zusammengef\u00FChrt.",
                               Doc{{"d", inQuotes(op.id)}}));
        data = std::move(result.data);
        ut = remote->updateTime;
        base = remote->fields;

        Doc local = isSet ? data : remote->fields;
        if (!isSet) mergeOver(local, data);
        // Writes queued after this one keep showing until they are sent.
        bool deletedLater = false;
        for (const auto& queued : _store->pending()) {
            if (queued.seq <= op.seq || queued.coll != op.coll || queued.id != op.id) continue;
            if (queued.op == "delete") {
                deletedLater = true;
            } else if (queued.data) {
                // A later list change shows on top of the merged list, not in its place.
                MergeResult over;
                over.data = *queued.data;
                mergeEntryLists(over, queued.coll, listStarts(queued.coll, *queued.data, std::nullopt), *queued.data, local);
                if (queued.op == "set") local = Doc::object();
                mergeOver(local, over.data);
                deletedLater = false;
            }
        }
        if (!deletedLater) {
            _store->putLocalOnly(op.coll, op.id, local);
            _loadAll();
        }
    }
}

// A delete removes only the version this machine saw. When someone else has
// changed the document since, it stays (here too), and the member is told.
QCoro::Task<> DogRepository::_sendDelete(OutboxOp op, std::string path) {
    QPointer<DogRepository> self(this);
    const auto meta = _store->meta(op.coll, op.id);
    std::optional<std::string> ut = meta ? meta->ut : std::nullopt;
    const std::optional<Doc> seen = meta ? meta->base : std::nullopt;
    for (int attempt = 1;; ++attempt) {
        if (ut) {
            try {
                co_await guardedVoid(self, _rest->deleteDoc(path, ut));
                _store->clearMeta(op.coll, op.id);
                co_return;
            } catch (const RestException& e) {
                if (!e.isConflict() || attempt >= 4) throw;
            }
            if (_stopped) throw SyncStopped{};
        }
        const auto remote = co_await guarded(self, _rest->getDocTimed(path));
        if (_stopped) throw SyncStopped{};
        if (!remote) {
            _store->clearMeta(op.coll, op.id);
            co_return;
        }
        if (!seen || !sameFields(remote->fields, *seen)) {
            _notice(inQuotes(op.id) + " wurde inzwischen von jemand anderem ge\u00E4ndert \u2013 nicht gel\u00F6scht.");
            _store->setMeta(op.coll, op.id, remote->updateTime, remote->fields);
            if (!_queuedAfter(op)) {
                _store->putLocalOnly(op.coll, op.id, remote->fields);
                if (const Doc* instead = op.data ? field(*op.data, std::string(kIfKeptKey)) : nullptr; instead && instead->is_object())
                    _store->patchLocal(op.coll, op.id, *instead, *instead);
                _loadAll();
            }
            co_return;
        }
        ut = remote->updateTime;  // only the version moved on (or our own earlier attempt)
    }
}

bool DogRepository::_queuedAfter(const OutboxOp& op) {
    const auto queued = _store->pending();
    return std::any_of(queued.begin(), queued.end(), [&](const OutboxOp& later) {
        return later.seq > op.seq && later.coll == op.coll && later.id == op.id;
    });
}

// Creates the document only when the server has none yet. An id this machine
// made itself exists already only when an earlier attempt of ours landed
// without its answer reaching us: it counts as sent, without reading it back
// (field staff may create audit entries they may not read). A give's id is
// its occurrence's, so there it may be another member's give: compared.
QCoro::Task<std::optional<std::string>> DogRepository::_createOnly(std::string path, Doc data, bool occurrenceId) {
    QPointer<DogRepository> self(this);
    std::optional<RestException> refusal;
    try {
        co_return co_await guarded(self, _rest->createDoc(path, data));
    } catch (const RestException& e) {
        refusal = e;
    }
    if (refusal->status != "ALREADY_EXISTS") throw *refusal;
    if (_stopped) throw SyncStopped{};
    if (!occurrenceId) co_return std::nullopt;
    const auto remote = co_await guarded(self, _rest->getDocTimed(path));
    if (_stopped) throw SyncStopped{};
    if (remote && sameFields(remote->fields, data)) co_return remote->updateTime;
    throw *refusal;
}

// A record kept once per subject (a dog's drop in a race) under an id fixed
// by it: the first machine to send it makes it. What is found there when it
// exists already is read and compared, never taken on trust: our own attempt
// whose answer was lost, or the same record of another machine, which stands
// (this one resolves to it); anything else refuses the write. A record that
// patches an existing document (OnceWrite::orPatch) does so against what it read.
QCoro::Task<bool> DogRepository::_sendOnce(OutboxOp op, std::string path, Doc data) {
    QPointer<DogRepository> self(this);
    const Doc& marks = *op.data;
    std::vector<std::string> sameIf;
    if (const Doc* names = field(marks, kSameIfKey); names && names->is_array())
        for (const Doc& n : *names)
            if (n.is_string()) sameIf.push_back(n.get<std::string>());
    const Doc* orPatch = field(marks, kOrPatchKey);
    for (int attempt = 1;; ++attempt) {
        std::optional<RestException> refusal;
        try {
            const auto newUt = co_await guarded(self, _rest->createDoc(path, data));
            _store->setMeta(op.coll, op.id, newUt, data);
            co_return false;
        } catch (const RestException& e) {
            // Rules that judge before the precondition refuse a create over an
            // existing document as a change: what is there decides as well.
            if ((e.status != "ALREADY_EXISTS" && !e.isDenied()) || attempt >= 4) throw;
            refusal = e;
        }
        if (_stopped) throw SyncStopped{};
        std::optional<RemoteDoc> remote;
        try {
            remote = co_await guarded(self, _rest->getDocTimed(path));
        } catch (const RestException& e) {
            if (e.code == 0 || e.code == 401 || e.code == 429 || e.code >= 500 || !refusal->isDenied()) throw;
            throw *refusal;
        }
        if (_stopped) throw SyncStopped{};
        if (!remote) {
            if (refusal->isDenied()) throw *refusal;
            continue;  // removed meanwhile: made again
        }
        if (sameFields(remote->fields, data)) {
            _store->setMeta(op.coll, op.id, remote->updateTime, remote->fields);
            co_return false;
        }
        if (orPatch && orPatch->is_object()) {
            try {
                const auto newUt = co_await guarded(self, _rest->patchDoc(path, *orPatch, remote->updateTime));
                Doc fields = remote->fields;
                mergeOver(fields, *orPatch);
                _store->setMeta(op.coll, op.id, newUt, fields);
                _showServer(op, fields);
                co_return false;
            } catch (const RestException& e) {
                if (!e.isConflict() || attempt >= 4) throw;
            }
            continue;  // changed meanwhile: read again
        }
        if (sameRecord(remote->fields, data, sameIf)) {
            _store->setMeta(op.coll, op.id, remote->updateTime, remote->fields);
            _showServer(op, remote->fields);
            co_return false;
        }
        throw RestException(409, trs("sync.rej_taken", "Unter dieser ID steht bereits ein anderer Eintrag."), "ALREADY_EXISTS");
    }
}

bool DogRepository::_followsItsRecord(const OutboxOp& op) {
    const Doc* mark = op.data ? field(*op.data, kAfterKey) : nullptr;
    if (!mark || !mark->is_object()) return true;
    const std::string coll = textOf(*mark, "coll"), id = textOf(*mark, "id");
    for (const OutboxOp& queued : _store->pending())
        if (queued.seq != op.seq && queued.coll == coll && queued.id == id)
            throw RestException(409, "waits for " + coll + "/" + id, "ABORTED");  // the next run sends it
    for (const RejectedOp& refused : _store->rejectedOps())
        if (refused.coll == coll && refused.id == id) {
            Doc params = Doc::object();
            params["w"] = coll + "/" + id;
            throw RestException(424, trs("sync.rej_with", "Geh\u00F6rt zu einer nicht \u00FCbernommenen \u00C4nderung ({w}).", params),
                                "FAILED_DEPENDENCY");
        }
    const auto meta = _store->meta(coll, id);
    // Another machine's record stands there: what this one would add to it is not written.
    const Doc* mine = field(*mark, "doc");
    return meta && meta->base && mine && sameFields(*meta->base, *mine);
}

void DogRepository::_showServer(const OutboxOp& op, const Doc& fields) {
    for (const OutboxOp& queued : _store->pending())
        if (queued.seq > op.seq && queued.coll == op.coll && queued.id == op.id) return;
    _store->putLocalOnly(op.coll, op.id, fields);
    _loadAll();
}

// Stock movements are never merged: each attempt applies the movement to the
// server's current quantity and log, so concurrent movements all count.
QCoro::Task<bool> DogRepository::_sendStock(OutboxOp op, std::string path) {
    QPointer<DogRepository> self(this);
    const Doc data = *op.data;
    const Replay& replay = *replayOf(op);
    for (int attempt = 1;; ++attempt) {
        const auto remote = co_await guarded(self, _rest->getDocTimed(path));
        if (_stopped) throw SyncStopped{};
        if (!remote) {
            _notice(goneStockText(op));
            _store->deleteLocalOnly(op.coll, op.id);
            _loadAll();
            co_return true;
        }
        if (replay.landed(remote->fields, data)) {
            // An earlier attempt landed but its answer was lost: counting it again would move the stock twice.
            _store->setMeta(op.coll, op.id, remote->updateTime, remote->fields);
            co_return false;
        }
        Doc fields = replay.apply(remote->fields, data);
        try {
            const auto newUt = co_await guarded(self, _rest->patchDoc(path, fields, remote->updateTime));
            Doc base = remote->fields;
            mergeOver(base, fields);
            _store->setMeta(op.coll, op.id, newUt, base);
            co_return false;
        } catch (const RestException& e) {
            if (!e.isConflict() || attempt >= 5) throw;
        }
        if (_stopped) throw SyncStopped{};
    }
}

QCoro::Task<> DogRepository::_bump() {
    if (_changedCollections.empty()) co_return;
    QPointer<DogRepository> self(this);
    Doc markers = Doc::object();
    const std::int64_t ms = now().toMSecsSinceEpoch();
    for (const auto& coll : _changedCollections) markers[coll] = ms;
    try {
        co_await guarded(self, _rest->patchDoc(_metaPath(), markers, std::nullopt));
        _changedCollections.clear();
    } catch (const RestException& e) {
        // Without a connection the markers wait for the next flush that gets through.
        if (e.code == 0) throw;
        if (e.code < 500) _changedCollections.clear();
    }
}

// ---------------------------------------------------------------- pulling

bool DogRepository::_pullDue(bool force) const {
    const QDateTime at = now();
    const bool due = !_lastPull || _lastPull->msecsTo(at) >= (_markersReadable ? 60'000 : 180'000);
    const bool foreground = _foreground.value_or(true);
    const bool paused = _pausedUntil && at < *_pausedUntil;
    return (force || (due && foreground)) && !paused;
}

QCoro::Task<> DogRepository::_pull(bool deep, bool full) {
    QPointer<DogRepository> self(this);
    if (deep) _lastDeepPull = now();

    std::optional<std::map<std::string, long long>> markers;
    try {
        const auto doc = co_await guarded(self, _rest->getDocTimed(_metaPath()));
        markers.emplace();
        if (doc)
            for (auto it = doc->fields.begin(); it != doc->fields.end(); ++it) {
                const Doc& v = it.value();
                (*markers)[it.key()] = v.is_number_float() ? static_cast<long long>(v.get<double>())
                                       : v.is_number()     ? v.get<long long>()
                                                           : 0;
            }
    } catch (const RestException& e) {
        if (e.code == 0 || e.code == 401 || e.code == 429) throw;
    }
    if (_stopped) throw SyncStopped{};
    _markersReadable = markers.has_value();
    if (full) _seenMarkers.clear();

    for (const auto& coll : pulledCollections()) {
        if (!deep && isDeepCollection(coll)) continue;
        std::optional<long long> marker;
        if (markers) {
            auto it = markers->find(coll);
            marker = it != markers->end() ? it->second : 0;
        }
        if (!full && marker) {
            auto seen = _seenMarkers.find(coll);
            if (seen != _seenMarkers.end() && seen->second == *marker) continue;
        }
        std::optional<Fetched> got;
        try {
            got = co_await _fetch(coll);
        } catch (const RestException& e) {
            if (e.code != 403) throw;
            _setError("Kein Zugriff auf " + inQuotes(coll) + " (Berechtigung). Lokaler Stand bleibt.");
            continue;
        }
        if (_stopped) throw SyncStopped{};
        if (!got) continue;
        const auto queued = _store->applyRemote(coll, got->docs, got->times);
        // Memory follows the store at once: the pull awaits further collections,
        // and a write made meanwhile on a document it just removed would send a
        // patch without a base that creates the document again. The fetched
        // documents themselves go there, not read back from the store.
        _takePulled(coll, std::move(got->docs), queued);
        if (coll == "trainings") {
            if (got->coverFrom) {
                Doc record = Doc::object();
                record["role"] = roleName(_membership.role);
                record["from"] = *got->coverFrom;
                _store->setMeta("_sys", "traincover", std::nullopt, record);
            } else {
                _store->clearMeta("_sys", "traincover");
            }
            // Whether the runs are complete decides the load warning of every dog.
            if (_trainCoverFrom != got->coverFrom) {
                _pendingChanges.touchAll("trainings");
                _lights->dirtyAll();
                _postChanges();
            }
            _trainCoverFrom = got->coverFrom;
        }
        if (marker)
            _seenMarkers[coll] = *marker;
        else
            _seenMarkers.erase(coll);
    }
    // Memory has followed every collection; only a change from outside (another
    // connection to the file, or a repository never loaded) makes it read the store again.
    if (_store->dataVersion() != _storeVersion) _loadAll();
}

QCoro::Task<std::optional<DogRepository::Fetched>> DogRepository::_fetch(std::string coll) {
    QPointer<DogRepository> self(this);
    const std::string windowFrom = areaRules().trainingWindowFrom(now());
    const FetchPlan plan = fetchPlan(coll, _membership, _uid, windowFrom);
    if (!plan.fetch) co_return std::nullopt;

    Fetched out;
    auto take = [this, self, &out, &coll](std::vector<RemoteDoc>& docs) {
        if (!self) return;  // gone while the page was on its way
        for (auto& d : docs) {
            // A document planted under an id like ".." would become a store key
            // and, once changed here, a cloud path into another document.
            if (!isValidDocId(d.id)) {
                // Noted once while the notice is still shown, not at every pull.
                const std::string text = trs("sync.bad_id", "Dokument mit ung\u00FCltiger ID nicht \u00FCbernommen: {d}",
                                             Doc{{"d", coll + "/" + inQuotes(shownDocId(d.id))}});
                if (std::find(_notices.begin(), _notices.end(), text) == _notices.end()) _notice(text);
                continue;
            }
            // A union keeps each document once. Listings come in id order: each goes at the end.
            const auto at = !out.docs.empty() && out.docs.rbegin()->first < d.id ? out.docs.end() : out.docs.lower_bound(d.id);
            if (at != out.docs.end() && at->first == d.id) continue;
            out.times.emplace_hint(out.times.lower_bound(d.id), d.id, std::move(d.updateTime));
            out.docs.emplace_hint(at, std::move(d.id), std::move(d.fields));
        }
    };
    const std::string parent = "kennels/" + kennelId();
    if (plan.all) {
        // Page by page: each page's documents go into the collection as soon as it is read.
        co_await guardedVoid(self, _rest->listDocs(parent + "/" + coll, take));
        if (coll == "trainings") out.coverFrom = "0000-00-00";
        co_return out;
    }
    for (std::size_t i = 0; i < plan.queries.size(); ++i) {
        const FetchQuery& q = plan.queries[i];
        const bool window = plan.window && i + 1 == plan.queries.size();
        try {
            auto docs = co_await guarded(self, _rest->queryEquals(parent, coll, q.field, q.value, q.op));
            if (_stopped) throw SyncStopped{};
            take(docs);
            if (window) out.coverFrom = windowFrom;
        } catch (const RestException& e) {
            if (!window || e.code != 403) throw;
            _setError("Trainingsdaten der letzten 30 Tage nicht lesbar (Berechtigung).");
        }
    }
    co_return out;
}

// ---------------------------------------------------------------- refused writes

std::vector<RejectedOp> DogRepository::rejectedOps() const { return _store->rejectedOps(); }

void DogRepository::retryRejected(std::int64_t rid) {
    _store->requeueRejected(rid);
    _afterRejectedChange();
}

void DogRepository::retryAllRejected() {
    std::vector<std::int64_t> rids;
    for (const auto& op : _store->rejectedOps()) rids.push_back(op.rid);
    _store->requeueRejected(rids);
    _afterRejectedChange();
}

void DogRepository::discardRejected(std::int64_t rid) {
    _store->discardRejected(rid);
    _afterRejectedChange();
}

std::string DogRepository::exportRejected() const {
    Doc list = Doc::array();
    for (const auto& op : _store->rejectedOps()) list.push_back(op.toJson());
    return list.dump(2);
}

void DogRepository::_afterRejectedChange() {
    _loadAll();
    _pending = _store->pendingCount();
    _notify();
    _startSync();
}

}  // namespace zelvori
