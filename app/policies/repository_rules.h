#pragma once
// The areas' rules the repository applies itself (data/area_rules.h):
// registered once at start-up by the app's entry and by the test and
// benchmark programs, before a repository is made.

namespace zelvori {

void registerRepositoryRules();

}  // namespace zelvori
