#pragma once
// The page that creates or edits a pen: name, notes, colour and its dogs with
// their places. Only managers may save.

#include "core/doc.h"
#include "core/roles.h"

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class KennelForm : public QWidget {
    Q_OBJECT
public:
    KennelForm(DogRepository& repo, Role role, std::optional<std::string> penId, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return _name; }
    QLineEdit* notesField() const { return _notes; }
    QLineEdit* searchField() const { return _search; }
    QPushButton* saveButton() const { return _saveButton; }
    QString title() const;
    QString countText() const;
    const std::string& color() const { return _color; }
    void chooseColor(const std::string& key);
    const std::vector<std::string>& selected() const { return _selected; }
    // Ids of the offered dogs, in shown order.
    std::vector<std::string> offered() const { return _offered; }
    // Ticks or unticks an offered dog as its tick box does.
    void setTicked(const std::string& dogId, bool on);
    // The place field of a ticked dog (null when not shown).
    QLineEdit* placeField(const std::string& dogId) const;

    void _save();

signals:
    void closed();

private:
    void _rebuildDogs();
    void _updateColors();
    void _updateCount();

    DogRepository& _repo;
    Role _role;
    std::optional<std::string> _penId;
    Doc _orig;  // the pen as the form opened it
    std::string _color;
    std::vector<std::string> _selected;
    std::map<std::string, QString> _places;
    std::vector<std::string> _offered;
    QLabel* _title = nullptr;
    QLineEdit* _name = nullptr;
    QLineEdit* _notes = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _saveButton = nullptr;
    QPushButton* _noColor = nullptr;
    std::map<std::string, QPushButton*> _swatches;
    QWidget* _dogBox = nullptr;
    QVBoxLayout* _dogLayout = nullptr;
    std::map<std::string, QLineEdit*> _placeFields;
};

}  // namespace zelvori::screens
