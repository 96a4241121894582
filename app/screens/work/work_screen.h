#pragma once
// The field-staff workplace: what needs doing now (urgent health reports,
// suspended releases, today's medication, the user's tasks, leave) above a
// grid of large tiles leading to the daily tools. A change of the repository
// rebuilds only the cards that show what changed and sets the tiles' badges;
// a change of width only lays the tiles out again.

#include "core/roles.h"
#include "data/doc_list.h"
#include "screens/work/work_widgets.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

// One tile: the pictogram large, the head in bold and the title muted,
// centred; a badge at the top right when the count is above 0.
class WorkTile : public WorkTapCard {
    Q_OBJECT
public:
    WorkTile(const QString& icon, const QString& head, const QString& title, int badge, bool urgent,
             std::function<void()> onTap, QWidget* parent = nullptr);
    QLabel* badge() const { return _badge; }  // null without a count
    void setBadge(int count, bool urgent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* _icon = nullptr;
    QLabel* _head = nullptr;
    QLabel* _title = nullptr;
    QLabel* _badge = nullptr;
};

class MedsDueCard;

class WorkScreen : public QWidget {
    Q_OBJECT
public:
    WorkScreen(Session& session, std::function<void()> onExit, std::function<void()> onSettings, QWidget* parent = nullptr);
    // Over one repository: its membership gives role and name (the e-mail without one).
    WorkScreen(DogRepository& repo, std::function<void()> onExit, std::function<void()> onSettings, QWidget* parent = nullptr);

    void rebuild();
    // Opens the screen of a tile.
    void _open(const std::string& key);

    // --- of the last build, for tests
    std::vector<std::string> tileKeys() const;
    WorkTile* tile(const std::string& key) const;
    // The grid's columns at its current width.
    int columns() const;
    QWidget* content() const { return _content; }
    QScrollArea* scroll() const { return _scroll; }
    int builds() const { return _builds; }
    // Cards rebuilt in place since the last whole build.
    int partBuilds() const { return _partBuilds; }

private:
    void _frame();
    void _follow(DogRepository* repo);
    Role _role() const;
    QString _name() const;
    QWidget* _header(QWidget* parent);
    QWidget* _suspendedCard(const std::vector<std::string>& dogIds, QWidget* parent);
    QWidget* _tasksCard(const DocList& mine, QWidget* parent);
    QWidget* _grid(QWidget* parent);
    std::pair<int, bool> _badgeOf(const std::string& key) const;
    QWidget* _buildPart(const std::string& key, QWidget* parent);
    void _addPart(QVBoxLayout* into, const std::string& key);
    void _setPart(const std::string& key, QWidget* content);
    void _update(const Changes& what);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    std::function<void()> _onExit;
    std::function<void()> _onSettings;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QWidget* _gridBox = nullptr;
    QPointer<MedsDueCard> _meds;
    std::vector<std::pair<std::string, WorkTile*>> _tiles;
    // The cards above and below the tiles in page order, with what each shows now (none: left out).
    std::vector<std::pair<std::string, QWidget*>> _parts;
    QVBoxLayout* _column = nullptr;
    int _builds = 0;
    int _partBuilds = 0;
};

}  // namespace zelvori::screens
