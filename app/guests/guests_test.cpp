/*
 * Checks the guest functions against small hand-written collections, and the deletion against a
 * repository on a local store in a temporary directory. The snapshot, list, line-up and selector
 * tests pass documents in and compare the returned values. The deletion test first saves a guest,
 * a line-up and two runs, then reads the collections back through the same repository to see what
 * changed and what stayed.
 */
#include "guests/guests.h"

#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::guests;

namespace {
using zelvori::tests::j;

// The names sort as Anton, bella, Rex, the reverse of the ids, so a list left in id order is
// noticed. The small b in "bella" also tells a lower-cased order from a byte order, which would
// put Rex before it.
DocMap someGuests() {
    return {{"g1", j(R"({"name":"Rex","owner":"Müller Hof"})")},
            {"g2", j(R"({"name":"bella","owner":"Schmidt"})")},
            {"g3", j(R"({"name":"Anton"})")}};
}
}  // namespace

// The unknown id is skipped without leaving a gap, and the missing owner of g3 becomes an empty
// text in the snapshot.
TEST(GuestSnapshot, OrderOwnerAndUnknownIds) {
    auto snap = guestSnapshot(someGuests(), {"g3", "nope", "g1"});
    ASSERT_EQ(snap.size(), 2u);
    EXPECT_EQ(snap[0], j(R"({"id":"g3","name":"Anton","owner":""})"));
    EXPECT_EQ(snap[1]["owner"], "Müller Hof");
    EXPECT_EQ(guestLabel(snap[0]).toStdString(), "Anton 🎫");
    EXPECT_EQ(guestLabel(snap[1]).toStdString(), "Rex 🎫 (Müller Hof)");
}

TEST(GuestList, SearchAndOrder) {
    struct Case { const char* what; const char* search; std::vector<std::string> ids; };
    const Case cases[] = {
        {"all by lower-cased name", "", {"g3", "g2", "g1"}},
        {"owner part, other case, blanks", "  mÜLLER ", {"g1"}},
        {"name and owner joined by a blank", "rex mül", {"g1"}},
        {"nothing", "zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ids;
        for (const auto& [id, doc] : guestList(someGuests(), c.search)) ids.push_back(id);
        EXPECT_EQ(ids, c.ids);
    }
}

// In t1 the pair g1/d2 keeps its place with an empty left side, while the pair g2/"" has nobody
// left and disappears. In t2 the number 7 comes back as the text "7", because the flat list is
// rewritten as texts.
TEST(TeamsWithoutGuests, SlotsPairsAndFlatLists) {
    DocMap teams = {
        {"t1", j(R"({"slots":{"leaderL":"g1","leaderR":"d1","team":[{"l":"g1","r":"d2"},{"l":"g2","r":""}]}})")},
        {"t2", j(R"({"dogIds":["d1","g2",7]})")},
        {"t3", j(R"({"slots":{"leaderL":"d1","team":[{"l":"d2","r":"d3"}]}})")},
    };
    auto out = teamsWithoutGuests(teams, {"g1", "g2"});
    ASSERT_EQ(out.size(), 2u) << "line-ups without guests are left out";
    EXPECT_EQ(out[0].first, "t1");
    EXPECT_EQ(out[0].second, j(R"({"slots":{"leaderL":"","leaderR":"d1","team":[{"l":"","r":"d2"}]}})"));
    EXPECT_EQ(out[1].first, "t2");
    EXPECT_EQ(out[1].second, j(R"({"dogIds":["d1","7"]})"));
}

TEST(DeleteGuests, PatchesLineupsAndRemovesGuests) {
    // Declared before the repository, which receives a bare pointer to it, so that the store is
    // destroyed after its user.
    auto store = LocalStore::open("k1", "u1", tests::tempDir(QStringLiteral("guests")));
    Membership m;
    m.role = Role::admin;
    m.active = true;
    DogRepository repo(nullptr, store.get(), m, "u1");
    repo.start();
    auto stopped = repo.stop();
    Q_UNUSED(stopped);
    const std::string g = repo.add("guests", j(R"({"name":"Rex","owner":"X"})"));
    const std::string t = repo.add("teams", Doc{{"slots", {{"wheelR", g}}}});
    // An open plan and a done tour carrying the guest in slots, dog list and snapshot.
    std::vector<std::string> plans;
    for (const char* status : {"geplant", "durchgeführt"}) {
        Doc plan = Doc{{"status", status}, {"dogIds", {"d1", g}}, {"slots", {{"leaderL", g}, {"team", {{{"l", g}, {"r", ""}}}}}}};
        plan["guests"] = guestSnapshot(repo.collection("guests"), {g});
        plans.push_back(repo.add("trainings", plan));
    }
    // Copies taken before the deletion; references into the collection would show the later state
    // and the comparison would prove nothing.
    std::vector<Doc> before;
    for (const auto& p : plans) before.push_back(repo.collection("trainings").at(p));
    deleteGuests(repo, {g});
    EXPECT_TRUE(repo.collection("guests").empty());
    EXPECT_EQ(repo.collection("teams").at(t)["slots"]["wheelR"], "");
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const Doc& after = repo.collection("trainings").at(plans[i]);
        EXPECT_EQ(after, before[i]) << "plans and runs keep slots, dog list and snapshot";
        EXPECT_EQ(guestLabel(after["guests"][0]).toStdString(), "Rex 🎫 (X)");
    }
}

TEST(GuestCheckRows, SelectedAlwaysAndAtMostTwentyMatches) {
    DocMap many = someGuests();
    // Numbers from 100 to 129 have equal length, so name order is also number order: h2 (Hof 102)
    // comes before h10 (Hof 110).
    for (int i = 0; i < 30; ++i) many["h" + std::to_string(i)] = Doc{{"name", "Hof " + std::to_string(100 + i)}, {"owner", "Berger"}};
    auto ids = [](const DocList& rows) {
        std::vector<std::string> out;
        for (const auto& [id, g] : rows) out.push_back(id);
        return out;
    };
    EXPECT_TRUE(guestCheckRows(many, {}, "").empty());
    EXPECT_EQ(ids(guestCheckRows(many, {"g1", "h3"}, "  ")), (std::vector<std::string>{"h3", "g1"}));
    // 30 matches: the first 20 in name order; a selected dog that does not match still shows.
    const auto rows = ids(guestCheckRows(many, {"g3"}, "BERGER"));
    // The selected guest counts towards the limit: Anton plus h0 to h18 makes 1 + 19 = 20 rows.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), "g3");
    EXPECT_EQ(rows[1], "h0");
    EXPECT_EQ(rows.back(), "h18");
    EXPECT_EQ(ids(guestCheckRows(many, {"g3"}, "schmidt")), (std::vector<std::string>{"g3", "g2"}));
}
