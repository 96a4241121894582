// What the leave screens and the absence dialogs show and save.
#include "staff/absence_view.h"
#include "staff/leave_view.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

namespace {

using zelvori::tests::j;

// Each text is parsed as JSON and stored under its id. A repeated id would keep only the last
// document.
DocMap byId(std::initializer_list<std::pair<const char*, const char*>> docs) {
    DocMap out;
    for (const auto& [id, text] : docs) out[id] = j(text);
    return out;
}

}  // namespace

TEST(LeaveView, PeriodMarksAndCount) {
    EXPECT_EQ(leaveWhen(j(R"({"from":"2025-03-10","to":"2025-03-10"})")), QStringLiteral("10.03.2025"));
    EXPECT_EQ(leaveWhen(j(R"({"from":"2025-03-10","to":"2025-03-12"})")), QStringLiteral("10.03.2025 – 12.03.2025"));
    // Without an end date there is no period text at all, not even the start.
    EXPECT_EQ(leaveWhen(j(R"({"from":"2025-03-10"})")), QString());
    EXPECT_EQ(leaveStatusMark(leaveStatus(j(R"({"status":"withdrawn"})"))), QStringLiteral("↩️"));
    // A request without a status gets the mark of an open one.
    EXPECT_EQ(leaveStatusMark(leaveStatus(j("{}"))), QStringLiteral("⏳"));
    // The kind "holiday" gets the same sign that the absence rows below show for "vacation".
    EXPECT_EQ(leaveKindMark("holiday"), QStringLiteral("🏖"));

    // A request without status is pending; the shell's badge counts the same way.
    const DocMap requests = byId({{"a", "{}"}, {"b", R"({"status":"pending"})"}, {"c", R"({"status":"approved"})"},
                                  {"d", R"({"status":"rejected"})"}, {"e", R"({"status":"withdrawn"})"}});
    // Only a (no status) and b (pending) count; the decided and the withdrawn requests do not.
    EXPECT_EQ(openLeaveCount(requests), 2);
}

TEST(LeaveView, OwnListAndItsDetails) {
    const DocMap requests = byId({
        {"l1", R"({"uid":"me","from":"2025-03-01","to":"2025-03-02","status":"approved","decidedByName":"Chefin"})"},
        {"l2", R"({"uid":"me","from":"2025-04-01","to":"2025-04-01","status":"rejected","decidedByName":"Chefin","decisionNote":"Rennwoche"})"},
        {"l3", R"({"uid":"other","from":"2025-05-01","to":"2025-05-01"})"},
        {"l4", R"({"uid":"me","from":"2025-02-01","to":"2025-02-01","status":"withdrawn","decidedByName":"X"})"},
    });
    // The list keeps one member's requests, the latest start first: April, March, February.
    // Withdrawn ones stay in it, while l3 belongs to someone else and drops out.
    const DocList mine = myLeaves(requests, "me");
    // The assertion stops the test here on a wrong size, so the indexed reads below cannot run
    // past the end.
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0].first, "l2");
    EXPECT_EQ(mine[1].first, "l1");
    EXPECT_EQ(mine[2].first, "l4");
    // Status, decider and note are joined by a middle dot, and a part that is absent takes its dot
    // with it, as l1 shows without a note.
    EXPECT_EQ(myLeaveDetail(requests.at("l2")), QStringLiteral("Abgelehnt · Chefin · „Rennwoche“"));
    EXPECT_EQ(myLeaveDetail(requests.at("l1")), QStringLiteral("Genehmigt · Chefin"));
    // A withdrawn request does not name a decider, although the document has one.
    EXPECT_EQ(myLeaveDetail(requests.at("l4")), QStringLiteral("Zurückgezogen"));
    EXPECT_EQ(myLeaveDetail(requests.at("l3")), QStringLiteral("Beantragt"));
}

TEST(LeaveView, DecidedListIsTheLatestFifteenBySubmission) {
    DocMap requests;
    // Twenty requests share one leave period and differ in submission time, so the expected order
    // cannot come from the period. The status cycles through approved, rejected and withdrawn, and
    // all three belong in the list.
    for (int i = 0; i < 20; ++i) {
        Doc r = j(R"({"from":"2025-03-01","to":"2025-03-01"})");
        r["status"] = i % 3 == 0 ? "approved" : i % 3 == 1 ? "rejected" : "withdrawn";
        r["at"] = QStringLiteral("2025-02-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')).toStdString();
        // Starting at 100 keeps every id at three digits, so the ids sort as text in the same
        // order as their numbers.
        requests["r" + std::to_string(100 + i)] = r;
    }
    // This request has the latest submission time but no status. It would come first if open
    // requests were let in.
    requests["pending"] = j(R"({"at":"2025-03-01T08:00:00Z"})");
    const DocList decided = decidedLeaves(requests);
    ASSERT_EQ(decided.size(), 15u);
    // Newest first, fifteen of twenty run from r119 down to r105; r100 to r104 fall off the end.
    EXPECT_EQ(decided.front().first, "r119");
    EXPECT_EQ(decided.back().first, "r105");

    EXPECT_EQ(decidedDetail(j(R"({"from":"2025-03-01","to":"2025-03-03","status":"rejected","decisionNote":"Nein"})")),
              QStringLiteral("01.03.2025 – 03.03.2025 · Abgelehnt · „Nein“"));
    // With no period the text starts at the status, without a leading dot.
    EXPECT_EQ(decidedDetail(j(R"({"status":"approved"})")), QStringLiteral("Genehmigt"));
}

TEST(LeaveView, ImpactLinesInOrder) {
    // An empty impact yields one reassuring line and not an empty list.
    EXPECT_EQ(impactLines(LeaveImpact{}),
              QStringList{QStringLiteral("✅ Keine Planung und keine anderen Abwesenheiten in diesem Zeitraum.")});
    // The groups are filled in the reverse of the expected order, so the order of the lines must
    // come from impactLines. Requests and absences hold the name between the two dates, while
    // plans start with their type and end with the label.
    LeaveImpact impact;
    impact.otherRequests.push_back({"2025-03-11", "Cora", "2025-03-11"});
    impact.otherAbsences.push_back({"2025-03-01", "Ben", "2025-03-20"});
    impact.plans.push_back({"training", "2025-03-10", "2025-03-12", "Nordtour"});
    impact.plans.push_back({"task", "2025-03-11", "2025-03-11", "Zwinger 3"});
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(impactLines(impact), (QStringList{
                                       QStringLiteral("📅 Eingeplant: Nordtour (10.03.2025 – 12.03.2025)"),
                                       QStringLiteral("📅 Eingeplant: Zwinger 3 (11.03.2025)"),
                                       QStringLiteral("🔴 Gleichzeitig abwesend: Ben (01.03.2025 – 20.03.2025)"),
                                       QStringLiteral("🟡 Weiterer Antrag: Cora (11.03.2025)"),
                                   }));
}

TEST(AbsenceView, Rows) {
    struct Case { const char* what; const char* doc; const char* title; const char* endText; bool ended; const char* sign; };
    // The day in endedOn no longer belongs to the absence: 2025-03-07 shows 06.03.2025 as the end.
    // If that is also the first day, no day remains and the end text is empty, which leaves two
    // spaces in the title. An absence counts as ended only after its last day, so one ending today
    // is still running. An unknown kind is shown as other.
    const Case cases[] = {
        {"open end", R"({"kind":"vacation","from":"2025-03-01","to":""})", "Urlaub · 01.03.2025 – Ende offen", "Ende offen", false, "🏖"},
        {"ends later", R"({"kind":"sick","from":"2025-03-01","to":"2025-03-09"})", "Krank · 01.03.2025 – 09.03.2025", "09.03.2025", false, "🤒"},
        {"ends today", R"({"kind":"sick","from":"2025-03-01","to":"2025-03-07"})", "Krank · 01.03.2025 – 07.03.2025", "07.03.2025", false, "🤒"},
        {"ended yesterday", R"({"kind":"sick","from":"2025-03-01","to":"2025-03-06"})", "Krank · 01.03.2025 – 06.03.2025 (beendet)", "06.03.2025", true, "🤒"},
        {"ended early today", R"({"kind":"other","from":"2025-03-01","to":"","endedOn":"2025-03-07"})", "Sonstige Abwesenheit · 01.03.2025 – 06.03.2025 (beendet)", "06.03.2025", true, "⛔"},
        {"ended on its first day", R"({"kind":"vacation","from":"2025-03-07","to":"2025-03-09","endedOn":"2025-03-07"})", "Urlaub · 07.03.2025 –  (beendet)", "", true, "🏖"},
        {"unknown kind", R"({"kind":"kur","from":"2025-03-08","to":"2025-03-08"})", "Sonstige Abwesenheit · 08.03.2025 – 08.03.2025", "08.03.2025", false, "⛔"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument stands for today, which keeps the rows independent of the clock.
        const AbsenceRow row = absenceRow("a1", j(c.doc), "2025-03-07");
        EXPECT_EQ(row.title, QString::fromUtf8(c.title));
        EXPECT_EQ(row.endText, QString::fromUtf8(c.endText));
        EXPECT_EQ(row.ended, c.ended);
        EXPECT_EQ(row.sign, QString::fromUtf8(c.sign));
    }
    const DocMap all = byId({{"a", R"({"uid":"u1","from":"2025-01-01"})"}, {"b", R"({"uid":"u2","from":"2025-05-01"})"},
                             {"c", R"({"uid":"u1","from":"2025-03-01"})"}});
    // Only the member's own absences are listed, the latest start first, so c comes before a.
    const DocList mine = absencesOfMember(all, "u1");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].first, "c");
    EXPECT_EQ(mine[1].first, "a");
}

TEST(AbsenceView, KeptEarlyEndAndFollowUp) {
    const Doc ended = j(R"({"from":"2025-03-01","to":"2025-03-20","endedOn":"2025-03-05"})");
    // With false the stored early end is kept, with true it is dropped. A document without one, or
    // no document, gives nothing either way to keep.
    EXPECT_EQ(keptEndedOn(ended, false), std::optional<std::string>("2025-03-05"));
    EXPECT_EQ(keptEndedOn(ended, true), std::nullopt);
    EXPECT_EQ(keptEndedOn(j(R"({"from":"2025-03-01"})"), false), std::nullopt);
    EXPECT_EQ(keptEndedOn(std::nullopt, false), std::nullopt);

    // p1 has no dateEnd and counts as a single day. p2 ends on 2025-03-04, so the open-ended check
    // from 2025-03-05 finds only t1 and p1.
    const DocMap plans = byId({{"p1", R"({"date":"2025-03-12","assignedTo":["u1"],"teamName":"Abendrunde"})"},
                               {"p2", R"({"date":"2025-03-03","dateEnd":"2025-03-04","assignedTo":["u1"],"kind":"Tour"})"}});
    // t2 lies inside the period but is done, so it never shows up in the results.
    const DocMap tasks = byId({{"t1", R"({"title":"Zwinger","assignee":"u1","due":"2025-03-08"})"},
                               {"t2", R"({"title":"Erledigt","assignee":"u1","due":"2025-03-09","done":true})"}});
    // Plans and tasks come back as one list sorted by start: p2 on the 3rd, t1 on the 8th, p1 on
    // the 12th.
    const auto all = absenceFollowUp("u1", "2025-03-01", "2025-03-15", std::nullopt, plans, tasks);
    ASSERT_EQ(all.size(), 3u);
    // p2 has no team name, so its kind serves as the label.
    EXPECT_EQ(existingPlanLine(all[0]), QStringLiteral("📅 03.03.2025 – 04.03.2025 · Tour"));
    EXPECT_EQ(existingPlanLine(all[1]), QStringLiteral("📋 08.03.2025 · Zwinger"));
    EXPECT_EQ(existingPlanLine(all[2]), QStringLiteral("📅 12.03.2025 · Abendrunde"));
    // A kept early end leaves out what lies after it; an end before the start covers nothing.
    EXPECT_EQ(absenceFollowUp("u1", "2025-03-01", "2025-03-15", "2025-03-06", plans, tasks).size(), 1u);
    // An end on the start day makes 2025-02-28 the last covered day, one day before the absence
    // begins.
    EXPECT_TRUE(absenceFollowUp("u1", "2025-03-01", "2025-03-15", "2025-03-01", plans, tasks).empty());
    // An open end reaches every later plan.
    EXPECT_EQ(absenceFollowUp("u1", "2025-03-05", "", std::nullopt, plans, tasks).size(), 2u);
}
