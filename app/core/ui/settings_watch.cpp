/*
 * Turns settings changes into deferred callbacks tied to an owner's life. Each watcher listens to
 * AppSettings and also enters itself in a shared set, so a settings change and lookApplied() both
 * end in _schedule(), which runs the callback from a zero timer.
 */
#include "core/ui/settings_watch.h"

#include "core/settings.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <set>

namespace zelvori {

namespace {

class SettingsWatcher;
std::set<SettingsWatcher*>& settingsWatchers() {
    static std::set<SettingsWatcher*> all;
    return all;
}

// Lives as a child of the owner: its end removes the listener.
class SettingsWatcher : public QObject {
public:
    SettingsWatcher(QObject* owner, std::function<void()> fn) : QObject(owner), _fn(std::move(fn)) {
        QPointer<SettingsWatcher> self(this);
        _listener = AppSettings::instance().addListener([self] {
            if (self) self->_schedule();
        });
        settingsWatchers().insert(this);
    }
    ~SettingsWatcher() override {
        settingsWatchers().erase(this);
        AppSettings::instance().removeListener(_listener);
    }

    // Requests made while one is pending are dropped. The flag is cleared before _fn runs, so a
    // change made inside the callback schedules another run instead of being lost.
    void _schedule() {
        if (_pending) return;
        _pending = true;
        QTimer::singleShot(0, this, [this] {
            _pending = false;
            if (_fn) _fn();
        });
    }
    std::function<void()> _fn;
    int _listener = 0;
    bool _pending = false;
};

}  // namespace

// _schedule() only queues, so no callback runs inside this loop.
void lookApplied() {
    const auto watchers = settingsWatchers();
    for (SettingsWatcher* w : watchers) w->_schedule();
}

void watchSettings(QObject* owner, std::function<void()> fn) {
    if (!owner) return;
    new SettingsWatcher(owner, std::move(fn));
}

void followSettings(QObject* owner, std::function<void()> apply) {
    if (!owner || !apply) return;
    apply();
    watchSettings(owner, std::move(apply));
}

}  // namespace zelvori
