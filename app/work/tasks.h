#pragma once
// Tasks: who sees which task in what order, which buttons a card offers, the
// fields the task dialog writes, and the three writes (save, finish, delete),
// each checked against the member's rights before anything is written.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori {
class DogRepository;
struct RemoteDoc;
}  // namespace zelvori

namespace zelvori::work {

// Open until `done` is the boolean true.
bool taskDone(const Doc& task);
// A give task names a medication care entry (as text) in `careId`.
bool isGiveTask(const Doc& task);

// uid -> assigneeName for every task with an assignee, in the order the uids
// are first met; the last task met of a uid gives the name.
using AssigneeMap = std::vector<std::pair<std::string, std::string>>;
AssigneeMap assigneeMap(const DocMap& tasks);
// Managers choose an assignee only between two or more of them.
bool showAssigneeChips(bool manager, const AssigneeMap& map);

// Whether the task is the member's own, for every list that says "Meine": managers
// see every task, others their own and the unassigned ones. A breeder's machine
// also holds the stage tasks given to somebody else, so it never makes them twice;
// those are not his.
bool isOwnTask(const Doc& task, bool manager, const std::string& uid);
// An own task (isOwnTask) that is not done: what "Meine Aufgaben" counts and lists
// on the dashboard, the workplace and the handover.
bool isOwnOpenTask(const Doc& task, bool manager, const std::string& uid);
// The title of that list: managers see every open task.
QString ownTasksTitle(bool manager);

// The tasks listed: the filter holds only for managers and only while it names
// an assignee of the map; open before done, each group newest `at` first.
// Others see their own tasks (isOwnTask).
DocList taskList(const DocMap& tasks, bool manager, const std::string& filter, const std::string& uid);

// "Hund: Aki · für Ben · fällig 07.03.2025 · Rückmeldung: …"
QString taskSubtitle(const Doc& task, bool manager);

struct TaskActions {
    bool edit = false;
    bool finish = false;
    bool remove = false;
    bool tapEdits = false;  // tapping the card opens the edit dialog
};
// `breeder`: the member has the breeding right (managers have it).
TaskActions taskActions(const Doc& task, const std::string& uid, bool manager, bool breeder);

// The task's own assignee finishes it, and only once; a breeding stage task left
// to nobody (`brKey` set, no assignee) any member with the breeding right.
bool mayFinishTask(const Doc& task, const std::string& uid, bool breeder);
// Managers delete done tasks and open tasks of somebody else.
bool mayDeleteTask(const Doc& task, const std::string& uid, bool manager);

// The lines of the read-only view: assignee, due day, note, damage report, done mark.
QStringList taskViewLines(const Doc& task);

// --- the task dialog ---

struct TaskMember {
    std::string uid;
    std::string label;  // name, else e-mail, else uid
    std::string email;
};
// The listed member documents whose `active` is the boolean true, in listing order.
std::vector<TaskMember> activeTaskMembers(const std::vector<RemoteDoc>& docs);
// The member with uid `wanted`, else the first one; none for an empty list.
std::optional<TaskMember> chosenMember(const std::vector<TaskMember>& members, const std::string& wanted);
// The member an edit starts with: a task left to nobody stays so until someone
// picks a member (moving its due day must not hand it to anyone).
std::optional<TaskMember> editedTaskMember(const std::vector<TaskMember>& members, const Doc& task);

struct MedChoice {
    std::string careId;
    QString label;  // medName, else note, else "Medikament"; then the dose
};
// The dog's care entries of type "Medikament", newest `at` first.
std::vector<MedChoice> medChoices(const DocMap& care, const std::string& dogId);

// One line under the member and due day.
struct ConflictLine {
    bool red = false;     // absent and multi-day
    bool blocks = false;  // absent: nothing is saved
    QString text;         // conflictText, without the pictogram
};
// The member's conflicts on `day` (empty uid or day: none).
std::vector<ConflictLine> taskConflicts(const DogRepository& repo, const std::string& uid, const std::string& label,
                                        const std::string& day);

// What the dialog saves; empty texts stand for "none".
struct TaskInput {
    std::string title;
    std::string assignee;
    std::string assigneeName;
    std::string dogId;
    std::string dogName;
    std::string careId;
    std::string due;  // ISO day
};
// A new task: the fields that are set, `done` false and `createdBy`.
Doc newTaskDoc(const TaskInput& in, const std::string& createdBy);
// An edit: all seven fields, null for those left empty; the member stays a text
// (the empty text for nobody), which is how machines find unassigned tasks.
Doc editTaskPatch(const TaskInput& in);

enum class TaskWrite { done, invalid, refused, missing };

// Adds the task, or patches task `editId`. Editing is for managers only; an
// empty title is invalid, and so is an empty assignee unless the edited task
// has none either. Nothing is written unless done.
TaskWrite saveTask(DogRepository& repo, const TaskInput& in, const std::optional<std::string>& editId = std::nullopt);

// Marks the task done with the report (trimmed, at most 200 characters, kept
// only when not empty) and, for a give task, first adds its medication give.
TaskWrite finishTask(DogRepository& repo, const std::string& taskId, const std::string& report);

// Removes the task when the member may.
TaskWrite deleteTask(DogRepository& repo, const std::string& taskId);

inline constexpr int kFeedbackMax = 200;

}  // namespace zelvori::work
