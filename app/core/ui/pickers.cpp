/*
 * Offers several ways to choose: a searchable list dialog, a calendar dialog with a typed date, a
 * field that opens the list dialog, and an expandable card of chips for several choices. The
 * dialogs are awaited as coroutines, so the callers go on once the user has answered and must
 * expect widgets to have gone meanwhile. The list dialog and the chip card share pickMatches() for
 * searching and sorting. The single field stores its new value first and then reports it, while
 * the chip card only reports a toggle and waits for its owner to hand back the new selection
 * through setSelected().
 */
#include "core/ui/pickers.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/settings_watch.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"
#include "core/lang_forms.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>

namespace zelvori {

namespace {

// A chip with an optional avatar at the front and an optional delete mark.
class Chip : public QFrame {
public:
    // An empty onTap or onDelete switches that feature off, and a null avatar leaves its place
    // out. A given avatar becomes the chip's child and is deleted with it.
    Chip(const QString& text, QWidget* avatar, std::function<void()> onTap, std::function<void()> onDelete, QWidget* parent)
        : QFrame(parent), _onTap(std::move(onTap)) {
        setProperty("chip", true);
        setAttribute(Qt::WA_StyledBackground);
        // Asks the member, because the onTap parameter was already moved from in the initializer
        // list.
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, onDelete ? 4 : 10, 3);
        row->setSpacing(6);
        if (avatar) {
            avatar->setParent(this);
            row->addWidget(avatar);
        }
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("chipLabel"));
        row->addWidget(label);
        if (onDelete) {
            auto* del = new QToolButton(this);
            del->setObjectName(QStringLiteral("chipDelete"));
            del->setAutoRaise(true);
            del->setIcon(zelvIcon("close", ZelvColors::of(this).muted, 12));
            del->setIconSize(QSize(12, 12));
            // The lambda keeps its own copy of onDelete, since the parameter ends with the
            // constructor. The button handles its own click, so deleting does not also count as a
            // tap on the chip.
            QObject::connect(del, &QToolButton::clicked, this, [onDelete] { onDelete(); });
            row->addWidget(del);
        }
    }

protected:
    // The text label lets mouse events through, so a tap on the text arrives here as well.
    // Releasing outside the chip cancels the tap.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (_onTap && e->button() == Qt::LeftButton && rect().contains(e->pos())) _onTap();
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> _onTap;
};

// One map for the whole process, made on first use. It lives in memory only, so the remembered
// states end with the program.
std::map<QString, bool>& expandedStore() {
    static std::map<QString, bool> store;
    return store;
}

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setProperty("muted", true);
    return l;
}

}  // namespace

// A blank search returns all the items, sorted. Otherwise the trimmed text is looked for anywhere
// in the label or the sub line, ignoring case: " Rex " becomes "rex" and finds "T-Rex". The result
// holds copies, so the caller's vector keeps its order.
std::vector<PickItem> pickMatches(const std::vector<PickItem>& items, const QString& search) {
    const QString q = search.trimmed().toLower();
    std::vector<PickItem> out;
    for (const auto& item : items)
        if (q.isEmpty() || item.label.toLower().contains(q) || item.sub.toLower().contains(q)) out.push_back(item);
    // Stable, so items whose names compare equal keep the order they were given in.
    std::stable_sort(out.begin(), out.end(), [](const PickItem& a, const PickItem& b) { return nameLess(a.label, b.label); });
    return out;
}

// ---- pick dialog ----

PickDialog::PickDialog(const QString& title, std::vector<PickItem> items, bool canClear, QWidget* parent)
    : ZelvDialog(parent), _title(title), _items(std::move(items)) {
    // The title is also kept in _title, because relayout() moves it into the search field when
    // there is little height.
    setTitle(title);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    _search = new QLineEdit(box);
    _search->setObjectName(QStringLiteral("pickSearch"));
    _search->addAction(zelvIcon("search", ZelvColors::of(this).muted, 16), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    col->addWidget(_search);
    _counter = mutedLabel({}, box);
    _counter->setObjectName(QStringLiteral("pickCounter"));
    col->addWidget(_counter);
    _stack = new QStackedWidget(box);
    _list = new QListWidget(_stack);
    _list->setObjectName(QStringLiteral("pickList"));
    _list->setSpacing(3);
    _empty = mutedLabel(zelvori::tr("ui.nichts_gefunden_92", "Nichts gefunden."), _stack);
    _empty->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_list);
    _stack->addWidget(_empty);
    col->addWidget(_stack, 1);
    setContent(box);

    if (canClear) {
        auto* clear = styledButton(zelvori::tr("ui.auswahl_entfernen_93", "Auswahl entfernen"), kTextButton);
        clear->setObjectName(QStringLiteral("clearButton"));
        // Accepting with an empty _chosen means "remove the choice". Cancelling rejects instead,
        // so a waiting caller has to look at the dialog's result before it reads chosen().
        connect(clear, &QPushButton::clicked, this, [this] {
            _chosen.reset();
            accept();
        });
        addAction(clear);
    }
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);

    connect(_search, &QLineEdit::textChanged, this, [this] { _filter(); });
    // Enter takes the one entry the search leaves; with several it waits for a click.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        if (_list->count() == 1) choose(_list->item(0)->data(Qt::UserRole).toString().toStdString());
    });
    // A single click is enough to choose; the activation signal below adds choosing by keyboard.
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString().toStdString()); });
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString().toStdString()); });
    // With the search still empty this first run fills the list with all items and sets the
    // counter.
    _filter();
    // A relayout() that came before _counter existed returned without sizing the content, so the
    // size is set here.
    relayout();
    _search->setFocus();
}

// The id is stored before accept(), so it is in place when the code waiting for the dialog
// resumes.
void PickDialog::choose(const std::string& id) {
    _chosen = id;
    accept();
}

// Builds the list anew from _items on each change of the search. The rows are sorted and filtered,
// so a row number says nothing about the place in _items; the id travels with the row in
// Qt::UserRole instead.
void PickDialog::_filter() {
    const auto matches = pickMatches(_items, _search->text());
    _counter->setText(zelvori::tr("ux.von_52", "{p1} von {p2}", {{"p1", matches.size()}, {"p2", _items.size()}}));
    _list->clear();
    for (const auto& m : matches) {
        // Giving the list as parent appends the item to it. A sub line, if there is one, stands on
        // a second line of the same row.
        auto* item = new QListWidgetItem(m.sub.isEmpty() ? m.label : m.label + QLatin1Char('\n') + m.sub, _list);
        item->setData(Qt::UserRole, QString::fromStdString(m.id));
    }
    // The pages are numbered in the order they were added: 0 is the list, 1 the "nothing found"
    // label.
    _stack->setCurrentIndex(matches.empty() ? 1 : 0);
}

// Fits the content to the height left above the on-screen keyboard. It may run repeatedly, so both
// branches set everything the other one changes.
void PickDialog::relayout() {
    ZelvDialog::relayout();
    if (!_counter) return;  // still being built
    // Without a parent there is no window to measure, and 800 is assumed.
    const int windowHeight = parentWidget() ? zelvHostWindow(parentWidget())->height() : 800;
    const int visible = windowHeight - keyboardInset();
    _compact = visible < kCompactBelow;
    int h;
    // The title and counter give their room to the list, and the title stays readable as the
    // placeholder of the search field.
    if (_compact) {
        titleLabel()->hide();
        _counter->hide();
        _search->setPlaceholderText(_title);
        // A visible height of 300 gives 220 here, and one of 100 gives the lower bound of 60.
        h = std::clamp(visible - 80, 60, 460);
    } else {
        titleLabel()->setVisible(!_title.isEmpty());
        _counter->show();
        _search->setPlaceholderText(zelvori::tr("ui.suchen_91", "Suchen…"));
        // A visible height of 800 would give 610 and is cut to 460; one of 300 would give 110 and
        // is raised to 140.
        h = std::clamp(visible - 190, 140, 460);
    }
    content()->setFixedSize(420, h);
}

// ---- date picker ----

QString typedDayFormat(const QLocale& locale) {
    // The result serves two purposes: it prints days into the text field, and it tells
    // parseTypedDay() the order of the parts. A short form "M/d/yy" comes out as "M/d/yyyy".
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A form with the month's name (the C locale's) is not typed: digits in the German order then.
    if (format.contains(QStringLiteral("MMM"))) return QStringLiteral("dd.MM.yyyy");
    // The test for "yyyy" comes first, since replacing "yy" inside it would double the year to
    // eight letters.
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// Reads a day written in digits, or returns nothing when the text does not fit or names no real
// day. It knows no lower or upper limit; callers check the range themselves.
std::optional<QDate> parseTypedDay(const QString& input, const QLocale& locale) {
    const QString text = input.trimmed();
    // Year first, whatever the language. This has to be tried before the general pattern, which
    // also matches "2024-3-5" but would take 2024 for the day in a day-first language and refuse
    // it.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // Three groups of digits separated by a dot, slash, hyphen or blanks, with an optional dot at
    // the end, so "24. 12. 2024" and "24 12 2024" both match.
    static const QRegularExpression parts(
        QStringLiteral("^(\\d{1,4})(?:\\s*[./-]\\s*|\\s+)(\\d{1,4})(?:\\s*[./-]\\s*|\\s+)(\\d{1,4})\\.?$"));
    int y = 0, m = 0, d = 0;
    if (const auto match = iso.match(text); match.hasMatch()) {
        y = match.captured(1).toInt();
        m = match.captured(2).toInt();
        d = match.captured(3).toInt();
    } else if (const auto match = parts.match(text); match.hasMatch()) {
        // The order of day, month and year is the language's own.
        const QString format = typedDayFormat(locale);
        // Sorting the letters by their position in the format gives the meaning of each group. In
        // "M/d/yyyy" they stand at M=0, d=2 and y=5 or earlier, so "3/5/2024" is the 5th of March;
        // with "dd.MM.yyyy" the same digits are the 3rd of May.
        std::vector<std::pair<qsizetype, QChar>> order;
        for (QChar c : {QChar('d'), QChar('M'), QChar('y')}) order.emplace_back(format.indexOf(c), c);
        std::sort(order.begin(), order.end());
        for (int i = 0; i < 3; ++i) {
            const QString group = match.captured(i + 1);
            const QChar what = order[i].second;
            if (what == 'y') {
                // No century is guessed: "3.5.24" is refused, which also keeps a half-typed year
                // from counting as a day.
                if (group.size() != 4) return std::nullopt;
                y = group.toInt();
            } else {
                if (group.size() > 2) return std::nullopt;
                (what == 'd' ? d : m) = group.toInt();
            }
        }
    } else {
        return std::nullopt;
    }
    // QDate checks the calendar itself, so the 31st of February ends up invalid here and yields
    // nothing.
    const QDate day(y, m, d);
    if (!day.isValid()) return std::nullopt;
    return day;
}

// Shows the dialog and resumes with the chosen day, or with nothing after a cancel. An invalid
// first or last leaves that side open up to the fallback limits below. The text field and the
// calendar follow each other, and the result leaves the dialog through the shared value "chosen".
QCoro::Task<std::optional<QDate>> pickCalendarDay(QWidget* context, QDate initial, QDate first, QDate last, QString objectName) {
    // A missing start day becomes today, which is then pulled into the range: if last was
    // yesterday, the picker starts on yesterday.
    if (!initial.isValid()) initial = QDate::currentDate();
    if (last.isValid() && initial > last) initial = last;
    if (first.isValid() && initial < first) initial = first;
    const QDate lowest = first.isValid() ? first : QDate(1900, 1, 1);
    const QDate highest = last.isValid() ? last : QDate(2200, 12, 31);
    // The dialog deletes itself on closing, so it is held by a pointer that turns null.
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(objectName);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* chosenLabel = new QLabel(box);
    chosenLabel->setObjectName(QStringLiteral("chosenDay"));
    QFont f = chosenLabel->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setWeight(QFont::DemiBold);
    chosenLabel->setFont(f);
    col->addWidget(chosenLabel);
    // Typing goes here, in the member's form: the calendar's own typing reads
    // digits in a fixed order and fell back to the lowest day it allows.
    const QString format = typedDayFormat(QLocale());
    auto* dayField = new QLineEdit(box);
    dayField->setObjectName(QStringLiteral("dayField"));
    dayField->setPlaceholderText(QLocale().toString(initial, format));
    col->addWidget(dayField);
    auto* message = fieldMessage(QStringLiteral("dayMessage"), box);
    col->addWidget(message);
    auto* cal = new QCalendarWidget(box);
    cal->setObjectName(QStringLiteral("calendar"));
    cal->setDateEditEnabled(false);
    // Month and day names follow the language the user chose (the default locale).
    cal->setLocale(QLocale());
    // Set after setLocale(), because a change of locale puts the start of the week back to that
    // locale's own day.
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setGridVisible(false);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setDateRange(lowest, highest);
    cal->setSelectedDate(initial);
    // Never smaller than it needs: a squeezed calendar loses its sixth week row.
    cal->setMinimumSize(cal->sizeHint().expandedTo(QSize(320, 260)));
    col->addWidget(cal);
    // Reads the calendar and not the text field, so the heading stays on the last valid day while
    // something unreadable is being typed.
    auto showChosen = [chosenLabel, cal] {
        chosenLabel->setText(QLocale().toString(cal->selectedDate(), QLocale::LongFormat));
    };
    showChosen();
    dayField->setText(QLocale().toString(initial, format));
    // The typed day, when it is one the picker may give; otherwise the message says why.
    auto typedDay = [dayField, message, format, lowest, highest]() -> std::optional<QDate> {
        const auto day = parseTypedDay(dayField->text(), QLocale());
        if (!day) {
            message->setText(zelvori::tr("pick.day_unreadable", "Kein Datum – bitte so schreiben: {x}",
                                         {{"x", QLocale().toString(QDate::currentDate(), format).toStdString()}}));
        } else if (*day < lowest || *day > highest) {
            message->setText(zelvori::tr("pick.day_range", "Nur vom {a} bis zum {b} möglich.",
                                         {{"a", QLocale().toString(lowest, format).toStdString()},
                                          {"b", QLocale().toString(highest, format).toStdString()}}));
        } else {
            message->hide();
            return day;
        }
        message->show();
        return std::nullopt;
    };
    // True while the calendar is being moved by typing. Without it, typing "1.3.2024" would select
    // that day, and the selection handler would at once rewrite the text as "01.03.2024" under the
    // user's cursor. It is shared so that both handlers see the same flag.
    auto typing = std::make_shared<bool>(false);
    QObject::connect(dayField, &QLineEdit::textEdited, cal, [cal, message, typing, dayField, lowest, highest] {
        // No complaint is made during typing, as most half-written dates are unreadable. The
        // message comes only from typedDay(), when OK is pressed.
        message->hide();
        const auto day = parseTypedDay(dayField->text(), QLocale());
        // The calendar stays on its former day until the text is a day within the limits.
        if (!day || *day < lowest || *day > highest) return;
        *typing = true;
        cal->setSelectedDate(*day);
        *typing = false;
    });
    QObject::connect(cal, &QCalendarWidget::selectionChanged, chosenLabel, [showChosen, cal, dayField, message, typing, format] {
        showChosen();
        if (*typing) return;
        // setText() does not emit textEdited, so this does not run back into the typing handler.
        dayField->setText(QLocale().toString(cal->selectedDate(), format));
        message->hide();
    });
    // Turning to another month or year (arrows, menu, typed year) takes the chosen day
    // along, so that "OK" gives the year and month on screen.
    QObject::connect(cal, &QCalendarWidget::currentPageChanged, cal, [cal](int year, int month) {
        const QDate was = cal->selectedDate();
        // When a new selection turned the page, the selected day already lies in the month shown,
        // and the exchange ends here.
        if (was.year() == year && was.month() == month) return;
        const QDate first(year, month, 1);
        // The day number is kept as far as the month allows: from 31 January, turning to February
        // 2024 gives the 29th.
        cal->setSelectedDate(QDate(year, month, std::min(was.day(), first.daysInMonth())));
    });
    d->setContent(box);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = styledButton(zelvori::tr("btn.ok", "OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    // Read before the dialog closes and deletes itself.
    auto chosen = std::make_shared<QDate>();
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // OK goes by the text and not by the calendar, which may still show an earlier day. If the
    // text is refused, the dialog stays open with its message, and the cursor returns to the
    // field.
    QObject::connect(ok, &QPushButton::clicked, d, [d, typedDay, chosen, dayField] {
        const auto day = typedDay();
        if (!day) {
            dayField->setFocus();
            return;
        }
        *chosen = *day;
        d->accept();
    });
    // Activating a day in the calendar takes that day directly and closes the dialog, without
    // reading the text field.
    QObject::connect(cal, &QCalendarWidget::activated, d, [d, cal, chosen](QDate day) {
        *chosen = day.isValid() ? day : cal->selectedDate();
        d->accept();
    });
    // Accepted otherwise (by its owner): the day on the calendar.
    QObject::connect(d, &QDialog::accepted, cal, [cal, chosen] {
        // After OK or an activated day the value is already set and must not be replaced.
        if (!chosen->isValid()) *chosen = cal->selectedDate();
    });
    d->addAction(cancel);
    d->addAction(ok);
    // The day is there to be typed over.
    dayField->setFocus();
    dayField->selectAll();
    // Once this returns, the dialog and its children may be deleted, so the lines below use only
    // the answer and the shared day.
    const int answer = co_await ZelvDialog::openAndWait(d);
    if (answer != QDialog::Accepted || !chosen->isValid()) co_return std::nullopt;
    co_return *chosen;
}

// ---- search picker field ----

void SearchPickerField::setLabel(const QString& label) {
    // The label is both the caption here and the title of the dialog that pick() opens next.
    _label = label;
    if (_caption) _caption->setText(label);
}

SearchPickerField::SearchPickerField(const QString& label, std::vector<PickItem> items, std::optional<std::string> value, Changed onChanged,
                                     bool allowClear, QWidget* parent)
    : QFrame(parent), _label(label), _items(std::move(items)), _value(std::move(value)), _onChanged(std::move(onChanged)), _allowClear(allowClear) {
    setObjectName(QStringLiteral("searchPickerField"));
    // Styled by a property, not the object name: callers rename the field.
    setProperty("zelvPickerField", true);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 8, 6);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* caption = _caption = mutedLabel(label, this);
    setTextPixels(caption, 12);
    col->addWidget(caption);
    _valueLabel = new QLabel(this);
    _valueLabel->setObjectName(QStringLiteral("pickerValue"));
    _valueLabel->setMinimumWidth(40);
    // The label takes the room the row gives it; the text is cut to that room
    // whenever it changes, not to the field's size at construction.
    _valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A resize of the label reaches eventFilter(), which cuts the text anew.
    _valueLabel->installEventFilter(this);
    col->addWidget(_valueLabel);
    row->addLayout(col, 1);
    auto* icon = new QLabel(this);
    row->addWidget(icon);
    // The colours are fetched inside the callback, so a repeated run takes the current ones.
    followSettings(this, [this, icon] {
        const ZelvColors& c = ZelvColors::of();
        // The property selector limits border and background to the field. QLabel is itself a
        // QFrame, so a bare QFrame rule would frame the labels inside too.
        setStyleSheet(QStringLiteral("QFrame[zelvPickerField=\"true\"] { border: 1px solid %1; border-radius: 8px; background: %2; }")
                          .arg(c.border.name(), c.surface2.name()));
        icon->setPixmap(zelvIconPixmap("search", c.muted, 18));
    });
    _refresh();
}

// The value is kept even if none of the new items has its id; the field then shows the dash until
// a fitting item arrives.
void SearchPickerField::setItems(std::vector<PickItem> items) {
    _items = std::move(items);
    _refresh();
}

// Setting the value from code does not call _onChanged; only a choice made through pick() does.
void SearchPickerField::setValue(std::optional<std::string> value) {
    _value = std::move(value);
    _refresh();
}

// Returns null without a value and also when no item has its id. The pointer leads into _items and
// is valid only until setItems() replaces them.
const PickItem* SearchPickerField::_current() const {
    if (!_value) return nullptr;
    const PickItem* found = nullptr;
    for (const auto& item : _items)
        if (item.id == *_value) found = &item;  // the last one wins
    return found;
}

QString SearchPickerField::shownText() const {
    const PickItem* cur = _current();
    return cur ? cur->label : QStringLiteral("–");
}

// Cuts the text to the label's present width, with 40 pixels as the least, which also serves
// before the first layout. The tooltip keeps the full text. As the label's horizontal size policy
// is Ignored, a longer or shorter text does not ask for another width.
void SearchPickerField::_refresh() {
    const QString text = shownText();
    _valueLabel->setToolTip(text);
    const int w = std::max(40, _valueLabel->contentsRect().width());
    _valueLabel->setText(_valueLabel->fontMetrics().elidedText(text, Qt::ElideRight, w));
}

QCoro::Task<> SearchPickerField::pick() {
    // The field can be destroyed while the dialog is open, so after the wait it is reached only
    // through this pointer.
    QPointer<SearchPickerField> self(this);
    // Clearing is offered only when the value has an item to show, not for an id without one.
    auto* d = new PickDialog(_label, _items, _allowClear && _current() != nullptr, this);
    _dialog = d;
    QPointer<PickDialog> guard(d);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Deleted here, after its choice is read.
    std::optional<std::string> chosen;
    if (guard) {
        // An accepted dialog without an id means the choice was removed; this empty value is
        // passed on like a normal choice.
        chosen = guard->chosen();
        guard->deleteLater();
    }
    // deleteLater() only queues the deletion, so guard is null here only if the dialog died during
    // the wait. That counts as a cancel.
    if (!self || result != QDialog::Accepted || !guard) co_return;
    // The field shows the choice at once; an embedding form that keeps the
    // value in its own state does not build the field anew for it.
    self->setValue(chosen);
    // Comes last, because the callback may destroy the field; nothing of it is used afterwards.
    if (self->_onChanged) self->_onChanged(chosen);
}

void SearchPickerField::mouseReleaseEvent(QMouseEvent* event) {
    // The task is not awaited: pick() returns at its first wait and carries on by itself when the
    // dialog answers.
    if (event->button() == Qt::LeftButton) pick();
    QFrame::mouseReleaseEvent(event);
}

bool SearchPickerField::eventFilter(QObject* watched, QEvent* event) {
    // Only looks on; the event still goes to the label, as the base class's answer is returned.
    if (watched == _valueLabel && event->type() == QEvent::Resize) _refresh();
    return QFrame::eventFilter(watched, event);
}

// ---- dog multi picker ----

DogMultiPicker::DogMultiPicker(const QString& title, std::vector<PickItem> items, std::set<std::string> selected, Toggle onToggle, Avatar avatarFor,
                               int limit, QWidget* parent)
    : QFrame(parent), _title(title), _items(std::move(items)), _selected(std::move(selected)), _onToggle(std::move(onToggle)),
      _avatarFor(std::move(avatarFor)), _limit(limit) {
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(6);
    _header = new QPushButton(this);
    _header->setObjectName(QStringLiteral("multiPickerHeader"));
    _header->setFlat(true);
    _header->setStyleSheet(QStringLiteral("text-align: left; border: none; font-weight: 600; padding: 4px 0;"));
    connect(_header, &QPushButton::clicked, this, [this] { setExpanded(!_expanded); });
    col->addWidget(_header);
    _selBox = new QWidget(this);
    _selFlow = new FlowLayout(_selBox, 6);
    col->addWidget(_selBox);

    _content = new QWidget(this);
    auto* inner = new QVBoxLayout(_content);
    inner->setContentsMargins(0, 4, 0, 0);
    _search = new QLineEdit(_content);
    _search->setObjectName(QStringLiteral("multiPickerSearch"));
    _search->setPlaceholderText(zelvori::tr("wh.search_dog", "Hund suchen"));
    _search->addAction(zelvIcon("search", ZelvColors::of(this).muted, 16), QLineEdit::LeadingPosition);
    inner->addWidget(_search);
    _offerBox = new QWidget(_content);
    _offerFlow = new FlowLayout(_offerBox, 6);
    inner->addWidget(_offerBox);
    _note = mutedLabel({}, _content);
    _note->setObjectName(QStringLiteral("multiPickerNote"));
    _note->setStyleSheet(QStringLiteral("font-size: 12px;"));
    inner->addWidget(_note);
    col->addWidget(_content);
    col->addStretch(1);
    // A change of the search rebuilds the chips, though only the offered ones depend on it.
    connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });

    // The open or closed state survives a rebuild of the embedding screen.
    _expanded = expandedStore()[QStringLiteral("dmp_") + _title];
    // A title not yet in the store reads as false, so its card starts closed. Cards with the same
    // title share one entry.
    _content->setVisible(_expanded);
    _rebuild();
}

void DogMultiPicker::setExpanded(bool on) {
    _expanded = on;
    expandedStore()[QStringLiteral("dmp_") + _title] = on;
    _content->setVisible(on);
    _rebuild();
}

// This is how an owner answers a toggle. It does not call _onToggle, so there is no loop. Ids
// without an item stay in the set and get a chip once setItems() brings one.
void DogMultiPicker::setSelected(std::set<std::string> selected) {
    _selected = std::move(selected);
    _rebuild();
}

void DogMultiPicker::setItems(std::vector<PickItem> items) {
    _items = std::move(items);
    _rebuild();
}

// With 2 ids selected and 9 items the title is followed by "(2/9)". The first number is the size
// of the set, not the number of chips.
QString DogMultiPicker::headerText() const {
    return _title + QStringLiteral(" (") + QString::number(_selected.size()) + QLatin1Char('/') + QString::number(_items.size()) + QLatin1Char(')');
}

// The ids are those of the last _rebuild(), in the order the chips are shown.
std::vector<std::string> DogMultiPicker::selectionChips() const { return _selIds; }
std::vector<std::string> DogMultiPicker::offeredChips() const { return _offerIds; }
// isHidden() reports the label's own setting, so the note can be read even while the card is
// closed or not yet on screen.
QString DogMultiPicker::note() const { return _note->isHidden() ? QString() : _note->text(); }

// A selected chip gets only the delete mark, an offered one only the tap. The callbacks hold a
// copy of the id and a guarded pointer, since the item passed in belongs to a local list of
// _rebuild() and the picker may be gone when they run.
QWidget* DogMultiPicker::_chip(const PickItem& item, bool selected) {
    QWidget* avatar = _avatarFor ? _avatarFor(item.id) : nullptr;
    const std::string id = item.id;
    QPointer<DogMultiPicker> self(this);
    if (selected)
        return new Chip(item.label, avatar, {}, [self, id] {
            // Only reports the wish; _selected stays as it is until the owner calls setSelected().
            if (self && self->_onToggle) self->_onToggle(id, false);
        }, nullptr);
    return new Chip(item.label, avatar, [self, id] {
        if (self && self->_onToggle) self->_onToggle(id, true);
    }, {}, nullptr);
}

// Recreates all chips from _items, _selected and the search text, so the setters only store their
// data and call this. The id lists are filled alongside the chips and must stay in step with them.
void DogMultiPicker::_rebuild() {
    const ZelvColors& c = ZelvColors::of(this);
    _header->setText(headerText() + (_expanded ? QStringLiteral("  ▴") : QStringLiteral("  ▾")));
    _header->setStyleSheet(QStringLiteral("text-align: left; border: none; font-weight: 600; padding: 4px 0; color: %1;").arg(c.text.name()));

    // Selection chips: only ids that have an item.
    _selFlow->clear();
    _selIds.clear();
    std::vector<PickItem> chosen;
    for (const auto& item : _items)
        if (_selected.count(item.id)) chosen.push_back(item);
    std::stable_sort(chosen.begin(), chosen.end(), [](const PickItem& a, const PickItem& b) { return nameLess(a.label, b.label); });
    // Several items may share an id; one chip each id.
    std::set<std::string> seen;
    for (const auto& item : chosen) {
        // The first item in sorted order wins: two items with the id "7" give one chip, carrying
        // the label that sorts first.
        if (!seen.insert(item.id).second) continue;
        // Shown now, not on the layout's deferred show: the flow skips hidden chips.
        QWidget* chip = _chip(item, true);
        _selFlow->addWidget(chip);
        chip->show();
        _selIds.push_back(item.id);
    }
    // Hidden when there is no chip, so the empty box takes no room between header and content.
    _selBox->setVisible(!_selIds.empty());

    std::vector<PickItem> open;
    for (const auto& item : _items)
        if (!_selected.count(item.id)) open.push_back(item);
    // The search acts on unselected items only; the selection chips above stay complete.
    const auto matches = pickMatches(open, _search->text());
    _offerFlow->clear();
    _offerIds.clear();
    // With 45 matches and a limit of 20, 20 chips are made and the note below counts the other 25.
    const int shown = std::min<int>(static_cast<int>(matches.size()), _limit);
    for (int i = 0; i < shown; ++i) {
        QWidget* chip = _chip(matches[static_cast<size_t>(i)], false);
        _offerFlow->addWidget(chip);
        chip->show();
        _offerIds.push_back(matches[static_cast<size_t>(i)].id);
    }
    // The note stays empty, and thus hidden, when all matches fit, and also when nothing is left
    // to offer without a search.
    QString note;
    if (static_cast<int>(matches.size()) > shown)
        note = zelvori::trCount("pick.more_refine", static_cast<long long>(matches.size()) - shown, "{n} weitere – Suche eingrenzen");
    else if (!_search->text().trimmed().isEmpty() && matches.empty())
        note = zelvori::tr("pick.none", "Kein Treffer");
    _note->setText(note);
    _note->setVisible(!note.isEmpty());
    // Both flows drop their cached sizes, and updateGeometry() then has the surrounding layout ask
    // for the card's new height.
    _selFlow->invalidate();
    _offerFlow->invalidate();
    updateGeometry();
}

}  // namespace zelvori
