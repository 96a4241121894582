#pragma once
// What the stock screen shows and writes: the visible and filtered list, the
// chips and categories a role is offered, the item dialog's fields, the
// movement dialog's decision and the history lines.

#include "core/doc.h"
#include "core/roles.h"
#include "data/doc_list.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::equipment {

// The five categories and the seven unit codes, in their fixed order.
const std::vector<std::string>& stockCategories();
const std::vector<std::string>& stockUnits();

// "Wareneingang", "Entnahme", "Korrektur"; any other type under "eq.log_<type>", the type itself as fallback.
QString stockKindLabel(std::string_view type);

// Stock items the role may see, in id order.
DocList stockVisible(const DocMap& equipment, Role role);
// How many of `visible` are low or empty.
int stockCriticalCount(const DocList& visible);

struct StockFilter {
    std::string search;                   // as typed
    std::optional<std::string> category;  // none: all
    bool criticalOnly = false;
};
// The items of `visible` that pass the category, the critical-only flag and
// the search (name, supplier name, size or place), in the list's order.
DocList stockShown(const DocList& visible, const DocMap& contacts, const StockFilter& filter);

// The same list over the stored items without copying them (their logs grow
// long): the ids shown in order, and the critical count of all visible items.
struct StockList {
    std::vector<std::string> ids;
    int critical = 0;
};
StockList stockList(const DocMap& equipment, Role role, const DocMap& contacts, const StockFilter& filter);

// The category chips after "Alle" and the item dialog's categories: the vet only gets "medication".
std::vector<std::string> stockRoleCategories(Role role);
// The category a dialog starts with: "medication" for the vet, a new item the
// filter's category or "food", an existing one its own.
std::string stockStartCategory(Role role, bool isNew, const Doc& item, const std::optional<std::string>& filter);

// The unit code of a typed unit: the first unit whose label equals the
// trimmed text in any case, else the trimmed text itself.
std::string stockUnitCode(const QString& typed);

// A quantity with its unit label ("5 kg"); just the quantity without a unit.
QString stockWithUnit(const Doc& value, const Doc& unit);

// The texts of the item dialog, as typed.
struct StockItemForm {
    QString name;
    std::string category;
    QString unit;
    QString minQty;
    QString size;
    QString location;
    QString supplier;
    std::string supplierId;  // the linked contact; empty when none
    QString notes;
    QString startQty;        // new items only
};
// The fields an item dialog writes for an existing item.
Doc stockItemFields(const StockItemForm& form);
// The start quantity typed for a new item: 0 when blank, none when it is no
// number or below 0 (a stock never holds less than nothing).
std::optional<double> stockStartQty(const QString& text);
// A new item: those fields plus type, status, the start quantity and its log
// entry (none for a start quantity of 0). A start quantity that
// `stockStartQty` refuses counts as 0; the dialog refuses it before.
Doc stockNewItem(const StockItemForm& form, std::string_view by, const QDateTime& time);

// What "Speichern" in the movement dialog does with the amount typed.
struct StockMoveStep {
    enum Outcome { stay, close, book } outcome = stay;
    double amount = 0;  // for book: the amount of "in"/"out", the change of "adjust"
};
// "in"/"out" need an amount above 0; "adjust" takes the wanted quantity (0 or
// more) and closes without booking when it equals the stock. Text that is no
// number leaves the dialog open.
StockMoveStep stockMoveStep(const Doc& item, std::string_view kind, const QString& amountText);

// The newest `limit` movements of the item, newest first, one line each.
QStringList stockHistoryLines(const Doc& item, int limit = 100);

}  // namespace zelvori::equipment
