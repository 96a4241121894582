// The breeding history tab: every dog that ever took part in breeding, dead
// and given-away ones included, with its figures, then every litter. Only reads.

#include "breeding/br_docs.h"
#include "breeding/br_dog_lists.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "pedigree/pedigree.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/breeding/breeding_widgets.h"
#include "screens/dogs/dog_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/flow_layout.h"

namespace zelvori::screens {

namespace {

QLabel* brHistLabel(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

struct BrHistRow {
    QString name;
    breeding::BrDogStats stats;
};

}  // namespace

void brTabHistory(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brHistoryTab"));
    QPointer<BreedingScreen> self = &screen;

    const breeding::BrEntries dogs = breeding::brHistoryDogs(data);
    const breeding::BrEntries litters = breeding::brLittersByBirth(data);
    // Every dog's figures and litter's number in one pass, not one scan of every record per dog.
    const breeding::BrFigures known(data);
    std::vector<QStringList> printRows;
    RowSig barSig;
    for (const auto& [id, dog] : dogs) {
        const auto& stats = known.stats(id);
        printRows.push_back({qs(str(*dog, "name")), QString::number(stats.litters.size()), QString::number(stats.livingPups),
                             QString::number(stats.matings.size()), QString::number(stats.offspring.size()),
                             BreedingScreen::_fd(stats.lastLitterBirth)});
        for (const auto& cell : printRows.back()) barSig << cell;
    }
    // The print button carries the rows it prints.
    rows.add("bar", std::move(barSig), [&] {
        return BreedingScreen::_bar({BreedingScreen::_printBtn([self, printRows] {
            if (!self) return;
            [[maybe_unused]] auto t = self->_print(
                zelvori::tr("br.t.history", "Zuchthistorie"),
                {zelvori::tr("field.name", "Name"), zelvori::tr("br.t.litters", "Würfe"), zelvori::tr("br.t.pups", "Welpen"),
                 zelvori::tr("br.t.matings", "Deckungen"), zelvori::tr("br.h.offspring", "Nachkommen"),
                 zelvori::tr("br.h.last", "letzter Wurf")},
                printRows);
        })});
    });
    rows.add("note", {}, [] {
        return BreedingScreen::_muted(zelvori::tr(
            "ux.s069", "Zuchtdaten bleiben erhalten – auch wenn ein Hund abgegeben wurde, verstorben ist oder aus der Zucht genommen wurde."));
    });
    if (dogs.empty() && litters.empty())
        rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s070", "Noch keine Zuchtdaten.")); });

    const breeding::BrLabels statuses = breeding::brBreedStatusLabels();
    for (std::size_t i = 0; i < dogs.size(); ++i) {
        const std::string dogId = dogs[i].first;
        const Doc* dog = dogs[i].second;
        const auto& stats = known.stats(dogId);
        RowSig sig;
        sig << dog << stats.litters.size() << stats.livingPups << stats.matings.size() << breeding::brSuccessfulLitters(stats)
            << stats.offspring.size() << stats.lastLitterBirth;
        rows.add("dog:" + dogId, std::move(sig), [&]() -> QWidget* {
            QString name = qs(str(*dog, "name"));
            if (pedigree::pedDeceased(*dog)) name += QStringLiteral(" ✝");
            if (str(*dog, "status") == "Abgegeben") name += QStringLiteral(" 📤");
            const std::string status = breeding::brBS(dog);
            auto* chip = new BrChip(breeding::brLabel(statuses, status).value_or(qs(status)), brStatusColor(status));

            auto* figures = new QWidget;
            figures->setObjectName(QStringLiteral("brHistFigures"));
            auto* flow = new FlowLayout(figures, 12);
            flow->setContentsMargins(0, 0, 0, 0);
            auto fig = [&](const char* key, const char* fallback, long long n) {
                Doc p = Doc::object();
                p["p1"] = std::to_string(n);
                flow->addWidget(brHistLabel(zelvori::tr(key, fallback, p), "brHistFigure"));
            };
            fig("ux.wuerfe_9", "Würfe: {p1}", static_cast<long long>(stats.litters.size()));
            fig("ux.welpen_10", "Welpen: {p1}", stats.livingPups);
            fig("ux.deckungen_11", "Deckungen: {p1}", static_cast<long long>(stats.matings.size()));
            fig("ux.erfolgreiche_wuerfe_12", "erfolgreiche Würfe: {p1}", breeding::brSuccessfulLitters(stats));
            fig("ux.nachkommen_13", "Nachkommen: {p1}", static_cast<long long>(stats.offspring.size()));
            if (!stats.lastLitterBirth.empty()) {
                Doc p = Doc::object();
                p["p1"] = BreedingScreen::_fd(stats.lastLitterBirth).toStdString();
                flow->addWidget(brHistLabel(zelvori::tr("ux.letzter_wurf_14", "letzter Wurf: {p1}", p), "brHistFigure"));
            }
            auto* open = BreedingScreen::_act(zelvori::tr("ux.hund_oeffnen_144", "Hund öffnen"), [self, dogId] {
                if (self) self->_openDog(dogId);
            });
            open->setObjectName(QStringLiteral("brActOpen"));
            auto* item = BreedingScreen::_item({open}, {figures}, chip, name, new DogAvatar(*dog, 20));
            item->setObjectName(QStringLiteral("brHistDog"));
            item->setProperty("dogId", qs(dogId));
            return item;
        });
    }

    if (!litters.empty()) {
        rows.add("littersHeading", {}, [] {
            auto* heading = brHistLabel(zelvori::tr("br.h.litters", "Würfe"), "brHistLittersHeading");
            QFont f = heading->font();
            f.setPixelSize(16);
            f.setBold(true);
            heading->setFont(f);
            return heading;
        });
    }
    for (const auto& [id, litter] : litters) {
        Doc t = Doc::object();
        t["p1"] = breeding::brDogName(data, str(*litter, "damId"), str(*litter, "damName"));
        t["p2"] = std::to_string(known.litterNo(id));
        Doc s = Doc::object();
        s["p1"] = breeding::brPair(data, *litter);
        const Doc* alive = field(*litter, "alive");
        const std::string a = alive ? asText(*alive) : std::string();
        s["p2"] = a.empty() ? std::string("–") : a;
        const std::string birth = str(*litter, "birth");
        RowSig sig;
        sig << t << s << birth;
        rows.add("litter:" + id, std::move(sig), [&]() -> QWidget* {
            auto* sub = brHistLabel(zelvori::tr("ux.lebend_geboren_16", "{p1} · lebend geboren: {p2}", s), "brHistLitterLine");
            sub->setWordWrap(true);
            auto* birthLabel = brHistLabel(BreedingScreen::_fd(birth), "brHistLitterBirth");
            auto* item = BreedingScreen::_item({}, {sub}, birthLabel, zelvori::tr("ux.wurf_15", "{p1} · Wurf {p2}", t));
            item->setObjectName(QStringLiteral("brHistLitter"));
            return item;
        });
    }
}

}  // namespace zelvori::screens
