/*
 * Checks the pregnancies tab, its dialog and the vet appointments on a shared seed of one pair,
 * one mating, three pregnancies and two tasks. The tests act through the buttons and dialogs, then
 * look both at the card and at the stored records. Tasks belong to a pregnancy through their
 * brKey, which begins with its id; that key also decides whether an appointment already exists.
 * Changes that reach the cards with a delay are waited for before a card is read.
 */
#include "screens/breeding/record_dialogs.h"
#include "screens/breeding/record_tabs_test_support.h"

#include "testing/screenshot.h"

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// The ids of the one pair that all the seeded records share.
struct PregKennel {
    std::string fee, max;
};

// Each pregnancy stands for one case: brg_due is confirmed and has a due day, brg_confirm is open
// with a confirmation day alone, and brg_born is finished.
PregKennel seedPregs(BreedingScreens& t) {
    PregKennel k;
    k.fee = t.dog(R"({"name":"Fee","gender":"Hündin"})");
    k.max = t.dog(R"({"name":"Max","gender":"Rüde"})");
    const std::string pair = R"("damId":")" + k.fee + R"(","sireId":")" + k.max + R"(")";
    // The days are stored out of order, so a test that expects 2024-03-01 shows that the earliest
    // day counts and not the first in the list.
    t.put("brMat", "brm1", "{" + pair + R"(,"status":"ok","dates":["2024-03-03","2024-03-01"]})");
    // The estimate is an empty string here and the number 0 in the next record; the card treats
    // the two differently.
    t.put("brPreg", "brg_due", "{" + pair + R"(,"matingId":"brm1","status":"confirmed","due":"2024-05-03","estPups":"","special":"ruhig","createdAt":1})");
    t.put("brPreg", "brg_confirm", "{" + pair + R"(,"status":"open","confirmDate":"2024-04-02","estPups":0,"createdAt":2})");
    t.put("brPreg", "brg_born", "{" + pair + R"(,"status":"born","due":"2023-06-01"})");
    // Two of the stage tasks exist from the start, one done and one not. The birth task is left
    // out, so there is one for the button to make.
    t.put("tasks", "tk_us", R"({"title":"Ultraschall Fee","brKey":"brg_due:us","due":"2024-03-29","done":true})");
    t.put("tasks", "tk_xray", R"({"title":"Röntgen Fee","brKey":"brg_due:xray","due":"2024-04-25","done":false})");
    return k;
}

}  // namespace

TEST_F(BreedingScreens, PregnanciesTabShowsDaysTasksAndSteps) {
    seedPregs(*this);
    BreedingScreen screen(*repo, "pregs", "breeding", &window);
    screen.resize(520, 1000);
    screen.show();
    QWidget* content = screen.content();
    // Latest due day first: 2024-05-03, then 2023-06-01. The record without a due day comes last.
    EXPECT_EQ(brCardIds(content), (QStringList{"brg_due", "brg_born", "brg_confirm"}));

    QFrame* due = brCard(content, "brg_due");
    // An empty estimate is not shown.
    EXPECT_EQ(brTexts(due, QStringLiteral("pregLine")), QStringList{"Erwarteter Geburtstermin: 03.05.2024"});
    EXPECT_EQ(brTexts(due, QStringLiteral("pregTask")),
              (QStringList{"☑ 29.03.2024 · Ultraschall Fee", "☐ 25.04.2024 · Röntgen Fee"}));
    // Without a due day the line begins with its separator. An estimate of 0 is a value and is
    // shown, unlike the empty one above.
    EXPECT_EQ(brTexts(brCard(content, "brg_confirm"), QStringLiteral("pregLine")),
              QStringList{" · Datum der Bestätigung: 02.04.2024 · Geschätzte Anzahl Welpen: 0"});
    // Born: only the record actions.
    EXPECT_EQ(brButtonTexts(brCard(content, "brg_born")), (QStringList{"📎 Dokumente", "✏️ Bearbeiten", "🗑"}));
    EXPECT_EQ(brButtonTexts(due), (QStringList{"⏰ Termine anlegen", "Tierarzttermin", "Geburt erfassen", "📎 Dokumente",
                                               "✏️ Bearbeiten", "🗑"}));

    // The missing birth task is made; then the card says they are all there.
    QTest::mouseClick(brButton(due, QStringLiteral("⏰ Termine anlegen")), Qt::LeftButton);
    // The ultrasound and X-ray tasks are already there, so the count in the message is 1 and not
    // 3.
    EXPECT_TRUE(brToastShows(QStringLiteral("1 Termine als Aufgaben angelegt.")));
    // The card follows the new task with a delay, so the test waits for the note and then fetches
    // the card anew.
    ASSERT_TRUE(waitUntil([&] { return !brTexts(brCard(screen.content(), "brg_due"), QStringLiteral("pregTasksMade")).isEmpty(); }));
    due = brCard(screen.content(), "brg_due");
    EXPECT_EQ(brTexts(due, QStringLiteral("pregTasksMade")), QStringList{"✓ Termine angelegt"});
    EXPECT_FALSE(brButton(due, QStringLiteral("⏰ Termine anlegen")));
    // The two seeded tasks and the new one.
    EXPECT_EQ(brTexts(due, QStringLiteral("pregTask")).size(), 3);
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_pregnancies"));
    // Deleting one of them brings the button back.
    repo->removeDoc("tasks", "tk_us");
    ASSERT_TRUE(waitUntil([&] { return brButton(brCard(screen.content(), "brg_due"), QStringLiteral("⏰ Termine anlegen")); }));

    // Without a day to count from, nothing is made.
    QTest::mouseClick(brButton(brCard(screen.content(), "brg_confirm"), QStringLiteral("⏰ Termine anlegen")), Qt::LeftButton);
    // brg_confirm has neither a due day nor a mating, and its confirmation day does not serve as a
    // starting point.
    EXPECT_TRUE(brToastShows(QStringLiteral("Bitte ein Datum eintragen.")));

    const QString pdf = brPdfText(brPrintTab(screen));
    // Long headings break over two lines: their words are read one by one.
    for (const char* word : {"Trächtigkeiten", "Deckung", "Erwarteter", "Geburtstermin", "Geschätzte", "Anzahl", "Welpen", "Status",
                             "03.05.2024", "geboren"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(word))) << word;

    // The role changes before the second screen is built, since the edit right is read while the
    // tab makes its rows.
    use(Role::guide);
    BreedingScreen readOnly(*repo, "pregs", "breeding", &window);
    EXPECT_FALSE(readOnly.content()->findChild<QPushButton*>(QStringLiteral("brAdd")));
    EXPECT_EQ(brButtonTexts(brCard(readOnly.content(), "brg_due")), QStringList{"📎 Dokumente"});
}

TEST_F(BreedingScreens, PregnancyDialogReadsTheEstimateAndChecksTheDays) {
    const auto k = seedPregs(*this);
    BreedingScreen screen(*repo, "pregs", "breeding", &window);
    screen.show();

    // The estimate as typed and as stored.
    struct Case { const char* typed; Doc stored; const char* shown; };
    // Nothing typed stays an empty string. Text that is no number becomes 0, spaces around a
    // number are ignored, and a negative one is raised to 0.
    const Case cases[] = {{"", Doc(""), ""}, {"abc", Doc(0), "0"}, {" 5 ", Doc(5), "5"}, {"-3", Doc(0), "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The same record is opened in each round, so every case also overwrites the value left by
        // the one before.
        [[maybe_unused]] auto t = brPregDialog(&screen, repo.get(), "brg_due");
        BrModal* d = brOpenModal();
        ASSERT_TRUE(d);
        brType(d, "pregEstPups", QString::fromUtf8(c.typed));
        ASSERT_TRUE(brSaves(d));
        EXPECT_EQ(repo->collection("brPreg").at("brg_due")["estPups"], c.stored);
        // value(0) gives an empty string if the card has no such line, so a missing label fails
        // the checks below and does not crash the test.
        const QString line = brTexts(brCard(screen.content(), "brg_due"), QStringLiteral("pregLine")).value(0);
        // The heading may appear exactly when something is expected after it; for the empty
        // estimate it has to be absent as well.
        EXPECT_EQ(line.contains(QStringLiteral("Geschätzte Anzahl Welpen")), *c.shown != '\0');
        if (*c.shown) EXPECT_TRUE(line.endsWith(QStringLiteral("Welpen: ") + QString::fromUtf8(c.shown)));
    }

    // A new pregnancy: choosing a mating keeps a due day already entered.
    BrModal* d = brClickOpens(brButton(screen.content(), QStringLiteral("+ Trächtigkeit")));
    ASSERT_TRUE(d);
    EXPECT_EQ(brSelectNamed(d, "pregStatus")->shownText(), QStringLiteral("offen"));
    QStringList matings;
    for (const auto& [v, label] : brSelectNamed(d, "pregMating")->choices()) matings << label;
    // The mating is labelled with its earliest day, 01.03.2024, although 2024-03-03 is stored
    // first.
    EXPECT_EQ(matings, (QStringList{"– keine –", "Fee × Max · 01.03.2024"}));
    brPickDayIn(brDateNamed(d, "pregDue"), "2024-05-10");
    brSelectNamed(d, "pregMating")->choose("brm1");
    EXPECT_EQ(brDateNamed(d, "pregDue")->value(), "2024-05-10");
    // The due day is kept, but the pair is still taken over from the mating.
    EXPECT_EQ(brPairIn(d)->damField()->value(), k.fee);
    // A confirmation before the first mating day is refused; on it, accepted.
    brPickDayIn(brDateNamed(d, "pregConfirm"), "2024-02-29");
    EXPECT_EQ(brRefused(d), QStringLiteral("Die Bestätigung liegt vor dem Deckdatum."));
    // 2024-03-01 is the earliest mating day and two days before the one stored first, so accepting
    // it shows which day the check uses.
    brPickDayIn(brDateNamed(d, "pregConfirm"), "2024-03-01");
    brSelectNamed(d, "pregStatus")->choose("not");
    ASSERT_TRUE(brSaves(d));
    // Three seeded pregnancies and the new one.
    EXPECT_EQ(repo->collection("brPreg").size(), 4u);
    // Saved "nicht trächtig": its mating failed.
    EXPECT_EQ(str(repo->collection("brMat").at("brm1"), "status"), "fail");

    // Without a due day, choosing the mating derives it from the first day.
    d = brClickOpens(brButton(screen.content(), QStringLiteral("+ Trächtigkeit")));
    ASSERT_TRUE(d);
    brSelectNamed(d, "pregMating")->choose("brm1");
    // 63 days after 2024-03-01: 30 days lead to 31 March, 30 more to 30 April, and the last 3 to 3
    // May.
    EXPECT_EQ(brDateNamed(d, "pregDue")->value(), "2024-05-03");
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    QTest::qWait(10);
    // Closing the dialog drops the derived day with the rest; the count stays at 4.
    EXPECT_EQ(repo->collection("brPreg").size(), 4u);
}

// Books one appointment, repeats it in another language and then books a named one, counting the
// stored tasks after each step.
TEST_F(BreedingScreens, VetAppointmentsAreTasksOnceInEveryLanguage) {
    seedPregs(*this);
    auto& settings = AppSettings::instance();
    // A temporary folder for the settings keeps the language switches of this test away from other
    // settings; the assets folder is set before load.
    settings.setSettingsDir(tempDir(QStringLiteral("brvet")));
    settings.setAssetsDir(sourcePath(QStringLiteral("app/assets")));
    settings.load();
    BreedingScreen screen(*repo, "pregs", "breeding", &window);
    screen.show();
    auto vetTasks = [&] {
        std::vector<Doc> out;
        // Vet tasks are told from stage tasks by the middle part of their key, as in
        // "brg_due:vet:2026-03-05:other" against "brg_due:us".
        for (const auto& [id, t] : repo->collection("tasks"))
            if (str(t, "brKey").find(":vet:") != std::string::npos) out.push_back(t);
        return out;
    };
    // Opens the dialog on the card of brg_due and fills kind and time, leaving the save to the
    // caller. It returns null when no dialog opens, because a fatal assertion cannot be used in a
    // function that returns a value.
    auto book = [&](const char* time) -> BrModal* {
        // The button is found by its translated text, since this helper runs in German and in
        // English.
        BrModal* d = brClickOpens(brButton(brCard(screen.content(), "brg_due"), zelvori::tr("ux.tierarzttermin_134", "Tierarzttermin")));
        if (!d) return nullptr;
        brSelectNamed(d, "vetKind")->choose("other");
        brType(d, "vetTime", QString::fromUtf8(time));
        return d;
    };

    BrModal* d = book("9.30");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Tierarzttermin"));
    EXPECT_EQ(brDateNamed(d, "vetDay")->value(), "2026-03-05");
    // A dot between hours and minutes is refused. "9:30" is accepted and stored with a leading
    // zero as "09:30".
    EXPECT_EQ(brRefused(d), QStringLiteral("Bitte die Uhrzeit als HH:MM eintragen."));
    brType(d, "vetTime", QStringLiteral("9:30"));
    ASSERT_TRUE(brSaves(d));
    EXPECT_TRUE(brToastShows(QStringLiteral("1 Termine als Aufgaben angelegt.")));
    ASSERT_EQ(vetTasks().size(), 1u);
    const Doc task = vetTasks()[0];
    EXPECT_EQ(task["title"], "Tierarzttermin Sonstiges: Fee");
    EXPECT_EQ(task["time"], "09:30");
    EXPECT_EQ(task["due"], "2026-03-05");
    // The key is made of the pregnancy, the day and the kind, with no translated word in it. That
    // is why the language cannot turn one appointment into two.
    EXPECT_EQ(task["brKey"], "brg_due:vet:2026-03-05:other");
    EXPECT_EQ(task["done"], false);
    // Listed on the card with the stage tasks.
    ASSERT_TRUE(waitUntil([&] {
        return brTexts(brCard(screen.content(), "brg_due"), QStringLiteral("pregTask")).contains(
            QStringLiteral("☐ 05.03.2026 · Tierarzttermin Sonstiges: Fee"));
    }));

    // The same appointment again, after a switch of the language: still one task.
    // The shell rebuilds its screens on a language change; here the test does.
    settings.setLang("en");
    screen.rebuild();
    // This time no time is given, while the first booking had 09:30: an empty time is allowed and
    // does not make it a different appointment.
    d = book("");
    ASSERT_TRUE(d);
    // The dialog closes as after any save, although no task is added; the message tells the user
    // so.
    ASSERT_TRUE(brSaves(d));
    EXPECT_TRUE(brToastShows(zelvori::tr("ux.s101", "Alle Termine sind bereits angelegt.")));
    EXPECT_EQ(vetTasks().size(), 1u);
    // Back to German before the next booking, because the title checked at the end is German.
    settings.setLang("de");
    screen.rebuild();

    // A named one is another appointment.
    d = book("");
    ASSERT_TRUE(d);
    // The name replaces the word for the kind in the title, without the spaces around it.
    brType(d, "vetName", QStringLiteral(" Zähne "));
    ASSERT_TRUE(brSaves(d));
    ASSERT_TRUE(waitUntil([&] { return vetTasks().size() == 2u; }));
    bool named = false;
    // The loop looks through both tasks, so the check does not depend on the order in which the
    // collection returns them.
    for (const auto& t : vetTasks()) named |= t["title"] == "Tierarzttermin Zähne: Fee";
    EXPECT_TRUE(named);
}
