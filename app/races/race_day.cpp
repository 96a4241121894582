/*
 * Turns the stored documents of a race and its events into the texts a race day shows and into new
 * or patched entries. The functions take their documents by const reference and hand back values,
 * so storing a result is left to the caller. Small readers at the top treat a missing field and a
 * null one alike, and the functions below build on them. The status card and the views share a few
 * lookups: which stay is open, which checkpoint is finished, which checkpoint an id names. Those
 * lookups take the first match in list order, so the order the caller passes in decides which stay
 * or rest is shown.
 */
#include "races/race_day.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/units.h"
#include "dogs/dog_fields.h"
#include "races/race_view.h"
#include "races/races.h"

#include <algorithm>
#include <cmath>

namespace zelvori::races {

namespace {

// Missing and null both read as an empty text. Code that must tell "no value" from an empty one
// asks isSet first, as ruleForCheckpoint does.
std::string dayText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || v->is_null()) return {};
    return asText(*v);
}

// Set means present and not null: a stay is open while its `outAt` is null.
bool isSet(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null();
}

// Text, null and missing values give no time instead of 0, so a caller can leave a part out.
// Fractions are cut toward zero: 1500.9 gives 1500.
std::optional<long long> epochMs(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || !v->is_number()) return std::nullopt;
    if (v->is_number_float()) {
        const double x = v->get<double>();
        // Casting NaN or infinity to an integer is undefined in C++, so such a value counts as no
        // time.
        if (!std::isfinite(x)) return std::nullopt;
        return static_cast<long long>(x);
    }
    return v->get<long long>();
}

// For phrases whose one placeholder is {p1}. The fallback text must contain {p1} as well, or the
// value is lost when the fallback is shown.
QString withP1(const char* key, const char* fallback, const std::string& p1) {
    Doc params = Doc::object();
    params["p1"] = p1;
    return zelvori::tr(key, fallback, params);
}

// "Noch offen: 25 min", the minutes a rule still asks for.
QString stillOpen(long long minutes) {
    Doc params = Doc::object();
    params["n"] = minutes;
    return zelvori::tr("race.still_open", "Noch offen: {n} min", params);
}

// Only a whole number survives: " 240 " gives 240, while "30,5", "zwei" and an empty text give 0.
// The sign is kept, so "-15" stays -15 and nothing is clamped here.
long long wholeOr0(const QString& text) { return readInteger(text.trimmed().toStdString()).value_or(0); }

// A flag counts only as the boolean true.
bool flagSet(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && v->is_boolean() && v->get<bool>();
}

// A missing time gives an empty text, not the clock of time 0. A double holds whole milliseconds
// exactly up to 2^53, so the cast loses nothing for real dates.
QString clockOf(const Doc& doc, std::string_view key) {
    const auto ms = epochMs(doc, key);
    return ms ? fmtClock(static_cast<double>(*ms)) : QString();
}

// Distance text in the display unit with one decimal, or "" for a value that is no number.
std::string distText(const Doc& value) {
    // The check for an empty number keeps a lone unit such as " km" from showing behind nothing.
    const QString n = units::unitN("dist", value, 1);
    if (n.isEmpty()) return {};
    return (n + QLatin1Char(' ') + units::unitLabel("dist")).toStdString();
}

}  // namespace

// ---- Stays and rests ----

DocList withEventIds(const DocList& events) {
    DocList out;
    out.reserve(events.size());
    for (const auto& [id, ev] : events) {
        // An event that is no object is replaced by an empty one, since a key can't be set on a
        // number or a text. The entry itself stays, so the result has the length and order of the
        // input.
        Doc copy = ev.is_object() ? ev : Doc::object();
        copy["_id"] = id;
        out.emplace_back(id, std::move(copy));
    }
    return out;
}

// One finished stay is enough, even while a second stay at the same checkpoint is open. With A
// left after 30 minutes and entered again, A still counts as passed and B is next.
bool checkpointDone(const DocList& stays, const std::string& checkpointId) {
    return std::any_of(stays.begin(), stays.end(), [&](const auto& s) {
        return dayText(s.second, "checkpointId") == checkpointId && isSet(s.second, "outAt");
    });
}

// The result points into `stays`, so it is valid only while that list lives unchanged. A stay
// without `inAt` is not open, even though its `outAt` is unset too.
const DocList::value_type* openStay(const DocList& stays, const std::optional<std::string>& checkpointId) {
    for (const auto& s : stays) {
        if (checkpointId && dayText(s.second, "checkpointId") != *checkpointId) continue;
        if (isSet(s.second, "inAt") && !isSet(s.second, "outAt")) return &s;
    }
    return nullptr;
}

// Only `end` decides; `start` is not looked at. The pointer leads into `rests` and shares its
// lifetime.
const DocList::value_type* runningRest(const DocList& rests) {
    for (const auto& r : rests)
        if (!isSet(r.second, "end")) return &r;
    return nullptr;
}

// Walks from the start line outward and stops at the first unfinished checkpoint, whatever was
// finished beyond it: with B done and A never checked out, A is still next. The entry is returned
// as a copy, so it doesn't depend on the sorted list.
std::optional<DocList::value_type> nextCheckpoint(const Doc& race, const DocList& stays) {
    for (auto& cp : sortedCheckpoints(race))
        if (!checkpointDone(stays, cp.first)) return cp;
    return std::nullopt;
}

// The same walk as nextCheckpoint, limited to flagged checkpoints, so it may name one further
// ahead: before A the next checkpoint is A while the next mandatory rest is B. A stay of any
// length ends it once checked out, even 10 minutes where 120 are planned.
std::optional<DocList::value_type> nextMandatoryRest(const Doc& race, const DocList& stays) {
    for (auto& cp : sortedCheckpoints(race))
        if (flagSet(cp.second, "mandatoryRest") && !checkpointDone(stays, cp.first)) return cp;
    return std::nullopt;
}

std::optional<Doc> ruleForCheckpoint(const Doc& race, const std::string& checkpointId) {
    // Without isSet a rule bound to no checkpoint would read as an empty id and could match one.
    for (const Doc& rule : list(race, "restRules"))
        if (isSet(rule, "checkpointId") && dayText(rule, "checkpointId") == checkpointId) return rule;
    return std::nullopt;
}

// Returns a pointer and not a copy, so it must not be kept across a change to the race's
// checkpoints. Null is a normal result: stays, depots, drops and vet entries can name a checkpoint
// that has since been deleted, and their views handle that.
const Doc* findCheckpoint(const Doc& race, const std::string& checkpointId) {
    for (const Doc& cp : list(race, "checkpoints"))
        if (dayText(cp, "id") == checkpointId) return &cp;
    return nullptr;
}

// The first three lines are always filled, the mandatory one only while such a rest lies ahead.
// The rest line comes from open stays alone; `rests` is used only for working out what a rest rule
// still asks for.
RaceDayStatus raceDayStatus(const Doc& race, std::size_t activeDogs, const DocList& stays, const DocList& rests) {
    RaceDayStatus out;
    std::string next = "–";
    if (const auto cp = nextCheckpoint(race, stays)) {
        next = dayText(cp->second, "name");
        // The stored kilometres, as the crew reads them off the race book.
        // A number is written with the decimal comma and without trailing zeros (the form stores 6 as 6.0).
        if (isSet(cp->second, "distFromStart")) {
            const Doc* km = field(cp->second, "distFromStart");
            // 12.5 reads "12,5" and 6.0 reads "6". A distance stored as text is taken over as it
            // is.
            const std::string text = km && km->is_number()
                                         ? units::_trim(2, km->get<double>()).replace(QLatin1Char('.'), QLatin1Char(',')).toStdString()
                                         : dayText(cp->second, "distFromStart");
            // The unit is fixed to km here, whatever display unit is set, unlike in
            // checkpointDistanceLine.
            next += " · " + text + " km";
        }
    }
    out.next = withP1("ux.naechster_checkpoint_91", "Nächster Checkpoint: {p1}", next);
    Doc running = Doc::object();
    running["p1"] = static_cast<long long>(activeDogs);
    out.running = zelvori::tr("ux.laufende_hunde_92", "Laufende Hunde: {p1}", running);

    std::string rest = zelvori::tr("race.rest_state_none", "Kein Rest aktiv").toStdString();
    if (const auto* stay = openStay(stays)) {
        const Doc* cp = findCheckpoint(race, dayText(stay->second, "checkpointId"));
        Doc at = Doc::object();
        // A stay at a deleted checkpoint still counts as resting; its name is left empty and the
        // line reads "Ruht gerade ()".
        at["name"] = cp ? dayText(*cp, "name") : std::string();
        rest = zelvori::tr("race.resting_at", "Ruht gerade ({name})", at).toStdString();
    }
    out.rest = withP1("ux.ruhestatus_93", "Ruhestatus: {p1}", rest);

    if (const auto cp = nextMandatoryRest(race, stays)) {
        Doc params = Doc::object();
        params["p1"] = dayText(cp->second, "name");
        // Zero or fewer planned minutes drop the " · … min" part together with its separator.
        const long long planned = integer(cp->second, "plannedRestMinutes");
        params["p2"] = planned > 0 ? " · " + std::to_string(planned) + " min" : std::string();
        QString line = zelvori::tr("ux.naechste_pflichtpause_94", "Nächste Pflichtpause: {p1}{p2}", params);
        if (const auto rule = ruleForCheckpoint(race, cp->first)) {
            const RuleState st = raceRuleStatus(*rule, stays, rests);
            // A free rule has no required minutes and adds no second line.
            if (st.required) {
                // 60 required and 45 done leave 15. With 70 done the difference is -10, which is
                // shown as 0.
                const long long open = std::max(0LL, *st.required - st.done.value_or(0));
                line += QLatin1Char('\n') + stillOpen(open);
            }
        }
        out.mandatory = line;
    }
    return out;
}

QString stayPause(long long inAt, long long outAt) {
    // Rounding comes before the split into hours and minutes, so the minutes carry over: 59 min 30
    // s is 59.5, rounds to 60 and reads "1h 0min", not "0h 60min".
    const long long m = std::llround(static_cast<double>(outAt - inAt) / 60000.0);
    return QString::number(m / 60) + QStringLiteral("h ") + QString::number(m % 60) + QStringLiteral("min");
}

CheckpointStays checkpointStays(const DocList& stays, const std::string& checkpointId) {
    CheckpointStays out;
    for (const auto& [id, s] : stays) {
        // Finished is decided by `outAt` alone, the same test as in checkpointDone, so a
        // checkpoint counts as passed exactly when this list has a line.
        if (dayText(s, "checkpointId") != checkpointId || !isSet(s, "outAt")) continue;
        Doc params = Doc::object();
        params["p1"] = clockOf(s, "inAt").toStdString();
        params["p2"] = dayText(s, "dogsIn");
        params["p3"] = clockOf(s, "outAt").toStdString();
        params["p4"] = dayText(s, "dogsOut");
        const auto in = epochMs(s, "inAt");
        const auto outAt = epochMs(s, "outAt");
        // The pause needs both times as numbers; if one is missing the line is still written, with
        // nothing after "Pause:".
        params["p5"] = in && outAt ? stayPause(*in, *outAt).toStdString() : std::string();
        out.done << zelvori::tr("ux.in_out_pause_75", "IN {p1} ({p2}) · OUT {p3} ({p4}) · Pause: {p5}", params);
    }
    // With several open stays only the first is shown, and `openId` names that same stay, so the
    // text and the id belong together.
    if (const auto* open = openStay(stays, checkpointId)) {
        Doc params = Doc::object();
        params["p1"] = clockOf(open->second, "inAt").toStdString();
        params["p2"] = dayText(open->second, "dogsIn");
        out.open = zelvori::tr("ux.in_ruht_gerade_76", "IN {p1} ({p2}) · Ruht gerade", params);
        out.openId = open->first;
    }
    return out;
}

// ---- Checkpoints ----

QString checkpointDistanceLine(const Doc& checkpoint) {
    Doc params = Doc::object();
    const Doc* from = field(checkpoint, "distFromStart");
    // No stored distance gives a dash, while a stored value that is no number gives an empty text.
    params["p1"] = from && !from->is_null() ? distText(*from) : std::string("–");
    const Doc* next = field(checkpoint, "distToNext");
    if (next && !next->is_null()) {
        Doc dist = Doc::object();
        dist["dist"] = distText(*next);
        // The separator is part of {p2}, so the line doesn't end in a loose " · " when the next
        // distance is missing.
        params["p2"] = " · " + zelvori::tr("race.dist_next", "Distanz zum nächsten Checkpoint: {dist}", dist).toStdString();
    } else {
        params["p2"] = std::string();
    }
    return zelvori::tr("ux.distanz_vom_start_77", "Distanz vom Start: {p1}{p2}", params);
}

Doc checkpointFields(const CheckpointInput& in) {
    // The text is in the display unit and the result in kilometres: "5" under US units gives
    // 8.04672. Text that can't be read gives null, not 0, since 0 would be a real distance.
    auto dist = [](const QString& text) -> Doc {
        const auto km = units::unitParse("dist", text.trimmed());
        return km ? Doc(*km) : Doc();
    };
    Doc f = Doc::object();
    f["name"] = in.name.trimmed().toStdString();
    // A left-out key and a null mean different things later: checkpointsWithEdited keeps the
    // stored distance for the first and overwrites it for the second.
    if (in.distFromStart) f["distFromStart"] = dist(*in.distFromStart);
    if (in.distToNext) f["distToNext"] = dist(*in.distToNext);
    f["dogDropAllowed"] = in.dogDropAllowed;
    f["hasDepot"] = in.hasDepot;
    f["handlerAllowed"] = in.handlerAllowed;
    f["vetCheck"] = in.vetCheck;
    f["mandatoryRest"] = in.mandatoryRest;
    f["plannedRestMinutes"] = wholeOr0(in.plannedRest);
    f["notes"] = in.notes.trimmed().toStdString();
    return f;
}

Doc checkpointsWithAdded(const Doc& race, const std::string& id, const Doc& fields) {
    Doc entry = Doc::object();
    entry["id"] = id;
    // These names must cover the keys checkpointFields writes; a field added there but not here
    // would be missing from new checkpoints. The loop order is also the stored order, with `id` in
    // front.
    for (const char* key : {"name", "distFromStart", "distToNext", "dogDropAllowed", "hasDepot", "handlerAllowed", "vetCheck",
                            "mandatoryRest", "plannedRestMinutes", "notes"}) {
        const Doc* v = field(fields, key);
        entry[key] = v ? *v : Doc();
    }
    Doc out = list(race, "checkpoints");
    out.push_back(std::move(entry));
    return out;
}

Doc checkpointsWithEdited(const Doc& race, const std::string& id, const Doc& fields) {
    Doc out = list(race, "checkpoints");
    for (Doc& entry : out) {
        if (!entry.is_object() || dayText(entry, "id") != id) continue;
        // Only keys present in `fields` are written, so distances left out and keys the dialog
        // doesn't know survive. `fields` carries no `id`, so the entry keeps its own.
        for (const auto& [key, value] : fields.items()) entry[key] = value;
        break;
    }
    return out;
}

// Drops every entry with the id, whereas an edit stops at the first. A race without the list gives
// an empty array.
Doc listWithout(const Doc& race, const char* key, const std::string& id) {
    Doc out = Doc::array();
    for (const Doc& entry : list(race, key))
        if (dayText(entry, "id") != id) out.push_back(entry);
    return out;
}

// ---- Rest rules ----

Doc restRuleEntry(const std::string& id, const std::string& ruleType, const QString& minutes,
                  const std::optional<std::string>& checkpointId) {
    Doc rule = Doc::object();
    rule["id"] = id;
    rule["ruleType"] = ruleType;
    rule["requiredMinutes"] = wholeOr0(minutes);
    // Null marks a rule bound to no checkpoint; isSet reads it that way in ruleForCheckpoint and
    // restRuleView.
    rule["checkpointId"] = checkpointId ? Doc(*checkpointId) : Doc();
    return rule;
}

RestRuleView restRuleView(const Doc& rule, const Doc& race, const DocList& stays, const DocList& rests) {
    RestRuleView out;
    // A type without a label is shown as stored, for example "night".
    out.title = raceLabel(raceRestTypes(), dayText(rule, "ruleType"));
    const long long minutes = integer(rule, "requiredMinutes");
    if (minutes > 0) {
        out.detail = zelvori::trCount("race.rest_minutes", minutes, "{n} Minuten Pflichtpause");
    }
    // A rule naming a deleted checkpoint adds nothing here, but its stays can still count in the
    // state below.
    if (isSet(rule, "checkpointId"))
        if (const Doc* cp = findCheckpoint(race, dayText(rule, "checkpointId")))
            out.detail += QStringLiteral(" · ") + zelvori::tr("race.cp_at", "am") + QLatin1Char(' ') + qs(dayText(*cp, "name"));
    const RuleState st = raceRuleStatus(rule, stays, rests);
    out.state = st.state;
    // A free rule asks for nothing, so it leaves with `status` unset; the lines below handle only
    // "ok", "partial" and "pending".
    if (st.state == "info") return out;
    const long long required = st.required.value_or(0);
    const long long done = st.done.value_or(0);
    Doc params = Doc::object();
    params["p1"] = st.state == "ok" ? "✅" : st.state == "partial" ? "🟡" : "⏳";
    params["p2"] = required;
    params["p3"] = done;
    // With 240 required and 150 done the state is "partial" and the tail reads "Noch offen: 90
    // min". A met rule shows the fulfilled phrase instead of 0 open minutes.
    params["p4"] = " · " + (st.state == "ok" ? zelvori::tr("race.rule_met", "Pflicht erfüllt")
                                             : stillOpen(std::max(0LL, required - done))).toStdString();
    out.status = zelvori::tr("ux.erforderlich_min_absolviert__81", "{p1} Erforderlich: {p2} min · Absolviert: {p3} min{p4}", params);
    return out;
}

// ---- Depots ----

Doc depotEntry(const std::string& id, const std::string& checkpointId, const QString& bagNumber, const std::string& status,
               const std::string& category, const QString& qty) {
    Doc item = Doc::object();
    item["category"] = category;
    item["qty"] = wholeOr0(qty);
    Doc depot = Doc::object();
    depot["id"] = id;
    depot["checkpointId"] = checkpointId;
    depot["bagNumber"] = bagNumber.trimmed().toStdString();
    depot["status"] = status;
    // array() wraps the one item into a list, the shape depotView walks.
    depot["items"] = Doc::array({std::move(item)});
    return depot;
}

DepotView depotView(const Doc& depot, const Doc& race) {
    DepotView out;
    Doc params = Doc::object();
    const Doc* cp = findCheckpoint(race, dayText(depot, "checkpointId"));
    params["p1"] = cp ? dayText(*cp, "name") : std::string("–");
    params["p2"] = dayText(depot, "bagNumber");
    out.head = zelvori::tr("ux.bag_nummer_82", "📦 {p1} · Bag-Nummer #{p2}", params);
    out.status = withP1("ux.status_83", "Status: {p1}", raceLabel(raceDepotStatus(), dayText(depot, "status")).toStdString());
    const RaceLabels cats = raceDepotCats();
    for (const Doc& item : list(depot, "items")) {
        // The quantity is read as text, so a stored number and a stored string both show. A
        // category without a label appears as stored.
        QString line = raceLabel(cats, dayText(item, "category")) + QStringLiteral(": ") + qs(dayText(item, "qty"));
        const std::string weight = dayText(item, "weight");
        // The weight is printed as stored, 12.5 as "12.5 kg", with no unit conversion and no
        // decimal comma.
        if (!weight.empty()) line += QStringLiteral(" · ") + qs(weight) + QStringLiteral(" kg");
        out.items << line;
    }
    return out;
}

// ---- Dog drop ----

QString dropCareNote(const std::string& raceName, const std::optional<std::string>& checkpointName, const std::string& reason,
                     const std::string& reasonText) {
    // The sentence is put together in German and not through tr, so its frame doesn't follow the
    // language setting.
    QString note = QStringLiteral("Dog Drop bei ") + qs(raceName) + QStringLiteral(", Checkpoint ") +
                   (checkpointName ? qs(*checkpointName) : QStringLiteral("–")) + QStringLiteral(", Grund: ") +
                   raceLabel(raceDropReasons(), reason);
    // Trimmed before the check, so a text of spaces adds no ": " at the end.
    const QString text = qs(reasonText).trimmed();
    if (!text.isEmpty()) note += QStringLiteral(": ") + text;
    return note;
}

Doc dropCareEntry(const std::string& dogId, const std::string& day, const QString& note, const std::string& uid) {
    Doc care = Doc::object();
    care["dogId"] = dogId;
    care["type"] = "Sonstiges";
    care["date"] = day;
    care["recurrence"] = "none";
    care["note"] = note.toStdString();
    care["createdBy"] = uid;
    return care;
}

Doc dropRecordPatch(const Doc& record, const std::optional<std::string>& checkpointId, const Doc* checkpoint) {
    Doc patch = Doc::object();
    patch["dropped"] = true;
    patch["dropCheckpointId"] = checkpointId ? Doc(*checkpointId) : Doc();
    const Doc* dist = checkpoint ? field(*checkpoint, "distFromStart") : nullptr;
    // The checkpoint's distance wins only when it is a number. With 7.5 in the record, a
    // checkpoint at 25 gives 25 and one with a null distance leaves 7.5; with neither the value is
    // null.
    if (dist && dist->is_number()) {
        patch["distanceCompleted"] = *dist;
    } else {
        const Doc* own = field(record, "distanceCompleted");
        patch["distanceCompleted"] = own ? *own : Doc();
    }
    return patch;
}

Doc dropNewRecord(const std::string& raceId, const Doc& race, const std::string& dogId, const std::string& name,
                  const std::optional<std::string>& checkpointId, const Doc* checkpoint) {
    // The name lookup answers with this dog's name for every id. That is harmless because only
    // this dog's record is taken from the result.
    const FrozenStart start = raceFreezeStart(raceId, race, [&name](const std::string&) { return name; }, 0);
    Doc rec;
    for (const auto& [id, r] : start.records)
        if (id == raceId + "__" + dogId) rec = r;
    // Still null when the start gives no record for this dog; the record is then built by hand
    // with the same meaning: started, not finished, not yet dropped.
    if (rec.is_null()) {
        rec = Doc::object();
        rec["raceId"] = raceId;
        rec["dogId"] = dogId;
        rec["name"] = name;
        rec["startPosition"] = nullptr;
        rec["started"] = true;
        rec["startedAt"] = nullptr;
        rec["finished"] = false;
        rec["dropped"] = false;
        rec["dropCheckpointId"] = nullptr;
        rec["distanceCompleted"] = nullptr;
        rec["finishPosition"] = nullptr;
    }
    // Runs for both ways of getting the record, so no time filled in by raceFreezeStart remains.
    rec["startedAt"] = nullptr;
    const Doc patch = dropRecordPatch(rec, checkpointId, checkpoint);
    // The patch goes on last, so its `dropped` true replaces the false set before.
    for (const auto& [k, v] : patch.items()) rec[k] = v;
    return rec;
}

QString dropLine(const Doc& drop, const Doc& race, const std::string& dogName) {
    // A null checkpoint and a deleted one both end as null here and show as a dash.
    const Doc* cp = isSet(drop, "checkpointId") ? findCheckpoint(race, dayText(drop, "checkpointId")) : nullptr;
    return qs(dogName) + QStringLiteral(" – ") + (cp ? qs(dayText(*cp, "name")) : QStringLiteral("–")) + QStringLiteral(" · ") +
           raceLabel(raceDropReasons(), dayText(drop, "reason"));
}

// ---- Vet log and notes ----

VetView vetView(const Doc& vet, const Doc& race) {
    VetView out;
    out.when = dogs::formatDate(dayText(vet, "date")) + QLatin1Char(' ') + qs(dayText(vet, "time"));
    if (isSet(vet, "checkpointId"))
        if (const Doc* cp = findCheckpoint(race, dayText(vet, "checkpointId")))
            out.when += QStringLiteral(" · ") + qs(dayText(*cp, "name"));
    const std::string finding = dayText(vet, "finding");
    // An empty finding leaves the optional unset, so the view can skip the line instead of showing
    // a bare label. The action below works the same way.
    if (!finding.empty()) out.finding = withP1("ux.befund_84", "Befund: {p1}", finding);
    const std::string action = dayText(vet, "action");
    if (!action.empty()) out.action = withP1("ux.massnahme_85", "Maßnahme: {p1}", action);
    Doc params = Doc::object();
    // Anything but a stored true reads "Nein", a missing flag included. Both words are fixed and
    // don't pass through tr.
    params["p1"] = flagSet(vet, "continueOk") ? "Ja" : "Nein";
    const std::string vetName = dayText(vet, "vetName");
    params["p2"] = vetName.empty() ? std::string() : " · " + vetName;
    out.cont = zelvori::tr("ux.weiter_im_rennen_86", "Weiter im Rennen: {p1}{p2}", params);
    return out;
}

QString noteLine(const Doc& note) {
    // A missing author and an empty one both show as a dash.
    const std::string by = dayText(note, "byName");
    return clockOf(note, "ts") + QStringLiteral(" · ") + qs(dayText(note, "text")) + QStringLiteral(" · 👤 ") +
           (by.empty() ? QStringLiteral("–") : qs(by));
}

}  // namespace zelvori::races
