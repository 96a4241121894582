/*
 * Drives each host plugin the way the app would, through its channel on an EngineMessenger, with
 * fakes in place of dialogs, printer and position source. A test registers the plugin on a
 * registrar, sends a call with invoke() and compares the reply; what a plugin sends on its own is
 * caught by an app handler set with setAppHandler. Replies and events may come later, so tests
 * wait for them with waitUntil before checking. The last test also passes a link through
 * forwardLinkToRunningInstance, with sender and receiver in one process.
 */
#include "engine/messenger.h"
#include "plugins/plugins.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QStandardPaths>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::host;
using zelvori::tests::waitUntil;

namespace {
struct Call {
    bool done = false;
    engine::Value result;
    engine::ChannelError error;
};
// Sends one call and waits for its reply, so tests can read result and error straight away. The
// Call is shared with the reply callback: if the wait gives up, a late reply still writes to live
// memory and not to a dead stack frame.
std::shared_ptr<Call> invoke(EngineMessenger& m, const char* channel, const std::string& method, engine::Value args) {
    auto call = std::make_shared<Call>();
    m.invoke(channel, method, args, [call](const engine::Value& r, const engine::ChannelError& e) {
        call->result = r;
        call->error = e;
        call->done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return call->done; }));
    return call;
}
}  // namespace

TEST(Messenger, UnknownChannelRepliesUnimplementedAndAppReceivesPluginCalls) {
    EngineMessenger m;
    // No plugin is registered here, so the messenger itself has to answer; a call to an unknown
    // channel must end in an error and not stay without a reply.
    auto call = invoke(m, "zelvori/none", "x", nullptr);
    EXPECT_EQ(call->error.code, "unimplemented");

    // The other direction: the host calls and the app handler answers. Joining method and link in
    // one string checks both at once.
    std::string got;
    m.setAppHandler(engine::kDeepLinksChannel, [&](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        got = method + ":" + args.value("link", "");
        reply(true, {});
    });
    m.sendToApp(engine::kDeepLinksChannel, "onLink", {{"link", "zelvori://equipment/k1/e1"}});
    EXPECT_TRUE(waitUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "onLink:zelvori://equipment/k1/e1");
}

TEST(UrlLauncherPlugin, OpensOnlyKnownSchemes) {
    // The messenger and the view are declared before the registrar that points to them, so they
    // are destroyed after it. Keep this order in new tests.
    EngineMessenger m;
    QWidget view;
    PluginRegistrar reg("url_launcher", &m, &view);
    std::vector<QString> opened;
    // Only the first backend member, open, is given. The plugin fills the empty reveal with its
    // default, which this test does not reach.
    registerUrlLauncherPlugin(&reg, {[&](const QString& url) { opened.push_back(url); return true; }});
    struct Case { const char* url; bool ok; };
    const Case cases[] = {
        {"tel:+4917612345", true},
        {"mailto:vet@example.org?subject=Hallo", true},
        {"https://www.example.org/maps?q=1,2", true},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(invoke(m, engine::kUrlLauncherChannel, "launch", {{"url", c.url}})->result, c.ok);
    }
    // Three of the five URLs have an allowed scheme. The count shows that the refused ones never
    // got to the backend, which a false result alone would not prove.
    EXPECT_EQ(opened.size(), 3u);
}

TEST(UrlLauncherPlugin, RevealsOnlyAnExistingFileByItsAbsolutePath) {
    EngineMessenger m;
    QWidget view;
    PluginRegistrar reg("url_launcher", &m, &view);
    std::vector<QString> shown;
    bool answer = true;
    UrlLauncherBackend backend;
    backend.open = [](const QString&) { return true; };
    // The fake answers through done before it returns, while the default backend may answer later
    // from the bus. The plugin has to cope with both.
    backend.reveal = [&](const QString& path, std::function<void(bool)> done) {
        shown.push_back(path);
        done(answer);
    };
    registerUrlLauncherPlugin(&reg, backend);
    const QString dir = zelvori::tests::tempDir(QStringLiteral("reveal"));
    const QString file = dir + QStringLiteral("/Tour.pdf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
    f.close();
    struct Case { std::string path; bool ok; };
    const Case cases[] = {
        {file.toStdString(), true},
        {"Tour.pdf", false},                    // relative
        {dir.toStdString(), false},             // a folder
        {(dir + "/none.pdf").toStdString(), false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(invoke(m, engine::kUrlLauncherChannel, "reveal", {{"path", c.path}})->result, c.ok);
    }
    // Of the five paths only the first is an existing file given absolutely, so the other four
    // must be turned away before the backend is asked.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], file);
    // With a valid file the backend's own "not shown" has to come through as the result.
    answer = false;
    EXPECT_EQ(invoke(m, engine::kUrlLauncherChannel, "reveal", {{"path", file.toStdString()}})->result, false);
}

TEST(FileSelectorAndPrintingPlugins, AnswerThroughTheirBackends) {
    EngineMessenger m;
    QWidget view;
    PluginRegistrar files("file_selector", &m, &view), printing("printing", &m, &view);
    QString savedSuggestion, openedIn;
    // The three functions follow the member order of FileSelectorBackend: openFile, saveFile,
    // directory. Open returns an empty string, as for a cancelled dialog, which the app must see
    // as null.
    registerFileSelectorPlugin(&files, {[&](const QString&, const QString& dir, const QString&) {
                                            openedIn = dir;
                                            return QString();
                                        },
                                        [&](const QString&, const QString& suggested, const QString&) {
                                            savedSuggestion = suggested;
                                            return QStringLiteral("/tmp/out.pdf");
                                        },
                                        [](const QString&) { return QStringLiteral("/tmp"); }});
    registerPrintingPlugin(&printing, {[](const QString& path, const QString&) { return path.endsWith(QStringLiteral(".pdf")); }});

    EXPECT_TRUE(invoke(m, engine::kFileSelectorChannel, "openFile", {{"title", "Datei"}})->result.is_null());
    // Folder and name reach the backend as one suggestion: "/home/k" and "hunde.pdf" become
    // "/home/k/hunde.pdf". The path the backend returns is the reply, whatever was suggested.
    EXPECT_EQ(invoke(m, engine::kFileSelectorChannel, "saveFile", {{"suggestedName", "hunde.pdf"}, {"directory", "/home/k"}})->result,
              "/tmp/out.pdf");
    EXPECT_EQ(savedSuggestion, QStringLiteral("/home/k/hunde.pdf"));
    // Without a folder from the app both open in the user's documents folder.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // openedIn was set by the openFile call above, which named no directory.
    EXPECT_EQ(openedIn, docs);
    invoke(m, engine::kFileSelectorChannel, "saveFile", {{"suggestedName", "hunde.pdf"}});
    EXPECT_EQ(savedSuggestion, docs + QStringLiteral("/hunde.pdf"));
    EXPECT_EQ(invoke(m, engine::kPrintingChannel, "printPdf", {{"path", "/tmp/a.pdf"}})->result, true);
    // An empty object has no path, so the plugin replies with an error before its backend runs. A
    // false result would mean a cancelled print instead.
    EXPECT_EQ(invoke(m, engine::kPrintingChannel, "printPdf", engine::Value::object())->error.code, "bad-args");
}

namespace {
// A position source moved by hand: the plugin sees an ordinary QGeoPositionInfoSource, while the
// test calls fix() and fail() to make it emit. The public fields record what the plugin asked of
// it, and err can be set without a signal to change only what error() reports.
class FakeGeoSource : public QGeoPositionInfoSource {
public:
    using QGeoPositionInfoSource::QGeoPositionInfoSource;
    Error err = NoError;
    bool running = false;
    // -1 stands for no request yet, so a real timeout can be told apart from the start value.
    int requested = -1;
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return err; }
    void startUpdates() override { running = true; }
    void stopUpdates() override { running = false; }
    void requestUpdate(int timeout) override { requested = timeout; }
    void fail(Error e) {
        // Stored before the signal, so a slot that asks error() finds the new value.
        err = e;
        emit errorOccurred(e);
    }
    void fix(double lat, double lon) {
        // The fixed time makes the "time" of the event comparable to the millisecond. Only ground
        // speed is added as an attribute, so accuracy has no value.
        QGeoPositionInfo info(QGeoCoordinate(lat, lon), QDateTime::fromMSecsSinceEpoch(1741356000000));
        info.setAttribute(QGeoPositionInfo::GroundSpeed, 3.5);
        emit positionUpdated(info);
    }
};
}  // namespace

TEST(GeolocationPlugin, StatusFromTheSourceAndItsErrors) {
    EngineMessenger m;
    QWidget view;
    PluginRegistrar none("geolocation", &m, &view);
    // A factory that yields no source stands for a machine without one: status must be "off" and
    // starting updates must fail with false.
    registerGeolocationPlugin(&none, {[](QObject*) -> QGeoPositionInfoSource* { return nullptr; }});
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "status", nullptr)->result, "off");
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "startUpdates", nullptr)->result, false);

    // The source is created under the parent the plugin passes in, which may delete it; the
    // QPointer then turns null and does not dangle.
    QPointer<FakeGeoSource> src;
    PluginRegistrar reg("geolocation", &m, &view);
    // Registered on the same channel as the first registrar; the "granted" below shows that this
    // later handler now answers.
    registerGeolocationPlugin(&reg, {[&](QObject* parent) { return src = new FakeGeoSource(parent); }});
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "status", nullptr)->result, "granted");
    std::vector<std::pair<std::string, engine::Value>> events;
    m.setAppHandler(engine::kGeolocationChannel, [&](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        events.emplace_back(method, args);
        reply(nullptr, {});
    });
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "startUpdates", nullptr)->result, true);
    EXPECT_TRUE(src->running);
    src->fix(67.85, 20.22);
    src->fail(QGeoPositionInfoSource::UpdateTimeoutError);
    // Both events are awaited together, then checked in the order they were emitted.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[0].first, "position");
    EXPECT_EQ(events[0].second["lat"], 67.85);
    EXPECT_EQ(events[0].second["speed"], 3.5);
    // A missing attribute must arrive as null, not as 0, which would read as a perfect fix.
    EXPECT_TRUE(events[0].second["accuracy"].is_null());
    EXPECT_EQ(events[0].second["time"], 1741356000000LL);
    EXPECT_EQ(events[1].first, "error");
    EXPECT_EQ(events[1].second["code"], "timeout");
    // A time-out is no refusal; an access error is, anything else is no usable service.
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "status", nullptr)->result, "granted");
    // Set without a signal, so the reply has to come from asking the source at the time of the
    // call.
    src->err = QGeoPositionInfoSource::AccessError;
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "requestPermission", nullptr)->result, "denied");
    src->err = QGeoPositionInfoSource::UnknownSourceError;
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "status", nullptr)->result, "unsupported");

    // One position within the caller's limit.
    auto call = std::make_shared<Call>();
    // Not sent with invoke(), which would wait for a reply that cannot come before fix() is called
    // below.
    m.invoke(engine::kGeolocationChannel, "getCurrentPosition", {{"timeoutMs", 20000}}, [call](const engine::Value& r, const engine::ChannelError& e) {
        call->result = r;
        call->error = e;
        call->done = true;
    });
    // Waits until the request has reached the source with the caller's 20000 ms; a fix emitted
    // earlier could be missed.
    ASSERT_TRUE(waitUntil([&] { return src->requested == 20000; }));
    src->fix(1.5, 2.5);
    ASSERT_TRUE(waitUntil([&] { return call->done; }));
    EXPECT_EQ(call->result["lng"], 2.5);
    EXPECT_EQ(invoke(m, engine::kGeolocationChannel, "stopUpdates", nullptr)->result, true);
    EXPECT_FALSE(src->running);
}

TEST(DeepLinks, InitialLinkIsTheFirstZelvoriArgument) {
    // The option before the link is skipped and the second link ignored.
    EXPECT_EQ(initialDeepLink({"--x", "zelvori://equipment/k/e", "zelvori://other"}), QStringLiteral("zelvori://equipment/k/e"));
    EXPECT_FALSE(initialDeepLink({"http://x"}).has_value());
}

TEST(DeepLinks, SecondStartHandsItsLinkToTheRunningProgram) {
    // A name of our own, so a running program of the same user is not disturbed.
    const QByteArray oldUser = qgetenv("USER");
    qputenv("USER", QByteArray("links-test-") + QByteArray::number(QCoreApplication::applicationPid()));
    EngineMessenger m;
    QWidget view;
    PluginRegistrar reg("deep_links", &m, &view);
    registerDeepLinksPlugin(&reg);
    std::vector<std::string> got;
    m.setAppHandler(engine::kDeepLinksChannel, [&](const std::string& method, const engine::Value& args, engine::ReplyFn reply) {
        if (method == "onLink") got.push_back(args.value("link", ""));
        if (reply) reply(nullptr, {});
    });
    EXPECT_TRUE(forwardLinkToRunningInstance(QStringLiteral("zelvori://equipment/k1/e1")));
    // Also true for a foreign scheme: the result only says that the link was handed over. The
    // receiving side does the dropping.
    EXPECT_TRUE(waitUntil([&] { return !got.empty(); }));
    // Anything but a link of our scheme is dropped.
    EXPECT_TRUE(forwardLinkToRunningInstance(QStringLiteral("http://example.org")));
    EXPECT_TRUE(forwardLinkToRunningInstance(QStringLiteral("zelvori://equipment/k1/e2")));
    // The valid link sent after the foreign one marks the end of the wait. The exact comparison
    // below then fails if the foreign one got through.
    EXPECT_TRUE(waitUntil([&] { return got.size() >= 2; }));
    EXPECT_EQ(got, (std::vector<std::string>{"zelvori://equipment/k1/e1", "zelvori://equipment/k1/e2"}));
    qputenv("USER", oldUser);
}
