/*
 * Shows a kennel's plans or finished runs, either as plan cards in a flow or as plain list
 * entries, and carries out start, reset, finish and removal. Both constructors go through `_open`,
 * which follows the repository's changes and builds the list. A change then leads to a full
 * `rebuild` or to `_update`, where `_fill` compares a `Face` per plan and replaces just the
 * widgets whose face differs. Long lists grow in batches through `_appendEntries`, so `_listed`,
 * `_shown`, `_cards` and `_faces` must stay in step. The plan operations only write to the
 * repository; its change notice brings the result back into the list.
 */
#include "screens/training/training_screen.h"

#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/line_label.h"
#include "core/ui/links.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "equipment/eq_check.h"
#include "load/load.h"
#include "print/tour_sheet.h"
#include "screens/common/page_registry.h"
#include "screens/print/print_dialog.h"
#include "screens/print/tour_share.h"
#include "screens/training/plan_editor.h"
#include "screens/training/plan_finish_dialog.h"
#include "screens/training/run_form.h"
#include "screens/weather/weather_dialog.h"
#include "screens/weather/weather_info.h"
#include "staff/absences.h"
#include "staff/availability.h"
#include "training/gespanne.h"
#include "training/plan_access.h"
#include "training/plan_equipment.h"
#include "training/plan_run.h"
#include "training/run_record.h"
#include "training/track_request.h"
#include "weather/plan_weather.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

constexpr QRgb kListRed = 0xFFE0715A;
constexpr QRgb kListGreen = 0xFF4CC38A;
// Also the basis for shortening the card title, so the side margins of the card and this width
// belong together.
constexpr int kPlannedCardWidth = 340;
// Batch size for plain entries; plan cards use the smaller one below.
constexpr std::size_t kEntryBatch = 40;
// About two screens of plan cards.
constexpr std::size_t kCardBatch = 18;

// A missing field gives an empty text, so callers test for empty and need not tell missing from
// blank.
std::string planText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// Keeps order, duplicates and empty texts; a missing list is expected to give no entries.
std::vector<std::string> planTexts(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

// Only the exact value "Tour" counts. A plan without a kind is treated as an ordinary training.
bool planIsTour(const Doc& plan) { return planText(plan, "kind") == "Tour"; }

// The ids in `patches` are equipment ids. Patches for another collection must not be passed here.
void applyPatches(DogRepository& repo, const DocList& patches) {
    for (const auto& [id, fields] : patches) repo.patch("equipment", id, fields);
}

// Small type by font rather than a style sheet of its own: hundreds of cards are built at once.
// The lines repeat from card to card ("👤 Anna"), so they are measured once for all.
QLabel* smallLine(const QString& text, const char* name, QWidget* parent) {
    auto* l = new LineLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    return l;
}

// The card icons, drawn from SVG once per name and colour.
QIcon cardIconOf(const char* icon, const QColor& color) {
    // Lives until the program ends. The colour is part of the key, so a theme change draws new
    // icons instead of reusing the old ones. The size is not: icons are drawn at 20, and a second
    // drawing size would have to join the key.
    static std::map<std::pair<std::string, QRgb>, QIcon> cache;
    auto key = std::make_pair(std::string(icon), color.rgba());
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, zelvIcon(icon, color, 20)).first;
    return it->second;
}

QToolButton* cardIcon(const char* icon, const QString& tip, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    // The button shows an icon without text, so screen readers need the tip as its name.
    b->setAccessibleName(tip);
    b->setIcon(cardIconOf(icon, ZelvColors::of(parent).text));
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Takes its arguments by value because a coroutine may outlive the caller's variables. If the
// repository is gone when it runs, the result is empty bytes.
QCoro::Task<QByteArray> tourSheetBytes(QPointer<DogRepository> repo, Doc plan) {
    if (!repo) co_return QByteArray();
    co_return print::buildTourSheetPdf(*repo, plan);
}

}  // namespace

TrainingScreen::TrainingScreen(Session& session, std::string mode, bool embedded, bool mineOnly, QWidget* parent)
    : QWidget(parent), _session(&session), _mode(std::move(mode)), _listMode(training::listModeOf(_mode)),
      _embedded(embedded), _mineOnly(mineOnly) {
    // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
    _open(session.repo());
    // Must follow `_open`, which sets the repository that the loading reads. The coroutine starts
    // at once and carries on after its task object goes out of scope.
    [[maybe_unused]] auto names = _loadNames();
}

// For callers that have a repository but no session. Whatever needs a session then goes through
// `_sessionFor`, which falls back on the active one.
TrainingScreen::TrainingScreen(DogRepository& repo, std::string mode, bool embedded, bool mineOnly, QWidget* parent)
    : QWidget(parent), _mode(std::move(mode)), _listMode(training::listModeOf(_mode)), _embedded(embedded),
      _mineOnly(mineOnly) {
    _open(&repo);
    [[maybe_unused]] auto names = _loadNames();
}

// Makes the fixed parts once, then ties the page to the repository and builds the list. With a
// null repository nothing is connected and the page stays without a list.
void TrainingScreen::_open(DogRepository* repo) {
    setObjectName(QStringLiteral("trainingScreen"));
    if (!_outer) {
        _outer = new QVBoxLayout(this);
        _outer->setContentsMargins(0, 0, 0, 0);
        // An embedded list has no add button; its surroundings offer planning. The button is a
        // child of the page and is in no layout, since `_placeAdd` floats it over the list.
        if (!_embedded) {
            const bool done = _listMode == training::ListMode::done;
            _add = styledButton(QString(), kFilled, this);
            _add->setObjectName(QStringLiteral("addButton"));
            // The button outlives a `rebuild`, so its text and icon are set in this callback,
            // where a change of language or colours can reach them.
            followSettings(_add, [this, done] {
                _add->setText(done ? zelvori::tr("btn.run_add", "Lauf erfassen") : zelvori::tr("repx.train", "Training"));
                _add->setIcon(zelvIcon("add", ZelvColors::of().onAccent(), 18));
            });
            connect(_add, &QPushButton::clicked, this, [this, done] {
                // Tested at the click, not at the connection: the repository may have gone while
                // the page stood open.
                if (!_repo) return;
                if (done) [[maybe_unused]] auto t = runForm(this, _repo.data(), _repo->rest());
                else [[maybe_unused]] auto t = openPlanEditor(this, _repo.data(), training::PlanPresets{});
            });
        }
    }
    _repo = repo;
    // `_repo` is set first because a notice handled here reads it. The first build comes last,
    // once both are in place.
    if (repo) connect(repo, &DogRepository::changes, this, &TrainingScreen::_onChanges);
    rebuild();
}

// The order of the tests matters: a notice for everything needs new fixed texts, which the later,
// cheaper branches would leave as they are.
void TrainingScreen::_onChanges(const Changes& what) {
    // Everything (a new language, units or colours): the fixed texts too.
    if (what.all) {
        rebuild();
        return;
    }
    // The start button of a card depends on the day; nothing else tells the list that it changed.
    if (what.newDay) {
        // The plans themselves did not change, hence false. In card form the new date differs from
        // the one in `_shared`, so this ends in a rebuild: when 2025-03-10 turns to 2025-03-11, a
        // plan for the 11th gets its start button. Plain entries do not depend on the day and
        // stay.
        _update(false);
        return;
    }
    // The collections an entry reads: plans, equipment and dog names, the
    // absences behind the conflict lines, the settings behind the weather lines.
    if (what.touchesAny({"trainings", "equipment", "dogs", "absences", "availability", "absenceKinds", "leaveRequests",
                         "settings"}))
        update();
}

// Gives a session only if it works on this page's repository, first the page's own, then the
// active one, else null. Without the comparison, weather could be asked for through a session that
// has moved on to another repository.
Session* TrainingScreen::_sessionFor() const {
    if (_session && _session->repo() == _repo.data()) return _session.data();
    Session* active = activeSession();
    return active && _repo && active->repo() == _repo.data() ? active : nullptr;
}

// Read from the membership at each call, so a changed role is noticed by the comparison in
// `_sharedInputs`.
bool TrainingScreen::_manager() const { return _repo && isManager(_repo->membership().role); }

// Both conditions are needed: an embedded list of finished runs uses plain entries, and so does a
// planned list that stands as a page of its own.
bool TrainingScreen::_cardForm() const { return _embedded && _listMode == training::ListMode::planned; }

QCoro::Task<> TrainingScreen::_loadNames() {
    // Only the plan cards name members (in their conflict lines).
    if (!_cardForm()) co_return;
    // The page or the repository may be gone after a wait, so from here on the work goes through
    // these guarded pointers and not through `this`.
    QPointer<TrainingScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (!repo) co_return;
    auto members = co_await tourMembers(repo->rest(), kennelId(), std::optional<Membership>(repo->membership()),
                                        repo->uid(), repo->email());
    // Names that belong to a repository the page no longer shows are dropped. The same test is
    // repeated after the second wait.
    if (!self || !repo || self->_repo != repo) co_return;
    // The members are shown as soon as they are there; the directory follows in a second step and
    // refines the lines once more.
    self->setMembers(std::move(members));
    auto directory = co_await memberDirectory(repo->rest(), kennelId());
    if (self && repo && self->_repo == repo) self->setDirectory(std::move(directory));
}

// Unchanged names cause no work. Otherwise the faces are computed again, and only cards whose
// warning lines now read differently are replaced.
void TrainingScreen::setMembers(MemberNames members) {
    if (members == _members) return;
    _members = std::move(members);
    _update(false);
}

void TrainingScreen::setDirectory(DirectoryNames directory) {
    if (directory == _directory) return;
    _directory = std::move(directory);
    _update(false);
}

std::string TrainingScreen::_who(const Doc& plan, const std::string& uid) const {
    return training::_who(plan, uid, _members, _directory);
}

// Null for a plan that is not listed and also for a listed one whose card has not been built yet,
// so null does not mean that the plan is gone.
QWidget* TrainingScreen::card(const std::string& planId) const {
    auto it = _cards.find(planId);
    return it != _cards.end() ? it->second : nullptr;
}

// Collects what entries depend on beyond their own `Face`: the role, the day in card form and the
// settings document. `_update` compares it with the copy kept at the last build and rebuilds on a
// difference. A new input shared by the cards belongs here, or old cards would stay on screen.
// Callers check `_repo` first.
Doc TrainingScreen::_sharedInputs() const {
    Doc shared = Doc::object();
    shared["manager"] = _manager();
    if (_cardForm()) shared["today"] = now().date().toString(Qt::ISODate).toStdString();
    const auto& settings = _repo->collection("settings");
    if (auto it = settings.find("cfg"); it != settings.end()) shared["cfg"] = it->second;
    return shared;
}

// Works out once per update what would otherwise be searched anew for each card. `_face` relies on
// the result, so this has to run before faces are made. Double bookings are for managers alone;
// others get an empty map.
void TrainingScreen::_prepare() {
    const DocMap& trainings = _repo->collection("trainings");
    if (_cardForm() && _manager()) _clashes = training::doubleBooked(trainings);
    else _clashes.clear();
    if (_cardForm()) _absences = staff::absenceList(*_repo);
    else _absences.clear();
    _prepared = true;
}

// Gathers what one entry shows, as plain data without widgets. Equal faces mean the existing
// widget can stay, so anything new that a card displays per plan must be part of the face, or a
// change to it would go unnoticed.
TrainingScreen::Face TrainingScreen::_face(const std::string& planId, const Doc& plan) const {
    Face face;
    face.plan = plan;
    if (!_cardForm()) {
        // A plain entry needs nothing but this line; warnings and equipment stay empty.
        face.subtitle = training::planListSubtitle(plan, _repo->dogs(), _repo->collection("equipment"));
        return face;
    }
    // Only absences give a card line, so the other kinds of conflict are not looked for.
    if (const auto range = staff::planRange(plan)) {
        static const DocMap noPlans;
        // The empty plan map and the empty last argument leave the absences as the source of
        // conflicts. A plan without a usable date range never gets here and has no such lines.
        const auto conflicts =
            staff::staffConflicts(planTexts(plan, "assignedTo"), range->from, range->to, _absences, noPlans, std::nullopt, {});
        face.warnings << training::absenceConflictLines(conflicts, [this, &plan](const std::string& uid) { return _who(plan, uid); });
    }
    if (_manager())
        if (auto it = _clashes.find(planId); it != _clashes.end())
            face.warnings << training::doubleBookingLines(it->second, _repo->collection("trainings"),
                                                          [this](const std::string& id) { return _repo->nameOf(id); });
    face.equipment = training::planEquipText(plan, _repo->collection("equipment"));
    return face;
}

// The one place that chooses between the two looks, shared by first build, update and scrolling,
// so the three cannot disagree.
QWidget* TrainingScreen::_entry(const std::string& planId, const Doc& plan, const Face& face) {
    ++_entriesBuilt;
    return _cardForm() ? _plannedCard(planId, plan, face.warnings, face.equipment) : _card(planId, plan, face.subtitle);
}

// Throws the whole list away and builds it anew. Needed when something all entries depend on has
// changed; for changes to single plans `_update` is cheaper and keeps the scroll position.
void TrainingScreen::rebuild() {
    if (_content) {
        _outer->removeWidget(_content);
        _content->hide();
        // Deleted later and hidden now, because the call may come from a button inside this very
        // content.
        _content->deleteLater();
        _content = nullptr;
    }
    // The widgets behind these pointers die with the old content, so they are forgotten before the
    // new one is built. In page form `_empty` may even be the old content itself.
    _cards.clear();
    _faces.clear();
    _listed.clear();
    _empty = nullptr;
    _pageCol = nullptr;
    _scroll = nullptr;
    _shown = 0;
    _prepared = false;
    if (!_repo) return;
    ++_builds;
    // Kept from the same moment as the build, so that the next update compares with what the cards
    // really show.
    _shared = _sharedInputs();
    _content = _buildContent();
    _outer->addWidget(_content);
    // New content is stacked above older children, so the floating button has to be raised again.
    _placeAdd();
    // Only plan cards ask for fresh weather here, and only when a session fits the repository.
    if (_cardForm())
        if (Session* s = _sessionFor()) [[maybe_unused]] auto t = weather::refreshPlanWeather(*s);
}

// Refreshes the list after a change of documents. It hides the repaint function of the same name
// in QWidget, so a call on this class does not request a repaint.
void TrainingScreen::update() { _update(true); }

// With `documents` false the clashes and absences of the last run are kept, which fits changes of
// names, of the day or of the number of cards.
void TrainingScreen::_update(bool documents) {
    if (!_repo) return;
    // Without content there is nothing to compare with, and changed shared inputs would leave
    // unchanged faces with outdated widgets.
    if (!_content || _sharedInputs() != _shared) {
        rebuild();
        return;
    }
    const auto plans = training::trainingListPlans(_repo->collection("trainings"), _listMode, _mineOnly, _repo->uid());
    // The page form shows a text instead of the list when there is nothing: that switch builds anew.
    if (!_embedded && plans.empty() != (_scroll == nullptr)) {
        rebuild();
        return;
    }
    ++_updates;
    // Has to come before `_fill`, whose faces read these results.
    if (documents || !_prepared) _prepare();
    const bool all = _embedded && !_lazyCards();
    // Never fewer than already built, so the list does not shrink under a scrolled view. With 100
    // plans and 36 built, max(36, min(100, 18)) keeps 36. If 5 were built and there are now 30,
    // max(5, 18) builds 18. A value above the number of plans is cut in `_fill`.
    _fill(plans, all ? plans.size() : std::max(_shown, std::min(plans.size(), _batch())));
    if (_cardForm())
        if (Session* s = _sessionFor()) [[maybe_unused]] auto t = weather::refreshPlanWeather(*s);
}

// Brings the first `count` entries in line with `plans`: it keeps widgets with an equal face,
// replaces the others, drops those no longer wanted and then corrects the order. Callers run
// `_prepare` first.
void TrainingScreen::_fill(const std::vector<training::PlanRef>& plans, std::size_t count) {
    count = std::min(count, plans.size());
    QLayout* layout = _embedded ? _content->layout() : _pageCol;
    // Out of the layout at once, deleted later: a button of it may be calling.
    auto drop = [layout](QWidget* w) {
        if (layout) layout->removeWidget(w);
        w->hide();
        w->deleteLater();
    };
    std::map<std::string, QWidget*> cards;
    std::map<std::string, Face> faces;
    std::vector<QWidget*> order;
    order.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [id, plan] = plans[i];
        Face face = _face(id, *plan);
        QWidget* w = nullptr;
        if (auto it = _cards.find(id); it != _cards.end()) {
            // The face includes the plan document, so even a changed note replaces the card. This
            // matters because the buttons hold a copy of the plan from when the card was made.
            if (_faces[id] == face) w = it->second;
            else drop(it->second);
            // What is taken out here has been dealt with; whatever remains in `_cards` after the
            // loop has no place in the list.
            _cards.erase(it);
        }
        if (!w) w = _entry(id, *plan, face);
        cards[id] = w;
        faces.emplace(id, std::move(face));
        order.push_back(w);
    }
    // Entries no longer listed, or no longer within the built part.
    for (auto& [id, w] : _cards) drop(w);
    _cards = std::move(cards);
    _faces = std::move(faces);
    // Holds all plans, not just the built ones, since `_appendEntries` continues from `_shown`
    // through this list.
    _listed.clear();
    for (const auto& [id, plan] : plans) _listed.push_back(id);
    _shown = count;
    if (!layout) return;
    if (_embedded) {
        // The page form is not handled here: it changes between list and text through a rebuild.
        if (plans.empty() && !_empty) {
            _empty = new QLabel(_cardForm() ? zelvori::tr("empty.no_plans", "Keine Trainings.")
                                            : zelvori::tr("ui.keine_trainings_128", "Keine Trainings."));
            _empty->setObjectName(QStringLiteral("emptyText"));
            _empty->setProperty("muted", true);
            layout->addWidget(_empty);
        } else if (!plans.empty() && _empty) {
            layout->removeWidget(_empty);
            _empty->hide();
            _empty->deleteLater();
            _empty = nullptr;
        }
    }
    // Entries first, in list order; the page form keeps its room for the button and the stretch after them.
    const int offset = _empty && _embedded ? 1 : 0;
    bool inOrder = true;
    // Usually nothing moved, and then the layout is left alone. One new or replaced card breaks
    // the match and leads to the reordering below.
    for (int i = 0; i < int(order.size()) && inOrder; ++i) {
        QLayoutItem* item = layout->itemAt(offset + i);
        inOrder = item && item->widget() == order[std::size_t(i)];
    }
    if (inOrder) return;
    // Takes the widgets out without deleting them, so they can be put back in list order.
    for (QWidget* w : order) layout->removeWidget(w);
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        for (int i = 0; i < int(order.size()); ++i) box->insertWidget(offset + i, order[std::size_t(i)]);
    } else {
        // The flow layout has no insertion at a position, but all its entries were just taken out,
        // so appending them in order gives the right sequence.
        for (QWidget* w : order) layout->addWidget(w);
    }
    // Entries made under a hidden list show with it; shown one by one they would each be laid out now, and again once placed.
    if (layout->parentWidget() && layout->parentWidget()->isVisible())
        for (QWidget* w : order) w->show();
}

// Builds the embedded list, the text for an empty page or the scrolling page, and sets the members
// that belong to it. `rebuild` has cleared these members before.
QWidget* TrainingScreen::_buildContent() {
    const auto plans = training::trainingListPlans(_repo->collection("trainings"), _listMode, _mineOnly, _repo->uid());
    _prepare();
    if (_embedded) {
        // Made in place: a list built elsewhere and moved here is styled anew, every card of it.
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("trainingList"));
        QLayout* layout = nullptr;
        if (_cardForm()) layout = new FlowLayout(box, 10);
        else {
            auto* col = new QVBoxLayout(box);
            col->setSpacing(8);
            layout = col;
        }
        layout->setContentsMargins(0, 0, 0, 0);
        // Set before `_fill`, which takes its layout from `_content` and creates the entries as
        // its children.
        _content = box;
        _fill(plans, _lazyCards() ? std::min(plans.size(), _batch()) : plans.size());
        return box;
    }

    if (plans.empty()) {
        // Here the label is the whole content and `_scroll` stays null. `_update` reads that as
        // the sign that the page shows its text.
        _empty = new QLabel(_listMode == training::ListMode::done
                                ? zelvori::tr("ux.s095", "Noch keine Läufe protokolliert.")
                                : zelvori::tr("ux.s096", "Keine Trainings."));
        _empty->setObjectName(QStringLiteral("emptyText"));
        _empty->setProperty("muted", true);
        _empty->setAlignment(Qt::AlignCenter);
        return _empty;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("trainingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No sideways scrolling, so long texts in an entry have to wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("trainingList"));
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    // The ids come first and the widgets later: `_appendEntries` walks this list and would find
    // nothing to build otherwise.
    for (const auto& [id, plan] : plans) _listed.push_back(id);
    // Room below the last entry for the floating button.
    col->addSpacing(72);
    // The space and this stretch must remain the last two items, because `_appendEntries` inserts
    // new entries at count() - 2.
    col->addStretch(1);
    scroll->setWidget(inner);
    _pageCol = col;
    _scroll = scroll;
    _shown = 0;
    // Thousands of finished runs: entries are built a batch at a time as the list nears its end.
    auto more = [this](int) {
        if (!_scroll) return;
        const QScrollBar* bar = _scroll->verticalScrollBar();
        // Loads once less than two pages remain. With a page step of 600 and a maximum of 5000
        // that is from 3800 on. If everything fits, the maximum is 0 and the test holds at once,
        // so a short list keeps filling.
        if (bar->value() >= bar->maximum() - 2 * std::max(bar->pageStep(), 1)) _appendEntries();
    };
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, more);
    // A new batch changes the range, which runs the test again, as does a resized window. That way
    // a tall window fills without any scrolling.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [more](int, int) { more(0); });
    // Needs `_pageCol`, `_listed` and `_shown` as set above.
    _appendEntries();
    return scroll;
}

// Entries are created directly under the widget whose layout takes them, so they are not moved to
// another parent afterwards. Null while the page form shows no list.
QWidget* TrainingScreen::_entryParent() const {
    if (_embedded) return _content;
    return _pageCol ? _pageCol->parentWidget() : nullptr;
}

// Plan cards come in batches until `showEvent` finds that no scroll area surrounds them.
bool TrainingScreen::_lazyCards() const { return _cardForm() && !_allCards; }

std::size_t TrainingScreen::_batch() const { return _cardForm() ? kCardBatch : kEntryBatch; }

// The surroundings are looked up at showing because the widget may not have its final parents
// while it is constructed. Once a scroll area or the lack of one is known, later calls return
// early and no signal is connected twice.
void TrainingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_cardForm() || _allCards || _around) return;
    // Stops at the nearest scroll area, which is the one that moves this list.
    for (QWidget* p = parentWidget(); p && !_around; p = p->parentWidget()) _around = qobject_cast<QScrollArea*>(p);
    if (!_around) {
        // Nothing scrolls: every card is in view.
        _allCards = true;
        // With `_allCards` set, `_update` counts all plans instead of a batch and builds the rest.
        if (_shown < _listed.size()) _update(false);
        return;
    }
    QPointer<TrainingScreen> self = this;
    auto more = [self] {
        if (self) self->_moreCards();
    };
    connect(_around->verticalScrollBar(), &QScrollBar::valueChanged, this, more);
    // The range changes when cards are added or the window is resized, and either can bring the
    // end of the list back into reach.
    connect(_around->verticalScrollBar(), &QScrollBar::rangeChanged, this, more);
    // The view may already be larger than the first batch, in which case no scroll signal would
    // come.
    _moreCards();
}

void TrainingScreen::_moreCards() {
    // More while the end of the built cards is less than a screen below the view.
    if (!_around || !_content || _shown >= _listed.size()) return;
    QWidget* view = _around->viewport();
    // The lower edge of the list measured from the top of the view, so it gets smaller while
    // scrolling down. With a view 700 high, 1300 is within 1400 and brings more cards, while 1500
    // does not.
    const int bottom = _content->mapTo(view, QPoint(0, _content->height())).y();
    if (bottom <= 2 * view->height()) _appendEntries();
}

// Adds the next batch after `_shown` without touching what is already there, so scrolling costs
// nothing for earlier entries.
void TrainingScreen::_appendEntries() {
    QLayout* layout = _embedded ? (_content ? _content->layout() : nullptr) : _pageCol;
    if (!_repo || !layout) return;
    // The clashes and absences of the last update stand until the next change notice brings another.
    if (_embedded && _cardForm() && !_prepared) _prepare();
    const DocMap& trainings = _repo->collection("trainings");
    // The last batch may be smaller: with 50 listed and 36 shown, min(50, 36 + 18) ends at 50.
    const std::size_t end = std::min(_listed.size(), _shown + _batch());
    for (; _shown < end; ++_shown) {
        const std::string& id = _listed[_shown];
        auto it = trainings.find(id);
        // A skipped id still advances `_shown`, which therefore counts positions in `_listed` and
        // not widgets.
        if (it == trainings.end()) continue;  // gone; the update it caused is on its way
        Face face = _face(id, it->second);
        QWidget* w = _entry(id, it->second, face);
        // The page form: before the room for the button and the stretch.
        if (_pageCol) _pageCol->insertWidget(_pageCol->count() - 2, w);
        else layout->addWidget(w);
        if (layout->parentWidget()->isVisible()) w->show();
        // Recorded with its face, so the next `_fill` can recognise the entry and keep it.
        _cards[id] = w;
        _faces[id] = std::move(face);
    }
}

// Builds one more batch on request and tells whether there was one to build. Lists that are built
// in full, such as embedded plain ones, give false.
bool TrainingScreen::showMore() {
    if (_shown >= _listed.size() || (_embedded && !_lazyCards())) return false;
    _appendEntries();
    return true;
}

// Keeps the button 16 pixels from the lower right corner. On a page of 900 by 760 a button of 140
// by 36 goes to x 744 and y 708. Its size is taken first, since a new language may have changed
// the text.
void TrainingScreen::_placeAdd() {
    if (!_add) return;
    _add->adjustSize();
    _add->move(width() - _add->width() - 16, height() - _add->height() - 16);
    _add->raise();
    _add->show();
}

void TrainingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAdd();
}

// --- list entry ---

QWidget* TrainingScreen::_card(const std::string& planId, const Doc& plan, const QString& subtitle) {
    const auto& c = ZelvColors::of(this);
    // Decides the whole entry: a finished run gets the analysis button, an open plan gets weather,
    // finishing and editing.
    const bool done = training::planIsDone(plan);
    const bool manager = _manager();
    auto* card = new QFrame(_entryParent());
    card->setObjectName(QStringLiteral("planEntry"));
    card->setProperty("card", true);
    card->setProperty("id", qs(planId));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 8, 8);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* icon = new QLabel(card);
    icon->setObjectName(done ? QStringLiteral("doneIcon") : QStringLiteral("openIcon"));
    icon->setPixmap(done ? cardIconOf("check_circle", QColor::fromRgba(kListGreen)).pixmap(24, 24)
                         : cardIconOf("event", c.muted).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(qs(staff::fmtDay(planText(plan, "date"))), card);
    title->setObjectName(QStringLiteral("entryTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    texts->addWidget(title);
    auto* sub = new GlyphText(subtitle, card);
    sub->setObjectName(QStringLiteral("entrySubtitle"));
    sub->setProperty("plain", subtitle);
    sub->setProperty("muted", true);
    // Long subtitles get up to three lines; every one wraps rather than widening the list.
    sub->setWordWrap(true);
    // More than 60 characters give three lines, up to 60 give two. With a line spacing of 16 that
    // is 50 or 34 pixels at most.
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * (subtitle.size() > 60 ? 3 : 2) + 2);
    texts->addWidget(sub);
    row->addLayout(texts, 1);

    // The buttons hold guarded pointers, because dialogs and deferred deletion can let a handler
    // run when the page or the repository is gone.
    QPointer<TrainingScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (done) {
        auto* analysis = styledButton(zelvori::tr("ana.title", "Auswertung"), kTextButton, card);
        analysis->setObjectName(QStringLiteral("analysisButton"));
        connect(analysis, &QPushButton::clicked, this, [self, repo, planId] {
            if (!self || !repo) return;
            Doc args{{"trainingId", planId}, {"results", Doc::array()}};
            openPage(self, "TrainingAnalysisScreen", *repo, args, zelvori::tr("ana.title", "Auswertung"));
        });
        row->addWidget(analysis, 0, Qt::AlignVCenter);
    } else {
        auto* wx = new QToolButton(card);
        wx->setObjectName(QStringLiteral("weatherButton"));
        wx->setAutoRaise(true);
        wx->setText(QStringLiteral("🌦"));
        QFont f = wx->font();
        f.setPixelSize(20);
        wx->setFont(f);
        wx->setToolTip(zelvori::tr("wx.title", "Wetter für den Tag"));
        connect(wx, &QToolButton::clicked, this, [self, planId] {
            if (!self) return;
            // The session is looked up at the click, so a session that has changed since the card
            // was built is not used by mistake.
            if (Session* s = self->_sessionFor()) [[maybe_unused]] auto t = weatherDialog(self, *s, planId);
        });
        row->addWidget(wx, 0, Qt::AlignVCenter);
        // A plan's run is recorded by its creator, its assignees and the managers.
        if (training::mayChangePlan(plan, _repo->uid(), manager)) {
            auto* finish = styledButton(zelvori::tr("ui.durchgefuhrt_129", "Durchgeführt"), kFilled, card);
            finish->setObjectName(QStringLiteral("finishButton"));
            // The plan is copied into the handler. A changed plan gives a new face and thus a new
            // entry, which keeps this copy current.
            connect(finish, &QPushButton::clicked, this, [self, repo, planId, plan] {
                if (self && repo) [[maybe_unused]] auto t = _finish(self, repo, planId, plan);
            });
            row->addWidget(finish, 0, Qt::AlignVCenter);
        }
        if (manager) {
            auto* edit = cardIcon("edit", zelvori::tr("btn.edit", "Bearbeiten"), "editButton", card);
            connect(edit, &QToolButton::clicked, this, [self, repo, planId] {
                if (!self || !repo) return;
                training::PlanPresets presets;
                // Only the id is handed over, not the plan as it was when the entry was made.
                presets.editId = planId;
                [[maybe_unused]] auto t = openPlanEditor(self, repo, presets);
            });
            row->addWidget(edit, 0, Qt::AlignVCenter);
        }
    }
    // Managers may delete finished runs too, so this stands outside the branches above.
    if (manager) {
        auto* del = cardIcon("delete", zelvori::tr("btn.delete", "Löschen"), "deleteButton", card);
        connect(del, &QToolButton::clicked, this, [self, repo, planId] {
            if (self && repo) [[maybe_unused]] auto t = _remove(self, repo, planId);
        });
        row->addWidget(del, 0, Qt::AlignVCenter);
    }
    col->addLayout(row);
    // The left margin of 34 is the icon's 24 plus the row spacing of 10, which puts the weather
    // under the texts.
    if (!done) col->addWidget(weatherInfo(card, *_repo, plan, QMargins(34, 0, 0, 0)));
    return card;
}

// --- plan card ---

QWidget* TrainingScreen::_plannedCard(const std::string& planId, const Doc& plan, const QStringList& warnings,
                                      const QString& equipment) {
    const bool manager = _manager();
    const bool tour = planIsTour(plan);
    auto* card = new QFrame(_entryParent());
    card->setObjectName(QStringLiteral("plannedCard"));
    card->setProperty("card", true);
    card->setProperty("id", qs(planId));
    card->setFixedWidth(kPlannedCardWidth);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);

    // Falls back from the team to the kind and then to a question mark: a tour without a team is
    // titled "Tour".
    QString titleText = qs(planText(plan, "teamName"));
    if (titleText.isEmpty()) titleText = qs(planText(plan, "kind"));
    if (titleText.isEmpty()) titleText = QStringLiteral("?");
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setBold(true);
    title->setFont(tf);
    // The width left for the title is 340 minus two margins of 12, so 316. The full text stays
    // available in the tooltip.
    title->setText(QFontMetrics(tf).elidedText(titleText, Qt::ElideRight, kPlannedCardWidth - 24));
    title->setToolTip(titleText);
    title->setProperty("full", titleText);
    col->addWidget(title);

    QPointer<TrainingScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    const bool underway = training::planUnderway(plan);
    // The day at the time of building. It does not go stale, because the date is among the shared
    // inputs and a new one rebuilds the cards.
    const std::string today = now().date().toString(Qt::ISODate).toStdString();
    // A plan's run is started, reset and finished by its creator, its assignees and the managers.
    const bool runs = training::mayChangePlan(plan, _repo->uid(), manager);
    // Start and reset exclude each other through `underway`. A plan for another day has neither
    // until its day comes or it is underway.
    if (runs && !underway && training::planCoversToday(plan, today)) {
        auto* b = cardIcon("play", zelvori::tr("plan.start", "Starten"), "startButton", card);
        connect(b, &QToolButton::clicked, this, [self, repo, planId, plan] {
            if (self && repo) [[maybe_unused]] auto t = _startPlan(self, repo, planId, plan);
        });
        buttons->addWidget(b);
    }
    if (runs && underway) {
        auto* b = cardIcon("restart", zelvori::tr("plan.reset", "Zurücksetzen"), "resetButton", card);
        // Resets at once without a question. The handler needs no page, only the repository.
        connect(b, &QToolButton::clicked, this, [repo, planId] {
            if (repo) _resetPlan(*repo, planId);
        });
        buttons->addWidget(b);
    }
    // Group overview, sharing and the printed sheet exist for tours only.
    if (tour) {
        auto* overview = cardIcon("groups", zelvori::tr("gt.overview", "Gruppenübersicht"), "overviewButton", card);
        connect(overview, &QToolButton::clicked, this, [self, repo, planId] {
            if (self && repo) openPage(self, "TourOverviewScreen", *repo, Doc{{"planId", planId}}, zelvori::tr("gt.overview", "Gruppenübersicht"));
        });
        buttons->addWidget(overview);
        auto* mail = cardIcon("mail", zelvori::tr("share.mail", "Per E-Mail senden"), "mailButton", card);
        connect(mail, &QToolButton::clicked, this, [self, repo, plan] {
            if (self && repo) [[maybe_unused]] auto t = shareTour(self, repo, plan, QStringLiteral("mail"));
        });
        buttons->addWidget(mail);
        auto* wa = new QToolButton(card);
        wa->setObjectName(QStringLiteral("whatsappButton"));
        wa->setAutoRaise(true);
        wa->setToolTip(zelvori::tr("share.whatsapp", "Per WhatsApp senden"));
        // Rendered from a widget on first use and then shared by all cards. It sits inside the
        // function because a widget needs the running application, which does not exist yet when
        // globals are set up.
        static QIcon waIcon;
        if (waIcon.isNull()) {
            WhatsAppMark mark(20);
            mark.resize(20, 20);
            waIcon = QIcon(mark.grab());
        }
        wa->setIcon(waIcon);
        wa->setIconSize(QSize(20, 20));
        connect(wa, &QToolButton::clicked, this, [self, repo, plan] {
            if (self && repo) [[maybe_unused]] auto t = shareTour(self, repo, plan, QStringLiteral("wa"));
        });
        buttons->addWidget(wa);
        auto* printBtn = cardIcon("print", zelvori::tr("btn.print", "Drucken"), "printButton", card);
        connect(printBtn, &QToolButton::clicked, this, [self, repo, plan] {
            if (!self || !repo) return;
            QString name = qs(planText(plan, "tourName"));
            if (name.isEmpty()) name = zelvori::tr("kind.tour", "Tour");
            // Holds its own copies, as the sheet is built when the print dialog asks for it and
            // not at this click.
            PdfBuildFn build = [repo, plan]() { return tourSheetBytes(repo, plan); };
            [[maybe_unused]] auto t = outputPdf(self, build, name);
        });
        buttons->addWidget(printBtn);
    }
    auto* view = cardIcon("visibility", zelvori::tr("pv.view", "Ansehen"), "viewButton", card);
    connect(view, &QToolButton::clicked, this, [self, repo, planId] {
        if (self && repo) openPage(self, "PlanViewScreen", *repo, Doc{{"planId", planId}}, zelvori::tr("pv.view", "Ansehen"));
    });
    buttons->addWidget(view);
    auto* wx = cardIcon("cloud", zelvori::tr("wx.title", "Wetter für den Tag"), "weatherButton", card);
    connect(wx, &QToolButton::clicked, this, [self, planId] {
        if (!self) return;
        if (Session* s = self->_sessionFor()) [[maybe_unused]] auto t = weatherDialog(self, *s, planId);
    });
    buttons->addWidget(wx);
    if (manager) {
        auto* edit = cardIcon("edit", zelvori::tr("btn.edit", "Bearbeiten"), "editButton", card);
        connect(edit, &QToolButton::clicked, this, [self, repo, planId] {
            if (!self || !repo) return;
            training::PlanPresets presets;
            presets.editId = planId;
            [[maybe_unused]] auto t = openPlanEditor(self, repo, presets);
        });
        buttons->addWidget(edit);
    }
    // Finishing does not require a start: a plan that was never set underway can be marked done as
    // well.
    if (runs) {
        auto* doneBtn = cardIcon("check_circle", zelvori::tr("btn.plan_done", "Erledigt"), "doneButton", card);
        connect(doneBtn, &QToolButton::clicked, this, [self, repo, planId, plan] {
            if (self && repo) [[maybe_unused]] auto t = _finish(self, repo, planId, plan);
        });
        buttons->addWidget(doneBtn);
    }
    if (manager) {
        auto* del = cardIcon("delete", zelvori::tr("btn.remove", "Entfernen"), "removeButton", card);
        connect(del, &QToolButton::clicked, this, [self, repo, planId] {
            if (self && repo) [[maybe_unused]] auto t = _remove(self, repo, planId);
        });
        buttons->addWidget(del);
    }
    buttons->addStretch(1);
    col->addLayout(buttons);

    auto* info = smallLine(training::plannedInfoLine(plan), "cardInfo", card);
    info->setProperty("muted", true);
    col->addWidget(info);

    QStringList names;
    for (const auto& n : list(plan, "assignedNames"))
        if (const std::string t = asText(n); !t.empty()) names << qs(t);
    if (!names.isEmpty()) col->addWidget(smallLine(QStringLiteral("👤 ") + names.join(QStringLiteral(", ")), "cardPeople", card));
    if (tour && training::hasUnits(plan))
        col->addWidget(smallLine(QStringLiteral("🐕 ") + training::tourSummaryText(training::tourSummary(plan)), "cardUnits", card));

    for (const auto& line : warnings) {
        auto* l = smallLine(line, "cardWarning", card);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        // Among the small lines only warnings get a style sheet of their own, for the colour.
        l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kListRed).name()));
        col->addWidget(l);
    }

    const QString& equip = equipment;
    if (!equip.isEmpty()) {
        auto* eq = new GlyphText(equip, card);
        eq->setObjectName(QStringLiteral("cardEquipment"));
        eq->setProperty("plain", equip);
        eq->setWordWrap(true);
        QFont f = eq->font();
        f.setPixelSize(12);
        eq->setFont(f);
        col->addWidget(eq);
    }
    const QString guests = training::planGuestText(plan);
    if (!guests.isEmpty()) col->addWidget(smallLine(QStringLiteral("🎫 ") + guests, "cardGuests", card));
    col->addWidget(weatherInfo(card, *_repo, plan, QMargins(0, 0, 0, 0)));
    const std::string note = planText(plan, "note");
    if (!note.empty()) col->addWidget(smallLine(qs(note), "cardNote", card));
    col->addStretch(1);
    return card;
}

// --- plan operations ---

QCoro::Task<> TrainingScreen::_startPlan(QWidget* context, DogRepository* repoPtr, std::string planId, Doc plan) {
    // The id and the plan are parameters by value and the pointers are guarded, since this
    // coroutine may wait for an answer while cards are replaced or the page closes.
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> repo = repoPtr;
    if (!repo) co_return;
    // Checks against the current equipment and plans, not against those at the time the card was
    // built. A block ends the start with a message; equipment in repair merely leads to a
    // question.
    const auto check = training::planStartCheck(planId, plan, repo->collection("equipment"), repo->collection("trainings"));
    if (check.blockText) {
        showToast(ctx, QStringLiteral("🔴 ") + *check.blockText, kDefaultBarMs);
        co_return;
    }
    if (!check.repairNames.empty()) {
        QStringList names;
        for (const auto& n : check.repairNames) names << qs(n);
        // Guarded because the dialog can be destroyed together with its parent during the wait.
        QPointer<ZelvDialog> ask = new ZelvDialog(ctx);
        ask->setObjectName(QStringLiteral("startRepairQuestion"));
        auto* text = new QLabel(zelvori::tr("eq.start_warn", "Diese Ausrüstung ist nicht einsatzbereit – trotzdem starten?") +
                                QStringLiteral("\n") + names.join(QStringLiteral(", ")));
        text->setObjectName(QStringLiteral("questionText"));
        text->setWordWrap(true);
        ask->setContent(text);
        auto* no = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
        no->setObjectName(QStringLiteral("cancelButton"));
        QObject::connect(no, &QPushButton::clicked, ask, &QDialog::reject);
        ask->addAction(no);
        auto* yes = styledButton(zelvori::tr("plan.start", "Starten"), kFilled);
        yes->setObjectName(QStringLiteral("startButton"));
        QObject::connect(yes, &QPushButton::clicked, ask, &QDialog::accept);
        ask->addAction(yes);
        const int answer = co_await ZelvDialog::openAndWait(ask);
        if (ask) ask->deleteLater();
        // The repository is tested again, as it may have gone while the question was open.
        if (answer != QDialog::Accepted || !repo) co_return;
    }
    // Removed meanwhile (by another member): a patch would bring it back as a stub.
    if (!repo->collection("trainings").count(planId)) co_return;
    const std::string by = repo->membership().name;
    // One time for the plan and its equipment, so both record the same start.
    const long long nowMs = now().toMSecsSinceEpoch();
    repo->patch("trainings", planId, training::planStartFields(nowMs, by));
    applyPatches(*repo, training::eqStartPatches(planId, planTexts(plan, "equipIds"), repo->collection("equipment"), by, nowMs));
    // Comes last: the request brings the tracking screen forward, which should find the plan and
    // its equipment already marked as started.
    training::requestTracking(planId);
}

// Finds the equipment by the plan id it is tied to, not by the plan's own list, so it also works
// for a plan that has been removed. Reset and removal use the default arguments; finishing passes
// the distance and marks the release as following a run.
void TrainingScreen::_release(DogRepository& repo, const std::string& planId, double km, bool postRun) {
    applyPatches(repo, training::eqReleasePatches(planId, repo.collection("equipment"), repo.membership().name, postRun, km));
}

void TrainingScreen::_resetPlan(DogRepository& repo, const std::string& planId) {
    // Done even if the plan is gone, so its equipment does not stay taken. The plan itself is
    // patched only if it still exists, because a patch would create it again as a stub.
    _release(repo, planId);
    if (repo.collection("trainings").count(planId)) repo.patch("trainings", planId, training::planResetFields());
}

// Removes a plan after a question and frees its equipment. Someone without the manager role gets a
// notice and nothing is written.
QCoro::Task<> TrainingScreen::_remove(QWidget* context, DogRepository* repoPtr, std::string planId) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> repo = repoPtr;
    if (!repo) co_return;
    // The cards offer removal to managers only; the staff calendar calls it too.
    if (!isManager(repo->membership().role)) {
        co_await noticeOver(ctx, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    const bool yes = co_await confirmDelete(ctx);
    // The role is checked a second time because it can change while the question is open.
    if (!yes || !repo || !isManager(repo->membership().role)) co_return;
    // Equipment first, so that none remains tied to a plan that no longer exists.
    _release(*repo, planId);
    if (repo->collection("trainings").count(planId)) repo->removeDoc("trainings", planId);
}

// Asks for the results of a run and then writes them in a fixed order: release the equipment,
// apply the checks, close the plan, add the observations and finally the message. Nothing is
// written before the dialog is accepted.
QCoro::Task<> TrainingScreen::_finish(QWidget* context, DogRepository* repoPtr, std::string planId, Doc plan) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> repo = repoPtr;
    if (!repo) co_return;
    QPointer<PlanFinishDialog> dialog = new PlanFinishDialog(*repo, planId, plan, ctx);
    const int answer = co_await ZelvDialog::openAndWait(dialog);
    // If the dialog was destroyed with its parent, its answers are gone and the plan stays as it
    // was.
    if (!dialog) co_return;
    // Deferred, so the dialog can still be read below. This holds because nothing after this line
    // waits; a new `co_await` here would need the values copied first.
    dialog->deleteLater();
    if (answer != QDialog::Accepted || !repo) co_return;
    const auto km = dialog->km();
    // Without a distance there is no result to record, and a plan removed in the meantime must not
    // come back through the patch.
    if (!km || !repo->collection("trainings").count(planId)) co_return;

    const std::string uid = repo->uid();
    _release(*repo, planId, *km, true);
    std::string label = planText(plan, "teamName");
    if (label.empty()) label = planText(plan, "kind");
    // Follows the release, so where both write the same field, the findings of the check stand.
    equipment::applyEqChecks(*repo, dialog->checks(), dialog->vehicleIds(), qs(label));

    Doc fields{{"status", "durchgeführt"}, {"closed", true}, {"distKm", *km}};
    // Left out when the text gives no number, so a missing duration is not stored as zero. A text
    // of "70" gives 70 minutes.
    if (const auto minutes = training::_num(dialog->durationText())) fields["durationMin"] = *minutes;
    if (const QString note = dialog->noteText().trimmed(); !note.isEmpty()) fields["resultNote"] = note.toStdString();
    fields["doneBy"] = uid;
    fields["doneAt"] = isoInstant(now());
    fields["source"] = "manual";
    repo->patch("trainings", planId, fields);

    // Dated with the day of the plan and not with today, since a run may be recorded days later.
    const auto observations = load::observationsFromAssessments(dialog->assessments(), planText(plan, "date"), uid);
    for (const auto& o : observations) repo->add("observations", o);
    // A message goes out only if there is something to report about a dog; an uneventful run is
    // recorded silently.
    if (!observations.empty()) {
        Doc msg = Doc::object();
        msg["from"] = uid;
        // A member without a name appears under the mail address instead of a blank sender.
        msg["fromName"] = repo->membership().name.empty() ? repo->email() : repo->membership().name;
        msg["to"] = "all";
        msg["readBy"] = Doc::object();
        // A plain pointer is enough for the callback, which is used within this statement while
        // nothing waits.
        DogRepository* r = repo.data();
        msg["text"] = training::runMessageText(*km, planText(plan, "teamName"), observations,
                                               [r](const std::string& id) { return r->nameOf(id); })
                          .toStdString();
        repo->add("messages", msg);
    }
}

}  // namespace zelvori::screens
