#pragma once
// Registers every screen that exists by the name other screens open it with.

namespace zelvori {

void registerFeatureScreens();

}  // namespace zelvori
