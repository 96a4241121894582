/*
 * Downloads the forecast for a position and gives back the part for one day, keeping each download
 * in memory for ten minutes. wxFetch first tries the cache, then sends one request guarded by
 * timers for connecting and for each phase of the exchange, and checks the answer before storing
 * it. Failures leave as WxError, whose type string tells timeouts, TLS, network, HTTP status and
 * format problems apart. Cache and limits are process-wide and reached through small accessor
 * functions.
 */
#include "weather/forecast.h"

#include "core/cloud_settings.h"
#include "core/json_input.h"
#include "data/clock.h"
#include "weather/weather.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <map>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace zelvori::weather {

namespace {

// A whole forecast is a few hundred kilobytes; more is no forecast.
constexpr qint64 kMaxForecastBytes = 16 * 1024 * 1024;

// Holds the whole forecast rather than one day's result, so other days at the same position need
// no new download.
struct WxCacheEntry {
    QDateTime at;
    Doc forecast;
};

std::map<std::string, WxCacheEntry>& wxCache() {
    static std::map<std::string, WxCacheEntry> cache;
    return cache;
}

WxLimits& limitsSetting() {
    static WxLimits limits;
    return limits;
}

// Used when there is no usable HTTP answer; anything that is neither a failed handshake nor a
// timeout counts as a network error.
WxError transportFailure(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError e = reply.error();
    const std::string text = reply.errorString().toStdString();
    if (e == QNetworkReply::SslHandshakeFailedError) return WxError("TlsError", text);
    if (e == QNetworkReply::TimeoutError) return WxError("TimeoutError", text);
    return WxError("NetworkError", text);
}

}  // namespace

// what_ is built from the members because t and x have already been moved from; type and text must
// therefore be declared before what_ in the class.
WxError::WxError(std::string t, std::string x) : type(std::move(t)), text(std::move(x)), what_(type + ": " + text) {}

void setWxLimits(WxLimits limits) { limitsSetting() = limits; }
const WxLimits& wxLimits() { return limitsSetting(); }

void wxClearCache() { wxCache().clear(); }

// Gives the time of the last stored download however old it is; the ten-minute limit applies only
// in wxFetch.
std::optional<QDateTime> wxCachedAt(double lat, double lon) {
    auto it = wxCache().find(wxPosKey(lat, lon));
    if (it == wxCache().end()) return std::nullopt;
    return it->second.at;
}

// The day is taken by value because the coroutine still needs it after waiting for the reply.
QCoro::Task<std::optional<Doc>> wxFetch(std::string day, double lat, double lon) {
    const std::string key = wxPosKey(lat, lon);
    // The division drops the remainder: 599 seconds give 9 and still hit the cache, 600 give 10
    // and fetch again.
    if (auto it = wxCache().find(key); it != wxCache().end() && it->second.at.secsTo(now()) / 60 < 10)
        co_return wxFromMet(it->second.forecast, day);

    const CloudSettings settings = CloudSettings::current();
    if (settings.forecastHost.empty()) throw WxError("NetworkError", "Kein Wetterdienst eingerichtet");
    // A copy, so calling setWxLimits during a fetch does not alter the one under way.
    const WxLimits limits = wxLimits();

    QNetworkRequest req(QUrl(wxForecastUri(lat, lon, settings.forecastHost)));
    req.setRawHeader("User-Agent", QByteArray("Zelvori/1.0 ") + QByteArray::fromStdString(settings.forecastContact));
    // Our trust for the forecast reaches no further than this one request.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!settings.forecastCaFile.empty()) {
        QFile pem(QString::fromStdString(settings.forecastCaFile));
        // A file that cannot be opened and one without a certificate both give an empty list and
        // end in the same error. The certificates found are added to the default ones, not put in
        // their place.
        const QList<QSslCertificate> carried = pem.open(QIODevice::ReadOnly) ? QSslCertificate::fromData(pem.readAll(), QSsl::Pem) : QList<QSslCertificate>();
        if (carried.isEmpty()) throw WxError("TlsError", "Zertifikat des Wetterdienstes nicht lesbar: " + settings.forecastCaFile);
        tls.addCaCertificates(carried);
    }
    req.setSslConfiguration(tls);

    // One client per fetch: it goes, with its connections, when the fetch ends; on
    // the next turn, since the fetch may end inside its own reply's signal.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> net(
        new QNetworkAccessManager, [](QNetworkAccessManager* n) { n->deleteLater(); });
    QNetworkReply* reply = net->get(req);
    // Declared after `net`, so it is destroyed first: the reply is aborted before its manager is
    // scheduled for deletion.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->abort(); r->deleteLater(); });

    QTimer connectTimer, phaseTimer;
    connectTimer.setSingleShot(true);
    phaseTimer.setSingleShot(true);
    bool timedOut = false, tooBig = false;
    // The abort waits for the next turn: aborting finishes the fetch at once, and the
    // timers (locals of this frame) must not go while their own signal is being sent.
    auto abortSoon = [reply] { QTimer::singleShot(0, reply, [reply] { reply->abort(); }); };
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&, abortSoon] { timedOut = true; abortSoon(); });
    QObject::connect(&phaseTimer, &QTimer::timeout, reply, [&, abortSoon] { timedOut = true; abortSoon(); });
    // A repeated signal does not restart a running timer, so further connection attempts share the
    // same limit.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer, [&] {
        if (!connectTimer.isActive()) connectTimer.start(limits.connectMs);
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &connectTimer, [&] { connectTimer.stop(); });
    bool sent = false, head = false;
    // phaseTimer covers one phase at a time: until the request is sent, then until the headers,
    // then the body. Each start replaces the previous limit, and the flags stop repeated signals
    // from extending a phase.
    QObject::connect(reply, &QNetworkReply::requestSent, &phaseTimer, [&] {
        connectTimer.stop();
        if (sent || head) return;
        sent = true;
        phaseTimer.start(limits.headMs);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &phaseTimer, [&] {
        connectTimer.stop();
        if (head) return;
        head = true;
        phaseTimer.start(limits.bodyMs);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > kMaxForecastBytes && !tooBig) {
            // Set before the abort, since aborting finishes the fetch at once and the code after
            // co_await reads this flag. The sender here is the reply, not a local timer, so no
            // delay is needed.
            tooBig = true;
            reply->abort();
        }
    });
    phaseTimer.start(limits.requestMs);

    co_await reply;
    connectTimer.stop();
    phaseTimer.stop();

    // Our own aborts also leave an error on the reply, so the flags are checked first; otherwise
    // both would be reported as network errors.
    if (timedOut) throw WxError("TimeoutError", "Keine Antwort vom Wetterdienst in der vorgesehenen Zeit");
    if (tooBig) throw WxError("FormatError", "Antwort des Wetterdienstes zu groß");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw transportFailure(*reply);
    // Checked before reply->error(), because Qt sets an error for statuses such as 404 too.
    // Redirects are not followed and also end here.
    if (status.toInt() != 200) {
        reply->readAll();
        throw WxError("HttpError", "MET Norway antwortet mit Status " + std::to_string(status.toInt()));
    }
    // Catches a reply that began with status 200 but broke off before the body was complete.
    if (reply->error() != QNetworkReply::NoError) throw transportFailure(*reply);
    const QByteArray body = reply->readAll();
    if (!body.isValidUtf8()) throw WxError("FormatError", "Antwort des Wetterdienstes ist kein UTF-8");
    std::optional<Doc> forecast = parseJson(std::string_view(body.constData(), size_t(body.size())));
    if (!forecast || !forecast->is_object()) throw WxError("FormatError", "Antwort des Wetterdienstes ist kein JSON-Objekt");

    // Reached only after every check has passed, so a failed fetch leaves an older entry as it
    // was.
    auto& entry = wxCache()[key];
    entry.at = now();
    entry.forecast = std::move(*forecast);
    co_return wxFromMet(entry.forecast, day);
}

}  // namespace zelvori::weather
