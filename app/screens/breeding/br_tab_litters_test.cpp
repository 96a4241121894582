/*
 * Drives the litters tab and its dialogs by clicks and typed text, then checks both what the
 * widgets show and what the repository holds. Each test seeds the same small kennel first and
 * builds its screen on top of it. The path followed leads from a litter's card or a pregnancy
 * through the litter dialog to the question about pups, which comes up only after a new litter is
 * stored. Several checks need 2026-03-06 to lie in the future, so the tests depend on a clock held
 * before that day.
 */
#include "screens/breeding/record_dialogs.h"
#include "screens/breeding/record_tabs_test_support.h"

#include "testing/screenshot.h"

#include <QCheckBox>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Holds the ids the repository gave the dogs, for building further records and comparing dialog
// fields.
struct LitterKennel {
    std::string fee, max, aki;
};

// Stores three litters of one pair that differ where the tab has to choose: brl_may has a name,
// complications and empty counts, brl_june has no name but full counts and a caesarean, and
// brl_none has no birth date. The counts and names are asserted literally below, so a change here
// means changing those tests.
LitterKennel seedLitters(BreedingScreens& t) {
    LitterKennel k;
    k.fee = t.dog(R"({"name":"Fee","gender":"Hündin","birth":"2019-01-01"})");
    k.max = t.dog(R"({"name":"Max","gender":"Rüde"})");
    k.aki = t.dog(R"({"name":"Aki","gender":"Rüde"})");
    // This is a fragment without braces; each record below adds its own braces and further fields.
    const std::string pair = R"("damId":")" + k.fee + R"(","sireId":")" + k.max + R"(")";
    t.put("brLit", "brl_may", "{" + pair + R"(,"name":"A-Wurf","birth":"2024-05-01","total":"","alive":5,"stillborn":"","compl":"Wehenschwäche"})");
    t.put("brLit", "brl_june", "{" + pair + R"(,"birth":"2024-06-10","total":6,"alive":5,"stillborn":1,"csection":true})");
    t.put("brLit", "brl_none", "{" + pair + R"(,"name":"C-Wurf","total":3,"alive":3})");
    // Only this one of the two pups is linked to a dog, which is where the june card's "2 · 1 ✓"
    // comes from.
    t.put("brPups", "bru1", R"({"litterId":"brl_june","tempId":"Rot","dogId":")" + k.aki + R"("})");
    t.put("brPups", "bru2", R"({"litterId":"brl_june","tempId":"Blau"})");
    return k;
}

// The one pup question open now.
QDialog* pupQuestion() { return brModalNamed("brAskNumber"); }

// Passes a missing dialog on as null instead of dereferencing it.
QLineEdit* pupField(QDialog* d) { return d ? d->findChild<QLineEdit*>(QStringLiteral("brAskNumberField")) : nullptr; }

// Types the answer and confirms it. A failed ASSERT leaves only this helper, not the calling test,
// and it requires a void function. The short wait runs the event loop, so that work queued by the
// click can happen before the caller checks.
void answerPups(QDialog* d, const QString& text) {
    ASSERT_TRUE(d);
    pupField(d)->setText(text);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    QTest::qWait(10);
}

}  // namespace

TEST_F(BreedingScreens, LittersTabListsNewestBirthFirstWithCountsAndPups) {
    seedLitters(*this);
    BreedingScreen screen(*repo, "litters", "breeding", &window);
    screen.resize(520, 1000);
    screen.show();
    QWidget* content = screen.content();
    // 10 June comes before 1 May, and the litter without a date goes last.
    EXPECT_EQ(brCardIds(content), (QStringList{"brl_june", "brl_may", "brl_none"}));

    QFrame* june = brCard(content, "brl_june");
    // A litter without a name gets a number in its place, while brl_may below shows its own name.
    EXPECT_EQ(brTexts(june, QStringLiteral("brItemTitle")), QStringList{"#3 · Fee × Max"});
    EXPECT_EQ(june->findChild<BrChip*>()->text(), QStringLiteral("10.06.2024"));
    EXPECT_EQ(brTexts(june, QStringLiteral("litterCounts")),
              QStringList{"Welpen gesamt: 6 · lebend geboren: 5 · tot geboren: 1 · Kaiserschnitt"});
    EXPECT_EQ(brTexts(june, QStringLiteral("litterPups")), QStringList{"Welpen: 2 · 1 ✓"});
    EXPECT_EQ(brButtonTexts(june), (QStringList{"Welpen anlegen", "⏰ Termine anlegen", "Welpen", "📎 Dokumente",
                                                "✏️ Bearbeiten", "🗑"}));
    QFrame* may = brCard(content, "brl_may");
    EXPECT_EQ(brTexts(may, QStringLiteral("brItemTitle")), QStringList{"A-Wurf · Fee × Max"});
    // An empty total is shown as unknown, with a dash, but an empty stillborn count is shown as 0.
    EXPECT_EQ(brTexts(may, QStringLiteral("litterCounts")), QStringList{"Welpen gesamt: – · lebend geboren: 5 · tot geboren: 0"});
    EXPECT_TRUE(brTexts(may, QStringLiteral("brMuted")).contains(QStringLiteral("Komplikationen: Wehenschwäche")));
    EXPECT_EQ(brTexts(may, QStringLiteral("litterPups")), QStringList{"Welpen: 0"});
    EXPECT_EQ(brCard(content, "brl_none")->findChild<BrChip*>()->text(), QStringLiteral("–"));
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_litters"));

    // "⏰ Termine anlegen" twice: the tasks once, then the note.
    QTest::mouseClick(brButton(june, QStringLiteral("⏰ Termine anlegen")), Qt::LeftButton);
    EXPECT_TRUE(brToastShows(QStringLiteral("3 Termine als Aufgaben angelegt.")));
    // The card is looked up again, because the tab may have replaced it after the first click and
    // june could point to a deleted widget.
    QTest::mouseClick(brButton(brCard(screen.content(), "brl_june"), QStringLiteral("⏰ Termine anlegen")), Qt::LeftButton);
    EXPECT_TRUE(brToastShows(QStringLiteral("Alle Termine sind bereits angelegt.")));
    EXPECT_EQ(repo->collection("tasks").size(), 3u);
    // The appointments are reckoned from the birth, so a litter without one gets a request for a
    // date and the task count stays at 3.
    QTest::mouseClick(brButton(brCard(screen.content(), "brl_none"), QStringLiteral("⏰ Termine anlegen")), Qt::LeftButton);
    EXPECT_TRUE(brToastShows(QStringLiteral("Bitte ein Datum eintragen.")));
    EXPECT_EQ(repo->collection("tasks").size(), 3u);

    // The printed table: empty counts print as empty cells.
    const QByteArray pdf = brPrintTab(screen);
    const QString text = brPdfText(pdf);
    // The column titles are checked word by word, so it does not matter where a narrow cell wraps
    // "Welpen gesamt".
    for (const char* word : {"Würfe", "Deckung", "Geburtsdatum", "Welpen", "gesamt", "lebend", "tot", "geboren",
                             "A-Wurf –", "10.06.2024"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    const QString shot = binaryPath(QStringLiteral("screenshots/breeding_litters_print.png"));
    EXPECT_TRUE(renderPdfPage(pdf, 0, 96).save(shot));

    // "Welpen" switches to the pups of that litter.
    QTest::mouseClick(brButton(brCard(screen.content(), "brl_may"), QStringLiteral("Welpen")), Qt::LeftButton);
    EXPECT_EQ(screen.tab(), "pups");
    EXPECT_EQ(screen.litterFilter(), "brl_may");

    // The role changes before a second screen is built. For a guide the bar has no add button, and
    // the card keeps only the way to the pups and the documents.
    use(Role::guide);
    BreedingScreen readOnly(*repo, "litters", "breeding", &window);
    EXPECT_FALSE(readOnly.content()->findChild<QPushButton*>(QStringLiteral("brAdd")));
    EXPECT_EQ(brButtonTexts(brCard(readOnly.content(), "brl_june")), (QStringList{"Welpen", "📎 Dokumente"}));
}

// Checks how the dialog fills in a count left empty from the others, and then which entries it
// refuses to save.
TEST_F(BreedingScreens, LitterDialogDerivesAndChecksTheCounts) {
    seedLitters(*this);
    BreedingScreen screen(*repo, "litters", "breeding", &window);
    screen.show();
    // The first three strings are what gets typed. The Doc values are what must be stored, where
    // an empty string means the count stays unknown and 0 is a real number.
    struct Case {
        const char* what;
        const char *total, *alive, *still;
        Doc wantTotal, wantAlive, wantStill;
    };
    // A missing total is the sum, 5 + 1 = 6, and a missing alive count is the difference, 7 - 1 =
    // 6. With only 2 stillborn, the total becomes 2 and alive 0. Letters in the total are stored
    // as 0, whereas a field left empty stays empty.
    const Case cases[] = {
        {"total from the others", "", "5", "1", Doc(6), Doc(5), Doc(1)},
        {"only stillborn", "", "", "2", Doc(2), Doc(0), Doc(2)},
        {"alive from total", "7", "", "1", Doc(7), Doc(6), Doc(1)},
        {"letters in total", "sechs", "", "", Doc(0), Doc(""), Doc("")},
        {"all empty", "", "", "", Doc(""), Doc(""), Doc("")},
        {"too many without a total", "", "4", "2", Doc(6), Doc(4), Doc(2)},
    };
    // The cases edit the same litter one after another, so each types all three fields, the empty
    // ones too, to replace what the case before had stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [[maybe_unused]] auto t = brLitterDialog(&screen, repo.get(), "brl_may");
        BrModal* d = brOpenModal();
        ASSERT_TRUE(d);
        brType(d, "litterTotal", QString::fromUtf8(c.total));
        brType(d, "litterAlive", QString::fromUtf8(c.alive));
        brType(d, "litterStillborn", QString::fromUtf8(c.still));
        ASSERT_TRUE(brSaves(d));
        const Doc& l = repo->collection("brLit").at("brl_may");
        EXPECT_EQ(l["total"], c.wantTotal);
        EXPECT_EQ(l["alive"], c.wantAlive);
        EXPECT_EQ(l["stillborn"], c.wantStill);
        // Editing never asks for pups.
        EXPECT_FALSE(QApplication::activeModalWidget());
    }

    [[maybe_unused]] auto t = brLitterDialog(&screen, repo.get(), "brl_may");
    BrModal* d = brOpenModal();
    ASSERT_TRUE(d);
    brType(d, "litterTotal", QStringLiteral("5"));
    brType(d, "litterAlive", QStringLiteral("4"));
    brType(d, "litterStillborn", QStringLiteral("2"));
    // 4 + 2 = 6 is more than the total of 5.
    EXPECT_EQ(brRefused(d), QStringLiteral("Lebend + tot geboren dürfen nicht mehr als „gesamt“ sein."));
    // The counts still contradict each other here, yet the message is about the date, so the date
    // is checked before them.
    QTest::mouseClick(brDateNamed(d, "litterBirth")->clearButton(), Qt::LeftButton);
    EXPECT_EQ(brRefused(d), QStringLiteral("Bitte ein Datum eintragen."));
    brPickDayIn(brDateNamed(d, "litterBirth"), "2026-03-06");
    EXPECT_EQ(brRefused(d), QStringLiteral("Das Datum liegt in der Zukunft."));
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    QTest::qWait(10);
    // Closing the dialog drops the entries: neither the cleared date nor the future one reached
    // the record.
    EXPECT_EQ(repo->collection("brLit").at("brl_may")["birth"], "2024-05-01");
}

// Follows a birth through its linked records: the pregnancy names its mating, the mating names its
// plan, and saving the litter has to move the states on along that chain. The second half tries
// the limits of the pup question from a card.
TEST_F(BreedingScreens, NewLitterFromAPregnancyAsksForItsPups) {
    const auto k = seedLitters(*this);
    put("brMat", "brm1", R"({"damId":")" + k.fee + R"(","sireId":")" + k.max + R"(","status":"ok","dates":["2026-01-02"],"planId":"brp1"})");
    put("brPlans", "brp1", R"({"damId":")" + k.fee + R"(","sireId":")" + k.max + R"(","status":"mated"})");
    put("brPreg", "brg1", R"({"matingId":"brm1","damId":")" + k.fee + R"(","sireId":")" + k.max + R"(","status":"confirmed","due":"2026-03-06"})");
    BreedingScreen screen(*repo, "pregs", "breeding", &window);
    screen.resize(520, 900);
    screen.show();
    BrModal* d = brClickOpens(brButton(brCard(screen.content(), "brg1"), QStringLiteral("Geburt erfassen")));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Wurf"));
    EXPECT_EQ(brSelectNamed(d, "litterPreg")->shownText(), QStringLiteral("Fee × Max · 06.03.2026"));
    EXPECT_EQ(brPairIn(d)->damField()->value(), k.fee);
    EXPECT_EQ(brPairIn(d)->sireField()->value(), k.max);
    // The birth starts on 2026-03-05 and not on the due day, 2026-03-06, which would be refused as
    // lying in the future.
    EXPECT_EQ(brDateNamed(d, "litterBirth")->value(), "2026-03-05");
    // The blanks around the name must be gone in the record, since the search below compares with
    // "D-Wurf" exactly.
    brType(d, "litterName", QStringLiteral(" D-Wurf "));
    brType(d, "litterTotal", QStringLiteral("6"));
    brType(d, "litterBirthStart", QStringLiteral("22:10"));
    d->findChild<QCheckBox*>(QStringLiteral("litterCsection"))->setChecked(true);
    QTest::qWait(20);
    d->resize(d->width(), 1000);
    QTest::qWait(20);
    saveScreenshot(d, QStringLiteral("breeding_litter_dialog"));
    ASSERT_TRUE(brSaves(d));

    // Written first, then the question, prefilled with the total.
    QDialog* q = pupQuestion();
    ASSERT_TRUE(q);
    EXPECT_EQ(qobject_cast<ZelvDialog*>(q)->titleLabel()->text(), QStringLiteral("Wie viele Welpen anlegen?"));
    EXPECT_EQ(pupField(q)->text(), QStringLiteral("6"));
    EXPECT_EQ(repo->collection("brLit").size(), 4u);
    std::string id;
    // The new litter's id is generated on saving, so the record has to be found by its name.
    for (const auto& [lid, l] : repo->collection("brLit"))
        if (str(l, "name") == "D-Wurf") id = lid;
    ASSERT_FALSE(id.empty());
    const Doc& litter = repo->collection("brLit").at(id);
    EXPECT_EQ(litter["pregId"], "brg1");
    EXPECT_EQ(litter["total"], 6);
    // A total alone does not settle how many were born alive, so that count stays empty instead of
    // becoming 6.
    EXPECT_EQ(litter["alive"], "");
    EXPECT_EQ(litter["csection"], true);
    EXPECT_EQ(litter["birthStart"], "22:10");
    EXPECT_EQ(litter["by"], "u1");
    // The pregnancy is born, its mating successful, the plan done.
    EXPECT_EQ(str(repo->collection("brPreg").at("brg1"), "status"), "born");
    EXPECT_EQ(str(repo->collection("brPlans").at("brp1"), "status"), "done");
    answerPups(q, QStringLiteral("6"));
    // Two pups were seeded and six are added. The wait allows for pups that are written after the
    // click has returned.
    ASSERT_TRUE(waitUntil([&] { return repo->collection("brPups").size() == 2u + 6u; }));

    // The card's question: 0, a negative number and 31 make no pup.
    screen._go("litters");
    // Each answer gets a fresh question, and the pup count must stay at 8 after it. Only for 31 is
    // the message checked too.
    for (const char* answer : {"0", "-2", "31", "abc"}) {
        SCOPED_TRACE(answer);
        QTest::mouseClick(brButton(brCard(screen.content(), "brl_may"), QStringLiteral("Welpen anlegen")), Qt::LeftButton);
        q = pupQuestion();
        ASSERT_TRUE(q);
        // From the card the field starts blank, although this litter has 5 born alive.
        EXPECT_EQ(pupField(q)->text(), QString());
        answerPups(q, QString::fromUtf8(answer));
        if (std::string(answer) == "31") EXPECT_TRUE(brToastShows(QStringLiteral("Bitte eine Zahl von 1 bis 30 eingeben.")));
        EXPECT_EQ(repo->collection("brPups").size(), 8u);
    }
    QTest::mouseClick(brButton(brCard(screen.content(), "brl_may"), QStringLiteral("Welpen anlegen")), Qt::LeftButton);
    // 30 is the highest number accepted, which takes the pups from 8 to 38.
    answerPups(pupQuestion(), QStringLiteral("30"));
    ASSERT_TRUE(waitUntil([&] { return repo->collection("brPups").size() == 38u; }));
    // Pending changes are delivered first, so that the card read next already counts the new pups.
    repo->flushChanges();
    EXPECT_EQ(brTexts(brCard(screen.content(), "brl_may"), QStringLiteral("litterPups")), QStringList{"Welpen: 30"});
}

// Without a total, the question about pups starts with the number born alive, or blank if that is
// empty too. Cancelling it must not undo the litter, which is already stored by then.
TEST_F(BreedingScreens, NewLitterPupQuestionStartsEmptyOrWithAliveAndCanBeCancelled) {
    const auto k = seedLitters(*this);
    BreedingScreen screen(*repo, "litters", "breeding", &window);
    screen.show();
    const std::pair<const char*, const char*> cases[] = {{"", ""}, {"4", "4"}};
    for (const auto& [alive, shown] : cases) {
        SCOPED_TRACE(alive);
        BrModal* d = brClickOpens(brButton(screen.content(), QStringLiteral("+ Wurf")));
        ASSERT_TRUE(d);
        // Started from the bar, the dialog has no pregnancy to take the pair from, so both dogs
        // are chosen by hand.
        brChooseDam(d, k.fee);
        brChooseSire(d, k.max);
        brType(d, "litterAlive", QString::fromUtf8(alive));
        ASSERT_TRUE(brSaves(d));
        QDialog* q = pupQuestion();
        ASSERT_TRUE(q);
        EXPECT_EQ(pupField(q)->text(), QString::fromUtf8(shown));
        QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTest::qWait(10);
    }
    // Three seeded litters and one from each of the two rounds make 5, while the pups stay at the
    // seeded 2.
    EXPECT_EQ(repo->collection("brLit").size(), 5u);
    EXPECT_EQ(repo->collection("brPups").size(), 2u);
}
