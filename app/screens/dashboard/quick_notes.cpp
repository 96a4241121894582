/*
 * Builds the dashboard's sticky-note cards and the dialog that writes them. PostIts reads the
 * "quicknotes" collection in its constructor and makes one card for each note that boardNotes
 * returns; the buttons of a card start coroutines that open a dialog and write to the repository
 * once it is answered. A card holds copies of the note's id and text and does not follow later
 * changes, so a write becomes visible when a new board is built. Because dialogs can outlast the
 * board that opened them, the button handlers hold guarded pointers to the repository and the
 * dialog host instead of using the board.
 */
#include "screens/dashboard/quick_notes.h"

#include "core/settings.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "dashboard/dashboard.h"
#include "data/dog_repository.h"
#include "screens/common/patch_guard.h"
#include "screens/handover/handover_screen.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Sticky-note colours: the same in both themes, so the text stays dark on yellow.
constexpr QRgb kNotePaper = 0xFFFFF1A8;
constexpr QRgb kNoteEdge = 0xFFE8D36A;
constexpr QRgb kNoteInk = 0xFF3A3320;
constexpr QRgb kNoteMuted = 0xFF7A6E45;

// The parameters are taken by value so that they live in the coroutine while the question is open.
// The repository can go away during that wait, which is why it is tested after the answer and not
// before.
QCoro::Task<> askDeleteNote(QPointer<QWidget> host, QPointer<DogRepository> repo, std::string id) {
    const bool yes = co_await confirmDelete(host);
    if (!yes || !repo) co_return;
    repo->removeDoc("quicknotes", id);
}

QToolButton* noteButton(const char* icon, const char* name, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(zelvIcon(icon, QColor::fromRgba(kNoteMuted), 16));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; background: transparent; }"));
    return b;
}

}  // namespace

// The field starts with the text cut to the limit, while `_original` keeps it as passed in,
// because _onSave hands it to quickNotePatch to find out whether anything changed.
QuickNoteDialog::QuickNoteDialog(DogRepository& repo, std::optional<std::string> id, const QString& text, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _id(std::move(id)), _original(text) {
    setObjectName(QStringLiteral("quickNoteDialog"));
    setTitle(_id ? zelvori::tr("note.edit", "Notiz bearbeiten") : zelvori::tr("note.new", "Neue Notiz"));
    _field = new QPlainTextEdit;
    _field->setObjectName(QStringLiteral("noteField"));
    _field->setFixedWidth(400);
    _field->setPlaceholderText(zelvori::tr("ui.z_b_futter_nachbestell_18", "z. B. Futter nachbestellen, Anruf Tierklinik …"));
    _field->setTabChangesFocus(true);
    // Set before textChanged is connected, so the handler does not run for the starting text; the
    // first height comes from the direct _fitLines call below.
    _field->setPlainText(text.left(dashboard::kNoteMaxChars));
    _field->moveCursor(QTextCursor::End);
    // The limit comes first so that the height is measured on the text that stays.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        _keepToLimit();
        _fitLines();
    });
    setContent(_field);
    _fitLines();
    _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("saveButton"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, &QuickNoteDialog::_onSave);
    addAction(_cancel);
    addAction(_save);
    setFocusProxy(_field);
    _field->setFocus();
}

// The constructor asks for the focus while the dialog is still hidden; asking again on show puts
// the cursor in the field each time the dialog appears.
void QuickNoteDialog::showEvent(QShowEvent* event) {
    ZelvDialog::showEvent(event);
    _field->setFocus();
}

// Characters past the limit are not taken: the ones just typed or pasted
// (before the cursor) are dropped, the text already there stays.
void QuickNoteDialog::_keepToLimit() {
    // The setPlainText below emits textChanged and so enters this method again; the flag ends that
    // inner call at once.
    if (_limiting) return;
    QString text = _field->toPlainText();
    const int over = text.size() - dashboard::kNoteMaxChars;
    if (over <= 0) return;
    QTextCursor cursor = _field->textCursor();
    int end = cursor.position();
    // With a limit of 300, pasting 5 characters at position 100 into 298 gives 303 in all: `over`
    // is 3, the cursor stands at 105, and 102 to 105 is removed. The first two pasted characters
    // stay.
    int start = std::max(0, end - over);
    // With the cursor at 1 and 3 characters too many, `start` is 0 and one character is not
    // enough, so the range becomes 0 to 3.
    if (end - start < over) end = start + over;  // nothing typed before the cursor: cut at its end
    // A cut between the two halves of a surrogate pair would leave half a character behind, so the
    // first half goes too and the text ends one unit below the limit.
    if (start > 0 && text.at(start - 1).isHighSurrogate()) --start;
    _limiting = true;
    text.remove(start, end - start);
    _field->setPlainText(text);
    // setPlainText moves the cursor to the start of the text, so it is put back where the cut was
    // made.
    cursor = _field->textCursor();
    cursor.setPosition(std::min<int>(start, text.size()));
    _field->setTextCursor(cursor);
    _limiting = false;
}

// Two to five visible lines, growing with the text; past five it scrolls.
void QuickNoteDialog::_fitLines() {
    const QFontMetrics fm(_field->font());
    int lines = 0;
    // Counts lines as wrapped on screen, not paragraphs: a paragraph wrapped over three lines adds
    // 3. A block that has not been laid out yet adds 1.
    for (QTextBlock b = _field->document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    // Decided on the real count, before the clamp: afterwards `lines` is at most 5 and the bar
    // could never appear. Seven lines give a field five lines high with a scroll bar.
    _field->setVerticalScrollBarPolicy(lines > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 2, 5);
    // The style's padding (6 px above and below) and border come on top of the text lines.
    const int chrome = 2 * static_cast<int>(_field->document()->documentMargin()) + 2 * _field->frameWidth() + 14;
    _field->setFixedHeight(lines * fm.lineSpacing() + chrome);
}

// Blank text keeps the dialog open; otherwise it closes, even when an edit changed nothing and
// therefore wrote nothing. An edit goes through patchIfStored, so a note deleted in the meantime
// is not created again.
void QuickNoteDialog::_onSave() {
    if (!_repo) return reject();
    const QString typed = _field->toPlainText();
    if (typed.trimmed().isEmpty()) return;  // blanks: the dialog stays open
    if (_id) {
        if (const auto patch = dashboard::quickNotePatch(typed, _original))
            patchIfStored(this, *_repo, "quicknotes", *_id, *patch);
    } else if (const auto note = dashboard::newQuickNote(typed, _repo->uid(), _repo->membership().name, _repo->email())) {
        _repo->add("quicknotes", *note);
    }
    accept();
}

// The dialog deletes itself on closing, so it is held in a QPointer and not touched after the
// wait.
QCoro::Task<> editQuickNote(QWidget* context, DogRepository& repo, std::optional<std::string> id, QString text) {
    QPointer<QuickNoteDialog> d = new QuickNoteDialog(repo, std::move(id), text, context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

PostIts::PostIts(DogRepository& repo, QWidget* dialogHost, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("postIts"));
    const std::string uid = repo.uid();
    const DocList notes = dashboard::boardNotes(repo.collection("quicknotes"), uid);
    _shown = static_cast<int>(notes.size());
    auto* flow = new FlowLayout(this, 18);
    flow->setContentsMargins(0, 0, 0, 0);
    if (notes.empty()) {
        setVisible(false);
        setFixedHeight(0);
        return;
    }
    const bool manager = isManager(repo.membership().role);
    QPointer<DogRepository> guard(&repo);
    QPointer<QWidget> host(dialogHost);
    for (const auto& [id, note] : notes) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("postIt"));
        card->setFixedWidth(kCardWidth);
        card->setStyleSheet(QStringLiteral("QFrame#postIt { background: %1; border: 1px solid %2; border-radius: 4px; }"
                                           " QFrame#postIt QLabel { color: %3; background: transparent; }")
                                .arg(QColor::fromRgba(kNotePaper).name(), QColor::fromRgba(kNoteEdge).name(),
                                     QColor::fromRgba(kNoteInk).name()));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(12, 10, 6, 8);
        col->setSpacing(6);
        auto* top = new QHBoxLayout();
        top->setSpacing(2);
        auto* text = new QLabel(dashboard::noteCardText(note), card);
        text->setObjectName(QStringLiteral("postItText"));
        text->setWordWrap(true);
        // Plain text makes characters such as < in a note show as typed instead of being read as
        // markup.
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        top->addWidget(text, 1);
        auto* tools = new QVBoxLayout();
        tools->setSpacing(0);
        // Editing is offered to the note's author and to managers; the delete button below is on
        // every card.
        if (manager || str(note, "by") == uid) {
            auto* edit = noteButton("edit", "postItEdit", zelvori::tr("note.edit", "Notiz bearbeiten"), card);
            const std::string noteId = id;
            const QString noteText = qs(str(note, "text"));
            // The handler uses copies and guarded pointers, never the board itself. Nobody awaits
            // the task: the coroutine goes on by itself after the local handle is gone.
            connect(edit, &QToolButton::clicked, edit, [host, guard, noteId, noteText] {
                if (host && guard) [[maybe_unused]] auto t = editQuickNote(host, *guard, noteId, noteText);
            });
            tools->addWidget(edit);
        }
        auto* del = noteButton("close", "postItDelete", zelvori::tr("btn.delete", "Löschen"), card);
        const std::string noteId = id;
        connect(del, &QToolButton::clicked, del, [host, guard, noteId] {
            if (host && guard) [[maybe_unused]] auto t = askDeleteNote(host, guard, noteId);
        });
        tools->addWidget(del);
        tools->addStretch(1);
        top->addLayout(tools);
        col->addLayout(top, 1);
        QStringList footer{qs(str(note, "byName")), localStamp(note.value("at", Doc()))};
        // Empty parts are dropped so that the separator never stands beside nothing.
        footer.removeAll(QString());
        auto* foot = new QLabel(footer.join(QStringLiteral(" · ")), card);
        foot->setObjectName(QStringLiteral("postItFooter"));
        foot->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(QColor::fromRgba(kNoteMuted).name()));
        col->addWidget(foot);
        flow->addWidget(card);
    }
}

}  // namespace zelvori::screens
