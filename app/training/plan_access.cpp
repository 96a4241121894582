/*
 * Reads single facts out of a plan document: who may change it, what its tour is called, and which
 * number a text field holds. The _num overloads for text wrap their input in a Doc and end in the
 * same reader, so typed and stored values follow one rule.
 */
#include "training/plan_access.h"

#include "core/settings.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zelvori::training {

namespace {

// Optional sign, digits with at most one point, at least one digit; nothing else.
bool plainDecimal(const std::string& s) {
    // Skipping the sign here means a lone "-" reaches the end without a digit and is refused.
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digit = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

}  // namespace

bool mayChangePlan(const Doc& plan, std::string_view uid, bool isManager) {
    if (isManager) return true;
    const Doc* by = field(plan, "createdBy");
    // Ids are compared as text, so an id stored as the number 3 matches the uid "3".
    if (by && asText(*by) == uid) return true;
    for (const auto& a : list(plan, "assignedTo"))
        if (asText(a) == uid) return true;
    return false;
}

QString tourTypeLabel(std::string_view tourType) {
    if (tourType == "Kaffeetour") return tr("tour.coffee", "Kaffeetour");
    if (tourType == "Tagestour") return tr("tour.day", "Tagestour");
    if (tourType == "Mehrtagestour") return tr("tour.multi", "Mehrtagestour");
    return tr("tour.other", "Sonstige");
}

QString tourText(const Doc& plan) {
    const std::string kind = str(plan, "kind");
    if (kind == "Tour" || kind == "Sonstiges") {
        const Doc* name = field(plan, "tourName");
        // A name of blanks counts as no name and falls through to the tour type.
        const std::string t = name ? trimmedAscii(asText(*name)) : std::string();
        if (!t.empty()) return qs(t);
    }
    const Doc* type = field(plan, "tourType");
    const std::string tt = type ? asText(*type) : std::string();
    if (!tt.empty()) return tourTypeLabel(tt);
    return {};
}

std::optional<double> _num(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    std::string text = trimmedAscii(value.get<std::string>());
    for (char& c : text)
        if (c == ',') c = '.';
    // from_chars alone would also take "1e3", "inf" or "nan"; this check keeps them out and also
    // rules out empty text before text[0] is read.
    if (!plainDecimal(text)) return std::nullopt;
    // from_chars accepts a minus but no plus: "+7,5" has become "+7.5" and is parsed from the 7.
    const char* b = text.data() + (text[0] == '+' ? 1 : 0);
    double out = 0;
    const auto [end, ec] = std::from_chars(b, text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

std::optional<double> _num(const QString& text) { return _num(Doc(text.toStdString())); }

}  // namespace zelvori::training
