#pragma once
// Saved line-ups ("teams"): the document the line-up editor stores, their
// order in the list and the summary lines each card shows.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::training {

// The six named slots in line-up order.
inline constexpr std::array<const char*, 6> kNamedSlots = {"leaderL", "leaderR", "swingL", "swingR", "wheelL", "wheelR"};

// One pair row of an editor's working copy: left and right id ("" when empty).
using PairRow = std::pair<std::string, std::string>;

// {name, slots}: all six named slots (missing ones empty) and the pair rows
// that hold a dog, in order.
Doc lineupDocument(const std::string& name, const std::map<std::string, std::string>& named,
                   const std::vector<PairRow>& pairs);

// Saved line-ups by their name in lower case.
DocList teamsByName(const DocMap& teams);

// A dog's or guest's display name ("" when unknown).
using NameOf = std::function<std::string(const std::string& id)>;

// The summary of a saved line-up: a warning line naming its dogs that left or
// died, one line per position ("Leader: Alf, Bo"), and with `full` the open
// plans built from it ("📅 12.03.2025 09:00 · Training · Anna") or
// "📅 Keine Einplanung".
QStringList teamSummary(const std::string& teamId, const Doc& team, const DocMap& dogs, const DocMap& trainings,
                        bool full, const NameOf& nameOf);

}  // namespace zelvori::training
