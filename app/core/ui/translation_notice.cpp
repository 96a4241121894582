/*
 * Ties a one-time dialog about machine translation to a prefilled report mail. The notice checks
 * the current language against the list of seen ones and waits for the dialog; only an accepted
 * result goes on to the report, which builds a mailto link and hands it to the platform's
 * launcher. Widgets can be destroyed during a wait, so both coroutines hold them in QPointers and
 * read those again afterwards.
 */
#include "core/ui/translation_notice.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/links.h"
#include "core/ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace zelvori {

QString translationReportUri(const QString& supportAddress, const QString& code, const QString& version) {
    const QString subject = QStringLiteral("Zelvori translation (") + code + QLatin1Char(')');
    const QString body = QStringLiteral("Language: ") + code + QLatin1Char('\n') + QStringLiteral("App version: ") + version +
                         QStringLiteral("\n\nWhere (screen / text):\n\nWhat is wrong:\n\nBetter wording:\n");
    // Subject and body are percent-encoded so that spaces, line breaks or a "&" can't split the
    // query: code "fr" gives the subject "Zelvori%20translation%20%28fr%29". The "@" of the
    // address stays literal.
    return QStringLiteral("mailto:") + QString::fromUtf8(QUrl::toPercentEncoding(supportAddress, "@")) + QStringLiteral("?subject=") +
           QString::fromUtf8(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") + QString::fromUtf8(QUrl::toPercentEncoding(body));
}

QCoro::Task<> reportTranslation(QWidget* context) {
    QPointer<QWidget> guard(context);
    AppSettings& s = AppSettings::instance();
    const QString address = QString::fromStdString(s.deployment("supportMail"));
    const QString uri = translationReportUri(address, QString::fromStdString(s.lang()), QString::fromStdString(s.appVersion()));
    engine::Value args = engine::Value::object();
    args["url"] = uri.toStdString();
    const PlatformResult r = co_await callPlatform(engine::kUrlLauncherChannel, "launch", args);
    // The type test comes before the read, so an answer that is no boolean counts as not launched,
    // like false or an error.
    if (r.ok() && r.value.is_boolean() && r.value.get<bool>()) co_return;
    copiedFallback(guard.data(), address);
}

QCoro::Task<> maybeShowTranslationNotice(QWidget* context) {
    QPointer<QWidget> guard(context);
    AppSettings& s = AppSettings::instance();
    const std::string code = s.lang();
    if (!isMachineTranslated(code)) co_return;
    for (const auto& seen : s.noticeSeen())
        if (seen == code) co_return;
    // Recorded before the coroutine first suspends, so a second call for the same language while
    // the dialog is open ends in the loop above.
    s.markNoticeSeen(code);
    if (!guard || !guard->isVisible()) co_return;

    // Over the window, not the context: the bar that picked the language is
    // built anew for the new texts while the notice is open.
    QPointer<QWidget> host(guard->window());
    QPointer<ZelvDialog> d = new ZelvDialog(host);
    // The dialog deletes itself on closing; after the wait only the returned result is used, not
    // `d`.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("lang.notice_title", "Automatische Übersetzung"));
    auto* text = new QLabel(zelvori::tr("lang.notice_text",
                               "Diese Sprache wurde automatisch übersetzt und wird laufend verbessert. Hast du einen Fehler gefunden? "
                               "Bitte melde ihn, damit wir ihn korrigieren können."));
    text->setWordWrap(true);
    d->setContent(text);
    auto* ok = styledButton(zelvori::tr("btn.ok", "OK"), kTextButton);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* report = styledButton(zelvori::tr("lang.report", "Übersetzungsfehler melden"), kFilled);
    report->setObjectName(QStringLiteral("reportButton"));
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(report, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(ok);
    d->addAction(report);
    const int result = co_await ZelvDialog::openAndWait(d);
    // The window may have gone while the dialog was open, so `host` is tested again.
    if (result == QDialog::Accepted && host) co_await reportTranslation(host);
}

}  // namespace zelvori
