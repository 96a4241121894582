/*
 * Shows the notice text in two ways: as a dialog that is merely closed, and as a screen that has
 * to be accepted. Both take their text widgets from noticeSections and differ in what surrounds
 * them. On the screen, the tick box sets _ticked, _refresh derives from it and _busy which
 * controls are enabled, and _accept runs the callback given to the constructor. The two link
 * buttons build their address when clicked and pass it to the platform's launcher.
 */
#include "screens/startup/safety_notice.h"

#include "core/cloud_settings.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"
#include "screens/startup/startup_ui.h"

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvori {

namespace {

// Bold and empty texts stay plain and return early. Other text is wrapped in HTML, since a label
// has no line height setting for plain text.
QLabel* bodyText(const QString& text, QWidget* parent, double size, bool bold) {
    auto* l = startup::textLabel(text, parent, size, bold ? QFont::Bold : -1);
    if (bold || text.isEmpty()) {
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    // Line height 1.4 through rich text; the text itself is escaped.
    QString html = text.toHtmlEscaped();
    // Has to follow the escaping, or the break tags would be escaped as well and show up as text.
    // For example "a<b", a line break and "c" become "a&lt;b<br>c".
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    l->setTextFormat(Qt::RichText);
    l->setText(QStringLiteral("<div style=\"line-height:140%\">%1</div>").arg(html));
    return l;
}

// Drops an address that is malformed or lacks a scheme or host, without any message. The empty
// string from noticeWebsite ends here as well.
void launch(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) return;
    // The target is passed by value and nothing is captured: the coroutine keeps its own copy of
    // the parameter, while the lambda and the caller's string are gone once launch returns.
    auto go = [](std::string target) -> QCoro::Task<> {
        engine::Value args = engine::Value::object();
        args["url"] = target;
        co_await callPlatform(engine::kUrlLauncherChannel, "launch", args);
    };
    // The task is dropped and the call runs on by itself, so its outcome reaches nobody.
    [[maybe_unused]] auto t = go(url.toStdString());
}

}  // namespace

// The deployment setting takes precedence, and the cloud settings are asked only if it is empty.
// Trailing slashes are removed because path brings its own leading one: "base//" with "/x/" gives
// "base/x/".
QString noticeWebsite(const char* path) {
    std::string base = AppSettings::instance().deployment("websiteBase");
    if (base.empty()) base = CloudSettings::current().websiteBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Also reached when the base held nothing but slashes. An empty result means there is no page
    // to open.
    if (base.empty()) return {};
    return QString::fromStdString(base) + QLatin1String(path);
}

// The ids serve as part of the translation keys, as part of the object names and as fallback
// titles, and their order is the order on screen. The list is static, so the returned reference
// stays valid.
const std::vector<const char*>& noticeSectionIds() {
    static const std::vector<const char*> ids{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
    return ids;
}

// Returns nine widgets, the intro and one for each of the eight ids. They are owned by parent but
// not yet in a layout, so the caller has to add them in the given order.
std::vector<QWidget*> noticeSections(QWidget* parent) {
    std::vector<QWidget*> out;
    auto* intro = bodyText(zelvori::tr("notice.intro", "Wichtige Hinweise zur Nutzung"), parent, 15, false);
    intro->setObjectName(QStringLiteral("noticeIntro"));
    out.push_back(intro);
    for (const char* id : noticeSectionIds()) {
        // tr-keys: notice.{s1,s2,s3,s4,s5,s6,s7,s8}.{t,b}
        const std::string key = std::string("notice.") + id;
        auto* section = new QWidget(parent);
        section->setObjectName(QStringLiteral("notice_") + QLatin1String(id));
        auto* col = new QVBoxLayout(section);
        col->setContentsMargins(0, 16, 0, 0);
        col->setSpacing(4);
        // The fallback is the bare id, so a section without a translated title is headed "s3", for
        // example.
        auto* title = bodyText(zelvori::tr(key + ".t", id), section, 16, true);
        title->setObjectName(QStringLiteral("title"));
        col->addWidget(title);
        // tr shows the key when the fallback is empty: an unknown body stays empty.
        QString bodyText_ = zelvori::tr(key + ".b", "");
        if (bodyText_ == QString::fromStdString(key + ".b")) bodyText_.clear();
        // The local ends in an underscore because a variable named bodyText would hide the
        // function called here.
        auto* body = bodyText(bodyText_, section, 15, false);
        body->setObjectName(QStringLiteral("body"));
        // An empty body is hidden so that the layout reserves neither its height nor the spacing
        // above it.
        body->setVisible(!bodyText_.isEmpty());
        col->addWidget(body);
        out.push_back(section);
    }
    return out;
}

// For reading only: no acceptance is asked for or stored, and the caller resumes once the dialog
// is closed in whatever way.
QCoro::Task<> showSafetyNotice(QWidget* context) {
    auto* dialog = new ZelvDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("safetyNoticeDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(zelvori::tr("notice.title", "Willkommen bei Zelvori"));
    auto* content = new QWidget(dialog);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (QWidget* w : noticeSections(content)) col->addWidget(w);
    dialog->setScrollable(true);
    dialog->setContent(content);
    auto* ok = styledButton(zelvori::tr("btn.ok", "OK"), kTextButton, dialog);
    ok->setObjectName(QStringLiteral("ok"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->addAction(ok);
    dialog->resize(560, 640);
    // Nothing may use the dialog after this, as it deletes itself on closing.
    co_await ZelvDialog::openAndWait(dialog);
}

SafetyNoticeScreen::SafetyNoticeScreen(AcceptFn accept, QWidget* parent) : QWidget(parent), _acceptFn(std::move(accept)) {
    setObjectName(QStringLiteral("safetyNoticeScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    outer->addWidget(startup::centeredColumn(this, 560, 20, &col));
    // The column's owner inside the scroll area, which is the right parent for all that follows.
    QWidget* box = col->parentWidget();

    auto* title = startup::textLabel(zelvori::tr("notice.title", "Willkommen bei Zelvori"), box, 24, QFont::DemiBold);
    title->setProperty("heading", true);
    col->addWidget(title);
    col->addSpacing(12);
    for (QWidget* w : noticeSections(box)) col->addWidget(w);
    col->addSpacing(20);

    auto* card = new QFrame(box);
    card->setProperty("card", true);
    card->setObjectName(QStringLiteral("noticeCard"));
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(16, 16, 16, 16);
    cardCol->setSpacing(0);
    _check = new QCheckBox(card);
    _check->setObjectName(QStringLiteral("notice_check"));
    // A wrapping label beside the box: checkbox texts do not wrap.
    auto* checkRow = new QHBoxLayout();
    checkRow->setSpacing(8);
    checkRow->addWidget(_check, 0, Qt::AlignTop);
    auto* checkText = startup::textLabel(zelvori::tr("notice.check", "Ich habe die Nutzungsbedingungen gelesen und akzeptiere sie. "
                                                                      "Die Datenschutzerklärung habe ich zur Kenntnis genommen."),
                                         card);
    checkText->setObjectName(QStringLiteral("notice_check_text"));
    // A buddy links label and box for keyboard shortcuts, but a click on the label does not toggle
    // the box; the event filter does that.
    checkText->setBuddy(_check);
    checkRow->addWidget(checkText, 1);
    cardCol->addLayout(checkRow);
    // Keeps _ticked in step with the box, whether the box itself or the text beside it was
    // clicked.
    connect(_check, &QCheckBox::toggled, this, [this](bool on) {
        _ticked = on;
        _refresh();
    });
    // The text toggles the box too, as a checkbox label would.
    checkText->installEventFilter(this);
    checkText->setCursor(Qt::PointingHandCursor);
    // The mark by which eventFilter recognises this label.
    checkText->setProperty("toggles", true);
    cardCol->addSpacing(12);

    auto* links = new QWidget(card);
    auto* flow = new FlowLayout(links, 8);
    auto* terms = styledButton(zelvori::tr("about.terms", "Nutzungsbedingungen"), kOutlined, links);
    terms->setObjectName(QStringLiteral("terms"));
    // The address is looked up at the click and not when the screen is built, so it follows
    // settings that change in between.
    connect(terms, &QPushButton::clicked, this, [] { launch(noticeWebsite("/terms-of-service/")); });
    auto* privacy = styledButton(zelvori::tr("about.privacy", "Datenschutzerklärung"), kOutlined, links);
    privacy->setObjectName(QStringLiteral("privacy"));
    connect(privacy, &QPushButton::clicked, this, [] { launch(noticeWebsite("/privacy-policy/")); });
    flow->addWidget(terms);
    flow->addWidget(privacy);
    cardCol->addWidget(links);
    cardCol->addSpacing(12);
    _continue = styledButton(zelvori::tr("notice.continue", "Akzeptieren und fortfahren"), kFilled, card);
    _continue->setObjectName(QStringLiteral("notice_continue"));
    connect(_continue, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _accept(); });
    cardCol->addWidget(_continue);
    col->addWidget(card);
    col->addStretch(1);
    // Comes last because _refresh uses both _check and _continue. It puts the button into its
    // proper state before the first tick.
    _refresh();
}

// Toggles the box when the mouse is released on the marked text and consumes the event. The
// isEnabled test is needed because toggle() works on a disabled box too, so the tick could
// otherwise change while the acceptance is running.
bool SafetyNoticeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("toggles").toBool() && _check->isEnabled()) {
        _check->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The one place that sets both enabled states, to be called after each change of _ticked or _busy.
// Ticked and idle enables both, unticked leaves only the box, busy disables both.
void SafetyNoticeScreen::_refresh() {
    _check->setEnabled(!_busy);
    _continue->setEnabled(_ticked && !_busy);
}

QCoro::Task<> SafetyNoticeScreen::_accept() {
    // Without a callback it returns before _busy is set, so the controls stay usable.
    if (!_ticked || _busy || !_acceptFn) co_return;
    // Set before the await, so that a second call during the wait stops at the check above and the
    // callback is not run twice.
    _busy = true;
    _refresh();
    // The root replaces this screen when the session notifies; busy stays set.
    co_await _acceptFn();
}

}  // namespace zelvori
