/*
 * Checks the health light computed for one dog: its level, where the level comes from, the reason
 * texts and the keys behind them. A small builder holds the dog's records and settings and turns
 * them into the input at the moment of the call. Two tables cover the manual status and the care
 * records; the last test changes a single dog step by step to check observations, heat, load and
 * the order of reasons. Date and time are fixed in the builder, so the expected day counts do not
 * depend on the clock.
 */
#include "health/health.h"
#include "testing/qstring_print.h"

#include <gtest/gtest.h>


using namespace zelvori;
using namespace zelvori::health;

namespace {

// One dog's documents; the input points into them.
struct Dog {
    // Events need no order list of their own; they are handed over in the order in which the map
    // yields them.
    DocMap care, events, obs;
    std::vector<std::string> careOrder, obsOrder;  // newest first
    // Male by default, so a heat state has no effect until a test also changes the gender.
    Doc dog = {{"id", "d1"}, {"gender", "Rüde"}};
    std::optional<Doc> status;
    std::vector<Doc> meds;
    std::optional<HeatState> heat;
    // Training data counts as complete by default; otherwise each case would carry an extra reason
    // about data still loading.
    bool highLoad = false, complete = true;
    std::string today = "2025-05-10", time = "12:00";

    // The order of the calls is the order of the input, so the newest record has to be added
    // first. Adding an id a second time would replace the document but list it twice.
    Dog& addCare(const std::string& id, Doc d) {
        care[id] = std::move(d);
        careOrder.push_back(id);
        return *this;
    }
    Dog& addObs(const std::string& id, Doc d) {
        obs[id] = std::move(d);
        obsOrder.push_back(id);
        return *this;
    }
    // The levels are 0 for green, 1 for yellow and 2 for red. The warnings are the reasons
    // acknowledged when the status was set; without them, a reason found later counts as new.
    Dog& manual(int level, Doc warnings = Doc::array()) {
        status = Doc{{"level", level}, {"warnings", warnings}};
        return *this;
    }
    // The input holds pointers into this object, so it is built afresh for the call and not kept.
    // This also lets cases be copied into the tables: a stored input would still point to the dog
    // it was built from.
    AmpelResult light() const {
        AmpelInput in;
        for (const auto& id : careOrder) in.care.emplace_back(id, &care.at(id));
        for (const auto& [id, d] : events) in.careEvents.emplace_back(id, &d);
        for (const auto& id : obsOrder) in.observations.emplace_back(id, &obs.at(id));
        in.dog = &dog;
        in.heat = heat;
        in.highLoad = highLoad;
        in.trainingsComplete = complete;
        // A null pointer stands for a dog that never had a manual status, which differs from a
        // status whose level is null.
        in.status = status ? &*status : nullptr;
        for (const auto& m : meds) in.meds.push_back(&m);
        in.timeNow = time;
        in.obsDays = 7;
        in.today = today;
        return computeAmpel(in);
    }
};

Doc injury(const char* date, const char* note = "") { return {{"type", "Verletzung"}, {"date", date}, {"note", note}}; }
// A key joins the kind of reason and an id, as in "inj:c1" for the injury in care record c1. The
// level is the one the reason had when it was acknowledged.
Doc ack(std::initializer_list<std::pair<const char*, int>> keys) {
    Doc w = Doc::array();
    for (auto [k, l] : keys) w.push_back({{"key", k}, {"lvl", l}});
    return w;
}

}  // namespace

// The single block line also shows that the automatic status is not repeated when no manual one
// exists.
TEST(Ampel, NoReasonsIsGreenAuto) {
    auto r = Dog{}.light();
    EXPECT_EQ(r.level, Ampel::green);
    EXPECT_EQ(r.source, "auto");
    EXPECT_TRUE(r.texts.isEmpty());
    EXPECT_EQ(r.marks(), "");
    EXPECT_EQ(r.blockLines(), QStringList{"Einsatzbereit"});
}

TEST(Ampel, ManualStatus) {
    struct Case {
        const char* what;
        Dog dog;
        Ampel level;
        const char* source;
        const char* marks;
        QStringList lines;
    };
    // A manual green holds only while the red reasons are acknowledged as red: c2 is missing from
    // the list, or c1 is listed with 1 where red is 2, and the release is suspended. A new yellow
    // reason merely adds a notice to a manual yellow, and there an acknowledgement of level 0 is
    // enough. The list made of "inj:c1" and 2 has no map entries, so it acknowledges nothing. A
    // level of null or the text "2" leaves the automatic result in force.
    const Case cases[] = {
        {"manual green over an acknowledged injury",
         Dog{}.addCare("c1", injury("2025-05-01")).manual(0, ack({{"inj:c1", 2}})), Ampel::green, "manual", "✋",
         {"Einsatzbereit – manuell freigegeben", "Automatischer Gesundheitsstatus: Nicht einsatzbereit"}},
        {"a new red reason suspends it",
         Dog{}.addCare("c2", injury("2025-05-08")).addCare("c1", injury("2025-05-01")).manual(0, ack({{"inj:c1", 2}})),
         Ampel::red, "suspended", "⏸",
         {"Manuelle Freigabe ausgesetzt – neues kritisches Ereignis, erneute Entscheidung nötig",
          "Automatischer Gesundheitsstatus: Nicht einsatzbereit"}},
        {"red acknowledged only as yellow counts as new",
         Dog{}.addCare("c1", injury("2025-05-01")).manual(0, ack({{"inj:c1", 1}})), Ampel::red, "suspended", "⏸",
         {"Manuelle Freigabe ausgesetzt – neues kritisches Ereignis, erneute Entscheidung nötig",
          "Automatischer Gesundheitsstatus: Nicht einsatzbereit"}},
        {"manual red over green", Dog{}.manual(2), Ampel::red, "manual", "✋",
         {"Gesperrt – manuell gesetzt", "Automatischer Gesundheitsstatus: Einsatzbereit"}},
        {"manual yellow with a new yellow reason", [] { Dog d; d.highLoad = true; d.manual(1); return d; }(),
         Ampel::yellow, "manual", "", {"Nur nach Prüfung – manuell gesetzt", "Neue Warnung seit manueller Freigabe."}},
        {"manual yellow, yellow reason acknowledged at any level",
         [] { Dog d; d.highLoad = true; d.manual(1, ack({{"load:d1", 0}})); return d; }(), Ampel::yellow, "manual", "",
         {"Nur nach Prüfung – manuell gesetzt"}},
        {"manual green below a new red but no acknowledgement list entries are maps",
         Dog{}.addCare("c1", injury("2025-05-01")).manual(0, Doc{"inj:c1", 2}), Ampel::red, "suspended", "⏸",
         {"Manuelle Freigabe ausgesetzt – neues kritisches Ereignis, erneute Entscheidung nötig",
          "Automatischer Gesundheitsstatus: Nicht einsatzbereit"}},
        {"level null is a reset to automatic",
         [] { Dog d; d.addCare("c1", injury("2025-05-01")); d.status = Doc{{"level", nullptr}}; return d; }(),
         Ampel::red, "auto", "", {"Nicht einsatzbereit"}},
        {"level as text is not a manual level",
         [] { Dog d; d.status = Doc{{"level", "2"}}; return d; }(), Ampel::green, "auto", "", {"Einsatzbereit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.dog.light();
        EXPECT_EQ(r.level, c.level);
        EXPECT_EQ(r.source, c.source);
        // The flag and the source describe the same state and must not drift apart.
        EXPECT_EQ(r.suspended, std::string(c.source) == "suspended");
        EXPECT_EQ(r.marks(), QString::fromUtf8(c.marks));
        EXPECT_EQ(r.blockLines(), c.lines);
    }
}

TEST(Ampel, CareReasons) {
    struct Case { const char* what; Dog dog; QStringList texts; Ampel autoLevel; };
    // The lambda below captures this by reference, which is fine because it is called on the spot
    // while the table is built.
    Doc closedInjury = injury("2025-05-01");
    // A medicine is named by medName, else by its category, else by the plain word "Medikament".
    // Overdue gives are yellow unless the care is marked critical. A dose due at 18:00 is merely
    // due at the fixed time of 12:00. The injury at 22:30Z on 3 May is dated 4 May, since the
    // local day counts.
    const Case cases[] = {
        {"restriction tomorrow yields nothing today",
         Dog{}.addCare("c1", {{"type", "Tierarzt"}, {"restriction", true}, {"date", "2025-05-11"}}), {}, Ampel::green},
        {"restriction today is red with note and day",
         Dog{}.addCare("c1", {{"type", "Tierarzt"}, {"restriction", true}, {"date", "2025-05-10"}, {"note", " Lauf "}}),
         {"Tierärztliche Einschränkung: Lauf (10.05.2025)"}, Ampel::red},
        {"restriction closed by an event",
         [] { Dog d; d.addCare("c1", {{"type", "Tierarzt"}, {"restriction", true}, {"date", "2025-05-01"}});
              // The event closes the restriction through its careId; its own key "e1" plays no
              // part.
              d.events["e1"] = {{"careId", "c1"}, {"kind", "resolved"}}; return d; }(), {}, Ampel::green},
        {"medication with restriction yields only the restriction",
         Dog{}.addCare("c1", {{"type", "Medikament"}, {"restriction", true}, {"date", "2025-05-01"}, {"recurrence", "daily"},
                              {"medCategory", "Cortison"}}),
         {"Tierärztliche Einschränkung (01.05.2025)"}, Ampel::red},
        {"injury without date uses the day of at",
         Dog{}.addCare("c1", {{"type", "Verletzung"}, {"at", "2025-05-03T22:30:00Z"}}), {"Verletzung (04.05.2025)"}, Ampel::red},
        {"closed injury", [&] { Dog d; d.addCare("c1", closedInjury); d.events["e"] = {{"careId", "c1"}, {"kind", "lifted"}}; return d; }(),
         {}, Ampel::green},
        {"several overdue gives give one reason",
         [] { Dog d; d.addCare("c1", {{"type", "Medikament"}, {"date", "2025-05-07"}, {"recurrence", "daily"},
                                      {"medCategory", "Sonstige"}, {"medName", "Rimadyl"}});
              // The daily doses began on 7 May and the one of 8 May was given, so 7 and 9 May are
              // open before today, the 10th. That makes two overdue doses, reported as one reason
              // with the first open day.
              d.meds.push_back({{"careId", "c1"}, {"date", "2025-05-08"}, {"at", "x"}}); return d; }(),
         {"Rimadyl: 2 Gabe(n) überfällig (seit 07.05.2025)"}, Ampel::yellow},
        {"critical overdue medication is red",
         Dog{}.addCare("c1", {{"type", "Medikament"}, {"date", "2025-05-09"}, {"critical", true}, {"medCategory", "Antibiotika"}}),
         {"Antibiotika: 1 Gabe(n) überfällig (seit 09.05.2025)"}, Ampel::red},
        {"due later today",
         Dog{}.addCare("c1", {{"type", "Medikament"}, {"date", "2025-05-10"}, {"time", "18:00"}}),
         {"Medikament: Gabe fällig"}, Ampel::yellow},
        {"a voided give leaves the day open",
         [] { Dog d; d.addCare("c1", {{"type", "Medikament"}, {"date", "2025-05-09"}, {"medCategory", "Cortison"}});
              d.meds.push_back({{"careId", "c1"}, {"date", "2025-05-09"}, {"at", "T1"}});
              // The correction finds its give by the text of the time: voidsAt "T1" equals at
              // "T1", though neither is a real time. The dose of 9 May is therefore open again.
              d.meds.push_back({{"careId", "c1"}, {"date", "2025-05-09"}, {"voidsAt", "T1"}, {"correctionOf", "g"}}); return d; }(),
         {"Cortison: 1 Gabe(n) überfällig (seit 09.05.2025)"}, Ampel::yellow},
        {"given medication", [] { Dog d; d.addCare("c1", {{"type", "Medikament"}, {"date", "2025-05-09"}});
              d.meds.push_back({{"careId", "c1"}, {"date", "2025-05-09"}, {"at", "T1"}}); return d; }(), {}, Ampel::green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.dog.light();
        // Compares whole lists, so a surplus reason or a different order fails too.
        EXPECT_EQ(r.texts, c.texts);
        EXPECT_EQ(r.autoLevel, c.autoLevel);
    }
}

TEST(Ampel, ObservationsHeatLoadAndOrder) {
    Dog d;
    d.dog = {{"id", "d1"}, {"gender", "Hündin"}, {"needsVet", true}};
    // The id c9 returns in the reason key "heat:c9" and the 3 in the text as "Tag 3".
    d.heat = HeatState{"c9", "", "estimated", "active", 3};
    d.highLoad = true;
    d.complete = false;
    d.addObs("o1", {{"text", " hinkt "}, {"at", "2025-05-03T08:00:00Z"}});                        // 7 days: no suffix
    // Open for 8 days, from 2 to 10 May, which is more than the 7 allowed, so the text gains a
    // suffix. Its severity also puts it ahead of the newer o1.
    d.addObs("o2", {{"text", "frisst schlecht"}, {"at", "2025-05-02T08:00:00Z"}, {"severity", "problem"}});
    d.addObs("o3", {{"text", "erledigt"}, {"at", "2025-05-02T08:00:00Z"}, {"resolved", true}});
    auto r = d.light();
    const QStringList expected = {
        "Tierarztbesuch nötig",
        "Beobachtung: frisst schlecht (02.05.2025) · seit 8 Tagen offen",
        "Beobachtung: hinkt (03.05.2025)",
        "Läufigkeit (Tag 3) · Ende nicht erfasst (Standarddauer)",
        "Hohe Trainingsbelastung",
        "Prüfung nicht abgeschlossen: Trainingsdaten noch nicht vollständig geladen",
    };
    EXPECT_EQ(r.texts, expected);
    std::vector<std::string> keys;
    for (const auto& reason : r.reasons) keys.push_back(reason.key());
    // Observations and heat are keyed by their own ids; the vet, load and pending reasons belong
    // to the dog as a whole and carry the dog's id.
    EXPECT_EQ(keys, (std::vector<std::string>{"vet:d1", "obs:o2", "obs:o1", "heat:c9", "load:d1", "loadpending:d1"}));

    d.dog["gender"] = "Rüde";  // a heat state of a male is ignored
    d.heat->status = "check";
    // Six reasons less the heat line. With the gender changed back, the same heat state shows up
    // again as a request to check its end.
    EXPECT_EQ(d.light().texts.size(), 5);
    d.dog["gender"] = "Hündin";
    EXPECT_TRUE(d.light().texts.contains("Läufigkeitsende prüfen."));
    d.heat->status = "ended";
    // An ended heat gives no reason even for a female, which leaves the other five.
    EXPECT_EQ(d.light().texts.size(), 5);
}
