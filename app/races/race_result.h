#pragma once
// The race result worked out without a screen: the values the result form
// stores, the track it attaches, the texts it starts with, and the run
// document and result rows that hand a race to the run analysis.

#include "core/doc.h"
#include "data/doc_list.h"
#include "races/races.h"

#include <QString>
#include <optional>
#include <string>

namespace zelvori::tracking {
struct TrackSummary;
}

namespace zelvori::races {

// ---- Result form ----

// The race status a final status sets ("FINISHED" -> "Beendet", the others
// unchanged); "" for an unknown final status.
std::string raceStatusForFinal(const std::string& finalStatus);

// What the form hands to the save, as typed.
struct ResultFormInput {
    std::string finalStatus;
    QString placement, officialTime, elapsedTime, avgSpeed, penaltyTime, timeAdjustments, resultUrl;
};
// The eight form values in stored order: texts trimmed, `placement` a whole
// number or null, `avgSpeed` a number or "".
Doc resultFormValues(const ResultFormInput& in);

// The picked track made from a track file's summary: {track, km (two
// decimals), points, sec, avg}; sec and avg null when the track has no times.
Doc pickedTrackOf(const tracking::TrackSummary& summary);

// The track the result form shows and a save attaches: the picked one (none
// after a removal) once the choice changed, else the stored one as
// {track, km, points}, else none.
std::optional<Doc> shownTrack(const Doc& race, bool choiceChanged, const std::optional<Doc>& picked);

// The new `result`: the form values, plus track, trackKm and trackPoints when a track is shown.
Doc resultWithTrack(const Doc& values, const std::optional<Doc>& shown);

// The start text of a form field: the stored value as text, "" when missing or null.
QString resultFieldText(const Doc& result, const char* key);
// Hours (not limited to 24), minutes and seconds, each at least two digits: 3725 -> "01:02:05".
QString hmsText(long long seconds);

// ---- Analysis hand-off ----

// Whole minutes of a time text "h:m[:s]" (seconds of 30 or more round up);
// none with fewer than two parts or when hours or minutes are no whole number.
std::optional<long long> _hmsMin(const Doc& value);

// The line-up slots of the frozen start (by position), or of the present
// start team without snapshot.
Doc raceAnalysisSlots(const Doc& race);
// The frozen start's dogs in entry order, else the line-up's dogs.
std::vector<std::string> raceAnalysisDogIds(const Doc& race, const Doc& seats);
// The run document the analysis reads; nothing of it is stored.
Doc raceAnalysisDoc(const Doc& race);
// The result rows [[label, value], ...]; `records` are the race's start records.
Doc raceAnalysisRows(const Doc& race, const DocList& records, const NameOf& nameOf);

}  // namespace zelvori::races
