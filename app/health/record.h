#pragma once
// A dog's medical record: its whole health history as one list, newest first,
// merged from what the health documents already hold. Nothing of it is stored.

#include "core/doc.h"

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::health {

// One line of the record; every field is text, empty when absent.
struct RecEntry {
    QString date;  // YYYY-MM-DD
    QString time;  // HH:MM
    QString icon;
    QString title;
    QString detail;
    QString status;
    QString by;
    QString vet;
    QString nachtrag;

    // Late mark, status, vet and author joined with " · ".
    QString info() const;
};

// The medication label of a care entry (empty for a non-medication without name).
QString medLabelOf(const Doc& care);
// HH:MM of an ISO-8601 instant in local time; empty when it does not parse.
QString _time(const std::string& instant);
// The field's text form; empty when missing or null.
QString _s(const Doc& doc, std::string_view key);
// Who recorded the document: byName, givenByName or by, skipping user ids.
QString _by(const Doc& doc);

struct RecordSources {
    const DocMap& care;
    const DocMap& careEvents;
    const DocMap& observations;
    const DocMap& raceEvents;
    const DocMap& races;
    const DocMap& haudit;
    const DocMap& medLog;
};

// The dog's record, newest first (day, then time; no time counts as 00:00).
// `dog` is an empty map when the dog is not held.
std::vector<RecEntry> medicalRecordEntries(const std::string& dogId, const Doc& dog, const RecordSources& sources);

// The printed record: one row per line (day and time, title, detail, info).
std::vector<QStringList> recordPdfRows(const std::vector<RecEntry>& entries);
// Name, gender, birth, chip and death of the dog for the printed record.
QString recordDogLine(const Doc& dog);

}  // namespace zelvori::health
