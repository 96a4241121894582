#pragma once
#include <QIcon>

namespace zelvori::host {
// The program icon in the sizes a desktop asks for (16 to 256 px).
QIcon appIcon();
}
