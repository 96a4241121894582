// The app library's entry: the engine calls it once with its context and the
// view to build into.
#include <zelvori/engine.h>

#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "core/platform.h"
#include "core/settings.h"
#include "policies/repository_rules.h"
#include "policies/write_policies.h"
#include "register_screens.h"
#include "screens/app/root_screens.h"
#include "screens/app/zelvori_app.h"
#include "screens/common/leave_guard.h"
#include "screens/shell/shell_entry.h"
#include "screens/startup/startup_entry.h"

#include <QWidget>
#include <string>

#ifndef ZELVORI_VERSION_TEXT
#define ZELVORI_VERSION_TEXT "1.0.2"
#endif

namespace {

// Screens of later features register here with registerRootScreen.
void registerAppScreens() {
    // Screens other screens open by name.
    zelvori::registerFeatureScreens();
    zelvori::registerStartupScreens();
    // The shell finds the Session the root's session is or owns.
    zelvori::registerShellScreen([](zelvori::RootSession& root) { return zelvori::childSession(root); });
}

QWidget* buildRootView(const zelvori::engine::EntryContext& context, QWidget* parent) {
    auto& settings = zelvori::AppSettings::instance();
    settings.setAssetsDir(QString::fromStdString(context.assetsDir));
    // The version as users see it, without the build number.
    const std::string version = ZELVORI_VERSION_TEXT;
    settings.setAppVersion(version.substr(0, version.find('+')));
    // Local files only: done before the first screen is built.
    settings.load();
    // How each collection's writes merge, and the areas' rules a repository
    // applies itself (lights, audit entries, gives), before any repository is made.
    zelvori::registerWritePolicies();
    zelvori::registerRepositoryRules();
    registerAppScreens();
    auto rest = std::make_unique<zelvori::FirebaseRest>(zelvori::CloudSettings::current());
    auto session = std::make_unique<zelvori::Session>(std::move(rest), zelvori::Session::Options{});
    auto* root = new zelvori::ZelvoriApp(std::make_unique<zelvori::SessionRoot>(std::move(session)), parent);
    // Closing the window asks the app first (a recording may want to be kept).
    zelvori::installCloseGuard(context.messenger, root);
    return root;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) QWidget* zelvori_app_entry(const zelvori::engine::EntryContext* context, QWidget* parent) {
    if (!context || context->apiVersion != zelvori::engine::kEntryApiVersion) return nullptr;
    zelvori::setPlatformMessenger(context->messenger);
    return buildRootView(*context, parent);
}
