#include "equipment/equipment_model.h"

#include <charconv>
#include <cmath>

namespace zelvori::equipment {

namespace {

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

}  // namespace

QString eqEmoji(const Doc& type) {
    const std::string t = type.is_string() ? type.get<std::string>() : std::string();
    if (t == "sled") return QString(QChar(0xE903));
    if (t == "cart") return QString(QChar(0xE902));
    if (t == "atv") return QString(QChar(0xE905));
    if (t == "trailer") return QStringLiteral("🚚");
    if (t == "vehicle") return QStringLiteral("🚐");
    if (t == "gps") return QStringLiteral("📍");
    if (t == "lamp") return QStringLiteral("🔦");
    return QStringLiteral("🧰");
}

std::optional<std::string> eqIssueText(const Doc& item) {
    const Doc* issue = field(item, "issue");
    std::string text;
    if (issue && issue->is_object()) {
        const Doc* t = field(*issue, "text");
        text = t ? asText(*t) : std::string();
    } else if (issue) {
        text = asText(*issue);
    }
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    return text;
}

double eqKm(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return 0.0;
    std::string text = trimmed(value.get<std::string>());
    for (char& c : text)
        if (c == ',') c = '.';
    // Plain decimal notation only: sign, digits, one point.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9') digit = true;
        else if (text[j] == '.' && !point) point = true;
        else return 0.0;
    }
    if (!digit) return 0.0;
    const char* b = text.data() + (text[0] == '+' ? 1 : 0);
    double out = 0;
    const auto [end, ec] = std::from_chars(b, text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return 0.0;
    return out;
}

double eqServiceKm(const Doc& item) {
    const Doc* v = field(item, "serviceKm");
    return v ? eqKm(*v) : 0.0;
}

}  // namespace zelvori::equipment
