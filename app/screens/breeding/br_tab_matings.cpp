// The matings tab: not built yet, so it shows nothing.

#include "screens/breeding/breeding_tabs.h"

namespace zelvori::screens {

QWidget* brTabMatings(BreedingScreen&, const breeding::BrData&) { return brTabPlaceholder(); }

}  // namespace zelvori::screens
