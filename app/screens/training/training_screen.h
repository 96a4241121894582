#pragma once
// The training list: the planned trainings and tours as cards (the hub's
// planned section), the finished runs, or every plan as a page. It also owns
// what is done with a plan from its card: start, finish, reset and removal.

#include "core/doc.h"
#include "training/tour_members.h"
#include "training/training_list.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <map>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
struct Changes;
}

namespace zelvori::screens {

class TrainingScreen : public QWidget {
    Q_OBJECT
public:
    // `mode`: "all", "planned" or "done". Follows the session's repository when it is replaced.
    TrainingScreen(Session& session, std::string mode, bool embedded, bool mineOnly, QWidget* parent = nullptr);
    TrainingScreen(DogRepository& repo, std::string mode, bool embedded, bool mineOnly, QWidget* parent = nullptr);

    // Builds the list again from the repository, every entry anew.
    void rebuild();
    // Brings the list up to the repository's documents: entries whose inputs
    // did not change keep their widgets, the others are built again.
    void update();
    // Replaces the member-name map and the directory names, then updates.
    void setMembers(MemberNames members);
    void setDirectory(DirectoryNames directory);

    // The card of a planned or running plan (with its warning lines and
    // equipment text), and the list entry of any plan (with its subtitle).
    QWidget* _plannedCard(const std::string& planId, const Doc& plan, const QStringList& warnings, const QString& equipment);
    QWidget* _card(const std::string& planId, const Doc& plan, const QString& subtitle);
    // The display name of an assigned member.
    std::string _who(const Doc& plan, const std::string& uid) const;

    // --- what is done with a plan; each works on the plan as it was when its card was built.
    // Refused with "🔴 <reason>" when blocked; asks before starting with items that need repair.
    static QCoro::Task<> _startPlan(QWidget* context, DogRepository* repo, std::string planId, Doc plan);
    // The finish dialog; on "Speichern" frees and credits the equipment, records
    // the vehicle checks, closes the plan and reports the dogs' ratings.
    static QCoro::Task<> _finish(QWidget* context, DogRepository* repo, std::string planId, Doc plan);
    // Frees the items in use by the plan; after a run they are marked for the check and get the km.
    static void _release(DogRepository& repo, const std::string& planId, double km = 0, bool postRun = false);
    // Back to planned, without asking.
    static void _resetPlan(DogRepository& repo, const std::string& planId);
    // Managers only: asks, then frees the equipment and deletes the plan.
    static QCoro::Task<> _remove(QWidget* context, DogRepository* repo, std::string planId);

    // Of the last build: the plan ids in order, the empty text, the floating button.
    const std::vector<std::string>& listed() const { return _listed; }
    // The card of a listed plan once built (the page form builds its entries as it is scrolled).
    QWidget* card(const std::string& planId) const;
    // Builds the next batch of entries of the page form; false when all are built.
    bool showMore();
    QLabel* emptyLabel() const { return _empty; }
    QPushButton* addButton() const { return _add; }
    // Whole builds, in-place updates, and entries built (first build and updates alike).
    int builds() const { return _builds; }
    int updates() const { return _updates; }
    int entriesBuilt() const { return _entriesBuilt; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Everything an entry shows besides what all entries share: equal faces
    // draw equal entries, so an entry is kept while its face stays the same.
    struct Face {
        Doc plan;
        QStringList warnings;
        QString equipment;
        QString subtitle;
        bool operator==(const Face&) const = default;
    };

    void _follow(DogRepository* repo);
    void _onChanges(const Changes& what);
    QCoro::Task<> _loadNames();
    Session* _sessionFor() const;
    bool _manager() const;
    bool _cardForm() const;
    // What every entry depends on alike (role, day, the kennel's settings); a change rebuilds all.
    Doc _sharedInputs() const;
    void _prepare();
    // `documents`: the repository's documents may have changed since the last
    // update; otherwise (names, the day, the view) its clashes and absences stand.
    void _update(bool documents);
    Face _face(const std::string& planId, const Doc& plan) const;
    QWidget* _entry(const std::string& planId, const Doc& plan, const Face& face);
    QWidget* _buildContent();
    // Where entries are made: the widget that lays them out.
    QWidget* _entryParent() const;
    // Makes the built entries those of the first `count` plans in order, keeping unchanged ones.
    void _fill(const std::vector<training::PlanRef>& plans, std::size_t count);
    void _placeAdd();
    void _appendEntries();
    // The plan cards of a long list are built as the page around them is scrolled near them.
    bool _lazyCards() const;
    std::size_t _batch() const;
    void _moreCards();

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    std::string _mode;
    training::ListMode _listMode;
    bool _embedded = false;
    bool _mineOnly = false;
    MemberNames _members;
    DirectoryNames _directory;
    // Of the last build or update: the dog clashes of the open plans and the absences the member may see.
    std::map<std::string, std::vector<training::DogClash>> _clashes;
    std::vector<Doc> _absences;
    bool _prepared = false;
    Doc _shared;

    std::vector<std::string> _listed;
    std::map<std::string, QWidget*> _cards;
    std::map<std::string, Face> _faces;
    QVBoxLayout* _outer = nullptr;
    QVBoxLayout* _pageCol = nullptr;
    QScrollArea* _scroll = nullptr;
    // The card form: the scroll area it is shown in, or every card wanted (shown without one).
    QPointer<QScrollArea> _around;
    bool _allCards = false;
    std::size_t _shown = 0;
    QWidget* _content = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    int _builds = 0;
    int _updates = 0;
    int _entriesBuilt = 0;
};

}  // namespace zelvori::screens
