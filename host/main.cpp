#include "host_main.h"
#include "plugins/plugins.h"
#include "resources/app_icon.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Arguments are taken before Qt removes the ones it understands.
    auto arguments = zelvori::host::entryArguments(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zelvori"));
    QApplication::setOrganizationDomain(QStringLiteral("com.zelvori"));
    QApplication::setDesktopFileName(QStringLiteral("zelvori"));
    QApplication::setWindowIcon(zelvori::host::appIcon());

    // A link opened while zelvori runs goes to the open window instead of a second one.
    if (auto link = zelvori::host::initialDeepLink(arguments); link && zelvori::host::forwardLinkToRunningInstance(*link)) return 0;

    zelvori::host::EngineProject project;
    project.entryArguments = std::move(arguments);
    return zelvori::host::runHost(project, zelvori::host::registerHostPlugins);
}
