/*
 * Runs the breeding dialogs on a real screen and checks what they leave in the repository or show.
 * The record tests seed documents with put, start a dialog's coroutine directly or by a card's
 * button, find the open modal and press save. brSaves returns after the dialog has closed and the
 * event loop has run a little longer, so the writes that follow the close can be read straight
 * afterwards. The repository and the window come from the fixture; the language test also changes
 * the shared settings and resets them at its end.
 */
#include "screens/breeding/record_dialogs.h"
#include "screens/breeding/record_tabs_test_support.h"
#include "testing/screenshot.h"

#include <QPointer>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

// Runs the same check over all four record kinds, since each has its own dialog that writes the
// pair's names.
TEST_F(BreedingScreens, ResavingARecordWhoseDamLeftTheRegisterKeepsHerName) {
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    // Asta was deleted from the register; the records keep the name they recorded.
    const std::string rec = R"("damId":"dg_gone","damName":"Asta","sireId":")" + max + R"(")";
    put("brPlans", "brp1", "{" + rec + R"(,"status":"planned"})");
    put("brMat", "brm1", "{" + rec + R"(,"status":"planned","dates":[]})");
    put("brPreg", "brg1", "{" + rec + R"(,"status":"open"})");
    put("brLit", "brl1", "{" + rec + R"(,"birth":"2025-05-01"})");
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    screen.show();
    using Open = std::function<QCoro::Task<>()>;
    // Each entry holds the collection, the record id and a function that opens its dialog, so only
    // one dialog is started per pass of the loop.
    const std::tuple<const char*, const char*, Open> dialogs[] = {
        {"brPlans", "brp1", [&] { return brPlanDialog(&screen, repo.get(), "brp1"); }},
        {"brMat", "brm1", [&] { return brMatingDialog(&screen, repo.get(), "brm1"); }},
        {"brPreg", "brg1", [&] { return brPregDialog(&screen, repo.get(), "brg1"); }},
        {"brLit", "brl1", [&] { return brLitterDialog(&screen, repo.get(), "brl1"); }},
    };
    for (const auto& [coll, id, open] : dialogs) {
        SCOPED_TRACE(coll);
        [[maybe_unused]] auto t = open();
        BrModal* d = brOpenModal();
        ASSERT_TRUE(d);
        // The id "dg_gone" matches no dog, so the field can only show "?". Saving must not let
        // that replace the recorded name.
        EXPECT_EQ(brPairIn(d)->damField()->shownText(), QStringLiteral("?"));
        ASSERT_TRUE(brSaves(d));
        EXPECT_EQ(repo->collection(coll).at(id)["damName"], "Asta");
    }
    // The card still names her.
    screen._go("litters");
    // "Asta" can only come from the litter's own damName, as the register has no such dog.
    EXPECT_EQ(brTexts(brCard(screen.content(), "brl1"), QStringLiteral("brItemTitle")), QStringList{"#1 · Asta × Max"});
}

// Deletes a record between opening its dialog and saving, once for a mating and once for a
// pregnancy, and expects a complete new record each time.
TEST_F(BreedingScreens, ARecordDeletedWhileItsDialogIsOpenIsSavedWhole) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    const std::string pair = R"("damId":")" + fee + R"(","sireId":")" + max + R"(")";
    put("brPlans", "brp1", "{" + pair + R"(,"status":"confirmed"})");
    // The author "u9" and the creation time 5 belong to the old record, so the checks below can
    // tell a newly added one from it.
    put("brMat", "brm1", "{" + pair + R"(,"planId":"brp1","status":"planned","dates":[],"by":"u9","createdAt":5})");
    BreedingScreen screen(*repo, "matings", "breeding", &window);
    screen.show();
    BrModal* d = brClickOpens(brButton(brCard(screen.content(), "brm1"), QStringLiteral("✏️ Bearbeiten")));
    ASSERT_TRUE(d);
    brSelectNamed(d, "matingStatus")->choose("done");
    brPickDayIn(brNow<BrDateField>(d, "matingDay").first(), "2026-03-01");
    // Another member deletes it meanwhile; their sync removes it here.
    repo->removeDoc("brMat", "brm1");
    ASSERT_TRUE(brSaves(d));
    // brOnly hands back a placeholder and an empty record unless exactly one mating is left, so
    // the field checks below also depend on there being no second copy.
    const auto [id, mating] = brOnly(*repo, "brMat");
    EXPECT_NE(id, "brm1");
    EXPECT_EQ(mating["by"], "u1");
    EXPECT_TRUE(mating["createdAt"].is_number());
    // The dam wasn't touched in the dialog; finding her here shows that the whole field set was
    // written, not just the changed status and date.
    EXPECT_EQ(mating["damId"], fee);
    EXPECT_EQ(mating["dates"], brj(R"(["2026-03-01"])"));
    EXPECT_EQ(mating["status"], "done");
    // Its link effects ran under the new id: the plan is mated.
    EXPECT_EQ(str(repo->collection("brPlans").at("brp1"), "status"), "mated");

    // The same for a pregnancy: written whole under a new id, its mating confirmed.
    put("brPreg", "brg1", "{" + pair + R"(,"matingId":")" + id + R"(","status":"open"})");
    // Opened directly, not through a card, because the screen is on the matings tab.
    [[maybe_unused]] auto t = brPregDialog(&screen, repo.get(), "brg1");
    d = brOpenModal();
    ASSERT_TRUE(d);
    brSelectNamed(d, "pregStatus")->choose("confirmed");
    // Removed after the status was chosen but before saving, so the dialog still holds its input
    // while the record is gone.
    repo->removeDoc("brPreg", "brg1");
    ASSERT_TRUE(brSaves(d));
    const auto [pregId, preg] = brOnly(*repo, "brPreg");
    EXPECT_NE(pregId, "brg1");
    EXPECT_EQ(preg["by"], "u1");
    EXPECT_EQ(preg["status"], "confirmed");
    // The pregnancy points to the mating's new id, so confirming it moves that mating from "done"
    // to "ok".
    EXPECT_EQ(str(repo->collection("brMat").at(id), "status"), "ok");
}

TEST_F(BreedingScreens, AskNumberReadsWholeNumbers) {
    struct Case { const char* typed; std::optional<long long> want; bool cancel; };
    // " 12 " shows that blanks around the number are trimmed, and "-+4" that a second sign makes
    // it 0. The last case types a valid 7 but cancels, so no number may come back.
    const Case cases[] = {{"6", 6, false},   {" 12 ", 12, false}, {"-3", -3, false}, {"abc", 0, false},
                          {"", 0, false},    {"+4", 4, false},    {"-+4", 0, false}, {"7", std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The outer optional tells whether the coroutine has finished, the inner one holds its
        // answer. Without both, a cancelled question would look like one still waiting.
        auto result = std::make_shared<std::optional<std::optional<long long>>>();
        // The pointers are passed as parameters because a coroutine keeps those in its own frame,
        // while captures would stay in the lambda object.
        auto ask = [](std::shared_ptr<std::optional<std::optional<long long>>> out, QWidget* ctx) -> QCoro::Task<> {
            *out = co_await brAskNumber(ctx, QStringLiteral("Wie viele Welpen anlegen?"), QStringLiteral("2"));
        };
        [[maybe_unused]] auto t = ask(result, &window);
        QDialog* q = brModalNamed("brAskNumber");
        ASSERT_TRUE(q);
        auto* field = q->findChild<QLineEdit*>(QStringLiteral("brAskNumberField"));
        EXPECT_EQ(field->text(), QStringLiteral("2"));
        // Focus arrives only through the event loop, so it is waited for and not checked at once.
        EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        field->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(q->findChild<QPushButton*>(c.cancel ? QStringLiteral("cancelButton") : QStringLiteral("okButton")),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
        EXPECT_EQ(**result, c.want);
    }
}

// The generic labels of the pregnancy and litter dialogs follow the member's language.
TEST_F(BreedingScreens, PregnancyAndLitterDialogsShowTheirButtonsAndChoicesInFrench) {
    auto& s = AppSettings::instance();
    s.setSettingsDir(tempDir(QStringLiteral("breeding_french")));
    s.setAssetsDir(sourcePath(QStringLiteral("app/assets")));
    s.load();
    s.setLang("fr");
    // With one male in the register the sire list has at least three entries: none, Max and the
    // external dog.
    dog(R"({"name":"Max","gender":"Rüde"})");
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    screen.show();
    using Open = std::function<QCoro::Task<>()>;
    const std::pair<const char*, Open> dialogs[] = {
        {"pregnancy", [&] { return brPregDialog(&screen, repo.get()); }},
        {"litter", [&] { return brLitterDialog(&screen, repo.get()); }},
    };
    for (const auto& [what, open] : dialogs) {
        SCOPED_TRACE(what);
        [[maybe_unused]] auto t = open();
        // Guarded, because the dialog may be deleted on closing; the wait at the end of the loop
        // accepts either a deleted or a hidden one.
        QPointer<BrModal> d = brOpenModal();
        ASSERT_TRUE(d);
        auto* save = d->findChild<QPushButton*>(QStringLiteral("saveButton"));
        ASSERT_TRUE(save);
        EXPECT_EQ(save->text(), QStringLiteral("Enregistrer"));
        ASSERT_TRUE(brPairIn(d));
        const auto& choices = brPairIn(d)->sireField()->choices();
        ASSERT_GE(choices.size(), 3u);
        EXPECT_EQ(choices.front().second, QStringLiteral("– aucun –"));
        EXPECT_EQ(choices.back().second, QStringLiteral("➕ Chien externe"));
        if (what == std::string("pregnancy")) saveScreenshot(d, QStringLiteral("breeding_pregnancy_dialog_fr"));
        // Closed without saving and waited for, so that the next pass finds its own dialog and not
        // this one.
        d->reject();
        ASSERT_TRUE(waitUntil([&] { return !d || !d->isVisible(); }));
    }
    s.setAssetsDir({});
    // The settings instance is shared by the whole process, so French would otherwise carry over
    // into tests that run later.
    s.resetForTests();
}
