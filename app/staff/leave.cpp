/*
 * Carries a leave request from input to decision. The upper functions are pure: they build, check
 * and read request documents, pick lists out of them and make the patches for each decision. The
 * repository operations at the end look up the current request, refuse it unless it is still
 * pending, and write such a patch; approval also creates an absence. Days are compared as padded
 * ISO text, which sorts in calendar order, so they must have gone through parseDay first.
 */
#include "staff/leave.h"

#include "core/ids.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "staff/absences.h"

#include <QDate>
#include <algorithm>

namespace zelvori::staff {

namespace {

// A missing or unknown status counts as undecided, which matches the fallback to pending in
// leaveStatus; a new final status has to be added in both.
bool decided(const Doc& request) {
    const std::string s = textOf(request, "status");
    return s == "approved" || s == "rejected" || s == "withdrawn";
}

// Both ranges include their ends, so sharing one day is enough: 03-01..03-05 touches 03-05..03-09,
// but not 03-06..03-09.
bool touches(const DayRange& r, const DayRange& days) { return r.to >= days.from && r.from <= days.to; }

// Taken in UTC so that decision times written on machines in different time zones compare as text,
// which recentDecisions relies on when sorting.
std::string nowText() { return isoInstant(now().toUTC()); }

}  // namespace

// Does not refuse anything: an unreadable day is stored as an empty string and an unknown kind as
// vacation. Callers should run validateLeave beforehand.
Doc newLeaveRequest(const Doc& from, const std::string& kind, const std::string& name, const std::string& note,
                    const Doc& to, const std::string& uid) {
    Doc r = Doc::object();
    r["uid"] = uid;
    r["name"] = name;
    r["kind"] = kind == "vacation" || kind == "other" || kind == "sick" ? kind : "vacation";
    r["from"] = parseDay(from);
    r["to"] = parseDay(to);
    r["note"] = trimmedAscii(note);
    r["status"] = "pending";
    return r;
}

std::optional<std::string> validateLeave(const Doc& from, const std::string& kind, const Doc& to,
                                         std::string_view today) {
    const std::string first = parseDay(from);
    const std::string last = parseDay(to);
    // Must come before the comparisons, because an empty string sorts before every day and would
    // be reported as a wrong order or a past period.
    if (first.empty() || last.empty()) return "dates";
    if (last < first) return "order";
    // Only the last day counts, so leave that began yesterday and ends today still passes. Sick
    // notes may lie wholly in the past.
    if (kind != "sick" && last < today) return "past";
    const QDate a = dayFromIso(first), b = dayFromIso(last);
    if (a.isValid() && b.isValid() && a.daysTo(b) >= 366) return "long";
    return std::nullopt;
}

QString leaveErrorText(std::string_view code) {
    if (code == "order") return tr("leave.e_order", "Das Ende liegt vor dem Beginn.");
    if (code == "past") return tr("leave.e_past", "Der Zeitraum liegt in der Vergangenheit.");
    if (code == "long") return tr("leave.e_long", "Der Zeitraum ist länger als ein Jahr.");
    // Also the answer for the code dates and for any code not listed above.
    return tr("leave.e_dates", "Bitte Beginn und Ende wählen.");
}

LeaveStatus leaveStatus(const Doc& request) {
    const std::string s = textOf(request, "status");
    if (s == "approved") return LeaveStatus::approved;
    if (s == "rejected") return LeaveStatus::rejected;
    if (s == "withdrawn") return LeaveStatus::withdrawn;
    return LeaveStatus::pending;
}

QString leaveStatusLabel(LeaveStatus status) {
    switch (status) {
    case LeaveStatus::pending: return tr("leave.s_pending", "Beantragt");
    case LeaveStatus::approved: return tr("leave.s_approved", "Genehmigt");
    case LeaveStatus::rejected: return tr("leave.s_rejected", "Abgelehnt");
    case LeaveStatus::withdrawn: return tr("leave.s_withdrawn", "Zurückgezogen");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new status lacks a label.
    return {};
}

QString leaveKindLabel(std::string_view kind) {
    if (kind == "sick") return tr("leave.k_sick", "Krankmeldung");
    if (kind == "other") return tr("av.other", "Sonstige Abwesenheit");
    return tr("av.vacation", "Urlaub");
}

// Falls back to vacation, as newLeaveRequest and leaveKindLabel do, so the absence gets the kind
// the label showed.
std::string absenceKindOf(const Doc& request) {
    const std::string kind = textOf(request, "kind");
    return kind == "sick" || kind == "other" ? kind : "vacation";
}

std::optional<DayRange> leaveRange(const Doc& request) {
    const Doc* f = field(request, "from");
    const Doc* t = field(request, "to");
    const std::string from = f ? parseDay(*f) : std::string();
    const std::string to = t ? parseDay(*t) : std::string();
    // Equal days are a valid single-day request; only an end before the start is refused.
    if (from.empty() || to.empty() || to < from) return std::nullopt;
    return DayRange{from, to};
}

DocList pendingLeaves(const DocMap& requests) {
    DocList out;
    // The days are not checked here, so a request with unreadable days is still listed and can be
    // rejected.
    for (const auto& [id, r] : requests)
        if (!decided(r)) out.emplace_back(id, r);
    // The sort is stable, so requests with the same first day stay in map order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return textOf(a.second, "from") < textOf(b.second, "from"); });
    return out;
}

DocList recentDecisions(const DocMap& requests, std::string_view uid, const QDateTime& now) {
    const QDateTime limit = now.toUTC().addSecs(-72 * 3600);
    DocList out;
    for (const auto& [id, r] : requests) {
        const LeaveStatus s = leaveStatus(r);
        // Withdrawn requests are left out because the member made that change, not a manager.
        if (textOf(r, "uid") != uid || (s != LeaveStatus::approved && s != LeaveStatus::rejected)) continue;
        const Doc* at = field(r, "decidedAt");
        // The type is checked first because get would throw on a value that is not a string.
        if (!at || !at->is_string()) continue;
        // Without a zone designator the text reads as local time.
        const QDateTime when = QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODateWithMs);
        // A decision exactly 72 hours old is still included.
        if (!when.isValid() || when < limit) continue;
        out.emplace_back(id, r);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return textOf(a.second, "decidedAt") > textOf(b.second, "decidedAt");
    });
    return out;
}

LeaveImpact leaveImpact(const std::string& id, const Doc& request, const std::vector<Doc>& absences,
                        const DocMap& requests, const DocMap& tasks, const DocMap& plans) {
    LeaveImpact impact;
    const auto days = leaveRange(request);
    // Without a readable period there is nothing to compare, and the impact stays empty.
    if (!days) return impact;
    const std::string requester = textOf(request, "uid");
    for (const auto& a : absences) {
        if (textOf(a, "uid") == requester) continue;
        const auto r = absRange(a);
        // The entry keeps the whole absence, not just the shared days, so an open one shows
        // 9999-12-31 as its end.
        if (r && touches(*r, *days)) impact.otherAbsences.push_back({r->from, textOf(a, "name"), r->to});
    }
    for (const auto& [otherId, r] : requests) {
        // The request under decision is skipped by id, and the requester's other requests by uid,
        // so only colleagues who are still waiting remain.
        if (otherId == id || textOf(r, "uid") == requester || decided(r)) continue;
        const auto range = leaveRange(r);
        if (range && touches(*range, *days)) impact.otherRequests.push_back({range->from, textOf(r, "name"), range->to});
    }
    impact.plans = existingPlansIn(requester, days->from, days->to, plans, tasks);
    return impact;
}

Doc approvePatch(const std::string& absenceId, const std::string& by, const std::string& byName,
                 const std::string& now) {
    return {{"status", "approved"}, {"decidedBy", by}, {"decidedByName", byName}, {"decidedAt", now},
            {"absenceId", absenceId}};
}

Doc rejectPatch(const std::string& by, const std::string& byName, const std::string& note, const std::string& now) {
    Doc p = {{"status", "rejected"}, {"decidedBy", by}, {"decidedByName", byName}, {"decidedAt", now}};
    const std::string reason = trimmedAscii(note);
    // A blank note writes no field at all, rather than an empty reason.
    if (!reason.empty()) p["decisionNote"] = reason;
    return p;
}

Doc withdrawPatch(const std::string& now) { return {{"status", "withdrawn"}, {"withdrawnAt", now}}; }

// Stores the request without validating it; the id is made here and returned so the caller can
// refer to the request straight away.
std::string submitLeave(DogRepository& repo, const Doc& from, const std::string& kind, const std::string& name,
                        const std::string& note, const Doc& to, const std::string& uid) {
    const std::string id = newId("l");
    repo.put("leaveRequests", id, newLeaveRequest(from, kind, name, note, to, uid));
    return id;
}

bool withdrawLeave(DogRepository& repo, const std::string& id) {
    const DocMap& all = leaveDocs(repo);
    const auto it = all.find(id);
    // A request decided on another machine keeps its decision (and its absence).
    if (it == all.end() || textOf(it->second, "uid") != repo.uid() || leaveStatus(it->second) != LeaveStatus::pending)
        return false;
    // The check above sees only this machine's copy of the request, so a decision that has not
    // been pulled yet does not stop the write here.
    repo.patch("leaveRequests", id, withdrawPatch(nowText()), false);
    return true;
}

std::optional<std::string> approveLeave(DogRepository& repo, const std::string& id, const std::string& by,
                                        const std::string& byName) {
    if (!staffManager(repo)) return std::nullopt;
    const DocMap& all = leaveDocs(repo);
    const auto it = all.find(id);
    // Requiring a pending request also keeps a second approval from creating a second absence.
    if (it == all.end() || leaveStatus(it->second) != LeaveStatus::pending) return std::nullopt;
    const Doc request = it->second;  // the puts below notify and may rebuild listeners
    const auto days = leaveRange(request);
    // Checked before the first write, so a request with unreadable days leaves neither an absence
    // nor a decision behind.
    if (!days) return std::nullopt;
    // The absence has to exist first because the patch below records its id in the request.
    const std::string absenceId = saveAbsence(repo, textOf(request, "uid"), textOf(request, "name"),
                                              absenceKindOf(request), days->from, days->to, textOf(request, "note"));
    repo.patch("leaveRequests", id, approvePatch(absenceId, by, byName, nowText()), false);
    return absenceId;
}

bool rejectLeave(DogRepository& repo, const std::string& id, const std::string& by, const std::string& byName,
                 const std::string& note) {
    if (!staffManager(repo)) return false;
    const DocMap& all = leaveDocs(repo);
    const auto it = all.find(id);
    // An approved request cannot be rejected afterwards, as its absence would remain.
    if (it == all.end() || leaveStatus(it->second) != LeaveStatus::pending) return false;
    repo.patch("leaveRequests", id, rejectPatch(by, byName, note, nowText()), false);
    return true;
}

}  // namespace zelvori::staff
