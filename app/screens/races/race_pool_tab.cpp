// The pool tab: the dogs earmarked for the race, ticked in and out by a
// manager, each with its race statistics; pool and start team reset together.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "kennel/kennel.h"
#include "races/race_stats.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/common/lazy_card_column.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace zelvori::screens {

namespace {

bool poolFrozen(const Doc& race) {
    const Doc* snap = field(race, "startSnapshot");
    return snap && !snap->is_null();
}

// The register's dogs ordered as the repository's `sorted` orders them (by
// name, case-blind, else by id), without copying their documents: the listing
// is made anew at every keystroke of the search.
std::vector<const DocMap::value_type*> poolDogsByName(const DocMap& dogs) {
    std::vector<std::pair<QString, const DocMap::value_type*>> keyed;
    keyed.reserve(dogs.size());
    for (const auto& entry : dogs) {
        const Doc* name = field(entry.second, "name");
        const std::string text = !name || name->is_null() ? std::string("null")
                                 : name->is_string()      ? name->get<std::string>()
                                                          : name->dump();
        keyed.emplace_back(QString::fromStdString(text).toLower(), &entry);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const DocMap::value_type*> out;
    out.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) out.push_back(entry);
    return out;
}

QString frozenNotice() {
    return zelvori::tr("ux.s072", "Das Rennen läuft oder ist beendet. Änderungen am Team nur noch über einen Dog Drop.");
}

}  // namespace

std::vector<QWidget*> RaceDetailScreen::_pool(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    if (!_repo) return out;
    const bool manager = mgr();

    // The button, the hint and the count of dogs not listed stay while they read the same.
    if (manager) {
        const bool armedNow = armed() == "poolReset";
        out.push_back(_row("poolReset", armedNow ? "armed" : "-", [this, &c, armedNow] {
            auto* reset = raceui::resetButton(zelvori::tr("race.reset_pool", "Pool zurücksetzen"), armedNow, c, "poolResetButton");
            connect(reset, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _poolReset(); });
            return reset;
        }));
    }
    out.push_back(_row("poolHint", "", [] {
        return raceui::lineMuted(zelvori::tr("race.pool_hint", "Hunde aus der bestehenden Hundeliste für dieses Rennen vormerken."),
                                "poolHint", true);
    }));

    // Kept across rebuilds, so typing goes on while the listing follows it.
    auto* search = static_cast<QLineEdit*>(_keep("poolSearch", [this, &c] {
        auto* e = new QLineEdit(poolSearch());
        e->setObjectName(QStringLiteral("poolSearch"));
        e->setPlaceholderText(zelvori::tr("br.search", "Hund suchen…"));
        e->addAction(zelvIcon("search", c.muted, 18), QLineEdit::LeadingPosition);
        e->setClearButtonEnabled(true);
        connect(e, &QLineEdit::textChanged, this, [this](const QString& text) {
            setPoolSearch(text);
            rebuild();
        });
        return e;
    }));
    out.push_back(search);

    std::set<std::string> inPool;
    for (const auto& [id, entry] : object(race, "pool").items()) inPool.insert(id);
    const QString query = poolSearch().trimmed().toLower();
    std::vector<std::string> members, others;
    for (const auto* entry : poolDogsByName(_repo->dogs())) {
        const auto& [id, dog] = *entry;
        if (kennel::dogIsOut(dog)) continue;
        const auto placed = _poolPlaced.find(id);
        const bool member = placed != _poolPlaced.end() ? placed->second : inPool.count(id) > 0;
        if (!query.isEmpty() && !member && !qs(str(dog, "name")).toLower().contains(query)) continue;
        (member ? members : others).push_back(id);
    }
    const std::size_t shown = std::min<std::size_t>(others.size(), query.isEmpty() ? 20 : 30);
    if (others.size() > shown) {
        const std::size_t more = others.size() - shown;
        out.push_back(_row("poolMore", std::to_string(more), [more] {
            return raceui::lineMuted(zelvori::trCount("pick.more_refine", static_cast<long long>(more), "{n} weitere – Suche eingrenzen"),
                                     "poolMore", true);
        }));
    }
    others.resize(shown);
    members.insert(members.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));

    std::vector<std::string> keys;
    keys.reserve(members.size());
    for (const std::string& id : members) {
        const bool ticked = inPool.count(id) > 0;
        const std::string key = "pool_" + id;
        _cardSigs[key] = Doc(_dogStatsSig(id) + (ticked ? "|in" : "|out") + (manager ? "|m" : "|-"));
        keys.push_back(key);
    }
    // A new search starts the list from its first batch again.
    LazyCardColumn* column = _cardColumn("poolCards");
    const bool newQuery = column->property("query").toString() != query;
    column->setProperty("query", query);
    column->setOrder(std::move(keys), std::exchange(_remakeCards, {}), newQuery);
    out.push_back(column);
    return out;
}

QWidget* RaceDetailScreen::_poolCard(const std::string& dogId, QWidget* parent) {
    const ZelvColors& c = ZelvColors::of(this);
    const Doc* race = _race();
    const bool ticked = race && field(object(*race, "pool"), dogId);
    const bool manager = mgr();
    const DocMap& dogs = _repo->dogs();
    auto found = dogs.find(dogId);
    const Doc dog = found != dogs.end() ? found->second : Doc::object();
    QString title = qs(str(dog, "name"));
    const Doc* gender = field(dog, "gender");
    if (gender && !gender->is_null() && !asText(*gender).empty()) title += QStringLiteral(" · ") + dogs::genderLabel(*gender);
    QFrame* card = _cardFrame(parent);
    card->setObjectName(QStringLiteral("poolCard"));
    auto* box = new QCheckBox(title, card);
    box->setObjectName(QStringLiteral("poolBox"));
    box->setProperty("dogId", qs(dogId));
    box->setChecked(ticked);
    box->setStyleSheet(QStringLiteral("QCheckBox { font-weight: 600; }"));
    box->setEnabled(manager);
    connect(box, &QCheckBox::clicked, this, [this, dogId](bool on) { [[maybe_unused]] auto t = _poolTick(dogId, on); });
    card->layout()->addWidget(box);
    card->layout()->addWidget(_dogStats(dogId, c, card));
    return card;
}

QCoro::Task<> RaceDetailScreen::_poolTick(std::string dogId, bool ticked) {
    QPointer<RaceDetailScreen> self(this);
    // The row stays where it is listed, under the pointer, instead of moving
    // between the members and the others.
    _poolPlaced.emplace(dogId, !ticked);
    const std::string uid = _repo ? _repo->uid() : std::string();
    const long long nowMs = zelvori::now().toMSecsSinceEpoch();
    // From the race as it stands after the question: entries that arrived meanwhile stay.
    // Named, not a temporary inside co_await: GCC 12 destroys such temporaries twice.
    std::function<Doc(const Doc&)> compute = [dogId, ticked, uid, nowMs](const Doc& race) -> Doc {
        Doc pool = object(race, "pool");
        std::optional<Doc> team;
        if (ticked) {
            Doc entry = Doc::object();
            entry["addedAt"] = nowMs;
            entry["addedBy"] = uid;
            pool[dogId] = std::move(entry);
        } else {
            pool.erase(dogId);
            // Before the freeze the dog leaves the start team with the pool; after it the team is history.
            if (!poolFrozen(race)) team = races::raceClearDog(races::raceTeamOf(race), dogId);
        }
        Doc fields = Doc::object();
        fields["pool"] = std::move(pool);
        if (team) fields["team"] = std::move(*team);
        return fields;
    };
    const bool written = co_await _change(std::move(compute));
    // A refusal leaves the box showing what is stored: its row is made anew.
    if (self && !written) {
        self->_remakeCards.insert("pool_" + dogId);
        self->rebuild();
    }
}

QCoro::Task<> RaceDetailScreen::_poolReset() {
    const Doc* shown = _race();
    if (!shown) co_return;
    if (poolFrozen(*shown)) {
        showToast(this, frozenNotice(), kDefaultBarMs);
        co_return;
    }
    QPointer<RaceDetailScreen> self(this);
    const bool ok = co_await _editOk();
    if (!self || !ok) co_return;
    if (armed() != "poolReset") {
        setArmed(std::string("poolReset"));
        co_return;
    }
    setArmed(std::nullopt);
    const Doc* race = _race();
    if (!race) co_return;
    // The race may have been frozen while the question was open.
    if (poolFrozen(*race)) {
        showToast(this, frozenNotice(), kDefaultBarMs);
        co_return;
    }
    Doc before = Doc::object();
    before["pool"] = object(*race, "pool").size();
    before["team"] = races::raceTeamEntries(*race).size();
    Doc fields = Doc::object();
    fields["pool"] = Doc::object();
    fields["team"] = races::raceTeamDefault();
    if (!_patch(fields)) co_return;
    Doc after = Doc::object();
    after["pool"] = 0;
    after["team"] = 0;
    if (_repo) races::raceLog(*_repo, _raceId, "poolReset", before, after);
    showToast(this, zelvori::tr("ux.s073", "Hunde-Pool und Team zurückgesetzt."), kDefaultBarMs);
}

}  // namespace zelvori::screens
