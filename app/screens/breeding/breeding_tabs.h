#pragma once
// One builder per tab of the breeding screen, each in its own file
// (br_tab_<key>.cpp). A builder gets the screen (for its state, card pieces
// and record actions) and a fresh view of the data, and lists the tab's rows
// top to bottom; the screen puts them into its scrolling area.

#include "breeding/br_store.h"
#include "screens/common/kept_rows.h"

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zelvori::screens {

class BreedingScreen;

using BrTabBuilder = void (*)(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);

void brTabOverview(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabPlans(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabDogs(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabHeat(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabMatings(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabPregs(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabLitters(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabPups(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);
void brTabHistory(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows);

// What a tab shows until it is built: nothing, under the name "brTabPlaceholder".
QWidget* brTabPlaceholder();

}  // namespace zelvori::screens
