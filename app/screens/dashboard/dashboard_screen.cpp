#include "screens/dashboard/dashboard_screen.h"

#include "backup/backup_store.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "dashboard/dash_state.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_order.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "dogs/dog_filter.h"
#include "screens/common/page_registry.h"
#include "screens/dashboard/dash_sections.h"
#include "screens/dashboard/dash_widgets.h"
#include "screens/dashboard/dog_count_card.h"
#include "screens/dashboard/quick_notes.h"
#include "screens/health/care_day_items.h"
#include "screens/shell/help_screen.h"
#include "staff/absences.h"
#include "staff/availability.h"
#include "staff/leave.h"
#include "staff/leave_view.h"
#include "training/tour_members.h"
#include "work/messages.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLayoutItem>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <qcoro/qcorotask.h>

namespace zelvori::screens {

namespace {

QString tintText(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(alpha * 255));
}

// A card that runs an action when tapped (none: a plain card).
class DashCard : public QFrame {
public:
    std::function<void()> onTap;
    explicit DashCard(const QString& name, QWidget* parent = nullptr) : QFrame(parent) { setObjectName(name); }
    void setTap(std::function<void()> tap) {
        onTap = std::move(tap);
        setCursor(Qt::PointingHandCursor);
    }
    // A tinted card: `tint` at `alpha` over the page.
    void tinted(const QColor& tint, double alpha) {
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: none; border-radius: 10px; }")
                          .arg(objectName(), tintText(tint, alpha)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap();
        QFrame::mouseReleaseEvent(e);
    }
};

// A part's widget as its holder lays it out, with its heights remembered by
// width: whenever one part grows, the page asks every part for its height at
// several widths, and each would lay out all its wrapped texts anew.
class PartItem : public QWidgetItemV2 {
public:
    using QWidgetItemV2::QWidgetItemV2;
    int heightForWidth(int w) const override { return _remembered(_heights, w, [&] { return QWidgetItemV2::heightForWidth(w); }); }
    int minimumHeightForWidth(int w) const override {
        return _remembered(_minimumHeights, w, [&] { return QWidgetItemV2::minimumHeightForWidth(w); });
    }
    void forget() {
        _heights.clear();
        _minimumHeights.clear();
    }

private:
    template <class F>
    static int _remembered(std::map<int, int>& memo, int w, F&& compute) {
        const auto it = memo.find(w);
        if (it != memo.end()) return it->second;
        const int h = compute();
        memo.emplace(w, h);
        return h;
    }
    mutable std::map<int, int> _heights;
    mutable std::map<int, int> _minimumHeights;
};

// A part's holder: one widget at a time. The widget's change of size comes
// here as an invalidation first (before anything asks its heights again),
// which is when the remembered heights go.
class PartLayout : public QVBoxLayout {
public:
    explicit PartLayout(QWidget* holder) : QVBoxLayout(holder) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    void setContent(QWidget* content) {
        if (_item) delete takeAt(indexOf(_item));
        if (!content) return;
        addChildWidget(content);
        _item = new PartItem(content);
        addItem(_item);
    }
    void invalidate() override {
        if (_item) _item->forget();
        QVBoxLayout::invalidate();
    }
    // The widget leaving its holder (a new parent) takes its item along.
    QLayoutItem* takeAt(int index) override {
        QLayoutItem* taken = QVBoxLayout::takeAt(index);
        if (taken == _item) _item = nullptr;
        return taken;
    }

private:
    PartItem* _item = nullptr;
};

// A box that draws nothing of its own: when it grows, only the newly
// uncovered strip is painted, not everything in it (its children that move
// are painted where they go anyway).
void dashBareBox(QWidget* box) { box->setAttribute(Qt::WA_StaticContents); }

QLabel* emojiLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(22);
    l->setFont(f);
    l->setFixedWidth(32);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLabel* boldLabel(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// One big action button: icon (with a count bubble when `badge` is above 0) and text.
QPushButton* actionButton(const char* name, const std::string& icon, const QString& text, int badge, QWidget* parent,
                          const QColor& fill = {}, const QColor& ink = {}) {
    const auto& c = ZelvColors::of(parent);
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(text);
    const QColor textColour = ink.isValid() ? ink : c.text;
    if (fill.isValid())
        b->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; border: none; border-radius: 12px; }"
                                        " QPushButton#%1:hover { background: %3; }")
                             .arg(b->objectName(), fill.name(), fill.darker(110).name()));
    else
        b->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(b->objectName(), c.surface.name(), c.border.name()));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(16, 8, 18, 8);
    row->setSpacing(12);
    auto* ic = new QLabel(b);
    ic->setObjectName(QStringLiteral("actionIcon"));
    ic->setFixedSize(30, 30);
    ic->setPixmap(zelvIconPixmap(icon, ink.isValid() ? ink : c.accent2, 26, b->devicePixelRatioF()));
    ic->setAlignment(Qt::AlignCenter);
    ic->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (badge > 0) {
        auto* bubble = new QLabel(QString::number(badge), ic);
        bubble->setObjectName(QStringLiteral("actionBadge"));
        bubble->setAlignment(Qt::AlignCenter);
        bubble->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; font-size: 10px; font-weight: 700;")
                                  .arg(QColor::fromRgba(kRed).name()));
        bubble->setFixedSize(std::max(16, bubble->fontMetrics().horizontalAdvance(bubble->text()) + 8), 16);
        bubble->move(ic->width() - bubble->width() + 4, -2);
    }
    row->addWidget(ic);
    auto* label = new QLabel(text, b);
    label->setObjectName(QStringLiteral("actionText"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textColour.name()));
    row->addWidget(label, 1);
    b->setMinimumSize(std::max(190, row->sizeHint().width()), 60);
    return b;
}

}  // namespace

DashboardScreen::DashboardScreen(DogRepository& repo, std::function<void()> onWorkMode, std::function<void()> onDogs,
                                 Session* session, QWidget* parent)
    : QWidget(parent), _repo(&repo), _session(session), _onWorkMode(std::move(onWorkMode)), _onDogs(std::move(onDogs)) {
    setObjectName(QStringLiteral("dashboardScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("dashScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    _page = new QWidget();
    dashBareBox(_page);
    _page->setObjectName(QStringLiteral("dashPage"));
    _pageLayout = new QVBoxLayout(_page);
    _pageLayout->setContentsMargins(16, 16, 16, 16);
    _pageLayout->setSpacing(0);
    // The page spaces its cards itself.
    _page->setStyleSheet(QStringLiteral("QFrame[card=\"true\"] { margin-bottom: 0px; }"));
    _scroll->setWidget(_page);

    // The shared care items (of today and of another day shown) and the kept
    // documents follow the repository before this page reads them.
    CareDayItems::of(repo);
    CareDayItems::ofOtherDay(repo);
    DashDocs::settle(repo);
    connect(&repo, &DogRepository::changes, this, &DashboardScreen::_update);
    // Sync state, pending gives and lost gives are no documents: they come with every notification.
    connect(&repo, &DogRepository::changed, this, &DashboardScreen::_statusChanged);
    connect(&dashboard::dashDay(), &dashboard::DashDay::changed, this, &DashboardScreen::rebuild);
    connect(&dashboard::startHidden(), &dashboard::StartHidden::changed, this, &DashboardScreen::rebuild);
    rebuild();
}

bool DashboardScreen::sideBySide() const { return _columns && _columns->direction() == QBoxLayout::LeftToRight; }

DashSection* DashboardScreen::section(const std::string& id) const {
    const auto part = _parts.find("dash_" + id);
    return part != _parts.end() ? qobject_cast<DashSection*>(part->second.content) : nullptr;
}

void DashboardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeColumns();
}

void DashboardScreen::_placeColumns() {
    if (!_columns) return;
    const bool wide = width() >= kTwoColumnsFrom;
    _columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _columns->setSpacing(wide ? 16 : 10);
}

void DashboardScreen::_takeSnapshot(bool lights) {
    DogRepository& repo = *_repo;
    const QDateTime at = now();
    const int offset = dashboard::dashDay().value();
    const Role role = repo.membership().role;
    if (!lights && _snap && _snap->role == role) {
        // The lights stand; only the clock and the shown day move on.
        _snap->now = at;
        _snap->offset = offset;
        _snap->days = dashboard::dashDays(at, offset);
        return;
    }
    // One snapshot per build: every part of the page reads the same lights.
    QPointer<DogRepository> guard(&repo);
    _snap = dashboard::dashSnapshot(dogsByName(repo.dogs()), at, offset, role, [guard](const std::string& id, const QDateTime&) {
        return guard ? guard->light(id) : health::AmpelResult{};
    });
}

void DashboardScreen::rebuild() {
    if (!_repo) return;
    DogRepository& repo = *_repo;
    // A notice still pending is taken before anything is read (it may update the page shown now).
    DashDocs::settle(repo);
    if (!_repo) return;
    ++_builds;
    _partBuilds = 0;
    const int scrolled = _scroll->verticalScrollBar()->value();
    _takeSnapshot(true);
    const Role role = _snap->role;
    _docs = &DashDocs::kept(repo, _snap->days.today, _snap->days.shownDay);

    if (_body) {
        _pageLayout->removeWidget(_body);
        _body->hide();
        _body->deleteLater();  // a click that led here may still be running in it
    }
    _parts.clear();
    _sectionRows.clear();
    _unsettled.clear();
    _order.clear();
    _body = new QWidget(_page);
    dashBareBox(_body);
    _body->setObjectName(QStringLiteral("dashBody"));
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    for (const char* key : {"tiles", "count", "absence", "actions", "notes"}) _addPart(col, key);

    auto* columns = new QWidget(_body);
    dashBareBox(columns);
    columns->setObjectName(QStringLiteral("dashColumns"));
    _columns = new QBoxLayout(QBoxLayout::TopToBottom, columns);
    _columns->setContentsMargins(0, 0, 0, 0);
    _left = new QWidget(columns);
    dashBareBox(_left);
    _left->setObjectName(QStringLiteral("dashLeft"));
    _right = new QWidget(columns);
    dashBareBox(_right);
    _right->setObjectName(QStringLiteral("dashRight"));
    auto* leftCol = new QVBoxLayout(_left);
    auto* rightCol = new QVBoxLayout(_right);
    for (auto* l : {leftCol, rightCol}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
    }
    for (const char* key : {"start", "openLeave", "decisions", "conflicts"}) _addPart(leftCol, key);
    for (const auto& id : workSectionIds(role)) _addPart(leftCol, "dash_" + id);
    for (const auto& id : kennelSectionIds(role)) _addPart(rightCol, "dash_" + id);
    leftCol->addStretch(1);
    rightCol->addStretch(1);
    _columns->addWidget(_left, 1);
    _columns->addWidget(_right, 1);
    col->addWidget(columns);
    col->addStretch(1);
    _placeColumns();

    // The new body shows with the page (or on the next turn): nothing in it is shown or laid out before.
    _building = true;
    for (const auto& key : _order) _setPart(key, _buildPart(key));
    _building = false;
    _partBuilds = 0;
    _pageLayout->addWidget(_body);
    _settle(scrolled);
    Q_UNUSED(repo);
}

void DashboardScreen::_settle(int scrolled) {
    std::vector<QPointer<QWidget>> changed;
    changed.swap(_unsettled);
    // A page not shown yet is laid out once when shown, at the size it is shown at.
    if (!isVisible()) return;
    // The layouts from every changed place up to the page, each once and the
    // deepest first, so that each level is laid out with its parts' new sizes.
    std::map<QWidget*, int> depth;
    for (const auto& w : changed)
        for (QWidget* p = w; p && p != _page->parentWidget() && !depth.count(p); p = p->parentWidget()) {
            int d = 0;
            for (QWidget* up = p; up && up != _page; up = up->parentWidget()) ++d;
            depth[p] = d;
        }
    std::vector<std::pair<int, QWidget*>> order;
    for (const auto& [w, d] : depth) order.emplace_back(d, w);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [d, w] : order)
        if (w->layout() && w->isVisible()) w->layout()->activate();
    // The new content has its size before the old scroll position is put back.
    _pageLayout->activate();
    QApplication::sendPostedEvents(_page, QEvent::LayoutRequest);
    _scroll->verticalScrollBar()->setValue(scrolled);
}

void DashboardScreen::_quietly(QWidget* place, const std::function<void()>& change) {
    // Each widget shown in a laid-out place lays out every level above it at
    // once; with the place's layout off the levels wait for one pass in _settle.
    QLayout* layout = place ? place->layout() : nullptr;
    if (!layout || !place->isVisible() || !layout->isEnabled()) return change();
    layout->setEnabled(false);
    change();
    layout->setEnabled(true);
    _unsettled.emplace_back(place);
}

void DashboardScreen::_addPart(QVBoxLayout* into, const std::string& key) {
    auto* holder = new QWidget(into->parentWidget());
    dashBareBox(holder);
    new PartLayout(holder);
    into->addWidget(holder);
    _parts[key] = Part{holder, nullptr};
    _order.push_back(key);
}

void DashboardScreen::_setPart(const std::string& key, QWidget* content) {
    auto it = _parts.find(key);
    if (it == _parts.end()) {
        delete content;
        return;
    }
    Part& part = it->second;
    ++_partBuilds;
    if (content && content == part.content) {
        // Updated in place.
        part.holder->setVisible(true);
        return;
    }
    if (part.content) {
        // A click that led here may still be running in it; without a parent no search finds it.
        part.content->hide();
        part.content->setParent(nullptr);
        part.content->deleteLater();
    }
    part.content = content;
    if (content) static_cast<PartLayout*>(part.holder->layout())->setContent(content);
    if (_building) {
        // Showing a part of a body not shown yet would polish and lay it out at a size it never has.
        if (!content) part.holder->hide();  // a hidden part takes no room and no spacing
        return;
    }
    _quietly(part.holder->parentWidget(), [&] {
        _quietly(part.holder, [&] {
            if (content) content->show();  // now, not when the layout would get round to it
        });
        part.holder->setVisible(content != nullptr);
    });
}

QWidget* DashboardScreen::_buildPart(const std::string& key) {
    DogRepository& repo = *_repo;
    const Role role = _snap->role;
    if (key == "tiles") return _tiles();
    if (key == "count") {
        QPointer<DashboardScreen> self(this);
        return new DogCountCard(repo, _onDogs, _countExpanded, [self](bool expanded) {
            if (!self) return;
            self->_countExpanded = expanded;
            // The chip that asked for this runs inside the old card, which is deleted later.
            const int scrolled = self->_scroll->verticalScrollBar()->value();
            self->_setPart("count", self->_buildPart("count"));
            self->_settle(scrolled);
        });
    }
    if (key == "absence") return _absenceLine();
    if (key == "actions") return _actions();
    if (key == "notes") {
        auto* notes = new PostIts(repo, this);
        if (notes->shownCount() > 0) return notes;
        delete notes;
        return nullptr;
    }
    if (key == "start") {
        if (dashboard::startCardDue(role, dashboard::startHidden().value(), dashboard::vehicleStepDone(repo.collection("equipment")),
                                    dashboard::dogStepDone(repo.dogs())))
            return _startCard();
        return nullptr;
    }
    if (key == "openLeave") {
        if (!isManager(role)) return nullptr;
        const int open = staff::openLeaveCount(repo);
        return open > 0 ? _openLeaveCard(open) : nullptr;
    }
    if (key == "decisions") {
        _decisionsShown.clear();
        if (!isField(role)) return nullptr;
        std::vector<QWidget*> cards;
        for (const auto& [id, request] : staff::recentDecisions(staff::leaveDocs(repo), repo.uid(), _snap->now)) {
            _decisionsShown.push_back(id);
            cards.push_back(_decisionCard(request));
        }
        return _cardList("dashDecisions", std::move(cards));
    }
    if (key == "conflicts") {
        _conflictsShown = repo.medConflicts();
        std::vector<QWidget*> cards;
        for (int i = 0; i < static_cast<int>(_conflictsShown.size()); ++i) cards.push_back(_medConflictCard(i, _conflictsShown[i]));
        return _cardList("dashConflicts", std::move(cards));
    }
    if (key.rfind("dash_", 0) == 0) return _section(key.substr(5));
    return nullptr;
}

// Cards that stand one below the other like the column's own.
QWidget* DashboardScreen::_cardList(const char* name, std::vector<QWidget*> cards) {
    if (cards.empty()) return nullptr;
    auto* box = new QWidget();
    box->setObjectName(QString::fromLatin1(name));
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    for (QWidget* c : cards) lay->addWidget(c);
    return box;
}

QWidget* DashboardScreen::_section(const std::string& id) {
    const std::string key = "dash_" + id;
    // The section shown now is updated in place: rows that show the same keep their widgets.
    const auto part = _parts.find(key);
    auto* shown = part != _parts.end() ? qobject_cast<DashSection*>(part->second.content) : nullptr;
    SectionRows& kept = _sectionRows[key];
    KeptRows rows(shown ? std::move(kept.rows) : KeptRows::Kept{});
    KeptRows foot(shown ? std::move(kept.foot) : KeptRows::Kept{});
    kept = {};
    DashContext ctx{*_repo, _session.data(), *_snap, this, &_directory, _docs};
    ctx.rows = &rows;
    ctx.foot = &foot;
    const int serial = ++_sectionSerial;
    auto spec = dashSection(ctx, id);
    _rowsMade += rows.made() + foot.made();
    const auto dropMade = [&rows, &foot] {
        for (const KeptRows* made : {&rows, &foot})
            for (const auto& [w, fresh] : made->rows())
                if (fresh) delete w;
    };
    if (serial != _sectionSerial) {
        // Reading the day's care items can deliver pending notices, which updated
        // the page (this section too) from newer data meanwhile: that stands.
        dropMade();
        const auto now = _parts.find(key);
        return now != _parts.end() ? now->second.content : nullptr;
    }
    // The marks shown are those of the shared care items, which take the outbox
    // up at each notification, not the store's of this moment: a run tells of
    // what it pulled before it ends, when the items still mark a give it has sent.
    if (id == "dayplan")
        _pendingShown = !_docs ? _repo->pendingGiveKeys()
                        : _snap->offset == 0 ? CareDayItems::of(*_repo).pending()
                                             : CareDayItems::ofOtherDay(*_repo).pending();
    if (!spec) {
        dropMade();
        return nullptr;  // the shown section goes, and its rows with it
    }
    // The empty state drops the rows it is given.
    kept.rows = spec->count > 0 ? rows.kept() : KeptRows::Kept{};
    kept.foot = foot.kept();
    if (shown) {
        // The rows the update shows wait for one layout of the page; so does the title row's new count.
        _quietly(shown->body(), [&] { shown->update(std::move(*spec)); });
        _unsettled.emplace_back(shown->titleRow());
        return shown;
    }
    // The state starts from the flag when the section is first shown and is kept from then on.
    const bool open = _open.emplace(key, spec->openAtStart).first->second;
    auto* s = new DashSection(std::move(*spec), open);
    QPointer<DashboardScreen> self(this);
    connect(s, &DashSection::toggled, this, [self, key](bool now) {
        if (self) self->_open[key] = now;
    });
    return s;
}

bool DashboardScreen::_partReads(const std::string& key, const Changes& what) const {
    if (key == "tiles") return what.touches("dogs") || what.lightsChanged();
    if (key == "count") return what.touchesAny({"dogs", "pens"});
    if (key == "absence") return what.touchesAny({"absences", "availability", "absenceKinds", "leaveRequests"});
    if (key == "actions") return what.touches("messages");
    if (key == "notes") return what.touches("quicknotes");
    if (key == "start") return what.touchesAny({"equipment", "dogs"});
    if (key == "openLeave" || key == "decisions") return what.touches("leaveRequests");
    if (key == "conflicts") return false;  // follows the notifications, see _statusChanged
    if (key.rfind("dash_", 0) == 0) {
        const SectionReads reads = sectionReads(key.substr(5));
        if (reads.lights && what.lightsChanged()) return true;
        for (const auto& coll : reads.collections)
            if (what.touches(coll)) return true;
    }
    return false;
}

void DashboardScreen::_update(const Changes& what) {
    if (!_repo || !_body) return;
    if (what.all) {
        rebuild();
        return;
    }
    const std::string today = _snap ? _snap->days.today : std::string();
    _takeSnapshot(what.touches("dogs") || what.lightsChanged());
    // A new day moves every part that counts days.
    if (_snap->days.today != today) {
        rebuild();
        return;
    }
    DogRepository& repo = *_repo;
    // The kept documents followed this notice before the page hears it.
    _docs = &DashDocs::kept(repo, _snap->days.today, _snap->days.shownDay);
    const int scrolled = _scroll->verticalScrollBar()->value();
    bool any = false;
    for (const auto& key : _order)
        if (_partReads(key, what)) {
            _setPart(key, _buildPart(key));
            any = true;
        }
    if (any) _settle(scrolled);
}

void DashboardScreen::_statusChanged() {
    if (!_repo || !_body) return;
    DogRepository& repo = *_repo;
    // A new day moves every part that counts days.
    if (isoDay(now().date()) != _snap->days.today) {
        rebuild();
        return;
    }
    const int scrolled = _scroll->verticalScrollBar()->value();
    bool any = false;
    // A leave decision shows for 72 hours: the clock takes it away, not a change.
    if (isField(_snap->role)) {
        std::vector<std::string> decisions;
        for (const auto& [id, request] : staff::recentDecisions(staff::leaveDocs(repo), repo.uid(), now())) decisions.push_back(id);
        if (decisions != _decisionsShown) {
            _takeSnapshot(false);
            _setPart("decisions", _buildPart("decisions"));
            any = true;
        }
    }
    if (repo.medConflicts() != _conflictsShown) {
        _setPart("conflicts", _buildPart("conflicts"));
        any = true;
    }
    if (_parts.count("dash_dayplan") && repo.pendingGiveKeys() != _pendingShown) {
        _setPart("dash_dayplan", _buildPart("dash_dayplan"));
        any = true;
    } else if (DashSection* plan = section("dayplan")) {
        // Only the day close's line tells the sync state.
        if (auto* row = plan->findChild<DashRow*>(QStringLiteral("dayCloseRow")); row && row->subtitleLabel())
            row->subtitleLabel()->setText(dashSyncLine(repo));
    }
    if (any) _settle(scrolled);
}

namespace {

// Read once per dashboard; offline or refused leaves the names as they are.
QCoro::Task<> dashReadDirectory(QPointer<DashboardScreen> screen, FirebaseRest* rest) {
    auto names = co_await memberDirectory(rest, kennelId());
    if (screen && !names.empty()) screen->setDirectory(std::move(names));
}

}  // namespace

void DashboardScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The daily backup does not hang on the backup warning, which a day
    // without open items never shows.
    if (_repo && isManager(_repo->membership().role)) backup::autoBackup(_repo.data(), now());
    if (_repo && !_directoryAsked) {
        _directoryAsked = true;
        dashReadDirectory(this, _repo->rest());
    }
}

void DashboardScreen::setDirectory(DirectoryNames names) {
    if (names == _directory) return;
    _directory = std::move(names);
    if (!_body) return;
    // Only the sections that name members read it.
    const int scrolled = _scroll->verticalScrollBar()->value();
    for (const auto& key : _order)
        if (key.rfind("dash_", 0) == 0 && sectionReads(key.substr(5)).names) _setPart(key, _buildPart(key));
    _settle(scrolled);
}

QWidget* DashboardScreen::_tiles() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("dashTiles"));
    auto* flow = new FlowLayout(box, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    struct TileDef {
        health::Ampel level;
        const char* key;
        const char* label;
        const char* icon;
    };
    static const TileDef defs[] = {
        {health::Ampel::green, "amp.st_green", "Einsatzbereit", "🟢"},
        {health::Ampel::yellow, "dash.tile_watch", "Beobachten", "🟡"},
        {health::Ampel::red, "amp.st_red", "Nicht einsatzbereit", "🔴"},
    };
    QPointer<DashboardScreen> self(this);
    for (const TileDef& d : defs) {
        auto* t = new DashTile(zelvori::tr(d.key, d.label), _snap->count(d.level), d.level, [self, d] {
            if (!self || !self->_snap) return;
            // The filter holds the dogs of this moment; later changes of the lights do not move it.
            auto ids = std::make_shared<const std::set<std::string>>(self->_snap->idsAt(d.level));
            dogs::dogListFilter().set(dogs::DogFilter(
                d.icon, [ids](const std::string& id, const Doc&) { return ids->count(id) > 0; },
                [d] { return zelvori::tr(d.key, d.label); }));
            if (self->_onDogs) self->_onDogs();
        });
        t->setObjectName(QStringLiteral("tile_") + QString::fromLatin1(d.icon == defs[0].icon ? "green" : d.icon == defs[1].icon ? "yellow" : "red"));
        flow->addWidget(t);
    }
    return box;
}

QWidget* DashboardScreen::_absenceLine() {
    const auto absent = staff::absentOn(staff::absenceList(*_repo), _snap->days.today);
    const QString text = dashboard::absenceLine(static_cast<int>(absent.size()));
    if (text.isEmpty()) return nullptr;
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("absenceLine"));
    l->setWordWrap(true);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QWidget* DashboardScreen::_actions() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("dashActions"));
    auto* flow = new FlowLayout(box, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    QPointer<DashboardScreen> self(this);
    QPointer<DogRepository> repo = _repo;
    if (_onWorkMode) {
        auto* work = actionButton("workModeButton", "run", zelvori::tr("wk.to_work", "Outdoor Modus öffnen"), 0, box);
        connect(work, &QPushButton::clicked, work, [self] {
            if (self && self->_onWorkMode) self->_onWorkMode();
        });
        flow->addWidget(work);
    }
    auto* note = actionButton("newNoteButton", "note", zelvori::tr("note.add", "Notiz anlegen"), 0, box);
    connect(note, &QPushButton::clicked, note, [self, repo] {
        if (self && repo) [[maybe_unused]] auto t = editQuickNote(self, *repo);
    });
    flow->addWidget(note);
    const int unread = static_cast<int>(work::unreadMessages(*_repo, _repo->uid()).size());
    auto* message = actionButton("messageButton", "chat", dashboard::messageButtonText(unread), unread, box);
    connect(message, &QPushButton::clicked, message, [self, repo] {
        if (self && repo) openPage(self, "MessagesScreen", *repo, Doc{{"compose", true}}, zelvori::tr("nav.messages", "Nachrichten"));
    });
    flow->addWidget(message);
    auto* emergency = actionButton("emergencyButton", "sos", zelvori::tr("nav.emergency", "Notfall"), 0, box,
                                   QColor::fromRgba(kRed), QColor(Qt::white));
    connect(emergency, &QPushButton::clicked, emergency, [self, repo] {
        if (self && repo) openPage(self, "EmergencyScreen", *repo, Doc::object(), zelvori::tr("nav.emergency", "Notfall"));
    });
    flow->addWidget(emergency);
    return box;
}

QWidget* DashboardScreen::_startCard() {
    DogRepository& repo = *_repo;
    const auto& c = ZelvColors::of(this);
    auto* card = new DashCard(QStringLiteral("startCard"));
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 10, 10, 10);
    col->setSpacing(2);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    auto* flag = new QLabel(card);
    flag->setPixmap(zelvIconPixmap("flag", c.accent, 22, devicePixelRatioF()));
    head->addWidget(flag);
    head->addWidget(boldLabel(zelvori::tr("start.title", "Erste Schritte"), "startTitle", card), 1);
    auto* hide = styledButton(zelvori::tr("start.hide", "Ausblenden"), kTextButton, card);
    hide->setObjectName(QStringLiteral("startHide"));
    connect(hide, &QPushButton::clicked, hide, [] { dashboard::startHidden().set(true); });
    head->addWidget(hide);
    col->addLayout(head);

    QPointer<DashboardScreen> self(this);
    QPointer<DogRepository> guard(&repo);
    struct Step {
        const char* name;
        std::string icon;
        QString title;
        QString subtitle;
        bool done;
        std::function<void()> action;
    };
    const Step steps[] = {
        {"start_vehicle", "sled", zelvori::tr("start.vehicle", "Erstes Fahrzeug anlegen"),
         zelvori::tr("start.vehicle_sub", "Schlitten, ATV oder Trainingswagen – ohne Fahrzeug kann kein Training geplant werden."),
         dashboard::vehicleStepDone(repo.collection("equipment")),
         [self, guard] {
             if (self && guard)
                 openPage(self, "EquipmentScreen", *guard, Doc{{"search", ""}}, zelvori::tr("nav.equipment_care", "Equipment & Wartung"));
         }},
        {"start_dogs", "pets", zelvori::tr("start.dogs", "Hunde anlegen"),
         zelvori::tr("start.dogs_sub", "Name, Chip, Geburtstag – alles Weitere kann später ergänzt werden."), dashboard::dogStepDone(repo.dogs()),
         [self] {
             if (self && self->_onDogs) self->_onDogs();
         }},
        {"start_team", "groups", zelvori::tr("start.team", "Team einladen"),
         zelvori::tr("start.team_sub", "Mitarbeiter bekommen einen Einladungscode und melden sich selbst an."), false,
         [self, guard] {
             if (self && guard) openPage(self, "MembersScreen", *guard, Doc{{"ownProfile", false}}, zelvori::tr("nav.staff", "Personal"));
         }},
        {"start_help", "help", zelvori::tr("start.help", "Hilfe lesen"), zelvori::tr("start.help_sub", "Kurze Anleitung zu jedem Bereich der App."), false,
         [self] {
             if (self) self->_openHelp();
         }},
    };
    for (const Step& s : steps) {
        auto* row = new DashCard(QString::fromLatin1(s.name), card);
        row->setProperty("done", s.done);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(4, 8, 4, 8);
        r->setSpacing(12);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("stepIcon"));
        icon->setPixmap(s.done ? zelvIconPixmap("check", QColor::fromRgba(kGreen), 22, devicePixelRatioF())
                               : zelvIconPixmap(s.icon, c.accent2, 22, devicePixelRatioF()));
        r->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* title = boldLabel(s.title, "stepTitle", row);
        QFont tf = title->font();
        tf.setStrikeOut(s.done);
        title->setFont(tf);
        if (s.done) title->setProperty("muted", true);
        texts->addWidget(title);
        auto* sub = new QLabel(s.subtitle, row);
        sub->setObjectName(QStringLiteral("stepSubtitle"));
        sub->setProperty("muted", true);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        r->addLayout(texts, 1);
        if (!s.done) {
            auto* chevron = new QLabel(row);
            chevron->setObjectName(QStringLiteral("stepChevron"));
            chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 18, devicePixelRatioF()));
            r->addWidget(chevron, 0, Qt::AlignVCenter);
            row->setTap(s.action);
        }
        col->addWidget(row);
    }
    return card;
}

void DashboardScreen::_openHelp() {
    Session* s = _session.data();
    if (!s && activeSession() && activeSession()->repo() == _repo.data()) s = activeSession();
    if (s) {
        pushTitledPage(this, zelvori::tr("help.title", "Hilfe"), new HelpScreen(*s));
        return;
    }
    // Without a session there is nothing the help page could read.
    if (_repo) openPage(this, "HelpScreen", *_repo, Doc::object(), zelvori::tr("help.title", "Hilfe"));
}

QWidget* DashboardScreen::_openLeaveCard(int open) {
    const auto& c = ZelvColors::of(this);
    auto* card = new DashCard(QStringLiteral("openLeaveCard"));
    card->tinted(QColor(0xB8, 0x8A, 0xE0), 0.18);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(emojiLabel(QStringLiteral("⏳"), card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(boldLabel(zelvori::trCount("leave.home_open", open, "{n} Urlaubsantrag wartet auf Entscheidung"), "cardTitle", card));
    auto* sub = new QLabel(zelvori::tr("leave.inbox_hint", "Offene Anträge entscheiden"), card);
    sub->setObjectName(QStringLiteral("cardSubtitle"));
    sub->setProperty("muted", true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(zelvIconPixmap("chevron", c.muted, 18, devicePixelRatioF()));
    row->addWidget(chevron);
    QPointer<DashboardScreen> self(this);
    card->setTap([self] {
        if (self && self->_repo) openPage(self, "LeaveInboxScreen", *self->_repo, Doc::object(), zelvori::tr("leave.inbox", "Urlaubsanträge"));
    });
    return card;
}

QWidget* DashboardScreen::_decisionCard(const Doc& request) {
    const dashboard::DecisionCard d = dashboard::decisionCard(request);
    auto* card = new DashCard(QStringLiteral("decisionCard"));
    card->setProperty("approved", d.approved);
    card->tinted(d.approved ? QColor(0x2F, 0x8F, 0x63) : QColor(0xC8, 0x53, 0x4A), 0.16);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(emojiLabel(d.mark, card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* title = boldLabel(d.title, "cardTitle", card);
    QFont f = title->font();
    f.setWeight(QFont::Bold);
    title->setFont(f);
    texts->addWidget(title);
    if (!d.subtitle.isEmpty()) {
        auto* sub = new QLabel(d.subtitle, card);
        sub->setObjectName(QStringLiteral("cardSubtitle"));
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    QPointer<DashboardScreen> self(this);
    card->setTap([self] {
        if (self && self->_repo) openPage(self, "MyLeaveScreen", *self->_repo, Doc::object(), zelvori::tr("leave.mine", "Meine Urlaubsanträge"));
    });
    return card;
}

QWidget* DashboardScreen::_medConflictCard(int index, const Doc& message) {
    auto* card = new DashCard(QStringLiteral("medConflictCard"));
    card->tinted(QColor::fromRgba(kRed), 0.15);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(emojiLabel(QStringLiteral("⚠️"), card), 0, Qt::AlignTop);
    auto* text = new QLabel(qs(str(message, "text")), card);
    text->setObjectName(QStringLiteral("cardTitle"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* ok = styledButton(zelvori::tr("med.conflict_ok", "Verstanden"), kTextButton, card);
    ok->setObjectName(QStringLiteral("medConflictOk"));
    QPointer<DogRepository> repo = _repo;
    connect(ok, &QPushButton::clicked, ok, [repo, index] {
        if (repo) repo->dismissMedConflict(index);
    });
    row->addWidget(ok, 0, Qt::AlignVCenter);
    return card;
}

}  // namespace zelvori::screens
