/*
 * Lists the leave requests for a decision: open ones as cards with buttons, decided ones as plain
 * rows below. rebuild() reads the requests from the repository, makes new widgets for all of them
 * and swaps them in; it runs at the start and on DogRepository::changed. approve() and reject()
 * check the right, write the decision and leave the redrawing to that signal, and reject() first
 * asks for a note through askDecisionNote(). _cards, _pending and _decided hold the ids and
 * widgets of the last build.
 */
#include "screens/staff/leave_inbox_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/staff/staff_ui.h"
#include "staff/absences.h"
#include "staff/leave.h"
#include "staff/leave_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// A missing field gives an empty text, so an incomplete request still gets its card.
std::string inboxText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// A pixelSize of 0 keeps the label's inherited size and changes just the weight; Qt does not
// accept 0 as a pixel size.
QLabel* boldLine(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

}  // namespace

// Returns nothing when cancelled and the text when confirmed. An empty text is a valid answer,
// because the note is optional; callers must test the optional and not the string.
QCoro::Task<std::optional<QString>> askDecisionNote(QWidget* context) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("leaveNoteDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("leave.reject", "Ablehnen"));
    d->setMinimumWidth(340);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(mutedLine(zelvori::tr("leave.decision_note", "Begründung (optional)"), 12, box));
    auto* note = shortTextField(2, 2, kLeaveNoteMax, box);
    note->setObjectName(QStringLiteral("leaveDecisionNote"));
    col->addWidget(note);
    d->setContent(box);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    d->addAction(cancel);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(ok);
    QString text;
    // The text is fetched while the dialog is being accepted, as the dialog deletes itself on
    // closing and the field may be gone when the coroutine resumes. The string lives in the
    // coroutine's frame, which is still waiting then, so the captured reference holds. Using the
    // field as context ends the connection together with it.
    QObject::connect(d, &QDialog::accepted, note, [&text, note] { text = note->toPlainText(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    // Any way of closing other than OK counts as cancelled, so a dismissed dialog does not reject
    // the request.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return text;
}

// The repository is held by reference and must outlive the screen, which reads it at every change
// signal.
LeaveInboxScreen::LeaveInboxScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("leaveInboxScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = boldLine(zelvori::tr("leave.inbox", "Urlaubsanträge"), 20, QFont::Bold, this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setContentsMargins(16, 12, 16, 4);
    outer->addWidget(title);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("leaveInboxScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);
    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
}

// Finds open and decided requests alike, since both are kept in _cards, and gives null for an
// unknown id. The widget is valid until the next rebuild.
QWidget* LeaveInboxScreen::card(const std::string& id) const {
    for (const auto& [cid, w] : _cards)
        if (cid == id) return w;
    return nullptr;
}

// The remembered ids and pointers are dropped first, _empty included, because their widgets go
// away with the old content. The new content is filled completely before it replaces the old one.
void LeaveInboxScreen::rebuild() {
    _cards.clear();
    _pending.clear();
    _decided.clear();
    _empty = nullptr;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("leaveInboxContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(12, 8, 12, 16);
    col->setSpacing(10);

    const DocMap& requests = staff::leaveDocs(_repo);
    const DocList pending = staff::pendingLeaves(requests);
    // Speaks of open requests alone; decided ones may still follow below it.
    if (pending.empty()) {
        _empty = mutedLine(zelvori::tr("leave.inbox_none", "Keine offenen Anträge."), 14, content);
        _empty->setObjectName(QStringLiteral("leaveInboxEmpty"));
        col->addWidget(_empty);
    }
    for (const auto& [id, request] : pending) {
        QWidget* c = _card(id, request);
        col->addWidget(c);
        _cards.emplace_back(id, c);
        _pending.push_back(id);
    }

    const DocList decided = staff::decidedLeaves(requests);
    // Without decided requests the heading is left out too, so it does not stand over nothing.
    if (!decided.empty()) {
        auto* head = boldLine(zelvori::tr("leave.decided", "Zuletzt entschieden"), 0, QFont::ExtraBold, content);
        head->setObjectName(QStringLiteral("leaveDecidedHead"));
        head->setContentsMargins(0, 12, 0, 0);
        col->addWidget(head);
    }
    for (const auto& [id, request] : decided) {
        QWidget* r = _decidedRow(id, request);
        col->addWidget(r);
        _cards.emplace_back(id, r);
        _decided.push_back(id);
    }
    // The scroll area stretches its content to the visible height; the stretch takes up the
    // surplus, so a few cards stay at the top at their natural height.
    col->addStretch(1);
    // A click on a card can lead here while its button is still sending the signal. The old
    // content is therefore taken out and deleted later; setWidget() alone would delete it, button
    // included, at once.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
}

// Builds the card of an open request. A sick note differs from other kinds in three ways: a red
// border instead of amber, another label on the approving button, and no button to reject.
QWidget* LeaveInboxScreen::_card(const std::string& id, const Doc& request) {
    const ZelvColors& c = ZelvColors::of(this);
    const std::string kind = staff::absenceKindOf(request);
    const bool sick = kind == "sick";
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("leaveInboxCard"));
    card->setProperty("leaveId", qs(id));
    card->setProperty("borderColor", (sick ? kLeaveRed : kLeaveAmber).name());
    card->setStyleSheet(QStringLiteral("QFrame#leaveInboxCard { background: %1; border: 2px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), (sick ? kLeaveRed : kLeaveAmber).name()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);

    auto* name = boldLine(staff::leaveKindMark(kind) + QStringLiteral(" ") + qs(inboxText(request, "name")), 16,
                          QFont::ExtraBold, card);
    name->setObjectName(QStringLiteral("leaveName"));
    col->addWidget(name);
    // The label is made from the kind field itself, while the mark and the test for sickness go
    // through absenceKindOf().
    auto* what = boldLine(staff::leaveKindLabel(inboxText(request, "kind")) + QStringLiteral(" · ") + staff::leaveWhen(request),
                          0, QFont::DemiBold, card);
    what->setObjectName(QStringLiteral("leaveWhat"));
    col->addWidget(what);
    // The note comes first, then the impact lines. A request with a note and two impact lines gets
    // three labels, one with neither gets none.
    QStringList details;
    const std::string note = inboxText(request, "note");
    if (!note.empty()) details << QStringLiteral("💬 ") + qs(note);
    // Worked out anew at each build from the absences, the requests, the tasks and the trainings,
    // so a card follows changes in any of them at the next rebuild.
    const auto impact = staff::leaveImpact(id, request, staff::absenceList(_repo), staff::leaveDocs(_repo),
                                           _repo.collection("tasks"), _repo.collection("trainings"));
    details << staff::impactLines(impact);
    for (const QString& line : details) {
        auto* l = mutedLine(line, 13, card);
        l->setObjectName(QStringLiteral("leaveDetail"));
        col->addWidget(l);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(8);
    QPointer<LeaveInboxScreen> self = this;
    auto* approve = styledButton(sick ? zelvori::tr("leave.take", "Übernehmen") : zelvori::tr("leave.approve", "Genehmigen"),
                                 kFilled, card);
    approve->setObjectName(QStringLiteral("leaveApprove"));
    approve->setIcon(zelvIcon("check", c.onAccent(), 18));
    // The handler owns its copy of the id, as the parameter of _card() ends with the build.
    // approve() gets a reference to that copy, which stays valid during a rebuild because the
    // button is deleted later.
    connect(approve, &QPushButton::clicked, this, [self, id] {
        if (self) self->approve(id);
    });
    buttons->addWidget(approve);
    if (!sick) {
        auto* reject = styledButton(zelvori::tr("leave.reject", "Ablehnen"), kOutlined, card);
        reject->setObjectName(QStringLiteral("leaveReject"));
        reject->setIcon(zelvIcon("close", c.text, 18));
        // The task is dropped without waiting; the coroutine keeps running and holds its own copy
        // of the id.
        connect(reject, &QPushButton::clicked, this, [self, id] {
            if (self) [[maybe_unused]] auto t = self->reject(id);
        });
        buttons->addWidget(reject);
    }
    buttons->addStretch(1);
    col->addLayout(buttons);
    return card;
}

// A decided request is shown for reading and has no buttons. Without a parent at first, the row
// passes to the content when rebuild() adds it to the layout.
QWidget* LeaveInboxScreen::_decidedRow(const std::string& id, const Doc& request) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("leaveDecidedRow"));
    row->setProperty("leaveId", qs(id));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(10);
    auto* mark = new QLabel(staff::leaveStatusMark(staff::leaveStatus(request)), row);
    mark->setObjectName(QStringLiteral("leaveMark"));
    QFont mf = mark->font();
    mf.setPixelSize(20);
    mark->setFont(mf);
    h->addWidget(mark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(qs(inboxText(request, "name")) + QStringLiteral(" · ") +
                                 staff::leaveKindLabel(inboxText(request, "kind")),
                             row);
    title->setObjectName(QStringLiteral("leaveHead"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto* sub = mutedLine(staff::decidedDetail(request), 13, row);
    sub->setObjectName(QStringLiteral("leaveDetail"));
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    return row;
}

// The right is checked at the click, since the cards are shown whether or not the user may decide.
// The decision is stored with the uid and the name of the signed-in user, and takes effect without
// a further question.
void LeaveInboxScreen::approve(const std::string& id) {
    if (!staff::staffManager(_repo)) {
        showToast(this, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        return;
    }
    staff::approveLeave(_repo, id, _repo.uid(), signedInName(_repo));
}

// Asks for the right before the dialog opens, so nobody writes a note in vain. The id is taken by
// value, because the button that passed it may be deleted while the dialog is open.
QCoro::Task<> LeaveInboxScreen::reject(std::string id) {
    if (!staff::staffManager(_repo)) {
        showToast(this, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    QPointer<LeaveInboxScreen> self = this;
    const auto note = co_await askDecisionNote(this);
    // self comes first, as the screen may have been closed during the wait. A cancelled dialog
    // gives no note and leaves the request open; OK on an empty field gives an empty note and goes
    // on to reject.
    if (!self || !note) co_return;
    // Decided meanwhile (here or synchronised from elsewhere): the rule leaves it alone.
    staff::rejectLeave(self->_repo, id, self->_repo.uid(), signedInName(self->_repo), note->toStdString());
}

}  // namespace zelvori::screens
