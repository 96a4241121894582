/*
 * Builds the dialog that records a run, either as a new training or as the completion of an open
 * plan, and writes the result to the repository. The controls are created once in the constructor
 * and edit one shared draft. Handlers for choices change the draft and then call rebuild(), which
 * copies it back into the controls and replaces the sections that depend on it; typed text goes
 * into the draft without a rebuild. save() checks the draft, writes the run, the vehicles and the
 * observations, and closes the dialog. The coroutine at the end loads the member list for
 * managers, opens the form and waits for it.
 */
#include "screens/training/run_form.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/dog_filter.h"
#include "guests/guests.h"
#include "pedigree/pedigree.h"
#include "screens/common/assess_chips.h"
#include "screens/equipment/eq_check.h"
#include "screens/guests/guests_ui.h"
#include "screens/training/lineup_warn.h"
#include "training/plan_access.h"
#include "training/plan_equipment.h"
#include "core/lang_forms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

constexpr QRgb kRunRed = 0xFFE0715A;
constexpr int kRunFormWidth = 520;

QLabel* runCaption(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
    setTextPixels(l, 12);
    return l;
}

QLabel* runHeading(const QString& text, const char* name) {
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 6px;"));
    return l;
}

// Caption and field share one box, so hiding that box hides both; the tour name relies on this.
QWidget* runLabelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(runCaption(label));
    v->addWidget(field);
    return box;
}

// Both halves get the same stretch. With a null second widget the first takes the whole row.
QHBoxLayout* runRow(QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->setSpacing(10);
    h->addWidget(a, 1);
    if (b) h->addWidget(b, 1);
    return h;
}

// "Distanz (optional)" -> "Distanz", then the unit in brackets.
QString unitCaption(const QString& label, std::string_view kind) {
    // Removes a round or square bracket with the blanks before it, so a label that already carries
    // a remark does not end up with two brackets. Static, so the pattern is compiled once.
    static const QRegularExpression bracketed(QStringLiteral("\\s*[(\\[][^)\\]]*[)\\]]"));
    QString base = label;
    base.remove(bracketed);
    return base.trimmed() + QStringLiteral(" (") + units::unitLabel(kind) + QStringLiteral(")");
}

// The corners are rounded through the object names "first" and "last", so the code that creates
// the buttons must set exactly these. The 77 is an alpha out of 255, about 30 percent of the
// accent colour.
QString runSegmentStyle(const ZelvColors& c) {
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-radius: 0; padding: 4px 12px; background: %2; font-size: 15px; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:checked { background: rgba(%4,%5,%6,77); border-color: %7; }"
               "QPushButton#first { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"
               "QPushButton#last { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }")
        .arg(c.border.name(), c.surface.name(), c.surface2.name())
        .arg(c.accent.red())
        .arg(c.accent.green())
        .arg(c.accent.blue())
        .arg(c.accent.name());
}

// Replaces a section at its place in the column and points the caller's variable at the new
// widget. The old one is deleted later and not at once, because a rebuild is often started by a
// signal from a button inside it, and that button must outlive its own signal.
void runSwapIn(QVBoxLayout* col, QWidget*& old, QWidget* now) {
    // Taken before the removal, since afterwards the old widget has no index any more. Without an
    // old widget the result is -1 and the new one goes to the end.
    const int at = old ? col->indexOf(old) : -1;
    if (old) {
        // Hiding the focused chip would hand the focus on and scroll the form to wherever it lands.
        if (QWidget* focus = QApplication::focusWidget(); focus && old->isAncestorOf(focus) && col->parentWidget())
            col->parentWidget()->setFocus(Qt::OtherFocusReason);
        col->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    col->insertWidget(at < 0 ? col->count() : at, now);
    // Shown at once: shown later, the column would first shrink by it and the view jump up.
    now->setVisible(!now->property("runEmpty").toBool());
    old = now;
}

// A missing key gives an empty string, so callers can test empty() and go on to the next fallback.
std::string runFieldText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

bool runHas(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// --- opening ---

RunForm::RunForm(DogRepository& repo, std::vector<std::pair<std::string, Doc>> memberDocs, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _memberDocs(std::move(memberDocs)) {
    // Creates the controls section by section in the order shown. The rebuilt sections start as
    // empty boxes that merely hold their place in the column. Values are not set here; the
    // rebuild() at the end takes them from the draft.
    setObjectName(QStringLiteral("runForm"));
    setTitle(zelvori::tr("btn.run_add", "Lauf erfassen"));
    // Read once at opening. It decides which plans are offered and whether the performer chips
    // appear.
    _manager = isManager(repo.membership().role);
    _d = training::runDraftFor(repo.uid(), isoDay(zelvori::now()));
    _plans = training::openPlans(repo.collection("trainings"), isoDay(zelvori::now()));
    // A run completes only a plan whose run the member records: its own or one it is assigned to (any, for managers).
    std::erase_if(_plans, [&](const auto& p) { return !training::mayChangePlan(p.second, repo.uid(), _manager); });
    // The chip text falls back from the name to the email to the uid, so a member without a name
    // can still be chosen.
    for (const auto& [uid, fields] : _memberDocs) {
        std::string name = runFieldText(fields, "name");
        if (name.empty()) name = runFieldText(fields, "email");
        if (name.empty()) name = uid;
        _memberNames.emplace_back(uid, name);
    }

    // The column scrolls; the error stays in view under it.
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("runScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("runContent"));
    _col = new QVBoxLayout(inner);
    _col->setContentsMargins(0, 0, 8, 0);
    _col->setSpacing(10);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    // Added to the outer layout and not to the scrolled column, so a refusal is visible wherever
    // the form is scrolled to.
    _errorLabel = new QLabel;
    _errorLabel->setObjectName(QStringLiteral("runError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(QColor::fromRgba(kRunRed).name()));
    _errorLabel->hide();
    outer->addWidget(_errorLabel);

    // 1. plan
    if (!_plans.empty()) {
        _planBox = new QComboBox;
        _planBox->setObjectName(QStringLiteral("planBox"));
        // A combo box takes focus from the wheel by default. StrongFocus leaves that out, so
        // eventFilter() can tell a box the user chose from one the wheel merely passes over.
        _planBox->setFocusPolicy(Qt::StrongFocus);
        _planBox->installEventFilter(this);
        // Sizes the box by a minimum length instead of its longest entry. Horizontal scrolling is
        // off, so a long plan label would otherwise push the form too wide.
        _planBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        _planBox->setMinimumContentsLength(12);
        // The empty id behind the dash means "no plan". It is entry 0, where _syncFields() lands
        // when it finds no match.
        _planBox->addItem(QStringLiteral("–"), QString());
        for (const auto& [id, plan] : _plans) _planBox->addItem(training::openPlanLabel(plan), qs(id));
        // activated comes from the user's choice and not from setCurrentIndex(), so syncing the
        // box does not choose the plan again.
        connect(_planBox, &QComboBox::activated, this, [this](int i) {
            choosePlan(_planBox->itemData(i).toString().toStdString());
        });
        _col->addWidget(runLabelled(zelvori::tr("field.plan", "Zugehöriger Plan (optional)"), _planBox));
    }

    // 2. day and distance
    _dayBtn = styledButton({}, kOutlined);
    _dayBtn->setObjectName(QStringLiteral("dayButton"));
    _dayBtn->setIcon(zelvIcon("event", ZelvColors::of().text, 18));
    _dayBtn->setToolTip(zelvori::tr("field.date", "Datum"));
    // The task is not awaited here; pickDay() itself checks after its wait whether the form still
    // exists.
    connect(_dayBtn, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickDay(false); });
    _dist = _text("runDist", &training::RunDraft::dist);
    _dist->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Built by hand instead of with runLabelled(), because rebuild() needs the caption to write
    // the unit into it. The temperature box below does the same.
    auto* distBox = new QWidget;
    {
        auto* v = new QVBoxLayout(distBox);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        _distLabel = runCaption({});
        v->addWidget(_distLabel);
        v->addWidget(_dist);
    }
    auto* dayRow = new QHBoxLayout;
    dayRow->setSpacing(10);
    dayRow->addWidget(_dayBtn, 0, Qt::AlignBottom);
    dayRow->addWidget(distBox, 1);
    _col->addLayout(dayRow);

    // 3. duration and activity
    _duration = _text("runDuration", &training::RunDraft::duration);
    _duration->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // No blank entry here: a run has some activity, while wind, snow and trail may stay open.
    _activityBox = _dd("activityBox", &training::RunDraft::activity, training::runActivities(), false);
    _col->addLayout(runRow(runLabelled(zelvori::tr("field.time_min", "Zeit (min)"), _duration),
                           runLabelled(zelvori::tr("field.activity", "Aktivität"), _activityBox)));

    // 4. route and temperature
    _route = _text("runRoute", &training::RunDraft::route);
    _temp = _text("runTemp", &training::RunDraft::temp);
    _temp->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers);
    auto* tempBox = new QWidget;
    {
        auto* v = new QVBoxLayout(tempBox);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        _tempLabel = runCaption({});
        v->addWidget(_tempLabel);
        v->addWidget(_temp);
    }
    _col->addLayout(runRow(runLabelled(zelvori::tr("field.route", "Route"), _route), tempBox));

    // 5. wind and snow
    _windBox = _dd("windBox", &training::RunDraft::wind, training::runWinds(), true);
    _snowBox = _dd("snowBox", &training::RunDraft::snow, training::runSnows(), true);
    _col->addLayout(runRow(runLabelled(zelvori::tr("field.wind", "Wind"), _windBox),
                           runLabelled(zelvori::tr("field.snow", "Schneeart"), _snowBox)));

    // 6. trail and conditions
    _trailBox = _dd("trailBox", &training::RunDraft::trail, training::runTrails(), true);
    _conditions = _text("runConditions", &training::RunDraft::conditions);
    _col->addLayout(runRow(runLabelled(zelvori::tr("field.trail", "Trailzustand"), _trailBox),
                           runLabelled(zelvori::tr("field.weather", "Bedingungen (frei)"), _conditions)));

    // 7. notes, one to three lines high
    _notes = new QPlainTextEdit;
    _notes->setObjectName(QStringLiteral("runNotes"));
    // Tab moves on to the next field as in the one-line inputs, instead of typing a tab into the
    // notes.
    _notes->setTabChangesFocus(true);
    const auto fitNotes = [this] {
        const int line = _notes->fontMetrics().lineSpacing();
        // A plain text edit's document gives its height in lines, not in pixels, so this is a line
        // count that includes wrapped lines.
        const int used = static_cast<int>(_notes->document()->size().height());
        const int lines = std::clamp(used, 1, 3);
        _notes->setVerticalScrollBarPolicy(used > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // On top of the lines: the document's margins, the theme's 6 px padding and
        // 1 px border on each side, and the pixel or two kept spare below the last line.
        const int chrome = 2 * static_cast<int>(_notes->document()->documentMargin()) + 14 + 2;
        // With a line spacing of 18 px and a margin of 4 px, two lines give 36 + 8 + 14 + 2 = 60
        // px. Five lines are clamped to three, and the rest is reached with the scroll bar.
        _notes->setFixedHeight(line * lines + chrome);
    };
    // Run once by hand for the starting height, as the signal comes with the first change at the
    // earliest.
    fitNotes();
    connect(_notes->document(), &QTextDocument::contentsChanged, this, fitNotes);
    connect(_notes, &QPlainTextEdit::textChanged, this, [this] {
        // Text put in by _syncFields() came from the draft and must not be written back to it.
        if (!_syncing) _d.notes = _notes->toPlainText().toStdString();
    });
    _col->addWidget(runLabelled(zelvori::tr("field.notes", "Notizen"), _notes));

    // 8. kind
    _kindBox = _dd("kindBox", &training::RunDraft::kind, {"Training", "Tour"}, false);
    _col->addWidget(runLabelled(zelvori::tr("field.kind", "Training oder Tour"), _kindBox));

    // 9. tour type with its end day or name
    _tourRow = new QWidget;
    _tourRow->setObjectName(QStringLiteral("tourRow"));
    {
        auto* h = new QHBoxLayout(_tourRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        _tourTypeBox = _dd("tourTypeBox", &training::RunDraft::tourType, training::runTourTypes(), false);
        h->addWidget(runLabelled(zelvori::tr("field.tour_type", "Art der Tour"), _tourTypeBox), 1);
        _endDayBtn = styledButton({}, kOutlined);
        _endDayBtn->setObjectName(QStringLiteral("endDayButton"));
        connect(_endDayBtn, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickDay(true); });
        // The end day and the name share the place beside the tour type; rebuild() shows the one
        // that the type calls for, or neither.
        h->addWidget(_endDayBtn, 1, Qt::AlignBottom);
        _tourName = _text("tourName", &training::RunDraft::tourName);
        _tourNameBox = runLabelled(zelvori::tr("field.tour_name", "Name der Tour"), _tourName);
        h->addWidget(_tourNameBox, 1);
    }
    _col->addWidget(_tourRow);

    // 10. performers, rebuilt
    _membersBox = new QWidget;
    // An empty box for now. rebuild() swaps the real section in at this index, which keeps the
    // order of the column.
    _col->addWidget(_membersBox);

    // 11. saved line-up
    _picker = new SearchPickerField(zelvori::tr("field.load_lineup", "Aufstellung laden"), {}, std::nullopt,
                                    [this](std::optional<std::string> id) { chooseLineup(std::move(id)); }, true);
    _picker->setObjectName(QStringLiteral("lineupPicker"));
    _col->addWidget(_picker);

    // 12. dogs: neither deceased nor given away
    std::vector<PickItem> dogItems;
    // Collected once at opening. Later rebuilds change the selection but not the dogs on offer,
    // unlike the line-ups, which are read again each time.
    for (const auto& [id, dog] : repo.sorted())
        if (!pedigree::pedDeceased(dog) && !dogs::isLeft(dog)) dogItems.push_back({id, qs(runFieldText(dog, "name")), {}});
    _dogPicker = new DogMultiPicker(zelvori::tr("field.dogs_involved", "Beteiligte Hunde"), std::move(dogItems), {},
                                    [this](const std::string& id, bool on) { toggleDog(id, on); });
    _dogPicker->setObjectName(QStringLiteral("dogPicker"));
    _col->addWidget(_dogPicker);

    // 13. guest dogs of a tour
    // The selector hides itself without guest dogs; the box hides it for a training.
    _guestBox = new QWidget;
    {
        auto* v = new QVBoxLayout(_guestBox);
        v->setContentsMargins(0, 0, 0, 0);
        _guests = new GuestChecks(repo.collection("guests"), {}, [this](std::set<std::string> ids) { setGuests(std::move(ids)); });
        _guests->setObjectName(QStringLiteral("guestChecks"));
        v->addWidget(_guests);
    }
    _col->addWidget(_guestBox);

    // 14. ratings, rebuilt
    _assessBox = new QWidget;
    _col->addWidget(_assessBox);

    // 15. vehicle check of the plan
    _eqBlock = new EqCheckBlock({}, _checks, [this] { rebuild(); });
    // Changing a check rebuilds the form. The marks live in _checks, which save() later hands on
    // together with the ids of the vehicles shown.
    _eqBlock->setObjectName(QStringLiteral("eqCheckBlock"));
    _col->addWidget(_eqBlock);

    // 16. warnings, rebuilt
    _warnBox = new QWidget;
    _col->addWidget(_warnBox);
    _col->addStretch(1);

    setContent(content);

    _cancelBtn = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancelBtn->setObjectName(QStringLiteral("runCancel"));
    connect(_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    addAction(_cancelBtn);
    _saveBtn = styledButton(zelvori::tr("btn.save_run", "Lauf speichern"), kFilled);
    _saveBtn->setObjectName(QStringLiteral("runSave"));
    connect(_saveBtn, &QPushButton::clicked, this, [this] { save(); });
    addAction(_saveBtn);

    // The repository went away (sign-out, a changed role): nothing left to write to.
    connect(&repo, &QObject::destroyed, this, &QDialog::reject);
    resize(kRunFormWidth, 760);
    // Has to come last: rebuild() uses the controls without testing them for null, except for the
    // plan box, which may be absent.
    rebuild();
}

// Builds a dropdown tied to one text field of the draft through a member pointer. Entries show a
// label but carry the raw value as data, and it is the raw value that reaches the draft. With
// blank set, a dash with an empty value comes first.
QComboBox* RunForm::_dd(const char* name, std::string training::RunDraft::*member, const std::vector<std::string>& values,
                        bool blank) {
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(this);
    if (blank) box->addItem(QStringLiteral("–"), QString());
    for (const auto& v : values) box->addItem(training::runValueLabel(v), qs(v));
    connect(box, &QComboBox::activated, this, [this, box, member](int i) {
        // No entry reported: the old value stays.
        if (i < 0) return;
        const std::string value = box->itemData(i).toString().toStdString();
        // The kind goes through its handler, so a choice in the box and a call from outside take
        // the same path. The other fields have no rule of their own and are set directly.
        if (member == &training::RunDraft::kind) chooseKind(value);
        else {
            _d.*member = value;
            rebuild();
        }
    });
    return box;
}

// Ties a text input to one field of the draft. Typing stores the text without a rebuild; the guard
// skips changes that _syncFields() makes itself.
QLineEdit* RunForm::_text(const char* name, std::string training::RunDraft::*member) {
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    connect(e, &QLineEdit::textChanged, this, [this, member](const QString& t) {
        if (!_syncing) _d.*member = t.toStdString();
    });
    return e;
}

// --- names and the plan ---

const Doc* RunForm::_plan() const {
    // Looks the plan up anew on each call, so the answer follows the repository. It is null with
    // no plan chosen, with the repository gone, or once the plan was removed. The pointer leads
    // into the repository's own map; code that writes in between needs a copy, as save() makes.
    if (!_repo || _d.planId.empty()) return nullptr;
    const DocMap& trainings = _repo->collection("trainings");
    auto it = trainings.find(_d.planId);
    return it == trainings.end() ? nullptr : &it->second;
}

// Gives the name to store for a performer, with the name already kept in the plan, if there is
// one, as one of the sources. The member's own uid is looked up with the name from the membership,
// since the member list is loaded for managers alone and may be empty here.
std::string RunForm::nameFor(const std::string& uid) const {
    const Doc* plan = _plan();
    const std::string stored = plan ? storedAssigneeName(*plan, uid) : std::string();
    if (_repo && uid == _d.me) {
        MemberNames own;
        if (!_repo->membership().name.empty()) own.emplace_back(uid, _repo->membership().name);
        return personName(uid, stored, own, _directory, {});
    }
    return personName(uid, stored, _memberNames, _directory, uid);
}

// The vehicles of the chosen plan, or nothing without one. Both the check block and save() ask
// here, so the checks are applied to the vehicles the form lists. A plan that was found implies a
// living repository, hence no second test.
DocList RunForm::planVeh() const {
    const Doc* plan = _plan();
    if (!plan) return {};
    std::vector<std::string> ids;
    for (const auto& v : list(*plan, "equipIds")) ids.push_back(asText(v));
    return training::planVehicles(_d.planId, _repo->collection("equipment"), ids);
}

// --- handlers ---

void RunForm::choosePlan(const std::string& planId) {
    // Takes the plan's values into the draft; the rebuild then carries them into the inputs. The
    // plan id is set first, so the rebuild also finds the vehicles of the new plan.
    if (!_repo) return;
    _d.planId = planId;
    // "–" only forgets the plan; what it filled in stays.
    if (!planId.empty())
        training::prefill(_d, planId, _repo->collection("trainings"), _repo->collection("teams"),
                          AppSettings::instance().tempF());
    rebuild();
}

// An empty choice is passed on as well, so clearing the picker also goes through useTeam().
void RunForm::chooseLineup(std::optional<std::string> id) {
    if (!_repo) return;
    training::useTeam(_d, id, _repo->collection("teams"));
    rebuild();
}

// Anything other than "Tour" becomes "Training", so the draft holds one of these two values after
// the call.
void RunForm::chooseKind(const std::string& kind) {
    _d.kind = kind == "Tour" ? "Tour" : "Training";
    rebuild();
}

// Taking a dog out leaves its rating in place: put back in, it shows the same rating again, and
// save() passes over ratings of dogs not in the run.
void RunForm::toggleDog(const std::string& id, bool on) {
    if (on) training::addOnce(_d.dogs, id);
    else _d.dogs.erase(std::remove(_d.dogs.begin(), _d.dogs.end(), id), _d.dogs.end());
    rebuild();
}

void RunForm::setGuests(std::set<std::string> ids) {
    // Keep the order in which guests were added.
    std::vector<std::string> next;
    // The set has lost the order of adding, so the old list gives it. With g3, g1 in the draft and
    // g1, g2, g3 ticked, the loop keeps g3, g1 and the next one appends g2.
    for (const auto& id : _d.guests)
        if (ids.count(id)) next.push_back(id);
    for (const auto& id : ids) training::addOnce(next, id);
    _d.guests = std::move(next);
    rebuild();
}

void RunForm::toggleMember(const std::string& uid, bool on) {
    if (on) training::addOnce(_d.performers, uid);
    else _d.performers.erase(std::remove(_d.performers.begin(), _d.performers.end(), uid), _d.performers.end());
    rebuild();
}

// Returns the dog's rating and creates a default one if there is none. The reference points into a
// vector and is good only until another dog is added, so use it at once and do not store it.
load::Assessment& RunForm::_rated(const std::string& dogId) {
    for (auto& [id, a] : _assess)
        if (id == dogId) return a;
    _assess.emplace_back(dogId, load::Assessment{});
    return _assess.back().second;
}

// Looks without creating. Null means the dog was not touched yet, which the rating row shows as
// "ok".
const load::Assessment* RunForm::assessment(const std::string& dogId) const {
    for (const auto& [id, a] : _assess)
        if (id == dogId) return &a;
    return nullptr;
}

// Changes the status alone. Details and note are kept, so switching to "ok" and back brings them
// up again.
void RunForm::rate(const std::string& dogId, const std::string& status) {
    _rated(dogId).status = status;
    rebuild();
}

void RunForm::toggleDetail(const std::string& dogId, const std::string& detail, bool on) {
    auto& details = _rated(dogId).details;
    if (on) training::addOnce(details, detail);
    else details.erase(std::remove(details.begin(), details.end(), detail), details.end());
    rebuild();
}

QCoro::Task<> RunForm::pickDay(bool endDay) {
    // Without an end day yet, the picker for it opens on the day of the run.
    const std::string shown = endDay && _d.dateEnd ? *_d.dateEnd : _d.date;
    // The form can be closed and deleted while the picker is open. After the wait the code goes
    // through this guarded pointer and no longer through this.
    QPointer<RunForm> self = this;
    const auto picked =
        co_await crud::pickDate(this, QDate::fromString(qs(shown), Qt::ISODate), QDate(2020, 1, 1), QDate(2100, 1, 1));
    // No date means the picker was cancelled; the draft stays as it was.
    if (!self || !picked) co_return;
    if (endDay) self->_d.dateEnd = isoDay(*picked);
    else self->_d.date = isoDay(*picked);
    self->rebuild();
}

// --- building ---

QWidget* RunForm::_buildMembers() {
    // Chips for choosing who did the run. For anyone but a manager, or without loaded members, the
    // box stays empty and carries runEmpty, which runSwapIn() reads to keep it hidden while it
    // still holds its place.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("membersSection"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (!_manager || _memberDocs.empty()) {
        box->setProperty("runEmpty", true);
        return box;
    }
    col->addWidget(runHeading(zelvori::tr("field.performed_by", "Durchgeführt von"), "membersHeading"));
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [uid, name] : _memberNames) {
        auto* chip = styledButton(qs(name), kChip);
        chip->setObjectName(QStringLiteral("memberChip"));
        chip->setProperty("id", qs(uid));
        chip->setCheckable(true);
        // Set before the signal is connected. The other way round, a checked chip would call
        // toggleMember() while being built, and that would start another rebuild.
        chip->setChecked(runHas(_d.performers, uid));
        // A copy of its own for the lambda, which lives as long as the chip and not just for this
        // turn of the loop.
        const std::string id = uid;
        connect(chip, &QPushButton::toggled, this, [this, id](bool on) { toggleMember(id, on); });
        flow->addWidget(chip);
    }
    col->addWidget(chips);
    return box;
}

// One entry per dog in the order of the run, made new on each rebuild. Without dogs the box is
// marked empty in the same way as the members' section.
QWidget* RunForm::_buildAssessments() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("assessSection"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (_d.dogs.empty()) {
        box->setProperty("runEmpty", true);
        return box;
    }
    col->addWidget(runHeading(zelvori::tr("section.assessment", "Schnellbewertung"), "assessHeading"));
    const QString segStyle = runSegmentStyle(ZelvColors::of(this));
    for (const auto& dogId : _d.dogs) {
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("assessEntry"));
        entry->setProperty("id", qs(dogId));
        auto* v = new QVBoxLayout(entry);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        const load::Assessment* a = assessment(dogId);
        // A dog without a rating shows as "ok" without getting an entry in the list; that comes
        // with the first click.
        const std::string status = a ? a->status : std::string("ok");

        auto* line = new QHBoxLayout;
        auto* name = new QLabel(qs(_repo->nameOf(dogId)));
        name->setObjectName(QStringLiteral("assessName"));
        line->addWidget(name, 1);
        auto* segments = new QWidget;
        segments->setObjectName(QStringLiteral("assessSegments"));
        segments->setStyleSheet(segStyle);
        auto* segLine = new QHBoxLayout(segments);
        segLine->setContentsMargins(0, 0, 0, 0);
        segLine->setSpacing(0);
        auto* group = new QButtonGroup(segments);
        group->setExclusive(true);
        for (std::size_t i = 0; i < std::size(kAssessRatings); ++i) {
            auto* b = new QPushButton(QString::fromUtf8(kAssessRatings[i].label));
            b->setCheckable(true);
            // The style sheet rounds the outer corners by these names. With three ratings, index 0
            // is "first", index 2 is "last", and the middle one stays unnamed and square.
            b->setObjectName(i == 0                              ? QStringLiteral("first")
                             : i + 1 == std::size(kAssessRatings) ? QStringLiteral("last")
                                                                  : QString());
            b->setProperty("status", QString::fromUtf8(kAssessRatings[i].status));
            b->setCursor(Qt::PointingHandCursor);
            b->setChecked(status == kAssessRatings[i].status);
            group->addButton(b);
            segLine->addWidget(b);
            const std::string st = kAssessRatings[i].status;
            // clicked and not toggled: in an exclusive group the button that loses its mark
            // toggles too, and would report its own status as a new rating.
            connect(b, &QPushButton::clicked, this, [this, dogId, st] { rate(dogId, st); });
        }
        line->addWidget(segments, 0, Qt::AlignRight | Qt::AlignVCenter);
        v->addLayout(line);

        // Details and note belong to a dog that was not fine, so they appear once the status is
        // something else.
        if (a && a->status != "ok") {
            v->addWidget(assessDetailChips(a->details, this, [this, dogId](const std::string& detail, bool on) {
                toggleDetail(dogId, detail, on);
            }));
            auto* note = new QLineEdit(qs(a->note));
            note->setObjectName(QStringLiteral("assessNote"));
            note->setPlaceholderText(zelvori::tr("field.notes", "Notizen"));
            // Stores the note without a rebuild. A rebuild replaces the whole section, and this
            // input would vanish under the cursor after the first letter.
            connect(note, &QLineEdit::textChanged, this,
                    [this, dogId](const QString& t) { _rated(dogId).note = t.toStdString(); });
            v->addWidget(note);
        }
        auto* divider = new QFrame;
        divider->setProperty("divider", true);
        divider->setFrameShape(QFrame::HLine);
        v->addWidget(divider);
        col->addWidget(entry);
    }
    return box;
}

// Searched for anew, because each rebuild puts in a new warnings widget. A caller must not keep
// the pointer across a rebuild.
LineupWarnings* RunForm::warnings() const { return _warnBox ? _warnBox->findChild<LineupWarnings*>() : nullptr; }

void RunForm::_syncFields() {
    // While this is set, the text handlers ignore changes; otherwise each setText() would write
    // straight back to the draft.
    _syncing = true;
    const auto setText = [](QLineEdit* e, const std::string& value) {
        // Compared first, because setText() moves the cursor to the end, which would disturb a
        // field that already holds the right text.
        if (e->text().toStdString() != value) e->setText(qs(value));
    };
    const auto setBox = [](QComboBox* box, const std::string& value) {
        // A value not in the list gives -1 from findData(), which max() turns into 0, the first
        // entry. In boxes with a dash that entry is the dash.
        box->setCurrentIndex(std::max(0, box->findData(qs(value))));
    };
    setText(_dist, _d.dist);
    setText(_duration, _d.duration);
    setText(_route, _d.route);
    setText(_temp, _d.temp);
    setText(_conditions, _d.conditions);
    setText(_tourName, _d.tourName);
    if (_notes->toPlainText().toStdString() != _d.notes) _notes->setPlainText(qs(_d.notes));
    // Missing when there was no open plan at opening.
    if (_planBox) setBox(_planBox, _d.planId);
    setBox(_activityBox, _d.activity);
    setBox(_windBox, _d.wind);
    setBox(_snowBox, _d.snow);
    setBox(_trailBox, _d.trail);
    setBox(_kindBox, _d.kind);
    setBox(_tourTypeBox, _d.tourType);
    _syncing = false;
}

// The single way from the draft to the screen; handlers call it after changing the draft. It may
// run often, so it must not alter the draft itself. With the repository gone it does nothing,
// since the sections read from it.
void RunForm::rebuild() {
    if (!_repo) return;
    _syncFields();
    const bool tour = training::runIsTour(_d);

    _dayBtn->setText(showDay(_d.date));
    // The units are asked for at each rebuild, which is why the constructor left these captions
    // empty.
    _distLabel->setText(unitCaption(zelvori::tr("field.dist", "Distanz"), "dist"));
    _tempLabel->setText(unitCaption(zelvori::tr("field.temp", "Temperatur"), "temp"));
    _tourRow->setVisible(tour);
    // "Mehrtagestour" shows the end day, "Sonstige" the name. Both sit in the tour row, so for a
    // training they are hidden whatever the type says.
    _endDayBtn->setVisible(_d.tourType == "Mehrtagestour");
    _endDayBtn->setText(zelvori::tr("field.date_end", "Enddatum") + QStringLiteral(": ") +
                        (_d.dateEnd ? showDay(*_d.dateEnd) : QStringLiteral("–")));
    _tourNameBox->setVisible(_d.tourType == "Sonstige");

    runSwapIn(_col, _membersBox, _buildMembers());

    std::vector<PickItem> teams;
    for (const auto& [id, team] : _repo->collection("teams")) teams.push_back({id, qs(runFieldText(team, "name")), {}});
    // The items go in before the value, so that the selection refers to the new list.
    _picker->setItems(std::move(teams));
    _picker->setValue(_d.teamId);
    // The picker takes a set, while the draft's list keeps the order of the dogs for the ratings
    // and the warnings.
    _dogPicker->setSelected(std::set<std::string>(_d.dogs.begin(), _d.dogs.end()));
    _guestBox->setVisible(tour);
    _guests->setSelected(std::set<std::string>(_d.guests.begin(), _d.guests.end()));

    runSwapIn(_col, _assessBox, _buildAssessments());
    _eqBlock->setItems(planVeh());

    auto* warnBox = new QWidget;
    auto* warnCol = new QVBoxLayout(warnBox);
    warnCol->setContentsMargins(0, 0, 0, 0);
    // Built from the dogs now in the draft, so the warnings follow each dog added or removed.
    warnCol->addWidget(new LineupWarnings(*_repo, _d.dogs, true, warnBox));
    runSwapIn(_col, _warnBox, warnBox);

    _errorLabel->setText(QStringLiteral("⚠️ ") + _error);
    _errorLabel->setVisible(!_error.isEmpty());
}

bool RunForm::eventFilter(QObject* watched, QEvent* event) {
    // Scrolling the form must not change a dropdown it passes over.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
        // Returning true keeps the event from the dropdown, and leaving it ignored lets Qt offer
        // it to the parent widgets, so the form scrolls on. A dropdown that has the focus still
        // reacts to the wheel.
        event->ignore();
        return true;
    }
    return ZelvDialog::eventFilter(watched, event);
}

// --- saving ---

void RunForm::save() {
    // Writes the run and closes the form. The flag keeps a second click from saving twice; it is
    // not reset, because past the check the dialog always ends in accept().
    if (!_repo || _saving) return;
    DogRepository& repo = *_repo;
    // A refusal comes back as the text to show. Nothing has been written at this point, so the
    // user can correct the draft and save again.
    if (auto refusal = training::checkRun(_d, repo.dogs(), [&repo](const std::string& id) { return repo.nameOf(id); })) {
        _error = *refusal;
        rebuild();
        return;
    }
    _saving = true;
    _error.clear();
    const double km = training::runDistanceKm(_d).value_or(0.0);
    // A copy, because the patches below change the repository while the plan's fields are still
    // needed, and a pointer from _plan() might then be stale.
    const std::optional<Doc> plan = _plan() ? std::optional<Doc>(*_plan()) : std::nullopt;
    const DocMap& teams = repo.collection("teams");
    // Stays empty when no line-up was loaded or it has been removed in the meantime.
    std::string lineupName;
    if (_d.teamId)
        if (auto it = teams.find(*_d.teamId); it != teams.end()) lineupName = runFieldText(it->second, "name");

    // Put together before the first write, so the stored run reflects the teams, guests and plan
    // as they were when the user pressed save.
    const Doc fields = training::runFields(
        _d, {teams, guests::guestSnapshot(repo.collection("guests"), _d.guests),
             [this](const std::string& uid) { return nameFor(uid); }, isoInstant(zelvori::now()),
             plan ? &*plan : nullptr});

    if (plan) {
        // The vehicles shown, taken before the release changes what is in use.
        std::vector<std::string> vehicleIds;
        // Only the ids are kept, since the release below patches the equipment documents
        // themselves.
        for (const auto& [id, item] : planVeh()) vehicleIds.push_back(id);
        for (const auto& [id, patch] :
             training::eqReleasePatches(_d.planId, repo.collection("equipment"), repo.membership().name, true, km))
            repo.patch("equipment", id, patch);
        std::string label = runFieldText(*plan, "teamName");
        // The vehicle checks need some label; a plan without a team name uses the kind, for
        // example "Tour".
        if (label.empty()) label = _d.kind;
        equipment::applyEqChecks(repo, _checks, vehicleIds, qs(label));
        // The run is written into the plan's own document, so completing a plan leaves one
        // training and not two.
        repo.patch("trainings", _d.planId, fields);
    } else {
        // Also the way taken when the chosen plan has been removed in the meantime: _plan() is
        // null then and the run becomes a document of its own.
        repo.add("trainings", fields);
    }

    // One observation per dog still in the run rated worse than "ok", in rating order.
    std::vector<Doc> observations;
    for (const auto& [dogId, a] : _assess) {
        // Ratings outlive a dog's removal from the run, so those left over are passed over here.
        if (!runHas(_d.dogs, dogId)) continue;
        // Called for one dog at a time, so the observations follow the order in which dogs were
        // first rated. Rated Balu first and then Aki, Balu's come first.
        for (auto& o : load::observationsFromAssessments({{dogId, a}}, _d.date, _d.me)) observations.push_back(std::move(o));
    }
    for (const auto& o : observations) repo.add("observations", o);
    // A message goes to all when there is something to report; a run without observations is saved
    // silently.
    if (!observations.empty()) {
        Doc msg = Doc::object();
        msg["from"] = _d.me;
        msg["fromName"] = repo.membership().name.empty() ? repo.email() : repo.membership().name;
        msg["to"] = "all";
        msg["readBy"] = Doc::object();
        msg["text"] = training::runMessageText(km, lineupName, observations,
                                               [&repo](const std::string& id) { return repo.nameOf(id); })
                          .toStdString();
        repo.add("messages", msg);
    }
    // Ends the wait in runForm(), and the dialog deletes itself on closing.
    accept();
}

// --- the action ---

namespace {

// Loads the names beside the open form. The arguments are taken by value because the coroutine
// outlives the call that started it, and the guarded pointer covers a form closed before the
// answer arrives. Without a connection the form keeps its empty directory.
QCoro::Task<> runFormDirectory(QPointer<RunForm> form, FirebaseRest* rest, std::string kennel) {
    if (!rest) co_return;
    auto directory = co_await memberDirectory(rest, kennel);
    if (form) form->setDirectory(std::move(directory));
}

}  // namespace

QCoro::Task<> runForm(QWidget* context, DogRepository* repo, FirebaseRest* rest) {
    // Window and repository can both disappear during the request below, so each is held by a
    // guarded pointer and tested again after it.
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> guard = repo;
    if (!ctx || !guard) co_return;
    std::vector<std::pair<std::string, Doc>> members;
    const bool manager = isManager(guard->membership().role);
    const std::string kennel = kennelId();
    // Only managers get performer chips, so nobody else has to wait for this request.
    if (manager && rest) {
        try {
            const auto docs = co_await rest->listDocs("kennels/" + kennel + "/members");
            for (const auto& d : docs) members.emplace_back(d.id, d.fields);
        } catch (const RestException&) {
            // Offline or refused: no performer chips.
            members.clear();
        }
    }
    // The second test is needed because of the wait: a sign-out during the request may have taken
    // the repository away.
    if (!ctx || !guard) co_return;
    QPointer<RunForm> dialog = new RunForm(*guard, std::move(members), ctx);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Names of colleagues who are not in the member list; needed only at the save.
    [[maybe_unused]] auto names = runFormDirectory(dialog, rest, kennel);
    // The caller's task ends when the form is closed, saved or not. The directory request started
    // before it runs on its own, so a slow connection does not delay the opening.
    co_await ZelvDialog::openAndWait(dialog);
}

}  // namespace zelvori::screens
