#pragma once
// The tour sheet the guides take along: dates, duration, guides, units,
// equipment and note, then one block per guide with the own team and the
// guide's units. One form for print (PDF), one for mail and messenger (text).

#include "core/doc.h"

#include <QByteArray>
#include <QString>

namespace zelvori {
class DogRepository;
}

namespace zelvori::print {

// "3 Tage" for a plan over several days, else "2 h 30 min" from its times;
// "" when neither gives a duration.
QString tourDurationText(const Doc& plan);

// The sheet as plain text; "*…*" marks bold for the messenger.
QString buildTourSheetText(const DogRepository& repo, const Doc& plan);

// A4 portrait, 2 cm margins, "Seite p/n" at the foot of every page.
QByteArray buildTourSheetPdf(const DogRepository& repo, const Doc& plan);

// The sheet's title: tour name, else tour type, else "Tour".
QString tourSheetTitle(const Doc& plan);

}  // namespace zelvori::print
