#pragma once
// The ready-made tables of the dog list: dog register, health and medication
// overview, and the guest dogs by owner.

#include "core/doc.h"
#include "health/health.h"
#include "print/print_table.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace zelvori::print {

// A dog's traffic-light level for its id (the dogs screen passes the effective level).
using LevelFn = std::function<health::Ampel(const std::string& dogId)>;

// Dogs that are still in the kennel, by name (case ignored); 8 columns.
PrintTable dogsTable(const LevelFn& level, const DocMap& dogs, const DocMap& pens);
// The same dogs with their open issues and running medications on now's day.
PrintTable healthTable(const LevelFn& level, const DocMap& care, const DocMap& careEvents, const DocMap& dogs,
                       const QDateTime& now, const DocMap& observations);
// One row per owner (trimmed, "–" when empty) and a closing "_total" row.
PrintTable guestsTable(const DocMap& guests);

// "Einsatzbereit", "Nur nach Prüfung einsatzbereit" or "Nicht einsatzbereit".
QString ampelWord(health::Ampel level);
// The medication's display name: its category, or for "Sonstige" its name;
// empty for anything that is no medication with a category.
QString medLabel(const Doc& care);
// Whether the medication runs on `today`: a one-off one on or before its day,
// a recurring one until its end day (for ever without one).
bool medActive(const Doc& care, std::string_view today);

}  // namespace zelvori::print
