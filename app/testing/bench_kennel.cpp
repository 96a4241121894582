/*
 * Builds a complete, repeatable set of kennel documents in memory from one seeded random
 * generator. It first writes each dog with its weight log, care entries, observations and manual
 * statuses, then goes through the days adding trainings, tasks and messages. Every date is an
 * offset from the first day of the span, so the data moves with the given day. All draws come from
 * one sequence, so adding, removing or reordering a draw changes everything generated after it.
 */
#include "testing/bench_kennel.h"

#include "core/ids.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string_view>

namespace zelvori::tests {

std::size_t BenchKennel::documents() const {
    std::size_t n = 0;
    for (const auto& [coll, docs] : collections) n += docs.size();
    return n;
}

namespace {

// prefix + number; "text" + std::to_string(n) trips a false -Wrestrict of GCC 12 at -O3.
std::string benchName(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

}  // namespace

BenchKennelSize benchKennelSize() {
    const char* asked = std::getenv("ZELVORI_BENCH_KENNEL");
    // The null check must come first, since a string_view cannot be built from a null pointer.
    // Only the exact text selects the larger kennel.
    return asked && std::string_view(asked) == "ten-years" ? kTenYearKennel : kFiveYearKennel;
}

BenchKennel benchKennel(const QDate& today, const BenchKennelSize& size) {
    BenchKennel out;
    auto& colls = out.collections;
    // Plain modulo instead of a distribution: the same kennel with every standard library.
    std::mt19937 rng(size.seed);
    // Gives 0 to n - 1. For n of 0 or less it returns 0 without using up a draw.
    auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // With days set to 30 the first day is today minus 29, so the span is exactly 30 days
    // including today.
    const QDate first = size.days > 0 ? today.addDays(1 - size.days) : today.addYears(-size.years);
    const int span = static_cast<int>(first.daysTo(today)) + 1;
    // Records per dog grow with the span: so many a year, at least one.
    auto perDog = [span](int perYear) { return std::max(1, perYear * span / 365); };
    auto day = [&](int offset) { return isoDay(first.addDays(offset)); };
    // The offset may lie past the span, as with follow-up entries, and then gives a time after
    // today.
    auto stamp = [&](int offset, int hour = 8) {
        return day(offset) + "T" + (hour < 10 ? "0" : "") + std::to_string(hour) + ":00:00.000Z";
    };
    auto dogId = [](int d) { return benchName("d", d); };
    const char* meds[] = {"Schmerzmittel", "Antibiotikum", "Entwurmung", "Sonstige"};

    for (int d = 0; d < size.dogs; ++d) {
        const std::string dog = dogId(d);
        const bool female = d % 2 == 1;
        Doc weights = Doc::array();
        // About 20 over five years; a short span still gives one, which the dog's current weight
        // relies on below.
        const int weighings = perDog(4);
        for (int w = 0; w < weighings; ++w) {
            // Spread evenly and rising, so the last element of the log is the newest weighing.
            const int o = span * w / weighings;
            weights.push_back({{"id", dog + benchName("_w", w)}, {"date", day(o)},
                               {"value", std::to_string(22 + pick(8)) + "." + std::to_string(pick(10))}, {"by", "u1"}});
        }
        // The birth day falls in the first half of the span, and the weight repeats the last log
        // entry so the two agree.
        colls["dogs"][dog] = {{"name", benchName("Hund ", d)}, {"gender", female ? "Hündin" : "Rüde"},
                              {"status", "Aktiv"}, {"birth", day(pick(span / 2))}, {"weightLog", weights},
                              {"weight", weights.back()["value"]}};

        for (int i = 0, n = perDog(16); i < n; ++i) {
            const int o = pick(span);
            // Only the last weeks hold what is still open; older matters are closed.
            const bool recent = o >= span - 60;
            const std::string id = dog + benchName("_c", i);
            Doc c = {{"dogId", dog}, {"date", day(o)}, {"at", stamp(o)}, {"recurrence", "none"}, {"note", "Eintrag"}};
            // The five types take equal turns; within a type, further remainders of i choose the
            // variants.
            switch (i % 5) {
                case 0:
                    c["type"] = "Verletzung";
                    // Among recent injuries one in four, with i at 0, 20, 40 and so on, stays
                    // open; all others get a closing event three days later.
                    if (!recent || i % 20 != 0)
                        colls["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "resolved"}, {"at", stamp(o + 3)}};
                    break;
                case 1:
                    c["type"] = "Medikament";
                    c["recurrence"] = "daily";
                    // Start and end both count, so the schedule covers five days, matching the
                    // five doses logged below.
                    c["endDate"] = day(o + 4);
                    c["time"] = "08:00";
                    c["medCategory"] = meds[i % 4];
                    if (i % 4 == 3) c["medName"] = "Salbe";
                    // For one in three recent medications only four doses are logged, which leaves
                    // the last day open. The day is part of the key, so each day keeps its own
                    // record.
                    for (int g = 0; g < (recent && i % 15 == 1 ? 4 : 5); ++g)
                        colls["medLog"]["mg_" + id + "_" + day(o + g)] = {{"dogId", dog}, {"careId", id}, {"date", day(o + g)},
                                                                          {"at", stamp(o + g, 9)}, {"givenByName", "Anna"}};
                    break;
                case 2:
                    if (female) {
                        c["type"] = "Läufigkeit";
                        c["heatEnd"] = day(o + 20);
                        c["heatEndKind"] = recent ? "expected" : "confirmed";
                    } else {
                        c["type"] = "Impfung";
                    }
                    break;
                case 3:
                    c["type"] = "Tierarzt";
                    c["restriction"] = i % 10 == 3;
                    // Every second vet visit carries a restriction. A recent one with i at 3, 33,
                    // 63 and so on keeps it; the others are lifted after five days.
                    if (i % 10 == 3 && (!recent || i % 30 != 3))
                        colls["careEvents"][id + "_e"] = {{"dogId", dog}, {"careId", id}, {"kind", "lifted"}, {"at", stamp(o + 5)}};
                    break;
                default:
                    c["type"] = "Fütterung";
                    break;
            }
            colls["care"][id] = c;
        }
        for (int i = 0, n = perDog(8); i < n; ++i) {
            const int o = pick(span);
            // Observations from the last 14 days stay unresolved.
            Doc obs = {{"dogId", dog}, {"text", "hinkt"}, {"at", stamp(o)}, {"date", day(o)}, {"resolved", o < span - 14}};
            if (i % 4 == 0) obs["severity"] = "problem";
            colls["observations"][dog + benchName("_o", i)] = obs;
        }
        for (int i = 0, n = perDog(2); i < n; ++i) {
            const int o = pick(span);
            // Every third status has a null level and the others have 0. Both branches are wrapped
            // in Doc so that the conditional has a single type.
            colls["opStatus"][dog + benchName("_s", i)] = {
                {"dogId", dog}, {"level", i % 3 ? Doc(0) : Doc()}, {"warnings", Doc::array()}, {"at", stamp(o)}};
        }
    }

    for (int t = 0; t < span; ++t) {
        Doc ids = Doc::array();
        // Dogs are drawn with repetition, so the same one can appear twice in a training. Without
        // dogs the list stays empty.
        for (int k = 0; k < 12 && size.dogs > 0; ++k) ids.push_back(dogId(pick(size.dogs)));
        Doc lineUp = {{"leaderL", ids.size() > 0 ? ids[0] : Doc("")}, {"leaderR", ids.size() > 1 ? ids[1] : Doc("")},
                     {"swingL", ""}, {"swingR", ""}, {"team", Doc::array()}};
        // Of twelve dogs, 0 and 1 lead, 2 to 9 form four pairs, and 10 and 11 are left for the
        // wheel places. Adding to k instead of subtracting from the size keeps the unsigned
        // comparison correct for an empty list.
        for (std::size_t k = 2; k + 3 < ids.size(); k += 2) lineUp["team"].push_back({{"l", ids[k]}, {"r", ids[k + 1]}});
        lineUp["wheelL"] = ids.size() > 1 ? ids[ids.size() - 2] : Doc("");
        lineUp["wheelR"] = ids.size() > 0 ? ids[ids.size() - 1] : Doc("");
        colls["trainings"][benchName("t", t)] = {{"status", "durchgeführt"}, {"date", day(t)},
                                                       {"distKm", 10 + pick(30)}, {"dogIds", ids}, {"slots", lineUp},
                                                       {"at", stamp(t, 17)}};
        // Tasks of the last two days remain open.
        colls["tasks"][benchName("k", t)] = {{"title", "Zaun prüfen"}, {"due", day(t)}, {"time", "07:00"},
                                                   {"done", t + 2 < span}, {"assigneeName", "Ben"}, {"at", stamp(t, 6)}};
        // A message every second day, sent by one of u1 to u3.
        if (t % 2 == 0)
            colls["messages"][benchName("m", t)] = {{"from", benchName("u", 1 + pick(3))}, {"to", "all"},
                                                          {"text", "Futterlieferung kommt morgen"}, {"at", stamp(t, 12)}};
    }
    return out;
}

}  // namespace zelvori::tests
