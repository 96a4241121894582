/*
 * Turns loosely typed documents into day ranges and derives from them who is busy or away, which
 * conflicts an assignment has and the text shown for it. Days are reduced to "YYYY-MM-DD" text
 * first, so plain string comparison orders them and both ends of a range count as covered. Plans,
 * absences and requests each have their own rule for missing or reversed days; the filters by
 * member and period build on these ranges, and the conflict list and one-day status build on the
 * filters. Apart from one constant green status nothing is kept between calls, so results depend
 * on the documents passed in.
 */
#include "staff/availability.h"

#include "core/ids.h"
#include "core/settings.h"
#include "training/gespanne.h"
#include "core/lang_forms.h"

#include <QDate>
#include <algorithm>
#include <set>
#include <vector>

namespace zelvori::staff {

namespace {

// Compares plain ASCII characters, so the result does not depend on the locale and bytes of
// multi-byte characters, which may be negative as char, are simply no digits.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, which must stay alive as long as the view is used.
std::string_view trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    // Empty text is refused here because parseDay limits day and month only upwards: in "1..2024"
    // the empty month would otherwise pass.
    if (s.empty()) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// Empty parts are kept, so n separators give n + 1 parts: "1..2024" becomes "1", "" and "2024",
// and an empty text gives one empty part. Callers can therefore check the form by the number of
// parts.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::string pad2(std::string_view s) { return s.size() == 1 ? "0" + std::string(s) : std::string(s); }

// The absence's kind when it carries one.
std::optional<std::string> kindOf(const Doc& absence) {
    // An empty kind counts as no kind, so the texts fall back to their neutral wording.
    const std::string kind = textOf(absence, "kind");
    if (kind.empty()) return std::nullopt;
    return kind;
}

// Both ends are inclusive: 2024-03-01 to 2024-03-05 touches a period that starts on 2024-03-05.
// Comparing as text works only because both sides are in ISO form.
bool touches(const DayRange& r, std::string_view from, std::string_view to) { return r.to >= from && r.from <= to; }

bool assigned(const Doc& plan, std::string_view uid) {
    for (const auto& v : list(plan, "assignedTo"))
        if (asText(v) == uid) return true;
    return false;
}

// The request's own days when both read and are in order.
std::optional<DayRange> requestDays(const Doc& request) {
    const std::string from = fieldDay(request, "from");
    const std::string to = fieldDay(request, "to");
    // Nothing is repaired here, unlike for plans and absences: a request with a missing or
    // reversed end has no days and so never touches a period.
    if (from.empty() || to.empty() || to < from) return std::nullopt;
    return DayRange{from, to};
}

Doc params(std::string_view name, const std::string& when) {
    Doc p = Doc::object();
    p["name"] = std::string(name);
    p["when"] = when;
    return p;
}

}  // namespace

std::string parseDay(const Doc& value) {
    // This string has to outlive the views taken from it below, including the split parts.
    const std::string text = asText(value);
    const std::string_view s = trimmed(text);
    // Checks the form only, not whether month and day exist in the calendar.
    if (s.size() == 10 && s[4] == '-' && s[7] == '-' && allDigits(s.substr(0, 4)) && allDigits(s.substr(5, 2)) &&
        allDigits(s.substr(8, 2)))
        return std::string(s);
    // "1.3.2024" splits into "1", "3" and "2024" and comes back as "2024-03-01". The year needs
    // four digits and the others are padded because the rest of the code compares days as text.
    const auto parts = split(s, '.');
    if (parts.size() == 3 && allDigits(parts[0]) && parts[0].size() <= 2 && allDigits(parts[1]) && parts[1].size() <= 2 &&
        allDigits(parts[2]) && parts[2].size() == 4)
        return std::string(parts[2]) + "-" + pad2(parts[1]) + "-" + pad2(parts[0]);
    return {};
}

std::string fmtDay(std::string_view day) {
    const auto parts = split(day, '-');
    if (parts.size() != 3) return std::string(day);
    // The parts are views without a terminating zero, so the length has to be passed along.
    const QString y = QString::fromUtf8(parts[0].data(), static_cast<qsizetype>(parts[0].size()));
    const QString m = QString::fromUtf8(parts[1].data(), static_cast<qsizetype>(parts[1].size()));
    const QString d = QString::fromUtf8(parts[2].data(), static_cast<qsizetype>(parts[2].size()));
    return showDayParts(y, m, d).toStdString();
}

QString calWhen(std::string_view from, std::string_view to) {
    if (from == to) return qs(fmtDay(from));
    return qs(fmtDay(from)) + QStringLiteral(" – ") + qs(fmtDay(to));
}

std::string fieldDay(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? parseDay(*v) : std::string();
}

bool fieldPresent(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null();
}

std::string prevDay(std::string_view day) {
    // Goes through a real date so that month and year borders come out right: 2024-03-01 gives
    // 2024-02-29.
    const QDate d = dayFromIso(day);
    return d.isValid() ? isoDay(d.addDays(-1)) : std::string();
}

std::optional<DayRange> planRange(const Doc& plan) {
    const Doc* date = field(plan, "date");
    const std::string from = date ? parseDay(*date) : std::string();
    if (from.empty()) return std::nullopt;
    const Doc* end = field(plan, "dateEnd");
    std::string to = end ? parseDay(*end) : std::string();
    // Falls back to one day so that the end is never before the start: "date" 2024-03-10 with
    // "dateEnd" 2024-03-08 covers just 2024-03-10.
    if (to.empty() || to < from) to = from;
    return DayRange{from, to};
}

bool planActive(const Doc& plan) {
    return str(plan, "status") != "durchgeführt" && !boolean(plan, "closed");
}

bool isMultiDay(const Doc& plan) {
    const auto r = planRange(plan);
    return r && r->to != r->from;
}

DocList plansOf(std::string_view uid, std::string_view from, std::string_view to, const DocMap& plans,
                const std::optional<std::string>& excludeId) {
    DocList out;
    for (const auto& [id, plan] : plans) {
        // Leaving out one id lets a plan that is being changed be checked without clashing with
        // itself.
        if ((excludeId && id == *excludeId) || !planActive(plan) || !assigned(plan, uid)) continue;
        const auto r = planRange(plan);
        if (r && touches(*r, from, to)) out.emplace_back(id, plan);
    }
    return out;
}

std::vector<ExistingPlan> existingPlansIn(std::string_view uid, std::string_view from, std::string_view to,
                                          const DocMap& plans, const DocMap& tasks) {
    std::vector<ExistingPlan> out;
    for (const auto& [id, plan] : plansOf(uid, from, to, plans)) {
        // Can be dereferenced without a check because plansOf returns only plans that have a
        // range.
        const auto r = planRange(plan);
        // The first field that is present and not null names the plan. An empty team name still
        // counts as present and gives an empty label.
        const std::string label = fieldPresent(plan, "teamName") ? textOf(plan, "teamName")
                                  : fieldPresent(plan, "kind")   ? textOf(plan, "kind")
                                                            : std::string("Training");
        out.push_back({"training", r->from, r->to, label});
    }
    for (const auto& [id, task] : tasks) {
        if (boolean(task, "done") || textOf(task, "assignee") != uid) continue;
        const std::string due = fieldDay(task, "due");
        if (due.empty() || due < from || due > to) continue;
        out.push_back({"task", due, due, textOf(task, "title")});
    }
    // The sort is stable and plans were added first, so on the same start day plans stay ahead of
    // tasks.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
    return out;
}

std::optional<DayRange> absRange(const Doc& absence) {
    // Checked before the days, since a public copy marked `void` still carries a readable "from".
    if (boolean(absence, "void")) return std::nullopt;
    const std::string from = fieldDay(absence, "from");
    if (from.empty()) return std::nullopt;
    std::string to = fieldDay(absence, "to");
    // A far end day lets an open absence go through the same comparisons as a closed one. An
    // unreadable "to" is treated as open too.
    if (to.empty()) to = kOpenEnd;
    const std::string ended = fieldDay(absence, "endedOn");
    if (!ended.empty()) {
        // The early end can only shorten the range. With "to" 2024-03-10, an "endedOn" of
        // 2024-03-05 gives 2024-03-04, while 2024-03-20 changes nothing.
        const std::string before = prevDay(ended);
        if (!before.empty() && before < to) to = before;
    }
    // Reached with nothing left when the member was back on the first day, and also when "to"
    // itself lies before "from".
    if (to < from) return std::nullopt;
    return DayRange{from, to};
}

std::vector<Doc> absencesOf(std::string_view uid, std::string_view from, std::string_view to,
                            const std::vector<Doc>& absences) {
    std::vector<Doc> out;
    for (const auto& a : absences) {
        if (textOf(a, "uid") != uid) continue;
        const auto r = absRange(a);
        if (r && touches(*r, from, to)) out.push_back(a);
    }
    return out;
}

std::vector<std::string> absentOn(const std::vector<Doc>& absences, std::string_view day) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& a : absences) {
        const auto r = absRange(a);
        if (!r || r->from > day || r->to < day) continue;
        const std::string uid = textOf(a, "uid");
        // The insert reports true only for a uid not seen before; the set drops repeats while the
        // vector keeps the order of appearance.
        if (seen.insert(uid).second) out.push_back(uid);
    }
    return out;
}

std::optional<Doc> pendingOf(std::string_view uid, std::string_view from, std::string_view to,
                             const std::vector<Doc>& leaves) {
    for (const auto& l : leaves) {
        if (textOf(l, "uid") != uid || textOf(l, "status") != "pending") continue;
        const auto r = requestDays(l);
        if (r && touches(*r, from, to)) return l;
    }
    return std::nullopt;
}

QString absenceKindLabel(std::string_view kind) {
    if (kind == "sick") return tr("av.sick", "Krank");
    if (kind == "vacation") return tr("av.vacation", "Urlaub");
    return tr("av.other", "Sonstige Abwesenheit");
}

QString absenceKindShort(std::string_view kind) {
    if (kind == "sick") return tr("av.sick", "Krank");
    if (kind == "vacation") return tr("av.vacation", "Urlaub");
    return tr("av.other_short", "Sonstiges");
}

std::vector<StaffConflict> staffConflicts(const std::vector<std::string>& uids, std::string_view from,
                                          std::string_view to, const std::vector<Doc>& absences, const DocMap& plans,
                                          const std::optional<std::string>& excludePlanId,
                                          const std::vector<Doc>& leaves) {
    std::vector<StaffConflict> out;
    std::set<std::string> seen;
    const bool periodSingle = from == to;
    for (const auto& uid : uids) {
        // A uid listed twice is evaluated once, otherwise each of its conflicts would appear
        // twice.
        if (!seen.insert(uid).second) continue;
        if (auto req = pendingOf(uid, from, to, leaves))
            out.push_back({uid, ConflictKind::pendingLeave, fieldDay(*req, "from"), fieldDay(*req, "to"), std::nullopt,
                           std::nullopt});
        for (auto& a : absencesOf(uid, from, to, absences)) {
            // The range must be read before the absence is moved into the conflict. Start and end
            // are then cut to the period: 1 to 5 March against a period of 2 March alone gives 2
            // to 2 March.
            const auto r = absRange(a);
            out.push_back({uid, ConflictKind::absent, std::max(r->from, std::string(from)),
                           std::min(r->to, std::string(to)), std::nullopt, std::move(a)});
        }
        for (const auto& [id, plan] : plansOf(uid, from, to, plans, excludePlanId)) {
            const auto r = planRange(plan);
            // Only a one-day plan against a one-day period is an `overlap`. A one-day plan inside
            // a longer period becomes `multiDay`, which also decides what refineByTime may drop
            // later.
            const ConflictKind kind = isMultiDay(plan) || !periodSingle ? ConflictKind::multiDay : ConflictKind::overlap;
            out.push_back({uid, kind, r->from, r->to, id, std::nullopt});
        }
    }
    return out;
}

std::vector<StaffConflict> refineByTime(const std::vector<StaffConflict>& conflicts, const DocMap& plans,
                                        std::string_view from, std::string_view to, const Doc& startTime,
                                        const Doc& endTime) {
    const training::TimeWindow mine = training::windowOf(from, startTime, to, endTime);
    std::vector<StaffConflict> out;
    for (const auto& c : conflicts) {
        // Absences, requests and `overlap` conflicts pass through untouched. A `multiDay` one is
        // dropped only when its plan is found, has a time window and that window misses ours; in
        // any other case the conflict stays.
        if (c.kind == ConflictKind::multiDay && c.planId) {
            const auto it = plans.find(*c.planId);
            if (it != plans.end()) {
                const auto theirs = training::planWindow(it->second);
                if (theirs && !training::winOverlap(*theirs, mine)) continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

QString conflictText(const StaffConflict& conflict, std::string_view name, bool showReason) {
    const std::string when = calWhen(conflict.from, conflict.to).toStdString();
    Doc p = params(name, when);
    switch (conflict.kind) {
    case ConflictKind::absent: {
        const auto kind = conflict.absence ? kindOf(*conflict.absence) : std::nullopt;
        // The reason brings its own leading space and brackets, so the sentence still reads
        // correctly when it is empty.
        p["reason"] = showReason && kind ? " (" + absenceKindLabel(*kind).toStdString() + ")" : std::string();
        return tr("av.blocked", "{name} ist im Zeitraum nicht verfügbar ({when}){reason}.", p);
    }
    case ConflictKind::multiDay:
        return tr("av.multiday_busy", "{name} ist im Zeitraum bereits auf Tour eingeplant ({when}).", p);
    case ConflictKind::overlap:
        return tr("av.busy", "{name} ist am selben Tag bereits eingeplant ({when}).", p);
    case ConflictKind::pendingLeave:
        return tr("leave.c_pending",
                  "{name} hat für diesen Zeitraum einen Urlaubsantrag gestellt ({when}), noch nicht entschieden.", p);
    }
    return {};
}

const StaffStatus& greenStatus() {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const StaffStatus green;
    return green;
}

StaffStatus staffStatus(std::string_view uid, std::string_view day, const std::vector<Doc>& absences,
                        const DocMap& plans, const std::vector<Doc>& pending) {
    auto away = absencesOf(uid, day, day, absences);
    // Returns before plans and requests are looked up, so a red status carries neither, even if
    // the member is also planned that day.
    if (!away.empty()) return {Avail::red, std::move(away.front()), {}, std::nullopt};
    DocList busy = plansOf(uid, day, day, plans);
    auto request = pendingOf(uid, day, day, pending);
    if (busy.empty() && !request) return greenStatus();
    return {Avail::yellow, std::nullopt, std::move(busy), std::move(request)};
}

QString staffStatusText(const StaffStatus& status, bool showReason) {
    switch (status.avail) {
    case Avail::red: {
        // A red status without an absence is read as an empty document: no range, no kind, and so
        // the plain "Nicht verfügbar".
        const Doc absence = status.absence.value_or(Doc::object());
        const auto r = absRange(absence);
        const QString suffix =
            !r || r->to == kOpenEnd ? QString() : " " + tr("av.until", "bis") + " " + qs(fmtDay(r->to));
        const auto kind = kindOf(absence);
        if (showReason && kind) return absenceKindLabel(*kind) + suffix;
        return tr("av.absent", "Nicht verfügbar") + suffix;
    }
    case Avail::green:
        return tr("av.available", "Verfügbar");
    case Avail::yellow:
        break;
    }
    // The open request is named only when there is no plan; with both, the plan decides the text.
    if (status.plans.empty() && status.pendingLeave) return tr("leave.pending_short", "Urlaubsantrag offen");
    // Separate passes make the ranking independent of plan order: one multi-day plan anywhere wins
    // over a "Tour", and a "Tour" wins over training.
    for (const auto& [id, plan] : status.plans)
        if (isMultiDay(plan)) return tr("tour.multi", "Mehrtagestour");
    for (const auto& [id, plan] : status.plans)
        if (textOf(plan, "kind") == "Tour") return tr("av.on_tour", "Auf Tour");
    return tr("av.on_training", "Im Training");
}

}  // namespace zelvori::staff
