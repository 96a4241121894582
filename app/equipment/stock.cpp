#include "equipment/stock.h"

#include "core/numbers.h"

#include <cmath>
#include <string>

namespace zelvori::equipment {

namespace {

constexpr size_t kLogLimit = 200;

// Fixed-point with three decimals and read back, so 0.1 + 0.2 stores as 0.3.
double round3(double value) { return roundDecimals(value, 3); }

}  // namespace

double stockNum(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return 0.0;
    return readNumber(value.get_ref<const std::string&>()).value_or(0.0);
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

}  // namespace zelvori::equipment
