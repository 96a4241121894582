#pragma once
// The kennel's history: care entries, observations, gives, trainings, tasks,
// messages, contact logs and the user's quick notes merged into one list of
// dated events, newest first. Pure; nothing is stored.

#include "core/doc.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::history {

struct HistEvent {
    std::string date;  // ISO day, or a copied source text
    std::string time;  // "HH:MM" or empty
    std::string type;  // a care type, or "observation", "given", "run", "task", "msg", "contact", "note"
    QString icon;
    QString title;
    std::optional<std::string> dogId;
    QString detail;
    QString by;
    std::optional<std::string> id;  // trainings and tasks only
};

// Event kind -> translated label, in filter order (labels read anew on each call).
std::vector<std::pair<std::string, QString>> historyKinds();

// Local ISO day of a stored instant, or with `time` its local "HH:MM"; "" when unreadable.
std::string _local(const Doc& value, bool time = false);

using DogNameFn = std::function<std::string(const std::string&)>;

struct HistoryInput {
    const DocMap* care = nullptr;  // id -> care entry; also looks up a give's entry
    std::vector<Doc> contacts;
    std::vector<Doc> medLog;
    std::vector<Doc> messages;
    std::vector<Doc> quickNotes;  // only the signed-in user's own
    std::vector<Doc> observations;
    std::vector<Doc> tasks;      // with "_id"
    std::vector<Doc> trainings;  // with "_id"
    // uid -> the member directory's name, for messages stored without "toName".
    const std::map<std::string, std::string>* directory = nullptr;
};

// The events of all dogs (dog empty) or of one dog, newest first.
std::vector<HistEvent> buildHistory(const HistoryInput& in, const std::optional<std::string>& dog,
                                    const DogNameFn& nameOf);

// Where an event comes from, in the order events of one moment are listed.
enum class HistSource { care, observation, correction, give, run, task, msg, contact, note };

// What places an event in the list: its day ("" drops it), its time ("" for
// none) and its kind.
struct HistStamp {
    std::string date;
    std::string time;
    std::string type;
};

// The source of a medLog entry: a correction or a give.
HistSource _medSource(const Doc& entry);
// The stamp of one document's event; for a contact, of its log entry `entry`.
HistStamp _stampOf(HistSource source, const Doc& doc);
// The stamp of one document's event as its moment in one number, YYYYMMDDHHMM
// + 1 (no time reading as "00:00"), whether it has a time, and its kind (a
// view into the document or a constant), read without making texts: the same
// order as _stampOf's texts give. Nothing when a field it reads is in another
// form or the event has no day (then _stampOf tells), and for a correction.
struct HistWhen {
    std::uint64_t when = 0;
    bool timed = false;
    std::string_view type;
};
std::optional<HistWhen> _whenOf(HistSource source, const Doc& doc);
// Whether the task or message concerns a dog (only those are events).
bool _concernsDog(const Doc& doc);
// One document's event as buildHistory lists it. `care` is a give's care entry
// (or null); `allDogs` lists a run's dogs by name; `directory` names a
// message's recipient stored without a name.
HistEvent _eventOf(HistSource source, const std::string& id, const Doc& doc, const Doc* care, bool allDogs,
                   const DogNameFn& nameOf, const std::map<std::string, std::string>* directory);
// The contact's event for one of its log entries.
HistEvent _contactEvent(const Doc& contact, const Doc& entry);
// The order of two moments as their "date time" texts compare, "00:00"
// standing for no time (<0, 0, >0); the later one is listed first.
int _compareStamps(const std::string& dateA, const std::string& timeA, const std::string& dateB, const std::string& timeB);

}  // namespace zelvori::history
