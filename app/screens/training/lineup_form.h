#pragma once
// The editor of one saved line-up: its name and its dogs, placed by tapping
// slots of the line-up graphic or chosen in one drop-down field per slot.

#include "core/doc.h"
#include "screens/training/team_graphic.h"
#include "training/saved_teams.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class LineupWarnings;

class LineupForm : public QWidget {
    Q_OBJECT
public:
    // `id` none: a new line-up. `onDone` runs after a save and on "Abbrechen".
    LineupForm(DogRepository& repo, std::optional<std::string> id, const Doc& doc, std::function<void()> onDone,
               QWidget* parent = nullptr);

    QLineEdit* nameField() const { return _name; }
    bool graphicMode() const { return _graphic; }
    void setGraphicMode(bool on);
    const std::optional<SlotRef>& moveFrom() const { return _moveFrom; }
    QPushButton* graphicButton() const { return _graphicBtn; }
    QPushButton* listButton() const { return _listBtn; }
    QPushButton* saveButton() const { return _saveBtn; }
    QPushButton* cancelButton() const { return _cancel; }
    // Of the last build: the graphic (graphic mode), the cancel-move button, the warnings card.
    TeamGraphic* graphic() const { return _graphicView; }
    QPushButton* cancelMoveButton() const { return _cancelMove; }
    LineupWarnings* warnings() const { return _warn; }
    // List mode: the slot field under that label ("Leader (links)"), the close
    // buttons of the pair rows and the add-row button.
    QComboBox* slotField(const QString& label) const;
    QStringList slotLabels() const;
    std::vector<QToolButton*> pairCloseButtons() const;
    QPushButton* addPairButton() const { return _addPair; }

    // The working copy: the six named slots, the pair rows, all values in
    // line-up order (empties included) and the row form.
    const std::map<std::string, std::string>& namedSlots() const { return _slots; }
    const std::vector<training::PairRow>& pairs() const { return _pairs; }
    std::vector<std::string> _all() const;
    std::vector<training::GangRow> _rows() const;
    std::string _get(int row, bool left) const;
    void _set(int row, bool left, const std::string& id);

    void _save();
    // A tap on a slot of the graphic: move, or the slot's choices, or the picker.
    QCoro::Task<> _tapSlot(int row, bool left);

private:
    void _rebuild();
    void _rebuildSoon();
    QWidget* _graphicPart();
    QWidget* _listPart();
    QWidget* _select(const QString& label, const std::string& value, std::function<void(std::string)> setter,
                     const DocList& sorted);
    health::Ampel _level(const std::string& id);

    QPointer<DogRepository> _repo;
    std::optional<std::string> _id;
    std::function<void()> _onDone;
    std::map<std::string, std::string> _slots;
    std::vector<training::PairRow> _pairs;
    bool _graphic = true;
    std::optional<SlotRef> _moveFrom;
    std::map<std::string, health::Ampel> _levels;  // traffic lights of this state of the repository
    bool _rebuildQueued = false;

    QLineEdit* _name = nullptr;
    QPushButton* _graphicBtn = nullptr;
    QPushButton* _listBtn = nullptr;
    QVBoxLayout* _bodyHolder = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _warnHolder = nullptr;
    LineupWarnings* _warn = nullptr;
    TeamGraphic* _graphicView = nullptr;
    QPushButton* _cancelMove = nullptr;
    QPushButton* _addPair = nullptr;
    QPushButton* _saveBtn = nullptr;
    QPushButton* _cancel = nullptr;
};

}  // namespace zelvori::screens
