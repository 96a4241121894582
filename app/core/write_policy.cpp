/*
 * Keeps one policy per collection name in a table private to this file. Registration fills it, and
 * the lookups hand out pointers into it, or null when a collection or field has no rule.
 */
#include "core/write_policy.h"

#include <map>
#include <memory>

namespace zelvori {

namespace {
// Rows stay where they are once made: callers hold pointers across a run.
std::map<std::string, std::unique_ptr<WritePolicy>>& table() {
    static std::map<std::string, std::unique_ptr<WritePolicy>> rows;
    return rows;
}
}  // namespace

void registerWritePolicy(WritePolicy policy) {
    auto& row = table()[policy.coll];
    // Assigning into the existing object keeps its address, so a row pointer taken earlier reads
    // the new policy.
    if (row) *row = std::move(policy);
    else row = std::make_unique<WritePolicy>(std::move(policy));
}

const WritePolicy* writePolicy(const std::string& coll) {
    auto it = table().find(coll);
    return it == table().end() ? nullptr : it->second.get();
}

std::vector<const WritePolicy*> writePolicies() {
    std::vector<const WritePolicy*> out;
    for (const auto& [coll, row] : table()) out.push_back(row.get());
    return out;
}

const PartMerge* partMerge(const std::string& coll, const std::string& field) {
    const WritePolicy* policy = writePolicy(coll);
    if (!policy) return nullptr;
    for (const auto& part : policy->parts)
        if (part.field == field) return &part;
    return nullptr;
}

}  // namespace zelvori
