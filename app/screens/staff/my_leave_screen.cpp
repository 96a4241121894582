/*
 * Lists the signed-in member's leave requests as cards in a scrolling column, with a button for a
 * new request floating in a corner. The constructor builds title, scroll area and button once;
 * rebuild() then makes the scrolled content anew, at the start and whenever the repository reports
 * a change. Asking for leave and withdrawing a request do not touch the cards here: the list
 * catches up through the repository's changed signal.
 */
#include "screens/staff/my_leave_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/staff/leave_request_dialog.h"
#include "screens/staff/staff_ui.h"
#include "staff/absences.h"
#include "staff/leave.h"
#include "staff/leave_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori::screens {

MyLeaveScreen::MyLeaveScreen(DogRepository& repo, QWidget* parent) : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("myLeaveScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = new QLabel(zelvori::tr("leave.mine", "Meine Urlaubsanträge"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setContentsMargins(16, 12, 16, 4);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    outer->addWidget(title);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("myLeaveScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll, 1);

    // A child of the screen and not of the scrolled content, so it stays put while the cards
    // scroll and outlives each rebuild. It is placed again after a new text, since another
    // language can make it wider.
    _add = styledButton(QString(), kFilled, this);
    followSettings(_add, [this] {
        _add->setText(QStringLiteral("+  ") + zelvori::tr("leave.title", "Urlaub beantragen"));
        placeCornerButton(_add, this);
    });
    _add->setObjectName(QStringLiteral("leaveAdd"));
    _add->setMinimumHeight(44);
    connect(_add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = requestLeaveDialog(this, _repo); });

    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
}

// Searches the cards of the last build and gives nullptr for an id not shown. The pointer is good
// only until the next rebuild, which replaces the cards.
QWidget* MyLeaveScreen::card(const std::string& id) const {
    for (const auto& [cid, w] : _cards)
        if (cid == id) return w;
    return nullptr;
}

// Clears the bookkeeping first, because the widgets it points to leave with the old content
// further down.
void MyLeaveScreen::rebuild() {
    _cards.clear();
    _shown.clear();
    _empty = nullptr;
    // A new content widget each time: the old one may hold the button that led here.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("myLeaveContent"));
    auto* col = new QVBoxLayout(content);
    // The wide bottom margin lets the last card scroll clear of the add button, which lies over
    // the column.
    col->setContentsMargins(12, 8, 12, 76);
    col->setSpacing(8);
    const DocList mine = staff::myLeaves(staff::leaveDocs(_repo), _repo.uid());
    if (mine.empty()) {
        _empty = mutedLine(zelvori::tr("leave.none", "Noch kein Antrag gestellt."), 14, content);
        _empty->setObjectName(QStringLiteral("myLeaveEmpty"));
        _empty->setAlignment(Qt::AlignCenter);
        _empty->setContentsMargins(0, 32, 0, 32);
        col->addWidget(_empty);
    }
    for (const auto& [id, request] : mine) {
        QWidget* c = _card(id, request);
        col->addWidget(c);
        _cards.emplace_back(id, c);
        _shown.push_back(id);
    }
    col->addStretch(1);
    // The old content is taken out before setWidget, which would otherwise delete it on the spot,
    // perhaps while a click on one of its buttons is still being handled.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(content);
    _placeAdd();
}

// Builds one card without a parent; adding it to the column in rebuild() hands it to the content
// widget.
QWidget* MyLeaveScreen::_card(const std::string& id, const Doc& request) {
    const ZelvColors& c = ZelvColors::of(this);
    const staff::LeaveStatus status = staff::leaveStatus(request);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("leaveCard"));
    card->setProperty("leaveId", qs(id));
    // The selector names the card by its id because QLabel is a QFrame too: a plain QFrame rule
    // would draw the border round each text as well.
    card->setStyleSheet(QStringLiteral("QFrame#leaveCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);

    auto* mark = new QLabel(staff::leaveStatusMark(status), card);
    mark->setObjectName(QStringLiteral("leaveMark"));
    QFont mf = mark->font();
    mf.setPixelSize(24);
    mark->setFont(mf);
    row->addWidget(mark, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const Doc* kind = field(request, "kind");
    auto* head = new QLabel(staff::leaveKindLabel(kind ? asText(*kind) : std::string()) + QStringLiteral(" · ") +
                                staff::leaveWhen(request),
                            card);
    head->setObjectName(QStringLiteral("leaveHead"));
    head->setWordWrap(true);
    QFont hf = head->font();
    hf.setWeight(QFont::Bold);
    head->setFont(hf);
    texts->addWidget(head);
    auto* detail = mutedLine(staff::myLeaveDetail(request), 13, card);
    detail->setObjectName(QStringLiteral("leaveDetail"));
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    // Only a pending request gets the button; a decided or withdrawn one is shown for reading.
    if (status == staff::LeaveStatus::pending) {
        auto* withdraw = styledButton(zelvori::tr("leave.withdraw", "Zurückziehen"), kTextButton, card);
        withdraw->setObjectName(QStringLiteral("leaveWithdraw"));
        QPointer<MyLeaveScreen> self = this;
        // The id is captured by value, as the reference points into the list local to rebuild(),
        // which is gone by the time of a click.
        connect(withdraw, &QPushButton::clicked, this, [self, id] {
            if (self) staff::withdrawLeave(self->_repo, id);
        });
        row->addWidget(withdraw, 0, Qt::AlignVCenter);
    }
    return card;
}

// The corner depends on the screen's current size, so the place is worked out again on resize, on
// show and after a rebuild.
void MyLeaveScreen::_placeAdd() {
    placeCornerButton(_add, this);
}

void MyLeaveScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAdd();
}

void MyLeaveScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _placeAdd();
}

}  // namespace zelvori::screens
