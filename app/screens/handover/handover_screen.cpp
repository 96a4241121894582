/*
 * Turns the repository's records into short handover lines and shows them in a card above the
 * colleagues' notes. handoverFor gathers dogs, equipment, medLog, tasks and trainings and leaves
 * the wording to handover::handoverLines; handoverLineCount reaches the same number without
 * building the dogs' lines. The screen itself is thin: its constructor describes the notes list to
 * a CrudScreen through callbacks, and that list calls back into _header for the card and _trailing
 * for the buttons beside a note. A tap on a line goes through openHandoverTarget to another page,
 * while the note buttons write to the repository. Callbacks that may fire late hold the screen in
 * a QPointer and check it first.
 */
#include "screens/handover/handover_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "work/tasks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

using handover::HandoverLine;

namespace {


// Runs `fn` on a left click of the widget it is installed on.
class Tap : public QObject {
public:
    // The widget becomes the parent and deletes the filter with itself, so callers can drop the
    // pointer that new returns.
    Tap(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) { w->installEventFilter(this); }
    // The cast is valid because the event type is tested first. Returning false lets the event go
    // on to the widget, so the filter listens without swallowing anything.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        return false;
    }

private:
    std::function<void()> _fn;
};

// The first value of a pair is what a note stores under "cat", the second is its label. The list
// is built anew on each call, so the labels are looked up at that moment; changing a first value
// would leave stored notes without a label.
std::vector<std::pair<std::string, QString>> noteCats() {
    return {{"watch", QStringLiteral("⚠️ ") + zelvori::tr("mod.cat_watch", "Beobachten")},
            {"material", QStringLiteral("📦 ") + zelvori::tr("mod.cat_material", "Material / Futter")},
            {"info", QStringLiteral("📝 ") + zelvori::tr("mod.cat_info", "Info")}};
}

// Level 3 is the most pressing. Level 0 and any number outside 1 to 3 fall to the muted colour.
QColor levelColor(int level, const ZelvColors& c) {
    switch (level) {
    case 3: return c.danger;
    case 2: return c.warn;
    case 1: return c.accent2;
    default: return c.muted;
    }
}

// The page with a title bar showing `title` (the registry frames registered screens).
void openTitled(QWidget* context, const std::string& name, DogRepository& repo, const Doc& args, const QString& title) {
    openPage(context, name, repo, args, title);
}

// The open tasks of the handover are the member's own, as on the dashboard.
std::vector<Doc> ownHandoverTasks(const DogRepository& repo, const std::vector<Doc>& tasks) {
    // The role is the same for the whole list, so it is asked once before the loop.
    const bool manager = isManager(repo.membership().role);
    std::vector<Doc> out;
    out.reserve(tasks.size());
    for (const Doc& t : tasks)
        if (work::isOwnTask(t, manager, repo.uid())) out.push_back(t);
    return out;
}

}  // namespace

// Walks the dogs in sorted order and collects two lists for handoverLines: the light of a dog in
// service, and the dogs whose load warns. A dog can be in both. Tasks are narrowed to the member's
// own before they are passed on, so two members can get different lines from the same records.
std::vector<HandoverLine> handoverFor(const DogRepository& repo, const QDateTime& now, const KnownLight& known) {
    std::vector<handover::ReadinessEntry> readiness;
    std::vector<handover::DogEntry> highLoad;
    const DocMap& trainings = repo.collection("trainings");
    for (const auto& [id, dog] : repo.sorted()) {
        const std::string status = str(dog, "status", "Aktiv");
        if (status != "Aktiv" && status != "Pause" && status != "Senior") continue;
        const std::string name = dog.contains("name") ? asText(dog["name"]) : std::string();
        // An empty `known` and a `known` that returns null for this dog both end in ampelFor, so a
        // caller may supply lights for some dogs and leave out the rest.
        const health::AmpelResult* light = known ? known(id) : nullptr;
        readiness.push_back({id, name, light ? *light : repo.ampelFor(id, now)});
        if (repo.loadWarns(id, now)) highLoad.push_back({id, name});
    }
    // Equipment and medLog go in as bare documents. Tasks and trainings pass through withIds,
    // because openHandoverTarget needs an id to open a single one of them.
    std::vector<Doc> equipment, medLog;
    for (const auto& [id, d] : repo.collection("equipment")) equipment.push_back(d);
    for (const auto& [id, d] : repo.collection("medLog")) medLog.push_back(d);
    return handover::handoverLines([&repo](const std::string& id) { return repo.nameOf(id); }, readiness, equipment, highLoad,
                                   medLog, now, ownHandoverTasks(repo, handover::withIds(repo.collection("tasks"))),
                                   handover::withIds(trainings));
}

// The dogs' part is counted here and the rest by handoverLines. That matches the list as long as
// handoverLines makes one line of a light's text and one of a high load: a dog with two texts and
// a load warning adds 3.
std::size_t handoverLineCount(const DogRepository& repo, const QDateTime& now, const KnownLight& known,
                              const std::vector<Doc>& medLog, const std::vector<Doc>& tasks, const std::vector<Doc>& trainings) {
    // The count needs no names and no order: the dogs are read in place.
    std::size_t n = 0;
    for (const auto& [id, dog] : repo.dogs()) {
        const std::string status = str(dog, "status", "Aktiv");
        // This must stay the same test as in handoverFor, or the count and the list would drift
        // apart.
        if (status != "Aktiv" && status != "Pause" && status != "Senior") continue;
        const health::AmpelResult* light = known ? known(id) : nullptr;
        n += light ? light->texts.size() : repo.ampelFor(id, now).texts.size();
        if (repo.loadWarns(id, now)) ++n;
    }
    std::vector<Doc> equipment;
    for (const auto& [id, d] : repo.collection("equipment")) equipment.push_back(d);
    // The two empty dog lists are deliberate: their lines are already in n, and passing them again
    // would count them twice.
    return n + handover::handoverLines({}, {}, equipment, {}, medLog, now, ownHandoverTasks(repo, tasks), trainings).size();
}

// The order of the branches decides. A dog wins over any target, then a task or training with an
// id opens that one record, and the same targets without an id open the list page.
void openHandoverTarget(QWidget* context, DogRepository& repo, const HandoverLine& line) {
    // A missing value becomes an empty string, so an absent id and an empty id take the same
    // branch.
    const std::string target = line.target.value_or("");
    const std::string id = line.id.value_or("");
    Doc args = Doc::object();
    if (line.dogId && !line.dogId->empty()) {
        args["dogId"] = *line.dogId;
        openPage(context, "DogDetailScreen", repo, args, qs(repo.nameOf(*line.dogId)));
    } else if (target == "tasks" && !id.empty()) {
        args["taskId"] = id;
        runAction(context, "TasksScreen::open", repo, args, zelvori::tr("nav.tasks", "Aufgaben"));
    } else if (target == "training" && !id.empty()) {
        const DocMap& plans = repo.collection("trainings");
        const auto it = plans.find(id);
        // The plan may have been removed since the line was made. The empty object then has
        // neither status nor kind, so the id goes to PlanViewScreen.
        const Doc plan = it != plans.end() ? it->second : Doc::object();
        // A plan already carried out leads to its analysis; one in any other state leads to the
        // plan itself, with tours on a page of their own.
        if (str(plan, "status") == "durchgeführt") {
            args["trainingId"] = id;
            args["results"] = Doc::array();
            openPage(context, "TrainingAnalysisScreen", repo, args, zelvori::tr("nav.training", "Training"));
        } else {
            args["planId"] = id;
            openPage(context, str(plan, "kind") == "Tour" ? "TourOverviewScreen" : "PlanViewScreen", repo, args,
                     zelvori::tr("nav.training", "Training"));
        }
    } else if (target == "tasks") {
        openTitled(context, "TasksScreen", repo, args, zelvori::tr("nav.tasks", "Aufgaben"));
    } else if (target == "equipment") {
        // Equipment is found by name instead of id: a line named "Schlitten" opens the list with
        // that word as its search.
        args["search"] = line.name.value_or("");
        openTitled(context, "EquipmentScreen", repo, args, zelvori::tr("nav.equipment", "Equipment"));
    } else if (target == "training") {
        args["mode"] = "all";
        args["embedded"] = false;
        args["mineOnly"] = false;
        openTitled(context, "TrainingScreen", repo, args, zelvori::tr("nav.training", "Training"));
    }
}

QString localStamp(const Doc& value) {
    if (!value.is_string()) return {};
    const QString text = qs(value.get<std::string>());
    // Both ISO forms are tried, since stamps occur with and without milliseconds. A trailing Z is
    // read as UTC and converted below, so at UTC+1 "2025-03-07T13:05:00Z" gives "07.03. 14:05".
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return {};
    return t.toLocalTime().toString(QStringLiteral("dd.MM. HH:mm"));
}

// Fills the options first and moves them into the CrudScreen at the end, so a new option has to be
// set before that move. Role and uid are copied here for canEditItem and stay fixed for the life
// of the screen. The repository is held by reference and must outlive it.
HandoverScreen::HandoverScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("handoverScreen"));
    const bool manager = isManager(_repo.membership().role);
    const std::string uid = _repo.uid();
    DogRepository* r = &_repo;

    CrudOptions o;
    o.coll = "notes";
    o.title = zelvori::tr("mod.handover", "Übergabe");
    o.itemLabel = zelvori::tr("lbl.012", "Notiz");
    o.itemLabelNow = [] { return zelvori::tr("lbl.012", "Notiz"); };
    o.icon = "swap";
    o.fields = {{"cat", zelvori::tr("field.type", "Art"), FieldKind::select, noteCats(), false},
                {"dogId", zelvori::tr("field.task_dog", "Hund (optional)"), FieldKind::dog, {}, false},
                {"text", zelvori::tr("field.note", "Notiz"), FieldKind::multi, {}, true}};
    o.canEdit = true;
    // Managers edit any note, others just those whose "by" is their own uid. _trailing applies the
    // same rule to the delete button, so change both together.
    o.canEditItem = [manager, uid](const Doc& n) -> std::optional<bool> { return manager || str(n, "by") == uid; };
    o.titleOf = [](const Doc& n) { return qs(n.contains("text") ? asText(n["text"]) : std::string()); };
    o.subtitleOf = [r](const Doc& n) {
        QStringList parts;
        const std::string cat = str(n, "cat");
        // A category that is not in noteCats matches nothing and leaves no part behind.
        for (const auto& [value, label] : noteCats())
            if (value == cat) parts << label;
        const std::string dogId = str(n, "dogId");
        if (!dogId.empty()) parts << qs(r->nameOf(dogId));
        parts << localStamp(n.value("at", Doc()));
        if (boolean(n, "resolved")) parts << zelvori::tr("mod.resolved", "erledigt");
        // localStamp gives an empty string for a missing stamp; dropping it avoids a dangling
        // separator. A "watch" note without a dog, stamped 06:00Z on 7 March, reads "⚠️ Beobachten
        // · 07.03. 07:00" at UTC+1.
        parts.removeAll(QString());
        return parts.join(QStringLiteral(" · "));
    };
    // The leading digit puts open notes before resolved ones, and the ISO stamp after it sorts as
    // text in time order, oldest first. "02025-03-07…" therefore comes before "12025-03-06…"
    // although its date is later.
    o.sortKey = [](const Doc& n) { return (boolean(n, "resolved") ? QStringLiteral("1") : QStringLiteral("0")) + qs(str(n, "at")); };
    o.dimmed = [](const Doc& n) { return boolean(n, "resolved"); };
    o.emptyText = zelvori::tr("mod.empty_notes", "Keine Notizen.");
    o.header = [this] { return _header(); };
    o.trailing = [this](const std::string& id, const Doc& n) { return _trailing(id, n); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // _header and _trailing do not use _crud, so they can run even before this assignment is done.
    // The list has no parent yet; adding it to the layout makes it a child of this screen.
    _crud = new CrudScreen(_repo, std::move(o));
    layout->addWidget(_crud);
}

// _autoOpen takes effect in _header, so the list must be rebuilt before the card is seen to open
// or close.
void HandoverScreen::setAutoOpen(bool open) {
    _autoOpen = open;
    _crud->rebuild();
}

// Builds the card and the heading of the notes afresh from the current records. The returned
// widget has no parent; the list that asked for it takes it over.
QWidget* HandoverScreen::_header() {
    const ZelvColors& c = ZelvColors::of(this);
    // The lines are worked out even while the card is closed, because its head shows their number.
    const auto lines = handoverFor(_repo, zelvori::now());
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("autoCard"));
    // The rule is tied to the object name because QLabel is itself a QFrame: a plain QFrame
    // selector would draw the border around the labels inside too.
    card->setStyleSheet(QStringLiteral("QFrame#autoCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(12, 10, 12, 10);
    cv->setSpacing(4);

    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("autoHead"));
    head->setCursor(Qt::PointingHandCursor);
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 0, 0, 0);
    auto* sparkle = new QLabel(QStringLiteral("✨"));
    QFont sf = sparkle->font();
    sf.setPixelSize(20);
    sparkle->setFont(sf);
    hr->addWidget(sparkle);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(zelvori::tr("handover.auto", "Automatisch aus den Einträgen"));
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    titles->addWidget(title);
    auto* count = new QLabel(zelvori::trCount("ux.zeile_n_46", static_cast<long long>(lines.size()), "{p1} Zeile(n)",
                                                     Doc{{"p1", static_cast<long long>(lines.size())}}));
    count->setObjectName(QStringLiteral("autoCount"));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    titles->addWidget(count);
    hr->addLayout(titles, 1);
    auto* arrow = new QLabel(_autoOpen ? QStringLiteral("▴") : QStringLiteral("▾"));
    arrow->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    hr->addWidget(arrow);
    cv->addWidget(head);
    QPointer<HandoverScreen> self = this;
    new Tap(head, [self] {
        // The toggle is queued because setAutoOpen rebuilds the list, and with it this head, whose
        // click is still being delivered. The pointer is checked again inside, as the screen may
        // be gone by the time the call runs.
        if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->setAutoOpen(!self->autoOpen()); }, Qt::QueuedConnection);
    });

    if (_autoOpen) {
        if (lines.empty()) {
            auto* none = new QLabel(zelvori::tr("handover.none", "Nichts zu übergeben."));
            none->setObjectName(QStringLiteral("handoverNone"));
            none->setContentsMargins(0, 6, 0, 2);
            cv->addWidget(none);
        }
        for (const auto& line : lines) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("handoverRow"));
            row->setCursor(Qt::PointingHandCursor);
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 3, 0, 3);
            rl->setSpacing(8);
            auto* icon = new QLabel(line.icon);
            QFont icf = icon->font();
            icf.setPointSize(18);
            icon->setFont(icf);
            // A fixed width lines up the texts of the rows however wide the icon is drawn.
            icon->setFixedWidth(30);
            rl->addWidget(icon);
            auto* text = new QLabel(line.text);
            text->setObjectName(QStringLiteral("handoverText"));
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color: %1;").arg(levelColor(line.level, c).name()));
            rl->addWidget(text, 1);
            auto* chev = new QLabel(QStringLiteral("›"));
            chev->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
            rl->addWidget(chev);
            // The line is captured by copy, since `lines` ends with this function while the row
            // lives on.
            new Tap(row, [self, line] {
                if (self) openHandoverTarget(self, self->_repo, line);
            });
            cv->addWidget(row);
        }
    }
    v->addWidget(card);

    auto* notes = new QLabel(zelvori::tr("handover.notes", "Notizen der Kollegen"));
    notes->setObjectName(QStringLiteral("notesHeading"));
    QFont nf = notes->font();
    nf.setPixelSize(16);
    nf.setWeight(QFont::DemiBold);
    notes->setFont(nf);
    notes->setContentsMargins(0, 6, 0, 0);
    v->addWidget(notes);
    return box;
}

// Builds the buttons beside one note. Any member gets the toggle; the delete button is added for
// managers and the note's writer.
QWidget* HandoverScreen::_trailing(const std::string& id, const Doc& note) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    const bool resolved = boolean(note, "resolved");
    // The label names what a click will do, not the state the note is in.
    auto* toggle = styledButton(resolved ? zelvori::tr("btn.task_reopen", "Wieder öffnen") : zelvori::tr("btn.plan_done", "Erledigt"),
                                kTextButton);
    toggle->setObjectName(QStringLiteral("resolveButton"));
    QPointer<HandoverScreen> self = this;
    connect(toggle, &QPushButton::clicked, this, [self, id, resolved] {
        if (!self) return;
        Doc fields = Doc::object();
        // Writes the opposite of the state the button was built with, so the click does what its
        // label said. resolvedBy is written both ways and names whoever toggled last.
        fields["resolved"] = !resolved;
        fields["resolvedBy"] = self->_repo.uid();
        self->_repo.patch("notes", id, fields);
    });
    h->addWidget(toggle);
    if (isManager(_repo.membership().role) || str(note, "by") == _repo.uid()) {
        auto* del = new QToolButton;
        del->setObjectName(QStringLiteral("deleteNote"));
        del->setAutoRaise(true);
        del->setIcon(zelvIcon("delete", c.muted, 20));
        del->setIconSize(QSize(20, 20));
        del->setToolTip(zelvori::tr("btn.delete", "Löschen"));
        // The returned task is dropped on purpose: the coroutine carries on by itself until the
        // dialog is answered.
        connect(del, &QToolButton::clicked, this, [self, id] {
            if (self) self->_askDelete(id);
        });
        h->addWidget(del);
    }
    return box;
}

// The id is taken by value because the coroutine outlives the click; a reference could dangle once
// the button and its closure are gone.
QCoro::Task<> HandoverScreen::_askDelete(std::string id) {
    QPointer<HandoverScreen> self = this;
    const bool yes = co_await confirmDeleteAs(this, zelvori::tr("ui.notiz_loschen_82", "Notiz löschen?"), std::nullopt,
                                              QStringLiteral("deleteNoteDialog"));
    // The screen may have been closed while the question was open, so `self` is tested before the
    // repository is reached through it.
    if (yes && self) self->_repo.removeDoc("notes", id);
}

}  // namespace zelvori::screens
