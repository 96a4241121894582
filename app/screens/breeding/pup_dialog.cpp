/*
 * Lets a kennel edit a pup and later turn it into a dog. The pup dialog works on a PupState copied
 * from the stored record: callbacks change that state, a redraw rebuilds the whole body from it,
 * and only saving turns it back into a record. A saved pup is then synced to its dog. Adoption is
 * a separate path that asks for confirmation and writes the new dog. Both paths wait for the user,
 * so they test the repository and look at the stored data again after a wait.
 */
#include "screens/breeding/pup_dialog.h"

#include "breeding/br_adopt.h"
#include "breeding/br_pups.h"
#include "breeding/breeding.h"
#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/icons.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "dogs/dog_photo.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/record_dialogs.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/dogs/photo_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace zelvori::screens {

namespace {

// Returns copies, so that entries can be added and removed without touching the stored pup. A
// missing key or one that holds no array gives an empty list.
std::vector<Doc> pupList(const Doc& doc, std::string_view key) {
    std::vector<Doc> out;
    const Doc* v = field(doc, key);
    if (v && v->is_array())
        for (const Doc& e : *v) out.push_back(e);
    return out;
}

// Stored type on the left, displayed word on the right; the two differ, as with "Wurmkur" shown as
// "Entwurmung". The order here is also the order of the choices in the dialog.
const char* const kPupHealthTypes[][2] = {
    {"Impfung", "Impfung"}, {"Wurmkur", "Entwurmung"}, {"Tierarzt", "Behandlung"}, {"Sonstiges", "Sonstiges"}};

// A type that is not in the table is shown as stored, so its entry still gets a readable line.
QString pupHealthType(const std::string& type) {
    for (const auto& t : kPupHealthTypes)
        if (type == t[0]) return QString::fromUtf8(t[1]);
    return QString::fromStdString(type);
}

QString pupQ(const std::string& s) { return QString::fromStdString(s); }

// Typed grams as stored: whole grams as an integer, others as they are.
Doc pupGrams(double g) {
    // 350.0 becomes the integer 350, while 350.5 stays a decimal. The limit keeps the cast within
    // the range of long long and also holds back infinity, which would pass the floor comparison.
    if (g == std::floor(g) && g < 1e15) return static_cast<long long>(g);
    return g;
}

std::string pupTrim(const BrTextInput* in) { return in->text().trimmed().toStdString(); }

// Everything the open dialog changes; written only on "Speichern".
struct PupState {
    std::string litterId, gender, status, photo, deathDate;
    // Working copies of the two lists. The add and remove buttons change only these, so cancelling
    // the dialog drops the changes.
    std::vector<Doc> weights, health;
    // The inputs belong to the state and not to the widgets, so typed text survives when a redraw
    // throws the widgets away. pupStateOf must fill every one of them before the body is built.
    std::unique_ptr<BrTextInput> tempId, name, color, marks, birthWeight, chip, healthNotes, soldNote;
    // These values and the inputs below belong to the entry being typed. They join the lists only
    // when its "+" is pressed.
    std::string weightDay, healthDay, healthNext, healthType = "Impfung";
    std::unique_ptr<BrTextInput> grams, product, batch, dose, vetName, note;
};

// Hands the widget back, so a field can be named in the middle of a call that places it in a row.
QWidget* pupNamed(QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QWidget* pupPair(QWidget* a, QWidget* b) { return brSideBySide({a, b}); }

// Fields and an add button on one line, their bottoms level (every field
// leaves room below itself, so the button does too).
QWidget* pupInputRow(const std::vector<QWidget*>& fields, QPushButton* add) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    for (QWidget* f : fields) h->addWidget(f, 1, Qt::AlignBottom);
    auto* box = new QWidget;
    auto* b = new QVBoxLayout(box);
    b->setContentsMargins(0, 0, 0, 10);
    b->addWidget(add);
    h->addWidget(box, 0, Qt::AlignBottom);
    return row;
}

QWidget* pupEntryRow(const QString& text, const QString& name, std::function<void()> remove) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(text, row);
    l->setObjectName(QStringLiteral("pupEntryText"));
    // Notes and product names are typed freely, so a "<" in them must appear as a character and
    // not start markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    h->addWidget(l, 1);
    auto* x = styledButton(QStringLiteral("✕"), kTextButton, row);
    x->setObjectName(QStringLiteral("pupEntryRemove"));
    // The button is also the context object, so the connection ends with it. The action redraws
    // the body, and this button goes with the old one.
    QObject::connect(x, &QPushButton::clicked, x, [remove = std::move(remove)] { remove(); });
    h->addWidget(x);
    return row;
}

// Removes by id and not by position, because the rows are shown sorted by day while the list keeps
// the order in which entries were added.
void pupRemoveById(std::vector<Doc>& list, const std::string& id) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Doc& e) { return textOf(e, "id") == id; }), list.end());
}

// Takes its own copy, so only the display is sorted. ISO dates compare correctly as strings, and
// the stable sort leaves two entries of the same day in the order they were added.
std::vector<Doc> pupSortedByDay(std::vector<Doc> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Doc& a, const Doc& b) { return textOf(a, "date") < textOf(b, "date"); });
    return list;
}

// Takes everything by value: the coroutine goes on after the click handler has returned, and the
// shared pointer keeps the state alive until the photo is there.
QCoro::Task<> pupPickInto(std::shared_ptr<PupState> s, BrModal::Redraw redraw, QPointer<QWidget> ctx) {
    const std::string photo = co_await brPickPupPhoto(ctx);
    // A dialog closed meanwhile is not redrawn.
    if (!ctx || photo.empty()) co_return;
    // The state is set before the redraw, because the photo row is built from it. An empty result
    // has already returned above, so a cancelled pick keeps the old photo.
    s->photo = photo;
    redraw();
}

// Builds the whole body from the state, on opening and after every redraw. Simple fields just
// write their value back; actions that add, remove or reveal rows end with a redraw. New fields
// need a place in PupState, or their contents would be lost on the next rebuild.
QWidget* pupBody(QWidget* context, const BrModal::Redraw& redraw, const std::shared_ptr<PupState>& s,
                 const breeding::BrLabels& litters) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QPointer<QWidget> ctx = context;

    auto* litter = brSelect(zelvori::tr("ux.wurfzugehoerigkeit_168", "Wurfzugehörigkeit"), s->litterId, litters,
                            [s](const std::string& v) { s->litterId = v; });
    litter->setObjectName(QStringLiteral("pupLitter"));
    col->addWidget(litter);
    col->addWidget(pupPair(pupNamed(brText(s->tempId.get(), zelvori::tr("ux.temporaere_kennung_169", "Temporäre Kennung")), "pupTempId"),
                           pupNamed(brText(s->name.get(), zelvori::tr("ux.endgueltiger_name_170", "Endgültiger Name")), "pupName")));
    // The first choice leaves the sex open. The stored values are the fixed words on the left,
    // whatever label genderLabel returns for them.
    breeding::BrLabels genders{{"", QStringLiteral("–")},
                               {"Rüde", dogs::genderLabel(Doc("Rüde"))},
                               {"Hündin", dogs::genderLabel(Doc("Hündin"))}};
    auto* gender = brSelect(zelvori::tr("ux.geschlecht_171", "Geschlecht"), s->gender, genders,
                            [s](const std::string& v) { s->gender = v; });
    gender->setObjectName(QStringLiteral("pupGender"));
    col->addWidget(pupPair(gender, pupNamed(brText(s->color.get(), zelvori::tr("ux.farbe_172", "Farbe")), "pupColor")));
    col->addWidget(pupNamed(brText(s->marks.get(), zelvori::tr("ux.markierungen_173", "Markierungen")), "pupMarks"));
    BrTextOpts number;
    number.kt = Qt::ImhFormattedNumbersOnly;
    col->addWidget(pupPair(pupNamed(brText(s->birthWeight.get(), zelvori::tr("ux.geburtsgewicht_g_174", "Geburtsgewicht (g)"), number), "pupBirthWeight"),
                           pupNamed(brText(s->chip.get(), zelvori::tr("ux.chipnummer_175", "Chipnummer")), "pupChip")));

    // Weighings.
    col->addWidget(brLabel(zelvori::tr("ux.gewichtsentwicklung_g_176", "Gewichtsentwicklung (g)")));
    // Loops over a sorted copy that is gone after the loop, so the remove action captures the id
    // by value and works on the list in the state.
    for (const Doc& w : pupSortedByDay(s->weights)) {
        const std::string id = textOf(w, "id");
        const Doc* g = field(w, "g");
        col->addWidget(pupEntryRow(pupQ(dogs::formatDate(textOf(w, "date")).toStdString() + "  ·  " +
                                        breeding::brWtFmt(g ? *g : Doc())),
                                   QStringLiteral("pupWeightRow"), [s, id, redraw] {
                                       pupRemoveById(s->weights, id);
                                       redraw();
                                   }));
    }
    auto* wDay = new BrDateField(zelvori::tr("repx.date", "Datum"), s->weightDay, [s](const std::string& v) { s->weightDay = v; }, false);
    wDay->setObjectName(QStringLiteral("pupWeightDay"));
    auto* gramsField = brText(s->grams.get(), zelvori::tr("ux.gramm_177", "Gramm"), number);
    gramsField->setObjectName(QStringLiteral("pupGrams"));
    auto* addW = styledButton(QStringLiteral("+"), kOutlined);
    addW->setObjectName(QStringLiteral("pupAddWeight"));
    QObject::connect(addW, &QPushButton::clicked, addW, [s, redraw, ctx] {
        // Text that gives no usable weight adds nothing, and it stays in the field so that it can
        // be corrected.
        const auto g = breeding::brWtParse(s->grams->text().toStdString());
        if (!g) {
            if (ctx) brToast(ctx, zelvori::tr("ux.s109", "Bitte eine Zahl größer 0 eingeben."));
            return;
        }
        // Each weighing gets an id of its own, which the remove button of its row relies on later.
        s->weights.push_back(Doc{{"id", newId("w")}, {"date", s->weightDay}, {"g", pupGrams(*g)}});
        // Only the grams are cleared. The day stays, so it need not be picked again for the next
        // weighing.
        s->grams->setText({});
        redraw();
    });
    col->addWidget(pupInputRow({brDateBox(wDay), gramsField}, addW));

    // Health entries.
    col->addWidget(brLabel(zelvori::tr("ux.impfungen_entwurmungen_behan_178", "Impfungen / Entwurmungen / Behandlungen")));
    for (const Doc& e : pupSortedByDay(s->health)) {
        const std::string id = textOf(e, "id");
        QString line = dogs::formatDate(textOf(e, "date")) + QStringLiteral(" · ") + pupHealthType(textOf(e, "type"));
        // Details such as the product are optional, and the separator is added only when there is
        // something to put behind it.
        const std::string extra = breeding::brHealthLine(e);
        if (!extra.empty()) line += QStringLiteral(" · ") + pupQ(extra);
        col->addWidget(pupEntryRow(line, QStringLiteral("pupHealthRow"), [s, id, redraw] {
            pupRemoveById(s->health, id);
            redraw();
        }));
    }
    auto* hint = new QLabel(zelvori::tr("ui.wird_nach_der_ubernahm_2",
                                        "Wird nach der Übernahme in die Krankenakte des Hundes übertragen."));
    hint->setObjectName(QStringLiteral("pupHealthHint"));
    hint->setWordWrap(true);
    hint->setProperty("muted", true);
    hint->setStyleSheet(QStringLiteral("font-size: 11px;"));
    col->addWidget(hint);
    breeding::BrLabels types;
    // Filled from the same table as the rows above, so the choice and the list use the same words.
    for (const auto& t : kPupHealthTypes) types.emplace_back(t[0], QString::fromUtf8(t[1]));
    auto* type = brSelect(zelvori::tr("ux.art_179", "Art"), s->healthType, types, [s](const std::string& v) { s->healthType = v; });
    type->setObjectName(QStringLiteral("pupHealthType"));
    col->addWidget(type);
    auto* hDay = new BrDateField(zelvori::tr("repx.date", "Datum"), s->healthDay, [s](const std::string& v) { s->healthDay = v; }, false);
    hDay->setObjectName(QStringLiteral("pupHealthDay"));
    col->addWidget(brDateBox(hDay));
    col->addWidget(pupPair(pupNamed(brText(s->product.get(), zelvori::tr("ux.produkt_180", "Produkt")), "pupProduct"),
                           pupNamed(brText(s->batch.get(), zelvori::tr("ux.chargen_nr_181", "Chargen-Nr.")), "pupBatch")));
    col->addWidget(pupPair(pupNamed(brText(s->dose.get(), zelvori::tr("ux.dosis_182", "Dosis")), "pupDose"),
                           pupNamed(brText(s->vetName.get(), zelvori::tr("ux.tierarzt_durchgefuehrt_von_183", "Tierarzt / durchgeführt von")), "pupVet")));
    auto* next = new BrDateField(zelvori::tr("br.h.due", "Folgetermin"), s->healthNext, [s](const std::string& v) { s->healthNext = v; }, true);
    next->setObjectName(QStringLiteral("pupHealthNext"));
    col->addWidget(brDateBox(next));
    auto* addH = styledButton(QStringLiteral("+"), kOutlined);
    addH->setObjectName(QStringLiteral("pupAddHealth"));
    QObject::connect(addH, &QPushButton::clicked, addH, [s, redraw, ctx] {
        // A follow-up on the day of the entry itself is accepted and so is an empty one; an
        // earlier day is refused and nothing is added. The days are compared as ISO strings.
        if (!s->healthNext.empty() && s->healthNext < s->healthDay) {
            if (ctx) brToast(ctx, zelvori::tr("ux.s019", "Bitte ein Datum eintragen."));
            return;
        }
        Doc e = Doc::object();
        e["id"] = newId("h");
        e["type"] = s->healthType;
        e["date"] = s->healthDay;
        // The note is written even when it is empty. The four fields below and the follow-up day
        // are left out of the entry when empty, so readers have to expect missing keys.
        e["note"] = pupTrim(s->note.get());
        const std::pair<const char*, BrTextInput*> optional[] = {
            {"product", s->product.get()}, {"batch", s->batch.get()}, {"dose", s->dose.get()}, {"vetName", s->vetName.get()}};
        for (const auto& [key, in] : optional)
            if (!pupTrim(in).empty()) e[key] = pupTrim(in);
        if (!s->healthNext.empty()) e["next"] = s->healthNext;
        s->health.push_back(std::move(e));
        // The fields are emptied for the next entry, but type and day keep their values, which
        // helps when several treatments of one day are entered.
        for (BrTextInput* in : {s->note.get(), s->product.get(), s->batch.get(), s->dose.get(), s->vetName.get()}) in->setText({});
        s->healthNext.clear();
        redraw();
    });
    col->addWidget(pupInputRow({pupNamed(brText(s->note.get(), zelvori::tr("ux.notizen_184", "Notizen")), "pupNote")}, addH));

    BrTextOpts two;
    two.lines = 2;
    col->addWidget(pupNamed(brText(s->healthNotes.get(), zelvori::tr("ux.gesundheitsnotizen_185", "Gesundheitsnotizen"), two), "pupHealthNotes"));
    auto* status = brSelect(zelvori::tr("ux.status_186", "Status"), s->status, breeding::brPupStatus(), [s, redraw](const std::string& v) {
        // Redraws only when the choice enters or leaves "sold" or "dead", since each of these has
        // a field of its own. "litter" to "sold" rebuilds the body; a change between two statuses
        // without such a field does not.
        const bool changes = (v == "sold") != (s->status == "sold") || (v == "dead") != (s->status == "dead");
        s->status = v;
        if (changes) redraw();
    });
    status->setObjectName(QStringLiteral("pupStatus"));
    col->addWidget(status);
    // Hiding the field does not empty its input, so the note is back if the status returns to
    // "sold" before saving.
    if (s->status == "sold") {
        auto* sold = brText(s->soldNote.get(), zelvori::tr("ux.abgegeben_an_notiz_187", "Abgegeben an / Notiz"));
        sold->setObjectName(QStringLiteral("pupSoldNote"));
        col->addWidget(sold);
    }
    if (s->status == "dead") {
        auto* death = new BrDateField(zelvori::tr("field.death", "Sterbedatum"), s->deathDate,
                                      [s](const std::string& v) { s->deathDate = v; }, true);
        death->setObjectName(QStringLiteral("pupDeath"));
        col->addWidget(brDateBox(death));
    }

    // Photo.
    col->addWidget(brLabel(zelvori::tr("ux.foto_188", "Foto")));
    auto* photoRow = new QWidget;
    auto* ph = new QHBoxLayout(photoRow);
    ph->setContentsMargins(0, 0, 0, 0);
    if (!s->photo.empty()) {
        // The avatar needs a dog record, so a small one is made from the typed name and the photo.
        // It shows the name as it was at the last redraw.
        auto* avatar = new DogAvatar(Doc{{"name", pupTrim(s->name.get())}, {"photo", s->photo}}, 24, photoRow);
        avatar->setObjectName(QStringLiteral("pupPhoto"));
        ph->addWidget(avatar);
    }
    auto* pick = styledButton(zelvori::tr("ui.foto_wahlen_3", "Foto wählen"), kOutlined, photoRow);
    pick->setObjectName(QStringLiteral("pupPickPhoto"));
    pick->setIcon(zelvIcon("camera", ZelvColors::of().text, 16));
    // The button goes with the next redraw; the pick runs in a coroutine of its own.
    QObject::connect(pick, &QPushButton::clicked, pick, [s, redraw, ctx] { [[maybe_unused]] auto t = pupPickInto(s, redraw, ctx); });
    ph->addWidget(pick);
    // The remove button exists only with a photo. Removing clears just the state; the stored pup
    // keeps its photo until the dialog is saved.
    if (!s->photo.empty()) {
        auto* drop = styledButton(QStringLiteral("✕"), kTextButton, photoRow);
        drop->setObjectName(QStringLiteral("pupRemovePhoto"));
        QObject::connect(drop, &QPushButton::clicked, drop, [s, redraw] {
            s->photo.clear();
            redraw();
        });
        ph->addWidget(drop);
    }
    ph->addStretch(1);
    col->addWidget(photoRow);
    return body;
}

// Copies a stored pup into the dialog state, or sets up a new one. All inputs are created here,
// including those that start empty, because pupBody uses them without checking for null.
std::shared_ptr<PupState> pupStateOf(DogRepository& r, const Doc& stored, bool isNew, const std::string& litterId) {
    const auto& litters = r.collection("brLit");
    Doc start = Doc::object();
    if (!isNew) start = stored;
    else {
        // The given litter wins; without one the first litter of the collection is preselected.
        // The empty string is only a fallback, as brPupDialog does not open a new pup when there
        // are no litters.
        start["litterId"] = !litterId.empty() ? litterId : (litters.empty() ? std::string() : litters.begin()->first);
        start["status"] = "litter";
        start["gender"] = "";
    }

    auto s = std::make_shared<PupState>();
    s->litterId = textOf(start, "litterId");
    s->gender = textOf(start, "gender");
    s->status = textOf(start, "status");
    s->photo = textOf(start, "photo");
    s->deathDate = textOf(start, "deathDate");
    s->weights = pupList(start, "weights");
    s->health = pupList(start, "health");
    // Borrows start by reference and is used only within this function, so the reference stays
    // valid.
    auto in = [&](const char* key) { return std::make_unique<BrTextInput>(pupQ(textOf(start, key))); };
    s->tempId = in("tempId");
    s->name = in("name");
    s->color = in("color");
    s->marks = in("marks");
    // The birth weight is stored as a number or as an empty string, so it is formatted by brWtShow
    // instead of being read as text.
    const Doc* bw = field(start, "birthWeight");
    s->birthWeight = std::make_unique<BrTextInput>(pupQ(breeding::brWtShow(bw ? *bw : Doc())));
    s->chip = in("chip");
    s->healthNotes = in("healthNotes");
    s->soldNote = in("soldNote");
    s->grams = std::make_unique<BrTextInput>();
    s->product = std::make_unique<BrTextInput>();
    s->batch = std::make_unique<BrTextInput>();
    s->dose = std::make_unique<BrTextInput>();
    s->vetName = std::make_unique<BrTextInput>();
    s->note = std::make_unique<BrTextInput>();
    s->weightDay = s->healthDay = brTodayIso();

    return s;
}

breeding::BrLabels pupLitterChoices(DogRepository& r) {
    breeding::BrLabels litterChoices;
    // Collected once before the loop, since every label is worked out from the same data.
    const breeding::BrData data = breeding::brDataOf(r);
    for (const auto& [lid, _] : r.collection("brLit")) litterChoices.emplace_back(lid, pupQ(breeding::brLitterLabel(data, lid)));
    return litterChoices;
}

QString pupAskText(const QString& name) {
    return zelvori::tr("ux.jetzt_als_hund_in_den_kennel_189",
                       "„{p1}“ jetzt als Hund in den Kennel übernehmen? Name, Geburtsdatum, Eltern, Chip, Gewichte, "
                       "Gesundheitsdaten und Foto werden übernommen.",
                       Doc{{"p1", name.toStdString()}});
}

QString pupChipText(const std::string& chip, const std::string& dogName) {
    return zelvori::tr("ux.die_chipnummer_gibt_es_schon_190", "Die Chipnummer {p1} gibt es schon bei {p2}. Trotzdem übernehmen?",
                       Doc{{"p1", chip}, {"p2", dogName}});
}

}  // namespace

// Returns the prepared photo, or an empty string if there is none. A file that could not be read
// brings a message; any other outcome without a picture ends quietly.
QCoro::Task<std::string> brPickPupPhoto(QWidget* context) {
    QPointer<QWidget> ctx = context;
    const PhotoPick pick = co_await pickPhotoFile(zelvori::tr("ui.foto_wahlen_3", "Foto wählen"), &dogs::preparePhoto);
    if (pick.outcome == PhotoPick::picked) co_return pick.photo;
    if (pick.outcome == PhotoPick::failed && ctx)
        brToast(ctx, zelvori::tr("ux.s107", "Foto konnte nicht gelesen werden. Bitte JPG oder PNG versuchen."));
    co_return std::string();
}

// Opens a stored pup by id or starts a new one in the given litter. The record is put together
// while the dialog is still open, so that mistakes can be reported in it, and is written after it
// has closed.
QCoro::Task<> brPupDialog(QWidget* context, DogRepository* repo, std::string id, std::string litterId) {
    QPointer<DogRepository> r = repo;
    QPointer<QWidget> ctx = context;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    const auto& pups = r->collection("brPups");
    const auto& litters = r->collection("brLit");
    const auto found = id.empty() ? pups.end() : pups.find(id);
    // An id that is no longer in the collection is treated like a new pup.
    const bool isNew = found == pups.end();
    // A new pup has to belong to a litter, so the dialog does not open without one. A stored pup
    // can still be edited in that case.
    if (isNew && litters.empty()) {
        brToast(context, zelvori::tr("ux.s067", "Noch kein Wurf erfasst."));
        co_return;
    }
    auto s = pupStateOf(*r, isNew ? Doc() : found->second, isNew, litterId);
    breeding::BrLabels litterChoices = pupLitterChoices(*r);
    const Doc start = isNew ? Doc() : found->second;
    QString title = zelvori::tr("pup.title", "Welpe");
    // A pup without a final name is titled by its temporary mark.
    if (!isNew) {
        const std::string name = textOf(start, "name");
        title = pupQ(!name.empty() ? name : textOf(start, "tempId"));
    }

    BrModal::Body body = [s, litterChoices](QWidget* c, const BrModal::Redraw& redraw) {
        return pupBody(c, redraw, s, litterChoices);
    };
    // The reader can only answer yes or no, so the finished record travels through this shared
    // slot. It stays empty as long as no reading has succeeded.
    auto result = std::make_shared<std::optional<Doc>>();
    BrModal::Reader read = [s, result](const BrModal::Fail& fail) {
        const std::string bwText = pupTrim(s->birthWeight.get());
        const auto bwNum = breeding::brWtParse(bwText);
        // An empty birth weight is allowed and stored as an empty string; only text that cannot be
        // read as a weight stops the saving.
        if (!bwText.empty() && !bwNum) {
            fail(zelvori::tr("ux.s109", "Bitte eine Zahl größer 0 eingeben."));
            return false;
        }
        Doc d = Doc::object();
        d["litterId"] = s->litterId;
        d["tempId"] = pupTrim(s->tempId.get());
        d["name"] = pupTrim(s->name.get());
        d["gender"] = s->gender;
        d["color"] = pupTrim(s->color.get());
        d["marks"] = pupTrim(s->marks.get());
        d["birthWeight"] = bwNum ? pupGrams(*bwNum) : Doc("");
        d["chip"] = pupTrim(s->chip.get());
        // Takes the lists as they stand: a weighing or treatment that was typed but not added with
        // "+" is not saved.
        d["weights"] = s->weights;
        d["health"] = s->health;
        d["healthNotes"] = pupTrim(s->healthNotes.get());
        d["status"] = s->status;
        // The note and the death day are kept only with their own status. A pup set from "sold"
        // back to "litter" is saved with an empty soldNote, even though the text is still in the
        // state.
        d["soldNote"] = s->status == "sold" ? pupTrim(s->soldNote.get()) : std::string();
        d["deathDate"] = s->status == "dead" ? s->deathDate : std::string();
        d["photo"] = s->photo;
        *result = std::move(d);
        return true;
    };
    QPointer<BrModal> dialog = new BrModal(context, title, std::move(body), false, std::move(read));
    dialog->setObjectName(QStringLiteral("pupDialog"));
    const bool taken = co_await BrModal::run(dialog);
    // Saving needs a confirmed dialog, a finished record and a repository that outlived the wait.
    if (!taken || !*result || !r) co_return;
    Doc fields = std::move(**result);
    // A pup deleted meanwhile by another member is added anew rather than patched into a fragment.
    if (isNew || !r->collection("brPups").count(id)) {
        // An empty dogId means that no dog has been made from this pup yet, which brAdopt looks
        // at.
        fields["dogId"] = std::string();
        breeding::brAdd(*r, "brPups", fields);
        co_return;
    }
    // The fields carry no dogId, so a patch leaves the link to an adopted dog in place.
    r->patch("brPups", id, fields);
    // Runs after the patch, because it takes the pup from the repository and should pass on the
    // new values.
    breeding::brSyncPupToDog(*r, id);
}

// Turns a pup into a dog of the kennel: check, ask, check again, ask once more if the chip number
// is already in use, then write. Declining either question ends it with nothing written.
QCoro::Task<> brAdopt(QWidget* context, DogRepository* repo, std::string pupId) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    if (auto err = breeding::brAdoptError(breeding::brDataOf(*r), pupId)) {
        brToast(context, *err);
        co_return;
    }
    // The lookup with at() needs the pup to exist, so it must stay behind the brAdoptError check.
    const QString name = pupQ(trimmed(textOf(r->collection("brPups").at(pupId), "name")));
    const bool yes = co_await brConfirm(ctx, pupAskText(name), zelvori::tr("dlg.yes", "Ja"));
    if (!yes || !ctx || !r) co_return;
    // After every question the data is read again: a second press may have
    // adopted the pup (ends silently), a sync may have removed it or its litter.
    auto stillAdoptable = [&r, &ctx, &pupId]() {
        const Doc* p = findDoc(r->collection("brPups"), pupId);
        const std::string dogId = p ? textOf(*p, "dogId") : std::string();
        // A dogId counts only while that dog exists. If the dog has been removed, the link alone
        // does not block the adoption here.
        if (!dogId.empty() && r->dogs().count(dogId)) return false;
        if (auto err = breeding::brAdoptError(breeding::brDataOf(*r), pupId)) {
            brToast(ctx, *err);
            return false;
        }
        return true;
    };
    if (!stillAdoptable()) co_return;
    // Read after the recheck and copied, so the question below names the chip number as it was at
    // this point. An empty number is not compared, or every dog without a chip would match.
    const std::string chip = textOf(r->collection("brPups").at(pupId), "chip");
    std::optional<std::string> chipOwner;
    if (!chip.empty())
        for (const auto& [dogId, dog] : r->dogs())
            if (textOf(dog, "chip") == chip) {
                // One match is enough, as the question names a single dog.
                chipOwner = textOf(dog, "name");
                break;
            }
    if (chipOwner) {
        const bool again = co_await brConfirm(ctx, pupChipText(chip, *chipOwner), zelvori::tr("dlg.yes", "Ja"));
        if (!again || !ctx || !r) co_return;
        // The second question is another wait in which the pup may have changed, so the whole
        // check is repeated.
        if (!stillAdoptable()) co_return;
    }
    // Read after the last wait, and nothing is awaited from here to the write. The dog id, the new
    // dog and the stored pup therefore belong to the same state of the data.
    const breeding::BrData data = breeding::brDataOf(*r);
    const std::string dogId = breeding::brAdoptionDogId(data, pupId);
    const breeding::BrAdoption adoption = breeding::brBuildAdoption(data, pupId, r->uid(), dogId);
    // A failed write ends here, so the message about the new dog appears only when it has been
    // stored.
    if (!breeding::brWriteAdoption(*r, pupId, dogId, adoption)) co_return;
    // The dog is already stored at this point; a closed screen only means that the message is
    // dropped.
    if (ctx) brToast(ctx, zelvori::tr("pup.dog_created", "Hund angelegt: {name}", Doc{{"name", textOf(adoption.dog, "name")}}));
}

}  // namespace zelvori::screens
