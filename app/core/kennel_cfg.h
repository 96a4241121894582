#pragma once
// The kennel-wide configuration: the typed, defaulted and clamped view of the
// `settings`/`cfg` document, as the repository gives it to every area
// (the fields of its editing form are settings/cfg.h).

#include "core/doc.h"

#include <string>

namespace zelvori {

struct Cfg {
    std::string kennelName;
    std::string closetime = "18:00";
    int seasonMonth = 10;  // 1..12
    int loadFactor = 150;  // percent of the weekly mean
    int heatDays = 21;     // 1..60
    int obsDays = 7;
    std::string lat;
    std::string lon;
    int warmC = 10;
    int hotC = 15;
    int coldC = -25;

    // `doc` may be null (no document yet); `kennelName` is the default name.
    static Cfg from(const Doc* doc, const std::string& kennelName);
    static Cfg from(const Doc& doc, const std::string& kennelName) { return from(&doc, kennelName); }
};

}  // namespace zelvori
