#pragma once
// Sending a tour sheet: the PDF saved into the downloads folder and shown in
// the file manager, then the text handed on as a new mail or a messenger link.

#include "core/doc.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Percent-encoding of a URI component: only A–Z, a–z, 0–9 and - _ . ! ~ * ' ( ) stay.
QString encodeUriComponent(const QString& text);
// "mailto:?subject=<name>&body=<text>", both encoded.
QString tourMailLink(const QString& name, const QString& text);
// "https://<host>/?text=<text>"; none unless `host` is a plain host name with an optional port.
std::optional<QString> tourMessengerLink(const std::string& host, const QString& text);

// The downloads folder when there is one, else the user's private folder for
// sheets (made with owner-only rights); "" when neither can be had.
QString tourSheetFolder(const QString& downloads);
// Writes the sheet as `folder`/<file name of `name`> in one step: a file of
// that name is replaced, and so is a link there (never followed). The path, or none.
std::optional<QString> writeTourSheet(const QString& folder, const QString& name, const QByteArray& pdf);

// Saves the PDF, shows it in the file manager and notes where it went, then
// opens a mail ("mail") or the messenger share (any other channel) with the
// sheet's text. A failed save is dropped and sending still happens; a failed
// send says "Senden war nicht möglich.".
QCoro::Task<> shareTour(QWidget* context, DogRepository* repo, Doc plan, QString channel);

}  // namespace zelvori::screens
