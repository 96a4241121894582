/*
 * Holds the shell's decisions as functions without widgets: they take a role, settings or
 * documents and return keys, texts or flags. The role rules build on one another: isStaff rests on
 * wkAllowed, moduleKeys on isStaff, and moreEntries on moduleKeys, so a change to wkAllowed
 * reaches all of them. cfgFormFill and cfgFormSave are the two directions of the kennel form.
 * Labels are finished texts in the current language and have to be fetched again when it changes.
 */
#include "screens/shell/shell_rules.h"

#include "core/settings.h"
#include "core/units.h"
#include "staff/leave_view.h"
#include "work/messages.h"

#include <cmath>

namespace zelvori::shell {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// A missing field and a null one both give an empty string, so callers need no check of their own.
std::string textAt(const Doc& doc, const char* key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null() ? asText(*v) : std::string();
}

bool isTemperature(const std::string& key) { return key == "warmC" || key == "hotC" || key == "coldC"; }

// Whole degrees in the display unit.
QString tempText(double celsius) { return QString::number(std::llround(units::unitTo("temp", celsius))); }

}  // namespace

bool wkAllowed(Role role) {
    return role == Role::admin || role == Role::kennelmanager || role == Role::guide || role == Role::doghandler ||
           role == Role::guidehandler;
}

bool wkDefaultWork(Role role) { return role == Role::guide || role == Role::doghandler || role == Role::guidehandler; }

bool canWorkMode(Role role) { return role != Role::other && wkAllowed(role); }

bool isStaff(Role role) { return wkAllowed(role); }

// The first rule that applies decides: the role's permission, the explicit choice in `work`, the
// start setting, then the role's default. A guide with nothing set gets work mode, and with start
// "dashboard" does not; a kennelmanager with nothing set does not. A role without permission stays
// out even if `work` is true.
bool workModeOn(Role role, std::optional<bool> work, const std::string& start) {
    if (!canWorkMode(role)) return false;
    if (work) return *work;
    if (start == "work") return true;
    if (start == "dashboard") return false;
    return wkDefaultWork(role);
}

// The order of the keys carries over to the pinned tabs. A vet gets stock, breeding, calendar,
// staff and tasks; tasks is there for every role.
std::vector<std::string> moduleKeys(Role role, bool canBreed) {
    std::vector<std::string> out;
    const bool staff = isStaff(role), notOther = role != Role::other;
    if (staff) out.push_back("equipment");
    if (staff || role == Role::vet) out.push_back("stock");
    if (staff) out.push_back("races");
    if (isManager(role) || canBreed || role == Role::vet) out.push_back("breeding");
    if (notOther) out.push_back("calendar");
    if (notOther) out.push_back("staff");
    out.push_back("tasks");
    return out;
}

QString moduleLabel(const std::string& key, Role role) {
    if (key == "equipment") return tr("nav.equipment_care", "Equipment & Wartung");
    if (key == "stock") return tr("nav.stock", "Lager");
    if (key == "races") return tr("nav.races", "Rennen");
    if (key == "breeding") return tr("nav.breeding", "Zucht");
    if (key == "calendar") return tr("nav.kalender", "Kalender");
    // The same module has two names: managers see it as staff administration, the others as a
    // staff calendar.
    if (key == "staff") return isManager(role) ? tr("nav.staff", "Personal") : tr("cal.title", "Personalkalender");
    if (key == "tasks") return tr("nav.tasks", "Aufgaben");
    return QString::fromStdString(key);
}

std::string moduleIcon(const std::string& key) {
    static const std::map<std::string, std::string> icons = {
        {"equipment", "build"}, {"stock", "warehouse"}, {"races", "flag"}, {"breeding", "breeding"},
        {"calendar", "event"},  {"staff", "groups"},    {"tasks", "checklist"},
    };
    auto it = icons.find(key);
    return it == icons.end() ? std::string() : it->second;
}

// Pinned modules appear only in the wide layout, in the order of `modules` and not of `pinned`. A
// pinned key that the role no longer has is skipped without an error.
std::vector<std::string> tabKeys(Role role, bool wide, const std::vector<std::string>& modules,
                                 const std::vector<std::string>& pinned) {
    std::vector<std::string> out;
    const bool notOther = role != Role::other;
    if (notOther) out.push_back("home");
    out.push_back("dogs");
    if (notOther) out.push_back("training");
    if (notOther) out.push_back("kennel");
    if (wide)
        for (const auto& m : modules)
            if (contains(pinned, m)) out.push_back("mod_" + m);
    out.push_back("more");
    return out;
}

// Returns the index of `tab` and, if it is gone, also resets `tab` to the first key. When a
// narrower window drops "mod_stock", the tab becomes "home" with index 0. An empty list gives 0 as
// well and leaves `tab` alone; lists from tabKeys hold at least "dogs" and "more".
int selectTab(const std::vector<std::string>& keys, std::string& tab) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == tab) return static_cast<int>(i);
    if (!keys.empty()) tab = keys.front();
    return 0;
}

// Offers the modules the role has, but in an order of its own. The calendar is listed without the
// "mod_" prefix, unlike the rest of the modules. For Role::other without breeding rights,
// mod_tasks, help and settings remain.
std::vector<std::string> moreEntries(Role role, bool canBreed) {
    const auto modules = moduleKeys(role, canBreed);
    const bool notOther = role != Role::other;
    std::vector<std::string> out;
    if (notOther) out.insert(out.end(), {"emergency", "messages", "handover"});
    for (const char* m : {"equipment", "stock", "races", "breeding"})
        if (contains(modules, m)) out.push_back(std::string("mod_") + m);
    if (notOther) out.push_back("calendar");
    for (const char* m : {"staff", "tasks"})
        if (contains(modules, m)) out.push_back(std::string("mod_") + m);
    if (notOther) out.push_back("contacts");
    if (isStaff(role)) out.push_back("stats");
    if (notOther) out.push_back("history");
    if (isManager(role)) out.push_back("memorial");
    out.push_back("help");
    out.push_back("settings");
    return out;
}

// The text shows the most pressing state, in the order rejected, offline, pending, hint, in sync.
// Tooltip and tap are worked out separately, so a hint is not lost behind another state: offline
// with 3 pending and an error shows the offline text, has the error as tooltip and opens the
// notices on tap.
SyncBadge syncBadge(std::int64_t rejected, bool offline, std::int64_t pending, const std::string& error,
                    const std::deque<std::string>& notices) {
    SyncBadge b;
    const bool hint = !error.empty() || !notices.empty();
    if (rejected >= 1) {
        b = {tr("sync.rej_badge", "{n} nicht übernommen", {{"n", rejected}}), "error", 0xFFE0715A};
    } else if (offline) {
        b = {pending >= 1 ? trCount("sync.badge_offline_n", pending, "Offline · {n} wartend")
                          : tr("sync.badge_offline", "Offline"),
             "cloud_off", 0xFFE8A33D};
    } else if (pending >= 1) {
        b = {trCount("sync.badge_pending", pending, "{n} wartend"), "sync", 0xFFE8A33D};
    } else if (hint) {
        b = {tr("ui.hinweis_52", "Hinweis"), "warning", 0xFFE8A33D};
    } else {
        b = {tr("sync.badge_ok", "Synchron"), "cloud_done", 0xFF4CC38A};
    }
    b.tooltip = !error.empty() ? QString::fromStdString(error)
                               : (!notices.empty() ? QString::fromStdString(notices.front()) : b.text);
    b.tap = rejected >= 1 ? SyncBadge::Tap::rejected : (hint ? SyncBadge::Tap::notices : SyncBadge::Tap::none);
    return b;
}

std::set<std::string> idsOf(const DocMap& docs) {
    std::set<std::string> out;
    for (const auto& [id, _] : docs) out.insert(id);
    return out;
}

// Without an earlier set of ids nothing counts as new, so the first load does not announce every
// old message. The member's own messages are left out, even those sent to "all".
bool newMessageForMe(const std::optional<std::set<std::string>>& before, const DocMap& messages, const std::string& uid) {
    if (!before) return false;
    for (const auto& [id, doc] : messages) {
        if (before->count(id)) continue;
        const std::string to = textAt(doc, "to");
        if (textAt(doc, "from") != uid && (to == "all" || to == uid)) return true;
    }
    return false;
}

int openLeaveCount(const DocMap& leaveRequests) { return staff::openLeaveCount(leaveRequests); }

int unreadMessageCount(const DocMap& messages, const std::string& uid) {
    return static_cast<int>(work::unreadMessages(messages, uid).size());
}

std::vector<HelpChapterSpec> helpChapterSpecs(Role role, bool canBreed) {
    const bool all = true, notOther = role != Role::other, staff = isStaff(role), manager = isManager(role);
    // The same condition as for "breeding" in moduleKeys; both must change together, or the help
    // would describe a module the member does not see.
    const bool breeding = manager || canBreed || role == Role::vet;
    struct Row {
        const char* id;
        const char* title;
        const char* icon;
        bool offered;
    };
    // tr-keys: help.{start,dogs,training,week,tours,tracking,breeding,races,calendar,leave,health}.{t,b}
    // tr-keys: help.{emergency,messages,handover,tasks,equipment,stock,contacts,stats,history,kennel}.{t,b}
    // tr-keys: help.{memorial,team,sync}.{t,b}
    const Row rows[] = {
        {"start", "Erste Schritte", "rocket", all},
        {"dogs", "Hunde", "pets", notOther},
        {"training", "Training planen", "run", staff},
        {"week", "Wochenplan & Trainingskalender", "date_range", manager},
        {"tours", "Touren & Gäste-Vurizaze", "alt_route", staff},
        {"tracking", "Live-Tracking", "my_location", staff},
        {"breeding", "Zucht", "breeding", breeding},
        {"races", "Rennen", "flag", staff},
        {"calendar", "Kalender & Termine", "event", notOther},
        {"leave", "Urlaub & Abwesenheit", "flight", staff},
        {"health", "Gesundheit, Medikamente & Alarme", "medical", notOther},
        {"emergency", "Notfall", "sos", notOther},
        {"messages", "Nachrichten", "chat", notOther},
        {"handover", "Übergabe", "swap", notOther},
        {"tasks", "Aufgaben", "task_alt", all},
        {"equipment", "Equipment & Wartung", "build", staff},
        {"stock", "Lager", "inventory", staff || role == Role::vet},
        {"contacts", "Adressbuch", "contacts", notOther},
        {"stats", "Statistik", "bar_chart", staff},
        {"history", "Verlauf", "history", notOther},
        {"kennel", "Kennel", "home_work", notOther},
        {"memorial", "Gedenkbereich & Archiv", "local_florist", manager},
        {"team", "Mitarbeiter & Einladungen", "groups", manager},
        {"sync", "Synchronisierung & Einstellungen", "sync", all},
    };
    std::vector<HelpChapterSpec> out;
    // The table's order is the order of the chapters. Role::other without breeding rights is left
    // with start, tasks and sync.
    for (const auto& r : rows)
        if (r.offered) out.push_back({r.id, r.title, r.icon});
    return out;
}

// Fills `text` only with what is stored, so an empty field means that the default applies; the
// hints show the values in force.
CfgForm cfgFormFill(const Doc* raw, const Cfg& cfg) {
    CfgForm form;
    for (const auto& f : cfgFields()) {
        QString text;
        if (raw && raw->is_object()) {
            if (const Doc* v = field(*raw, f.key); v && !v->is_null()) {
                if (isTemperature(f.key)) {
                    // Stored in Celsius and shown in the display unit: 25 appears as 77 in
                    // Fahrenheit. A stored value that is no number leaves the field empty.
                    if (auto n = units::_num(*v)) text = tempText(*n);
                } else {
                    text = QString::fromStdString(asText(*v));
                }
            }
        }
        form.text[f.key] = text;
    }
    // Listed by hand, unlike the texts above: a new field in cfgFields() needs a line here,
    // because the form reads its hint with at().
    form.hint["kennelName"] = QString::fromStdString(cfg.kennelName);
    form.hint["heatDays"] = QString::number(cfg.heatDays);
    form.hint["obsDays"] = QString::number(cfg.obsDays);
    form.hint["loadFactor"] = QString::number(cfg.loadFactor);
    form.hint["seasonMonth"] = QString::number(cfg.seasonMonth);
    form.hint["closetime"] = QString::fromStdString(cfg.closetime);
    form.hint["lat"] = QString();
    form.hint["lon"] = QString();
    form.hint["warmC"] = tempText(cfg.warmC);
    form.hint["hotC"] = tempText(cfg.hotC);
    form.hint["coldC"] = tempText(cfg.coldC);
    return form;
}

// Gives either the document to store or the error text for the first wrong field. Keys in `inputs`
// that are not in cfgFields() are ignored.
std::variant<Doc, QString> cfgFormSave(const std::map<std::string, QString>& inputs, const std::string& uid) {
    Doc doc = Doc::object();
    for (const auto& f : cfgFields()) {
        auto it = inputs.find(f.key);
        const QString text = it == inputs.end() ? QString() : it->second.trimmed();
        if (text.isEmpty()) continue;  // the default applies again
        const QString needInt = tr("set.need_int", "{f}: bitte eine ganze Zahl eingeben.", {{"f", f.label.toStdString()}});
        if (f.text) {
            doc[f.key] = text.toStdString();
        } else if (isTemperature(f.key)) {
            auto shown = units::_num(text);
            if (!shown) return needInt;
            // Turned back into whole degrees Celsius, whatever unit was typed: 75 °F is 23.89 °C
            // and is stored as 24.
            doc[f.key] = static_cast<std::int64_t>(std::lround(units::unitFrom("temp", *shown)));
        } else {
            bool ok = false;
            // The whole text must be a number: "12.5" and "12 kg" are both refused.
            const qlonglong n = text.toLongLong(&ok);
            if (!ok) return needInt;
            doc[f.key] = static_cast<std::int64_t>(n);
        }
    }
    // Checked after the loop, and only if a month was entered; an empty field is valid.
    if (const Doc* m = field(doc, "seasonMonth")) {
        const auto month = m->get<std::int64_t>();
        if (month < 1 || month > 12) return tr("ux.s117", "Saisonbeginn: Monat 1 bis 12.");
    }
    doc["updatedBy"] = uid;
    return doc;
}

}  // namespace zelvori::shell
