/*
 * Reads and writes numbers through std::from_chars and std::to_chars, which ignore the locale.
 * Both readers strip the blanks and one leading plus, then require the whole remaining text to be
 * the number. roundDecimals goes out through writeNumber and back in through readNumber.
 */
#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zelvori {

namespace {

// The blanks are spelled out because std::isspace follows the process locale. The result is a view
// into the caller's text, not a copy.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> readNumber(std::string_view input) {
    std::string_view t = trimmed(input);
    // from_chars accepts a minus sign but no plus.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.size() > 512) return std::nullopt;
    std::string text(t);
    for (char& c : text) {
        // "1.000,5" becomes "1.000.5" here; from_chars then stops at the second point, and the
        // check for the end of the text refuses it.
        if (c == ',') c = '.';
        // from_chars would take "inf", "nan" and their spellings; only digits, one point and an exponent count.
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    if (text.front() == '+') return std::nullopt;  // "++1"
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> readInteger(std::string_view input) {
    std::string_view t = trimmed(input);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return std::nullopt;
    long long value = 0;
    const auto [stop, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || stop != t.data() + t.size()) return std::nullopt;
    return value;
}

std::string writeNumber(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    char buf[400];
    // The largest finite double has 309 digits before the point, so with sign and point the 400
    // bytes leave it 89 decimals. Negative decimals count as 0.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

double roundDecimals(double value, int decimals) {
    // Infinity and NaN come back unchanged; writeNumber would turn them into 0.
    if (!std::isfinite(value)) return value;
    return readNumber(writeNumber(value, decimals)).value_or(value);
}

}  // namespace zelvori
