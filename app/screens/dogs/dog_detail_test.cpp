/*
 * Drives the dog profile from the outside: dogs, pens, tasks, races and trainings go into a
 * repository, a view is built on top, and the texts, buttons and tab keys of its last build are
 * compared. Changes made after construction reach the view only once the event loop has run, so
 * those checks wait instead of reading at once. Deleting goes through real clicks on the modal
 * question, and the pending store operations show the order of the writes. The age tests need no
 * view and call the age function with a fixed time. Expected texts are German except where the
 * language is switched.
 */
#include "screens/dogs/dog_detail.h"

#include "core/ui/dialog.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/dogs/dog_training_tab.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Catches the pages the screens open, so that a test neither shows them nor leaks them. The
// fixture owns what lands in the list.
struct DogDetailTest : tests::DogScreensTest {
    std::vector<QWidget*> pushed;
    DogDetailTest() {
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    ~DogDetailTest() override {
        // The pusher captures this fixture, so it has to be cleared before the fixture goes; a
        // later push would otherwise write into a destroyed list.
        setPagePusher({});
        for (auto* p : pushed) delete p;
    }
    std::string addDog(const char* json) { return repo->save(std::nullopt, Doc::parse(json)); }
};

QString rowOf(const std::vector<dogs::StatBlock>& blocks, const QString& title, const QString& label) {
    for (const auto& b : blocks)
        if (b.title == title)
            for (const auto& r : b.rows)
                if (r.label == label) return r.value;
    return QStringLiteral("<none>");
}

}  // namespace

TEST_F(DogDetailTest, DeceasedDogLosesHealthTabsAndFallsBackToOverview) {
    const std::string id = addDog(R"({"name":"Nala","birth":"2014-05-20","gender":"Hündin"})");
    DogDetailView view(*repo, id);
    EXPECT_EQ(view.tabs(), (std::vector<std::string>{"overview", "training", "health", "meds", "record", "pedigree",
                                                     "protocol", "history"}));
    // Picks a tab that death will take away, so the fallback to the overview can be seen below.
    view.selectTab("meds");
    EXPECT_EQ(view.tab(), "meds");
    repo->patch("dogs", id, Doc{{"death", "2024-01-10"}});
    // The patch does not rebuild the view on the spot, so the test waits for the shorter chip row:
    // eight tabs lose "health" and "meds", which leaves six, and "training" moves to the end.
    ASSERT_TRUE(tests::waitUntil([&] { return view.tabs().size() == 6; }));
    EXPECT_EQ(view.tab(), "overview");
    EXPECT_EQ(view.tabs(),
              (std::vector<std::string>{"overview", "record", "pedigree", "protocol", "history", "training"}));
    EXPECT_TRUE(view.titleLabel()->text().endsWith(QStringLiteral(" ✝")));
    ASSERT_FALSE(view.stateLines().isEmpty());
    // The line carries only the years: birth 2014-05-20 and death 2024-01-10 give "2014 – 2024".
    EXPECT_EQ(view.stateLines().front(), QStringLiteral("✝ Verstorben · 2014 – 2024"));
    EXPECT_EQ(view.ampelButton(), nullptr);
}

TEST_F(DogDetailTest, RolesDecideProtocolChipAndManagerButtons) {
    const std::string id = addDog(R"({"name":"Nala","status":"Verstorben"})");
    struct Case {
        Role role;
        bool protocol;
        bool buttons;
    };
    // The protocol chip and the manager buttons are separate rights: a vet sees the protocol but
    // may not edit or delete, a guide gets neither.
    for (const Case c : {Case{Role::admin, true, true}, Case{Role::vet, true, false}, Case{Role::guide, false, false}}) {
        SCOPED_TRACE(roleName(c.role));
        // The dog was saved once before the loop, so the repository made for each role has to find
        // it under the same id. The view lives inside the loop body and is gone before the next
        // repository replaces this one.
        repo = makeRepo(c.role);
        DogDetailView view(*repo, id);
        const auto& tabs = view.tabs();
        EXPECT_EQ(std::find(tabs.begin(), tabs.end(), "protocol") != tabs.end(), c.protocol);
        EXPECT_EQ(view.editButton() != nullptr, c.buttons);
        EXPECT_EQ(view.deleteButton() != nullptr, c.buttons);
        if (!c.buttons) {
            ASSERT_TRUE(view.roleLine());
            EXPECT_EQ(view.roleLine()->text(),
                      QStringLiteral("Nur Ansicht für die Rolle ") + roleLabel(c.role) + QStringLiteral("."));
        }
    }
}

TEST(DogDetailAge, CountRisesOnTheBirthday) {
    struct Case {
        const char* what;
        const char* dog;
        QDate today;
        const char* years;
    };
    // A year counts only once its birthday is reached: 2014-05-20 to 2026-05-19 is 12 calendar
    // years less one, so 11, and a day later 12. With a death day the count stops there:
    // 2020-05-19 gives 6 less one, so 5. A bare year is no date and yields an empty text.
    const Case cases[] = {
        {"day before the birthday", R"({"birth":"2014-05-20"})", QDate(2026, 5, 19), "11 Jahre"},
        {"on the birthday", R"({"birth":"2014-05-20"})", QDate(2026, 5, 20), "12 Jahre"},
        {"death day ends the count", R"({"birth":"2014-05-20","death":"2020-05-19"})", QDate(2026, 5, 20), "5 Jahre"},
        {"born this year", R"({"birth":"2026-01-02"})", QDate(2026, 5, 20), "0 Jahre"},
        {"birth not a date", R"({"birth":"2014"})", QDate(2026, 5, 20), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_ageYears(Doc::parse(c.dog), QDateTime(c.today, QTime(12, 0))), QString::fromUtf8(c.years));
    }
}

TEST_F(DogDetailTest, HeaderAndOverviewOfAGivenAwayDogInTwoPens) {
    const std::string sire = addDog(R"({"name":"Aron","gender":"Rüde"})");
    // The blank "damName" must not win over "dam", so the mother reads "Luna". "sireId" is filled
    // in below with the id of the saved father.
    Doc d = Doc::parse(R"({"name":"Kira","gender":"Hündin","status":"Abgegeben","leftDate":"2025-02-01",
        "leftTo":"Familie Berg","birth":"2012-01-01","damName":"  ","dam":"Luna","sireId":""})");
    d["sireId"] = sire;
    // The newest entry is the current weight and the arrow shows the step from the one before:
    // 23.5 after 24 gives "▼ 0,5", with a decimal comma.
    d["weightLog"] = Doc::parse(R"([{"id":"w1","date":"2025-01-01","value":"24"},{"id":"w2","date":"2025-02-01","value":"23.5"}])");
    const std::string id = repo->save(std::nullopt, d);
    // The first pen assigns a box and the second has none; the dog must be listed in both.
    repo->put("pens", "p1", Doc{{"name", "Nord"}, {"dogIds", {id}}, {"boxes", Doc{{id, "3"}}}});
    repo->put("pens", "p2", Doc{{"name", "Süd"}, {"dogIds", {id}}});
    repo->put("tasks", "t1", Doc{{"dogId", id}, {"title", "Krallen"}, {"assigneeName", "Ben"}, {"due", "2025-03-12"}});
    repo->put("tasks", "t2", Doc{{"dogId", id}, {"title", "Alt"}, {"done", true}});
    DogDetailView view(*repo, id);
    // Giving a dog away keeps all eight tabs, unlike a death, but the health light is gone as it
    // is for a deceased dog.
    EXPECT_EQ(view.tabs().size(), 8u);
    EXPECT_EQ(view.ampelButton(), nullptr);
    EXPECT_TRUE(view.stateLines().contains(QStringLiteral("📤 Abgegeben · 01.02.2025 · Familie Berg")));
    int pens = 0;
    for (const auto& l : view.stateLines()) pens += l.startsWith(QStringLiteral("🏠 "));
    EXPECT_EQ(pens, 2);
    // Born in 2012, the dog is old, yet no senior hint may appear once it has been given away.
    for (const auto& l : view.stateLines()) EXPECT_FALSE(l.startsWith(QStringLiteral("🧓")));

    const auto& blocks = view.overviewBlocks();
    EXPECT_EQ(rowOf(blocks, QStringLiteral("Abstammung"), QStringLiteral("Vater")), QStringLiteral("Aron"));
    EXPECT_EQ(rowOf(blocks, QStringLiteral("Abstammung"), QStringLiteral("Mutter")), QStringLiteral("Luna"));
    EXPECT_EQ(rowOf(blocks, QStringLiteral("⚖️ Gewicht"), QStringLiteral("Aktuell")), QStringLiteral("23,5 kg  ▼ 0,5"));
    EXPECT_EQ(rowOf(blocks, QStringLiteral("Offene Aufgaben"), QStringLiteral("☐")),
              QStringLiteral("Krallen · Ben · fällig 2025-03-12"));
    int kennelRows = 0;
    for (const auto& b : blocks)
        if (b.title == QStringLiteral("Unterbringung")) kennelRows = int(b.rows.size());
    EXPECT_EQ(kennelRows, 2);
}

TEST_F(DogDetailTest, ParentLines) {
    // The father's id matches no dog and no name is stored beside it, so his line falls back to
    // "Unbekannt". The mother exists only as an external record, whose name, kennel and
    // registration make up her line.
    const std::string id = addDog(R"({"name":"Kira","sireId":"gone",
        "damExt":{"name":"Bella","kennel":"Vom Hang","reg":"DE 12"}})");
    DogDetailView view(*repo, id);
    const Doc& dog = repo->dogs().at(id);
    EXPECT_EQ(view._parent(dog, "sire"), QStringLiteral("Unbekannt"));
    EXPECT_EQ(view._parent(dog, "dam"), QStringLiteral("Bella (Vom Hang) Reg.-Nr. DE 12"));
}

TEST_F(DogDetailTest, DeletingASireKeepsHimAsExternalParentOfBothChildren) {
    const std::string sire = addDog(R"({"name":"Aron","gender":"Rüde","chip":"276 1","birth":"2015-01-01"})");
    Doc child = Doc::parse(R"({"name":"Kim","birth":"2020-01-01"})");
    child["sireId"] = sire;
    const std::string c1 = repo->save(std::nullopt, child);
    // Saving without an id creates a new dog each time, so the same document with another name
    // becomes the second child.
    child["name"] = "Kai";
    const std::string c2 = repo->save(std::nullopt, child);
    // Only the pool of the planned race may lose the dog; the finished race keeps its record of
    // who took part.
    repo->put("races", "open", Doc{{"status", "Geplant"}, {"pool", Doc{{sire, true}}}});
    repo->put("races", "done", Doc{{"status", "Beendet"}, {"pool", Doc{{sire, true}}}});

    bool deleted = false;
    DogDetailView view(*repo, sire, [&] { deleted = true; });
    view.show();

    // Refusing changes nothing.
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    auto* ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Aron löschen?"));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // The click only answers the question; the dialog has to be gone before the dog is looked up
    // and the button is clicked again.
    tests::waitUntil([] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_TRUE(repo->dogs().count(sire));

    // Remembers how many operations were already waiting, so the order check below sees only those
    // of the deletion.
    const auto before = store->pending().size();
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return deleted; }));

    EXPECT_FALSE(repo->dogs().count(sire));
    // The dog has no registration number of its own, so the chip "276 1" takes that place, and the
    // missing kennel is stored as an empty text.
    const Doc ext = Doc::parse(R"({"name":"Aron","kennel":"","reg":"276 1"})");
    for (const auto& id : {c1, c2}) {
        const Doc& c = repo->dogs().at(id);
        // The link is emptied because its target is gone; the name stays as plain text and the
        // external record keeps the rest.
        EXPECT_EQ(c["sireId"], "");
        EXPECT_EQ(c["sire"], "Aron");
        EXPECT_EQ(c["sireExt"], ext);
    }
    EXPECT_EQ(repo->collection("races").at("open")["pool"], Doc::object());
    EXPECT_TRUE(repo->collection("races").at("done")["pool"].contains(sire));
    // Both children are written before the dog's own removal.
    const auto ops = store->pending();
    std::vector<std::string> order;
    for (std::size_t i = before; i < ops.size(); ++i)
        if (ops[i].coll == "dogs") order.push_back(ops[i].id + ":" + ops[i].op);
    // Two child writes and one removal are the least to expect; the check also guards the iterator
    // arithmetic below against an empty list.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.back(), sire + ":delete");
    // The search leaves out the last entry, the removal, so the end of the range doubles as "not
    // found" and a hit proves that the child came first.
    EXPECT_NE(std::find(order.begin(), order.end() - 1, c1 + ":set"), order.end() - 1);
    EXPECT_NE(std::find(order.begin(), order.end() - 1, c2 + ":set"), order.end() - 1);
    // The callback may run before the view has rebuilt, so the notice for the missing dog is
    // awaited if it is not there yet.
    EXPECT_TRUE(view.missingLabel() || tests::waitUntil([&] { return view.missingLabel() != nullptr; }));
}

TEST_F(DogDetailTest, PageCarriesItsTitleAndOpensByName) {
    const std::string id = addDog(R"({"name":"Nala"})");
    registerDogProfileScreens();
    Doc args = Doc::object();
    args["dogId"] = id;
    QWidget* page = makePage("DogDetailScreen", *repo, args);
    ASSERT_TRUE(qobject_cast<DogDetailScreen*>(page));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Hundeprofil"));
    delete page;
    // With "embedded" set the registry hands out the bare view without the page around it, as the
    // wide list layout needs it.
    args["embedded"] = true;
    page = makePage("DogDetailScreen", *repo, args);
    EXPECT_TRUE(qobject_cast<DogDetailView*>(page));
    delete page;
}

TEST_F(DogDetailTest, ScreenshotsOfOverviewAndTrainingTab) {
    // Fixes the clock so that the pictures stay the same: the six runs lie within the past four
    // weeks and the planned one is two days ahead.
    pinNow(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::LocalTime));
    const std::string sire = addDog(R"({"name":"Aron","gender":"Rüde"})");
    Doc d = Doc::parse(R"({"name":"Nala","gender":"Hündin","breed":"Alaskan Husky","birth":"2019-04-02",
        "chip":"276098100012345","leader":true,"color":"grau-weiß","dam":"Luna",
        "weightLog":[{"id":"w1","date":"2025-02-01","value":"22.4"},{"id":"w2","date":"2025-03-01","value":"23.1"}]})");
    d["sireId"] = sire;
    const std::string id = repo->save(std::nullopt, d);
    repo->put("pens", "p1", Doc{{"name", "Nordkennel"}, {"dogIds", {id}}, {"boxes", Doc{{id, "4"}}}});
    repo->put("tasks", "t1", Doc{{"dogId", id}, {"title", "Krallen schneiden"}, {"assigneeName", "Ben"}, {"due", "2025-03-12"}});
    const char* days[] = {"2025-03-09", "2025-03-07", "2025-03-04", "2025-02-27", "2025-02-20", "2025-02-12"};
    int n = 0;
    for (const char* day : days) {
        // The counter rises only when the run is stored, so distance and position use the same
        // number: 12 km as "Leader", 14 km as "Team 1", and so on up to 22 km.
        Doc t = Doc{{"status", "durchgeführt"}, {"date", day}, {"distKm", 12.0 + n * 2}, {"teamName", "Team Nord"},
                    {"dogIds", {id}}, {"positions", Doc{{id, n % 2 ? "Team 1" : "Leader"}}}};
        repo->put("trainings", "tr" + std::to_string(n++), t);
    }
    repo->put("trainings", "plan1", Doc{{"status", "geplant"}, {"date", "2025-03-12"}, {"time", "08:00"},
                                        {"teamName", "Team Nord"}, {"dogIds", {id}}});
    DogDetailScreen page(*repo, id);
    page.resize(520, 1100);
    page.show();
    QTest::qWait(50);
    tests::saveScreenshot(&page, QStringLiteral("dog_profile_overview"));
    page.view()->selectTab("training");
    // Choosing a tab builds the content anew, so the tab widget is fetched after the choice.
    auto* tab = qobject_cast<DogTrainingTab*>(page.view()->tabContent());
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->blocks().empty());
    QTest::qWait(50);
    tests::saveScreenshot(&page, QStringLiteral("dog_profile_training"));
}

// After a number the age reads as the language says it, one year included.
TEST(DogDetailAge, ReadsRightAfterTheNumberInEveryLanguage) {
    auto& s = AppSettings::instance();
    s.resetForTests();
    s.setSettingsDir(tests::tempDir("dogage_langs"));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    // Both directories have to be set before loading, since the settings and the language texts
    // are read from there.
    s.load();
    const Doc seven = Doc::parse(R"({"birth":"2019-05-20"})");
    const Doc one = Doc::parse(R"({"birth":"2025-05-20"})");
    // Three ages are needed because Czech has three forms: "1 rok", "3 roky" and "7 let".
    const Doc three = Doc::parse(R"({"birth":"2023-05-20"})");
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    struct Case { const char* lang; const char* seven; const char* one; const char* three; };
    const Case cases[] = {
        {"de", "7 Jahre", "1 Jahre", "3 Jahre"},
        {"en", "7 years", "1 year", "3 years"},
        {"sv", "7 år", "1 år", "3 år"},
        {"fr", "7 ans", "1 an", "3 ans"},
        {"cs", "7 let", "1 rok", "3 roky"},
        {"no", "7 år", "1 år", "3 år"},
        {"fi", "7 vuotta", "1 vuosi", "3 vuotta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        s.setLang(c.lang);
        EXPECT_EQ(_ageYears(seven, now), QString::fromUtf8(c.seven));
        EXPECT_EQ(_ageYears(one, now), QString::fromUtf8(c.one));
        EXPECT_EQ(_ageYears(three, now), QString::fromUtf8(c.three));
    }
    // The settings object is shared by the whole process; without this reset the last language
    // would carry over into tests that expect German texts.
    s.setAssetsDir({});
    s.resetForTests();
}
