// The breeding dogs tab: the kennel's dogs by breeding status, the status
// changed in place, and from each dog its documents, a health check and its page.

#include "breeding/br_docs.h"
#include "breeding/br_dog_lists.h"
#include "breeding/breeding.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/eliding_combo.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "pedigree/pedigree.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/br_dog_dialogs.h"
#include "screens/breeding/breeding_dialogs.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/breeding/breeding_widgets.h"
#include "screens/common/lazy_card_column.h"
#include "screens/dogs/dog_avatar.h"
#include "core/ui/flow_layout.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// Two collective choices followed by one entry per breeding status. The keys are handed on as they
// are to brBreedingDogs, so each key added here must be one that function understands.
breeding::BrLabels brDogFilters() {
    breeding::BrLabels out = {
        {"breeding", zelvori::tr("br.filter.breeding", "Zuchthunde (Kandidat, Freigabe, aktiv)")},
        {"all", zelvori::tr("br.filter.all", "Alle Hunde")},
    };
    for (auto& s : breeding::brBreedStatusLabels()) out.push_back(std::move(s));
    return out;
}

// Checks the right to edit at the moment of writing, as the card with the select may have been
// built earlier. An unknown dog or an unchanged status returns before the patch, so choosing the
// current entry again leaves updatedAt and updatedBy as they were.
void brSetBreedStatus(DogRepository& repo, const std::string& dogId, const std::string& status) {
    if (!breeding::brCanEdit(repo.membership())) return;
    const auto it = repo.dogs().find(dogId);
    if (it == repo.dogs().end() || breeding::brBS(&it->second) == status) return;
    // Holds just the status and its stamp, so the patch names no other field of the dog.
    Doc fields = Doc::object();
    fields["breedStatus"] = status;
    fields["updatedAt"] = isoInstant(zelvori::now());
    fields["updatedBy"] = repo.uid();
    repo.patch("dogs", dogId, fields);
}

// One dog's card from what it shows (`item`: the dog, its figures, its
// documents and whether the member may edit), made inside the column so that
// no part of it is styled twice.
QWidget* brDogCard(const QPointer<BreedingScreen>& self, QWidget* parent, const std::string& dogId, const Doc& item) {
    // The card is built from this document alone. The button callbacks outlive the call, so they
    // capture the guarded screen pointer and a copy of the id, never a reference into the item.
    const Doc& dog = item["dog"];
    const bool canEdit = item["edit"].get<bool>();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("brDogCard"));
    card->setProperty("card", true);
    card->setProperty("dogId", qs(dogId));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    col->addLayout(top);
    top->addWidget(new DogAvatar(dog, 20, card), 0, Qt::AlignVCenter);
    const QString name = qs(str(dog, "name")) + (pedigree::pedDeceased(dog) ? QStringLiteral(" ✝") : QString());
    auto* head = BreedingScreen::_itemTitle(name, card);
    top->addWidget(head, 1);

    const std::string status = breeding::brBS(&dog);
    const breeding::BrLabels statuses = breeding::brBreedStatusLabels();
    QWidget* trailing = nullptr;
    // Members who may edit get a select that writes at once; the others get a chip with the same
    // status.
    if (canEdit) {
        // An empty choice is dropped here, so clearing the select cannot write an empty breeding
        // status.
        auto* choice = new BrSelect(QString(), status, statuses, [self, dogId](const std::string& v) {
            if (self && !v.empty()) brSetBreedStatus(self->repo(), dogId, v);
        }, card);
        choice->setObjectName(QStringLiteral("brDogStatus"));
        fitComboToEntries(choice->box());
        // Inside a card's title row: no caption and no room below.
        if (auto* caption = choice->findChild<QLabel*>(QStringLiteral("brFieldLabel"))) caption->hide();
        choice->layout()->setContentsMargins(0, 0, 0, 0);
        trailing = choice;
    } else {
        // A status without a label is shown by its raw key, so the chip does not turn up blank.
        trailing = new BrChip(breeding::brLabel(statuses, status).value_or(qs(status)), brStatusColor(status), card);
    }
    top->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignRight);

    const Doc* gender = field(dog, "gender");
    QString sub = gender ? dogs::genderLabel(*gender) : QString();
    // Only the year is shown: a birth of "2021-05-03" adds " · 2021". A text shorter than four
    // characters adds nothing, which also covers a missing date.
    if (const std::string birth = str(dog, "birth"); birth.size() >= 4) sub += QStringLiteral(" · ") + qs(birth.substr(0, 4));
    auto* subLine = BreedingScreen::_muted(sub, card);
    subLine->setObjectName(QStringLiteral("brDogSub"));
    col->addWidget(subLine);
    Doc p = Doc::object();
    p["p1"] = std::to_string(item["litters"].get<int>());
    p["p2"] = std::to_string(item["matings"].get<int>());
    p["p3"] = std::to_string(item["offspring"].get<int>());
    auto* figures = new QLabel(zelvori::tr("ux.wuerfe_deckungen_nachkommen_4", "Würfe: {p1} · Deckungen: {p2} · Nachkommen: {p3}", p), card);
    figures->setObjectName(QStringLiteral("brDogFigures"));
    figures->setWordWrap(true);
    col->addWidget(figures);

    // The buttons sit in a flow layout so that they can wrap on a narrow card or with longer
    // translations.
    auto* row = new QWidget(card);
    row->setObjectName(QStringLiteral("brItemActions"));
    auto* flow = new FlowLayout(row, 4);
    flow->setContentsMargins(0, 4, 0, 0);
    col->addWidget(row);
    const int docCount = item["docs"].get<int>();
    Doc dp = Doc::object();
    // The brackets belong to the parameter and not to the translated text: three documents give "📎
    // Dokumente (3)", none gives plain "📎 Dokumente".
    dp["p1"] = docCount > 0 ? " (" + std::to_string(docCount) + ")" : std::string();
    auto* docs = BreedingScreen::_act(zelvori::tr("ux.dokumente_124", "📎 Dokumente{p1}", dp), [self, dogId] {
        if (self) [[maybe_unused]] auto t = brDocsDialog(self, &self->repo(), "dog", dogId);
    }, false, row);
    docs->setObjectName(QStringLiteral("brActDocs"));
    flow->addWidget(docs);
    auto* health = BreedingScreen::_act(zelvori::tr("ux.gesundheit_pruefen_125", "🩺 Gesundheit prüfen"), [self, dogId] {
        if (self) [[maybe_unused]] auto t = brHealthDialog(self, &self->repo(), dogId);
    }, false, row);
    health->setObjectName(QStringLiteral("brActHealth"));
    flow->addWidget(health);
    auto* open = BreedingScreen::_act(zelvori::tr("ux.hund_oeffnen_126", "Hund öffnen"), [self, dogId] {
        if (self) self->_openDog(dogId);
    }, false, row);
    open->setObjectName(QStringLiteral("brActOpen"));
    flow->addWidget(open);
    // Counted once for each card built, so a card that is kept does not raise the number.
    if (self) self->_countRowMade();
    return card;
}

}  // namespace

// Adds the filter bar, a notice when no dog matches, and the card column, in that order. What each
// card shows is first gathered into the screen's card items; the column looks it up there by dog
// id and builds cards from it on demand. The column must stay the last row added, because it is
// fetched back below as the last one.
void brTabDogs(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brDogsTab"));
    QPointer<BreedingScreen> self = &screen;
    const bool canEdit = screen.canEdit();

    // The select is filled with the current filter, so that value is the row's signature.
    rows.add("bar", screen.dogFilter(), [&]() -> QWidget* {
        auto* filter = brSelect(zelvori::tr("br.filter", "Filter"), screen.dogFilter(), brDogFilters(), [self](const std::string& v) {
            // An empty choice falls back to "breeding", so the tab always has a filter that
            // brDogFilters lists.
            if (self) self->setDogFilter(v.empty() ? std::string("breeding") : v);
        });
        filter->setObjectName(QStringLiteral("brDogFilter"));
        // As wide as its longest entry in the chosen language, not a width fitted to German.
        fitComboToEntries(filter->box());
        std::vector<QWidget*> bar = {filter};
        if (canEdit) {
            auto* exam = styledButton(zelvori::tr("ui.zuchtuntersuchung_6", "🩺 Zuchtuntersuchung"), kOutlined);
            exam->setObjectName(QStringLiteral("brExamButton"));
            QObject::connect(exam, &QPushButton::clicked, exam, [self] {
                if (self) [[maybe_unused]] auto t = brExamDialog(self, &self->repo());
            });
            bar.push_back(exam);
        }
        return BreedingScreen::_bar(bar);
    });

    const breeding::BrEntries dogs = breeding::brBreedingDogs(data, screen.dogFilter());
    // The card row is added even with no dogs, so the last row is the column in both cases.
    if (dogs.empty())
        rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s063", "Keine Hunde mit diesem Zuchtstatus.")); });
    // Every dog's figures and documents in one pass, not one scan of every record per dog.
    const breeding::BrFigures known(data);
    const auto docCounts = breeding::brDocCounts(data, "dog");
    // The map belongs to the screen, not to this call, because the column goes on reading it after
    // this function has returned.
    std::map<std::string, Doc>& items = screen._cardItems();
    // Cleared first, so dogs that the filter now leaves out do not stay behind as items.
    items.clear();
    std::vector<std::string> order;
    order.reserve(dogs.size());
    for (const auto& [id, dog] : dogs) {
        const breeding::BrDogStats& stats = known.stats(id);
        const auto counted = docCounts.find(id);
        // Cards are kept while their item is the same, so everything brDogCard shows has to be in
        // here. A value read from elsewhere could change without the card being made again.
        Doc item = Doc::object();
        item["dog"] = *dog;
        item["litters"] = static_cast<int>(stats.litters.size());
        item["matings"] = static_cast<int>(stats.matings.size());
        item["offspring"] = static_cast<int>(stats.offspring.size());
        // A dog missing from the counts has no documents and gets 0, which leaves the number off
        // its button.
        item["docs"] = counted != docCounts.end() ? counted->second : 0;
        item["edit"] = canEdit;
        items[id] = std::move(item);
        // Kept apart from the map, which sorts by id and would lose the order brBreedingDogs gave.
        order.push_back(id);
    }
    // The cards are made as the view nears them, and kept while their dog shows the same.
    rows.add("cards", {}, [&]() -> QWidget* {
        // The builder needs the column as the cards' parent, but it is passed to that column's own
        // constructor. It therefore captures this shared slot, which is filled right after
        // construction and before any order is set.
        auto made = std::make_shared<QPointer<LazyCardColumn>>();
        auto* column = new LazyCardColumn(
            screen.scrollArea(), 8, rows.spacing(),
            [self](const std::string& id) -> const Doc* {
                // Looked up anew on each call, so a kept column sees the items of the latest pass.
                // The returned pointer holds only until the map is cleared again; null means the
                // dog is no longer listed.
                if (!self) return nullptr;
                const auto& all = self->_cardItems();
                const auto it = all.find(id);
                return it != all.end() ? &it->second : nullptr;
            },
            [self, made](const std::string& id, const Doc& item) { return brDogCard(self, made->data(), id, item); });
        *made = column;
        column->setObjectName(QStringLiteral("brDogCards"));
        return column;
    });
    // Ordered once the column is in the page: its first cards are shown at once.
    QPointer<LazyCardColumn> column = qobject_cast<LazyCardColumn*>(rows.rows().back().first);
    // The lambda is mutable because it moves the order out, so it is good for one run only. The
    // column is held by a guarded pointer and skipped if it has gone by then.
    screen._whenPlaced([column, order = std::move(order)]() mutable {
        if (column) column->setOrder(std::move(order));
    });
}

}  // namespace zelvori::screens
