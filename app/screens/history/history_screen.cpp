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

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

constexpr int kHistoryPage = 100;
constexpr std::uint64_t kUnseen = ~std::uint64_t(0);  // no timeline gives this version

// A card's look; only the card the rows are drawn with carries it.
QString histCardStyle(const ZelvColors& c) {
    return QStringLiteral("QFrame[histCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 10px; }")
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

QSize histPictureSize(const QPixmap& pm) { return pm.deviceIndependentSize().toSize(); }

// The height `text` takes wrapped at `width`, as a word-wrapping label gives it.
// Most texts fit on one line: measured, not laid out.
int histTextHeight(const QFontMetrics& fm, int width, const QString& text) {
    bool plain = true;
    for (QChar ch : text)
        if (ch.unicode() < 0x20 || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator) {
            plain = false;
            break;
        }
    if (plain && fm.horizontalAdvance(text) < width - 1) return fm.height();
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 2000), Qt::AlignLeft | Qt::TextWordWrap, text).height();
}

// How a column of items with these heights shares `space` (with `spacing`
// between them) when it has more than they need: as the box layouts share
// it, evenly, each at least its own height.
std::vector<int> histShare(const std::vector<int>& hints, int space, int spacing) {
    const int count = static_cast<int>(hints.size());
    std::vector<int> sizes(hints);
    std::vector<bool> done(hints.size(), false);
    int left = space - spacing * std::max(0, count - 1);
    int n = count;
    int deficit = 0;
    do {
        deficit = 0;
        const qint64 fpSpace = qint64(left) * 256;
        qint64 fp = 0;
        for (int i = 0; i < count; ++i) {
            if (done[i]) continue;
            fp += fpSpace / n;
            const int w = fp % 256 < 128 ? int(fp / 256) : int(fp / 256) + 1;
            sizes[i] = w;
            fp -= qint64(w) * 256;
            if (w < hints[i]) deficit += hints[i] - w;
        }
        if (deficit > 0)
            for (int i = 0; i < count; ++i)
                if (!done[i] && sizes[i] < hints[i]) {
                    sizes[i] = hints[i];
                    done[i] = true;
                    left -= hints[i];
                    --n;
                }
    } while (n > 0 && deficit != 0);
    return sizes;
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

// The shown events for the list and for anyone reading it: each row's texts in
// reading order, with the card's colours.
class HistoryRows : public QAbstractListModel {
public:
    HistoryRows(const std::vector<HistoryRow>& rows, QObject* parent) : QAbstractListModel(parent), _rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(_rows.size())) return {};
        const HistoryRow& r = _rows[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole: {
                QStringList lines;
                if (r.heading) lines << dogs::formatDate(r.event.date);
                lines << r.event.icon + QLatin1Char(' ') + r.title;
                if (!r.event.detail.isEmpty()) lines << r.event.detail;
                if (!r.event.by.isEmpty()) lines << QStringLiteral("👤 ") + r.event.by;
                return lines.join(QLatin1Char('\n'));
            }
            case HistoryScreen::HeadingRole: return r.heading ? dogs::formatDate(r.event.date) : QString();
            case HistoryScreen::IconRole: return r.event.icon;
            case HistoryScreen::TitleRole: return r.title;
            case HistoryScreen::DetailRole: return r.event.detail;
            case HistoryScreen::ByRole: return r.event.by;
            case HistoryScreen::CardRole: return r.card;
            case Qt::ForegroundRole: return ZelvColors::of().text;
            case Qt::BackgroundRole: return ZelvColors::of().surface;
            default: return {};
        }
    }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    const std::vector<HistoryRow>& _rows;
};

// Draws a card's background and border as the style sheet draws a card frame.
class HistCardFrame : public QFrame {
public:
    explicit HistCardFrame(QWidget* parent) : QFrame(parent) {
        setProperty("histCard", true);
        followSettings(this, [this] { setStyleSheet(histCardStyle(ZelvColors::of())); });
        hide();
    }
    void paintCard(QPainter* p, const QRect& r) {
        ensurePolished();
        p->save();
        if (testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption o;
            o.initFrom(this);
            o.rect = r;
            style()->drawPrimitive(QStyle::PE_Widget, &o, p, this);
        }
        QStyleOptionFrame f;
        initStyleOption(&f);
        f.rect = r;
        f.state |= QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_ShapedFrame, &f, p, this);
        p->restore();
    }
};

namespace {

// Lays a row out for `width`: the day heading as its label shows it (bold,
// 6 px above, indented by half an x), 6 px below it the card: a 1 px border,
// 10 px across and 8 px down to the icon, 10 px on to the texts, 2 px between
// them and 4 px between the person pictogram and its name.
void histLayoutRow(HistoryRow& r, int width, const QFont& font, qreal dpr) {
    r.width = width;
    r.exact = true;
    const QFontMetrics fm(font);
    int y = 0;
    r.headingText = QRect();
    if (r.heading) {
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics bm(bold);
        const int indent = bm.horizontalAdvance(QLatin1Char('x')) / 2;
        const int h = histTextHeight(bm, width - indent, dogs::formatDate(r.event.date));
        r.headingText = QRect(indent, 6, width - indent, h);
        y = 6 + h + 6;
    }
    r.iconPicture = histIconPixmap(r.event.icon, font, dpr);
    const QSize iconSize = histPictureSize(r.iconPicture);
    const int left = 1 + 10, top = y + 1 + 8;
    const int textX = left + iconSize.width() + 10;
    const int textW = width - 1 - 10 - textX;
    std::vector<int> hints{histTextHeight(fm, textW, r.title)};
    if (!r.event.detail.isEmpty()) hints.push_back(histTextHeight(fm, textW, r.event.detail));
    QSize personSize;
    int byW = 0;
    if (!r.event.by.isEmpty()) {
        r.personPicture = histIconPixmap(QStringLiteral("👤"), font, dpr, std::max(1, font.pointSize()));
        personSize = histPictureSize(r.personPicture);
        byW = textW - personSize.width() - 4;
        hints.push_back(std::max(personSize.height(), histTextHeight(fm, byW, r.event.by)));
    } else {
        r.personPicture = QPixmap();
    }
    int texts = 2 * (static_cast<int>(hints.size()) - 1);
    for (int h : hints) texts += h;
    const int inner = std::max(iconSize.height(), texts);
    // A tall icon: the texts share its height.
    const std::vector<int> sizes = inner > texts ? histShare(hints, inner, 2) : hints;
    r.icon = QRect(QPoint(left, top), iconSize);
    std::size_t k = 0;
    int ty = top;
    r.titleText = QRect(textX, ty, textW, sizes[k]);
    ty += sizes[k++] + 2;
    r.detailText = QRect();
    if (!r.event.detail.isEmpty()) {
        r.detailText = QRect(textX, ty, textW, sizes[k]);
        ty += sizes[k++] + 2;
    }
    r.person = QRect();
    r.byText = QRect();
    if (!r.event.by.isEmpty()) {
        r.person = QRect(QPoint(textX, ty), personSize);
        r.byText = QRect(textX + personSize.width() + 4, ty, byW, sizes[k]);
    }
    r.card = QRect(0, y, width, inner + 8 + 8 + 2);
    r.height = r.card.bottom() + 1;
}

// A row's height before it comes near the view, without measuring its texts:
// exact unless one of them wraps. Laid out when it comes into view.
void histEstimateRow(HistoryRow& r, int width, const QFont& font, qreal dpr) {
    r.width = width;
    r.exact = false;
    const int line = QFontMetrics(font).height();
    int y = 0;
    if (r.heading) {
        QFont bold = font;
        bold.setBold(true);
        y = 6 + QFontMetrics(bold).height() + 6;
    }
    int texts = line;
    if (!r.event.detail.isEmpty()) texts += 2 + line;
    if (!r.event.by.isEmpty())
        texts += 2 + std::max(line, histPictureSize(histIconPixmap(QStringLiteral("👤"), font, dpr, std::max(1, font.pointSize()))).height());
    const int icon = histPictureSize(histIconPixmap(r.event.icon, font, dpr)).height();
    r.card = QRect(0, y, width, std::max(icon, texts) + 8 + 8 + 2);
    r.height = r.card.bottom() + 1;
}

// Paints one row as laid out.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    HistoryRowDelegate(const std::vector<HistoryRow>& rows, HistCardFrame* card, QObject* parent)
        : QStyledItemDelegate(parent), _rows(rows), _card(card) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const HistoryRow& r = _rows[static_cast<std::size_t>(index.row())];
        return {r.width, r.height};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const HistoryRow& r = _rows[static_cast<std::size_t>(index.row())];
        const QPoint origin = opt.rect.topLeft();
        const ZelvColors& c = ZelvColors::of(_card);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        p->save();
        // Each part clipped to its own box, as a widget of that size would be.
        auto text = [&](const QRect& box, const QRect& at, const QString& t) {
            p->setClipRect(box.translated(origin), Qt::ReplaceClip);
            p->drawText(at.translated(origin), flags, t);
        };
        if (r.heading) {
            QFont bold = opt.font;
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(c.text);
            text(QRect(0, 0, r.width, r.headingText.bottom() + 1), r.headingText, dogs::formatDate(r.event.date));
        }
        p->setClipRect(r.card.translated(origin), Qt::ReplaceClip);
        _card->paintCard(p, r.card.translated(origin));
        p->setClipRect(r.icon.translated(origin), Qt::ReplaceClip);
        p->drawPixmap(r.icon.topLeft() + origin, r.iconPicture);
        p->setFont(opt.font);
        p->setPen(c.text);
        text(r.titleText, r.titleText, r.title);
        p->setPen(c.muted);
        if (!r.event.detail.isEmpty()) text(r.detailText, r.detailText, r.event.detail);
        if (!r.event.by.isEmpty()) {
            p->setClipRect(r.person.translated(origin), Qt::ReplaceClip);
            p->drawPixmap(r.person.topLeft() + origin, r.personPicture);
            text(r.byText, r.byText, r.event.by);
        }
        p->restore();
    }

private:
    const std::vector<HistoryRow>& _rows;
    HistCardFrame* _card;
};

}  // namespace

// The list of shown events: the rows near the view laid out (a few text
// measurements each), the others given a height from their parts, those in
// view painted. It does not scroll itself; the page does.
class HistoryRowsView : public QAbstractItemView {
public:
    HistoryRowsView(HistoryScreen* screen, QWidget* parent) : QAbstractItemView(parent), _screen(screen) {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        _card = new HistCardFrame(this);
        setItemDelegate(new HistoryRowDelegate(screen->_shown, _card, this));
    }

    // Lays the rows out again; `dirty` rows (all when null) had their texts
    // changed or moved: only they and what moved below them are painted again.
    void relayout(const std::vector<bool>* dirty = nullptr) {
        // Not shown yet: laid out once it has its width.
        if (!isVisible()) {
            _laidWidth = -1;
            _tops.clear();  // no longer the rows' places
            return;
        }
        std::vector<HistoryRow>& rows = _screen->_shown;
        const int width = viewport()->width();
        _laidWidth = width;
        const auto [near, far] = _span();
        const qreal dpr = devicePixelRatioF();
        std::vector<int> heights;
        heights.reserve(rows.size());
        for (HistoryRow& r : rows) heights.push_back(r.height);
        // Taller than the page while its scroll bar is not shown: the bar
        // comes in a moment and takes its width from the rows, which are only
        // estimated until then.
        // The same while the page is still being fitted to a narrower view.
        QScrollArea* scroll = _screen->_scroll;
        bool exact = scroll->widget()->width() <= scroll->viewport()->width();
        if (exact && !scroll->verticalScrollBar()->isVisible() && scroll->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
            int total = 0;
            for (HistoryRow& r : rows) {
                if (r.width != width) histEstimateRow(r, width, font(), dpr);
                total += r.height + kHistGap;
            }
            exact = mapTo(scroll->widget(), QPoint(0, 0)).y() + total <= scroll->viewport()->height();
        }
        std::vector<int> tops;
        tops.reserve(rows.size() + 1);
        int y = 0;
        int moved = -1;  // the first row whose place or height changed
        for (std::size_t i = 0; i < rows.size(); ++i) {
            HistoryRow& r = rows[i];
            const int before = heights[i];
            if (r.width != width || !r.exact) {
                if (r.width != width) histEstimateRow(r, width, font(), dpr);
                if (exact && y + r.height >= near && y <= far) _layOut(r);
            }
            tops.push_back(y);
            if (moved < 0 && (i >= _tops.size() || _tops[i] != y || before != r.height)) moved = static_cast<int>(i);
            y += r.height + (i + 1 < rows.size() ? kHistGap : 0);
        }
        if (moved < 0 && _tops.size() > rows.size() + 1) moved = static_cast<int>(rows.size());
        tops.push_back(y);
        _tops = std::move(tops);
        if (height() != y) setFixedHeight(y);
        // Resized from within its own resize: the viewport is placed again here.
        if (viewport()->geometry() != contentsRect()) viewport()->setGeometry(contentsRect());
        if (!dirty || moved == 0) {
            viewport()->update();
        } else {
            for (std::size_t i = 0; i < rows.size() && i < dirty->size(); ++i)
                if ((*dirty)[i]) viewport()->update(_rowRect(i));
            if (moved >= 0) viewport()->update(QRect(0, _tops[static_cast<std::size_t>(moved)], viewport()->width(), y));
        }
        _updateCursor(viewport()->mapFromGlobal(QCursor::pos()));
    }

    // The rows come into view (scrolled, or the page grew): they are laid out.
    void fill() {
        const std::vector<bool> none;
        relayout(&none);
    }

    QSize sizeHint() const override { return {0, _tops.empty() ? 0 : _tops.back()}; }
    QSize minimumSizeHint() const override { return {0, _tops.empty() ? 0 : _tops.back()}; }

    QRect visualRect(const QModelIndex& index) const override {
        if (!index.isValid() || static_cast<std::size_t>(index.row()) + 1 >= _tops.size()) return {};
        return _rowRect(static_cast<std::size_t>(index.row()));
    }
    void scrollTo(const QModelIndex&, ScrollHint) override {}
    QModelIndex indexAt(const QPoint& point) const override {
        const int row = _rowAt(point.y());
        return row < 0 ? QModelIndex() : model()->index(row, 0);
    }
    void doItemsLayout() override {}  // laid out by relayout()

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override {}

    void resizeEvent(QResizeEvent* event) override {
        QAbstractItemView::resizeEvent(event);
        if (viewport()->width() != _laidWidth) relayout();
    }
    void showEvent(QShowEvent* event) override {
        QAbstractItemView::showEvent(event);
        if (viewport()->width() != _laidWidth) relayout();
    }
    // Another font (a larger text size): every row is measured anew.
    void changeEvent(QEvent* event) override {
        QAbstractItemView::changeEvent(event);
        if (event->type() != QEvent::FontChange) return;
        for (HistoryRow& r : _screen->_shown) r.width = 0;
        relayout();
    }
    void paintEvent(QPaintEvent* event) override {
        const std::vector<HistoryRow>& rows = _screen->_shown;
        if (rows.empty() || _tops.size() != rows.size() + 1) return;
        QPainter p(viewport());
        const QRect area = event->rect();
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        auto* delegate = itemDelegate();
        for (std::size_t i = static_cast<std::size_t>(std::max(0, _rowAt(area.top(), true))); i < rows.size(); ++i) {
            if (_tops[i] > area.bottom()) break;
            opt.rect = _rowRect(i);
            if (!opt.rect.intersects(area)) continue;
            HistoryRow& r = _screen->_shown[i];
            if (!r.exact) {
                // Came into view before it was laid out: drawn now, placed on the next turn.
                const int before = r.height;
                _layOut(r);
                if (r.height != before && !_relayoutQueued) {
                    _relayoutQueued = true;
                    QMetaObject::invokeMethod(this, [this] {
                        _relayoutQueued = false;
                        relayout();
                    }, Qt::QueuedConnection);
                }
            }
            delegate->paint(&p, opt, model()->index(static_cast<int>(i), 0));
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == _screen->_scroll->viewport()) fill();
        return QAbstractItemView::eventFilter(watched, event);
    }
    // Hovering paints nothing of its own.
    bool viewportEvent(QEvent* event) override {
        switch (event->type()) {
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
            case QEvent::HoverLeave: return QAbstractScrollArea::viewportEvent(event);
            default: return QAbstractItemView::viewportEvent(event);
        }
    }
    // A press on a card that opens something, and its release wherever it
    // comes, open it; a double click opens it twice.
    void mousePressEvent(QMouseEvent* event) override {
        _pressed.reset();
        if (event->button() != Qt::LeftButton) return;
        const int row = _cardAt(event->position().toPoint());
        if (row < 0) return;
        const HistoryRow& r = _screen->_shown[static_cast<std::size_t>(row)];
        if (_opens(r)) _pressed = r.event;
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent* event) override { _updateCursor(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !_pressed) return;
        const history::HistEvent e = std::move(*_pressed);
        _pressed.reset();
        // Queued: the page it opens may change the repository and so this list.
        QPointer<HistoryScreen> screen(_screen);
        QMetaObject::invokeMethod(_screen, [screen, e] {
            if (screen) screen->_open(e);
        }, Qt::QueuedConnection);
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    static constexpr int kHistGap = 6;

    static bool _opens(const HistoryRow& r) {
        return ((r.event.type == "run" || r.event.type == "task") && r.event.id) || r.opensDog;
    }
    QRect _rowRect(std::size_t i) const {
        return QRect(0, _tops[i], viewport()->width(), _screen->_shown[i].height);
    }
    // The row at `y` (with `below`, the first one ending below it), -1 for none.
    int _rowAt(int y, bool below = false) const {
        if (_tops.size() < 2) return -1;
        auto it = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
        if (it == _tops.begin()) return below ? 0 : -1;
        const int row = static_cast<int>(it - _tops.begin()) - 1;
        if (below) return row;
        return y < _tops[static_cast<std::size_t>(row)] + _screen->_shown[static_cast<std::size_t>(row)].height ? row : -1;
    }
    void _layOut(HistoryRow& r) {
        ++_screen->_rowsBuilt;
        histLayoutRow(r, viewport()->width(), font(), devicePixelRatioF());
    }
    // The part of the list in view, with some room around it, in its own coordinates.
    std::pair<int, int> _span() const {
        QWidget* port = _screen->_scroll->viewport();
        const int top = -mapTo(port, QPoint(0, 0)).y();
        const int height = port->isVisible() && port->height() > 0 ? port->height() : 900;
        return {top - 64, top + height + 64};
    }
    int _cardAt(const QPoint& at) const {
        const int row = _rowAt(at.y());
        if (row < 0) return -1;
        const QRect card = _screen->_shown[static_cast<std::size_t>(row)].card.translated(0, _tops[static_cast<std::size_t>(row)]);
        return card.contains(at) ? row : -1;
    }
    void _updateCursor(const QPoint& at) {
        const int row = viewport()->rect().contains(at) ? _cardAt(at) : -1;
        const bool hand = row >= 0 && _opens(_screen->_shown[static_cast<std::size_t>(row)]);
        if (hand == _hand) return;
        _hand = hand;
        if (hand) viewport()->setCursor(Qt::PointingHandCursor);
        else viewport()->unsetCursor();
    }

    HistoryScreen* _screen;
    HistCardFrame* _card = nullptr;
    std::vector<int> _tops;  // of every row, and the end of the last
    int _laidWidth = -1;
    bool _relayoutQueued = false;
    std::optional<history::HistEvent> _pressed;
    bool _hand = false;
};

HistoryScreen::HistoryScreen(DogRepository& repo, QWidget* parent, std::optional<std::string> dog)
    : QWidget(parent), _repo(repo), _dog(std::move(dog)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _header = new QWidget(this);
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(16, 8, 8, 8);
    auto* title = histLabel(QString(), _header, "pageTitle");
    title->setProperty("heading", true);
    head->addWidget(title, 1);
    _exportButton = new QToolButton(_header);
    _exportButton->setObjectName(QStringLiteral("historyExport"));
    _exportButton->setAutoRaise(true);
    _exportButton->setIconSize(QSize(22, 22));
    followSettings(_header, [this, title] {
        title->setText(zelvori::tr("nav.history", "Verlauf"));
        _exportButton->setIcon(zelvIcon("download", ZelvColors::of().text, 22));
        _exportButton->setToolTip(zelvori::tr("ui.trainingsverlauf_als_c_55", "Trainingsverlauf als CSV"));
    });
    // Each press starts an export of its own; the page stays usable meanwhile.
    connect(_exportButton, &QToolButton::clicked, this, [this] { [[maybe_unused]] auto t = _exportCsv(); });
    head->addWidget(_exportButton);
    outer->addWidget(_header);

    _scroll = new HistScroll(this);
    _scroll->setObjectName(QStringLiteral("historyScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // In its place before its children come: moving a styled tree polishes it all again.
    auto* content = new QWidget;
    _scroll->setWidget(content);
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
    auto* listLayout = new QVBoxLayout(_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    _rows = new HistoryRows(_shown, this);
    _view = new HistoryRowsView(this, _list);
    _view->setObjectName(QStringLiteral("historyRows"));
    _view->setModel(_rows);
    _view->hide();
    listLayout->addWidget(_view);
    _empty = histLabel(zelvori::tr("ui.noch_keine_ereignisse_57", "Noch keine Ereignisse."), _list, "historyEmpty");
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setProperty("muted", true);
    _empty->hide();
    listLayout->addWidget(_empty);
    _more = styledButton(QString(), kOutlined, _list);
    _more->setObjectName(QStringLiteral("historyMore"));
    connect(_more, &QPushButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { showMore(); }, Qt::QueuedConnection); });
    _more->hide();
    listLayout->addWidget(_more);
    col->addWidget(_list);
    col->addStretch(1);
    outer->addWidget(_scroll, 1);

    // Rows are laid out as they come into view.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, _view, [this] { _view->fill(); });
    _scroll->viewport()->installEventFilter(_view);
    connect(&_repo, &DogRepository::changes, this, [this](const Changes& what) { _onChanges(what); });
    rebuild();
    [[maybe_unused]] auto t = _readDirectory();
}

history::TimelineReader timelineReader(DogRepository& repo) {
    history::TimelineReader reader;
    DogRepository* r = &repo;
    reader.collection = [r](const std::string& coll) -> const DocMap& { return r->collection(coll); };
    reader.forDog = [r](const std::string& coll, const std::string& dogId) { return r->forDogRefs(coll, dogId); };
    reader.trainingsOf = [r](const std::string& dogId) { return r->trainingsOf(dogId); };
    reader.contactsOf = [r](const std::string& dogId) { return r->contactsOf(dogId); };
    reader.nameOf = [r](const std::string& id) { return r->nameOf(id); };
    reader.uid = repo.uid();
    return reader;
}

std::unique_ptr<history::Timeline> HistoryScreen::_makeTimeline() const {
    auto timeline = std::make_unique<history::Timeline>(timelineReader(_repo), _dog);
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
    _rows->beginReset();
    _shown.clear();
    _rows->endReset();
    _timeline = _makeTimeline();
    _sync();
}

std::vector<history::HistEvent> HistoryScreen::events() const {
    _timeline->reachAll();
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
    bool anew = false;
    for (const auto& coll : history::Timeline::collections())
        if (what.touches(coll) && !what.idsOf(coll)) {
            // A whole collection (a load, a large pull): built anew at once, the rows kept that show the same.
            _timeline = _makeTimeline();
            for (auto& s : _shown) s.version = kUnseen;
            anew = any = true;
            break;
        }
    if (!anew)
        for (const auto& coll : history::Timeline::collections())
            if (what.touches(coll)) any = _timeline->update(coll, what.idsOf(coll)) || any;
    if (what.touches("dogs")) {
        _picker->setItems(histDogItems(_repo));
        // Names and links in the rows follow the dogs even where no event changed.
        if (!anew) _timeline->dogsChanged(what.idsOf("dogs"));
        any = true;
    }
    if (any) _sync();
}

void HistoryScreen::_sync() {
    ++_updates;
    _refreshChips();
    // The events to show: the first `_limit` of the kind, taken in from the
    // documents as far back as they reach.
    const std::size_t limit = static_cast<std::size_t>(std::max(_limit, 0));
    _timeline->reach(limit, _kind);
    const auto& events = _timeline->events();
    const std::size_t total = _timeline->count(_kind);
    std::vector<history::Timeline::Events::const_iterator> picked;
    picked.reserve(std::min(limit, total));
    for (auto it = events.begin(); it != events.end() && picked.size() < limit; ++it)
        if (!_kind || it->second.type == *_kind) picked.push_back(it);

    // Both lists are in the timeline's order: walk them side by side.
    const history::Timeline::Newer newer;
    std::vector<HistoryRow> next;
    next.reserve(picked.size());
    std::vector<bool> dirty;
    dirty.reserve(picked.size());
    bool moved = false;  // rows came or went
    std::size_t old = 0;
    for (auto it : picked) {
        while (old < _shown.size() && newer(_shown[old].key, it->first)) {
            ++old;
            moved = true;
        }
        if (old < _shown.size() && !newer(it->first, _shown[old].key)) {
            next.push_back(std::move(_shown[old++]));
            dirty.push_back(false);
        } else {
            HistoryRow r;
            r.key = it->first;
            next.push_back(std::move(r));
            dirty.push_back(true);
            moved = true;
        }
    }
    moved = moved || old < _shown.size();

    const DocMap& dogs = _repo.dogs();
    bool any = moved;
    for (std::size_t i = 0; i < next.size(); ++i) {
        HistoryRow& r = next[i];
        auto it = picked[i];
        bool stale = r.version == 0;
        if (r.version != it->second.version) {
            const history::HistEvent& e = _timeline->event(it);
            if (r.version == 0 || !(e.icon == r.event.icon && e.title == r.event.title && e.detail == r.event.detail &&
                                    e.by == r.event.by && e.time == r.event.time && e.dogId == r.event.dogId &&
                                    e.id == r.event.id && e.type == r.event.type && e.date == r.event.date)) {
                r.event = e;
                stale = true;
            }
            r.version = it->second.version;
        }
        // The dog's name in the title and whether a tap opens the dog.
        if (!stale && r.event.dogId) {
            const bool opensTarget = (r.event.type == "run" || r.event.type == "task") && r.event.id;
            const bool opensDog = !opensTarget && dogs.count(*r.event.dogId);
            stale = qs(_repo.nameOf(*r.event.dogId)) != r.dogName || opensDog != r.opensDog;
        }
        const bool heading = i == 0 || r.key.date != next[i - 1].key.date;
        if (heading != r.heading) {
            r.heading = heading;
            r.width = 0;
            dirty[i] = true;
        }
        if (stale) {
            _makeTexts(r);
            dirty[i] = true;
        }
        any = any || dirty[i];
    }
    if (any) {
        _rows->beginReset();
        _shown = std::move(next);
        _rows->endReset();
        _view->setVisible(!_shown.empty());
        _view->relayout(moved ? nullptr : &dirty);
    } else {
        _shown = std::move(next);
    }

    _empty->setVisible(_shown.empty());
    if (total > _shown.size()) {
        Doc p = Doc::object();
        p["p1"] = static_cast<long long>(total - _shown.size());
        _more->setText(zelvori::tr("ux.mehr_anzeigen_40", "Mehr anzeigen ({p1})", p));
        _more->show();
    } else {
        _more->hide();
    }
}

// The row's texts as shown, and whether a tap opens its dog; laid out anew when next in view.
void HistoryScreen::_makeTexts(HistoryRow& r) {
    const history::HistEvent& e = r.event;
    QString title;
    if (!e.time.empty()) title += qs(e.time) + QStringLiteral("  ");
    r.dogName = e.dogId ? qs(_repo.nameOf(*e.dogId)) : QString();
    if (e.dogId) title += r.dogName + QStringLiteral(" · ");
    title += e.title;
    r.title = title;
    const bool opensTarget = (e.type == "run" || e.type == "task") && e.id;
    r.opensDog = !opensTarget && e.dogId && _repo.dogs().count(*e.dogId);
    r.width = 0;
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
