/*
 * Checks the warning card against a real repository filled by the fixture. One test walks through
 * the card's states, from no card over the all-clear to red, amber and plain information, and ends
 * with a screenshot. The other adds up what a dog ran today under per-dog overrides, other days,
 * unfinished runs and a changed unit. Both treat 10 March 2025 as today, so the dates in the runs
 * matter.
 */
#include "screens/training/lineup_warn.h"

#include "core/ui/colors.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct LineupWarnTest : tests::TrainingScreensTest {
    // A done run of `date` with the dogs and an optional per-dog override.
    void run(const char* date, double km, std::vector<std::string> dogs, Doc dogKm = Doc::object(),
             const char* status = "durchgeführt") {
        Doc t = Doc{{"status", status}, {"date", date}, {"distKm", km}, {"dogKm", dogKm}};
        t["dogIds"] = dogs;
        repo->add("trainings", t);
    }
    // The card lives just for this call, so the lines reflect the repository and the unit setting
    // at that moment.
    QStringList lines(const std::vector<std::string>& ids, bool skip = false) {
        return LineupWarnings(*repo, ids, skip).lines();
    }
};

}  // namespace

TEST_F(LineupWarnTest, WhoGetsACardAndHowItIsTinted) {
    const std::string ok = addDog(R"({"name":"Alf"})");
    const std::string senior = addDog(R"({"name":"Opa","status":"Senior","needsVet":true})");
    const std::string cough = addDog(R"({"name":"Bo"})");
    repo->add("observations", Doc{{"dogId", cough}, {"text", "Husten"}, {"resolved", false}});
    const std::string guest = repo->add("guests", Doc{{"name", "Rex"}, {"owner", "Berger"}});

    EXPECT_FALSE(LineupWarnings(*repo, {guest, "nope", ""}, false).shown()) << "only guests or unknown ids: no card";

    // A registered dog without warnings still gets a card. It has the title and the all-clear
    // label but no lines, so shown() is true while lines() is empty.
    LineupWarnings clear(*repo, {ok, guest}, false);
    ASSERT_TRUE(clear.shown());
    EXPECT_TRUE(clear.lines().isEmpty());
    EXPECT_EQ(clear.findChild<QLabel*>(QStringLiteral("warnTitle"))->text(), QStringLiteral("⚠️ Einsatzwarnungen"));
    auto* allOk = clear.findChild<QLabel*>(QStringLiteral("warnAllOk"));
    ASSERT_TRUE(allOk);
    EXPECT_EQ(allOk->text(), QStringLiteral("🟢 Keine Warnungen – alle einsatzbereit"));
    EXPECT_TRUE(allOk->styleSheet().contains(ZelvColors::light().muted.name()));
    EXPECT_EQ(clear.background(), ZelvColors::light().surface);

    // Lines of all dogs by level; a dog named twice gives its lines once.
    LineupWarnings red(*repo, {cough, senior, ok, senior}, false);
    EXPECT_EQ(red.lines(), (QStringList{QStringLiteral("🔴 Opa – Nicht aktiv (Senior)"), QStringLiteral("🔴 Opa – Tierarztbesuch nötig"),
                                        QStringLiteral("🟡 Bo – Beobachtung: Husten (10.03.2025)")}));
    EXPECT_EQ(red.topLevel(), 3);
    EXPECT_EQ(red.background().rgb(), QColor::fromRgba(0xFFE0715A).rgb());
    EXPECT_NEAR(red.background().alphaF(), 0.12, 0.005);

    LineupWarnings yellow(*repo, {cough}, false);
    EXPECT_EQ(yellow.background().rgb(), QColor::fromRgba(0xFFE8A33D).rgb());
    EXPECT_NEAR(yellow.background().alphaF(), 0.12, 0.005);

    // Information only (ran today) keeps the plain card.
    run("2025-03-10", 5, {ok});
    // This line carries the same yellow circle as Bo's cough, yet it ranks as level 1 and leaves
    // the card untinted, while the cough is level 2 and turns it amber.
    LineupWarnings info(*repo, {ok}, false);
    EXPECT_EQ(info.lines(), (QStringList{QStringLiteral("🟡 Alf – heute schon gelaufen (5,0 km)")}));
    EXPECT_EQ(info.topLevel(), 1);
    EXPECT_EQ(info.background(), ZelvColors::light().surface);

    // Created on the heap because WA_DeleteOnClose makes close() delete it, together with the
    // three cards inside.
    auto* frame = new QWidget;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(frame);
    col->addWidget(new LineupWarnings(*repo, {cough, senior}, false, frame));
    col->addWidget(new LineupWarnings(*repo, {cough, ok}, false, frame));
    col->addWidget(new LineupWarnings(*repo, {guest, addDog(R"({"name":"Cira"})")}, false, frame));
    frame->resize(440, frame->sizeHint().height());
    frame->show();
    tests::saveScreenshot(frame, QStringLiteral("lineup_warnings"));
    frame->close();
}

TEST_F(LineupWarnTest, TodaysKilometres) {
    const std::string a = addDog(R"({"name":"Alf"})");
    const std::string b = addDog(R"({"name":"Bo"})");
    const std::string c = addDog(R"({"name":"Cleo"})");
    // An override beats the run's distance. Alf has none here and gets 6.5, then 3 instead of 20
    // from the next run, 9.5 in total. Bo's 0 takes him out. Cleo gets 6.5 here and nothing from
    // the next run, whose text "0,0" counts as zero.
    run("2025-03-10", 6.5, {a, b, c}, Doc{{b, 0}});
    run("2025-03-10", 20, {a, c}, Doc{{a, 3}, {c, "0,0"}});
    run("2025-03-09", 30, {a, b, c});                           // yesterday
    run("2025-03-10", 40, {a, b, c}, Doc::object(), "unterwegs");  // still out
    const QString ran = QStringLiteral("🟡 Alf – heute schon gelaufen (9,5 km)");
    EXPECT_EQ(lines({a}), QStringList{ran});
    EXPECT_TRUE(lines({b}).isEmpty()) << "taken out of its only run today";
    EXPECT_EQ(lines({c}), QStringList{QStringLiteral("🟡 Cleo – heute schon gelaufen (6,5 km)")});
    EXPECT_TRUE(lines({a}, true).isEmpty()) << "skipTodayKm";
    // Kilometres stay the stored unit and are converted when the line is written: 9.5 km times
    // 0.621 gives 5.9 mi.
    AppSettings::instance().setUnits("us");
    EXPECT_EQ(lines({a}), QStringList{QStringLiteral("🟡 Alf – heute schon gelaufen (5,9 mi)")});
}
