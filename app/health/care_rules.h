#pragma once
// Rules behind the care entry page and the care, observation and history
// views of a dog: the day display, the checks and documents of a new care
// entry, the task for routine care, and the texts the cards show.

#include "core/doc.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::health {

// "YYYY-MM-DD" shown as "DD.MM.YYYY"; any other text unchanged.
std::string formatDe(std::string_view day);

// The care types in the order of the type list.
const std::vector<std::string>& careTypes();
// The types a member may record: heats belong to the breeding area and need the breeding right.
std::vector<std::string> careTypesFor(bool canBreed);
// Vaccination, worming and claws: may get a responsible person and a task.
bool isRoutineType(std::string_view type);
const std::vector<std::string>& medCategories();
// Recurrence values with their translated labels, in menu order.
std::vector<std::pair<std::string, QString>> recurrenceLabels();

// What the care entry page holds when it saves.
struct CareForm {
    std::vector<std::string> sel;  // selected dog ids, in selection order
    std::string type = "Tierarzt";
    std::string medCategory = "Schmerzmittel";
    std::string recurrence = "none";
    std::string date;
    std::string endDate;
    std::string time;
    bool restriction = false;
    std::string resp;      // who gives a medication
    std::string assignee;  // responsible for routine care
    bool makeTask = true;
    std::string medName, dose, note;
};

// The first failed check of a save, none when it may be written.
// deathDate is set in the late-entry mode.
std::optional<QString> careEntryCheck(const CareForm& form, const DocMap& dogs,
                                      const std::optional<std::string>& deathDate);

// Who the page writes as.
struct CareAuthor {
    std::string uid;
    std::string myName;  // membership name, else e-mail
};

// The care document for one selected dog. names: uid -> display name of the
// member dropdowns (possibly empty).
Doc careEntryDoc(const CareForm& form, const std::string& dogId, bool late, const CareAuthor& author,
                 const std::vector<std::pair<std::string, std::string>>& names);

// Title of the routine task: label + ": " + the dog names, or "{n} Hunde" for more than 3.
QString careTaskTitle(std::string_view type, const std::vector<std::string>& dogNames);
// The task document; dogNames in selection order (dogId/dogName only for a single dog).
Doc careTaskDoc(const CareForm& form, const std::vector<std::string>& careIds, const std::vector<std::string>& dogNames,
                const CareAuthor& author, const std::vector<std::pair<std::string, std::string>>& names);

// ---- cards ----

// The sign shown before a care type's label ("📝" for any other).
QString careTypeSign(std::string_view type);
// The card's type title: the key "care." + lower-case type, the type as fallback.
QString careCardTypeLabel(std::string_view type);
// Whole calendar days from day to today; 0 when either is not a day.
int openDays(std::string_view day, std::string_view today);
// "⏳ seit {n} Tagen offen" for more than 7 open days, else "".
QString openDaysPart(std::string_view day, std::string_view today);
// Urgency sign and word, "" without urgency.
QString urgencyPart(std::string_view urgency);
// Hours and minutes "HH:MM" of a time.
QString hm(const QDateTime& time);
// An ISO instant shown as local "dd.MM.yyyy HH:mm"; "" when it does not parse.
QString whenText(const std::string& instant);
// The local moment of an ISO instant, invalid when it does not parse.
QDateTime localMoment(const std::string& instant);

// "Gegeben von {name}" or "Gegeben", with the assignment when another person was meant.
QString givenByText(const Doc& give);

// ---- history of a dog ----

struct HistoryEvent {
    std::string ts;    // sort key; empty sorts first
    std::string icon;  // "medical", "warning", "check", "medication", "task", "status"
    QString text;
};

struct HistorySources {
    std::vector<std::pair<std::string, Doc>> care, observations, careEvents, opStatus, medLog;
    const DocMap* allCare = nullptr;  // to find a give's care entry
};
// Every event of the dog, newest first.
std::vector<HistoryEvent> healthHistory(const HistorySources& src);

}  // namespace zelvori::health
