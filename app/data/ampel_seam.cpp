#include "data/ampel_seam.h"

#include "health/heat.h"
#include "load/load.h"

namespace zelvori {

health::AmpelResult ampelFromInputs(AmpelInputs in) {
    static const DocMap noTrainings;
    health::AmpelInput a;
    a.careEvents = std::move(in.careEvents);
    a.observations = std::move(in.observations);
    a.dog = in.dog;
    if (in.isFemale) a.heat = health::heatState(in.care, in.dogId, in.today, in.heatDays);
    a.care = std::move(in.care);
    a.highLoad = in.recentTrainings ? load::dogLoad(*in.recentTrainings, in.dogId, in.now, in.loadFactor).warn
                                    : load::dogLoad(in.trainings ? *in.trainings : noTrainings, in.dogId, in.now, in.loadFactor).warn;
    a.trainingsComplete = in.trainingsComplete;
    a.status = in.status;
    a.meds = std::move(in.meds);
    a.timeNow = std::move(in.clock);
    a.obsDays = in.obsDays;
    a.today = std::move(in.today);
    return health::computeAmpel(a);
}

}  // namespace zelvori
