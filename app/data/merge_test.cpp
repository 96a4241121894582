/*
 * Runs the merge functions on documents held in memory, with no server, clock or repository
 * involved. Most tests are tables: each row gives the base, this machine's version and the
 * server's as JSON text, and the merged result and the clashes are compared with what the row
 * expects. The first tests cover the rule for whole fields, the later ones the merge of single
 * list entries and map keys. Where both play together, mergeSet or mergePatch has to run first,
 * because mergeEntryLists then replaces the part-merged fields and their clashes in that result.
 */
#include "data/merge.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using zelvori::tests::j;
// Returns an optional so that a table can put a parsed base next to std::nullopt. An empty object
// and no base at all are different cases: only the first says that a key was absent.
std::optional<Doc> base(const char* text) { return j(text); }

// Writes the clashes in their order as (field,mine,theirs). A side without a value prints as none,
// which keeps it apart from a JSON null, printed as null. The theirsKept flag is not part of the
// text.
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
    // A removal counts as a change like any other: "a", "-", "c" removes the key although the
    // server edited it, and reports the clash. Entries of a part-merged list follow the opposite
    // rule, where the edit survives the removal. In the rows with an absent base, a key on one
    // side only is an addition and is kept.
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
    // An absent value becomes an empty object, so the base passed here is always present. The row
    // "a", "b", "c" turns into {"k":"a"}, {"k":"b"} and {"k":"c"}.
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
    // Without a base a missing key cannot be told from a removed one, so the server's b is kept
    // here; with a base of {"a":1,"b":2} the same write would remove it. In the last row this
    // machine's map has the same text as the base, so only the server changed it and its key order
    // is taken.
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
        // Compares text, because == on JSON values takes 1 and 1.0 as equal and would not notice
        // the wrong one being kept.
        EXPECT_EQ(r.data.dump(), j(c.result).dump());
        EXPECT_EQ(clashes(r), c.clash);
    }
}

TEST(MergeSet, ResultKeepsMineOrderThenTheirs) {
    // The server's z is already in the result at this machine's place, so only b and c are
    // appended, in the server's order.
    const auto r = mergeSet(std::nullopt, j(R"({"z":1,"a":2})"), j(R"({"b":3,"z":1,"c":4})"));
    EXPECT_EQ(r.data.dump(), R"({"z":1,"a":2,"b":3,"c":4})");
}

TEST(MergePatch, ClashesOnlyWhenServerChangedDifferently) {
    struct Case { const char* what; std::optional<Doc> base; const char* patch; const char* theirs; const char* clash; };
    // Two rows differ from mergeSet. Without a base it is unknown whether the server changed the
    // field, so nothing clashes, where mergeSet would report differing values. And a field absent
    // in the base but null on the server counts as unchanged, where mergeSet keeps absent and null
    // apart.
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
        // The patch must come back whole and with nothing added: fields that only the server holds
        // do not belong in what is sent.
        EXPECT_EQ(r.data, patch);
        EXPECT_EQ(clashes(r), c.clash);
    }
}

TEST(MergeEntryList, AddedOnEitherSideStayRemovedOnEitherSideGo) {
    // The braces give the field name, the kind of merge, the keys that new entries are sorted by
    // and, in one rule below, the switch for the server's order. An empty key list means that new
    // entries have no time to sort by.
    const PartMerge byDate{"weightLog", PartMerge::entries, {"date"}};
    const PartMerge unordered{"checkpoints", PartMerge::entries, {}};
    const PartMerge serverOrder{"log", PartMerge::entries, {}, true};
    // The second key decides only between entries of the same date.
    const PartMerge byInstant{"weightLog", PartMerge::entries, {"date", "ts"}};
    // The clash column holds just the field name of the first clash, or an empty string for none;
    // the values of a clash are looked at only in rows about removals.
    struct Case { const char* what; const PartMerge* rule; const char* base; const char* mine; const char* theirs; const char* merged; const char* clash; };
    // Equal entries without id go by count: base 2, mine 1, theirs 2 means one was removed here,
    // so one stays. A server value of null is read as an empty list. By instant, 200 has to come
    // before 1000, so the numbers are compared by value; as text 1000 would be first. In the
    // server's order, an entry edited here that the server removed has no place in its list any
    // more and follows after the server's entries.
    const Case cases[] = {
        {"both added, new ones by date", &byDate, R"([{"id":"a"}])", R"([{"id":"a"},{"id":"m","date":"2025-03-01"}])",
         R"([{"id":"a"},{"id":"t","date":"2025-03-02"}])", R"([{"id":"a"},{"id":"m","date":"2025-03-01"},{"id":"t","date":"2025-03-02"}])", ""},
        {"no time: the server's new ones first", &unordered, R"([{"id":"a"}])", R"([{"id":"a"},{"id":"m"}])", R"([{"id":"a"},{"id":"t"}])",
         R"([{"id":"a"},{"id":"t"},{"id":"m"}])", ""},
        {"removed here, added there", &unordered, R"([{"id":"a"},{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"a"},{"id":"b"},{"id":"t"}])",
         R"([{"id":"b"},{"id":"t"}])", ""},
        {"removed there, added here", &unordered, R"([{"id":"a"},{"id":"b"}])", R"([{"id":"a"},{"id":"b"},{"id":"m"}])", R"([{"id":"b"}])",
         R"([{"id":"b"},{"id":"m"}])", ""},
        {"both removed the same", &unordered, R"([{"id":"a"},{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"b"}])", ""},
        {"the base's order stays", &unordered, R"([{"id":"a"},{"id":"b"}])", R"([{"id":"b"},{"id":"a"}])", R"([{"id":"b"},{"id":"a"}])",
         R"([{"id":"a"},{"id":"b"}])", ""},
        {"no base: nothing counts as removed", &unordered, "[]", R"([{"id":"m"}])", R"([{"id":"t"}])", R"([{"id":"t"},{"id":"m"}])", ""},
        {"server lacks the list", &unordered, "[]", R"([{"id":"m"}])", "null", R"([{"id":"m"}])", ""},
        {"entries without id by their content", &unordered, R"([{"n":1}])", R"([{"n":1},{"n":2}])", R"([{"n":1},{"n":3}])",
         R"([{"n":1},{"n":3},{"n":2}])", ""},
        {"edited here", &unordered, R"([{"id":"a","km":1}])", R"([{"id":"a","km":2}])", R"([{"id":"a","km":1},{"id":"t"}])",
         R"([{"id":"a","km":2},{"id":"t"}])", ""},
        {"edited there", &unordered, R"([{"id":"a","km":1}])", R"([{"id":"a","km":1},{"id":"m"}])", R"([{"id":"a","km":3}])",
         R"([{"id":"a","km":3},{"id":"m"}])", ""},
        {"edited on both: ours, a clash", &unordered, R"([{"id":"a","km":1}])", R"([{"id":"a","km":2}])", R"([{"id":"a","km":3}])",
         R"([{"id":"a","km":2}])", "checkpoints"},
        {"edited here, removed there: the edit stays, a clash", &unordered, R"([{"id":"a","km":1},{"id":"b"}])",
         R"([{"id":"a","km":2},{"id":"b"}])", R"([{"id":"b"}])", R"([{"id":"a","km":2},{"id":"b"}])", "checkpoints"},
        {"edited there, removed here: the edit stays, a clash", &unordered, R"([{"id":"a","km":1},{"id":"b"}])",
         R"([{"id":"b"}])", R"([{"id":"a","km":3},{"id":"b"}])", R"([{"id":"a","km":3},{"id":"b"}])", "checkpoints"},
        {"server's order: edited here, removed there", &serverOrder, R"([{"id":"a","n":1},{"id":"b"}])",
         R"([{"id":"a","n":2},{"id":"b"}])", R"([{"id":"b"},{"id":"t"}])", R"([{"id":"b"},{"id":"t"},{"id":"a","n":2}])", "log"},
        {"server's order: edited there, removed here", &serverOrder, R"([{"id":"a","n":1},{"id":"b"}])",
         R"([{"id":"b"}])", R"([{"id":"a","n":3},{"id":"b"}])", R"([{"id":"a","n":3},{"id":"b"}])", "log"},
        {"equal entries without id all stay", &unordered, R"([{"n":1},{"n":1}])", R"([{"n":1},{"n":1},{"id":"m"}])",
         R"([{"n":1},{"n":1},{"id":"t"}])", R"([{"n":1},{"n":1},{"id":"t"},{"id":"m"}])", ""},
        {"two equal entries added on one side", &unordered, "[]", R"([{"n":1},{"n":1}])", R"([{"id":"t"}])",
         R"([{"id":"t"},{"n":1},{"n":1}])", ""},
        {"one of two equal entries removed", &unordered, R"([{"n":1},{"n":1}])", R"([{"n":1}])", R"([{"n":1},{"n":1},{"id":"t"}])",
         R"([{"n":1},{"id":"t"}])", ""},
        {"by date, then by instant", &byInstant, "[]", R"([{"id":"m","date":"2025-03-01","ts":200}])",
         R"([{"id":"t","date":"2025-03-01","ts":1000}])", R"([{"id":"m","date":"2025-03-01","ts":200},{"id":"t","date":"2025-03-01","ts":1000}])", ""},
        {"server's order: theirs as they stand, ours after", &serverOrder, R"([{"id":"a"},{"id":"b"}])",
         R"([{"id":"a"},{"id":"m"}])", R"([{"id":"t"},{"id":"a"},{"id":"b"}])", R"([{"id":"t"},{"id":"a"},{"id":"m"}])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FieldConflict> clashes;
        // Array comparison depends on the order, so each row checks where the entries stand as
        // well as which ones remain.
        EXPECT_EQ(mergeEntries(j(c.base), j(c.mine), j(c.theirs), *c.rule, &clashes), j(c.merged));
        EXPECT_EQ(clashes.empty() ? std::string() : clashes[0].field, c.clash);
        // The removing side's value is none; the server's edit kept over a removal here says so.
        if (!clashes.empty() && std::string(c.what).find("removed") != std::string::npos) {
            // The flag is set exactly when this machine is the removing side. In the opposite
            // case, edited here and removed there, this machine's own value is the one kept and
            // the flag stays false.
            EXPECT_EQ(clashes[0].theirsKept, !clashes[0].mine.has_value());
            // Exactly one side has a value: the other one removed the entry.
            EXPECT_NE(clashes[0].mine.has_value(), clashes[0].theirs.has_value());
        }
    }
}

TEST(MergeKeys, KeysOfBothSidesStayAndOnlyTheSameKeyClashes) {
    const PartMerge pool{"pool", PartMerge::keys};
    struct Case { const char* what; const char* base; const char* mine; const char* theirs; const char* merged; const char* clash; };
    // In the second row d0 is in the base and unchanged on the server but missing here, so it
    // goes, while d2 is new on the server and stays. A null map from the server is read as empty.
    // A clash names the key as well as the field, as in pool.d1, so two people changing different
    // keys never share one.
    const Case cases[] = {
        {"each ticked another dog", "{}", R"({"d1":{"by":"a"}})", R"({"d2":{"by":"b"}})", R"({"d1":{"by":"a"},"d2":{"by":"b"}})", ""},
        {"one unticked, the other ticked", R"({"d0":1})", "{}", R"({"d0":1,"d2":2})", R"({"d2":2})", ""},
        {"the same dog ticked by both alike", "{}", R"({"d1":1})", R"({"d1":1})", R"({"d1":1})", ""},
        {"the same dog changed differently: ours, a clash", R"({"d1":1})", R"({"d1":2})", R"({"d1":3})", R"({"d1":2})", "pool.d1"},
        {"the server lacks the map", "{}", R"({"d1":1})", "null", R"({"d1":1})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FieldConflict> clashes;
        EXPECT_EQ(mergeKeys(j(c.base), j(c.mine), j(c.theirs), pool, &clashes), j(c.merged));
        EXPECT_EQ(clashes.empty() ? std::string() : clashes[0].field, c.clash);
    }
}

// The dog's weight is the newest weighing of the merged list, not the last writer's.
TEST(MergeEntryList, ADerivedFieldFollowsTheMergedList) {
    // Holds only the list the write started from, while base is the whole document that mergePatch
    // compares fields with. The two are separate arguments and agree on the list here.
    const Doc from = {{"weightLog", j(R"([{"id":"w0","date":"2025-02-01","value":"26"}])")}};
    const Doc base = {{"weight", 26.0}, {"weightLog", from["weightLog"]}};
    // Both sides add a weighing on the same date, so ts decides: 100 here against 160 on the
    // server makes the server's 27.5 the newer one, although this write says 27.
    const Doc mine = {{"weight", 27.0},
                      {"weightLog", j(R"([{"id":"w0","date":"2025-02-01","value":"26"},{"id":"a","date":"2025-03-01","value":"27","ts":100}])")}};
    const Doc theirs = {{"weight", 27.5},
                        {"weightLog", j(R"([{"id":"w0","date":"2025-02-01","value":"26"},{"id":"b","date":"2025-03-01","value":"27.5","ts":160}])")}};
    // On its own this call leaves the weight at 27 and reports clashes on both fields, since the
    // server changed both to something else. The next call puts the merged list of w0, a and b in
    // place, takes the weight from b and drops both clashes.
    MergeResult r = mergePatch(base, mine, theirs);
    mergeEntryLists(r, "dogs", from, mine, theirs);
    EXPECT_EQ(r.data["weight"], 27.5);
    EXPECT_EQ(r.data["weightLog"].size(), 3u);
    EXPECT_TRUE(r.conflicts.empty()) << clashes(r);

    // A write that does not set the weight (a removal) leaves it as merged.
    const Doc removal = {{"weightLog", j("[]")}};
    MergeResult kept = mergePatch(base, removal, theirs);
    mergeEntryLists(kept, "dogs", from, removal, theirs);
    // The result is a patch, so a weight added here would be sent to the server by a write that
    // never set one.
    EXPECT_FALSE(kept.data.contains("weight"));
}

// What a write adds to a list merged by entry gets an id; what the list held stays as it was.
TEST(WithEntryIds, NewEntriesWithoutIdGetOne) {
    int n = 0;
    // Counts up through a reference, so the ids given are l1, l2 and so on in the order of the
    // calls.
    auto next = [&n] { return "l" + std::to_string(++n); };
    // The list holds one check without id. The written list has three such equal checks: one of
    // them is matched with the old entry and stays without id, and the two left over are new.
    const Doc before = {{"log", j(R"([{"type":"check"},{"id":"x","type":"check"}])")}};
    const Doc written = {{"log", j(R"([{"type":"check"},{"id":"x","type":"check"},{"type":"check"},{"type":"check"}])")},
                         {"team", j(R"([{"type":"check"}])")}};
    const Doc out = withEntryIds("equipment", written, &before, next);
    // The entry that already has the id x keeps it and uses up no new one, so the numbering runs
    // l1, l2 over the new lines only.
    EXPECT_EQ(out["log"], j(R"([{"type":"check"},{"id":"x","type":"check"},{"type":"check","id":"l1"},{"type":"check","id":"l2"}])"));
    EXPECT_EQ(out["team"], written["team"]) << "a field merged as one value keeps its form";
    // This collection has no rule for log, so even new lines without an id come back exactly as
    // written.
    EXPECT_EQ(withEntryIds("teams", written, &before, next), written);
}

TEST(MergeEntryList, TableDecidesWhichListsMergeByEntry) {
    const Doc from = {{"weightLog", j(R"([{"id":"a","date":"2025-01-01"}])")}};
    const Doc base = {{"name", "Rex"}, {"weightLog", j(R"([{"id":"a","date":"2025-01-01"}])")}, {"team", j(R"(["d1","d2"])")}};
    // Both sides add a weighing and both change the team, so one write meets the entry rule and
    // the field rule at once.
    const Doc mine = {{"name", "Rex"},
                      {"weightLog", j(R"([{"id":"a","date":"2025-01-01"},{"id":"m","date":"2025-03-01"}])")},
                      {"team", j(R"(["d2","d1"])")}};
    const Doc theirs = {{"name", "Rex"},
                        {"weightLog", j(R"([{"id":"a","date":"2025-01-01"},{"id":"t","date":"2025-02-01"}])")},
                        {"team", j(R"(["d1","d3"])")}};
    // Leaves this machine's whole list in the result, without the server's t, and two clashes. The
    // call after it brings t back and takes away the clash on weightLog.
    MergeResult r = mergeSet(base, mine, theirs);
    mergeEntryLists(r, "dogs", from, mine, theirs);
    // The dates place the new entries, not the side they come from: t of February stands before m
    // of March, and both follow the base's entry.
    EXPECT_EQ(r.data["weightLog"], j(R"([{"id":"a","date":"2025-01-01"},{"id":"t","date":"2025-02-01"},{"id":"m","date":"2025-03-01"}])"));
    // A list whose order means something keeps the field rule and its clash.
    EXPECT_EQ(r.data["team"], j(R"(["d2","d1"])"));
    // Stops the test here if the count is wrong, because the next line reads the first clash
    // without looking.
    ASSERT_EQ(r.conflicts.size(), 1u);
    EXPECT_EQ(r.conflicts[0].field, "team");

    // The same list in a collection the table does not name merges as one field.
    MergeResult other = mergeSet(base, mine, theirs);
    mergeEntryLists(other, "teams", from, mine, theirs);
    EXPECT_EQ(other.data["weightLog"], mine["weightLog"]);
    // Here both weightLog and team count as changed on both sides, and the server's t is lost from
    // the result.
    EXPECT_EQ(other.conflicts.size(), 2u);

    // The start of a write: each entry list it holds, as the document held it.
    EXPECT_EQ(entryListsBefore("dogs", mine, &base), j(R"({"weightLog":[{"id":"a","date":"2025-01-01"}]})"));
    // With no document before the write, the list is given as empty and not left out. Merging from
    // an empty list counts nothing as removed, so the entries of both sides stay.
    EXPECT_EQ(entryListsBefore("dogs", mine, nullptr), j(R"({"weightLog":[]})"));
    EXPECT_TRUE(entryListsBefore("dogs", Doc{{"name", "Rex"}}, &base).empty());
}
