/*
 * Maps the session state to one root screen and builds the widget for it. Builders are kept in a
 * process-wide map; a screen without a usable builder gets a plain labelled widget, so the caller
 * has something to show for each screen.
 */
#include "screens/app/root_screens.h"

#include "core/settings.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

namespace zelvori {

namespace {
// Created on first use, so a builder may also be registered during static initialisation of
// another source file.
std::map<RootScreen, RootScreenFactory>& registry() {
    static std::map<RootScreen, RootScreenFactory> r;
    return r;
}
}  // namespace

RootScreen rootScreenFor(SessionState state, bool noticeAccepted) {
    switch (state) {
        // The notice matters only in the ready state; the other states ignore the flag.
        case SessionState::ready: return noticeAccepted ? RootScreen::shell : RootScreen::safetyNotice;
        case SessionState::noAccess: return RootScreen::noAccess;
        case SessionState::dpaPending: return RootScreen::dpa;
        case SessionState::loggedOut:
        case SessionState::loading: return RootScreen::login;
    }
    return RootScreen::login;
}

const char* rootScreenName(RootScreen screen) {
    switch (screen) {
        case RootScreen::login: return "login";
        case RootScreen::noAccess: return "noAccess";
        case RootScreen::dpa: return "dpa";
        case RootScreen::safetyNotice: return "safetyNotice";
        case RootScreen::shell: return "shell";
    }
    return "login";
}

// A later call replaces the earlier builder, and an empty factory brings the placeholder back.
void registerRootScreen(RootScreen screen, RootScreenFactory factory) { registry()[screen] = std::move(factory); }

QWidget* buildRootScreen(RootScreen screen, RootSession& session, QWidget* parent) {
    auto it = registry().find(screen);
    if (it != registry().end() && it->second)
        if (QWidget* w = it->second(session, parent)) return w;
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("placeholder_") + QLatin1String(rootScreenName(screen)));
    auto* col = new QVBoxLayout(w);
    auto* label = new QLabel(QStringLiteral("Zelvori · ") + QLatin1String(rootScreenName(screen)), w);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("heading", true);
    col->addWidget(label);
    return w;
}

}  // namespace zelvori
