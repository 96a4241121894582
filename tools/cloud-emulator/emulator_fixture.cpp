/*
 * Runs a CloudEmulator behind an HttpServer on a loopback port and gives tests raw exchanges,
 * control calls and FirebaseRest clients against it. The server's handler looks up emulator_ for
 * each request, so restart() can swap the emulator while the port and the listening server stay.
 * Everything that has to wait, in rawHttp() and run(), goes through waitUntil(), since server and
 * client share one thread's event loop. enableTls() has to come before settings() or client() if
 * these are to carry the test CA.
 */
#include "emulator_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace zelvori::tests {

namespace {
QString tokenFile() { return tempDir(QStringLiteral("emulator-control")) + QStringLiteral("/control-token"); }
}  // namespace

LocalCloud::LocalCloud(std::string apiKey, std::string projectId, QString dataFile)
    : apiKey_(std::move(apiKey)), projectId_(std::move(projectId)), dataFile_(std::move(dataFile)),
      server_(std::make_unique<emulator::HttpServer>([this](const emulator::HttpRequest& r) { return emulator_->handle(r); })) {
    // The server is built first but does not listen yet, so no request can reach the handler while
    // emulator_ is still null. The emulator writes the token file during construction, so the file
    // is read only afterwards.
    const QString file = tokenFile();
    emulator_ = std::make_unique<emulator::CloudEmulator>(emulator::CloudEmulator::Options{apiKey_, dataFile_, file});
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("emulator wrote no control token");
    controlToken_ = f.readAll().trimmed().toStdString();
    // Port 0 lets the system pick a free port; port_ keeps the choice for base(), rawHttp() and
    // resume().
    if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("emulator cannot listen");
    port_ = server_->port();
}

// References taken from emu() dangle after this call. The control token is read again because the
// new emulator gets the token file path anew.
void LocalCloud::restart() {
    // The data file admits one emulator at a time.
    emulator_.reset();
    emulator_ = std::make_unique<emulator::CloudEmulator>(emulator::CloudEmulator::Options{apiKey_, dataFile_, tokenFile()});
    QFile f(tokenFile());
    if (f.open(QIODevice::ReadOnly)) controlToken_ = f.readAll().trimmed().toStdString();
}

LocalCloud::Answer LocalCloud::send(const QByteArray& request) const { return rawHttp(port_, request); }

LocalCloud::Answer rawHttp(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return {};
    socket.write(request);
    QByteArray got;
    // The answer is complete once the head and Content-Length bytes are in, or the server closed.
    auto complete = [&] {
        // Reading comes before the state checks, so bytes that arrived just before the server
        // closed still count.
        got += socket.readAll();
        const qsizetype head = got.indexOf("\r\n\r\n");
        if (head < 0) return socket.state() != QAbstractSocket::ConnectedState;
        const qsizetype at = got.toLower().indexOf("content-length:");
        // A match beyond the head belongs to the body and is no header.
        if (at < 0 || at > head) return socket.state() != QAbstractSocket::ConnectedState;
        const qsizetype end = got.indexOf("\r\n", at);
        // The 15 skips "content-length:". With the blank line at offset 80 and a length of 12, the
        // answer is complete at 80 + 4 + 12 = 96 bytes.
        const qsizetype length = got.mid(at + 15, end - at - 15).trimmed().toLongLong();
        return got.size() >= head + 4 + length;
    };
    // The result is not checked: after 20 seconds whatever has arrived is parsed, and status stays
    // 0 without a status line.
    waitUntil(complete, std::chrono::seconds(20));
    LocalCloud::Answer a;
    const QList<QByteArray> first = got.left(got.indexOf("\r\n")).split(' ');
    if (first.size() >= 2 && first[0].startsWith("HTTP/")) a.status = first[1].toInt();
    const qsizetype head = got.indexOf("\r\n\r\n");
    if (head >= 0) a.body = got.mid(head + 4);
    return a;
}

// Each line in extraHeaders must end with CRLF, because Content-Length follows it directly.
LocalCloud::Answer LocalCloud::control(const QByteArray& method, const QByteArray& action, const QByteArray& body, bool token,
                                       const QByteArray& extraHeaders) const {
    QByteArray req = method + " /__emulator/" + action + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (token) req += "X-Emulator-Token: " + QByteArray::fromStdString(controlToken_) + "\r\n";
    req += extraHeaders;
    req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return send(req);
}

LocalCloud::~LocalCloud() {
    server_->close();
    server_->closeConnections();
}

std::string LocalCloud::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

CloudSettings LocalCloud::settings() const {
    CloudSettings s = CloudSettings::forEmulator(base(), apiKey_, projectId_);
    s.forecastCaFile = caFile_.toStdString();
    return s;
}

void LocalCloud::enableTls() {
    // One CA for the whole test program; its private key is gone once the server certificate is signed.
    static const QString dir = [] {
        const QString d = tempDir(QStringLiteral("emulator-tls"));
        QProcess make;
        make.start(QStringLiteral("bash"), {sourcePath(QStringLiteral("tools/cloud-emulator/make_test_tls.sh")), d});
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
            throw std::runtime_error("make_test_tls.sh failed: " + make.readAllStandardError().toStdString());
        return d;
    }();
    QString why;
    if (!server_->setTls(dir + QStringLiteral("/server.pem"), dir + QStringLiteral("/server.key"), &why))
        throw std::runtime_error("emulator TLS: " + why.toStdString());
    caFile_ = dir + QStringLiteral("/ca.pem");
}

std::unique_ptr<FirebaseRest> LocalCloud::client() const { return std::make_unique<FirebaseRest>(settings()); }

// Open connections are dropped too, as a kept-alive one could otherwise still be served. port_
// stays set for resume().
void LocalCloud::refuse() {
    server_->close();
    server_->closeConnections();
}

bool LocalCloud::resume() { return server_->listen(QHostAddress::LocalHost, port_); }

// The account is created directly in the emulator, not through signUp. An email that already has
// an account keeps its uid but gets this password.
std::unique_ptr<FirebaseRest> LocalCloud::signedIn(const std::string& email, const std::string& password) {
    emulator_->createAccount(email, password);
    auto c = client();
    run(c->signIn(email, password));
    return c;
}

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 p = probe.serverPort();
    probe.close();
    return p;
}

namespace detail {
// The coroutine holds its own share of out, so finishing after run() has timed out still writes to
// a live object. done is set last, on success and on error alike.
QCoro::Task<> driveVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out) {
    try {
        co_await std::move(task);
        out->value = true;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
}  // namespace detail

void run(QCoro::Task<> task, std::chrono::milliseconds timeout) {
    auto out = std::make_shared<detail::Outcome<bool>>();
    auto driver = detail::driveVoid(std::move(task), out);
    if (!waitUntil([&] { return out->done; }, timeout)) throw std::runtime_error("task did not finish");
    if (out->error) std::rethrow_exception(out->error);
}

}  // namespace zelvori::tests
