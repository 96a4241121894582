#pragma once
// The race sheet: heading facts, start team, checkpoints, rest rules and the
// result of one race as a house-style PDF.

#include "core/doc.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>

namespace zelvori::print {

// The info line under the title: place, start day, distance and status, joined with " · ".
QString raceSheetInfo(const Doc& race);

// A4 portrait with the house footer; `nameOf` gives a dog's display name.
QByteArray buildRacePdf(const Doc& race, const std::function<std::string(const std::string&)>& nameOf);

// "Zelvori – Rennen " + name: the document, job and file name of the sheet.
QString raceSheetTitle(const Doc& race);

}  // namespace zelvori::print
