#pragma once
// The shift handover page: automatic lines from the kennel's records above
// the colleagues' handover notes ("notes"), which every member can write,
// mark as done and reopen.

#include "core/doc.h"
#include "handover/handover.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <functional>
#include <string>
#include <vector>

namespace zelvori {
class CrudScreen;
class DogRepository;
}  // namespace zelvori

namespace zelvori::screens {

// The automatic lines of the repository's records at `now`: dogs in service
// (status "Aktiv", "Pause", "Senior" or none) with their lights and high loads
// (load factor 150, not the kennel's), gives, tasks, plans and equipment.
// `known` may hand over lights already computed for `now` (null: ask the repository).
using KnownLight = std::function<const health::AmpelResult*(const std::string& dogId)>;
std::vector<handover::HandoverLine> handoverFor(const DogRepository& repo, const QDateTime& now, const KnownLight& known = {});
// How many lines handoverFor gives, over the given gives, tasks and plans
// (with their ids under "_id"): for a reader that keeps the few of them that
// can make a line today and shows only the count.
std::size_t handoverLineCount(const DogRepository& repo, const QDateTime& now, const KnownLight& known,
                              const std::vector<Doc>& medLog, const std::vector<Doc>& tasks, const std::vector<Doc>& trainings);

// Opens what the line points to as a new page; a line without dog and target does nothing.
void openHandoverTarget(QWidget* context, DogRepository& repo, const handover::HandoverLine& line);

// "dd.MM. HH:mm" in local time of an ISO-8601 instant; empty when absent or unparsable.
QString localStamp(const Doc& value);

class HandoverScreen : public QWidget {
    Q_OBJECT
public:
    explicit HandoverScreen(DogRepository& repo, QWidget* parent = nullptr);
    CrudScreen* crud() const { return _crud; }
    bool autoOpen() const { return _autoOpen; }
    void setAutoOpen(bool open);

private:
    QWidget* _header();
    QWidget* _trailing(const std::string& id, const Doc& note);
    QCoro::Task<> _askDelete(std::string id);

    DogRepository& _repo;
    CrudScreen* _crud = nullptr;
    bool _autoOpen = true;
};

}  // namespace zelvori::screens
