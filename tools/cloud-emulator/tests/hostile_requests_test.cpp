// Requests the emulator must survive: foreign bytes, deep JSON, bad document
// names, browser requests to its control interface, throwing handlers.
#include "emulator_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Sends malformed, oversized or unwelcome requests to an emulator and checks that each gets a
// definite refusal, changes no stored data and leaves the server answering. Raw requests are put
// together byte by byte here, so foreign bytes reach the server unaltered, with a Content-Length
// taken from the real body. The fixture supplies a kennel, an admin and a ready Authorization
// line; one test runs a bare HttpServer with its own handler instead. Another turns the direction
// round and feeds broken answers to the REST client.
QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {}, const QByteArray& headers = {}) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The brackets balance, so deepArray(3) is "[[[]]]": valid JSON that can only be refused for its
// depth.
QByteArray deepArray(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Ends in a slash so that document paths can be appended; the commit requests chop it off to get
// "documents:commit".
const QByteArray kDocs = "/v1/projects/demo-test/databases/(default)/documents/";

struct Hostile : ::testing::Test {
    LocalCloud cloud;
    std::unique_ptr<FirebaseRest> admin;
    QByteArray bearer;

    // The uid and the token exist only after sign-in, so that comes first. The bearer line carries
    // its own CRLF because request() inserts extra headers as they are.
    Hostile() {
        admin = cloud.signedIn("admin@example.org");
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/k1/members/" + admin->uid(), Json{{"role", "admin"}, {"active", true}, {"perms", Json::array()}});
        bearer = "Authorization: Bearer " + QByteArray::fromStdString(*admin->idToken()) + "\r\n";
    }
    // The server still answers an ordinary request.
    void stillServes() {
        EXPECT_EQ(cloud.send(request("GET", "/update.json")).status, 200);
        // Dumping the log would throw if an earlier request had left something in it that cannot
        // be written out as JSON.
        EXPECT_NO_THROW((void)cloud.emu().log().dump());
    }
};

}  // namespace

TEST_F(Hostile, ForeignBytesDeepBodiesAndHugeBodiesAreRefusedAndTheServerGoesOn) {
    struct Case { const char* what; QByteArray raw; int status; };
    // The last two rows are written by hand because request() always adds a true Content-Length.
    // The one past the cap announces 999999999 bytes and sends none, so the 413 has to come from
    // the head alone.
    const Case cases[] = {
        {"\\xff in the query", request("GET", "/update.json?x=\xff"), 400},
        {"encoded \\xff in the query", request("GET", "/update.json?x=%FF"), 400},
        {"encoded \\xff in a query name", request("GET", "/update.json?%FF=1"), 400},
        {"\\xff in the path", request("GET", "/update.json\xff"), 400},
        {"\\xff in the method", request("G\xff" "T", "/update.json"), 400},
        {"lower-case method", request("get", "/update.json"), 400},
        {"unauthenticated 100,000-deep body", request("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test-api-key", deepArray(100000)), 400},
        {"authenticated 100,000-deep commit", request("POST", kDocs.chopped(1) + ":commit", "{\"writes\":" + deepArray(100000) + "}", bearer), 400},
        {"100,000-deep document", request("PATCH", kDocs + "kennels/k1/dogs/d1", "{\"fields\":" + QByteArray(100000, '[') + "}", bearer), 400},
        {"body past the cap", "POST /update.json HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", 413},
        {"chunked body", "POST /update.json HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cloud.send(c.raw).status, c.status);
        // Checked after each case, so the trace names the request that broke the server.
        stillServes();
    }
    // The target of the deep PATCH: a refused body must not leave a partial or empty document.
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/dogs/d1").has_value());
}

TEST_F(Hostile, DocumentNamesThatAreNoIdsAreInvalidArguments) {
    // The names cover plain and percent-encoded dots, a control character and encoded slashes.
    // Decoded and resolved as a path, the third would lead from tasks/x up two levels to
    // kennels/k1/members/u1.
    const QByteArray names[] = {"kennels/k1/tasks/..", "kennels/k1/tasks/%2E%2E", "kennels/k1/tasks/x%2F..%2F..%2Fmembers%2Fu1",
                                "kennels/k1/tasks/a%01", "kennels/k1/tasks/."};
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        auto a = cloud.send(request("PATCH", kDocs + name, R"({"fields":{"title":{"stringValue":"x"}}})", bearer));
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(Json::parse(a.body.toStdString())["error"]["status"], "INVALID_ARGUMENT");
        // Reading must refuse the name as well, rather than report a document that does not exist.
        EXPECT_EQ(cloud.send(request("GET", kDocs + name, {}, bearer)).status, 400);
    }
    // Names inside a commit body are resource names, without the "/v1/" that kDocs has as a URL
    // path.
    const std::string root = "projects/demo-test/databases/(default)/documents/";
    // The valid write stands first, so a server that applied writes one by one would leave
    // tasks/ok behind before it reached the bad name.
    Json commit = {{"writes", Json::array({Json{{"update", {{"name", root + "kennels/k1/tasks/ok"}, {"fields", Json::object()}}}},
                                           Json{{"update", {{"name", root + "kennels/k1/tasks/.."}, {"fields", Json::object()}}}}})}};
    auto a = cloud.send(request("POST", kDocs.chopped(1) + ":commit", QByteArray::fromStdString(commit.dump()), bearer));
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(Json::parse(a.body.toStdString())["error"]["status"], "INVALID_ARGUMENT");
    // Nothing of the batch, and the kennel document is as it was.
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/tasks/ok").has_value());
    EXPECT_EQ(cloud.emu().docs("kennels/k1/tasks").size(), 0u);
    // Resolved as a path, kennels/k1/tasks/.. is the kennel itself, and the batch carried empty
    // fields for it; the name shows that it was not overwritten.
    EXPECT_EQ((*cloud.emu().doc("kennels/k1"))["name"], "Nordlicht");
}

TEST_F(Hostile, ControlInterfaceWantsTheTokenAndNoBrowser) {
    // With an empty token the refusals below would prove nothing about the token check.
    ASSERT_FALSE(cloud.controlToken().empty());
    EXPECT_EQ(cloud.control("POST", "faults", R"({"quota":true})", false).status, 403);
    EXPECT_EQ(cloud.control("POST", "faults", R"({"quota":true})", false, "X-Emulator-Token: wrong\r\n").status, 403);
    // A "simple" cross-origin POST from a web page carries an Origin header.
    EXPECT_EQ(cloud.control("POST", "reset", {}, true, "Origin: https://example.org\r\n").status, 403);
    // Browsers send "null" for pages with an opaque origin, so the header's presence has to count,
    // not its value.
    EXPECT_EQ(cloud.control("POST", "reset", {}, true, "Origin: null\r\n").status, 403);
    // A 403 must come before any effect: neither the quota fault nor the reset may have happened.
    EXPECT_FALSE(cloud.emu().faults.quota);
    EXPECT_TRUE(cloud.emu().doc("kennels/k1").has_value());
    // The same body as in the first refusal, so that one was not about its content.
    EXPECT_EQ(cloud.control("POST", "faults", R"({"quota":true})").status, 200);
    EXPECT_TRUE(cloud.emu().faults.quota);
}

TEST_F(Hostile, RequestLogMasksSecretsWherever) {
    // Drops whatever the fixture's setup logged, so the size check and log()[0] below refer to
    // this one request.
    cloud.emu().clearLog();
    // Secrets sit at the top level, in a nested object and in a list inside it, so masking has to
    // go through the whole body.
    const QByteArray body = R"({"email":"a@example.org","password":"pw1","nested":{"idToken":"t1","list":[{"refresh_token":"r1"}]},"apiKey":"k9"})";
    cloud.send(request("POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=test-api-key&access_token=tok9x&x=1", body));
    ASSERT_EQ(cloud.emu().log().size(), 1u);
    const std::string logged = cloud.emu().log().dump();
    for (const char* secret : {"test-api-key", "pw1", "t1", "r1", "k9", "tok9x"}) EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    // The email stays readable, which shows that single values are masked and the body is not
    // simply dropped.
    EXPECT_NE(logged.find("a@example.org"), std::string::npos);
    EXPECT_EQ(cloud.emu().log()[0]["rawQuery"], "key=***&access_token=***&x=1");
}

TEST(HttpServerFaults, AThrowingHandlerAnswers500AndTheServerGoesOn) {
    emulator::HttpServer server([](const emulator::HttpRequest& r) {
        if (r.path == "/boom") throw std::runtime_error("handler fault");
        // An int is no std::exception, so a handler guard that catches only that type would let
        // this one through.
        if (r.path == "/odd") throw 42;
        emulator::HttpResponse ok;
        ok.body = "{}";
        return ok;
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(rawHttp(server.port(), request("GET", "/boom")).status, 500);
    EXPECT_EQ(rawHttp(server.port(), request("GET", "/odd")).status, 500);
    // Comes last on purpose: the same server must still answer after both throws.
    EXPECT_EQ(rawHttp(server.port(), request("GET", "/fine")).status, 200);
}

TEST_F(Hostile, DeeplyNestedServerAnswersAreUnreadableNotFatal) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepError = R"({"error":{"code":403,"message":"x","details":)" + deep + "}}";
    // Each entry gives a method, a piece of the path, a status and the raw body to answer with.
    cloud.emu().faults.fixed = {{"GET", "/dogs/d1", 200, deep}, {"GET", "/dogs/d2", 403, deepError}, {"GET", "/tasks", 200, deep},
                                {"POST", ":runQuery", 200, "{" + deep}};
    const auto unreadable = refusal(admin->getDoc("kennels/k1/dogs/d1"));
    EXPECT_EQ(unreadable.message, "Antwort des Servers nicht lesbar.");
    const auto denied = refusal(admin->getDoc("kennels/k1/dogs/d2"));
    // The code survives because it comes from the HTTP status; the message "x" is lost with the
    // unreadable body, so the text falls back to "Status 403".
    EXPECT_EQ(denied.code, 403);
    EXPECT_EQ(denied.message, "Status 403");
    // Never an empty list, which a pull would apply as "everything deleted".
    EXPECT_EQ(refusal(admin->listDocs("kennels/k1/tasks")).message, "Antwort des Servers nicht lesbar.");
    EXPECT_EQ(refusal(admin->queryEquals("kennels/k1", "dogs", "name", "Luna")).message, "Antwort des Servers nicht lesbar.");
    // A typed value nested past the limit in a readable answer reads as none.
    std::string typed = R"({"nullValue":null})";
    // Each round adds two objects and an array, so 300 rounds around the innermost object give 901
    // levels.
    for (int i = 0; i < 300; ++i) typed = R"({"arrayValue":{"values":[)" + typed + "]}}";
    EXPECT_NO_THROW((void)decodeValue(Json::parse(typed)));
}

// The first half has to run before enableTls(), since it needs a port without a certificate.
TEST_F(Hostile, TlsHandshakeWithoutCertificateIsDropped) {
    // A TLS record header on a port that has no certificate: closed, nothing answered.
    EXPECT_EQ(cloud.send(QByteArray::fromHex("160301002a0100002603")).status, 0);
    stillServes();
    // With a certificate, plain requests on the same port stay plain; the forecast wants TLS.
    cloud.enableTls();
    stillServes();
    EXPECT_EQ(cloud.send(request("GET", "/weatherapi/locationforecast/2.0/complete?lat=1&lon=2")).status, 403);
}
