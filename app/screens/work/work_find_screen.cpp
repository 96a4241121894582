/*
 * Runs a dog search page: typed text goes through setSearch into redraw, which asks wkFind for
 * hits and shows the first _limit of them as cards. Repository changes reach the same redraw
 * through _update, and showMore raises _limit before calling it. A redraw compares a string key
 * per dog with the one kept from last time, so a card is rebuilt when its key differs and is
 * otherwise moved into place. _cards, _keyOf and _shown describe the last redraw and must be
 * replaced together. _frame has to build the widgets before the first redraw, because redraw
 * writes to them without null checks.
 */
#include "screens/work/work_find_screen.h"

#include "core/settings.h"
#include "core/settings_epoch.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "dogs/dog_fields.h"
#include "health/health.h"
#include "kennel/kennel.h"
#include "screens/common/page_registry.h"
#include "screens/health/care_cards.h"
#include "screens/work/work_widgets.h"
#include "work/workplace.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::screens {

// The repository of the session as the page is made: a new one (sign-in, role
// change) comes with a new page, which the shell builds.
WorkFindScreen::WorkFindScreen(Session& session, QWidget* parent) : QWidget(parent), _repo(session.repo()) { _frame(); }

// Takes the repository directly, without a session. The pointer from a session may be null; redraw
// then shows no hits.
WorkFindScreen::WorkFindScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(&repo) { _frame(); }

// Filters the change reports, since a redraw repeats the search and computes a key for each shown
// hit even if no card ends up rebuilt.
void WorkFindScreen::_update(const Changes& what) {
    // The cards show the dogs, their pens and their lights.
    if (what.all || what.touchesAny({"dogs", "pens"}) || what.lightsChanged()) redraw();
}

// Called once, from either constructor. The search field is connected before the labels exist,
// which works because nothing changes its text until _frame is done.
void WorkFindScreen::_frame() {
    setObjectName(QStringLiteral("workFind"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QWidget(this);
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 12, 16, 4);
    topCol->setSpacing(6);
    _search = new QLineEdit(top);
    _search->setObjectName(QStringLiteral("findSearch"));
    // The action starts with an empty icon; the settings callback below fills it in, as the icon
    // depends on the theme's muted colour.
    auto* lens = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
    _search->setClearButtonEnabled(true);
    topCol->addWidget(_search);
    outer->addWidget(top);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("findScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);
    connect(_search, &QLineEdit::textChanged, this, &WorkFindScreen::setSearch);
    // Giving focus to the page hands it to the search field.
    setFocusProxy(_search);

    // One list for the page's life: a redraw moves, adds and removes cards in it.
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("findContent"));
    _list = new QVBoxLayout(_content);
    _list->setContentsMargins(16, 4, 16, 16);
    _list->setSpacing(10);
    // The count takes layout index 0 and the "none" line index 1. redraw relies on this when it
    // places card i at index i + 2, so another widget above the cards needs that offset changed
    // too.
    _count = workLabel(QString(), _content, "findCount", QString(), true);
    _list->addWidget(_count);
    _noneLabel = workLabel(QString(), _content, "findNone", QString(), true);
    _noneLabel->setAlignment(Qt::AlignCenter);
    _noneLabel->hide();
    _list->addWidget(_noneLabel);
    _moreButton = styledButton(QString(), kOutlined, _content);
    _moreButton->setObjectName(QStringLiteral("findMore"));
    _moreButton->hide();
    connect(_moreButton, &QPushButton::clicked, this, &WorkFindScreen::showMore);
    _list->addWidget(_moreButton, 0, Qt::AlignHCenter);
    // The stretch takes up spare height, so a short list stays at the top.
    _list->addStretch(1);
    // The scroll area takes ownership of _content here, which was created without a parent.
    _scroll->setWidget(_content);
    // Holds the texts and colours that follow the settings. The count's text and the button's text
    // are missing here because redraw sets them.
    followSettings(this, [this, lens] {
        const QColor muted = ZelvColors::of().muted;
        _search->setPlaceholderText(zelvori::tr("wf.ph", "Hund suchen (Name oder Chip) …"));
        lens->setIcon(zelvIcon("search", muted, 16));
        const QString css = QStringLiteral("background: transparent; border: none; color: %1;").arg(muted.name());
        _count->setStyleSheet(css);
        _noneLabel->setStyleSheet(css);
        _noneLabel->setText(zelvori::tr("wf.none", "Kein Hund gefunden."));
    });
    if (_repo) connect(_repo, &DogRepository::changes, this, &WorkFindScreen::_update);
    redraw();
}

// Focus is taken on the first show alone; when the page is shown again later, _focused leaves the
// focus where it is.
void WorkFindScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The search field takes the keys as soon as the page shows.
    if (!_focused) {
        _focused = true;
        _search->setFocus(Qt::OtherFocusReason);
    }
}

// Returns early after setText, because the change signal has by then run the rest of this method
// with the same text. Without the return the search would run twice.
void WorkFindScreen::setSearch(const QString& text) {
    // Set from outside, the field takes the text and its change signal comes back here.
    if (_search->text() != text) {
        _search->setText(text);
        return;
    }
    _text = text;
    // A new text starts at the first page again: after two clicks on "more" the limit is 60, and
    // the next key typed sets it back to 20.
    _limit = kPage;
    redraw();
}

// The scroll position is read before redraw changes the list and set again from the event loop,
// once pending layout work has had its turn. A value set right away could be cut to the old range.
void WorkFindScreen::showMore() {
    // The list grows below where the user is; it does not jump back to the top.
    const int y = _scroll->verticalScrollBar()->value();
    _limit += kPage;
    redraw();
    QTimer::singleShot(0, _scroll, [scroll = QPointer<QScrollArea>(_scroll), y] {
        if (scroll) scroll->verticalScrollBar()->setValue(y);
    });
}

// Looks through the cards of the last redraw and gives null for a dog that is not among them. The
// pointer holds until a redraw replaces or removes that card.
QWidget* WorkFindScreen::card(const std::string& dogId) const {
    for (const auto& [id, w] : _cards)
        if (id == dogId) return w;
    return nullptr;
}

// Rebuilds the visible state from _text, _limit and the repository. With 45 hits and a limit of 20
// it shows 20 cards, counts 45 and offers 25 more.
void WorkFindScreen::redraw() {
    DogRepository* repo = _repo.data();
    // Spaces alone count as no query, so they bring the hint and not "0 Treffer".
    const std::string query = _text.trimmed().toStdString();
    const DocList hits = repo ? work::wkFind(repo->dogs(), query) : DocList();

    _count->setText(query.empty() ? zelvori::tr("wf.hint", "Namen oder Chip-Nummer eingeben.")
                                  : zelvori::trCount("wf.count", static_cast<long long>(hits.size()), "{n} Treffer"));
    // _none and, further down, _more are null while their widget is hidden, so the accessors tell
    // whether it shows.
    _none = !query.empty() && hits.empty() ? _noneLabel : nullptr;
    _noneLabel->setVisible(_none != nullptr);

    // Cards of dogs still shown and still looking the same stay; the rest are made anew.
    std::map<std::string, QWidget*> old(_cards.begin(), _cards.end());
    std::vector<std::pair<std::string, QWidget*>> next;
    std::map<std::string, std::string> keys;
    _shown.clear();
    for (std::size_t i = 0; repo && i < hits.size() && static_cast<int>(i) < _limit; ++i) {
        const auto& [id, dog] = hits[i];
        std::string key = _cardKey(*repo, id, dog);
        QWidget* c = nullptr;
        // The key is looked up only after the id was found among the old cards, so _keyOf has an
        // entry for it. A dog whose key changed stays in old, which gets its outdated card removed
        // below.
        if (auto it = old.find(id); it != old.end() && _keyOf[id] == key) {
            c = it->second;
            old.erase(it);
        } else {
            c = _card(*repo, id, dog, _content);
        }
        keys[id] = std::move(key);
        next.emplace_back(id, c);
        _shown.push_back(id);
    }
    for (auto& [id, c] : old) {
        // Taking away a focused button would pass the focus on as by Tab, which
        // selects the whole search text: the next key typed would replace it.
        if (c->isAncestorOf(QApplication::focusWidget())) _search->setFocus(Qt::OtherFocusReason);
        _list->removeWidget(c);
        c->hide();
        // Without a parent the card is out of the page at once, so a search through the children
        // no longer finds it. Deletion waits for the event loop, in case one of the card's own
        // signals is still being handled.
        c->setParent(nullptr);
        c->deleteLater();
    }
    // Cards sit between the count (and the "none" line) and the more button.
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
        QWidget* c = next[i].second;
        // Moves just the cards that are out of place. If a, b, c becomes a, c, then b is already
        // gone and c sits at index 3, where it belongs. A new card has index -1 and is inserted.
        if (_list->indexOf(c) != i + 2) {
            _list->removeWidget(c);
            _list->insertWidget(i + 2, c);
        }
        c->show();
    }
    // Cards and keys change over together; a key without its matching card would make the next
    // redraw keep the wrong one.
    _cards = std::move(next);
    _keyOf = std::move(keys);

    _more = static_cast<int>(hits.size()) > _limit ? _moreButton : nullptr;
    if (_more) _more->setText(zelvori::tr("wf.more", "Mehr anzeigen") + QStringLiteral(" (%1)").arg(hits.size() - _limit));
    _moreButton->setVisible(_more != nullptr);
}

// Joins what _card reads into one string, with a separator so neighbouring parts do not run
// together. Anything new that _card draws must be added here, or a kept card would go on showing
// the old value. The settings epoch makes cards rebuild when it changes.
std::string WorkFindScreen::_cardKey(DogRepository& repo, const std::string& id, const Doc& dog) const {
    // What a card shows: the dog, its light (for dogs in the kennel) and its places.
    std::string key = dog.dump() + '\x1f' + std::to_string(settingsEpoch());
    if (!kennel::dogIsOut(dog)) {
        const health::AmpelResult& light = repo.light(id);
        key += '\x1f' + std::to_string(health::ampelIndex(light.level)) + '\x1f' + light.blockLines().join(QChar(0x1f)).toStdString();
    }
    for (const auto& place : kennel::dogLocations(repo.collection("pens"), id)) key += '\x1f' + kennel::locationText(place);
    return key;
}

// Builds one card from scratch and counts it in _cardsMade. It branches on dogIsOut just as
// _cardKey does; the two must agree on when the light matters.
QWidget* WorkFindScreen::_card(DogRepository& repo, const std::string& id, const Doc& dog, QWidget* parent) {
    ++_cardsMade;
    const auto& pal = ZelvColors::of(this);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("findCard"));
    card->setProperty("dogId", qs(id));
    styleWorkCard(card, false);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 10);
    col->setSpacing(4);
    const bool out = kennel::dogIsOut(dog);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* name = workLabel(QStringLiteral("🐕 ") + qs(str(dog, "name")), card, "findName", kWorkBold);
    titleRow->addWidget(name);
    // Stays empty for a dog that is out, which leaves out both the dot and the block lines below.
    std::optional<health::AmpelResult> light;
    if (!out) {
        light = repo.light(id);
        auto* dot = new QLabel(card);
        dot->setObjectName(QStringLiteral("findLight"));
        dot->setProperty("level", health::ampelIndex(light->level));
        dot->setFixedSize(12, 12);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; border: none;")
                               .arg(levelColor(health::ampelIndex(light->level)).name()));
        titleRow->addWidget(dot, 0, Qt::AlignVCenter);
    } else {
        auto* status = workLabel(QStringLiteral("(") + dogs::dogStatusLabel(str(dog, "status")) + QStringLiteral(")"), card,
                                 "findStatus", QStringLiteral("color: %1;").arg(pal.muted.name()));
        titleRow->addWidget(status);
    }
    titleRow->addStretch(1);
    col->addLayout(titleRow);

    if (light) {
        const QStringList lines = light->blockLines();
        for (int i = 0; i < lines.size(); ++i) {
            // The first line stands as a bold heading; the ones after it get a warning sign and
            // amber.
            col->addWidget(i == 0 ? workLabel(lines[i], card, "findBlock", QStringLiteral("font-weight: 600;"), true)
                                  : workLabel(QStringLiteral("⚠️ ") + lines[i], card, "findBlock",
                                              QStringLiteral("color: %1;").arg(kAmber().name()), true));
        }
    }

    // Missing values are skipped, so a dog with chip 276000, no birth date and a gender reads
    // "Chip 276000 · Hündin" with no stray separator.
    QStringList facts;
    if (const std::string chip = asText(dog.value("chip", Doc())); !chip.empty()) facts << zelvori::tr("pr.chip", "Chip") + QLatin1Char(' ') + qs(chip);
    if (const std::string birth = asText(dog.value("birth", Doc())); !birth.empty()) facts << qs(birth);
    if (const QString g = dogs::genderLabel(dog.value("gender", Doc())); !g.isEmpty()) facts << g;
    if (!facts.isEmpty()) {
        col->addWidget(workLabel(facts.join(QStringLiteral(" · ")), card, "findFacts", QStringLiteral("color: %1;").arg(pal.muted.name()), true));
    }

    const auto places = kennel::dogLocations(repo.collection("pens"), id);
    for (const auto& place : places) {
        col->addWidget(workLabel(qs(kennel::locationText(place)), card, "findPlace", QStringLiteral("font-weight: 600;"), true));
    }
    if (places.empty()) {
        col->addWidget(workLabel(QStringLiteral("🏠 ") + zelvori::tr("kennel.unassigned", "Keinem Kennel zugeordnet"), card, "findPlace",
                                 QStringLiteral("font-style: italic;"), true));
    }

    auto* open = styledButton(zelvori::tr("wf.open", "Profil öffnen") + QStringLiteral(" ›"), kTextButton, card);
    open->setObjectName(QStringLiteral("findOpen"));
    QPointer<WorkFindScreen> self(this);
    // The id is captured by value, since the card outlives the document it was built from.
    connect(open, &QPushButton::clicked, this, [self, id] {
        if (self) self->_openDog(id);
    });
    col->addWidget(open, 0, Qt::AlignRight);
    return card;
}

// The repository is checked again at the click, because it may have gone since the card was made.
void WorkFindScreen::_openDog(const std::string& id) {
    DogRepository* repo = _repo.data();
    if (!repo) return;
    Doc args = Doc::object();
    args["dogId"] = id;
    openPage(this, "DogDetailScreen", *repo, args, qs(repo->nameOf(id)));
}

}  // namespace zelvori::screens
