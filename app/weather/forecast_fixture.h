#pragma once
// Test forecasts in the shape of the forecast service's answer, and the
// emulator set up to hand one out.

#include "cloud_emulator.h"
#include "core/doc.h"

#include <QDateTime>
#include <string>

namespace zelvori::tests {

// Hourly entries from local midnight of `from` to 21:00 local of the last of
// `days` days; the temperature runs from `low` at 03:00 to `high` at 15:00,
// the wind is `windMs` and every hour snows 0.1 mm.
inline Doc forecastDays(const QDate& from, int days, double low, double high, double windMs = 3.0) {
    Doc series = Doc::array();
    for (int d = 0; d < days; ++d) {
        for (int h = 0; h < 22; ++h) {
            const QDateTime at(from.addDays(d), QTime(h, 0));
            const double t = h == 3 ? low : h == 15 ? high : (low + high) / 2;
            Doc entry = Doc::object();
            entry["time"] = at.toUTC().toString(Qt::ISODate).toStdString();
            entry["data"] = {{"instant", {{"details", {{"air_temperature", t}, {"wind_speed", windMs}}}}},
                             {"next_1_hours", {{"summary", {{"symbol_code", "lightsnow"}}}, {"details", {{"precipitation_amount", 0.1}}}}}};
            series.push_back(entry);
        }
    }
    return {{"type", "Feature"}, {"properties", {{"timeseries", series}}}};
}

// Every forecast request gets `body` with `status` from now on.
inline void serveForecast(emulator::CloudEmulator& emu, const std::string& body, int status = 200) {
    std::erase_if(emu.faults.fixed, [](const emulator::Fault& f) { return f.path == "/weatherapi/"; });
    emulator::Fault f;
    f.method = "GET";
    f.path = "/weatherapi/";
    f.status = status;
    f.body = body;
    emu.faults.fixed.push_back(f);
}

// How many forecast requests reached the emulator.
inline int forecastRequests(const emulator::CloudEmulator& emu) {
    int n = 0;
    for (const auto& e : emu.log())
        if (e.value("path", std::string()).find("/weatherapi/") != std::string::npos) ++n;
    return n;
}

}  // namespace zelvori::tests
