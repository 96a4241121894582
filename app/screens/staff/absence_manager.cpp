/*
 * Shows one member's absences as a scrolling column of cards and turns a card's menu choice into
 * an edit, an early end or a deletion in the repository. The constructor builds the frame once;
 * rebuild() then reads the repository, replaces the whole list and has _fitList() size the dialog.
 * It runs again on DogRepository::changed, so choose() and _askDelete() just write and leave the
 * cards to that signal. _rows and _shown describe the last build, which makes a pointer from row()
 * or menuOf() stale after the next one.
 */
#include "screens/staff/absence_manager.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/staff/absence_editor.h"
#include "screens/staff/staff_ui.h"
#include "staff/absence_view.h"
#include "staff/absences.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// Width of the cards in pixels, shared by the list and by _fitList(), which adds the scroll bar to
// it; the two must stay equal or cards are cut off.
constexpr int kManagerListWidth = 460;

// The day comes from zelvori::now() and is written as year-month-day, so 5 March 2024 gives
// "2024-03-05".
std::string todayIso() { return zelvori::now().date().toString(Qt::ISODate).toStdString(); }

}  // namespace

AbsenceManagerDialog::AbsenceManagerDialog(DogRepository& repo, std::string name, std::string uid, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _name(std::move(name)), _uid(std::move(uid)) {
    setObjectName(QStringLiteral("absenceManager"));
    setTitle(zelvori::tr("av.manage", "Verfügbarkeit / Abwesenheit") + QStringLiteral(": ") + qs(_name));
    // The list takes the height it needs, up to what the window leaves, and scrolls beyond.
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("absenceScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContent(_scroll);

    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    close->setObjectName(QStringLiteral("absenceClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    addAction(close);
    _add = styledButton(zelvori::tr("av.add", "Abwesenheit erfassen"), kFilled);
    _add->setObjectName(QStringLiteral("absenceAdd"));
    _add->setIcon(zelvIcon("add", ZelvColors::of(this).onAccent(), 18));
    connect(_add, &QPushButton::clicked, this, [this] {
        // Not awaited: the list follows the save through the repository.
        if (_repo) [[maybe_unused]] auto t = editAbsence(this, *_repo, _name, _uid);
    });
    addAction(_add);

    // With this dialog as receiver the connection ends when the dialog is destroyed. The signal's
    // cause is not examined: a change leads to a full rebuild.
    connect(&repo, &DogRepository::changed, this, &AbsenceManagerDialog::rebuild);
    rebuild();
}

// Searches the last build by id and gives null for an absence that is not shown.
QWidget* AbsenceManagerDialog::row(const std::string& id) const {
    for (const auto& [rid, w] : _rows)
        if (rid == id) return w;
    return nullptr;
}

// Relies on the object name that _row() gives the button; renaming it there makes this return
// null. An unknown id gives null too.
QMenu* AbsenceManagerDialog::menuOf(const std::string& id) const {
    QWidget* r = row(id);
    auto* button = r ? r->findChild<QToolButton*>(QStringLiteral("absenceMenu")) : nullptr;
    return button ? button->menu() : nullptr;
}

// Without a repository the last list stays as it is. Otherwise the ids and row pointers are
// dropped first, since they belong to the list about to be replaced.
void AbsenceManagerDialog::rebuild() {
    if (!_repo) return;
    _rows.clear();
    _shown.clear();
    // A new list each time: the old one may hold the menu that led here.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("absenceList"));
    list->setFixedWidth(kManagerListWidth);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // The full records are the managers'; a copy left in another member's store is not shown.
    const DocList mine = staff::staffManager(*_repo) ? staff::absencesOfMember(_repo->collection("absences"), _uid) : DocList{};
    // Also reached when staffManager() says no, because the list was left empty above; the user
    // then reads the same line as for a member without absences.
    if (mine.empty()) {
        auto* none = new QLabel(zelvori::tr("av.none", "Keine Abwesenheiten erfasst."), list);
        none->setObjectName(QStringLiteral("absenceNone"));
        col->addWidget(none);
    }
    // Read once, so that cards built across midnight agree on which absences have ended.
    const std::string today = todayIso();
    for (const auto& [id, absence] : mine) {
        QWidget* r = _row(id, absence, today);
        col->addWidget(r);
        _rows.emplace_back(id, r);
        _shown.push_back(id);
    }
    // takeWidget() gives the old list back to this code, whereas setWidget() alone would delete it
    // at once, possibly while one of its menus is still handling a click. deleteLater() waits for
    // the event loop.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(list);
    _fitList();
}

// Must run after setWidget(), as it measures the widget inside the scroll area. With a window 700
// high the room is 460: a list wanting 300 gets 300, one wanting 900 gets 460 and scrolls.
void AbsenceManagerDialog::_fitList() {
    QWidget* list = _scroll->widget();
    if (!list) return;
    const int want = list->sizeHint().height();
    const int window = parentWidget() ? parentWidget()->window()->height() : 800;
    // The floor of 120 takes effect for windows lower than 360, where the subtraction would leave
    // a strip too small to use, or a negative height.
    const int room = std::max(120, window - 240);
    const bool scrolls = want > room;
    _scroll->setFixedHeight(std::min(want, room));
    // The bar gets its own width beside the cards. Horizontal scrolling is switched off, so
    // anything the bar covered could not be reached.
    _scroll->setFixedWidth(kManagerListWidth + (scrolls ? _scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
    relayout();
    adjustSize();
}

// The card has no parent yet; rebuild() adds it to the list's layout, which takes it over.
QWidget* AbsenceManagerDialog::_row(const std::string& id, const Doc& absence, const std::string& today) {
    const ZelvColors& c = ZelvColors::of(this);
    const staff::AbsenceRow view = staff::absenceRow(id, absence, today);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("absenceRow"));
    card->setProperty("absenceId", qs(id));
    card->setProperty("ended", view.ended);
    card->setStyleSheet(QStringLiteral("QFrame#absenceRow { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(12, 8, 4, 8);
    h->setSpacing(12);
    auto* sign = new QLabel(view.sign, card);
    sign->setObjectName(QStringLiteral("absenceSign"));
    QFont sf = sign->font();
    sf.setPixelSize(22);
    sign->setFont(sf);
    h->addWidget(sign, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(view.title, card);
    title->setObjectName(QStringLiteral("absenceTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (!view.subtitle.isEmpty()) {
        auto* sub = mutedLine(view.subtitle, 13, card);
        sub->setObjectName(QStringLiteral("absenceReason"));
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);

    auto* more = new QToolButton(card);
    more->setObjectName(QStringLiteral("absenceMenu"));
    more->setAutoRaise(true);
    more->setText(QStringLiteral("⋮"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton { font-size: 18px; padding: 2px 8px; } QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(more);
    // Adds one entry. The choice key is stored as the action's data and also captured by value,
    // because the handler runs long after this lambda has returned.
    auto item = [&](const QString& text, const char* choice) {
        QAction* a = menu->addAction(text);
        a->setData(QString::fromLatin1(choice));
        const std::string what = choice;
        QPointer<AbsenceManagerDialog> self = this;
        // Queued: a choice may rebuild the list that holds this menu.
        connect(a, &QAction::triggered, this, [self, id, what] {
            QMetaObject::invokeMethod(
                self, [self, id, what] { if (self) self->choose(id, what); }, Qt::QueuedConnection);
        });
    };
    item(zelvori::tr("av.edit", "Abwesenheit bearbeiten"), "edit");
    // An ended absence keeps just edit and delete; one that has not ended gets all four entries.
    if (!view.ended) {
        item(zelvori::tr("av.extend", "Verlängern"), "extend");
        item(zelvori::tr("av.end", "Beenden (wieder verfügbar ab heute)"), "end");
    }
    item(zelvori::tr("btn.delete", "Löschen"), "del");
    more->setMenu(menu);
    h->addWidget(more, 0, Qt::AlignVCenter);
    return card;
}

// The keys are those set in _row(); any other key does nothing. Edit and extend open the same
// editor and differ in one flag.
void AbsenceManagerDialog::choose(const std::string& id, const std::string& choice) {
    if (!_repo) return;
    if (choice == "edit" || choice == "extend") {
        [[maybe_unused]] auto t = editAbsence(this, *_repo, _name, _uid, choice == "extend", id);
    } else if (choice == "end") {
        // Asked again here, as the right may have been lost since the card was built.
        if (!staff::staffManager(*_repo)) {
            showToast(this, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
            return;
        }
        staff::endAbsence(*_repo, id, todayIso());
        showToast(this, zelvori::tr("av.saved", "Abwesenheit gespeichert."));
    } else if (choice == "del") {
        [[maybe_unused]] auto t = _askDelete(id);
    }
}

// Takes the id by value: the coroutine outlives the call that started it, and with it a referenced
// string.
QCoro::Task<> AbsenceManagerDialog::_askDelete(std::string id) {
    QPointer<AbsenceManagerDialog> self = this;
    const bool yes = co_await confirmDelete(this);
    // The dialog or the repository may be gone once the question is answered, so self is tested
    // before its member is read. The right is checked after the wait for the same reason.
    if (!yes || !self || !self->_repo) co_return;
    if (!staff::staffManager(*self->_repo)) {
        showToast(self, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    staff::deleteAbsence(*self->_repo, id);
}

// The dialog deletes itself on closing, so d must not be used after the await.
QCoro::Task<> absenceManager(QWidget* context, DogRepository& repo, std::string name, std::string uid) {
    auto* d = new AbsenceManagerDialog(repo, std::move(name), std::move(uid), context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

}  // namespace zelvori::screens
