/*
 * Shows the kennel's members as cards, split into active and inactive, and carries out inviting,
 * adding, editing, activating and deleting. _load() fetches the documents into _members, and
 * rebuild() turns the current state into fresh widgets, so a change of state shows once rebuild()
 * has run. Saving, activating and deleting write to the server, leave their outcome in _message
 * and reload with _load(true), which keeps that message. Changes in the followed repository redraw
 * the cards without fetching the members again. The screen can be destroyed during any wait, so
 * the coroutines hold a guarded pointer to it.
 */
#include "screens/staff/members_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "dogs/dog_photo.h"
#include "screens/dogs/photo_picker.h"
#include "screens/staff/absence_manager.h"
#include "screens/staff/invite_dialog.h"
#include "screens/staff/member_card.h"
#include "screens/staff/member_editor.h"
#include "staff/absences.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zelvori::screens {

namespace {

// Two notches of the wheel upwards at the top of the list: the desktop's pull-to-refresh.
constexpr int kPullDelta = 240;

// Every outcome other than a picked photo becomes none, so a cancelled choice and a failed one
// look the same to the editor, which then keeps its photo.
QCoro::Task<std::optional<std::string>> pickMemberPhotoFile() {
    const PhotoPick pick = co_await pickPhotoFile(zelvori::tr("mem.photo", "Foto auswählen"), &dogs::prepareMemberPhoto);
    if (pick.outcome != PhotoPick::picked) co_return std::nullopt;
    co_return pick.photo;
}

QLabel* membersHeading(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(15);
    l->setFont(f);
    return l;
}

}  // namespace

// The lambda holds a guarded pointer, so once the repository is deleted _repoNow() gives null and
// the screen goes on without availability data.
MembersScreen::MembersScreen(Session& session, bool ownOnly, QWidget* parent)
    : QWidget(parent),
      _rest(&session.rest()),
      // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
      _repo([r = QPointer<DogRepository>(session.repo())]() -> DogRepository* { return r.data(); }),
      _session(&session),
      _ownOnly(ownOnly) {
    _init();
}

// Here no session is set, so viewer() takes the role from the repository that the given function
// returns.
MembersScreen::MembersScreen(FirebaseRest& rest, RepoOf repo, bool ownOnly, QWidget* parent)
    : QWidget(parent), _rest(&rest), _repo(std::move(repo)), _ownOnly(ownOnly) {
    _init();
}

MembersScreen::~MembersScreen() = default;

// Shared by both constructors. The message label and the scroll area must exist before _follow(),
// because that already calls rebuild(), which uses both.
void MembersScreen::_init() {
    setObjectName(QStringLiteral("membersScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _messageLabel = new QLabel(this);
    _messageLabel->setObjectName(QStringLiteral("membersMessage"));
    _messageLabel->setWordWrap(true);
    _messageLabel->setContentsMargins(16, 10, 16, 0);
    _messageLabel->setStyleSheet(QStringLiteral("color:%1; font-weight:600;").arg(ZelvColors::of(this).danger.name()));
    _messageLabel->hide();
    outer->addWidget(_messageLabel);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("membersScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events over the list go to the viewport, not to this widget, so the pull gesture has
    // to be watched there.
    _scroll->viewport()->installEventFilter(this);
    outer->addWidget(_scroll, 1);

    // The two buttons are children of the screen but belong to no layout, which lets them float
    // over the list. With ownOnly they stay null.
    if (!_ownOnly) {
        const ZelvColors& c = ZelvColors::of(this);
        _inviteButton = styledButton(QString(), kFilled, this);
        _inviteButton->setObjectName(QStringLiteral("membersInvite"));
        _inviteButton->setIcon(zelvIcon("key", c.onAccent(), 20));
        _inviteButton->setToolTip(zelvori::tr("inv.create", "Einladung erstellen"));
        _inviteButton->setFixedSize(40, 40);
        connect(_inviteButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _invite(); });
        _addButton = styledButton(zelvori::tr("ui.mitglied_78", "Mitglied"), kFilled, this);
        _addButton->setObjectName(QStringLiteral("membersAdd"));
        _addButton->setIcon(zelvIcon("person_add", c.onAccent(), 20));
        _addButton->setMinimumHeight(48);
        // No member means a new one: _edit() then starts from an empty id.
        connect(_addButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _edit(std::nullopt); });
    }
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, [this] { [[maybe_unused]] auto t = _load(); });

    _follow(_repoNow());
    [[maybe_unused]] auto first = _load();
}

DogRepository* MembersScreen::_repoNow() const { return _repo ? _repo() : nullptr; }

// The old connections are cut first. Otherwise following the same repository twice would rebuild
// twice for each change, and a former one would still trigger redraws.
void MembersScreen::_follow(DogRepository* repo) {
    if (_followed) disconnect(_followed, nullptr, this, nullptr);
    _followed = repo;
    // New absences and plans move the availability dots without a reload.
    if (repo) connect(repo, &DogRepository::changed, this, &MembersScreen::rebuild);
    rebuild();
}

// Worked out anew at each call, so a changed role counts from the next check on. With a session
// only its membership is asked: if there is none, the role keeps its default and the repository is
// not consulted.
staff::MemberViewer MembersScreen::viewer() const {
    staff::MemberViewer v;
    v.uid = _rest ? _rest->uid() : std::string();
    if (_session) {
        if (_session->membership()) v.role = _session->membership()->role;
    } else if (DogRepository* repo = _repoNow()) {
        v.role = repo->membership().role;
    }
    return v;
}

std::string MembersScreen::_path(const std::string& uid) const { return "kennels/" + kennelId() + "/members/" + uid; }

// The pointer is good only until the next rebuild(), which replaces the cards. While a load is
// running there are none, so the result is null.
MemberCard* MembersScreen::card(const std::string& uid) const {
    for (auto* c : _cards)
        if (c->uid() == uid) return c;
    return nullptr;
}

std::vector<MemberCard*> MembersScreen::cards() const { return _cards; }

QCoro::Task<> MembersScreen::_load(bool afterAction) {
    QPointer<MembersScreen> self(this);
    QPointer<FirebaseRest> rest = _rest;
    // Leaving before _loading is set matters: otherwise the busy bar would stay, as nothing would
    // finish the load.
    if (!rest) co_return;
    _loading = true;
    rebuild();
    // Stays without a value when the request fails, which keeps a failure apart from a list that
    // is really empty.
    std::optional<std::vector<RemoteDoc>> listed;
    QString error;
    try {
        if (_ownOnly) {
            // With ownOnly just the signed-in member's document is read. If it does not exist, the
            // list is empty and no error is shown.
            auto own = co_await rest->getDocTimed(_path(rest->uid()));
            listed.emplace();
            if (own) listed->push_back(std::move(*own));
        } else {
            listed = staff::sortedMembers(co_await rest->listDocs("kennels/" + kennelId() + "/members"));
        }
    } catch (const RestException& e) {
        error = staff::memberErrorText(staff::MemberAction::load, e);
    }
    // The error and the list were kept in locals up to here, so nothing of the screen is touched
    // before it is known to be alive.
    if (!self) co_return;
    if (listed) {
        _members = std::move(*listed);
        // After an action the message stays. If a save fails and the reload works, the user still
        // sees why the save failed.
        if (!afterAction) _message.clear();
    } else {
        _message = error;  // the last list stays
    }
    _loading = false;
    // Counts failed loads as well as successful ones.
    ++_loadsDone;
    rebuild();
}

// Draws everything from _members, _message and _loading. The card and heading pointers are dropped
// first, as they belong to the content about to be replaced.
void MembersScreen::rebuild() {
    _cards.clear();
    _activeHeading = nullptr;
    _inactiveHeading = nullptr;
    _messageLabel->setText(_message);
    _messageLabel->setVisible(!_message.isEmpty());
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("membersContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);
    if (_loading) {
        auto* busy = new QProgressBar(content);
        busy->setObjectName(QStringLiteral("membersLoading"));
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(120);
        col->addStretch(1);
        col->addWidget(busy, 0, Qt::AlignCenter);
        col->addStretch(1);
    } else {
        std::vector<const RemoteDoc*> active, inactive;
        // The pointers lead into _members and are used only within this call, during which the
        // list does not change. With five members, one of them inactive, the headings show (4) and
        // (1).
        for (const auto& m : _members) (staff::memberActive(m.fields) ? active : inactive).push_back(&m);
        _activeHeading = membersHeading(zelvori::tr("mem.active_staff", "Aktive Mitarbeiter") + QStringLiteral(" (%1)").arg(active.size()),
                                        "membersActiveHeading", content);
        col->addWidget(_activeHeading);
        col->addWidget(_section(active, content));
        // The active heading appears even with (0), while the inactive part is left out when it
        // has nobody.
        if (!inactive.empty()) {
            auto* line = new QFrame(content);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color:%1;").arg(ZelvColors::of(this).border.name()));
            col->addWidget(line);
            _inactiveHeading = membersHeading(
                zelvori::tr("mem.inactive_staff", "Nicht aktive Mitarbeiter") + QStringLiteral(" (%1)").arg(inactive.size()),
                "membersInactiveHeading", content);
            col->addWidget(_inactiveHeading);
            col->addWidget(_section(inactive, content));
        }
        col->addSpacing(72);  // the floating buttons cover no card
        col->addStretch(1);
    }
    // A new content widget each time: the old one may hold the button that led here.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    _placeButtons();
}

// The viewer, the day and the manager flag are fetched once, so all cards of a section are judged
// by the same values.
QWidget* MembersScreen::_section(const std::vector<const RemoteDoc*>& members, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* flow = new FlowLayout(box, 8);
    DogRepository* repo = _repoNow();
    const staff::MemberViewer who = viewer();
    const std::string today = zelvori::now().date().toString(Qt::ISODate).toStdString();
    const bool manager = repo && staff::staffManager(*repo);
    for (const RemoteDoc* m : members) {
        MemberCardView view;
        view.uid = m->id;
        view.member = m->fields;
        // Without a repository nothing is known about absences, and the card gets the plain green
        // status.
        view.status = repo ? staff::statusOf(*repo, m->id, today) : staff::greenStatus();
        view.showReason = manager;
        view.today = today;
        view.actions = staff::memberCardActions(m->fields, m->id, who);
        auto* card = new MemberCard(view, box);
        // The handlers need their own copy, because m points into _members, which the next load
        // replaces. The copy also keeps the update time of the version the card shows, which later
        // writes send along.
        const RemoteDoc doc = *m;
        QPointer<MembersScreen> self(this);
        connect(card, &MemberCard::editRequested, this, [self, doc] {
            if (self) [[maybe_unused]] auto t = self->_edit(doc);
        });
        connect(card, &MemberCard::activateRequested, this, [self, doc] {
            if (self) [[maybe_unused]] auto t = self->_activate(doc);
        });
        connect(card, &MemberCard::deleteRequested, this, [self, doc] {
            if (self) [[maybe_unused]] auto t = self->_delete(doc);
        });
        connect(card, &MemberCard::absenceRequested, this, [self, doc] {
            if (!self) return;
            // The repository is looked up at the click, not when the card is built. If it has gone
            // by then, the click does nothing.
            if (DogRepository* r = self->_repoNow())
                [[maybe_unused]] auto t = absenceManager(self, *r, staff::memberShownName(doc.fields, doc.id).toStdString(), doc.id);
        });
        flow->addWidget(card);
        _cards.push_back(card);
    }
    return box;
}

// The member is taken by value, since the card whose handler holds the copy may be deleted while
// the dialog is open.
QCoro::Task<> MembersScreen::_edit(std::optional<RemoteDoc> member) {
    QPointer<MembersScreen> self(this);
    const staff::MemberViewer who = viewer();
    // Asked again with the present viewer, as the role may have changed since the card was drawn.
    if (member && staff::memberProtected(member->fields, member->id, who)) co_return;
    // _save() works out the mode the same way and reads member->id in every mode except create, so
    // editorMode() must give create whenever there is no member.
    const staff::EditorMode mode = staff::editorMode(member ? std::optional<std::string>(member->id) : std::nullopt, who.uid);
    staff::MemberDraft draft = staff::memberDraft(member ? &member->fields : nullptr, member ? member->id : std::string());
    MemberEditor::PhotoPicker picker = &pickMemberPhotoFile;
    std::vector<Role> roles = staff::assignableRoles(who);
    const auto result = co_await editMemberDialog(this, mode, std::move(draft), std::move(roles), std::move(picker));
    if (!self || !result) co_return;
    co_await _save(std::move(member), *result);
}

// Chooses the kind of write by mode and role, then reloads whether it worked or not. After a
// conflict the reload also brings the newer update time, so another attempt starts from the
// present version.
QCoro::Task<> MembersScreen::_save(std::optional<RemoteDoc> member, staff::MemberDraft draft) {
    QPointer<MembersScreen> self(this);
    QPointer<FirebaseRest> rest = _rest;
    if (!rest) co_return;
    const staff::MemberViewer who = viewer();
    const staff::EditorMode mode = staff::editorMode(member ? std::optional<std::string>(member->id) : std::nullopt, who.uid);
    // Only a new member's id comes from the draft. For an existing one the document's id is used,
    // so the draft cannot send the write elsewhere.
    const std::string uid = mode == staff::EditorMode::create ? QString::fromStdString(draft.uid).trimmed().toStdString() : member->id;
    if (uid.empty()) co_return;
    // A typed id becomes a path: nothing is written for one that cannot be a member's.
    if (mode == staff::EditorMode::create && !staff::memberUidValid(uid)) {
        _message = zelvori::tr("mem.uid_invalid", "Ungültige Benutzer-ID.");
        rebuild();
        // Nothing was sent, so the list is only redrawn with the message and not loaded again.
        co_return;
    }
    draft.uid = uid;
    const std::string kennel = kennelId();
    const std::string path = _path(uid);
    try {
        if (mode == staff::EditorMode::self) {
            // One's own profile goes out as a patch of just the profile fields, without role or
            // other access data.
            co_await rest->patchDoc(path, staff::memberProfileFields(draft));
        } else if (mode == staff::EditorMode::create && draft.role == Role::admin) {
            // The new admin and the raised count in one commit; neither overwrites what came in between.
            const auto read = co_await rest->getDocTimed("kennels/" + kennel);
            if (!self || !rest) co_return;
            std::vector<CommitWrite> writes;
            writes.push_back({staff::memberDocument(Doc::object(), draft), path, std::nullopt, true});
            // If the kennel was read, its update time goes with the write. If it was not found,
            // the write starts from an empty object and sets the same flag as the new member's
            // write.
            writes.push_back({staff::kennelWithOneMoreAdmin(read ? read->fields : Doc::object()), "kennels/" + kennel,
                              read ? read->updateTime : std::nullopt, !read});
            co_await rest->commit(std::move(writes));
        } else if (mode == staff::EditorMode::create) {
            // Other roles leave the admin count alone, so a single write is enough.
            co_await rest->createDoc(path, staff::memberDocument(Doc::object(), draft));
        } else {
            // The new document is built on the fields as loaded and sent with their update time,
            // which ties the write to the version the user was editing.
            co_await rest->setDoc(path, staff::memberDocument(member->fields, draft), member->updateTime);
            if (!self || !rest) co_return;
            // A deactivated member leaves the directory that messages and the
            // emergency page read; an active member's entry follows a new role
            // at once, not at that member's next sign-in.
            const std::string entryPath = "kennels/" + kennel + "/directory/" + uid;
            // The inner try keeps a failure in the directory from being reported as a failed save.
            try {
                if (!draft.active) {
                    co_await rest->deleteDoc(entryPath);
                } else if (const auto entry = co_await rest->getDocTimed(entryPath); entry && rest) {
                    if (const auto patch = staff::directoryRolePatch(entry->fields, draft.role))
                        co_await rest->patchDoc(entryPath, *patch, entry->updateTime);
                }
            } catch (const RestException&) {
                // Best effort: the member document is saved already.
            }
        }
        if (!self) co_return;
        _message.clear();
    } catch (const RestException& e) {
        if (!self) co_return;
        _message = staff::memberErrorText(staff::MemberAction::save, e);
    }
    // Reached after success and failure alike; the argument keeps an error set above on the
    // screen.
    co_await _load(true);
}

QCoro::Task<> MembersScreen::_activate(RemoteDoc member) {
    QPointer<MembersScreen> self(this);
    QPointer<FirebaseRest> rest = _rest;
    // The rule that decides about the card's button is asked again at the click, so a card drawn
    // under an earlier role cannot start the write.
    if (!rest || !staff::memberCardActions(member.fields, member.id, viewer()).activate) co_return;
    try {
        // Sends the update time the card was built from, as a normal save does.
        co_await rest->setDoc(_path(member.id), staff::memberActivated(member.fields), member.updateTime);
        if (!self) co_return;
        _message.clear();
    } catch (const RestException& e) {
        if (!self) co_return;
        _message = staff::memberErrorText(staff::MemberAction::activate, e);
    }
    co_await _load(true);
}

// Asks for confirmation, removes the member document, then its directory entry. The member goes
// first: if that fails, the entry is left in place and the error is shown.
QCoro::Task<> MembersScreen::_delete(RemoteDoc member) {
    QPointer<MembersScreen> self(this);
    if (!staff::memberCardActions(member.fields, member.id, viewer()).remove) co_return;
    Doc params = Doc::object();
    // Fills the {name} placeholder in the confirmation text.
    params["name"] = staff::memberShownName(member.fields, member.id).toStdString();
    const bool confirmed = co_await confirmDeleteAs(
        this, zelvori::tr("mem.delete_title", "Mitglied löschen?"),
        zelvori::tr("mem.delete_text",
                    "„{name}“ wird aus dem Kennel entfernt. Bisherige Einträge der Person (Trainings, Notizen) bleiben erhalten. "
                    "Das kann nicht rückgängig gemacht werden.",
                    params),
        QStringLiteral("memberDeleteConfirm"));
    QPointer<FirebaseRest> rest = _rest;
    if (!self || !confirmed || !rest) co_return;
    try {
        co_await rest->deleteDoc(_path(member.id));
        if (!self) co_return;
        _message.clear();
        // The member is already gone at this point, so a failure to remove the directory entry is
        // swallowed and the deletion still counts as done.
        try {
            if (rest) co_await rest->deleteDoc("kennels/" + kennelId() + "/directory/" + member.id);
        } catch (const RestException&) {
        }
    } catch (const RestException& e) {
        if (!self) co_return;
        _message = staff::memberErrorText(staff::MemberAction::remove, e);
    }
    // The directory request is one more wait during which the screen may have closed, so it is
    // checked again before reloading.
    if (!self) co_return;
    co_await _load(true);
}

QCoro::Task<std::optional<std::string>> MembersScreen::_pickPhoto() { return pickMemberPhotoFile(); }

QCoro::Task<> MembersScreen::_invite() {
    if (!_rest) co_return;
    // The roles on offer follow from the viewer at the moment of the click.
    co_await inviteDialog(this, *_rest, kennelId(), staff::inviteRoles(viewer()));
}

// Puts the add button 16 pixels from the right and bottom edges, with the invite button above it.
// On an 800 by 600 screen with an add button of 120 by 48, that one sits at 664, 536 and the
// invite button at 740, 484, which leaves a gap of 12 between them.
void MembersScreen::_placeButtons() {
    if (!_addButton) return;
    _addButton->adjustSize();
    const QSize add = _addButton->sizeHint().expandedTo(QSize(0, 48));
    const int right = width() - 16;
    const int addTop = height() - add.height() - 16;
    _addButton->setGeometry(right - add.width(), addTop, add.width(), add.height());
    _inviteButton->setGeometry(right - 44, addTop - 52, 40, 40);
    _inviteButton->raise();
    _addButton->raise();
}

// No layout moves the floating buttons, so each new size has to place them again.
void MembersScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeButtons();
}

void MembersScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _placeButtons();
}

// Adds up upward wheel movement while the list is at its top and reloads once it reaches
// kPullDelta. With 120 per notch, the first gives 120 and the second 240, which starts the load
// and resets the sum. The event is passed on either way, so normal scrolling still works.
bool MembersScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool atTop = _scroll->verticalScrollBar()->value() == _scroll->verticalScrollBar()->minimum();
        if (wheel->angleDelta().y() > 0 && atTop) {
            _pull += wheel->angleDelta().y();
            if (_pull >= kPullDelta && !_loading) {
                _pull = 0;
                [[maybe_unused]] auto t = _load();
            }
        } else {
            // Any other wheel movement, downwards or away from the top, starts the count again, so
            // only an unbroken pull leads to a reload.
            _pull = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zelvori::screens
