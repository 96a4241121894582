/*
 * Fetches map tiles over HTTP and keeps them decoded in one memory cache for all layers, with a
 * disk cache behind the network. want() names the tiles in view, gives up requests for others and
 * queues what is missing; _pump starts requests up to kMaxInFlight, and _finished stores the
 * result and pumps again. image() only looks into memory, so a map draws what is there and again
 * on arrived().
 */
#include "screens/tracking/tile_layer.h"

#include "core/cloud_settings.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <set>

namespace zelvori::screens {

namespace {

// A failed tile is not retried by itself: it takes a want() at least this long after the failure.
constexpr qint64 kRetryAfterMs = 30000;
constexpr qint64 kDiskCacheBytes = 64LL * 1024 * 1024;
constexpr int kMemoryCacheKb = 64 * 1024;  // about 250 decoded tiles

QString& tileCacheDir() {
    static QString dir;
    return dir;
}

// Never destroyed: images freed after the application object is gone (static
// destruction at exit) can crash in the toolkit's cleanup hooks.
QCache<QString, QImage>& decodedTiles() {
    static auto* cache = new QCache<QString, QImage>(kMemoryCacheKb);
    return *cache;
}

// One network access and one disk cache for every map, so the cache is not
// written by two owners at once.
QNetworkAccessManager* tileNetwork() {
    // The application object owns the access; the QPointer turns null when that is destroyed.
    static QPointer<QNetworkAccessManager> nam;
    static QString usedDir;
    QString dir = tileCacheDir();
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tiles");
    if (nam && usedDir == dir) return nam;
    // Takes its running replies along. Their entries in _flying turn null, and want() sweeps them
    // out.
    delete nam;
    nam = new QNetworkAccessManager(QCoreApplication::instance());
    auto* disk = new QNetworkDiskCache(nam);
    disk->setCacheDirectory(dir);
    disk->setMaximumCacheSize(kDiskCacheBytes);
    nam->setCache(disk);
    usedDir = dir;
    return nam;
}

}  // namespace

TileLayer::TileLayer(QObject* parent) : QObject(parent) {
    const CloudSettings& s = CloudSettings::current();
    const QUrl base(QString::fromStdString(s.tileBase));
    // Any other base leaves _base empty, and the layer then stays idle: no URLs, no images, no
    // requests.
    if (base.isValid() && (base.scheme() == QLatin1String("https") || base.scheme() == QLatin1String("http")) && !base.host().isEmpty())
        _base = s.tileBase;
    _agent = s.appId;
    _clock.start();
}

TileLayer::~TileLayer() {
    for (auto& [id, reply] : _flying) {
        if (!reply) continue;
        // Disconnect before abort, because abort() emits finished at once and _finished would
        // change _flying during this loop.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TileLayer::setCacheDir(const QString& dir) { tileCacheDir() = dir; }

void TileLayer::clearMemory() { decodedTiles().clear(); }

QString TileLayer::urlOf(const tracking::TileId& tile) const {
    if (_base.empty()) return {};
    return QString::fromStdString(tracking::tileUrl(_base, tile));
}

// The image belongs to the cache and may be evicted by a later insert, so callers must not keep
// the pointer.
const QImage* TileLayer::image(const tracking::TileId& tile) const {
    const QString url = urlOf(tile);
    return url.isEmpty() ? nullptr : decodedTiles().object(url);
}

void TileLayer::want(const std::vector<tracking::TileId>& tiles) {
    if (_base.empty()) return;
    const std::set<tracking::TileId> before(_wanted.begin(), _wanted.end());
    const std::set<tracking::TileId> now(tiles.begin(), tiles.end());
    _wanted = tiles;
    // Replies that went with their network access (a new cache folder) free their place.
    std::erase_if(_flying, [](const auto& entry) { return entry.second.isNull(); });
    // Requests for tiles out of view are given up, so a pan does not queue a trail of them.
    for (auto it = _flying.begin(); it != _flying.end();) {
        if (now.count(it->first)) {
            ++it;
            continue;
        }
        if (QNetworkReply* r = it->second) {
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        }
        ++_stats.dropped;
        it = _flying.erase(it);
    }
    // Rebuilt from scratch in the caller's order, which is the order the requests start in.
    _queue.clear();
    const qint64 t = _clock.elapsed();
    for (const auto& id : tiles) {
        const bool cached = decodedTiles().contains(urlOf(id));
        if (cached) {
            // Counted only when a tile comes into view, not again on each call that still wants
            // it.
            if (!before.count(id)) ++_stats.memoryHits;
            continue;
        }
        if (_flying.count(id)) continue;
        auto failed = _failedAt.find(id);
        if (failed != _failedAt.end() && t - failed->second < kRetryAfterMs) continue;
        _queue.push_back(id);
    }
    _pump();
}

void TileLayer::_pump() {
    QNetworkAccessManager* nam = tileNetwork();
    while (int(_flying.size()) < kMaxInFlight && !_queue.empty()) {
        const tracking::TileId id = _queue.front();
        _queue.erase(_queue.begin());
        QNetworkRequest req{QUrl(urlOf(id))};
        req.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(_agent));
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        // A request that hangs ends as an error after 20 s and frees its place.
        req.setTransferTimeout(20000);
        QNetworkReply* reply = nam->get(req);
        ++_stats.requests;
        _flying[id] = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply, id] { _finished(reply, id); });
    }
}

void TileLayer::_finished(QNetworkReply* reply, const tracking::TileId& tile) {
    reply->deleteLater();
    auto it = _flying.find(tile);
    // Ignores a reply that no longer holds the place of its tile.
    if (it == _flying.end() || it->second != reply) return;
    _flying.erase(it);
    if (reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) ++_stats.fromDisk;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    // An answer that isn't an image leaves this null and counts as a failure too.
    if (reply->error() == QNetworkReply::NoError && status == 200) image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        // A failed tile is simply not drawn.
        ++_stats.failures;
        _failedAt[tile] = _clock.elapsed();
    } else {
        _failedAt.erase(tile);
        auto* decoded = new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // The cost in KB: 256 by 256 pixels at 4 bytes make 256, so 256 such tiles fill the cache.
        const int kb = std::max<int>(1, int(decoded->sizeInBytes() / 1024));
        // The cache takes ownership and may delete the image at once, so it isn't used after this.
        decodedTiles().insert(urlOf(tile), decoded, kb);
        emit arrived();
    }
    // Success or failure, the freed place goes to the next tile in the queue.
    _pump();
}

}  // namespace zelvori::screens
