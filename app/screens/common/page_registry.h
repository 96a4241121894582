#pragma once
// The one registry of screens and dialog actions by name, so a screen can open
// another area's screen without linking it. The app registers the real screens
// at start-up (app/register_screens.cpp); a name nobody registered gives a
// titled placeholder.
//
// Two ways in, one table: the shell builds screens with ScreenArgs
// (registerFeatureScreen / buildFeatureScreen), the feature screens open pages
// over a repository (registerPage / makePage / openPage). A screen registered
// either way is found by both.

#include "core/doc.h"
#include "screens/common/page_stack.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {

class DogRepository;
class Session;

struct ScreenArgs {
    Session* session = nullptr;
    DogRepository* repo = nullptr;  // the session's repository where one is open
    // What the screen is opened with, e.g. {"mode":"all"}, {"tab":"overview","filter":"breeding"},
    // {"search":""}, {"ownProfile":true}, {"dogId":"..."}.
    Doc params = Doc::object();
    // Named callbacks the shell hands over: "work", "dogs" (dashboard), "exit", "settings" (work mode).
    std::map<std::string, std::function<void()>> callbacks;
    // Set when the screen stands as a page of its own and brings its own title
    // bar: with a back arrow when true. Unset when the caller frames it (or it is embedded).
    std::optional<bool> back;
    QString title;  // the title the caller would show
};

using FeatureScreenFactory = std::function<QWidget*(const ScreenArgs& args, QWidget* parent)>;
using ScreenAction = std::function<QCoro::Task<>(QWidget* context, ScreenArgs args)>;

// Names the shell uses: DashboardScreen, DogsScreen, TrainingHub, KennelScreen, WorkScreen,
// EquipmentScreen, StockScreen, RacesScreen, BreedingScreen, CalendarScreen,
// StaffHubScreen, TasksScreen, EmergencyScreen, MessagesScreen, HandoverScreen,
// ContactsScreen, StatsScreen, HistoryScreen, MemorialScreen, MembersScreen,
// RejectedScreen, BackupBlock, DpaCard. A factory may give null when the
// arguments do not suffice; the placeholder stands in then. An empty factory
// unregisters the name.
void registerFeatureScreen(const std::string& name, FeatureScreenFactory factory);
bool hasFeatureScreen(const std::string& name);
// The registered screen, else a placeholder named "placeholder_<name>" showing `title`.
QWidget* buildFeatureScreen(const std::string& name, const ScreenArgs& args, const QString& title, QWidget* parent = nullptr);

// Actions that open something over `context` ("safetyNotice", "equipmentLink"
// with params {"link"}, "licenses", "TrainingScreen::plan", "TasksScreen::open").
void registerScreenAction(const std::string& name, ScreenAction action);
bool hasScreenAction(const std::string& name);
using FeatureAction = std::function<void(QWidget* context, const ScreenArgs& args)>;
void registerFeatureAction(const std::string& name, FeatureAction action);
// Starts the action; false when no action of that name is registered.
bool runFeatureAction(const std::string& name, QWidget* context, const ScreenArgs& args);

// The session whose screens are showing: pages opened over its repository get
// it in their ScreenArgs. The shell sets it; null when none.
void setActiveSession(Session* session);
Session* activeSession();

// Where pushPage hands pages when set (tests catch pages with it).
using PagePusher = std::function<void(QWidget* context, QWidget* page)>;
void setPagePusher(PagePusher pusher);
const PagePusher& pagePusher();

namespace screens {

using PageFactory = std::function<QWidget*(DogRepository& repo, const Doc& args)>;
using PageAction = std::function<QCoro::Task<>(QWidget* context, DogRepository& repo, Doc args)>;
using zelvori::PagePusher;

// Same table as registerFeatureScreen: the factory gets the ScreenArgs' repository and params.
void registerPage(const std::string& name, PageFactory factory);
void registerAction(const std::string& name, PageAction action);
bool hasPage(const std::string& name);
bool hasAction(const std::string& name);

using zelvori::pushPage;
using zelvori::setPagePusher;
using zelvori::titledPage;

// The registered page, else a placeholder titled `title` (the name when empty)
// listing the arguments. Its object name is "page_" + name. The page comes with
// its title bar and back arrow unless args has "embedded": true.
QWidget* makePage(const std::string& name, DogRepository& repo, const Doc& args, const QString& title = {});
// makePage pushed over `context` (see pushPage).
QWidget* openPage(QWidget* context, const std::string& name, DogRepository& repo, const Doc& args, const QString& title = {});

// Runs the registered action; without one a placeholder dialog titled
// `title` lists the arguments. Completes when it has ended.
QCoro::Task<> runAction(QWidget* context, std::string name, DogRepository& repo, Doc args, QString title = {});

}  // namespace screens

}  // namespace zelvori
