// Synchronisation against the in-process cloud emulator: sends a queue of
// writes, then pulls a kennel of many documents into a fresh store, then a
// member's first pull of the ten-year benchmark kennel. Sending and the first
// pull are also told against the emulator's own time to answer the same
// requests. Stores are on disk.
// Usage: sync_bench [writes] [documents] [ten-year pull: 1 or 0]

#include "cloud_emulator.h"
#include "http_server.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "policies/repository_rules.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace zelvori;

namespace {

Doc sample(int i) {
    Doc d = Doc::object();
    d["dogId"] = "d" + std::to_string(i % 300);
    d["type"] = "Tierarzt";
    d["date"] = "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
    d["note"] = "Eintrag Nummer " + std::to_string(i) + " mit etwas Text wie im Alltag";
    d["km"] = 12.5 + i % 7;
    d["level"] = i % 3;
    d["restriction"] = i % 5 == 0;
    d["at"] = "2025-03-01T08:15:30.123Z";
    return d;
}

Membership admin() {
    Membership m;
    m.role = Role::admin;
    m.active = true;
    m.name = "Bench";
    return m;
}

// "1.23x the emulator (goal 1.5x)"
std::string againstEmulator(double ms, double emulatorMs, double goal) {
    return writeNumber(emulatorMs > 0 ? ms / emulatorMs : 0, 2) + "x the emulator " + writeNumber(emulatorMs, 0) +
           " ms (goal " + writeNumber(goal, 1) + "x)";
}

// Started as the app starts it (the empty store loaded), without its own first run.
void startQuietly(DogRepository& repo, const std::string& kennel) {
    setKennelId("");
    repo.start();
    setKennelId(kennel);
}

QCoro::Task<> bench(int writes, int documents, bool tenYears, int* status) {
    const std::string apiKey = "bench-key";
    emulator::CloudEmulator emu(emulator::CloudEmulator::Options{apiKey, {}});
    // The emulator's own time: its handling of each request, without the way there and back.
    double emulatorMs = 0;
    emulator::HttpServer server([&emu, &emulatorMs](const emulator::HttpRequest& r) {
        QElapsedTimer t;
        t.start();
        auto answer = emu.handle(r);
        emulatorMs += tests::benchMs(t);
        return answer;
    });
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "emulator cannot listen\n");
        co_return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    FirebaseRest rest(CloudSettings::forEmulator(base, apiKey, "bench"));
    emu.createAccount("bench@example.org", "secret1");
    co_await rest.signIn("bench@example.org", "secret1");
    setKennelId("kb");
    emu.seed("kennels/kb/members/" + rest.uid(), {{"role", "admin"}, {"active", true}});

    QTemporaryDir dir;
    {
        // Sending: the queue is written straight to the store, then one run sends it.
        auto store = LocalStore::open("kb", rest.uid(), dir.path());
        DogRepository repo(&rest, store.get(), admin(), rest.uid(), rest.email());
        repo.setForeground(false);  // no pull in this run
        for (int i = 0; i < writes; ++i) {
            const std::string coll = i % 2 ? "care" : "tasks";
            store->saveLocal(coll, "w" + std::to_string(i), sample(i));
        }
        QElapsedTimer t;
        t.start();
        emulatorMs = 0;
        co_await repo.sync();
        const double ms = tests::benchMs(t);
        std::printf("send %d queued writes: %s ms (%.2f ms each), %s, pending afterwards %lld, refused %lld\n", writes,
                    writeNumber(ms, 0).c_str(), ms / std::max(1, writes), againstEmulator(ms, emulatorMs, 1.5).c_str(),
                    static_cast<long long>(repo.pending()), static_cast<long long>(repo.rejected()));
        co_await repo.stop();
    }

    for (int i = 0; i < documents; ++i) {
        const char* coll = i % 10 < 6 ? "care" : (i % 10 < 8 ? "trainings" : "medLog");
        emu.seed("kennels/kb/" + std::string(coll) + "/p" + std::to_string(i), emulator::Json::parse(sample(i).dump()));
    }
    {
        QTemporaryDir fresh;
        auto store = LocalStore::open("kb", rest.uid(), fresh.path());
        DogRepository repo(&rest, store.get(), admin(), rest.uid(), rest.email());
        startQuietly(repo, "kb");
        QElapsedTimer t;
        t.start();
        co_await repo.sync(true);
        const qint64 ms = t.elapsed();
        std::size_t held = repo.dogs().size();
        for (const auto& [name, docs] : repo.allData())
            if (name != "dogs") held += docs->size();
        std::printf("pull %d documents (full, deep): %lld ms, held afterwards %zu, error \"%s\"\n", documents,
                    static_cast<long long>(ms), held, repo.error().c_str());

        // A second pull with unchanged markers only reads the marker document.
        t.restart();
        co_await repo.sync(true);
        std::printf("forced pull again (full): %lld ms\n", static_cast<long long>(t.elapsed()));
        co_await repo.stop();
    }

    if (tenYears) {
        // Another kennel in the same cloud: the ten-year benchmark kennel, pulled by a member's new machine.
        const auto kennel = tests::benchKennel(QDate(2025, 6, 15), tests::kTenYearKennel);
        for (const auto& [coll, docs] : kennel.collections)
            for (const auto& [id, doc] : docs) emu.seed("kennels/kt/" + coll + "/" + id, emulator::Json::parse(doc.dump()));
        emu.seed("kennels/kt/members/" + rest.uid(), {{"role", "admin"}, {"active", true}});
        setKennelId("kt");
        QTemporaryDir fresh;
        auto store = LocalStore::open("kt", rest.uid(), fresh.path());
        DogRepository repo(&rest, store.get(), admin(), rest.uid(), rest.email());
        startQuietly(repo, "kt");
        QElapsedTimer t;
        t.start();
        emulatorMs = 0;
        co_await repo.sync(true);
        const double ms = tests::benchMs(t);
        std::size_t held = repo.dogs().size();
        for (const auto& [name, docs] : repo.allData())
            if (name != "dogs") held += docs->size();
        // What the pull wrote: the store's file (its log is emptied into it by the next write).
        store->pragmaValue("wal_checkpoint");
        const double storeMb = double(QFileInfo(store->path()).size()) / (1 << 20);
        std::printf("first pull, ten-year kennel: %s ms, %s, %zu of %zu documents held, store %s MB, error \"%s\"\n",
                    writeNumber(ms, 0).c_str(), againstEmulator(ms, emulatorMs, 1.5).c_str(), held, kennel.documents(),
                    writeNumber(storeMb, 1).c_str(), repo.error().c_str());
        co_await repo.stop();
    }
    *status = 0;
}

QCoro::Task<> runAll(int writes, int documents, bool tenYears, int* status) {
    co_await bench(writes, documents, tenYears, status);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Lights, audit entries and gives as the app computes them.
    zelvori::registerRepositoryRules();
    const int writes = tests::benchArg(argc, argv, 1, 1000, 0);
    const int documents = tests::benchArg(argc, argv, 2, 10000, 0);
    const bool tenYears = tests::benchArg(argc, argv, 3, 1, 0) != 0;
    int status = 1;
    auto task = runAll(writes, documents, tenYears, &status);
    if (!task.isReady()) app.exec();
    return status;
}
