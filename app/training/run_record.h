#pragma once
// A run entered after the fact: the state of the run record dialog, what it
// takes over from an open plan or a saved line-up, the checks before a save,
// the fields the save writes and the text of the attention message. Nothing
// here reads or writes the repository.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::training {

// What the dialog holds while it is open. Days are ISO days; the id lists are
// ordered sets (each id once, in the order added).
struct RunDraft {
    std::string me;    // signed-in uid
    std::string date;  // day of the run
    std::optional<std::string> dateEnd;
    std::string kind = "Training";      // "Training" or "Tour"
    std::string tourType = "Tagestour";  // "Tagestour", "Mehrtagestour" or "Sonstige"
    std::string activity = "Mushing";
    std::string wind, snow, trail;  // "" = not given
    std::string planId;             // "" = a run without a plan
    std::optional<std::string> teamId;
    std::vector<std::string> dogs;
    std::vector<std::string> guests;
    std::vector<std::string> performers;
    // Text fields as typed, distance and temperature in the display unit.
    std::string dist, duration, route, temp, conditions, notes, tourName;
};

// The draft of a freshly opened dialog.
RunDraft runDraftFor(const std::string& me, const std::string& today);

bool runIsTour(const RunDraft& d);

// The fixed values the dropdowns offer.
const std::vector<std::string>& runActivities();
const std::vector<std::string>& runWinds();
const std::vector<std::string>& runSnows();
const std::vector<std::string>& runTrails();
const std::vector<std::string>& runTourTypes();
// The shown label of a value of one of the lists above ("" shows as "–").
QString runValueLabel(std::string_view value);

// Planned and running plans of `today` and earlier, by date then time.
DocList openPlans(const DocMap& trainings, std::string_view today);
// "2025-03-08 08:00 · Team A": day, time when set, then team name, else kind.
QString openPlanLabel(const Doc& plan);

// Adds `id` at the end unless it is there already.
void addOnce(std::vector<std::string>& ids, const std::string& id);

// Takes over an open plan: day, kind, tour, performers, line-up, dogs, guests
// and, where the fields are still empty, what its weather map says. An id
// without a plan changes nothing. `tempF` is the temperature setting.
void prefill(RunDraft& d, const std::string& planId, const DocMap& trainings, const DocMap& teams, bool tempF);

// Links the saved line-up (none clears it) and replaces the dogs by its dogs.
void useTeam(RunDraft& d, const std::optional<std::string>& teamId, const DocMap& teams);

// The distance typed, in km; none for an empty, unreadable or negative text.
std::optional<double> runDistanceKm(const RunDraft& d);

using NameFn = std::function<std::string(const std::string& id)>;

// The first refusal of the save, in the order: distance, dogs not active,
// end day of a multi-day tour.
std::optional<QString> checkRun(const RunDraft& d, const DocMap& dogs, const NameFn& nameOf);

struct RunFieldData {
    const DocMap& teams;
    std::vector<Doc> guestSnapshot;  // of the chosen guest dogs
    NameFn nameFor;           // a performer's name
    std::string doneAt;       // UTC instant
    const Doc* plan = nullptr;  // the plan being completed, null for a new run
};

// The fields the save writes: the whole new run document (with `createdBy`)
// or, for a plan being completed, the patch. A completed plan keeps its tour
// name unless the name field was offered and its team name unless a saved
// line-up was chosen.
Doc runFields(const RunDraft& d, const RunFieldData& data);

// "🏁 10,0 km · Team A" then one "🔴/🟡 <dog> (<text>)" line per observation.
QString runMessageText(double distKm, const std::string& lineupName, const std::vector<Doc>& observations,
                       const NameFn& nameOf);

}  // namespace zelvori::training
