#pragma once
// The plan a start hands to GPS recording: one value for the whole
// application. The training hub switches to its tracking tab when it is set;
// the tracking page takes the id and sets it back to none.

#include <QObject>
#include <optional>
#include <string>

namespace zelvori::training {

class TrackRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<std::string>& value() const { return _value; }
    // Notifies only when the value really changes; listeners run in the order they connected.
    void setValue(std::optional<std::string> planId);

signals:
    void changed();

private:
    std::optional<std::string> _value;
};

// The application's one request.
TrackRequest& trackRequest();

// Asks for recording of the plan; returns the id.
std::string requestTracking(const std::string& planId);

}  // namespace zelvori::training
