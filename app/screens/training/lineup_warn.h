#pragma once
// The card under a dog choice that names every dog which should not run or
// needs care, most severe first. Built afresh with its host; nothing cached.

#include "health/health.h"

#include <QFrame>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class LineupWarnings : public QFrame {
    Q_OBJECT
public:
    // `ids` may hold guests, unknown ids and empties; they are skipped. Without
    // any registered dog the card stays hidden. `skipTodayKm` leaves out what
    // the dogs already ran today.
    // `lightOf`, when given, answers a dog's traffic light instead of the
    // repository (a host that already read the lights of this build).
    using LightOf = std::function<health::AmpelResult(const std::string& dogId)>;
    LineupWarnings(const DogRepository& repo, const std::vector<std::string>& ids, bool skipTodayKm,
                   QWidget* parent = nullptr, const LightOf& lightOf = {});

    // Whether there is a card at all.
    bool shown() const { return _shown; }
    // The warning lines in order ("🔴 Alf – Nicht aktiv (Pause)").
    const QStringList& lines() const { return _lines; }
    // The highest level of the lines, 0 without lines.
    int topLevel() const { return _top; }
    // The card's background.
    const QColor& background() const { return _background; }

private:
    bool _shown = false;
    QStringList _lines;
    int _top = 0;
    QColor _background;
};

}  // namespace zelvori::screens
