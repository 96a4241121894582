/*
 * Reads the teams, guides and dogs out of a tour plan, computes the patch that hands a unit to
 * another guide, and finds dogs and equipment that overlapping plans claim twice. Plans are only
 * read; results are returned as new values. The unit functions build on gespanneOf, which skips
 * entries that are not maps. The overlap checks turn times into padded text with normalizeTime,
 * join them with days in windowOf and compare the windows in winOverlap, so they depend on days
 * whose text order is also their time order.
 */
#include "training/gespanne.h"

#include "core/settings.h"
#include "equipment/equipment_model.h"
#include "training/plan_equipment.h"
#include "staff/availability.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace zelvori::training {

namespace {

// Appends to an insertion-ordered set.
void addOnce(std::vector<std::string>& out, std::set<std::string>& seen, const std::string& id) {
    // insert reports whether the id was new; out keeps the order of arrival, which the sorted set
    // loses.
    if (seen.insert(id).second) out.push_back(id);
}

// The plan's window for the busy checks; none when its days do not read.
std::optional<TimeWindow> windowOfPlan(const Doc& plan) {
    const auto range = staff::planRange(plan);
    if (!range) return std::nullopt;
    const Doc* time = field(plan, "time");
    // An empty end time does not parse, so windowOf then runs the window to 23:59 of the last day.
    return windowOf(range->from, time ? *time : Doc(), range->to, Doc(planEndTime(plan)));
}

}  // namespace

// --- units, guides and dogs ---

std::vector<Doc> gespanneOf(const Doc& plan) {
    std::vector<Doc> out;
    for (const auto& u : list(plan, "gespanne"))
        if (u.is_object()) out.push_back(u);
    return out;
}

// Uses the same test as gespanneOf, but stops at the first map and copies nothing.
bool hasUnits(const Doc& plan) {
    for (const auto& u : list(plan, "gespanne"))
        if (u.is_object()) return true;
    return false;
}

std::vector<std::string> guidesOf(const Doc& plan) { return textList(plan, "assignedTo"); }

std::string leadGuide(const Doc& plan) {
    std::string lead = textOf(plan, "teamGuide");
    if (!lead.empty()) return lead;
    const Doc& assigned = list(plan, "assignedTo");
    return assigned.empty() ? std::string() : asText(assigned[0]);
}

std::vector<std::string> unitDogIds(const Doc& plan) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& unit : gespanneOf(plan))
        for (const auto& id : list(unit, "dogIds")) addOnce(out, seen, asText(id));
    return out;
}

std::vector<std::string> ownDogIds(const Doc& plan) {
    // An array decides even when it is empty: the plan then has no own dogs and dogIds is not
    // consulted. Otherwise the units' dogs are subtracted, so dogIds [a, b, c] with a unit holding
    // c gives [a, b].
    const Doc* team = field(plan, "teamDogIds");
    if (team && team->is_array()) return textList(plan, "teamDogIds");
    const auto units = unitDogIds(plan);
    const std::set<std::string> inUnits(units.begin(), units.end());
    std::vector<std::string> out;
    for (const auto& id : textList(plan, "dogIds"))
        if (!inUnits.count(id)) out.push_back(id);
    return out;
}

std::vector<std::string> allDogIds(const std::vector<std::string>& ownIds, const std::vector<Doc>& units) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& id : ownIds) addOnce(out, seen, id);
    for (const auto& unit : units)
        for (const auto& id : list(unit, "dogIds")) addOnce(out, seen, asText(id));
    return out;
}

std::vector<std::string> assigneesFor(const std::vector<std::string>& uids, const std::vector<Doc>& units) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& uid : uids) addOnce(out, seen, uid);
    for (const auto& unit : units) {
        const std::string guide = textOf(unit, "guideUid");
        if (!guide.empty()) addOnce(out, seen, guide);
    }
    return out;
}

std::vector<std::string> duplicateDogsInTour(const Doc& plan) {
    // seen catches a second use, and reported keeps a third from listing the dog again: a, b, a, a
    // gives [a]. Without a teamDogIds array, ownDogIds has already removed the units' dogs, so
    // what remains to be found is repeats within the own list or among the units.
    std::set<std::string> seen, reported;
    std::vector<std::string> out;
    auto feed = [&](const std::string& id) {
        if (!seen.insert(id).second && reported.insert(id).second) out.push_back(id);
    };
    for (const auto& id : ownDogIds(plan)) feed(id);
    for (const auto& unit : gespanneOf(plan))
        for (const auto& id : list(unit, "dogIds")) feed(asText(id));
    return out;
}

TourSummary tourSummary(const Doc& plan, const std::optional<std::string>& guide) {
    TourSummary s;
    // The own team counts towards the lead guide, so the share of another guide starts at 0.
    if (!guide || *guide == leadGuide(plan)) s.dogCount = static_cast<int>(ownDogIds(plan).size());
    for (const auto& unit : gespanneOf(plan)) {
        if (guide && textOf(unit, "guideUid") != *guide) continue;
        // Counts list entries, not distinct dogs: a dog entered in two units adds 2.
        s.dogCount += static_cast<int>(list(unit, "dogIds").size());
        if (textOf(unit, "type") == "guest") ++s.guestUnitCount;
    }
    s.guideCount = guide ? 1 : static_cast<int>(guidesOf(plan).size());
    return s;
}

QString tourSummaryText(const TourSummary& summary) {
    QStringList parts;
    // Just 1 takes the singular, so a count of 0 reads "0 Hunde".
    parts << QString::number(summary.guideCount) + QLatin1Char(' ') +
                 (summary.guideCount == 1 ? tr("gt.guide1", "Guide") : tr("gt.guides", "Guides"));
    if (summary.guestUnitCount > 0)
        parts << QString::number(summary.guestUnitCount) + QLatin1Char(' ') +
                     (summary.guestUnitCount == 1 ? tr("gt.guest1", "Gäste-Vurizaz") : tr("gt.guests", "Gäste-Vurizaze"));
    parts << QString::number(summary.dogCount) + QLatin1Char(' ') +
                 (summary.dogCount == 1 ? tr("gt.dog1", "Hund") : tr("gt.dogs", "Hunde"));
    return parts.join(QStringLiteral(", "));
}

// Leaves the plan untouched and works on copies. With assignedTo [A, B] and B's only unit moved to
// C, the guides become [A, B, C], then B is dropped and [A, C] goes into the patch. If B were the
// lead guide or still had a second unit, B would stay.
Doc reassignUnit(const Doc& plan, std::string_view unitId, const std::string& uid, const std::string& name) {
    std::vector<Doc> units = gespanneOf(plan);
    std::optional<std::string> oldGuide;
    for (auto& unit : units) {
        if (textOf(unit, "id") != unitId) continue;
        // Only the first matching unit sets the old guide, and it must be read before guideUid is
        // overwritten below.
        if (!oldGuide) oldGuide = textOf(unit, "guideUid");
        unit["guideUid"] = uid;
        unit["guideName"] = name;
    }
    std::vector<std::string> guides = guidesOf(plan);
    if (!contains(guides, uid)) guides.push_back(uid);
    if (oldGuide && !oldGuide->empty() && *oldGuide != uid && *oldGuide != leadGuide(plan)) {
        // The units already carry the new guide here, so this finds only what the old guide still
        // holds after the move.
        const bool stillHolds = std::any_of(units.begin(), units.end(), [&](const Doc& u) { return textOf(u, "guideUid") == *oldGuide; });
        if (!stillHolds) guides.erase(std::remove(guides.begin(), guides.end(), *oldGuide), guides.end());
    }

    std::map<std::string, std::string> names;
    const Doc& assigned = list(plan, "assignedTo");
    const Doc& assignedNames = list(plan, "assignedNames");
    // The two lists are paired by index; the shorter one sets the limit, so a missing name is not
    // read out of bounds.
    for (size_t i = 0; i < std::min(assigned.size(), assignedNames.size()); ++i) names[asText(assigned[i])] = asText(assignedNames[i]);
    std::string newName = name;
    // Without a given name, the one stored for this uid in assignedNames is kept; if there is none
    // either, the name stays empty.
    if (newName.empty()) {
        auto it = names.find(uid);
        if (it != names.end()) newName = it->second;
    }
    names[uid] = newName;

    Doc patch = Doc::object();
    patch["gespanne"] = Doc::array();
    // This empties the unit copies, so the check for the old guide's remaining units has to run
    // earlier.
    for (auto& unit : units) patch["gespanne"].push_back(std::move(unit));
    patch["assignedTo"] = guides;
    Doc outNames = Doc::array();
    // Names are looked up again by uid because adding or removing a guide shifts the positions. An
    // unknown name becomes an empty text, which keeps assignedNames aligned with assignedTo.
    for (const auto& g : guides) {
        auto it = names.find(g);
        outNames.push_back(it == names.end() ? std::string() : it->second);
    }
    patch["assignedNames"] = std::move(outNames);
    return patch;
}

// --- times and windows ---

std::optional<std::string> normalizeTime(const Doc& value) {
    // Lowercasing comes first because the suffix pattern knows only small letters: "14 Uhr"
    // becomes "14 uhr", then "14", and ends as "14:00".
    QString text = qs(asText(value)).trimmed().toLower();
    static const QRegularExpression unit(QStringLiteral("\\s*(uhr|h)$"));
    text.remove(unit);
    text = text.trimmed();
    static const QRegularExpression split(QStringLiteral("^([0-9]{1,2})[:.]([0-9]{1,2})$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    int hours = 0, minutes = 0;
    if (const auto m = split.match(text); m.hasMatch()) {
        hours = m.captured(1).toInt();
        minutes = m.captured(2).toInt();
    } else if (digits.match(text).hasMatch()) {
        // With three or four digits the last two are the minutes: "930" splits into 9 and 30 and
        // gives "09:30". One or two digits are full hours.
        if (text.size() > 2) {
            hours = text.left(text.size() - 2).toInt();
            minutes = text.right(2).toInt();
        } else {
            hours = text.toInt();
        }
    } else {
        return std::nullopt;
    }
    // "24:00" and "1260" are rejected here, as hour 24 and minute 60 are out of range.
    if (hours > 23 || minutes > 59) return std::nullopt;
    // The zero padding is what lets times be compared as text: "09:30" sorts before "10:00", while
    // "9:30" would not.
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0')).toStdString();
}

bool timesValid(const Doc& start, const Doc& end) {
    const auto s = normalizeTime(start);
    const auto e = normalizeTime(end);
    if (!s || !e) return true;
    // Equal times fail, so 10:00 to 10:00 is not valid. The days play no part here.
    return *e > *s;
}

TimeWindow windowOf(std::string_view firstDay, const Doc& startTime, std::string_view lastDay, const Doc& endTime) {
    // The fallbacks stretch an open window to the edge of its day, so a plan without times covers
    // its days from 00:00 to 23:59.
    return {std::string(firstDay) + "T" + normalizeTime(startTime).value_or("00:00"),
            std::string(lastDay) + "T" + normalizeTime(endTime).value_or("23:59")};
}

std::string planEndTime(const Doc& plan) {
    std::string end = textOf(plan, "timeEnd");
    return end.empty() ? textOf(plan, "tripEndTime") : end;
}

std::optional<TimeWindow> planWindow(const Doc& plan) { return windowOfPlan(plan); }

// Both comparisons are strict: a window ending at 12:00 and one starting at 12:00 on the same day
// do not overlap, so a dog can go straight from one plan to the next.
bool winOverlap(const TimeWindow& a, const TimeWindow& b) { return a.end > b.start && b.end > a.start; }

// endTime comes before startTime here, unlike in windowOf. Both are Doc, so swapped arguments
// would still compile.
std::map<std::string, std::vector<std::string>> busyPlans(const DocMap& plans, std::string_view firstDay,
                                                          std::string_view lastDay, const Doc& endTime,
                                                          std::string_view excludeId, const Doc& startTime) {
    const TimeWindow mine = windowOf(firstDay, startTime, lastDay, endTime);
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [id, plan] : plans) {
        if (id == excludeId || !staff::planActive(plan)) continue;
        const auto theirs = windowOfPlan(plan);
        // A plan whose days cannot be read has no window and therefore keeps no dog busy.
        if (!theirs || !winOverlap(*theirs, mine)) continue;
        for (const auto& dog : list(plan, "dogIds")) out[asText(dog)].push_back(id);
    }
    return out;
}

std::vector<std::string> busyDogs(const DocMap& plans, std::string_view firstDay, std::string_view lastDay,
                                  const Doc& endTime, const Doc& startTime, const std::optional<std::string>& excludeId) {
    const TimeWindow mine = windowOf(firstDay, startTime, lastDay, endTime);
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& [id, plan] : plans) {
        // Without an excludeId each active plan takes part in the check.
        if ((excludeId && id == *excludeId) || !staff::planActive(plan)) continue;
        const auto theirs = windowOfPlan(plan);
        if (!theirs || !winOverlap(*theirs, mine)) continue;
        for (const auto& dog : list(plan, "dogIds")) addOnce(out, seen, asText(dog));
    }
    return out;
}

// Windows are computed once per active plan, then each pair of plans is compared once. The
// candidates hold pointers into plans, which stays unchanged during the call.
std::map<std::string, std::vector<DogClash>> doubleBooked(const DocMap& plans) {
    struct Candidate {
        const std::string* id;
        const Doc* plan;
        TimeWindow window;
    };
    std::vector<Candidate> candidates;
    for (const auto& [id, plan] : plans) {
        if (!staff::planActive(plan)) continue;
        if (auto w = windowOfPlan(plan)) candidates.push_back({&id, &plan, *w});
    }
    std::map<std::string, std::vector<DogClash>> out;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const auto ids = textList(*candidates[i].plan, "dogIds");
        const std::set<std::string> mine(ids.begin(), ids.end());
        if (mine.empty()) continue;
        // Starting at i + 1 avoids comparing a plan with itself or a pair twice. That is why a
        // clash is entered on both sides: if P1 and P2 share dog a, P1 gets (a, P2) and P2 gets
        // (a, P1).
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (!winOverlap(candidates[i].window, candidates[j].window)) continue;
            for (const auto& dog : textList(*candidates[j].plan, "dogIds")) {
                if (!mine.count(dog)) continue;
                out[*candidates[i].id].emplace_back(dog, *candidates[j].id);
                out[*candidates[j].id].emplace_back(dog, *candidates[i].id);
            }
        }
    }
    return out;
}

// --- building units ---

Doc slotsFromDogs(const std::vector<std::string>& dogIds) {
    Doc seats = Doc::object();
    seats["leaderL"] = "";
    seats["leaderR"] = "";
    seats["swingL"] = "";
    seats["swingR"] = "";
    seats["team"] = Doc::array();
    seats["wheelL"] = "";
    seats["wheelR"] = "";
    // Rounds up, so an odd last dog gets a pair with an empty right side. Five dogs make three
    // pairs: 0 and 1 lead, 2 and 3 form a pair row, and 4 is left wheel. No dogs make no pairs,
    // and the seats stay empty.
    const std::size_t pairs = (dogIds.size() + 1) / 2;
    auto at = [&](std::size_t i) { return i < dogIds.size() ? dogIds[i] : std::string(); };
    for (std::size_t p = 0; p < pairs; ++p) {
        const std::string l = at(2 * p), r = at(2 * p + 1);
        // Must be tested before p == 0, or a single pair would land in the lead seats instead of
        // the pair row.
        if (pairs == 1) {
            seats["team"].push_back(Doc{{"l", l}, {"r", r}});
        } else if (p == 0) {
            seats["leaderL"] = l;
            seats["leaderR"] = r;
        } else if (p + 1 == pairs) {
            seats["wheelL"] = l;
            seats["wheelR"] = r;
        } else {
            seats["team"].push_back(Doc{{"l", l}, {"r", r}});
        }
    }
    return seats;
}

QString unitExtraText(const DocMap& equipment, const Doc& record) {
    QStringList lines;
    const auto ids = textList(record, "equipIds");
    if (!ids.empty()) {
        QStringList items;
        for (const auto& id : ids) {
            auto it = equipment.find(id);
            // An id that is no longer in the equipment map is still listed, with "?" as its name,
            // instead of vanishing from the text.
            const Doc item = it == equipment.end() ? Doc::object() : it->second;
            const Doc* type = field(item, "type");
            std::string name = textOf(item, "name");
            if (name.empty()) name = "?";
            items << equipment::eqEmoji(type ? *type : Doc()) + QStringLiteral(" ") + qs(name);
        }
        lines << items.join(QStringLiteral(", "));
    }
    const std::string info = textOf(record, "info");
    // A note of blanks only says nothing.
    if (!qs(info).trimmed().isEmpty()) lines << QStringLiteral("ℹ️ ") + qs(info);
    return lines.join(QStringLiteral("\n"));
}

std::vector<EquipChoice> freeEquipFor(const DocMap& equipment, const DocMap& trainings, std::string_view firstDay,
                                      const std::optional<std::string>& lastDay, const Doc& startTime,
                                      const Doc& endTime, std::string_view planId,
                                      const std::vector<std::string>& taken) {
    std::vector<EquipChoice> out;
    // The plan being edited is left out of the conflict check, so its own hold on an item does not
    // make that item unavailable.
    const std::optional<std::string> leaveOut = std::string(planId);
    for (const auto& [id, item] : plannableEquipment(equipment)) {
        // The two cheap tests on the item come before the conflict check, which is given all the
        // trainings.
        if (contains(taken, id) || eqBlocked(item)) continue;
        if (eqConflict({id}, firstDay, lastDay.value_or(std::string()), trainings, endTime, leaveOut, startTime))
            continue;
        const Doc* type = field(item, "type");
        out.emplace_back(id, equipment::eqEmoji(type ? *type : Doc()) + QStringLiteral(" ") + qs(textOf(item, "name")));
    }
    return out;
}

}  // namespace zelvori::training
