#pragma once
// The page that records one care event (vet visit, injury, feeding,
// vaccination, worming, claws, medication, heat, other) for one or several
// dogs at once; for routine care it can create a task for the responsible
// person. In the late-entry mode (a deceased dog) no entry may be dated
// after the death day.

#include "health/care_rules.h"
#include "training/tour_members.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zelvori {
class DogMultiPicker;
class DogRepository;
class PickField;
}

namespace zelvori::screens {

class BrDateField;

class CareEntryScreen : public QWidget {
    Q_OBJECT
public:
    // Answers the staff who can be chosen (uid -> name); the default asks the cloud.
    using MembersFn = std::function<QCoro::Task<MemberNames>()>;
    // Tests replace the member lookup of every page opened afterwards.
    static void setMembersLookupForTests(MembersFn fn);

    CareEntryScreen(DogRepository& repo, std::vector<std::string> dogIds, std::optional<std::string> deathDate,
                    QWidget* parent = nullptr);

    const health::CareForm& form() const { return _f; }
    const MemberNames& members() const { return _members; }
    void setMembers(MemberNames members);
    // The dogs offered in the picker, in order.
    const std::vector<std::string>& offered() const { return _offered; }
    QString headerText() const;

    void setType(const std::string& type);
    void toggleDog(const std::string& id, bool on);
    void selectAll();
    void selectNone();
    void addPen(const std::string& penId);
    void setDate(const std::string& day);
    void setEndDate(const std::string& day);
    void setTime(const std::string& hhmm);
    void setRecurrence(const std::string& rec);
    void setAssignee(const std::string& uid);
    void setResp(const std::string& uid);
    void setMakeTask(bool on);
    // Validates, writes and closes; false when a check failed (its message is shown).
    bool save();
    // The message of the last failed check.
    const QString& lastMessage() const { return _lastMessage; }

    QComboBox* typeBox() const { return _type; }
    QComboBox* whoGivesBox() const { return _whoGives; }
    QComboBox* assigneeBox() const { return _assignee; }
    QCheckBox* taskSwitch() const { return _task; }
    QLineEdit* medNameField() const { return _medName; }
    QLineEdit* doseField() const { return _dose; }
    QLineEdit* noteField() const { return _note; }
    QCheckBox* restrictionBox() const { return _restriction; }
    BrDateField* endDateField() const { return _endDate; }

signals:
    void finished();

private:
    void _refresh();
    // Off the page stack (or the window closed).
    void _leave();
    void _fillMemberBoxes();
    QCoro::Task<> _loadMembers();
    QCoro::Task<> _pickTime();

    QPointer<DogRepository> _repo;
    std::optional<std::string> _deathDate;
    health::CareForm _f;
    MemberNames _members;
    std::vector<std::string> _offered;
    QString _lastMessage;

    QLabel* _header = nullptr;
    DogMultiPicker* _picker = nullptr;
    QComboBox* _type = nullptr;
    QWidget* _medBox = nullptr;
    QComboBox* _medCat = nullptr;
    QLineEdit* _medName = nullptr;
    QWidget* _medNameBox = nullptr;
    BrDateField* _date = nullptr;
    PickField* _time = nullptr;
    QLineEdit* _dose = nullptr;
    QWidget* _whoGivesBox = nullptr;
    QComboBox* _whoGives = nullptr;
    QWidget* _assigneeBox = nullptr;
    QComboBox* _assignee = nullptr;
    QCheckBox* _task = nullptr;
    QComboBox* _recur = nullptr;
    BrDateField* _endDate = nullptr;
    QLineEdit* _note = nullptr;
    QCheckBox* _restriction = nullptr;
    bool _filling = false;
};

}  // namespace zelvori::screens
