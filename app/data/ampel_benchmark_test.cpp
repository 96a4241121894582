// Not a timed test: prints how long the traffic light of every dog takes over
// the benchmark kennel (five years of health records). Run with
// --gtest_also_run_disabled_tests --gtest_filter='*AmpelBenchmark*'.
// ampel_bench (scripts/bench.sh) gives the fuller picture.
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/health.h"
#include "testing/bench_kennel.h"
#include "testing/test_support.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>

using namespace zelvori;

TEST(AmpelBenchmark, DISABLED_FullListOf200DogsWithFiveYears) {
    const QDateTime at(QDate(2025, 6, 15), QTime(10, 0));
    pinNow(at);
    const QString dir = tests::tempDir("ampel_bench");
    auto store = LocalStore::open("k1", "u1", dir);
    const auto kennel = tests::benchKennel(at.date());
    for (const auto& [coll, docs] : kennel.collections) store->applyRemote(coll, docs, {});

    Membership m;
    m.role = Role::admin;
    m.active = true;
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    repo.stop();

    QElapsedTimer timer;
    int red = 0;
    const int rounds = 3;
    timer.start();
    for (int r = 0; r < rounds; ++r)
        for (const auto& [id, dog] : repo.dogs()) red += repo.ampelFor(id).level == health::Ampel::red;
    const double perList = static_cast<double>(timer.nsecsElapsed()) / 1e6 / rounds;
    std::cout << "ampelFor over " << repo.dogs().size() << " dogs, " << kennel.documents() << " documents: " << perList
              << " ms per full list (" << red / rounds << " red)" << std::endl;
    pinNow(std::nullopt);
}
