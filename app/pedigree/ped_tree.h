#pragma once
// The pedigree of one dog as a tree towards its ancestors, and the boxes of
// its printed form. Trees are built afresh on every call; their nodes point
// at the dog map's documents, which must outlive them.

#include "core/doc.h"
#include "pedigree/ped_cell.h"
#include "pedigree/pedigree.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::pedigree {

// Deepest tree that is ever built, whatever limit a caller asks for: every
// generation doubles the boxes, and bad data must not exhaust memory.
inline constexpr int kPedMaxGenerations = 12;

struct PedNode {
    std::string kind = "unknown";      // "dog", "ext" or "unknown" (parent not recorded)
    int gen = 0;                       // 0 for the dog itself, 1 for its parents, ...
    std::optional<std::string> dogId;  // "dog" only
    std::optional<std::string> side;   // "sire" or "dam" of the child; none for the root
    const Doc* dog = nullptr;          // "dog" only; null when the id is not in the register
    std::optional<PedExt> ext;         // "ext" only
    std::unique_ptr<PedNode> sire;
    std::unique_ptr<PedNode> dam;
};

// The tree of `dogId` with its root in generation `gen`; nodes are made for
// generations below `limit`. `path` holds the ids from the start dog down to
// dogId, itself included: a parent already on it becomes an "unknown" node.
PedNode pedBuild(const DocMap& dogs, const std::string& dogId, int gen, int limit, std::vector<std::string> path);

// Recorded generations, the dog itself counting as 1; `path` as for pedBuild.
int pedAvail(const DocMap& dogs, const std::string& dogId, const std::vector<std::string>& path);

// Leaf rows a node covers; 1 for none.
int pedLeaves(const PedNode* node);
inline int pedLeaves(const PedNode& node) { return pedLeaves(&node); }

// The printed boxes, depth-first: a node, then its sire's subtree, then its dam's.
std::vector<PedCell> pedPrintCells(const PedNode& root);

}  // namespace zelvori::pedigree
