#pragma once
// The benchmark kennel: one seeded generator for every benchmark (and for
// tests that want a lived-in kennel). The same arguments give the same kennel.

#include "core/doc.h"

#include <QDate>
#include <cstddef>
#include <map>
#include <string>

namespace zelvori::tests {

struct BenchKennelSize {
    int dogs = 200;
    int years = 5;
    int days = 0;  // when above 0, the records span this many days instead of `years`
    unsigned seed = 7;
};

// The two sizes every page benchmark runs at (the same daily mix): five years
// of 200 dogs (about 51,000 documents) and ten years of 500 (about 243,000).
inline constexpr BenchKennelSize kFiveYearKennel{};
inline constexpr BenchKennelSize kTenYearKennel{.dogs = 500, .years = 10};
// The size scripts/bench.sh asks for through ZELVORI_BENCH_KENNEL: "ten-years"
// gives the ten-year kennel, anything else (or nothing) the five-year one.
BenchKennelSize benchKennelSize();

struct BenchKennel {
    // "dogs" and the collections, id -> document.
    std::map<std::string, DocMap> collections;
    std::size_t documents() const;
};

// A kennel whose records end on `today`: dogs (every second a female, with a
// weight log), a team training every day (twelve dogs with line-up), care
// entries of every type with medication schedules and gives, restrictions
// lifted or not, heats for the females, observations, manual statuses, tasks
// and messages. The default size holds about 50,000 documents.
BenchKennel benchKennel(const QDate& today, const BenchKennelSize& size = {});

}  // namespace zelvori::tests
