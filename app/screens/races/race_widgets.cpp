/*
 * Implements two drawing widgets, a text field that saves itself and two questions asked in
 * dialogs. The drawing widgets keep only their Doc and work out the points anew from the current
 * size on each paint, so a resize needs no extra bookkeeping. The save fields share one counter of
 * holds, which mutes saving on focus loss in all of them at once. The questions are coroutines
 * that build a dialog, wait for it and turn its result into a value; the dialogs delete themselves
 * on closing, so nothing in them may be read after the wait.
 */
#include "screens/races/race_widgets.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "races/race_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

void drawPolyline(QPainter& p, const std::vector<QPointF>& pts) {
    // Fewer than two points make no line, and front() needs at least one.
    if (pts.size() < 2) return;
    QPainterPath path(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    p.drawPath(path);
}

// Swallows Enter so that only the "OK" button confirms.
class NoEnter : public QObject {
public:
    using QObject::QObject;
    // Key press and shortcut override both arrive as a QKeyEvent, which makes the cast valid.
    // Returning true keeps Enter from the line edit and thus from the dialog around it; other keys
    // pass through.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
};

// A count rather than a flag, so holds may nest: two holds make it 2, the end of the inner one
// leaves 1, and saving on focus loss resumes only at 0.
int g_saveHolds = 0;

}  // namespace

SaveOnBlurField::Hold::Hold() { ++g_saveHolds; }
SaveOnBlurField::Hold::~Hold() { --g_saveHolds; }

ElevationProfile::ElevationProfile(Doc profile, QWidget* parent) : QWidget(parent), _profile(std::move(profile)) {
    setObjectName(QStringLiteral("elevationProfile"));
    setFixedHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElevationProfile::setProfile(Doc profile) {
    if (profile == _profile) return;
    _profile = std::move(profile);
    // Counts accepted changes, not actual paints: Qt may merge several update() calls into one
    // paint event.
    ++_requests;
    update();
}

void ElevationProfile::paintEvent(QPaintEvent*) {
    const auto pts = races::elevationPoints(_profile, width(), height());
    if (pts.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZelvColors::of(this).accent, 2));
    p.setBrush(Qt::NoBrush);
    drawPolyline(p, pts);
}

TrackSketch::TrackSketch(Doc track, QWidget* parent) : QWidget(parent), _track(std::move(track)) {
    setObjectName(QStringLiteral("trackSketch"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _size();
}

// Sets the height from the number of objects in the track; other entries do not count, and
// anything but an array counts as 0. Two objects and a null give 170, one object and a null give
// 0. It reads _track, so it must run after a new track is assigned.
void TrackSketch::_size() {
    int n = 0;
    if (_track.is_array())
        for (const auto& pt : _track)
            if (pt.is_object()) ++n;
    setFixedHeight(n >= 2 ? 170 : 0);
}

void TrackSketch::setTrack(Doc track) {
    if (track == _track) return;
    _track = std::move(track);
    _size();
    update();
}

void TrackSketch::paintEvent(QPaintEvent*) {
    const auto pts = races::trackPoints(_track, width(), height());
    if (pts.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(lineColor(), 2);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawPolyline(p, pts);
}

SaveOnBlurField::SaveOnBlurField(const QString& initial, const QString& label, Save save, bool enabled, QWidget* parent)
    : QWidget(parent), _initial(initial), _save(std::move(save)) {
    setObjectName(QStringLiteral("saveOnBlurField"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* caption = new QLabel(label, this);
    caption->setProperty("muted", true);
    v->addWidget(caption);
    _edit = new QLineEdit(initial, this);
    _edit->installEventFilter(this);
    // Enter saves without comparing with _initial and without regard to a Hold.
    connect(_edit, &QLineEdit::returnPressed, this, [this] {
        if (_save) _save(_edit->text().trimmed());
    });
    v->addWidget(_edit);
    // Comes last because it needs _edit to exist.
    setFieldEnabled(enabled);
}

void SaveOnBlurField::setFieldEnabled(bool enabled) {
    _edit->setEnabled(enabled);
    _edit->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

// Saves on focus loss if no Hold lives and the trimmed texts differ: "Lena " against "Lena" saves
// nothing. A save does not change _initial, so until setInitial brings the new value, leaving the
// field again hands over the same text once more. The event is passed on so that the line edit
// still handles its own focus loss.
bool SaveOnBlurField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _edit && event->type() == QEvent::FocusOut && g_saveHolds == 0) {
        const QString text = _edit->text().trimmed();
        if (text != _initial.trimmed() && _save) _save(text);
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<bool> askYesNo(QWidget* context, QString question, QString cancel, QString confirm) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("askYesNo"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(question);
    text->setObjectName(QStringLiteral("question"));
    text->setWordWrap(true);
    d->setContent(text);
    auto* no = styledButton(cancel, kTextButton);
    no->setObjectName(QStringLiteral("cancelButton"));
    auto* yes = styledButton(confirm, kFilled);
    yes->setObjectName(QStringLiteral("confirmButton"));
    QObject::connect(no, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(no);
    d->addAction(yes);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Closing the dialog without the confirm button, for example with Escape, counts as no.
    co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<long long>> askNumber(QWidget* context, QString title, long long initial) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("askNumber"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(title);
    d->setScrollable(true);
    auto* edit = new QLineEdit(QString::number(initial));
    edit->setObjectName(QStringLiteral("numberField"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->installEventFilter(new NoEnter(edit));
    d->setContent(edit);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger one of them.
    for (QPushButton* b : {cancel, ok}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(cancel);
    d->addAction(ok);
    QString typed;
    // Copies the text at the moment of acceptance, because the dialog and its field may be deleted
    // before the wait ends. The reference to typed stays valid since the coroutine keeps its
    // locals while suspended.
    QObject::connect(d, &QDialog::accepted, edit, [&typed, edit] { typed = edit->text(); });
    // Runs once the event loop turns, after the dialog has been opened below. Selecting everything
    // lets the first typed digit replace the initial number.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); edit->selectAll(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    if (result != QDialog::Accepted) co_return std::nullopt;
    // Spaces around the number are dropped first, so " 42 " is read as "42".
    co_return readInteger(typed.trimmed().toStdString());
}

}  // namespace zelvori::screens
