#pragma once
// Telephone and mail links handed to the system, with the clipboard as the
// fallback when no application takes them.

#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zelvori {

// "tel:" + optional "+" + the digits; none with fewer than 3 digits.
std::optional<QString> telUri(const QString& text);
// "mailto:" + the trimmed address; none unless it looks like a@b.c.
std::optional<QString> mailUri(const QString& text);

QCoro::Task<> callNumber(QWidget* context, QString number);
QCoro::Task<> writeMail(QWidget* context, QString address);
// Opens `uri` through the host; on no link or failure the trimmed raw text
// goes to the clipboard and, while `context` lives, a message bar says so.
QCoro::Task<> _open(QWidget* context, std::optional<QString> uri, QString raw);
// Copies `text` and tells the user no application took it.
void copiedFallback(QWidget* context, const QString& text);

// Chips for a phone number and an e-mail address; empty ones are left out.
class ContactLinks : public QWidget {
    Q_OBJECT
public:
    ContactLinks(const QString& phone, const QString& email = {}, QWidget* parent = nullptr);
};

// The messenger's mark as a square of `size` pixels.
class WhatsAppMark : public QWidget {
    Q_OBJECT
public:
    explicit WhatsAppMark(int size = 20, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _size;
};

}  // namespace zelvori
