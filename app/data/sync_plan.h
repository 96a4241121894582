#pragma once
// What a member's role fetches of each kennel collection when pulling.

#include "core/roles.h"

#include <string>
#include <vector>

namespace zelvori {

// A filter on one field; `op` is "EQUAL", "ARRAY_CONTAINS", "GREATER_THAN" or
// "GREATER_THAN_OR_EQUAL" (the comparisons on texts).
struct FetchQuery {
    std::string field;
    std::string value;
    std::string op = "EQUAL";
};

struct FetchPlan {
    bool fetch = false;                // false: the local copy stays as it is
    bool all = false;                  // every document of the collection
    std::vector<FetchQuery> queries;   // otherwise the union of these
    bool window = false;               // the last query is the trainings window
};

// The plan for `coll` (one of the pulled collections) for the member `uid`;
// `windowFrom` is the first day of the trainings window of field roles.
FetchPlan fetchPlan(const std::string& coll, const Membership& member, const std::string& uid,
                    const std::string& windowFrom);

}  // namespace zelvori
