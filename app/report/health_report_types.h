#pragma once
// The content of a dog's health report as plain, already translated texts:
// built by the report rules, shown by the report screen and printed as PDF.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zelvori::report {

struct ReportSection {
    QString title;
    QStringList headers;            // empty for a text-only section
    std::vector<QStringList> rows;  // one text per header
    QString emptyText;              // the text of a section without headers
};

struct HealthReport {
    QString title;
    QString subtitle;
    QString footnote;
    QString heading;                                 // heading of the master-data block
    std::vector<std::pair<QString, QString>> facts;  // label, value
    std::vector<ReportSection> sections;
};

}  // namespace zelvori::report
