/*
 * Turns dated records into days: which days a record covers, when a recurring care entry falls
 * due, and how a day is shown. Texts are parsed to QDate for arithmetic and written back with
 * isoDay, except in eventCovers, which compares the texts themselves. Instants pass through
 * _localDay first, so their day depends on the machine's time zone. Input that is no day leads to
 * an empty or neutral result.
 */
#include "calendar/calendar.h"

#include "core/ids.h"
#include "core/lang_forms.h"

#include <QDateTime>
#include <QTimeZone>

namespace zelvori::calendar {

namespace {

// Counted from the entry's start, not from the range: a daily entry from 2000-01-01 reaches
// 2013-09-08 at most.
constexpr int kMaxSteps = 5000;

// A range bound: an ISO day, or the local day of an instant.
QDate boundDay(std::string_view text) {
    QDate d = dayFromIso(text);
    if (d.isValid()) return d;
    return dayFromIso(_localDay(text));
}

}  // namespace

bool eventCovers(const Doc& doc, std::string_view day) {
    const std::string date = asText(doc.is_object() && doc.contains("date") ? doc["date"] : Doc());
    // Without this, a record with no date would cover an empty day, since "" <= "" holds.
    if (date.empty()) return false;
    std::string end = asText(doc.is_object() && doc.contains("dateEnd") ? doc["dateEnd"] : Doc());
    if (end.empty()) end = date;
    // ISO days sort as text in date order. An end before the date covers no day.
    return date <= day && day <= end;
}

std::vector<std::string> tourDays(const Doc& plan) {
    const std::string dateText = asText(plan.is_object() && plan.contains("date") ? plan["date"] : Doc());
    const QDate start = dayFromIso(dateText);
    if (!start.isValid()) return {dateText};
    const QDate end = dayFromIso(str(plan, "dateEnd"));
    // Both ends count, so 366 days apart gives 367 entries. A reversed or longer span falls back
    // to its first day.
    if (end.isValid() && end > start && start.daysTo(end) <= 366) {
        std::vector<std::string> days;
        for (QDate d = start; d <= end; d = d.addDays(1)) days.push_back(isoDay(d));
        return days;
    }
    return {isoDay(start)};
}

std::vector<std::string> careOccurrences(const Doc& care, std::string_view from, std::string_view to) {
    std::vector<std::string> days;
    for (const QDate& d : careOccurrenceDays(care, from, to)) days.push_back(isoDay(d));
    return days;
}

std::vector<QDate> careOccurrenceDays(const Doc& care, std::string_view from, std::string_view to) {
    std::string startText = str(care, "date");
    // Used only when "date" is empty; a malformed date does not fall back to "at".
    if (startText.empty()) startText = _localDay(str(care, "at"));
    const QDate start = dayFromIso(startText);
    const QDate first = boundDay(from);
    const QDate last = boundDay(to);
    if (!start.isValid() || !first.isValid() || !last.isValid()) return {};

    const std::string rec = str(care, "recurrence");
    int step = 0;
    if (rec == "daily") step = 1;
    else if (rec == "weekly") step = 7;
    else if (rec == "biweekly") step = 14;
    const bool monthly = rec == "monthly";

    // Any other recurrence counts as a single day, and "endDate" is not consulted for it. In the
    // loop below, a step of 0 would repeat the start day.
    if (step == 0 && !monthly) {
        if (start < first || start > last) return {};
        return {start};
    }

    const QDate endLimit = dayFromIso(str(care, "endDate"));
    // Months are counted from the first of the start month, and the day is clamped afresh each
    // time: January 31 gives February 28, then March 31 again.
    const QDate monthStart(start.year(), start.month(), 1);
    std::vector<QDate> days;
    for (int i = 0; i < kMaxSteps; ++i) {
        QDate c;
        if (monthly) {
            const QDate m = monthStart.addMonths(i);
            c = QDate(m.year(), m.month(), std::min(start.day(), m.daysInMonth()));
        } else {
            c = start.addDays(static_cast<qint64>(i) * step);
        }
        // Candidates ascend, so the first one past the range ends the search.
        if (c > last) break;
        if (endLimit.isValid() && c > endLimit) break;
        if (c >= first) days.push_back(c);
    }
    return days;
}

std::string dayDisplay(std::string_view day) {
    if (day.size() < 10) return std::string(day);
    const QString t = QString::fromUtf8(day.data(), 10);
    return showDayParts(QStringView(t).first(4), QStringView(t).sliced(5, 2), QStringView(t).sliced(8, 2)).toStdString();
}

std::string _localDay(std::string_view instant) {
    if (instant.empty()) return {};
    const QString text = QString::fromUtf8(instant.data(), static_cast<qsizetype>(instant.size()));
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return {};
    // 22:15 UTC on June 30 is 00:15 on July 1 in Berlin, so the day is taken after the conversion.
    return isoDay(t.toLocalTime());
}

std::string _dayOf(std::string_view instant) { return _localDay(instant); }

int _dayDiff(std::string_view a, std::string_view b) {
    const QDate da = dayFromIso(a);
    const QDate db = dayFromIso(b);
    // 0 also means the same day, so callers who must tell the two apart check the texts first.
    if (!da.isValid() || !db.isValid()) return 0;
    // QDate counts calendar days (Julian day numbers), so clock changes never matter.
    return static_cast<int>(da.daysTo(db));
}

}  // namespace zelvori::calendar
