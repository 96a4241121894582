#pragma once
// Test fixture: the cloud emulator on a free loopback port, inside the test's
// own event loop, and clients pointed at it.

#include "cloud_emulator.h"
#include "http_server.h"

#include "core/firebase_rest.h"
#include "testing/test_support.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelvori::tests {

class LocalCloud {
public:
    // With a data file the emulator keeps its store there, as `--data` does.
    explicit LocalCloud(std::string apiKey = "test-api-key", std::string projectId = "demo-test", QString dataFile = {});
    ~LocalCloud();

    emulator::CloudEmulator& emu() { return *emulator_; }
    // A fresh emulator on the same port, loaded from the data file (a restart);
    // id tokens do not survive it.
    void restart();
    quint16 port() const { return port_; }
    std::string base() const;
    // The emulator's layout; with TLS on, the forecast's carried certificate too.
    CloudSettings settings() const;
    // Speaks TLS on the same port too, under a test CA made for this test run
    // (make_test_tls.sh); throws when that fails.
    void enableTls();
    // The test CA's certificate (PEM file), empty before enableTls.
    const QString& caFile() const { return caFile_; }
    std::unique_ptr<FirebaseRest> client() const;
    // Stops listening, so new connections are refused; resume() listens again on the same port.
    void refuse();
    bool resume();

    // An account and a client signed in to it.
    std::unique_ptr<FirebaseRest> signedIn(const std::string& email, const std::string& password = "secret1");

    // The control token as the emulator wrote it to its token file.
    const std::string& controlToken() const { return controlToken_; }
    // One raw HTTP exchange on a fresh connection: the status (0 when the
    // connection closed without one) and the body.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    Answer send(const QByteArray& request) const;
    // A control call (`action` below /__emulator/) with the token, unless `token` is false.
    Answer control(const QByteArray& method, const QByteArray& action, const QByteArray& body = {}, bool token = true,
                   const QByteArray& extraHeaders = {}) const;

private:
    std::string apiKey_, projectId_;
    QString dataFile_;
    std::unique_ptr<emulator::CloudEmulator> emulator_;
    std::unique_ptr<emulator::HttpServer> server_;
    quint16 port_ = 0;
    std::string controlToken_;
    QString caFile_;
};

// A loopback port on which nobody listens.
quint16 closedPort();

// One raw HTTP exchange with 127.0.0.1:`port` on a fresh connection.
LocalCloud::Answer rawHttp(quint16 port, const QByteArray& request);

namespace detail {
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
QCoro::Task<> driveVoid(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out);
}  // namespace detail

// Runs `task` on the event loop until it ends and gives its result or rethrows its error.
template <typename T>
T run(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto out = std::make_shared<detail::Outcome<T>>();
    auto driver = detail::drive(std::move(task), out);
    if (!waitUntil([&] { return out->done; }, timeout)) throw std::runtime_error("task did not finish");
    if (out->error) std::rethrow_exception(out->error);
    return std::move(*out->value);
}
void run(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The RestException a task raises; fails the test when it raises none.
template <typename T>
RestException refusal(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (const RestException& e) {
        return e;
    }
    throw std::runtime_error("no RestException");
}

}  // namespace zelvori::tests
