#include "screens/history/history_screen.h"

#include "core/firebase_rest.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/dog_fields.h"
#include "export/training_csv.h"
#include "handover/handover.h"
#include "screens/common/page_registry.h"
#include "screens/handover/handover_screen.h"
#include "training/tour_members.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

constexpr int kHistoryPage = 100;
constexpr std::uint64_t kUnseen = ~std::uint64_t(0);  // no timeline gives this version

// Runs `fn` on a left click of the widget it is installed on.
class HistTap : public QObject {
public:
    HistTap(QWidget* w, std::function<void()> fn) : QObject(w), _fn(std::move(fn)) {
        w->installEventFilter(this);
        w->setCursor(Qt::PointingHandCursor);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) _fn();
        return false;
    }

private:
    std::function<void()> _fn;
};

// One style sheet on the list by property: a sheet per row makes a page of
// a hundred rows slow to build.
QString histStyle(const ZelvColors& c) {
    return QStringLiteral("QFrame[histCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 10px; }"
                          "QLabel[histHeading=\"true\"] { font-weight: bold; padding-top: 6px; }")
        .arg(c.surface.name(), c.border.name());
}

QLabel* histLabel(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A colour emoji drawn anew in every row costs a font decode each time, so
// each icon is drawn once and shown as a picture.
QPixmap histIconPixmap(const QString& icon, const QFont& base, qreal dpr, int pointSize = 20) {
    static std::map<std::pair<QString, int>, QPixmap> cache;
    const int key = qRound(dpr * 100) * 1000 + pointSize;
    auto it = cache.find({icon, key});
    if (it != cache.end()) return it->second;
    QFont f = base;
    f.setPointSize(pointSize);
    const QFontMetrics fm(f);
    const QSize size(std::max(fm.horizontalAdvance(icon), fm.height()), fm.height());
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(f);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, icon);
    p.end();
    cache.emplace(std::make_pair(icon, key), pm);
    return pm;
}

// The dogs by lower-case name as DogRepository::sorted() orders them, without copying their documents.
std::vector<PickItem> histDogItems(const DogRepository& repo) {
    std::vector<std::pair<QString, const std::pair<const std::string, Doc>*>> keyed;
    keyed.reserve(repo.dogs().size());
    for (const auto& entry : repo.dogs()) {
        const Doc* name = field(entry.second, "name");
        const std::string text = !name || name->is_null() ? "null" : name->is_string() ? name->get<std::string>() : name->dump();
        keyed.emplace_back(QString::fromStdString(text).toLower(), &entry);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PickItem> items;
    items.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) {
        const Doc* chip = field(entry->second, "chip");
        items.push_back({entry->first, qs(str(entry->second, "name")), qs(chip ? asText(*chip) : std::string())});
    }
    return items;
}

// The page's size comes from where it is shown: a size hint from the content
// would lay out every row's wrapped text once more. As large as a scroll area
// ever asks to be.
class HistScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const int h = fontMetrics().height();
        return QSize(36 * h, 24 * h);
    }
};

}  // namespace

HistoryScreen::HistoryScreen(DogRepository& repo, QWidget* parent, std::optional<std::string> dog)
    : QWidget(parent), _repo(repo), _dog(std::move(dog)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _header = new QWidget(this);
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(16, 8, 8, 8);
    auto* title = histLabel(zelvori::tr("nav.history", "Verlauf"), _header, "pageTitle");
    title->setProperty("heading", true);
    head->addWidget(title, 1);
    _exportButton = new QToolButton(_header);
    _exportButton->setObjectName(QStringLiteral("historyExport"));
    _exportButton->setAutoRaise(true);
    _exportButton->setIcon(zelvIcon("download", ZelvColors::of(this).text, 22));
    _exportButton->setIconSize(QSize(22, 22));
    _exportButton->setToolTip(zelvori::tr("ui.trainingsverlauf_als_c_55", "Trainingsverlauf als CSV"));
    // Each press starts an export of its own; the page stays usable meanwhile.
    connect(_exportButton, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto t = _exportCsv(); });
    head->addWidget(_exportButton);
    outer->addWidget(_header);

    _scroll = new HistScroll(this);
    _scroll->setObjectName(QStringLiteral("historyScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(_scroll);
    content->setStyleSheet(histStyle(ZelvColors::of(this)));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(8);

    _picker = new SearchPickerField(zelvori::tr("ped.g0", "Hund"), histDogItems(_repo), _dog,
                                    [this](std::optional<std::string> id) { setDog(std::move(id)); }, true, content);
    _picker->setObjectName(QStringLiteral("historyDog"));
    watchSettings(_picker, [p = _picker] { p->setLabel(zelvori::tr("ped.g0", "Hund")); });
    col->addWidget(_picker);

    auto* chipRow = new QWidget(content);
    auto* flow = new FlowLayout(chipRow, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    auto addChip = [&](std::optional<std::string> key, const QString& text) {
        auto* b = styledButton(text, kChip, chipRow);
        b->setObjectName(QStringLiteral("kindChip_") + qs(key.value_or("all")));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, key] {
            if (!key || _kind == key) setKind(std::nullopt);
            else setKind(key);
        });
        flow->addWidget(b);
        _chips.emplace_back(key, b);
    };
    addChip(std::nullopt, zelvori::tr("ui.alle_arten_56", "Alle Arten"));
    for (const auto& [key, label] : history::historyKinds()) addChip(key, label);
    // The chips stay while the list is rebuilt: they follow the language themselves.
    watchSettings(chipRow, [this] {
        for (const auto& [key, button] : _chips) {
            if (!key) button->setText(zelvori::tr("ui.alle_arten_56", "Alle Arten"));
            for (const auto& [kind, label] : history::historyKinds())
                if (key == kind) button->setText(label);
        }
    });
    col->addWidget(chipRow);

    _list = new QWidget(content);
    _list->setObjectName(QStringLiteral("historyList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(6);
    _rest = new QWidget(_list);
    _rest->setObjectName(QStringLiteral("historyRest"));
    _rest->hide();
    _listLayout->addWidget(_rest);
    _empty = histLabel(zelvori::tr("ui.noch_keine_ereignisse_57", "Noch keine Ereignisse."), _list, "historyEmpty");
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setProperty("muted", true);
    _empty->hide();
    _listLayout->addWidget(_empty);
    _more = styledButton(QString(), kOutlined, _list);
    _more->setObjectName(QStringLiteral("historyMore"));
    connect(_more, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { showMore(); }, Qt::QueuedConnection); });
    _more->hide();
    _listLayout->addWidget(_more);
    col->addWidget(_list);
    col->addStretch(1);
    _scroll->setWidget(content);
    outer->addWidget(_scroll, 1);

    // Rows are built as they scroll into view.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _fillView(); });
    _scroll->viewport()->installEventFilter(this);
    _list->installEventFilter(this);
    connect(&_repo, &DogRepository::changes, this, [this](const Changes& what) { _onChanges(what); });
    // Another language or date format: the list's texts are made anew.
    watchSettings(_list, [this] { rebuild(); });
    rebuild();
    [[maybe_unused]] auto t = _readDirectory();
}

std::unique_ptr<history::Timeline> HistoryScreen::_makeTimeline() const {
    history::TimelineReader reader;
    DogRepository* repo = &_repo;
    reader.collection = [repo](const std::string& coll) -> const DocMap& { return repo->collection(coll); };
    reader.forDog = [repo](const std::string& coll, const std::string& dogId) { return repo->forDogRefs(coll, dogId); };
    reader.trainingsOf = [repo](const std::string& dogId) { return repo->trainingsOf(dogId); };
    reader.contactsOf = [repo](const std::string& dogId) { return repo->contactsOf(dogId); };
    reader.nameOf = [repo](const std::string& id) { return repo->nameOf(id); };
    reader.uid = _repo.uid();
    auto timeline = std::make_unique<history::Timeline>(std::move(reader), _dog);
    if (_haveDirectory) timeline->setDirectory(&_directory);
    return timeline;
}

void HistoryScreen::setDog(std::optional<std::string> dog) {
    _dog = std::move(dog);
    if (_picker->value() != _dog) _picker->setValue(_dog);
    _timeline = _makeTimeline();
    // Another timeline counts its versions anew: every kept row compares its texts.
    for (auto& s : _shown) s.version = kUnseen;
    _sync();
}

void HistoryScreen::setKind(std::optional<std::string> kind) {
    _kind = std::move(kind);
    _sync();
}

void HistoryScreen::showMore() {
    _limit += kHistoryPage;
    _sync();
}

void HistoryScreen::_refreshChips() {
    for (const auto& [key, b] : _chips) b->setChecked(key == _kind);
}

void HistoryScreen::rebuild() {
    _empty->setText(zelvori::tr("ui.noch_keine_ereignisse_57", "Noch keine Ereignisse."));
    for (auto& s : _shown) _dropRow(s);
    _shown.clear();
    _timeline = _makeTimeline();
    _sync();
}

std::vector<history::HistEvent> HistoryScreen::events() const {
    std::vector<history::HistEvent> out;
    const auto& events = _timeline->events();
    for (auto it = events.begin(); it != events.end(); ++it)
        if (!_kind || it->second.type == *_kind) out.push_back(_timeline->event(it));
    return out;
}

void HistoryScreen::_onChanges(const Changes& what) {
    if (what.all) {
        // A reload, a restore or new settings (language, date format): everything anew.
        _picker->setItems(histDogItems(_repo));
        rebuild();
        return;
    }
    bool any = false;
    for (const auto& coll : history::Timeline::collections())
        if (what.touches(coll) && !what.idsOf(coll)) {
            // A whole collection (a load, a large pull): built anew at once, the rows kept that show the same.
            _timeline = _makeTimeline();
            for (auto& s : _shown) s.version = kUnseen;
            any = true;
            break;
        }
    if (what.touches("dogs")) {
        _picker->setItems(histDogItems(_repo));
        any = _timeline->dogsChanged(what.idsOf("dogs")) || true;  // names and links in the rows
    }
    if (!any)
        for (const auto& coll : history::Timeline::collections())
            if (what.touches(coll)) any = _timeline->update(coll, what.idsOf(coll)) || any;
    if (any) _sync();
}

void HistoryScreen::_sync() {
    ++_updates;
    _refreshChips();
    // The events to show: the first `_limit` of the kind.
    const auto& events = _timeline->events();
    const std::size_t limit = static_cast<std::size_t>(std::max(_limit, 0));
    const std::size_t total = _timeline->count(_kind);
    std::vector<history::Timeline::Events::const_iterator> picked;
    picked.reserve(std::min(limit, total));
    for (auto it = events.begin(); it != events.end() && picked.size() < limit; ++it)
        if (!_kind || it->second.type == *_kind) picked.push_back(it);

    // Both lists are in the timeline's order: walk them side by side.
    const history::Timeline::Newer newer;
    std::vector<Shown> next;
    next.reserve(picked.size());
    std::size_t old = 0;
    for (auto it : picked) {
        while (old < _shown.size() && newer(_shown[old].key, it->first)) _dropRow(_shown[old++]);
        if (old < _shown.size() && !newer(it->first, _shown[old].key)) {
            next.push_back(std::move(_shown[old++]));
        } else {
            Shown s;
            s.key = it->first;
            next.push_back(std::move(s));
        }
    }
    while (old < _shown.size()) _dropRow(_shown[old++]);
    _shown = std::move(next);

    // Slots (placeholders or rows) stand for the first events up to the last
    // one that was built; the rest share one stand-in below them.
    std::size_t slotted = 0;
    for (std::size_t i = 0; i < _shown.size(); ++i)
        if (_shown[i].slot) slotted = i + 1;
    const DocMap& dogs = _repo.dogs();
    for (std::size_t i = 0; i < _shown.size(); ++i) {
        Shown& s = _shown[i];
        auto it = picked[i];
        bool stale = false;
        if (s.version != it->second.version) {
            const history::HistEvent& e = _timeline->event(it);
            if (s.version == 0 || !(e.icon == s.event.icon && e.title == s.event.title && e.detail == s.event.detail &&
                                    e.by == s.event.by && e.time == s.event.time && e.dogId == s.event.dogId &&
                                    e.id == s.event.id && e.type == s.event.type && e.date == s.event.date)) {
                s.event = e;
                stale = true;
            }
            s.version = it->second.version;
        }
        // The dog's name in the title and whether a tap opens the dog.
        if (s.row && s.event.dogId) {
            const bool opensTarget = (s.event.type == "run" || s.event.type == "task") && s.event.id;
            const bool opensDog = !opensTarget && dogs.count(*s.event.dogId);
            stale = stale || qs(_repo.nameOf(*s.event.dogId)) != s.dogName || opensDog != s.opensDog;
        }
        const bool heading = i == 0 || s.key.date != _shown[i - 1].key.date;
        if (heading != s.heading) {
            if (s.row) _setHeading(s, heading);
            else stale = true;  // its estimate
            s.heading = heading;
        }
        if (i < slotted) _slotAt(i);
        if (stale) {
            // Stands in for the row until _fillView builds it again, which it does at once when in view.
            delete s.row;
            s.row = nullptr;
            delete s.headingLabel;
            s.headingLabel = nullptr;
            s.estimate = _estimate(s.event, s.heading);
            if (s.slot) s.slot->setFixedHeight(s.estimate);
        }
    }
    _updateRest();

    _empty->setVisible(_shown.empty());
    if (total > _shown.size()) {
        Doc p = Doc::object();
        p["p1"] = static_cast<long long>(total - _shown.size());
        _more->setText(zelvori::tr("ux.mehr_anzeigen_40", "Mehr anzeigen ({p1})", p));
        _more->show();
    } else {
        _more->hide();
    }
    _fillView();
}

// The slot of the i-th shown event at its place in the list, made when missing.
QWidget* HistoryScreen::_slotAt(std::size_t i) {
    Shown& s = _shown[i];
    if (!s.slot) {
        s.slot = new QWidget(_list);
        s.slot->setObjectName(QStringLiteral("historySlot"));
        s.slot->setFixedHeight(s.estimate);
        _listLayout->insertWidget(static_cast<int>(i), s.slot);
        return s.slot;
    }
    // Kept slots keep their order, and the new ones went in before them.
    if (QLayoutItem* at = _listLayout->itemAt(static_cast<int>(i)); !at || at->widget() != s.slot) {
        _listLayout->removeWidget(s.slot);
        _listLayout->insertWidget(static_cast<int>(i), s.slot);
    }
    return s.slot;
}

// The stand-in for the events after the last slot: their estimated height.
void HistoryScreen::_updateRest() {
    std::size_t slotted = 0;
    for (std::size_t i = 0; i < _shown.size(); ++i)
        if (_shown[i].slot) slotted = i + 1;
    int height = 0;
    for (std::size_t i = slotted; i < _shown.size(); ++i) height += _shown[i].estimate + (i > slotted ? _listLayout->spacing() : 0);
    if (slotted == _shown.size()) {
        _rest->hide();
        return;
    }
    _rest->setFixedHeight(height);
    _rest->show();
}

void HistoryScreen::_dropRow(Shown& s) {
    if (!s.slot) return;
    _listLayout->removeWidget(s.slot);
    s.slot->hide();
    s.slot->deleteLater();
    s.slot = nullptr;
    s.row = nullptr;
    s.headingLabel = nullptr;
}

void HistoryScreen::_setHeading(Shown& s, bool heading) {
    s.heading = heading;
    if (!s.row) return;  // made with the row
    if (heading && !s.headingLabel) {
        s.headingLabel = histLabel(dogs::formatDate(s.event.date), s.slot, "historyDay");
        s.headingLabel->setProperty("histHeading", true);
        static_cast<QVBoxLayout*>(s.slot->layout())->insertWidget(0, s.headingLabel);
    } else if (!heading && s.headingLabel) {
        delete s.headingLabel;
        s.headingLabel = nullptr;
    }
}

// A row's height before it is built: close enough that the scroll bar and
// the rows built ahead of the view hardly move when it is.
int HistoryScreen::_estimate(const history::HistEvent& e, bool heading) const {
    const QFontMetrics fm(font());
    const int width = std::max(120, (_scroll->viewport()->isVisible() ? _scroll->viewport()->width() : 420) - 32 - 20 - 40);
    auto lines = [&](const QString& text) { return std::max(1, (fm.horizontalAdvance(text) + width - 1) / width); };
    int h = 16 + lines(e.title) * fm.lineSpacing();
    if (!e.detail.isEmpty()) h += 2 + lines(e.detail) * fm.lineSpacing();
    if (!e.by.isEmpty()) h += 2 + lines(e.by) * fm.lineSpacing();
    if (heading) h += fm.lineSpacing() + 6 + 6;
    return h;
}

void HistoryScreen::_fillView() {
    if (_shown.empty()) return;
    // The visible part of the list, with a screen's height around it.
    // Before the page is shown: a tall window, the dog field and the chips above the list.
    const bool shown = _scroll->viewport()->isVisible();
    const int viewHeight = shown ? _scroll->viewport()->height() : 900;
    const int listTop = shown ? _list->mapTo(_scroll->widget(), QPoint(0, 0)).y() : 200;
    const int margin = 64;
    const int top = _scroll->verticalScrollBar()->value() - listTop - margin;
    const int bottom = _scroll->verticalScrollBar()->value() - listTop + viewHeight + margin;
    int y = 0;
    bool built = false;
    for (std::size_t i = 0; i < _shown.size() && y <= bottom; ++i) {
        Shown& s = _shown[i];
        const int h = s.row && s.slot->height() > 0 ? s.slot->height() : s.estimate;
        if (!s.row && y + h >= top) {
            for (std::size_t k = 0; k <= i; ++k) _slotAt(k);  // the slots above it stand in for their rows
            _buildRow(s);
            built = true;
        }
        y += h + _listLayout->spacing();
    }
    if (built) _updateRest();
}

void HistoryScreen::_buildRow(Shown& s) {
    ++_rowsBuilt;
    const history::HistEvent& e = s.event;
    // The slot's layout comes with its first row: most slots never scroll into view.
    auto* slotLayout = static_cast<QVBoxLayout*>(s.slot->layout());
    if (!slotLayout) {
        slotLayout = new QVBoxLayout(s.slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slotLayout->setSpacing(6);
    }
    if (s.heading && !s.headingLabel) {
        s.headingLabel = histLabel(dogs::formatDate(e.date), s.slot, "historyDay");
        s.headingLabel->setProperty("histHeading", true);
        slotLayout->insertWidget(0, s.headingLabel);
    }
    auto* row = new QFrame(s.slot);
    row->setObjectName(QStringLiteral("historyRow"));
    row->setProperty("histCard", true);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(10);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("historyIcon"));
    icon->setAccessibleName(e.icon);
    icon->setPixmap(histIconPixmap(e.icon, icon->font(), devicePixelRatioF()));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QString title;
    if (!e.time.empty()) title += qs(e.time) + QStringLiteral("  ");
    s.dogName = e.dogId ? qs(_repo.nameOf(*e.dogId)) : QString();
    if (e.dogId) title += s.dogName + QStringLiteral(" · ");
    title += e.title;
    texts->addWidget(histLabel(title, row, "historyTitle"));
    if (!e.detail.isEmpty()) {
        auto* sub = histLabel(e.detail, row, "historySubtitle");
        sub->setProperty("muted", true);
        texts->addWidget(sub);
    }
    if (!e.by.isEmpty()) {
        // The person line's pictogram as a picture: shaping a colour emoji
        // in every wrapped label made a page of rows take a second.
        auto* byRow = new QHBoxLayout();
        byRow->setSpacing(4);
        auto* person = new QLabel(row);
        person->setAccessibleName(QStringLiteral("👤"));
        person->setPixmap(histIconPixmap(QStringLiteral("👤"), person->font(), devicePixelRatioF(), std::max(1, person->font().pointSize())));
        byRow->addWidget(person, 0, Qt::AlignTop);
        auto* by = histLabel(e.by, row, "historyBy");
        by->setProperty("muted", true);
        byRow->addWidget(by, 1);
        texts->addLayout(byRow);
    }
    h->addLayout(texts, 1);
    const bool opensTarget = (e.type == "run" || e.type == "task") && e.id;
    s.opensDog = !opensTarget && e.dogId && _repo.dogs().count(*e.dogId);
    if (opensTarget || s.opensDog) {
        row->setProperty("tappable", true);
        const history::HistEvent copy = e;
        new HistTap(row, [this, copy] {
            // Queued: the page it opens may change the repository and so this list.
            QMetaObject::invokeMethod(this, [this, copy] { _open(copy); }, Qt::QueuedConnection);
        });
    }
    slotLayout->addWidget(row);
    s.row = row;
    s.slot->setMinimumHeight(0);
    s.slot->setMaximumHeight(QWIDGETSIZE_MAX);
}

void HistoryScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _fillView();
}

bool HistoryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) _fillView();
    // The list took another size (rows built, texts wrapped anew): more may be in view now. Its
    // rows are placed after this event, so the look follows on the next turn.
    if (watched == _list && event->type() == QEvent::Resize && !_fillQueued) {
        _fillQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            _fillQueued = false;
            _fillView();
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryScreen::_open(const history::HistEvent& e) {
    if ((e.type == "run" || e.type == "task") && e.id) {
        handover::HandoverLine line;
        line.level = 1;
        line.target = e.type == "run" ? "training" : "tasks";
        line.id = e.id;
        openHandoverTarget(this, _repo, line);
        return;
    }
    if (e.dogId && _repo.dogs().count(*e.dogId)) {
        Doc args = Doc::object();
        args["dogId"] = *e.dogId;
        openPage(this, "DogDetailScreen", _repo, args, qs(_repo.nameOf(*e.dogId)));
    }
}

QCoro::Task<> HistoryScreen::_readDirectory() {
    QPointer<HistoryScreen> self(this);
    QPointer<FirebaseRest> rest(_repo.rest());
    if (!rest) co_return;
    DirectoryNames names = co_await memberDirectory(rest.data(), kennelId());
    if (!self || names.empty()) co_return;
    _directory = std::move(names);
    _haveDirectory = true;
    // Only messages stored without their recipient's name read it: only their rows change.
    _timeline->setDirectory(&_directory);
    _sync();
}

QCoro::Task<> HistoryScreen::_exportCsv() {
    QPointer<HistoryScreen> self(this);
    // What is exported is fixed at the press: the dog chosen then, the trainings stored then.
    std::vector<Doc> trainings;
    std::map<std::string, QString> dogNames;
    for (const auto& [id, t] : _repo.collection("trainings")) {
        const Doc& dogIds = list(t, "dogIds");
        bool listed = !_dog;
        for (const Doc& d : dogIds) {
            const std::string dogId = asText(d);
            if (_dog && dogId == *_dog) listed = true;
            dogNames.emplace(dogId, qs(_repo.nameOf(dogId)));
        }
        if (listed) trainings.push_back(t);
    }
    QPointer<FirebaseRest> rest(_repo.rest());
    const std::string kennel = kennelId();

    MemberNames members;
    if (rest) {
        try {
            const std::vector<RemoteDoc> docs = co_await rest->listDocs("kennels/" + kennel + "/members");
            tourMembersAdd(members, docs);
        } catch (const std::exception&) {
            // Offline or refused: the directory names them, or the column stays empty.
        }
    }
    DirectoryNames directory;
    if (rest) directory = co_await memberDirectory(rest.data(), kennel);

    const auto dogName = [&dogNames](const std::string& id) {
        auto it = dogNames.find(id);
        return it != dogNames.end() ? it->second : QString();
    };
    const auto memberName = [&members, &directory](const std::string& uid) { return qs(personName(uid, {}, members, directory)); };
    const QByteArray bytes = exporting::trainingCsv(trainings, dogName, memberName).toUtf8();

    engine::Value filters = engine::Value::array();
    filters.push_back("CSV (*.csv)");
    engine::Value args = engine::Value::object();
    args["title"] = zelvori::tr("ui.trainingsverlauf_als_c_55", "Trainingsverlauf als CSV").toStdString();
    args["suggestedName"] = "vurizaz-log.csv";
    args["filters"] = filters;
    args["directory"] = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    bool saved = false;
    const PlatformResult chosen = co_await callPlatform(engine::kFileSelectorChannel, "saveFile", args);
    if (chosen.ok() && chosen.value.is_string() && !chosen.value.get<std::string>().empty()) {
        const QString path = QString::fromStdString(chosen.value.get<std::string>());
        // Replace a link standing at the path instead of writing through it.
        if (QFileInfo(path).isSymLink()) QFile::remove(path);
        QSaveFile file(path);
        saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    if (!self) co_return;
    showToast(this, saved ? zelvori::tr("man.353", "CSV gespeichert") : zelvori::tr("man.355", "CSV nicht gespeichert"));
}

}  // namespace zelvori::screens
