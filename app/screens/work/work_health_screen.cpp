/*
 * Runs a form for reporting observations on one or more dogs, with a list of urgent and recent
 * reports around it. The picker, the kind box, the text and the urgency buttons feed _save, which
 * adds one observation per selected dog and, for the urgency "dringend", a message as well. The
 * repository's changed signal leads to refresh, which refills the picker and both report boxes.
 * _selected and _urgency hold the choice, while the picker and the buttons mirror them, so changes
 * go through the setters or update both sides. The constructor calls _follow last because refresh
 * needs the finished widgets.
 */
#include "screens/work/work_health_screen.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "health/health.h"
#include "kennel/kennel.h"
#include "screens/common/page_stack.h"
#include "screens/health/care_cards.h"
#include "screens/work/work_widgets.h"
#include "work/messages.h"
#include "work/workplace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

namespace zelvori::screens {

namespace {

// Any other urgency, "normal" among them, gets the muted colour.
QColor reportUrgencyColor(const std::string& urgency, const ZelvColors& pal) {
    if (urgency == "dringend") return kRed();
    if (urgency == "wichtig") return kAmber();
    return pal.muted;
}

}  // namespace

WorkHealthScreen::WorkHealthScreen(Session& session, QWidget* parent) : QWidget(parent), _session(&session) {
    setObjectName(QStringLiteral("workHealth"));
    const auto& pal = ZelvColors::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("healthScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Created without a parent; the scroll area takes ownership at the end of the constructor.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(10);

    col->addWidget(workLabel(zelvori::tr("wh.disc", "Eine Meldung ist eine Beobachtung – keine bestätigte Diagnose."), content, nullptr,
                             QStringLiteral("color: %1;").arg(pal.muted.name()), true));

    // Starts empty; _fillUrgent fills it and hides it while there is nothing urgent.
    _urgentBox = new QWidget(content);
    _urgentBox->setObjectName(QStringLiteral("healthUrgent"));
    auto* ub = new QVBoxLayout(_urgentBox);
    ub->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_urgentBox);

    QPointer<WorkHealthScreen> self(this);
    // The picker reports clicks through the first callback and asks the second for a light per
    // dog. Both hold a guarded pointer to the page, and the dot falls back to the muted colour if
    // the page or its repository is gone.
    _picker = new DogMultiPicker(
        zelvori::tr("wh.dogs", "Hunde"), {}, {},
        [self](const std::string& id, bool on) {
            if (self) self->toggleDog(id, on);
        },
        [self](const std::string& id) -> QWidget* {
            auto* dot = new QLabel;
            dot->setObjectName(QStringLiteral("pickLight"));
            dot->setFixedSize(10, 10);
            QColor c = ZelvColors::of().muted;
            if (self && self->_repo) c = levelColor(health::ampelIndex(self->_repo->ampelFor(id).level));
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; border: none;").arg(c.name()));
            return dot;
        },
        40, content);
    _picker->setObjectName(QStringLiteral("healthDogs"));
    col->addWidget(_picker);

    col->addWidget(workLabel(zelvori::tr("wh.kind", "Art der Beobachtung"), content, nullptr, QStringLiteral("font-weight: 600;"), true));
    _kindBox = new QComboBox(content);
    _kindBox->setObjectName(QStringLiteral("healthKind"));
    // The label is what the user sees, the code is stored as item data. kind() and setKind work on
    // the data, so they do not depend on the language.
    for (const auto& k : work::wkKinds()) _kindBox->addItem(work::wkKindLabel(k), qs(k));
    col->addWidget(_kindBox);

    _text = new QPlainTextEdit(content);
    _text->setObjectName(QStringLiteral("healthText"));
    _text->setPlaceholderText(zelvori::tr("wh.text", "Kurze Beschreibung (optional)"));
    const int lineH = _text->fontMetrics().lineSpacing();
    // Room for three lines of text in the current font, plus 16 pixels.
    _text->setFixedHeight(lineH * 3 + 16);
    // The field holds at most 600 characters; typing or pasting more is cut there.
    connect(_text, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = _text->toPlainText();
        if (t.size() <= kMaxText) return;
        // setPlainText would fire textChanged again and re-enter this handler, so signals are
        // blocked while the text is cut.
        QSignalBlocker block(_text);
        _text->setPlainText(t.left(kMaxText));
        QTextCursor cursor = _text->textCursor();
        // Replacing the text puts the cursor at the start; moving it to the end lets the user go
        // on typing where the cut was made.
        cursor.movePosition(QTextCursor::End);
        _text->setTextCursor(cursor);
    });
    col->addWidget(_text);

    col->addWidget(workLabel(zelvori::tr("wh.urg", "Dringlichkeit"), content, nullptr, kWorkBold, true));
    auto* segs = new QWidget(content);
    auto* segRow = new QHBoxLayout(segs);
    segRow->setContentsMargins(0, 0, 0, 0);
    segRow->setSpacing(6);
    _urgencies = new QButtonGroup(this);
    _urgencies->setExclusive(true);
    for (const auto& u : work::wkUrgencies()) {
        auto* b = styledButton(work::wkUrgencyLabel(u), kChip, segs);
        // urgencyButton finds the button again by this name, so the prefix must be the same in
        // both places.
        b->setObjectName(QStringLiteral("urgency_") + qs(u));
        b->setCheckable(true);
        b->setChecked(u == _urgency);
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(reportUrgencyColor(u, pal).name()));
        _urgencies->addButton(b);
        // clicked comes from the user and not from setChecked, so setUrgency can set the buttons
        // without being called again.
        connect(b, &QPushButton::clicked, this, [this, u] { setUrgency(u); });
        segRow->addWidget(b);
    }
    segRow->addStretch(1);
    col->addWidget(segs);

    _error = workLabel({}, content, "healthError", QStringLiteral("color: %1;").arg(kRed().name()), true);
    _error->hide();
    col->addWidget(_error);
    _success = workLabel({}, content, "healthSuccess", QStringLiteral("color: %1; font-weight: 600;").arg(kGreen().name()), true);
    _success->hide();
    col->addWidget(_success);

    auto* buttons = new QHBoxLayout;
    _saveBtn = styledButton(zelvori::tr("wh.save", "Meldung speichern"), kFilled, content);
    _saveBtn->setObjectName(QStringLiteral("healthSave"));
    connect(_saveBtn, &QPushButton::clicked, this, [this] { _save(); });
    buttons->addWidget(_saveBtn);
    _cancelBtn = styledButton(zelvori::tr("wh.cancel", "Abbrechen"), kOutlined, content);
    _cancelBtn->setObjectName(QStringLiteral("healthCancel"));
    connect(_cancelBtn, &QPushButton::clicked, this, [this] { cancel(); });
    buttons->addWidget(_cancelBtn);
    buttons->addStretch(1);
    col->addLayout(buttons);

    auto* recent = workLabel(zelvori::tr("wh.recent", "Aktuelle Meldungen"), content, nullptr,
                             QStringLiteral("font-weight: 700; margin-top: 8px;"), true);
    recent->setProperty("heading", true);
    col->addWidget(recent);
    _recentBox = new QWidget(content);
    _recentBox->setObjectName(QStringLiteral("healthRecent"));
    auto* rb = new QVBoxLayout(_recentBox);
    rb->setContentsMargins(0, 0, 0, 0);
    rb->setSpacing(8);
    col->addWidget(_recentBox);
    col->addStretch(1);
    scroll->setWidget(content);

    // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
    _follow(session.repo());
}

// Switches the page to another repository, or to none. Signals of the old one are cut first, so
// its later changes no longer refresh this page.
void WorkHealthScreen::_follow(DogRepository* repo) {
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    _repo = repo;
    // Dogs of another kennel or login are no choice any more.
    const bool hadDogs = !_selected.empty();
    // Cleared before refresh runs, so refresh finds nothing to drop and leaves the picker's
    // selection alone. That is why hadDogs is noted beforehand and the picker is emptied
    // explicitly at the end.
    _selected.clear();
    if (repo) connect(repo, &DogRepository::changed, this, &WorkHealthScreen::refresh);
    refresh();
    if (hadDogs) _picker->setSelected({});  // refresh only sets it when it drops dogs itself
}

std::string WorkHealthScreen::kind() const { return _kindBox->currentData().toString().toStdString(); }

// Gives null when no button carries the name, which setUrgency checks for.
QPushButton* WorkHealthScreen::urgencyButton(const std::string& urgency) const {
    return findChild<QPushButton*>(QStringLiteral("urgency_") + qs(urgency));
}

// Offers the dogs that are not out, in the repository's sorted order. Without a repository the
// offer is empty, and with it the selection.
void WorkHealthScreen::refresh() {
    std::vector<PickItem> items;
    if (_repo)
        for (const auto& [id, dog] : _repo->sorted())
            if (!kennel::dogIsOut(dog)) items.push_back({id, qs(str(dog, "name")), qs(asText(dog.value("chip", Doc())))});
    // A selected dog that left the offer (given away meanwhile) leaves the selection.
    std::set<std::string> offered;
    for (const auto& i : items) offered.insert(i.id);
    // Counts the dogs removed: if a and b were selected and b has been given away, dropped is 1
    // and the picker is set to a alone. The items go in first, so the selection refers to the new
    // offer.
    const auto dropped = std::erase_if(_selected, [&offered](const std::string& id) { return !offered.count(id); });
    // Each call rebuilds the picker; the other changes of the selection set it there themselves.
    _picker->setItems(std::move(items));
    if (dropped > 0) _picker->setSelected({_selected.begin(), _selected.end()});
    _fillUrgent();
    _fillRecent();
}

// Selecting a dog twice adds it once, and deselecting one that is not selected changes nothing.
// _selected keeps the order of the choices, and _save attaches the urgent message to the first.
void WorkHealthScreen::toggleDog(const std::string& id, bool on) {
    const auto it = std::find(_selected.begin(), _selected.end(), id);
    if (on && it == _selected.end()) _selected.push_back(id);
    if (!on && it != _selected.end()) _selected.erase(it);
    _picker->setSelected({_selected.begin(), _selected.end()});
}

// A kind that is not in the box leaves the current choice as it is.
void WorkHealthScreen::setKind(const std::string& kind) {
    const int index = _kindBox->findData(qs(kind));
    if (index >= 0) _kindBox->setCurrentIndex(index);
}

// In an exclusive group Qt ignores unchecking the checked button; it goes off when the new one is
// checked, whichever comes first in this loop.
void WorkHealthScreen::setUrgency(const std::string& urgency) {
    _urgency = urgency;
    for (const auto& u : work::wkUrgencies())
        if (auto* b = urgencyButton(u)) b->setChecked(u == urgency);
}

// Sets both lines in one go, so an old success never stands beside a new error. An empty text
// hides its line.
void WorkHealthScreen::_setLines(const QString& error, const QString& success) {
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    _success->setText(success);
    _success->setVisible(!success.isEmpty());
}

// Checks everything before the first write: without a dog the user gets the error line, nothing is
// stored and the form keeps its content.
void WorkHealthScreen::_save() {
    if (!_session || !_repo) return;
    if (_selected.empty()) {
        _setLines(zelvori::tr("wh.need_dog", "Bitte mindestens einen Hund auswählen."), {});
        return;
    }
    DogRepository& repo = *_repo;
    // Taken once, so the reports of one save share the same day and time.
    const QDateTime at = now();
    const std::string day = isoDay(at);
    const std::string time = at.toString(QStringLiteral("HH:mm")).toStdString();
    const std::string uid = repo.uid();
    const std::string name = _session->myName().toStdString();
    const std::string kindNow = kind();
    const QString kindLabel = work::wkKindLabel(kindNow);
    const std::string text = _text->toPlainText().toStdString();
    // The form resets after the writes; they notify, and the list follows.
    const std::vector<std::string> dogIds = _selected;
    const std::string urgency = _urgency;
    for (const auto& dogId : dogIds)
        repo.add("observations", work::wkReportDoc(name, day, dogId, kindNow, kindLabel.toStdString(), text, time, uid, urgency));
    // One message covers all the dogs: three urgent reports make three observations but a single
    // text with three names. When newMessage gives nothing back, no message is added and the
    // observations still stand.
    if (urgency == "dringend") {
        std::vector<std::string> names;
        for (const auto& id : dogIds) names.push_back(repo.nameOf(id));
        const QString body = work::wkAlarmText(names, text, kindLabel);
        if (auto msg = work::newMessage(uid, name, "all", {}, dogIds.front(), body.toStdString())) repo.add("messages", *msg);
    }
    _selected.clear();
    _picker->setSelected({});
    _text->clear();
    // Back to the starting choice for the next report. The success line is set last and clears an
    // error left from an earlier try.
    setKind("lame");
    setUrgency("normal");
    _setLines({}, QStringLiteral("✓ ") + zelvori::tr("toast.report_saved", "Meldung gespeichert"));
}

// Drops the selection, the text and both lines before closing the page; nothing is written to the
// repository.
void WorkHealthScreen::cancel() {
    _selected.clear();
    _picker->setSelected({});
    _text->clear();
    _setLines({}, {});
    closePage(this);
}

// Empties the box before checking the repository, so cards of a repository that is gone do not
// stay behind.
void WorkHealthScreen::_fillUrgent() {
    clearLayout(_urgentBox->layout());
    if (!_repo) return;
    const DocList urgent = work::wkUrgentObs(_repo->collection("observations"), _repo->dogs());
    // Hidden when empty, so the form's column leaves no gap for it.
    _urgentBox->setVisible(!urgent.empty());
    if (urgent.empty()) return;
    _urgentBox->layout()->addWidget(
        urgentReportsCard(static_cast<int>(urgent.size()), work::wkUrgentNames(urgent, *_repo), {}, _urgentBox));
}

// Rebuilds the whole list on each refresh. Unlike the urgent box this one stays visible, with a
// line saying there are no reports when the list is empty.
void WorkHealthScreen::_fillRecent() {
    clearLayout(_recentBox->layout());
    if (!_repo) return;
    const auto& pal = ZelvColors::of(this);
    const DocList reports = work::wkRecentReports(_repo->collection("observations"), now());
    auto* box = _recentBox->layout();
    if (reports.empty()) {
        box->addWidget(workLabel(zelvori::tr("wh.none", "Keine aktuellen Meldungen."), _recentBox, "healthNone",
                                 QStringLiteral("color: %1;").arg(pal.muted.name()), true));
        return;
    }
    for (const auto& [id, o] : reports) {
        const std::string urgency = str(o, "urgency");
        const bool resolved = boolean(o, "resolved");
        auto* card = new QFrame(_recentBox);
        card->setObjectName(QStringLiteral("reportCard"));
        card->setProperty("obsId", qs(id));
        // An urgent report loses its red border once it is resolved, while the red mark in its
        // title remains. The border is 2 pixels wide when red and 1 otherwise.
        const bool redBorder = !resolved && urgency == "dringend";
        card->setStyleSheet(QStringLiteral("QFrame#reportCard { background: %1; border: %2px solid %3; border-radius: 12px; }")
                                .arg(pal.surface.name())
                                .arg(redBorder ? 2 : 1)
                                .arg(redBorder ? kRed().name() : pal.border.name()));
        card->setProperty("redBorder", redBorder);
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(12, 10, 12, 10);
        col->setSpacing(2);
        const QString mark = urgency == "dringend" ? QStringLiteral("🔴") : urgency == "wichtig" ? QStringLiteral("🟠") : QStringLiteral("⚪");
        col->addWidget(workLabel(mark + QStringLiteral(" ") + qs(_repo->nameOf(str(o, "dogId"))) + QStringLiteral("  ·  ") +
                                     work::wkUrgencyLabel(urgency),
                                 card, "reportTitle", kWorkBold, true));
        QString line = qs(str(o, "date")) + QStringLiteral(" ") + qs(str(o, "time"));
        // The reporter is added only when known. The date and time stand on the first line and the
        // report's text starts on the next.
        if (const std::string by = str(o, "reportedByName"); !by.empty()) line += QStringLiteral(" · 👤 ") + qs(by);
        line += QStringLiteral("\n") + qs(str(o, "text"));
        col->addWidget(workLabel(line, card, "reportBody", QStringLiteral("color: %1;").arg(pal.text.name()), true));
        // A resolved report stays in the list but is drawn at 70 percent opacity; the effect
        // applies to the whole card with its labels.
        if (resolved) {
            auto* fx = new QGraphicsOpacityEffect(card);
            fx->setOpacity(0.7);
            card->setGraphicsEffect(fx);
        }
        card->setProperty("dim", resolved);
        box->addWidget(card);
    }
}

}  // namespace zelvori::screens
