// What one client may hold of the emulator: slow heads and idle connections
// are closed, a connection cap makes room or answers 503, and large bodies do
// not stay in the request log. The last two are tried against the program
// zelvori-cloud itself, with the open-file limit it usually runs under.
#include "core/numbers.h"
#include "emulator_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::HttpLimits;
using emulator::HttpRequest;
using emulator::HttpResponse;
using emulator::HttpServer;

namespace {

// A connected plain socket to 127.0.0.1:port, or -1.
int openSocket(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// The status of the answer read from fd within `ms`, 0 when none came.
int readStatus(int fd, int ms) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && got.indexOf("\r\n") < 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(1, ms - t.elapsed()))) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
    }
    const QList<QByteArray> first = got.left(got.indexOf("\r\n")).split(' ');
    return first.size() >= 2 && first[0].startsWith("HTTP/") ? int(readInteger(first[1].toStdString()).value_or(0)) : 0;
}

// The program zelvori-cloud on a free port, started with `maxOpenFiles` as its open-file limit.
struct Program {
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    QByteArray token;

    explicit Program(rlim_t maxOpenFiles = 1024) {
        process.setChildProcessModifier([maxOpenFiles] {
            rlimit lim{};
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = std::min(maxOpenFiles, lim.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &lim);
        });
        const QString tokenFile = dir.filePath(QStringLiteral("token"));
        process.start(QStringLiteral(ZELV_CLOUD_PROGRAM),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--api-key"), QStringLiteral("k"),
                       QStringLiteral("--control-token-file"), tokenFile});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && !out.contains("control token file")) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("http://127.0.0.1:");
        if (at >= 0) port = quint16(readInteger(out.mid(at + 17, out.indexOf('\n', at) - at - 17).toStdString()).value_or(0));
        QFile f(tokenFile);
        if (f.open(QIODevice::ReadOnly)) token = f.readAll();
    }
    ~Program() {
        process.kill();
        process.waitForFinished(5000);
    }
    // The program's resident and peak memory in kB, from /proc.
    std::pair<long, long> memoryKb() const {
        QFile f(QStringLiteral("/proc/%1/status").arg(process.processId()));
        long rss = 0, peak = 0;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n')) {
                // "VmRSS:     1234 kB"
                const auto kb = [&line] { return long(readInteger(line.mid(6).trimmed().split(' ').value(0).toStdString()).value_or(0)); };
                if (line.startsWith("VmRSS:")) rss = kb();
                if (line.startsWith("VmHWM:")) peak = kb();
            }
        return {rss, peak};
    }
    int openFiles() const { return int(QDir(QStringLiteral("/proc/%1/fd").arg(process.processId())).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }
};

const QByteArray kGood = "GET /update.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
const QByteArray kHalfHead = "GET /update.json HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// A server with small limits whose handler never answers "/hang".
struct SmallServer {
    int handled = 0;
    HttpServer server{[this](const HttpRequest& r) {
                          ++handled;
                          HttpResponse resp;
                          resp.body = "{}";
                          resp.hang = r.path == QLatin1String("/hang");
                          return resp;
                      },
                      nullptr, HttpServer::kDefaultMaxBody, HttpLimits{300, 900, 4}};
    SmallServer() { server.listen(QHostAddress::LocalHost, 0); }
    std::unique_ptr<QTcpSocket> connectWith(const QByteArray& bytes) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server.port());
        waitUntil([&] { return s->state() == QAbstractSocket::ConnectedState; });
        s->write(bytes);
        s->flush();
        return s;
    }
};

bool closedWithin(QTcpSocket& s, int ms) {
    return waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, std::chrono::milliseconds(ms));
}

}  // namespace

TEST(HttpLimits, SlowHeadsAndIdleConnectionsAreClosed) {
    SmallServer small;
    QElapsedTimer t;
    t.start();
    auto slow = small.connectWith(kHalfHead);
    auto silent = small.connectWith({});
    auto kept = small.connectWith("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return kept->bytesAvailable() > 0; }));
    // The head limit closes the unfinished and the empty ones, not the kept-alive one.
    EXPECT_TRUE(closedWithin(*slow, 2000));
    EXPECT_TRUE(closedWithin(*silent, 2000));
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_EQ(kept->state(), QAbstractSocket::ConnectedState);
    // Idle past its limit, it closes too.
    EXPECT_TRUE(closedWithin(*kept, 3000));
    EXPECT_GE(t.elapsed(), 900);
}

TEST(HttpLimits, PastTheCapWaitingConnectionsMakeRoomAndBusyOnesGet503) {
    SmallServer small;
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < 4; ++i) waiting.push_back(small.connectWith(kHalfHead));
    waitUntil([&] { return small.server.connections() == 4; });
    // The longest-waiting connection gives its place to a good request.
    EXPECT_EQ(rawHttp(small.server.port(), kGood).status, 200);
    EXPECT_EQ(waiting[0]->state(), QAbstractSocket::UnconnectedState);
    EXPECT_LE(small.server.connections(), 4u);

    // Every place busy with a request in hand: the newcomer is refused.
    std::vector<std::unique_ptr<QTcpSocket>> busy;
    for (int i = 0; i < 4; ++i) {
        const int before = small.handled;
        busy.push_back(small.connectWith("GET /hang HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_TRUE(waitUntil([&] { return small.handled == before + 1; }));
    }
    const auto refused = rawHttp(small.server.port(), kGood);
    EXPECT_EQ(refused.status, 503);
    for (auto& b : busy) EXPECT_EQ(b->state(), QAbstractSocket::ConnectedState);
}

TEST(HttpLimits, LargeUnauthenticatedBodiesDoNotStayInMemory) {
    Program program;
    ASSERT_NE(program.port, 0) << "zelvori-cloud did not start";
    // 8 MB of valid JSON: parsed, it would take many times its size.
    QByteArray body = "[";
    const QByteArray item = "\"abcdefghijklmnopqrstuvwxyz\",";
    while (body.size() + item.size() + 2 < 8 * 1024 * 1024) body += item;
    body += "1]";
    const QByteArray head = "POST /v1/projects/p/databases/(default)/documents:commit HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    for (int i = 0; i < 20; ++i) {
        const int fd = openSocket(program.port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, head + body));
        EXPECT_EQ(readStatus(fd, 10000), 401);
        ::close(fd);
    }
    const auto [rss, peak] = program.memoryKb();
    std::printf("zelvori-cloud after 20 unauthenticated 8 MB bodies: resident %ld kB, peak %ld kB\n", rss, peak);
    EXPECT_GT(rss, 0);
    EXPECT_LT(rss, 100 * 1024);
    // The log shows each body only by its size.
    const auto log = rawHttp(program.port, "GET /__emulator/log HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Emulator-Token: " + program.token + "\r\n\r\n");
    ASSERT_EQ(log.status, 200);
    const auto entries = emulator::Json::parse(log.body.toStdString());
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.back()["body"], "<" + std::to_string(body.size()) + " bytes, not kept>");
    EXPECT_EQ(entries.back()["status"], 401);
}

TEST(HttpLimits, HalfOpenConnectionsDoNotLockOutAGoodRequest) {
    // This process holds every client end: it needs more than the usual 1,024 open files.
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 1200 && lim.rlim_max > lim.rlim_cur) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur < 1200) GTEST_SKIP() << "open-file limit " << lim.rlim_cur;
    Program program(1024);
    ASSERT_NE(program.port, 0) << "zelvori-cloud did not start";
    std::vector<int> held;
    for (int i = 0; i < 1100; ++i) {
        const int fd = openSocket(program.port);
        ASSERT_GE(fd, 0) << "connection " << i;
        sendAll(fd, kHalfHead);
        held.push_back(fd);
    }
    QElapsedTimer t;
    t.start();
    const int fd = openSocket(program.port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, kGood));
    const int status = readStatus(fd, 5000);
    const qint64 ms = t.elapsed();
    ::close(fd);
    const int files = program.openFiles();
    std::printf("good request beside 1,100 half-open connections: status %d after %lld ms; emulator holds %d open files\n", status,
                static_cast<long long>(ms), files);
    EXPECT_EQ(status, 200);
    EXPECT_LT(ms, 1000);
    EXPECT_LT(files, 300);
    for (int h : held) ::close(h);
}

namespace {

// Every answer on fd until `count` answers have come or nothing came for `ms`; the statuses read.
std::vector<int> readAnswers(int fd, size_t count, int ms) {
    std::vector<int> statuses;
    QByteArray got;
    while (statuses.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) break;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
        for (;;) {
            const qsizetype headEnd = got.indexOf("\r\n\r\n");
            if (headEnd < 0) break;
            const QByteArray head = got.left(headEnd);
            const qsizetype at = head.toLower().indexOf("content-length: ");
            const qsizetype length = at < 0 ? 0 : qsizetype(readInteger(head.mid(at + 16, head.indexOf('\r', at) - at - 16).toStdString()).value_or(0));
            if (got.size() < headEnd + 4 + length) break;
            statuses.push_back(int(readInteger(head.mid(9, 3).toStdString()).value_or(0)));
            got.remove(0, headEnd + 4 + length);
        }
    }
    return statuses;
}

}  // namespace

TEST(HttpLimits, APipelinedFloodOnOneConnectionDoesNotHoldTheOthers) {
    Program program;
    ASSERT_NE(program.port, 0) << "zelvori-cloud did not start";
    constexpr int kFlood = 20000;
    QByteArray flood;
    for (int i = 0; i < kFlood; ++i)
        flood += "GET /tiles/12/" + QByteArray::number(2100 + i % 20) + "/" + QByteArray::number(1200 + i / 20 % 10) + ".png HTTP/1.1\r\nHost: x\r\n\r\n";
    const int fd = openSocket(program.port);
    ASSERT_GE(fd, 0);
    // While the emulator holds this connection back the kernel may not take all of it at once.
    std::thread sender([fd, &flood] { sendAll(fd, flood); });
    struct Stop {
        int fd;
        std::thread& sender;
        ~Stop() {
            ::shutdown(fd, SHUT_RDWR);
            sender.join();
            ::close(fd);
        }
    } stop{fd, sender};
    pollfd first{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&first, 1, 5000), 1) << "no answer to the flood";

    QElapsedTimer t;
    t.start();
    const int good = openSocket(program.port);
    ASSERT_GE(good, 0);
    ASSERT_TRUE(sendAll(good, kGood));
    const int status = readStatus(good, 5000);
    const qint64 ms = t.elapsed();
    ::close(good);
    std::printf("good request beside %d pipelined tile requests: status %d after %lld ms\n", kFlood, status, static_cast<long long>(ms));
    EXPECT_EQ(status, 200);
    EXPECT_LT(ms, 1000);

    // Once its peer reads, the held-back connection gets every answer.
    const auto statuses = readAnswers(fd, kFlood, 5000);
    EXPECT_EQ(statuses.size(), size_t(kFlood));
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kFlood);
}

TEST(HttpLimits, APeerThatNeverReadsIsHeldBack) {
    int handled = 0;
    HttpServer server([&handled](const HttpRequest&) {
        ++handled;
        HttpResponse resp;
        resp.body = QByteArray(16 * 1024, 'x');
        return resp;
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    constexpr int kRequests = 4000;
    QByteArray pipelined;
    for (int i = 0; i < kRequests; ++i) pipelined += "GET /a HTTP/1.1\r\nHost: x\r\n\r\n";
    const int fd = openSocket(server.port());
    ASSERT_GE(fd, 0);
    // Sent as far as the kernel takes it, between turns of the event loop; never read.
    qsizetype sent = 0;
    const bool all = waitUntil(
        [&] {
            const ssize_t n = ::send(fd, pipelined.constData() + sent, size_t(pipelined.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += n;
            return handled == kRequests;
        },
        std::chrono::milliseconds(1500));
    std::printf("peer that never reads: %d of %d requests answered, %lld of %lld bytes taken\n", handled, kRequests,
                static_cast<long long>(sent), static_cast<long long>(pipelined.size()));
    EXPECT_FALSE(all);
    // What is answered but unsent stays within the kernel's buffers and a megabyte or so.
    EXPECT_LT(handled, 1500);
    // Another connection is still served.
    EXPECT_EQ(rawHttp(server.port(), kGood).status, 200);
    ::close(fd);
}
