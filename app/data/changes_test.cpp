/*
 * Checks how changes are collected and how the repository announces them. The first test works on
 * a bare Changes value; the others drive a repository without a cloud connection and record each
 * notice it emits. Writes are announced when the event loop turns, while flushChanges() announces
 * at once what the clock has changed. Tests therefore pin the time, act, turn or flush, and then
 * look at the recorded notices, clearing them between steps. Where lights matter, the repository's
 * light() is compared with a result from ampelFor().
 */
#include "data/changes.h"
#include "data/dog_repository.h"

#include "core/settings.h"
#include "data/clock.h"
#include "health/health.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using zelvori::tests::j;

// A started repository on a store of its own, with a fixed clock and a list of the notices heard.
// The repository uses the store by raw pointer, so `store` is declared first and destroyed after
// it.
struct NoticeTest : ::testing::Test {
    QString dir = tests::tempDir("notices");
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    std::vector<Changes> heard;

    NoticeTest() {
        pinNow(QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30), Qt::UTC));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1");
        QObject::connect(repo.get(), &DogRepository::changes, [this](const Changes& c) { heard.push_back(c); });
        repo->start();
        repo->stop();
        // Whatever starting up announces is delivered here and then dropped, so tests count only
        // notices from their own steps.
        QCoreApplication::processEvents();
        heard.clear();
    }
    // The pinned time is global; releasing it keeps it from leaking into later tests.
    ~NoticeTest() override { pinNow(std::nullopt); }

    void turn() { QCoreApplication::processEvents(); }
};

// Renders the three answers of idsOf() as text: "*" for null (the whole collection may have
// changed), "" for an untouched collection, otherwise the ids joined by commas in the set's sorted
// order.
std::string idsText(const Changes& c, const std::string& coll) {
    const auto* ids = c.idsOf(coll);
    if (!ids) return "*";
    std::string out;
    for (const auto& id : *ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

}  // namespace

TEST(Changes, IdsAddUpUntilTheCollectionCountsAsWhole) {
    Changes c;
    EXPECT_TRUE(c.empty());
    c.touch("tasks", "t1");
    c.touch("tasks", "t2");
    EXPECT_EQ(idsText(c, "tasks"), "t1,t2");
    EXPECT_TRUE(c.touches("tasks"));
    EXPECT_FALSE(c.touches("dogs"));
    EXPECT_EQ(idsText(c, "dogs"), "");
    // Runs from 0 to 64 inclusive, so 65 ids: 64 still fit, and the 65th empties the set, which
    // stands for the whole collection.
    for (int i = 0; i <= static_cast<int>(Changes::kMaxIds); ++i) c.touch("care", "c" + std::to_string(i));
    EXPECT_EQ(idsText(c, "care"), "*");
    // The empty set must not be taken for a fresh one, or this single id would hide the 65 changes
    // before it.
    c.touch("care", "again");  // stays whole
    EXPECT_EQ(idsText(c, "care"), "*");

    Changes other;
    other.touchAll("tasks");
    other.lights.insert("d1");
    c.merge(other);
    // Whole beats named ids when merging: "t1,t2" is given up because the other side names none.
    EXPECT_EQ(idsText(c, "tasks"), "*");
    EXPECT_TRUE(c.lightChanged("d1"));
    EXPECT_FALSE(c.lightChanged("d2"));

    Changes everything;
    everything.all = true;
    // Merging `all` clears the collections, yet every question now answers yes, even for names
    // never touched.
    c.merge(everything);
    EXPECT_TRUE(c.touches("anything"));
    EXPECT_EQ(idsText(c, "dogs"), "*");
    EXPECT_TRUE(c.lightChanged("d2"));
}

// Writes of one turn reach listeners as one notice naming what they touched.
TEST_F(NoticeTest, WritesOfOneTurnMakeOneNoticeNamingThem) {
    const auto t1 = repo->add("tasks", j(R"({"title":"Futter"})"));
    const auto t2 = repo->add("tasks", j(R"({"title":"Wasser"})"));
    repo->patch("tasks", t1, j(R"({"done":true})"));
    EXPECT_TRUE(heard.empty());  // not before the loop turns
    turn();
    ASSERT_EQ(heard.size(), 1u);
    // t1 was written twice but is named once. Ids are generated, so their order is unknown here;
    // min and max put them in the set's order.
    EXPECT_EQ(idsText(heard[0], "tasks"), std::min(t1, t2) + "," + std::max(t1, t2));
    EXPECT_FALSE(heard[0].touches("dogs"));
    EXPECT_FALSE(heard[0].lightsChanged());
    turn();
    EXPECT_EQ(heard.size(), 1u);  // nothing more to say
}

TEST_F(NoticeTest, LightsNamedOnlyWhenTheyDiffer) {
    const auto dog = repo->save(std::nullopt, j(R"({"name":"Aska","gender":"Rüde"})"));
    turn();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].touches("dogs"));
    // Read before the next writes, so there is a known light to compare with later.
    const auto baseline = repo->light(dog);
    EXPECT_EQ(baseline, repo->ampelFor(dog));
    heard.clear();

    // A feeding note leaves the light as it was; an injury turns it.
    repo->add("care", Doc{{"dogId", dog}, {"type", "Fütterung"}, {"date", "2025-03-01"}});
    turn();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].touches("care"));
    EXPECT_FALSE(heard[0].lightChanged(dog));
    heard.clear();

    const auto injury = repo->add("care", Doc{{"dogId", dog}, {"type", "Verletzung"}, {"date", "2025-03-01"}, {"restriction", true}});
    turn();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].lightChanged(dog));
    // The injury also leads to an audit entry, and the same notice names that collection.
    EXPECT_TRUE(heard[0].touches("haudit"));
    EXPECT_EQ(repo->light(dog), repo->ampelFor(dog));
    EXPECT_EQ(repo->light(dog).level, health::Ampel::red);
    heard.clear();

    repo->removeDoc("care", injury);
    turn();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].lightChanged(dog));
    // The whole light must return to what it was, not just its level.
    EXPECT_EQ(repo->light(dog), baseline);
}

// Time turns lights without a write: a give falls due with the clock, and a new day recomputes every light.
TEST_F(NoticeTest, TimeTurnsLightsWithoutAWrite) {
    const QDate day(2025, 3, 1);
    // One hour before the medication's 09:00, so the give is not yet due. The end date of 5 March
    // keeps the course running on both days used here.
    pinNow(QDateTime(day, QTime(8, 0)));
    const auto dog = repo->save(std::nullopt, j(R"({"name":"Aska"})"));
    const auto calm = repo->save(std::nullopt, j(R"({"name":"Balto"})"));
    repo->add("care", Doc{{"dogId", dog}, {"type", "Medikament"}, {"date", "2025-03-01"}, {"recurrence", "daily"},
                          {"time", "09:00"}, {"medCategory", "Schmerzmittel"}, {"endDate", "2025-03-05"}});
    turn();
    const auto early = repo->light(dog);
    // The value is not needed; the call makes sure this dog's light has been asked for too before
    // the clock moves, so its absence from the next notice means it did not change.
    repo->light(calm);
    heard.clear();

    pinNow(QDateTime(day, QTime(9, 30)));
    // No write has scheduled a notice, so the test asks for the clock check itself.
    repo->flushChanges();
    const auto late = repo->light(dog);
    EXPECT_EQ(late, repo->ampelFor(dog));
    EXPECT_NE(early, late);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].lightChanged(dog));
    EXPECT_FALSE(heard[0].lightChanged(calm));
    // Only time has passed, so the light is named but no collection is.
    EXPECT_FALSE(heard[0].touches("care"));
    heard.clear();

    pinNow(QDateTime(day.addDays(1), QTime(8, 0)));
    repo->flushChanges();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].allLights);
    EXPECT_EQ(repo->light(dog), repo->ampelFor(dog));
}

// Every midnight is said once, whether or not anyone asked for a light: pages
// that show "today" (what is due, today's tours) hear of it by nothing else.
TEST_F(NoticeTest, EveryMidnightIsSaidOnceThoughNoLightIsHeld) {
    const QDate day(2025, 3, 1);
    repo->save(std::nullopt, j(R"({"name":"Aska"})"));
    turn();
    heard.clear();
    // Still the day the fixture started on, ten seconds before midnight, so there is nothing to
    // announce.
    pinNow(QDateTime(day, QTime(23, 59, 50)));
    repo->flushChanges();
    EXPECT_TRUE(heard.empty());
    for (int night = 1; night <= 3; ++night) {
        SCOPED_TRACE(night);
        heard.clear();
        // Nights 1 to 3 are five seconds into 2, 3 and 4 March. Several in a row show that the
        // repository remembers the day last announced instead of announcing only the first change.
        pinNow(QDateTime(day.addDays(night), QTime(0, 0, 5)));
        repo->flushChanges();
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_TRUE(heard[0].newDay);
        EXPECT_TRUE(heard[0].dayTurned());
        EXPECT_TRUE(heard[0].allLights);
        EXPECT_FALSE(heard[0].touches("care"));
        // Later in the same day: nothing more to say.
        pinNow(QDateTime(day.addDays(night), QTime(7, 0)));
        repo->flushChanges();
        EXPECT_EQ(heard.size(), 1u);
    }
    // A write in the first turn of a new day: one notice says both.
    heard.clear();
    pinNow(QDateTime(day.addDays(4), QTime(0, 1)));
    repo->add("tasks", Doc{{"title", "Zaun"}});
    turn();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].newDay);
    EXPECT_TRUE(heard[0].touches("tasks"));
    // Merged notices keep the new day.
    Changes merged;
    // Starting from an empty value shows that merge() carries the flag over, and a notice with
    // `newDay` set does not count as empty.
    merged.merge(heard[0]);
    EXPECT_TRUE(merged.newDay);
    EXPECT_FALSE(merged.empty());
}

// A change of language while the kennel is shown: the lights' reasons are
// written anew in the new language (the dashboard showed them in the old one).
TEST_F(NoticeTest, LightsSpeakTheNewLanguage) {
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("lights_lang")));
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    AppSettings::instance().setLang("de");
    const auto dog = repo->save(std::nullopt, j(R"({"name":"Kiruna","gender":"Hündin"})"));
    // A restricting injury gives the light a reason to put into words; without any text the
    // comparison of languages would show nothing.
    repo->add("care", Doc{{"dogId", dog}, {"type", "Verletzung"}, {"date", "2025-03-01"}, {"restriction", true}});
    turn();
    const QString german = repo->light(dog).texts.join(QStringLiteral(" | "));
    ASSERT_FALSE(german.isEmpty());
    AppSettings::instance().setLang("en");
    // No document is written here; the turn lets the language change take effect before the light
    // is read again.
    turn();
    EXPECT_EQ(repo->light(dog), repo->ampelFor(dog));
    EXPECT_NE(repo->light(dog).texts.join(QStringLiteral(" | ")), german);
    // The settings are one shared instance, so they are put back for the tests that follow.
    AppSettings::instance().resetForTests();
    AppSettings::instance().setAssetsDir({});
}
