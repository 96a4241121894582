/*
 * Checks how a backup is built, read, validated and turned into a restore plan, mostly on small
 * in-memory collections. Data goes from buildBackup or makeBackup through backupText to
 * readBackup, then validateBackup returns a message or nothing, and planRestore compares the data
 * with the current collections. Reading and validating are separate steps: text that does not
 * parse gives no backup, while well-formed JSON of the wrong shape is read and then refused with a
 * message. AllData holds pointers, so the maps in a test must outlive it.
 */
#include "backup/backup.h"

#include "core/json_input.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::backup;

namespace {

using zelvori::tests::j;

DocMap docs(std::initializer_list<std::pair<const std::string, Doc>> entries) { return DocMap(entries); }

const QDateTime kWhen(QDate(2025, 3, 7), QTime(8, 5, 12, 345), Qt::UTC);

}  // namespace

TEST(BuildBackup, HeaderOrderCountsAndEmptyCollectionsLeftOut) {
    const DocMap dogs = docs({{"d1", j(R"({"name":"Aki","w":21.5})")}, {"d2", j(R"({"name":"Bo"})")}, {"d3", j("{}")}});
    const DocMap trainings = docs({{"t1", j(R"({"km":12})")}, {"t2", j(R"({"km":3.0})")}});
    DocMap observations;
    for (int i = 0; i < 5; ++i) observations["o" + std::to_string(i)] = j(R"({"v":1})");
    const DocMap equipment;
    // The one empty map stands for both care and equipment, so a collection that is present but
    // empty is covered with and without an entry of its own in the counts.
    const AllData data{{"dogs", &dogs}, {"care", &equipment}, {"observations", &observations}, {"trainings", &trainings},
                       {"equipment", &equipment}};

    // Given as 09:05 at an offset of 3600 seconds, so the header has to show 08:05 with a Z: the
    // time is converted to UTC, not just printed with its own fields.
    const Backup built = buildBackup(data, "u1", "k1", "manual", "Vor dem Rennen",
                                     QDateTime(QDate(2025, 3, 7), QTime(9, 5, 12, 345), Qt::OffsetFromUTC, 3600));
    const Doc b = Doc::parse(backupText(built));
    std::vector<std::string> keys;
    for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
    // This order is not alphabetical, so the check also relies on Doc keeping keys in the order
    // they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "createdAt", "createdBy", "kennelId", "label", "kind", "counts", "data"}));
    EXPECT_EQ(b["format"], "zelvori-app-backup");
    EXPECT_TRUE(b["version"].is_number_integer());
    EXPECT_EQ(b["createdAt"], "2025-03-07T08:05:12.345Z");
    // The total is 3 dogs, 2 trainings and 5 observations, so it covers collections that have no
    // count of their own. An empty care still shows as 0 here although it is left out of data.
    EXPECT_EQ(b["counts"].dump(), R"({"dogs":3,"care":0,"trainings":2,"tasks":0,"total":10})");
    EXPECT_FALSE(b["data"].contains("equipment"));
    EXPECT_FALSE(b["data"].contains("care"));
    // Numbers keep their kind through the text form.
    const Doc& back = b;
    // If 3.0 were written as 3 it would come back as an integer, and planRestore would then see an
    // untouched document as different.
    EXPECT_TRUE(back["data"]["trainings"]["t1"]["km"].is_number_integer());
    EXPECT_TRUE(back["data"]["trainings"]["t2"]["km"].is_number_float());
    EXPECT_EQ(backupText(built).find('\n'), std::string::npos);
}

TEST(BuildBackup, CountsWithoutCollections) {
    EXPECT_EQ(backupCounts({}).dump(), R"({"dogs":0,"care":0,"trainings":0,"tasks":0,"total":0})");
    // Tasks are passed before care, yet the result keeps the fixed order of the keys.
    EXPECT_EQ(backupCounts({{"tasks", docs({{"a", j("{}")}, {"b", j("{}")}})}, {"care", docs({{"c", j("{}")}})}}).dump(),
              R"({"dogs":0,"care":1,"trainings":0,"tasks":2,"total":3})");
}

TEST(BuildBackup, KnownCollectionsAreDogsAndTheRepositorys) {
    const auto& names = knownCollections();
    // Asserted rather than expected, because the element accesses below need a filled list.
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.front(), "dogs");
    EXPECT_EQ(names[1], "care");
    EXPECT_EQ(names.back(), "leaveRequests");
}

TEST(BackupFileName, CalendarFieldsOfTheGivenTime) {
    EXPECT_EQ(backupFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5))), QStringLiteral("zelvori-backup-2025-03-07_09-05.json"));
    // The same minute gives the same name; no conversion of the zone.
    EXPECT_EQ(backupFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 59, 999), Qt::UTC)),
              QStringLiteral("zelvori-backup-2025-03-07_09-05.json"));
    // Month, day, hour and minute have two digits, but the year is not padded to four: 987 stays
    // three digits long.
    EXPECT_EQ(backupFileName(QDateTime(QDate(987, 12, 31), QTime(23, 59))), QStringLiteral("zelvori-backup-987-12-31_23-59.json"));
}

TEST(ValidateBackup, MessagesInOrder) {
    // The settings are one shared instance, so they are reset before message texts are compared;
    // values left by another test could otherwise carry over.
    AppSettings::instance().resetForTests();
    const QString invalid = QStringLiteral("Keine gültige Backup-Datei.");
    const QString newer = QStringLiteral("Das Backup stammt aus einer neueren App-Version.");
    const QString empty = QStringLiteral("Das Backup enthält keine Daten.");
    // A case without a message is a backup that has to pass.
    struct Case {
        const char* what;
        std::string json;
        std::optional<QString> message;
    };
    // Each entry shows which check speaks first: format, then version, then whether there is data,
    // then the collections in file order. The version has to be an integer no higher than 1, so 0
    // passes while 1.0 and the text "1" count as newer. With a list under dogs and an unknown foo
    // behind it, the list is reported. A foreign kennelId or missing counts are no reason to
    // refuse.
    const Case cases[] = {
        {"a list", R"([1,2])", invalid},
        {"a text", R"("zelvori-app-backup")", invalid},
        {"other format", R"({"format":"other","version":1,"data":{"dogs":{}}})", invalid},
        {"no format", R"({"version":1,"data":{"dogs":{"d1":{}}}})", invalid},
        {"version 2", R"({"format":"zelvori-app-backup","version":2,"data":{"dogs":{"d1":{}}}})", newer},
        {"version 1.0", R"({"format":"zelvori-app-backup","version":1.0,"data":{"dogs":{"d1":{}}}})", newer},
        {"version as text", R"({"format":"zelvori-app-backup","version":"1","data":{"dogs":{"d1":{}}}})", newer},
        {"no version", R"({"format":"zelvori-app-backup","data":{"dogs":{"d1":{}}}})", newer},
        {"version 0", R"({"format":"zelvori-app-backup","version":0,"data":{"dogs":{"d1":{}}}})", std::nullopt},
        {"no data", R"({"format":"zelvori-app-backup","version":1})", empty},
        {"empty data", R"({"format":"zelvori-app-backup","version":1,"data":{}})", empty},
        {"data a list", R"({"format":"zelvori-app-backup","version":1,"data":[1]})", empty},
        {"unknown collection", R"({"format":"zelvori-app-backup","version":1,"data":{"foo":{}}})",
         QStringLiteral("Unbekannte Sammlung \"foo\".")},
        {"collection a list", R"({"format":"zelvori-app-backup","version":1,"data":{"dogs":[]}})", invalid},
        {"list before unknown", R"({"format":"zelvori-app-backup","version":1,"data":{"dogs":[],"foo":{}}})", invalid},
        {"document a number", R"({"format":"zelvori-app-backup","version":1,"data":{"dogs":{"d1":3}}})", invalid},
        {"empty id", R"({"format":"zelvori-app-backup","version":1,"data":{"dogs":{"":{}}}})", invalid},
        {"id with slash", R"({"format":"zelvori-app-backup","version":1,"data":{"care":{"a/b":{}}}})", invalid},
        {"id ..", R"({"format":"zelvori-app-backup","version":1,"data":{"care":{"..":{}}}})", invalid},
        {"id .", R"({"format":"zelvori-app-backup","version":1,"data":{"care":{".":{}}}})", invalid},
        {"other kennel, no counts", R"({"format":"zelvori-app-backup","version":1,"kennelId":"x","data":{"dogs":{"d1":{}},"tasks":{}}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = readBackup(c.json);
        // Every case is well-formed JSON, so reading has to succeed even where validation refuses
        // the content.
        ASSERT_TRUE(read);
        EXPECT_EQ(validateBackup(*read), c.message);
    }
    // The text null parses, so there is a backup to dereference; its missing head is left to
    // validateBackup.
    EXPECT_EQ(validateBackup(*readBackup("null")), invalid);
    EXPECT_EQ(validateBackup(Backup{Doc()}), invalid);
    // Text cut off in the middle and text with something after the closing brace both fail in
    // readBackup, before there is anything to validate.
    EXPECT_FALSE(readBackup(R"({"format":"zelvori-app-backup","data":{"dogs":{"d1":{})"));
    EXPECT_FALSE(readBackup(R"({"format":"zelvori-app-backup"} x)"));
}

TEST(ValidateBackup, IdLengthLimitInBytes) {
    EXPECT_TRUE(isUsableDocId(std::string(1500, 'a')));
    EXPECT_FALSE(isUsableDocId(std::string(1501, 'a')));
    // The two-byte letter makes 750 + 2 + 749 = 1501 bytes but only 1500 characters, so a limit
    // counted in characters would wrongly let this id through.
    EXPECT_FALSE(isUsableDocId(std::string(750, 'a') + "\xc3\xa4"  + std::string(749, 'a')));  // 1501 bytes
    // A leading dot is fine; it is the ids "." and ".." as a whole that are refused.
    EXPECT_TRUE(isUsableDocId(".hidden"));
}

TEST(PlanRestore, WritesMissingAndDifferingSkipsIdenticalAndProtected) {
    // The dog d4 is missing from the backup and must not show up in the plan: a restore adds and
    // overwrites but does not remove local documents.
    const DocMap dogs = docs({{"d1", j(R"({"name":"Aki","weight":21})")},
                              {"d2", j(R"({"name":"Bo","weight":20})")},
                              {"d4", j(R"({"name":"Local only"})")}});
    // Existing care and haudit documents are protected, so the local note wins over the older text
    // in the backup.
    const DocMap care = docs({{"c1", j(R"({"dogId":"d1","note":"newer text"})")}});
    const DocMap haudit = docs({{"h1", j(R"({"kind":"x"})")}});
    const AllData current{{"dogs", &dogs}, {"care", &care}, {"haudit", &haudit}};

    // This text has no format or version. readBackup still returns its data, since the header is
    // judged by validateBackup, which is not called here.
    const BackupData backupData = readBackup(R"({"data":{
        "dogs": {"d1": {"weight":21,"name":"Aki"}, "d2": {"name":"Bo","weight":22}, "d3": {"name":"Gone"}},
        "care": {"c1": {"dogId":"d1","note":"old text"}, "c2": {"dogId":"d1","note":"missing"}},
        "haudit": {"h1": {"kind":"x"}},
        "tasks": {"t1": {"title":"Füttern"}}
    }})")->data;
    const RestorePlan plan = planRestore(backupData, current);
    EXPECT_EQ(plan.unchangedCount, 1);   // d1 in another key order
    EXPECT_EQ(plan.protectedCount, 2);   // c1 differs, h1 identical: both protected
    std::vector<std::string> written;
    for (const auto& item : plan.items) written.push_back(item.collection + "/" + item.id);
    // d2 differs in weight (20 against 22), and d3, c2 and t1 do not exist locally. Protection
    // covers existing documents only, so the missing c2 is still written. The items follow the
    // order of the backup.
    EXPECT_EQ(written, (std::vector<std::string>{"dogs/d2", "dogs/d3", "care/c2", "tasks/t1"}));
    EXPECT_EQ(plan.items[0].doc.dump(), R"({"name":"Bo","weight":22})");
}

TEST(PlanRestore, NumberKindAndNestedKeyOrderInComparison) {
    // d1 differs from its backup only in key order, at the top, in the nested object and inside
    // the list, so it counts as unchanged. d2 has 1 against 1.0 and is planned as a write.
    const DocMap dogs = docs({{"d1", j(R"({"w":1,"tags":[{"b":1,"a":2}],"o":{"y":null,"x":true}})")},
                              {"d2", j(R"({"w":1})")}});
    const AllData current{{"dogs", &dogs}};
    const RestorePlan plan = planRestore(readBackup(R"({"data":{"dogs":{"d1":{"o":{"x":true,"y":null},"tags":[{"a":2,"b":1}],"w":1},"d2":{"w":1.0}}}})")->data, current);
    EXPECT_EQ(plan.unchangedCount, 1);
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].id, "d2");
}

// The emoji is the pair D83D DE00 in UTF-16 and D83D is below FF21, so it comes first. Sorting by
// UTF-8 bytes would swap the two keys, as EF is below F0. List elements keep their order; only
// object keys are sorted.
TEST(PlanRestore, CanonicalTextSortsByUtf16Units) {
    // U+FF21 sorts after U+1F600 in code points but before it in UTF-16 units.
    EXPECT_EQ(canonicalText(j(R"({"😀":1,"Ａ":2,"b":{"d":1,"c":[3,{"z":0,"y":0}]}})")),
              R"({"b":{"c":[3,{"y":0,"z":0}],"d":1},"😀":1,"Ａ":2})");
}

TEST(MakeBackup, EverythingTheRepositoryHoldsWithItsUser) {
    const QString dir = tests::tempDir(QStringLiteral("make_backup"));
    auto store = LocalStore::open("k1", "u1", dir);
    Membership m;
    m.role = Role::admin;
    m.active = true;
    // The repository works on a raw pointer to the store, so the store is declared first and is
    // destroyed last. The null first argument means there is no cloud connection.
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    repo.stop();
    repo.save(std::nullopt, j(R"({"name":"Aki"})"));
    repo.add("tasks", j(R"({"title":"Füttern"})"));
    // makeBackup takes the kennel from this process-wide id, so it is set just for that call and
    // reset right after it.
    setKennelId("k1");
    const Backup b = makeBackup(repo, "auto", "", kWhen);
    resetKennelId();
    EXPECT_EQ(b.head["createdBy"], "u1");
    EXPECT_EQ(b.head["kennelId"], "k1");
    EXPECT_EQ(b.head["kind"], "auto");
    EXPECT_EQ(b.head["counts"]["dogs"], 1);
    EXPECT_EQ(b.head["counts"]["tasks"], 1);
    EXPECT_EQ(validateBackup(b), std::nullopt);
    // The same data again is all unchanged.
    const RestorePlan plan = planRestore(b.data, repo.allData());
    EXPECT_TRUE(plan.items.empty());
    // One dog and one task, both found identical and neither of them protected.
    EXPECT_EQ(plan.unchangedCount, 2);
}

TEST(ValidateBackup, HostileFilesAreInvalidNotFatal) {
    AppSettings::instance().resetForTests();
    const QString invalid = QStringLiteral("Keine gültige Backup-Datei.");
    // The brackets are balanced, so this is valid JSON and the nesting depth is what makes
    // readBackup return nothing. The second text puts the same nesting into the label, so the
    // limit is shown to hold in the head as well as in the data.
    const std::string deep = R"({"format":"zelvori-app-backup","version":1,"data":{"dogs":{"d1":{"x":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}}}}";
    EXPECT_FALSE(readBackup(deep));
    const std::string deepHead = R"({"format":"zelvori-app-backup","version":1,"label":)" + std::string(100000, '[') +
                                 std::string(100000, ']') + R"(,"data":{"dogs":{"d1":{}}}})";
    EXPECT_FALSE(readBackup(deepHead));
    // JSON decodes the escape to a control character, which is not allowed in a document id.
    EXPECT_EQ(validateBackup(*readBackup(R"({"format":"zelvori-app-backup","version":1,"data":{"care":{"a\u0001":{}}}})")), invalid);
    // A value built in memory past the limit is refused by the comparison instead of exhausting the stack.
    const Doc nested = Doc::parse(std::string(100000, '[') + std::string(100000, ']'));
    // Doc::parse accepts this depth when called directly, so canonicalText needs a limit of its
    // own.
    EXPECT_THROW(canonicalText(nested), std::length_error);
}
