/*
 * Builds two cards: one shows the running version and looks for a newer one, the other names the
 * app and links to its pages, support mail and licences. The update card mirrors three fields,
 * _checking, _message and _found. check() sets them and calls _rebuild() twice, first to lock the
 * button, then to show the outcome; a session change redraws it too. The about card is built once,
 * but its addresses are looked up at each click. Web pages and the download leave the app through
 * launchUrl().
 */
#include "screens/shell/about_block.h"

#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "core/json_input.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/links.h"
#include "core/ui/theme.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

namespace zelvori {

namespace {

// Hands an address to the system; failures are ignored.
void launchUrl(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    // A bare path is a valid QUrl, hence the separate test for a scheme. With no website base
    // configured, website() returns just "/privacy-policy/", and the click then does nothing.
    if (!u.isValid() || u.scheme().isEmpty()) return;
    // The address is a parameter, not a capture: parameters are moved into the coroutine frame,
    // whereas captures would die with the lambda when launchUrl() returns.
    auto go = [](std::string target) -> QCoro::Task<> {
        engine::Value args = engine::Value::object();
        args["url"] = target;
        co_await callPlatform(engine::kUrlLauncherChannel, "launch", args);
    };
    [[maybe_unused]] auto t = go(url.toStdString());
}

QString website(const std::string& path) {
    // A deployment setting wins over the built-in cloud settings. Trailing slashes are cut from
    // the base because the paths passed in start with one; a base ending in "//" still gives a
    // single slash.
    std::string base = AppSettings::instance().deployment("websiteBase");
    if (base.empty()) base = CloudSettings::current().websiteBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return QString::fromStdString(base + path);
}

QString supportAddress() {
    // Same precedence as for the website; the result is empty if neither source names an address.
    std::string mail = AppSettings::instance().deployment("supportEmail");
    if (mail.empty()) mail = CloudSettings::current().supportEmail;
    return QString::fromStdString(mail);
}

}  // namespace

// ------------------------------------------------------------ update card

UpdateBlock::UpdateBlock(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("updateBlock"));
    // Read once, so a later change of the update address needs a new block.
    _url = QString::fromStdString(session.rest().settings().updateUrl);
    _host = new QVBoxLayout(this);
    _host->setContentsMargins(0, 0, 0, 0);
    _host->setSpacing(0);
    _host->addWidget(smallTitle(zelvori::tr("about.update_title", "Version & Updates"), this));
    // Has to come after the title and before the feature card: the first call appends to the
    // layout, and this order fixes the place that later calls reuse.
    _rebuild();
    // The role is part of the session, and it decides whether the kennel id is shown.
    connect(&session, &Session::changed, this, &UpdateBlock::_rebuild);
    // The card is a registered feature and may be absent; the block then ends after the update
    // card.
    if (hasFeatureScreen("DpaCard")) {
        ScreenArgs args{&session, session.repo()};
        args.params["hideWhenDone"] = false;
        _host->addSpacing(12);
        _host->addWidget(buildFeatureScreen("DpaCard", args, {}, this));
    }
}

UpdateBlock::~UpdateBlock() = default;

// Makes a complete new card from the current fields and swaps it for the old one. It may run at
// any time, even while a check is waiting for the network, because it only reads the check's
// state. _checkButton then points into the new card, so no caller should hold the old pointer.
void UpdateBlock::_rebuild() {
    const auto& c = ZelvColors::of(this);
    auto* card = makeCard(this);
    card->setObjectName(QStringLiteral("updateCard"));
    auto* col = cardLayout(card);
    auto* version = new QLabel(appVersionLabel(kAppVersion, kAppBuild), card);
    version->setObjectName(QStringLiteral("updateVersion"));
    col->addWidget(version);
    col->addSpacing(6);
    if (isManager(_session.role())) {
        auto* row = new QHBoxLayout();
        auto* id = new QLabel(zelvori::tr("ui.betriebs_id", "Betriebs-ID") + QStringLiteral(": ") + QString::fromStdString(kennelId()), card);
        id->setObjectName(QStringLiteral("kennelIdRow"));
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(id);
        auto* copy = new QToolButton(card);
        copy->setObjectName(QStringLiteral("kennelIdCopy"));
        copy->setAutoRaise(true);
        copy->setIcon(zelvIcon("copy", c.text, 18));
        copy->setIconSize(QSize(18, 18));
        copy->setToolTip(zelvori::tr("ui.betriebs_id_kopieren", "Betriebs-ID kopieren"));
        connect(copy, &QToolButton::clicked, this, [this] {
            // The id is asked for again at the click, so the clipboard gets the current one even
            // if the label is older.
            QApplication::clipboard()->setText(QString::fromStdString(kennelId()));
            showToast(this, zelvori::tr("ui.betriebs_id_kopiert", "Betriebs-ID kopiert"));
        });
        row->addWidget(copy);
        row->addStretch(1);
        col->addLayout(row);
    }
    col->addSpacing(12);
    _checkButton = styledButton(zelvori::tr("about.check", "Nach Updates suchen"), kOutlined, card);
    _checkButton->setObjectName(QStringLiteral("updateCheck"));
    _checkButton->setIcon(zelvIcon(_checking ? "sync" : "system_update", c.text, 16));
    // The locked button is what keeps a second check from starting while one is under way.
    _checkButton->setEnabled(!_checking);
    connect(_checkButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = check(); });
    col->addWidget(_checkButton, 0, Qt::AlignLeft);
    // Empty while a check runs and when it found an update; otherwise it holds the failure or the
    // "up to date" text.
    if (!_message.isEmpty()) {
        col->addSpacing(8);
        auto* m = new QLabel(_message, card);
        m->setObjectName(QStringLiteral("updateMessage"));
        m->setWordWrap(true);
        col->addWidget(m);
    }
    if (_found) {
        col->addSpacing(8);
        // The version comes from the manifest and is placed inside markup, so it is escaped; a "<"
        // in it would otherwise be read as a tag.
        auto* v = new QLabel(zelvori::tr("about.new_version", "Neue Version") + QStringLiteral(": <b>") +
                                 QString::fromStdString(_found->version).toHtmlEscaped() + QStringLiteral("</b>"),
                             card);
        v->setObjectName(QStringLiteral("updateFound"));
        col->addWidget(v);
        if (!_found->notes.empty()) {
            auto* n = new QLabel(QString::fromStdString(_found->notes), card);
            // Without this QLabel would guess the format and could render notes from the manifest
            // as HTML.
            n->setTextFormat(Qt::PlainText);
            n->setWordWrap(true);
            col->addWidget(n);
        }
        // A manifest without a link still announces the version and its notes, just without a
        // button.
        if (!_found->url.empty()) {
            auto* download = styledButton(zelvori::tr("about.download", "Update herunterladen"), kFilled, card);
            download->setObjectName(QStringLiteral("updateDownload"));
            const QString url = QString::fromStdString(_found->url);
            // Only an https link from the manifest is handed to the system.
            download->setEnabled(downloadUrlAllowed(url));
            // The address is copied into the handler, since the next check() empties _found while
            // this card may still exist. It is tested here as well, so the launch does not rest on
            // the button's state alone.
            connect(download, &QPushButton::clicked, this, [url] {
                if (downloadUrlAllowed(url)) launchUrl(url);
            });
            col->addSpacing(8);
            col->addWidget(download, 0, Qt::AlignLeft);
        }
    }
    if (_card) {
        // Swapping in place keeps the card between the title and whatever follows; removing and
        // appending would move it to the end.
        _host->replaceWidget(_card, card);
        // The old card is deleted later because this can run inside a click on its own button, and
        // deleting it now would destroy the sender in the middle of its signal. Until then it is
        // still a child of the block, so it is hidden.
        _card->hide();
        _card->deleteLater();
    } else {
        _host->addWidget(card);
    }
    _card = card;
}

// Fetches the manifest, compares versions and stores the outcome. Results are gathered in locals
// and copied to the fields at the end, so a redraw during the wait still shows a running check.
// Failures of any kind end in the same message; none leave the coroutine as an exception from the
// parsing part.
QCoro::Task<> UpdateBlock::check() {
    // The block can be destroyed while the request is out. The guard turns null then and has to be
    // tested before any member is used after the wait.
    QPointer<UpdateBlock> self(this);
    _checking = true;
    _message.clear();
    _found.reset();
    _rebuild();
    const QString failure =
        zelvori::tr("about.check_failed", "Updates konnten gerade nicht geprüft werden (keine Verbindung oder noch kein Update-Kanal).");
    QString message;
    std::optional<UpdateInfo> found;
    // An address that is not allowed is turned down before any request is made and reads to the
    // user like a failed connection.
    if (!manifestUrlAllowed(_url)) {
        message = failure;
    } else {
        // Held in the coroutine frame so that it lives through the wait; a local in a plain
        // function would take the reply down with it.
        auto net = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request{QUrl(_url)};
        // No bytes for 10 s ends the request; the whole check ends after 30 s.
        request.setTransferTimeout(10000);
        // Redirects are followed, but not from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = net->get(request);
        // A server sending one byte every 9 s would keep resetting the first limit, and this one
        // stops it. The reply is the timer's context, so a reply deleted after 2 s leaves no late
        // abort behind.
        QTimer::singleShot(30000, reply, [reply] { reply->abort(); });
        co_await reply;
        if (!self) {
            reply->deleteLater();
            co_return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // Both tests are needed: an aborted transfer may already carry status 200, and a 204
        // counts as no error but has no manifest.
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
        // Status, body and error have been copied out by now, so the reply can go on every path
        // that follows.
        reply->deleteLater();
        if (!ok) {
            message = failure;
        } else {
            try {
                // The round trip through QString replaces broken UTF-8 sequences, so the parser is
                // given well-formed text.
                const auto parsed = parseJson(QString::fromUtf8(body).toStdString());
                // Thrown to reach the handler below, which gives unreadable JSON the same message
                // as other failures.
                if (!parsed) throw std::runtime_error("manifest is not JSON");
                const Doc& manifest = *parsed;
                found = UpdateInfo::from(manifest);
                // An equal or older version, or a manifest that from() turns down, counts as up to
                // date.
                if (!found || !found->isNewerThan(kAppVersion)) {
                    found.reset();
                    message = zelvori::tr("about.up_to_date", "Zelvori ist auf dem neuesten Stand.");
                }
            } catch (const std::exception&) {
                message = failure;
            }
        }
    }
    if (!self) co_return;
    _message = message;
    _found = found;
    // Must be cleared before the redraw, or the new button would stay locked.
    _checking = false;
    _rebuild();
}

// ------------------------------------------------------------ about card

AboutBlock::AboutBlock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutBlock"));
    const auto& c = ZelvColors::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(smallTitle(zelvori::tr("about.title", "Über Zelvori"), this));
    auto* card = makeCard(this);
    auto* col = cardLayout(card);
    auto* name = new QLabel(QStringLiteral("<span style=\"color:%1\">Zelv</span><span style=\"color:#1664A4\">ori</span>").arg(c.text.name()), card);
    name->setObjectName(QStringLiteral("aboutWordmark"));
    QFont f = name->font();
    f.setPointSizeF(22);
    f.setWeight(QFont::ExtraBold);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    auto* subtitle = mutedLabel(zelvori::tr("app.subtitle", "Die Kennel-App für Schlittenhundebetriebe"), card);
    subtitle->setAlignment(Qt::AlignCenter);
    col->addWidget(subtitle);
    col->addSpacing(10);
    auto* version = new QLabel(appVersionLabel(kAppVersion, kAppBuild), card);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);
    col->addWidget(version);
    if (appIsBeta(kAppVersion)) {
        col->addSpacing(14);
        auto* beta = new QFrame(card);
        beta->setObjectName(QStringLiteral("aboutBeta"));
        // The object name limits the border to this frame. QLabel derives from QFrame, so a plain
        // QFrame rule would draw a border around both labels as well.
        beta->setStyleSheet(QStringLiteral("QFrame#aboutBeta { border: 1px solid %1; border-radius: 10px; }").arg(c.warn.name()));
        auto* bl = new QVBoxLayout(beta);
        bl->setContentsMargins(12, 12, 12, 12);
        auto* bt = new QLabel(QStringLiteral("<b>") + zelvori::tr("about.beta_title", "Zelvori Beta") + QStringLiteral("</b>"), beta);
        bl->addWidget(bt);
        auto* bx = new QLabel(zelvori::tr("about.beta_text", "Diese Software befindet sich aktuell in der Beta-Phase. Funktionen und Verhalten können sich ändern."), beta);
        bx->setWordWrap(true);
        bl->addWidget(bx);
        col->addWidget(beta);
    }
    col->addSpacing(14);
    // Captures by reference because it is called only within the constructor. The click handler
    // inside runs later and therefore copies the action and the block's pointer; the block as
    // context cuts the connection when it goes.
    auto add = [&](const char* object, const QString& text, std::function<void(QWidget*)> action) {
        auto* b = styledButton(text, kOutlined, card);
        b->setObjectName(QString::fromLatin1(object));
        b->setMinimumHeight(40);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QWidget* self = this;
        connect(b, &QPushButton::clicked, this, [action, self] { action(self); });
        col->addWidget(b);
        col->addSpacing(8);
    };
    add("aboutWebsite", zelvori::tr("about.website", "Website"), [](QWidget*) { launchUrl(website("/")); });
    add("aboutSupport", zelvori::tr("about.support", "Support / Kontakt"), [](QWidget* ctx) { [[maybe_unused]] auto t = writeMail(ctx, supportAddress()); });
    add("aboutPrivacy", zelvori::tr("about.privacy", "Datenschutzerklärung"), [](QWidget*) { launchUrl(website("/privacy-policy/")); });
    add("aboutTerms", zelvori::tr("about.terms", "Nutzungsbedingungen"), [](QWidget*) { launchUrl(website("/terms-of-service/")); });
    add("aboutLegal", zelvori::tr("about.legal", "Impressum"), [](QWidget*) { launchUrl(website("/legal-notice/")); });
    add("aboutNotice", zelvori::tr("notice.link", "Hinweise zur Nutzung"), [](QWidget* ctx) {
        ScreenArgs args;
        // A registered action may show the notice in its own way. Only if it reports false is the
        // notice pushed as an ordinary page.
        if (!runFeatureAction("safetyNotice", ctx, args))
            pushTitledPage(ctx, zelvori::tr("notice.link", "Hinweise zur Nutzung"), buildFeatureScreen("SafetyNotice", args, zelvori::tr("notice.link", "Hinweise zur Nutzung")));
    });
    add("aboutLicenses", zelvori::tr("about.licenses", "Open-Source-Lizenzen"), [](QWidget* ctx) {
        auto* dialog = new ZelvDialog(ctx ? ctx->window() : nullptr);
        dialog->setObjectName(QStringLiteral("licensesDialog"));
        dialog->setTitle(zelvori::tr("about.licenses", "Open-Source-Lizenzen"));
        // The two arg() calls belong to separate strings, so each fills its own %1. qVersion()
        // names the Qt library loaded at run time, which can differ from the one built against.
        auto* text = new QLabel(QStringLiteral("Zelvori %1\n\n").arg(QString::fromLatin1(kAppVersion)) +
                                    QStringLiteral("Qt %1 — GNU LGPL v3\nQCoro — MIT\nnlohmann/json — MIT\nSQLite — Public Domain\n"
                                                   "libsecret — GNU LGPL v2.1")
                                        .arg(QString::fromLatin1(qVersion())),
                                dialog);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dialog->setContent(text);
        auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton, dialog);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->addAction(close);
        // open() returns at once and nobody keeps the pointer, so the dialog has to free itself
        // when it is closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    });
    outer->addWidget(card);
}

}  // namespace zelvori
