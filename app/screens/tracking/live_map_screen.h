#pragma once
// Where the kennel's teams are out on the trail right now: the live
// positions in the cloud, read every 10 seconds, as labelled markers on the
// map and as lines in a strip below it. Silent teams are flagged; a marker
// or a line opens the team's details with the other teams of its plan.

#include "training/live.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;

namespace zelvori {
class DogRepository;
class FirebaseRest;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

class BottomSheet;
class TrackMap;

class LiveMapScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 10000;
    using RepoOf = std::function<DogRepository*()>;

    explicit LiveMapScreen(Session& session, QWidget* parent = nullptr);
    // The cloud client that reads the live collection, and where the open
    // repository (for the plans) is found at the moment it is needed.
    LiveMapScreen(FirebaseRest& rest, RepoOf repo, QWidget* parent = nullptr);
    ~LiveMapScreen() override;

    // Reads the live collection once; a load still waiting makes this a no-op.
    QCoro::Task<> _load();
    // The details sheet of a position.
    BottomSheet* _details(const training::LivePos& position);

    const std::vector<training::LivePos>& visible() const { return _visible; }
    const QString& errorText() const { return _error; }
    bool loading() const { return _loading; }
    int loadsStarted() const { return _loadsStarted; }
    int ticksSkipped() const { return _ticksSkipped; }
    TrackMap* map() const { return _map; }
    QLabel* errorLabel() const { return _errorLabel; }
    QTimer* pollTimer() const { return _timer; }
    // The lines of the strip, in order, and its text when nobody records.
    std::vector<QWidget*> tiles() const;
    QLabel* emptyLabel() const;
    // Draws the state again (ages and silence move with the clock).
    void rebuild();

private:
    void _init();
    void _tick();
    QWidget* _tile(const training::LivePos& position, long long nowMs);

    FirebaseRest& _rest;
    RepoOf _repo;
    std::vector<training::LivePos> _visible;
    QString _error;
    bool _loading = false;
    int _loadsStarted = 0;
    int _ticksSkipped = 0;
    QTimer* _timer = nullptr;
    TrackMap* _map = nullptr;
    QLabel* _errorLabel = nullptr;
    QScrollArea* _strip = nullptr;
};

}  // namespace zelvori::screens
