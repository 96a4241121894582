#pragma once
// Cards of a dog's health section: one care entry (with closing an injury
// and lifting a restriction) and one observation (resolve and reopen), plus
// the card frame and reason dialog that the medication card shares.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QLabel;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Asks for a text under a title; none when cancelled.
using AskFn = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

// Level colours: green, yellow, red (a level outside 0..2 is clamped).
QColor levelColor(long long level);
inline QColor kRed() { return QColor(0xE0, 0x71, 0x5A); }
inline QColor kAmber() { return QColor(0xE8, 0xA3, 0x3D); }
inline QColor kGreen() { return QColor(0x4C, 0xC3, 0x8A); }

// A rounded card with its children in one left-aligned column; faded when
// dim; the outline in `border`, else the palette's outline colour.
QFrame* healthCard(const QList<QWidget*>& children, bool dim, std::optional<QColor> border = std::nullopt,
                   QWidget* parent = nullptr);
// A word-wrapped label; bold and colour optional.
QLabel* cardLine(const QString& text, bool bold = false, std::optional<QColor> color = std::nullopt);
// Admin, kennel manager and vet may close injuries, lift restrictions and resolve observations.
bool actingRole(const DogRepository& repo);

// "Begründung (Pflicht)" under a title; the trimmed text, none when cancelled.
// "Speichern" with an empty reason keeps the dialog open and says "Pflichtfeld".
QCoro::Task<std::optional<QString>> askReason(QWidget* context, QString title);

// The restriction of an entry saved with one, whatever its type: the active
// line with "Einschränkung aufheben" for an acting role, or the lifted line;
// nothing for an entry without restriction. `events` newest first.
QList<QWidget*> restrictionBlock(DogRepository& repo, const std::string& careId, const Doc& care, const DocList& events);
// Whether the entry was saved with a restriction that no event has lifted.
bool restrictionActive(const std::string& careId, const Doc& care, const DocList& events);

QFrame* careCard(DogRepository& repo, const std::string& careId, const Doc& care, const DocList& events);
QFrame* obsCard(DogRepository& repo, const std::string& obsId, const Doc& obs, AskFn ask);

}  // namespace zelvori::screens
