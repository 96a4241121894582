#pragma once
// Qt's own texts in the user's language: the standard dialogs (files,
// printing, colours), the calendar's month and day names, context menus.

#include <QLocale>
#include <QString>
#include <string>

namespace zelvori {

// Makes `lang` the default locale (German for a code Qt does not know) and
// loads Qt's translations for it ("qtbase_<lang>" from Qt's translations
// folder) where Qt has them. Safe to call on every change.
void applyQtLanguage(const std::string& lang);
// The locale of an app language code (German for a code Qt does not know).
QLocale qtLocaleFor(const std::string& lang);
// The locale name in use ("de_DE") and whether a Qt translation is loaded.
QString qtLanguageName();
bool qtTranslationLoaded();

}  // namespace zelvori
