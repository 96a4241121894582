#pragma once
// How far back the trainings held on this machine reach, and whether that is
// enough for the training-load check.

#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>

namespace zelvori::load {

// Start of the trainings window that field roles fetch: the ISO day 30 days
// before now's local day.
std::string trainingWindowFrom(const QDateTime& now);

// True for roles that hold no trainings (vet, other and anything unknown).
bool trainingsNotApplicable(std::string_view role);

// Whether the trainings held locally (from `from` on) reach back far enough
// for the load check of a member with `role` (the role's name, e.g. "guide").
bool trainingsComplete(const std::optional<std::string>& from, const QDateTime& now, std::string_view role);

}  // namespace zelvori::load
