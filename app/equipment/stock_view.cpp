/*
 * Turns stored stock items into what the stock screen shows, and typed dialog text into documents
 * or movement decisions. Items pass a role check first, then category, critical flag and search,
 * and are sorted last; this runs either in steps over copied lists or in one pass that yields only
 * ids. For writing, a form becomes an item's descriptive fields, and a new item adds status,
 * quantity and a first log entry on top. Nothing here stores anything: every function returns a
 * value and leaves its arguments untouched, so booking a movement is up to the caller.
 */
#include "equipment/stock_view.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "equipment/stock.h"

#include <algorithm>

namespace zelvori::equipment {

namespace {

// A missing field gives an empty string, so in a search it never matches and in a history line it
// adds no text.
QString stockViewText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? qs(asText(*v)) : QString();
}

std::string stockViewTrim(const QString& text) { return text.trimmed().toStdString(); }

// Whether the item passes the category, the critical-only flag and the search (trimmed, lower case).
bool stockPasses(const Doc& item, const DocMap& contacts, const StockFilter& filter, const QString& search) {
    // The cheap checks come first, so the supplier is looked up only for items that pass them and
    // whose name does not already match.
    if (filter.category && stockCategory(item) != *filter.category) return false;
    if (filter.criticalOnly && !stockCritical(item)) return false;
    if (search.isEmpty()) return true;
    return stockViewText(item, "name").toLower().contains(search) || qs(stockSupplier(item, contacts).name).toLower().contains(search) ||
           stockViewText(item, "size").toLower().contains(search) || stockViewText(item, "location").toLower().contains(search);
}

}  // namespace

const std::vector<std::string>& stockCategories() {
    // Built once and returned by reference, so callers may keep the reference for the life of the
    // program.
    static const std::vector<std::string> all = {"food", "medication", "supplies", "booties", "other"};
    return all;
}

const std::vector<std::string>& stockUnits() {
    static const std::vector<std::string> all = {"kg", "l", "pcs", "bag", "can", "pack", "bottle"};
    return all;
}

QString stockKindLabel(std::string_view type) {
    if (type == "in") return tr("stock.in", "Wareneingang");
    if (type == "out") return tr("stock.out", "Entnahme");
    if (type == "adjust") return tr("stock.adjust", "Korrektur");
    return tr("eq.log_" + std::string(type), type);
}

DocList stockVisible(const DocMap& equipment, Role role) {
    DocList out;
    for (const auto& [id, item] : equipment)
        if (isStockItem(item) && canSeeStockItem(role, item)) out.emplace_back(id, item);
    return out;
}

int stockCriticalCount(const DocList& visible) {
    return static_cast<int>(std::count_if(visible.begin(), visible.end(), [](const auto& e) { return stockCritical(e.second); }));
}

DocList stockShown(const DocList& visible, const DocMap& contacts, const StockFilter& filter) {
    // Normalized once before the loop, because stockPasses lower-cases only the item's side of the
    // comparison.
    const QString search = qs(filter.search).trimmed().toLower();
    DocList out;
    for (const auto& entry : visible)
        if (stockPasses(entry.second, contacts, filter, search)) out.push_back(entry);
    // Items that compare equal keep their order from `visible`, so the list does not jump between
    // refreshes.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return stockCompare(a, b) < 0; });
    return out;
}

StockList stockList(const DocMap& equipment, Role role, const DocMap& contacts, const StockFilter& filter) {
    const QString search = qs(filter.search).trimmed().toLower();
    StockList out;
    // Points into `equipment` rather than copying, which holds because the map is const and
    // outlives this call; the ids are copied out at the end.
    std::vector<std::pair<const std::string*, const Doc*>> shown;
    for (const auto& [id, item] : equipment) {
        if (!isStockItem(item) || !canSeeStockItem(role, item)) continue;
        // Counted before the filter: with 3 critical items of which the search matches 1,
        // `critical` is still 3.
        if (stockCritical(item)) ++out.critical;
        if (stockPasses(item, contacts, filter, search)) shown.emplace_back(&id, &item);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return stockCompare(*a.second, *b.second) < 0; });
    out.ids.reserve(shown.size());
    for (const auto& [id, item] : shown) out.ids.push_back(*id);
    return out;
}

std::vector<std::string> stockRoleCategories(Role role) {
    if (role == Role::vet) return {"medication"};
    return stockCategories();
}

std::string stockStartCategory(Role role, bool isNew, const Doc& item, const std::optional<std::string>& filter) {
    // The role wins over everything else, even over an existing item's own category.
    if (role == Role::vet) return "medication";
    if (isNew) return filter ? *filter : std::string("food");
    return stockCategory(item);
}

std::string stockUnitCode(const QString& typed) {
    const QString text = typed.trimmed();
    // Labels are compared, not codes, and the code is what gets stored. A unit of the user's own
    // falls through and keeps its typed case.
    for (const auto& code : stockUnits())
        if (stockUnitLabel(Doc(code)).compare(text, Qt::CaseInsensitive) == 0) return code;
    return text.toStdString();
}

QString stockWithUnit(const Doc& value, const Doc& unit) {
    const QString label = stockUnitAfter(value, unit);
    return label.isEmpty() ? stockFmt(value) : stockFmt(value) + QLatin1Char(' ') + label;
}

// Leaves out quantity, log, type and status, so the result is a set of changes to an existing item
// and not a whole one.
Doc stockItemFields(const StockItemForm& form) {
    const std::string supplier = stockViewTrim(form.supplier);
    Doc d = Doc::object();
    d["name"] = stockViewTrim(form.name);
    d["category"] = form.category;
    d["consumable"] = true;
    d["unit"] = stockUnitCode(form.unit);
    d["minQty"] = stockNum(Doc(form.minQty.toStdString()));
    d["size"] = stockViewTrim(form.size);
    d["location"] = stockViewTrim(form.location);
    d["supplier"] = supplier;
    // Clearing the supplier's name also drops the link, so no contact id stays behind without a
    // visible name.
    d["supplierId"] = supplier.empty() ? std::string() : form.supplierId;
    d["notes"] = stockViewTrim(form.notes);
    return d;
}

std::optional<double> stockStartQty(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0.0;
    const auto value = readNumber(trimmed.toStdString());
    if (!value || *value < 0) return std::nullopt;
    return *value;
}

Doc stockNewItem(const StockItemForm& form, std::string_view by, const QDateTime& time) {
    Doc d = stockItemFields(form);
    const double start = stockStartQty(form.startQty).value_or(0.0);
    d["type"] = "other";
    d["status"] = "ready";
    d["qty"] = start;
    d["log"] = Doc::array();
    // The stock rises from nothing, so change and resulting quantity are the same number: a start
    // of 20 logs 20 and 20. The history therefore accounts for the whole stock from its first
    // entry.
    if (start > 0)
        d["log"].push_back(stockEntry("in", tr("stock.initial", "Anfangsbestand").toStdString(), by, time, start, start));
    return d;
}

StockMoveStep stockMoveStep(const Doc& item, std::string_view kind, const QString& amountText) {
    const QString text = amountText.trimmed();
    // An empty result means `stay` with amount 0, the defaults of StockMoveStep; every refusal
    // below uses it too.
    if (text.isEmpty()) return {};
    // Text that is no number would read as 0, and a correction to 0 empties the stock.
    const auto amount = readNumber(text.toStdString());
    if (!amount) return {};
    if (kind == "adjust") {
        if (*amount < 0) return {};
        const Doc* qty = field(item, "qty");
        // The typed value is a target, so the difference is booked: with 5 in stock, typing 3
        // gives -2, typing 8 gives 3 and typing 5 closes. A missing quantity counts as 0.
        const double change = *amount - (qty ? stockNum(*qty) : 0.0);
        if (change == 0) return {StockMoveStep::close, 0};
        return {StockMoveStep::book, change};
    }
    if (*amount <= 0) return {};
    // Positive for "out" as well; the direction lies in the kind, not in the sign.
    return {StockMoveStep::book, *amount};
}

QStringList stockHistoryLines(const Doc& item, int limit) {
    QStringList lines;
    const Doc& log = list(item, "log");
    const Doc* unit = field(item, "unit");
    const Doc noUnit;
    // The log is read from its end because new entries are appended. The limit counts finished
    // lines, so skipped entries do not use it up, and a limit of 0 gives an empty list.
    for (auto it = log.rbegin(); it != log.rend() && lines.size() < limit; ++it) {
        const Doc& e = *it;
        if (!e.is_object()) continue;
        QString line = stockViewText(e, "date") + QLatin1Char(' ') + stockViewText(e, "time") + QStringLiteral(" · ") +
                       stockKindLabel(asText(e.value("type", Doc())));
        // Each part is added only when its field is usable, so an incomplete entry still gets a
        // shorter line. A full one reads like "date time · Wareneingang +5 kg → 12 · by: text",
        // where 5 is the change and 12 the stock after it.
        if (const Doc* delta = field(e, "delta"); delta && delta->is_number()) {
            line += QLatin1Char(' ');
            if (delta->get<double>() > 0) line += QLatin1Char('+');
            line += stockWithUnit(*delta, unit ? *unit : noUnit);
        }
        if (const Doc* qty = field(e, "qty"); qty && qty->is_number()) line += QStringLiteral(" → ") + stockFmt(*qty);
        if (const QString by = stockViewText(e, "by"); !by.isEmpty()) line += QStringLiteral(" · ") + by;
        if (const QString text = stockViewText(e, "text"); !text.isEmpty()) line += QStringLiteral(": ") + text;
        lines << line;
    }
    return lines;
}

}  // namespace zelvori::equipment
