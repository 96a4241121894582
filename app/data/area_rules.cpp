/*
 * Keeps one table of rules for the whole process. Registering replaces it as a whole, and
 * areaRules hands out a reference to it, so registration has to come first.
 */
#include "data/area_rules.h"

#include <stdexcept>

namespace zelvori {

namespace {
AreaRules& registeredRules() {
    static AreaRules rules;
    return rules;
}
// A rule added to AreaRules must be listed here too, or a null one would be accepted.
bool everyRuleSet(const AreaRules& r) {
    return r.light && r.loadFirstDay && r.loadWarns && r.trainingsComplete && r.trainingWindowFrom && r.auditAdded &&
           r.auditPatched && r.auditSaved && r.auditRemoved && r.planGive && r.planCorrection && r.pendingGiveKey;
}
}  // namespace

void registerAreaRules(const AreaRules& rules) {
    if (!everyRuleSet(rules)) throw std::logic_error("area rules registered without every rule");
    // Reached only after the check, so a refused table leaves the earlier one in place.
    registeredRules() = rules;
}

const AreaRules& areaRules() {
    const AreaRules& rules = registeredRules();
    // Set together by registerAreaRules: one is enough to tell.
    if (!rules.light) throw std::logic_error("the areas' rules are not registered (registerAreaRules at start-up)");
    return rules;
}

}  // namespace zelvori
