/*
 * Checks tree building, the printed cells and the generation count on small hand-made registers.
 * Each case table entry is built, flattened by pedPrintCells and compared as short strings from
 * shape, and its leaf count must agree with the one the print code derives from the cells. Later
 * tests cover the nodes' links into the register and records that loop or branch enormously.
 */
#include "pedigree/ped_tree.h"
#include "print/simple_pdf.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::pedigree;

namespace {

// Empty arguments leave their key out altogether, so the record has no such field rather than an
// empty one.
Doc treeDog(const char* name, const char* sireId = "", const char* damId = "", const char* birth = "") {
    Doc d = {{"name", name}};
    if (*sireId) d["sireId"] = sireId;
    if (*damId) d["damId"] = damId;
    if (*birth) d["birth"] = birth;
    return d;
}

Doc treeExt(const char* name, const char* kennel, const char* reg) { return {{"name", name}, {"kennel", kennel}, {"reg", reg}}; }

// "gen:row+span name|line2" per cell, in the order printed.
std::vector<std::string> shape(const std::vector<PedCell>& cells) {
    std::vector<std::string> out;
    for (const auto& c : cells) {
        std::string s = std::to_string(c.gen) + ":" + std::to_string(c.row) + "+" + std::to_string(c.span) + " ";
        for (size_t i = 0; i < c.lines.size(); ++i) s += (i ? "|" : "") + c.lines[i];
        out.push_back(s);
    }
    return out;
}

using Shape = std::vector<std::string>;

}  // namespace

TEST(PedTree, BuildsCellsAndLeaves) {
    DocMap dogs = {
        {"alone", treeDog("Alone", "", "", "2019-04-01")},
        {"gs", treeDog("Grandpa", "", "", "201")},
        {"gd", treeDog("Granny")},
        {"mum", treeDog("Mum", "gs", "gd", "2015-02-02")},
        {"kid", treeDog("Kid", "", "mum", "2020-01-01")},
        {"full", treeDog("Full", "kid", "mum")},
    };
    dogs["kid"]["sireExt"] = treeExt("Bo", "", "");
    dogs["full"]["damExt"] = treeExt("Lady", "vom Wald", "R-12");
    // The emptied id lets the external dam take effect; a register id that resolves would win over
    // damExt.
    dogs["full"]["damId"] = "";
    dogs["lost"] = treeDog("Lost", "gone");

    struct Case {
        const char* what;
        const char* id;
        int limit;
        Shape cells;
        // Counted without regard to limit: "full" has 4 recorded generations although its tree is
        // cut at 3.
        int avail;
    };
    const Case cases[] = {
        {"no parents: two unknown nodes", "alone", 3, {"0:0+2 Alone|2019", "1:0+1 Unbekannt", "1:1+1 Unbekannt"}, 1},
        {"limit 1: the root alone", "alone", 1, {"0:0+1 Alone|2019"}, 1},
        {"external sire, dam with register parents",
         "kid",
         3,
         {"0:0+3 Kid|2020", "1:0+1 Bo", "1:1+2 Mum|2015", "2:1+1 Grandpa", "2:2+1 Granny"},
         3},
        {"sire's subtree before the dam's; external with kennel and registration",
         "full",
         3,
         {"0:0+3 Full", "1:0+2 Kid|2020", "2:0+1 Bo", "2:1+1 Mum|2015", "1:2+1 Lady|vom Wald|R-12"},
         4},
        {"id not in the register: empty name line", "nope", 2, {"0:0+2 ", "1:0+1 Unbekannt", "1:1+1 Unbekannt"}, 1},
        // A stored id that left the register reads as the plain name key, which is empty here.
        {"sire id gone from the register", "lost", 2, {"0:0+2 Lost", "1:0+1 Unbekannt", "1:1+1 Unbekannt"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PedNode root = pedBuild(dogs, c.id, 0, c.limit, {c.id});
        const auto cells = pedPrintCells(root);
        EXPECT_EQ(shape(cells), c.cells);
        // The tree and the cells derived from it must agree on the number of rows.
        EXPECT_EQ(pedLeaves(root), print::pedigreeLeaves(cells));
        EXPECT_EQ(pedAvail(dogs, c.id, {c.id}), c.avail);
    }
}

TEST(PedTree, NodesPointAtTheRegisterAndKnowTheirSide) {
    DocMap dogs = {{"gs", treeDog("Grandpa")}, {"mum", treeDog("Mum", "gs")}, {"kid", treeDog("Kid", "", "mum")}};
    const PedNode root = pedBuild(dogs, "kid", 0, 3, {"kid"});
    // Compared by address: the node refers to the register's own document, not a copy.
    EXPECT_EQ(root.dog, &dogs.at("kid"));
    EXPECT_FALSE(root.side);
    ASSERT_TRUE(root.dam && root.sire);
    // The kid has no recorded sire, yet a node is made for him because generation 1 lies below the
    // limit.
    EXPECT_EQ(root.sire->kind, "unknown");
    EXPECT_EQ(*root.dam->side, "dam");
    EXPECT_EQ(*root.dam->dogId, "mum");
    EXPECT_EQ(root.dam->dog, &dogs.at("mum"));
    ASSERT_TRUE(root.dam->sire);
    EXPECT_EQ(root.dam->sire->gen, 2);
    EXPECT_EQ(*root.dam->sire->side, "sire");
    // The last generation has no parent nodes, not even unknown ones.
    EXPECT_FALSE(root.dam->sire->sire);
    EXPECT_FALSE(root.sire->sire);
}

TEST(PedTree, CyclesAndDeepRecordsEnd) {
    // a's sire b, b's sire a: a is its own grandparent.
    DocMap dogs = {{"a", treeDog("A", "b")}, {"b", treeDog("B", "a")}};
    const PedNode root = pedBuild(dogs, "a", 0, 5, {"a"});
    // The limit is 5, but b's sire is already on the path and becomes unknown, so the tree ends at
    // generation 2.
    EXPECT_EQ(shape(pedPrintCells(root)),
              (Shape{"0:0+3 A", "1:0+2 B", "2:0+1 Unbekannt", "2:1+1 Unbekannt", "1:2+1 Unbekannt"}));
    // Each of the two counts itself and the other; the way back to the start adds nothing.
    EXPECT_EQ(pedAvail(dogs, "a", {"a"}), 2);
    EXPECT_EQ(pedAvail(dogs, "b", {"b"}), 2);

    // A dog recorded as its own parent.
    DocMap self = {{"s", treeDog("S", "s", "s")}};
    // Both parents are the dog itself, so both become unknown nodes with one row each.
    EXPECT_EQ(pedLeaves(pedBuild(self, "s", 0, 7, {"s"})), 2);
    EXPECT_EQ(pedAvail(self, "s", {"s"}), 1);

    // 60 generations in which both parents of every dog are the pair before
    // it: 2^60 lines lead up, yet the count comes back at once.
    DocMap ladder;
    ladder["s0"] = treeDog("S0");
    ladder["d0"] = treeDog("D0");
    for (int g = 1; g <= 60; ++g) {
        const std::string s = "s" + std::to_string(g - 1), d = "d" + std::to_string(g - 1);
        ladder["s" + std::to_string(g)] = treeDog("S", s.c_str(), d.c_str());
        ladder["d" + std::to_string(g)] = treeDog("D", s.c_str(), d.c_str());
    }
    // s60 down to s0 makes 61 generations. Results free of path cuts are stored per id, so each
    // pair is worked out once.
    EXPECT_EQ(pedAvail(ladder, "s60", {"s60"}), 61);
    // Trees stop at the deepest generation built, whatever the caller asks.
    const auto cells = pedPrintCells(pedBuild(ladder, "s60", 0, 100, {"s60"}));
    // The last cell comes from the all-dam line, which reaches generation 11. There the full tree
    // has 2^11 = 2048 leaf rows, the span of the root.
    EXPECT_EQ(cells.back().gen, kPedMaxGenerations - 1);
    EXPECT_EQ(cells.front().span, 1 << (kPedMaxGenerations - 1));
}
