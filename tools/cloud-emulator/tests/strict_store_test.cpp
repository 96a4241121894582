// The emulator refuses what the real document store refuses, with its error
// body, so a client fault of that kind shows in the tests; and the client sends
// nothing the store would refuse.
#include "emulator_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Builds the request as raw text, so that paths and bodies can be malformed at will. The headers
// must be empty or end in a line break, because Content-Length follows them directly.
QByteArray strictRequest(const QByteArray& method, const QByteArray& target, const QByteArray& body, const QByteArray& headers) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Without a trailing slash, so that ":commit" can follow directly. kRoot below is the form that
// names take inside a body: no "/v1/", but a slash at its end.
const QByteArray kStrictDocs = "/v1/projects/demo-test/databases/(default)/documents";
const std::string kRoot = "projects/demo-test/databases/(default)/documents/";

QByteArray dump(const Json& j) { return QByteArray::fromStdString(j.dump()); }

Json stringField(const std::string& text) { return Json{{"stringValue", text}}; }

// Wraps a single write as the body of a commit; the cases vary the write inside.
Json commitOf(Json write) { return Json{{"writes", Json::array({std::move(write)})}}; }

// The path is relative to the database root, and the fields must already be typed values such as
// those from stringField(), since nothing is converted here.
Json update(const std::string& path, Json fields) { return Json{{"update", {{"name", kRoot + path}, {"fields", std::move(fields)}}}}; }

// Sends hand-made requests through send() and the client's own through rest, both signed in as the
// same user. The tests judge the answer, the stored documents and the emulator's log together.
struct StrictStore : ::testing::Test {
    LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    QByteArray bearer;

    StrictStore() {
        // With the rules off, a refusal can only come from the form of a request. This user has no
        // member document that could grant it anything.
        cloud.emu().faults.rules = false;
        rest = cloud.signedIn("anna@example.org");
        // Ends in a line break, as strictRequest() puts the next header right behind it.
        bearer = "Authorization: Bearer " + QByteArray::fromStdString(*rest->idToken()) + "\r\n";
        cloud.emu().seed("kennels/k1/dogs/d1", Json{{"name", "Luna"}});
        // Comes last, so the log holds nothing from the set-up: one test expects every entry to be
        // a 400, another expects none at all.
        cloud.emu().clearLog();
    }
    LocalCloud::Answer send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {}) {
        return cloud.send(strictRequest(method, target, body, bearer));
    }
};

// The store's error body: {"error": {"code", "message", "status"}}.
void expectInvalidArgument(const LocalCloud::Answer& a) {
    EXPECT_EQ(a.status, 400);
    // The last argument turns exceptions off, so a body that is not JSON becomes a discarded
    // value, which the next check reports along with the text.
    const Json body = Json::parse(a.body.toStdString(), nullptr, false);
    // ASSERT leaves only this helper, so a loop that calls it goes on to its next case.
    ASSERT_TRUE(body.is_object()) << a.body.toStdString();
    EXPECT_EQ(body["error"]["code"], 400);
    EXPECT_EQ(body["error"]["status"], "INVALID_ARGUMENT");
    EXPECT_FALSE(body["error"]["message"].get<std::string>().empty());
}

}  // namespace

TEST_F(StrictStore, RefusesWhatTheStoreRefusesAndChangesNothing) {
    // Over the limit of 1 MiB, which is 1,048,576 bytes, by the text alone.
    const std::string big(1'200'000, 'x');
    // An array whose only value is another array, in typed form. deepNested puts the same thing
    // inside a map, so a check of the top-level fields alone would miss it.
    Json nested = Json{{"arrayValue", {{"values", Json::array({Json{{"arrayValue", {{"values", Json::array({stringField("a")})}}}}})}}}};
    Json deepNested = Json{{"mapValue", {{"fields", {{"rows", nested}}}}}};
    struct Case { const char* what; QByteArray method, target; QByteArray body; };
    // Segments alternate between collection and document, so a document's path has an even number:
    // kennels/k1/dogs/d1 has four, while kennels/k1/dogs has three and names a collection. Faults
    // are tried in a commit as well as in a PATCH where both can carry them, since the path or
    // document arrives in another place there.
    const Case cases[] = {
        {"empty kennel id", "GET", kStrictDocs + "/kennels//members/u1", {}},
        {"empty segment in a write", "PATCH", kStrictDocs + "/kennels/k1/dogs//d1", dump({{"fields", Json::object()}})},
        {"trailing slash", "GET", kStrictDocs + "/kennels/k1/dogs/d1/", {}},
        {"odd number of segments for a write", "PATCH", kStrictDocs + "/kennels/k1/dogs", dump({{"fields", Json::object()}})},
        {"odd number of segments in a commit", "POST", kStrictDocs + ":commit", dump(commitOf(update("kennels/k1/dogs", Json::object())))},
        {"empty segment in a commit", "POST", kStrictDocs + ":commit", dump(commitOf(update("kennels//dogs/d1", Json::object())))},
        {"unknown member of a document", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1", dump({{"fields", Json::object()}, {"mask", 1}})},
        {"unknown value kind", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1", dump({{"fields", {{"name", {{"textValue", "Mia"}}}}}})},
        {"two kinds in one value", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1",
         dump({{"fields", {{"name", {{"stringValue", "Mia"}, {"nullValue", nullptr}}}}}})},
        {"value of the wrong type", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1", dump({{"fields", {{"level", {{"integerValue", "zwei"}}}}}})},
        {"unknown member of a map value", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1",
         dump({{"fields", {{"m", {{"mapValue", {{"fields", Json::object()}, {"extra", 1}}}}}}}})},
        {"unknown member of a commit", "POST", kStrictDocs + ":commit", dump({{"writes", Json::array()}, {"atomic", true}})},
        {"unknown member of a write", "POST", kStrictDocs + ":commit", dump([] {
             // Starts from a well-formed write and adds one member, so that member is all there is
             // to refuse. The precondition case below works the same way.
             Json w = update("kennels/k1/dogs/d1", Json::object());
             w["merge"] = true;
             return commitOf(w);
         }())},
        {"unknown member of a precondition", "POST", kStrictDocs + ":commit", dump([] {
             Json w = update("kennels/k1/dogs/d1", Json::object());
             w["currentDocument"] = {{"missing", true}};
             return commitOf(w);
         }())},
        {"unknown member of a query", "POST", kStrictDocs + "/kennels/k1:runQuery",
         dump({{"structuredQuery", {{"from", Json::array({Json{{"collectionId", "dogs"}}})}, {"filter", Json::object()}}}})},
        {"bare mask path with a hyphen and a space", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=Box%20A-1",
         dump({{"fields", {{"Box A-1", stringField("x")}}}})},
        {"bare mask path starting with a digit", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=1st",
         dump({{"fields", {{"1st", stringField("x")}}}})},
        {"bare mask path with a slash", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=a%2Fb", dump({{"fields", Json::object()}})},
        {"unclosed back-quote", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=%60Box", dump({{"fields", Json::object()}})},
        {"bare path in a commit mask", "POST", kStrictDocs + ":commit", dump([] {
             // Here the mask stands in the body and not in the query string, so nothing is
             // percent-encoded; the hyphen alone calls for quotes.
             Json w = update("kennels/k1/dogs/d1", {{"a-b", stringField("x")}});
             w["updateMask"] = {{"fieldPaths", Json::array({"a-b"})}};
             return commitOf(w);
         }())},
        {"bare path in a query filter", "POST", kStrictDocs + "/kennels/k1:runQuery",
         dump({{"structuredQuery",
                {{"from", Json::array({Json{{"collectionId", "dogs"}}})},
                 {"where", {{"fieldFilter", {{"field", {{"fieldPath", "pen name"}}}, {"op", "EQUAL"}, {"value", stringField("x")}}}}}}}})},
        {"array directly inside an array", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1", dump({{"fields", {{"rows", nested}}}})},
        {"array inside an array inside a map", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1", dump({{"fields", {{"m", deepNested}}}})},
        {"array inside an array in a commit", "POST", kStrictDocs + ":commit", dump(commitOf(update("kennels/k1/dogs/d1", {{"rows", nested}})))},
        {"document over 1 MiB", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1", dump({{"fields", {{"notes", stringField(big)}}}})},
        {"document over 1 MiB in a commit", "POST", kStrictDocs + ":commit", dump(commitOf(update("kennels/k1/dogs/d1", {{"notes", stringField(big)}})))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectInvalidArgument(send(c.method, c.target, c.body));
        // Compared after each case, so the trace names the one that changed the document.
        EXPECT_EQ(cloud.emu().doc("kennels/k1/dogs/d1"), Json({{"name", "Luna"}}));
    }
    // Only the seeded dog is left, so no refused request has created a document at some other path
    // either.
    EXPECT_EQ(cloud.emu().docs("kennels/").size(), 1u);
    // Every refusal is in the log with its status.
    for (const auto& e : cloud.emu().log()) EXPECT_EQ(e["status"], 400) << e.dump();
}

TEST_F(StrictStore, AcceptsTheWellFormedNeighboursOfEachRefusal) {
    // Leaves 8,576 bytes below 1,048,576 for the document's name, the field name and other
    // overhead.
    const std::string almost(1'040'000, 'x');
    // The allowed counterpart of the nested array: a map stands between the outer array and the
    // inner one.
    Json listOfMaps = Json{{"arrayValue", {{"values", Json::array({Json{{"mapValue", {{"fields", {{"row", Json{{"arrayValue", Json::object()}}}}}}}}})}}}};
    struct Case { const char* what; QByteArray method, target; QByteArray body; };
    // In the queries %60 is a back-quote, %5C a backslash and %20 a space. Inside a quoted path a
    // backslash escapes a back-quote or another backslash, so the second case names the field a,
    // back-quote, b, backslash, c.
    const Case cases[] = {
        {"quoted mask path with a hyphen and a space", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=%60Box%20A-1%60",
         dump({{"fields", {{"Box A-1", stringField("x")}}}})},
        {"quoted back-quote and backslash", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=%60a%5C%60b%5C%5Cc%60",
         dump({{"fields", {{"a`b\\c", stringField("x")}}}})},
        {"plain nested path", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=goals.wg202503", dump({{"fields", {{"goals", {{"mapValue", {{"fields", {{"wg202503", {{"integerValue", "40"}}}}}}}}}}}})},
        {"array in a map in an array", "PATCH", kStrictDocs + "/kennels/k1/dogs/d1?updateMask.fieldPaths=rows", dump({{"fields", {{"rows", listOfMaps}}}})},
        {"document just under 1 MiB", "PATCH", kStrictDocs + "/kennels/k1/dogs/d2", dump({{"fields", {{"notes", stringField(almost)}}}})},
        {"commit with precondition and mask", "POST", kStrictDocs + ":commit", dump([] {
             // d3 is not stored yet, so the precondition holds. The mask carries plain
             // back-quotes, as a JSON body needs no percent-encoding.
             Json w = update("kennels/k1/dogs/d3", {{"Box A-1", stringField("x")}});
             w["updateMask"] = {{"fieldPaths", Json::array({"`Box A-1`"})}};
             w["currentDocument"] = {{"exists", false}};
             return commitOf(w);
         }())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = send(c.method, c.target, c.body);
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
    }
    const auto d1 = cloud.emu().doc("kennels/k1/dogs/d1");
    ASSERT_TRUE(d1);
    // Each patch of d1 above has a mask, and fields outside a mask stay as they are; without one,
    // a PATCH would replace the document and the name would be gone.
    EXPECT_EQ((*d1)["name"], "Luna");
    EXPECT_EQ((*d1)["Box A-1"], "x");
    EXPECT_EQ((*d1)["a`b\\c"], "x");
    // Sent as the text "40" inside integerValue, the way the typed form writes integers, and
    // stored as a number. The dotted path reached into the map.
    EXPECT_EQ((*d1)["goals"]["wg202503"], 40);
    EXPECT_EQ(cloud.emu().doc("kennels/k1/dogs/d3"), Json({{"Box A-1", "x"}}));
}

TEST_F(StrictStore, TheClientQuotesMaskPathsThatNeedItAndReadsThemBackEqual) {
    // Keys as users make them: pen names, goal keys, anything with dots or quotes.
    Json fields = Json::object();
    // Each key needs quotes for a reason of its own: space and hyphen here, then a leading digit,
    // a dot, and a back-quote with a backslash. Unquoted, a.b would mean the field b inside a map
    // a. The last key needs none and must go bare.
    fields["Box A-1"] = "Luna";
    fields["2. Reihe"] = Json::array({"a", "b"});
    fields["a.b"] = 1;
    fields["back`tick\\"] = true;
    fields["plain_name2"] = 2.5;
    run(rest->patchDoc("kennels/k1/pens/p1", fields));
    // The last entry is the patch as long as nothing else has been sent, so it is taken before
    // getDoc.
    const auto& sent = cloud.emu().log().back();
    EXPECT_EQ(sent["status"], 200);
    // The paths stand in the order in which the keys were added above; moving a key there changes
    // this text.
    EXPECT_EQ(sent["rawQuery"],
              "updateMask.fieldPaths=%60Box%20A-1%60&updateMask.fieldPaths=%602.%20Reihe%60&updateMask.fieldPaths=%60a.b%60"
              "&updateMask.fieldPaths=%60back%5C%60tick%5C%5C%60&updateMask.fieldPaths=plain_name2");
    const auto back = run(rest->getDoc("kennels/k1/pens/p1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fields);

    // A second patch of one quoted key changes that key only.
    run(rest->patchDoc("kennels/k1/pens/p1", Json{{"Box A-1", "Mia"}}));
    Json expected = fields;
    // The other four keys must survive, so the quoted path has to act as a mask for this one key
    // and not as a replacement of the document.
    expected["Box A-1"] = "Mia";
    EXPECT_EQ(run(rest->getDoc("kennels/k1/pens/p1")), expected);
}

TEST_F(StrictStore, TheClientRefusesAWriteOver1MiBBeforeSending) {
    Json doc = Json::object();
    doc["name"] = "Luna";
    doc["notes"] = std::string(1'258'291, 'x');  // 1.2 MiB
    // These wrappers give the four calls one common type for the table. A coroutine lambda reads
    // its captures through the lambda object, so that object must outlive the call; here the
    // copies held in cases do.
    auto viaSet = [&]() -> QCoro::Task<> { co_await rest->setDoc("kennels/k1/dogs/d9", doc); };
    auto viaPatch = [&]() -> QCoro::Task<> { co_await rest->patchDoc("kennels/k1/dogs/d9", doc); };
    auto viaCreate = [&]() -> QCoro::Task<> { co_await rest->createDoc("kennels/k1/dogs/d9", doc); };
    auto viaCommit = [&]() -> QCoro::Task<> {
        CommitWrite w;
        w.data = doc;
        w.path = "kennels/k1/dogs/d9";
        // Built inside the coroutine because commit() takes the list by move, so each call has its
        // own.
        std::vector<CommitWrite> writes{w};
        co_await rest->commit(std::move(writes));
    };
    struct Case { const char* what; std::function<QCoro::Task<>()> write; };
    std::vector<Case> cases;
    cases.push_back({"setDoc", viaSet});
    cases.push_back({"patchDoc", viaPatch});
    cases.push_back({"createDoc", viaCreate});
    cases.push_back({"commit", viaCommit});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = refusal(c.write());
        EXPECT_EQ(e.code, 400);
        EXPECT_EQ(e.status, "INVALID_ARGUMENT");
        // The same text for all four ways of writing. It names the document by its last segment
        // and gives the size with a decimal comma: 1,258,291 / 1,048,576 is about 1.2.
        EXPECT_EQ(e.message, "Dokument zu gro\u00DF: \u201Ed9\u201C hat 1,2 MiB, in der Cloud ist h\u00F6chstens 1 MiB m\u00F6glich. "
                             "Die \u00C4nderung bleibt unter \u201ENicht \u00FCbernommene \u00C4nderungen\u201C auf diesem Ger\u00E4t gesichert.");
    }
    // An empty log is the proof that the client refused by itself; had the emulator done so, the
    // requests would be listed.
    EXPECT_TRUE(cloud.emu().log().empty());
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/dogs/d9"));

    // The client's count agrees with the store's: what it sends just under the limit is taken.
    doc["notes"] = std::string(1'048'000, 'x');
    run(rest->setDoc("kennels/k1/dogs/d9", doc));
    EXPECT_TRUE(cloud.emu().doc("kennels/k1/dogs/d9"));
}

TEST_F(StrictStore, ErrorBodiesThatAreListsGiveTheirMessage) {
    // Gives the query a fixed answer, as the point is how the client reads an error and not how
    // one comes about.
    emulator::Fault list;
    list.path = ":runQuery";
    list.status = 400;
    // runQuery answers with a list of results, so its error comes inside a list too. The client
    // has to look into the first element, or message and status would be lost.
    list.body = R"([{"error":{"code":400,"message":"no matching index found","status":"FAILED_PRECONDITION"}}])";
    cloud.emu().faults.fixed = {list};
    const auto e = refusal(rest->queryEquals("kennels/k1", "dogs", "name", "Luna"));
    EXPECT_EQ(e.code, 400);
    EXPECT_EQ(e.message, "no matching index found");
    EXPECT_EQ(e.status, "FAILED_PRECONDITION");

    struct Case { const char* what; const char* body; const char* message; const char* status; };
    // Without an error object in the body, the message falls back to the HTTP code, "Status 409",
    // and the status stays empty. The list of texts has a first element that is no object, which
    // must not throw.
    const Case cases[] = {
        {"object", R"({"error":{"message":"m","status":"ABORTED"}})", "m", "ABORTED"},
        {"list", R"([{"error":{"message":"m","status":"ABORTED"}}])", "m", "ABORTED"},
        {"empty list", "[]", "Status 409", ""},
        {"list without error", R"([{"readTime":"2025-01-01T00:00:00Z"}])", "Status 409", ""},
        {"list of texts", R"(["m"])", "Status 409", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called directly with a parsed body, so no request or fault is needed for these shapes.
        const auto r = FirebaseRest::_err(409, Json::parse(c.body));
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.status, c.status);
    }
}
