#include "plugins/plugins.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace zelvori::host {

std::optional<QString> initialDeepLink(const std::vector<std::string>& arguments) {
    for (const auto& a : arguments) {
        const QString s = QString::fromStdString(a);
        if (s.startsWith(QStringLiteral("zelvori://"), Qt::CaseInsensitive)) return s;
    }
    return std::nullopt;
}

void registerDeepLinksPlugin(PluginRegistrar* registrar) {
    const QStringList args = QCoreApplication::arguments().mid(1);
    std::vector<std::string> list;
    for (const auto& a : args) list.push_back(a.toStdString());
    const std::optional<QString> initial = initialDeepLink(list);

    // The link is captured by value and not used up: asking again gives the same answer.
    registrar->setMethodHandler(engine::kDeepLinksChannel, [initial](const std::string& method, const engine::Value&, engine::ReplyFn reply) {
        if (method == "getInitialLink") {
            reply(initial ? engine::Value(initial->toStdString()) : engine::Value(nullptr), {});
            return;
        }
        reply(nullptr, {"unimplemented", method});
    });

    // A second start with a link hands it to the running program over a local socket.
    auto* server = new QLocalServer(registrar->view());
    // Must match the name built in forwardLinkToRunningInstance; with USER set to mia both give
    // "zelvori-links-mia".
    const QString name = QStringLiteral("zelvori-links-") + qEnvironmentVariable("USER", QStringLiteral("user"));
    // On Unix a crashed run can leave its socket file behind, which would make listen fail.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return;
    QObject::connect(server, &QLocalServer::newConnection, server, [server, registrar] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, registrar] {
                const QString link = QString::fromUtf8(socket->readAll()).trimmed();
                if (link.startsWith(QStringLiteral("zelvori://"), Qt::CaseInsensitive))
                    registrar->sendToApp(engine::kDeepLinksChannel, "onLink", {{"link", link.toStdString()}});
                socket->disconnectFromServer();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

}  // namespace zelvori::host

namespace zelvori::host {

bool forwardLinkToRunningInstance(const QString& link) {
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("zelvori-links-") + qEnvironmentVariable("USER", QStringLiteral("user")));
    // False after at most 300 ms without a listener; the caller then starts up normally.
    if (!socket.waitForConnected(300)) return false;
    socket.write(link.toUtf8());
    socket.flush();
    // No event loop runs here, so the bytes must be pushed out before the socket is destroyed.
    socket.waitForBytesWritten(300);
    socket.disconnectFromServer();
    return true;
}

}  // namespace zelvori::host
