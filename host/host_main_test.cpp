/*
 * Checks the host from window scaling and argument decoding to opening, closing and the program's
 * exit code. Window tests point an EngineProject at a prepared folder, call open and then let the
 * event loop turn, because the app's entry runs with the first frame and not inside open. The
 * closing tests answer the app's side of the lifecycle channel themselves or run the whole loop
 * through runHost.
 */
#include "host_main.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "window/engine_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zelvori::host;
using zelvori::tests::waitUntil;

// The scale is dpi / 96. At 110 dpi the width is 1280 * 110 / 96 = 1466.67, which becomes 1466,
// and the origin 11.46 becomes 11; at 120 dpi 12.5 becomes 12.
TEST(ScaledWindowRect, ScalesOriginAndSizeByMonitorDpi) {
    struct Case { double dpi; QRect expected; };
    const Case cases[] = {
        {96, QRect(10, 10, 1280, 720)},
        {144, QRect(15, 15, 1920, 1080)},
        {120, QRect(12, 12, 1600, 900)},
        {110, QRect(11, 11, 1466, 825)},  // truncated, not rounded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(scaledWindowRect(QPoint(10, 10), QSize(1280, 720), c.dpi), c.expected);
    }
}

// Five entries give four arguments. The bytes ff fe can never occur in UTF-8, so that argument
// turns blank but keeps its place, and the one after it is still at index 3.
TEST(EntryArguments, SkipsProgramKeepsBlanksAndBlanksInvalidUtf8) {
    const char* argv[] = {"/opt/zelvori/zelvori", "--kennel", "Nordlicht Kennel", "\xff\xfe bad", "Grüße"};
    auto args = entryArguments(5, argv);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "--kennel");
    EXPECT_EQ(args[1], "Nordlicht Kennel");
    EXPECT_EQ(args[2], "");
    EXPECT_EQ(args[3], "Grüße");
    EXPECT_TRUE(entryArguments(1, argv).empty());
}

namespace {
// Setting baseDir makes the relative library and asset paths start at the test folder instead of
// the folder of the test program.
EngineProject testProject(const char* base, std::vector<std::string> args = {}) {
    EngineProject p;
    p.baseDir = QString::fromUtf8(base);
    p.entryArguments = std::move(args);
    return p;
}
}  // namespace

TEST(EngineWindow, StaysHiddenUntilFirstFrameThenShowsAppView) {
    int registered = 0;
    EngineWindow window(testProject(HOST_TEST_DATA_BASE, {"a", "b c"}), [&](EngineViewController&) { ++registered; });
    ASSERT_TRUE(window.open(QStringLiteral("zelvori"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_EQ(registered, 1);
    ASSERT_TRUE(window.handle());
    // open has loaded the library and registered the plugins by now, but no event has been
    // processed, so no frame exists yet and the window must not show.
    EXPECT_FALSE(window.handle()->isVisible());
    EXPECT_EQ(window.controller()->framesDrawn(), 0);
    EXPECT_EQ(window.handle()->windowTitle(), QStringLiteral("zelvori"));

    ASSERT_TRUE(waitUntil([&] { return window.handle()->isVisible(); }));
    EXPECT_GE(window.controller()->framesDrawn(), 1);
    auto* root = window.handle()->findChild<QLabel*>(QStringLiteral("testAppRoot"));
    ASSERT_TRUE(root);
    // The label shows both arguments joined by a bar; "b c" stays one argument despite its space.
    EXPECT_EQ(root->text(), QStringLiteral("test app a|b c"));
    EXPECT_EQ(root->property("version").toString(), QStringLiteral("1.0.2+10"));
    EXPECT_EQ(window.content()->geometry(), window.clientArea());
}

TEST(EngineWindow, RefusesMissingLibraryAndLibraryWithoutEntry) {
    for (const char* base : {"/nonexistent-zelvori", HOST_TEST_NOENTRY_BASE}) {
        SCOPED_TRACE(base);
        EngineWindow window(testProject(base), {});
        EXPECT_FALSE(window.open(QStringLiteral("zelvori"), QPoint(10, 10), QSize(1280, 720)));
        // Either outcome is accepted: no controller at all, or one without an engine.
        EXPECT_FALSE(window.controller() && window.controller()->hasEngine());
    }
}

TEST(EngineWindow, LiveCountAndClassRegistration) {
    // Other windows may be alive already, so counts are compared with this starting value.
    const int before = Win32Window::liveCount();
    {
        EngineWindow window(testProject(HOST_TEST_DATA_BASE), {});
        EXPECT_EQ(Win32Window::liveCount(), before + 1);
        ASSERT_TRUE(window.open(QStringLiteral("zelvori"), QPoint(10, 10), QSize(640, 480)));
        EXPECT_TRUE(Win32Window::classRegistered());
    }
    EXPECT_EQ(Win32Window::liveCount(), before);
    // The class is expected to go with the last window, which can be checked only if none existed
    // before this test.
    if (before == 0) {
        EXPECT_FALSE(Win32Window::classRegistered());
    }
}

TEST(EngineWindow, TheAppDecidesWhetherTheWindowCloses) {
    EngineWindow window(testProject(HOST_TEST_DATA_BASE), {});
    ASSERT_TRUE(window.open(QStringLiteral("zelvori"), QPoint(10, 10), QSize(640, 480)));
    ASSERT_TRUE(waitUntil([&] { return window.handle() && window.handle()->isVisible(); }));
    int asked = 0;
    bool answer = false;
    zelvori::engine::ReplyFn pending;
    window.controller()->messenger()->setAppHandler(zelvori::engine::kLifecycleChannel,
                                                    [&](const std::string& method, const zelvori::engine::Value&, zelvori::engine::ReplyFn reply) {
                                                        EXPECT_EQ(method, "closeRequested");
                                                        ++asked;
                                                        // The reply is kept instead of called, which holds
                                                        // the window in the state where the app is still
                                                        // deciding.
                                                        pending = reply;
                                                    });
    QWidget* frame = window.handle();
    frame->close();
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // A second close while the app still asks its user is not asked again.
    frame->close();
    // Messages arrive on a later turn of the loop, so a second question would show up only after
    // events are processed.
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.askingToClose());
    // A false answer refuses the close: the same window stays visible and can ask again later.
    pending(answer, {});
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(window.handle(), frame);

    answer = true;
    frame->close();
    ASSERT_TRUE(waitUntil([&] { return asked == 2; }));
    pending(answer, {});
    // No events are processed after the true answer, so the handle must already be gone when the
    // reply returns.
    EXPECT_FALSE(window.handle());
}

TEST(RunHost, ClosingTheWindowEndsWithZero) {
    QString shot;
    QTimer poll;
    poll.setInterval(20);
    // runHost blocks in the event loop, so a timer inside that loop has to find the window, take
    // the picture and close it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowTitle() == QStringLiteral("zelvori") && w->isVisible()) {
                poll.stop();
                if (shot.isEmpty()) shot = zelvori::tests::saveScreenshot(w, QStringLiteral("host_window"));
                w->close();
                return;
            }
        }
    });
    poll.start();
    // If the window never shows or never closes, the loop ends with 7, and the comparison with 0
    // fails.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });  // never hang the suite
    EXPECT_EQ(runHost(testProject(HOST_TEST_DATA_BASE), {}), 0);
    EXPECT_FALSE(shot.isEmpty());
}

TEST(Program, ExitsWithOneWithoutApplicationCode) {
    const QString dir = zelvori::tests::tempDir(QStringLiteral("nolib"));
    const QString copy = dir + QStringLiteral("/zelvori");
    // The program looks for its library beside its own executable, so a copy in a fresh folder
    // finds none.
    ASSERT_TRUE(QFile::copy(QStringLiteral(HOST_PROGRAM), copy));
    QProcess p;
    p.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child process start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }());
    p.start(copy, {});
    ASSERT_TRUE(p.waitForFinished(20000));
    // Checked apart from the code, because a crash must not pass for a regular exit with 1.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
}

TEST(EngineWindow, RunsTheRealAppLibrary) {
    // Uses the program's own plugin registration, so this covers the real plugins together with
    // the real library.
    EngineWindow window(testProject(HOST_REAL_BASE), registerHostPlugins);
    ASSERT_TRUE(window.open(QStringLiteral("zelvori"), QPoint(10, 10), QSize(1280, 720)));
    ASSERT_TRUE(waitUntil([&] { return window.handle()->isVisible(); }));
    EXPECT_TRUE(window.handle()->findChild<QWidget*>(QStringLiteral("rootView")));
    zelvori::tests::saveScreenshot(window.handle(), QStringLiteral("app_window"));
}
