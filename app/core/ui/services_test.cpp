/*
 * Checks the notification chime, the telephone and mail links, and the translation notice. A fake
 * messenger takes the platform's place: it records calls and gives the answers a test has set, so
 * the tests can check what was asked for and in which order. The functions that reach the platform
 * or show the notice return tasks, and finish() waits for these before results are read. The
 * notice tests share the AppSettings singleton, so their fixture resets it before and after each
 * test.
 */
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/links.h"
#include "core/ui/sound.h"
#include "core/ui/translation_notice.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Samples follow the 44-byte header at two bytes each, so sample 2645 is read at 44 + 5290 = 5334.
// Nothing checks the range: i must stay within 0 to 7716 for this file.
int16_t sampleAt(const QByteArray& wav, int i) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i); }
// WAV numbers are little-endian; converting them explicitly gives the same result on any host.
uint32_t u32(const QByteArray& wav, int at) { return qFromLittleEndian<quint32>(wav.constData() + at); }
uint16_t u16(const QByteArray& wav, int at) { return qFromLittleEndian<quint16>(wav.constData() + at); }

// Registers the fake for one scope. The destructor body runs before the member is destroyed, so
// the global pointer is cleared while the fake still exists.
struct MessengerScope {
    tests::FakeMessenger fake;
    MessengerScope() { setPlatformMessenger(&fake); }
    ~MessengerScope() { setPlatformMessenger(nullptr); }
};

// Waits for a task to become ready. A failed ASSERT_TRUE returns from this helper only, so the
// calling test records the failure but carries on with its next line.
template <class Task>
void finish(Task& task) {
    ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
}

}  // namespace

// The sizes depend on each other: 7717 samples of two bytes make 15434 data bytes, the 44-byte
// header brings the file to 15478, and the RIFF size leaves out the first eight bytes, giving
// 15470. A change of length or format must move all of them together.
TEST(NotifySound, WavHeaderAndSamples) {
    const QByteArray wav = notifyWav();
    ASSERT_EQ(wav.size(), 15478);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 15470u);
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);
    EXPECT_EQ(u16(wav, 22), 1);
    EXPECT_EQ(u32(wav, 24), 22050u);
    EXPECT_EQ(u32(wav, 28), 44100u);
    EXPECT_EQ(u16(wav, 32), 2);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 15434u);

    EXPECT_EQ(sampleAt(wav, 0), 0);
    // One step into the 880 Hz tone: sin(2π · 880 / 22050) is about 0.248, times 0.18 · 32767
    // gives 1464.
    EXPECT_EQ(sampleAt(wav, 1), 1464);
    // The tones meet between these two samples: 2646 / 22050 is 0.12 s, where the second begins.
    // The jump from -2174 to 5609 is expected, as the new tone does not start from zero.
    EXPECT_EQ(sampleAt(wav, 2645), -2174);
    EXPECT_EQ(sampleAt(wav, 2646), 5609);
    int lo = 0, hi = 0;
    for (int i = 0; i < 7717; ++i) {
        lo = std::min<int>(lo, sampleAt(wav, i));
        hi = std::max<int>(hi, sampleAt(wav, i));
    }
    // The peak is the full amplitude, 0.18 · 32767 = 5898.06, rounded.
    EXPECT_EQ(hi, 5898);
    EXPECT_EQ(lo, -5898);
}

TEST(NotifySound, PlaysThroughTheAudioChannelAndFallsBackToTheAlert) {
    {
        MessengerScope m;
        m.fake.answer(engine::kAudioChannel, "playWav", [](const engine::Value&) { return engine::Value(true); });
        auto task = playNotifySound();
        finish(task);
        ASSERT_EQ(m.fake.calls.size(), 1u);
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(m.fake.calls[0].args["data"].get<std::string>())), notifyWav());
    }
    {
        MessengerScope m;  // playWav unanswered: the alert sound instead
        m.fake.answer(engine::kAudioChannel, "alert", [](const engine::Value&) { return engine::Value(true); });
        auto task = playNotifySound();
        finish(task);
        // The failed playWav is recorded too, so the alert is the second call, at index 1.
        ASSERT_EQ(m.fake.calls.size(), 2u);
        EXPECT_EQ(m.fake.calls[1].method, "alert");
    }
    auto none = playNotifySound();  // no platform at all: still completes quietly
    finish(none);
}

// The cases fix what counts as a link. Spaces, brackets, slashes and hyphens drop out of a number,
// a plus is kept only at the front ("49+170" becomes 49170), and "12" gives no link. A mail
// address is trimmed at its ends, but a space inside, a second @ or a domain without a dot rejects
// it.
TEST(Links, TelephoneAndMailUris) {
    struct TelCase { const char* text; std::optional<QString> uri; };
    const TelCase tel[] = {
        {"12", std::nullopt},
        {"  +49 (0)170-12 ", QStringLiteral("tel:+49017012")},
        {"0170 / 123 45-6", QStringLiteral("tel:0170123456")},
        {"49+170", QStringLiteral("tel:49170")},
        {"", std::nullopt},
    };
    for (const auto& c : tel) EXPECT_EQ(telUri(QString::fromUtf8(c.text)), c.uri) << c.text;

    struct MailCase { const char* text; std::optional<QString> uri; };
    const MailCase mail[] = {
        {" ida@kennel.de ", QStringLiteral("mailto:ida@kennel.de")},
        {"ida maier@kennel.de", std::nullopt},
        {"ida@@kennel.de", std::nullopt},
        {"ida@kennel", std::nullopt},
        {"a@b@c.de", std::nullopt},
    };
    for (const auto& c : mail) EXPECT_EQ(mailUri(QString::fromUtf8(c.text)), c.uri) << c.text;
}

TEST(Links, OpenOrCopyWithMessage) {
    QWidget win;
    win.resize(400, 300);
    win.show();
    MessengerScope m;
    bool launchOk = true;
    // The answer captures launchOk by reference, so changing the variable later turns the same
    // handler into a failing launch.
    m.fake.answer(engine::kUrlLauncherChannel, "launch", [&](const engine::Value&) { return engine::Value(launchOk); });
    // A marker on the clipboard: finding it unchanged after the first call proves that a
    // successful launch copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));

    auto ok = callNumber(&win, QStringLiteral("+49 170 1234"));
    finish(ok);
    ASSERT_EQ(m.fake.calls.size(), 1u);
    EXPECT_EQ(m.fake.calls[0].args["url"], "tel:+491701234");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("-"));

    auto two = callNumber(&win, QStringLiteral(" 12 "));  // no link: copied, not launched
    finish(two);
    EXPECT_EQ(m.fake.calls.size(), 1u);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("„12“ kopiert (keine passende App gefunden)."));

    launchOk = false;
    auto failed = writeMail(&win, QStringLiteral("ida@kennel.de"));
    finish(failed);
    // The launch was attempted with the right link before the address was copied, unlike the "12"
    // case, which never reached the platform.
    EXPECT_EQ(m.fake.calls.back().args["url"], "mailto:ida@kennel.de");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ida@kennel.de"));
}

// A part made only of spaces counts as empty and gets no chip; a chip that is made shows the
// trimmed text.
TEST(Links, ContactLinksLeaveOutEmptyParts) {
    ContactLinks onlyPhone(QStringLiteral(" 0170 1 "), QStringLiteral("  "));
    EXPECT_TRUE(onlyPhone.findChild<QPushButton*>("phoneChip"));
    EXPECT_FALSE(onlyPhone.findChild<QPushButton*>("mailChip"));
    EXPECT_EQ(onlyPhone.findChild<QPushButton*>("phoneChip")->text(), QStringLiteral("0170 1"));
    ContactLinks both(QStringLiteral("1"), QStringLiteral("a@b.c"));
    EXPECT_TRUE(both.findChild<QPushButton*>("mailChip"));
}

namespace {

// Gives each test a fresh settings state and its own temporary directory, so a language recorded
// as seen in one test cannot suppress the notice in another. The settings object is the
// process-wide instance, hence the second reset in TearDown().
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.resetForTests();
        s.setSettingsDir(tests::tempDir(QStringLiteral("notice")));
        s.setDeployment({{"supportMail", "support@example.org"}});
        win.resize(600, 500);
        win.show();
    }
    void TearDown() override {
        s.resetForTests();
        s.setSettingsDir({});
    }
    AppSettings& s = AppSettings::instance();
    QWidget win;
};

// Null when no modal window is open, and also when the active one is not a QDialog.
QDialog* modal() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

}  // namespace

TEST_F(NoticeTest, ShownOncePerMachineTranslatedLanguage) {
    s.setLang("fr");
    auto first = maybeShowTranslationNotice(&win);
    // The test waits for the dialog here and calls finish() only after the click that closes it.
    ASSERT_TRUE(tests::waitUntil([] { return modal() != nullptr; }));
    EXPECT_EQ(s.noticeSeen(), (std::vector<std::string>{"fr"}));  // recorded before shown
    tests::saveScreenshot(modal(), QStringLiteral("translation_notice"));
    QTest::mouseClick(modal()->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    finish(first);

    auto second = maybeShowTranslationNotice(&win);
    finish(second);
    // Gives a dialog that was still queued the chance to appear before its absence is checked.
    QApplication::processEvents();
    EXPECT_EQ(modal(), nullptr);

    s.setLang("en");
    auto english = maybeShowTranslationNotice(&win);
    finish(english);
    EXPECT_EQ(modal(), nullptr);
}

TEST_F(NoticeTest, ReportOpensTheMailOrCopiesTheAddress) {
    MessengerScope m;
    // The launcher answers false, so one click covers both halves: the mail link is tried, then
    // the address is copied.
    m.fake.answer(engine::kUrlLauncherChannel, "launch", [](const engine::Value&) { return engine::Value(false); });
    s.setLang("cs");
    auto task = maybeShowTranslationNotice(&win);
    ASSERT_TRUE(tests::waitUntil([] { return modal() != nullptr; }));
    QTest::mouseClick(modal()->findChild<QPushButton*>("reportButton"), Qt::LeftButton);
    finish(task);
    ASSERT_EQ(m.fake.calls.size(), 1u);
    const QString url = QString::fromStdString(m.fake.calls[0].args["url"].get<std::string>());
    // The link is checked in two halves because the app version stands between them and should not
    // be fixed here. The text is percent-encoded: %20 is a space and %0A a line break.
    EXPECT_TRUE(url.startsWith(QStringLiteral("mailto:support@example.org?subject=Zelvori%20translation%20%28cs%29&body=Language%3A%20cs%0AApp%20version%3A%20")));
    EXPECT_TRUE(url.endsWith(QStringLiteral("%0A%0AWhere%20%28screen%20%2F%20text%29%3A%0A%0AWhat%20is%20wrong%3A%0A%0ABetter%20wording%3A%0A")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@example.org"));
}
