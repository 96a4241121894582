/*
 * Pins the drawn pedigree's coordinates, sizes and column labels to worked numbers. Trees come
 * from pedBuild over small registers, a sire-only line or a full tree, and are laid out with the
 * same limit they were built with. centresOf reads the vertical card centres of one generation in
 * drawing order.
 */
#include "pedigree/ped_layout.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::pedigree;

namespace {

// A line of register dogs, each the sire of the next, `depth` generations deep,
// every dam left unrecorded.
DocMap pedLine(int depth) {
    DocMap dogs;
    for (int i = 0; i < depth; ++i) {
        Doc d = {{"name", "D" + std::to_string(i)}};
        if (i + 1 < depth) d["sireId"] = "d" + std::to_string(i + 1);
        dogs["d" + std::to_string(i)] = d;
    }
    return dogs;
}

std::vector<double> centresOf(const PedLayout& l, int gen) {
    std::vector<double> out;
    for (const auto& c : l.cards)
        if (c.node->gen == gen) out.push_back(c.card.center().y());
    return out;
}

}  // namespace

TEST(PedLayout, ThreeGenerations) {
    const DocMap dogs = pedLine(3);
    const PedNode root = pedBuild(dogs, "d0", 0, 3, {"d0"});
    const PedLayout l = pedLayout(root, 3);
    // Width 3 * 184 + 2 * 44 = 640, height 4 * 72 + 22 = 310.
    EXPECT_EQ(l.size, QSizeF(640, 310));
    EXPECT_EQ(l.leaves, 4);
    ASSERT_FALSE(l.cards.empty());
    EXPECT_TRUE(l.cards[0].root);
    EXPECT_EQ(l.cards[0].card, QRectF(0, 137, 184, 58));
    EXPECT_EQ(centresOf(l, 0), std::vector<double>{166});
    EXPECT_EQ(centresOf(l, 1), (std::vector<double>{94, 238}));
    // The sire's parents are two slots of generation 2; the unknown dam ends her line.
    EXPECT_EQ(centresOf(l, 2), (std::vector<double>{58, 130}));
    EXPECT_EQ(l.cards.size(), 5u);
    ASSERT_EQ(l.lines.size(), 4u);
    EXPECT_EQ(l.lines[0], (std::vector<QPointF>{{184, 166}, {206, 166}, {206, 94}, {228, 94}}));
    // Depth-first order puts d0, d1 and d2 first, so card 3 is d1's unknown dam in generation 2,
    // at 2 * 228 = 456.
    EXPECT_EQ(l.cards[3].card.left(), 456);
    // 0.9 * 310 + 40 = 319, still below the cap of 520.
    EXPECT_DOUBLE_EQ(pedPanelHeight(3), 319);
}

TEST(PedLayout, FullTreeCentresAndSevenGenerations) {
    // Four generations of a full tree: the grandparents sit at 58, 130, 202, 274 when three are shown.
    DocMap dogs;
    // Adds a dog and, while depth is above 1, both its parents; ids grow by "s" or "d" per step,
    // so "rsd" is the dam of the sire of "r".
    std::function<void(const std::string&, int)> add = [&](const std::string& id, int depth) {
        Doc d = {{"name", id}};
        if (depth > 1) {
            d["sireId"] = id + "s";
            d["damId"] = id + "d";
            add(id + "s", depth - 1);
            add(id + "d", depth - 1);
        }
        dogs[id] = d;
    };
    add("r", 4);
    const PedLayout three = pedLayout(pedBuild(dogs, "r", 0, 3, {"r"}), 3);
    EXPECT_EQ(centresOf(three, 2), (std::vector<double>{58, 130, 202, 274}));
    EXPECT_EQ(three.cards.size(), 7u);

    const DocMap deep = pedLine(9);
    const PedLayout seven = pedLayout(pedBuild(deep, "d0", 0, 7, {"d0"}), 7);
    EXPECT_EQ(seven.leaves, 64);
    // 7 * 184 + 6 * 44 = 1552 and 64 * 72 + 22 = 4630. The panel height would be 4207, so the cap
    // of 520 applies.
    EXPECT_EQ(seven.size, QSizeF(1552, 4630));
    EXPECT_DOUBLE_EQ(pedPanelHeight(7), 520);
    EXPECT_EQ(pedClampShown(9), 7);
    EXPECT_EQ(pedClampShown(1), 3);
}

TEST(PedLayout, ColumnLabels) {
    const std::vector<std::string> want = {"Hund", "Eltern", "Großeltern", "Urgroßeltern", "Ururgroßeltern",
                                           "Generation 5", "Generation 6"};
    // Indexes 0 to 6 are the columns of the widest layout; 5 and 6 have no word of their own and
    // use the numbered form.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(pedGenLabel(i).toStdString(), want[i]) << i;
}
