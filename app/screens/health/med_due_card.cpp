/*
 * Lists today's medication gives that can still be confirmed and records one when its button is
 * pressed. The items come from the CareDayItems shared through the repository; their itemsChanged
 * signal leads to rebuild, which filters them with medsDueOf and keeps the rows that did not
 * change. A press goes to confirmPlannedGive, which may ask a question first and then writes to
 * the repository. It does not touch the rows: they change when the shared items do. medsDueItems
 * applies the same filter to a day plan it computes itself, without a card.
 */
#include "screens/health/med_due_card.h"

#include "screens/health/care_cards.h"
#include "screens/health/care_day_items.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/settings_epoch.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/page_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace zelvori::screens {

namespace {


// One dense row; taps open the dog when the row has one.
class MedRow : public QFrame {
public:
    // May stay empty; the row then ignores taps.
    std::function<void()> onTap;
    using QFrame::QFrame;

protected:
    // Acts on release and only inside the row, so a press can be called off by dragging away.
    // Presses on the row's button are taken by the button and do not open the dog.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap();
    }
};

// Read from the clock at each call, so a rebuild after midnight moves on to the new day.
std::string today() { return isoDay(zelvori::now().date()); }

}  // namespace

// Without a membership nobody is privileged.
bool medPrivileged(const std::optional<Membership>& m) {
    return m && (m->role == Role::admin || m->role == Role::kennelmanager || m->role == Role::vet);
}

std::vector<dashboard::PlanItem> medsDueItems(const DogRepository& repo, const std::string& day, bool privileged) {
    const auto nameOf = [&repo](const std::string& id) { return repo.nameOf(id); };
    auto plan = dashboard::dayPlan(repo.collection("care"), day, nameOf, {}, true, repo.collection("medLog"),
                                   repo.pendingGiveKeys(), {}, {});
    return medsDueOf(std::move(plan), privileged);
}

// Keeps the plan's order. Of a givable item, a givable but voided one and one that cannot be
// given, privileged users get the first two and others only the first. The plan is taken by value
// so that its items can be moved out.
std::vector<dashboard::PlanItem> medsDueOf(std::vector<dashboard::PlanItem> plan, bool privileged) {
    std::vector<dashboard::PlanItem> out;
    for (auto& item : plan)
        if (item.canGive && (!item.voided || privileged)) out.push_back(std::move(item));
    return out;
}

// Membership and item are taken by value because the coroutine can outlive its caller while the
// question is open. The two pointers are guarded for the same reason.
QCoro::Task<> confirmPlannedGive(QWidget* context, DogRepository* repo, std::optional<Membership> membership,
                                 dashboard::PlanItem item) {
    if (!repo) co_return;
    QPointer<DogRepository> guard(repo);
    QPointer<QWidget> ctx(context);
    // Fixed before the question, so an answer given after midnight still counts for the day of the
    // press.
    const std::string day = today();
    const bool manager = membership && isManager(membership->role);
    // With assignee "u2" and user "u1" the question comes up, unless the user is a manager. An
    // unassigned give, or one's own, is written at once. This check goes by isManager and the
    // write below by medPrivileged; the two are separate rules.
    if (!item.assignee.empty() && item.assignee != repo->uid() && !manager) {
        QPointer<ZelvDialog> d = new ZelvDialog(context);
        d->setObjectName(QStringLiteral("giveOtherDialog"));
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setTitle(zelvori::tr("dash.give_other_title", "Gabe einer anderen Person"));
        Doc p = Doc::object();
        p["name"] = item.assigneeName;
        auto* text = new QLabel(zelvori::tr("dash.give_other", "Diese Gabe ist {name} zugewiesen. Hast du sie wirklich selbst gegeben?", p));
        text->setObjectName(QStringLiteral("giveOtherText"));
        text->setWordWrap(true);
        d->setContent(text);
        auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        auto* yes = styledButton(zelvori::tr("dash.give_other_yes", "Ja, von mir gegeben"), kFilled);
        yes->setObjectName(QStringLiteral("yesButton"));
        QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
        QObject::connect(yes, &QPushButton::clicked, d, &QDialog::accept);
        d->addAction(cancel);
        d->addAction(yes);
        const int answer = co_await ZelvDialog::openAndWait(d);
        // The repository may have gone during the wait, so it is checked again before the write.
        if (answer != QDialog::Accepted || !guard) co_return;
    }
    const std::string name = membership ? membership->name : std::string();
    const bool recorded =
        guard->giveMed(medPrivileged(membership), item.careId.value_or(""), day, name, guard->uid(), false);
    if (!recorded && ctx) showToast(ctx, zelvori::tr("dash.already_given", "Diese Gabe ist heute schon bestätigt."));
}

MedsDueCard::MedsDueCard(Session& session, QWidget* parent) : MedsDueCard(session.repo(), session.membership(), parent) {}

// The repository may be null; the card then stays empty and hidden.
MedsDueCard::MedsDueCard(DogRepository* repo, std::optional<Membership> membership, QWidget* parent)
    : QFrame(parent), _repo(repo), _membership(std::move(membership)) {
    setObjectName(QStringLiteral("medsDueCard"));
    QColor tint = kAmber();
    tint.setAlphaF(0.12);
    setStyleSheet(QStringLiteral("#medsDueCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(tint.name(QColor::HexArgb), kAmber().name()));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 10, 12, 10);
    lay->setSpacing(4);
    _header = new QLabel;
    _header->setObjectName(QStringLiteral("medsDueHeader"));
    QFont f = _header->font();
    f.setBold(true);
    _header->setFont(f);
    lay->addWidget(_header);
    _rows = new QVBoxLayout;
    _rows->setSpacing(2);
    lay->addLayout(_rows);
    if (_repo) {
        // The shared care items follow the repository first; the card then reads them.
        auto& items = CareDayItems::of(*_repo);
        connect(&items, &CareDayItems::itemsChanged, this, &MedsDueCard::rebuild);
    }
    // The signal reports later changes only, so the first rows are made here.
    rebuild();
}

namespace {

// Everything a row shows and its button acts on, so equal keys mean an equal row.
std::string medRowKey(const dashboard::PlanItem& item) {
    std::string key;
    // The separator keeps neighbouring fields apart: without it "ab" with "c" and "a" with "bc"
    // would give the same key.
    for (const std::string* part : {&item.time, &item.title, &item.detail, &item.assignee, &item.assigneeName}) {
        key += *part;
        key += '\x1f';
    }
    // A missing id and an empty one give the same key, which fits the row: it treats both alike
    // for the tap and for the give.
    key += item.dogId.value_or("") + '\x1f' + item.careId.value_or("") + '\x1f' + (item.voided ? "v" : "") +
           (item.canGive ? "g" : "");
    // Made before a settings change, a row shows the old language and colours.
    key += '\x1f' + std::to_string(settingsEpoch());
    return key;
}

}  // namespace

// Works in three steps: match the new items to existing rows by key, drop the rows left over, then
// put the rest in order. Rows that stay keep their widgets, so an unrelated change does not
// rebuild them.
void MedsDueCard::rebuild() {
    if (_repo) {
        auto& shared = CareDayItems::of(*_repo);
        _items = medsDueOf(shared.items(today()), medPrivileged(_membership));
    } else {
        _items.clear();
    }
    // Rows whose give is unchanged stay as they are; the others are made anew.
    std::map<std::string, std::vector<QWidget*>> old;
    // Several items can share a key, so each key holds a list. With two equal items and one old
    // row, the first takes that row and the second gets a new one.
    for (auto& [key, w] : _rowOf) old[key].push_back(w);
    std::vector<std::pair<std::string, QWidget*>> next;
    for (const auto& item : _items) {
        std::string key = medRowKey(item);
        QWidget* w = nullptr;
        if (auto it = old.find(key); it != old.end() && !it->second.empty()) {
            w = it->second.front();
            // A reused row leaves the list, so whatever remains in old afterwards is no longer
            // wanted.
            it->second.erase(it->second.begin());
        } else {
            w = _row(item);
        }
        next.emplace_back(std::move(key), w);
    }
    for (auto& [key, ws] : old)
        for (QWidget* w : ws) {
            // The row leaves the layout and the card at once, while the object itself lives on
            // until the event loop deletes it.
            _rows->removeWidget(w);
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();  // its button may be the one that led here
        }
    // After step i the positions 0 to i are final. If X is new before B and C, its index is -1 and
    // it goes in at 0; B and C are then already at 1 and 2 and are not moved.
    for (int i = 0; i < static_cast<int>(next.size()); ++i)
        if (_rows->indexOf(next[i].second) != i) {
            _rows->removeWidget(next[i].second);
            _rows->insertWidget(i, next[i].second);
            // Must follow the insert, which gives a new row its parent; shown without one, it
            // would open as a window of its own.
            next[i].second->show();
        }
    // Done before the early return below, so that no pointer to a dropped row is left for the next
    // rebuild.
    _rowOf = std::move(next);
    // Nothing due: the card takes no space at all.
    setVisible(!_items.empty());
    if (_items.empty()) {
        _header->clear();
        return;
    }
    _header->setText(QStringLiteral("💊 ") + zelvori::tr("wk.meds_due", "Medikamente heute") + QStringLiteral(" (") +
                     QString::number(_items.size()) + QStringLiteral(")"));
}

// The row has no parent until rebuild inserts it.
QWidget* MedsDueCard::_row(const dashboard::PlanItem& item) {
    // Counts rows built, not rows reused.
    ++_rowsMade;
    // The theme shown now: after a change of it the card's own palette follows only later.
    const ZelvColors& c = ZelvColors::of();
    auto* row = new MedRow;
    row->setObjectName(QStringLiteral("medsDueRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel((item.time.empty() ? QString() : qs(item.time) + QStringLiteral("  ")) + qs(item.title));
    title->setObjectName(QStringLiteral("rowTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (!item.detail.empty()) {
        auto* sub = new QLabel(qs(item.detail));
        sub->setObjectName(QStringLiteral("rowSubtitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    auto* given = styledButton(zelvori::tr("dash.given", "Gegeben"), kFilled);
    given->setObjectName(QStringLiteral("givenButton"));
    // The item is copied into the handler. A reused row thus acts on the item it was made from,
    // which is sound because its key still matches.
    connect(given, &QPushButton::clicked, this, [this, item] {
        auto t = confirmPlannedGive(this, _repo.data(), _membership, item);
        Q_UNUSED(t);
    });
    h->addWidget(given);
    if (item.dogId && !item.dogId->empty()) {
        row->setCursor(Qt::PointingHandCursor);
        // The name is looked up at the tap, so a dog renamed since the row was made opens under
        // its current name.
        row->onTap = [this, dogId = *item.dogId] {
            if (!_repo) return;
            Doc args = Doc::object();
            args["dogId"] = dogId;
            openPage(this, "DogDetailScreen", *_repo, args, qs(_repo->nameOf(dogId)));
        };
    }
    return row;
}

}  // namespace zelvori::screens
