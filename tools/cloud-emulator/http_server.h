#pragma once
// A small HTTP/1.1 server on the event loop: one request at a time per
// connection, bodies by Content-Length up to a cap, keep-alive, connections
// served in turns of a few requests, and a connection whose peer does not
// read its answers held back. Enough for the emulator. Methods must be upper-case words and paths and queries UTF-8
// (else 400); a handler that throws answers 500 and the server goes on.
// With a certificate it also speaks TLS on the same port: a connection whose
// first byte opens a TLS handshake is encrypted, any other stays plain.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zelvori::emulator {

struct HttpRequest {
    QByteArray method;
    QString path;             // percent-decoded
    QByteArray rawPath;       // as sent
    QByteArray rawQuery;      // as sent, without "?"
    std::vector<std::pair<QString, QString>> query;  // decoded, in order
    std::map<QByteArray, QByteArray> headers;        // lower-case names
    QByteArray body;
    bool loopback = false;
    bool tls = false;         // came over TLS

    QString queryValue(const QString& name) const;
    std::vector<QString> queryValues(const QString& name) const;
    QByteArray header(const QByteArray& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    // Further header lines (name, value), written as given: only the
    // emulator's own fixed texts go here, never anything from a request.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;    // answer only after this long
    bool hang = false;  // never answer
    bool drop = false;  // close the connection without an answer
    // Send the head, then close the connection half way through the body: the
    // answer is lost on the way. (A connection dropped before any answer makes
    // the client's network stack send the request again by itself.)
    bool cut = false;
};

// Reads a request head (request line and header lines, without the blank
// line) into `req` and the announced body length; 0 when the request is
// usable, else the status to refuse it with, or -1 to drop the connection.
int parseRequestHead(const QByteArray& head, HttpRequest& req, qsizetype& bodyLength, qsizetype maxBody);

// What one client may hold of the server: a request head must be complete
// within headTimeoutMs of the connection or of its first byte, a connection
// without a request in hand closes after idleTimeoutMs without traffic, and
// at most maxConnections are open. A new connection beyond the cap takes the
// place of the longest-waiting one that has no request in hand; when every
// one is handling a request, the new one is answered 503 and closed.
struct HttpLimits {
    int headTimeoutMs = 10'000;
    int idleTimeoutMs = 60'000;
    int maxConnections = 256;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    static constexpr qsizetype kDefaultMaxBody = 8 * 1024 * 1024;
    explicit HttpServer(Handler handler, QObject* parent = nullptr, qsizetype maxBody = kDefaultMaxBody, HttpLimits limits = {});
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    // Server certificate (PEM, chain after it) and its private key (PEM);
    // false with `error` set when they cannot be used.
    bool setTls(const QString& certFile, const QString& keyFile, QString* error = nullptr);
    bool tls() const { return !tls_.isNull(); }
    quint16 port() const;
    void close();
    // Drops every open connection (hanging ones included).
    void closeConnections();
    size_t connections() const { return sockets_.size(); }

private:
    void onConnection();
    void process(QTcpSocket* socket);
    void takeIn(QTcpSocket* socket, qsizetype want);
    void nextTurn(QTcpSocket* socket);
    void drained(QTcpSocket* socket);
    static qint64 unsent(QTcpSocket* socket);
    void firstBytes(QTcpSocket* socket);
    void sweep();
    bool makeRoom();

    Handler handler_;
    QTcpServer* server_;
    std::vector<QTcpSocket*> sockets_;
    qsizetype maxBody_;
    HttpLimits limits_;
    QTimer* sweeper_;
    QSslConfiguration tls_;
};

}  // namespace zelvori::emulator
