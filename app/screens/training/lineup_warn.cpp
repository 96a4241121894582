/*
 * Builds the whole warning card in one constructor run. The ids are narrowed to registered dogs
 * first; with none left the frame hides at height zero and gets no layout. Otherwise the dog
 * documents, traffic lights and today's kilometres go to the training helpers, which return
 * ordered lines, and the highest level among them picks the tint before the labels are laid out.
 */
#include "screens/training/lineup_warn.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "training/dog_warnings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvori::screens {

LineupWarnings::LineupWarnings(const DogRepository& repo, const std::vector<std::string>& ids, bool skipTodayKm,
                               QWidget* parent, const LightOf& lightOf)
    : QFrame(parent) {
    setObjectName(QStringLiteral("lineupWarnings"));
    const auto dogs = training::warnedDogs(repo.dogs(), ids);
    if (dogs.empty()) {
        hide();
        setFixedHeight(0);
        return;
    }
    _shown = true;
    const QDateTime at = zelvori::now();
    const auto todays = skipTodayKm ? std::vector<const Doc*>{} : training::runsDoneOn(repo.collection("trainings"), isoDay(at));
    const training::KmFormatter km = [](double v) { return units::unitF("dist", Doc(v), 1); };
    std::vector<std::pair<std::string, std::vector<training::DogWarning>>> perDog;
    for (const auto& id : dogs) {
        const Doc& dog = repo.dogs().at(id);
        // An empty optional says that today's kilometres are left out; 0.0 would say the dog is
        // known to have run nothing.
        const std::optional<double> today = skipTodayKm ? std::nullopt : std::optional<double>(training::dogKmIn(todays, id));
        perDog.emplace_back(str(dog, "name"), training::dogWarnings(dog, lightOf ? lightOf(id) : repo.ampelFor(id, at), km, today));
    }
    const auto lines = training::warningLines(perDog);
    for (const auto& l : lines) {
        _lines << l.text;
        _top = std::max(_top, l.level);
    }

    const ZelvColors& c = ZelvColors::of(parent);
    _background = c.surface;
    // Level 3 and above turns red, level 2 amber. Level 1 is information and keeps the opaque
    // surface colour, as does 0, so the thinning to 0.12 below starts at 2 as well.
    if (_top >= 3) _background = QColor::fromRgba(0xFFE0715A);
    else if (_top == 2) _background = QColor::fromRgba(0xFFE8A33D);
    if (_top >= 2) _background.setAlphaF(0.12);
    // The id selector holds background and border to this frame. A bare QFrame rule would also box
    // the labels inside, since QLabel derives from QFrame.
    setStyleSheet(QStringLiteral("QFrame#lineupWarnings { background: rgba(%1, %2, %3, %4); border: 1px solid %5;"
                                 " border-radius: 10px; }")
                      .arg(_background.red())
                      .arg(_background.green())
                      .arg(_background.blue())
                      .arg(_background.alphaF(), 0, 'f', 2)
                      .arg(c.border.name()));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("⚠️ ") + zelvori::tr("warn.title", "Einsatzwarnungen"));
    title->setObjectName(QStringLiteral("warnTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    col->addWidget(title);
    if (_lines.isEmpty()) {
        auto* ok = new QLabel(QStringLiteral("🟢 ") + zelvori::tr("warn.all_ok", "Keine Warnungen – alle einsatzbereit"));
        ok->setObjectName(QStringLiteral("warnAllOk"));
        ok->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        ok->setWordWrap(true);
        col->addWidget(ok);
    }
    for (const auto& line : _lines) {
        auto* l = new QLabel(line);
        l->setObjectName(QStringLiteral("warnLine"));
        l->setWordWrap(true);
        col->addWidget(l);
    }
}

}  // namespace zelvori::screens
