#pragma once
// The kennel's write policy table (core/write_policy.h): registered once at
// start-up by the app's entry and by the test programs, before a repository runs.

namespace zelvori {

void registerWritePolicies();

}  // namespace zelvori
