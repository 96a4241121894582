/*
 * Turns a finished run, recorded or read from a track file, into the fields stored on a training
 * and the texts shown around saving it. An import first becomes a RunResult through
 * runFromSummary; runDoneFields then builds the fields. Those are cut down by keepTrackOnly for a
 * training that is already done, or go into newRunTraining together with the output of teamFields.
 * Nothing is written to a store here: the functions return values, and the current time, user and
 * documents come in as arguments.
 */
#include "training/run_save.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "training/plan_access.h"
#include "training/team_model.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zelvori::training {

namespace {

// The first non-empty field wins, so a plan with both a team and a tour name shows the team. Empty
// when none is set.
QString planTitle(const Doc& plan) {
    for (const char* key : {"teamName", "tourName", "kind"}) {
        const std::string text = textOf(plan, key);
        if (!text.empty()) return qs(text);
    }
    return {};
}

// Milliseconds since the epoch, shown in the time zone of the device.
QString localStamp(long long ms, const char* format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QString::fromLatin1(format));
}

}  // namespace

std::string trackFormat(const QString& fileName) {
    // Without a dot the index is -1 and mid(0) would return the whole name, hence the check below.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? std::string() : fileName.mid(dot + 1).toLower().toStdString();
}

tracking::RunResult runFromSummary(const tracking::TrackSummary& s) {
    tracking::RunResult run;
    // The 0 for a missing speed looks like a measured 0 from here on, so runDoneFields asks the
    // summary again.
    run.avgKmh = s.avg.value_or(0);
    run.distKm = s.km;
    run.maxKmh = s.maxKmh.value_or(0);
    // Dividing as double keeps the half minute for llround: 4530 s are 75.5 and give 76, where
    // integer division would give 75.
    run.minutes = s.sec ? std::llround(static_cast<double>(*s.sec) / 60.0) : 0;
    run.track = s.track;
    return run;
}

QString importPreview(const tracking::TrackSummary& s) {
    QStringList parts;
    // Both ends are needed for the range; one alone counts as no time.
    if (!s.gpsStart || !s.gpsEnd) parts << zelvori::tr("trk.pv_notime", "Keine Zeitangaben in der Datei");
    else parts << localStamp(*s.gpsStart, "yyyy-MM-dd HH:mm") + QStringLiteral(" – ") + localStamp(*s.gpsEnd, "HH:mm");
    parts << zelvori::trCount("trk.points", s.points, "{n} Punkte");
    // The ascent alone decides whether heights are shown; a missing descent then reads as 0 m.
    if (!s.ascent) parts << zelvori::tr("trk.pv_noele", "Keine Höhenangaben");
    else
        parts << QStringLiteral("↑ %1 m ↓ %2 m").arg(std::llround(*s.ascent)).arg(std::llround(s.descent.value_or(0)));
    return parts.join(QStringLiteral(" · "));
}

Doc runDoneFields(const tracking::RunResult& run, const std::string& source, const RunImport* imp, const std::string& uid,
                  const QDateTime& now) {
    Doc f = Doc::object();
    f["status"] = "durchgeführt";
    // resultPlanChoices drops a plan from the open ones on either the status or this flag.
    f["closed"] = true;
    f["distKm"] = tracking::roundTo(run.distKm, 2);
    // 0 stands for an unknown time or one under 30 s, so the key is left out rather than stored as
    // 0.
    if (run.minutes > 0) f["durationMin"] = run.minutes;
    // A recording writes its speeds even when they are 0; an import only those its file gave.
    if (!imp || imp->summary.avg) f["avgKmh"] = run.avgKmh;
    if (!imp || imp->summary.maxKmh) f["maxKmh"] = run.maxKmh;
    f["track"] = run.track;
    f["doneBy"] = uid;
    f["doneAt"] = isoInstant(now);
    f["source"] = source;
    if (imp) {
        const auto& s = imp->summary;
        if (s.gpsStart) f["gpsStart"] = *s.gpsStart;
        if (s.gpsEnd) f["gpsEnd"] = *s.gpsEnd;
        if (s.ascent) f["elevGain"] = static_cast<long long>(std::llround(*s.ascent));
        if (s.descent) f["elevLoss"] = static_cast<long long>(std::llround(*s.descent));
    }
    return f;
}

// Works by removal: a key newly added to runDoneFields also reaches done trainings unless it is
// listed here. Keys the caller added, such as gps, stay.
void keepTrackOnly(Doc& fields) {
    for (const char* key : {"status", "closed", "distKm", "durationMin", "avgKmh", "maxKmh", "doneBy", "doneAt", "source"})
        fields.erase(key);
}

Doc teamFields(const std::string& teamId, const Doc& team, const DocMap& guests) {
    Doc f = Doc::object();
    f["teamId"] = teamId;
    f["teamName"] = textOf(team, "name");
    Doc dogIds = Doc::array();
    // The guest filter applies to dogIds only; positions and slots are taken from the whole team.
    for (const auto& d : teamDogIds(team))
        if (!guests.count(d)) dogIds.push_back(d);
    f["dogIds"] = dogIds;
    f["positions"] = teamPositions(team);
    const Doc* seats = field(team, "slots");
    // Without slots the key is still written, as null.
    f["slots"] = seats ? *seats : Doc();
    return f;
}

Doc newRunTraining(const Doc& done, const RunImport* imp, const std::string& uid, const std::string& memberName,
                   const QDateTime& now, const Doc& gps, const Doc& team) {
    Doc doc = Doc::object();
    doc["kind"] = "Training";
    const bool timed = imp && imp->summary.gpsStart;
    // The day comes from the start of the track, so a file imported two days later still lands on
    // the day of the run.
    const QDateTime at = timed ? QDateTime::fromMSecsSinceEpoch(*imp->summary.gpsStart).toLocalTime() : now.toLocalTime();
    doc["date"] = isoDay(at.date());
    if (timed) doc["time"] = at.time().toString(QStringLiteral("HH:mm")).toStdString();
    if (imp && !gps.is_null()) doc["gps"] = gps;
    // A default, so the key exists without a team; the team's dogIds replace it below.
    doc["dogIds"] = Doc::array();
    doc["assignedTo"] = Doc::array({uid});
    doc["assignedNames"] = Doc::array({memberName});
    // Later writes win: done fields replace the defaults above, and team fields replace both.
    for (const auto& [key, value] : done.items()) doc[key] = value;
    if (team.is_object())
        for (const auto& [key, value] : team.items()) doc[key] = value;
    doc["createdBy"] = uid;
    return doc;
}

// A missing, unreadable, zero or negative distance counts as none.
bool hasKm(const Doc& plan) {
    const Doc* km = field(plan, "distKm");
    const auto value = km ? asNumber(*km) : std::nullopt;
    return value && *value > 0;
}

QString runSummaryLine(const tracking::RunResult& run) {
    // The distance as the saved run keeps it and its list shows it ("14,98 km").
    const QString dist = units::unitF("dist", Doc(tracking::roundTo(run.distKm, 2)));
    if (run.minutes <= 0)
        return QStringLiteral("🏁 ") + dist + QStringLiteral(" · ") + zelvori::tr("trk.no_time", "keine Zeitangaben");
    // 75 minutes split into 1 and 15, giving "1:15"; the padding to two digits turns 65 into
    // "1:05".
    return zelvori::tr("ux.h_max_110", "🏁 {p1} · {p2}:{p3} h · Ø {p4} · max {p5}",
                       {{"p1", dist.toStdString()},
                        {"p2", std::to_string(run.minutes / 60)},
                        {"p3", QStringLiteral("%1").arg(run.minutes % 60, 2, 10, QLatin1Char('0')).toStdString()},
                        {"p4", units::unitF("speed", run.avgKmh, 1).toStdString()},
                        {"p5", units::unitN("speed", run.maxKmh, 1).toStdString()}});
}

QString candidateLabel(const Doc& plan) {
    QString text = qtextOf(plan, "date");
    const QString time = qtextOf(plan, "time");
    if (!time.isEmpty()) text += QLatin1Char(' ') + time;
    // The separator stays even when the plan has no title.
    return text + QStringLiteral(" · ") + planTitle(plan);
}

std::vector<TrackChoice> resultPlanChoices(const DocMap& trainings, std::string_view uid, bool manager, bool import,
                                           const QDate& today) {
    // ISO days sort as text in date order, so plain string comparison works. For 2025-03-07 the
    // limit is 2025-01-06, and that day itself still passes.
    const std::string from = isoDay(today.addDays(-60));
    // Holds pointers into trainings, which avoids copying the plans while sorting; they must not
    // outlive the map.
    std::vector<std::pair<std::string, const std::pair<const std::string, Doc>*>> found;
    for (const auto& entry : trainings) {
        const Doc& plan = entry.second;
        const std::string date = textOf(plan, "date");
        // An import has no upper limit, so later days pass, while an undated plan compares as
        // smaller and drops out. Without import, undated plans stay and come first.
        if (import) {
            if (date < from) continue;
        } else if (textOf(plan, "status") == "durchgeführt" || boolean(plan, "closed")) {
            continue;
        }
        if (!mayChangePlan(plan, uid, manager)) continue;
        found.emplace_back(date, &entry);
    }
    // Same dates keep the id order.
    std::stable_sort(found.begin(), found.end(),
                     [import](const auto& a, const auto& b) { return import ? a.first > b.first : a.first < b.first; });
    std::vector<TrackChoice> out;
    for (const auto& [date, entry] : found)
        out.push_back({entry->first, (qs(date) + QLatin1Char(' ') + planTitle(entry->second)).trimmed()});
    return out;
}

std::vector<std::string> ratedDogs(const Doc* plan, const Doc* team, const DocMap& dogs, const DocMap& guests) {
    std::vector<std::string> ids = plan ? textList(*plan, "dogIds") : std::vector<std::string>();
    // The team steps in only when the plan lists no dogs at all. A plan naming nothing but guests
    // yields an empty result, not the team's dogs.
    if (ids.empty() && team) ids = teamDogIds(*team);
    std::vector<std::string> out;
    for (const auto& id : ids)
        if (dogs.count(id) && !guests.count(id) && !contains(out, id)) out.push_back(id);
    return out;
}

QString duplicateLine(tracking::GpsMatchKind kind, const Doc& training) {
    // Every kind other than sameFile gets the text for a probable match.
    const QString why = kind == tracking::GpsMatchKind::sameFile
                            ? zelvori::tr("trk.dup_samefile", "Diese Datei wurde schon importiert.")
                            : zelvori::tr("trk.dup_same", "Es handelt sich sehr wahrscheinlich um dieselbe Fahrt.");
    QStringList what;
    const QString date = qtextOf(training, "date");
    if (!date.isEmpty()) what << date;
    if (const QString title = planTitle(training); !title.isEmpty()) what << title;
    return what.isEmpty() ? why : why + QLatin1Char(' ') + what.join(QStringLiteral(" · "));
}

}  // namespace zelvori::training
