/*
 * Turns a phone number or mail address into a link, asks the host to launch it and falls back to
 * the clipboard. callNumber and writeMail build the link and wait for _open, which treats a
 * missing link and an unsuccessful launch alike. The contact chips start these calls with their
 * own widget as the context for the message. The painted mark is independent of all this.
 */
#include "core/ui/links.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

namespace zelvori {

// Only ASCII digits are kept, and a plus counts only at the very start: "+49 151/23" gives
// "tel:+4915123", while "12" gives nothing.
std::optional<QString> telUri(const QString& text) {
    const QString trimmed = text.trimmed();
    QString digits;
    for (QChar c : trimmed)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    if (digits.size() < 3) return std::nullopt;
    return QStringLiteral("tel:") + (trimmed.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString()) + digits;
}

std::optional<QString> mailUri(const QString& text) {
    const QString trimmed = text.trimmed();
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
    return QStringLiteral("mailto:") + trimmed;
}

void copiedFallback(QWidget* context, const QString& text) {
    // The copy does not depend on the context; only the message needs a widget that still exists
    // and is visible.
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(text);
    if (context && context->isVisible())
        showToast(context, zelvori::tr("link.copied", "„{x}“ kopiert (keine passende App gefunden).", {{"x", text.toStdString()}}), kDefaultBarMs);
}

// The parameters are taken by value because the coroutine may outlive its caller's variables once
// it suspends.
QCoro::Task<> _open(QWidget* context, std::optional<QString> uri, QString raw) {
    // The widget may be destroyed while the launch is awaited; the guard then turns null and the
    // text is still copied, without a message.
    QPointer<QWidget> guard(context);
    const QString text = raw.trimmed();
    if (uri) {
        engine::Value args = engine::Value::object();
        args["url"] = uri->toStdString();
        const PlatformResult r = co_await callPlatform(engine::kUrlLauncherChannel, "launch", args);
        // Only a boolean true counts as opened; an error, false or a value of another type leads
        // to the fallback.
        if (r.ok() && r.value.is_boolean() && r.value.get<bool>()) co_return;
    }
    copiedFallback(guard.data(), text);
}

QCoro::Task<> callNumber(QWidget* context, QString number) {
    auto uri = telUri(number);
    co_await _open(context, uri, number);
}

QCoro::Task<> writeMail(QWidget* context, QString address) {
    auto uri = mailUri(address);
    co_await _open(context, uri, address);
}

ContactLinks::ContactLinks(const QString& phone, const QString& email, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString p = phone.trimmed(), m = email.trimmed();
    const ZelvColors& c = ZelvColors::of(this);
    if (!p.isEmpty()) {
        auto* chip = styledButton(p, kChip, this);
        chip->setObjectName(QStringLiteral("phoneChip"));
        chip->setIcon(zelvIcon("phone", c.accent2, 16));
        // The text is captured by value, since `p` is gone when the click comes. The returned task
        // is dropped, and the coroutine runs on without it.
        connect(chip, &QPushButton::clicked, this, [this, p] { callNumber(this, p); });
        row->addWidget(chip);
    }
    if (!m.isEmpty()) {
        auto* chip = styledButton(m, kChip, this);
        chip->setObjectName(QStringLiteral("mailChip"));
        chip->setIcon(zelvIcon("mail", c.accent2, 16));
        connect(chip, &QPushButton::clicked, this, [this, m] { writeMail(this, m); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    // With no chip to show, the hidden widget takes no room in a surrounding layout.
    if (p.isEmpty() && m.isEmpty()) hide();
}

WhatsAppMark::WhatsAppMark(int size, QWidget* parent) : QWidget(parent), _size(size) { setFixedSize(size, size); }

void WhatsAppMark::paintEvent(QPaintEvent*) {
    // A green speech bubble with a handset: our own drawing of the mark.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates are fractions of the side, so the drawing scales: at 20 px the bubble starts
    // at (1.6, 1.2) and is 17.2 px wide.
    const qreal s = _size;
    QPainterPath bubble;
    bubble.addEllipse(QRectF(s * 0.08, s * 0.06, s * 0.86, s * 0.86));
    QPainterPath tail;
    tail.moveTo(s * 0.16, s * 0.66);
    tail.lineTo(s * 0.06, s * 0.96);
    tail.lineTo(s * 0.36, s * 0.86);
    tail.closeSubpath();
    // Uniting the shapes gives one outline; merely adding the tail to the path would leave a hole
    // where they overlap under the default odd-even fill.
    p.fillPath(bubble.united(tail), QColor(0x25D366));
    p.setPen(QPen(Qt::white, s * 0.1, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock: this one runs
    // from 200° to 340°, along the bottom of the circle.
    p.drawArc(QRectF(s * 0.3, s * 0.28, s * 0.42, s * 0.42), 200 * 16, 140 * 16);
}

}  // namespace zelvori
