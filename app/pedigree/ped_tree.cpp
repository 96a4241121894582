/*
 * Builds a dog's ancestor tree, counts how many generations are recorded, and flattens a tree into
 * the boxes of the printed chart. pedBuild and AvailWalk both resolve parents through parentRef
 * and carry the ids on the current line of descent, which is how they stop when a dog turns up
 * among its own ancestors. addCells and pedLeaves read only the finished tree and count leaf rows
 * by the same rule.
 */
#include "pedigree/ped_tree.h"

#include <QString>
#include <algorithm>
#include <map>

namespace zelvori::pedigree {

namespace {

constexpr const char* kSides[] = {"sire", "dam"};

// Generations pedAvail follows at most, and the visits it makes at most:
// data that leads a dog back to itself over many branches must still end.
constexpr int kAvailDepth = 200;
constexpr long kAvailVisits = 200000;

// A null document, as for an id outside the register, reads like a missing field: empty text.
std::string text(const Doc* doc, const char* key) {
    const Doc* v = doc ? field(*doc, key) : nullptr;
    return v ? asText(*v) : std::string();
}

bool onPath(const std::vector<std::string>& path, const std::string& id) {
    return std::find(path.begin(), path.end(), id) != path.end();
}

std::unique_ptr<PedNode> unknownNode(int gen, const char* side) {
    auto n = std::make_unique<PedNode>();
    n->kind = "unknown";
    n->gen = gen;
    n->side = side;
    return n;
}

// Finds the longest recorded line upwards by depth-first search. The memo lives as long as one
// pedAvail call, so it cannot go stale when the register changes.
struct AvailWalk {
    const DocMap& dogs;
    // Results that no path cut touched hold for every path and are kept.
    std::map<std::string, int> clean;
    long visits = 0;

    // (generations, whether a cut on the path shaped the value)
    std::pair<int, bool> walk(const std::string& id, std::vector<std::string>& path) {
        if (auto it = clean.find(id); it != clean.end()) return {it->second, false};
        // The dog counts as 1 even when its id is not in the register, because parentRef then
        // yields no parents.
        int best = 1;
        bool cut = false;
        const Doc* dog = findDoc(dogs, id);
        for (const char* side : kSides) {
            const auto ref = parentRef(dogs, dog, side);
            if (!ref) continue;
            if (!ref->internal) {
                best = std::max(best, 2);  // one more generation, and the line ends
                continue;
            }
            // The repeated ancestor adds nothing here but might on another path. With a and b each
            // the other's sire, b gives 1 below a but 2 when reached first, so such a result must
            // not be stored.
            if (onPath(path, ref->id)) {
                cut = true;
                continue;
            }
            // At a limit the parent still counts as one generation, but its own ancestors are not
            // followed.
            if (static_cast<int>(path.size()) >= kAvailDepth || ++visits > kAvailVisits) {
                best = std::max(best, 2);
                continue;
            }
            path.push_back(ref->id);
            const auto [up, upCut] = walk(ref->id, path);
            path.pop_back();
            best = std::max(best, 1 + up);
            cut = cut || upCut;
        }
        if (!cut) clean[id] = best;
        return {best, cut};
    }
};

// Appends the node's cell and those of its subtree; returns the node's leaf rows.
int addCells(const PedNode& node, int row, std::vector<PedCell>& out) {
    // Kept as an index, since the recursive calls append to out and may move its elements. The
    // span is known only after both subtrees are done.
    const size_t at = out.size();
    PedCell cell;
    cell.gen = node.gen;
    cell.row = row;
    if (node.kind == "dog") {
        cell.lines.push_back(text(node.dog, "name"));
        const QString birth = QString::fromStdString(text(node.dog, "birth"));
        // The year alone is printed; a birth text shorter than four characters adds no line.
        if (birth.size() >= 4) cell.lines.push_back(birth.left(4).toStdString());
    } else if (node.kind == "ext" && node.ext) {
        cell.lines.push_back(node.ext->name);
        if (!node.ext->kennel.empty()) cell.lines.push_back(node.ext->kennel);
        if (!node.ext->reg.empty()) cell.lines.push_back(node.ext->reg);
    } else {
        cell.lines.push_back("Unbekannt");
    }
    out.push_back(std::move(cell));
    int span = 1;
    if (node.kind == "dog" && (node.sire || node.dam)) {
        // The dam's block starts right below the sire's. A missing parent still takes one row, as
        // in pedLeaves.
        const int sire = node.sire ? addCells(*node.sire, row, out) : 1;
        const int dam = node.dam ? addCells(*node.dam, row + sire, out) : 1;
        span = sire + dam;
    }
    out[at].span = span;
    return span;
}

}  // namespace

PedNode pedBuild(const DocMap& dogs, const std::string& dogId, int gen, int limit, std::vector<std::string> path) {
    limit = std::min(limit, kPedMaxGenerations);
    PedNode node;
    node.kind = "dog";
    node.gen = gen;
    node.dogId = dogId;
    node.dog = findDoc(dogs, dogId);
    // Nodes at the last generation get no parents at all. The root is returned even for a limit of
    // 0 or 1.
    if (gen + 1 >= limit) return node;

    for (const char* side : kSides) {
        std::unique_ptr<PedNode> parent;
        const auto ref = parentRef(dogs, node.dog, side);
        if (!ref || (ref->internal && onPath(path, ref->id))) {
            parent = unknownNode(gen + 1, side);
        } else if (ref->internal) {
            // Each side gets its own copy of the path, so an ancestor shared by sire and dam
            // appears in full on both sides; only a repeat on one line is cut.
            std::vector<std::string> branch = path;
            branch.push_back(ref->id);
            parent = std::make_unique<PedNode>(pedBuild(dogs, ref->id, gen + 1, limit, std::move(branch)));
            parent->side = side;
        } else {
            parent = std::make_unique<PedNode>();
            parent->kind = "ext";
            parent->gen = gen + 1;
            parent->side = side;
            parent->ext = ref->ext;
        }
        (std::string_view(side) == "sire" ? node.sire : node.dam) = std::move(parent);
    }
    return node;
}

int pedAvail(const DocMap& dogs, const std::string& dogId, const std::vector<std::string>& path) {
    AvailWalk w{dogs, {}, 0};
    // A copy, because walk pushes and pops ids on it while searching.
    std::vector<std::string> p = path;
    return w.walk(dogId, p).first;
}

int pedLeaves(const PedNode* node) {
    if (!node || node->kind != "dog") return 1;
    if (!node->sire && !node->dam) return 1;
    return pedLeaves(node->sire.get()) + pedLeaves(node->dam.get());
}

std::vector<PedCell> pedPrintCells(const PedNode& root) {
    std::vector<PedCell> out;
    addCells(root, 0, out);
    return out;
}

}  // namespace zelvori::pedigree
