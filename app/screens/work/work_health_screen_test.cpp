// The staff health report: what a save writes, the reset, the urgent card and
// the recent reports.
#include "screens/work/work_health_screen.h"

#include "core/ui/pickers.h"
#include "screens/work/workplace_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::Workplace;

namespace {

// Each test signs in and adds its dogs first and calls report() afterwards, so the screen is built
// over a filled repository. The helpers read back what was written and what the list shows.
struct HealthTest : Workplace {
    // The screen is a child of the fixture's window, and both are shown, because isVisible() holds
    // only when every parent is visible too. The returned pointer is a local of the test body, so
    // the screen is gone before the window, which would otherwise delete it a second time.
    std::unique_ptr<WorkHealthScreen> report() {
        auto h = std::make_unique<WorkHealthScreen>(*session, &window);
        window.resize(520, 1000);
        h->resize(520, 1000);
        window.show();
        h->show();
        settle();
        return h;
    }
    // Observations written with a staff urgency, in the order written (ids grow with time).
    std::vector<Doc> reports() {
        std::vector<std::pair<std::string, Doc>> out;
        // The sort key is the stamp followed by the id: reports with the same stamp fall back on
        // their ids. Observations without an urgency are left out.
        for (const auto& [id, o] : repo().collection("observations"))
            if (o.contains("urgency")) out.emplace_back(str(o, "at") + id, o);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Doc> docs;
        for (auto& [k, d] : out) docs.push_back(d);
        return docs;
    }
    std::vector<Doc> messages() {
        std::vector<Doc> out;
        for (const auto& [id, m] : repo().collection("messages")) out.push_back(m);
        return out;
    }
    static QStringList cardTitles(WorkHealthScreen& h) {
        QStringList out;
        for (auto* l : h.recentBox()->findChildren<QLabel*>(QStringLiteral("reportTitle"))) out << l->text();
        return out;
    }
};

}  // namespace

TEST_F(HealthTest, NoDogShowsTheErrorAndWritesNothing) {
    signIn("guide", "Gustav");
    dog("aki", "Aki");
    auto h = report();
    // The count is compared with itself and not with zero, so observations already in the
    // repository don't matter.
    const std::size_t before = repo().collection("observations").size();
    QTest::mouseClick(h->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(h->errorLabel()->isVisible());
    EXPECT_EQ(h->errorLabel()->text(), QStringLiteral("Bitte mindestens einen Hund auswählen."));
    EXPECT_FALSE(h->successLabel()->isVisible());
    EXPECT_EQ(repo().collection("observations").size(), before);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HealthTest, AnUrgentReportForThreeDogsWritesThreeObservationsAndOneMessage) {
    signIn("doghandler", "Dora");
    dog("aki", "Aki");
    dog("bo", "Bo");
    dog("cleo", "Cleo");
    dog("gone", "Gone", Doc{{"status", "Abgegeben"}});
    auto h = report();
    // The picker offers the dogs in service only, each with a light.
    h->picker()->setExpanded(true);
    settle();
    EXPECT_EQ(h->picker()->offeredChips(), (std::vector<std::string>{"aki", "bo", "cleo"}));
    int lights = 0;
    for (auto* l : h->picker()->findChildren<QLabel*>(QStringLiteral("pickLight"))) lights += l->isVisible();
    EXPECT_EQ(lights, 3);
    // The dogs are chosen out of alphabetical order, so the checks below can tell the order of
    // selection from the picker's order.
    for (const char* id : {"cleo", "aki", "bo"}) h->toggleDog(id, true);
    h->setKind("paws");
    // The spaces at both ends must be missing from the observations and from the message.
    h->textField()->setPlainText(QStringLiteral("  Schnitt am Ballen "));
    QTest::mouseClick(h->urgencyButton("dringend"), Qt::LeftButton);
    QTest::mouseClick(h->saveButton(), Qt::LeftButton);
    settle();

    const auto obs = reports();
    ASSERT_EQ(obs.size(), 3u);
    const char* order[] = {"cleo", "aki", "bo"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(obs[i]["dogId"], order[i]);
        EXPECT_EQ(obs[i]["severity"], "problem");
        EXPECT_EQ(obs[i]["urgency"], "dringend");
        EXPECT_EQ(obs[i]["obsKind"], "paws");
        // The observation puts the kind's label before the trimmed text, while the message further
        // down has the text first and the label on a line of its own.
        EXPECT_EQ(obs[i]["text"], "Pfoten: Schnitt am Ballen");
        EXPECT_EQ(obs[i]["reportedBy"], me());
        EXPECT_EQ(obs[i]["reportedByName"], "Dora");
        EXPECT_EQ(obs[i]["date"], "2025-03-07");
        EXPECT_EQ(obs[i]["time"], "14:30");
        EXPECT_EQ(obs[i]["resolved"], false);
    }
    const auto msgs = messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0]["to"], "all");
    EXPECT_EQ(msgs[0]["from"], me());
    EXPECT_EQ(msgs[0]["fromName"], "Dora");
    // A message holds a single dogId, the first dog selected; the others are named only in its
    // text.
    EXPECT_EQ(msgs[0]["dogId"], "cleo");
    EXPECT_EQ(msgs[0]["text"], "🚨 Dringende Gesundheitsmeldung – Cleo, Aki, Bo\nSchnitt am Ballen\nPfoten");
    EXPECT_EQ(msgs[0]["readBy"], Doc::object());

    // The form starts again and says so; the screen stays.
    EXPECT_TRUE(h->selected().empty());
    EXPECT_TRUE(h->textField()->toPlainText().isEmpty());
    EXPECT_EQ(h->kind(), "lame");
    EXPECT_EQ(h->kindBox()->currentText(), QStringLiteral("Lahmheit"));
    EXPECT_EQ(h->urgency(), "normal");
    EXPECT_TRUE(h->urgencyButton("normal")->isChecked());
    EXPECT_FALSE(h->urgencyButton("dringend")->isChecked());
    EXPECT_EQ(h->successLabel()->text(), QStringLiteral("✓ Meldung gespeichert"));
    EXPECT_FALSE(h->errorLabel()->isVisible());
    EXPECT_TRUE(pushed.empty());
    // The urgent card and the list follow at once.
    auto* urgent = h->urgentBox()->findChild<QLabel*>(QStringLiteral("urgentTitle"));
    ASSERT_TRUE(urgent);
    // The title counts observations and not reports, so this one save for three dogs gives 3.
    EXPECT_EQ(urgent->text(), QStringLiteral("🚨 Dringende Gesundheitsmeldung (3)"));
    EXPECT_EQ(cardTitles(*h).size(), 3);
    EXPECT_TRUE(cardTitles(*h)[0].startsWith(QStringLiteral("🔴 ")));
    for (auto* card : h->recentBox()->findChildren<QFrame*>(QStringLiteral("reportCard"))) EXPECT_TRUE(card->property("redBorder").toBool());
}

TEST_F(HealthTest, AnImportantReportWritesNotesAndNoMessage) {
    signIn("guide", "Gustav");
    dog("aki", "Aki");
    auto h = report();
    h->toggleDog("aki", true);
    h->setUrgency("wichtig");
    // Nothing settles between the save and the checks, so the writes and the refilled list must be
    // there when _save() returns.
    h->_save();
    const auto obs = reports();
    ASSERT_EQ(obs.size(), 1u);
    EXPECT_EQ(obs[0]["severity"], "note");
    // Without a text the label stands alone, with no colon after it.
    EXPECT_EQ(obs[0]["text"], "Lahmheit");
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(h->urgentBox()->isVisible());
    EXPECT_EQ(cardTitles(*h), QStringList{"🟠 Aki  ·  wichtig"});
}

TEST_F(HealthTest, RecentReportsRankKeepOpenOnesAndDropOldResolvedOnes) {
    signIn("kennelmanager", "Kai");
    dog("aki", "Aki");
    auto h = report();
    EXPECT_EQ(h->recentBox()->findChild<QLabel*>(QStringLiteral("healthNone"))->text(), QStringLiteral("Keine aktuellen Meldungen."));
    // All these reports share one date and time and differ in their at stamp, which the patch sets
    // after the put. Age and order can so be told apart from the date the card prints.
    auto put = [this](const char* id, const char* urgency, bool resolved, const char* at) {
        repo().put("observations", id, Doc{{"dogId", "aki"}, {"text", "Appetit"}, {"urgency", urgency}, {"resolved", resolved},
                                           {"date", "2025-03-01"}, {"time", "08:00"}, {"reportedByName", "Ben"}});
        repo().patch("observations", id, Doc{{"at", at}});
    };
    put("old_open", "normal", false, "2025-01-07T08:00:00.000Z");     // two months back, still open
    put("old_done", "dringend", true, "2025-02-20T08:00:00.000Z");    // resolved 15 days back
    put("new_done", "wichtig", true, "2025-03-05T08:00:00.000Z");
    put("urgent", "dringend", false, "2025-03-06T08:00:00.000Z");
    settle();
    // Urgency ranks before the open state and the age: the resolved "wichtig" stands above the
    // open "normal" one. old_done is missing although it is urgent, because it was resolved too
    // long ago.
    EXPECT_EQ(cardTitles(*h), (QStringList{"🔴 Aki  ·  dringend", "🟠 Aki  ·  wichtig", "⚪ Aki  ·  normal"}));
    const auto cards = h->recentBox()->findChildren<QFrame*>(QStringLiteral("reportCard"));
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards[0]->property("redBorder").toBool());
    EXPECT_FALSE(cards[0]->property("dim").toBool());
    EXPECT_TRUE(cards[1]->property("dim").toBool());
    EXPECT_TRUE(cards[1]->graphicsEffect());
    // The body prints the date and time fields, 2025-03-01 08:00, although this report's at stamp
    // is from January.
    EXPECT_EQ(cards[2]->findChild<QLabel*>(QStringLiteral("reportBody"))->text(), QStringLiteral("2025-03-01 08:00 · 👤 Ben\nAppetit"));

    // The string made from i lives until the call to put ends, so its c_str() stays valid for the
    // writes.
    for (int i = 0; i < 20; ++i) put(("many" + std::to_string(i)).c_str(), "normal", false, "2025-03-02T08:00:00.000Z");
    settle();
    // All twenty new reports are open, so with the three above 23 would qualify; the list stops at
    // 15.
    EXPECT_EQ(cardTitles(*h).size(), 15);
    tests::saveScreenshot(h.get(), QStringLiteral("workplace_health_report"));
}

TEST_F(HealthTest, TheTextStopsAtSixHundredAndCancelClearsAndCloses) {
    signIn("guide", "Gustav");
    dog("aki", "Aki");
    auto h = report();
    h->textField()->setPlainText(QString(700, QLatin1Char('x')));
    EXPECT_EQ(h->textField()->toPlainText().size(), 600);
    h->toggleDog("aki", true);
    h->_save();
    ASSERT_EQ(reports().size(), 1u);
    // The limit holds for the typed text alone: the label and colon add 10 characters, which makes
    // 610.
    EXPECT_EQ(str(reports()[0], "text").size(), std::string("Lahmheit: ").size() + 600);

    // The save emptied the selection, so the dog has to be chosen again before there is something
    // to cancel.
    h->toggleDog("aki", true);
    h->textField()->setPlainText(QStringLiteral("hinkt"));
    QTest::mouseClick(h->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(h->selected().empty());
    EXPECT_TRUE(h->textField()->toPlainText().isEmpty());
    // The line from the earlier save must go as well, not just the inputs.
    EXPECT_FALSE(h->successLabel()->isVisible());
    EXPECT_EQ(reports().size(), 1u);
}
