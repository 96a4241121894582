/*
 * Normalises and edits the start team stored in a race document and derives from the race its
 * start records, active dogs, warnings, rest-rule states and route segments. Team edits first run
 * through `_copy`, which turns the cells into texts; the helper `s` relies on that when it reads
 * them by reference. Placing a dog starts with `raceClearDog`, so the dog leaves its old place
 * before it gets a new one. Status questions share the table `kStatuses`, and the label tables at
 * the end are rebuilt through `tr` on each call. Nothing is written back: callers store the
 * returned values.
 */
#include "races/races.h"

#include "core/ids.h"
#include "core/settings.h"
#include "data/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace zelvori::races {

namespace {

// Missing and null both become empty text, so callers can use `empty()` as the one test for
// "nothing stored".
std::string textOf(const Doc* v) {
    if (!v || v->is_null()) return {};
    return asText(*v);
}

// Works on string values only: `get_ref` throws for another type, so use it on cells of a
// canonical team and not on raw stored data. The reference points into `v` and follows later
// changes to that cell.
const std::string& s(const Doc& v) { return v.get_ref<const std::string&>(); }

// Both sides must exist as strings, because the edit functions read them with `s`.
Doc emptyRow() {
    Doc row = Doc::object();
    row["l"] = "";
    row["r"] = "";
    return row;
}

// An instant in epoch ms; none for a missing, null or non-number value.
std::optional<long long> instant(const Doc& doc, const char* key) {
    const Doc* v = field(doc, key);
    if (!v || !v->is_number()) return std::nullopt;
    // The cast cuts towards zero: 1500.9 becomes 1500.
    if (v->is_number_float()) return static_cast<long long>(v->get<double>());
    return v->get<long long>();
}

// `value` is the stored text and also the end of the translation key; `fallback` is the German
// label. With neither flag set the race is under way. The table order is also the order
// `raceStatuses` returns.
struct Status {
    const char* value;
    const char* fallback;
    bool preStart;
    bool final;
};

constexpr Status kStatuses[] = {
    {"Geplant", "Geplant", true, false},
    {"Vorbereitung", "Vorbereitung", true, false},
    {"Ready", "Bereit", true, false},
    {"Laufend", "Laufend", false, false},
    {"Beendet", "Beendet", false, true},
    {"DNS", "DNS (nicht gestartet)", false, true},
    {"DNF", "DNF (nicht beendet)", false, true},
    {"DSQ", "DSQ (disqualifiziert)", false, true},
};

// Exact, case-sensitive match. The pointer goes into the constant table and stays valid. Null
// means unknown or missing, and the callers read that differently: `raceStarted` takes it as
// started, `raceFinalized` as not final.
const Status* statusOf(const std::string& value) {
    for (const Status& st : kStatuses)
        if (value == st.value) return &st;
    return nullptr;
}

struct Row {
    const char* code;
    const char* key;
    const char* fallback;
};

RaceLabels labels(std::initializer_list<Row> rows) {
    RaceLabels out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.emplace_back(r.code, tr(r.key, r.fallback));
    return out;
}

std::string positionWord(const std::string& part) {
    if (part == "lead") return "Lead";
    if (part == "swing") return "Swing";
    if (part == "wheel") return "Wheel";
    if (part == "team") return "Team";
    return part;
}

// Counts the dog's records per start position. A vector instead of a map keeps the order in which
// positions were met, which the tie rule needs. A record without a position is counted under empty
// text, so "" can also win.
std::string preferred(const std::vector<const Doc*>& records, const std::string& dogId) {
    std::vector<std::pair<std::string, int>> counts;  // first-seen order
    for (const Doc* rec : records) {
        if (str(*rec, "dogId") != dogId) continue;
        const std::string pos = textOf(field(*rec, "startPosition"));
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == pos; });
        if (it == counts.end())
            counts.emplace_back(pos, 1);
        else
            ++it->second;
    }
    if (counts.empty()) return {};
    auto best = counts.begin();
    // The strict comparison keeps the earlier position on a tie: team, leadL, leadL, team counts 2
    // and 2 and gives "team". With >= it would give "leadL".
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second) best = it;
    return best->first;
}

}  // namespace

// ---- Start team ----

Doc raceTeamDefault() { return _copy(Doc::object()); }

// Builds a new document from the known keys instead of deleting unknown ones, so a partial or
// empty input still yields the full shape. Empty pair rows are kept here; dropping them is left to
// `raceClearDog`.
Doc _copy(const Doc& stored) {
    Doc out = Doc::object();
    for (const char* slot : kRaceSlots) out[slot] = textOf(field(stored, slot));
    Doc rows = Doc::array();
    for (const Doc& row : list(stored, "team")) {
        Doc pair = Doc::object();
        pair["l"] = textOf(field(row, "l"));
        pair["r"] = textOf(field(row, "r"));
        rows.push_back(std::move(pair));
    }
    out["team"] = std::move(rows);
    Doc reserve = Doc::array();
    for (const Doc& id : list(stored, "reserve")) reserve.push_back(textOf(&id));
    out["reserve"] = std::move(reserve);
    return out;
}

Doc raceTeamOf(const Doc& race) { return _copy(object(race, "team")); }

// Reads the canonical copy, so empty cells are "" and can be skipped by one test. The order of the
// result carries over to the start records, the active dogs and the warnings.
std::vector<TeamEntry> raceTeamEntries(const Doc& race) {
    const Doc team = raceTeamOf(race);
    std::vector<TeamEntry> out;
    for (const char* slot : kRaceSlots)
        if (!s(team[slot]).empty()) out.push_back({s(team[slot]), slot});
    for (const Doc& row : team["team"]) {
        if (!s(row["l"]).empty()) out.push_back({s(row["l"]), "team"});
        if (!s(row["r"]).empty()) out.push_back({s(row["r"]), "team"});
    }
    return out;
}

Doc raceClearDog(const Doc& stored, const std::string& dogId) {
    Doc team = _copy(stored);
    for (const char* slot : kRaceSlots)
        if (s(team[slot]) == dogId) team[slot] = "";
    Doc rows = Doc::array();
    for (Doc& row : team["team"]) {
        if (s(row["l"]) == dogId) row["l"] = "";
        if (s(row["r"]) == dogId) row["r"] = "";
        // Dropping a row moves the later ones up, so row numbers taken before this call may no
        // longer fit. Clearing C from {A,B}, {C,""}, {D,E} leaves D and E in row 1, not row 2.
        if (s(row["l"]).empty() && s(row["r"]).empty()) continue;
        // The moved-from rows stay behind in `team` until the assignment after the loop replaces
        // the whole array.
        rows.push_back(std::move(row));
    }
    team["team"] = std::move(rows);
    Doc reserve = Doc::array();
    for (const Doc& id : team["reserve"])
        if (s(id) != dogId) reserve.push_back(id);
    team["reserve"] = std::move(reserve);
    return team;
}

Doc raceAssignSlot(const Doc& stored, const std::string& dogId, const std::string& target) {
    // Clearing first means the dog cannot end up in two places, and it also removes it from the
    // reserve.
    Doc team = raceClearDog(stored, dogId);
    if (target.empty()) return team;
    if (target == "reserve") {
        team["reserve"].push_back(dogId);
    } else if (target == "team") {
        Doc& rows = team["team"];
        bool placed = false;
        for (Doc& row : rows) {
            if (!s(row["l"]).empty() && !s(row["r"]).empty()) continue;
            // Left is filled before right, in the first row with a gap: with {A,B}, {"",C} a new
            // dog D gives {D,C}. Only when no row has a gap is one added below.
            row[s(row["l"]).empty() ? "l" : "r"] = dogId;
            placed = true;
            break;
        }
        if (!placed) {
            Doc row = emptyRow();
            row["l"] = dogId;
            rows.push_back(std::move(row));
        }
    } else if (std::find_if(kRaceSlots.begin(), kRaceSlots.end(), [&](const char* k) { return target == k; }) !=
               kRaceSlots.end()) {
        // The moving dog has already been cleared, so the holder found here is another one.
        // Dropping a dog on its own slot therefore does not send it to the reserve.
        const std::string held = s(team[target]);
        if (!held.empty()) team["reserve"].push_back(held);
        team[target] = dogId;
    }
    // Any other target only takes the dog out, so the copy keeps its six slots.
    return team;
}

// `row` applies after the dog has been taken out. With {A,""}, {B,C}, moving A to row 1 first
// drops its old row, so {B,C} becomes row 0 and A gets a new row 1. A negative row counts as 0.
Doc raceAssignPair(const Doc& stored, const std::string& dogId, int row, const std::string& side) {
    Doc team = raceClearDog(stored, dogId);
    const std::size_t index = row < 0 ? 0 : static_cast<std::size_t>(row);
    Doc& rows = team["team"];
    while (index >= rows.size()) rows.push_back(emptyRow());
    // A side other than "r" is taken as left. Rows added before this one stay empty until the next
    // `raceClearDog` drops them.
    rows[index][side == "r" ? "r" : "l"] = dogId;
    return team;
}

// The new row lasts only until a dog is placed or cleared, since `raceClearDog` drops empty rows;
// a dog then placed on "team" gets a fresh row if no other has a gap.
Doc raceAddRow(const Doc& stored) {
    Doc team = _copy(stored);
    team["team"].push_back(emptyRow());
    return team;
}

Doc raceRemoveLastEmptyRow(const Doc& stored) {
    Doc team = _copy(stored);
    // Removes at most one row. The check is false for an empty list, so `size() - 1` cannot wrap
    // around.
    if (raceLastRowEmpty(team)) team["team"].erase(team["team"].size() - 1);
    return team;
}

// Reads through `field` and `textOf` instead of `s`, so it also accepts a stored team that has not
// been through `_copy`.
bool raceLastRowEmpty(const Doc& team) {
    const Doc& rows = list(team, "team");
    if (rows.empty()) return false;
    const Doc& last = rows.back();
    return textOf(field(last, "l")).empty() && textOf(field(last, "r")).empty();
}

std::string raceSideWord(char side) {
    return (side == 'l' ? tr("race.side_left", "Links") : tr("race.side_right", "Rechts")).toStdString();
}

std::string racePosLabel(const std::string& position) {
    if (position.empty()) return "–";
    if (position == "team") return "Team";
    // The empty case was handled above; `back()` on an empty string is undefined. For "swingR" the
    // end is 'R', the rest "swing", and the label "Swing" plus the right-hand word in brackets.
    const char end = position.back();
    if (end == 'L' || end == 'R')
        return positionWord(position.substr(0, position.size() - 1)) + " (" + raceSideWord(end == 'L' ? 'l' : 'r') + ")";
    return positionWord(position);
}

// ---- Race status ----

RaceLabels raceStatuses() {
    RaceLabels out;
    for (const Status& st : kStatuses) out.emplace_back(st.value, raceStatusLabel(st.value));
    return out;
}

QString raceStatusLabel(const std::string& status) {
    const Status* st = statusOf(status);
    // An unknown status is shown as stored instead of as a blank.
    if (!st) return QString::fromStdString(status);
    // tr-keys: rs.{Geplant,Vorbereitung,Ready,Laufend,Beendet,DNS,DNF,DSQ}
    return tr(std::string("rs.") + st->value, st->fallback);
}

// Asks for "not before the start", so "Laufend", the final statuses and unknown values are all
// true.
bool raceStarted(const Doc& race) {
    const Status* st = statusOf(str(race, "status"));
    return !(st && st->preStart);
}

bool raceFinalized(const Doc& race) {
    if (!race.is_object()) return false;
    const Status* st = statusOf(str(race, "status"));
    return st && st->final;
}

// ---- Race rules ----

double _dur(std::optional<long long> from, std::optional<long long> to) {
    // Reversed times count as 0, so one wrong entry cannot reduce a sum of stays.
    if (!from || !to || *to < *from) return 0.0;
    // Fractions are kept: 90000 ms is 1.5 minutes. Rounding is left to the caller.
    return static_cast<double>(*to - *from) / 60000.0;
}

// A rule bound to a checkpoint adds up the stays there and ignores the team rests. Other rules,
// and a checkpoint rule with no checkpoint chosen, take the longest single stop among stays and
// rests. Stops without an end do not count yet.
RuleState raceRuleStatus(const Doc& rule, const DocList& stays, const DocList& rests) {
    const std::string type = str(rule, "ruleType");
    if (type == "free") return {std::nullopt, std::nullopt, "info"};
    const long long required = integer(rule, "requiredMinutes");
    const std::string checkpoint = textOf(field(rule, "checkpointId"));

    double done = 0.0;
    if (type == "at_checkpoint" && !checkpoint.empty()) {
        for (const auto& [id, stay] : stays) {
            if (textOf(field(stay, "checkpointId")) != checkpoint) continue;
            if (const auto out = instant(stay, "outAt")) done += _dur(instant(stay, "inAt"), out);
        }
    } else {
        // The longest single stop counts, not their sum.
        for (const auto& [id, stay] : stays)
            if (const auto out = instant(stay, "outAt")) done = std::max(done, _dur(instant(stay, "inAt"), out));
        for (const auto& [id, rest] : rests)
            if (const auto end = instant(rest, "end")) done = std::max(done, _dur(instant(rest, "start"), end));
    }

    // Compares the unrounded minutes: 29.6 of 30 required is "partial", although the returned
    // `done` reads 30. The "ok" test comes first, so a requirement of 0 is met without any rest.
    const char* state = done >= static_cast<double>(required) ? "ok" : done > 0.0 ? "partial" : "pending";
    return {std::llround(done), required, state};
}

// Turns the team entries into two results in one pass: one record per dog for later changes, and a
// snapshot of the line-up as it stood.
FrozenStart raceFreezeStart(const std::string& raceId, const Doc& race, const NameOf& nameOf, long long nowMs) {
    FrozenStart out;
    const std::vector<TeamEntry> entries = raceTeamEntries(race);
    Doc frozen = Doc::array();
    for (const TeamEntry& e : entries) {
        // Calling an empty `std::function` would throw, so without a lookup the name stays empty.
        const std::string name = nameOf ? nameOf(e.dogId) : std::string();
        Doc rec = Doc::object();
        rec["raceId"] = raceId;
        rec["dogId"] = e.dogId;
        rec["name"] = name;
        rec["startPosition"] = e.slot;
        rec["started"] = true;
        rec["startedAt"] = nowMs;
        rec["finished"] = false;
        rec["dropped"] = false;
        rec["dropCheckpointId"] = nullptr;
        rec["distanceCompleted"] = nullptr;
        rec["finishPosition"] = nullptr;
        // Built from race and dog alone, so freezing again gives the same ids: race r1 and dog d7
        // give "r1__d7".
        const std::string id = raceId + "__" + e.dogId;
        // A dog listed twice keeps one record, with its later entry's values.
        auto it = std::find_if(out.records.begin(), out.records.end(), [&](const auto& r) { return r.first == id; });
        if (it == out.records.end())
            out.records.emplace_back(id, std::move(rec));
        else
            it->second = std::move(rec);

        Doc entry = Doc::object();
        entry["dogId"] = e.dogId;
        entry["name"] = name;
        entry["position"] = e.slot;
        frozen.push_back(std::move(entry));
    }
    out.snapshot = Doc::object();
    out.snapshot["at"] = nowMs;
    // Counts entries, not records: a dog in leadL and in a pair row adds 2 here but has one
    // record, whose position is "team".
    out.snapshot["startedCount"] = static_cast<long long>(entries.size());
    out.snapshot["entries"] = std::move(frozen);
    return out;
}

// Returns only the fields to change, chosen from the record's present state. A missing and a null
// distance are treated alike. Statuses other than "FINISHED" and "DNS" share the path that marks
// the dog as started but not finished.
Doc raceDogResultPatch(const std::string& status, const Doc& record, std::optional<double> distance) {
    // Null, unlike an empty object, tells the caller to leave the record of a dropped dog alone.
    if (boolean(record, "dropped")) return nullptr;
    const Doc* dist = field(record, "distanceCompleted");
    const bool hasDistance = dist && !dist->is_null();
    Doc patch = Doc::object();
    // A result saved again with another status must not leave the record
    // half in the old one, so `started` and `distanceCompleted` follow too.
    if (status != "DNS" && !boolean(record, "started")) patch["started"] = true;
    if (status == "FINISHED") {
        patch["finished"] = true;
        // A distance already recorded wins over the race distance, which only fills a gap.
        if (!hasDistance && distance) patch["distanceCompleted"] = *distance;
        return patch;
    }
    if (status == "DNS") patch["started"] = false;
    patch["finished"] = false;
    // Takes back the distance of an earlier result: a finished record with 40 km saved as "DNF"
    // gets `finished` false and a null distance. Without a distance the key is left out of the
    // patch.
    if (hasDistance) patch["distanceCompleted"] = nullptr;
    return patch;
}

std::vector<std::string> raceActiveDogIds(const Doc& race, const DocList& records) {
    std::vector<std::string> dropped;
    for (const auto& [id, rec] : records)
        if (boolean(rec, "dropped")) dropped.push_back(textOf(field(rec, "dogId")));
    std::vector<std::string> out;
    // A dog without a record counts as active, since only a record marked as dropped excludes it.
    for (const TeamEntry& e : raceTeamEntries(race))
        if (std::find(dropped.begin(), dropped.end(), e.dogId) == dropped.end()) out.push_back(e.dogId);
    return out;
}

DocList sortedCheckpoints(const Doc& race) {
    DocList out;
    for (const Doc& cp : list(race, "checkpoints")) out.emplace_back(textOf(field(cp, "id")), cp);
    // The stable sort is what keeps checkpoints at equal distance in their stored order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return num(a.second, "distFromStart") < num(b.second, "distFromStart");
    });
    return out;
}

// Each length is the difference between neighbouring distances from the start. Checkpoints at 30
// and 70 in a race of 100 give 30, 40 and 30.
std::vector<Segment> raceSegments(const Doc& race) {
    std::vector<Segment> out;
    const DocList cps = sortedCheckpoints(race);
    if (cps.empty()) return out;
    std::string prevName = "Start";
    double prevDist = 0.0;
    for (const auto& [id, cp] : cps) {
        const double d = num(cp, "distFromStart");
        std::string name = textOf(field(cp, "name"));
        // The name must be copied into the segment before the next line moves it on as the start
        // of the following one.
        out.push_back({d - prevDist, prevName, name});
        prevName = std::move(name);
        prevDist = d;
    }
    std::optional<double> closing;
    if (const Doc* total = field(race, "distance"); total && total->is_number()) {
        const double t = total->get<double>();
        // The last length stays unset when the total is 0 or lies before the last checkpoint, for
        // instance 60 with a checkpoint at 70; subtracting would give −10.
        if (t != 0.0 && t >= prevDist) closing = t - prevDist;
    }
    out.push_back({closing, prevName, "Ziel"});
    return out;
}

// The two checks are independent, so one dog can get both lines, the red one first. Without
// `ampelOf` the red lines are left out; without `nameOf` the names are empty.
QStringList raceWarnings(const Doc& race, const AmpelOf& ampelOf, const NameOf& nameOf) {
    const Doc& readiness = object(race, "readiness");
    QStringList out;
    for (const TeamEntry& e : raceTeamEntries(race)) {
        const QString name = QString::fromStdString(nameOf ? nameOf(e.dogId) : std::string());
        if (ampelOf) {
            const health::AmpelResult light = ampelOf(e.dogId);
            if (light.level == health::Ampel::red) {
                const QString why = light.texts.isEmpty() ? tr("amp.st_red", "Nicht einsatzbereit")
                                                          : light.texts.join(QStringLiteral(" · "));
                out << QStringLiteral("🔴 ") + name + QStringLiteral(" – ") + why;
            }
        }
        if (str(object(readiness, e.dogId), "status") == "NOT_AVAILABLE")
            out << QStringLiteral("⛔ ") + name + QStringLiteral(" – NOT AVAILABLE");
    }
    return out;
}

std::string racePreferredPosition(const DocMap& records, const std::string& dogId) {
    std::vector<const Doc*> refs;
    refs.reserve(records.size());
    // Collects pointers to avoid copying the records. Ties follow the iteration order of the map
    // here.
    for (const auto& [id, rec] : records) refs.push_back(&rec);
    return preferred(refs, dogId);
}

std::string racePreferredPosition(const DocList& records, const std::string& dogId) {
    std::vector<const Doc*> refs;
    refs.reserve(records.size());
    for (const auto& [id, rec] : records) refs.push_back(&rec);
    return preferred(refs, dogId);
}

std::string racePreferredPosition(const std::vector<const Doc*>& records, const std::string& dogId) {
    return preferred(records, dogId);
}

std::string _id() {
    // The clock seam has milliseconds; the system clock adds the microseconds within.
    const auto ms = static_cast<unsigned long long>(now().toMSecsSinceEpoch());
    const auto sys = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The milliseconds are scaled up and the last three digits come from the system clock: 5 ms
    // and a system time of 1234567 µs give 5000 + 567 = 5567 before the conversion.
    return toBase36(ms * 1000ULL + static_cast<unsigned long long>(sys % 1000));
}

// ---- Label tables ----

RaceLabels raceCountries() {
    return labels({{"SE", "rco.SE", "Schweden"},
                   {"NO", "rco.NO", "Norwegen"},
                   {"FI", "rco.FI", "Finnland"},
                   {"DE", "rco.DE", "Deutschland"},
                   {"AT", "rco.AT", "Österreich"},
                   {"CH", "rco.CH", "Schweiz"},
                   {"FR", "rco.FR", "Frankreich"},
                   {"IT", "rco.IT", "Italien"},
                   {"ES", "rco.ES", "Spanien"},
                   {"CZ", "rco.CZ", "Tschechien"},
                   {"PL", "rco.PL", "Polen"},
                   {"SK", "rco.SK", "Slowakei"},
                   {"SI", "rco.SI", "Slowenien"},
                   {"HR", "rco.HR", "Kroatien"},
                   {"EE", "rco.EE", "Estland"},
                   {"LV", "rco.LV", "Lettland"},
                   {"LT", "rco.LT", "Litauen"},
                   {"BE", "rco.BE", "Belgien"},
                   {"NL", "rco.NL", "Niederlande"},
                   {"DK", "rco.DK", "Dänemark"},
                   {"GB", "rco.GB", "Vereinigtes Königreich"},
                   {"IS", "rco.IS", "Island"},
                   {"US", "rco.US", "USA"},
                   {"CA", "rco.CA", "Kanada"},
                   {"GL", "rco.GL", "Grönland"},
                   {"AU", "rco.AU", "Australien"},
                   {"NZ", "rco.NZ", "Neuseeland"},
                   {"JP", "rco.JP", "Japan"},
                   {"OTHER", "rco.OTHER", "Anderes Land"}});
}

// Only "Other" needs a translation; `raceLabel` passes other types through, so "Stage Race" is
// shown as stored.
RaceLabels raceTypeLabels() { return labels({{"Other", "lbl.056", "Sonstige"}}); }

RaceLabels raceDropReasons() {
    return labels({{"Lameness", "rdr.Lameness", "Lahmheit"},
                   {"Paw", "rdr.Paw", "Pfote"},
                   {"Shoulder", "rdr.Shoulder", "Schulter"},
                   {"Wrist", "rdr.Wrist", "Handgelenk"},
                   {"Harness Rub", "rdr.Harness Rub", "Geschirrscheuern"},
                   {"GI", "rdr.GI", "Magen-Darm/Appetit"},
                   {"Fatigue", "rdr.Fatigue", "Erschöpfung"},
                   {"Injury", "rdr.Injury", "Verletzung"},
                   {"Illness", "rdr.Illness", "Erkrankung"},
                   {"Other", "rdr.Other", "Sonstiges"}});
}

RaceLabels raceRestTypes() {
    // `raceRuleStatus` tests for "free" and "at_checkpoint"; "fixed" takes its longest-stop
    // branch. Renaming a code here would change how rules are judged.
    return labels({{"fixed", "lbl.106", "Feste Pflichtpause"},
                   {"free", "lbl.107", "Frei wählbare Restzeit"},
                   {"at_checkpoint", "lbl.108", "Pflichtpause an Checkpoint"}});
}

RaceLabels raceDepotStatus() {
    return labels({{"PLANNED", "lbl.102", "Geplant"},
                   {"PACKED", "lbl.103", "Gepackt"},
                   {"DELIVERED", "lbl.104", "Ausgeliefert"},
                   {"USED", "lbl.105", "Verbraucht"}});
}

RaceLabels raceDepotCats() {
    return labels({{"dogfood", "lbl.093", "Hundefutter"},
                   {"musherfood", "lbl.094", "Musher-Verpflegung"},
                   {"booties", "lbl.095", "Booties"},
                   {"dogcoats", "lbl.096", "Hundemäntel"},
                   {"blankets", "lbl.097", "Decken"},
                   {"batteries", "lbl.098", "Batterien"},
                   {"clothing", "lbl.099", "Kleidung"},
                   {"medical", "lbl.100", "Medizinisch"},
                   {"spareparts", "lbl.101", "Ersatzteile"},
                   {"other", "lbl.064", "Sonstiges"}});
}

RaceLabels raceFinalStatus() {
    // The short texts here; the status list has the same keys with long ones.
    return labels({{"FINISHED", "rf.FINISHED", "Beendet"},
                   {"DNF", "rs.DNF", "DNF"},
                   {"DNS", "rs.DNS", "DNS"},
                   {"DSQ", "rs.DSQ", "DSQ"}});
}

RaceLabels raceLogLabels() {
    return labels({{"status", "lbl.109", "Rennstatus geändert"},
                   {"team", "lbl.110", "Final Team geändert"},
                   {"frozen", "lbl.111", "Startteam eingefroren"},
                   {"gpx", "lbl.112", "Route aus GPX importiert"},
                   {"checkin", "lbl.113", "Check-in"},
                   {"checkout", "lbl.114", "Check-out"},
                   {"dogdrop", "lbl.115", "Dog Drop"},
                   {"vet", "lbl.116", "Vet-Eintrag"},
                   {"rest", "lbl.117", "Pause"},
                   {"result", "lbl.118", "Ergebnis erfasst"},
                   {"poolReset", "lbl.119", "Pool zurückgesetzt"},
                   {"teamReset", "lbl.120", "Team zurückgesetzt"}});
}

QString raceLabel(const RaceLabels& table, const std::string& code) {
    for (const auto& [c, label] : table)
        if (c == code) return label;
    return QString::fromStdString(code);
}

QString raceCountryLabel(const Doc& race) {
    const std::string code = textOf(field(race, "country"));
    if (code.empty()) return {};
    if (code == "OTHER") {
        const std::string other = textOf(field(race, "countryOther"));
        // Without a typed name this falls through to the table, which gives the general label for
        // "OTHER".
        if (!other.empty()) return QString::fromStdString(other);
    }
    return raceLabel(raceCountries(), code);
}

}  // namespace zelvori::races
