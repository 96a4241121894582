#pragma once
// How far one dog ran in one finished run, and whether it ran at all. Every
// per-dog distance in the system comes from here so that all figures agree.

#include "core/doc.h"

#include <string_view>

namespace zelvori::training {

// The run's full distance in km ("distKm", else the older "dist").
double trainingFullKm(const Doc& plan);

// True when "dogKm" holds an entry for the dog, whatever its value.
bool hasDogKm(const Doc& plan, std::string_view dogId);

// The km the dog ran: its override (never above a positive full distance,
// never below 0), else the full distance. Membership in "dogIds" is not checked.
double dogKmOn(const Doc& plan, std::string_view dogId);

// True when the dog is in "dogIds" and was not taken out (override of 0).
bool dogRanIn(const Doc& plan, std::string_view dogId);

}  // namespace zelvori::training
