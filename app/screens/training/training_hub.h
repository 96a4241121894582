#pragma once
// The training area: planned trainings and tours, saved line-ups, GPS
// tracking with the live map, finished runs and the week plan, as tabs that
// the member's role decides. Every tab is another screen; the hub holds no data.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QTabWidget;

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

// A card with one expandable tile keyed "train_<key>": the leading symbol
// (`leading`, else the icon in teal), the bold title and, expanded, the
// action and the body.
QWidget* section(const std::string& key, const char* icon, const QString& title, QWidget* body,
                 QWidget* action = nullptr, QWidget* leading = nullptr, bool open = true);

// Brings the tracking tab of `tabs` to the front when a plan start asks for
// tracking. It draws nothing and leaves the request for the tracking screen.
class TrackSwitcher : public QObject {
    Q_OBJECT
public:
    TrackSwitcher(QTabWidget* tabs, QWidget* onScreen);
    void _go();

private:
    QPointer<QTabWidget> _tabs;
    QPointer<QWidget> _onScreen;
};

class TrainingHub : public QWidget {
    Q_OBJECT
public:
    // `mode`: "all", "tours", "teams" or "gps".
    TrainingHub(Session& session, std::string mode, QWidget* parent = nullptr);

    // The page's tab bar (null when the page has none) and its labels.
    QTabWidget* tabs() const { return _tabs; }
    QStringList tabLabels() const;
    // The tracking view's own tabs (a manager's Tracking and Live-Karte), else null.
    QTabWidget* trackingTabs() const { return _trackingTabs; }
    // The Vurizaz list once built, else null.
    QWidget* teamList() const { return _teamList; }

private:
    QWidget* _buildTeamList();
    QWidget* _buildTracking();
    // A tab widget whose pages are built when first shown.
    QTabWidget* _lazyTabs(const std::vector<std::pair<QString, std::function<QWidget*()>>>& pages, const char* name);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;  // the session's as the hub was made; a new one comes with a new hub
    std::string _mode;
    bool _manager = false;
    bool _field = false;
    QTabWidget* _tabs = nullptr;
    QTabWidget* _trackingTabs = nullptr;
    QWidget* _teamList = nullptr;
};

}  // namespace zelvori::screens
