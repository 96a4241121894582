#pragma once
// Consumable stock: quantities and the re-application of a movement at sync time.

#include "core/doc.h"

namespace zelvori::equipment {

// A number as double; a text with "," or "." read as a decimal number
// (white space around it allowed); anything else 0.
double stockNum(const Doc& value);

// The fields to write to the server for a pending stock movement: the patch
// without "__inc", "__logAdd", "qty" and "log", plus "qty" = server qty + the
// "__inc" change (never below 0, three decimals) and "log" = server log + the
// "__logAdd" entries (newest 200), each only when the patch asks for it.
Doc applyStockOps(const Doc& serverFields, const Doc& opData);

}  // namespace zelvori::equipment
