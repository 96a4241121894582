#pragma once
// The preparation list of the field staff: which plans of a day need teams
// prepared or dogs brought back, and what the list entry of one plan says.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

namespace zelvori {
class DogRepository;
}

namespace zelvori::training {

// Where `day` lies in the plan's days: "" outside them (or without a readable
// `date`), "both" for a one-day plan, else "start", "end" or "mid".
std::string prepPhase(const Doc& plan, std::string_view day);

// The open plans covering `day`, without their middle days when `skipMiddle`,
// sorted by `time` as text (plans without one first).
DocList prepToursOn(const DocMap& plans, std::string_view day, bool skipMiddle);
DocList prepToursOn(const DogRepository& repo, std::string_view day, bool skipMiddle);

// "09:00–16:00 · Seenrunde · Stamm": time, name (tour name, tour type or kind) and line-up name.
QString prepTileTitle(const Doc& plan);

// The lines below the title: the phase's task, guides, the tour's counts,
// equipment, the line-up rows (or "Noch kein Team zugeordnet"). `labelOf`
// names a dog that is not a guest of the plan ("" when unknown).
QStringList prepTileLines(const Doc& plan, std::string_view phase, const DocMap& equipment,
                          const std::function<QString(const std::string&)>& labelOf);

}  // namespace zelvori::training
