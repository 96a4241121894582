/*
 * Lists the saved line-ups as cards and rebuilds the whole list when its visible text has changed.
 * A repository change makes _face() compute the texts again, and rebuild() replaces the content
 * widget only if they differ from the copy in _shown. The buttons start edit() and _delete(),
 * static coroutines that work on the repository pointer they are given, not on the screen's
 * members. Neither touches the cards: the list follows through the repository's change signal.
 */
#include "screens/training/teams_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/dog_repository.h"
#include "screens/common/page_stack.h"
#include "screens/training/bottom_sheet.h"
#include "screens/training/lineup_form.h"
#include "screens/training/team_graphic.h"
#include "training/saved_teams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace zelvori::screens {

namespace {

bool manager(const DogRepository& repo) { return isManager(repo.membership().role); }

}  // namespace

TeamsScreen::TeamsScreen(DogRepository& repo, bool full, QWidget* parent) : QWidget(parent), _repo(&repo), _full(full) {
    setObjectName(QStringLiteral("teamsScreen"));
    // The layout has to exist before rebuild(), which adds the new content through layout().
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The cards name the dogs of each line-up and, in the full view, its open plans.
    connect(&repo, &DogRepository::changes, this, [this](const Changes& what) {
        // The touched collections are tested first, as _face() walks through all line-ups. A
        // change that leaves the texts equal keeps the existing widgets.
        if (_repo && what.touchesAny({"teams", "dogs", "trainings"}) && _face() != _shown) rebuild();
    });
    rebuild();
}

// Puts three strings per line-up into one flat list, so two line-ups give six. Comparing the lists
// thus notices a new name, another order, another summary and an added or removed card.
QStringList TeamsScreen::_face() const {
    QStringList out;
    if (!_repo) return out;
    for (const auto& [id, team] : training::teamsByName(_repo->collection("teams"))) {
        const Doc* n = field(team, "name");
        out << qs(id) << (n && !n->is_null() ? qs(asText(*n)) : QString()) << _summary(*_repo, team, id, _full).join(QLatin1Char('\n'));
    }
    return out;
}

// Both _face() and rebuild() get the summary here, which keeps the compared text equal to what the
// card shows.
QStringList TeamsScreen::_summary(const DogRepository& repo, const Doc& team, const std::string& id, bool full) {
    return training::teamSummary(id, team, repo.dogs(), repo.collection("trainings"), full,
                                 [&repo](const std::string& dogId) { return repo.nameOf(dogId); });
}

// Finds the card by the id property that rebuild() sets. Only the current content is searched, so
// a replaced card that still awaits deletion is not returned.
QWidget* TeamsScreen::card(const std::string& id) const {
    if (!_content) return nullptr;
    for (auto* w : _content->findChildren<QFrame*>(QStringLiteral("teamCard")))
        if (w->property("id").toString().toStdString() == id) return w;
    return nullptr;
}

void TeamsScreen::rebuild() {
    // deleteLater() leaves the old widgets alive until control is back in the event loop, so a
    // rebuild set off by one of their buttons does not destroy the sender during its signal.
    // Hiding keeps them out of sight until then.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    _empty = nullptr;
    _new = nullptr;
    _listed.clear();
    if (!_repo) return;
    ++_builds;
    // Taken in the same pass as the cards, so the next change is compared with what is on show.
    _shown = _face();
    const ZelvColors& c = ZelvColors::of(this);
    const bool canEdit = manager(*_repo);
    _content = new QWidget(this);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    const DocList teams = training::teamsByName(_repo->collection("teams"));
    if (teams.empty()) {
        _empty = new QLabel(zelvori::tr("empty.no_teams", "Noch keine Aufstellung gespeichert."));
        _empty->setObjectName(QStringLiteral("emptyTeams"));
        _empty->setWordWrap(true);
        _empty->setStyleSheet(QStringLiteral("color: %1; padding: 12px 4px;").arg(c.muted.name()));
        col->addWidget(_empty);
    }
    if (canEdit) {
        _new = styledButton(zelvori::tr("team.new_template", "Vorlage anlegen"), kOutlined);
        _new->setObjectName(QStringLiteral("newTeam"));
        _new->setIcon(zelvIcon("add", c.text, 18));
        connect(_new, &QPushButton::clicked, this, [this] {
            // A QCoro task starts at once and keeps running after its Task object is destroyed, so
            // letting run go out of scope does not stop the editor.
            auto run = edit(this, _repo.data(), std::nullopt, Doc::object());
            Q_UNUSED(run);
        });
        col->addWidget(_new, 0, Qt::AlignLeft);
    }
    for (const auto& [id, team] : teams) {
        _listed.push_back(id);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("teamCard"));
        card->setProperty("card", true);
        card->setProperty("id", qs(id));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 8, 10);
        row->setSpacing(12);
        row->addWidget(new TeamIcon, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const Doc* n = field(team, "name");
        const QString name = n && !n->is_null() ? qs(asText(*n)) : QString();
        auto* title = new QLabel(name);
        title->setObjectName(QStringLiteral("teamTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
        texts->addWidget(title);
        auto* summary = new QLabel(_summary(*_repo, team, id, _full).join(QLatin1Char('\n')));
        summary->setObjectName(QStringLiteral("teamSummary"));
        summary->setWordWrap(true);
        summary->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        if (canEdit) {
            auto* editBtn = iconToolButton("edit", zelvori::tr("btn.edit", "Bearbeiten"), "editTeam", c.text);
            connect(editBtn, &QToolButton::clicked, this, [this, id = id] {
                if (!_repo) return;
                // The document is looked up at the click, not captured at build time, so the
                // editor gets the stored state; an id that is gone opens nothing.
                auto it = _repo->collection("teams").find(id);
                if (it == _repo->collection("teams").end()) return;
                auto run = edit(this, _repo.data(), id, it->second);
                Q_UNUSED(run);
            });
            auto* del = iconToolButton("delete", zelvori::tr("btn.delete", "Löschen"), "deleteTeam", c.danger);
            connect(del, &QToolButton::clicked, this, [this, id = id, name] {
                auto run = _delete(this, _repo.data(), id, name);
                Q_UNUSED(run);
            });
            row->addWidget(editBtn, 0, Qt::AlignTop);
            row->addWidget(del, 0, Qt::AlignTop);
        }
        col->addWidget(card);
    }
    col->addStretch(1);
    layout()->addWidget(_content);
}

// Taking id and doc by value keeps them in the coroutine frame while it is suspended; a reference
// to a card's captures could dangle after a rebuild.
QCoro::Task<> TeamsScreen::edit(QWidget* context, DogRepository* repo, std::optional<std::string> id, Doc doc) {
    if (!repo) co_return;
    const QString title = id ? zelvori::tr("btn.edit", "Bearbeiten") : zelvori::tr("section.new_team", "Neue Aufstellung");
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("lineupPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 16, 16, 16);
    QPointer<QScrollArea> page(scroll);
    auto* form = new LineupForm(*repo, id, doc, [page] {
        // Leave the page after the current event: the form is still on the call stack.
        if (page) QTimer::singleShot(0, page, [page] { closePage(page); });
    });
    col->addWidget(form);
    scroll->setWidget(inner);
    QWidget* framed = titledPage(title, scroll);
    framed->setObjectName(QStringLiteral("lineupEditPage"));
    auto waiter = std::make_unique<Waiter>();
    // Watched before the page is pushed, so an end during the push is noticed too.
    waiter->watch(framed);
    Waiter* w = waiter.get();
    pushPage(context, framed);
    // Awaiting a signal only catches emissions from then on. A page that has already ended would
    // leave the coroutine waiting forever, so ended is asked first.
    if (!w->ended) co_await qCoro(w, &Waiter::done);
}

QCoro::Task<> TeamsScreen::_delete(QWidget* context, DogRepository* repo, std::string id, QString name) {
    if (!repo) co_return;
    // Both objects can be destroyed while the dialog is open; the QPointers turn null then, where
    // the raw parameters would dangle.
    QPointer<DogRepository> guard(repo);
    QPointer<QWidget> ctx(context);
    if (!manager(*repo)) {
        showToast(context, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    const QString title = zelvori::tr("ux.team_loeschen_109", "Team „{p1}“ löschen?", Doc{{"p1", name.toStdString()}});
    const bool yes = co_await confirmDeleteAs(context, title, std::nullopt, QStringLiteral("teamDeleteConfirm"));
    if (!yes || !guard) co_return;
    // Asked a second time because the role can change while the question is open.
    if (!manager(*guard)) {
        showToast(ctx, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    // Plans built from it keep their teamId and teamName; its weekly goals go with it.
    guard->removeDoc("teams", id);
}

}  // namespace zelvori::screens
