#pragma once
// The one-time notice for machine-translated languages and the mail that
// reports a translation error.

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace zelvori {

// Shows the notice when the current language is machine-translated and its
// notice was not shown on this machine yet (recorded before it is shown).
QCoro::Task<> maybeShowTranslationNotice(QWidget* context);
// Opens the report mail to the support address; copies the address when no
// mail application takes it.
QCoro::Task<> reportTranslation(QWidget* context);
// The mail link of the report for `code`, `version` and `supportAddress`.
QString translationReportUri(const QString& supportAddress, const QString& code, const QString& version);

}  // namespace zelvori
