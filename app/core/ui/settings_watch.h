#pragma once
// Following the user settings from a screen: theme, language, text size and
// units change while the screen stays shown.

#include <functional>

class QObject;

namespace zelvori {

// Runs `fn` once when the event loop comes round after one or more settings
// changes or looks applied (a burst of them gives one call), for as long as
// `owner` lives.
// The change itself has finished by then, so `fn` may rebuild freely.
void watchSettings(QObject* owner, std::function<void()> fn);

// Runs `apply` now and again after every settings change while `owner` lives:
// the one way a page keeps what it makes once and never rebuilds (a title, a
// placeholder, a corner button's text and icon, a tab strip's style sheet)
// true to the language, units, theme and text size. Rows and cards a page
// keeps across updates fold `settingsEpoch` into their keys instead.
void followSettings(QObject* owner, std::function<void()> apply);

// A theme or text size was applied: every watcher runs again (the theme
// applies itself through this).
void lookApplied();

}  // namespace zelvori
