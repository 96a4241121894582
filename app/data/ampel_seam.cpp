/*
 * Moves one dog's inputs into the registered light rule; throws when none is registered.
 */
#include "data/ampel_seam.h"

#include "data/area_rules.h"

namespace zelvori {

AmpelResult ampelFromInputs(AmpelInputs in) { return areaRules().light(std::move(in)); }

}  // namespace zelvori
