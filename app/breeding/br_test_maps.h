#pragma once
// The breeding collections of a test as plain maps, and a refusal's text.
#include "breeding/br_store.h"

#include <QString>
#include <optional>
#include <string>

namespace zelvori::breeding::testing {

struct Maps {
    DocMap dogs, plans, matings, pregs, litters, pups, docs, tasks, care;
    BrData view() const { return {dogs, plans, matings, pregs, litters, pups, docs, tasks, care}; }
};

inline std::string msg(const std::optional<QString>& m) { return m.value_or(QString()).toStdString(); }

}  // namespace zelvori::breeding::testing
