/*
 * Edits one pen or makes a new one. The constructor copies the stored document into members,
 * builds the fields and then fills the dog list. Ticks, places and the colour change only those
 * members while the form is open; the dog rows are rebuilt at each change of the search text, so
 * the members and not the rows carry the choice. Saving turns the members and the two text fields
 * into a document, adds or patches it, and emits closed, which the back button emits too.
 */
#include "screens/kennel/kennel_form.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "kennel/kennel.h"
#include "screens/common/patch_guard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace zelvori::screens {

namespace {

std::vector<std::string> idsOf(const Doc& pen) {
    std::vector<std::string> out;
    for (const auto& v : list(pen, "dogIds")) out.push_back(asText(v));
    return out;
}

QLabel* heading(const QString& t, QWidget* parent, int px = 15) {
    auto* l = new QLabel(t, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(px);
    l->setFont(f);
    return l;
}

}  // namespace

// An id with no stored pen leaves _orig null; the form then opens as for a new kennel, and _save
// adds a document instead of patching.
KennelForm::KennelForm(DogRepository& repo, Role role, std::optional<std::string> penId, QWidget* parent)
    : QWidget(parent), _repo(repo), _role(role), _penId(std::move(penId)) {
    setObjectName(QStringLiteral("kennelForm"));
    const auto& pens = _repo.collection("pens");
    const Doc* pen = nullptr;
    if (_penId)
        if (auto it = pens.find(*_penId); it != pens.end()) pen = &it->second;
    if (pen) {
        // The pen as it stood on opening, kept as a copy because _save compares against it to find
        // what changed here.
        _orig = *pen;
        _color = kennel::kennelColorKey(*pen);
        _selected = idsOf(*pen);
        const Doc& boxes = object(*pen, "boxes");
        for (auto it = boxes.begin(); it != boxes.end(); ++it) _places[it.key()] = qs(asText(it.value()));
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &KennelForm::closed);
    _title = heading(pen ? zelvori::tr("man.357", "Kennel bearbeiten") : zelvori::tr("section.new_kennel", "Neuer Kennel"), bar, 20);
    _saveButton = styledButton(zelvori::tr("btn.save_kennel", "Kennel speichern"), kTextButton, bar);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    _saveButton->setIcon(zelvIcon("check", ZelvColors::of(this).accent, 18));
    // _save checks the role again, so this is not the only guard.
    _saveButton->setEnabled(isManager(_role));
    connect(_saveButton, &QPushButton::clicked, this, &KennelForm::_save);
    barRow->addWidget(back);
    barRow->addWidget(_title, 1);
    barRow->addWidget(_saveButton);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(8);
    col->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    col->addWidget(new QLabel(zelvori::tr("field.name", "Name"), body));
    _name = new QLineEdit(pen ? qs(textOf(*pen, "name")) : QString(), body);
    _name->setObjectName(QStringLiteral("penName"));
    _name->setPlaceholderText(zelvori::tr("ph.kennel_name", "z. B. Kennel Nord"));
    col->addWidget(_name);
    col->addWidget(new QLabel(zelvori::tr("br.notes", "Notizen"), body));
    _notes = new QLineEdit(pen ? qs(textOf(*pen, "notes")) : QString(), body);
    _notes->setObjectName(QStringLiteral("penNotes"));
    _notes->setPlaceholderText(zelvori::tr("ph.kennel_notes", "z. B. Lage, Besonderheiten"));
    col->addWidget(_notes);

    col->addSpacing(6);
    col->addWidget(heading(zelvori::tr("kennel.color", "Farbe (freiwillig)"), body));
    auto* colors = new QHBoxLayout;
    colors->setSpacing(8);
    _noColor = styledButton(zelvori::tr("kennel.color_none", "Keine"), kChip, body);
    _noColor->setObjectName(QStringLiteral("colorNone"));
    _noColor->setCheckable(true);
    // The empty key stands for no colour and is saved as an empty text.
    connect(_noColor, &QPushButton::clicked, this, [this] { chooseColor({}); });
    colors->addWidget(_noColor);
    for (const auto& c : kennel::penColors()) {
        auto* swatch = new QPushButton(body);
        swatch->setObjectName(qs(std::string("color_") + c.key));
        swatch->setFixedSize(34, 34);
        swatch->setCursor(Qt::PointingHandCursor);
        const std::string key = c.key;
        connect(swatch, &QPushButton::clicked, this, [this, key] { chooseColor(key); });
        _swatches[key] = swatch;
        colors->addWidget(swatch);
    }
    colors->addStretch();
    col->addLayout(colors);

    col->addSpacing(6);
    _count = heading(QString(), body);
    _count->setObjectName(QStringLiteral("dogCount"));
    col->addWidget(_count);
    _search = new QLineEdit(body);
    _search->setObjectName(QStringLiteral("dogSearch"));
    _search->setPlaceholderText(zelvori::tr("ui.hund_suchen_12", "Hund suchen"));
    _search->addAction(zelvIcon("search", ZelvColors::of(this).muted, 16), QLineEdit::LeadingPosition);
    connect(_search, &QLineEdit::textChanged, this, &KennelForm::_rebuildDogs);
    col->addWidget(_search);
    _dogBox = new QWidget(body);
    _dogLayout = new QVBoxLayout(_dogBox);
    _dogLayout->setContentsMargins(0, 0, 0, 0);
    _dogLayout->setSpacing(2);
    col->addWidget(_dogBox);
    col->addStretch();

    // These three read the widgets made above, so they have to run last.
    _updateColors();
    _updateCount();
    _rebuildDogs();
}

QString KennelForm::title() const { return _title->text(); }
QString KennelForm::countText() const { return _count->text(); }

void KennelForm::chooseColor(const std::string& key) {
    _color = key;
    _updateColors();
}

void KennelForm::_updateColors() {
    // The button is checkable, so a click flips it before chooseColor runs. Setting it from _color
    // puts the check back when "none" is clicked while already chosen.
    _noColor->setChecked(_color.empty());
    for (const auto& [key, swatch] : _swatches) {
        // A key without a colour value falls back to opaque black.
        const QColor c = QColor::fromRgba(kennel::penColorArgb(key).value_or(0xFF000000));
        const bool on = key == _color;
        // A drawn check in a colour that stands out on the swatch, and a ring
        // in the text colour: the house button padding left no room for a
        // text mark, and a white ring vanished on the light theme.
        const QColor mark = c.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
        swatch->setText(QString());
        swatch->setIcon(on ? zelvIcon("check", mark, 22) : QIcon());
        swatch->setIconSize(QSize(22, 22));
        swatch->setProperty("chosen", on);
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 12px; padding: 0;"
                                             " border: %2; }")
                                  .arg(c.name(), on ? QStringLiteral("3px solid ") + ZelvColors::of(this).text.name()
                                                    : QStringLiteral("1px solid ") + ZelvColors::of(this).border.name()));
    }
}

// Counts _selected, not the visible ticks: with two dogs chosen and one of them hidden by the
// search, it still says 2.
void KennelForm::_updateCount() {
    _count->setText(zelvori::tr("ux.hunde_in_diesem_kennel_ausge_43", "Hunde in diesem Kennel · {p1} ausgewählt",
                                Doc{{"p1", static_cast<long long>(_selected.size())}}));
}

void KennelForm::_rebuildDogs() {
    clearLayout(_dogLayout);
    // The map points at the fields of the rows just cleared, so it has to be emptied along with
    // them.
    _placeFields.clear();
    _offered.clear();

    // Dogs that belong to other pens are not offered. The pen being edited is left out of this, or
    // its own dogs would vanish from the list: editing p1 with d1 while p2 holds d2 offers d1 but
    // not d2. For a new kennel the dogs of every pen count as taken.
    std::set<std::string> taken;
    for (const auto& [id, pen] : _repo.collection("pens"))
        if (!_penId || id != *_penId)
            for (const auto& dogId : idsOf(pen)) taken.insert(dogId);
    const QString search = _search->text().trimmed().toLower();
    for (const auto& [id, dog] : _repo.sorted()) {
        if (taken.count(id) || kennel::dogIsOut(dog)) continue;
        const QString name = qs(textOf(dog, "name"));
        if (!search.isEmpty() && !name.toLower().contains(search)) continue;
        _offered.push_back(id);

        auto* row = new QWidget(_dogBox);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* tick = new QCheckBox(name, row);
        tick->setObjectName(qs("tick_" + id));
        // Set before the toggled handler is connected, so restoring a tick on a rebuild does not
        // run it.
        tick->setChecked(std::find(_selected.begin(), _selected.end(), id) != _selected.end());
        // Looking up a dog without a place adds an empty entry to _places; _save skips empty
        // places, so nothing of it is stored.
        auto* place = new QLineEdit(_places[id], row);
        place->setObjectName(qs("place_" + id));
        place->setPlaceholderText(zelvori::tr("kennel.box_ph", "Platz (optional)"));
        place->setMaximumWidth(160);
        place->setVisible(tick->isChecked());
        connect(place, &QLineEdit::textChanged, this, [this, id](const QString& t) { _places[id] = t; });
        // Unticking hides the place but keeps its text in _places, so ticking the dog again brings
        // it back. The look-up before adding keeps a dog from being listed twice.
        connect(tick, &QCheckBox::toggled, this, [this, id, place](bool on) {
            auto it = std::find(_selected.begin(), _selected.end(), id);
            if (on && it == _selected.end()) _selected.push_back(id);
            if (!on && it != _selected.end()) _selected.erase(it);
            place->setVisible(on);
            _updateCount();
        });
        _placeFields[id] = place;
        h->addWidget(tick, 1);
        h->addWidget(place);
        _dogLayout->addWidget(row);
    }
    // Also reached when the search text matches none of the free dogs.
    if (_offered.empty()) {
        auto* none = new QLabel(zelvori::tr("ui.keine_freien_hunde_72", "Keine freien Hunde."), _dogBox);
        none->setObjectName(QStringLiteral("noFreeDogs"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
        _dogLayout->addWidget(none);
    }
}

// Goes through the checkbox, so its handler updates the selection and the count. A dog without a
// row, such as one filtered out by the search, is left unchanged.
void KennelForm::setTicked(const std::string& dogId, bool on) {
    if (auto* tick = findChild<QCheckBox*>(qs("tick_" + dogId))) tick->setChecked(on);
}

QLineEdit* KennelForm::placeField(const std::string& dogId) const {
    auto it = _placeFields.find(dogId);
    // isHidden tells whether the field itself was hidden, so this also works before the form is
    // shown, when isVisible would be false for each field.
    return it == _placeFields.end() || it->second->isHidden() ? nullptr : it->second;
}

void KennelForm::_save() {
    if (!isManager(_role)) {
        showToast(this, zelvori::tr("kennel.no_right", "Nur Admin und Kennelmanager dürfen Kennel bearbeiten."));
        return;
    }
    const QString name = _name->text().trimmed();
    // Without a name nothing is written and closed is not emitted, so the form stays open with its
    // entries.
    if (name.isEmpty()) return;
    // Made as an empty object and an empty array, so a kennel without dogs stores {} and [] and
    // not null.
    Doc boxes = Doc::object();
    Doc ids = Doc::array();
    // Only ticked dogs are written. With d1 at " A3 " and d2 without a place, dogIds becomes [d1,
    // d2] and boxes {d1: "A3"}; a place typed for a dog since unticked is dropped.
    for (const auto& id : _selected) {
        ids.push_back(id);
        auto it = _places.find(id);
        const QString place = it == _places.end() ? QString() : it->second.trimmed();
        if (!place.isEmpty()) boxes[id] = place.toStdString();
    }
    Doc fields = Doc::object();
    fields["name"] = name.toStdString();
    fields["notes"] = _notes->text().trimmed().toStdString();
    fields["dogIds"] = ids;
    fields["boxes"] = boxes;
    fields["color"] = _color;

    if (!_penId || _orig.is_null()) {
        fields["by"] = _repo.uid();
        _repo.add("pens", fields);
    } else {
        // Only what this form changed, so a change made elsewhere meanwhile to
        // another key of the pen stays.
        Doc changed = Doc::object();
        // Compares whole top-level values. New notes alone give a patch with just that key, while
        // unticking and reticking d1 turns [d1, d2] into [d2, d1], which counts as a change. A key
        // the stored pen lacks is written as well, even if empty.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const Doc* before = field(_orig, it.key());
            if (!before || *before != it.value()) changed[it.key()] = it.value();
        }
        // With no difference nothing is written, and the form still closes.
        if (!changed.empty()) patchIfStored(this, _repo, "pens", *_penId, changed);
    }
    emit closed();
}

}  // namespace zelvori::screens
