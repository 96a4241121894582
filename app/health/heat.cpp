/*
 * Derives a dog's heat from its care entries on each call and stores nothing. currentHeat picks
 * the entry with the latest start that is not after today, and heatEntryState turns it into a day
 * count, an end kind and a status, which heatText and heatKindLabel put into words. Days travel as
 * ISO text, so string comparison orders them, and they become QDate for counting. heatPrediction
 * stands apart: it knows no today and uses all valid start days of the dog, later ones included.
 */
#include "health/heat.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "core/settings.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace zelvori::health {

namespace {

bool isHeatOf(const Doc& entry, std::string_view dogId) {
    // Read in place: the readiness light asks this of every care entry of every dog.
    const Doc* dog = field(entry, "dogId");
    // An entry without dogId matches just an empty dogId; an id that is not a string is compared
    // by its text form.
    const bool same = !dog ? dogId.empty()
                      : dog->is_string() ? dog->get_ref<const std::string&>() == dogId
                                         : asText(*dog) == dogId;
    const Doc* type = field(entry, "type");
    return same && type && type->is_string() && type->get_ref<const std::string&>() == "Läufigkeit";
}

// The day the entry was recorded, "0000-00-00" when "at" does not parse.
std::string recordingDay(const Doc& entry) {
    const std::string day = calendar::_localDay(str(entry, "at"));
    return day.empty() ? std::string("0000-00-00") : day;
}

// The get callback gives both containers one shape, an id and a pointer to the entry. best points
// into care, but the returned state holds its own strings, so it may outlive the container.
template <typename Range, typename Get>
std::optional<HeatState> currentHeat(const Range& care, Get get, std::string_view dogId, std::string_view today,
                                     int heatDays) {
    const Doc* best = nullptr;
    std::string bestId, bestDate;
    for (const auto& item : care) {
        const auto& [id, entry] = get(item);
        if (!entry || !isHeatOf(*entry, dogId)) continue;
        const std::string date = textOf(*entry, "date");
        if (date.empty() || std::string_view(date) > today) continue;  // as views: clang 14 cannot compare string and view
        // On equal start days the greater id wins, so the result does not depend on the order of
        // the input.
        if (!best || date > bestDate || (date == bestDate && id > bestId)) {
            best = entry;
            bestId = id;
            bestDate = date;
        }
    }
    if (!best) return std::nullopt;
    return heatEntryState(bestId, best, today, heatDays);
}

}  // namespace

std::string _day(const QDate& date) { return isoDay(date); }

long long _dayNum(std::string_view day) {
    // 1970-01-01 itself also gives 0, so heatEntryState and heatPrediction test for a valid day
    // before they count with this.
    const QDate d = dayFromIso(day);
    return d.isValid() ? QDate(1970, 1, 1).daysTo(d) : 0;
}

std::optional<HeatState> heatEntryState(std::string_view entryId, const Doc* entry, std::string_view today,
                                        int heatDays) {
    if (!entry) return std::nullopt;
    const std::string date = textOf(*entry, "date");
    if (date.empty() || date > today) return std::nullopt;
    // A start that is not a day cannot be counted from.
    if (!dayFromIso(date).isValid() || !dayFromIso(today).isValid()) return std::nullopt;

    HeatState s;
    s.entryId = std::string(entryId);
    // The start day is day 1, hence the + 1: from 2025-03-01 to 2025-03-21 are 20 days, which
    // makes day 21.
    s.day = static_cast<int>(_dayNum(today) - _dayNum(date) + 1);
    s.end = textOf(*entry, "heatEnd");
    if (!s.end.empty()) {
        const std::string kind = textOf(*entry, "heatEndKind");
        bool confirmed = kind == "confirmed";
        // Without a kind, the recording day decides: an end of 2025-03-10 recorded on 03-11 had
        // already happened and is confirmed, recorded on 03-02 it was a forecast. The "0000-00-00"
        // fallback sorts before real days, so an unreadable "at" leads to expected.
        if (kind.empty()) confirmed = s.end <= recordingDay(*entry);
        if (confirmed) {
            s.endKind = "confirmed";
            // A confirmed end day already counts as ended.
            s.status = s.end > today ? "active" : "ended";
        } else {
            s.endKind = "expected";
            // An expected end never ends the heat by itself: the day after it the status turns to
            // "check" and stays there until the entry changes.
            s.status = today > s.end ? "check" : "active";
        }
    } else {
        s.endKind = "estimated";
        // With heatDays 21, day 21 is still active and day 22 is ended.
        s.status = s.day > heatDays ? "ended" : "active";
    }
    return s;
}

std::optional<HeatState> heatState(const DocMap& care, std::string_view dogId, std::string_view today, int heatDays) {
    auto get = [](const auto& kv) { return std::pair<const std::string&, const Doc*>(kv.first, &kv.second); };
    return currentHeat(care, get, dogId, today, heatDays);
}

std::optional<HeatState> heatState(const std::vector<std::pair<std::string, const Doc*>>& care, std::string_view dogId,
                                   std::string_view today, int heatDays) {
    auto get = [](const auto& kv) { return std::pair<const std::string&, const Doc*>(kv.first, kv.second); };
    return currentHeat(care, get, dogId, today, heatDays);
}

bool heatEntryRunning(const DocMap& care, std::string_view entryId, std::string_view today, int heatDays) {
    auto it = care.find(std::string(entryId));
    if (it == care.end()) return false;
    auto state = heatEntryState(entryId, &it->second, today, heatDays);
    // "check" passes here, so a heat with an overdue expected end still counts as running.
    if (!state || state->status == "ended") return false;
    auto current = heatState(care, textOf(it->second, "dogId"), today, heatDays);
    return current && current->entryId == entryId;
}

std::optional<HeatPrediction> heatPrediction(const DocMap& care, std::string_view dogId) {
    HeatPrediction p;
    for (const auto& [id, entry] : care) {
        if (!isHeatOf(entry, dogId)) continue;
        const std::string date = textOf(entry, "date");
        if (dayFromIso(date).isValid()) p.heats.push_back(date);
    }
    if (p.heats.empty()) return std::nullopt;
    std::sort(p.heats.begin(), p.heats.end());
    // The gap in days when there is a single heat and nothing to average.
    long long gap = 182;
    if (p.heats.size() >= 2) {
        long long sum = 0;
        for (size_t i = 1; i < p.heats.size(); ++i) sum += _dayNum(p.heats[i]) - _dayNum(p.heats[i - 1]);
        // Mean gap, rounded to whole days: starts 2024-01-01, 2024-07-01 and 2025-01-01 give (182
        // + 184) / 2 = 183, so next is 2025-07-03.
        gap = std::llround(static_cast<double>(sum) / static_cast<double>(p.heats.size() - 1));
    }
    p.last = p.heats.back();
    p.next = heatAddDays(p.last, static_cast<int>(gap));
    return p;
}

std::string heatAddDays(std::string_view day, int n) {
    const QDate d = dayFromIso(day);
    return d.isValid() ? isoDay(d.addDays(n)) : std::string();
}

QString heatText(const std::optional<HeatState>& state) {
    if (!state) return {};
    const QString base = tr("heat.day", "Läufigkeit (Tag {n})", Doc{{"n", state->day}});
    if (state->status == "check") return tr("ux.s044", "Läufigkeitsende prüfen.");
    if (state->status == "active" && state->endKind == "expected")
        return tr("heat.until", "{base} · bis voraussichtlich {date}",
                  Doc{{"base", base.toStdString()}, {"date", calendar::dayDisplay(state->end)}});
    if (state->status == "active" && state->endKind == "estimated")
        return tr("heat.no_end", "{base} · Ende nicht erfasst (Standarddauer)", Doc{{"base", base.toStdString()}});
    // Reached by ended heats and by active ones with a confirmed end.
    return base;
}

QString heatKindLabel(const std::optional<HeatState>& state) {
    if (!state || state->end.empty()) return {};
    if (state->endKind == "confirmed") return tr("heat.end_confirmed", "Ende bestätigt");
    return tr("heat.end_expected", "Voraussichtliches Ende");
}

Doc heatDesc(const Doc& entry) {
    Doc d = Doc::object();
    const Doc* start = field(entry, "date");
    // The start is copied with its own type rather than as text; missing or null becomes "".
    d["start"] = start && !start->is_null() ? *start : Doc("");
    d["end"] = textOf(entry, "heatEnd");
    d["kind"] = d["end"].get<std::string>().empty() ? std::string() : textOf(entry, "heatEndKind");
    return d;
}

}  // namespace zelvori::health
