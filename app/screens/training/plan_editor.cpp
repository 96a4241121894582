/*
 * Lets the user create or change one training or tour plan. The draft `_d` holds the whole state:
 * inputs write into it, rebuild() copies it back to the fields and makes the line-up and people
 * sections anew, and save() checks it and writes it to the repository. Repository changes also end
 * in rebuild(). Several methods are coroutines that wait for a dialog or the network, so they hold
 * the editor in a QPointer and look at it again after each wait. `_repo` may vanish as well, hence
 * the checks at the entry points.
 */
#include "screens/training/plan_editor.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/flow_layout.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "guests/guests.h"
#include "screens/common/page_registry.h"
#include "screens/common/patch_guard.h"
#include "screens/equipment/equipment_screen.h"
#include "screens/training/lineup_warn.h"
#include "screens/training/team_graphic.h"
#include "screens/training/tour_unit_dialog.h"
#include "staff/absences.h"
#include "training/gespanne.h"
#include "training/plan_access.h"
#include "training/plan_equipment.h"
#include "training/team_model.h"
#include "weather/plan_weather.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace zelvori::screens {

namespace {

// These are the red and amber of the warning card, used here for the availability box and for the
// busy and equipment boxes. _box() replaces their alpha with its own.
constexpr QRgb kPlanRed = 0xFFE0715A;
constexpr QRgb kPlanAmber = 0xFFE8A33D;

QLabel* planCaptionLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ZelvColors::of().muted.name()));
    return l;
}

QLabel* planHeading(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 6px;"));
    return l;
}

// A labelled field in a column of its own.
QWidget* planLabelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(planCaptionLabel(label));
    v->addWidget(field);
    return box;
}

// A missing field and an empty one both come back as an empty string, so callers need just one
// test for "nothing there".
std::string planFieldText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

std::vector<std::string> planFieldList(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

bool planHas(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

QString dayText(const std::string& day) { return QStringLiteral("📅 ") + qs(staff::fmtDay(day)); }

// Swaps `old` for `now` at the same place of the column.
void swapIn(QVBoxLayout* col, QWidget*& old, QWidget* now) {
    // The place has to be read before the widget leaves the layout, because indexOf() would then
    // give -1. With the old section at index 7, the new one is inserted at 7 and the rest keeps
    // its order.
    const int at = old ? col->indexOf(old) : -1;
    if (old) {
        col->removeWidget(old);
        old->hide();
        // A click inside the old section is often what started the rebuild, so its button may
        // still be in the middle of sending a signal. Deletion therefore waits for the event loop,
        // and hide() keeps the old widget from showing until then.
        old->deleteLater();
    }
    col->insertWidget(at < 0 ? col->count() : at, now);
    old = now;
}

// The save's check that wants a sled, cart or ATV for every team.
constexpr int kNeedVehicleCheck = 7;
constexpr int kScrollBarGap = 8;

}  // namespace

// --- opening ---

PlanEditor::PlanEditor(DogRepository& repo, const training::PlanPresets& presets, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo) {
    setObjectName(QStringLiteral("planEditor"));
    // The draft is either the plan named in the presets or a new one for today's date and this
    // user. From here on the code asks `_d.planId` whether a stored plan is being changed.
    _d = training::draftFor(presets, repo.collection("trainings"), repo.collection("teams"), repo.uid(),
                            isManager(repo.membership().role), isoDay(zelvori::now()));
    // `_d.km` holds text in the unit the user sees, whereas the plan stores a number. It is
    // converted here once, and save() parses the text back. A stored value that is not a number is
    // left as the draft has it.
    if (_d.stored)
        if (const Doc* km = field(*_d.stored, "plannedKm"); km && km->is_number())
            _d.km = units::unitN("dist", *km).toStdString();
    setTitle(_d.planId ? zelvori::tr("btn.edit", "Bearbeiten") : zelvori::tr("section.plan_training", "Training planen"));
    setScrollable(true);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("planContent"));
    _col = new QVBoxLayout(content);
    // A gap before the scroll bar, so the day chip at the right end does not touch it.
    _col->setContentsMargins(0, 0, kScrollBarGap, 0);
    _col->setSpacing(10);

    // 1. line-up picker and day
    auto* top = new QHBoxLayout;
    // The list starts out empty; rebuild() fills it and sets the value, so it follows later
    // changes to teams and trainings too.
    _picker = new SearchPickerField(zelvori::tr("plan.take_lineup", "Aufstellung übernehmen"), {}, std::nullopt,
                                    [this](std::optional<std::string> id) { chooseLineup(std::move(id)); }, true);
    _picker->setObjectName(QStringLiteral("lineupPicker"));
    top->addWidget(_picker, 1);
    _dayBtn = styledButton({}, kOutlined);
    _dayBtn->setObjectName(QStringLiteral("dayButton"));
    _dayBtn->setToolTip(zelvori::tr("field.date", "Datum"));
    // Nobody waits for this task. QCoro starts a coroutine at the call and lets it run on after
    // the returned Task is dropped; the variable just takes the unused result.
    connect(_dayBtn, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickDay(false); });
    top->addWidget(_dayBtn, 0, Qt::AlignBottom);
    _col->addLayout(top);

    // 2. kind and times
    auto* kindRow = new QHBoxLayout;
    _kindBox = new QComboBox;
    _kindBox->setObjectName(QStringLiteral("kindBox"));
    _kindBox->setFocusPolicy(Qt::StrongFocus);
    _kindBox->installEventFilter(this);
    _kindBox->addItem(zelvori::tr("kind.training", "Training"), QStringLiteral("Training"));
    _kindBox->addItem(zelvori::tr("kind.tour", "Tour"), QStringLiteral("Tour"));
    // The free activity is offered just for a draft that already has this kind. The list is built
    // once, so the entry stays available after switching to another kind and back.
    if (_d.kind == "Sonstiges") _kindBox->addItem(zelvori::tr("cal.k_other", "Sonstiges"), QStringLiteral("Sonstiges"));
    // findData() gives -1 for an unknown kind, and the max turns that into the first entry instead
    // of a blank box.
    _kindBox->setCurrentIndex(std::max(0, _kindBox->findData(qs(_d.kind))));
    // activated fires for the user's choice and not for setCurrentIndex(), so _syncFields() can
    // set the box without coming back here. The item data holds the stored word, independent of
    // the translated label.
    connect(_kindBox, &QComboBox::activated, this, [this](int i) {
        _d.kind = _kindBox->itemData(i).toString().toStdString();
        rebuild();
    });
    kindRow->addWidget(planLabelled(zelvori::tr("field.kind", "Training oder Tour"), _kindBox), 2);
    _start = new QLineEdit;
    _start->setObjectName(QStringLiteral("startTime"));
    _start->setPlaceholderText(QStringLiteral("12:00"));
    _end = new QLineEdit;
    _end->setObjectName(QStringLiteral("endTime"));
    _end->setPlaceholderText(QStringLiteral("14:00"));
    kindRow->addWidget(planLabelled(zelvori::tr("field.time", "Uhrzeit"), _start), 1);
    kindRow->addWidget(planLabelled(zelvori::tr("field.time_end", "Endzeit"), _end), 1);
    _col->addLayout(kindRow);

    // 3. whole-day hint
    _noTimeHint = new QLabel(zelvori::tr("plan.no_time_hint", "Ohne Uhrzeit gilt der ganze Tag: Hunde und Ausrüstung sind "
                                                              "dann für den ganzen Tag belegt."));
    _noTimeHint->setObjectName(QStringLiteral("noTimeHint"));
    _noTimeHint->setWordWrap(true);
    _noTimeHint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ZelvColors::of().muted.name()));
    // It goes with the first typed digit: its room stays, so nothing below moves under the pointer.
    {
        QSizePolicy keep = _noTimeHint->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        _noTimeHint->setSizePolicy(keep);
    }
    _col->addWidget(_noTimeHint);

    // 4. name of a free activity
    _activity = new QLineEdit;
    _activity->setObjectName(QStringLiteral("activityName"));
    _activityBox = planLabelled(zelvori::tr("field.activity_name", "Name / Bezeichnung"), _activity);
    _col->addWidget(_activityBox);

    // 5. planned distance
    _km = new QLineEdit;
    _km->setObjectName(QStringLiteral("plannedKm"));
    _km->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _kmBox = new QWidget;
    {
        auto* v = new QVBoxLayout(_kmBox);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        _kmLabel = planCaptionLabel({});
        v->addWidget(_kmLabel);
        v->addWidget(_km);
    }
    _col->addWidget(_kmBox);

    // 6. tour fields
    _tourBox = new QWidget;
    {
        auto* v = new QVBoxLayout(_tourBox);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        auto* h = new QHBoxLayout;
        _tourTypeBox = new QComboBox;
        _tourTypeBox->setObjectName(QStringLiteral("tourTypeBox"));
        _tourTypeBox->setFocusPolicy(Qt::StrongFocus);
        _tourTypeBox->installEventFilter(this);
        for (const char* t : {"Tagestour", "Mehrtagestour", "Sonstige"})
            _tourTypeBox->addItem(training::tourTypeLabel(t), QLatin1String(t));
        connect(_tourTypeBox, &QComboBox::activated, this, [this](int i) {
            _d.tourType = _tourTypeBox->itemData(i).toString().toStdString();
            rebuild();
        });
        h->addWidget(planLabelled(zelvori::tr("field.tour_type", "Art der Tour"), _tourTypeBox), 1);
        _tourName = new QLineEdit;
        _tourName->setObjectName(QStringLiteral("tourName"));
        h->addWidget(planLabelled(zelvori::tr("field.tour_name_opt", "Name der Tour (optional)"), _tourName), 1);
        v->addLayout(h);
        auto* endRow = new QHBoxLayout;
        _endDayBtn = styledButton({}, kOutlined);
        _endDayBtn->setObjectName(QStringLiteral("endDayButton"));
        connect(_endDayBtn, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickDay(true); });
        endRow->addWidget(_endDayBtn);
        _endClear = new QToolButton;
        _endClear->setObjectName(QStringLiteral("endDayClear"));
        _endClear->setAutoRaise(true);
        _endClear->setText(QStringLiteral("✕"));
        _endClear->setToolTip(zelvori::tr("btn.clear", "Leeren"));
        connect(_endClear, &QToolButton::clicked, this, [this] {
            _d.dateEnd.clear();
            rebuild();
        });
        endRow->addWidget(_endClear);
        endRow->addStretch(1);
        v->addLayout(endRow);
    }
    _col->addWidget(_tourBox);

    // 7–10. line-up, rebuilt
    _lineupBox = new QWidget;
    _col->addWidget(_lineupBox);
    // This field belongs to the line-up but stays outside the rebuilt box. Each typed letter
    // causes a rebuild, and a field inside would be replaced and lose focus after the first one.
    _teamName = new QLineEdit;
    _teamName->setObjectName(QStringLiteral("newTeamName"));
    _teamNameBox = planLabelled(zelvori::tr("plan.save_team_name", "Name des Vurizazs"), _teamName);
    _col->addWidget(_teamNameBox);

    // 11. people, units and equipment, rebuilt
    _peopleBox = new QWidget;
    _col->addWidget(_peopleBox);

    // 12. note
    _note = new QPlainTextEdit;
    _note->setObjectName(QStringLiteral("planNote"));
    _note->setTabChangesFocus(true);
    fitTextLines(_note, 3);
    _col->addWidget(planLabelled(zelvori::tr("field.note", "Notiz"), _note));
    setContent(content);
    // The line-up graphic narrows with the dialog; a sideways scroll would only hide the ends.
    if (auto* scroll = findChild<QScrollArea*>()) scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    _cancelBtn = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancelBtn->setObjectName(QStringLiteral("planCancel"));
    connect(_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    addAction(_cancelBtn);
    _saveBtn = styledButton(_d.planId ? zelvori::tr("plan.save_changes", "Änderung speichern")
                                      : zelvori::tr("btn.save_plan", "Planen"),
                            kFilled);
    _saveBtn->setObjectName(QStringLiteral("planSave"));
    connect(_saveBtn, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = save(); });
    addAction(_saveBtn);

    // Typing changes the state and rebuilds, so the warnings follow at once.
    const auto bind = [this](QLineEdit* e, std::string training::PlanDraft::*member) {
        // setText() in _syncFields() fires textChanged too. The flag stops that echo, which would
        // otherwise call rebuild() from within rebuild().
        connect(e, &QLineEdit::textChanged, this, [this, member](const QString& t) {
            if (_syncing) return;
            _d.*member = t.toStdString();
            rebuild();
        });
    };
    bind(_start, &training::PlanDraft::start);
    bind(_end, &training::PlanDraft::end);
    // The activity and the tour name share one draft value. Their boxes are shown for different
    // kinds, so a name typed for one is carried over when the kind changes.
    bind(_activity, &training::PlanDraft::name);
    bind(_tourName, &training::PlanDraft::name);
    bind(_km, &training::PlanDraft::km);
    bind(_teamName, &training::PlanDraft::newTeamName);
    connect(_note, &QPlainTextEdit::textChanged, this, [this] {
        if (_syncing) return;
        _d.note = _note->toPlainText().toStdString();
        rebuild();
    });
    _start->installEventFilter(this);
    _end->installEventFilter(this);

    // Another user's edit or a sync can change dogs, teams or equipment while the editor is open.
    // The draft stays as typed, and what is derived from the repository is read again.
    connect(&repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
    // Started last, since names may arrive at once or much later and each arrival calls rebuild(),
    // which needs the finished widgets.
    [[maybe_unused]] auto t = _loadNames();
}

QCoro::Task<> PlanEditor::_loadNames() {
    // Both the dialog and the repository can be gone by the time a request returns, so they are
    // held weakly and tested after each wait before they are used.
    QPointer<PlanEditor> self = this;
    QPointer<DogRepository> repo = _repo;
    if (!repo || !repo->rest()) co_return;
    FirebaseRest* rest = repo->rest();
    const std::string kennel = kennelId();
    // Just managers load the member documents, and these feed the chips. The directory that
    // follows is loaded for everyone and helps to turn user ids into names.
    if (_d.manager) {
        try {
            const auto docs = co_await rest->listDocs("kennels/" + kennel + "/members");
            if (!self) co_return;
            std::vector<std::pair<std::string, Doc>> list;
            for (const auto& d : docs) list.emplace_back(d.id, d.fields);
            self->setMemberDocs(std::move(list));
        } catch (const RestException&) {
            // Without the list the member section stays away.
        }
        // This test also covers the path through the catch, where the wait ended with an exception
        // and the check inside the try was skipped.
        if (!self || !repo) co_return;
    }
    auto directory = co_await memberDirectory(repo->rest(), kennel);
    if (self) self->setDirectory(std::move(directory));
}

void PlanEditor::setMemberDocs(std::vector<std::pair<std::string, Doc>> docs) {
    // The documents are kept for the chips, while the names get a list of their own for _lookup().
    // Name comes first, then email, then the bare id, so an entry is not blank unless the id is.
    _memberDocs = std::move(docs);
    _memberNames.clear();
    for (const auto& [uid, fields] : _memberDocs) {
        std::string name = planFieldText(fields, "name");
        if (name.empty()) name = planFieldText(fields, "email");
        if (name.empty()) name = uid;
        _memberNames.emplace_back(uid, name);
    }
    rebuild();
}

void PlanEditor::setDirectory(DirectoryNames directory) {
    _directory = std::move(directory);
    rebuild();
}

std::string PlanEditor::_lookup(const std::string& uid, const std::string& fallback) const {
    // Gathers the sources for personName(): the name stored in the plan, one list of names, the
    // directory and a fallback. For the user's own id the list holds the membership name, which is
    // there without the member documents being loaded.
    const std::string stored = _d.stored ? storedAssigneeName(*_d.stored, uid) : std::string();
    if (_repo && uid == _d.me) {
        MemberNames own;
        if (!_repo->membership().name.empty()) own.emplace_back(uid, _repo->membership().name);
        return personName(uid, stored, own, _directory, fallback);
    }
    return personName(uid, stored, _memberNames, _directory, fallback);
}

// Two fallbacks for two uses. Text on screen shows the id when no name is found, while nameFor()
// gives an empty string, so that save() does not store an id as if it were a name.
std::string PlanEditor::whoName(const std::string& uid) const { return _lookup(uid, uid); }
std::string PlanEditor::nameFor(const std::string& uid) const { return _lookup(uid, {}); }

// The availability lines, the member chips and the save's check all pass through here, so they
// judge the same days, times and plan id. Without a repository there are no conflicts to report.
std::vector<staff::StaffConflict> PlanEditor::_conflicts(const std::vector<std::string>& uids) const {
    if (!_repo) return {};
    return staff::conflictsFor(*_repo, uids, _d.date, training::planTo(_d), Doc(_d.start), Doc(_d.end), _d.planId);
}

QStringList PlanEditor::availWarn(const std::vector<std::string>& members) const {
    if (!_repo) return {};
    // With nobody chosen the current user is examined, so a new plan warns about its author's own
    // absence.
    const std::vector<std::string> uids = members.empty() ? std::vector<std::string>{_d.me} : members;
    return training::availLines(_conflicts(uids), [this](const std::string& uid) { return whoName(uid); },
                                staff::staffManager(*_repo));
}

// --- the line-up ---

const health::AmpelResult& PlanEditor::_light(const std::string& dogId) {
    // Reads a dog's light once and keeps it until `_lights` is cleared by rebuild() or save().
    // Ring, warning card and red check thus agree within one pass. The returned reference points
    // into that cache and ends with the clearing, so it must not be kept.
    auto it = _lights.find(dogId);
    if (it == _lights.end()) it = _lights.emplace(dogId, _repo->ampelFor(dogId, zelvori::now())).first;
    return it->second;
}

bool PlanEditor::_isRed(const std::string& dogId) {
    // Guests and unknown ids have no entry among the dogs and count as not red, without a light
    // being read for them.
    if (!_repo || !_repo->dogs().count(dogId)) return false;
    return _light(dogId).level == health::Ampel::red;
}

Doc PlanEditor::working() const {
    if (!_repo) return Doc::object();
    return training::workingLineup(_d, _repo->collection("teams"));
}

// These are the dogs of the working line-up without guests. Dogs of tour units are not in it;
// callers add them where they matter.
std::vector<std::string> PlanEditor::_own() const {
    return _repo ? training::ownDogsOf(working(), _repo->collection("guests")) : std::vector<std::string>{};
}

std::vector<training::GangRow> PlanEditor::_rows() const { return training::gangRowsFromSlots(object(working(), "slots")); }

// The common way back for slot edits: editSlot(), clearSlot(), addRow() and removeRow() take a
// copy from _rows(), change it and hand it over here. Storing it sets the draft's own line-up,
// which working() then takes into account.
void PlanEditor::_storeRows(const std::vector<training::GangRow>& rows) {
    // The link stays: a plan may keep its saved line-up while its own differs.
    _d.edited = training::gangRowsToSlots(rows, true);
    rebuild();
}

void PlanEditor::chooseLineup(std::optional<std::string> id) {
    if (!_repo) return;
    // The id may name a saved team or an earlier training, since the picker offers both. Dogs that
    // are red or no longer in use are left out, and their ids come back in `notTaken`.
    const auto taken = training::takeLineup(id, _repo->collection("trainings"), _repo->collection("teams"), _repo->dogs(),
                                            [this](const std::string& dog) { return _isRed(dog); });
    _d.teamId = taken.teamId;
    _d.edited = taken.edited;
    rebuild();
    if (!taken.notTaken.empty()) {
        QStringList names;
        for (const auto& dog : taken.notTaken) names << qs(_repo->nameOf(dog));
        // The notice comes after the rebuild, so the new line-up is already visible behind it. It
        // is not awaited because nothing follows.
        [[maybe_unused]] auto t =
            noticeOver(this, zelvori::tr("plan.not_taken", "Nicht übernommen (rot oder nicht mehr im Einsatz):") +
                                 QStringLiteral(" ") + names.join(QStringLiteral(", ")));
    }
}

QCoro::Task<> PlanEditor::editSlot(int row, bool left) {
    if (!_repo) co_return;
    auto rows = _rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) co_return;
    // Dogs already in the line-up are passed as taken, and on a tour those of its units too, so
    // that one dog is not planned twice. The slot's present dog is among them and is named
    // separately as `current`.
    std::set<std::string> taken;
    for (const auto& id : training::gangDogIds(rows)) taken.insert(id);
    if (training::isTour(_d)) {
        Doc plan = Doc::object();
        plan["gespanne"] = _d.units;
        for (const auto& id : training::unitDogIds(plan)) taken.insert(id);
    }
    PickDogOptions options;
    options.current = left ? rows[row].left : rows[row].right;
    options.guests = _repo->collection("guests");
    QPointer<PlanEditor> self = this;
    const auto picked = co_await pickDogForSlot(this, _repo.data(), taken, options);
    if (!self || !picked) co_return;
    // The rows are read again because the line-up may have changed while the picker was open. If
    // the row has gone by now, the choice is dropped; writing back the old copy would undo the
    // other change.
    rows = self->_rows();
    if (row >= static_cast<int>(rows.size())) co_return;
    (left ? rows[row].left : rows[row].right) = *picked;
    self->_storeRows(rows);
}

void PlanEditor::clearSlot(int row, bool left) {
    auto rows = _rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    (left ? rows[row].left : rows[row].right).clear();
    _storeRows(rows);
}

void PlanEditor::addRow() {
    auto rows = _rows();
    // The new row goes in before the last one, which keeps its place at the end. With three rows
    // it lands at index 2 and the former last row moves to 3. This relies on gangRowsFromSlots()
    // giving at least one row.
    rows.insert(rows.end() - 1, training::GangRow{"team", "", ""});
    _storeRows(rows);
}

void PlanEditor::removeRow(int row) {
    // The row's dogs leave the line-up with it. The range test covers a tap that arrives after the
    // rows have changed.
    auto rows = _rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    rows.erase(rows.begin() + row);
    _storeRows(rows);
}

void PlanEditor::clearLineup() {
    auto rows = _rows();
    // Empties the slots but keeps the rows, so the shape of the team remains. Unlike _storeRows()
    // it also drops the link to the saved team, after which a manager may be offered to save a new
    // one.
    for (auto& r : rows) r.left.clear(), r.right.clear();
    _d.edited = training::gangRowsToSlots(rows, true);
    _d.teamId.reset();
    rebuild();
}

// Looked up afresh on each call because rebuild() replaces the section. A pointer from here is
// good until the next rebuild.
TeamGraphic* PlanEditor::graphic() const { return _lineupBox ? _lineupBox->findChild<TeamGraphic*>() : nullptr; }

QCheckBox* PlanEditor::saveTeamSwitch() const {
    return _lineupBox ? _lineupBox->findChild<QCheckBox*>(QStringLiteral("saveTeamSwitch")) : nullptr;
}

QWidget* PlanEditor::_buildLineup() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("lineupSection"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Rows and ids are taken from one working copy, so graphic, rings, warnings and the save
    // switch in this section describe the same line-up.
    const Doc work = working();
    const auto rows = training::gangRowsFromSlots(object(work, "slots"));
    const auto ids = training::gangDogIds(rows);
    const DocMap& guests = _repo->collection("guests");
    if (!ids.empty()) {
        auto* clear = styledButton(zelvori::tr("plan.clear_lineup", "Aufstellung leeren"), kTextButton);
        clear->setObjectName(QStringLiteral("clearLineup"));
        connect(clear, &QPushButton::clicked, this, [this] { clearLineup(); });
        col->addWidget(clear, 0, Qt::AlignLeft);
    }
    TeamGraphicParams p;
    p.dogs = lineupDogs(*_repo, rows);
    p.rows = rows;
    // The graphic keeps these callbacks and may run one while it is being replaced or closed. The
    // weak pointer turns a late call into nothing.
    QPointer<PlanEditor> self = this;
    p.onTapSlot = [self](int row, bool left) {
        if (self) [[maybe_unused]] auto t = self->editSlot(row, left);
    };
    p.onClearSlot = [self](int row, bool left) {
        if (self) self->clearSlot(row, left);
    };
    p.onAddRow = [self] {
        if (self) self->addRow();
    };
    p.onRemoveRow = [self](int row) {
        if (self) self->removeRow(row);
    };
    // The colours are worked out now and copied into the callback. Reading the lights while
    // painting would depend on a cache that the next rebuild clears. Guests get an entry without a
    // colour.
    std::map<std::string, std::optional<QColor>> rings;
    for (const auto& id : ids) {
        if (rings.count(id)) continue;
        if (_repo->dogs().count(id)) rings[id] = QColor::fromRgba(training::gangAmpelRing(_light(id).level));
        else rings[id] = std::nullopt;
    }
    p.ringColor = [rings](const std::string& id) -> std::optional<QColor> {
        auto it = rings.find(id);
        return it == rings.end() ? std::nullopt : it->second;
    };
    p.slotSize = 74;
    auto* graphic = new TeamGraphic(std::move(p));
    graphic->setObjectName(QStringLiteral("planGraphic"));
    col->addWidget(graphic, 0, Qt::AlignHCenter);

    // A tour warns about its units' dogs too: they run with it.
    std::vector<std::string> registered;
    for (const auto& id : training::examinedDogs(_d, training::gangDogIds(rows)))
        if (!guests.count(id)) registered.push_back(id);
    // Passing `false` makes today's finished kilometres count as a warning here. The lambda serves
    // the lights already read for the rings, which spares a second reading and keeps both displays
    // in agreement.
    col->addWidget(new LineupWarnings(*_repo, registered, false, box,
                                      [this](const std::string& id) { return _light(id); }));

    // Saving as a team is offered to managers for a training with at least one dog and no saved
    // team behind it. Choosing a saved line-up sets `teamId` and takes the offer away.
    const bool offerSave = _d.manager && !training::isTour(_d) && !_d.teamId && !training::teamDogIds(work).empty();
    if (offerSave) {
        auto* sw = new QCheckBox(zelvori::tr("plan.save_team", "Als Vurizaz speichern"));
        sw->setObjectName(QStringLiteral("saveTeamSwitch"));
        // Set before the signal is connected. The other way round, a ticked box would call
        // rebuild() while the section is still being built. The member and equipment chips keep
        // the same order.
        sw->setChecked(_d.saveAsTeam);
        connect(sw, &QCheckBox::toggled, this, [this](bool on) {
            _d.saveAsTeam = on;
            rebuild();
        });
        col->addWidget(sw);
        auto* hint = planCaptionLabel(
            zelvori::tr("plan.save_team_hint", "Freiwillig. Ohne Speichern bleibt das Team nur in diesem Training."));
        hint->setWordWrap(true);
        col->addWidget(hint);
    }
    // The name field is outside this section, so its visibility has to be set with each build,
    // including when the offer disappears.
    _teamNameBox->setVisible(offerSave && _d.saveAsTeam);
    return box;
}

// --- units, members, equipment ---

std::vector<std::pair<std::string, std::string>> PlanEditor::_guides() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& uid : training::assigneesOf(_d)) out.emplace_back(uid, whoName(uid));
    return out;
}

std::vector<training::EquipChoice> PlanEditor::_freeEquip(const std::vector<std::string>& notOffered) const {
    // A plan of one day passes no end date, and a new plan passes an empty id. `notOffered` lets
    // the caller hold back items that are free by the calendar but already used in this draft.
    const std::string to = training::planTo(_d);
    return training::freeEquipFor(_repo->collection("equipment"), _repo->collection("trainings"), _d.date,
                                  to == _d.date ? std::nullopt : std::optional<std::string>(to), Doc(_d.start),
                                  Doc(_d.end), _d.planId.value_or(std::string()), notOffered);
}

QCoro::Task<> PlanEditor::addUnit() {
    if (!_repo) co_return;
    const auto own = _own();
    std::set<std::string> taken;
    // Dogs of the line-up and of all existing units are taken. Items already in the draft's
    // equipment are likewise held back from the offer.
    for (const auto& id : training::allDogIds(own, _d.units)) taken.insert(id);
    QPointer<PlanEditor> self = this;
    auto unit = co_await pickTourUnit(this, _repo.data(), _guides(), _freeEquip(_d.equip), taken);
    if (!self || !unit) co_return;
    self->_d.units.push_back(*unit);
    // The unit's items also join the plan's own equipment list, which the chips and the save work
    // with. An item is added just once.
    for (const auto& id : planFieldList(*unit, "equipIds"))
        if (!planHas(self->_d.equip, id)) self->_d.equip.push_back(id);
    self->rebuild();
}

QCoro::Task<> PlanEditor::editUnit(std::string unitId) {
    if (!_repo) co_return;
    std::optional<Doc> initial;
    std::vector<Doc> others;
    // Splits the unit being edited from the others. Its own dogs must stay selectable, so `taken`
    // is built from `others` and the line-up alone.
    for (const auto& u : _d.units) {
        if (planFieldText(u, "id") == unitId && !initial) initial = u;
        else others.push_back(u);
    }
    if (!initial) co_return;
    const auto items = planFieldList(*initial, "equipIds");
    std::set<std::string> taken;
    for (const auto& id : training::allDogIds(_own(), others)) taken.insert(id);
    // Holds back the plan's items except those of this unit. With e1, e2 and e3 in the plan and e2
    // in the unit, e1 and e3 are not offered, while e2 can be kept or put back.
    std::vector<std::string> notOffered;
    for (const auto& id : _d.equip)
        if (!planHas(items, id)) notOffered.push_back(id);
    QPointer<PlanEditor> self = this;
    auto unit = co_await pickTourUnit(this, _repo.data(), _guides(), _freeEquip(notOffered), taken, initial);
    if (!self || !unit) co_return;
    auto& d = self->_d;
    // Found by id again, because a position noted before the dialog could be wrong after it.
    for (auto& u : d.units)
        if (planFieldText(u, "id") == unitId) {
            u = *unit;
            break;
        }
    // Takes out what the unit had before and adds what it has now. With e1, e2, e3 in the plan and
    // a unit that changed from e2 to e4, the result is e1, e3, e4.
    std::vector<std::string> equip;
    for (const auto& id : d.equip)
        if (!planHas(items, id)) equip.push_back(id);
    for (const auto& id : planFieldList(*unit, "equipIds"))
        if (!planHas(equip, id)) equip.push_back(id);
    d.equip = equip;
    self->rebuild();
}

void PlanEditor::removeUnit(const std::string& unitId) {
    std::vector<std::string> freed;
    std::vector<Doc> remaining;
    for (const auto& u : _d.units) {
        if (planFieldText(u, "id") == unitId) freed = planFieldList(u, "equipIds");
        else remaining.push_back(u);
    }
    _d.units = remaining;
    // An item leaves the plan when this unit held it and no remaining unit does. If the removed
    // unit had e1 and e2 and another still has e2, just e1 goes. Items that belonged to no unit
    // stay.
    std::set<std::string> still;
    for (const auto& u : remaining)
        for (const auto& id : planFieldList(u, "equipIds")) still.insert(id);
    std::vector<std::string> equip;
    for (const auto& id : _d.equip)
        if (!(planHas(freed, id) && !still.count(id))) equip.push_back(id);
    _d.equip = equip;
    rebuild();
}

void PlanEditor::toggleMember(const std::string& uid, bool on) {
    auto& m = _d.members;
    // Erasing first makes a repeated call harmless: the id is in the list once at most. Switching
    // someone on who is already there moves that person to the end.
    m.erase(std::remove(m.begin(), m.end(), uid), m.end());
    if (on) m.push_back(uid);
    rebuild();
}

void PlanEditor::toggleEquip(const std::string& id, bool on) {
    if (!_repo) return;
    // eqToggleSelect() returns the whole new selection, since choosing one item can push out
    // another, as one vehicle replaces another.
    _d.equip = training::eqToggleSelect(_d.equip, id, on, _repo->collection("equipment"));
    rebuild();
}

QWidget* PlanEditor::_unitEntry(const Doc& unit) {
    const auto& c = ZelvColors::of(this);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("unitEntry"));
    card->setProperty("card", true);
    // The card has no click signal. eventFilter() recognises it by its object name and reads this
    // property to know which unit to open, so both must stay in step with the code there.
    card->setProperty("unitId", qs(planFieldText(unit, "id")));
    card->setCursor(Qt::PointingHandCursor);
    card->installEventFilter(this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 4, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const std::string label = planFieldText(unit, "label");
    const std::string team = planFieldText(unit, "teamName");
    QString title = planFieldText(unit, "type") == "guest" ? QStringLiteral("🎫 ") : QStringLiteral("🐕 ");
    // The label stands before the team name when it says something different. Label "Nord" and
    // team "Alpha" give "Nord · Alpha"; if both are "Alpha", the name appears once.
    title += !label.empty() && label != team ? qs(label) + QStringLiteral(" · ") + qs(team) : qs(team);
    auto* head = new QLabel(title);
    head->setObjectName(QStringLiteral("unitTitle"));
    head->setStyleSheet(QStringLiteral("font-weight: 600;"));
    head->setWordWrap(true);
    // Lets the mouse event through to the card, where the filter waits for it. The other labels do
    // the same; the remove button does not, so a click on it does not open the unit.
    head->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(head);
    const QString sub = qs(planFieldText(unit, "guideName")) + QStringLiteral(" · ") +
                        zelvori::trCount("gt.dogs_n", static_cast<long long>(list(unit, "dogIds").size()), "{n} Hunde");
    const QString extra = training::unitExtraText(_repo->collection("equipment"), unit);
    auto* subLabel = new QLabel(sub);
    subLabel->setObjectName(QStringLiteral("unitSubtitle"));
    subLabel->setProperty("plain", extra.isEmpty() ? sub : sub + QStringLiteral("\n") + extra);
    subLabel->setWordWrap(true);
    subLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    subLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    texts->addWidget(subLabel);
    // Rich text would fold line breaks, so each extra line is a label of its own.
    for (const QString& line : extra.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        auto* extraLabel = new GlyphText(line);
        extraLabel->setObjectName(QStringLiteral("unitExtra"));
        extraLabel->setWordWrap(true);
        extraLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        extraLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        texts->addWidget(extraLabel);
    }
    row->addLayout(texts, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("unitRemove"));
    close->setAutoRaise(true);
    const QIcon icon = zelvIcon("close", c.muted, 18);
    if (icon.isNull()) close->setText(QStringLiteral("✕"));
    else close->setIcon(icon);
    // A copy for the handler. `unit` refers into the draft's list, which is replaced when units
    // change, possibly before the click.
    const std::string id = planFieldText(unit, "id");
    connect(close, &QToolButton::clicked, this, [this, id] { removeUnit(id); });
    row->addWidget(close, 0, Qt::AlignTop);
    return card;
}

QWidget* PlanEditor::_box(const QString& title, const QStringList& lines, QRgb color, double alpha, const char* name) {
    auto* box = new QFrame;
    box->setObjectName(QLatin1String(name));
    QColor bg = QColor::fromRgba(color);
    // The name serves as object name and as the selector, so the colour stays off the labels
    // inside. It has to be a plain word that a style sheet accepts after the hash sign.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(%2, %3, %4, %5); border-radius: 10px; }")
                           .arg(QLatin1String(name))
                           .arg(bg.red())
                           .arg(bg.green())
                           .arg(bg.blue())
                           .arg(alpha, 0, 'f', 2));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    if (!title.isEmpty()) {
        auto* t = new QLabel(title);
        t->setObjectName(QStringLiteral("boxTitle"));
        t->setStyleSheet(QStringLiteral("font-weight: 700;"));
        col->addWidget(t);
    }
    for (const auto& line : lines) {
        auto* l = new QLabel(line);
        l->setObjectName(QStringLiteral("boxLine"));
        l->setWordWrap(true);
        col->addWidget(l);
    }
    return box;
}

QWidget* PlanEditor::_buildPeople() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("peopleSection"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Besides building widgets this fills `_availShown`, `_busyLines` and `_eqLines`, which keep
    // the warnings on view. They are computed even if the box for them ends up not being added.
    const auto own = _own();
    const DocMap& trainings = _repo->collection("trainings");
    const DocMap& equipment = _repo->collection("equipment");
    const std::string to = training::planTo(_d);

    // 1. tour units
    if (training::isTour(_d)) {
        col->addWidget(planHeading(zelvori::tr("gt.units", "Vurizaze dieser Tour"), "unitsHeading"));
        for (const auto& unit : _d.units) col->addWidget(_unitEntry(unit));
        auto* add = styledButton(zelvori::tr("gt.add", "Vurizaz hinzufügen"), kOutlined);
        add->setObjectName(QStringLiteral("unitAdd"));
        add->setIcon(zelvIcon("add", ZelvColors::of(this).accent));
        connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = addUnit(); });
        col->addWidget(add, 0, Qt::AlignLeft);
        // The tour helpers read a plan document, so the draft is put into one with the same field
        // names. It serves the duplicate check and the summary and is not stored.
        Doc tour = Doc::object();
        tour["teamId"] = _d.teamId.value_or(std::string());
        tour["teamDogIds"] = own;
        tour["assignedTo"] = training::assigneesOf(_d);
        tour["gespanne"] = _d.units;
        if (const auto dups = training::duplicateDogsInTour(tour); !dups.empty()) {
            QStringList names;
            for (const auto& id : dups) names << qs(_repo->nameOf(id));
            auto* warn = new QLabel(QStringLiteral("⚠️ ") + zelvori::tr("gt.dup", "Hund mehrfach eingeplant:") +
                                    QStringLiteral(" ") + names.join(QStringLiteral(", ")));
            warn->setObjectName(QStringLiteral("unitDup"));
            warn->setWordWrap(true);
            warn->setStyleSheet(QStringLiteral("font-weight: bold; color: #E0715A;"));
            col->addWidget(warn);
        }
        if (!_d.units.empty()) {
            auto* sum = new QLabel(training::tourSummaryText(training::tourSummary(tour)));
            sum->setObjectName(QStringLiteral("tourSummary"));
            sum->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
            col->addWidget(sum);
        }
    }

    // 2. members
    if (_d.manager && !_memberDocs.empty()) {
        col->addWidget(planHeading(zelvori::tr("field.performed_by", "Durchgeführt von"), "membersHeading"));
        auto* chips = new QWidget;
        chips->setObjectName(QStringLiteral("memberChips"));
        auto* flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        const auto absences = staff::absenceList(*_repo);
        for (const auto& [uid, fields] : _memberDocs) {
            const auto status = staff::staffStatus(uid, _d.date, absences, trainings);
            const auto conflicts = _conflicts({uid});
            const bool absent = std::any_of(conflicts.begin(), conflicts.end(),
                                            [](const auto& c) { return c.kind == staff::ConflictKind::absent; });
            staff::Avail level = status.avail;
            // A conflict with this plan's own times outweighs the status of the day: an absence
            // makes red, another conflict yellow. Without a conflict the day's status stands.
            if (absent) level = staff::Avail::red;
            else if (!conflicts.empty()) level = staff::Avail::yellow;
            const QString mark = level == staff::Avail::red      ? QStringLiteral("🔴")
                                 : level == staff::Avail::yellow ? QStringLiteral("🟡")
                                                                 : QStringLiteral("🟢");
            std::string name = planFieldText(fields, "name");
            if (name.empty()) name = planFieldText(fields, "email");
            if (name.empty()) name = uid;
            auto* chip = styledButton(mark + QStringLiteral(" ") + qs(name), kChip);
            chip->setObjectName(QStringLiteral("memberChip"));
            chip->setProperty("id", qs(uid));
            chip->setCheckable(true);
            const bool selected = planHas(_d.members, uid);
            chip->setChecked(selected);
            // An absent member cannot be added, but one who is already chosen stays clickable.
            // Otherwise there would be no way to take that person out.
            chip->setEnabled(selected || !absent);
            // Copied because `uid` is a binding into `_memberDocs`, which may be replaced before
            // the chip is clicked.
            const std::string id = uid;
            connect(chip, &QPushButton::toggled, this, [this, id](bool on) { toggleMember(id, on); });
            flow->addWidget(chip);
        }
        col->addWidget(chips);
    }

    // 3. availability
    _availShown = availWarn(_d.members);
    if (!_availShown.isEmpty()) col->addWidget(_box({}, _availShown, kPlanRed, 0.10, "availBox"));

    // 4. equipment
    const auto plannable = training::plannableEquipment(equipment);
    _busyLines = training::busyDogLines(_d, own, trainings, [this](const std::string& id) { return _repo->nameOf(id); });
    _eqLines.clear();
    // The end date counts just for a plan that spans several days. A date left in the draft after
    // a change of kind is thus kept out of the check.
    for (const auto& l : training::eqPlanWarnings(_d.equip, equipment, trainings, _d.date,
                                                   training::multiDay(_d) ? _d.dateEnd : std::string(), _d.planId,
                                                   Doc(_d.end), Doc(_d.start), zelvori::now()))
        _eqLines << l;
    if (!equipment.empty() || !plannable.empty()) {
        col->addWidget(planHeading(zelvori::tr("eq.equip", "Ausrüstung"), "equipHeading"));
        if (plannable.empty()) {
            auto* none = new QLabel(zelvori::tr("eq.none", "Noch keine Ausrüstung angelegt."));
            none->setObjectName(QStringLiteral("equipNone"));
            col->addWidget(none);
        } else {
            auto* chips = new QWidget;
            chips->setObjectName(QStringLiteral("equipChips"));
            auto* flow = new FlowLayout(chips, 6);
            flow->setContentsMargins(0, 0, 0, 0);
            for (const auto& [id, item] : plannable) {
                const bool chosen = planHas(_d.equip, id);
                // A blocked item is locked for new use but remains clickable while chosen, so it
                // can be removed from the plan.
                const bool locked = training::eqBlocked(item) && !chosen;
                QString label = training::eqStatusMark(planFieldText(item, "status"));
                label += QStringLiteral(" ") + qs(planFieldText(item, "name"));
                if (locked) label += QStringLiteral(" 🔒");
                auto* chip = styledButton(label.trimmed(), kChip);
                chip->setObjectName(QStringLiteral("equipChip"));
                chip->setProperty("id", qs(id));
                chip->setCheckable(true);
                chip->setChecked(chosen);
                chip->setEnabled(!locked);
                const std::string itemId = id;
                connect(chip, &QPushButton::toggled, this, [this, itemId](bool on) { toggleEquip(itemId, on); });
                flow->addWidget(chip);
            }
            col->addWidget(chips);
        }
        if (!_busyLines.isEmpty())
            col->addWidget(_box(QStringLiteral("⚠️ ") + zelvori::tr("plan.busy_title", "Hunde schon eingeplant"), _busyLines,
                                kPlanAmber, 0.12, "busyBox"));
        if (!_eqLines.isEmpty()) col->addWidget(_box({}, _eqLines, kPlanAmber, 0.12, "equipWarnBox"));
    }
    return box;
}

// --- rebuilding ---

void PlanEditor::_syncFields() {
    // While this is set, the text handlers return at once. It covers all fields, including the
    // note, until the last one has its value.
    _syncing = true;
    // An unchanged field is left alone, because setText() moves the cursor to the end. The field
    // being typed in already equals the draft, so writing in the middle of a word keeps its place.
    const auto setText = [](QLineEdit* e, const std::string& value) {
        if (e->text().toStdString() != value) e->setText(qs(value));
    };
    setText(_start, _d.start);
    setText(_end, _d.end);
    setText(_activity, _d.name);
    setText(_tourName, _d.name);
    setText(_km, _d.km);
    setText(_teamName, _d.newTeamName);
    if (_note->toPlainText().toStdString() != _d.note) _note->setPlainText(qs(_d.note));
    _kindBox->setCurrentIndex(std::max(0, _kindBox->findData(qs(_d.kind))));
    _tourTypeBox->setCurrentIndex(std::max(0, _tourTypeBox->findData(qs(_d.tourType))));
    _syncing = false;
}

// Brings the dialog in line with the draft and the repository, and is called after each change to
// `_d`. The lights are dropped first so that they are read anew, then fields and visibility
// follow, and last the two sections are made again. Nothing called from here may change the draft
// in a way that calls rebuild() again.
void PlanEditor::rebuild() {
    if (!_repo) return;
    _lights.clear();
    _syncFields();
    const bool tour = training::isTour(_d);

    std::vector<PickItem> items;
    for (const auto& [id, team] : _repo->collection("teams")) items.push_back({id, qs(planFieldText(team, "name")), {}});
    // Earlier line-ups follow the saved teams in one list. The plan's own id is passed along so
    // that the function can tell it from the others.
    for (auto& past : training::pastLineups(_repo->collection("trainings"), _d.planId))
        items.push_back({past.id, past.label, {}});
    _picker->setItems(std::move(items));
    _picker->setValue(_d.teamId);
    _dayBtn->setText(dayText(_d.date));

    // The hint applies while both times are blank, and spaces alone count as blank. One typed
    // character in either field hides it.
    _noTimeHint->setVisible(QString::fromStdString(_d.start).trimmed().isEmpty() &&
                            QString::fromStdString(_d.end).trimmed().isEmpty());
    _activityBox->setVisible(_d.kind == "Sonstiges");
    _kmBox->setVisible(!tour);
    _kmLabel->setText(zelvori::tr("field.planned_km", "Geplante Strecke") + QStringLiteral(" (") + units::unitLabel("dist") +
                      QStringLiteral(")"));
    _tourBox->setVisible(tour);
    _endDayBtn->setText(_d.dateEnd.empty()
                            ? QStringLiteral("📅 ") + zelvori::tr("field.date_end_opt", "Enddatum (mehrtägig, optional)")
                            : dayText(_d.dateEnd));
    _endClear->setVisible(!_d.dateEnd.empty());

    swapIn(_col, _lineupBox, _buildLineup());
    swapIn(_col, _peopleBox, _buildPeople());
}

bool PlanEditor::eventFilter(QObject* watched, QEvent* event) {
    // Times are tidied on leaving the field, not while typing, where the text would change under
    // the cursor. The event is not consumed, so the field still handles its loss of focus.
    if ((watched == _start || watched == _end) && event->type() == QEvent::FocusOut)
        _normalizeTime(static_cast<QLineEdit*>(watched));
    if ((watched == _kindBox || watched == _tourTypeBox) && event->type() == QEvent::Wheel &&
        !static_cast<QWidget*>(watched)->hasFocus()) {
        // A wheel turn over an unfocused box should scroll the dialog and not change the kind.
        // Returning true keeps the event from the box, and ignoring it lets it travel on to the
        // parent widgets.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("unitEntry")) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // Reached by a left click on a unit's card. The id is copied out and passed by value,
            // since the card may be replaced while the unit dialog is open.
            const std::string id = watched->property("unitId").toString().toStdString();
            [[maybe_unused]] auto t = editUnit(id);
            return true;
        }
    }
    return ZelvDialog::eventFilter(watched, event);
}

void PlanEditor::_normalizeTime(QLineEdit* field) {
    // Rewrites the field just when the tidy form differs. The new text then takes the usual way
    // through textChanged into the draft and a rebuild.
    if (!field) return;
    // An unreadable text stays as typed; the save refuses it.
    if (const auto t = training::normalizeTime(Doc(field->text().toStdString())); t && qs(*t) != field->text())
        field->setText(qs(*t));
}

QCoro::Task<> PlanEditor::pickDay(bool endDay) {
    // The end day's calendar opens at the end day if there is one and otherwise at the start day,
    // which is closer to the likely choice than today.
    std::string shown = endDay && !_d.dateEnd.empty() ? _d.dateEnd : _d.date;
    const QDate start = QDate::fromString(qs(shown), Qt::ISODate);
    QPointer<PlanEditor> self = this;
    const auto picked = co_await crud::pickDate(this, start, QDate(2020, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked) co_return;
    (endDay ? self->_d.dateEnd : self->_d.date) = isoDay(*picked);
    self->rebuild();
}

// --- saving ---

QCoro::Task<bool> PlanEditor::_askBusy(QStringList lines) {
    // Asks over the editor and waits for the answer. Closing the dialog in another way than by the
    // confirming button counts as a no, so the plan is not written by accident.
    QPointer<ZelvDialog> d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("busyQuestion"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("plan.busy_title", "Hunde schon eingeplant"));
    auto* text = new QLabel(lines.join(QStringLiteral("\n")) + QStringLiteral("\n\n") +
                            zelvori::tr("plan.busy_ask", "Trotzdem planen?"));
    text->setObjectName(QStringLiteral("busyText"));
    text->setWordWrap(true);
    d->setContent(text);
    auto* back = styledButton(zelvori::tr("plan.busy_back", "Zurück zur Planung"), kTextButton);
    back->setObjectName(QStringLiteral("busyBack"));
    auto* go = styledButton(zelvori::tr("plan.busy_go", "Trotzdem planen"), kFilled);
    go->setObjectName(QStringLiteral("busyGo"));
    connect(back, &QPushButton::clicked, d, &QDialog::reject);
    connect(go, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(back);
    d->addAction(go);
    const int r = co_await ZelvDialog::openAndWait(d);
    co_return r == QDialog::Accepted;
}

// A kennel's first plan has no vehicle yet: the refusal opens the equipment
// dialog over the editor, so nothing typed here is lost, and the new vehicle is chosen.
QCoro::Task<> PlanEditor::_refuseWithoutVehicle(QString text) {
    QPointer<PlanEditor> self = this;
    QPointer<ZelvDialog> d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("vehicleRefusal"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    d->setContent(label);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    auto* add = styledButton(zelvori::tr("eq.new", "Neues Equipment"), kFilled);
    add->setObjectName(QStringLiteral("newVehicle"));
    connect(close, &QPushButton::clicked, d, &QDialog::reject);
    connect(add, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    d->addAction(add);
    const int answer = co_await ZelvDialog::openAndWait(d);
    if (answer != QDialog::Accepted || !self || !self->_repo) co_return;
    // Returns the id of the new item, or nothing if the user gave up. Editor and repository are
    // tested once more, as this is a second wait.
    const auto id = co_await newEquipmentOver(self, *self->_repo);
    if (!id || !self || !self->_repo) co_return;
    // Chosen like a tap on its chip, so a vehicle replaces another.
    for (const auto& [plannable, item] : training::plannableEquipment(self->_repo->collection("equipment")))
        if (plannable == *id && !planHas(self->_d.equip, *id)) self->toggleEquip(*id, true);
}

// Runs in a fixed order: permission, the plan check, the question about busy dogs, the team name,
// and then the writes for team, plan and messages. Each refusal returns before the first write, so
// a plan that is turned down leaves no team behind and the editor stays open with its contents.
QCoro::Task<> PlanEditor::save() {
    if (!_repo || _saving) co_return;
    QPointer<PlanEditor> self = this;
    _saving = true;
    // Clears the flag on each way out, including the early returns and an exception. The flag
    // turns away a second click while a question is open. The weak pointer covers an editor that
    // was deleted during the wait.
    struct Release {
        QPointer<PlanEditor> editor;
        ~Release() {
            if (editor) editor->_saving = false;
        }
    } release{self};

    // Changing a stored plan is the managers'; every caller offers it to them only.
    if (_d.planId && !_d.manager) {
        co_await noticeOver(this, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    // Health data may have changed since the last rebuild, so the check must not rely on the
    // lights cached then.
    _lights.clear();
    const auto own = _own();
    // Gives the check its data and the lookups it needs, so that it can work without knowing the
    // editor. The lambdas capture `this`, which holds because checkPlan() runs through without a
    // wait.
    const training::PlanCheckData data{
        _repo->dogs(),
        _repo->collection("equipment"),
        _repo->collection("trainings"),
        [this](const std::string& id) { return _isRed(id); },
        [this](const std::string& id) { return _repo->nameOf(id); },
        [this](const std::string& uid) { return whoName(uid); },
        [this](const std::vector<std::string>& uids) { return _conflicts(uids); },
        staff::staffManager(*_repo),
    };
    if (const auto refusal = training::checkPlan(_d, own, data)) {
        // A missing vehicle can be put right on the spot, but just by someone whose role may edit
        // equipment. Others get the plain notice. Either way this save ends here and has to be
        // started again.
        if (refusal->check == kNeedVehicleCheck && eqEditorRole(_repo->membership().role))
            co_await _refuseWithoutVehicle(refusal->text);
        else
            co_await noticeOver(this, refusal->text);
        co_return;
    }
    // Computed afresh instead of taken from `_busyLines`, so the question shows the state at the
    // moment of saving.
    const QStringList busy =
        training::busyDogLines(_d, own, _repo->collection("trainings"), [this](const std::string& id) { return _repo->nameOf(id); });
    if (!busy.isEmpty()) {
        const bool go = co_await _askBusy(busy);
        // The editor may have been deleted, closed or left without its repository while the
        // question stood open. A hidden editor means the user has given up the plan, so nothing is
        // written.
        if (!self || !go || !self->isVisible() || !self->_repo) co_return;
    }
    auto& d = self->_d;
    DogRepository& repo = *self->_repo;
    // A plan deleted while the editor was open is not brought back as a fragment.
    if (d.planId && !stillStored(self, repo, "trainings", *d.planId)) {
        self->reject();
        co_return;
    }
    // Line-up and dogs are worked out again after the question, because a team or guest may have
    // changed meanwhile. From here to the writes these values are used, not `own` from above.
    const Doc work = self->working();
    const auto ownNow = training::ownDogsOf(work, repo.collection("guests"));
    const bool newTeam = training::savesNewTeam(d, ownNow);
    if (newTeam && QString::fromStdString(d.newTeamName).trimmed().isEmpty()) {
        co_await noticeOver(self, zelvori::tr("team.need_name", "Bitte einen Namen für die Aufstellung eingeben."));
        co_return;
    }

    std::optional<std::string> teamId;
    if (newTeam) {
        Doc team = Doc::object();
        // Trimmed in the same way as in the test above, so the stored name is not blank and has no
        // spaces around it.
        team["name"] = QString::fromStdString(d.newTeamName).trimmed().toStdString();
        team["slots"] = training::storedSlots(object(work, "slots"));
        // The team is written before the plan because the plan's fields take its id. Without a new
        // team `teamId` stays empty.
        teamId = repo.add("teams", team);
    }
    const DocMap& guests = repo.collection("guests");
    const auto snapshot = guests::guestSnapshot(guests, training::guestIdsOf(work, guests));
    // Reads the typed distance back from the display unit into the stored one. A tour has no
    // planned distance, even if text is left in the hidden field from before a change of kind.
    const std::optional<double> km = training::isTour(d) ? std::nullopt : units::unitParse("dist", qs(d.km));
    Doc fields = training::planFields(
        d, work, ownNow, snapshot, [editor = self.data()](const std::string& uid) { return editor->nameFor(uid); }, teamId, km);
    const bool isNew = !d.planId;
    // Status, closed flag and creator are added here for a new plan alone. An edit patches the
    // stored plan with the fields built above.
    if (isNew) {
        fields["status"] = "geplant";
        fields["closed"] = false;
        fields["createdBy"] = d.me;
        repo.add("trainings", fields);
    } else {
        repo.patch("trainings", *d.planId, fields);
    }

    const std::string me = d.me;
    std::string fromName = repo.membership().name;
    if (fromName.empty()) fromName = repo.email();
    const QString text = training::planMessageText(isNew, d, planFieldText(work, "name"));
    // Tells the assigned people about the plan, except the one who saves it. For a change, just
    // those added since opening are told: opened with u1 and u2 and saved by u1 with u2 and u3,
    // the message goes to u3.
    for (const auto& uid : training::assigneesOf(d)) {
        if (uid == me) continue;
        // Members chosen at opening of a new plan (presets) are newly assigned too.
        if (!isNew && planHas(d.membersAtOpening, uid)) continue;
        Doc msg = Doc::object();
        msg["from"] = me;
        msg["fromName"] = fromName;
        msg["to"] = uid;
        msg["toName"] = self->nameFor(uid);
        msg["text"] = text.toStdString();
        msg["readBy"] = Doc::object();
        repo.add("messages", msg);
    }
    // Closes the dialog once everything is written. With WA_DeleteOnClose the editor is then on
    // its way out, so what follows uses the repository and the session and no longer the draft.
    self->accept();
    // The coming plans' weather, the saved one included; it never fails.
    if (Session* session = activeSession(); session && session->repo() == &repo)
        [[maybe_unused]] auto refresh = weather::refreshPlanWeather(*session, true);
}

// --- the action ---

training::PlanPresets planPresetsFrom(const Doc& args) {
    training::PlanPresets p;
    const std::string edit = planFieldText(args, "editId");
    // The id is set just when there is one, since an empty optional is what marks a new plan. The
    // other presets may be empty strings.
    if (!edit.empty()) p.editId = edit;
    p.presetDate = planFieldText(args, "presetDate");
    p.presetKind = planFieldText(args, "presetKind");
    p.presetName = planFieldText(args, "presetName");
    p.presetTeamId = planFieldText(args, "presetTeamId");
    if (const Doc* who = field(args, "presetWho"); who && who->is_array()) {
        std::vector<std::string> uids;
        for (const auto& v : *who)
            if (!asText(v).empty()) uids.push_back(asText(v));
        // An array sets the list even if no id remains in it, which differs from a missing field.
        // The first says that nobody is preset, the second says nothing about people.
        p.presetWho = uids;
    }
    return p;
}

QCoro::Task<> openPlanEditor(QWidget* context, DogRepository* repo, training::PlanPresets presets) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> guard = repo;
    if (!ctx || !guard || !ctx->isVisible()) co_return;
    // Managers first write the pending equipment corrections, derived from items and trainings.
    // Doing this before the editor is built lets its chips start from the corrected state.
    if (isManager(guard->membership().role))
        for (const auto& [id, patch] : training::eqStalePatches(guard->collection("equipment"), guard->collection("trainings")))
            guard->patch("equipment", id, patch);
    auto* dialog = new PlanEditor(*guard, presets, ctx);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Waits until the dialog closes, so a caller that awaits this function continues after the
    // editing is over.
    co_await ZelvDialog::openAndWait(dialog);
}

}  // namespace zelvori::screens
