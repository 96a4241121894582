/*
 * Runs applyEqChecks against a real repository on a local store in a temporary directory and reads
 * back the items, the messages and the store's pending writes. The fixture puts in three vehicles
 * just back from a run and pins the clock, so that dates and times in the reports can be compared
 * exactly.
 */
#include "equipment/eq_check.h"

#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

namespace {

using zelvori::tests::j;

// The repository works on a plain pointer to the store. The store is therefore declared first,
// which makes it the last of the two to be destroyed.
struct EqCheckTest : ::testing::Test {
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", tests::tempDir(QStringLiteral("eq_check")));
    std::unique_ptr<DogRepository> repo;

    EqCheckTest() {
        AppSettings::instance().resetForTests();
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(9, 5)));
        member("Anna");
        // Back from the run: released with the after-run mark.
        repo->restoreDoc("equipment", "s1", j(R"({"name":"Schlitten 2","type":"sled","status":"ready","postRun":true,"inUse":null})"));
        repo->restoreDoc("equipment", "a1", j(R"({"name":"ATV","type":"atv","status":"ready","postRun":true})"));
        repo->restoreDoc("equipment", "c1", j(R"({"name":"Wagen","type":"cart","status":"ready","postRun":true})"));
    }
    // The pinned time is not part of the fixture object, so it has to be released here or it would
    // stay in force after the test.
    ~EqCheckTest() override { pinNow(std::nullopt); }

    // Replaces the repository by one for a member of the given name on the same store, so the
    // equipment put in earlier is still found. References obtained from the previous repository
    // must not be used afterwards.
    void member(const std::string& name) {
        Membership m;
        m.role = Role::guide;
        m.active = true;
        m.name = name;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }
    const Doc& item(const char* id) { return repo->collection("equipment").at(id); }
    const DocMap& messages() { return repo->collection("messages"); }
    std::int64_t pending() { return static_cast<std::int64_t>(store->pending().size()); }
};

}  // namespace

// The cases share one repository, so the pending writes are compared with the count just before
// the call. An answer left at its defaults, like that of s1 in the second case, already means
// "ok".
TEST_F(EqCheckTest, NothingToReportWritesNothing) {
    struct Case { const char* what; EqChecks checks; std::vector<std::string> ids; };
    const Case cases[] = {
        {"no ids", {{"s1", {"out", "Kufe"}}}, {}},
        {"all in order", {{"s1", {}}, {"a1", {"ok", ""}}, {"c1", {"ok", "alte Notiz"}}}, {"s1", "a1", "c1"}},
        {"switched back to ok with a note", {{"s1", {"ok", "Bremse schleift"}}}, {"s1"}},
        {"no answer for the id", {{"a1", {"out", ""}}}, {"s1"}},
        {"the only damaged item was deleted", {{"gone", {"out", "Kufe"}}, {"s1", {"ok", ""}}}, {"gone", "s1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = pending();
        applyEqChecks(*repo, c.checks, c.ids, QStringLiteral("Team A"));
        EXPECT_EQ(pending(), before);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(item("s1")["status"], "ready");
        EXPECT_EQ(item("s1")["postRun"], true);
    }
}

// The ids are passed as s1, gone, c1, a1, while the map of answers would put a1 first; the message
// must name the sled before the ATV. The deleted item and the one in order leave no line. An
// answer of "repair" is stored as the status "needs_repair", and "out" stays "out".
TEST_F(EqCheckTest, DamageIsReportedAndToldToEverybody) {
    EqChecks checks = {{"s1", {"repair", ""}}, {"a1", {"out", "  Kufe gebrochen  "}}, {"c1", {"ok", ""}}, {"gone", {"out", "x"}}};
    applyEqChecks(*repo, checks, {"s1", "gone", "c1", "a1"}, QStringLiteral("Team A"));

    EXPECT_EQ(item("s1")["status"], "needs_repair");
    EXPECT_EQ(item("s1")["issue"], "Schaden gemeldet");
    EXPECT_EQ(item("s1")["issueSev"], "repair");
    EXPECT_EQ(item("s1")["issueBy"], "Anna");
    EXPECT_EQ(item("s1")["issueDate"], "2025-03-07");
    EXPECT_EQ(item("s1")["postRun"], false);
    // The line as written, with the id the repository gives every new log line.
    Doc lines = item("s1")["log"];
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].value("id", std::string()).empty());
    // The id is generated and cannot be predicted, so it is removed once it is known to be there.
    lines[0].erase("id");
    EXPECT_EQ(lines.dump(),
              j(R"J([{"date":"2025-03-07","time":"09:05","by":"Anna","type":"report","text":"Schaden gemeldet (needs_repair)"}])J").dump());
    EXPECT_EQ(item("a1")["status"], "out");
    EXPECT_EQ(item("a1")["issue"], "Kufe gebrochen");
    EXPECT_EQ(item("a1")["issueSev"], "out");
    EXPECT_EQ(item("c1")["status"], "ready");
    EXPECT_EQ(item("c1")["postRun"], true);
    EXPECT_FALSE(repo->collection("equipment").count("gone"));
    EXPECT_TRUE(repo->collection("tasks").empty());

    ASSERT_EQ(messages().size(), 1u);
    Doc msg = messages().begin()->second;
    EXPECT_FALSE(str(msg, "at").empty());
    // applyEqChecks sets no "at" itself; the repository adds it, so it is only checked for
    // presence and then taken out.
    msg.erase("at");
    EXPECT_EQ(msg.dump(), Doc({{"from", "u1"},
                               {"fromName", "Anna"},
                               {"to", "all"},
                               {"text", "🔧 Gerätekontrolle · Team A\n🟡 Schlitten 2: Schaden gemeldet\n🔴 ATV: Kufe gebrochen"},
                               {"readBy", Doc::object()}})
                              .dump());
    EXPECT_EQ(messages().begin()->first.front(), 'm');
}

// Without a name the report stays unsigned while the message shows the e-mail address, and without
// a label the heading ends after the title, with no separator.
TEST_F(EqCheckTest, NamelessMemberAndEmptyLabel) {
    member("");
    applyEqChecks(*repo, {{"c1", {"out", ""}}}, {"c1"}, QString());
    EXPECT_EQ(item("c1")["issueBy"], "");
    EXPECT_EQ(item("c1")["log"][0]["by"], "");
    ASSERT_EQ(messages().size(), 1u);
    const Doc& msg = messages().begin()->second;
    EXPECT_EQ(msg["fromName"], "anna@example.org");
    EXPECT_EQ(msg["text"], "🔧 Gerätekontrolle\n🔴 Wagen: Schaden gemeldet");
}
