/*
 * Builds the page for one dog from the field catalogue and writes the result back to the
 * repository. Dates, choices, switches and the photo go through setValue into the working copy _d,
 * and _refresh then redraws the page from it; typed text stays in its widgets until _buildDoc
 * reads it. Once all inputs exist, the constructor takes a baseline with the same _buildDoc and
 * _readParents that _save runs later. _save checks the input, compares the form with that baseline
 * and lays only the differences over the dog as the repository holds it at that moment. It then
 * emits saved and, if the page still exists, closed.
 */
#include "screens/dogs/dog_form.h"

#include "core/ids.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_filter.h"
#include "dogs/dog_photo.h"
#include "pedigree/pedigree.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/dogs/photo_picker.h"
#include "training/out_dog_refs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <set>

namespace zelvori::screens {

namespace {

const char* const kSides[] = {"sire", "dam"};

// The "kg" suffix is what marks a number as a weight. Such a field is shown in the user's weight
// unit and converted back by _buildDoc, while other numbers are stored as typed.
bool isWeightField(const dogs::FieldSpec& f) { return f.kind == dogs::FieldKind::number && f.suffix && *f.suffix == "kg"; }

// The kinds whose value lives in a text widget and not in _d. _buildDoc has to fetch these through
// _controllerText; the other kinds are already current in its copy of _d.
bool hasController(const dogs::FieldSpec& f) {
    return f.kind == dogs::FieldKind::text || f.kind == dogs::FieldKind::multiline || f.kind == dogs::FieldKind::number;
}

// A missing key reads as empty text, so callers can test for "not set" without looking at the key
// first.
std::string valueText(const Doc& d, const std::string& key) {
    const Doc* v = field(d, key);
    return v ? asText(*v) : std::string();
}

// The first text an input shows for a stored value.
QString initText(const dogs::FieldSpec& f, const Doc& d) {
    const Doc* v = field(d, f.key);
    if (!v || v->is_null()) return {};
    // Must come before the plain number case, since a weight needs converting to the display unit.
    if (isWeightField(f)) return units::unitN("weight", *v);
    if (v->is_number_float()) {
        const double x = v->get<double>();
        // A whole number stored as a float is shown without decimals, so 12.0 appears as "12",
        // while 12.5 falls through to asText. The bound keeps the cast within long long and within
        // the range where a double holds whole numbers exactly.
        if (std::isfinite(x) && x == std::floor(x) && std::abs(x) < 1e15) return QString::number(static_cast<long long>(x));
    }
    return qs(asText(*v));
}

QLabel* heading(const QString& text, QWidget* parent, int pixelSize = 16) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // The colour is written into the style sheet when the label is built, so a later change of
    // theme does not reach labels that already exist.
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).muted.name()));
    return l;
}

// Starts hidden so that an untouched form shows no errors; _validateInputs fills and shows it.
QLabel* errorLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).danger.name()));
    l->setVisible(false);
    return l;
}

// Runs `fn` when the watched widget is clicked.
class ClickFilter : public QObject {
public:
    // The filter becomes a child of `parent`, which ties its lifetime to the widget it serves.
    ClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), _fn(std::move(fn)) {}
    // Acts on the release of any mouse button and swallows that event, so the watched widget does
    // not handle it too. All other events pass through.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            _fn();
            return true;
        }
        return false;
    }

private:
    std::function<void()> _fn;
};

// The flat keys the form uses for its parent inputs. They may sit in _d while the page is open,
// but _save strips them before a document is stored.
const std::vector<std::string>& parentFormKeys() {
    static const std::vector<std::string> keys{"sireMode", "sireDogId", "sireName", "sireKennel", "sireReg",
                                               "damMode",  "damDogId",  "damName",  "damKennel",  "damReg"};
    return keys;
}

// Covers both spellings of a parent: for the sire these are the stored keys "sire", "sireId" and
// "sireExt" and the form's flat keys such as "sireMode". mergeChanges leaves all of them out of
// its general pass and treats each parent as a unit.
bool isParentKey(const std::string& key) {
    for (const char* side : kSides) {
        const std::string s(side);
        if (key == s || key == s + "Id" || key == s + "Ext") return true;
    }
    const auto& form = parentFormKeys();
    return std::find(form.begin(), form.end(), key) != form.end();
}

// Two missing keys count as equal, while a key found on one side only counts as a change. That is
// how an added or a removed value is noticed.
bool sameValue(const Doc& a, const Doc& b, const std::string& key) {
    const Doc* x = field(a, key);
    const Doc* y = field(b, key);
    if (!x || !y) return !x && !y;
    return *x == *y;
}

// The dog as stored now with only the keys the user changed in the form taken
// over, so changes made elsewhere while the page was open (a weight from the
// quick card, a vet flag) survive the save.
Doc mergeChanges(const Doc& current, const Doc& edited, const Doc& baseline, const Doc& parents,
                 const std::optional<Doc>& baselineParents) {
    // Starts from the current document, so keys the form knows nothing about are kept.
    Doc out = current.is_object() ? current : Doc::object();
    // Collects the keys of both documents once each. The baseline has to be included because a
    // value the user cleared exists only there and would otherwise never be erased.
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const Doc* d : {&edited, &baseline})
        for (auto it = d->begin(); it != d->end(); ++it)
            if (seen.insert(it.key()).second) keys.push_back(it.key());
    for (const auto& key : keys) {
        // Both documents come from _buildDoc, so its rounding and clean-up apply to each side
        // alike and do not count as a change. If the weight was 30 at opening and still is in the
        // form, a 31 stored meanwhile stays.
        if (isParentKey(key) || sameValue(edited, baseline, key)) continue;
        if (const Doc* v = field(edited, key)) out[key] = *v;
        else out.erase(key);
    }
    for (const char* side : kSides) {
        const std::string s(side);
        const std::vector<std::string> own{s, s + "Id", s + "Ext"};
        // Without a readable baseline there is nothing to compare with, so the parent counts as
        // changed and the form's reading is written.
        bool changed = !baselineParents;
        for (const auto& k : own)
            if (baselineParents && !sameValue(parents, *baselineParents, k)) changed = true;
        // A document that lacks one of the three stored keys is rewritten even when the user left
        // the parent alone. If all three exist and nothing changed, the stored parent stays,
        // including one set elsewhere meanwhile.
        const bool normalised = out.contains(s + "Id") && out.contains(s + "Ext") && out.contains(s);
        if (!changed && normalised) continue;
        // The three keys are replaced together so that they cannot contradict each other. A part
        // the form did not deliver is written as null and not left out, which also makes the
        // document pass the normalised test next time.
        for (const auto& k : own) out[k] = parents.contains(k) ? parents[k] : Doc();
        // Older documents kept the parent in flat keys; the form writes the new form only.
        for (const char* old : {"Name", "Kennel", "Reg", "DogId", "Mode"}) out.erase(s + old);
    }
    return out;
}


}  // namespace

DogFormScreen::DogFormScreen(DogRepository& repo, Role role, std::optional<std::string> dogId, QWidget* parent)
    : QWidget(parent), _repo(repo), _role(role), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("dogForm"));
    // Points into the repository and stays null for a new dog or an id that is not found. It is
    // used only within the constructor; _stored and _d are copies, so later repository changes do
    // not reach them.
    const Doc* stored = nullptr;
    if (_dogId) {
        auto it = _repo.dogs().find(*_dogId);
        if (it != _repo.dogs().end()) stored = &it->second;
    }
    _stored = stored ? *stored : Doc();
    // A new dog starts with the status "Aktiv". An existing one starts with its whole document, so
    // keys without an input are carried along too.
    _d = stored && stored->is_object() ? *stored : Doc{{"status", "Aktiv"}};
    // Whatever shape the stored parents have, the form works on the flat Mode and DogId keys. This
    // must happen before _parent runs, which reads both from _d to preselect its inputs.
    for (const char* side : kSides) {
        const auto p = pedigree::parentInputOf(_repo.dogs(), stored, side);
        const std::string s(side);
        _d[s + "Mode"] = p.kind;
        _d[s + "DogId"] = p.dogId;
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: the title and the save action.
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    // Leaving by the back arrow discards the working copy.
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &DogFormScreen::closed);
    barRow->addWidget(back);
    _title = heading(_dogId ? zelvori::tr("dog.form_edit", "Hund bearbeiten") : zelvori::tr("dog.form_new", "Neuer Hund"), bar, 20);
    _title->setObjectName(QStringLiteral("pageTitle"));
    _saveButton = styledButton(zelvori::tr("btn.save", "Speichern"), kTextButton, bar);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    _saveButton->setIcon(zelvIcon("check", ZelvColors::of(this).accent, 18));
    // The button is only the visible half of the rule: _save checks the role again, as it can also
    // be called directly.
    _saveButton->setEnabled(isManager(_role));
    barRow->addWidget(_title, 1);
    barRow->addWidget(_saveButton);
    outer->addWidget(bar);
    connect(_saveButton, &QPushButton::clicked, this, [this] {
        // A QCoro task starts running at once and goes on after the task object is dropped, so the
        // click handler need not wait for it. The same holds for the other places that discard a
        // task.
        auto task = _save();
        Q_UNUSED(task);
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget;
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(16, 8, 16, 24);
    auto* body = new QWidget(canvas);
    body->setMaximumWidth(720);
    centre->addStretch();
    // The large stretch factor gives the body nearly all the width until it reaches its maximum of
    // 720; beyond that the two outer stretches share the rest and keep it centred.
    centre->addWidget(body, 100);
    centre->addStretch();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->setAlignment(Qt::AlignTop);
    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);

    col->addWidget(_photoRow(body));
    const auto sections = dogs::dogSections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        col->addSpacing(6);
        col->addWidget(heading(sections[i].title, body));
        for (const auto& f : sections[i].fields) col->addWidget(_field(f, body));
        // The parents follow the third section. This call also fills _sides, which _readParents
        // accesses with at(), so both sides must be built before the baseline is taken below.
        if (i == 2) {
            col->addSpacing(6);
            col->addWidget(heading(zelvori::tr("ui.abstammung_22", "Abstammung"), body));
            col->addWidget(_parent("sire", zelvori::tr("field.sire", "Vater"), body));
            col->addSpacing(12);
            col->addWidget(_parent("dam", zelvori::tr("field.dam", "Mutter"), body));
        }
    }
    col->addStretch();

    // Taken after all inputs are built, because _buildDoc and _readParents read the widgets, and
    // before the user can edit anything. Taken any later, early edits would be part of the
    // baseline and mergeChanges would drop them.
    _baseline = _buildDoc();
    auto parents = _readParents(_baseline);
    // Parents that do not read or validate at opening leave the baseline empty, which makes
    // mergeChanges write both parents on the next successful save.
    if (!parents.error) _baselineParents = parents.fields;
    _refresh();
}

QWidget* DogFormScreen::_photoRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    _avatar = new DogAvatar(_d, 36, row);
    _photoButton = styledButton(QString(), kOutlined, row);
    _photoButton->setObjectName(QStringLiteral("photoButton"));
    _photoDelete = new QToolButton(row);
    _photoDelete->setObjectName(QStringLiteral("photoDelete"));
    _photoDelete->setIcon(zelvIcon("delete", ZelvColors::of(this).danger, 18));
    _photoDelete->setAutoRaise(true);
    h->addWidget(_avatar);
    h->addWidget(_photoButton);
    h->addWidget(_photoDelete);
    h->addStretch();
    connect(_photoButton, &QPushButton::clicked, this, [this] {
        auto task = _pickPhoto();
        Q_UNUSED(task);
    });
    // Null removes the key from the working copy; the stored photo stays until the form is saved.
    connect(_photoDelete, &QToolButton::clicked, this, [this] { setValue("photo", Doc()); });
    return row;
}

QWidget* DogFormScreen::_field(const dogs::FieldSpec& f, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(qs("row_" + f.key));
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    _rows[f.key] = row;
    // A copy for the lambdas below: `f` belongs to the constructor's local list of sections and is
    // gone by the time they run.
    const std::string key = f.key;

    switch (f.kind) {
    case dogs::FieldKind::text:
    case dogs::FieldKind::number: {
        v->addWidget(fieldLabel(f.label, row));
        auto* line = new QLineEdit(initText(f, _d), row);
        line->setObjectName(qs("input_" + key));
        if (f.hint) line->setPlaceholderText(*f.hint);
        _lines[key] = line;
        if (f.kind == dogs::FieldKind::number) {
            line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            auto* h = new QHBoxLayout;
            h->addWidget(line, 1);
            const QString suffix = isWeightField(f) ? units::unitLabel("weight") : f.suffix.value_or(QString());
            if (!suffix.isEmpty()) h->addWidget(new QLabel(suffix, row));
            v->addLayout(h);
        } else {
            v->addWidget(line);
        }
        // Only the name and the number fields get an error label. _validateInputs walks these
        // labels, so a field without one is not checked there.
        if (key == "name" || f.kind == dogs::FieldKind::number) v->addWidget(_errors[key] = errorLabel(row));
        break;
    }
    case dogs::FieldKind::multiline: {
        v->addWidget(fieldLabel(f.label, row));
        auto* edit = new QPlainTextEdit(initText(f, _d), row);
        edit->setObjectName(qs("input_" + key));
        if (f.hint) edit->setPlaceholderText(*f.hint);
        // Lets Tab move on to the next input instead of inserting a tab character.
        edit->setTabChangesFocus(true);
        fitTextLines(edit, 3);
        edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        _multis[key] = edit;
        v->addWidget(edit);
        break;
    }
    case dogs::FieldKind::date: {
        v->addWidget(fieldLabel(f.label, row));
        auto* h = new QHBoxLayout;
        auto* line = new QLineEdit(row);
        line->setObjectName(qs("input_" + key));
        // The text can only be set by _refresh, which formats the value held in _d. Clicking the
        // line opens the calendar, so no typed date has to be parsed.
        line->setReadOnly(true);
        line->installEventFilter(new ClickFilter(line, [this, key] {
            auto task = _pickDate(key);
            Q_UNUSED(task);
        }));
        auto* button = new QToolButton(row);
        button->setObjectName(qs("dateButton_" + key));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, key] {
            // One button with two jobs: it clears a date that is set and opens the calendar when
            // there is none. _refresh switches its icon by the same test.
            if (!valueText(_d, key).empty()) {
                setValue(key, Doc());
                return;
            }
            auto task = _pickDate(key);
            Q_UNUSED(task);
        });
        _dates[key] = line;
        _dateButtons[key] = button;
        h->addWidget(line, 1);
        h->addWidget(button);
        v->addLayout(h);
        break;
    }
    case dogs::FieldKind::select: {
        v->addWidget(fieldLabel(f.label, row));
        auto* box = new QComboBox(row);
        box->setObjectName(qs("input_" + key));
        for (const auto& option : f.options) {
            QString shown;
            if (f.labels)
                if (const QString* l = dogs::labelFor(*f.labels, option)) shown = *l;
            // An option without a label shows its raw value, and an empty one a dash. The item
            // data keeps the raw option in each case, as that is what gets stored.
            if (shown.isEmpty()) shown = option.empty() ? QStringLiteral("–") : qs(option);
            box->addItem(shown, qs(option));
        }
        // A stored value that is not among the options gives index -1, so the box shows no
        // selection. The value itself stays in _d until the user picks something.
        box->setCurrentIndex(box->findData(qs(valueText(_d, key))));
        // activated fires only for a choice made by the user, not for setCurrentIndex, so _refresh
        // can set the box without coming back here.
        connect(box, &QComboBox::activated, this, [this, box, key](int index) {
            setValue(key, Doc(box->itemData(index).toString().toStdString()));
        });
        _selects[key] = box;
        v->addWidget(box);
        break;
    }
    case dogs::FieldKind::toggle: {
        auto* check = new QCheckBox(f.label, row);
        check->setObjectName(qs("input_" + key));
        const Doc* value = field(_d, key);
        // Set before the signal is connected; otherwise a stored true would call setValue, and
        // with it _refresh, while the page is only half built.
        check->setChecked(value && value->is_boolean() && value->get<bool>());
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) { setValue(key, Doc(on)); });
        _toggles[key] = check;
        v->addWidget(check);
        break;
    }
    }
    return row;
}

QWidget* DogFormScreen::_parent(const std::string& side, const QString& label, QWidget* parent) {
    const std::string wanted = side == "sire" ? "Rüde" : "Hündin";
    // The parent saved at opening. It is exempt from the gender filter below, so a dog whose
    // gender does not match the role still appears as the current choice.
    const std::string savedId =
        _dogId ? pedigree::parentInputOf(_repo.dogs(), _stored.is_object() ? &_stored : nullptr, side).dogId : std::string();
    const std::string self = _dogId.value_or(std::string());

    std::vector<PickItem> items;
    for (const auto& [id, dog] : _repo.sorted()) {
        if (!pedigree::pedCanBeParent(_repo.dogs(), self, id)) continue;
        // A sire must be "Rüde" and a dam "Hündin", unless the dog is the parent already saved.
        if (str(dog, "gender") != wanted && id != savedId) continue;
        QString text = qs(valueText(dog, "name"));
        const std::string birth = valueText(dog, "birth");
        // Adds the year of birth to help tell dogs of the same name apart: a birth of "2019-05-04"
        // gives " (2019)". Texts shorter than four characters are skipped.
        if (birth.size() >= 4) text += QStringLiteral(" (") + qs(birth.substr(0, 4)) + QStringLiteral(")");
        if (str(dog, "status") == "Verstorben") text += QStringLiteral(" ✝");
        items.push_back({id, text, qs(valueText(dog, "chip"))});
    }

    // Read again for the name, kennel and registration texts, since the constructor copied only
    // the mode and the dog id into _d.
    const auto input = pedigree::parentInputOf(_repo.dogs(), _stored.is_object() ? &_stored : nullptr, side);
    // References into a std::map stay valid when the other side is inserted later.
    Side& s = _sides[side];
    auto* box = new QWidget(parent);
    box->setObjectName(qs("parent_" + side));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(fieldLabel(label, box));
    s.mode = new QComboBox(box);
    s.mode->setObjectName(qs(side + "Mode"));
    s.mode->addItem(zelvori::tr("ped.unknown", "Unbekannt"), QStringLiteral("unknown"));
    s.mode->addItem(zelvori::tr("ped.mode.dog", "Hund aus Zelvori wählen"), QStringLiteral("dog"));
    s.mode->addItem(zelvori::tr("ped.mode.ext", "Sonstige / externer Hund"), QStringLiteral("ext"));
    // An unknown or missing mode gives -1 from findData and falls back to the first entry,
    // "unknown".
    s.mode->setCurrentIndex(std::max(0, s.mode->findData(qs(valueText(_d, side + "Mode")))));
    connect(s.mode, &QComboBox::activated, this, [this, side, m = s.mode](int index) {
        setValue(side + "Mode", Doc(m->itemData(index).toString().toStdString()));
    });
    v->addWidget(s.mode);

    const std::string chosen = valueText(_d, side + "DogId");
    // The callback writes to _d directly, so picking a dog runs no _refresh. Clearing the choice
    // stores an empty string and keeps the key, unlike setValue with null.
    s.picker = new SearchPickerField(zelvori::tr("ped.g0", "Hund"), items,
                                     chosen.empty() ? std::nullopt : std::optional<std::string>(chosen),
                                     [this, side](std::optional<std::string> id) { _d[side + "DogId"] = id.value_or(std::string()); },
                                     true, box);
    s.picker->setObjectName(qs(side + "Picker"));
    v->addWidget(s.picker);

    s.extBox = new QWidget(box);
    auto* ev = new QVBoxLayout(s.extBox);
    ev->setContentsMargins(0, 0, 0, 0);
    // Only builds the inputs. Their text is not mirrored into _d; _readParents takes it straight
    // from the widgets. Switching the mode just hides them, so text already typed is still there
    // on switching back.
    auto ext = [&](const QString& text, const std::string& value, const std::string& suffix) {
        ev->addWidget(fieldLabel(text, s.extBox));
        auto* line = new QLineEdit(qs(value), s.extBox);
        line->setObjectName(qs(side + suffix));
        ev->addWidget(line);
        return line;
    };
    s.name = ext(zelvori::tr("ped.ext.name", "Name des Hundes"), input.name, "Name");
    s.kennel = ext(zelvori::tr("br.ext_kennel", "Zwinger-/Kennelname"), input.kennel, "Kennel");
    s.reg = ext(zelvori::tr("br.ext_reg", "Registrierungsnummer / Pedigree-ID (optional)"), input.reg, "Reg");
    v->addWidget(s.extBox);
    return box;
}

// Every change made here redraws the page at once, since one value can decide whether other rows
// are visible.
void DogFormScreen::setValue(const std::string& key, const Doc& value) {
    if (value.is_null()) _d.erase(key);
    else _d[key] = value;
    _refresh();
}

// Copies state one way, from _d to the widgets, and can be repeated at will. It leaves the text
// inputs alone, so what the user has typed survives each redraw.
void DogFormScreen::_refresh() {
    for (const auto& [key, row] : _rows) row->setVisible(dogs::fieldVisible(key, _d));
    for (const auto& [key, line] : _dates) {
        const std::string value = valueText(_d, key);
        line->setText(value.empty() ? QString() : dogs::formatDate(value));
        const ZelvColors& c = ZelvColors::of(this);
        auto* button = _dateButtons[key];
        if (value.empty()) {
            button->setIcon(QIcon());
            button->setText(QStringLiteral("📅"));
        } else {
            button->setText(QString());
            button->setIcon(zelvIcon("close", c.muted, 16));
        }
    }
    for (const auto& [key, box] : _selects) {
        const int index = box->findData(qs(valueText(_d, key)));
        if (box->currentIndex() != index) box->setCurrentIndex(index);
    }
    for (const auto& [key, check] : _toggles) {
        const Doc* v = field(_d, key);
        const bool on = v && v->is_boolean() && v->get<bool>();
        // setChecked emits toggled, which leads back to setValue and here again. The comparison
        // ends that loop, because on the second pass the box already matches _d.
        if (check->isChecked() != on) check->setChecked(on);
    }
    for (const auto& [side, s] : _sides) {
        const std::string mode = valueText(_d, side + "Mode");
        const int index = std::max(0, s.mode->findData(qs(mode)));
        if (s.mode->currentIndex() != index) s.mode->setCurrentIndex(index);
        // At most one of the two is visible: the picker for "dog", the text inputs for "ext", and
        // neither for "unknown".
        s.picker->setVisible(mode == "dog");
        s.extBox->setVisible(mode == "ext");
    }
    const bool hasPhoto = !valueText(_d, "photo").empty();
    _avatar->setDog(_d);
    _photoButton->setText(QStringLiteral("📷 ") + (hasPhoto ? zelvori::tr("dog.photo_change", "Foto ändern")
                                                           : zelvori::tr("dog.photo_pick", "Foto auswählen")));
    _photoDelete->setVisible(hasPhoto);
}

// Returns the text untrimmed, and an empty text for keys that have no text widget. Callers trim it
// themselves.
QString DogFormScreen::_controllerText(const std::string& key) const {
    if (auto it = _lines.find(key); it != _lines.end()) return it->second->text();
    if (auto it = _multis.find(key); it != _multis.end()) return it->second->toPlainText();
    return {};
}

// Goes through all labels without stopping at the first error, so the user sees every problem at
// once and messages that no longer apply are cleared.
bool DogFormScreen::_validateInputs() {
    bool ok = true;
    for (const auto& [key, label] : _errors) {
        QString error;
        const QString t = _controllerText(key).trimmed();
        if (key == "name") {
            if (t.isEmpty()) error = zelvori::tr("man.343", "Name ist erforderlich");
        } else if (!t.isEmpty()) {
            const auto x = readNumber(t.toStdString());
            if (!x || *x < 0) error = zelvori::tr("man.345", "Bitte eine Zahl eingeben");
        }
        label->setText(error);
        label->setVisible(!error.isEmpty());
        if (!error.isEmpty()) ok = false;
    }
    return ok;
}

Doc DogFormScreen::_buildDoc() const {
    // Works on a copy, so a save that is refused later leaves the working copy as it was.
    Doc d = _d;
    // A date of death decides the status: a dog still marked "Aktiv" with such a date is stored as
    // "Verstorben".
    if (!valueText(d, "death").empty()) d["status"] = "Verstorben";
    const Doc* leader = field(d, "leader");
    // Only a true value is kept, so an explicit false and a missing key look the same to the
    // comparison with the baseline.
    if (!(leader && leader->is_boolean() && leader->get<bool>())) d.erase("leader");
    for (const auto& section : dogs::dogSections()) {
        for (const auto& f : section.fields) {
            // Judged by _d, the state the page shows, and not by `d`, whose status may just have
            // been changed above. A field hidden at opening as well is absent from the baseline
            // too, so mergeChanges leaves its stored value; one hidden by an edit is erased.
            if (!dogs::fieldVisible(f.key, _d)) {
                d.erase(f.key);
                continue;
            }
            if (!hasController(f)) {
                // An empty choice is stored as a missing key and not as an empty string.
                if (valueText(d, f.key).empty()) d.erase(f.key);
                continue;
            }
            const QString t = _controllerText(f.key).trimmed();
            if (t.isEmpty()) {
                d.erase(f.key);
            } else if (isWeightField(f)) {
                // The input is in the display unit, the document in kilograms with two decimals. A
                // result of 30.456 becomes 3045.6, is rounded to 3046 and stored as 30.46.
                const auto n = units::_num(t);
                const double kg = n ? units::unitFrom("weight", *n) : 0.0;
                d[f.key] = std::round(kg * 100.0) / 100.0;
            } else if (f.kind == dogs::FieldKind::number) {
                d[f.key] = readNumber(t.toStdString()).value_or(0.0);
            } else {
                d[f.key] = t.toStdString();
            }
        }
    }
    return d;
}

// Collects both parents from two sources, the mode and dog id from _d and the external texts from
// their widgets, and hands all of it over whatever the mode. The pedigree code first reads the
// inputs and then checks them against the dog `d`. On an error `fields` is null, so callers must
// test `error` first.
DogFormScreen::Parents DogFormScreen::_readParents(const Doc& d) const {
    pedigree::ParentInput inputs[2];
    for (int i = 0; i < 2; ++i) {
        const std::string side = kSides[i];
        const Side& s = _sides.at(side);
        const std::string mode = valueText(_d, side + "Mode");
        inputs[i].kind = mode.empty() ? "unknown" : mode;
        inputs[i].dogId = valueText(_d, side + "DogId");
        inputs[i].name = s.name->text().toStdString();
        inputs[i].kennel = s.kennel->text().toStdString();
        inputs[i].reg = s.reg->text().toStdString();
    }
    const std::string self = _dogId.value_or(std::string());
    auto read = pedigree::pedFormRead(_repo.dogs(), self, inputs[0], inputs[1]);
    if (read.error) return {read.error, Doc()};
    if (auto error = pedigree::pedValidateDog(_repo.dogs(), self, d, read.fields)) return {error, Doc()};
    return {std::nullopt, read.fields};
}

// The checks run from cheap to costly, and each refusal returns before anything is stored. Up to
// the remaining-uses dialog nothing is awaited, so the repository cannot change between reading
// the current dog and saving it through events handled in between.
QCoro::Task<> DogFormScreen::_save() {
    // Ignores a second call while the first still waits in the dialog, which would otherwise store
    // a new dog twice.
    if (_saving) co_return;
    if (!isManager(_role)) {
        showToast(this, zelvori::tr("dogf.no_right", "Nur Admin und Kennelmanager dürfen Hunde anlegen und bearbeiten."));
        co_return;
    }
    if (!_validateInputs()) co_return;

    const std::string today = isoDay(now());
    const std::string status = valueText(_d, "status");
    const std::string death = valueText(_d, "death");
    const std::string left = valueText(_d, "leftDate");
    const std::string birth = valueText(_d, "birth");
    // Dates are compared as ISO day strings, whose text order is also their date order:
    // "2024-03-09" sorts before "2024-10-01". Leaving today or on the day of birth is accepted. A
    // death date with another status needs no message, as _buildDoc then sets the status.
    std::optional<QString> problem;
    if (status == "Verstorben" && death.empty())
        problem = zelvori::tr("ux.s058", "Bitte ein Sterbedatum angeben.");
    else if (status == "Abgegeben") {
        if (left.empty()) problem = zelvori::tr("ux.s059", "Bitte ein Abgabedatum angeben.");
        else if (left > today) problem = zelvori::tr("ux.s060", "Das Abgabedatum darf nicht in der Zukunft liegen.");
        else if (!birth.empty() && left < birth) problem = zelvori::tr("ux.s061", "Das Abgabedatum liegt vor dem Geburtsdatum.");
    }
    if (problem) {
        showToast(this, *problem, kDefaultBarMs);
        co_return;
    }

    // Undone only when the parents are refused. After a successful save the page stays locked,
    // because closed follows and it must not save again.
    _saving = true;
    _saveButton->setEnabled(false);
    Doc d = _buildDoc();
    const Parents parents = _readParents(d);
    if (parents.error) {
        _saving = false;
        _saveButton->setEnabled(true);
        showToast(this, *parents.error, kDefaultBarMs);
        co_return;
    }
    // The form's own keys go first, then the parents are added in the shape pedFormRead delivers.
    for (const auto& key : parentFormKeys()) d.erase(key);
    for (auto it = parents.fields.begin(); it != parents.fields.end(); ++it) d[it.key()] = it.value();

    // Looked up afresh and not taken from _stored, so the merge builds on what others may have
    // saved since the page opened.
    const Doc* current = nullptr;
    if (_dogId) {
        auto it = _repo.dogs().find(*_dogId);
        if (it != _repo.dogs().end()) current = &it->second;
    }
    // A dog removed meanwhile is written whole, as the form holds it.
    Doc result = current ? mergeChanges(*current, d, _baseline, parents.fields, _baselineParents) : d;
    if (!current)
        for (const auto& key : parentFormKeys()) result.erase(key);
    // Has to be read before the save, while `current` still describes the old state. A new dog
    // counts as not out, so one entered as already deceased is checked for remaining uses as well.
    const bool wasOut = _dogId ? dogs::isOut(current ? *current : Doc::object()) : false;

    const std::string id = _repo.save(_dogId, result);
    // The page can be destroyed while the dialog is open or by a slot connected to saved. This
    // pointer then turns null, and no member may be touched any more.
    QPointer<DogFormScreen> self(this);
    // Reports remaining uses only on the save that takes the dog out, not on later edits of a dog
    // that was out before.
    if (!wasOut && dogs::isOut(result)) {
        const auto refs = training::outDogRefs(id, _repo.collection("teams"), _repo.collection("trainings"));
        if (!refs.empty()) {
            co_await _showRemainingUses(id, result);
            if (!self) co_return;
        }
    }
    emit saved(qs(id));
    // The owner may already have removed the page in response to saved.
    if (self) emit closed();
}

// Takes its arguments by value because the coroutine still needs them after it suspends, when
// references into the caller might be gone.
QCoro::Task<> DogFormScreen::_showRemainingUses(std::string dogId, Doc dog) {
    const auto refs = training::outDogRefs(dogId, _repo.collection("teams"), _repo.collection("trainings"));
    // Fills the {n} placeholder, so a dog named Rex gives "Rex ist verstorben".
    Doc params = Doc::object();
    params["n"] = valueText(dog, "name");
    const QString title = dogs::isDeceased(dog) ? zelvori::tr("outref.title_dead", "{n} ist verstorben", params)
                                                : zelvori::tr("outref.title_left", "{n} ist abgegeben", params);
    QStringList lines;
    for (const auto& r : refs)
        lines << QStringLiteral("• ") + (r.isPlan ? QStringLiteral("📅") : QStringLiteral("🐕")) + QStringLiteral(" ") + qs(r.label);
    const QString body = zelvori::tr("outref.body", "Dieser Hund steht noch in:") + QStringLiteral("\n") +
                         lines.join(QStringLiteral("\n")) + QStringLiteral("\n\n") +
                         zelvori::tr("outref.hint", "Bitte Aufstellung bzw. Planung anpassen.");

    auto* dialog = new ZelvDialog(this);
    dialog->setObjectName(QStringLiteral("outRefDialog"));
    // The dialog deletes itself on closing, so it must not be used after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(title);
    auto* text = new QLabel(body);
    text->setObjectName(QStringLiteral("outRefBody"));
    text->setWordWrap(true);
    dialog->setContent(text);
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->addAction(ok);
    co_await ZelvDialog::openAndWait(dialog);
}

QCoro::Task<> DogFormScreen::_pickPhoto() {
    // The user may leave the page while the file dialog is open, so it is checked before _d is
    // touched. A pick that neither succeeded nor failed changes nothing and shows no message.
    QPointer<DogFormScreen> self(this);
    const PhotoPick pick = co_await pickPhotoFile(zelvori::tr("dog.photo_pick", "Foto auswählen"));
    if (!self) co_return;
    if (pick.outcome == PhotoPick::picked) setValue("photo", Doc(pick.photo));
    else if (pick.outcome == PhotoPick::failed) showToast(this, dogs::photoErrorText(), kDefaultBarMs);
}

// `key` is taken by value, as it is needed again after the calendar closes.
QCoro::Task<> DogFormScreen::_pickDate(std::string key) {
    QDate start = dayFromIso(valueText(_d, key));
    const QDate today = now().date();
    // With no valid date to start from, the calendar opens at today, or three years back for a
    // birth: on 2025-06-10 that is 2022-06-10.
    if (!start.isValid()) start = key == "birth" ? today.addYears(-3) : today;

    QPointer<DogFormScreen> self(this);
    // The range also allows future days; for the leaving date _save is what refuses them. Closing
    // the calendar without a choice keeps the old value.
    const auto picked = co_await pickCalendarDay(this, start, QDate(1990, 1, 1), QDate(2100, 1, 1));
    if (!self || !picked) co_return;
    setValue(key, Doc(isoDay(*picked)));
}

// This and the lookups below return null for a key or side that has no such input, so callers must
// check before use.
QLineEdit* DogFormScreen::lineInput(const std::string& key) const {
    auto it = _lines.find(key);
    return it == _lines.end() ? nullptr : it->second;
}
QPlainTextEdit* DogFormScreen::multiInput(const std::string& key) const {
    auto it = _multis.find(key);
    return it == _multis.end() ? nullptr : it->second;
}
QComboBox* DogFormScreen::selectInput(const std::string& key) const {
    auto it = _selects.find(key);
    return it == _selects.end() ? nullptr : it->second;
}
QCheckBox* DogFormScreen::toggleInput(const std::string& key) const {
    auto it = _toggles.find(key);
    return it == _toggles.end() ? nullptr : it->second;
}
QLineEdit* DogFormScreen::dateInput(const std::string& key) const {
    auto it = _dates.find(key);
    return it == _dates.end() ? nullptr : it->second;
}
QComboBox* DogFormScreen::parentMode(const std::string& side) const {
    auto it = _sides.find(side);
    return it == _sides.end() ? nullptr : it->second.mode;
}
SearchPickerField* DogFormScreen::parentPicker(const std::string& side) const {
    auto it = _sides.find(side);
    return it == _sides.end() ? nullptr : it->second.picker;
}
QString DogFormScreen::errorText(const std::string& key) const {
    auto it = _errors.find(key);
    // isHidden tells whether the label itself was hidden, whereas isVisible would also be false as
    // long as the page is not on screen. The result is therefore right before the page is shown;
    // fieldShown relies on the same.
    return it == _errors.end() || it->second->isHidden() ? QString() : it->second->text();
}
bool DogFormScreen::fieldShown(const std::string& key) const {
    auto it = _rows.find(key);
    return it != _rows.end() && !it->second->isHidden();
}
QString DogFormScreen::title() const { return _title->text(); }

}  // namespace zelvori::screens
