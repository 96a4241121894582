// The local cloud with a data file of a ten-year kennel (the benchmark kennel
// at 500 dogs × 10 years) against one with an empty data file: the start, and
// writes as the app sends them (a sign-up, a document commit), interleaved so
// both stores meet the same load of the machine.
// Usage: emulator_bench [writes] [dogs] [years]

#include "cloud_emulator.h"
#include "emulator_store.h"
#include "http_server.h"

#include "core/firebase_rest.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <malloc.h>
#include <memory>

using namespace zelvori;
using emulator::CloudEmulator;

namespace {

const std::string kApiKey = "bench-key";
const std::string kKennel = "kb";
// These tags go into the sign-up addresses, so the same index gives each store's member a
// different e-mail.
const std::string kFull = "full", kEmpty = "empty";

// The benchmark kennel written into a data file the way the emulator keeps it,
// and into `jsonFile` in the emulator's earlier format (written as text, member by member).
std::size_t writeKennel(const QString& file, const QString& jsonFile, const tests::BenchKennelSize& size) {
    const auto kennel = tests::benchKennel(QDate::currentDate(), size);
    emulator::StoreFile store(file);
    QFile json(jsonFile);
    json.open(QIODevice::WriteOnly);
    json.write(R"({"accounts":[],"refreshTokens":{},"docs":{)");
    // All documents are put between this begin and the commit below the loop, while the JSON text
    // grows alongside in the same pass, so both files hold the same documents.
    store.begin();
    std::size_t n = 0;
    const std::string time = "2025-01-01T00:00:00.000000Z";
    for (const auto& [coll, docs] : kennel.collections)
        for (const auto& [id, doc] : docs) {
            // The typed fields are dumped once and used for both files. In the JSON entry they are
            // spliced in unquoted because they are JSON already, while the path is plain text and
            // goes through dump() to be quoted and escaped.
            const std::string path = "kennels/" + kKennel + "/" + coll + "/" + id, fields = emulator::fieldsToTyped(doc).dump();
            store.putDoc(path, fields, time, time);
            // The comma goes before each entry but the first (n is 0 there), so the hand-built
            // object needs no trimming before it is closed.
            const std::string entry = (n ? "," : "") + nlohmann::json(path).dump() + R"(:{"fields":)" + fields + R"(,"createTime":")" + time +
                                      R"(","updateTime":")" + time + R"("})";
            json.write(entry.data(), qint64(entry.size()));
            ++n;
        }
    // These microseconds are the same instant as `time`, midnight UTC on 1 January 2025, and the
    // JSON ending repeats them. Change all three together.
    store.setLastMicros(1735689600000000LL);
    store.commit();
    json.write(R"(},"removedAuthors":{},"lastMicros":1735689600000000})");
    return n;
}

// One emulator on a data file, served on a free port.
struct Cloud {
    // The server's handler calls into `emu` through `this`. Declared first, `emu` is destroyed
    // after the server, and a Cloud must stay at its address while it serves.
    std::unique_ptr<CloudEmulator> emu;
    std::unique_ptr<emulator::HttpServer> server;
    std::unique_ptr<FirebaseRest> admin;
    std::vector<double> signUps, commits;

    explicit Cloud(const QString& file)
        : emu(std::make_unique<CloudEmulator>(CloudEmulator::Options{kApiKey, file, {}})),
          server(std::make_unique<emulator::HttpServer>([this](const emulator::HttpRequest& r) { return emu->handle(r); })) {
        // Port 0 lets the system pick a free one. client() asks the server for that port, so
        // listening has to come first.
        server->listen(QHostAddress::LocalHost, 0);
        admin = client();
    }
    std::unique_ptr<FirebaseRest> client() const {
        return std::make_unique<FirebaseRest>(CloudSettings::forEmulator("http://127.0.0.1:" + std::to_string(server->port()), kApiKey, "bench"));
    }
};

// A training as the app writes one: a team's run with its line-up.
Doc training(int i, const std::string& by) {
    Doc dogs = Doc::array(), positions = Doc::array();
    for (int d = 0; d < 12; ++d) {
        dogs.push_back("d" + std::to_string((i + d) % 500));
        // Dogs are paired by integer division: d = 0 and 1 give position 1 left and right, d = 11
        // gives position 6 right. The ids wrap at 500, so i = 499 starts with d499 and goes on
        // with d0.
        positions.push_back({{"dogId", "d" + std::to_string((i + d) % 500)}, {"pos", d / 2 + 1}, {"side", d % 2 ? "R" : "L"}});
    }
    return {{"date", "2026-01-15"}, {"kind", "Training"}, {"status", "done"}, {"createdBy", by}, {"teamName", "Team Nord"},
            {"dogIds", dogs}, {"positions", positions}, {"distKm", 24.5}, {"durationMin", 95}, {"resultNote", "Gute Spur, ruhige Hunde"}};
}

// The heap this process holds, in kB.
long heapKb() {
    const struct mallinfo2 m = mallinfo2();
    // Adds the bytes in use inside malloc's arenas to those it mapped separately for large blocks,
    // which the first figure leaves out.
    return long((m.uordblks + m.hblkhd) / 1024);
}

struct Figures {
    double median = 0, p99 = 0;
};

// Takes a copy because it sorts. With 800 samples the median is the value at index 400 and p99 the
// one at index 792; no samples give zeros.
Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

void printWrite(const char* what, const std::vector<double>& full, const std::vector<double>& empty) {
    const Figures f = figures(full), e = figures(empty);
    std::printf("%s, ten years vs empty: median %.2f ms vs %.2f (%.2fx), p99 %.2f ms vs %.2f (%.2fx; goal <= 2x)\n", what, f.median, e.median,
                f.median / std::max(e.median, 1e-9), f.p99, e.p99, f.p99 / std::max(e.p99, 1e-9));
}

QCoro::Task<> write(Cloud& cloud, int i, const std::string& tag) {
    QElapsedTimer t;
    // A separate client signs up, so the admin client keeps the session its commit below depends
    // on.
    auto member = cloud.client();
    std::string email = "member" + std::to_string(i) + "-" + tag + "@example.org", password = "secret1";
    // Built before the clock starts, so making the document is not timed. `createdBy` is the uid
    // of the admin who commits it, which requires the admin to be signed in by now.
    std::vector<CommitWrite> writes{CommitWrite{training(i, cloud.admin->uid()), "kennels/" + kKennel + "/trainings/bench" + std::to_string(i), std::nullopt, true}};
    t.start();
    co_await member->signUp(std::move(email), std::move(password));
    cloud.signUps.push_back(tests::benchMs(t));
    // Restarted so that the commit's time leaves out the sign-up.
    t.restart();
    co_await cloud.admin->commit(std::move(writes));
    cloud.commits.push_back(tests::benchMs(t));
}

QCoro::Task<> bench(int writes, tests::BenchKennelSize size, int* status) {
    // Declared before the emulators, so the directory and its data files are removed after those
    // using them are gone.
    QTemporaryDir dir;
    const QString fullFile = dir.filePath("ten-years.db"), emptyFile = dir.filePath("empty.db"), jsonFile = dir.filePath("ten-years.json");
    QElapsedTimer t;
    t.start();
    const std::size_t documents = writeKennel(fullFile, jsonFile, size);
    std::printf("data file: %zu documents of %d dogs over %d years, %.0f MB (as JSON %.0f MB), written in %.0f ms\n", documents, size.dogs,
                size.years, double(QFileInfo(fullFile).size()) / 1e6, double(QFileInfo(jsonFile).size()) / 1e6, tests::benchMs(t));
    {
        t.restart();
        CloudEmulator emu(CloudEmulator::Options{kApiKey, jsonFile, {}});
        std::printf("first start on the ten-year JSON data file of the earlier format (taken over): %.0f ms, %zu documents\n",
                    tests::benchMs(t), emu.docs("kennels/" + kKennel + "/dogs/").size());
    }

    std::vector<double> starts;
    long held = 0;
    for (int round = 0; round < 3; ++round) {
        const long before = heapKb();
        t.restart();
        CloudEmulator emu(CloudEmulator::Options{kApiKey, fullFile, {}});
        starts.push_back(tests::benchMs(t));
        // Read while this round's emulator is still alive; it is destroyed at the end of the
        // round. The printed size is therefore the last round's, while the start time is the
        // median of all three.
        held = heapKb() - before;
    }
    std::printf("emulator start, ten-year data file: %.0f ms median of 3 (goal <= 2000 ms), holding %.0f MB\n", tests::benchMedian(starts),
                double(held) / 1024);

    Cloud full(fullFile), empty(emptyFile);
    for (Cloud* c : {&full, &empty}) {
        c->emu->createAccount("admin@example.org", "secret1");
        std::string email = "admin@example.org", password = "secret1";
        co_await c->admin->signIn(std::move(email), std::move(password));
        // The member document's path contains the uid, which the client has once signed in, so the
        // order is account, sign-in, member document.
        c->emu->seed("kennels/" + kKennel + "/members/" + c->admin->uid(), {{"role", "admin"}, {"active", true}});
    }
    // Warm-up, then the two stores in turn.
    for (int i = 0; i < 5; ++i) {
        // Negative indexes (-1 to -5) keep the warm-up's e-mails and document paths apart from the
        // measured ones, which count from 0.
        co_await write(full, -1 - i, kFull);
        co_await write(empty, -1 - i, kEmpty);
    }
    // Drops the warm-up's times; its accounts and documents stay in both stores.
    for (Cloud* c : {&full, &empty}) c->signUps.clear(), c->commits.clear();
    // The empty store fills as it goes: with 800 writes it ends with 805 trainings, warm-up
    // included.
    for (int i = 0; i < writes; ++i) {
        co_await write(full, i, kFull);
        co_await write(empty, i, kEmpty);
    }
    printWrite("local-cloud sign-up", full.signUps, empty.signUps);
    printWrite("local-cloud commit", full.commits, empty.commits);
    *status = 0;
}

QCoro::Task<> runAll(int writes, tests::BenchKennelSize size, int* status) {
    try {
        co_await bench(writes, size, status);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "emulator_bench: %s\n", e.what());
    }
    // Queued rather than called directly, so the exit runs from the event loop after this
    // coroutine has returned. It is reached after an exception too, otherwise main would wait
    // forever.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int writes = tests::benchArg(argc, argv, 1, 800);
    tests::BenchKennelSize size;
    size.dogs = tests::benchArg(argc, argv, 2, 500);
    size.years = tests::benchArg(argc, argv, 3, 10);
    // Stays 1 unless bench() reaches its end, so an exception makes the process report failure.
    int status = 1;
    auto task = runAll(writes, size, &status);
    // If the task finished without suspending, there is nothing to wait for and the loop is not
    // entered. Otherwise `size` and `status` live on here until the queued exit ends the loop.
    if (!task.isReady()) app.exec();
    return status;
}
