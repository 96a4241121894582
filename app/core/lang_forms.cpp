/*
 * Writes days and orders names by the language held in AppSettings, which is read again on each
 * call, so a change of language takes effect at once. Full days go through showDayParts, while
 * showDayMonth builds the short form itself; both take their order from dayOrder. Name comparisons
 * and sort keys share one cached collator per thread, which is replaced when the language differs.
 */
#include "core/lang_forms.h"

#include "core/settings.h"

#include <QLocale>

namespace zelvori {

namespace {

enum class DayOrder { dmyDot, dmySlash, ymd };

DayOrder dayOrder() {
    const std::string& lang = AppSettings::instance().lang();
    if (lang == "fr" || lang == "en") return DayOrder::dmySlash;
    if (lang == "sv") return DayOrder::ymd;
    return DayOrder::dmyDot;
}

// Checks the shape, not the calendar: "2026-99-99" passes and its parts are shown as they stand. A
// text that passes is pure ASCII, so showDay may slice the QString at the same positions as the
// bytes.
bool isIsoDayText(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QLocale nameLocale() {
    const std::string& lang = AppSettings::instance().lang();
    // "no" is the app's code for Norwegian; the collation is Bokmål's.
    if (lang == "no") return QLocale(QLocale::NorwegianBokmal, QLocale::Norway);
    const QLocale l(QString::fromStdString(lang));
    // QLocale gives the C locale for a code it does not know; German takes its place so that names
    // still sort by a language's rules.
    return l.language() == QLocale::C ? QLocale(QLocale::German, QLocale::Germany) : l;
}

}  // namespace

QString showDayParts(QStringView year, QStringView month, QStringView day) {
    switch (dayOrder()) {
    // The three-argument arg fills all places in one pass, so a "%1" inside a part would not be
    // expanded again.
    case DayOrder::dmySlash: return QStringView(u"%1/%2/%3").arg(day, month, year);
    case DayOrder::ymd: return QStringView(u"%1-%2-%3").arg(year, month, day);
    default: return QStringView(u"%1.%2.%3").arg(day, month, year);
    }
}

QString showDay(const QDate& day) {
    if (!day.isValid()) return {};
    // Years below 1000 are filled with zeros: 987 becomes "0987".
    const QString y = QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
    return showDayParts(y, twoDigits(day.month()), twoDigits(day.day()));
}

QString showDay(std::string_view text) {
    const QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!isIsoDayText(text)) return t;
    return showDayParts(QStringView(t).first(4), QStringView(t).sliced(5, 2), QStringView(t).sliced(8, 2));
}

QString showDayMonth(const QDate& day) {
    if (!day.isValid()) return {};
    const QString m = twoDigits(day.month()), d = twoDigits(day.day());
    switch (dayOrder()) {
    case DayOrder::dmySlash: return d + QLatin1Char('/') + m;
    case DayOrder::ymd: return m + QLatin1Char('-') + d;
    // The dotted form closes with a point, "18.12."; the other two have a separator only between
    // the parts.
    default: return d + QLatin1Char('.') + m + QLatin1Char('.');
    }
}

QString daysAgoText(long long days) {
    // Negative counts, for a day still ahead, read as today too.
    if (days <= 0) return tr("bk.today", "heute");
    return trCount("bk.days_ago", days, "vor {n} Tag(en)");
}

QCollator nameCollator() {
    QCollator c(nameLocale());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

namespace {

// One collator per language: building one per comparison is slow in long lists.
const QCollator& currentCollator() {
    // Each thread has its own language and collator, so they need no lock. The language starts
    // empty, so the first call under a non-empty code builds the collator.
    thread_local std::string lang;
    thread_local QCollator collator;
    if (lang != AppSettings::instance().lang()) {
        lang = AppSettings::instance().lang();
        collator = nameCollator();
    }
    return collator;
}

}  // namespace

bool nameLess(const QString& a, const QString& b) { return currentCollator().compare(a, b) < 0; }

// Keys compare only with keys made under the same language; a list of stored keys has to be built
// again after the language changes.
QCollatorSortKey nameSortKey(const QString& name) { return currentCollator().sortKey(name); }

bool nameLess(const std::string& a, const std::string& b) { return nameLess(QString::fromStdString(a), QString::fromStdString(b)); }

}  // namespace zelvori
