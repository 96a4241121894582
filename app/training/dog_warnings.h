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

}  // namespace zelvori::training
