/*
 * Plays gives and corrections through an in-memory log, then checks the log functions and the
 * medication schedule on literal documents. The fixture stores each planned document before the
 * next call, so its tests are sequences in which earlier steps decide what later ones may do. The
 * schedule tests at the end call functions from health.h with today and the time passed in as
 * text.
 */
#include "health/health.h"
#include "health/med_gives.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::health;

namespace {

// Fixed and in UTC, so the instants in the expected documents are the same on every machine.
const QDateTime kNow = QDateTime(QDate(2025, 5, 2), QTime(10, 0), Qt::UTC);

struct GiveFixture : ::testing::Test {
    DocMap care = {{"c1", {{"dogId", "d1"}, {"type", "Medikament"}, {"date", "2025-05-01"}, {"recurrence", "daily"},
                           {"assignee", "u7"}, {"assigneeName", "Anna"}}}};
    DocMap medLog;
    // Moves on with each call, refused ones too, so no two gives share an "at". With equal
    // instants a repeat would have the void key of the corrected give and would be dropped with
    // it.
    int ids = 0;

    bool give(std::string_view role, bool allowRepeat, const std::string& date = "2025-05-01") {
        auto p = planMedGive(care, medLog, role, allowRepeat, "c1", date, "Ben", "u2", false, kNow.addSecs(ids++));
        // Storing under the planned id is what makes the next give see this one.
        if (p) medLog[p->id] = p->doc;
        return p.has_value();
    }
    bool correct(const std::string& giveId, const std::string& reason = "falscher Hund", std::string_view role = "admin") {
        // The moment is computed before the lambda runs, so the id uses the raised counter: after
        // one give the first correction is "mc2". The extra 100 seconds put corrections after the
        // gives of the same test.
        auto p = planMedCorrection(medLog, role, "Chef", giveId, reason, "u1", kNow.addSecs(100 + ids++),
                                   [this] { return "mc" + std::to_string(ids); });
        if (p) medLog[p->id] = p->doc;
        return p.has_value();
    }
};

}  // namespace

TEST_F(GiveFixture, GiveDocumentAndSecondGiveRefused) {
    ASSERT_TRUE(give("guide", false));
    ASSERT_TRUE(medLog.count("mg_c1_2025-05-01"));
    EXPECT_EQ(medLog["mg_c1_2025-05-01"].dump(),
              R"({"dogId":"d1","careId":"c1","date":"2025-05-01","givenBy":"u2","givenByName":"Ben","forUid":"u7","forName":"Anna","givenAt":"2025-05-02T10:00:00.000Z","at":"2025-05-02T10:00:00.000Z"})");
    // The strongest role with repeat allowed still fails, because the first give has not been
    // corrected.
    EXPECT_FALSE(give("admin", true));
    EXPECT_EQ(medLog.size(), 1u);
}

// Two rounds of give and correction, then a third give. Both conditions for a repeat are shown to
// be needed by leaving out one at a time: first the role's right, then the caller's leave.
TEST_F(GiveFixture, RepeatAfterCorrection) {
    ASSERT_TRUE(give("guide", false));
    ASSERT_TRUE(correct("mg_c1_2025-05-01"));
    EXPECT_FALSE(give("guide", true));   // no repeat right for the role
    EXPECT_FALSE(give("vet", false));    // caller did not allow it
    ASSERT_TRUE(give("vet", true));
    EXPECT_TRUE(medLog.count("mg_c1_2025-05-01_r1"));
    ASSERT_TRUE(correct("mg_c1_2025-05-01_r1"));
    ASSERT_TRUE(give("kennelmanager", true));
    EXPECT_TRUE(medLog.count("mg_c1_2025-05-01_r2"));
    // The log now holds three gives and two corrections; the last give alone has no correction
    // with its key.
    EXPECT_EQ(effectiveMedLog(medLog).size(), 1u);
    EXPECT_EQ(effectiveMedLog(medLog)[0]["at"], medLog["mg_c1_2025-05-01_r2"]["at"]);
}

TEST_F(GiveFixture, RightsAndUnknownEntries) {
    EXPECT_FALSE(give("other", false));
    EXPECT_FALSE(give("", false));
    // The role has every right here, so the refusal comes from c9 missing in care.
    EXPECT_FALSE(planMedGive(care, medLog, "admin", true, "c9", "2025-05-01", "", "u", false, kNow));
    ASSERT_TRUE(give("doghandler", false));
    EXPECT_FALSE(correct("mg_c1_2025-05-01", "falscher Hund", "guide"));
    // A vet may repeat a give but not correct one.
    EXPECT_FALSE(correct("mg_c1_2025-05-01", "falscher Hund", "vet"));
    EXPECT_TRUE(medLog.size() == 1u);
}

TEST_F(GiveFixture, CorrectionReasons) {
    ASSERT_TRUE(give("guide", false));
    // Two characters remain after trimming, one short of the minimum.
    EXPECT_FALSE(correct("mg_c1_2025-05-01", "  ok  "));
    EXPECT_FALSE(correct("mg_c1_2025-05-01", std::string(301, 'x')));
    EXPECT_FALSE(correct("nope"));
    EXPECT_TRUE(correct("mg_c1_2025-05-01", std::string(300, 'x')));
    // 300 characters in 301 bytes, which a count of bytes would refuse.
    EXPECT_TRUE(validCorrectionReason(std::string(299, 'x') + "ä"));  // characters, not bytes
    std::string corrId;
    for (const auto& [id, d] : medLog)
        if (isMedCorrection(d)) corrId = id;
    ASSERT_FALSE(corrId.empty());
    // The default role and reason are valid, so being a correction is what refuses it.
    EXPECT_FALSE(correct(corrId));  // a correction of a correction
    EXPECT_EQ(medLog[corrId]["reason"], std::string(300, 'x'));
    EXPECT_EQ(medLog[corrId]["kind"], "correction");
    EXPECT_EQ(medLog[corrId]["voidsAt"], medLog["mg_c1_2025-05-01"]["at"]);
}

TEST(MedGives, EffectiveLogAndCorrections) {
    const Doc give = {{"careId", "c1"}, {"date", "2025-05-01"}, {"at", "2025-05-01T08:00:00.000Z"}};
    // Has no date, as a give from a task. Its correction leaves the date out too, so both keys
    // have the same empty middle part and still match.
    const Doc taskGive = {{"careId", "c1"}, {"at", "2025-05-01T09:00:00.000Z"}};
    const Doc c1 = buildMedCorrection("A", give, "g1", " zu früh ", "u1");
    const Doc c2 = buildMedCorrection("A", taskGive, "g2", "doppelt", "u1");
    EXPECT_FALSE(c2.contains("date"));
    EXPECT_TRUE(effectiveMedLog(std::vector<Doc>{give, c1}).empty());
    EXPECT_TRUE(effectiveMedLog(std::vector<Doc>{taskGive, c2}).empty());
    // Same entry and day as the voided give but a later "at", so c1 does not touch it.
    const Doc repeat = {{"careId", "c1"}, {"date", "2025-05-01"}, {"at", "2025-05-01T10:00:00.000Z"}};
    auto eff = effectiveMedLog(std::vector<Doc>{give, c1, repeat});
    ASSERT_EQ(eff.size(), 1u);
    EXPECT_EQ(eff[0], repeat);

    Doc older = c1, newer = c1;
    older["at"] = "2025-05-01T11:00:00.000Z";
    newer["at"] = "2025-05-01T12:00:00.000Z";
    // The older one comes first in the input and a give stands between them, so this shows both
    // the sorting and the filtering.
    auto corr = medCorrections(std::vector<Doc>{older, give, newer}, "c1", "2025-05-01");
    ASSERT_EQ(corr.size(), 2u);
    EXPECT_EQ(corr[0]["at"], "2025-05-01T12:00:00.000Z");
    EXPECT_EQ(c1["reason"], "zu früh");
}

TEST(MedGives, PendingKeysAndMoments) {
    const Doc give = {{"careId", "c1"}, {"date", "2025-05-01"}};
    const Doc corr = {{"careId", "c1"}, {"date", "2025-05-01"}, {"correctionOf", "g"}};
    EXPECT_EQ(pendingGiveKey("medLog", &give), "c1|2025-05-01");
    EXPECT_FALSE(pendingGiveKey("medLog", &corr));
    EXPECT_FALSE(pendingGiveKey("care", &give));
    EXPECT_FALSE(pendingGiveKey("medLog", nullptr));
    auto m = givenMoment({{"at", "2025-05-01T22:30:00Z"}});
    ASSERT_TRUE(m);
    // 22:30 UTC is 00:30 on the next day at two hours ahead, so the expected date needs a local
    // zone at least an hour and a half ahead of UTC.
    EXPECT_EQ(m->date(), QDate(2025, 5, 2));
    // The text is no date, and there is no "at" to step in.
    EXPECT_FALSE(givenMoment({{"givenAt", "bald"}}));
}

TEST(MedSchedule, OpenAndOverdue) {
    const Doc due8 = {{"date", "2025-05-01"}, {"time", "08:00"}, {"recurrence", "none"}};
    struct Case { const char* what; const char* time; bool overdue; };
    // The due minute itself is not yet overdue; one minute later it is.
    for (const Case& c : {Case{"before", "07:59", false}, Case{"at", "08:00", false}, Case{"after", "08:01", true}}) {
        SCOPED_TRACE(c.what);
        auto open = medOpenOccurrences(due8, std::vector<Doc>{}, "2025-05-01", c.time);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].overdue, c.overdue);
    }
    // Daily from 1 to 3 May, seen from 10 May: three occurrences, of which the give takes 2 May,
    // leaving the first and the last open.
    const Doc daily = {{"date", "2025-05-01"}, {"recurrence", "daily"}, {"endDate", "2025-05-03"}};
    const std::vector<Doc> gives = {{{"date", "2025-05-02"}, {"status", "skipped"}}};
    auto open = medOpenOccurrences(daily, gives, "2025-05-10", "00:00");
    ASSERT_EQ(open.size(), 2u);  // ends at endDate; the skipped give still covers its day
    EXPECT_EQ(open[0].date, "2025-05-01");
    EXPECT_EQ(open[1].date, "2025-05-03");
    EXPECT_EQ(medOverdueDates(daily, gives, "2025-05-10", "00:00"), (std::vector<std::string>{"2025-05-01", "2025-05-03"}));
    EXPECT_TRUE(medOpenOccurrences({{"date", "2025-05-11"}}, gives, "2025-05-10", "00:00").empty());
    // A single medication stays open after its day, and without a time it is overdue from the
    // start of the next day.
    auto yesterday = medOpenOccurrences({{"date", "2025-05-09"}}, std::vector<Doc>{}, "2025-05-10", "00:00");
    ASSERT_EQ(yesterday.size(), 1u);
    EXPECT_TRUE(yesterday[0].overdue);
    // A give from a task covers the local day of its "at".
    const std::vector<Doc> taskGive = {{{"at", "2025-05-01T22:30:00Z"}}};
    // In a zone two hours ahead the "at" falls on 2 May at 00:30, so it covers that day and
    // nothing stays open.
    EXPECT_TRUE(medOpenOccurrences({{"date", "2025-05-02"}}, taskGive, "2025-05-02", "23:00").empty());
}

TEST(MedSchedule, GivenOnDueAndActive) {
    // The skipped entry stands first, so returning n 2 shows that medGivenOn passes over it rather
    // than taking the first match.
    const std::vector<Doc> gives = {{{"date", "2025-05-02"}, {"status", "skipped"}, {"n", 1}},
                                    {{"date", "2025-05-02"}, {"n", 2}}};
    auto g = medGivenOn(gives, "2025-05-02");
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)["n"], 2);
    EXPECT_FALSE(medGivenOn(gives, "2025-05-03"));
    // 8 May is exactly seven days after the start, 9 May is eight.
    EXPECT_TRUE(medDueToday({{"date", "2025-05-01"}, {"recurrence", "weekly"}}, "2025-05-08"));
    EXPECT_FALSE(medDueToday({{"date", "2025-05-01"}, {"recurrence", "weekly"}}, "2025-05-09"));
    EXPECT_FALSE(medDueToday({{"date", "2025-05-01"}}, "kein Tag"));
    // A recurring medication without an end date stays active however old its start is; a single
    // one is active up to its own day.
    EXPECT_TRUE(medActive({{"date", "2020-01-01"}, {"recurrence", "daily"}}, "2025-05-10"));
    EXPECT_FALSE(medActive({{"date", "2025-05-09"}}, "2025-05-10"));
    EXPECT_TRUE(medActive({{"date", "2025-05-10"}, {"recurrence", "none"}}, "2025-05-10"));
    EXPECT_FALSE(medActive({{"recurrence", "weekly"}, {"endDate", "2025-05-09"}}, "2025-05-10"));
}
