// Two machines change parts of one document offline (log lines, list
// entries, a pool's ticks, weighings) and then send in either order: every
// part either of them made stays, and the member hears of a real clash only.
#include "data/dog_repository.h"

#include "core/ids.h"
#include "data/clock.h"
#include "data/kennel_id.h"
#include "dogs/weight.h"
#include "emulator_fixture.h"
#include "equipment/equipment_model.h"
#include "races/race_day.h"
#include "testing/cloud_machine.h"
#include "testing/doc_json.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

using namespace zelvori;
using emulator::Json;

namespace {

using zelvori::tests::j;
// Compared without regard to key order (the server keeps its own).
nlohmann::json unordered(const Doc& doc) { return nlohmann::json::parse(doc.dump()); }
using PartMachine = tests::CloudMachine;

// The tests pin the clock here and step on from it, so stamps and dates come out the same on each
// run. The instant is in UTC: the 07:37 named at the weighing test is this 06:37 read in a UTC+1
// zone.
const QDateTime kPartsStart(QDate(2025, 3, 1), QTime(6, 37), Qt::UTC);

// The cloud belongs to the fixture and the machines are locals of a test body, so the machines are
// gone before the cloud they talk to is destroyed.
struct MergeSyncTest : ::testing::Test {
    tests::LocalCloud cloud;
    int machines = 0;

    // Clock and kennel id are global to the process, not to a machine. Both are set before a test
    // body starts its first machine, and all machines of a test share them.
    MergeSyncTest() {
        pinNow(kPartsStart);
        setKennelId("k1");
    }
    // Runs after a failed ASSERT too, so a pinned clock or a kennel id never leaks into the next
    // test.
    ~MergeSyncTest() override {
        pinNow(std::nullopt);
        resetKennelId();
    }

    // The counter gives each machine a member of its own: parts1, then parts2. It is not reset
    // between the rounds of a loop, so a second round continues with parts3 and parts4.
    std::unique_ptr<PartMachine> started() {
        return tests::startCloudMachine(cloud, "k1", Role::admin, "parts" + std::to_string(++machines) + "@example.org");
    }
    // Writes made inside `writes` stay queued (no run starts without a kennel).
    template <typename F>
    static void offline(F&& writes) {
        // Writes of two machines made inside one call both start from what each had synced before,
        // so neither has seen the other's change. That is what makes the later sends meet.
        setKennelId("");
        writes();
        setKennelId("k1");
    }
    // Two rounds are needed. With {b, a}, b sends first, then a meets b's change and sends the
    // merge; b learns of that merge only in the second round. Without it the checks on both
    // machines' local copies would fail for the first sender.
    static void sendInOrder(const std::vector<PartMachine*>& order) {
        for (PartMachine* m : order) tests::syncMachine(*m);
        for (PartMachine* m : order) tests::syncMachine(*m);
    }
    // Reads the emulator directly, past the machines' local copies, and goes through text to turn
    // its Json into a Doc. A document that is not there gives a default Doc.
    Doc server(const std::string& coll, const std::string& id) {
        const auto doc = cloud.emu().doc("kennels/k1/" + coll + "/" + id);
        return doc ? Doc::parse(doc->dump()) : Doc();
    }
    // One string for all notices lets a single find() prove that a text is in none of them.
    static std::string noticesOf(PartMachine& m) {
        std::string out;
        for (const auto& n : m.repo->notices()) out += n + "\n";
        return out;
    }
};

}  // namespace

// Two equal check lines of one member in one minute, and a legacy weight list
// holding one weight twice, keep every entry when another machine's write meets them.
TEST_F(MergeSyncTest, EqualEntriesAllStay) {
    cloud.emu().seed("kennels/k1/equipment/e1", Json::parse(R"({"name":"Schlitten","status":"ready","log":[]})"));
    // The two weights are equal to the letter and have no id, so a merge can keep both only by
    // counting them.
    cloud.emu().seed("kennels/k1/dogs/d1", Json::parse(R"({"name":"Fee","weight":24.0,"weightLog":[
        {"date":"2025-01-01","value":"24"},{"date":"2025-01-01","value":"24"}]})"));
    auto a = started();
    auto b = started();
    // The patch is built from the machine's own current copy, so a second check on the same
    // machine carries the first line along. With the clock pinned, both lines get the same time
    // and only their ids differ.
    auto check = [](PartMachine& m) {
        const Doc& item = m.repo->collection("equipment").at("e1");
        m.repo->patch("equipment", "e1", equipment::eqCheckedPatch(item, m.repo->uid(), now()));
    };
    // The helper returns an optional that is dereferenced here, so the weight passed must be a
    // real change: 25 and 26 both differ from the 24 in the seed.
    auto weigh = [](PartMachine& m, double kg) {
        const Doc& dog = m.repo->dogs().at("d1");
        auto log = dogs::weightLogIfChanged(dog["weightLog"], Doc(kg), m.repo->uid(), [] { return newId("w"); }, isoDay(now()));
        m.repo->patch("dogs", "d1", Doc{{"weight", kg}, {"weightLog", *log}});
    };
    offline([&] {
        check(*a);
        check(*a);
        check(*b);
        weigh(*a, 25.0);
        weigh(*b, 26.0);
    });
    // B's send leaves one log line and three weights on the server. A then adds its two lines and
    // one weight, which makes three lines and four weights.
    sendInOrder({b.get(), a.get()});

    const Doc item = server("equipment", "e1");
    ASSERT_EQ(item["log"].size(), 3u) << item.dump();
    std::set<std::string> ids;
    // A line without an id is counted as the empty string, so it could still pass as one of three
    // distinct values; the check for "" below rules that out.
    for (const auto& line : item["log"]) ids.insert(line.value("id", std::string()));
    EXPECT_EQ(ids.size(), 3u) << "every line the app writes has an id of its own";
    EXPECT_FALSE(ids.count(""));
    const Doc dog = server("dogs", "d1");
    ASSERT_EQ(dog["weightLog"].size(), 4u) << dog.dump();
    // The base's entries come first in the merged list, so the legacy pair must still stand at
    // positions 0 and 1.
    EXPECT_EQ(dog["weightLog"][0], dog["weightLog"][1]);
    for (PartMachine* m : {a.get(), b.get()}) {
        EXPECT_EQ(unordered(m->repo->collection("equipment").at("e1")["log"]), unordered(item["log"]));
        EXPECT_EQ(unordered(m->repo->dogs().at("d1")["weightLog"]), unordered(dog["weightLog"]));
    }
}

// One machine edits a checkpoint, the other removes it: the edit stays, and
// whoever meets the other's change is told which entry, never "both kept".
TEST_F(MergeSyncTest, AnEntryEditedOnOneSideAndRemovedOnTheOtherStaysAsEdited) {
    // The clash is found by whoever sends last, and the two orders take different paths: edited
    // here and removed there, or edited there and removed here.
    for (const bool editorLast : {true, false}) {
        SCOPED_TRACE(editorLast ? "the editor sends last" : "the remover sends last");
        // Seeding again puts both checkpoints back after the first round, before the new machines
        // start.
        cloud.emu().seed("kennels/k1/races/r1", Json::parse(R"({"name":"Lauf","checkpoints":[
            {"id":"c1","name":"CP 1","distFromStart":10},{"id":"c2","name":"CP 2","distFromStart":20}]})"));
        auto editor = started();
        auto remover = started();
        offline([&] {
            // Both patches carry the whole checkpoints list, not a single entry. Only a comparison
            // with the list before the write shows that one side moved c2 from 20 to 25 and the
            // other dropped it.
            const Doc& race = editor->repo->collection("races").at("r1");
            editor->repo->patch("races", "r1", Doc{{"checkpoints", races::checkpointsWithEdited(race, "c2", Doc{{"distFromStart", 25}})}});
            const Doc& theirs = remover->repo->collection("races").at("r1");
            remover->repo->patch("races", "r1", Doc{{"checkpoints", races::listWithout(theirs, "checkpoints", "c2")}});
        });
        PartMachine& last = editorLast ? *editor : *remover;
        sendInOrder(editorLast ? std::vector<PartMachine*>{remover.get(), editor.get()}
                               : std::vector<PartMachine*>{editor.get(), remover.get()});

        const Doc race = server("races", "r1");
        EXPECT_EQ(unordered(race["checkpoints"]),
                  unordered(j(R"([{"id":"c1","name":"CP 1","distFromStart":10},{"id":"c2","name":"CP 2","distFromStart":25}])")));
        for (PartMachine* m : {editor.get(), remover.get()})
            EXPECT_EQ(unordered(m->repo->collection("races").at("r1")["checkpoints"]), unordered(race["checkpoints"]));
        // The last sender is the one that merges, so its notices must name the document, the field
        // and the entry's own name, CP 2.
        const std::string told = noticesOf(last);
        EXPECT_NE(told.find("Gleichzeitig ge\u00E4ndert: \u201Er1\u201C, Feld checkpoints"), std::string::npos) << told;
        EXPECT_NE(told.find("CP 2"), std::string::npos) << told;
        EXPECT_EQ(told.find("zusammengef\u00FChrt"), std::string::npos) << told;
        // Only the remover's own change is overruled, so the words that the deletion was not
        // applied are expected just when it sends last. When the editor sends last, its own edit
        // stands.
        if (!editorLast) EXPECT_NE(told.find("deine L\u00F6schung wurde nicht angewendet"), std::string::npos) << told;
    }
}

// Two managers tick different dogs in a race's pool offline (one also
// unticks one): every tick stands, and nobody is told of a clash.
TEST_F(MergeSyncTest, TicksOfDifferentDogsInAPoolAllStand) {
    cloud.emu().seed("kennels/k1/races/r1", Json::parse(R"({"name":"Lauf","pool":{"d0":{"addedAt":1}}})"));
    auto a = started();
    auto b = started();
    auto tick = [](PartMachine& m, const std::string& dog, bool on) {  // as the pool tab writes it: the whole map
        // A copy, because the whole map is edited and sent back; the repository's document stays
        // untouched until the patch.
        Doc pool = m.repo->collection("races").at("r1")["pool"];
        if (on) pool[dog] = Doc{{"addedAt", 2}, {"addedBy", m.repo->uid()}};
        else pool.erase(dog);
        m.repo->patch("races", "r1", Doc{{"pool", pool}});
    };
    offline([&] {
        tick(*a, "d1", true);
        tick(*b, "d2", true);
        // This starts from B's own earlier tick: {d0, d2} becomes {d2}. When B then meets A's {d0,
        // d1}, d0 counts as removed by B and d1 as added by A, which leaves {d1, d2}.
        tick(*b, "d0", false);
    });
    sendInOrder({a.get(), b.get()});

    const Doc pool = server("races", "r1")["pool"];
    // Collecting the keys in a set makes the check independent of the order the server keeps them
    // in.
    std::set<std::string> dogs;
    for (auto it = pool.begin(); it != pool.end(); ++it) dogs.insert(it.key());
    EXPECT_EQ(dogs, (std::set<std::string>{"d1", "d2"})) << pool.dump();
    for (PartMachine* m : {a.get(), b.get()}) {
        EXPECT_EQ(m->repo->collection("races").at("r1")["pool"].size(), 2u);
        EXPECT_EQ(noticesOf(*m).find("Gleichzeitig"), std::string::npos) << noticesOf(*m);
    }
}

// A weighs 27 kg at 07:37, B 27.5 kg at 07:38, both offline: the dog's weight
// is B's, whichever machine sends last and whether A used the card or the form.
TEST_F(MergeSyncTest, TheNewerWeighingIsTheDogsWeight) {
    struct Case { const char* what; bool aLast; bool aByForm; };
    const Case cases[] = {
        {"the older weighing sent last", true, false},
        {"the newer weighing sent last", false, false},
        {"the older weighing saved with the dog form, sent last", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cloud.emu().seed("kennels/k1/dogs/d1",
                         Json::parse(R"({"name":"Fee","weight":26.0,"weightLog":[{"id":"w0","date":"2025-02-01","value":"26"}]})"));
        auto a = started();
        auto b = started();
        offline([&] {
            pinNow(kPartsStart);
            if (c.aByForm) {
                // The form path changes the weight alone and saves the whole document. The three
                // list entries expected below mean that save() itself has to add the weighing to
                // the list.
                Doc dog = a->repo->dogs().at("d1");
                dog["weight"] = 27.0;
                a->repo->save("d1", dog);
            } else {
                const Doc& dog = a->repo->dogs().at("d1");
                auto log = dogs::weightLogIfChanged(dog["weightLog"], Doc(27.0), a->repo->uid(), [] { return newId("w"); }, isoDay(now()), "",
                                                    now().toMSecsSinceEpoch());
                a->repo->patch("dogs", "d1", Doc{{"weight", 27.0}, {"weightLog", *log}});
            }
            // One minute later on the same day: the two weighings share their date, so only the
            // milliseconds handed to the helper can tell which is newer.
            pinNow(kPartsStart.addSecs(60));
            const Doc& dog = b->repo->dogs().at("d1");
            auto log = dogs::weightLogIfChanged(dog["weightLog"], Doc(27.5), b->repo->uid(), [] { return newId("w"); }, isoDay(now()), "",
                                                now().toMSecsSinceEpoch());
            b->repo->patch("dogs", "d1", Doc{{"weight", 27.5}, {"weightLog", *log}});
        });
        // Sending happens well after both weighings, so a result that went by the time of sending
        // would not pass for one that goes by the time of weighing.
        pinNow(kPartsStart.addSecs(600));
        sendInOrder(c.aLast ? std::vector<PartMachine*>{b.get(), a.get()} : std::vector<PartMachine*>{a.get(), b.get()});

        const Doc dog = server("dogs", "d1");
        // When A sends last, its patch says 27.0 and would win as a plain field. 27.5 comes out
        // only if the weight is taken from the merged list.
        EXPECT_EQ(dog["weight"], 27.5) << dog.dump();
        EXPECT_EQ(dog["weightLog"].size(), 3u);
        // This checks the order as well: 26, 27, 27.5 gives 27.5 - 27 = 0.5, while the last two
        // swapped would give -0.5. The values are exact in binary, so comparing with == is fine.
        EXPECT_EQ(dogs::weightDiff(dog["weightLog"]), std::optional<double>(0.5));
        for (PartMachine* m : {a.get(), b.get()}) {
            EXPECT_EQ(m->repo->dogs().at("d1")["weight"], 27.5);
            // The search text is also the beginning of "Feld weightLog", so a notice about the
            // list would fail here too.
            EXPECT_EQ(noticesOf(*m).find("Feld weight"), std::string::npos) << noticesOf(*m);
        }
        pinNow(kPartsStart);
    }
}

// A checks a sled on the 5th, B on the 6th, both offline: the later check is
// the item's last check whichever machine sends last.
TEST_F(MergeSyncTest, TheLastCheckIsTheNewestCheckInTheLog) {
    for (const bool olderLast : {true, false}) {
        SCOPED_TRACE(olderLast ? "the older check sent last" : "the newer check sent last");
        cloud.emu().seed("kennels/k1/equipment/e1",
                         Json::parse(R"({"name":"Schlitten","status":"ready","lastCheck":"2025-02-01","log":[]})"));
        auto a = started();
        auto b = started();
        // Moves the shared clock to 09:00 of the given day and leaves it there, so after both
        // checks the sends run on the 6th.
        auto check = [](PartMachine& m, int day) {
            pinNow(QDateTime(QDate(2025, 3, day), QTime(9, 0), Qt::UTC));
            const Doc& item = m.repo->collection("equipment").at("e1");
            m.repo->patch("equipment", "e1", equipment::eqCheckedPatch(item, m.repo->uid(), now()));
        };
        offline([&] {
            check(*a, 5);
            check(*b, 6);
        });
        sendInOrder(olderLast ? std::vector<PartMachine*>{b.get(), a.get()} : std::vector<PartMachine*>{a.get(), b.get()});
        const Doc item = server("equipment", "e1");
        // When the older check is sent last, that patch carries 2025-03-05. The date must still be
        // that of the newest line in the merged log.
        EXPECT_EQ(item["lastCheck"], "2025-03-06") << item.dump();
        EXPECT_EQ(item["log"].size(), 2u);
        for (PartMachine* m : {a.get(), b.get()}) {
            EXPECT_EQ(m->repo->collection("equipment").at("e1")["lastCheck"], "2025-03-06");
            EXPECT_EQ(noticesOf(*m).find("Feld lastCheck"), std::string::npos) << noticesOf(*m);
        }
        // Back to the start, or the next round's machines would start on the 6th.
        pinNow(kPartsStart);
    }
}
