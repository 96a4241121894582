#pragma once
// Consumable stock: stock items of the equipment collection, their
// quantities, labels, role rules and suppliers, the movement patch, and the
// re-application of a movement at sync time.

#include "core/doc.h"
#include "core/roles.h"
#include "data/doc_list.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::equipment {

// A number as double; a text with "," or "." read as a decimal number
// (white space around it allowed); anything else 0.
double stockNum(const Doc& value);

// Only a "consumable" of exactly true makes an item a stock item.
bool isStockItem(const Doc& item);

// "food", "medication", "supplies", "booties" or "other"; anything else
// (also a missing category) reads as "supplies".
std::string stockCategory(const Doc& item);
// The label of a category value; any value but the first four is "Sonstiges".
QString stockCatLabel(std::string_view category);
// The label of a unit code; a free unit text unchanged, a missing unit empty.
QString stockUnitLabel(const Doc& unit);
// The unit's word after the amount `value` in the form the language gives that
// number ("1 Dose", "5 Dosen", "5 pytlů"); a free unit text unchanged.
QString stockUnitAfter(const Doc& value, const Doc& unit);

// A quantity for display: whole numbers without decimals, others to two
// decimals without trailing zeros, decimal comma.
QString stockFmt(const Doc& value);

bool stockEmpty(const Doc& item);     // a stock item at 0 or below
bool stockLow(const Doc& item);       // a stock item below its minimum (above 0)
bool stockCritical(const Doc& item);  // low or empty

// Order of the stock list: empty items, then low ones, then the rest, each by
// lower-cased name. Negative when `a` comes first.
int stockCompare(const std::pair<std::string, Doc>& a, const std::pair<std::string, Doc>& b);
int stockCompare(const Doc& a, const Doc& b);

bool canSeeStockItem(Role role, const Doc& item);
bool canEditStockItem(Role role, const Doc& item);
bool canMoveStock(Role role, const Doc& item);
bool canCreateStock(Role role);

// Named contacts whose name contains the query (trimmed, any case),
// suppliers first, each group by lower-cased name.
DocList supplierChoices(const DocMap& contacts, std::string_view query);

struct StockSupplier {
    std::string name;
    std::string contactId;  // empty when the supplier is no linked contact
    std::string phone;
    std::string email;
};

// The linked contact when it still exists with a name, else the stored supplier text.
StockSupplier stockSupplier(const Doc& item, const DocMap& contacts);

// One movement entry; date and time are those of `time` in local time, "ts"
// its instant in epoch milliseconds, by which machines order their movements.
Doc stockEntry(std::string_view type, std::string_view text, std::string_view by, const QDateTime& time, double delta,
               double qty);

// The quantity after a signed change: never below 0, three decimals.
double stockAfterDelta(const Doc& item, double change);

// The patch of one movement: "in" adds the amount, "out" takes it, any other
// kind ("adjust") applies it with its sign. Holds the new "qty" and "log"
// for the local copy and, for the outbox, "__logAdd" with "__inc" (the change)
// or, for a correction, "__set" (the counted quantity); the logged delta is
// the change actually made. A movement's entry also keeps the change asked
// for ("amount", signed), which "__inc" carries and every replay applies: the
// stop at 0 belongs to the quantity, never to the log. A correction's entry
// keeps the quantity its machine showed before the count ("seen").
Doc stockMovePatch(const Doc& item, std::string_view kind, std::string_view text, std::string_view by,
                   const QDateTime& time, double amount);

// The fields to write to the server for a pending stock movement: the patch
// without "__inc", "__set", "__logAdd", "qty" and "log", plus "qty" and "log"
// (newest 200 entries), each only when the patch asks for it. Movement ids are
// also appended to the server's "movedIds" (newest 1000), which outlive the log.
//
// A movement whose one entry carries its instant ("ts") takes its place on the
// item's timeline: it goes into the server's log behind every entry made
// before it (at the same instant: with a smaller id), and the quantity is
// replayed from there (stockReplay), so a
// count holds the movements made before it and those made after it apply on
// top, whatever order the machines send in.
// Movements without an instant (queued before entries had one) are appended
// as they always were: "qty" = server qty + the "__inc" change, or the "__set"
// count (never below 0, three decimals); a counted correction's entry then gets
// its delta and qty from the server's quantity.
Doc applyStockOps(const Doc& serverFields, const Doc& opData);

struct StockTimeline {
    Doc log;     // the entries with their "delta" and "qty" as replayed
    double qty;  // the quantity after the last entry
};

// Replays movement entries in their order from the quantity `start`: a count
// (an "adjust" entry with an instant) sets the quantity to its "qty", every
// other entry adds its "amount" (entries without one: their "delta"); never
// below 0, three decimals. Each entry's
// "delta" and "qty" become the change actually made and the quantity after it.
StockTimeline stockReplay(const Doc& entries, double start);

// A movement patch whose "__logAdd" entries each carry an "id" (given by
// `newId` where one is missing), so a movement can be recognised in the
// server's log. The entry the patch's own "log" ends with gets the same id.
Doc withMovementIds(const Doc& opData, const std::function<std::string()>& newId);

// The ids of a movement patch's "__logAdd" entries (entries without one left out).
std::vector<std::string> movementIds(const Doc& opData);

// Whether the server's fields already hold this movement: one of its ids is
// in the server's "log" or "movedIds". A movement is written in one step, so one id found
// means all of it landed. Movements without ids are never found.
bool movementApplied(const Doc& serverFields, const Doc& opData);

}  // namespace zelvori::equipment
