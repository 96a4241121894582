#pragma once
// The raster tiles under a map: fetched from the installation's tile server
// with the application's identifier as User-Agent, a few at a time, through
// an HTTP disk cache that follows the server's cache headers, and kept
// decoded in memory for every map of the program. Requests for tiles that
// left the view are dropped; a tile that failed is not asked for again for
// half a minute.

#include "tracking/map_camera.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <string>
#include <vector>

class QNetworkReply;

namespace zelvori::screens {

struct TileStats {
    int requests = 0;     // requests sent
    int fromDisk = 0;     // answered by the HTTP cache without the server
    int memoryHits = 0;   // tiles that came into view already decoded
    int failures = 0;     // errors and undecodable answers
    int dropped = 0;      // requests given up because the tile left the view
    bool operator==(const TileStats&) const = default;
};

class TileLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 4;

    explicit TileLayer(QObject* parent = nullptr);
    ~TileLayer() override;

    // The tiles the view shows now, most wanted first.
    void want(const std::vector<tracking::TileId>& tiles);
    // The decoded tile, or null while it is missing.
    const QImage* image(const tracking::TileId& tile) const;
    // The address of a tile under the tile base; empty when the base is no http(s) address.
    QString urlOf(const tracking::TileId& tile) const;

    int inFlight() const { return int(_flying.size()); }
    int queued() const { return int(_queue.size()); }
    const TileStats& stats() const { return _stats; }
    void resetStats() { _stats = {}; }

    // Where the HTTP cache keeps its files (tests and the benchmark use a folder of their own).
    static void setCacheDir(const QString& dir);
    // Forgets every decoded tile of the program.
    static void clearMemory();

signals:
    // A tile is ready to draw.
    void arrived();

private:
    void _pump();
    void _finished(QNetworkReply* reply, const tracking::TileId& tile);

    std::string _base;
    std::string _agent;
    std::vector<tracking::TileId> _wanted;
    std::vector<tracking::TileId> _queue;
    std::map<tracking::TileId, QPointer<QNetworkReply>> _flying;
    std::map<tracking::TileId, qint64> _failedAt;  // ms of the layer's clock
    QElapsedTimer _clock;
    TileStats _stats;
};

}  // namespace zelvori::screens
