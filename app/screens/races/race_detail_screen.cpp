/*
 * Shows one race as a page with a title bar over a scrolling column of cards, and brings that
 * column up to date when the repository, the view or an opened card changes. A rebuild collects
 * the widgets wanted for the current view, puts the layout into that order with few moves, and
 * only then throws away what the pass did not claim. Rows are reused while their signature and the
 * settings epoch match, so scroll position, focus and typed text survive changes elsewhere. Edits
 * to the race's fields share one path that checks the role, asks before touching a finished race
 * and reads the race anew before writing. Coroutines hold guarded pointers, since the screen or
 * the repository can go while they wait.
 */
#include "screens/races/race_detail_screen.h"

#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/settings_epoch.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/dog_fields.h"
#include "print/race_print.h"
#include "races/race_store.h"
#include "races/race_view.h"
#include "races/races.h"
#include "screens/common/lazy_card_column.h"
#include "screens/common/page_stack.h"
#include "screens/print/print_dialog.h"
#include "screens/races/race_form.h"
#include "screens/races/race_ui.h"
#include "screens/races/race_widgets.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

namespace zelvori::screens {

namespace {

QString noRightText() {
    return zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen.");
}

QString notFoundText() { return zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."); }

// Fills the single placeholder {p1}. The value is a Doc so that counts and strings both fit:
// "Team: {p1}" with 8 becomes "Team: 8".
QString param1(const char* key, const char* fallback, const Doc& p1) {
    Doc params = Doc::object();
    params["p1"] = p1;
    return zelvori::tr(key, fallback, params);
}

// The label is made without a parent; the layout it is added to gives it one.
QLabel* headChip(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("chip", true);
    l->setContentsMargins(8, 2, 8, 2);
    return l;
}

// What the head card shows of the race: a change elsewhere in it (the
// readiness, the checkpoints, the team's order) leaves the card as it is.
std::string raceHeadFacts(const Doc& race, const ZelvColors& c) {
    // The result is a signature that is only compared, not read back. Each value has a fixed place
    // and a missing field goes in as null, so two different races cannot look alike because values
    // moved up.
    Doc shown = Doc::array();
    for (const char* key : {"name", "status", "startDate", "startTime"}) {
        const Doc* v = field(race, key);
        shown.push_back(v ? *v : Doc());
    }
    // The distance goes in as the formatted text the card shows, so a change that does not alter
    // that text does not redraw the card. The dereference relies on raceHasDistance having said
    // yes.
    shown.push_back(races::raceHasDistance(race) ? units::unitF("dist", *field(race, "distance"), 1).toStdString() : std::string());
    const Doc team = races::raceTeamOf(race);
    // Only the sizes count here: swapping one pool dog for another keeps the number and so the
    // card. Warnings about the dogs are added to the signature separately in rebuild().
    shown.push_back(object(race, "pool").size());
    shown.push_back(races::raceTeamEntries(race).size());
    shown.push_back(list(team, "reserve").size());
    const Doc* snap = field(race, "startSnapshot");
    shown.push_back(snap && !snap->is_null());
    // Both colors are written into the card's style sheets when it is made, the accent as its
    // border and the danger color for warnings, so a new color has to lead to a new card.
    shown.push_back(c.accent.name().toStdString() + c.danger.name().toStdString());
    return shown.dump();
}

QToolButton* barButton(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    return b;
}

// Kept apart from barButton so that the look can be set again on an existing button after a
// settings change.
void barLook(QToolButton* b, const char* icon, const QColor& color, const QString& tip) {
    b->setIcon(zelvIcon(icon, color, 20));
    b->setToolTip(tip);
}

}  // namespace

// The order matters: rebuild() uses the title, the three action buttons, the scroll area, the
// content and its column, so all of them must exist before the first call and before a change
// notice can arrive.
RaceDetailScreen::RaceDetailScreen(DogRepository& repo, std::string raceId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _raceId(std::move(raceId)) {
    setObjectName(QStringLiteral("raceDetail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pageBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto* back = barButton("backButton", bar);
    connect(back, &QToolButton::clicked, this, [this] { closePage(this); });
    barRow->addWidget(back);
    _barTitle = raceui::bold(QString(), "pageTitle", 20, bar);
    _barTitle->setWordWrap(false);
    barRow->addWidget(_barTitle, 1);
    _printButton = barButton("printButton", bar);
    // With the text-only style the symbol is what is seen of this button; from barLook it takes
    // the visible tooltip, while the icon set there is not drawn.
    _printButton->setText(QStringLiteral("🖨"));
    _printButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _editButton = barButton("editButton", bar);
    _deleteButton = barButton("deleteButton", bar);
    // Colors and translated tooltips depend on the settings, so they are set in a callback rather
    // than once. The back button carries no tooltip.
    followSettings(bar, [this, back] {
        const ZelvColors& c = ZelvColors::of();
        barLook(back, "back", c.text, QString());
        barLook(_printButton, "description", c.text, zelvori::tr("btn.print", "Drucken"));
        barLook(_editButton, "edit", c.text, zelvori::tr("btn.edit", "Bearbeiten"));
        barLook(_deleteButton, "delete", c.danger, zelvori::tr("btn.remove", "Entfernen"));
    });
    // The task handle is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Nobody awaits the result, so the coroutine has to deal with its own errors.
    connect(_printButton, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto t = _print(); });
    connect(_editButton, &QToolButton::clicked, this, &RaceDetailScreen::_edit);
    connect(_deleteButton, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto t = _delete(); });
    barRow->addWidget(_printButton);
    barRow->addWidget(_editButton);
    barRow->addWidget(_deleteButton);
    outer->addWidget(bar);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("raceScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);
    // A hidden parking place for widgets that _discard takes out of the page. As a child of the
    // screen it also takes them along if the screen goes before their deferred deletion runs.
    _keeper = new QWidget(this);
    _keeper->hide();
    // One content widget for the screen's life: rows that did not change stay
    // where they are, with their scroll position, focus and typed text.
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("raceContent"));
    _col = new raceui::HfwColumn(_content);
    _col->setContentsMargins(16, 8, 16, 24);
    _col->setSpacing(8);
    _col->setAlignment(Qt::AlignTop);
    _scroll->setWidget(_content);

    // Connected with this screen as receiver, so the notices end when it is destroyed.
    connect(&repo, &DogRepository::changes, this, &RaceDetailScreen::_update);
    rebuild();
    // The page is already shown by now; names come in later and each of the two lists triggers its
    // own rebuild.
    [[maybe_unused]] auto t = _loadNames();
}

// The order here is the order of the chips. A key does three jobs: _body picks the content by it,
// setView stores it, and "tab_" plus the key names the chip so that rebuild() can find it again
// for the focus. The view "raceday" has no chip; it is reached through its own button, and no chip
// is checked while it is open.
std::vector<std::pair<std::string, QString>> RaceDetailScreen::_tabs() {
    return {
        {"overview", zelvori::tr("rt.overview", "Übersicht")},     {"pool", zelvori::tr("rt.pool", "Hunde-Pool")},
        {"team", zelvori::tr("rt.team", "Team")},                  {"readiness", zelvori::tr("rt.readiness", "Readiness")},
        {"route", zelvori::tr("rt.route", "Route")},               {"checkpoints", zelvori::tr("rt.checkpoints", "Checkpoints")},
        {"rest", zelvori::tr("rt.rest", "Rest")},                  {"depots", zelvori::tr("rt.depots", "Depots")},
        {"vetlog", zelvori::tr("rt.vetlog", "Vet-Log")},           {"result", zelvori::tr("rt.result", "Ergebnis")},
    };
}

// Looks the race up anew on each call and returns null once the repository is gone or the race was
// deleted. The pointer leads into the repository's collection, so do not hold it across a co_await
// or a write; look it up again or copy the race.
const Doc* RaceDetailScreen::_race() const {
    if (!_repo) return nullptr;
    const auto& all = _repo->collection("races");
    auto it = all.find(_raceId);
    return it == all.end() ? nullptr : &it->second;
}

DogRepository* RaceDetailScreen::repo() const { return _repo.data(); }

// The role is asked for at each call and not stored, so a changed role counts from the next
// rebuild or action on. Without a repository nobody is a manager.
bool RaceDetailScreen::mgr() const { return _repo && isManager(_repo->membership().role); }

QWidget* RaceDetailScreen::content() const { return _scroll->widget(); }

QString RaceDetailScreen::titleText() const { return _barTitle->text(); }

// The key is not checked: with an unknown one _body returns nothing, and the page shows just the
// parts above the body.
void RaceDetailScreen::setView(const std::string& view) {
    _view = view;
    _poolPlaced.clear();
    rebuild();
}

// An empty optional clears the armed state. It is state of the page alone; nothing is written to
// the race.
void RaceDetailScreen::setArmed(std::optional<std::string> which) {
    _armed = std::move(which);
    rebuild();
}

// The flag and the track are stored separately, so "changed, but no track" can be told from "not
// touched". The generation number moves on with each call, even when the same track comes in
// again.
void RaceDetailScreen::setPickedTrack(bool changed, std::optional<Doc> track) {
    _trackChanged = changed;
    _pickedTrack = std::move(track);
    ++_resultFormGen;
    rebuild();
}

// Open cards are remembered by key and not in their widgets, so the state outlasts the widgets a
// rebuild replaces. Opening an open card or closing a closed one changes nothing in the set.
void RaceDetailScreen::setCardOpen(const std::string& key, bool open) {
    if (open) _openCards.insert(key);
    else _openCards.erase(key);
    rebuild();
}

// Loads two lists one after the other and shows the first without waiting for the second. Screen
// and repository can disappear independently during a wait, so both are held in guarded local
// pointers and tested again after it; members of this object may not be touched before that test.
QCoro::Task<> RaceDetailScreen::_loadNames() {
    QPointer<RaceDetailScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (!repo) co_return;
    auto members = co_await tourMembers(repo->rest(), kennelId(), std::optional<Membership>(repo->membership()), repo->uid(),
                                        repo->email());
    if (!self) co_return;
    self->setMembers(std::move(members));
    if (!repo) co_return;
    auto directory = co_await memberDirectory(repo->rest(), kennelId());
    if (self) self->setDirectory(std::move(directory));
}

void RaceDetailScreen::setMembers(MemberNames members) {
    _members = std::move(members);
    rebuild();
}

void RaceDetailScreen::setDirectory(DirectoryNames directory) {
    _directory = std::move(directory);
    rebuild();
}

// The name is worked out from the lists at each call, so an entry drawn before they arrived gets
// its name with the rebuild that setMembers or setDirectory starts. A dash stands in when no name
// is found.
QString RaceDetailScreen::authorOf(const Doc& event) const {
    const std::string name = personName(str(event, "by"), str(event, "byName"), _members, _directory);
    return name.empty() ? QStringLiteral("–") : qs(name);
}

// ---- shared operations ----

bool RaceDetailScreen::_patch(const Doc& fields) {
    // Refusals for a missing right or a missing race are told to the user; a missing repository
    // just gives false. True means that the patch was handed to the repository, no more. The role
    // is tested here although _change did so already, because a dialog may have been open in
    // between.
    if (!_repo) return false;
    if (!mgr()) {
        showToast(this, noRightText(), kDefaultBarMs);
        return false;
    }
    // A race deleted meanwhile is not brought back as a partial document.
    if (!_race()) {
        showToast(this, notFoundText(), kDefaultBarMs);
        return false;
    }
    _repo->patch("races", _raceId, fields);
    return true;
}

// Asks only when the race is finalized. A missing race also gives true, because _change looks for
// it again afterwards and tells the user there.
QCoro::Task<bool> RaceDetailScreen::_editOk() {
    const Doc* race = _race();
    if (!race || !races::raceFinalized(*race)) co_return true;
    QPointer<RaceDetailScreen> self(this);
    const bool yes = co_await askYesNo(this,
                                       zelvori::tr("ux.dieses_rennen_ist_bereits_ab_210",
                                                   "Dieses Rennen ist bereits abgeschlossen. Änderung wirklich vornehmen?"),
                                       zelvori::tr("ux.abbrechen_212", "Abbrechen"), zelvori::tr("ux.aendern_211", "Ändern"));
    // A screen closed while the question was open counts as a no.
    co_return self && yes;
}

// The shared path for edits: right, confirmation, fresh race, compute, patch. The right comes
// first so that no one is asked a question whose answer would then be refused. The function is
// taken by value because it has to live through the wait for the dialog.
QCoro::Task<bool> RaceDetailScreen::_change(std::function<Doc(const Doc& race)> compute) {
    if (!mgr()) {
        showToast(this, noRightText(), kDefaultBarMs);
        co_return false;
    }
    QPointer<RaceDetailScreen> self(this);
    const bool ok = co_await _editOk();
    if (!self || !ok) co_return false;
    // Read only after the dialog, so compute works on the race as it is now, including changes
    // that came in during the question. There is no wait between here and the call, so the pointer
    // stays valid.
    const Doc* race = _race();
    if (!race) {
        showToast(this, notFoundText(), kDefaultBarMs);
        co_return false;
    }
    const Doc fields = compute(*race);
    // A null Doc from compute means there is nothing to write, and the method ends without a
    // message.
    if (fields.is_null()) co_return false;
    co_return _patch(fields);
}

// The column layout is installed here, and _card relies on finding it through layout().
QFrame* RaceDetailScreen::_cardFrame(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setProperty("card", true);
    auto* v = new raceui::HfwColumn(card);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);
    v->setAlignment(Qt::AlignTop);
    return card;
}

// Null children are skipped, so callers can pass optional parts without testing them. The layout
// gives the others the card as parent.
QFrame* RaceDetailScreen::_card(const std::vector<QWidget*>& children, std::optional<QColor> border) {
    QFrame* card = _cardFrame(nullptr);
    // The selector asks for the card property because labels are QFrames too: a plain QFrame rule
    // would draw the border around each text in the card as well.
    if (border)
        card->setStyleSheet(QStringLiteral("QFrame[card=\"true\"] { border: 1.5px solid %1; border-radius: 12px; }").arg(border->name()));
    auto* v = card->layout();
    for (QWidget* w : children)
        if (w) v->addWidget(w);
    return card;
}

QLabel* RaceDetailScreen::_title(const QString& text) {
    auto* l = raceui::bold(text, "sectionTitle", 16);
    l->setContentsMargins(0, 10, 0, 4);
    return l;
}

// Hands out one lasting widget per key, for parts that must survive when the row around them is
// made anew, such as a field with typed text. Every call claims the key for this pass; a key not
// claimed is swept out at the end of rebuild(). The claim order tells _row which keys were asked
// for during its make.
QWidget* RaceDetailScreen::_keep(const std::string& key, const std::function<QWidget*()>& make) {
    _claimed.insert(key);
    _claimOrder.push_back(key);
    auto it = _kept.find(key);
    // An entry can outlive its widget, for instance when the row it stood in was deleted. It then
    // reads as null and the widget is made again.
    if (it != _kept.end() && it->second) return it->second;
    QWidget* w = make();
    _kept[key] = w;
    return w;
}

// Returns the old widget as long as signature and settings epoch are the same, and calls make
// otherwise. The signature must therefore cover everything make reads; a value left out of it
// stays on the page in its old state.
QWidget* RaceDetailScreen::_row(const std::string& key, const std::string& sig, const std::function<QWidget*()>& make) {
    _rowsClaimed.insert(key);
    auto it = _rows.find(key);
    if (it != _rows.end() && it->second.widget && it->second.sig == sig && it->second.epoch == settingsEpoch()) {
        // Its kept widgets stay inside it.
        for (const std::string& k : it->second.kept) {
            _claimed.insert(k);
            _claimOrder.push_back(k);
        }
        return it->second.widget;
    }
    // The keys added to the claim order from this position on belong to this row. With three keys
    // claimed before and two claimed inside make, from is 3 and the row keeps entries 3 and 4. A
    // later pass that reuses the row claims them again, since make does not run then.
    const std::size_t from = _claimOrder.size();
    QWidget* w = make();
    Row row{w, sig, settingsEpoch(), {}};
    row.kept.assign(_claimOrder.begin() + static_cast<std::ptrdiff_t>(from), _claimOrder.end());
    _rows[key] = std::move(row);  // the old widget leaves with the layout it stood in
    return w;
}

// The focus is moved before anything else, because hiding or deleting the widget is the very step
// that makes Qt pass it on.
void RaceDetailScreen::_discard(QWidget* w) {
    // A focused widget that goes would pass the focus on to the next field of
    // the chain, and the scroll area would scroll that one into view: the page
    // jumps away from where the user was. The page keeps the focus instead.
    if (QWidget* f = QApplication::focusWidget(); f && (f == w || w->isAncestorOf(f))) _scroll->setFocus(Qt::OtherFocusReason);
    // A change notice comes from the event loop, not from a click inside the
    // page: the widget can go at once.
    if (_onNotice) {
        delete w;
        return;
    }
    // Out of the content at once, so nothing finds it there; deleted once the
    // event that may have led here (a click on it) is over.
    w->hide();
    // The hidden parent keeps the widget owned until its deletion, and a findChild on the content
    // no longer meets a second widget of the same name.
    w->setParent(_keeper);
    w->deleteLater();
}

// Turns the layout into the given list by walking both side by side. From A B C to A C D: A stays,
// B is dropped, C has moved up and stays, D is inserted. From A B C to C A B: C is taken from
// place 2 to 0, and A and B are then already right.
void RaceDetailScreen::_place(QVBoxLayout* col, const std::vector<QWidget*>& items) {
    const std::set<QWidget*> wanted(items.begin(), items.end());
    // Widgets still recorded in _kept or _rows are only taken out of the layout here, not
    // discarded. Whether they go is settled by the sweeps in rebuild(). A row's old widget is no
    // longer recorded once _row has stored the new one, so it is discarded here.
    std::set<QWidget*> managed;
    for (const auto& [key, w] : _kept)
        if (w) managed.insert(w);
    for (const auto& [key, row] : _rows)
        if (row.widget) managed.insert(row.widget);
    auto drop = [&](int at) {
        QLayoutItem* item = col->takeAt(at);
        QWidget* w = item->widget();
        // takeAt hands the layout item over to the caller, so it must be deleted; its widget is
        // not deleted with it.
        delete item;
        if (w && !wanted.count(w) && !managed.count(w)) _discard(w);
    };
    auto widgetAt = [col](int at) -> QWidget* {
        QLayoutItem* item = col->itemAt(at);
        return item ? item->widget() : nullptr;
    };
    // Rows that stay keep their layout items, and with them their measured heights.
    int i = 0;
    for (QWidget* w : items) {
        if (!w) continue;
        while (i < col->count() && !wanted.count(widgetAt(i))) drop(i);
        if (widgetAt(i) == w) {
            ++i;
            continue;
        }
        // The search starts behind i, because everything before it is already in its final place.
        int from = -1;
        for (int j = i + 1; j < col->count(); ++j)
            if (widgetAt(j) == w) from = j;
        if (from >= 0) {
            col->insertItem(i, col->takeAt(from));
        } else {
            // A widget fills the width of the column unless its maker set the property for left
            // alignment. One that its maker hid explicitly is not shown below.
            col->insertWidget(i, w, 0, w->property("raceAlignLeft").toBool() ? Qt::AlignLeft : Qt::Alignment());
            // Shown now, not on the next turn as the layout would: one laid-out picture.
            if (!(w->testAttribute(Qt::WA_WState_Hidden) && w->testAttribute(Qt::WA_WState_ExplicitShowHide))) w->show();
        }
        ++i;
    }
    while (i < col->count()) drop(i);
}

// Gives the view its card list, the same one across rebuilds while the key is claimed. The
// signature map is emptied at each rebuild, so the view has to fill it again; a card id without an
// entry there yields null.
LazyCardColumn* RaceDetailScreen::_cardColumn(const std::string& key) {
    auto* column = static_cast<LazyCardColumn*>(_keep(key, [this] {
        // The cards are made inside the column they go to.
        auto into = std::make_shared<QPointer<LazyCardColumn>>();
        // The card maker needs the column as parent, but the column does not exist until new
        // returns. The shared pointer bridges this: it is captured empty and filled right after,
        // so no card may be made before then.
        auto* made = new LazyCardColumn(
            _scroll, 6, 8,
            [this](const std::string& id) -> const Doc* {
                auto it = _cardSigs.find(id);
                return it != _cardSigs.end() ? &it->second : nullptr;
            },
            [this, into](const std::string& id, const Doc&) -> QWidget* {
                // The prefix of the id decides the kind of card: "pool_d7" gives the pool card of
                // dog d7. Any other id must carry a prefix of exactly three characters before the
                // dog's id.
                if (id.rfind("pool_", 0) == 0) return _poolCard(id.substr(5), into->data());
                const std::string dogId = id.substr(3);
                // Cards can be made after the rebuild that set up the column, for instance by
                // showMore(), so the race is looked up at that moment. If it is gone, the card
                // gets an empty entry.
                const Doc* race = _race();
                const Doc entry = race ? object(object(*race, "readiness"), dogId) : Doc::object();
                return _readinessCard(dogId, entry, ZelvColors::of(this), mgr(), into->data());
            },
            // Hidden in the content until it is placed: moved there from elsewhere,
            // every card in it would take the style sheets anew.
            _content);
        *into = made;
        return made;
    }));
    // Cards leave through _discard like other widgets, so the focus is handled in the same way for
    // them.
    column->setDrop([this](QWidget* card) { _discard(card); });
    _column = column;
    return column;
}

std::size_t RaceDetailScreen::cardsLaid() const { return _column ? _column->madeCount() : 0; }

// Each rebuild resets the column pointer, so this is false on a view without a card list.
bool RaceDetailScreen::showMore() { return _column && _column->more(); }

// ---- building ----

void RaceDetailScreen::_update(const Changes& what) {
    if (!_repo) return;
    // Cached facts must be dropped before the early return below: even a change that is not
    // visible now would otherwise leave old values for the next rebuild. An empty result means
    // that the affected dogs are not known one by one.
    const auto dogs = _forgetFacts(what);
    if (!_shows(what, dogs ? &*dogs : nullptr)) return;
    // Set only around this rebuild, since it allows _discard to delete at once. During a rebuild
    // started by a click, that could delete the very button whose signal is still running.
    _onNotice = true;
    rebuild();
    _onNotice = false;
}

// Decides whether a change can be seen on the page, by the dogs and past races the last rebuild
// noted. Where the details are not known the answer is yes: a needless rebuild costs little, a
// missed one leaves old data standing.
bool RaceDetailScreen::_shows(const Changes& what, const std::set<std::string>* dogs) const {
    if (what.all) return true;
    if (what.touches("races")) {
        const auto* ids = what.idsOf("races");
        // Without a list of ids any race may have changed. Otherwise this race counts, and so do
        // the other races whose history the page shows.
        if (!ids || ids->count(_raceId)) return true;
        for (const std::string& id : *ids)
            if (_historyRaces.count(id)) return true;
    }
    if (what.touches("dogs")) return true;  // names everywhere
    auto anyShown = [this](const auto& ids) {
        for (const auto& id : ids)
            if (_shownDogs.count(id)) return true;
        return false;
    };
    if (what.allLights || anyShown(what.lights)) return true;
    // These two views depend on records of single dogs. A new training of a dog that is not shown
    // leaves the pool view as it is, and on the route view trainings cause no rebuild at all.
    const bool stats = _view == "pool" || _view == "readiness";
    if (stats && what.touchesAny({"trainings", "care", "careEvents", "observations", "raceDogs"}))
        if (!dogs || anyShown(*dogs)) return true;
    if (!stats && what.touches("raceDogs")) return true;  // start records of this race
    if (!stats && _view != "team" && what.touches("raceEvents")) return true;
    return false;
}

// Runs in a fixed order: remember the focus, collect the widgets, place them, sweep out the
// unclaimed ones, give the focus back. The sweep must come after placing, because kept widgets
// only move into their new rows while the rows are being collected and placed.
void RaceDetailScreen::rebuild() {
    ++_rebuilds;
    QPointer<QWidget> focus = QApplication::focusWidget();
    // Noted now because the chip itself may be gone at the end. If the scroll area has the focus
    // by then, _discard took it from the old chip, and the new chip of the current view gets it.
    const bool chipFocused = focus && focus->objectName().startsWith(QLatin1String("tab_")) && _content->isAncestorOf(focus);
    SaveOnBlurField::Hold hold;
    _claimed.clear();
    _claimOrder.clear();
    _rowsClaimed.clear();
    // After a settings change nothing made before it is kept: it shows the old language, units or look.
    std::vector<QPointer<QWidget>> staleKept;
    // Rows carry their own epoch and fail the test in _row, but kept widgets have none. They are
    // taken out of the map so that _keep makes new ones, and are discarded only after placing;
    // those deleted with their old row read as null by then.
    if (_keptEpoch != settingsEpoch()) {
        _keptEpoch = settingsEpoch();
        for (auto& [key, w] : _kept) staleKept.push_back(w);
        _kept.clear();
    }
    _cardSigs.clear();
    _column = nullptr;
    // These two sets are filled again while the page is built, and _shows tests the next change
    // against them. A view that shows a dog has to enter it here, or changes to its light go
    // unnoticed.
    _shownDogs.clear();
    _historyRaces.clear();

    const ZelvColors& c = ZelvColors::of(this);
    std::vector<QWidget*> items;
    const Doc* racePtr = _race();
    QString title;
    // A race deleted while its page is open leaves the page standing with a short note. No row is
    // claimed on this path, so the sweeps below remove all earlier content.
    if (!racePtr) {
        title = zelvori::tr("nav.races", "Rennen");
        for (QToolButton* b : {_printButton, _editButton, _deleteButton}) b->hide();
        auto* none = raceui::muted(notFoundText(), "notFound", false);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 40, 0, 0);
        items.push_back(none);
    } else {
        // A copy, so that the references passed to the builders do not depend on the repository's
        // collection.
        const Doc race = *racePtr;
        title = QStringLiteral("🏁 ") + qs(str(race, "name"));
        _printButton->show();
        _editButton->setVisible(mgr());
        _deleteButton->setVisible(mgr());
        for (const auto& e : races::raceTeamEntries(race)) _shownDogs.insert(e.dogId);  // the head's warnings
        // The head reads these fields of the race, its start team's lights and names, and the role.
        const std::string headSig = raceHeadFacts(race, c) + "|" + _headWarnings(race).join(QLatin1Char('\n')).toStdString() +
                                    (mgr() ? "|m" : "|-");
        // The warnings are worked out for the signature on every pass, so the head is made anew
        // when a dog's light changes although the race itself did not.
        items.push_back(_row("head", headSig, [&] { return _head(race, c); }));
        // Compared with the stored status value, not with its translated label. The button is made
        // anew on each pass and does not go through _row, so _place replaces the previous one.
        if (str(race, "status") == "Laufend") {
            auto* day = styledButton(zelvori::tr("race.raceday", "Race Day"), kFilled);
            day->setObjectName(QStringLiteral("raceDayButton"));
            day->setIcon(zelvIcon("flag", c.onAccent(), 18));
            day->setProperty("raceAlignLeft", true);
            connect(day, &QPushButton::clicked, this, [this] { setView("raceday"); });
            items.push_back(day);
        }
        // The view is the whole signature, as only the checked chip depends on it; a new language
        // is covered by the settings epoch.
        items.push_back(_row("tabs", _view, [this] {
            auto* chips = new QWidget;
            chips->setObjectName(QStringLiteral("raceTabs"));
            auto* flow = new FlowLayout(chips, 6);
            flow->setContentsMargins(0, 4, 0, 4);
            for (const auto& [key, label] : _tabs()) {
                auto* chip = styledButton(label, kChip, chips);
                chip->setObjectName(qs("tab_" + key));
                chip->setCheckable(true);
                chip->setChecked(key == _view);
                // The click handler needs its own copy, because key belongs to the temporary list
                // from _tabs(), which is gone after the loop.
                const std::string k = key;
                connect(chip, &QPushButton::clicked, this, [this, k] { setView(k); });
                flow->addWidget(chip);
            }
            return chips;
        }));
        for (QWidget* w : _body(race, c))
            if (w) items.push_back(w);
    }
    // Listeners hear of the title only when it really changed, not on every rebuild.
    if (_barTitle->text() != title) {
        _barTitle->setText(title);
        emit titleChanged(title);
    }
    _place(_col, items);

    // Rows go before kept widgets: deleting a row also deletes an unclaimed kept widget inside it,
    // and the second loop then finds a null entry and just erases it. Claimed ones have already
    // moved to their new place.
    for (auto it = _rows.begin(); it != _rows.end();) {
        if (!it->second.widget || !_rowsClaimed.count(it->first)) {
            if (it->second.widget) _discard(it->second.widget);
            it = _rows.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _kept.begin(); it != _kept.end();) {
        if (!it->second || !_claimed.count(it->first)) {
            if (it->second) _discard(it->second);
            it = _kept.erase(it);
        } else {
            ++it;
        }
    }
    for (QWidget* w : staleKept)
        if (w) _discard(w);
    // A kept field moved into a new row loses the focus on the way; it gets it back.
    if (focus && focus->isVisibleTo(window()) && QApplication::focusWidget() != focus) {
        for (const auto& [key, w] : _kept)
            if (w && (focus == w || w->isAncestorOf(focus))) focus->setFocus(Qt::OtherFocusReason);
    }
    // A chosen tab's chip is made anew with the row: the focus goes on to the new one.
    if (chipFocused && QApplication::focusWidget() == _scroll)
        if (auto* chip = _content->findChild<QPushButton*>(qs("tab_" + _view))) chip->setFocus(Qt::OtherFocusReason);
}

// Used both for the head's signature and for its text, so the two cannot disagree. The callbacks
// hold a guarded pointer and fall back to an empty light and an empty name if the repository is
// gone.
QStringList RaceDetailScreen::_headWarnings(const Doc& race) const {
    QPointer<DogRepository> repo = _repo;
    return races::raceWarnings(
        race, [repo](const std::string& id) { return repo ? repo->light(id) : health::AmpelResult{}; },
        [repo](const std::string& id) { return repo ? repo->nameOf(id) : std::string(); });
}

// Runs only when the head's signature changed. Anything new shown here must also go into
// raceHeadFacts or into the signature in rebuild(), or the card will not follow it.
QWidget* RaceDetailScreen::_head(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> lines;
    auto* top = new QWidget;
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(raceui::bold(QStringLiteral("🏁 ") + qs(str(race, "name")), "headTitle", 22), 1);
    auto* status = raceui::muted(races::raceStatusLabel(str(race, "status")), "headStatus");
    status->setWordWrap(false);
    row->addWidget(status, 0, Qt::AlignTop);
    lines.push_back(top);

    Doc params = Doc::object();
    const std::string day = str(race, "startDate");
    const std::string time = str(race, "startTime");
    // A missing date shows as a dash. The time brings its own separator, so that none is left over
    // without it: "10:30" becomes " · 10:30", an empty time stays empty.
    params["p1"] = day.empty() ? std::string("–") : dogs::formatDate(day).toStdString();
    params["p2"] = time.empty() ? std::string() : " · " + time;
    lines.push_back(raceui::text(zelvori::tr("ux.startdatum_54", "Startdatum: {p1}{p2}", params), "headStart"));
    if (races::raceHasDistance(race))
        lines.push_back(raceui::text(param1("ux.distanz_55", "Distanz: {p1}", units::unitF("dist", *field(race, "distance"), 1).toStdString()),
                                     "headDistance"));

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 2, 0, 2);
    chipRow->setSpacing(6);
    const Doc team = races::raceTeamOf(race);
    chipRow->addWidget(headChip(param1("ux.pool_56", "Pool: {p1}", object(race, "pool").size()), "chipPool"));
    chipRow->addWidget(headChip(param1("ux.team_57", "Team: {p1}", races::raceTeamEntries(race).size()), "chipTeam"));
    chipRow->addWidget(headChip(param1("ux.reserve_58", "Reserve: {p1}", list(team, "reserve").size()), "chipReserve"));
    chipRow->addStretch();
    lines.push_back(chips);

    const QStringList warnings = _headWarnings(race);
    if (!warnings.isEmpty()) {
        auto* w = raceui::text(warnings.join(QStringLiteral("\n")), "headWarnings");
        w->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.danger.name()));
        lines.push_back(w);
    }
    const Doc* snap = field(race, "startSnapshot");
    // Only managers see this hint, as only they can remove a race, and only once a start snapshot
    // exists that would be lost.
    if (mgr() && snap && !snap->is_null())
        lines.push_back(raceui::muted(zelvori::tr("race.del_hint_frozen",
                                                  "⚠️ Beim Entfernen werden auch Start-Schnappschuss und Ergebnisse der Hunde gelöscht."),
                                      "headHint", true));
    QFrame* card = _card(lines, c.accent);
    card->setObjectName(QStringLiteral("headCard"));
    return card;
}

// The keys are those of _tabs plus "raceday". The builders may return null entries; rebuild()
// skips them.
std::vector<QWidget*> RaceDetailScreen::_body(const Doc& race, const ZelvColors& colors) {
    if (_view == "overview") return _overview(race);
    if (_view == "pool") return _pool(race, colors);
    if (_view == "team") return _team(race, colors);
    if (_view == "readiness") return _readiness(race, colors);
    if (_view == "checkpoints") return _checkpoints(race, colors);
    if (_view == "rest") return _rest(race, colors);
    if (_view == "depots") return _depots(race, colors);
    if (_view == "vetlog") return _vetlog(race, colors);
    if (_view == "raceday") return _raceDay(race, colors);
    if (_view == "route") return _route(race, colors);
    if (_view == "result") return _result(race);
    return {};
}

// The cards here are made anew at each rebuild, without signatures, and _place swaps the old ones
// for them.
std::vector<QWidget*> RaceDetailScreen::_overview(const Doc& race) {
    std::vector<QWidget*> out;
    const QStringList facts = races::raceOverviewLines(race);
    QFrame* factsCard =
        _card({raceui::text(facts.isEmpty() ? QStringLiteral("–") : facts.join(QStringLiteral("\n")), "factsText")});
    factsCard->setObjectName(QStringLiteral("factsCard"));
    out.push_back(factsCard);

    if (const Doc* snap = field(race, "startSnapshot"); snap && snap->is_object()) {
        // The time is in milliseconds since 1970 and is turned into a local date for display.
        const double at = num(*snap, "at");
        Doc params = Doc::object();
        params["p1"] = dogs::formatDate(isoDay(QDateTime::fromMSecsSinceEpoch(static_cast<long long>(at)))).toStdString();
        params["p2"] = races::fmtClock(at).toStdString();
        const long long started = integer(*snap, "startedCount");
        params["p3"] = started;
        QFrame* frozen = _card({raceui::bold(zelvori::tr("ui.startteam_eingefroren_96", "🏁 Startteam eingefroren"), "frozenTitle"),
                                raceui::text(zelvori::trCount("ux.hunde_gestartet_59", started, "{p1} {p2} · {p3} Hunde gestartet", params),
                                             "frozenLine")});
        frozen->setObjectName(QStringLiteral("frozenCard"));
        out.push_back(frozen);
    }

    // The click handler keeps the state from the time the button was made. That is enough, because
    // each click leads to a rebuild with a new button.
    const bool open = cardOpen("log");
    auto* toggle = new QPushButton((open ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) +
                                   zelvori::tr("ui.anderungsprotokoll_97", "🕘 Änderungsprotokoll"));
    toggle->setObjectName(QStringLiteral("logToggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; text-align: left; font-weight: 700; }"));
    connect(toggle, &QPushButton::clicked, this, [this, open] { setCardOpen("log", !open); });
    std::vector<QWidget*> logLines{toggle};
    if (open) {
        // The events are read only while the log is open, so a closed log costs nothing.
        DocList events = _repo ? races::raceEvents(*_repo, _raceId, "log") : DocList();
        std::reverse(events.begin(), events.end());
        // Cut after reversing, so the end of the list is kept: of 25 events the last 20 are shown,
        // beginning with the 25th.
        if (events.size() > 20) events.resize(20);
        if (events.empty()) logLines.push_back(raceui::muted(zelvori::tr("race.no_log", "Noch keine Einträge."), "logEmpty"));
        const auto labels = races::raceLogLabels();
        for (const auto& [id, e] : events) {
            auto* entry = new QWidget;
            entry->setObjectName(QStringLiteral("logEntry"));
            auto* v = new QVBoxLayout(entry);
            v->setContentsMargins(0, 4, 0, 4);
            v->setSpacing(0);
            v->addWidget(raceui::text(races::raceLabel(labels, str(e, "action")), "logTitle"));
            QDateTime when = QDateTime::fromString(qs(str(e, "at")), Qt::ISODateWithMs);
            QString day, time;
            if (when.isValid()) {
                // Converted before the day is taken: an event at 23:30 UTC belongs to the next day
                // in a zone two hours ahead.
                when = when.toLocalTime();
                day = dogs::formatDate(isoDay(when));
                time = races::fmtClock(double(when.toMSecsSinceEpoch()));
            } else {
                day = dogs::formatDate(isoDay(zelvori::now()));
            }
            const QString stamp = time.isEmpty() ? day : day + QLatin1Char(' ') + time;
            v->addWidget(raceui::muted(stamp + QStringLiteral(" · 👤 ") + authorOf(e), "logSub", true));
            logLines.push_back(entry);
        }
    }
    QFrame* log = _card(logLines);
    log->setObjectName(QStringLiteral("logCard"));
    out.push_back(log);
    return out;
}

// ---- actions ----

void RaceDetailScreen::_edit() {
    if (!_repo || !_race()) return;
    auto* form = new RaceFormScreen(*_repo, _raceId);
    // The form itself is the context of this connection, so closing works independently of this
    // screen and the connection ends with the form.
    connect(form, &RaceFormScreen::closed, form, [form] { closePage(form); });
    pushPage(this, form);
}

QCoro::Task<> RaceDetailScreen::_print() {
    const Doc* racePtr = _race();
    if (!racePtr || !_repo) co_return;
    const Doc race = *racePtr;
    // Names are looked up now, so the sheet does not need the repository later.
    std::map<std::string, std::string> names;
    const Doc team = races::raceTeamOf(race);
    for (const char* slot : races::kRaceSlots) names[str(team, slot)] = _repo->nameOf(str(team, slot));
    for (const auto& row : list(team, "team"))
        for (const char* side : {"l", "r"}) names[str(row, side)] = _repo->nameOf(str(row, side));
    // Race and names are captured by value, so the sheet shows the state at the click, even if the
    // race is changed or deleted while the dialog is open.
    PdfBuildFn build = [race, names]() -> QCoro::Task<QByteArray> {
        co_return print::buildRacePdf(race, [&names](const std::string& id) {
            auto it = names.find(id);
            return it == names.end() ? std::string() : it->second;
        });
    };
    QPointer<RaceDetailScreen> self(this);
    // Nobody awaits this coroutine, so an exception that left it would not reach the user. It is
    // turned into a message here, provided the screen still exists.
    try {
        co_await outputPdf(this, std::move(build), print::raceSheetTitle(race));
    } catch (const std::exception&) {
        if (self) showToast(self, zelvori::tr("race.print_failed", "Das Rennblatt konnte nicht ausgegeben werden."), kDefaultBarMs);
    }
}

QCoro::Task<> RaceDetailScreen::_delete() {
    if (!mgr()) {
        showToast(this, noRightText(), kDefaultBarMs);
        co_return;
    }
    const Doc* race = _race();
    if (!race) co_return;
    QPointer<RaceDetailScreen> self(this);
    // The name is put into the question before the wait; the race pointer must not be used after
    // it.
    const QString question = param1("ux.rennen_entfernen_pool_team_s_213",
                                    "Rennen „{p1}“ entfernen? Pool, Team, Start-Schnappschuss und Ergebnisse werden mit gelöscht.",
                                    str(*race, "name"));
    const bool yes = co_await askYesNo(this, question, zelvori::tr("ux.abbrechen_215", "Abbrechen"),
                                       zelvori::tr("ux.entfernen_214", "Entfernen"));
    if (!self || !yes || !_repo) co_return;
    // Tested a second time because the role can change while the question is open, and nothing
    // after this point asks again.
    if (!mgr()) {
        showToast(this, noRightText(), kDefaultBarMs);
        co_return;
    }
    races::raceDelete(*_repo, _raceId);
    closePage(this);
}

}  // namespace zelvori::screens
