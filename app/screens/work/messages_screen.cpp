/*
 * Shows the kennel's messages as cards in an inbox and a sent tab, below a form for writing a new
 * one. The constructor builds the fixed parts once; rebuild() replaces only the card list, after a
 * tab switch, a change in the repository or a loaded directory. Sending, marking as read and
 * removing go through the repository. loadDirectory() runs beside all this and fills _dir and
 * _members, from which names, recipients and delivery states are worked out, and the screen works
 * without them until then. Code that waits or calls out holds the screen by QPointer, because it
 * may be gone afterwards.
 */
#include "screens/work/messages_screen.h"

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "screens/common/page_registry.h"
#include "screens/handover/handover_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// A missing field reads as an empty text, so callers need only test for emptiness.
std::string msgField(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

}  // namespace

// The order matters: rebuild() uses the chips, the legend and the column's final stretch, so it
// can run only after all of them exist. The repository is kept by reference and has to outlive the
// screen.
MessagesScreen::MessagesScreen(DogRepository& repo, bool compose, FirebaseRest* rest, QWidget* parent)
    : QWidget(parent), _repo(repo), _rest(rest), _compose(compose) {
    setObjectName(QStringLiteral("messagesScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("messagesScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);

    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(12, 12, 12, 16);
    _column->setSpacing(10);
    _column->addWidget(_composeCard());

    auto* chips = new QWidget(content);
    auto* cr = new QHBoxLayout(chips);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(6);
    auto chip = [this, chips, cr](const QString& text, const std::string& tab) {
        auto* b = styledButton(text, kChip, chips);
        b->setObjectName(QStringLiteral("tab_") + qs(tab));
        b->setCheckable(true);
        // A click on the chip of the open tab first unchecks it. setTab() runs rebuild(), which
        // sets both chips from _tab again, so exactly one stays checked.
        connect(b, &QPushButton::clicked, this, [this, tab] { setTab(tab); });
        cr->addWidget(b);
        return b;
    };
    _inChip = chip(QString(), "in");
    _outChip = chip(QString(), "out");
    // The chips and the legend stay while the list is rebuilt: they follow the language themselves.
    followSettings(_inChip, [b = _inChip] { b->setText(zelvori::tr("msg.in", "Eingang")); });
    followSettings(_outChip, [b = _outChip] { b->setText(zelvori::tr("msg.out", "Gesendet")); });
    cr->addStretch(1);
    _column->addWidget(chips);

    _legend = new QLabel(content);
    followSettings(_legend, [l = _legend] { l->setText(zelvori::tr("msg.legend", "🔴 nicht übertragen · 🟡 gesendet · 🟢 gelesen")); });
    _legend->setObjectName(QStringLiteral("messagesLegend"));
    _legend->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ZelvColors::of(this).muted.name()));
    _column->addWidget(_legend);
    // Keeps the content at the top. It must remain the last item, because rebuild() inserts the
    // list right before it.
    _column->addStretch(1);
    _scroll->setWidget(content);

    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
    // The list is already on screen at this point and does not wait for the network. The task is
    // not kept; the coroutine watches for the screen's end by itself.
    [[maybe_unused]] auto load = loadDirectory();
}

// A client passed to the constructor goes before the repository's own. The result may be null,
// which loadDirectory() checks.
FirebaseRest* MessagesScreen::_client() const { return _rest ? _rest : _repo.rest(); }

// Falls back to the e-mail address when the membership has no name. The same text goes into the
// directory entry and into sent messages, so others see one name in both.
std::string MessagesScreen::_myName() const {
    const std::string& name = _repo.membership().name;
    return name.empty() ? _repo.email() : name;
}

// Builds the form and stores its controls in members. The constructor calls it once, and rebuild()
// leaves it alone, so a half-written text survives changes to the list.
QWidget* MessagesScreen::_composeCard() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("composeCard"));
    card->setStyleSheet(QStringLiteral("QFrame#composeCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(8);

    _toPicker = new SearchPickerField(zelvori::tr("msg.to", "An"), {}, _to,
                                      [this](std::optional<std::string> id) {
                                          // A message needs a recipient, so an empty pick is
                                          // ignored and _to keeps its value. The dog picker below
                                          // does pass an empty pick on, since a message without a
                                          // dog is allowed.
                                          if (id) setRecipient(*id);
                                      },
                                      false, card);
    _toPicker->setObjectName(QStringLiteral("messageTo"));
    watchSettings(_toPicker, [this] {
        _toPicker->setLabel(zelvori::tr("msg.to", "An"));
        _refreshRecipients();
    });
    col->addWidget(_toPicker);
    // The directory is not loaded yet, so the choices come from an empty one for now;
    // loadDirectory() calls this again when the names are there.
    _refreshRecipients();

    std::vector<PickItem> dogs;
    for (const auto& [id, dog] : _repo.sorted()) dogs.push_back({id, qs(str(dog, "name")), qs(msgField(dog, "chip"))});
    _dogPicker = new SearchPickerField(zelvori::tr("msg.dog", "Hund (optional)"), dogs, _dogId,
                                       [this](std::optional<std::string> id) { setDog(std::move(id)); }, true, card);
    _dogPicker->setObjectName(QStringLiteral("messageDog"));
    watchSettings(_dogPicker, [p = _dogPicker] { p->setLabel(zelvori::tr("msg.dog", "Hund (optional)")); });
    col->addWidget(_dogPicker);

    _text = new QPlainTextEdit(card);
    _text->setObjectName(QStringLiteral("messageText"));
    _text->setPlaceholderText(zelvori::tr("msg.text", "Nachricht"));
    _text->setTabChangesFocus(true);
    const int line = _text->fontMetrics().lineSpacing();
    // Between three and six lines of text plus 18 pixels: with a line spacing of 20 pixels, from
    // 78 to 138.
    _text->setMinimumHeight(line * 3 + 18);
    _text->setMaximumHeight(line * 6 + 18);
    col->addWidget(_text);

    _send = styledButton(QString(), kFilled, card);
    followSettings(_send, [b = _send] { b->setText(zelvori::tr("msg.send", "Senden")); });
    _send->setObjectName(QStringLiteral("messageSend"));
    _send->setIcon(zelvIcon("navigation", c.onAccent(), 18));
    connect(_send, &QPushButton::clicked, this, [this] { send(); });
    col->addWidget(_send, 0, Qt::AlignRight);
    return card;
}

// Builds the choices from the directory and adds the people replied to who are not in it. This
// keeps a reply possible when the directory could not be loaded or does not list the sender.
void MessagesScreen::_refreshRecipients() {
    std::vector<PickItem> items;
    for (const auto& [id, label] : work::recipientChoices(_dir.value_or(work::Directory{}), _repo.uid()))
        items.push_back({id, label, {}});
    for (const auto& [id, label] : _extraRecipients)
        if (std::none_of(items.begin(), items.end(), [&](const PickItem& p) { return p.id == id; })) items.push_back({id, label, {}});
    _toPicker->setItems(std::move(items));
    // Set again after the items, so that the field shows the label from the new list for the
    // recipient already chosen.
    _toPicker->setValue(_to);
}

// Anything other than "out" opens the inbox, so the comparisons with "in" and "out" elsewhere
// cover every value stored here.
void MessagesScreen::setTab(const std::string& tab) {
    _tab = tab == "out" ? "out" : "in";
    rebuild();
}

void MessagesScreen::setRecipient(const std::string& to) {
    // An empty id means the whole team, which send() recognises by "all".
    _to = to.empty() ? "all" : to;
    _toPicker->setValue(_to);
}

void MessagesScreen::setDog(std::optional<std::string> dogId) {
    // An empty id and no id both become nullopt, so "no dog" has one form only.
    if (dogId && dogId->empty()) dogId.reset();
    _dogId = std::move(dogId);
    _dogPicker->setValue(_dogId);
}

void MessagesScreen::send() {
    std::string toName;
    if (_to != "all") {
        const auto names = work::directoryNames(_dir.value_or(work::Directory{}));
        auto it = names.find(_to);
        // The id stands in when the directory does not know the recipient, as can happen after a
        // reply to someone not listed. For "all" the name stays empty.
        toName = it != names.end() ? it->second : _to;
    }
    const auto message = work::newMessage(_repo.uid(), _myName(), _to, toName, _dogId.value_or(""), _text->toPlainText().toStdString());
    // When no message comes of the input, the form stays as it is and nothing is written.
    if (!message) return;
    QPointer<MessagesScreen> self = this;
    _repo.add("messages", *message);
    // Adding can set off other code through the repository's signals, and that code may close this
    // screen.
    if (!self) return;
    _text->clear();
    // Text and dog are cleared but _to is not, so the next message goes to the same recipient
    // unless another is picked.
    setDog(std::nullopt);
    setTab("out");
    showToast(this, zelvori::tr("toast.msg_sent", "Nachricht gesendet"));
}

// Writes our own name into the kennel's directory and then reads the whole directory, in this
// order so that the list already contains us. Managers also read the member list. If the directory
// fails, _dir and _members stay as they were; if only the member list fails, the directory is
// still used.
QCoro::Task<> MessagesScreen::loadDirectory() {
    QPointer<MessagesScreen> self = this;
    FirebaseRest* rest = _client();
    const std::string kennel = kennelId();
    if (!rest || kennel.empty()) co_return;
    // The user id, the role and the name are taken before the first wait. After each wait the
    // screen may be gone, and its members must not be touched until `self` has been checked.
    const std::string uid = _repo.uid();
    const bool manager = isManager(_repo.membership().role);
    Doc own = Doc::object();
    own["name"] = _myName();
    std::vector<RemoteDoc> entries;
    try {
        co_await rest->patchDoc("kennels/" + kennel + "/directory/" + uid, own);
        if (!self) co_return;
        entries = co_await rest->listDocs("kennels/" + kennel + "/directory");
        if (!self) co_return;
    } catch (const RestException&) {
        co_return;  // no directory: only the whole team can be chosen
    }
    std::optional<std::vector<RemoteDoc>> members;
    if (manager) {
        try {
            members = co_await rest->listDocs("kennels/" + kennel + "/members");
        } catch (const RestException&) {
            members.reset();
        }
        // Placed after the try block, so that it covers a successful answer as well as a failed
        // one.
        if (!self) co_return;
    }
    // A null pointer tells directoryOf that there is no member list, which is not the same as an
    // empty one.
    _dir = work::directoryOf(entries, members ? &*members : nullptr);
    // Emptied first, so that a second load does not mix old members with new ones.
    _members.clear();
    if (members) tourMembersAdd(_members, *members);
    // The directory feeds two places: the recipient picker, renewed here, and the names and states
    // on the cards, which the rebuild below draws again.
    _refreshRecipients();
    rebuild();
}

// Finds a card of the current list by message id, or gives null. The pointer holds only until the
// next rebuild(), which discards all cards.
QWidget* MessagesScreen::card(const std::string& id) const {
    for (const auto& [cid, w] : _cards)
        if (cid == id) return w;
    return nullptr;
}

void MessagesScreen::rebuild() {
    const std::string uid = _repo.uid();
    _inChip->setChecked(_tab == "in");
    _outChip->setChecked(_tab == "out");
    _legend->setVisible(_tab == "out");

    // Opening the inbox is what marks messages as read.
    if (_tab == "in") {
        // The ids go into two sets because they live for different times. _toMark is emptied as
        // soon as the marks are written. _fresh keeps its ids, so the "NEU" badge stays when a
        // rebuild finds the message already read.
        for (const auto& [id, m] : work::unreadMessages(_repo, uid)) {
            _fresh.insert(id);
            _toMark.insert(id);
        }
        // The marks are written later, from the event loop: a patch can lead to another rebuild,
        // which must not start inside this one. _markQueued keeps several rebuilds in a row from
        // starting more than one timer.
        if (!_toMark.empty() && !_markQueued) {
            _markQueued = true;
            QTimer::singleShot(0, this, [this] { _markRead(); });
        }
    }

    // Emptied before the new list is filled, so that no pointer to a card of the old list remains.
    _cards.clear();
    _shown.clear();
    _empty = nullptr;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("messagesList"));
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const DocList shown = work::messagesOfTab(work::messagesNewestFirst(_repo.collection("messages")), _tab, uid);
    if (shown.empty()) {
        _empty = new QLabel(_tab == "in" ? zelvori::tr("ux.s056", "Keine Nachrichten erhalten.")
                                         : zelvori::tr("ux.s057", "Noch nichts gesendet."),
                            list);
        _empty->setObjectName(QStringLiteral("messagesEmpty"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setContentsMargins(0, 24, 0, 24);
        _empty->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
        col->addWidget(_empty);
    }
    for (const auto& [id, m] : shown) {
        QWidget* c = _card(id, m);
        col->addWidget(c);
        _cards.emplace_back(id, c);
        _shown.push_back(id);
    }

    // The list may hold the sender of this change: it goes later.
    if (_list) {
        _column->removeWidget(_list);
        // Hidden at once, because deleteLater() acts only when the event loop runs again and the
        // old list would stay visible outside the layout until then.
        _list->hide();
        _list->deleteLater();
    }
    _list = list;
    // The place before the final stretch. With the form, the chips, the legend and the stretch in
    // the column, count() is 4 and the list goes in at index 3.
    _column->insertWidget(_column->count() - 1, _list);
}

void MessagesScreen::_markRead() {
    // Reset before any patch, so that a rebuild caused by one of them can queue a further run.
    // That run may meet the same ids again, but the check for unread messages below skips those
    // already marked.
    _markQueued = false;
    // The user left the inbox before the timer fired. The messages stay unread and are collected
    // again when the inbox is next opened.
    if (_tab != "in") {
        _toMark.clear();
        return;
    }
    QPointer<MessagesScreen> self = this;
    const std::string uid = _repo.uid();
    // The loop works on its own set, because a patch can cause a rebuild that adds to _toMark
    // meanwhile.
    const auto ids = std::move(_toMark);
    _toMark.clear();
    for (const auto& id : ids) {
        if (!self) return;
        // Looked up anew for each id: the patch before may have changed the collection, and the
        // message may have been deleted since it was queued.
        const DocMap& messages = _repo.collection("messages");
        const auto it = messages.find(id);
        if (it == messages.end()) continue;
        // Still unread by us, and not our own.
        const auto unread = work::unreadMessages(DocMap{{id, it->second}}, uid);
        if (unread.empty()) continue;
        _repo.patch("messages", id, work::readMarkPatch(it->second, uid));
    }
}

// Builds one card from the current tab, directory and member list. It keeps no link to the
// message, so a later change shows only through the next rebuild().
QWidget* MessagesScreen::_card(const std::string& id, const Doc& message) {
    const ZelvColors& c = ZelvColors::of(this);
    const bool out = _tab == "out";
    const auto names = work::directoryNames(_dir.value_or(work::Directory{}));
    std::set<std::string> pending;
    // Ids still waiting to be transferred matter only for sent messages, and a repository may have
    // no store.
    if (out && _repo.store()) pending = _repo.store()->pendingIds("messages");
    const auto status = work::deliveryStatus(id, message, _repo.uid(), _dir, pending, _members);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("messageCard"));
    card->setProperty("messageId", qs(id));
    card->setStyleSheet(QStringLiteral("QFrame#messageCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    QString who = (out ? status.icon + QLatin1Char(' ') : QString()) + qs(msgField(message, "fromName")) + QStringLiteral(" → ") +
                  work::recipientText(message, _members, names);
    auto* header = new QLabel(who, card);
    header->setObjectName(QStringLiteral("messageHeader"));
    header->setWordWrap(true);
    QFont hf = header->font();
    hf.setWeight(QFont::Bold);
    header->setFont(hf);
    head->addWidget(header, 1);
    if (_fresh.count(id)) {
        auto* badge = new QLabel(zelvori::tr("msg.new", "NEU"), card);
        badge->setObjectName(QStringLiteral("messageNew"));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 6px; font-size: 10px; font-weight: bold;")
                                 .arg(c.accent.name(), c.onAccent().name()));
        head->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto* time = new QLabel(localStamp(message.value("at", Doc())), card);
    time->setObjectName(QStringLiteral("messageTime"));
    time->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(c.muted.name()));
    head->addWidget(time, 0, Qt::AlignVCenter);
    col->addLayout(head);

    auto* text = new QLabel(qs(msgField(message, "text")), card);
    text->setObjectName(QStringLiteral("messageText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(text);

    const std::string dogId = msgField(message, "dogId");
    QPointer<MessagesScreen> self = this;
    // The link appears only while the dog is in the repository. Its label uses the dog's present
    // name, so a renamed dog shows correctly on old messages.
    if (!dogId.empty() && _repo.dogs().count(dogId)) {
        const QString name = qs(_repo.nameOf(dogId));
        auto* link = styledButton(QStringLiteral("🐕 ") + name + QStringLiteral(" ›"), kTextButton, card);
        link->setObjectName(QStringLiteral("messageDog"));
        connect(link, &QPushButton::clicked, this, [self, dogId, name] {
            if (self) openPage(self, "DogDetailScreen", self->_repo, Doc{{"dogId", dogId}}, name);
        });
        col->addWidget(link, 0, Qt::AlignLeft);
    }
    if (out) {
        QString line = status.icon + QLatin1Char(' ') + status.text;
        if (!status.readers.isEmpty()) line += QStringLiteral(": ") + status.readers.join(QStringLiteral(", "));
        auto* st = new QLabel(line, card);
        st->setObjectName(QStringLiteral("messageStatus"));
        st->setWordWrap(true);
        st->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.muted.name()));
        col->addWidget(st);
    }
    auto* action = styledButton(out ? zelvori::tr("msg.remove", "Entfernen") : zelvori::tr("msg.reply", "Antworten"), kOutlined, card);
    action->setObjectName(out ? QStringLiteral("messageRemove") : QStringLiteral("messageReply"));
    if (out) {
        connect(action, &QPushButton::clicked, this, [self, id] {
            // The task is let go here; _askRemove() carries on alone and holds its own copy of the
            // id.
            if (self) [[maybe_unused]] auto t = self->_askRemove(id);
        });
    } else {
        // Copied, since the message belongs to a list that is gone by the time the button is
        // clicked.
        const std::string from = msgField(message, "from");
        const std::string fromName = msgField(message, "fromName");
        connect(action, &QPushButton::clicked, this, [self, from, fromName] {
            if (!self || from.empty()) return;
            // Registers the sender as a possible recipient before choosing them, so the picker has
            // an entry to show even when the directory lacks that person. Without a name the id
            // serves as the label.
            self->_extraRecipients.emplace_back(from, qs(fromName.empty() ? from : fromName));
            self->_refreshRecipients();
            self->setRecipient(from);
            self->_text->setFocus();
        });
    }
    col->addWidget(action, 0, Qt::AlignRight);
    return card;
}

// The id is taken by value because it is needed after the wait for the answer, when the caller's
// copy may no longer exist.
QCoro::Task<> MessagesScreen::_askRemove(std::string id) {
    QPointer<MessagesScreen> self = this;
    const bool yes = co_await confirmDelete(this);
    if (!yes || !self) co_return;
    // Searched only after the question is answered: the message may have been deleted while the
    // dialog was open.
    const DocMap& messages = self->_repo.collection("messages");
    const auto it = messages.find(id);
    // Only the sender removes a message, for everybody.
    if (it == messages.end() || msgField(it->second, "from") != self->_repo.uid()) co_return;
    self->_repo.removeDoc("messages", id);
}

void MessagesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event every time the screen becomes visible again; only the first may move
    // the focus, or returning to the page would pull the cursor into the text field.
    if (_shownOnce) return;
    _shownOnce = true;
    if (_compose) {
        QPointer<QPlainTextEdit> text = _text;
        // Put off until the event loop runs again, so that the focus is set after showing has
        // finished.
        QTimer::singleShot(0, this, [text] {
            if (text) text->setFocus();
        });
    }
}

}  // namespace zelvori::screens
