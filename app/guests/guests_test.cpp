#include "guests/guests.h"

#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::guests;

namespace {
Doc j(const char* text) { return Doc::parse(text); }

DocMap someGuests() {
    return {{"g1", j(R"({"name":"Rex","owner":"Müller Hof"})")},
            {"g2", j(R"({"name":"bella","owner":"Schmidt"})")},
            {"g3", j(R"({"name":"Anton"})")}};
}
}  // namespace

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
    const std::string p = repo.add("trainings", Doc{{"dogIds", {g}}});
    deleteGuests(repo, {g});
    EXPECT_TRUE(repo.collection("guests").empty());
    EXPECT_EQ(repo.collection("teams").at(t)["slots"]["wheelR"], "");
    EXPECT_EQ(repo.collection("trainings").at(p)["dogIds"][0], g) << "plans keep their guests";
}
