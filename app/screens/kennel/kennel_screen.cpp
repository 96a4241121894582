/*
 * Draws the pen list afresh from the repository whenever the search text or the data changes,
 * instead of patching single cards. One pass filters and sorts dogs and pens, builds the widgets
 * and records the shown texts, which the accessors then report. Buttons on the cards write to the
 * repository or open the form, and the repository's change signal brings the result back as
 * another rebuild. The form lies over the list in a stack, so the list and its search text stay
 * alive while a pen is edited.
 */
#include "screens/kennel/kennel_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "kennel/kennel.h"
#include "screens/kennel/kennel_form.h"
#include "screens/kennel/pen_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Used on both sides of a comparison, since contains() and compare() tell upper from lower case by
// default.
QString lowered(const std::string& s) { return qs(s).toLower(); }

// A card frame: the warning colour for notices, the pen colour when it has one.
QFrame* cardFrame(QWidget* parent, const QString& name, const QColor& border, int width) {
    // The object name doubles as the style selector. Without it the border and background would
    // pass down to the labels and buttons inside the card.
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    const ZelvColors& c = ZelvColors::of(parent);
    // The first arg() fills %1 and %2 in one step, so the width lands in %3 and the border colour
    // in %4.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: 12px; }")
                            .arg(name, c.surface.name())
                            .arg(width)
                            .arg(border.name()));
    return card;
}

// A size of 0 keeps the font size the label already has; another value is set in points.
QLabel* bold(const QString& t, QWidget* parent, int px = 0) {
    auto* l = new QLabel(t, parent);
    QFont f = l->font();
    f.setBold(true);
    if (px) f.setPointSize(px);
    l->setFont(f);
    return l;
}

QWidget* chip(const QString& t, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setObjectName(QStringLiteral("dogChip"));
    const ZelvColors& c = ZelvColors::of(parent);
    l->setStyleSheet(QStringLiteral("#dogChip { background: %1; border: 1px solid %2; border-radius: 12px; padding: 3px 10px; }")
                         .arg(c.surface2.name(), c.border.name()));
    return l;
}

// A fixed 14 by 14 circle. With the pen switched off the fill reaches the edge of the widget
// without an outline.
class ColorDot : public QWidget {
public:
    ColorDot(const QColor& color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(14, 14); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawEllipse(QRectF(0, 0, 14, 14));
    }

private:
    QColor _color;
};

}  // namespace

// The screen keeps a reference to the repository, which must therefore outlive it.
KennelScreen::KennelScreen(DogRepository& repo, Role role, QWidget* parent) : QWidget(parent), _repo(repo), _role(role) {
    setObjectName(QStringLiteral("kennelScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);

    // Made without a parent because the stack takes ownership when the page is added.
    _main = new QWidget;
    auto* col = new QVBoxLayout(_main);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _search = new QLineEdit(_main);
    _search->setObjectName(QStringLiteral("kennelSearch"));
    followSettings(_search, [s = _search] { s->setPlaceholderText(zelvori::tr("kennel.search_ph", "Hund oder Kennel suchen …")); });
    _search->addAction(zelvIcon("search", ZelvColors::of(this).muted, 16), QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 8);
    searchRow->addWidget(_search);
    col->addLayout(searchRow);

    auto* scroll = new QScrollArea(_main);
    // Makes the content follow the viewport's width, so the pen grid gets a new width to lay out
    // when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _content = new QWidget;
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(16, 4, 16, 24);
    _contentLayout->setSpacing(12);
    scroll->setWidget(_content);
    col->addWidget(scroll, 1);
    _stack->addWidget(_main);

    connect(_search, &QLineEdit::textChanged, this, &KennelScreen::_rebuild);
    connect(&_repo, &DogRepository::changed, this, &KennelScreen::_rebuild);
    // Neither signal has fired yet, so the first view is built by hand. This has to come after the
    // layouts exist, as the rebuild fills them.
    _rebuild();
}

void KennelScreen::_rebuild() {
    clearLayout(_contentLayout);
    // The old widgets are on their way out, so the pointers are cleared along with them. For a
    // role that is no manager _newButton then stays null.
    _grid = nullptr;
    _newButton = nullptr;
    _shownPens.clear();
    _hitLines.clear();
    _unassigned.clear();
    _emptyShown = false;

    const ZelvColors& c = ZelvColors::of(this);
    const DocMap& pens = _repo.collection("pens");
    const DocMap& dogs = _repo.dogs();
    // Text made up of blanks counts as no search, and " NORD " looks for "nord".
    const QString search = _search->text().trimmed().toLower();
    const bool searching = !search.isEmpty();

    // Dogs that are out are not filtered here, so a search finds them too, and a pen that lists
    // one stays in view.
    std::vector<std::string> matching;
    if (searching)
        for (const auto& [id, dog] : dogs)
            if (lowered(textOf(dog, "name")).contains(search) || lowered(textOf(dog, "chip")).contains(search)) matching.push_back(id);
    auto matches = [&](const std::string& id) { return std::find(matching.begin(), matching.end(), id) != matching.end(); };

    // Points into the repository's map instead of copying the documents. That holds because
    // nothing in this method writes to the repository.
    std::vector<std::pair<std::string, const Doc*>> ordered;
    for (const auto& [id, pen] : pens) ordered.emplace_back(id, &pen);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return penLess(*a.second, *b.second); });
    // A pen stays when its own name matches or when it lists a matching dog. Searching "000111"
    // keeps "Kennel 1" if Luna lives there and her chip is 276000111.
    if (searching) {
        std::erase_if(ordered, [&](const auto& entry) {
            if (lowered(textOf(*entry.second, "name")).contains(search)) return false;
            for (const auto& v : list(*entry.second, "dogIds"))
                if (matches(asText(v))) return false;
            return true;
        });
    }

    // Worked out from all pens, not from the filtered ones; otherwise a dog whose pen the search
    // hides would appear here as having none.
    std::vector<std::string> unassigned = kennel::unassignedDogs(pens, dogs);
    if (searching) std::erase_if(unassigned, [&](const std::string& id) { return !matches(id); });
    // Compared in lower case so that "balu" comes before "Zora"; plain character order would put
    // the capital first.
    std::stable_sort(unassigned.begin(), unassigned.end(), [&](const std::string& a, const std::string& b) {
        return lowered(textOf(dogs.at(a), "name")).compare(lowered(textOf(dogs.at(b), "name"))) < 0;
    });

    // A search that matches pen names alone shows no hit card.
    if (searching && !matching.empty()) {
        auto* card = cardFrame(_content, QStringLiteral("hitCard"), c.warn, 1);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(14, 12, 14, 12);
        v->addWidget(bold(zelvori::tr("ui.suchtreffer_70", "🔎 Suchtreffer"), card));
        for (const auto& id : matching) {
            const auto locations = kennel::dogLocations(pens, id);
            const QString line = QStringLiteral("🐕 ") + qs(textOf(dogs.at(id), "name")) + QStringLiteral(" → ") +
                                 (locations.empty() ? zelvori::tr("kennel.none", "Ohne Kennel") : qs(kennel::locationsText(locations)));
            auto* l = new QLabel(line, card);
            l->setWordWrap(true);
            v->addWidget(l);
            _hitLines.push_back(line);
        }
        _contentLayout->addWidget(card);
    }

    // The notice means that no pens exist, so a search without results does not show it.
    if (!searching && pens.empty()) {
        auto* empty = new QLabel(zelvori::tr("ui.noch_keine_kennel_ange_71", "Noch keine Kennel angelegt."), _content);
        empty->setObjectName(QStringLiteral("noPens"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 24, 0, 24);
        _contentLayout->addWidget(empty);
        _emptyShown = true;
    }

    // Built even when no pen is left, so grid() is not null after a rebuild.
    auto* gridBox = new QWidget(_content);
    gridBox->setObjectName(QStringLiteral("penGrid"));
    _grid = new PenGridLayout(gridBox);
    for (const auto& [id, pen] : ordered) {
        _grid->addWidget(_card(id, *pen));
        _shownPens.push_back(qs(textOf(*pen, "name")));
    }
    _contentLayout->addWidget(gridBox);

    if (!unassigned.empty()) {
        auto* card = cardFrame(_content, QStringLiteral("unassignedCard"), c.warn, 1);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(14, 12, 14, 12);
        v->addWidget(bold(zelvori::tr("kennel.none", "Ohne Kennel"), card));
        auto* chips = new QWidget(card);
        auto* flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& id : unassigned) {
            const QString name = qs(textOf(dogs.at(id), "name"));
            flow->addWidget(chip(name, chips));
            _unassigned.push_back(name);
        }
        v->addWidget(chips);
        _contentLayout->addWidget(card);
    }

    // Other roles get no button at all rather than a disabled one.
    if (isManager(_role)) {
        _newButton = styledButton(QStringLiteral("+ ") + zelvori::tr("section.new_kennel", "Neuer Kennel"), kFilled, _content);
        _newButton->setObjectName(QStringLiteral("newPen"));
        connect(_newButton, &QPushButton::clicked, this, [this] { _edit(std::nullopt); });
        auto* row = new QHBoxLayout;
        row->addWidget(_newButton);
        row->addStretch();
        _contentLayout->addLayout(row);
    }
    // Takes up the spare height, so the cards stay at the top when there are few of them.
    _contentLayout->addStretch();
}

// Builds one pen's card. A pen with a colour gets a 2 px border and a dot in it; one without gets
// the ordinary 1 px border and no dot.
QWidget* KennelScreen::_card(const std::string& id, const Doc& pen) {
    const ZelvColors& c = ZelvColors::of(this);
    const std::string colorKey = kennel::kennelColorKey(pen);
    const auto argb = kennel::penColorArgb(colorKey);
    QFrame* card = argb ? cardFrame(_content, qs("pen_" + id), QColor::fromRgba(*argb), 2)
                        : cardFrame(_content, qs("pen_" + id), c.border, 1);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(8);

    auto* header = new QHBoxLayout;
    if (argb) header->addWidget(new ColorDot(QColor::fromRgba(*argb), card));
    auto* name = bold(qs(textOf(pen, "name")), card, 16);
    name->setWordWrap(true);
    header->addWidget(name, 1);
    if (isManager(_role)) {
        auto* edit = styledButton(zelvori::tr("btn.edit", "Bearbeiten"), kTextButton, card);
        edit->setObjectName(QStringLiteral("editPen"));
        // The id is captured by value, since the parameter is a reference and the click comes long
        // after this call.
        connect(edit, &QPushButton::clicked, this, [this, id] { _edit(id); });
        auto* remove = styledButton(zelvori::tr("msg.remove", "Entfernen"), kTextButton, card);
        remove->setObjectName(QStringLiteral("removePen"));
        // The coroutine takes the screen and the id as parameters, which live in its own frame.
        // Captures would belong to the local lambda, which is gone once the click handler returns
        // while the question is still open.
        connect(remove, &QPushButton::clicked, this, [this, id] {
            // Guarded: the screen may be gone when the question is answered.
            auto ask = [](QPointer<KennelScreen> self, std::string penId) -> QCoro::Task<> {
                const bool yes = co_await confirmDelete(self);
                // The card is not taken away here; the repository's change signal rebuilds the
                // list.
                if (self && yes) self->_repo.removeDoc("pens", penId);
            };
            // The returned task is dropped: a QCoro coroutine starts at once and carries on
            // without its handle.
            ask(this, id);
        });
        header->addWidget(edit);
        header->addWidget(remove);
    }
    v->addLayout(header);

    const std::string notes = textOf(pen, "notes");
    if (!notes.empty()) {
        auto* l = new QLabel(qs(notes), card);
        l->setWordWrap(true);
        v->addWidget(l);
    }

    const Doc& boxes = object(pen, "boxes");
    auto* chips = new QWidget(card);
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // Counts the chips made, not the listed ids, because an id may belong to a deleted dog or to
    // one that is out. A pen listing only such dogs shows the empty text.
    int shown = 0;
    for (const auto& value : list(pen, "dogIds")) {
        const std::string dogId = asText(value);
        auto it = _repo.dogs().find(dogId);
        if (it == _repo.dogs().end() || kennel::dogIsOut(it->second)) continue;
        // Null when the dog has no place in this pen; the label then gets an empty place.
        const Doc* place = field(boxes, dogId);
        flow->addWidget(chip(qs(kennel::kennelDogLabel(textOf(it->second, "name"), textOf(it->second, "harness"),
                                                      place ? asText(*place) : std::string())),
                             chips));
        ++shown;
    }
    if (shown) {
        v->addWidget(chips);
    } else {
        // The box already belongs to the card but is in no layout, so left alone it would sit in
        // the card's top left corner.
        delete chips;
        auto* none = new QLabel(zelvori::tr("empty.no_kennel_dogs", "Noch keine Hunde zugeordnet."), card);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        v->addWidget(none);
    }
    return card;
}

// Opens the form on top of the list. A second call while one is open does nothing, which keeps
// unsaved input from being replaced.
void KennelScreen::_edit(std::optional<std::string> penId) {
    if (_form) return;
    _form = new KennelForm(_repo, _role, std::move(penId));
    _stack->addWidget(_form);
    _stack->setCurrentWidget(_form);
    connect(_form, &KennelForm::closed, this, &KennelScreen::_closeForm);
}

void KennelScreen::_closeForm() {
    if (!_form) return;
    _stack->setCurrentWidget(_main);
    _stack->removeWidget(_form);
    // Deletion waits for the event loop because this slot runs inside a signal of the form itself.
    _form->deleteLater();
    // Cleared at once; the QPointer would empty itself only after the deferred deletion, and until
    // then _edit() would refuse to open another form.
    _form = nullptr;
}

}  // namespace zelvori::screens
