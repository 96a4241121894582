#pragma once
// Stands in for the GPS tracking page until it is built: it takes a plan that
// a start handed over and clears the request, as the tracking page will.

#include <QWidget>
#include <string>

class QLabel;

namespace zelvori::screens {

class TrackingStandIn : public QWidget {
    Q_OBJECT
public:
    explicit TrackingStandIn(QWidget* parent = nullptr);
    // The plan last taken from the request ("" while none).
    const std::string& taken() const { return _taken; }

private:
    void _take();
    std::string _taken;
    QLabel* _line = nullptr;
};

// Registers the stand-in as "TrackingScreen".
void registerTrackingStandIn();

}  // namespace zelvori::screens
