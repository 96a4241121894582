#include "screens/breeding/br_controls.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "health/care_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

std::string brTodayIso() { return isoDay(zelvori::now()); }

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

void brToast(QWidget* context, const QString& text) { showToast(context, text); }

QCoro::Task<std::optional<QDate>> brPickDay(QWidget* context, QDate initial, QDate first, QDate last) {
    if (!initial.isValid()) initial = zelvori::now().date();
    co_return co_await pickCalendarDay(context, initial, first, last, QStringLiteral("dayPicker"));
}

BrDateField::BrDateField(const QString& label, std::string value, Changed onChanged, bool clearable, QWidget* parent)
    : QFrame(parent), _value(std::move(value)), _onChanged(std::move(onChanged)), _clearable(clearable) {
    setObjectName(QStringLiteral("brDateField"));
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 4, 4);
    auto* col = new QVBoxLayout;
    auto* caption = new QLabel(label);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ZelvColors::of(this).muted.name()));
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("dateText"));
    col->addWidget(caption);
    col->addWidget(_text);
    row->addLayout(col, 1);
    _clear = new QToolButton;
    _clear->setObjectName(QStringLiteral("dateClear"));
    _clear->setAutoRaise(true);
    row->addWidget(_clear);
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

}  // namespace zelvori::screens
