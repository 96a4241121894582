// The race statistics block on the dog cards of the pool and readiness tabs.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_stats.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

QLabel* statChip(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("chip", true);
    l->setContentsMargins(6, 1, 6, 1);
    l->setStyleSheet(QStringLiteral("font-size: 12px;"));
    return l;
}

QString statParam(const char* key, const char* fallback, const QString& p1) {
    Doc params = Doc::object();
    params["p1"] = p1.toStdString();
    return zelvori::tr(key, fallback, params);
}

}  // namespace

const races::RaceStatsSource& RaceDetailScreen::_statsSourceNow() {
    if (!_statsSource) {
        auto src = std::make_shared<races::RaceStatsSource>();
        if (_repo)
            *src = races::raceStatsSource(_repo->dogs(), _repo->collection("trainings"), _repo->collection("care"),
                                          _repo->collection("careEvents"), _repo->collection("observations"),
                                          _repo->collection("raceDogs"), _repo->collection("races"));
        _statsSource = std::move(src);
    }
    return *_statsSource;
}

QWidget* RaceDetailScreen::_dogStats(const std::string& dogId, const ZelvColors& c) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("dogStats"));
    if (!_repo) return block;
    // Outside a tab's build the grouped documents are made for this one block.
    const bool ownSource = !_statsSource;
    const races::RaceStatsSource& source = _statsSourceNow();
    const QDateTime now = zelvori::now();
    const auto stats = races::dogRaceStats(source, dogId, now);
    if (!stats) {
        if (ownSource) _statsSource.reset();
        return block;
    }
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 2, 0, 0);
    col->setSpacing(3);

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    chipRow->addWidget(statChip(statParam("ux.7_tage_km_60", "7 Tage: {p1} km", races::kmWhole(stats->km7)), "statKm7"));
    chipRow->addWidget(statChip(statParam("ux.30_tage_km_61", "30 Tage: {p1} km", races::kmWhole(stats->km30)), "statKm30"));
    chipRow->addWidget(statChip(statParam("ux.saison_km_62", "Saison: {p1} km", races::kmWhole(stats->kmSeason)), "statSeason"));
    if (stats->age)
        chipRow->addWidget(statChip(zelvori::trCount("ux.jahre_63", *stats->age, "{p1} Jahre", Doc{{"p1", *stats->age}}), "statAge"));
    chipRow->addStretch();
    col->addWidget(chips);

    const health::AmpelResult light = _repo->ampelFor(dogId, now);
    QString status = races::ampelMark(light.level) + QLatin1Char(' ') + light.label();
    if (!light.texts.isEmpty()) status += QStringLiteral(" · ") + light.texts.join(QStringLiteral(" · "));
    if (!stats->meds.isEmpty()) status += QStringLiteral("\n💊 ") + stats->meds.join(QStringLiteral(", "));
    col->addWidget(raceui::muted(status, "statAmpel", true));
    col->addWidget(raceui::muted(races::lastRunText(*stats), "statLastRun", true));

    const Doc& dog = source.dogs->at(dogId);
    if (const Doc* w = field(dog, "weight"); w && !w->is_null() && !asText(*w).empty())
        col->addWidget(raceui::muted(statParam("ux.gewicht_kg_65", "Gewicht: {p1} kg", qs(asText(*w))), "statWeight", true));
    if (!stats->warnings.isEmpty()) {
        auto* warn = raceui::text(statParam("ux.warnung_66", "Warnung: {p1}", stats->warnings.join(QStringLiteral(", "))), "statWarn");
        warn->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.danger.name()));
        col->addWidget(warn);
    }
    if (!stats->preferredPosition.empty())
        col->addWidget(raceui::muted(statParam("ux.bevorzugte_position_67", "Bevorzugte Position: {p1}",
                                               qs(races::racePosLabel(stats->preferredPosition))),
                                     "statPreferred", true));

    const std::string key = "hist_" + dogId;
    const bool open = cardOpen(key);
    auto* toggle = new QPushButton((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                                   zelvori::tr("race.history", "Rennhistorie"));
    toggle->setObjectName(QStringLiteral("historyToggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; font-size: 12px; "
                                         "font-weight: 600; color: %1; }")
                              .arg(c.accent2.name()));
    connect(toggle, &QPushButton::clicked, this, [this, key, open] { setCardOpen(key, !open); });
    col->addWidget(toggle, 0, Qt::AlignLeft);
    if (open) {
        if (stats->history.empty())
            col->addWidget(raceui::muted(zelvori::tr("race.no_history", "Noch keine Rennen gestartet."), "statHistory", true));
        for (const Doc* record : stats->history) {
            auto* line = raceui::text(races::_histLine(*record, *source.races), "statHistory");
            line->setStyleSheet(QStringLiteral("font-size: 12px;"));
            col->addWidget(line);
        }
    }
    if (ownSource) _statsSource.reset();
    return block;
}

}  // namespace zelvori::screens
