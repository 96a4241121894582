/*
 * Builds the training area as a tabbed page whose tabs create their content when first shown, or
 * as one bare page when the mode asks for a single part. The constructor settles the role flags,
 * then hands page builders to _lazyTabs, which runs the first at once and the others when their
 * tab is selected. The team list stacks collapsible cards made by section, whose titles retitled
 * keeps in the current language. A track request arrives through TrackSwitcher, which selects the
 * tab at index 1, so the order of the tabs matters.
 */
#include "screens/training/training_hub.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/page_registry.h"
#include "screens/training/plan_editor.h"
#include "screens/training/team_graphic.h"
#include "screens/training/teams_screen.h"
#include "screens/training/training_screen.h"
#include "training/track_request.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// The icon in this colour of the theme shown, drawn again when the theme changes.
QLabel* hubIconLabel(const char* icon, QColor ZelvColors::*role, int size, QWidget* parent) {
    // The colour comes as a pointer to a member and is looked up in the current theme on each
    // redraw; a stored QColor would keep the old theme's value.
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    followSettings(l, [l, icon, role, size] { l->setPixmap(zelvIconPixmap(icon, ZelvColors::of().*role, size, l->devicePixelRatioF())); });
    return l;
}

// The section's title in the current language, now and after every change of it.
QWidget* retitled(QWidget* card, const char* key, const char* fallback) {
    // Finds the label by the object name that section gives it, so the two must agree. Callers can
    // pass section an empty title, because the text is set here.
    if (auto* title = card->findChild<QLabel*>(QStringLiteral("sectionTitle")))
        followSettings(title, [title, key, fallback] { title->setText(zelvori::tr(key, fallback)); });
    return card;
}

}  // namespace

// Builds a card from a checkable header button and a body whose visibility follows the checked
// state. A leading widget takes the place of the icon, which is then not drawn. The action sits
// left-aligned above the body, so folding the card hides both; either may be null. The card is
// returned without a parent, so the caller has to put it into a layout or own it.
QWidget* section(const std::string& key, const char* icon, const QString& title, QWidget* body, QWidget* action,
                 QWidget* leading, bool open) {
    auto* card = new QFrame;
    // The key makes the card's name distinct, for instance train_plans for "plans", while the
    // parts inside carry the same fixed names in every card.
    card->setObjectName(QStringLiteral("train_") + qs(key));
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 6, 12, 10);
    col->setSpacing(6);

    auto* header = new QPushButton(card);
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setFlat(true);
    header->setCheckable(true);
    header->setChecked(open);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; padding: 0; }"));
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the minimum height is what gives the row its room.
    header->setMinimumHeight(40);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    if (leading) {
        leading->setParent(header);
        row->addWidget(leading, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(hubIconLabel(icon, &ZelvColors::accent2, 22, header), 0, Qt::AlignVCenter);
    }
    auto* heading = new QLabel(title, header);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    row->addWidget(heading, 1);
    auto* arrow = new QLabel(header);
    arrow->setObjectName(QStringLiteral("sectionArrow"));
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    col->addWidget(header);

    auto* inner = new QWidget(card);
    inner->setObjectName(QStringLiteral("sectionBody"));
    auto* innerCol = new QVBoxLayout(inner);
    innerCol->setContentsMargins(0, 0, 0, 0);
    innerCol->setSpacing(8);
    if (action) innerCol->addWidget(action, 0, Qt::AlignLeft);
    if (body) innerCol->addWidget(body);
    col->addWidget(inner);

    auto show = [inner, arrow](bool on) {
        inner->setVisible(on);
        arrow->setText(on ? QStringLiteral("▴") : QStringLiteral("▾"));
    };
    // setChecked ran before the connection below exists, so the first state of body and arrow has
    // to be applied by hand.
    show(open);
    QObject::connect(header, &QPushButton::toggled, inner, show);
    return card;
}

// The switcher is a child of onScreen and ends with it, which also drops its connection to the
// shared request object. The creator therefore need not keep the pointer.
TrackSwitcher::TrackSwitcher(QTabWidget* tabs, QWidget* onScreen) : QObject(onScreen), _tabs(tabs), _onScreen(onScreen) {
    setObjectName(QStringLiteral("trackSwitcher"));
    connect(&training::trackRequest(), &training::TrackRequest::changed, this, &TrackSwitcher::_go);
}

// Does nothing when the change left no request, when the page is not visible, or when there is no
// second tab. The request itself is left in place. Selecting index 1 also builds that tab's
// content if it was not opened before.
void TrackSwitcher::_go() {
    if (!training::trackRequest().value()) return;
    if (!_tabs || !_onScreen || !_onScreen->isVisible() || _tabs->count() < 2) return;
    _tabs->setCurrentIndex(1);
}

// Teams mode shows the team list alone, and gps mode shows tracking alone to field roles;
// everything else gets tabs. A gps hub without the field role falls through to the tabs and gets
// just the team list there.
TrainingHub::TrainingHub(Session& session, std::string mode, QWidget* parent)
    : QWidget(parent), _session(&session), _repo(session.repo()), _mode(std::move(mode)) {
    setObjectName(QStringLiteral("trainingHub"));
    const Role role = session.role();
    // Both flags must be set before the first page is built, because the build steps read them. A
    // manager counts as field: the tabs are then team list 0, tracking 1, done 2 and week 3, while
    // a field role that is not manager ends at 2.
    _manager = isManager(role);
    _field = _manager || isField(role);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    if (_mode == "teams") {
        outer->addWidget(_buildTeamList());
        return;
    }
    if (_mode == "gps" && _field) {
        outer->addWidget(_buildTracking());
        return;
    }
    // pages and names must grow in the same order, one entry per tab, because titles are matched
    // to tabs by index when the settings change.
    std::vector<std::pair<QString, std::function<QWidget*()>>> pages;
    // The tab titles' keys, in tab order: the tab bar stays while its pages rebuild.
    std::vector<std::pair<const char*, const char*>> names = {{"nav.team", "Vurizaz"}};
    QPointer<TrainingHub> self = this;
    pages.emplace_back(zelvori::tr("nav.team", "Vurizaz"), [self] { return self->_buildTeamList(); });
    if (_field) {
        names.insert(names.end(), {{"nav.tracking", "Tracking"}, {"nav.done_tab", "Absolviert"}});
        pages.emplace_back(zelvori::tr("nav.tracking", "Tracking"), [self] { return self->_buildTracking(); });
        pages.emplace_back(zelvori::tr("nav.done_tab", "Absolviert"), [self]() -> QWidget* {
            // This runs when the tab is first opened, which can be long after construction, so
            // session and repository are checked again. An empty widget stands in if either is
            // gone.
            if (!self->_session || !self->_repo) return new QWidget;
            return new TrainingScreen(*self->_session, "done", false, false);
        });
    }
    if (_manager) names.emplace_back("week.tab", "Woche");
    if (_manager)
        pages.emplace_back(zelvori::tr("week.tab", "Woche"), [self]() -> QWidget* {
            ScreenArgs args{self->_session.data(), self->_repo.data()};
            return buildFeatureScreen("WeekPlanScreen", args, zelvori::tr("week.tab", "Woche"));
        });
    _tabs = _lazyTabs(pages, "hubTabs");
    // The names are captured by copy, since the local vector ends with the constructor while this
    // callback runs later.
    watchSettings(_tabs, [tabs = _tabs, names] {
        for (int i = 0; i < tabs->count() && i < static_cast<int>(names.size()); ++i)
            tabs->setTabText(i, zelvori::tr(names[i].first, names[i].second));
    });
    // Created with the page, before the tracking tab's content, so it sees a request first.
    if (_field) new TrackSwitcher(_tabs, this);
    outer->addWidget(_tabs);
}

// Returns an empty list in the modes that show a single page, as the constructor returns there
// before creating the tabs.
QStringList TrainingHub::tabLabels() const {
    QStringList out;
    if (_tabs)
        for (int i = 0; i < _tabs->count(); ++i) out << _tabs->tabText(i);
    return out;
}

// Gives each tab an empty holder and runs its builder the first time the tab becomes current. A
// builder that returns null leaves the holder empty and is not tried again.
QTabWidget* TrainingHub::_lazyTabs(const std::vector<std::pair<QString, std::function<QWidget*()>>>& pages,
                                   const char* name) {
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QLatin1String(name));
    tabs->setDocumentMode(true);
    tabs->setUsesScrollButtons(true);
    tabs->tabBar()->setExpanding(false);
    // Shared ownership keeps the builders alive in the signal connection after this method
    // returns.
    auto builders = std::make_shared<std::vector<std::function<QWidget*()>>>();
    for (const auto& [label, build] : pages) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("tabHolder"));
        auto* col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(holder, label);
        builders->push_back(build);
    }
    auto ensure = [tabs, builders](int index) {
        if (index < 0 || index >= static_cast<int>(builders->size()) || !(*builders)[index]) return;
        // The builder is taken out and its slot cleared before it runs, so a tab change during the
        // build cannot create the same page twice.
        auto build = std::move((*builders)[index]);
        (*builders)[index] = nullptr;
        QWidget* holder = tabs->widget(index);
        if (QWidget* content = build()) holder->layout()->addWidget(content);
    };
    connect(tabs, &QTabWidget::currentChanged, tabs, ensure);
    // Adding the first tab made it current before the signal was connected, so its page is built
    // here. Without any tabs the index is -1 and ensure returns.
    ensure(tabs->currentIndex());
    return tabs;
}

// Managers get an inner pair of tabs, where the live map is built when first selected; others get
// the tracking screen directly and _trackingTabs is not set.
QWidget* TrainingHub::_buildTracking() {
    Session* s = _session.data();
    DogRepository* repo = _repo.data();
    auto tracking = [s, repo]() -> QWidget* {
        return buildFeatureScreen("TrackingScreen", ScreenArgs{s, repo}, zelvori::tr("nav.tracking", "Tracking"));
    };
    if (!_manager) return tracking();
    auto live = [s, repo]() -> QWidget* {
        return buildFeatureScreen("LiveMapScreen", ScreenArgs{s, repo}, zelvori::tr("live.title", "Live-Karte"));
    };
    _trackingTabs = _lazyTabs({{zelvori::tr("nav.tracking", "Tracking"), tracking}, {zelvori::tr("live.title", "Live-Karte"), live}},
                              "trackingTabs");
    return _trackingTabs;
}

QWidget* TrainingHub::_buildTeamList() {
    Session* s = _session.data();
    DogRepository* repo = _repo.data();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("teamListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("teamList"));
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);
    _teamList = inner;
    scroll->setWidget(inner);
    // Without a repository the caller still gets a valid, empty scroll area to place in its
    // layout.
    if (!repo) return scroll;
    QPointer<TrainingHub> self = this;

    if (_manager && _mode != "teams") {
        auto* entry = new QPushButton;
        entry->setObjectName(QStringLiteral("opsEntry"));
        entry->setProperty("card", true);
        entry->setCursor(Qt::PointingHandCursor);
        // As with the section header, the height has to be set because the button does not measure
        // the layout inside it.
        entry->setMinimumHeight(64);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        row->addWidget(hubIconLabel("date_range", &ZelvColors::accent2, 26, entry), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(entry);
        followSettings(title, [title] { title->setText(zelvori::tr("ops.title", "Einsatzplan")); });
        title->setObjectName(QStringLiteral("opsTitle"));
        QFont f = title->font();
        f.setPixelSize(16);
        f.setBold(true);
        title->setFont(f);
        texts->addWidget(title);
        auto* sub = new QLabel(entry);
        followSettings(sub, [sub] { sub->setText(zelvori::tr("ops.sub", "Touren und Trainings der nächsten Tage je Guide")); });
        sub->setObjectName(QStringLiteral("opsSub"));
        sub->setProperty("muted", true);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(hubIconLabel("chevron", &ZelvColors::muted, 20, entry), 0, Qt::AlignVCenter);
        connect(entry, &QPushButton::clicked, this, [self] {
            if (!self || !self->_repo) return;
            openPage(self, "OpsPlanScreen", *self->_repo, Doc::object(), zelvori::tr("ops.title", "Einsatzplan"));
        });
        col->addWidget(entry);
    }

    if (_field && _mode != "teams") {
        auto* plan = styledButton(QString(), kFilled);
        followSettings(plan, [plan] {
            plan->setText(zelvori::tr("section.plan_training", "Training planen"));
            plan->setIcon(zelvIcon("add", ZelvColors::of().onAccent(), 18));
        });
        plan->setObjectName(QStringLiteral("planButton"));
        connect(plan, &QPushButton::clicked, this, [self] {
            if (!self || !self->_repo) return;
            [[maybe_unused]] auto t = openPlanEditor(self, self->_repo.data(), training::PlanPresets{});
        });
        // The tours mode has its effect here, as an argument to the planned list; the constructor
        // gives it the ordinary tabs.
        auto* list = new TrainingScreen(*s, "planned", true, _mode == "tours");
        col->addWidget(retitled(section("plans", "event", QString(), list, plan), "section.planned_list", "Geplante Trainings & Touren"));
    }

    auto* teams = new TeamsScreen(*repo, _mode == "teams");
    // This card starts folded, and the TeamIcon passed as leading widget is shown instead of the
    // named icon.
    col->addWidget(retitled(section("teams", "team_dogs", QString(), teams, nullptr, new TeamIcon, false), "section.templates",
                            "Gespeicherte Aufstellungen (Vorlagen)"));
    // The stretch takes up spare height, so the cards stay at the top when the list is shorter
    // than the view.
    col->addStretch(1);
    return scroll;
}

}  // namespace zelvori::screens
