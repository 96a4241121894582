#pragma once
// The kennel's address book entries: how a contact's type and avatar read,
// and the contact log (what was done with or for the contact, optionally for
// one dog). The log functions never change the contact they are given; the
// screens write the returned list back as the whole `log`.

#include "core/doc.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::contacts {

// "Tierklinik", "Kooperationspartner" or "Lieferant" for the known types
// (older German type values included); any other type shows the contact's own
// "typeName" when it has one, else "Sonstige".
QString contactTypeLabel(const Doc& contact);

// The first letters of the first and last word of the name, in capitals;
// one letter for one word, "?" for a name without any.
QString initials(const QString& name);

// The log entries that are maps, in stored order; empty without a log.
std::vector<Doc> contactLog(const Doc& contact);
// The same, latest `date` first (compared as text).
std::vector<Doc> sortedLog(const Doc& contact);
// The log with a new entry at its end; the note is trimmed.
Doc logAdded(const Doc& contact, const std::string& day, const std::string& dogId, const std::string& entryId,
             const std::string& note, const std::string& type);
// The log without the entry of that id.
Doc logRemoved(const Doc& contact, std::string_view entryId);

// The write of a changed log: the whole `log`, and for the synchronisation
// the log it was made from, so that entries added or removed meanwhile on
// another machine are kept apart from this change.
Doc logPatch(const Doc& contact, Doc newLog);

// The four kinds of log entry, as stored and shown.
const std::vector<std::string>& logTypes();

// An address on one line: every run of line breaks, with the blanks around it, becomes ", ".
QString oneLineAddress(const QString& address);

}  // namespace zelvori::contacts
