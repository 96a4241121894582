/*
 * Tests the heat tab: cycle cards and predictions, the dialog for adding, editing and ending a
 * heat, deletion, and what remains without the breeding right. Entries go into the fixture's
 * repository, the screen is read through its widgets, and the results are checked in the care
 * collection and in the audit records of haudit. Counting the audit records of one kind as well as
 * their total shows when an action has recorded itself twice. Day counts rest on the fixture's
 * today, 5 March 2026.
 */
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/breeding_widgets.h"
#include "screens/breeding/heat_dialog.h"

#include "core/ui/pickers.h"
#include "testing/screenshot.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

QList<QFrame*> heatCards(BreedingScreen& s) { return brShown<QFrame>(s.content(), QStringLiteral("heatCard")); }

QString cardTitle(QFrame* card) { return brTexts(card, QStringLiteral("brItemTitle")).value(0); }
QString cardLine(QFrame* card) { return brTexts(card, QStringLiteral("heatLine")).value(0); }
// Gives an empty string for a card without a chip, so a missing chip shows up as a failed
// comparison and not as a crash.
QString cardChip(QFrame* card) {
    auto chips = brShown<BrChip>(card);
    return chips.isEmpty() ? QString() : chips[0]->text();
}
// Returns null when the card does not offer the action; the tests use that to check which buttons
// exist.
QPushButton* cardAction(QFrame* card, const char* name) { return card->findChild<QPushButton*>(QString::fromLatin1(name)); }

// Counts the audit records of one kind, so the tests can wait for a certain action to be recorded.
int audits(DogRepository& repo, const char* kind) {
    int n = 0;
    for (const auto& [id, a] : repo.collection("haudit"))
        if (str(a, "kind") == kind) ++n;
    return n;
}

// Null when no such dialog is open or when the modal found is of another type.
HeatDialog* heatDialog() { return qobject_cast<HeatDialog*>(brModalNamed("heatDialog")); }

// Picks a day in the date field's calendar as a user would.
void pickDay(BrDateField* f, QDate day) {
    // The calendar stays open until a button is pressed, so the task is held and waited for after
    // the click; by then the field has its new day.
    auto t = f->pick();
    auto* d = brModalNamed("dayPicker");
    ASSERT_TRUE(d);
    d->findChild<QCalendarWidget*>()->setSelectedDate(day);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return t.isReady(); }));
}

}  // namespace

// Uses three dogs to check order, cycle numbers, end texts and predictions in one list.
TEST_F(BreedingScreens, HeatTabCyclesAndPredictions) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    const auto ida = dog(R"({"name":"Ida","gender":"Hündin","status":"Verstorben"})");
    const auto luna = dog(R"({"name":"Luna","gender":"Hündin"})");
    put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2025-08-01","heatEnd":"2025-08-20","heatEndKind":"confirmed","note":"ruhig"})");
    put("care", "c2", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2026-02-20"})");
    put("care", "c3", R"({"type":"Läufigkeit","dogId":")" + ida + R"(","date":"2025-12-01"})");
    put("care", "c4", R"({"type":"Läufigkeit","dogId":")" + luna + R"(","date":"2024-07-10"})");
    // Stored last but dated first: it must become cycle 1, so cycles are numbered by start date
    // within each dog and not by the order of storing.
    put("care", "c5", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2025-02-01"})");

    BreedingScreen screen(*repo, "heat", "breeding", &window);
    screen.resize(520, 1000);
    screen.show();
    const auto cards = heatCards(screen);
    ASSERT_EQ(cards.size(), 5);
    QStringList titles, lines, chips;
    for (auto* c : cards) {
        titles << cardTitle(c);
        lines << cardLine(c);
        chips << cardChip(c);
    }
    // Cards run from the newest start to the oldest across the dogs, which is why Ida's stands
    // between two of Fee's.
    EXPECT_EQ(titles, (QStringList{"Fee", "Ida", "Fee", "Fee", "Luna"}));
    // A running heat without an end shows its start alone, a finished one without a stored end
    // gets the expected end by standard length, and a stored end is shown with its day and kind.
    EXPECT_EQ(lines, (QStringList{"Zyklus 3 · Beginn: 20.02.2026", "Zyklus 1 · Beginn: 01.12.2025 · Ende voraussichtlich (Standarddauer)",
                                  "Zyklus 2 · Beginn: 01.08.2025 · Ende: 20.08.2025 (Ende bestätigt)",
                                  "Zyklus 1 · Beginn: 01.02.2025 · Ende voraussichtlich (Standarddauer)",
                                  "Zyklus 1 · Beginn: 10.07.2024 · Ende voraussichtlich (Standarddauer)"}));
    EXPECT_EQ(chips, (QStringList{"laufend", "beendet", "beendet", "beendet", "beendet"}));
    EXPECT_EQ(brTexts(cards[2], QStringLiteral("brMuted")), QStringList{"ruhig"});
    // Only the running heat can be ended; every card can be edited and deleted.
    EXPECT_TRUE(cardAction(cards[0], "heatEndAction"));
    EXPECT_FALSE(cardAction(cards[1], "heatEndAction"));
    EXPECT_TRUE(cardAction(cards[1], "heatEditAction") && cardAction(cards[1], "heatDeleteAction"));

    // The dead Ida keeps her card but gets no prediction; Luna's single heat is 182 days on.
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("heatNextName")), (QStringList{"Fee", "Luna"}));
    // Fee's starts lie 181 and 203 days apart, a mean of 192; 20 February 2026 plus 192 days is 31
    // August 2026. Luna's 10 July 2024 plus 182 days gives 8 January 2025, which is shown although
    // it has passed.
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("heatNextDay")),
              (QStringList{"31.08.2026 (voraussichtlich)", "08.01.2025 (voraussichtlich)"}));
    EXPECT_EQ(brButtonTexts(screen.content(), QStringLiteral("brAdd")), QStringList{"+ Läufigkeit"});
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_heat_tab"));
}

// Moves the clock over the last day of a heat that has no stored end, then lengthens the heat in
// the kennel's settings.
TEST_F(BreedingScreens, HeatTabFollowsTheKennelsHeatLength) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2026-02-13"})");  // day 21 on 5 March
    BreedingScreen screen(*repo, "heat", "breeding", &window);
    ASSERT_EQ(heatCards(screen).size(), 1);
    EXPECT_EQ(cardChip(heatCards(screen)[0]), QStringLiteral("laufend"));
    EXPECT_EQ(cardLine(heatCards(screen)[0]), QStringLiteral("Zyklus 1 · Beginn: 13.02.2026"));

    pinNow(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));  // day 22
    // Moving the clock changes nothing in the repository, so the screen has to be told to build
    // its cards again.
    screen.rebuild();
    EXPECT_EQ(cardChip(heatCards(screen)[0]), QStringLiteral("beendet"));
    EXPECT_EQ(cardLine(heatCards(screen)[0]),
              QStringLiteral("Zyklus 1 · Beginn: 13.02.2026 · Ende voraussichtlich (Standarddauer)"));
    // Once the standard length is over the heat counts as finished and can no longer be ended from
    // its card.
    EXPECT_FALSE(cardAction(heatCards(screen)[0], "heatEndAction"));

    // A kennel with longer heats keeps it running.
    put("settings", "cfg", R"({"heatDays":30})");
    // The new setting reaches the screen through the repository's changes, without a call to
    // rebuild(). Day 22 lies within 30 days, so the heat runs again.
    repo->flushChanges();
    EXPECT_EQ(cardChip(heatCards(screen)[0]), QStringLiteral("laufend"));
}

// An expected end that has passed asks to be checked, and saving it unchanged must not replace who
// entered it and when.
TEST_F(BreedingScreens, HeatTabEndCheckAndEnding) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    // The expected end lies one day before today. The author "u9" and the time 5 differ from what
    // a new save would write, so overwriting either would be noticed.
    put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee +
                          R"(","date":"2026-02-20","heatEnd":"2026-03-04","heatEndKind":"expected","heatEndBy":"u9","heatEndAt":5})");
    BreedingScreen screen(*repo, "heat", "breeding", &window);
    auto* card = heatCards(screen).value(0);
    ASSERT_TRUE(card);
    EXPECT_EQ(cardChip(card), QStringLiteral("Ende prüfen"));
    EXPECT_EQ(cardLine(card), QStringLiteral("Zyklus 1 · Beginn: 20.02.2026 · Ende: 04.03.2026 (Voraussichtliches Ende)"));

    QTest::mouseClick(cardAction(card, "heatEndAction"), Qt::LeftButton);
    auto* d = heatDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Läufigkeit beenden"));
    // The dialog starts from the stored end, not from today, so a save without changes keeps the
    // day.
    EXPECT_EQ(d->endField()->value(), "2026-03-04");
    EXPECT_EQ(d->kindBox()->currentText(), QStringLiteral("Voraussichtliches Ende"));
    // Saved unchanged: the end's author and time stay.
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    // Ending through the card is recorded as "heat_edit", because the entry already exists and is
    // changed.
    ASSERT_TRUE(waitUntil([&] { return audits(*repo, "heat_edit") == 1; }));
    const Doc& stored = repo->collection("care").at("c1");
    EXPECT_EQ(stored["heatEndBy"], "u9");
    EXPECT_EQ(stored["heatEndAt"], 5);
    EXPECT_EQ(repo->collection("haudit").size(), 1u);
}

// Takes one heat through adding, clearing its end, a declined second entry and deletion, and
// checks after each step that the audit has grown by no more than that step.
TEST_F(BreedingScreens, HeatDialogChecksClearsAndAuditsOnce) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","birth":"2020-01-01"})");
    BreedingScreen screen(*repo, "heat", "breeding", &window);
    screen.resize(520, 900);
    screen.show();

    // Add: a confirmed end after today is refused; as expected end it is taken.
    QTest::mouseClick(brShown<QPushButton>(screen.content(), QStringLiteral("brAdd")).value(0), Qt::LeftButton);
    auto* d = heatDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Läufigkeit"));
    // The start is filled in with today. The later question about a second heat on the same day
    // relies on this.
    EXPECT_EQ(d->startField()->value(), "2026-03-05");
    auto chosen = d->dogField()->pick();
    ASSERT_TRUE(waitUntil([&] { return d->dogField()->openDialog() != nullptr; }));
    d->dogField()->openDialog()->choose(fee);
    ASSERT_TRUE(waitUntil([&] { return chosen.isReady(); }));
    // Three days after today. The kind has not been touched, and the error below shows that it
    // starts as confirmed.
    pickDay(d->endField(), QDate(2026, 3, 8));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    EXPECT_EQ(d->error(), QStringLiteral("Ein bestätigtes Ende darf nicht in der Zukunft liegen."));
    // Index 1 is the expected end. The same day is now accepted, and dog and dates are still there
    // from the refused save.
    d->kindBox()->setCurrentIndex(1);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return audits(*repo, "heat_start") == 1; }));
    ASSERT_EQ(repo->collection("care").size(), 1u);
    // The id is copied because the entry is edited and looked up again further down.
    const std::string id = repo->collection("care").begin()->first;
    EXPECT_EQ(id.substr(0, 1), "c");
    EXPECT_EQ(repo->collection("care").at(id)["heatEndKind"], "expected");
    EXPECT_EQ(repo->collection("haudit").size(), 1u);
    QTest::qWait(10);
    // The expected end of 8 March is still ahead, so the heat counts as running.
    EXPECT_EQ(cardChip(heatCards(screen).value(0)), QStringLiteral("laufend"));

    // Edit: clearing the end empties kind and author and sets the time to the integer 0.
    QTest::mouseClick(cardAction(heatCards(screen)[0], "heatEditAction"), Qt::LeftButton);
    // The first dialog has done its work; the pointer must be fetched again for the newly opened
    // one.
    d = heatDialog();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->endField()->clearButton(), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return audits(*repo, "heat_edit") == 1; }));
    const Doc& cleared = repo->collection("care").at(id);
    EXPECT_EQ(cleared["heatEnd"], "");
    EXPECT_EQ(cleared["heatEndKind"], "");
    EXPECT_EQ(cleared["heatEndBy"], "");
    // The type is tested separately because a floating-point 0.0 would also equal 0 in the
    // comparison below.
    EXPECT_TRUE(cleared["heatEndAt"].is_number_integer());
    EXPECT_EQ(cleared["heatEndAt"], 0);
    EXPECT_EQ(repo->collection("haudit").size(), 2u);

    // A second heat on the same start is asked about; "Abbrechen" writes nothing.
    QTest::mouseClick(brShown<QPushButton>(screen.content(), QStringLiteral("brAdd")).value(0), Qt::LeftButton);
    // Start is left at today, the same day as Fee's first heat, and that is what brings up the
    // question.
    d = heatDialog();
    ASSERT_TRUE(d);
    chosen = d->dogField()->pick();
    ASSERT_TRUE(waitUntil([&] { return d->dogField()->openDialog() != nullptr; }));
    d->dogField()->openDialog()->choose(fee);
    ASSERT_TRUE(waitUntil([&] { return chosen.isReady(); }));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    auto* ask = brModalNamed("brConfirm");
    ASSERT_TRUE(ask);
    EXPECT_TRUE(brTexts(ask).contains(QStringLiteral("Für diesen Beginn gibt es schon eine Läufigkeit. Trotzdem eintragen?")));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // Leaves time for an unwanted write to arrive before the counts are compared.
    QTest::qWait(20);
    EXPECT_EQ(repo->collection("care").size(), 1u);
    EXPECT_EQ(repo->collection("haudit").size(), 2u);

    // Delete: one entry, "heat_delete", not a second one from the repository.
    QTest::mouseClick(cardAction(heatCards(screen)[0], "heatDeleteAction"), Qt::LeftButton);
    ask = brModalNamed("brConfirm");
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return repo->collection("care").empty(); }));
    EXPECT_EQ(audits(*repo, "heat_delete"), 1);
    // Three records for three completed actions: start, edit and delete. The declined second heat
    // left none.
    EXPECT_EQ(repo->collection("haudit").size(), 3u);
    QTest::qWait(10);
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brEmpty")), QStringList{"Keine Läufigkeiten erfasst."});
}

// Editing or ending a heat that another member deleted while the dialog was
// open writes nothing: no new entry, no audit record, and the user is told.
TEST_F(BreedingScreens, HeatDeletedWhileItsDialogIsOpenIsNotMadeAgain) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    BreedingScreen screen(*repo, "heat", "breeding", &window);
    // Both ways into the dialog are tried. The heat began on 1 March and is still running on the
    // 5th, so its card offers ending as well as editing.
    for (const char* action : {"heatEditAction", "heatEndAction"}) {
        SCOPED_TRACE(action);
        // Stored again in each round, because the round before has removed it.
        put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2026-03-01","note":"stark"})");
        QTest::qWait(10);
        QTest::mouseClick(cardAction(heatCards(screen).value(0), action), Qt::LeftButton);
        auto* d = heatDialog();
        ASSERT_TRUE(d);
        // Another member's deletion arrives meanwhile.
        repo->removeDoc("care", "c1", false);
        // Taken after the deletion, so that a difference later can come from the save alone.
        const auto pendingBefore = repo->pending();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        EXPECT_TRUE(brToastShows(QStringLiteral("Der Eintrag wurde inzwischen gelöscht. Nichts gespeichert.")));
        EXPECT_TRUE(repo->collection("care").empty());
        EXPECT_TRUE(repo->collection("haudit").empty());
        EXPECT_EQ(repo->pending(), pendingBefore);
        QTest::qWait(10);
        // The deleted heat must not come back as a card either.
        EXPECT_TRUE(heatCards(screen).isEmpty());
    }
}

// A guide may read the heats but not change them, neither through buttons nor by calling the
// dialog functions directly.
TEST_F(BreedingScreens, HeatTabWithoutTheBreedingRight) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2026-03-01"})");
    use(Role::guide);
    BreedingScreen screen(*repo, "heat", "breeding", &window);
    EXPECT_TRUE(brShown<QPushButton>(screen.content(), QStringLiteral("brAdd")).isEmpty());
    ASSERT_EQ(heatCards(screen).size(), 1);
    EXPECT_FALSE(heatCards(screen)[0]->findChild<QWidget*>(QStringLiteral("brItemActions")));
    // Called directly, because a hidden button alone would not prove that the function checks the
    // right itself. A task that is ready at once means it did not stop to wait for a dialog.
    auto t = brHeatDialog(&screen, repo.get());
    EXPECT_TRUE(t.isReady());
    EXPECT_TRUE(brToastShows(QStringLiteral("Läufigkeit eintragen dürfen nur Admin, Kennelmanager oder Personen mit Zuchtrecht.")));
    // Deletion refuses in the same way, before asking for confirmation, and the entry stays.
    auto del = brHeatDelete(&screen, repo.get(), "c1");
    EXPECT_TRUE(del.isReady());
    EXPECT_EQ(repo->collection("care").size(), 1u);
}
