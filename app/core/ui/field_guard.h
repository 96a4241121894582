#pragma once
// Data-entry fields that the mouse wheel must not change by passing over them.

#include <QString>

class QObject;

namespace zelvori {

// Combo boxes and spin fields (dates and times too) take the wheel only while
// they have the focus, which a click or the tab key gives them; an unfocused
// one hands the wheel on to the list or form it sits in, so scrolling a form
// never edits it. Installed once on the application (the theme does it).
void installFieldGuard();
bool fieldGuardInstalled();

// `text` for a button, menu item or tool button: a "&" shows as "&" and never
// becomes a mnemonic underscore ("Gedenkbereich & Archiv").
QString literalAmpersands(const QString& text);

}  // namespace zelvori
