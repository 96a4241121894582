#include "equipment/stock.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

namespace {
Doc j(const char* text) { return Doc::parse(text); }

Doc entries(int n, int from = 0) {
    Doc log = Doc::array();
    for (int i = 0; i < n; ++i) log.push_back(Doc{{"n", from + i}});
    return log;
}
}  // namespace

TEST(StockNum, ReadsNumbersAndNumericTexts) {
    EXPECT_EQ(stockNum(j("3")), 3.0);
    EXPECT_EQ(stockNum(j(R"("2,5")")), 2.5);
    EXPECT_EQ(stockNum(j(R"(" 2.5 ")")), 2.5);
    EXPECT_EQ(stockNum(j(R"("abc")")), 0.0);
    EXPECT_EQ(stockNum(j(R"("")")), 0.0);
    EXPECT_EQ(stockNum(Doc()), 0.0);
    EXPECT_EQ(stockNum(j(R"("nan")")), 0.0);
    EXPECT_EQ(stockNum(j(R"("+4")")), 4.0);
    EXPECT_EQ(stockNum(j(R"("-1,25")")), -1.25);
    EXPECT_EQ(stockNum(j(R"("2.5kg")")), 0.0);
}

TEST(ApplyStockOps, AddsTheChangeToTheServerQuantity) {
    struct Case { const char* what; const char* server; const char* op; const char* out; };
    const Case cases[] = {
        {"relative change on server qty", R"({"qty":10,"name":"Futter"})", R"({"qty":2,"log":[],"__inc":{"qty":-1},"note":"x"})", R"({"note":"x","qty":9.0})"},
        {"never below zero", R"({"qty":1})", R"({"__inc":{"qty":-5}})", R"({"qty":0.0})"},
        {"three decimals", R"({"qty":"0,1"})", R"({"__inc":{"qty":0.2}})", R"({"qty":0.3})"},
        {"missing server qty counts 0", R"({})", R"({"__inc":{"qty":2}})", R"({"qty":2.0})"},
        {"without __inc no qty", R"({"qty":4})", R"({"qty":7,"__logAdd":[]})", R"({})"},
        {"__inc without qty", R"({"qty":4})", R"({"__inc":{}})", R"({})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyStockOps(j(c.server), j(c.op)).dump(), j(c.out).dump());
    }
}

TEST(ApplyStockOps, AppendsLogEntriesKeepingTheNewest200) {
    Doc server = Doc::object();
    server["log"] = entries(199);
    Doc op = Doc::object();
    op["__logAdd"] = entries(2, 1000);
    const Doc out = applyStockOps(server, op);
    ASSERT_EQ(out["log"].size(), 200u);
    EXPECT_EQ(out["log"][0]["n"], 1);
    EXPECT_EQ(out["log"][199]["n"], 1001);

    op["__logAdd"] = entries(1, 7);
    EXPECT_EQ(applyStockOps(Doc::object(), op)["log"].dump(), R"([{"n":7}])");
}

TEST(MovementIds, GivenToNewEntriesAndMirroredInTheLog) {
    int n = 0;
    auto ids = [&n] { return "mv" + std::to_string(++n); };
    const Doc entry = j(R"({"type":"out","delta":-2.0,"qty":3.0})");
    Doc patch = Doc::object();
    patch["qty"] = 3.0;
    patch["log"] = Doc::array({j(R"({"type":"in","id":"old"})"), entry});
    patch["__inc"] = j(R"({"qty":-2.0})");
    patch["__logAdd"] = Doc::array({entry});

    const Doc out = withMovementIds(patch, ids);
    EXPECT_EQ(out["__logAdd"][0]["id"], "mv1");
    EXPECT_EQ(out["log"][1]["id"], "mv1");
    EXPECT_EQ(out["log"][0]["id"], "old");
    EXPECT_EQ(movementIds(out), std::vector<std::string>{"mv1"});
    // Queued again (a refused write re-sent): the id stays.
    EXPECT_EQ(withMovementIds(out, ids).dump(), out.dump());
    EXPECT_EQ(n, 1);

    // A log that does not end with the entry is left alone; no __logAdd, no id.
    patch["log"] = Doc::array({j(R"({"type":"in"})")});
    EXPECT_FALSE(withMovementIds(patch, ids)["log"][0].contains("id"));
    EXPECT_EQ(withMovementIds(j(R"({"__inc":{"qty":1}})"), ids).dump(), R"({"__inc":{"qty":1}})");
}

TEST(MovementApplied, FoundByIdInTheServerLog) {
    struct Case { const char* what; const char* server; const char* op; bool applied; };
    const Case cases[] = {
        {"id in the server log", R"({"log":[{"id":"a"},{"id":"m1"}]})", R"({"__logAdd":[{"id":"m1"}]})", true},
        {"not yet there", R"({"log":[{"id":"a"}]})", R"({"__logAdd":[{"id":"m1"}]})", false},
        {"older movement without id", R"({"log":[{"type":"out"}]})", R"({"__logAdd":[{"type":"out"}]})", false},
        {"server without log", R"({"qty":3})", R"({"__logAdd":[{"id":"m1"}]})", false},
        {"only __inc", R"({"log":[{"id":"m1"}]})", R"({"__inc":{"qty":1}})", false},
        {"log of another kind", R"({"log":"m1"})", R"({"__logAdd":[{"id":"m1"}]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(movementApplied(j(c.server), j(c.op)), c.applied);
    }
}
