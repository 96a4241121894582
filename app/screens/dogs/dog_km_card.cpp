/*
 * Shows, on a finished training, how far single dogs ran when that differs from the full distance,
 * and records such changes. The card rebuilds itself from the repository after each change signal
 * and stays hidden when there is nothing to show or edit. Its button opens the dialog, which
 * checks dog and distance and hands them to _save; that merges them into the stored training and
 * may add an observation. The resulting patch comes back to the card as a repository change, so
 * _save does not touch the widgets itself. Distances are kept in kilometres and converted to the
 * display unit at the edges.
 */
#include "screens/dogs/dog_km_card.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/dog_repository.h"
#include "dogs/dog_label.h"
#include "load/load.h"
#include "screens/common/patch_guard.h"
#include "training/dog_km.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvori::screens {

namespace {


// A missing field or one that is not an array gives an empty list. Entries that are not strings
// are turned into text, so ids can be compared as strings; order and duplicates stay as stored.
std::vector<std::string> idList(const Doc& training, std::string_view key) {
    std::vector<std::string> out;
    if (const Doc* l = field(training, key); l && l->is_array())
        for (const Doc& v : *l) out.push_back(v.is_string() ? v.get<std::string>() : asText(v));
    return out;
}

// Returns an empty text when the number cannot be formatted, so no unit is left standing alone.
QString dist1(double km) {
    const QString n = units::unitN("dist", Doc(km), 1);
    return n.isEmpty() ? QString() : n + QStringLiteral(" ") + units::unitLabel("dist");
}

// These codes are what dogKmReason stores, and their order is the order in the combo box. A new
// code also needs its own branch in reasonLabel, or it is shown as "Sonstiges".
const char* kReasons[] = {"injured", "tired", "heat", "other"};

}  // namespace

// Managers pass before the user id is looked at. Field roles need a non-empty id, so a user
// without one cannot match an empty createdBy or an empty entry in assignedTo.
bool DogKmCard::canEdit(Role role, const std::string& uid, const Doc& training) {
    if (isManager(role)) return true;
    if (!isField(role)) return false;
    if (!uid.empty() && textOf(training, "createdBy") == uid) return true;
    const auto assigned = idList(training, "assignedTo");
    return !uid.empty() && std::find(assigned.begin(), assigned.end(), uid) != assigned.end();
}

QString DogKmCard::reasonLabel(const std::string& code) {
    if (code == "injured") return zelvori::tr("dogkm.r_injured", "Verletzt");
    if (code == "tired") return zelvori::tr("dogkm.r_tired", "Erschöpft");
    if (code == "heat") return zelvori::tr("dogkm.r_heat", "Läufigkeit");
    // Unknown codes land here too, together with "other".
    return zelvori::tr("dogkm.r_other", "Sonstiges");
}

DogKmCard::DogKmCard(DogRepository& repo, std::string trainingId, QWidget* parent)
    : QFrame(parent), _repo(&repo), _trainingId(std::move(trainingId)) {
    setObjectName(QStringLiteral("dogKmCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    // The rebuild waits for the next turn of the event loop, so the code that caused the change
    // finishes before the card's widgets are replaced. With this as context, a pending rebuild is
    // dropped when the card is destroyed.
    connect(&repo, &DogRepository::changed, this, [this] {
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    rebuild();
}

void DogKmCard::rebuild() {
    // The old content is hidden at once but deleted later, since one of its widgets may still be
    // handling an event. The button belongs to that content, so its pointer is cleared below as
    // well.
    if (_content) {
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    _lines.clear();
    _button = nullptr;
    setStyleSheet(QString());
    // Hidden is the starting state: each early return below leaves the card invisible, with no
    // lines and no button.
    hide();
    if (!_repo) return;
    const auto& trainings = _repo->collection("trainings");
    auto it = trainings.find(_trainingId);
    if (it == trainings.end() || textOf(it->second, "status") != "durchgeführt") return;
    const Doc& training = it->second;
    const bool edit = canEdit(_repo->membership().role, _repo->uid(), training);
    const Doc* dogKm = field(training, "dogKm");
    // Missing, of the wrong type and without entries all count as empty. A reader then sees no
    // card, while someone who may edit still gets the hint and the button.
    const bool empty = !dogKm || !dogKm->is_object() || dogKm->empty();
    if (!edit && empty) return;

    const ZelvColors& c = ZelvColors::of(this);
    // The selector names this frame, so border and background do not spread to the labels and
    // buttons inside.
    setStyleSheet(QStringLiteral("QFrame#dogKmCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(c.surface.name(), c.border.name()));
    _content = new QWidget(this);
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto* title = new QLabel(zelvori::tr("dogkm.title", "Kilometer je Hund"));
    title->setObjectName(QStringLiteral("dogKmTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    col->addWidget(title);
    if (empty) {
        auto* hint = new QLabel(zelvori::tr("dogkm.hint", "Alle Hunde haben die volle Strecke gelaufen."));
        hint->setObjectName(QStringLiteral("dogKmHint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        col->addWidget(hint);
    } else {
        const double full = training::trainingFullKm(training);
        const Doc* reasons = field(training, "dogKmReason");
        // There is one line per recorded dog, made of label, distance run and full distance, with
        // " · " and the reason added when one is stored. Dogs without an entry are not listed.
        for (auto e = dogKm->begin(); e != dogKm->end(); ++e) {
            const std::string dogId = e.key();
            QString line = dogs::dogLabel(*_repo, dogId) + QStringLiteral(": ") +
                           dist1(training::dogKmOn(training, dogId)) + QStringLiteral(" ") +
                           zelvori::tr("dogkm.of", "von") + QStringLiteral(" ") + dist1(full);
            if (reasons && reasons->is_object())
                if (const Doc* r = field(*reasons, dogId); r && !asText(*r).empty())
                    line += QStringLiteral(" · ") + reasonLabel(asText(*r));
            _lines << line;
            auto* l = new QLabel(line);
            l->setObjectName(QStringLiteral("dogKmLine"));
            l->setWordWrap(true);
            col->addWidget(l);
        }
    }
    if (edit) {
        _button = styledButton(zelvori::tr("dogkm.btn", "Hund ausspannen / einwechseln"), kOutlined);
        _button->setObjectName(QStringLiteral("dogKmButton"));
        connect(_button, &QPushButton::clicked, this, [this] {
            if (!_repo) return;
            // The training is looked up again at the click, because the one used for building may
            // have been changed or removed since.
            auto it = _repo->collection("trainings").find(_trainingId);
            if (it == _repo->collection("trainings").end()) return;
            // The task is dropped on purpose: the coroutine has already started and carries on by
            // itself until the dialog closes.
            auto task = _dialog(window(), it->second);
            Q_UNUSED(task);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(_button);
        row->addStretch(1);
        col->addLayout(row);
    }
    layout()->addWidget(_content);
    show();
}

// The training is taken by value because the coroutine outlives the click handler, and a reference
// into the repository could go stale while the dialog is open.
QCoro::Task<> DogKmCard::_dialog(QWidget* context, Doc training) {
    // The card can be destroyed while the dialog is open, so the save handler goes through this
    // guarded pointer.
    QPointer<DogKmCard> self = this;
    if (!_repo) co_return;
    QPointer<DogKmDialog> d = new DogKmDialog(*_repo, training, context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    save->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, d, [d, self] {
        // Without a valid result the dialog stays open and shows its error. A result implies that
        // a dog is chosen, which is why dog() can be dereferenced. Saving comes before accept()
        // because closing leads to the dialog's deletion and its values are still needed.
        const auto km = d->validate();
        if (!km) return;
        if (self) self->_save(*d->dog(), d->swappedIn(), d->reason(), *km);
        d->accept();
    });
    d->addAction(cancel);
    d->addAction(save);
    co_await ZelvDialog::openAndWait(d);
}

void DogKmCard::_save(const std::string& dogId, bool swappedIn, const std::string& reason, double km) {
    if (!_repo) return;
    // The stored training may have changed, or gone, while the dialog was open.
    if (!stillStored(this, *_repo, "trainings", _trainingId)) return;
    const Doc& current = _repo->collection("trainings").at(_trainingId);
    // Each map starts as a copy of what is stored now, not of what the dialog was opened with, so
    // entries made for other dogs in the meantime survive.
    Doc dogKm = Doc::object();
    if (const Doc* m = field(current, "dogKm"); m && m->is_object()) dogKm = *m;
    dogKm[dogId] = km;
    Doc reasons = Doc::object();
    if (const Doc* m = field(current, "dogKmReason"); m && m->is_object()) reasons = *m;
    // Saving without a reason removes an older one, so it cannot stay attached to the new
    // distance.
    if (!reason.empty()) reasons[dogId] = reason;
    else reasons.erase(dogId);
    auto ids = idList(current, "dogIds");
    // A swapped-in dog joins the run once, even if it is saved again. A dog taken out stays in
    // dogIds and just has its shorter distance recorded.
    if (swappedIn && std::find(ids.begin(), ids.end(), dogId) == ids.end()) ids.push_back(dogId);
    Doc dogIds = Doc::array();
    for (const auto& id : ids) dogIds.push_back(id);
    Doc fields = Doc::object();
    fields["dogKm"] = std::move(dogKm);
    fields["dogKmReason"] = std::move(reasons);
    fields["dogIds"] = std::move(dogIds);
    // The date is copied before the patch, since current refers into the collection that the patch
    // changes.
    const std::string date = textOf(current, "date");
    _repo->patch("trainings", _trainingId, fields);
    // Injury and exhaustion also leave a "watch" observation dated to the training. Heat, other
    // reasons and swapped-in dogs do not.
    if (!swappedIn && (reason == "injured" || reason == "tired")) {
        load::Assessment a;
        a.status = "watch";
        a.details = {reasonLabel(reason).toStdString()};
        a.note = zelvori::tr("dogkm.obs", "Aus der Tour genommen").toStdString();
        std::map<std::string, load::Assessment> one{{dogId, a}};
        for (const Doc& obs : load::observationsFromAssessments(one, date, _repo->uid())) _repo->add("observations", obs);
    }
}

// ---------------------------------------------------------------- dialog

DogKmDialog::DogKmDialog(DogRepository& repo, const Doc& training, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _training(training) {
    setObjectName(QStringLiteral("dogKmDialog"));
    setTitle(zelvori::tr("dogkm.btn", "Hund ausspannen / einwechseln"));
    setScrollable(true);
    // Full distance and team are fixed when the dialog opens; validate() and offered() work from
    // these values, even if the stored training changes meanwhile.
    _fullKm = training::trainingFullKm(training);
    _runDogs = idList(training, "dogIds");

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* modes = new QHBoxLayout;
    _outChip = styledButton(zelvori::tr("dogkm.out", "Ausgespannt"), kChip);
    _outChip->setObjectName(QStringLiteral("modeOut"));
    _inChip = styledButton(zelvori::tr("dogkm.in", "Eingewechselt"), kChip);
    _inChip->setObjectName(QStringLiteral("modeIn"));
    for (auto* b : {_outChip, _inChip}) {
        b->setCheckable(true);
        modes->addWidget(b);
    }
    modes->addStretch(1);
    // A click on the active chip would uncheck it. setSwappedIn therefore refreshes even when the
    // mode stays the same, which puts both chips back in step with _in.
    connect(_outChip, &QPushButton::clicked, this, [this] { setSwappedIn(false); });
    connect(_inChip, &QPushButton::clicked, this, [this] { setSwappedIn(true); });
    col->addLayout(modes);

    _picker = new SearchPickerField(zelvori::tr("dogkm.dog", "Hund"), {}, std::nullopt,
                                    [this](std::optional<std::string> id) {
                                        _dog = std::move(id);
                                    });
    _picker->setObjectName(QStringLiteral("dogPicker"));
    col->addWidget(_picker);

    auto* distLabel = new QLabel(zelvori::tr("dogkm.km", "Gelaufene Strecke") + QStringLiteral(" (") +
                                 units::unitLabel("dist") + QStringLiteral(")"));
    col->addWidget(distLabel);
    _distance = new QLineEdit;
    _distance->setObjectName(QStringLiteral("distanceField"));
    _distance->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(_distance);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("errorText"));
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: #E0715A;"));
    _error->hide();
    col->addWidget(_error);

    _reasonRow = new QWidget;
    auto* rcol = new QVBoxLayout(_reasonRow);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->addWidget(new QLabel(zelvori::tr("dogkm.reason", "Grund (optional)")));
    _reason = new QComboBox;
    _reason->setObjectName(QStringLiteral("reasonBox"));
    // The first entry carries empty data, so reason() returns "" and _save stores no reason.
    _reason->addItem(QStringLiteral("–"), QString());
    for (const char* r : kReasons) _reason->addItem(DogKmCard::reasonLabel(r), QString::fromLatin1(r));
    rcol->addWidget(_reason);
    col->addWidget(_reasonRow);
    setContent(body);
    // This comes last because it touches chips, picker and reason row, which must all exist.
    _refresh();
}

// The two modes offer lists that do not overlap. With A and B in the run and C and D in the
// register as well, taking out offers A and B, swapping in C and D. Run ids no longer in the
// register are skipped, as are deceased or given-away dogs when swapping in.
std::vector<std::pair<std::string, QString>> DogKmDialog::offered() const {
    std::vector<std::pair<std::string, QString>> out;
    if (!_repo) return out;
    const DocMap& dogs = _repo->dogs();
    if (!_in) {
        for (const auto& id : _runDogs)
            if (dogs.count(id)) out.emplace_back(id, dogs::dogLabel(*_repo, id));
    } else {
        for (const auto& [id, d] : dogs) {
            if (std::find(_runDogs.begin(), _runDogs.end(), id) != _runDogs.end()) continue;
            const std::string st = textOf(d, "status");
            if (st == "Verstorben" || st == "Abgegeben") continue;
            out.emplace_back(id, dogs::dogLabel(*_repo, id));
        }
    }
    return out;
}

void DogKmDialog::setSwappedIn(bool in) {
    // A real change of mode drops the chosen dog, which the other list cannot contain, and the
    // error that belonged to it. The typed distance stays.
    if (in != _in) {
        _in = in;
        _dog.reset();
        _error->clear();
        _error->hide();
    }
    _refresh();
}

// The id is stored as given, without a check against offered().
void DogKmDialog::setDog(const std::optional<std::string>& dogId) {
    _dog = dogId;
    _picker->setValue(dogId);
}

std::string DogKmDialog::reason() const { return _reason->currentData().toString().toStdString(); }

// isHidden() reports the label's own flag, so the text is also found while the dialog itself is
// not on screen.
QString DogKmDialog::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

void DogKmDialog::_refresh() {
    _outChip->setChecked(!_in);
    _inChip->setChecked(_in);
    std::vector<PickItem> items;
    for (const auto& [id, label] : offered()) items.push_back({id, label, {}});
    // The items go in before the value, so the selection is set against the list of the current
    // mode.
    _picker->setItems(std::move(items));
    _picker->setValue(_dog);
    _reasonRow->setVisible(!_in);
}

std::optional<double> DogKmDialog::validate() {
    const auto shown = readNumber(_distance->text().toStdString());
    const bool ok = shown.has_value();
    const double km = ok ? units::unitFrom("dist", *shown) : 0;
    // Unreadable text leaves km at 0, which would pass as a distance, so ok is tested first.
    const bool inRange = ok && std::isfinite(km) && km >= 0 && (_fullKm <= 0 || km <= _fullKm + 0.0001);
    if (_dog && inRange) {
        _error->hide();
        return std::round(km * 100.0) / 100.0;
    }
    // When both inputs are wrong, the missing dog is reported first; the distance message follows
    // once a dog is chosen.
    if (!_dog) {
        _error->setText(zelvori::tr("dogkm.err_dog", "Bitte einen Hund wählen"));
    } else {
        Doc p = Doc::object();
        // The limit is shown in the unit the user types in, or as a dash when the full distance is
        // unknown.
        p["max"] = (_fullKm > 0 ? units::unitF("dist", Doc(_fullKm), 1) : QStringLiteral("–")).toStdString();
        _error->setText(zelvori::tr("dogkm.err", "Bitte eine Strecke von 0 bis {max} eingeben", p));
    }
    _error->show();
    return std::nullopt;
}

}  // namespace zelvori::screens
