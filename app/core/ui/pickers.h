#pragma once
// Choosing from long lists by typing part of a name: a single-choice form
// field with a searchable dialog, and an expandable card for several dogs.

#include "core/ui/dialog.h"

#include <QDate>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLocale;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QPushButton;

namespace zelvori {

class FlowLayout;

// The one date picker of the app: a calendar (Monday first, month and day
// names in the user's language, all six week rows) under a heading that
// shows the chosen day; `initial` is kept inside [first, last]. The dialog is
// named `objectName`, its calendar "calendar", its buttons "okButton" and
// "cancelButton"; a double click or Enter on a day takes it.
// Above the calendar, the field "dayField" takes a typed day in the member's
// form; a day it cannot read, or one outside [first, last], keeps the dialog
// open with the message "dayMessage" under the field.
QCoro::Task<std::optional<QDate>> pickCalendarDay(QWidget* context, QDate initial, QDate first, QDate last,
                                                  QString objectName = QStringLiteral("datePicker"));

// How the member writes a day: the short form of the language with the year
// in four digits ("dd/MM/yyyy" in French, "dd.MM.yyyy" in German).
QString typedDayFormat(const QLocale& locale);
// A day typed in that form (any of ". / - " and blanks between day, month and
// a four-digit year), or as yyyy-mm-dd; none for anything else.
std::optional<QDate> parseTypedDay(const QString& text, const QLocale& locale);

struct PickItem {
    std::string id;
    QString label;
    QString sub;  // second line (chip number, e-mail), searched too
};

// Items whose lower-cased label or sub contains the trimmed, lower-cased
// search, ordered by label as the member's language orders names; all items
// for an empty search.
std::vector<PickItem> pickMatches(const std::vector<PickItem>& items, const QString& search);

// The searchable list behind SearchPickerField. Closes Accepted with
// `chosen()` (none after "Auswahl entfernen"), or Rejected when cancelled.
class PickDialog : public ZelvDialog {
    Q_OBJECT
public:
    PickDialog(const QString& title, std::vector<PickItem> items, bool canClear, QWidget* parent);
    const std::optional<std::string>& chosen() const { return _chosen; }
    QLineEdit* searchField() const { return _search; }
    QListWidget* list() const { return _list; }
    QLabel* counter() const { return _counter; }
    bool pickCompact() const { return _compact; }
    // Compact below this visible height (window minus keyboard).
    static constexpr int kCompactBelow = 340;

    void choose(const std::string& id);
    void relayout() override;

private:
    void _filter();
    QString _title;
    std::vector<PickItem> _items;
    QLineEdit* _search = nullptr;
    QLabel* _counter = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _empty = nullptr;
    QStackedWidget* _stack = nullptr;
    std::optional<std::string> _chosen;
    bool _compact = false;
};

class SearchPickerField : public QFrame {
    Q_OBJECT
public:
    using Changed = std::function<void(std::optional<std::string>)>;
    SearchPickerField(const QString& label, std::vector<PickItem> items, std::optional<std::string> value, Changed onChanged,
                      bool allowClear = false, QWidget* parent = nullptr);
    // A new caption (and title of its choice dialog), e.g. after a change of language.
    void setLabel(const QString& label);

    void setItems(std::vector<PickItem> items);
    void setValue(std::optional<std::string> value);
    const std::optional<std::string>& value() const { return _value; }
    // The label of the current choice, "–" without one.
    QString shownText() const;
    // Opens the pick dialog; completes when it closes.
    QCoro::Task<> pick();
    // The dialog while it is open.
    PickDialog* openDialog() const { return _dialog; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const PickItem* _current() const;
    void _refresh();
    QString _label;
    QLabel* _caption = nullptr;
    std::vector<PickItem> _items;
    std::optional<std::string> _value;
    Changed _onChanged;
    bool _allowClear;
    QLabel* _valueLabel = nullptr;
    QPointer<PickDialog> _dialog;
};

class DogMultiPicker : public QFrame {
    Q_OBJECT
public:
    using Toggle = std::function<void(const std::string& id, bool on)>;
    using Avatar = std::function<QWidget*(const std::string& id)>;
    DogMultiPicker(const QString& title, std::vector<PickItem> items, std::set<std::string> selected, Toggle onToggle,
                   Avatar avatarFor = {}, int limit = 40, QWidget* parent = nullptr);

    // The embedding screen calls this after changing the selection in onToggle.
    void setSelected(std::set<std::string> selected);
    void setItems(std::vector<PickItem> items);
    void setExpanded(bool on);
    bool expanded() const { return _expanded; }
    QLineEdit* searchField() const { return _search; }
    QString headerText() const;
    // Ids of the selection chips and of the offered chips, in shown order.
    std::vector<std::string> selectionChips() const;
    std::vector<std::string> offeredChips() const;
    // The small note under the offered chips ("" when none).
    QString note() const;

private:
    void _rebuild();
    QWidget* _chip(const PickItem& item, bool selected);
    QString _title;
    std::vector<PickItem> _items;
    std::set<std::string> _selected;
    Toggle _onToggle;
    Avatar _avatarFor;
    int _limit;
    bool _expanded = false;
    QPushButton* _header = nullptr;
    QWidget* _selBox = nullptr;
    FlowLayout* _selFlow = nullptr;
    QWidget* _content = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _offerBox = nullptr;
    FlowLayout* _offerFlow = nullptr;
    QLabel* _note = nullptr;
    std::vector<std::string> _selIds, _offerIds;
};

}  // namespace zelvori
