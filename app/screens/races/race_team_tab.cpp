// The start team tab: the drawn line-up, a summary and one position chooser
// per pool dog. Read-only once the start team is frozen.

#include "core/settings.h"
#include "core/numbers.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "races/race_stats.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/common/lazy_card_column.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_ui.h"
#include "screens/training/team_graphic.h"
#include "training/team_model.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace zelvori::screens {

namespace {

// Frozen depends on the stored snapshot alone, not on the race's status. A missing field and an
// explicit null both count as open, so writing null thaws the team again.
bool teamFrozen(const Doc& race) {
    const Doc* snap = field(race, "startSnapshot");
    return snap && !snap->is_null();
}

QString teamLockText() {
    return zelvori::tr("ux.s072", "Das Rennen läuft oder ist beendet. Änderungen am Team nur noch über einen Dog Drop.");
}

// Returns a reference into v, so the document must outlive the result. The static empty string
// gives a value that is not a string something to refer to after the call has returned.
const std::string& teamText(const Doc& v) {
    static const std::string kEmpty;
    return v.is_string() ? v.get_ref<const std::string&>() : kEmpty;
}

// An empty id is not looked up. A dog whose stored name is empty also becomes a dash, so in the
// summary it looks like a free place.
QString nameOrDash(const DogRepository& repo, const std::string& id) {
    const std::string name = id.empty() ? std::string() : repo.nameOf(id);
    return name.empty() ? QStringLiteral("–") : qs(name);
}

// Where the dog stands in the start team: a named slot, "team-<row>-<side>", "reserve" or "".
std::string teamPlaceOf(const Doc& team, const std::string& dogId) {
    // The search order is named slots, pair rows, reserve, and the first match wins. An empty
    // dogId would match the first free slot, so pass a real id. The team is const and cannot grow
    // here: it must already hold every slot, "team" and "reserve".
    for (const char* slot : races::kRaceSlots)
        if (teamText(team[slot]) == dogId) return slot;
    const Doc& rows = team["team"];
    // Rows count from 0 in the place and from 1 on screen: a dog on the right of the second row
    // gives "team-1-r", which the chooser shows as "Team #2 (Rechts)".
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const char* side : {"l", "r"})
            if (teamText(rows[i][side]) == dogId) return "team-" + std::to_string(i) + "-" + side;
    for (const Doc& id : team["reserve"])
        if (teamText(id) == dogId) return "reserve";
    // The empty place equals the data of the chooser's "–" entry, so an unplaced dog selects it.
    return {};
}

}  // namespace

// Translates a row of the drawing into a place of the team: 0 is lead, 1 is swing, then come the
// pair rows, and whatever lies beyond them is the wheel. _graphicTap and the rows built in _team
// use the same numbering, so change them together.
std::string RaceDetailScreen::_graphicGet(const Doc& team, int rowIndex, bool left) {
    const char* side = left ? "l" : "r";
    if (rowIndex == 0) return str(team, left ? "leadL" : "leadR");
    if (rowIndex == 1) return str(team, left ? "swingL" : "swingR");
    const Doc& rows = list(team, "team");
    // With two pair rows, drawing rows 2 and 3 give k 0 and 1, and row 4 gives k 2, which is past
    // the end and falls through to the wheel.
    const int k = rowIndex - 2;
    if (k >= 0 && k < static_cast<int>(rows.size())) return str(rows[k], side);
    return str(team, left ? "wheelL" : "wheelR");
}

// Writes the whole team as one field and logs the old and the new one. The old team is taken
// before the patch, since afterwards the race no longer holds it. There is no comparison: a team
// equal to the old one is written and logged too.
bool RaceDetailScreen::_setTeam(const Doc& race, const Doc& team) {
    const Doc before = races::raceTeamOf(race);
    Doc fields = Doc::object();
    fields["team"] = team;
    // A patch that fails leaves no log entry, so the log names only teams that were stored.
    if (!_patch(fields)) return false;
    if (_repo) races::raceLog(*_repo, _raceId, "team", before, team);
    return true;
}

// Takes an operation rather than a finished team, because the team can change while the question
// is open. The operation runs on the team as stored after the answer: if Cleo was put on the wheel
// meanwhile, placing Bo on swing keeps her there. With ask false it goes straight to the freeze
// check.
QCoro::Task<> RaceDetailScreen::_teamEdit(bool ask, std::function<Doc(const Doc& team)> op) {
    // The screen can be destroyed while the coroutine waits, so self is tested after the wait
    // before any member is touched.
    QPointer<RaceDetailScreen> self(this);
    if (ask) {
        const bool ok = co_await _editOk();
        if (!self || !ok) {
            if (self) self->_redrawTeamRows();  // a chooser goes back to the stored place
            co_return;
        }
    }
    // Fetched after the wait and not before, so that neither the pointer nor the freeze check
    // rests on an outdated race.
    const Doc* race = _race();
    if (!race) co_return;
    // A freeze that happened after this tab was drawn makes the team history.
    if (teamFrozen(*race)) {
        showToast(this, teamLockText(), kDefaultBarMs);
        // The chooser has already jumped to the entry the user picked, while the stored team and
        // thus the row's signature are unchanged. Without the forced redraw it would go on showing
        // a place the dog does not have.
        _redrawTeamRows();
        co_return;
    }
    _setTeam(*race, op(races::raceTeamOf(*race)));
}

// Asks for permission first, then opens the sheet, then edits with ask false so that the question
// does not come twice. The freeze is tested in _teamEdit, after the pick.
QCoro::Task<> RaceDetailScreen::_graphicTap(int rowIndex, bool left) {
    QPointer<RaceDetailScreen> self(this);
    const bool ok = co_await _editOk();
    if (!self || !ok || !_repo) co_return;
    const Doc* race = _race();
    if (!race) co_return;
    const Doc team = races::raceTeamOf(*race);
    // Captured for the operation below, so the tapped row keeps the meaning it had on the drawing.
    // With one pair row, index 3 stays the wheel even if another row is added while the sheet is
    // open.
    const int pairRows = static_cast<int>(team["team"].size());
    const std::string current = _graphicGet(team, rowIndex, left);
    std::set<std::string> taken;
    // These are the dogs in the line-up, including the one on the tapped place. Reserve dogs are
    // not among them and can be picked.
    for (const auto& e : races::raceTeamEntries(*race)) taken.insert(e.dogId);
    std::set<std::string> only;
    // Limits the choice to the keys of the pool; an empty pool therefore offers no dog at all.
    for (const auto& [id, entry] : object(*race, "pool").items()) only.insert(id);
    PickDogOptions o;
    o.allowRed = true;
    o.current = current;
    o.only = std::move(only);
    const auto picked = co_await pickDogForSlot(this, _repo.data(), std::move(taken), std::move(o));
    // No value means the sheet was left without a choice. An empty string is a choice: it asks for
    // the place to be cleared.
    if (!self || !picked) co_return;
    const std::string dog = *picked;
    // Named, not a temporary inside co_await: GCC 12 destroys such temporaries twice.
    std::function<Doc(const Doc&)> place = [dog, current, rowIndex, left, pairRows](const Doc& t) {
        // Clears by dog and not by place, so the dog that was shown leaves even if it has been
        // moved since the tap.
        if (dog.empty()) return races::raceClearDog(t, current);
        if (rowIndex == 0) return races::raceAssignSlot(t, dog, left ? "leadL" : "leadR");
        if (rowIndex == 1) return races::raceAssignSlot(t, dog, left ? "swingL" : "swingR");
        // With two pair rows the bound is 4: row 3 becomes pair 1, while row 4 goes on to the
        // wheel below.
        if (rowIndex < 2 + pairRows) return races::raceAssignPair(t, dog, rowIndex - 2, left ? "l" : "r");
        return races::raceAssignSlot(t, dog, left ? "wheelL" : "wheelR");
    };
    co_await _teamEdit(false, std::move(place));
}

// Needs two taps: the first arms the button, the second resets. Permission is asked on each tap,
// before the armed state is looked at.
QCoro::Task<> RaceDetailScreen::_teamReset() {
    QPointer<RaceDetailScreen> self(this);
    const bool ok = co_await _editOk();
    if (!self || !ok) co_return;
    // The screen holds one armed name at a time, so arming another action disarms this one and the
    // next tap here arms it again.
    if (armed() != "teamReset") {
        setArmed(std::string("teamReset"));
        co_return;
    }
    // Disarmed before the checks below, so a refused or failed reset also starts again from the
    // first tap.
    setArmed(std::nullopt);
    const Doc* race = _race();
    if (!race) co_return;
    if (teamFrozen(*race)) {
        showToast(this, teamLockText(), kDefaultBarMs);
        co_return;
    }
    if (_setTeam(*race, races::raceTeamDefault()))
        showToast(this, zelvori::tr("ux.s074", "Team zurückgesetzt."), kDefaultBarMs);
}

// Forces each row to be made anew although its signature is the same. The ids wait in _remakeCards
// until the rebuild hands them to the column in _team. If no column has been kept, just the
// rebuild runs.
void RaceDetailScreen::_redrawTeamRows() {
    if (auto* rows = qobject_cast<LazyCardColumn*>(_kept.count("teamRows") ? _kept.at("teamRows").data() : nullptr))
        _remakeCards.insert(rows->ids().begin(), rows->ids().end());
    rebuild();
}

QString RaceDetailScreen::_teamRowName(const std::string& dogId, health::Ampel level) const {
    QString mark;
    if (_repo) {
        // The dog's start record for this race; of several, the last by id.
        const Doc* record = nullptr;
        std::string recordId;
        // Keeping the greatest id makes the result independent of the order in which the records
        // arrive. The ids are compared as text.
        for (const auto& [id, rec] : _repo->forDogRefs("raceDogs", dogId))
            if (str(*rec, "raceId") == _raceId && str(*rec, "dogId") == dogId && (!record || id > recordId)) {
                record = rec;
                recordId = id;
            }
        if (record) {
            // Dropped is tested first, so a record with both flags set shows the drop mark.
            if (boolean(*record, "dropped")) mark = QStringLiteral(" ⛔ ") + zelvori::tr("race.mark_drop", "Drop");
            else if (boolean(*record, "finished")) mark = QStringLiteral(" 🏁 ") + zelvori::tr("race.mark_finish", "Finish");
        }
    }
    return races::ampelMark(level) + QLatin1Char(' ') + qs(_repo ? _repo->nameOf(dogId) : std::string()) + mark;
}

// Called by the lazy column when a row comes near the view, which can be long after the tab was
// built. It therefore reads the race again instead of using captured data. If the race is gone,
// the row shows the default team and stays disabled.
QWidget* RaceDetailScreen::_teamRow(const std::string& dogId, QWidget* parent) {
    const Doc* racePtr = _race();
    const Doc team = racePtr ? races::raceTeamOf(*racePtr) : races::raceTeamDefault();
    const Doc& pairs = team["team"];
    const bool editable = racePtr && mgr() && !teamFrozen(*racePtr);
    const std::string place = teamPlaceOf(team, dogId);
    const QString name = _teamRowName(dogId, _repo ? _repo->light(dogId).level : health::Ampel::green);

    // The row and its chooser are made in their place: a chooser moved later is
    // styled anew and makes its popup list on the way.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("teamDogRow"));
    row->setProperty("dogId", qs(dogId));
    auto* h = new raceui::HfwRow(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(raceui::lineBold(name, "teamDogName"), 1);

    auto* chooser = new QComboBox(row);
    chooser->setObjectName(QStringLiteral("teamChooser"));
    raceui::guardWheel(chooser);
    // This entry must stay first: index 0 is also the fallback for a place that is not in the
    // list.
    chooser->addItem(QStringLiteral("–"), QString());
    // Named slots are offered even when another dog holds them. The item data carries the slot key
    // that raceAssignSlot gets later; the label is for reading only.
    for (const char* slot : races::kRaceSlots) chooser->addItem(qs(races::racePosLabel(slot)), QString::fromLatin1(slot));
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (const char* side : {"l", "r"}) {
            const std::string holder = teamText(pairs[i][side]);
            // A side held by another dog is left out, but the dog's own side stays so that its
            // current place can be shown. With Bo on the left of row 1, Cleo is offered just the
            // right of that row.
            if (!holder.empty() && holder != dogId) continue;
            Doc params = Doc::object();
            params["p1"] = i + 1;
            params["p2"] = races::raceSideWord(side[0]);
            chooser->addItem(zelvori::tr("ux.team_68", "Team #{p1} ({p2})", params), qs("team-" + std::to_string(i) + "-" + side));
        }
    chooser->addItem(zelvori::tr("ui.team_neue_reihe_98", "Team (neue Reihe)"), QStringLiteral("team-new"));
    chooser->addItem(zelvori::tr("race.reserve_n", "Reserve"), QStringLiteral("reserve"));
    // findData gives -1 when nothing matches, and max turns that into the "–" entry instead of an
    // empty box.
    chooser->setCurrentIndex(std::max(0, chooser->findData(qs(place))));
    chooser->setEnabled(editable);
    // activated fires for the user's choices and not for the setCurrentIndex above, so building a
    // row does not write. It also fires when the same entry is chosen again.
    connect(chooser, &QComboBox::activated, this, [this, chooser, dogId](int index) {
        // Read out before the edit starts. The operation holds its own copy, since the row may
        // have been replaced by the time the question is answered.
        const std::string v = chooser->itemData(index).toString().toStdString();
        [[maybe_unused]] auto t = _teamEdit(true, [v, dogId](const Doc& t) {
            // Must come before the "team-" test, which would match as well, find no number in
            // "new" and leave the team unchanged.
            if (v == "team-new") {
                const Doc grown = races::raceAddRow(t);
                // The new row is the last one, so its index is the grown size minus 1: three rows
                // become four and the dog goes to the left of index 3.
                return races::raceAssignPair(grown, dogId, static_cast<int>(grown["team"].size()) - 1, "l");
            }
            if (v.rfind("team-", 0) == 0) {
                // The number starts at position 5, behind "team-". For "team-12-r" the dash is at
                // 7, so two characters give 12 and the rest gives "r".
                const auto dash = v.find('-', 5);
                const auto index = readInteger(std::string_view(v).substr(5, dash - 5));
                if (!index) return t;
                return races::raceAssignPair(t, dogId, static_cast<int>(*index), v.substr(dash + 1));
            }
            // Named slots, "reserve" and the empty value of "–" all end here; the empty one takes
            // the dog out of the team.
            return races::raceAssignSlot(t, dogId, v);
        });
    });
    h->addWidget(chooser);
    return row;
}

// Returns the tab's widgets from top to bottom. Each _row call gets a key and a signature, and the
// signature must contain whatever the maker reads from race, dogs or theme. Anything left out of
// it would stay outdated on screen.
std::vector<QWidget*> RaceDetailScreen::_team(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    if (!_repo) return out;
    DogRepository& repo = *_repo;
    const bool frozen = teamFrozen(race);
    const bool editable = mgr() && !frozen;
    const Doc team = races::raceTeamOf(race);
    const Doc& pairs = team["team"];
    const std::vector<std::string> poolIds = races::racePoolByName(race, [&repo](const std::string& id) { return repo.nameOf(id); });

    // Looking up a light also notes the dog in _shownDogs. The signatures below call this on each
    // build, so the set is filled even when the widgets themselves are kept.
    auto level = [this, &repo](const std::string& id) {
        _shownDogs.insert(id);
        return repo.light(id).level;
    };

    // Parts that did not change keep their widgets: an update makes only what differs.
    if (frozen) {
        out.push_back(_row("teamLock", c.warn.name().toStdString(), [this, &c] {
            QFrame* lock = _card({raceui::text(zelvori::tr("ui.das_rennen_lauft_oder_99",
                                                           "🔒 Das Rennen läuft oder ist beendet. Änderungen am Team nur noch über einen Dog Drop."),
                                               "teamLockText")},
                                 c.warn);
            lock->setObjectName(QStringLiteral("teamLockCard"));
            return lock;
        }));
    }
    // A frozen race shows the lock card instead, and a user without edit rights on an open race
    // sees neither of the two.
    if (editable) {
        const bool armedNow = armed() == "teamReset";
        // The armed flag is included because it changes the button, and the colours because a
        // theme change must make it anew.
        const std::string sig = (armedNow ? "a|" : "-|") + c.accent.name().toStdString() + c.danger.name().toStdString();
        out.push_back(_row("teamReset", sig, [this, &c, armedNow] {
            auto* reset = raceui::resetButton(zelvori::tr("race.reset_team", "Team zurücksetzen"), armedNow, c, "teamResetButton");
            // The returned task is not awaited: a QCoro task starts at once and runs on when its
            // handle is dropped.
            connect(reset, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _teamReset(); });
            return reset;
        }));
    }
    const QString title = zelvori::tr("ux.aufstellung_216", "Aufstellung");
    out.push_back(_row("teamTitle", title.toStdString(), [this, &title] { return _title(title); }));

    std::vector<training::GangRow> rows;
    // The order gives the row numbers that the tap handlers receive, as _graphicGet reads them:
    // lead, swing, pairs, wheel.
    rows.push_back({"lead", teamText(team["leadL"]), teamText(team["leadR"])});
    rows.push_back({"swing", teamText(team["swingL"]), teamText(team["swingR"])});
    for (const Doc& row : pairs) rows.push_back({"team", teamText(row["l"]), teamText(row["r"])});
    rows.push_back({"wheel", teamText(team["wheelL"]), teamText(team["wheelR"])});
    // The drawing reads the line-up, its dogs' documents and lights, and whether it may be changed.
    std::string graphicSig = editable ? "e" : "-";
    // The separators keep empty places visible: Aki on the left gives "|lead|aki|" and on the
    // right "|lead||aki", so a change of side changes the signature.
    for (const auto& row : rows)
        for (const std::string* id : {&row.kind, &row.left, &row.right}) {
            graphicSig += '|';
            graphicSig += *id;
        }
    // The whole dog document goes in, so any edit to a placed dog redraws the graphic. An id
    // without a document adds "-" instead.
    for (const auto& row : rows)
        for (const std::string* id : {&row.left, &row.right}) {
            if (id->empty()) continue;
            auto dog = repo.dogs().find(*id);
            graphicSig += '|' + std::to_string(static_cast<int>(level(*id))) + (dog == repo.dogs().end() ? "-" : dog->second.dump());
        }
    out.push_back(_row("teamGraphic", graphicSig, [&] {
        TeamGraphicParams p;
        p.dogs = lineupDogs(repo, rows);
        p.rows = rows;
        p.slotSize = 74;
        std::map<std::string, QColor> rings;  // the graphic may outlive this build's lookups
        for (const auto& row : rows)
            for (const std::string* id : {&row.left, &row.right})
                if (!id->empty()) rings[*id] = QColor::fromRgba(training::gangAmpelRing(level(*id)));
        p.ringColor = [rings](const std::string& id) -> std::optional<QColor> {
            auto it = rings.find(id);
            return it == rings.end() ? std::nullopt : std::optional<QColor>(it->second);
        };
        if (editable) {
            p.onTapSlot = [this](int row, bool left) { [[maybe_unused]] auto t = _graphicTap(row, left); };
            p.onClearSlot = [this, team](int row, bool left) {
                // The dog the user sees on the mark leaves, wherever it stands by now.
                const std::string dog = _graphicGet(team, row, left);
                // Stops here so that a free place does not cause a write and a log entry for an
                // unchanged team.
                if (dog.empty()) return;
                [[maybe_unused]] auto t = _teamEdit(false, [dog](const Doc& t) { return races::raceClearDog(t, dog); });
            };
            p.onAddRow = [this] { [[maybe_unused]] auto t = _teamEdit(false, [](const Doc& t) { return races::raceAddRow(t); }); };
            // The row number is ignored, because raceRemoveLastEmptyRow finds the row in the team
            // as stored at that moment.
            p.onRemoveRow = [this](int) {
                [[maybe_unused]] auto t = _teamEdit(false, [](const Doc& t) { return races::raceRemoveLastEmptyRow(t); });
            };
        }
        auto* graphic = new TeamGraphic(std::move(p));
        graphic->setObjectName(QStringLiteral("teamGraphic"));
        return graphic;
    }));

    // Summary: one kept card, a row per line.
    std::vector<QWidget*> lines;
    // The key tells a line apart from the others, and the signature holds its style and text. A
    // muted line adds its colour, so a new theme makes it anew.
    auto line = [this, &lines, &c](const std::string& key, const QString& text, bool muted) {
        lines.push_back(_row(key, (muted ? "m" + c.muted.name().toStdString() + "|" : "t|") + text.toStdString(), [&text, muted]() -> QWidget* {
            return muted ? raceui::lineMuted(text, "summaryUnassigned") : raceui::lineText(text, "summaryLine");
        }));
    };
    for (const char* slot : races::kRaceSlots)
        line(std::string("sum_") + slot, qs(races::racePosLabel(slot)) + QStringLiteral(": ") + nameOrDash(repo, teamText(team[slot])),
             false);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Doc params = Doc::object();
        params["p1"] = i + 1;
        params["p2"] = nameOrDash(repo, teamText(pairs[i]["l"])).toStdString();
        params["p3"] = nameOrDash(repo, teamText(pairs[i]["r"])).toStdString();
        line("sum_pair_" + std::to_string(i), zelvori::tr("ux.team_69", "Team #{p1}: {p2} / {p3}", params), false);
    }
    if (!team["reserve"].empty()) {
        QStringList names;
        for (const Doc& id : team["reserve"]) names << nameOrDash(repo, teamText(id));
        Doc params = Doc::object();
        params["p1"] = names.join(QStringLiteral(", ")).toStdString();
        line("sum_reserve", zelvori::tr("ux.reserve_70", "Reserve: {p1}", params), false);
    }
    // The reserve counts as placed, so "Nicht zugeordnet" lists the pool minus the line-up minus
    // the reserve, in the order of poolIds.
    std::set<std::string> placed;
    for (const auto& e : races::raceTeamEntries(race)) placed.insert(e.dogId);
    for (const Doc& id : team["reserve"]) placed.insert(teamText(id));
    QStringList unassigned;
    for (const auto& id : poolIds)
        if (!placed.count(id)) unassigned << nameOrDash(repo, id);
    if (!unassigned.isEmpty()) {
        Doc params = Doc::object();
        params["p1"] = unassigned.join(QStringLiteral(", ")).toStdString();
        line("sum_unassigned", zelvori::tr("ux.nicht_zugeordnet_71", "Nicht zugeordnet: {p1}", params), true);
    }
    if (editable) {
        lines.push_back(_row("sum_add", c.accent.name().toStdString(), [this, &c] {
            auto* add = styledButton(zelvori::tr("ui.team_neue_reihe_100", "Team neue Reihe"), kTextButton);
            add->setObjectName(QStringLiteral("teamAddRowButton"));
            add->setIcon(zelvIcon("add", c.accent, 18));
            connect(add, &QPushButton::clicked, this,
                    [this] { [[maybe_unused]] auto t = _teamEdit(false, [](const Doc& t) { return races::raceAddRow(t); }); });
            return add;
        }));
    }
    auto* summary = static_cast<QFrame*>(_keep("teamSummary", [this] {
        QFrame* card = _card({});
        card->setObjectName(QStringLiteral("teamSummary"));
        return card;
    }));
    _place(static_cast<QVBoxLayout*>(summary->layout()), lines);
    // A line made anew goes last among the card's children; they follow the
    // reading order again, as in a card made afresh, for whoever looks a line up.
    std::vector<QWidget*> children;
    for (QObject* o : summary->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && std::find(lines.begin(), lines.end(), w) != lines.end()) children.push_back(w);
    // raise() moves a widget to the end of its parent's child list, so raising all in turn leaves
    // them in the order of lines. From A, C, B it goes to C, B, A, then C, A, B, then A, B, C.
    if (children != lines)
        for (QWidget* w : lines) w->raise();
    out.push_back(summary);

    // The list, one chooser per pool dog.
    const bool open = cardOpen("race_team_list");
    // The state is part of the signature because the click handler captures it: a button kept
    // after a flip would set the same state again.
    QWidget* toggle = _row("teamListToggle", open ? "open" : "closed", [this, open] {
        auto* b = new QPushButton((open ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) +
                                  zelvori::tr("race.team_list", "Team – Liste (Position je Hund)"));
        b->setObjectName(QStringLiteral("teamListToggle"));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; text-align: left; font-weight: 700; }"));
        connect(b, &QPushButton::clicked, this, [this, open] { setCardOpen("race_team_list", !open); });
        return b;
    });
    std::vector<QWidget*> listItems{toggle};
    // Kept, so the rows that did not change stay in it. Made in the page and
    // its rows in it: a widget moved into another later is styled anew.
    auto* listCard = static_cast<QFrame*>(_keep("teamListCard", [this] {
        QFrame* card = _card({});
        card->setObjectName(QStringLiteral("teamListCard"));
        card->setParent(_content);
        return card;
    }));
    if (open) {
        if (poolIds.empty())
            listItems.push_back(raceui::muted(zelvori::tr("race.pool_empty", "Noch keine Hunde im Pool für dieses Rennen."), "teamPoolEmpty"));
        // Each row's signature: what it shows, the free pair places its chooser offers, and whether it may be changed.
        std::string places;
        // Two characters per pair row, left then right: 1 for a free side, 0 for a held one.
        for (std::size_t i = 0; i < pairs.size(); ++i)
            for (const char* side : {"l", "r"}) places += teamText(pairs[i][side]).empty() ? '1' : '0';
        std::vector<std::string> keys;
        keys.reserve(poolIds.size());
        for (const auto& dogId : poolIds) {
            // The dog's own side counts as free, just as its chooser offers it. With the rows Bo/–
            // and –/Cleo, places is 0110; Cleo's own side has index 1 * 2 + 1 = 3, so her string
            // is 0111.
            std::string own = places;
            for (std::size_t i = 0; i < pairs.size(); ++i)
                for (std::size_t s = 0; s < 2; ++s)
                    if (teamText(pairs[i][s ? "r" : "l"]) == dogId) own[i * 2 + s] = '1';
            const std::string key = "team_" + dogId;
            // Must cover what _teamRow shows. A move between a named slot and the reserve changes
            // only the rows of the dogs concerned, while filling or freeing a pair side changes
            // places and so the other rows too.
            _cardSigs[key] = Doc(_teamRowName(dogId, level(dogId)).toStdString() + "|" + own + "|" + teamPlaceOf(team, dogId) +
                                 (editable ? "|e" : "|-"));
            keys.push_back(key);
        }
        // Made as the view nears them, like the dog cards of the other tabs.
        auto* rows = static_cast<LazyCardColumn*>(_keep("teamRows", [this, listCard] {
            auto* column = new LazyCardColumn(
                _scroll, 12, 6,
                [this](const std::string& id) -> const Doc* {
                    // Looked up at call time, because the column is kept over many builds while
                    // the signatures are renewed by each.
                    auto it = _cardSigs.find(id);
                    return it != _cardSigs.end() ? &it->second : nullptr;
                },
                [this](const std::string& id, const Doc&) -> QWidget* {
                    // The column does not exist yet when this function is created, so it is found
                    // through _kept on each call and becomes the parent of the row.
                    auto kept = _kept.find("teamRows");
                    // Cuts off the five characters of "team_" and leaves the dog's id.
                    return _teamRow(id.substr(5), kept != _kept.end() ? kept->second.data() : nullptr);
                },
                listCard);
            column->setObjectName(QStringLiteral("teamRows"));
            return column;
        }));
        rows->setDrop([this](QWidget* row) { _discard(row); });
        // The exchange empties _remakeCards, so a forced remake holds for this one build and later
        // builds keep their rows.
        rows->setOrder(std::move(keys), std::exchange(_remakeCards, {}));
        _column = rows;
        listItems.push_back(rows);
    }
    _place(static_cast<QVBoxLayout*>(listCard->layout()), listItems);
    out.push_back(listCard);
    return out;
}

}  // namespace zelvori::screens
