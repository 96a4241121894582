/*
 * Runs the slot filters over one small register in which dogs fail for different reasons: status,
 * level, being taken or the search text. Expected ids are written in full, so the tests fix the
 * order as well as the selection. The picker is driven by a table of cases, the list field by
 * single calls that also look at labels.
 */
#include "training/slot_pick.h"
#include "testing/doc_json.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;
using health::Ampel;
using Ids = std::vector<std::string>;

namespace {

using zelvori::tests::j;

// The register in its sorted order: lead dogs are spread through it.
DocList dogs() {
    // Lead dog e has been given away and must not slip in through the leader group; c has an empty
    // status and counts as active. Nothing in r's document marks it red, only level does.
    return {{"a", j(R"({"name":"Alf"})")},
            {"b", j(R"({"name":"Bo","leader":true})")},
            {"c", j(R"({"name":"Cleo","status":""})")},
            {"d", j(R"({"name":"Dina","status":"Pause"})")},
            {"e", j(R"({"name":"Emil","status":"Abgegeben","leader":true})")},
            {"f", j(R"({"name":"Finn","leader":true})")},
            {"r", j(R"({"name":"Rot"})")},
            {"s", j(R"({"name":"Sina","status":"Aktiv"})")}};
}

Ampel level(const std::string& id) { return id == "r" ? Ampel::red : id == "c" ? Ampel::yellow : Ampel::green; }

}  // namespace

TEST(SlotPick, DogsOffered) {
    struct Case { const char* what; SlotPickOptions o; const char* search; Ids want; };
    // The options are filled by position: taken, current, allowRed, only. In the "only" case d is
    // named but still dropped for its status. Dina also contains "in", yet that search gives just
    // Finn, as lead dog first, and Sina.
    const Case cases[] = {
        {"lead dogs first, inactive and red left out", {}, "", {"b", "f", "a", "c", "s"}},
        {"taken and the slot's own dog", {{"a", "f"}, "b"}, "", {"c", "s"}},
        {"red allowed", {{}, "", true}, "", {"b", "f", "a", "c", "r", "s"}},
        {"only", {{}, "", true, std::set<std::string>{"a", "r", "d"}}, "", {"a", "r"}},
        {"search ignores case and blanks", {}, "  fI ", {"f"}},
        {"search in the middle", {}, "in", {"f", "s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(slotPickDogs(dogs(), c.o, level, QString::fromUtf8(c.search)), c.want);
    }
}

TEST(SlotPick, GuestsOffered) {
    // Bella's owner contains "Rex", so a search that looked beyond the name would wrongly return
    // g2 as well.
    const DocMap guests = {{"g1", j(R"({"name":"Rex"})")}, {"g2", j(R"({"name":"Bella","owner":"Rexhof"})")},
                           {"g3", j(R"({"name":"Anton"})")}};
    SlotPickOptions o;
    o.taken = {"g3"};
    EXPECT_EQ(slotPickGuests(guests, o, QString()), (Ids{"g1", "g2"}));
    o.current = "g1";
    EXPECT_EQ(slotPickGuests(guests, o, QString()), (Ids{"g2"}));
    // The owner is not searched here.
    o = {};
    EXPECT_EQ(slotPickGuests(guests, o, QStringLiteral("REX")), (Ids{"g1"}));
}

TEST(SlotPick, ListFieldChoices) {
    const DocMap guests = {{"g1", j(R"({"name":"Rex"})")}, {"g2", j(R"({"name":"Bella"})")}};
    auto ids = [](const std::vector<SlotChoice>& cs) {
        Ids out;
        for (const auto& c : cs) out.push_back(c.id);
        return out;
    };
    // Taken elsewhere: a and g2; the slot holds the paused dog d, which stays offered.
    const Ids all = {"a", "", "d", "g2", "", ""};
    // Of the register, a is taken, e is inactive and r is red, which leaves b, c, f and s beside
    // the slot's own d. Among the guests only g1 is free.
    const auto choices = lineupSlotChoices(dogs(), guests, all, "d", level);
    EXPECT_EQ(ids(choices), (Ids{"", "g1", "b", "c", "d", "f", "s"}));
    EXPECT_EQ(choices[0].label, QStringLiteral("–"));
    EXPECT_EQ(choices[1].label, QStringLiteral("🎫 Rex"));
    EXPECT_EQ(choices[3].label, QStringLiteral("🟡 Cleo"));
    // Index 4 is the paused dog d: its label shows the level, not the status.
    EXPECT_EQ(choices[4].label, QStringLiteral("🟢 Dina"));
    // A red dog is kept for its own slot only; a dog in two slots is not taken for either.
    EXPECT_EQ(ids(lineupSlotChoices(dogs(), {}, {"r", "r"}, "r", level)), (Ids{"", "a", "b", "c", "f", "r", "s"}));
    // The slot is empty here, so r counts as taken by another slot and would be red anyway.
    EXPECT_EQ(ids(lineupSlotChoices(dogs(), {}, {"r"}, "", level)), (Ids{"", "a", "b", "c", "f", "s"}));
}
