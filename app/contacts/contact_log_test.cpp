/*
 * Checks the contact functions without a store or a cloud: contacts are parsed from JSON text and
 * results compared as values. Labels and initials run through tables whose rows name the case. The
 * log tests put stray entries that are no maps into the stored list, and check that reading skips
 * them and that the given contact stays as it was.
 */
#include "contacts/contact_log.h"

#include "core/settings.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::contacts;

TEST(ContactTypeLabel, ByTypeWithOlderValuesAndOwnNames) {
    // The labels are translated, so the language must be the default one whatever ran before.
    AppSettings::instance().resetForTests();
    struct Case { const char* what; const char* contact; const char* label; };
    // The supplier's own "Futter" is ignored, since known types win. A number as type matches none
    // of them. In the last row the whole document is the text "Tierklinik", which has no "type"
    // key and so reads as "Sonstige".
    const Case cases[] = {
        {"clinic",                 R"({"type":"clinic"})",                             "Tierklinik"},
        {"older clinic value",     R"({"type":"Tierklinik"})",                         "Tierklinik"},
        {"partner",                R"({"type":"partner"})",                            "Kooperationspartner"},
        {"older partner value",    R"({"type":"Kooperationspartner"})",                "Kooperationspartner"},
        {"supplier",               R"({"type":"supplier","typeName":"Futter"})",       "Lieferant"},
        {"other",                  R"({"type":"other"})",                              "Sonstige"},
        {"no type",                R"({})",                                            "Sonstige"},
        {"empty type",             R"({"type":""})",                                   "Sonstige"},
        {"unknown type, own name", R"({"type":"farrier","typeName":"Hufschmied"})",    "Hufschmied"},
        {"own name, no type",      R"({"typeName":"Tierphysio"})",                     "Tierphysio"},
        {"type of another kind",   R"({"type":3})",                                    "Sonstige"},
        {"not a document",         R"("Tierklinik")",                                  "Sonstige"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(contactTypeLabel(Doc::parse(c.contact)), QString::fromUtf8(c.label));
    }
}

TEST(Initials, FirstAndLastWord) {
    struct Case { const char* what; const char* name; const char* out; };
    // Tabs separate words like blanks do, and middle words do not count. The umlaut row shows that
    // capitals work beyond ASCII.
    const Case cases[] = {
        {"three words with extra blanks", "  anna   maria\t berg  ", "AB"},
        {"one word",                      "tierklinik",               "T"},
        {"blanks only",                   "   ",                      "?"},
        {"empty",                         "",                         "?"},
        {"umlaut",                        "özil ärzte",               "ÖÄ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.out));
    }
}

TEST(ContactLog, ReadsOnlyMapsAndSortsLatestFirst) {
    const Doc contact = Doc::parse(R"({"log":[
        {"id":"l1","date":"2025-01-10","type":"Impfung"},
        "kaputt", 3, null,
        {"id":"l2","date":"2025-03-02","type":"Tierarzt"},
        {"id":"l3","date":"irgendwann","type":"Sonstige"}]})");
    const auto log = contactLog(contact);
    // Three of the six stored elements are maps; the text, the number and the null are skipped.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["id"], "l1");
    // Reading keeps the stored order; only sortedLog changes it.
    EXPECT_EQ(log[2]["id"], "l3");
    const auto sorted = sortedLog(contact);
    // Text order: a malformed day sorts by its letters, after every digit.
    EXPECT_EQ(sorted[0]["id"], "l3");
    EXPECT_EQ(sorted[1]["id"], "l2");
    EXPECT_EQ(sorted[2]["id"], "l1");

    EXPECT_TRUE(contactLog(Doc::parse(R"({"name":"x"})")).empty());
    // A log that is no list counts as no log.
    EXPECT_TRUE(contactLog(Doc::parse(R"({"log":"nein"})")).empty());
}

TEST(ContactLog, AddAndRemoveLeaveTheContactAlone) {
    const Doc contact = Doc::parse(R"({"name":"Klinik","log":[{"id":"l1","date":"2025-01-10","type":"Impfung","dogId":"d1","note":"x"}, "alt"]})");
    // A copy taken before the call shows whether logAdded changed its input.
    const Doc before = contact;
    const Doc added = logAdded(contact, "2025-03-07", "", "l2", "  Kontrolle \n", "Tierarzt");
    EXPECT_EQ(contact, before);
    ASSERT_EQ(added.size(), 2u);  // the stray text entry is dropped on writing
    // The whole entry is compared, so an extra key would fail too. An entry for no dog keeps
    // "dogId" as empty text, and the note loses its blanks and its line break.
    EXPECT_EQ(added[1], Doc::parse(R"({"id":"l2","date":"2025-03-07","type":"Tierarzt","dogId":"","note":"Kontrolle"})"));

    Doc withBoth = contact;
    // Puts the new list back as the whole log, in the way callers write it.
    withBoth["log"] = added;
    const Doc removed = logRemoved(withBoth, "l1");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]["id"], "l2");
    // An unknown id removes nothing, so both entries stay.
    EXPECT_EQ(logRemoved(withBoth, "nope").size(), 2u);

    // The write names the log it came from, for the outbox only.
    const Doc patch = logPatch(contact, added);
    EXPECT_EQ(patch["log"], added);
    // The base is the log before the addition, also without the stray "alt". It therefore differs
    // from the new log by l2 alone, and the dropped text does not look like a removal.
    EXPECT_EQ(patch["__logBase"], Doc::parse(R"([{"id":"l1","date":"2025-01-10","type":"Impfung","dogId":"d1","note":"x"}])"));
}

TEST(OneLineAddress, LineBreaksAndTheirBlanksBecomeCommas) {
    // The blanks around the first break vanish with it, and the two breaks in a row before
    // "Deutschland" give a single comma.
    EXPECT_EQ(oneLineAddress(QStringLiteral("Hauptstr. 1 \n 12345 Ort\r\n\r\nDeutschland")),
              QStringLiteral("Hauptstr. 1, 12345 Ort, Deutschland"));
    EXPECT_EQ(oneLineAddress(QStringLiteral("Nur eine Zeile")), QStringLiteral("Nur eine Zeile"));
}
