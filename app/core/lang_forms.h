#pragma once
// How the member's language writes a day and orders names: the one place that
// decides "18.12.2026", "18/12/2026" or "2026-12-18", and that "Étoile" comes
// before "Neige".

#include <QDate>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

#include <QCollator>

namespace zelvori {

// The day in the form of the language chosen in the settings: day.month.year
// (German, Czech, Norwegian, Finnish), day/month/year (French, English),
// year-month-day (Swedish). "" for an invalid day.
QString showDay(const QDate& day);
// An ISO day ("yyyy-MM-dd", exactly) in that form; any other text unchanged.
QString showDay(std::string_view text);
// A day given by its parts, taken as they are, in that form.
QString showDayParts(QStringView year, QStringView month, QStringView day);
// Day and month without the year ("18.12.", "18/12", "12-18").
QString showDayMonth(const QDate& day);
// "heute" for 0 days, else "vor {n} Tagen" in the counted form.
QString daysAgoText(long long days);

// Names compared as the chosen language orders them (accents and case after
// the letters, digits by value).
QCollator nameCollator();
bool nameLess(const QString& a, const QString& b);
// The same over names given as UTF-8.
bool nameLess(const std::string& a, const std::string& b);
// A key that orders like nameLess, for sorting long lists by a precomputed key.
QCollatorSortKey nameSortKey(const QString& name);

}  // namespace zelvori
