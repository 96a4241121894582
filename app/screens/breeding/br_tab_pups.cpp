// The pups tab: the pups of all litters or of one, each with its litter,
// last weight and link to the dog it became.

#include "breeding/br_docs.h"
#include "breeding/br_pups.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/breeding/breeding_widgets.h"
#include "screens/breeding/pup_dialog.h"
#include "screens/dogs/dog_avatar.h"

#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace zelvori::screens {

namespace {

// A pup's place in the list, read once: the sort compares each pup many times.
struct PupsSortKey {
    // Litters are compared by this id, not by their label, so "L1" named Z-Wurf comes before "L2"
    // named A-Wurf.
    std::string litterId;
    std::string tempId;
    bool numbered = false;  // the temporary id ends in digits
    QString head;           // what comes before them
    QString digits;         // them, without leading zeros
    // The id is a copy, but the pointer borrows the pup from the data the key was made from. That
    // data must stay alive and unchanged while the key or the moved-out entry is in use.
    std::pair<std::string, const Doc*> entry;
};

// Splits a temporary id at its final run of digits: "W-010" gives head "W-" and digits "10", and
// "W-000" keeps a single "0". An id without digits at its end stays unnumbered and is later
// compared as plain text.
PupsSortKey pupsSortKey(const std::string& id, const Doc& pup) {
    // Compiled on the first call and shared afterwards, since this runs once per listed pup.
    static const QRegularExpression tail(QStringLiteral("(\\d+)$"));
    // Stores the address of the caller's pup, so a temporary must not be passed in.
    PupsSortKey k{textOf(pup, "litterId"), textOf(pup, "tempId"), false, {}, {}, {id, &pup}};
    const QString q = QString::fromStdString(k.tempId);
    const auto m = tail.match(q);
    if (m.hasMatch()) {
        k.numbered = true;
        // The search takes the leftmost match that reaches the end, so the whole final run is
        // captured: "3-10" gives head "3-" and digits "10".
        k.head = q.left(m.capturedStart());
        k.digits = m.captured(1);
        while (k.digits.size() > 1 && k.digits.startsWith(u'0')) k.digits.remove(0, 1);
    }
    return k;
}

// By litter, then natural order of temporary ids: "W-2" before "W-10" when only the final number differs.
bool pupsCmpLess(const PupsSortKey& a, const PupsSortKey& b) {
    if (a.litterId != b.litterId) return a.litterId < b.litterId;
    if (a.numbered && b.numbered && a.head == b.head) {
        // Digit runs longer than any number compare by length, then as text.
        if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size();
        // With equal length and no leading zeros, text order is number order. "W-2" and "W-02"
        // both have the digits "2", so neither is less than the other.
        return a.digits < b.digits;
    }
    return a.tempId < b.tempId;
}

}  // namespace

// Filters and sorts the pups, then adds the litter choice, the button bar and one card per pup to
// rows. Each row has a key, a signature of values it depends on and a builder. Most builders
// borrow locals by reference, so they may run only while those locals exist; the click handlers
// inside them run later and hold copies.
void brTabPups(BreedingScreen& screen, const breeding::BrData& data, KeptRows& rows) {
    rows.setName(QStringLiteral("brPups"));
    // Handlers and queued calls can fire after the screen is gone. The pointer is null by then,
    // which is why they test self before using it.
    QPointer<BreedingScreen> self = &screen;
    // An empty filter lets the pups of all litters through.
    const std::string filter = screen.litterFilter();

    std::vector<PupsSortKey> keyed;
    for (const auto& [id, pup] : data.pups)
        if (filter.empty() || textOf(pup, "litterId") == filter) keyed.push_back(pupsSortKey(id, pup));
    // Stable, so pups that compare equal, such as "W-2" and "W-02" in one litter, stay in the
    // order of data.pups.
    std::stable_sort(keyed.begin(), keyed.end(), pupsCmpLess);
    breeding::BrEntries pups;
    pups.reserve(keyed.size());
    for (auto& k : keyed) pups.push_back(std::move(k.entry));

    // A label's number scans all litters; the pup lines below reuse these.
    std::map<std::string, std::string> litterLabels;
    // The first choice has the empty id, the same value the filter uses for all litters.
    breeding::BrLabels litters{{"", zelvori::tr("br.filter.all", "Alle Hunde")}};
    RowSig choiceSig;
    // The filter belongs in the signature because the row shows the current choice. Litter ids and
    // labels follow, so a renamed litter changes it too.
    choiceSig << filter;
    for (const auto& [id, _] : data.litters) {
        // The reference stays valid while further labels are added, because std::map does not move
        // its nodes.
        const std::string& label = litterLabels.emplace(id, breeding::brLitterLabel(data, id)).first->second;
        litters.emplace_back(id, QString::fromStdString(label));
        choiceSig << id << label;
    }
    rows.add("filter", std::move(choiceSig), [&]() -> QWidget* {
        auto* choice = brSelect(zelvori::tr("ux.wurf_141", "Wurf"), filter, litters, [self](const std::string& v) {
            // Rebuilding deletes this choice; let its signal finish first.
            QMetaObject::invokeMethod(self, [self, v] {
                // The screen is also the receiver of the queued call, so Qt drops the call if the
                // screen is destroyed first.
                if (self) self->setLitterFilter(v);
            }, Qt::QueuedConnection);
        });
        choice->setObjectName(QStringLiteral("pupLitterFilter"));
        return choice;
    });

    // These six titles must stay in the order of the cells pushed into printRows below.
    const QStringList header{zelvori::tr("br.temp_id", "Temporäre Kennung"), zelvori::tr("br.final_name", "Endgültiger Name"),
                             zelvori::tr("field.gender", "Geschlecht"),     zelvori::tr("br.color", "Farbe"),
                             zelvori::tr("br.birth_weight", "Geburtsgewicht"), zelvori::tr("field.status", "Status")};
    std::vector<QStringList> printRows;
    RowSig barSig;
    // The add button captures the filter, so the rows alone would not do: going from one litter
    // without pups to another leaves printRows empty both times, yet the new button must carry the
    // other litter.
    barSig << filter;
    for (const auto& [id, pup] : pups) {
        const Doc* bw = field(*pup, "birthWeight");
        // The table has separate columns for both names, so an empty final name stays empty here;
        // the card title falls back to the temporary id instead.
        printRows.push_back({QString::fromStdString(textOf(*pup, "tempId")), QString::fromStdString(textOf(*pup, "name")),
                             QString::fromStdString(textOf(*pup, "gender")), QString::fromStdString(textOf(*pup, "color")),
                             QString::fromStdString(breeding::brWtFmt(bw ? *bw : Doc())),
                             breeding::brLabel(breeding::brPupStatus(), textOf(*pup, "status")).value_or(QString())});
        for (const auto& cell : printRows.back()) barSig << cell;
    }
    // The print button carries the rows it prints.
    rows.add("bar", std::move(barSig), [&] {
        // An empty pup id goes to the dialog where the card's edit action passes a real one,
        // together with the litter chosen when this row was built.
        auto* add = screen._add(zelvori::tr("ux.welpe_142", "+ Welpe"), [self, filter] {
            if (self) [[maybe_unused]] auto t = brPupDialog(self, &self->repo(), {}, filter);
        });
        // Header and rows are copied into the handler, because printing happens on a click long
        // after this function has returned.
        auto* print = BreedingScreen::_printBtn([self, header, printRows] {
            if (self) [[maybe_unused]] auto t = self->_print(zelvori::tr("br.t.pups", "Welpen"), header, printRows);
        });
        return BreedingScreen::_bar({add, print});
    });

    // Comes after the filter and the bar, so a litter without pups still offers the way back to
    // all litters and the button row.
    if (pups.empty()) {
        rows.add("empty", {}, [] { return BreedingScreen::_empty(zelvori::tr("ux.s068", "Noch keine Welpen erfasst.")); });
        return;
    }

    const bool canEdit = screen.canEdit();
    for (const auto& [id, pupPtr] : pups) {
        const Doc& pup = *pupPtr;
        const std::string pupId = id;
        // A pup may name a litter that data.litters does not hold; it then gets an empty label.
        const auto label = litterLabels.find(textOf(pup, "litterId"));
        const std::string litterLabel = label == litterLabels.end() ? std::string() : label->second;
        const std::string dogId = textOf(pup, "dogId");
        // A stored dog id is not enough: the dog must still be in the data. If it is gone, the pup
        // counts as not adopted and may be offered for adoption again. The test also ensures that
        // at() below finds its entry.
        const bool adopted = !dogId.empty() && data.dogs.count(dogId);
        const std::string adoptedName = adopted ? textOf(data.dogs.at(dogId), "name") : std::string();
        RowSig sig;
        // Besides the pup itself, the card shows things held in other records. Renaming the dog or
        // adding a document must change the signature although the pup stays the same.
        sig << pup << litterLabel << adopted << adoptedName << breeding::brDocCount(data, "pup", pupId);
        rows.add(pupId, std::move(sig), [&]() -> QWidget* {
            // The title falls back from the name to the temporary id and then to "?", and the
            // avatar gets the same text.
            std::string shown = textOf(pup, "name");
            if (shown.empty()) shown = textOf(pup, "tempId");
            if (shown.empty()) shown = "?";

            auto* avatar = new DogAvatar(Doc{{"name", shown}, {"photo", textOf(pup, "photo")}}, 19);
            avatar->setObjectName(QStringLiteral("pupAvatar"));

            std::vector<QWidget*> lines;
            std::string sub = textOf(pup, "tempId");
            for (const char* key : {"gender", "color"})
                if (!textOf(pup, key).empty()) sub += " · " + textOf(pup, key);
            lines.push_back(BreedingScreen::_muted(QString::fromStdString(sub)));

            std::string line = litterLabel;
            // The newest weighing by day, or the birth weight if there are none; when the
            // formatted text is empty, the part is left out.
            const std::string last = breeding::brWtFmt(breeding::brLastWeight(pup));
            if (!last.empty()) line += " · " + last;
            if (!textOf(pup, "chip").empty()) line += " · " + textOf(pup, "chip");
            auto* info = BreedingScreen::_muted(QString::fromStdString(line));
            info->setObjectName(QStringLiteral("pupInfo"));
            lines.push_back(info);

            const std::string status = textOf(pup, "status");
            std::vector<QWidget*> extra;
            // The link to the dog and the offer to adopt exclude each other. Adoption needs the
            // breeding right and a status other than dead or sold.
            if (adopted) {
                auto* link = BreedingScreen::_muted(QStringLiteral("✓ ") + zelvori::tr("pup.adopted_as", "Bereits als Hund übernommen: {name}", Doc{{"name", adoptedName}}));
                link->setObjectName(QStringLiteral("pupAdopted"));
                lines.push_back(link);
                auto* open = BreedingScreen::_act(zelvori::tr("ux.hund_oeffnen_143", "Hund öffnen"), [self, dogId] {
                    if (self) self->_openDog(dogId);
                });
                open->setObjectName(QStringLiteral("pupOpenDog"));
                extra.push_back(open);
            } else if (canEdit && status != "dead" && status != "sold") {
                auto* adopt = styledButton(zelvori::tr("br.adopt", "Als Hund in den Kennel übernehmen"), kFilled);
                adopt->setObjectName(QStringLiteral("pupAdopt"));
                QObject::connect(adopt, &QPushButton::clicked, adopt, [self, pupId] {
                    if (self) [[maybe_unused]] auto t = brAdopt(self, &self->repo(), pupId);
                });
                extra.push_back(adopt);
            }
            auto* chip = new BrChip(breeding::brLabel(breeding::brPupStatus(), status).value_or(QString()), brStatusColor(status));
            // The extra buttons are moved in and must not be used afterwards. The last argument
            // leaves out the delete button for an adopted pup.
            auto acts = screen._acts(data, "pup", pupId, [self, pupId] {
                if (self) [[maybe_unused]] auto t = brPupDialog(self, &self->repo(), pupId);
            }, std::move(extra), !adopted);
            auto* card = BreedingScreen::_item(acts, lines, chip, QString::fromStdString(shown), avatar);
            card->setProperty("brId", QString::fromStdString(pupId));
            return card;
        });
    }
}

}  // namespace zelvori::screens
