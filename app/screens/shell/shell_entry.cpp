/*
 * Connects the root view to the home shell, building it for the Session that sessionOf finds and
 * returning null without one.
 */
#include "screens/shell/shell_entry.h"

#include "screens/app/root_screens.h"

namespace zelvori {

void registerShellScreen(std::function<Session*(RootSession&)> sessionOf) {
    registerRootScreen(RootScreen::shell, [sessionOf](RootSession& root, QWidget* parent) -> QWidget* {
        Session* session = sessionOf ? sessionOf(root) : nullptr;
        return session ? makeHomeShell(*session, parent) : nullptr;
    });
}

}  // namespace zelvori
