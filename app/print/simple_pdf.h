#pragma once
// Simple house-style documents whose content other areas assemble: a titled
// table, a dog's health report and a pedigree chart.

#include "pedigree/ped_cell.h"
#include "report/health_report_types.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace zelvori::print {

// Portrait below 6 headers, landscape from 6; the house footer on every page.
QByteArray buildSimpleTablePdf(const QString& title, const QStringList& headers, const std::vector<QStringList>& rows,
                               const QString& subtitle = {});

// Always portrait; the house footer on every page.
QByteArray buildHealthReportPdf(const report::HealthReport& report);

// One landscape page of boxes, one column per generation; the cells come from
// the pedigree rules in depth-first order, the root first.
QByteArray buildPedigreePdf(const QString& title, const std::vector<pedigree::PedCell>& cells);

inline constexpr double kPedLeafHeight = 44;
inline constexpr double kPedMargin = 28;

// Where each cell's box goes within `area`: columns of equal width per
// generation, each box span × 44 pt high at row × 44 pt from the column's top.
std::vector<QRectF> pedigreeBoxes(const std::vector<pedigree::PedCell>& cells, const QRectF& area);

// The number of leaf rows of the whole chart: the root's span.
int pedigreeLeaves(const std::vector<pedigree::PedCell>& cells);

}  // namespace zelvori::print
