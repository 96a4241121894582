#pragma once
// The health part of a dog's profile, in one of four modes: "banner" (the
// traffic light with its reasons), "health" (actions, weight, heats,
// observations, care entries, manual status history), "meds" (medication
// cards and gives) and "history" (every health event). It reads the
// repository afresh on every build and rebuilds when the repository changes.

#include "health/care_rules.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Shows a page above the current one; without one the page opens as a window.
using PageOpener = std::function<void(QWidget* page)>;

class HealthSection : public QFrame {
    Q_OBJECT
public:
    HealthSection(DogRepository& repo, std::string dogId, QString mode, QWidget* parent = nullptr);

    void setPageOpener(PageOpener opener) { _opener = std::move(opener); }
    const QString& mode() const { return _mode; }
    void rebuild();

    // The duty status: managers get the manual status dialog, others a read-only view.
    QCoro::Task<> showStatus(QWidget* context);
    // A text under a prompt; the text as typed, none when cancelled.
    // With `required`, a blank answer keeps the dialog open with the field's message.
    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString prompt, bool required = false);
    // The rows of the history mode.
    std::vector<health::HistoryEvent> history() const;

    // Actions of the health mode (the buttons call these).
    void flagVet();
    QCoro::Task<> resetVet();
    void openCareEntry();

private:
    void _scheduleRebuild();
    void _banner(QVBoxLayout* col);
    void _health(QVBoxLayout* col);
    void _heatBlock(QVBoxLayout* col);
    void _meds(QVBoxLayout* col);
    void _history(QVBoxLayout* col);

    QPointer<DogRepository> _repo;
    std::string _dogId;
    QString _mode;
    PageOpener _opener;
    QWidget* _content = nullptr;
    bool _pending = false;
};

}  // namespace zelvori::screens
