#pragma once
// The manual run record: a run entered after the fact, from nothing or by
// completing an open plan — distance, time, conditions, who ran it, which
// dogs went, a quick rating of each dog and the check of the plan's vehicles.
// Other screens open it by the action name "runForm".

#include "core/doc.h"
#include "core/ui/dialog.h"
#include "data/doc_list.h"
#include "equipment/eq_check.h"
#include "load/load.h"
#include "training/run_record.h"
#include "training/tour_members.h"

#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogMultiPicker;
class DogRepository;
class FirebaseRest;
class SearchPickerField;
}

namespace zelvori::screens {

class EqCheckBlock;
class GuestChecks;
class LineupWarnings;

class RunForm : public ZelvDialog {
    Q_OBJECT
public:
    // `memberDocs`: the kennel's member documents (uid, fields), listed for managers only.
    RunForm(DogRepository& repo, std::vector<std::pair<std::string, Doc>> memberDocs, QWidget* parent = nullptr);

    // The working state; a test or a handler changes it and calls rebuild().
    training::RunDraft& draft() { return _d; }
    const training::RunDraft& draft() const { return _d; }
    void rebuild();

    void setDirectory(DirectoryNames directory) { _directory = std::move(directory); }

    // The chosen plan's vehicles, none without a plan.
    DocList planVeh() const;
    // A performer's name: the one stored in the plan being completed, the
    // member list's (the own membership name for the user), the directory's,
    // else the uid ("" for the user).
    std::string nameFor(const std::string& uid) const;

    // The handlers of the dialog.
    void choosePlan(const std::string& planId);
    void chooseLineup(std::optional<std::string> id);
    void chooseKind(const std::string& kind);
    void toggleDog(const std::string& id, bool on);
    void setGuests(std::set<std::string> ids);
    void toggleMember(const std::string& uid, bool on);
    void rate(const std::string& dogId, const std::string& status);
    void toggleDetail(const std::string& dogId, const std::string& detail, bool on);
    QCoro::Task<> pickDay(bool endDay);
    // Checks and, when they pass, writes the run and closes.
    void save();

    // Of the current build (tests).
    const QString& error() const { return _error; }
    const load::Assessment* assessment(const std::string& dogId) const;
    equipment::EqChecks& checks() { return _checks; }
    const DocList& plans() const { return _plans; }
    QComboBox* planBox() const { return _planBox; }
    QComboBox* kindBox() const { return _kindBox; }
    QComboBox* tourTypeBox() const { return _tourTypeBox; }
    QComboBox* activityBox() const { return _activityBox; }
    QComboBox* snowBox() const { return _snowBox; }
    QComboBox* windBox() const { return _windBox; }
    QComboBox* trailBox() const { return _trailBox; }
    QPushButton* dayButton() const { return _dayBtn; }
    QPushButton* endDayButton() const { return _endDayBtn; }
    QLineEdit* distField() const { return _dist; }
    QLineEdit* durationField() const { return _duration; }
    QLineEdit* tempField() const { return _temp; }
    QLineEdit* tourNameField() const { return _tourName; }
    QWidget* tourRow() const { return _tourRow; }
    QWidget* membersSection() const { return _membersBox; }
    QWidget* assessSection() const { return _assessBox; }
    GuestChecks* guestChecks() const { return _guests; }
    SearchPickerField* lineupPicker() const { return _picker; }
    DogMultiPicker* dogPicker() const { return _dogPicker; }
    EqCheckBlock* eqBlock() const { return _eqBlock; }
    LineupWarnings* warnings() const;
    QLabel* errorLabel() const { return _errorLabel; }
    QPushButton* saveButton() const { return _saveBtn; }
    QPushButton* cancelButton() const { return _cancelBtn; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* _dd(const char* name, std::string training::RunDraft::*member, const std::vector<std::string>& values,
                   bool blank);
    QLineEdit* _text(const char* name, std::string training::RunDraft::*member);
    load::Assessment& _rated(const std::string& dogId);
    const Doc* _plan() const;
    void _syncFields();
    QWidget* _buildMembers();
    QWidget* _buildAssessments();

    QPointer<DogRepository> _repo;
    training::RunDraft _d;
    bool _manager = false;
    std::vector<std::pair<std::string, Doc>> _memberDocs;
    MemberNames _memberNames;
    DirectoryNames _directory;
    DocList _plans;
    // dog id -> rating, in the order the dogs were first rated
    std::vector<std::pair<std::string, load::Assessment>> _assess;
    equipment::EqChecks _checks;
    QString _error;
    bool _syncing = false;
    bool _saving = false;

    QVBoxLayout* _col = nullptr;
    QComboBox* _planBox = nullptr;
    QPushButton* _dayBtn = nullptr;
    QLineEdit* _dist = nullptr;
    QLabel* _distLabel = nullptr;
    QLineEdit* _duration = nullptr;
    QComboBox* _activityBox = nullptr;
    QLineEdit* _route = nullptr;
    QLineEdit* _temp = nullptr;
    QLabel* _tempLabel = nullptr;
    QComboBox* _windBox = nullptr;
    QComboBox* _snowBox = nullptr;
    QComboBox* _trailBox = nullptr;
    QLineEdit* _conditions = nullptr;
    QPlainTextEdit* _notes = nullptr;
    QComboBox* _kindBox = nullptr;
    QWidget* _tourRow = nullptr;
    QComboBox* _tourTypeBox = nullptr;
    QPushButton* _endDayBtn = nullptr;
    QWidget* _tourNameBox = nullptr;
    QLineEdit* _tourName = nullptr;
    QWidget* _membersBox = nullptr;  // rebuilt
    SearchPickerField* _picker = nullptr;
    DogMultiPicker* _dogPicker = nullptr;
    QWidget* _guestBox = nullptr;
    GuestChecks* _guests = nullptr;
    QWidget* _assessBox = nullptr;  // rebuilt
    EqCheckBlock* _eqBlock = nullptr;
    QWidget* _warnBox = nullptr;  // rebuilt
    QLabel* _errorLabel = nullptr;
    QPushButton* _saveBtn = nullptr;
    QPushButton* _cancelBtn = nullptr;
};

// Lists the kennel's members through `rest` for a manager (none when that
// fails), then opens the dialog over `context` and completes when it closed.
// Not opened when `context` is gone by then.
QCoro::Task<> runForm(QWidget* context, DogRepository* repo, FirebaseRest* rest);

}  // namespace zelvori::screens
