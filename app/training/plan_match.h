#pragma once
// Which open plans a recorded or imported run most likely belongs to.

#include "core/doc.h"
#include "data/doc_list.h"

#include <QDateTime>
#include <string_view>

namespace zelvori::training {

// At most six open plans the member may change, from three days before to one
// day after the local day of `when` (whole calendar days), best first: same
// day, day before, day after, two and three days before; within a day by `time`.
DocList planCandidates(const DocMap& trainings, const QDateTime& when, std::string_view uid, bool isManager);

}  // namespace zelvori::training
