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
#include "screens/dogs/dog_avatar.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

breeding::BrLabels brDogFilters() {
    breeding::BrLabels out = {
        {"breeding", zelvori::tr("br.filter.breeding", "Zuchthunde (Kandidat, Freigabe, aktiv)")},
        {"all", zelvori::tr("br.filter.all", "Alle Hunde")},
    };
    for (auto& s : breeding::brBreedStatusLabels()) out.push_back(std::move(s));
    return out;
}

void brSetBreedStatus(DogRepository& repo, const std::string& dogId, const std::string& status) {
    if (!breeding::brCanEdit(repo.membership())) return;
    const auto it = repo.dogs().find(dogId);
    if (it == repo.dogs().end() || breeding::brBS(&it->second) == status) return;
    Doc fields = Doc::object();
    fields["breedStatus"] = status;
    fields["updatedAt"] = isoInstant(zelvori::now());
    fields["updatedBy"] = repo.uid();
    repo.patch("dogs", dogId, fields);
}

}  // namespace

void brTabDogs(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brDogsTab"));
    QPointer<BreedingScreen> self = &screen;
    const bool canEdit = screen.canEdit();

    rows.add("bar", screen.dogFilter(), [&]() -> QWidget* {
        auto* filter = brSelect(zelvori::tr("br.filter", "Filter"), screen.dogFilter(), brDogFilters(), [self](const std::string& v) {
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
    if (dogs.empty())
        rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s063", "Keine Hunde mit diesem Zuchtstatus.")); });
    const breeding::BrLabels statuses = breeding::brBreedStatusLabels();
    // Every dog's figures and documents in one pass, not one scan of every record per dog.
    const breeding::BrFigures known(data);
    const auto docCounts = breeding::brDocCounts(data, "dog");
    for (const auto& [id, dog] : dogs) {
        const std::string dogId = id;
        const breeding::BrDogStats& stats = known.stats(dogId);
        const auto counted = docCounts.find(dogId);
        const int docCount = counted != docCounts.end() ? counted->second : 0;
        RowSig sig;
        sig << dog << stats.litters.size() << stats.matings.size() << stats.offspring.size() << docCount;
        rows.add(dogId, std::move(sig), [&]() -> QWidget* {
            const std::string status = breeding::brBS(dog);
            QWidget* trailing = nullptr;
            if (canEdit) {
                auto* choice = brSelect(QString(), status, statuses, [self, dogId](const std::string& v) {
                    if (self && !v.empty()) brSetBreedStatus(self->repo(), dogId, v);
                });
                choice->setObjectName(QStringLiteral("brDogStatus"));
                fitComboToEntries(choice->box());
                // Inside a card's title row: no caption and no room below.
                if (auto* caption = choice->findChild<QLabel*>(QStringLiteral("brFieldLabel"))) caption->hide();
                choice->layout()->setContentsMargins(0, 0, 0, 0);
                trailing = choice;
            } else {
                trailing = new BrChip(breeding::brLabel(statuses, status).value_or(qs(status)), brStatusColor(status));
            }

            const Doc* gender = field(*dog, "gender");
            QString sub = gender ? dogs::genderLabel(*gender) : QString();
            if (const std::string birth = str(*dog, "birth"); birth.size() >= 4) sub += QStringLiteral(" · ") + qs(birth.substr(0, 4));
            auto* subLine = BreedingScreen::_muted(sub);
            subLine->setObjectName(QStringLiteral("brDogSub"));
            Doc p = Doc::object();
            p["p1"] = std::to_string(stats.litters.size());
            p["p2"] = std::to_string(stats.matings.size());
            p["p3"] = std::to_string(stats.offspring.size());
            auto* figures = new QLabel(zelvori::tr("ux.wuerfe_deckungen_nachkommen_4", "Würfe: {p1} · Deckungen: {p2} · Nachkommen: {p3}", p));
            figures->setObjectName(QStringLiteral("brDogFigures"));
            figures->setWordWrap(true);

            Doc dp = Doc::object();
            dp["p1"] = docCount > 0 ? " (" + std::to_string(docCount) + ")" : std::string();
            auto* docs = BreedingScreen::_act(zelvori::tr("ux.dokumente_124", "📎 Dokumente{p1}", dp), [self, dogId] {
                if (self) [[maybe_unused]] auto t = brDocsDialog(self, &self->repo(), "dog", dogId);
            });
            docs->setObjectName(QStringLiteral("brActDocs"));
            auto* health = BreedingScreen::_act(zelvori::tr("ux.gesundheit_pruefen_125", "🩺 Gesundheit prüfen"), [self, dogId] {
                if (self) [[maybe_unused]] auto t = brHealthDialog(self, &self->repo(), dogId);
            });
            health->setObjectName(QStringLiteral("brActHealth"));
            auto* open = BreedingScreen::_act(zelvori::tr("ux.hund_oeffnen_126", "Hund öffnen"), [self, dogId] {
                if (self) self->_openDog(dogId);
            });
            open->setObjectName(QStringLiteral("brActOpen"));

            const QString name = qs(str(*dog, "name")) + (pedigree::pedDeceased(*dog) ? QStringLiteral(" ✝") : QString());
            auto* item = BreedingScreen::_item({docs, health, open}, {subLine, figures}, trailing, name, new DogAvatar(*dog, 20));
            item->setObjectName(QStringLiteral("brDogCard"));
            item->setProperty("dogId", qs(dogId));
            return item;
        });
    }
}

}  // namespace zelvori::screens
