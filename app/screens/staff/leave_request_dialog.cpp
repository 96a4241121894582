/*
 * Builds the form for a leave request or a sick note and sends it. The form's state is three
 * values: the kind, the first day and an optional last day. The setters, which the kind box and
 * the day pickers also use, change one value and call _refresh(), which rewrites the title,
 * buttons and hint from that state. send() reads the same values, has them checked and submits
 * them before it closes the dialog. requestLeaveDialog() opens the form over a widget and waits
 * until it closes.
 */
#include "screens/staff/leave_request_dialog.h"

#include "core/settings.h"
#include "core/ui/crud_screen.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/staff/staff_ui.h"
#include "staff/leave.h"
#include "staff/leave_view.h"
#include "core/lang_forms.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

QString dayText(QDate day) { return showDay(day); }

// The text starts empty because _refresh() writes the label together with the chosen day.
QPushButton* dayButton(QWidget* parent, const char* name) {
    auto* b = styledButton(QString(), kOutlined, parent);
    b->setObjectName(QLatin1String(name));
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    return b;
}

}  // namespace

LeaveRequestDialog::LeaveRequestDialog(DogRepository& repo, const Doc& presetFrom, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo) {
    setObjectName(QStringLiteral("leaveRequestDialog"));
    setMinimumWidth(380);
    setMaximumWidth(440);
    const std::string preset = staff::parseDay(presetFrom);
    // A preset that does not read leaves an invalid date here, which the next line replaces with
    // today: "14.4.2025" gives 14 April 2025, "next week" gives today.
    _from = preset.empty() ? QDate() : QDate::fromString(QString::fromStdString(preset), Qt::ISODate);
    if (!_from.isValid()) _from = zelvori::now().date();

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    col->addWidget(mutedLine(zelvori::tr("av.type", "Art"), 12, content));
    _kindBox = new QComboBox(content);
    _kindBox->setObjectName(QStringLiteral("leaveKind"));
    _kindBox->setFocusPolicy(Qt::StrongFocus);
    // Each item carries its kind as data, so setKind() and _refresh() work with the key and not
    // with the translated label.
    for (const char* kind : {"vacation", "other", "sick"})
        _kindBox->addItem(staff::leaveKindMark(kind) + QStringLiteral(" ") + staff::leaveKindLabel(kind), QString::fromLatin1(kind));
    // activated fires for a user's choice and not for setCurrentIndex(), so _refresh() can move
    // the box without calling setKind() again.
    connect(_kindBox, &QComboBox::activated, this,
            [this](int i) { setKind(_kindBox->itemData(i).toString().toStdString()); });
    col->addWidget(_kindBox);

    _fromButton = dayButton(content, "leaveFrom");
    // Dropping the task does not cancel it: the QCoro coroutine runs on until the picker closes.
    connect(_fromButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickFirst(); });
    col->addWidget(_fromButton);
    _toButton = dayButton(content, "leaveTo");
    connect(_toButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickLast(); });
    col->addWidget(_toButton);

    col->addWidget(mutedLine(zelvori::tr("leave.note", "Notiz (nur für Manager sichtbar)"), 12, content));
    _note = shortTextField(2, 2, kLeaveNoteMax, content);
    _note->setObjectName(QStringLiteral("leaveNote"));
    col->addWidget(_note);

    _hint = mutedLine(QString(), 12, content);
    _hint->setObjectName(QStringLiteral("leaveHint"));
    col->addWidget(_hint);
    _error = new QLabel(content);
    _error->setObjectName(QStringLiteral("leaveError"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(kLeaveRed.name()));
    _error->hide();
    col->addWidget(_error);
    setContent(content);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("leaveCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _send = styledButton(QString(), kFilled);
    _send->setObjectName(QStringLiteral("leaveSend"));
    connect(_send, &QPushButton::clicked, this, [this] { send(); });
    addAction(_send);
    // Must come after the last widget is made, since _refresh() writes to all of the labelled
    // ones, _send included.
    _refresh();
}

void LeaveRequestDialog::setKind(const std::string& kind) {
    // An unknown kind becomes a vacation, so _kind holds one of the three keys and findData()
    // finds an entry for it.
    _kind = kind == "sick" || kind == "other" ? kind : "vacation";
    _refresh();
}

void LeaveRequestDialog::setFirstDay(QDate day) {
    if (!day.isValid()) return;
    // The last day stays as it was, even if it now lies before the first; both go to the check in
    // send().
    _from = day;
    _refresh();
}

void LeaveRequestDialog::setLastDay(QDate day) {
    if (!day.isValid()) return;
    _to = day;
    _refresh();
}

// Leaves the error label alone, so a message from a failed send stays until the next attempt.
void LeaveRequestDialog::_refresh() {
    const bool sick = _kind == "sick";
    setTitle(sick ? zelvori::tr("leave.title_sick", "Krankmeldung") : zelvori::tr("leave.title", "Urlaub beantragen"));
    const int index = _kindBox->findData(QString::fromStdString(_kind));
    if (index != _kindBox->currentIndex()) _kindBox->setCurrentIndex(index);
    _fromButton->setText(zelvori::tr("av.from", "Von") + QStringLiteral(": ") + dayText(_from));
    _toButton->setText(zelvori::tr("leave.to", "Bis") + QStringLiteral(": ") + (_to ? dayText(*_to) : QStringLiteral("–")));
    _hint->setText(sick ? zelvori::tr("leave.hint_sick",
                                      "Die Krankmeldung geht sofort an die Manager. Sie gilt im Kalender, sobald ein "
                                      "Manager sie übernimmt.")
                        : zelvori::tr("leave.hint",
                                      "Der Antrag geht an die Manager. Du bekommst Bescheid, sobald entschieden ist."));
    _send->setText(sick ? zelvori::tr("leave.send_sick", "Krankmeldung senden") : zelvori::tr("leave.send", "Antrag senden"));
}

bool LeaveRequestDialog::send() {
    // The pointer turns null when the repository is destroyed; then nothing is sent and the dialog
    // stays open.
    if (!_repo) return false;
    const std::string first = _from.toString(Qt::ISODate).toStdString();
    // A last day not yet chosen goes to the check as empty text, which is answered with a message.
    const std::string last = _to ? _to->toString(Qt::ISODate).toStdString() : std::string();
    const std::string today = zelvori::now().date().toString(Qt::ISODate).toStdString();
    if (const auto code = staff::validateLeave(Doc(first), _kind, Doc(last), today)) {
        _error->setText(staff::leaveErrorText(*code));
        _error->show();
        return false;
    }
    _error->hide();
    // The note is handed over as typed. Submitting comes before accept(), because closing lets
    // requestLeaveDialog() report the request as sent.
    staff::submitLeave(*_repo, Doc(first), _kind, signedInName(*_repo), _note->toPlainText().toStdString(), Doc(last),
                       _repo->uid());
    accept();
    return true;
}

QCoro::Task<> LeaveRequestDialog::pickFirst() {
    // The dialog can be destroyed while the picker is open, so it is checked again after the wait.
    // A cancelled picker yields no day and changes nothing.
    QPointer<LeaveRequestDialog> self = this;
    const auto picked = co_await crud::pickDate(this, _from, kLeaveFirstDay, kLeaveLastDay);
    if (self && picked) self->setFirstDay(*picked);
}

QCoro::Task<> LeaveRequestDialog::pickLast() {
    QPointer<LeaveRequestDialog> self = this;
    // Without a last day the picker opens at the first day, so the user need not page there.
    const auto picked = co_await crud::pickDate(this, _to.value_or(_from), kLeaveFirstDay, kLeaveLastDay);
    if (self && picked) self->setLastDay(*picked);
}

QCoro::Task<> requestLeaveDialog(QWidget* context, DogRepository& repo, Doc presetFrom) {
    QPointer<QWidget> ctx = context;
    auto* d = new LeaveRequestDialog(repo, presetFrom, context);
    // The dialog deletes itself on closing, so d must not be used after the wait.
    d->setAttribute(Qt::WA_DeleteOnClose);
    const int result = co_await ZelvDialog::openAndWait(d);
    // The context may have been destroyed or hidden during the wait; the notice needs it alive and
    // visible.
    if (result != QDialog::Accepted || !ctx || !ctx->isVisible()) co_return;
    showToast(ctx, zelvori::tr("leave.sent", "Gesendet. Du bekommst Bescheid, sobald entschieden ist."));
}

}  // namespace zelvori::screens
