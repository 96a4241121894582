// The plans tab: not built yet, so it shows nothing.

#include "screens/breeding/breeding_tabs.h"

namespace zelvori::screens {

QWidget* brTabPlans(BreedingScreen&, const breeding::BrData&) { return brTabPlaceholder(); }

}  // namespace zelvori::screens
