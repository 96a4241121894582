/*
 * Feeds handwritten records to the handover lines at a fixed moment and compares text, level, icon
 * and link data. Most tests go through a helper that leaves readiness and load empty, so that the
 * lines found come from the one source under test. Cases in a table run in a loop, with a trace
 * naming the failing one. The copying of documents with their ids is checked separately at the
 * end.
 */
#include "handover/handover.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::handover;

namespace {

using zelvori::tests::j;

// Berlin is one hour east of UTC in March.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2025-03-07T10:00:00Z"), Qt::ISODate);

// Unknown ids give an empty name, not the id.
std::string nameOf(const std::string& id) { return id == "d1" ? "Aki" : id == "d2" ? "Bo" : ""; }

// Sets just the two fields that the handover lines read from a readiness result; the others keep
// their defaults.
health::AmpelResult ampel(health::Ampel level, QStringList texts) {
    health::AmpelResult r;
    r.level = level;
    r.texts = std::move(texts);
    return r;
}

// The parameters come in a different order from those of handoverLines: equipment is last here but
// third there. Swapping two lists would still compile, since they share one type.
std::vector<HandoverLine> only(std::vector<Doc> medLog = {}, std::vector<Doc> tasks = {}, std::vector<Doc> trainings = {},
                               std::vector<Doc> equipment = {}) {
    return handoverLines(nameOf, {}, equipment, {}, medLog, kNow, tasks, trainings);
}

// The settings are one shared instance, so they are reset before each test to keep an earlier test
// from influencing the texts.
struct HandoverTest : ::testing::Test {
    void SetUp() override { AppSettings::instance().resetForTests(); }
};

}  // namespace

TEST_F(HandoverTest, EmptyKennelGivesNoLines) { EXPECT_TRUE(only().empty()); }

// Bo is passed first but has the milder result, so the sort has to move Aki's two lines ahead
// without swapping them. The expected levels are 3, 3, 2, 2, 1; the two warnings keep readiness
// before load.
TEST_F(HandoverTest, ReadinessAndLoadLinesSortedByLevel) {
    std::vector<ReadinessEntry> ready = {
        {"d2", "Bo", ampel(health::Ampel::green, {QStringLiteral("Beobachtung offen")})},
        {"d1", "Aki", ampel(health::Ampel::red, {QStringLiteral("Verletzung"), QStringLiteral("Tierarzt")})},
    };
    const auto lines = handoverLines(nameOf, ready, {}, {{"d2", "Bo"}}, {}, kNow, {j(R"({"_id":"t1","title":"Futter"})")}, {});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Aki: Verletzung"));
    EXPECT_EQ(lines[0].icon, QStringLiteral("🏥"));
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[1].text, QStringLiteral("Aki: Tierarzt"));
    // A green manual light with listed reasons still gives warning lines.
    EXPECT_EQ(lines[2].icon, QStringLiteral("⚠️"));
    EXPECT_EQ(lines[2].level, 2);
    EXPECT_EQ(*lines[2].dogId, "d2");
    EXPECT_EQ(lines[3].icon, QStringLiteral("📈"));
    EXPECT_EQ(lines[3].text, QStringLiteral("Bo: Trainingsbelastung deutlich über dem 4-Wochen-Schnitt"));
    EXPECT_EQ(lines[4].level, 1);
}

TEST_F(HandoverTest, GivesOfTodayByLocalDay) {
    struct Case { const char* what; const char* give; bool listed; };
    // The rejected entries fail at different points. "2025-03" has 7 characters and falls to the
    // length check, "gestern früh" is long enough but does not parse, and the correction is
    // dropped although its day is today. 23:30Z on 6 March is 00:30 on 7 March in Berlin.
    const Case cases[] = {
        {"today",                     R"({"dogId":"d1","at":"2025-03-07T08:00:00.000Z","givenByName":"Anna"})", true},
        {"late UTC evening is the next local day", R"({"dogId":"d1","at":"2025-03-06T23:30:00.000Z"})", true},
        {"yesterday",                 R"({"dogId":"d1","at":"2025-03-06T12:00:00.000Z"})", false},
        {"short at",                  R"({"dogId":"d1","at":"2025-03"})", false},
        {"not a date",                R"({"dogId":"d1","at":"gestern früh"})", false},
        {"correction",                R"({"dogId":"d1","at":"2025-03-07T08:00:00.000Z","correctionOf":"g1"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = only({j(c.give)});
        // A fatal check, because the lines below index the first element and must not run on an
        // empty list.
        ASSERT_EQ(lines.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(lines[0].icon, QStringLiteral("💊"));
            EXPECT_EQ(lines[0].level, 0);
            EXPECT_EQ(*lines[0].dogId, "d1");
        }
    }
    EXPECT_EQ(only({j(R"({"dogId":"d1","at":"2025-03-07T08:00:00.000Z","givenByName":"Anna","forName":"Ben"})")})[0].text,
              QStringLiteral("Aki: Gegeben von Anna (zugewiesen an Ben)"));
}

// The second entry cancels the first: dog, care and date agree, and its voidsAt equals the other's
// at. Neither the cancelled give nor the correction may appear.
TEST_F(HandoverTest, VoidedGiveIsLeftOut) {
    const auto lines = only({j(R"({"dogId":"d1","careId":"c1","date":"2025-03-07","at":"2025-03-07T08:00:00.000Z"})"),
                             j(R"({"dogId":"d1","careId":"c1","date":"2025-03-07","voidsAt":"2025-03-07T08:00:00.000Z","correctionOf":"g1","at":"2025-03-07T09:00:00.000Z"})")});
    EXPECT_TRUE(lines.empty());
}

TEST_F(HandoverTest, TasksAndTrainings) {
    // p1 runs from 6 to 8 March and so covers the 7th, p2 is already done, p3 has no date. t3
    // stays although it is due in 2030. The four remaining lines share level 1, so they appear in
    // the order of generation, tasks before trainings.
    const auto lines = only({},
                            {j(R"({"_id":"t1","title":"Zwinger putzen","assigneeName":"Ben"})"), j(R"({"_id":"t2","title":"Alt","done":true})"),
                             j(R"({"_id":"t3","title":"Weit vorne","due":"2030-01-01","done":"true"})")},
                            {j(R"({"_id":"p1","date":"2025-03-06","dateEnd":"2025-03-08","teamName":"Team A"})"),
                             j(R"({"_id":"p2","date":"2025-03-07","status":"durchgeführt"})"), j(R"({"_id":"p3"})"),
                             j(R"({"_id":"p4","date":"2025-03-07"})")});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Zwinger putzen – Ben"));
    EXPECT_EQ(*lines[0].target, "tasks");
    EXPECT_EQ(*lines[0].id, "t1");
    EXPECT_EQ(*lines[1].id, "t3");  // only a boolean true counts as done
    EXPECT_EQ(lines[2].text, QStringLiteral("Team A"));
    EXPECT_EQ(*lines[2].target, "training");
    EXPECT_EQ(lines[3].text, QStringLiteral("Training"));
    EXPECT_EQ(*lines[3].id, "p4");
}

TEST_F(HandoverTest, EquipmentLines) {
    struct Case { const char* what; const char* item; std::vector<std::pair<const char*, int>> lines; };
    // The period is met on the day itself: 28 February plus 7 days is 7 March, which is due, while
    // 1 March plus 7 days is 8 March, which is not. Periods and quantities may be stored as text,
    // even with a decimal comma as in "1,25". Consumables and retired items give no check line
    // despite a period.
    const Case cases[] = {
        {"out and due", R"({"name":"Schlitten","status":"out","checkEvery":30,"lastCheck":"2025-01-01"})",
         {{"Schlitten: Außer Betrieb", 3}, {"Schlitten: Prüfung fällig", 1}}},
        {"repair with issue", R"({"name":"ATV","status":"needs_repair","issue":"Bremse"})", {{"ATV: Bremse", 2}}},
        {"issue as a map", R"({"name":"ATV","status":"out","issue":{"text":" Bremse "}})", {{"ATV: Bremse", 3}}},
        {"low stock", R"({"name":"Futter","consumable":true,"qty":2.5,"minQty":10})", {{"Futter: Bestand niedrig (2,5/10)", 2}}},
        {"empty stock", R"({"name":"Futter","consumable":true,"qty":0,"minQty":10})", {{"Futter: Leer (0/10)", 3}}},
        {"stock as text", R"({"name":"Stroh","consumable":true,"qty":"1,25","minQty":"3"})", {{"Stroh: Bestand niedrig (1,25/3)", 2}}},
        {"stock never due", R"({"name":"Futter","consumable":true,"qty":5,"minQty":1,"checkEvery":1})", {}},
        {"retired never due", R"({"name":"Alt","status":"retired","checkEvery":1})", {}},
        {"never checked", R"({"name":"Leine","checkEvery":"7"})", {{"Leine: Prüfung fällig", 1}}},
        {"checked recently", R"({"name":"Leine","checkEvery":7,"lastCheck":"2025-03-01"})", {}},
        {"checked exactly a period ago", R"({"name":"Leine","checkEvery":7,"lastCheck":"2025-02-28"})", {{"Leine: Prüfung fällig", 1}}},
        {"no period", R"({"name":"Leine","checkEvery":0})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = only({}, {}, {}, {j(c.item)});
        // The counts must agree before the loop, which indexes both lists with the same counter.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, QString::fromUtf8(c.lines[i].first));
            EXPECT_EQ(lines[i].level, c.lines[i].second);
            EXPECT_EQ(*lines[i].target, "equipment");
        }
    }
}

TEST_F(HandoverTest, WithIdsCopies) {
    DocMap coll{{"a", j(R"({"x":1})")}, {"b", j(R"({"y":2})")}};
    const auto docs = withIds(coll);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]["_id"], "a");
    // The exact text also fixes the key order: "_id" is appended after the existing keys, where
    // sorted keys would put it first.
    EXPECT_EQ(docs[1].dump(), R"({"y":2,"_id":"b"})");
    // The collection itself must not gain the key, as only the copies may carry it.
    EXPECT_FALSE(coll["a"].contains("_id"));
}
