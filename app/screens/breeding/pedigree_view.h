#pragma once
// A dog's pedigree drawn as a tree: the dog at the left, each generation of
// ancestors in the next column, connector lines between a dog and its
// parents. 3 to 7 generations, pan and zoom, a tap on an ancestor opens its
// page, and a four-generation printout.

#include "pedigree/ped_layout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The drawing: column labels, connectors and cards painted in one pass inside
// a pan-and-zoom area (scale 0.35 to 1.8, 40 of room around the content).
// Ctrl + wheel zooms at the pointer, the wheel and a drag pan; a click that
// did not drag taps the card under it.
class PedCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.35;
    static constexpr double kMaxScale = 1.8;
    static constexpr double kMargin = 40;

    // `canOpen(node)`: whether a tap on that card opens the dog.
    PedCanvas(std::unique_ptr<pedigree::PedNode> root, int shown, std::function<bool(const pedigree::PedNode&)> canOpen,
              std::function<void(const std::string&)> onOpen, QWidget* parent = nullptr);
    ~PedCanvas() override;

    const pedigree::PedLayout& layoutInfo() const { return _layout; }
    double scale() const { return _scale; }
    QPointF offset() const { return _offset; }
    // Sets scale and offset as a gesture would, within the limits.
    void setView(double scale, QPointF offset);
    // Zooms by `factor` keeping the content point under `at` (widget coordinates) in place.
    void zoomAt(QPointF at, double factor);
    // Puts the dog's own card in the vertical middle of the box (as far as the margin allows).
    void centreRoot();
    // Where a content point shows in the widget.
    QPointF toWidget(QPointF content) const { return content * _scale + _offset; }
    // The card under a widget point; null when none.
    const pedigree::PedPlace* cardAt(QPointF widgetPos) const;
    // The first card of this register dog; null when none.
    const pedigree::PedPlace* cardOf(const std::string& dogId) const;
    bool tappable(const pedigree::PedPlace& place) const;
    // The texts a card shows, uncut, top to bottom.
    QStringList cardTexts(const pedigree::PedPlace& place) const;
    QStringList columnLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct CardLine {
        QString text;
        QFont font;
        QColor color;
    };
    std::vector<CardLine> _cardLines(const pedigree::PedPlace& place, double width) const;
    void _clamp();
    void _paintCard(class QPainter& p, const pedigree::PedPlace& place) const;

    std::unique_ptr<pedigree::PedNode> _root;
    pedigree::PedLayout _layout;
    std::map<const pedigree::PedNode*, QImage> _images;  // photos decoded once, not on every paint
    std::function<bool(const pedigree::PedNode&)> _canOpen;
    std::function<void(const std::string&)> _onOpen;
    double _scale = 1.0;
    QPointF _offset;
    std::optional<QPointF> _press;
    QPointF _pressOffset;
    bool _dragging = false;
    bool _centreRoot = false;
};

class PedigreeView : public QWidget {
    Q_OBJECT
public:
    PedigreeView(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);

    int shown() const { return _shown; }
    void setShown(int shown);
    void rebuild();
    // The four-generation printout through the save-or-print choice.
    QCoro::Task<> print();

    QToolButton* fewerButton() const { return _fewer; }
    QToolButton* moreButton() const { return _more; }
    QPushButton* printButton() const { return _printButton; }
    PedCanvas* canvas() const { return _canvas; }
    QWidget* panel() const { return _panel; }

private:
    QPointer<DogRepository> _repo;
    std::string _dogId;
    int _shown = pedigree::kPedMinShown;
    QWidget* _content = nullptr;
    QToolButton* _fewer = nullptr;
    QToolButton* _more = nullptr;
    QPushButton* _printButton = nullptr;
    PedCanvas* _canvas = nullptr;
    QWidget* _panel = nullptr;
};

}  // namespace zelvori::screens
