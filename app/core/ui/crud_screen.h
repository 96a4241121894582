#pragma once
// The generic list editor: one collection of the repository as a searchable,
// sorted list of cards, with a dialog described by field descriptions to
// create, change and delete its entries.

#include "core/doc.h"

#include <QDate>
#include <QPointer>
#include <QTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {

class DogRepository;

enum class FieldKind { text, multi, date, time, select, bool_, dog, person };

struct FieldSpec {
    std::string key;
    QString label;  // already translated
    FieldKind kind = FieldKind::text;
    std::vector<std::pair<std::string, QString>> options;  // select: stored value -> label, in shown order
    bool required = false;
};

struct CrudOptions {
    std::string coll;
    QString title;
    QString itemLabel;
    // When set, the add button's item label in the current language (it follows a change of language).
    std::function<QString()> itemLabelNow;
    std::vector<FieldSpec> fields;
    std::function<QString(const Doc&)> titleOf;
    std::function<QString(const Doc&)> subtitleOf;
    std::string icon;  // name of a zelvIcon
    bool canEdit = false;
    std::function<std::optional<bool>(const Doc&)> canEditItem;
    std::function<QString(const Doc&)> sortKey;  // default: lower-cased titleOf
    QString emptyText;                            // empty: "Noch keine Einträge."
    std::function<QWidget*()> header;             // built anew at every rebuild
    std::function<bool(const Doc&)> filter;
    Doc newDefaults = Doc::object();
    std::function<QWidget*(const std::string& id, const Doc&)> trailing;  // null result: nothing
    std::function<bool(const Doc&)> dimmed;
    std::function<void(QWidget* context, const std::string& id)> onOpen;
    std::optional<std::string> openId;
};

// Opens the create (no id) or edit dialog for an entry of `coll` with
// `initial` as starting values; completes when the dialog has closed. The
// signed-in account, the cloud client and the membership come from the repository.
QCoro::Task<> crudEdit(QWidget* context, DogRepository& repo, std::string coll, QString itemLabel,
                       std::vector<FieldSpec> fields, std::optional<std::string> id, Doc initial);

class CrudScreen : public QWidget {
    Q_OBJECT
public:
    CrudScreen(DogRepository& repo, CrudOptions options, QWidget* parent = nullptr);

    // Rebuilds the list (the repository's notifications do it too).
    void rebuild();
    // Tapping the card of `id`, as a user would.
    void tap(const std::string& id);
    // New entries start from these from now on.
    void setNewDefaults(Doc defaults) { _o.newDefaults = std::move(defaults); }
    QCoro::Task<> _edit(std::optional<std::string> id, Doc data);

    // What is shown, for tests and embedding screens.
    const std::vector<std::string>& shownIds() const { return _shown; }
    QWidget* card(const std::string& id) const;
    QLineEdit* searchField() const { return _search; }
    QPushButton* addButton() const { return _add; }
    QLabel* emptyLabel() const { return _empty; }
    const CrudOptions& options() const { return _o; }
    DogRepository& repo() const { return _repo; }

    static constexpr int kBottomSpace = 90;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _editable(const Doc& doc) const;
    void _placeAdd();
    void _openFirst();
    void _settleScroll();

    DogRepository& _repo;
    CrudOptions _o;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _listBox = nullptr;
    QVBoxLayout* _list = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _cards;
    bool _shownOnce = false;
};

namespace crud {
// The date and time pickers of the dialog; none when cancelled.
// The calendar offers `first` to `last`.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate start, QDate first = QDate(2000, 1, 1),
                                           QDate last = QDate(2100, 1, 1));
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime start);
// Where a time picker opens: at the field's time ("HH:mm"), at the current time while there is none.
QTime pickerStart(const QString& fieldText);
}  // namespace crud

}  // namespace zelvori
