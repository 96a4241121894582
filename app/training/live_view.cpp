/*
 * Builds the texts and groups that the live map shows from a position, the current time and, where
 * available, the plan it belongs to. The silence check feeds both the marker label and the
 * subtitle, so the two agree on when a team has gone quiet. Grouping works in steps: liveGroup
 * finds the visible teams of a plan, livePlanTeams counts those planned, and liveGroupLine words
 * the two numbers. Nothing is stored here, and the clock is passed in by the caller.
 */
#include "training/live_view.h"

#include "core/settings.h"
#include "core/units.h"
#include "staff/availability.h"
#include "training/gespanne.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>

namespace zelvori::training {

namespace {

QString joined(const std::vector<std::string>& items, const char* sep) {
    QStringList parts;
    for (const auto& s : items) parts << QString::fromStdString(s);
    return parts.join(QString::fromUtf8(sep));
}

// The number in the user's unit with one decimal and its label; "" without a number.
QString measure(const char* kind, double value) {
    const QString n = units::unitN(kind, Doc(value), 1);
    return n.isEmpty() ? QString() : n + QLatin1Char(' ') + units::unitLabel(kind);
}

}  // namespace

// The limit itself is not yet silent: 180000 ms passes, 180001 ms does not. A position from the
// future has a negative age and is not silent.
bool liveSilent(const LivePos& p, long long nowMs) { return !p.paused && nowMs - p.atMs > kLiveSilentAfterMs; }

// Minutes are cut, not rounded: 7199000 ms is 119 minutes.
long long liveSilentMinutes(const LivePos& p, long long nowMs) { return nowMs > p.atMs ? (nowMs - p.atMs) / 60000 : 0; }

QString liveMapLabel(const LivePos& p, long long nowMs) {
    QString label = QString::fromStdString(p.name);
    if (!p.guestTeams.empty()) label += QStringLiteral(" +%1").arg(p.guestTeams.size());
    if (liveSilent(p, nowMs)) label += QStringLiteral(" (%1 min)").arg(liveSilentMinutes(p, nowMs));
    return label;
}

QString liveAgoText(long long atMs, long long nowMs) {
    const long long age = nowMs - atMs;
    // The rounded seconds choose the form, but the minutes are cut from the exact age. 119400 ms
    // gives 119 s, while 119600 ms rounds to 120 and becomes 1 minute.
    const long long s = std::llround(double(age) / 1000.0);
    // A sender's clock may run ahead, so a negative age is shown as 0 seconds.
    if (s < 120) return zelvori::tr("live.ago", "vor {s} s", Doc{{"s", std::max<long long>(0, s)}});
    return zelvori::tr("live.ago_min", "vor {m} Min", Doc{{"m", age / 60000}});
}

QString liveClock(long long ms) { return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm")); }

QString liveTitle(const LivePos& p) {
    QString title = QString::fromStdString(p.name);
    if (!p.team.empty()) title += QStringLiteral(" · ") + QString::fromStdString(p.team);
    return title;
}

QString liveSubtitle(const LivePos& p, long long nowMs) {
    QString line;
    if (liveSilent(p, nowMs))
        line = zelvori::tr("live.silent", "Keine Meldung seit {m} Min", Doc{{"m", liveSilentMinutes(p, nowMs)}}) + QStringLiteral(" · ");
    line += units::unitF("dist", Doc(p.km), 1) + QStringLiteral(" · ") + units::unitF("speed", Doc(p.kmh), 1);
    if (!p.guestTeams.empty())
        line += QStringLiteral(" · 🎫 %1 ").arg(p.guestTeams.size()) + zelvori::tr("live.guest_teams", "Gäste-Teams");
    return line;
}

std::vector<std::pair<QString, QString>> liveDetailRows(const LivePos& p, const Doc* plan, long long nowMs) {
    std::vector<std::pair<QString, QString>> rows;
    // An empty value drops the whole row, so the calls below pass an empty string to leave a row
    // out.
    auto row = [&](const char* key, const char* label, const QString& value) {
        if (!value.isEmpty()) rows.emplace_back(zelvori::tr(key, label), value);
    };
    QString tour = QString::fromStdString(p.planName);
    // The name sent with the position wins, then the plan's tourName, then its kind. Without a
    // plan the row is dropped when no name was sent.
    if (tour.isEmpty() && plan) {
        tour = QString::fromStdString(str(*plan, "tourName"));
        if (tour.isEmpty()) tour = QString::fromStdString(str(*plan, "kind"));
    }
    row("live.tour", "Tour / Training", tour);
    row("live.team", "Team", QString::fromStdString(p.team));
    row("live.speed", "Geschwindigkeit", units::unitF("speed", Doc(p.kmh), 1));
    row("live.dist", "Strecke", units::unitF("dist", Doc(p.km), 1));
    // 0 is what a missing count or start time reads as, so both rows need at least 1.
    row("live.dogs", "Hunde", p.dogs >= 1 ? QString::number(p.dogs) : QString());
    row("live.status", "Status", p.paused ? zelvori::tr("live.paused", "Pause") : zelvori::tr("live.running", "unterwegs"));
    row("live.started", "Gestartet", p.startMs >= 1 ? liveClock(p.startMs) : QString());
    row("live.updated", "Stand", liveAgoText(p.atMs, nowMs));
    if (plan) {
        // A plan whose date cannot be read has no range and gets no date row.
        if (const auto range = staff::planRange(*plan)) {
            QString days = QString::fromStdString(staff::fmtDay(range->from));
            // A plan of one day shows its date once instead of a range.
            if (range->to != range->from) days += QStringLiteral(" – ") + QString::fromStdString(staff::fmtDay(range->to));
            row("field.date", "Datum", days);
        }
    }
    const QString units =
        plan && hasUnits(*plan) ? tourSummaryText(tourSummary(*plan)) : QString::fromStdString(p.summary);
    row("gt.units_short", "Vurizaze", units);
    if (!p.guestTeams.empty())
        row("live.guest_teams", "Gäste-Teams", QStringLiteral("%1: ").arg(p.guestTeams.size()) + joined(p.guestTeams, ", "));
    return rows;
}

std::vector<LivePos> liveGroup(const LivePos& p, const std::vector<LivePos>& visible) {
    // Without this check every team lacking a plan id would match the others on the empty id and
    // form one false group.
    if (p.planId.empty()) return {p};
    std::vector<LivePos> out;
    for (const auto& v : visible)
        if (v.planId == p.planId) out.push_back(v);
    // The position itself may be absent from the visible ones, for instance when it is too old.
    // Callers still get at least one entry.
    if (out.empty()) out.push_back(p);
    return out;
}

int livePlanTeams(const Doc* plan) {
    if (!plan) return 0;
    // ownDogIds leaves out dogs that are in units, so a plan whose dogs are all in its units has
    // no own team: dogs a and c with c in a unit count as an own team, c alone does not.
    const bool ownTeam = !str(*plan, "teamId").empty() || !ownDogIds(*plan).empty();
    return int(gespanneOf(*plan).size()) + (ownTeam ? 1 : 0);
}

QString liveGroupLine(std::size_t outside, int planTeams) {
    // With no planned number to compare to, the text gives the teams outside alone, and their
    // count picks its form.
    if (planTeams == 0) return zelvori::trCount("live.out", static_cast<long long>(outside), "{a} Teams draußen", Doc{{"a", outside}});
    // The teams follow the plan's count: "1 of 1 team out".
    return zelvori::trCount("live.out_of", planTeams, "{a} von {b} Teams draußen", Doc{{"a", outside}, {"b", planTeams}});
}

QString liveMemberLine(const LivePos& p) {
    QString line = p.paused ? QStringLiteral("⏸") : QString(QChar(char16_t(0xE903)));
    line += QLatin1Char(' ') + QString::fromStdString(p.name);
    if (!p.team.empty()) line += QStringLiteral(" · ") + QString::fromStdString(p.team);
    // Speed comes before distance here, the reverse of liveSubtitle. A value that yields no text
    // takes its separator with it.
    for (const QString& m : {measure("speed", p.kmh), measure("dist", p.km)})
        if (!m.isEmpty()) line += QStringLiteral(" · ") + m;
    return line;
}

}  // namespace zelvori::training
