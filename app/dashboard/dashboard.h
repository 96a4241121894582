#pragma once
// What the home dashboard decides, as plain functions: the days one build of
// the page refers to, the traffic lights it counts, when the getting-started
// card shows, the texts of its lines and cards, and the quick notes it shows
// and writes.

#include "core/doc.h"
#include "core/roles.h"
#include "data/doc_list.h"
#include "health/health.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvori::dashboard {

// The days one build of the page refers to. Spans are calendar days, so the
// day before a clock change is still yesterday and a week has seven days.
struct DashDays {
    std::string today;       // ISO day of now
    std::string shownDay;    // today plus the offset
    std::string shownLabel;  // the shown day as dd.mm.yyyy
    std::string yesterday;   // today minus one day
    std::string weekEnd;     // today plus seven days
};
DashDays dashDays(const QDateTime& now, int offset);

// Dogs that get a light on the dashboard: status "Aktiv", "Pause", "Senior" or none.
bool inService(const Doc& dog);

// What one build of the page reads everywhere: the days, the role and the
// lights of the dogs in service, in the repository's name order.
struct DashSnapshot {
    QDateTime now;
    int offset = 0;
    DashDays days;
    Role role = Role::other;
    std::vector<std::pair<std::string, health::AmpelResult>> lights;
    std::unordered_map<std::string, std::size_t> lightIndex;  // dog id -> position in lights

    const health::AmpelResult* lightOf(const std::string& dogId) const;
    int count(health::Ampel level) const;
    std::set<std::string> idsAt(health::Ampel level) const;
};
using AmpelOf = std::function<health::AmpelResult(const std::string& dogId, const QDateTime& now)>;
// `sorted` is the repository's name-ordered dog list; each light is asked for once.
DashSnapshot dashSnapshot(const DocList& sorted, const QDateTime& now, int offset, Role role, const AmpelOf& ampelOf);
// The same over the repository's entries in that order, without copies.
DashSnapshot dashSnapshot(const std::vector<const std::pair<const std::string, Doc>*>& sorted, const QDateTime& now, int offset,
                          Role role, const AmpelOf& ampelOf);

// --- getting started
// The equipment holds a sled, an ATV or a cart.
bool vehicleStepDone(const DocMap& equipment);
// The kennel holds a dog whose id does not begin with "demo_".
bool dogStepDone(const DocMap& dogs);
bool startCardDue(Role role, bool hidden, bool vehicleDone, bool dogDone);

// --- texts
// "🚫 1 Person heute nicht verfügbar", "🚫 {n} Personen …"; empty for nobody.
QString absenceLine(int absent);
// "Nachricht senden", with " · {n} neu" while messages are unread.
QString messageButtonText(int unread);

// One card of a recent leave decision.
struct DecisionCard {
    QString mark;      // "⏳", "✅", "❌", "↩️"
    QString title;     // "Urlaub 06.04.2026 – 10.04.2026: genehmigt"
    QString subtitle;  // the decision note in „…“, empty without one
    bool approved = false;
};
DecisionCard decisionCard(const Doc& request);

// --- quick notes
inline constexpr int kNoteMaxChars = 300;
inline constexpr std::size_t kNotesShown = 8;
// uid's own notes, newest `at` first, at most eight.
DocList boardNotes(const DocMap& quicknotes, const std::string& uid);
// The card's text: the note, " (bearbeitet)" once edited.
QString noteCardText(const Doc& note);
// The new note for the typed text; none when it is blank. Signed with the
// member's name, else the e-mail.
std::optional<Doc> newQuickNote(const QString& typed, const std::string& uid, const std::string& memberName,
                                const std::string& email);
// The patch of an edit; none when the trimmed text is blank or unchanged.
std::optional<Doc> quickNotePatch(const QString& typed, const QString& original);

}  // namespace zelvori::dashboard
