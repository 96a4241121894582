/*
 * Carries one user from a sign-in or a saved login to an open local store and a running
 * repository, and back out again. login() and signUp() sign the client in and let
 * _loadMembership() pick the kennel, read the member document and choose the final state;
 * restore() opens the same objects from the saved login and leaves the comparison with the server
 * to _revalidate(). The repository is built on plain pointers to the client and the store, so
 * _dropRepo() waits for it to stop before the store is replaced or closed. The longer coroutines
 * hold a QPointer to the session and test it after an await, since the session may have been
 * deleted meanwhile.
 */
#include "data/session.h"

#include "core/firebase_rest.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "data/saved_login.h"

#include <QRegularExpression>
#include <set>
#include <type_traits>

namespace zelvori {

namespace {

// The reason as the server or the system gave it, in the member's sentence.
QString signInFailed(const QString& reason) {
    return zelvori::tr("auth.failed", "Anmeldung fehlgeschlagen ({m}).", Doc{{"m", reason.toStdString()}});
}

// Applied to e-mail addresses; passwords go to the client unchanged, because blanks may belong to
// them.
std::string trimmed(const QString& s) { return s.trimmed().toStdString(); }

// Awaits the end of a repository's synchronisation when its stop() offers
// that, so the store is never closed or handed on under a running run.
template <typename Repo>
QCoro::Task<> stopAndWait(Repo& repo) {
    // The decltype is not evaluated, so stop() runs once. The branch that does not fit is
    // discarded at compile time; a co_await on void would not compile.
    if constexpr (std::is_void_v<decltype(repo.stop())>) {
        repo.stop();
        co_return;
    } else {
        co_await repo.stop();
    }
}

// The order counts: {"a", "breeding"} gives "a,breeding" and {"breeding", "a"} gives "breeding,a",
// so the same permissions in another order are treated as different rights and lead to a new
// repository.
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
    return out;
}

// What decides what the repository fetches and may write: a change needs a new repository.
bool sameRights(const Membership& a, const Membership& b) {
    return a.role == b.role && a.active == b.active && joined(a.perms) == joined(b.perms);
}

// Compares the fields that a running repository can take over through setMemberDetails().
bool sameDetails(const Membership& a, const Membership& b) {
    return a.name == b.name && a.contact == b.contact && a.noticeVersion == b.noticeVersion;
}

// The repository goes once the event loop comes round, after whatever its
// screens scheduled for deletion when they heard of the change.
void letGo(std::unique_ptr<DogRepository> repo) {
    // release() gives up ownership before deleteLater() takes the object, else it would be deleted
    // twice. A null pointer is fine, as when _notify() finds nothing retired.
    if (repo) repo.release()->deleteLater();
}

// Strict on purpose of the type: the text "true", a number or a missing field all count as false.
bool isTrue(const Doc& doc, const char* key) {
    const Doc* v = field(doc, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Whether a member fetches collection `c` at all (everything or by query).
bool fetches(const Membership& m, const std::string& c) {
    // The order of the tests matters: managers pass first, then the breeding collections are
    // decided by role or permission alone, before the general role rules are reached.
    static const std::set<std::string> breeding = {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"};
    if (isManager(m.role)) return true;
    if (breeding.count(c)) return m.role == Role::vet || m.canBreed();
    // Stands before the test for Role::other, so that role still gets its tasks while everything
    // below is closed to it.
    if (c == "tasks") return true;
    if (m.role == Role::other) return false;
    static const std::set<std::string> notField = {"guests", "haudit", "absences"};
    static const std::set<std::string> notVet = {"trainings", "guests", "races", "raceEvents", "raceDogs", "leaveRequests", "absences"};
    // Managers and Role::other have returned by now; a role that is not a field role falls under
    // the vet's exclusions.
    return isField(m.role) ? !notField.count(c) : !notVet.count(c);
}

}  // namespace

// Without a default label a compiler can warn about a state that was added and not named here. The
// "?" is reached just by a value that is no enumerator.
const char* sessionStateName(SessionState state) {
    switch (state) {
        case SessionState::loggedOut: return "loggedOut";
        case SessionState::loading: return "loading";
        case SessionState::ready: return "ready";
        case SessionState::noAccess: return "noAccess";
        case SessionState::dpaPending: return "dpaPending";
    }
    return "?";
}

std::vector<std::string> collectionsLostOnChange(const Membership& from, const Membership& to) {
    std::vector<std::string> out;
    // "dogs" is put in by hand ahead of the names the repository lists, so that losing the dogs is
    // noticed too. From vet to other, for example, "dogs" is lost, while "tasks" is not, since
    // both roles fetch it.
    std::vector<std::string> all = {"dogs"};
    for (const auto& c : DogRepository::collectionNames()) all.push_back(c);
    for (const auto& c : all)
        if (fetches(from, c) && !fetches(to, c)) out.push_back(c);
    return out;
}

// Counts running background work; tolerates the session going away first.
struct BackgroundMark {
    QPointer<Session> session;
    // Points into the session itself, so it may be followed only while the QPointer is set; the
    // mark lives in a coroutine frame that can outlast the session.
    int* counter;
    BackgroundMark(Session* s, int* c) : session(s), counter(c) { ++*counter; }
    ~BackgroundMark() {
        if (session) --*counter;
    }
};

Session::Session(QObject* parent) : Session(std::make_unique<FirebaseRest>(), Options{}, parent) {}

Session::Session(std::unique_ptr<FirebaseRest> rest, Options options, QObject* parent)
    : QObject(parent), _rest(std::move(rest)), _options(std::move(options)) {
    // The kennel id is kept outside the session and read through kennelId(). Creating a second
    // session therefore sets it back to the default for the first one as well.
    setKennelId(_rest->settings().defaultKennelId);
}

namespace {

// A session going away while its repository still runs hands the repository,
// its store and the client to this task, which frees them once the run ended.
QCoro::Task<> retire(std::unique_ptr<DogRepository> repo, std::unique_ptr<LocalStore> store, std::unique_ptr<FirebaseRest> rest) {
    // The three owners were moved into this coroutine's frame, so they live on after the session.
    // The repository must not be null here.
    co_await stopAndWait(*repo);
    // The repository goes first, because it was built on pointers to the store and the client.
    repo.reset();
    store.reset();
    rest.reset();
}

}  // namespace

Session::~Session() {
    _retired.reset();  // stopped already: nothing runs on it
    if (_repo) {
        // A destructor cannot await. QCoro starts a task at once and lets it run on after its Task
        // object is dropped, so the result can be ignored. _retired had to go before this, as the
        // store and the client leave the session here.
        [[maybe_unused]] auto t = retire(std::move(_repo), std::move(_store), std::move(_rest));
    }
}

void Session::_notify() {
    // A listener may delete the session while changed() is being delivered; _retired is touched
    // only if it did not.
    QPointer<Session> self(this);
    emit changed();
    if (self) letGo(std::move(_retired));
}

LoginStorage& Session::_logins() const { return _options.logins ? *_options.logins : LoginStorage::system(); }

// Put together anew at each call from the current kennel id and uid, so it needs a signed-in
// client and a resolved kennel to name a member.
std::string Session::_memberPath() const { return "kennels/" + kennelId() + "/members/" + _rest->uid(); }

// UTC with milliseconds, taken from now() so that a pinned clock also decides the stored times.
std::string Session::_nowIso() const { return now().toUTC().toString(Qt::ISODateWithMs).toStdString(); }

bool Session::noticeAccepted() const {
    // Either side is enough: after accepting offline the server still has 0 and the store 1, and
    // the larger value, 1, counts as accepted.
    const int server = _membership ? _membership->noticeVersion : 0;
    return std::max(server, _localNoticeVersion()) >= 1;
}

// Answers 0 for everything that is not a readable version: no store, no entry, no field, text that
// is no number, or a store that throws. The notice is then simply not accepted locally.
int Session::_localNoticeVersion() const {
    if (!_store) return 0;
    try {
        const DocMap meta = _store->all("_meta");
        auto it = meta.find("notice");
        if (it == meta.end()) return 0;
        const Doc* v = field(it->second, "version");
        if (!v) return 0;
        bool ok = false;
        const int n = QString::fromStdString(asText(*v)).trimmed().toInt(&ok);
        return ok ? n : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

QString Session::myName() const {
    if (_membership && !_membership->name.empty()) return QString::fromStdString(_membership->name);
    return QString::fromStdString(_rest->email());
}

QString Session::_friendly(const RestException& e) {
    const std::string& m = e.message;
    // Tested before the message, because code 0 means that no answer came: code 0 with
    // "INVALID_PASSWORD" still reports the connection.
    if (e.code == 0) return zelvori::tr("ux.s037", "Keine Verbindung zum Server. Bitte Internet prüfen.");
    // The server's words are searched for as parts, since a message can carry more text behind
    // them. An unknown address and a wrong password share one sentence, so the user is not told
    // which it was.
    if (m.find("INVALID_LOGIN_CREDENTIALS") != std::string::npos || m.find("INVALID_PASSWORD") != std::string::npos ||
        m.find("EMAIL_NOT_FOUND") != std::string::npos)
        return zelvori::tr("ux.s038", "E-Mail oder Passwort falsch.");
    if (m.find("TOO_MANY_ATTEMPTS") != std::string::npos) return zelvori::tr("ux.s039", "Zu viele Versuche. Bitte später erneut probieren.");
    return signInFailed(e.text());
}

// ------------------------------------------------------------ repository

void Session::_openRepo(const std::string& kennelName) {
    // Needs _membership to be set. _revalidate() and _loadMembership() run _dropRepo() first,
    // because assigning over a running _repo would delete it on the spot.
    auto repo = std::make_unique<DogRepository>(_rest.get(), _store.get(), *_membership, _rest->uid(), _rest->email());
    repo->setKennelName(kennelName);
    if (_store) {
        // The founding time is read from the local "kennel" entry, so a caller with fresh kennel
        // data must write that entry before it comes here.
        const DocMap meta = _store->all("_meta");
        if (auto k = meta.find("kennel"); k != meta.end()) repo->setKennelCreated(str(k->second, "createdAt"));
    }
    // The repository gets its kennel data before it starts and is stored only after that. If a
    // step throws, _repo and _state are still as they were.
    repo->start();
    _repo = std::move(repo);
    _state = SessionState::ready;
}

QCoro::Task<> Session::_dropRepo() {
    // Taken out first so nobody hands the stopping repository on; screens
    // that still hold it keep a live object until its run has ended.
    std::unique_ptr<DogRepository> old = std::move(_repo);
    if (!old) co_return;
    QPointer<Session> self(this);
    co_await stopAndWait(*old);
    if (!self) co_return;
    // Two drops can follow each other with no notification between them. The earlier repository
    // then leaves through the event loop instead of being deleted by the assignment below.
    letGo(std::move(_retired));
    _retired = std::move(old);
}

// ------------------------------------------------------------ restore

QCoro::Task<> Session::restore() {
    // No saved login, or a role that is unknown, ends this without a state change or a
    // notification.
    auto saved = _logins().load();
    if (!saved) co_return;
    const auto role = roleParse(saved->role);
    if (!role) co_return;
    if (!saved->kennel.empty()) setKennelId(saved->kennel);
    ++_generation;
    _state = SessionState::loading;
    _notify();
    try {
        // Not awaited: the client just takes over the saved identity, and whether the server still
        // accepts it turns out in _revalidate().
        _rest->restore(saved->uid, saved->email, saved->refresh);
        Membership m;
        m.role = *role;
        // The saved login holds neither an active flag nor a notice version. The member counts as
        // active until the server says otherwise, and 0 leaves noticeAccepted() to the local
        // entry.
        m.active = true;
        m.perms = saved->perms;
        m.name = saved->name;
        m.contact = saved->contact;
        m.noticeVersion = 0;
        _membership = m;
        _store = LocalStore::open(kennelId(), _rest->uid(), _options.storeDir);
        const DocMap meta = _store->all("_meta");
        auto k = meta.find("kennel");
        _openRepo(k == meta.end() ? std::string() : str(k->second, "name"));
    } catch (const std::exception&) {
        // Undone in the order repository, store, client. The saved login is not cleared, so a
        // later start can try again.
        _repo.reset();
        _store.reset();
        _rest->signOut();
        _membership.reset();
        _state = SessionState::loggedOut;
    }
    _notify();
    if (_state == SessionState::ready) {
        // Left to run by itself: the screens are ready before the server answers, and also when it
        // never does.
        [[maybe_unused]] auto bg = _background_revalidate();
    }
}

QCoro::Task<> Session::_background_revalidate() {
    // The count rises as soon as the coroutine is called, so backgroundIdle() is already false
    // when restore() returns with the check still waiting.
    BackgroundMark mark(this, &_background);
    co_await _revalidate();
}

QCoro::Task<> Session::_revalidate() {
    QPointer<Session> self(this);
    // Compared after each await below; a sign-in or sign-out in between raises _generation, and
    // this run must then leave the newer state alone.
    const int generation = _generation;
    auto stale = [&] { return !self || _generation != generation || _state != SessionState::ready; };
    // The decision is carried out of the try block because C++ allows no co_await inside a catch
    // handler.
    bool signOut = false;
    try {
        auto doc = co_await _rest->getDoc(_memberPath());
        if (stale()) co_return;
        // A missing member document and one that yields no membership are treated alike: access
        // has ended.
        auto fresh = doc ? membershipFromDoc(*doc) : std::nullopt;
        if (!fresh) {
            signOut = true;
        } else {
            _rememberNotice(fresh->noticeVersion);
            if (_membership && sameRights(*_membership, *fresh)) {
                // Name, contact or notice version: the repository fetches the same, so it stays.
                if (!sameDetails(*_membership, *fresh)) {
                    _membership = *fresh;
                    if (_repo) _repo->setMemberDetails(*fresh);
                    _notify();
                }
            } else {
                // Both values are copied before they are lost: _membership is overwritten next,
                // and _dropRepo() takes away the repository that knows the kennel name.
                const std::optional<Membership> before = _membership;
                const std::string kennelName = _repo ? _repo->kennelName() : std::string();
                _membership = *fresh;
                co_await _dropRepo();
                if (!self || _generation != generation) co_return;
                // A member who lost rights must not keep reading what the
                // new role no longer fetches; queued own writes stay.
                const bool rightsChanged = before && (before->role != fresh->role || joined(before->perms) != joined(fresh->perms));
                if (rightsChanged && _store) {
                    // Empty data as the remote state empties the local copy of that collection. A
                    // kennel manager turned guide loses "guests", for example.
                    for (const auto& c : collectionsLostOnChange(*before, *fresh)) _store->applyRemote(c, {}, {});
                }
                if (_store) _openRepo(kennelName);
                _notify();
            }
            // Runs after every accepted check, so the saved login follows the server's role,
            // permissions, name and contact.
            _saveLogin();
        }
    } catch (const RestException& e) {
        if (!self || _generation != generation) co_return;
        // Only 401 ends the login. No connection (code 0) or another refusal such as 403 keeps the
        // restored state.
        signOut = e.code == 401;
    } catch (const std::exception&) {
        // Offline, refused or a local failure: the restored login stays as it is.
    }
    // Local data stays and nothing is sent first, since the server no longer accepts this member.
    if (signOut && self && _generation == generation) co_await _signOut(false, false);
}

// ------------------------------------------------------------ sign-in

QCoro::Task<> Session::login(QString email, QString password) {
    QPointer<Session> self(this);
    // Cleared before the first notification, so the loading screen does not show the last
    // attempt's message.
    _error.clear();
    ++_generation;
    _state = SessionState::loading;
    _notify();
    try {
        co_await _rest->signIn(trimmed(email), password.toStdString());
        if (!self) co_return;
        // Sets the final state but does not notify. Listeners therefore hear of one sign-in twice:
        // loading, then the result after the try block.
        co_await _loadMembership();
    } catch (const RestException& e) {
        if (!self) co_return;
        _error = _friendly(e);
        _state = SessionState::loggedOut;
    } catch (const std::exception& e) {
        if (!self) co_return;
        // Reached by errors that are not the server's, such as a store that cannot be opened; the
        // client is signed in by then, so _fail() has to undo more than the handler above.
        _fail(signInFailed(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    _notify();
}

QCoro::Task<> Session::signUp(QString email, QString password) {
    QPointer<Session> self(this);
    _error.clear();
    // Counts code points, not UTF-16 units: an emoji outside the basic plane is one character here
    // and would be two in size(). "12345" is refused with no request sent and the state unchanged.
    if (password.toUcs4().size() < 6) {
        _error = zelvori::tr("auth.pw_min", "Das Passwort braucht mindestens 6 Zeichen.");
        _notify();
        co_return;
    }
    ++_generation;
    _state = SessionState::loading;
    _notify();
    try {
        co_await _rest->signUp(trimmed(email), password.toStdString());
        if (!self) co_return;
        co_await _loadMembership();
    } catch (const RestException& e) {
        if (!self) co_return;
        _error = e.message.find("EMAIL_EXISTS") != std::string::npos ? zelvori::tr("auth.mail_used", "Diese E-Mail ist schon registriert.")
                                                                       : _friendly(e);
        _state = SessionState::loggedOut;
    } catch (const std::exception& e) {
        if (!self) co_return;
        _fail(signInFailed(QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
    _notify();
}

// A local failure (the database cannot be opened, ...) after signing in:
// nothing half-open is kept and the user sees the reason.
void Session::_fail(const QString& text) {
    if (_repo) _repo->stop();
    _repo.reset();
    _store.reset();
    _membership.reset();
    _rest->signOut();
    // The kennel found through the user's link goes with the user; the next sign-in starts from
    // the installed default.
    setKennelId(_rest->settings().defaultKennelId);
    _error = text;
    _state = SessionState::loggedOut;
}

QCoro::Task<> Session::_resolveKennel() {
    // The default is set first and replaced only by a link with a non-empty id, so an earlier
    // user's kennel cannot remain.
    setKennelId(_rest->settings().defaultKennelId);
    try {
        auto doc = co_await _rest->getDoc("userKennels/" + _rest->uid());
        if (doc) {
            const Doc* k = field(*doc, "kennelId");
            const std::string id = k ? asText(*k) : std::string();
            if (!id.empty()) setKennelId(id);
        }
    } catch (const RestException& e) {
        // Without a connection the link is unknown, and going on with the default could end in a
        // wrong noAccess. Other refusals leave the default in place.
        if (e.code == 0) throw;
    }
}

// Leaves telling the listeners to its callers, and lets connection and store errors through to
// them. Run again on an open session, it replaces the repository and the store.
QCoro::Task<> Session::_loadMembership() {
    QPointer<Session> self(this);
    co_await _resolveKennel();
    if (!self) co_return;
    std::optional<Doc> doc;
    // Without a kennel link (and no installed default) there is no member to
    // read: "kennels//members/<uid>" names nothing, and a store may refuse it.
    if (!kennelId().empty()) {
        try {
            doc = co_await _rest->getDoc(_memberPath());
        } catch (const RestException& e) {
            // A refusal to read the member document means the same as none: the user ends in
            // noAccess, not in an error message.
            if (e.code != 403) throw;
        }
        if (!self) co_return;
    }

    // Has to come before membershipFromDoc(), because a pending admin is not active yet and would
    // otherwise end in noAccess. Active false with pendingDpa true gives dpaPending; without
    // pendingDpa it is noAccess.
    if (doc && roleParse(field(*doc, "role") ? *field(*doc, "role") : Doc()) == Role::admin && !isTrue(*doc, "active") &&
        isTrue(*doc, "pendingDpa")) {
        co_await _dropRepo();
        _store.reset();
        _membership.reset();
        _state = SessionState::dpaPending;
        co_return;
    }
    auto m = doc ? membershipFromDoc(*doc) : std::nullopt;
    if (!m) {
        co_await _dropRepo();
        _store.reset();
        _membership.reset();
        _state = SessionState::noAccess;
        co_return;
    }

    _membership = *m;
    std::string kennelName;
    std::string kennelCreated;
    bool fresh = false;
    try {
        auto k = co_await _rest->getDocTimed("kennels/" + kennelId());
        if (k) {
            const Doc* n = field(k->fields, "name");
            kennelName = n ? asText(*n) : std::string();
            kennelCreated = k->createTime.value_or("");
            // Set only if the kennel document exists. A missing document is handled like a failed
            // read, with the name from the local entry.
            fresh = true;
        }
    } catch (const std::exception&) {
        // The locally kept name stands in.
    }
    if (!self) co_return;
    // Loading again (after the agreement, say) replaces what is open.
    co_await _dropRepo();
    if (!self) co_return;
    // The old store is let go before the next one opens, as both can be the same file when kennel
    // and user are unchanged.
    _store.reset();
    _store = LocalStore::open(kennelId(), _rest->uid(), _options.storeDir);
    if (fresh) {
        Doc meta = Doc::object();
        meta["name"] = kennelName;
        if (!kennelCreated.empty()) meta["createdAt"] = kennelCreated;
        _store->putLocalOnly("_meta", "kennel", meta);
    } else {
        const DocMap meta = _store->all("_meta");
        auto it = meta.find("kennel");
        kennelName = it == meta.end() ? std::string() : str(it->second, "name");
    }
    // Needs the open store. It acts on a server version of at least 1 and _syncNotice() on one
    // below 1, so for one membership at most one of them has work.
    _rememberNotice(m->noticeVersion);
    _openRepo(kennelName);
    _syncNotice();
    _saveLogin();
    // Not awaited, so a slow or refused directory entry neither delays nor fails the sign-in.
    [[maybe_unused]] auto dir = _writeDirectory();
}

void Session::_saveLogin() {
    // Without a refresh token a later start could not renew the login, so whatever is saved
    // already is left untouched.
    if (!_membership || !_rest->refreshToken() || _rest->refreshToken()->empty()) return;
    SavedLogin l;
    l.kennel = kennelId();
    l.uid = _rest->uid();
    l.email = _rest->email();
    l.refresh = *_rest->refreshToken();
    l.role = roleName(_membership->role);
    l.perms = _membership->perms;
    l.name = _membership->name;
    l.contact = _membership->contact;
    _logins().save(l);
}

QCoro::Task<> Session::_writeDirectory() {
    BackgroundMark mark(this, &_background);
    if (!_membership) co_return;
    Doc d = Doc::object();
    d["name"] = _membership->name.empty() ? _rest->email() : _membership->name;
    d["role"] = roleName(_membership->role);
    if (!_membership->contact.empty()) d["contact"] = _membership->contact;
    const std::string path = "kennels/" + kennelId() + "/directory/" + _rest->uid();
    // Errors are dropped because each later sign-in writes the entry again.
    try {
        co_await _rest->setDoc(path, d);
    } catch (const std::exception&) {
    }
}

// ------------------------------------------------------------ notice

void Session::_rememberNotice(int version) {
    // An acceptance already kept locally stays with its own time; only a missing one is filled in.
    if (!_store || version < 1 || _localNoticeVersion() >= 1) return;
    Doc d = Doc::object();
    d["version"] = version;
    d["at"] = _nowIso();
    _store->putLocalOnly("_meta", "notice", d);
}

// Takes the time by value: _syncNotice() returns while this still waits, and a reference to its
// string would dangle.
QCoro::Task<> Session::_pushNotice(std::string at) {
    BackgroundMark mark(this, &_background);
    Doc fields = Doc::object();
    fields["noticeVersion"] = 1;
    fields["noticeAt"] = at;
    try {
        co_await _rest->patchDoc(_memberPath(), fields);
    } catch (const std::exception&) {
    }
}

void Session::_syncNotice() {
    // Sends only what the server lacks: server 0 and local 1 are pushed with the stored time. A
    // failed push is thus made up for at the next sign-in.
    if (!_store || !_membership || _membership->noticeVersion >= 1 || _localNoticeVersion() < 1) return;
    const DocMap meta = _store->all("_meta");
    auto it = meta.find("notice");
    std::string at = it == meta.end() ? std::string() : str(it->second, "at");
    if (at.empty()) at = _nowIso();
    [[maybe_unused]] auto push = _pushNotice(at);
}

QCoro::Task<> Session::acceptNotice() {
    const std::string at = _nowIso();
    // Kept locally and announced before the request, so the acceptance counts at once even when
    // the server cannot be reached.
    if (_store) {
        Doc d = Doc::object();
        d["version"] = 1;
        d["at"] = at;
        _store->putLocalOnly("_meta", "notice", d);
    }
    if (_membership) _membership->noticeVersion = 1;
    _notify();
    co_await _pushNotice(at);
}

QCoro::Task<> Session::dpaDone() {
    QPointer<Session> self(this);
    try {
        co_await _loadMembership();
    } catch (const std::exception&) {
    }
    // Also notifies after an error that was swallowed above, so that the screen waiting for this
    // call hears that it ended.
    if (self) _notify();
}

// ------------------------------------------------------------ sign-out

QCoro::Task<std::int64_t> Session::sendBeforeSignOut() {
    // With nothing open there is nothing to send, and no notification is made.
    if (!_repo) co_return 0;
    QPointer<Session> self(this);
    _sendingBeforeSignOut = true;
    _notify();
    // The wait is limited to kSignOutWait, 15000 ms, so a dead connection cannot hold up the
    // sign-out for longer.
    const std::int64_t unsent = co_await _repo->sendBeforeLeaving(kSignOutWait);
    if (!self) co_return unsent;
    _sendingBeforeSignOut = false;
    _notify();
    co_return unsent;
}

QCoro::Task<> Session::logout(bool wipeLocal) { co_await _signOut(wipeLocal, true); }

QCoro::Task<> Session::_signOut(bool wipeLocal, bool sendFirst) {
    QPointer<Session> self(this);
    // Raised before anything is awaited, so a revalidation still under way finds itself stale and
    // does not reopen the repository.
    ++_generation;
    // Listeners may still write through the repository here; such writes are queued before the
    // sending below and are included in its count.
    if (_repo) emit ending();
    if (!self) co_return;
    // What the member did last (a run closed just now) goes out before the
    // repository stops, as far as the connection allows.
    std::int64_t unsent = 0;
    if (sendFirst && _repo) {
        unsent = co_await sendBeforeSignOut();
        if (!self) co_return;
    }
    co_await _dropRepo();
    if (!self) co_return;
    // Copied now, because signing the client out clears it and wipe() needs it to name the file.
    const std::string uid = _rest->uid();
    // Closed before wipe() deletes the file, and only after _dropRepo() has waited for the
    // repository.
    if (_store) _store->close();
    _store.reset();
    if (wipeLocal && !uid.empty()) {
        try {
            // Has to run while kennelId() still names the member's kennel; the default is set
            // further down. A failed wipe does not stop the sign-out.
            LocalStore::wipe(kennelId(), uid, _options.storeDir);
        } catch (const std::exception&) {
        }
    }
    _logins().clear();
    _rest->signOut();
    setKennelId(_rest->settings().defaultKennelId);
    _membership.reset();
    _state = SessionState::loggedOut;
    // With a wipe there is nothing left to send later, so no promise is made. Forced sign-outs
    // skip the sending and keep unsent at 0.
    if (unsent > 0 && !wipeLocal)
        _error = zelvori::trCount("acc.unsent_kept", unsent,
                                  "{n} \u00C4nderungen noch nicht gesendet: Sie gehen bei deiner n\u00E4chsten Anmeldung auf diesem Ger\u00E4t hinaus.");
    _notify();
}

QCoro::Task<std::optional<QString>> Session::deleteMyAccount() {
    QPointer<Session> self(this);
    if (role() == Role::admin)
        co_return zelvori::tr("acc.admin_first", "Du bist Admin. Bitte einen anderen Admin, deine Rolle zu ändern, dann kannst du dein Konto löschen.");
    const std::string memberPath = _memberPath();
    const std::string linkPath = "userKennels/" + _rest->uid();
    std::optional<Doc> memberDoc, linkDoc;
    // Each flag is set right after its deletion succeeded, so only documents that are really gone
    // are written back.
    bool memberGone = false, linkGone = false;
    // Kept for after the try block, as the recovery has to await and a catch handler cannot.
    std::optional<RestException> failure;
    try {
        // Kept to put back when the identity cannot be deleted.
        memberDoc = co_await _rest->getDoc(memberPath);
        linkDoc = co_await _rest->getDoc(linkPath);
        // The documents go before the identity, because deleting them takes a signed-in user.
        co_await _rest->deleteDoc(memberPath);
        memberGone = true;
        co_await _rest->deleteDoc(linkPath);
        linkGone = true;
        co_await _rest->deleteAccount();
    } catch (const RestException& e) {
        failure = e;
    }
    if (!self) co_return std::nullopt;
    if (failure) {
        // Still signed in, so the member must not be left without membership.
        try {
            // Each document has its own try block, so a failure with the link does not keep the
            // membership from being put back.
            if (linkGone && linkDoc) co_await _rest->setDoc(linkPath, *linkDoc);
        } catch (const std::exception&) {
        }
        try {
            if (memberGone && memberDoc) co_await _rest->setDoc(memberPath, *memberDoc);
        } catch (const std::exception&) {
        }
        if (failure->message.find("CREDENTIAL_TOO_OLD") != std::string::npos)
            co_return zelvori::tr("acc.relogin", "Bitte melde dich neu an und versuche es dann noch einmal.");
        Doc params = Doc::object();
        params["e"] = failure->message;
        co_return zelvori::tr("acc.fail", "Löschen nicht möglich ({e}).", params);
    }
    co_await _signOut(true, false);  // the account is gone: nothing can be sent
    co_return std::nullopt;
}

// ------------------------------------------------------------ devices

QCoro::Task<> Session::registerDevice(std::string token) {
    if (!_membership || QString::fromStdString(token).toUcs4().size() < 24) co_return;
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9]"));
    // The id uses the first 22 characters with everything but letters and digits replaced:
    // "ab:cd-ef/ghijklmnopqrstuvwxyz0123" ends as "ab_cd_ef_ghijklmnopqrs". The same token gives
    // the same id, so registering again overwrites the entry. The document itself keeps the whole
    // token.
    QString head = QString::fromStdString(token).left(22);
    head.replace(other, QStringLiteral("_"));
    const std::string id = _rest->uid() + "_" + head.toStdString();
    Doc d = Doc::object();
    d["uid"] = _rest->uid();
    d["token"] = token;
    d["platform"] = "android";
    d["name"] = myName().toStdString();
    d["role"] = roleName(_membership->role);
    d["at"] = _nowIso();
    try {
        co_await _rest->setDoc("kennels/" + kennelId() + "/devices/" + id, d);
    } catch (const std::exception&) {
    }
}

}  // namespace zelvori
