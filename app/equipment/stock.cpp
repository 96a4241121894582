#include "equipment/stock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

namespace zelvori::equipment {

namespace {

constexpr size_t kLogLimit = 200;

// Fixed-point with three decimals and read back, so 0.1 + 0.2 stores as 0.3.
// to_chars/from_chars: the process locale must not turn "." into ",".
double round3(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
    if (ec != std::errc()) return value;
    double out = value;
    std::from_chars(buf, end, out);
    return out;
}

std::string entryId(const Doc& entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("id");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

double stockNum(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    std::string text = value.is_string() ? value.get<std::string>() : std::string();
    for (auto& ch : text)
        if (ch == ',') ch = '.';
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return 0.0;
    const auto last = text.find_last_not_of(" \t\r\n");
    text = text.substr(first, last - first + 1);
    const char* begin = text.c_str();
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    double v = 0.0;
    auto [end, ec] = std::from_chars(begin, text.c_str() + text.size(), v);
    if (ec != std::errc() || end != text.c_str() + text.size() || !std::isfinite(v)) return 0.0;
    return v;
}

Doc applyStockOps(const Doc& serverFields, const Doc& opData) {
    static const Doc empty = Doc::object();
    const Doc& server = serverFields.is_object() ? serverFields : empty;
    Doc out = Doc::object();
    if (!opData.is_object()) return out;
    for (auto it = opData.begin(); it != opData.end(); ++it) {
        const auto& k = it.key();
        if (k == "__inc" || k == "__logAdd" || k == "qty" || k == "log") continue;
        out[k] = it.value();
    }

    const auto inc = opData.find("__inc");
    if (inc != opData.end() && inc->is_object() && inc->contains("qty")) {
        const double serverQty = server.contains("qty") ? stockNum(server["qty"]) : 0.0;
        const double sum = serverQty + stockNum((*inc)["qty"]);
        out["qty"] = sum < 0 ? 0.0 : round3(sum);
    }

    const auto add = opData.find("__logAdd");
    if (add != opData.end() && add->is_array() && !add->empty()) {
        Doc log = Doc::array();
        if (auto s = server.find("log"); s != server.end() && s->is_array()) log = *s;
        for (const auto& entry : *add) log.push_back(entry);
        if (log.size() > kLogLimit) log.erase(log.begin(), log.begin() + static_cast<long>(log.size() - kLogLimit));
        out["log"] = std::move(log);
    }
    return out;
}

Doc withMovementIds(const Doc& opData, const std::function<std::string()>& newId) {
    if (!opData.is_object()) return opData;
    auto add = opData.find("__logAdd");
    if (add == opData.end() || !add->is_array() || add->empty()) return opData;
    Doc out = opData;
    Doc& entries = out["__logAdd"];
    Doc* log = out.contains("log") && out["log"].is_array() ? &out["log"] : nullptr;
    // The patch's log ends with the new entries as they were before their ids.
    const bool logEndsWithEntries = log && log->size() >= entries.size() &&
                                    std::equal(entries.begin(), entries.end(), log->end() - static_cast<long>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Doc& entry = entries[i];
        if (!entry.is_object() || !entryId(entry).empty()) continue;
        entry["id"] = newId();
        if (logEndsWithEntries) {
            Doc& mirror = (*log)[log->size() - entries.size() + i];
            if (mirror.is_object()) mirror["id"] = entry["id"];
        }
    }
    return out;
}

std::vector<std::string> movementIds(const Doc& opData) {
    std::vector<std::string> out;
    if (!opData.is_object()) return out;
    auto add = opData.find("__logAdd");
    if (add == opData.end() || !add->is_array()) return out;
    for (const auto& entry : *add)
        if (auto id = entryId(entry); !id.empty()) out.push_back(std::move(id));
    return out;
}

bool movementApplied(const Doc& serverFields, const Doc& opData) {
    const auto ids = movementIds(opData);
    if (ids.empty() || !serverFields.is_object()) return false;
    auto log = serverFields.find("log");
    if (log == serverFields.end() || !log->is_array()) return false;
    std::set<std::string> held;
    for (const auto& entry : *log)
        if (auto id = entryId(entry); !id.empty()) held.insert(std::move(id));
    for (const auto& id : ids)
        if (held.count(id)) return true;
    return false;
}

}  // namespace zelvori::equipment
