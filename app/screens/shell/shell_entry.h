#pragma once
// How the root view gets the navigation shell. Kept free of the session's
// header so the entry can include it beside the root view's seam.

#include <QWidget>
#include <functional>

class QObject;

namespace zelvori {

class RootSession;
class Session;

// Registers the shell for the root view's shell screen. `sessionOf` gives the
// Session behind the root's session; when it gives none, the placeholder stays.
void registerShellScreen(std::function<Session*(RootSession&)> sessionOf);
// The Session that `root` is or owns as a child object, or null.
Session* childSession(QObject& root);
QWidget* makeHomeShell(Session& session, QWidget* parent);

}  // namespace zelvori
