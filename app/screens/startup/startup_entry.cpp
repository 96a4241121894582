/*
 * Ties four root screens to factories the root view calls when it needs one. The session is read
 * from the root at each call, not at registration, and a root without a session gets null instead
 * of a screen.
 */
#include "screens/startup/startup_entry.h"

#include "data/session.h"
#include "screens/app/root_screens.h"
#include "screens/startup/dpa_screen.h"
#include "screens/startup/login_screen.h"
#include "screens/startup/no_access_screen.h"
#include "screens/startup/safety_notice.h"

namespace zelvori {

void registerStartupScreens() {
    registerRootScreen(RootScreen::login, [](RootSession& root, QWidget* parent) -> QWidget* {
        Session* s = root.session();
        return s ? new LoginScreen(*s, parent) : nullptr;
    });
    registerRootScreen(RootScreen::noAccess, [](RootSession& root, QWidget* parent) -> QWidget* {
        Session* s = root.session();
        return s ? new NoAccessScreen(*s, parent) : nullptr;
    });
    registerRootScreen(RootScreen::dpa, [](RootSession& root, QWidget* parent) -> QWidget* {
        Session* s = root.session();
        return s ? new DpaScreen(*s, true, false, parent) : nullptr;
    });
    registerRootScreen(RootScreen::safetyNotice, [](RootSession& root, QWidget* parent) -> QWidget* {
        Session* s = root.session();
        if (!s) return nullptr;
        // The lambda keeps the bare session pointer, so the session has to outlive the screen that
        // may still call it.
        return new SafetyNoticeScreen([s]() { return s->acceptNotice(); }, parent);
    });
}

}  // namespace zelvori
