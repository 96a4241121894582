/*
 * Shows the breeding records in tabs under a row of chips, with a banner for members who may not
 * edit. Chips, filters and repository changes all end in one refresh, which lets the builder of
 * the present tab fill a set of rows. For a change of data on the same tab the rows are fitted
 * into the existing page; otherwise the whole content is replaced. The rest are building blocks
 * for the tabs: item cards, action buttons, printing and date texts.
 */
#include "screens/breeding/breeding_screen.h"

#include "breeding/br_docs.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/dog_repository.h"
#include "health/care_rules.h"
#include "print/simple_pdf.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_dialogs.h"
#include "screens/breeding/breeding_tabs.h"
#include "screens/common/lazy_card_column.h"
#include "screens/common/page_registry.h"
#include "screens/print/print_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Makes a style sheet colour with the alpha as a fraction, so 0.15 gives a faint tint.
QString brTintOf(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// A plain mouse wheel turns the chip row sideways; it has nothing to scroll up or down.
class BrSidewaysWheel : public QObject {
public:
    // The area owns this filter, so it lives as long as the scroll bar it moves. It sits on the
    // viewport because that is where the wheel events arrive.
    BrSidewaysWheel(QScrollArea* area) : QObject(area), _bar(area->horizontalScrollBar()) {
        area->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const QPoint d = static_cast<QWheelEvent*>(event)->angleDelta();
        // A wheel or touchpad that already moves sideways is left to the area itself.
        if (d.x() != 0 || d.y() == 0) return false;
        // One notch towards the user is usually -120, which moves the row 120 to the right; the
        // bar keeps the value within its range.
        _bar->setValue(_bar->value() - d.y());
        return true;
    }

private:
    QScrollBar* _bar;
};

// The keys here must match those of tabKeys(). A key without a builder shows the overview.
BrTabBuilder brTabBuilderOf(const std::string& tab) {
    static const std::pair<const char*, BrTabBuilder> builders[] = {
        {"overview", brTabOverview}, {"plans", brTabPlans},   {"dogs", brTabDogs},
        {"heat", brTabHeat},         {"matings", brTabMatings}, {"pregs", brTabPregs},
        {"litters", brTabLitters},   {"pups", brTabPups},     {"history", brTabHistory},
    };
    for (const auto& [key, fn] : builders)
        if (tab == key) return fn;
    return brTabOverview;
}

}  // namespace

QWidget* brTabPlaceholder() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("brTabPlaceholder"));
    return w;
}

// The constructor accepts a start tab when it is in this list. A new tab needs an entry here, a
// builder above and a label, as the chips are made from the labels.
const std::vector<std::string>& BreedingScreen::tabKeys() {
    static const std::vector<std::string> keys = {"overview", "plans", "dogs", "heat", "matings",
                                                  "pregs", "litters", "pups", "history"};
    return keys;
}

BreedingScreen::BreedingScreen(DogRepository& repo, const std::string& tab, std::string dogFilter, QWidget* parent)
    : QWidget(parent), _repo(repo), _dogFilter(std::move(dogFilter)) {
    setObjectName(QStringLiteral("breedingScreen"));
    const auto& keys = tabKeys();
    // An unknown tab is turned into the overview here, so the checked chip and the built page
    // agree.
    _tab = std::find(keys.begin(), keys.end(), tab) != keys.end() ? tab : "overview";

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("brReadOnlyBanner"));
    banner->setWordWrap(true);
    banner->setStyleSheet(QStringLiteral("QLabel#brReadOnlyBanner { background: %1; padding: 10px 16px; }")
                              .arg(brTintOf(kBrOrange, 0.15)));
    followSettings(banner, [banner] {
        banner->setText(zelvori::tr("ui.nur_ansicht_anderunge_5",
                                    "🔒 Nur Ansicht: Änderungen sind Admin und Kennelmanager vorbehalten."));
    });
    _banner = banner;
    col->addWidget(_banner);

    _buildChips();
    col->addWidget(_chipRow);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("brScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    col->addWidget(_scroll, 1);
    // New content may reach its full height in several steps. With a wished place of 500 and a
    // range of 300 the bar goes to 300 and the wish stays; when the range grows to 900 it goes to
    // 500 and the wish is cleared.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (_keepScroll <= 0) return;
        _scroll->verticalScrollBar()->setValue(std::min(_keepScroll, max));
        if (max >= _keepScroll) _keepScroll = 0;
    });

    connect(&_repo, &DogRepository::changes, this, &BreedingScreen::_update);
    // Comes last, as it uses the banner, the chips and the scroll area made above.
    _refresh(false);
}

void BreedingScreen::_update(const Changes& what) {
    // Everything may have changed, the language too: every row is made anew.
    if (what.all) return _refresh(true);
    // What is due or overdue turns with the day, without a change of any record.
    if (what.newDay) return _refresh(false);
    // Dropped before the refresh below, since the tab builder is handed this screen. A change of
    // litters alone keeps the heats but still refreshes the tab.
    if (what.touchesAny({"care", "dogs", "settings"})) _heats.reset();
    // The kennel's settings carry the heat length.
    if (what.touchesAny({"dogs", "brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs", "tasks", "care", "settings"}))
        _refresh(false);
}

// Appends to the list of chips, so it must run once for each screen.
void BreedingScreen::_buildChips() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("brTabChips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 10, 16, 6);
    h->setSpacing(6);
    for (const auto& [key, label] : breeding::brTabLabels()) {
        auto* b = styledButton(label, kChip, row);
        b->setObjectName(QStringLiteral("brTab_") + QString::fromStdString(key));
        b->setCheckable(true);
        const std::string k = key;
        connect(b, &QPushButton::clicked, this, [this, k] { _go(k); });
        h->addWidget(b);
        _chips.emplace_back(key, b);
    }
    h->addStretch(1);
    scroll->setWidget(row);
    new BrSidewaysWheel(scroll);
    // The chip row stays while tabs are rebuilt: its texts, colours and height follow the settings.
    followSettings(scroll, [this, scroll, row] {
        scroll->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: 6px; background: transparent; border: none; }"
                                             "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 30px; }"
                                             "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }")
                                  .arg(ZelvColors::of().border.name()));
        // Texts are matched by key, not by place, so the order of the labels does not matter here.
        for (const auto& [key, b] : _chips)
            for (const auto& [tab, text] : breeding::brTabLabels())
                if (tab == key) b->setText(text);
        // Measured with the chips' present texts and font, not those they were made with.
        for (const auto& [key, b] : _chips) b->ensurePolished();
        // Drops the layout's stored size, so the height below comes from the new texts.
        row->layout()->invalidate();
        // Leaves room for the scroll bar under the chips, so it does not cover them when it
        // appears.
        scroll->setFixedHeight(row->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    });
    _chipRow = scroll;
}

QPushButton* BreedingScreen::chip(const std::string& tab) const {
    for (const auto& [key, b] : _chips)
        if (key == tab) return b;
    return nullptr;
}

// Counts the cards made so far by the first lazy column in the content. It is 0 before the first
// build and on a tab without such a column.
std::size_t BreedingScreen::cardsLaid() const {
    auto* column = _content ? _content->findChild<LazyCardColumn*>() : nullptr;
    return column ? column->madeCount() : 0;
}

// False when the tab has no lazy column, as well as when the column reports nothing more.
bool BreedingScreen::showMore() {
    auto* column = _content ? _content->findChild<LazyCardColumn*>() : nullptr;
    return column && column->more();
}

bool BreedingScreen::canEdit() const { return breeding::brCanEdit(_repo.membership()); }

// Makes all rows anew, because kept rows may belong to the old filter. The tab stays the same, so
// the scroll position is kept.
void BreedingScreen::setDogFilter(std::string filter) {
    _dogFilter = std::move(filter);
    rebuild();
}

void BreedingScreen::setLitterFilter(std::string litterId) {
    _litterFilter = std::move(litterId);
    rebuild();
}

void BreedingScreen::_go(const std::string& tab) {
    _tab = tab;
    rebuild();
}

void BreedingScreen::rebuild() { _refresh(true); }

// Brings the page up to date. With afresh, the stored heats and all rows are dropped and the
// content is replaced. Without it, the rows of the last build are offered to the builder for
// reuse, provided the same tab is still on the page.
void BreedingScreen::_refresh(bool afresh) {
    if (afresh) _heats.reset();
    _banner->setVisible(!canEdit());
    // A click on the chip already chosen unchecks it, as it is checkable; this sets it back.
    for (const auto& [key, b] : _chips) b->setChecked(key == _tab);

    const bool inPlace = !afresh && _tabBox && _builtTab == _tab;
    // Starting from an empty set makes the builder create each row anew; the old ones go with the
    // old content.
    KeptRows rows(inPlace ? std::move(_kept) : KeptRows::Kept{});
    _kept.clear();
    // The builder may add follow-up calls for when its rows are in the page, so it starts with an
    // empty list.
    _placed.clear();
    const breeding::BrData data = breeding::brDataOf(_repo);
    brTabBuilderOf(_tab)(*this, data, rows);
    ++_rebuilds;
    _rowsMade += rows.made();

    if (inPlace) {
        // Rows of the last build that the builder did not take up again. Losing their parent also
        // takes them out of the layout, so the count below covers the remaining ones.
        for (QWidget* old : rows.unused()) {
            // Out of the page at once; deleted later, as it may be the sender of what called us.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        auto* v = static_cast<QVBoxLayout*>(_tabBox->layout());
        // If the rows were A, B, C and B is gone, the layout holds A, C and already matches. If D
        // replaces B, the order differs and the rows are laid out again.
        bool same = v->count() == static_cast<int>(rows.rows().size());
        for (int i = 0; same && i < v->count(); ++i) same = v->itemAt(i)->widget() == rows.rows()[i].first;
        // This deletes the layout's items, not the widgets in them, which are added again below.
        if (!same) {
            while (QLayoutItem* item = v->takeAt(0)) delete item;
            for (const auto& [w, fresh] : rows.rows()) {
                v->addWidget(w);
                // Children in the order shown, as a page built afresh has them.
                w->raise();
            }
        }
        // Shown now, not on a later turn, so the page is laid out once.
        for (const auto& [w, fresh] : rows.rows())
            if (fresh) w->show();
        // Stored before the follow-up calls, so a refresh started by one of them finds the rows of
        // this build.
        _kept = rows.kept();
        _runPlaced();
        return;
    }

    // One content widget replaced as a whole, so nothing of the old view stays clickable.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("brContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 8, 16, 16);
    v->setSpacing(10);
    auto* tab = new QWidget(content);
    tab->setObjectName(rows.name());
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(rows.spacing());
    for (const auto& [w, fresh] : rows.rows()) col->addWidget(w);
    v->addWidget(tab);
    v->addStretch(1);

    // A change of the data keeps the place in the list; another tab starts at its top.
    QScrollBar* bar = _scroll->verticalScrollBar();
    // Read before the old content is taken out, which shrinks the range. The built tab still names
    // the previous page at this point.
    const int keep = _builtTab == _tab ? bar->value() : 0;
    // Set before the content is swapped, as the range handler can run during the swap. With no
    // content the range falls to 0, below the wished place, so the wish outlives that step.
    _keepScroll = keep;
    // Taking the widget out hands it to us, so it can be deleted later. Setting the new one over
    // it would delete it at once, perhaps during a click inside it.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    _content = content;
    _tabBox = tab;
    _kept = rows.kept();
    _builtTab = _tab;
    _runPlaced();
    // The new content may get its height only when laid out; the range handler follows it then.
    bar->setValue(std::min(keep, bar->maximum()));
}

// Runs the follow-up calls after the rows are in the page. The list is moved out first, so a call
// that adds another or starts a refresh does not change the list being walked.
void BreedingScreen::_runPlaced() {
    auto placed = std::move(_placed);
    _placed.clear();
    for (auto& then : placed) then();
}

// A member who may not edit gets an empty widget of size zero instead of null, so callers can
// place the result without a check.
QWidget* BreedingScreen::_add(const QString& label, std::function<void()> action) {
    if (!canEdit()) {
        auto* none = new QWidget;
        none->setObjectName(QStringLiteral("brAddNone"));
        none->setFixedSize(0, 0);
        return none;
    }
    auto* b = styledButton(label, kFilled);
    b->setObjectName(QStringLiteral("brAdd"));
    connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

// Puts together the buttons of an item: the caller's extras first, then documents, edit and
// delete. Members who may not edit get the extras and the documents. Delete can be left out with
// del.
std::vector<QWidget*> BreedingScreen::_acts(const breeding::BrData& data, const std::string& kind, const std::string& id,
                                            std::function<void()> edit, std::vector<QWidget*> extra, bool del) {
    std::vector<QWidget*> out = std::move(extra);
    // With three documents the button ends in " (3)"; with none it has no number.
    const int n = breeding::brDocCount(data, kind, id);
    const QString count = n >= 1 ? QStringLiteral(" (%1)").arg(n) : QString();
    // Buttons outlive this call, so their actions hold a guarded pointer and copies of kind and
    // id.
    QPointer<BreedingScreen> self = this;
    auto* docs = _act(zelvori::tr("ux.dokumente_112", "📎 Dokumente{p1}", Doc{{"p1", count.toStdString()}}), [self, kind, id] {
        if (self) [[maybe_unused]] auto t = brDocsDialog(self, &self->_repo, kind, id);
    });
    docs->setObjectName(QStringLiteral("brActDocs"));
    out.push_back(docs);
    if (!canEdit()) return out;
    auto* editButton = _act(zelvori::tr("ux.bearbeiten_113", "✏️ Bearbeiten"), std::move(edit));
    editButton->setObjectName(QStringLiteral("brActEdit"));
    out.push_back(editButton);
    if (del) {
        auto* delButton = _act(QStringLiteral("🗑"), [self, kind, id] {
            if (self) [[maybe_unused]] auto t = brDeleteItem(self, &self->_repo, kind, id);
        }, true);
        delButton->setObjectName(QStringLiteral("brActDelete"));
        out.push_back(delButton);
    }
    return out;
}

// The arguments are taken by value, as they must last while the coroutine waits for the output.
QCoro::Task<> BreedingScreen::_print(QString title, QStringList header, std::vector<QStringList> rows) {
    // The screen may be closed during the wait, so it is checked before the message is shown.
    QPointer<BreedingScreen> self = this;
    PdfBuildFn build = [title, header, rows]() -> QCoro::Task<QByteArray> {
        co_return print::buildSimpleTablePdf(title, header, rows);
    };
    try {
        co_await outputPdf(this, std::move(build), title);
    } catch (const std::exception&) {
        // The platform refused to save or print; say so rather than end the program.
        if (self) brToast(self, zelvori::tr("br.print_failed", "Die Tabelle konnte nicht ausgegeben werden."));
    }
}

// Does nothing for an id that is not among the dogs, such as one left in an old record.
void BreedingScreen::_openDog(const std::string& dogId) {
    if (!_repo.dogs().count(dogId)) return;
    Doc args = Doc::object();
    args["dogId"] = dogId;
    openPage(this, "DogDetailScreen", _repo, args, QString::fromStdString(_repo.nameOf(dogId)));
}

QLabel* BreedingScreen::_itemTitle(const QString& title, QWidget* card) {
    auto* head = new QLabel(title, card);
    head->setObjectName(QStringLiteral("brItemTitle"));
    head->setTextFormat(Qt::PlainText);
    head->setWordWrap(true);
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    return head;
}

// Builds the card of one record: a top row of leading widget, title and trailing widget, then the
// lines, then the actions. Null widgets are skipped, so callers can pass optional parts as they
// are. Those placed become children of the card and are deleted with it.
QFrame* BreedingScreen::_item(const std::vector<QWidget*>& actions, const std::vector<QWidget*>& lines, QWidget* trailing,
                              const QString& title, QWidget* leading) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("brItem"));
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    if (leading) top->addWidget(leading, 0, Qt::AlignVCenter);
    auto* head = _itemTitle(title, card);
    top->addWidget(head, 1);
    if (trailing) top->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignRight);
    col->addLayout(top);
    for (QWidget* line : lines)
        if (line) col->addWidget(line);
    if (!actions.empty()) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("brItemActions"));
        auto* flow = new FlowLayout(row, 4);
        flow->setContentsMargins(0, 4, 0, 0);
        for (QWidget* a : actions)
            if (a) flow->addWidget(a);
        col->addWidget(row);
    }
    return card;
}

// The button is its own context, so the connection ends with it. An empty action leaves a button
// that does nothing.
QPushButton* BreedingScreen::_act(const QString& label, std::function<void()> action, bool danger, QWidget* parent) {
    auto* b = styledButton(label, kTextButton, parent);
    if (danger) b->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().danger.name()));
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

// Lays buttons in a row that wraps; null entries are skipped.
QWidget* BreedingScreen::_bar(const std::vector<QWidget*>& buttons) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("brBar"));
    // Spacing 8 between buttons; the flow layout keeps the same between rows.
    auto* flow = new FlowLayout(bar, 8);
    flow->setContentsMargins(0, 0, 0, 4);
    for (QWidget* b : buttons)
        if (b) flow->addWidget(b);
    return bar;
}

QLabel* BreedingScreen::_empty(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("brEmpty"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setProperty("muted", true);
    l->setContentsMargins(0, 24, 0, 24);
    return l;
}

QLabel* BreedingScreen::_muted(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("brMuted"));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("muted", true);
    QFont f = l->font();
    f.setPixelSize(13);
    l->setFont(f);
    return l;
}

// Does not ask for the right to edit, so members who may just look can print as well.
QPushButton* BreedingScreen::_printBtn(std::function<void()> action) {
    auto* b = styledButton(zelvori::tr("btn.print", "Drucken"), kOutlined);
    b->setObjectName(QStringLiteral("brPrint"));
    b->setIcon(zelvIcon("description", ZelvColors::of().text, 16));
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

// Turns a stored day such as 2024-07-10 into 10.07.2024. An empty day gives an empty text and does
// not reach the formatter.
QString BreedingScreen::_fd(const std::string& day) {
    return day.empty() ? QString() : QString::fromStdString(health::formatDe(day));
}

}  // namespace zelvori::screens
