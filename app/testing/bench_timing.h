#pragma once
// What every benchmark program does around its measurements: read the clock,
// take the median of the rounds, and fill a store in a scratch folder.

#include "core/doc.h"
#include "core/numbers.h"
#include "core/roles.h"
#include "data/local_store.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sqlite3.h>
#include <vector>

namespace zelvori::tests {

// A benchmark keeps out of the user's data folder from its first line on: the
// settings it resets, the stores it opens and the automatic backup a manager's
// dashboard makes go to the test locations.
inline const bool kBenchDataAside = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

// Milliseconds since `t` was started, below the millisecond too.
inline double benchMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The middle of the rounds (of an even count the upper one); 0 for none.
inline double benchMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Command-line argument `index` as a whole number, at least `least`; `fallback`
// when it is missing or no whole number.
inline int benchArg(int argc, char** argv, int index, int fallback, int least = 1) {
    const auto n = argc > index ? readInteger(argv[index]) : std::nullopt;
    return n ? static_cast<int>(std::clamp<long long>(*n, least, 1'000'000'000)) : fallback;
}

// The rounds asked for on the command line (at least one), else `fallback`.
inline int benchRounds(int argc, char** argv, int fallback) { return std::min(benchArg(argc, argv, 1, fallback), 1'000'000); }

// Every row of the store read and parsed, nothing kept; milliseconds.
inline double benchBareRead(const QString& path) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT coll, id, json FROM docs", -1, &st, nullptr);
    long long keys = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        const int len = sqlite3_column_bytes(st, 2);
        keys += static_cast<long long>(Doc::parse(p, p + len).size());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (keys < 0) std::printf("?");
    return benchMs(t);
}

// Said behind a time that does not fit in one frame.
inline const char* benchFrameNote(double ms) { return ms > 16 ? "  (over one 16 ms frame)" : ""; }

// A store in `dir` holding `collections` as if the server had sent them;
// `documents` is told how many were written.
inline std::unique_ptr<LocalStore> benchStore(const QString& dir, const std::map<std::string, DocMap>& collections,
                                              std::size_t* documents = nullptr) {
    auto store = LocalStore::open("bench", "u1", dir);
    std::size_t written = 0;
    for (const auto& [coll, docs] : collections) {
        store->applyRemote(coll, docs, {});
        written += docs.size();
    }
    if (documents) *documents = written;
    return store;
}

// An active member of the kennel in `role`.
inline Membership benchMember(Role role = Role::admin, std::string name = {}) {
    Membership m;
    m.role = role;
    m.active = true;
    m.name = std::move(name);
    return m;
}

}  // namespace zelvori::tests
