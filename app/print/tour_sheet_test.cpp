/*
 * Checks the duration rules, the exact text of several plans, and the PDF's layout and page flow.
 * The TourSheet fixture fills a local repository with dogs, a guest and equipment, and tour()
 * returns a fresh plan that refers to those ids and also holds entries that do not resolve. Tests
 * change copies of that plan to switch off one part at a time. The text form is compared in full,
 * while the PDF is read back through tests::readPdf and searched for words and positions.
 */
#include "print/tour_sheet.h"

#include "core/settings.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "print/testing/pdf_probe.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvori;
using namespace zelvori::print;

namespace {

using zelvori::tests::j;

// repo holds a plain pointer to the store, so store is declared first and outlives it when the
// members are destroyed in reverse order.
struct TourSheet : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("toursheet"));
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;

    TourSheet() {
        // The settings are shared by the whole process, so they are reset before and after each
        // test to keep one test from affecting the next.
        AppSettings::instance().resetForTests();
        store = LocalStore::open("k1", "u1", dir);
        Membership m;
        m.role = Role::admin;
        m.active = true;
        m.name = "Anna";
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        [[maybe_unused]] auto t = repo->stop();
        repo->save(std::string("d1"), j(R"({"name":"Aki","leader":true})"));
        repo->save(std::string("d2"), j(R"({"name":"Balu"})"));
        repo->save(std::string("d3"), j(R"({"name":"Cora"})"));
        // g2 is known only here and g1 only in the plan's own guest list, so one lineup covers
        // both ways dogName finds a name.
        repo->put("guests", "g2", j(R"({"name":"Wuffi"})"));
        repo->put("equipment", "s1", j(R"({"type":"trailer","name":"Hänger"})"));
    }
    ~TourSheet() override {
        // Ends the repository while its store is still open and before the settings are reset.
        repo.reset();
        AppSettings::instance().resetForTests();
    }

    // Three guides: Anna leads the own team, Bert takes a guest unit, the
    // third has no name and an own unit; one unit belongs to nobody on the plan.
    static Doc tour() {
        // The guest "kaputt" is not an object and must be skipped; the equipment id "gone" is
        // unknown and must show as "?". The dogs add up to 7: two in the own team, then two, one
        // and two in the units.
        return j(R"({"kind":"Tour","tourName":"Seenrunde Süd","tourType":"Mehrtagestour","date":"2025-03-12","dateEnd":"2025-03-14",
          "time":"09:00","timeEnd":"16:00","assignedTo":["u1","u2","u3"],"assignedNames":["Anna","Bert",""],"teamGuide":"u1",
          "teamId":"t1","teamName":"Stamm","teamDogIds":["d1","d2"],
          "slots":{"leaderL":"d1","leaderR":"d2","swingL":"","swingR":"","team":[],"wheelL":"","wheelR":""},
          "guests":[{"id":"g1","name":"Gastwuff","owner":"Berg"},"kaputt"],"equipIds":["s1","gone"],"note":"Treffpunkt Hof",
          "gespanne":[
            {"id":"10","type":"guest","guideUid":"u2","label":"Familie Berg","teamName":"Gäste-Vurizaz","equipIds":["s1"],"info":"Erstes Mal",
             "dogIds":["g1","g2"],"slots":{"leaderL":"g1","leaderR":"g2","swingL":"","swingR":"","team":[],"wheelL":"","wheelR":""}},
            {"id":"11","type":"own","guideUid":"u3","label":"","teamName":"Reserve","dogIds":["d3"],
             "slots":{"leaderL":"d3","leaderR":"","swingL":"","swingR":"","team":[],"wheelL":"","wheelR":""}},
            {"id":"12","type":"guest","guideUid":"u9","label":"Fremd","dogIds":["x1","x2"]}]})");
    }
};

}  // namespace

TEST(TourDuration, DatesWinOverTimes) {
    struct Case { const char* what; const char* plan; const char* text; };
    // The first case has an end time before its start time, so only the dates can give its text.
    // From 27 February to 2 March 2025 is 3 days, plus 1 makes 4. "9:5" to "10:00" is 600 - 545 =
    // 55 minutes.
    const Case cases[] = {
        {"12th to 14th, with times", R"({"date":"2025-03-12","dateEnd":"2025-03-14","time":"09:00","timeEnd":"08:00"})", "3 Tage"},
        {"over a month end", R"({"date":"2025-02-27","dateEnd":"2025-03-02"})", "4 Tage"},
        {"same day: the times", R"({"date":"2025-03-12","dateEnd":"2025-03-12","time":"09:00","timeEnd":"11:30"})", "2 h 30 min"},
        {"whole hours", R"({"time":"09:00","timeEnd":"11:00"})", "2 h"},
        {"under an hour", R"({"time":"09:00","timeEnd":"09:45"})", "0 h 45 min"},
        {"end before date: the times", R"({"date":"2025-03-12","dateEnd":"2025-03-10","time":"9:5","timeEnd":"10:00"})", "0 h 55 min"},
        {"end equal to start", R"({"time":"09:00","timeEnd":"09:00"})", ""},
        {"end before start", R"({"time":"10:00","timeEnd":"09:00"})", ""},
        {"no colon", R"({"time":"0900","timeEnd":"11:00"})", ""},
        {"second colon", R"({"time":"09:00:00","timeEnd":"11:00"})", ""},
        {"not a number", R"({"time":"9:xx","timeEnd":"11:00"})", ""},
        {"nothing", R"({})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tourDurationText(j(c.plan)), QString::fromUtf8(c.text));
    }
}

TEST_F(TourSheet, TextOfPlans) {
    // Without guides there is no block to hold the own team or the units, though the summary still
    // counts all 7 dogs.
    Doc noGuides = tour();
    noGuides["assignedTo"] = Doc::array();
    noGuides["teamGuide"] = "";
    // Both the team id and the own dogs have to go, because either one keeps the own team's block.
    // The summary then falls from 7 dogs to 5, and Bert, now named as lead, gets no own team
    // either.
    Doc leadWithoutTeam = tour();
    leadWithoutTeam["teamId"] = "";
    leadWithoutTeam["teamDogIds"] = Doc::array();
    leadWithoutTeam["dogIds"] = Doc::array();
    leadWithoutTeam["teamGuide"] = "u2";
    // The empty slots give no lineup rows, so the empty line written in their place is trimmed and
    // the text ends with the team's name. A plan without units gets no summary line.
    Doc emptyLineup = j(R"({"kind":"Tour","tourType":"Tagestour","date":"2025-03-12","assignedTo":["u1"],"assignedNames":["Anna"],
                           "teamId":"t1","teamName":"Leer","slots":{}})");
    struct Case { const char* what; Doc plan; const char* text; };
    // The expected texts have no line break at the end because the result is trimmed. The bare
    // plan shows that the title is the one line that needs no data.
    const Case cases[] = {
        {"full tour", tour(),
         "*Seenrunde Süd*\n12.03.2025 – 14.03.2025 · 09:00–16:00\nDauer: 3 Tage\nGuide: Anna, Bert\n"
         "3 Guides, 2 Gäste-Vurizaze, 7 Hunde\nAusrüstung: Hänger, ?\nNotiz: Treffpunkt Hof\n"
         "\n*Guide: Anna*\nEigenes Team: Stamm\n  Leader: Aki, Balu\n"
         "\n*Guide: Bert*\nGäste-Vurizaz: Familie Berg\n  Ausrüstung: Hänger\n  Info: Erstes Mal\n  Leader: Gastwuff (Leihhund), Wuffi 🎫\n"
         "\n*Guide: *\nEigenes Team: Reserve\n  Leader: Cora"},
        {"no guides: no blocks, units still counted", noGuides,
         "*Seenrunde Süd*\n12.03.2025 – 14.03.2025 · 09:00–16:00\nDauer: 3 Tage\n"
         "0 Guides, 2 Gäste-Vurizaze, 7 Hunde\nAusrüstung: Hänger, ?\nNotiz: Treffpunkt Hof"},
        {"lead guide without own team", leadWithoutTeam,
         "*Seenrunde Süd*\n12.03.2025 – 14.03.2025 · 09:00–16:00\nDauer: 3 Tage\nGuide: Anna, Bert\n"
         "3 Guides, 2 Gäste-Vurizaze, 5 Hunde\nAusrüstung: Hänger, ?\nNotiz: Treffpunkt Hof\n"
         "\n*Guide: Anna*\n"
         "\n*Guide: Bert*\nGäste-Vurizaz: Familie Berg\n  Ausrüstung: Hänger\n  Info: Erstes Mal\n  Leader: Gastwuff (Leihhund), Wuffi 🎫\n"
         "\n*Guide: *\nEigenes Team: Reserve\n  Leader: Cora"},
        {"named by type, an own team without dogs ends the text", emptyLineup,
         "*Tagestour*\n12.03.2025\nGuide: Anna\n\n*Guide: Anna*\nEigenes Team: Leer"},
        {"bare plan", j(R"({})"), "*Tour*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buildTourSheetText(*repo, c.plan).toStdString(), std::string(c.text));
    }
}

TEST_F(TourSheet, PdfPageBoxesAndFooter) {
    const QByteArray pdf = buildTourSheetPdf(*repo, tour());
    const auto pages = tests::readPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].size.width(), 595.28, 0.01);
    EXPECT_NEAR(pages[0].size.height(), 841.89, 0.01);
    const QString& t = pages[0].text;
    // "2 Hunde" and "1 Hunde" come from the units' dog ids, and the word stays the same for one
    // dog. "Tour · Mehrtagestour" is the kind line, which the text form does not have.
    for (const char* want : {"Seenrunde Süd", "12.03.2025 – 14.03.2025 · 09:00–16:00", "3 Tage", "Tour · Mehrtagestour",
                             "Guides", "Anna, Bert", "Vurizaze", "3 Guides, 2 Gäste-Vurizaze, 7 Hunde", "Hänger, ?",
                             "Treffpunkt Hof", "Guide: Anna", "Eigenes Team: Stamm", "Leader: Aki, Balu",
                             "Gäste-Vurizaz: Familie Berg", "Ausrüstung: Hänger", "Info: Erstes Mal", "2 Hunde",
                             "Leader: Gastwuff (Leihhund), Wuffi", "Eigenes Team: Reserve", "1 Hunde", "Seite 1/1"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(want))) << want << "\n" << t.toStdString();
    // No header and no confidentiality line; the stray unit has no box.
    for (const char* gone : {"Vertraulich", "Zelvori", "Fremd"}) EXPECT_FALSE(t.contains(QString::fromUtf8(gone))) << gone;
    // The page number sits right-aligned at the foot.
    const tests::PdfWord* page = tests::findWord(pages[0], QStringLiteral("1/1"));
    // findWord returns nullptr when no word equals the text, so the test must stop before the box
    // is read.
    ASSERT_NE(page, nullptr);
    // 56.69 points are the 2 cm margin: 2 / 2.54 * 72. The number's right edge should be near
    // 595.28 - 56.69 = 538.59.
    EXPECT_NEAR(page->box.right(), 595.28 - 56.69, 2);
    // The top of the number must lie below 771.2, so it sits on the last line above the bottom
    // margin or lower.
    EXPECT_GT(page->box.top(), 841.89 - 56.69 - 14);
    // The title starts at the top margin.
    const tests::PdfWord* title = tests::findWord(pages[0], QStringLiteral("Seenrunde"));
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->box.left(), 56.69, 2);
    EXPECT_LT(title->box.top(), 56.69 + 10);

    // A guide without name keeps the heading; the rendered page shows the boxes.
    EXPECT_TRUE(t.contains(QStringLiteral("Guide:")));
    const QImage image = tests::renderPdfPage(pdf, 0, 96);
    ASSERT_FALSE(image.isNull());
    // The picture is kept so that the page can also be looked at; its path is under the test
    // binaries.
    QDir().mkpath(tests::binaryPath(QStringLiteral("screenshots")));
    image.save(tests::binaryPath(QStringLiteral("screenshots/tour_sheet_pdf.png")));
    // Samples every fourth pixel of each row and counts the mid greys, with lightness from 121 to
    // 199. White paper and black print fall outside that range.
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); x += 4)
            if (QColor(image.pixel(x, y)).lightness() < 200 && QColor(image.pixel(x, y)).lightness() > 120) ++grey;
    EXPECT_GT(grey, 200);  // the box frames
}

TEST_F(TourSheet, LongSheetFlowsOverPages) {
    Doc plan = tour();
    Doc units = Doc::array();
    // Puts 30 units under one guide, so that guide's boxes alone have to run over the page end.
    for (int i = 0; i < 30; ++i)
        units.push_back(Doc{{"id", std::to_string(i)}, {"type", "guest"}, {"guideUid", "u2"}, {"label", "Gruppe " + std::to_string(i)},
                            {"info", "Info"}, {"dogIds", {"d1", "d2"}}, {"slots", j(R"({"leaderL":"d1","leaderR":"d2"})")}});
    plan["gespanne"] = units;
    const auto pages = tests::readPdf(buildTourSheetPdf(*repo, plan));
    ASSERT_GT(pages.size(), 1u);
    // arg() replaces both "%1" with the same number, so with 3 pages this is "Seite 3/3", the text
    // due on the last page.
    const QString last = QStringLiteral("Seite %1/%1").arg(pages.size());
    EXPECT_TRUE(pages.back().text.contains(last)) << pages.back().text.toStdString();
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Seite 1/%1").arg(pages.size())));
    // Adds up the box titles over all pages: 30 means that no unit was lost and no title repeated
    // at a page break.
    int boxes = 0;
    for (const auto& p : pages) boxes += p.text.count(QStringLiteral("Gäste-Vurizaz: Gruppe"));
    EXPECT_EQ(boxes, 30);
}
