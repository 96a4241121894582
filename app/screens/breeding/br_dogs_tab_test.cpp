/*
 * Drives the dogs tab and its two dialogs through their widgets, then compares the texts shown and
 * the documents stored in the fixture's repository. The helpers find cards by object name and by
 * their dogId property, so the tests can ask for one dog's card wherever it stands in the list.
 * Expected dates rest on the fixture's clock standing at 5 March 2026. Card pointers are looked up
 * again after a change of filter or status, because the list can be rebuilt.
 */
#include "screens/breeding/br_controls.h"
#include "screens/breeding/br_dog_dialogs.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/breeding_widgets.h"

#include "core/ui/eliding_combo.h"
#include "core/ui/pickers.h"
#include "testing/screenshot.h"

#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QListWidget>
#include <QTimeZone>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

QList<QFrame*> dogCards(BreedingScreen& s) { return brShown<QFrame>(s.content(), QStringLiteral("brDogCard")); }

// Keeps the order of the cards, so comparisons also check the sorting. A card without a title
// gives an empty string instead of an access out of range.
QStringList dogTitles(BreedingScreen& s) {
    QStringList out;
    for (auto* c : dogCards(s)) out << brTexts(c, QStringLiteral("brItemTitle")).value(0);
    return out;
}

// Returns null when no shown card belongs to the dog, for example when the filter hides it.
QFrame* cardOf(BreedingScreen& s, const std::string& id) {
    for (auto* c : dogCards(s))
        if (c->property("dogId").toString().toStdString() == id) return c;
    return nullptr;
}

void chooseFilter(BreedingScreen& s, const std::string& value) {
    auto* f = s.content()->findChild<BrSelect*>(QStringLiteral("brDogFilter"));
    // A failed assertion leaves just this helper; the calling test carries on.
    ASSERT_TRUE(f);
    f->choose(value);
    // Gives the event loop a moment to rebuild the list before the cards are read.
    QTest::qWait(5);
}

}  // namespace

// Sets up dogs that differ in status, death and kinship, so that each filter has something to
// leave out, then changes a status and finally looks at the tab without the breeding right.
TEST_F(BreedingScreens, DogsTabFiltersAndCards) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","birth":"2019-04-02","breedStatus":"active"})");
    // The birth "201" is not a full year. Max's card is expected to read "Rüde" alone, while Fee's
    // "2019-04-02" becomes "Hündin · 2019".
    const auto max = dog(R"({"name":"Max","gender":"Rüde","birth":"201","breedStatus":"candidate"})");
    const auto bella = dog(R"({"name":"bella","gender":"Hündin","birth":"2021","breedStatus":""})");
    // Cora is dead by her death date and Emma by her status; both ways have to give the "✝" after
    // the name.
    const auto cora = dog(R"({"name":"Cora","gender":"Hündin","death":"2025-01-01"})");
    const auto dora = dog(R"({"name":"Dora","gender":"Hündin","status":"Abgegeben"})");
    const auto emma = dog(R"({"name":"Emma","gender":"Hündin","status":"Verstorben"})");
    dog(R"({"name":"Welpe","gender":"Rüde","sireId":")" + max + R"(","damId":")" + fee + R"("})");
    // This litter belongs to Emma and Max. It does not count for Fee, and it is what keeps Emma in
    // the list of all dogs.
    put("brLit", "brl1", R"({"damId":")" + emma + R"(","sireId":")" + max + R"(","birth":"2023-05-01","alive":"4"})");
    put("brMat", "brm1", R"({"damId":")" + fee + R"(","sireId":")" + max + R"("})");
    put("brDocs", "brd1", R"({"ownerKind":"dog","ownerId":")" + fee + R"(","title":"HD-Befund"})");

    BreedingScreen screen(*repo, "dogs", "breeding", &window);
    screen.resize(520, 1000);
    screen.show();
    // "active" and "candidate" both count as breeding dogs; the empty and missing statuses do not.
    EXPECT_EQ(dogTitles(screen), (QStringList{"Fee", "Max"}));
    auto* feeCard = cardOf(screen, fee);
    ASSERT_TRUE(feeCard);
    EXPECT_EQ(brTexts(feeCard, QStringLiteral("brDogSub")), QStringList{"Hündin · 2019"});
    // Fee has no litter as dam, one mating from brm1, and one offspring because Welpe names her as
    // damId.
    EXPECT_EQ(brTexts(feeCard, QStringLiteral("brDogFigures")), QStringList{"Würfe: 0 · Deckungen: 1 · Nachkommen: 1"});
    EXPECT_EQ(brButtonTexts(feeCard, QStringLiteral("brActDocs")), QStringList{"📎 Dokumente (1)"});
    EXPECT_EQ(brTexts(cardOf(screen, max), QStringLiteral("brDogSub")), QStringList{"Rüde"});
    // Without documents the button leaves the number out instead of showing "(0)".
    EXPECT_EQ(brButtonTexts(cardOf(screen, max), QStringLiteral("brActDocs")), QStringList{"📎 Dokumente"});
    EXPECT_EQ(brShown<BrSelect>(feeCard, QStringLiteral("brDogStatus")).value(0)->shownText(), QStringLiteral("Aktiv in Zucht"));
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_dogs_tab"));

    // "Nicht für Zucht vorgesehen" takes dead and given-away dogs too; an empty status counts as none.
    chooseFilter(screen, "none");
    EXPECT_EQ(screen.dogFilter(), "none");
    // Sorting ignores case: by plain character codes the lower-case "bella" would come last, not
    // first.
    EXPECT_EQ(dogTitles(screen), (QStringList{"bella", "Cora ✝", "Dora", "Emma ✝", "Welpe"}));
    EXPECT_EQ(brTexts(cardOf(screen, bella), QStringLiteral("brDogSub")), QStringList{"Hündin · 2021"});
    EXPECT_EQ(brShown<BrSelect>(cardOf(screen, bella), QStringLiteral("brDogStatus")).value(0)->shownText(),
              QStringLiteral("Nicht für Zucht vorgesehen"));
    // "Alle Hunde" hides the dead Cora without status; Emma stays as a litter's dam.
    chooseFilter(screen, "all");
    // Dora, given away and without a breeding status, is missing here too.
    EXPECT_EQ(dogTitles(screen), (QStringList{"bella", "Emma ✝", "Fee", "Max", "Welpe"}));
    chooseFilter(screen, "out");
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brEmpty")), QStringList{"Keine Hunde mit diesem Zuchtstatus."});

    // Taking Fee out of breeding patches her with the time and the author; she leaves the breeding list.
    chooseFilter(screen, "breeding");
    // A fixed time makes updatedAt predictable. The comparison below takes the first 16
    // characters, up to the minute, so seconds and their format do not matter.
    pinNow(QDateTime(QDate(2026, 3, 5), QTime(12, 30), QTimeZone::utc()));
    auto* status = brShown<BrSelect>(cardOf(screen, fee), QStringLiteral("brDogStatus")).value(0);
    ASSERT_TRUE(status);
    status->choose("out");
    QTest::qWait(10);
    const Doc& stored = repo->dogs().at(fee);
    EXPECT_EQ(stored["breedStatus"], "out");
    EXPECT_EQ(stored["updatedAt"].get<std::string>().substr(0, 16), "2026-03-05T12:30");
    EXPECT_EQ(stored["updatedBy"], "u1");
    // Fee's new status "out" no longer matches the filter, so her card has to leave without the
    // filter being chosen again.
    EXPECT_EQ(dogTitles(screen), (QStringList{"Max"}));
    // Choosing the status it has already writes nothing.
    const Doc before = repo->dogs().at(max);
    brShown<BrSelect>(cardOf(screen, max), QStringLiteral("brDogStatus")).value(0)->choose("candidate");
    EXPECT_EQ(repo->dogs().at(max), before);

    // Without the right: a chip instead of the choice, no examination button.
    use(Role::guide);
    // The role is changed first and a new screen built after it, so its cards are made for a
    // member without the right.
    BreedingScreen readOnly(*repo, "dogs", "all", &window);
    EXPECT_TRUE(brShown<BrSelect>(readOnly.content(), QStringLiteral("brDogStatus")).isEmpty());
    EXPECT_FALSE(readOnly.content()->findChild<QPushButton*>(QStringLiteral("brExamButton")));
    QStringList chips;
    for (auto* c : brShown<BrChip>(cardOf(readOnly, fee))) chips << c->text();
    EXPECT_EQ(chips, QStringList{"Aus Zucht genommen"});
    // The health check stays on offer because it reads and does not write.
    EXPECT_EQ(brButtonTexts(cardOf(readOnly, fee), QStringLiteral("brActHealth")), QStringList{"🩺 Gesundheit prüfen"});
}

// Goes through the form as a user would: a save without a dog is refused, then a dog is picked in
// the same dialog and the save produces one care entry.
TEST_F(BreedingScreens, ExaminationIsSavedAsAVetEntry) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    // Alt died in 2020 and is there to be left out: the picker must offer one dog out of two.
    dog(R"({"name":"Alt","gender":"Rüde","death":"2020-01-01"})");
    BreedingScreen screen(*repo, "dogs", "all", &window);
    screen.show();
    QTest::mouseClick(screen.content()->findChild<QPushButton*>(QStringLiteral("brExamButton")), Qt::LeftButton);
    auto* d = qobject_cast<BrModal*>(brModalNamed("brModal"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Zuchtuntersuchung"));
    auto* picker = d->findChild<SearchPickerField*>(QStringLiteral("examDog"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(d->findChild<BrSelect*>(QStringLiteral("examKind"))->shownText(), QStringLiteral("HD/ED-Röntgen"));
    // The date and kind have defaults, so the missing dog is the one thing that stops this save.
    // The dialog stays open and is used further below.
    d->save();
    EXPECT_EQ(d->error(), QStringLiteral("Bitte einen Hund wählen."));

    // pick() returns a task that finishes once a dog is chosen. It is kept in a variable so it can
    // be waited for after the choice.
    auto chosen = picker->pick();
    ASSERT_TRUE(waitUntil([&] { return picker->openDialog() != nullptr; }));
    // Only living dogs are offered.
    EXPECT_EQ(picker->openDialog()->list()->count(), 1);
    picker->openDialog()->choose(fee);
    ASSERT_TRUE(waitUntil([&] { return chosen.isReady(); }));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return repo->collection("care").size() == 1; }));
    const Doc& entry = repo->collection("care").begin()->second;
    // No notes were typed, so the note consists of the examination title and the label of the
    // kind, with nothing after it.
    EXPECT_EQ(entry["note"], "Zuchtuntersuchung – HD/ED-Röntgen");
    EXPECT_EQ(entry["type"], "Tierarzt");
    EXPECT_EQ(entry["brExam"], "hd");
    // The date was left alone and must be the day the form filled in.
    EXPECT_EQ(entry["date"], "2026-03-05");
    EXPECT_EQ(entry["dogId"], fee);
    EXPECT_EQ(entry["createdBy"], "u1");
    EXPECT_TRUE(brToastShows(QStringLiteral("Untersuchung in der Krankenakte gespeichert.")));
}

TEST_F(BreedingScreens, HealthCheckShowsWhatMattersBeforeBreeding) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","allergies":"Huhn","needsVet":true})");
    // Puts the given fields behind the dogId, so callers pass the inside of a JSON object without
    // its braces.
    auto care = [&](const char* id, const std::string& json) { put("care", id, R"({"dogId":")" + fee + "\"," + json + "}"); };
    // A single dose dated the day before the test's today is over and must not be listed. The
    // daily one below began in 2025 and still counts as current.
    care("m1", R"("type":"Medikament","medName":"Meloxicam","recurrence":"none","date":"2026-03-04")");
    care("m2", R"("type":"Medikament","medName":"Omega-3","dose":"1 Kapsel","recurrence":"daily","date":"2025-01-01")");
    // This visit lies one year and one day before 5 March 2026 and is expected to be left out; the
    // one of November 2025 is shown.
    care("v1", R"("type":"Tierarzt","date":"2025-03-04","note":"Impfcheck")");
    care("v2", R"("type":"Tierarzt","date":"2025-11-20","note":"Zahnkontrolle")");
    // The examination is a vet entry as well, but it must appear once, under examinations, and its
    // age of more than six years does not hide it.
    care("x1", R"("type":"Tierarzt","date":"2019-06-01","note":"Zuchtuntersuchung – Augen","brExam":"eyes")");
    BreedingScreen screen(*repo, "dogs", "all", &window);
    screen.show();
    QTest::mouseClick(cardOf(screen, fee)->findChild<QPushButton*>(QStringLiteral("brActHealth")), Qt::LeftButton);
    auto* d = qobject_cast<BrModal*>(brModalNamed("brModal"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Gesundheit prüfen"));
    EXPECT_FALSE(d->saveButton());
    EXPECT_EQ(brTexts(d, QStringLiteral("hcName")), QStringList{"Fee"});
    EXPECT_EQ(brTexts(d, QStringLiteral("hcLine")),
              (QStringList{"Huhn", "⚠ Tierarztbesuch nötig", "Omega-3 · 1 Kapsel", "20.11.2025 · Zahnkontrolle",
                           "01.06.2019 · Zuchtuntersuchung – Augen"}));
    // Two blocks stay empty, because Fee has neither notes nor injuries.
    EXPECT_EQ(brTexts(d, QStringLiteral("hcNone")), (QStringList{"Keine Einträge.", "Keine Einträge."}));
    d->resize(480, 760);
    QTest::qWait(20);
    saveScreenshot(d, QStringLiteral("breeding_health_check"));
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);

    // A dog no longer in the register opens nothing.
    auto none = brHealthDialog(&screen, repo.get(), "gone");
    // The dog is checked before the first wait, so the task is finished as soon as the call
    // returns.
    EXPECT_TRUE(none.isReady());
}

namespace {

// The width the box gives its text; entries wider than it are cut.
int textRoom(QComboBox* box) {
    // initFrom fills in just what widgets have in common. Editable and frame belong to combo boxes
    // and are copied by hand, since the style uses them to work out the text area.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    return box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
}

}  // namespace

// The filter and status boxes fit their longest entry in every language (the
// Finnish filter was cut at a width made for German); where a dialog leaves
// less room the entry ends in "…".
TEST_F(BreedingScreens, DogsTabChoicesFitTheirEntriesInEveryLanguage) {
    dog(R"({"name":"Fee","gender":"Hündin","breedStatus":"active"})");
    auto& settings = AppSettings::instance();
    settings.setSettingsDir(tempDir(QStringLiteral("brfit")));
    settings.setAssetsDir(sourcePath(QStringLiteral("app/assets")));
    settings.load();
    for (const auto& [code, label] : AppSettings::langLabels()) {
        SCOPED_TRACE(code);
        settings.setLang(code);
        // The screen is built after setLang and anew for each language, so its texts and box
        // widths come from that language.
        BreedingScreen screen(*repo, "dogs", "breeding", &window);
        screen.resize(900, 900);
        screen.show();
        QTest::qWait(5);
        auto* filter = screen.content()->findChild<BrSelect*>(QStringLiteral("brDogFilter"));
        ASSERT_TRUE(filter);
        std::vector<QComboBox*> boxes = {filter->box()};
        for (auto* status : screen.content()->findChildren<BrSelect*>(QStringLiteral("brDogStatus"))) boxes.push_back(status->box());
        // One filter plus the status box of the single dog. An exact count keeps the width check
        // from passing on an empty list.
        ASSERT_EQ(boxes.size(), 2u);
        for (QComboBox* box : boxes)
            for (int i = 0; i < box->count(); ++i)
                EXPECT_GE(textRoom(box), box->fontMetrics().horizontalAdvance(box->itemText(i)))
                    << box->itemText(i).toStdString();
        if (code == "fi") {
            // The card's sex is the reader's word too, not the stored German one.
            EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brDogSub")), QStringList{QStringLiteral("Narttu")});
            tests::saveScreenshot(&screen, QStringLiteral("breeding_dogs_filter_fi"));
        }
    }
    settings.setLang("fi");
    // Built on its own at 160 pixels, far too narrow for this entry, to show the shortening that
    // the full tab avoids.
    BrSelect narrow(QStringLiteral("Filter"), "breeding", {{"breeding", QStringLiteral("Jalostuskoirat (ehdokas, hyväksytty, aktiivinen)")}}, {});
    narrow.resize(160, 60);
    narrow.show();
    QTest::qWait(5);
    auto* eliding = dynamic_cast<ElidingComboBox*>(narrow.box());
    ASSERT_TRUE(eliding);
    EXPECT_TRUE(eliding->shownText().endsWith(QChar(0x2026))) << eliding->shownText().toStdString();
    EXPECT_TRUE(eliding->shownText().startsWith(QStringLiteral("Jalostus")));
    // With 700 pixels the full entry has to come back, so the shortening may affect the shown text
    // but not the entry itself.
    narrow.resize(700, 60);
    QTest::qWait(5);
    EXPECT_EQ(eliding->shownText(), QStringLiteral("Jalostuskoirat (ehdokas, hyväksytty, aktiivinen)"));
    // The settings are one shared instance, so the language has to be put back: the other tests
    // compare German texts.
    settings.setLang("de");
    settings.setAssetsDir({});
}
