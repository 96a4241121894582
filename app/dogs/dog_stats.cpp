/*
 * Turns the kennel's trainings into one dog's figures and into the titled rows of its training
 * tab. dogTrainStats makes a single pass over the trainings and adds each finished run of the dog
 * to the periods its date falls in. dogTrainingBlocks combines those sums with the separately
 * computed load figures, then splits the trainings that list the dog into done and planned ones.
 * Dates are compared as ISO text, whose alphabetical order is also the order of the days. Nothing
 * is kept between calls, and the caller supplies the current time.
 */
#include "dogs/dog_stats.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "load/load.h"
#include "training/dog_km.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zelvori::dogs {

namespace {

QString distText(double km) { return units::unitF("dist", Doc(km), 1); }

// Asks only whether the dog is on the training's list, ignoring ids that are no text. A dog taken
// out with 0 km is still listed, so the training stays among its last runs although the sums leave
// it out.
bool listsDog(const Doc& training, std::string_view dogId) {
    for (const auto& id : list(training, "dogIds"))
        if (id.is_string() && id.get<std::string>() == dogId) return true;
    return false;
}

QString runsWord() { return tr("dogstat.runs", "Läufe"); }

}  // namespace

std::string seasonStartIso(const QDateTime& now) {
    const QDate day = now.date();
    // 20 March 2025 belongs to the season from 2024-10-01; 1 October 2025 already opens the next
    // one.
    const int year = day.month() >= 10 ? day.year() : day.year() - 1;
    return isoDay(QDate(year, 10, 1));
}

// The periods overlap: a run from today counts towards today, 7 days, 30 days, season and total
// alike. Null entries, trainings with another status and those the dog did not run in are skipped
// before anything is counted.
DogTrainStats dogTrainStats(const std::vector<const Doc*>& trainings, std::string_view dogId, const QDateTime& now) {
    DogTrainStats s;
    const QDate todayDate = now.date();
    const std::string today = isoDay(todayDate);
    // Calendar days, so a change of daylight saving time never shifts a period.
    const std::string from7 = isoDay(todayDate.addDays(-6));
    // The first day is included, so 29 days back plus today make 30: for 2025-03-20 the period
    // starts on 2025-02-19.
    const std::string from30 = isoDay(todayDate.addDays(-29));
    const std::string season = seasonStartIso(now);

    std::string latest;
    // A set, so that two runs on one day give one training day.
    std::set<std::string> seasonDays;
    for (const Doc* t : trainings) {
        if (!t || str(*t, "status") != "durchgeführt" || !training::dogRanIn(*t, dogId)) continue;
        // The dog's own kilometres, which may be fewer than the training's distance when the dog
        // ran only a part.
        const double km = training::dogKmOn(*t, dogId);
        const std::string date = str(*t, "date");
        ++s.runs;
        if (s.runs == 1 || date > latest) latest = date;

        const Doc& positions = object(*t, "positions");
        if (auto it = positions.find(dogId); it != positions.end() && it->is_string()) {
            std::string label = it->get<std::string>();
            if (!label.empty()) {
                // "Team 1" and "Team 4" are added up under one key. Other labels keep their text
                // as the key, even those the tab shows no row for.
                if (label.rfind("Team", 0) == 0) label = "Team";
                s.kmByPosition[label] += km;
            }
        }

        s.kmTotal += km;
        if (date == today) s.kmToday += km;
        if (date >= from7) s.km7 += km;
        if (date >= from30) s.km30 += km;
        if (date >= season) {
            s.kmSeason += km;
            seasonDays.insert(date);
        }
    }
    s.trainingDays = static_cast<int>(seasonDays.size());
    if (s.runs > 0) {
        // A latest date that cannot be read leaves restDays empty even though runs were counted.
        const QDate last = dayFromIso(latest);
        if (last.isValid()) s.restDays = static_cast<int>(last.daysTo(todayDate));
    }
    return s;
}

DogTrainStats dogTrainStats(const DocMap& trainings, std::string_view dogId, const QDateTime& now) {
    // Holds pointers into the map instead of copying the documents; they are needed only for the
    // call below.
    std::vector<const Doc*> all;
    all.reserve(trainings.size());
    for (const auto& [id, doc] : trainings) all.push_back(&doc);
    return dogTrainStats(all, dogId, now);
}

QString loadTrendText(const load::DogLoad& load) {
    if (!load.increase) return tr("dogd.dev_none", "Noch zu wenig Verlauf (mind. 2 Wochen)");
    // The increase is a fraction: 0.125 becomes 12.5 and rounds away from zero to 13. A negative
    // number brings its own minus sign, so only the other branch adds a "+".
    const long long pct = std::llround(*load.increase * 100);
    const std::string v = *load.increase >= 0 ? "▲ +" + std::to_string(pct) : "▼ " + std::to_string(pct);
    return tr("dogd.dev_vs", "{v} % gegenüber dem 4-Wochen-Schnitt", Doc{{"v", v}});
}

std::vector<StatBlock> dogTrainingBlocks(const DocMap& trainings, std::string_view dogId, const QDateTime& now) {
    // These pointers refer to the caller's map, so the map must stay unchanged until the rows are
    // built.
    std::vector<const Doc*> mine;
    for (const auto& [id, doc] : trainings)
        if (listsDog(doc, dogId)) mine.push_back(&doc);
    // Newest first; the stable sort leaves trainings of one day in the map's order. Splitting
    // afterwards keeps this order in both lists.
    std::stable_sort(mine.begin(), mine.end(), [](const Doc* a, const Doc* b) { return str(*a, "date") > str(*b, "date"); });
    std::vector<const Doc*> done, planned;
    // Whatever is not done goes to the planned list, including a training under way or one whose
    // planned day has passed.
    for (const Doc* t : mine) (str(*t, "status") == "durchgeführt" ? done : planned).push_back(t);

    const load::DogLoad ld = load::dogLoad(trainings, dogId, now);
    const DogTrainStats st = dogTrainStats(trainings, dogId, now);
    const QString dot = QStringLiteral(" · ");
    std::vector<StatBlock> blocks;

    StatBlock loadBlock{QStringLiteral("📈 ") + tr("dogd.load", "Belastung"), {}};
    loadBlock.rows.push_back({tr("dogd.trend", "Trend"), loadTrendText(ld)});
    loadBlock.rows.push_back({tr("load.7d", "7 Tage"), distText(ld.km7) + dot + QString::number(ld.runs7) + ' ' + runsWord() +
                                                            dot + QString::number(ld.restDays7) + ' ' + tr("ld.rest", "Ruhetage")});
    loadBlock.rows.push_back({tr("load.30d", "30 Tage"), distText(ld.km30) + dot + QString::number(ld.runs30) + ' ' + runsWord()});
    loadBlock.rows.push_back({tr("dogd.avg_week", "Ø pro Woche"), distText(ld.weekMean28)});
    if (ld.warn)
        loadBlock.rows.push_back({QStringLiteral("⚠️"), tr("dogd.high_load", "Belastung deutlich erhöht – Ruhe / Kontrolle einplanen")});
    blocks.push_back(std::move(loadBlock));

    StatBlock stats{tr("section.stats", "Trainingsstatistik"), {}};
    stats.rows.push_back({tr("dogstat.km_total", "km gesamt"), distText(st.kmTotal) + dot + QString::number(st.runs) + ' ' + runsWord()});
    // The label takes its wording from the count, with 0 standing in when there is no run; the
    // value then shows a text instead of that 0.
    stats.rows.push_back({trCount("dogstat.rest_days", st.restDays.value_or(0), "Tag(e) Pause"),
                          st.restDays ? QString::number(*st.restDays) : tr("dogstat.no_run", "noch kein Lauf")});
    // The fixed list sets the order of the rows, which the map would otherwise sort by name. A
    // position the dog never ran in gets no row, and other labels count only in the total.
    for (const char* pos : {"Leader", "Swing", "Team", "Wheel"}) {
        auto it = st.kmByPosition.find(pos);
        if (it == st.kmByPosition.end()) continue;
        const QString n = units::unitN("dist", Doc(it->second), 1);
        // tr-keys: pos.{leader,swing,team,wheel}
        const std::string key = "pos." + QString::fromUtf8(pos).toLower().toStdString();
        stats.rows.push_back({tr(key, pos), n.isEmpty() ? QString() : n + ' ' + units::unitLabel("dist")});
    }
    stats.rows.push_back({tr("load.today", "Heute"), distText(st.kmToday)});
    stats.rows.push_back({tr("load.7d", "7 Tage"), distText(st.km7)});
    stats.rows.push_back({tr("load.30d", "30 Tage"), distText(st.km30)});
    stats.rows.push_back({tr("load.season", "Saison"), distText(st.kmSeason)});
    stats.rows.push_back({tr("load.training_days", "Trainingstage"), QString::number(st.trainingDays)});
    blocks.push_back(std::move(stats));

    // Without planned trainings this block is left out, so the result has three or four blocks and
    // the last runs are found at the end, not at a fixed index.
    if (!planned.empty()) {
        StatBlock up{tr("dog.upcoming", "Geplante Trainings"), {}};
        for (const Doc* t : planned) {
            // Trimming removes the joining space when the team name or the time is empty.
            const QString value = (QString::fromStdString(str(*t, "teamName")) + ' ' + QString::fromStdString(str(*t, "time"))).trimmed();
            up.rows.push_back({QString::fromStdString(str(*t, "date")), value});
        }
        blocks.push_back(std::move(up));
    }

    StatBlock last{tr("dog.last_runs", "Letzte Läufe"), {}};
    // The list is already newest first, so stopping at 15 drops the oldest runs.
    for (size_t i = 0; i < done.size() && i < 15; ++i) {
        const Doc& t = *done[i];
        QString value = QString::fromStdString(str(t, "teamName"));
        // The training's own distance, also for a dog taken out of it.
        if (const Doc* dist = field(t, "distKm"); dist && !dist->is_null()) {
            const QString n = units::unitN("dist", *dist, 1);
            value += dot + (n.isEmpty() ? QString() : n + ' ' + units::unitLabel("dist"));
        }
        last.rows.push_back({QString::fromStdString(str(t, "date")), value});
    }
    blocks.push_back(std::move(last));
    return blocks;
}

}  // namespace zelvori::dogs
