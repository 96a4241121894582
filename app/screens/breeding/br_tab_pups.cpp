// The pups tab: not built yet, so it shows nothing.

#include "screens/breeding/breeding_tabs.h"

namespace zelvori::screens {

QWidget* brTabPups(BreedingScreen&, const breeding::BrData&) { return brTabPlaceholder(); }

}  // namespace zelvori::screens
