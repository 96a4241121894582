#pragma once
// The dialog in which a manager puts together one tour unit: type, guide,
// guest name and notes, dogs in line-up order and the sled. It writes nothing;
// the caller puts the returned unit into the plan.

#include "core/doc.h"
#include "core/ui/dialog.h"
#include "training/gespanne.h"

#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
class SearchPickerField;
}

namespace zelvori::screens {

// uid -> display name, in order
using GuideChoices = std::vector<std::pair<std::string, std::string>>;

class TourUnitDialog : public ZelvDialog {
    Q_OBJECT
public:
    TourUnitDialog(DogRepository& repo, GuideChoices guides, std::vector<training::EquipChoice> equip,
                   std::set<std::string> notOffered, std::optional<Doc> initial, QWidget* parent = nullptr);

    // The unit the confirm button gives now.
    Doc unit() const;

    const std::vector<std::string>& dogs() const { return _dogs; }
    // The rows' subtitles, in list order.
    QStringList subtitles() const;
    // Moves the dog at `from` to `to`, as a drop in the list does.
    void moveDog(int from, int to);
    void addDog(const std::string& id);
    void removeDog(int row);
    // Takes over a saved line-up; none clears the choice.
    void takeTeam(std::optional<std::string> teamId);
    void setType(const std::string& type);
    void setGuide(const std::string& uid);
    void setSled(std::optional<std::string> id);
    // Ids of the saved line-ups offered and of the equipment chips.
    const std::vector<std::string>& offeredTeams() const { return _offeredTeams; }
    std::vector<std::string> chipIds() const;
    std::optional<std::string> sled() const { return _sled; }

    QWidget* typeChoice() const { return _typeBox; }
    QComboBox* guideBox() const { return _guideBox; }
    QLineEdit* labelField() const { return _label; }
    QPlainTextEdit* infoField() const { return _info; }
    QListWidget* dogList() const { return _list; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* addDogButton() const { return _addDog; }

private:
    QCoro::Task<> _pickDog();
    // Every change of the list drops the taken-over and the stored line-up.
    void _listChanged();
    void _fillList();
    Doc _currentSlots() const;

    QPointer<DogRepository> _repo;
    GuideChoices _guides;
    std::set<std::string> _notOffered;
    std::optional<Doc> _initial;
    std::string _type;
    std::string _guide;
    std::vector<std::string> _dogs;
    std::optional<Doc> _stored;
    std::optional<std::string> _taken;
    std::optional<std::string> _sled;
    std::vector<std::string> _offeredTeams;
    std::vector<training::EquipChoice> _chips;

    QWidget* _typeBox = nullptr;
    QButtonGroup* _typeGroup = nullptr;
    QComboBox* _guideBox = nullptr;
    QLineEdit* _label = nullptr;
    QPlainTextEdit* _info = nullptr;
    QListWidget* _list = nullptr;
    QPushButton* _addDog = nullptr;
    SearchPickerField* _teamPicker = nullptr;
    std::vector<QPushButton*> _chipButtons;
    QPushButton* _confirm = nullptr;
    bool _filling = false;
};

// Opens the unit dialog; the finished unit, none when cancelled.
QCoro::Task<std::optional<Doc>> pickTourUnit(QWidget* context, DogRepository* repo, GuideChoices guides,
                                             std::vector<training::EquipChoice> equip,
                                             std::set<std::string> notOffered, std::optional<Doc> initial = std::nullopt);

}  // namespace zelvori::screens
