#pragma once
// A line-up drawn as a dog team seen from above: lead, swing, team and wheel
// pairs along the gangline and the sled at the foot; the picker of the dog
// for one slot; the small team mark beside saved line-ups.

#include "core/doc.h"
#include "training/slot_pick.h"
#include "training/team_model.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// One slot of a line-up in row form: the row index and the side.
struct SlotRef {
    int row = 0;
    bool left = true;

    bool operator==(const SlotRef&) const = default;
};

struct TeamGraphicParams {
    // Documents that resolve slot ids ("name", "photo", "leader"); an id not
    // here is drawn as an empty slot.
    DocMap dogs;
    std::vector<training::GangRow> rows;
    // Given: the graphic is editable. Without it the graphic is read-only.
    std::function<void(int row, bool left)> onTapSlot;
    std::function<void(int row, bool left)> onClearSlot;
    std::function<void()> onAddRow;
    std::function<void(int row)> onRemoveRow;
    // Ring colour of a filled slot; none: no ring colour.
    std::function<std::optional<QColor>(const std::string& id)> ringColor;
    std::optional<SlotRef> selected;
    int slotSize = 74;
};

// The painter of an empty slot: 28 short arcs on a circle. Its picture is
// made again only when the colour changes.
class DashedCircle {
public:
    static constexpr int kArcs = 28;
    static constexpr double kTwoPi = 6.2831853;
    static constexpr double kSweep = 0.12341971125;  // 55 % of one step
    static constexpr double kStroke = 1.6;

    explicit DashedCircle(QColor color = {}) : _color(color) {}
    const QColor& color() const { return _color; }
    void setColor(const QColor& color);
    bool shouldRepaint(const DashedCircle& old) const { return old._color != _color; }
    // Draws the circle into `area` (its width gives the diameter).
    void paint(QPainter& p, const QRectF& area);
    // How many times the picture was made (tests).
    int paints() const { return _paints; }

private:
    QColor _color;
    QImage _cache;
    QSizeF _cacheSize;
    qreal _cacheDpr = 0;
    int _paints = 0;
};

class TeamGraphic : public QWidget {
    Q_OBJECT
public:
    // The accent blue of headers, markers and the selected slot.
    static constexpr QRgb kAccent = 0xFF3B9EFF;
    static constexpr int kMaxWidth = 460;
    static constexpr int kGangWidth = 56;

    explicit TeamGraphic(TeamGraphicParams params, QWidget* parent = nullptr);

    // "Leithunde", "Swing-Hunde", "Team-Hunde", else "Wheel-Hunde".
    static QString groupLabel(const std::string& kind);

    bool editable() const { return static_cast<bool>(_p.onTapSlot); }
    const TeamGraphicParams& params() const { return _p; }

    // One laid-out part, top to bottom.
    struct Part {
        enum Kind { Header, Row, AddRow, Sled } kind;
        std::string group;  // the header's kind
        int row = -1;       // the row index of a Row
        QRect rect;
    };
    const std::vector<Part>& parts() const { return _parts; }
    // Group labels of the headers in order, as shown (capitals).
    QStringList headers() const;

    // What one slot shows.
    bool filled(SlotRef s) const;
    QString label(SlotRef s) const;  // the name, "frei" or ""
    bool showsPlus(SlotRef s) const;
    bool hasClearButton(SlotRef s) const;
    std::optional<QColor> ring(SlotRef s) const;
    QColor edgeColor(SlotRef s) const;
    // The areas a user taps, in widget coordinates (empty when not offered).
    QRect slotArea(SlotRef s) const;
    QRect circleArea(SlotRef s) const;
    QRect clearArea(SlotRef s) const;
    QRect addRowArea() const { return _addRect; }
    QRect removeRowArea() const { return _removeRect; }
    // The team row offered for removal, if any.
    std::optional<int> removableRow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Target {
        enum Kind { None, Slot, Clear, Add, Remove } kind = None;
        SlotRef slot;
        bool operator==(const Target&) const = default;
    };
    void _layout();
    Target _hit(const QPoint& pos) const;
    const std::string& _id(SlotRef s) const;
    int _rowHeight() const { return _p.slotSize + 30; }
    void _paintSlot(QPainter& p, SlotRef s);
    void _paintHeader(QPainter& p, const Part& part);
    void _paintAddRow(QPainter& p);
    void _paintSled(QPainter& p, const QRect& r);
    void _paintButton(QPainter& p, const QRect& r, const char* icon, const QString& text, const QColor& color);

    TeamGraphicParams _p;
    std::map<std::string, QImage> _photos;
    std::map<std::string, std::optional<QColor>> _rings;
    std::vector<Part> _parts;
    int _height = 0;
    QRect _addRect, _removeRect;
    DashedCircle _dashed;
    Target _pressed;
};

// The small team mark beside saved line-ups, in the palette's teal.
class TeamIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 14;
    explicit TeamIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kHeight, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The documents a line-up graphic needs for `rows`: the register's dogs, and
// guest dogs as their name with " 🎫" and no photo.
DocMap lineupDogs(const DogRepository& repo, const std::vector<training::GangRow>& rows);

struct PickDogOptions {
    bool allowRed = false;
    std::string current;                        // the id now in the slot
    std::optional<DocMap> guests;               // guest dogs that may be offered
    std::optional<std::set<std::string>> only;  // the only dogs that may be offered
};

// Lets the user choose the dog or guest dog for one slot in a sheet at the
// bottom of the window: its id, "" for "Entfernen", none when dismissed.
QCoro::Task<std::optional<std::string>> pickDogForSlot(QWidget* context, DogRepository* repo,
                                                       std::set<std::string> taken, PickDogOptions options = {});

}  // namespace zelvori::screens
