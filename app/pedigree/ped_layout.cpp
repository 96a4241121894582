/*
 * Computes the geometry of the drawn pedigree. pedLayout fixes the column and leaf counts and the
 * drawing size, then pedPlace walks the tree depth-first and adds a card per node and a connector
 * from each child to its parent. The cards point at the tree's nodes, so the tree must outlive the
 * layout.
 */
#include "pedigree/ped_layout.h"

#include "core/settings.h"

#include <algorithm>
#include <optional>

namespace zelvori::pedigree {

namespace {

void pedPlace(PedLayout& out, const PedNode& node, double slot, std::optional<QPointF> anchor) {
    // With 4 leaves a generation 1 slot covers 2 rows; slot 1 is centred at (1 * 2 + 1) * 72 + 22
    // = 238.
    const double rowsPerSlot = out.leaves / static_cast<double>(1LL << node.gen);
    const double centreY = (slot * rowsPerSlot + rowsPerSlot / 2) * kPedRowH + kPedLabelH;
    const double left = node.gen * kPedPitch;
    out.cards.push_back({&node, QRectF(left, centreY + kPedCardTop, kPedCardW, kPedCardH), !anchor});
    if (anchor)
        out.lines.push_back({*anchor, QPointF(anchor->x() + kPedBend, anchor->y()), QPointF(anchor->x() + kPedBend, centreY),
                             QPointF(left, centreY)});
    // The slots beyond an external or unknown parent stay empty; other cards do not move up.
    if (node.kind != "dog") return;
    const QPointF next(left + kPedCardW, centreY);
    if (node.sire) pedPlace(out, *node.sire, slot * 2, next);
    if (node.dam) pedPlace(out, *node.dam, slot * 2 + 1, next);
}

}  // namespace

int pedClampShown(int shown) { return std::clamp(shown, kPedMinShown, kPedMaxShown); }

PedLayout pedLayout(const PedNode& root, int shown) {
    PedLayout out;
    out.shown = pedClampShown(shown);
    // Must be set before pedPlace, which divides it into slots.
    out.leaves = 1 << (out.shown - 1);
    out.size = QSizeF(out.shown * kPedCardW + (out.shown - 1) * kPedColGap, out.leaves * kPedRowH + kPedLabelH);
    pedPlace(out, root, 0, std::nullopt);
    return out;
}

double pedPanelHeight(int shown) {
    const int leaves = 1 << (pedClampShown(shown) - 1);
    return std::min(0.9 * (leaves * kPedRowH + kPedLabelH) + 40, kPedPanelMax);
}

QString pedGenLabel(int i) {
    static const char* const texts[] = {"Hund", "Eltern", "Großeltern", "Urgroßeltern", "Ururgroßeltern"};
    // tr-keys: ped.g{0,1,2,3,4}
    if (i >= 0 && i <= 4) return zelvori::tr("ped.g" + std::to_string(i), texts[i]);
    // Also taken for a negative i, which keeps the array index in range.
    Doc p = Doc::object();
    p["n"] = std::to_string(i);
    return zelvori::tr("ped.gn", "Generation {n}", p);
}

}  // namespace zelvori::pedigree
