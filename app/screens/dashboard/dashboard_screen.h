#pragma once
// The home dashboard: the dogs' readiness at a glance, the dog count, who is
// absent today, the quick actions and notes, and two columns of collapsible
// sections. Each part of the page is rebuilt in its place when what it shows
// changed; the whole page only when the shown day, the day itself or the
// getting-started flag changes. The scroll position, the sections' open
// state and the count card's expansion survive both.

#include "dashboard/dashboard.h"
#include "screens/common/kept_rows.h"
#include "screens/dashboard/dash_docs.h"
#include "training/tour_members.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

class DashSection;
struct SectionSpec;

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    // `onWorkMode` empty: no work-mode button. `session` opens the help page
    // and is handed to the sections; null where no session owns `repo`.
    DashboardScreen(DogRepository& repo, std::function<void()> onWorkMode, std::function<void()> onDogs,
                    Session* session = nullptr, QWidget* parent = nullptr);

    static constexpr int kTwoColumnsFrom = 900;

    // Builds every part anew.
    void rebuild();
    // The kennel's member directory (uid -> name): names for senders and
    // assignees that neither the document nor the member list knows.
    void setDirectory(DirectoryNames names);

    // --- parts, for tests
    QScrollArea* scroll() const { return _scroll; }
    QWidget* body() const { return _body; }
    const std::optional<dashboard::DashSnapshot>& snapshot() const { return _snap; }
    bool sideBySide() const;
    QWidget* leftColumn() const { return _left; }
    QWidget* rightColumn() const { return _right; }
    DashSection* section(const std::string& id) const;
    int builds() const { return _builds; }
    // The sections' open state as kept across builds ("dash_" + id -> open); a
    // page given another page's states and rebuilt shows its sections alike.
    const std::map<std::string, bool>& sectionStates() const { return _open; }
    void setSectionStates(std::map<std::string, bool> states) { _open = std::move(states); }
    // Parts built in place since the last whole build (a section, the tiles, a card).
    int partBuilds() const { return _partBuilds; }
    // Section rows (and their header and foot rows) made since the page was made; a kept row counts nothing.
    int rowsMade() const { return _rowsMade; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _tiles();
    QWidget* _absenceLine();
    QWidget* _actions();
    QWidget* _startCard();
    QWidget* _openLeaveCard(int open);
    QWidget* _decisionCard(const Doc& request);
    QWidget* _medConflictCard(int index, const Doc& message);
    QWidget* _cardList(const char* name, std::vector<QWidget*> cards);
    QWidget* _section(const std::string& id);
    QWidget* _buildPart(const std::string& key);
    void _addPart(QVBoxLayout* into, const std::string& key);
    void _setPart(const std::string& key, QWidget* content);
    bool _partReads(const std::string& key, const Changes& what) const;
    void _takeSnapshot(bool lights);
    void _update(const Changes& what);
    void _statusChanged();
    void _settle(int scrolled);
    // Runs `change` with `place`'s layout off; _settle lays it out with the levels above.
    void _quietly(QWidget* place, const std::function<void()>& change);
    void _placeColumns();
    void _openHelp();

    DirectoryNames _directory;
    bool _directoryAsked = false;
    QPointer<DogRepository> _repo;
    QPointer<Session> _session;
    std::function<void()> _onWorkMode;
    std::function<void()> _onDogs;

    QScrollArea* _scroll = nullptr;
    QWidget* _page = nullptr;
    QVBoxLayout* _pageLayout = nullptr;
    QWidget* _body = nullptr;
    QWidget* _left = nullptr;
    QWidget* _right = nullptr;
    QBoxLayout* _columns = nullptr;

    // A part of the page: its place in the layout and what it shows now (none: hidden).
    struct Part {
        QWidget* holder = nullptr;
        QWidget* content = nullptr;
    };
    std::vector<std::string> _order;       // part keys in page order
    std::map<std::string, Part> _parts;
    // Per section key: the rows its last update left, kept for the next.
    struct SectionRows {
        KeptRows::Kept rows;
        KeptRows::Kept foot;
    };
    std::map<std::string, SectionRows> _sectionRows;
    std::vector<QPointer<QWidget>> _unsettled;  // places changed with their layout off, for _settle
    std::vector<Doc> _conflictsShown;      // the lost gives the cards show
    std::vector<std::string> _decisionsShown;  // the leave decisions the cards show
    std::set<std::string> _pendingShown;   // the gives waiting to be sent, as the day plan shows them

    std::optional<dashboard::DashSnapshot> _snap;
    const DashDocs* _docs = nullptr;  // what the day plan, handover and tasks read, kept for the repository
    std::map<std::string, bool> _open;  // "dash_" + id -> open
    bool _countExpanded = false;
    int _builds = 0;
    int _partBuilds = 0;
    int _rowsMade = 0;
    bool _building = false;  // a whole build is filling a body not shown yet
    int _sectionSerial = 0;  // section builds begun; one begun inside another makes the outer one void
};

}  // namespace zelvori::screens
