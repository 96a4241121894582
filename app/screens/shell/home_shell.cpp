/*
 * Holds the main window's content: top bar, tab navigation or work page, and the stack of pages
 * over them. _build makes the whole root anew from the session's role, the settings, the width and
 * the chosen tab; other methods change one of these and then ask for a rebuild, at once or through
 * the event loop. _followSession swaps the repository when the session changes and closes whatever
 * still holds the old one. _onRepo handles the chime and the leave badges without a rebuild. Links
 * from the platform arrive through a handler that the destructor takes off again.
 */
#include "screens/shell/home_shell.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/field_guard.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/sound.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/shell/account_view.h"
#include "screens/shell/more_screen.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/shell/shell_rules.h"
#include "screens/shell/shell_entry.h"
#include "screens/shell/top_bar.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori {

namespace {

// One tab that is always known by name: its key, the translation key with the German or shared
// fallback label, and the icon name.
struct TabInfo {
    const char* key;
    const char* labelKey;
    const char* label;
    const char* icon;
};
const TabInfo kFixedTabs[] = {
    {"home", "nav.home", "Home", "dashboard"},
    {"dogs", "nav.dogs", "Hunde", "pets"},
    {"training", "nav.training", "Training", "run"},
    {"kennel", "nav.kennel", "Kennel", "home_work"},
    {"more", "nav.more", "Mehr", "menu"},
};

// Null tells the caller that the key is not a built-in tab, which _buildTabs takes as a pinned
// module. A found pointer stays valid, as the table is static.
const TabInfo* fixedTab(const std::string& key) {
    for (const auto& t : kFixedTabs)
        if (key == t.key) return &t;
    return nullptr;
}

// The icon with a red count bubble at its upper right.
QPixmap withBadge(QPixmap icon, int count) {
    if (count < 1) return icon;
    {
    // The inner block ends the painter before the pixmap is returned; a pixmap should not be
    // handed on while it is being painted.
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = QString::number(count);
    QFont f;
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    // The bubble is at least 13 wide and otherwise the text plus 6: a text 5 wide gives 13, one 11
    // wide gives 17.
    const int w = std::max(13, QFontMetrics(f).horizontalAdvance(text) + 6);
    // The right edge stays at 26 whatever the width, so a longer number grows to the left: x is 13
    // for a width of 13 and 9 for 17.
    const QRectF box(24 - w + 2, -1, w, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE0715A));
    p.drawRoundedRect(box, 6.5, 6.5);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
    }
    return icon;
}

}  // namespace

HomeShell::HomeShell(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("homeShell"));
    // Pages other screens open over this session's repository get the session too.
    setActiveSession(&session);
    _chime = [] { [[maybe_unused]] auto t = playNotifySound(); };
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _pages = new PageStack(this);
    col->addWidget(_pages);
    // Taken before _build, which chooses rail or bottom bar and the tab keys by it; resizeEvent
    // later compares against it.
    _wide = width() >= kWideWidth;

    _watch(session.repo());  // the messages present at start never sound
    connect(&session, &Session::changed, this, &HomeShell::_followSession);
    QPointer<HomeShell> self(this);
    watchSettings(this, [self] {
        if (self) self->_onSettings();
    });
    _build();
    // The first link is asked for from the event loop, so that _onLink cannot run before the
    // constructor has finished.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_listenLinks();
    });
}

HomeShell::~HomeShell() {
    // Another shell may have set its own session by now; only this shell's own entry is cleared.
    if (activeSession() == &_session) setActiveSession(nullptr);
    if (_linksListening)
        if (auto* m = platformMessenger()) m->setAppHandler(engine::kDeepLinksChannel, {});
}

// Null when the tab is not part of the current build, for example in work mode, where no buttons
// exist.
QToolButton* HomeShell::tabButton(const std::string& key) const {
    for (const auto& [k, b] : _buttons)
        if (k == key) return b;
    return nullptr;
}

// Rebuilds before it returns, so it must not be called from a signal of a widget inside the root;
// tab buttons go through _scheduleRebuild instead.
void HomeShell::selectTab(const std::string& key) {
    _tab = key;
    rebuild();
}

void HomeShell::rebuild() {
    // Cleared first, so a rebuild still queued by _scheduleRebuild finds its work done and does
    // nothing.
    _rebuildPending = false;
    _build();
}

void HomeShell::_onSettings() {
    // The shell stays: the bar and the tabs are built with the new texts and
    // pins, the open tab page and the pages above it are kept with their input.
    _keepPage = true;
    rebuild();
    _keepPage = false;
    // Screens that follow the repository rebuild their content on its
    // notification: that gives them the new language, units and colours.
    if (_repo) {
        // This also reaches _onRepo; with no new messages that only refreshes the badges.
        emit _repo->changed();
        Changes everything;
        everything.all = true;
        emit _repo->changes(everything);
    }
}

// Several requests in one turn of the event loop become one rebuild. The delay also lets the
// button or page that asked return from its signal before it is replaced.
void HomeShell::_scheduleRebuild() {
    if (_rebuildPending) return;
    _rebuildPending = true;
    QPointer<HomeShell> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_rebuildPending) self->rebuild();
    });
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kWideWidth;
    if (_topBar) _topBar->setWindowWidth(event->size().width());
    // Only crossing kWideWidth changes the layout; any other resize just tells the top bar its new
    // width.
    if (wide != _wide) {
        _wide = wide;
        if (isVisible()) {
            _scheduleRebuild();
            return;
        }
        // The window's size arrives before its first frame: the bar is laid out
        // for it now and the page kept, so opening shows one layout and builds
        // the home page once.
        _keepPage = true;
        rebuild();
        _keepPage = false;
    }
}

void HomeShell::_build() {
    // Remembers the name and contact this build shows, so _followSession can tell later whether
    // they have changed.
    _builtMember = _memberShown();
    const Role role = _session.role();
    const bool canBreed = _session.membership() && _session.membership()->canBreed();
    const auto modules = shell::moduleKeys(role, canBreed);
    _keys = shell::tabKeys(role, _wide, modules, AppSettings::instance().pinned());
    _index = shell::selectTab(_keys, _tab);
    _inWork = shell::workModeOn(role, _work, AppSettings::instance().startMode());

    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("shellMain"));
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _topBar = new TopBar(_session.repo(), root);
    // Before the first layout the width can be 0; the bar then starts from 1024 and resizeEvent
    // corrects it.
    _topBar->setWindowWidth(width() > 0 ? width() : 1024);
    col->addWidget(_topBar);
    // The buttons belong to the old root; _navButton fills the list again during this build.
    _buttons.clear();
    // A settings change keeps the page shown, unless the tab or mode changed with it.
    const std::string pageKey = _inWork ? std::string("work:") : _tab;
    // The old page is reused only when the caller asked for it, it still exists and it shows the
    // same tab or mode. The "more" page is made anew even then.
    _kept = _keepPage && _page && pageKey == _pageKey && pageKey != "more" ? _page : nullptr;
    _page = nullptr;
    _pageKey = pageKey;
    // A kept page moves from the old root into the new one here. This must come before setRoot, or
    // the page could go away together with the old root.
    col->addWidget(_inWork ? _buildWork() : _buildTabs(), 1);
    _kept = nullptr;
    _pages->setRoot(root);
    _refreshLeaveBadges();
}

QWidget* HomeShell::_buildWork() {
    ScreenArgs args{&_session, _session.repo()};
    QPointer<HomeShell> self(this);
    args.callbacks["exit"] = [self] {
        if (!self) return;
        self->_work = false;
        // Leaving work mode opens the first tab of the last build, or "home" when there was none.
        self->_tab = self->_keys.empty() ? std::string("home") : self->_keys.front();
        self->_scheduleRebuild();
    };
    args.callbacks["settings"] = [self] {
        if (!self) return;
        pushPage(self->_pages->root(), titledPage("nav.backup", "Einstellungen", new AccountView(self->_session)));
    };
    // _kept is set only if the work page was already showing, so it is never a tab's page.
    _page = _kept ? _kept.data() : buildFeatureScreen("WorkScreen", args, zelvori::tr("wk.title", "Mein Arbeitsplatz"));
    return _page;
}

QWidget* HomeShell::_tabBody(const std::string& key) {
    ScreenArgs args{&_session, _session.repo()};
    QPointer<HomeShell> self(this);
    if (key == "home") {
        // Without this callback the home page is given no way into work mode, so roles that may
        // not use it are not handed one.
        if (shell::canWorkMode(_session.role()))
            args.callbacks["work"] = [self] {
                if (!self) return;
                self->_work = true;
                self->_scheduleRebuild();
            };
        args.callbacks["dogs"] = [self] {
            if (!self) return;
            self->_tab = "dogs";
            self->_scheduleRebuild();
        };
        return buildFeatureScreen("DashboardScreen", args, zelvori::tr("nav.home", "Home"));
    }
    if (key == "dogs") return buildFeatureScreen("DogsScreen", args, zelvori::tr("nav.dogs", "Hunde"));
    if (key == "training") {
        args.params["mode"] = "all";
        return buildFeatureScreen("TrainingHub", args, zelvori::tr("nav.training", "Training"));
    }
    if (key == "kennel") return buildFeatureScreen("KennelScreen", args, zelvori::tr("nav.kennel", "Kennel"));
    if (key == "more") {
        Session* session = &_session;
        // The factory captures the session, not the shell, and makes a new account view on each
        // call.
        return new MoreScreen(_session, [session] { return new AccountView(*session); });
    }
    // rfind with position 0 tests for the prefix: "mod_staff" is matched with the pinnable module
    // whose key is "staff".
    if (key.rfind("mod_", 0) == 0) {
        for (auto& m : pinnableModules(_session))
            if ("mod_" + m.key == key) return m.page(false);
    }
    // Other keys, and a module key that is no longer pinnable, are looked up in the registry under
    // the key itself, which also serves as title.
    return buildFeatureScreen(key, args, QString::fromStdString(key));
}

QIcon HomeShell::_tabIcon(const std::string& key, const std::string& icon, bool selected) const {
    const auto& c = ZelvColors::of(this);
    const QColor color = selected ? c.accent : c.muted;
    int count = 0;
    // Only managers see the number of open leave requests, on the "more" tab and on the pinned
    // staff module; elsewhere count stays 0 and withBadge returns the plain icon.
    if (_repo && isManager(_session.role()) && (key == "more" || key == "mod_staff"))
        count = shell::openLeaveCount(_repo->collection("leaveRequests"));
    QIcon out;
    // One pixmap for normal and one for double-density screens; Qt picks the fitting one.
    for (qreal dpr : {1.0, 2.0}) out.addPixmap(withBadge(zelvIconPixmap(icon, color, 24, dpr), count));
    return out;
}

// Tries sizes from the largest down, and at each size one line before two. A label is therefore
// split at a larger size rather than shrunk to stay on one line.
RailLabel fitRailLabel(const QString& label, const QFont& font, int width) {
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int px = kRailLabelPx; px >= kRailLabelMinPx; --px) {
        QFont f(font);
        f.setPixelSize(px);
        f.setBold(true);  // the chosen tab's label is bold: it must fit too
        const QFontMetrics fm(f);
        if (fm.horizontalAdvance(label) <= width) return {label, px};
        // Two lines, split at the blank that leaves the wider line narrowest.
        int best = -1, bestWidth = width + 1;
        // Starts at 1 so both lines get a word; a single word has no split and can only shrink.
        for (int i = 1; i < words.size(); ++i) {
            const int w = std::max(fm.horizontalAdvance(words.mid(0, i).join(QLatin1Char(' '))),
                                   fm.horizontalAdvance(words.mid(i).join(QLatin1Char(' '))));
            if (w < bestWidth) best = i, bestWidth = w;
        }
        if (best > 0 && bestWidth <= width)
            return {words.mid(0, best).join(QLatin1Char(' ')) + QLatin1Char('\n') + words.mid(best).join(QLatin1Char(' ')), px};
    }
    // Reached when nothing fits even at the smallest size: the label comes back whole, on one
    // line.
    return {label, kRailLabelMinPx};
}

QToolButton* HomeShell::_navButton(const std::string& key, const std::string& icon, const QString& label, bool rail) {
    auto* b = new QToolButton();
    b->setObjectName(QStringLiteral("tab_") + QString::fromStdString(key));
    // In the rail a long label takes two lines or a smaller size, never an ellipsis.
    const RailLabel fit = rail ? fitRailLabel(label, b->font(), kRailWidth - 2 * kRailPadding - 4) : RailLabel{label, kRailLabelPx};
    b->setText(literalAmpersands(fit.text));
    b->setToolTip(label);
    b->setCheckable(true);
    // The buttons are in no group. A click toggles only its own button, and the rebuild it
    // schedules then makes all of them with the right state.
    b->setChecked(key == _tab);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(24, 24));
    b->setIcon(_tabIcon(key, icon, key == _tab));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(rail ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto& c = ZelvColors::of(this);
    QColor pill = c.accent;
    // 0.18 of 255 is about 46, the alpha written in the style sheet below.
    pill.setAlphaF(0.18);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-radius: 12px; padding: 6px %7px; font-size: %8px; }"
                                    "QToolButton:checked { color: %2; font-weight: 700; background: rgba(%3,%4,%5,46); }"
                                    "QToolButton:hover { background: %6; }")
                         .arg(c.muted.name(), c.text.name())
                         .arg(pill.red())
                         .arg(pill.green())
                         .arg(pill.blue())
                         .arg(c.surface2.name())
                         .arg(kRailPadding)
                         .arg(fit.px));
    if (rail) b->setFixedWidth(kRailWidth);
    QPointer<HomeShell> self(this);
    const std::string k = key;
    connect(b, &QToolButton::clicked, this, [self, k] {
        if (!self) return;
        self->_tab = k;
        self->_scheduleRebuild();
    });
    // Kept under its key so that tabButton and the badge refresh can find the button without a
    // rebuild.
    _buttons.emplace_back(key, b);
    return b;
}

QWidget* HomeShell::_buildTabs() {
    // Labels and icons of the tabs of this build.
    _tabIcons.clear();
    std::vector<std::pair<std::string, QString>> labels;
    std::vector<ModuleEntry> modules;
    for (const auto& key : _keys) {
        if (const TabInfo* t = fixedTab(key)) {
            _tabIcons.emplace_back(key, t->icon);
            labels.emplace_back(key, zelvori::tr(t->labelKey, t->label));
        } else {
            // The modules are fetched when the first pinned key turns up, so a bar of built-in
            // tabs never asks for them.
            if (modules.empty()) modules = pinnableModules(_session);
            for (const auto& m : modules)
                if ("mod_" + m.key == key) {
                    _tabIcons.emplace_back(key, m.icon);
                    labels.emplace_back(key, m.label);
                }
        }
    }
    _page = _kept ? _kept.data() : _tabBody(_tab);
    // A screen that named itself keeps its name; the others can be found as "tabPage".
    _page->setObjectName(_page->objectName().isEmpty() ? QStringLiteral("tabPage") : _page->objectName());

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("shellBody"));
    const auto& c = ZelvColors::of(this);
    if (_wide) {
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The rail scrolls up and down, so tabs stay reachable in a low window.
        auto* scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("navRail"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedWidth(104);
        auto* rail = new QWidget();
        rail->setObjectName(QStringLiteral("navRailContent"));
        rail->setStyleSheet(QStringLiteral("QWidget#navRailContent { background: %1; }").arg(c.surface.name()));
        auto* rc = new QVBoxLayout(rail);
        rc->setContentsMargins(8, 12, 8, 12);
        rc->setSpacing(6);
        for (size_t i = 0; i < _keys.size(); ++i) rc->addWidget(_navButton(_keys[i], _tabIcons[i].second, labels[i].second, true), 0, Qt::AlignHCenter);
        rc->addStretch(1);
        scroll->setWidget(rail);
        row->addWidget(scroll);
        auto* line = new QFrame(body);
        line->setFixedWidth(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(c.border.name()));
        row->addWidget(line);
        _page->setParent(body);
        row->addWidget(_page, 1);
    } else {
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        // In the narrow layout the page comes first and takes all spare height, with the bar below
        // it.
        _page->setParent(body);
        col->addWidget(_page, 1);
        auto* bar = new QFrame(body);
        bar->setObjectName(QStringLiteral("navBar"));
        bar->setStyleSheet(QStringLiteral("QFrame#navBar { background: %1; border-top: 1px solid %2; }").arg(c.surface.name(), c.border.name()));
        auto* bc = new QHBoxLayout(bar);
        bc->setContentsMargins(6, 6, 6, 6);
        bc->setSpacing(4);
        for (size_t i = 0; i < _keys.size(); ++i) bc->addWidget(_navButton(_keys[i], _tabIcons[i].second, labels[i].second, false));
        col->addWidget(bar);
    }
    return body;
}

void HomeShell::_refreshLeaveBadges() {
    for (const auto& [key, icon] : _tabIcons) {
        if (key != "more" && key != "mod_staff") continue;
        // After a switch to work mode _tabIcons still lists the last tabs while _buttons is empty,
        // so a missing button is normal here.
        if (QToolButton* b = tabButton(key)) b->setIcon(_tabIcon(key, icon, key == _tab));
    }
}

// Moves this shell from one repository to another; null only lets go of the old one. Connections
// of other receivers to the old repository are not touched. The direct call of _onRepo takes stock
// of the messages already there.
void HomeShell::_watch(DogRepository* repo) {
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    _repo = repo;
    if (_repo) {
        connect(_repo, &DogRepository::changed, this, &HomeShell::_onRepo);
        _onRepo();
    }
}

std::string HomeShell::_memberShown() const {
    const auto& m = _session.membership();
    // The separator keeps the two fields apart: name "ab" with contact "c" must not equal "a" with
    // "bc".
    return m ? m->name + '\x1e' + m->contact : std::string();
}

void HomeShell::_followSession() {
    // The one place that follows the session: pages take its repository and
    // role when they are made and are made anew here (or closed) when they change.
    DogRepository* now = _session.repo();
    // The old repository still exists while the session tells of the change
    // (it goes when the event loop comes round), so the pointers can be compared.
    if (now == _repo.data()) {
        // Same rights, another name or contact: the body shows them built anew; pages over it stay.
        if (now && _memberShown() != _builtMember) rebuild();
        return;
    }
    _pages->popToFirst();  // open pages hold the old repository
    // Own windows and dialogs are not on the page stack, so popping does not reach them; they are
    // closed before the new repository is taken up.
    closeOwnPageWindows();
    closeDialogsOver(window());
    if (!now) {
        // Signed out or being replaced: nothing may keep showing the old one.
        _watch(nullptr);
        // A rebuild may still be queued; with the flag cleared it does nothing and cannot bring
        // tabs back for a session without a repository.
        _rebuildPending = false;
        // The pointers are dropped before setRoot replaces the widgets they point to.
        _topBar = nullptr;
        _page = nullptr;
        _buttons.clear();
        _tabIcons.clear();
        _pages->setRoot(new QWidget());
        return;
    }
    // The new repository holds what the old one held: only messages it
    // brought in since count as new.
    _watch(now);
    rebuild();  // tabs, work mode and top bar of the role the session has now
}

void HomeShell::_onRepo() {
    if (!_repo) return;
    const DocMap& messages = _repo->collection("messages");
    // The earlier ids are copied before being overwritten. The new set is stored whether or not a
    // sound plays, so a message rings at most once, and turning the sound on later does not ring
    // for old ones.
    const auto before = _seenMessages;
    _seenMessages = shell::idsOf(messages);
    if (shell::newMessageForMe(before, messages, _repo->uid()) && AppSettings::instance().notifySound() && _chime) _chime();
    _refreshLeaveBadges();
}

void HomeShell::_listenLinks() {
    engine::Messenger* messenger = platformMessenger();
    // Without a messenger _linksListening stays false, and the destructor leaves the channel
    // alone.
    if (!messenger) return;
    QPointer<HomeShell> self(this);
    // The link that started the app has to be asked for; later ones come through the handler
    // below. A failed, empty or non-text answer is ignored.
    auto first = [](QPointer<HomeShell> self) -> QCoro::Task<> {
        auto r = co_await callPlatform(engine::kDeepLinksChannel, "getInitialLink");
        if (!self || !r.ok()) co_return;
        if (r.value.is_string() && !r.value.get<std::string>().empty()) self->_onLink(r.value.get<std::string>());
    };
    [[maybe_unused]] auto t = first(self);
    messenger->setAppHandler(engine::kDeepLinksChannel, [self](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        if (method == "onLink" && self) {
            const engine::Value* link = args.is_object() && args.contains("link") ? &args["link"] : nullptr;
            if (link && link->is_string()) self->_onLink(link->get<std::string>());
        }
        // Replies to unknown methods and after the shell is gone too, so the caller is not left
        // waiting.
        if (reply) reply(nullptr, {});
    });
    _linksListening = true;
}

void HomeShell::_onLink(const std::string& link) {
    ScreenArgs args{&_session, _session.repo()};
    args.params["link"] = link;
    // The link is passed on unread; the action registered under this name has to judge it.
    runFeatureAction("equipmentLink", this, args);
}

}  // namespace zelvori

namespace zelvori {

// Answers with the object itself if it is a session, else with the first one among all its
// descendants, or null.
Session* childSession(QObject& root) {
    if (auto* s = qobject_cast<Session*>(&root)) return s;
    return root.findChild<Session*>();
}

// The parent owns the shell; without one the caller must delete it.
QWidget* makeHomeShell(Session& session, QWidget* parent) { return new HomeShell(session, parent); }

}  // namespace zelvori
