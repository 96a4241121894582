/*
 * Runs the memorial list and the late-entry bar on top of the repository of the shared fixture and
 * checks both what the widgets show and what ends up in the dog documents. Dogs are written as
 * JSON through the repository first, since the screens build their content from it. Pages that a
 * tap would open are caught in a list, so a test can count them and look at their object names.
 * The weight tests open the modal dialog through the bar, find its widgets by object name and read
 * the stored log back afterwards.
 */
#include "screens/dogs/memorial_screen.h"

#include "core/ui/dialog.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Catches pushed pages instead of showing them. The pusher is process-wide and its lambda holds
// this fixture, so it must be set before a card is clicked and removed before the fixture goes
// away.
struct MemorialTest : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    MemorialTest() {
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~MemorialTest() override {
        // Unhooked first, so nothing can be added to the list while its pages are deleted; the
        // fixture owns them because nobody else took them over.
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }
    std::string addDog(const char* json) { return repo->save(std::nullopt, Doc::parse(json)); }

    // Opens the late weight dialog, types `text` and saves; the dialog stays
    // open (and is returned) when a check failed.
    ZelvDialog* saveWeight(NachtragBar& bar, const QString& text) {
        // A dialog left open by a failed check is used again, so several inputs can be tried in a
        // row without opening a second one.
        if (!QApplication::activeModalWidget()) {
            auto task = bar._weight(&bar);
            Q_UNUSED(task);
        }
        auto* d = modal<ZelvDialog>();
        if (!d) return nullptr;
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("weightField"));
        field->setText(text);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QApplication::processEvents();
        // Null here means the dialog closed, which the tests take as a successful save.
        return qobject_cast<ZelvDialog*>(QApplication::activeModalWidget());
    }
};

}  // namespace

TEST_F(MemorialTest, ListsDeceasedDogsLatestDeathFirst) {
    const std::string a = addDog(R"({"name":"Alt","birth":"2008-02-02","death":"2019-05-01","deathCause":"Alter"})");
    const std::string b = addDog(R"({"name":"Bea","birth":"2010-01-01","death":"2021-03-15"})");
    const std::string c = addDog(R"({"name":"Cäsar","status":"Verstorben","birth":"2014-06-06"})");
    addDog(R"({"name":"Dina","status":"Abgegeben"})");
    const std::string e = addDog(R"({"name":"Emil","status":"Aktiv","death":"2020-07-07"})");
    MemorialScreen screen(*repo);
    // Emil counts through his death date although his status is Aktiv, Cäsar through his status
    // alone. By day that gives 2021, 2020, 2019 and then Cäsar without a date; Dina was only given
    // away and is left out.
    EXPECT_EQ(screen.listed(), (std::vector<std::string>{b, e, a, c}));
    EXPECT_EQ(memorialSubtitle(repo->dogs().at(a)), QStringLiteral("2008 – 2019 · Alter"));
    EXPECT_EQ(memorialSubtitle(repo->dogs().at(b)), QStringLiteral("2010 – 2021"));
    EXPECT_EQ(memorialSubtitle(repo->dogs().at(c)), QStringLiteral("2014 – ?"));
    EXPECT_EQ(screen.emptyLabel(), nullptr);

    // A dog brought back to life leaves at the next build.
    repo->patch("dogs", e, Doc{{"death", ""}});
    // The screen is not rebuilt by hand: it has to notice the change itself, which may take a few
    // turns of the event loop. Emil's status is Aktiv, so clearing the date is enough to drop him.
    ASSERT_TRUE(tests::waitUntil([&] { return screen.listed().size() == 3; }));
}

TEST_F(MemorialTest, OnlyManagersOpenProfiles) {
    const std::string a = addDog(R"({"name":"Alt","death":"2019-05-01"})");
    {
        MemorialScreen screen(*repo);
        QTest::mouseClick(screen.card(a), Qt::LeftButton);
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
    }
    // The manager's screen is gone by now, so the guide's repository takes over with no older
    // widget still showing the list.
    repo = makeRepo(Role::guide);
    MemorialScreen screen(*repo);
    QTest::mouseClick(screen.card(a), Qt::LeftButton);
    EXPECT_FALSE(screen.openDog(a));
    // Still the one page from the manager's click, so neither the guide's click nor the direct
    // call opened another.
    EXPECT_EQ(pushed.size(), 1u);
    NachtragBar bar(*repo, a);
    EXPECT_FALSE(bar.active());
}

TEST_F(MemorialTest, EmptyMemorial) {
    addDog(R"({"name":"Lebt"})");
    MemorialScreen screen(*repo);
    ASSERT_TRUE(screen.emptyLabel());
    EXPECT_EQ(screen.emptyLabel()->text(), QStringLiteral("Keine verstorbenen Hunde."));
}

TEST_F(MemorialTest, LateWeightInPoundsIsStoredInKilogramsAsLateEntry) {
    AppSettings::instance().setUnits("us");
    const std::string id = addDog(R"({"name":"Alt","death":"2024-06-01","weight":25,
        "weightLog":[{"id":"w1","date":"2024-01-01","value":"25","by":"x","brWid":"b1"},
                     {"id":"w9","date":"2024-09-01","value":"20"}]})");
    NachtragBar bar(*repo, id);
    ASSERT_TRUE(bar.active());

    // The first round opens the dialog; the later rounds and the valid 50 below type into the same
    // one.
    for (const char* bad : {"", "abc", "0"}) {
        SCOPED_TRACE(bad);
        ZelvDialog* open = saveWeight(bar, QString::fromUtf8(bad));
        ASSERT_TRUE(open);
        EXPECT_EQ(open->findChild<QLabel*>(QStringLiteral("errorText"))->text(),
                  QStringLiteral("Bitte Datum und Wert eingeben."));
    }
    EXPECT_EQ(saveWeight(bar, QStringLiteral("50")), nullptr);
    const Doc& dog = repo->dogs().at(id);
    const Doc& log = dog["weightLog"];
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["brWid"], "b1");
    // The dialog was saved without touching the date, so the entry takes the day of death and
    // sorts between January and September.
    EXPECT_EQ(log[1]["date"], "2024-06-01");
    // 50 lb times 0.45359237 is 22.6796 kg, stored with two decimals.
    EXPECT_EQ(log[1]["value"], "22.68");
    EXPECT_EQ(log[1]["nachtrag"], true);
    EXPECT_EQ(log[1]["by"], "u1");
    EXPECT_EQ(log[2]["id"], "w9");
    // A late entry describes the past, so the current weight stays at 25.
    EXPECT_EQ(dog["weight"], 25);
}

TEST(LateWeight, TextAndOrder) {
    EXPECT_EQ(lateWeightText(23), "23");
    EXPECT_EQ(lateWeightText(23.456), "23.46");
    EXPECT_EQ(lateWeightText(23.10), "23.1");
}

TEST_F(MemorialTest, DogWithoutDeathDateStartsAtToday) {
    const std::string id = addDog(R"({"name":"Ohne","status":"Verstorben"})");
    NachtragBar bar(*repo, id);
    EXPECT_EQ(NachtragBar::isoToday(), "2025-03-10");
    auto task = bar._weight(&bar);
    auto* d = modal<ZelvDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("dateRow"))->text(), QStringLiteral("10.03.2025"));
    // A decimal comma is accepted as typed and stored as a point.
    d->findChild<QLineEdit*>(QStringLiteral("weightField"))->setText(QStringLiteral("21,5"));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return repo->dogs().at(id).contains("weightLog"); }));
    EXPECT_EQ(repo->dogs().at(id)["weightLog"][0]["value"], "21.5");
}

TEST_F(MemorialTest, Screenshot) {
    addDog(R"({"name":"Balto","birth":"2008-02-02","death":"2019-05-01","deathCause":"Altersschwäche"})");
    addDog(R"({"name":"Kira","birth":"2010-01-01","death":"2021-03-15","deathCause":"Herzversagen"})");
    addDog(R"({"name":"Togo","status":"Verstorben","birth":"2014-06-06"})");
    addDog(R"({"name":"Lebt"})");
    MemorialScreen screen(*repo);
    screen.resize(480, 560);
    screen.show();
    QTest::qWait(30);
    tests::saveScreenshot(&screen, QStringLiteral("memorial"));
}
