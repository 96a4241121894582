#include "data/area_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelvori {

// A table missing a rule would fail only when a repository first needs it
// (a null call in the middle of a write); it is refused at start-up instead.
TEST(AreaRules, AnIncompleteTableIsRefusedAndTheRegisteredOneStays) {
    const AreaRules whole = areaRules();
    AreaRules partial = whole;
    partial.auditSaved = nullptr;
    EXPECT_THROW(registerAreaRules(partial), std::logic_error);
    EXPECT_THROW(registerAreaRules(AreaRules{}), std::logic_error);
    EXPECT_EQ(areaRules().auditSaved, whole.auditSaved);
    EXPECT_EQ(areaRules().light, whole.light);
}

}  // namespace zelvori
