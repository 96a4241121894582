/*
 * Turns stored documents into one dog's race figures in two steps. raceStatsSource groups whole
 * collections by dog, raceStatsSourceOf builds the same groups for one dog from its lookups, and
 * dogRaceStats then reads that dog's groups into a DogRaceStats. Documents travel as pointers,
 * also in the history of the result, so the collections must stay in place while the figures are
 * in use. lastRunText and _histLine make display text from the figures and records.
 */
#include "races/race_stats.h"

#include "core/ids.h"
#include "core/settings.h"
#include "dogs/dog_fields.h"
#include "dogs/dog_stats.h"
#include "load/load.h"
#include "races/races.h"
#include "core/lang_forms.h"

#include <algorithm>
#include <cmath>

namespace zelvori::races {

namespace {

// A missing field and a stored null both give "", so callers need one emptiness test for either.
std::string statText(const Doc* v) { return v && !v->is_null() ? asText(*v) : std::string(); }

// A run without a readable distance counts as 0 km: it adds nothing to the season sum but still
// ends the rest days.
double runKm(const Doc& run) {
    const Doc* v = field(run, "distKm");
    if (!v) return 0;
    return asNumber(*v).value_or(0);
}

}  // namespace

RaceStatsSource raceStatsSource(const DocMap& dogs, const DocMap& trainings, const DocMap& care,
                                const DocMap& careEvents, const DocMap& observations, const DocMap& raceDogs,
                                const DocMap& races) {
    RaceStatsSource s;
    s.dogs = &dogs;
    s.races = &races;
    s.raceDogs = &raceDogs;
    for (const auto& [id, t] : trainings) {
        if (str(t, "status") != "durchgeführt") continue;
        std::set<std::string> seen;  // a dog listed twice counts the run once
        for (const Doc& dog : list(t, "dogIds"))
            if (dog.is_string() && seen.insert(dog.get<std::string>()).second) s.runs[dog.get<std::string>()].push_back(&t);
    }
    // The id goes along with the entry because dogRaceStats looks it up in closedCare.
    for (const auto& [id, c] : care) s.care[str(c, "dogId")].emplace_back(id, &c);
    for (const auto& [id, e] : careEvents) {
        const std::string kind = str(e, "kind");
        // An event of another kind, such as a note, leaves its care entry open.
        if (kind == "resolved" || kind == "lifted") s.closedCare.insert(str(e, "careId"));
    }
    for (const auto& [id, o] : observations) s.observations[str(o, "dogId")].push_back(&o);
    for (const auto& [id, r] : raceDogs) s.records[str(r, "dogId")].push_back(&r);
    return s;
}

RaceStatsSource raceStatsSourceOf(const DocMap& dogs, const DocMap& races, const std::string& dogId,
                                  const health::IdDocRefs& trainings, const health::IdDocRefs& care,
                                  const health::IdDocRefs& careEvents, const health::IdDocRefs& observations,
                                  const health::IdDocRefs& records) {
    // The grouped source lists documents in id order; the lookups may not.
    auto byId = [](health::IdDocRefs refs) {
        // Sorts a copy taken by value, so the caller's list keeps its order. Without the sort,
        // medications and warnings would come out in lookup order and differ from the grouped
        // source.
        std::sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return refs;
    };
    RaceStatsSource s;
    s.dogs = &dogs;
    s.races = &races;
    // This creates the dog's entry even when no run follows; dogRaceStats treats an empty list
    // like a missing one.
    auto& runs = s.runs[dogId];
    for (const auto& [id, t] : byId(trainings)) {
        if (str(*t, "status") != "durchgeführt") continue;
        for (const Doc& dog : list(*t, "dogIds"))
            if (dog.is_string() && dog.get<std::string>() == dogId) {
                runs.push_back(t);
                // One hit is enough: a dog listed twice must not count the run twice, the job of
                // the `seen` set in raceStatsSource.
                break;
            }
    }
    for (const auto& [id, c] : byId(care))
        if (str(*c, "dogId") == dogId) s.care[dogId].emplace_back(id, c);
    // No sorting here, since the ids end up in a set where order is lost.
    for (const auto& [id, e] : careEvents) {
        const std::string kind = str(*e, "kind");
        if (kind == "resolved" || kind == "lifted") s.closedCare.insert(str(*e, "careId"));
    }
    for (const auto& [id, o] : byId(observations))
        if (str(*o, "dogId") == dogId) s.observations[dogId].push_back(o);
    for (const auto& [id, r] : byId(records))
        if (str(*r, "dogId") == dogId) s.records[dogId].push_back(r);
    return s;
}

std::optional<DogRaceStats> dogRaceStats(const RaceStatsSource& source, const std::string& dogId, const QDateTime& now) {
    if (!source.dogs) return std::nullopt;
    auto dogIt = source.dogs->find(dogId);
    if (dogIt == source.dogs->end()) return std::nullopt;
    const Doc& dog = dogIt->second;
    DogRaceStats s;
    const QDate todayDate = now.date();
    const std::string today = isoDay(todayDate);
    // Stands in for a dog without runs, so that the reference below has a lasting empty list to
    // bind to.
    static const std::vector<const Doc*> kNone;
    auto runsIt = source.runs.find(dogId);
    const std::vector<const Doc*>& runs = runsIt == source.runs.end() ? kNone : runsIt->second;

    const load::DogLoad load = load::dogLoad(runs, dogId, now);
    s.km7 = load.km7;
    s.km30 = load.km30;

    std::vector<const Doc*> byDate = runs;
    // Newest day first, which puts the last run at the front. The stable sort keeps runs of one
    // day in source order, so the same one is picked each time.
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const Doc* a, const Doc* b) { return str(*a, "date") > str(*b, "date"); });
    const std::string season = dogs::seasonStartIso(now);
    for (const Doc* run : byDate)
        if (str(*run, "date") >= season) s.kmSeason += runKm(*run);
    if (!byDate.empty()) {
        LastRun last;
        last.date = str(*byDate.front(), "date");
        last.km = runKm(*byDate.front());
        if (const QDate d = dayFromIso(last.date); d.isValid()) last.daysAgo = static_cast<int>(d.daysTo(todayDate));
        s.lastRun = last;
    }
    std::set<std::string> runDays;
    for (const Doc* run : byDate) runDays.insert(str(*run, "date"));
    // Walks back from today and stops at the first day with a run. With today 2025-03-10 and a
    // last run on 2025-02-09 it stops at i = 29; a run 45 days back is not reached and the default
    // of 30 stays.
    for (int i = 0; i < 30; ++i)
        if (runDays.count(isoDay(todayDate.addDays(-i)))) {
            s.restDays = i;
            break;
        }

    if (auto it = source.care.find(dogId); it != source.care.end()) {
        for (const auto& [id, c] : it->second) {
            const std::string label = _medLabel(*c);
            if (_medActive(*c, today) && !label.empty()) s.meds << qs(label);
        }
        // A second pass over the same entries: injuries go to the warnings, and they do so before
        // the observations, which fixes the order of the list.
        for (const auto& [id, c] : it->second) {
            if (str(*c, "type") != "Verletzung" || source.closedCare.count(id)) continue;
            const std::string note = statText(field(*c, "note"));
            s.warnings << tr("pr.injury_w", "Verletzung") + (note.empty() ? QString() : QStringLiteral(" – ") + qs(note));
        }
    }
    if (auto it = source.observations.find(dogId); it != source.observations.end())
        for (const Doc* o : it->second) {
            if (boolean(*o, "resolved")) continue;
            const std::string text = statText(field(*o, "text"));
            s.warnings << tr("pr.obs_w", "Beobachtung") + (text.empty() ? QString() : QStringLiteral(" – ") + qs(text));
        }

    if (auto it = source.records.find(dogId); it != source.records.end()) {
        s.history = it->second;
        std::stable_sort(s.history.begin(), s.history.end(),
                         [](const Doc* a, const Doc* b) { return num(*a, "startedAt") > num(*b, "startedAt"); });
        // The collection is used when the source has one; the source for one dog leaves raceDogs
        // null, so its own records have to do.
        s.preferredPosition = source.raceDogs ? racePreferredPosition(*source.raceDogs, dogId)
                                              : racePreferredPosition(it->second, dogId);
    }
    s.age = dogs::ageYears(dog, now);
    return s;
}

std::string _medLabel(const Doc& care) {
    const std::string category = statText(field(care, "medCategory"));
    if (category.empty()) return {};
    if (category == "Sonstige") {
        const std::string name = statText(field(care, "medName"));
        return name.empty() ? category : name;
    }
    return category;
}

bool _medActive(const Doc& care, const std::string& day) {
    if (str(care, "type") != "Medikament") return false;
    const Doc* rec = field(care, "recurrence");
    const std::string r = rec && !rec->is_null() ? asText(*rec) : std::string("none");
    // A missing, null or empty recurrence counts as "none", so such an entry is judged by its own
    // day.
    if (!r.empty() && r != "none") {
        const std::string end = statText(field(care, "endDate"));
        // The end day itself still counts. The entry's `date` is not read here, so a recurring one
        // with a later start counts as running too.
        return end.empty() || end >= day;
    }
    const std::string date = statText(field(care, "date"));
    return !date.empty() && date >= day;
}

QString _histLine(const Doc& record, const DocMap& races) {
    auto it = races.find(str(record, "raceId"));
    const Doc* race = it == races.end() ? nullptr : &it->second;
    QString outcome;
    // The order decides: a record marked both dropped and finished shows as a drop. Without either
    // mark, an unknown or not yet finalized race reads as running, and a finalized one shows its
    // stored status.
    if (boolean(record, "dropped"))
        outcome = tr("race.mark_drop", "Drop");
    else if (boolean(record, "finished"))
        outcome = tr("race.mark_finish", "Finish");
    else if (!race || !raceFinalized(*race))
        outcome = tr("race.tab_live", "Laufend");
    else
        outcome = qs(str(*race, "status"));
    const std::string name = race ? statText(field(*race, "name")) : std::string();
    QString line = name.empty() ? QStringLiteral("?") : qs(name);
    if (race) {
        const std::string start = statText(field(*race, "startDate"));
        if (!start.empty()) line += QStringLiteral(" · ") + dogs::formatDate(start);
    }
    line += QLatin1Char('\n') + qs(racePosLabel(statText(field(record, "startPosition")))) + QStringLiteral(" · ") + outcome;
    if (const Doc* done = field(record, "distanceCompleted"); done && !done->is_null())
        line += QStringLiteral(" · ") + qs(asText(*done)) + QStringLiteral(" km");
    return line;
}

std::vector<std::string> racePoolByName(const Doc& race, const std::function<std::string(const std::string&)>& nameOf) {
    std::vector<std::pair<QString, std::string>> keyed;
    // The lower-case name is worked out once per dog and sorted as a pair with the id, which
    // settles equal names. Without `nameOf` all names are empty and the ids alone give the order.
    for (const auto& [id, entry] : object(race, "pool").items())
        keyed.emplace_back(nameOf ? qs(nameOf(id)).toLower() : QString(), id);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& [key, id] : keyed) out.push_back(std::move(id));
    return out;
}

// Adding 0.5 before the floor rounds halves up: 32.5 becomes 33, 12.49 becomes 12.
QString kmWhole(double km) { return QString::number(static_cast<long long>(std::floor(km + 0.5))); }

QString ampelMark(health::Ampel level) {
    switch (level) {
    case health::Ampel::red: return QStringLiteral("🔴");
    case health::Ampel::yellow: return QStringLiteral("🟡");
    default: return QStringLiteral("🟢");
    }
}

QString lastRunText(const DogRaceStats& stats) {
    QString p1 = QStringLiteral("–");
    if (stats.lastRun) {
        p1 = dogs::formatDate(stats.lastRun->date) + QStringLiteral(" · ") + kmWhole(stats.lastRun->km) + QStringLiteral(" km");
        // A stored date that does not read leaves out the "days ago" part but keeps date and
        // distance.
        if (stats.lastRun->daysAgo)
            p1 += QStringLiteral(" · ") + daysAgoText(*stats.lastRun->daysAgo);
    }
    Doc params = Doc::object();
    params["p1"] = p1.toStdString();
    params["p2"] = stats.restDays;
    return tr("ux.letzter_lauf_ruhetage_64", "Letzter Lauf: {p1} · Ruhetage: {p2}", params);
}

}  // namespace zelvori::races
