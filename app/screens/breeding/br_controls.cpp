/*
 * Supplies the form pieces of the breeding screens: a confirm question, queued messages, date,
 * text and select fields, a dialog frame and the dam and sire editor. Text and the chosen pair
 * live in BrTextInput and BrPairController, so the widgets showing them can be thrown away and
 * rebuilt. In the pair editor the widgets write to the controller, its changed signal triggers a
 * refresh, and the refresh feeds the widgets and makes a new relationship box. BrModal builds its
 * body through a callback and, on saving, lets a reader take the input or report a message.
 */
#include "screens/breeding/br_controls.h"

#include "breeding/breeding.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/eliding_combo.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/care_rules.h"
#include "screens/breeding/breeding_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <deque>

namespace zelvori::screens {

std::string brTodayIso() { return isoDay(zelvori::now()); }

// The text is taken by value because a reference could dangle once the coroutine suspends. The
// dialog deletes itself on closing, so after the wait just the copied result code is used; a
// rejected dialog gives false.
QCoro::Task<bool> brConfirm(QWidget* context, QString text, std::optional<QString> yes) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("brConfirm"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    d->setContent(label);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = styledButton(yes.value_or(zelvori::tr("dlg.yes", "Ja")), kFilled);
    ok->setObjectName(QStringLiteral("yesButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(cancel);
    d->addAction(ok);
    const int result = co_await ZelvDialog::openAndWait(d);
    co_return result == QDialog::Accepted;
}

namespace {

// Messages of the breeding screens wait for the one showing to run its time.
struct BrToastQueue {
    // The guarded pointer lets a screen be destroyed while its message still waits.
    std::deque<std::pair<QPointer<QWidget>, QString>> waiting;
    bool busy = false;
};

BrToastQueue& brToastQueue() {
    static BrToastQueue queue;
    return queue;
}

// Shows the first waiting message whose widget still exists and starts the timer that calls this
// again: three queued together appear at 0, kToastMs and twice kToastMs. With nothing left to
// show, busy stays false and the next brToast restarts the queue.
void brToastNext() {
    auto& q = brToastQueue();
    q.busy = false;
    while (!q.waiting.empty()) {
        auto [host, text] = q.waiting.front();
        q.waiting.pop_front();
        if (!host) continue;  // its screen has gone meanwhile
        showToast(host, text);
        q.busy = true;
        // Tied to the application, not the host, so the queue moves on even if that screen closes
        // first.
        QTimer::singleShot(kToastMs, qApp, [] { brToastNext(); });
        return;
    }
}

}  // namespace

void brToast(QWidget* context, const QString& text) {
    if (!context) return;
    auto& q = brToastQueue();
    q.waiting.emplace_back(context, text);
    if (!q.busy) brToastNext();
}

QCoro::Task<std::optional<QDate>> brPickDay(QWidget* context, QDate initial, QDate first, QDate last) {
    if (!initial.isValid()) initial = zelvori::now().date();
    co_return co_await pickCalendarDay(context, initial, first, last, QStringLiteral("dayPicker"));
}

BrDateField::BrDateField(const QString& label, std::string value, Changed onChanged, bool clearable, QWidget* parent)
    : QFrame(parent), _value(std::move(value)), _onChanged(std::move(onChanged)), _clearable(clearable) {
    setObjectName(QStringLiteral("brDateField"));
    // Drawn as an input field like the fields around it (the theme's rule for this property).
    setProperty("zelvInput", true);
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 4, 4);
    auto* col = new QVBoxLayout;
    auto* caption = new QLabel(label);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
    setTextPixels(caption, 11);
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("dateText"));
    col->addWidget(caption);
    col->addWidget(_text);
    row->addLayout(col, 1);
    _clear = new QToolButton;
    _clear->setObjectName(QStringLiteral("dateClear"));
    _clear->setAutoRaise(true);
    row->addWidget(_clear);
    // The button clears a set value where that is allowed and otherwise opens the calendar. The
    // condition must match the one in _refresh that picks the icon, or the button would show one
    // action and do the other.
    connect(_clear, &QToolButton::clicked, this, [this] {
        if (_clearable && !_value.empty()) {
            _value.clear();
            _refresh();
            if (_onChanged) _onChanged(_value);
        } else {
            [[maybe_unused]] auto t = pick();
        }
    });
    _refresh();
}

// Does not call _onChanged; clearing and picking do.
void BrDateField::setValue(std::string value) {
    _value = std::move(value);
    _refresh();
}

QString BrDateField::shownText() const {
    return _value.empty() ? QStringLiteral(" ") : QString::fromStdString(health::formatDe(_value));
}

void BrDateField::_refresh() {
    _text->setText(shownText());
    const QColor c = ZelvColors::of(this).muted;
    _clear->setIcon(_clearable && !_value.empty() ? zelvIcon("close", c, 16) : zelvIcon("event", c, 16));
}

// The field can be destroyed while the calendar is open, so it is reached through the guarded
// pointer after the wait. A dismissed calendar changes and reports nothing. The callback runs last
// and finds the field in its new state.
QCoro::Task<> BrDateField::pick() {
    QPointer<BrDateField> self = this;
    const auto day = co_await brPickDay(this, dayFromIso(_value), _first, _last);
    if (!self || !day) co_return;
    self->_value = isoDay(*day);
    self->_refresh();
    if (self->_onChanged) self->_onChanged(self->_value);
}

void BrDateField::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        [[maybe_unused]] auto t = pick();
    }
}


// --- status colours ---

QColor brStatusColor(const std::string& status) {
    // No word stands in two lists, so their order does not matter; a word added twice would take
    // the colour of the earlier list. "reserved" passes green and red and comes out orange, while
    // "planned", an empty string or an unknown word ends as blue grey.
    static const char* const green[] = {"confirmed", "ok", "done", "born", "stays", "active"};
    static const char* const red[] = {"cancelled", "fail", "not", "dead", "out"};
    static const char* const orange[] = {"mated", "open", "reserved"};
    for (const char* v : green)
        if (status == v) return kBrGreen;
    for (const char* v : red)
        if (status == v) return kBrRed;
    for (const char* v : orange)
        if (status == v) return kBrOrange;
    return kBrBlueGrey;
}

// --- the dialog frame ---

BrModal::BrModal(QWidget* parent, const QString& title, Body body, bool noSave, Reader read)
    : ZelvDialog(parent), _body(std::move(body)), _read(std::move(read)) {
    setObjectName(QStringLiteral("brModal"));
    setTitle(title);
    setScrollable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("brModalContent"));
    content->setMinimumWidth(440);
    _col = new QVBoxLayout(content);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(0);
    // This spacing is item 0, redraw inserts the body as item 1, and the error label and stretch
    // follow. Another item added before the body would break that index.
    _col->addSpacing(10);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("brModalError"));
    _error->setWordWrap(true);
    _error->setContentsMargins(0, 10, 0, 0);
    _error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ZelvColors::of(this).danger.name()));
    _error->hide();
    _col->addWidget(_error);
    // Room a taller window gives goes below the form, not into its fields.
    _col->addStretch(1);
    setContent(content);
    // Runs the body callback before the buttons below exist, so a body must not count on them at
    // its first build.
    redraw();

    _close = styledButton(noSave ? zelvori::tr("btn.close", "Schließen") : zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _close->setObjectName(noSave ? QStringLiteral("closeButton") : QStringLiteral("cancelButton"));
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    addAction(_close);
    if (!noSave) {
        _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
        _save->setObjectName(QStringLiteral("saveButton"));
        connect(_save, &QPushButton::clicked, this, &BrModal::save);
        addAction(_save);
    }
}

// Builds a fresh body and swaps it for the old one. Input that should survive has to live outside
// the body, for example in a BrTextInput, as nothing is carried over from the old widgets.
void BrModal::redraw() {
    // A body may keep the redraw function longer than the dialog lives; such a late call then does
    // nothing.
    QPointer<BrModal> self = this;
    const Redraw again = [self] {
        if (self) self->redraw();
    };
    QWidget* fresh = _body ? _body(this, again) : nullptr;
    if (!fresh) fresh = new QWidget;
    _col->insertWidget(1, fresh);
    if (_bodyWidget) {
        // Later: the click that asked for the redraw may still be running in it.
        _col->removeWidget(_bodyWidget);
        // Deletion waits for the event loop; until then the old body must not show beside the new
        // one.
        _bodyWidget->hide();
        _bodyWidget->deleteLater();
    }
    _bodyWidget = fresh;
}

// A message passed to fail is shown and keeps the dialog open, even when the reader returns true.
// True without a message accepts the dialog; false without one just leaves it open.
void BrModal::save() {
    if (!_read) return;
    // Only a failure of this press counts; a callback kept and called later is ignored.
    auto failed = std::make_shared<std::optional<QString>>();
    auto pressing = std::make_shared<bool>(true);
    const Fail fail = [failed, pressing](const QString& message) {
        if (*pressing) *failed = message;
    };
    const bool taken = _read(fail);
    *pressing = false;
    if (*failed) {
        _error->setText(**failed);
        _error->show();
        scrollIntoView(_error);  // it stands below the form, which may be scrolled away
        return;
    }
    if (taken) accept();
}

// Asks isHidden, not isVisible: an error switched on inside a dialog that is not on screen is
// invisible but not hidden, and its text is still returned.
QString BrModal::error() const { return _error->isHidden() ? QString() : _error->text(); }

// The dialog must come from new, since it deletes itself on closing and the caller's pointer is
// dead afterwards. One already gone counts as not accepted.
QCoro::Task<bool> BrModal::run(QPointer<BrModal> dialog) {
    if (!dialog) co_return false;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await ZelvDialog::openAndWait(dialog);
    co_return result == QDialog::Accepted;
}

// --- fields ---

namespace {

QLabel* brFieldCaption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("brFieldLabel"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).muted.name()));
    setTextPixels(l, 11);
    return l;
}

QVBoxLayout* brFieldColumn(QWidget* box) {
    auto* col = new QVBoxLayout(box);
    // Every field leaves 10 below itself, so stacked fields need no spacing.
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(2);
    return col;
}

}  // namespace

// The equality test ends the round trip with an editor bound by brText: a text set from code
// changes the editor, which reports the same text back, and that stops here.
void BrTextInput::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    emit textChanged(_text);
}

// Editor and input are linked both ways, and either may be destroyed first, which ends the links.
// A rebuilt editor starts from the text the input kept; without an input it stands alone.
QWidget* brText(BrTextInput* input, const QString& label, const BrTextOpts& opts) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("brText"));
    auto* col = brFieldColumn(box);
    col->addWidget(brFieldCaption(label, box));
    if (opts.lines <= 1) {
        auto* edit = new QLineEdit(input ? input->text() : QString(), box);
        edit->setObjectName(QStringLiteral("brTextEdit"));
        edit->setPlaceholderText(opts.hint);
        if (opts.kt) edit->setInputMethodHints(*opts.kt);
        if (input) {
            QObject::connect(edit, &QLineEdit::textChanged, input, &BrTextInput::setText);
            QObject::connect(input, &BrTextInput::textChanged, edit, [edit](const QString& t) {
                // Setting the text moves the cursor to the end, so it is skipped when the user's
                // own typing comes back.
                if (edit->text() != t) edit->setText(t);
            });
        }
        col->addWidget(edit);
    } else {
        auto* edit = new QPlainTextEdit(input ? input->text() : QString(), box);
        edit->setObjectName(QStringLiteral("brTextEdit"));
        edit->setPlaceholderText(opts.hint);
        edit->setInputMethodHints(opts.kt.value_or(Qt::ImhMultiLine));
        edit->setTabChangesFocus(true);
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * opts.lines + 18);
        if (input) {
            QObject::connect(edit, &QPlainTextEdit::textChanged, input, [edit, input] { input->setText(edit->toPlainText()); });
            QObject::connect(input, &BrTextInput::textChanged, edit, [edit](const QString& t) {
                if (edit->toPlainText() != t) edit->setPlainText(t);
            });
        }
        col->addWidget(edit);
    }
    return box;
}

BrSelect::BrSelect(const QString& label, std::string value, breeding::BrLabels choices, Changed onChanged, QWidget* parent)
    : QWidget(parent), _value(std::move(value)), _choices(std::move(choices)), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("brSelect"));
    auto* col = brFieldColumn(this);
    col->addWidget(brFieldCaption(label, this));
    // Cut with "…" where a dialog leaves less room than the entry needs.
    _box = new ElidingComboBox(this);
    _box->setObjectName(QStringLiteral("brSelectBox"));
    _box->setFocusPolicy(Qt::StrongFocus);
    // Spans the width; a long label is cut rather than widening the dialog.
    _box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _box->setMinimumContentsLength(8);
    _box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    col->addWidget(_box);
    // The user's choice emits activated; filling the box or setting its index does not, so a
    // refill never calls back. _value is stored first, so a callback leading to setChoices with
    // the same value and entries leaves the box alone.
    connect(_box, &QComboBox::activated, this, [this](int index) {
        const std::string v = index >= 0 && index < static_cast<int>(_choices.size()) ? _choices[index].first : std::string();
        _value = v;
        if (_onChanged) _onChanged(v);
    });
    _fill();
}

// Selects the first match: with values a, b, b and the value b, row 1 is chosen. Without a match
// nothing is selected, but _value is kept. Signals are blocked because clearing and adding rows
// move the current index.
void BrSelect::_fill() {
    const QSignalBlocker block(_box);
    _box->clear();
    int current = -1;
    for (int i = 0; i < static_cast<int>(_choices.size()); ++i) {
        _box->addItem(_choices[i].second);
        if (_choices[i].first == _value && current < 0) current = i;
    }
    _box->setCurrentIndex(current);
}

void BrSelect::setChoices(std::string value, breeding::BrLabels choices) {
    // Compared before the moves empty the arguments. An unchanged list is not refilled.
    const bool same = value == _value && choices == _choices;
    _value = std::move(value);
    _choices = std::move(choices);
    if (!same) _fill();
}

QString BrSelect::shownText() const { return _box->currentIndex() < 0 ? QString() : _box->currentText(); }

// Picks an entry as the user would. Setting the index does not emit activated, so the signal is
// sent by hand to store the value and run the callback. A value missing from the choices is
// ignored.
void BrSelect::choose(const std::string& value) {
    for (int i = 0; i < static_cast<int>(_choices.size()); ++i)
        if (_choices[i].first == value) {
            _box->setCurrentIndex(i);
            emit _box->activated(i);
            return;
        }
}

BrSelect* brSelect(const QString& label, std::string value, breeding::BrLabels choices, BrSelect::Changed onChanged) {
    return new BrSelect(label, std::move(value), std::move(choices), std::move(onChanged));
}

QLabel* brLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("brLabel"));
    l->setWordWrap(true);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setContentsMargins(0, 6, 0, 4);
    return l;
}

std::vector<PickItem> brDogPickItems(const breeding::BrData& data, const breeding::BrEntries& entries,
                                     const std::string& currentId) {
    std::vector<PickItem> out;
    for (const auto& c : breeding::brDogChoices(data.dogs, entries, currentId))
        out.push_back({c.id, QString::fromStdString(c.label), {}});
    return out;
}

// --- dam and sire ---

namespace {

std::string brExtText(const Doc& ext, const char* key) {
    if (!ext.is_object()) return {};
    const Doc* v = field(ext, key);
    return v ? asText(*v) : std::string();
}

std::string brTrimmed(const BrTextInput* input) { return input->text().trimmed().toStdString(); }

}  // namespace

BrPairController::BrPairController(std::string damId, const std::optional<breeding::BrSire>& sire, QObject* parent)
    : QObject(parent), _damId(std::move(damId)) {
    _name = new BrTextInput({}, this);
    _kennel = new BrTextInput({}, this);
    _reg = new BrTextInput({}, this);
    // The relationship box keys outside dogs by name and kennel, never by number.
    for (BrTextInput* in : {_name, _kennel})
        connect(in, &BrTextInput::textChanged, this, [this] {
            // Silent while _fill writes the texts; otherwise listeners would see the new name
            // beside the old kennel.
            if (!_quiet) emit changed();
        });
    _fill(sire);
}

// An id wins over outside data, a sire with outside data alone selects kBrExtSire, and neither
// leaves the selection empty. The texts are overwritten too, with empty strings where there is no
// data. Nothing is emitted here; set signals once all is in place.
void BrPairController::_fill(const std::optional<breeding::BrSire>& sire) {
    _quiet = true;
    if (!sire) _sireSel.clear();
    else if (!sire->id.empty()) _sireSel = sire->id;
    else _sireSel = sire->isExt() ? kBrExtSire : "";
    const Doc ext = sire ? sire->ext : Doc();
    _name->setText(QString::fromStdString(brExtText(ext, "name")));
    _kennel->setText(QString::fromStdString(brExtText(ext, "kennel")));
    _reg->setText(QString::fromStdString(brExtText(ext, "reg")));
    _quiet = false;
}

void BrPairController::set(std::string damId, const breeding::BrSire& sire) {
    _damId = std::move(damId);
    _fill(sire);
    emit changed();
}

void BrPairController::setDam(std::string id) {
    _damId = std::move(id);
    emit changed();
}

void BrPairController::setSireSel(std::string choice) {
    _sireSel = std::move(choice);
    emit changed();
}

// Gives either an id or outside data, not both. The outside texts stay in the inputs while another
// sire is selected and return with the outside dog, but are left out of the result meanwhile.
breeding::BrSire BrPairController::sire() const {
    breeding::BrSire s;
    if (_sireSel == kBrExtSire) {
        s.ext = Doc::object();
        s.ext["name"] = brTrimmed(_name);
        s.ext["kennel"] = brTrimmed(_kennel);
        s.ext["reg"] = brTrimmed(_reg);
    } else {
        s.id = _sireSel;
    }
    return s;
}

// Checks the dam first and reports at most one message, so with both missing just the dam is asked
// for. The result holds the sire alone.
std::optional<breeding::BrSire> BrPairController::readPair(const std::function<void(const QString&)>& fail) const {
    if (_damId.empty()) {
        fail(zelvori::tr("ux.s024", "Bitte die Mutter (Hündin) wählen."));
        return std::nullopt;
    }
    SireRead read = readSire();
    if (read.error) {
        fail(*read.error);
        return std::nullopt;
    }
    return read.sire;
}

// Exactly one of error and sire is set. An outside dog needs a name of more than blanks; kennel
// and number may stay empty.
BrPairController::SireRead BrPairController::readSire() const {
    if (_sireSel == kBrExtSire) {
        if (brTrimmed(_name).empty())
            return {zelvori::tr("ux.s004", "Bitte einen Namen für den externen Hund eintragen."), std::nullopt};
        return {std::nullopt, sire()};
    }
    if (!_sireSel.empty()) return {std::nullopt, sire()};
    return {zelvori::tr("ux.s119", "Bitte den Vater (Rüden) wählen."), std::nullopt};
}

// Deferred, so a signal being delivered can finish first.
void BrPairController::dispose() { deleteLater(); }

BrPairFields::BrPairFields(BrPairController* controller, DogRepository* repo, QWidget* parent)
    : QWidget(parent), _c(controller), _repo(repo) {
    setObjectName(QStringLiteral("brPairFields"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The pickers write to the controller and leave the redraw to its changed signal. Through the
    // guarded pointer, a choice made after the controller is gone is dropped.
    QPointer<BrPairController> c = controller;
    auto* damBox = new QWidget(this);
    auto* damCol = brFieldColumn(damBox);
    _dam = new SearchPickerField(
        zelvori::tr("br.dam_female", "Mutter (Hündin)"), {}, std::nullopt,
        [c](std::optional<std::string> v) {
            if (c) c->setDam(v.value_or(std::string()));
        },
        true, damBox);
    damCol->addWidget(_dam);
    col->addWidget(damBox);

    _sire = new BrSelect(zelvori::tr("ux.vater_ruede_206", "Vater (Rüde)"), {}, {},
                         [c](const std::string& v) {
                             if (c) c->setSireSel(v);
                         },
                         this);
    _sire->setObjectName(QStringLiteral("sireField"));
    col->addWidget(_sire);

    _ext = new QWidget(this);
    _ext->setObjectName(QStringLiteral("extSireFields"));
    auto* extCol = new QVBoxLayout(_ext);
    extCol->setContentsMargins(0, 0, 0, 0);
    extCol->setSpacing(0);
    // These editors are made once and outlast the refreshes that typing causes, so the cursor
    // stays put.
    if (controller) {
        auto* name = brText(controller->extName(), zelvori::tr("ux.name_207", "Name"));
        name->setObjectName(QStringLiteral("extName"));
        auto* kennel = brText(controller->extKennel(), zelvori::tr("ux.zwinger_kennelname_208", "Zwinger-/Kennelname"));
        kennel->setObjectName(QStringLiteral("extKennel"));
        auto* reg = brText(controller->extReg(), zelvori::tr("ux.registrierungsnummer_pedigre_209",
                                                             "Registrierungsnummer / Pedigree-ID (optional)"));
        reg->setObjectName(QStringLiteral("extReg"));
        for (QWidget* w : {name, kennel, reg}) extCol->addWidget(w);
    }
    col->addWidget(_ext);

    _relSlot = new QVBoxLayout;
    _relSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(_relSlot);

    if (controller) connect(controller, &BrPairController::changed, this, &BrPairFields::_refresh);
    _refresh();
}

// Runs on each changed signal, including keystrokes in the outside dog's name and kennel, and
// rereads the dogs from the repository.
void BrPairFields::_refresh() {
    if (!_c || !_repo) return;
    ++_redraws;
    const breeding::BrData data = breeding::brDataOf(*_repo);
    const std::string dam = _c->damId();
    auto damItems = brDogPickItems(data, breeding::brLiveDogs(data.dogs, "Hündin"), dam);
    // A dam that is not in the data still gets an entry, so the picker has something to show for
    // the stored id.
    if (!dam.empty() && !data.dogs.count(dam)) damItems.push_back({dam, QStringLiteral("?"), {}});
    _dam->setItems(std::move(damItems));
    _dam->setValue(dam.empty() ? std::nullopt : std::optional<std::string>(dam));

    const std::string sel = _c->sireSel();
    breeding::BrLabels choices{{std::string(), zelvori::tr("br.none_choice", "– keine –")}};
    // kBrExtSire is a marker, not a dog id, so no current dog is passed for it.
    for (auto& item : brDogPickItems(data, breeding::brLiveDogs(data.dogs, "Rüde"), sel == kBrExtSire ? std::string() : sel))
        choices.emplace_back(item.id, item.label);
    choices.emplace_back(kBrExtSire, zelvori::tr("br.ext_dog", "➕ Externer Hund"));
    _sire->setChoices(sel, std::move(choices));
    _ext->setVisible(sel == kBrExtSire);

    // The relationship box is given the pair when it is made, so a changed pair needs a new box.
    if (_rel) {
        _relSlot->removeWidget(_rel);
        _rel->hide();
        _rel->deleteLater();
    }
    _rel = new BrRelBox(data, dam, _c->sire(), this);
    _relSlot->addWidget(_rel);
}

}  // namespace zelvori::screens
