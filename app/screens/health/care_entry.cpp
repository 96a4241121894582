/*
 * A form page that records one health entry for several dogs at once. User input and the setters
 * write into the form _f, and _refresh carries it back to the header, the dog picker, the date and
 * time fields and the visibility of the optional parts. Code that sets a combo box does so under
 * _filling, so that the box's signal does not write to the form again. The constructor builds all
 * widgets and then starts the member lookup, whose result fills the two person boxes later. Saving
 * checks the form, writes one care document per dog and at most one task, and then leaves the
 * page.
 */
#include "screens/health/care_entry.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/pick_field.h"
#include "core/ui/pickers.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "health/health.h"
#include "kennel/kennel.h"
#include "screens/breeding/br_controls.h"
#include "screens/common/page_stack.h"
#include "screens/health/status_dialogs.h"
#include "core/lang_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// One function for the whole process, created on first use. While it is empty, pages look up the
// real members.
CareEntryScreen::MembersFn& membersOverride() {
    static CareEntryScreen::MembersFn fn;
    return fn;
}

// Caption and field share one box, so hiding the returned widget hides both. That is why the page
// keeps the boxes of optional fields and not only the fields themselves.
QWidget* labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* l = new QLabel(label);
    setTextPixels(l, 11);
    col->addWidget(l);
    col->addWidget(field);
    return box;
}

}  // namespace

// Has to be set before a page is constructed, since the constructor already starts the lookup that
// reads it.
void CareEntryScreen::setMembersLookupForTests(MembersFn fn) { membersOverride() = std::move(fn); }

CareEntryScreen::CareEntryScreen(DogRepository& repo, std::vector<std::string> dogIds,
                                 std::optional<std::string> deathDate, QWidget* parent)
    : QWidget(parent), _repo(&repo), _deathDate(std::move(deathDate)) {
    setObjectName(QStringLiteral("careEntryScreen"));
    // Repeated ids are dropped and the order is kept: [a, b, a] becomes [a, b]. A duplicate would
    // give that dog two entries on saving.
    for (const auto& id : dogIds)
        if (std::find(_f.sel.begin(), _f.sel.end(), id) == _f.sel.end()) _f.sel.push_back(id);
    // The entry starts on the day of death when there is one and otherwise today, with the
    // signed-in member as the person who gives.
    _f.date = _deathDate ? *_deathDate : isoDay(zelvori::now());
    _f.resp = repo.uid();

    std::vector<PickItem> items;
    // With a death date only the dogs passed in are offered, without the dogIsOut test of the
    // other branch. Either way _offered mirrors the picker's list, and it limits what "Alle" and
    // the pen chips may add.
    if (_deathDate) {
        for (const auto& [id, dog] : repo.sorted())
            if (std::find(dogIds.begin(), dogIds.end(), id) != dogIds.end()) {
                _offered.push_back(id);
                items.push_back({id, QString::fromStdString(str(dog, "name")), {}});
            }
    } else {
        for (const auto& [id, dog] : repo.sorted())
            if (!kennel::dogIsOut(dog)) {
                _offered.push_back(id);
                items.push_back({id, QString::fromStdString(str(dog, "name")), {}});
            }
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    // Leaves without saving; over the shell the page has no other way back.
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAutoRaise(true);
    back->setIcon(zelvIcon("back", ZelvColors::of(this).text, 22));
    back->setIconSize(QSize(22, 22));
    connect(back, &QToolButton::clicked, this, [this] { _leave(); });
    bar->addWidget(back);
    auto* title = new QLabel(zelvori::tr("ui.gesundheitseintrag_11", "Gesundheitseintrag"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    bar->addWidget(title, 1);
    const QColor accent = ZelvColors::of(this).accent;
    auto* barSave = styledButton(zelvori::tr("btn.save_entry", "Eintrag speichern"), kTextButton);
    barSave->setObjectName(QStringLiteral("barSaveButton"));
    barSave->setIcon(zelvIcon("check", accent, 16));
    connect(barSave, &QPushButton::clicked, this, [this] { save(); });
    bar->addWidget(barSave);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    _header = new QLabel;
    _header->setObjectName(QStringLiteral("selHeader"));
    _header->setStyleSheet(QStringLiteral("font-weight: bold;"));
    col->addWidget(_header);

    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips);
    // The helper captures by reference, which is fine because it is used only inside this
    // constructor. The function passed to it is copied into the connection.
    auto chip = [&](const QString& label, const QString& name, auto fn) {
        auto* b = styledButton(label, kChip);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, fn);
        flow->addWidget(b);
    };
    chip(zelvori::tr("eq.all", "Alle"), QStringLiteral("chipAll"), [this] { selectAll(); });
    chip(zelvori::tr("care.sel_none", "Keine"), QStringLiteral("chipNone"), [this] { selectNone(); });
    // The pointers lead into the repository's collection and serve only for sorting here. The
    // chips keep the pen's id instead, as the pens may change while the page is open.
    std::vector<std::pair<std::string, const Doc*>> pens;
    for (const auto& [id, pen] : repo.collection("pens")) pens.emplace_back(id, &pen);
    std::stable_sort(pens.begin(), pens.end(), [](const auto& a, const auto& b) {
        return nameLess(str(*a.second, "name"), str(*b.second, "name"));
    });
    for (const auto& [id, pen] : pens) {
        const std::string penId = id;
        chip("🏠 " + QString::fromStdString(str(*pen, "name")), QStringLiteral("chipPen_") + QString::fromStdString(id),
             [this, penId] { addPen(penId); });
    }
    col->addWidget(chips);

    // The picker reports a tick to toggleDog, and _refresh then hands the resulting selection
    // back, so picker, chips and header agree.
    _picker = new DogMultiPicker(zelvori::tr("field.dogs", "Hunde"), items,
                                 std::set<std::string>(_f.sel.begin(), _f.sel.end()),
                                 [this](const std::string& id, bool on) { toggleDog(id, on); });
    col->addWidget(_picker);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    col->addWidget(divider);

    _type = new QComboBox;
    _type->setObjectName(QStringLiteral("typeBox"));
    // The box shows the translated label and carries the stored type as data. Saving and comparing
    // go by the stored value.
    for (const auto& t : health::careTypesFor(repo.membership().canBreed())) _type->addItem(health::careTypeLabel(t), QString::fromStdString(t));
    // Connected after the items are in, because adding the first item to an empty box already
    // changes its current index.
    connect(_type, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!_filling) setType(_type->currentData().toString().toStdString());
    });
    col->addWidget(labelled(zelvori::tr("av.type", "Art"), _type));

    _medBox = new QWidget;
    auto* medCol = new QVBoxLayout(_medBox);
    medCol->setContentsMargins(0, 0, 0, 0);
    _medCat = new QComboBox;
    _medCat->setObjectName(QStringLiteral("medCategoryBox"));
    for (const auto& c : health::medCategories()) _medCat->addItem(health::medCatLabel(c), QString::fromStdString(c));
    connect(_medCat, &QComboBox::currentIndexChanged, this, [this](int) {
        _f.medCategory = _medCat->currentData().toString().toStdString();
        _refresh();
    });
    medCol->addWidget(labelled(zelvori::tr("field.med_category", "Medikamenten-Kategorie"), _medCat));
    _medName = new QLineEdit;
    _medName->setObjectName(QStringLiteral("medNameField"));
    _medName->setPlaceholderText(zelvori::tr("ph.med_name", "z. B. Rimadyl"));
    connect(_medName, &QLineEdit::textChanged, this, [this](const QString& t) { _f.medName = t.toStdString(); });
    // The whole labelled box is kept, so the caption disappears together with the name field.
    _medNameBox = labelled(zelvori::tr("ui.name_des_medikaments_13", "Name des Medikaments"), _medName);
    medCol->addWidget(_medNameBox);
    col->addWidget(_medBox);

    const QDate first(2000, 1, 1);
    // Nothing may be dated after a death: with 2024-05-03 as the day of death the picker ends on
    // that day. The end of a repetition gets the same limits further down.
    const QDate last = _deathDate ? dayFromIso(*_deathDate) : QDate(2100, 1, 1);
    auto* dateRow = new QHBoxLayout;
    _date = new BrDateField(zelvori::tr("field.date", "Datum"), _f.date, [this](const std::string& v) { setDate(v); }, false);
    _date->setObjectName(QStringLiteral("dateField"));
    _date->setRange(first, last);
    dateRow->addWidget(_date, 1);
    // The whole field opens the picker, its caption, frame and symbol too, not only the time text.
    _time = new PickField(zelvori::tr("field.time", "Uhrzeit"), "history", true);
    _time->setObjectName(QStringLiteral("timeBox"));
    _time->valueButton()->setObjectName(QStringLiteral("timeField"));
    _time->symbolButton()->setObjectName(QStringLiteral("timeClear"));
    connect(_time, &PickField::pickRequested, this, [this] { [[maybe_unused]] auto t = _pickTime(); });
    // Clearing sets an empty time, which stands for no time chosen.
    connect(_time, &PickField::cleared, this, [this] { setTime({}); });
    dateRow->addWidget(_time, 1);
    col->addLayout(dateRow);

    _dose = new QLineEdit;
    _dose->setObjectName(QStringLiteral("doseField"));
    _dose->setPlaceholderText(zelvori::tr("ph.dose", "z. B. 1 Tbl. morgens"));
    connect(_dose, &QLineEdit::textChanged, this, [this](const QString& t) { _f.dose = t.toStdString(); });
    col->addWidget(labelled(zelvori::tr("repx.dose", "Dosierung"), _dose));

    _whoGives = new QComboBox;
    _whoGives->setObjectName(QStringLiteral("whoGivesBox"));
    // An index of -1 means that nothing is selected, which also happens when the box is emptied.
    // Neither that nor a refill may change the person in the form.
    connect(_whoGives, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!_filling && i >= 0) _f.resp = _whoGives->itemData(i).toString().toStdString();
    });
    _whoGivesBox = labelled(zelvori::tr("care.who_gives", "Wer gibt das Medikament?"), _whoGives);
    col->addWidget(_whoGivesBox);

    _assigneeBox = new QWidget;
    auto* asCol = new QVBoxLayout(_assigneeBox);
    asCol->setContentsMargins(0, 0, 0, 0);
    _assignee = new QComboBox;
    _assignee->setObjectName(QStringLiteral("assigneeBox"));
    connect(_assignee, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!_filling && i >= 0) setAssignee(_assignee->itemData(i).toString().toStdString());
    });
    asCol->addWidget(labelled(zelvori::tr("care.who_does", "Zuständig"), _assignee));
    _task = new QCheckBox(zelvori::tr("care.mk_task", "Aufgabe für die Person anlegen"));
    _task->setObjectName(QStringLiteral("taskSwitch"));
    _task->setChecked(true);
    connect(_task, &QCheckBox::toggled, this, [this](bool on) { _f.makeTask = on; });
    asCol->addWidget(_task);
    col->addWidget(_assigneeBox);

    _recur = new QComboBox;
    _recur->setObjectName(QStringLiteral("recurrenceBox"));
    // As with the type, the data holds the stored value and the text is only for display. The
    // handler is connected after filling.
    for (const auto& [value, label] : health::recurrenceLabels()) _recur->addItem(label, QString::fromStdString(value));
    connect(_recur, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!_filling) setRecurrence(_recur->currentData().toString().toStdString());
    });
    col->addWidget(labelled(zelvori::tr("repx.rep", "Wiederholung"), _recur));

    // Shown only while a repetition is chosen; _refresh takes care of that.
    _endDate = new BrDateField(zelvori::tr("care.repeat_until", "Wiederholen bis (optional)"), {}, [this](const std::string& v) { setEndDate(v); }, true);
    _endDate->setObjectName(QStringLiteral("endDateField"));
    _endDate->setRange(first, last);
    col->addWidget(_endDate);

    _note = new QLineEdit;
    _note->setObjectName(QStringLiteral("noteField"));
    _note->setPlaceholderText(zelvori::tr("ph.optional", "optional"));
    connect(_note, &QLineEdit::textChanged, this, [this](const QString& t) { _f.note = t.toStdString(); });
    col->addWidget(labelled(zelvori::tr("wx.note", "Notiz"), _note));

    _restriction = new QCheckBox(zelvori::tr("ui.einschrankung_nicht_ei_14", "Einschränkung (nicht einsatzbereit)"));
    _restriction->setObjectName(QStringLiteral("restrictionBox"));
    connect(_restriction, &QCheckBox::toggled, this, [this](bool on) { _f.restriction = on; });
    col->addWidget(_restriction);

    // Does the same as the button in the top bar, so both go through the same check.
    auto* saveButton = styledButton(zelvori::tr("btn.save_entry", "Eintrag speichern"), kFilled);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setIcon(zelvIcon("check", ZelvColors::of(this).onAccent(), 16));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    col->addWidget(saveButton, 0, Qt::AlignLeft);
    col->addStretch(1);

    // Needs every widget above to exist. It has to come before the lookup, which may finish at
    // once and then calls setMembers while the constructor is still running.
    _refresh();
    [[maybe_unused]] auto t = _loadMembers();
}

// Fetches the kennel's members without blocking the page. Until they arrive the member list is
// empty, and the two person boxes stay hidden.
QCoro::Task<> CareEntryScreen::_loadMembers() {
    // The page may be closed during the wait. The guarded pointer is tested after it, and late
    // names are then dropped.
    QPointer<CareEntryScreen> self = this;
    MembersFn fn = membersOverride();
    if (!fn) {
        QPointer<DogRepository> repo = _repo;
        if (!repo) co_return;
        // Everything needed from the repository is read before the wait, so nothing touches it
        // afterwards.
        auto lookup = tourMembers(repo->rest(), kennelId(), std::optional<Membership>(repo->membership()), repo->uid(),
                                  repo->email());
        const MemberNames names = co_await std::move(lookup);
        if (self) self->setMembers(names);
        co_return;
    }
    const MemberNames names = co_await fn();
    if (self) self->setMembers(names);
}

QString CareEntryScreen::headerText() const {
    const auto n = static_cast<long long>(_f.sel.size());
    return zelvori::trCount("ux.hunde_ausgewaehlt_23", n, "Hunde · {p1} ausgewählt", Doc{{"p1", n}});
}

// The boxes are filled before the refresh, which decides by the number of members whether they are
// shown at all.
void CareEntryScreen::setMembers(MemberNames members) {
    _members = std::move(members);
    _fillMemberBoxes();
    _refresh();
}

// The guard covers emptying and filling alike. Without it, adding the first member would select
// that member and overwrite the chosen person in the form.
void CareEntryScreen::_fillMemberBoxes() {
    _filling = true;
    auto nameOf = [](const std::pair<std::string, std::string>& m) {
        // A member without a name is listed by id, so the row is not blank.
        return QString::fromStdString(m.second.empty() ? m.first : m.second);
    };
    _whoGives->clear();
    for (const auto& m : _members) _whoGives->addItem(nameOf(m), QString::fromStdString(m.first));
    // When the person is not among the members, findData gives -1 and the box shows no choice,
    // while the form keeps its value.
    _whoGives->setCurrentIndex(_whoGives->findData(QString::fromStdString(_f.resp)));
    _assignee->clear();
    _assignee->addItem(zelvori::tr("care.nobody", "– niemand festgelegt –"), QString());
    for (const auto& m : _members) _assignee->addItem(nameOf(m), QString::fromStdString(m.first));
    // An id that is not in the list falls back to row 0, the entry for nobody.
    const int i = _assignee->findData(QString::fromStdString(_f.assignee));
    _assignee->setCurrentIndex(i < 0 ? 0 : i);
    _filling = false;
}

// Goes one way, from the form to the widgets, and has to follow each change that affects what is
// shown. Medicine name, dose and note are left out: their text flows only from the field to the
// form. Hiding a part does not clear its value.
void CareEntryScreen::_refresh() {
    _header->setText(headerText());
    _picker->setSelected(std::set<std::string>(_f.sel.begin(), _f.sel.end()));
    const bool med = _f.type == "Medikament";
    const bool routine = health::isRoutineType(_f.type);
    // Choosing a person needs at least two members. With one, the boxes stay hidden and the
    // signed-in member remains the one who gives.
    const bool manyMembers = _members.size() > 1;
    const bool manager = _repo && isManager(_repo->membership().role);
    _medBox->setVisible(med);
    _medNameBox->setVisible(med && _f.medCategory == "Sonstige");
    _whoGivesBox->setVisible(med && manyMembers);
    _assigneeBox->setVisible(routine && manyMembers);
    // save() repeats these conditions, since the hidden switch stays ticked.
    _task->setVisible(!_f.assignee.empty() && manager && !_deathDate);
    _endDate->setVisible(_f.recurrence != "none");
    _endDate->setValue(_f.endDate);
    _date->setValue(_f.date);
    _time->setValueText(QString::fromStdString(_f.time));
}

// Used by the box and by callers in code. A type that is not in the list is ignored and leaves the
// form unchanged.
void CareEntryScreen::setType(const std::string& type) {
    // Only a type the page offers the member.
    const int at = _type->findData(QString::fromStdString(type));
    if (at < 0) return;
    _f.type = type;
    // Without the guard the box would report the new index and call setType again.
    _filling = true;
    _type->setCurrentIndex(at);
    _filling = false;
    _refresh();
}

// Ticking a selected dog or unticking one that is not selected changes nothing. The selection
// keeps the order of ticking, and entries are saved in that order.
void CareEntryScreen::toggleDog(const std::string& id, bool on) {
    const auto it = std::find(_f.sel.begin(), _f.sel.end(), id);
    if (on && it == _f.sel.end()) _f.sel.push_back(id);
    if (!on && it != _f.sel.end()) _f.sel.erase(it);
    _refresh();
}

// Adds only what is missing, behind the dogs already chosen: [c] with a, b and c on offer becomes
// [c, a, b].
void CareEntryScreen::selectAll() {
    for (const auto& id : _offered)
        if (std::find(_f.sel.begin(), _f.sel.end(), id) == _f.sel.end()) _f.sel.push_back(id);
    _refresh();
}

void CareEntryScreen::selectNone() {
    _f.sel.clear();
    _refresh();
}

// Adds to the selection and does not replace it, so several pens can be combined. The pen is
// looked up anew on each click and skipped if it no longer exists.
void CareEntryScreen::addPen(const std::string& penId) {
    if (!_repo) return;
    const auto& pens = _repo->collection("pens");
    const auto it = pens.find(penId);
    if (it == pens.end()) return;
    // Only dogs the page offers: a pen may still list a dog that died or left.
    for (const auto& v : list(it->second, "dogIds")) {
        const std::string id = asText(v);
        if (std::find(_offered.begin(), _offered.end(), id) == _offered.end()) continue;
        if (std::find(_f.sel.begin(), _f.sel.end(), id) == _f.sel.end()) _f.sel.push_back(id);
    }
    _refresh();
}

// Stores the day as given; the entry is checked as a whole when it is saved.
void CareEntryScreen::setDate(const std::string& day) {
    _f.date = day;
    _refresh();
}

void CareEntryScreen::setEndDate(const std::string& day) {
    _f.endDate = day;
    _refresh();
}

void CareEntryScreen::setTime(const std::string& hhmm) {
    _f.time = hhmm;
    _refresh();
}

// Going back to "none" hides the end date but keeps it in the form, so it reappears with the next
// repetition.
void CareEntryScreen::setRecurrence(const std::string& rec) {
    _f.recurrence = rec;
    _filling = true;
    _recur->setCurrentIndex(_recur->findData(QString::fromStdString(rec)));
    _filling = false;
    _refresh();
}

// The refresh matters here because the task switch is shown only while someone is assigned.
void CareEntryScreen::setAssignee(const std::string& uid) {
    _f.assignee = uid;
    _filling = true;
    const int i = _assignee->findData(QString::fromStdString(uid));
    _assignee->setCurrentIndex(i < 0 ? 0 : i);
    _filling = false;
    _refresh();
}

// Needs no refresh, as nothing else on the page depends on who gives the medication.
void CareEntryScreen::setResp(const std::string& uid) {
    _f.resp = uid;
    _filling = true;
    _whoGives->setCurrentIndex(_whoGives->findData(QString::fromStdString(uid)));
    _filling = false;
}

void CareEntryScreen::setMakeTask(bool on) {
    _f.makeTask = on;
    _task->setChecked(on);
}

// Page and dialog are both guarded, since either may be gone when the wait ends.
QCoro::Task<> CareEntryScreen::_pickTime() {
    QPointer<CareEntryScreen> self = this;
    QPointer<ZelvDialog> d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("timePicker"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Opens at the time already chosen; at the current time while there is none.
    auto* edit = new QTimeEdit(crud::pickerStart(QString::fromStdString(_f.time)));
    edit->setObjectName(QStringLiteral("timeEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    d->setContent(edit);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(cancel);
    d->addAction(ok);
    // Enter after typing the time takes it.
    ok->setDefault(true);
    // Starts with the time on display, so OK without any change still takes it. It lives outside
    // the dialog, which deletes itself on closing.
    auto chosen = std::make_shared<QTime>(edit->time());
    QObject::connect(edit, &QTimeEdit::timeChanged, edit, [chosen](QTime t) { *chosen = t; });
    const int result = co_await ZelvDialog::openAndWait(d);
    if (result != QDialog::Accepted || !self) co_return;
    // Always two digits each: five past seven becomes "07:05", so times also sort correctly as
    // text.
    self->setTime(chosen->toString(QStringLiteral("HH:mm")).toStdString());
}

// Returns true once everything is written and the page is being left. On false nothing was
// written, and after a failed check the page stays open with its message.
bool CareEntryScreen::save() {
    if (!_repo) return false;
    DogRepository& repo = *_repo;
    // The text fields are read once more, so the check and the documents use what they show now.
    _f.medName = _medName->text().toStdString();
    _f.dose = _dose->text().toStdString();
    _f.note = _note->text().toStdString();
    // Comes before the first write, so a refused entry does not leave some of the dogs with a
    // document.
    if (const auto msg = health::careEntryCheck(_f, repo.dogs(), _deathDate)) {
        _lastMessage = *msg;
        showToast(this, *msg);
        return false;
    }
    const bool late = _deathDate.has_value();
    const health::CareAuthor author{repo.uid(), myName(repo)};
    const std::string today = isoDay(zelvori::now());
    const bool manager = isManager(repo.membership().role);
    // A copy, so the loop and the task work on one fixed selection even if a write leads back into
    // this page and changes the form.
    const health::CareForm f = _f;
    // Filled side by side in the order of selection: the name at a position belongs to the care id
    // at the same position. Both go into the task.
    std::vector<std::string> careIds, names;
    for (const auto& id : f.sel) {
        careIds.push_back(repo.add("care", health::careEntryDoc(f, id, late, author, _members)));
        names.push_back(repo.nameOf(id));
        // Only a visit that has already taken place clears the flag. ISO days compare correctly as
        // text: with today at 2024-05-10, a visit on 2024-05-03 counts and one on 2024-05-12 does
        // not.
        if (!late && f.type == "Tierarzt" && f.date <= today) {
            const auto it = repo.dogs().find(id);
            // Dogs without the flag are skipped, so they get no needless patch.
            if (it != repo.dogs().end() && boolean(it->second, "needsVet")) {
                // Only the flag and who cleared it: an earlier reset reason must not land in the audit.
                Doc patch = Doc::object();
                patch["needsVet"] = false;
                patch["needsVetResetBy"] = repo.uid();
                repo.patch("dogs", id, patch);
            }
        }
    }
    // One task covers all chosen dogs. It needs a routine type, an assignee, the switch and a
    // manager, and it is left out for an entry with a death date.
    if (health::isRoutineType(f.type) && !f.assignee.empty() && f.makeTask && manager && !late && !f.sel.empty())
        repo.add("tasks", health::careTaskDoc(f, careIds, names, author, _members));
    // Sent before the page closes, so listeners are told while it still exists.
    emit finished();
    _leave();
    return true;
}

// On a page stack the stack's own closing is used; otherwise the page closes itself only as a
// window of its own. Embedded in some other parent it stays, and the parent has to react to
// finished().
void CareEntryScreen::_leave() {
    if (PageStack::of(this)) closePage(this);
    else if (!parentWidget()) close();
}

}  // namespace zelvori::screens
