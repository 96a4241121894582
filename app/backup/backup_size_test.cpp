// Backups of a kennel of years: making and reading one grows with the kennel,
// not with its square, and the file a restore reads stays the one earlier
// versions wrote.
#include "backup/backup.h"

#include "data/dog_repository.h"
#include "testing/bench_kennel.h"
#include "testing/bench_timing.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::backup;

namespace {

using zelvori::tests::j;

const QDateTime kSizeWhen(QDate(2025, 3, 7), QTime(8, 5, 12, 345), Qt::UTC);

// The fastest of three runs: the machine is shared, a single run may stall.
template <typename F> double fastestMs(F&& f) {
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, tests::benchMs(t));
    }
    return best;
}

}  // namespace

// A collection of tens of thousands of documents, made into a backup and read
// back, costs about what plain JSON with its sorted maps costs for the same
// text. An object keyed by ids that keeps its keys in a list is searched
// through on every key: at this size dozens of times the plain cost.
TEST(BackupAtSize, MakingAndReadingCostAboutWhatPlainJsonCosts) {
    DocMap care;
    for (int i = 0; i < 30000; ++i)
        care.emplace("c" + std::to_string(100000 + i),
                     Doc{{"dogId", "d" + std::to_string(i % 200)}, {"type", "Tierarzt"}, {"km", 1.5 + i % 3}, {"n", i}});
    const DocMap dogs{{"d1", j(R"({"name":"Aki"})")}};
    const AllData data{{"dogs", &dogs}, {"care", &care}};

    std::string text;
    const double make = fastestMs([&] { text = backupText(buildBackup(data, "u1", "k1", "manual", "", kSizeWhen)); });
    nlohmann::json plain = nlohmann::json::parse(text);
    std::string plainText;
    const double plainDump = fastestMs([&] { plainText = plain.dump(); });
    std::optional<Backup> read;
    const double parse = fastestMs([&] { read = readBackup(text); });
    const double plainParse = fastestMs([&] { plain = nlohmann::json::parse(text); });

    ASSERT_TRUE(read);
    EXPECT_EQ(validateBackup(*read), std::nullopt);
    EXPECT_EQ(documentsOf(read->data, "care").size(), 30000u);
    // Generous bounds: the quadratic form lands far above either.
    EXPECT_LT(make, 6 * plainDump + 20) << "make " << make << " ms, plain dump " << plainDump << " ms";
    EXPECT_LT(parse, 4 * plainParse + 20) << "read " << parse << " ms, plain parse " << plainParse << " ms";
}

// A file as earlier versions wrote it reads, validates and restores; a backup
// made now is byte for byte that file.
TEST(BackupAtSize, FileOfEarlierVersionsReadsAndIsWrittenTheSame) {
    const std::string old =
        R"({"format":"zelvori-app-backup","version":1,"createdAt":"2025-03-07T08:05:12.345Z","createdBy":"u1",)"
        R"("kennelId":"k1","label":"Vor dem Rennen","kind":"manual",)"
        R"("counts":{"dogs":2,"care":1,"trainings":1,"tasks":0,"total":4},)"
        R"("data":{"dogs":{"d1":{"name":"Aki","w":21.0,"tags":[{"b":1,"a":2}]},"d2":{"z":1,"a":"Ä"}},)"
        R"("care":{"c1":{"dogId":"d1","km":3}},"trainings":{"t1":{"km":12.5,"dogIds":["d1","d2"]}}}})";
    const auto read = readBackup(old);
    ASSERT_TRUE(read);
    EXPECT_EQ(validateBackup(*read), std::nullopt);
    ASSERT_EQ(read->data.size(), 3u);
    EXPECT_EQ(read->data[0].first, "dogs");
    EXPECT_EQ(read->data[1].first, "care");
    // Key order and number kinds of each document as written.
    EXPECT_EQ(read->data[0].second.at("d1").dump(), R"({"name":"Aki","w":21.0,"tags":[{"b":1,"a":2}]})");
    EXPECT_EQ(read->data[0].second.at("d2").dump(), R"({"z":1,"a":"Ä"})");
    EXPECT_EQ(read->head["counts"]["total"], 4);
    EXPECT_EQ(backupText(*read), old);

    AllData again;
    for (const auto& [name, docs] : read->data) again.emplace_back(name, &docs);
    EXPECT_EQ(backupText(buildBackup(again, "u1", "k1", "manual", "Vor dem Rennen", kSizeWhen)), old);
}

// A lived-in kennel restored from its backup into an empty store holds the
// same documents, key for key.
TEST(BackupAtSize, KennelRestoresIdentically) {
    const QString dir = tests::tempDir(QStringLiteral("backup_size"));
    const auto kennel = tests::benchKennel(QDate(2025, 6, 15), {.dogs = 40, .years = 2});
    auto source = tests::benchStore(dir + "/a", kennel.collections);
    DogRepository from(nullptr, source.get(), tests::benchMember(), "u1");
    from.start();
    from.stop();
    const std::string text = backupText(makeBackup(from, "manual", {}, kSizeWhen));

    auto target = LocalStore::open("k1", "u1", dir + "/b");
    DogRepository to(nullptr, target.get(), tests::benchMember(), "u1");
    to.start();
    to.stop();
    const auto read = readBackup(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(validateBackup(*read), std::nullopt);
    RestorePlan plan = planRestore(read->data, to.allData());
    EXPECT_EQ(plan.items.size(), kennel.documents());
    to.restoreDocs(std::move(plan.items));

    // What the new store holds on disk, read back by a fresh repository.
    DogRepository reread(nullptr, target.get(), tests::benchMember(), "u1");
    reread.start();
    reread.stop();
    std::size_t compared = 0;
    for (const auto& [name, docs] : kennel.collections) {
        SCOPED_TRACE(name);
        const DocMap& held = name == "dogs" ? reread.dogs() : reread.collection(name);
        ASSERT_EQ(held.size(), docs.size());
        for (const auto& [id, doc] : docs) {
            ASSERT_TRUE(held.count(id)) << id;
            EXPECT_EQ(held.at(id).dump(), doc.dump()) << id;
            ++compared;
        }
    }
    EXPECT_EQ(compared, kennel.documents());
    EXPECT_EQ(static_cast<std::size_t>(target->pendingCount()), kennel.documents());
}
