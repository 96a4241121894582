#pragma once
// What the medication card of a dog shows for one medication entry: its
// status line, today's give or the reason no button is offered, the gives
// of today that were taken back and the overdue days.

#include "core/doc.h"
#include "core/roles.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvori::health {

struct MedCard {
    QString title;       // "💊 label · dose"
    QString statusLine;  // läuft/beendet, days, time, recurrence, author, critical
    QString note;
    bool active = false;
    bool dueToday = false;
    bool privileged = false;  // admin, kennel manager, vet
    bool mayCorrect = false;  // admin, kennel manager
    bool mayGiveNow = false;
    bool takenBackToday = false;
    std::optional<Doc> todayGive;   // effective give of today (with "_id")
    QString givenLine;              // "✓ gegeben um …" for todayGive
    bool notSynced = false;         // today's give still waits in the outbox
    QString hint;                   // when due, not given and no button
    std::vector<QString> correctionLines;  // today's take-backs, newest first
    std::vector<std::string> overdue;      // overdue days, in schedule order
    bool critical = false;
};

// log: all of the dog's medLog documents with "_id"; pending: "careId|date"
// keys of gives still in the outbox; now: local time.
MedCard medCardModel(const std::string& careId, const Doc& care, const std::vector<Doc>& log, const QDateTime& now,
                     Role role, const std::set<std::string>& pending);

// The moment the give reached the server, when that was more than 5 minutes
// after the give; serverTime is the document's last server update time.
std::optional<QDateTime> syncedLater(const Doc& give, const std::optional<std::string>& serverTime);

}  // namespace zelvori::health
