/*
 * Checks the live map's texts and groups against exact German strings, from the silence limit
 * through age and details to the group lines. The fixture puts the settings back to their defaults
 * before each test, since the language and units they hold shape the expected strings. Ages are
 * measured from a fixed current time. Each test starts from a small position and adds just the
 * fields it is about.
 */
#include "training/live_view.h"

#include "core/settings.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

constexpr long long kLiveNow = 1750000000000LL;

// 12.34 and 9.96 are chosen to show rounding to one decimal: 12,3 km, and 10,0 km/h where cutting
// would give 9,9.
LivePos team(const char* name, long long ageMs, bool paused = false) {
    LivePos p;
    p.name = name;
    p.atMs = kLiveNow - ageMs;
    p.paused = paused;
    p.km = 12.34;
    p.kmh = 9.96;
    return p;
}

// The units share guide g1, so tests that count guides have to take further ones from assignedTo.
Doc unit(const char* id, std::vector<std::string> dogs, const char* type = "staff") {
    return Doc{{"id", id}, {"type", type}, {"dogIds", dogs}, {"guideUid", "g1"}};
}

// The settings are one shared instance, so a change left by another test would otherwise reach
// these.
struct LiveView : ::testing::Test {
    LiveView() { AppSettings::instance().resetForTests(); }
};

}  // namespace

TEST_F(LiveView, SilentAfterThreeMinutesUnlessPaused) {
    // subtitleStart is compared as a prefix, which lets a row name just the part it is about.
    struct Case { const char* what; long long age; bool paused; bool silent; const char* label; const char* subtitleStart; };
    // The first two rows sit on either side of the 180000 ms limit. The paused team stays quiet
    // about its age even after an hour, and a sender's clock running 30 s ahead is not taken for
    // silence.
    const Case cases[] = {
        {"exactly 3 minutes", 180000, false, false, "Nord", "12,3 km · 10,0 km/h"},
        {"1 ms more", 180001, false, true, "Nord (3 min)", "Keine Meldung seit 3 Min · 12,3 km"},
        {"almost 2 hours", 7199000, false, true, "Nord (119 min)", "Keine Meldung seit 119 Min · "},
        {"paused for an hour", 3600000, true, false, "Nord", "12,3 km"},
        {"a little in the future", -30000, false, false, "Nord", "12,3 km"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LivePos p = team("Nord", c.age, c.paused);
        EXPECT_EQ(liveSilent(p, kLiveNow), c.silent);
        EXPECT_EQ(liveMapLabel(p, kLiveNow), QString::fromUtf8(c.label));
        EXPECT_TRUE(liveSubtitle(p, kLiveNow).startsWith(QString::fromUtf8(c.subtitleStart))) << liveSubtitle(p, kLiveNow).toStdString();
    }
    // A future position gives 0 and not a negative number of minutes.
    EXPECT_EQ(liveSilentMinutes(team("Nord", -30000), kLiveNow), 0);
}

TEST_F(LiveView, GuestTeamsInLabelAndLine) {
    // 200000 ms is 3 minutes and 20 seconds, past the limit and shown as 3 minutes.
    LivePos p = team("Nord", 200000);
    p.team = "Polar";
    p.guestTeams = {"Familie Berg", "Schmidts"};
    EXPECT_EQ(liveMapLabel(p, kLiveNow), "Nord +2 (3 min)");
    EXPECT_EQ(liveTitle(p), "Nord · Polar");
    EXPECT_EQ(liveSubtitle(p, kLiveNow), QString::fromUtf8("Keine Meldung seit 3 Min · 12,3 km · 10,0 km/h · 🎫 2 Gäste-Teams"));
    p.team.clear();
    // Without a team name the separator goes too.
    EXPECT_EQ(liveTitle(p), "Nord");
}

TEST_F(LiveView, AgeText) {
    struct Case { double ageMs; const char* text; };
    // 119400 and 119600 ms lie on either side of the rounding step to 120 seconds, where the text
    // changes from seconds to minutes. From there minutes are cut: 179999 ms is still 2. The
    // negative age is shown as 0.
    const Case cases[] = {
        {0, "vor 0 s"}, {-20000, "vor 0 s"}, {119400, "vor 119 s"}, {119600, "vor 1 Min"}, {179999, "vor 2 Min"}, {7200000, "vor 120 Min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageMs);
        EXPECT_EQ(liveAgoText(kLiveNow - (long long)c.ageMs, kLiveNow), QString::fromUtf8(c.text));
    }
}

TEST_F(LiveView, DetailRowsLeaveOutEmptyOnes) {
    LivePos p = team("Nord", 65000);
    p.team = "Polar";
    p.dogs = 8;
    // The start is built from local date and time, so the expected 09:05 holds in whatever time
    // zone the test runs.
    p.startMs = QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    p.summary = "1 Guide, 8 Hunde";
    p.guestTeams = {"Berg", "Schmidt"};
    p.planName = "Abisko";
    using Rows = std::vector<std::pair<QString, QString>>;
    // The comparison covers the order of the rows as well as their content. There is no date row
    // because no plan is passed.
    EXPECT_EQ(liveDetailRows(p, nullptr, kLiveNow), (Rows{{"Tour / Training", "Abisko"},
                                                      {"Team", "Polar"},
                                                      {"Geschwindigkeit", "10,0 km/h"},
                                                      {"Strecke", "12,3 km"},
                                                      {"Hunde", "8"},
                                                      {"Status", "unterwegs"},
                                                      {"Gestartet", "09:05"},
                                                      {"Stand", "vor 65 s"},
                                                      {"Vurizaze", "1 Guide, 8 Hunde"},
                                                      {"Gäste-Teams", "2: Berg, Schmidt"}}));

    // A bare position: no tour, team, dogs, start, units or guests; paused.
    LivePos bare = team("Süd", 1000, true);
    // Speed, distance, status and age remain, as these have a value for any position.
    EXPECT_EQ(liveDetailRows(bare, nullptr, kLiveNow), (Rows{{"Geschwindigkeit", "10,0 km/h"},
                                                         {"Strecke", "12,3 km"},
                                                         {"Status", "Pause"},
                                                         {"Stand", "vor 1 s"}}));

    // With its plan: the tour's name, the days and the tour's own summary.
    const Doc plan{{"kind", "Tour"}, {"tourName", "Kungsleden"}, {"date", "2025-03-07"}, {"dateEnd", "2025-03-09"},
                   {"assignedTo", {"g1", "g2"}}, {"teamDogIds", {"a", "b"}},
                   {"gespanne", Doc::array({unit("u1", {"c", "d"}), unit("u2", {"e"}, "guest")})}};
    // The details read the plan passed by pointer and do not look it up by this id.
    bare.planId = "t1";
    const Rows withPlan = liveDetailRows(bare, &plan, kLiveNow);
    // The position has no planName of its own, so tourName is used, ahead of kind.
    EXPECT_EQ(withPlan.front(), (std::pair<QString, QString>{"Tour / Training", "Kungsleden"}));
    EXPECT_NE(std::find(withPlan.begin(), withPlan.end(), std::pair<QString, QString>{"Datum", "07.03.2025 – 09.03.2025"}), withPlan.end());
    EXPECT_NE(std::find(withPlan.begin(), withPlan.end(), std::pair<QString, QString>{"Vurizaze", "2 Guides, 1 Gäste-Vurizaz, 5 Hunde"}),
              withPlan.end());
    // One day only; no tour name falls back to the kind; no units falls back to the summary.
    const Doc day{{"kind", "Training"}, {"date", "2025-03-07"}};
    bare.summary = "1 Guide, 6 Hunde";
    // The dates are equal when dateEnd is missing, so a single day is shown without a dash.
    const Rows oneDay = liveDetailRows(bare, &day, kLiveNow);
    EXPECT_EQ(oneDay.front().second, "Training");
    EXPECT_NE(std::find(oneDay.begin(), oneDay.end(), std::pair<QString, QString>{"Datum", "07.03.2025"}), oneDay.end());
    EXPECT_NE(std::find(oneDay.begin(), oneDay.end(), std::pair<QString, QString>{"Vurizaze", "1 Guide, 6 Hunde"}), oneDay.end());
    const Doc noDate{{"kind", "Training"}, {"date", "irgendwann"}};
    // An unreadable date removes just the date row and leaves the others in place.
    for (const auto& [label, value] : liveDetailRows(bare, &noDate, kLiveNow)) EXPECT_NE(label, "Datum");
}

TEST_F(LiveView, GroupOfAPlan) {
    // Three units and a teamId make four teams, even though no own dogs are listed.
    const Doc plan{{"teamId", "team1"}, {"gespanne", Doc::array({unit("u1", {"c"}), unit("u2", {"d"}), unit("u3", {"e"})})}};
    EXPECT_EQ(livePlanTeams(&plan), 4);
    EXPECT_EQ(livePlanTeams(nullptr), 0);
    // Dog c belongs to the unit, but a is left over and makes an own team: 1 + 1 = 2.
    const Doc ownDogsOnly{{"dogIds", {"a", "c"}}, {"gespanne", Doc::array({unit("u1", {"c"})})}};
    EXPECT_EQ(livePlanTeams(&ownDogsOnly), 2);
    // Here the unit takes the only dog, so no own team is counted.
    const Doc unitsOnly{{"dogIds", {"c"}}, {"gespanne", Doc::array({unit("u1", {"c"})})}};
    EXPECT_EQ(livePlanTeams(&unitsOnly), 1);

    // Anna and Ben share a plan, Cleo has another and Dora has none, so Dora must come back alone.
    LivePos a = team("Anna", 1000), b = team("Ben", 1000, true), c = team("Cleo", 1000), d = team("Dora", 1000);
    a.planId = b.planId = "t1";
    c.planId = "t2";
    const std::vector<LivePos> visible{a, b, c, d};
    EXPECT_EQ(liveGroup(b, visible).size(), 2u);
    // The group keeps the order of the visible list; the position asked about does not move to the
    // front.
    EXPECT_EQ(liveGroup(b, visible).front().name, "Anna");
    EXPECT_EQ(liveGroup(d, visible).size(), 1u);
    EXPECT_EQ(liveGroupLine(2, 4), "2 von 4 Teams draußen");
    EXPECT_EQ(liveGroupLine(1, 0), "1 Teams draußen");

    a.team = "Polar";
    // Ben is paused and has no team, so his line shows the pause sign in place of the icon and
    // goes straight from name to speed.
    EXPECT_EQ(liveMemberLine(a), QString(QChar(char16_t(0xE903))) + " Anna · Polar · 10,0 km/h · 12,3 km");
    EXPECT_EQ(liveMemberLine(b), QString::fromUtf8("⏸ Ben · 10,0 km/h · 12,3 km"));
}
