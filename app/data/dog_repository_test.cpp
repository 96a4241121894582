/*
 * The tests run DogRepository on a real LocalStore in a temporary directory, with no remote side
 * and with the clock pinned to one instant. A typical test writes through the repository and then
 * compares the in-memory collections, the rows in the store, the queue of pending operations, the
 * "haudit" entries and the number of changed signals. Documents are often compared by their dumped
 * text, so key order and the difference between 2 and 2.0 count as part of the result. Tests about
 * loading put rows or meta data into the store first and then start another repository on it.
 */
#include "data/dog_repository.h"

#include "core/ids.h"
#include "data/clock.h"
#include "health/health.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QTimeZone>
#include <set>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using zelvori::tests::j;

// Member order matters: the repository is given a raw pointer to the store, and members are
// destroyed in reverse order, so repo must stay declared after store.
struct RepoTest : ::testing::Test {
    QString dir = tests::tempDir("repo");
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    int notified = 0;

    RepoTest() {
        // The expected stamps derive from this instant: "at" fields show it in UTC as
        // 08:15:30.123Z, while the local audit time reads 09:15.
        pinNow(QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 123), Qt::UTC));
        repo = makeRepo();
    }
    // Lets the clock run again, so that the pinned time does not leak into later tests of the same
    // process.
    ~RepoTest() override { pinNow(std::nullopt); }

    // Can be called more than once in a test: a later repository works on the same store and so
    // starts from what earlier ones wrote. The admin role matters for the tests with a
    // "traincover" entry, which counts only for a matching role. Each repository made here feeds
    // the same notified counter.
    std::unique_ptr<DogRepository> makeRepo(std::string name = "Anna") {
        Membership m;
        m.role = Role::admin;
        m.active = true;
        m.name = std::move(name);
        auto r = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        QObject::connect(r.get(), &DogRepository::changed, [this] { ++notified; });
        r->start();
        r->stop();  // no timer in tests; writes still work
        // Drops the signals sent while starting, so a test counts just those caused by its own
        // writes.
        notified = 0;
        return r;
    }

    // Reads the audit entries from memory, not from the store. An empty kind returns all of them,
    // which lets a test prove that no entry of whatever kind was written.
    DocList audits(const std::string& kind = {}) {
        DocList out;
        for (const auto& [id, doc] : repo->collection("haudit"))
            if (kind.empty() || str(doc, "kind") == kind) out.emplace_back(id, doc);
        return out;
    }
};

}  // namespace

TEST_F(RepoTest, AddStampsAtAndQueuesOneSet) {
    // The caller's "at" is replaced by the stamp but keeps its place among the keys. 2 and 2.0
    // must come back in their own form, which the dump comparisons below would notice.
    const auto id = repo->add("care", j(R"({"dogId":"d1","type":"Fütterung","at":"old","n":2,"f":2.0})"));
    EXPECT_EQ(id[0], 'c');
    const Doc& held = repo->collection("care").at(id);
    EXPECT_EQ(held["at"], "2025-03-01T08:15:30.123Z");
    EXPECT_EQ(store->all("care").at(id).dump(), held.dump());
    const auto ops = store->pending();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].op, "set");
    EXPECT_EQ(ops[0].data->dump(), R"({"dogId":"d1","type":"Fütterung","at":"2025-03-01T08:15:30.123Z","n":2,"f":2.0})");
    EXPECT_EQ(repo->pending(), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(audits().empty());
}

TEST_F(RepoTest, AuditedAddWritesEntryAndNotifiesOnce) {
    // An injury is a care type that is audited, so one call queues two operations, the document
    // and its "haudit" entry, yet sends a single signal.
    const auto id = repo->add("care", j(R"({"dogId":"d1","type":"Verletzung","date":"2025-02-28","note":"Pfote"})"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(repo->pending(), 2);
    const auto entries = audits();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first[0], 'h');
    // The audit summary fills in defaults for fields the document lacks, such as resolved false
    // and severity "". "ts" is the pinned instant in milliseconds since 1970. "date" and "time"
    // are local, so 08:15 UTC becomes 09:15, while "at" stays in UTC.
    EXPECT_EQ(entries[0].second.dump(),
              std::string(R"({"dogId":"d1","kind":"inj_add","entityId":")") + id +
                  R"(","old":null,"new":{"type":"Verletzung","date":"2025-02-28","note":"Pfote","resolved":false,"severity":"","critical":false,"restriction":false},"reason":"","by":"u1","byName":"Anna","ts":1740816930123,"date":"2025-03-01","time":"09:15","at":"2025-03-01T08:15:30.123Z"})");

    // Neither write adds an entry: a vet visit without a restriction is not audited, and the false
    // passed with the next injury switches auditing off.
    repo->add("care", j(R"({"dogId":"d1","type":"Tierarzt"})"));
    repo->add("care", j(R"({"dogId":"d1","type":"Verletzung"})"), false);
    EXPECT_EQ(audits().size(), 1u);
}

TEST_F(RepoTest, AuditNameFallsBackToEmail) {
    // An empty member name makes the audit use the e-mail address handed to the constructor.
    repo = makeRepo("");
    repo->add("observations", j(R"({"dogId":"d1","text":"hinkt"})"));
    const auto entries = audits("obs_add");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second["byName"], "anna@example.org");
    // The observation's "text" appears as "note" in the summary, and the missing date is filled
    // with the pinned day.
    EXPECT_EQ(entries[0].second["new"].dump(), R"({"type":"Beobachtung","date":"2025-03-01","note":"hinkt"})");
}

TEST_F(RepoTest, CareEventsAuditWithTheEventsReason) {
    const auto inj = repo->add("care", j(R"({"dogId":"d1","type":"Verletzung","date":"2025-02-01"})"));
    const auto vet = repo->add("care", j(R"({"dogId":"d1","type":"Tierarzt","restriction":true,"date":"2025-02-02"})"));
    // Of these four events two lead to the audits checked below. "resolved" closes an injury but
    // gives no inj_close for the vet entry, and "lifted" with an unknown careId gives no
    // restriction_lifted and does not throw.
    repo->add("careEvents", j(R"({"dogId":"d1","careId":")" + inj + R"(","kind":"resolved","reason":"verheilt"})"));
    repo->add("careEvents", j(R"({"dogId":"d1","careId":")" + vet + R"(","kind":"resolved"})"));
    repo->add("careEvents", j(R"({"dogId":"d1","careId":")" + vet + R"(","kind":"lifted","reason":"frei"})"));
    repo->add("careEvents", j(R"({"dogId":"d1","careId":"missing","kind":"lifted"})"));

    const auto closed = audits("inj_close");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].second["reason"], "verheilt");
    // The entry points to the care document the event refers to, not to the event itself.
    EXPECT_EQ(closed[0].second["entityId"], inj);
    EXPECT_EQ(closed[0].second["new"]["resolved"], true);
    const auto lifted = audits("restriction_lifted");
    ASSERT_EQ(lifted.size(), 1u);
    EXPECT_EQ(lifted[0].second["reason"], "frei");
    EXPECT_EQ(lifted[0].second["old"]["restriction"], true);
    EXPECT_EQ(lifted[0].second["new"]["restriction"], false);
}

TEST_F(RepoTest, ManualStatusAuditRecordsTheLightBefore) {
    repo->save("d1", j(R"({"name":"Rex","needsVet":true})"));
    repo->add("opStatus", j(R"({"dogId":"d1","level":0,"note":"geprüft"})"));
    repo->add("opStatus", j(R"({"dogId":"d1","level":null})"));
    const auto set = audits("op_set");
    ASSERT_EQ(set.size(), 1u);
    // needsVet alone gives level 2, so the old value is the computed light as it stood before the
    // manual level 0 took effect.
    EXPECT_EQ(set[0].second["old"].dump(), R"({"level":2,"source":"auto"})");
    EXPECT_EQ(set[0].second["new"].dump(), R"({"level":0,"manual":true})");
    EXPECT_EQ(set[0].second["reason"], "geprüft");
    const auto cleared = audits("op_clear");
    ASSERT_EQ(cleared.size(), 1u);
    // A null level takes the manual setting back. The new value is what the rules compute
    // afterwards, which is level 2 again because needsVet is still set.
    EXPECT_EQ(cleared[0].second["new"].dump(), R"({"level":2,"manual":false})");
}

TEST_F(RepoTest, PatchKeepsSenderKeysOutOfTheDocument) {
    const auto id = repo->add("equipment", j(R"({"name":"Futter","qty":4,"minQty":1})"));
    // The plain field already carries the result, 4 - 1 = 3. Applying "__inc" locally as well
    // would give 2, so keys of this kind go only into the queued operation and never into the held
    // document.
    repo->patch("equipment", id, j(R"({"qty":3,"__inc":{"qty":-1}})"));

    const Doc expected = j(R"({"name":"Futter","qty":3,"minQty":1,"at":"2025-03-01T08:15:30.123Z"})");
    EXPECT_EQ(repo->collection("equipment").at(id).dump(), expected.dump());
    EXPECT_EQ(store->all("equipment").at(id).dump(), expected.dump());
    const auto ops = store->pending();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].op, "patch");
    EXPECT_EQ(ops[1].data->dump(), R"({"qty":3,"__inc":{"qty":-1}})");
}

TEST_F(RepoTest, PatchOfMissingDocumentCreatesItAndKeepsNulls) {
    repo->patch("equipment", "e9", j(R"({"qty":1.0,"note":null,"__logAdd":[{"x":1}]})"));
    // A patch that creates a document adds no "at" stamp, unlike add and put. Null values are
    // stored as they are, and "__logAdd" is left out.
    EXPECT_EQ(repo->collection("equipment").at("e9").dump(), R"({"qty":1.0,"note":null})");
    EXPECT_EQ(store->all("equipment").at("e9").dump(), R"({"qty":1.0,"note":null})");
    // Null overwrites the value and does not remove the key, so "qty" must still be present
    // afterwards.
    repo->patch("equipment", "e9", j(R"({"qty":null})"));
    EXPECT_EQ(repo->collection("equipment").at("e9").dump(), R"({"qty":null,"note":null})");
    EXPECT_EQ(notified, 2);
}

TEST_F(RepoTest, ObservationResolvedAudit) {
    const auto id = repo->add("observations", j(R"({"dogId":"d1","text":"hustet"})"), false);
    // closes and reopens are running totals over the whole table, not counts for one step.
    struct Step { const char* what; const char* fields; bool audit; size_t closes; size_t reopens; };
    // The steps patch the same document, so each depends on the state left by the one before. Only
    // the boolean true counts as closed: after the unaudited false and the text "true", the next
    // true is a fresh change and raises closes from 1 to 2. Moving or removing a row shifts the
    // later totals.
    const Step steps[] = {
        {"missing to false: both not true", R"({"resolved":false})", true, 0, 0},
        {"false to true", R"({"resolved":true,"resolvedNote":"weg"})", true, 1, 0},
        {"same value again", R"({"resolved":true})", true, 1, 0},
        {"back to false without audit", R"({"resolved":false})", false, 1, 0},
        {"text true is not true", R"({"resolved":"true"})", true, 1, 0},
        {"reopen is audited only when closed", R"({"resolved":true})", true, 2, 0},
        {"true to false", R"({"resolved":false})", true, 2, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        repo->patch("observations", id, j(s.fields), s.audit);
        EXPECT_EQ(audits("obs_close").size(), s.closes);
        EXPECT_EQ(audits("obs_reopen").size(), s.reopens);
    }
    // There are two close entries by now, so the one wanted is sought by its reason and not by
    // position. The found flag keeps the test from passing when the loop matches nothing.
    const auto first = audits("obs_close");
    bool found = false;
    for (const auto& [aid, e] : first)
        if (e["reason"] == "weg") {
            found = true;
            EXPECT_EQ(e["old"].dump(), R"({"type":"Beobachtung","date":"2025-03-01","note":"hustet"})");
            // The summary holds type, date and note but not the resolved state, so both sides are
            // equal and the entry's kind alone tells a close from a reopening.
            EXPECT_EQ(e["old"], e["new"]);
            EXPECT_EQ(e["entityId"], id);
        }
    EXPECT_TRUE(found);
}

TEST_F(RepoTest, VetFlagAuditOnPatchAndSave) {
    repo->save("d1", j(R"({"name":"Rex"})"));
    repo->patch("dogs", "d1", j(R"({"needsVet":true})"));
    // Setting a flag that is already true is no change, so vet_flag_on must still have one entry.
    repo->patch("dogs", "d1", j(R"({"needsVet":true})"));
    repo->save("d1", j(R"({"name":"Rex","needsVet":false,"needsVetResetReason":"gesund"})"));
    const auto on = audits("vet_flag_on");
    const auto off = audits("vet_flag_off");
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(on[0].second["entityId"], "");
    // The dog was first saved without needsVet, and a missing flag is recorded as false.
    EXPECT_EQ(on[0].second["old"].dump(), R"({"flag":false})");
    EXPECT_EQ(off[0].second["reason"], "gesund");
}

TEST_F(RepoTest, SaveNewDogStampsAndKeepsOneWeightEntryPerChange) {
    const auto id = repo->save(std::nullopt, j(R"({"name":"Rex","weight":"25,5"})"));
    EXPECT_EQ(id[0], 'd');
    // A copy is taken on purpose: it is edited and saved back below, while the repository's own
    // document must change only through save.
    Doc held = repo->dogs().at(id);
    EXPECT_EQ(held["updatedAt"], "2025-03-01T08:15:30.123Z");
    EXPECT_EQ(held["updatedBy"], "u1");
    // Dogs carry updatedAt and updatedBy in place of the "at" stamp that add and put set on other
    // documents.
    EXPECT_FALSE(held.contains("at"));
    ASSERT_EQ(held["weightLog"].size(), 1u);
    EXPECT_EQ(held["weightLog"][0]["date"], "2025-03-01");
    EXPECT_EQ(held["weightLog"][0]["by"], "u1");

    // Saving the same weight again must not grow the log. Changing it to 26 then adds exactly one
    // entry, making two.
    repo->save(id, held);
    EXPECT_EQ(repo->dogs().at(id)["weightLog"].size(), 1u);
    held["weight"] = 26;
    repo->save(id, held);
    EXPECT_EQ(repo->dogs().at(id)["weightLog"].size(), 2u);
    EXPECT_EQ(store->all("dogs").at(id), repo->dogs().at(id));
    EXPECT_TRUE(audits().empty());
}

// Every entry a write adds to a list merged by entry gets an id, in memory,
// on disk and in the outbox alike; entries the list held without one keep their form.
TEST_F(RepoTest, NewEntriesOfListsMergedByEntryGetIds) {
    // Entries without an id yield an empty string, so positions in the result match positions in
    // the list.
    auto idsOf = [](const Doc& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.value("id", std::string()));
        return out;
    };
    const auto item = repo->add("equipment", j(R"({"name":"Schlitten","log":[{"type":"check","text":""}]})"));
    const Doc line = j(R"({"type":"check","text":""})");
    Doc log = repo->collection("equipment").at(item)["log"];
    ASSERT_EQ(log.size(), 1u);
    log.push_back(line);
    log.push_back(line);  // two equal lines in one write
    // The patch carries the whole list: the entry already held plus the two new equal lines. Only
    // distinct ids can keep those two apart when lists are merged by entry.
    repo->patch("equipment", item, Doc{{"log", log}});
    const auto ids = idsOf(repo->collection("equipment").at(item)["log"]);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    for (const auto& id : ids) EXPECT_EQ(id.rfind("l", 0), 0u) << id;
    EXPECT_EQ(store->all("equipment").at(item), repo->collection("equipment").at(item));
    // The queued operation must carry the same ids as memory. Ids made separately for each place
    // would turn one line into several entries at the next merge.
    EXPECT_EQ(idsOf((*store->pending().back().data)["log"]), ids);

    // A dog's older weights without id stay as they were; a list merged as one field is left alone.
    repo->restoreDoc("dogs", "d1", j(R"({"name":"Rex","weight":25,"weightLog":[{"date":"2025-01-01","value":"25"}]})"));
    // restoreDoc above stores its document unchanged, which is how an entry without an id gets in.
    // Saving the dog with a new team list must then leave both lists without ids.
    Doc dog = repo->dogs().at("d1");
    dog["team"] = j(R"([{"slot":1}])");
    repo->save("d1", dog);
    const Doc& held = repo->dogs().at("d1");
    EXPECT_FALSE(held["weightLog"][0].contains("id"));
    EXPECT_FALSE(held["team"][0].contains("id"));
    // put assigns ids too, but only to entries that lack one: "c1" stays and the second checkpoint
    // receives a new id.
    repo->put("races", "r1", j(R"({"checkpoints":[{"id":"c1"},{"name":"CP 2"}]})"));
    EXPECT_EQ(idsOf(repo->collection("races").at("r1")["checkpoints"])[0], "c1");
    EXPECT_FALSE(idsOf(repo->collection("races").at("r1")["checkpoints"])[1].empty());
}

TEST_F(RepoTest, DogStatusAuditOnlyWhenTheStatusReallyChanges) {
    repo->save("d1", j(R"({"name":"Rex"})"));
    // A missing status counts as "Aktiv", so writing that value out for the first time is no
    // change. The step to "Pause" below is therefore the first one audited, with "Aktiv" as its
    // old value.
    repo->save("d1", j(R"({"name":"Rex","status":"Aktiv"})"));
    EXPECT_TRUE(audits("dog_status").empty());
    repo->save("d1", j(R"({"name":"Rex","status":"Pause"})"));
    const auto entries = audits("dog_status");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second["old"].dump(), R"({"status":"Aktiv"})");
    EXPECT_EQ(entries[0].second["new"].dump(), R"({"status":"Pause"})");
    EXPECT_EQ(entries[0].second["dogId"], "d1");
    // A new dog is no change of status.
    repo->save(std::nullopt, j(R"({"name":"Neu","status":"Pause"})"));
    EXPECT_EQ(audits("dog_status").size(), 1u);
}

TEST_F(RepoTest, RemovingCareEntriesAudits) {
    // A null kind means that removing the document must leave no audit entry.
    struct Case { const char* what; const char* doc; bool audit; const char* kind; };
    const Case cases[] = {
        {"vet without restriction", R"({"dogId":"d1","type":"Tierarzt"})", true, nullptr},
        {"vet with restriction", R"({"dogId":"d1","type":"Tierarzt","restriction":true,"date":"2025-01-02"})", true, "care_delete"},
        {"injury", R"({"dogId":"d1","type":"Verletzung"})", true, "care_delete"},
        {"injury, audit off", R"({"dogId":"d1","type":"Verletzung"})", false, nullptr},
        {"feeding", R"({"dogId":"d1","type":"Fütterung"})", true, nullptr},
        {"heat", R"({"dogId":"d1","type":"Läufigkeit","date":"2025-02-01","heatEnd":"2025-02-20","heatEndKind":"confirmed"})", true, "heat_delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Added without audit, so that the difference from before is due to the removal alone.
        const auto id = repo->add("care", j(c.doc), false);
        const size_t before = audits().size();
        repo->removeDoc("care", id, c.audit);
        EXPECT_EQ(repo->collection("care").count(id), 0u);
        EXPECT_EQ(store->all("care").count(id), 0u);
        EXPECT_EQ(store->pending().back().op, "delete");
        const auto after = audits();
        if (!c.kind) {
            EXPECT_EQ(after.size(), before);
            continue;
        }
        ASSERT_EQ(after.size(), before + 1);
        const auto added = audits(c.kind);
        ASSERT_FALSE(added.empty());
        bool match = false;
        // Entries pile up over the cases, and two cases share "care_delete", so the match goes by
        // the id of the removed document.
        for (const auto& [aid, e] : added) match = match || e["entityId"] == id;
        EXPECT_TRUE(match);
    }
    const auto heat = audits("heat_delete");
    ASSERT_EQ(heat.size(), 1u);
    // Heat entries have a summary of their own: start comes from "date", end from "heatEnd" and
    // kind from "heatEndKind". The new value is null because nothing remains after a removal.
    EXPECT_EQ(heat[0].second["old"].dump(), R"({"start":"2025-02-01","end":"2025-02-20","kind":"confirmed"})");
    EXPECT_TRUE(heat[0].second["new"].is_null());
}

TEST_F(RepoTest, UnknownCollectionsAreRefusedBeforeWriting) {
    // "dogs" is refused by add, put and removeDoc because dogs are written through save and
    // remove; patch does accept it, as other tests show. The name must be checked before anything
    // is stored, queued or signalled.
    EXPECT_THROW(repo->add("dogs", j(R"({"a":1})")), UnknownCollection);
    EXPECT_THROW(repo->add("bogus", j(R"({"a":1})")), UnknownCollection);
    EXPECT_THROW(repo->put("dogs", "x", j(R"({"a":1})")), UnknownCollection);
    EXPECT_THROW(repo->patch("bogus", "x", j(R"({"a":1})")), UnknownCollection);
    EXPECT_THROW(repo->removeDoc("dogs", "x"), UnknownCollection);
    EXPECT_EQ(store->pendingCount(), 0);
    EXPECT_TRUE(store->all("bogus").empty());
    EXPECT_EQ(notified, 0);

    // Unlike the calls above, restoreDoc skips an unknown collection without throwing, and forDog
    // answers with an empty list.
    repo->restoreDoc("bogus", "x", j(R"({"a":1})"));
    EXPECT_EQ(store->pendingCount(), 0);
    EXPECT_TRUE(repo->forDog("dogs", "d1").empty());
    EXPECT_TRUE(repo->forDog("bogus", "d1").empty());
}

TEST_F(RepoTest, RestoreDocWritesUnchangedAndStaysQuiet) {
    // restoreDoc sets no stamp, keeps 1.0 as a float and sends no signal, but it still queues an
    // operation for each document. A caller restoring many documents can therefore announce them
    // with one _changed() at the end.
    repo->restoreDoc("dogs", "d7", j(R"({"name":"Alt","n":1.0})"));
    repo->restoreDoc("care", "c7", j(R"({"dogId":"d7","at":"2020-01-01T00:00:00.000Z"})"));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(repo->dogs().at("d7").dump(), R"({"name":"Alt","n":1.0})");
    EXPECT_EQ(repo->collection("care").at("c7")["at"], "2020-01-01T00:00:00.000Z");
    EXPECT_EQ(store->pendingCount(), 2);
    repo->_changed();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(repo->pending(), 2);
}

TEST_F(RepoTest, PutReplacesWholeDocumentWithStamp) {
    repo->put("settings", "cfg", j(R"({"heatDays":30})"));
    repo->put("settings", "cfg", j(R"({"obsDays":3})"));
    EXPECT_EQ(repo->collection("settings").at("cfg").dump(), R"({"obsDays":3,"at":"2025-03-01T08:15:30.123Z"})");
    EXPECT_EQ(repo->cfg().obsDays, 3);
    // The second put dropped "heatDays" along with the rest of the old document, so the setting
    // falls back to its default of 21 and not to the earlier 30.
    EXPECT_EQ(repo->cfg().heatDays, 21);
}

TEST_F(RepoTest, RemoveDogQueuesDelete) {
    repo->save("d1", j(R"({"name":"Rex"})"));
    repo->remove("d1");
    EXPECT_TRUE(repo->dogs().empty());
    EXPECT_TRUE(store->all("dogs").empty());
    EXPECT_EQ(store->pending().back().op, "delete");
    // One signal for the save and one for the removal.
    EXPECT_EQ(notified, 2);
}

TEST_F(RepoTest, StartLoadsWhatTheStoreHolds) {
    // d2 is saved before d1 to show that loading orders dogs by id. 2.0 and 2 must still be a
    // float and an integer after the round trip through the store.
    repo->save("d2", j(R"({"name":"Bo","w":2.0})"));
    repo->save("d1", j(R"({"name":"Al","w":2})"));
    repo->add("care", j(R"({"dogId":"d1","type":"Fütterung"})"));
    store->setMeta("_sys", "traincover", std::nullopt, j(R"({"role":"admin","from":"2025-01-01"})"));

    auto again = makeRepo();
    EXPECT_EQ(again->dogs().size(), 2u);
    EXPECT_EQ(again->dogs().begin()->first, "d1");
    EXPECT_TRUE(again->dogs().at("d1")["w"].is_number_integer());
    EXPECT_TRUE(again->dogs().at("d2")["w"].is_number_float());
    EXPECT_EQ(again->collection("care").size(), 1u);
    // Two saves and one add make three. The meta entry is not queued, and the pending count
    // carries over to a repository started later.
    EXPECT_EQ(again->pending(), 3);
    EXPECT_EQ(again->trainCoverFrom(), std::optional<std::string>("2025-01-01"));
    const auto all = again->allData();
    // Only two collections hold documents here, so a count of 32 shows that empty ones are listed
    // as well. The names at both ends pin the order.
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all[0].first, "dogs");
    EXPECT_EQ(all[1].first, "care");
    EXPECT_EQ(all[31].first, "leaveRequests");
}

TEST_F(RepoTest, RowsOutOfIdOrderLoadNewestFirstWithTiesInIdOrder) {
    // Written in the order b, c, a: equal times must still come in id order.
    store->putLocalOnly("care", "cb", j(R"({"dogId":"d1","type":"Fütterung","at":"2025-01-01T10:00:00.000Z"})"));
    store->putLocalOnly("care", "cc", j(R"({"dogId":"d1","type":"Fütterung","at":"2025-02-01T10:00:00.000Z"})"));
    store->putLocalOnly("care", "ca", j(R"({"dogId":"d1","type":"Fütterung","at":"2025-01-01T10:00:00.000Z"})"));
    store->putLocalOnly("care", "cd", j(R"({"dogId":"d2","type":"Fütterung"})"));
    auto again = makeRepo();
    std::vector<std::string> ids;
    for (const auto& [id, doc] : again->forDog("care", "d1")) ids.push_back(id);
    // "cc" is from February and comes first; "ca" and "cb" share a time and fall back to id order,
    // although "cb" was written earlier. The collection itself stays ordered by id, as the last
    // check shows.
    EXPECT_EQ(ids, (std::vector<std::string>{"cc", "ca", "cb"}));
    EXPECT_EQ(again->forDog("care", "d2").size(), 1u);
    EXPECT_EQ(again->collection("care").begin()->first, "ca");
}

TEST_F(RepoTest, TrainCoverOfAnotherRoleIsIgnored) {
    // The fixture's member is an admin, so a cover stored for "guide" must not be used.
    store->setMeta("_sys", "traincover", std::nullopt, j(R"({"role":"guide","from":"2025-01-01"})"));
    EXPECT_FALSE(makeRepo()->trainCoverFrom());
}

TEST_F(RepoTest, NamesAndOrders) {
    repo->save("d1", j(R"({"name":"bruno"})"));
    repo->save("d2", j(R"({"name":"Anton"})"));
    repo->save("d3", j(R"({"chip":"1"})"));
    repo->save("d4", j(R"({"name":"Ömer"})"));
    repo->put("guests", "g1", j(R"({"name":"Gast"})"));

    EXPECT_EQ(repo->nameOf("d2"), "Anton");
    // A dog without a name gives empty text here, yet sorted() below places it as if it were
    // called "null".
    EXPECT_EQ(repo->nameOf("d3"), "");
    // Names from "guests" are found too and get a ticket sign appended, which sets them apart from
    // dogs.
    EXPECT_EQ(repo->nameOf("g1"), "Gast \U0001F3AB");
    EXPECT_EQ(repo->nameOf("nowhere"), "");
    EXPECT_EQ(repo->nameOf(""), "");

    std::vector<std::string> order;
    for (const auto& [id, dog] : repo->sorted()) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"d2", "d1", "d3", "d4"}));  // "null" sorts between b and ö

    repo->restoreDoc("care", "c1", j(R"({"dogId":"d1","at":"2025-01-01T00:00:00.000Z"})"));
    repo->restoreDoc("care", "c2", j(R"({"dogId":"d1","at":"2025-02-01T00:00:00.000Z"})"));
    repo->restoreDoc("care", "c3", j(R"({"dogId":"d1"})"));
    // Belongs to another dog and carries the latest date, so it would stand out in d1's list if
    // the filter failed.
    repo->restoreDoc("care", "c4", j(R"({"dogId":"d2","at":"2025-03-01T00:00:00.000Z"})"));
    std::vector<std::string> care;
    for (const auto& [id, doc] : repo->forDog("care", "d1")) care.push_back(id);
    EXPECT_EQ(care, (std::vector<std::string>{"c3", "c2", "c1"}));  // missing "at" reads "null", after any date
}

TEST_F(RepoTest, StoreFailureChangesNothingInMemory) {
    repo->save("d1", j(R"({"name":"Rex"})"));
    notified = 0;
    // With the store closed each write throws. The store has to accept a write before memory
    // changes; otherwise the repository would show data that was never saved. The add and the
    // patch would also have written audit entries, so "haudit" is checked as well.
    store->close();
    EXPECT_THROW(repo->add("care", j(R"({"dogId":"d1","type":"Verletzung"})")), StoreError);
    EXPECT_THROW(repo->patch("dogs", "d1", j(R"({"name":"Max","needsVet":true})")), StoreError);
    EXPECT_THROW(repo->save("d1", j(R"({"name":"Max"})")), StoreError);
    EXPECT_TRUE(repo->collection("care").empty());
    EXPECT_TRUE(repo->collection("haudit").empty());
    EXPECT_EQ(repo->dogs().at("d1")["name"], "Rex");
    EXPECT_EQ(notified, 0);
}

TEST_F(RepoTest, NoticesKeepTheNewest30) {
    // One more than the limit: the newest notice goes to the front and "n1" drops off the end.
    for (int i = 1; i <= 31; ++i) repo->_notice("n" + std::to_string(i));
    ASSERT_EQ(repo->notices().size(), 30u);
    EXPECT_EQ(repo->notices().front(), "n31");
    EXPECT_EQ(repo->notices().back(), "n2");
    // There is no conflict to dismiss, so the index has no entry and the call must do nothing. The
    // count of 0 also shows that _notice sends no signal, whereas clearNotices does.
    repo->dismissMedConflict(0);
    EXPECT_EQ(notified, 0);
    repo->clearNotices();
    EXPECT_TRUE(repo->notices().empty());
    EXPECT_EQ(notified, 1);
}

TEST_F(RepoTest, AmpelForUsesTheHealthRules) {
    // Trainings held completely, so the load check has what it needs.
    store->setMeta("_sys", "traincover", std::nullopt, j(R"({"role":"admin","from":"2025-01-01"})"));
    // The fixture's repository was started before the meta entry existed, so a new one is started
    // to load it.
    repo = makeRepo();
    repo->save("d1", j(R"({"name":"Rex","needsVet":true})"));
    repo->save("d2", j(R"({"name":"Bo"})"));
    EXPECT_EQ(repo->ampelFor("d1").level, health::Ampel::red);
    EXPECT_EQ(repo->ampelFor("d2").level, health::Ampel::green);
    EXPECT_EQ(repo->ampelFor("d2").source, "auto");
}

TEST(SharedHelpers, IdsAndDays) {
    EXPECT_NE(newId("d"), newId("d"));
    EXPECT_EQ(isoDay(QDate(2025, 3, 5)), "2025-03-05");
    // Years are padded to four digits, which keeps the text order of days equal to their date
    // order.
    EXPECT_EQ(isoDay(QDate(987, 1, 1)), "0987-01-01");
}

TEST(Clock, PinnedTimeIsLocal) {
    // 23:30 UTC is 00:30 of the next day in local time, so a day taken from UTC would show up here
    // as the first of March.
    pinNow(QDateTime(QDate(2025, 3, 1), QTime(23, 30), Qt::UTC));
    EXPECT_EQ(isoDay(now()), "2025-03-02");  // Berlin is an hour ahead
    // This test does not use the fixture, so it has to release the clock itself, and it must do so
    // before comparing with the real time.
    pinNow(std::nullopt);
    // The two readings are taken one after the other, hence a tolerance and not equality.
    EXPECT_LT(std::abs(now().secsTo(QDateTime::currentDateTime())), 5);
}
