/*
 * Shows one stored tour grouped by guide and lets managers add, edit, move and remove its units.
 * Each repository signal and each arrival of names rebuilds the page from the stored document;
 * nothing on it is updated in place. Changes go the other way: _add(), _edit(), _move() and
 * _remove() hand a patch to _save(), and the page follows once the repository reports the change.
 * In the patches built here assignedTo and assignedNames are parallel lists, with each name at the
 * index of its guide, while dogIds joins the own team's dogs with those of the units.
 */
#include "screens/training/tour_overview_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/dog_label.h"
#include "screens/common/patch_guard.h"
#include "screens/training/tour_unit_dialog.h"
#include "staff/availability.h"
#include "training/analysis.h"
#include "training/gespanne.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>

namespace zelvori::screens {

namespace {

// The unit with the name known for its guide: the dialog labels a guide
// without a known name by the id, which is no name to store.
Doc withGuideName(const Doc& unit, const std::map<std::string, std::string>& names) {
    // An id not in names keeps the unit as picked; a listed id overwrites guideName even with
    // empty text. If u7 has no known name, the dialog shows u7, names holds an empty string for
    // it, and that is what gets stored.
    Doc out = unit;
    if (auto it = names.find(textOf(unit, "guideUid")); it != names.end()) out["guideName"] = it->second;
    return out;
}

// Appends the ids not yet in `out`.
void appendNew(std::vector<std::string>& out, const std::vector<std::string>& ids) {
    // Keeps the order: a, b followed by b, c gives a, b, c. A repeat within ids is caught as well,
    // since out is searched again after each addition.
    for (const auto& id : ids)
        if (!contains(out, id)) out.push_back(id);
}

}  // namespace

// Built by _inputs() before a dialog opens. _add() and _edit() keep it across the wait, because
// names is needed again to correct the unit that comes back.
struct TourOverviewScreen::DialogInputs {
    GuideChoices guides;
    // The name to store for each guide offered; "" when none is known, so
    // the id shown in place of a name never becomes one.
    std::map<std::string, std::string> names;
    // Dogs already seated in this tour outside the edited unit, plus dogs busy elsewhere in its
    // period.
    std::set<std::string> notOffered;
    std::vector<training::EquipChoice> equip;
};

TourOverviewScreen::TourOverviewScreen(DogRepository& repo, std::string planId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _planId(std::move(planId)) {
    setObjectName(QStringLiteral("tourOverview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Rebuilds without asking what changed, since the tiles also draw on dogs and equipment, not
    // just on the tour.
    connect(&repo, &DogRepository::changed, this, &TourOverviewScreen::rebuild);
    rebuild();
    // Runs after the first build: the page appears with the names stored in the tour and is
    // rebuilt when the loaded ones arrive. Dropping t does not stop the coroutine.
    [[maybe_unused]] auto t = _loadNames();
}

// Asked when the buttons are built and again before each write, since the role can change in
// between.
bool TourOverviewScreen::mayChange() const { return _repo && isManager(_repo->membership().role); }

QCoro::Task<> TourOverviewScreen::_loadNames() {
    // Weak pointers in the coroutine frame: the page or the repository can be gone after each
    // co_await, so they are tested before further use.
    QPointer<TourOverviewScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (!repo) co_return;
    auto members = co_await tourMembers(repo->rest(), kennelId(), std::optional<Membership>(repo->membership()),
                                        repo->uid(), repo->email());
    if (!self) co_return;
    // Set before the second request starts, so the members' names need not wait for the directory.
    self->setMembers(std::move(members));
    if (!repo) co_return;
    auto directory = co_await memberDirectory(repo->rest(), kennelId());
    if (self) self->setDirectory(std::move(directory));
}

void TourOverviewScreen::setMembers(MemberNames members) {
    _members = std::move(members);
    rebuild();
}

void TourOverviewScreen::setDirectory(DirectoryNames directory) {
    _directory = std::move(directory);
    rebuild();
}

// Combines the name stored with the tour, the member list and the directory. The result can be
// empty, which _inputs() checks for before it offers the guide.
std::string TourOverviewScreen::guideName(const Doc& plan, const std::string& uid) const {
    return personName(uid, storedAssigneeName(plan, uid), _members, _directory);
}

QString TourOverviewScreen::_lineupText(const Doc& plan, const Doc& record) const {
    const auto rows = training::lineupRows(record);
    if (rows.empty()) return zelvori::tr("dash.no_team_yet", "Noch kein Team zugeordnet");
    // Guests of the plan are looked up before the repository's dogs, so an id found in both shows
    // the guest's name with the ticket sign.
    std::map<std::string, std::string> guests;
    for (const auto& g : list(plan, "guests"))
        if (g.is_object()) guests[textOf(g, "id")] = textOf(g, "name");
    auto nameOf = [&](const std::string& id) -> QString {
        if (auto it = guests.find(id); it != guests.end()) return qs(it->second) + QStringLiteral(" 🎫");
        return dogs::dogLabel(*_repo, id);
    };
    QStringList lines;
    // Writes one line per row: its label, a colon and up to two names. An unset seat or a dog
    // without a label is left out together with its comma.
    for (const auto& row : rows) {
        QStringList names;
        for (const auto& id : {row.first, row.second}) {
            if (!id || id->empty()) continue;
            const QString n = nameOf(*id);
            if (!n.isEmpty()) names << n;
        }
        lines << qs(row.label) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return lines.join(QStringLiteral("\n"));
}

// The own team's tile comes with an empty unitId: there is no unit behind it to edit or move, so
// it gets no menu.
QWidget* TourOverviewScreen::_tile(const Doc& plan, const Doc& record, const QString& title, const std::string& unitId) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("unitTile"));
    card->setProperty("card", true);
    card->setProperty("unitId", qs(unitId));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* head = new QLabel(title, card);
    head->setObjectName(QStringLiteral("tileTitle"));
    head->setStyleSheet(QStringLiteral("font-weight:600;"));
    head->setWordWrap(true);
    texts->addWidget(head);
    QString sub = _lineupText(plan, record);
    const QString extra = training::unitExtraText(_repo->collection("equipment"), record);
    if (!extra.isEmpty()) sub += QStringLiteral("\n") + extra;
    auto* subLabel = new GlyphText(sub, card);
    subLabel->setObjectName(QStringLiteral("tileSubtitle"));
    // Kept as a property because tileSubtitles() reads it back from there and not from the label's
    // text.
    subLabel->setProperty("plain", sub);
    subLabel->setWordWrap(true);
    subLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).muted.name()));
    texts->addWidget(subLabel);
    row->addLayout(texts, 1);
    if (!unitId.empty() && mayChange()) {
        auto* more = new QToolButton(card);
        more->setObjectName(QStringLiteral("unitMenu"));
        more->setAutoRaise(true);
        more->setIcon(zelvIcon("menu", ZelvColors::of(this).text, 20));
        more->setPopupMode(QToolButton::InstantPopup);
        // Parented to the button because setMenu() takes no ownership; the menu then goes with the
        // tile. Its object name carries the unit id for menuOf().
        auto* menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("unitMenu_") + qs(unitId));
        QPointer<TourOverviewScreen> self = this;
        menu->addAction(zelvori::tr("btn.edit", "Bearbeiten"), this, [self, unitId] {
            if (self) [[maybe_unused]] auto t = self->_edit(unitId);
        });
        const std::string current = textOf(record, "guideUid");
        for (const auto& [uid, name] : _members) {
            if (uid == current) continue;
            auto* action = menu->addAction(QStringLiteral("→ ") + qs(name));
            action->setData(qs(uid));
            const std::string target = uid;
            connect(action, &QAction::triggered, this, [this, unitId, target] { _move(unitId, target); });
        }
        menu->addAction(zelvori::tr("btn.remove", "Entfernen"), this, [this, unitId] { _remove(unitId); });
        more->setMenu(menu);
        row->addWidget(more, 0, Qt::AlignTop);
    }
    return card;
}

void TourOverviewScreen::rebuild() {
    // A menu entry's handler may lead here while its signal is still being handled, so the old
    // tiles are hidden and left to the event loop to delete. Taking them out of the layout at once
    // makes room for the new content.
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    _addButton = nullptr;
    if (!_repo) return;
    const auto& c = ZelvColors::of(this);
    const DocMap& trainings = _repo->collection("trainings");
    auto it = trainings.find(_planId);
    QString title;
    // title stays empty on this path, so a title announced before is withdrawn by the signal at
    // the end.
    if (it == trainings.end()) {
        auto* gone = new QLabel(zelvori::tr("gt.gone", "Diese Tour gibt es nicht mehr."), this);
        gone->setObjectName(QStringLiteral("tourGone"));
        gone->setAlignment(Qt::AlignCenter);
        _content = gone;
        layout()->addWidget(_content);
    } else {
        const Doc& plan = it->second;
        // The first non-empty text wins: without a tourName the tourType is used, then kind.
        for (const char* key : {"tourName", "tourType", "kind"}) {
            title = qs(textOf(plan, key));
            if (!title.isEmpty()) break;
        }
        if (title.isEmpty()) title = zelvori::tr("kind.tour", "Tour");

        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(8);

        QString when = qs(staff::fmtDay(textOf(plan, "date")));
        if (!textOf(plan, "time").empty()) when += QStringLiteral(" · ") + qs(textOf(plan, "time"));
        if (!textOf(plan, "dateEnd").empty()) when += QStringLiteral(" – ") + qs(staff::fmtDay(textOf(plan, "dateEnd")));
        auto* whenLabel = new QLabel(when, inner);
        whenLabel->setObjectName(QStringLiteral("tourWhen"));
        whenLabel->setStyleSheet(QStringLiteral("font-weight:bold; font-size:16px;"));
        col->addWidget(whenLabel);
        auto* summary = new QLabel(training::tourSummaryText(training::tourSummary(plan)), inner);
        summary->setObjectName(QStringLiteral("tourSummary"));
        summary->setStyleSheet(QStringLiteral("color:%1;").arg(c.muted.name()));
        col->addWidget(summary);

        const auto dups = training::duplicateDogsInTour(plan);
        if (!dups.empty()) {
            QStringList names;
            for (const auto& id : dups) names << qs(_repo->nameOf(id));
            auto* warn = new QLabel(QStringLiteral("⚠️ ") + zelvori::tr("gt.dup", "Hund mehrfach eingeplant:") +
                                        QStringLiteral(" ") + names.join(QStringLiteral(", ")),
                                    inner);
            warn->setObjectName(QStringLiteral("tourDup"));
            warn->setWordWrap(true);
            warn->setStyleSheet(QStringLiteral("font-weight:bold; color:#E0715A;"));
            col->addWidget(warn);
        }

        const std::string lead = training::leadGuide(plan);
        const auto units = training::gespanneOf(plan);
        for (const auto& uid : training::guidesOf(plan)) {
            auto* heading = new QLabel(QStringLiteral("👤 ") + qs(guideName(plan, uid)) + QStringLiteral(" · ") +
                                           training::tourSummaryText(training::tourSummary(plan, uid)),
                                       inner);
            heading->setObjectName(QStringLiteral("guideHeading"));
            heading->setStyleSheet(QStringLiteral("font-weight:bold; margin-top:8px;"));
            col->addWidget(heading);
            // The own team is stored in the plan itself, not in a unit, so the plan doubles as the
            // record. It is shown under the lead guide, and only if a team id or own dogs are
            // stored.
            if (uid == lead && (!textOf(plan, "teamId").empty() || !training::ownDogIds(plan).empty()))
                col->addWidget(_tile(plan, plan,
                                     zelvori::tr("gt.own", "Eigenes Team") + QStringLiteral(": ") + qs(textOf(plan, "teamName")),
                                     {}));
            for (const auto& unit : units) {
                if (textOf(unit, "guideUid") != uid) continue;
                QString t = textOf(unit, "type") == "guest"
                                ? QStringLiteral("🎫 ") + zelvori::tr("gt.guest1", "Gäste-Vurizaz")
                                : zelvori::tr("gt.own", "Eigenes Team");
                t += QStringLiteral(": ") + qs(textOf(unit, "teamName"));
                if (!textOf(unit, "label").empty()) t += QStringLiteral(" · ") + qs(textOf(unit, "label"));
                col->addWidget(_tile(plan, unit, t, textOf(unit, "id")));
            }
        }
        if (mayChange()) {
            _addButton = styledButton(zelvori::tr("gt.add", "Vurizaz hinzufügen"), kOutlined, inner);
            _addButton->setObjectName(QStringLiteral("tourAdd"));
            _addButton->setIcon(zelvIcon("add", c.accent));
            connect(_addButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _add(); });
            col->addWidget(_addButton, 0, Qt::AlignLeft);
        }
        col->addStretch(1);
        scroll->setWidget(inner);
        _content = scroll;
        layout()->addWidget(_content);
    }
    // Sent after the content is in place and only for a different title, as rebuild() runs on each
    // repository signal.
    if (title != _title) {
        _title = title;
        emit titleChanged(_title);
    }
}

QStringList TourOverviewScreen::tileTitles() const {
    QStringList out;
    if (!_content) return out;
    for (auto* l : _content->findChildren<QLabel*>(QStringLiteral("tileTitle"))) out << l->text();
    return out;
}

QStringList TourOverviewScreen::tileSubtitles() const {
    QStringList out;
    if (!_content) return out;
    for (auto* l : _content->findChildren<QLabel*>(QStringLiteral("tileSubtitle"))) out << l->property("plain").toString();
    return out;
}

QMenu* TourOverviewScreen::menuOf(const std::string& unitId) const {
    return _content ? _content->findChild<QMenu*>(QStringLiteral("unitMenu_") + qs(unitId)) : nullptr;
}

// Works out what the dialog may offer. With an empty unitId each unit counts as another one; with
// an id, that unit's own dogs and equipment are not held back on its account.
TourOverviewScreen::DialogInputs TourOverviewScreen::_inputs(const Doc& plan, const std::string& unitId) const {
    DialogInputs in;
    std::vector<Doc> others;
    std::vector<std::string> unitEquip;
    std::string unitGuide, unitGuideName;
    for (const auto& u : training::gespanneOf(plan)) {
        if (!unitId.empty() && textOf(u, "id") == unitId) {
            unitEquip = textList(u, "equipIds");
            unitGuide = textOf(u, "guideUid");
            unitGuideName = textOf(u, "guideName");
        } else {
            others.push_back(u);
        }
    }
    // Without the member list (offline) the names stored with the tour stand in.
    for (const auto& uid : training::guidesOf(plan)) {
        // A non-empty member name comes first, then guideName(), then for the edited unit's guide
        // the name stored in the unit. If all are empty the id serves as the label, while names
        // keeps the empty text.
        auto member = memberName(_members, uid);
        std::string name = member && !member->empty() ? *member : guideName(plan, uid);
        if (name.empty() && uid == unitGuide) name = unitGuideName;
        in.names[uid] = name;
        in.guides.emplace_back(uid, name.empty() ? uid : name);
    }
    for (const auto& id : training::allDogIds(training::ownDogIds(plan), others)) in.notOffered.insert(id);
    const auto range = staff::planRange(plan);
    // Without a period there is nothing to compare with other plans, so busy dogs are not added
    // and equip stays empty.
    if (!range) return in;
    const DocMap& trainings = _repo->collection("trainings");
    const Doc* time = field(plan, "time");
    const Doc start = time ? *time : Doc();
    const Doc end = Doc(training::planEndTime(plan));
    for (const auto& id : training::busyDogs(trainings, range->from, range->to, end, start, _planId))
        in.notOffered.insert(id);
    // With a and b in the plan and b in the edited unit, taken is just a, so the unit's own b does
    // not count as used.
    std::vector<std::string> taken;
    for (const auto& id : textList(plan, "equipIds"))
        if (!contains(unitEquip, id)) taken.push_back(id);
    in.equip = training::freeEquipFor(_repo->collection("equipment"), trainings, range->from, range->to, start, end,
                                      _planId, taken);
    return in;
}

// Last step of all four changes. The role is tested again because _add() and _edit() arrive here
// after a wait.
void TourOverviewScreen::_save(const Doc& patch) {
    // Units are changed by managers only; a guide's page writes nothing.
    if (!_repo || !mayChange()) return;
    // The tour may have been deleted while the unit dialog was open.
    patchIfStored(this, *_repo, "trainings", _planId, patch);
}

QCoro::Task<> TourOverviewScreen::_add() {
    if (!_repo || !mayChange()) co_return;
    const DocMap& trainings = _repo->collection("trainings");
    auto it = trainings.find(_planId);
    if (it == trainings.end()) co_return;
    // A copy, since a reference into the map could be invalid once the dialog closes.
    const Doc plan = it->second;
    DialogInputs in = _inputs(plan, {});
    QPointer<TourOverviewScreen> self = this;
    auto picked = co_await pickTourUnit(this, _repo.data(), in.guides, in.equip, in.notOffered);
    if (!self || !picked) co_return;
    const Doc unit = withGuideName(*picked, in.names);
    std::vector<Doc> units = training::gespanneOf(plan);
    units.push_back(unit);
    auto guides = training::guidesOf(plan);
    auto names = textList(plan, "assignedNames");
    const std::string guide = textOf(unit, "guideUid");
    // A guide already on the tour changes neither list. Otherwise the name must land at the
    // guide's index: with guides g1, g2 and the single name Anna, adding g3 first pads the names
    // to Anna and an empty text, then appends the third. With g1 and two names, the surplus name
    // is cut first.
    if (!contains(guides, guide)) {
        guides.push_back(guide);
        while (names.size() + 1 < guides.size()) names.push_back("");
        // Names longer than the guides would put the new name in the wrong place.
        names.resize(guides.size() - 1);
        names.push_back(textOf(unit, "guideName"));
    }
    auto equip = textList(plan, "equipIds");
    appendNew(equip, textList(unit, "equipIds"));
    const auto own = training::ownDogIds(plan);
    Doc patch = Doc::object();
    patch["gespanne"] = units;
    // dogIds also holds the units' dogs, so the own team's dogs are written separately to stay
    // distinguishable.
    patch["teamDogIds"] = own;
    patch["dogIds"] = training::allDogIds(own, units);
    patch["assignedTo"] = guides;
    patch["assignedNames"] = names;
    patch["equipIds"] = equip;
    self->_save(patch);
}

QCoro::Task<> TourOverviewScreen::_edit(std::string unitId) {
    if (!_repo || !mayChange()) co_return;
    const DocMap& trainings = _repo->collection("trainings");
    auto it = trainings.find(_planId);
    if (it == trainings.end()) co_return;
    const Doc plan = it->second;
    // Stays empty if the unit was removed after the menu was built, which ends the edit without a
    // dialog.
    std::optional<Doc> initial;
    for (const auto& u : training::gespanneOf(plan))
        if (textOf(u, "id") == unitId) initial = u;
    if (!initial) co_return;
    DialogInputs in = _inputs(plan, unitId);
    QPointer<TourOverviewScreen> self = this;
    auto picked = co_await pickTourUnit(this, _repo.data(), in.guides, in.equip, in.notOffered, initial);
    if (!self || !picked) co_return;
    const Doc unit = withGuideName(*picked, in.names);
    std::vector<Doc> units;
    // Replaces the unit at its position, so the order of the units stays.
    for (const auto& u : training::gespanneOf(plan)) units.push_back(textOf(u, "id") == unitId ? unit : u);
    // The unit's old equipment leaves the plan before the new is added: a, b, c with b exchanged
    // for d becomes a, c, d.
    const auto oldEquip = textList(*initial, "equipIds");
    std::vector<std::string> equip;
    for (const auto& id : textList(plan, "equipIds"))
        if (!contains(oldEquip, id)) equip.push_back(id);
    appendNew(equip, textList(unit, "equipIds"));
    auto guides = training::guidesOf(plan);
    const std::string guide = textOf(unit, "guideUid");
    // A guide who lost the unit stays on the tour.
    if (!contains(guides, guide)) guides.push_back(guide);
    // Built anew from guides, one name per entry, so both lists have equal length whatever was
    // stored. The unit's guide takes the name just chosen, the others the one shown in the
    // headings.
    std::vector<std::string> names;
    for (const auto& uid : guides)
        names.push_back(uid == guide ? textOf(unit, "guideName") : self->guideName(plan, uid));
    Doc patch = Doc::object();
    patch["gespanne"] = units;
    patch["dogIds"] = training::allDogIds(training::ownDogIds(plan), units);
    patch["equipIds"] = equip;
    patch["assignedTo"] = guides;
    patch["assignedNames"] = names;
    self->_save(patch);
}

void TourOverviewScreen::_move(const std::string& unitId, const std::string& uid) {
    if (!_repo || !mayChange()) return;
    const DocMap& trainings = _repo->collection("trainings");
    auto it = trainings.find(_planId);
    if (it == trainings.end()) return;
    // Without a member entry an empty name is passed on, not the id.
    auto name = memberName(_members, uid);
    _save(training::reassignUnit(it->second, unitId, uid, name ? *name : std::string()));
}

void TourOverviewScreen::_remove(const std::string& unitId) {
    if (!_repo || !mayChange()) return;
    const DocMap& trainings = _repo->collection("trainings");
    auto it = trainings.find(_planId);
    if (it == trainings.end()) return;
    const Doc plan = it->second;
    std::vector<Doc> remaining;
    std::vector<std::string> freed;
    for (const auto& u : training::gespanneOf(plan)) {
        if (textOf(u, "id") == unitId) freed = textList(u, "equipIds");
        else remaining.push_back(u);
    }
    const std::string lead = training::leadGuide(plan);
    std::vector<std::string> guides;
    for (const auto& uid : training::guidesOf(plan)) {
        // Unlike in _edit(), a guide left without a unit leaves the tour, except for the lead. If
        // g1 leads and g2 held only this unit, g1 alone remains.
        const bool holds = std::any_of(remaining.begin(), remaining.end(),
                                       [&](const Doc& u) { return textOf(u, "guideUid") == uid; });
        if (uid == lead || holds) guides.push_back(uid);
    }
    // Equipment may be listed by more than one unit. With a, b, c in the plan, b and c in the
    // removed unit and c in another, only b is dropped; a, which no unit lists, stays.
    std::set<std::string> stillListed;
    for (const auto& u : remaining)
        for (const auto& id : textList(u, "equipIds")) stillListed.insert(id);
    std::vector<std::string> equip;
    for (const auto& id : textList(plan, "equipIds"))
        if (!(contains(freed, id) && !stillListed.count(id))) equip.push_back(id);
    std::vector<std::string> names;
    // Looked up per remaining guide, so the names move up together with their ids.
    for (const auto& uid : guides) names.push_back(guideName(plan, uid));
    const auto own = training::ownDogIds(plan);
    Doc patch = Doc::object();
    patch["gespanne"] = remaining;
    patch["teamDogIds"] = own;
    patch["dogIds"] = training::allDogIds(own, remaining);
    patch["assignedTo"] = guides;
    patch["assignedNames"] = names;
    patch["equipIds"] = equip;
    _save(patch);
}

}  // namespace zelvori::screens
