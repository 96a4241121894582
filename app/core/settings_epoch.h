#pragma once
// Counts the changes of the user settings and of the look applied in this
// run. Pages fold it into the keys of the rows, cards and parts they keep, so
// nothing made before a change of language, units, theme or text size is
// kept past it.

namespace zelvori {

int settingsEpoch();
// Called on every settings change and whenever a look (theme, text size) is applied.
void bumpSettingsEpoch();

}  // namespace zelvori
