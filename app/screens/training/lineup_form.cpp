/*
 * Edits one line-up on a working copy: six named slots in a map and a list of pair rows. The
 * graphic and the list are two views of that copy; an edit changes the copy first and then
 * rebuilds the view and the warnings from it, so no widget holds state of its own except the name
 * field. Repository changes only drop the cached levels and queue a rebuild. Taps in the graphic
 * run as a coroutine that waits for sheets, and saving checks the copy before it writes to the
 * repository.
 */
#include "screens/training/lineup_form.h"

#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/patch_guard.h"
#include "screens/training/bottom_sheet.h"
#include "screens/training/lineup_warn.h"
#include "training/slot_pick.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

namespace zelvori::screens {

namespace {

// Puts the new widget into the holder and into the caller's pointer. The old one is hidden at once
// but deleted later, because a rebuild is often started by a signal of a button or field inside
// it, which must survive until its handler returns.
void replaceIn(QVBoxLayout* holder, QWidget*& old, QWidget* now) {
    if (old) {
        old->hide();
        old->deleteLater();
    }
    old = now;
    holder->addWidget(now);
}

QLabel* caption(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
    setTextPixels(l, 12);
    return l;
}

QString sideWord(bool left) {
    return left ? zelvori::tr("slot.left", "links") : zelvori::tr("slot.right", "rechts");
}

QString slotLabel(const QString& name, bool left) { return name + QStringLiteral(" (") + sideWord(left) + QStringLiteral(")"); }

// One row of the choices sheet of a filled slot.
QPushButton* sheetEntry(const char* icon, const QString& text, const QColor& color) {
    auto* b = new QPushButton(zelvIcon(icon, color, 20), text);
    b->setFlat(true);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 6px 8px; color: %1; }").arg(color.name()));
    return b;
}

}  // namespace

// Builds the parts that stay for the form's lifetime: name, mode buttons, save button and the two
// holders. What depends on the dogs is left to _rebuild, which runs last because it needs the mode
// buttons and both holders.
LineupForm::LineupForm(DogRepository& repo, std::optional<std::string> id, const Doc& doc, std::function<void()> onDone,
                       QWidget* parent)
    : QWidget(parent), _repo(&repo), _id(std::move(id)), _onDone(std::move(onDone)) {
    setObjectName(QStringLiteral("lineupForm"));
    // The working copy is read once; later changes of the stored line-up do not reach an open form.
    const auto rows = training::gangRowsFromSlots(object(doc, "slots"));
    // Rows come as lead, swing, pairs, wheel, so the first two and the last fill the named slots.
    // All six keys are set here, which the later lookups with at() depend on.
    _slots = {{"leaderL", rows.front().left}, {"leaderR", rows.front().right}, {"swingL", rows[1].left},
              {"swingR", rows[1].right},     {"wheelL", rows.back().left},    {"wheelR", rows.back().right}};
    // Takes what lies between swing and wheel: of five rows, indexes 2 and 3 become pairs, and of
    // three rows none.
    for (std::size_t i = 2; i + 1 < rows.size(); ++i) _pairs.emplace_back(rows[i].left, rows[i].right);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(caption(zelvori::tr("field.team_name", "Name der Aufstellung")));
    const Doc* n = field(doc, "name");
    // A missing name and a null one both give an empty field.
    _name = new QLineEdit(n && !n->is_null() ? qs(asText(*n)) : QString());
    _name->setObjectName(QStringLiteral("teamName"));
    _name->setPlaceholderText(zelvori::tr("ph.team_name", "z. B. Langstrecke Samstag"));
    col->addWidget(_name);

    const ZelvColors& c = ZelvColors::of(parent);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(6);
    auto* group = new QButtonGroup(this);
    _graphicBtn = styledButton(zelvori::tr("tg.view_graphic", "Grafik"), kChip);
    _graphicBtn->setObjectName(QStringLiteral("modeGraphic"));
    _graphicBtn->setIcon(zelvIcon("tree", c.text, 16));
    _listBtn = styledButton(zelvori::tr("tg.view_list", "Liste"), kChip);
    _listBtn->setObjectName(QStringLiteral("modeList"));
    _listBtn->setIcon(zelvIcon("list", c.text, 16));
    for (auto* b : {_graphicBtn, _listBtn}) {
        b->setCheckable(true);
        group->addButton(b);
        modes->addWidget(b);
    }
    _graphicBtn->setChecked(true);
    modes->addStretch(1);
    connect(_graphicBtn, &QPushButton::clicked, this, [this] { setGraphicMode(true); });
    connect(_listBtn, &QPushButton::clicked, this, [this] { setGraphicMode(false); });
    col->addLayout(modes);

    _bodyHolder = new QVBoxLayout;
    _bodyHolder->setContentsMargins(0, 0, 0, 0);
    col->addLayout(_bodyHolder);

    _saveBtn = styledButton(zelvori::tr("btn.save_lineup", "Aufstellung speichern"), kFilled);
    _saveBtn->setObjectName(QStringLiteral("saveLineup"));
    _saveBtn->setMinimumHeight(48);
    connect(_saveBtn, &QPushButton::clicked, this, [this] { _save(); });
    col->addWidget(_saveBtn);
    // Only an edit of a stored line-up can be cancelled; for a new one _cancel stays null.
    if (_id) {
        _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
        _cancel->setObjectName(QStringLiteral("cancelLineup"));
        connect(_cancel, &QPushButton::clicked, this, [this] {
            // Calls a copy, so the callable outlives the form should the callback destroy it.
            if (auto done = _onDone) done();
        });
        col->addWidget(_cancel);
    }
    _warnHolder = new QVBoxLayout;
    _warnHolder->setContentsMargins(0, 0, 0, 0);
    col->addLayout(_warnHolder);
    col->addStretch(1);

    // Levels may depend on anything in the repository, so all are dropped rather than single dogs.
    // The working copy is left alone.
    connect(&repo, &DogRepository::changed, this, [this] {
        _levels.clear();
        _rebuildSoon();
    });
    _rebuild();
}

// --- the working copy ---

std::vector<std::string> LineupForm::_all() const {
    std::vector<std::string> out;
    for (const char* key : training::kNamedSlots) out.push_back(_slots.at(key));
    for (const auto& [l, r] : _pairs) {
        out.push_back(l);
        out.push_back(r);
    }
    return out;
}

// Gives the row order on which the row numbers of _get and _set rest: 0 is lead, 1 is swing, pairs
// start at 2 and the wheel comes last.
std::vector<training::GangRow> LineupForm::_rows() const {
    std::vector<training::GangRow> rows;
    rows.push_back({"lead", _slots.at("leaderL"), _slots.at("leaderR")});
    rows.push_back({"swing", _slots.at("swingL"), _slots.at("swingR")});
    for (const auto& [l, r] : _pairs) rows.push_back({"team", l, r});
    rows.push_back({"wheel", _slots.at("wheelL"), _slots.at("wheelR")});
    return rows;
}

// The wheel has no fixed number, since it follows the pairs: with two pairs, rows 2 and 3 are
// pairs and row 4 is the wheel. Any other number outside the pairs also ends at the wheel.
std::string LineupForm::_get(int row, bool left) const {
    if (row == 0) return _slots.at(left ? "leaderL" : "leaderR");
    if (row == 1) return _slots.at(left ? "swingL" : "swingR");
    if (row >= 2 && row < 2 + static_cast<int>(_pairs.size())) return left ? _pairs[row - 2].first : _pairs[row - 2].second;
    return _slots.at(left ? "wheelL" : "wheelR");
}

// Uses the same numbering as _get; the two must change together. It only writes the working copy,
// so the caller has to rebuild afterwards.
void LineupForm::_set(int row, bool left, const std::string& id) {
    if (row == 0) _slots[left ? "leaderL" : "leaderR"] = id;
    else if (row == 1) _slots[left ? "swingL" : "swingR"] = id;
    else if (row >= 2 && row < 2 + static_cast<int>(_pairs.size())) (left ? _pairs[row - 2].first : _pairs[row - 2].second) = id;
    else _slots[left ? "wheelL" : "wheelR"] = id;
}

// Asks the repository once per dog and remembers the answer until the repository reports a change.
// A single rebuild may need the same dog's level many times, as every list field asks for its
// choices.
health::Ampel LineupForm::_level(const std::string& id) {
    if (auto it = _levels.find(id); it != _levels.end()) return it->second;
    const health::Ampel level = _repo ? _repo->ampelFor(id, zelvori::now()).level : health::Ampel::green;
    _levels[id] = level;
    return level;
}

// --- building ---

void LineupForm::setGraphicMode(bool on) {
    _graphic = on;
    _moveFrom.reset();
    _rebuild();
}

// Gathers several repository changes of one event loop turn into one rebuild. The timer is bound
// to the form, so it does not fire after the form is gone.
void LineupForm::_rebuildSoon() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] { _rebuild(); });
}

// Replaces the view and the warnings from the working copy. The flag is cleared first, so a change
// arriving from now on can queue another rebuild.
void LineupForm::_rebuild() {
    _rebuildQueued = false;
    if (!_repo) return;
    _graphicBtn->setChecked(_graphic);
    _listBtn->setChecked(!_graphic);
    // These point into the old body. Each part sets only the buttons and views it creates, so the
    // rest must read as null.
    _graphicView = nullptr;
    _cancelMove = nullptr;
    _addPair = nullptr;
    replaceIn(_bodyHolder, _body, _graphic ? _graphicPart() : _listPart());
    // The warnings pointer has its own type and cannot be passed as the QWidget reference
    // replaceIn wants; a local holds the old widget instead.
    QWidget* oldWarn = _warn;
    _warn = new LineupWarnings(*_repo, _all(), false, this);
    replaceIn(_warnHolder, oldWarn, _warn);
}

QWidget* LineupForm::_graphicPart() {
    auto* part = new QWidget;
    auto* col = new QVBoxLayout(part);
    col->setContentsMargins(0, 0, 0, 0);
    // The cancel button exists only while a move waits for its target.
    if (_moveFrom) {
        _cancelMove = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kOutlined);
        _cancelMove->setObjectName(QStringLiteral("cancelMove"));
        connect(_cancelMove, &QPushButton::clicked, this, [this] {
            _moveFrom.reset();
            _rebuild();
        });
        col->addWidget(_cancelMove, 0, Qt::AlignLeft);
    }
    const auto rows = _rows();
    const DocMap& guests = _repo->collection("guests");
    TeamGraphicParams p;
    p.dogs = lineupDogs(*_repo, rows);
    p.rows = rows;
    // The coroutine starts at once and keeps running when its task object is dropped, so nobody
    // has to hold it while a sheet is open.
    p.onTapSlot = [this](int row, bool left) {
        auto run = _tapSlot(row, left);
        Q_UNUSED(run);
    };
    p.onClearSlot = [this](int row, bool left) {
        _set(row, left, {});
        _rebuild();
    };
    p.onAddRow = [this] {
        _pairs.emplace_back();
        _rebuild();
    };
    p.onRemoveRow = [this](int row) {
        // Converts a graphic row to a pair index: row 3 is pair 1. Lead and swing give a negative
        // index and the wheel one past the end, so neither can be removed.
        const int i = row - 2;
        if (i < 0 || i >= static_cast<int>(_pairs.size())) return;
        // The graphic removes empty pairs only, so no dog is lost by this button; the list removes
        // filled ones too.
        if (!_pairs[i].first.empty() || !_pairs[i].second.empty()) return;
        _pairs.erase(_pairs.begin() + i);
        _rebuild();
    };
    p.ringColor = [this, &guests](const std::string& id) -> std::optional<QColor> {
        // Guests have no level and therefore no ring.
        if (guests.count(id)) return std::nullopt;
        return QColor::fromRgba(training::gangAmpelRing(_level(id)));
    };
    p.selected = _moveFrom;
    p.slotSize = 74;
    _graphicView = new TeamGraphic(std::move(p));
    col->addWidget(_graphicView);
    return part;
}

// Builds one captioned field. The setter writes the chosen id to the working copy, which keeps
// this method independent of named slots and pairs.
QWidget* LineupForm::_select(const QString& label, const std::string& value, std::function<void(std::string)> setter,
                             const DocList& sorted) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(caption(label));
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("slotField"));
    combo->setProperty("label", label);
    // Scrolling the form must not change a dog: the wheel reaches the field only once it has focus.
    combo->setFocusPolicy(Qt::StrongFocus);
    // The ids of all slots are passed together with this slot's own value, so that dogs standing
    // elsewhere can be left out while its own dog stays selectable.
    const auto choices = training::lineupSlotChoices(sorted, _repo->collection("guests"), _all(), value,
                                                     [this](const std::string& id) { return _level(id); });
    int shown = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        combo->addItem(choices[i].label, qs(choices[i].id));
        if (choices[i].id == value) shown = static_cast<int>(i);
    }
    // A stored dog that is no longer offered shows "–" and keeps its id until another choice.
    combo->setCurrentIndex(shown);
    // The activated signal reports a choice by the user, even of the entry already shown, and not
    // the index set above. The setter must run before the rebuild, which builds the new fields
    // from the working copy.
    connect(combo, &QComboBox::activated, this, [this, combo, setter = std::move(setter)](int index) {
        setter(combo->itemData(index).toString().toStdString());
        _rebuild();
    });
    col->addWidget(combo);
    return box;
}

QWidget* LineupForm::_listPart() {
    auto* part = new QWidget;
    auto* col = new QVBoxLayout(part);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    // Sorted once and shared by every field of this build.
    const DocList sorted = _repo->sorted();
    auto named = [&](const QString& name, const char* l, const char* r) {
        auto* line = new QHBoxLayout;
        for (const char* key : {l, r}) {
            const std::string k = key;
            // The comparison is of pointers, which is enough because key is a copy of l or r. The
            // setter captures the key as a string of its own.
            line->addWidget(_select(slotLabel(name, key == l), _slots.at(k), [this, k](std::string v) { _slots[k] = std::move(v); },
                                    sorted),
                            1);
        }
        col->addLayout(line);
    };
    named(zelvori::tr("lineup.leader", "Leader"), "leaderL", "leaderR");
    named(zelvori::tr("lineup.swing", "Swing"), "swingL", "swingR");
    // The setters capture the index of the pair, which stays right because adding or removing a
    // pair rebuilds all rows. Labels count from one: pair 0 is "Team-Hund #1".
    for (std::size_t i = 0; i < _pairs.size(); ++i) {
        auto* line = new QHBoxLayout;
        const QString name = zelvori::tr("slot.team_dog", "Team-Hund") + QStringLiteral(" #") + QString::number(i + 1);
        line->addWidget(_select(slotLabel(name, true), _pairs[i].first, [this, i](std::string v) { _pairs[i].first = std::move(v); },
                                sorted),
                        1);
        line->addWidget(_select(slotLabel(name, false), _pairs[i].second,
                                [this, i](std::string v) { _pairs[i].second = std::move(v); }, sorted),
                        1);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("pairClose"));
        close->setAutoRaise(true);
        close->setIcon(zelvIcon("close", ZelvColors::of(this).text, 18));
        close->setToolTip(zelvori::tr("msg.remove", "Entfernen"));
        connect(close, &QToolButton::clicked, this, [this, i] {
            // Removes the pair with any dogs in it; those dogs become free for other slots in the
            // rebuild.
            if (i < _pairs.size()) _pairs.erase(_pairs.begin() + static_cast<long>(i));
            _rebuild();
        });
        line->addWidget(close, 0, Qt::AlignBottom);
        col->addLayout(line);
    }
    _addPair = styledButton(zelvori::tr("btn.add_teamrow", "+ Team-Hund-Reihe"), kTextButton);
    _addPair->setObjectName(QStringLiteral("addPair"));
    connect(_addPair, &QPushButton::clicked, this, [this] {
        _pairs.emplace_back();
        _rebuild();
    });
    col->addWidget(_addPair, 0, Qt::AlignLeft);
    named(zelvori::tr("lineup.wheel", "Wheel"), "wheelL", "wheelR");
    return part;
}

// Searches only the current body, so fields of an earlier build that still wait for deletion are
// not found.
QComboBox* LineupForm::slotField(const QString& label) const {
    if (!_body) return nullptr;
    for (auto* c : _body->findChildren<QComboBox*>(QStringLiteral("slotField")))
        if (c->property("label").toString() == label) return c;
    return nullptr;
}

QStringList LineupForm::slotLabels() const {
    QStringList out;
    if (!_body) return out;
    for (auto* c : _body->findChildren<QComboBox*>(QStringLiteral("slotField"))) out << c->property("label").toString();
    return out;
}

std::vector<QToolButton*> LineupForm::pairCloseButtons() const {
    std::vector<QToolButton*> out;
    if (!_body) return out;
    for (auto* b : _body->findChildren<QToolButton*>(QStringLiteral("pairClose"))) out.push_back(b);
    return out;
}

// --- actions ---

QCoro::Task<> LineupForm::_tapSlot(int row, bool left) {
    // The form can be destroyed while a sheet is open. After each wait this pointer is tested
    // before any member is touched.
    QPointer<LineupForm> self(this);
    const std::string v = _get(row, left);
    if (_moveFrom) {
        // Swap with the source: a filled slot trades dogs, an empty one takes
        // the dog, the source itself only ends the move.
        const SlotRef from = *_moveFrom;
        // Both values are read before either slot is written. With A at the source and B at the
        // target, the source gets B and the target A; for the same slot, both writes put the same
        // dog back.
        const std::string w = _get(from.row, from.left);
        _set(from.row, from.left, v);
        _set(row, left, w);
        _moveFrom.reset();
        _rebuild();
        co_return;
    }
    if (!v.empty()) {
        const ZelvColors& c = ZelvColors::of(this);
        auto* sheet = new BottomSheet(this);
        sheet->setObjectName(QStringLiteral("slotChoices"));
        auto* title = new QLabel(qs(_repo ? _repo->nameOf(v) : v));
        title->setObjectName(QStringLiteral("slotChoicesTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px; padding: 4px 8px;"));
        sheet->body()->addWidget(title);
        // The first string of each entry is the sheet's result, compared below, and also part of
        // the button's object name; the second is the icon.
        const std::pair<const char*, std::pair<const char*, QString>> entries[] = {
            {"replace", {"swap", zelvori::tr("tg.replace", "Austauschen")}},
            {"move", {"move", zelvori::tr("tg.move", "Verschieben")}},
            {"remove", {"person_remove", zelvori::tr("msg.remove", "Entfernen")}},
        };
        for (const auto& [key, look] : entries) {
            auto* b = sheetEntry(look.first, look.second, c.text);
            b->setObjectName(QStringLiteral("slotChoice_") + QLatin1String(key));
            const std::string k = key;
            connect(b, &QPushButton::clicked, sheet, [sheet, k] { sheet->finish(k); });
            sheet->body()->addWidget(b);
        }
        const auto choice = co_await BottomSheet::open(sheet);
        // A dismissed sheet gives no choice and leaves everything as it was.
        if (!self || !choice) co_return;
        if (*choice == "remove") {
            _set(row, left, {});
            _rebuild();
            co_return;
        }
        if (*choice == "move") {
            // Only remembers the source; the next tap takes the branch above. The rebuild then
            // marks the slot and shows the cancel button.
            _moveFrom = SlotRef{row, left};
            _rebuild();
            showToast(this, zelvori::tr("tg.move_hint", "Zielposition antippen"));
            co_return;
        }
    }
    // Reached for an empty slot and for "replace". The repository is tested again, as it may have
    // gone during the wait.
    if (!_repo) co_return;
    // Collected after the wait, so it reflects the current line-up. The slot's own dog is in it as
    // well, so replacing does not offer the same dog again.
    std::set<std::string> taken;
    for (const auto& id : _all())
        if (!id.empty()) taken.insert(id);
    PickDogOptions o;
    o.current = v;
    o.guests = _repo->collection("guests");
    const auto picked = co_await pickDogForSlot(this, _repo.data(), std::move(taken), std::move(o));
    if (!self || !picked) co_return;
    _set(row, left, *picked);
    _rebuild();
}

// Checks role, name and duplicates in that order, and each failure shows a toast and stores
// nothing. A patch that is not carried out also ends here, before the success message and the
// callback.
void LineupForm::_save() {
    if (!_repo) return;
    // Saved line-ups are the managers'; the form is offered to them only.
    if (!isManager(_repo->membership().role)) {
        showToast(this, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        return;
    }
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        showToast(this, zelvori::tr("team.need_name", "Bitte einen Namen für die Aufstellung eingeben."));
        return;
    }
    // Duplicates are looked for in the finished document, so the check covers exactly what would
    // be stored.
    const Doc doc = training::lineupDocument(name.toStdString(), _slots, _pairs);
    if (const auto dups = training::duplicateDogs(training::teamDogIds(doc)); !dups.empty()) {
        QStringList names;
        for (const auto& id : dups) names << qs(_repo->nameOf(id));
        showToast(this, zelvori::tr("team.dup", "Ein Hund ist mehrfach eingesetzt") + QStringLiteral(": ") +
                            names.join(QStringLiteral(", ")));
        return;
    }
    // A patch replaces only name and slots: the weekly goals of the line-up stay.
    if (_id && !patchIfStored(this, *_repo, "teams", *_id, doc)) return;
    if (!_id) _repo->add("teams", doc);
    showToast(this, zelvori::tr("team.saved", "Aufstellung gespeichert"));
    // A new line-up leaves an empty form, ready for the next one; an edit keeps its content.
    if (!_id) {
        _name->clear();
        // Only the values are emptied. The keys must stay, since _all and _rows look them up with
        // at().
        for (auto& [key, value] : _slots) value.clear();
        _pairs.clear();
        _moveFrom.reset();
        _rebuild();
    }
    if (auto done = _onDone) done();
}

}  // namespace zelvori::screens
