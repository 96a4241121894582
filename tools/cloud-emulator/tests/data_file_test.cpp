// The emulator's data file: every acknowledged write survives a kill -9 of the
// program in the middle of commits and no commit lands in part; an earlier JSON
// data file is taken over once and kept; what was written is there after a
// restart; a file that is not the emulator's is refused and left as it is.
#include "core/numbers.h"
#include "emulator_fixture.h"
#include "emulator_util.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

const QByteArray kDocsRoot = "/v1/projects/demo/databases/(default)/documents";
const std::string kRoot = "projects/demo/databases/(default)/documents/";

QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body, const QByteArray& headers = {},
                   bool close = true) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (close ? "Connection: close\r\n" : "") + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray fileHead(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QByteArray kSqliteHead("SQLite format 3\0", 16);

// The program zelvori-cloud on a data file, started again after each kill.
struct CloudProgram {
    QString data, tokenFile;
    QProcess process;
    quint16 port = 0;
    QByteArray token;

    CloudProgram(const QString& dir) : data(dir + "/cloud.json"), tokenFile(dir + "/token") {}
    ~CloudProgram() { kill9(); }

    bool start() {
        port = 0;
        QFile::remove(tokenFile);
        process.start(QStringLiteral(ZELV_CLOUD_PROGRAM), {"--port", "0", "--data", data, "--api-key", "k", "--control-token-file", tokenFile});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && !out.contains("control token file") && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("http://127.0.0.1:");
        if (at < 0) return false;
        port = quint16(readInteger(out.mid(at + 17, out.indexOf('\n', at) - at - 17).toStdString()).value_or(0));
        token = fileBytes(tokenFile).trimmed();
        return port != 0;
    }
    void kill9() {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
    LocalCloud::Answer send(const QByteArray& method, const QByteArray& target, const Json& body, const QByteArray& headers = {}) const {
        return rawHttp(port, request(method, target, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), headers));
    }
    LocalCloud::Answer control(const QByteArray& method, const QByteArray& action, const Json& body = Json()) const {
        return send(method, "/__emulator/" + action, body, "X-Emulator-Token: " + token + "\r\n");
    }
};

Json parsed(const LocalCloud::Answer& a) { return Json::parse(a.body.toStdString(), nullptr, false); }

// Commit number `i`: three new team documents and the counter, all or none.
QByteArray commitBody(int i) {
    Json writes = Json::array();
    for (const char* part : {"a", "b", "c"}) {
        Json fields = Json::object();
        fields["n"] = Json{{"integerValue", std::to_string(i)}};
        fields["note"] = Json{{"stringValue", std::string(600, part[0])}};
        Json w = Json::object();
        w["update"] = Json{{"name", kRoot + "kennels/k1/teams/c" + std::to_string(i) + part}, {"fields", fields}};
        w["currentDocument"] = Json{{"exists", false}};
        writes.push_back(w);
    }
    Json counter = Json::object();
    counter["update"] = Json{{"name", kRoot + "kennels/k1/settings/last"}, {"fields", Json{{"n", Json{{"integerValue", std::to_string(i)}}}}}};
    writes.push_back(counter);
    return QByteArray::fromStdString(Json{{"writes", writes}}.dump());
}

int sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return -1;
        sent += n;
    }
    return 0;
}

// Sends commits first..first+count-1 pipelined on one connection, reads `acknowledge`
// answers and kills the program at once, the rest still in its hands. Returns the
// commits answered 200.
std::vector<int> commitsUntilKilled(CloudProgram& program, const QByteArray& idToken, int first, int count, int acknowledge) {
    std::vector<int> acked;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(program.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ADD_FAILURE() << "no connection";
        return acked;
    }
    QByteArray all;
    for (int i = first; i < first + count; ++i)
        all += request("POST", kDocsRoot + ":commit", commitBody(i), "Authorization: Bearer " + idToken + "\r\n", false);
    EXPECT_EQ(sendAll(fd, all), 0);
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (int(acked.size()) < acknowledge && t.elapsed() < 20000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[8192];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
        // Whole answers, in the order of their requests.
        for (;;) {
            const qsizetype head = got.indexOf("\r\n\r\n");
            if (head < 0) break;
            const qsizetype at = got.toLower().indexOf("content-length:");
            const qsizetype end = got.indexOf("\r\n", at);
            const qsizetype length = at < 0 || at > head ? 0 : got.mid(at + 15, end - at - 15).trimmed().toLongLong();
            if (got.size() < head + 4 + length) break;
            EXPECT_TRUE(got.startsWith("HTTP/1.1 200")) << got.left(head + 4 + length).toStdString();
            acked.push_back(first + int(acked.size()));
            got.remove(0, head + 4 + length);
        }
    }
    program.kill9();
    ::close(fd);
    return acked;
}

}  // namespace

TEST(DataFile, AKilledEmulatorKeepsEveryAcknowledgedCommitWholeAndNoneInPart) {
    QTemporaryDir dir;
    CloudProgram program(dir.path());
    ASSERT_TRUE(program.start()) << program.process.readAllStandardError().toStdString();
    auto signUp = program.send("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                               Json{{"email", "anna@example.org"}, {"password", "secret1"}, {"returnSecureToken", true}});
    ASSERT_EQ(signUp.status, 200) << signUp.body.toStdString();
    const Json session = parsed(signUp);
    const std::string uid = session.value("localId", ""), refresh = session.value("refreshToken", "");
    QByteArray idToken = QByteArray::fromStdString(session.value("idToken", ""));
    ASSERT_EQ(program.control("POST", "docs", Json{{"kennels/k1/members/" + uid, Json{{"role", "admin"}, {"active", true}}}}).status, 200);
    // The data file is the SQLite database itself.
    EXPECT_EQ(fileHead(program.data, 16), kSqliteHead);

    std::set<int> acked;
    int next = 0;
    for (const int acknowledge : {5, 17, 29}) {
        SCOPED_TRACE(acknowledge);
        const int count = 60;
        for (int i : commitsUntilKilled(program, idToken, next, count, acknowledge)) acked.insert(i);
        next += count;
        ASSERT_TRUE(program.start()) << program.process.readAllStandardError().toStdString();
        // The account and its refresh token came through too; id tokens do not survive a restart.
        const auto renewed = program.send("POST", "/securetoken.googleapis.com/v1/token?key=k",
                                          Json{{"grant_type", "refresh_token"}, {"refresh_token", refresh}});
        ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
        idToken = QByteArray::fromStdString(parsed(renewed).value("id_token", ""));

        const Json teams = parsed(program.control("GET", "docs?prefix=kennels/k1/teams/"));
        ASSERT_TRUE(teams.is_object());
        int highest = -1;
        for (int i = 0; i < next; ++i) {
            int parts = 0;
            for (const char* part : {"a", "b", "c"}) {
                const std::string path = "kennels/k1/teams/c" + std::to_string(i) + part;
                if (!teams.contains(path)) continue;
                ++parts;
                EXPECT_EQ(teams[path].value("n", -1), i) << path;
            }
            EXPECT_TRUE(parts == 0 || parts == 3) << "commit " << i << " landed in part: " << parts << " of 3";
            EXPECT_TRUE(!acked.count(i) || parts == 3) << "acknowledged commit " << i << " is missing";
            if (parts == 3) highest = std::max(highest, i);
        }
        // The counter was written in every commit: it names the last one that landed.
        const auto counter = program.control("GET", "doc?path=kennels/k1/settings/last");
        ASSERT_EQ(counter.status, 200);
        EXPECT_EQ(parsed(counter)["fields"].value("n", -2), highest);
        EXPECT_GE(highest, acked.empty() ? -1 : *acked.rbegin());
        // A kill never leaves the file for a JSON rewrite.
        EXPECT_EQ(fileHead(program.data, 16), kSqliteHead);
    }
}

TEST(DataFile, AnEarlierJsonDataFileIsTakenOverOnceAndKept) {
    QTemporaryDir dir;
    const QString data = dir.filePath("cloud.json");
    // The earlier format, as the emulator wrote it: one object keyed by paths and tokens.
    Json file = Json::object();
    file["accounts"] = Json::array({Json{{"uid", "u1"}, {"email", "Anna@Example.org"}, {"salt", "s1"}, {"hash", emulator::util::hashPassword("secret1", "s1")}}});
    file["refreshTokens"] = Json{{"rt-anna", Json{{"uid", "u1"}, {"authMs", 1000}}}};
    Json team = Json::object();
    team["zname"] = Json{{"stringValue", "Nord \"A\" ü"}};
    team["dogs"] = Json{{"arrayValue", Json{{"values", Json::array({Json{{"stringValue", "d1"}}})}}}};
    Json docs = Json::object();
    docs["kennels/k1/members/u1"] = Json{{"fields", Json{{"role", Json{{"stringValue", "admin"}}}, {"active", Json{{"booleanValue", true}}}}},
                                         {"createTime", "2024-01-02T03:04:05.000001Z"}, {"updateTime", "2024-01-02T03:04:05.000001Z"}};
    docs["kennels/k1/teams/t1"] = Json{{"fields", team}, {"createTime", "2024-02-01T00:00:00.000002Z"}, {"updateTime", "2024-03-01T00:00:00.000003Z"}};
    file["docs"] = docs;
    file["removedAuthors"] = Json{{"kennels/k1/notes/n1", Json{{"by", "u2"}}}};
    file["lastMicros"] = 4102444800000000LL;  // 2100-01-01
    const QByteArray original = QByteArray::fromStdString(file.dump(2));
    writeFile(data, original);

    {
        LocalCloud cloud("test-api-key", "demo-test", data);
        EXPECT_EQ(fileHead(data, 16), kSqliteHead);
        EXPECT_EQ(fileBytes(data + ".bak"), original);
        // Fields as they were, in their order.
        const auto t1 = cloud.emu().doc("kennels/k1/teams/t1");
        ASSERT_TRUE(t1);
        EXPECT_EQ(t1->dump(), R"({"zname":"Nord \"A\" ü","dogs":["d1"]})");
        EXPECT_EQ(cloud.emu().updateTime("kennels/k1/teams/t1"), "2024-03-01T00:00:00.000003Z");
        // The account signs in with its password (any case of the address), the refresh token renews.
        auto rest = cloud.client();
        run(rest->signIn("anna@example.org", "secret1"));
        EXPECT_EQ(rest->uid(), "u1");
        auto resumed = cloud.client();
        resumed->restore("u1", "Anna@Example.org", "rt-anna");
        EXPECT_TRUE(run(resumed->getDoc("kennels/k1/teams/t1")));
        // The writer of the removed note is known: the manager may bring it back in that name only.
        EXPECT_TRUE(run(rest->createDoc("kennels/k1/notes/n1", Doc{{"by", "u2"}, {"text", "wieder da"}})));
        EXPECT_TRUE(refusal(rest->createDoc("kennels/k1/notes/n2", Doc{{"by", "u2"}, {"text", "fremd"}})).isDenied());
        // Update times go on after the last one the file gave.
        EXPECT_GT(*cloud.emu().updateTime("kennels/k1/notes/n1"), "2100");
    }
    // Once only: the next start opens the database and leaves the kept file alone.
    writeFile(data + ".bak", "kept");
    LocalCloud again("test-api-key", "demo-test", data);
    EXPECT_EQ(fileBytes(data + ".bak"), "kept");
    EXPECT_TRUE(again.emu().doc("kennels/k1/teams/t1"));
    EXPECT_TRUE(again.emu().doc("kennels/k1/notes/n1"));
}

TEST(DataFile, EverythingWrittenIsThereAfterARestart) {
    QTemporaryDir dir;
    LocalCloud cloud("test-api-key", "demo-test", dir.filePath("cloud.db"));
    auto rest = cloud.client();
    run(rest->signUp("anna@example.org", "secret1"));
    cloud.emu().seed("kennels/k1/members/" + rest->uid(), Json{{"role", "admin"}, {"active", true}});
    cloud.emu().seed("kennels/k1/notes/n1", Json{{"by", "u2"}, {"text", "von Bo"}});
    run(rest->commit({CommitWrite{Doc{{"name", "Nord"}}, "kennels/k1/teams/t1", std::nullopt, true},
                      CommitWrite{Doc{{"name", "Süd"}, {"dogs", Doc::array({"d1", "d2"})}}, "kennels/k1/teams/t2", std::nullopt, true}}));
    const auto t2 = run(rest->patchDoc("kennels/k1/teams/t2", Doc{{"name", "Süd 2"}}));
    run(rest->deleteDoc("kennels/k1/teams/t1"));
    run(rest->deleteDoc("kennels/k1/notes/n1"));
    const nlohmann::json before = cloud.emu().docs("");

    cloud.restart();
    EXPECT_EQ(nlohmann::json(cloud.emu().docs("")), before);
    EXPECT_EQ(cloud.emu().updateTime("kennels/k1/teams/t2"), t2);
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/teams/t1"));
    // A clock turned back a day still gives later update times than any before the restart.
    cloud.emu().faults.clockOffsetMs = -86'400'000;
    auto again = cloud.client();
    run(again->signIn("anna@example.org", "secret1"));
    const auto t3 = run(again->patchDoc("kennels/k1/teams/t2", Doc{{"name", "Süd 3"}}));
    ASSERT_TRUE(t3 && t2);
    EXPECT_GT(emulator::util::parseMicros(*t3), emulator::util::parseMicros(*t2));
    // The session's refresh token holds, and the removed note's writer is still known.
    auto resumed = cloud.client();
    resumed->restore(rest->uid(), rest->email(), *rest->refreshToken());
    EXPECT_TRUE(run(resumed->getDoc("kennels/k1/teams/t2")));
    EXPECT_TRUE(run(again->createDoc("kennels/k1/notes/n1", Doc{{"by", "u2"}, {"text", "von Bo"}})));
    // A reset empties the file too.
    cloud.emu().reset();
    cloud.restart();
    EXPECT_TRUE(cloud.emu().docs("").empty());
}

TEST(DataFile, AFileThatIsNotTheEmulatorsIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"text", "Einkaufsliste: Futter, Leinen\n"},
        {"a JSON list", "[1, 2, 3]"},
        {"another JSON object", R"({"name": "Einstellungen", "docs": [1]})"},
        {"broken JSON", R"({"docs": {"kennels/k1/teams/t1": {"fields": )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString data = dir.filePath(QString::fromLatin1(c.what));
        writeFile(data, c.bytes);
        EXPECT_ANY_THROW(LocalCloud("test-api-key", "demo-test", data));
        EXPECT_EQ(fileBytes(data), c.bytes);
        EXPECT_FALSE(QFile::exists(data + ".bak"));
    }
    // The program says so and does not start.
    CloudProgram program(dir.path());
    writeFile(program.data, "Einkaufsliste\n");
    EXPECT_FALSE(program.start());
    program.process.waitForFinished(10000);
    EXPECT_NE(program.process.exitCode(), 0);
    EXPECT_TRUE(program.process.readAllStandardError().contains("cloud.json"));
    EXPECT_EQ(fileBytes(program.data), "Einkaufsliste\n");
    // One emulator per data file: a second one on the same file is refused.
    LocalCloud first("test-api-key", "demo-test", dir.filePath("shared.db"));
    EXPECT_ANY_THROW(emulator::CloudEmulator(emulator::CloudEmulator::Options{"k", dir.filePath("shared.db"), {}}));
}
