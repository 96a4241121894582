#pragma once
// Saving a recorded or imported run: the run of a track file and its preview,
// the fields a done run writes, the plans and dogs the result card offers and
// the message the dogs' ratings send to the kennel.

#include "core/doc.h"
#include "tracking/gps_source.h"
#include "tracking/recorder.h"
#include "tracking/track_import.h"
#include "training/track_start.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::training {

// A track file waiting to be saved.
struct RunImport {
    tracking::TrackSummary summary;
    std::string hash;    // fileHash of the bytes
    std::string format;  // the file name after its last ".", lower case
};

// The part of the file name after its last ".", lower-cased; "" without one.
std::string trackFormat(const QString& fileName);

// The run of an imported track: minutes are the seconds / 60 rounded half
// away from zero, missing speeds 0.
tracking::RunResult runFromSummary(const tracking::TrackSummary& summary);

// "2025-03-07 09:00 – 10:15 · 120 Punkte · ↑ 40 m ↓ 38 m", with the texts for
// a file without times or heights in their places.
QString importPreview(const tracking::TrackSummary& summary);

// The fields a run writes into its training. `imp` is set for an import.
Doc runDoneFields(const tracking::RunResult& run, const std::string& source, const RunImport* imp, const std::string& uid,
                  const QDateTime& now);
// Leaves only what adding a track to a done training may change.
void keepTrackOnly(Doc& fields);

// The fields a saved dog team puts onto a training; guest dogs are not its dogs.
Doc teamFields(const std::string& teamId, const Doc& team, const DocMap& guests);

// A training of its own for a run saved without plan. `gps` and `team` may be
// null; the team's fields come after the done fields.
Doc newRunTraining(const Doc& done, const RunImport* imp, const std::string& uid, const std::string& memberName,
                   const QDateTime& now, const Doc& gps, const Doc& team);

// The done training already has kilometres, so an import asks before replacing them.
bool hasKm(const Doc& plan);

// The summary line of the result card.
QString runSummaryLine(const tracking::RunResult& run);

// "<date>[ <time>] · <teamName, else tourName, else kind>" of a plan to assign to.
QString candidateLabel(const Doc& plan);

// The plan field of the result card: open plans of any date by date, or with
// an import every training of the last 60 days, newest first; only those the
// member may change.
std::vector<TrackChoice> resultPlanChoices(const DocMap& trainings, std::string_view uid, bool manager, bool import,
                                           const QDate& today);

// Dogs to rate: the plan's dogs, else the team's; registered dogs only, no guests.
std::vector<std::string> ratedDogs(const Doc* plan, const Doc* team, const DocMap& dogs, const DocMap& guests);

// The line of the duplicates dialog under its heading.
QString duplicateLine(tracking::GpsMatchKind kind, const Doc& training);

}  // namespace zelvori::training
