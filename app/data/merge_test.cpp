#include "data/merge.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using zelvori::tests::j;
std::optional<Doc> base(const char* text) { return j(text); }

std::string clashes(const MergeResult& r) {
    std::string out;
    for (const auto& c : r.conflicts)
        out += "(" + c.field + "," + (c.mine ? c.mine->dump() : "none") + "," + (c.theirs ? c.theirs->dump() : "none") + ")";
    return out;
}

}  // namespace

// One key per row: "-" is absent, a/b/c three different values.
TEST(MergeSet, OutcomePerKeyWithBase) {
    struct Case { const char* base; const char* mine; const char* theirs; const char* result; const char* clash; };
    const Case cases[] = {
        {"a", "a", "a", "a", ""},
        {"a", "b", "a", "b", ""},
        {"a", "a", "c", "c", ""},
        {"a", "b", "b", "b", ""},
        {"a", "b", "c", "b", R"((k,"b","c"))"},
        {"a", "-", "a", "-", ""},
        {"a", "-", "c", "-", R"((k,none,"c"))"},
        {"a", "b", "-", "b", R"((k,"b",none))"},
        {"a", "a", "-", "-", ""},
        {"a", "-", "-", "-", ""},
        {"-", "b", "-", "b", ""},
        {"-", "-", "c", "c", ""},
        {"-", "b", "b", "b", ""},
        {"-", "b", "c", "b", R"((k,"b","c"))"},
    };
    auto doc = [](const char* v) { return std::string(v) == "-" ? Doc::object() : Doc{{"k", v}}; };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + c.mine + c.theirs);
        const auto r = mergeSet(doc(c.base), doc(c.mine), doc(c.theirs));
        EXPECT_EQ(r.data, doc(c.result));
        EXPECT_EQ(clashes(r), c.clash);
    }
}

TEST(MergeSet, Examples) {
    struct Case { const char* what; std::optional<Doc> base; const char* mine; const char* theirs; const char* result; const char* clash; };
    const Case cases[] = {
        {"no base takes server-only keys", std::nullopt, R"({"a":1})", R"({"a":1,"b":2})", R"({"a":1,"b":2})", ""},
        {"no base: differing values clash", std::nullopt, R"({"a":1})", R"({"a":2})", R"({"a":1})", "(a,1,2)"},
        {"changes on both sides, other keys", base(R"({"a":1,"b":1})"), R"({"a":2,"b":1})", R"({"a":1,"b":3})", R"({"a":2,"b":3})", ""},
        {"both changed", base(R"({"a":1})"), R"({"a":2})", R"({"a":3})", R"({"a":2})", "(a,2,3)"},
        {"my removal wins", base(R"({"a":1})"), "{}", R"({"a":5})", "{}", "(a,none,5)"},
        {"1.0 differs from 1", base(R"({"a":1})"), R"({"a":1.0})", R"({"a":1})", R"({"a":1.0})", ""},
        {"absent differs from null", base(R"({})"), R"({"a":null})", R"({})", R"({"a":null})", ""},
        {"key order of maps matters", base(R"({"m":{"x":1,"y":2}})"), R"({"m":{"x":1,"y":2}})", R"({"m":{"y":2,"x":1}})", R"({"m":{"y":2,"x":1}})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = mergeSet(c.base, j(c.mine), j(c.theirs));
        EXPECT_EQ(r.data.dump(), j(c.result).dump());
        EXPECT_EQ(clashes(r), c.clash);
    }
}

TEST(MergeSet, ResultKeepsMineOrderThenTheirs) {
    const auto r = mergeSet(std::nullopt, j(R"({"z":1,"a":2})"), j(R"({"b":3,"z":1,"c":4})"));
    EXPECT_EQ(r.data.dump(), R"({"z":1,"a":2,"b":3,"c":4})");
}

TEST(MergePatch, ClashesOnlyWhenServerChangedDifferently) {
    struct Case { const char* what; std::optional<Doc> base; const char* patch; const char* theirs; const char* clash; };
    const Case cases[] = {
        {"server unchanged", base(R"({"qty":1})"), R"({"qty":2})", R"({"qty":1})", ""},
        {"server changed", base(R"({"qty":1})"), R"({"qty":2})", R"({"qty":3})", "(qty,2,3)"},
        {"same change", base(R"({"qty":1})"), R"({"qty":2})", R"({"qty":2})", ""},
        {"no base never clashes", std::nullopt, R"({"qty":2})", R"({"qty":3})", ""},
        {"absent equals null", base("{}"), R"({"x":1})", R"({"x":null})", ""},
        {"server removed the field", base(R"({"x":1})"), R"({"x":2})", "{}", "(x,2,none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc patch = j(c.patch);
        const auto r = mergePatch(c.base, patch, j(c.theirs));
        EXPECT_EQ(r.data, patch);
        EXPECT_EQ(clashes(r), c.clash);
    }
}

TEST(MergeEntryList, AddedOnEitherSideStayRemovedOnEitherSideGo) {
    struct Case { const char* what; const char* base; const char* mine; const char* theirs; const char* merged; };
    const Case cases[] = {
        {"both added", R"([{"id":"a"}])", R"([{"id":"a"},{"id":"m"}])", R"([{"id":"a"},{"id":"t"}])",
         R"([{"id":"a"},{"id":"t"},{"id":"m"}])"},
        {"removed here, added there", R"([{"id":"a"},{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"a"},{"id":"b"},{"id":"t"}])",
         R"([{"id":"b"},{"id":"t"}])"},
        {"removed there, added here", R"([{"id":"a"},{"id":"b"}])", R"([{"id":"a"},{"id":"b"},{"id":"m"}])", R"([{"id":"b"}])",
         R"([{"id":"b"},{"id":"m"}])"},
        {"both removed the same", R"([{"id":"a"},{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"b"}])"},
        {"no base: nothing counts as removed", nullptr, R"([{"id":"m"}])", R"([{"id":"t"}])", R"([{"id":"t"},{"id":"m"}])"},
        {"server lacks the list", R"([])", R"([{"id":"m"}])", nullptr, R"([{"id":"m"}])"},
        {"entries that are no maps are dropped", R"([])", R"([{"id":"m"},"x"])", R"([7,{"id":"t"}])", R"([{"id":"t"},{"id":"m"}])"},
        {"entries without id by their content", R"([{"n":1}])", R"([{"n":1},{"n":2}])", R"([{"n":1},{"n":3}])",
         R"([{"n":1},{"n":3},{"n":2}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Doc> base;
        if (c.base) base = Doc{{"name", "K"}, {"log", Doc::parse(c.base)}};
        const Doc patch = {{"log", Doc::parse(c.mine)}};
        Doc theirs = {{"name", "K2"}};
        if (c.theirs) theirs["log"] = Doc::parse(c.theirs);
        MergeResult r = mergePatch(base, patch, theirs);
        ASSERT_TRUE(mergeEntryList(r, base, patch, theirs, "log"));
        EXPECT_EQ(r.data["log"], Doc::parse(c.merged));
        EXPECT_TRUE(r.conflicts.empty());
    }
}

TEST(MergeEntryList, WholeDocumentWritesAndOtherFields) {
    const Doc base = {{"name", "K"}, {"phone", "1"}, {"log", Doc::parse(R"([{"id":"a"}])")}};
    const Doc mine = {{"name", "Klinik"}, {"phone", "1"}, {"log", Doc::parse(R"([{"id":"a"},{"id":"m"}])")}};
    const Doc theirs = {{"name", "Tierklinik"}, {"phone", "2"}, {"log", Doc::parse(R"([{"id":"a"},{"id":"t"}])")}};
    MergeResult r = mergeSet(base, mine, theirs);
    ASSERT_TRUE(mergeEntryList(r, base, mine, theirs, "log"));
    EXPECT_EQ(r.data["log"], Doc::parse(R"([{"id":"a"},{"id":"t"},{"id":"m"}])"));
    EXPECT_EQ(r.data["phone"], "2");
    // Other fields keep their clash.
    ASSERT_EQ(r.conflicts.size(), 1u);
    EXPECT_EQ(r.conflicts[0].field, "name");

    // A write without the list leaves the result alone.
    MergeResult other = mergePatch(base, Doc{{"phone", "3"}}, theirs);
    EXPECT_FALSE(mergeEntryList(other, base, Doc{{"phone", "3"}}, theirs, "log"));
    EXPECT_FALSE(other.data.contains("log"));
}
