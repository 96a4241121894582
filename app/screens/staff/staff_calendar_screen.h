#pragma once
// The staff area: the hub (for managers the calendar and the members list as
// two tabs) and the staff calendar, members as rows and the days of a day,
// week or month as columns, with filters, figures, conflicts and shortcuts
// into planning and leave.

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "staff/staff_calendar.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

class StaffGrid;

class StaffCalendarScreen : public QWidget {
    Q_OBJECT
public:
    using RepoOf = std::function<DogRepository*()>;

    explicit StaffCalendarScreen(Session& session, QWidget* parent = nullptr);
    // The cloud client signed in as the viewer, and where the open repository is found.
    StaffCalendarScreen(FirebaseRest& rest, RepoOf repo, QWidget* parent = nullptr);
    ~StaffCalendarScreen() override;

    // Reads the member list again (also the pull-to-refresh).
    QCoro::Task<> _load();
    // "tour", "training", "task" or "absence": the shortcuts' day is the shown one, not one in the past.
    QCoro::Task<> _quickAction(std::string action);
    // The plan editor with a day, staff (empty: none preselected) and kind.
    QCoro::Task<> _planFor(std::string day, std::vector<std::string> who, std::string kind);
    QCoro::Task<> _cellDialog(RemoteDoc member, staff::DayCell cell);

    void setView(const std::string& view);
    void setAnchor(const QDateTime& anchor);
    void setRoleFilter(const std::string& role);
    void setStatusFilter(const std::string& status);
    // Works the cells out again and updates the page in place: parts that show the same stay as they are.
    void rebuild();
    // How often the cells were worked out since the calendar was opened.
    int updates() const { return _updates; }

    const std::string& view() const { return _view; }
    const QDateTime& anchor() const { return _anchor; }
    bool loading() const { return _loading; }
    bool loadFailed() const { return _loadFailed; }
    int loadsDone() const { return _loadsDone; }
    const std::vector<RemoteDoc>& members() const { return _members; }
    bool manager() const;
    // A plan needs a vehicle from the equipment, which only the staff roles reach.
    bool canPlan() const;
    // `nameOf`: the member's name, else the id; `nameOfUid` for an id.
    static QString nameOf(const RemoteDoc& member);
    QString nameOfUid(const std::string& uid) const;

    // Of the last build.
    const std::vector<staff::CalConflict>& conflicts() const { return _conflicts; }
    const staff::CalCounts& counts() const { return _counts; }
    int shownCount() const { return _shown; }
    StaffGrid* grid() const { return _grid; }
    QLineEdit* searchField() const { return _search; }
    QComboBox* roleBox() const { return _roleBox; }
    QComboBox* statusBox() const { return _statusBox; }
    QPushButton* todayButton() const { return _todayButton; }
    QWidget* body() const { return _body; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _init();
    void _follow(DogRepository* repo);
    void _update(const Changes& what);
    void _dropBody();
    DogRepository* _repoNow() const;
    Role _role() const;
    QWidget* _controls();
    QWidget* _leaveBanner(QWidget* parent);
    QWidget* _summary(QWidget* parent);
    // New figures and conflict count into a summary built before.
    void _fillSummary(QWidget* box);
    QWidget* _gridPanel(QWidget* parent, const std::vector<std::string>& days, const std::vector<const RemoteDoc*>& shown,
                        std::vector<std::vector<staff::DayCell>> cells);
    QWidget* _legendAndActions(QWidget* parent);
    QWidget* _quick(QWidget* parent);
    QCoro::Task<> _showConflicts();
    QCoro::Task<std::optional<std::string>> _pickMember();
    QString _absenceLabel() const;

    QPointer<FirebaseRest> _rest;
    RepoOf _repo;
    QPointer<Session> _session;
    QPointer<DogRepository> _followed;

    std::string _view = "week";
    QDateTime _anchor;
    QDate _today;  // the day the page last took as today: a page on it moves on at midnight
    std::string _roleFilter = "all";
    std::string _statusFilter = "all";
    std::vector<RemoteDoc> _members;
    bool _loading = true;
    bool _loadFailed = false;
    int _loadsDone = 0;
    int _loadSerial = 0;

    std::vector<staff::CalConflict> _conflicts;
    staff::CalCounts _counts;
    int _shown = 0;

    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _controlsBox = nullptr;
    QWidget* _body = nullptr;
    // The parts of the body top to bottom, each with what it shows written out; none where a part is left out.
    struct CalPart {
        std::string sig;
        QWidget* widget = nullptr;
    };
    std::vector<CalPart> _parts;
    int _updates = 0;
    int _across = 0;  // where the grid stood sideways when it was last replaced
    QWidget* _busy = nullptr;
    StaffGrid* _grid = nullptr;
    QButtonGroup* _viewGroup = nullptr;
    QPushButton* _todayButton = nullptr;
    QComboBox* _roleBox = nullptr;
    QComboBox* _statusBox = nullptr;
    QLineEdit* _search = nullptr;
    int _pull = 0;
};

class StaffHubScreen : public QWidget {
    Q_OBJECT
public:
    explicit StaffHubScreen(Session& session, QWidget* parent = nullptr);
    StaffHubScreen(FirebaseRest& rest, StaffCalendarScreen::RepoOf repo, QWidget* parent = nullptr);

    // 0 the calendar, 1 the members (managers only).
    void setTab(int tab);
    int tab() const { return _tab; }
    bool hasTabs() const { return _tabs != nullptr; }
    QWidget* current() const { return _current; }
    StaffCalendarScreen* calendar() const;

private:
    void _init(bool manager);
    QWidget* _make(int tab);

    QPointer<FirebaseRest> _rest;
    StaffCalendarScreen::RepoOf _repo;
    QPointer<Session> _session;
    int _tab = 0;
    QWidget* _tabs = nullptr;
    QWidget* _current = nullptr;
    QVBoxLayout* _column = nullptr;
};

}  // namespace zelvori::screens
