#pragma once
// A dog's health report for a period, made of plain translated texts and
// tables that the report screen shows and the PDF writer prints.

#include "core/doc.h"
#include "report/health_report_types.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace zelvori::report {

// Translation of a key with its German fallback; the app passes zelvori::tr.
using TrFn = std::function<QString(std::string_view key, std::string_view fallback)>;
TrFn appTr();

struct HealthReportInput {
    QString author;          // may be empty
    const DocMap& care;
    const DocMap& contacts;
    const Doc& dog;          // an empty map when the dog is missing
    std::string dogId;
    std::string from, to;    // first and last day, both included
    QDateTime now;
    const DocMap& observations;
    TrFn t;
    const DocMap& trainings;
};

HealthReport buildHealthReport(const HealthReportInput& in);

// The medication text of a care entry: its category as stored, the name for
// "Sonstige", else "Medikament (name)".
QString _medKind(const Doc& care, const TrFn& t);
// "2024-03-05…" -> "05.03.2024"; any other text unchanged.
QString _de(const QString& text);
// "05.03.2024" -> "2024-03-05"; any other text unchanged.
QString _sortKey(const QString& display);

}  // namespace zelvori::report
