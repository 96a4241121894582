/*
 * Shows the list of dogs or guests and, in a wide window, the selected dog's profile beside it.
 * Search text, status choice, shared filter and repository data all meet in rebuild(), which works
 * out the rows, passes them to the list model and refreshes header, empty text and profile. The
 * model applies a new list as row removals and insertions and keeps derived values per row; the
 * delegate paints from the model's roles. Repository changes arrive in _update, which rebuilds or
 * merely refreshes lights. Without a repository or a permitted role, a notice replaces all of
 * this.
 */
#include "screens/dogs/dogs_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/field_guard.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "dogs/dog_fields.h"
#include "dogs/dog_filter.h"
#include "dogs/dog_photo.h"
#include "guests/guests.h"
#include "kennel/kennel.h"
#include "print/prepared_tables.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/dogs/dog_detail.h"
#include "screens/dogs/dog_form.h"
#include "screens/dogs/dog_import_screen.h"
#include "screens/guests/guests_ui.h"
#include "screens/print/print_dialog.h"
#include "screens/shell/screen_registry.h"

#include <QAction>
#include <QActionGroup>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {


constexpr QRgb kRed = 0xFFE0715A;
constexpr QRgb kYellow = 0xFFE8A33D;
constexpr QRgb kGreen = 0xFF4CC38A;

// A frame that reports taps anywhere on it.
class TapFrame : public QFrame {
public:
    std::function<void()> onTap;
    using QFrame::QFrame;

protected:
    // Labels inside the frame ignore mouse events, so those reach the frame too. A release outside
    // the frame does not count, which lets the user drag away to cancel.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }
};

// Draws one dog (or guest) card of the list.
class DogRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One fixed size for all rows; the list's setUniformItemSizes(true) relies on that.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {300, 64}; }

    // Paints from both ends towards the middle: picture or ticket from the left, status, dot and
    // vet icon from the right. Name and subtitle get what is left between them, so both ends must
    // be done before the text width is known.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const ZelvColors& c = ZelvColors::of(qobject_cast<const QWidget*>(parent()));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The 3 px inset above and below makes a 58 px card out of a 64 px row and leaves 6 px
        // between neighbours.
        const QRect card = opt.rect.adjusted(8, 3, -8, -3);
        QColor bg = c.surface;
        if (index.data(DogRowsModel::SelectedRole).toBool()) {
            bg = c.accent;
            bg.setAlphaF(0.22);
        }
        QPainterPath path;
        path.addRoundedRect(card, 10, 10);
        p->fillPath(path, bg);
        p->setPen(QPen(c.border, 1));
        p->drawPath(path);

        const QString title = index.data(Qt::DisplayRole).toString();
        const QString subtitle = index.data(DogRowsModel::SubtitleRole).toString();
        QFont bold = opt.font;
        bold.setWeight(QFont::DemiBold);
        QFont small = opt.font;
        small.setPointSizeF(opt.font.pointSizeF() * 0.88);

        int x = card.left() + 12;
        if (index.data(DogRowsModel::GuestRole).toBool()) {
            QFont big = opt.font;
            big.setPointSizeF(opt.font.pointSizeF() * 1.6);
            p->setFont(big);
            p->setPen(c.text);
            p->drawText(QRect(x, card.top(), 40, card.height()), Qt::AlignCenter, QStringLiteral("🎫"));
            x += 52;
        } else {
            const QRect circle(x, card.center().y() - 20, 40, 40);
            const QImage pic = index.data(DogRowsModel::PictureRole).value<QImage>();
            QPainterPath clip;
            clip.addEllipse(circle);
            if (!pic.isNull()) {
                // The circular clip has to end with the picture; otherwise the name and the
                // status, which lie outside the circle, would be cut off.
                p->save();
                p->setClipPath(clip);
                p->drawImage(circle, pic);
                p->restore();
            } else {
                p->fillPath(clip, c.accent);
                p->setPen(c.onAccent());
                p->setFont(bold);
                p->drawText(circle, Qt::AlignCenter, index.data(DogRowsModel::InitialRole).toString());
            }
            x += 52;
        }

        // Trailing status dot (dogs only).
        int right = card.right() - 12;
        // `right` moves left with each item drawn. With the card's edge at 300 it starts at 288; a
        // 40 px status text moves it to 242, the dot to 232, the vet icon to 210 and the closing
        // gap to 202. With the text starting at x = 72, 130 px remain for the name.
        if (!index.data(DogRowsModel::GuestRole).toBool()) {
            const QString status = index.data(DogRowsModel::StatusTextRole).toString();
            const QFontMetrics fm(small);
            const int tw = fm.horizontalAdvance(status);
            p->setFont(small);
            p->setPen(c.muted);
            p->drawText(QRect(right - tw, card.top(), tw, card.height()), Qt::AlignVCenter | Qt::AlignRight, status);
            right -= tw + 6;
            const QColor dot = index.data(DogRowsModel::DotColorRole).value<QColor>();
            p->setPen(Qt::NoPen);
            p->setBrush(dot);
            p->drawEllipse(QRect(right - 10, card.center().y() - 5, 10, 10));
            right -= 10;
            if (index.data(DogRowsModel::NeedsVetRole).toBool()) {
                const QPixmap vet = zelvIconPixmap("medical", QColor::fromRgba(kRed), 18, p->device()->devicePixelRatioF());
                if (!vet.isNull()) p->drawPixmap(QRect(right - 22, card.center().y() - 9, 18, 18), vet);
                // The room is taken even if the icon could not be loaded, so the name's width
                // depends on the flag alone.
                right -= 22;
            }
            right -= 8;
        }

        // A long status in a narrow list could push `right` past `x`; the lower bound keeps the
        // width positive for eliding and drawing.
        const int textW = std::max(10, right - x);
        p->setPen(c.text);
        p->setFont(bold);
        const QFontMetrics bm(bold);
        // A title without a subtitle is centred in the card; with one it moves up to make room for
        // the second line.
        const int titleY = subtitle.isEmpty() ? card.center().y() - bm.height() / 2 : card.top() + 11;
        p->drawText(QRect(x, titleY, textW, bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    bm.elidedText(title, Qt::ElideRight, textW));
        if (!subtitle.isEmpty()) {
            p->setFont(small);
            p->setPen(c.muted);
            const QFontMetrics sm(small);
            p->drawText(QRect(x, titleY + bm.height() + 2, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sm.elidedText(subtitle, Qt::ElideRight, textW));
        }
        p->restore();
    }
};

// Two round-capped strokes of 20 px cross at the centre (18, 18) of a transparent 36 px square.
QIcon plusIcon(const QColor& color) {
    QPixmap pm(36, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(18, 8, 18, 28);
    p.drawLine(8, 18, 28, 18);
    return QIcon(pm);
}

}  // namespace

// "cur" and "all" are choices of the menu rather than statuses of a dog, so they are answered
// before the status lookup. Managers get the memorial title for "Verstorben", because for them
// that entry opens the memorial page instead of filtering.
QString _statusLabel(const std::string& value, bool manager) {
    if (value == "cur") return zelvori::tr("dogfilter.cur", "Alle lebenden");
    if (value == "all") return zelvori::tr("ha.filter_all", "Alle");
    if (value == "Verstorben" && manager)
        return QStringLiteral("🕊 ") + zelvori::tr("mem.title", "Gedenkbereich & Archiv");
    return dogs::dogStatusLabel(value);
}

// The health light goes before the status: an active dog with a red light gets a red dot. A green
// light or none falls through to the status, so yellow can mean either a yellow light or "Pause".
// An unknown status gets the same grey as "Abgegeben".
QColor statusDotColor(const std::string& status, std::optional<health::Ampel> level) {
    if (level == health::Ampel::red) return QColor::fromRgba(kRed);
    if (level == health::Ampel::yellow) return QColor::fromRgba(kYellow);
    if (status == "Aktiv") return QColor::fromRgba(kGreen);
    if (status == "Pause") return QColor::fromRgba(kYellow);
    if (status == "Senior") return QColor::fromRgba(0xFF607D8B);
    if (status == "Abgegeben") return QColor::fromRgba(0xFF9E9E9E);
    if (status == "Verstorben") return QColor::fromRgba(0x8A000000);
    return QColor::fromRgba(0xFF9E9E9E);
}

// ---- DogRowsModel

DogRowsModel::DogRowsModel(DogRepository* repo, QObject* parent) : QAbstractListModel(parent), _repo(repo) {}

// Replaces the dogs and moves the highlight. Selection and width are stored before the rows
// change, because views may ask for data while the rows are being updated and must get the new
// state. The former selection is kept aside so that its row can be redrawn without the highlight.
void DogRowsModel::setDogs(DocList dogs, const std::optional<std::string>& selected, bool wide) {
    const bool selection = selected != _selected || wide != _wide;
    const std::optional<std::string> was = _selected;
    _selected = selected;
    _wide = wide;
    _setRows(std::move(dogs), false);
    if (!selection) return;
    // The rows that gain or lose the highlight.
    for (int r = 0; r < static_cast<int>(_rows.size()); ++r)
        if (_rows[r].first == was || _rows[r].first == _selected) emit dataChanged(index(r), index(r));
}

void DogRowsModel::setGuests(DocList guests) { _setRows(std::move(guests), true); }

// Turns the old rows into the new ones with as few changes as the order allows, so the view keeps
// its place and unchanged rows keep their decoded picture. A full reset is used when switching
// between dogs and guests, where every row reads differently, or when one side is empty and
// nothing can be kept. _lazy runs parallel to _rows, so each insertion or removal must be made in
// both.
void DogRowsModel::_setRows(DocList rows, bool guests) {
    if (guests != _guests || _rows.empty() || rows.empty()) {
        beginResetModel();
        _rows = std::move(rows);
        _guests = guests;
        _lazy.assign(_rows.size(), Lazy{});
        endResetModel();
        return;
    }
    // The rows that stay in the same order: the longest run of old rows that the
    // new list keeps in order (a renamed dog may move: it leaves and comes back).
    std::map<std::string, int> newAt;
    // emplace keeps the first place should an id occur twice.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) newAt.emplace(rows[i].first, i);
    std::vector<int> oldRows, positions;  // old rows present in the new list, and their new place
    for (int r = 0; r < static_cast<int>(_rows.size()); ++r)
        if (auto it = newAt.find(_rows[r].first); it != newAt.end()) {
            oldRows.push_back(r);
            positions.push_back(it->second);
        }
    // Finds the longest rising run in `positions`. tails[n] is the smallest end of a run of length
    // n + 1, tailAt[n] the entry that ends it, and prev links each entry to its predecessor. From
    // A B C D to B A C D the positions are 1, 0, 2, 3: the 0 replaces the 1 in tails, then 2 and 3
    // extend it. B, C and D stay; A is removed and inserted again.
    std::vector<int> tails, tailAt, prev(positions.size(), -1);
    for (int k = 0; k < static_cast<int>(positions.size()); ++k) {
        // tails stays sorted, so a binary search finds the run this entry extends or whose end it
        // lowers.
        const auto at = std::lower_bound(tails.begin(), tails.end(), positions[k]) - tails.begin();
        if (at > 0) prev[k] = tailAt[at - 1];
        if (at == static_cast<long>(tails.size())) {
            tails.push_back(positions[k]);
            tailAt.push_back(k);
        } else {
            tails[at] = positions[k];
            tailAt[at] = k;
        }
    }
    std::vector<bool> keepOld(_rows.size(), false), keptNew(rows.size(), false);
    // Walks back from the end of the longest run through prev and marks its rows in both lists.
    for (int k = tailAt.empty() ? -1 : tailAt.back(); k >= 0; k = prev[k]) {
        keepOld[oldRows[k]] = true;
        keptNew[positions[k]] = true;
    }
    // Removed from the bottom up, in runs, then inserted from the top down.
    for (int r = static_cast<int>(_rows.size()) - 1; r >= 0;) {
        if (keepOld[r]) {
            --r;
            continue;
        }
        int first = r;
        while (first > 0 && !keepOld[first - 1]) --first;
        // The model call takes an inclusive last row, while erase takes an exclusive end, hence r
        // + 1 below. Going from the bottom up leaves the indexes of the rows still to be checked
        // unchanged.
        beginRemoveRows({}, first, r);
        _rows.erase(_rows.begin() + first, _rows.begin() + r + 1);
        _lazy.erase(_lazy.begin() + first, _lazy.begin() + r + 1);
        endRemoveRows();
        r = first - 1;
    }
    for (int i = 0; i < static_cast<int>(rows.size());) {
        // Only kept rows are left in _rows now, in their new order, and everything before i is
        // already final. A kept row therefore has the same index i in both lists.
        if (keptNew[i]) {
            // A row that stays: drawn again only when its document changed.
            if (_rows[i].second != rows[i].second) {
                _rows[i].second = std::move(rows[i].second);
                // Subtitle, light and picture derive from the document, so they are worked out
                // again at the next read.
                _lazy[i] = Lazy{};
                emit dataChanged(index(i), index(i));
            }
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < static_cast<int>(rows.size()) && !keptNew[last + 1]) ++last;
        // Neighbouring new rows go in as one run, so the view is told once per run rather than
        // once per dog.
        beginInsertRows({}, i, last);
        for (int j = i; j <= last; ++j) {
            _rows.insert(_rows.begin() + j, std::move(rows[j]));
            _lazy.insert(_lazy.begin() + j, Lazy{});
        }
        endInsertRows();
        i = last + 1;
    }
}

// A null pointer means all dogs. Dropping the whole cache entry also drops the picture and the age
// text, so a change of day is covered too. Guests have no light and are left alone.
void DogRowsModel::lightsChanged(const std::set<std::string, std::less<>>* dogIds) {
    if (_guests) return;
    for (int r = 0; r < static_cast<int>(_rows.size()); ++r)
        if (!dogIds || dogIds->count(_rows[r].first)) {
            _lazy[r] = Lazy{};
            emit dataChanged(index(r), index(r));
        }
}

int DogRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

// Fills a row's derived values at the first read and returns them from then on. Lights and photos
// are thus worked out only for rows whose data is asked for, not for the whole list at every
// rebuild. _setRows and lightsChanged empty an entry to force a new calculation.
const DogRowsModel::Lazy& DogRowsModel::lazy(int row) const {
    Lazy& l = _lazy[row];
    if (l.done) return l;
    l.done = true;
    const auto& [id, dog] = _rows[row];
    if (_guests) {
        l.subtitle = qs(str(dog, "owner"));
        return l;
    }
    // A dog that is out gets no level, so its dot takes the colour of its status.
    if (_repo && !kennel::dogIsOut(dog)) l.level = _repo->light(id).level;
    // Scaled to cover 80 px, twice the 40 px circle it is drawn in, which leaves detail for
    // high-density screens. Bytes that are no readable image give a null picture, and the delegate
    // draws the initial instead.
    if (auto bytes = dogs::decodePhoto(dog.is_object() && dog.contains("photo") ? dog["photo"] : Doc()))
        l.picture = QImage::fromData(*bytes).scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QStringList parts;
    const bool leader = dogs::isLeaderDog(&dog);
    if (leader) parts << zelvori::tr("field.leader", "Leithund");
    parts << dogs::genderLabel(dog.is_object() && dog.contains("gender") ? dog["gender"] : Doc());
    parts << dogs::breedLabel(dog);
    const std::string birth = str(dog, "birth");
    // An empty birth date is passed as no date at all. The age counts to the current day, which is
    // why _update refreshes the rows when a new day begins.
    parts << dogs::ageText(birth.empty() ? std::nullopt : std::optional<std::string>(birth), zelvori::now().date());
    // Empty parts go before the join; otherwise separators would follow one another with nothing
    // between them.
    parts.removeAll(QString());
    l.subtitle = parts.join(QStringLiteral(" · "));
    return l;
}

// Serves the delegate's roles. Values read straight from the document are looked up each time, the
// costly ones come through lazy(). An index outside the rows gets an empty value.
QVariant DogRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    const auto& [id, doc] = _rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: {
        QString t = qs(str(doc, "name"));
        if (!_guests && dogs::isLeaderDog(&doc)) t += QStringLiteral(" 🏅");
        return t;
    }
    case IdRole: return qs(id);
    case GuestRole: return _guests;
    case SubtitleRole: return lazy(index.row()).subtitle;
    // The highlight belongs to the profile pane, so it appears only in the wide layout and not on
    // guest rows.
    case SelectedRole: return !_guests && _wide && _selected == id;
    case StatusTextRole: {
        // A missing status reads "Aktiv"; any stored text, an empty one too, stays.
        const std::string status = doc.is_object() && doc.contains("status") ? asText(doc["status"]) : "Aktiv";
        return dogs::dogStatusLabel(status);
    }
    case DotColorRole: {
        const std::string status = doc.is_object() && doc.contains("status") ? asText(doc["status"]) : "Aktiv";
        // Reading the dot's colour fills the row's cache, because the light takes part in the
        // choice.
        return statusDotColor(status, lazy(index.row()).level);
    }
    // Only the JSON value true counts; a number 1 or a text "true" does not compare equal to it.
    case NeedsVetRole: return doc.is_object() && doc.contains("needsVet") && doc["needsVet"] == true;
    case PictureRole: return lazy(index.row()).picture;
    case InitialRole: return dogs::avatarInitial(doc);
    case Qt::ToolTipRole:
        if (!_guests && doc.is_object() && doc.contains("needsVet") && doc["needsVet"] == true)
            return zelvori::tr("ui.tierarzt_notig_27", "Tierarzt nötig");
        return {};
    default: return {};
    }
}

// ---- DogsScreen

DogsScreen::DogsScreen(Session& session, QWidget* parent) : DogsScreen(session.repo(), session.membership(), parent) {}

// Without access the constructor stops after the notice: no list exists and no signal is
// connected. rebuild() and resizeEvent() test _list for that reason, since a resize reaches the
// screen in this state too.
DogsScreen::DogsScreen(DogRepository* repo, std::optional<Membership> membership, QWidget* parent)
    : QWidget(parent), _repo(repo), _membership(std::move(membership)) {
    setObjectName(QStringLiteral("DogsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (!_membership || _membership->role == Role::other || !_repo) {
        _noAccess = new QLabel(zelvori::tr("ux.fuer_deine_rolle_sind_keine__30",
                                           "Für deine Rolle sind keine Hundeprofile freigegeben. Zugewiesene Aufgaben "
                                           "findest du unter Aufgaben (folgt)."));
        _noAccess->setObjectName(QStringLiteral("noAccess"));
        _noAccess->setWordWrap(true);
        _noAccess->setAlignment(Qt::AlignCenter);
        _noAccess->setContentsMargins(24, 24, 24, 24);
        outer->addWidget(_noAccess);
        return;
    }
    buildUi();
    connect(_repo, &DogRepository::changes, this, &DogsScreen::_update);
    // The filter object is not owned by this screen, so the connection is kept and cut in the
    // destructor.
    _filterConn = connect(&dogs::dogListFilter(), &dogs::DogListFilter::changed, this, &DogsScreen::rebuild);
    rebuild();
}

DogsScreen::~DogsScreen() { disconnect(_filterConn); }

bool DogsScreen::manager() const { return _membership && isManager(_membership->role); }

// A filter that is set wins over the "Gast" choice: as long as the banner is up, dogs are listed.
bool DogsScreen::guestMode() const { return _statusChoice == "Gast" && !dogs::dogListFilter().value(); }

// Makes the widgets once. Their changing texts are set by retext() and rebuild(), their colours by
// the settings callback near the end. Buttons reserved for managers stay null for other roles, so
// code that uses them elsewhere has to test the pointer first.
void DogsScreen::buildUi() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    _listPane = new QWidget(this);
    _listPane->setObjectName(QStringLiteral("listPane"));
    auto* pane = new QVBoxLayout(_listPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);

    // Header, scrollable within its share of the height.
    auto* header = new QWidget;
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(12, 12, 12, 6);
    h->setSpacing(8);
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("dogSearch"));
    // Added without an icon; the settings callback below sets one in the colour of the current
    // theme.
    QAction* lens = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        _query = t;
        rebuild();
    });
    h->addWidget(_search);

    if (manager()) {
        _healthMulti = styledButton(QString(), kOutlined);
        _healthMulti->setObjectName(QStringLiteral("healthMulti"));
        connect(_healthMulti, &QPushButton::clicked, this, [this] {
            if (!_repo) return;
            Doc args = Doc::object();
            args["dogIds"] = Doc::array();
            args["deathDate"] = nullptr;
            openPage(this, "CareEntryScreen", *_repo, args, zelvori::tr("btn.health_multi", "Gesundheit / Impfung für mehrere Hunde"));
        });
        h->addWidget(_healthMulti);
    }

    auto* banner = new TapFrame;
    banner->setObjectName(QStringLiteral("filterBanner"));
    banner->setCursor(Qt::PointingHandCursor);
    auto* bl = new QHBoxLayout(banner);
    bl->setContentsMargins(10, 6, 10, 6);
    _bannerIcon = new QLabel;
    _bannerText = new QLabel;
    _bannerText->setObjectName(QStringLiteral("bannerText"));
    auto* close = new QLabel;
    bl->addWidget(_bannerIcon);
    bl->addWidget(_bannerText, 1);
    bl->addWidget(close);
    // Clearing the shared filter makes it emit `changed`, and the rebuild that follows hides the
    // banner.
    banner->onTap = [] { dogs::dogListFilter().set(std::nullopt); };
    _banner = banner;
    h->addWidget(_banner);

    _menu = new QToolButton;
    _menu->setObjectName(QStringLiteral("displayMenu"));
    _menu->setPopupMode(QToolButton::InstantPopup);
    _menu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    _menu->setMenu(new QMenu(_menu));
    h->addWidget(_menu, 0, Qt::AlignLeft);

    _count = new QLabel;
    _count->setObjectName(QStringLiteral("countLine"));
    h->addWidget(_count);

    // Button rows wrap: at a large text size they never run past the pane's edge.
    auto* printsBox = new QWidget;
    auto* prints = new FlowLayout(printsBox, 8);
    prints->setContentsMargins(0, 0, 0, 0);
    _printList = styledButton(QString(), kOutlined);
    _printList->setObjectName(QStringLiteral("printList"));
    connect(_printList, &QPushButton::clicked, this, &DogsScreen::printList);
    _printHealth = styledButton(QString(), kOutlined);
    _printHealth->setObjectName(QStringLiteral("printHealth"));
    connect(_printHealth, &QPushButton::clicked, this, &DogsScreen::printHealth);
    prints->addWidget(_printList);
    prints->addWidget(_printHealth);
    h->addWidget(printsBox);

    if (manager()) {
        auto* actsBox = new QWidget;
        auto* acts = new FlowLayout(actsBox, 8);
        acts->setContentsMargins(0, 0, 0, 0);
        _newGuest = styledButton(QString(), kTextButton);
        _newGuest->setObjectName(QStringLiteral("newGuest"));
        connect(_newGuest, &QPushButton::clicked, this, [this] {
            // No id opens the form for a new guest; a click on a guest row passes the id of that
            // guest.
            auto run = showGuestForm(this, _repo.data(), std::nullopt);
            Q_UNUSED(run);
        });
        _import = styledButton(QString(), kTextButton);
        _import->setObjectName(QStringLiteral("importDogs"));
        connect(_import, &QPushButton::clicked, this, [this] {
            if (!_repo) return;
            auto* page = new DogImportScreen(_repo.data());
            pushPage(this, page);
        });
        acts->addWidget(_newGuest);
        acts->addWidget(_import);
        h->addWidget(actsBox);
        _deleteGuests = styledButton(QString(), kFilled);
        _deleteGuests->setObjectName(QStringLiteral("deleteAllGuests"));
        connect(_deleteGuests, &QPushButton::clicked, this, [this] {
            auto run = bulkDeleteGuests(this, _repo.data());
            Q_UNUSED(run);
        });
        h->addWidget(_deleteGuests, 0, Qt::AlignLeft);
    }

    _headerScroll = new QScrollArea;
    _headerScroll->setObjectName(QStringLiteral("listHeader"));
    _headerScroll->setWidgetResizable(true);
    _headerScroll->setFrameShape(QFrame::NoFrame);
    _headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _headerScroll->setWidget(header);
    // Its button rows wrap at the width it really gets, known only after layout.
    _headerScroll->viewport()->installEventFilter(this);
    pane->addWidget(_headerScroll);

    _listStack = new QStackedWidget;
    _list = new QListView;
    _list->setObjectName(QStringLiteral("dogRows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setUniformItemSizes(true);
    // The view's own selection is off because the highlight comes from SelectedRole, which
    // survives a change of rows.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setMouseTracking(true);
    _model = new DogRowsModel(_repo.data(), this);
    _list->setModel(_model);
    _list->setItemDelegate(new DogRowDelegate(_list));
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        const std::string id = index.data(DogRowsModel::IdRole).toString().toStdString();
        // Asks the model rather than the screen's choice, since the clicked id belongs to the kind
        // of rows the model holds. For guests only managers get the form; for other roles the
        // click does nothing.
        if (_model->guestMode()) {
            if (manager()) {
                auto run = showGuestForm(this, _repo.data(), id);
                Q_UNUSED(run);
            }
            return;
        }
        tapDog(id);
    });
    _empty = new QLabel;
    _empty->setObjectName(QStringLiteral("emptyText"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setContentsMargins(24, 24, 24, 24);
    _listStack->addWidget(_list);
    _listStack->addWidget(_empty);
    pane->addWidget(_listStack, 1);
    row->addWidget(_listPane);

    _divider = new QFrame;
    _divider->setFixedWidth(1);
    row->addWidget(_divider);
    _profilePane = new QWidget;
    _profilePane->setObjectName(QStringLiteral("profilePane"));
    _profileLayout = new QVBoxLayout(_profilePane);
    _profileLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_profilePane, 1);

    if (manager()) {
        // The button is a child of the pane but in no layout, so it has to be placed by hand
        // whenever its size or that of the pane changes.
        _newDog = styledButton(QString(), kFilled, _listPane);
        // The button floats in a band of its own below the list: over the rows
        // it hid the status dot of the row beneath it.
        auto* band = new QWidget(_listPane);
        band->setObjectName(QStringLiteral("newDogBand"));
        pane->addWidget(band);
        // Beside the list, outside what a rebuild replaces: it follows the language itself.
        followSettings(_newDog, [this, band] {
            _newDog->setText(zelvori::tr("ped.g0", "Hund"));
            placeCornerButton(_newDog, _listPane);
            band->setFixedHeight(_newDog->height() + 2 * kCornerButtonMargin);
        });
        _newDog->setObjectName(QStringLiteral("newDog"));
        _newDog->setMinimumHeight(44);
        connect(_newDog, &QPushButton::clicked, this, [this] {
            if (!_repo) return;
            auto* form = new DogFormScreen(*_repo, _membership->role, std::nullopt);
            // The form is the context object as well, so the connection ends together with it.
            connect(form, &DogFormScreen::closed, form, [form] { closePage(form); });
            pushPage(this, form);
        });
    }
    // What the page makes once takes the colours of the theme shown, now and after every change of it.
    followSettings(this, [this, lens, banner, close] {
        const ZelvColors& c = ZelvColors::of();
        lens->setIcon(zelvIcon("search", c.muted, 18));
        QColor tint = c.accent;
        tint.setAlphaF(0.14);
        banner->setStyleSheet(QStringLiteral("#filterBanner { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                  .arg(tint.name(QColor::HexArgb), c.accent.name()));
        close->setPixmap(zelvIconPixmap("close", c.text, 16, devicePixelRatioF()));
        _count->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        // This button and the one for new dogs exist for managers only.
        if (_deleteGuests) _deleteGuests->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(c.danger.name()));
        _empty->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        _divider->setStyleSheet(QStringLiteral("background: %1;").arg(c.border.name()));
        if (_newDog) _newDog->setIcon(plusIcon(c.onAccent()));
    });
    retext();
    // A first value only, as the screen may not be in its final window yet; resizeEvent corrects
    // it and rebuilds if the answer changes.
    _wide = window()->width() >= kWideFrom;
}

// Writes the button's label and fills its menu anew, so language, role and current choice are
// right after every rebuild. The button is tinted whenever something other than the plain list of
// living dogs is chosen.
void DogsScreen::updateMenu() {
    const ZelvColors& c = ZelvColors::of(this);
    const bool mgr = manager();
    const bool guests = guestMode();
    QString label;
    if (_leadersOnly) label = QStringLiteral("🏅 ") + zelvori::tr("dogfilter.leaders", "Leithunde");
    else if (_statusChoice == "Gast") label = guests ? dogs::dogStatusLabel(_statusChoice) : _statusLabel(_statusChoice, mgr);
    else label = _statusLabel(_statusChoice, mgr);
    // Ampersands are passed through literalAmpersands because Qt would read a single one as the
    // mark of a shortcut key.
    _menu->setText(literalAmpersands(zelvori::tr("dogfilter.show", "Anzeige") + QStringLiteral(": ") + label + QStringLiteral("  ▾")));
    // The label already ends in an arrow, so the one drawn by the style is switched off.
    const QString noIndicator = QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0; }");
    const bool active = _leadersOnly || _statusChoice != "cur";
    _menu->setProperty("active", active);
    QColor tint = c.accent;
    tint.setAlphaF(0.14);
    _menu->setStyleSheet(active ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 10px; }")
                                      .arg(tint.name(QColor::HexArgb), c.accent.name()) + noIndicator
                                : QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 6px 10px; }")
                                      .arg(c.border.name()) + noIndicator);

    QMenu* menu = _menu->menu();
    menu->clear();
    // "leaders" is no status: choose() stores it as a flag beside the status "cur", and it is
    // turned back into the menu value here.
    const std::string current = _leadersOnly ? "leaders" : _statusChoice;
    const std::vector<std::pair<std::string, QString>> options = {
        {"cur", zelvori::tr("dogfilter.cur", "Alle lebenden")},
        {"Aktiv", zelvori::tr("status.active", "Aktiv")},
        {"Pause", zelvori::tr("status.pause", "Pause")},
        {"Senior", zelvori::tr("status.senior", "Senior")},
        {"Abgegeben", zelvori::tr("status.left", "Abgegeben")},
        {"Verstorben", mgr ? QStringLiteral("🕊 ") + zelvori::tr("mem.title", "Gedenkbereich & Archiv")
                           : zelvori::tr("status.deceased", "Verstorben")},
        {"leaders", QStringLiteral("🏅 ") + zelvori::tr("dogfilter.leaders", "Leithunde")},
        {"Gast", zelvori::tr("guest.filter", "🎫 Leihhunde")},
        {"all", zelvori::tr("ha.filter_all", "Alle")},
    };
    for (const auto& [value, text] : options) {
        QAction* a = menu->addAction(literalAmpersands(text));
        a->setCheckable(true);
        a->setChecked(value == current);
        a->setData(qs(value));
        // The value is copied into the callback, because `options` is gone by the time the entry
        // is clicked.
        connect(a, &QAction::triggered, this, [this, v = value] { choose(v); });
    }
}

int DogsScreen::listPaneWidth() { return int(kListPaneWidth * std::max(1.0, AppSettings::instance().zoom())); }

// The header's height at the pane's width: its button rows wrap.
int DogsScreen::_headerHeight() const {
    QWidget* header = _headerScroll->widget();
    const int width = _headerScroll->viewport()->width();
    // Wrapped rows make the height depend on the width. Before the first layout the viewport may
    // have no width, and the size hint has to do until a resize brings the real one.
    const int h = header->hasHeightForWidth() && width > 0 ? header->heightForWidth(width) : header->sizeHint().height();
    return std::max(h, header->minimumSizeHint().height()) + 2;
}

// The whole header when it fits into 45 % of the screen, else that much with a scroll bar.
void DogsScreen::_fitHeader() {
    const int avail = height() > 0 ? height() : window()->height();
    // On a screen 800 px high the limit is 360: a header of 300 is shown whole, one of 500 is cut
    // to 360 and scrolls.
    _headerScroll->setFixedHeight(std::min(_headerHeight(), int(avail * 0.45)));
}

bool DogsScreen::eventFilter(QObject* watched, QEvent* event) {
    // A new width changes how the rows wrap; a new height is this screen's own doing.
    if (_headerScroll && watched == _headerScroll->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width()) _fitHeader();
    }
    return QWidget::eventFilter(watched, event);
}

// Applies a menu entry. For managers "Verstorben" opens the memorial page and leaves choice and
// filter as they were; for other roles it is an ordinary status to filter by.
void DogsScreen::choose(const std::string& value) {
    if (value == "Verstorben" && manager()) {
        if (!_repo) return;
        openPage(this, "MemorialScreen", *_repo, Doc::object(), zelvori::tr("mem.title", "Gedenkbereich & Archiv"));
        return;
    }
    // Leaders are picked from the living dogs: the status goes back to "cur" and the flag narrows
    // that list in rebuild().
    _leadersOnly = value == "leaders";
    _statusChoice = value == "leaders" ? "cur" : value;
    // Clearing the filter notifies and rebuilds; rebuild anyway for the own values.
    dogs::dogListFilter().set(std::nullopt);
    rebuild();
}

// In the wide layout a tap selects the dog and the rebuild shows its profile beside the list. In
// the narrow one it opens the profile as a page of its own and leaves the selection alone.
void DogsScreen::tapDog(const std::string& dogId) {
    if (!_repo) return;
    if (_wide) {
        _selected = dogId;
        rebuild();
        return;
    }
    Doc args = Doc::object();
    args["dogId"] = dogId;
    openPage(this, "DogDetailScreen", *_repo, args, qs(_repo->nameOf(dogId)));
}

std::optional<health::Ampel> DogsScreen::_levelFor(const std::string& dogId) const {
    if (!_repo) return std::nullopt;
    return _repo->ampelFor(dogId).level;
}

// With no level to report, such as without a repository, the answer is green.
health::Ampel DogsScreen::levelOf(const std::string& dogId) const { return _levelFor(dogId).value_or(health::Ampel::green); }

// The header's fixed texts, set here only: once when built and again on every
// rebuild, so a language change (which rebuilds repository-following screens) reaches them too.
void DogsScreen::retext() {
    _search->setPlaceholderText(zelvori::tr("ui.name_oder_chipnummer_s_23", "Name oder Chipnummer suchen"));
    if (_healthMulti) _healthMulti->setText(zelvori::tr("btn.health_multi", "Gesundheit / Impfung für mehrere Hunde"));
    _printList->setText(zelvori::tr("ui.liste_drucken_24", "Liste drucken"));
    _printHealth->setText(zelvori::tr("btn.print_health", "Gesundheitsübersicht drucken"));
    if (_newGuest) _newGuest->setText(QStringLiteral("🎫 ") + zelvori::tr("btn.new_guest", "+ Leihhund"));
    if (_import) _import->setText(zelvori::tr("dimp.btn", "Hunde importieren (CSV)"));
}

// Sorts a change by what it costs. The rebuild comes first, so that the light refresh afterwards
// works on the new rows; those kept through the rebuild would otherwise still show their cached
// light.
void DogsScreen::_update(const Changes& what) {
    // The list shows dogs and guests; a light only redraws its dog's row.
    if (what.all || what.touchesAny({"dogs", "guests"})) rebuild();
    // New texts wrap the header's button rows anew once their layouts have taken them.
    if (what.all)
        QTimer::singleShot(0, this, [self = QPointer<DogsScreen>(this)] {
            if (self) self->_fitHeader();
        });
    // Rows kept through the rebuild keep their light too, unless it changed; ages turn at midnight.
    if (what.all || what.allLights || what.newDay) _model->lightsChanged(nullptr);
    else if (what.lightsChanged()) _model->lightsChanged(&what.lights);
}

// Recomputes everything on show from repository, filters and search text; nearly every interaction
// ends here. The order matters: the rows are worked out first, the header takes its counts from
// them, then the model receives them, and sizes are fitted last, once texts and pane width are
// set.
void DogsScreen::rebuild() {
    if (!_repo || !_list) return;
    ++_rebuilds;
    retext();
    QElapsedTimer timer;
    timer.start();
    const bool mgr = manager();
    const auto& filter = dogs::dogListFilter().value();

    const DocList all = _repo->sorted();
    // Shared filter, search text and status choice are applied together; the leader flag narrows
    // the result afterwards.
    dogs::DogEntries shown = dogs::filterDogs(all, filter, mgr, _query.toStdString(), _statusChoice);
    if (_leadersOnly) {
        dogs::DogEntries kept;
        for (auto& e : shown)
            if (dogs::isLeaderDog(&e.second)) kept.push_back(std::move(e));
        shown = std::move(kept);
    }
    // The search text is trimmed and put in lower case here for the guests, while filterDogs gets
    // it as typed.
    const DocList guestRows = guests::guestList(_repo->collection("guests"), _query.trimmed().toLower().toStdString());
    // Counts all guests, not just those matching the search. The delete button names this number
    // even when the list shows fewer.
    _guestCount = int(_repo->collection("guests").size());
    const bool guests = guestMode();

    // Header
    _banner->setVisible(filter.has_value());
    if (filter) {
        _bannerIcon->setText(qs(filter->icon()));
        _bannerText->setText(filter->text() + QStringLiteral(" · ") + QString::number(shown.size()));
    }
    updateMenu();
    if (guests) {
        _count->setText(zelvori::trCount("guest.count", static_cast<long long>(guestRows.size()), "{n} Leihhunde"));
    } else {
        // "n" is the number left after filtering, "m" the number of all dogs. The wording follows
        // m, so 1 of 12 still uses the plural. The counts must be taken here, before `shown` is
        // moved into the model.
        Doc p = Doc::object();
        p["n"] = static_cast<long long>(shown.size());
        p["m"] = static_cast<long long>(_repo->dogs().size());
        _count->setText(zelvori::trCount("dogs.count_of", static_cast<long long>(_repo->dogs().size()), "{n} von {m} Hunden", p));
    }
    // The health print is made from dogs, so it is not offered beside the guest list.
    _printHealth->setVisible(!guests);
    if (_deleteGuests) {
        Doc p = Doc::object();
        p["p1"] = _guestCount;
        _deleteGuests->setText(zelvori::trCount("ux.alle_leihhunde_loeschen_31", _guestCount, "Alle {p1} Leihhunde löschen", p));
        _deleteGuests->setVisible(guests && !guestRows.empty());
    }

    // Rows
    QString empty;
    if (guests) {
        _model->setGuests(guestRows);
        if (guestRows.empty()) empty = zelvori::tr("ui.keine_leihhunde_25", "Keine Leihhunde.");
    } else {
        _model->setDogs(std::move(shown), _selected, _wide);
        if (_model->rowCount() == 0) {
            // No rows in spite of existing dogs means that search or filter left none. Only a
            // kennel without dogs gets the other texts, and only managers are told how to add one.
            if (!_repo->dogs().empty()) empty = zelvori::tr("ux.s053", "Keine Treffer.");
            else if (mgr) empty = zelvori::tr("ux.s051", "Noch keine Hunde. Mit + den ersten Hund anlegen.");
            else empty = zelvori::tr("ux.s052", "Noch keine Hunde angelegt.");
        }
    }
    _empty->setText(empty);
    // An empty text doubles as the sign that there are rows to show.
    _listStack->setCurrentWidget(empty.isEmpty() ? static_cast<QWidget*>(_list) : _empty);

    // Layout
    // The pane grows with the text size, so its buttons keep their room.
    _listPane->setFixedWidth(_wide ? listPaneWidth() : QWIDGETSIZE_MAX);
    // setFixedWidth has set the minimum to the huge maximum as well; without this the narrow pane
    // would demand that width.
    if (!_wide) _listPane->setMinimumWidth(0);
    _divider->setVisible(_wide);
    _profilePane->setVisible(_wide);
    updateProfile();
    _lastRebuildMs = double(timer.nsecsElapsed()) / 1e6;

    // Texts and visible buttons may have changed above, and with them the height the header needs.
    _fitHeader();
    placeCornerButton(_newDog, _listPane);
}

// Brings the right-hand pane in line with the selection: a profile, or a hint to pick a dog. As it
// returns early while the dog stays the same, a rebuild caused by typing or by new data leaves the
// open profile and its state untouched.
void DogsScreen::updateProfile() {
    std::optional<std::string> want;
    // In a narrow window, or when the selected dog is no longer in the repository, no profile is
    // wanted. _selected itself is kept, so widening the window brings the profile back.
    if (_wide && _selected && _repo && _repo->dogs().count(*_selected)) want = _selected;
    // The profile is made anew only when the dog to show changes.
    if (_profileBuilt && want == _profileFor) return;
    // Needed beside _profileFor: "not built yet" and "built for no dog" both leave that one empty,
    // and the first call must still create the hint.
    _profileBuilt = true;
    if (_profile) {
        // Only later: the profile may be in the middle of deleting its dog and
        // still has to tell us (onDeleted) when that is done.
        _profileLayout->removeWidget(_profile);
        // Hidden right away, because the widget lives on until the event loop deletes it.
        _profile->hide();
        _profile->deleteLater();
        _profile = nullptr;
    }
    while (_profileLayout->count()) delete _profileLayout->takeAt(0)->widget();
    _profileFor = want;
    if (!want) {
        auto* pick = new QLabel;
        pick->setObjectName(QStringLiteral("pickDog"));
        pick->setAlignment(Qt::AlignCenter);
        // The hint stays in place over many rebuilds, so it follows language and theme by itself.
        followSettings(pick, [this, pick] {
            pick->setText(zelvori::tr("ui.hund_auswahlen_26", "Hund auswählen"));
            pick->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
        });
        _profileLayout->addWidget(pick);
        pick->show();
        return;
    }
    Doc args = Doc::object();
    args["dogId"] = *want;
    args["embedded"] = true;
    _profile = makePage("DogDetailScreen", *_repo, args, qs(_repo->nameOf(*want)));
    // A dog deleted from its profile is no longer selected, so it does not
    // reappear unasked when it comes back (a refused deletion, a restore).
    if (auto* view = qobject_cast<DogDetailView*>(_profile)) {
        // The profile can outlive this screen or the selection. The weak pointer covers the first
        // case, the copied id the second: if another dog has been selected meanwhile, that choice
        // is left alone.
        QPointer<DogsScreen> self = this;
        view->setOnDeleted([self, id = *want] {
            if (!self || self->_selected != id) return;
            self->_selected.reset();
            self->rebuild();
        });
    }
    _profileLayout->addWidget(_profile);
    _profile->show();
}

void DogsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!_list) return;
    // The width of the window decides, not that of this widget, so a side menu next to the screen
    // does not shift the limit.
    const bool wide = window()->width() >= kWideFrom;
    if (wide != _wide) {
        _wide = wide;
        rebuild();
        // rebuild() ends with the same two fitting steps, so they are not repeated here.
        return;
    }
    _fitHeader();
    placeCornerButton(_newDog, _listPane);
}

// Prints the guests or the dogs, depending on which list is showing. The tables receive the full
// collections, so neither the search text nor the status choice is passed on to the print.
void DogsScreen::printList() {
    if (!_repo) return;
    QPointer<DogRepository> repo = _repo;
    // The callback holds a weak pointer, because the table code calls it on its own terms; if the
    // repository is gone, it answers green.
    print::LevelFn level = [repo](const std::string& id) {
        return repo ? repo->ampelFor(id).level : health::Ampel::green;
    };
    print::PrintTable table = guestMode() ? print::guestsTable(_repo->collection("guests"))
                                          : print::dogsTable(level, _repo->dogs(), _repo->collection("pens"));
    auto run = showPrintDialog(this, std::move(table));
    Q_UNUSED(run);
}

// Hands over care records, observations and all dogs, with the current time as the reference for
// the overview. The level callback works as in printList().
void DogsScreen::printHealth() {
    if (!_repo) return;
    QPointer<DogRepository> repo = _repo;
    print::LevelFn level = [repo](const std::string& id) {
        return repo ? repo->ampelFor(id).level : health::Ampel::green;
    };
    auto table = print::healthTable(level, _repo->collection("care"), _repo->collection("careEvents"), _repo->dogs(),
                                    zelvori::now(), _repo->collection("observations"));
    auto run = showPrintDialog(this, std::move(table));
    Q_UNUSED(run);
}

// Makes the screen known by name. A session is preferred; otherwise the repository and its own
// membership are used. With neither, the constructor gets a null repository and shows the notice.
void registerDogsScreens() {
    registerFeatureScreen("DogsScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (args.session) return new DogsScreen(*args.session, parent);
        std::optional<Membership> m;
        if (args.repo) m = args.repo->membership();
        return new DogsScreen(args.repo, m, parent);
    });
}

}  // namespace zelvori::screens
