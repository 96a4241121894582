/*
 * Works out which doses of a medication schedule are still open and condenses a dog's care data
 * into one traffic-light level with its reasons. medOpenOccurrences is the base for the doses: it
 * takes the schedule's days up to today and removes those a give covers, and both the overdue list
 * and computeAmpel build on it. computeAmpel collects reasons of level 1 or 2, takes the highest
 * as the automatic level and then lets a manual status replace it unless a new red reason stands
 * against that. Days are ISO texts, so comparing them as strings orders them by date. Today and
 * the current time come from the caller.
 */
#include "health/health.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "core/settings.h"
#include "health/med_gives.h"

#include <algorithm>
#include <map>
#include <set>

#include <utility>

namespace zelvori::health {

// The stored German value serves both as the match and as the default text handed to tr.
QString careTypeLabel(std::string_view type) {
    static const std::pair<std::string_view, std::string_view> labels[] = {
        {"Tierarzt", "care.tierarzt"},     {"Verletzung", "care.verletzung"}, {"Fütterung", "care.fuetterung"},
        {"Impfung", "care.impfung"},       {"Wurmkur", "care.wurmkur"},       {"Krallen", "care.krallen"},
        {"Medikament", "care.medikament"}, {"Läufigkeit", "care.laeufigkeit"}, {"Sonstiges", "care.sonstiges"},
        {"Beobachtung", "care.beobachtung"},
    };
    for (const auto& [value, key] : labels)
        if (value == type) return tr(key, value);
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

QString medCatLabel(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> labels[] = {
        {"Schmerzmittel", "med.schmerzmittel"},
        {"Antibiotika", "med.antibiotika"},
        {"Cortison", "med.cortison"},
        {"Sonstige", "med.sonstige"},
    };
    for (const auto& [value, key] : labels)
        if (value == name) return tr(key, value);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Category "Antibiotika" wins over any typed name, "Sonstige" with the name "Rimadyl" gives
// "Rimadyl", and "Sonstige" without a name stays "Sonstige". With neither category nor name the
// result is empty, and the caller has to supply a word of its own.
QString _medLabel(const Doc& care) {
    const std::string category = str(care, "medCategory");
    std::string label;
    if (!category.empty()) {
        if (category == "Sonstige") {
            label = str(care, "medName");
            if (label.empty()) label = "Sonstige";
        } else {
            label = category;
        }
    } else {
        label = str(care, "medName");
    }
    // Typed names pass through here too; medCatLabel returns them unchanged unless they equal a
    // category.
    return medCatLabel(label);
}


namespace {

}  // namespace

// ---- Medication schedule ----

std::string medGiveDay(const Doc& give) {
    std::string day = textOf(give, "date");
    if (day.empty()) day = calendar::_dayOf(str(give, "at"));
    return day;
}

// Example: daily from 3 March at 08:00, today 10 March, 12:00, one give on the 10th: the 3rd to
// the 9th are open, all overdue. The gives must already be narrowed to this entry, as careId is
// not compared here.
std::vector<MedOccurrence> medOpenOccurrences(const Doc& care, const std::vector<const Doc*>& gives,
                                              std::string_view today, std::string_view timeNow) {
    const std::string start = textOf(care, "date");
    // An entry without a start, or one starting after today, has nothing open yet.
    if (start.empty() || start > today) return {};
    const std::string rec = textOf(care, "recurrence");
    // A missing recurrence has to be tested separately: its text is not "none" either, so the
    // entry would pass for a recurring one.
    const bool recurs = field(care, "recurrence") && rec != "none";
    const std::string endDate = textOf(care, "endDate");
    // An end date only ever shortens a recurring schedule. With today 10 March, an end on the 5th
    // stops there, an end on the 20th is cut to the 10th, and a single dose ignores it.
    const std::string endDay = recurs && !endDate.empty() && endDate < today ? endDate : std::string(today);

    // By day number: a schedule of years would otherwise write every day out as text.
    std::set<qint64> givenDays;
    // Several gives on one day count once, and one without a readable day covers nothing. The
    // status is not looked at, so a skipped give closes its day too, unlike in medGivenOn.
    for (const Doc* g : gives) {
        const QDate d = dayFromIso(medGiveDay(*g));
        if (d.isValid()) givenDays.insert(d.toJulianDay());
    }
    const std::string time = textOf(care, "time");
    std::vector<MedOccurrence> open;
    for (const QDate& d : calendar::careOccurrenceDays(care, start, endDay)) {
        if (givenDays.count(d.toJulianDay())) continue;
        std::string day = isoDay(d);
        // Earlier days are overdue whatever the time. Today becomes overdue only after the set
        // time: at 08:00 sharp it is not, at 08:01 it is. Without a set time, today's dose is open
        // but not overdue until the day has passed.
        const bool overdue = day < today || (!time.empty() && timeNow > time);
        open.push_back({day, overdue});
    }
    return open;
}

std::vector<MedOccurrence> medOpenOccurrences(const Doc& care, const std::vector<Doc>& gives, std::string_view today,
                                              std::string_view timeNow) {
    // The pointers refer to the caller's list and are used only during this call, which avoids
    // copying the documents.
    std::vector<const Doc*> r;
    for (const auto& g : gives) r.push_back(&g);
    return medOpenOccurrences(care, r, today, timeNow);
}

std::vector<std::string> medOverdueDates(const Doc& care, const std::vector<Doc>& gives, std::string_view today,
                                         std::string_view timeNow) {
    std::vector<std::string> days;
    for (const auto& o : medOpenOccurrences(care, gives, today, timeNow))
        if (o.overdue) days.push_back(o.date);
    return days;
}

std::optional<Doc> medGivenOn(const std::vector<Doc>& gives, std::string_view day) {
    // The order of the list decides when a day has several gives, and the match is returned as a
    // copy.
    for (const auto& g : gives)
        if (medGiveDay(g) == day && textOf(g, "status") != "skipped") return g;
    return std::nullopt;
}

bool medDueToday(const Doc& care, std::string_view day) {
    if (!dayFromIso(day).isValid()) return false;
    // Asks the schedule for a range of just this day. Gives play no part, so the answer stays true
    // after the dose has been given.
    const auto days = calendar::careOccurrences(care, day, day);
    return std::find(days.begin(), days.end(), day) != days.end();
}

// A single dose, or an entry without recurrence, runs through its own date; without a date it is
// not active. A recurring one runs through its end date, or without limit if it has none. Its
// start is not checked, so a schedule that begins in the future counts as active.
bool medActive(const Doc& care, std::string_view today) {
    const std::string rec = textOf(care, "recurrence");
    if (!field(care, "recurrence") || rec == "none") {
        const std::string date = textOf(care, "date");
        return !date.empty() && date >= today;
    }
    const std::string endDate = textOf(care, "endDate");
    return endDate.empty() || endDate >= today;
}

// ---- Traffic light ----


AmpelResult computeAmpel(const AmpelInput& in) {
    // Stands in for a dog that is not held, so the reads below fall back to their defaults and
    // need no null checks.
    static const Doc emptyDoc = Doc::object();
    const Doc& dog = in.dog ? *in.dog : emptyDoc;
    const std::string dogRef = textOf(dog, "id");
    const std::string& today = in.today;
    std::vector<AmpReason> reasons;

    // 1. Vet flag.
    if (boolean(dog, "needsVet", false)) reasons.push_back({2, "vet", tr("field.needs_vet", "Tierarztbesuch nötig"), dogRef});

    // 2. Care entries closed by an event.
    std::set<std::string> closed;
    std::string scratch;
    for (const auto& [id, ev] : in.careEvents) {
        // Both kinds close an entry in the same way, for restrictions and for injuries. Medication
        // is not closed by them; its reasons end when no dose is open.
        const std::string_view kind = textView(*ev, "kind", scratch);
        if (kind == "resolved" || kind == "lifted") closed.insert(textOf(*ev, "careId"));
    }

    // 3. Care entries, at most one reason each.
    // Gives by their entry, each list in the order of the log: one pass, not one per entry.
    std::map<std::string, std::vector<const Doc*>> givesOf;
    for (const Doc* g : effectiveMedLog(in.meds)) givesOf[textOf(*g, "careId")].push_back(g);
    static const std::vector<const Doc*> noGives;
    for (const auto& [id, entryP] : in.care) {
        const Doc& entry = *entryP;
        // Two buffers, because both views stay in use through the loop body and a second read into
        // the same buffer could overwrite the text behind the first.
        std::string dateScratch, typeScratch;
        const std::string_view date = textView(entry, "date", dateScratch);
        // Written out only for the entries that give a reason: a dog holds years of them.
        auto noteSuffix = [&] {
            const std::string note = trimmed(textOf(entry, "note"));
            // Entries without a date show the local day of their "at" instead. Note and day are
            // independent, so either may be missing from the suffix.
            const std::string day = date.empty() ? calendar::_localDay(str(entry, "at")) : std::string(date);
            const std::string suffix = day.empty() ? std::string() : " (" + calendar::dayDisplay(day) + ")";
            return QString::fromStdString((note.empty() ? std::string() : ": " + note) + suffix);
        };
        // An entry dated today already counts; one without a date is never in the future.
        const bool future = !date.empty() && date > std::string_view(today);
        const bool isClosed = closed.count(id) > 0;
        const std::string_view type = textView(entry, "type", typeScratch);

        // The order of the branches matters. An active restriction takes precedence, so a
        // restricted medication entry gives only this reason; once the restriction is lifted, the
        // same entry is judged by its doses.
        if (boolean(entry, "restriction", false) && !isClosed && !future) {
            reasons.push_back({2, "restr", tr("amp.restriction", "Tierärztliche Einschränkung") + noteSuffix(), id});
        } else if (type == "Verletzung" && !isClosed && !future) {
            reasons.push_back({2, "inj", tr("ux.injury_word", "Verletzung") + noteSuffix(), id});
        } else if (type == "Medikament") {
            const auto found = givesOf.find(id);
            const std::vector<const Doc*>& own = found != givesOf.end() ? found->second : noGives;
            const auto open = medOpenOccurrences(entry, own, today, in.timeNow);
            if (open.empty()) continue;
            QString name = _medLabel(entry);
            if (name.isEmpty()) name = tr("ux.medication_word", "Medikament");
            std::vector<std::string> overdue;
            for (const auto& o : open)
                if (o.overdue) overdue.push_back(o.date);
            if (!overdue.empty()) {
                // "critical" raises the level only once a dose is overdue. A dose that is merely
                // due today stays yellow further down.
                const int lvl = boolean(entry, "critical", false) ? 2 : 1;
                // The text counts overdue doses only and names the first of them: with the 3rd to
                // the 9th missed and today's still ahead, it says 7, since the 3rd.
                Doc params = {{"name", name.toStdString()}, {"d", calendar::dayDisplay(overdue.front())}};
                reasons.push_back({lvl, "med",
                                   trCount("ux.med_overdue", static_cast<long long>(overdue.size()),
                                           "{name}: {n} Gabe(n) überfällig (seit {d})", params),
                                   id});
            } else {
                Doc params = {{"name", name.toStdString()}};
                reasons.push_back({1, "meddue", tr("ux.med_due", "{name}: Gabe fällig", params), id});
            }
        }
    }

    // 4. Open observations.
    for (const auto& [id, obsP] : in.observations) {
        const Doc& obs = *obsP;
        if (boolean(obs, "resolved", false)) continue;
        const std::string day = calendar::_localDay(str(obs, "at"));
        // Without a usable time the age is 0, so no waiting time is added. With the default of 7
        // days, the addition first appears on the eighth day.
        const int age = day.empty() ? 0 : calendar::_dayDiff(day, today);
        const std::string severity = textOf(obs, "severity");
        const bool red = severity == "problem" || severity == "critical" || boolean(obs, "critical", false);
        QString t = tr("ux.observation_word", "Beobachtung") + QStringLiteral(": ") +
                    QString::fromStdString(textOf(obs, "text")).trimmed();
        if (!day.empty()) t += QString::fromStdString(" (" + calendar::dayDisplay(day) + ")");
        if (age > in.obsDays) t += QStringLiteral(" · ") + trCount("ux.open_since_days", age, "seit {n} Tagen offen");
        reasons.push_back({red ? 2 : 1, "obs", t, id});
    }

    // 5. Heat.
    if (str(dog, "gender") == "Hündin" && in.heat) {
        // Any other heat status gives no reason.
        if (in.heat->status == "active") reasons.push_back({1, "heat", heatText(in.heat), in.heat->entryId});
        else if (in.heat->status == "check") reasons.push_back({1, "heatchk", heatText(in.heat), in.heat->entryId});
    }

    // 6./7. Training load.
    if (in.highLoad) reasons.push_back({1, "load", tr("ux.high_load", "Hohe Trainingsbelastung"), dogRef});
    // While training data is still loading the light cannot be green automatically, because a high
    // load might not be visible yet.
    if (!in.trainingsComplete)
        reasons.push_back({1, "loadpending",
                           tr("ux.load_pending", "Prüfung nicht abgeschlossen: Trainingsdaten noch nicht vollständig geladen"),
                           dogRef});

    // Red before yellow; a stable sort keeps the order of the steps above within each level.
    std::stable_sort(reasons.begin(), reasons.end(), [](const AmpReason& a, const AmpReason& b) { return a.lvl > b.lvl; });
    int autoIdx = 0;
    for (const auto& r : reasons) autoIdx = std::max(autoIdx, r.lvl);

    AmpelResult res;
    res.autoLevel = ampelFromLevel(autoIdx);
    res.level = res.autoLevel;
    // Only an integer counts as a manual level. A status with a null level, as written on a reset
    // to automatic, leaves the automatic result in place.
    const Doc* manual = in.status ? field(*in.status, "level") : nullptr;
    if (manual && manual->is_number_integer()) {
        // The warnings stored with the manual status are those known when it was set, by key and
        // level.
        std::map<std::string, long long> acked;
        for (const auto& w : list(*in.status, "warnings")) {
            if (!w.is_object()) continue;
            acked[textOf(w, "key")] = integer(w, "lvl", 0);
        }
        bool newRed = false;
        for (const auto& r : reasons) {
            auto it = acked.find(r.key());
            // A red reason is new if it was not stored, or stored at a lower level, such as a
            // yellow one that has since turned red. A yellow reason is new only when its key is
            // absent, so a stored red one that has eased is not reported again.
            if (r.lvl == 2 && (it == acked.end() || it->second != 2)) newRed = true;
            if (r.lvl == 1 && it == acked.end()) res.newYellow.push_back(r);
        }
        const Ampel manualLevel = ampelFromLevel(manual->get<long long>());
        // With manual level 0 and automatic level 2, known red reasons leave the manual level in
        // force, while one new red reason suspends it and the automatic level set above remains. A
        // manual red is never suspended, since nothing ranks higher. New yellow reasons are only
        // listed.
        if (ampelIndex(manualLevel) < autoIdx && newRed) {
            res.source = "suspended";
            res.suspended = true;
        } else {
            res.level = manualLevel;
            res.source = "manual";
        }
    }
    // Has to run before the move below, which empties the local list.
    for (const auto& r : reasons) res.texts << r.text;
    res.reasons = std::move(reasons);
    return res;
}

}  // namespace zelvori::health
