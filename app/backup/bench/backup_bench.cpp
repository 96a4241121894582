// Making and restoring a backup of the benchmark kennel at both sizes, each
// against plain JSON over the same bytes: making against a plain dump,
// restoring (read, check, plan, write into an empty store) against a plain
// parse plus the store's own write of the documents. Stores are on disk.
// Usage: backup_bench [ten years: 1 or 0]

#include "backup/backup.h"
#include "core/numbers.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "policies/repository_rules.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace zelvori;

namespace {

std::string ms(double v) { return writeNumber(v, 0); }
// A base of zero gives a factor of 0 instead of a division by zero.
std::string times(double v, double base) { return writeNumber(base > 0 ? v / base : 0, 2) + "x"; }

// Each block opens its own store in its own directory and closes it at the end; only the backup
// text passes from making to restoring.
void bench(const char* name, const tests::BenchKennelSize& size) {
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    QTemporaryDir dir;
    const auto kennel = tests::benchKennel(at.date(), size);
    std::string text;
    double make = 0, dump = 0;
    {
        auto store = tests::benchStore(dir.path() + "/from", kennel.collections);
        DogRepository repo(nullptr, store.get(), tests::benchMember(), "u1");
        repo.start();
        repo.stop();
        // The clock starts after the repository has been opened and started, so loading the store
        // does not count as making the backup.
        QElapsedTimer t;
        t.start();
        text = backup::backupFile(repo, "manual", {}, at).text;
        make = tests::benchMs(t);
    }
    {
        // Parsed before the clock starts, so only the dump is timed.
        const nlohmann::json plain = nlohmann::json::parse(text);
        QElapsedTimer t;
        t.start();
        const std::string again = plain.dump();
        dump = tests::benchMs(t);
        // Plain json sorts its keys, so the two texts may differ in order but should match in
        // length. Another length means the two timings do not cover the same bytes.
        if (again.size() != text.size()) std::printf("(plain dump differs in size: %zu, %zu)\n", again.size(), text.size());
    }
    std::printf("backup make, %s: %s ms for %zu documents (%.1f MB), %s plain dump %s ms (goal 2x)\n", name,
                ms(make).c_str(), kennel.documents(), double(text.size()) / 1e6, times(make, dump).c_str(), ms(dump).c_str());
    std::fflush(stdout);

    double restore = 0, parse = 0, write = 0;
    std::size_t written = 0;
    {
        // An empty store, so the plan finds each document missing and the restore has to write
        // them.
        auto store = LocalStore::open("bench", "u1", dir.path() + "/to");
        DogRepository repo(nullptr, store.get(), tests::benchMember(), "u1");
        repo.start();
        repo.stop();
        QElapsedTimer t;
        t.start();
        auto read = backup::readBackup(text);
        // validateBackup returns a message on refusal, so a set value means failure here.
        if (!read || backup::validateBackup(*read)) {
            std::printf("backup restore, %s: the backup does not read back\n", name);
            return;
        }
        backup::RestorePlan plan = backup::planRestore(std::move(read->data), repo.allData());
        // Taken before the items are moved into restoreDocs, after which the plan no longer has
        // them.
        written = plan.items.size();
        repo.beginRestore();
        repo.restoreDocs(std::move(plan.items));
        repo.endRestore();
        // Called inside the timed span, so its cost is part of the restore figure.
        repo._changed();
        restore = tests::benchMs(t);
    }
    {
        QElapsedTimer t;
        t.start();
        const nlohmann::json plain = nlohmann::json::parse(text);
        parse = tests::benchMs(t);
        if (!plain.is_object()) std::printf("?");
    }
    {
        std::vector<DocWrite> docs;
        for (const auto& [coll, byId] : kennel.collections)
            for (const auto& [id, doc] : byId) docs.push_back({coll, id, doc});
        // The pointers are taken once docs is complete; growing the vector afterwards could move
        // its elements and leave them dangling. Both lists are built before the clock starts, so
        // the timing covers saveLocalAll alone.
        std::vector<const DocWrite*> writes;
        for (const auto& w : docs) writes.push_back(&w);
        auto store = LocalStore::open("bench", "u1", dir.path() + "/plain");
        QElapsedTimer t;
        t.start();
        store->saveLocalAll(writes);
        write = tests::benchMs(t);
    }
    // The factor compares the restore with parse and write together: 800 ms against 100 + 300 ms
    // is a factor of 2, just at the goal.
    std::printf("backup restore, %s: %s ms for %zu documents, %s plain parse %s + store write %s ms (goal 2x)\n", name,
                ms(restore).c_str(), written, times(restore, parse + write).c_str(), ms(parse).c_str(), ms(write).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    // Only a 0 skips the larger kennel.
    const bool tenYears = tests::benchArg(argc, argv, 1, 1, 0) != 0;
    bench("five years", tests::kFiveYearKennel);
    if (tenYears) bench("ten years", tests::kTenYearKennel);
    return 0;
}
