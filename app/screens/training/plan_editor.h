#pragma once
// The plan editor: one dialog in which a training or a tour is planned or an
// existing plan is changed — day, times, kind, line-up, tour units, members and
// equipment with their warnings — and the save with its checks and messages.
// Other screens open it by the action name "TrainingScreen::plan".

#include "core/doc.h"
#include "core/ui/dialog.h"
#include "health/health.h"
#include "training/plan_edit.h"
#include "training/team_model.h"
#include "training/tour_members.h"

#include <QPointer>
#include <QStringList>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class SearchPickerField;
}

namespace zelvori::screens {

class TeamGraphic;

class PlanEditor : public ZelvDialog {
    Q_OBJECT
public:
    PlanEditor(DogRepository& repo, const training::PlanPresets& presets, QWidget* parent = nullptr);

    // The editor state; a test or a handler changes it and calls rebuild().
    training::PlanDraft& draft() { return _d; }
    const training::PlanDraft& draft() const { return _d; }
    // Builds the changing parts again from the state and the live collections.
    void rebuild();

    // The member documents (uid, fields) for managers, and the directory names.
    void setMemberDocs(std::vector<std::pair<std::string, Doc>> docs);
    void setDirectory(DirectoryNames directory);

    // Display name of a member: the one stored in the edited plan, the member
    // list's (the own membership name for the signed-in member), the
    // directory's, else the uid (whoName) or "" (nameFor).
    std::string whoName(const std::string& uid) const;
    std::string nameFor(const std::string& uid) const;
    QStringList availWarn(const std::vector<std::string>& members) const;

    // The handlers of the dialog.
    void chooseLineup(std::optional<std::string> id);
    QCoro::Task<> editSlot(int row, bool left);
    void clearSlot(int row, bool left);
    void addRow();
    void removeRow(int row);
    void clearLineup();
    QCoro::Task<> addUnit();
    QCoro::Task<> editUnit(std::string unitId);
    void removeUnit(const std::string& unitId);
    void toggleMember(const std::string& uid, bool on);
    void toggleEquip(const std::string& id, bool on);
    QCoro::Task<> pickDay(bool endDay);
    QCoro::Task<> save();

    // Of the current build (tests).
    Doc working() const;
    QStringList busyLines() const { return _busyLines; }
    QStringList equipWarnLines() const { return _eqLines; }
    QStringList availLinesShown() const { return _availShown; }
    SearchPickerField* lineupPicker() const { return _picker; }
    QPushButton* dayButton() const { return _dayBtn; }
    QPushButton* endDayButton() const { return _endDayBtn; }
    QComboBox* kindBox() const { return _kindBox; }
    QComboBox* tourTypeBox() const { return _tourTypeBox; }
    QLineEdit* startField() const { return _start; }
    QLineEdit* endField() const { return _end; }
    QLineEdit* activityField() const { return _activity; }
    QLineEdit* tourNameField() const { return _tourName; }
    QLineEdit* kmField() const { return _km; }
    QLineEdit* teamNameField() const { return _teamName; }
    QPlainTextEdit* noteField() const { return _note; }
    QPushButton* saveButton() const { return _saveBtn; }
    QPushButton* cancelButton() const { return _cancelBtn; }
    QWidget* lineupSection() const { return _lineupBox; }
    QWidget* peopleSection() const { return _peopleBox; }
    TeamGraphic* graphic() const;
    QCheckBox* saveTeamSwitch() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _loadNames();
    std::string _lookup(const std::string& uid, const std::string& fallback) const;
    const health::AmpelResult& _light(const std::string& dogId);
    bool _isRed(const std::string& dogId);
    std::vector<std::string> _own() const;
    std::vector<training::GangRow> _rows() const;
    void _storeRows(const std::vector<training::GangRow>& rows);
    void _syncFields();
    QWidget* _buildLineup();
    QWidget* _buildPeople();
    QWidget* _unitEntry(const Doc& unit);
    QWidget* _box(const QString& title, const QStringList& lines, QRgb color, double alpha, const char* name);
    std::vector<std::pair<std::string, QString>> _freeEquip(const std::vector<std::string>& notOffered) const;
    std::vector<std::pair<std::string, std::string>> _guides() const;
    void _normalizeTime(QLineEdit* field);
    QCoro::Task<bool> _askBusy(QStringList lines);
    QCoro::Task<> _refuseWithoutVehicle(QString text);
    std::vector<staff::StaffConflict> _conflicts(const std::vector<std::string>& uids) const;

    QPointer<DogRepository> _repo;
    training::PlanDraft _d;
    std::vector<std::pair<std::string, Doc>> _memberDocs;
    MemberNames _memberNames;
    DirectoryNames _directory;
    std::map<std::string, health::AmpelResult> _lights;  // read once per build
    QStringList _busyLines, _eqLines, _availShown;
    bool _syncing = false;
    bool _saving = false;

    QVBoxLayout* _col = nullptr;
    SearchPickerField* _picker = nullptr;
    QPushButton* _dayBtn = nullptr;
    QComboBox* _kindBox = nullptr;
    QLineEdit* _start = nullptr;
    QLineEdit* _end = nullptr;
    QLabel* _noTimeHint = nullptr;
    QWidget* _activityBox = nullptr;
    QLineEdit* _activity = nullptr;
    QWidget* _kmBox = nullptr;
    QLabel* _kmLabel = nullptr;
    QLineEdit* _km = nullptr;
    QWidget* _tourBox = nullptr;
    QComboBox* _tourTypeBox = nullptr;
    QLineEdit* _tourName = nullptr;
    QPushButton* _endDayBtn = nullptr;
    QToolButton* _endClear = nullptr;
    QWidget* _lineupBox = nullptr;  // rebuilt
    QWidget* _teamNameBox = nullptr;
    QLineEdit* _teamName = nullptr;
    QWidget* _peopleBox = nullptr;  // rebuilt
    QPlainTextEdit* _note = nullptr;
    QPushButton* _saveBtn = nullptr;
    QPushButton* _cancelBtn = nullptr;
};

// Opens the editor over `context` and completes when it has closed. Not
// opened when `context` is no longer shown.
QCoro::Task<> openPlanEditor(QWidget* context, DogRepository* repo, training::PlanPresets presets);
// The presets from the arguments callers pass by name ({"editId", "presetDate",
// "presetKind", "presetName", "presetTeamId", "presetWho"}).
training::PlanPresets planPresetsFrom(const Doc& args);

}  // namespace zelvori::screens
