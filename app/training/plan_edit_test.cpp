/*
 * Checks the plan editor's rules as plain functions over small hand-built documents: a test sets
 * up drafts, plans, line-ups or conflicts, calls the functions and compares ids, labels or stored
 * fields. The tests share only the two builders below, which give a line-up and a new draft.
 * Within a test, though, the same draft or presets are changed step by step, so a later
 * expectation rests on what earlier lines left behind, and moving a block can change what it
 * checks.
 */
#include "training/plan_edit.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

using Ids = std::vector<std::string>;

namespace {

// Only three seats can be filled: the left leader, the left seat of the first pair row and the
// left wheel. The second pair row stays empty on purpose, so a test can tell whether a function
// keeps empty rows, as takeLineup does, or drops them, as planFields does.
Doc slotsOf(const char* lead, const char* pairL, const char* wheel) {
    return {{"leaderL", lead}, {"leaderR", ""},   {"swingL", ""}, {"swingR", ""},
            {"team", Doc::array({{{"l", pairL}, {"r", ""}}, {{"l", ""}, {"r", ""}}})},
            {"wheelL", wheel}, {"wheelR", ""}};
}

// No planId is set, so the draft counts as a new plan until a test adds one. The times go in as
// given, which lets tests pass untidy input such as " 08:30 " or "930".
PlanDraft draftOn(const char* date, const char* start, const char* end) {
    PlanDraft d;
    d.me = "u1";
    d.members = {"u1"};
    d.membersAtOpening = d.members;
    d.date = date;
    d.start = start;
    d.end = end;
    return d;
}

}  // namespace

TEST(PlanEdit, OpeningState) {
    // The number 7 among the assignees is deliberate: ids are read as text, so it must come back
    // as "7" and not be lost.
    const DocMap trainings = {
        {"t1", {{"kind", "Sonstiges"}, {"tourType", "Kaffeetour"}, {"date", "2025-03-12"}, {"assignedTo", {"u2", 7}}}},
        {"t2", {{"kind", "Tour"}, {"date", "kaputt"}, {"dateEnd", "nope"}, {"timeEnd", ""}, {"tripEndTime", "17:00"}}},
    };
    const DocMap teams = {{"team1", {{"name", "A"}}}};
    PlanPresets p;
    p.presetKind = "Sonstiges";
    // This has the shape of an ISO day but names month 13, so a check of the shape alone would let
    // it through.
    p.presetDate = "2025-13-40";
    p.presetTeamId = "gone";
    PlanDraft d = draftFor(p, trainings, teams, "u1", true, "2025-03-10");
    EXPECT_EQ(d.kind, "Training") << "a preset never offers the old free activity";
    EXPECT_EQ(d.date, "2025-03-10") << "an unreadable preset day becomes today";
    EXPECT_FALSE(d.teamId) << "a preset line-up that does not exist is ignored";
    EXPECT_EQ(d.members, (Ids{"u1"}));

    // The kind and day set above are still in the presets here; the repeated u3 must collapse into
    // its first occurrence, leaving u3 and u4.
    p.presetTeamId = "team1";
    p.presetWho = Ids{"u3", "u3", "u4"};
    d = draftFor(p, trainings, teams, "u1", true, "2025-03-10");
    EXPECT_EQ(d.teamId, std::optional<std::string>("team1"));
    EXPECT_EQ(d.members, (Ids{"u3", "u4"}));
    EXPECT_EQ(d.membersAtOpening, d.members);

    PlanPresets edit;
    edit.editId = "t1";
    edit.presetKind = "Tour";  // presets count only for new plans
    // A stored "Sonstiges" survives the edit, while the same kind given as a preset above turned
    // into "Training".
    d = draftFor(edit, trainings, teams, "u1", false, "2025-03-10");
    EXPECT_EQ(d.kind, "Sonstiges");
    EXPECT_EQ(d.tourType, "Tagestour") << "Kaffeetour becomes a day tour when edited";
    EXPECT_EQ(d.members, (Ids{"u2", "7"}));
    // Both stored days are unreadable, but they fall back differently: the day becomes today, the
    // end day becomes empty. With timeEnd empty, the end time is taken from tripEndTime.
    edit.editId = "t2";
    d = draftFor(edit, trainings, teams, "u1", false, "2025-03-10");
    EXPECT_EQ(d.date, "2025-03-10");
    EXPECT_EQ(d.dateEnd, "");
    EXPECT_EQ(d.end, "17:00");
    EXPECT_TRUE(d.members.empty()) << "a plan without assignees opens with nobody chosen";
}

TEST(PlanEdit, CaptionRangeAndWorkingLineup) {
    // The spaces around the start time must not reach the caption; the same holds for the tour
    // name set below.
    PlanDraft d = draftOn("2025-03-12", " 08:30 ", "");
    EXPECT_EQ(planCaption(d), QStringLiteral("Training 12.03.2025 08:30"));
    d.kind = "Tour";
    d.name = "  Seenrunde ";
    EXPECT_EQ(planCaption(d), QStringLiteral("Seenrunde 12.03.2025 08:30"));
    d.name = " ";
    d.start = "";
    EXPECT_EQ(planCaption(d), QStringLiteral("Tour 12.03.2025"));
    EXPECT_EQ(planTo(d), "2025-03-12");
    d.dateEnd = "2025-03-14";
    EXPECT_EQ(planTo(d), "2025-03-14");
    d.dateEnd = "2025-03-01";
    EXPECT_EQ(planTo(d), "2025-03-12") << "an end before the day does not widen the range";
    // The end day is set while the kind is no longer a tour, so a value left over from switching
    // kinds must not stretch the range.
    d.kind = "Training";
    d.dateEnd = "2025-03-14";
    EXPECT_FALSE(multiDay(d)) << "only tours have end days";
    EXPECT_EQ(planTo(d), "2025-03-12");

    const DocMap teams = {{"team1", {{"name", "Rennteam"}, {"slots", slotsOf("a", "b", "c")}}}};
    d.teamId = "team1";
    Doc w = workingLineup(d, teams);
    EXPECT_EQ(w["name"], "Rennteam");
    EXPECT_EQ(w["slots"]["leaderL"], "a");
    // Own slots now exist beside the link, so the dogs come from the draft and the name from the
    // saved line-up.
    d.edited = slotsOf("x", "", "");
    w = workingLineup(d, teams);
    EXPECT_EQ(w["name"], "Rennteam") << "an edited line-up keeps the link and its name";
    EXPECT_EQ(w["slots"]["leaderL"], "x");
    // The start was cleared further up, so the caption that stands in for the missing name carries
    // the day alone.
    d.teamId = "gone";
    w = workingLineup(d, teams);
    EXPECT_EQ(w["name"], "Training 12.03.2025") << "a linked line-up that is gone shows the caption";
    d.edited.reset();
    EXPECT_TRUE(workingLineup(d, teams)["slots"].is_null());

    const DocMap guests = {{"g1", {{"name", "Gast"}}}};
    // The guest sits in two seats, leaderL and wheelL: it must vanish from the own dogs and appear
    // once among the guests.
    const Doc withGuest = {{"slots", slotsOf("g1", "a", "g1")}};
    EXPECT_EQ(ownDogsOf(withGuest, guests), (Ids{"a"}));
    EXPECT_EQ(guestIdsOf(withGuest, guests), (Ids{"g1"}));
}

TEST(PlanEdit, PastLineups) {
    DocMap trainings;
    // 45 plans exceed the limit of 40. The days wrap after 28, so some are shared, but only i = 27
    // gives 28 January (27 % 28 + 1), which makes the second entry of the result unambiguous.
    for (int i = 1; i <= 45; ++i) {
        char id[8], day[16];
        std::snprintf(id, sizeof id, "t%02d", i);
        std::snprintf(day, sizeof day, "2025-01-%02d", (i % 28) + 1);
        trainings[id] = {{"date", day}, {"slots", slotsOf("a", "", "")}, {"teamName", "T"}};
    }
    // This plan and the next two would sort ahead of the 45, and "noslots" is the newest of all.
    // Each of the three must drop out for its own reason: no dog in any seat, being the plan left
    // out, or slots that are not a line-up. Only "top" remains in front, and its tour name wins
    // over its team name.
    trainings["new"] = {{"date", "2025-06-01"}, {"slots", slotsOf("", "", "")}, {"teamName", "empty"}};
    trainings["edit"] = {{"date", "2025-06-02"}, {"slots", slotsOf("a", "", "")}};
    trainings["top"] = {{"date", "2025-05-01"}, {"slots", slotsOf("", "b", "")}, {"tourName", "Seenrunde"}, {"teamName", "X"}};
    trainings["noslots"] = {{"date", "2025-07-01"}, {"slots", "kaputt"}};
    const auto items = pastLineups(trainings, std::string("edit"));
    ASSERT_EQ(items.size(), 40u);
    EXPECT_EQ(items[0].id, "tr:top") << "newest first; the edited plan and plans without dogs are left out";
    EXPECT_EQ(items[0].label, QStringLiteral("📋 01.05.2025 · Seenrunde"));
    EXPECT_EQ(items[1].label, QStringLiteral("📋 28.01.2025 · T"));
}

TEST(PlanEdit, TakingALineup) {
    // Covers the ways a dog is judged: "a" has no status and may run, "p" is refused by its
    // status, and "r" only by the isRed callback below. "guest" is not in this map at all, so it
    // is no registered dog and passes.
    const DocMap dogs = {{"a", {{"name", "Alf"}}}, {"p", {{"name", "Pia"}, {"status", "Pause"}}}, {"r", {{"name", "Rot"}}}};
    const DocMap teams = {{"ok", {{"slots", slotsOf("a", "", "")}}},
                          {"pause", {{"slots", slotsOf("a", "p", "guest")}}},
                          {"red", {{"slots", slotsOf("r", "", "")}}},
                          {"bare", {{"name", "ohne"}}}};
    const DocMap trainings = {{"t1", {{"slots", slotsOf("a", "", "")}}}};
    const IsRed isRed = [](const std::string& id) { return id == "r"; };

    auto t = takeLineup(std::string("ok"), trainings, teams, dogs, isRed);
    EXPECT_EQ(t.teamId, std::optional<std::string>("ok"));
    EXPECT_FALSE(t.edited);
    // One refused dog is enough to give up the link: the draft gets a copy with that seat emptied,
    // since a linked line-up would still contain the dog.
    t = takeLineup(std::string("pause"), trainings, teams, dogs, isRed);
    EXPECT_FALSE(t.teamId);
    EXPECT_EQ(t.notTaken, (Ids{"p"}));
    ASSERT_TRUE(t.edited);
    EXPECT_EQ((*t.edited)["team"][0]["l"], "") << "the paused dog's slot is emptied";
    EXPECT_EQ((*t.edited)["team"].size(), 2u) << "the working copy keeps its empty rows";
    EXPECT_EQ((*t.edited)["wheelL"], "guest") << "guest dogs are never refused";
    t = takeLineup(std::string("red"), trainings, teams, dogs, isRed);
    EXPECT_EQ(t.notTaken, (Ids{"r"}));
    t = takeLineup(std::string("tr:t1"), trainings, teams, dogs, isRed);
    EXPECT_FALSE(t.teamId) << "an earlier plan is copied, never linked";
    EXPECT_TRUE(t.edited);
    EXPECT_TRUE(t.notTaken.empty());
    // A saved line-up without slots has no dog that could be refused, so it is linked like any
    // other.
    t = takeLineup(std::string("bare"), trainings, teams, dogs, isRed);
    EXPECT_EQ(t.teamId, std::optional<std::string>("bare"));
    t = takeLineup(std::nullopt, trainings, teams, dogs, isRed);
    EXPECT_FALSE(t.teamId);
    EXPECT_FALSE(t.edited);
}

TEST(PlanEdit, PlanLabelAndMessages) {
    // Three sources for the label: a tour name, a team name that already contains the day, and a
    // plan with nothing but its day.
    const DocMap trainings = {
        {"a", {{"kind", "Tour"}, {"tourName", "Seenrunde"}, {"date", "2025-03-12"}}},
        {"b", {{"kind", "Training"}, {"teamName", "Training 12.03.2025 08:30"}, {"date", "2025-03-12"}}},
        {"c", {{"date", "2025-03-12"}}},
    };
    EXPECT_EQ(planLabel(trainings, "a"), QStringLiteral("Seenrunde 12.03.2025"));
    EXPECT_EQ(planLabel(trainings, "b"), QStringLiteral("Training 12.03.2025 08:30")) << "the day is not added twice";
    EXPECT_EQ(planLabel(trainings, "c"), QStringLiteral("12.03.2025"));

    PlanDraft d = draftOn("2025-03-12", " 08:30", "10:00");
    EXPECT_EQ(planMessageText(true, d, "Rennteam"), QStringLiteral("📅 12.03.2025 08:30 · Training Rennteam"));
    // An empty start and an empty line-up name must drop out without leaving stray spaces; the
    // separator before the kind stays.
    d.start = "";
    EXPECT_EQ(planMessageText(false, d, ""), QStringLiteral("✏️ 12.03.2025 · Training"));
}

TEST(PlanEdit, BlockingConflicts) {
    using staff::ConflictKind;
    // Only the absent and multiDay entries can stop a save; both u3 entries, overlap and
    // pendingLeave, are there to be ignored by blockingConflicts.
    const std::vector<staff::StaffConflict> cs = {
        {"u2", ConflictKind::absent, "2025-03-12", "2025-03-12", std::nullopt, std::nullopt},
        {"u3", ConflictKind::overlap, "2025-03-12", "2025-03-12", std::string("t9"), std::nullopt},
        {"u3", ConflictKind::pendingLeave, "2025-03-12", "2025-03-12", std::nullopt, std::nullopt},
        {"u4", ConflictKind::multiDay, "2025-03-11", "2025-03-13", std::string("t8"), std::nullopt},
    };
    // With the whole range counting, u2 and u4 block even though both were assigned at opening.
    EXPECT_EQ(blockingConflicts(cs, true, {"u2", "u4"}).size(), 2u);
    EXPECT_TRUE(blockingConflicts(cs, false, {"u2", "u4"}).empty()) << "members already assigned do not stop a re-save";
    // u2 now counts as newly added and blocks, while u4's conflict is passed over because u4 was
    // there at opening.
    const auto added = blockingConflicts(cs, false, {"u4"});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].uid, "u2");

    PlanDraft d = draftOn("2025-03-12", "", "");
    EXPECT_TRUE(wholeRangeCounts(d)) << "a new plan checks everybody";
    // The draft becomes an edit of a plan stored on the same day, so nothing has moved; shifting
    // the day by one below brings the full check back.
    d.planId = "t1";
    d.stored = Doc{{"date", "2025-03-12"}};
    EXPECT_FALSE(wholeRangeCounts(d));
    d.date = "2025-03-13";
    EXPECT_TRUE(wholeRangeCounts(d));
    // Four different conflicts give four lines, in the order of the input. Red marks the two kinds
    // that can block a save, yellow the overlap.
    const QStringList lines = availLines(cs, [](const std::string& uid) { return uid == "u2" ? "Bea" : uid; }, false);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("🔴 Bea ist im Zeitraum nicht verfügbar"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("🟡 u3")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("🔴 u4")));
}

TEST(PlanEdit, SavedFields) {
    const DocMap teams;
    // Runs the steps in the order they depend on each other: working line-up, own dogs from it,
    // then the fields. The name lookup knows only u1, so other assignees get an empty name, and
    // with no saved line-ups the team name is the caption.
    auto fieldsOf = [&](const PlanDraft& d, std::optional<double> km = std::nullopt) {
        const Doc w = workingLineup(d, teams);
        return planFields(d, w, ownDogsOf(w, {}), {}, [](const std::string& uid) { return uid == "u1" ? "Anna" : ""; },
                          std::nullopt, km);
    };
    // "930" is loosely typed input that must be stored as 09:30.
    PlanDraft d = draftOn("2025-03-12", "", "930");
    d.edited = slotsOf("a", "b", "c");
    // A whole number is passed on purpose: the distance must still be stored as a floating-point
    // value.
    Doc f = fieldsOf(d, 12.0);
    EXPECT_EQ(f["time"], "") << "only an end time: the start stays empty";
    EXPECT_EQ(f["timeEnd"], "09:30");
    EXPECT_EQ(f["tripEndTime"], "");
    EXPECT_EQ(f["dateEnd"], "");
    EXPECT_EQ(f["slots"]["team"].size(), 1u) << "empty pair rows are dropped";
    EXPECT_EQ(f["positions"]["b"], "Team 1");
    EXPECT_EQ(f["teamDogIds"], (Ids{"a", "b", "c"}));
    EXPECT_EQ(f["dogIds"], (Ids{"a", "b", "c"}));
    EXPECT_TRUE(f["plannedKm"].is_number_float());
    EXPECT_EQ(f["teamName"], "Training 12.03.2025");
    EXPECT_EQ(f["assignedTo"], (Ids{"u1"}));
    EXPECT_EQ(f["assignedNames"], (Ids{"Anna"}));
    EXPECT_EQ(f["teamGuide"], "u1");
    EXPECT_EQ(f["gespanne"], Doc::array());

    // The unit adds its guide u3 behind the chosen u2 and its dog d to the plan's dogs, although
    // the tour has no line-up of its own. A distance is passed as well, to show that a tour
    // discards it.
    PlanDraft tour = draftOn("2025-03-12", "8", "");
    tour.kind = "Tour";
    tour.tourType = "Mehrtagestour";
    tour.dateEnd = "2025-03-14";
    tour.name = " Seenrunde ";
    tour.members = {"u2"};
    tour.units = {{{"id", "x"}, {"guideUid", "u3"}, {"dogIds", {"d"}}}};
    tour.stored = Doc{{"teamGuide", ""}};
    tour.planId = "t1";
    f = fieldsOf(tour, 12.0);
    EXPECT_EQ(f["time"], "08:00");
    EXPECT_EQ(f["timeEnd"], "") << "a multi-day tour may start without an end";
    EXPECT_EQ(f["tripEndTime"], "");
    EXPECT_EQ(f["dateEnd"], "2025-03-14");
    EXPECT_EQ(f["tourName"], "Seenrunde");
    EXPECT_TRUE(f["plannedKm"].is_null()) << "tours have no planned distance";
    EXPECT_EQ(f["assignedTo"], (Ids{"u2", "u3"}));
    EXPECT_EQ(f["assignedNames"], (Ids{"", ""}));
    EXPECT_EQ(f["teamGuide"], "") << "a stored lead guide stays, even empty";
    EXPECT_EQ(f["dogIds"], (Ids{"d"}));
    EXPECT_TRUE(f["slots"].is_null());

    // The end day equals the day, yet its mere presence makes the tour multi-day. The end time
    // therefore goes to tripEndTime and timeEnd stays empty.
    tour.dateEnd = tour.date;
    tour.end = "17:00";
    f = fieldsOf(tour);
    EXPECT_EQ(f["dateEnd"], "2025-03-12") << "a tour ending on its first day is still multi-day";
    EXPECT_EQ(f["tripEndTime"], "17:00");
    EXPECT_EQ(f["timeEnd"], "");
}
