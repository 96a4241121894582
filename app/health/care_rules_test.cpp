/*
 * Pins down the texts, documents and checks behind the care pages and the medication card by
 * comparing each result with a fixed expectation. Most tests build a form or a few small JSON
 * documents, call one rule and compare text; documents are compared as dumped JSON, so key order
 * counts as much as the values. The medication card tests share a fixture with a fixed local "now"
 * and a daily schedule, to which each test adds its own gives and corrections. Expected clock
 * times are local ones and assume a zone one hour ahead of UTC in March.
 */
#include "health/care_rules.h"
#include "health/medcard.h"
#include "testing/doc_json.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::health;

namespace {
using zelvori::tests::j;
}  // namespace

// The result is a std::string, so comparing it with a char pointer compares the characters, not
// the addresses.
TEST(FormatDe, OnlyFullIsoDaysAreTurned) {
    EXPECT_EQ(formatDe("2024-03-05"), "05.03.2024");
    // Each of these misses the pattern in its own way: no leading zeros, already German, empty, a
    // time behind the day, and the right length and dashes but letters for digits.
    for (const char* same : {"2024-3-5", "05.03.2024", "", "2024-03-05T10:00", "abcd-ef-gh"}) EXPECT_EQ(formatDe(same), same);
}

// Table test: each row fills a form, and the message it expects is the first check that fails.
TEST(CareEntryCheck, FirstFailedCheckInOrder) {
    // "x" is left out of this map on purpose: one row selects it to show that a dog that cannot be
    // looked up is refused for heat just like a male.
    const DocMap dogs = {{"f", j(R"({"name":"Fee","gender":"Hündin"})")}, {"m", j(R"({"name":"Max","gender":"Rüde"})")}};
    struct Case {
        const char* what;
        std::vector<std::string> sel;
        std::string type, cat, name, date, rec, end;
        std::optional<std::string> death;
        const char* message;  // empty: passes
    };
    // The rows also mark the limits. One male among the selected dogs is enough to refuse heat, a
    // name of blanks counts as missing, and in late mode an end date equal to the day of death
    // still passes while one day later fails. Without a day of death neither a future date nor an
    // end before the start is refused.
    const Case cases[] = {
        {"no dog", {}, "Tierarzt", "Schmerzmittel", "", "2025-03-01", "none", "", {}, "Bitte mindestens einen Hund auswählen."},
        {"heat for a male", {"f", "m"}, "Läufigkeit", "", "", "2025-03-01", "none", "", {}, "Läufigkeit gibt es nur bei Hündinnen."},
        {"heat for unknown dog", {"x"}, "Läufigkeit", "", "", "2025-03-01", "none", "", {}, "Läufigkeit gibt es nur bei Hündinnen."},
        {"heat for a female", {"f"}, "Läufigkeit", "", "", "2025-03-01", "none", "", {}, ""},
        {"other med without name", {"f"}, "Medikament", "Sonstige", "  ", "2025-03-01", "none", "", {}, "Bitte den Namen des Medikaments eintragen."},
        {"category med needs no name", {"f"}, "Medikament", "Antibiotika", "", "2025-03-01", "none", "", {}, ""},
        {"late after death", {"f"}, "Tierarzt", "", "", "2025-03-02", "none", "", "2025-03-01", "Das Datum darf nicht nach dem Sterbedatum liegen."},
        {"late recurrence without end", {"f"}, "Tierarzt", "", "", "2025-02-01", "daily", "", "2025-03-01", "Bei Wiederholung ist ein Enddatum bis zum Sterbedatum nötig."},
        {"late recurrence past death", {"f"}, "Tierarzt", "", "", "2025-02-01", "daily", "2025-03-02", "2025-03-01", "Bei Wiederholung ist ein Enddatum bis zum Sterbedatum nötig."},
        {"late recurrence to death", {"f"}, "Tierarzt", "", "", "2025-02-01", "daily", "2025-03-01", "2025-03-01", ""},
        {"normal mode allows the future and reversed ends", {"m"}, "Tierarzt", "", "", "2030-01-01", "daily", "2029-01-01", {}, ""},
    };
    for (const auto& c : cases) {
        // Adds the row's description to a failure message, as all rows share the same assertion.
        SCOPED_TRACE(c.what);
        CareForm f;
        f.sel = c.sel;
        f.type = c.type;
        f.medCategory = c.cat;
        f.medName = c.name;
        f.date = c.date;
        f.recurrence = c.rec;
        f.endDate = c.end;
        // No message becomes an empty text here, which is how the table writes a row that passes.
        const auto msg = careEntryCheck(f, dogs, c.death);
        EXPECT_EQ(msg.value_or(QString()).toStdString(), c.message);
    }
}

// One form is reused and changed step by step, so values left over from an earlier step also show
// which fields a type ignores.
TEST(CareEntryDoc, KeysInOrderByType) {
    const CareAuthor me{"u1", "Anna"};
    const std::vector<std::pair<std::string, std::string>> names = {{"u1", "Anna"}, {"u2", "Bert"}};
    CareForm f;
    f.type = "Medikament";
    f.medCategory = "Sonstige";
    f.medName = "  Rimadyl ";
    f.date = "2025-03-01";
    f.time = "08:00";
    f.dose = " 1 Tbl ";
    f.recurrence = "daily";
    f.endDate = "2025-03-10";
    f.note = " morgens ";
    f.resp = "u2";
    // Name, dose and note come out trimmed, and "Bert" is looked up in names from the chosen id
    // "u2".
    EXPECT_EQ(careEntryDoc(f, "d1", false, me, names).dump(),
              R"({"dogId":"d1","type":"Medikament","date":"2025-03-01","time":"08:00","dose":"1 Tbl","recurrence":"daily","endDate":"2025-03-10","note":"morgens","medCategory":"Sonstige","assignee":"u2","assigneeName":"Bert","medName":"Rimadyl","restriction":false,"createdBy":"u1","byName":"Anna"})");

    // A category names the medication; no member list falls back to the author's name.
    f.medCategory = "Antibiotika";
    f.resp = "u1";
    f.recurrence = "none";
    f.time.clear();
    f.dose = " ";
    // The form still holds an end date and the typed name from before. Neither is written: without
    // recurrence the end date is dropped, and the category replaces the name. The cleared time and
    // the blank dose lose their keys altogether instead of being stored empty, and late mode puts
    // "nachtrag" first.
    const Doc med = careEntryDoc(f, "d1", true, me, {});
    EXPECT_EQ(med.dump(),
              R"({"nachtrag":true,"dogId":"d1","type":"Medikament","date":"2025-03-01","recurrence":"none","note":"morgens","medCategory":"Antibiotika","assignee":"u1","assigneeName":"Anna","medName":"Antibiotika","restriction":false,"createdBy":"u1","byName":"Anna"})");

    // Routine care carries an assignee only when one is chosen; other types never.
    f.type = "Impfung";
    f.assignee = "u2";
    f.restriction = true;
    // resp is still "u1" and medCategory is still set, yet routine care takes its person from
    // assignee and writes no medication keys.
    EXPECT_EQ(careEntryDoc(f, "d1", false, me, names).dump(),
              R"({"dogId":"d1","type":"Impfung","date":"2025-03-01","recurrence":"none","note":"morgens","assignee":"u2","assigneeName":"Bert","restriction":true,"createdBy":"u1","byName":"Anna"})");
    f.assignee.clear();
    EXPECT_FALSE(careEntryDoc(f, "d1", false, me, names).contains("assignee"));
    f.type = "Tierarzt";
    f.assignee = "u2";
    EXPECT_FALSE(careEntryDoc(f, "d1", false, me, names).contains("assignee"));
}

// Three dogs are still listed by name and the fourth switches the title to a count. The keys dogId
// and dogName depend on the number of dogs, since a task for several has no single dog to point
// to.
TEST(CareTask, TitleAndSingleDogKeys) {
    EXPECT_EQ(careTaskTitle("Impfung", {"A", "B", "C", "D"}).toStdString(), "Impfung: 4 Hunde");
    EXPECT_EQ(careTaskTitle("Wurmkur", {"A", "B", "C"}).toStdString(), "Wurmkur: A, B, C");
    CareForm f;
    f.type = "Krallen";
    f.sel = {"d1"};
    f.assignee = "u2";
    f.date = "2025-03-04";
    EXPECT_EQ(careTaskDoc(f, {"c1"}, {"Fee"}, {"u1", "Anna"}, {{"u2", "Bert"}}).dump(),
              R"({"title":"Krallen: Fee","assignee":"u2","assigneeName":"Bert","due":"2025-03-04","careIds":["c1"],"dogId":"d1","dogName":"Fee","done":false,"createdBy":"u1"})");
    f.sel = {"d1", "d2"};
    EXPECT_FALSE(careTaskDoc(f, {"c1", "c2"}, {"Fee", "Max"}, {"u1", "Anna"}, {}).contains("dogId"));
}

// The open-days text starts above seven days: 1 to 9 March is 8 days and shows, 2 to 9 March is
// exactly 7 and stays empty. A missing day counts as 0 days open.
TEST(CardTexts, OpenDaysUrgencyAndWhen) {
    EXPECT_EQ(openDaysPart("2025-03-01", "2025-03-09").toStdString(), "⏳ seit 8 Tagen offen");
    EXPECT_TRUE(openDaysPart("2025-03-02", "2025-03-09").isEmpty());
    EXPECT_TRUE(openDaysPart("", "2025-03-09").isEmpty());
    EXPECT_EQ(urgencyPart("dringend").toStdString(), "🔴 dringend");
    EXPECT_EQ(urgencyPart("normal").toStdString(), "normal");
    EXPECT_TRUE(urgencyPart("").isEmpty());
    EXPECT_EQ(careTypeSign("Krallen").toStdString(), "✂️");
    EXPECT_EQ(careTypeSign("Neu").toStdString(), "📝");
    // Berlin is one hour ahead of UTC in March.
    EXPECT_EQ(whenText("2024-03-05T07:04:00Z").toStdString(), "05.03.2024 08:04");
    EXPECT_TRUE(whenText("").isEmpty());
    EXPECT_TRUE(whenText("gestern").isEmpty());
}

// Expected order by time: the undated event, then 6, 5, 4, 3, 2 and 1 March. The observation
// appears twice, once when noted and once when resolved.
TEST(HealthHistory, EventsNewestFirstUndatedFirst) {
    HistorySources s;
    DocMap care = {{"c1", j(R"({"type":"Medikament","medName":"Rimadyl","dose":"1"})")}};
    // Only the address is stored, so the map has to live until healthHistory returns.
    s.allCare = &care;
    s.care = {{"c1", care["c1"]}, {"c2", j(R"({"type":"Verletzung","note":"Pfote","at":"2025-03-02T10:00:00Z"})")}};
    // Changes the copy in the source list only; the entry in the map stays without a time.
    s.care[0].second["at"] = "2025-03-01T10:00:00Z";
    s.observations = {{"o1", j(R"({"text":"hinkt","resolved":true,"at":"2025-03-03T10:00:00Z","resolvedAt":"2025-03-05T10:00:00Z"})")}};
    // The care entry "gone" is not in allCare, so the give's text has to do without a medication
    // name.
    s.medLog = {{"m1", j(R"({"careId":"gone","givenByName":"Bert","at":"2025-03-04T10:00:00Z"})")}};
    s.careEvents = {{"e1", j(R"({"kind":"lifted"})")}};
    s.opStatus = {{"s1", j(R"({"level":null,"note":"auf automatisch zurückgesetzt","at":"2025-03-06T10:00:00Z"})")}};
    const auto ev = healthHistory(s);
    std::vector<std::string> texts;
    for (const auto& e : ev) texts.push_back(e.text.toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"Einschränkung aufgehoben", "Einsatzstatus manuell: auf automatisch zurückgesetzt",
                                               "Gelöst: hinkt ()", "Medikament gegeben: Gegeben von Bert",
                                               "Auffälligkeit: hinkt", "Verletzung: Pfote", "Medikament: Rimadyl 1"}));
}

namespace {

// The test framework builds a fresh fixture for each test, so changes to daily or log do not carry
// over to the next one.
struct MedCardTest : ::testing::Test {
    // 2025-03-10 12:00 local.
    QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0));
    Doc daily = j(R"({"type":"Medikament","medCategory":"Antibiotika","medName":"Antibiotika","dose":"1 Tbl","date":"2025-03-03","recurrence":"daily","time":"08:00","byName":"Anna"})");
    std::vector<Doc> log;
    // Gives belong to "c1", the id the tests pass to medCardModel. Both time fields get the same
    // instant, and an empty forName means nobody else was assigned.
    Doc give(const char* id, const char* date, const char* at, const char* by = "Bert", const char* forName = "") {
        Doc g = {{"_id", id}, {"careId", "c1"}, {"date", date}, {"givenAt", at}, {"givenByName", by}, {"forName", forName}, {"at", at}};
        return g;
    }
};

}  // namespace

TEST_F(MedCardTest, StatusLineAndOverdueDays) {
    daily["critical"] = true;
    const auto m = medCardModel("c1", daily, log, now, Role::guide, {});
    EXPECT_EQ(m.title.toStdString(), "💊 Antibiotika · 1 Tbl");
    EXPECT_EQ(m.statusLine.toStdString(), "🟢 läuft · 03.03.2025 · 08:00 · 🔁 Täglich · 👤 Anna · ⛔ kritisch");
    EXPECT_TRUE(m.dueToday);
    EXPECT_TRUE(m.mayGiveNow);
    // 3rd to 10th: today is past 08:00 too.
    EXPECT_EQ(m.overdue.size(), 8u);
    EXPECT_EQ(m.overdue.front(), "2025-03-03");
}

// The correction names the give in correctionOf and repeats its time in voidsAt. Afterwards the
// day has no give, but it is not simply open again: a guide may not confirm it a second time,
// while a vet may. The correction's 09:30 UTC shows as 10:30 local.
TEST_F(MedCardTest, ButtonsAndHintsByRoleAfterTakeBack) {
    log.push_back(give("g1", "2025-03-10", "2025-03-10T07:00:00Z"));
    Doc corr = {{"_id", "mc1"}, {"careId", "c1"}, {"date", "2025-03-10"}, {"correctionOf", "g1"}, {"voidsAt", "2025-03-10T07:00:00Z"},
                {"givenByName", "Chef"}, {"reason", "falscher Hund"}, {"at", "2025-03-10T09:30:00Z"}};
    log.push_back(corr);
    const auto guide = medCardModel("c1", daily, log, now, Role::guide, {});
    EXPECT_FALSE(guide.todayGive);
    EXPECT_TRUE(guide.takenBackToday);
    EXPECT_FALSE(guide.mayGiveNow);
    EXPECT_EQ(guide.hint.toStdString(), "Gabe wurde zurückgenommen – erneut bestätigen nur durch Kennelmanager.");
    ASSERT_EQ(guide.correctionLines.size(), 1u);
    EXPECT_EQ(guide.correctionLines[0].toStdString(), "↩ Gabe zurückgenommen · Chef · 10:30 · Grund: falscher Hund");
    const auto vet = medCardModel("c1", daily, log, now, Role::vet, {});
    EXPECT_TRUE(vet.mayGiveNow);
    EXPECT_FALSE(vet.mayCorrect);
    // Uses an empty log, so the hint comes from the role alone and not from the correction.
    const auto other = medCardModel("c1", daily, {}, now, Role::other, {});
    EXPECT_EQ(other.hint.toStdString(), "Bestätigung nur über eine Ihnen zugewiesene Aufgabe.");
}

TEST_F(MedCardTest, GivenLineAndSync) {
    log.push_back(give("g1", "2025-03-10", "2025-03-10T07:05:00Z", "Bert", "Carla"));
    // The last argument holds the gives still waiting to be sent, each written as care id, a bar
    // and the day.
    auto m = medCardModel("c1", daily, log, now, Role::admin, {"c1|2025-03-10"});
    ASSERT_TRUE(m.todayGive);
    EXPECT_EQ(m.givenLine.toStdString(), "✓ gegeben um 08:05 von Bert (zugewiesen an Carla)");
    EXPECT_TRUE(m.notSynced);
    EXPECT_TRUE(m.mayCorrect);
    // Once the giver and the assigned person have the same name, the addition in brackets
    // disappears.
    log[0]["forName"] = "Bert";
    m = medCardModel("c1", daily, log, now, Role::admin, {});
    EXPECT_EQ(m.givenLine.toStdString(), "✓ gegeben um 08:05 von Bert");
    EXPECT_FALSE(m.notSynced);

    const Doc& g = log[0];
    // The give was made at 07:05. Arriving ten minutes later counts as synced later, three minutes
    // does not, and without an arrival time there is nothing to report.
    EXPECT_TRUE(syncedLater(g, std::string("2025-03-10T07:15:00Z")));
    EXPECT_FALSE(syncedLater(g, std::string("2025-03-10T07:08:00Z")));
    EXPECT_FALSE(syncedLater(g, std::nullopt));
}

// A single dose is active and due on its own day and ended the next, although nobody confirmed it.
TEST_F(MedCardTest, OneOffEndsNextDay) {
    Doc once = j(R"({"type":"Medikament","medCategory":"Schmerzmittel","date":"2025-03-10","recurrence":"none"})");
    auto m = medCardModel("c1", once, {}, now, Role::vet, {});
    EXPECT_TRUE(m.active);
    EXPECT_TRUE(m.dueToday);
    m = medCardModel("c1", once, {}, now.addDays(1), Role::vet, {});
    EXPECT_FALSE(m.active);
    EXPECT_TRUE(m.statusLine.startsWith("⚪ beendet"));
}
