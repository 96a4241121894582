/*
 * Checks how stored documents become one list of dated events. Most tests fill a HistoryInput from
 * JSON literals, pass it through buildHistory with a fixed name lookup, and compare counts, order
 * and shown texts. The input holds care entries and the recipient directory by pointer, so the
 * tests keep those maps alive as locals while building. Expected times assume a local zone of
 * Europe/Berlin, and German literals assume the default language. The language test changes the
 * shared settings object and resets it at its end.
 */
#include "history/history.h"

#include "core/settings.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::history;

namespace {

using zelvori::tests::j;

// Knows two dogs and gives an empty text for another id, so a title or detail showing "Aki" or
// "Bo" must have come through this lookup and not from the document.
std::string nameOf(const std::string& id) { return id == "d1" ? "Aki" : id == "d2" ? "Bo" : ""; }

// Leaving out the dog asks for the whole kennel's list; passing an id narrows it to that dog. The
// two views differ in content as well as length, as the run's detail shows further down.
std::vector<HistEvent> build(const HistoryInput& in, std::optional<std::string> dog = std::nullopt) {
    return buildHistory(in, dog, nameOf);
}

// Returns the first match, which is the newest of that type because the list runs newest first.
// The pointer refers into the caller's vector, so call it on a named list that outlives the
// result, and expect null when the type is absent.
const HistEvent* ofType(const std::vector<HistEvent>& events, const std::string& type) {
    for (const auto& e : events)
        if (e.type == type) return &e;
    return nullptr;
}

}  // namespace

// Covers both forms of nothing: an empty care map, then an input whose care pointer is still null,
// which must be accepted too.
TEST(History, EmptyCollectionsGiveNothing) {
    DocMap care;
    HistoryInput in;
    in.care = &care;
    EXPECT_TRUE(build(in).empty());
    EXPECT_TRUE(build(HistoryInput{}, "d1").empty());
}

// 23:30 UTC on 31 January is 00:30 on 1 February in Berlin, so the day has to be taken after the
// shift to local time. Unreadable text and a missing value both give an empty result instead of an
// error.
TEST(History, LocalDayAndTime) {
    // Berlin is one hour east of UTC in winter.
    EXPECT_EQ(_local(Doc("2025-01-31T23:30:00Z")), "2025-02-01");
    EXPECT_EQ(_local(Doc("2025-01-31T23:05:00Z"), true), "00:05");
    EXPECT_EQ(_local(Doc("kaputt")), "");
    EXPECT_EQ(_local(Doc("kaputt"), true), "");
    EXPECT_EQ(_local(Doc()), "");
}

TEST(History, CareTitlesAndDetails) {
    struct Case {
        const char* entry;
        QString title;
        QString detail;
    };
    // A known medicine name is translated while an unknown one is shown as typed, and without a
    // name the brackets vanish. Details join only the parts present with " · ", so the empty note
    // leaves no trailing separator. The weekly recurrence appears for the medicine, but the yearly
    // one of the vet entry does not.
    const std::vector<Case> cases = {
        {R"({"dogId":"d1","type":"Medikament","medName":"Antibiotika","date":"2025-01-02"})",
         tr("care.medikament", "Medikament") + " (" + tr("med.antibiotika", "Antibiotika") + ")", ""},
        {R"({"dogId":"d1","type":"Medikament","medName":"Kräutertee","date":"2025-01-02"})",
         tr("care.medikament", "Medikament") + " (Kräutertee)", ""},
        {R"({"dogId":"d1","type":"Medikament","date":"2025-01-02"})", tr("care.medikament", "Medikament"), ""},
        {R"({"dogId":"d1","type":"Medikament","dose":"2 Tabl.","recurrence":"weekly","note":"","date":"2025-01-02"})",
         tr("care.medikament", "Medikament"), "Dosierung: 2 Tabl. · Wöchentlich"},
        {R"({"dogId":"d1","type":"Tierarzt","recurrence":"yearly","note":"Zahn","date":"2025-01-02"})",
         tr("care.tierarzt", "Tierarzt"), "Zahn"},
    };
    for (const auto& c : cases) {
        DocMap care{{"c1", j(c.entry)}};
        HistoryInput in;
        in.care = &care;
        const auto events = build(in);
        // Stops the test on a wrong count, because indexing an empty vector below would be
        // undefined behaviour.
        ASSERT_EQ(events.size(), 1u) << c.entry;
        EXPECT_EQ(events[0].title, c.title) << c.entry;
        EXPECT_EQ(events[0].detail, c.detail) << c.entry;
        EXPECT_EQ(events[0].dogId, std::optional<std::string>("d1"));
    }
}

// Neither entry has a date, so the day comes from "at". The first lands on 1 February local time;
// the second has no readable instant, hence no day, and is left out.
TEST(History, CareDateFallsBackToLocalDayOfAt) {
    DocMap care{{"c1", j(R"({"dogId":"d1","type":"Krallen","at":"2025-01-31T23:30:00Z"})")},
                {"c2", j(R"({"dogId":"d1","type":"Krallen","at":"gestern"})")}};
    HistoryInput in;
    in.care = &care;
    const auto events = build(in);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].date, "2025-02-01");
    EXPECT_EQ(events[0].icon, QString::fromUtf8("\u2702\uFE0F"));
}

// Four log entries give two rows. The correction whose voidsAt equals the first give's "at"
// replaces that give, Ole's give stays, and the last entry, whose voidsAt matches no give here,
// adds no row and voids nothing.
TEST(History, VoidedGiveShowsOnceAsItsCorrection) {
    DocMap care{{"c1", j(R"({"dogId":"d1","type":"Medikament","medName":"Antibiotika","dose":"1 Tabl.","date":"2025-01-01"})")}};
    HistoryInput in;
    in.care = &care;
    in.medLog = {
        j(R"({"careId":"c1","dogId":"d1","date":"2025-01-05","at":"2025-01-05T07:00:00Z","givenByName":"Ida"})"),
        j(R"({"careId":"c1","dogId":"d1","date":"2025-01-05","voidsAt":"2025-01-05T07:00:00Z","correctionOf":"g1",
              "reason":"falscher Hund","at":"2025-01-05T08:00:00Z","givenByName":"Ida"})"),
        j(R"({"careId":"c1","dogId":"d1","date":"2025-01-06","at":"2025-01-06T07:00:00Z","givenByName":"Ole"})"),
        j(R"({"careId":"c1","dogId":"d1","voidsAt":"2025-01-06T09:00:00Z","correctionOf":"g9","reason":"x","at":"2025-01-06T09:00:00Z"})"),
    };
    std::vector<HistEvent> gives;
    // The medicine's care entry is also in the list under its own type, so the gives are filtered
    // out first. They are copied because the built list is gone after the loop.
    for (auto& e : build(in))
        if (e.type == "given") gives.push_back(e);
    ASSERT_EQ(gives.size(), 2u);
    EXPECT_EQ(gives[0].date, "2025-01-06");
    EXPECT_EQ(gives[0].icon, QStringLiteral("✅"));
    EXPECT_EQ(gives[0].title, "Medikament gegeben (" + tr("med.antibiotika", "Antibiotika") + ")");
    // The log entry carries no dose; it is looked up in the care entry through careId.
    EXPECT_EQ(gives[0].detail, QStringLiteral("Dosierung: 1 Tabl."));
    EXPECT_EQ(gives[0].time, "08:00");
    EXPECT_EQ(gives[1].date, "2025-01-05");
    EXPECT_EQ(gives[1].icon, QString::fromUtf8("\u21A9"));
    EXPECT_EQ(gives[1].title, tr("med.voided", "Gabe zurückgenommen"));
    EXPECT_EQ(gives[1].detail, tr("med.reason", "Grund") + ": falscher Hund");
    // The row shows when the correction was made, 08:00 UTC, not the voided give's 07:00 UTC,
    // which would read 08:00 here.
    EXPECT_EQ(gives[1].time, "09:00");
}

TEST(History, TrainingsTasksMessagesContacts) {
    HistoryInput in;
    in.trainings = {
        j(R"({"_id":"t1","date":"2025-02-01","status":"unterwegs","teamName":"Nord","dogIds":["d1","d2"],"assignedNames":["Ida","Ole"]})"),
        j(R"({"_id":"t2","date":"2025-02-02","status":"durchgeführt","kind":"Tour","dogIds":["d2"]})"),
    };
    in.tasks = {j(R"({"_id":"k1","title":"Impfpass","dogId":"d1","due":"2025-02-03","done":true})"),
                j(R"({"_id":"k2","title":"Ohne Hund","due":"2025-02-03"})")};
    in.messages = {j(R"({"dogId":"d1","to":"all","fromName":"Ida","text":"Lahmt","at":"2025-02-04T10:00:00Z"})"),
                   j(R"({"to":"all","fromName":"Ida","text":"Allgemein","at":"2025-02-04T10:00:00Z"})")};
    in.contacts = {j(R"({"name":"Dr. Vet","log":[{"date":"2025-02-05","type":"Anruf","note":"Rückruf","dogId":"d2"},
                                                  {"date":"2025-02-05","type":"Mail"}, 7]})")};
    in.quickNotes = {j(R"({"text":"Futter bestellen","at":"2025-02-06T12:00:00Z","byName":"Ida"})")};

    const auto all = build(in);
    // Two runs, one task, one message, two contact entries and one note. The task and the message
    // without a dog are left out, and so is the bare 7 in the contact's log, which is not an
    // entry.
    ASSERT_EQ(all.size(), 7u);
    const HistEvent* run = ofType(all, "run");
    ASSERT_NE(run, nullptr);
    // Both trainings are runs; t2 is found first because its day is later. That leaves t1, on the
    // earliest day of the input, at the back of the list.
    EXPECT_EQ(run->id, std::optional<std::string>("t2"));
    EXPECT_EQ(run->icon, QStringLiteral("🏁"));
    EXPECT_EQ(run->title, QStringLiteral("Tour"));
    const HistEvent& planned = all.back();
    EXPECT_EQ(planned.icon, QStringLiteral("📅"));
    EXPECT_EQ(planned.title, QStringLiteral("Nord (geplant)"));
    EXPECT_EQ(planned.detail, QStringLiteral("Aki, Bo"));
    EXPECT_EQ(planned.by, QStringLiteral("Ida, Ole"));
    EXPECT_EQ(ofType(all, "msg")->title, QStringLiteral("Ida → Kennelteam"));
    // Both contact entries share a day and have no time, so the tie keeps their order in the log
    // and the call comes before the mail.
    EXPECT_EQ(ofType(all, "contact")->title, QString::fromUtf8("Dr. Vet \u2013 Anruf"));
    EXPECT_EQ(ofType(all, "note")->title, QStringLiteral("Notiz"));
    EXPECT_EQ(all[0].type, "note");

    const auto d1 = build(in, "d1");
    ASSERT_EQ(d1.size(), 3u);  // the planned run, the task, the message
    // With one dog chosen, the run no longer lists its dogs by name, unlike the "Aki, Bo" of the
    // full list.
    EXPECT_EQ(ofType(d1, "run")->detail, QString());
    EXPECT_EQ(ofType(d1, "task")->id, std::optional<std::string>("k1"));
    EXPECT_EQ(ofType(d1, "contact"), nullptr);
    EXPECT_EQ(ofType(d1, "note"), nullptr);
    const auto d2 = build(in, "d2");
    EXPECT_NE(ofType(d2, "contact"), nullptr);
    EXPECT_EQ(ofType(d2, "msg"), nullptr);
}

// A missing time counts as 00:00, so 00:30 is later and comes first on the same day, while 23:59
// of the day before still sorts last. The input order differs from the expected one, so merely
// keeping it would fail.
TEST(History, HalfPastMidnightSortsAboveNoTime) {
    HistoryInput in;
    in.tasks = {j(R"({"_id":"a","title":"ohne","dogId":"d1","due":"2025-03-01"})"),
                j(R"({"_id":"b","title":"früh","dogId":"d1","due":"2025-03-01","time":"00:30"})"),
                j(R"({"_id":"c","title":"gestern","dogId":"d1","due":"2025-02-28","time":"23:59"})")};
    const auto events = build(in);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].title, QStringLiteral("früh"));
    EXPECT_EQ(events[1].title, QStringLiteral("ohne"));
    EXPECT_EQ(events[2].title, QStringLiteral("gestern"));
}

TEST(History, KindsInFilterOrder) {
    const auto kinds = historyKinds();
    ASSERT_EQ(kinds.size(), 13u);
    EXPECT_EQ(kinds.front().first, "Tierarzt");
    EXPECT_EQ(kinds[4].first, "given");
    EXPECT_EQ(kinds.back().first, "contact");
}

// Without a directory, the name after the arrow stays empty. With one, u2 becomes "Ole", but the
// older message keeps its stored "Ole B.", since a stored name wins over the directory.
TEST(History, RecipientFromDirectoryOnlyWithoutStoredName) {
    const std::map<std::string, std::string> directory{{"u2", "Ole"}};
    HistoryInput in;
    in.messages = {j(R"({"dogId":"d1","to":"u2","fromName":"Ida","at":"2025-02-04T10:00:00Z"})"),
                   j(R"({"dogId":"d1","to":"u2","toName":"Ole B.","fromName":"Ida","at":"2025-02-03T10:00:00Z"})")};
    EXPECT_EQ(build(in)[0].title, QStringLiteral("Ida → "));
    in.directory = &directory;
    const auto events = build(in);
    EXPECT_EQ(events[0].title, QStringLiteral("Ida → Ole"));
    EXPECT_EQ(events[1].title, QStringLiteral("Ida → Ole B."));
}

// Every kind of row in a language other than German: no German label, while the
// member's own texts (names, notes, a free type) stay as written.
TEST(History, RowsSpeakTheChosenLanguage) {
    // Both directories are set before load. The settings object is shared by the whole process, so
    // whatever is changed here stays in force until the reset at the end.
    AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("history_lang")));
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    DocMap care{{"c1", j(R"({"dogId":"d1","type":"Medikament","dose":"2 Tabl.","recurrence":"monthly","date":"2025-02-01"})")},
                {"c2", j(R"({"dogId":"d1","type":"Impfung","recurrence":"none","date":"2025-02-01"})")}};
    HistoryInput in;
    in.care = &care;
    in.observations = {j(R"({"dogId":"d1","text":"hinkt","resolved":true,"at":"2025-02-02T08:00:00Z"})")};
    in.medLog = {j(R"({"dogId":"d1","careId":"c1","date":"2025-02-02","at":"2025-02-02T09:00:00Z"})")};
    in.trainings = {j(R"({"_id":"t1","date":"2025-02-03","status":"geplant","kind":"Training","dogIds":["d1"]})"),
                    j(R"({"_id":"t2","date":"2025-02-03","status":"geplant","kind":"Tour","dogIds":["d1"]})"),
                    j(R"({"_id":"t3","date":"2025-02-03","status":"geplant","dogIds":["d1"]})")};
    in.messages = {j(R"({"dogId":"d1","to":"all","fromName":"Ida","text":"Lahmt","at":"2025-02-04T10:00:00Z"})")};
    in.contacts = {j(R"({"name":"Dr. Vet","log":[{"date":"2025-02-05","type":"Tierarzt"},{"date":"2025-02-05","type":"Sonstige"},
                                                  {"date":"2025-02-05","type":"Anruf"}]})")};
    in.quickNotes = {j(R"({"text":"Futter bestellen","at":"2025-02-06T12:00:00Z"})")};
    // The search below is case-sensitive, which is why "monatlich" and "Monatlich" are both
    // listed.
    const char* german[] = {"Auffälligkeit", "gelöst", "Medikament", "Dosierung", "monatlich", "Monatlich", "Einmalig",
                            "Impfung", "Training", "Tour", "geplant", "Kennelteam", "Tierarzt", "Sonstige", "Notiz"};
    for (const char* lang : {"cs", "fr", "fi"}) {
        SCOPED_TRACE(lang);
        AppSettings::instance().setLang(lang);
        // Texts are fixed when the list is built, so it has to be built again after each language
        // change. The twelve rows are two care entries, one observation, one give, three runs, one
        // message, three contact entries and one note.
        const auto events = build(in);
        ASSERT_EQ(events.size(), 12u);
        QStringList shown;
        for (const auto& e : events) shown << e.title << e.detail;
        for (const char* word : german)
            EXPECT_FALSE(shown.join(u'\n').contains(QString::fromUtf8(word))) << word << "\n" << shown.join(u'\n').toStdString();
        // The member's own words are data, not labels.
        EXPECT_TRUE(shown.contains(QStringLiteral("hinkt")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Futter bestellen")));
        // "Anruf" is a free contact type and stays as written, whereas "Tierarzt" and "Sonstige"
        // in the same log are known types and must be translated.
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Dr. Vet \u2013 Anruf")));
    }
    AppSettings::instance().setLang("cs");
    const auto cs = build(in);
    EXPECT_EQ(ofType(cs, "observation")->title, QString::fromUtf8("Pozorování (vyřešeno)"));
    // Only the label changes with the language; the dose is the member's own text and keeps its
    // German "Tabl.".
    EXPECT_EQ(ofType(cs, "given")->detail, QString::fromUtf8("Dávkování: 2 Tabl."));
    EXPECT_EQ(ofType(cs, "msg")->title, QString::fromUtf8("Ida → Tým stanice"));
    // Puts the shared settings back, since other tests in this process compare against German
    // literals.
    AppSettings::instance().resetForTests();
    AppSettings::instance().setAssetsDir({});
}
