/*
 * Checks buildHealthReport and its text helpers against small hand-written sets of care, contact,
 * observation and training data. The fixture holds that data and a default dog; a test fills or
 * changes the members, calls build() and looks up sections by their German title. Period and
 * creation time are fixed, so the expected texts don't depend on the day of the run. The settings
 * are one instance for the whole process, so the fixture resets them before and after each test.
 */
#include "report/health_report.h"

#include "core/settings.h"
#include "testing/doc_json.h"
#include "testing/qstring_print.h"

#include <gtest/gtest.h>


using namespace zelvori;
using namespace zelvori::report;

namespace {

using zelvori::tests::j;

struct Report : ::testing::Test {
    DocMap care, contacts, observations, trainings;
    // The weight log has an entry on the day before the period, on its first day, on its last day
    // and on the day after, so a slip by one day at either end shows.
    Doc dog = j(R"({"name":"Luna","gender":"Hündin","breed":"Sonstige","breedName":"Eurohound","birth":"2019-05-04",
                    "chip":"276098","weight":24.5,"status":"Senior",
                    "weightLog":[{"date":"2024-02-29","value":23},{"date":"2024-03-01","value":24.456},
                                 {"date":"2024-12-31","value":"viel"},{"date":"2025-01-01","value":25}]})");
    std::string from = "2024-03-01", to = "2024-12-31";
    QString author = QStringLiteral("Anna");

    Report() { AppSettings::instance().resetForTests(); }
    ~Report() override { AppSettings::instance().resetForTests(); }

    HealthReport build() {
        // The values are matched to the fields of HealthReportInput by position. Four of them are
        // DocMap references, so two swapped maps would still compile. The input only refers to the
        // maps and the dog, which live in the fixture and outlast the call.
        return buildHealthReport({author, care, contacts, dog, "d1", from, to, QDateTime(QDate(2025, 1, 15), QTime(9, 0)),
                                  observations, appTr(), trainings});
    }
    // The result points into r.sections, so it is valid only while that report lives and is not
    // assigned anew. A title that is not there gives null.
    static const ReportSection* section(const HealthReport& r, const QString& title) {
        for (const auto& s : r.sections)
            if (s.title == title) return &s;
        return nullptr;
    }
    // Each row needs more than i texts, since row[i] is not checked here.
    static QStringList column(const ReportSection& s, int i) {
        QStringList out;
        for (const auto& row : s.rows) out << row[i];
        return out;
    }
};

}  // namespace

TEST_F(Report, HeaderAndMasterData) {
    const auto r = build();
    EXPECT_EQ(r.title, QStringLiteral("Gesundheitsbericht: Luna"));
    EXPECT_EQ(r.subtitle, QStringLiteral("Zeitraum: 01.03.2024 – 31.12.2024 · Erstellt: 15.01.2025 von Anna"));
    EXPECT_EQ(r.heading, QStringLiteral("Stammdaten"));
    // The order counts too: other checks read facts by index, 0 for the breed, 1 for the gender, 4
    // for the weight and 7 for the status.
    const std::vector<std::pair<QString, QString>> facts = {
        {"Rasse", "Eurohound"}, {"Geschlecht", "Hündin"}, {"Geboren", "04.05.2019"}, {"Chip", "276098"},
        {"Gewicht aktuell", "24,5 kg"}, {"Allergien", ""}, {"Gesundheitsnotizen", ""}, {"Status", "Senior"},
    };
    EXPECT_EQ(r.facts, facts);

    // Without an author the subtitle ends after the date, with no "von". An empty dog still gets
    // its full list of facts, with "Aktiv" as the status, but no heat section.
    author.clear();
    dog = Doc::object();
    const auto empty = build();
    EXPECT_EQ(empty.title, QStringLiteral("Gesundheitsbericht: "));
    EXPECT_TRUE(empty.subtitle.endsWith(QStringLiteral("Erstellt: 15.01.2025")));
    EXPECT_EQ(empty.facts[7].second, QStringLiteral("Aktiv"));
    EXPECT_EQ(empty.facts[1].second, QString());
    EXPECT_FALSE(section(empty, QStringLiteral("Läufigkeit")));

    // breedName replaces the breed only when that is "Sonstige", so "Husky" stays although a
    // breedName is set.
    dog = j(R"({"status":"Vermittelt","gender":"Rüde","breed":"Husky","breedName":"x"})");
    const auto other = build();
    EXPECT_EQ(other.facts[0].second, QStringLiteral("Husky"));
    EXPECT_EQ(other.facts[7].second, QStringLiteral("Vermittelt"));
}

TEST_F(Report, WeightsInBothUnitSystems) {
    auto r = build();
    auto* w = section(r, QStringLiteral("Gewicht"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->headers, (QStringList{"Datum", "kg"}));
    EXPECT_EQ(column(*w, 0), (QStringList{"01.03.2024", "31.12.2024"}));  // both ends included
    // 24.456 is rounded to two decimals, "24,46". The entry with the text "viel" keeps its row and
    // gets an empty value.
    EXPECT_EQ(column(*w, 1), (QStringList{"24,46", ""}));

    AppSettings::instance().setUnits("us");
    r = build();
    // The assignment to r replaced the sections that w pointed into, so the section is looked up
    // again.
    w = section(r, QStringLiteral("Gewicht"));
    EXPECT_EQ(w->headers, (QStringList{"Datum", "lb"}));
    // 24.456 kg × 2.20462 is 53.92 lb, shown as "53,9"; the current weight of 24.5 kg is 54.01 lb,
    // shown as "54 lb".
    EXPECT_EQ(column(*w, 1), (QStringList{"53,9", ""}));
    EXPECT_EQ(r.facts[4].second, QStringLiteral("54 lb"));
}

TEST_F(Report, MedicationsOverlappingThePeriod) {
    care["m1"] = j(R"({"dogId":"d1","type":"Medikament","medCategory":"Antibiotika","date":"2024-01-10","endDate":"2024-03-31","recurrence":"daily","dose":"250 mg"})");
    // No end and no recurrence make this a single dose on 1 February, before the period, so it
    // gets no row. m5 starts a day too late and m6 belongs to another dog.
    care["m2"] = j(R"({"dogId":"d1","type":"Medikament","medName":"Tropfen","date":"2024-02-01"})");
    care["m3"] = j(R"({"dogId":"d1","type":"Medikament","medCategory":"Sonstige","medName":"Salbe","date":"2024-01-05","recurrence":"weekly"})");
    care["m4"] = j(R"({"dogId":"d1","type":"Medikament","medCategory":"Sonstige","date":"2024-12-31","recurrence":"none"})");
    care["m5"] = j(R"({"dogId":"d1","type":"Medikament","medName":"Später","date":"2025-01-01","recurrence":"daily"})");
    care["m6"] = j(R"({"dogId":"d2","type":"Medikament","medName":"Fremd","date":"2024-05-01"})");
    const auto r = build();
    const auto* m = section(r, QStringLiteral("Medikamente"));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->rows.size(), 3u);
    // Rows are ordered by start date, not by map key: m3 (5 January), m1 (10 January), m4 (31
    // December).
    EXPECT_EQ(m->rows[0], (QStringList{"Salbe", "", "05.01.2024", "Wöchentlich", ""}));  // still running
    EXPECT_EQ(m->rows[1], (QStringList{"Antibiotika", "250 mg", "10.01.2024 – 31.03.2024", "Täglich", ""}));
    EXPECT_EQ(m->rows[2], (QStringList{"Sonstige", "", "31.12.2024", "einmalig", ""}));
}

TEST_F(Report, InjuriesObservationsAndVetVisits) {
    care["i1"] = j(R"({"dogId":"d1","type":"Verletzung","date":"2024-06-10","note":"Pfote","resolved":true})");
    care["v1"] = j(R"({"dogId":"d1","type":"Tierarzt","date":"2024-08-01","note":"Kontrolle"})");
    care["v0"] = j(R"({"dogId":"d1","type":"Tierarzt","date":"2024-02-28"})");
    // Resolved at 22:30 UTC on 3 May, which is 00:30 on 4 May at UTC+2. The expected "04.05.2024"
    // is therefore the day after the shift from UTC, not the first ten characters of the text.
    observations["o1"] = j(R"({"dogId":"d1","at":"2024-05-01T10:00:00.000Z","text":"hustet","resolved":true,"resolvedAt":"2024-05-03T22:30:00.000Z"})");
    observations["o2"] = j(R"({"dogId":"d1","at":"2024-07-01T10:00:00.000Z","text":"lahmt"})");
    // The log mixes an entry for another dog and a plain string between the valid ones; both are
    // passed over without losing the entry that follows. k2 has no log at all.
    contacts["k1"] = j(R"({"name":"Praxis Nord","log":[{"date":"2024-03-02","type":"Tierarzt","dogId":"d1","note":"Impfpass"},
                                                       {"date":"2024-04-02","type":"Impfung","dogId":"d2"},
                                                       "kaputt",
                                                       {"date":"2024-05-02","type":"Impfung","dogId":"d1"}]})");
    contacts["k2"] = j(R"({"name":"Ohne Log"})");
    const auto r = build();
    const auto* inj = section(r, QStringLiteral("Verletzungen und Beobachtungen"));
    ASSERT_TRUE(inj);
    EXPECT_EQ(column(*inj, 0), (QStringList{"01.05.2024", "10.06.2024", "01.07.2024"}));
    // An injury from the care entries shows "–" even with resolved set; only observations show
    // "offen" or the closing day.
    EXPECT_EQ(column(*inj, 3), (QStringList{"abgeschlossen 04.05.2024", "–", "offen"}));
    EXPECT_EQ(column(*inj, 1), (QStringList{"Beobachtung", "Verletzung", "Beobachtung"}));

    const auto* vet = section(r, QStringLiteral("Tierarztbesuche"));
    ASSERT_TRUE(vet);
    ASSERT_EQ(vet->rows.size(), 3u);
    // Visits from care entries come first and those from contact logs follow, without a common
    // sort by date. Care visits have no contact name, so that column is empty.
    EXPECT_EQ(vet->rows[0], (QStringList{"01.08.2024", "", "Tierarzt", "Kontrolle"}));
    EXPECT_EQ(vet->rows[1], (QStringList{"02.03.2024", "Praxis Nord", "Tierarzt", "Impfpass"}));  // after, though older
    EXPECT_EQ(vet->rows[2], (QStringList{"02.05.2024", "Praxis Nord", "Impfung", ""}));
}

TEST_F(Report, HeatOtherCareAndTraining) {
    care["h1"] = j(R"({"dogId":"d1","type":"Läufigkeit","date":"2024-04-01"})");
    care["h2"] = j(R"({"dogId":"d1","type":"Läufigkeit","date":"2024-10-03"})");
    care["c1"] = j(R"({"dogId":"d1","type":"Krallen","date":"2024-09-09","note":"kurz"})");
    care["c2"] = j(R"({"dogId":"d1","type":"Impfung","date":"2024-09-01","note":"Tollwut"})");
    // The dog's own distance in dogKm goes before distKm. That gives 12.25 for t1 and, for want of
    // dogKm, 30.5 for t2: 42.75, shown as "42,8". t3 has 0 km for this dog and t4 is only planned,
    // so neither counts as a run.
    trainings["t1"] = j(R"({"status":"durchgeführt","date":"2024-03-01","distKm":20,"dogIds":["d1"],"dogKm":{"d1":12.25}})");
    trainings["t2"] = j(R"({"status":"durchgeführt","date":"2024-12-31","distKm":30.5,"dogIds":["d1"]})");
    trainings["t3"] = j(R"({"status":"durchgeführt","date":"2024-06-01","distKm":30,"dogIds":["d1"],"dogKm":{"d1":0}})");
    trainings["t4"] = j(R"({"status":"geplant","date":"2024-06-02","distKm":30,"dogIds":["d1"]})");
    auto r = build();
    EXPECT_EQ(section(r, QStringLiteral("Läufigkeit"))->emptyText, QStringLiteral("01.04.2024, 03.10.2024"));
    EXPECT_EQ(section(r, QStringLiteral("Weitere Pflege"))->rows, (std::vector<QStringList>{{"09.09.2024", "Krallen", "kurz"}}));
    EXPECT_EQ(section(r, QStringLiteral("Impfungen und Wurmkuren"))->rows, (std::vector<QStringList>{{"01.09.2024", "Impfung", "Tollwut"}}));
    EXPECT_EQ(r.sections.back().title, QStringLiteral("Training"));
    EXPECT_EQ(r.sections.back().emptyText, QStringLiteral("2 Läufe · 42,8 km"));

    // A start after the end selects nothing.
    from = "2024-12-31";
    to = "2024-03-01";
    r = build();
    EXPECT_EQ(section(r, QStringLiteral("Läufigkeit"))->emptyText, QStringLiteral("–"));
    EXPECT_EQ(r.sections.back().emptyText, QStringLiteral("0 Läufe · 0,0 km"));
    // Open-ended and started before both dates, this entry would pass a plain overlap test (start
    // before the end, still running at the start) even with the dates reversed. It shows that a
    // reversed period has to be ruled out on its own.
    care["m1"] = j(R"({"dogId":"d1","type":"Medikament","medName":"Dauer","date":"2024-01-05","recurrence":"daily"})");
    r = build();
    for (const auto& s : r.sections) EXPECT_TRUE(s.rows.empty()) << s.title.toStdString();
}

TEST_F(Report, SmallRules) {
    EXPECT_EQ(_de(QStringLiteral("2024-03-05T10:00:00Z")), QStringLiteral("05.03.2024"));
    EXPECT_EQ(_de(QStringLiteral("5.3.2024")), QStringLiteral("5.3.2024"));
    // Display dates don't sort as text: "05.03.2024" comes before "10.01.2024". Their keys
    // "2024-03-05" and "2024-01-10" compare in the right order.
    EXPECT_EQ(_sortKey(QStringLiteral("05.03.2024")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(_sortKey(QStringLiteral("irgendwann")), QStringLiteral("irgendwann"));
    const TrFn t = appTr();
    EXPECT_EQ(_medKind(j(R"({"medCategory":"Cortison"})"), t), QStringLiteral("Cortison"));
    EXPECT_EQ(_medKind(j(R"({"medCategory":"Sonstige"})"), t), QStringLiteral("Sonstige"));
    EXPECT_EQ(_medKind(j(R"({"medName":"Tropfen"})"), t), QStringLiteral("Medikament (Tropfen)"));
    // With neither category nor name the brackets are left out as well.
    EXPECT_EQ(_medKind(j(R"({})"), t), QStringLiteral("Medikament"));
}
