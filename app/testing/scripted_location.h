#pragma once
// A position source for tests: the checks answer what the test set, and
// the test sends fixes and stream errors itself.

#include "tracking/location.h"

#include <QTimer>

namespace zelvori::tests {

class ScriptedLocation : public tracking::LocationService {
public:
    using LocationService::LocationService;

    // What the checks answer; `throws` makes both checks raise an error.
    bool enabled = true;
    tracking::LocPermission permission = tracking::LocPermission::granted;
    tracking::LocPermission afterRequest = tracking::LocPermission::granted;
    bool throws = false;
    std::optional<tracking::LocFix> current;

    int requests = 0;
    int starts = 0;
    int stops = 0;
    bool listening = false;
    tracking::LocSettings lastSettings;

    QCoro::Task<bool> serviceEnabled() override {
        if (throws) throw tracking::LocationError("unsupported");
        co_return enabled;
    }
    QCoro::Task<tracking::LocPermission> checkPermission() override {
        if (throws) throw tracking::LocationError("unsupported");
        co_return permission;
    }
    QCoro::Task<tracking::LocPermission> requestPermission() override {
        ++requests;
        permission = afterRequest;
        co_return afterRequest;
    }
    void startUpdates(const tracking::LocSettings& settings) override {
        ++starts;
        listening = true;
        lastSettings = settings;
    }
    void stopUpdates() override {
        ++stops;
        listening = false;
    }
    QCoro::Task<std::optional<tracking::LocFix>> currentPosition(std::chrono::milliseconds) override { co_return current; }

    // Delivers a fix or a stream error the way a platform does: only while subscribed.
    bool send(const tracking::LocFix& fix) {
        if (listening) emit position(fix);
        return listening;
    }
    bool fail(const QString& text) {
        if (listening) emit failed(text);
        return listening;
    }
};

}  // namespace zelvori::tests
