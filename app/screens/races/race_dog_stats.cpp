// The race statistics block on the dog cards of the pool and readiness tabs.

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/changes.h"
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

QLabel* statChip(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("chip", true);
    l->setContentsMargins(6, 1, 6, 1);
    l->setStyleSheet(QStringLiteral("font-size: 12px;"));
    return l;
}

// Fills the single placeholder "{p1}" of a translated text. The caller formats the value first:
// with the fallback "7 Tage: {p1} km" and the value "42" the chip reads "7 Tage: 42 km".
QString statParam(const char* key, const char* fallback, const QString& p1) {
    Doc params = Doc::object();
    params["p1"] = p1.toStdString();
    return zelvori::tr(key, fallback, params);
}

}  // namespace

// Empties the three maps together, because a stamp left behind would vouch for figures that are
// gone. _factsVersion is not set back, so the stamps handed out on the new day differ from those
// of the day before.
void RaceDetailScreen::_factsToday() {
    const std::string today = isoDay(zelvori::now().date());
    // The figures count days back from today: a new day makes them all anew.
    if (today != _factsDay) {
        _facts.clear();
        _factReaders.clear();
        _factStamps.clear();
        _factsDay = today;
    }
}

// Gives the number that stands for the dog's present figures without working them out, and hands
// out a fresh one if the dog has none. Numbers are not used twice: a dog that held 5 and was
// forgotten while the counter stood at 9 gets 10 next.
long long RaceDetailScreen::_factsStamp(const std::string& dogId) {
    _factsToday();
    auto it = _factStamps.find(dogId);
    if (it == _factStamps.end()) it = _factStamps.emplace(dogId, ++_factsVersion).first;
    return it->second;
}

// Works the figures out on first use and keeps them until _forgetFacts or a new day drops them.
// The returned reference points into _facts, so it must not be held across either.
const RaceDetailScreen::DogFacts& RaceDetailScreen::_factsOf(const std::string& dogId) {
    const QDateTime now = zelvori::now();
    // Has to run before the lookup: on a new day it empties _facts, and an iterator or entry found
    // earlier would be yesterday's.
    const long long stamp = _factsStamp(dogId);
    auto it = _facts.find(dogId);
    if (it != _facts.end()) return it->second;
    DogFacts facts;
    facts.version = stamp;
    if (_repo) {
        const DogRepository& repo = *_repo;
        const health::IdDocRefs runs = repo.trainingsOf(dogId);
        const health::IdDocRefs care = repo.forDogRefs("care", dogId);
        const health::IdDocRefs events = repo.forDogRefs("careEvents", dogId);
        const health::IdDocRefs observations = repo.forDogRefs("observations", dogId);
        const health::IdDocRefs records = repo.forDogRefs("raceDogs", dogId);
        const races::RaceStatsSource source = races::raceStatsSourceOf(repo.dogs(), repo.collection("races"), dogId, runs, care,
                                                                     events, observations, records);
        facts.stats = races::dogRaceStats(source, dogId, now);
        if (facts.stats) {
            // The history points at documents, so each id is found by comparing addresses with the
            // records read above. The outer loop runs over the history, which keeps its order in
            // historyIds.
            for (const Doc* record : facts.stats->history)
                for (const auto& [id, r] : records)
                    if (r == record) facts.historyIds.push_back(id);
            facts.stats->history.clear();  // pointers would outlive a reload
        }
        const std::pair<const char*, const health::IdDocRefs*> read[] = {
            {"trainings", &runs}, {"care", &care}, {"careEvents", &events}, {"observations", &observations}, {"raceDogs", &records}};
        // Notes which dogs read which document, even when no statistics came out. A training
        // shared by dogs A and B lists both once both are worked out, so a later change to it, or
        // its removal, reaches both through _forgetFacts.
        for (const auto& [coll, refs] : read)
            for (const auto& [id, doc] : *refs) _factReaders[coll][id].insert(dogId);
    }
    return _facts.emplace(dogId, std::move(facts)).first->second;
}

// Drops the figures that a change makes stale and returns the dogs concerned. No value means that
// all dogs were dropped; an empty set means that none was touched.
std::optional<std::set<std::string>> RaceDetailScreen::_forgetFacts(const Changes& what) {
    auto forgetAll = [this]() -> std::optional<std::set<std::string>> {
        _facts.clear();
        _factReaders.clear();
        _factStamps.clear();
        return std::nullopt;
    };
    if (what.all) return forgetAll();
    std::set<std::string> dogs;
    if (what.touches("dogs")) {
        const auto* ids = what.idsOf("dogs");
        // Without a list of ids there is no telling which dogs changed, so everything goes.
        if (!ids) return forgetAll();
        dogs.insert(ids->begin(), ids->end());
    }
    for (const char* coll : {"trainings", "care", "careEvents", "observations", "raceDogs"}) {
        if (!what.touches(coll)) continue;
        const auto* ids = what.idsOf(coll);
        if (!ids || !_repo) return forgetAll();
        const DocMap& docs = _repo->collection(coll);
        auto& readers = _factReaders[coll];
        // Both sides of a change count. If a training is moved from dog A to dog B, its readers
        // still name A and the document now names B, and both lose their figures.
        for (const std::string& id : *ids) {
            // The dogs it counted for before, and those it names now.
            if (auto r = readers.find(id); r != readers.end()) {
                dogs.insert(r->second.begin(), r->second.end());
                // The entry can go because all dogs in it lose their figures below. _factsOf
                // enters them again if they still read the document.
                readers.erase(r);
            }
            auto d = docs.find(id);
            // A removed document names no dogs any more; its former readers were already gathered
            // above.
            if (d == docs.end()) continue;
            // A training lists several dogs in "dogIds", while the other four collections name a
            // single one in "dogId".
            if (std::string_view(coll) == "trainings") {
                for (const Doc& dog : list(d->second, "dogIds"))
                    if (dog.is_string()) dogs.insert(dog.get<std::string>());
            } else {
                dogs.insert(str(d->second, "dogId"));
            }
        }
    }
    // Figures and stamp go together. If the stamp stayed, _dogStatsSig would return the same text
    // and the change would not show in it.
    for (const std::string& dog : dogs) {
        _facts.erase(dog);
        _factStamps.erase(dog);
    }
    return dogs;
}

// Builds a text from what the dog's block depends on, so that a change there gives a different
// text. It also notes the dog in _shownDogs.
std::string RaceDetailScreen::_dogStatsSig(const std::string& dogId) {
    _shownDogs.insert(dogId);
    // The stamp stands for the figures until the dog's change drops them: they
    // are worked out only for the cards that are made.
    std::string sig = std::to_string(_factsStamp(dogId));
    if (!_repo || !_repo->dogs().count(dogId)) return sig;
    const health::AmpelResult& light = _repo->light(dogId);
    sig += '|';
    sig += std::to_string(static_cast<int>(light.level));
    sig += light.texts.join(QStringLiteral("·")).toStdString();
    // The history counts only while it is unfolded. In that case the figures have to be worked out
    // here after all, since the ids of the history lines come from them.
    if (cardOpen("hist_" + dogId)) {
        const DogFacts& facts = _factsOf(dogId);
        // The history lines read the races' names, dates and states.
        const DocMap& records = _repo->collection("raceDogs");
        const DocMap& allRaces = _repo->collection("races");
        // Marks the unfolded state by itself, so opening an empty history changes the text too.
        sig += "|h";
        for (const std::string& id : facts.historyIds) {
            auto record = records.find(id);
            if (record == records.end()) continue;
            const std::string raceId = str(record->second, "raceId");
            // Noted before the lookup, so a race that is not there yet is remembered as well.
            _historyRaces.insert(raceId);
            auto race = allRaces.find(raceId);
            // The whole race goes in, so an edit to it changes the text. A missing race leaves
            // "-", which gives way to the content once the race arrives.
            sig += race == allRaces.end() ? std::string("-") : race->second.dump();
        }
    }
    return sig;
}

// Draws the figures of _factsOf as chips and lines, followed by the foldable history. The caller
// gets a widget in every case; without a repository or statistics it is an empty block.
QWidget* RaceDetailScreen::_dogStats(const std::string& dogId, const ZelvColors& c, QWidget* parent) {
    // Every widget is made inside its parent: one moved later takes the style sheets anew.
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("dogStats"));
    if (!_repo) return block;
    const DogFacts& facts = _factsOf(dogId);
    if (!facts.stats) return block;
    // Points into the cached entry, so nothing further down may drop this dog's facts.
    const races::DogRaceStats* stats = &*facts.stats;
    const DocMap& raceDogs = _repo->collection("raceDogs");
    const DocMap& allRaces = _repo->collection("races");
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 2, 0, 0);
    col->setSpacing(3);

    auto* chips = new QWidget(block);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    chipRow->addWidget(statChip(statParam("ux.7_tage_km_60", "7 Tage: {p1} km", races::kmWhole(stats->km7)), "statKm7", chips));
    chipRow->addWidget(statChip(statParam("ux.30_tage_km_61", "30 Tage: {p1} km", races::kmWhole(stats->km30)), "statKm30", chips));
    chipRow->addWidget(statChip(statParam("ux.saison_km_62", "Saison: {p1} km", races::kmWhole(stats->kmSeason)), "statSeason", chips));
    // The age is optional, and its chip is left out when there is none.
    if (stats->age)
        chipRow->addWidget(statChip(zelvori::trCount("ux.jahre_63", *stats->age, "{p1} Jahre", Doc{{"p1", *stats->age}}), "statAge", chips));
    chipRow->addStretch();
    col->addWidget(chips);

    const health::AmpelResult& light = _repo->light(dogId);
    // The first line holds mark, label and the reasons, joined with "·"; the medicines follow on a
    // second line of the same label.
    QString status = races::ampelMark(light.level) + QLatin1Char(' ') + light.label();
    if (!light.texts.isEmpty()) status += QStringLiteral(" · ") + light.texts.join(QStringLiteral(" · "));
    if (!stats->meds.isEmpty()) status += QStringLiteral("\n💊 ") + stats->meds.join(QStringLiteral(", "));
    col->addWidget(raceui::lineMuted(status, "statAmpel", true, block));
    col->addWidget(raceui::lineMuted(races::lastRunText(*stats), "statLastRun", true, block));

    const Doc& dog = _repo->dogs().at(dogId);
    if (const Doc* w = field(dog, "weight"); w && !w->is_null() && !asText(*w).empty())
        col->addWidget(raceui::lineMuted(statParam("ux.gewicht_kg_65", "Gewicht: {p1} kg", qs(asText(*w))), "statWeight", true, block));
    if (!stats->warnings.isEmpty()) {
        auto* warn = raceui::lineText(statParam("ux.warnung_66", "Warnung: {p1}", stats->warnings.join(QStringLiteral(", "))), "statWarn", block);
        warn->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.danger.name()));
        col->addWidget(warn);
    }
    if (!stats->preferredPosition.empty())
        col->addWidget(raceui::lineMuted(statParam("ux.bevorzugte_position_67", "Bevorzugte Position: {p1}",
                                               qs(races::racePosLabel(stats->preferredPosition))),
                                     "statPreferred", true, block));

    // The same key as in _dogStatsSig, so folding the history in or out also changes the
    // signature.
    const std::string key = "hist_" + dogId;
    const bool open = cardOpen(key);
    auto* toggle = new QPushButton((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                                   zelvori::tr("race.history", "Rennhistorie"), block);
    toggle->setObjectName(QStringLiteral("historyToggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; font-size: 12px; "
                                         "font-weight: 600; color: %1; }")
                              .arg(c.accent2.name()));
    // `open` is the state this block was built with, and a click asks for its opposite. The arrow
    // and the lines do not change here; they follow when the block is built again.
    connect(toggle, &QPushButton::clicked, this, [this, key, open] { setCardOpen(key, !open); });
    col->addWidget(toggle, 0, Qt::AlignLeft);
    if (open) {
        if (facts.historyIds.empty())
            col->addWidget(raceui::lineMuted(zelvori::tr("race.no_history", "Noch keine Rennen gestartet."), "statHistory", true, block));
        // The records are looked up by id each time, as no pointers are kept. One that has been
        // removed since is passed over, just as in _dogStatsSig.
        for (const std::string& id : facts.historyIds) {
            auto record = raceDogs.find(id);
            if (record == raceDogs.end()) continue;
            auto* line = raceui::lineText(races::_histLine(record->second, allRaces), "statHistory", block);
            line->setStyleSheet(QStringLiteral("font-size: 12px;"));
            col->addWidget(line);
        }
    }
    return block;
}

}  // namespace zelvori::screens
