/*
 * Connects the geolocation channel to one Qt position source, created when the first call arrives.
 * Lasting connections forward its positions and errors to the app as messages, while
 * getCurrentPosition adds short-lived ones that answer a single call. Starting and stopping
 * updates only switches the source; the positions travel over the lasting connections.
 */
#include "plugins/plugins.h"

#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace zelvori::host {

namespace {
engine::Value toValue(const QGeoPositionInfo& info) {
    const QGeoCoordinate c = info.coordinate();
    engine::Value v = {{"lat", c.latitude()}, {"lng", c.longitude()}};
    // Values the source did not supply are sent as null, so the app can tell an unknown altitude,
    // accuracy or speed from a real 0.
    v["altitude"] = c.type() == QGeoCoordinate::Coordinate3D ? engine::Value(c.altitude()) : engine::Value(nullptr);
    v["accuracy"] = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy) ? engine::Value(info.attribute(QGeoPositionInfo::HorizontalAccuracy)) : engine::Value(nullptr);
    v["speed"] = info.hasAttribute(QGeoPositionInfo::GroundSpeed) ? engine::Value(info.attribute(QGeoPositionInfo::GroundSpeed)) : engine::Value(nullptr);
    // Milliseconds since 1970 in UTC; one second after that start is 1000.
    v["time"] = info.timestamp().toMSecsSinceEpoch();
    return v;
}

// These codes go to the app in error messages. There is no default case, so a compiler can warn
// about an enum value not handled here.
const char* errorCode(QGeoPositionInfoSource::Error e) {
    switch (e) {
    case QGeoPositionInfoSource::AccessError: return "denied";
    case QGeoPositionInfoSource::ClosedError: return "closed";
    case QGeoPositionInfoSource::UpdateTimeoutError: return "timeout";
    case QGeoPositionInfoSource::NoError: return "none";
    case QGeoPositionInfoSource::UnknownSourceError: break;
    }
    return "unknown";
}

const char* errorText(QGeoPositionInfoSource::Error e) {
    switch (e) {
    case QGeoPositionInfoSource::AccessError: return "Zugriff verweigert";
    case QGeoPositionInfoSource::ClosedError: return "Positionsquelle geschlossen";
    case QGeoPositionInfoSource::UpdateTimeoutError: return "Keine Position in der erwarteten Zeit";
    case QGeoPositionInfoSource::NoError: return "";
    case QGeoPositionInfoSource::UnknownSourceError: break;
    }
    return "Unbekannter Fehler der Positionsquelle";
}

// The toolkit has no permission interface: the state is read from the source's last error.
const char* statusOf(QGeoPositionInfoSource* src) {
    if (!src) return "off";
    switch (src->error()) {
    case QGeoPositionInfoSource::NoError:
    // A timeout means that no position came in time, not that access was refused, so it still
    // counts as granted.
    case QGeoPositionInfoSource::UpdateTimeoutError: return "granted";
    case QGeoPositionInfoSource::AccessError: return "denied";
    // Reached for a closed source and for an unknown source error.
    default: return "unsupported";
    }
}
}  // namespace

void registerGeolocationPlugin(PluginRegistrar* registrar, GeolocationBackend backend) {
    // Created on first use: on machines without a position service this costs nothing.
    auto source = std::make_shared<QPointer<QGeoPositionInfoSource>>();
    QWidget* owner = registrar->view();
    auto create = backend.create ? backend.create : [](QObject* parent) { return QGeoPositionInfoSource::createDefaultSource(parent); };
    auto ensure = [source, owner, registrar, create]() -> QGeoPositionInfoSource* {
        // The shared QPointer turns null when the view deletes the source. A failed creation also
        // leaves it null, so the next call tries again.
        if (!*source) {
            *source = create(owner);
            if (*source) {
                // With the view as context object, the connection ends when the view is destroyed
                // and the registrar is not used after that.
                QObject::connect(source->data(), &QGeoPositionInfoSource::positionUpdated, owner, [registrar](const QGeoPositionInfo& info) {
                    registrar->sendToApp(engine::kGeolocationChannel, "position", toValue(info));
                });
                QObject::connect(source->data(), &QGeoPositionInfoSource::errorOccurred, owner, [registrar](QGeoPositionInfoSource::Error e) {
                    registrar->sendToApp(engine::kGeolocationChannel, "error", {{"code", errorCode(e)}, {"message", errorText(e)}});
                });
            }
        }
        return *source;
    };
    registrar->setMethodHandler(engine::kGeolocationChannel, [ensure, owner](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        // Runs for each method, so even a status query creates the source.
        QGeoPositionInfoSource* src = ensure();
        if (method == "status" || method == "requestPermission") {
            // Asking happens when the source is first used; both read the state.
            reply(statusOf(src), {});
        } else if (method == "getCurrentPosition") {
            if (!src) return reply(nullptr, {"unavailable", "no position source"});
            int timeoutMs = 15000;
            if (args.is_object() && args.contains("timeoutMs") && args["timeoutMs"].is_number_integer()) {
                const auto t = args["timeoutMs"].get<long long>();
                // Only 1 to 120000 ms is accepted: 120000 is used as given, while 0, a negative
                // number or 120001 leaves the default of 15000.
                if (t > 0 && t <= 120000) timeoutMs = static_cast<int>(t);
            }
            // The flag and the connection list are shared because both listeners below hold their
            // own copy of finish. The list is filled only after finish has been made.
            auto done = std::make_shared<bool>(false);
            auto conns = std::make_shared<std::vector<QMetaObject::Connection>>();
            auto finish = [done, conns, reply](const engine::Value& v, const engine::ChannelError& e) {
                if (*done) return;
                *done = true;
                // Both listeners are removed at the first result; otherwise they would stay
                // connected and be called for each later update.
                for (auto& c : *conns) QObject::disconnect(c);
                reply(v, e);
            };
            // If updates are already running, the next regular position answers this call as well.
            conns->push_back(QObject::connect(src, &QGeoPositionInfoSource::positionUpdated, owner,
                                              [finish](const QGeoPositionInfo& info) { finish(toValue(info), {}); }));
            // A timeout also arrives through this signal. The reply uses one general code; the
            // specific one goes out in the separate error message.
            conns->push_back(QObject::connect(src, &QGeoPositionInfoSource::errorOccurred, owner,
                                              [finish](QGeoPositionInfoSource::Error) { finish(nullptr, {"unavailable", "position error"}); }));
            // Requested last, because the source may report an error right away and the listeners
            // must already be connected.
            src->requestUpdate(timeoutMs);
        } else if (method == "startUpdates") {
            if (!src) return reply(false, {});
            src->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
            // An interval of 0 sets no fixed pace and leaves the rate to the source.
            src->setUpdateInterval(0);
            src->startUpdates();
            reply(true, {});
        } else if (method == "stopUpdates") {
            // Stopping without a source is not an error; the reply is true either way.
            if (src) src->stopUpdates();
            reply(true, {});
        } else {
            reply(nullptr, {"unimplemented", method});
        }
    });
}

}  // namespace zelvori::host
