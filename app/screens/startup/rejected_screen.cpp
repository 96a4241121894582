/*
 * Builds the page of refused writes from the repository's current list and passes each button
 * press back to the repository. The page holds no copy of the list: the constructor sets up the
 * bar once, and _rebuild replaces all that lies below it, at the start and again on each changed
 * signal. Resend and discard both go through _run, which turns an exception into a toast. Discard
 * first waits for a confirmation dialog, so it alone has to reckon with the page being gone when
 * it resumes.
 */
#include "screens/startup/rejected_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "screens/shell/page_stack.h"
#include "screens/startup/startup_ui.h"
#include "core/lang_forms.h"

#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori {

// The date part comes from showDay, the time part is appended with its own leading blank. Seconds
// are dropped, so 14:07:59 still reads 14:07.
QString rejectedTimeText(std::int64_t atMs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime();
    return showDay(t.date()) + t.toString(QStringLiteral(" HH:mm"));
}

QString rejectedDataText(const QString& json, int maxLines) {
    QStringList lines = json.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return json;
    lines = lines.mid(0, maxLines);
    lines.last() += QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<bool> askDiscardRejected(QWidget* context) {
    // The dialog belongs to the window, not to the calling widget, so it can outlive a page that
    // is removed while the question is open. Without a context it has no parent.
    auto* dialog = new ZelvDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("discardDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(zelvori::tr("sync.rej_discard_q", "Endgültig verwerfen?"));
    auto* text = new QLabel(zelvori::tr("sync.rej_discard_t", "Diese Änderung wird unwiderruflich gelöscht. Vorher am besten kopieren."), dialog);
    text->setWordWrap(true);
    dialog->setContent(text);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton, dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* discard = styledButton(zelvori::tr("sync.rej_discard", "Verwerfen"), kTextButton, dialog);
    discard->setObjectName(QStringLiteral("discard"));
    QObject::connect(discard, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->addAction(cancel);
    dialog->addAction(discard);
    // The dialog deletes itself on closing, so only the returned number is used after this point.
    // Any result other than Accepted counts as a no.
    const int result = co_await ZelvDialog::openAndWait(dialog);
    co_return result == QDialog::Accepted;
}

RejectedScreen::RejectedScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("rejectedScreen"));
    // A plain QWidget subclass paints no style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const auto& c = ZelvColors::of(this);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pageBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAutoRaise(true);
    back->setIcon(zelvIcon("back", c.text, 22));
    back->setIconSize(QSize(22, 22));
    // Inside a page stack the page is popped; as a window of its own it is closed. Embedded in
    // some other widget, the button does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* s = PageStack::of(this)) s->pop();
        else if (isWindow()) close();
    });
    row->addWidget(back);
    auto* title = new QLabel(zelvori::tr("sync.rej_title", "Nicht übernommene Änderungen"), bar);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setProperty("heading", true);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    title->setFont(f);
    // The stretch gives the title all spare width and so keeps the copy button at the right edge.
    row->addWidget(title, 1);
    _copy = new QToolButton(bar);
    _copy->setObjectName(QStringLiteral("copyAll"));
    _copy->setAutoRaise(true);
    _copy->setIcon(zelvIcon("copy", c.text, 22));
    _copy->setIconSize(QSize(22, 22));
    _copy->setToolTip(zelvori::tr("sync.rej_copy_all", "Alle kopieren"));
    connect(_copy, &QToolButton::clicked, this, &RejectedScreen::copyAll);
    row->addWidget(_copy);
    outer->addWidget(bar);
    outer->addWidget(divider(this));
    _body = new QVBoxLayout();
    _body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_body, 1);

    // _rebuild uses _copy and _body, so both have to exist before this connection and the first
    // call.
    connect(&_repo, &DogRepository::changed, this, &RejectedScreen::_rebuild);
    _rebuild();
}

// Swaps the whole content instead of updating single cards. _content is the one widget in _body,
// either the empty note or the scroll area, and is null on the first run.
void RejectedScreen::_rebuild() {
    if (_content) {
        _body->removeWidget(_content);
        // A rebuild can start from a click on a button inside the old content, whose signal is
        // then still being delivered, so the old widget may only be deleted later. Until then it
        // remains a child of the page, and hiding it keeps it from showing beside the new one.
        _content->hide();
        _content->deleteLater();
    }
    const std::vector<RejectedOp> ops = _repo.rejectedOps();
    _copy->setVisible(!ops.empty());
    const auto& c = ZelvColors::of(this);
    if (ops.empty()) {
        auto* none = new QLabel(zelvori::tr("sync.rej_none", "Keine abgelehnten Änderungen."), this);
        none->setObjectName(QStringLiteral("rejectedNone"));
        none->setAlignment(Qt::AlignCenter);
        none->setProperty("muted", true);
        _content = none;
        _body->addWidget(none);
        // A child created under a parent that is already visible stays hidden until it is shown.
        // On the first run, before the page itself appears, this merely marks it to appear along
        // with the page.
        none->show();
        return;
    }
    QVBoxLayout* col = nullptr;
    // centeredColumn returns the scroll area and hands back the inner column through col; the
    // widgets of the list are parented to the widget that owns this column.
    auto* scroll = startup::centeredColumn(this, 760, 16, &col);
    scroll->setObjectName(QStringLiteral("rejectedList"));
    QWidget* box = col->parentWidget();
    col->addWidget(startup::textLabel(zelvori::tr("sync.rej_intro", "Diese Änderungen hat der Server nicht übernommen. Sie sind auf diesem Gerät "
                                                                   "gesichert und gehen nicht verloren, bis du sie erneut sendest oder bewusst verwirfst."),
                                      box));
    col->addSpacing(12);
    auto* all = styledButton(zelvori::tr("sync.rej_retry_all", "Alle erneut senden"), kFilled, box);
    all->setObjectName(QStringLiteral("retryAll"));
    all->setIcon(zelvIcon("sync", c.onAccent(), 18));
    connect(all, &QPushButton::clicked, this, &RejectedScreen::retryAll);
    col->addWidget(all, 0, Qt::AlignLeft);
    col->addSpacing(12);
    for (const RejectedOp& op : ops) {
        auto* card = new QFrame(box);
        // The rid makes the name unique per card, for example "rejected_7" for rid 7.
        card->setObjectName(QStringLiteral("rejected_%1").arg(op.rid));
        card->setProperty("card", true);
        card->setProperty("rid", QVariant::fromValue<qlonglong>(op.rid));
        auto* cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(14, 12, 14, 8);
        cardCol->setSpacing(4);
        // Gives a line such as "dogs · set · 05.03.2025 14:07".
        auto* head = startup::textLabel(QString::fromStdString(op.coll + " · " + op.op + " · ") + rejectedTimeText(op.at), card, 0, QFont::DemiBold);
        head->setObjectName(QStringLiteral("header"));
        cardCol->addWidget(head);
        auto* reason = startup::textLabel(QString::fromStdString(op.reason), card);
        reason->setObjectName(QStringLiteral("reason"));
        cardCol->addWidget(reason);
        // A delete carries no data, so its card goes without this label. Otherwise the JSON is cut
        // to the default of 6 lines for display only; copyAll still exports it in full.
        if (op.data) {
            auto* data = new QLabel(rejectedDataText(QString::fromStdString(op.data->dump(1))), card);
            data->setObjectName(QStringLiteral("data"));
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPointSizeF(data->font().pointSizeF() * 12.0 / 14.0);
            data->setFont(mono);
            data->setProperty("muted", true);
            data->setTextInteractionFlags(Qt::TextSelectableByMouse);
            cardCol->addWidget(data);
        }
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        auto* retry = styledButton(zelvori::tr("sync.rej_retry", "Erneut senden"), kTextButton, card);
        retry->setObjectName(QStringLiteral("retry"));
        retry->setIcon(zelvIcon("sync", c.accent, 18));
        // Copied because op refers into the local list, which is gone by the time a button is
        // clicked.
        const std::int64_t rid = op.rid;
        // The local button pointer has the same name as the method, hence the explicit this->.
        connect(retry, &QPushButton::clicked, this, [this, rid] { this->retry(rid); });
        auto* discard = styledButton(zelvori::tr("sync.rej_discard", "Verwerfen"), kTextButton, card);
        discard->setObjectName(QStringLiteral("discard"));
        discard->setIcon(zelvIcon("delete", c.danger, 18));
        // The task object may be dropped at once: the QCoro coroutine has already started and
        // carries on by itself after the dialog closes.
        connect(discard, &QPushButton::clicked, this, [this, rid] { [[maybe_unused]] auto t = this->discard(rid); });
        buttons->addWidget(retry);
        buttons->addWidget(discard);
        buttons->addStretch(1);
        cardCol->addLayout(buttons);
        col->addWidget(card);
        col->addSpacing(10);
    }
    // Takes up the spare height so that a few cards stay at the top instead of spreading out.
    col->addStretch(1);
    _content = scroll;
    _body->addWidget(scroll);
    scroll->show();
}

// Runs the action at once, within the call. On success nothing is redrawn here, since the
// repository's changed signal does that; only a failure needs the rebuild below.
void RejectedScreen::_run(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // The store's state is shown again; the message says what failed.
        showToast(this, QString::fromUtf8(e.what()), kDefaultBarMs);
        _rebuild();
    }
}

void RejectedScreen::copyAll() {
    // Exports straight from the repository rather than from the cards, so the text is complete
    // even where a card shows shortened data.
    QGuiApplication::clipboard()->setText(QString::fromStdString(_repo.exportRejected()));
    showToast(this, zelvori::tr("sync.rej_copied", "In die Zwischenablage kopiert"));
}

void RejectedScreen::retryAll() {
    _run([this] { _repo.retryAllRejected(); });
}

void RejectedScreen::retry(std::int64_t rid) {
    _run([this, rid] { _repo.retryRejected(rid); });
}

QCoro::Task<> RejectedScreen::discard(std::int64_t rid) {
    // The page can be destroyed while the dialog is open. The guard is tested after the await and
    // before any member is used; without it, _run would work on a dead object.
    QPointer<RejectedScreen> self(this);
    const bool yes = co_await askDiscardRejected(this);
    if (!yes || !self) co_return;
    _run([this, rid] { _repo.discardRejected(rid); });
}

}  // namespace zelvori
