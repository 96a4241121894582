#pragma once
// Screens of other feature areas, looked up by name. An area registers its
// screen's builder once; until it does, a titled placeholder stands in.

#include "core/doc.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

namespace zelvori {

class DogRepository;
class Session;

struct ScreenArgs {
    Session* session = nullptr;
    DogRepository* repo = nullptr;  // the session's repository where one is open
    // What the screen is opened with, e.g. {"mode":"all"}, {"tab":"overview","filter":"breeding"},
    // {"search":""}, {"ownProfile":true}, {"compose":false}.
    Doc params = Doc::object();
    // Named callbacks the shell hands over: "work", "dogs" (dashboard), "exit", "settings" (work mode).
    std::map<std::string, std::function<void()>> callbacks;
};

using FeatureScreenFactory = std::function<QWidget*(const ScreenArgs& args, QWidget* parent)>;

// Names in use: DashboardScreen, DogsScreen, TrainingHub, KennelScreen, WorkScreen,
// EquipmentScreen, StockScreen, RacesScreen, BreedingScreen, CalendarScreen,
// StaffHubScreen, TasksScreen, EmergencyScreen, MessagesScreen, HandoverScreen,
// ContactsScreen, StatsScreen, HistoryScreen, MemorialScreen, MembersScreen,
// RejectedScreen, BackupBlock, DpaCard.
void registerFeatureScreen(const std::string& name, FeatureScreenFactory factory);
bool hasFeatureScreen(const std::string& name);
// The registered screen, else a placeholder named "placeholder_<name>" showing `title`.
QWidget* buildFeatureScreen(const std::string& name, const ScreenArgs& args, const QString& title, QWidget* parent = nullptr);

// Actions of other areas that open something over `context` ("safetyNotice",
// "equipmentLink" with params {"link"}, "licenses").
using FeatureAction = std::function<void(QWidget* context, const ScreenArgs& args)>;
void registerFeatureAction(const std::string& name, FeatureAction action);
// False when no action of that name is registered.
bool runFeatureAction(const std::string& name, QWidget* context, const ScreenArgs& args);

}  // namespace zelvori
