#pragma once
// The kennel tab: the pens as a grid of cards with their dogs, a search over
// dogs and pens, and the active dogs that live in no pen.

#include "core/doc.h"
#include "core/roles.h"
// The form() accessor hands out a QPointer, which needs the complete type.
#include "screens/kennel/kennel_form.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class KennelForm;
class PenGridLayout;

class KennelScreen : public QWidget {
    Q_OBJECT
public:
    KennelScreen(DogRepository& repo, Role role, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _search; }
    // Names of the pens shown, in grid order.
    std::vector<QString> penNames() const { return _shownPens; }
    // Lines of the search-hit card ("" card absent gives none).
    std::vector<QString> hitLines() const { return _hitLines; }
    // Names on the card of dogs without pen.
    std::vector<QString> unassignedNames() const { return _unassigned; }
    bool emptyNoticeShown() const { return _emptyShown; }
    PenGridLayout* grid() const { return _grid; }
    QPushButton* newButton() const { return _newButton; }
    // The pen form while it is open.
    KennelForm* form() const { return _form; }

    // Opens the pen form for a pen, or for a new one without an id.
    void _edit(std::optional<std::string> penId);

private:
    void _rebuild();
    QWidget* _card(const std::string& id, const Doc& pen);
    void _closeForm();

    DogRepository& _repo;
    Role _role;
    QStackedWidget* _stack = nullptr;
    QWidget* _main = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _contentLayout = nullptr;
    PenGridLayout* _grid = nullptr;
    QPushButton* _newButton = nullptr;
    QPointer<KennelForm> _form;
    std::vector<QString> _shownPens, _hitLines, _unassigned;
    bool _emptyShown = false;
};

}  // namespace zelvori::screens
