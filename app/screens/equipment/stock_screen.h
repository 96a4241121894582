#pragma once
// The stock list with its item, movement, history and supplier dialogs.
// Every write goes through the repository with auditing off; each dialog
// checks the member's role itself before it writes.

#include "core/doc.h"
#include "core/ui/dialog.h"

#include <QWidget>
#include <optional>
#include <set>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zelvori {
class DogRepository;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

class LazyCardColumn;

using StockContact = std::pair<std::string, Doc>;

// The booking member's name: the membership's, else the account's e-mail.
std::string stockMemberName(const DogRepository& repo);

// The address-book picker: suppliers first, each with its type; closes
// Accepted with `chosen()` or Rejected.
class StockSupplierPicker : public ZelvDialog {
    Q_OBJECT
public:
    StockSupplierPicker(DocMap contacts, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return _search; }
    QListWidget* list() const { return _list; }
    QLabel* emptyLabel() const { return _empty; }
    const std::optional<StockContact>& chosen() const { return _chosen; }
    // The contact ids of the rows, in shown order.
    std::vector<std::string> rowIds() const;
    void choose(const std::string& id);
    void relayout() override;

private:
    void _fill();
    DocMap _contacts;
    QLineEdit* _search = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _empty = nullptr;
    std::optional<StockContact> _chosen;
};

// The picker over `context`; none when cancelled.
QCoro::Task<std::optional<StockContact>> pickStockSupplier(QWidget* context, DocMap contacts);

class StockItemDialog : public ZelvDialog {
    Q_OBJECT
public:
    // With `id` it edits that item (`item` as its card showed it); without, a
    // new item in the category `filter` (or "food").
    StockItemDialog(DogRepository& repo, std::optional<std::string> id, const Doc& item,
                    std::optional<std::string> filter, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return _name; }
    QComboBox* categoryBox() const { return _category; }
    QLineEdit* sizeField() const { return _size; }
    QLineEdit* unitField() const { return _unit; }
    QLineEdit* startField() const { return _start; }  // null for an existing item
    QLineEdit* minField() const { return _min; }
    QLineEdit* locationField() const { return _location; }
    QLineEdit* supplierField() const { return _supplier; }
    QLabel* linkMark() const { return _linkMark; }
    QToolButton* bookButton() const { return _book; }
    QLineEdit* notesField() const { return _notes; }
    QPushButton* deleteButton() const { return _delete; }  // null when not offered
    QPushButton* saveButton() const { return _save; }
    const std::string& category() const { return _cat; }
    const std::string& linkedId() const { return _linked; }

    // Takes the contact as the supplier.
    void linkContact(const std::string& id, const Doc& contact);
    // Writes and closes; an empty name or a missing right keeps it open and writes nothing.
    void save();
    // Asks first; removes the item and closes on "Löschen".
    QCoro::Task<> askDelete();
    QCoro::Task<> pickSupplier();

private:
    void _supplierEdited();
    DogRepository& _repo;
    std::optional<std::string> _id;
    std::string _cat;
    std::string _linked;
    QLineEdit* _name = nullptr;
    QComboBox* _category = nullptr;
    QLineEdit* _size = nullptr;
    QLineEdit* _unit = nullptr;
    QLineEdit* _start = nullptr;
    QLineEdit* _min = nullptr;
    QLineEdit* _location = nullptr;
    QLineEdit* _supplier = nullptr;
    QLabel* _linkMark = nullptr;
    QToolButton* _book = nullptr;
    QLineEdit* _notes = nullptr;
    QPushButton* _delete = nullptr;
    QPushButton* _save = nullptr;
};

class StockMoveDialog : public ZelvDialog {
    Q_OBJECT
public:
    // `kind` "in" or "out" is chosen first; "Korrektur" is offered to those who may edit the item.
    StockMoveDialog(DogRepository& repo, std::string id, const Doc& item, std::string kind, QWidget* parent = nullptr);

    QLabel* stockLabel() const { return _stock; }
    QLabel* amountLabel() const { return _amountLabel; }
    QLineEdit* amountField() const { return _amount; }
    QLineEdit* noteField() const { return _note; }
    QPushButton* kindButton(std::string_view kind) const;
    QPushButton* saveButton() const { return _save; }
    const std::string& kind() const { return _kind; }

    void setKind(const std::string& kind);
    // Books and closes; a missing right or an amount out of range keeps it open.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DogRepository& _repo;
    std::string _id;
    Doc _item;
    std::string _kind;
    QLabel* _stock = nullptr;
    QLabel* _amountLabel = nullptr;
    QLineEdit* _amount = nullptr;
    QLineEdit* _note = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> _kinds;
    QPushButton* _save = nullptr;
};

class StockScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockScreen(DogRepository& repo, QWidget* parent = nullptr);

    // Builds the whole page anew (new settings).
    void rebuild();
    // Makes the next cards of a long list, as scrolling near them does; false when all are made.
    bool showMore();

    // The screen's state; each change shows the list anew from the top.
    void setSearch(const QString& text);
    // Choosing the chosen category again (or none) shows all.
    void chooseCategory(const std::optional<std::string>& category);
    void toggleCritical();
    const std::optional<std::string>& categoryFilter() const { return _category; }
    bool criticalOnly() const { return _criticalOnly; }

    QLineEdit* searchField() const { return _search; }
    QWidget* chipRow() const { return _chipRow; }
    QPushButton* chip(const QString& key) const;  // "critical", "all" or a category value
    QLabel* emptyLabel() const;  // null while items are shown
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

    QWidget* _tile(const std::string& id, const Doc& item);
    QCoro::Task<> _edit(std::optional<std::string> id, Doc item);
    QCoro::Task<> _move(std::string id, Doc item, std::string kind);
    QCoro::Task<> _history(Doc item);
    static QString _kindLabel(std::string_view type);
    QCoro::Task<std::optional<StockContact>> _pickSupplier(DocMap contacts);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _chips();
    void _placeAdd();
    void _update(const Changes& what);
    // Brings the list up to the repository in place; `fromTop` for a new filter;
    // the cards of `remake` are made again (their supplier changed).
    void _refresh(bool fromTop, const std::set<std::string>& remake = {});

    DogRepository& _repo;
    QString _searchText;
    std::optional<std::string> _category;
    bool _criticalOnly = false;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    LazyCardColumn* _column = nullptr;
    QWidget* _chipRow = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    int _builds = 0;
    int _updates = 0;
};

}  // namespace zelvori::screens
