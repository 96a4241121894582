/*
 * Turns a loosely typed configuration document into a Cfg in which each field has a value.
 * Cfg::from starts from the member defaults and hands each one to its reader as the fallback for
 * its own key. The readers go through the text form of a value, so the number 10 and the string
 * "10" read alike. Only seasonMonth and heatDays are held to a range afterwards.
 */
#include "core/kennel_cfg.h"

#include "core/numbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace zelvori {

namespace {

std::string textForm(const Doc& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Absent, null and empty-string values all count as not set, so the caller's default applies.
const Doc* present(const Doc* doc, const char* key) {
    if (!doc) return nullptr;
    const Doc* v = field(*doc, key);
    if (!v || v->is_null() || textForm(*v).empty()) return nullptr;
    return v;
}

std::string readText(const Doc* doc, const char* key, const std::string& def) {
    const Doc* v = present(doc, key);
    return v ? textForm(*v) : def;
}

// Casting a value outside int's range would be undefined, so both ends are cut first. The cast
// drops a fraction, which is why readInt rounds before it calls this.
int clampToInt(long double v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Whole numbers take the exact path first and decimals fall through to readNumber: "7.6" gives 8,
// "1e2" gives 100, "12 kg" gives def.
int readInt(const Doc* doc, const char* key, int def) {
    const Doc* v = present(doc, key);
    if (!v) return def;
    const std::string text = trimmedAscii(textForm(*v));
    if (text.empty()) return def;
    const char* b = text.data();
    const char* e = b + text.size();
    const char* digits = (*b == '+') ? b + 1 : b;
    long long whole = 0;
    auto [end, ec] = std::from_chars(digits, e, whole);
    if (end == e && digits != e) {
        if (ec == std::errc()) return clampToInt(whole);
        // On overflow from_chars still moves past all the digits, so a number too long for long
        // long is told apart from junk and saturates by its sign.
        if (ec == std::errc::result_out_of_range) return *digits == '-' ? INT_MIN : INT_MAX;
    }
    // Decimal text: only plain decimal notation, no "nan"/"inf" words.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return def;
    const auto d = readNumber(text);
    if (!d) return def;
    return clampToInt(std::round(static_cast<long double>(*d)));
}

}  // namespace

Cfg Cfg::from(const Doc* doc, const std::string& kennelName) {
    Cfg c;
    c.kennelName = readText(doc, "kennelName", kennelName);
    c.closetime = readText(doc, "closetime", c.closetime);
    c.seasonMonth = std::clamp(readInt(doc, "seasonMonth", c.seasonMonth), 1, 12);
    c.loadFactor = readInt(doc, "loadFactor", c.loadFactor);
    c.heatDays = std::clamp(readInt(doc, "heatDays", c.heatDays), 1, 60);
    c.obsDays = readInt(doc, "obsDays", c.obsDays);
    c.lat = readText(doc, "lat", c.lat);
    c.lon = readText(doc, "lon", c.lon);
    c.warmC = readInt(doc, "warmC", c.warmC);
    c.hotC = readInt(doc, "hotC", c.hotC);
    c.coldC = readInt(doc, "coldC", c.coldC);
    return c;
}

}  // namespace zelvori
