/*
 * Pins down the base layer with GoogleTest: tolerant document readers, ids and ISO days, calls
 * through the platform messenger, the rule for ids from outside and the JSON reader. The checks
 * feed literal or looped inputs and compare exact results, so a change in key order, number kind
 * or padding fails here. The platform test sets a messenger that outlasts a single call and
 * therefore has to put it back to null at its end.
 */
#include "core/doc.h"
#include "core/doc_id.h"
#include "core/ids.h"
#include "core/json_input.h"
#include "core/platform.h"
#include "testing/fake_messenger.h"
#include "testing/test_support.h"

#include <QTimeZone>
#include <qcoro/qcorotask.h>
#include <gtest/gtest.h>

using namespace zelvori;

TEST(DocReaders, GiveDefaultsForMissingOrMistypedValues) {
    const Doc d = Doc::parse(R"({"name":"Luna","km":12.5,"level":2,"done":true,"tags":"x","n":"3,5"})");
    EXPECT_EQ(str(d, "name"), "Luna");
    // The field exists but holds a number: str() does not convert, it returns the fallback.
    EXPECT_EQ(str(d, "km", "-"), "-");
    EXPECT_DOUBLE_EQ(num(d, "km"), 12.5);
    EXPECT_DOUBLE_EQ(num(d, "name", 7), 7);
    EXPECT_EQ(integer(d, "level"), 2);
    EXPECT_TRUE(boolean(d, "done"));
    // A nonzero number does not count as true; only a JSON boolean does.
    EXPECT_FALSE(boolean(d, "level"));
    EXPECT_TRUE(list(d, "tags").empty());
    EXPECT_TRUE(object(Doc::array(), "x").empty());
    // A decimal comma is accepted in text, while trailing letters or an empty text give no number
    // at all.
    EXPECT_EQ(asNumber(d["n"]), 3.5);
    EXPECT_FALSE(asNumber(Doc("12kg")).has_value());
    EXPECT_FALSE(asNumber(Doc("")).has_value());
}

TEST(DocKinds, IntegersAndFractionsKeepTheirKindThroughText) {
    Doc d;
    d["level"] = 2;
    d["km"] = 12.0;
    const Doc back = Doc::parse(d.dump());
    EXPECT_TRUE(back["level"].is_number_integer());
    EXPECT_TRUE(back["km"].is_number_float());
    // The ".0" in the text is what lets 12.0 come back as a fraction instead of an integer.
    EXPECT_EQ(back.dump(), R"({"level":2,"km":12.0})");
}

TEST(Ids, NewIdIsPrefixedUniqueAndBase36) {
    const std::string a = newId("d"), b = newId("d");
    EXPECT_NE(a, b);
    EXPECT_EQ(a[0], 'd');
    for (char c : a.substr(1)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << a;
    EXPECT_EQ(toBase36(0), "0");
    EXPECT_EQ(toBase36(35), "z");
    EXPECT_EQ(toBase36(36), "10");
}

TEST(Ids, IsoDayPadsYearMonthDay) {
    EXPECT_EQ(isoDay(QDate(2025, 3, 5)), "2025-03-05");
    // Years below 1000 are padded to four digits, which keeps ISO days sortable as plain text.
    EXPECT_EQ(isoDay(QDate(987, 1, 1)), "0987-01-01");
    EXPECT_EQ(dayFromIso("2025-03-05"), QDate(2025, 3, 5));
    // Both refusals matter: the first text lacks the padding, the second is well formed but names
    // a day that does not exist.
    EXPECT_FALSE(dayFromIso("2025-3-5").isValid());
    EXPECT_FALSE(dayFromIso("2025-02-30").isValid());
    EXPECT_EQ(isoInstant(QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::UTC)), "2025-03-05T10:00:00.000Z");
}

TEST(Platform, CallsReachTheMessengerAndFailWithoutOne) {
    setPlatformMessenger(nullptr);
    PlatformResult none;
    bool done = false;
    // The closures outlive their coroutines: a temporary lambda would dangle.
    auto first = [&]() -> QCoro::Task<> { none = co_await callPlatform(engine::kAudioChannel, "alert"); done = true; };
    auto t1 = first();
    // The coroutine may finish later than the call that starts it, so the result is read only once
    // done is set.
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_EQ(none.error.code, "unavailable");

    tests::FakeMessenger fake;
    fake.answer(engine::kUrlLauncherChannel, "launch", [](const engine::Value& args) { return args["url"] == "tel:1"; });
    setPlatformMessenger(&fake);
    PlatformResult r;
    // The flag is still true from the first call; without the reset the wait below would end at
    // once and could read r too early.
    done = false;
    engine::Value args = {{"url", "tel:1"}};
    auto second = [&]() -> QCoro::Task<> { r = co_await callPlatform(engine::kUrlLauncherChannel, "launch", args); done = true; };
    auto t2 = second();
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.value, true);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].method, "launch");
    // The fake lives on this test's stack, so the pointer to it must be withdrawn before the
    // function returns.
    setPlatformMessenger(nullptr);
}

TEST(Ids, OneRuleForIdsFromOutside) {
    struct Case { std::string id; bool ok; const char* what; };
    // The NUL case passes its length explicitly, because a string built from a plain literal would
    // end at the NUL. The 1500 and 1501 byte cases mark both sides of the length limit.
    const Case cases[] = {
        {"d1kq2x9", true, "generated id"},
        {"Luna & Co. 2025", true, "blanks and punctuation"},
        {"Hündin", true, "UTF-8"},
        {std::string(1500, 'a'), true, "1500 bytes"},
        {"", false, "empty"},
        {".", false, "dot"},
        {"..", false, "two dots"},
        {"x/../../members/u1", false, "slash"},
        {"a\nb", false, "line break"},
        {std::string("a\0b", 3), false, "NUL"},
        {"a\x7f", false, "DEL"},
        {"a\xc2\x85", false, "C1 control"},
        {"a\xff", false, "invalid byte"},
        {"\xc0\xaf", false, "overlong slash"},
        {std::string(1501, 'a'), false, "1501 bytes"},
    };
    for (const auto& c : cases) {
        // Adds the case's description to a failure message, since the ids themselves may hold
        // unprintable bytes.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidDocId(c.id), c.ok);
    }
    EXPECT_TRUE(isValidDocPath("kennels/k1/tasks/t1"));
    EXPECT_FALSE(isValidDocPath("kennels/k1/tasks/.."));
    // Two slashes in a row or one at the end leave an empty segment, which is refused just like an
    // empty id.
    EXPECT_FALSE(isValidDocPath("kennels//tasks"));
    EXPECT_FALSE(isValidDocPath("kennels/k1/"));
    // The line break and the invalid byte are each shown as one question mark; the letters stay.
    EXPECT_EQ(shownDocId("a\nb\xff"), "a?b?");
}

// The parser builds each map once, when it closes: what it reads must stay what
// a map assigned key by key holds, in the order the text has.
TEST(OutsideJson, MapsKeepTheTextsOrderKindsAndLastRepeatedValue) {
    struct Case { const char* what; std::string text; std::string dumped; };
    std::string many = "{", manyDumped = "{";
    // Writes the keys k39 down to k0, so a map that sorted its keys would not pass. At i = 3 the
    // key is k36, which is repeated after the loop; the expected text therefore has "last" in
    // fourth place and no second k36 at the end.
    for (int i = 0; i < 40; ++i) {
        const std::string k = "\"k" + std::to_string(39 - i) + "\":";
        many += (i ? "," : "") + k + std::to_string(i);
        manyDumped += (i ? "," : "") + k + (i == 3 ? std::string("\"last\"") : std::to_string(i));
    }
    many += R"(,"k36":"last"})";
    manyDumped += "}";
    const Case cases[] = {
        {"order of the text", R"({"z":1,"a":{"y":[1,{"b":2,"a":1}],"x":null}})", R"({"z":1,"a":{"y":[1,{"b":2,"a":1}],"x":null}})"},
        {"number kinds", R"({"i":-3,"u":3,"f":3.0,"e":1e2})", R"({"i":-3,"u":3,"f":3.0,"e":100.0})"},
        {"repeated key: first place, last value", R"({"a":1,"b":2,"a":{"c":3}})", R"({"a":{"c":3},"b":2})"},
        {"repeated key in a large map", many, manyDumped},
        {"empty containers", R"({"m":{},"l":[],"t":""})", R"({"m":{},"l":[],"t":""})"},
        {"a bare value", "7", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = parseJson(c.text);
        ASSERT_TRUE(doc.has_value());
        // Comparing the dumped text checks order, number kinds and values in one go; comparing
        // parsed values could miss a changed order.
        EXPECT_EQ(doc->dump(), c.dumped);
    }
    EXPECT_TRUE(parseJson(R"({"i":-3})")->at("i").is_number_integer());
    EXPECT_TRUE(parseJson(R"({"f":3.0})")->at("f").is_number_float());
    // Besides broken syntax the list holds a number too large for a double and an escape with half
    // a surrogate pair.
    for (const char* bad : {"", "{", R"({"a":1,})", "[1 2]", "{} {}", "1e999", R"({"a":"\ud800"})"}) EXPECT_FALSE(parseJson(bad).has_value()) << bad;
}

TEST(OutsideJson, NestingBeyondTheLimitIsUnreadable) {
    // The brackets are balanced, so the text is valid JSON and only its depth can be the reason
    // for refusing it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(parseJson(deep).has_value());
    // The same depth through objects, where each level also carries a key.
    const std::string deepObject = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += R"({"a":)";
        s += "1";
        s += std::string(100000, '}');
        return s;
    }();
    EXPECT_FALSE(parseJson(deepObject).has_value());
    // At the limit it is read; brackets inside strings do not count.
    const std::string atLimit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parseJson(atLimit).has_value());
    // One more pair around the accepted text is already too deep, which fixes the limit exactly.
    EXPECT_FALSE(parseJson("[" + atLimit + "]").has_value());
    EXPECT_EQ(parseJson(R"({"t":"[[[[\"{{{"})")->at("t"), "[[[[\"{{{");
    // More brackets than the limit, yet shallow: siblings and brackets in texts.
    std::string siblings = "[";
    // Twice as many objects as the limit, but each closes before the next opens, so the depth
    // never passes two.
    for (int i = 0; i < 2 * kMaxJsonDepth; ++i) siblings += i ? ",{}" : "{}";
    EXPECT_TRUE(parseJson(siblings + "]").has_value());
    EXPECT_TRUE(parseJson(R"({"t":")" + std::string(2 * kMaxJsonDepth, '[') + R"("})").has_value());
    // Three openers but only two levels: counting brackets alone cannot decide this, the walk has
    // to.
    EXPECT_FALSE(nestsDeeperThan("[[1],[2]]", 2));
    EXPECT_TRUE(nestsDeeperThan("[[[1]]]", 2));
    EXPECT_FALSE(parseJson("{").has_value());
    EXPECT_FALSE(parseJson("").has_value());
}
