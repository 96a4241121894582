/*
 * Decides who sees, edits, finishes and deletes a task, and carries out those writes on the
 * repository. The rules are pure functions over task documents; saveTask, finishTask and
 * deleteTask look up the current document, apply the rules and only then write. taskActions draws
 * on the same predicates as the finish and delete writes, so a card's buttons and the later check
 * agree for the same member and task. An empty text stands for "none" throughout, whether the
 * field is missing or stored empty.
 */
#include "work/tasks.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "staff/absences.h"
#include "staff/availability.h"

#include <algorithm>

namespace zelvori::work {

namespace {

// A missing field reads as the empty text, which lets callers treat a task without `assignee` and
// one with an empty `assignee` alike.
std::string taskText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// The text must come back from parseDay unchanged. "2025-03-07" does; "07.03.2025" and "bald" do
// not count as days.
bool isIsoDay(const std::string& s) { return !s.empty() && staff::parseDay(Doc(s)) == s; }

// Null is written explicitly because a patch that leaves a key out keeps the old value.
void setOrNull(Doc& doc, const char* key, const std::string& value) {
    if (value.empty())
        doc[key] = nullptr;
    else
        doc[key] = value;
}

}  // namespace

bool taskDone(const Doc& task) { return boolean(task, "done"); }

// A null `careId`, as editTaskPatch writes it when the care entry is cleared, does not make a give
// task.
bool isGiveTask(const Doc& task) {
    const Doc* c = field(task, "careId");
    return c && c->is_string();
}

AssigneeMap assigneeMap(const DocMap& tasks) {
    AssigneeMap out;
    for (const auto& [id, task] : tasks) {
        const std::string uid = taskText(task, "assignee");
        if (uid.empty()) continue;
        const std::string name = taskText(task, "assigneeName");
        // A linear search over a vector keeps the order of first meeting. With t1 naming uid ben
        // "Ben" and t4 naming him "Benedikt", the single pair stays in its place and ends as
        // "Benedikt".
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == uid; });
        if (it == out.end())
            out.emplace_back(uid, name);
        else
            it->second = name;
    }
    return out;
}

bool showAssigneeChips(bool manager, const AssigneeMap& map) { return manager && map.size() >= 2; }

bool isOwnTask(const Doc& task, bool manager, const std::string& uid) {
    if (manager) return true;
    const std::string assignee = taskText(task, "assignee");
    // Unassigned tasks count as everybody's own, so they do not vanish from the lists of members
    // who are not managers.
    return assignee.empty() || assignee == uid;
}

bool isOwnOpenTask(const Doc& task, bool manager, const std::string& uid) { return !taskDone(task) && isOwnTask(task, manager, uid); }

QString ownTasksTitle(bool manager) {
    return manager ? tr("dog.open_tasks", "Offene Aufgaben") : tr("wk.s.tasks", "Meine Aufgaben");
}

DocList taskList(const DocMap& tasks, bool manager, const std::string& filter, const std::string& uid) {
    // A filter that no longer matches any assignee, for instance after that person's last task was
    // deleted, is ignored; otherwise the manager would face an empty list.
    bool filtered = false;
    if (manager && !filter.empty()) {
        const auto map = assigneeMap(tasks);
        filtered = std::any_of(map.begin(), map.end(), [&](const auto& e) { return e.first == filter; });
    }
    DocList out;
    for (const auto& [id, task] : tasks) {
        if (!isOwnTask(task, manager, uid)) continue;
        if (!filtered || taskText(task, "assignee") == filter) out.emplace_back(id, task);
    }
    // `at` is compared as text, which gives time order for ISO instants of the same form. A task
    // without `at` comes last in its group, and equal ones keep the order of the map because the
    // sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const bool da = taskDone(a.second), db = taskDone(b.second);
        if (da != db) return !da;
        return taskText(a.second, "at") > taskText(b.second, "at");
    });
    return out;
}

QString taskSubtitle(const Doc& task, bool manager) {
    QStringList parts;
    const std::string dogName = taskText(task, "dogName");
    if (!dogName.empty()) parts << tr("tsk.dog", "Hund: {n}", Doc{{"n", dogName}});
    // An unassigned task (breeding) names nobody rather than an empty "für".
    const std::string who = taskText(task, "assigneeName");
    if (manager && !who.empty()) parts << tr("tsk.for", "für {n}", Doc{{"n", who}});
    const std::string due = taskText(task, "due");
    // A due text that is not an ISO day is shown as stored instead of being hidden, so "bald"
    // gives "fällig bald".
    if (!due.empty()) parts << tr("dogd.due", "fällig {d}", Doc{{"d", isIsoDay(due) ? staff::fmtDay(due) : due}});
    const std::string fb = taskText(task, "feedback");
    // Feedback on a task that is still open is not shown.
    if (taskDone(task) && !fb.empty()) parts << tr("tsk.fb", "Rückmeldung: {t}", Doc{{"t", fb}});
    return parts.join(QStringLiteral(" · "));
}

bool mayFinishTask(const Doc& task, const std::string& uid, bool breeder) {
    const std::string assignee = taskText(task, "assignee");
    // The test for an empty uid has to come before the comparison below, where an empty uid would
    // equal the empty assignee of an unassigned task.
    if (uid.empty() || taskDone(task)) return false;
    return assignee == uid || (breeder && assignee.empty() && !taskText(task, "brKey").empty());
}

bool mayDeleteTask(const Doc& task, const std::string& uid, bool manager) {
    if (!manager) return false;
    // A manager's own open task is the one case refused: it has to be finished first, or handed to
    // somebody else.
    return taskDone(task) || taskText(task, "assignee") != uid;
}

TaskActions taskActions(const Doc& task, const std::string& uid, bool manager, bool breeder) {
    TaskActions a;
    const bool open = !taskDone(task);
    a.edit = manager && open;
    a.tapEdits = manager && open;
    a.finish = mayFinishTask(task, uid, breeder);
    a.remove = mayDeleteTask(task, uid, manager);
    return a;
}

QStringList taskViewLines(const Doc& task) {
    QStringList lines;
    const std::string who = taskText(task, "assigneeName");
    if (!who.empty()) lines << QStringLiteral("👤 ") + qs(who);
    const std::string due = taskText(task, "due");
    // Unlike the subtitle, this view leaves out a due text that is not an ISO day.
    if (isIsoDay(due)) lines << QStringLiteral("📅 ") + qs(staff::fmtDay(due));
    for (const char* key : {"note", "desc"}) {
        const std::string text = trimmed(taskText(task, key));
        if (!text.empty()) lines << qs(text);
    }
    if (taskDone(task)) lines << QStringLiteral("✅");
    return lines;
}

std::vector<TaskMember> activeTaskMembers(const std::vector<RemoteDoc>& docs) {
    std::vector<TaskMember> out;
    for (const auto& d : docs) {
        if (!boolean(d.fields, "active")) continue;
        TaskMember m;
        m.uid = d.id;
        m.email = taskText(d.fields, "email");
        m.label = taskText(d.fields, "name");
        if (m.label.empty()) m.label = m.email;
        if (m.label.empty()) m.label = m.uid;
        out.push_back(std::move(m));
    }
    return out;
}

// Falling back to the first member gives the dialog a valid selection even when `wanted` is
// inactive or no longer listed.
std::optional<TaskMember> chosenMember(const std::vector<TaskMember>& members, const std::string& wanted) {
    if (members.empty()) return std::nullopt;
    for (const auto& m : members)
        if (m.uid == wanted) return m;
    return members.front();
}

// Nobody must be told apart from somebody who is gone: the first gives no selection, the second
// goes through chosenMember and ends on the first listed member.
std::optional<TaskMember> editedTaskMember(const std::vector<TaskMember>& members, const Doc& task) {
    const std::string assignee = taskText(task, "assignee");
    if (assignee.empty()) return std::nullopt;
    return chosenMember(members, assignee);
}

std::vector<MedChoice> medChoices(const DocMap& care, const std::string& dogId) {
    // `at` travels beside each choice only as the sort key, since MedChoice does not hold it.
    std::vector<std::pair<std::string, MedChoice>> found;
    if (dogId.empty()) return {};
    for (const auto& [id, entry] : care) {
        if (taskText(entry, "dogId") != dogId || taskText(entry, "type") != "Medikament") continue;
        std::string name = taskText(entry, "medName");
        if (name.empty()) name = taskText(entry, "note");
        if (name.empty()) name = "Medikament";
        // Trimming removes the blank that joins name and dose when there is no dose: "Salbe "
        // becomes "Salbe".
        const QString label = (qs(name) + QLatin1Char(' ') + qs(taskText(entry, "dose"))).trimmed();
        found.push_back({taskText(entry, "at"), {id, label}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<MedChoice> out;
    for (auto& [at, choice] : found) out.push_back(std::move(choice));
    return out;
}

std::vector<ConflictLine> taskConflicts(const DogRepository& repo, const std::string& uid, const std::string& label,
                                        const std::string& day) {
    std::vector<ConflictLine> out;
    if (uid.empty() || day.empty()) return out;
    const bool manager = isManager(repo.membership().role);
    // The same day is passed as start and end, so the query covers a single day.
    for (const auto& c : staff::conflictsFor(repo, {uid}, day, day)) {
        ConflictLine line;
        // Red is the wider flag: an absence is red and blocks, while a multi-day conflict is red
        // but still lets the task be saved.
        line.red = c.kind == staff::ConflictKind::absent || c.kind == staff::ConflictKind::multiDay;
        line.blocks = c.kind == staff::ConflictKind::absent;
        line.text = staff::conflictText(c, label, manager);
        out.push_back(std::move(line));
    }
    return out;
}

// `at` is not set here, yet a task saved through repo.add has one. The dog's name goes in only
// together with its id.
Doc newTaskDoc(const TaskInput& in, const std::string& createdBy) {
    Doc doc = Doc::object();
    doc["title"] = in.title;
    doc["assignee"] = in.assignee;
    doc["assigneeName"] = in.assigneeName;
    if (!in.dogId.empty()) {
        doc["dogId"] = in.dogId;
        doc["dogName"] = in.dogName;
    }
    if (!in.careId.empty()) doc["careId"] = in.careId;
    if (!in.due.empty()) doc["due"] = in.due;
    doc["done"] = false;
    doc["createdBy"] = createdBy;
    return doc;
}

Doc editTaskPatch(const TaskInput& in) {
    Doc doc = Doc::object();
    setOrNull(doc, "title", in.title);
    doc["assignee"] = in.assignee;
    doc["assigneeName"] = in.assigneeName;
    setOrNull(doc, "dogId", in.dogId);
    // The name follows the id: with the dog cleared, a name left in the input must not survive.
    setOrNull(doc, "dogName", in.dogId.empty() ? std::string() : in.dogName);
    setOrNull(doc, "careId", in.careId);
    setOrNull(doc, "due", in.due);
    return doc;
}

// Works on a copy of the input, because the title is trimmed and dependent fields are cleared
// before writing. Input is checked before rights, so a blank title gives `invalid` even to a
// member who may not edit.
TaskWrite saveTask(DogRepository& repo, const TaskInput& raw, const std::optional<std::string>& editId) {
    TaskInput in = raw;
    in.title = trimmed(in.title);
    if (in.title.empty()) return TaskWrite::invalid;
    if (in.assignee.empty()) {
        // Only a task that is nobody's may stay so.
        const auto& tasks = repo.collection("tasks");
        // A new task has no id and so ends at end(), which makes an empty assignee invalid. An
        // unknown edit id takes the same path and gives `invalid` here, not `missing`.
        auto it = editId ? tasks.find(*editId) : tasks.end();
        if (it == tasks.end() || !taskText(it->second, "assignee").empty()) return TaskWrite::invalid;
        // A name without a uid would show a person on a task that is nobody's.
        in.assigneeName.clear();
    }
    // A care entry only with its dog; a due day only as an ISO day.
    if (in.dogId.empty()) in.careId.clear();
    if (!in.due.empty() && !isIsoDay(in.due)) return TaskWrite::invalid;
    if (editId) {
        if (!isManager(repo.membership().role)) return TaskWrite::refused;
        if (!repo.collection("tasks").count(*editId)) return TaskWrite::missing;
        repo.patch("tasks", *editId, editTaskPatch(in));
        return TaskWrite::done;
    }
    repo.add("tasks", newTaskDoc(in, repo.uid()));
    return TaskWrite::done;
}

TaskWrite finishTask(DogRepository& repo, const std::string& taskId, const std::string& report) {
    const DocMap& tasks = repo.collection("tasks");
    const auto it = tasks.find(taskId);
    if (it == tasks.end()) return TaskWrite::missing;
    // Copied, so its fields stay readable whatever the writes below do to the collection this
    // iterator points into.
    const Doc task = it->second;
    if (!mayFinishTask(task, repo.uid(), repo.membership().canBreed())) return TaskWrite::refused;
    // Measured as a QString, the limit counts UTF-16 units and not UTF-8 bytes, so an "ü" uses one
    // place instead of two. Trimming first keeps leading blanks from using up the limit.
    QString text = QString::fromStdString(report).trimmed();
    if (text.size() > kFeedbackMax) text = text.left(kFeedbackMax);
    // The give is added before the task is marked done. In the reverse order, a stop between the
    // two would leave a done task without its give, and mayFinishTask would refuse a second
    // attempt.
    if (isGiveTask(task)) {
        Doc give = Doc::object();
        give["dogId"] = taskText(task, "dogId");
        give["careId"] = taskText(task, "careId");
        give["taskId"] = taskId;
        give["givenBy"] = repo.uid();
        give["givenByName"] = repo.membership().name;
        // The note is stored even when empty, whereas `feedback` below is left out in that case.
        give["note"] = text.toStdString();
        repo.add("medLog", give);
    }
    Doc patch = Doc::object();
    patch["done"] = true;
    patch["doneAt"] = isoInstant(now());
    patch["doneBy"] = repo.uid();
    if (!text.isEmpty()) patch["feedback"] = text.toStdString();
    repo.patch("tasks", taskId, patch);
    return TaskWrite::done;
}

TaskWrite deleteTask(DogRepository& repo, const std::string& taskId) {
    const DocMap& tasks = repo.collection("tasks");
    const auto it = tasks.find(taskId);
    if (it == tasks.end()) return TaskWrite::missing;
    // The rights are checked on the stored document, not on what a card showed earlier, so a task
    // reassigned in the meantime is judged by its present assignee.
    if (!mayDeleteTask(it->second, repo.uid(), isManager(repo.membership().role))) return TaskWrite::refused;
    repo.removeDoc("tasks", taskId);
    return TaskWrite::done;
}

}  // namespace zelvori::work
