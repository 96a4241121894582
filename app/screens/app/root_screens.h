#pragma once
// The screens the root view chooses between. Their issues register their
// builders here; until then a placeholder stands in.

#include "screens/app/root_session.h"

#include <QWidget>
#include <functional>

namespace zelvori {

enum class RootScreen { login, noAccess, dpa, safetyNotice, shell };

// The screen the session's state calls for.
RootScreen rootScreenFor(SessionState state, bool noticeAccepted);
const char* rootScreenName(RootScreen screen);

using RootScreenFactory = std::function<QWidget*(RootSession& session, QWidget* parent)>;
void registerRootScreen(RootScreen screen, RootScreenFactory factory);
// The registered screen, or a placeholder named "placeholder_<name>".
QWidget* buildRootScreen(RootScreen screen, RootSession& session, QWidget* parent);

}  // namespace zelvori
