// The one place where the app's screens get their names. Screens whose area
// is not built yet are not registered here: the registry shows a titled
// placeholder for them.
#include "register_screens.h"

#include "core/doc.h"
#include "core/doc_id.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/settings_watch.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/backup/backup_block.h"
#include "screens/breeding/breeding_profile_card.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/pedigree_view.h"
#include "screens/calendar/calendar_screen.h"
#include "screens/contacts/contacts_screen.h"
#include "screens/common/page_registry.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dogs/dog_detail.h"
#include "screens/dogs/dog_form.h"
#include "screens/dogs/dogs_screen.h"
#include "screens/dogs/memorial_screen.h"
#include "screens/emergency/emergency_screen.h"
#include "screens/equipment/equipment_screen.h"
#include "screens/equipment/stock_screen.h"
#include "screens/handover/handover_screen.h"
#include "screens/health/care_entry.h"
#include "screens/health/health_section.h"
#include "screens/kennel/kennel_screen.h"
#include "screens/planner/ops_plan_screen.h"
#include "screens/races/races_screen.h"
#include "screens/startup/dpa_screen.h"
#include "screens/startup/rejected_screen.h"
#include "screens/startup/safety_notice.h"
#include "screens/staff/leave_inbox_screen.h"
#include "screens/staff/leave_request_dialog.h"
#include "screens/staff/members_screen.h"
#include "screens/staff/my_leave_screen.h"
#include "screens/staff/staff_calendar_screen.h"
#include "screens/history/history_screen.h"
#include "screens/stats/stats_screen.h"
#include "screens/common/leave_guard.h"
#include "screens/tracking/live_map_screen.h"
#include "screens/tracking/tracking_screen.h"
#include "screens/tracking/tracking_service.h"
#include "screens/training/plan_editor.h"
#include "screens/training/plan_view_screen.h"
#include "screens/training/prep_tours.h"
#include "screens/training/run_form.h"
#include "screens/training/teams_screen.h"
#include "screens/training/training_analysis_screen.h"
#include "screens/training/tour_overview_screen.h"
#include "screens/training/training_hub.h"
#include "screens/training/training_screen.h"
#include "screens/training/week_plan_screen.h"
#include "screens/work/messages_screen.h"
#include "screens/work/tasks_screen.h"
#include "screens/work/work_find_screen.h"
#include "screens/work/work_health_screen.h"
#include "screens/work/work_screen.h"

#include <QLabel>
#include <QPointer>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <vector>

namespace zelvori {

namespace {

using screens::BackupBlock;
using screens::CalendarScreen;
using screens::CareEntryScreen;
using screens::DogFormScreen;
using screens::HandoverScreen;
using screens::HealthSection;
using screens::KennelScreen;

DogRepository* repoOf(const ScreenArgs& args) {
    if (args.repo) return args.repo;
    return args.session ? args.session->repo() : nullptr;
}

Role roleOf(const ScreenArgs& args, DogRepository& repo) {
    if (args.session && args.session->membership()) return args.session->role();
    return repo.membership().role;
}

std::optional<std::string> optText(const Doc& params, const char* key) {
    const std::string v = str(params, key);
    if (v.empty()) return std::nullopt;
    return v;
}

// Where the caller wants the screen to bring its own title bar, a titled page
// around it; the list editor's own heading gives way to that bar.
QWidget* framed(QWidget* screen, const ScreenArgs& args, const QString& fallbackTitle, QWidget* parent) {
    if (!args.back) {
        if (parent) screen->setParent(parent);
        return screen;
    }
    QString title = args.title.isEmpty() ? fallbackTitle : args.title;
    if (auto* own = screen->findChild<QLabel*>(QStringLiteral("pageTitle"))) {
        if (args.title.isEmpty() && !own->text().isEmpty()) title = own->text();
        own->hide();
    }
    return titledPage(title, screen, *args.back, parent);
}

// A page titled by its document (a plan's name) keeps that title whatever the caller offers.
// A block made to sit in a host's scrolling page, as a page of its own: it
// scrolls itself, with the page margins; `atTop` keeps a short block at the top.
QScrollArea* paddedScroll(QWidget* block, bool atTop) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(block);
    if (atTop) col->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

QWidget* framedByOwnTitle(QWidget* screen, ScreenArgs args, const QString& title, QWidget* parent) {
    args.title.clear();
    return framed(screen, args, title, parent);
}

std::vector<std::string> textList(const Doc& params, const char* key) {
    std::vector<std::string> out;
    if (params.contains(key) && params[key].is_array())
        for (const auto& v : params[key])
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

}  // namespace

void registerFeatureScreens() {
    // Start-up area: refused writes, the agreement card of the account view, the safety notice dialog.
    registerFeatureScreen("RejectedScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        return repo ? new RejectedScreen(*repo, parent) : nullptr;
    });
    registerFeatureScreen("DpaCard", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session) return nullptr;
        return new DpaCard(*args.session, boolean(args.params, "hideWhenDone"), parent);
    });
    registerFeatureAction("safetyNotice", [](QWidget* context, const ScreenArgs&) { [[maybe_unused]] auto t = showSafetyNotice(context); });

    // The home tab; the shell passes "work" only to roles that may use the work mode.
    registerFeatureScreen("DashboardScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto callback = [&args](const char* name) -> std::function<void()> {
            const auto it = args.callbacks.find(name);
            return it == args.callbacks.end() ? std::function<void()>() : it->second;
        };
        Session* session = args.session && args.session->repo() == repo ? args.session : nullptr;
        return new screens::DashboardScreen(*repo, callback("work"), callback("dogs"), session, parent);
    });
    screens::registerDogsScreens();
    screens::registerDogProfileScreens();
    // One table serves the shell (which frames the memorial itself) and the dog
    // list (which pushes it as a page of its own, so it needs the bar and back arrow).
    registerFeatureScreen("MemorialScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::MemorialScreen(*repo), args, zelvori::tr("mem.title", "Gedenkbereich & Archiv"), parent);
    });

    registerFeatureScreen("KennelScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new KennelScreen(*repo, roleOf(args, *repo)), args, zelvori::tr("nav.kennel", "Kennel"), parent);
    });
    registerFeatureScreen("CalendarScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* screen = new CalendarScreen(*repo, optText(args.params, "openId"), optText(args.params, "day"));
        return framed(screen, args, zelvori::tr("nav.calendar", "Kalender"), parent);
    });
    // The race area: the list opens the race form and the race detail itself.
    registerFeatureScreen("RacesScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::RacesScreen(*repo), args, zelvori::tr("nav.races", "Rennen"), parent);
    });
    // {"tab", "filter"}: the first tab (the overview for any other key) and the breeding dogs' filter.
    registerFeatureScreen("BreedingScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* screen = new screens::BreedingScreen(*repo, str(args.params, "tab", "overview"), str(args.params, "filter", "breeding"));
        return framed(screen, args, zelvori::tr("nav.breeding", "Zucht"), parent);
    });
    // {"dogId", "embedded"}: the dog page's pedigree tab shows the drawn pedigree and the breeding card.
    registerFeatureScreen("PedigreeView", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        const std::string dogId = str(args.params, "dogId");
        if (!repo || dogId.empty()) return nullptr;
        return framed(new screens::PedigreeView(*repo, dogId), args, zelvori::tr("dogtab.pedigree", "Stammbaum"), parent);
    });
    registerFeatureScreen("BreedingProfileCard", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        const std::string dogId = str(args.params, "dogId");
        if (!repo || dogId.empty()) return nullptr;
        return framed(new screens::BreedingProfileCard(*repo, dogId), args, zelvori::tr("br.t.history", "Zuchthistorie"), parent);
    });
    registerFeatureScreen("StatsScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::StatsScreen(*repo), args, zelvori::tr("nav.stats", "Statistik"), parent);
    });
    // {"search"}: the start text of the search; {"itemId"}: only that item (an equipment link's page).
    registerFeatureScreen("EquipmentScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        std::optional<std::string> itemId = optText(args.params, "itemId");
        // An id that cannot name a document matches none rather than being looked up.
        if (itemId && !isValidDocId(*itemId)) itemId = std::string();
        auto* screen = new screens::EquipmentScreen(*repo, qs(str(args.params, "search")), itemId);
        return framed(screen, args, zelvori::tr("nav.equipment", "Equipment"), parent);
    });
    // {"link"}: a link the system handed to the program.
    registerFeatureAction("equipmentLink", [](QWidget* context, const ScreenArgs& args) {
        DogRepository* repo = repoOf(args);
        if (!repo) return;
        [[maybe_unused]] auto t = screens::openEquipmentLink(context, *repo, qs(str(args.params, "link")));
    });
    // Framed, the page's download button moves into the title bar.
    registerFeatureScreen("HistoryScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* screen = new screens::HistoryScreen(*repo);
        QWidget* page = framed(screen, args, zelvori::tr("nav.history", "Verlauf"), parent);
        if (page != screen)
            if (auto* bar = page->findChild<QWidget*>(QStringLiteral("pageBar"), Qt::FindDirectChildrenOnly))
                if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) {
                    screen->exportButton()->setParent(bar);
                    row->addWidget(screen->exportButton());
                    screen->exportButton()->show();
                    screen->header()->hide();
                }
        return page;
    });
    // The consumable stock; the shell, the dashboard and the equipment screen open it as "Lager".
    registerFeatureScreen("StockScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::StockScreen(*repo), args, zelvori::tr("nav.stock", "Lager"), parent);
    });
    registerFeatureScreen("HandoverScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new HandoverScreen(*repo), args, zelvori::tr("nav.handover", "Übergabe"), parent);
    });
    // Embedded it is a block of its host's page (the account view); as a page of
    // its own (the dashboard's warning) it scrolls itself and keeps to the top.
    registerFeatureScreen("BackupBlock", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        BackupBlock* block = nullptr;
        if (args.session) {
            block = new BackupBlock(*args.session);
        } else {
            DogRepository* repo = args.repo;
            if (!repo) return nullptr;
            QPointer<DogRepository> guard = repo;
            block = new BackupBlock([guard]() -> DogRepository* { return guard.data(); });
        }
        if (!args.back) return framed(block, args, {}, parent);
        return framed(paddedScroll(block, true), args, zelvori::tr("nav.backup", "Einstellungen"), parent);
    });
    // {"dogId"}: the dog to change; none for a new dog. The page leaves once saved or left.
    registerFeatureScreen("DogFormScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* form = new DogFormScreen(*repo, roleOf(args, *repo), optText(args.params, "dogId"), parent);
        QObject::connect(form, &DogFormScreen::closed, form, [form] { closePage(form); });
        return form;
    });
    // {"dogIds", "deathDate"}: the dogs to start with and, for a deceased dog, its death day.
    registerFeatureScreen("CareEntryScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        // Brings its own bar with the way back and leaves the stack once saved.
        return new CareEntryScreen(*repo, textList(args.params, "dogIds"), optText(args.params, "deathDate"), parent);
    });
    // {"embedded", "full"}: the saved line-ups; "full" adds each one's open plans.
    // Embedded it is a column for its host's scrolling page; as a page of its own it scrolls itself.
    registerFeatureScreen("TeamsScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* screen = new screens::TeamsScreen(*repo, boolean(args.params, "full"));
        if (!args.back) return framed(screen, args, {}, parent);
        return framed(paddedScroll(screen, false), args, zelvori::tr("section.templates", "Gespeicherte Aufstellungen (Vorlagen)"), parent);
    });
    // {"planId"}: one tour, guide by guide; the title follows the tour's name.
    registerFeatureScreen("TourOverviewScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* screen = new screens::TourOverviewScreen(*repo, str(args.params, "planId"));
        QWidget* page = framedByOwnTitle(screen, args, screen->titleText(), parent);
        if (page != screen)
            if (auto* bar = page->findChild<QWidget*>(QStringLiteral("pageBar"), Qt::FindDirectChildrenOnly))
                if (auto* label = bar->findChild<QLabel*>(QStringLiteral("pageTitle")))
                    QObject::connect(screen, &screens::TourOverviewScreen::titleChanged, label, &QLabel::setText);
        return page;
    });
    // {"planId"}: one training or tour to read; the title follows the plan.
    registerFeatureScreen("PlanViewScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        const std::string planId = str(args.params, "planId");
        auto* screen = args.session && args.session->repo() == repo
                           ? new screens::PlanViewScreen(*args.session, planId)
                           : new screens::PlanViewScreen(*repo, planId);
        QWidget* page = framedByOwnTitle(screen, args, screen->titleText(), parent);
        if (page != screen)
            if (auto* bar = page->findChild<QWidget*>(QStringLiteral("pageBar"), Qt::FindDirectChildrenOnly))
                if (auto* label = bar->findChild<QLabel*>(QStringLiteral("pageTitle")))
                    QObject::connect(screen, &screens::PlanViewScreen::titleChanged, label, &QLabel::setText);
        return page;
    });
    // {"trainingId", "doc", "results", "resultsTitle"}: a finished run read from the store, or a
    // document of its own (a race's run) with result rows [[label, value], ...] and their title.
    // The bar always shows the page's own title with the run's day.
    registerFeatureScreen("TrainingAnalysisScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        std::optional<Doc> doc;
        if (const Doc* d = field(args.params, "doc"); d && d->is_object()) doc = *d;
        const Doc* results = field(args.params, "results");
        auto* screen = new screens::TrainingAnalysisScreen(
            *repo, str(args.params, "trainingId"), std::move(doc),
            results ? screens::TrainingAnalysisScreen::resultRows(*results) : screens::TrainingAnalysisScreen::ResultRows{},
            qs(str(args.params, "resultsTitle")));
        if (!args.back) {
            if (parent) screen->setParent(parent);
            return screen;
        }
        return titledPage(screen->titleText(), screen, *args.back, parent);
    });
    // The operations planner of the coming days; the training hub offers it to managers.
    registerFeatureScreen("OpsPlanScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::OpsPlanScreen(*repo), args, zelvori::tr("ops.title", "Einsatzplan"), parent);
    });
    // The preparation list of the coming week; its host gives it the page title.
    registerFeatureScreen("PrepToursScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (args.session && args.session->repo())
            return framed(new screens::PrepToursScreen(*args.session), args, zelvori::tr("dash.prep_teams", "Teams vorbereiten"), parent);
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::PrepToursScreen(*repo), args, zelvori::tr("dash.prep_teams", "Teams vorbereiten"), parent);
    });
    // The task list; its hosts give it their page title.
    registerFeatureScreen("TasksScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::TasksScreen(*repo), args, zelvori::tr("nav.tasks", "Aufgaben"), parent);
    });
    // {"taskId"}: a manager edits the task, anybody else reads it.
    screens::registerAction("TasksScreen::open", [](QWidget* context, DogRepository& repo, Doc args) {
        return screens::openTask(context, repo, repo.rest(), str(args, "taskId"));
    });
    // {"presetDue", "presetAssignee"}: a new task for a day (ISO or dd.mm.yyyy) and a member.
    screens::registerAction("TasksScreen::create", [](QWidget* context, DogRepository& repo, Doc args) {
        return screens::createTask(context, repo, repo.rest(), args.value("presetDue", Doc()), str(args, "presetAssignee"));
    });
    // {"compose"}: the message field takes the focus.
    registerFeatureScreen("MessagesScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::MessagesScreen(*repo, boolean(args.params, "compose")), args,
                      zelvori::tr("nav.messages", "Nachrichten"), parent);
    });
    // The field-staff workplace of the shell's work mode, with its callbacks
    // "exit" (back to the normal navigation) and "settings".
    registerFeatureScreen("WorkScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session || !args.session->repo()) return nullptr;
        auto callback = [&args](const char* name) -> std::function<void()> {
            const auto it = args.callbacks.find(name);
            return it == args.callbacks.end() ? std::function<void()>() : it->second;
        };
        auto* screen = new screens::WorkScreen(*args.session, callback("exit"), callback("settings"));
        return framed(screen, args, zelvori::tr("wk.title", "Mein Arbeitsplatz"), parent);
    });
    // The workplace's dog finder and health report, full pages with their own bar.
    registerFeatureScreen("WorkFindScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        Session* session = args.session;
        if (!session || !session->repo()) return nullptr;
        return framed(new screens::WorkFindScreen(*session), args,
                      QStringLiteral("🔍 ") + zelvori::tr("wk.s.find", "Hund & Standort"), parent);
    });
    registerFeatureScreen("WorkHealthScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        Session* session = args.session;
        if (!session || !session->repo()) return nullptr;
        return framed(new screens::WorkHealthScreen(*session), args,
                      QStringLiteral("💓 ") + zelvori::tr("wh.title", "Gesundheit melden"), parent);
    });
    // The address book; a contact opens as its own page.
    registerFeatureScreen("ContactsScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::ContactsScreen(*repo), args, zelvori::tr("nav.contacts", "Adressbuch"), parent);
    });
    // The emergency page: the dog's card, contacts and crew, the own position and the alarm.
    registerFeatureScreen("EmergencyScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        // The page names itself, whatever its opener's label.
        ScreenArgs own = args;
        own.title = QStringLiteral("🆘 ") + zelvori::tr("em.title", "Notfall");
        QWidget* page = framed(new screens::EmergencyScreen(*repo), own, own.title, parent);
        if (auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle")))
            watchSettings(title, [title] { title->setText(QStringLiteral("🆘 ") + zelvori::tr("em.title", "Notfall")); });
        return page;
    });
    // The leave workflow: the member's own requests, the managers' inbox (its
    // callers offer it to managers) and the request dialog, {"presetDay"}.
    registerFeatureScreen("MyLeaveScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::MyLeaveScreen(*repo), args, zelvori::tr("leave.mine", "Meine Urlaubsanträge"), parent);
    });
    registerFeatureScreen("LeaveInboxScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        return framed(new screens::LeaveInboxScreen(*repo), args, zelvori::tr("leave.inbox", "Urlaubsanträge"), parent);
    });
    // The staff roster read from the cloud: manager mode without parameters
    // (the staff hub's tab), the signed-in member's own card with {"ownProfile": true}.
    registerFeatureScreen("MembersScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session) return nullptr;
        const bool own = boolean(args.params, "ownProfile");
        auto* screen = new screens::MembersScreen(*args.session, own);
        return framed(screen, args, own ? zelvori::tr("mem.my_profile", "Mein Profil") : zelvori::tr("nav.staff", "Personal"), parent);
    });
    // The shell's staff module: for managers the calendar and the members as tabs, for everyone else the calendar.
    registerFeatureScreen("StaffHubScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session || !args.session->repo()) return nullptr;
        const QString title = isManager(args.session->role()) ? zelvori::tr("nav.staff", "Personal")
                                                              : zelvori::tr("cal.title", "Personalkalender");
        return framed(new screens::StaffHubScreen(*args.session), args, title, parent);
    });
    screens::registerAction("requestLeaveDialog", [](QWidget* context, DogRepository& repo, Doc args) {
        return screens::requestLeaveDialog(context, repo, args.value("presetDay", Doc()));
    });
    // {"editId"} to change a plan, else the presets of a new one: {"presetDate", "presetKind",
    // "presetName", "presetTeamId", "presetWho"} (a list of uids, null for the signed-in member).
    screens::registerAction("TrainingScreen::plan", [](QWidget* context, DogRepository& repo, Doc args) -> QCoro::Task<> {
        co_await screens::openPlanEditor(context, &repo, screens::planPresetsFrom(args));
    });
    // The training area: the shell's tab with {"mode": "all"}; the field-staff workplace passes "tours", "teams" or "gps".
    registerFeatureScreen("TrainingHub", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session || !args.session->repo()) return nullptr;
        return framed(new screens::TrainingHub(*args.session, str(args.params, "mode", "all")), args,
                      zelvori::tr("nav.training", "Training"), parent);
    });
    // {"mode", "embedded", "mineOnly"}: the training list ("all", "planned" or "done").
    registerFeatureScreen("TrainingScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        const std::string mode = str(args.params, "mode", "all");
        const bool embedded = boolean(args.params, "embedded");
        const bool mineOnly = boolean(args.params, "mineOnly");
        auto* screen = args.session && args.session->repo() == repo
                           ? new screens::TrainingScreen(*args.session, mode, embedded, mineOnly)
                           : new screens::TrainingScreen(*repo, mode, embedded, mineOnly);
        return framed(screen, args, zelvori::tr("nav.training", "Training"), parent);
    });
    // The hub's week tab: the training calendar and the weekly goals of the line-ups.
    registerFeatureScreen("WeekPlanScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        if (!repo) return nullptr;
        auto* screen = args.session && args.session->repo() == repo ? new screens::WeekPlanScreen(*args.session)
                                                                    : new screens::WeekPlanScreen(*repo);
        return framed(screen, args, zelvori::tr("week.tab", "Woche"), parent);
    });
    // {"planId"}: asks, then frees the plan's equipment and removes it (managers only).
    screens::registerAction("TrainingScreen::_remove", [](QWidget* context, DogRepository& repo, Doc args) {
        return screens::TrainingScreen::_remove(context, &repo, str(args, "planId"));
    });
    // Where the teams out on the trail are now; read from the cloud, the plans from the repository.
    registerFeatureScreen("LiveMapScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session) return nullptr;
        return framed(new screens::LiveMapScreen(*args.session), args, zelvori::tr("live.title", "Live-Karte"), parent);
    });
    // The GPS recording of the training hub's tracking tab. The recording lives in the
    // session's tracking service, so every view of this name shows the same run.
    registerFeatureScreen("TrackingScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.session) return nullptr;
        return framed(new screens::TrackingScreen(*args.session), args, zelvori::tr("nav.tracking", "Tracking"), parent);
    });
    // Signing out or closing the window while recording asks first.
    registerLeaveGuard("tracking", [](QWidget* context, Session& session) -> QCoro::Task<bool> {
        screens::TrackingService* service = screens::TrackingService::find(session);
        if (!service) co_return true;
        co_return co_await service->confirmLeave(context);
    });
    // The manual run record, which may complete an open plan; the list of finished runs opens it.
    screens::registerAction("runForm", [](QWidget* context, DogRepository& repo, Doc) {
        return screens::runForm(context, &repo, repo.rest());
    });
    // {"dogId", "mode"}: one of "banner", "health", "meds", "history".
    registerFeatureScreen("HealthSection", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        DogRepository* repo = repoOf(args);
        const std::string dogId = str(args.params, "dogId");
        if (!repo || dogId.empty()) return nullptr;
        const std::string mode = str(args.params, "mode", "health");
        auto* section = new HealthSection(*repo, dogId, QString::fromStdString(mode));
        return framed(section, args, QString::fromStdString(repo->nameOf(dogId)), parent);
    });
}

}  // namespace zelvori
