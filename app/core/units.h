#pragma once
// Measurements are stored metric; these convert, parse and format them for the
// user's unit system and temperature unit. Kinds: "dist", "speed", "weight",
// "temp", "elev", "pace".

#include "core/doc.h"

#include <QString>
#include <optional>
#include <string_view>

namespace zelvori::units {

// Label of the shown unit ("km" or "mi", ...); "" for an unknown kind.
QString unitLabel(std::string_view kind);
// Metric value in the shown unit; `us` overrides the setting.
double unitTo(std::string_view kind, double metric, std::optional<bool> us = std::nullopt);
// Shown value back in the stored metric unit (always by the settings).
double unitFrom(std::string_view kind, double shown);
// Typed text ("6,2 mi") as a metric value; none when it holds no number.
std::optional<double> unitParse(std::string_view kind, const QString& text);
std::optional<double> unitParse(std::string_view kind, const Doc& value);
inline std::optional<double> unitParse(std::string_view kind, const char* text) { return unitParse(kind, QString::fromUtf8(text)); }
// Number text in the shown unit with a decimal comma; "" when no number.
QString unitN(std::string_view kind, const Doc& value, std::optional<int> dec = std::nullopt);
// unitN + " " + unitLabel, or "" when no number.
QString unitF(std::string_view kind, const Doc& value, std::optional<int> dec = std::nullopt);
// Whole degrees with the unit and no space ("68°F").
QString tempStr(double celsius);

// Lenient number reader: the longest numeric prefix of the text ("," read as
// "."), a number as itself, none otherwise.
std::optional<double> _num(const Doc& value);
std::optional<double> _num(const QString& text);
inline std::optional<double> _num(const char* text) { return _num(QString::fromUtf8(text)); }
bool _us(std::optional<bool> override = std::nullopt);
bool _tf(std::string_view kind, std::optional<bool> override = std::nullopt);
// Fixed-point text with trailing zeros (and a lone point) removed.
QString _trim(int decimals, double x);

}  // namespace zelvori::units
