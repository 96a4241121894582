/*
 * Converts between the texts of a result form, the stored race result and the data that the run
 * analysis takes. On the form side, shownTrack picks the track and resultWithTrack joins it to the
 * values from resultFormValues. On the analysis side, raceAnalysisDoc builds on raceAnalysisSlots
 * and raceAnalysisDogIds, which both prefer the frozen start and fall back to the present team
 * under the same condition. Nothing is saved here: the functions return new values and leave the
 * race as it was.
 */
#include "races/race_result.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "training/team_model.h"
#include "tracking/track_import.h"

#include <QStringList>
#include <cmath>

namespace zelvori::races {

namespace {

std::string resultText(const Doc& doc, const char* key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

std::string trimmedText(const Doc& doc, const char* key) {
    return QString::fromStdString(resultText(doc, key)).trimmed().toStdString();
}

// A whole number that is not negative; none for anything else.
std::optional<long long> hmsPart(const QString& part) {
    const auto v = readInteger(part.toStdString());
    if (!v || *v < 0) return std::nullopt;
    return v;
}

const Doc* snapshotOf(const Doc& race) {
    const Doc* snap = field(race, "startSnapshot");
    return snap && snap->is_object() ? snap : nullptr;
}

// No snapshot, no entries and entries that are all non-objects give the same empty array. The
// line-up and the dog list both test for that, so they switch to the present team together.
Doc snapshotEntries(const Doc& race) {
    const Doc* snap = snapshotOf(race);
    Doc out = Doc::array();
    if (!snap) return out;
    for (const Doc& e : list(*snap, "entries"))
        if (e.is_object()) out.push_back(e);
    return out;
}

}  // namespace

// ---- Result form ----

std::string raceStatusForFinal(const std::string& finalStatus) {
    if (finalStatus == "FINISHED") return "Beendet";
    if (finalStatus == "DNF" || finalStatus == "DNS" || finalStatus == "DSQ") return finalStatus;
    return {};
}

Doc resultFormValues(const ResultFormInput& in) {
    Doc v = Doc::object();
    v["finalStatus"] = in.finalStatus;
    // Text that is no whole number, such as "3.", ends up as null, the same as an empty field.
    const auto place = readInteger(in.placement.trimmed().toStdString());
    v["placement"] = place ? Doc(*place) : Doc();
    v["officialTime"] = in.officialTime.trimmed().toStdString();
    v["elapsedTime"] = in.elapsedTime.trimmed().toStdString();
    // The comma is swapped before reading, so "12,5" gives 12.5. Unreadable text is stored as ""
    // here, where the placement uses null.
    const auto avg = readNumber(in.avgSpeed.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
    v["avgSpeed"] = avg ? Doc(*avg) : Doc("");
    v["penaltyTime"] = in.penaltyTime.trimmed().toStdString();
    v["timeAdjustments"] = in.timeAdjustments.trimmed().toStdString();
    v["resultUrl"] = in.resultUrl.trimmed().toStdString();
    return v;
}

Doc pickedTrackOf(const tracking::TrackSummary& summary) {
    Doc t = Doc::object();
    t["track"] = summary.track;
    t["km"] = roundDecimals(summary.km, 2);
    t["points"] = summary.points;
    t["sec"] = summary.sec ? Doc(*summary.sec) : Doc();
    t["avg"] = summary.avg ? Doc(*summary.avg) : Doc();
    return t;
}

std::optional<Doc> shownTrack(const Doc& race, bool choiceChanged, const std::optional<Doc>& picked) {
    if (choiceChanged) return picked;
    const Doc& result = object(race, "result");
    const Doc* track = field(result, "track");
    // The track alone decides whether there is something to show. A missing length or point count
    // is passed on as null.
    if (!track || track->is_null()) return std::nullopt;
    Doc t = Doc::object();
    t["track"] = *track;
    const Doc* km = field(result, "trackKm");
    t["km"] = km ? *km : Doc();
    const Doc* points = field(result, "trackPoints");
    t["points"] = points ? *points : Doc();
    return t;
}

// Short names become the stored ones: km turns into trackKm and points into trackPoints, while sec
// and avg of a picked track are left behind. The values from resultFormValues carry no track keys,
// so saving without a shown track drops the old one with nothing to erase.
Doc resultWithTrack(const Doc& values, const std::optional<Doc>& shown) {
    Doc r = values;
    if (shown) {
        const Doc* track = field(*shown, "track");
        const Doc* km = field(*shown, "km");
        const Doc* points = field(*shown, "points");
        r["track"] = track ? *track : Doc::array();
        r["trackKm"] = km ? *km : Doc();
        r["trackPoints"] = points ? *points : Doc();
    }
    return r;
}

QString resultFieldText(const Doc& result, const char* key) { return QString::fromStdString(resultText(result, key)); }

QString hmsText(long long seconds) {
    // Division and remainder keep the sign in C++, so a negative input could put a minus in
    // several parts; it shows as 00:00:00 instead.
    if (seconds < 0) seconds = 0;
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + QLatin1Char(':') + two(seconds % 3600 / 60) + QLatin1Char(':') + two(seconds % 60);
}

// ---- Analysis hand-off ----

std::optional<long long> _hmsMin(const Doc& value) {
    const QStringList parts = QString::fromStdString(asText(value)).trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2) return std::nullopt;
    const auto hours = hmsPart(parts[0]);
    const auto minutes = hmsPart(parts[1]);
    if (!hours || !minutes) return std::nullopt;
    // Seconds are optional even when present: "1:05:xx" counts them as 0 and gives 65. Parts after
    // the third are ignored.
    const long long seconds = parts.size() >= 3 ? hmsPart(parts[2]).value_or(0) : 0;
    long long total = 0;
    // Absurd hour counts give none rather than a wrapped number.
    if (__builtin_mul_overflow(*hours, 60LL, &total) || __builtin_add_overflow(total, *minutes, &total)) return std::nullopt;
    // Seconds add one minute at most, however large. "2:15:30" makes 2 * 60 + 15 = 135, then 136,
    // while "2:15:29" stays at 135.
    if (seconds >= 30 && __builtin_add_overflow(total, 1LL, &total)) return std::nullopt;
    return total;
}

Doc raceAnalysisSlots(const Doc& race) {
    const Doc entries = snapshotEntries(race);
    Doc seats = Doc::object();
    if (!entries.empty()) {
        // The first entry with the position wins; a position nobody holds gives "".
        const auto at = [&entries](const char* position) {
            for (const Doc& e : entries)
                if (str(e, "position") == position) return str(e, "dogId");
            return std::string();
        };
        seats["leaderL"] = at("leadL");
        seats["leaderR"] = at("leadR");
        seats["swingL"] = at("swingL");
        seats["swingR"] = at("swingR");
        std::vector<std::string> pairDogs;
        for (const Doc& e : entries)
            if (str(e, "position") == "team") pairDogs.push_back(str(e, "dogId"));
        Doc rows = Doc::array();
        // Dogs in pair rows all share the position "team", so their entry order alone forms the
        // rows. Five dogs t1 to t5 give t1/t2, t3/t4 and t5 with an empty right place; the bounds
        // test covers that odd last dog.
        for (std::size_t i = 0; i < pairDogs.size(); i += 2)
            rows.push_back(Doc{{"l", pairDogs[i]}, {"r", i + 1 < pairDogs.size() ? pairDogs[i + 1] : std::string()}});
        seats["team"] = std::move(rows);
        seats["wheelL"] = at("wheelL");
        seats["wheelR"] = at("wheelR");
        return seats;
    }
    const Doc team = raceTeamOf(race);
    seats["leaderL"] = str(team, "leadL");
    seats["leaderR"] = str(team, "leadR");
    seats["swingL"] = str(team, "swingL");
    seats["swingR"] = str(team, "swingR");
    seats["team"] = list(team, "team");
    seats["wheelL"] = str(team, "wheelL");
    seats["wheelR"] = str(team, "wheelR");
    return seats;
}

std::vector<std::string> raceAnalysisDogIds(const Doc& race, const Doc& seats) {
    const Doc entries = snapshotEntries(race);
    // Without frozen entries the ids come from `seats`, which therefore has to be the line-up of
    // this same race. With entries, `seats` is not read.
    if (entries.empty()) return training::gangDogIds(training::gangRowsFromSlots(seats));
    std::vector<std::string> out;
    for (const Doc& e : entries) out.push_back(str(e, "dogId"));
    return out;
}

Doc raceAnalysisDoc(const Doc& race) {
    const Doc& result = object(race, "result");
    Doc doc = Doc::object();
    doc["date"] = str(race, "startDate");
    doc["time"] = str(race, "startTime");
    doc["kind"] = tr("nav.races", "Rennen").toStdString();
    doc["teamName"] = str(race, "name");
    // The recorded track length goes before the planned distance. Only real numbers count: a
    // distance stored as the text "80" leaves distKm out altogether, and later keys are likewise
    // left out when there is no value.
    if (const Doc* km = field(result, "trackKm"); km && km->is_number()) doc["distKm"] = *km;
    else if (const Doc* d = field(race, "distance"); d && d->is_number()) doc["distKm"] = *d;
    std::optional<long long> minutes = _hmsMin(result.value("elapsedTime", Doc()));
    // The official time is tried only when the elapsed time cannot be read, as with the text
    // "gut".
    if (!minutes) minutes = _hmsMin(result.value("officialTime", Doc()));
    if (minutes) doc["durationMin"] = *minutes;
    // Going through text lets a stored number and a typed "12,5" take the same path.
    const auto avg = readNumber(QString::fromStdString(resultText(result, "avgSpeed")).replace(QLatin1Char(','), QLatin1Char('.')).toStdString());
    if (avg) doc["avgKmh"] = *avg;
    if (const Doc* track = field(result, "track"); track && !track->is_null()) doc["track"] = *track;
    const Doc seats = raceAnalysisSlots(race);
    Doc ids = Doc::array();
    for (const std::string& id : raceAnalysisDogIds(race, seats)) ids.push_back(id);
    doc["slots"] = seats;
    doc["dogIds"] = std::move(ids);
    doc["route"] = str(race, "location");
    doc["resultNote"] = str(race, "notes");
    return doc;
}

Doc raceAnalysisRows(const Doc& race, const DocList& records, const NameOf& nameOf) {
    const Doc& result = object(race, "result");
    Doc rows = Doc::array();
    const auto add = [&rows](const QString& label, const std::string& value) { rows.push_back(Doc::array({label.toStdString(), value})); };
    add(tr("repx.st", "Status"), raceStatusLabel(str(race, "status")).toStdString());
    const std::pair<const char*, QString> texts[] = {
        {"placement", tr("rr.placement", "Platzierung")}, {"officialTime", tr("rr.official", "Offizielle Zeit")},
        {"elapsedTime", tr("rr.elapsed", "Laufzeit")},    {"penaltyTime", tr("rr.penalty", "Zeitstrafe")},
        {"timeAdjustments", tr("rr.adjust", "Zeitausgleich")},
    };
    for (const auto& [key, label] : texts) {
        const std::string value = trimmedText(result, key);
        if (!value.empty()) add(label, value);
    }
    if (const Doc* snap = snapshotOf(race)) {
        const Doc* count = field(*snap, "startedCount");
        // A numeric startedCount wins over the number of entries, which serves only when the count
        // is missing or no number.
        const long long started =
            count && count->is_number() ? integer(*snap, "startedCount") : static_cast<long long>(list(*snap, "entries").size());
        add(tr("ana.started", "Gestartet"), trCount("ana.dogs_n", started, "{n} Hunde").toStdString());
    }
    QStringList dropped;
    // Without a name function a dropped dog adds an empty text, so the list is not empty and the
    // row still appears.
    for (const auto& [id, rec] : records)
        if (boolean(rec, "dropped")) dropped << QString::fromStdString(nameOf ? nameOf(str(rec, "dogId")) : std::string());
    if (!dropped.isEmpty()) add(tr("ana.dropped", "Ausgeschieden (Dog Drop)"), dropped.join(QStringLiteral(", ")).toStdString());
    return rows;
}

}  // namespace zelvori::races
