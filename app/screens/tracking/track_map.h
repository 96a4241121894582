#pragma once
// The one map view of the application: raster tiles, a track as a line with
// its start and end dot, and labelled markers that can be tapped. The
// embedding screen passes the current track and markers at each rebuild;
// the view keeps its own camera, moved by the user's gestures and, in follow
// mode, by new points of a recording.

#include "tracking/map_camera.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QTimer;

namespace zelvori::screens {

class TileLayer;

struct MapMarker {
    double lat = 0;
    double lon = 0;
    QString label;
};

class TrackMap : public QWidget {
    Q_OBJECT
public:
    explicit TrackMap(QWidget* parent = nullptr);
    ~TrackMap() override;

    // The current properties; in follow mode a longer or shorter track moves
    // the centre to its last point once the map is laid out.
    void setTrack(std::vector<tracking::GeoPoint> points, std::vector<MapMarker> markers = {}, bool follow = false);
    // Called with a tapped marker's index; without it markers do not react.
    void setOnTap(std::function<void(int)> onTap);

    const std::vector<tracking::GeoPoint>& points() const { return _points; }
    const std::vector<MapMarker>& markers() const { return _markers; }
    bool ready() const { return _ready; }
    const tracking::MapCamera& camera() const { return _camera; }
    void setCamera(const tracking::MapCamera& camera);
    TileLayer& tiles() const { return *_tiles; }
    // The box of a marker on the view.
    QRectF markerRect(int index) const;
    QPointF screenOf(double lat, double lon) const;

    static QColor startColor() { return QColor::fromRgba(0xFF2F80ED); }
    static QColor endColor() { return QColor::fromRgba(0xFFE0715A); }
    static QColor markerColor() { return QColor::fromRgba(0xFFF2994A); }
    static QColor backgroundColor() { return QColor::fromRgba(0xFFE0E0E0); }
    static constexpr double kCornerRadius = 12;
    static constexpr double kMarkerWidth = 120;
    static constexpr double kMarkerHeight = 40;

signals:
    // The camera moved (gesture, follow or first layout).
    void cameraChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _move(const tracking::MapCamera& camera);
    void _zoomAt(double zoom, QPointF at);
    void _flingStep();
    int _markerAt(QPointF pos) const;

    std::vector<tracking::GeoPoint> _points;
    std::vector<MapMarker> _markers;
    bool _follow = false;
    std::function<void(int)> _onTap;
    bool _ready = false;
    tracking::MapCamera _camera;
    TileLayer* _tiles = nullptr;

    // Drag and fling.
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressAt;
    QPointF _lastAt;
    QElapsedTimer _gestureClock;
    std::deque<std::pair<qint64, QPointF>> _samples;  // (ms, position) of the last moves
    QTimer* _fling = nullptr;
    QPointF _velocity;  // px per second
    qint64 _flingAt = 0;
};

}  // namespace zelvori::screens
