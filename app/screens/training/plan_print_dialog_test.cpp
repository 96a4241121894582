/*
 * Drives the printing of plans from the choice dialog to the text of the saved PDF. Each test
 * starts showPlanPrint() on the fixture's window, clicks through the dialogs and waits for the
 * done flag before it checks the results. A fake messenger answers the file selector with a path
 * in a temporary directory, and the PDF is read back from there. The four trainings put in by the
 * fixture differ in status, kind and length, so that a test can tell which of them reach the
 * table.
 */
#include "screens/training/plan_print_dialog.h"

#include "core/platform.h"
#include "print/testing/pdf_probe.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/doc_json.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Wraps a task so that a test can poll for its end. The flag is written when the task completes,
// so it has to outlive the task.
QCoro::Task<> runTo(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// Monday 10.03.2025 is today; Wednesday 12.03. is the selected day.
struct PlanPrintTest : tests::TrainingScreensTest {
    tests::FakeMessenger messenger;
    QString saved = tests::tempDir(QStringLiteral("plan_print")) + QStringLiteral("/saved.pdf");
    bool done = false;

    PlanPrintTest() {
        setPlatformMessenger(&messenger);
        // The lambda reads saved when the call comes in, not when the answer is registered.
        messenger.answer(engine::kFileSelectorChannel, "saveFile", [this](const engine::Value&) { return engine::Value(saved.toStdString()); });
        addDogNamed("d1", "Aki");
        addDogNamed("d2", "Balu");
        addDogNamed("d3", "Cora");
        // A guest is stored in its own collection; the tour below lists it beside the three dogs
        // of the register.
        repo->put("guests", "g1", j(R"({"name":"Gastwuff"})"));
        // Four days, Friday 14.03. to Monday 17.03., so the tour begins in the selected week and
        // ends in the next one.
        repo->put("trainings", "tour", j(R"({"kind":"Tour","tourName":"Seenrunde","status":"geplant","date":"2025-03-14","dateEnd":"2025-03-17",
            "time":"09:00","dogIds":["d1","d2","d3","g1"],"plannedKm":42.5,"assignedNames":["Anna"]})"));
        // Already under way and without a "kind". The tests expect it in the week's table, but not
        // when only tours are asked for.
        repo->put("trainings", "run", j(R"({"status":"unterwegs","date":"2025-03-12","time":"07:00","teamName":"Stamm","dogIds":["d1"],"distKm":12})"));
        // Neither this closed training nor the next one without a status may be printed, although
        // both fall on the selected day.
        repo->put("trainings", "done", j(R"({"status":"durchgeführt","closed":true,"date":"2025-03-12","teamName":"Fertig"})"));
        repo->put("trainings", "nostatus", j(R"({"date":"2025-03-12","teamName":"Ohne Status"})"));
    }
    // The messenger is a member of this fixture; the global pointer to it must be cleared before
    // it is destroyed.
    ~PlanPrintTest() override { setPlatformMessenger(nullptr); }

    void addDogNamed(const char* id, const char* name) { repo->save(std::string(id), Doc{{"name", name}}); }

    PlanPrintDialog* open() {
        // Reset before the start, since the flag may still be set from an earlier run in the same
        // test.
        done = false;
        [[maybe_unused]] auto t = runTo(showPlanPrint(&window, repo.get(), QDate(2025, 3, 12), QDate(2025, 3, 10)), &done);
        return modal<PlanPrintDialog>();
    }
    // Waits up to 1500 ms for a visible output dialog and returns null when none appears. A test
    // that expects no dialog therefore spends the whole wait, which gives a late one time to show
    // up.
    ZelvDialog* outputDialog() {
        ZelvDialog* d = nullptr;
        tests::waitUntil([&] {
            d = window.findChild<ZelvDialog*>(QStringLiteral("outputPdfDialog"));
            return d && d->isVisible();
        }, std::chrono::milliseconds(1500));
        return d && d->isVisible() ? d : nullptr;
    }
    // Joins the text of all pages. A missing file gives an empty string, so a check for expected
    // text fails instead of crashing.
    QString savedText() {
        QFile f(saved);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QString all;
        for (const auto& p : tests::readPdf(f.readAll())) all += p.text;
        return all;
    }
};

}  // namespace

TEST_F(PlanPrintTest, CancelPrintsNothing) {
    PlanPrintDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), "Geplante Trainings und Touren drucken");
    EXPECT_EQ(d->period(), "week");
    EXPECT_EQ(d->kinds(), "both");
    EXPECT_FALSE(d->names());
    d->resize(420, 600);
    tests::saveScreenshot(d, "plan_print_dialog");
    d->cancelButton()->click();
    // Cancelling must also let the task finish, not leave it waiting.
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_EQ(outputDialog(), nullptr);
    // No call to the platform at all, so no file selector was opened either.
    EXPECT_TRUE(messenger.calls.empty());
}

TEST_F(PlanPrintTest, WeekPrintsAfterNextOnLandscapePages) {
    PlanPrintDialog* d = open();
    ASSERT_NE(d, nullptr);
    // The choice of output is not offered before "Weiter".
    EXPECT_EQ(outputDialog(), nullptr);
    d->nextButton()->click();
    ZelvDialog* out = outputDialog();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->titleLabel()->toolTip(), "Trainingsplan 2025-03-10");
    out->findChild<QPushButton*>(QStringLiteral("pdfButton"))->click();
    // The file is read only after the task has ended, when the output step is complete.
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    ASSERT_EQ(messenger.calls.size(), 1u);
    // The title "Trainingsplan 2025-03-10" serves as the file name, with its space turned into an
    // underscore.
    EXPECT_EQ(messenger.calls[0].args["suggestedName"], "Trainingsplan_2025-03-10.pdf");

    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    const auto pages = tests::readPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // The long side of A4 in points: 297 mm / 25.4 * 72 = 841.89. As the width, it shows that the
    // page is landscape.
    EXPECT_NEAR(pages[0].size.width(), 841.89, 0.01);
    const QString& t = pages[0].text;
    // Start and end of the tour are looked up as two texts, so a line break between them in the
    // cell does not matter.
    for (const char* want : {"Trainingsplan", "10.03.2025 – 16.03.2025 · Trainings und Touren", "Vurizaz / Tour", "Geplante km",
                             "Zuständig", "12.03.2025", "07:00", "Stamm", "12,0 km", "14.03.2025 –", "17.03.2025", "Seenrunde", "42,5 km", "Anna"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want << "\n" << t.toStdString();
    // The closed training, the one without a status and, because names are off, a dog's name.
    for (const char* gone : {"Fertig", "Ohne Status", "Aki"}) EXPECT_FALSE(t.contains(QString::fromUtf8(gone))) << gone;
    // Three kennel dogs and a guest count as 4 with names off.
    const tests::PdfWord* four = tests::findWord(pages[0], QStringLiteral("4"));
    ASSERT_NE(four, nullptr);
    const tests::PdfWord* seen = tests::findWord(pages[0], QStringLiteral("Seenrunde"));
    ASSERT_NE(seen, nullptr);
    // The same height on the page ties the 4 to the tour's row; a 4 elsewhere in the table would
    // not do.
    EXPECT_NEAR(four->box.center().y(), seen->box.center().y(), 3);
    // Saves a picture of the page for viewing; nothing is checked against it.
    tests::renderPdfPage(pdf, 0, 96).save(tests::binaryPath(QStringLiteral("screenshots/plan_list_pdf.png")));
}

TEST_F(PlanPrintTest, DayToursOnlyWithNamesAndEmptyPeriods) {
    PlanPrintDialog* d = open();
    ASSERT_NE(d, nullptr);
    d->periodButton("day")->click();
    d->kindButton("Tour")->click();
    d->namesSwitch()->setChecked(true);
    // The selected Wednesday is both the first and the last day.
    EXPECT_EQ(d->days(), std::make_pair(QDate(2025, 3, 12), QDate(2025, 3, 12)));
    d->nextButton()->click();
    // Wednesday holds only the running training: nothing of the kind "Tour".
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    EXPECT_EQ(outputDialog(), nullptr);
    EXPECT_EQ(toastText(), "Im gewählten Zeitraum ist nichts geplant.");

    // Friday to Monday: the tour is printed for each of its days, with names.
    for (int day : {14, 15, 16, 17}) {
        SCOPED_TRACE(day);
        // Calls and file of the previous round are cleared, so an old PDF cannot satisfy the
        // checks of this day.
        messenger.calls.clear();
        QFile::remove(saved);
        done = false;
        // The week start has to fit the day: 14 to 16 March belong to the week from Monday the
        // 10th, while the 17th is itself a Monday.
        [[maybe_unused]] auto t = runTo(showPlanPrint(&window, repo.get(), QDate(2025, 3, day), QDate(2025, 3, day < 17 ? 10 : 17)), &done);
        PlanPrintDialog* dd = modal<PlanPrintDialog>();
        ASSERT_NE(dd, nullptr);
        dd->periodButton("day")->click();
        dd->kindButton("Tour")->click();
        dd->namesSwitch()->setChecked(true);
        dd->nextButton()->click();
        ZelvDialog* out = outputDialog();
        ASSERT_NE(out, nullptr);
        out->findChild<QPushButton*>(QStringLiteral("pdfButton"))->click();
        ASSERT_TRUE(tests::waitUntil([&] { return done; }));
        const QString text = savedText();
        EXPECT_TRUE(text.contains(QStringLiteral("%1.03.2025 · nur Touren").arg(day))) << text.toStdString();
        // The comma after "Cora" shows that another name follows; the guest is looked up
        // separately because it may stand on the next line.
        for (const char* name : {"Aki, Balu, Cora,", "Gastwuff"}) EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    }
}

TEST_F(PlanPrintTest, FreeRangeTakesEffectOnlyWhenPicked) {
    PlanPrintDialog* d = open();
    ASSERT_NE(d, nullptr);
    // Starts from "day" rather than the default "week", so that the checks below can tell a kept
    // period from a reset one.
    d->periodButton("day")->click();
    d->periodButton("custom")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return d->rangeDialog() && d->rangeDialog()->isVisible(); }));
    DateRangeDialog* range = d->rangeDialog();
    // Preset with the week; limited to 2020 … 2100.
    EXPECT_EQ(range->range(), std::make_pair(QDate(2025, 3, 10), QDate(2025, 3, 16)));
    EXPECT_EQ(range->fromCalendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(range->toCalendar()->maximumDate(), QDate(2100, 1, 1));
    // Still "day" while the picker is open, and after it was cancelled.
    EXPECT_EQ(d->period(), "day");
    // The click had checked the button, but the mark goes back while no range is picked.
    EXPECT_FALSE(d->periodButton("custom")->isChecked());
    range->cancelButton()->click();
    // The pointer turns null only when the picker is deleted, so this waits for more than its
    // being hidden.
    ASSERT_TRUE(tests::waitUntil([&] { return !d->rangeDialog(); }));
    EXPECT_EQ(d->period(), "day");
    EXPECT_TRUE(d->periodButton("day")->isChecked());
    EXPECT_FALSE(d->customRange());

    d->periodButton("custom")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return d->rangeDialog() && d->rangeDialog()->isVisible(); }));
    // Moving the first day to 17.03. already lifts the last day from 16.03. to 17.03. through the
    // minimum; the next line sets the same day explicitly.
    d->rangeDialog()->fromCalendar()->setSelectedDate(QDate(2025, 3, 17));
    d->rangeDialog()->toCalendar()->setSelectedDate(QDate(2025, 3, 17));
    d->rangeDialog()->okButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !d->rangeDialog(); }));
    EXPECT_EQ(d->period(), "custom");
    EXPECT_TRUE(d->periodButton("custom")->isChecked());
    EXPECT_EQ(d->days(), std::make_pair(QDate(2025, 3, 17), QDate(2025, 3, 17)));
    // Back to the week and to the range again: the picker starts from the range chosen before.
    d->periodButton("week")->click();
    // A stored free range must not affect the other periods.
    EXPECT_EQ(d->days(), std::make_pair(QDate(2025, 3, 10), QDate(2025, 3, 16)));
    d->periodButton("custom")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return d->rangeDialog() && d->rangeDialog()->isVisible(); }));
    EXPECT_EQ(d->rangeDialog()->range(), std::make_pair(QDate(2025, 3, 17), QDate(2025, 3, 17)));
    // Accepted unchanged: the preset range counts as picked, and "custom" is in force again.
    d->rangeDialog()->okButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !d->rangeDialog(); }));
    d->nextButton()->click();
    ZelvDialog* out = outputDialog();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->titleLabel()->toolTip(), "Trainingsplan 2025-03-17");
    out->findChild<QPushButton*>(QStringLiteral("pdfButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    // The 17th lies outside the selected week and is the tour's last day, so a filled table shows
    // that the free range reached the search for entries.
    EXPECT_TRUE(savedText().contains(QStringLiteral("17.03.2025 · Trainings und Touren")));
}
