#pragma once
// Labels shared by the health screens.

#include "core/doc.h"

#include <QString>
#include <string_view>

namespace zelvori::health {

// Translated label of a care type; any other text unchanged.
QString careTypeLabel(std::string_view type);
// Translated label of a medication category; any other text unchanged.
QString medCatLabel(std::string_view name);
// The medication label of a care entry: its category, or for "Sonstige" (and
// entries without category) the typed name.
QString _medLabel(const Doc& care);

}  // namespace zelvori::health
