#pragma once
// The tracking tab: the run's figures, its track on the map and the
// controls to choose a plan, a dog team and a vehicle, start, pause and
// stop. The recording itself lives in the session's TrackingService; this
// view shows it and goes without stopping it.

#include <QPointer>
#include <QWidget>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

class TrackMap;
class TrackingService;

class TrackingScreen : public QWidget {
    Q_OBJECT
public:
    explicit TrackingScreen(Session& session, QWidget* parent = nullptr);
    ~TrackingScreen() override;

    TrackingService& service() const { return *_service; }
    TrackMap* map() const { return _map; }
    // Takes up a pending tracking request.
    void _onRequest();
    // Draws everything again from the service and the repository.
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _figures();
    void _controls();
    void _showControls();
    void _watchRepo();
    QComboBox* _combo(const char* name);

    QPointer<Session> _session;
    QPointer<TrackingService> _service;
    QPointer<DogRepository> _repo;
    QMetaObject::Connection _repoConn;
    bool _shownOnce = false;
    QLabel* _dist = nullptr;
    QLabel* _distCap = nullptr;
    QLabel* _duration = nullptr;
    QLabel* _speed = nullptr;
    QLabel* _speedCap = nullptr;
    QLabel* _avg = nullptr;
    QLabel* _avgCap = nullptr;
    QLabel* _status = nullptr;
    TrackMap* _map = nullptr;
    QWidget* _controlsBox = nullptr;
    QVBoxLayout* _controlsLayout = nullptr;
};

}  // namespace zelvori::screens
