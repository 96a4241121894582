#pragma once
// The modules a member may open and pin, and the "Mehr" tab's list of the
// feature areas without a tab of their own.

#include "core/doc.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace zelvori {

class Session;

struct ModuleEntry {
    std::string icon;
    std::string key;
    QString label;
    // A new page each call; `back` gives it a back arrow (pushed, not a tab).
    std::function<QWidget*(bool back)> page;
};

// The modules of the session's role, in their fixed order.
std::vector<ModuleEntry> pinnableModules(Session& session);

// A page for a screen of another area: the screen itself when it brings its
// own title bar and is there, else a titled page around it (or its placeholder).
QWidget* featurePage(Session& session, const std::string& screen, const QString& title, bool ownTitleBar, bool back,
                     const Doc& params = Doc::object());

class MoreScreen : public QWidget {
    Q_OBJECT
public:
    // `account` makes the account view for the settings entry.
    MoreScreen(Session& session, std::function<QWidget*()> account, QWidget* parent = nullptr);
    // Keys of the entries shown, in order ("emergency", "mod_tasks", "help", ...).
    const std::vector<std::string>& entries() const { return _entries; }

private:
    std::vector<std::string> _entries;
};

}  // namespace zelvori
