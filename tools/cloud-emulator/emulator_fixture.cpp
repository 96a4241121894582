#include "emulator_fixture.h"

#include <QTcpServer>

namespace zelvori::tests {

LocalCloud::LocalCloud(std::string apiKey, std::string projectId)
    : apiKey_(std::move(apiKey)), projectId_(std::move(projectId)),
      emulator_(std::make_unique<emulator::CloudEmulator>(emulator::CloudEmulator::Options{apiKey_, {}})),
      server_(std::make_unique<emulator::HttpServer>([this](const emulator::HttpRequest& r) { return emulator_->handle(r); })) {
    if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("emulator cannot listen");
    port_ = server_->port();
}

LocalCloud::~LocalCloud() {
    server_->close();
    server_->closeConnections();
}

std::string LocalCloud::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

CloudSettings LocalCloud::settings() const { return CloudSettings::forEmulator(base(), apiKey_, projectId_); }

std::unique_ptr<FirebaseRest> LocalCloud::client() const { return std::make_unique<FirebaseRest>(settings()); }

void LocalCloud::refuse() {
    server_->close();
    server_->closeConnections();
}

bool LocalCloud::resume() { return server_->listen(QHostAddress::LocalHost, port_); }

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
