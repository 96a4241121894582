#pragma once

#include "engine/engine_project.h"
#include "window/engine_window.h"

#include <QStringList>
#include <string>
#include <vector>

namespace zelvori::host {

// Command-line arguments for the app: the program path left out, each argument
// checked strictly as UTF-8; an invalid one becomes "" in its place.
std::vector<std::string> entryArguments(int argc, const char* const* argv);

// Opens the main window for the project and runs the event loop until it
// closes. 0 after a normal close, 1 when the window or the engine cannot be made.
int runHost(const EngineProject& project, const PluginRegistrant& plugins);

// The plugins of the program, registered in their fixed order.
void registerHostPlugins(EngineViewController& controller);

}  // namespace zelvori::host
