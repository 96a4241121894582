// Synchronisation against the in-process cloud emulator: sends a queue of
// writes, then pulls a kennel of many documents into a fresh store.
// Usage: sync_bench [writes] [documents]

#include "cloud_emulator.h"
#include "http_server.h"

#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "testing/bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

QCoro::Task<> bench(int writes, int documents, int* status) {
    const std::string apiKey = "bench-key";
    emulator::CloudEmulator emu(emulator::CloudEmulator::Options{apiKey, {}});
    emulator::HttpServer server([&emu](const emulator::HttpRequest& r) { return emu.handle(r); });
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
        co_await repo.sync();
        const qint64 ms = t.elapsed();
        std::printf("send %d queued writes: %lld ms (%.2f ms each), pending afterwards %lld, refused %lld\n", writes,
                    static_cast<long long>(ms), double(ms) / std::max(1, writes), static_cast<long long>(repo.pending()),
                    static_cast<long long>(repo.rejected()));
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
    *status = 0;
}

QCoro::Task<> runAll(int writes, int documents, int* status) {
    co_await bench(writes, documents, status);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int writes = tests::benchArg(argc, argv, 1, 1000, 0);
    const int documents = tests::benchArg(argc, argv, 2, 10000, 0);
    int status = 1;
    auto task = runAll(writes, documents, &status);
    if (!task.isReady()) app.exec();
    return status;
}
