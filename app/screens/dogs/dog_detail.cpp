/*
 * Shows one dog's profile: header, status banner, tab chips and the chosen tab, either as a page
 * of its own or embedded beside a list. DogDetailView builds its content anew in rebuild, which
 * runs at the start, on a tab change and, bundled, after repository changes. The banner and tabs
 * other than the overview are moved from the old content to the new one instead of being rebuilt.
 * The view stores the dog's id and looks the dog up on each rebuild, so a deleted dog turns into a
 * notice. Deleting first detaches the dog from races, breeding and its children's pedigrees, and
 * then removes it.
 */
#include "screens/dogs/dog_detail.h"

#include "breeding/br_detach_dog.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "dogs/dog_filter.h"
#include "dogs/weight.h"
#include "health/health.h"
#include "kennel/kennel.h"
#include "pedigree/pedigree.h"
#include "races/race_remove_dog.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/dogs/dog_form.h"
#include "screens/dogs/dog_profile_seams.h"
#include "screens/dogs/dog_training_tab.h"
#include "screens/dogs/memorial_screen.h"
#include "screens/health/dog_record.h"
#include "screens/health/health_section.h"
#include "screens/common/page_stack.h"
#include "screens/shell/screen_registry.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvori::screens {

namespace {


// A year from a stored day: its first four characters, "?" for a short or missing value.
QString yearOf(const Doc& dog, std::string_view key) {
    // At least eight characters are needed: "2019-04-12" gives "2019", while "2019-04" has seven
    // and gives "?".
    const std::string t = textOf(dog, key);
    return t.size() >= 8 ? qs(t.substr(0, 4)) : QStringLiteral("?");
}

const QColor kWarn(0xE8, 0xA3, 0x3D);

// Whatever is neither red nor yellow is drawn green.
QColor ampelColor(health::Ampel a) {
    switch (a) {
    case health::Ampel::red: return QColor(0xE0, 0x71, 0x5A);
    case health::Ampel::yellow: return QColor(0xE8, 0xA3, 0x3D);
    default: return QColor(0x4C, 0xC3, 0x8A);
    }
}

// One bold line that shrinks its font until the text fits the width.
class FitLabel : public QLabel {
public:
    FitLabel(const QString& text, int pixelSize) : QLabel(text), _max(pixelSize) {
        QFont f = font();
        f.setPixelSize(_max);
        f.setWeight(QFont::Bold);
        setFont(f);
        // Without an explicit minimum the layout would hold the label at the full width of its
        // text, and there would be no narrower size to shrink the font for.
        setMinimumWidth(40);
    }

protected:
    // The search starts at the full size on each resize, so the text grows back when the label
    // gets wider. It goes down one pixel at a time and ends at 11 even if the text still does not
    // fit. The font is set only when its size differs, since setting it can cause another layout
    // pass.
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        QFont f = font();
        int size = _max;
        f.setPixelSize(size);
        while (size > 11 && QFontMetrics(f).horizontalAdvance(text()) > e->size().width()) f.setPixelSize(--size);
        if (f.pixelSize() != font().pixelSize()) setFont(f);
    }

private:
    int _max;
};

QLabel* warnLine(const QString& t) {
    auto* l = new QLabel(t);
    l->setObjectName(QStringLiteral("stateLine"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kWarn.name()));
    return l;
}

}  // namespace

// Empty when no age can be worked out; the header drops empty parts from its info line.
QString _ageYears(const Doc& dog, const QDateTime& now) {
    const auto years = dogs::ageYears(dog, now);
    if (!years) return {};
    return zelvori::trCount("dogstat.age_years", *years, "{n} Jahre");
}

// The order here is the order of the chips. A deceased dog has no "health" and "meds" tabs, and
// "protocol" is left to managers and vets: a guide sees seven tabs for a living dog and five for a
// deceased one.
std::vector<std::string> dogDetailTabs(bool deceased, Role role) {
    const bool protocol = isManager(role) || role == Role::vet;
    std::vector<std::string> keys;
    if (deceased) keys = {"overview", "record", "pedigree", "protocol", "history", "training"};
    else keys = {"overview", "training", "health", "meds", "record", "pedigree", "protocol", "history"};
    if (!protocol) std::erase(keys, std::string("protocol"));
    return keys;
}

// A key without an entry in the table falls back to the key itself, so a new tab has a caption, if
// a raw one, before its text is added.
QString dogTabLabel(const std::string& key) {
    static const std::map<std::string, const char*> fallback = {
        {"overview", "Übersicht"}, {"training", "Training"},       {"health", "Gesundheit"},
        {"meds", "Medikamente"},   {"record", "Krankenakte"},     {"pedigree", "Stammbaum"},
        {"protocol", "Änderungsprotokoll"}, {"history", "Gesamtverlauf"},
    };
    auto it = fallback.find(key);
    // tr-keys: dogtab.{overview,training,health,meds,record,pedigree,protocol,history}
    return zelvori::tr("dogtab." + key, it != fallback.end() ? it->second : key);
}

// ---------------------------------------------------------------- the view

DogDetailView::DogDetailView(DogRepository& repo, std::string dogId, OnDeleted onDeleted, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)), _onDeleted(std::move(onDeleted)) {
    setObjectName(QStringLiteral("dogDetailView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("dogDetailScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(_scroll);
    connect(&repo, &DogRepository::changed, this, &DogDetailView::_scheduleRebuild);
    rebuild();
}

void DogDetailView::_scheduleRebuild() {
    // Later and once, so a burst of writes builds once and no button dies in its own click.
    if (_pending) return;
    _pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change reported while it runs schedules another one
        // instead of being lost. The timer is tied to `this` and does not fire once the view is
        // destroyed.
        _pending = false;
        rebuild();
    });
}

// Called from a chip's click and rebuilds at once. This works because rebuild hands the old
// content, the clicked chip included, to deleteLater, which keeps it alive until the click has
// been handled. A key that is not among the dog's tabs ends up as "overview" in rebuild.
void DogDetailView::selectTab(const std::string& key) {
    if (key == _tab) return;
    _tab = key;
    rebuild();
}

void DogDetailView::_openPage(QWidget* page) { pushPage(this, page); }

// Replaces the whole content in a fixed order: remember the scroll position, detach what is to be
// kept, drop the old content, look up the dog, build the new content and put the kept widgets into
// it. The detaching must come before the old content is dropped, or the kept widgets would be
// deleted along with it.
void DogDetailView::rebuild() {
    const int scrollY = _scroll->verticalScrollBar()->value();
    // Views that follow the repository on their own are kept over the rebuild.
    if (_banner) _banner->setParent(nullptr);
    // The overview is a snapshot of the dog's fields and has to be made again; the other tabs are
    // kept with their state.
    const bool keepTab = _tabWidget && _tabWidgetKey != "overview";
    if (_tabWidget) {
        if (keepTab) _tabWidget->setParent(nullptr);
        else _tabWidget->deleteLater();
    }
    // takeWidget passes the ownership to this method. Hidden at once and deleted later, because
    // the rebuild may have been started by a button inside it.
    if (QWidget* old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // These point into the old content. They are cleared here because not all of them are set
    // again: a non-manager gets no edit button, for example, and a missing dog has no title.
    _missing = _title = _info = _roleLine = nullptr;
    _edit = _deleteBtn = _ampel = nullptr;
    _stateLines.clear();
    _tabs.clear();
    _overviewBlocks.clear();

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("dogDetailContent"));
    auto* col = new QVBoxLayout(_content);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(0);

    const Doc* found = nullptr;
    if (_repo)
        if (auto it = _repo->dogs().find(_dogId); it != _repo->dogs().end()) found = &it->second;
    if (!found) {
        // The banner and a kept tab lost their parent above, so no parent would free them when
        // this branch returns early.
        delete _banner;
        if (_tabWidget) _tabWidget->deleteLater();
        _tabWidget = nullptr;
        _missing = new QLabel(zelvori::tr("ui.hund_nicht_mehr_vorhan_20", "Hund nicht mehr vorhanden."));
        _missing->setObjectName(QStringLiteral("dogMissing"));
        _missing->setAlignment(Qt::AlignCenter);
        col->addStretch(1);
        col->addWidget(_missing);
        col->addStretch(1);
        _scroll->setWidget(_content);
        return;
    }
    // A copy, so the rest of the rebuild does not depend on the entry staying where it is in the
    // repository's map.
    const Doc dog = *found;
    const Role role = _repo->membership().role;
    const bool manager = isManager(role);
    const bool deceased = dogs::isDeceased(dog);
    _tabs = dogDetailTabs(deceased, role);
    // The open tab can disappear under the user: when a dog on "health" becomes deceased, that tab
    // no longer exists and the overview takes over.
    if (std::find(_tabs.begin(), _tabs.end(), _tab) == _tabs.end()) _tab = "overview";

    // Made on the first build that finds the dog and then carried from one content widget to the
    // next.
    if (!_banner) _banner = new HealthSection(*_repo, _dogId, QStringLiteral("banner"));
    _banner->setPageOpener([this](QWidget* p) { _openPage(p); });

    col->addWidget(_header(dog, deceased, role));

    // Edit and delete for managers, else the read-only note.
    if (manager) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        const ZelvColors& c = ZelvColors::of(this);
        _edit = new QToolButton;
        _edit->setObjectName(QStringLiteral("editDog"));
        _edit->setText(QStringLiteral("✎"));
        _edit->setToolTip(zelvori::tr("btn.edit", "Bearbeiten"));
        _edit->setAutoRaise(true);
        _edit->setFixedSize(36, 36);
        // The role is read at the moment of the click, not when the button was built. The form
        // goes onto the page stack and is closed by its own signal.
        connect(_edit, &QToolButton::clicked, this, [this] {
            if (!_repo) return;
            auto* form = new DogFormScreen(*_repo, _repo->membership().role, _dogId);
            connect(form, &DogFormScreen::closed, form, [form] { closePage(form); });
            _openPage(form);
        });
        _deleteBtn = new QToolButton;
        _deleteBtn->setObjectName(QStringLiteral("deleteDog"));
        _deleteBtn->setIcon(zelvIcon("delete", c.danger, 20));
        _deleteBtn->setToolTip(zelvori::tr("btn.delete", "Löschen"));
        _deleteBtn->setAutoRaise(true);
        _deleteBtn->setFixedSize(36, 36);
        connect(_deleteBtn, &QToolButton::clicked, this, [this] {
            if (!_repo) return;
            // The dog is looked up again because it may have been removed since the button was
            // built. _delete takes the document by value and so has its own copy while it waits
            // for the answer.
            auto it = _repo->dogs().find(_dogId);
            if (it == _repo->dogs().end()) return;
            auto task = _delete(it->second);
            Q_UNUSED(task);
        });
        row->addWidget(_edit);
        row->addWidget(_deleteBtn);
        col->addLayout(row);
    } else {
        Doc p = Doc::object();
        p["p1"] = roleLabel(role).toStdString();
        _roleLine = new QLabel(zelvori::tr("ux.nur_ansicht_fuer_die_rolle_25", "Nur Ansicht für die Rolle {p1}.", p));
        _roleLine->setObjectName(QStringLiteral("roleLine"));
        _roleLine->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ZelvColors::of(this).muted.name()));
        _roleLine->setContentsMargins(0, 6, 0, 6);
        col->addWidget(_roleLine);
    }
    col->addWidget(_banner);
    col->addSpacing(12);

    // Tab chips.
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("tabChips"));
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& key : _tabs) {
        auto* chip = styledButton(dogTabLabel(key), kChip);
        chip->setObjectName(QStringLiteral("tab_") + qs(key));
        chip->setCheckable(true);
        chip->setChecked(key == _tab);
        connect(chip, &QPushButton::clicked, this, [this, key] {
            selectTab(key);
        });
        flow->addWidget(chip);
    }
    col->addWidget(chips);
    col->addSpacing(4);

    // Must run before _makeTab, which fills the overview tab from `_overviewBlocks`.
    if (_tab == "overview") _overviewBlocks = _overview(dog);
    // A kept tab is reused only if it belongs to the current key. On a switch from "health" to
    // "training" the detached health tab is deleted here and a new one is made; an old overview
    // was already scheduled for deletion above.
    if (!(keepTab && _tabWidgetKey == _tab && _tabWidget)) {
        if (_tabWidget && keepTab) _tabWidget->deleteLater();
        _tabWidget = _makeTab(_tab);
        _tabWidgetKey = _tab;
    }
    col->addWidget(_tabWidget);
    col->addStretch(1);
    _scroll->setWidget(_content);
    _scroll->verticalScrollBar()->setValue(scrollY);
}

// Builds the top block and records its parts in members as it goes: the title, the status dot, the
// info line and the text of each state line. The dot and the senior hint are left out for dogs
// that dogIsOut reports as out.
QWidget* DogDetailView::_header(const Doc& dog, bool deceased, Role role) {
    Q_UNUSED(role);
    const QDateTime at = now();
    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("dogHeader"));
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    h->addWidget(new DogAvatar(dog, 40), 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);

    QString title = qs(textOf(dog, "name"));
    const bool leader = dogs::isLeaderDog(&dog);
    if (leader) title += QStringLiteral(" 🏅");
    if (deceased) title += QStringLiteral(" ✝");
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    _title = new FitLabel(title, 24);
    _title->setObjectName(QStringLiteral("dogTitle"));
    titleRow->addWidget(_title);
    if (!kennel::dogIsOut(dog)) {
        const health::AmpelResult amp = _repo->ampelFor(_dogId, at);
        _ampel = new QToolButton;
        _ampel->setObjectName(QStringLiteral("ampelButton"));
        _ampel->setToolTip(zelvori::tr("amp.dlg_title", "Einsatzstatus"));
        _ampel->setFixedSize(28, 28);
        _ampel->setCursor(Qt::PointingHandCursor);
        // The level is also kept as a plain number, so it can be read without going through the
        // style sheet's colours.
        _ampel->setProperty("level", int(amp.level));
        _ampel->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 2px solid %2; border-radius: 14px; }")
                                  .arg(ampelColor(amp.level).name(), ZelvColors::of(this).surface.name()));
        // The dot has no dialog of its own; it asks the banner to show the status.
        connect(_ampel, &QToolButton::clicked, this, [this] {
            if (!_banner) return;
            auto task = _banner->showStatus(window());
            Q_UNUSED(task);
        });
        titleRow->addWidget(_ampel, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    col->addLayout(titleRow);

    QStringList info;
    if (leader) info << zelvori::tr("field.leader", "Leithund");
    const Doc* gender = field(dog, "gender");
    info << dogs::genderLabel(gender ? *gender : Doc()) << dogs::breedLabel(dog) << _ageYears(dog, at);
    // Gender, breed or age may be empty; removing the empty parts avoids a doubled separator.
    info.removeAll(QString());
    _info = new QLabel(info.join(QStringLiteral(" · ")));
    _info->setObjectName(QStringLiteral("dogInfo"));
    _info->setWordWrap(true);
    _info->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
    col->addWidget(_info);

    if (deceased) {
        _stateLines << QStringLiteral("✝ ") + zelvori::tr("status.deceased", "Verstorben") + QStringLiteral(" · ") +
                           yearOf(dog, "birth") + QStringLiteral(" – ") + yearOf(dog, "death");
        col->addWidget(warnLine(_stateLines.back()));
    }
    // The comparison uses the stored German status value, while the line shows its translated
    // label. Date and recipient are added only when they are filled in.
    if (textOf(dog, "status") == "Abgegeben") {
        QString line = QStringLiteral("📤 ") + zelvori::tr("status.left", "Abgegeben");
        if (const std::string d = textOf(dog, "leftDate"); !d.empty()) line += QStringLiteral(" · ") + dogs::formatDate(d);
        if (const std::string to = textOf(dog, "leftTo"); !to.empty()) line += QStringLiteral(" · ") + qs(to);
        _stateLines << line;
        col->addWidget(warnLine(line));
    }
    // One line for each place, so a dog entered in several pens gets several lines.
    for (const auto& loc : kennel::dogLocations(_repo->collection("pens"), _dogId)) {
        QString line = QStringLiteral("🏠 ") + qs(loc.kennel);
        if (!loc.box.empty()) line += QStringLiteral(" · 📍 ") + qs(loc.box);
        _stateLines << line;
        auto* l = new QLabel(line);
        l->setObjectName(QStringLiteral("penLine"));
        l->setWordWrap(true);
        col->addWidget(l);
    }
    if (!kennel::dogIsOut(dog) && dogs::isSeniorAge(dog, at)) {
        _stateLines << QStringLiteral("🧓 ") + zelvori::tr("dogd.senior_hint", "Seniorenalter: Einsatz bewusst prüfen");
        col->addWidget(warnLine(_stateLines.back()));
    }
    h->addLayout(col, 1);
    return head;
}

// Health, medicines and history are the same HealthSection with a different key. The tabs that
// open further pages get an opener that goes through this view's page stack. A key without a
// branch of its own gets the overview, which relies on `_overviewBlocks` being filled already.
QWidget* DogDetailView::_makeTab(const std::string& key) {
    DogRepository& repo = *_repo;
    auto opener = [this](QWidget* p) { _openPage(p); };
    if (key == "training") return new DogTrainingTab(repo, _dogId);
    if (key == "health" || key == "meds" || key == "history") {
        auto* hs = new HealthSection(repo, _dogId, qs(key));
        hs->setPageOpener(opener);
        return hs;
    }
    if (key == "protocol") return new DogProtocolView(repo, _dogId);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tab_") + qs(key) + QStringLiteral("_content"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (key == "record") {
        col->addSpacing(8);
        col->addWidget(new NachtragBar(repo, _dogId));
        auto* rec = new DogRecordView(repo, _dogId);
        rec->setPageOpener(opener);
        col->addWidget(rec);
    } else if (key == "pedigree") {
        col->addWidget(pedigreeViewSeam(repo, _dogId));
        col->addWidget(breedingProfileCardSeam(repo, _dogId));
    } else {
        addProfileSections(col, _overviewBlocks);
    }
    return box;
}

// Collects the overview as blocks of label and value in display order: housing, the catalogue's
// sections, weight, parents, open tasks. Weight and tasks are added only when there is something
// to show; a catalogue section is added even if none of its fields produced a row.
std::vector<dogs::StatBlock> DogDetailView::_overview(const Doc& dog) const {
    std::vector<dogs::StatBlock> out;
    if (!_repo) return out;
    // Housing.
    dogs::StatBlock housing{zelvori::tr("dogd.housing", "Unterbringung"), {}};
    const auto locs = kennel::dogLocations(_repo->collection("pens"), _dogId);
    const QString kennelLabel = zelvori::tr("dog.kennel", "Kennel");
    if (locs.empty()) housing.rows.push_back({kennelLabel, zelvori::tr("kennel.none", "Ohne Kennel")});
    for (const auto& loc : locs) {
        if (loc.box.empty()) {
            housing.rows.push_back({kennelLabel, qs(loc.kennel)});
        } else {
            Doc p = Doc::object();
            p["k"] = loc.kennel;
            p["b"] = loc.box;
            housing.rows.push_back({kennelLabel, zelvori::tr("dogd.kennel_place", "{k} · Platz {b}", p)});
        }
    }
    out.push_back(std::move(housing));
    // The catalogue's sections.
    for (const auto& section : dogs::dogSections()) {
        dogs::StatBlock b{section.title, {}};
        for (const auto& f : section.fields) {
            // A field is skipped when it does not apply to this dog, and also when its displayed
            // text is empty.
            if (!dogs::fieldVisible(f.key, dog)) continue;
            const QString shown = f.display(field(dog, f.key));
            if (!shown.isEmpty()) b.rows.push_back({f.label, shown});
        }
        out.push_back(std::move(b));
    }
    // Weight.
    const Doc* log = field(dog, "weightLog");
    // A dog without a weight log is treated like one with an empty list, so the weight block is
    // left out.
    const Doc weightLog = log ? *log : Doc::array();
    const auto newest = dogs::weightsNewestFirst(weightLog);
    if (!newest.empty()) {
        const Doc* v = field(newest.front(), "value");
        QString value = units::unitF("weight", v ? *v : Doc());
        if (const auto diff = dogs::weightDiff(weightLog); diff && *diff != 0) {
            // The arrow carries the direction and the number is shown without its sign: a
            // difference of -1.5 gives "▼" and the amount 1.5, a gain of 0.8 gives "▲ +" and 0.8.
            // No difference, or one of zero, adds nothing.
            value += (*diff > 0 ? QStringLiteral("  ▲ +") : QStringLiteral("  ▼ ")) +
                     units::unitN("weight", Doc(std::fabs(*diff)), 1);
        }
        out.push_back({QStringLiteral("⚖️ ") + zelvori::tr("rec.weight", "Gewicht"),
                       {{zelvori::tr("sea.this", "Aktuell"), value}}});
    }
    // Parents.
    out.push_back({zelvori::tr("ui.abstammung_22", "Abstammung"),
                   {{zelvori::tr("field.sire", "Vater"), _parent(dog, "sire")},
                    {zelvori::tr("field.dam", "Mutter"), _parent(dog, "dam")}}});
    // Open tasks about the dog.
    dogs::StatBlock tasks{zelvori::tr("dog.open_tasks", "Offene Aufgaben"), {}};
    for (const auto& [id, t] : _repo->collection("tasks")) {
        // Tasks belong to a dog through their "dogId"; finished ones are left out.
        if (textOf(t, "dogId") != _dogId || boolean(t, "done")) continue;
        QString value = qs(textOf(t, "title"));
        if (const std::string a = textOf(t, "assigneeName"); !a.empty()) value += QStringLiteral(" · ") + qs(a);
        if (const std::string due = textOf(t, "due"); !due.empty()) {
            Doc p = Doc::object();
            p["d"] = due;
            value += QStringLiteral(" · ") + zelvori::tr("dogd.due", "fällig {d}", p);
        }
        tasks.rows.push_back({QStringLiteral("☐"), value});
    }
    if (!tasks.rows.empty()) out.push_back(std::move(tasks));
    return out;
}

// A parent kept in the kennel is shown by the name in its own record. An external one is put
// together from what is known, for example "Rex (Kennel) Reg.-Nr. 12", without the brackets or the
// number when those are empty.
QString DogDetailView::_parent(const Doc& dog, std::string_view side) const {
    // Stands in for the dogs when the repository is gone, so the lookup still has a map to work
    // on.
    static const DocMap noDogs;
    const auto ref = pedigree::parentRef(_repo ? _repo->dogs() : noDogs, &dog, side);
    if (!ref) return zelvori::tr("ped.unknown", "Unbekannt");
    if (ref->internal) return qs(textOf(*ref->dog, "name"));
    QStringList parts{qs(ref->ext.name)};
    if (!ref->ext.kennel.empty()) parts << QStringLiteral("(") + qs(ref->ext.kennel) + QStringLiteral(")");
    if (!ref->ext.reg.empty()) parts << zelvori::tr("ped.reg", "Reg.-Nr.") + QStringLiteral(" ") + qs(ref->ext.reg);
    return parts.join(QLatin1Char(' '));
}

// Asks first, then detaches the dog everywhere and removes it. The view may be destroyed while the
// question is open, so everything needed afterwards is copied into locals before the wait, and the
// view is reached only through `self`. The deletion goes ahead without the view but not without
// the repository.
QCoro::Task<> DogDetailView::_delete(Doc dog) {
    QPointer<DogDetailView> self = this;
    QPointer<DogRepository> repo = _repo;
    const std::string dogId = _dogId;
    Doc p = Doc::object();
    p["p1"] = textOf(dog, "name");
    const bool yes = co_await confirmDeleteAs(
        window(), zelvori::tr("ux.loeschen_26", "{p1} löschen?", p),
        zelvori::tr("ux.der_hund_wird_entfernt_bei_a_27",
                    "Der Hund wird entfernt. Bei abgegebenen oder verstorbenen Hunden besser den Status ändern."),
        QStringLiteral("deleteDogDialog"));
    if (!yes || !repo) co_return;

    // The races and the breeding data are cleared of the dog while its record still exists; the
    // removal itself comes last.
    races::raceRemoveDog(*repo, dogId);
    breeding::brDetachDogInRepo(*repo, dogId);
    // Children keep the deleted parent as an external one, saved whole before the dog goes.
    const DocMap detach = pedigree::pedDetachDeleted(repo->dogs(), dogId);
    for (const auto& [childId, fields] : detach) {
        // Looked up anew for each child, since every save in this loop changes the repository; a
        // child that is gone by now is skipped.
        auto it = repo->dogs().find(childId);
        if (it == repo->dogs().end()) continue;
        Doc child = it->second;
        // Only the fields named by the detach step are replaced, the rest of the child's document
        // stays as it is.
        for (auto f = fields.begin(); f != fields.end(); ++f) child[f.key()] = f.value();
        repo->save(childId, child);
    }
    repo->remove(dogId);
    // The callback belongs to the view, so it is called only if the view still exists.
    if (self && self->_onDeleted) self->_onDeleted();
}

// ---------------------------------------------------------------- the page

namespace {

// A title bar with a back arrow above `body`; the arrow closes `page`.
void barAbove(QWidget* page, const QString& titleText, QWidget* body) {
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pageBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 8, 16, 8);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("pageBack"));
    back->setIcon(zelvIcon("back", ZelvColors::of(page).text, 20));
    back->setAutoRaise(true);
    QPointer<QWidget> self = page;
    QObject::connect(back, &QToolButton::clicked, page, [self] {
        if (self) closePage(self);
    });
    h->addWidget(back);
    auto* title = new QLabel(titleText);
    title->setObjectName(QStringLiteral("pageTitle"));
    QFont f = title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    h->addWidget(title, 1);
    col->addWidget(bar);
    // The body takes all the height the bar leaves.
    col->addWidget(body, 1);
}

}  // namespace

// The view on a page of its own: after a confirmed deletion the page closes. The callback is
// guarded because it runs at the end of a coroutine, when the page may already be gone.
DogDetailScreen::DogDetailScreen(DogRepository& repo, std::string dogId, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dogDetailScreen"));
    QPointer<DogDetailScreen> self = this;
    _view = new DogDetailView(repo, std::move(dogId), [self] {
        if (self) closePage(self);
    });
    barAbove(this, zelvori::tr("ui.hundeprofil_19", "Hundeprofil"), _view);
}

// Makes the profile and the memorial screen available by name, so that callers can open them
// without including their classes. The dog comes in as "dogId" in the arguments.
void registerDogProfileScreens() {
    registerPage("DogDetailScreen", [](DogRepository& repo, const Doc& args) -> QWidget* {
        const std::string dogId = str(args, "dogId");
        // The wide dog list shows the body beside its rows and sets what a deletion does.
        if (boolean(args, "embedded")) return new DogDetailView(repo, dogId);
        return new DogDetailScreen(repo, dogId);
    });
    registerPage("MemorialScreen", [](DogRepository& repo, const Doc&) -> QWidget* {
        auto* page = new QWidget;
        barAbove(page, zelvori::tr("mem.title", "Gedenkbereich & Archiv"), new MemorialScreen(repo));
        return page;
    });
    // The memorial screen is registered a second time as a feature screen. This form has no title
    // bar with a back arrow, and it yields null when there is no repository to read from.
    registerFeatureScreen("MemorialScreen", [](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.repo) return nullptr;
        return new MemorialScreen(*args.repo, parent);
    });
}

}  // namespace zelvori::screens
