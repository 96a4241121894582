/*
 * Exercises the breeding controls with simulated clicks, key presses and direct calls, and checks
 * what they then show or hand back. Dialog tests start a coroutine that awaits the frame and drops
 * its result into a shared record, so the test body can press buttons while the dialog is open and
 * then wait for the record to be filled. The pair tests change a controller and read the fields
 * drawn on it, or work the fields and read the controller, which covers both directions of the
 * link. Dogs must be stored before the fields or the controller refer to their ids, and widgets
 * that a redraw may replace are fetched again after a change.
 */
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/breeding_widgets.h"

#include "breeding/br_kinship.h"
#include "breeding/breeding.h"
#include "core/ui/colors.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "testing/screenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Shared by a test and the coroutine it started. An empty value with done set means the dialog
// closed without a result; with done unset it says nothing yet.
struct Outcome {
    bool done = false;
    std::optional<int> value;
};

// The parameters are taken by value because the coroutine goes on after openModal has returned;
// references to its locals would dangle. The context is a bare pointer and has to outlive the
// dialog.
QCoro::Task<> awaitModal(std::shared_ptr<Outcome> out, QWidget* context, BrModal::Body body, bool noSave,
                         std::function<std::optional<int>(const BrModal::Fail&)> read) {
    out->value = co_await brModal<int>(context, std::move(body), QStringLiteral("Zuchtplanung"), noSave, std::move(read));
    // Set last, so a test that sees done can rely on the value being final.
    out->done = true;
}

// Starts the await and returns the dialog it opened, or null when none is found, which is why
// callers assert the pointer first.
BrModal* openModal(std::shared_ptr<Outcome> out, QWidget* context, bool noSave,
                   std::function<std::optional<int>(const BrModal::Fail&)> read, BrModal::Body body = {}) {
    if (!body) body = [](QWidget*, const BrModal::Redraw&) { return new QLabel(QStringLiteral("Inhalt")); };
    // The task runs at once up to its first suspension, so the dialog exists by the next line.
    // Dropping the task object does not cancel the coroutine; it finishes when the dialog closes.
    [[maybe_unused]] auto t = awaitModal(out, context, std::move(body), noSave, std::move(read));
    return qobject_cast<BrModal*>(brModalNamed("brModal"));
}

// The labels in list order, without their values, so a test can compare both wording and sorting
// in one go.
QStringList choiceLabels(const BrSelect* s) {
    QStringList out;
    for (const auto& [v, label] : s->choices()) out << label;
    return out;
}

// Looks for the named wrapper first and then for the line edit inside it, since the name belongs
// to the wrapper. Null when either is missing.
QLineEdit* editIn(QWidget* root, const char* name) {
    auto* box = root->findChild<QWidget*>(QString::fromLatin1(name));
    return box ? box->findChild<QLineEdit*>() : nullptr;
}

}  // namespace

TEST_F(BreedingScreens, ModalFrameKeepsFailuresOpenAndReturnsTheResult) {
    int presses = 0;
    auto out = std::make_shared<Outcome>();
    auto read = [&presses](const BrModal::Fail& fail) -> std::optional<int> {
        // The first press both fails and returns 1, the second returns 42. If the frame accepted
        // the first result, the dialog would close and the final value would be 1 instead of 42.
        if (++presses == 1) {
            fail(QStringLiteral("Bitte den Vater (Rüden) wählen."));
            return 1;  // a failure wins over a result of the same press
        }
        return 42;
    };
    BrModal* d = openModal(out, &window, false, read);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->error().isEmpty());
    EXPECT_EQ(brButtonTexts(d), (QStringList{"Abbrechen", "Speichern"}));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_EQ(d->error(), QStringLiteral("Bitte den Vater (Rüden) wählen."));
    auto* error = d->findChild<QLabel*>(QStringLiteral("brModalError"));
    // The colour is matched by its "#rrggbb" spelling inside the style sheet, so writing the same
    // colour in another notation there would fail this check.
    EXPECT_TRUE(error->styleSheet().contains(ZelvColors::of(d).danger.name()));
    EXPECT_FALSE(out->done);
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    EXPECT_EQ(out->value, 42);
}

TEST_F(BreedingScreens, ModalFailureBelowALongFormIsScrolledIntoView) {
    auto out = std::make_shared<Outcome>();
    auto read = [](const BrModal::Fail& fail) -> std::optional<int> {
        fail(QStringLiteral("Bitte die Mutter (Hündin) wählen."));
        return std::nullopt;
    };
    const BrModal::Body tall = [](QWidget*, const BrModal::Redraw&) {
        auto* form = new QLabel(QStringLiteral("Formular"));
        // 2000 pixels is far more than the dialog is expected to show at once, so the error line
        // under the form starts outside the visible part.
        form->setMinimumHeight(2000);
        return form;
    };
    BrModal* d = openModal(out, &window, false, read, tall);
    ASSERT_TRUE(d);
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    auto* error = d->findChild<QLabel*>(QStringLiteral("brModalError"));
    ASSERT_TRUE(error);
    // isVisible() would be true even for a label scrolled out of sight; visibleRegion() is empty
    // while the label is clipped away. The wait leaves time for layout and scrolling.
    EXPECT_TRUE(waitUntil([&] { return !error->visibleRegion().isEmpty(); }));
    // The end of the coroutine is not awaited here. It shares ownership of the outcome, so a late
    // write still has a valid target.
    d->reject();
}

TEST_F(BreedingScreens, ModalFrameWithoutSaveOrCancelledGivesNothing) {
    // Only "Schließen", and never a result.
    auto closed = std::make_shared<Outcome>();
    // The reader would give 7, so an empty value at the end shows that it was not used to produce
    // a result.
    BrModal* d = openModal(closed, &window, true, [](const BrModal::Fail&) -> std::optional<int> { return 7; });
    ASSERT_TRUE(d);
    EXPECT_EQ(brButtonTexts(d), (QStringList{"Schließen"}));
    EXPECT_EQ(d->saveButton(), nullptr);
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed->done; }));
    EXPECT_FALSE(closed->value);

    auto cancelled = std::make_shared<Outcome>();
    d = openModal(cancelled, &window, false, [](const BrModal::Fail&) -> std::optional<int> { return 7; });
    ASSERT_TRUE(d);
    // The same accessor as above, but with saving allowed this button is "Abbrechen".
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_FALSE(cancelled->value);

    auto dismissed = std::make_shared<Outcome>();
    d = openModal(dismissed, &window, false, [](const BrModal::Fail&) -> std::optional<int> { return 7; });
    ASSERT_TRUE(d);
    // Escape takes the ordinary dialog rejection path, without any button being pressed.
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    EXPECT_FALSE(dismissed->value);

    // A reader that takes nothing and does not fail leaves the dialog as it is.
    auto idle = std::make_shared<Outcome>();
    d = openModal(idle, &window, false, [](const BrModal::Fail&) -> std::optional<int> { return std::nullopt; });
    ASSERT_TRUE(d);
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    // That nothing happens cannot be waited for as a condition, so a short fixed pause gives a
    // wrong close the chance to show up.
    QTest::qWait(50);
    EXPECT_FALSE(idle->done);
    EXPECT_TRUE(d->error().isEmpty());
    d->reject();
    ASSERT_TRUE(waitUntil([&] { return idle->done; }));
}

TEST_F(BreedingScreens, PairControllerReadsTheSire) {
    // No repository is involved: the controller takes ids as they come, so "d1" and "d9" need not
    // belong to stored dogs.
    BrPairController c("d1");
    EXPECT_EQ(c.readSire().error, QStringLiteral("Bitte den Vater (Rüden) wählen."));
    c.setSireSel(kBrExtSire);
    // A name of blanks counts as missing, because the text is trimmed before it is judged.
    c.extName()->setText(QStringLiteral("   "));
    auto r = c.readSire();
    EXPECT_EQ(r.error, QStringLiteral("Bitte einen Namen für den externen Hund eintragen."));
    EXPECT_FALSE(r.sire);
    // Trimmed on reading: "  Bolt " becomes "Bolt" and " R-1 " becomes "R-1".
    c.extName()->setText(QStringLiteral("  Bolt "));
    c.extReg()->setText(QStringLiteral(" R-1 "));
    r = c.readSire();
    ASSERT_TRUE(r.sire);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.sire->isExt());
    EXPECT_EQ(r.sire->ext["name"], "Bolt");
    EXPECT_EQ(r.sire->ext["reg"], "R-1");
    // The typed name is still in its input, but the choice decides which kind of sire is read, so
    // the result now carries the register id.
    c.setSireSel("d9");
    EXPECT_EQ(c.readSire().sire->id, "d9");

    // Made from a stored record: its id, else the outside dog, else nothing.
    BrPairController stored("d1", breeding::BrSire{"", brj(R"({"name":"Rex","kennel":"Berg","reg":"7"})")});
    EXPECT_EQ(stored.sireSel(), kBrExtSire);
    EXPECT_EQ(stored.extKennel()->text(), QStringLiteral("Berg"));
    int notes = 0;
    // Connected after construction, so the count covers the later set() alone.
    QObject::connect(&stored, &BrPairController::changed, [&notes] { ++notes; });
    stored.set("d2", breeding::BrSire{"d5", Doc()});
    // set() changes the dam, the sire choice and the three texts together. Clearing "Rex" would
    // notify by itself, so a single note shows that those inner changes are held back.
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(stored.sireSel(), "d5");
    EXPECT_EQ(stored.extName()->text(), QString());
}

TEST_F(BreedingScreens, PairFieldsOfferDamsAndSires) {
    const auto zora = dog(R"({"name":"zora","gender":"Rüde","breedStatus":"none"})");
    const auto bruno = dog(R"({"name":"Bruno","gender":"Rüde","breedStatus":"active"})");
    const auto anton = dog(R"({"name":"Anton","gender":"Rüde"})");
    const auto carl = dog(R"({"name":"Carl","gender":"Rüde","breedStatus":"release"})");
    const auto old = dog(R"({"name":"Opa","gender":"Rüde","breedStatus":"active","death":"2025-12-01","status":"Verstorben"})");
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    // His id is dropped on purpose: a dog given away must be absent from the sire list below.
    dog(R"({"name":"Gone","gender":"Rüde","status":"Abgegeben"})");

    // The dam id matches no stored dog and the current sire is dead, the two cases in which the
    // block has to show something it would not normally offer.
    BrPairController c("missing", breeding::BrSire{old, Doc()});
    BrPairFields fields(&c, repo.get(), &window);
    fields.show();
    // Active and released dogs first, whatever their names; the dead current sire stays offered.
    EXPECT_EQ(choiceLabels(fields.sireField()),
              (QStringList{"– keine –", "Bruno", "Carl", "Opa ✝", "Anton", "zora", "➕ Externer Hund"}));
    EXPECT_EQ(fields.sireField()->shownText(), QStringLiteral("Opa ✝"));
    // A dam that is no register dog shows as "?".
    EXPECT_EQ(fields.damField()->shownText(), QStringLiteral("?"));
    // Asks whether the fields would show if their parent did, so the answer does not depend on the
    // test window being on screen.
    EXPECT_FALSE(fields.extFields()->isVisibleTo(&fields));

    // Goes the way of a user's pick: the select reports the value, the controller stores it and
    // notifies, and the block redraws its lists.
    fields.sireField()->choose(bruno);
    EXPECT_EQ(c.sireSel(), bruno);
    // Once another sire is chosen, the dead one is no longer offered.
    EXPECT_FALSE(choiceLabels(fields.sireField()).contains(QStringLiteral("Opa ✝")));
    fields.sireField()->choose(kBrExtSire);
    EXPECT_TRUE(fields.extFields()->isVisibleTo(&fields));
    // The opposite direction: the dam is set in the controller and the picker has to follow.
    c.setDam(fee);
    EXPECT_EQ(fields.damField()->shownText(), QStringLiteral("Fee"));
    (void)anton;
    (void)carl;
    (void)zora;

    // A value that left the choices shows an empty field.
    BrSelect select(QStringLiteral("Kategorie"), "lab", breeding::brDocCats(), {});
    EXPECT_EQ(select.shownText(), QStringLiteral("Laborbericht"));
    select.setChoices("gone", breeding::brDocCats());
    EXPECT_EQ(select.shownText(), QString());
    EXPECT_EQ(select.box()->currentIndex(), -1);
}

TEST_F(BreedingScreens, RelationBoxFollowsThePair) {
    // The green case needs more than two unrelated dogs: the box also reports both pedigrees as
    // complete over three generations, so the fixture's pair must have those ancestors recorded.
    const auto [fee, max] = unrelatedPair();
    const auto p = dog(R"({"name":"Pan","gender":"Rüde"})");
    const auto m = dog(R"({"name":"Mira","gender":"Hündin"})");
    // Asta and Balu get the same sire and dam, which makes them full siblings.
    const auto asta = dog(R"({"name":"Asta","gender":"Hündin","sireId":")" + p + R"(","damId":")" + m + R"("})");
    const auto balu = dog(R"({"name":"Balu","gender":"Rüde","sireId":")" + p + R"(","damId":")" + m + R"("})");

    BrPairController c;
    BrPairFields fields(&c, repo.get(), &window);
    fields.show();
    // Accepts both a missing box and one that exists but is hidden.
    auto hidden = [&] { return !fields.relBox() || fields.relBox()->isHidden(); };
    EXPECT_TRUE(hidden());  // no dam
    c.setDam(fee);
    EXPECT_TRUE(hidden());  // "– keine –"
    c.setSireSel(kBrExtSire);
    EXPECT_TRUE(hidden());  // outside sire without a name

    c.setSireSel(max);
    auto* box = qobject_cast<BrRelBox*>(fields.relBox());
    ASSERT_TRUE(box && box->shown());
    EXPECT_TRUE(box->clean());
    EXPECT_EQ(box->color(), kBrGreen);
    const QStringList green = box->lines();
    ASSERT_EQ(green.size(), 5);
    EXPECT_EQ(green[0], QStringLiteral("✓ Im erfassten Stammbaum keine Verwandtschaft erkannt."));
    EXPECT_EQ(green[1], QStringLiteral("Geschätzter Inzuchtkoeffizient (COI) der Welpen: 0 %"));
    EXPECT_EQ(green[2], QStringLiteral("Orientierung: ab 6,25 % erhöht, ab 12,5 % hoch, ab 25 % sehr hoch "
                                       "(z. B. Eltern × Kind oder Vollgeschwister)."));
    EXPECT_EQ(green[3], QStringLiteral("Stammbaum beider Eltern über 3 Generationen vollständig erfasst."));
    EXPECT_EQ(green[4], QStringLiteral("Keine Garantie: ") + breeding::brRelCaveat());

    // For full siblings the coefficient adds one path per shared parent: (1/2)^3 through Pan plus
    // (1/2)^3 through Mira, 0.125 + 0.125 = 0.25, hence the 25 % below.
    c.set(asta, breeding::BrSire{balu, Doc()});
    box = qobject_cast<BrRelBox*>(fields.relBox());
    ASSERT_TRUE(box && box->shown());
    EXPECT_EQ(box->color(), kBrOrange);
    const QStringList siblings = box->lines();
    EXPECT_EQ(siblings.front(), QStringLiteral("⚠ Verwandtschaft erkannt"));
    EXPECT_TRUE(siblings[1].startsWith(QStringLiteral("• ")));
    EXPECT_TRUE(siblings.contains(QStringLiteral("Geschätzter Inzuchtkoeffizient (COI) der Welpen: 25 %")));
    EXPECT_TRUE(siblings.filter(QStringLiteral("Orientierung:")).size() == 1);

    // The same dog as dam and sire: the box still warns, but leaves out the coefficient and the
    // pedigree lines. Three lines remain, the last being the caveat.
    c.set(fee, breeding::BrSire{fee, Doc()});
    box = qobject_cast<BrRelBox*>(fields.relBox());
    ASSERT_TRUE(box && box->shown());
    EXPECT_EQ(box->color(), kBrOrange);
    EXPECT_EQ(box->lines().size(), 3);
    EXPECT_TRUE(box->lines().filter(QStringLiteral("Geschätzter Inzuchtkoeffizient")).isEmpty());
    EXPECT_TRUE(box->lines().filter(QStringLiteral("Stammbaum beider")).isEmpty());
    EXPECT_TRUE(box->lines().filter(QStringLiteral("Stammbaum unvollständig")).isEmpty());
    EXPECT_TRUE(box->lines().last().startsWith(QStringLiteral("Keine Garantie: ")));

    // Typing the outside sire's name redraws at once; his registration number does not.
    c.setSireSel(kBrExtSire);
    EXPECT_TRUE(hidden());
    auto* name = editIn(&fields, "extName");
    auto* reg = editIn(&fields, "extReg");
    ASSERT_TRUE(name && reg);
    // One letter is enough for the outside sire to count as named, so the box appears.
    QTest::keyClicks(name, QStringLiteral("R"));
    box = qobject_cast<BrRelBox*>(fields.relBox());
    ASSERT_TRUE(box && box->shown());
    // The counter would catch a redraw that reuses the box, and the pointer compared below would
    // catch a box that was replaced.
    const int redraws = fields.redraws();
    QWidget* before = fields.relBox();
    QTest::keyClicks(reg, QStringLiteral("123"));
    EXPECT_EQ(fields.redraws(), redraws);
    EXPECT_EQ(fields.relBox(), before);
    // Without a redraw the typed text still reaches the controller, so saving would include it.
    EXPECT_EQ(c.sire().ext["reg"], "123");
    // The field being typed in survives the redraws.
    QTest::keyClicks(name, QStringLiteral("ex"));
    // This is the line edit fetched before typing began. Had a redraw rebuilt it, the pointer
    // would be stale and the letters would not add up to "Rex".
    EXPECT_EQ(name->text(), QStringLiteral("Rex"));
    EXPECT_EQ(c.sire().ext["name"], "Rex");
}

TEST_F(BreedingScreens, SmallControls) {
    // A fixed expected day works only because the fixture sets the clock; the real date would fail
    // here.
    EXPECT_EQ(brTodayIso(), "2026-03-05");

    struct Case {
        const char* status;
        QColor color;
    };
    // Two statuses for each colour. The empty status belongs to the blue-grey group, the fallback
    // for anything not listed.
    const Case colors[] = {{"planned", kBrBlueGrey}, {"", kBrBlueGrey},   {"confirmed", kBrGreen}, {"stays", kBrGreen},
                           {"fail", kBrRed},         {"out", kBrRed},     {"mated", kBrOrange},    {"reserved", kBrOrange}};
    for (const auto& c : colors) EXPECT_EQ(brStatusColor(c.status), c.color) << c.status;

    // Declared before the field whose callback writes into it, so it outlives that field.
    std::vector<std::string> got;
    BrDateField clearable(QStringLiteral("Datum"), "2026-03-01", [&got](const std::string& v) { got.push_back(v); }, true, &window);
    EXPECT_EQ(clearable.shownText(), QStringLiteral("01.03.2026"));
    EXPECT_TRUE(clearable.showsClear());
    QTest::mouseClick(clearable.clearButton(), Qt::LeftButton);
    // Clearing reports exactly one change, with an empty string as the new day.
    EXPECT_EQ(got, std::vector<std::string>{""});
    EXPECT_FALSE(clearable.showsClear());
    // It holds a day but is not clearable, so the calendar symbol stays in place of the clear
    // button.
    BrDateField fixed(QStringLiteral("Beginn"), "2026-03-01", {}, false, &window);
    EXPECT_FALSE(fixed.showsClear());

    // Two messages: the second waits for the first to run its time. A message an
    // earlier test left still running would hold them back: let it run out first.
    QTest::qWait(kToastMs + 200);
    brToast(&window, QStringLiteral("Erste"));
    brToast(&window, QStringLiteral("Zweite"));
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Erste"));
    QTest::qWait(kToastMs / 2);
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Erste"));
    // About half of the first message's time is left at this point, so a limit of two full times
    // leaves ample room for a slow machine.
    EXPECT_TRUE(waitUntil([] { return currentToast() && currentToast()->text() == QStringLiteral("Zweite"); },
                          std::chrono::milliseconds(kToastMs * 2)));
}

// The breeding date fields (heat start and end, mating, whelping) are drawn
// as input fields like the fields around them, not as a bare grey box.
TEST_F(BreedingScreens, DateFieldLooksLikeAnInputField) {
    // Applied before the field is built, so the colours compared below come from the light theme
    // whatever ran earlier.
    applyZelvTheme(ThemeMode::light, 1.0);
    BrDateField field(QStringLiteral("Beginn"), "2026-03-01", {}, false, &window);
    field.setGeometry(10, 10, 320, 46);
    field.show();
    QApplication::processEvents();
    const QImage shot = field.grab().toImage();
    const ZelvColors& c = ZelvColors::light();
    // Three quarters across at half height is x 240, y 23 in a 320 by 46 picture, clear of the
    // date text on the left. Taking fractions of the picture's size keeps the spot right on scaled
    // displays too.
    EXPECT_EQ(shot.pixelColor(shot.width() * 3 / 4, shot.height() / 2), c.surface2);
    // The middle of the top row lies on the frame line, away from the corners, where rounding
    // would blend the colour.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 0), c.border);
}

TEST_F(BreedingScreens, PairDialogScreenshot) {
    const auto p = dog(R"({"name":"Pan","gender":"Rüde"})");
    const auto m = dog(R"({"name":"Mira","gender":"Hündin"})");
    const auto asta = dog(R"({"name":"Asta","gender":"Hündin","breedStatus":"active","sireId":")" + p + R"(","damId":")" + m + R"("})");
    const auto balu = dog(R"({"name":"Balu","gender":"Rüde","breedStatus":"active","sireId":")" + p + R"(","damId":")" + m + R"("})");
    // Created without a parent because the body and the reader both hold it by bare pointer; it
    // has to stay alive until the dialog has closed.
    auto* c = new BrPairController(asta, breeding::BrSire{balu, Doc()});
    DogRepository* r = repo.get();
    auto out = std::make_shared<Outcome>();
    BrModal::Body body = [c, r](QWidget*, const BrModal::Redraw&) -> QWidget* { return new BrPairFields(c, r); };
    // Follows the frame's protocol: an error goes to fail and gives no result, a readable sire
    // gives a placeholder 1. The dam is not checked, since readSire looks at the sire alone.
    auto read = [c](const BrModal::Fail& fail) -> std::optional<int> {
        const auto s = c->readSire();
        if (s.error) fail(*s.error);
        return s.sire ? std::optional<int>(1) : std::nullopt;
    };
    BrModal* d = openModal(out, &window, false, read, body);
    ASSERT_TRUE(d);
    // A set size keeps the picture comparable between runs, and the pause after it lets layout and
    // painting settle.
    d->resize(520, 720);
    QTest::qWait(50);
    auto* box = d->findChild<BrRelBox*>();
    ASSERT_TRUE(box && box->shown());
    EXPECT_EQ(box->color(), kBrOrange);
    saveScreenshot(d, QStringLiteral("breeding_pair_dialog"));
    d->reject();
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    // Comes after the wait, when the coroutine has ended and the dialog no longer needs the
    // controller.
    c->dispose();
}
