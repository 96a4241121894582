/*
 * Runs the plans tab and its dialog against a real repository: seeded plans are drawn, buttons are
 * clicked, and the stored records are read back. The first two tests share one seed of four plans
 * and differ in the user's role; the third starts without plans and walks one dialog through its
 * refusals, a save, an edit and a cancel. Cards are looked up again after a save, because the
 * screen may have replaced them.
 */
#include "screens/breeding/record_dialogs.h"
#include "screens/breeding/record_tabs_test_support.h"

#include "testing/screenshot.h"

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Ids of the seeded dogs, handed back so a test can compare them with what a dialog has filled in.
struct PlanKennel {
    std::string fee, max, asta, balu;
};

// Fee and Max unrelated; Asta and Balu siblings.
PlanKennel seedPlans(BreedingScreens& t) {
    PlanKennel k;
    std::tie(k.fee, k.max) = t.unrelatedPair();
    const auto pan = t.dog(R"({"name":"Pan","gender":"Rüde"})");
    const auto mira = t.dog(R"({"name":"Mira","gender":"Hündin"})");
    // The JSON is spliced from raw strings around the parents' ids. Asta and Balu get the same
    // sire and dam, which makes them full siblings.
    k.asta = t.dog(R"({"name":"Asta","gender":"Hündin","sireId":")" + pan + R"(","damId":")" + mira + R"("})");
    k.balu = t.dog(R"({"name":"Balu","gender":"Rüde","sireId":")" + pan + R"(","damId":")" + mira + R"("})");
    // The extra part has to begin with a comma, as it is placed straight after the sire's value
    // and before the closing brace.
    auto plan = [&](const char* id, const std::string& dam, const std::string& sire, const std::string& extra) {
        t.put("brPlans", id, R"({"damId":")" + dam + R"(","sireId":")" + sire + R"(")" + extra + "}");
    };
    // The four plans differ in what the tab has to tell apart: a start without an end, no period
    // at all, a cancelled plan, and one that already has its mating.
    plan("brp_only_from", k.fee, k.max, R"(,"status":"planned","from":"2025-03-01","litterName":"B-Wurf","createdAt":1)");
    plan("brp_none", k.fee, k.max, R"(,"status":"confirmed","notes":"Nach der HD-Auswertung","createdAt":2)");
    plan("brp_cancelled", k.fee, k.max, R"(,"status":"cancelled","from":"2025-06-01","to":"2025-06-30")");
    plan("brp_siblings", k.asta, k.balu, R"(,"status":"mated","from":"2025-01-10","to":"2025-01-20")");
    // The planId is what takes the mating button away from brp_siblings; the plan's own status
    // "mated" is not part of that check.
    t.put("brMat", "brm_s", R"({"planId":"brp_siblings","damId":")" + k.asta + R"(","sireId":")" + k.balu + R"(","status":"done","dates":["2025-01-12"]})");
    return k;
}

}  // namespace

TEST_F(BreedingScreens, PlansTabListsNewestFirstWithWarningsAndLeadsToAMating) {
    const auto k = seedPlans(*this);
    BreedingScreen screen(*repo, "plans", "breeding", &window);
    screen.resize(520, 1100);
    screen.show();
    QWidget* content = screen.content();
    // Sorted by start day, newest first: 2025-06-01, 2025-03-01, 2025-01-10. The plan without a
    // start comes last, although it was seeded second.
    EXPECT_EQ(brCardIds(content), (QStringList{"brp_cancelled", "brp_only_from", "brp_siblings", "brp_none"}));

    QFrame* onlyFrom = brCard(content, "brp_only_from");
    ASSERT_TRUE(onlyFrom);
    EXPECT_EQ(brTexts(onlyFrom, QStringLiteral("brItemTitle")), QStringList{"Fee × Max"});
    // A period with a start and no end is still printed, with an ellipsis in place of the missing
    // day.
    EXPECT_EQ(brTexts(onlyFrom, QStringLiteral("planPeriod")), QStringList{"Geplanter Zeitraum: 01.03.2025 – …"});
    EXPECT_EQ(brTexts(onlyFrom, QStringLiteral("planLitterName")), QStringList{"Wurfname / Wurfkennung: B-Wurf"});
    EXPECT_EQ(onlyFrom->findChild<BrChip*>()->text(), QStringLiteral("geplant"));
    // Unrelated with complete pedigrees: no warning, no estimate line.
    EXPECT_TRUE(brTexts(onlyFrom, QStringLiteral("planRelWarning")).isEmpty());

    QFrame* none = brCard(content, "brp_none");
    EXPECT_TRUE(brTexts(none, QStringLiteral("planPeriod")).isEmpty());
    // The notes are the sole muted line here, so this also shows that no estimate was added under
    // that name.
    EXPECT_EQ(brTexts(none, QStringLiteral("brMuted")), QStringList{"Nach der HD-Auswertung"});

    // Siblings: the warning in orange, then the muted estimate.
    QFrame* siblings = brCard(content, "brp_siblings");
    const auto warn = brShown<QLabel>(siblings, QStringLiteral("planRelWarning"));
    ASSERT_EQ(warn.size(), 1);
    EXPECT_TRUE(warn[0]->text().startsWith(QStringLiteral("⚠ ")));
    EXPECT_TRUE(warn[0]->styleSheet().contains(kBrOrange.name()));
    // Pan and Mira are the common parents, and each adds (1/2)^3 = 12.5 % to the estimate for a
    // litter of full siblings, together 25 %.
    EXPECT_EQ(brTexts(siblings, QStringLiteral("planRelCoi")), QStringList{"COI ≈ 25 %"});

    // "+ Deckung" neither for a cancelled plan nor for one a mating points to.
    const QString mate = QStringLiteral("+ Deckung");
    EXPECT_TRUE(brButton(onlyFrom, mate));
    EXPECT_TRUE(brButton(none, mate));
    EXPECT_FALSE(brButton(brCard(content, "brp_cancelled"), mate));
    EXPECT_FALSE(brButton(siblings, mate));
    // The extra button passed in by the tab stands before the record's own actions.
    EXPECT_EQ(brButtonTexts(onlyFrom), (QStringList{"+ Deckung", "📎 Dokumente", "✏️ Bearbeiten", "🗑"}));
    // Lets pending layout and paint events run before the picture is taken.
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_plans"));

    // It opens a new mating filled from the plan, status "geplant".
    BrModal* d = brClickOpens(brButton(onlyFrom, mate));
    ASSERT_TRUE(d);
    // The pair, the status and the plan reference are all set before anything is typed, so the
    // dialog can be saved as it stands.
    EXPECT_EQ(brPairIn(d)->damField()->value(), k.fee);
    EXPECT_EQ(brPairIn(d)->sireField()->value(), k.max);
    EXPECT_EQ(brSelectNamed(d, "matingStatus")->shownText(), QStringLiteral("geplant"));
    EXPECT_EQ(brSelectNamed(d, "matingPlan")->value(), "brp_only_from");
    ASSERT_TRUE(brSaves(d));
    // Two matings: the seeded brm_s and the one just saved.
    ASSERT_TRUE(waitUntil([&] { return repo->collection("brMat").size() == 2; }));
    // The new mating now points to the plan, so the card no longer offers a second one. The plan's
    // own status stays as it was.
    EXPECT_FALSE(brButton(brCard(screen.content(), "brp_only_from"), mate));
    EXPECT_EQ(str(repo->collection("brPlans").at("brp_only_from"), "status"), "planned");

    // Printed: title, the four columns and the rows.
    const QString pdf = brPdfText(brPrintTab(screen));
    // The period is searched in two pieces, so a line break between its two days in the narrow
    // column does not matter.
    for (const char* word : {"Zuchtplanung", "Deckung", "Geplanter Zeitraum", "Status", "Notizen", "Asta × Balu",
                             "10.01.2025 –", "20.01.2025", "Deckung erfolgt", "Auswertung"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(word))) << word << "\n" << pdf.toStdString();
}

// A guide sees the same plans, but the buttons that add, edit, delete or start a mating are gone;
// documents and printing remain.
TEST_F(BreedingScreens, PlansTabWithoutTheRightReadsOnly) {
    seedPlans(*this);
    // The role has to be set before the screen is built, because the tab asks for the edit right
    // while it makes its rows.
    use(Role::guide);
    BreedingScreen screen(*repo, "plans", "breeding", &window);
    screen.show();
    EXPECT_FALSE(screen.content()->findChild<QPushButton*>(QStringLiteral("brAdd")));
    EXPECT_EQ(brButtonTexts(brCard(screen.content(), "brp_only_from")), QStringList{"📎 Dokumente"});
    EXPECT_TRUE(brButton(screen.content(), QStringLiteral("Drucken")));
    // The dialog itself does nothing either.
    [[maybe_unused]] auto t = brPlanDialog(&screen, repo.get());
    // Gives a dialog that opens with a delay the time to appear, so the check below means
    // something.
    QTest::qWait(20);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// Each refusal names the first thing that is missing, so the fields are filled one after another
// and the message moves on: dam, sire, name of an external sire, then the order of the days.
TEST_F(BreedingScreens, PlanDialogChecksInOrderAndSaves) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    BreedingScreen screen(*repo, "plans", "breeding", &window);
    screen.show();
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brEmpty")), QStringList{"Noch keine Zuchtplanung."});
    BrModal* d = brClickOpens(brButton(screen.content(), QStringLiteral("+ Zuchtplanung")));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Zuchtplanung"));
    QStringList statuses;
    for (const auto& [v, label] : brSelectNamed(d, "planStatus")->choices()) statuses << label;
    EXPECT_EQ(statuses, (QStringList{"geplant", "bestätigt", "Deckung erfolgt", "abgeschlossen", "abgebrochen"}));
    EXPECT_EQ(brRefused(d), QStringLiteral("Bitte die Mutter (Hündin) wählen."));
    brChooseDam(d, fee);
    EXPECT_EQ(brRefused(d), QStringLiteral("Bitte den Vater (Rüden) wählen."));
    // Choosing the external entry satisfies the check for a sire but brings a new demand, its
    // name. Picking Max afterwards lifts that demand again.
    brChooseSire(d, kBrExtSire);
    EXPECT_EQ(brRefused(d), QStringLiteral("Bitte einen Namen für den externen Hund eintragen."));
    brChooseSire(d, max);
    brPickDayIn(brDateNamed(d, "planFrom"), "2025-03-10");
    // One day before the start is refused; moving the end to the start day itself gives a valid
    // period of one day.
    brPickDayIn(brDateNamed(d, "planTo"), "2025-03-09");
    EXPECT_EQ(brRefused(d), QStringLiteral("Das Ende darf nicht vor dem Beginn liegen."));
    brPickDayIn(brDateNamed(d, "planTo"), "2025-03-10");  // the same day is fine
    // Spaces around the text are dropped on saving, while the line break inside the notes is kept.
    brType(d, "planLitterName", QStringLiteral("  C-Wurf "));
    brType(d, "planNotes", QStringLiteral(" erste Zeile\nzweite "));
    ASSERT_TRUE(brSaves(d));
    const auto [id, plan] = brOnly(*repo, "brPlans");
    EXPECT_EQ(plan["damId"], fee);
    // The names are stored beside the ids, for both dogs.
    EXPECT_EQ(plan["damName"], "Fee");
    EXPECT_EQ(plan["sireId"], max);
    EXPECT_EQ(plan["sireName"], "Max");
    EXPECT_TRUE(plan["sireExt"].is_null());
    EXPECT_EQ(plan["from"], "2025-03-10");
    EXPECT_EQ(plan["to"], "2025-03-10");
    EXPECT_EQ(plan["litterName"], "C-Wurf");
    EXPECT_EQ(plan["status"], "planned");
    EXPECT_EQ(plan["notes"], "erste Zeile\nzweite");
    EXPECT_EQ(plan["by"], "u1");
    EXPECT_TRUE(plan["createdAt"].is_number());
    // Saving a plan makes no tasks.
    EXPECT_TRUE(repo->collection("tasks").empty());

    // Editing keeps what the dialog does not show; clearing a date leaves the other.
    repo->patch("brPlans", id, brj(R"({"extra":"bleibt"})"));
    d = brClickOpens(brButton(brCard(screen.content(), id), QStringLiteral("✏️ Bearbeiten")));
    ASSERT_TRUE(d);
    EXPECT_EQ(brSelectNamed(d, "planStatus")->shownText(), QStringLiteral("geplant"));
    QTest::mouseClick(brDateNamed(d, "planTo")->clearButton(), Qt::LeftButton);
    brSelectNamed(d, "planStatus")->choose("confirmed");
    ASSERT_TRUE(brSaves(d));
    const Doc& edited = repo->collection("brPlans").at(id);
    // A cleared day is stored as an empty string; the field is not removed.
    EXPECT_EQ(edited["to"], "");
    EXPECT_EQ(edited["from"], "2025-03-10");
    EXPECT_EQ(edited["status"], "confirmed");
    EXPECT_EQ(edited["extra"], "bleibt");
    // The edit went to the same id, so there is still one plan.
    EXPECT_EQ(repo->collection("brPlans").size(), 1u);

    // An id whose plan is gone opens empty as "geplant" and saves a new plan.
    [[maybe_unused]] auto t = brPlanDialog(&screen, repo.get(), "brp_gone");
    // The dialog was opened by a direct call and not by a click, so the open window has to be
    // fetched.
    d = brOpenModal();
    ASSERT_TRUE(d);
    EXPECT_FALSE(brPairIn(d)->damField()->value());
    EXPECT_EQ(brSelectNamed(d, "planStatus")->shownText(), QStringLiteral("geplant"));
    brChooseDam(d, fee);
    brChooseSire(d, max);
    ASSERT_TRUE(brSaves(d));
    EXPECT_EQ(repo->collection("brPlans").size(), 2u);
    // The lost id is not used again: the second plan is saved under a new one.
    EXPECT_FALSE(repo->collection("brPlans").count("brp_gone"));

    // "Abbrechen" writes nothing.
    d = brClickOpens(brButton(screen.content(), QStringLiteral("+ Zuchtplanung")));
    ASSERT_TRUE(d);
    brChooseDam(d, fee);
    brChooseSire(d, max);
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(repo->collection("brPlans").size(), 2u);
}
