// The pups tab: the pups of all litters or of one, each with its litter,
// last weight and link to the dog it became.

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

namespace zelvori::screens {

namespace {

std::string pupsText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null() ? asText(*v) : std::string();
}

// Natural order of temporary ids: "W-2" before "W-10" when only the final number differs.
bool pupsCmpLess(const std::string& a, const std::string& b) {
    static const QRegularExpression tail(QStringLiteral("(\\d+)$"));
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    const auto ma = tail.match(qa), mb = tail.match(qb);
    if (ma.hasMatch() && mb.hasMatch() && qa.left(ma.capturedStart()) == qb.left(mb.capturedStart())) {
        // Digit runs longer than any number compare by length, then as text.
        QString da = ma.captured(1), db = mb.captured(1);
        while (da.size() > 1 && da.startsWith(u'0')) da.remove(0, 1);
        while (db.size() > 1 && db.startsWith(u'0')) db.remove(0, 1);
        if (da.size() != db.size()) return da.size() < db.size();
        if (da != db) return da < db;
        return false;
    }
    return a < b;
}

}  // namespace

QWidget* brTabPups(BreedingScreen& screen, const breeding::BrData& data) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("brPups"));
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    QPointer<BreedingScreen> self = &screen;
    const std::string filter = screen.litterFilter();

    breeding::BrEntries pups;
    for (const auto& [id, pup] : data.pups)
        if (filter.empty() || pupsText(pup, "litterId") == filter) pups.emplace_back(id, &pup);
    std::stable_sort(pups.begin(), pups.end(), [](const auto& a, const auto& b) {
        const std::string la = pupsText(*a.second, "litterId"), lb = pupsText(*b.second, "litterId");
        if (la != lb) return la < lb;
        return pupsCmpLess(pupsText(*a.second, "tempId"), pupsText(*b.second, "tempId"));
    });

    breeding::BrLabels litters{{"", zelvori::tr("br.filter.all", "Alle Hunde")}};
    for (const auto& [id, _] : data.litters) litters.emplace_back(id, QString::fromStdString(breeding::brLitterLabel(data, id)));
    auto* choice = brSelect(zelvori::tr("ux.wurf_141", "Wurf"), filter, litters, [self](const std::string& v) {
        // Rebuilding deletes this choice; let its signal finish first.
        QMetaObject::invokeMethod(self, [self, v] {
            if (self) self->setLitterFilter(v);
        }, Qt::QueuedConnection);
    });
    choice->setObjectName(QStringLiteral("pupLitterFilter"));
    col->addWidget(choice);

    auto* add = screen._add(zelvori::tr("ux.welpe_142", "+ Welpe"), [self, filter] {
        if (self) [[maybe_unused]] auto t = brPupDialog(self, &self->repo(), {}, filter);
    });
    const QStringList header{zelvori::tr("br.temp_id", "Temporäre Kennung"), zelvori::tr("br.final_name", "Endgültiger Name"),
                             zelvori::tr("field.gender", "Geschlecht"),     zelvori::tr("br.color", "Farbe"),
                             zelvori::tr("br.birth_weight", "Geburtsgewicht"), zelvori::tr("field.status", "Status")};
    std::vector<QStringList> rows;
    for (const auto& [id, pup] : pups) {
        const Doc* bw = field(*pup, "birthWeight");
        rows.push_back({QString::fromStdString(pupsText(*pup, "tempId")), QString::fromStdString(pupsText(*pup, "name")),
                        QString::fromStdString(pupsText(*pup, "gender")), QString::fromStdString(pupsText(*pup, "color")),
                        QString::fromStdString(breeding::brWtFmt(bw ? *bw : Doc())),
                        breeding::brLabel(breeding::brPupStatus(), pupsText(*pup, "status")).value_or(QString())});
    }
    auto* print = BreedingScreen::_printBtn([self, header, rows] {
        if (self) [[maybe_unused]] auto t = self->_print(zelvori::tr("br.t.pups", "Welpen"), header, rows);
    });
    col->addWidget(BreedingScreen::_bar({add, print}));

    if (pups.empty()) {
        col->addWidget(BreedingScreen::_empty(zelvori::tr("ux.s068", "Noch keine Welpen erfasst.")));
        return tab;
    }

    const bool canEdit = screen.canEdit();
    for (const auto& [id, pupPtr] : pups) {
        const Doc& pup = *pupPtr;
        const std::string pupId = id;
        std::string shown = pupsText(pup, "name");
        if (shown.empty()) shown = pupsText(pup, "tempId");
        if (shown.empty()) shown = "?";

        auto* avatar = new DogAvatar(Doc{{"name", shown}, {"photo", pupsText(pup, "photo")}}, 19);
        avatar->setObjectName(QStringLiteral("pupAvatar"));

        std::vector<QWidget*> lines;
        std::string sub = pupsText(pup, "tempId");
        for (const char* key : {"gender", "color"})
            if (!pupsText(pup, key).empty()) sub += " · " + pupsText(pup, key);
        lines.push_back(BreedingScreen::_muted(QString::fromStdString(sub)));

        const std::string litterId = pupsText(pup, "litterId");
        std::string line = data.litters.count(litterId) ? breeding::brLitterLabel(data, litterId) : std::string();
        const std::string last = breeding::brWtFmt(breeding::brLastWeight(pup));
        if (!last.empty()) line += " · " + last;
        if (!pupsText(pup, "chip").empty()) line += " · " + pupsText(pup, "chip");
        auto* info = BreedingScreen::_muted(QString::fromStdString(line));
        info->setObjectName(QStringLiteral("pupInfo"));
        lines.push_back(info);

        const std::string dogId = pupsText(pup, "dogId");
        const bool adopted = !dogId.empty() && data.dogs.count(dogId);
        std::vector<QWidget*> extra;
        if (adopted) {
            auto* link = BreedingScreen::_muted(QStringLiteral("✓ Bereits als Hund übernommen: ") +
                                                QString::fromStdString(pupsText(data.dogs.at(dogId), "name")));
            link->setObjectName(QStringLiteral("pupAdopted"));
            lines.push_back(link);
            auto* open = BreedingScreen::_act(zelvori::tr("ux.hund_oeffnen_143", "Hund öffnen"), [self, dogId] {
                if (self) self->_openDog(dogId);
            });
            open->setObjectName(QStringLiteral("pupOpenDog"));
            extra.push_back(open);
        } else if (canEdit && pupsText(pup, "status") != "dead" && pupsText(pup, "status") != "sold") {
            auto* adopt = styledButton(zelvori::tr("br.adopt", "Als Hund in den Kennel übernehmen"), kFilled);
            adopt->setObjectName(QStringLiteral("pupAdopt"));
            QObject::connect(adopt, &QPushButton::clicked, adopt, [self, pupId] {
                if (self) [[maybe_unused]] auto t = brAdopt(self, &self->repo(), pupId);
            });
            extra.push_back(adopt);
        }
        const std::string status = pupsText(pup, "status");
        auto* chip = new BrChip(breeding::brLabel(breeding::brPupStatus(), status).value_or(QString()), brStatusColor(status));
        auto acts = screen._acts(data, "pup", pupId, [self, pupId] {
            if (self) [[maybe_unused]] auto t = brPupDialog(self, &self->repo(), pupId);
        }, std::move(extra), !adopted);
        auto* card = BreedingScreen::_item(acts, lines, chip, QString::fromStdString(shown), avatar);
        card->setProperty("brId", QString::fromStdString(pupId));
        col->addWidget(card);
    }
    return tab;
}

}  // namespace zelvori::screens
