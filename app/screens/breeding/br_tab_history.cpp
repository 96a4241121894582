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
#include "screens/common/lazy_card_column.h"
#include "screens/dogs/dog_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/flow_layout.h"

namespace zelvori::screens {

namespace {

// Plain text, because names typed in by people pass through here and must not be read as markup.
// The label has no parent yet; the layout it is put into takes it over.
QLabel* brHistLabel(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Builds the card from its item alone; the screen pointer is used only when the button is clicked.
// A dog can carry both marks, as in "Ida ✝ 📤".
QWidget* brHistDogCard(const QPointer<BreedingScreen>& self, const std::string& dogId, const Doc& item) {
    const Doc& dog = item["dog"];
    QString name = qs(str(dog, "name"));
    if (pedigree::pedDeceased(dog)) name += QStringLiteral(" ✝");
    // Compared with the stored value, which is German in every display language, so this text must
    // not go through the translation.
    if (str(dog, "status") == "Abgegeben") name += QStringLiteral(" 📤");
    const std::string status = breeding::brBS(&dog);
    // A status without a label falls back to its raw key, so the chip still says something.
    auto* chip = new BrChip(breeding::brLabel(breeding::brBreedStatusLabels(), status).value_or(qs(status)), brStatusColor(status));

    auto* figures = new QWidget;
    figures->setObjectName(QStringLiteral("brHistFigures"));
    auto* flow = new FlowLayout(figures, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    // Adds one figure to the flow layout, so the figures wrap one by one on a narrow card. A count
    // of zero is shown like any other.
    auto fig = [&](const char* key, const char* fallback, long long n) {
        Doc p = Doc::object();
        p["p1"] = std::to_string(n);
        flow->addWidget(brHistLabel(zelvori::tr(key, fallback, p), "brHistFigure"));
    };
    fig("ux.wuerfe_9", "Würfe: {p1}", item["litters"].get<long long>());
    fig("ux.welpen_10", "Welpen: {p1}", item["pups"].get<long long>());
    fig("ux.deckungen_11", "Deckungen: {p1}", item["matings"].get<long long>());
    fig("ux.erfolgreiche_wuerfe_12", "erfolgreiche Würfe: {p1}", item["success"].get<long long>());
    fig("ux.nachkommen_13", "Nachkommen: {p1}", item["offspring"].get<long long>());
    // Left out for a dog without a dated litter, which then has five figures where others have
    // six.
    if (const std::string last = item["last"].get<std::string>(); !last.empty()) {
        Doc p = Doc::object();
        p["p1"] = BreedingScreen::_fd(last).toStdString();
        flow->addWidget(brHistLabel(zelvori::tr("ux.letzter_wurf_14", "letzter Wurf: {p1}", p), "brHistFigure"));
    }
    auto* open = BreedingScreen::_act(zelvori::tr("ux.hund_oeffnen_144", "Hund öffnen"), [self, dogId] {
        if (self) self->_openDog(dogId);
    });
    open->setObjectName(QStringLiteral("brActOpen"));
    auto* card = BreedingScreen::_item({open}, {figures}, chip, name, new DogAvatar(dog, 20));
    card->setObjectName(QStringLiteral("brHistDog"));
    card->setProperty("dogId", qs(dogId));
    return card;
}

// The heading is an entry of the lazy column like the cards, so it scrolls with them and keeps its
// place between dogs and litters.
QWidget* brHistLittersHeading() {
    auto* heading = brHistLabel(zelvori::tr("br.h.litters", "Würfe"), "brHistLittersHeading");
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    return heading;
}

// "t" and "s" are ready parameter sets for the two translated texts: p1 "Fee" and p2 "2" in "t"
// give the title "Fee · Wurf 2". The birth date takes the place that the status chip has on a
// dog's card.
QWidget* brHistLitterCard(const Doc& item) {
    auto* sub = brHistLabel(zelvori::tr("ux.lebend_geboren_16", "{p1} · lebend geboren: {p2}", item["s"]), "brHistLitterLine");
    sub->setWordWrap(true);
    auto* birthLabel = brHistLabel(BreedingScreen::_fd(item["birth"].get<std::string>()), "brHistLitterBirth");
    auto* card = BreedingScreen::_item({}, {sub}, birthLabel, zelvori::tr("ux.wurf_15", "{p1} · Wurf {p2}", item["t"]));
    card->setObjectName(QStringLiteral("brHistLitter"));
    return card;
}

}  // namespace

// Goes over the dogs twice, once for the rows to print and once for the cards, with the same
// figures behind both. Dogs, the litters' heading and litters share a single lazy column, told
// apart by their keys. That column must be the last row added, because it is fetched back below as
// the last one.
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
        // The cells must stay in the order of the column titles passed to _print below. A dog with
        // two litters, five living pups, no mating and one descendant gives name, 2, 5, 0, 1 and
        // the date of the last litter. Successful litters appear on the card but not in print.
        printRows.push_back({qs(str(*dog, "name")), QString::number(stats.litters.size()), QString::number(stats.livingPups),
                             QString::number(stats.matings.size()), QString::number(stats.offspring.size()),
                             BreedingScreen::_fd(stats.lastLitterBirth)});
        // Every printed cell goes into the signature, so a change to any of them makes the button
        // anew with fresh rows. Without this a kept button would print old figures.
        for (const auto& cell : printRows.back()) barSig << cell;
    }
    // The print button carries the rows it prints.
    rows.add("bar", std::move(barSig), [&] {
        // The click handler takes its own copy of the rows, as the local vector is gone by the
        // time the button is pressed.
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
    // Both lists have to be empty: a litter whose parents are known by name only shows up here
    // without any dog of the kennel.
    if (dogs.empty() && litters.empty())
        rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s070", "Noch keine Zuchtdaten.")); });

    // Every dog's card, the litters' heading and every litter's card from what it
    // shows; they are made as the view nears them and kept while they show the same.
    std::map<std::string, Doc>& items = screen._cardItems();
    // Also drops items left by an earlier pass, so a deleted record cannot be found under its old
    // key.
    items.clear();
    std::vector<std::string> order;
    // One place more than dogs and litters together, for the heading.
    order.reserve(dogs.size() + litters.size() + 1);
    for (const auto& [dogId, dog] : dogs) {
        const auto& stats = known.stats(dogId);
        Doc item = Doc::object();
        item["dog"] = *dog;
        item["litters"] = static_cast<long long>(stats.litters.size());
        item["pups"] = static_cast<long long>(stats.livingPups);
        item["matings"] = static_cast<long long>(stats.matings.size());
        item["success"] = static_cast<long long>(breeding::brSuccessfulLitters(stats));
        item["offspring"] = static_cast<long long>(stats.offspring.size());
        // Stored as the raw date; the card formats it and leaves the figure out when it is empty.
        item["last"] = stats.lastLitterBirth;
        // The prefix keeps dogs and litters apart in one map even if a dog and a litter had the
        // same id. The column's builder picks the kind of card by it.
        order.push_back("dog:" + dogId);
        items[order.back()] = std::move(item);
    }
    if (!litters.empty()) {
        order.push_back("littersHeading");
        // The heading shows nothing from its item, but needs one all the same, since the lookup
        // below returns null for a key that is not in the map.
        items[order.back()] = Doc::object();
    }
    for (const auto& [id, litter] : litters) {
        Doc t = Doc::object();
        // The litter's own dam name is passed along for a dam without a dog record, as with
        // "Wanda" from another kennel.
        t["p1"] = breeding::brDogName(data, str(*litter, "damId"), str(*litter, "damName"));
        t["p2"] = std::to_string(known.litterNo(id));
        Doc s = Doc::object();
        s["p1"] = breeding::brPair(data, *litter);
        const Doc* alive = field(*litter, "alive");
        const std::string a = alive ? asText(*alive) : std::string();
        // Only a missing or blank entry becomes a dash. A recorded "0" stays "0", as no living
        // pups is something other than not known.
        s["p2"] = a.empty() ? std::string("–") : a;
        Doc item = Doc::object();
        item["t"] = std::move(t);
        item["s"] = std::move(s);
        item["birth"] = str(*litter, "birth");
        order.push_back("litter:" + id);
        items[order.back()] = std::move(item);
    }
    rows.add("cards", {}, [&]() -> QWidget* {
        auto* column = new LazyCardColumn(
            screen.scrollArea(), 8, rows.spacing(),
            [self](const std::string& key) -> const Doc* {
                // The callback may be called after the screen has gone. While it exists, the item
                // is read from the screen's map on each call, so a kept column gets the values of
                // the latest pass.
                if (!self) return nullptr;
                const auto& all = self->_cardItems();
                const auto it = all.find(key);
                return it != all.end() ? &it->second : nullptr;
            },
            [self](const std::string& key, const Doc& item) -> QWidget* {
                if (self) self->_countRowMade();
                // rfind with position 0 matches only at the start of the key, and substr(4) cuts
                // off the prefix: "dog:abc" opens the dog "abc".
                if (key.rfind("dog:", 0) == 0) return brHistDogCard(self, key.substr(4), item);
                if (key.rfind("litter:", 0) == 0) return brHistLitterCard(item);
                // Whatever has neither prefix ends up as the heading, so a new kind of entry needs
                // its own branch above this line.
                return brHistLittersHeading();
            });
        column->setObjectName(QStringLiteral("brHistCards"));
        return column;
    });
    // Ordered once the column is in the page: its first cards are shown at once.
    QPointer<LazyCardColumn> column = qobject_cast<LazyCardColumn*>(rows.rows().back().first);
    // Moves the order out when it runs, so it can serve only once. If the column has been deleted
    // before then, nothing happens.
    screen._whenPlaced([column, order = std::move(order)]() mutable {
        if (column) column->setOrder(std::move(order));
    });
}

}  // namespace zelvori::screens
