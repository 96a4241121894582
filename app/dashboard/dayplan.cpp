/*
 * Builds three dashboard lists from stored records: the plan of one day, what happened since
 * yesterday, and the dogs in heat. dayPlan and sinceEvents each walk several kinds of records,
 * turn them into one common item type and sort at the end. Both take gives from
 * health::effectiveMedLog but look for corrections in the raw log. Small readers at the top turn
 * missing fields into empty text, and days are compared as ISO text, where text order is day
 * order.
 */
#include "dashboard/dayplan.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "health/health.h"
#include "health/heat.h"
#include "health/med_gives.h"
#include "kennel/kennel.h"
#include "staff/availability.h"

#include <QDate>
#include <algorithm>
#include <map>

namespace zelvori::dashboard {

namespace {

// Missing, null and not-an-object all come back as empty text, so callers test for empty and need
// no checks of their own. Where absence has to stay distinct from an empty value, optText is used.
std::string text(const Doc& doc, const char* key) {
    if (!doc.is_object()) return {};
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return {};
    return asText(*it);
}

std::optional<std::string> optText(const Doc& doc, const char* key) {
    // The key is checked before the subscript, since reading a missing key from a const document
    // is not allowed.
    if (!doc.is_object() || !doc.contains(key) || doc[key].is_null()) return std::nullopt;
    return asText(doc[key]);
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) {
        // Empty parts are skipped before the separator is added, so "a", "" and "b" joined with "
        // · " give "a · b". Callers can therefore push optional texts without testing them.
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// " · 12,5 km" part of a finished plan with a distance.
std::string distanceSuffix(const Doc& plan) {
    if (!plan.is_object() || !plan.contains("distKm")) return {};
    const QString n = units::unitN("dist", plan["distKm"]);
    if (n.isEmpty()) return " · ";
    return " · " + (n + QLatin1Char(' ') + units::unitLabel("dist")).toStdString();
}

// "YYYY-MM-DD HH:MM" of an instant in local time; empty when unreadable.
std::string sinceKey(const Doc& value) {
    const std::string at = asText(value);
    if (at.empty()) return {};
    QDateTime t = QDateTime::fromString(QString::fromStdString(at), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(QString::fromStdString(at), Qt::ISODate);
    if (!t.isValid()) return {};
    // The same shape as the keys sinceEvents builds from a date and a time, so instants and dated
    // records sort together as text.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

std::string localDayOf(const Doc& doc, const char* key) {
    return doc.is_object() && doc.contains(key) ? calendar::_localDay(asText(doc[key])) : std::string();
}

}  // namespace

std::string careIcon(std::string_view type) {
    // The transparent comparator lets a string_view be looked up without building a string.
    // Unknown types get the icon of "Sonstiges".
    static const std::map<std::string, std::string, std::less<>> icons = {
        {"Tierarzt", "🏥"}, {"Verletzung", "🩹"}, {"Fütterung", "🍽"},   {"Impfung", "💉"},    {"Wurmkur", "🪱"},
        {"Krallen", "✂️"}, {"Medikament", "💊"}, {"Läufigkeit", "🌸"}, {"Sonstiges", "📝"},
    };
    auto it = icons.find(type);
    return it == icons.end() ? std::string("📝") : it->second;
}

bool _sameLocalDay(const Doc& value, std::string_view day) {
    const std::string local = calendar::_localDay(asText(value));
    // An unreadable instant has an empty local day, which must not match even when `day` is empty
    // too.
    return !local.empty() && local == day;
}

bool medGivenOn(const std::vector<Doc>& gives, std::string_view careId, std::string_view day) {
    for (const auto& g : gives) {
        if (text(g, "careId") != careId) continue;
        const std::string date = text(g, "date");
        // A give's own date wins, and `at` is consulted only without one. A give dated 2025-03-07
        // but entered on 2025-03-08 counts for the 7th and not for the 8th.
        if (!date.empty() ? date == day : (g.contains("at") && _sameLocalDay(g["at"], day))) return true;
    }
    return false;
}

QString givenTextOn(const std::vector<Doc>& gives, std::string_view careId, std::string_view day) {
    for (const auto& g : gives)
        if (text(g, "careId") == careId && text(g, "date") == day) return givenByText(g);
    return {};
}

std::vector<PlanItem> dayPlan(const DocMap& care, const std::string& day, const DogNameFn& nameOf,
                              const std::vector<Doc>& events, bool isToday, const DocMap& medLog,
                              const std::set<std::string>& pendingGives, const std::vector<Doc>& tasks,
                              const std::vector<Doc>& trainings) {
    const std::vector<Doc> gives = health::effectiveMedLog(medLog);

    // Routine care marked done by tasks; a later task overrides an earlier one.
    std::map<std::string, bool> doneByTask;
    for (const auto& t : tasks) {
        // Tasks with a careIds array serve as done marks for care entries; the task loop further
        // down skips them, so they get no line of their own.
        if (!t.is_object() || !t.contains("careIds") || !t["careIds"].is_array()) continue;
        const bool done = boolean(t, "done");
        for (const auto& c : t["careIds"]) doneByTask[asText(c)] = done;
    }

    std::vector<PlanItem> items;
    for (const auto& [careId, entry] : care) {
        // The occurrences are asked for a span of one day, and the entry is shown only if that
        // very day is among them.
        const auto days = calendar::careOccurrences(entry, day, day);
        if (std::find(days.begin(), days.end(), day) == days.end()) continue;
        const std::string type = text(entry, "type");
        const bool med = type == "Medikament";
        // A medication is done only through a recorded give; a task that names it changes nothing.
        // Other care is done through its task, and only on the entry's own date: a repeating entry
        // dated 2025-03-01 does not show as done on 2025-03-08.
        bool done = false;
        if (med) done = medGivenOn(gives, careId, day);
        else if (auto it = doneByTask.find(careId); it != doneByTask.end())
            done = it->second && text(entry, "date") == day;

        const std::string dogId = text(entry, "dogId");
        // `nameOf` may be an empty function; the dog's id then stands in for the name.
        std::string title = (nameOf ? nameOf(dogId) : dogId) + " " + health::careTypeLabel(type).toStdString();
        const std::string medName = text(entry, "medName");
        if (med && !medName.empty()) title += " (" + health::medCatLabel(medName).toStdString() + ")";
        const std::string dose = text(entry, "dose");
        if (!dose.empty()) title += " " + dose;

        const bool hasCorrection = med && !health::medCorrections(medLog, careId, day).empty();
        std::vector<std::string> detail;
        if (done) {
            QString g = givenTextOn(gives, careId, day);
            detail.push_back((g.isEmpty() ? tr("med.given", "Gegeben") : g).toStdString());
            // The set's keys are the care id and the day joined by a bar, such as "c1|2025-03-07",
            // so whoever fills it must use the same form.
            if (pendingGives.count(careId + "|" + day))
                detail.push_back("⏳ " + tr("med.not_synced", "noch nicht synchronisiert").toStdString());
        } else if (hasCorrection) {
            detail.push_back("↩ " + tr("med.voided", "Gabe zurückgenommen").toStdString());
        }
        detail.push_back(text(entry, "note"));
        const std::string assigneeName = text(entry, "assigneeName");
        if (!assigneeName.empty()) detail.push_back("👤 " + assigneeName);

        PlanItem item;
        item.time = text(entry, "time");
        item.icon = careIcon(type);
        item.title = title;
        // Kept optional, so an entry without a dog differs from one whose id is an empty text.
        item.dogId = optText(entry, "dogId");
        item.done = done;
        item.detail = joined(detail, " · ");
        item.kind = "care";
        item.careId = careId;
        // A give is offered only for a medication still open, and only when the plan is today's.
        // One whose give was taken back is open again and can be given once more.
        item.canGive = med && !done && isToday;
        item.assignee = text(entry, "assignee");
        item.assigneeName = assigneeName;
        // Set whenever a correction exists for the day, even if the dose was given again. In that
        // case `done` is true as well and the detail shows the new give, not the withdrawal.
        item.voided = hasCorrection;
        items.push_back(std::move(item));
    }

    for (const auto& plan : trainings) {
        if (!calendar::eventCovers(plan, day)) continue;
        PlanItem item;
        item.done = text(plan, "status") == "durchgeführt";
        item.icon = item.done ? "🏁" : "📅";
        std::string title;
        // The title is the first of tourName, teamName and kind that is there, else "Training". An
        // empty tourName is passed over, while the other two need only be present and not null.
        if (!text(plan, "tourName").empty()) title = text(plan, "tourName");
        else if (plan.contains("teamName") && !plan["teamName"].is_null()) title = text(plan, "teamName");
        else if (plan.contains("kind") && !plan["kind"].is_null()) title = text(plan, "kind");
        else title = "Training";
        if (item.done) title += distanceSuffix(plan);
        item.title = title;
        std::vector<std::string> names;
        if (plan.contains("assignedNames") && plan["assignedNames"].is_array())
            for (const auto& n : plan["assignedNames"]) names.push_back(asText(n));
        const std::string who = [&] {
            std::string out;
            for (const auto& n : names) {
                if (n.empty()) continue;
                if (!out.empty()) out += ", ";
                out += n;
            }
            return out;
        }();
        // The symbol is added only with a name, so a plan without people has an empty detail.
        item.detail = who.empty() ? std::string() : "👤 " + who;
        item.time = text(plan, "time");
        item.kind = "training";
        item.id = optText(plan, "_id");
        items.push_back(std::move(item));
    }

    for (const auto& task : tasks) {
        // The care entries already show these tasks' work. An empty careIds array is skipped too,
        // because only its type is tested.
        if (!task.is_object() || (task.contains("careIds") && task["careIds"].is_array())) continue;
        // Only tasks due on exactly this day are listed; an open one from an earlier day is not
        // carried over.
        if (!task.contains("due") || staff::parseDay(task["due"]) != day) continue;
        PlanItem item;
        item.done = boolean(task, "done");
        item.icon = item.done ? "✅" : "☐";
        item.title = text(task, "title");
        item.dogId = optText(task, "dogId");
        item.detail = text(task, "assigneeName");
        item.time = text(task, "time");
        item.kind = "task";
        item.id = optText(task, "_id");
        items.push_back(std::move(item));
    }

    for (const auto& ev : events) {
        if (!calendar::eventCovers(ev, day)) continue;
        PlanItem item;
        item.icon = "📌";
        item.title = text(ev, "title");
        const std::string staff = text(ev, "staffName");
        if (!staff.empty()) item.title += " · " + staff;
        item.detail = text(ev, "note");
        item.time = text(ev, "time");
        item.kind = "event";
        item.id = optText(ev, "_id");
        items.push_back(std::move(item));
    }

    // Times are compared as text, so "09:00" comes before "10:30" and items without a time come
    // first. The stable sort keeps equal times in the order they were added: care, trainings,
    // tasks, events.
    std::stable_sort(items.begin(), items.end(), [](const PlanItem& a, const PlanItem& b) { return a.time < b.time; });
    return items;
}

std::vector<SinceEvent> sinceEvents(const DocMap& care, const DogNameFn& nameOf, const DocMap& medLog,
                                    const std::vector<Doc>& observations, const std::vector<Doc>& tasks,
                                    const std::string& today, const std::vector<Doc>& trainings,
                                    const std::string& yesterday) {
    std::vector<SinceEvent> out;
    const auto add = [&](const std::string& date, const std::string& key, std::string icon, std::string title,
                         std::optional<std::string> dogId) {
        // For tasks this is the only window check. The other loops test the day before they build
        // texts, and this one then repeats it cheaply.
        if (date.empty() || date < yesterday || date > today) return;
        out.push_back({key, date, std::move(icon), std::move(title), std::move(dogId)});
    };
    const auto dogName = [&](const Doc& doc) {
        const std::string id = text(doc, "dogId");
        return nameOf ? nameOf(id) : id;
    };

    // Each day is read before any text is written: years of records, two days shown.
    const auto inWindow = [&](const std::string& date) { return !date.empty() && date >= yesterday && date <= today; };
    // An instant's local day is at most one day from the day it is written with,
    // so instants written days away skip the parse.
    const bool daysValid = dayFromIso(yesterday).isValid() && dayFromIso(today).isValid();
    // The window is widened by a day on both sides because the written day may be in another zone.
    // For 2025-03-06 to 2025-03-07, an instant written 2025-03-04 is dropped unparsed, while
    // 2025-03-05T23:30Z is parsed, since in Berlin it is already the 6th.
    const std::string dayBefore = isoDay(dayFromIso(yesterday).addDays(-1));
    const std::string dayAfter = isoDay(dayFromIso(today).addDays(1));
    const auto instantInWindow = [&](const Doc& doc, const char* key) {
        const Doc* v = field(doc, key);
        if (v && v->is_string()) {
            const std::string& at = v->get_ref<const std::string&>();
            // The shortcut needs valid window days and ten leading characters that form a valid
            // day. Otherwise the text comparison would mean nothing, and the full parse below
            // decides.
            if (daysValid && dayFromIso(std::string_view(at).substr(0, 10)).isValid() &&
                (at.compare(0, 10, dayBefore) < 0 || at.compare(0, 10, dayAfter) > 0))
                return false;
        }
        // True only for an object that holds the key, because localDayOf gives an empty day
        // otherwise. The loops rely on this when they read the instant again with `value`.
        return inWindow(localDayOf(doc, key));
    };
    for (const auto& [id, entry] : care) {
        // Only one-off entries happened at one moment; a missing recurrence is one-off.
        const std::string rec = text(entry, "recurrence");
        if (!rec.empty() && rec != "none") continue;
        std::string date = text(entry, "date");
        // The entry's own date comes first; the instant is a fallback for entries without one.
        if (date.empty()) date = localDayOf(entry, "at");
        if (!inWindow(date)) continue;
        std::string title = dogName(entry) + ": " + health::careTypeLabel(text(entry, "type")).toStdString();
        const std::string note = text(entry, "note");
        if (!note.empty()) title += " – " + note;
        // Without a time the key ends after the blank, as in "2025-03-07 ", which puts the entry
        // below the timed ones of its day in the newest-first list.
        add(date, date + " " + text(entry, "time"), careIcon(text(entry, "type")), title, optText(entry, "dogId"));
    }
    for (const auto& obs : observations) {
        if (!instantInWindow(obs, "at")) continue;
        add(localDayOf(obs, "at"), sinceKey(obs.value("at", Doc())), text(obs, "severity") == "problem" ? "🔴" : "👁",
            dogName(obs) + ": " + text(obs, "text"), optText(obs, "dogId"));
    }
    for (const auto& give : health::effectiveMedLog(medLog)) {
        if (!instantInWindow(give, "at")) continue;
        add(localDayOf(give, "at"), sinceKey(give.value("at", Doc())), "💊",
            dogName(give) + ": " + givenByText(give).toStdString(), optText(give, "dogId"));
    }
    for (const auto& [id, entry] : medLog) {
        // Entries with a correctionOf are withdrawals. They get a line of their own at the moment
        // of the withdrawal, naming who made it and the reason.
        if (text(entry, "correctionOf").empty() || !instantInWindow(entry, "at")) continue;
        const QString voided = tr("med.voided_by", "Gabe zurückgenommen ({by}): {reason}",
                                  Doc{{"by", text(entry, "givenByName")}, {"reason", text(entry, "reason")}});
        add(localDayOf(entry, "at"), sinceKey(entry.value("at", Doc())), "↩", dogName(entry) + ": " + voided.toStdString(),
            optText(entry, "dogId"));
    }
    for (const auto& plan : trainings) {
        if (text(plan, "status") != "durchgeführt") continue;
        const std::string date = text(plan, "date");
        if (!inWindow(date)) continue;
        std::string title = plan.is_object() && plan.contains("teamName") && !plan["teamName"].is_null()
                                ? text(plan, "teamName")
                                : std::string("Training");
        title += distanceSuffix(plan);
        // The time 24:00 sorts after 23:59, so a finished training, which is placed by its date
        // alone, leads its day in the newest-first list.
        add(date, date + " 24:00", "🏁", title, std::nullopt);
    }
    for (const auto& task : tasks) {
        if (!boolean(task, "done")) continue;
        // A done task without a readable doneAt has an empty day, and `add` drops it.
        add(localDayOf(task, "doneAt"), sinceKey(task.value("doneAt", Doc())), "✅", text(task, "title"), std::nullopt);
    }
    // Keys begin with the day, so descending text order is newest first: "2025-03-07 08:00" stands
    // above "2025-03-06 21:00". Equal keys keep the order of the loops above.
    std::stable_sort(out.begin(), out.end(), [](const SinceEvent& a, const SinceEvent& b) { return a.sortKey > b.sortKey; });
    return out;
}

namespace {

// `careOf(id)` gives what heatState reads for the dog: the whole care map or the dog's own entries.
template <class CareOf>
std::vector<HeatDog> heatDogsWith(const DocMap& dogs, const CareOf& careOf, const QDateTime& date, int heatDays) {
    // The local day is worked out once, so all dogs are judged against the same day.
    const std::string day = date.toLocalTime().date().toString(Qt::ISODate).toStdString();
    std::vector<HeatDog> out;
    for (const auto& [id, dog] : dogs) {
        if (text(dog, "gender") != "Hündin" || kennel::dogIsOut(dog)) continue;
        const auto state = health::heatState(careOf(id), id, day, heatDays);
        // No state and a heat that has ended both leave the dog out. The result follows the order
        // of the dog map and is not sorted by the day of the heat.
        if (!state || state->status == "ended") continue;
        out.push_back({state->day, id});
    }
    return out;
}

}  // namespace

std::vector<HeatDog> heatDogs(const DocMap& dogs, const DocMap& care, const QDateTime& date, int heatDays) {
    // The explicit reference return type is needed: without it the lambda would copy the whole
    // care map for each dog looked at.
    return heatDogsWith(dogs, [&care](const std::string&) -> const DocMap& { return care; }, date, heatDays);
}

std::vector<HeatDog> heatDogs(const DocMap& dogs, const CareRefsOf& careOf, const QDateTime& date, int heatDays) {
    // The caller's function supplies the care entries for a dog id, so heatState need not search
    // the whole map.
    return heatDogsWith(dogs, careOf, date, heatDays);
}

}  // namespace zelvori::dashboard
