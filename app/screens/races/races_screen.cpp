/*
 * Shows the kennel's races as cards under three tabs and lets managers add, edit and remove them.
 * The area below the tabs is thrown away and built again by rebuild(), which runs on a tab change
 * and when the repository reports a change; cards are not updated in place. Click handlers
 * therefore keep a race's id, not its document. Removal waits for a confirmation in a coroutine,
 * checks the screen and the role again afterwards, and leaves the redraw to the repository's
 * signal.
 */
#include "screens/races/races_screen.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "races/race_store.h"
#include "races/race_view.h"
#include "races/races.h"
#include "screens/common/page_stack.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_form.h"
#include "screens/races/race_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// The position ties a key to its chip: _chips[i] belongs to kListTabs[i]. The same strings are
// compared with what raceListTab() returns, and the loops and the header's array count on three of
// them.
const char* const kListTabs[] = {"upcoming", "live", "done"};

QString listTabLabel(const std::string& tab) {
    if (tab == "upcoming") return zelvori::tr("race.tab_upcoming", "Bevorstehend");
    if (tab == "live") return zelvori::tr("race.tab_live", "Laufend");
    return zelvori::tr("race.tab_done", "Abgeschlossen");
}

// What is empty: the kennel's races, or only those of the tab.
QString emptyTabText(const std::string& tab, bool noRaceAtAll) {
    // Comes first because a kennel without races has nothing in the other tabs either; naming just
    // the tab would suggest otherwise.
    if (noRaceAtAll) return zelvori::tr("race.none", "Noch keine Rennen angelegt.");
    if (tab == "upcoming") return zelvori::tr("race.none_upcoming", "Keine bevorstehenden Rennen.");
    if (tab == "live") return zelvori::tr("race.none_live", "Keine laufenden Rennen.");
    return zelvori::tr("race.none_done", "Keine abgeschlossenen Rennen.");
}

// Joins only the facts that exist, so no separator stands alone. Start 2026-02-06, Røros, NO, 42
// and "8 Hunde" give "06.02.2026 · 📍 Røros, Norwegen · 42,0 km · 8 Hunde". A missing date still
// yields a dash, which keeps the line from being empty; a country without a location appears
// without the pin.
QString listFacts(const Doc& race) {
    QStringList parts;
    const std::string day = str(race, "startDate");
    parts << (day.empty() ? QStringLiteral("–") : dogs::formatDate(day));
    const std::string location = str(race, "location");
    const QString country = races::raceCountryLabel(race);
    if (!location.empty())
        parts << QStringLiteral("📍 ") + qs(location) + (country.isEmpty() ? QString() : QStringLiteral(", ") + country);
    else if (!country.isEmpty())
        parts << country;
    if (races::raceHasDistance(race))
        if (const QString d = units::unitF("dist", race["distance"], 1); !d.isEmpty()) parts << d;
    if (const Doc* c = field(race, "class"); c && !asText(*c).empty()) parts << qs(asText(*c));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

RacesScreen::RacesScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(&repo) {
    setObjectName(QStringLiteral("racesScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* chipRow = new QHBoxLayout;
    chipRow->setContentsMargins(16, 12, 16, 8);
    chipRow->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        const std::string key = kListTabs[i];
        auto* chip = styledButton(QString(), kChip, this);
        // The chips are made once and survive rebuild(), so their labels need a refresh of their
        // own when the settings change.
        followSettings(chip, [chip, key] { chip->setText(listTabLabel(key)); });
        chip->setObjectName(QStringLiteral("tab_") + qs(key));
        // A click on a checkable button flips its state before the handler runs. rebuild() then
        // sets all three from _tab, so clicking the active tab leaves it checked.
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, key] { setTab(key); });
        chipRow->addWidget(chip);
        _chips[i] = chip;
    }
    chipRow->addStretch();
    outer->addLayout(chipRow);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("racesScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);
    connect(&repo, &DogRepository::changed, this, &RacesScreen::rebuild);
    rebuild();
}

// Asks the repository at each call instead of caching, so a changed role counts from the next
// rebuild or confirmation on.
bool RacesScreen::manager() const { return _repo && isManager(_repo->membership().role); }

QWidget* RacesScreen::content() const { return _scroll->widget(); }

void RacesScreen::setTab(const std::string& tab) {
    _tab = tab;
    rebuild();
}

void RacesScreen::rebuild() {
    for (int i = 0; i < 3; ++i) _chips[i]->setChecked(_tab == kListTabs[i]);
    // Filled without a parent and handed to the scroll area at the end, so the old page stays in
    // view until the new one is complete.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("racesContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(8);
    col->setAlignment(Qt::AlignTop);
    // The repository is held by a QPointer and may be gone; an empty page then replaces cards that
    // could no longer act.
    if (!_repo) {
        raceui::swapContent(_scroll, content);
        return;
    }
    const ZelvColors& c = ZelvColors::of(this);
    const bool mgr = manager();

    // The pointers spare a copy of each document and are not kept beyond this call.
    std::vector<std::pair<std::string, const Doc*>> shown;
    for (const auto& [id, race] : _repo->collection("races"))
        if (races::raceListTab(race) == _tab) shown.emplace_back(id, &race);
    // Dates are stored year first, so comparing them as text gives calendar order. A missing date
    // is an empty string and sorts to the top; races with equal dates keep the collection's order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return str(*a.second, "startDate") < str(*b.second, "startDate"); });

    if (shown.empty()) {
        auto* none = raceui::muted(emptyTabText(_tab, _repo->collection("races").empty()), "racesEmpty");
        none->setAlignment(Qt::AlignCenter);
        col->addSpacing(24);
        col->addWidget(none);
        col->addSpacing(24);
    }
    for (const auto& [id, racePtr] : shown) {
        const Doc& race = *racePtr;
        // A copy for the click handlers, which run long after shown is gone.
        const std::string raceId = id;
        auto* card = new QFrame(content);
        card->setObjectName(QStringLiteral("raceCard"));
        card->setProperty("card", true);
        card->setProperty("raceId", qs(raceId));
        card->setCursor(Qt::PointingHandCursor);
        // The filter belongs to the card and goes with it. Labels let a press through to the card
        // while buttons consume theirs, so Edit does not open the race as well.
        card->installEventFilter(new raceui::Tap(card, [this, raceId] { openRace(raceId); }));
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(14, 10, 14, 10);
        v->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->addWidget(raceui::bold(QStringLiteral("🏁 ") + qs(str(race, "name")), "cardTitle"), 1);
        auto* status = raceui::muted(races::raceStatusLabel(str(race, "status")), "cardStatus");
        status->setWordWrap(false);
        head->addWidget(status, 0, Qt::AlignTop);
        v->addLayout(head);
        v->addWidget(raceui::muted(listFacts(race), "cardFacts", true));
        // Empty team slots and the reserve do not count: two dogs in the pool, leadL and one r
        // filled and one name in reserve give "Pool: 2 · Team: 2".
        Doc params = Doc::object();
        params["p1"] = object(race, "pool").size();
        params["p2"] = races::raceTeamEntries(race).size();
        v->addWidget(raceui::text(zelvori::tr("ux.pool_team_95", "Pool: {p1} · Team: {p2}", params), "cardCounts"));
        if (mgr) {
            auto* actions = new QHBoxLayout;
            auto* edit = styledButton(zelvori::tr("btn.edit", "Bearbeiten"), kOutlined, card);
            edit->setObjectName(QStringLiteral("editButton"));
            edit->setIcon(zelvIcon("edit", c.text, 16));
            connect(edit, &QPushButton::clicked, this, [this, raceId] { openForm(raceId); });
            auto* remove = styledButton(zelvori::tr("msg.remove", "Entfernen"), kOutlined, card);
            remove->setObjectName(QStringLiteral("removeButton"));
            remove->setIcon(zelvIcon("delete", c.danger, 16));
            remove->setStyleSheet(QStringLiteral("color: %1;").arg(c.danger.name()));
            // The coroutine runs on after its handle is dropped here.
            connect(remove, &QPushButton::clicked, this, [this, raceId] { [[maybe_unused]] auto t = _remove(raceId); });
            actions->addWidget(edit);
            actions->addWidget(remove);
            actions->addStretch();
            v->addLayout(actions);
        }
        col->addWidget(card);
    }
    if (mgr) {
        auto* add = styledButton(zelvori::tr("race.add", "Rennen hinzufügen"), kFilled, content);
        add->setObjectName(QStringLiteral("addButton"));
        add->setIcon(zelvIcon("add", c.onAccent(), 18));
        connect(add, &QPushButton::clicked, this, [this] { openForm({}); });
        col->addWidget(add, 0, Qt::AlignLeft);
    }
    raceui::swapContent(_scroll, content);
}

// Open to members of any role, so there is no manager check.
void RacesScreen::openRace(const std::string& raceId) {
    if (!_repo) return;
    pushPage(this, new RaceDetailScreen(*_repo, raceId));
}

void RacesScreen::openForm(const std::string& raceId) {
    if (!_repo) return;
    auto* form = new RaceFormScreen(*_repo, raceId.empty() ? std::nullopt : std::optional<std::string>(raceId));
    // The form is its own context, so it can still close itself if this screen has gone.
    connect(form, &RaceFormScreen::closed, form, [form] { closePage(form); });
    pushPage(this, form);
}

// The id is taken by value because the coroutine sleeps while the dialog is open, and a repository
// change in that time destroys the card whose handler passed it.
QCoro::Task<> RacesScreen::_remove(std::string raceId) {
    QPointer<RacesScreen> self(this);
    const bool yes = co_await confirmDelete(this);
    // self is tested first: if the screen was destroyed during the wait, reading _repo would
    // already touch freed memory.
    if (!self || !yes || !_repo) co_return;
    // The role may have changed while the dialog was open, and the button was drawn for the old
    // one.
    if (!manager()) {
        showToast(this, zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."));
        co_return;
    }
    races::raceDelete(*_repo, raceId);
    showToast(this, zelvori::tr("race.deleted_toast", "Rennen entfernt. Die Hunde sind wieder frei für Touren und Training."),
              kDefaultBarMs);
}

}  // namespace zelvori::screens
