#pragma once
// Parent references of dogs: how they are stored, read back (older key forms
// included), checked and detached when a dog is deleted. Pure over the dog map.

#include <QString>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/doc.h"

namespace zelvori::pedigree {

struct PedExt {
    std::string name;
    std::string kennel;
    std::string reg;
    Doc toJson() const;
};

struct ParentRef {
    const Doc* dog = nullptr;  // the parent's document inside `dogs`, internal parents only
    PedExt ext;  // external parents only
    bool internal = false;
    std::string id;  // internal parents only
};

struct ParentInput {
    std::string kind = "unknown";  // "dog", "ext" or "unknown"
    std::string dogId;
    std::string name;
    std::string kennel;
    std::string reg;
};

// The stored parent of `dog` on `side` ("sire" or "dam"); none when not recorded.
std::optional<ParentRef> parentRef(const DocMap& dogs, const Doc* dog, std::string_view side);
// The stored parent as form input.
ParentInput parentInputOf(const DocMap& dogs, const Doc* dog, std::string_view side);

struct PedFormResult {
    std::optional<QString> error;  // translated message of the first failed rule
    Doc fields;                    // sire, sireId, sireExt, dam, damId, damExt when no error
};
// The parent inputs of a form as document fields; `dogId` empty for a new dog.
PedFormResult pedFormRead(const DocMap& dogs, const std::string& dogId, const ParentInput& sire,
                          const ParentInput& dam);

// The first failed rule of parents, birth and gender, or none.
std::optional<QString> pedValidateDog(const DocMap& dogs, const std::string& dogId, const Doc& dogFields,
                                      const Doc& parentFields);

// Whether the register dog `candidateId` may be a parent of `dogId` (empty for a new dog).
bool pedCanBeParent(const DocMap& dogs, const std::string& dogId, const std::string& candidateId);

// Ids of all internal ancestors of `dog`, added to `into`.
std::set<std::string> pedAncestorIds(const DocMap& dogs, const Doc& dog, std::set<std::string> into = {});

// dog id -> fields that turn references to the deleted dog into external parents.
DocMap pedDetachDeleted(const DocMap& dogs, const std::string& deletedId);

bool pedDeceased(const Doc& dog);

// Whole days since 1970-01-01 of an ISO date or date-time; 0 when it does not parse.
long long _dayNum(const std::string& iso);

}  // namespace zelvori::pedigree
