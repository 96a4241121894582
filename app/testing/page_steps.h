#pragma once
// The steps a page kept open lives through, for the tests that compare it with
// a page built afresh: single writes, bursts of writes in one turn, notices
// naming more ids than a notice lists, a second machine's writes pulled in,
// bulk deletes on the server, backup restores, the local data wiped and read
// again, several midnights in a row and minutes passing. After each step the
// test's check compares the kept page with a fresh one.
//
// A role change replaces the repository as the session does and has the test
// make its page anew, as the shell does. The settings steps (language, units,
// theme, text size) change the setting and do what the application does then:
// apply the look and send every page the "everything" notice.

#include "backup/backup.h"
#include "core/doc.h"
#include "core/settings.h"
#include "core/ui/qt_language.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "data/session.h"
#include "testing/kennel_writes.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zelvori::tests {

enum class PageStep {
    write,          // one write of the page's mix
    burst,          // 100 writes in one turn of the event loop, one notice
    manyIds,        // one notice naming more ids of one collection than a notice lists
    remotePull,     // a second machine's adds, changes and removals of several collections (dogs among them), pulled
    remoteDeletes,  // many documents removed on the server, pulled
    restore,        // a backup taken earlier restored over what changed since
    wipeReload,     // the local data wiped and read again, then put back and read again
    midnights,      // several midnights in a row, nothing written
    minutes,        // the clock moves on by minutes, nothing written
    roleChange,     // the revalidation brings another role: a new repository over the same store, the page made anew
    language,       // another interface language (German, English, Finnish in turn)
    units,          // metric and US units in turn, with the temperature unit now and then
    theme,          // light and dark in turn
    textSize,       // the next text size (1.0, 1.15, 1.3)
};

inline const char* pageStepName(PageStep s) {
    switch (s) {
    case PageStep::write: return "write";
    case PageStep::burst: return "burst";
    case PageStep::manyIds: return "manyIds";
    case PageStep::remotePull: return "remotePull";
    case PageStep::remoteDeletes: return "remoteDeletes";
    case PageStep::restore: return "restore";
    case PageStep::wipeReload: return "wipeReload";
    case PageStep::midnights: return "midnights";
    case PageStep::minutes: return "minutes";
    case PageStep::roleChange: return "roleChange";
    case PageStep::language: return "language";
    case PageStep::units: return "units";
    case PageStep::theme: return "theme";
    case PageStep::textSize: return "textSize";
    }
    return "?";
}

// Every step kind, in the order a run first goes through them once.
inline const std::vector<PageStep>& allPageSteps() {
    static const std::vector<PageStep> all = {PageStep::write,   PageStep::burst,      PageStep::manyIds,   PageStep::remotePull,
                                              PageStep::remoteDeletes, PageStep::restore, PageStep::wipeReload, PageStep::midnights,
                                              PageStep::minutes, PageStep::roleChange, PageStep::language, PageStep::units,
                                              PageStep::theme, PageStep::textSize};
    return all;
}

// What the session does when the revalidation brings another role: the
// running repository stops, what the new role no longer fetches leaves the
// store, and a new repository over the same store starts in its place.
inline std::unique_ptr<DogRepository> forRole(DogRepository& old, Role role) {
    const Membership before = old.membership();
    Membership after = before;
    after.role = role;
    [[maybe_unused]] auto stopped = old.stop();
    LocalStore* store = old.store();
    for (const auto& coll : collectionsLostOnChange(before, after)) store->applyRemote(coll, {}, {});
    auto repo = std::make_unique<DogRepository>(old.rest(), store, after, old.uid(), old.email());
    repo->start();
    [[maybe_unused]] auto again = repo->stop();
    return repo;
}

// Runs the steps over one repository with a pinned clock. The repository is
// asked for anew at every step (a role change may replace it).
class PageSteps {
public:
    using Write = std::function<void(DogRepository&, std::mt19937&, const QDate&)>;
    // Called after each step, and inside steps that pass through a state worth comparing; `what` names the step.
    using Check = std::function<void(const std::string& what)>;

    PageSteps(std::function<DogRepository&()> repo, QDateTime start, unsigned seed, Write write = randomKennelWrite)
        : _repo(std::move(repo)), _write(std::move(write)), _rng(seed), _start(start), _now(std::move(start)) {
        pinNow(_now);
        _backup = backup::makeBackup(_repo(), "manual", {}, _now);
    }
    // The clock goes back to where the steps began, as the test pinned it, and
    // the settings to those every test starts with: German, metric, light, 1.0, no tables.
    ~PageSteps() {
        pinNow(_start);
        if (!_settingsChanged) return;
        AppSettings::instance().setAssetsDir({});
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        applyQtLanguage("de");
    }
    PageSteps(const PageSteps&) = delete;
    PageSteps& operator=(const PageSteps&) = delete;

    DogRepository& repo() { return _repo(); }
    std::mt19937& rng() { return _rng; }
    QDate today() const { return _now.date(); }
    const QDateTime& time() const { return _now; }

    // Sends the notice gathered so far and lets the pages take it.
    void settle() {
        repo().flushChanges();
        QCoreApplication::processEvents();
    }

    // `count` steps: every kind once, then at random; stops at a fatal failure.
    // `only` keeps to some kinds (none: all of them).
    void run(int count, const Check& check, const std::vector<PageStep>& only = {}) {
        const auto& all = only.empty() ? allPageSteps() : only;
        for (int i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
            PageStep kind = i < int(all.size()) ? all[std::size_t(i)] : randomKind();
            while (std::find(all.begin(), all.end(), kind) == all.end()) kind = randomKind();
            const std::string what = "step " + std::to_string(i) + " (" + pageStepName(kind) + ")";
            step(kind, check, what);
            if (::testing::Test::HasFatalFailure()) return;
            check(what);
        }
    }

    PageStep randomKind() {
        // Writes most of the time, every other kind now and then.
        static const std::vector<std::pair<PageStep, int>> weights = {
            {PageStep::write, 36},   {PageStep::burst, 8},      {PageStep::manyIds, 8},    {PageStep::remotePull, 12}, {PageStep::remoteDeletes, 6},
            {PageStep::restore, 8},  {PageStep::wipeReload, 4}, {PageStep::midnights, 8}, {PageStep::minutes, 10},
            {PageStep::roleChange, 3},
            {PageStep::language, 3}, {PageStep::units, 3},      {PageStep::theme, 3},      {PageStep::textSize, 3},
        };
        int total = 0;
        for (const auto& [k, w] : weights) total += w;
        int at = pick(total);
        for (const auto& [k, w] : weights) {
            if (at < w) return k;
            at -= w;
        }
        return PageStep::write;
    }

    void step(PageStep kind, const Check& check, const std::string& what) {
        switch (kind) {
        case PageStep::write: _write(repo(), _rng, today()); break;
        case PageStep::burst:
            for (int i = 0; i < 100; ++i) _write(repo(), _rng, today());
            break;
        case PageStep::manyIds: manyIds(); break;
        case PageStep::remotePull: remotePull(); break;
        case PageStep::remoteDeletes: remoteDeletes(); break;
        case PageStep::restore: restore(); break;
        case PageStep::wipeReload: wipeReload(check, what); break;
        case PageStep::midnights: midnights(check, what); break;
        case PageStep::minutes: moveClock(_now.addSecs(60 * (1 + pick(150)))); break;
        case PageStep::roleChange: changeRole(); break;
        case PageStep::language:
        case PageStep::units:
        case PageStep::theme:
        case PageStep::textSize: settingsStep(kind); break;
        }
        settle();
    }

    // How the test follows a role change: it takes the repository `forRole`
    // makes and makes its page anew over it (pages never follow a new
    // repository themselves). Without one the step changes nothing.
    using RoleChange = std::function<void(Role)>;
    void onRoleChange(RoleChange change) { _roleChange = std::move(change); }

    // The clock to `to` (pinned); the repository hears of it at its next notice.
    void moveClock(const QDateTime& to) {
        _now = to;
        pinNow(_now);
    }

    // One settings change as the application makes it: the setting, the look
    // applied (theme, text size, the toolkit's language), then the notice that
    // anything may have changed, which the shell sends every page.
    void settingsStep(PageStep kind) {
        AppSettings& s = AppSettings::instance();
        _settingsChanged = true;
        if (s.translations().empty()) {
            // The shipped tables, so that another language shows other texts.
            s.setSettingsDir(tempDir(QStringLiteral("page_steps_settings")));
            s.setAssetsDir(sourcePath(QStringLiteral("app/assets")));
            s.load();
        }
        switch (kind) {
        case PageStep::language: s.setLang(s.lang() == "de" ? "en" : s.lang() == "en" ? "fi" : "de"); break;
        case PageStep::units:
            s.setUnits(s.units() == "us" ? "metric" : "us");
            if (pick(3) == 0) s.setTempUnit(s.tempUnit() == "auto" ? "c" : "auto");
            break;
        case PageStep::theme: s.setTheme(currentThemeDark() ? ThemeMode::light : ThemeMode::dark); break;
        default: s.setTextScale(s.zoom() == 1.0 ? 1.15 : s.zoom() == 1.15 ? 1.3 : 1.0); break;
        }
        applyZelvTheme(s.themeMode() == ThemeMode::dark ? ThemeMode::dark : ThemeMode::light, s.zoom());
        applyQtLanguage(s.lang());
        QCoreApplication::processEvents();
        Changes everything;
        everything.all = true;
        emit repo().changed();
        emit repo().changes(everything);
    }

    // Reads the whole local store again, as the repository does when it starts.
    void reload() {
        repo().start();
        [[maybe_unused]] auto stopped = repo().stop();
    }

private:
    int pick(int n) { return static_cast<int>(_rng() % static_cast<unsigned>(std::max(1, n))); }
    std::string iso(const QDate& d) const { return d.toString(Qt::ISODate).toStdString(); }
    std::string freshId(const char* prefix) { return std::string(prefix) + std::to_string(++_ids) + "x" + std::to_string(pick(1000)); }

    // The collections the steps copy, change and remove documents of.
    static const std::vector<std::string>& touched() {
        static const std::vector<std::string> colls = {"dogs",      "care",   "observations", "medLog",  "tasks",   "trainings", "equipment",
                                                       "messages",  "events", "notes",        "absences", "leaveRequests", "pens", "brPlans",
                                                       "brPups",    "brLit",  "races",        "raceDogs", "contacts", "opStatus", "quicknotes"};
        return colls;
    }
    const DocMap& docsOf(const std::string& coll) { return coll == "dogs" ? repo().dogs() : repo().collection(coll); }
    std::vector<std::string> present() {
        std::vector<std::string> out;
        for (const auto& c : touched())
            if (!docsOf(c).empty()) out.push_back(c);
        return out;
    }
    std::string anyOf(const std::vector<std::string>& v) { return v.empty() ? std::string() : v[std::size_t(pick(int(v.size())))]; }
    const DocMap::value_type* anyDoc(const DocMap& m) {
        if (m.empty()) return nullptr;
        auto it = m.begin();
        std::advance(it, pick(int(m.size())));
        return &*it;
    }
    // A visible change of a document: its day moved, its name or title, its status.
    Doc changed(Doc d) {
        if (d.contains("date") && d["date"].is_string() && d["date"].get<std::string>().size() == 10)
            d["date"] = iso(today().addDays(pick(7) - 3));
        if (d.contains("name") && d["name"].is_string()) d["name"] = "R" + std::to_string(pick(90)) + " " + d["name"].get<std::string>().substr(0, 12);
        if (d.contains("title") && d["title"].is_string()) d["title"] = "Fern " + std::to_string(pick(50));
        if (d.contains("done")) d["done"] = pick(2) == 0;
        if (d.contains("text") && d["text"].is_string()) d["text"] = "von fern " + std::to_string(pick(50));
        return d;
    }

    // More than a notice lists, in one collection: copies of its documents, some changes and removals.
    void manyIds() {
        const std::string coll = anyOf(present());
        if (coll.empty()) return;
        const int n = 66 + pick(20);
        for (int i = 0; i < n; ++i) {
            const auto* d = anyDoc(docsOf(coll));
            if (!d) break;
            const std::string id = d->first;
            const Doc copy = changed(d->second);
            if (coll == "dogs") {
                if (i % 7 == 3) repo().patch("dogs", id, Doc{{"name", "Viele " + std::to_string(i)}});
                else repo().save(std::nullopt, copy);
            } else if (i % 9 == 4) {
                repo().removeDoc(coll, id);
            } else if (i % 5 == 2) {
                repo().put(coll, id, copy);
            } else {
                repo().add(coll, copy);
            }
        }
    }

    // Writes the server's version of `coll` into the store, as a pull does, keeping what still waits to be sent.
    void applyRemote(const std::string& coll, const DocMap& docs) { repo().store()->applyRemote(coll, docs, {}); }

    // A second machine's work: several collections, dogs among them most times; now and then more than a notice lists.
    void remotePull() {
        auto colls = present();
        if (colls.empty()) return;
        std::vector<std::string> chosen;
        if (pick(3) != 0) chosen.push_back("dogs");
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            const std::string c = anyOf(colls);
            if (std::find(chosen.begin(), chosen.end(), c) == chosen.end()) chosen.push_back(c);
        }
        const bool many = pick(4) == 0;
        for (const auto& coll : chosen) {
            DocMap server = docsOf(coll);
            const int n = many ? 70 + pick(10) : 1 + pick(4);
            for (int i = 0; i < n && !server.empty(); ++i) {
                const auto* d = anyDoc(server);
                const std::string id = d->first;
                switch (pick(4)) {
                case 0: server.erase(id); break;
                case 1: server[id] = changed(d->second); break;
                default: server[freshId("rm")] = changed(d->second); break;
                }
            }
            applyRemote(coll, server);
        }
        reload();
    }

    // Half of one or two collections, or all of one, removed on the server.
    void remoteDeletes() {
        auto colls = present();
        for (int i = 0, n = 1 + pick(2); i < n && !colls.empty(); ++i) {
            const std::string coll = anyOf(colls);
            DocMap server = docsOf(coll);
            if (pick(3) == 0) server.clear();
            else
                for (auto it = server.begin(); it != server.end();) it = pick(2) ? server.erase(it) : std::next(it);
            applyRemote(coll, server);
            colls.erase(std::find(colls.begin(), colls.end(), coll));
        }
        reload();
    }

    // A backup taken earlier written back as the backup page does; now and then a new backup is taken instead.
    void restore() {
        if (pick(4) == 0) {
            _backup = backup::makeBackup(repo(), "manual", {}, _now);
            return;
        }
        backup::RestorePlan plan = backup::planRestore(_backup.data, repo().allData());
        repo().restoreDocs(std::move(plan.items));
        repo()._changed();
    }

    // Every collection emptied in the store and read again; then the documents put back and read again.
    void wipeReload(const Check& check, const std::string& what) {
        std::vector<std::pair<std::string, DocMap>> kept;
        kept.emplace_back("dogs", repo().dogs());
        for (const auto& name : DogRepository::collectionNames()) kept.emplace_back(name, repo().collection(name));
        for (const auto& [coll, docs] : kept) applyRemote(coll, {});
        reload();
        settle();
        check(what + " wiped");
        if (::testing::Test::HasFatalFailure()) return;
        for (const auto& [coll, docs] : kept) applyRemote(coll, docs);
        reload();
    }

    // One to four midnights, each a few seconds past; the page is compared at each.
    void midnights(const Check& check, const std::string& what) {
        const int n = 1 + pick(4);
        for (int i = 0; i < n; ++i) {
            moveClock(QDateTime(today().addDays(1), QTime(0, 0, 5 + pick(50))));
            if (i + 1 == n) break;
            settle();
            check(what + " night " + std::to_string(i + 1));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    // Another role than the one the member has now.
    void changeRole() {
        if (!_roleChange) return;
        static const Role roles[] = {Role::admin, Role::kennelmanager, Role::guide, Role::doghandler, Role::guidehandler, Role::vet};
        const Role now = repo().membership().role;
        Role next = now;
        while (next == now) next = roles[pick(int(std::size(roles)))];
        _roleChange(next);
    }

    std::function<DogRepository&()> _repo;
    RoleChange _roleChange;
    Write _write;
    std::mt19937 _rng;
    QDateTime _start, _now;
    backup::Backup _backup;
    int _ids = 0;
    bool _settingsChanged = false;
};

}  // namespace zelvori::tests
