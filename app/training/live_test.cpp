/*
 * Checks how live documents are read, which of them are accepted and which positions are shown at
 * a given time. The tests run along the same path as the data: field conversion first, then the
 * owner check, then age and order. A fixed current time makes the age limits exact to the
 * millisecond.
 */
#include "training/live.h"

#include "core/firebase_rest.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvori;
using namespace zelvori::training;

namespace {

constexpr long long kNow = 1750000000000LL;

LivePos pos(const char* name, long long atMs) {
    LivePos p;
    p.name = name;
    p.atMs = atMs;
    return p;
}

// Comparing names alone checks selection and order together.
std::vector<std::string> names(const std::vector<LivePos>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.name);
    return out;
}

}  // namespace

TEST(LivePositions, ReadsFields) {
    // Mixed types are intended: lon is an integer, team a number, and atMs and dogs carry
    // fractions that are cut, not rounded, so 8.9 dogs are 8.
    const auto p = LivePos::from({{"name", "Anna"}, {"lat", 68.1}, {"lon", 16}, {"kmh", 14.5}, {"km", 3},
                                  {"atMs", 1750000000123.7}, {"startMs", 1749999000000LL}, {"team", 5},
                                  {"paused", true}, {"planId", "t1"}, {"planName", "Tour"}, {"dogs", 8.9},
                                  {"guestTeams", {"Familie Berg", 2}}, {"summary", "1 Guide, 8 Hunde"}});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Anna");
    EXPECT_EQ(p->team, "5");
    EXPECT_DOUBLE_EQ(p->lon, 16.0);
    EXPECT_DOUBLE_EQ(p->kmh, 14.5);
    EXPECT_EQ(p->atMs, 1750000000123LL);
    EXPECT_EQ(p->startMs, 1749999000000LL);
    EXPECT_EQ(p->dogs, 8);
    EXPECT_TRUE(p->paused);
    EXPECT_EQ(p->guestTeams, (std::vector<std::string>{"Familie Berg", "2"}));

    // Coordinates are not parsed from text, and one without the other is no position.
    EXPECT_FALSE(LivePos::from({{"lat", "68.1"}, {"lon", 16}}));
    EXPECT_FALSE(LivePos::from({{"lat", 68.1}}));
    // Wrong types in the remaining fields do not reject the position; they fall back to false, 0
    // or empty.
    const auto bare = LivePos::from({{"lat", 68.1}, {"lon", 16}, {"paused", "true"}, {"kmh", "12"}});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->paused);
    EXPECT_EQ(bare->kmh, 0.0);
    EXPECT_EQ(bare->atMs, 0);
    EXPECT_EQ(bare->name, "");
    EXPECT_TRUE(bare->guestTeams.empty());
}

TEST(LivePositions, OnlyDocumentsOfTheirOwner) {
    const Doc at = {{"lat", 68.1}, {"lon", 16}, {"atMs", kNow}};
    // A null owner leaves ownerUid out, which is a different case from a wrong value.
    auto doc = [&](const char* id, Doc owner, const char* name) {
        RemoteDoc d{id, at, {}};
        d.fields["name"] = name;
        if (!owner.is_null()) d.fields["ownerUid"] = owner;
        return d;
    };
    const auto list = livePositions({doc("u1", "u1", "Anna"), doc("u2", "u1", "Forged"), doc("u3", nullptr, "Nobody"),
                                     doc("u4", 4, "Number"), doc("u5", "u5", "Ben")});
    EXPECT_EQ(names(list), (std::vector<std::string>{"Anna", "Ben"}));
}

TEST(LivePositions, VisibleWindowAndOrder) {
    struct Case { const char* what; long long atMs; bool shown; };
    // Both limits are inclusive. The smallest long long is there because subtracting it from the
    // current time would overflow.
    const Case cases[] = {
        {"exactly two hours old", kNow - 7200000, true},
        {"1 ms older", kNow - 7200001, false},
        {"exactly a minute ahead", kNow + 60000, true},
        {"60.001 s ahead", kNow + 60001, false},
        {"no time", 0, false},
        {"far past", std::numeric_limits<long long>::min(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(visibleLive({pos("a", c.atMs)}, kNow).size(), c.shown ? 1u : 0u);
    }
    // Code-unit order puts Z (U+005A) before a (U+0061) and Ä (U+00C4) last, unlike a dictionary.
    // Beta is 1 ms too old and drops out.
    const std::vector<LivePos> given = {pos("anton", kNow), pos("Zora", kNow), pos("Beta", kNow - 7200001), pos("Ärger", kNow)};
    EXPECT_EQ(names(visibleLive(given, kNow)), (std::vector<std::string>{"Zora", "anton", "Ärger"}));
    EXPECT_EQ(names(given)[0], "anton");
}
