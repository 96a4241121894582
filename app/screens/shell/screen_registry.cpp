/*
 * Keeps two name-to-function maps, one for screens and one for actions, that features fill and the
 * shell looks up by name. A screen lookup ends in a widget in any case: without a usable factory
 * the caller gets a placeholder page. An action lookup reports false instead, so the caller can
 * choose its own fallback.
 */
#include "screens/shell/screen_registry.h"

#include "core/settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvori {

namespace {
// A static inside a function is built on first use, so a registration made during static
// initialisation still finds a constructed map.
std::map<std::string, FeatureScreenFactory>& screens() {
    static std::map<std::string, FeatureScreenFactory> r;
    return r;
}
std::map<std::string, FeatureAction>& actions() {
    static std::map<std::string, FeatureAction> r;
    return r;
}
}  // namespace

void registerFeatureScreen(const std::string& name, FeatureScreenFactory factory) { screens()[name] = std::move(factory); }

// Uses find, since operator[] would add an empty entry for each unknown name; an empty factory
// counts as not registered.
bool hasFeatureScreen(const std::string& name) {
    auto it = screens().find(name);
    return it != screens().end() && it->second;
}

QWidget* buildFeatureScreen(const std::string& name, const ScreenArgs& args, const QString& title, QWidget* parent) {
    // A factory may return null to decline, and the placeholder below then takes its place.
    if (hasFeatureScreen(name))
        if (QWidget* w = screens()[name](args, parent)) return w;
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("placeholder_") + QString::fromStdString(name));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 16, 16, 16);
    col->addStretch(1);
    auto* heading = new QLabel(title, w);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setProperty("heading", true);
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    heading->setFont(f);
    col->addWidget(heading);
    auto* note = new QLabel(zelvori::tr("shell.coming", "Dieser Bereich folgt in einer späteren Version."), w);
    note->setProperty("muted", true);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addStretch(2);
    return w;
}

void registerFeatureAction(const std::string& name, FeatureAction action) { actions()[name] = std::move(action); }

bool runFeatureAction(const std::string& name, QWidget* context, const ScreenArgs& args) {
    auto it = actions().find(name);
    if (it == actions().end() || !it->second) return false;
    it->second(context, args);
    return true;
}

}  // namespace zelvori
