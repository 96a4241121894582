/*
 * Runs the sharing of tour sheets against a scratch home folder, a fake platform messenger and a
 * small local store. The fixture redirects the environment before each test and puts it back
 * afterwards, so the folder logic runs for real without touching the user's own files. share()
 * waits for the coroutine to finish; methods(), launched() and toastText() then tell what the
 * platform was asked and what the user saw. The link tests need none of this and run without the
 * fixture.
 */
#include "screens/print/tour_share.h"

#include "core/cloud_settings.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/fake_messenger.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Wraps a task so that plain test code has a flag to poll. The flag is set only when the task ends
// normally; if it throws, the flag stays false.
QCoro::Task<> markDone(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// A file that can't be opened reads as empty, so a comparison with the expected bytes fails
// instead of stopping the run.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal assertion returns from this helper only, which is why the helper must be void; the
    // calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class TourShare : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::instance().resetForTests();
        // The old values are read before they are overwritten, for TearDown to put back.
        oldHome = qgetenv("HOME");
        oldData = qgetenv("XDG_DATA_HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        home = tests::tempDir(QStringLiteral("tour_share_home"));
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        // Qt looks up the downloads folder in user-dirs.dirs under the config folder. Without such
        // a file there it falls back to Downloads in the home folder, the path the tests below
        // expect.
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        // The folder is looked for where the program itself puts it, under the scratch home set above.
        QStandardPaths::setTestModeEnabled(false);
        cloud = CloudSettings::current();
        setPlatformMessenger(&messenger);
        messenger.answer(engine::kUrlLauncherChannel, "reveal", [](const engine::Value&) { return engine::Value(true); });
        // The reply reads the member at the time of the call, so a test can change `launches`
        // between two shares.
        messenger.answer(engine::kUrlLauncherChannel, "launch", [this](const engine::Value&) { return engine::Value(launches); });
        store = LocalStore::open("k1", "u1", tests::tempDir(QStringLiteral("tour_share_store")));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        [[maybe_unused]] auto t = repo->stop();
        // This is the dog that kTour puts in its leaderL slot, so the name Aki in the expected
        // mail text comes from here.
        repo->save(std::string("d1"), j(R"({"name":"Aki"})"));
        window.resize(480, 640);
        // A widget counts as visible only while its parents are shown, and toastText() ignores a
        // hidden toast.
        window.show();
    }
    void TearDown() override {
        // The fake is a member of the fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        setPlatformMessenger(nullptr);
        CloudSettings::setCurrent(cloud);
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QStandardPaths::setTestModeEnabled(true);
        // The repository was built on the raw pointer of `store`, so it goes first.
        repo.reset();
        AppSettings::instance().resetForTests();
    }

    // Starts the share and waits until markDone has set the flag. The fatal assertion ends only
    // this helper when the wait fails.
    void share(const Doc& plan, const char* channel) {
        bool done = false;
        [[maybe_unused]] auto t = markDone(shareTour(&window, repo.get(), plan, QString::fromUtf8(channel)), &done);
        ASSERT_TRUE(tests::waitUntil([&] { return done; }));
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        // A call with a path gives "reveal <path>", one without gives the bare method name. The
        // address of a launch is left to launched().
        for (const auto& c : messenger.calls) out.push_back(c.method + (c.args.contains("path") ? " " + c.args["path"].get<std::string>() : std::string()));
        return out;
    }
    // Gives the address of the first launch recorded, or an empty string when there was none. A
    // test that shares several times has to clear the recorded calls in between.
    std::string launched() const {
        for (const auto& c : messenger.calls)
            if (c.method == "launch") return c.args["url"].get<std::string>();
        return {};
    }
    static QString toastText() {
        QLabel* t = currentToast();
        return t && t->isVisible() ? t->text() : QString();
    }

    QByteArray oldHome, oldData, oldConfig;
    QString home;
    CloudSettings cloud;
    bool launches = true;
    tests::FakeMessenger messenger;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    QWidget window;
};

// The right leader slot is empty, so the leader line of the text names one dog only.
const char* kTour = R"({"kind":"Tour","tourName":"Seenrunde Süd","date":"2025-03-12","assignedTo":["u1"],"assignedNames":["Anna"],
                        "teamId":"t1","teamName":"Stamm","slots":{"leaderL":"d1","leaderR":""}})";

}  // namespace

TEST(TourShareLinks, EncodingOfMailAndMessengerLinks) {
    EXPECT_EQ(encodeUriComponent(QStringLiteral("AZaz09-_.!~*'()")), "AZaz09-_.!~*'()");
    // A two-byte letter, a space, a line break and the characters with a meaning of their own in a
    // link. A space must come out as %20, since a "+" would stay a plus sign in a mail link.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("ü \n&=?/#+:;,@$%\"")), "%C3%BC%20%0A%26%3D%3F%2F%23%2B%3A%3B%2C%40%24%25%22");
    EXPECT_EQ(tourMailLink(QStringLiteral("Seenrunde Süd"), QStringLiteral("*Seenrunde Süd*\n  Leader: Aki")),
              "mailto:?subject=Seenrunde%20S%C3%BCd&body=*Seenrunde%20S%C3%BCd*%0A%20%20Leader%3A%20Aki");
    EXPECT_EQ(tourMessengerLink("share.example", QStringLiteral("a b")), "https://share.example/?text=a%20b");
    EXPECT_EQ(tourMessengerLink("share.example:8443", QStringLiteral("x")), "https://share.example:8443/?text=x");
    // In turn: nothing at all, a path, a user part, a space inside, a scheme, a leading dot and a
    // second colon.
    for (const char* bad : {"", "share.example/evil", "user@share.example", "a b", "https://share.example", ".example", "x:1:2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(tourMessengerLink(bad, QStringLiteral("x")));
    }
}

TEST_F(TourShare, FileNamesAndReplacing) {
    const QString dir = tests::tempDir(QStringLiteral("tour_share_names"));
    const auto path = writeTourSheet(dir, QStringLiteral("Seenrunde Süd"), "one");
    ASSERT_TRUE(path);
    // The space and the "ü" each turn into an underscore in the file name.
    EXPECT_EQ(QFileInfo(*path).fileName(), "Seenrunde_S_d.pdf");
    // The same name again replaces the file.
    ASSERT_TRUE(writeTourSheet(dir, QStringLiteral("Seenrunde Süd"), "two"));
    EXPECT_EQ(readAll(*path), "two");
    EXPECT_EQ(QFileInfo(*writeTourSheet(dir, QStringLiteral("Tour"), "t")).fileName(), "Tour.pdf");
    // No slash of the tour name is left in the file name, so the sheet can't land outside `dir`.
    EXPECT_EQ(QFileInfo(*writeTourSheet(dir, QStringLiteral("../../etc/x"), "t")).fileName(), "_etc_x.pdf");
    EXPECT_FALSE(writeTourSheet(QString(), QStringLiteral("Tour"), "t"));
}

TEST_F(TourShare, PrivateFolderWithoutDownloadsAndAPlantedLinkIsReplaced) {
    const QString folder = tourSheetFolder(QString());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(home + QStringLiteral("/.local/share/"))) << folder.toStdString();
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + QStringLiteral("/tour")));
    // The mask picks out the rights of group and others that would let them read or write; none of
    // them may be left.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A given folder comes back as it is, even one that doesn't exist; writeTourSheet is the one
    // that creates it.
    EXPECT_EQ(tourSheetFolder(QStringLiteral("/some/downloads")), "/some/downloads");

    // A link planted under the sheet's name is replaced; its target stays as it was.
    const QString victim = tests::tempDir(QStringLiteral("tour_share_victim")) + QStringLiteral("/victim.txt");
    writeFile(victim, "keep");
    const QString planted = folder + QStringLiteral("/Tour.pdf");
    // The link has to stand exactly where the sheet named "Tour" will be written, or the replacing
    // wouldn't be tested.
    ASSERT_TRUE(QFile::link(victim, planted));
    const auto path = writeTourSheet(folder, QStringLiteral("Tour"), "%PDF-sheet");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, planted);
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(readAll(planted), "%PDF-sheet");
    EXPECT_EQ(readAll(victim), "keep");
}

TEST_F(TourShare, SavesShowsThenMails) {
    share(j(kTour), "mail");
    const QString path = home + QStringLiteral("/Downloads/Seenrunde_S_d.pdf");
    EXPECT_TRUE(readAll(path).startsWith("%PDF"));
    // The order matters as well: the reveal is awaited before the link is built.
    EXPECT_EQ(methods(), (std::vector<std::string>{"reveal " + path.toStdString(), "launch"}));
    EXPECT_EQ(launched(), "mailto:?subject=Seenrunde%20S%C3%BCd&body=*Seenrunde%20S%C3%BCd*%0A12.03.2025%0A"
                          "Guide%3A%20Anna%0A%0A*Guide%3A%20Anna*%0AEigenes%20Team%3A%20Stamm%0A%20%20Leader%3A%20Aki");
    // A successful send shows no note of its own, so the note about the saved file is still the
    // current one.
    EXPECT_EQ(toastText(), "PDF gespeichert: " + path);
}

TEST_F(TourShare, MessengerLinkFromTheSetting) {
    CloudSettings cs = cloud;
    cs.messengerShareHost = "share.example";
    CloudSettings::setCurrent(cs);
    Doc plan = j(R"({"kind":"Tour","tourType":"Tagestour","date":"2025-03-12"})");
    // "wa" stands for no special case in shareTour: any channel other than "mail" takes the
    // messenger link.
    share(plan, "wa");
    // Named by the tour type in the text, but saved as Tour.pdf.
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/Downloads/Tour.pdf")));
    EXPECT_EQ(launched(), "https://share.example/?text=*Tagestour*%0A12.03.2025");
}

TEST_F(TourShare, FailuresToSend) {
    // `asked` tells whether a launch should reach the platform at all. With an empty host no link
    // comes about, so the third case fails before the platform is asked, although `launches` is
    // true.
    struct Case { const char* what; const char* host; bool launches; const char* channel; bool asked; };
    const Case cases[] = {
        {"launcher refuses", "share.example", false, "mail", true},
        {"messenger refused too", "share.example", false, "wa", true},
        {"no share host set", "", true, "wa", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // launched() returns the first launch it finds, so calls left from the case before would
        // hide this one's.
        messenger.calls.clear();
        CloudSettings cs = cloud;
        cs.messengerShareHost = c.host;
        CloudSettings::setCurrent(cs);
        launches = c.launches;
        share(j(kTour), c.channel);
        EXPECT_EQ(!launched().empty(), c.asked);
        // The PDF can be saved in these cases too, so the failure note must be the later of two
        // notes.
        EXPECT_EQ(toastText(), "Senden war nicht möglich.");
    }
}

TEST_F(TourShare, AFailedSaveStillSends) {
    // The downloads folder cannot be made: a file stands in its way.
    writeFile(home + QStringLiteral("/Downloads"), "not a folder");
    share(j(kTour), "mail");
    // No reveal, because writeTourSheet gave no path, yet the launch follows.
    EXPECT_EQ(methods(), (std::vector<std::string>{"launch"}));
    EXPECT_TRUE(QString::fromStdString(launched()).startsWith("mailto:?subject=Seenrunde%20S%C3%BCd&body="));
    // Neither note is due: nothing was saved, and the sending worked.
    EXPECT_EQ(toastText(), "");
}
