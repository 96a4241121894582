#pragma once
// Consumable stock: quantities and the re-application of a movement at sync time.

#include "core/doc.h"

#include <functional>
#include <string>
#include <vector>

namespace zelvori::equipment {

// A number as double; a text with "," or "." read as a decimal number
// (white space around it allowed); anything else 0.
double stockNum(const Doc& value);

// The fields to write to the server for a pending stock movement: the patch
// without "__inc", "__logAdd", "qty" and "log", plus "qty" = server qty + the
// "__inc" change (never below 0, three decimals) and "log" = server log + the
// "__logAdd" entries (newest 200), each only when the patch asks for it.
Doc applyStockOps(const Doc& serverFields, const Doc& opData);

// A movement patch whose "__logAdd" entries each carry an "id" (given by
// `newId` where one is missing), so a movement can be recognised in the
// server's log. The entry the patch's own "log" ends with gets the same id.
Doc withMovementIds(const Doc& opData, const std::function<std::string()>& newId);

// The ids of a movement patch's "__logAdd" entries (entries without one left out).
std::vector<std::string> movementIds(const Doc& opData);

// Whether the server's fields already hold this movement: one of its ids is
// in the server's "log". A movement is written in one step, so one id found
// means all of it landed. Movements without ids are never found.
bool movementApplied(const Doc& serverFields, const Doc& opData);

}  // namespace zelvori::equipment
