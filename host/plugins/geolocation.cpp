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
    v["altitude"] = c.type() == QGeoCoordinate::Coordinate3D ? engine::Value(c.altitude()) : engine::Value(nullptr);
    v["accuracy"] = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy) ? engine::Value(info.attribute(QGeoPositionInfo::HorizontalAccuracy)) : engine::Value(nullptr);
    v["speed"] = info.hasAttribute(QGeoPositionInfo::GroundSpeed) ? engine::Value(info.attribute(QGeoPositionInfo::GroundSpeed)) : engine::Value(nullptr);
    v["time"] = info.timestamp().toMSecsSinceEpoch();
    return v;
}
}  // namespace

void registerGeolocationPlugin(PluginRegistrar* registrar) {
    // Created on first use: on machines without a position service this costs nothing.
    auto source = std::make_shared<QPointer<QGeoPositionInfoSource>>();
    QWidget* owner = registrar->view();
    auto ensure = [source, owner, registrar]() -> QGeoPositionInfoSource* {
        if (!*source) {
            *source = QGeoPositionInfoSource::createDefaultSource(owner);
            if (*source)
                QObject::connect(source->data(), &QGeoPositionInfoSource::positionUpdated, owner, [registrar](const QGeoPositionInfo& info) {
                    registrar->sendToApp(engine::kGeolocationChannel, "position", toValue(info));
                });
        }
        return *source;
    };
    registrar->setMethodHandler(engine::kGeolocationChannel, [ensure, owner](const std::string& method, const engine::Value&, engine::ReplyFn reply) {
        QGeoPositionInfoSource* src = ensure();
        if (method == "getCurrentPosition") {
            if (!src) return reply(nullptr, {"unavailable", "no position source"});
            auto done = std::make_shared<bool>(false);
            auto conns = std::make_shared<std::vector<QMetaObject::Connection>>();
            auto finish = [done, conns, reply](const engine::Value& v, const engine::ChannelError& e) {
                if (*done) return;
                *done = true;
                for (auto& c : *conns) QObject::disconnect(c);
                reply(v, e);
            };
            conns->push_back(QObject::connect(src, &QGeoPositionInfoSource::positionUpdated, owner,
                                              [finish](const QGeoPositionInfo& info) { finish(toValue(info), {}); }));
            conns->push_back(QObject::connect(src, &QGeoPositionInfoSource::errorOccurred, owner,
                                              [finish](QGeoPositionInfoSource::Error) { finish(nullptr, {"unavailable", "position error"}); }));
            src->requestUpdate(15000);
        } else if (method == "startUpdates") {
            if (!src) return reply(false, {});
            src->startUpdates();
            reply(true, {});
        } else if (method == "stopUpdates") {
            if (src) src->stopUpdates();
            reply(true, {});
        } else {
            reply(nullptr, {"unimplemented", method});
        }
    });
}

}  // namespace zelvori::host
