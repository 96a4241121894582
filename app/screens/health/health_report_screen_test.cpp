/*
 * Tests the report page from its default period to the finished PDF, using a repository in a
 * temporary folder, a pinned clock and a fake messenger for the save request. The fixture stores
 * only the dog with its weights; tests that need a full report call fill() before they create the
 * page, because the page reads the data when it is built. Results are read from widgets by object
 * name and, for printing, from the text of the saved file. Dialogs and saving run asynchronously,
 * so each step that depends on them waits first.
 */
#include "screens/health/health_report_screen.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "print/testing/pdf_probe.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"
#include "testing/qstring_print.h"

#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>


using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Waits for a named dialog below the context to become visible. The lookup is repeated on each
// check because the dialog may not exist yet at the first; the result is null if none was found.
template <class T>
T* reportDialog(QWidget* context, const char* name) {
    T* found = nullptr;
    tests::waitUntil([&] {
        found = context->findChild<T*>(QString::fromUtf8(name));
        return found && found->isVisible();
    });
    return found;
}

// The order of the members matters: they are destroyed from the bottom up, so the repository goes
// before the store it points to, and the messenger outlives the window.
struct ReportScreen : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("health_report_screen"));
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    tests::FakeMessenger messenger;
    QWidget window;
    std::string dogId;

    // Today is pinned to 15 March 2025, which makes the default period 15 March 2024 to 15 March
    // 2025. The membership name is set because the report prints it as its author.
    ReportScreen() {
        AppSettings::instance().resetForTests();
        pinNow(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
        setPlatformMessenger(&messenger);
        messenger.answer(engine::kFileSelectorChannel, "saveFile",
                         [this](const engine::Value&) { return engine::Value((dir + "/saved.pdf").toStdString()); });
        store = LocalStore::open("k1", "u1", dir);
        Membership m;
        m.role = Role::vet;
        m.active = true;
        m.name = "Dr. Weiß";
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "vet@example.org");
        repo->start();
        [[maybe_unused]] auto stopped = repo->stop();
        dogId = repo->save(std::nullopt, j(R"({"name":"Luna","gender":"Hündin","breed":"Alaskan Husky","birth":"2019-05-04",
            "chip":"276098100012345","weight":24.5,"allergies":"Huhn","status":"Aktiv",
            "weightLog":[{"id":"w1","date":"2024-06-01","value":23.8},{"id":"w2","date":"2024-11-20","value":24.5},
                         {"id":"w3","date":"2025-02-10","value":24.2}]})"));
        window.resize(480, 900);
        window.show();
    }
    // Resets the global messenger, clock and settings before the members go, so no pointer to the
    // fake messenger is left behind for the next test.
    ~ReportScreen() override {
        setPlatformMessenger(nullptr);
        pinNow(std::nullopt);
        AppSettings::instance().resetForTests();
    }

    // Adds at least one entry for every section of the report, so that with the default period the
    // sections made of tables all have rows.
    void fill() {
        // Takes the document by value because it adds the dog id to it before storing.
        auto add = [this](Doc d) {
            d["dogId"] = dogId;
            repo->add("care", d);
        };
        add(j(R"({"type":"Medikament","medCategory":"Schmerzmittel","date":"2024-11-21","endDate":"2024-11-28","recurrence":"daily","dose":"1 Tbl.","note":"nach dem Futter"})"));
        // Starts before both periods used in the tests and has no end date, so it counts as still
        // running and must be listed.
        add(j(R"({"type":"Medikament","medCategory":"Sonstige","medName":"Gelenkpulver","date":"2024-01-10","recurrence":"daily","dose":"1 Messl."})"));
        add(j(R"({"type":"Impfung","date":"2024-09-12","note":"SHPPi + L4"})"));
        add(j(R"({"type":"Wurmkur","date":"2025-01-08","note":"Milbemax"})"));
        add(j(R"({"type":"Verletzung","date":"2024-11-20","note":"Schnitt Ballen hinten links"})"));
        add(j(R"({"type":"Tierarzt","date":"2024-11-21","note":"Wundversorgung"})"));
        add(j(R"({"type":"Läufigkeit","date":"2024-10-02"})"));
        add(j(R"({"type":"Krallen","date":"2025-02-01","note":"gekürzt"})"));
        // The repository stamps "at" with the time of writing.
        pinNow(QDateTime(QDate(2025, 1, 20), QTime(9, 30)));
        Doc obs{{"dogId", dogId}, {"text", "Husten nach dem Lauf"}, {"resolved", true}, {"resolvedAt", "2025-01-24T12:00:00.000Z"}};
        repo->add("observations", obs);
        // Back to the day of the fixture; otherwise a page created later would take its default
        // period and its creation date from January.
        pinNow(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
        // A vet visit can also come from a contact's log. There the dog id stands in the log
        // entry, not in the contact.
        Doc contact{{"name", "Tierarztpraxis am Wald"},
                    {"log", Doc::array({Doc{{"id", "l1"}, {"date", "2024-12-03"}, {"type", "Tierarzt"}, {"dogId", dogId}, {"note", "Nachkontrolle Ballen"}}})}};
        repo->add("contacts", contact);
        // Twelve weekly runs from 2024-11-01 to 2025-01-17, since 11 times 7 is 77 days. At 12.5
        // km each they add up to 150 km, and all lie inside both the default and the printed
        // period.
        for (int i = 0; i < 12; ++i) {
            Doc t{{"status", "durchgeführt"}, {"date", QDate(2024, 11, 1).addDays(i * 7).toString(Qt::ISODate).toStdString()},
                  {"distKm", 12.5}, {"dogIds", Doc::array({dogId})}};
            repo->add("trainings", t);
        }
    }
};

}  // namespace

// The default period is worked out when the page is created, so the second page, made after the
// clock was moved, gets a different one from the first.
TEST_F(ReportScreen, StartsWithTheLastYear) {
    HealthReportScreen screen(*repo, dogId, &window);
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("fromButton"))->text(), QStringLiteral("Von: 15.03.2024"));
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("toButton"))->text(), QStringLiteral("Bis: 15.03.2025"));

    pinNow(QDateTime(QDate(2024, 2, 29), QTime(10, 0)));
    HealthReportScreen leap(*repo, dogId, &window);
    // 2023 has no 29 February, so the start moves on to 1 March.
    EXPECT_EQ(leap.from(), "2023-03-01");
    EXPECT_EQ(leap.findChild<QPushButton*>(QStringLiteral("fromButton"))->text(), QStringLiteral("Von: 01.03.2023"));
    EXPECT_EQ(leap.findChild<QPushButton*>(QStringLiteral("toButton"))->text(), QStringLiteral("Bis: 29.02.2024"));
}

TEST_F(ReportScreen, ShowsTheReport) {
    fill();
    HealthReportScreen screen(*repo, dogId, &window);
    screen.resize(480, 1800);
    screen.show();
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("📄 Gesundheitsbericht"));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("reportTitle"))->text(), QStringLiteral("Gesundheitsbericht: Luna"));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("reportSubtitle"))->text(),
              QStringLiteral("Zeitraum: 15.03.2024 – 15.03.2025 · Erstellt: 15.03.2025 von Dr. Weiß"));
    QStringList sectionTitles;
    for (auto* l : screen.findChildren<QLabel*>(QStringLiteral("sectionTitle"))) sectionTitles << l->text();
    // The first title heads the dog's master data, which is not one of the sections but uses the
    // same object name. The other eight are the sections in report order.
    EXPECT_EQ(sectionTitles, (QStringList{"Stammdaten", "Gewicht", "Medikamente", "Impfungen und Wurmkuren", "Verletzungen und Beobachtungen",
                                          "Tierarztbesuche", "Läufigkeit", "Weitere Pflege", "Training"}));
    QStringList facts;
    for (auto* l : screen.findChild<QWidget*>(QStringLiteral("reportFacts"))->findChildren<QLabel*>()) facts << l->text();
    EXPECT_TRUE(facts.contains(QStringLiteral("–")));  // no health notes
    QStringList sectionTexts;
    for (auto* l : screen.findChildren<QLabel*>(QStringLiteral("sectionText"))) sectionTexts << l->text();
    // Only sections without a table have this label. Six of the eight have rows and show tables,
    // which leaves the heat date and the training total.
    EXPECT_EQ(sectionTexts, (QStringList{"02.10.2024", "12 Läufe · 150,0 km"}));
    tests::saveScreenshot(&screen, QStringLiteral("health_report_screen"));

    // A start after the end is taken as it is.
    screen.setPeriod("2025-03-01", "2024-03-01");
    // The list is filled by appending, so the texts of the first period must go before it is used
    // again.
    sectionTexts.clear();
    for (auto* l : screen.findChildren<QLabel*>(QStringLiteral("sectionText"))) sectionTexts << l->text();
    // No entry fits a period that ends before it starts, so all eight sections fall back to text.
    // Seven show a dash, while training still gives its total as zero.
    EXPECT_EQ(sectionTexts, (QStringList{"–", "–", "–", "–", "–", "–", "–", "0 Läufe · 0,0 km"}));
}

TEST_F(ReportScreen, PickingAnEndOfThePeriod) {
    HealthReportScreen screen(*repo, dogId, &window);
    screen.findChild<QPushButton*>(QStringLiteral("fromButton"))->click();
    auto* d = reportDialog<ZelvDialog>(&window, "datePickDialog");
    ASSERT_TRUE(d);
    auto* calendar = d->findChild<QCalendarWidget*>();
    // The calendar opens on the current start of the period, not on today.
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 15));
    EXPECT_EQ(calendar->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    // A different day is selected before cancelling to show that the choice is dropped.
    calendar->setSelectedDate(QDate(2024, 1, 1));
    d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    // Both pickers use the same dialog name, so the first must be gone before the second opens, or
    // the next lookup could return the old one.
    ASSERT_TRUE(tests::waitUntil([&] { return !window.findChild<ZelvDialog*>(QStringLiteral("datePickDialog")); }));
    EXPECT_EQ(screen.from(), "2024-03-15");

    screen.findChild<QPushButton*>(QStringLiteral("toButton"))->click();
    d = reportDialog<ZelvDialog>(&window, "datePickDialog");
    ASSERT_TRUE(d);
    d->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 12, 31));
    d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // The page takes the new day only when pick() resumes after the dialog has closed, so the test
    // waits for the value and not for the dialog.
    ASSERT_TRUE(tests::waitUntil([&] { return screen.to() == "2024-12-31"; }));
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("toButton"))->text(), QStringLiteral("Bis: 31.12.2024"));
}

// Follows a changed period all the way into the file, to show that printing uses the period on the
// page and not the default.
TEST_F(ReportScreen, PrintsTheChangedPeriodAsPdf) {
    fill();
    HealthReportScreen screen(*repo, dogId, &window);
    screen.setPeriod("2024-06-01", "2025-02-28");
    screen.findChild<QPushButton*>(QStringLiteral("printButton"))->click();
    auto* d = reportDialog<ZelvDialog>(&window, "outputPdfDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->toolTip(), QStringLiteral("Gesundheitsbericht: Luna"));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return QFile::exists(dir + "/saved.pdf"); }));
    ASSERT_EQ(messenger.calls.size(), 1u);
    // The file name comes from the report title, with the colon and space reduced to one
    // underscore.
    EXPECT_EQ(messenger.calls[0].args["suggestedName"], "Gesundheitsbericht_Luna.pdf");
    QFile saved(dir + "/saved.pdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray pdf = saved.readAll();
    const auto pages = tests::readPdf(pdf);
    ASSERT_GE(pages.size(), 1u);
    QString all;
    // The text of all pages is joined because an entry may land on any of them; the test does not
    // fix the number of pages.
    for (const auto& p : pages) all += p.text;
    // Besides the period, the list covers the medication without an end, one that is finished, the
    // day the observation was resolved, the contact from the visit log and the training total.
    for (const char* want : {"Gesundheitsbericht: Luna", "Zeitraum: 01.06.2024 – 28.02.2025", "Stammdaten", "Gelenkpulver",
                             "Schmerzmittel", "abgeschlossen", "24.01.2025", "Husten nach dem Lauf", "Tierarztpraxis am Wald", "12 Läufe · 150,0 km",
                             "Kein Ersatz für eine tierärztliche Diagnose."})
        EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
    const QImage page = tests::renderPdfPage(pdf, 0, 110);
    ASSERT_FALSE(page.isNull());
    // The image is kept for looking at; the test only requires that the page can be rendered.
    page.save(tests::binaryPath(QStringLiteral("screenshots/health_report_pdf.png")));
}
