#pragma once
// One builder per tab of the breeding screen, each in its own file
// (br_tab_<key>.cpp). A builder gets the screen (for its state, card pieces
// and record actions) and a fresh view of the data, and returns the tab's
// content; the screen puts it into its scrolling area.

#include "breeding/br_store.h"

class QWidget;

namespace zelvori::screens {

class BreedingScreen;

using BrTabBuilder = QWidget* (*)(BreedingScreen& screen, const breeding::BrData& data);

QWidget* brTabOverview(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabPlans(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabDogs(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabHeat(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabMatings(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabPregs(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabLitters(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabPups(BreedingScreen& screen, const breeding::BrData& data);
QWidget* brTabHistory(BreedingScreen& screen, const breeding::BrData& data);

// What a tab shows until it is built: nothing, under the name "brTabPlaceholder".
QWidget* brTabPlaceholder();

}  // namespace zelvori::screens
