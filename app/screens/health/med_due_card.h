#pragma once
// Today's medication gives not yet confirmed, each with its "Gegeben"
// button; takes no space when nothing is due. It follows the care entries,
// gives and dog names; rows whose give did not change keep their widgets.

#include "core/roles.h"
#include "dashboard/dayplan.h"

#include <QFrame>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

// Admin, kennel manager or vet; no membership is not privileged.
bool medPrivileged(const std::optional<Membership>& membership);

// The rows of the card for `today`: open gives of the day plan; a give taken
// back today stays only for privileged users.
std::vector<dashboard::PlanItem> medsDueItems(const DogRepository& repo, const std::string& today, bool privileged);
// The same taken from the day plan's items of today.
std::vector<dashboard::PlanItem> medsDueOf(std::vector<dashboard::PlanItem> plan, bool privileged);

// Records the planned give for today; asks first when it is assigned to
// another member and the user is no manager. Shows why when nothing was recorded.
QCoro::Task<> confirmPlannedGive(QWidget* context, DogRepository* repo, std::optional<Membership> membership,
                                 dashboard::PlanItem item);

class MedsDueCard : public QFrame {
    Q_OBJECT
public:
    MedsDueCard(DogRepository* repo, std::optional<Membership> membership, QWidget* parent = nullptr);
    MedsDueCard(Session& session, QWidget* parent = nullptr);

    void rebuild();
    const std::vector<dashboard::PlanItem>& items() const { return _items; }
    QLabel* header() const { return _header; }
    // Rows made since the card was built (a row kept through an update is not made again).
    int rowsMade() const { return _rowsMade; }

private:
    QWidget* _row(const dashboard::PlanItem& item);

    QPointer<DogRepository> _repo;
    std::optional<Membership> _membership;
    std::vector<dashboard::PlanItem> _items;
    QLabel* _header = nullptr;
    QVBoxLayout* _rows = nullptr;
    std::vector<std::pair<std::string, QWidget*>> _rowOf;  // what a row shows -> its widget, in order
    int _rowsMade = 0;
};

}  // namespace zelvori::screens
