// zelvori-cloud: the local cloud emulator as a program.
//   zelvori-cloud [--port P] [--data FILE] [--api-key KEY] [--control-token-file FILE] [--tls-dir DIR]
// Listens on 127.0.0.1 only; port 0 picks a free one. With --tls-dir the same
// port also speaks TLS (DIR/server.pem, DIR/server.key), for the forecast. The API key comes from
// --api-key or $ZELVORI_API_KEY; without either a random one is made up. The
// control interface takes this run's token, written to a 0600 file beside the
// data file (or in the temporary folder) unless another file is named.

#include "cloud_emulator.h"
#include "emulator_store.h"
#include "http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>

using namespace zelvori::emulator;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvori-cloud"));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Local stand-in for the Zelvori cloud services"));
    cli.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 = free port)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("File that keeps accounts and documents across restarts."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("api-key"), QStringLiteral("Web API key the identity calls must carry."), QStringLiteral("key"));
    const QCommandLineOption tokenFile(QStringLiteral("control-token-file"), QStringLiteral("Where this run's control token is written (mode 0600)."),
                                       QStringLiteral("file"));
    const QCommandLineOption tlsDir(QStringLiteral("tls-dir"), QStringLiteral("Folder with server.pem and server.key for TLS on the same port."),
                                    QStringLiteral("dir"));
    cli.addOptions({port, data, key, tokenFile, tlsDir});
    cli.process(app);

    std::string apiKey = cli.value(key).toStdString();
    if (apiKey.empty()) apiKey = qEnvironmentVariable("ZELVORI_API_KEY").toStdString();
    bool printKey = false;
    if (apiKey.empty()) {
        apiKey = QByteArray::number(QRandomGenerator::system()->generate64(), 36).toStdString();
        printKey = true;
    }
    const QString dataFile = cli.value(data);
    // Accounts and kennel documents are personal data: a folder only the user can enter.
    auto privateFolder = [](const QString& dir) {
        if (QDir(dir).exists()) return;
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    if (!dataFile.isEmpty()) privateFolder(QFileInfo(dataFile).absolutePath());
    QString controlFile = cli.value(tokenFile);
    if (controlFile.isEmpty())
        controlFile = dataFile.isEmpty() ? QDir::tempPath() + QStringLiteral("/zelvori-cloud-%1.control-token").arg(QCoreApplication::applicationPid())
                                         : dataFile + QStringLiteral(".control-token");
    privateFolder(QFileInfo(controlFile).absolutePath());

    std::unique_ptr<CloudEmulator> emulator;
    try {
        emulator = std::make_unique<CloudEmulator>(CloudEmulator::Options{apiKey, dataFile, controlFile});
    } catch (const StoreFileError& e) {
        std::fprintf(stderr, "zelvori-cloud: %s\n", e.what());
        return 1;
    }
    HttpServer server([&](const HttpRequest& r) { return emulator->handle(r); });
    if (cli.isSet(tlsDir)) {
        const QString dir = cli.value(tlsDir);
        QString why;
        if (!server.setTls(dir + QStringLiteral("/server.pem"), dir + QStringLiteral("/server.key"), &why)) {
            std::fprintf(stderr, "zelvori-cloud: no TLS: %s\n", qPrintable(why));
            return 1;
        }
    }
    bool ok = false;
    const quint16 wanted = cli.value(port).toUShort(&ok);
    if (!ok || !server.listen(QHostAddress::LocalHost, wanted)) {
        std::fprintf(stderr, "zelvori-cloud: cannot listen on 127.0.0.1:%s\n", qPrintable(cli.value(port)));
        return 1;
    }
    std::printf("zelvori-cloud listening on http://127.0.0.1:%u\n", unsigned(server.port()));
    if (server.tls()) std::printf("TLS on the same port (https://127.0.0.1:%u)\n", unsigned(server.port()));
    if (printKey) std::printf("api key: %s\n", apiKey.c_str());
    std::printf("control token file: %s\n", qPrintable(controlFile));
    std::fflush(stdout);
    return app.exec();
}
