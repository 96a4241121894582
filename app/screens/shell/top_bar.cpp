/*
 * Builds the shell's top bar: logo, a brand mark that shrinks with its space, the kennel name in
 * the middle, the sync badge, and the language and theme buttons. The repository's changed signal
 * refreshes badge and kennel name, a settings listener rebuilds the language menu, and
 * setWindowWidth decides by the window's width whether tagline and kennel name show. Without a
 * repository the badge is not created and the kennel name is hidden, while language and theme
 * remain. What the badge shows and what a tap on it opens both come from shell::syncBadge, asked
 * anew each time.
 */
#include "screens/shell/top_bar.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "core/ui/translation_notice.h"
#include "data/dog_repository.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/shell/shell_rules.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori {

namespace {

// The logo asset at 32 px height; a drawn mark when the asset is missing.
QPixmap logoPixmap(qreal dpr) {
    const QString path = AppSettings::instance().assetsDir() + QStringLiteral("/logo.png");
    QPixmap file;
    // The directory is checked for emptiness first, since an empty one would turn the path into
    // "/logo.png" at the root of the file system.
    if (!AppSettings::instance().assetsDir().isEmpty() && QFile::exists(path) && file.load(path))
        return file.scaledToHeight(qRound(32 * dpr), Qt::SmoothTransformation);
    // The pixmap is sized in device pixels, 64 x 64 at a ratio of 2. Setting the ratio before the
    // painter opens lets the drawing below keep using 32 x 32 logical coordinates. The fill is
    // needed because a new pixmap starts with undefined contents.
    QPixmap pm(QSize(32, 32) * dpr);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(1, 1, 30, 30), 8, 8);
    p.fillPath(box, QColor(0xFF1F6FB8));
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(9, 10), QPointF(23, 10), QPointF(9, 22), QPointF(23, 22)}));
    return pm;
}

QString brandHtml(const QColor& lead) {
    return QStringLiteral("<span style=\"color:%1\">Zelv</span><span style=\"color:#1F6FB8\">ori</span>").arg(lead.name());
}

}  // namespace

BrandMark::BrandMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brand"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const auto& c = ZelvColors::of(this);
    _name = new QLabel(brandHtml(c.text), this);
    _name->setObjectName(QStringLiteral("brandName"));
    _name->setTextFormat(Qt::RichText);
    QFont f = _name->font();
    f.setPointSizeF(22);
    f.setWeight(QFont::ExtraBold);
    _name->setFont(f);
    col->addWidget(_name);
    _subtitle = new QLabel(zelvori::tr("app.subtitle", "Die Kennel-App für Schlittenhundebetriebe"), this);
    _subtitle->setObjectName(QStringLiteral("brandSubtitle"));
    QFont s = _subtitle->font();
    s.setPointSizeF(11);
    _subtitle->setFont(s);
    QColor sub = c.text;
    sub.setAlphaF(0.6);
    _subtitle->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,153);").arg(sub.red()).arg(sub.green()).arg(sub.blue()));
    col->addWidget(_subtitle);
    _name->setMinimumWidth(0);
    // Ignored lets the layout make the label narrower than its text. Otherwise the text's own
    // width would hold the mark open and _fit would have nothing to shrink to.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// Measures the wordmark at its full 22 points and not at the current font. A mark already shrunk
// by _fit would otherwise ask for its reduced width and never grow back. The plain word is
// measured because the label's own text is HTML.
QSize BrandMark::sizeHint() const {
    QFont f = _name->font();
    f.setPointSizeF(22);
    const int nameWidth = QFontMetrics(f).horizontalAdvance(QStringLiteral("Zelvori")) + 4;
    // isHidden asks for the label's own state; isVisible would also be false while a parent is not
    // shown yet, and the tagline's width would be missing from the first layout.
    const int subWidth = _subtitle->isHidden() ? 0 : QFontMetrics(_subtitle->font()).horizontalAdvance(_subtitle->text()) + 4;
    return {std::max(nameWidth, subWidth), QWidget::sizeHint().height()};
}

void BrandMark::setShowSubtitle(bool on) {
    if (on == !_subtitle->isHidden()) return;
    _subtitle->setVisible(on);
    // The width it asks for changes with the tagline: the bar's layout must hear of it.
    updateGeometry();
}

void BrandMark::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fit(event->size().width());
}

// Scales the wordmark down to the width it gets, never above its own size.
void BrandMark::_fit(int width) {
    // Starts again from 22 points on each call, so the scale does not build up over several
    // resizes. If the word needs 104 px and gets 52, the scale is 0.5 and the font becomes 11
    // points. Below 8 points it stops shrinking and the text is cut off instead.
    QFont f = _name->font();
    f.setPointSizeF(22);
    const int natural = QFontMetrics(f).horizontalAdvance(QStringLiteral("Zelvori")) + 4;
    const double scale = natural > 0 ? std::min(1.0, double(width) / natural) : 1.0;
    f.setPointSizeF(std::max(8.0, 22 * scale));
    _name->setFont(f);
}
bool BrandMark::subtitleShown() const { return !_subtitle->isHidden(); }

// ------------------------------------------------------------ sync badge

SyncBadgeChip::SyncBadgeChip(DogRepository* repo, QWidget* parent) : QToolButton(parent), _repo(repo) {
    setObjectName(QStringLiteral("syncBadge"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    if (repo) connect(repo, &DogRepository::changed, this, &SyncBadgeChip::refresh);
    connect(this, &QToolButton::clicked, this, &SyncBadgeChip::_tap);
    // The signal only reports later changes, so the first state has to be fetched here.
    refresh();
}

void SyncBadgeChip::refresh() {
    if (!_repo) return;
    const auto b = shell::syncBadge(_repo->rejected(), _repo->offline(), _repo->pending(), _repo->error(), _repo->notices());
    const QColor color = QColor::fromRgba(b.argb);
    setText(b.text);
    setToolTip(b.tooltip);
    setIcon(zelvIcon(b.icon, color, 18));
    setProperty("badgeColor", color.name());
    // The theme colours are read on each refresh, so the chip takes on the colours in force at
    // that moment.
    const auto& c = ZelvColors::of(this);
    setStyleSheet(QStringLiteral("QToolButton#syncBadge { color: %1; background: %2; border: 1px solid %3; border-radius: 14px;"
                                 " padding: 3px 10px 3px 6px; font-weight: 600; font-size: 13px; }"
                                 "QToolButton#syncBadge:hover { background: %4; }")
                      .arg(c.text.name(), c.surface.name(), color.name(), c.surface2.name()));
}

void SyncBadgeChip::_tap() {
    if (!_repo) return;
    // The state is worked out again at the click and not remembered from the last refresh, so the
    // tap follows what the repository holds now. With Tap::none the click does nothing.
    const auto b = shell::syncBadge(_repo->rejected(), _repo->offline(), _repo->pending(), _repo->error(), _repo->notices());
    if (b.tap == shell::SyncBadge::Tap::rejected) {
        ScreenArgs args;
        args.repo = _repo;
        // The refused-writes page brings its own title bar.
        QWidget* page = hasFeatureScreen("RejectedScreen")
                            ? buildFeatureScreen("RejectedScreen", args, {}, nullptr)
                            : titledPage(zelvori::tr("sync.rej_title", "Nicht übernommene Änderungen"),
                                         buildFeatureScreen("RejectedScreen", args, zelvori::tr("sync.rej_title", "Nicht übernommene Änderungen")));
        pushPage(this, page);
    } else if (b.tap == shell::SyncBadge::Tap::notices) {
        showSyncNotices(this, _repo);
    }
}

// Returns at once: open() does not wait for an answer, and the dialog deletes itself when it
// closes. The error, if there is one, stands above the notices.
void showSyncNotices(QWidget* context, DogRepository* repo) {
    if (!repo) return;
    auto* dialog = new ZelvDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("syncNotices"));
    dialog->setTitle(zelvori::tr("ui.sync_hinweise_59", "Sync-Hinweise"));
    auto* content = new QWidget(dialog);
    // Equal minimum and maximum fix the width, so the wrapped labels get a definite width to work
    // out their height from.
    content->setMinimumWidth(420);
    content->setMaximumWidth(420);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (!repo->error().empty()) {
        auto* l = new QLabel(QString::fromStdString(repo->error()), content);
        l->setWordWrap(true);
        col->addWidget(l);
    }
    for (const auto& n : repo->notices()) {
        auto* l = new QLabel(QString::fromStdString(n), content);
        l->setWordWrap(true);
        col->addWidget(l);
    }
    dialog->setContent(content);
    dialog->setScrollable(true);
    auto* read = styledButton(zelvori::tr("msg.st_read", "Gelesen"), kTextButton, dialog);
    read->setObjectName(QStringLiteral("syncNoticesRead"));
    // The dialog can outlive the repository, since it stays open after this function has returned.
    // The guard turns null in that case and the button then only closes the dialog.
    QPointer<DogRepository> guard(repo);
    QObject::connect(read, &QPushButton::clicked, dialog, [dialog, guard] {
        if (guard) guard->clearNotices();
        dialog->accept();
    });
    dialog->addAction(read);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// ------------------------------------------------------------ bar

TopBar::TopBar(DogRepository* repo, QWidget* parent) : QFrame(parent), _repo(repo) {
    setObjectName(QStringLiteral("topBar"));
    const auto& c = ZelvColors::of(this);
    // The selector names the object because QLabel is itself a QFrame: a rule for plain QFrame
    // would also draw the bottom border under the labels in the bar.
    setStyleSheet(QStringLiteral("QFrame#topBar { background: %1; border-bottom: 1px solid %2; }").arg(c.surface.name(), c.border.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(0);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(logoPixmap(devicePixelRatioF()));
    row->addWidget(logo, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    _brand = new BrandMark(this);
    row->addWidget(_brand, 0, Qt::AlignVCenter | Qt::AlignLeft);

    _kennel = new QLabel(this);
    _kennel->setObjectName(QStringLiteral("kennelName"));
    _kennel->setAlignment(Qt::AlignCenter);
    _kennel->setWordWrap(true);
    QFont kf = _kennel->font();
    kf.setPointSizeF(15);
    kf.setWeight(QFont::DemiBold);
    _kennel->setFont(kf);
    // Together with the stretch of 1 below, this gives the name whatever width the other items
    // leave, so a long name does not push them aside.
    _kennel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name is configuration text; with automatic detection, something like "<b>Nord</b>" would
    // be rendered as markup instead of being shown as typed.
    _kennel->setTextFormat(Qt::PlainText);
    _kennel->setMaximumHeight(QFontMetrics(kf).lineSpacing() * 2 + 4);
    // The name is cut to the width the label gets, which the layout decides.
    _kennel->installEventFilter(this);
    row->addWidget(_kennel, 1);
    // The stretch takes over the hidden label's place, so the buttons stay at the right edge.
    if (!repo) {
        _kennel->hide();
        row->addStretch(1);
    }

    if (repo) {
        _badge = new SyncBadgeChip(repo, this);
        row->addWidget(_badge, 0, Qt::AlignVCenter);
        row->addSpacing(6);
        connect(repo, &DogRepository::changed, this, &TopBar::_refreshKennel);
    }

    _lang = new QToolButton(this);
    _lang->setObjectName(QStringLiteral("langMenu"));
    _lang->setAutoRaise(true);
    _lang->setToolTip(zelvori::tr("set.language", "Sprache"));
    // A click opens the menu directly; the button has no action of its own. The menu is attached
    // by _refreshLang.
    _lang->setPopupMode(QToolButton::InstantPopup);
    _lang->setStyleSheet(QStringLiteral("QToolButton#langMenu { font-weight: 700; padding: 4px 8px; } QToolButton#langMenu::menu-indicator { image: none; }"));
    row->addWidget(_lang, 0, Qt::AlignVCenter);

    _theme = new QToolButton(this);
    _theme->setObjectName(QStringLiteral("themeToggle"));
    _theme->setAutoRaise(true);
    _theme->setToolTip(zelvori::tr("set.theme", "Farbmodus"));
    const bool dark = currentThemeDark();
    _theme->setText(dark ? QStringLiteral("🌙") : QStringLiteral("☀️"));
    QFont tf = _theme->font();
    tf.setPointSizeF(20);
    _theme->setFont(tf);
    // The current mode is read at the click instead of capturing `dark`, which would hold the
    // value from construction and be wrong after the first toggle.
    connect(_theme, &QToolButton::clicked, this, [] { AppSettings::instance().toggleTheme(currentThemeDark()); });
    row->addWidget(_theme, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    _refreshKennel();
    _refreshLang();
    QPointer<TopBar> self(this);
    // The rebuild waits for the next turn of the event loop, because a language change can start
    // from an action of the very menu that _refreshLang replaces. Both lambdas check the pointer,
    // as the bar may be gone by the time either runs.
    _settingsListener = AppSettings::instance().addListener([self] {
        if (self) QTimer::singleShot(0, self, [self] {
                if (self) self->_refreshLang();
            });
    });
}

// The settings object outlives the bar, so the callback has to be taken out here or it would stay
// registered for a bar that no longer exists.
TopBar::~TopBar() { AppSettings::instance().removeListener(_settingsListener); }

// The two limits differ: at 650 the kennel name shows but the tagline does not, from 700 on both
// do, and below 600 neither. The width must be stored before _refreshKennel, which reads it.
void TopBar::setWindowWidth(int width) {
    _width = width;
    _brand->setShowSubtitle(width >= 700);
    _refreshKennel();
}

void TopBar::_refreshKennel() {
    if (!_repo) return;
    const QString name = QString::fromStdString(_repo->cfg().kennelName).trimmed();
    // The label stays in the layout (it takes the middle) but shows nothing.
    const bool show = !name.isEmpty() && _width >= 600;
    // The room is 0 until the layout has placed the label. The full name is set then, and the
    // resize event that follows cuts it to two lines. Property and tooltip keep the uncut name.
    const int room = _kennel->contentsRect().width();
    _kennel->setText(show ? (room > 0 ? elidedLines(name, _kennel->font(), room, 2) : name) : QString());
    _kennel->setProperty("shownName", show ? name : QString());
    _kennel->setToolTip(show ? name : QString());
}

bool TopBar::eventFilter(QObject* watched, QEvent* event) {
    // Changing the text during a resize does not set off an endless round: the label's width does
    // not depend on its text, so a further resize leads to the same cut. The event is still passed
    // on to the base class.
    if (watched == _kennel && event->type() == QEvent::Resize) _refreshKennel();
    return QFrame::eventFilter(watched, event);
}

// Breaks the text at the given width and elides only the last line allowed. With two lines and
// room for "Kennel Nord", the text "Kennel Nord am See" gives "Kennel Nord" and then "am See",
// which gets an ellipsis only if it is too wide itself. A width of 0 or less, or fewer than one
// line, returns the text uncut.
QString elidedLines(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0 || lines < 1) return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what makes the layout break the line, so it has to come before
        // textLength is read.
        line.setLineWidth(width);
        if (int(out.size()) == lines - 1) {
            // The last line allowed takes the rest, cut with an ellipsis when too long.
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        // Trimming removes the space at which the line was broken; it would otherwise shift
        // centred text.
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

void TopBar::_refreshLang() {
    auto& s = AppSettings::instance();
    // Stays in place when the current language code has no entry among the labels.
    QString shortLabel = QStringLiteral("DE");
    for (const auto& [code, label] : AppSettings::langLabels())
        if (code == s.lang()) shortLabel = QString::fromStdString(label);
    _lang->setText(shortLabel);
    _lang->setToolTip(zelvori::tr("set.language", "Sprache"));
    auto* menu = new QMenu(_lang);
    menu->setObjectName(QStringLiteral("langMenuPopup"));
    const auto offered = s.menuLanguages();
    for (const auto& [code, label] : AppSettings::langLabels()) {
        // Walking all labels and skipping those not offered keeps the menu in the order of
        // langLabels, whatever order menuLanguages has.
        if (std::find(offered.begin(), offered.end(), code) == offered.end()) continue;
        QAction* a = menu->addAction(QString::fromStdString(label));
        a->setCheckable(true);
        a->setChecked(code == s.lang());
        a->setData(QString::fromStdString(code));
        // The lambda runs long after this loop, so it needs its own copy of the code and not a
        // reference into the list.
        const std::string c = code;
        QPointer<TopBar> self(this);
        connect(a, &QAction::triggered, this, [self, c] {
            AppSettings::instance().setLang(c);
            if (self) [[maybe_unused]] auto t = maybeShowTranslationNotice(self);
        });
    }
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 6px 24px; }"));
    // setMenu does not take ownership, so the old menu would otherwise live on as a child of the
    // button with each refresh. It is deleted later and not at once because one of its actions may
    // still be on the call stack.
    if (QMenu* old = _lang->menu()) old->deleteLater();
    _lang->setMenu(menu);
}

}  // namespace zelvori
