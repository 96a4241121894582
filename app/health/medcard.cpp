/*
 * Turns one medication entry and the dog's give log into the flags and ready-made texts of a card,
 * and tells when a give reached the server late. medCardModel narrows the log to the entry, then
 * takes from it both the gives that still count and today's corrections. The flags are worked out
 * from these first, because the hint and the given line at the end are chosen by them. The day
 * comes from the passed time, not from the clock.
 */
#include "health/medcard.h"

#include "core/ids.h"
#include "core/settings.h"
#include "health/care_rules.h"
#include "health/health.h"
#include "health/med_gives.h"
#include "health/record.h"

#include <QStringList>

namespace zelvori::health {

namespace {

// An unknown or empty value gives an empty text, by which medCardModel leaves the 🔁 part out of
// the status line.
QString recurrenceLabel(const std::string& rec) {
    if (rec == "daily") return tr("recur.daily", "Täglich");
    if (rec == "weekly") return tr("recur.weekly", "Wöchentlich");
    if (rec == "biweekly") return tr("recur.biweekly", "Alle 2 Wochen");
    if (rec == "monthly") return tr("recur.monthly", "Monatlich");
    return {};
}

}  // namespace

MedCard medCardModel(const std::string& careId, const Doc& care, const std::vector<Doc>& log, const QDateTime& now,
                     Role role, const std::set<std::string>& pending) {
    MedCard m;
    const std::string today = isoDay(now);
    m.privileged = role == Role::admin || role == Role::kennelmanager || role == Role::vet;
    m.mayCorrect = isManager(role);

    std::vector<Doc> entryLog;
    for (const auto& d : log)
        if (textOf(d, "careId") == careId) entryLog.push_back(d);
    // Voided gives drop out here, so todayGive and overdue are worked out without them. The
    // corrections are read from entryLog, which still holds them.
    const std::vector<Doc> gives = effectiveMedLog(entryLog);
    m.todayGive = medGivenOn(gives, today);
    const auto corrections = medCorrections(entryLog, careId, today);
    m.takenBackToday = !corrections.empty();
    m.active = medActive(care, today);
    m.dueToday = medDueToday(care, today);
    m.overdue = medOverdueDates(care, gives, today, hm(now).toStdString());
    m.notSynced = pending.count(careId + "|" + today) > 0;
    // A field role loses the button once a give of today was taken back, while a privileged role
    // keeps it.
    m.mayGiveNow = m.privileged || (isField(role) && !m.takenBackToday);
    m.critical = boolean(care, "critical");

    QString label = medLabelOf(care);
    if (label.isEmpty()) label = tr("care.medikament", "Medikament");
    m.title = "💊 " + label;
    const QString dose = qtextOf(care, "dose");
    if (!dose.isEmpty()) m.title += " · " + dose;

    QStringList parts;
    parts << (m.active ? "🟢 " + tr("med.active", "läuft") : "⚪ " + tr("med.ended", "beendet"));
    QString days = QString::fromStdString(formatDe(textOf(care, "date")));
    const std::string endDate = textOf(care, "endDate");
    if (!endDate.empty()) days += " → " + QString::fromStdString(formatDe(endDate));
    parts << days;
    if (!textOf(care, "time").empty()) parts << qtextOf(care, "time");
    const QString rec = recurrenceLabel(textOf(care, "recurrence"));
    if (!rec.isEmpty()) parts << "🔁 " + rec;
    if (!textOf(care, "byName").empty()) parts << "👤 " + qtextOf(care, "byName");
    if (m.critical) parts << "⛔ " + tr("care.critical_tag", "kritisch");
    m.statusLine = parts.join(" · ");
    m.note = qtextOf(care, "note");

    // A privileged role gets no hint, since mayGiveNow is true for it.
    if (m.dueToday && !m.todayGive && !m.mayGiveNow)
        m.hint = m.takenBackToday
                     ? tr("med.regive_hint", "Gabe wurde zurückgenommen – erneut bestätigen nur durch Kennelmanager.")
                     : tr("med.field_hint", "Bestätigung nur über eine Ihnen zugewiesene Aufgabe.");
    if (m.todayGive) {
        const Doc& g = *m.todayGive;
        const QDateTime at = givenMoment(g).value_or(now);
        QString line = "✓ " + tr("med.given_at", "gegeben um") + " " + hm(at);
        const QString by = qtextOf(g, "givenByName"), forName = qtextOf(g, "forName");
        if (!by.isEmpty()) line += " " + tr("med.given_by", "von") + " " + by;
        if (!forName.isEmpty() && forName != by)
            line += " (" + tr("med.assigned_to", "zugewiesen an {name}", Doc{{"name", forName.toStdString()}}) + ")";
        m.givenLine = line;
    }
    for (const auto& c : corrections) {
        // An unreadable instant falls back to the passed time, as for the give above.
        const QDateTime at = localMoment(textOf(c, "at"));
        m.correctionLines.push_back("↩ " + tr("med.voided", "Gabe zurückgenommen") + " · " + qtextOf(c, "givenByName") +
                                    " · " + hm(at.isValid() ? at : now) + " · " + tr("med.reason", "Grund") + ": " +
                                    qtextOf(c, "reason"));
    }
    return m;
}

std::optional<QDateTime> syncedLater(const Doc& give, const std::optional<std::string>& serverTime) {
    if (textOf(give, "_id").empty() || !serverTime) return std::nullopt;
    const QDateTime server = localMoment(*serverTime);
    const auto given = givenMoment(give);
    if (!server.isValid() || !given) return std::nullopt;
    // The division drops the seconds: 359 s after the give is 5 and returns nothing, 360 s is 6
    // and returns the server moment. A server time before the give is negative and returns nothing
    // too.
    if (given->secsTo(server) / 60 > 5) return server;
    return std::nullopt;
}

}  // namespace zelvori::health
