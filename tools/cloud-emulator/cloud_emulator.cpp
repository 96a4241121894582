/*
 * Takes each HTTP request through handle(), which answers control calls itself and sends the rest
 * through logging, injected faults and route(), where the path picks the service that answers.
 * Faults that refuse a request act before route(), so nothing is applied; delays, hangs and cut
 * connections are set on the finished response, after the store has changed. Time comes from
 * nowMs(), whose offset shifts forecasts and update times together. A forecast is computed from
 * its place and hour alone, without stored data.
 */
#include "cloud_emulator.h"

#include "emulator_store.h"
#include "emulator_util.h"
#include "tiles.h"

#include <QDateTime>
#include <QSaveFile>
#include <QUrl>
#include <cmath>

namespace zelvori::emulator {

using namespace util;

namespace {

// A steady pseudo-random number in [0, 1) for one day and position, so a
// repeated request gives the same forecast.
double forecastNoise(qint64 dayIndex, double lat, double lon, int salt) {
    // Coordinates are rounded to hundredths of a degree, so nearby requests share their noise. The
    // step through qint64 lets negative values wrap in a defined way, and `salt` keeps the draws
    // for temperature, wind and rain independent.
    quint64 h = quint64(dayIndex) * 0x9E3779B97F4A7C15ull ^ quint64(qint64(std::lround(lat * 100))) * 0xC2B2AE3D27D4EB4Full ^
                quint64(qint64(std::lround(lon * 100))) * 0x165667B19E3779F9ull ^ quint64(salt) * 0x27D4EB2F165667C5ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    // Keeps the top 53 bits, as many as a double holds exactly, so the quotient can't round up to
    // 1.
    return double(h >> 11) / double(1ull << 53);
}

double oneDecimal(double v) { return std::round(v * 10.0) / 10.0; }

// A point forecast in the shape of the real service's "complete" answer:
// hourly for 60 hours from the current hour, then every 6 hours, reaching 9
// days and a bit ahead. Temperatures follow latitude, season and the hour;
// wind and precipitation change by the day.
Json generatedForecast(double lat, double lon, qint64 nowMs) {
    const qint64 hourMs = 3600 * 1000;
    // The clock enters the forecast only through this whole hour, so requests within the same hour
    // get the same answer.
    const qint64 start = nowMs / hourMs * hourMs;
    const qint64 end = start + (9 * 24 + 12) * hourMs;
    Json series = Json::array();
    for (qint64 t = start; t <= end;) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
        const qint64 day = t / (24 * hourMs);
        const double doy = at.date().dayOfYear();
        // The sine crosses zero on day 105 and peaks a quarter year later, near day 196. The sign
        // turns it round for southern latitudes; the equator counts as north.
        const double season = (lat >= 0 ? 1 : -1) * std::sin(2 * M_PI * (doy - 105) / 365.0);
        // Fifteen degrees of longitude make one hour. Adding 24 keeps the value positive for
        // western longitudes, as fmod would keep a negative sign: 02 UTC at -90 gives 2 - 6 + 24 =
        // 20.
        const double solarHour = std::fmod(at.time().hour() + lon / 15.0 + 24.0, 24.0);
        // The daily wave peaks at solar hour 15, and the noise adds at most 3 degrees either way.
        // Latitude 50 at the summer peak and hour 15 gives 14 - 20 + 11 + 4 = 9 before noise.
        const double temp = 14 - 0.4 * std::abs(lat) + 11 * season + 4 * std::sin(2 * M_PI * (solarHour - 9) / 24.0) +
                            6 * (forecastNoise(day, lat, lon, 1) - 0.5);
        // The day's draw sets the level and the hour's draw scales it by 0.6 to 1, so wind stays
        // between 0.5 and 9.5 and varies within the day.
        const double wind = 0.5 + 9 * forecastNoise(day, lat, lon, 2) * (0.6 + 0.4 * forecastNoise(t / hourMs, lat, lon, 3));
        const bool wet = forecastNoise(day, lat, lon, 4) > 0.55;
        const bool hourly = t < start + 60 * hourMs;
        const double amount = wet ? oneDecimal(forecastNoise(t / hourMs, lat, lon, 5) * (hourly ? 1.2 : 5.0)) : 0.0;
        // The symbol follows the rounded amount, not `wet`: a draw of 0.03 in an hourly step gives
        // 0.036, which rounds to 0.0 and shows a dry symbol.
        const std::string symbol = amount <= 0 ? (forecastNoise(day, lat, lon, 6) > 0.5 ? "partlycloudy_day" : "cloudy")
                                   : temp < 0.5 ? "snow" : "rain";
        Json details = Json::object();
        details["air_pressure_at_sea_level"] = 1013.2;
        details["air_temperature"] = oneDecimal(temp);
        details["relative_humidity"] = 80.0;
        details["wind_from_direction"] = oneDecimal(360 * forecastNoise(day, lat, lon, 7));
        details["wind_speed"] = oneDecimal(wind);
        Json period = Json::object();
        period["summary"] = Json{{"symbol_code", symbol}};
        period["details"] = Json{{"precipitation_amount", amount}};
        Json data = Json::object();
        data["instant"] = Json{{"details", details}};
        data[hourly ? "next_1_hours" : "next_6_hours"] = period;
        Json entry = Json::object();
        entry["time"] = at.toString(Qt::ISODate).toStdString();
        entry["data"] = data;
        series.push_back(entry);
        // After the hourly part the steps fall on 00, 06, 12 and 18 UTC.
        t = hourly ? t + hourMs : (t / (6 * hourMs) + 1) * 6 * hourMs;
    }
    Json meta = Json::object();
    meta["updated_at"] = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString(Qt::ISODate).toStdString();
    meta["units"] = Json{{"air_temperature", "celsius"}, {"precipitation_amount", "mm"}, {"wind_speed", "m/s"}};
    Json out = Json::object();
    out["type"] = "Feature";
    // GeoJSON puts longitude before latitude.
    out["geometry"] = Json{{"type", "Point"}, {"coordinates", Json::array({lon, lat, 0})}};
    out["properties"] = Json{{"meta", meta}, {"timeseries", series}};
    return out;
}

// lat/lon of a forecast request: numbers within the earth's range.
std::optional<double> coordinate(const QString& text, double limit) {
    const auto v = doubleOf(text.trimmed().toStdString());
    // The finite check is needed besides the range check, because a comparison with NaN is false
    // and would let it pass. The limit itself is accepted.
    if (!v || !std::isfinite(*v) || std::abs(*v) > limit) return std::nullopt;
    return v;
}

}  // namespace

CloudEmulator::CloudEmulator(Options options, QObject* parent)
    : QObject(parent), apiKey_(std::move(options.apiKey)), dataFile_(options.dataFile), controlToken_(randomToken(24)) {
    load();
    // Read from the clock that also stamps writes, so canWrite() can tell a restore record of this
    // run from an earlier one.
    startMicros_ = nowMs() * 1000;
    if (!options.controlTokenFile.isEmpty()) {
        QSaveFile f(options.controlTokenFile);
        if (f.open(QIODevice::WriteOnly)) {
            // Access is narrowed before the token is written, and commit() then puts the finished
            // file in place, so a reader never meets half a token.
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(QByteArray::fromStdString(controlToken_));
            f.commit();
        }
    }
}

// Defined here because the header only forward-declares StoreFile, and deleting it through the
// unique_ptr needs the complete type.
CloudEmulator::~CloudEmulator() = default;

qint64 CloudEmulator::nowMs() const { return QDateTime::currentMSecsSinceEpoch() + faults.clockOffsetMs; }

std::string CloudEmulator::nowText() const { return microsText(nowMs() * 1000); }

std::string CloudEmulator::nextUpdateTime() {
    // Update times must strictly rise, even for several writes in one millisecond or after the
    // clock offset is moved back. With 5000000 as the last value and the clock at 4999000, the
    // next is 5000001.
    lastMicros_ = std::max(lastMicros_ + 1, nowMs() * 1000);
    return microsText(lastMicros_);
}

namespace {

bool isDocumentWrite(const HttpRequest& r) {
    if (!r.rawPath.startsWith(kDocsPrefix)) return false;
    // A POST counts only as a commit; other POSTs to the document store are treated as reads by
    // the drop and race faults.
    return r.method == "PATCH" || r.method == "DELETE" || (r.method == "POST" && r.path.endsWith(QLatin1String(":commit")));
}

}  // namespace

// One fault of the chaos setting for this request, or "" for none.
std::string CloudEmulator::drawChaos(const HttpRequest& r, bool write) {
    const Chaos& c = faults.chaos;
    if (!c.on() || !r.rawPath.startsWith(kDocsPrefix)) return {};
    // Reseeds on the first draw and when the seed changes. Changing only the probabilities
    // continues the running sequence.
    if (chaosSeed_ != c.seed) {
        chaosRng_.seed(c.seed);
        chaosSeed_ = c.seed;
    }
    const bool precondition = write && (!r.queryValue("currentDocument.updateTime").isEmpty() || r.body.contains("\"updateTime\""));
    const std::pair<const char*, double> kinds[] = {
        {"refuse", c.refuse},
        {"quota", c.quota},
        {"serverError", c.serverError},
        {"race", precondition ? c.race : 0.0},
        {"dropAfterApply", write ? c.dropAfterApply : 0.0},
        {"hang", c.hang},
    };
    // One roll serves all kinds, each owning a slice as wide as its probability. With refuse 0.1
    // and quota 0.2, a roll of 0.25 passes refuse, becomes 0.15 and lands in quota; a roll beyond
    // the last slice means no fault.
    double roll = std::uniform_real_distribution<double>(0.0, 1.0)(chaosRng_);
    for (const auto& [name, p] : kinds) {
        if (roll < p) {
            ++injected_[name];
            return name;
        }
        roll -= p;
    }
    return {};
}

HttpResponse CloudEmulator::handle(const HttpRequest& r) {
    // Control calls return before the log and the chaos draw, so steering a test neither fills the
    // log nor shifts the random sequence.
    if (r.path.startsWith(QLatin1String(kControl))) {
        if (!r.loopback) return storeError(403, "control interface is local only");
        // A web page in the user's browser can send simple cross-origin requests
        // to 127.0.0.1, but never without an Origin header or with our token.
        if (!r.header("origin").isEmpty()) return storeError(403, "control interface refuses browser requests");
        if (controlToken_.empty() || !sameSecret(r.header("x-emulator-token").toStdString(), controlToken_))
            return storeError(403, "control token missing or wrong");
        return control(r);
    }
    const auto logged = log_.add(r);
    // The answer's status joins its request in the log (0: no answer).
    auto answered = [&](HttpResponse resp) {
        log_.status(logged, resp.drop || resp.cut || resp.hang ? 0 : resp.status);
        return resp;
    };
    const bool write = isDocumentWrite(r);
    const std::string chaos = drawChaos(r, write);
    if (faults.refuse || chaos == "refuse") {
        HttpResponse drop;
        drop.drop = true;
        return answered(drop);
    }
    if (chaos == "quota") return answered(storeError(429, "Quota exceeded.", "RESOURCE_EXHAUSTED"));
    if (chaos == "serverError") return answered(storeError(500, "Internal error encountered.", "INTERNAL"));
    // Holds for this request only: set before route() and cleared after it, so a race can't carry
    // over to the next request.
    raceNext_ = chaos == "race";
    HttpResponse resp;
    bool fixed = false;
    const std::string path = r.path.toStdString();
    const std::string method = r.method.toStdString();
    // The first matching entry wins, and route() is then skipped, so a fixed answer leaves the
    // store untouched.
    for (const Fault& f : faults.fixed) {
        if ((f.method.empty() || f.method == method) && path.find(f.path) != std::string::npos) {
            resp.status = f.status;
            resp.body = QByteArray::fromStdString(f.body);
            resp.contentType = QByteArray::fromStdString(f.contentType);
            fixed = true;
            break;
        }
    }
    if (!fixed) resp = route(r);
    raceNext_ = false;
    for (const Fault& f : faults.slow) {
        if ((f.method.empty() || f.method == method) && path.find(f.path) != std::string::npos) {
            resp.delayMs = f.delayMs;
            resp.hang = f.hang;
            break;
        }
    }
    // The write has happened; only its answer goes missing.
    if (write && faults.dropNextWrites > 0) {
        --faults.dropNextWrites;
        resp.cut = true;
    }
    if (chaos == "dropAfterApply") resp.cut = true;
    if (chaos == "hang") resp.hang = true;
    return answered(resp);
}

HttpResponse CloudEmulator::route(const HttpRequest& r) {
    const QString path = r.path;
    if (path.startsWith(QLatin1String(kIdentity))) {
        if (r.method != "POST") return identityError("METHOD_NOT_ALLOWED", 404);
        return identity(r, path.mid(int(strlen(kIdentity))));
    }
    if (path == QLatin1String(kToken)) {
        if (r.method != "POST") return identityError("METHOD_NOT_ALLOWED", 404);
        return token(r);
    }
    // Matched on the undecoded path, so an escaped slash inside a document id isn't taken for a
    // separator. For "demo/databases/(default)/documents/kennels/k1" after the prefix, the project
    // is "demo" and the rest "/kennels/k1".
    if (r.rawPath.startsWith(kDocsPrefix)) {
        // /v1/projects/<p>/databases/(default)/documents<rest>
        const QByteArray after = r.rawPath.mid(qsizetype(strlen(kDocsPrefix)));
        const qsizetype slash = after.indexOf('/');
        const QByteArray marker = "/databases/(default)/documents";
        if (slash > 0 && after.mid(slash).startsWith(marker)) {
            const std::string project = QUrl::fromPercentEncoding(after.left(slash)).toStdString();
            return documents(r, project, after.mid(slash + marker.size()));
        }
        return storeError(404, "Not found");
    }
    // Other methods on a function path fall through to the 404 at the end.
    if (path.startsWith(QLatin1String(kFunctions)) && r.method == "POST") return function(r, path.mid(int(strlen(kFunctions))));
    // The weather forecast answers over TLS only, as the real service does.
    if (path == QLatin1String(kForecastPath)) {
        if (!r.tls) return storeError(403, "https only");
        if (r.method != "GET") return storeError(405, "Method not allowed");
        const auto lat = coordinate(r.queryValue(QStringLiteral("lat")), 90);
        const auto lon = coordinate(r.queryValue(QStringLiteral("lon")), 180);
        if (!lat || !lon) return storeError(400, "lat and lon are required");
        return json(200, generatedForecast(*lat, *lon, nowMs()));
    }
    // The map tiles' stand-in, over plain HTTP and TLS alike; browsers may cache them for a day.
    if (path.startsWith(QLatin1String(kTilesPrefix))) {
        if (r.method != "GET") return storeError(405, "Method not allowed");
        const auto tile = tileAddress(path);
        if (!tile) return storeError(404, "Not found");
        HttpResponse t;
        t.contentType = "image/png";
        t.body = cachedTile(*tile);
        t.headers.emplace_back("Cache-Control", "public, max-age=86400");
        return t;
    }
    if (path == QLatin1String("/update.json") && r.method == "GET") {
        HttpResponse u;
        u.status = faults.updateStatus;
        u.body = QByteArray::fromStdString(faults.updateBody);
        return u;
    }
    return storeError(404, "Not found");
}

}  // namespace zelvori::emulator
