/*
 * Turns a tour plan into a PDF on disk and then into a text handed to the platform's link opener.
 * shareTour drives the rest: tourSheetFolder picks the folder, writeTourSheet stores the PDF, and
 * a link from tourMailLink or tourMessengerLink carries the text. Saving and sending each catch
 * their own exceptions, so trouble in the first half doesn't stop the second. Both links go
 * through encodeUriComponent, which keeps characters such as & or # in the text from cutting a
 * value short.
 */
#include "screens/print/tour_share.h"

#include "core/cloud_settings.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/dog_repository.h"
#include "print/table_pdf.h"
#include "print/tour_sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace zelvori::screens {

namespace {

// The result serves twice in shareTour: as the base of the PDF's file name and as the mail
// subject. The messenger link carries the text alone.
QString shareName(const Doc& plan) {
    const std::string name = str(plan, "tourName");
    return name.empty() ? zelvori::tr("kind.tour", "Tour") : qs(name);
}

// A null context drops the note without a word; shareTour passes its guarded pointer, which turns
// null once the widget has been deleted.
void shareNote(QWidget* context, const QString& text) {
    if (context) showToast(context, text, kDefaultBarMs);
}

}  // namespace

QString encodeUriComponent(const QString& text) {
    // Qt leaves letters, digits and - . _ ~ alone by itself, and the second argument adds the
    // other five. The text is encoded as UTF-8 first, so "ü" becomes %C3%BC, and the result is
    // plain ASCII, which fromLatin1 takes over without loss.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString tourMailLink(const QString& name, const QString& text) {
    return QStringLiteral("mailto:?subject=") + encodeUriComponent(name) + QStringLiteral("&body=") +
           encodeUriComponent(text);
}

std::optional<QString> tourMessengerLink(const std::string& host, const QString& text) {
    // A letter or digit must stand at both ends of the host, with dots and hyphens only in
    // between, then at most one port of one to five digits. "share.example:8443" passes; a slash,
    // an @, a space or a scheme doesn't, so the setting can name a host and nothing more.
    static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?(?::[0-9]{1,5})?$"));
    const QString h = qs(host).trimmed();
    if (!plainHost.match(h).hasMatch()) return std::nullopt;
    return QStringLiteral("https://") + h + QStringLiteral("/?text=") + encodeUriComponent(text);
}

QString tourSheetFolder(const QString& downloads) {
    if (!downloads.isEmpty()) return downloads;
    // Not the shared temporary folder: other users could read the guests'
    // contacts there, and a planted link could redirect the write.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Without this check an empty location would give "/tour-sheets", a folder at the root of the
    // file system.
    if (base.isEmpty()) return {};
    const QString dir = base + QStringLiteral("/tour-sheets");
    if (!QDir().mkpath(dir)) return {};
    // Set on each call, so a folder that was already there is narrowed too.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

std::optional<QString> writeTourSheet(const QString& folder, const QString& name, const QByteArray& pdf) {
    // The empty name is refused first because QDir takes it for the current directory.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return std::nullopt;
    const QString path = QDir(folder).filePath(print::pdfFileName(name));
    // The save file would write through a link to its target; the link goes instead.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path)) return std::nullopt;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier sheet of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    if (file.write(pdf) != pdf.size()) {
        file.cancelWriting();
        return std::nullopt;
    }
    if (!file.commit()) return std::nullopt;
    return path;
}

QCoro::Task<> shareTour(QWidget* context, DogRepository* repo, Doc plan, QString channel) {
    // The coroutine pauses at each platform call, and the widget or the repository can be deleted
    // meanwhile. After the first pause both are reached only through these pointers; plan and
    // channel are copies that live in the coroutine.
    QPointer<QWidget> guard(context);
    QPointer<DogRepository> repoGuard(repo);
    if (!repo) co_return;
    const QString name = shareName(plan);

    // Saving: any failure is dropped, the sending follows all the same.
    try {
        const QByteArray pdf = print::buildTourSheetPdf(*repo, plan);
        const QString folder = tourSheetFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        if (const auto path = writeTourSheet(folder, name, pdf)) {
            engine::Value args = engine::Value::object();
            args["path"] = path->toStdString();
            co_await callPlatform(engine::kUrlLauncherChannel, "reveal", args);
            // The file is saved even where no file manager could show it.
            shareNote(guard.data(), zelvori::tr("share.pdf_saved", "PDF gespeichert: {p}", Doc{{"p", path->toStdString()}}));
        }
    } catch (const std::exception&) {
    }

    bool sent = false;
    try {
        if (repoGuard) {
            const QString text = print::buildTourSheetText(*repoGuard, plan);
            std::optional<QString> link;
            if (channel == QStringLiteral("mail")) link = tourMailLink(name, text);
            else link = tourMessengerLink(CloudSettings::current().messengerShareHost, text);
            if (link) {
                engine::Value args = engine::Value::object();
                args["url"] = link->toStdString();
                const PlatformResult r = co_await callPlatform(engine::kUrlLauncherChannel, "launch", args);
                // Only a successful reply holding the boolean true counts as sent; an empty reply
                // or another type counts as failed.
                sent = r.ok() && r.value.is_boolean() && r.value.get<bool>();
            }
        }
    } catch (const std::exception&) {
        sent = false;
    }
    if (!sent) shareNote(guard.data(), zelvori::tr("share.failed", "Senden war nicht möglich."));
}

}  // namespace zelvori::screens
