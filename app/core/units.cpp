/*
 * Converts between stored metric values and shown ones, with the settings read at each call, so a
 * changed unit applies to the next text without any cached state. Input runs through _num and then
 * unitFrom; output runs through _num, unitTo and rounding, and gets its decimal comma last.
 * Temperature has its own setting and is handled before the unit system is asked.
 */
#include "core/units.h"

#include "core/numbers.h"
#include "core/settings.h"

#include <QRegularExpression>
#include <cmath>

namespace zelvori::units {

namespace {

constexpr double kMile = 1.609344;

// Metric units per US unit; 0 for temp and unknown kinds.
double factor(std::string_view kind) {
    // The 0 tells unitTo and unitFrom to pass the value through unchanged, which also keeps unitTo
    // from dividing by zero.
    if (kind == "dist" || kind == "speed" || kind == "pace") return kMile;
    if (kind == "weight") return 0.45359237;
    if (kind == "elev") return 0.3048;
    return 0.0;
}

QString fixed(double x, int decimals) { return QString::number(x, 'f', decimals); }

}  // namespace

bool _us(std::optional<bool> override) {
    if (override) return *override;
    return AppSettings::instance().units() == "us";
}

bool _tf(std::string_view kind, std::optional<bool> override) {
    // For "temp" the override means Fahrenheit; for other kinds the answer is simply whether US
    // units apply.
    if (kind == "temp") return override ? *override : AppSettings::instance().tempF();
    return _us(override);
}

QString unitLabel(std::string_view kind) {
    if (kind == "temp") return _tf("temp") ? QStringLiteral("°F") : QStringLiteral("°C");
    const bool us = _us();
    if (kind == "dist") return us ? QStringLiteral("mi") : QStringLiteral("km");
    if (kind == "speed") return us ? QStringLiteral("mph") : QStringLiteral("km/h");
    if (kind == "weight") return us ? QStringLiteral("lb") : QStringLiteral("kg");
    if (kind == "elev") return us ? QStringLiteral("ft") : QStringLiteral("m");
    if (kind == "pace") return us ? QStringLiteral("min/mi") : QStringLiteral("min/km");
    return {};
}

double unitTo(std::string_view kind, double metric, std::optional<bool> us) {
    if (kind == "temp") return _tf("temp", us) ? metric * 9.0 / 5.0 + 32.0 : metric;
    if (!_us(us)) return metric;
    // Pace is time per distance, so it converts the opposite way to a distance: 5 min/km *
    // 1.609344 = 8.05 min/mi, while 10 km / 1.609344 = 6.21 mi.
    if (kind == "pace") return metric * kMile;
    const double f = factor(kind);
    return f == 0.0 ? metric : metric / f;
}

// Inverse of unitTo without an override; the two must change together, or a value that is shown
// and typed back would drift.
double unitFrom(std::string_view kind, double shown) {
    if (kind == "temp") return _tf("temp") ? (shown - 32.0) * 5.0 / 9.0 : shown;
    if (!_us()) return shown;
    if (kind == "pace") return shown / kMile;
    const double f = factor(kind);
    return f == 0.0 ? shown : shown * f;
}

std::optional<double> _num(const QString& input) {
    QString text = input.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.isEmpty()) return std::nullopt;
    // Anchored at the start and needing a digit on both sides of the point: "6.2 mi" gives 6.2,
    // "1.2.3" gives 1.2, "1." gives 1, and ".5" gives none.
    static const QRegularExpression prefix(QStringLiteral("^[-+]?\\d+(?:\\.\\d+)?"));
    const auto m = prefix.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return readNumber(m.captured(0).toStdString());
}

std::optional<double> _num(const Doc& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number()) return value.get<double>();
    // Other types are read through their JSON text, so true becomes "true" and yields no number.
    return _num(QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
}

std::optional<double> unitParse(std::string_view kind, const QString& text) {
    auto n = _num(text);
    if (!n) return std::nullopt;
    return unitFrom(kind, *n);
}

std::optional<double> unitParse(std::string_view kind, const Doc& value) {
    auto n = _num(value);
    if (!n) return std::nullopt;
    return unitFrom(kind, *n);
}

QString _trim(int decimals, double x) {
    QString text = fixed(x, decimals);
    // Without a point the zeros belong to the number: "100" would shrink to "1". With one, "10.00"
    // becomes "10" and "10.50" becomes "10.5".
    if (decimals > 0 && text.contains(QLatin1Char('.'))) {
        static const QRegularExpression zeros(QStringLiteral("\\.?0+$"));
        const auto m = zeros.match(text);
        if (m.hasMatch()) text.remove(m.capturedStart(), m.capturedLength());
    }
    return text;
}

QString unitN(std::string_view kind, const Doc& value, std::optional<int> dec) {
    auto n = _num(value);
    if (!n) return {};
    const double shown = unitTo(kind, *n, _tf(kind));
    QString text;
    if (dec) {
        text = fixed(shown, *dec);
    } else {
        // Defaults are upper limits, since _trim drops trailing zeros; an explicit `dec` keeps
        // them, so 10 with 2 decimals stays "10,00".
        int decimals = 2;
        if (_us() && kind == "weight") decimals = 1;
        if (_us() && kind == "elev") decimals = 0;
        text = _trim(decimals, shown);
    }
    // Must follow _trim, which looks for a point.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString unitF(std::string_view kind, const Doc& value, std::optional<int> dec) {
    const QString n = unitN(kind, value, dec);
    if (n.isEmpty()) return {};
    return n + QLatin1Char(' ') + unitLabel(kind);
}

QString tempStr(double celsius) {
    // std::round takes halves away from zero, so -2.5 becomes -3.
    if (AppSettings::instance().tempF()) return QString::number(static_cast<long long>(std::round(celsius * 9.0 / 5.0 + 32.0))) + QStringLiteral("°F");
    return QString::number(static_cast<long long>(std::round(celsius))) + QStringLiteral("°C");
}

}  // namespace zelvori::units
