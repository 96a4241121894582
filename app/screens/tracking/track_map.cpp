/*
 * Draws the map and turns mouse, wheel and pinch input into camera changes. Each change of the
 * camera goes through _move, which clamps the zoom and repaints and signals only when something
 * differs. Painting also drives the tile loading: paintEvent tells the tile layer which tiles are
 * in view, and its arrived signal schedules the next paint. The first resize to a real size fits
 * the camera to the track and markers held by then, so they should be set before the map is shown.
 * After a quick drag a timer keeps panning until the speed has decayed.
 */
#include "screens/tracking/track_map.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "screens/tracking/tile_layer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace zelvori::screens {

using tracking::GeoPoint;
using tracking::MapCamera;

namespace {

// Diameter in pixels. With the rim of 2, drawDot paints a white disc of radius 8 and a coloured
// one of radius 6 on it.
constexpr double kDotSize = 16;
constexpr double kRim = 2;
constexpr qint64 kVelocityWindowMs = 80;
constexpr double kFlingMinSpeed = 250;  // px/s
// Exponential decay does not reach zero, so the timer needs this limit to end. A fling starting at
// 250 px/s takes about 0.8 s to fall to 20.
constexpr double kFlingStopSpeed = 20;
constexpr double kFlingDecay = 0.325;  // s: the speed falls to 1/e in this time

void drawDot(QPainter& p, QPointF centre, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, kDotSize / 2, kDotSize / 2);
    p.setBrush(fill);
    p.drawEllipse(centre, kDotSize / 2 - kRim, kDotSize / 2 - kRim);
}

}  // namespace

TrackMap::TrackMap(QWidget* parent) : QWidget(parent), _tiles(new TileLayer(this)) {
    setMinimumSize(80, 80);
    setMouseTracking(false);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    _gestureClock.start();
    _fling = new QTimer(this);
    _fling->setInterval(16);
    connect(_fling, &QTimer::timeout, this, &TrackMap::_flingStep);
    // update() only schedules a paint, so several tiles arriving together cost one repaint.
    connect(_tiles, &TileLayer::arrived, this, qOverload<>(&QWidget::update));
}

TrackMap::~TrackMap() = default;

void TrackMap::setTrack(std::vector<GeoPoint> points, std::vector<MapMarker> markers, bool follow) {
    // Only a map that has been laid out moves; the zoom stays as the user left it.
    if (const auto centre = tracking::followCentre(follow, _ready, _points.size(), points))
        _move({centre->lat, centre->lon, _camera.zoom});
    // The new points replace the old only now, because followCentre above compares the old count
    // with the new track.
    _points = std::move(points);
    _markers = std::move(markers);
    _follow = follow;
    update();
}

void TrackMap::setOnTap(std::function<void(int)> onTap) {
    _onTap = std::move(onTap);
}

// Does not mark the map as laid out: a camera set before the first layout is replaced by the fit
// in resizeEvent.
void TrackMap::setCamera(const MapCamera& camera) { _move(camera); }

void TrackMap::_move(const MapCamera& camera) {
    MapCamera c = camera;
    c.zoom = tracking::clampZoom(c.zoom);
    // Compared after clamping, so a request that differs only by a zoom beyond the limit causes no
    // repaint and no signal.
    if (c == _camera) return;
    _camera = c;
    update();
    emit cameraChanged();
}

QPointF TrackMap::screenOf(double lat, double lon) const {
    const auto w = tracking::toScreen(_camera, {lat, lon}, width(), height());
    return {w.x, w.y};
}

// Shared by painting and hit testing, so the two agree. A marker at (200, 150) gets x 140 to 260
// and y 130 to 170. An index out of range gives a null rectangle.
QRectF TrackMap::markerRect(int index) const {
    if (index < 0 || index >= int(_markers.size())) return {};
    const QPointF c = screenOf(_markers[size_t(index)].lat, _markers[size_t(index)].lon);
    return {c.x() - kMarkerWidth / 2, c.y() - kMarkerHeight / 2, kMarkerWidth, kMarkerHeight};
}

int TrackMap::_markerAt(QPointF pos) const {
    // The last marker is drawn on top, so it is the one hit.
    for (int i = int(_markers.size()) - 1; i >= 0; --i)
        if (markerRect(i).contains(pos)) return i;
    return -1;
}

void TrackMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fit happens once and needs a real area; later resizes keep the camera.
    if (_ready || width() <= 0 || height() <= 0) return;
    // The first layout: now the fit knows the view's size.
    _ready = true;
    std::vector<GeoPoint> places;
    for (const auto& m : _markers) places.push_back({m.lat, m.lon});
    // _ready is already true here, so a slot of cameraChanged sees a laid-out map.
    _move(tracking::initialCamera(_points, places, width(), height()));
}

void TrackMap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.setClipPath(clip);
    p.fillRect(rect(), backgroundColor());

    // 1. Tiles; missing ones leave the grey background.
    const auto placed = tracking::visibleTiles(_camera, width(), height());
    std::vector<tracking::TileId> ids;
    ids.reserve(placed.size());
    for (const auto& t : placed) ids.push_back(t.id);
    // Passed at every paint, so the layer learns of each pan and zoom without a call of its own in
    // the gesture code.
    _tiles->want(ids);
    // Tiles are smoothed only between whole zoom levels, as at 13.25. The tolerance lets
    // 12.9999999 count as whole.
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(_camera.zoom - std::round(_camera.zoom)) > 1e-6);
    for (const auto& t : placed)
        if (const QImage* img = _tiles->image(t.id)) p.drawImage(QRect(t.left, t.top, t.right - t.left, t.bottom - t.top), *img);

    // 2. The track.
    if (_points.size() >= 2) {
        QPolygonF line;
        line.reserve(qsizetype(_points.size()));
        for (const auto& pt : _points) line << screenOf(pt.lat, pt.lon);
        QPen pen(ZelvColors::of(this).accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
    }
    // 3. Start and end dots, then the labelled markers.
    if (!_points.empty()) drawDot(p, screenOf(_points.front().lat, _points.front().lon), startColor());
    // A single point gets only the start dot. Where start and end coincide, the end dot covers the
    // start dot.
    if (_points.size() >= 2) drawDot(p, screenOf(_points.back().lat, _points.back().lon), endColor());
    QFont labelFont = font();
    labelFont.setPointSizeF(11);
    labelFont.setBold(true);
    const QFontMetricsF fm(labelFont);
    p.setFont(labelFont);
    for (int i = 0; i < int(_markers.size()); ++i) {
        const QRectF box = markerRect(i);
        if (!box.intersects(QRectF(rect()))) continue;
        // The 8 px taken off here come back as padding in textW, so the label's background stays
        // within the marker's 120 px.
        const QString text = fm.elidedText(_markers[size_t(i)].label, Qt::ElideRight, kMarkerWidth - 8);
        const double textH = fm.height() + 2;
        // Centres dot and label as one stack. With a font height of 16, textH is 18 and 3 px
        // remain above: the dot takes 3 to 19, the label 19 to 37.
        const double top = box.top() + (kMarkerHeight - kDotSize - textH) / 2;
        drawDot(p, QPointF(box.center().x(), top + kDotSize / 2), markerColor());
        const double textW = fm.horizontalAdvance(text) + 8;
        const QRectF textBox(box.center().x() - textW / 2, top + kDotSize, textW, textH);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRoundedRect(textBox, 3, 3);
        p.setPen(Qt::black);
        p.drawText(textBox, Qt::AlignCenter, text);
    }
    // 4. Attribution.
    QFont small = font();
    small.setPointSizeF(8);
    p.setFont(small);
    const QString attribution = zelvori::tr("map.attribution", "© OpenStreetMap");
    const QFontMetricsF sm(small);
    // The box is 8 px wider than the text and starts 14 px further left than the text's width from
    // the edge, which leaves 6 px at the right and 4 px at the bottom.
    const QRectF attrBox(width() - sm.horizontalAdvance(attribution) - 14 - 6, height() - sm.height() - 4 - 4,
                         sm.horizontalAdvance(attribution) + 8, sm.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawRoundedRect(attrBox, 3, 3);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(attrBox, Qt::AlignCenter, attribution);
}

void TrackMap::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Pressing catches a map that is still gliding.
    _fling->stop();
    _pressed = true;
    _dragging = false;
    _pressAt = _lastAt = event->position();
    _samples.clear();
    _samples.emplace_back(_gestureClock.elapsed(), event->position());
    event->accept();
}

void TrackMap::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const QPointF pos = event->position();
    // _lastAt stays at the press until the drag begins, so the first pan includes the distance
    // covered so far and the grabbed place stays under the pointer.
    if (!_dragging && (pos - _pressAt).manhattanLength() >= QApplication::startDragDistance()) _dragging = true;
    if (_dragging) {
        const QPointF d = pos - _lastAt;
        _move(tracking::panBy(_camera, d.x(), d.y(), width(), height()));
        _lastAt = pos;
        const qint64 t = _gestureClock.elapsed();
        _samples.emplace_back(t, pos);
        while (_samples.size() > 2 && t - _samples.front().first > kVelocityWindowMs) _samples.pop_front();
    }
    event->accept();
}

void TrackMap::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    if (!_dragging) {
        if (_onTap) {
            // The press state is already cleared when the callback runs; a miss gives -1 and calls
            // nothing.
            const int hit = _markerAt(event->position());
            if (hit >= 0) _onTap(hit);
        }
        return;
    }
    _dragging = false;
    // Fling with the speed of the last few moves.
    const qint64 t = _gestureClock.elapsed();
    // A pointer held still for 80 ms before the release leaves no fling.
    if (_samples.size() >= 2 && t - _samples.back().first < kVelocityWindowMs) {
        const auto& [t0, p0] = _samples.front();
        // At least 1 ms, against a division by zero. 100 px in 40 ms give 2500 px/s.
        const double dt = std::max<qint64>(1, _samples.back().first - t0) / 1000.0;
        const QPointF v = (_samples.back().second - p0) / dt;
        if (std::hypot(v.x(), v.y()) >= kFlingMinSpeed) {
            _velocity = v;
            _flingAt = t;
            _fling->start();
        }
    }
}

// Uses the time really elapsed, so a late timer tick makes a longer step. At 1000 px/s, 16 ms move
// the map 16 px and leave about 952 px/s.
void TrackMap::_flingStep() {
    const qint64 t = _gestureClock.elapsed();
    const double dt = std::max<qint64>(1, t - _flingAt) / 1000.0;
    _flingAt = t;
    const QPointF d = _velocity * dt;
    _move(tracking::panBy(_camera, d.x(), d.y(), width(), height()));
    _velocity *= std::exp(-dt / kFlingDecay);
    if (std::hypot(_velocity.x(), _velocity.y()) < kFlingStopSpeed) _fling->stop();
}

// Qt sends this in place of the second press, so _pressed stays false and the release that follows
// is no second tap.
void TrackMap::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    _fling->stop();
    _zoomAt(_camera.zoom + 1, event->position());
    event->accept();
}

void TrackMap::wheelEvent(QWheelEvent* event) {
    // Half a level per notch; a touchpad's pixel steps count as fractions of it.
    double steps = event->angleDelta().y() / 120.0;
    if (!event->pixelDelta().isNull()) steps = event->pixelDelta().y() / 120.0;
    // Purely horizontal scrolling goes to the base class, which leaves it to the parent.
    if (steps == 0) return QWidget::wheelEvent(event);
    _fling->stop();
    _zoomAt(_camera.zoom + steps * 0.5, event->position());
    event->accept();
}

void TrackMap::_zoomAt(double zoom, QPointF at) {
    _move(tracking::zoomAround(_camera, zoom, at.x(), at.y(), width(), height()));
}

bool TrackMap::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            // Scale only: the map never turns.
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged && pinch->scaleFactor() > 0) {
                _fling->stop();
                // Zoom levels are powers of two: a factor of 2 adds one level, 0.5 takes one away.
                // log2 needs the positive factor checked above.
                _zoomAt(_camera.zoom + std::log2(pinch->scaleFactor()), mapFromGlobal(pinch->centerPoint().toPoint()));
            }
            g->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* n = static_cast<QNativeGestureEvent*>(event);
        // The value is a change relative to 1: 0.1 means a factor of 1.1, about 0.14 levels.
        if (n->gestureType() == Qt::ZoomNativeGesture && 1 + n->value() > 0) {
            _zoomAt(_camera.zoom + std::log2(1 + n->value()), n->position());
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace zelvori::screens
