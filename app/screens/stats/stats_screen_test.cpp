/*
 * Checks the statistics page through the texts its labels show, over a kennel small enough to work
 * out by hand. The fixture pins the clock to 5 March 2026, opens a store in a temporary folder and
 * puts a repository over it. Tests that need data fill that repository, build a screen on it, show
 * it and pick a period by clicking its chip. Writes made while the screen is open are followed by
 * flushChanges before the texts are read again. Pages the screen opens land in the fixture's list
 * instead of on a display. Widgets are found by object name, so renaming one in the page breaks
 * the lookups here.
 */
#include "screens/stats/stats_screen.h"

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Member order matters: the repository holds a raw pointer into the store, so it is declared after
// it and destroyed before it.
struct StatsScreenTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("stats"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    std::vector<QWidget*> pushed;

    // The clock is pinned before any screen exists, because the windows, the season and the rest
    // days expected below count from this date.
    StatsScreenTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        makeRepo(Role::admin);
    }
    // The pusher captures this fixture, so it is cleared first. The caught pages are deleted here,
    // in the destructor's body, while the repository they were opened over still exists.
    ~StatsScreenTest() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        pinNow(std::nullopt);
    }

    // Replaces the repository by one for the given role over the same store. A null coverFrom
    // writes no cover record but does not remove an earlier one; the caller has to blank that
    // itself. Screens keep a reference to their repository, so none may be alive across this call.
    void makeRepo(Role role, const char* coverFrom = "2020-01-01") {
        if (coverFrom) {
            Doc cover = Doc::object();
            cover["role"] = roleName(role);
            cover["from"] = coverFrom;
            store->setMeta("_sys", "traincover", std::nullopt, cover);
        }
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }

    // Stores one finished run. The extra fields are parsed first and the fixed ones set over them,
    // so extra can add a team, a kind or positions but cannot change date, status, distance or
    // dogs.
    void training(const char* id, const char* date, double km, const char* dogs, const char* extra = "{}") {
        Doc t = j(extra);
        t["date"] = date;
        t["status"] = "durchgeführt";
        t["distKm"] = km;
        t["dogIds"] = j(dogs);
        repo->put("trainings", id, t);
    }

    // A small kennel: this season 120 km against 100 km a year earlier.
    void seed() {
        // Expected feed is 2 x 300 g + 500 g = 1,1 kg a day: the dead dog's 400 g do not count,
        // and Dox has no amount.
        repo->save(std::string("d1"), j(R"({"name":"Aki","status":"Aktiv","feed":"2x 300g","feedType":"Trocken"})"));
        repo->save(std::string("d2"), j(R"({"name":"Balu","status":"Aktiv","feed":"0,5 kg","feedType":"Nass"})"));
        repo->save(std::string("d3"), j(R"({"name":"Cira","status":"Verstorben","death":"2026-03-04","feed":"400"})"));
        repo->save(std::string("d4"), j(R"({"name":"Dox","status":"Aktiv"})"));
        repo->put("care", "c1", j(R"({"type":"Verletzung","dogId":"d2","date":"2026-03-01","note":"Pfote"})"));
        // Season distance is 40 + 20 + 60 = 120 km, counted once per run however many dogs took
        // part. By dog it is Aki 120, Balu 100 and Cira 40.
        training("t1", "2026-03-04", 40, R"(["d1","d2","d3"])",
                 R"({"teamName":"Rot","positions":{"d1":"Leader","d2":"Team 1","d3":"Team 2"}})");
        training("t2", "2026-03-05", 20, R"(["d1"])", R"({"kind":"Tour","positions":{"d1":"Wheel"}})");
        training("t3", "2025-11-02", 60, R"(["d1","d2"])");
        training("p1", "2025-01-10", 100, R"(["d1"])");
        training("old", "2024-01-10", 500, R"(["d2"])");  // before the comparison window
    }

    // Widgets by object name, leaving out hidden ones. isVisibleTo asks whether a widget would
    // show if the given parent did, so the result does not depend on the parent being on screen.
    template <class T>
    static QList<T*> shown(QWidget* in, const QString& name) {
        QList<T*> out;
        for (auto* w : in->findChildren<T*>(name))
            if (w->isVisibleTo(in)) out << w;
        return out;
    }
    static QStringList texts(QWidget* in, const char* name) {
        QStringList out;
        for (auto* l : shown<QLabel>(in, QString::fromUtf8(name))) out << l->text();
        return out;
    }
    // The texts of one row of a comparison table, by its first cell.
    static QStringList row(QWidget* in, const char* tableName, const QString& first) {
        // The table must lie in a grid layout with a label in the first column and three more
        // cells per row. A missing table or row gives an empty list, which fails a comparison with
        // three expected cells.
        auto* t = in->findChild<QWidget*>(QString::fromUtf8(tableName));
        if (!t) return {};
        auto* g = qobject_cast<QGridLayout*>(t->layout());
        for (int r = 0; r < g->rowCount(); ++r) {
            auto* head = qobject_cast<QLabel*>(g->itemAtPosition(r, 0)->widget());
            // An empty QString equals an empty label text, so passing QString() finds the heading
            // row, whose first cell is blank.
            if (!head || head->text() != first) continue;
            QStringList out;
            for (int c = 1; c <= 3; ++c) out << qobject_cast<QLabel*>(g->itemAtPosition(r, c)->widget())->text();
            return out;
        }
        return {};
    }
    // Clicks the chip as a user would and lets events run until the page reports the new period. A
    // failed ASSERT leaves just this helper, not the calling test.
    static void choose(StatsScreen& s, const char* period) {
        auto* chip = s.findChild<QPushButton*>(QStringLiteral("periodChip_") + QString::fromUtf8(period));
        ASSERT_TRUE(chip);
        chip->click();
        ASSERT_TRUE(tests::waitUntil([&] { return s.period() == period; }));
    }
};

}  // namespace

TEST(StatsText, NumbersChangesAndSeasonLabels) {
    EXPECT_EQ(statNumber(12.345, 1), QStringLiteral("12,3"));
    // Rounding to one decimal would leave "-0,0"; the sign must vanish with the digits.
    EXPECT_EQ(statNumber(-0.01, 1), QStringLiteral("0,0"));
    // A half rounds up here; rounding halves to the even digit would give 1234.
    EXPECT_EQ(statNumber(1234.5), QStringLiteral("1235"));
    // Zero as the previous value leaves nothing to divide by and reads "–", as does a pair marked
    // not comparable. For 101 against 200 the change is -49,5, shown as -50.
    struct Case { double cur, prev; bool comparable; const char* text; };
    const Case cases[] = {
        {120, 100, true, "+20 %"}, {80, 100, true, "-20 %"}, {100, 100, true, "+0 %"},
        {5, 0, true, "–"},         {120, 100, false, "–"},  {101, 200, true, "-50 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(statChange(c.cur, c.prev, c.comparable), QString::fromUtf8(c.text)) << c.cur;
    EXPECT_EQ(seasonLabel(2009), QStringLiteral("2009/10"));
    // The second year is taken modulo 100 without padding: 2009 gives 9, and 2100 gives 0.
    EXPECT_EQ(seasonLabel(2008), QStringLiteral("2008/9"));
    EXPECT_EQ(seasonLabel(2099), QStringLiteral("2099/0"));
}

TEST_F(StatsScreenTest, EmptyKennel) {
    StatsScreen s(*repo);
    s.resize(420, 800);
    s.show();
    EXPECT_TRUE(shown<QWidget>(&s, QStringLiteral("feedCard")).isEmpty());
    EXPECT_EQ(texts(&s, "periodWindow"), QStringList{QStringLiteral("05.03.2026")});
    EXPECT_EQ(texts(&s, "statsEmpty"), QStringList{QStringLiteral("Keine Hunde.")});
    choose(s, "week");
    // The week is seven days with today included: 27 and 28 February plus 1 to 5 March.
    EXPECT_EQ(texts(&s, "periodWindow"), QStringList{QStringLiteral("27.02.2026 – 05.03.2026")});
    EXPECT_EQ(texts(&s, "statsEmpty"), QStringList{QStringLiteral("Keine Hunde.")});
    choose(s, "season");
    EXPECT_EQ(texts(&s, "statsEmpty"), QStringList{QStringLiteral("Noch keine Daten.")});
    EXPECT_EQ(texts(&s, "seasonTitle"), QStringList{QStringLiteral("🏆 Saison 2025/26 · seit 01.10.2025")});
    EXPECT_EQ(row(&s, "seasonTable", QString()), (QStringList{"Diese", "2024/25", "Δ"}));
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Kilometer")), (QStringList{"0", "–", "–"}));
    // No runs means each day of the season so far is a rest day: 31 + 30 + 31 + 31 + 28 from
    // October to February, plus 5 in March, is 156.
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Ruhetage")), (QStringList{"156", "–", "–"}));
    // With no dogs the average is 0,0 rather than a division by zero; the previous season has no
    // data and reads "–".
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("km je Hund")), (QStringList{"0,0", "–", "–"}));
    EXPECT_TRUE(texts(&s, "positionsLine").isEmpty());
    EXPECT_TRUE(texts(&s, "monthsTitle").isEmpty());
}

TEST_F(StatsScreenTest, FeedCard) {
    repo->save(std::string("d1"), j(R"({"name":"Aki","status":"Aktiv"})"));
    repo->save(std::string("d2"), j(R"({"name":"Balu","status":"Aktiv","feed":""})"));
    StatsScreen s(*repo);
    s.show();
    // A missing feed field and an empty one both count as not stated.
    EXPECT_EQ(texts(&s, "feedLine"), QStringList{QStringLiteral("0,0 kg/Tag · 0,0 kg/Woche · 0 Hunde (2 ohne Angabe)")});
    EXPECT_TRUE(texts(&s, "feedChip").isEmpty());
    {
        // The count of dogs without an amount speaks the chosen language too.
        AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("stats_feed_lang")));
        AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
        AppSettings::instance().load();
        AppSettings::instance().setLang("sv");
        StatsScreen sv(*repo);
        sv.show();  // the page is built when first shown
        const QStringList line = texts(&sv, "feedLine");
        ASSERT_EQ(line.size(), 1);
        EXPECT_FALSE(line.front().contains(QStringLiteral("ohne Angabe"))) << line.front().toStdString();
        EXPECT_TRUE(line.front().contains(QStringLiteral("(2 "))) << line.front().toStdString();
        // Back to the default language, since the expectations that follow are German again.
        AppSettings::instance().resetForTests();
        AppSettings::instance().setAssetsDir({});
    }

    repo->patch("dogs", "d1", j(R"({"feed":"300 g"})"));
    // The same screen stays open, so this checks the in-place update: 0,3 kg a day times 7 is 2,1
    // kg a week.
    repo->flushChanges();
    EXPECT_EQ(texts(&s, "feedLine"), QStringList{QStringLiteral("0,3 kg/Tag · 2,1 kg/Woche · 1 Hunde (1 ohne Angabe)")});
    EXPECT_TRUE(texts(&s, "feedChip").isEmpty());  // the only type is the unnamed one

    repo->patch("dogs", "d2", j(R"({"feed":"0,5 kg","feedType":"Nass"})"));
    repo->flushChanges();
    EXPECT_EQ(texts(&s, "feedLine"), QStringList{QStringLiteral("0,8 kg/Tag · 5,6 kg/Woche · 2 Hunde")});
    // With a second type the chips appear, and the dog without a feed type is listed under "–".
    EXPECT_EQ(texts(&s, "feedChip"), (QStringList{"–: 0,3 kg/Tag", "Nass: 0,5 kg/Tag"}));
}

TEST_F(StatsScreenTest, PeriodCardsAndTaps) {
    seed();
    StatsScreen s(*repo);
    s.resize(420, 800);
    s.show();
    choose(s, "week");
    // Largest distance first: 60, 40, 40 and 0 km. Balu and Cira tie and stand in alphabetical
    // order.
    EXPECT_EQ(texts(&s, "dogCardTitle"), (QStringList{"Aki", "Balu", "Cira ✝", "Dox"}));
    const QStringList subs = texts(&s, "dogCardSubtitle");
    ASSERT_EQ(subs.size(), 4);
    // The last run has no team name, so its kind, "Tour", is shown in that place; the run before
    // it would read "Rot".
    EXPECT_EQ(subs[0], QStringLiteral("2 Läufe · gesund\nZuletzt: Tour"));
    // Just the start and the end are compared, which leaves open what the line carries after the
    // injury's note.
    EXPECT_TRUE(subs[1].startsWith(QStringLiteral("1 Läufe · Verletzung: Pfote"))) << subs[1].toStdString();
    EXPECT_TRUE(subs[1].endsWith(QStringLiteral("\nZuletzt: Rot")));
    EXPECT_EQ(subs[2], QStringLiteral("1 Läufe · Verstorben\nZuletzt: Rot"));
    // A dog without runs in the window gets no "Zuletzt" line at all.
    EXPECT_EQ(subs[3], QStringLiteral("0 Läufe · gesund"));
    EXPECT_EQ(texts(&s, "dogCardKm"), (QStringList{"60,0 km", "40,0 km", "40,0 km", "0,0 km"}));
    tests::saveScreenshot(&s, QStringLiteral("stats_period"));

    auto* card = s.findChild<QWidget*>(QStringLiteral("dogCard_d2"));
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed.back()->objectName(), QStringLiteral("page_DogDetailScreen"));

    // "Tag": only today's run; a dead dog that did not run today is left out.
    choose(s, "day");
    EXPECT_EQ(texts(&s, "dogCardTitle"), (QStringList{"Aki", "Balu", "Dox"}));

    // Rebuilds replace the view: the chips stay four.
    for (int i = 0; i < 3; ++i) repo->_changed();
    // Counts the visible push buttons of the whole page, so another button anywhere on it would
    // also change this number.
    EXPECT_EQ(shown<QPushButton>(&s, QString()).size(), 4);
}

TEST_F(StatsScreenTest, SeasonComparison) {
    seed();
    StatsScreen s(*repo);
    s.resize(420, 900);
    s.show();
    choose(s, "season");
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Kilometer")), (QStringList{"120", "100", "+20 %"}));
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Trainings")), (QStringList{"3", "1", "+200 %"}));
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Hunde im Einsatz")), (QStringList{"3", "1", "+200 %"}));
    // Distance over dogs used: 120 / 3 = 40 against 100 / 1, which is -60 %.
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("km je Hund")), (QStringList{"40,0", "100,0", "-60 %"}));
    // Starts per dog, not runs per dog: the three runs had 3 + 1 + 2 = 6 starts, and 6 / 3 = 2.
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Trainings je Hund")), (QStringList{"2,0", "1,0", "+100 %"}));
    // Four positions were recorded; "Team 1" and "Team 2" merge into "Team", two of four. The
    // November run names no positions and adds nothing to the base.
    EXPECT_EQ(texts(&s, "positionsLine"), QStringList{QStringLiteral("Positionen: Team 50 % · Leader 25 % · Wheel 25 %")});
    // Months without a run get no entry, so November is followed directly by March.
    EXPECT_EQ(texts(&s, "monthLabel"), (QStringList{"11/25", "03/26"}));
    EXPECT_EQ(texts(&s, "monthKm"), (QStringList{"60 km", "60 km"}));
    EXPECT_EQ(row(&s, "dogSeasonTable", QString()), (QStringList{"2025/26", "2024/25", "Δ"}));
    EXPECT_EQ(row(&s, "dogSeasonTable", QStringLiteral("Aki")), (QStringList{"120", "100", "+20 %"}));
    // Balu's 500 km of January 2024 lie before the previous season, so there is nothing to compare
    // with.
    EXPECT_EQ(row(&s, "dogSeasonTable", QStringLiteral("Balu")), (QStringList{"100", "–", "–"}));
    EXPECT_EQ(texts(&s, "dogSeasonName"), (QStringList{"Aki", "Balu", "Cira"}));
    EXPECT_TRUE(texts(&s, "coverNotice").isEmpty());
    tests::saveScreenshot(&s, QStringLiteral("stats_season"));

    // value(1) yields null when there are too few rows, which the next line turns into a plain
    // failure.
    auto* name = shown<QLabel>(&s, QStringLiteral("dogSeasonName")).value(1);
    ASSERT_TRUE(name);
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed.back()->objectName(), QStringLiteral("page_DogDetailScreen"));

    // Without the previous season's run everything to compare reads "–".
    repo->removeDoc("trainings", "p1");
    repo->flushChanges();
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Kilometer")), (QStringList{"120", "–", "–"}));
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Trainings je Hund")), (QStringList{"2,0", "–", "–"}));
    EXPECT_EQ(row(&s, "dogSeasonTable", QStringLiteral("Aki")), (QStringList{"120", "–", "–"}));
}

TEST_F(StatsScreenTest, UsUnits) {
    seed();
    AppSettings::instance().setUnits("us");
    StatsScreen s(*repo);
    s.show();
    // 1,1 kg is 2,43 lb. The first twelve characters cover the daily amount without tying the test
    // to the rest of the line.
    EXPECT_EQ(texts(&s, "feedLine").value(0).left(12), QStringLiteral("2,4 lb/Tag ·"));
    choose(s, "season");
    // 120 km is 74,6 mi and 100 km is 62,1 mi. The change comes from the unrounded figures: 75
    // against 62 would give +21 %.
    EXPECT_EQ(row(&s, "seasonTable", QStringLiteral("Meilen")), (QStringList{"75", "62", "+20 %"}));
    EXPECT_FALSE(row(&s, "seasonTable", QStringLiteral("mi je Hund")).isEmpty());
    EXPECT_EQ(texts(&s, "monthKm").value(0), QStringLiteral("37 mi"));
}

TEST_F(StatsScreenTest, IncompleteTrainingsOnFieldMachines) {
    seed();
    struct Case { const char* what; Role role; const char* cover; const char* period; QString notice; };
    const QString from = QStringLiteral(
        "Auf diesem Gerät liegen Trainings erst ab 01.12.2025 vor – die Zahlen davor sind unvollständig.");
    // The season view also needs the previous season, so a guide's cover has to reach back to
    // October 2024 to avoid the notice. The week needs no more than its own seven days. With no
    // cover record even the week is marked, and an admin gets no notice whatever the record says.
    const Case cases[] = {
        {"guide, cover inside the season", Role::guide, "2025-12-01", "season", from},
        {"guide, cover before the comparison", Role::guide, "2024-09-01", "season", {}},
        {"guide, week after the cover", Role::guide, "2025-12-01", "week", {}},
        {"guide without cover", Role::guide, nullptr, "week",
         QStringLiteral("Auf diesem Gerät liegen nicht alle Trainings vor – die Zahlen sind unvollständig.")},
        {"admin, cover inside the season", Role::admin, "2025-12-01", "season", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Blanks the record of the previous round, because makeRepo leaves it alone when the cover
        // is null. The previous screen is gone by now, as it lived inside the loop body.
        store->setMeta("_sys", "traincover", std::nullopt, Doc());
        makeRepo(c.role, c.cover);
        StatsScreen s(*repo);
        s.show();
        choose(s, c.period);
        EXPECT_EQ(texts(&s, "coverNotice"), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    }
}
