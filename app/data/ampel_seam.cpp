#include "data/ampel_seam.h"

namespace zelvori {

// Placeholder until the health rules land: a manual status with an integer
// level is in force, everything else is green.
health::AmpelResult ampelFromInputs(const AmpelInputs& in) {
    health::AmpelResult out;
    if (in.status) {
        const Doc* level = field(*in.status, "level");
        if (level && level->is_number_integer()) {
            const auto v = level->get<long long>();
            out.level = v >= 2 ? health::Ampel::red : v == 1 ? health::Ampel::yellow : health::Ampel::green;
            out.source = "manual";
        }
    }
    return out;
}

}  // namespace zelvori
