/*
 * Builds the dashboard's sections as SectionSpec values: title, colour, badge count, rows and
 * whether the section starts open. A role is turned into a list of section ids, dashSection picks
 * the builder for an id, and the builder reads the repository and the snapshot in the context it
 * is given. Rows go through DashKeptRows, which compares signatures, so whatever a row shows or
 * its tap uses has to be part of its signature. Tap handlers outlive the build and therefore hold
 * copies of ids and plain pointers to the page and repository. sectionReads states which
 * collections a section depends on and has to change together with the builders.
 */
#include "screens/dashboard/dash_sections.h"

#include "screens/dashboard/dash_docs.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "dashboard/dash_state.h"
#include "dashboard/dayplan.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "equipment/equipment_model.h"
#include "equipment/stock.h"
#include "handover/handover.h"
#include "screens/common/kept_rows.h"
#include "screens/common/page_registry.h"
#include "screens/backup/backup_warning.h"
#include "screens/handover/handover_screen.h"
#include "screens/health/care_day_items.h"
#include "screens/health/med_due_card.h"
#include "staff/availability.h"
#include "training/prep_list.h"
#include "training/tour_members.h"
#include "work/messages.h"
#include "work/tasks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Reads one value as text. A document that is no object, a missing key and a null all give an
// empty string, so callers test for empty and cannot tell these cases apart.
std::string field(const Doc& doc, const char* key) {
    if (!doc.is_object()) return {};
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return {};
    return asText(*it);
}

// A row whose leading mark is a text (an emoji) instead of an icon.
DashRow* markRow(const QString& mark, const QString& title, const QString& subtitle = {},
                 std::function<void()> onTap = {}, int markSize = 16) {
    return new DashRow(mark, markSize, title, subtitle, std::move(onTap));
}

// A row led by a filled circle in `colour`.
DashRow* dotRow(const QColor& colour, const QString& title, const QString& subtitle, std::function<void()> onTap) {
    // The row is created with an empty icon name and the dot is painted into its icon label
    // afterwards. A row without a label named rowIcon is returned without a dot.
    auto* r = new DashRow("", title, subtitle, std::move(onTap));
    if (auto* ic = r->findChild<QLabel*>(QStringLiteral("rowIcon"))) {
        const qreal dpr = r->devicePixelRatioF();
        // The pixmap is sized in device pixels and then given the ratio, so drawing stays in
        // logical units: at a ratio of 2 it is 40 x 40 pixels, yet the circle is still placed on a
        // 20 x 20 area, 12 wide with a margin of 4 on all sides.
        QPixmap pm(QSize(20, 20) * dpr);
        pm.setDevicePixelRatio(dpr);
        // A new pixmap has undefined content; without this fill the corners around the circle
        // could show garbage.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(4, 4, 12, 12));
        // The painter has to let go of the pixmap before the label takes it.
        p.end();
        ic->setPixmap(pm);
        // The colour is also kept as a property, since it cannot be read back easily from the
        // painted pixmap.
        ic->setProperty("dotColour", colour);
    }
    return r;
}

// Puts a widget at the right end of a row, centred vertically. It relies on the row having a
// horizontal layout, which then makes the row the widget's parent; with another layout nothing is
// added.
void addTrailing(DashRow* row, QWidget* w) {
    if (auto* h = qobject_cast<QHBoxLayout*>(row->layout())) h->addWidget(w, 0, Qt::AlignVCenter);
}

// The rows of one section as it is built: a row whose signature (everything
// it shows and what a tap on it opens) was shown last time keeps its widget.
class DashKeptRows {
public:
    // With a null list nothing is kept and add() builds a fresh widget on each call.
    explicit DashKeptRows(KeptRows* kept) : _kept(kept) {}
    // Returns the widget for a signature, calling on `make` for a new one. The callers' lambdas
    // capture loop variables by reference, so `make` must not be stored beyond this call.
    QWidget* add(std::string sig, const std::function<QWidget*()>& make) {
        if (!_kept) return make();
        // Equal rows are told apart by their place among their equals.
        const std::string key = sig + '#' + std::to_string(_seen[sig]++);
        const std::size_t n = _kept->rows().size();
        _kept->add(key, std::move(sig), make);
        // The widget is taken from the end of the list only if the list grew by this call;
        // otherwise the last entry would belong to an earlier row.
        return _kept->rows().size() > n ? _kept->rows().back().first : nullptr;
    }

private:
    KeptRows* _kept;
    // Counts start at zero for each build, so a new DashKeptRows is needed per build: equal rows
    // in the same order then get the same keys as last time.
    std::map<std::string, int> _seen;
};

// Joins the fields of a plan item that a row shows or its handlers use. The missing optionals
// become "\x1e" so that "no dog" differs from an empty dog id. A field that starts to influence
// the row has to be added here, or a kept row goes on showing the old state.
std::string planItemSig(const dashboard::PlanItem& item) {
    RowSig sig;
    sig << item.time << item.icon << item.title << item.dogId.value_or("\x1e") << item.done << item.detail << item.kind
        << item.careId.value_or("\x1e") << item.id.value_or("\x1e") << item.canGive << item.assignee << item.assigneeName
        << item.voided;
    return std::move(sig).str();
}

// A member's name for a uid: the name stored beside it, else the member list's,
// else the directory's; `fallback` when none knows it.
std::string memberNameFor(const DashContext& ctx, const std::string& uid, const std::string& stored,
                          const std::string& fallback) {
    if (!stored.empty()) return stored;
    if (uid.empty()) return fallback;
    const MemberNames members = tourMembersStart(ctx.repo.membership(), ctx.repo.uid(), "");
    static const DirectoryNames noDirectory;
    const std::string name = work::nameOfUid(uid, "", members, ctx.directory ? *ctx.directory : noDirectory);
    // Getting the uid itself back means that no name was found. It is replaced by the fallback so
    // that a raw id does not appear on the dashboard.
    return name == uid ? fallback : name;
}

// The session's membership wins whenever there is a session, even if it is empty; the repository's
// is used only without a session.
std::optional<Membership> membershipOf(const DashContext& ctx) {
    if (ctx.session) return ctx.session->membership();
    return ctx.repo.membership();
}

// --- day plan

QWidget* dayNav(const DashContext& ctx) {
    // Builds the bar for paging through the days. The buttons set a fixed offset worked out now,
    // not a step from the current one: built at offset 0, "back" sets -1 and "next" sets 1. The
    // bar must therefore be rebuilt when the offset changes, which its signature in dayPlanSection
    // takes care of.
    auto* w = new QWidget();
    w->setObjectName(QStringLiteral("dayNav"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 4);
    const auto& c = ZelvColors::of(ctx.page);
    const int offset = ctx.snap.offset;
    auto* prev = new QToolButton(w);
    prev->setObjectName(QStringLiteral("prevDay"));
    prev->setIcon(zelvIcon("back", c.text, 18));
    prev->setToolTip(zelvori::tr("dash.prev_day", "Vorheriger Tag"));
    prev->setAutoRaise(true);
    QObject::connect(prev, &QToolButton::clicked, [offset] { dashboard::dashDay().set(offset - 1); });
    h->addWidget(prev);
    const QString shown = qs(ctx.snap.days.shownLabel);
    auto* label = new QLabel(offset == 0 ? zelvori::tr("dash.today_label", "Heute") + QStringLiteral(" – ") + shown : shown, w);
    label->setObjectName(QStringLiteral("dayLabel"));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    h->addWidget(label, 1);
    // The way back to today is offered only while another day is shown.
    if (offset != 0) {
        auto* today = new QPushButton(zelvori::tr("dash.today_label", "Heute"), w);
        today->setObjectName(QStringLiteral("todayButton"));
        today->setFlat(true);
        QObject::connect(today, &QPushButton::clicked, [] { dashboard::dashDay().set(0); });
        h->addWidget(today);
    }
    auto* next = new QToolButton(w);
    next->setObjectName(QStringLiteral("nextDay"));
    next->setIcon(zelvIcon("chevron", c.text, 18));
    next->setToolTip(zelvori::tr("dash.next_day", "Nächster Tag"));
    next->setAutoRaise(true);
    QObject::connect(next, &QToolButton::clicked, [offset] { dashboard::dashDay().set(offset + 1); });
    h->addWidget(next);
    return w;
}

// Opens what a plan item stands for. The dog comes first: a training with a dog id opens the dog's
// page, and only one without a dog goes to the training itself. Tasks are the exception and open
// as tasks even when they name a dog. Other kinds without a dog do nothing, so dayPlanSection
// gives them no tap.
void openPlanItem(QWidget* page, DogRepository& repo, const std::string& shownDay, const dashboard::PlanItem& item) {
    const std::string id = item.id.value_or("");
    if (item.dogId && !item.dogId->empty() && item.kind != "task") {
        openPage(page, "DogDetailScreen", repo, Doc{{"dogId", *item.dogId}}, qs(repo.nameOf(*item.dogId)));
        return;
    }
    if (item.kind == "task" || item.kind == "training") {
        // Tasks and trainings take the same route as a line of the handover, so a target and an id
        // are all that is filled in.
        handover::HandoverLine line;
        line.target = item.kind == "task" ? "tasks" : "training";
        line.id = id;
        openHandoverTarget(page, repo, line);
    } else if (item.kind == "event") {
        Doc args{{"openId", id}, {"day", shownDay}};
        openPage(page, "CalendarScreen", repo, args, zelvori::tr("nav.calendar", "Kalender"));
    }
}

QString syncLine(const DogRepository& repo) {
    const auto n = static_cast<long long>(repo.pending());
    // Offline is tested first, so the offline text also appears with a count of 0; "all synced" is
    // shown only while online with nothing pending.
    if (repo.offline())
        return zelvori::trCount("dash.offline_pending", n, "Offline – {n} Änderung(en) werden später gesendet");
    if (n < 1) return zelvori::tr("dash.all_synced", "Alles synchron");
    return zelvori::trCount("dash.pending_changes", n, "{n} Änderung(en) ausstehend");
}

SectionSpec dayPlanSection(const DashContext& ctx) {
    const auto& c = ZelvColors::of(ctx.page);
    DogRepository& repo = ctx.repo;
    const bool today = ctx.snap.offset == 0;
    const std::string& day = ctx.snap.days.shownDay;
    SectionSpec s;
    s.id = "dayplan";
    s.icon = "event";
    s.title = today ? zelvori::tr("dash.today_plan", "Tagesplan heute") : zelvori::tr("dash.day", "Tag") + QLatin1Char(' ') + qs(ctx.snap.days.shownLabel);
    s.emptyText = today ? zelvori::tr("dash.nothing_today", "Heute steht nichts an.") : zelvori::tr("dash.no_events", "Keine Einträge an diesem Tag.");
    DashKeptRows foot(ctx.foot);
    RowSig navSig;
    // The arrows are painted in the text colour, so the colour belongs to the signature; otherwise
    // a change of theme would leave arrows in the old colour.
    navSig << "nav" << ctx.snap.offset << ctx.snap.days.shownLabel << ZelvColors::of(ctx.page).text.name();
    s.header = foot.add(std::move(navSig), [&ctx] { return dayNav(ctx); });

    const auto nameOf = [&repo](const std::string& id) { return repo.nameOf(id); };
    std::vector<dashboard::PlanItem> items;
    // Both branches yield the same kind of list. With ctx.docs the care items and the selected
    // documents are taken from what is already prepared; without it the plan is worked out from
    // the whole collections.
    if (ctx.docs) {
        // The day's care items are kept for the repository; the rest is read here and merged in the plan's order.
        static const DocMap none;
        items = (today ? CareDayItems::of(repo) : CareDayItems::ofOtherDay(repo)).items(day);
        const DashDocs::Source src = [&repo](const std::string& c) -> const DocMap& { return repo.collection(c); };
        // Care, medLog and pending gives are passed empty on purpose: the care items were fetched
        // above and would otherwise appear twice.
        auto rest = dashboard::dayPlan(none, day, nameOf, ctx.docs->withIds(src, DashDocs::planEvents), today, none, {},
                                       ctx.docs->withIds(src, DashDocs::planTasks), ctx.docs->withIds(src, DashDocs::planTrainings));
        items.insert(items.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
        // Times are compared as text, which works for zero-padded hours: "09:30" comes before
        // "10:00". An empty time sorts first. The sort is stable, so at equal times care items
        // stay ahead of events, tasks and trainings.
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    } else {
        items = dashboard::dayPlan(repo.collection("care"), day, nameOf, handover::withIds(repo.collection("events")), today,
                                   repo.collection("medLog"), repo.pendingGiveKeys(), handover::withIds(repo.collection("tasks")),
                                   handover::withIds(repo.collection("trainings")));
    }

    bool givable = false;
    const bool privileged = isManager(ctx.snap.role) || ctx.snap.role == Role::vet;
    const auto membership = membershipOf(ctx);
    // Stands for "no membership", so that it differs from a membership whose fields are empty.
    std::string membershipSig = "\x1e";
    if (membership) {
        // The click handler of the "given" button holds a copy of the membership. Putting role,
        // active state, name and permissions into the row's signature rebuilds the row when they
        // change, so that a kept button does not go on using the old copy.
        RowSig m;
        m << static_cast<int>(membership->role) << membership->active << membership->name;
        for (const auto& perm : membership->perms) m << perm;
        membershipSig = std::move(m).str();
    }
    DashKeptRows rows(ctx.rows);
    for (const auto& item : items) {
        // The badge counts open items only, while done ones keep their row: three items with one
        // done give three rows and a badge of 2.
        if (!item.done) ++s.count;
        givable = givable || item.canGive;
        RowSig sig;
        // Besides the item itself, the row depends on the day handed to its tap, on whether a
        // voided item may show the button, on the membership and on the colour of done titles.
        sig << "plan" << planItemSig(item) << day << privileged << membershipSig << c.muted.name();
        s.rows.push_back(rows.add(std::move(sig), [&] {
        QString title = item.time.empty() ? qs(item.title) : qs(item.time) + QStringLiteral("  ") + qs(item.title);
        // These conditions mirror openPlanItem. A kind that is handled there has to be named here
        // too, or its row cannot be tapped.
        const bool hasTap = (item.dogId && !item.dogId->empty()) || item.kind == "task" || item.kind == "training" ||
                            item.kind == "event";
        std::function<void()> tap;
        if (hasTap) {
            // The tap runs long after this function has returned, so it takes pointers and copies
            // instead of references to locals. Page and repository have to outlive the row.
            DogRepository* r = &repo;
            QWidget* page = ctx.page;
            tap = [r, page, day, item] { openPlanItem(page, *r, day, item); };
        }
        auto* row = markRow(qs(item.icon), title, qs(item.detail), tap, 20);
        row->setProperty("planKind", qs(item.kind));
        if (item.done) {
            QFont f = row->titleLabel()->font();
            f.setStrikeOut(true);
            row->titleLabel()->setFont(f);
            row->titleLabel()->setStyleSheet(QStringLiteral("color:%1").arg(c.muted.name()));
        }
        // A voided item offers the button to managers and vets only; for other roles it stays a
        // plain row.
        if (item.canGive && (!item.voided || privileged)) {
            auto* given = styledButton(zelvori::tr("dash.given", "Gegeben"), kFilled);
            given->setObjectName(QStringLiteral("givenButton"));
            // The repository may be gone by the time the button is pressed; the QPointer turns
            // null then and the click does nothing.
            QPointer<DogRepository> rp(&repo);
            QWidget* page = ctx.page;
            // Naming the button as context ends the connection together with it.
            QObject::connect(given, &QPushButton::clicked, given, [rp, page, membership, item] {
                if (!rp) return;
                auto t = confirmPlannedGive(page, rp.data(), membership, item);
                Q_UNUSED(t);
            });
            addTrailing(row, given);
        }
        return row;
        }));
    }
    // One item that can be given is enough to turn the whole section yellow.
    s.colour = givable ? QColor::fromRgba(kYellow) : c.accent;
    // This looks at the items and not at the badge: a day on which everything is done has a count
    // of 0 and still starts open.
    s.openAtStart = !items.empty();

    // Today's safety lines stand below the items, or below the empty text on a
    // quiet day: a missing backup matters most when everything else is done.
    if (today && ctx.session) {
        ScreenArgs args;
        args.session = ctx.session;
        args.repo = &repo;
        args.params = Doc{{"hideWhenDone", true}};
        // The card is added only if a screen is registered under this name.
        if (hasFeatureScreen("DpaCard")) {
            QWidget* dpa = buildFeatureScreen("DpaCard", args, {});
            s.openAtStart = s.openAtStart || !dpa->isHidden();
            s.footRows.push_back(dpa);
        }
        Session* session = ctx.session;
        QWidget* page = ctx.page;
        // The callback asks the session for its repository when it runs, so the settings page gets
        // the one that is current at the tap and not the one from this build.
        auto* backup = new BackupWarning(*session, [session, page] {
            ScreenArgs a;
            a.session = session;
            a.repo = session->repo();
            a.back = true;
            a.title = zelvori::tr("nav.backup", "Einstellungen");
            pushPage(page, buildFeatureScreen("BackupBlock", a, a.title));
        });
        // An overdue backup opens the section even on a day without items.
        s.openAtStart = s.openAtStart || backup->overdue();
        s.footRows.push_back(backup);
    }
    if (today) {
        // The sync line changes with every notification; it is set below, so the row itself stays.
        auto* close = static_cast<DashRow*>(foot.add("close", [&repo] {
            auto* close = markRow(QStringLiteral("🔄"), zelvori::tr("dash.close_day", "Tagesabschluss: alles synchronisieren"),
                                  syncLine(repo));
            close->setObjectName(QStringLiteral("dayCloseRow"));
            auto* sync = styledButton(zelvori::tr("btn.sync_short", "Sync"), kOutlined);
            sync->setObjectName(QStringLiteral("syncButton"));
            QPointer<DogRepository> rp(&repo);
            QObject::connect(sync, &QPushButton::clicked, sync, [rp] {
                if (!rp) return;
                auto t = rp->sync(true);
                Q_UNUSED(t);
            });
            addTrailing(close, sync);
            return close;
        }));
        // A kept row still shows the line from the previous build, so it is brought up to date
        // here. A row that was just made has the current text already, and an unchanged text is
        // not set again.
        if (const QString line = syncLine(repo); close->subtitleLabel() && close->subtitleLabel()->text() != line)
            close->subtitleLabel()->setText(line);
        s.footRows.push_back(close);
    }
    return s;
}

// --- preparation

SectionSpec prepSection(const DashContext& ctx, const DocList& plans) {
    DogRepository& repo = ctx.repo;
    const std::string& day = ctx.snap.days.shownDay;
    SectionSpec s;
    s.id = "prep";
    s.icon = "pets";
    s.title = ctx.snap.role == Role::guide ? zelvori::tr("dash.my_tours_dogs", "Meine Touren: Hunde")
                                           : zelvori::tr("dash.prep_teams", "Teams vorbereiten");
    s.colour = ZelvColors::of(ctx.page).accent;
    s.count = static_cast<int>(plans.size());
    s.openAtStart = true;
    const DocMap& equipment = repo.collection("equipment");
    DashKeptRows rows(ctx.rows);
    for (const auto& [id, plan] : plans) {
        // The lines hold what the tile says about dogs and equipment in the plan's current phase.
        // They end up in the subtitle and with it in the signature, so a renamed dog leads to a
        // new tile although the plan is the same.
        const QStringList lines = training::prepTileLines(plan, training::prepPhase(plan, day), equipment,
                                                          [&repo](const std::string& dogId) { return qs(repo.nameOf(dogId)); });
        QWidget* page = ctx.page;
        DogRepository* r = &repo;
        // The plans belong to the caller and are gone after the build; the tap needs its own copy
        // of the id.
        const std::string planId = id;
        const QString title = training::prepTileTitle(plan);
        const QString sub = lines.join(QLatin1Char('\n'));
        RowSig sig;
        sig << "prep" << title << sub << planId;
        s.rows.push_back(rows.add(std::move(sig), [&] {
            return tile("team_dogs", title, sub, [r, page, planId] {
                handover::HandoverLine line;
                line.target = "training";
                line.id = planId;
                openHandoverTarget(page, *r, line);
            });
        }));
    }
    return s;
}

// --- handover

SectionSpec handoverSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    SectionSpec s;
    s.id = "handover";
    s.icon = "swap";
    s.title = zelvori::tr("nav.handover", "Übergabe");
    s.colour = ZelvColors::of(ctx.page).accent2;
    s.emptyText = zelvori::tr("dash.handover_none", "Keine Übergabe-Notizen.");

    const auto nameOf = [&repo](const std::string& id) { return repo.nameOf(id); };
    const DashDocs::Source src = [&repo](const std::string& c) -> const DocMap& { return repo.collection(c); };
    std::vector<dashboard::SinceEvent> events;
    // The prepared documents replace full copies of the collections. In both cases sinceEvents
    // gets today and yesterday from the snapshot, so the section does not follow the day being
    // paged to.
    if (ctx.docs) {
        events = dashboard::sinceEvents(ctx.docs->docs(src, DashDocs::sinceCare), nameOf, ctx.docs->docs(src, DashDocs::recentGives),
                                        ctx.docs->list(src, DashDocs::sinceObservations), ctx.docs->list(src, DashDocs::sinceTasks),
                                        ctx.snap.days.today, ctx.docs->list(src, DashDocs::sinceTrainings), ctx.snap.days.yesterday);
    } else {
        std::vector<Doc> observations, tasks, trainings;
        for (const auto& [id, d] : repo.collection("observations")) observations.push_back(d);
        for (const auto& [id, d] : repo.collection("tasks")) tasks.push_back(d);
        for (const auto& [id, d] : repo.collection("trainings")) trainings.push_back(d);
        events = dashboard::sinceEvents(repo.collection("care"), nameOf, repo.collection("medLog"), observations, tasks,
                                        ctx.snap.days.today, trainings, ctx.snap.days.yesterday);
    }

    DocList notes;
    // Only a note whose "resolved" is exactly true is dropped. A missing value, false or a text
    // leaves the note in the list.
    for (const auto& [id, n] : repo.collection("notes"))
        if (!(n.is_object() && n.value("resolved", Doc()) == Doc(true))) notes.emplace_back(id, n);
    // Newest first, comparing "at" as text. Notes without a time have an empty text and end up
    // last.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return field(a.second, "at") > field(b.second, "at"); });
    // Hands over the lights that the snapshot already holds, so they need not be worked out again
    // for the count.
    const KnownLight known = [&ctx](const std::string& id) { return ctx.snap.lightOf(id); };
    // Only the number of lines matters here. With prepared documents it is counted from them;
    // otherwise the whole handover is built just for its size. Both ways have to agree, as the
    // number is part of the badge.
    const std::size_t lines = ctx.docs ? handoverLineCount(repo, ctx.snap.now, known, ctx.docs->list(src, DashDocs::recentGives),
                                                           ctx.docs->withIds(src, DashDocs::openTasks),
                                                           ctx.docs->withIds(src, DashDocs::todayTrainings))
                                       : handoverFor(repo, ctx.snap.now, known).size();
    // The badge covers everything, not just the visible rows. With 5 events, 2 notes and 4 lines
    // it shows 11, while the rows are 3 events, "2 weitere", 2 notes and the tile for the full
    // handover.
    s.count = static_cast<int>(notes.size() + events.size() + lines);
    s.openAtStart = s.count > 0;

    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    for (std::size_t i = 0; i < events.size() && i < 3; ++i) {
        const auto& e = events[i];
        // Any date other than today is labelled as yesterday, which relies on sinceEvents
        // returning entries of these two days only.
        const QString when = e.date == ctx.snap.days.today ? zelvori::tr("dash.today_label", "Heute")
                                                           : zelvori::tr("dash.yesterday", "Gestern");
        // An event without a dog keeps an empty function and so has no page to open.
        std::function<void()> tap;
        if (e.dogId && !e.dogId->empty()) {
            const std::string dogId = *e.dogId;
            tap = [r, page, dogId] {
                Doc args{{"dogId", dogId}};
                openPage(page, "DogDetailScreen", *r, args, qs(r->nameOf(dogId)));
            };
        }
        const QString sub = zelvori::tr("dash.since", "Seit gestern") + QStringLiteral(" · ") + when;
        RowSig sig;
        sig << "since" << e.icon << e.title << sub << e.dogId.value_or("\x1e");
        s.rows.push_back(rows.add(std::move(sig), [&] { return markRow(qs(e.icon), qs(e.title), sub, tap); }));
    }
    if (events.size() > 3) {
        const QString more = zelvori::trCount("dash.events_more", static_cast<long long>(events.size() - 3), "{n} weitere");
        s.rows.push_back(rows.add(std::move(RowSig() << "more" << more).str(), [&] { return tile("list", more); }));
    }
    const auto openHandover = [r, page] {
        openPage(page, "HandoverScreen", *r, Doc::object(), zelvori::tr("nav.handover", "Übergabe"));
    };
    // At most five notes are listed. The signature needs no note id because all of them open the
    // same page; two notes with the same text are told apart by their running number.
    for (std::size_t i = 0; i < notes.size() && i < 5; ++i) {
        const Doc& n = notes[i].second;
        const std::string dogId = field(n, "dogId");
        const QString text = qs(field(n, "text"));
        const QString dog = dogId.empty() ? QString() : qs(repo.nameOf(dogId));
        s.rows.push_back(rows.add(std::move(RowSig() << "note" << text << dog).str(), [&] { return tile("note", text, dog, openHandover); }));
    }
    // The tile depends on the handover lines alone: with notes or events but no lines it is left
    // out, although the number it would show is the full count.
    if (lines > 0) {
        // The same number as the section's badge: one count for the handover.
        const QString all = zelvori::tr("dash.handover_all", "Gesamte Übergabe öffnen") + QStringLiteral(" (") +
                            QString::number(s.count) + QLatin1Char(')');
        s.rows.push_back(rows.add(std::move(RowSig() << "all" << all).str(), [&] { return tile("swap", all, {}, openHandover); }));
    }
    return s;
}

// --- tasks

SectionSpec tasksSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    const bool manager = isManager(ctx.snap.role);
    SectionSpec s;
    s.id = "tasks";
    s.icon = "checklist";
    s.title = work::ownTasksTitle(manager);
    s.colour = ZelvColors::of(ctx.page).accent2;
    s.emptyText = zelvori::tr("dash.empty_tasks", "Keine offenen Aufgaben.");

    std::vector<std::pair<std::string, std::pair<std::string, Doc>>> list;  // sort key, (id, task)
    const DashDocs::Source src = [&repo](const std::string& c) -> const DocMap& { return repo.collection(c); };
    // The selection is held in a const variable so that both sides of the conditional in the loop
    // are const maps; the loop then runs over the chosen map without copying the whole collection.
    const DocMap open = ctx.docs ? ctx.docs->docs(src, DashDocs::openTasks) : DocMap();
    for (const auto& [id, t] : ctx.docs ? open : repo.collection("tasks")) {
        if (!work::isOwnOpenTask(t, manager, repo.uid())) continue;
        const std::string due = t.is_object() && t.contains("due") ? staff::parseDay(t["due"]) : std::string();
        // Tasks due on the shown day are left out here, as the day plan is built from the tasks
        // for that day. Paging to another day therefore changes this list as well.
        if (!due.empty() && due == ctx.snap.days.shownDay) continue;
        // Tasks without a due day, or with one that cannot be parsed, get "9999" as key, which as
        // text sorts after a day such as "2031-05-02" and puts them at the end.
        list.push_back({due.empty() ? std::string("9999") : due, {id, t}});
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s.count = static_cast<int>(list.size());
    s.openAtStart = s.count > 0;
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    // Eight rows at most; the badge still counts the whole list. With 11 tasks the closing tile
    // names the remaining 3.
    for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
        const auto& [id, t] = list[i].second;
        QStringList parts;
        if (manager) {
            const std::string who = memberNameFor(ctx, field(t, "assignee"), field(t, "assigneeName"), "");
            if (!who.empty()) parts << qs(who);
        }
        if (!field(t, "dogName").empty()) parts << qs(field(t, "dogName"));
        const std::string dueText = field(t, "due");
        if (!dueText.empty()) {
            // A non-empty dueText means that the task has a "due" value, so the lookup finds it.
            // If it cannot be read as a day, the stored text is shown as it is.
            const std::string day = staff::parseDay(t["due"]);
            parts << zelvori::tr("dogd.due", "fällig {d}", Doc{{"d", day.empty() ? dueText : staff::fmtDay(day)}});
        }
        const std::string taskId = id;
        const QString title = qs(field(t, "title"));
        const QString sub = parts.join(QStringLiteral(" · "));
        s.rows.push_back(rows.add(std::move(RowSig() << "task" << title << sub << taskId).str(), [&] {
            return tile("task_alt", title, sub, [r, page, taskId] {
                handover::HandoverLine line;
                line.target = "tasks";
                line.id = taskId;
                openHandoverTarget(page, *r, line);
            });
        }));
    }
    if (list.size() > 8) {
        const QString more = zelvori::trCount("tsk.more", static_cast<long long>(list.size() - 8), "{n} weitere unter Mehr → Aufgaben");
        s.rows.push_back(rows.add(std::move(RowSig() << "more" << more).str(), [&] { return tile("list", more); }));
    }
    return s;
}

// --- next seven days

SectionSpec eventsSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    SectionSpec s;
    s.id = "events";
    s.icon = "date_range";
    s.title = zelvori::tr("dash.next7", "Nächste 7 Tage");
    s.colour = ZelvColors::of(ctx.page).accent2;
    s.emptyText = zelvori::tr("dash.next7_none", "Keine weiteren Termine in den nächsten 7 Tagen.");
    const std::string& today = ctx.snap.days.today;
    std::vector<std::pair<std::string, std::pair<std::string, Doc>>> list;
    for (const auto& [id, e] : repo.collection("events")) {
        const std::string date = field(e, "date");
        // Dates are compared as text. Today itself is excluded and weekEnd is included: with today
        // at 2031-03-10 and weekEnd at 2031-03-17, the 11th and the 17th are listed, the 10th and
        // the 18th are not. An event that began earlier and is still running is left out too.
        if (date.empty() || date <= today || date > ctx.snap.days.weekEnd) continue;
        const std::string endText = field(e, "dateEnd");
        // The start lies after today at this point, so this drops only entries whose end date is
        // before today.
        if ((endText.empty() ? date : endText) < today) continue;
        // The key joins date and time. An event without a time has just "2031-03-12 " and sorts
        // ahead of "2031-03-12 09:00" on the same day.
        list.push_back({date + " " + field(e, "time"), {id, e}});
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    s.count = static_cast<int>(list.size());
    s.openAtStart = s.count > 0;
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    // Six rows are shown without a tile for the rest; further events appear only in the badge.
    for (std::size_t i = 0; i < list.size() && i < 6; ++i) {
        const auto& [id, e] = list[i].second;
        const std::string date = field(e, "date");
        const std::string parsed = staff::parseDay(e["date"]);
        QStringList parts;
        parts << qs(parsed.empty() ? date : staff::fmtDay(parsed));
        if (!field(e, "time").empty()) parts << qs(field(e, "time"));
        const std::string eventId = id;
        const QString title = qs(field(e, "title"));
        const QString sub = parts.join(QLatin1Char(' '));
        // The date is listed in its stored form as well, because the tap passes that form to the
        // calendar while the subtitle holds the formatted one.
        s.rows.push_back(rows.add(std::move(RowSig() << "event" << title << sub << eventId << date).str(), [&] {
            return tile("event", title, sub, [r, page, eventId, date] {
                Doc args{{"openId", eventId}, {"day", date}};
                openPage(page, "CalendarScreen", *r, args, zelvori::tr("nav.calendar", "Kalender"));
            });
        }));
    }
    return s;
}

// --- kennel state

SectionSpec dogsSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    SectionSpec s;
    s.id = "dogs";
    s.icon = "pets";
    s.title = zelvori::tr("dash.dogs_action", "Hunde mit Handlungsbedarf");
    s.emptyText = zelvori::tr("dash.empty_dogs_ok", "Alle aktiven Hunde sind einsatzbereit.");
    // Points into the snapshot's lights instead of copying the results, so the snapshot must not
    // change while the list is in use.
    std::vector<const std::pair<std::string, health::AmpelResult>*> listed;
    // Two passes put the red dogs before the yellow ones and keep the snapshot's order within a
    // level. The check for red below relies on this and looks at the first entry only.
    for (auto level : {health::Ampel::red, health::Ampel::yellow})
        for (const auto& entry : ctx.snap.lights)
            if (entry.second.level == level) listed.push_back(&entry);
    s.count = static_cast<int>(listed.size());
    const bool anyRed = !listed.empty() && listed.front()->second.level == health::Ampel::red;
    s.colour = QColor::fromRgba(anyRed ? kRed : kYellow);
    // The section starts open for one to ten dogs. With none, or from 11 on, it starts closed; the
    // badge still gives the number.
    s.openAtStart = s.count >= 1 && s.count <= 10;
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    for (std::size_t i = 0; i < listed.size() && i < 15; ++i) {
        const auto& [dogId, light] = *listed[i];
        QStringList texts;
        for (const auto& t : light.texts) texts << t;
        const auto& dogs = repo.dogs();
        const auto it = dogs.find(dogId);
        // A dog that has a light but is not in the repository's list gets an empty title instead
        // of being skipped, so that rows and count match.
        const QString name = it != dogs.end() ? qs(field(it->second, "name")) : QString();
        const std::string id = dogId;
        const QColor colour = levelColor(light.level);
        const QString sub = texts.join(QLatin1Char('\n'));
        // The colour is part of the signature: a dog that goes from yellow to red with the same
        // texts still gets a new dot.
        s.rows.push_back(rows.add(std::move(RowSig() << "dog" << colour.name() << name << sub << id).str(), [&] {
            return dotRow(colour, name, sub, [r, page, id] {
                Doc args{{"dogId", id}};
                openPage(page, "DogDetailScreen", *r, args, qs(r->nameOf(id)));
            });
        }));
    }
    if (listed.size() > 15) {
        const QString more = zelvori::trCount("dash.dogs_more", static_cast<long long>(listed.size() - 15), "{n} weitere in der Hundeliste");
        s.rows.push_back(rows.add(std::move(RowSig() << "more" << more).str(), [&] { return tile("list", more); }));
    }
    return s;
}

// Returns nothing if no dog is in heat, so the section disappears instead of showing an empty
// text. Who counts and on which day is worked out by heatDogs from the care entries, the current
// time and the configured heatDays.
std::optional<SectionSpec> heatSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    const auto list = dashboard::heatDogs(
        repo.dogs(), [&repo](const std::string& id) { return repo.forDogRefs("care", id); }, ctx.snap.now, repo.cfg().heatDays);
    if (list.empty()) return std::nullopt;
    SectionSpec s;
    s.id = "heat";
    s.icon = "local_florist";
    s.title = zelvori::tr("dash.heat_bitches", "Läufige Hündinnen");
    s.colour = ZelvColors::of(ctx.page).danger;
    s.count = static_cast<int>(list.size());
    s.openAtStart = true;
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    for (const auto& h : list) {
        const std::string id = h.id;
        const QString name = qs(repo.nameOf(id));
        const QString sub = zelvori::tr("heat.day", "Läufigkeit (Tag {n})", Doc{{"n", h.day}});
        // The subtitle contains the day number, so a row is made anew when the number moves on.
        s.rows.push_back(rows.add(std::move(RowSig() << "heat" << name << sub << id).str(), [&] {
            return markRow(QStringLiteral("❤"), name, sub, [r, page, id] {
                Doc args{{"dogId", id}};
                openPage(page, "DogDetailScreen", *r, args, qs(r->nameOf(id)));
            });
        }));
    }
    return s;
}

// An empty status stays empty and is left out of the row. An unknown one, say "lost", is looked up
// as "eq.st.lost" with the raw word as its fallback text.
QString eqStatusText(const std::string& status) {
    if (status == "ready") return zelvori::tr("eq.st.ready", "Einsatzbereit");
    if (status == "in_use") return zelvori::tr("eq.st.in_use", "Im Einsatz");
    if (status == "needs_repair") return zelvori::tr("eq.st.needs_repair", "Reparatur nötig");
    if (status == "out") return zelvori::tr("eq.st.out", "Außer Betrieb");
    if (status.empty()) return {};
    return zelvori::tr("eq.st." + status, status);
}

// Lists equipment whose level is 1 or higher, the worst first. The number in the empty text is the
// size of the whole collection.
SectionSpec equipmentSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    const DocMap& all = repo.collection("equipment");
    SectionSpec s;
    s.id = "equipment";
    s.icon = "inventory";
    s.title = zelvori::tr("dash.equip_problem", "Equipment mit Problem");
    s.emptyText = zelvori::trCount("dash.empty_eq_ok", static_cast<long long>(all.size()),
                                   "Alles Equipment ist einsatzbereit ({n} Einträge).");
    // Holds pointers into the repository's collection, which therefore must stay unchanged until
    // the rows are built.
    std::vector<std::pair<int, std::pair<std::string, const Doc*>>> list;
    for (const auto& [id, item] : all) {
        // Stock items are judged by quantity in stockSection and would otherwise turn up in both
        // sections.
        if (equipment::isStockItem(item)) continue;
        const int level = equipment::eqAmpel(item, ctx.snap.now);
        if (level >= 1) list.push_back({level, {id, &item}});
    }
    // The highest level comes first, so the section colour can be taken from the first entry:
    // level 2 means red, otherwise yellow. Items of equal level keep the collection's order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    s.count = static_cast<int>(list.size());
    s.openAtStart = s.count > 0;
    s.colour = QColor::fromRgba(!list.empty() && list.front().first == 2 ? kRed : kYellow);
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    for (const auto& [level, entry] : list) {
        const Doc& item = *entry.second;
        QStringList parts;
        const QString st = eqStatusText(field(item, "status"));
        if (!st.isEmpty()) parts << st;
        if (equipment::checkDue(item, ctx.snap.now)) parts << zelvori::tr("eq.due", "Prüfung fällig");
        // The issue text is optional; an item may be listed for its status or a due check alone.
        if (auto issue = equipment::eqIssueText(item)) parts << qs(*issue);
        const std::string name = field(item, "name");
        const QColor colour = QColor::fromRgba(level == 2 ? kRed : kYellow);
        const QString sub = parts.join(QStringLiteral(" · "));
        // The item's id is not needed in the signature, since the tap searches the equipment page
        // by name and the name is included.
        s.rows.push_back(rows.add(std::move(RowSig() << "eq" << colour.name() << name << sub).str(), [&] {
            return dotRow(colour, qs(name), sub, [r, page, name] {
                openPage(page, "EquipmentScreen", *r, Doc{{"search", name}}, zelvori::tr("nav.equipment", "Equipment"));
            });
        }));
    }
    return s;
}

// Lists stock items that are critical and that the current role may see, so two members can get
// different counts from the same data.
SectionSpec stockSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    SectionSpec s;
    s.id = "stock";
    s.icon = "warehouse";
    s.title = zelvori::tr("stock.dash", "Kritische Bestände");
    s.emptyText = zelvori::tr("stock.dash_ok", "Alle Bestände sind ausreichend.");
    std::vector<std::pair<std::string, Doc>> list;
    for (const auto& [id, item] : repo.collection("equipment"))
        if (equipment::isStockItem(item) && equipment::canSeeStockItem(ctx.snap.role, item) && equipment::stockCritical(item))
            list.emplace_back(id, item);
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return equipment::stockCompare(a, b) < 0; });
    s.count = static_cast<int>(list.size());
    s.openAtStart = s.count > 0;
    // Only the first entry is checked, which relies on stockCompare putting empty items ahead of
    // the others. If that order changes, the red colour has to be found another way.
    const bool anyEmpty = !list.empty() && equipment::stockEmpty(list.front().second);
    s.colour = QColor::fromRgba(anyEmpty ? kRed : kYellow);
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    for (const auto& [id, item] : list) {
        const bool empty = equipment::stockEmpty(item);
        QString sub = empty ? zelvori::tr("stock.empty", "Leer") + QStringLiteral(" · ") : QString();
        // Shows quantity over minimum, for example "3/5". The unit is worded to fit the minimum
        // because it stands directly behind that number.
        sub += zelvori::tr("eq.stock", "Bestand") + QLatin1Char(' ') + equipment::stockFmt(item.value("qty", Doc())) +
               QLatin1Char('/') + equipment::stockFmt(item.value("minQty", Doc())) + QLatin1Char(' ') +
               equipment::stockUnitAfter(item.value("minQty", Doc()), item.value("unit", Doc())) + QStringLiteral(" · ") +
               equipment::stockCatLabel(equipment::stockCategory(item));
        const QColor colour = QColor::fromRgba(empty ? kRed : kYellow);
        const QString name = qs(field(item, "name"));
        s.rows.push_back(rows.add(std::move(RowSig() << "stock" << colour.name() << name << sub).str(), [&] {
            return dotRow(colour, name, sub, [r, page] {
                openPage(page, "StockScreen", *r, Doc::object(), zelvori::tr("nav.stock", "Lager"));
            });
        }));
    }
    return s;
}

// Lists messages the current user has not read. The first five get a row and the badge counts them
// all.
SectionSpec messagesSection(const DashContext& ctx) {
    DogRepository& repo = ctx.repo;
    SectionSpec s;
    s.id = "messages";
    s.icon = "chat";
    s.title = zelvori::tr("nav.messages", "Nachrichten");
    s.colour = QColor::fromRgba(kYellow);
    s.emptyText = zelvori::tr("dash.empty_msgs", "Keine neuen Nachrichten.");
    const DocList unread = work::unreadMessages(repo, repo.uid());
    s.count = static_cast<int>(unread.size());
    s.openAtStart = s.count > 0;
    QWidget* page = ctx.page;
    DogRepository* r = &repo;
    DashKeptRows rows(ctx.rows);
    for (std::size_t i = 0; i < unread.size() && i < 5; ++i) {
        const Doc& m = unread[i].second;
        const std::string from = memberNameFor(ctx, field(m, "from"), field(m, "fromName"), "");
        const QString text = qs(field(m, "text"));
        const QString sub = zelvori::tr("msg.from_name", "Von {n}", Doc{{"n", from}});
        // Tapping opens the message list and not a single message, so neither the row nor its
        // signature carries a message id.
        s.rows.push_back(rows.add(std::move(RowSig() << "msg" << text << sub).str(), [&] {
            return tile("mail", text, sub, [r, page] {
                openPage(page, "MessagesScreen", *r, Doc{{"compose", false}}, zelvori::tr("nav.messages", "Nachrichten"));
            });
        }));
    }
    return s;
}

}  // namespace

// Gives code outside this file the same wording as the closing row, so both describe the sync
// state alike.
QString dashSyncLine(const DogRepository& repo) { return syncLine(repo); }

// The order of the ids is the order on the dashboard. Preparation is listed for field roles only,
// right behind the day plan.
std::vector<std::string> workSectionIds(Role role) {
    if (isField(role)) return {"dayplan", "prep", "handover", "tasks", "events"};
    return {"dayplan", "handover", "tasks", "events"};
}

// A vet gets the stock section but not the equipment section: "dogs", "heat", "stock", "messages".
// Managers and field roles get both, other roles neither.
std::vector<std::string> kennelSectionIds(Role role) {
    std::vector<std::string> out{"dogs", "heat"};
    if (isManager(role) || isField(role)) out.push_back("equipment");
    if (isManager(role) || isField(role) || role == Role::vet) out.push_back("stock");
    out.push_back("messages");
    return out;
}

// Builds one section by its id. An empty result means there is nothing to show: an unknown id, no
// dog in heat, or no preparation for this role and day. The other sections are returned even
// without rows and then show their empty text.
std::optional<SectionSpec> dashSection(const DashContext& ctx, const std::string& id) {
    if (id == "dayplan") return dayPlanSection(ctx);
    if (id == "prep") {
        const Role role = ctx.snap.role;
        // The role is checked again because an id can also be requested directly, without going
        // through workSectionIds.
        if (!isField(role)) return std::nullopt;
        // The last argument is true for dog handlers only, so guides and dog handlers may get
        // different tours for the same day.
        const DocList plans = training::prepToursOn(ctx.repo, ctx.snap.days.shownDay, role == Role::doghandler);
        if (plans.empty()) return std::nullopt;
        return prepSection(ctx, plans);
    }
    if (id == "handover") return handoverSection(ctx);
    if (id == "tasks") return tasksSection(ctx);
    if (id == "events") return eventsSection(ctx);
    if (id == "dogs") return dogsSection(ctx);
    if (id == "heat") return heatSection(ctx);
    if (id == "equipment") return equipmentSection(ctx);
    if (id == "stock") return stockSection(ctx);
    if (id == "messages") return messagesSection(ctx);
    return std::nullopt;
}

// Names the collections a section reads, followed by two flags. The first is set for the sections
// that use the snapshot's lights, the second for those that look up member names. A builder that
// starts to read another collection needs it added here, or its section can miss changes. An
// unknown id gives an empty result.
SectionReads sectionReads(const std::string& id) {
    // Dog names appear in most sections, so "dogs" is read wherever one is shown.
    if (id == "dayplan") return {{"care", "events", "medLog", "tasks", "trainings", "dogs"}, false, false};
    if (id == "prep") return {{"trainings", "equipment", "dogs"}, false, false};
    if (id == "handover")
        return {{"observations", "tasks", "trainings", "care", "medLog", "notes", "equipment", "dogs"}, true, false};
    if (id == "tasks") return {{"tasks"}, false, true};
    if (id == "events") return {{"events"}, false, false};
    if (id == "dogs") return {{"dogs"}, true, false};
    // "settings" is listed because the builder also uses heatDays from the repository's
    // configuration.
    if (id == "heat") return {{"care", "dogs", "settings"}, false, false};
    if (id == "equipment" || id == "stock") return {{"equipment"}, false, false};
    if (id == "messages") return {{"messages"}, false, true};
    return {};
}

// Sections without a result are skipped and the rest keep the order of the id list, so the output
// can be shorter than that list.
std::vector<SectionSpec> workSections(const DashContext& ctx) {
    std::vector<SectionSpec> out;
    for (const auto& id : workSectionIds(ctx.snap.role))
        if (auto s = dashSection(ctx, id)) out.push_back(std::move(*s));
    return out;
}

// Works like workSections for the other half of the dashboard; here "heat" is the section that may
// drop out.
std::vector<SectionSpec> kennelSections(const DashContext& ctx) {
    std::vector<SectionSpec> out;
    for (const auto& id : kennelSectionIds(ctx.snap.role))
        if (auto s = dashSection(ctx, id)) out.push_back(std::move(*s));
    return out;
}

}  // namespace zelvori::screens
