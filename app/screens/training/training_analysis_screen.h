#pragma once
// The read-only analysis of a finished run: key figures, the track on the
// map, speed and elevation profiles, splits, line-up, tour units, weather,
// notes and, for a race, its result. It is built once from the document it
// was opened with and does not follow later changes.

#include "core/doc.h"

#include <QColor>
#include <QFrame>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QScrollArea;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The drawing of one profile chart: grid, filled area and line, with a margin
// of 8 on every side and no labels.
class RunChartPainter {
public:
    RunChartPainter(std::vector<double> xs, std::vector<std::optional<double>> ys, QColor color, QColor gridColor);

    struct Geometry {
        std::vector<QLineF> grid;          // three horizontal lines
        std::vector<QPolygonF> pieces;     // the line, broken where a value is absent
        QPainterPath area;                 // filled at 15 %
        bool empty() const { return pieces.empty(); }
    };
    Geometry geometry(QSizeF size) const;
    void paint(QPainter& p, QSizeF size) const;
    bool shouldRepaint(const RunChartPainter& old) const { return old._ys != _ys || old._color != _color; }

    const QColor& color() const { return _color; }

private:
    std::vector<double> _xs;
    std::vector<std::optional<double>> _ys;
    QColor _color;
    QColor _gridColor;
};

// A framed box 140 high holding one chart.
class RunChart : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;
    RunChart(std::vector<double> xs, std::vector<std::optional<double>> ys, QColor color, QWidget* parent = nullptr);
    const RunChartPainter& painter() const { return _painter; }
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RunChartPainter _painter;
};

class TrainingAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    using ResultRows = std::vector<std::pair<QString, QString>>;
    static constexpr int kWideFrom = 980;
    static constexpr int kColumnGap = 14;
    static constexpr int kLineupSlot = 68;

    // The stored run `trainingId`, or `doc` when given (a race's run, with
    // its result rows and their title).
    TrainingAnalysisScreen(DogRepository& repo, std::string trainingId, std::optional<Doc> doc = std::nullopt,
                           ResultRows results = {}, QString resultsTitle = {}, QWidget* parent = nullptr);

    // Result rows handed over by name: [[label, value], ...], [{"label", "value"}, ...]
    // or {label: value, ...} in its order.
    static ResultRows resultRows(const Doc& value);

    // "Auswertung · 02.11.2025"; "Auswertung" without a document.
    QString titleText() const { return _title; }
    bool hasDocument() const { return _doc.has_value(); }
    // Three columns side by side (from 980 wide) rather than one.
    bool wide() const { return _wide; }

    // The shown cards' object names: in page order when narrow, column after
    // column (left, middle, right) when wide.
    QStringList cardOrder() const;
    // The shown card of that name, or null.
    QWidget* card(const QString& name) const;
    // The column widgets of the wide layout (empty when narrow).
    std::vector<QWidget*> columns() const;
    // The (value, caption) pairs of the figures under `w`, in order.
    static std::vector<std::pair<QString, QString>> figures(const QWidget* w);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    void _arrange(bool wide);
    QWidget* _kv(const QString& value, const QString& caption, const char* icon = nullptr);
    QFrame* _card(const char* name, const char* icon, const QString& title);
    QString _dog(const std::string& id) const;
    QString _lineup(const Doc& team) const;

    // Read while the page is built; it is not kept up to date afterwards.
    QPointer<DogRepository> _repo;
    std::string _trainingId;
    std::optional<Doc> _doc;
    bool _given = false;
    ResultRows _results;
    QString _resultsTitle;
    QString _title;
    bool _wide = false;
    bool _arranged = false;
    QScrollArea* _scroll = nullptr;
    QWidget* _header = nullptr;
    QWidget* _keyFigures = nullptr;
    // Cards by object name in the single column's order; null where not shown.
    std::vector<std::pair<QString, QWidget*>> _cards;
    std::vector<QWidget*> _columns;
};

}  // namespace zelvori::screens
