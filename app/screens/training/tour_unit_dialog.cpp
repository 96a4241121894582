/*
 * Edits one tour unit in memory and hands it back as a Doc. The constructor reads the initial unit
 * into members and builds the widgets; later edits change the members first and then bring the
 * widgets into line. The dogs' seats come from one of three sources: the line-up stored with the
 * unit, a team just taken over, or the plain list order. Changing the dog list drops the first
 * two, so unit() then seats the dogs by their order. pickTourUnit() opens the dialog and collects
 * unit() when it is accepted.
 */
#include "screens/training/tour_unit_dialog.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "equipment/equipment_model.h"
#include "screens/training/team_graphic.h"
#include "training/plan_edit.h"
#include "training/team_model.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

// An id without an equipment document still gets a label: the item becomes an empty object, its
// type is passed on as null and its name shows as "?". So a chip can be made for equipment that
// has been deleted.
QString eqLabel(const DocMap& equipment, const std::string& id) {
    auto it = equipment.find(id);
    const Doc item = it == equipment.end() ? Doc::object() : it->second;
    const Doc* type = field(item, "type");
    std::string name = textOf(item, "name");
    if (name.empty()) name = "?";
    return equipment::eqEmoji(type ? *type : Doc()) + QStringLiteral(" ") + qs(name);
}

}  // namespace

// The repository is held through a QPointer, so it may go away while the dialog lives; unit(),
// _fillList() and _pickDog() check it for that reason. The choices are taken by value and moved
// into the members.
TourUnitDialog::TourUnitDialog(DogRepository& repo, GuideChoices guides, std::vector<training::EquipChoice> equip,
                               std::set<std::string> notOffered, std::optional<Doc> initial, QWidget* parent)
    : ZelvDialog(parent), _repo(&repo), _guides(std::move(guides)), _notOffered(std::move(notOffered)),
      _initial(std::move(initial)) {
    setObjectName(QStringLiteral("tourUnitDialog"));
    const Doc init = _initial.value_or(Doc::object());
    _type = textOf(init, "type");
    if (_type.empty()) _type = "guest";
    _guide = textOf(init, "guideUid");
    // Without a stored guide the first one offered is taken; with no guides at all it is the
    // user's own uid, so a new unit still names somebody.
    if (_guide.empty()) _guide = _guides.empty() ? repo.uid() : _guides.front().first;
    _dogs = textList(init, "dogIds");
    // Only an object counts as a stored line-up. With anything else _stored stays empty and the
    // seats follow the order of _dogs.
    if (const Doc* s = field(init, "slots"); s && s->is_object()) _stored = *s;
    // One sled can be chosen, so the first id is preselected. With equipIds "a" and "b", _sled is
    // "a" and both still get a chip.
    const auto initEquip = textList(init, "equipIds");
    if (!initEquip.empty()) _sled = initEquip.front();

    // Guest dogs never keep a line-up from being offered.
    const DocMap& guests = repo.collection("guests");
    // A team is offered when none of its own dogs is in _notOffered. With dogs a and b and b not
    // offered, the team drops out, unless b is a guest. A team without dogs passes.
    for (const auto& [id, team] : repo.collection("teams")) {
        bool free = true;
        for (const auto& dog : training::teamDogIds(team))
            if (_notOffered.count(dog) && !guests.count(dog)) free = false;
        if (free) _offeredTeams.push_back(id);
    }
    _chips = std::move(equip);
    // Equipment the unit already uses may be absent from the given choices. It is appended, so the
    // current sled stays visible and can be switched off.
    for (const auto& id : initEquip) {
        const bool listed = std::any_of(_chips.begin(), _chips.end(), [&](const auto& c) { return c.first == id; });
        if (!listed) _chips.emplace_back(id, eqLabel(repo.collection("equipment"), id));
    }

    const bool editing = _initial.has_value();
    setTitle(editing ? zelvori::tr("gt.edit", "Vurizaz bearbeiten") : zelvori::tr("gt.add", "Vurizaz hinzufügen"));
    setScrollable(true);
    setMinimumWidth(420);
    const auto& c = ZelvColors::of(this);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // With one guide or none there is nothing to choose, so neither the type nor the guide box is
    // made. _typeBox, _typeGroup and _guideBox then stay null, which setType() and setGuide()
    // allow for.
    if (_guides.size() > 1) {
        _typeBox = new QWidget(content);
        _typeBox->setObjectName(QStringLiteral("unitType"));
        auto* row = new QHBoxLayout(_typeBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _typeGroup = new QButtonGroup(_typeBox);
        const std::pair<const char*, QString> segments[] = {{"guest", zelvori::tr("gt.guest1", "Gäste-Vurizaz")},
                                                            {"own", zelvori::tr("gt.own", "Eigenes Team")}};
        for (const auto& [key, text] : segments) {
            auto* b = styledButton(text, kOutlined, _typeBox);
            // setType() finds its button by this object name, so the "type_" prefix has to be the
            // same in both places.
            b->setObjectName(QStringLiteral("type_%1").arg(QLatin1String(key)));
            b->setCheckable(true);
            b->setChecked(_type == key);
            _typeGroup->addButton(b);
            const std::string k = key;
            connect(b, &QPushButton::clicked, this, [this, k] { setType(k); });
            row->addWidget(b, 1);
        }
        col->addWidget(_typeBox);

        auto* guideLabel = new QLabel(zelvori::tr("gt.guide", "Guide"), content);
        col->addWidget(guideLabel);
        _guideBox = new QComboBox(content);
        _guideBox->setObjectName(QStringLiteral("unitGuide"));
        _guideBox->setFocusPolicy(Qt::StrongFocus);
        // -1 leaves the box without a selection when the unit's guide is not among the choices.
        // _guide itself keeps the stored uid until the user picks another one.
        int current = -1;
        for (std::size_t i = 0; i < _guides.size(); ++i) {
            const auto& [uid, name] = _guides[i];
            _guideBox->addItem(qs(name.empty() ? uid : name), qs(uid));
            if (uid == _guide) current = static_cast<int>(i);
        }
        _guideBox->setCurrentIndex(current);
        // activated fires for a choice made by the user only, so setCurrentIndex() here and in
        // setGuide() does not come back through this handler.
        connect(_guideBox, &QComboBox::activated, this, [this](int index) {
            // A cleared choice keeps the previous guide.
            if (index >= 0) _guide = _guideBox->itemData(index).toString().toStdString();
        });
        col->addWidget(_guideBox);
    }

    col->addWidget(new QLabel(zelvori::tr("gt.label", "Gast (Name)"), content));
    _label = new QLineEdit(qs(textOf(init, "label")), content);
    _label->setObjectName(QStringLiteral("unitLabel"));
    col->addWidget(_label);
    col->addWidget(new QLabel(zelvori::tr("gt.info", "Infos zum Gast (Kontakt, Erfahrung, Besonderheiten)"), content));
    _info = new QPlainTextEdit(qs(textOf(init, "info")), content);
    _info->setObjectName(QStringLiteral("unitInfo"));
    fitTextLines(_info, 4);
    col->addWidget(_info);

    auto* dogsTitle = new QLabel(zelvori::tr("gt.dogs_title",
                                             "Hunde des Vurizazs – Reihenfolge = Position (vorn Leader, hinten Wheel), je zwei nebeneinander"),
                                 content);
    dogsTitle->setWordWrap(true);
    dogsTitle->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px; color:%1;").arg(c.muted.name()));
    col->addWidget(dogsTitle);

    _list = new QListWidget(content);
    _list->setObjectName(QStringLiteral("unitDogs"));
    _list->setDragDropMode(QAbstractItemView::InternalMove);
    _list->setDefaultDropAction(Qt::MoveAction);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // No scroll bars are needed: _fillList() gives the list the full height of its rows, and the
    // dialog's content scrolls instead.
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMinimumWidth(0);
    // The Ignored width, with a minimum of 0, keeps long dog names from widening the dialog. The
    // Fixed height follows what _fillList() sets.
    _list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A drop moves the row in the model; the dog list follows the rows' order.
    connect(_list->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // _fillList() sets this flag while it rebuilds the rows, so a half-filled list can't
        // overwrite _dogs.
        if (_filling) return;
        std::vector<std::string> order;
        for (int i = 0; i < _list->count(); ++i) order.push_back(_list->item(i)->data(Qt::UserRole).toString().toStdString());
        _dogs = std::move(order);
        // _listChanged() clears the list and rebuilds it. That waits for the next pass of the
        // event loop, because this handler runs while the view is still busy with the drop. _dogs
        // already has the new order by then.
        QTimer::singleShot(0, this, [this] { _listChanged(); });
    });
    col->addWidget(_list);

    _addDog = styledButton(zelvori::tr("gt.add_dog", "Hund hinzufügen"), kTextButton, content);
    _addDog->setObjectName(QStringLiteral("unitAddDog"));
    _addDog->setIcon(zelvIcon("add", c.accent));
    connect(_addDog, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _pickDog(); });
    col->addWidget(_addDog, 0, Qt::AlignLeft);

    if (!_offeredTeams.empty()) {
        std::vector<PickItem> items;
        const DocMap& teams = repo.collection("teams");
        // at() can't throw here: the ids in _offeredTeams were gathered from this same collection
        // earlier in the constructor.
        for (const auto& id : _offeredTeams) items.push_back({id, qs(textOf(teams.at(id), "name")), {}});
        _teamPicker = new SearchPickerField(zelvori::tr("gt.take_team", "Oder Team übernehmen"), items, std::nullopt,
                                            [this](std::optional<std::string> id) { takeTeam(std::move(id)); }, true, content);
        _teamPicker->setObjectName(QStringLiteral("unitTeam"));
        col->addWidget(_teamPicker);
    }

    if (!_chips.empty()) {
        auto* eqTitle = new QLabel(zelvori::tr("gt.equip", "Schlitten / Gerät für dieses Vurizaz"), content);
        eqTitle->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px;"));
        col->addWidget(eqTitle);
        auto* chipsBox = new QWidget(content);
        auto* flow = new FlowLayout(chipsBox, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& [id, label] : _chips) {
            auto* chip = new QPushButton(chipsBox);
            chip->setObjectName(QStringLiteral("unitChip"));
            chip->setProperty("id", qs(id));
            chip->setCheckable(true);
            // _sled is optional, so without a sled the comparison is false for every chip and none
            // starts out checked.
            chip->setChecked(_sled == id);
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(10, 2, 10, 2);
            auto* text = new GlyphText(label, chip);
            // The label lies on top of the button, so it has to let clicks through to it.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            chipRow->addWidget(text);
            // A push button works out its size from its own text, which is empty here, not from
            // the layout inside it. The minimum makes room for the label: 22 covers the side
            // margins of 10 + 10 with 2 to spare.
            chip->setMinimumSize(text->sizeHint() + QSize(22, 10));
            const std::string chipId = id;
            // A click on the checked chip unchecks it, so `on` is false and the sled is cleared.
            // The chips are in no exclusive group; setSled() unchecks the others.
            connect(chip, &QPushButton::clicked, this, [this, chipId](bool on) {
                setSled(on ? std::optional<std::string>(chipId) : std::nullopt);
            });
            flow->addWidget(chip);
            _chipButtons.push_back(chip);
        }
        col->addWidget(chipsBox);
    }
    setContent(content);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    _confirm = styledButton(editing ? zelvori::tr("btn.save", "Speichern") : zelvori::tr("btn.add", "Hinzufügen"), kFilled, this);
    _confirm->setObjectName(QStringLiteral("confirm"));
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
    addAction(cancel);
    addAction(_confirm);
    // This has to come last: _fillList() uses both _list and _confirm, and it sets whether the
    // confirm button is enabled from the start.
    _fillList();
}

// A QButtonGroup is exclusive by default and refuses to uncheck its checked button directly.
// Checking the new button releases the old one, so the order in which the loop meets them doesn't
// matter.
void TourUnitDialog::setType(const std::string& type) {
    _type = type;
    if (_typeGroup)
        for (auto* b : _typeGroup->buttons()) b->setChecked(b->objectName() == qs("type_" + type));
}

// findData() gives -1 for a uid that is not in the box. The box then shows no selection, while
// _guide still holds that uid and unit() writes it with an empty guideName.
void TourUnitDialog::setGuide(const std::string& uid) {
    _guide = uid;
    if (_guideBox) _guideBox->setCurrentIndex(_guideBox->findData(qs(uid)));
}

// Sets every chip anew, so at most the one with this id stays checked. An id without a chip is
// still kept in _sled.
void TourUnitDialog::setSled(std::optional<std::string> id) {
    _sled = std::move(id);
    for (auto* chip : _chipButtons) chip->setChecked(_sled && chip->property("id").toString() == qs(*_sled));
}

std::vector<std::string> TourUnitDialog::chipIds() const {
    std::vector<std::string> out;
    for (const auto& [id, label] : _chips) out.push_back(id);
    return out;
}

// moveRow() wants the row before which the dog is put, counted before the move. With A, B, C,
// moving 0 to 2 passes 3 and gives B, C, A; moving 2 to 0 passes 0 and gives C, A, B. The
// rowsMoved handler then updates _dogs. For `from` equal to `to` the model refuses, so nothing
// changes.
void TourUnitDialog::moveDog(int from, int to) {
    _list->model()->moveRow(QModelIndex(), from, QModelIndex(), to > from ? to + 1 : to);
}

// Duplicates are not checked here. _pickDog() avoids them by passing the dogs already in the list
// to the picker as taken.
void TourUnitDialog::addDog(const std::string& id) {
    _dogs.push_back(id);
    _listChanged();
}

// A row outside the list is ignored, which also covers a delayed click on a remove button arriving
// after the list has shrunk.
void TourUnitDialog::removeDog(int row) {
    if (row < 0 || row >= static_cast<int>(_dogs.size())) return;
    _dogs.erase(_dogs.begin() + row);
    _listChanged();
}

// A team whose dogs can all run keeps _taken, and unit() then uses that team's id, name and saved
// slots. Passing none keeps the dogs in the list, but their seats now follow the list order.
void TourUnitDialog::takeTeam(std::optional<std::string> teamId) {
    _stored.reset();
    if (!teamId) {
        _taken.reset();
        if (_teamPicker) _teamPicker->setValue(std::nullopt);
        _fillList();
        return;
    }
    _taken = teamId;
    // This method is also the picker's own callback, so the value is set only where the picker
    // shows something else.
    if (_teamPicker && _teamPicker->value() != teamId) _teamPicker->setValue(teamId);
    const DocMap& teams = _repo->collection("teams");
    const DocMap& guests = _repo->collection("guests");
    // The old dogs go even when the team is no longer found. The list is then empty and the
    // confirm button disabled.
    _dogs.clear();
    std::vector<std::string> notTaken;
    if (auto it = teams.find(*teamId); it != teams.end()) {
        const DogRepository& repo = *_repo;
        notTaken = training::unusableDogs(training::teamDogIds(it->second), repo.dogs(), [&repo](const std::string& id) {
            return repo.ampelFor(id).level == health::Ampel::red;
        });
        // Keeps the team's order and skips its guest dogs along with those that can't be used.
        for (const auto& id : training::teamDogIds(it->second))
            if (!guests.count(id) && std::find(notTaken.begin(), notTaken.end(), id) == notTaken.end()) _dogs.push_back(id);
    }
    if (notTaken.empty()) {
        _fillList();
        return;
    }
    // A dog that may not run is left out; the unit then runs the rest in list
    // order rather than the saved line-up with a gap.
    _listChanged();
    QStringList names;
    for (const auto& id : notTaken) names << qs(_repo->nameOf(id));
    [[maybe_unused]] auto t =
        noticeOver(this, zelvori::tr("plan.not_taken", "Nicht übernommen (rot oder nicht mehr im Einsatz):") +
                             QStringLiteral(" ") + names.join(QStringLiteral(", ")));
}

// Ends the tie to any saved line-up, because its seats no longer fit the list. Must be called
// after _dogs has been changed, since the rows are rebuilt from it.
void TourUnitDialog::_listChanged() {
    _taken.reset();
    _stored.reset();
    if (_teamPicker) _teamPicker->setValue(std::nullopt);
    _fillList();
}

// The stored slots win while the list is untouched; otherwise the seats are worked out from the
// order of _dogs.
Doc TourUnitDialog::_currentSlots() const { return _stored ? *_stored : training::slotsFromDogs(_dogs); }

// Gives one entry for each dog, empty where it has no position, since _fillList() reads them by
// row index.
QStringList TourUnitDialog::subtitles() const {
    const Doc positions = training::teamPositions(Doc{{"slots", _currentSlots()}});
    QStringList out;
    for (std::size_t i = 0; i < _dogs.size(); ++i) {
        QString sub = qs(textOf(positions, _dogs[i]));
        // Left and right follow from the index only when the seats come from the list order: rows
        // 0 and 2 are left, row 1 is right. In a stored line-up the row says nothing about the
        // side.
        if (!_stored && !sub.isEmpty())
            sub += QStringLiteral(" · ") + (i % 2 == 0 ? zelvori::tr("pr.left", "links") : zelvori::tr("pr.right", "rechts"));
        out << sub;
    }
    return out;
}

// Rebuilds all rows from _dogs rather than patching single ones, so the row index caught by each
// remove button and the subtitles always fit the current order.
void TourUnitDialog::_fillList() {
    _filling = true;
    _list->clear();
    const auto& c = ZelvColors::of(this);
    const QStringList subs = subtitles();
    for (std::size_t i = 0; i < _dogs.size(); ++i) {
        const std::string& id = _dogs[i];
        auto* item = new QListWidgetItem(_list);
        item->setData(Qt::UserRole, qs(id));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("unitDogRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        auto* handle = new QLabel(row);
        handle->setPixmap(zelvIconPixmap("menu", c.muted, 18, devicePixelRatioF()));
        handle->setCursor(Qt::OpenHandCursor);
        // The handle and the labels let the mouse through, so that a press on them reaches the
        // list and can start a drag.
        handle->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(handle);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        QString title = qs(_repo ? _repo->nameOf(id) : id);
        auto dogIt = _repo ? _repo->dogs().find(id) : DocMap::const_iterator();
        if (_repo && dogIt != _repo->dogs().end() && dogs::isLeaderDog(&dogIt->second)) title += QStringLiteral(" 🏅");
        auto* name = new QLabel(title, row);
        name->setObjectName(QStringLiteral("dogTitle"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* sub = new QLabel(subs.value(static_cast<int>(i)), row);
        sub->setObjectName(QStringLiteral("dogSubtitle"));
        sub->setStyleSheet(QStringLiteral("color:%1;").arg(c.muted.name()));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        texts->addWidget(sub);
        h->addLayout(texts, 1);
        auto* close = new QToolButton(row);
        close->setObjectName(QStringLiteral("dogRemove"));
        close->setIcon(zelvIcon("close", c.muted, 16));
        close->setAutoRaise(true);
        const int index = static_cast<int>(i);
        // Removing the dog rebuilds the list and with it this very button, so it waits until the
        // click has been dealt with. Using the dialog as the timer's context drops the call if the
        // dialog goes first.
        connect(close, &QToolButton::clicked, this, [this, index] { QTimer::singleShot(0, this, [this, index] { removeDog(index); }); });
        h->addWidget(close);
        // The list does not ask an item's widget for its size, so the item has to carry the hint
        // itself. The height below is summed from these hints.
        item->setSizeHint(row->sizeHint());
        _list->setItemWidget(item, row);
    }
    int height = 0;
    for (int i = 0; i < _list->count(); ++i) height += _list->item(i)->sizeHint().height() + 2 * _list->spacing();
    // Three rows of 40 without spacing or frame give 3 * 40 + 4 = 124.
    _list->setFixedHeight(height + 2 * _list->frameWidth() + 4);
    _filling = false;
    // A unit needs at least one dog to be confirmed.
    _confirm->setEnabled(!_dogs.empty());
}

QCoro::Task<> TourUnitDialog::_pickDog() {
    // The dialog may be closed and deleted while the picker is open, so after the co_await members
    // are reached only through this pointer.
    QPointer<TourUnitDialog> self = this;
    if (!_repo) co_return;
    // Dogs the caller has ruled out and dogs already in the list are both passed as taken.
    std::set<std::string> taken = _notOffered;
    taken.insert(_dogs.begin(), _dogs.end());
    PickDogOptions options;
    options.guests = _repo->collection("guests");
    const auto picked = co_await pickDogForSlot(this, _repo.data(), taken, options);
    if (!self || !picked || picked->empty()) co_return;
    self->addDog(*picked);
}

Doc TourUnitDialog::unit() const {
    const Doc init = _initial.value_or(Doc::object());
    Doc u = Doc::object();
    // An edited unit keeps its id. A new one gets the time in milliseconds times 1000, taken at
    // each call, so two calls for the same new unit can give different ids.
    u["id"] = _initial ? textOf(init, "id") : std::to_string(QDateTime::currentMSecsSinceEpoch() * 1000);
    u["type"] = _type;
    u["guideUid"] = _guide;
    std::string guideName;
    for (const auto& [uid, name] : _guides)
        if (uid == _guide) guideName = name;
    u["guideName"] = guideName;
    const DocMap& teams = _repo ? _repo->collection("teams") : DocMap();
    const Doc* takenTeam = nullptr;
    if (_taken)
        if (auto it = teams.find(*_taken); it != teams.end()) takenTeam = &it->second;
    // The team id survives an edit only while the stored line-up does. After any change of the
    // dogs it is empty, unless a team is taken over whole.
    u["teamId"] = _taken ? *_taken : (_stored ? textOf(init, "teamId") : std::string());
    const std::string label = _label->text().trimmed().toStdString();
    // The name comes from the first that applies: the team taken over, the guest's name, the
    // unit's earlier name, the general guest title. A taken team that no longer exists gives an
    // empty name.
    std::string teamName;
    if (_taken) teamName = takenTeam ? textOf(*takenTeam, "name") : std::string();
    else if (!label.empty()) teamName = label;
    else if (const Doc* t = field(init, "teamName")) teamName = asText(*t);
    else teamName = zelvori::tr("gt.guest1", "Gäste-Vurizaz").toStdString();
    u["teamName"] = teamName;
    u["label"] = label;
    u["info"] = _info->toPlainText().trimmed().toStdString();
    u["equipIds"] = _sled ? Doc::array({*_sled}) : Doc::array();
    u["dogIds"] = _dogs;
    Doc seats;
    // A team taken over brings its saved slots as they are. If they are missing or not an object,
    // the seats are an empty object.
    if (_taken) {
        const Doc* s = takenTeam ? field(*takenTeam, "slots") : nullptr;
        seats = s && s->is_object() ? *s : Doc::object();
    } else {
        seats = _currentSlots();
    }
    // The positions are worked out from the same seats that are stored, so the two can't disagree.
    u["positions"] = training::teamPositions(Doc{{"slots", seats}});
    u["slots"] = seats;
    return u;
}

QCoro::Task<std::optional<Doc>> pickTourUnit(QWidget* context, DogRepository* repo, GuideChoices guides,
                                             std::vector<training::EquipChoice> equip,
                                             std::set<std::string> notOffered, std::optional<Doc> initial) {
    if (!repo) co_return std::nullopt;
    auto* dialog = new TourUnitDialog(*repo, std::move(guides), std::move(equip), std::move(notOffered),
                                      std::move(initial), context ? context->window() : nullptr);
    // The dialog deletes itself after closing, so the result can't be read from it after the
    // await. The accepted handler writes it into this coroutine's frame, which lives on until
    // then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TourUnitDialog> guard = dialog;
    std::optional<Doc> result;
    // Built while the dialog still exists, just before it closes.
    QObject::connect(dialog, &QDialog::accepted, dialog, [guard, &result] {
        if (guard) result = guard->unit();
    });
    const int code = co_await ZelvDialog::openAndWait(dialog);
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return result;
}

}  // namespace zelvori::screens
