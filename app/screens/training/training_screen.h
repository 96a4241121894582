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
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

class TrainingScreen : public QWidget {
    Q_OBJECT
public:
    // `mode`: "all", "planned" or "done". Follows the session's repository when it is replaced.
    TrainingScreen(Session& session, std::string mode, bool embedded, bool mineOnly, QWidget* parent = nullptr);
    TrainingScreen(DogRepository& repo, std::string mode, bool embedded, bool mineOnly, QWidget* parent = nullptr);

    // Builds the list again from the repository (changes are gathered and built once).
    void rebuild();
    // Replaces the member-name map and the directory names, then rebuilds.
    void setMembers(MemberNames members);
    void setDirectory(DirectoryNames directory);

    // The card of a planned or running plan, and the list entry of any plan.
    QWidget* _plannedCard(const std::string& planId, const Doc& plan);
    QWidget* _card(const std::string& planId, const Doc& plan);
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
    int builds() const { return _builds; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _follow(DogRepository* repo);
    void _scheduleRebuild();
    QCoro::Task<> _loadNames();
    Session* _sessionFor() const;
    bool _manager() const;
    QWidget* _buildContent();
    void _placeAdd();
    void _appendEntries();

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    std::string _mode;
    training::ListMode _listMode;
    bool _embedded = false;
    bool _mineOnly = false;
    MemberNames _members;
    DirectoryNames _directory;
    // Of the build under way: the dog clashes of the open plans.
    std::map<std::string, std::vector<training::DogClash>> _clashes;

    std::vector<std::string> _listed;
    std::map<std::string, QWidget*> _cards;
    QVBoxLayout* _outer = nullptr;
    QVBoxLayout* _pageCol = nullptr;
    QScrollArea* _scroll = nullptr;
    std::size_t _shown = 0;
    QWidget* _content = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    bool _pending = false;
    int _builds = 0;
};

}  // namespace zelvori::screens
