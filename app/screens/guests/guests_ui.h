#pragma once
// The guest dog form and the deletion of one or all guest dogs.

#include "core/doc.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Creates a guest dog (no id) or edits one (name and owner) and offers to
// delete it. Completes when the form closes. Saving and deleting are for
// managers; anyone else gets "Keine Berechtigung" and nothing is written.
QCoro::Task<> showGuestForm(QWidget* context, DogRepository* repo, std::optional<std::string> id = std::nullopt);

// "Abbrechen" / "Löschen"; true only for "Löschen".
QCoro::Task<bool> _confirmGuestDelete(QWidget* context, QString title, QString text);

// Asks once and deletes every guest dog; nothing when there are none.
// Managers only, as the form.
QCoro::Task<> bulkDeleteGuests(QWidget* context, DogRepository* repo);

// The choice of guest dogs for a tour: a closed section with a search field
// and one check box per guest shown. It never changes the selection itself:
// it hands the new set to `onChange`, and the host sets it back.
class GuestChecks : public QFrame {
    Q_OBJECT
public:
    using Changed = std::function<void(std::set<std::string>)>;
    GuestChecks(DocMap guests, std::set<std::string> selected, Changed onChange, QWidget* parent = nullptr);

    void setSelected(std::set<std::string> selected);
    void setGuests(DocMap guests);
    const std::set<std::string>& selected() const { return _selected; }

    bool expanded() const { return _expanded; }
    void setExpanded(bool on);
    QString headerText() const;
    QPushButton* header() const { return _header; }
    QLineEdit* searchField() const { return _search; }
    // The ids of the rows shown, in order.
    const std::vector<std::string>& rowIds() const { return _rowIds; }

private:
    void _rebuild();
    DocMap _guests;
    std::set<std::string> _selected;
    Changed _onChange;
    bool _expanded = false;
    QPushButton* _header = nullptr;
    QWidget* _body = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _rows = nullptr;
    std::vector<std::string> _rowIds;
};

}  // namespace zelvori::screens
