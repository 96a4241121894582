#pragma once
// A small HTTP/1.1 server on the event loop: one request at a time per
// connection, bodies by Content-Length, keep-alive. Enough for the emulator.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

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

    QString queryValue(const QString& name) const;
    std::vector<QString> queryValues(const QString& name) const;
    QByteArray header(const QByteArray& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    int delayMs = 0;    // answer only after this long
    bool hang = false;  // never answer
    bool drop = false;  // close the connection without an answer
    // Send the head, then close the connection half way through the body: the
    // answer is lost on the way. (A connection dropped before any answer makes
    // the client's network stack send the request again by itself.)
    bool cut = false;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    void close();
    // Drops every open connection (hanging ones included).
    void closeConnections();

private:
    void onConnection();
    void process(QTcpSocket* socket);

    Handler handler_;
    QTcpServer* server_;
    std::vector<QTcpSocket*> sockets_;
};

}  // namespace zelvori::emulator
