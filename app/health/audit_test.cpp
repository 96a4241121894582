/*
 * Checks which audit entries arise from added documents, what their snapshots contain, and how
 * stored entries are worded and ordered. Documents are built inline and passed straight to the
 * functions, so no repository is involved. Snapshots are mostly compared as dumped JSON, which
 * fixes the key order as well as the values. The expected labels are German, so the tests rely on
 * tr giving the German texts. A last test covers the labels of care types and medicines.
 */
#include "health/audit.h"
#include "health/health.h"
#include "testing/qstring_print.h"

#include <gtest/gtest.h>


using namespace zelvori;
using namespace zelvori::health;

TEST(Audit, KindsOfNewCareEntries) {
    // A null kind means that no audit entry is expected for that care document.
    struct Case { Doc care; const char* kind; };
    // A vet visit appears three times: with a restriction, without one, and with the string
    // "true", which must not pass for the boolean.
    const Case cases[] = {
        {{{"type", "Verletzung"}}, "inj_add"},
        {{{"type", "Beobachtung"}}, "obs_add"},
        {{{"type", "Läufigkeit"}}, "heat_start"},
        {{{"type", "Medikament"}}, "med_add"},
        {{{"type", "Tierarzt"}, {"restriction", true}}, "restriction_set"},
        {{{"type", "Tierarzt"}, {"restriction", false}}, nullptr},
        {{{"type", "Tierarzt"}, {"restriction", "true"}}, nullptr},
        {{{"type", "Fütterung"}}, nullptr},
        {{{"type", "Impfung"}}, nullptr},
        {{{"type", "Wurmkur"}}, nullptr},
        {{{"type", "Krallen"}}, nullptr},
        {{{"type", "Sonstiges"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.care.dump());
        auto kind = haKindForNewCare(c.care);
        if (c.kind) {
            // ASSERT rather than EXPECT, because the next line dereferences the optional and must
            // not run when it is empty.
            ASSERT_TRUE(kind);
            EXPECT_EQ(*kind, c.kind);
        } else {
            EXPECT_FALSE(kind);
        }
    }
}

TEST(Audit, Snapshots) {
    // The input omits note, resolved and severity to show their defaults, and critical is the
    // number 1, which has to come out as false.
    EXPECT_EQ(careDesc({{"type", "Verletzung"}, {"date", "2025-03-01"}, {"restriction", true}, {"critical", 1}}).dump(),
              R"({"type":"Verletzung","date":"2025-03-01","note":"","resolved":false,"severity":"","critical":false,"restriction":true})");
    // The heatEndKind "confirmed" in the input must not reach the snapshot of a new heat.
    EXPECT_EQ(newCareDesc({{"type", "Läufigkeit"}, {"date", "2025-03-01"}, {"heatEnd", "2025-03-20"}, {"heatEndKind", "confirmed"}}).dump(),
              R"({"start":"2025-03-01","end":"2025-03-20","kind":""})");
    // 23:30 UTC falls on the next day in a zone ahead of UTC, hence 2025-03-02. The give below
    // takes the same path, as it has no date of its own.
    EXPECT_EQ(obsDesc({{"text", "hinkt"}, {"at", "2025-03-01T23:30:00Z"}}).dump(),
              R"({"type":"Beobachtung","date":"2025-03-02","note":"hinkt"})");
    // "Sonstige" is the catch-all category, so the snapshot has to show medName instead.
    const Doc care = {{"dogId", "d1"}, {"medCategory", "Sonstige"}, {"medName", "Rimadyl"}};
    EXPECT_EQ(giveDesc({{"careId", "c1"}, {"at", "2025-03-01T23:30:00Z"}, {"taskId", "t1"}}, &care).dump(),
              R"({"med":"Rimadyl","date":"2025-03-02","dateTo":"","late":false,"task":"t1","note":""})");
}

TEST(Audit, EntriesForAddedDocuments) {
    const Doc injury = {{"dogId", "d1"}, {"type", "Verletzung"}, {"date", "2025-03-01"}};
    const Doc vet = {{"dogId", "d1"}, {"type", "Tierarzt"}, {"date", "2025-03-01"}};
    // A null document stands in for the previous traffic light, which only the opStatus branch
    // reads.
    const Doc none;
    auto close = auditForAdd("careEvents", "e1", {{"careId", "c1"}, {"kind", "resolved"}, {"reason", "heil"}}, &injury, none);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, "inj_close");
    // The entity is the care entry "c1", not the event "e1".
    EXPECT_EQ(close->entityId, "c1");
    EXPECT_EQ(close->old["resolved"], false);
    EXPECT_EQ(close->newer["resolved"], true);
    EXPECT_EQ(close->reason, "heil");
    // The vet visit is not an injury, so "resolved" writes nothing for it, while "lifted" on the
    // same entry does.
    EXPECT_FALSE(auditForAdd("careEvents", "e2", {{"careId", "c2"}, {"kind", "resolved"}}, &vet, none));
    auto lift = auditForAdd("careEvents", "e3", {{"careId", "c2"}, {"kind", "lifted"}, {"reason", "gesund"}}, &vet, none);
    ASSERT_TRUE(lift);
    EXPECT_EQ(lift->kind, "restriction_lifted");
    EXPECT_EQ(lift->newer["restriction"], false);
    EXPECT_EQ(lift->reason, "gesund");

    // level and health differ on purpose: a reset must report the health level 1 as new, not the
    // manual level 0 it replaces.
    const Doc before = {{"level", 0}, {"source", "manual"}, {"health", 1}};
    auto clear = auditForAdd("opStatus", "o1", {{"dogId", "d1"}, {"level", nullptr}, {"note", "auf automatisch zurückgesetzt"}}, nullptr, before);
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->kind, "op_clear");
    EXPECT_EQ(clear->old.dump(), R"({"level":0,"source":"manual"})");
    EXPECT_EQ(clear->newer.dump(), R"({"level":1,"manual":false})");
    // Feeds the produced snapshots back into haDetail, which shows that the keys written and the
    // keys read agree.
    EXPECT_EQ(haDetail({{"kind", "op_clear"}, {"old", clear->old}, {"new", clear->newer}}),
              "🟢 Einsatzbereit → auf automatisch zurückgesetzt");
    auto set = auditForAdd("opStatus", "o2", {{"dogId", "d1"}, {"level", 2}, {"note", "lahmt"}}, nullptr, before);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->kind, "op_set");
    EXPECT_EQ(set->newer.dump(), R"({"level":2,"manual":true})");
    EXPECT_EQ(set->reason, "lahmt");

    const Doc med = {{"dogId", "d7"}, {"medCategory", "Cortison"}};
    // The give has no dogId, so "d7" can only come from the care entry.
    auto given = auditForAdd("medLog", "m1", {{"careId", "c5"}, {"date", "2025-03-04"}}, &med, none);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->dogId, "d7");
    EXPECT_EQ(given->entityId, "");
    EXPECT_EQ(given->newer["med"], "Cortison");
    // Same care entry as above, but correctionOf suppresses the entry.
    EXPECT_FALSE(auditForAdd("medLog", "mc1", {{"careId", "c5"}, {"correctionOf", "m1"}}, &med, none));
    EXPECT_FALSE(auditForAdd("trainings", "t1", {{"dogId", "d1"}}, nullptr, none));
    // A vet visit without a restriction stays unlogged through auditForAdd too.
    EXPECT_FALSE(auditForAdd("care", "c1", vet, nullptr, none));
}

TEST(Audit, DetailTexts) {
    struct Case { const char* what; Doc entry; const char* detail; };
    // Covers each layout of haDetail. The old level null shows as a dash, the floating level 2.0
    // is accepted as red, the unknown status "Urlaub" becomes "Aktiv", and a missing permission
    // list leaves the right side empty.
    const Case cases[] = {
        {"heat edit with end", {{"kind", "heat_edit"}, {"new", {{"start", "2025-03-01"}, {"end", "2025-03-20"}, {"kind", "confirmed"}}}},
         "01.03.2025 → 20.03.2025 (confirmed)"},
        {"heat edit without end", {{"kind", "heat_edit"}, {"new", {{"start", "2025-03-01"}, {"end", ""}, {"kind", ""}}}}, "01.03.2025"},
        {"heat delete uses old", {{"kind", "heat_delete"}, {"old", {{"start", "2025-03-01"}}}, {"new", nullptr}}, "01.03.2025"},
        {"give with note", {{"kind", "med_given"}, {"new", {{"med", "X"}, {"date", "2025-03-04"}, {"note", "mit Futter"}}}},
         "04.03.2025 · mit Futter"},
        {"give without note", {{"kind", "med_given"}, {"new", {{"date", "2025-03-04"}, {"note", ""}}}}, "04.03.2025"},
        {"care snapshot", {{"kind", "inj_add"}, {"new", {{"type", "Verletzung"}, {"date", "2025-03-04"}, {"note", "Pfote"}}}},
         "Verletzung · 04.03.2025 · Pfote"},
        {"op set", {{"kind", "op_set"}, {"old", {{"level", nullptr}}}, {"new", {{"level", 2.0}}}}, "– → 🔴 Nicht einsatzbereit"},
        {"dog status", {{"kind", "dog_status"}, {"old", {{"status", "Urlaub"}}}, {"new", {{"status", "Pause"}}}}, "Aktiv → Pause"},
        {"admin setup", {{"kind", "admin_setup"}, {"new", {{"name", "Eva"}, {"role", "admin"}}}}, "Eva (admin)"},
        {"permissions", {{"kind", "perm_change"}, {"old", {{"perms", {"a", "b"}}}}, {"new", Doc::object()}}, "a,b → "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(haDetail(c.entry), QString::fromUtf8(c.detail));
    }
    // The text "1" is not a number and gives the dash, while 7, beyond the known levels, falls
    // into red.
    EXPECT_EQ(haLvlWord("1"), "–");
    EXPECT_EQ(haLvlWord(2.0), "🔴 Nicht einsatzbereit");
    EXPECT_EQ(haLvlWord(1), "🟡 Nur nach Prüfung einsatzbereit");
    EXPECT_EQ(haLvlWord(7), "🔴 Nicht einsatzbereit");
    // The labels are collected in a map, so a kind listed twice in the table would lower this
    // count just as a lost one would. Adding a kind means raising the number.
    EXPECT_EQ(haLabels().size(), 26u);
    EXPECT_EQ(haLabels().at("med_given"), "Medikament gegeben");
}

TEST(Audit, ByDogNewestFirst) {
    // "h2" has no ts and must come last as 0, and "h4" belongs to another dog and must not appear:
    // 9, 5, 0 gives h3, h1, h2.
    DocMap audit = {
        {"h1", {{"dogId", "d1"}, {"ts", 5}}},
        {"h2", {{"dogId", "d1"}}},
        {"h3", {{"dogId", "d1"}, {"ts", 9}}},
        {"h4", {{"dogId", "d2"}, {"ts", 7}}},
    };
    std::vector<std::string> ids;
    for (const auto& [id, d] : haByDog(audit, "d1")) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"h3", "h1", "h2"}));
}

TEST(Labels, CareAndMedication) {
    EXPECT_EQ(careTypeLabel("Beobachtung"), "Beobachtung");
    EXPECT_EQ(careTypeLabel("Sonstige"), "Sonstige");
    EXPECT_EQ(careTypeLabel(""), "");
    // With an empty medName the label stays "Sonstige", whereas giveDesc would store an empty name
    // for the same entry.
    EXPECT_EQ(_medLabel({{"medCategory", "Sonstige"}, {"medName", ""}}), "Sonstige");
    EXPECT_EQ(_medLabel({{"medCategory", "Cortison"}, {"medName", "Prednisolon"}}), "Cortison");
    EXPECT_EQ(_medLabel({{"medName", "Rimadyl"}}), "Rimadyl");
    EXPECT_EQ(_medLabel({{"medCategory", "Sonstige"}, {"medName", "Rimadyl"}}), "Rimadyl");
    // With neither category nor name the label is empty, with no placeholder text.
    EXPECT_EQ(_medLabel(Doc::object()), "");
}
