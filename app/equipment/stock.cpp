/*
 * Keeps stock quantities and their movement logs consistent when several copies of an item are
 * changed independently, and answers how stock is shown, sorted and who may touch it.
 * stockMovePatch computes the new state on the local copy and adds the operation itself under the
 * "__" keys. withMovementIds gives its entries ids, movementApplied recognises an operation the
 * server already holds, and applyStockOps merges a new one into the server's fields. Movements
 * with an instant are put at their place in time and the later ones are worked out again by
 * stockReplay. Quantities computed here do not go below zero.
 */
#include "equipment/stock.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "equipment/equipment_model.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

namespace zelvori::equipment {

namespace {

// This bound is for stock logs and is applied by newestLog. Equipment logs have their own, smaller
// one in eqLogAdd.
constexpr size_t kLogLimit = 200;
// Ids of applied movements, kept far beyond the log so a movement resent
// days after its answer was lost is still recognised.
constexpr size_t kMovedIdsLimit = 1000;

// Fixed-point with three decimals and read back, so 0.1 + 0.2 stores as 0.3.
double round3(double value) { return roundDecimals(value, 3); }

double numOf(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? stockNum(*v) : 0.0;
}

// A negative sum becomes 0, and the rest is rounded to three decimals. With 0.0 as the second
// number it serves to clean up a single figure, which is how counted quantities use it.
double clampedSum(double a, double b) {
    const double sum = a + b;
    return sum < 0 ? 0.0 : round3(sum);
}

// Appends first and cuts afterwards, so the new entries survive and the oldest ones go: 199
// entries plus 3 make 202, and the first 2 are dropped. A base that is no list counts as empty.
Doc newestLog(const Doc& base, const Doc& added) {
    Doc log = base.is_array() ? base : Doc::array();
    for (const auto& entry : added) log.push_back(entry);
    if (log.size() > kLogLimit) log.erase(log.begin(), log.begin() + static_cast<long>(log.size() - kLogLimit));
    return log;
}

// Lower case of a name, compared by character code.
QString sortKey(const Doc& doc) { return qs(trimmedAscii(textOf(doc, "name"))).toLower(); }
// Unlike sortKey this keeps blanks around the name. stockCompare sorts with it, the supplier list
// with the other.
QString nameKey(const Doc& doc) { return qs(textOf(doc, "name")).toLower(); }

// The instant of a movement entry, epoch ms; none for entries made before
// movements carried one.
std::optional<long long> instantOf(const Doc& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto it = entry.find("ts");
    if (it == entry.end() || !it->is_number()) return std::nullopt;
    return it->is_number_integer() ? it->get<long long>() : static_cast<long long>(it->get<double>());
}

// A count on the timeline: it sets the quantity instead of changing it.
bool isTimedCount(const Doc& entry) { return instantOf(entry) && textOf(entry, "type") == "adjust"; }

// An id that is not a text counts as no id, so withMovementIds will assign one to such an entry.
std::string entryId(const Doc& entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("id");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether `entry` of the log comes after `moved` on the timeline: a later
// instant, or the same one and a greater id, so that movements of one
// millisecond take one order whichever reaches the server first.
bool onTimelineAfter(const Doc& entry, const Doc& moved) {
    const auto t = instantOf(entry), at = instantOf(moved);
    // Without two instants there is no order to tell, and the answer is no. applyStockOps stops at
    // such an entry, so a dated movement lands behind it.
    if (!t || !at) return false;
    return *t > *at || (*t == *at && entryId(entry) > entryId(moved));
}

}  // namespace

double stockNum(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return 0.0;
    return readNumber(value.get_ref<const std::string&>()).value_or(0.0);
}

bool isStockItem(const Doc& item) {
    const Doc* v = field(item, "consumable");
    // Only a real boolean true makes an item stock. The text "true" leaves it ordinary equipment,
    // with checks and a status of its own.
    return v && v->is_boolean() && v->get<bool>();
}

std::string stockCategory(const Doc& item) {
    const std::string c = textOf(item, "category");
    if (c == "food" || c == "medication" || c == "supplies" || c == "booties" || c == "other") return c;
    // A missing or unknown category counts as supplies. stockCatLabel has a different default, so
    // an unknown value passed to it directly is labelled as other, while the result of this
    // function is labelled as supplies.
    return "supplies";
}

QString stockCatLabel(std::string_view category) {
    if (category == "food") return tr("stock.cat.food", "Futter");
    if (category == "medication") return tr("stock.cat.medication", "Medikamente");
    if (category == "supplies") return tr("stock.cat.supplies", "Verbrauchsmaterial");
    if (category == "booties") return tr("stock.cat.booties", "Booties");
    return tr("stock.cat.other", "Sonstiges");
}

QString stockUnitLabel(const Doc& unit) {
    const std::string u = asText(unit);
    if (u == "kg") return QStringLiteral("kg");
    if (u == "l") return tr("stock.unit.l", "Liter");
    if (u == "pcs") return tr("stock.unit.pcs", "Stück");
    if (u == "bag") return tr("stock.unit.bag", "Sack");
    if (u == "can") return tr("stock.unit.can", "Dose");
    if (u == "pack") return tr("stock.unit.pack", "Packung");
    if (u == "bottle") return tr("stock.unit.bottle", "Flasche");
    return qs(u);
}

QString stockUnitAfter(const Doc& value, const Doc& unit) {
    // The unit decides the word and the value its form. A unit without an entry here falls to
    // stockUnitLabel, which has one form whatever the amount.
    const std::string u = asText(unit);
    const double v = stockNum(value);
    // The German words are the fallbacks: their form is chosen here.
    const bool one = std::abs(v) == 1.0;
    if (u == "l") return trAmount("stock.qty.l", v, "Liter");
    if (u == "pcs") return trAmount("stock.qty.pcs", v, "Stück");
    if (u == "bag") return trAmount("stock.qty.bag", v, "Sack");
    if (u == "can") return trAmount("stock.qty.can", v, one ? "Dose" : "Dosen");
    if (u == "pack") return trAmount("stock.qty.pack", v, one ? "Packung" : "Packungen");
    if (u == "bottle") return trAmount("stock.qty.bottle", v, one ? "Flasche" : "Flaschen");
    return stockUnitLabel(unit);
}

QString stockFmt(const Doc& value) {
    const double v = stockNum(value);
    // Infinity and NaN are shown as 0 instead of as words.
    if (!std::isfinite(v) || v == 0) return QStringLiteral("0");
    // QString::number always writes a decimal point, whatever the locale.
    QString s = v == std::round(v) ? QString::number(v, 'f', 0) : QString::number(v, 'f', 2);
    // The zeros may be cut only behind a decimal point, or 100 would turn into 1. With a point,
    // 2.50 becomes 2.5 and is shown as "2,5".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    // A tiny negative value gets here: -0.001 is written as "-0.00", and cutting the zeros and the
    // point leaves "-0".
    if (s == QStringLiteral("-0")) return QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

// A missing or unreadable quantity reads as 0 and therefore counts as empty.
bool stockEmpty(const Doc& item) { return isStockItem(item) && numOf(item, "qty") <= 0; }

bool stockLow(const Doc& item) {
    if (!isStockItem(item)) return false;
    const double minQty = numOf(item, "minQty");
    // Without a minimum an item is not low, even at quantity 0. stockCritical adds stockEmpty to
    // cover that case.
    return minQty > 0 && numOf(item, "qty") < minQty;
}

bool stockCritical(const Doc& item) { return stockLow(item) || stockEmpty(item); }

int stockCompare(const std::pair<std::string, Doc>& a, const std::pair<std::string, Doc>& b) { return stockCompare(a.second, b.second); }

int stockCompare(const Doc& a, const Doc& b) {
    // Empty is tested first because an item at 0 with a minimum is both empty and low, and it
    // belongs in the first group.
    auto rank = [](const Doc& d) { return stockEmpty(d) ? 0 : stockLow(d) ? 1 : 2; };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    return nameKey(a).compare(nameKey(b));
}

namespace {
// Judged by the normalised category, so an item with an unknown one follows the rules for
// supplies.
bool isMedication(const Doc& item) { return stockCategory(item) == "medication"; }
}  // namespace

bool canSeeStockItem(Role role, const Doc& item) {
    // Seeing, editing and moving differ for the field role: it sees all stock, edits none, and
    // moves what is not medication. A vet has all three rights for medication and none for the
    // rest.
    if (isManager(role) || isField(role)) return true;
    return role == Role::vet && isMedication(item);
}

bool canEditStockItem(Role role, const Doc& item) {
    if (isManager(role)) return true;
    return role == Role::vet && isMedication(item);
}

bool canMoveStock(Role role, const Doc& item) {
    if (isManager(role)) return true;
    if (isField(role)) return !isMedication(item);
    return role == Role::vet && isMedication(item);
}

bool canCreateStock(Role role) { return isManager(role) || role == Role::vet; }

DocList supplierChoices(const DocMap& contacts, std::string_view query) {
    const QString q = qs(trimmedAscii(std::string(query))).toLower();
    DocList out;
    for (const auto& [id, contact] : contacts) {
        const QString name = sortKey(contact);
        // A contact without a name cannot be offered and is skipped even when the query is empty.
        // The query matches anywhere in the name, with case and outer blanks ignored on both
        // sides.
        if (name.isEmpty() || (!q.isEmpty() && !name.contains(q))) continue;
        out.emplace_back(id, contact);
    }
    auto supplier = [](const Doc& c) { return textOf(c, "type") == "supplier"; };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        // Contacts marked as suppliers come first, and within each group the name decides. The
        // sort is stable, so equal names keep the order in which the map lists them.
        if (supplier(a.second) != supplier(b.second)) return supplier(a.second);
        return sortKey(a.second) < sortKey(b.second);
    });
    return out;
}

StockSupplier stockSupplier(const Doc& item, const DocMap& contacts) {
    const std::string linked = textOf(item, "supplierId");
    // A linked contact wins over the free text as long as it exists and has a name. Otherwise the
    // item's own supplier text is used with an empty id, which tells the caller that there is no
    // contact behind it.
    if (!linked.empty()) {
        auto it = contacts.find(linked);
        if (it != contacts.end()) {
            const std::string name = trimmedAscii(textOf(it->second, "name"));
            if (!name.empty())
                return {name, linked, trimmedAscii(textOf(it->second, "phone")), trimmedAscii(textOf(it->second, "email"))};
        }
    }
    return {trimmedAscii(textOf(item, "supplier")), {}, {}, {}};
}

Doc stockEntry(std::string_view type, std::string_view text, std::string_view by, const QDateTime& time, double delta,
               double qty) {
    Doc e = Doc::object();
    e["date"] = _day(time);
    e["time"] = _time(time);
    e["by"] = std::string(by);
    e["type"] = std::string(type);
    e["delta"] = delta;
    e["qty"] = qty;
    e["text"] = std::string(text);
    // This instant orders the movements on the timeline. The day and time above are local and in
    // whole minutes, too coarse for that.
    e["ts"] = static_cast<long long>(time.toMSecsSinceEpoch());
    return e;
}

double stockAfterDelta(const Doc& item, double change) { return clampedSum(numOf(item, "qty"), change); }

Doc stockMovePatch(const Doc& item, std::string_view kind, std::string_view text, std::string_view by,
                   const QDateTime& time, double amount) {
    // For "in" and "out" the kind sets the direction, so an amount of 3 or -3 taken out is -3
    // either way. Any other kind keeps its sign, and for a correction the amount is the difference
    // to the quantity on this copy.
    const double change = kind == "out" ? -std::fabs(amount) : kind == "in" ? std::fabs(amount) : amount;
    const double qty = stockAfterDelta(item, change);
    // The delta is what really changed after the stop at zero. Taking 8 from a stock of 5 gives
    // quantity 0 and delta -5, while the amount recorded below stays -8.
    Doc entry = stockEntry(kind, trimmedAscii(std::string(text)), by, time, round3(qty - numOf(item, "qty")), qty);
    if (kind == "adjust") entry["seen"] = numOf(item, "qty");
    // What was asked for: the delta is what it changed on this copy, and another
    // copy's timeline may give it room where this one had none.
    else entry["amount"] = round3(change);
    const Doc* log = field(item, "log");
    Doc patch = Doc::object();
    // The quantity and log are the result on this copy. applyStockOps ignores both and works from
    // the "__" fields below instead, so an outdated copy does not overwrite what the server holds.
    patch["qty"] = qty;
    patch["log"] = newestLog(log ? *log : Doc(), Doc::array({entry}));
    // A correction is what was counted: sent as a difference, it would land on
    // whatever the server holds by then and end at a figure nobody counted.
    if (kind == "adjust") patch["__set"] = Doc{{"qty", qty}};
    else patch["__inc"] = Doc{{"qty", entry["amount"]}};
    patch["__logAdd"] = Doc::array({entry});
    return patch;
}

Doc applyStockOps(const Doc& serverFields, const Doc& opData) {
    static const Doc empty = Doc::object();
    const Doc& server = serverFields.is_object() ? serverFields : empty;
    Doc out = Doc::object();
    if (!opData.is_object()) return out;
    for (auto it = opData.begin(); it != opData.end(); ++it) {
        const auto& k = it.key();
        // These fields are instructions or local results and are handled below. All others are
        // taken over as they are, replacing the server's value.
        if (k == "__inc" || k == "__set" || k == "__logAdd" || k == "qty" || k == "log") continue;
        out[k] = it.value();
    }

    const auto inc = opData.find("__inc");
    const bool changed = inc != opData.end() && inc->is_object() && inc->contains("qty");
    const auto set = opData.find("__set");
    const bool counted = set != opData.end() && set->is_object() && set->contains("qty");
    const auto add = opData.find("__logAdd");
    // A single entry with an instant can be placed on the timeline. Several entries at once, or
    // one without an instant, go the simpler way of being appended at the end.
    const Doc* timed = add != opData.end() && add->is_array() && add->size() == 1 && instantOf((*add)[0]) ? &(*add)[0] : nullptr;
    const bool count = timed && textOf(*timed, "type") == "adjust";

    // The entry must be backed by the matching instruction: a count by "__set", a movement by
    // "__inc". If they do not fit together, the operation is applied without reordering.
    const bool onTimeline = timed && (count ? counted : changed);
    if (onTimeline) {
        Doc entry = *timed;
        // The figure comes from the instruction and replaces what the entry carries, so the log
        // and the quantity are computed from the same number.
        if (count) entry["qty"] = clampedSum(stockNum((*set)["qty"]), 0.0);
        else entry["amount"] = stockNum((*inc)["qty"]);
        const Doc* held = field(server, "log");
        const Doc log = held && held->is_array() ? *held : Doc::array();
        // Behind every entry made before this one, or at the same instant with
        // a smaller id; entries without an instant are never passed.
        std::size_t pos = log.size();
        double later = 0;
        // Walks back from the newest entry and stops at the first one that is not later. The
        // deltas passed on the way are summed, since they have to be undone to get back to that
        // moment.
        while (pos > 0) {
            if (!onTimelineAfter(log[pos - 1], entry)) break;
            --pos;
            later += numOf(log[pos], "delta");
        }
        // The log agrees with the quantity, so what the item held at that
        // moment is the quantity without the changes made after it.
        const double start = pos == log.size() ? numOf(server, "qty") : clampedSum(numOf(server, "qty"), -later);
        Doc tail = Doc::array({entry});
        for (std::size_t i = pos; i < log.size(); ++i) {
            tail.push_back(log[i]);
            // An entry logged before movements kept their amount: its delta is
            // the best record of what was asked, before this replay changes it.
            Doc& moved = tail.back();
            if (moved.is_object() && !isTimedCount(moved) && !moved.contains("amount")) moved["amount"] = numOf(moved, "delta");
        }
        // The new entry and all later ones are worked out again, because an earlier change can
        // alter how much a later removal could take.
        StockTimeline replayed = stockReplay(tail, start);
        Doc merged = Doc::array();
        // What lies before the new entry is not affected by it and keeps its figures.
        for (std::size_t i = 0; i < pos; ++i) merged.push_back(log[i]);
        out["qty"] = replayed.qty;
        out["log"] = newestLog(merged, replayed.log);
    } else {
        if (changed) out["qty"] = clampedSum(numOf(server, "qty"), stockNum((*inc)["qty"]));
        // Runs after the increment, so a counted figure wins when an operation carries both.
        if (counted) out["qty"] = clampedSum(stockNum((*set)["qty"]), 0.0);
    }

    // The timeline branch has already written the log, and appending here as well would record the
    // movement twice.
    if (!onTimeline && add != opData.end() && add->is_array() && !add->empty()) {
        const Doc* log = field(server, "log");
        Doc entries = *add;
        // The correction's entry tells the change from what the server held.
        if (counted)
            for (Doc& entry : entries)
                if (entry.is_object() && textOf(entry, "type") == "adjust") {
                    // Present at this point, because `counted` has just set it. The delta then
                    // describes the step from the server's quantity to the counted one, not from
                    // the quantity the sender saw.
                    const double qty = out["qty"].get<double>();
                    entry["delta"] = round3(qty - numOf(server, "qty"));
                    entry["qty"] = qty;
                }
        out["log"] = newestLog(log ? *log : Doc(), entries);
    }

    // The ids are kept apart from the log so that movementApplied still finds a movement whose
    // entry has been cut from the log. Operations without ids leave the field out of the result.
    if (const auto ids = movementIds(opData); !ids.empty()) {
        const Doc* held = field(server, "movedIds");
        Doc moved = Doc::array();
        if (held && held->is_array())
            for (const auto& id : *held)
                if (id.is_string()) moved.push_back(id);
        for (const auto& id : ids) moved.push_back(id);
        // New ids are added at the end, so the oldest are forgotten first.
        if (moved.size() > kMovedIdsLimit) moved.erase(moved.begin(), moved.begin() + static_cast<long>(moved.size() - kMovedIdsLimit));
        out["movedIds"] = std::move(moved);
    }
    return out;
}

// Runs the entries in the order given, starting from `start`, and returns rewritten copies with
// the final quantity. Starting at 2, a removal with amount -5 ends at 0 with delta -2, and a
// delivery of 3 after it ends at 3. Were a delivery of 4 placed before the removal, the same
// amount would give delta -5 and leave 1.
StockTimeline stockReplay(const Doc& entries, double start) {
    StockTimeline out{Doc::array(), start};
    if (!entries.is_array()) return out;
    for (const Doc& given : entries) {
        // An entry that is no map is left out of the returned log.
        if (!given.is_object()) continue;
        Doc entry = given;
        const double before = out.qty;
        // A movement applies the amount asked for; only the quantity stops at 0.
        const char* change = entry.contains("amount") ? "amount" : "delta";
        // A dated count takes its own quantity and ignores the running one, so whatever changed
        // before it has no effect on the quantity after it.
        out.qty = isTimedCount(entry) ? clampedSum(numOf(entry, "qty"), 0.0) : clampedSum(out.qty, numOf(entry, change));
        // The delta is written anew while the amount stays, which lets a later replay start from
        // the original request again.
        entry["delta"] = round3(out.qty - before);
        entry["qty"] = out.qty;
        out.log.push_back(std::move(entry));
    }
    return out;
}

// Returns the operation unchanged when it has no new log entries. Otherwise it works on a copy,
// and entries that already have an id keep it, so sending the same operation again does not turn
// it into a new movement.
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
            // The new entries are the last ones of the log, so the index counts from its end: with
            // 5 log entries and 2 new ones, they stand at 3 and 4. Giving both the same id keeps
            // them recognisable as one movement.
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
    // Entries without an id are passed over, so the result can be shorter than the list of
    // entries. Their order is kept.
    for (const auto& entry : *add)
        if (auto id = entryId(entry); !id.empty()) out.push_back(std::move(id));
    return out;
}

bool movementApplied(const Doc& serverFields, const Doc& opData) {
    const auto ids = movementIds(opData);
    // An operation without ids cannot be recognised and is reported as not applied.
    if (ids.empty() || !serverFields.is_object()) return false;
    std::set<std::string> held;
    // Both places are searched: the log holds the ids of recent entries, and the separate list
    // those whose entries may be gone.
    if (auto log = serverFields.find("log"); log != serverFields.end() && log->is_array())
        for (const auto& entry : *log)
            if (auto id = entryId(entry); !id.empty()) held.insert(std::move(id));
    if (auto moved = serverFields.find("movedIds"); moved != serverFields.end() && moved->is_array())
        for (const auto& id : *moved)
            if (id.is_string()) held.insert(id.get<std::string>());
    // One known id is enough, since the entries of an operation are applied together.
    // applyStockOps does not ask this itself, so the question has to come before it, or a resent
    // movement would count twice.
    for (const auto& id : ids)
        if (held.count(id)) return true;
    return false;
}

}  // namespace zelvori::equipment
