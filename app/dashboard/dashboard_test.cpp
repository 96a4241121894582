/*
 * Checks the dashboard's rules by calling its functions with small hand-written documents and
 * fixed times. The fixture resets the shared settings first, because the expected German texts
 * depend on them. Rules with many variants are tables of cases run in a loop, and the remaining
 * tests build one situation and look at it from several sides.
 */
#include "dashboard/dashboard.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dashboard;

namespace {

using zelvori::tests::j;

struct DashRules : ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so the reset runs before every test
    // body.
    DashRules() { AppSettings::instance().resetForTests(); }
};

// A QDateTime made from a date and a time without a zone is in the system's local zone, so the
// clock-change cases depend on the zone the tests run in.
QDateTime local(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

}  // namespace

// The tests run in Europe/Berlin: summer time began at 02:00 on 2025-03-30
// and ended at 03:00 on 2025-10-26.
TEST_F(DashRules, DaysAreCalendarDaysAcrossClockChanges) {
    struct Case {
        const char* what;
        QDateTime now;
        int offset;
        const char* today;
        const char* shown;
        const char* label;
        const char* yesterday;
        const char* weekEnd;
    };
    // At these times, counting hours would give a wrong day. From 2025-03-31 00:30, going back 24
    // hours lands on 2025-03-29 23:30, because 30 March had 23 hours. From 2025-10-26 23:30 it
    // lands on 00:30 of the same day, because that day had 25.
    const Case cases[] = {
        {"the night after the spring change", local(2025, 3, 31, 0, 30), 0, "2025-03-31", "2025-03-31", "31.03.2025", "2025-03-30", "2025-04-07"},
        {"a week that gains the spring change", local(2025, 3, 24, 23, 30), 0, "2025-03-24", "2025-03-24", "24.03.2025", "2025-03-23", "2025-03-31"},
        {"late on the autumn change", local(2025, 10, 26, 23, 30), 0, "2025-10-26", "2025-10-26", "26.10.2025", "2025-10-25", "2025-11-02"},
        {"a week that loses an hour in autumn", local(2025, 10, 20, 0, 30), 0, "2025-10-20", "2025-10-20", "20.10.2025", "2025-10-19", "2025-10-27"},
        {"one day back over a month end", local(2025, 3, 1, 9, 0), -1, "2025-03-01", "2025-02-28", "28.02.2025", "2025-02-28", "2025-03-08"},
        {"forward over the year end", local(2025, 12, 31, 9, 0), 1, "2025-12-31", "2026-01-01", "01.01.2026", "2025-12-30", "2026-01-07"},
        {"far offsets have no bounds", local(2025, 3, 7, 9, 0), 400, "2025-03-07", "2026-04-11", "11.04.2026", "2025-03-06", "2025-03-14"},
    };
    for (const auto& c : cases) {
        // The checks in the loop share their line numbers, so the trace is what tells which case
        // failed.
        SCOPED_TRACE(c.what);
        const DashDays d = dashDays(c.now, c.offset);
        EXPECT_EQ(d.today, c.today);
        EXPECT_EQ(d.shownDay, c.shown);
        EXPECT_EQ(d.shownLabel, c.label);
        // The offset must not reach this value: in the year-end case the shown day is 2026-01-01
        // and yesterday is still 2025-12-30.
        EXPECT_EQ(d.yesterday, c.yesterday);
        EXPECT_EQ(d.weekEnd, c.weekEnd);
    }
}

TEST_F(DashRules, LightsForDogsInServiceOnly) {
    // Dogs a and h have a missing and an empty status and both count as in service; e, f and g
    // carry a status that keeps them out.
    const DocList sorted = {
        {"a", j(R"({"name":"Aki"})")},
        {"b", j(R"({"name":"Balu","status":"Aktiv"})")},
        {"c", j(R"({"name":"Cora","status":"Pause"})")},
        {"d", j(R"({"name":"Dina","status":"Senior"})")},
        {"e", j(R"({"name":"Emil","status":"Abgegeben"})")},
        {"f", j(R"({"name":"Finn","status":"Verstorben"})")},
        {"g", j(R"({"name":"Gina","status":"Gast"})")},
        {"h", j(R"({"name":"Hugo","status":""})")},
    };
    std::vector<std::string> asked;
    const auto ampelOf = [&](const std::string& id, const QDateTime&) {
        asked.push_back(id);
        health::AmpelResult r;
        r.level = id == "b" ? health::Ampel::red : id == "c" ? health::Ampel::yellow : health::Ampel::green;
        return r;
    };
    const DashSnapshot s = dashSnapshot(sorted, local(2025, 3, 7, 14, 30), 0, Role::guide, ampelOf);
    // Comparing the whole list pins three things: the given order is kept, no dog is asked for
    // twice, and dogs out of service are not asked for.
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c", "d", "h"}));
    EXPECT_EQ(s.count(health::Ampel::green), 3);
    EXPECT_EQ(s.count(health::Ampel::yellow), 1);
    EXPECT_EQ(s.count(health::Ampel::red), 1);
    EXPECT_EQ(s.idsAt(health::Ampel::green), (std::set<std::string>{"a", "d", "h"}));
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_TRUE(s.lightOf("c"));
    EXPECT_EQ(s.lightOf("c")->level, health::Ampel::yellow);
    EXPECT_FALSE(s.lightOf("e"));
}

TEST_F(DashRules, GettingStartedCard) {
    const DocMap sled = {{"e1", j(R"({"type":"sled"})")}}, harness = {{"e1", j(R"({"type":"harness"})")}};
    EXPECT_TRUE(vehicleStepDone(sled));
    // One matching item is enough, even beside one that has no type.
    EXPECT_TRUE(vehicleStepDone({{"e1", j(R"({"type":"cart"})")}, {"e2", j("{}")}}));
    EXPECT_TRUE(vehicleStepDone({{"e1", j(R"({"type":"atv"})")}}));
    EXPECT_FALSE(vehicleStepDone(harness));
    EXPECT_FALSE(vehicleStepDone({}));
    // Demo dogs alone leave the step open; the next check adds one other dog and it is done.
    EXPECT_FALSE(dogStepDone({{"demo_1", j("{}")}, {"demo_2", j("{}")}}));
    EXPECT_TRUE(dogStepDone({{"demo_1", j("{}")}, {"d1", j("{}")}}));
    EXPECT_FALSE(dogStepDone({}));

    struct Case { Role role; bool hidden, vehicle, dogs, due; };
    // The two manager roles get the card while a step is open. Finishing both steps or hiding the
    // card takes it away, and the remaining roles get none even with nothing done.
    const Case cases[] = {
        {Role::admin, false, true, false, true},        {Role::kennelmanager, false, false, true, true},
        {Role::admin, false, true, true, false},        {Role::admin, true, false, false, false},
        {Role::guide, false, false, false, false},      {Role::vet, false, false, false, false},
        {Role::other, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role) + (c.hidden ? " hidden" : "") + (c.vehicle ? " vehicle" : "") + (c.dogs ? " dogs" : ""));
        EXPECT_EQ(startCardDue(c.role, c.hidden, c.vehicle, c.dogs), c.due);
    }
}

TEST_F(DashRules, LineAndButtonTexts) {
    // Qt treats a null and an empty string as equal, so this asks just for no text.
    EXPECT_EQ(absenceLine(0), QString());
    EXPECT_EQ(absenceLine(1), QStringLiteral("🚫 1 Person heute nicht verfügbar"));
    EXPECT_EQ(absenceLine(3), QStringLiteral("🚫 3 Personen heute nicht verfügbar"));
    EXPECT_EQ(messageButtonText(0), QStringLiteral("Nachricht senden"));
    EXPECT_EQ(messageButtonText(2), QStringLiteral("Nachricht senden · 2 neu"));
}

TEST_F(DashRules, DecisionCards) {
    struct Case { const char* what; const char* request; const char* mark; const char* title; const char* subtitle; bool approved; };
    // An unreadable start and a range in the wrong order both drop the whole range, not one end of
    // it. A missing kind and the unknown "ski" are both labelled "Urlaub", and days written as
    // 6.4.2026 are read and padded to 06.04.2026.
    const Case cases[] = {
        {"approved vacation with a note", R"({"kind":"vacation","status":"approved","from":"2026-04-06","to":"2026-04-10","decisionNote":"Viel Spaß"})",
         "✅", "Urlaub 06.04.2026 – 10.04.2026: genehmigt", "„Viel Spaß“", true},
        {"rejected sick note", R"({"kind":"sick","status":"rejected","from":"2026-04-06","to":"2026-04-06"})",
         "❌", "Krankmeldung 06.04.2026 – 06.04.2026: abgelehnt", "", false},
        {"other kind, range unreadable", R"({"kind":"other","status":"approved","from":"bald","to":"2026-04-06"})",
         "✅", "Sonstige Abwesenheit : genehmigt", "", true},
        {"range in the wrong order", R"({"status":"approved","from":"2026-04-10","to":"2026-04-06"})", "✅", "Urlaub : genehmigt", "", true},
        {"withdrawn", R"({"kind":"vacation","status":"withdrawn","from":"6.4.2026","to":"7.4.2026"})",
         "↩️", "Urlaub 06.04.2026 – 07.04.2026: zurückgezogen", "", false},
        {"unknown status counts as pending", R"({"kind":"ski","status":"maybe"})", "⏳", "Urlaub : beantragt", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecisionCard card = decisionCard(j(c.request));
        EXPECT_EQ(card.mark, QString::fromUtf8(c.mark));
        EXPECT_EQ(card.title, QString::fromUtf8(c.title));
        EXPECT_EQ(card.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(card.approved, c.approved);
    }
}

TEST_F(DashRules, BoardShowsTheEightNewestOwnNotes) {
    DocMap notes;
    for (int i = 1; i <= 9; ++i) {
        const std::string at = "2025-03-0" + std::to_string(i) + "T10:00:00.000Z";
        // Ids run against the dates: n9 of 9 March is stored as q1 and n1 of 1 March as q9.
        notes["q" + std::to_string(10 - i)] = Doc{{"text", "n" + std::to_string(i)}, {"by", "me"}, {"at", at}};
    }
    // The other member's note is newer than the rest, so it would come first if the filter by uid
    // let it through.
    notes["qx"] = j(R"({"text":"fremd","by":"other","at":"2025-03-20T10:00:00.000Z"})");
    DocList shown = boardNotes(notes, "me");
    // Stops here on a wrong size, because front and back need a list that is not empty.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(str(shown.front().second, "text"), "n9");
    EXPECT_EQ(str(shown.back().second, "text"), "n2");
    // With n9 gone, n1 moves up into the eighth place: the limit cuts the sorted list and is
    // applied anew on each call.
    notes.erase(shown.front().first);
    shown = boardNotes(notes, "me");
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(str(shown.back().second, "text"), "n1");
    EXPECT_TRUE(boardNotes(notes, "nobody").empty());
}

TEST_F(DashRules, QuickNoteWrites) {
    EXPECT_FALSE(newQuickNote(QStringLiteral("   \n "), "me", "Mia", "mia@example.org"));
    const auto note = newQuickNote(QStringLiteral("  Futter nachbestellen \n"), "me", "Mia", "mia@example.org");
    ASSERT_TRUE(note);
    // Comparing the whole document also shows that no further field is written.
    EXPECT_EQ(*note, j(R"({"text":"Futter nachbestellen","by":"me","byName":"Mia"})"));
    EXPECT_EQ(str(*newQuickNote(QStringLiteral("x"), "me", "", "mia@example.org"), "byName"), "mia@example.org");

    EXPECT_FALSE(quickNotePatch(QStringLiteral("Futter"), QStringLiteral("Futter")));
    // Differs from the original by outer blanks alone, so there is nothing to write.
    EXPECT_FALSE(quickNotePatch(QStringLiteral(" Futter  "), QStringLiteral("Futter")));
    EXPECT_FALSE(quickNotePatch(QStringLiteral("  "), QStringLiteral("Futter")));
    // The patch holds just the two changed fields; the author's fields stay out of it.
    EXPECT_EQ(*quickNotePatch(QStringLiteral("Futtex"), QStringLiteral("Futter")), j(R"({"text":"Futtex","edited":true})"));

    EXPECT_EQ(noteCardText(j(R"({"text":"Tor zu"})")), QStringLiteral("Tor zu"));
    EXPECT_EQ(noteCardText(j(R"({"text":"Tor zu","edited":true})")), QStringLiteral("Tor zu (bearbeitet)"));
    // A note without text gives an empty card text, and `edited` set to false adds no suffix.
    EXPECT_EQ(noteCardText(j(R"({"edited":false})")), QString());
}
