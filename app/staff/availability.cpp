#include "staff/availability.h"

#include <vector>

namespace zelvori::staff {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::string pad2(std::string_view s) { return s.size() == 1 ? "0" + std::string(s) : std::string(s); }

}  // namespace

std::string parseDay(const Doc& value) {
    const std::string text = asText(value);
    const std::string_view s = trimmed(text);
    if (s.size() == 10 && s[4] == '-' && s[7] == '-' && allDigits(s.substr(0, 4)) && allDigits(s.substr(5, 2)) &&
        allDigits(s.substr(8, 2)))
        return std::string(s);
    const auto parts = split(s, '.');
    if (parts.size() == 3 && allDigits(parts[0]) && parts[0].size() <= 2 && allDigits(parts[1]) && parts[1].size() <= 2 &&
        allDigits(parts[2]) && parts[2].size() == 4)
        return std::string(parts[2]) + "-" + pad2(parts[1]) + "-" + pad2(parts[0]);
    return {};
}

std::string fmtDay(std::string_view day) {
    const auto parts = split(day, '-');
    if (parts.size() != 3) return std::string(day);
    return std::string(parts[2]) + "." + std::string(parts[1]) + "." + std::string(parts[0]);
}

std::optional<DayRange> planRange(const Doc& plan) {
    const Doc* date = field(plan, "date");
    const std::string from = date ? parseDay(*date) : std::string();
    if (from.empty()) return std::nullopt;
    const Doc* end = field(plan, "dateEnd");
    std::string to = end ? parseDay(*end) : std::string();
    if (to.empty() || to < from) to = from;
    return DayRange{from, to};
}

bool planActive(const Doc& plan) {
    return str(plan, "status") != "durchgeführt" && !boolean(plan, "closed");
}

}  // namespace zelvori::staff
