#pragma once
// Registers the start-up screens with the root view (sign-in, onboarding,
// agreement, safety notice) and the pages other areas open by name
// (RejectedScreen, DpaCard, the "safetyNotice" action).

namespace zelvori {

void registerStartupScreens();

}  // namespace zelvori
