/*
 * Checks the matings tab and its dialog by clicking through them and comparing cards, fields and
 * stored records. The first test reads a seeded list and goes on from a mating to a pregnancy; the
 * other two build their own records and follow what saving a mating does to its plan and its
 * pregnancies. Due days are expected 63 days after the first mating day. As in the litter tests,
 * 2026-03-06 has to lie in the future.
 */
#include "screens/breeding/record_dialogs.h"
#include "screens/breeding/record_tabs_test_support.h"

#include "testing/screenshot.h"

#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

struct MatingKennel {
    std::string fee, max;
};

// Seeds one mating for each state the card treats differently: planned without a day, successful
// with a pregnancy, failed, and open. The last three also have different first days, so the sort
// order is unambiguous.
MatingKennel seedMatings(BreedingScreens& t) {
    MatingKennel k;
    k.fee = t.dog(R"({"name":"Fee","gender":"Hündin","birth":"2020-04-01"})");
    k.max = t.dog(R"({"name":"Max","gender":"Rüde"})");
    // The extra text is appended inside the object after the sire, so it has to begin with a
    // comma.
    auto mating = [&](const char* id, const std::string& extra) {
        t.put("brMat", id, R"({"damId":")" + k.fee + R"(","sireId":")" + k.max + R"(")" + extra + "}");
    };
    mating("brm_planned", R"(,"status":"planned","dates":[])");
    // Entered later day first: it still sorts by its first day, 2025-02-01.
    mating("brm_early", R"(,"status":"ok","dates":["2025-02-03","2025-02-01"],"method":"ai","notes":"Tierarzt Dr. Berg")");
    mating("brm_late", R"(,"status":"fail","dates":["2025-05-10"])");
    mating("brm_open", R"(,"status":"open","dates":["2025-04-01"])");
    // This link to brm_early is what removes the pregnancy button from its card.
    t.put("brPreg", "brg_early", R"({"matingId":"brm_early","damId":")" + k.fee + R"(","status":"confirmed"})");
    return k;
}

}  // namespace

TEST_F(BreedingScreens, MatingsTabListsLatestFirstAndLeadsToAPregnancy) {
    const auto k = seedMatings(*this);
    BreedingScreen screen(*repo, "matings", "breeding", &window);
    screen.resize(520, 1000);
    screen.show();
    QWidget* content = screen.content();
    // The first days run 10 May, 1 April and 1 February; the mating without a day goes last.
    EXPECT_EQ(brCardIds(content), (QStringList{"brm_late", "brm_open", "brm_early", "brm_planned"}));
    // The seeded record has no method, and the card then shows the natural one.
    EXPECT_EQ(brTexts(brCard(content, "brm_planned"), QStringLiteral("matingDates")),
              QStringList{"Decktermine: – · Natürliche Deckung"});
    EXPECT_EQ(brTexts(brCard(content, "brm_early"), QStringLiteral("matingDates")),
              QStringList{"Decktermine: 03.02.2025, 01.02.2025 · Besamung"});
    EXPECT_EQ(brTexts(brCard(content, "brm_early"), QStringLiteral("brMuted")), QStringList{"Tierarzt Dr. Berg"});
    EXPECT_EQ(brCard(content, "brm_late")->findChild<BrChip*>()->text(), QStringLiteral("nicht erfolgreich"));
    EXPECT_EQ(brCard(content, "brm_late")->findChild<BrChip*>()->color(), kBrRed);

    // "Trächtigkeit anlegen" neither for a failed mating nor for one with a pregnancy.
    const QString preg = QStringLiteral("Trächtigkeit anlegen");
    EXPECT_FALSE(brButton(brCard(content, "brm_late"), preg));
    EXPECT_FALSE(brButton(brCard(content, "brm_early"), preg));
    EXPECT_TRUE(brButton(brCard(content, "brm_planned"), preg));
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_matings"));

    BrModal* d = brClickOpens(brButton(brCard(content, "brm_open"), preg));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Trächtigkeit"));
    EXPECT_EQ(brPairIn(d)->damField()->value(), k.fee);
    // 63 days after 2025-04-01 is 2025-06-03.
    EXPECT_EQ(brDateNamed(d, "pregDue")->value(), "2025-06-03");
    ASSERT_TRUE(brSaves(d));
    // Saving makes the mating one with a pregnancy, so its button has to disappear. The card is
    // looked up on each try because it may be rebuilt meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !brButton(brCard(screen.content(), "brm_open"), preg); }));

    const QString pdf = brPdfText(brPrintTab(screen));
    for (const char* word : {"Deckungen", "Deckung", "Decktermine", "Art", "Status", "Besamung", "Ergebnis offen"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(word))) << word;

    use(Role::guide);
    BreedingScreen readOnly(*repo, "matings", "breeding", &window);
    EXPECT_FALSE(readOnly.content()->findChild<QPushButton*>(QStringLiteral("brAdd")));
    // This mating offered the pregnancy button above; without the right to edit only the documents
    // are left.
    EXPECT_EQ(brButtonTexts(brCard(readOnly.content(), "brm_planned")), QStringList{"📎 Dokumente"});
}

// Takes a new mating from an empty tab to a stored record: adding and removing day rows, the pair
// filled in from a plan, the date checks in turn, and the plan's new state.
TEST_F(BreedingScreens, MatingDialogDayRowsChecksAndPlanLink) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","birth":"2020-04-01"})");
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    put("brPlans", "brp1", R"({"damId":")" + fee + R"(","sireId":")" + max + R"(","status":"confirmed","from":"2025-01-05"})");
    BreedingScreen screen(*repo, "matings", "breeding", &window);
    screen.show();
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brEmpty")), QStringList{"Noch keine Deckung erfasst."});
    BrModal* d = brClickOpens(brButton(screen.content(), QStringLiteral("+ Deckung")));
    ASSERT_TRUE(d);
    QStringList plans;
    for (const auto& [v, label] : brSelectNamed(d, "matingPlan")->choices()) plans << label;
    EXPECT_EQ(plans, (QStringList{"– keine –", "Fee × Max · 05.01.2025"}));
    EXPECT_EQ(brSelectNamed(d, "matingMethod")->shownText(), QStringLiteral("Natürliche Deckung"));

    // One row and no remove button; with more rows every row has one.
    EXPECT_EQ(brNow<BrDateField>(d, "matingDay").size(), 1);
    EXPECT_TRUE(brNow<QToolButton>(d, "matingDayRemove").isEmpty());
    QTest::mouseClick(brButton(d, QStringLiteral("+ weiterer Decktermin")), Qt::LeftButton);
    QTest::mouseClick(brButton(d, QStringLiteral("+ weiterer Decktermin")), Qt::LeftButton);
    QTest::mouseClick(brButton(d, QStringLiteral("+ weiterer Decktermin")), Qt::LeftButton);
    EXPECT_EQ(brNow<BrDateField>(d, "matingDay").size(), 4);
    EXPECT_EQ(brNow<QToolButton>(d, "matingDayRemove").size(), 4);
    // Four rows less one leaves three, enough for the repeated day and the empty row below.
    QTest::mouseClick(brNow<QToolButton>(d, "matingDayRemove").last(), Qt::LeftButton);
    EXPECT_EQ(brNow<BrDateField>(d, "matingDay").size(), 3);

    // Choosing the plan fills the pair.
    brSelectNamed(d, "matingPlan")->choose("brp1");
    EXPECT_EQ(brPairIn(d)->damField()->value(), fee);
    EXPECT_EQ(brPairIn(d)->sireField()->value(), max);
    brSelectNamed(d, "matingStatus")->choose("done");
    // A mating marked as done needs at least one day, and all three rows are still empty.
    EXPECT_EQ(brRefused(d), QStringLiteral("Bitte ein Datum eintragen."));
    auto rows = brNow<BrDateField>(d, "matingDay");
    brPickDayIn(rows[0], "2026-03-06");
    EXPECT_EQ(brRefused(d), QStringLiteral("Das Datum liegt in der Zukunft."));
    // Fee was born on 2020-04-01, so a day in 2019 is too early for her.
    brPickDayIn(rows[0], "2019-03-01");
    EXPECT_EQ(brRefused(d), QStringLiteral("Das Datum liegt vor der Geburt der Hündin."));
    // Two rows with the same day and one left empty store one day.
    brPickDayIn(rows[0], "2025-01-08");
    brPickDayIn(rows[1], "2025-01-08");
    ASSERT_TRUE(brSaves(d));
    const auto [id, mating] = brOnly(*repo, "brMat");
    EXPECT_EQ(mating["dates"], brj(R"(["2025-01-08"])"));
    EXPECT_EQ(mating["planId"], "brp1");
    // The method was never touched in the dialog, so its preselected value is what gets stored.
    EXPECT_EQ(mating["method"], "nat");
    EXPECT_EQ(mating["status"], "done");
    EXPECT_EQ(mating["damName"], "Fee");
    // Saved as "erfolgt", it turns the confirmed plan into "Deckung erfolgt".
    EXPECT_EQ(str(repo->collection("brPlans").at("brp1"), "status"), "mated");
}

// A plan moves on only when its mating is saved as having taken place. The second part then edits
// that mating and checks which due days follow its first day.
TEST_F(BreedingScreens, MatingFromAPlanSavedAsPlannedLeavesThePlan) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    put("brPlans", "brp1", R"({"damId":")" + fee + R"(","sireId":")" + max + R"(","status":"planned"})");
    BreedingScreen screen(*repo, "plans", "breeding", &window);
    screen.show();
    // The third argument, a mating's id, is left empty for a new record, and the fourth names the
    // plan it starts from.
    [[maybe_unused]] auto t = brMatingDialog(&screen, repo.get(), {}, "brp1");
    BrModal* d = brOpenModal();
    ASSERT_TRUE(d);
    ASSERT_TRUE(brSaves(d));  // "geplant" needs no day
    EXPECT_EQ(str(repo->collection("brPlans").at("brp1"), "status"), "planned");
    const auto [id, mating] = brOnly(*repo, "brMat");
    EXPECT_EQ(mating["dates"], brj("[]"));

    // Moving the first day moves an unborn pregnancy's derived due day only.
    repo->patch("brMat", id, brj(R"({"dates":["2025-01-01"],"status":"done"})"));
    // 2025-03-05 is exactly 63 days after 2025-01-01 and so counts as derived; the 9 March of the
    // next record does not fit and counts as typed in.
    put("brPreg", "brg_derived", R"({"matingId":")" + id + R"(","damId":")" + fee + R"(","status":"open","due":"2025-03-05"})");
    put("brPreg", "brg_typed", R"({"matingId":")" + id + R"(","damId":")" + fee + R"(","status":"open","due":"2025-03-09"})");
    [[maybe_unused]] auto edit = brMatingDialog(&screen, repo.get(), id);
    d = brOpenModal();
    ASSERT_TRUE(d);
    brPickDayIn(brNow<BrDateField>(d, "matingDay").first(), "2025-01-03");
    ASSERT_TRUE(brSaves(d));
    // The first day moved by two days to 3 January, and the derived due day follows from 5 to 7
    // March.
    EXPECT_EQ(str(repo->collection("brPreg").at("brg_derived"), "due"), "2025-03-07");
    EXPECT_EQ(str(repo->collection("brPreg").at("brg_typed"), "due"), "2025-03-09");
    // This time the mating was saved as done, so the plan has moved on from planned.
    EXPECT_EQ(str(repo->collection("brPlans").at("brp1"), "status"), "mated");
}
