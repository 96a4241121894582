#pragma once
// Why a dog should not run, or only with care: its status, its readiness light
// and whether it already ran today.

#include "core/doc.h"
#include "health/health.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::training {

struct DogWarning {
    std::string icon;
    int level = 1;  // 3 must not run, 2 caution, 1 information
    QString text;
};

// Turns a distance in km into display text.
using KmFormatter = std::function<QString(double km)>;

// The dog's warnings, most severe first; equal levels keep the order in which
// they are collected (status, release, reasons, today's run).
std::vector<DogWarning> dogWarnings(const Doc& dog, const health::AmpelResult& result, const KmFormatter& formatKm,
                                    std::optional<double> todayKm);

// The runs done on `day`: status "durchgeführt" and `date` (as text) equal to it.
std::vector<const Doc*> runsDoneOn(const DocMap& trainings, const std::string& day);

// The km the dog ran over `runs`, counting only runs it took part in.
double dogKmIn(const std::vector<const Doc*>& runs, const std::string& dogId);

// The ids of registered dogs among `ids`, each once, in the order of first
// occurrence; guests, unknown ids and empties are dropped.
std::vector<std::string> warnedDogs(const DocMap& dogs, const std::vector<std::string>& ids);

struct WarningLine {
    int level = 1;
    QString text;  // "<icon> <name> – <text>"
};

// One line per warning of each dog (name, its warnings) in the given order,
// most severe first across all dogs; equal levels keep that order.
std::vector<WarningLine> warningLines(const std::vector<std::pair<std::string, std::vector<DogWarning>>>& perDog);

}  // namespace zelvori::training
