#include "http_server.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace zelvori::emulator {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 32 * 1024 * 1024;

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QString decodeComponent(const QByteArray& raw) {
    QByteArray b = raw;
    b.replace('+', ' ');
    return QUrl::fromPercentEncoding(b);
}

// Per connection: what has arrived and whether an answer is still owed.
struct Conn {
    QByteArray buffer;
    bool busy = false;
};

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

HttpServer::HttpServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::onConnection);
}

HttpServer::~HttpServer() { closeConnections(); }

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return server_->listen(address, port); }

quint16 HttpServer::port() const { return server_->serverPort(); }

void HttpServer::close() { server_->close(); }

void HttpServer::closeConnections() {
    auto all = sockets_;
    for (QTcpSocket* s : all) s->abort();
}

void HttpServer::onConnection() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        auto* conn = new Conn;
        s->setProperty("zelvConn", QVariant::fromValue<void*>(conn));
        sockets_.push_back(s);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { process(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), s), sockets_.end());
            delete connOf(s);
            s->setProperty("zelvConn", QVariant());
            s->deleteLater();
        });
    }
}

void HttpServer::process(QTcpSocket* s) {
    Conn* conn = connOf(s);
    if (!conn) return;
    conn->buffer += s->readAll();
    while (!conn->busy) {
        const qsizetype headEnd = conn->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (conn->buffer.size() > kMaxHead) s->abort();
            return;
        }
        const QList<QByteArray> lines = conn->buffer.left(headEnd).split('\n');
        HttpRequest req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 3) {
            s->abort();
            return;
        }
        req.method = first[0];
        const QByteArray target = first[1];
        const qsizetype q = target.indexOf('?');
        req.rawPath = q < 0 ? target : target.left(q);
        req.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        req.path = QUrl::fromPercentEncoding(req.rawPath);
        if (!req.rawQuery.isEmpty()) {
            for (const QByteArray& part : req.rawQuery.split('&')) {
                if (part.isEmpty()) continue;
                const qsizetype eq = part.indexOf('=');
                req.query.emplace_back(decodeComponent(eq < 0 ? part : part.left(eq)), decodeComponent(eq < 0 ? QByteArray() : part.mid(eq + 1)));
            }
        }
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            req.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }
        bool okLength = true;
        const qsizetype length = req.header("content-length").isEmpty() ? 0 : req.header("content-length").toLongLong(&okLength);
        if (!okLength || length < 0 || length > kMaxBody || req.header("transfer-encoding").toLower().contains("chunked")) {
            s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            return;
        }
        if (conn->buffer.size() < headEnd + 4 + length) return;
        req.body = conn->buffer.mid(headEnd + 4, length);
        conn->buffer.remove(0, headEnd + 4 + length);
        req.loopback = s->peerAddress().isLoopback();
        const bool close = req.header("connection").toLower() == "close";

        HttpResponse resp = handler_(req);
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
                if (later && !c->buffer.isEmpty()) process(guard);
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
