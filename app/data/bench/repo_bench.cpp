// Loads a store of 50,000 documents into a repository and sets the time
// beside that of a bare SELECT with JSON parsing of the same rows.
// Usage: repo_bench [documents]

#include "data/dog_repository.h"
#include "policies/repository_rules.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace zelvori;

namespace {

// One collection's share of the seeded documents. The parts add up to 1, and the last row's part
// must differ from all others, because seed() recognises that row by its value and gives it the
// remainder.
struct Share {
    const char* coll;
    double part;
};

// A kennel's mix: mostly health records and trainings, a few hundred dogs.
const Share kShares[] = {{"dogs", 0.006}, {"care", 0.40}, {"medLog", 0.20}, {"trainings", 0.10},
                         {"observations", 0.10}, {"haudit", 0.194}};

Doc sample(const std::string& coll, int i) {
    Doc d = Doc::object();
    d["dogId"] = "d" + std::to_string(i % 300);
    d["type"] = coll == "care" ? "Tierarzt" : coll;
    d["date"] = "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
    d["note"] = "Eintrag Nummer " + std::to_string(i) + " mit etwas Text wie im Alltag";
    d["km"] = 12.5 + i % 7;
    d["level"] = i % 3;
    d["restriction"] = i % 5 == 0;
    d["createdBy"] = "u1";
    d["byName"] = "Anna";
    d["at"] = "2025-03-01T08:15:30.123Z";
    if (coll == "trainings") d["dogIds"] = Doc::array({"d1", "d2", "d3", "d4", "d5", "d6"});
    return d;
}

// Writes straight into the database file, past the repository. The docs table must exist already,
// so main opens and closes a LocalStore on the same path first.
void seed(const QString& path, int total) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // One transaction around all rows; otherwise SQLite would commit each insert separately, which
    // is far slower.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO docs(coll,id,json) VALUES(?,?,?)", -1, &st, nullptr);
    int n = 0;
    for (const auto& share : kShares) {
        // For 50,000 documents the shares give 300, 20,000, 10,000, 5,000 and 5,000 rows, and
        // haudit takes the remaining 9,700. Rounding down therefore never loses a document.
        const int count = share.part == kShares[std::size(kShares) - 1].part ? total - n : static_cast<int>(total * share.part);
        for (int i = 0; i < count; ++i, ++n) {
            const std::string coll = share.coll;
            const std::string id = coll.substr(0, 1) + std::to_string(100000 + i);
            const std::string json = sample(coll, i).dump();
            sqlite3_bind_text(st, 1, coll.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, json.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Every row read and parsed, nothing kept.
long long bareSelect(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT coll, id, json FROM docs", -1, &st, nullptr);
    long long keys = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The text is fetched before its length, so the length is that of the UTF-8 form. The
        // pointer holds only until the next step.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        const int len = sqlite3_column_bytes(st, 2);
        Doc doc = Doc::parse(p, p + len);
        keys += static_cast<long long>(doc.size());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int total = tests::benchArg(argc, argv, 1, 50'000);
    QTemporaryDir dir;
    QString path;
    {
        auto store = LocalStore::open("bench", "u1", dir.path());
        path = store->path();
    }
    seed(path, total);

    const int rounds = 5;
    std::vector<double> bare, repo;
    size_t held = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        bareSelect(path);
        bare.push_back(tests::benchMs(t));

        auto store = LocalStore::open("bench", "u1", dir.path());
        Membership m;
        m.role = Role::admin;
        DogRepository repository(nullptr, store.get(), m, "u1");
        // Restarted here so that opening the store stays out of the measured time.
        t.restart();
        repository.start();
        repo.push_back(tests::benchMs(t));
        repository.stop();
        // Assigned anew each round, so the last round's count is printed. Dogs are counted here
        // and skipped below, so they count once.
        held = repository.dogs().size();
        for (const auto& [name, map] : repository.allData())
            if (name != "dogs") held += map->size();
    }
    // Once sorted, index 5 / 2 = 2 is the median of the five rounds and index 0 the best.
    std::sort(bare.begin(), bare.end());
    std::sort(repo.begin(), repo.end());
    std::printf("documents: %zu (%d rounds, median / best)\n", held, rounds);
    std::printf("bare SELECT + JSON parse: %.1f ms / %.1f ms\n", bare[rounds / 2], bare[0]);
    std::printf("repository start (load) : %.1f ms / %.1f ms\n", repo[rounds / 2], repo[0]);
    return 0;
}
