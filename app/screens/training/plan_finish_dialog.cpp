/*
 * Builds the form for closing a plan and holds what the user enters until the caller reads it. The
 * constructor takes the dogs and vehicles out of the plan, then lays out the input fields, the
 * ratings block and the vehicle check. Field texts stay in their widgets, while ratings, details
 * and dog notes go into _assess on each change. A change of rating or detail runs through rate()
 * or toggleDetail() to _redrawRatings(), which replaces the whole ratings block with one built
 * afresh from _assess. Saving runs through trySave(), which accepts the dialog only when km()
 * gives a value.
 */
#include "screens/training/plan_finish_dialog.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/dog_repository.h"
#include "screens/common/assess_chips.h"
#include "screens/equipment/eq_check.h"
#include "staff/availability.h"
#include "training/plan_equipment.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// The box comes back without a parent and takes ownership of the field through its layout. It must
// be added to a layout by the caller. The constructor also relies on the box having a layout when
// it appends the error line below the distance.
QWidget* finishLabelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setProperty("muted", true);
    v->addWidget(caption);
    v->addWidget(field);
    return box;
}

}  // namespace

PlanFinishDialog::PlanFinishDialog(DogRepository& repo, std::string planId, const Doc& plan, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _planId(std::move(planId)) {
    setObjectName(QStringLiteral("planFinishDialog"));
    setTitle(zelvori::tr("ux.durchfuehrung_111", "Durchführung {p1}", {{"p1", staff::fmtDay(str(plan, "date"))}}));
    setScrollable(true);

    // Guest dogs and dogs no longer in the register are not rated.
    std::vector<std::string> equipIds;
    for (const auto& v : list(plan, "equipIds")) equipIds.push_back(asText(v));
    for (const auto& v : list(plan, "dogIds")) {
        const std::string id = asText(v);
        // Keeps the first occurrence and the order of the plan: d1, x, d1, d2 with x not in the
        // register gives d1, d2. A repeated id would draw two rows that share one entry in
        // _assess.
        if (!repo.dogs().count(id) || std::find(_dogs.begin(), _dogs.end(), id) != _dogs.end()) continue;
        _dogs.push_back(id);
        // Each listed dog gets an entry at once, so rate() and toggleDetail() can treat a missing
        // entry as a dog this dialog does not show.
        _assess[id] = load::Assessment{};
    }
    const DocList vehicles = training::planVehicles(_planId, repo.collection("equipment"), equipIds);
    for (const auto& [id, item] : vehicles) _vehicleIds.push_back(id);

    auto* content = new QWidget;
    content->setMinimumWidth(360);
    content->setMaximumWidth(460);
    // Kept as a member because _redrawRatings() later swaps the ratings block inside this column.
    _col = new QVBoxLayout(content);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(10);

    QString distLabel = zelvori::tr("ui.strecke_km_130", "Strecke (km)");
    // The text carries a fixed "(km)", which gives way to the unit from units: with the unit label
    // "mi", "Strecke (km)" becomes "Strecke (mi)". A translation without "(km)" keeps its words
    // and gets the unit appended.
    distLabel = distLabel.remove(QStringLiteral("(km)")).trimmed() + QStringLiteral(" (") + units::unitLabel("dist") +
                QStringLiteral(")");
    _dist = new QLineEdit;
    _dist->setObjectName(QStringLiteral("distField"));
    // Input hints only steer on-screen keyboards. Letters can still be typed or pasted, so km()
    // has to check the text.
    _dist->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QWidget* distBox = finishLabelled(distLabel, _dist);
    _distError = fieldMessage(QStringLiteral("distError"), this);
    distBox->layout()->addWidget(_distError);
    _col->addWidget(distBox);
    // textEdited fires for typing but not for setText(), so the message goes away only when the
    // user changes the field.
    connect(_dist, &QLineEdit::textEdited, _distError, &QWidget::hide);

    _duration = new QLineEdit;
    _duration->setObjectName(QStringLiteral("durationField"));
    // The duration is not checked on saving; durationText() hands out the text as typed.
    _duration->setInputMethodHints(Qt::ImhDigitsOnly);
    _col->addWidget(finishLabelled(zelvori::tr("ui.dauer_minuten_optional_131", "Dauer (Minuten, optional)"), _duration));

    _note = new QPlainTextEdit;
    _note->setObjectName(QStringLiteral("noteField"));
    _note->setTabChangesFocus(true);
    fitTextLines(_note, 2);
    _col->addWidget(finishLabelled(zelvori::tr("ui.notiz_optional_132", "Notiz (optional)"), _note));

    // Must come after _dogs and _assess are filled, since the block is built from both. It is
    // added even without dogs, as an empty box.
    _ratings = _buildRatings();
    _col->addWidget(_ratings);

    // Without vehicles there is no check block, and checks() returns the member as it was
    // constructed.
    if (!vehicles.empty()) {
        auto* block = new EqCheckBlock(vehicles, _checks, [] {});
        block->setObjectName(QStringLiteral("eqCheckBlock"));
        _col->addWidget(block);
    }
    setContent(content);

    _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(_cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("saveButton"));
    connect(_save, &QPushButton::clicked, this, &PlanFinishDialog::trySave);
    addAction(_save);
}

// Reads the text with the same "dist" key that supplies the unit in the field's label. A parsed
// zero passes, because only values below zero are dropped.
std::optional<double> PlanFinishDialog::km() const {
    const auto km = units::unitParse("dist", _dist->text().trimmed());
    // A negative distance would count in the statistics and the training load.
    if (!km || *km < 0) return std::nullopt;
    return km;
}

void PlanFinishDialog::trySave() {
    if (km()) {
        accept();
        return;
    }
    // The distance is required: say why "Speichern" did not close.
    const bool empty = _dist->text().trimmed().isEmpty();
    // Blanks alone count as empty because the text is trimmed. A negative distance also fails
    // km(), and since the field is not empty it gets the second message.
    _distError->setText(empty ? zelvori::tr("man.359", "Pflichtfeld") : zelvori::tr("man.345", "Bitte eine Zahl eingeben"));
    _distError->show();
    _dist->setFocus();
    // Comes after show(), because a hidden widget takes no room in the layout and would have no
    // place to scroll to.
    scrollIntoView(_distError);
}

QString PlanFinishDialog::durationText() const { return _duration->text(); }
QString PlanFinishDialog::noteText() const { return _note->toPlainText(); }

// An unknown dog or an unchanged status ends here and spares a rebuild of the block. Only the
// status changes: details and note stay in the entry when a dog goes back to "ok", although the
// block then no longer shows them.
void PlanFinishDialog::rate(const std::string& dogId, const std::string& status) {
    auto it = _assess.find(dogId);
    if (it == _assess.end() || it->second.status == status) return;
    it->second.status = status;
    _redrawRatings();
}

// Details keep the order in which they were switched on and occur once. Switching on a detail
// already present, or off one that is absent, returns without a redraw.
void PlanFinishDialog::toggleDetail(const std::string& dogId, const std::string& detail, bool on) {
    auto it = _assess.find(dogId);
    if (it == _assess.end()) return;
    auto& details = it->second.details;
    const auto at = std::find(details.begin(), details.end(), detail);
    if (on && at == details.end()) details.push_back(detail);
    else if (!on && at != details.end()) details.erase(at);
    else return;
    _redrawRatings();
}

void PlanFinishDialog::_redrawRatings() {
    // The clicked button belongs to the old block: replace it once its signal has returned.
    QPointer<PlanFinishDialog> self = this;
    // The dialog is the timer's context, so the call is dropped if the dialog is destroyed first.
    // Two changes in one turn queue two rebuilds, and both read _assess as it is when they run.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_ratings) return;
        QWidget* old = self->_ratings;
        self->_ratings = self->_buildRatings();
        self->_col->replaceWidget(old, self->_ratings);
        // replaceWidget() leaves the old block a child of the content, and deleteLater() waits for
        // the event loop. Until then it would still be painted over the new one.
        old->hide();
        old->deleteLater();
    });
}

QWidget* PlanFinishDialog::_buildRatings() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ratings"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Returns an empty box rather than null, so callers can put the result into the column without
    // a check.
    if (_dogs.empty() || !_repo) return box;
    auto* heading = new QLabel(zelvori::tr("ui.schnellbewertung_der_h_133", "Schnellbewertung der Hunde"));
    heading->setObjectName(QStringLiteral("ratingsHeading"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    col->addWidget(heading);
    for (const auto& dogId : _dogs) {
        const load::Assessment& a = _assess[dogId];
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("rateEntry"));
        // The entries share one object name; this property tells which dog an entry belongs to.
        entry->setProperty("id", qs(dogId));
        auto* v = new QVBoxLayout(entry);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(qs(_repo->nameOf(dogId)));
        name->setObjectName(QStringLiteral("rateName"));
        line->addWidget(name, 1);
        // The callback copies the id, since it runs long after this loop and after the block was
        // built.
        addAssessRatingChips(line, entry, a.status, this, [this, dogId](const std::string& status) { rate(dogId, status); });
        v->addLayout(line);
        // Details and note are offered only for a rating other than "ok", which is why a change of
        // status needs the block rebuilt.
        if (a.status != "ok") {
            v->addWidget(assessDetailChips(
                a.details, this, [this, dogId](const std::string& detail, bool on) { toggleDetail(dogId, detail, on); }));
            auto* note = new QLineEdit(qs(a.note));
            note->setObjectName(QStringLiteral("dogNote"));
            note->setPlaceholderText(zelvori::tr("wx.note", "Notiz"));
            // Stores each keystroke, so the note survives a rebuild of the block. It asks for no
            // redraw, which would replace this field while the user types in it. The initial text
            // is set before the connection and does not trigger it.
            connect(note, &QLineEdit::textChanged, this, [this, dogId](const QString& t) { _assess[dogId].note = t.toStdString(); });
            v->addWidget(note);
        }
        auto* divider = new QFrame;
        divider->setProperty("divider", true);
        divider->setFrameShape(QFrame::HLine);
        v->addWidget(divider);
        col->addWidget(entry);
    }
    return box;
}

}  // namespace zelvori::screens
