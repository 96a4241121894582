/*
 * Turns documents and a given time into the values and texts of a dashboard page. dashSnapshot
 * settles the days and the lights in one pass, and the snapshot's lookups then read that result
 * instead of asking again. The other functions are independent of it: they take documents or
 * counts and return a decision, a text or a document to write.
 */
#include "dashboard/dashboard.h"

#include "core/ids.h"
#include "core/settings.h"
#include "dogs/dog_filter.h"
#include "staff/availability.h"
#include "staff/leave.h"
#include "staff/leave_view.h"

#include <algorithm>

namespace zelvori::dashboard {

// The offset moves the shown day alone. With now on 2025-03-01 and offset -1 the shown day is
// 2025-02-28, while weekEnd still counts from today and is 2025-03-08.
DashDays dashDays(const QDateTime& now, int offset) {
    const QDate today = now.toLocalTime().date();
    DashDays d;
    d.today = isoDay(today);
    d.shownDay = isoDay(today.addDays(offset));
    d.shownLabel = staff::fmtDay(d.shownDay);
    // Calendar days, not 86,400 s: around a clock change those land a day off.
    d.yesterday = isoDay(today.addDays(-1));
    d.weekEnd = isoDay(today.addDays(7));
    return d;
}

bool inService(const Doc& dog) {
    // None of the three names is empty, so a dog without a status passes through the name statusOf
    // returns for it.
    const std::string s = dogs::statusOf(dog);
    return s == "Aktiv" || s == "Pause" || s == "Senior";
}

const health::AmpelResult* DashSnapshot::lightOf(const std::string& dogId) const {
    // The pointer leads into this snapshot's lights and lasts no longer than they do. A dog that
    // was not in service has no entry and gives null.
    const auto it = lightIndex.find(dogId);
    return it == lightIndex.end() ? nullptr : &lights[it->second].second;
}

int DashSnapshot::count(health::Ampel level) const {
    return static_cast<int>(std::count_if(lights.begin(), lights.end(), [level](const auto& e) { return e.second.level == level; }));
}

std::set<std::string> DashSnapshot::idsAt(health::Ampel level) const {
    std::set<std::string> out;
    for (const auto& [id, light] : lights)
        if (light.level == level) out.insert(id);
    return out;
}

namespace {

template <class List, class Entry>
DashSnapshot dashSnapshotOf(const List& sorted, const QDateTime& now, int offset, Role role, const AmpelOf& ampelOf, Entry entry) {
    DashSnapshot s;
    s.now = now;
    s.offset = offset;
    s.days = dashDays(now, offset);
    s.role = role;
    for (const auto& item : sorted) {
        // `entry` turns a list item into its id and document, so one loop serves both a list of
        // pairs and a list of pointers to pairs.
        const auto& [id, dog] = entry(item);
        if (!inService(dog)) continue;
        // The index is taken before the append, when the size equals the position the light is
        // about to get. Skipped dogs use up no position: with the second of three dogs out of
        // service, the third gets 1.
        s.lightIndex.emplace(id, s.lights.size());
        s.lights.emplace_back(id, ampelOf(id, now));
    }
    return s;
}

}  // namespace

DashSnapshot dashSnapshot(const DocList& sorted, const QDateTime& now, int offset, Role role, const AmpelOf& ampelOf) {
    // The spelled-out reference return type matters: a plain lambda would return a copy of the
    // dog's document.
    return dashSnapshotOf(sorted, now, offset, role, ampelOf, [](const auto& item) -> const auto& { return item; });
}

DashSnapshot dashSnapshot(const std::vector<const std::pair<const std::string, Doc>*>& sorted, const QDateTime& now, int offset,
                          Role role, const AmpelOf& ampelOf) {
    // Items are dereferenced unchecked, so the list must hold no null. The ids are copied, so the
    // entries need not outlive the call.
    return dashSnapshotOf(sorted, now, offset, role, ampelOf, [](const auto* item) -> const auto& { return *item; });
}

bool vehicleStepDone(const DocMap& equipment) {
    return std::any_of(equipment.begin(), equipment.end(), [](const auto& e) {
        const std::string type = str(e.second, "type");
        return type == "sled" || type == "atv" || type == "cart";
    });
}

bool dogStepDone(const DocMap& dogs) {
    // rfind with position 0 tests for a prefix, so "my_demo_1" counts as a real dog.
    return std::any_of(dogs.begin(), dogs.end(), [](const auto& d) { return d.first.rfind("demo_", 0) != 0; });
}

bool startCardDue(Role role, bool hidden, bool vehicleDone, bool dogDone) {
    // One finished step is not enough to remove the card; it goes when both are done.
    return isManager(role) && !hidden && !(vehicleDone && dogDone);
}

QString absenceLine(int absent) {
    // Negative counts are treated like zero. One person has a text of its own because the noun and
    // its number change.
    if (absent < 1) return {};
    if (absent == 1) return QStringLiteral("🚫 ") + tr("dash.absent_today_one", "1 Person heute nicht verfügbar");
    return QStringLiteral("🚫 ") + trCount("dash.absent_today", absent, "{n} Personen heute nicht verfügbar");
}

QString messageButtonText(int unread) {
    if (unread > 0) return trCount("msg.send_new", unread, "Nachricht senden · {n} neu");
    return tr("dash.send_msg", "Nachricht senden");
}

DecisionCard decisionCard(const Doc& request) {
    DecisionCard c;
    const staff::LeaveStatus status = staff::leaveStatus(request);
    c.approved = status == staff::LeaveStatus::approved;
    c.mark = staff::leaveStatusMark(status);
    QString range;
    // Without a readable range the text stays empty and the title keeps the blank before the
    // colon, as in "Urlaub : genehmigt".
    if (const auto r = staff::leaveRange(request))
        range = qs(staff::fmtDay(r->from)) + QStringLiteral(" – ") + qs(staff::fmtDay(r->to));
    c.title = staff::leaveKindLabel(str(request, "kind")) + QLatin1Char(' ') + range + QStringLiteral(": ") +
              staff::leaveStatusLabel(status).toLower();
    const std::string note = str(request, "decisionNote");
    if (!note.empty()) c.subtitle = QStringLiteral("„") + qs(note) + QStringLiteral("“");
    return c;
}

DocList boardNotes(const DocMap& quicknotes, const std::string& uid) {
    DocList out;
    for (const auto& [id, note] : quicknotes)
        if (str(note, "by") == uid) out.emplace_back(id, note);
    // Times are compared as text, which gives time order as long as they share one ISO form. Notes
    // with equal times keep the order of the map.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return str(a.second, "at") > str(b.second, "at"); });
    // The size check keeps resize from padding a shorter list with blank entries.
    if (out.size() > kNotesShown) out.resize(kNotesShown);
    return out;
}

QString noteCardText(const Doc& note) {
    QString text = qs(str(note, "text"));
    if (boolean(note, "edited")) text += QStringLiteral(" (") + tr("note.edited", "bearbeitet") + QLatin1Char(')');
    return text;
}

std::optional<Doc> newQuickNote(const QString& typed, const std::string& uid, const std::string& memberName,
                                const std::string& email) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return std::nullopt;
    Doc note = Doc::object();
    // The trimmed text is stored, and no `at` is set here, the field boardNotes sorts by.
    note["text"] = text.toStdString();
    note["by"] = uid;
    note["byName"] = memberName.empty() ? email : memberName;
    return note;
}

std::optional<Doc> quickNotePatch(const QString& typed, const QString& original) {
    const QString text = typed.trimmed();
    // Both sides are trimmed, so added outer blanks are no change: " Futter  " against "Futter"
    // gives no patch, and the note is not marked as edited.
    if (text.isEmpty() || text == original.trimmed()) return std::nullopt;
    Doc patch = Doc::object();
    patch["text"] = text.toStdString();
    patch["edited"] = true;
    return patch;
}

}  // namespace zelvori::dashboard
