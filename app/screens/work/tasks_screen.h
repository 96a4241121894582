#pragma once
// The task list, the task dialog, the report dialog of finishing a task and
// the read-only view. Every write goes through the checked task writes of
// work/tasks.h; the dialog lists the kennel's members in the cloud.

#include "core/doc.h"
#include "core/ui/dialog.h"
#include "work/tasks.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class FirebaseRest;
class PickField;
class SearchPickerField;
}  // namespace zelvori

namespace zelvori::screens {

// The due-day picker's range.
inline const QDate kTaskDueFirst{2020, 1, 1};
inline const QDate kTaskDueLast{2100, 1, 1};

class TaskDialog : public ZelvDialog {
    Q_OBJECT
public:
    // `members` must not be empty. With `editId` it edits that task (`edit`).
    TaskDialog(DogRepository& repo, std::vector<work::TaskMember> members, std::optional<Doc> edit,
               std::optional<std::string> editId, const std::string& presetAssignee, const Doc& presetDue,
               QWidget* parent = nullptr);

    QLineEdit* titleField() const { return _title; }
    SearchPickerField* memberPicker() const { return _member; }
    SearchPickerField* dogPicker() const { return _dog; }
    // The medication drop-down; hidden without medication entries of the dog.
    QComboBox* medBox() const { return _med; }
    PickField* dueField() const { return _dueRow; }
    QPushButton* saveButton() const { return _save; }
    QWidget* conflictBox() const { return _conflicts; }
    QStringList conflictTexts() const;

    const std::string& assignee() const { return _assignee; }
    const std::optional<std::string>& dog() const { return _dogId; }
    const std::optional<std::string>& careId() const { return _careId; }
    const std::string& due() const { return _due; }

    void setAssignee(const std::string& uid);
    void setDog(std::optional<std::string> dogId);
    void setCare(std::optional<std::string> careId);
    void setDue(const std::string& isoDay);
    // The save button: checks, writes and closes; stays open on an absence.
    QCoro::Task<> save();
    QCoro::Task<> pickDue();

private:
    void _fillMeds();
    void _refreshDue();
    void _refreshConflicts();
    const work::TaskMember* _chosen() const;

    DogRepository& _repo;
    std::vector<work::TaskMember> _members;
    std::optional<std::string> _editId;
    std::string _assignee;
    bool _unassigned = false;  // an edited task that is nobody's, until a member is picked
    std::optional<std::string> _dogId;
    std::optional<std::string> _careId;
    std::string _due;
    bool _saving = false;

    QLineEdit* _title = nullptr;
    SearchPickerField* _member = nullptr;
    SearchPickerField* _dog = nullptr;
    QLabel* _medLabel = nullptr;
    QComboBox* _med = nullptr;
    PickField* _dueRow = nullptr;
    QWidget* _conflicts = nullptr;
    QVBoxLayout* _conflictRows = nullptr;
    QPushButton* _save = nullptr;
};

// The task dialog over `context`: lists the active members through `rest`
// first ("Mitglieder konnten nicht geladen werden (Verbindung?)." without any).
QCoro::Task<> openTaskDialog(QWidget* context, DogRepository& repo, FirebaseRest* rest, std::optional<Doc> edit,
                             std::optional<std::string> editId, std::string presetAssignee, Doc presetDue);
// The report dialog; "OK" finishes the task.
QCoro::Task<> finishTaskDialog(QWidget* context, DogRepository& repo, std::string taskId, Doc task);
// A manager edits the task, anybody else sees it read-only; an unknown id does nothing.
QCoro::Task<> openTask(QWidget* context, DogRepository& repo, FirebaseRest* rest, std::string taskId);
// The task dialog for a new task with a day (ISO or dd.mm.yyyy) and a member preset.
QCoro::Task<> createTask(QWidget* context, DogRepository& repo, FirebaseRest* rest, Doc presetDue,
                         std::string presetAssignee);

class TasksScreen : public QWidget {
    Q_OBJECT
public:
    // `rest` lists the members for the dialog; null: the repository's client.
    explicit TasksScreen(DogRepository& repo, FirebaseRest* rest = nullptr, QWidget* parent = nullptr);

    void rebuild();
    void setFilter(const std::string& uid);
    const std::string& filter() const { return _filter; }
    const std::vector<std::string>& shownIds() const { return _shown; }
    QWidget* card(const std::string& id) const;
    // The chip row; null when no chips show.
    QWidget* chipRow() const { return _chipRow; }
    QPushButton* addButton() const { return _add; }
    QLabel* emptyLabel() const { return _empty; }
    void tap(const std::string& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _chips();
    QWidget* _card(const std::string& id, const Doc& task, bool manager);
    void _placeAdd();
    QCoro::Task<> _askDelete(std::string id);

    DogRepository& _repo;
    FirebaseRest* _rest = nullptr;
    std::string _filter;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QWidget* _chipRow = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _cards;
};

}  // namespace zelvori::screens
