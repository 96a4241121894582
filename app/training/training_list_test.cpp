/*
 * Pins down the selection, the order and the exact wording of the training list. Most tests run a
 * table of cases, each a plan as JSON text with the full expected string, so a changed separator,
 * a lost space or a different order of parts shows up at once. The expected texts are German, the
 * language in force when no other is set. One test switches the shared application settings to
 * Swedish and has to put them back, since the other tests rely on the default.
 */
#include "training/training_list.h"

#include "core/settings.h"
#include "staff/availability.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

using zelvori::tests::j;

// Drops the pointers and keeps the order, so a case can be written as a plain list of ids.
std::vector<std::string> idsOf(const std::vector<PlanRef>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs) out.push_back(r.first);
    return out;
}

}  // namespace

TEST(TrainingList, SelectionAndOrder) {
    // The ids do not follow the dates, so the order of the map cannot pass for a sorted result.
    // "b" is underway and "g" has no status; both must count as open.
    const DocMap plans{
        {"a", j(R"({"date":"2025-03-12","time":"14:00","status":"geplant","assignedTo":["u1"]})")},
        {"b", j(R"({"date":"2025-03-12","time":"08:00","status":"unterwegs","assignedTo":["u2","u1"]})")},
        {"c", j(R"({"date":"2025-03-03","status":"geplant","createdBy":"u1","assignedTo":["u2"]})")},
        {"d", j(R"({"date":"2025-03-09","status":"durchgeführt","closed":true,"assignedTo":["u1"]})")},
        {"e", j(R"({"date":"2025-02-01","status":"durchgeführt","closed":true})")},
        {"f", j(R"({"date":"2025-03-09","time":"18:00","status":"durchgeführt","closed":true})")},
        {"g", j(R"({"date":"2025-03-05"})")},
    };
    struct Case { const char* what; ListMode mode; bool mine; std::vector<std::string> ids; };
    // Among the open plans "b" (08:00) precedes "a" (14:00) on the same day. Among the done ones
    // "f" (18:00) precedes "d", whose missing time sorts lowest and so comes last for that day.
    // "c" is created by u1 but assigned to u2, so it is absent from the plans of u1.
    const Case cases[] = {
        {"all: open ascending, then done newest first", ListMode::all, false, {"c", "g", "b", "a", "f", "d", "e"}},
        {"planned takes running ones and plans without status", ListMode::planned, false, {"c", "g", "b", "a"}},
        {"done only", ListMode::done, false, {"f", "d", "e"}},
        {"mine: assigned, not only created", ListMode::planned, true, {"b", "a"}},
        {"mine, done", ListMode::done, true, {"d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(idsOf(trainingListPlans(plans, c.mode, c.mine, "u1")), c.ids);
    }
    EXPECT_EQ(listModeOf("planned"), ListMode::planned);
    EXPECT_EQ(listModeOf("done"), ListMode::done);
    // An unknown word must widen the list to everything rather than leave it empty.
    EXPECT_EQ(listModeOf("tours"), ListMode::all);
}

TEST(TrainingList, NumberText) {
    struct Case { Doc value; const char* text; };
    // Covers a whole number stored as a double (45.0 gives "45"), a text with spaces around it, a
    // text with a decimal comma, and 0.1, which has no exact binary form and must not show extra
    // digits.
    const Case cases[] = {
        {Doc(45), "45"},       {Doc(45.5), "45,5"}, {Doc("abc"), "abc"}, {Doc(45.0), "45"},
        {Doc("12,5"), "12,5"}, {Doc(" 30 "), "30"}, {Doc(0.1), "0,1"},   {Doc(-2.25), "-2,25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(_fmt(c.value), QString::fromUtf8(c.text));
    }
}

TEST(TrainingList, WhoTakesTheStoredNameThenTheListsThenTheUid) {
    // The names line up with the uids by position, and an empty name means that none was stored
    // for that person.
    const Doc plan = j(R"({"assignedTo":["u1","u2","u3","u4"],"assignedNames":["Anna","","",""]})");
    const MemberNames members{{"u2", "Bert"}};
    // u2 stands here under another name than in the member list, which shows that the member list
    // wins.
    const DirectoryNames directory{{"u2", "Bert D."}, {"u3", "Cleo"}};
    EXPECT_EQ(_who(plan, "u1", members, directory), "Anna");
    EXPECT_EQ(_who(plan, "u2", members, directory), "Bert");
    EXPECT_EQ(_who(plan, "u3", members, directory), "Cleo");
    EXPECT_EQ(_who(plan, "u4", members, directory), "u4");
    // `assignedTo` is a plain text here instead of a list, and there are no names anywhere; the
    // uid must still come out.
    EXPECT_EQ(_who(j(R"({"assignedTo":"u1"})"), "u1"), "u1");
}

TEST(TrainingList, SubtitleOfEntries) {
    // Only d1 has a status that takes it out of service; d2 has none and must not be reported.
    const DocMap dogs{{"d1", j(R"({"name":"Aki","status":"Verstorben"})")}, {"d2", j(R"({"name":"Balu"})")}};
    const DocMap equipment{{"e1", j(R"({"name":"Schlitten 1","type":"cart"})")}};
    struct Case { const char* what; Doc plan; const char* text; };
    // The tour case also checks the small repairs: the spaces around the tour name are trimmed,
    // the empty assigned name is skipped, and the unknown equipment id "gone" shows as "?". In the
    // done case the planned distance has a fixed decimal ("12,0 km"), while the duration goes
    // through _fmt.
    const Case cases[] = {
        {"bare training", j(R"({"date":"2025-03-12"})"), "Training"},
        {"tour with days, people, equipment and guests",
         j(R"({"kind":"Tour","tourName":" Seenrunde ","date":"2025-03-12","dateEnd":"2025-03-14","teamName":"Stamm","time":"09:00",
               "assignedNames":["Anna","","Bert"],"equipIds":["e1","gone"],"guests":[{"id":"g1","name":"Wuff","owner":"Berg"}]})"),
         "Tour (Seenrunde) · 12.03.2025 – 14.03.2025 · Stamm · 09:00 Uhr · mit Anna, Bert · \U0000E902 Schlitten 1, 🧰 ? · "
         "Leihhunde: Wuff 🎫 (Berg)"},
        {"done with results", j(R"({"date":"2025-03-09","status":"durchgeführt","route":"Seeweg","plannedKm":12,"distKm":10.5,
                                   "durationMin":45.5,"resultNote":"gut"})"),
         "Training · Seeweg · geplant 12,0 km · 10,5 km · 45,5 min · gut"},
        {"done, nothing planned, zero km", j(R"({"status":"durchgeführt","plannedKm":0,"distKm":0})"), "Training · 0 km"},
        {"older kind kept", j(R"({"kind":"Sonstiges","tourName":"Wandern"})"), "Sonstiges (Wandern)"},
    };
    // The same dogs and equipment serve each case, so only the plan decides the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(planListSubtitle(c.plan, dogs, equipment), QString::fromUtf8(c.text));
    }
    // A dog that died shows on an open plan only.
    const Doc withOut = j(R"({"slots":{"leaderL":"d1","leaderR":"d2"},"dogIds":["d1","d2"]})");
    // Looks for the exact end of the sentence's content, the dog's name, but leaves the rest of
    // the subtitle open.
    EXPECT_TRUE(planListSubtitle(withOut, dogs, equipment).contains(QStringLiteral("⚠ Nicht mehr im Einsatz: Aki")));
    // Only the status differs from the plan above, so the missing warning can come from nothing
    // else.
    Doc doneOut = withOut;
    doneOut["status"] = "durchgeführt";
    EXPECT_FALSE(planListSubtitle(doneOut, dogs, equipment).contains(QStringLiteral("Nicht mehr")));
}

// The time, the people and the guest dogs speak the chosen language, not German in every language.
TEST(TrainingList, SubtitleSpeaksTheChosenLanguage) {
    // The settings are one instance shared by the whole test process. A temporary directory keeps
    // the test away from real settings, and the assets directory of the source tree is set before
    // loading.
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("training_list_lang")));
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    // Set after load, so that loading cannot replace the chosen language.
    AppSettings::instance().setLang("sv");
    const Doc plan = j(R"({"date":"2025-03-12","time":"09:30","assignedNames":["Anna"],"guests":[{"id":"g1","name":"Wuff"}]})");
    const QString text = planListSubtitle(plan, {}, {});
    // Checks that the German words are gone instead of comparing the Swedish wording, so a better
    // translation does not break the test.
    EXPECT_FALSE(text.contains(QStringLiteral("Uhr"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("mit "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Leihhunde"))) << text.toStdString();
    // The time has to survive the translation, which shows that the placeholder in the translated
    // text was filled.
    EXPECT_TRUE(text.contains(QStringLiteral("09:30"))) << text.toStdString();
    // Reached even after a failed check, because EXPECT does not leave the test. Without it, later
    // tests in this process could get Swedish texts.
    AppSettings::instance().resetForTests();
    AppSettings::instance().setAssetsDir({});
}

TEST(TrainingList, InfoLineOfCards) {
    struct Case { const char* what; Doc plan; const char* text; };
    // 8.25 lies exactly between 8,2 and 8,3 and must be rounded up. A plan without status reads
    // "Offen", and one underway with an empty `startedAt` shows the status without a time.
    const Case cases[] = {
        {"day and times", j(R"({"date":"2025-03-12","time":"08:00","timeEnd":"10:30","plannedKm":8.25})"),
         "12.03.2025 08:00–10:30 · Training · Offen · geplant 8,3 km"},
        {"tour over days", j(R"({"kind":"Tour","tourType":"Mehrtagestour","date":"2025-03-12","time":"09:00","dateEnd":"2025-03-14"})"),
         "12.03.2025 09:00 – 14.03.2025 · Tour (Mehrtagestour) · Offen"},
        {"running", j(R"({"date":"2025-03-12","status":"unterwegs","startedAt":""})"), "12.03.2025 · Training · ▶ unterwegs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plannedInfoLine(c.plan), QString::fromUtf8(c.text));
    }
}

TEST(TrainingList, ConflictAndDoubleBookingLines) {
    using staff::ConflictKind;
    // The request still pending and the overlap with plan p2 must give no line; only the two
    // absences do, one over two days and one on a single day.
    std::vector<staff::StaffConflict> conflicts{
        {"u1", ConflictKind::absent, "2025-03-13", "2025-03-14"},
        {"u2", ConflictKind::pendingLeave, "2025-03-12", "2025-03-12"},
        {"u2", ConflictKind::overlap, "2025-03-12", "2025-03-12", std::string("p2")},
        {"u3", ConflictKind::absent, "2025-03-12", "2025-03-12"},
    };
    // Knows a name for u1 only, so u3 shows that the text uses whatever the callback returns.
    auto who = [](const std::string& uid) { return uid == "u1" ? std::string("Anna") : uid; };
    EXPECT_EQ(absenceConflictLines(conflicts, who),
              (QStringList{QStringLiteral("🔴 Konflikt: Anna nicht verfügbar (13.03.2025 – 14.03.2025)"),
                           QStringLiteral("🔴 Konflikt: u3 nicht verfügbar (12.03.2025)")}));

    // Each plan lacks one more source for its label: p1 has a tour name, p2 only team and kind, p3
    // only the kind.
    const DocMap trainings{
        {"p1", j(R"({"kind":"Tour","tourName":"Seenrunde","teamName":"Stamm","date":"2025-03-12"})")},
        {"p2", j(R"({"teamName":"Stamm","kind":"Training","date":"2025-03-13"})")},
        {"p3", j(R"({"kind":"Training","date":"2025-03-14"})")},
    };
    // Five clashes for a limit of four: d5 must be missing from the result although its plan
    // exists. d4 points to a plan that is not there, so label and date are empty and only the two
    // spaces around the label remain.
    std::vector<DogClash> clashes{{"d1", "p1"}, {"d2", "p2"}, {"d3", "p3"}, {"d4", "gone"}, {"d5", "p1"}};
    auto dog = [](const std::string& id) { return "Hund " + id; };
    EXPECT_EQ(doubleBookingLines(clashes, trainings, dog),
              (QStringList{QStringLiteral("⚠️ Hund doppelt eingeplant: Hund d1 (auch in Seenrunde 12.03.2025)"),
                           QStringLiteral("⚠️ Hund doppelt eingeplant: Hund d2 (auch in Stamm 13.03.2025)"),
                           QStringLiteral("⚠️ Hund doppelt eingeplant: Hund d3 (auch in Training 14.03.2025)"),
                           QStringLiteral("⚠️ Hund doppelt eingeplant: Hund d4 (auch in  )")}));
}
