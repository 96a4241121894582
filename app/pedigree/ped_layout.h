#pragma once
// Where the drawn pedigree puts its cards and connector lines: one column per
// generation, every generation with twice the slots of the one before, so a
// card always sits level with the midpoint of its two parents.

#include "pedigree/ped_tree.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace zelvori::pedigree {

inline constexpr double kPedCardW = 184;
inline constexpr double kPedCardH = 58;
inline constexpr double kPedColGap = 44;
inline constexpr double kPedPitch = kPedCardW + kPedColGap;  // 228
inline constexpr double kPedRowH = 72;
inline constexpr double kPedLabelH = 22;
inline constexpr double kPedCardTop = -29;   // card top relative to its centre line
inline constexpr double kPedBend = 22;       // connector bend, right of the child card
inline constexpr double kPedPanelMax = 520;
inline constexpr int kPedMinShown = 3;
inline constexpr int kPedMaxShown = 7;

struct PedPlace {
    const PedNode* node = nullptr;
    QRectF card;
    bool root = false;
};

struct PedLayout {
    int shown = kPedMinShown;
    int leaves = 0;  // slots of the last column
    QSizeF size;     // the drawing area
    std::vector<PedPlace> cards;                  // depth-first, root first
    std::vector<std::vector<QPointF>> lines;      // one polyline per card but the root
};

// The generations shown, kept within 3 to 7.
int pedClampShown(int shown);
// The layout of a tree built with `shown` as its limit.
PedLayout pedLayout(const PedNode& root, int shown);
// Height of the tree panel: min(0.9 × drawing height + 40, 520).
double pedPanelHeight(int shown);
// The column label of generation i: "Hund", "Eltern", …, "Generation {n}".
QString pedGenLabel(int i);

}  // namespace zelvori::pedigree
