#pragma once
// The home dashboard: the dogs' readiness at a glance, the dog count, who is
// absent today, the quick actions and notes, and two columns of collapsible
// sections. It is built anew from the repository at every change (and when
// the shown day or the getting-started flag changes); the scroll position,
// the sections' open state and the count card's expansion survive that.

#include "dashboard/dashboard.h"
#include "training/tour_members.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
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
    void _fillColumn(QVBoxLayout* column, std::vector<SectionSpec> specs);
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

    std::optional<dashboard::DashSnapshot> _snap;
    std::map<std::string, bool> _open;  // "dash_" + id -> open
    bool _countExpanded = false;
    int _builds = 0;
};

}  // namespace zelvori::screens
