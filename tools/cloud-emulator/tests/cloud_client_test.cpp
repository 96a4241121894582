// The REST client against the local emulator: documents, tokens, transport.
#include "emulator_fixture.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Log entries of document and token requests, in order.
std::vector<Json> requests(LocalCloud& cloud) {
    // The entries are copied, so the result stays as it was when later requests come in or the log
    // is cleared. Tests therefore fetch it again after each step they want to look at.
    std::vector<Json> out;
    for (const auto& e : cloud.emu().log()) out.push_back(e);
    return out;
}

// Goes through the logged query as a list of name and value pairs rather than looking a name up,
// so a parameter sent twice counts as two.
int countQuery(const Json& entry, const std::string& key) {
    int n = 0;
    for (const auto& kv : entry["query"])
        if (kv[0] == key) ++n;
    return n;
}

}  // namespace

// Gives each test its own emulator and one signed-in client with the access rules switched off, so
// a refusal in these tests comes from preconditions, limits or injected faults and not from
// membership.
class CloudClient : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the log is cleared last, so the sign-in leaves no entry and the
        // request counts in the tests start from zero.
        cloud.emu().faults.rules = false;
        rest = cloud.signedIn("anna@example.org");
        cloud.emu().clearLog();
    }
    // Declared before the client because members are destroyed in reverse order: the client goes
    // first, while the emulator it talks to still stands.
    LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
};

TEST_F(CloudClient, ListsLargeCollectionsPageByPageInIdOrder) {
    // With a page size of 300, 650 documents take three requests: 300, 300 and 50.
    for (int i = 0; i < 650; ++i) {
        Json d = Json::object();
        d["n"] = i;
        // The number is padded to four digits so that text order equals number order; unpadded,
        // "d10" would sort before "d2" and the checks by position would fail.
        cloud.emu().seed("kennels/k1/dogs/d" + QString::number(i).rightJustified(4, '0').toStdString(), d);
    }
    cloud.emu().seed("kennels/k1/dogs/d0001/sub/x", Json::object());  // deeper levels are not listed
    const auto docs = run(rest->listDocs("kennels/k1/dogs"));
    ASSERT_EQ(docs.size(), 650u);
    EXPECT_EQ(docs.front().id, "d0000");
    EXPECT_EQ(docs.back().id, "d0649");
    // Index 300 is the first document of the second page, so a document lost or doubled at the
    // seam would shift it.
    EXPECT_EQ(docs[300].fields["n"], 300);
    EXPECT_TRUE(docs[1].updateTime.has_value());
    // Strictly less, so a document delivered twice across two pages fails here as well as one out
    // of order.
    for (size_t i = 1; i < docs.size(); ++i) ASSERT_LT(docs[i - 1].id, docs[i].id);

    const auto log = requests(cloud);
    ASSERT_EQ(log.size(), 3u);
    // The first request carries the page size alone; a page token appears only from the second
    // request on.
    EXPECT_EQ(log[0]["rawQuery"], "pageSize=300");
    // The emulator's tokens hold "/" and "+": both must arrive encoded.
    const std::string second = log[1]["rawQuery"];
    EXPECT_EQ(second.rfind("pageSize=300&pageToken=p%2F", 0), 0u) << second;
    EXPECT_NE(second.find("%2B"), std::string::npos) << second;
}

// A listing page is read as it arrives (each typed value decoded as it
// closes): every document reads as the decoder reads its typed fields, odd
// answers included.
TEST_F(CloudClient, ListingPagesReadAsTheDecoderReadsEachDocument) {
    // The text in fields is raw JSON that is put into the page as it stands; what names the case
    // in a failure message.
    struct Case { const char* what; const char* fields; };
    const Case cases[] = {
        {"every kind", R"({"s":{"stringValue":"Luna"},"i":{"integerValue":"-7"},"d":{"doubleValue":2},"b":{"booleanValue":true},"n":{"nullValue":null},"t":{"timestampValue":"2025-03-01T10:00:00Z"}})"},
        {"nested lists and maps", R"({"w":{"arrayValue":{"values":[{"mapValue":{"fields":{"kg":{"doubleValue":24.5},"l":{"arrayValue":{"values":[{"integerValue":"1"},{"arrayValue":{}}]}}}}},{"stringValue":"x"}]}},"m":{"mapValue":{"fields":{"stringValue":{"stringValue":"a field named like a kind"}}}}})"},
        {"two kinds: text first", R"({"v":{"integerValue":"3","stringValue":"drei"}})"},
        {"kinds of the wrong type", R"({"a":{"stringValue":5},"b":{"integerValue":4},"c":{"integerValue":"4x"},"d":{"doubleValue":"NaN"},"e":{"booleanValue":"ja"},"f":{"timestampValue":7}})"},
        {"contents that are no list or map", R"({"a":{"arrayValue":{"values":{"x":1}}},"b":{"mapValue":{"fields":[1]}},"c":{"arrayValue":3},"d":{"mapValue":null},"e":{"mapValue":{}}})"},
        {"values that are no typed value", R"({"a":5,"b":[{"stringValue":"x"}],"c":{},"d":{"referenceValue":"p/x"},"e":"text"})"},
        {"a repeated field", R"({"a":{"stringValue":"first"},"b":{"nullValue":null},"a":{"stringValue":"last"}})"},
        {"no map", "7"},
    };
    // The page is put together as text, not as a Json object, because an object could not hold the
    // repeated field name of one of the cases.
    std::string page = R"({"documents":[)";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        page += std::string(i ? "," : "") + R"({"name":"projects/demo-test/databases/(default)/documents/kennels/k1/odd/o)" +
                std::to_string(i) + R"(","fields":)" + cases[i].fields + R"(,"createTime":"2025-01-01T00:00:00Z","updateTime":"2025-01-0)" +
                std::to_string(i + 1) + R"(T00:00:00Z"})";
    // Two more entries follow the cases: a document with a name but no fields or times, and an
    // element that is a plain text. They account for the + 2 in the size check below.
    page += R"(,{"name":"projects/demo-test/databases/(default)/documents/kennels/k1/odd/bare"},"not a document"]})";
    // The prepared page is served in place of the store's own listing; nothing is seeded under
    // this path.
    cloud.emu().faults.fixed.push_back({"GET", "kennels/k1/odd", 200, page});

    const auto docs = run(rest->listDocs("kennels/k1/odd"));
    ASSERT_EQ(docs.size(), std::size(cases) + 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(docs[i].id, "o" + std::to_string(i));
        // The expected value comes from running the same raw text through the ordinary parser and
        // decodeFields, so the two ways of reading are held against each other. Comparing the
        // dumps is stricter than comparing the values: 2 and 2.0 are equal as Json numbers but
        // differ as text.
        EXPECT_EQ(docs[i].fields.dump(), decodeFields(Doc::parse(cases[i].fields)).dump());
        EXPECT_EQ(docs[i].updateTime, "2025-01-0" + std::to_string(i + 1) + "T00:00:00Z");
        EXPECT_EQ(docs[i].createTime, "2025-01-01T00:00:00Z");
    }
    EXPECT_EQ(docs[std::size(cases)].id, "bare");
    // A document without fields reads as an empty object, not as null.
    EXPECT_EQ(docs[std::size(cases)].fields.dump(), "{}");
    EXPECT_FALSE(docs[std::size(cases)].updateTime.has_value());
    EXPECT_EQ(docs.back().id, "");  // the pull refuses it by its id

    // A page that breaks off is never read as an end of the list.
    page.resize(page.size() - 3);
    // The three characters cut off are the closing quote, bracket and brace, so the page now ends
    // inside its last text while all documents before it are complete. Assigning the list, rather
    // than adding to it, removes the whole page served before.
    cloud.emu().faults.fixed = {{"GET", "kennels/k1/odd", 200, page}};
    try {
        run(rest->listDocs("kennels/k1/odd"));
        FAIL() << "no error";
    } catch (const RestException& e) {
        // The error has to come even though complete documents were already read; returning those
        // would make a caller take the remaining ones for deleted.
        EXPECT_EQ(e.message, "Antwort des Servers nicht lesbar.");
    }
}

TEST_F(CloudClient, MemberListsAreCachedUntilAWrite) {
    Json m = Json::object();
    m["role"] = "admin";
    cloud.emu().seed("kennels/k1/members/u1", m);
    EXPECT_EQ(run(rest->listDocs("kennels/k1/members")).size(), 1u);
    auto again = run(rest->listDocs("kennels/k1/members"));
    EXPECT_EQ(again.size(), 1u);
    // Two listings, one logged request: the second was answered from the cache.
    EXPECT_EQ(requests(cloud).size(), 1u);

    again.clear();  // a caller's copy does not touch the cache
    EXPECT_EQ(run(rest->listDocs("kennels/k1/members")).size(), 1u);
    EXPECT_EQ(requests(cloud).size(), 1u);

    // The write goes to a dog, not to a member, and still empties the member cache. The count of 3
    // is the first listing, this patch and the listing after it.
    Json change = Json::object();
    change["x"] = 1;
    run(rest->patchDoc("kennels/k1/dogs/d1", change));
    run(rest->listDocs("kennels/k1/members"));
    EXPECT_EQ(requests(cloud).size(), 3u);

    // 30 s later the entry is stale.
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    // The clock refers to the local t0 instead of holding a copy, so it must not be asked once
    // this test body has ended.
    rest->setClock([&] { return t0; });
    run(rest->listDocs("kennels/k1/members"));
    rest->setClock([&] { return t0.addSecs(29); });
    run(rest->listDocs("kennels/k1/members"));
    // Counted after the listing at 29 s, so a higher number further down can only come from the
    // listing at 30 s.
    const size_t before = requests(cloud).size();
    rest->setClock([&] { return t0.addSecs(30); });
    run(rest->listDocs("kennels/k1/members"));
    EXPECT_GT(requests(cloud).size(), before);
}

TEST_F(CloudClient, WritesSendMaskAndPreconditionAsQuery) {
    // Without a time to compare with, setDoc sends no query at all: no mask and no precondition.
    const auto t1 = run(rest->setDoc("kennels/k1/dogs/d1", Json::parse(R"({"name":"Luna","km":12.5,"level":2})")));
    ASSERT_TRUE(t1.has_value());
    auto log = requests(cloud);
    EXPECT_EQ(log.back()["method"], "PATCH");
    EXPECT_EQ(log.back()["rawQuery"], "");
    // The typed form carries an integer as text, "2" and not 2.
    EXPECT_EQ(log.back()["body"]["fields"]["level"], Json::parse(R"({"integerValue":"2"})"));

    // The update time returned by one write serves as the precondition of the next; t1 is used up
    // by this write and t2 takes its place.
    const auto t2 = run(rest->setDoc("kennels/k1/dogs/d1", Json::parse(R"({"name":"Luna","km":13.0})"), t1));
    ASSERT_TRUE(t2.has_value());
    EXPECT_GT(*t2, *t1);
    log = requests(cloud);
    EXPECT_EQ(countQuery(log.back(), "currentDocument.updateTime"), 1);
    // The precondition is the only parameter. With no mask beside it, the write replaces the whole
    // document instead of merging into it.
    EXPECT_EQ(log.back()["query"].size(), 1u);

    // The old time is stale now.
    const auto stale = refusal(rest->setDoc("kennels/k1/dogs/d1", Json::parse(R"({"name":"Mia"})"), t1));
    EXPECT_EQ(stale.status, "FAILED_PRECONDITION");
    EXPECT_TRUE(stale.isConflict());
    // Still the value of the second write: the refused one changed nothing.
    EXPECT_EQ(cloud.emu().doc("kennels/k1/dogs/d1")->value("km", 0.0), 13.0);

    // A change marker: one mask entry, the integer as text, no precondition.
    Json marker = Json::object();
    // The value needs more than 32 bits, so a narrowing anywhere on its way into the request would
    // show in the text compared below.
    marker["dogs"] = 1712345678901LL;
    run(rest->patchDoc("kennels/k1/meta/changes", marker));
    log = requests(cloud);
    EXPECT_EQ(log.back()["rawQuery"], "updateMask.fieldPaths=dogs");
    EXPECT_EQ(log.back()["body"]["fields"]["dogs"]["integerValue"], "1712345678901");

    // patchDoc keeps the fields it does not name.
    run(rest->patchDoc("kennels/k1/dogs/d1", Json::parse(R"({"km":14})"), t2));
    // The patch before this could still use t2, because the write refused in between did not move
    // the update time.
    const auto d = run(rest->getDoc("kennels/k1/dogs/d1"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ((*d)["name"], "Luna");
    // The field held 13.0 before and was patched with 14; the kind of number follows the last
    // write and survives the round trip.
    EXPECT_TRUE((*d)["km"].is_number_integer());
    // A document that does not exist cannot match an update time, so this is a failed
    // precondition. Asking only that the document exists gives NOT_FOUND instead, as the last test
    // of this file shows.
    const auto missingPre = refusal(rest->patchDoc("kennels/k1/dogs/nobody", Json::parse(R"({"km":1})"), t2));
    EXPECT_EQ(missingPre.status, "FAILED_PRECONDITION");
}

TEST_F(CloudClient, ReadsQueriesDeletesAndBatches) {
    // The three dogs differ on purpose: d42 has a name beyond ASCII, d43 was born before 2019, and
    // d44 has no name and a number where the others have a date as text.
    cloud.emu().seed("kennels/k1/dogs/d42", Json::parse(R"({"name":"Bärli","born":"2020-05-01","tags":["lead","wheel"]})"));
    cloud.emu().seed("kennels/k1/dogs/d43", Json::parse(R"({"name":"Ole","born":"2018-01-01","tags":["wheel"]})"));
    cloud.emu().seed("kennels/k1/dogs/d44", Json::parse(R"({"born":2019})"));

    const auto timed = run(rest->getDocTimed("kennels/k1/dogs/d42"));
    ASSERT_TRUE(timed.has_value());
    EXPECT_EQ(timed->id, "d42");
    EXPECT_EQ(timed->fields["name"], "Bärli");
    EXPECT_EQ(timed->updateTime, cloud.emu().updateTime("kennels/k1/dogs/d42"));
    // A missing document is an empty result, not a refusal.
    EXPECT_FALSE(run(rest->getDoc("kennels/k1/dogs/none")).has_value());

    // The ids are compared as a list, so their order counts as well as their number.
    struct Case { const char* what; const char* field; const char* value; const char* op; std::vector<std::string> ids; };
    const Case cases[] = {
        {"equal", "name", "Ole", "EQUAL", {"d43"}},
        {"array contains", "tags", "wheel", "ARRAY_CONTAINS", {"d42", "d43"}},
        {"from a day on; a number never matches", "born", "2019-01-01", "GREATER_THAN_OR_EQUAL", {"d42"}},
        {"any non-empty text", "name", "", "GREATER_THAN", {"d42", "d43"}},
        {"strictly after", "name", "Ole", "GREATER_THAN", {}},
        {"missing field never matches", "colour", "", "EQUAL", {}},
        {"no match", "name", "Rex", "EQUAL", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For "born" from "2019-01-01" on, d42 with "2020-05-01" matches, d43 with "2018-01-01"
        // sorts before the bound, and the number 2019 in d44 is of another kind than the text
        // asked for.
        const auto found = run(rest->queryEquals("kennels/k1", "dogs", c.field, c.value, c.op));
        std::vector<std::string> ids;
        for (const auto& d : found) ids.push_back(d.id);
        EXPECT_EQ(ids, c.ids);
    }

    run(rest->deleteDoc("kennels/k1/dogs/d43"));
    run(rest->deleteDoc("kennels/k1/dogs/d43"));  // already gone: still fine
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/dogs/d43").has_value());

    // Each write names its content first and its path second.
    std::vector<CommitWrite> batch = {{Json::parse(R"({"a":1})"), "kennels/k1/notes/n1"}, {Json::parse(R"({"b":[{"x":1.5}]})"), "kennels/k1/notes/n2"}};
    run(rest->commit(batch));
    EXPECT_EQ(cloud.emu().doc("kennels/k1/notes/n2")->dump(), R"({"b":[{"x":1.5}]})");
    EXPECT_EQ(requests(cloud).back()["path"], "/v1/projects/demo-test/databases/(default)/documents:commit");

    // An unsupported value fails before anything is sent.
    const size_t sent = requests(cloud).size();
    Json bad = Json::object();
    // Binary data is a kind of Json value that the encoder refuses. The error is a plain
    // std::invalid_argument, not a RestException, since no server was asked.
    bad["blob"] = Json::binary({1});
    EXPECT_THROW(run(rest->setDoc("kennels/k1/notes/n3", bad)), std::invalid_argument);
    EXPECT_EQ(requests(cloud).size(), sent);
}

// A commit of several kinds of writes answers each with its update time
// (none for a delete), each against its own precondition, all or none.
TEST_F(CloudClient, CommitAnswersEachWriteAndTakesAtMost500) {
    cloud.emu().seed("kennels/k1/notes/n1", Json{{"text", "alt"}, {"done", false}});
    cloud.emu().seed("kennels/k1/notes/n2", Json{{"text", "alt"}});
    // Both times are read before the commit, so each write can carry the version of its own
    // document.
    const std::string t1 = *cloud.emu().updateTime("kennels/k1/notes/n1");
    const std::string t2 = *cloud.emu().updateTime("kennels/k1/notes/n2");
    // With fieldsOnly the write touches "done" alone and the stored "text" survives; without it
    // the document would be replaced as a whole.
    CommitWrite fields{Json{{"done", true}}, "kennels/k1/notes/n1", t1};
    fields.fieldsOnly = true;
    // A delete carries no content, hence the empty object, but it still honours its precondition.
    CommitWrite gone{Json::object(), "kennels/k1/notes/n2", t2};
    gone.remove = true;
    CommitWrite made{Json{{"text", "neu"}}, "kennels/k1/notes/n3"};
    made.mustNotExist = true;
    const auto times = run(rest->commit({fields, gone, made}));
    // One answer for each write, in the order of the writes. The delete keeps its place with an
    // empty entry, so positions in the result match positions in the batch.
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], cloud.emu().updateTime("kennels/k1/notes/n1"));
    EXPECT_FALSE(times[1]);
    EXPECT_EQ(times[2], cloud.emu().updateTime("kennels/k1/notes/n3"));
    EXPECT_EQ(cloud.emu().doc("kennels/k1/notes/n1")->dump(), R"({"text":"alt","done":true})");  // only the field written
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/notes/n2"));
    EXPECT_EQ(cloud.emu().doc("kennels/k1/notes/n3")->dump(), R"({"text":"neu"})");

    // One precondition fails: nothing of the request lands.
    CommitWrite fresh{Json{{"text", "anders"}}, "kennels/k1/notes/n4"};
    // The write used again here still holds t1, which the commit above made stale. The one that
    // could succeed stands first, so its absence afterwards shows that it was not applied before
    // the other was checked.
    const auto stale = refusal(rest->commit({fresh, fields}));
    EXPECT_EQ(stale.status, "FAILED_PRECONDITION");
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/notes/n4"));

    std::vector<CommitWrite> many;
    // 501 writes, one above the limit; the documents are m0 to m500.
    for (int i = 0; i < 501; ++i) many.push_back({Json{{"n", i}}, "kennels/k1/notes/m" + std::to_string(i)});
    const auto tooMany = refusal(rest->commit(many));
    EXPECT_EQ(tooMany.code, 400);
    EXPECT_EQ(tooMany.status, "INVALID_ARGUMENT");
    EXPECT_EQ(tooMany.message, "maximum 500 writes allowed per request");
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/notes/m0"));
    // Dropping the last write leaves exactly 500, m0 to m499, and the same batch goes through.
    many.pop_back();
    EXPECT_EQ(run(rest->commit(many)).size(), 500u);
    EXPECT_TRUE(cloud.emu().doc("kennels/k1/notes/m499"));
}

TEST_F(CloudClient, QuotaAndForcedConflictsArriveAsRefusals) {
    // This fault stays on until it is switched off, unlike failNextWrites below, which counts down
    // and lets the second write pass.
    cloud.emu().faults.quota = true;
    auto q = refusal(rest->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(q.code, 429);
    EXPECT_EQ(q.status, "RESOURCE_EXHAUSTED");
    cloud.emu().faults.quota = false;
    cloud.emu().faults.failNextWrites = 1;
    EXPECT_EQ(refusal(rest->setDoc("kennels/k1/dogs/d1", Json::object())).status, "FAILED_PRECONDITION");
    EXPECT_NO_THROW(run(rest->setDoc("kennels/k1/dogs/d1", Json::object())));
}

TEST_F(CloudClient, AnswersLostAfterTheWriteLanded) {
    // Each write request uses up one, however many documents it holds: the patch takes the first
    // and the commit of two notes the second, which leaves 0.
    cloud.emu().faults.dropNextWrites = 2;
    // Code 0 means no usable answer, not that nothing happened: the document is there. A caller
    // cannot tell from it whether the write landed.
    EXPECT_EQ(refusal(rest->patchDoc("kennels/k1/equipment/e1", Json::parse(R"({"qty":3})"))).code, 0);
    EXPECT_EQ(cloud.emu().doc("kennels/k1/equipment/e1")->dump(), R"({"qty":3})");
    std::vector<CommitWrite> batch = {{Json::parse(R"({"a":1})"), "kennels/k1/notes/n1"}, {Json::parse(R"({"b":2})"), "kennels/k1/notes/n2"}};
    EXPECT_EQ(refusal(rest->commit(batch)).code, 0);
    EXPECT_TRUE(cloud.emu().doc("kennels/k1/notes/n2").has_value());
    EXPECT_EQ(cloud.emu().faults.dropNextWrites, 0);
    // Reads do not use the fault up, and it is gone after the given number.
    cloud.emu().faults.dropNextWrites = 1;
    // The answer to a read arrives although the fault is set, and the counter stays at 1 for the
    // next write.
    EXPECT_TRUE(run(rest->getDoc("kennels/k1/notes/n1")).has_value());
    EXPECT_EQ(cloud.emu().faults.dropNextWrites, 1);
    cloud.emu().faults.dropNextWrites = 0;
    EXPECT_NO_THROW(run(rest->patchDoc("kennels/k1/notes/n1", Json::parse(R"({"a":2})"))));
}

// A refusal cut off half-way is no answer either: read as a refusal it would
// set a write aside for good, read as success it would lose the update time.
TEST_F(CloudClient, AnswersCutOffHalfWayAreLostAnswers) {
    // Both faults meet in a single write: the first makes the answer a refusal, the second cuts
    // that answer off. One request brings both counters to 0.
    cloud.emu().faults.failNextWrites = 1;
    cloud.emu().faults.dropNextWrites = 1;
    // Code 0 and not the code of the refusal: a status read from half an answer must not count.
    EXPECT_EQ(refusal(rest->setDoc("kennels/k1/dogs/d1", Json::object())).code, 0);
    EXPECT_EQ(cloud.emu().faults.failNextWrites, 0);
    EXPECT_EQ(cloud.emu().faults.dropNextWrites, 0);
}

TEST_F(CloudClient, ChaosDrawsFaultsFromItsSeed) {
    cloud.emu().seed("kennels/k1/notes/n1", Json::parse(R"({"a":1})"));
    // Kept as the precondition of the racing patch and to show afterwards that the update time has
    // moved although the content has not.
    const auto ut = cloud.emu().updateTime("kennels/k1/notes/n1");

    // A race: the document moves on unchanged, so the precondition fails.
    cloud.emu().faults.chaos.race = 1;
    auto r = refusal(rest->patchDoc("kennels/k1/notes/n1", Json::parse(R"({"a":2})"), ut));
    EXPECT_TRUE(r.isConflict());
    EXPECT_EQ(cloud.emu().doc("kennels/k1/notes/n1")->dump(), R"({"a":1})");
    EXPECT_NE(cloud.emu().updateTime("kennels/k1/notes/n1"), ut);
    EXPECT_NO_THROW(run(rest->patchDoc("kennels/k1/notes/n1", Json::parse(R"({"a":3})"))));  // no precondition: no race

    struct Case { const char* what; emulator::Chaos chaos; int code; bool applied; };
    // Each chaos value turns on one fault with a share of 1, which makes it certain, and leaves
    // the others at their defaults.
    emulator::Chaos refuse, quota, error, drop;
    refuse.refuse = 1;
    quota.quota = 1;
    error.serverError = 1;
    drop.dropAfterApply = 1;
    const Case cases[] = {
        {"refused", refuse, 0, false},
        {"quota", quota, 429, false},
        {"server error", error, 500, false},
        {"dropped after the write", drop, 0, true},
    };
    // Counted up before use, so the cases write to c11 to c14. Each has a document of its own, and
    // whether it exists afterwards speaks for that case alone.
    int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole setting, which also ends the race from above and the fault of the
        // case before.
        cloud.emu().faults.chaos = c.chaos;
        const std::string path = "kennels/k1/notes/c" + std::to_string(++n);
        EXPECT_EQ(refusal(rest->setDoc(path, Json::parse(R"({"x":1})"))).code, c.code);
        EXPECT_EQ(cloud.emu().doc(path).has_value(), c.applied);
    }
    auto injected = cloud.emu().injected();
    // The number of refused requests depends on how often the network stack tries again, so it is
    // checked as at least one and then taken out before the exact comparison.
    EXPECT_GE(injected["refuse"], 1);  // the network stack repeats a request dropped unanswered
    injected.erase("refuse");
    // The race counts once: the second patch had no precondition and drew none.
    EXPECT_EQ(injected, (std::map<std::string, int>{{"dropAfterApply", 1}, {"quota", 1}, {"race", 1}, {"serverError", 1}}));

    // One seed, one sequence; set over the control interface.
    auto draws = [&](unsigned seed) {
        Json body = Json::parse(R"({"chaos":{"serverError":0.5}})");
        // Posting the seed starts the sequence over, which is why the same seed gives the same
        // string again further down.
        body["chaos"]["seed"] = seed;
        EXPECT_EQ(cloud.control("POST", "faults", QByteArray::fromStdString(body.dump())).status, 200);
        std::string out;
        // Sixteen reads at a share of one half, written down as a line of "." for an answer and
        // "x" for an error, so two runs can be compared as text.
        for (int i = 0; i < 16; ++i) {
            try {
                run(rest->getDoc("kennels/k1/notes/n1"));
                out += '.';
            } catch (const RestException&) {
                out += 'x';
            }
        }
        return out;
    };
    const std::string first = draws(7);
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos);
    // Another seed is run between the two runs with 7, so the repeat shows that the sequence hangs
    // on the seed and not on what was drawn before.
    EXPECT_EQ(draws(8) == first, false);
    EXPECT_EQ(draws(7), first);
    // Shares go up to 1, so 1.5 is refused with 400, and so is a text in place of a number.
    Json bad = Json::parse(R"({"chaos":{"hang":1.5}})");
    EXPECT_EQ(cloud.control("POST", "faults", QByteArray::fromStdString(bad.dump())).status, 400);
    bad = Json::parse(R"({"chaos":{"hang":"viel"}})");
    EXPECT_EQ(cloud.control("POST", "faults", QByteArray::fromStdString(bad.dump())).status, 400);
}

// ---------------------------------------------------------------------------
// Tokens

TEST(CloudTokens, RestoredLoginRenewsBeforeItsFirstCall) {
    LocalCloud cloud;
    cloud.emu().faults.rules = false;
    auto first = cloud.signedIn("ben@example.org");
    const std::string refresh = *first->refreshToken();

    auto rest = cloud.client();
    // A restored login has the account and the refresh token but no ID token yet; the first call
    // has to fetch one.
    rest->restore(first->uid(), "ben@example.org", refresh);
    EXPECT_FALSE(rest->idToken().has_value());
    cloud.emu().clearLog();
    run(rest->getDoc("kennels/k1/dogs/d1"));
    const auto& log = cloud.emu().log();
    // One renewal and then the read itself. The read is not first tried without a token, or there
    // would be three entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/securetoken.googleapis.com/v1/token");
    // The renewal goes out without an ID token and identifies itself by the refresh token in its
    // body; only the read after it is sent with one.
    EXPECT_FALSE(log[0]["auth"].get<bool>());
    EXPECT_EQ(log[0]["body"]["grant_type"], "refresh_token");
    EXPECT_EQ(log[0]["body"]["refresh_token"], "***");  // never logged
    EXPECT_TRUE(log[1]["auth"].get<bool>());
    EXPECT_TRUE(rest->idToken().has_value());
}

TEST(CloudTokens, A401BringsOneRenewalAndOneRepeat) {
    LocalCloud cloud;
    cloud.emu().faults.rules = false;
    auto rest = cloud.signedIn("cleo@example.org");
    const auto oldToken = rest->idToken();
    // Only the emulator treats the tokens as expired. By the client's own clock its token is still
    // good, so it sends the read first and learns of it from the 401.
    cloud.emu().expireIdTokens();
    cloud.emu().clearLog();
    run(rest->getDoc("kennels/k1/dogs/d1"));
    std::vector<std::string> paths;
    for (const auto& e : cloud.emu().log()) paths.push_back(e["path"]);
    // The refused read, the renewal, and the read once more with the new token.
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1], "/securetoken.googleapis.com/v1/token");
    EXPECT_NE(rest->idToken(), oldToken);

    // A second 401 comes back to the caller.
    emulator::Fault always;
    // The fault matches only the read, so the renewal in between still succeeds and the repeated
    // read meets the 401 again.
    always.path = "/dogs/d1";
    always.status = 401;
    always.body = R"({"error":{"code":401,"message":"Request had invalid authentication credentials.","status":"UNAUTHENTICATED"}})";
    cloud.emu().faults.fixed = {always};
    cloud.emu().clearLog();
    const auto e = refusal(rest->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(e.code, 401);
    // Again three requests: after one renewal and one repeat the client gives up, so a lasting 401
    // cannot send it round in circles.
    EXPECT_EQ(cloud.emu().log().size(), 3u);
}

TEST(CloudTokens, RenewsFromTheTokenLifetimeOnThePinnedClock) {
    LocalCloud cloud;
    cloud.emu().faults.rules = false;
    cloud.emu().createAccount("dora@example.org", "secret1");
    auto rest = cloud.client();
    const QDateTime t0 = QDateTime::fromString("2025-03-01T10:00:00Z", Qt::ISODate);
    QDateTime now = t0;
    // The clock refers to the variable now, so each assignment to it below moves the client's
    // time.
    rest->setClock([&] { return now; });
    // The clock is set before the sign-in because the expiry is reckoned from the time at which
    // the token arrives.
    run(rest->signIn("dora@example.org", "secret1"));
    EXPECT_EQ(rest->tokenExpiry(), t0.addSecs(3000));

    cloud.emu().clearLog();
    // One second before the expiry the token is still used, giving one request. At 3000 s exactly
    // it counts as expired, and the renewal and the read bring the total to three.
    now = t0.addSecs(2999);
    run(rest->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(cloud.emu().log().size(), 1u);
    now = t0.addSecs(3000);
    run(rest->getDoc("kennels/k1/dogs/d1"));
    ASSERT_EQ(cloud.emu().log().size(), 3u);
    EXPECT_EQ(cloud.emu().log()[1]["path"], "/securetoken.googleapis.com/v1/token");
    // The new expiry counts from the time of the renewal, here 6000 s after t0.
    EXPECT_EQ(rest->tokenExpiry(), now.addSecs(3000));
}

TEST(CloudTokens, SignedOutAndRefusedRenewalNeedANewSignIn) {
    LocalCloud cloud;
    cloud.emu().faults.rules = false;
    auto rest = cloud.signedIn("emil@example.org");
    rest->signOut();
    EXPECT_TRUE(rest->uid().empty());
    auto e = refusal(rest->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(e.code, 401);
    EXPECT_EQ(e.message, "Nicht angemeldet");

    auto again = cloud.signedIn("emil@example.org");
    // Both kinds of token have to be made useless: a valid ID token would let the read through,
    // and a valid refresh token would fetch a new one.
    cloud.emu().revokeRefreshTokens();
    cloud.emu().expireIdTokens();
    again->restore(again->uid(), again->email(), *again->refreshToken());
    e = refusal(again->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(e.code, 401);
    // Signed out and refused renewal share the code 401; only the message tells them apart.
    EXPECT_EQ(e.message, "Anmeldung abgelaufen");
}

// ---------------------------------------------------------------------------
// Identity

TEST(CloudIdentity, SignUpSignInAndTheirRefusals) {
    LocalCloud cloud;
    auto rest = cloud.client();
    run(rest->signUp("Fenja@Example.org", "secret1"));
    EXPECT_FALSE(rest->uid().empty());
    // The address is kept as it was typed, while the first case below shows that the emulator
    // compares addresses without regard to upper and lower case.
    EXPECT_EQ(rest->email(), "Fenja@Example.org");
    EXPECT_TRUE(rest->refreshToken().has_value());

    auto other = cloud.client();
    // Holds a function rather than a task, because a QCoro task starts running as soon as it is
    // made; this way each call begins in its own turn of the loop.
    struct Case { const char* what; std::function<QCoro::Task<>()> call; const char* message; };
    const Case cases[] = {
        {"address taken", [&] { return other->signUp("fenja@example.org", "secret2"); }, "EMAIL_EXISTS"},
        {"short password", [&] { return other->signUp("new@example.org", "12345"); }, "WEAK_PASSWORD : Password should be at least 6 characters"},
        {"wrong password", [&] { return other->signIn("fenja@example.org", "wrong!"); }, "INVALID_LOGIN_CREDENTIALS"},
        {"unknown address", [&] { return other->signIn("nobody@example.org", "secret1"); }, "INVALID_LOGIN_CREDENTIALS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = refusal(c.call());
        EXPECT_EQ(e.code, 400);
        EXPECT_EQ(e.message, c.message);
        // A refused sign-up or sign-in leaves no half-set login behind.
        EXPECT_TRUE(other->uid().empty());
    }
    // With this switch the emulator tells an unknown address from a wrong password; without it
    // both gave the same message above.
    cloud.emu().faults.legacyAuthErrors = true;
    EXPECT_EQ(refusal(other->signIn("nobody@example.org", "secret1")).message, "EMAIL_NOT_FOUND");
    EXPECT_EQ(refusal(other->signIn("fenja@example.org", "wrong!")).message, "INVALID_PASSWORD");
    // Together with the wrong password in the cases and the one just above, this makes seven for
    // this address. After that even the right password is refused.
    for (int i = 0; i < 5; ++i) refusal(other->signIn("fenja@example.org", "wrong!"));
    // Only the start of the message is compared; whatever text follows it is left open.
    EXPECT_EQ(refusal(other->signIn("fenja@example.org", "secret1")).message.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u);

    // Nothing secret reaches the request log.
    for (const auto& e : cloud.emu().log()) {
        // The whole entry is searched as text, so a secret would be found in the path, the query
        // or the body alike.
        const std::string s = e.dump();
        EXPECT_EQ(s.find("secret1"), std::string::npos) << s;
        EXPECT_EQ(s.find("test-api-key"), std::string::npos) << s;
    }
}

TEST(CloudIdentity, ResetMailAndAccountDeletion) {
    LocalCloud cloud;
    auto rest = cloud.signedIn("gina@example.org");
    run(rest->sendPasswordReset("  gina@example.org \t"));
    ASSERT_EQ(cloud.emu().resetMails().size(), 1u);
    // Blanks and tabs around the address are removed before it is sent.
    EXPECT_EQ(cloud.emu().resetMails()[0], "gina@example.org");

    // Makes the sign-in 600 s old. Deleting an account asks for a recent one, so the first try is
    // refused, and signing in again clears the way.
    cloud.emu().ageSignIns(600);
    const auto old = refusal(rest->deleteAccount());
    EXPECT_EQ(old.message, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN");
    run(rest->signIn("gina@example.org", "secret1"));
    run(rest->deleteAccount());
    EXPECT_TRUE(rest->idToken().has_value());  // kept until the caller signs out
    // A client that never held a token is used, so the refusal shows that the account itself is
    // gone.
    EXPECT_EQ(refusal(cloud.client()->signIn("gina@example.org", "secret1")).message, "INVALID_LOGIN_CREDENTIALS");
}

// ---------------------------------------------------------------------------
// Transport

TEST(CloudTransport, NoAnswerGivesCodeZeroWithoutTheUrl) {
    LocalCloud cloud;
    // Nothing listens on this port, so the request fails before any server answers. The API key is
    // a striking text so that a search of the message is sure to recognise it.
    CloudSettings s = CloudSettings::forEmulator("http://127.0.0.1:" + std::to_string(closedPort()), "very-secret-key", "demo-test");
    FirebaseRest rest(s);
    const auto e = refusal(rest.signIn("h@example.org", "secret1"));
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message.rfind("Keine Verbindung: ", 0), 0u) << e.message;
    EXPECT_EQ(e.message.find("very-secret-key"), std::string::npos);
    // The name of the parameter must be missing too: it would show that part of the request
    // address got into the message.
    EXPECT_EQ(e.message.find("key="), std::string::npos);
    EXPECT_EQ(e.message.find("secret1"), std::string::npos);

    // A server that drops the connection.
    auto signedIn = cloud.signedIn("h@example.org");
    // Set only after the sign-in, which needs a working connection.
    cloud.emu().faults.refuse = true;
    const auto dropped = refusal(signedIn->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(dropped.code, 0);
    EXPECT_EQ(dropped.message.rfind("Keine Verbindung: ", 0), 0u) << dropped.message;
}

TEST(CloudTransport, HangingServerRunsIntoTheTimeLimit) {
    LocalCloud cloud;
    cloud.emu().faults.rules = false;
    auto rest = cloud.signedIn("ida@example.org");
    // Short enough that the hanging read ends quickly, yet above the 50 ms delay that must still
    // get through below.
    rest->setLimits({200, 300, 300, 300});
    emulator::Fault hang;
    hang.path = "/dogs/";
    hang.hang = true;
    cloud.emu().faults.slow = {hang};
    const auto e = refusal(rest->getDoc("kennels/k1/dogs/d1"));
    // The same code 0 as for a lost connection; the message is what sets a time limit apart.
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message, "Zeitueberschreitung");

    // A slow answer within the limits arrives.
    hang.hang = false;
    hang.delayMs = 50;
    cloud.emu().faults.slow = {hang};
    // The document does not exist, so a proper answer gives an empty result; running into the
    // limit would throw instead.
    EXPECT_FALSE(run(rest->getDoc("kennels/k1/dogs/d1")).has_value());
}

TEST(CloudTransport, HtmlErrorPagesGiveTheStatusAsMessage) {
    LocalCloud cloud;
    cloud.emu().faults.rules = false;
    auto rest = cloud.signedIn("jo@example.org");
    emulator::Fault page;
    // No path is set, so this one fault answers the store, the identity service and the function
    // call alike.
    page.status = 500;
    page.body = "<html><body>Internal error</body></html>";
    page.contentType = "text/html";
    cloud.emu().faults.fixed = {page};

    const auto store = refusal(rest->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(store.code, 500);
    // The page is not JSON and offers neither message nor status, so the client builds the message
    // from the HTTP code. The identity calls below use the bare number instead.
    EXPECT_EQ(store.message, "Status 500");
    EXPECT_EQ(store.status, "");
    const auto identity = refusal(rest->signIn("jo@example.org", "secret1"));
    EXPECT_EQ(identity.code, 500);
    EXPECT_EQ(identity.message, "500");

    // Functions: status and body come back unchecked.
    const auto fn = run(rest->callFunction(rest->functionUrl("getDpa"), Json::object()));
    // A function call does not throw on an error status; the caller must look at it. The body is
    // empty because the page cannot be read as JSON.
    EXPECT_EQ(fn.status, 500);
    EXPECT_FALSE(fn.body.has_value());
}

TEST_F(CloudClient, CreateOnlyAndCommitPreconditions) {
    // A create never replaces what is there.
    const auto first = run(rest->createDoc("kennels/k1/members/u1", Json::parse(R"({"name":"Ida"})")));
    // Creating answers with the update time of the new document, ready to be the precondition of a
    // later write.
    EXPECT_EQ(first, cloud.emu().updateTime("kennels/k1/members/u1"));
    const auto taken = refusal(rest->createDoc("kennels/k1/members/u1", Json::parse(R"({"name":"Ole"})")));
    EXPECT_EQ(taken.status, "ALREADY_EXISTS");
    EXPECT_EQ((*cloud.emu().doc("kennels/k1/members/u1"))["name"], "Ida");
    EXPECT_EQ(requests(cloud).back()["rawQuery"], "currentDocument.exists=false");

    // Each write of a batch carries its own precondition; one refused, none applied.
    const std::string seen = *cloud.emu().updateTime("kennels/k1/members/u1");
    run(rest->setDoc("kennels/k1/members/u1", Json::parse(R"({"name":"Ida B."})")));
    // Writes single fields and insists that the document is there; no test step creates n2, so
    // this write cannot succeed.
    CommitWrite missing{Json::parse(R"({"a":2})"), "kennels/k1/notes/n2"};
    missing.fieldsOnly = true;
    missing.mustExist = true;
    struct Case { const char* what; std::vector<CommitWrite> batch; int code; const char* status; };
    // In the braces of a write, the third value is the expected update time and the fourth is
    // mustNotExist; an empty third means no time is compared. Each batch begins with a write to n1
    // that would succeed alone, so n1 staying absent shows that nothing was applied.
    const Case cases[] = {
        {"stale version", {{Json::parse(R"({"a":1})"), "kennels/k1/notes/n1"}, {Json::parse(R"({"name":"X"})"), "kennels/k1/members/u1", seen}},
         400, "FAILED_PRECONDITION"},
        {"exists already", {{Json::parse(R"({"a":1})"), "kennels/k1/notes/n1"}, {Json::parse(R"({"name":"X"})"), "kennels/k1/members/u1", {}, true}},
         409, "ALREADY_EXISTS"},
        {"fields of a missing document", {{Json::parse(R"({"a":1})"), "kennels/k1/notes/n1"}, missing}, 404, "NOT_FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RestException e = refusal(rest->commit(c.batch));
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.status, c.status);
        EXPECT_FALSE(cloud.emu().doc("kennels/k1/notes/n1").has_value());
        EXPECT_FALSE(cloud.emu().doc("kennels/k1/notes/n2").has_value());
        EXPECT_EQ((*cloud.emu().doc("kennels/k1/members/u1"))["name"], "Ida B.");
    }
    // Alone, the same: fields that must find their document make none; found, they go in.
    const RestException gone = refusal(rest->patchDoc("kennels/k1/notes/n2", Json::parse(R"({"a":2})"), std::nullopt, true));
    EXPECT_EQ(gone.code, 404);
    EXPECT_EQ(gone.status, "NOT_FOUND");
    // The second parameter is what prevents a new document: a patch without it creates what is
    // missing, as the equipment patch in the lost-answer test does.
    EXPECT_EQ(requests(cloud).back()["rawQuery"], "updateMask.fieldPaths=a&currentDocument.exists=true");
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/notes/n2").has_value());
    run(rest->patchDoc("kennels/k1/members/u1", Json::parse(R"({"name":"Ida B"})"), std::nullopt, true));
    EXPECT_EQ((*cloud.emu().doc("kennels/k1/members/u1"))["name"], "Ida B");
    const std::string now = *cloud.emu().updateTime("kennels/k1/members/u1");
    // Both preconditions hold at last: the time was just read, and n1 was never created because
    // each batch above was refused whole.
    run(rest->commit({{Json::parse(R"({"name":"Ida C."})"), "kennels/k1/members/u1", now}, {Json::parse(R"({"a":1})"), "kennels/k1/notes/n1", {}, true}}));
    EXPECT_EQ((*cloud.emu().doc("kennels/k1/members/u1"))["name"], "Ida C.");
    EXPECT_TRUE(cloud.emu().doc("kennels/k1/notes/n1").has_value());
}
