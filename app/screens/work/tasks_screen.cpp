/*
 * Shows the tasks as a list of cards and runs the dialogs that create, edit, view and finish them.
 * The screen rebuilds its whole content on each repository change and asks the work functions
 * which tasks and which actions apply; the card buttons keep only the task id and look the
 * document up again when clicked. Creating and editing first load the members from the cloud, then
 * open TaskDialog, whose save() checks for conflicts and writes through the repository. The dialog
 * flows are coroutines that can outlast the widgets they started from, so they hold QPointers and
 * test them after waiting.
 */
#include "screens/work/tasks_screen.h"

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pick_field.h"
#include "core/ui/pickers.h"
#include "core/ui/text_size.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "staff/availability.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Runs `fn` on a left click of the widget it watches.
class TaskTap : public QObject {
public:
    // The filter is a child of the watched widget and is deleted with it, so callers need not keep
    // the pointer.
    TaskTap(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) { w->installEventFilter(this); }
    // Returning false lets the widget handle the event as usual. A click on a button inside the
    // widget is accepted by that button and does not get here; one on a plain label is passed up
    // to the parent and does.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        return false;
    }

private:
    std::function<void()> _fn;
};

// Reads a field as text whatever its type; a missing field gives an empty string, so callers need
// only one test for "not set".
std::string taskField(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).muted.name()));
    setTextPixels(l, 12);
    return l;
}

const QColor kDoneGreen(0x4C, 0xC3, 0x8A);

}  // namespace

// ---------------------------------------------------------------- dialog

TaskDialog::TaskDialog(DogRepository& repo, std::vector<work::TaskMember> members, std::optional<Doc> edit,
                       std::optional<std::string> editId, const std::string& presetAssignee, const Doc& presetDue,
                       QWidget* parent)
    : ZelvDialog(parent), _repo(repo), _members(std::move(members)), _editId(std::move(editId)) {
    setObjectName(QStringLiteral("taskDialog"));
    // Both the document and its id are needed to edit. With only one of them the dialog starts as
    // a new task and ignores the document.
    const bool editing = edit && _editId;
    const Doc task = editing ? *edit : Doc::object();
    setTitle(editing ? zelvori::tr("tsk.edit", "Aufgabe bearbeiten") : zelvori::tr("ui.neue_aufgabe_122", "Neue Aufgabe"));
    setScrollable(true);
    setMinimumWidth(400);
    setMaximumWidth(400);

    _due = staff::parseDay(editing ? task.value("due", Doc()) : presetDue);
    // An edited task looks for its stored assignee among the members, a new one starts from the
    // preset.
    const auto m = editing ? work::editedTaskMember(_members, task) : work::chosenMember(_members, presetAssignee);
    if (m) _assignee = m->uid;
    // Set only for an existing task whose assignee matches no member. It lets save() go through
    // without a member, so such a task can still be changed; choosing someone ends this state.
    _unassigned = editing && !m;
    if (editing) {
        const std::string dogId = taskField(task, "dogId");
        // A dog that is no longer in the repository is not preselected, and save() then passes an
        // empty dog id.
        if (!dogId.empty() && _repo.dogs().count(dogId)) _dogId = dogId;
        if (work::isGiveTask(task)) _careId = str(task, "careId");
    }

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    col->addWidget(fieldLabel(zelvori::tr("cal.task", "Aufgabe"), content));
    _title = new QLineEdit(qs(taskField(task, "title")), content);
    _title->setObjectName(QStringLiteral("taskTitle"));
    col->addWidget(_title);

    std::vector<PickItem> people;
    // The e-mail goes along as the second text of the entry, which helps to tell members with the
    // same label apart.
    for (const auto& m : _members) people.push_back({m.uid, qs(m.label), qs(m.email)});
    _member = new SearchPickerField(zelvori::tr("field.assigned_to", "Zugewiesen an"), people,
                                    _assignee.empty() ? std::nullopt : std::optional<std::string>(_assignee),
                                    [this](std::optional<std::string> uid) {
                                        // An empty pick is ignored: an assignee can be replaced
                                        // here but not taken away.
                                        if (uid) setAssignee(*uid);
                                    },
                                    false, content);
    _member->setObjectName(QStringLiteral("taskMember"));
    col->addWidget(_member);

    std::vector<PickItem> dogs;
    for (const auto& [id, dog] : _repo.sorted()) dogs.push_back({id, qs(str(dog, "name")), qs(taskField(dog, "chip"))});
    _dog = new SearchPickerField(zelvori::tr("msg.dog", "Hund (optional)"), dogs, _dogId,
                                 [this](std::optional<std::string> id) { setDog(std::move(id)); }, true, content);
    _dog->setObjectName(QStringLiteral("taskDog"));
    col->addWidget(_dog);

    _medLabel = fieldLabel(zelvori::tr("ui.medikament_macht_darau_123", "Medikament (macht daraus eine Gabe-Aufgabe)"), content);
    _medLabel->setWordWrap(true);
    col->addWidget(_medLabel);
    _med = new QComboBox(content);
    _med->setObjectName(QStringLiteral("taskMed"));
    _med->setFocusPolicy(Qt::StrongFocus);
    // activated() fires only on a choice by the user. _fillMeds() changes the index from code, so
    // refilling the list does not overwrite _careId.
    connect(_med, &QComboBox::activated, this, [this](int index) {
        const QString id = _med->itemData(index).toString();
        _careId = id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString());
    });
    col->addWidget(_med);

    col->addWidget(fieldLabel(zelvori::tr("tsk.due_opt", "Fällig (optional)"), content));
    _dueRow = new PickField({}, "event", true, content);
    _dueRow->setObjectName(QStringLiteral("taskDueRow"));
    _dueRow->valueButton()->setObjectName(QStringLiteral("taskDue"));
    _dueRow->symbolButton()->setObjectName(QStringLiteral("taskDueClear"));
    // The coroutine starts at once and keeps running after the returned task object is dropped, so
    // nothing has to store it.
    connect(_dueRow, &PickField::pickRequested, this, [this] { [[maybe_unused]] auto t = pickDue(); });
    connect(_dueRow, &PickField::cleared, this, [this] { setDue({}); });
    col->addWidget(_dueRow);

    _conflicts = new QWidget(content);
    _conflicts->setObjectName(QStringLiteral("taskConflicts"));
    _conflictRows = new QVBoxLayout(_conflicts);
    _conflictRows->setContentsMargins(0, 2, 0, 0);
    _conflictRows->setSpacing(4);
    col->addWidget(_conflicts);
    col->addStretch(1);
    setContent(content);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("taskCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _save = styledButton(editing ? zelvori::tr("btn.save", "Speichern") : zelvori::tr("ui.anlegen_125", "Anlegen"), kFilled);
    _save->setObjectName(QStringLiteral("taskSave"));
    connect(_save, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = save(); });
    addAction(_save);

    // These come last because they fill widgets created above and read the assignee, dog,
    // medication and day set at the start.
    _fillMeds();
    _refreshDue();
    _refreshConflicts();
}

// Returns a pointer into _members, valid as long as that vector is not changed. Null means that no
// one is chosen or the stored assignee is unknown.
const work::TaskMember* TaskDialog::_chosen() const {
    for (const auto& m : _members)
        if (m.uid == _assignee) return &m;
    return nullptr;
}

// An id outside the member list changes nothing, so _assignee stays empty or names a member. The
// conflicts depend on the person and are worked out again.
void TaskDialog::setAssignee(const std::string& uid) {
    if (!std::any_of(_members.begin(), _members.end(), [&](const auto& m) { return m.uid == uid; })) return;
    _assignee = uid;
    _unassigned = false;
    _member->setValue(uid);
    _refreshConflicts();
}

void TaskDialog::setDog(std::optional<std::string> dogId) {
    // An empty id counts as no dog, so _dogId is either unset or holds a real value.
    if (dogId && dogId->empty()) dogId.reset();
    _dogId = std::move(dogId);
    // Must be reset before _fillMeds(), which would otherwise keep the old dog's medication in the
    // list as a stored give.
    _careId.reset();  // a medication belongs to its dog
    _dog->setValue(_dogId);
    _fillMeds();
}

void TaskDialog::setCare(std::optional<std::string> careId) {
    _careId = std::move(careId);
    _fillMeds();
}

// Also called with an empty string by the clear button of the row. Both the shown text and the
// conflicts depend on the day, so both are refreshed.
void TaskDialog::setDue(const std::string& isoDay) {
    _due = staff::parseDay(Doc(isoDay));
    _refreshDue();
    _refreshConflicts();
}

// Rebuilds the medication list for the chosen dog. Entry 0 is the dash with empty data and means
// "no medication", so `current` at 0 also tells that _careId was not found.
void TaskDialog::_fillMeds() {
    const auto meds = work::medChoices(_repo.collection("care"), _dogId.value_or(""));
    _med->clear();
    _med->addItem(QStringLiteral("–"), QString());
    int current = 0;
    for (const auto& m : meds) {
        _med->addItem(m.label, qs(m.careId));
        // The entry was just added, so its index is count() - 1: for the second medication count()
        // is 3 after the dash and two entries, giving index 2.
        if (_careId && *_careId == m.careId) current = _med->count() - 1;
    }
    // A stored give that is no longer one of the dog's medications stays visible, so it can be cleared.
    if (_careId && current == 0) {
        _med->addItem(qs(*_careId), qs(*_careId));
        current = _med->count() - 1;
    }
    _med->setCurrentIndex(current);
    // The row is hidden when there is nothing to choose. With no medications but a stored give,
    // that give sits at index 1, so the row stays and the user can go back to the dash.
    const bool show = !meds.empty() || current != 0;
    _med->setVisible(show);
    _medLabel->setVisible(show);
}

void TaskDialog::_refreshDue() {
    _dueRow->setValueText(_due.empty() ? QString() : qs(staff::fmtDay(_due)));
}

// Shows the conflicts of the chosen member on the due day. Without a member there are none, and
// the area is hidden so that it leaves no gap.
void TaskDialog::_refreshConflicts() {
    // The lines are never the sender of the change that leads here.
    while (QLayoutItem* item = _conflictRows->takeAt(0)) {
        // takeAt() hands over only the layout item, which does not own its label, so both are
        // deleted.
        delete item->widget();
        delete item;
    }
    const work::TaskMember* m = _chosen();
    const auto lines = m ? work::taskConflicts(_repo, m->uid, m->label, _due) : std::vector<work::ConflictLine>{};
    const ZelvColors& c = ZelvColors::of(this);
    for (const auto& line : lines) {
        auto* l = new QLabel((line.red ? QStringLiteral("🔴 ") : QStringLiteral("🟡 ")) + line.text, _conflicts);
        l->setObjectName(QStringLiteral("taskConflict"));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg((line.red ? c.danger : c.warn).name()));
        _conflictRows->addWidget(l);
    }
    _conflicts->setVisible(!lines.empty());
}

// Only direct children with the row's name count, in the order in which they were added.
QStringList TaskDialog::conflictTexts() const {
    QStringList out;
    for (auto* l : _conflicts->findChildren<QLabel*>(QStringLiteral("taskConflict"), Qt::FindDirectChildrenOnly))
        out << l->text();
    return out;
}

QCoro::Task<> TaskDialog::pickDue() {
    // The dialog can be closed and deleted while the date picker is open, so after the wait it is
    // reached only through `self`.
    QPointer<TaskDialog> self = this;
    // The picker opens on the day already set, otherwise on today. Cancelling it leaves the day as
    // it was.
    const QDate start = _due.empty() ? zelvori::now().date() : QDate::fromString(qs(_due), Qt::ISODate);
    const auto picked = co_await crud::pickDate(this, start, kTaskDueFirst, kTaskDueLast);
    if (!self || !picked) co_return;
    self->setDue(picked->toString(Qt::ISODate).toStdString());
}

// Checks the input, stops at a blocking conflict, then writes and closes. When the input is
// incomplete nothing happens and the dialog stays open.
QCoro::Task<> TaskDialog::save() {
    // Set while the conflict notice is open; without it a second click on save would open another
    // notice on top.
    if (_saving) co_return;
    const work::TaskMember* m = _chosen();
    const std::string title = _title->text().trimmed().toStdString();
    // A missing member is accepted only for an existing task that had no known assignee when it
    // was opened.
    if (title.empty() || (!m && !_unassigned)) co_return;
    QPointer<TaskDialog> self = this;
    // Worked out afresh rather than read from the labels. Only a line that blocks stops the
    // saving; the others are just shown in the dialog, whatever their colour.
    for (const auto& line : m ? work::taskConflicts(_repo, m->uid, m->label, _due) : std::vector<work::ConflictLine>{}) {
        if (!line.blocks) continue;
        _saving = true;
        co_await noticeOver(this, QStringLiteral("🔴 ") + line.text);
        // The dialog may have been deleted during the notice, so the flag is reset only if it
        // still exists.
        if (self) self->_saving = false;
        co_return;
    }
    // The only wait above ends in co_return, so nothing has been suspended on this path and `m`
    // still points to the chosen member.
    work::TaskInput in;
    in.title = title;
    in.assignee = m ? m->uid : std::string();
    in.assigneeName = m ? m->label : std::string();
    in.dogId = _dogId.value_or("");
    in.dogName = _dogId ? _repo.nameOf(*_dogId) : std::string();
    // A medication is passed on only together with a dog.
    in.careId = _dogId ? _careId.value_or("") : std::string();
    in.due = _due;
    const auto result = work::saveTask(_repo, in, _editId);
    // A refused write keeps the dialog open with its input; any other result closes it.
    if (result == work::TaskWrite::invalid) co_return;
    accept();
}

// ---------------------------------------------------------------- operations

QCoro::Task<> openTaskDialog(QWidget* context, DogRepository& repo, FirebaseRest* rest, std::optional<Doc> edit,
                             std::optional<std::string> editId, std::string presetAssignee, Doc presetDue) {
    // The references may dangle once the member request has been waited for, so both are guarded
    // here and only the pointers are used afterwards. The document, id and presets are taken by
    // value and live as long as the coroutine.
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = &repo;
    std::vector<work::TaskMember> members;
    if (rest) {
        try {
            members = work::activeTaskMembers(co_await rest->listDocs("kennels/" + kennelId() + "/members"));
        } catch (const RestException&) {
            // A failed request is treated like a missing client: the list stays empty and the
            // toast below is shown instead of a dialog.
            members.clear();
        }
    }
    // If the user has left the page during the request, neither a dialog nor a toast should appear
    // over another one.
    if (!ctx || !r || !ctx->isVisible()) co_return;
    if (members.empty()) {
        showToast(ctx, zelvori::tr("cal.offline", "Mitglieder konnten nicht geladen werden (Verbindung?)."));
        co_return;
    }
    auto* d = new TaskDialog(*r, std::move(members), std::move(edit), std::move(editId), presetAssignee, presetDue, ctx);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

// Asks for an optional report and then finishes the task. Cancelling or closing the dialog writes
// nothing, while OK with an empty field finishes the task without a report.
QCoro::Task<> finishTaskDialog(QWidget* context, DogRepository& repo, std::string taskId, Doc task) {
    QPointer<DogRepository> r = &repo;
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("finishDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(qs(taskField(task, "title")));
    auto* report = new QPlainTextEdit;
    report->setObjectName(QStringLiteral("finishReport"));
    report->setPlaceholderText(zelvori::tr("task.fb_ph", "Kurze Rückmeldung (optional)"));
    fitTextLines(report, 2);
    report->setTabChangesFocus(true);
    // Cuts typed or pasted text to the limit. setPlainText() fires this signal again, but the text
    // then fits and the second call returns at once. It also moves the cursor to the start, so the
    // cursor is put back at the end.
    QObject::connect(report, &QPlainTextEdit::textChanged, report, [report] {
        const QString text = report->toPlainText();
        if (text.size() <= work::kFeedbackMax) return;
        report->setPlainText(text.left(work::kFeedbackMax));
        report->moveCursor(QTextCursor::End);
    });
    d->setContent(report);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    d->addAction(cancel);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("finishOk"));
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(ok);
    QString text;
    // Copied at the moment of acceptance: the dialog deletes itself on closing, and the editor may
    // be gone when the coroutine goes on.
    QObject::connect(d, &QDialog::accepted, report, [&text, report] { text = report->toPlainText(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    if (result != QDialog::Accepted || !r) co_return;
    work::finishTask(*r, taskId, text.toStdString());
}

// Managers go straight to the editor, while others get a read-only view that offers to finish the
// task if they may. An id that is no longer in the collection does nothing.
QCoro::Task<> openTask(QWidget* context, DogRepository& repo, FirebaseRest* rest, std::string taskId) {
    const DocMap& tasks = repo.collection("tasks");
    const auto it = tasks.find(taskId);
    if (it == tasks.end()) co_return;
    // A copy, because the entry in the collection can change or vanish while a dialog is open.
    const Doc task = it->second;
    if (isManager(repo.membership().role)) {
        co_await openTaskDialog(context, repo, rest, task, taskId, {}, Doc());
        co_return;
    }
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = &repo;
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("taskView"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(qs(taskField(task, "title")));
    auto* body = new QLabel(work::taskViewLines(task).join(QLatin1Char('\n')));
    body->setObjectName(QStringLiteral("taskViewText"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->setContent(body);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::reject);
    d->addAction(close);
    // Only this button accepts the dialog, so an accepted result below means that the user wants
    // to finish the task; closing the view ends the flow.
    if (work::mayFinishTask(task, repo.uid(), repo.membership().canBreed())) {
        auto* done = styledButton(zelvori::tr("btn.plan_done", "Erledigt"), kFilled);
        done->setObjectName(QStringLiteral("taskViewDone"));
        QObject::connect(done, &QPushButton::clicked, d, &QDialog::accept);
        d->addAction(done);
    }
    const int result = co_await ZelvDialog::openAndWait(d);
    if (result != QDialog::Accepted || !ctx || !r) co_return;
    co_await finishTaskDialog(ctx, *r, taskId, task);
}

// Opens the same dialog without a document or id, which makes it a new task with the given day and
// person preset.
QCoro::Task<> createTask(QWidget* context, DogRepository& repo, FirebaseRest* rest, Doc presetDue,
                         std::string presetAssignee) {
    co_await openTaskDialog(context, repo, rest, std::nullopt, std::nullopt, std::move(presetAssignee), std::move(presetDue));
}

// ---------------------------------------------------------------- list

TasksScreen::TasksScreen(DogRepository& repo, FirebaseRest* rest, QWidget* parent)
    : QWidget(parent), _repo(repo), _rest(rest) {
    setObjectName(QStringLiteral("tasksScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("tasksScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    // Only managers get the button for new tasks; the role is read once, when the screen is built.
    if (isManager(_repo.membership().role)) {
        _add = styledButton(QString(), kFilled, this);
        // The label is translated, so its width can change with the settings, and the button is
        // placed again after each new text.
        followSettings(_add, [this] {
            _add->setText(QStringLiteral("+  ") + zelvori::tr("cal.task", "Aufgabe"));
            placeCornerButton(_add, this);
        });
        _add->setObjectName(QStringLiteral("taskAdd"));
        _add->setMinimumHeight(44);
        connect(_add, &QPushButton::clicked, this, [this] {
            [[maybe_unused]] auto t = openTaskDialog(this, _repo, _rest ? _rest : _repo.rest(), std::nullopt, std::nullopt, {}, Doc());
        });
    }
    // Covers the screen's own writes too: finishing or deleting a task does not touch the list
    // directly but relies on this signal.
    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
}

// An empty id shows everyone's tasks; this is what the "Alle" chip passes.
void TasksScreen::setFilter(const std::string& uid) {
    _filter = uid;
    rebuild();
}

// Returns null for a task that the current list does not show. The pointer is good only until the
// next rebuild.
QWidget* TasksScreen::card(const std::string& id) const {
    for (const auto& [cid, w] : _cards)
        if (cid == id) return w;
    return nullptr;
}

void TasksScreen::rebuild() {
    const bool manager = isManager(_repo.membership().role);
    const DocMap& tasks = _repo.collection("tasks");
    // These point into the content that is about to be replaced, so they are reset before the new
    // one is built. _chipRow and _empty stay null when the new list has no such part.
    _cards.clear();
    _shown.clear();
    _chipRow = nullptr;
    _empty = nullptr;

    // A new content widget each time: the old one (maybe the sender of this change) goes later.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tasksContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 76);
    col->setSpacing(8);

    const auto map = work::assigneeMap(tasks);
    if (work::showAssigneeChips(manager, map)) {
        _chipRow = _chips();
        col->addWidget(_chipRow);
    }
    const DocList list = work::taskList(tasks, manager, _filter, _repo.uid());
    if (list.empty()) {
        _empty = new QLabel(zelvori::tr("ui.keine_aufgaben_121", "Keine Aufgaben."), content);
        _empty->setObjectName(QStringLiteral("tasksEmpty"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setContentsMargins(0, 32, 0, 32);
        _empty->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
        col->addWidget(_empty);
    }
    for (const auto& [id, task] : list) {
        QWidget* c = _card(id, task, manager);
        col->addWidget(c);
        _cards.emplace_back(id, c);
        _shown.push_back(id);
    }
    col->addStretch(1);

    // Has to happen before setWidget(), which deletes the previous widget at once. That would
    // destroy a button whose click is still being handled; deleteLater() waits for the event loop.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    _content = content;
    _placeAdd();
}

QWidget* TasksScreen::_chips() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("assigneeChips"));
    auto* flow = new FlowLayout(row, 6);
    flow->setContentsMargins(0, 0, 0, 4);
    const auto map = work::assigneeMap(_repo.collection("tasks"));
    // A filter whose person no longer has any task matches no chip. With _filter "u5" and chips
    // for u1 and u2, "Alle" is the one checked.
    const bool filtered = std::any_of(map.begin(), map.end(), [&](const auto& e) { return e.first == _filter; });
    auto chip = [&](const QString& text, const std::string& uid, bool on) {
        auto* b = styledButton(text, kChip, row);
        b->setObjectName(QStringLiteral("assigneeChip"));
        b->setProperty("uid", qs(uid));
        b->setCheckable(true);
        b->setChecked(on);
        // Queued: the chip belongs to the content that the rebuild replaces.
        connect(b, &QPushButton::clicked, this, [this, uid, b] {
            // A click on a chip that is already checked would uncheck it; this keeps it on until
            // the rebuild.
            b->setChecked(true);
            QMetaObject::invokeMethod(this, [this, uid] { setFilter(uid); }, Qt::QueuedConnection);
        });
        flow->addWidget(b);
    };
    chip(zelvori::tr("hist.all", "Alle"), {}, !filtered);
    for (const auto& [uid, name] : map) chip(name.empty() ? QStringLiteral("?") : qs(name), uid, filtered && _filter == uid);
    return row;
}

// Builds one card. The work functions decide what the user may do with the task, and a button for
// an action not allowed is not created at all.
QWidget* TasksScreen::_card(const std::string& id, const Doc& task, bool manager) {
    const ZelvColors& c = ZelvColors::of(this);
    const bool done = work::taskDone(task);
    const auto actions = work::taskActions(task, _repo.uid(), manager, _repo.membership().canBreed());

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("taskCard"));
    card->setProperty("taskId", qs(id));
    card->setStyleSheet(QStringLiteral("QFrame#taskCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);

    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("taskIcon"));
    // Done comes first: a finished give shows the check mark, not the medical symbol.
    const char* iconName = done ? "check" : work::isGiveTask(task) ? "medical" : "task_alt";
    icon->setProperty("icon", QString::fromLatin1(iconName));
    icon->setPixmap(zelvIconPixmap(iconName, done ? kDoneGreen : c.accent2, 22, devicePixelRatioF()));
    icon->setFixedWidth(24);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(qs(taskField(task, "title")), card);
    title->setObjectName(QStringLiteral("taskTitle"));
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    tf.setStrikeOut(done);
    title->setFont(tf);
    texts->addWidget(title);
    const QString sub = work::taskSubtitle(task, manager);
    auto* subtitle = new QLabel(sub, card);
    subtitle->setObjectName(QStringLiteral("taskSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    // Hidden when empty, so that the title is centred beside the icon without a blank line under
    // it.
    subtitle->setVisible(!sub.isEmpty());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    QPointer<TasksScreen> self = this;
    if (actions.edit) {
        auto* edit = new QToolButton(card);
        edit->setObjectName(QStringLiteral("taskEdit"));
        edit->setAutoRaise(true);
        edit->setIcon(zelvIcon("edit", c.muted, 20));
        edit->setIconSize(QSize(20, 20));
        edit->setToolTip(zelvori::tr("btn.edit", "Bearbeiten"));
        connect(edit, &QToolButton::clicked, this, [self, id] {
            if (self) self->tap(id);
        });
        row->addWidget(edit, 0, Qt::AlignVCenter);
    }
    if (actions.finish) {
        const QString label = work::isGiveTask(task) ? zelvori::tr("dash.given", "Gegeben") : zelvori::tr("btn.plan_done", "Erledigt");
        auto* finish = styledButton(label, kFilled, card);
        finish->setObjectName(QStringLiteral("taskFinish"));
        // The document is read at the click, since the task may have changed or been removed since
        // the card was built.
        connect(finish, &QPushButton::clicked, this, [self, id] {
            if (!self) return;
            const DocMap& tasks = self->_repo.collection("tasks");
            if (auto it = tasks.find(id); it != tasks.end())
                [[maybe_unused]] auto t = finishTaskDialog(self, self->_repo, id, it->second);
        });
        row->addWidget(finish, 0, Qt::AlignVCenter);
    }
    if (actions.remove) {
        auto* del = new QToolButton(card);
        del->setObjectName(QStringLiteral("taskDelete"));
        del->setAutoRaise(true);
        del->setIcon(zelvIcon("delete", c.muted, 20));
        del->setIconSize(QSize(20, 20));
        del->setToolTip(zelvori::tr("btn.delete", "Löschen"));
        connect(del, &QToolButton::clicked, this, [self, id] {
            if (self) [[maybe_unused]] auto t = self->_askDelete(id);
        });
        row->addWidget(del, 0, Qt::AlignVCenter);
    }
    if (actions.tapEdits) {
        card->setCursor(Qt::PointingHandCursor);
        // The handler belongs to the card and goes with it. Clicks on the buttons are accepted by
        // them and do not open the editor as well.
        new TaskTap(card, [self, id] {
            if (self) self->tap(id);
        });
    }
    if (done) {
        // The effect covers the card with everything in it, so a finished task is drawn at 60 % as
        // a whole.
        auto* fx = new QGraphicsOpacityEffect(card);
        fx->setOpacity(0.6);
        card->setGraphicsEffect(fx);
    }
    return card;
}

// Serves both the edit button and a tap on the card. The right to edit is checked again here,
// because the task or the role may have changed since the card was drawn.
void TasksScreen::tap(const std::string& id) {
    const DocMap& tasks = _repo.collection("tasks");
    const auto it = tasks.find(id);
    if (it == tasks.end()) return;
    if (!work::taskActions(it->second, _repo.uid(), isManager(_repo.membership().role), _repo.membership().canBreed()).tapEdits) return;
    // The client given to the screen goes first; without one the repository's own is used.
    [[maybe_unused]] auto t = openTaskDialog(this, _repo, _rest ? _rest : _repo.rest(), it->second, id, {}, Doc());
}

// Takes the id by value because it is needed after the wait, when the card and its handler may
// already be gone.
QCoro::Task<> TasksScreen::_askDelete(std::string id) {
    QPointer<TasksScreen> self = this;
    const bool yes = co_await confirmDelete(this);
    if (yes && self) work::deleteTask(self->_repo, id);
}

void TasksScreen::_placeAdd() {
    placeCornerButton(_add, this);
}

// The button is not part of the layout, so it has to be moved by hand whenever the size changes.
void TasksScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAdd();
}

// Placed again on showing, when the screen has its actual size.
void TasksScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _placeAdd();
}

}  // namespace zelvori::screens
