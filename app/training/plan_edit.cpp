/*
 * Carries a plan from opening to saving as one PlanDraft. draftFor fills the draft from a stored
 * plan or from presets, takeLineup supplies copied seats or a linked team, and workingLineup
 * merges the two into the line-up whose dogs are checked and stored. checkPlan gives the first
 * reason against saving. planFields then builds the record without checking again, so checkPlan
 * has to pass first. The functions keep no state of their own; what must be remembered, such as
 * the members at opening, travels in the draft.
 */
#include "training/plan_edit.h"

#include "core/settings.h"
#include "training/gespanne.h"
#include "training/plan_access.h"
#include "training/plan_equipment.h"
#include "training/team_model.h"

#include <QDate>
#include <algorithm>
#include <set>

namespace zelvori::training {

namespace {

std::string planText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

std::vector<std::string> planTextList(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

bool blankText(const std::string& s) { return QString::fromStdString(s).trimmed().isEmpty(); }

std::string trimmedText(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// An ISO day read as a date, "" when it is none.
std::string readDay(const std::string& text) {
    // Cutting to ten characters drops a time part, so "2025-03-02T08:00" reads as "2025-03-02"; a
    // day such as "2025-02-30" is invalid and gives "".
    const QDate d = QDate::fromString(QString::fromStdString(text.substr(0, 10)), Qt::ISODate);
    return d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string();
}

void addUnique(std::vector<std::string>& out, const std::string& id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
}

// A dog missing from the register counts as usable here, and so does one without a status unless
// isRed objects. An empty isRed means that no dog is red.
bool unusable(const DocMap& dogs, const std::string& id, const IsRed& isRed) {
    auto it = dogs.find(id);
    if (it == dogs.end()) return false;
    const std::string status = planText(it->second, "status");
    if (!status.empty() && status != "Aktiv") return true;
    return isRed && isRed(id);
}

QString joinedNames(const std::vector<std::string>& ids, const NameFn& nameOf) {
    QStringList names;
    for (const auto& id : ids) names << qs(nameOf ? nameOf(id) : id);
    return names.join(QStringLiteral(", "));
}

}  // namespace

PlanDraft draftFor(const PlanPresets& p, const DocMap& trainings, const DocMap& teams, const std::string& me,
                   bool manager, const std::string& today) {
    PlanDraft d;
    d.me = me;
    d.manager = manager;
    std::optional<Doc> plan;
    // The plan is copied, so later changes to trainings do not reach the open draft.
    if (p.editId)
        if (auto it = trainings.find(*p.editId); it != trainings.end()) plan = it->second;
    if (p.editId && plan) {
        d.planId = p.editId;
        d.stored = plan;
        const std::string teamId = planText(*plan, "teamId");
        if (!teamId.empty()) d.teamId = teamId;
        // Seats stored in the plan become the edited seats and win over those of the linked team
        // in workingLineup, so a later change to the team leaves this plan's line-up as it was.
        if (const Doc* s = field(*plan, "slots"); s && s->is_object()) d.edited = *s;
        d.members.clear();
        for (const auto& uid : planTextList(*plan, "assignedTo")) addUnique(d.members, uid);
        const std::string kind = planText(*plan, "kind");
        d.kind = kind.empty() ? "Training" : kind;
        const std::string type = planText(*plan, "tourType");
        // "Kaffeetour" opens as "Tagestour", so saving such a plan again also changes its stored
        // type.
        d.tourType = type.empty() || type == "Kaffeetour" ? "Tagestour" : type;
        d.dateEnd = readDay(planText(*plan, "dateEnd"));
        d.name = planText(*plan, "tourName");
        d.units = gespanneOf(*plan);
        d.equip = planTextList(*plan, "equipIds");
        d.date = readDay(planText(*plan, "date"));
        d.start = planText(*plan, "time");
        d.end = planText(*plan, "timeEnd");
        // planFields stores the end time of a multi-day tour under tripEndTime and leaves timeEnd
        // empty, so both places have to be read.
        if (d.end.empty()) d.end = planText(*plan, "tripEndTime");
        d.note = planText(*plan, "note");
    } else {
        // An edit id that names no plan opens a new one rather than nothing.
        if (!p.presetTeamId.empty() && teams.count(p.presetTeamId)) d.teamId = p.presetTeamId;
        // A given list is taken as it is, even when it ends up empty; only a missing list puts the
        // current user in. assigneesOf covers the empty case later.
        if (p.presetWho) {
            for (const auto& uid : *p.presetWho)
                if (!uid.empty()) addUnique(d.members, uid);
        } else {
            d.members = {me};
        }
        d.kind = p.presetKind == "Tour" ? "Tour" : "Training";
        d.name = p.presetName;
        d.date = readDay(p.presetDate);
    }
    // This also catches a stored or preset date that readDay could not read.
    if (d.date.empty()) d.date = today;
    // Taken after both branches, this is the yardstick by which blockingConflicts tells members
    // already on the plan from those added since.
    d.membersAtOpening = d.members;
    return d;
}

bool isTour(const PlanDraft& d) { return d.kind == "Tour"; }

bool multiDay(const PlanDraft& d) { return isTour(d) && !d.dateEnd.empty(); }

std::string planTo(const PlanDraft& d) {
    // ISO days sort as text in date order, so plain string comparison works. A tour from
    // 2025-03-05 with the end 2025-03-03 is treated as ending on 2025-03-05 here, and checkPlan
    // refuses it.
    if (isTour(d) && !d.dateEnd.empty() && d.dateEnd >= d.date) return d.dateEnd;
    return d.date;
}

QString planCaption(const PlanDraft& d) {
    QString head;
    if (isTour(d)) {
        head = QString::fromStdString(d.name).trimmed();
        if (head.isEmpty()) head = tr("kind.tour", "Tour");
    } else {
        head = tr("kind.training", "Training");
    }
    QString out = head + QStringLiteral(" ") + qs(staff::fmtDay(d.date));
    const QString start = QString::fromStdString(d.start).trimmed();
    if (!start.isEmpty()) out += QStringLiteral(" ") + start;
    return out;
}

// Seats come from the draft's edits first, then from the linked team. The result is a copy, so the
// saved team stays untouched. A teamId that is no longer in teams falls through to a line-up named
// by the plan's caption.
Doc workingLineup(const PlanDraft& d, const DocMap& teams) {
    if (d.teamId)
        if (auto it = teams.find(*d.teamId); it != teams.end()) {
            Doc out = it->second.is_object() ? it->second : Doc::object();
            // Anything but a map becomes null, which lets planFields tell "no seats stored" from a
            // map with empty seats.
            if (d.edited) out["slots"] = *d.edited;
            else if (const Doc* s = field(out, "slots"); !s || !s->is_object()) out["slots"] = nullptr;
            if (!out.contains("name")) out["name"] = "";
            return out;
        }
    Doc out = Doc::object();
    out["name"] = planCaption(d).toStdString();
    out["slots"] = d.edited ? *d.edited : Doc(nullptr);
    return out;
}

// Unlike guestIdsOf, this does not filter repeats itself; callers that need each dog once, such as
// examinedDogs, do so themselves.
std::vector<std::string> ownDogsOf(const Doc& working, const DocMap& guests) {
    std::vector<std::string> out;
    for (const auto& id : teamDogIds(working))
        if (!guests.count(id)) out.push_back(id);
    return out;
}

std::vector<std::string> guestIdsOf(const Doc& working, const DocMap& guests) {
    std::vector<std::string> out;
    for (const auto& id : teamDogIds(working))
        if (guests.count(id)) addUnique(out, id);
    return out;
}

std::vector<std::string> assigneesOf(const PlanDraft& d) {
    // A plan has at least one chosen person: with all members removed, it falls back to the user
    // who opened the draft.
    const std::vector<std::string> chosen = d.members.empty() ? std::vector<std::string>{d.me} : d.members;
    return assigneesFor(chosen, isTour(d) ? d.units : std::vector<Doc>{});
}

// Own dogs come first, then for a tour the dogs of its units, each id once. checkPlan and
// busyDogLines both use this list, so refusals and hints cover the same dogs.
std::vector<std::string> examinedDogs(const PlanDraft& d, const std::vector<std::string>& own) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& id : own)
        if (seen.insert(id).second) out.push_back(id);
    if (isTour(d)) {
        Doc plan = Doc::object();
        plan["gespanne"] = d.units;
        for (const auto& id : unitDogIds(plan))
            if (seen.insert(id).second) out.push_back(id);
    }
    return out;
}

std::vector<std::string> unusableDogs(const std::vector<std::string>& ids, const DocMap& dogs, const IsRed& isRed) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second && unusable(dogs, id, isRed)) out.push_back(id);
    return out;
}

QString planLabel(const DocMap& trainings, const std::string& planId) {
    auto it = trainings.find(planId);
    if (it == trainings.end()) return {};
    const Doc& plan = it->second;
    QString text = tourText(plan);
    if (text.isEmpty()) text = qs(planText(plan, "teamName"));
    if (text.isEmpty()) text = qs(planText(plan, "kind"));
    const QString day = qs(staff::fmtDay(planText(plan, "date")));
    // The label can already hold the day, for instance in a tour name that includes the date, and
    // would otherwise show it twice.
    if (!text.contains(day)) text += QStringLiteral(" ") + day;
    return text.trimmed();
}

QStringList busyDogLines(const PlanDraft& d, const std::vector<std::string>& own, const DocMap& trainings,
                         const NameFn& nameOf) {
    QStringList out;
    // The search runs to planTo, so a multi-day tour is compared over its whole span and not just
    // its first day.
    const auto busy = busyPlans(trainings, d.date, planTo(d), Doc(d.end), d.planId.value_or(std::string()), Doc(d.start));
    if (busy.empty()) return out;
    for (const auto& id : examinedDogs(d, own)) {
        auto it = busy.find(id);
        if (it == busy.end() || it->second.empty()) continue;
        QStringList labels;
        for (const auto& planId : it->second) labels << planLabel(trainings, planId);
        out << qs(nameOf ? nameOf(id) : id) + QStringLiteral(": ") + tr("plan.dog_busy", "schon eingeplant in") +
                   QStringLiteral(" ") + labels.join(QStringLiteral(", "));
    }
    return out;
}

// Builds the choices for reusing an earlier line-up. Plans without a slots map or with no dog in
// any row are passed over, since there would be nothing to take from them.
std::vector<PastLineup> pastLineups(const DocMap& trainings, const std::optional<std::string>& leaveOut) {
    std::vector<std::pair<std::string, const Doc*>> found;
    for (const auto& [id, plan] : trainings) {
        if (leaveOut && id == *leaveOut) continue;
        const Doc* s = field(plan, "slots");
        if (!s || !s->is_object()) continue;
        const auto rows = gangRowsFromSlots(*s);
        if (std::none_of(rows.begin(), rows.end(), [](const GangRow& r) { return !r.left.empty() || !r.right.empty(); }))
            continue;
        // The pointer refers into trainings, which outlives this list, so no plan is copied just
        // for sorting.
        found.emplace_back(id, &plan);
    }
    // Newest first by ISO text. Plans of the same day keep their collection order, and plans
    // without a date have an empty key and sink to the end.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return planText(*a.second, "date") > planText(*b.second, "date");
    });
    // Cutting has to follow the sort; otherwise the first 40 in collection order would remain
    // instead of the 40 latest.
    if (found.size() > 40) found.resize(40);
    std::vector<PastLineup> out;
    for (const auto& [id, plan] : found) {
        std::string name = planText(*plan, "tourName");
        if (name.empty()) name = planText(*plan, "teamName");
        if (name.empty()) name = planText(*plan, "kind");
        // takeLineup recognises the "tr:" prefix and cuts off exactly these three characters, so
        // both places must change together.
        out.push_back({"tr:" + id,
                       QStringLiteral("📋 ") + qs(staff::fmtDay(planText(*plan, "date"))) + QStringLiteral(" · ") + qs(name)});
    }
    return out;
}

// Turns a choice into a linked team or into copied seats. An earlier plan is copied, while a saved
// team is linked as long as all its dogs are usable. If "t1" holds one red dog, the result has no
// teamId but edited seats with that place empty, and the dog is listed in notTaken.
LineupTaken takeLineup(const std::optional<std::string>& choice, const DocMap& trainings, const DocMap& teams,
                       const DocMap& dogs, const IsRed& isRed) {
    LineupTaken out;
    if (!choice) return out;
    const bool earlier = choice->rfind("tr:", 0) == 0;
    const Doc* source = nullptr;
    if (earlier) {
        if (auto it = trainings.find(choice->substr(3)); it != trainings.end()) source = &it->second;
    } else if (auto it = teams.find(*choice); it != teams.end()) {
        source = &it->second;
    }
    const Doc* seats = source ? field(*source, "slots") : nullptr;
    if (seats && seats->is_object()) {
        out.notTaken = unusableDogs(teamDogIds(*source), dogs, isRed);
        if (earlier || !out.notTaken.empty()) {
            const std::set<std::string> drop(out.notTaken.begin(), out.notTaken.end());
            auto rows = gangRowsFromSlots(*seats);
            // Only the seat is cleared and the row stays, so the other dogs keep their places.
            for (auto& r : rows) {
                if (drop.count(r.left)) r.left.clear();
                if (drop.count(r.right)) r.right.clear();
            }
            out.edited = gangRowsToSlots(rows, true);
            return out;
        }
    }
    // A saved line-up without a slots map is linked too and shows an empty team.
    if (!earlier) out.teamId = choice;
    return out;
}

QStringList availLines(const std::vector<staff::StaffConflict>& conflicts, const NameFn& whoName, bool showReason) {
    QStringList out;
    for (const auto& c : conflicts) {
        // The red kinds are the same two that blockingConflicts lets stop a save; the yellow ones
        // are hints.
        const bool red = c.kind == staff::ConflictKind::absent || c.kind == staff::ConflictKind::multiDay;
        const QString line = (red ? QStringLiteral("🔴 ") : QStringLiteral("🟡 ")) +
                             staff::conflictText(c, whoName ? whoName(c.uid) : c.uid, showReason);
        if (!out.contains(line)) out << line;
    }
    return out;
}

// Tells whether absences of people already on the plan count as well. They do for a new plan, for
// one whose stored range cannot be read, and when the first or last day has changed.
bool wholeRangeCounts(const PlanDraft& d) {
    if (!d.planId || !d.stored) return true;
    const auto range = staff::planRange(*d.stored);
    return !range || range->from != d.date || range->to != planTo(d);
}

std::vector<staff::StaffConflict> blockingConflicts(const std::vector<staff::StaffConflict>& conflicts,
                                                    bool wholeRange, const std::vector<std::string>& membersAtOpening) {
    std::vector<staff::StaffConflict> out;
    for (const auto& c : conflicts) {
        if (c.kind != staff::ConflictKind::absent && c.kind != staff::ConflictKind::multiDay) continue;
        const bool wasThere = std::find(membersAtOpening.begin(), membersAtOpening.end(), c.uid) != membersAtOpening.end();
        // If u1 was already assigned and is absent, correcting just the note still saves. Adding
        // an absent u2 is refused, and moving the date makes u1 block too.
        if (wholeRange || !wasThere) out.push_back(c);
    }
    return out;
}

// Runs the checks in a fixed order and returns the first refusal with its number, 1 to 11, or
// nullopt when nothing stands against saving. Later checks build on earlier ones: the times are
// known to be readable before they are compared.
std::optional<PlanRefusal> checkPlan(const PlanDraft& d, const std::vector<std::string>& own, const PlanCheckData& data) {
    const auto refuse = [](int n, QString text) { return std::optional<PlanRefusal>(PlanRefusal{n, std::move(text)}); };
    const bool multi = multiDay(d);

    // A tour's unit dogs run as much as its own team does.
    if (const auto bad = unusableDogs(examinedDogs(d, own), data.dogs, data.isRed); !bad.empty())
        return refuse(1, tr("run.inactive_blocked", "Nicht einsetzbar (rot oder inaktiv):") + QStringLiteral(" ") +
                             joinedNames(bad, data.nameOf));

    const QString unreadable =
        tr("plan.time_unreadable", "Die Uhrzeit ist nicht lesbar. Bitte z. B. 14 oder 14:30 eingeben.");
    if (!blankText(d.start) && !normalizeTime(Doc(d.start))) return refuse(2, unreadable);
    if (!blankText(d.end) && !normalizeTime(Doc(d.end))) return refuse(3, unreadable);
    // Multi-day tours are exempt from this and the next check, as their end time belongs to
    // another day: leaving at 14:00 and returning at 10:00 is fine.
    if (!multi && !blankText(d.start) && blankText(d.end))
        return refuse(4, tr("plan.time_end_needed", "Bitte auch die Endzeit eintragen, damit Hunde und Ausrüstung nur "
                                                    "in diesem Zeitraum blockiert sind."));
    if (!multi && !timesValid(Doc(d.start), Doc(d.end)))
        return refuse(5, tr("plan.time_invalid", "Die Endzeit muss nach der Uhrzeit liegen."));
    // The type "Mehrtagestour" demands an end day, while other tour types may go without one. An
    // end equal to the start passes.
    if ((isTour(d) && d.tourType == "Mehrtagestour" && d.dateEnd.empty()) || (multi && d.dateEnd < d.date))
        return refuse(6, tr("tour.end_invalid", "Bitte ein Enddatum wählen (nicht vor dem Startdatum)."));

    const std::vector<Doc> units = isTour(d) ? d.units : std::vector<Doc>{};
    // A tour made up of units alone has no team of its own, so no vehicle is asked for it; a
    // training still needs one even with no dogs seated.
    const bool ownNeeded = !(isTour(d) && own.empty() && !units.empty());
    if (const auto missing = missingVehicles(d.equip, data.equipment, ownNeeded, units); !missing.empty()) {
        QStringList who;
        for (const auto& m : missing) who << (m == "own" ? tr("plan.own_team", "eigenes Team") : qs(m));
        Doc p = Doc::object();
        p["who"] = who.join(QStringLiteral(", ")).toStdString();
        return refuse(7, tr("plan.need_vehicle",
                            "Bitte Schlitten, ATV oder Trainingswagen wählen: {who}. Fehlt einer, zuerst unter "
                            "„Equipment“ anlegen.",
                            p));
    }
    for (const auto& id : d.equip) {
        auto it = data.equipment.find(id);
        // An id with no equipment entry is skipped here, as there is no record to judge.
        if (it == data.equipment.end() || !eqBlocked(it->second)) continue;
        Doc p = Doc::object();
        p["name"] = planText(it->second, "name");
        return refuse(8, QStringLiteral("🔴 ") + tr("eq.blocked_head", "{name} kann nicht verwendet werden.", p));
    }
    if (const auto clash = eqConflict(d.equip, d.date, multi ? d.dateEnd : std::string(), data.trainings, Doc(d.end),
                                      d.planId, Doc(d.start)))
        return refuse(9, QStringLiteral("⚠️ ") +
                             eqConflictText(clash->first, clash->second, data.equipment, data.trainings));

    // Own team and units go into one document so that a dog sitting in both is found as well, not
    // just a repeat within one unit.
    Doc tour = Doc::object();
    tour["teamDogIds"] = own;
    tour["gespanne"] = units;
    if (const auto dups = duplicateDogsInTour(tour); !dups.empty())
        return refuse(10, tr("gt.dup", "Hund mehrfach eingeplant:") + QStringLiteral(" ") + joinedNames(dups, data.nameOf));

    if (data.conflicts) {
        // assigneesOf is used rather than d.members, so people who come in through a tour's units
        // are checked too.
        const auto blocking = blockingConflicts(data.conflicts(assigneesOf(d)), wholeRangeCounts(d), d.membersAtOpening);
        if (!blocking.empty()) {
            const auto& c = blocking.front();
            return refuse(11, QStringLiteral("🔴 ") +
                                  staff::conflictText(c, data.whoName ? data.whoName(c.uid) : c.uid, data.showReason));
        }
    }
    return std::nullopt;
}

// Just a manager's training with dogs and no linked team becomes a new team; with a teamId set,
// the seats already belong to a saved one.
bool savesNewTeam(const PlanDraft& d, const std::vector<std::string>& own) {
    return d.saveAsTeam && d.manager && !isTour(d) && !d.teamId && !own.empty();
}

Doc storedSlots(const Doc& seats) { return gangRowsToSlots(gangRowsFromSlots(seats), false); }

// Builds the fields to store. Those that do not apply are written as empty or null instead of
// being left out, so a tour turned into a training carries no tour type, end day or units in this
// result.
Doc planFields(const PlanDraft& d, const Doc& working, const std::vector<std::string>& own,
               const std::vector<Doc>& guestSnapshot, const NameFn& names, const std::optional<std::string>& newTeamId,
               const std::optional<double>& plannedKm) {
    const bool tour = isTour(d);
    const bool multi = multiDay(d);
    // An unreadable time silently becomes "" here; checkPlan refuses such input beforehand.
    const auto norm = [](const std::string& t) { return blankText(t) ? std::string() : normalizeTime(Doc(t)).value_or(""); };
    const Doc* seats = field(working, "slots");
    const bool hasSlots = seats && seats->is_object();
    Doc lineup = Doc::object();
    lineup["slots"] = hasSlots ? storedSlots(*seats) : Doc(nullptr);
    const auto assignees = assigneesOf(d);

    Doc f = Doc::object();
    f["kind"] = d.kind;
    f["tourType"] = tour ? d.tourType : std::string();
    // "Sonstiges" is not offered by the presets but survives editing of a stored plan, and
    // tourText shows its name, so the name is kept.
    f["tourName"] = tour || d.kind == "Sonstiges" ? trimmedText(d.name) : std::string();
    f["dateEnd"] = multi ? d.dateEnd : std::string();
    f["date"] = d.date;
    f["time"] = norm(d.start);
    f["timeEnd"] = multi ? std::string() : norm(d.end);
    // The end time goes into one of two fields and the other is emptied. draftFor looks at timeEnd
    // first, so a leftover value there would hide the tour's real end time.
    f["tripEndTime"] = multi ? norm(d.end) : std::string();
    // A team just created from this draft takes precedence over a link, and its name is then the
    // typed one instead of the working line-up's.
    f["teamId"] = newTeamId ? *newTeamId : d.teamId.value_or(std::string());
    f["teamName"] = newTeamId ? trimmedText(d.newTeamName) : planText(working, "name");
    // dogIds covers the dogs of a tour's units as well, whereas teamDogIds stays with the own
    // team.
    f["dogIds"] = tour ? allDogIds(own, d.units) : own;
    f["teamDogIds"] = own;
    f["positions"] = teamPositions(lineup);
    f["slots"] = lineup["slots"];
    f["guests"] = guestSnapshot;
    f["assignedTo"] = assignees;
    f["gespanne"] = tour ? d.units : std::vector<Doc>{};
    // A guide once stored is kept, even an empty one; otherwise the first assignee takes the role.
    if (d.stored && d.stored->is_object() && d.stored->contains("teamGuide")) f["teamGuide"] = (*d.stored)["teamGuide"];
    else f["teamGuide"] = assignees.empty() ? std::string() : assignees.front();
    std::vector<std::string> assignedNames;
    // Names run parallel to assignedTo: a missing name function adds an empty string, so the
    // positions still match.
    for (const auto& uid : assignees) assignedNames.push_back(names ? names(uid) : std::string());
    f["assignedNames"] = assignedNames;
    f["equipIds"] = d.equip;
    f["note"] = trimmedText(d.note);
    // Null stands for "no distance planned", which keeps it apart from a planned 0.
    f["plannedKm"] = !tour && plannedKm ? Doc(static_cast<double>(*plannedKm)) : Doc(nullptr);
    return f;
}

QString planMessageText(bool isNew, const PlanDraft& d, const std::string& lineupName) {
    QString text = (isNew ? QStringLiteral("📅") : QStringLiteral("✏️")) + QStringLiteral(" ") + qs(staff::fmtDay(d.date));
    const QString start = QString::fromStdString(d.start).trimmed();
    if (!start.isEmpty()) text += QStringLiteral(" ") + start;
    text += QStringLiteral(" · ") + qs(d.kind) + QStringLiteral(" ") + qs(lineupName);
    // Trimming removes the blank left at the end when the line-up has no name.
    return text.trimmed();
}

}  // namespace zelvori::training
