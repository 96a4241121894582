#pragma once
// Following the user settings from a screen: theme, language, text size and
// units change while the screen stays shown.

#include <functional>

class QObject;

namespace zelvori {

// Runs `fn` once when the event loop comes round after one or more settings
// changes (a burst of changes gives one call), for as long as `owner` lives.
// The change itself has finished by then, so `fn` may rebuild freely.
void watchSettings(QObject* owner, std::function<void()> fn);

// Runs `apply` now and again after every settings change while `owner` lives:
// for the texts of widgets a screen makes once and never rebuilds (a corner
// button beside a list that is rebuilt), so a new language reaches them too.
void followSettings(QObject* owner, std::function<void()> apply);

}  // namespace zelvori
