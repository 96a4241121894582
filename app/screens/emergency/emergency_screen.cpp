/*
 * Builds the emergency page: facts about a chosen dog, the crew and vet contacts, a note, the
 * position, and an alarm message to the team. The picker and the note field stay for the life of
 * the page, while the facts box and the location box are thrown away and built again from the
 * current state. Repository changes and a new dog rebuild both boxes; locating and sending rebuild
 * only the location box. Crew loading and locating are coroutines, so they check that the page
 * still exists after each wait before they touch it.
 */
#include "screens/emergency/emergency_screen.h"

#include "contacts/contact_log.h"
#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/links.h"
#include "core/ui/pickers.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "dogs/dog_fields.h"
#include "dogs/dog_filter.h"
#include "print/prepared_tables.h"
#include "staff/absences.h"
#include "tracking/location.h"
#include "training/team_model.h"
#include "work/messages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvori::screens {

namespace {

// The style names the card's object name, so border and background apply to this frame and are not
// inherited by the labels inside. Without a valid border colour the theme's own is used.
QFrame* emCard(const QString& objectName, const ZelvColors& c, const QColor& border = QColor()) {
    auto* card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(objectName, c.surface.name(), (border.isValid() ? border : c.border).name()));
    return card;
}

// Plain text is forced because many lines show stored names and notes; characters such as "<" must
// appear as typed and not be read as markup.
QLabel* emLine(const QString& text, const QString& objectName = {}) {
    auto* l = new QLabel(text);
    if (!objectName.isEmpty()) l->setObjectName(objectName);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel* emHeading(const QString& text, const QString& objectName) {
    auto* l = emLine(text, objectName);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    l->setFont(f);
    return l;
}

long long emNowMs() { return zelvori::now().toMSecsSinceEpoch(); }

// Replaces `old` in `column` by `fresh`; the old one may hold the button whose click led here, so it goes later.
QWidget* emReplace(QVBoxLayout* column, QWidget* old, QWidget* fresh) {
    // The new widget takes the old one's place in the column. Without an old one it is only shown,
    // so callers pass a widget that is already in the layout.
    if (old) {
        column->replaceWidget(old, fresh);
        // Deletion waits for the event loop, so the old widget is hidden now; otherwise it would
        // stay visible over the new one until then.
        old->hide();
        old->deleteLater();
    }
    fresh->show();
    return fresh;
}

}  // namespace

// Both rest and location may be null: _client() then falls back to the repository's client, and
// _source() makes a location service when one is first needed.
EmergencyScreen::EmergencyScreen(DogRepository& repo, FirebaseRest* rest, tracking::LocationService* location, QWidget* parent)
    : QWidget(parent), _repo(repo), _rest(rest), _loc(location) {
    setObjectName(QStringLiteral("emergencyScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("emergencyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 16, 16, 24);
    _column->setSpacing(12);

    _dogPicker = new SearchPickerField(zelvori::tr("field.dog", "Hund"), _dogItems(), std::nullopt,
                                       [this](std::optional<std::string> id) { setDog(std::move(id)); }, true, content);
    _dogPicker->setObjectName(QStringLiteral("emergencyDog"));
    // The picker outlives every rebuild, so a change of language has to be passed on to its label.
    watchSettings(_dogPicker, [p = _dogPicker] { p->setLabel(zelvori::tr("field.dog", "Hund")); });
    _column->addWidget(_dogPicker);

    // An empty placeholder that marks the place; the rebuild() at the end of the constructor
    // replaces it. The same goes for _locationBox.
    _factsBox = new QWidget;
    _column->addWidget(_factsBox);

    auto* noteLabel = new QLabel;
    followSettings(noteLabel, [noteLabel] { noteLabel->setText(zelvori::tr("em.note", "Notiz: Was ist passiert? (optional)")); });
    noteLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(this).muted.name()));
    _column->addWidget(noteLabel);
    // Lives outside both exchanged boxes, so a half-written note survives a synchronisation or a
    // located position.
    _note = new QPlainTextEdit(content);
    _note->setObjectName(QStringLiteral("emergencyNote"));
    // Tab moves on to the next field instead of putting a tab character into the note.
    _note->setTabChangesFocus(true);
    // Two to four lines high: with a line spacing of 18 that is 50 to 86 pixels. Longer notes
    // scroll inside the field.
    const int line = _note->fontMetrics().lineSpacing();
    _note->setMinimumHeight(line * 2 + 14);
    _note->setMaximumHeight(line * 4 + 14);
    _column->addWidget(_note);

    auto* locationHeading = emHeading(QString(), QStringLiteral("locationHeading"));
    followSettings(locationHeading, [locationHeading] { locationHeading->setText(zelvori::tr("em.location", "Standort")); });
    _column->addWidget(locationHeading);
    _locationBox = new QWidget;
    _column->addWidget(_locationBox);
    _column->addStretch(1);
    scroll->setWidget(content);

    // Also keeps the alarm state current, since a rebuild asks the outbox again.
    connect(&_repo, &DogRepository::changed, this, [this] { rebuild(); });
    rebuild();
    // Started after the first rebuild, so the page is complete without the crew. The task object
    // is dropped on purpose: the coroutine goes on by itself and guards against the page being
    // gone.
    [[maybe_unused]] auto crew = _loadCrew();
}

EmergencyScreen::~EmergencyScreen() = default;

FirebaseRest* EmergencyScreen::_client() const { return _rest ? _rest : _repo.rest(); }

// Dogs that have died or left are not offered. The chip number goes along with each entry.
std::vector<PickItem> EmergencyScreen::_dogItems() const {
    std::vector<PickItem> items;
    for (const auto& [id, dog] : _repo.sorted()) {
        if (dogs::isDeceased(dog) || dogs::isLeft(dog)) continue;
        items.push_back({id, qs(textOf(dog, "name")), qs(textOf(dog, "chip"))});
    }
    return items;
}

// An empty id means no dog. Turning it into nullopt here lets the rest of the class ask only
// whether _dogId has a value.
void EmergencyScreen::setDog(std::optional<std::string> dogId) {
    if (dogId && dogId->empty()) dogId.reset();
    _dogId = std::move(dogId);
    rebuild();
}

// The items are renewed before the value is set, so that a dog just added can be found among them.
void EmergencyScreen::rebuild() {
    _dogPicker->setItems(_dogItems());
    _dogPicker->setValue(_dogId);
    _factsBox = emReplace(_column, _factsBox, _facts());
    _rebuildLocation();
}

// The position, the send buttons and the alarm state, without the dog list and facts above.
void EmergencyScreen::_rebuildLocation() { _locationBox = emReplace(_column, _locationBox, _location()); }

// From top to bottom: the chosen dog, the heading, the crew, the contacts. Called only from
// rebuild(), which puts the result into the column.
QWidget* EmergencyScreen::_facts() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emergencyFacts"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // An id that is no longer in the repository gives no card; _dogId itself is left alone.
    if (_dogId)
        if (const Doc* dog = findDoc(_repo.dogs(), *_dogId)) col->addWidget(_dogCard(*_dogId, *dog));

    col->addWidget(emHeading(zelvori::tr("em.contacts", "Tierarzt & Notfallkontakte"), QStringLiteral("contactsHeading")));
    std::vector<Doc> all;
    for (const auto& [id, contact] : _repo.collection("contacts")) all.push_back(contact);
    const auto contacts = emergency::emergencyContacts(all);
    // The hint needs both lists to be empty. Until the crew has loaded it may show for a kennel
    // without contacts, and _loadCrew() then rebuilds the box.
    if (contacts.empty() && _crew.empty()) {
        auto* hint = emLine(zelvori::tr("em.no_contacts", "Noch keine Tierklinik oder Notfallkontakte. Im Adressbuch anlegen."),
                            QStringLiteral("noContactsHint"));
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        col->addWidget(hint);
    }
    // Worked out once, so that all crew cards are judged for the same day.
    const std::string today = isoDay(zelvori::now());
    const bool manager = staff::staffManager(_repo);
    for (const auto& member : _crew) col->addWidget(_crewCard(member, today, manager));
    for (const auto& contact : contacts) col->addWidget(_contactCard(contact));
    return box;
}

QWidget* EmergencyScreen::_dogCard(const std::string& dogId, const Doc& dog) {
    const ZelvColors& c = ZelvColors::of(this);
    // One moment in time for the facts, the light and the age, so that they cannot fall on
    // different days around midnight.
    const QDateTime now = zelvori::now();
    const std::string day = isoDay(now);
    // Care entries and observations are already narrowed to this dog, while the care events are
    // handed over as a whole collection.
    const auto facts = emergency::emergencyFacts(_repo.forDogRefs("care", dogId), _repo.collection("careEvents"),
                                                 _repo.forDogRefs("observations", dogId), day);
    const health::AmpelResult ampel = _repo.ampelFor(dogId, now);
    // The light's colour is used three times: for the card's border, the dot and the line of
    // reasons at the end.
    const QColor light = QColor::fromRgba(training::gangAmpelRing(ampel.level));

    auto* card = emCard(QStringLiteral("dogCard"), c, light);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(4);

    auto* head = new QHBoxLayout;
    auto* dot = new QLabel(QStringLiteral("●"));
    dot->setObjectName(QStringLiteral("dogLight"));
    dot->setStyleSheet(QStringLiteral("color: %1; font-size: 22px;").arg(light.name()));
    head->addWidget(dot);
    auto* name = emLine(qs(textOf(dog, "name")), QStringLiteral("dogName"));
    QFont nf = name->font();
    nf.setBold(true);
    nf.setPointSizeF(nf.pointSizeF() * 1.4);
    name->setFont(nf);
    head->addWidget(name, 1);
    col->addLayout(head);

    QStringList about{dogs::breedLabel(dog), dogs::genderLabel(dog.value("gender", Doc())),
                      dogs::ageText(dog.contains("birth") ? std::optional<std::string>(textOf(dog, "birth")) : std::nullopt, now.date())};
    // Empty parts are removed before joining, so that no separator is left over: a breed and an
    // age without a gender read "breed · age".
    about.removeAll(QString());
    auto* aboutLine = emLine(about.join(QStringLiteral(" · ")), QStringLiteral("dogAbout"));
    aboutLine->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    col->addWidget(aboutLine);

    const QString chip = qs(textOf(dog, "chip")), weight = qs(textOf(dog, "weight"));
    auto* ids = new QLabel;
    ids->setObjectName(QStringLiteral("dogChip"));
    ids->setTextFormat(Qt::RichText);
    ids->setWordWrap(true);
    ids->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The one rich-text label on the card, so each stored or translated text has to be escaped
    // here, which the plain lines do not need. Missing values show a dash.
    ids->setText(zelvori::tr("field.chip", "Chipnummer").toHtmlEscaped() + QStringLiteral(": <b style=\"font-family: monospace\">") +
                 (chip.isEmpty() ? QStringLiteral("—") : chip.toHtmlEscaped()) + QStringLiteral("</b> · ") +
                 zelvori::tr("field.weight", "Gewicht (kg)").toHtmlEscaped() + QStringLiteral(": <b>") +
                 (weight.isEmpty() ? QStringLiteral("—") : weight.toHtmlEscaped()) + QStringLiteral("</b>"));
    col->addWidget(ids);

    // Adds a bold warning in the danger colour at the current end of the card, so the order of the
    // calls is the order on screen. The bold lambda below works the same way for headings.
    auto danger = [&](const QString& text, const QString& objectName) {
        auto* l = emLine(text, objectName);
        l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(c.danger.name()));
        col->addWidget(l);
    };
    const QString allergies = qs(textOf(dog, "allergies"));
    if (!allergies.isEmpty())
        danger(QStringLiteral("⚠️ ") + zelvori::tr("field.allergies", "Allergien") + QStringLiteral(": ") + allergies, QStringLiteral("dogAllergies"));
    if (boolean(dog, "needsVet")) danger(QStringLiteral("🏥 ") + zelvori::tr("field.needs_vet", "Tierarztbesuch nötig"), QStringLiteral("dogNeedsVet"));

    auto bold = [&](const QString& text, const QString& objectName) {
        auto* l = emLine(text, objectName);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        col->addWidget(l);
    };
    if (!facts.meds.empty()) {
        bold(QStringLiteral("💊 ") + zelvori::tr("dogtab.meds", "Medikamente"), QStringLiteral("medsHeading"));
        for (const auto& med : facts.meds) {
            QString label = print::medLabel(med);
            // Used when medLabel() has nothing to give: the stored medName if the entry has one,
            // otherwise the general word for a medicine.
            if (label.isEmpty()) label = med.contains("medName") ? qs(textOf(med, "medName")) : zelvori::tr("care.medikament", "Medikament");
            QStringList parts{label, qs(textOf(med, "dose")), qs(textOf(med, "time"))};
            // Without a dose, the label and the time stand next to each other with a single space.
            parts.removeAll(QString());
            col->addWidget(emLine(parts.join(QLatin1Char(' ')), QStringLiteral("medLine")));
        }
    }
    if (!facts.issues.empty()) {
        bold(QStringLiteral("🩹 ") + zelvori::tr("warn.title", "Einsatzwarnungen"), QStringLiteral("issuesHeading"));
        for (const auto& issue : facts.issues) {
            QString text = qs(textOf(issue, "kind")) + QStringLiteral(": ") + qs(textOf(issue, "note"));
            const std::string date = textOf(issue, "date");
            if (!date.empty()) text += QStringLiteral(" (") + dogs::formatDate(date) + QLatin1Char(')');
            col->addWidget(emLine(text, QStringLiteral("issueLine")));
        }
    }
    const QString notes = qs(textOf(dog, "healthNotes"));
    if (!notes.isEmpty()) col->addWidget(emLine(QStringLiteral("📝 ") + notes, QStringLiteral("dogHealthNotes")));
    // Shown even when no vaccination is known, with a dash, so that missing information can be
    // seen. Allergies and notes, by contrast, are left out when empty.
    col->addWidget(emLine(QStringLiteral("💉 ") + zelvori::tr("care.impfung", "Impfung") + QStringLiteral(": ") +
                              (facts.lastVaccination.empty() ? QStringLiteral("—") : dogs::formatDate(facts.lastVaccination)),
                          QStringLiteral("dogVaccination")));
    if (!ampel.texts.isEmpty()) {
        auto* reasons = emLine(ampel.texts.join(QStringLiteral(" · ")), QStringLiteral("dogReasons"));
        reasons->setStyleSheet(QStringLiteral("color: %1;").arg(light.name()));
        col->addWidget(reasons);
    }
    return card;
}

// Only Avail::red gives the red dot and adds the status text; any other state shows green with the
// role alone. The manager flag is handed on to staffStatusText(), which words the status.
QWidget* EmergencyScreen::_crewCard(const emergency::CrewMember& member, const std::string& today, bool manager) {
    const ZelvColors& c = ZelvColors::of(this);
    const staff::StaffStatus status = staff::statusOf(_repo, member.uid, today);
    const bool red = status.avail == staff::Avail::red;
    auto* card = emCard(QStringLiteral("crewCard"), c);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* dot = new QLabel(red ? QStringLiteral("🔴") : QStringLiteral("🟢"));
    dot->setObjectName(QStringLiteral("crewDot"));
    QFont df = dot->font();
    df.setPointSizeF(df.pointSizeF() * 1.5);
    dot->setFont(df);
    row->addWidget(dot);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = emLine(qs(member.name), QStringLiteral("crewName"));
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    text->addWidget(name);
    QString sub = member.role;
    if (red) sub += QStringLiteral(" · ") + staff::staffStatusText(status, manager);
    auto* subLabel = emLine(sub, QStringLiteral("crewStatus"));
    subLabel->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    text->addWidget(subLabel);
    row->addLayout(text, 1);
    row->addWidget(new ContactLinks(qs(member.contact)));
    return card;
}

QWidget* EmergencyScreen::_contactCard(const Doc& contact) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* card = emCard(QStringLiteral("emergencyContactCard"), c);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    QString title = QStringLiteral("🏥 ") + qs(textOf(contact, "name"));
    if (boolean(contact, "emergency")) title += QStringLiteral(" · 🆘 24 h");
    auto* t = emLine(title, QStringLiteral("contactTitle"));
    QFont tf = t->font();
    tf.setBold(true);
    t->setFont(tf);
    col->addWidget(t);
    const QString phone = qs(textOf(contact, "phone")), email = qs(textOf(contact, "email"));
    // Trimming is only for the test: a field of nothing but spaces counts as missing, but the
    // stored values are passed on unchanged.
    if (!phone.trimmed().isEmpty() || !email.trimmed().isEmpty()) col->addWidget(new ContactLinks(phone, email));
    const QString address = qs(textOf(contact, "address"));
    if (!address.isEmpty()) {
        auto* row = new QHBoxLayout;
        auto* a = emLine(contacts::oneLineAddress(address), QStringLiteral("contactAddress"));
        a->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(a, 1);
        auto* route = styledButton(zelvori::tr("em.route", "Route"), kOutlined);
        route->setObjectName(QStringLiteral("routeButton"));
        // The link carries the address as stored, line breaks included.
        const auto link = emergency::routeUrl(address, CloudSettings::current().webMapHost);
        route->setProperty("url", link.value_or(QString()));
        // Link and address are captured by value, because contact refers to a list that exists
        // only while _facts() runs, long before the click.
        connect(route, &QPushButton::clicked, this, [this, link, address] { _open(this, link, address); });
        row->addWidget(route, 0, Qt::AlignTop);
        col->addLayout(row);
    }
    const QString notes = qs(textOf(contact, "notes"));
    if (!notes.isEmpty()) {
        auto* n = emLine(notes, QStringLiteral("contactNotes"));
        n->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        col->addWidget(n);
    }
    return card;
}

// Draws the state held in _locating, _status, _mapLink, _dogId and _lastAlarmId and changes none
// of it. With a map link the send button sits inside the card and sends the link; without one, a
// plain send button stands below the card.
QWidget* EmergencyScreen::_location() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emergencyLocation"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* card = emCard(QStringLiteral("locationCard"), c);
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(12, 10, 12, 12);
    cv->setSpacing(8);
    auto* locate = styledButton(zelvori::tr("em.locate", "Standort ermitteln"), kOutlined);
    locate->setObjectName(QStringLiteral("locateButton"));
    locate->setEnabled(!_locating);
    connect(locate, &QPushButton::clicked, this, [this] { _locate(); });
    cv->addWidget(locate);
    if (!_status.isEmpty()) {
        auto* status = emLine(_status, QStringLiteral("locationStatus"));
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        status->setFont(mono);
        cv->addWidget(status);
    }
    if (_mapLink) {
        auto* row = new QHBoxLayout;
        auto* map = styledButton(zelvori::tr("em.open_map", "Auf Karte öffnen"), kOutlined);
        map->setObjectName(QStringLiteral("openMapButton"));
        // A copy, because a new search resets _mapLink while this button may still exist.
        const QString link = *_mapLink;
        connect(map, &QPushButton::clicked, this, [this, link] { _open(this, link, link); });
        row->addWidget(map);
        auto* send = styledButton(QStringLiteral("📨 ") + zelvori::tr("em.send_team", "An Kennelteam senden"), kFilled);
        send->setObjectName(QStringLiteral("sendWithPositionButton"));
        connect(send, &QPushButton::clicked, this, [this] { _send(true); });
        row->addWidget(send);
        cv->addLayout(row);
    }
    col->addWidget(card);

    if (!_mapLink) {
        auto* send = styledButton(zelvori::tr("em.send_team", "An Kennelteam senden"), kFilled);
        send->setObjectName(QStringLiteral("sendButton"));
        // Without a position the alarm needs a chosen dog. The other send button has no such
        // condition, since a position is useful without a dog too.
        send->setEnabled(_dogId.has_value());
        connect(send, &QPushButton::clicked, this, [this] { _send(false); });
        col->addWidget(send);
    }

    // The last alarm: still waiting in the outbox, or sent.
    if (!_lastAlarmId.empty()) {
        // Asked afresh on each rebuild, so the line changes to "sent" once the message has left
        // the outbox. Without a store nothing can be waiting, and the alarm counts as sent.
        const bool waiting = _repo.store() && _repo.store()->pendingIds("messages").count(_lastAlarmId);
        auto* state = emLine(waiting ? QStringLiteral("🔴 ") + zelvori::tr("msg.st_pending", "Nicht übertragen")
                                     : zelvori::tr("em.sent", "Nachricht gesendet."),
                             QStringLiteral("alarmState"));
        state->setStyleSheet(QStringLiteral("color: %1;").arg((waiting ? c.danger : c.muted).name()));
        col->addWidget(state);
    }
    return box;
}

// A service given to the constructor comes first, then a replay file from the settings, then the
// platform's own. The choice is made once and kept in _loc, so a later change of the replay
// setting has no effect on an open page. Only a service made here is owned, through _ownLoc.
tracking::LocationService& EmergencyScreen::_source() {
    if (_loc) return *_loc;
    const std::string replay = AppSettings::instance().gpsReplayFile();
    if (!replay.empty())
        _ownLoc.reset(tracking::ReplayLocation::fromFile(QString::fromStdString(replay), emNowMs));
    else
        _ownLoc = std::make_unique<tracking::PlatformLocation>(emNowMs);
    _loc = _ownLoc.get();
    return *_loc;
}

QCoro::Task<> EmergencyScreen::_loadCrew() {
    // Turns null when the page is destroyed during the request. It has to be checked before any
    // member is used after the wait.
    QPointer<EmergencyScreen> self = this;
    FirebaseRest* rest = _client();
    const std::string kennel = kennelId();
    // Without a client or a kennel the crew stays empty and no message appears, just as after a
    // failed request.
    if (!rest || kennel.empty()) co_return;
    std::vector<RemoteDoc> entries;
    try {
        entries = co_await rest->listDocs("kennels/" + kennel + "/directory");
    } catch (const std::exception&) {
        co_return;  // no crew; the contacts still show
    }
    if (!self) co_return;
    std::vector<std::pair<std::string, Doc>> listed;
    for (auto& e : entries) listed.emplace_back(e.id, std::move(e.fields));
    _crew = emergency::crewFromDirectory(listed);
    _crewLoaded = true;
    // The whole page is rebuilt because the crew cards are part of the facts box.
    rebuild();
}

// Accepts one result per search. The timer and the position request race each other: the first to
// arrive clears _locating, so the second is ignored. The run number covers the longer case: if
// search 1 timed out and search 2 is running, a late answer from search 1 carries 1, does not
// match 2, and changes nothing.
void EmergencyScreen::_finishLocate(int run, QString status, std::optional<QString> link) {
    if (run != _locateRun || !_locating) return;
    _status = std::move(status);
    _mapLink = std::move(link);
    _locating = false;
    _rebuildLocation();
}

// Checks in turn that the service is on, that permission is given, and then asks for a position.
// Each way out that leaves the page alive goes through _finishLocate(), which enables the button
// again. An exception counts as the unfavourable answer of its step.
QCoro::Task<> EmergencyScreen::_locate() {
    if (_locating) co_return;
    QPointer<EmergencyScreen> self = this;
    const int run = ++_locateRun;
    _locating = true;
    _status = zelvori::tr("gps.timeout", "GPS-Signal wird gesucht …");
    // The old link goes away at once, so that a position from an earlier search cannot be sent
    // while a new one is under way.
    _mapLink.reset();
    _rebuildLocation();
    const QString noSignal = zelvori::tr("gps.unavailable", "Kein GPS-Signal.");
    // A service passed in from outside may be destroyed during a wait, so it is watched as well as
    // the page.
    QPointer<tracking::LocationService> loc = &_source();

    bool enabled = false;
    try {
        enabled = co_await loc->serviceEnabled();
    } catch (const std::exception&) {
        enabled = false;
    }
    if (!self || !loc) co_return;
    if (!enabled) {
        _finishLocate(run, noSignal, std::nullopt);
        co_return;
    }

    tracking::LocPermission permission = tracking::LocPermission::denied;
    try {
        permission = co_await loc->checkPermission();
        // Needed between the two waits, because the next line uses the service again.
        if (!self || !loc) co_return;
        // The user is asked only when the answer is plain denied. Any other refusal goes straight
        // to the check below.
        if (permission == tracking::LocPermission::denied) permission = co_await loc->requestPermission();
    } catch (const std::exception&) {
        permission = tracking::LocPermission::denied;
    }
    if (!self || !loc) co_return;
    if (permission != tracking::LocPermission::granted) {
        _finishLocate(run, zelvori::tr("gps.denied", "Standortzugriff verweigert."), std::nullopt);
        co_return;
    }

    // The source is asked to give up after the limit; the page does not wait longer either way.
    QTimer::singleShot(_limit, this, [this, run, noSignal] { _finishLocate(run, noSignal, std::nullopt); });
    std::optional<tracking::LocFix> fix;
    try {
        // The time limit starts only here, after the permission question, so the time a user takes
        // to answer it does not count. The service is not used after this wait, so only the page
        // is checked.
        fix = co_await loc->currentPosition(_limit);
    } catch (const std::exception&) {
        fix.reset();
    }
    if (!self) co_return;
    if (!fix) {
        _finishLocate(run, noSignal, std::nullopt);
        co_return;
    }
    // Rounded to whole metres: 12.6 becomes 13 and is shown as "(±13 m)".
    const QString accuracy = QString::number(static_cast<long long>(std::llround(fix->accuracyM)));
    _finishLocate(run, emergency::coords(fix->lat, fix->lon) + QStringLiteral(" (±") + accuracy + QStringLiteral(" m)"),
                  emergency::pointUrl(fix->lat, fix->lon, CloudSettings::current().webMapHost));
}

// Puts the alarm into the repository as a message to "all". Dog, link and note are each optional.
// The order matters: the offline state is read first, then the message is stored, and only then is
// the note cleared.
void EmergencyScreen::_send(bool withLink) {
    const QString title = zelvori::tr("em.title", "Notfall");
    const QString dogName = _dogId ? qs(_repo.nameOf(*_dogId)) : QString();
    const std::optional<QString> link = withLink ? _mapLink : std::nullopt;
    const QString text = emergency::alarmText(title, dogName, link, _note->toPlainText());
    // A member without a name signs with the email address.
    const std::string fromName = _repo.membership().name.empty() ? _repo.email() : _repo.membership().name;
    const auto message = work::newMessage(_repo.uid(), fromName, "all", "", _dogId.value_or(""), text.toStdString());
    // If no message could be made, nothing is stored and the note keeps its text.
    if (!message) return;
    // Whether it can go now is known before the write starts a synchronisation.
    const bool offline = _repo.offline();
    QPointer<EmergencyScreen> self = this;
    _lastAlarmId = _repo.add("messages", *message);
    // Storing the message can set off other work that closes the page, so its members are touched
    // only after this check.
    if (!self) return;
    _note->clear();
    // The id is known only once add() has returned, so a rebuild set off during that call could
    // not yet show this alarm's state.
    _rebuildLocation();
    showToast(this, offline ? zelvori::tr("em.sent_offline", "Keine Verbindung – der Alarm wird gesendet, sobald Verbindung besteht.")
                            : zelvori::tr("em.sent", "Nachricht gesendet."));
}

}  // namespace zelvori::screens
