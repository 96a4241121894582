#pragma once
// Medication gives and their corrections. A wrong give is never edited or
// deleted: a correction voids it, and every count first drops voided gives.

#include "core/doc.h"

#include <QDateTime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::health {

// A document with a non-empty "correctionOf".
bool isMedCorrection(const Doc& entry);

// The correction voiding `give` (stored under giveId); "at" is left to the caller.
Doc buildMedCorrection(const std::string& givenByName, const Doc& give, const std::string& giveId,
                       const std::string& reason, const std::string& givenBy);

// The trimmed reason has 3 to 300 characters.
bool validCorrectionReason(std::string_view reason);

// careId|date|at of a give, careId|date|voidsAt of a correction.
std::string medVoidKey(const Doc& entry);

// The gives no correction voids, in input order; corrections left out.
std::vector<const Doc*> effectiveMedLog(const std::vector<const Doc*>& entries);
std::vector<Doc> effectiveMedLog(const std::vector<Doc>& entries);
std::vector<Doc> effectiveMedLog(const DocMap& entries);

// The corrections of one give (careId and date as texts), newest "at" first.
std::vector<Doc> medCorrections(const std::vector<Doc>& entries, std::string_view careId, std::string_view day);
std::vector<Doc> medCorrections(const DocMap& entries, std::string_view careId, std::string_view day);

// Local moment of "givenAt", else of "at"; none when it does not parse.
std::optional<QDateTime> givenMoment(const Doc& give);

// Who may give at all, give again after a correction, and correct a give.
bool mayGiveMed(std::string_view role);
bool mayRepeatGive(std::string_view role);
bool mayCorrectGive(std::string_view role);

struct PlannedDoc {
    std::string id;
    Doc doc;
};

// The give document for one occurrence, or none when nothing may be
// recorded (unknown entry, already given, repeat not allowed, no right).
// The repeat right is the role's, further narrowed by allowRepeat.
std::optional<PlannedDoc> planMedGive(const DocMap& care, const DocMap& medLog, std::string_view role,
                                      bool allowRepeat, const std::string& careId, const std::string& date,
                                      const std::string& givenByName, const std::string& givenBy, bool late,
                                      const QDateTime& now);

// The correction of give giveId, or none (unknown give, a correction, bad
// reason, no right). newId makes the id with prefix "mc".
std::optional<PlannedDoc> planMedCorrection(const DocMap& medLog, std::string_view role, const std::string& givenByName,
                                            const std::string& giveId, const std::string& reason,
                                            const std::string& givenBy, const QDateTime& now,
                                            const std::function<std::string()>& newId);

// "careId|date" of an outbox record when it is a give waiting to be sent; none otherwise.
std::optional<std::string> pendingGiveKey(std::string_view coll, const Doc* data);

}  // namespace zelvori::health
