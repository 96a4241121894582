#include "http_server.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QElapsedTimer>
#include <QUrl>
#include <optional>
#include <algorithm>
#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zelvori::emulator {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr int kRefusalLingerMs = 200;
// Input is taken from a socket in pieces of this size, and Qt holds at most
// kSocketBuffer of it unread; the rest waits in the kernel, which slows the peer.
constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kSocketBuffer = 256 * 1024;
// One turn of a connection: at most this many requests or milliseconds.
constexpr int kTurnRequests = 16;
constexpr qint64 kTurnMs = 5;
// A connection with more unsent output than kHoldOutput is held back until
// its peer has read it down to kResumeOutput.
constexpr qint64 kHoldOutput = 1024 * 1024;
constexpr qint64 kResumeOutput = 256 * 1024;

// Acknowledges what came in at once. A client that sends a request's head
// and body in pieces holds a small last piece until the earlier ones are
// acknowledged, and a delayed acknowledgement would stall every request
// with a larger body by 40 ms.
void ackAtOnce(QTcpSocket* s) {
#if defined(__linux__) && defined(TCP_QUICKACK)
    const int one = 1;
    if (const auto fd = s->socketDescriptor(); fd >= 0) setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    (void)s;
#endif
}

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool isUtf8(const QByteArray& bytes) { return bytes.isValidUtf8(); }

// Percent-decoded bytes of a query component; none when they are not UTF-8.
std::optional<QString> decodeComponent(const QByteArray& raw) {
    QByteArray b = raw;
    b.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(b);
    if (!isUtf8(bytes)) return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool isMethod(const QByteArray& m) {
    if (m.isEmpty() || m.size() > 16) return false;
    for (char c : m)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

QByteArray plainAnswer(int status, const QByteArray& text) {
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
}

// Per connection: what has arrived and whether an answer is still owed.
struct Conn {
    QByteArray buffer;
    bool busy = false;
    bool held = false;        // too much unsent output: nothing more is parsed
    bool turnQueued = false;  // another turn is due on the event loop
    bool sniffed = false;  // plain or TLS decided
    bool tls = false;
    qint64 headSince = -1;   // when the head now awaited began (connection or its first byte); -1: none awaited
    qint64 lastTraffic = 0;  // last bytes in or out
};

qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Every connection starts as a QSslSocket in plain mode, so that one whose
// first byte is a TLS handshake record can still be encrypted.
class SniffingTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

constexpr char kTlsHandshake = 0x16;

Conn* connOf(QTcpSocket* s) { return static_cast<Conn*>(s->property("zelvConn").value<void*>()); }

}  // namespace

QString HttpRequest::queryValue(const QString& name) const {
    for (const auto& [k, v] : query)
        if (k == name) return v;
    return {};
}

std::vector<QString> HttpRequest::queryValues(const QString& name) const {
    std::vector<QString> out;
    for (const auto& [k, v] : query)
        if (k == name) out.push_back(v);
    return out;
}

QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? QByteArray() : it->second;
}

int parseRequestHead(const QByteArray& head, HttpRequest& req, qsizetype& bodyLength, qsizetype maxBody) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) return -1;
    req.method = first[0];
    const QByteArray target = first[1];
    const qsizetype q = target.indexOf('?');
    req.rawPath = q < 0 ? target : target.left(q);
    req.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    // Everything later treats these as text (routing, the request log).
    if (!isMethod(req.method)) return 400;
    const QByteArray pathBytes = QByteArray::fromPercentEncoding(req.rawPath);
    if (!isUtf8(req.rawPath) || !isUtf8(pathBytes) || !isUtf8(req.rawQuery)) return 400;
    req.path = QString::fromUtf8(pathBytes);
    if (!req.rawQuery.isEmpty()) {
        for (const QByteArray& part : req.rawQuery.split('&')) {
            if (part.isEmpty()) continue;
            const qsizetype eq = part.indexOf('=');
            auto k = decodeComponent(eq < 0 ? part : part.left(eq));
            auto v = decodeComponent(eq < 0 ? QByteArray() : part.mid(eq + 1));
            if (!k || !v) return 400;
            req.query.emplace_back(std::move(*k), std::move(*v));
        }
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        req.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    bool okLength = true;
    bodyLength = req.header("content-length").isEmpty() ? 0 : req.header("content-length").toLongLong(&okLength);
    if (!okLength || bodyLength < 0 || !req.header("transfer-encoding").isEmpty()) return 400;
    if (bodyLength > maxBody) return 413;
    return 0;
}

HttpServer::HttpServer(Handler handler, QObject* parent, qsizetype maxBody, HttpLimits limits)
    : QObject(parent),
      handler_(std::move(handler)),
      server_(new SniffingTcpServer(this)),
      maxBody_(maxBody),
      limits_(limits),
      sweeper_(new QTimer(this)) {
    // Many clients connecting at once wait in the kernel, not refused.
    server_->setListenBacklogSize(1024);
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::onConnection);
    sweeper_->setInterval(std::clamp(std::min(limits_.headTimeoutMs, limits_.idleTimeoutMs) / 4, 20, 1000));
    connect(sweeper_, &QTimer::timeout, this, &HttpServer::sweep);
}

HttpServer::~HttpServer() { closeConnections(); }

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return server_->listen(address, port); }

quint16 HttpServer::port() const { return server_->serverPort(); }

bool HttpServer::setTls(const QString& certFile, const QString& keyFile, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QFile certs(certFile), keyPem(keyFile);
    if (!certs.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + certFile);
    if (!keyPem.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + keyFile);
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certs.readAll(), QSsl::Pem);
    if (chain.isEmpty()) return fail(QStringLiteral("no certificate in ") + certFile);
    const QByteArray keyData = keyPem.readAll();
    QSslKey key(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) return fail(QStringLiteral("no usable private key in ") + keyFile);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(chain.first());
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls_ = conf;
    return true;
}

void HttpServer::close() { server_->close(); }

void HttpServer::closeConnections() {
    auto all = sockets_;
    for (QTcpSocket* s : all) s->abort();
}

// Connections that hold nothing in hand past their time limit are closed.
void HttpServer::sweep() {
    const qint64 now = monotonicMs();
    std::vector<QTcpSocket*> late;
    for (QTcpSocket* s : sockets_) {
        const Conn* c = connOf(s);
        if (!c || c->busy) continue;
        const bool awaitingHead = c->headSince >= 0;
        if ((awaitingHead && now - c->headSince > limits_.headTimeoutMs) || now - c->lastTraffic > limits_.idleTimeoutMs) late.push_back(s);
    }
    for (QTcpSocket* s : late) s->abort();
    if (sockets_.empty()) sweeper_->stop();
}

// Closes the connection that has waited longest without a request in hand; false when there is none.
bool HttpServer::makeRoom() {
    QTcpSocket* oldest = nullptr;
    qint64 since = 0;
    for (QTcpSocket* s : sockets_) {
        const Conn* c = connOf(s);
        if (!c || c->busy) continue;
        if (!oldest || c->lastTraffic < since) {
            oldest = s;
            since = c->lastTraffic;
        }
    }
    if (!oldest) return false;
    oldest->abort();
    return true;
}

void HttpServer::onConnection() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        if (int(sockets_.size()) >= limits_.maxConnections && !makeRoom()) {
            // The request that follows is read and dropped before closing, so
            // the close does not reset the connection and lose the answer.
            s->write(plainAnswer(503, "too many connections"));
            connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(kRefusalLingerMs, s, [s] { s->disconnectFromHost(); });
            continue;
        }
        auto* conn = new Conn;
        conn->headSince = conn->lastTraffic = monotonicMs();
        if (!sweeper_->isActive()) sweeper_->start();
        s->setProperty("zelvConn", QVariant::fromValue<void*>(conn));
        s->setReadBufferSize(kSocketBuffer);
        sockets_.push_back(s);
        connect(s, &QTcpSocket::bytesWritten, this, [this, s] { drained(s); });
        if (auto* ssl = qobject_cast<QSslSocket*>(s)) connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this, s] { drained(s); });
        ackAtOnce(s);
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            ackAtOnce(s);
            Conn* c = connOf(s);
            if (c && !c->sniffed) firstBytes(s);
            else process(s);
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), s), sockets_.end());
            delete connOf(s);
            s->setProperty("zelvConn", QVariant());
            s->deleteLater();
        });
    }
}

void HttpServer::firstBytes(QTcpSocket* s) {
    Conn* conn = connOf(s);
    char first = 0;
    auto* ssl = qobject_cast<QSslSocket*>(s);
    // Peeking leaves the bytes in the socket, where the handshake reads them.
    if (s->peek(&first, 1) != 1) return;
    conn->sniffed = true;
    if (first != kTlsHandshake) {
        process(s);
        return;
    }
    if (!ssl || tls_.isNull()) {
        s->abort();
        return;
    }
    conn->tls = true;
    ssl->setSslConfiguration(tls_);
    ssl->startServerEncryption();
}

// Takes in bytes of the socket until the buffer holds `want` of them or the socket has no more.
void HttpServer::takeIn(QTcpSocket* s, qsizetype want) {
    Conn* conn = connOf(s);
    while (conn->buffer.size() < want && s->bytesAvailable() > 0) {
        const QByteArray in = s->read(std::min<qint64>(want - conn->buffer.size(), kReadChunk));
        if (in.isEmpty()) break;
        conn->lastTraffic = monotonicMs();
        conn->buffer += in;
    }
}

qint64 HttpServer::unsent(QTcpSocket* s) {
    qint64 n = s->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(s)) n += ssl->encryptedBytesToWrite();
    return n;
}

// Another turn for this connection once the event loop has served the others.
void HttpServer::nextTurn(QTcpSocket* s) {
    Conn* conn = connOf(s);
    if (!conn || conn->turnQueued) return;
    conn->turnQueued = true;
    QTimer::singleShot(0, s, [this, s] {
        if (Conn* c = connOf(s)) {
            c->turnQueued = false;
            process(s);
        }
    });
}

// The peer read some answers: a connection held back for its unsent output goes on when little is left.
void HttpServer::drained(QTcpSocket* s) {
    Conn* conn = connOf(s);
    if (!conn) return;
    conn->lastTraffic = monotonicMs();
    if (conn->held && unsent(s) <= kResumeOutput) {
        conn->held = false;
        nextTurn(s);
    }
}

// Answers the complete requests of one connection, one at a time. A turn
// ends after a few requests or milliseconds, so one connection cannot keep
// the others waiting; a connection whose peer does not read its answers is
// held back (nothing more is read or parsed) while much output is unsent.
void HttpServer::process(QTcpSocket* s) {
    Conn* conn = connOf(s);
    if (!conn || conn->turnQueued || conn->held) return;
    QElapsedTimer turn;
    turn.start();
    int served = 0;
    while (!conn->busy) {
        if (unsent(s) > kHoldOutput) {
            conn->held = true;
            return;
        }
        if (served >= kTurnRequests || (served > 0 && turn.elapsed() >= kTurnMs)) {
            nextTurn(s);
            return;
        }
        qsizetype headEnd = conn->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            takeIn(s, kMaxHead + 1);
            headEnd = conn->buffer.indexOf("\r\n\r\n");
        }
        if (headEnd < 0) {
            if (conn->buffer.size() > kMaxHead) s->abort();
            else if (!conn->buffer.isEmpty() && conn->headSince < 0) conn->headSince = monotonicMs();
            return;
        }
        conn->headSince = -1;
        HttpRequest req;
        qsizetype length = 0;
        const int refusal = parseRequestHead(conn->buffer.left(headEnd), req, length, maxBody_);
        if (refusal < 0) {
            s->abort();
            return;
        }
        if (refusal > 0) {
            s->write(plainAnswer(refusal, refusal == 413 ? "body too large" : "bad request"));
            s->disconnectFromHost();
            return;
        }
        // Room for the whole request at once: a large body arriving in pieces
        // would otherwise copy the buffer each time it grows.
        if (conn->buffer.capacity() < headEnd + 4 + length) conn->buffer.reserve(headEnd + 4 + length);
        takeIn(s, headEnd + 4 + length);
        if (conn->buffer.size() < headEnd + 4 + length) return;
        if (conn->buffer.size() == headEnd + 4 + length) {
            // Nothing of the next request came yet: the buffer becomes the body (no copy of it).
            req.body = std::move(conn->buffer);
            conn->buffer = QByteArray();
            req.body.remove(0, headEnd + 4);
        } else {
            req.body = conn->buffer.mid(headEnd + 4, length);
            conn->buffer.remove(0, headEnd + 4 + length);
        }
        // A large body's room is not kept for the rest of the connection.
        if (conn->buffer.capacity() > 4 * kMaxHead) conn->buffer.squeeze();
        req.loopback = s->peerAddress().isLoopback();
        req.tls = conn->tls;
        const bool close = req.header("connection").toLower() == "close";
        ++served;

        // A fault in one handler answers this request and leaves the server running.
        HttpResponse resp;
        try {
            resp = handler_(req);
        } catch (const std::exception&) {
            resp = HttpResponse{};
            resp.status = 500;
            resp.body = R"({"error":{"code":500,"message":"Internal error","status":"INTERNAL"}})";
        } catch (...) {
            resp = HttpResponse{};
            resp.status = 500;
            resp.body = R"({"error":{"code":500,"message":"Internal error","status":"INTERNAL"}})";
        }
        if (resp.drop) {
            s->abort();
            return;
        }
        if (resp.cut) {
            const QByteArray body = resp.body.isEmpty() ? QByteArray("{}") : resp.body;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(resp.status) + " " + reason(resp.status) + "\r\n";
            head += "Content-Type: " + resp.contentType + "\r\n";
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            s->write(head + body.left(body.size() / 2));
            s->disconnectFromHost();
            return;
        }
        conn->busy = true;
        if (resp.hang) return;
        QPointer<QTcpSocket> guard(s);
        auto send = [this, guard, resp, close](bool later) {
            if (!guard) return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " " + reason(resp.status) + "\r\n";
            out += "Content-Type: " + resp.contentType + "\r\n";
            for (const auto& [name, value] : resp.headers) out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
            out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
            out += resp.body;
            guard->write(out);
            if (close) {
                guard->disconnectFromHost();
                return;
            }
            if (Conn* c = connOf(guard)) {
                c->busy = false;
                c->lastTraffic = monotonicMs();
                if (later) process(guard);
            }
        };
        if (resp.delayMs > 0) {
            QTimer::singleShot(resp.delayMs, s, [send] { send(true); });
        } else {
            send(false);
            if (close) return;
        }
    }
}

}  // namespace zelvori::emulator
