/*
 * Checks the merged medical record through its public functions: which documents become lines,
 * what texts and status they carry, and in which order they stand. A test fills the fixture's maps
 * with JSON documents, mostly for dog d1, then reads entries(), which builds the record afresh
 * from those maps on each call. Documents of another dog, or without a usable day, are put in to
 * prove that they stay out.
 */
#include "health/record.h"

#include "core/settings.h"
#include "testing/doc_json.h"
#include "testing/qstring_print.h"

#include <gtest/gtest.h>

// Readable failures for texts.

using namespace zelvori;
using namespace zelvori::health;

namespace {

using zelvori::tests::j;

// The maps are handed on by reference, so a test may change a document between two calls and see
// it in the next. The settings are one shared instance and are reset before and after a test;
// otherwise the units set in one test would reach others.
struct Record : ::testing::Test {
    DocMap care, careEvents, observations, raceEvents, races, haudit, medLog;
    Doc dog = Doc::object();

    Record() { AppSettings::instance().resetForTests(); }
    ~Record() override { AppSettings::instance().resetForTests(); }

    std::vector<RecEntry> entries() {
        return medicalRecordEntries("d1", dog, {care, careEvents, observations, raceEvents, races, haudit, medLog});
    }
    std::vector<QString> titles() {
        std::vector<QString> out;
        for (const auto& e : entries()) out.push_back(e.title);
        return out;
    }
    // The list is kept in a static so that the returned pointer outlives the call. The next find()
    // replaces the list, so a pointer must be used up before another line is looked up. Null when
    // no line has the title.
    const RecEntry* find(const QString& title) {
        static std::vector<RecEntry> kept;
        kept = entries();
        for (const auto& e : kept)
            if (e.title == title) return &e;
        return nullptr;
    }
};

}  // namespace

// c1 has an end date and gives two lines, c2 has none and gives one, hence 3 in total. The status
// word sits on the end line for c1 and on the start line for c2, and the 08:00 of the start is not
// carried over to the end.
TEST_F(Record, MedicationGivesStartAndEndLines) {
    care["c1"] = j(R"({"dogId":"d1","type":"Medikament","medCategory":"Antibiotika","date":"2025-03-01","time":"08:00",
                       "endDate":"2025-03-10","dose":"2x 250 mg","note":"mit Futter","byName":"Anna"})");
    care["c2"] = j(R"({"dogId":"d1","type":"Medikament","medCategory":"Sonstige","medName":"Tropfen","date":"2025-02-01"})");
    auto start = find(QStringLiteral("Medikament · Antibiotika – Beginn"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, QString());
    EXPECT_EQ(start->detail, QStringLiteral("2x 250 mg · mit Futter"));
    EXPECT_EQ(start->info(), QStringLiteral("von Anna"));
    auto end = find(QStringLiteral("Medikament · Antibiotika – Ende"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->date, QStringLiteral("2025-03-10"));
    EXPECT_EQ(end->time, QString());
    EXPECT_EQ(end->detail, QStringLiteral("2x 250 mg"));
    EXPECT_EQ(end->info(), QStringLiteral("beendet"));
    auto running = find(QStringLiteral("Medikament · Tropfen – Beginn"));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->status, QStringLiteral("läuft"));
    EXPECT_EQ(entries().size(), 3u);
}

// Four of the seven documents remain: c1 and c2 are left out by type, c6 belongs to d2. Newest
// first the rest are c7, c5, c4 and c3, so e[0] was closed by its own flag and e[3] by the event
// e1.
TEST_F(Record, CareStatusIconsAndLeftOutTypes) {
    care["c1"] = j(R"({"dogId":"d1","type":"Fütterung","date":"2025-03-01"})");
    care["c2"] = j(R"({"dogId":"d1","type":"Krallen","date":"2025-03-01"})");
    care["c3"] = j(R"({"dogId":"d1","type":"Verletzung","date":"2025-03-02","note":"Pfote"})");
    care["c4"] = j(R"({"dogId":"d1","type":"Verletzung","date":"2025-03-03","urgency":"dringend"})");
    care["c5"] = j(R"({"dogId":"d1","type":"Tierarzt","date":"2025-03-04","urgency":"hoch","nachtrag":true})");
    care["c6"] = j(R"({"dogId":"d2","type":"Impfung","date":"2025-03-04"})");
    care["c7"] = j(R"({"dogId":"d1","type":"Verletzung","date":"2025-03-05","resolved":true})");
    careEvents["e1"] = j(R"({"kind":"lifted","careId":"c3"})");
    const auto e = entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].status, QStringLiteral("abgeschlossen"));  // resolved
    EXPECT_EQ(e[1].icon, QStringLiteral("🏥"));
    EXPECT_EQ(e[1].status, QString());                        // an open vet visit has no status word
    EXPECT_EQ(e[1].detail, QStringLiteral("🟠 Wichtig"));
    EXPECT_EQ(e[1].info(), QStringLiteral("📝 Nachtrag"));
    EXPECT_EQ(e[2].status, QStringLiteral("offen"));
    EXPECT_EQ(e[2].detail, QStringLiteral("🔴 Dringend"));
    EXPECT_EQ(e[3].icon, QStringLiteral("🩹"));
    EXPECT_EQ(e[3].detail, QStringLiteral("Pfote"));
    EXPECT_EQ(e[3].status, QStringLiteral("abgeschlossen"));  // lifted by an event
}

// g2 is voided by m1, so 2025-03-03 shows the correction and no give. o2 has no readable instant,
// therefore no day, and drops out. The expected times hold where local time is one hour ahead of
// UTC in early March: 09:15Z reads 10:15.
TEST_F(Record, GivesCorrectionsAndObservations) {
    care["c1"] = j(R"({"dogId":"d1","type":"Medikament","medCategory":"Cortison","date":"2025-03-01","dose":"5 mg"})");
    medLog["g1"] = j(R"({"dogId":"d1","careId":"c1","date":"2025-03-02","time":"07:30","at":"2025-03-02T06:30:00.000Z","givenByName":"Bo"})");
    medLog["g2"] = j(R"({"dogId":"d1","careId":"c1","date":"2025-03-03","at":"2025-03-03T06:45:00.000Z"})");
    // Its care entry does not exist, so the line has no medicine name and no dose.
    medLog["g3"] = j(R"({"dogId":"d1","careId":"gone","date":"2025-03-04","at":"2025-03-04T06:45:00.000Z"})");
    medLog["m1"] = j(R"({"dogId":"d1","careId":"c1","date":"2025-03-03","correctionOf":"g2","voidsAt":"2025-03-03T06:45:00.000Z",
                         "at":"2025-03-05T17:00:00.000Z","reason":"falscher Hund","byName":"Anna"})");
    observations["o1"] = j(R"({"dogId":"d1","at":"2025-03-06T09:15:00.000Z","severity":"problem","text":"lahmt","resolved":false})");
    observations["o2"] = j(R"({"dogId":"d1","at":"kaputt","text":"ohne Tag"})");
    const auto e = entries();
    std::vector<std::pair<QString, QString>> got;
    for (const auto& x : e) got.emplace_back(x.date + ' ' + x.time, x.title);
    const std::vector<std::pair<QString, QString>> want = {
        {QStringLiteral("2025-03-06 10:15"), QStringLiteral("Beobachtung")},
        {QStringLiteral("2025-03-04 07:45"), QStringLiteral("Medikament gegeben")},
        {QStringLiteral("2025-03-03 18:00"), QStringLiteral("Gabe zurückgenommen")},
        {QStringLiteral("2025-03-02 07:30"), QStringLiteral("Medikament gegeben · Cortison")},
        {QStringLiteral("2025-03-01 "), QStringLiteral("Medikament · Cortison – Beginn")},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(e[0].icon, QStringLiteral("🔴"));
    EXPECT_EQ(e[0].status, QStringLiteral("offen"));
    EXPECT_EQ(e[1].detail, QString());  // the entry is gone
    EXPECT_EQ(e[2].detail, QStringLiteral("Grund: falscher Hund"));
    EXPECT_EQ(e[3].detail, QStringLiteral("5 mg"));
    EXPECT_EQ(e[3].by, QStringLiteral("Bo"));
}

// The cases cover the order of the keys, an empty text and the two filters. The 22-character id
// fails by its shape, the fifth text by its 48 characters. The last one has 34 characters with a
// space and hyphens, so it stays although its end looks like an id.
TEST_F(Record, AuthorSkipsUserIdsAndLongTexts) {
    struct Case { const char* doc; const char* by; };
    const Case cases[] = {
        {R"({"byName":"Anna","by":"u1"})", "Anna"},
        {R"({"byName":"","givenByName":"Bo"})", "Bo"},
        {R"({"by":"Xk3v9QpL2mN8rT5wY7zA1b"})", ""},
        {R"({"byName":"Xk3v9QpL2mN8rT5wY7zA1b","by":"Carla Meier"})", "Carla Meier"},
        {R"({"byName":"Eine sehr lange Beschreibung von vierzig Zeichen","by":"Dora"})", "Dora"},
        {R"({"byName":"Anna-Lena Schmidt-Xk3v9QpL2mN8rT5w"})", "Anna-Lena Schmidt-Xk3v9QpL2mN8rT5w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(_by(j(c.doc)), QString::fromUtf8(c.by));
    }
}

// Five lines remain, newest first: death, status change, weight, the drop v2 and the vet check.
// Left out are the weight with an empty date, the drop v3 without vetCheck or vetNote, and the
// audit h2 of another kind.
TEST_F(Record, WeightsRacesStatusLeavingAndDeath) {
    dog = j(R"({"name":"Luna","status":"Abgegeben","leftTo":"Familie Berg",
                "death":"2025-04-01","deathCause":"Alter","memorial":"Immer vorne",
                "weightLog":[{"date":"2025-03-01","value":24.5,"byName":"Anna","nachtrag":true},{"date":"","value":30}]})");
    // Set so that a conversion would show: the weight must still read 24.5 kg.
    AppSettings::instance().setUnits("us");
    races["r1"] = j(R"({"name":"Nordcup"})");
    raceEvents["v1"] = j(R"({"dogId":"d1","raceId":"r1","kind":"vet","date":"2025-02-10","time":"12:00","finding":"ok","action":"weiter","vetName":"Dr. Weiß"})");
    raceEvents["v2"] = j(R"({"dogId":"d1","raceId":"gone","kind":"drop","date":"2025-02-11","vetNote":"Schulter"})");
    raceEvents["v3"] = j(R"({"dogId":"d1","raceId":"r1","kind":"drop","date":"2025-02-12","reasonText":"müde"})");
    haudit["h1"] = j(R"({"dogId":"d1","kind":"dog_status","new":{"status":"Abgegeben"},"date":"2025-03-15","time":"10:00","byName":"Xk3v9QpL2mN8rT5wY7zA1b"})");
    haudit["h2"] = j(R"({"dogId":"d1","kind":"inj_add","date":"2025-03-15"})");
    const auto e = entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].title, QStringLiteral("Verstorben"));
    EXPECT_EQ(e[0].detail, QStringLiteral("Alter · Immer vorne"));
    // The audit has no old side, so two spaces are left between the colon and the arrow.
    EXPECT_EQ(e[1].title, QStringLiteral("Statusänderung:  → Abgegeben"));
    EXPECT_EQ(e[1].by, QStringLiteral("Xk3v9QpL2mN8rT5wY7zA1b"));  // the audit's name as stored
    EXPECT_EQ(e[2].title, QStringLiteral("Gewicht: 24.5 kg"));
    EXPECT_EQ(e[2].info(), QStringLiteral("📝 Nachtrag · von Anna"));
    // The race is not held, so the title ends after the separator.
    EXPECT_EQ(e[3].title, QStringLiteral("Hund abgegeben (Rennen) · "));
    EXPECT_EQ(e[3].detail, QStringLiteral("Schulter"));
    EXPECT_EQ(e[4].title, QStringLiteral("Tierarzt-Check (Rennen) · Nordcup"));
    EXPECT_EQ(e[4].info(), QStringLiteral("Tierarzt: Dr. Weiß"));
    // No leaving day, so no leaving line.

    dog["leftDate"] = "2025-03-14";
    EXPECT_TRUE(find(QStringLiteral("Abgegeben")));
}

// The keys compared are "2025-03-01 08:15", "2025-03-01 00:00" and "2025-02-28 23:59". The day
// decides first, so the late hour of the older day does not lift it.
TEST_F(Record, TimeSortsAboveNoTimeOnTheSameDay) {
    care["a"] = j(R"({"dogId":"d1","type":"Impfung","date":"2025-03-01"})");
    care["b"] = j(R"({"dogId":"d1","type":"Wurmkur","date":"2025-03-01","time":"08:15"})");
    care["c"] = j(R"({"dogId":"d1","type":"Tierarzt","date":"2025-02-28","time":"23:59"})");
    const auto t = titles();
    EXPECT_EQ(t, (std::vector<QString>{QStringLiteral("Wurmkur"), QStringLiteral("Impfung"), QStringLiteral("Tierarzt")}));
}

// Rows follow the order of the entries, and the vaccination without time, note and author keeps
// its empty cells. The second dog shows that an empty gender is left out like a missing one.
TEST_F(Record, PrintRowsAndDogLine) {
    care["b"] = j(R"({"dogId":"d1","type":"Wurmkur","date":"2025-03-01","time":"08:15","note":"Tablette","byName":"Anna"})");
    care["a"] = j(R"({"dogId":"d1","type":"Impfung","date":"2025-03-01"})");
    const auto rows = recordPdfRows(entries());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"01.03.2025 08:15", "Wurmkur", "Tablette", "von Anna"}));
    EXPECT_EQ(rows[1], (QStringList{"01.03.2025", "Impfung", "", ""}));

    EXPECT_EQ(recordDogLine(j(R"({"name":"Luna","gender":"Hündin","birth":"2019-05-04","chip":"276 0981","death":"2025-04-01"})")),
              QStringLiteral("Luna · Hündin · Geburtsdatum 04.05.2019 · Chipnummer 276 0981 · Sterbedatum 01.04.2025"));
    EXPECT_EQ(recordDogLine(j(R"({"name":"Bo","gender":""})")), QStringLiteral("Bo"));
}

// A category wins over the name, Sonstige yields to a stored name, a name is enough without a
// category, and outside Medikament the category is ignored.
TEST_F(Record, MedicationLabel) {
    struct Case { const char* care; const char* label; };
    const Case cases[] = {
        {R"({"type":"Medikament","medCategory":"Schmerzmittel","medName":"X"})", "Schmerzmittel"},
        {R"({"type":"Medikament","medCategory":"Sonstige"})", "Sonstige"},
        {R"({"type":"Medikament","medCategory":"Sonstige","medName":"Salbe"})", "Salbe"},
        {R"({"type":"Medikament","medName":"Antibiotika"})", "Antibiotika"},
        {R"({"type":"Tierarzt","medCategory":"Cortison"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.care);
        EXPECT_EQ(medLabelOf(j(c.care)), QString::fromUtf8(c.label));
    }
}
