#pragma once
// Registers the start-up screens with the root view (sign-in, onboarding,
// agreement, safety notice). The pages other areas open by name (RejectedScreen,
// DpaCard, the "safetyNotice" action) are registered with the app's other
// screens in register_screens.cpp.

namespace zelvori {

void registerStartupScreens();

}  // namespace zelvori
