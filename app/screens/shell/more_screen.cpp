/*
 * Builds the pages and the list from which a member reaches the feature areas. The shell rules
 * turn the role and breeding right into ordered keys, and each key becomes an icon, a label and a
 * function that makes its page. Those functions run later: a click on a row calls one and pushes
 * the fresh widget onto the page stack. Most of them go through featurePage, which decides whether
 * the screen or a wrapper draws the title bar. The list is filled once, in the constructor, so
 * role, texts and unread count stay as they were at that moment.
 */
#include "screens/shell/more_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/shell/help_screen.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/shell/shell_rules.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori {

// Exactly one side gets the back flag: the screen through its args, or titledPage around it. A
// screen that claims its own title bar but isn't registered takes the second path, so its page
// still has a title and a way back.
QWidget* featurePage(Session& session, const std::string& screen, const QString& title, bool ownTitleBar, bool back,
                     const Doc& params) {
    ScreenArgs args{&session, session.repo()};
    args.params = params;
    args.title = title;
    if (ownTitleBar && hasFeatureScreen(screen)) {
        args.back = back;
        return buildFeatureScreen(screen, args, title);
    }
    return titledPage(title, buildFeatureScreen(screen, args, title), back);
}

std::vector<ModuleEntry> pinnableModules(Session& session) {
    const Role role = session.role();
    // The membership pointer is tested first, so a session without one counts as unable to breed.
    const bool canBreed = session.membership() && session.membership()->canBreed();
    // The page functions outlive this call and hold this plain pointer, so the session must
    // outlive every entry made here.
    Session* s = &session;
    std::vector<ModuleEntry> out;
    for (const auto& key : shell::moduleKeys(role, canBreed)) {
        ModuleEntry m{shell::moduleIcon(key), key, shell::moduleLabel(key, role), {}};
        // Each page function captures its own copy of the label, as m is moved into the list at
        // the end of the pass.
        const QString label = m.label;
        if (key == "equipment") {
            m.page = [s, label](bool back) { return featurePage(*s, "EquipmentScreen", label, false, back, Doc{{"search", ""}}); };
        } else if (key == "stock") {
            m.page = [s, label](bool back) { return featurePage(*s, "StockScreen", label, false, back); };
        } else if (key == "races") {
            m.page = [s, label](bool back) { return featurePage(*s, "RacesScreen", label, false, back); };
        } else if (key == "breeding") {
            m.page = [s, label](bool back) {
                return featurePage(*s, "BreedingScreen", label, false, back, Doc{{"tab", "overview"}, {"filter", "breeding"}});
            };
        } else if (key == "calendar") {
            // Calendar is the one module that asks for its own title bar; the others are wrapped
            // by titledPage.
            m.page = [s, label](bool back) { return featurePage(*s, "CalendarScreen", label, true, back); };
        } else if (key == "staff") {
            m.page = [s, label](bool back) { return featurePage(*s, "StaffHubScreen", label, false, back); };
        } else {
            // Catches each key not named above. A new module key needs its own branch, or it would
            // show its own icon and label but open the tasks page.
            m.page = [s, label](bool back) { return featurePage(*s, "TasksScreen", label, false, back); };
        }
        out.push_back(std::move(m));
    }
    return out;
}

// The account function is kept by the settings row and called on each click, so it must stay
// callable as long as the row exists and return a new widget every time.
MoreScreen::MoreScreen(Session& session, std::function<QWidget*()> account, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("moreScreen"));
    const Role role = session.role();
    const bool canBreed = session.membership() && session.membership()->canBreed();
    _entries = shell::moreEntries(role, canBreed);
    const auto modules = pinnableModules(session);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("moreList"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);
    Session* s = &session;

    for (const auto& key : _entries) {
        std::string icon;
        QString label, subtitle;
        std::function<QWidget*()> page;
        // Makes a page function for a pushed screen with its own title bar. Title and params are
        // copied into it, but screen stays a bare pointer, so pass string literals only.
        auto own = [s](const char* screen, QString title, Doc params = Doc::object()) {
            return [s, screen, title, params] { return featurePage(*s, screen, title, true, true, params); };
        };
        if (key == "emergency") {
            icon = "sos", label = zelvori::tr("nav.emergency", "Notfall");
            page = own("EmergencyScreen", zelvori::tr("em.title", "Notfall"));
        } else if (key == "messages") {
            icon = "chat", label = zelvori::tr("nav.messages", "Nachrichten");
            // Without a repo the count is 0 and the row shows the general hint. With 3 unread, p1
            // is set to 3 for the {p1} in the text.
            const int unread = session.repo() ? shell::unreadMessageCount(session.repo()->collection("messages"), session.repo()->uid()) : 0;
            Doc count = Doc::object();
            count["p1"] = unread;
            subtitle = unread >= 1 ? zelvori::trCount("ux.neu_47", unread, "{p1} neu", count)
                                   : zelvori::tr("hint.messages", "Direkt an Personen im Team");
            page = own("MessagesScreen", zelvori::tr("nav.messages", "Nachrichten"), Doc{{"compose", false}});
        } else if (key == "handover") {
            icon = "swap", label = zelvori::tr("nav.handover", "Übergabe");
            subtitle = zelvori::tr("hint.handover", "Notizen & Hinweise für die nächste Schicht");
            page = own("HandoverScreen", label);
        } else if (key == "calendar") {
            icon = "event", label = zelvori::tr("nav.kalender", "Kalender");
            subtitle = zelvori::tr("hint.calendar", "Termine des Kennels");
            page = own("CalendarScreen", label);
        } else if (key == "contacts") {
            icon = "contact_phone", label = zelvori::tr("nav.contacts", "Adressbuch");
            page = own("ContactsScreen", label);
        } else if (key == "stats") {
            icon = "bar_chart", label = zelvori::tr("nav.stats", "Statistik");
            page = own("StatsScreen", label);
        } else if (key == "history") {
            icon = "history", label = zelvori::tr("nav.history", "Verlauf");
            page = own("HistoryScreen", label);
        } else if (key == "memorial") {
            icon = "spa", label = zelvori::tr("mem.title", "Gedenkbereich & Archiv");
            subtitle = zelvori::tr("hint.memorial", "Verstorbene Hunde mit allen Daten");
            // Doesn't use own, because this screen needs the title bar from titledPage.
            page = [s, label] { return featurePage(*s, "MemorialScreen", label, false, true); };
        } else if (key == "help") {
            icon = "help", label = zelvori::tr("help.title", "Hilfe");
            subtitle = zelvori::tr("help.hint", "Anleitungen zur App");
            page = [s] { return titledPage(zelvori::tr("help.title", "Hilfe"), new HelpScreen(*s)); };
        } else if (key == "settings") {
            icon = "settings", label = zelvori::tr("nav.backup", "Einstellungen");
            subtitle = zelvori::tr("hint.settings", "Mein Profil, Sprache, Sicherung");
            page = [account] { return titledPage("nav.backup", "Einstellungen", account()); };
        } else if (key.rfind("mod_", 0) == 0) {
            // Finds the module whose key follows the prefix: "mod_tasks" matches "tasks". Without
            // a match page stays empty, and the click handler below then does nothing.
            for (const auto& m : modules)
                if ("mod_" + m.key == key) {
                    icon = m.icon, label = m.label;
                    // The modules list ends with the constructor, so the function is copied out
                    // rather than reached through m. It's called with true because a page opened
                    // from here is pushed and needs a back arrow.
                    auto build = m.page;
                    page = [build] { return build(true); };
                }
        }
        // No padding, since ListRow brings its own margins and the whole card face should react to
        // clicks.
        auto* card = makeCard(content, 0);
        auto* row = new ListRow(icon, label, subtitle, true, card);
        row->setObjectName(QStringLiteral("more_") + QString::fromStdString(key));
        cardLayout(card)->addWidget(row);
        // The page is built at the click, not with the list, so unopened areas cost nothing. With
        // row as context, the connection ends when the row is destroyed.
        connect(row, &ListRow::clicked, row, [row, page] {
            if (page) pushPage(row, page());
        });
        col->addWidget(card);
    }
    // Takes up the spare height, so a short list stays at the top.
    col->addStretch(1);
    scroll->setWidget(content);
}

}  // namespace zelvori
