/*
 * Lists the tours to prepare for the seven days from today, one heading per day with a tile for
 * each entry. Like the plan page, the screen follows a repository: _follow() connects to its
 * changed signal, and rebuild() replaces the whole content. prepToursOn() picks a day's entries,
 * prepTourTile() turns them into cards, and _phaseFlag() decides by role whether both work with
 * phases. A tap on a tour opens its overview page.
 */
#include "screens/training/prep_tours.h"

#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "dogs/dog_label.h"
#include "screens/common/page_registry.h"
#include "staff/availability.h"
#include "training/prep_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// A card that runs its action on a click inside it.
class PrepTile : public QFrame {
public:
    // The action may be empty. The tile then keeps the normal cursor and leaves its clicks to
    // QFrame.
    explicit PrepTile(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {
        if (_onTap) setCursor(Qt::PointingHandCursor);
    }
    bool tappable() const { return static_cast<bool>(_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing the button outside the tile does nothing, so a press can be cancelled by
        // dragging off it.
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            auto tap = _onTap;  // the action may rebuild the list and delete this tile
            tap();
            // The tile may no longer exist here, so the base class must not be called after the
            // action.
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

// The phase stays empty unless phaseLines is set and a day is given. Whether the tile has an
// action is recorded in its tappable property, since PrepTile itself is not visible outside this
// source.
QWidget* prepTourTile(const DogRepository& repo, const Doc& plan, const std::optional<std::string>& day,
                      std::function<void()> onTap, bool phaseLines, QWidget* parent) {
    const std::string phase = phaseLines && day ? training::prepPhase(plan, *day) : std::string();
    auto* tile = new PrepTile(std::move(onTap), parent);
    tile->setObjectName(QStringLiteral("prepTile"));
    tile->setProperty("tappable", tile->tappable());
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* icon = new QLabel(QStringLiteral("📅"), tile);
    QFont f = icon->font();
    f.setPointSizeF(18);
    icon->setFont(f);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(training::prepTileTitle(plan), tile);
    title->setObjectName(QStringLiteral("prepTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    title->setWordWrap(true);
    texts->addWidget(title);
    const QStringList lines = training::prepTileLines(plan, phase, repo.collection("equipment"),
                                                      [&repo](const std::string& id) { return dogs::dogLabel(repo, id); });
    const QString sub = lines.join(QStringLiteral("\n"));
    auto* subtitle = new GlyphText(sub, tile);
    subtitle->setObjectName(QStringLiteral("prepSubtitle"));
    // Keeps the subtitle's text as it was handed to GlyphText, readable without going through that
    // widget.
    subtitle->setProperty("plain", sub);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(tile).muted.name()));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return tile;
}

PrepToursScreen::PrepToursScreen(Session& session, QWidget* parent) : QWidget(parent), _session(&session) {
    setObjectName(QStringLiteral("prepTours"));
    // Must come before _follow(), whose rebuild() relies on layout().
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
    _follow(session.repo());
}

PrepToursScreen::PrepToursScreen(DogRepository& repo, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("prepTours"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _follow(&repo);
}

void PrepToursScreen::_follow(DogRepository* repo) {
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    _repo = repo;
    if (repo) connect(repo, &DogRepository::changed, this, &PrepToursScreen::rebuild);
    rebuild();
}

// True for the doghandler role, which comes from the session if there is one and otherwise from
// the repository's membership. With neither it is false.
bool PrepToursScreen::_phaseFlag() const {
    if (_session) return _session->role() == Role::doghandler;
    return _repo && _repo->membership().role == Role::doghandler;
}

void PrepToursScreen::rebuild() {
    if (_content) {
        layout()->removeWidget(_content);
        // The old content lives on until the event loop deletes it, perhaps because the change
        // came from one of its own tiles, so it is hidden for that time.
        _content->hide();
        _content->deleteLater();
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("prepContent"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(8);
    scroll->setWidget(inner);
    // Put in place before the repository check, so that a page without a repository still has an
    // empty content for the next rebuild() to replace.
    _content = scroll;
    layout()->addWidget(_content);
    if (!_repo) {
        col->addStretch(1);
        return;
    }

    const bool phase = _phaseFlag();
    const QString muted = ZelvColors::of(this).muted.name();
    const QDate today = now().date();
    // Today and tomorrow keep their headings even when empty and then say that nothing is planned;
    // later days without entries are skipped. If today is 12.03.2025, i = 1 gives "Morgen ·
    // 13.03.2025".
    for (int i = 0; i < 7; ++i) {
        const QDate date(today.year(), today.month(), today.day());
        const std::string day = isoDay(date.addDays(i));
        const DocList entries = training::prepToursOn(*_repo, day, phase);
        if (entries.empty() && i > 1) continue;
        QString heading = qs(staff::fmtDay(day));
        if (i == 0) heading = zelvori::tr("dash.today_label", "Heute") + QStringLiteral(" · ") + heading;
        else if (i == 1) heading = zelvori::tr("wk.tomorrow", "Morgen") + QStringLiteral(" · ") + heading;
        auto* head = new QLabel(heading, inner);
        head->setObjectName(QStringLiteral("prepDay"));
        QFont f = head->font();
        f.setPointSizeF(f.pointSizeF() * 1.15);
        f.setWeight(QFont::DemiBold);
        head->setFont(f);
        if (i > 0) head->setContentsMargins(0, 8, 0, 0);
        col->addWidget(head);
        if (entries.empty()) {
            auto* none = new QLabel(zelvori::tr("wk.prep_none", "Keine Touren geplant."), inner);
            none->setObjectName(QStringLiteral("prepNone"));
            none->setStyleSheet(QStringLiteral("color:%1;").arg(muted));
            col->addWidget(none);
            continue;
        }
        for (const auto& [id, plan] : entries) {
            std::function<void()> tap;
            // Other kinds keep an empty action and so get a tile that cannot be tapped.
            if (str(plan, "kind") == "Tour") {
                QPointer<PrepToursScreen> self = this;
                // The action runs after entries is gone, so it needs its own copies of id and
                // title, and a guarded pointer in case the page has closed.
                const std::string planId = id;
                const QString title = training::prepTileTitle(plan);
                tap = [self, planId, title] {
                    if (!self || !self->_repo) return;
                    openPage(self, "TourOverviewScreen", *self->_repo, Doc{{"planId", planId}}, title);
                };
            }
            QWidget* tile = prepTourTile(*_repo, plan, day, std::move(tap), phase, inner);
            tile->setProperty("card", true);
            tile->setProperty("planId", qs(id));
            col->addWidget(tile);
        }
    }
    col->addStretch(1);
}

// Looks below _content only, so headings of replaced content that is not yet deleted do not show
// up twice.
QStringList PrepToursScreen::headings() const {
    QStringList out;
    if (!_content) return out;
    for (auto* l : _content->findChildren<QLabel*>(QStringLiteral("prepDay"))) out << l->text();
    return out;
}

}  // namespace zelvori::screens
