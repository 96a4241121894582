/*
 * Shows a new or stored race as a form and writes it to the repository on saving. The constructor
 * copies the stored race into _r and fills the inputs from that copy, so later changes in the
 * repository do not reach the open form. Text inputs are registered in _lines under their field
 * key, and checking, picking and saving go through that map. Saving checks the role, then the
 * required fields, asks about a finished race and reads the stored race again before writing.
 * Questions and pickers are coroutines, so the screen may be gone when they resume.
 */
#include "screens/races/race_form.h"

#include "core/roles.h"
#include "core/lang_forms.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "races/race_store.h"
#include "races/race_view.h"
#include "races/races.h"
#include "screens/races/race_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

const char* const kFormTextKeys[] = {"name",     "organizer", "website", "location", "countryOther", "startDate",
                                     "startTime", "class",    "category", "distance", "maxDogs",      "minDogsFinish",
                                     "bib",       "regDeadline"};
// These are the stored values, kept as item data; the visible labels come from raceTypeLabels.
const char* const kRaceTypes[] = {"Sprint", "Mid Distance", "Long Distance", "Stage Race", "Other"};

// Everything but these three counts as past the start, including an empty or unknown status.
// Callers that may hold an empty one put "Geplant" in its place first.
bool preStart(const std::string& status) { return status == "Geplant" || status == "Vorbereitung" || status == "Ready"; }

// A null snapshot counts as none. Once a race has one, the form no longer lets it return to a
// status before the start.
bool hasSnapshot(const Doc& race) {
    const Doc* s = field(race, "startSnapshot");
    return s && !s->is_null();
}

// The result points into the repository's collection, so it must be fetched again after a wait or
// a change. Null means no repository or no such race.
const Doc* heldRace(const DogRepository* repo, const std::string& id) {
    if (!repo) return nullptr;
    const auto& races = repo->collection("races");
    auto it = races.find(id);
    return it == races.end() ? nullptr : &it->second;
}

// The text an input opens with.
QString openText(const Doc& race, const std::string& key) {
    // A missing or null field opens as an empty input.
    const Doc* v = field(race, key);
    if (!v || v->is_null()) return {};
    // A distance stored as a number is turned into the member's unit; one stored as text is shown
    // as it stands.
    if (key == "distance" && v->is_number()) return units::unitN("dist", *v);
    const QString t = qs(asText(*v));
    // A stored 0 in these two counts opens as an empty input instead of a literal zero.
    if ((key == "maxDogs" || key == "minDogsFinish") && t == QStringLiteral("0")) return {};
    return t;
}

// Swaps a unit written into the translated label for the member's own. "Distanz (km)" loses
// everything from the first bracket to the last and becomes "Distanz", then the current unit is
// added in new brackets.
QString distanceLabel() {
    QString base = zelvori::tr("field.dist", "Distanz");
    static const QRegularExpression parens(QStringLiteral("\\s*\\(.*\\)"));
    base.remove(parens);
    return base + QStringLiteral(" (") + units::unitLabel("dist") + QStringLiteral(")");
}

// Chooses by stored value, not by label. An unknown value is added at the end with itself as its
// label, so opening and saving a race does not replace it.
void selectData(QComboBox* box, const std::string& value) {
    int i = box->findData(qs(value));
    if (i < 0) {
        // A stored value the list does not offer stays chosen.
        box->addItem(qs(value), qs(value));
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

std::string dataOf(const QComboBox* box) { return box->currentData().toString().toStdString(); }

// Puts two rows side by side at equal width. Both widgets move into the new row, so the caller
// places only the result.
QWidget* besides(QWidget* a, QWidget* b, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(a, 1);
    h->addWidget(b, 1);
    return row;
}

// Stacks caption, input and an optional error line. A hidden error takes no room in the layout, so
// the form grows only when a message is shown.
QWidget* labelled(const QString& label, QWidget* input, QLabel* error, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    v->addWidget(raceui::muted(label, "fieldLabel", false, row));
    v->addWidget(input);
    if (error) v->addWidget(error);
    return row;
}

}  // namespace

RaceFormScreen::RaceFormScreen(DogRepository& repo, std::optional<std::string> raceId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _raceId(std::move(raceId)) {
    setObjectName(QStringLiteral("raceForm"));
    const Doc* held = _raceId ? heldRace(&repo, *_raceId) : nullptr;
    // A new or missing race, or one that is not an object, leaves an empty object, so all the
    // inputs below can be built in the same way.
    _r = held && held->is_object() ? *held : Doc::object();
    const ZelvColors& c = ZelvColors::of(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pageBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(zelvIcon("back", c.text, 20));
    back->setAutoRaise(true);
    // Leaves the form at once, without saving and without asking about changes.
    connect(back, &QToolButton::clicked, this, &RaceFormScreen::closed);
    barRow->addWidget(back);
    _title = raceui::bold(_raceId ? zelvori::tr("race.edit_title", "Rennen bearbeiten") : zelvori::tr("race.add", "Rennen hinzufügen"),
                          "pageTitle", 20, bar);
    barRow->addWidget(_title, 1);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget;
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(16, 8, 16, 24);
    _body = new QWidget(canvas);
    _body->setMaximumWidth(720);
    centre->addStretch();
    // The body's stretch of 100 against the spacers' 0 gives it the width first, up to its maximum
    // of 720. On a wider window the two spacers share the rest and keep it centred.
    centre->addWidget(_body, 100);
    centre->addStretch();
    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);

    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->setAlignment(Qt::AlignTop);
    _notFound = raceui::muted(zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), "notFound", false, _body);
    _notFound->setAlignment(Qt::AlignCenter);
    // Built hidden in every case, because the race can also disappear while the form is open;
    // _showNotFound then swaps it in.
    _notFound->hide();
    col->addWidget(_notFound);

    auto* fields = new QWidget(_body);
    fields->setObjectName(QStringLiteral("formFields"));
    auto* f = new QVBoxLayout(fields);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(10);
    col->addWidget(fields);

    // _line and _picker put the row they make into these two. Each result has to be added to the
    // layout before the next call overwrites it.
    QWidget* row = nullptr;
    QWidget* other = nullptr;
    _line("name", zelvori::tr("ux.rennname_236", "Rennname"), fields, &row);
    f->addWidget(row);
    _line("organizer", zelvori::tr("ux.veranstalter_237", "Veranstalter"), fields, &row);
    _line("website", zelvori::tr("ux.website_238", "Website"), fields, &other);
    _lines["website"]->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    f->addWidget(besides(row, other, fields));

    _line("location", zelvori::tr("ux.ort_239", "Ort"), fields, &row);
    _country = new QComboBox(fields);
    _country->setObjectName(QStringLiteral("input_country"));
    raceui::guardWheel(_country);
    _country->addItem(QStringLiteral("–"), QString());
    for (const auto& [code, label] : races::raceCountries()) _country->addItem(label, qs(code));
    selectData(_country, str(_r, "country"));
    // Connected only after the first choice above, since _otherRow is built further down and the
    // handler would reach for a row that does not exist yet. The first visibility is therefore set
    // by hand once the row is there.
    connect(_country, &QComboBox::currentIndexChanged, this, [this] { _otherRow->setVisible(dataOf(_country) == "OTHER"); });
    f->addWidget(besides(row, labelled(zelvori::tr("race.country", "Land"), _country, nullptr, fields), fields));
    _line("countryOther", zelvori::tr("ux.land_name_240", "Land (Name)"), fields, &_otherRow);
    f->addWidget(_otherRow);
    _otherRow->setVisible(dataOf(_country) == "OTHER");

    _picker("startDate", zelvori::tr("ux.startdatum_241", "Startdatum"), false, fields, &row);
    _picker("startTime", zelvori::tr("race.starttime", "Startzeit"), true, fields, &other);
    f->addWidget(besides(row, other, fields));
    _line("class", zelvori::tr("ux.rennklasse_242", "Rennklasse"), fields, &row);
    _line("category", zelvori::tr("ux.kategorie_243", "Kategorie"), fields, &other);
    f->addWidget(besides(row, other, fields));
    _line("distance", distanceLabel(), fields, &row);
    _lines["distance"]->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Remembers the distance as the member first sees it. _save compares against it to tell an
    // untouched field from an edited one, as the shown text may be a converted form of the stored
    // number.
    _openDistance = _lines["distance"]->text();
    f->addWidget(row);

    _type = new QComboBox(fields);
    _type->setObjectName(QStringLiteral("input_raceType"));
    raceui::guardWheel(_type);
    const auto typeLabels = races::raceTypeLabels();
    for (const char* t : kRaceTypes) _type->addItem(races::raceLabel(typeLabels, t), QString::fromLatin1(t));
    // A missing or empty race type opens as "Sprint".
    selectData(_type, str(_r, "raceType", "Sprint").empty() ? "Sprint" : str(_r, "raceType", "Sprint"));
    f->addWidget(labelled(zelvori::tr("race.racetype", "Rennart"), _type, nullptr, fields));

    _line("maxDogs", zelvori::tr("ux.maximale_hunde_am_start_244", "Maximale Hunde am Start"), fields, &row);
    _line("minDogsFinish", zelvori::tr("ux.minimale_hunde_im_ziel_245", "Minimale Hunde im Ziel"), fields, &other);
    for (const char* k : {"maxDogs", "minDogsFinish"}) _lines[k]->setInputMethodHints(Qt::ImhDigitsOnly);
    f->addWidget(besides(row, other, fields));
    _line("bib", zelvori::tr("ux.startnummer_bib_246", "Startnummer / BIB"), fields, &row);
    _picker("regDeadline", zelvori::tr("ux.anmeldefrist_247", "Anmeldefrist"), false, fields, &other);
    f->addWidget(besides(row, other, fields));

    _status = new QComboBox(fields);
    _status->setObjectName(QStringLiteral("input_status"));
    raceui::guardWheel(_status);
    // Taken from the race as opened. It only governs what the list offers; _save looks at the
    // stored race again.
    const bool frozen = _raceId && hasSnapshot(_r);
    for (const auto& [value, label] : races::raceStatuses()) {
        _status->addItem(label, qs(value));
        // Three cases: a new race offers only the statuses before the start, a race with a
        // snapshot only those after it, and any other race all of them. "Ready" is thus open to a
        // new race but greyed out once a snapshot exists.
        const bool pickable = !_raceId ? preStart(value) : frozen ? !preStart(value) : true;
        if (auto* model = qobject_cast<QStandardItemModel*>(_status->model()))
            model->item(_status->count() - 1)->setEnabled(pickable);
    }
    // An empty status opens as "Geplant". The choice works even on a greyed-out item, so a stored
    // status stays visible.
    selectData(_status, str(_r, "status").empty() ? "Geplant" : str(_r, "status"));
    f->addWidget(labelled(zelvori::tr("repx.st", "Status"), _status, nullptr, fields));

    _notes = new QPlainTextEdit(openText(_r, "notes"), fields);
    _notes->setObjectName(QStringLiteral("input_notes"));
    _notes->setTabChangesFocus(true);
    _notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitTextLines(_notes, 3);
    f->addWidget(labelled(zelvori::tr("ux.notizen_248", "Notizen"), _notes, nullptr, fields));

    _saveButton = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled, fields);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    // The task is started and let go; it carries on by itself after the click handler returns.
    connect(_saveButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _save(); });
    f->addSpacing(6);
    f->addWidget(_saveButton);
    col->addStretch(1);

    // Comes last because _showNotFound looks for the finished "formFields" widget. The inputs
    // exist even for a missing race, so the accessors keep working.
    if (_raceId && !held) _showNotFound();
}

// Makes the input, registers it in _lines and hands the captioned row back through `row`; the
// caller still has to place it. Only the name gets an error line here.
QLineEdit* RaceFormScreen::_line(const std::string& key, const QString& label, QWidget* parent, QWidget** row) {
    auto* line = new QLineEdit(openText(_r, key), parent);
    line->setObjectName(qs("input_" + key));
    _lines[key] = line;
    QLabel* error = nullptr;
    if (key == "name") {
        error = new QLabel(parent);
        error->setObjectName(QStringLiteral("error_name"));
        error->setProperty("error", true);
        error->hide();
        _errors[key] = error;
    }
    *row = labelled(label, line, error, parent);
    return line;
}

// Makes a read-only input that changes through its picker. For a day, the "day" property holds the
// value to be saved and the text is for display; for a time, the text itself is the value.
QLineEdit* RaceFormScreen::_picker(const std::string& key, const QString& label, bool time, QWidget* parent, QWidget** row) {
    auto* line = new QLineEdit(openText(_r, key), parent);
    // A day is kept as stored and shown in the member's form.
    if (!time) {
        // The stored text has to go into the property before the next line overwrites it with the
        // display form.
        line->setProperty("day", line->text());
        line->setText(showDay(line->text().toStdString()));
    }
    line->setObjectName(qs("input_" + key));
    line->setReadOnly(true);
    line->setCursor(Qt::PointingHandCursor);
    _lines[key] = line;
    // Shared by a tap on the input and by the button beside it. It runs long after this method has
    // returned, so the key is captured as a copy.
    auto open = [this, key, time] {
        if (time) [[maybe_unused]] auto t = _pickTime();
        else [[maybe_unused]] auto t = _pickDate(key);
    };
    line->installEventFilter(new raceui::Tap(line, open));
    auto* button = new QToolButton(parent);
    button->setObjectName(qs("pick_" + key));
    button->setAutoRaise(true);
    button->setText(time ? QStringLiteral("🕘") : QStringLiteral("📅"));
    connect(button, &QToolButton::clicked, this, open);
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(line, 1);
    h->addWidget(button);
    QLabel* error = nullptr;
    if (key == "startDate") {
        error = new QLabel(parent);
        error->setObjectName(QStringLiteral("error_startDate"));
        error->setProperty("error", true);
        error->hide();
        _errors[key] = error;
    }
    *row = labelled(label, box, error, parent);
    return line;
}

bool RaceFormScreen::_manager() const { return _repo && isManager(_repo->membership().role); }

QString RaceFormScreen::title() const { return _title->text(); }

QLineEdit* RaceFormScreen::input(const std::string& key) const {
    auto it = _lines.find(key);
    return it == _lines.end() ? nullptr : it->second;
}

// Asks whether the label itself was hidden, not whether it is on screen, so the answer is right
// even before the form is shown. A hidden error reads as an empty text.
QString RaceFormScreen::errorText(const std::string& key) const {
    auto it = _errors.find(key);
    return it == _errors.end() || it->second->isHidden() ? QString() : it->second->text();
}

// Measured against this form, so it also holds while the form itself is not shown.
bool RaceFormScreen::countryOtherShown() const { return _otherRow->isVisibleTo(this); }

// Returns the stored values, not the labels. With a model whose items cannot be switched off, all
// of them count as pickable.
QStringList RaceFormScreen::pickableStatuses() const {
    QStringList out;
    auto* model = qobject_cast<QStandardItemModel*>(_status->model());
    for (int i = 0; i < _status->count(); ++i)
        if (!model || model->item(i)->isEnabled()) out << _status->itemData(i).toString();
    return out;
}

void RaceFormScreen::selectCountry(const std::string& code) { selectData(_country, code); }
// Also reaches items that are greyed out, since that blocks only the user's own choice. _save
// therefore checks the status once more.
void RaceFormScreen::selectStatus(const std::string& status) { selectData(_status, status); }
void RaceFormScreen::selectType(const std::string& type) { selectData(_type, type); }

// The save button sits inside the hidden fields and vanishes with them, while the back button in
// the top bar stays.
void RaceFormScreen::_showNotFound() {
    _notFound->show();
    if (auto* fields = _body->findChild<QWidget*>(QStringLiteral("formFields"))) fields->hide();
}

// Goes through both fields without stopping at the first empty one, so both messages appear
// together. A name made only of spaces counts as empty, and a message from an earlier try is
// cleared once its field is filled.
bool RaceFormScreen::_validate() {
    bool ok = true;
    // The keys listed here need an error label in _errors; _line makes the one for the name and
    // _picker the one for the start date.
    for (const char* key : {"name", "startDate"}) {
        const bool empty = _lines[key]->text().trimmed().isEmpty();
        QLabel* error = _errors[key];
        error->setText(empty ? zelvori::tr("man.359", "Pflichtfeld") : QString());
        error->setVisible(empty);
        if (empty) ok = false;
    }
    return ok;
}

// Only the confirm button gives true; cancelling or closing the dialog in another way counts as
// no. The dialog deletes itself on closing, hence the guarded pointer.
QCoro::Task<bool> RaceFormScreen::_confirmFinalized() {
    QPointer<ZelvDialog> d = new ZelvDialog(this);
    d->setObjectName(QStringLiteral("confirmFinalized"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(zelvori::tr("ui.rennen_abgeschlossen_108", "Rennen abgeschlossen"));
    auto* text = new QLabel(zelvori::tr("race.confirm_edit_finalized", "Dieses Rennen ist bereits abgeschlossen. Änderung wirklich vornehmen?"));
    text->setWordWrap(true);
    d->setContent(text);
    auto* no = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    no->setObjectName(QStringLiteral("cancelButton"));
    auto* yes = styledButton(zelvori::tr("ui.andern_109", "Ändern"), kFilled);
    yes->setObjectName(QStringLiteral("confirmButton"));
    connect(no, &QPushButton::clicked, d, &QDialog::reject);
    connect(yes, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(no);
    d->addAction(yes);
    const int result = co_await ZelvDialog::openAndWait(d);
    co_return result == QDialog::Accepted;
}

QCoro::Task<> RaceFormScreen::_save() {
    // _saving is set only while the question about a finished race is open. It keeps a second
    // click from opening another one.
    if (_saving || !_repo) co_return;
    if (!_manager()) {
        showToast(this, zelvori::tr("race.no_right", "Nur Admin und Kennelmanager dürfen Rennen anlegen, ändern und entfernen."),
                  kDefaultBarMs);
        co_return;
    }
    if (!_validate()) co_return;
    QPointer<RaceFormScreen> self(this);
    const Doc* current = nullptr;
    if (_raceId) {
        current = heldRace(_repo, *_raceId);
        if (!current) {
            _showNotFound();
            co_return;
        }
        // Asks if either the opened copy or the stored race is finished, so a race finished
        // elsewhere in the meantime is caught too.
        if (races::raceFinalized(_r) || races::raceFinalized(*current)) {
            _saving = true;
            const bool yes = co_await _confirmFinalized();
            // Must come before _saving is touched: if the screen was closed during the question,
            // its members are gone.
            if (!self) co_return;
            // Released for a "no" as well, so the member can go on editing and save again.
            _saving = false;
            if (!yes || !_repo) co_return;
            // Decide on the race as it stands now, not as it stood before the question.
            current = heldRace(_repo, *_raceId);
            if (!current) {
                _showNotFound();
                co_return;
            }
        }
    }

    races::RaceFormInput in;
    auto text = [this](const char* key) { return _lines[key]->text().toStdString(); };
    in.name = text("name");
    in.organizer = text("organizer");
    in.website = text("website");
    in.location = text("location");
    in.country = dataOf(_country);
    in.countryOther = text("countryOther");
    // The ISO day comes from the property; the visible text follows the member's date form and is
    // not meant for storing.
    in.startDate = _lines["startDate"]->property("day").toString().toStdString();
    in.startTime = text("startTime");
    in.raceClass = text("class");
    in.category = text("category");
    in.distance = _lines["distance"]->text();
    in.raceType = dataOf(_type);
    in.maxDogs = _lines["maxDogs"]->text();
    in.minDogsFinish = _lines["minDogsFinish"]->text();
    in.bib = text("bib");
    in.regDeadline = _lines["regDeadline"]->property("day").toString().toStdString();
    in.status = dataOf(_status);
    in.notes = _notes->toPlainText().toStdString();

    if (!_raceId) {
        // A new race cannot begin past the start, even if selectStatus chose such a status; it
        // falls back to "Geplant".
        if (!preStart(in.status)) in.status = "Geplant";
        Doc doc = Doc::object();
        doc["by"] = _repo->uid();
        doc["pool"] = Doc::object();
        doc["team"] = races::raceTeamDefault();
        doc["readiness"] = Doc::object();
        const Doc fields = races::raceFormFields(in);
        // The form's fields are laid over the defaults set above, so a key present in both takes
        // the form's value.
        for (auto it = fields.begin(); it != fields.end(); ++it) doc[it.key()] = it.value();
        _repo->add("races", doc);
        emit closed();
        co_return;
    }

    // A copy, because the log entry and the patch below may change the collection that `current`
    // points into. The old status, the snapshot and the started state are likewise read before the
    // first write.
    const Doc race = *current;
    const std::string before = str(race, "status");
    const bool frozen = hasSnapshot(race);
    const bool started = races::raceStarted(race);
    // A race with a snapshot cannot go back before the start. If the form says "Ready", the stored
    // status is kept and no status change is logged.
    if (frozen && preStart(in.status)) in.status = before;
    std::optional<Doc> keep;
    // An untouched distance hands the stored value on as it is, so showing it in another unit and
    // reading it back cannot shift it. If nothing was stored, an empty text is passed instead.
    if (_lines["distance"]->text() == _openDistance) {
        const Doc* stored = field(race, "distance");
        keep = stored ? *stored : Doc("");
    }
    const Doc fields = races::raceFormFields(in, keep);
    const std::string id = *_raceId;
    // Logged only for a real change, with the old and the new status.
    if (in.status != before) races::raceLog(*_repo, id, "status", Doc(before), Doc(in.status));
    _repo->patch("races", id, fields);
    // Takes the snapshot once, when a race first moves past the start, for example from "Geplant"
    // to a status outside the three early ones. It follows the patch and relies on `started` and
    // `frozen` as they were before it.
    if (!started && !preStart(in.status) && !frozen) races::raceFreeze(*_repo, id);
    // The writes above may have led to the screen being closed, so it is checked before the signal
    // is sent.
    if (self) emit closed();
}

// Writes the value and its display together, so the two cannot drift apart. An unknown key is
// ignored.
void RaceFormScreen::setDay(const std::string& key, const QDate& day) {
    const auto it = _lines.find(key);
    if (it == _lines.end()) return;
    it->second->setProperty("day", day.toString(Qt::ISODate));
    it->second->setText(showDay(day));
}

// The key is taken by value because it is needed after the wait, when a caller's string might no
// longer exist.
QCoro::Task<> RaceFormScreen::_pickDate(std::string key) {
    QPointer<RaceFormScreen> self(this);
    QDate start = QDate::fromString(_lines[key]->property("day").toString(), Qt::ISODate);
    // An empty or unreadable day opens the calendar at today.
    if (!start.isValid()) start = zelvori::now().date();
    const auto picked = co_await crud::pickDate(this, start);
    // Nothing changes if the member cancelled or the screen was closed in the meantime.
    if (!self || !picked) co_return;
    setDay(key, *picked);
}

QCoro::Task<> RaceFormScreen::_pickTime() {
    QPointer<RaceFormScreen> self(this);
    const auto picked = co_await crud::pickTime(this, crud::pickerStart(_lines["startTime"]->text()));
    if (!self || !picked) co_return;
    // Hours and minutes are written with two digits each, so five past nine becomes "09:05". This
    // text is also what _save stores.
    _lines["startTime"]->setText(picked->toString(QStringLiteral("HH:mm")));
}

}  // namespace zelvori::screens
