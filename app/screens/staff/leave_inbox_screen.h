#pragma once
// The managers' inbox of leave requests: the pending ones with their impact
// on planning and the buttons to decide, then the latest decisions.

#include "core/doc.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The reason dialog of a rejection: none when cancelled, else the text
// typed (possibly empty).
QCoro::Task<std::optional<QString>> askDecisionNote(QWidget* context);

class LeaveInboxScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeaveInboxScreen(DogRepository& repo, QWidget* parent = nullptr);

    void rebuild();
    // Of the last build, in the order shown.
    const std::vector<std::string>& pendingIds() const { return _pending; }
    const std::vector<std::string>& decidedIds() const { return _decided; }
    QWidget* card(const std::string& id) const;
    QLabel* emptyLabel() const { return _empty; }

    void approve(const std::string& id);
    QCoro::Task<> reject(std::string id);

private:
    QWidget* _card(const std::string& id, const Doc& request);
    QWidget* _decidedRow(const std::string& id, const Doc& request);

    DogRepository& _repo;
    QScrollArea* _scroll = nullptr;
    QLabel* _empty = nullptr;
    std::vector<std::string> _pending;
    std::vector<std::string> _decided;
    std::vector<std::pair<std::string, QWidget*>> _cards;
};

}  // namespace zelvori::screens
