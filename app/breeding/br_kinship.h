#pragma once
// How closely a planned dam and sire are related, from the parents recorded
// in the register: named relationships, common ancestors, an estimate of the
// pups' inbreeding coefficient and how complete both pedigrees are. Reads only.

#include "breeding/br_store.h"
#include "pedigree/pedigree.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::breeding {

// Node keys: "d:" + register id, or "e:" + name + "|" + kennel of an outside
// dog, both trimmed and lower-cased, so differently typed entries meet.
using BrNodeKey = std::optional<std::string>;
using BrNodeParents = std::pair<BrNodeKey, BrNodeKey>;  // sire, dam

// Deepest step of the kinship recursion; also what ends it on cyclic records.
inline constexpr int kBrKinshipDepth = 40;

std::string brExtKey(const std::string& name, const std::string& kennel);
BrNodeKey brNodeKeyOf(const std::optional<pedigree::ParentRef>& ref);
// The node key of the dog's parent on `side`; none when the dog or the parent is not recorded.
BrNodeKey brParKey(const DocMap& dogs, const std::string& dogId, std::string_view side);
// Parents of a node; outside dogs and ids not in the register have none.
BrNodeParents brNodePar(const DocMap& dogs, const BrNodeKey& key);

// Kinship coefficient of two nodes (0..1), with memory for this one estimate only.
double brCoiCalc(const DocMap& dogs, const BrNodeKey& a, const BrNodeKey& b);

struct BrCompleteness {
    int known = 0;
    int possible = 14;  // 2 + 4 + 8 positions of three generations
};
BrCompleteness brGensComplete(const DocMap& dogs, const BrNodeKey& key);

// Register ancestors of the dog up to the fourth generation: id -> closest generation (1 = parent).
std::map<std::string, int> brAnc(const DocMap& dogs, const std::string& dogId);

struct BrRelation {
    std::vector<QString> lines;
    int commonAncestors = 0;
    bool self = false;  // dam and sire are the same dog
};
BrRelation brRelation(const BrData& data, const std::string& damId, const BrSire& sire);

struct BrRelInfo {
    BrRelation relation;
    std::optional<double> coi;
    BrCompleteness sire;
    BrCompleteness dam;
    bool incomplete = false;
};
BrRelInfo brRelInfo(const BrData& data, const std::string& damId, const BrSire& sire);

// Relationship lines, the common-ancestor line and the inbreeding warning.
std::vector<QString> brWarnLines(const BrRelInfo& info);
QString brComplLine(const BrRelInfo& info);
// Percent with at most one decimal and a decimal comma: 0.0625 -> "6,3", 0.25 -> "25".
QString brPct(double x);
QString brRelCaveat();

struct BrRelShort {
    std::optional<QString> coi;      // "COI ≈ 25 %"
    std::optional<QString> warning;  // lines joined by " · ", or the incompleteness note
};
// The short note of a plan card; nothing without a sire.
BrRelShort brRelSmall(const BrData& data, const std::string& damId, const BrSire& sire);

}  // namespace zelvori::breeding
