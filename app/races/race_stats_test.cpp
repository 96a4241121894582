/*
 * Checks the race figures against small in-memory collections with a fixed "now", so no result
 * depends on the real clock. Kennel holds the documents and builds a fresh source for each call of
 * stats, which lets a test fill the collections first and ask afterwards. Most expectations sit on
 * a boundary: the first day of a season, the edge of the 30 days, the end day of a medication, a
 * birthday. The last test feeds the same documents through the per-dog lookups and expects the
 * same figures as from the grouped collections.
 */
#include "races/race_stats.h"

#include "dogs/dog_stats.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::races;

namespace {

// The hour is arbitrary; the tests vary the day alone.
QDateTime at(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(10, 0)); }

// The collections of one kennel; a source over them lives as long as the fixture.
struct Kennel {
    DocMap dogs, trainings, care, careEvents, observations, raceDogs, races;
    // Shared counter for generated ids. Each test adds fewer than ten runs, so "t1", "t2" and so
    // on also sort in the order of adding.
    int next = 0;
    std::string id(const char* prefix) { return prefix + std::to_string(++next); }
    // `distKm` is the whole run's distance and `dogKm` maps dog ids to their own share. A null for
    // either leaves the field out of the document instead of storing null.
    void run(const std::string& date, const Doc& distKm, std::vector<std::string> dogIds, Doc dogKm = nullptr,
             const char* status = "durchgeführt") {
        Doc t{{"date", date}, {"status", status}, {"dogIds", dogIds}};
        if (!distKm.is_null()) t["distKm"] = distKm;
        if (!dogKm.is_null()) t["dogKm"] = dogKm;
        trainings[id("t")] = t;
    }
    // The source points into this fixture's members, so it may be returned by value but must not
    // outlive the Kennel.
    RaceStatsSource source() const { return raceStatsSource(dogs, trainings, care, careEvents, observations, raceDogs, races); }
    // An unknown dog fails the test and yields empty figures instead of dereferencing nothing. The
    // history pointers in the result stay valid after the temporary source is gone, since they
    // point at the documents in raceDogs.
    DogRaceStats stats(const std::string& dog, const QDateTime& now) const {
        auto s = dogRaceStats(source(), dog, now);
        EXPECT_TRUE(s);
        return s ? *s : DogRaceStats{};
    }
};

}  // namespace

TEST(RaceStats, SeasonStartsOnTheFirstOfOctober) {
    // 30 September still belongs to the season begun the year before; one day later the start
    // jumps to the new year's 1 October.
    EXPECT_EQ(dogs::seasonStartIso(at(2024, 9, 30)), "2023-10-01");
    EXPECT_EQ(dogs::seasonStartIso(at(2024, 10, 1)), "2024-10-01");

    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}};
    k.run("2023-09-30", 7.0, {"d1"});
    k.run("2023-10-01", 11.0, {"d1"});
    k.run("2024-09-30", 3.0, {"d1"});
    // The season start is 2023-10-01, so the runs of 11 and 3 km count, giving 14, while the 7 km
    // from the day before fall out.
    EXPECT_DOUBLE_EQ(k.stats("d1", at(2024, 9, 30)).kmSeason, 14.0) << "the season began 1 October of the year before";
    EXPECT_DOUBLE_EQ(k.stats("d1", at(2024, 10, 1)).kmSeason, 0.0) << "a new season began that day";
}

TEST(RaceStats, LastRunAndRestDays) {
    struct Case {
        const char* what;
        std::vector<const char*> days;
        int restDays;
        std::optional<int> daysAgo;
        const char* line;
    };
    // Today is 2025-03-10 in each case. The pair of 29 and 45 days shows that the two figures part
    // ways: rest days stop at 30, while the "days ago" of the last run goes on to 45.
    const Case cases[] = {
        {"ran today", {"2025-03-10", "2025-03-01"}, 0, 0, "Letzter Lauf: 10.03.2025 · 12 km · heute · Ruhetage: 0"},
        {"last run 29 days ago", {"2025-02-09"}, 29, 29, "Letzter Lauf: 09.02.2025 · 12 km · vor 29 Tag(en) · Ruhetage: 29"},
        {"last run 45 days ago", {"2025-01-24"}, 30, 45, "Letzter Lauf: 24.01.2025 · 12 km · vor 45 Tag(en) · Ruhetage: 30"},
        {"never ran", {}, 30, std::nullopt, "Letzter Lauf: – · Ruhetage: 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kennel k;
        k.dogs["d1"] = Doc{{"name", "Aki"}};
        // 12.4 km must show as "12 km", so the expected lines also check the rounding.
        for (const char* day : c.days) k.run(day, 12.4, {"d1"});
        k.run("2025-03-10", 50.0, {"d2"});                                    // another dog's run
        k.run("2025-03-10", 50.0, {"d1"}, nullptr, "geplant");               // not done
        const DogRaceStats s = k.stats("d1", at(2025, 3, 10));
        EXPECT_EQ(s.restDays, c.restDays);
        EXPECT_EQ(s.lastRun ? s.lastRun->daysAgo : std::nullopt, c.daysAgo);
        EXPECT_EQ(lastRunText(s), QString::fromUtf8(c.line));
    }
}

TEST(RaceStats, SeasonCountsWholeRunsLoadTheDogsOwnKilometres) {
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}};
    // The dog ran 5 of the 12.5 km. Season kilometres take the whole distance, 12.5 + 20 = 32.5,
    // but the load figures take the dog's own 5.
    k.run("2025-03-08", 12.5, {"d1", "d2"}, Doc{{"d1", 5.0}});
    k.run("2025-01-20", 20.0, {"d1"});  // in the season, outside 30 days
    const DogRaceStats s = k.stats("d1", at(2025, 3, 10));
    EXPECT_DOUBLE_EQ(s.kmSeason, 32.5);
    EXPECT_DOUBLE_EQ(s.km7, 5.0);
    EXPECT_DOUBLE_EQ(s.km30, 5.0);
    EXPECT_EQ(kmWhole(s.kmSeason), "33") << "halves up";
    EXPECT_EQ(kmWhole(12.49), "12");
}

TEST(RaceStats, RunningMedications) {
    const std::string today = "2025-03-10";
    struct Case {
        const char* what;
        Doc care;
        bool active;
    };
    // Both kinds are tried on either side of today: the end day of a recurring entry and the day
    // of a one-time entry still count, the day before no longer does. The entry that starts later
    // is active because a recurring one is judged by its end alone.
    const Case cases[] = {
        {"recurring, ended yesterday", {{"type", "Medikament"}, {"recurrence", "daily"}, {"endDate", "2025-03-09"}}, false},
        {"recurring, ends today", {{"type", "Medikament"}, {"recurrence", "daily"}, {"endDate", "2025-03-10"}}, true},
        {"recurring, open-ended", {{"type", "Medikament"}, {"recurrence", "weekly"}}, true},
        {"recurring, empty end", {{"type", "Medikament"}, {"recurrence", "monthly"}, {"endDate", ""}}, true},
        {"recurring, starts later", {{"type", "Medikament"}, {"recurrence", "daily"}, {"date", "2025-04-01"}}, true},
        {"one-time tomorrow", {{"type", "Medikament"}, {"recurrence", "none"}, {"date", "2025-03-11"}}, true},
        {"one-time today, no recurrence", {{"type", "Medikament"}, {"date", "2025-03-10"}}, true},
        {"one-time yesterday", {{"type", "Medikament"}, {"recurrence", "none"}, {"date", "2025-03-09"}}, false},
        {"one-time without date", {{"type", "Medikament"}, {"recurrence", "none"}}, false},
        {"not a medication", {{"type", "Wurmkur"}, {"recurrence", "daily"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_medActive(c.care, today), c.active);
    }

    struct Label {
        const char* what;
        Doc care;
        const char* label;
    };
    // The name matters for "Sonstige" alone: a name next to another category is ignored, and a
    // name without a category gives no label at all.
    const Label labels[] = {
        {"other without name", {{"medCategory", "Sonstige"}}, "Sonstige"},
        {"other with empty name", {{"medCategory", "Sonstige"}, {"medName", ""}}, "Sonstige"},
        {"other with name", {{"medCategory", "Sonstige"}, {"medName", "Arnika"}}, "Arnika"},
        {"a category as stored", {{"medCategory", "Schmerzmittel"}, {"medName", "Metacam"}}, "Schmerzmittel"},
        {"no category", {{"medName", "Metacam"}}, ""},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.what);
        EXPECT_EQ(_medLabel(l.care), l.label);
    }

    // In the block: running ones with a label, in collection order, repeats kept.
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}};
    k.care["c1"] = Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"recurrence", "daily"}, {"medCategory", "Antibiotika"}};
    k.care["c2"] = Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"recurrence", "daily"}};  // no category
    k.care["c3"] = Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"date", "2025-03-09"}, {"medCategory", "Cortison"}};
    k.care["c4"] = Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"date", "2025-03-12"}, {"medCategory", "Antibiotika"}};
    k.care["c5"] = Doc{{"dogId", "d2"}, {"type", "Medikament"}, {"date", "2025-03-12"}, {"medCategory", "Cortison"}};
    // c1 and c4 remain and share a category, which is listed twice. c2 has no label, c3 was due
    // yesterday and c5 belongs to another dog.
    EXPECT_EQ(k.stats("d1", at(2025, 3, 10)).meds, (QStringList{"Antibiotika", "Antibiotika"}));
}

TEST(RaceStats, WarningsOfOpenInjuriesAndObservations) {
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}};
    k.care["c1"] = Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"note", "Pfote"}};
    k.care["c2"] = Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"note", "verheilt"}};
    k.care["c3"] = Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"note", "aufgehoben"}};
    k.care["c4"] = Doc{{"dogId", "d1"}, {"type", "Verletzung"}};
    k.care["c5"] = Doc{{"dogId", "d1"}, {"type", "Tierarzt"}, {"note", "Kontrolle"}};
    k.careEvents["e1"] = Doc{{"careId", "c2"}, {"kind", "resolved"}};
    k.careEvents["e2"] = Doc{{"careId", "c3"}, {"kind", "lifted"}};
    // A plain note on an injury must not close it, so "Pfote" stays among the warnings.
    k.careEvents["e3"] = Doc{{"careId", "c1"}, {"kind", "note"}};
    k.observations["o1"] = Doc{{"dogId", "d1"}, {"text", "lahmt"}};
    k.observations["o2"] = Doc{{"dogId", "d1"}, {"text", "erledigt"}, {"resolved", true}};
    k.observations["o3"] = Doc{{"dogId", "d1"}, {"resolved", false}};
    k.observations["o4"] = Doc{{"dogId", "d2"}, {"text", "fremd"}};
    // c1 and c4 are the open injuries and come before the observations o1 and o3. An entry without
    // a text shows the bare word, with no dash after it.
    EXPECT_EQ(k.stats("d1", at(2025, 3, 10)).warnings,
              (QStringList{"Verletzung – Pfote", "Verletzung", "Beobachtung – lahmt", "Beobachtung"}));
}

TEST(RaceStats, AgeFollowsTheProfilesRule) {
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}, {"birth", "2020-03-15"}};
    k.dogs["d2"] = Doc{{"name", "Bo"}, {"birth", "2020-03-15"}, {"death", "2024-01-02"}};
    k.dogs["d3"] = Doc{{"name", "Cleo"}};
    // One day before the birthday the dog is still 4, on the day itself 5.
    EXPECT_EQ(k.stats("d1", at(2025, 3, 14)).age, 4);
    EXPECT_EQ(k.stats("d1", at(2025, 3, 15)).age, 5);
    // Age stops at the death date: from 2020-03-15 to 2024-01-02 is 3 full years, whatever today
    // is.
    EXPECT_EQ(k.stats("d2", at(2025, 3, 15)).age, 3);
    EXPECT_EQ(k.stats("d3", at(2025, 3, 15)).age, std::nullopt);
}

TEST(RaceStats, HistoryPreferredPositionAndLines) {
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}};
    k.races["r1"] = Doc{{"name", "Polar Cup"}, {"startDate", "2025-02-01"}, {"status", "Beendet"}};
    // No start date, so its history line carries the name without a day.
    k.races["r2"] = Doc{{"name", "Nordlicht"}, {"status", "Laufend"}};
    k.races["r3"] = Doc{{"name", "Finnmark"}, {"startDate", "2024-03-01"}, {"status", "DNF"}};
    k.raceDogs["r1__d1"] = Doc{{"raceId", "r1"}, {"dogId", "d1"}, {"startPosition", "leadL"}, {"startedAt", 300},
                               {"finished", true}, {"distanceCompleted", 12.5}};
    k.raceDogs["r2__d1"] = Doc{{"raceId", "r2"}, {"dogId", "d1"}, {"startPosition", "team"}, {"startedAt", 500}};
    k.raceDogs["r3__d1"] = Doc{{"raceId", "r3"}, {"dogId", "d1"}, {"startPosition", "leadL"}, {"startedAt", 100}};
    // Neither a known race nor a `startedAt`: the line opens with "?" and the record sorts behind
    // the one started at 50.
    k.raceDogs["rx__d1"] = Doc{{"raceId", "rx"}, {"dogId", "d1"}, {"startPosition", "wheelR"}};
    // Both marks are set to check that the drop wins over the finish.
    k.raceDogs["ry__d1"] = Doc{{"raceId", "ry"}, {"dogId", "d1"}, {"startPosition", "wheelR"}, {"startedAt", 50},
                               {"dropped", true}, {"finished", true}};
    // The latest start of all, but another dog's; it must not turn up in the history.
    k.raceDogs["r1__d2"] = Doc{{"raceId", "r1"}, {"dogId", "d2"}, {"startPosition", "wheelL"}, {"startedAt", 900}};
    const DogRaceStats s = k.stats("d1", at(2025, 3, 10));
    // leadL and wheelR both occur twice among the dog's five records, and leadL is the expected
    // answer.
    EXPECT_EQ(s.preferredPosition, "leadL");
    QStringList lines;
    for (const Doc* r : s.history) lines << _histLine(*r, k.races);
    // Newest start first: 500, 300, 100, 50, then the record without a start time. r3 has no mark
    // and its race is over, so the line shows the race's own status, DNF.
    EXPECT_EQ(lines, (QStringList{
                         "Nordlicht\nTeam · Laufend",
                         "Polar Cup · 01.02.2025\nLead (Links) · Finish · 12.5 km",
                         "Finnmark · 01.03.2024\nLead (Links) · DNF",
                         "?\nWheel (Rechts) · Drop",
                         "?\nWheel (Rechts) · Laufend",
                     }));
}

TEST(RaceStats, NoDogNoBlock) {
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}};
    EXPECT_FALSE(dogRaceStats(k.source(), "gone", at(2025, 3, 10)));
    // A registered dog with no documents still gets a block, with empty history and default
    // figures.
    const DogRaceStats s = k.stats("d1", at(2025, 3, 10));
    EXPECT_TRUE(s.history.empty());
    EXPECT_EQ(s.preferredPosition, "");
}

TEST(RaceStats, OneDogsLookupsGiveWhatTheGroupedCollectionsGive) {
    Kennel k;
    k.dogs["d1"] = Doc{{"name", "Aki"}, {"birth", "2019-04-07"}};
    k.dogs["d2"] = Doc{{"name", "Bo"}};
    k.run("2025-03-09", 12.0, {"d1", "d2", "d1"});  // listed twice, counted once
    k.run("2025-03-02", 30.0, {"d2", "d1"});
    k.run("2025-03-08", 99.0, {"d1"}, nullptr, "geplant");
    k.care["c2"] = Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"note", "Pfote"}, {"at", "2025-03-01T08:00:00.000Z"}};
    k.care["c1"] = Doc{{"dogId", "d1"}, {"type", "Verletzung"}, {"note", "Zeh"}, {"at", "2025-03-05T08:00:00.000Z"}};
    k.care["c3"] = Doc{{"dogId", "d1"}, {"type", "Medikament"}, {"medCategory", "Schmerzmittel"}, {"recurrence", "daily"}};
    k.care["c4"] = Doc{{"dogId", "d2"}, {"type", "Verletzung"}};
    k.careEvents["e1"] = Doc{{"dogId", "d1"}, {"careId", "c1"}, {"kind", "resolved"}};
    k.observations["o2"] = Doc{{"dogId", "d1"}, {"text", "hinkt"}, {"resolved", false}};
    k.observations["o1"] = Doc{{"dogId", "d1"}, {"text", "müde"}, {"resolved", false}};
    k.races["r1"] = Doc{{"name", "Polar Cup"}, {"status", "Beendet"}};
    k.raceDogs["r1__d1"] = Doc{{"raceId", "r1"}, {"dogId", "d1"}, {"startPosition", "wheelL"}, {"startedAt", 5}};
    k.raceDogs["r2__d1"] = Doc{{"raceId", "r2"}, {"dogId", "d1"}, {"startPosition", "leadL"}, {"startedAt", 9}};
    k.raceDogs["r3__d1"] = Doc{{"raceId", "r3"}, {"dogId", "d1"}, {"startPosition", "leadL"}, {"startedAt", 7}};

    // The lookups hand over the dog's documents newest first, as the per-dog index does.
    auto refs = [](const DocMap& m, std::vector<std::string> ids) {
        // Points at the documents inside the fixture's maps, not at copies; the comparison of the
        // histories below relies on that.
        health::IdDocRefs out;
        for (const auto& id : ids) out.emplace_back(id, &m.at(id));
        return out;
    };
    std::vector<std::string> runIds;
    // Inserting at the front turns the id order round, so the lookup order differs from the
    // grouped one and raceStatsSourceOf has to sort.
    for (const auto& [id, t] : k.trainings) runIds.insert(runIds.begin(), id);
    const auto now = at(2025, 3, 10);
    const RaceStatsSource one = raceStatsSourceOf(k.dogs, k.races, "d1", refs(k.trainings, runIds), refs(k.care, {"c1", "c2", "c3"}),
                                                  refs(k.careEvents, {"e1"}), refs(k.observations, {"o1", "o2"}),
                                                  refs(k.raceDogs, {"r2__d1", "r3__d1", "r1__d1"}));
    const auto mine = dogRaceStats(one, "d1", now);
    const DogRaceStats all = k.stats("d1", now);
    ASSERT_TRUE(mine);
    EXPECT_DOUBLE_EQ(mine->km7, all.km7);
    EXPECT_DOUBLE_EQ(mine->km30, all.km30);
    EXPECT_DOUBLE_EQ(mine->kmSeason, all.kmSeason);
    EXPECT_EQ(mine->age, all.age);
    EXPECT_EQ(lastRunText(*mine), lastRunText(all));
    EXPECT_EQ(mine->restDays, all.restDays);
    EXPECT_EQ(mine->meds, all.meds);
    EXPECT_EQ(mine->warnings, all.warnings);
    // c1 is closed by e1, which leaves the injury c2 and the observations o1 and o2.
    EXPECT_EQ(mine->warnings.size(), 3) << "the open injury and both observations, in id order";
    EXPECT_EQ(mine->preferredPosition, all.preferredPosition);
    EXPECT_EQ(mine->preferredPosition, "leadL");
    ASSERT_EQ(mine->history.size(), 3u);
    // This compares pointers, so both ways must give the very same documents in the same order.
    EXPECT_EQ(mine->history, all.history);
    EXPECT_FALSE(dogRaceStats(one, "d9", now)) << "a dog not in the register";
}
