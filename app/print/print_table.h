#pragma once
// A table prepared for printing: what the table report and the print dialog take.

#include "core/doc.h"

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelvori::print {

struct PrintColumn {
    std::string id;   // unique within its table; the column chooser keys on it
    QString header;
    std::function<QString(const std::string& id, const Doc& doc)> cell;
    bool wide = false;  // longer text: left-aligned and given more room
};

struct PrintTable {
    QString title;  // page header, file and print-job names
    std::vector<PrintColumn> columns;
    std::vector<std::pair<std::string, Doc>> rows;  // in print order
};

// The id of a summary row; a table holding only that row has nothing to print.
inline constexpr const char* kTotalRowId = "_total";

// True when the table has no rows or only its summary row.
inline bool nothingToPrint(const PrintTable& table) {
    return table.rows.empty() || (table.rows.size() == 1 && table.rows.front().first == kTotalRowId);
}

}  // namespace zelvori::print
