#pragma once
// The equipment register and the stock of a kennel, added to a generated
// kennel: items of every type and status with checks, services, reports,
// work orders and their logs, stock articles of every category with a year
// of movements, and the suppliers they name in the address book.

#include "core/doc.h"
#include "core/ids.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace zelvori::tests {

inline void addEquipmentKennel(std::map<std::string, DocMap>& colls, const QDate& today, int items, int articles,
                               unsigned seed = 7, int movementsPerArticle = 150) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto day = [&](int back) { return isoDay(today.addDays(-back)); };
    auto named = [](const char* prefix, int n) {
        std::string s(prefix);
        s += std::to_string(n);
        return s;
    };
    static const char* const types[] = {"sled", "cart", "atv", "harness", "gangline", "neckline", "helmet", "gps",
                                        "lamp", "radio", "safety", "spareparts", "trailer", "vehicle", "other"};
    static const char* const statuses[] = {"ready", "ready", "ready", "in_use", "needs_repair", "out", "retired"};
    static const char* const places[] = {"Halle", "Scheune", "Anhänger", "Werkstatt", ""};
    static const char* const makers[] = {"Nordic", "Polar", "Petzl", ""};

    const int suppliers = articles > 0 ? std::max(1, articles / 10) : 0;
    for (int s = 0; s < suppliers; ++s)
        colls["contacts"][named("sup", s)] = Doc{{"name", named("Lieferant ", s)}, {"type", "supplier"},
                                                 {"phone", "+49 170 " + std::to_string(1000 + s)}, {"email", named("l", s) + "@example.org"}};

    for (int i = 0; i < items; ++i) {
        const std::string status = statuses[pick(7)];
        Doc item{{"name", named(i % 3 ? "Schlitten " : "Geschirr ", i)}, {"type", types[i % 15]}, {"status", status},
                 {"serial", named("SN-", 1000 + i)}, {"location", places[pick(5)]}, {"manufacturer", makers[pick(4)]}};
        if (pick(4)) item["lastCheck"] = day(pick(120));
        if (pick(2)) item["checkEvery"] = 30 + 30 * pick(3);
        if (pick(3) == 0) {
            item["serviceKm"] = 500 + 100 * pick(10);
            item["kmSinceService"] = 1.5 * pick(600);
        }
        if (pick(5) == 0) item["qty"] = 2 + pick(8);
        if (status == "needs_repair" || status == "out") {
            item["issue"] = "Riss im Rahmen";
            item["issueBy"] = "Mia";
            if (pick(2)) {
                item["job"] = "Rahmen schweißen";
                item["done"] = false;
                item["assignedTo"] = Doc::array({pick(2) ? "u1" : "u9"});
            }
        }
        if (status == "in_use") item["inUse"] = Doc{{"by", "Gustav"}, {"at", day(0) + "T07:00:00.000Z"}};
        Doc log = Doc::array();
        for (int e = 0, n = 5 + pick(20); e < n; ++e)
            log.push_back(Doc{{"date", day(365 - e * 365 / n)}, {"time", "09:00"}, {"type", e % 4 ? "check" : "report"},
                              {"by", "Mia"}, {"text", e % 4 ? "" : "Kufe locker"}});
        item["log"] = std::move(log);
        colls["equipment"][named("eq", i)] = std::move(item);
    }

    static const char* const cats[] = {"food", "medication", "supplies", "booties", "other"};
    static const char* const units[] = {"kg", "l", "pcs", "bag", "can", "pack", "bottle"};
    for (int a = 0; a < articles; ++a) {
        const std::string unit = units[pick(7)];
        const int minQty = 5 * pick(5);
        double qty = 20 + pick(40);
        Doc log = Doc::array();
        for (int m = 0; m < movementsPerArticle; ++m) {
            const bool in = m % 3 == 0;
            const double delta = in ? 10 + pick(20) : -(1 + pick(8));
            qty = std::max(0.0, qty + delta);
            log.push_back(Doc{{"date", day(365 - m * 365 / std::max(1, movementsPerArticle))}, {"time", "08:30"},
                              {"by", "Mia"}, {"type", in ? "in" : "out"}, {"delta", delta}, {"qty", qty}, {"text", ""}});
        }
        if (a % 7 == 0) qty = 0;
        else if (a % 5 == 0) qty = minQty > 0 ? minQty - 1 : 0;
        Doc article{{"name", named(a % 2 ? "Futter " : "Booties ", a)}, {"category", cats[a % 5]}, {"consumable", true},
                    {"unit", unit}, {"qty", qty}, {"minQty", minQty}, {"size", a % 4 ? "" : "M"},
                    {"location", places[pick(5)]}, {"type", "other"}, {"status", "ready"}, {"log", std::move(log)}};
        if (suppliers > 0 && pick(3)) {
            const int s = pick(suppliers);
            article["supplier"] = named("Lieferant ", s);
            article["supplierId"] = named("sup", s);
        } else if (pick(2)) {
            article["supplier"] = "Hofladen";
        }
        colls["equipment"][named("st", a)] = std::move(article);
    }
}

}  // namespace zelvori::tests
