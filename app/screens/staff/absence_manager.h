#pragma once
// One member's absences, newest first, with the ways to add, edit, extend,
// end early or delete them.

#include "core/doc.h"
#include "core/ui/dialog.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QPushButton;
class QScrollArea;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class AbsenceManagerDialog : public ZelvDialog {
    Q_OBJECT
public:
    AbsenceManagerDialog(DogRepository& repo, std::string name, std::string uid, QWidget* parent = nullptr);

    void rebuild();
    // Of the last build, in the order shown.
    const std::vector<std::string>& shownIds() const { return _shown; }
    QWidget* row(const std::string& id) const;
    // The menu of a row; its actions carry their choice ("edit", "extend", "end", "del") as data.
    QMenu* menuOf(const std::string& id) const;
    QPushButton* addButton() const { return _add; }

    // A choice of a row's menu.
    void choose(const std::string& id, const std::string& choice);

private:
    QWidget* _row(const std::string& id, const Doc& absence, const std::string& today);
    QCoro::Task<> _askDelete(std::string id);
    void _fitList();

    QPointer<DogRepository> _repo;
    std::string _name;
    std::string _uid;
    QScrollArea* _scroll = nullptr;
    QPushButton* _add = nullptr;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _rows;
};

// Shows the manager of uid's absences over `context`, titled with `name`;
// completes when it is closed.
QCoro::Task<> absenceManager(QWidget* context, DogRepository& repo, std::string name, std::string uid);

}  // namespace zelvori::screens
