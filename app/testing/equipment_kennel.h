/*
 * Fills a map of collections with equipment documents, and later changes such documents through a
 * repository, one random write at a time. Items and stock articles share the equipment collection,
 * under eq and st ids, and the consumable field tells them apart; the generator and the random
 * writes both depend on that. Contacts are made first because the articles refer to them by
 * number. The choices come from one random generator, so an added or moved draw changes what
 * follows it.
 */
#pragma once
// The equipment register and the stock of a kennel, added to a generated
// kennel: items of every type and status with checks, services, reports,
// work orders and their logs, stock articles of every category with a year
// of movements, and the suppliers they name in the address book.

#include "core/doc.h"
#include "core/ids.h"
#include "data/dog_repository.h"

#include <QDate>
#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>

namespace zelvori::tests {

// Ids count up from 0, so documents already under these ids are replaced and the others in the map
// stay. The same arguments give the same documents again. Items are drawn before articles from one
// generator, so another number of items changes the articles too.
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

    // One supplier for ten articles, but at least one as soon as there is an article: 45 articles
    // give 4, 5 give 1, none give none.
    const int suppliers = articles > 0 ? std::max(1, articles / 10) : 0;
    for (int s = 0; s < suppliers; ++s)
        colls["contacts"][named("sup", s)] = Doc{{"name", named("Lieferant ", s)}, {"type", "supplier"},
                                                 {"phone", "+49 170 " + std::to_string(1000 + s)}, {"email", named("l", s) + "@example.org"}};

    for (int i = 0; i < items; ++i) {
        const std::string status = statuses[pick(7)];
        Doc item{{"name", named(i % 3 ? "Schlitten " : "Geschirr ", i)}, {"type", types[i % 15]}, {"status", status},
                 {"serial", named("SN-", 1000 + i)}, {"location", places[pick(5)]}, {"manufacturer", makers[pick(4)]}};
        // Last check and interval are drawn apart, so an item can have both, one or neither. A
        // check up to 119 days back meets an interval of 30, 60 or 90 days, so it can be overdue
        // or still in time.
        if (pick(4)) item["lastCheck"] = day(pick(120));
        if (pick(2)) item["checkEvery"] = 30 + 30 * pick(3);
        // About a third of the items count kilometres: 0 to 898.5 since the last service against
        // 500 to 1400 in serviceKm, so both sides of the limit can occur.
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
        // The length n is drawn once, as the loop starts. Entries run from the oldest to the
        // newest and stop short of today: with n = 5 they lie 365, 292, 219, 146 and 73 days back.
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
            // Three movements bring in 19.5 and take out 9 on average, so the stock tends to grow.
            // It is held at 0, while the logged delta stays as drawn: 3 in stock and a delta of -8
            // give qty 0 and delta -8.
            qty = std::max(0.0, qty + delta);
            log.push_back(Doc{{"date", day(365 - m * 365 / std::max(1, movementsPerArticle))}, {"time", "08:30"},
                              {"by", "Mia"}, {"type", in ? "in" : "out"}, {"delta", delta}, {"qty", qty}, {"text", ""}});
        }
        // After many movements the stock seldom ends low, so shortages are set by number: every
        // seventh article is empty, and of the rest every fifth lies one below its minimum (14 for
        // a minimum of 15) or at 0 without one. The log is finished by then and keeps its own last
        // qty.
        if (a % 7 == 0) qty = 0;
        else if (a % 5 == 0) qty = minQty > 0 ? minQty - 1 : 0;
        Doc article{{"name", named(a % 2 ? "Futter " : "Booties ", a)}, {"category", cats[a % 5]}, {"consumable", true},
                    {"unit", unit}, {"qty", qty}, {"minQty", minQty}, {"size", a % 4 ? "" : "M"},
                    {"location", places[pick(5)]}, {"type", "other"}, {"status", "ready"}, {"log", std::move(log)}};
        // About two thirds link to a contact; name and id use the same s and so match the address
        // book. Half of the rest name a supplier without an id, the others none.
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

// One write (sometimes none) to the equipment register, the stock or the
// address book, or now and then to a collection these pages do not show.
inline void randomEquipmentWrite(DogRepository& repo, std::mt19937& rng, const QDate& today) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(1, n))); };
    // The stock flag counts only within equipment: true takes the documents whose consumable is
    // true, false takes the rest. Other collections ignore it. With nothing to choose from the id
    // is empty.
    auto anyId = [&](const std::string& coll, bool stock) -> std::string {
        std::vector<std::string> ids;
        for (const auto& [id, doc] : repo.collection(coll))
            if (coll != "equipment" || (doc.contains("consumable") && doc["consumable"] == true) == stock) ids.push_back(id);
        return ids.empty() ? std::string() : ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
    };
    auto day = [&](int back) { return isoDay(today.addDays(-back)); };
    static const char* const types[] = {"sled", "cart", "atv", "harness", "lamp", "gps", "vehicle", "other", "boat"};
    static const char* const statuses[] = {"ready", "in_use", "needs_repair", "out", "retired", ""};
    static const char* const names[] = {"Alpha", "beta", "Schlitten", "Geschirr", "Lampe", ""};
    const std::string item = anyId("equipment", false);
    const std::string article = anyId("equipment", true);
    switch (pick(16)) {
    case 0:
        repo.add("equipment", Doc{{"name", std::string(names[pick(6)]) + " " + std::to_string(pick(9))}, {"type", types[pick(9)]},
                                  {"status", statuses[pick(6)]}, {"location", pick(2) ? "Halle" : ""}});
        break;
    case 1:
        if (!item.empty()) repo.patch("equipment", item, Doc{{"status", statuses[pick(6)]}});
        break;
    case 2:
        if (!item.empty()) repo.patch("equipment", item, Doc{{"lastCheck", day(pick(90))}, {"checkEvery", 7 * pick(6)}});
        break;
    case 3:
        if (!item.empty())
            repo.patch("equipment", item, Doc{{"job", pick(2) ? "Kufen schleifen" : ""}, {"done", pick(3) == 0}, {"assignedTo", Doc::array({pick(2) ? "u1" : "u9"})}});
        break;
    case 4:
        if (!item.empty()) repo.patch("equipment", item, Doc{{"name", std::string(names[pick(6)]) + " " + std::to_string(pick(9))}, {"qty", pick(4)}});
        break;
    case 5:
        if (!item.empty()) repo.patch("equipment", item, Doc{{"issue", pick(2) ? "Riss" : ""}, {"issueBy", "Mia"}, {"serviceKm", 500}, {"kmSinceService", 1.5 * pick(400)}});
        break;
    case 6:
        if (!item.empty()) repo.removeDoc("equipment", item);
        break;
    // The new article has no log yet, which the stock movement below has to allow for.
    case 7: {
        static const char* const cats[] = {"food", "medication", "supplies", "booties", "other"};
        Doc a{{"name", std::string(pick(2) ? "Futter " : "Salbe ") + std::to_string(pick(9))}, {"category", cats[pick(5)]},
              {"consumable", true}, {"unit", pick(2) ? "kg" : "pcs"}, {"qty", pick(6)}, {"minQty", pick(4)}};
        if (pick(2)) a["supplierId"] = anyId("contacts", false);
        repo.add("equipment", a);
        break;
    }
    // The log is copied, extended and handed back whole with the new qty, so both change in one
    // patch. A missing or non-numeric qty counts as 0, and the result is held at 0: 2 in stock and
    // a delta of -5 leave 0.
    case 8:
    case 9:
        if (!article.empty()) {
            const Doc& a = repo.collection("equipment").at(article);
            const double qty = a.contains("qty") && a["qty"].is_number() ? a["qty"].get<double>() : 0.0;
            const double delta = pick(2) ? 1.0 + pick(5) : -(1.0 + pick(5));
            Doc log = a.contains("log") && a["log"].is_array() ? a["log"] : Doc::array();
            log.push_back(Doc{{"date", day(0)}, {"time", "10:00"}, {"type", delta > 0 ? "in" : "out"}, {"delta", delta}, {"qty", std::max(0.0, qty + delta)}});
            repo.patch("equipment", article, Doc{{"qty", std::max(0.0, qty + delta)}, {"log", log}}, false);
        }
        break;
    case 10:
        if (!article.empty()) repo.patch("equipment", article, Doc{{"supplierId", pick(3) ? anyId("contacts", false) : ""}, {"supplier", "Hofladen"}, {"location", pick(2) ? "Regal" : ""}}, false);
        break;
    case 11:
        if (!article.empty() && pick(2)) repo.removeDoc("equipment", article, false);
        break;
    case 12:
        repo.add("contacts", Doc{{"name", "Händler " + std::to_string(pick(9))}, {"type", "supplier"}, {"phone", pick(2) ? "0151 1" : ""}});
        break;
    case 13:
        if (auto id = anyId("contacts", false); !id.empty())
            repo.patch("contacts", id, Doc{{"name", "Lieferant " + std::to_string(pick(9))}, {"email", pick(2) ? "x@example.org" : ""}});
        break;
    // One draw in three removes the contact; articles that carry its id are not touched here.
    case 14:
        if (auto id = anyId("contacts", false); !id.empty() && pick(3) == 0) repo.removeDoc("contacts", id);
        break;
    default:
        repo.add(pick(2) ? "tasks" : "trainings", Doc{{"title", "Zaun"}, {"date", day(0)}});
        break;
    }
}

}  // namespace zelvori::tests
