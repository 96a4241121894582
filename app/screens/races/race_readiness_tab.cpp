// The readiness tab: per pool dog its race statistics, a readiness status and
// a note, stored in the race's `readiness` map. Changeable before, during and
// after the race.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_stats.h"
#include "screens/common/lazy_card_column.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"
#include "screens/races/race_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Reads a field of a readiness entry as text. A missing field and a null both give an empty
// string, which the status list shows as "–" and the note field as blank.
std::string readinessText(const Doc& entry, const char* key) {
    const Doc* v = field(entry, key);
    return v && !v->is_null() ? asText(*v) : std::string();
}

}  // namespace

// Copies the whole readiness map, lets `change` edit the one dog's entry and patches the map back.
// `change` gets the stored entry, so fields it does not touch survive: a new status keeps the
// note, and a note keeps `setBy` and `setAt`. It writes through `_patch` directly, so a finished
// race brings up no question.
void RaceDetailScreen::_setReadiness(const std::string& dogId, const std::function<void(Doc& entry)>& change) {
    // From the race as it stands now: entries of other dogs that arrived meanwhile stay.
    const Doc* race = _race();
    if (!race) {
        showToast(this, zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), kDefaultBarMs);
        return;
    }
    Doc map = object(*race, "readiness");
    Doc entry = object(map, dogId);
    change(entry);
    map[dogId] = std::move(entry);
    Doc fields = Doc::object();
    fields["readiness"] = std::move(map);
    _patch(fields);
}

// Builds one dog's card from its stored entry. `_repo` is dereferenced at once and must be set.
QWidget* RaceDetailScreen::_readinessCard(const std::string& dogId, const Doc& entry, const ZelvColors& c, bool manager,
                                          QWidget* parent) {
    const DogRepository& repo = *_repo;
    const std::pair<const char*, QString> statuses[] = {
        {"", QStringLiteral("–")},
        {"READY", zelvori::tr("rd.READY", "Bereit")},
        {"CHECK", zelvori::tr("rd.CHECK", "Prüfen")},
        {"NOT_AVAILABLE", zelvori::tr("rd.NOT_AVAILABLE", "Nicht verfügbar")},
    };
    // Made inside the card: a widget moved in later takes the style sheets anew.
    QFrame* card = _cardFrame(parent);
    card->setObjectName(QStringLiteral("readinessCard"));
    std::vector<QWidget*> parts;
    parts.push_back(raceui::lineBold(qs(repo.nameOf(dogId)), "readinessName", card));
    parts.push_back(_dogStats(dogId, c, card));

    auto* caption = raceui::lineMuted(zelvori::tr("race.readiness_status", "Status setzen"), "readinessStatusLabel", true, card);
    parts.push_back(caption);
    auto* status = new QComboBox(card);
    status->setObjectName(QStringLiteral("readinessStatus"));
    status->setProperty("dogId", qs(dogId));
    raceui::guardWheel(status);
    for (const auto& [value, label] : statuses) status->addItem(label, QString::fromLatin1(value));
    // "READY" is found at index 1 and a missing status, read as "", at 0. `findData` gives -1 for
    // a value not in the list, which is raised to 0, so it shows as "–" and stays stored until
    // somebody chooses.
    status->setCurrentIndex(std::max(0, status->findData(qs(readinessText(entry, "status")))));
    status->setEnabled(manager);
    // `activated` fires on a user's choice and not on the `setCurrentIndex` above, so building a
    // card writes nothing.
    connect(status, &QComboBox::activated, this, [this, status, dogId](int index) {
        const std::string value = status->itemData(index).toString().toStdString();
        const std::string uid = _repo ? _repo->uid() : std::string();
        const long long at = zelvori::now().toMSecsSinceEpoch();
        // The change runs before `_setReadiness` returns, so capturing the locals by reference is
        // enough.
        _setReadiness(dogId, [&](Doc& e) {
            e["status"] = value;
            e["setBy"] = uid;
            e["setAt"] = at;
        });
    });
    parts.push_back(status);

    // Kept across rebuilds, so a note being typed survives a synchronisation.
    const QString note = qs(readinessText(entry, "note"));
    // Held by the field beyond this call, so the dog id is captured by value.
    SaveOnBlurField::Save save = [this, dogId](const QString& text) {
        const std::string t = text.toStdString();
        _setReadiness(dogId, [&t](Doc& e) { e["note"] = t; });
    };
    // The maker runs only if no field is kept under this key. A kept one comes from an earlier
    // card and moves into this one when it is added to the layout below.
    auto* field = static_cast<SaveOnBlurField*>(_keep("rn_" + dogId, [&] {
        auto* f = new SaveOnBlurField(note, zelvori::tr("br.notes", "Notizen"), save, manager, card);
        f->setProperty("storedNote", note);
        return f;
    }));
    // A note changed elsewhere shows when the field holds no typing of its own.
    if (!field->edit()->hasFocus() && field->edit()->text() == field->property("storedNote").toString())
        field->edit()->setText(note);
    // Has to come after the comparison, which needs the note of the previous build. The callback
    // is renewed as well, since a kept field still holds the earlier one.
    field->setProperty("storedNote", note);
    field->setInitial(note);
    field->setSave(save);
    field->setFieldEnabled(manager);
    field->edit()->setObjectName(QStringLiteral("readinessNote"));
    field->edit()->setProperty("dogId", qs(dogId));
    parts.push_back(field);

    for (QWidget* w : parts) card->layout()->addWidget(w);
    return card;
}

std::vector<QWidget*> RaceDetailScreen::_readiness(const Doc& race, const ZelvColors& /*colors*/) {
    std::vector<QWidget*> out;
    if (!_repo) return out;
    DogRepository& repo = *_repo;
    const std::vector<std::string> poolIds = races::racePoolByName(race, [&repo](const std::string& id) { return repo.nameOf(id); });
    if (poolIds.empty()) {
        auto* empty = raceui::muted(zelvori::tr("race.pool_empty", "Noch keine Hunde im Pool für dieses Rennen."), "readinessEmpty");
        empty->setAlignment(Qt::AlignCenter);
        out.push_back(empty);
        return out;
    }
    const bool manager = mgr();
    const Doc& stored = object(race, "readiness");
    std::vector<std::string> keys;
    keys.reserve(poolIds.size());
    for (const std::string& dogId : poolIds) {
        const std::string key = "rd_" + dogId;
        // Statistics, stored entry and role all go into the signature, so a change in one of them
        // alters it. The signatures are set before `setOrder` hands the column its keys.
        _cardSigs[key] = Doc(_dogStatsSig(dogId) + "|" + object(stored, dogId).dump() + (manager ? "|m" : "|-"));
        keys.push_back(key);
    }
    LazyCardColumn* column = _cardColumn("readinessCards");
    column->setOrder(std::move(keys));
    // The notes of the cards made so far stay with them, typing and all.
    for (std::size_t i = 0; i < column->madeCount(); ++i) _claimed.insert("rn_" + column->ids()[i].substr(3));
    out.push_back(column);
    return out;
}

}  // namespace zelvori::screens
