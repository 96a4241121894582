#pragma once
// The tracking tab: the run's figures, its track on the map and the
// controls to choose a plan, a dog team and a vehicle, start, pause and
// stop. The recording itself lives in the session's TrackingService; this
// view shows it and goes without stopping it.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QByteArray;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
namespace tracking {
struct GpsMatch;
}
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

    // --- saving a run
    // Asks the host for a track file and imports it.
    QCoro::Task<> _import();
    // A picked file's name and bytes; false (with the failure shown) when
    // the file cannot be used.
    bool importBytes(const QString& name, const QByteArray& bytes);
    void _importError(const QString& text);
    // The Save button: duplicates, plan assignment, kilometre question, then the save.
    QCoro::Task<> _apply();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _figures();
    void _controls();
    void _showControls();
    void _watchRepo();
    QComboBox* _combo(const char* name);
    void _resultCard();
    QWidget* _ratingsBlock(const std::vector<std::string>& dogs);
    // "keep", "link", "replace" or none.
    QCoro::Task<std::optional<std::string>> _dupChoice(tracking::GpsMatch match);
    // The tab is still shown with a result to save.
    bool _stillShown() const;

    QPointer<Session> _session;
    QPointer<TrackingService> _service;
    QPointer<DogRepository> _repo;
    QMetaObject::Connection _repoConn;
    bool _shownOnce = false;
    bool _applying = false;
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
