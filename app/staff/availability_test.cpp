/*
 * Checks the staff availability rules end to end: reading days, turning plans and absences into
 * inclusive day ranges, finding conflicts, narrowing them by time of day, and wording the results.
 * The helpers plan, absence and leave build the input documents, and kinds flattens a conflict
 * list into one string, so that a single comparison covers member, kind, period, plan and order.
 * Each test builds its own documents and shares no state with the others. Several cases depend on
 * earlier steps: a range that cannot be read yields no conflict, and refineByTime works on what
 * staffConflicts returned.
 */
#include "staff/availability.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::staff;

TEST(StaffDays, ParseAndShowDays) {
    // The value is a Doc rather than a string because parseDay must also take null and a number;
    // both yield the empty string, the same answer as for unreadable text.
    struct Case { const char* what; Doc value; const char* day; };
    const Case cases[] = {
        {"iso with blanks", "  2024-03-07 ", "2024-03-07"},
        {"day.month.year padded", "7.3.2024", "2024-03-07"},
        {"two-digit parts", "17.11.2024", "2024-11-17"},
        {"unpadded iso", "2024-3-7", ""},
        {"slashes", "07/03/2024", ""},
        {"instant", "2024-03-07T10:00:00Z", ""},
        {"three-digit day", "107.3.2024", ""},
        {"missing", nullptr, ""},
        {"number", 20240307, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Padding is optional only in the dotted form: 7.3.2024 becomes 2024-03-07, while 2024-3-7
        // is refused. An instant is refused too, although it starts with a good day.
        EXPECT_EQ(parseDay(c.value), c.day);
    }
    EXPECT_EQ(fmtDay("2024-03-07"), "07.03.2024");
    // Text that is not an ISO day passes through unchanged, so formatting an empty or already
    // formatted day does no harm.
    EXPECT_EQ(fmtDay(""), "");
    EXPECT_EQ(fmtDay("07.03.2024"), "07.03.2024");
}

TEST(StaffDays, PlanRangeAndActive) {
    EXPECT_EQ(planRange({{"date", "2024-03-07"}}), (DayRange{"2024-03-07", "2024-03-07"}));
    // An end before the start is dropped, not swapped: 2024-03-05 lies before 2024-03-07, so the
    // plan covers 2024-03-07 alone. An unreadable end gets the same treatment below.
    EXPECT_EQ(planRange({{"date", "2024-03-07"}, {"dateEnd", "2024-03-05"}}), (DayRange{"2024-03-07", "2024-03-07"}));
    EXPECT_EQ(planRange({{"date", "7.3.2024"}, {"dateEnd", "2024-03-09"}}), (DayRange{"2024-03-07", "2024-03-09"}));
    EXPECT_EQ(planRange({{"date", "2024-03-07"}, {"dateEnd", "bald"}}), (DayRange{"2024-03-07", "2024-03-07"}));
    // The start decides whether there is a range at all; a readable end cannot stand in for it.
    EXPECT_FALSE(planRange({{"date", "morgen"}, {"dateEnd", "2024-03-09"}}));
    EXPECT_FALSE(planRange(Doc::object()));

    EXPECT_TRUE(planActive({{"status", "unterwegs"}}));
    // A plan with no status counts as active, so incomplete documents still block their members.
    EXPECT_TRUE(planActive(Doc::object()));
    EXPECT_FALSE(planActive({{"status", "durchgeführt"}}));
    // The closed flag wins over a status that would be active by itself.
    EXPECT_FALSE(planActive({{"status", "geplant"}, {"closed", true}}));
}

namespace {

using zelvori::tests::j;

// The extra JSON is parsed first and the arguments are written over it, so extra cannot change
// date or assignedTo. An empty dateEnd leaves the field out, unless extra brings one.
Doc plan(const char* date, const char* dateEnd, std::initializer_list<const char*> who, const char* extra = "{}") {
    Doc p = j(extra);
    p["date"] = date;
    if (*dateEnd) p["dateEnd"] = dateEnd;
    p["assignedTo"] = Doc::array();
    for (const char* uid : who) p["assignedTo"].push_back(uid);
    return p;
}

// Unlike plan, this writes an empty end as an empty string. A test that needs the field to be
// missing has to build the document with j directly.
Doc absence(const char* uid, const char* from, const char* to, const char* extra = "{}") {
    Doc a = j(extra);
    a["uid"] = uid;
    a["from"] = from;
    a["to"] = to;
    return a;
}

Doc leave(const char* uid, const char* from, const char* to, const char* status = "pending") {
    return {{"uid", uid}, {"from", from}, {"to", to}, {"status", status}};
}

// Writes each conflict as uid:kind:from..to, followed by @planId when there is one, and joins them
// with blanks in list order, for example b:multiDay:2024-03-10..2024-03-11@p2. An empty list gives
// an empty string.
std::string kinds(const std::vector<StaffConflict>& cs) {
    std::string out;
    for (const auto& c : cs) {
        // Indexed by the numeric value of ConflictKind, so the names must stay in the order of its
        // enumerators; a new kind needs a new entry here.
        static const char* names[] = {"absent", "multiDay", "overlap", "pendingLeave"};
        if (!out.empty()) out += " ";
        out += c.uid + ":" + names[int(c.kind)] + ":" + c.from + ".." + c.to + (c.planId ? "@" + *c.planId : "");
    }
    return out;
}

}  // namespace

TEST(StaffDays, PrevDayAcrossEnds) {
    // 2024 is a leap year and 2023 is not, so the same first of March steps back to the 29th in
    // one and the 28th in the other.
    EXPECT_EQ(prevDay("2024-03-01"), "2024-02-29");
    EXPECT_EQ(prevDay("2023-03-01"), "2023-02-28");
    EXPECT_EQ(prevDay("2025-01-01"), "2024-12-31");
    EXPECT_EQ(prevDay("2024-05-01"), "2024-04-30");
    EXPECT_EQ(prevDay("2024-05-17"), "2024-05-16");
    // 2024-02-30 has the shape of a day but is not in the calendar, and gives the empty string
    // just as empty input does.
    EXPECT_EQ(prevDay("2024-02-30"), "");
    EXPECT_EQ(prevDay(""), "");
}

TEST(StaffRanges, AbsenceRange) {
    struct Case { const char* what; Doc absence; std::optional<DayRange> range; };
    // endedOn is the first day back, so the range stops the day before: 2024-03-04 cuts an absence
    // at 2024-03-03. It can only shorten, never extend, and when it equals the first day nothing
    // is left. An endedOn that is an instant does not read as a day and is ignored, which leaves
    // the open end at 9999-12-31.
    const Case cases[] = {
        {"closed range", absence("u", "2024-03-01", "2024-03-05"), DayRange{"2024-03-01", "2024-03-05"}},
        {"open end runs on", absence("u", "2024-03-01", ""), DayRange{"2024-03-01", "9999-12-31"}},
        {"missing to runs on", j(R"({"uid":"u","from":"2024-03-01"})"), DayRange{"2024-03-01", "9999-12-31"}},
        {"ended early", absence("u", "2024-03-01", "2024-03-10", R"({"endedOn":"2024-03-04"})"),
         DayRange{"2024-03-01", "2024-03-03"}},
        {"ended open end", absence("u", "2024-03-01", "", R"({"endedOn":"2024-03-01T00:00"})"),
         DayRange{"2024-03-01", "9999-12-31"}},
        {"ended after to keeps to", absence("u", "2024-03-01", "2024-03-05", R"({"endedOn":"2024-03-20"})"),
         DayRange{"2024-03-01", "2024-03-05"}},
        {"ended on first day", absence("u", "2024-03-01", "2024-03-05", R"({"endedOn":"2024-03-01"})"), std::nullopt},
        {"void", absence("u", "2024-03-01", "2024-03-05", R"({"void":true})"), std::nullopt},
        {"no start", absence("u", "", "2024-03-05"), std::nullopt},
        {"german days", absence("u", "1.3.2024", "5.3.2024"), DayRange{"2024-03-01", "2024-03-05"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(absRange(c.absence), c.range);
    }
    EXPECT_TRUE(isMultiDay(plan("2024-03-01", "2024-03-02", {})));
    // Follows the same rule as planRange: a reversed end makes a single day, and an unreadable
    // start makes no range, so neither is multi-day.
    EXPECT_FALSE(isMultiDay(plan("2024-03-02", "2024-03-01", {})));
    EXPECT_FALSE(isMultiDay(j(R"({"date":"bald","dateEnd":"2024-03-02"})")));
}

TEST(StaffRanges, AbsentOnAndPendingOf) {
    const std::vector<Doc> absences = {
        absence("b", "2024-03-01", ""),
        absence("a", "2024-03-05", "2024-03-06"),
        absence("b", "2024-03-05", "2024-03-05"),
        absence("c", "2024-03-05", "2024-03-09", R"({"endedOn":"2024-03-05"})"),
    };
    // Two absences of b cover this day, yet b is listed once, at the place of its first match. c
    // is missing because its absence ended on its own first day.
    EXPECT_EQ(absentOn(absences, "2024-03-05"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(absentOn(absences, "2024-03-07"), (std::vector<std::string>{"b"}));

    const std::vector<Doc> leaves = {
        leave("a", "2024-03-01", "2024-03-03", "approved"),
        leave("a", "2024-03-06", "2024-03-04"),  // out of order: never counts
        leave("a", "2024-03-05", "2024-03-08"),
        leave("a", "2024-03-06", "2024-03-07"),
    };
    // Two open requests of a cover this day. The assertion stops the test before the next line
    // dereferences an empty result, and that line then expects the request starting 2024-03-05,
    // which is also the earlier one in the list.
    ASSERT_TRUE(pendingOf("a", "2024-03-06", "2024-03-06", leaves));
    EXPECT_EQ((*pendingOf("a", "2024-03-06", "2024-03-06", leaves))["from"], "2024-03-05");
    // An approved request covers exactly these days, but a decided request is no longer pending.
    EXPECT_FALSE(pendingOf("a", "2024-03-01", "2024-03-03", leaves));
    EXPECT_FALSE(pendingOf("b", "2024-03-06", "2024-03-06", leaves));
}

TEST(StaffConflicts, KindsAndPeriods) {
    // Each plan stands for one rule: p1 and p7 are single days of the same member, p2 spans two
    // days, p3 is finished, p4 closed, p5 has a reversed end and p6 has no day.
    const DocMap plans = {
        {"p1", plan("2024-03-10", "", {"a"})},
        {"p2", plan("2024-03-10", "2024-03-11", {"b"}, R"({"kind":"Tour"})")},
        {"p3", plan("2024-03-10", "", {"c"}, R"({"status":"durchgeführt"})")},
        {"p4", plan("2024-03-10", "", {"c"}, R"({"closed":true})")},
        {"p5", plan("2024-03-10", "2024-03-05", {"d"})},
        {"p6", j(R"({"date":"","assignedTo":["e"]})")},
        {"p7", plan("2024-03-12", "", {"a"})},
    };
    // The void absence overlaps the same days as the sick one; if it counted, f would show up
    // twice in the expected text.
    const std::vector<Doc> absences = {absence("f", "2024-03-01", "2024-03-20", R"({"kind":"sick"})"),
                                       absence("f", "2024-03-11", "", R"({"void":true})")};
    const std::vector<Doc> leaves = {leave("g", "2024-03-08", "2024-03-10")};

    struct Case { const char* what; std::vector<std::string> uids; const char* from; const char* to;
                  std::optional<std::string> exclude; const char* expected; };
    // The kind of a plan conflict depends on day counts on both sides: overlap needs a single day
    // asked and a single-day plan, anything longer gives multiDay. So p1 is an overlap when one
    // day is asked, but multiDay when 2024-03-09 to 2024-03-12 is asked.
    const Case cases[] = {
        {"single day against single day", {"a"}, "2024-03-10", "2024-03-10", {}, "a:overlap:2024-03-10..2024-03-10@p1"},
        {"single day against a tour", {"b"}, "2024-03-11", "2024-03-11", {}, "b:multiDay:2024-03-10..2024-03-11@p2"},
        {"two days against single days", {"a"}, "2024-03-09", "2024-03-12", {},
         "a:multiDay:2024-03-10..2024-03-10@p1 a:multiDay:2024-03-12..2024-03-12@p7"},
        {"finished and closed plans never clash", {"c"}, "2024-03-10", "2024-03-10", {}, ""},
        {"earlier end is a single day", {"d"}, "2024-03-10", "2024-03-10", {}, "d:overlap:2024-03-10..2024-03-10@p5"},
        {"plan without a day", {"e"}, "2024-03-10", "2024-03-10", {}, ""},
        {"the edited plan is left out", {"a"}, "2024-03-10", "2024-03-10", std::string("p1"), ""},
        {"absence carries the overlap only", {"f"}, "2024-03-10", "2024-03-12", {}, "f:absent:2024-03-10..2024-03-12"},
        {"request carries its own days", {"g"}, "2024-03-10", "2024-03-12", {}, "g:pendingLeave:2024-03-08..2024-03-10"},
        {"a member named twice once", {"a", "f", "a"}, "2024-03-10", "2024-03-10", {},
         "a:overlap:2024-03-10..2024-03-10@p1 f:absent:2024-03-10..2024-03-10"},
        {"member without plans", {"x"}, "2024-03-10", "2024-03-10", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Periods differ by source. The absence from 2024-03-01 to 2024-03-20 is cut to the days
        // asked, 2024-03-10 to 2024-03-12, while plans and requests keep their own days even where
        // they reach outside.
        EXPECT_EQ(kinds(staffConflicts(c.uids, c.from, c.to, absences, plans, c.exclude, leaves)), c.expected);
    }

    // Per member: the request, then absences, then plans.
    const std::vector<Doc> both = {absence("a", "2024-03-10", "2024-03-10")};
    const std::vector<Doc> asked = {leave("a", "2024-03-10", "2024-03-10")};
    const auto all = staffConflicts({"a"}, "2024-03-10", "2024-03-10", both, plans, std::nullopt, asked);
    EXPECT_EQ(kinds(all), "a:pendingLeave:2024-03-10..2024-03-10 a:absent:2024-03-10..2024-03-10 "
                          "a:overlap:2024-03-10..2024-03-10@p1");
    // The conflict carries the absence document itself, which conflictText needs to name the kind.
    // The assertion comes first because the next line dereferences the optional.
    ASSERT_TRUE(all[1].absence);
    EXPECT_EQ((*all[1].absence)["uid"], "a");
}

TEST(StaffConflicts, TimeOfDayRefinesOnlyTours) {
    // Monday 2024-03-04 to Wednesday 2024-03-06, back at 07:00.
    const DocMap plans = {
        {"tour", plan("2024-03-04", "2024-03-06", {"a"}, R"({"time":"9","timeEnd":"07:00"})")},
        {"open", plan("2024-03-04", "2024-03-06", {"b"})},
        {"day", plan("2024-03-06", "", {"c"}, R"({"time":"6:00","timeEnd":"7"})")},
        {"trip", plan("2024-03-04", "2024-03-06", {"d"}, R"({"time":"9","timeEnd":"","tripEndTime":"12 Uhr"})")},
    };
    // Asks for 2024-03-06, the last day of the long plans, so their end time decides whether the
    // member is back. The unrefined conflicts come from staffConflicts first; refineByTime can
    // then only be seen to drop or keep them.
    auto check = [&](const char* uid, const Doc& start, const Doc& end) {
        const auto raw = staffConflicts({uid}, "2024-03-06", "2024-03-06", {}, plans, std::nullopt, {});
        return kinds(refineByTime(raw, plans, "2024-03-06", "2024-03-06", start, end));
    };
    EXPECT_EQ(check("a", "08:00", "10:00"), "");
    EXPECT_EQ(check("a", "07:00", "10:00"), "");  // touching windows do not overlap
    // A start without an end stays open: from 06:30 it runs into the return at 07:00, so the
    // conflict remains.
    EXPECT_EQ(check("a", "6.30", ""), "a:multiDay:2024-03-04..2024-03-06@tour");
    // Without any time asked there is nothing to compare, and the conflict stays as it was.
    EXPECT_EQ(check("a", Doc(), Doc()), "a:multiDay:2024-03-04..2024-03-06@tour");
    // This plan has no times, so its last day stays blocked as a whole.
    EXPECT_EQ(check("b", "08:00", "10:00"), "b:multiDay:2024-03-04..2024-03-06@open");
    // With timeEnd empty, the return comes from tripEndTime, 12 Uhr. A start at 1300 lies after
    // it, so the conflict is dropped.
    EXPECT_EQ(check("d", "1300", ""), "");
    // Two single-day plans clash whatever their times.
    EXPECT_EQ(check("c", "08:00", "10:00"), "c:overlap:2024-03-06..2024-03-06@day");
    // A plan the map does not hold keeps its conflict.
    const auto raw = staffConflicts({"a"}, "2024-03-06", "2024-03-06", {}, plans, std::nullopt, {});
    EXPECT_EQ(refineByTime(raw, {}, "2024-03-06", "2024-03-06", "08:00", "10:00").size(), 1u);
}

TEST(StaffConflicts, Sentences) {
    // The absence has empty days on purpose: the sentence takes its period from the conflict, not
    // from the document. The last argument of conflictText decides whether the kind of absence is
    // spelled out.
    StaffConflict c{"a", ConflictKind::absent, "2024-03-10", "2024-03-12", std::nullopt, absence("a", "", "", R"({"kind":"sick"})")};
    EXPECT_EQ(conflictText(c, "Anna", true), QString::fromUtf8("Anna ist im Zeitraum nicht verfügbar (10.03.2024 – 12.03.2024) (Krank)."));
    EXPECT_EQ(conflictText(c, "Anna", false), QString::fromUtf8("Anna ist im Zeitraum nicht verfügbar (10.03.2024 – 12.03.2024)."));
    c.absence = absence("a", "", "");  // a public copy has no kind
    EXPECT_EQ(conflictText(c, "Anna", true), QString::fromUtf8("Anna ist im Zeitraum nicht verfügbar (10.03.2024 – 12.03.2024)."));
    // A kind that is present but unknown gets the general wording, unlike a missing kind, which
    // adds no brackets at all.
    c.absence = absence("a", "", "", R"({"kind":"holiday"})");
    // With equal ends the day is printed once instead of as a range.
    c.to = c.from;
    EXPECT_EQ(conflictText(c, "Anna", true), QString::fromUtf8("Anna ist im Zeitraum nicht verfügbar (10.03.2024) (Sonstige Abwesenheit)."));

    const StaffConflict tour{"a", ConflictKind::multiDay, "2024-03-10", "2024-03-11", std::string("p"), std::nullopt};
    EXPECT_EQ(conflictText(tour, "Ben", true), QString::fromUtf8("Ben ist im Zeitraum bereits auf Tour eingeplant (10.03.2024 – 11.03.2024)."));
    const StaffConflict day{"a", ConflictKind::overlap, "2024-03-10", "2024-03-10", std::string("p"), std::nullopt};
    EXPECT_EQ(conflictText(day, "Ben", true), QString::fromUtf8("Ben ist am selben Tag bereits eingeplant (10.03.2024)."));
    const StaffConflict asked{"a", ConflictKind::pendingLeave, "2024-03-08", "2024-03-10", std::nullopt, std::nullopt};
    EXPECT_EQ(conflictText(asked, "Ben", false),
              QString::fromUtf8("Ben hat für diesen Zeitraum einen Urlaubsantrag gestellt (08.03.2024 – 10.03.2024), noch nicht entschieden."));

    // The short label for other is Sonstiges, not the longer Sonstige Abwesenheit used in the
    // sentences above.
    EXPECT_EQ(absenceKindShort("other"), "Sonstiges");
    EXPECT_EQ(absenceKindShort("vacation"), "Urlaub");
}

TEST(StaffStatusRules, ColoursAndTexts) {
    // d has both a single-day tour and a two-day plan on 2024-03-10, which settles which text
    // wins; e has only the single-day tour.
    const DocMap plans = {
        {"p1", plan("2024-03-10", "", {"a", "b", "c"})},
        {"p2", plan("2024-03-10", "", {"d"}, R"({"kind":"Tour"})")},
        {"p3", plan("2024-03-09", "2024-03-10", {"d"})},
        {"p4", plan("2024-03-10", "", {"e"}, R"({"kind":"Tour"})")},
    };
    const std::vector<Doc> absences = {
        absence("a", "2024-03-08", "2024-03-12", R"({"kind":"sick"})"),
        absence("f", "2024-03-01", "", R"({"kind":"vacation"})"),
        absence("g", "2024-03-01", "2024-03-31", R"({"endedOn":"2024-03-15"})"),
    };
    const std::vector<Doc> pending = {leave("b", "2024-03-10", "2024-03-11"), leave("h", "2024-03-10", "2024-03-10")};

    const StaffStatus a = staffStatus("a", "2024-03-10", absences, plans, pending);
    EXPECT_EQ(a.avail, Avail::red);
    // a is assigned to p1 on this day, but an absence outranks plans and the status does not list
    // them.
    EXPECT_TRUE(a.plans.empty());
    EXPECT_EQ(staffStatusText(a, true), "Krank bis 12.03.2024");
    EXPECT_EQ(staffStatusText(a, false), QString::fromUtf8("Nicht verfügbar bis 12.03.2024"));
    // An open end prints no last day, so the text is the bare kind.
    EXPECT_EQ(staffStatusText(staffStatus("f", "2024-03-10", absences, plans), true), "Urlaub");
    // The date shown is the effective last day: to says 2024-03-31, but endedOn 2024-03-15 makes
    // it 2024-03-14.
    EXPECT_EQ(staffStatusText(staffStatus("g", "2024-03-10", absences, plans), false),
              QString::fromUtf8("Nicht verfügbar bis 14.03.2024"));

    const StaffStatus b = staffStatus("b", "2024-03-10", absences, plans, pending);
    EXPECT_EQ(b.avail, Avail::yellow);
    EXPECT_EQ(b.plans.size(), 1u);
    // b has a plan and an open request. Both are kept in the status, but the text names the plan;
    // h, with a request alone, gets the request text below.
    EXPECT_TRUE(b.pendingLeave);
    EXPECT_EQ(staffStatusText(b, true), "Im Training");

    struct Case { const char* uid; const char* text; };
    const Case texts[] = {{"c", "Im Training"}, {"d", "Mehrtagestour"}, {"e", "Auf Tour"},
                          {"h", "Urlaubsantrag offen"}, {"x", "Verfügbar"}};
    for (const auto& c : texts) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(staffStatusText(staffStatus(c.uid, "2024-03-10", absences, plans, pending), false), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(staffStatus("x", "2024-03-10", absences, plans, pending), greenStatus());
    // g is back on the endedOn day itself, so the status equals that of a member with no entries.
    EXPECT_EQ(staffStatus("g", "2024-03-15", absences, plans, pending), greenStatus());
}

TEST(StaffPlans, ExistingPlansIn) {
    // p2 starts before the days asked and still counts because it reaches into them; p4 belongs to
    // another member.
    const DocMap plans = {
        {"p1", plan("2024-03-12", "", {"a"}, R"({"teamName":"Blau","kind":"Tour"})")},
        {"p2", plan("2024-03-09", "2024-03-10", {"a"}, R"({"kind":"Tour"})")},
        {"p3", plan("2024-03-11", "", {"a"})},
        {"p4", plan("2024-03-11", "", {"b"})},
    };
    // Only t1 should survive: t2 is done, t3 is due a day after the period, and t4 has no due day.
    const DocMap tasks = {
        {"t1", j(R"({"assignee":"a","due":"2024-03-10","title":"Futter"})")},
        {"t2", j(R"({"assignee":"a","due":"2024-03-10","title":"Erledigt","done":true})")},
        {"t3", j(R"({"assignee":"a","due":"2024-03-13","title":"Später"})")},
        {"t4", j(R"({"assignee":"a","due":"","title":"Ohne"})")},
    };
    // Plans and tasks are merged in order of first day, and p2 keeps its real start instead of
    // being cut to 2024-03-10. The title is the team name if there is one, then the kind, then
    // Training, so p1 shows Blau although its kind is Tour.
    const std::vector<ExistingPlan> expected = {
        {"training", "2024-03-09", "2024-03-10", "Tour"},
        {"task", "2024-03-10", "2024-03-10", "Futter"},
        {"training", "2024-03-11", "2024-03-11", "Training"},
        {"training", "2024-03-12", "2024-03-12", "Blau"},
    };
    EXPECT_EQ(existingPlansIn("a", "2024-03-10", "2024-03-12", plans, tasks), expected);
}
