/*
 * Turns the stored documents of one dog into a column of Qt widgets, chosen by a mode string, and
 * replaces the whole column when the repository signals a change. The constructor builds once;
 * later signals pass through a deferred step that merges them into one rebuild. Buttons do not
 * update the widgets themselves: they write to the repository or open a dialog, and the change
 * signal brings the new state to the screen. Code that runs after a wait works on copied ids and
 * guarded pointers, because a rebuild or a closed page can remove the widgets meanwhile.
 */
#include "screens/health/health_section.h"

#include "breeding/breeding.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/heat.h"
#include "health/med_gives.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/heat_dialog.h"
#include "screens/common/patch_guard.h"
#include "screens/dogs/weight_card.h"
#include "screens/health/care_cards.h"
#include "screens/health/care_entry.h"
#include "screens/health/med_card.h"
#include "screens/health/status_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

QLabel* smallTitle(const QString& t) {
    auto* l = new QLabel(t);
    l->setObjectName(QStringLiteral("smallTitle"));
    l->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 8px;"));
    return l;
}

// The radius is half the side, which makes the square label a circle: 14 px gives a 7 px radius.
QLabel* dot(const QColor& c, int size = 12) {
    auto* l = new QLabel;
    l->setFixedSize(size, size);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(c.name()).arg(size / 2));
    return l;
}

// A dense list row: leading icon, title and an optional muted subtitle.
QWidget* denseRow(QWidget* icon, const QString& title, const QString& subtitle, bool struck = false) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("denseRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    // The icon may be null; heat rows pass none and the text then starts at the left edge.
    if (icon) h->addWidget(icon, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* t = new QLabel(title);
    t->setObjectName(QStringLiteral("rowTitle"));
    t->setWordWrap(true);
    // The strike-out is set on a copy of the label's font, so the other font attributes stay as
    // they were.
    if (struck) {
        QFont f = t->font();
        f.setStrikeOut(true);
        t->setFont(f);
    }
    col->addWidget(t);
    // An empty subtitle adds no label, so the row keeps the height of its title.
    if (!subtitle.isEmpty()) {
        auto* s = new QLabel(subtitle);
        s->setObjectName(QStringLiteral("rowSubtitle"));
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ZelvColors::of().muted.name()));
        col->addWidget(s);
    }
    h->addLayout(col, 1);
    return row;
}

QLabel* iconLabel(std::string_view name) {
    auto* l = new QLabel;
    l->setPixmap(zelvIconPixmap(name, ZelvColors::of().muted, 18));
    return l;
}

// History icons by event kind, from the icon set.
QLabel* historyIcon(const std::string& kind) {
    if (kind == "medical" || kind == "medication") return iconLabel("medical");
    if (kind == "warning") return iconLabel("warning");
    if (kind == "check") return iconLabel("check");
    if (kind == "task") return iconLabel("task_alt");
    // A kind not matched above still gets an icon, so a new kind of event needs no change here to
    // be listed.
    return iconLabel("history");
}

// Copies each document and puts its key into the copy as "_id". The medication card takes plain
// documents without their keys, so this is how the id of a give reaches it. The source list stays
// untouched.
std::vector<Doc> withIds(const DocList& list) {
    std::vector<Doc> out;
    for (const auto& [id, d] : list) {
        Doc c = d;
        c["_id"] = id;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

// The outer layout must exist before rebuild() runs, because rebuild() adds the card through
// layout(). The connection has this section as its receiver, so Qt drops it when the section is
// destroyed.
HealthSection::HealthSection(DogRepository& repo, std::string dogId, QString mode, QWidget* parent)
    : QFrame(parent), _repo(&repo), _dogId(std::move(dogId)), _mode(std::move(mode)) {
    setObjectName(QStringLiteral("healthSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    connect(&repo, &DogRepository::changed, this, &HealthSection::_scheduleRebuild);
    rebuild();
}

void HealthSection::_scheduleRebuild() {
    // Later, so a button that caused the change is not deleted inside its own click.
    if (_pending) return;
    // Set until the timer fires, so five change signals in one turn of the event loop lead to one
    // rebuild instead of five.
    _pending = true;
    // With the section as context object the timer does not fire into a destroyed section.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change signalled during the rebuild can schedule another
        // one.
        _pending = false;
        rebuild();
    });
}

// Replaces the card completely; no widget is reused. Typed but unsaved input inside the card is
// therefore lost on a rebuild, which is why texts are asked for in separate dialogs. A mode
// matching none of the four names leaves an empty card.
void HealthSection::rebuild() {
    // Hidden at once so that old and new card never show together, but deleted only on a later
    // turn. Until then a search through the section's children can still find the old widgets.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QFrame;
    _content->setObjectName(QStringLiteral("healthSectionCard"));
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    layout()->addWidget(_content);
    // The guarded pointer is null once the repository is destroyed; the card then stays empty.
    if (!_repo) return;
    if (_mode == "banner") _banner(col);
    else if (_mode == "health") _health(col);
    else if (_mode == "meds") _meds(col);
    else if (_mode == "history") _history(col);
    // Takes up the spare height, so the rows stay together at the top.
    col->addStretch(1);
}

// Shows the traffic light: a dot in the level's colour, the first block line as bold heading with
// the marks behind it, further block lines as orange warnings, then the reasons.
void HealthSection::_banner(QVBoxLayout* col) {
    const auto r = _repo->ampelFor(_dogId);
    const QStringList lines = r.blockLines();
    auto* row = new QHBoxLayout;
    row->addWidget(dot(levelColor(health::ampelIndex(r.level)), 14));
    // The heading falls back to an empty text, since front() must not be called on an empty list.
    QString head = lines.isEmpty() ? QString() : lines.front();
    if (!r.marks().isEmpty()) head += " " + r.marks();
    auto* headLabel = new QLabel(head);
    headLabel->setObjectName(QStringLiteral("bannerHead"));
    headLabel->setWordWrap(true);
    headLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row->addWidget(headLabel, 1);
    col->addLayout(row);
    for (int i = 1; i < lines.size(); ++i) {
        auto* l = cardLine("⚠️ " + lines[i], false, QColor(0xE8, 0x8A, 0x2D));
        l->setContentsMargins(22, 0, 0, 0);
        col->addWidget(l);
    }
    // The all-clear line needs both conditions: no reasons and an automatic source. With another
    // source and no reasons, this branch is taken, its loop adds nothing, and no all-clear is
    // claimed.
    if (!r.texts.isEmpty() || r.source != "auto") {
        for (const auto& t : r.texts) {
            auto* l = cardLine("• " + t);
            l->setObjectName(QStringLiteral("bannerReason"));
            l->setContentsMargins(22, 0, 0, 0);
            col->addWidget(l);
        }
    } else {
        auto* l = cardLine(zelvori::tr("amp.ok", "Keine offenen Warnungen erfasst"));
        l->setObjectName(QStringLiteral("bannerOk"));
        l->setContentsMargins(22, 0, 0, 0);
        col->addWidget(l);
    }
}

// Builds the actions by role first, then weight, heats, observations, care entries and manual
// status. The role decides which buttons exist at all; there are no disabled ones.
void HealthSection::_health(QVBoxLayout* col) {
    const auto it = _repo->dogs().find(_dogId);
    // A dog that is not in the repository is treated as an empty document, so the reads below find
    // no fields instead of following an end iterator.
    const Doc dog = it == _repo->dogs().end() ? Doc::object() : it->second;
    const Role role = _repo->membership().role;
    const bool manager = isManager(role);
    const bool vetOrManager = manager || role == Role::vet;
    const bool staff = role != Role::other;
    const bool needsVet = boolean(dog, "needsVet");
    const QColor iconColor = ZelvColors::of(this).accent;

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("healthActions"));
    auto* flow = new FlowLayout(buttons);
    // Captures by reference, which is fine because it is called only while this method runs. The
    // click handler in fn is copied into the connection and must not capture locals by reference.
    auto add = [&](std::string_view icon, const QString& label, const char* name, auto fn) {
        auto* b = styledButton(label, kOutlined);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(zelvIcon(icon, iconColor, 16));
        connect(b, &QPushButton::clicked, this, fn);
        flow->addWidget(b);
    };
    // The flag decides which of the next two buttons can appear, so they are never shown together.
    // Any staff role may raise the flag, but only a vet or manager may take it back: a guide sees
    // no vet button at all while it is set.
    if (staff && !needsVet)
        add("medical", zelvori::tr("ui.tierarzt_notig_27", "Tierarzt nötig"), "vetFlagButton", [this] { flagVet(); });
    if (vetOrManager && needsVet)
        add("check", zelvori::tr("ui.tierarzt_notig_aufhebe_40", "Tierarzt nötig aufheben"), "vetResetButton",
            [this] { [[maybe_unused]] auto t = resetVet(); });
    if (staff)
        add("warning", zelvori::tr("ui.auffalligkeit_melden_41", "Auffälligkeit melden"), "observeButton", [this] {
            // A QCoro task starts at once and keeps running after the returned object is dropped,
            // so the click handler does not need to hold it.
            [[maybe_unused]] auto t = observationDialog(window(), _repo, _dogId);
        });
    if (vetOrManager)
        add("task_alt", zelvori::tr("ui.pflegeeintrag_42", "Pflegeeintrag"), "careEntryButton", [this] { openCareEntry(); });
    if (manager)
        add("flag", zelvori::tr("ui.einsatzstatus_manuell_43", "Einsatzstatus manuell"), "manualStatusButton", [this] {
            [[maybe_unused]] auto t = manualStatusDialog(window(), _repo, _dogId);
        });
    // The container has no parent until it is added to the column. When the role gets no action it
    // has to be deleted here, or it would leak.
    if (flow->count() > 0) col->addWidget(buttons);
    else delete buttons;

    // Either sign is enough: the status "Verstorben", or a date of death with any status.
    const bool deceased = textOf(dog, "status") == "Verstorben" || !textOf(dog, "death").empty();
    auto* weight = new QuickWeightCard(*_repo, role, _dogId, !deceased);
    weight->setObjectName(QStringLiteral("quickWeightCard"));
    col->addWidget(weight);

    if (textOf(dog, "gender") == "Hündin") _heatBlock(col);

    const DocList obs = _repo->forDog("observations", _dogId);
    if (!obs.empty()) {
        col->addWidget(smallTitle(zelvori::tr("ui.auffalligkeiten_44", "Auffälligkeiten")));
        QPointer<HealthSection> self = this;
        // Not a coroutine itself: it only returns the task made by ask(), so its capture is read
        // before it returns. If the section is gone by then, the dialog opens without a parent.
        AskFn ask = [self](QString title) -> QCoro::Task<std::optional<QString>> {
            return HealthSection::ask(self ? self->window() : nullptr, std::move(title));
        };
        for (const auto& [id, o] : obs) col->addWidget(obsCard(*_repo, id, o, ask));
    }
    const DocList care = _repo->forDog("care", _dogId);
    const DocList events = _repo->forDog("careEvents", _dogId);
    // The title is added with the first entry that passes the filter. A dog with only medications
    // and heats gets no title above an empty list.
    bool titled = false;
    for (const auto& [id, c] : care) {
        const std::string type = textOf(c, "type");
        // These two types have their own places: medications in the "meds" mode, heats in the heat
        // block above.
        if (type == "Medikament" || type == "Läufigkeit") continue;
        if (!titled) {
            col->addWidget(smallTitle(zelvori::tr("ui.gesundheitsprotokoll_45", "Gesundheitsprotokoll")));
            titled = true;
        }
        col->addWidget(careCard(*_repo, id, c, events));
    }
    const DocList status = _repo->forDog("opStatus", _dogId);
    if (!status.empty()) {
        col->addWidget(smallTitle(zelvori::tr("ui.manueller_einsatzstatu_47", "Manueller Einsatzstatus (Verlauf)")));
        // Shows at most the first five entries, in the order the repository returns them.
        for (std::size_t i = 0; i < status.size() && i < 5; ++i) {
            const Doc& s = status[i].second;
            const Doc* level = field(s, "level");
            // A document with an integer level is a manual status and gets a coloured dot. A null
            // or absent level stands for a return to automatic and gets the sync icon, so the type
            // must be checked before the value is read.
            QWidget* icon = level && level->is_number_integer() ? static_cast<QWidget*>(dot(levelColor(level->get<long long>())))
                                                               : iconLabel("sync");
            icon->setObjectName(level && level->is_number_integer() ? QStringLiteral("levelDot") : QStringLiteral("resetIcon"));
            col->addWidget(denseRow(icon, qtextOf(s, "note"), health::whenText(textOf(s, "at"))));
        }
    }
}

// Lists the heats of one dog with the current state and the forecast. The state and forecast
// functions filter the whole care collection by dog id themselves, while the rows come from this
// dog's entries only.
void HealthSection::_heatBlock(QVBoxLayout* col) {
    const DocMap& allCare = _repo->collection("care");
    const std::string today = brTodayIso();
    // Keeps the configured length usable: 0 becomes 1 day and 90 becomes 60.
    const int heatDays = std::clamp(_repo->cfg().heatDays, 1, 60);
    DocList heats;
    for (const auto& [id, c] : _repo->forDog("care", _dogId))
        if (textOf(c, "type") == "Läufigkeit") heats.emplace_back(id, c);
    // Newest first. ISO dates sort correctly as plain text, "2025-03-15" after "2024-11-10". The
    // stable sort keeps the repository's order for equal dates, so rows do not jump between
    // rebuilds.
    std::stable_sort(heats.begin(), heats.end(),
                     [](const auto& a, const auto& b) { return textOf(a.second, "date") > textOf(b.second, "date"); });
    const auto state = health::heatState(allCare, _dogId, today, heatDays);
    const auto prediction = health::heatPrediction(allCare, _dogId);
    const bool mayEdit = breeding::brCanEdit(_repo->membership());
    // The click handlers get this guarded copy instead of a raw pointer.
    QPointer<DogRepository> repo = _repo;

    auto* header = new QHBoxLayout;
    auto* title = smallTitle(zelvori::tr("ui.laufigkeit_48", "🩸 Läufigkeit"));
    header->addWidget(title);
    header->addStretch(1);
    if (mayEdit) {
        auto* add = styledButton(zelvori::tr("br.add_heat", "+ Läufigkeit"), kTextButton);
        add->setObjectName(QStringLiteral("addHeatButton"));
        const std::string dogId = _dogId;
        connect(add, &QPushButton::clicked, this,
                [this, repo, dogId] { [[maybe_unused]] auto t = brHeatDialog(window(), repo, dogId); });
        header->addWidget(add);
    }
    col->addLayout(header);
    if (state && state->status != "ended") {
        auto* l = cardLine(health::heatText(state), false, QColor(0xE8, 0x8A, 0x2D));
        l->setObjectName(QStringLiteral("heatNow"));
        col->addWidget(l);
    }
    auto small = [](const QString& t, const char* name) {
        auto* l = new QLabel(t);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(QStringLiteral("font-size: 12px;"));
        return l;
    };
    // The forecast can be missing as a whole or come without a next date; both cases show no line.
    if (prediction && !prediction->next.empty())
        col->addWidget(small(zelvori::tr("ux.naechste_laeufigkeit_vorauss_35", "Nächste Läufigkeit voraussichtlich ~ {p1}",
                                         Doc{{"p1", health::formatDe(prediction->next)}}),
                             "heatPrediction"));
    if (heats.empty()) col->addWidget(small(zelvori::tr("ui.keine_laufigkeit_erfas_49", "Keine Läufigkeit erfasst"), "noHeat"));
    const DocList events = _repo->forDog("careEvents", _dogId);
    for (std::size_t i = 0; i < heats.size(); ++i) {
        const auto& [id, h] = heats[i];
        // Older entries are listed only while their restriction still holds.
        if (i >= 8 && !restrictionActive(id, h, events)) continue;
        const auto entryState = health::heatEntryState(id, &h, today, heatDays);
        // Only the entry that heatState() names as current counts as running, even if another
        // entry would by itself look unfinished. At most one row therefore offers to end the heat.
        const bool running = entryState && entryState->status != "ended" && state && state->entryId == id;
        QString t = QString::fromStdString(health::formatDe(textOf(h, "date")));
        // With an end date the title becomes a range followed by the kind of end, as in
        // "10.11.2024 – 30.11.2024 (…)". Without one only the start date is shown.
        if (!textOf(h, "heatEnd").empty())
            t += " – " + QString::fromStdString(health::formatDe(textOf(h, "heatEnd"))) + " (" +
                 health::heatKindLabel(entryState) + ")";
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("heatRow"));
        auto* h1 = new QHBoxLayout(row);
        h1->setContentsMargins(0, 0, 0, 0);
        // The running heat shows its live state in place of the note.
        h1->addWidget(denseRow(nullptr, t, running ? health::heatText(entryState) : qtextOf(h, "note")), 1);
        if (mayEdit) {
            // The handlers need their own copy of the id, since the list it comes from is local
            // and gone when a click arrives.
            const std::string entryId = id;
            if (running) {
                auto* end = styledButton(zelvori::tr("ui.beenden_50", "Beenden"), kTextButton);
                end->setObjectName(QStringLiteral("endHeatButton"));
                connect(end, &QPushButton::clicked, this, [this, repo, entryId] {
                    // The dog is left out because the entry id identifies the heat. The final true
                    // is all that sets this call apart from the edit button's.
                    [[maybe_unused]] auto t = brHeatDialog(window(), repo, std::nullopt, entryId, true);
                });
                h1->addWidget(end);
            }
            auto* edit = new QToolButton;
            edit->setObjectName(QStringLiteral("editHeatButton"));
            edit->setText(QStringLiteral("✏️"));
            edit->setAutoRaise(true);
            connect(edit, &QToolButton::clicked, this, [this, repo, entryId] {
                [[maybe_unused]] auto t = brHeatDialog(window(), repo, std::nullopt, entryId);
            });
            h1->addWidget(edit);
            auto* del = new QToolButton;
            del->setObjectName(QStringLiteral("deleteHeatButton"));
            del->setIcon(zelvIcon("delete", ZelvColors::of(this).danger, 16));
            del->setAutoRaise(true);
            connect(del, &QToolButton::clicked, this,
                    [this, repo, entryId] { [[maybe_unused]] auto t = brHeatDelete(window(), repo, entryId); });
            h1->addWidget(del);
        }
        col->addWidget(row);
        // Labels may use the full width so that long text can wrap; other widgets, such as
        // buttons, are kept at their own width on the left.
        for (auto* w : restrictionBlock(*_repo, id, h, events))
            col->addWidget(w, 0, qobject_cast<QLabel*>(w) ? Qt::Alignment() : Qt::AlignLeft);
    }
}

// Shows a card for each medication, then the latest part of the give log. The log is read once and
// used for both, so cards and rows agree.
void HealthSection::_meds(QVBoxLayout* col) {
    const DocList care = _repo->forDog("care", _dogId);
    const DocList log = _repo->forDog("medLog", _dogId);
    const std::vector<Doc> logIds = withIds(log);
    bool any = false;
    for (const auto& [id, c] : care) {
        if (textOf(c, "type") != "Medikament") continue;
        any = true;
        col->addWidget(medCard(*_repo, id, c, logIds));
    }
    if (!any) {
        auto* l = new QLabel(zelvori::tr("empty.no_meds", "Keine Medikamente erfasst."));
        l->setObjectName(QStringLiteral("noMeds"));
        col->addWidget(l);
    }
    // Without log entries the second title is left out as well.
    if (log.empty()) return;
    col->addWidget(smallTitle(zelvori::tr("ui.medikamentengaben_46", "Medikamentengaben")));
    // Holds addresses of the documents inside log. The check for effective gives below compares
    // these addresses, so log must not be copied or changed between here and the end of the loop.
    std::vector<const Doc*> all;
    for (const auto& [id, d] : log) all.push_back(&d);
    // Worked out over the complete log, not only the ten rows shown, so a correction outside those
    // rows still takes effect.
    const auto effective = health::effectiveMedLog(all);
    const DocMap& allCare = _repo->collection("care");
    for (std::size_t i = 0; i < log.size() && i < 10; ++i) {
        const Doc& d = log[i].second;
        const bool correction = health::isMedCorrection(d);
        const bool eff = std::find(effective.begin(), effective.end(), &d) != effective.end();
        // Searched in the whole care collection. If the medication entry no longer exists, the row
        // falls back to the general word "Medikament" and has no dose.
        const auto cit = allCare.find(textOf(d, "careId"));
        QString name = cit == allCare.end() ? QString() : qtextOf(cit->second, "medName");
        if (name.isEmpty()) name = zelvori::tr("care.medikament", "Medikament");
        // Trimming removes the blank left behind the name when there is no dose.
        QString title = (name + " " + (cit == allCare.end() ? QString() : qtextOf(cit->second, "dose"))).trimmed();
        if (!eff) title += " · " + zelvori::tr("med.voided", "Gabe zurückgenommen");
        QString sub;
        if (correction) {
            sub = health::whenText(textOf(d, "at")) + " · " + qtextOf(d, "givenByName") + " · " +
                  zelvori::tr("med.reason", "Grund") + ": " + qtextOf(d, "reason");
        } else {
            // The time of the give comes first; entries without one show the time they were
            // recorded.
            std::string at = textOf(d, "givenAt");
            if (at.empty()) at = textOf(d, "at");
            const QString by = qtextOf(d, "givenByName"), forName = qtextOf(d, "forName");
            sub = health::whenText(at) + " · " + by;
            // The assignee is mentioned only when someone else gave the medication. Assigned to
            // Bert and given by Bert shows just "Bert".
            if (!forName.isEmpty() && forName != by)
                sub += " (" + zelvori::tr("med.assigned_to", "zugewiesen an {name}", Doc{{"name", forName.toStdString()}}) + ")";
            if (!textOf(d, "note").empty()) sub += " · " + qtextOf(d, "note");
        }
        QLabel* icon = correction ? iconLabel("back") : eff ? iconLabel("medical") : iconLabel("close");
        icon->setObjectName(correction ? QStringLiteral("undoIcon") : eff ? QStringLiteral("medIcon") : QStringLiteral("blockedIcon"));
        // Only a give that no longer counts is struck through; the correction itself stays
        // readable.
        auto* row = denseRow(icon, title, sub, !correction && !eff);
        // Replaces the name set by denseRow(), so the rows of the log can be told from other dense
        // rows.
        row->setObjectName(QStringLiteral("giveRow"));
        col->addWidget(row);
    }
}

std::vector<health::HistoryEvent> HealthSection::history() const {
    if (!_repo) return {};
    health::HistorySources s;
    s.care = _repo->forDog("care", _dogId);
    s.observations = _repo->forDog("observations", _dogId);
    s.careEvents = _repo->forDog("careEvents", _dogId);
    s.opStatus = _repo->forDog("opStatus", _dogId);
    s.medLog = _repo->forDog("medLog", _dogId);
    // Points into the repository instead of copying, so the sources must be used up before the
    // collection changes; here they do not outlive the call.
    s.allCare = &_repo->collection("care");
    return health::healthHistory(s);
}

void HealthSection::_history(QVBoxLayout* col) {
    const auto events = history();
    if (events.empty()) {
        auto* l = new QLabel(zelvori::tr("empty.no_history", "Noch keine Ereignisse protokolliert."));
        l->setObjectName(QStringLiteral("noHistory"));
        col->addWidget(l);
        return;
    }
    for (const auto& e : events) col->addWidget(denseRow(historyIcon(e.icon), e.text, health::whenText(e.ts)));
}

// Writes just the flag, who set it and when. The time comes from the application clock, which
// tests can pin. The buttons change with the rebuild that follows the write.
void HealthSection::flagVet() {
    if (!_repo) return;
    Doc patch = Doc::object();
    patch["needsVet"] = true;
    patch["needsVetBy"] = _repo->uid();
    patch["needsVetAt"] = isoInstant(zelvori::now());
    _repo->patch("dogs", _dogId, patch);
}

// Everything needed after the wait is copied into locals first. The section may be destroyed while
// the dialog is open, so no member may be touched after co_await.
QCoro::Task<> HealthSection::resetVet() {
    QPointer<HealthSection> self = this;
    QPointer<DogRepository> repo = _repo;
    const std::string dogId = _dogId;
    const auto answer = co_await ask(window(), zelvori::tr("ux.begruendung_pflicht_249", "Begründung (Pflicht)"), true);
    // Nothing is written when the dialog was cancelled or the repository has gone away in the
    // meantime.
    if (!answer || !repo) co_return;
    // ask() returns the text as typed, so the blanks around it are removed here: "  untersucht "
    // is stored as "untersucht".
    const QString reason = answer->trimmed();
    if (reason.isEmpty()) co_return;
    Doc patch = Doc::object();
    patch["needsVet"] = false;
    patch["needsVetResetBy"] = repo->uid();
    patch["needsVetResetReason"] = reason.toStdString();
    patchIfStored(self, *repo, "dogs", dogId, patch);
}

// The page is created without a parent. With an opener set, the opener receives it; otherwise it
// becomes a window of its own that deletes itself on closing.
void HealthSection::openCareEntry() {
    if (!_repo) return;
    auto* page = new CareEntryScreen(*_repo, {_dogId}, std::nullopt);
    if (_opener) {
        _opener(page);
    } else {
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->show();
    }
}

// Builds a small dialog, waits for it and tells three results apart: no value when cancelled, an
// empty text when confirmed without typing and not required, and otherwise the text untrimmed.
QCoro::Task<std::optional<QString>> HealthSection::ask(QWidget* context, QString prompt, bool required) {
    // The dialog deletes itself on closing, so only a guarded pointer may be kept across the wait.
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("askDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(prompt);
    d->setScrollable(true);
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("askField"));
    fitTextLines(edit, 3);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(edit);
    auto* error = fieldMessage(QStringLiteral("askError"), context, zelvori::tr("man.359", "Pflichtfeld"));
    col->addWidget(error);
    d->setContent(body);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, [d, edit, error, required] {
        // Blank means nothing left after trimming, so spaces and line breaks alone do not pass.
        // The handler returns before accept(), and the message is scrolled into view because the
        // content may be taller than the dialog.
        if (required && edit->toPlainText().trimmed().isEmpty()) {
            error->show();
            edit->setFocus();
            d->scrollIntoView(error);
            return;
        }
        d->accept();
    });
    d->addAction(cancel);
    d->addAction(ok);
    edit->setFocus();
    // Kept outside the dialog, which may be gone when the wait resumes.
    auto typed = std::make_shared<QString>();
    // Copies every edit, so the last text is available after the editor has been deleted. It stays
    // empty when nothing is typed.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, typed] { *typed = edit->toPlainText(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *typed;
}

// Managers are passed on to the editable dialog. Everybody else gets a view built from one reading
// of the repository; it is not refreshed while open, and nothing of the section is used after the
// wait.
QCoro::Task<> HealthSection::showStatus(QWidget* context) {
    if (!_repo) co_return;
    if (isManager(_repo->membership().role)) {
        co_await manualStatusDialog(context, _repo, _dogId);
        co_return;
    }
    const auto r = _repo->ampelFor(_dogId);
    const auto it = _repo->dogs().find(_dogId);
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("statusView"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    // A dog that is not found leaves the title empty.
    d->setTitle(it == _repo->dogs().end() ? QString() : qtextOf(it->second, "name"));
    d->setScrollable(true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    const QStringList lines = r.blockLines();
    // The first block line is the heading and has no warning sign; the following ones are
    // warnings.
    for (int i = 0; i < lines.size(); ++i) col->addWidget(cardLine(i == 0 ? lines[i] : "⚠️ " + lines[i], i == 0));
    for (const auto& t : r.texts) col->addWidget(cardLine("• " + t));
    d->setContent(body);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(ok);
    co_await ZelvDialog::openAndWait(d);
}

}  // namespace zelvori::screens
