/*
 * Drives the pup dialog, the photo picker and the adoption through their real widgets and checks
 * both the stored documents and the writes queued for sync. The tests seed litters and pups as
 * JSON, start a coroutine without awaiting it, work the modal that is already open when the call
 * returns, and then run the event loop until the task is ready. Write checks note the queue length
 * once seeding is done and look only at what was queued after it. The tasks are kept in local
 * variables while their dialogs are open, and a modal is fetched again for every new dialog.
 */
#include "screens/breeding/pup_dialog.h"

#include "breeding/br_adopt.h"
#include "breeding/br_pups.h"
#include "screens/breeding/record_tabs_test_support.h"
#include "screens/dogs/dog_avatar.h"
#include "testing/screenshot.h"

#include <QImage>
#include <set>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// The host's file selection, answering with `path` (empty: nothing chosen) while it lives.
struct PhotoFiles {
    FakeMessenger messenger;
    QString path;
    // The handler reads `path` when a request comes in, so a test can switch files between two
    // picks with the same object. It captures `this`, so the object must stay where it was built.
    PhotoFiles() {
        setPlatformMessenger(&messenger);
        messenger.answer(engine::kFileSelectorChannel, "openFile",
                         [this](const engine::Value&) { return engine::Value(path.toStdString()); });
    }
    // A destructor's body runs before its members are destroyed, so the global pointer is cleared
    // while `messenger` still exists.
    ~PhotoFiles() { setPlatformMessenger(nullptr); }
};

// Qt picks the file format from the suffix in `name`. One flat colour is enough because the tests
// compare sizes only.
QString imageFile(const QString& name, int w, int h) {
    const QString path = tempDir(QStringLiteral("pup_photos")) + QLatin1Char('/') + name;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(180, 120, 60));
    image.save(path);
    return path;
}

// Parameters are copied into the coroutine, so nothing it uses can go away under it.
QCoro::Task<> pickInto(QWidget* context, std::shared_ptr<std::optional<std::string>> out) {
    *out = co_await brPickPupPhoto(context);
}

// A message queued behind others shows once they have run their time.
bool toastEventually(const QString& text) {
    // The limit of six display times leaves room for several messages ahead of this one.
    // `currentToast()` is tested first because it can be null.
    return waitUntil([&] { return currentToast() && currentToast()->text() == text; }, std::chrono::milliseconds(6 * kToastMs));
}

// Null when no such dialog is open or when it is of another type, so callers assert the result
// before using it.
BrModal* pupModal() { return qobject_cast<BrModal*>(brModalNamed("pupDialog")); }

// A failed ASSERT leaves this helper only: the calling test goes on after a missing button, with
// the failure recorded.
void clickNamed(QWidget* root, const char* name) {
    const auto found = brNow<QPushButton>(root, name);
    ASSERT_FALSE(found.isEmpty()) << name;
    QTest::mouseClick(found.first(), Qt::LeftButton);
    brSettle();
}

// `value(0)` gives an empty string for a row without a text, so the size of the list is still the
// number of rows.
QStringList rowTexts(QWidget* root, const char* rowName) {
    QStringList out;
    for (auto* row : brNow<QWidget>(root, rowName)) out << brTexts(row, QStringLiteral("pupEntryText")).value(0);
    return out;
}

// Checks nothing itself, so it serves refused and accepted weighings alike.
void addWeight(QWidget* d, const QString& grams) {
    brType(d, "pupGrams", grams);
    clickNamed(d, "pupAddWeight");
}

// The name belongs to the box around the line edit. "(none)" keeps a missing field apart from an
// empty one; otherwise a check for an emptied field would also pass when the field is gone.
QString fieldText(QWidget* d, const char* name) {
    const auto boxes = brNow<QWidget>(d, name);
    auto* line = boxes.isEmpty() ? nullptr : boxes.first()->findChild<QLineEdit*>();
    return line ? line->text() : QStringLiteral("(none)");
}

// The kinds and ids of the writes queued since `from` (audit entries left out).
std::vector<std::string> writesSince(LocalStore& store, std::size_t from) {
    // Each entry reads collection:operation:id, for example "brPups:patch:p1". `from` is an
    // earlier queue length, so this holds only while operations are appended and none leaves the
    // queue in between.
    std::vector<std::string> out;
    const auto ops = store.pending();
    for (std::size_t i = from; i < ops.size(); ++i)
        if (ops[i].coll != "haudit") out.push_back(ops[i].coll + ":" + ops[i].op + ":" + ops[i].id);
    return out;
}

struct PupFixture : BreedingScreens {
    // The ids of the two parents, spliced into the litters' JSON.
    std::string fee, max;
    PupFixture() {
        // Only the mother has a breed, so an adopted pup's "Grönlandhund" can come from her alone.
        fee = dog(R"({"name":"Fee","gender":"Hündin","breed":"Grönlandhund"})");
        max = dog(R"({"name":"Max","gender":"Rüde"})");
        put("brLit", "L1", R"({"name":"W","damId":")" + fee + R"(","sireId":")" + max + R"(","birth":"2026-01-10"})");
        // L2 has no father. It comes second, so L1 is the litter a new pup gets by default.
        put("brLit", "L2", R"({"name":"X","damId":")" + fee + R"(","birth":"2026-01-11"})");
    }
    // Counts audit entries too, which fits `writesSince`: it skips them only after indexing the
    // whole queue.
    std::size_t queued() { return store->pending().size(); }
    // Throws when the pup is missing. The result refers to the stored document, so a state to
    // compare with later has to be copied.
    const Doc& pup(const std::string& id) { return repo->collection("brPups").at(id); }
    // Answers the open yes/no question.
    static void answer(bool yes) {
        // The adoption question and the chip question share this name, so the call answers
        // whichever is open at that moment.
        QDialog* ask = brModalNamed("brConfirm");
        ASSERT_TRUE(ask);
        QTest::mouseClick(ask->findChild<QPushButton*>(yes ? QStringLiteral("yesButton") : QStringLiteral("cancelButton")),
                          Qt::LeftButton);
    }
    // Adopts the pup through the card's flow with "Ja" to every question.
    void adopt(const std::string& pupId) {
        // Answers exactly one question, so it suits pups whose chip number no dog has yet. With a
        // chip question the task would stay open and the wait would run out.
        auto t = brAdopt(&window, repo.get(), pupId);
        answer(true);
        ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
    }
};

}  // namespace

TEST_F(PupFixture, DialogKeepsEverythingUntilSaveAndCancelWritesNothing) {
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","name":"Aki","status":"reserved","birthWeight":350.25,)"
                        R"("weights":[{"id":"w0","date":"2026-02-01","g":800}],"dogId":""})");
    // A copy, since a reference would compare the stored pup with itself at the end.
    const Doc before = pup("p1");
    const std::size_t mark = queued();
    PhotoFiles files;
    files.path = imageFile(QStringLiteral("aki.png"), 4000, 3000);

    auto t = brPupDialog(&window, repo.get(), "p1");
    BrModal* d = pupModal();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Aki"));
    // 350.25 is exact in binary, so rounding halves to even would give 350.2. The field has to
    // round the half up.
    EXPECT_EQ(fieldText(d, "pupBirthWeight"), QStringLiteral("350.3"));
    EXPECT_EQ(brSelectNamed(d, "pupLitter")->shownText(), QStringLiteral("W · Fee"));

    // Weighings: only a number above 0; a comma reads as the decimal point.
    for (const char* bad : {"0", "-3", "abc", ""}) {
        // After each refused input the list still holds just the seeded weighing w0.
        SCOPED_TRACE(bad);
        addWeight(d, QString::fromUtf8(bad));
        EXPECT_EQ(rowTexts(d, "pupWeightRow").size(), 1);
    }
    EXPECT_TRUE(brToastShows(QStringLiteral("Bitte eine Zahl größer 0 eingeben.")));
    addWeight(d, QStringLiteral("1,5"));
    // The new row is dated 05.03.2026 although the test sets no day: that is the day the input
    // starts with. The entered 1,5 is shown with a point.
    EXPECT_EQ(rowTexts(d, "pupWeightRow"), (QStringList{"01.02.2026  ·  800 g", "05.03.2026  ·  1.5 g"}));
    EXPECT_EQ(fieldText(d, "pupGrams"), QString());

    // Health: a follow-up before the entry's day is refused.
    brType(d, "pupProduct", QStringLiteral("Nobivac"));
    // The health entry's day is also 05.03.2026, so a follow-up on 01.03. lies four days too
    // early, while 26.03. below is three weeks after it.
    brPickDayIn(brDateNamed(d, "pupHealthNext"), "2026-03-01");
    clickNamed(d, "pupAddHealth");
    EXPECT_TRUE(rowTexts(d, "pupHealthRow").isEmpty());
    // Messages about the refused weights may still be queued ahead of this one, hence the longer
    // wait.
    EXPECT_TRUE(toastEventually(QStringLiteral("Bitte ein Datum eintragen.")));
    brPickDayIn(brDateNamed(d, "pupHealthNext"), "2026-03-26");
    brType(d, "pupBatch", QStringLiteral("A12"));
    clickNamed(d, "pupAddHealth");
    // The refused attempt left the product in its field: it is typed once and still appears in
    // this row.
    EXPECT_EQ(rowTexts(d, "pupHealthRow"),
              QStringList{"05.03.2026 · Impfung · Nobivac · Chargen-Nr. A12 · Folgetermin 26.03.2026"});
    // The inputs empty again, type and day stay.
    EXPECT_EQ(fieldText(d, "pupProduct"), QString());
    EXPECT_TRUE(brDateNamed(d, "pupHealthNext")->value().empty());

    // Photo.
    clickNamed(d, "pupPickPhoto");
    // The picture arrives through the platform messenger, so it may not be there yet when the
    // click returns.
    ASSERT_TRUE(waitUntil([&] { return !brNow<QWidget>(d, "pupPhoto").isEmpty(); }));
    // The whole form, weighings, health entries and photo at once.
    saveScreenshot(d->body(), QStringLiteral("breeding_pup_dialog"));

    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
    // Weighing, health entry and photo lived in the dialog only; closing it discards them
    // together.
    EXPECT_EQ(pup("p1"), before);
    EXPECT_TRUE(writesSince(*store, mark).empty());
}

// Details that belong to one status are emptied when another is saved: "sold" to "stays" clears
// `soldNote`, "dead" to "litter" clears `deathDate`. The keys stay, holding an empty string.
TEST_F(PupFixture, DialogSavesItsFieldsAndDropsStaleStatusDetails) {
    put("brPups", "ps", R"({"litterId":"L1","tempId":"W-1","status":"sold","soldNote":"Familie Berg","birthWeight":"","dogId":""})");
    put("brPups", "pd", R"({"litterId":"L1","tempId":"W-2","status":"dead","deathDate":"2026-01-12","dogId":""})");

    auto t = brPupDialog(&window, repo.get(), "ps");
    BrModal* d = pupModal();
    ASSERT_TRUE(d);
    // This pup has no name, so the title falls back to `tempId`.
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("W-1"));
    EXPECT_EQ(fieldText(d, "pupSoldNote"), QStringLiteral("Familie Berg"));
    // A birth weight that is no number above 0 is refused in the dialog.
    for (const char* bad : {"abc", "0", "-3"}) {
        SCOPED_TRACE(bad);
        brType(d, "pupBirthWeight", QString::fromUtf8(bad));
        // A refused save leaves the dialog open with its contents, so the same `d` is used for the
        // next value and for the good one at last.
        EXPECT_EQ(brRefused(d), QStringLiteral("Bitte eine Zahl größer 0 eingeben."));
    }
    brType(d, "pupBirthWeight", QStringLiteral(" 350 "));
    brType(d, "pupName", QStringLiteral("  Balu "));
    brSelectNamed(d, "pupGender")->choose("Rüde");
    brSelectNamed(d, "pupStatus")->choose("stays");
    // The field goes as soon as the status changes, before anything is saved.
    EXPECT_TRUE(brNow<QWidget>(d, "pupSoldNote").isEmpty());
    brSelectNamed(d, "pupLitter")->choose("L2");
    ASSERT_TRUE(brSaves(d));
    ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
    const Doc& saved = pup("ps");
    EXPECT_EQ(saved["name"], "Balu");
    EXPECT_EQ(saved["gender"], "Rüde");
    EXPECT_EQ(saved["litterId"], "L2");
    EXPECT_EQ(saved["status"], "stays");
    EXPECT_EQ(saved["soldNote"], "");
    EXPECT_EQ(saved["birthWeight"], 350);
    // The comparison above would also accept 350.0. Only this check shows that a whole number is
    // stored as an integer.
    EXPECT_TRUE(saved["birthWeight"].is_number_integer());
    EXPECT_EQ(saved["dogId"], "");

    // Shown again: 350 in the field, 350 g on the card.
    auto again = brPupDialog(&window, repo.get(), "ps");
    BrModal* d2 = pupModal();
    ASSERT_TRUE(d2);
    EXPECT_EQ(fieldText(d2, "pupBirthWeight"), QStringLiteral("350"));
    QTest::mouseClick(d2->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return again.isReady(); }));
    BreedingScreen screen(*repo, "pups", "breeding", &window);
    EXPECT_TRUE(brTexts(brCard(screen.content(), "ps"), QStringLiteral("pupInfo")).value(0).endsWith(QStringLiteral(" · 350 g")));

    // "dead" -> "litter" drops the day of death.
    auto dead = brPupDialog(&window, repo.get(), "pd");
    BrModal* d3 = pupModal();
    ASSERT_TRUE(d3);
    EXPECT_EQ(brDateNamed(d3, "pupDeath")->value(), "2026-01-12");
    brSelectNamed(d3, "pupStatus")->choose("litter");
    EXPECT_TRUE(brNow<QWidget>(d3, "pupDeath").isEmpty());
    ASSERT_TRUE(brSaves(d3));
    EXPECT_EQ(pup("pd")["deathDate"], "");
    EXPECT_EQ(pup("pd")["status"], "litter");
}

// The order of the parts matters: the first saves the only pup, the second closes its dialog
// unsaved, and the last removes both litters, so one pup must remain at the end.
TEST_F(PupFixture, NewPupNeedsALitterAndTakesTheFirstOrTheFiltered) {
    BreedingScreen screen(*repo, "pups", "breeding", &window);
    screen.show();
    // Under "Alle Hunde": the first litter in stored order.
    QTest::mouseClick(brButton(screen.content(), QStringLiteral("+ Welpe")), Qt::LeftButton);
    BrModal* d = pupModal();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Welpe"));
    EXPECT_EQ(brSelectNamed(d, "pupLitter")->value(), "L1");
    // Both litters and no blank entry, so the dialog offers no way to leave a pup without a
    // litter.
    EXPECT_EQ(brSelectNamed(d, "pupLitter")->choices().size(), 2u);  // no empty choice
    brType(d, "pupTempId", QStringLiteral("W-1"));
    ASSERT_TRUE(brSaves(d));
    // The new id is not known to the test, so the pup is fetched as the only one in the
    // collection.
    auto [id, stored] = brOnly(*repo, "brPups");
    EXPECT_EQ(stored["litterId"], "L1");
    EXPECT_EQ(stored["tempId"], "W-1");
    EXPECT_EQ(stored["status"], "litter");
    EXPECT_EQ(stored["dogId"], "");
    EXPECT_EQ(stored["by"], "u1");

    // With a litter chosen in the tab, that one.
    screen.setLitterFilter("L2");
    QTest::mouseClick(brButton(screen.content(), QStringLiteral("+ Welpe")), Qt::LeftButton);
    BrModal* d2 = pupModal();
    ASSERT_TRUE(d2);
    EXPECT_EQ(brSelectNamed(d2, "pupLitter")->value(), "L2");
    QTest::mouseClick(d2->closeButton(), Qt::LeftButton);
    // The screen's button started this dialog, so there is no task to wait for; the test watches
    // for the modal to go instead.
    ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));

    // No litter at all: a message and no dialog.
    repo->removeDoc("brLit", "L1");
    repo->removeDoc("brLit", "L2");
    auto t = brPupDialog(&window, repo.get());
    // Ready as soon as the call returns: the coroutine ended without waiting for any dialog.
    EXPECT_TRUE(t.isReady());
    EXPECT_TRUE(brToastShows(QStringLiteral("Noch kein Wurf erfasst.")));
    EXPECT_EQ(repo->collection("brPups").size(), 1u);
}

TEST_F(PupFixture, PhotoIsStoredSmallAndAnUnreadableFileKeepsTheOldOne) {
    PhotoFiles files;
    struct Case { int w, h; QSize stored; };
    // The longer side is brought down to 200 and the ratio kept: 4000 x 3000 is divided by 20 and
    // gives 200 x 150. An image that already fits, like 150 x 100, is not enlarged.
    const Case cases[] = {{4000, 3000, {200, 150}}, {3000, 4000, {150, 200}}, {150, 100, {150, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        files.path = imageFile(QStringLiteral("p%1x%2.png").arg(c.w).arg(c.h), c.w, c.h);
        // Shared with the coroutine, so a pick that finishes after a failed wait still writes to
        // live memory. The optional tells "not finished" from an empty result.
        auto out = std::make_shared<std::optional<std::string>>();
        auto t = pickInto(&window, out);
        ASSERT_TRUE(waitUntil([&] { return out->has_value(); }));
        ASSERT_EQ((*out)->rfind("data:image/jpeg;base64,", 0), 0u);
        // Naming the format makes loading fail for bytes that are not JPEG, so the content is
        // checked and not just the prefix.
        const QImage image = QImage::fromData(*DogAvatar::decode(Doc(**out)), "JPEG");
        EXPECT_EQ(image.size(), c.stored);
    }

    // Through the dialog: a good photo, then an unreadable file leaves it.
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","status":"litter","dogId":""})");
    auto t = brPupDialog(&window, repo.get(), "p1");
    BrModal* d = pupModal();
    ASSERT_TRUE(d);
    files.path = imageFile(QStringLiteral("good.png"), 300, 300);
    clickNamed(d, "pupPickPhoto");
    ASSERT_TRUE(waitUntil([&] { return !brNow<QWidget>(d, "pupPhoto").isEmpty(); }));
    files.path = tempDir(QStringLiteral("pup_photos")) + QStringLiteral("/broken.jpg");
    {
        // The inner block closes the file, so its bytes are on disk before the dialog reads it.
        QFile broken(files.path);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image at all");
    }
    clickNamed(d, "pupPickPhoto");
    EXPECT_TRUE(brToastShows(QStringLiteral("Foto konnte nicht gelesen werden. Bitte JPG oder PNG versuchen.")));
    EXPECT_FALSE(brNow<QWidget>(d, "pupPhoto").isEmpty());
    ASSERT_TRUE(brSaves(d));
    const std::string photo = pup("p1")["photo"];
    // 300 x 300 shrinks to 200 x 200, which shows that the first photo was saved and the broken
    // file did not replace it.
    EXPECT_EQ(QImage::fromData(*DogAvatar::decode(Doc(photo))).size(), QSize(200, 200));

    // The remove button empties it.
    auto t2 = brPupDialog(&window, repo.get(), "p1");
    BrModal* d2 = pupModal();
    ASSERT_TRUE(d2);
    clickNamed(d2, "pupRemovePhoto");
    EXPECT_TRUE(brNow<QWidget>(d2, "pupPhoto").isEmpty());
    ASSERT_TRUE(brSaves(d2));
    EXPECT_EQ(pup("p1")["photo"], "");
}

TEST_F(PupFixture, AdoptionRefusalsAreMessagesAndWriteNothing) {
    const std::string aki = dog(R"({"name":"Aki"})");
    // Each stored pup fails for one reason only. "orphan", for instance, has a name and an open
    // status but a litter that does not exist, and the name of "nameless" is two spaces, which
    // must count as empty.
    put("brPups", "adopted", R"({"litterId":"L1","tempId":"W-1","name":"Aki","status":"stays","dogId":")" + aki + R"("})");
    put("brPups", "orphan", R"({"litterId":"gone","tempId":"W-2","name":"Bo","status":"litter","dogId":""})");
    put("brPups", "dead", R"({"litterId":"L1","tempId":"W-3","name":"Cid","status":"dead","dogId":""})");
    put("brPups", "nameless", R"({"litterId":"L1","tempId":"W-4","name":"  ","status":"litter","dogId":""})");
    struct Case { const char* pupId; const char* message; };
    const Case cases[] = {
        {"missing", "Der Welpe wurde nicht gefunden."},
        {"adopted", "Bereits als Hund übernommen: Aki"},
        {"orphan", "Der Wurf wurde nicht gefunden."},
        {"dead", "Ein verstorbener Welpe kann nicht übernommen werden."},
        {"nameless", "Bitte zuerst einen endgültigen Namen eintragen."},
    };
    const std::size_t mark = queued();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pupId);
        auto t = brAdopt(&window, repo.get(), c.pupId);
        EXPECT_TRUE(t.isReady());  // no question asked
        EXPECT_TRUE(brToastShows(QString::fromUtf8(c.message)));
    }
    EXPECT_TRUE(writesSince(*store, mark).empty());

    // Without the breeding right nothing at all happens, and the writer refuses too.
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-5","name":"Dax","status":"litter","dogId":""})");
    use(Role::guide);
    const std::size_t guideMark = queued();
    auto t = brAdopt(&window, repo.get(), "p1");
    EXPECT_TRUE(t.isReady());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const breeding::BrData data = breeding::brDataOf(*repo);
    // Calls the writer directly with a fully built adoption, past the screen's own check. It has
    // to return false and queue nothing.
    EXPECT_FALSE(breeding::brWriteAdoption(*repo, "p1", "dg-p1", breeding::brBuildAdoption(data, "p1", "u1", "dg-p1")));
    EXPECT_TRUE(writesSince(*store, guideMark).empty());
}

TEST_F(PupFixture, AdoptionAsksThenWritesDogCarePupAndDocumentsInOrder) {
    // The weighings are stored newest first and the name has spaces around it, so the checks below
    // prove sorting and trimming.
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","name":" Aki ","status":"reserved","birthWeight":450,"chip":"",)"
                        R"("weights":[{"id":"w2","date":"2026-02-01","g":1500},{"id":"w1","date":"2026-01-20","g":700}],)"
                        R"("health":[{"id":"h1","type":"Impfung","date":"2026-02-02","note":"","product":"Nobivac","batch":"A12","next":"2026-02-23"}],"dogId":""})");
    put("brDocs", "doc1", R"({"ownerKind":"pup","ownerId":"p1","dogId":"","title":"Impfpass"})");
    // Belongs to another pup and must keep its empty `dogId`.
    put("brDocs", "doc2", R"({"ownerKind":"pup","ownerId":"other","dogId":"","title":"Vertrag"})");

    // "Abbrechen" writes nothing.
    std::size_t mark = queued();
    auto t = brAdopt(&window, repo.get(), "p1");
    QDialog* ask = brModalNamed("brConfirm");
    ASSERT_TRUE(ask);
    EXPECT_TRUE(brTexts(ask).contains(QStringLiteral(
        "„Aki“ jetzt als Hund in den Kennel übernehmen? Name, Geburtsdatum, Eltern, Chip, Gewichte, Gesundheitsdaten und Foto werden übernommen.")));
    answer(false);
    ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
    EXPECT_TRUE(writesSince(*store, mark).empty());

    mark = queued();
    adopt("p1");
    // The dog is queued before the pup and document that point to it. The ids derive from the
    // pup's: h1 becomes bc-p1-h1, and its follow-up of 2026-02-23 a second care entry ending in
    // -n.
    EXPECT_EQ(writesSince(*store, mark), (std::vector<std::string>{"dogs:set:dg-p1", "care:set:bc-p1-h1", "care:set:bc-p1-h1-n",
                                                                    "brPups:patch:p1", "brDocs:patch:doc1"}));
    EXPECT_TRUE(brToastShows(QStringLiteral("Hund angelegt: Aki")));
    const Doc& dog = repo->dogs().at("dg-p1");
    EXPECT_EQ(dog["name"], "Aki");
    EXPECT_EQ(dog["breed"], "Grönlandhund");
    // The latest weighing by day counts, not the last in the list: 1500 g on 2026-02-01 becomes
    // 1.5 kg.
    EXPECT_EQ(dog["weight"], 1.5);
    // Exactly the built log: birth, then the weighings by day; the save adds none.
    std::vector<std::string> log;
    for (const Doc& e : dog["weightLog"]) log.push_back(e["id"].get<std::string>() + "=" + e["value"].get<std::string>());
    // Log values are strings in kilograms: a birth weight of 450 g gives "0.45", dated by the
    // litter's birth day. Of the weighings, w1 of January comes before w2 of February.
    EXPECT_EQ(log, (std::vector<std::string>{"bw-p1-birth=0.45", "bw-p1-w1=0.7", "bw-p1-w2=1.5"}));
    EXPECT_EQ(pup("p1")["dogId"], "dg-p1");
    EXPECT_EQ(pup("p1")["status"], "stays");
    EXPECT_EQ(repo->collection("brDocs").at("doc1")["dogId"], "dg-p1");
    EXPECT_EQ(repo->collection("brDocs").at("doc2")["dogId"], "");

    // A second press finds the pup adopted: a message, no second dog.
    const std::size_t dogs = repo->dogs().size();
    auto again = brAdopt(&window, repo.get(), "p1");
    EXPECT_TRUE(brToastShows(QStringLiteral("Bereits als Hund übernommen: Aki")));
    EXPECT_EQ(repo->dogs().size(), dogs);
}

TEST_F(PupFixture, AdoptionChipQuestionTakenIdStaysStatusAndNoBirthDay) {
    const std::string other = dog(R"({"name":"Nanuk","chip":"276-9"})");
    // Two dogs now carry the pup's chip number; the question names just one of them, Nanuk.
    dog(R"({"name":"Zora","chip":"276-9"})");
    // Takes the id that adopting p2 would normally use.
    repo->save(std::string("dg-p2"), brj(R"({"name":"Schon da"})"));
    put("brLit", "L9", R"({"name":"Ohne Tag","damId":")" + fee + R"("})");
    put("brPups", "p2", R"({"litterId":"L9","tempId":"O-1","name":"Bo","status":"stays","chip":"276-9","birthWeight":450,"dogId":""})");

    // Declining the chip question keeps the pup unadopted.
    std::size_t mark = queued();
    auto t = brAdopt(&window, repo.get(), "p2");
    answer(true);
    // Fetched only after the first answer, because both questions have the same name.
    QDialog* chip = brModalNamed("brConfirm");
    ASSERT_TRUE(chip);
    const QString firstName = QString::fromStdString(repo->dogs().at(other)["name"]);
    EXPECT_TRUE(brTexts(chip).contains(QStringLiteral("Die Chipnummer 276-9 gibt es schon bei %1. Trotzdem übernehmen?").arg(firstName)))
        << brTexts(chip).join('|').toStdString();
    answer(false);
    ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
    EXPECT_TRUE(writesSince(*store, mark).empty());
    EXPECT_EQ(pup("p2")["dogId"], "");

    // Accepted: a new "d" id beside the existing dg-p2, which stays as it was.
    const Doc existing = repo->dogs().at("dg-p2");
    auto t2 = brAdopt(&window, repo.get(), "p2");
    answer(true);
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return t2.isReady(); }));
    const std::string dogId = pup("p2")["dogId"];
    EXPECT_NE(dogId, "dg-p2");
    // "dg-p2" starts with d as well, so this check means something only together with the
    // inequality above.
    EXPECT_EQ(dogId.rfind('d', 0), 0u);
    EXPECT_EQ(repo->dogs().at("dg-p2"), existing);
    EXPECT_EQ(pup("p2")["status"], "stays");
    // A litter without birth day: the birth weight is the dog's weight, and the log stays empty.
    const Doc& made = repo->dogs().at(dogId);
    EXPECT_EQ(made["weight"], 0.45);
    // The birth weight has no day to be logged under and the pup has no weighings, so 450 g shows
    // up only as the weight 0.45.
    EXPECT_TRUE(made["weightLog"].empty());
}

TEST_F(PupFixture, AdoptionOfAPupDeletedWhileAskingWritesNothing) {
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","name":"Aki","status":"litter","dogId":""})");
    const std::size_t dogs = repo->dogs().size();
    auto t = brAdopt(&window, repo.get(), "p1");
    ASSERT_TRUE(brModalNamed("brConfirm"));
    // The pup vanishes between question and answer, so the adoption has to look it up again after
    // the answer rather than rely on what it read before asking.
    repo->removeDoc("brPups", "p1");  // another member's delete arriving by sync
    // Taken after the removal, so a write queued by the removal itself is not counted.
    const std::size_t mark = queued();
    answer(true);
    ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
    EXPECT_TRUE(brToastShows(QStringLiteral("Der Welpe wurde nicht gefunden.")));
    EXPECT_TRUE(writesSince(*store, mark).empty());
    EXPECT_EQ(repo->dogs().size(), dogs);
}

TEST_F(PupFixture, SavingAnAdoptedPupCarriesNewWeightsAndHealthOverOnce) {
    // Adoption logs the birth weight and w1, two entries, and makes no care entry because `health`
    // is empty. The counts below build on that.
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","name":"Aki","status":"stays","birthWeight":450,)"
                        R"("weights":[{"id":"w1","date":"2026-02-01","g":1500}],"health":[],"dogId":""})");
    put("brPups", "p2", R"({"litterId":"L1","tempId":"W-2","name":"Bo","status":"litter","dogId":""})");
    adopt("p1");
    ASSERT_EQ(pup("p1")["dogId"], "dg-p1");
    auto logIds = [&] {
        std::vector<std::string> ids;
        for (const Doc& e : repo->dogs().at("dg-p1")["weightLog"]) ids.push_back(e["id"]);
        return ids;
    };
    const auto adoptedLog = logIds();
    const std::size_t care = repo->collection("care").size();

    // A weighing of 2500 g today (later than all) and a vaccination with a follow-up.
    auto t = brPupDialog(&window, repo.get(), "p1");
    BrModal* d = pupModal();
    ASSERT_TRUE(d);
    // Dated 2026-03-05 by default and so later than w1 of 2026-02-01, which is why 2500 g also
    // becomes the dog's current weight of 2.5.
    addWeight(d, QStringLiteral("2500"));
    brType(d, "pupProduct", QStringLiteral("Nobivac"));
    brPickDayIn(brDateNamed(d, "pupHealthNext"), "2026-03-26");
    clickNamed(d, "pupAddHealth");
    ASSERT_TRUE(brSaves(d));
    const Doc& dog = repo->dogs().at("dg-p1");
    ASSERT_EQ(dog["weightLog"].size(), adoptedLog.size() + 1);
    EXPECT_EQ(dog["weightLog"].back()["value"], "2.5");
    EXPECT_EQ(dog["weightLog"].back()["date"], "2026-03-05");
    EXPECT_EQ(dog["weight"], 2.5);
    // One vaccination with a follow-up makes two care entries, one for each day.
    EXPECT_EQ(repo->collection("care").size(), care + 2);
    std::set<std::string> days;
    // `brFrom` holds the id of the pup an entry came from; the default "" covers entries without
    // that key.
    for (const auto& [id, c] : repo->collection("care"))
        if (c.value("brFrom", "") == "p1") days.insert(c["date"].get<std::string>());
    EXPECT_EQ(days, (std::set<std::string>{"2026-03-05", "2026-03-26"}));

    // Saving again adds nothing.
    auto again = brPupDialog(&window, repo.get(), "p1");
    ASSERT_TRUE(brSaves(pupModal()));
    // Weights and health entries carried over before must be recognised, or each save would add
    // them to the dog again.
    EXPECT_EQ(repo->dogs().at("dg-p1")["weightLog"].size(), adoptedLog.size() + 1);
    EXPECT_EQ(repo->collection("care").size(), care + 2);

    // Removing a weighing leaves the dog's log as it is.
    auto removing = brPupDialog(&window, repo.get(), "p1");
    BrModal* d3 = pupModal();
    ASSERT_TRUE(d3);
    // `auto` makes a copy here, so the later comparison is with the log as it was before the save.
    const auto before = repo->dogs().at("dg-p1")["weightLog"];
    clickNamed(brNow<QWidget>(d3, "pupWeightRow").first(), "pupEntryRemove");
    EXPECT_EQ(rowTexts(d3, "pupWeightRow").size(), 1);
    ASSERT_TRUE(brSaves(d3));
    // The pup drops to one weighing while the dog keeps all three log entries: saving carries
    // additions over, not removals.
    EXPECT_EQ(pup("p1")["weights"].size(), 1u);
    EXPECT_EQ(repo->dogs().at("dg-p1")["weightLog"], before);

    // An unadopted pup's save touches no dog and no care entry.
    const std::size_t mark = queued();
    auto other = brPupDialog(&window, repo.get(), "p2");
    BrModal* d4 = pupModal();
    ASSERT_TRUE(d4);
    addWeight(d4, QStringLiteral("900"));
    ASSERT_TRUE(brSaves(d4));
    // A single patch of the pup is the whole list; any dog or care write would appear beside it.
    EXPECT_EQ(writesSince(*store, mark), std::vector<std::string>{"brPups:patch:p2"});
}

TEST_F(PupFixture, APupDeletedWhileItsDialogIsOpenIsSavedAsANewPup) {
    put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","status":"litter","dogId":""})");
    auto t = brPupDialog(&window, repo.get(), "p1");
    BrModal* d = pupModal();
    ASSERT_TRUE(d);
    brType(d, "pupName", QStringLiteral("Aki"));
    // Removed after typing, so the open dialog holds the only copy of the pup's data.
    repo->removeDoc("brPups", "p1");
    ASSERT_TRUE(brSaves(d));
    // The deleted id is not brought back; the data is stored under a new one.
    EXPECT_FALSE(repo->collection("brPups").count("p1"));
    auto [id, stored] = brOnly(*repo, "brPups");
    EXPECT_EQ(stored["name"], "Aki");
    // Never touched in the dialog, so the save writes the whole form and not just the changed
    // name.
    EXPECT_EQ(stored["tempId"], "W-1");
    EXPECT_EQ(stored["dogId"], "");
    // The seeded pup had no `by`; the save stamps the member as it does for any new pup.
    EXPECT_EQ(stored["by"], "u1");
}
