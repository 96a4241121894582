#pragma once
// The equipment register: item cards ordered by what needs attention, their
// actions and dialogs, the stock entry, and the opening of equipment links.
// Every write checks the member's role itself.

#include "core/doc.h"
#include "core/roles.h"
#include "core/ui/dialog.h"

#include <QImage>
#include <QWidget>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

class QVBoxLayout;

namespace zelvori {
class DogRepository;
class SearchPickerField;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

class LazyCardColumn;

struct EqMember {
    std::string id;
    QString label;  // name, else e-mail, else id
    QString email;
};

// The kennel's active members; empty on a cloud refusal or without a client,
// none on any other failure.
QCoro::Task<std::optional<std::vector<EqMember>>> eqActiveMembers(DogRepository& repo);

// Whether the role may create, change and delete equipment items.
bool eqEditorRole(Role role);

// The QR code of `text` (level L), `size` units square plus a white `margin` around it.
QImage eqQrImage(const QString& text, int size = 220, int margin = 12);

class EqItemDialog : public ZelvDialog {
    Q_OBJECT
public:
    EqItemDialog(DogRepository& repo, std::optional<std::string> id, const Doc& item, std::vector<EqMember> members,
                 QWidget* parent = nullptr);
    QLineEdit* field(const char* name) const;  // "name", "qty", "size", "serviceKm", "job", …
    QComboBox* typeBox() const { return _type; }
    QComboBox* statusBox() const { return _status; }
    QCheckBox* checkedToday() const { return _checked; }  // null for a new item
    SearchPickerField* memberPicker() const { return _picker; }  // null without members
    QPlainTextEdit* notesField() const { return _notes; }
    QPushButton* deleteButton() const { return _delete; }
    QPushButton* saveButton() const { return _save; }
    // The id of the item the save wrote; empty before.
    const std::string& savedId() const { return _savedId; }
    void chooseMember(std::optional<std::string> id) { _assignee = std::move(id); }
    // Writes and closes; a blank name or a missing right keeps it open.
    void save();
    QCoro::Task<> askDelete();

private:
    DogRepository& _repo;
    std::optional<std::string> _id;
    std::string _savedId;
    Doc _item;
    std::optional<std::string> _assignee;
    std::vector<std::pair<std::string, QLineEdit*>> _fields;
    QComboBox* _type = nullptr;
    QComboBox* _status = nullptr;
    QCheckBox* _checked = nullptr;
    SearchPickerField* _picker = nullptr;
    QPlainTextEdit* _notes = nullptr;
    QPushButton* _delete = nullptr;
    QPushButton* _save = nullptr;
};

class EqReportDialog : public ZelvDialog {
    Q_OBJECT
public:
    EqReportDialog(const Doc& item, std::vector<EqMember> members, QWidget* parent = nullptr);
    QPlainTextEdit* textField() const { return _text; }
    QComboBox* severityBox() const { return _sev; }
    QComboBox* memberBox() const { return _member; }  // null without members
    QPushButton* sendButton() const { return _send; }
    std::string severity() const;
    std::optional<EqMember> member() const;

private:
    std::vector<EqMember> _members;
    QPlainTextEdit* _text = nullptr;
    QComboBox* _sev = nullptr;
    QComboBox* _member = nullptr;
    QPushButton* _send = nullptr;
};

class EquipmentScreen : public QWidget {
    Q_OBJECT
public:
    EquipmentScreen(DogRepository& repo, const QString& search, std::optional<std::string> itemId, QWidget* parent = nullptr);
    // Builds the whole page anew (a new day, new settings).
    void rebuild();
    // Makes the next cards of a long list, as scrolling near them does; false when all are made.
    bool showMore();
    void setSearch(const QString& text);
    // Choosing the chosen status again (or none) shows all.
    void chooseStatus(const std::optional<std::string>& status);

    QLineEdit* searchField() const { return _search; }
    QPushButton* chip(const QString& key) const;  // "all" or a status
    QLabel* countLabel() const { return _count; }
    QLabel* emptyLabel() const;  // null while items are shown
    QLabel* unknownLabel() const;  // null unless a linked item is missing
    QPushButton* openLinkButton() const { return _openLinkBtn; }
    QWidget* stockEntry() const { return _stock; }
    QPushButton* addButton() const { return _add; }
    // Every shown item in order; cards are made as the view nears them.
    const std::vector<std::string>& shownIds() const;
    QWidget* card(const std::string& id) const;
    // Whole builds, updates in place, and cards made: what a change costs.
    int builds() const { return _builds; }
    int updates() const { return _updates; }
    int cardsMade() const;
    // How many of the shown items have their card made now.
    std::size_t cardsLaid() const;

    QWidget* _card(const std::string& id, const Doc& item, const QDateTime& now);
    QString _detail(const Doc& item, const QDateTime& now) const;
    void _checkedNow(const std::string& id);
    void _repaired(const std::string& id);
    // The repair button: asks, then `_repaired` while the item still needs it.
    QCoro::Task<> _askRepaired(std::string id);
    void _markDone(const std::string& id);
    QCoro::Task<> _edit(std::optional<std::string> id, Doc item);
    QCoro::Task<> _report(std::string id, Doc item);
    QCoro::Task<> _showQr(std::string id, Doc item);
    QCoro::Task<> _showLog(Doc item);
    QCoro::Task<> _openLink();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool _editor() const;
    void _placeAdd();
    void _update(const Changes& what);
    // Brings the page up to the repository in place; `fromTop` for a new filter.
    void _refresh(bool fromTop);
    void _stockEntry(int matches, int critical);
    // Reporters are stored by user id: the member directory names them.
    QCoro::Task<> _loadNames();
    DogRepository& _repo;
    QString _q;
    std::optional<std::string> _status;
    std::optional<std::string> _itemId;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _col = nullptr;
    LazyCardColumn* _column = nullptr;
    QWidget* _chipRow = nullptr;
    QLabel* _count = nullptr;
    QLabel* _empty = nullptr;
    QLabel* _unknown = nullptr;
    QPushButton* _openLinkBtn = nullptr;
    QWidget* _stock = nullptr;
    QPushButton* _add = nullptr;
    std::map<std::string, std::string> _names;  // uid -> member name
    std::pair<int, int> _stockShown{-1, -1};  // matches and critical ones on the stock entry
    int _builds = 0;
    int _updates = 0;
};

// The item dialog for a new item over `context` (the plan editor lacking a
// vehicle); completes with the saved item's id, none when cancelled or not allowed.
QCoro::Task<std::optional<std::string>> newEquipmentOver(QWidget* context, DogRepository& repo);

// Opens the page of the item that `text` links to, over `context`; completes
// when that page closes. A link of another kennel or no link opens nothing.
QCoro::Task<> openEquipmentLink(QWidget* context, DogRepository& repo, QString text);

}  // namespace zelvori::screens
