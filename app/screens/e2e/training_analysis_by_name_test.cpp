// The run analysis as the other areas open it: by its registered name, from a
// handover line of a finished run and with a race's own document.
#include "core/cloud_settings.h"
#include "core/ui/theme.h"
#include "register_screens.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/handover/handover_screen.h"
#include "screens/training/training_analysis_screen.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Both tests read pages opened by registered name. The fixture replaces the page pusher, so an
// opened page lands in pushed instead of on a screen, and context stands in for the widget that
// asked for it.
struct AnalysisByName : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    QWidget context;

    AnalysisByName() {
        // No tile server: a map here asks nobody for tiles.
        CloudSettings none;
        none.tileBase.clear();
        CloudSettings::setCurrent(none);
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        // Nothing else takes over a pushed page, so the destructor has to delete each one. The
        // lambda captures this and must not outlive the fixture.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~AnalysisByName() override {
        // The pusher goes first, so nothing can reach pushed through it while the pages are being
        // deleted.
        setPagePusher({});
        for (auto* p : pushed) delete p;
        CloudSettings::setCurrent(CloudSettings());
    }

    // A null page, a page without a bar and a bar without a title give an empty string, so the
    // caller's comparison fails with a message instead of crashing.
    static QString barTitle(QWidget* page) {
        auto* bar = page ? page->findChild<QWidget*>(QStringLiteral("pageBar")) : nullptr;
        auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("pageTitle")) : nullptr;
        return label ? label->text() : QString();
    }
};

}  // namespace

TEST_F(AnalysisByName, HandoverLineOfADoneRunOpensItsAnalysis) {
    // The dog is saved first because its id goes into the run's dogIds.
    const std::string dog = repo->save(std::nullopt, Doc{{"name", "Aki"}});
    const std::string done = repo->add("trainings", Doc{{"status", "durchgeführt"}, {"date", "2025-03-08"}, {"teamName", "Blau"},
                                                        {"distKm", 18}, {"durationMin", 60}, {"dogIds", {dog}}});
    handover::HandoverLine line;
    line.target = "training";
    line.id = done;
    line.level = 1;
    screens::openHandoverTarget(&context, *repo, line);
    ASSERT_EQ(pushed.size(), 1u);
    auto* screen = pushed[0]->findChild<screens::TrainingAnalysisScreen*>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(pushed[0]->objectName(), "page_TrainingAnalysisScreen");
    // The page's own title with the run's day, not the caller's "Training".
    EXPECT_EQ(barTitle(pushed[0]), "Auswertung · 08.03.2025");
    auto* header = screen->findChild<QLabel*>(QStringLiteral("headerLine"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "Training · Blau");
    EXPECT_TRUE(screen->card(QStringLiteral("summaryCard")));
}

TEST_F(AnalysisByName, RaceDocumentWithResultRows) {
    Doc args{{"trainingId", ""},
             {"doc", {{"date", "2025-02-14"}, {"kind", "Rennen"}, {"teamName", "Finnmark 300"}, {"distKm", 12}, {"durationMin", 60}}},
             {"results", {{"Status", "Beendet"}, {"Platzierung", "4"}}},
             {"resultsTitle", "Ergebnis"}};
    // The race travels inside args as a document; nothing is stored in the repository for it.
    QWidget* page = screens::openPage(&context, "TrainingAnalysisScreen", *repo, args, "Rennen");
    ASSERT_TRUE(page);
    auto* screen = page->findChild<screens::TrainingAnalysisScreen*>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(barTitle(page), "Auswertung · 14.02.2025");
    QWidget* result = screen->card(QStringLiteral("resultCard"));
    ASSERT_TRUE(result);
    QStringList values;
    // The comparison below covers the order too: the values must appear in the order of the rows
    // in args.
    for (auto* l : result->findChildren<QLabel*>(QStringLiteral("resultValue"))) values << l->text();
    EXPECT_EQ(values, (QStringList{"Beendet", "4"}));
    EXPECT_FALSE(screen->card(QStringLiteral("dogKmCard")));

    // Embedded, the screen comes without a bar of its own.
    args["embedded"] = true;
    // Here the returned widget is itself the screen, which the cast checks, while the page opened
    // above only contains one. No pusher is involved, so the unique_ptr owns it.
    std::unique_ptr<QWidget> bare(screens::makePage("TrainingAnalysisScreen", *repo, args));
    EXPECT_TRUE(qobject_cast<screens::TrainingAnalysisScreen*>(bare.get()));
}
