/*
 * Drives the record tab and the protocol tab of the dog profile against a repository in a
 * temporary folder, with a pinned clock and a fake platform messenger. The tests write entries
 * through the repository, then read the outcome back from child widgets found by object name. The
 * print test goes one step further: it clicks through the PDF dialog, has the messenger answer the
 * save request with a fixed path and reads the file written there.
 */
#include "screens/health/dog_record.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "print/testing/pdf_probe.h"
#include "screens/health/health_report_screen.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"
#include "testing/qstring_print.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>


using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Waits for a child of this type and name to become visible, because a click may return before the
// dialog is up. The result is null when no such child turned up, so callers check it with
// ASSERT_TRUE before using it.
template <class T>
T* openDialog(QWidget* context, const char* name) {
    T* found = nullptr;
    tests::waitUntil([&] {
        found = context->findChild<T*>(QString::fromUtf8(name));
        return found && found->isVisible();
    });
    return found;
}

// Collects label texts in the order the labels have in the object tree. The tests compare whole
// lists, so they check the order of the cards as well as their wording.
QStringList texts(QWidget* root, const char* name) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>(QString::fromUtf8(name))) out << l->text();
    return out;
}

// Members are destroyed in reverse order, so the window goes before the repository, and the
// repository before the store whose raw pointer it holds. Keep store declared above repo.
struct RecordViews : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("dog_record"));
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    tests::FakeMessenger messenger;
    QWidget window;
    std::string dogId;

    // The clock is pinned before the repository exists, so everything written here happens on 20
    // March 2025. The saved dog brings one weight entry, which the record shows as a line although
    // no care entry stands behind it.
    RecordViews() {
        AppSettings::instance().resetForTests();
        pinNow(QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
        setPlatformMessenger(&messenger);
        // Answers the save request with a path in the temporary folder, so no file dialog has to
        // be operated.
        messenger.answer(engine::kFileSelectorChannel, "saveFile",
                         [this](const engine::Value&) { return engine::Value((dir + "/saved.pdf").toStdString()); });
        store = LocalStore::open("k1", "u1", dir);
        Membership m;
        m.role = Role::admin;
        m.active = true;
        m.name = "Anna";
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        [[maybe_unused]] auto stopped = repo->stop();
        dogId = repo->save(std::nullopt, j(R"({"name":"Luna","gender":"Hündin","birth":"2019-05-04","chip":"276098",
                                               "weightLog":[{"id":"w1","date":"2025-03-01","value":24.5,"byName":"Anna"}]})"));
        window.resize(420, 720);
        window.show();
    }
    // Runs before the members are destroyed, so the global messenger pointer is cleared while
    // messenger still exists. Clock and settings are global too and would otherwise carry over
    // into the next test.
    ~RecordViews() override {
        setPlatformMessenger(nullptr);
        pinNow(std::nullopt);
        AppSettings::instance().resetForTests();
    }

    // Writes one audit entry. All entries share the same date and time, so ts alone sets their
    // order; n becomes part of the id and must differ between entries. The extra text lands before
    // the closing brace, so it must be empty or start with a comma, and a key repeated there
    // replaces the earlier value.
    void audit(int n, const char* kind, long long ts, const char* extra = "") {
        Doc d = j((std::string(R"({"dogId":")") + dogId + R"(","kind":")" + kind + R"(","old":null,"new":null,"byName":"Bo","date":"2025-03-01","time":"08:00")" + extra + "}").c_str());
        d["ts"] = ts;
        repo->put("haudit", "h" + std::to_string(n), d);
    }
};

}  // namespace

TEST_F(RecordViews, RecordListsLinesAndPrintsThem) {
    // A medication with an end date gives two lines: the start on 2 March with its time and the
    // end on 9 March.
    repo->add("care", Doc{{"dogId", dogId}, {"type", "Medikament"}, {"medCategory", "Antibiotika"}, {"date", "2025-03-02"},
                          {"time", "08:15"}, {"endDate", "2025-03-09"}, {"dose", "250 mg"}, {"recurrence", "daily"}});
    // Feeding is not a medical entry, so this one must appear neither in the list nor in the PDF.
    repo->add("care", Doc{{"dogId", dogId}, {"type", "Fütterung"}, {"date", "2025-03-05"}});
    repo->add("care", Doc{{"dogId", dogId}, {"type", "Impfung"}, {"date", "2025-03-02"}, {"note", "Tollwut"}});
    DogRecordView view(*repo, dogId, &window);
    view.resize(420, 720);
    view.show();

    // Newest day first. On 2 March the medication has a time and comes before the vaccination,
    // which has none.
    EXPECT_EQ(texts(&view, "cardTitle"), (QStringList{"💊 Medikament · Antibiotika – Ende", "💊 Medikament · Antibiotika – Beginn",
                                                      "💉 Impfung", "⚖️ Gewicht: 24.5 kg"}));
    EXPECT_EQ(texts(&view, "cardDate"), (QStringList{"09.03.2025", "02.03.2025 08:15", "02.03.2025", "01.03.2025"}));
    EXPECT_TRUE(texts(&view, "cardInfo").contains(QStringLiteral("beendet")));
    tests::saveScreenshot(&view, QStringLiteral("dog_record_view"));

    // A new entry shows without rebuilding by hand.
    repo->add("care", Doc{{"dogId", dogId}, {"type", "Verletzung"}, {"date", "2025-03-19"}, {"note", "Pfote"}});
    EXPECT_EQ(texts(&view, "cardTitle").first(), QStringLiteral("🩹 Verletzung"));

    view.findChild<QPushButton*>(QStringLiteral("printButton"))->click();
    auto* d = openDialog<ZelvDialog>(&window, "outputPdfDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->toolTip(), QStringLiteral("Krankenakte Luna"));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
    // Building and saving may go on after the click, so the file is awaited before it is read.
    ASSERT_TRUE(tests::waitUntil([&] { return QFile::exists(dir + "/saved.pdf"); }));
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_EQ(messenger.calls[0].args["suggestedName"], "Krankenakte_Luna.pdf");
    QFile saved(dir + "/saved.pdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray pdf = saved.readAll();
    const auto pages = tests::readPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QString& text = pages[0].text;
    for (const char* want : {"Zelvori · Krankenakte: Luna", "Datum", "Eintrag", "Details", "Info", "02.03.2025 08:15",
                             "Antibiotika – Beginn", "Gewicht: 24.5 kg", "Chipnummer 276098", "Geburtsdatum 04.05.2019"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Fütterung")));
    tests::renderPdfPage(pdf, 0, 96).save(tests::binaryPath(QStringLiteral("screenshots/dog_record_pdf.png")));
}

TEST_F(RecordViews, EmptyRecordAndReportPage) {
    DogRecordView view(*repo, "unknown", &window);
    EXPECT_EQ(texts(&view, "recordEmpty"), QStringList{QStringLiteral("Noch keine medizinischen Einträge.")});

    DogRecordView luna(*repo, dogId, &window);
    QWidget* opened = nullptr;
    // This opener only keeps the pointer, so the page is never shown and the test deletes it at
    // the end.
    luna.setPageOpener([&](QWidget* page) { opened = page; });
    luna.findChild<QPushButton*>(QStringLiteral("reportButton"))->click();
    auto* screen = qobject_cast<HealthReportScreen*>(opened);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->buildReport().title, QStringLiteral("Gesundheitsbericht: Luna"));
    delete opened;
}

// Of the indexes 0 to 74, the 25 divisible by 3 become inj_add and the other 50 obs_add. With
// pages of 30 the list grows from 30 to 60 and then stops at 75, where the button for more
// disappears.
TEST_F(RecordViews, ProtocolPagesThroughSeventyFive) {
    for (int i = 0; i < 75; ++i) audit(i, i % 3 == 0 ? "inj_add" : "obs_add", 1000 + i);
    DogProtocolView view(*repo, dogId, &window);
    view.resize(420, 720);
    view.show();
    auto* count = view.findChild<QLabel*>(QStringLiteral("protocolCount"));
    auto* more = view.findChild<QPushButton*>(QStringLiteral("moreButton"));
    // Counts the cards anywhere below the view, so leftovers of an earlier build would push the
    // number too high.
    auto cards = [&] { return view.findChildren<QFrame*>(QStringLiteral("protocolCard")).size(); };
    EXPECT_EQ(count->text(), QStringLiteral("30 von 75 Einträgen"));
    EXPECT_EQ(cards(), 30);
    EXPECT_TRUE(more->isVisibleTo(&view));
    tests::saveScreenshot(&view, QStringLiteral("dog_protocol_view"));
    more->click();
    EXPECT_EQ(count->text(), QStringLiteral("60 von 75 Einträgen"));
    more->click();
    EXPECT_EQ(count->text(), QStringLiteral("75 von 75 Einträgen"));
    EXPECT_EQ(cards(), 75);
    EXPECT_FALSE(more->isVisibleTo(&view));

    auto* filter = view.findChild<QComboBox*>(QStringLiteral("kindFilter"));
    // Index 0 means no filter, which leaves 24 kinds to choose from.
    ASSERT_EQ(filter->count(), 25);
    filter->setCurrentIndex(filter->findData(QStringLiteral("obs_add")));
    // Choosing a kind also drops the limit back to one page, although the list had been opened up
    // fully before.
    EXPECT_EQ(view.limit(), 30);
    EXPECT_EQ(count->text(), QStringLiteral("30 von 50 Einträgen"));
    filter->setCurrentIndex(filter->findData(QStringLiteral("heat_end")));
    EXPECT_EQ(count->text(), QStringLiteral("0 von 0 Einträgen"));
    EXPECT_EQ(texts(&view, "protocolEmpty"), QStringList{QStringLiteral("Noch keine Protokolleinträge.")});
    filter->setCurrentIndex(0);
    EXPECT_EQ(count->text(), QStringLiteral("30 von 75 Einträgen"));
    EXPECT_EQ(texts(&view, "cardBy").first(), QStringLiteral("👤 Bo"));
}

TEST_F(RecordViews, ProtocolCardLines) {
    audit(1, "admin_setup", 10, R"(,"byName":"")");
    audit(2, "inj_close", 20, R"(,"reason":"verheilt")");
    audit(3, "mystery_kind", 30);
    DogProtocolView view(*repo, dogId, &window);
    const QStringList titles = texts(&view, "cardTitle");
    ASSERT_EQ(titles.size(), 3);
    // The entry with the highest ts comes first, and a kind without a label of its own shows its
    // raw key.
    EXPECT_EQ(titles[0], QStringLiteral("mystery_kind"));
    EXPECT_EQ(texts(&view, "cardReason"), QStringList{QStringLiteral("Begründung: verheilt")});
    // The oldest entry has an empty name, which is shown as a question mark.
    EXPECT_EQ(texts(&view, "cardBy").last(), QStringLiteral("👤 ?"));
    EXPECT_EQ(texts(&view, "cardDate").first(), QStringLiteral("01.03.2025 08:00"));
    auto* filter = view.findChild<QComboBox*>(QStringLiteral("kindFilter"));
    // findData gives -1 for a missing item: these kinds can occur in the log but are not offered
    // as filters.
    EXPECT_EQ(filter->findData(QStringLiteral("admin_setup")), -1);
    EXPECT_EQ(filter->findData(QStringLiteral("perm_change")), -1);
}
