/*
 * Checks the emergency selection, texts and links against small documents written as JSON. Most
 * tests run a table of named cases, and SCOPED_TRACE puts the case name into a failure message.
 * The facts are taken for 2025-04-01 throughout, so the dates in the documents are chosen to fall
 * just before, on or after that day. Lists are compared as a whole, which checks their order along
 * with their contents.
 */
#include "emergency/emergency_facts.h"

#include "core/settings.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::emergency;

namespace {

using zelvori::tests::j;

// Builds a collection from id and JSON pairs. The map key is the document's id for the code under
// test; an "id" field inside the JSON matters only to the ids helper below.
DocMap docs(std::initializer_list<std::pair<const char*, const char*>> entries) {
    DocMap out;
    for (const auto& [id, text] : entries) out[id] = j(text);
    return out;
}

// Reduces a list of documents to their "id" fields, so one comparison covers both which entries
// were kept and their order.
std::vector<std::string> ids(const std::vector<Doc>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(str(d, "id"));
    return out;
}

}  // namespace

// Each case expects the notes of the issues that remain for d1. An injury goes away through a
// "lifted" or "resolved" event, a date after the day or another dog's id, while an event of kind
// "note" leaves it open. The last case has an observation over a year older than the injury, yet
// the injury comes first, since the list is grouped by kind and not sorted by date.
TEST(EmergencyFacts, IssuesByClosingDayAndKind) {
    struct Case { const char* what; DocMap care; DocMap events; DocMap obs; std::vector<std::string> notes; };
    const Case cases[] = {
        {"open injury", docs({{"c1", R"({"dogId":"d1","type":"Verletzung","date":"2025-04-01","note":"Pfote"})"}}), {}, {}, {"Pfote"}},
        {"closed by lifted", docs({{"c1", R"({"dogId":"d1","type":"Verletzung","date":"2025-03-01","note":"Pfote"})"}}),
         docs({{"e1", R"({"kind":"lifted","careId":"c1"})"}}), {}, {}},
        {"closed by resolved", docs({{"c1", R"({"dogId":"d1","type":"Verletzung","date":"2025-03-01","note":"Pfote"})"}}),
         docs({{"e1", R"({"kind":"resolved","careId":"c1"})"}}), {}, {}},
        {"event of another kind", docs({{"c1", R"({"dogId":"d1","type":"Verletzung","date":"2025-03-01","note":"Pfote"})"}}),
         docs({{"e1", R"({"kind":"note","careId":"c1"})"}}), {}, {"Pfote"}},
        {"dated tomorrow", docs({{"c1", R"({"dogId":"d1","type":"Verletzung","date":"2025-04-02","note":"Pfote"})"}}), {}, {}, {}},
        {"another dog", docs({{"c1", R"({"dogId":"d2","type":"Verletzung","date":"2025-03-01","note":"Pfote"})"}}), {}, {}, {}},
        {"resolved observation", {}, {}, docs({{"o1", R"({"dogId":"d1","text":"hustet","at":"2025-03-01T10:00:00Z","resolved":true})"}}), {}},
        {"open observation", {}, {}, docs({{"o1", R"({"dogId":"d1","text":"hustet","at":"2025-03-01T10:00:00Z","resolved":false})"}}), {"hustet"}},
        {"injuries before older observations",
         docs({{"c9", R"({"dogId":"d1","type":"Verletzung","date":"2025-03-30","note":"Schnitt"})"}}), {},
         docs({{"o1", R"({"dogId":"d1","text":"lahmt","at":"2024-01-01T10:00:00Z"})"}}), {"Schnitt", "lahmt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto facts = emergencyFacts(c.care, c.events, "d1", c.obs, "2025-04-01");
        std::vector<std::string> notes;
        // Only the notes are compared here; the exact fields of an issue are checked in the next
        // test.
        for (const auto& i : facts.issues) notes.push_back(str(i, "note"));
        EXPECT_EQ(notes, c.notes);
    }
}

// Whole documents are compared, so an extra or missing field would fail as well. Absent notes,
// texts and dates must appear as empty strings rather than be left out.
TEST(EmergencyFacts, IssueMapsHaveExactlyKindNoteDate) {
    const auto facts = emergencyFacts(docs({{"c1", R"({"dogId":"d1","type":"Verletzung"})"}}), {}, "d1",
                                      docs({{"o1", R"({"dogId":"d1","text":"spät","at":"2025-03-01T23:30:00Z"})"},
                                            {"o2", R"({"dogId":"d1","at":"kaputt"})"}}),
                                      "2025-04-01");
    // The checks below index the list, so the test has to stop here if the size is wrong.
    ASSERT_EQ(facts.issues.size(), 3u);
    // Without a date the injury is listed with an empty one.
    EXPECT_EQ(facts.issues[0], j(R"({"kind":"Verletzung","note":"","date":""})"));
    // A late-evening UTC instant is the next day in Berlin.
    EXPECT_EQ(facts.issues[1], j(R"({"kind":"Beobachtung","note":"spät","date":"2025-03-02"})"));
    // The "at" of o2 is not a time, which empties the date but keeps the observation in the list.
    EXPECT_EQ(facts.issues[2], j(R"({"kind":"Beobachtung","note":"","date":""})"));
}

// The medications cover the edges of the period. Without a recurrence an entry counts on its own
// date only, so m2 stays while m1, a day earlier, and m5 drop out. The daily m3 has an empty end
// date and still runs after five years, whereas m4 ended the day before. Of the vaccinations, v2
// lies in the future and v3 has no date, which leaves v1.
TEST(EmergencyFacts, MedicationsAsPrintedAndLastVaccination) {
    const DocMap care = docs({
        {"m1", R"({"id":"m1","dogId":"d1","type":"Medikament","date":"2025-03-31"})"},
        {"m2", R"({"id":"m2","dogId":"d1","type":"Medikament","date":"2025-04-01"})"},
        {"m3", R"({"id":"m3","dogId":"d1","type":"Medikament","date":"2020-01-01","recurrence":"daily","endDate":""})"},
        {"m4", R"({"id":"m4","dogId":"d1","type":"Medikament","date":"2025-03-01","recurrence":"daily","endDate":"2025-03-31"})"},
        {"m5", R"({"id":"m5","dogId":"d1","type":"Medikament","date":"2025-03-01","recurrence":"none"})"},
        {"m6", R"({"id":"m6","dogId":"d2","type":"Medikament","date":"2025-04-01"})"},
        {"v1", R"({"id":"v1","dogId":"d1","type":"Impfung","date":"2024-05-01"})"},
        {"v2", R"({"id":"v2","dogId":"d1","type":"Impfung","date":"2025-04-10"})"},
        {"v3", R"({"id":"v3","dogId":"d1","type":"Impfung","date":""})"},
    });
    // A closing event does not end a medication.
    const auto facts = emergencyFacts(care, docs({{"e1", R"({"kind":"resolved","careId":"m2"})"}}), "d1", {}, "2025-04-01");
    EXPECT_EQ(ids(facts.meds), (std::vector<std::string>{"m2", "m3"}));
    EXPECT_EQ(facts.lastVaccination, "2024-05-01");
    // The dog d2 owns just the medication m6, so d1's vaccination must not show up for it.
    EXPECT_EQ(emergencyFacts(care, {}, "d2", {}, "2025-04-01").lastVaccination, "");
}

// The flagged partner moves from fourth place to the front, and the two clinics keep their order
// behind it. The text "true" does not count as a flag, so that supplier is dropped like the other
// one.
TEST(EmergencyContacts, FlaggedFirstThenClinicsSuppliersDropped) {
    const std::vector<Doc> contacts = {
        j(R"({"id":"clinic","type":"clinic","emergency":false})"),
        j(R"({"id":"old","type":"Tierklinik"})"),
        j(R"({"id":"supplier","type":"supplier"})"),
        j(R"({"id":"partner","type":"partner","emergency":true})"),
        j(R"({"id":"flag text","type":"supplier","emergency":"true"})"),
    };
    EXPECT_EQ(ids(emergencyContacts(contacts)), (std::vector<std::string>{"partner", "clinic", "old"}));
}

// Expected links are spelled out in full to pin the encoding: the comma becomes %2C, a space %20,
// a line break %0A and "&" %26. Were "&" left as it is, the rest of the address would be read as a
// further query parameter.
TEST(EmergencyLinks, TextCoordsAndMapLinks) {
    EXPECT_EQ(emergencyText(QStringLiteral("Notfall"), QStringLiteral("Balto"), QStringLiteral("https://m/x")),
              QStringLiteral("🆘 Notfall – Balto\n📍 https://m/x"));
    EXPECT_EQ(emergencyText(QStringLiteral("Notfall"), QString(), QStringLiteral("L")), QStringLiteral("🆘 Notfall\n📍 L"));

    EXPECT_EQ(coords(67.85, 20.2), QStringLiteral("67.85000, 20.20000"));
    EXPECT_EQ(coords(-33.9, 18.4), QStringLiteral("-33.90000, 18.40000"));

    EXPECT_EQ(pointUrl(67.85, 20.2, "maps.example"), QStringLiteral("https://maps.example/maps?q=67.85000%2C20.20000"));
    EXPECT_EQ(pointUrl(-33.9, 18.4, "maps.example:8443"), QStringLiteral("https://maps.example:8443/maps?q=-33.90000%2C18.40000"));
    EXPECT_EQ(routeUrl(QStringLiteral("Hauptstr. 1\n12345 Ort & Co"), "maps.example"),
              QStringLiteral("https://maps.example/maps/dir/?api=1&destination=Hauptstr.%201%0A12345%20Ort%20%26%20Co"));
    // No host, or one that would lead elsewhere: no link.
    for (const char* host : {"", "evil.example/phish?", "user@evil.example", "a b"}) {
        // The empty host lacks the one letter or digit the pattern asks for; the others contain a
        // "/", an "@" or a space, none of which it accepts.
        SCOPED_TRACE(host);
        EXPECT_FALSE(pointUrl(1, 2, host));
        EXPECT_FALSE(routeUrl(QStringLiteral("x"), host));
    }
}

// The expected days hold for Berlin time. In winter, 23:30 UTC is 00:30 on the next day; in July,
// 01:00 at +05:00 is 20:00 UTC and thus 22:00 in Berlin, still on the day before.
TEST(EmergencyDay, LocalDayOfAnInstant) {
    struct Case { const char* what; Doc value; const char* day; };
    const Case cases[] = {
        {"late evening UTC", Doc("2025-03-01T23:30:00Z"), "2025-03-02"},
        {"with milliseconds", Doc("2025-03-01T10:00:00.123Z"), "2025-03-01"},
        {"with offset", Doc("2025-07-01T01:00:00+05:00"), "2025-06-30"},
        {"missing", Doc(), ""},
        {"not a time", Doc("gestern"), ""},
        {"a number", Doc(42), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(_day(c.value), c.day);
    }
}

// Ben falls out by his role, Cleo for lack of a contact and Eva because hers is empty. That leaves
// u1, u4 and u5 in directory order, and u5 stays although the entry has no name.
TEST(EmergencyCrew, DecisionMakersWithAContact) {
    AppSettings::instance().resetForTests();
    const std::vector<std::pair<std::string, Doc>> dir = {
        {"u1", j(R"({"name":"Anna","role":"admin","contact":"0170 1"})")},
        {"u2", j(R"({"name":"Ben","role":"guide","contact":"0170 2"})")},
        {"u3", j(R"({"name":"Cleo","role":"kennelmanager"})")},
        {"u4", j(R"({"name":"Dr. Dora","role":"vet","contact":"0170 4"})")},
        {"u5", j(R"({"role":"kennelmanager","contact":"0170 5"})")},
        {"u6", j(R"({"name":"Eva","role":"kennelmanager","contact":""})")},
    };
    const auto crew = crewFromDirectory(dir);
    ASSERT_EQ(crew.size(), 3u);
    EXPECT_EQ(crew[0].uid, "u1");
    EXPECT_EQ(crew[0].name, "Anna");
    EXPECT_EQ(crew[0].role, QStringLiteral("Admin"));
    EXPECT_EQ(crew[0].contact, "0170 1");
    EXPECT_EQ(crew[1].uid, "u4");
    EXPECT_EQ(crew[2].uid, "u5");
    EXPECT_EQ(crew[2].name, "");
}

// The dog's name follows a colon without a position and a dash with one. The note is trimmed
// before it is tested, so one made of blanks adds no line.
TEST(EmergencyAlarm, TextWithAndWithoutDogPositionAndNote) {
    struct Case { const char* what; const char* dog; std::optional<QString> link; const char* note; const char* text; };
    const Case cases[] = {
        {"dog, no position", "Balto", std::nullopt, "", "🆘 Notfall: Balto"},
        {"dog and note", "Balto", std::nullopt, "  lahmt vorne links \n", "🆘 Notfall: Balto\n📝 lahmt vorne links"},
        {"position, no dog", "", QStringLiteral("https://m/maps?q=1"), "", "🆘 Notfall\n📍 https://m/maps?q=1"},
        {"position and dog", "Balto", QStringLiteral("L"), "x", "🆘 Notfall – Balto\n📍 L\n📝 x"},
        {"nothing", "", std::nullopt, "   ", "🆘 Notfall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(alarmText(QStringLiteral("Notfall"), QString::fromUtf8(c.dog), c.link, QString::fromUtf8(c.note)), QString::fromUtf8(c.text));
    }
}
