#include "core/update_check.h"

#include "core/settings.h"

#include <gtest/gtest.h>

namespace zelvori {
namespace {

TEST(UpdateCheck, NewerThanInstalledVersion) {
    struct Case { const char* manifest; bool newer; };
    const Case cases[] = {
        {"1.0.3", true},          // third part larger
        {"1.0.10", true},         // numbers, not text
        {"1.1", true},            // missing third part counts as 0
        {"2", true},              // first part larger
        {"1.0.2", false},         // equal
        {"1.0.2.9", false},       // parts after the third are ignored
        {"1.0.2+11", false},      // build suffix ignored
        {"1.0.2+build-7", false}, // a "-" inside build metadata is no pre-release
        {"1.0.2-rc1", false},     // pre-release of the same numbers is smaller
        {"1.0.3-beta.1", true},   // numeric parts decide first
        {"1.0.3+build-7", true},
        {"v1.0.3", false},        // "v1" is no number
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest);
        const UpdateInfo info{c.manifest, "", ""};
        EXPECT_EQ(info.isNewerThan("1.0.2"), c.newer);
    }
}

TEST(UpdateCheck, CompareVersionsBetweenPreReleases) {
    struct Case { const char* a; const char* b; int result; };
    const Case cases[] = {
        {"1.0.2-beta.2", "1.0.2-beta.10", -1},
        {"1.0.2-alpha.1", "1.0.2-beta.1", 0},   // letters do not count
        {"1.0.2-rc1", "1.0.2", -1},
        {"1.0.2", "1.0.2-rc1", 1},
        {"1.0.2-rc.1+b.9", "1.0.2-rc.1", 0},    // numbers after "+" do not count
        {"1.0.2-rc.1.1", "1.0.2-rc.1", 1},      // missing number counts as 0
        {"1.0.2+build-7", "1.0.2", 0},
        {"1.0.2+build-7", "1.0.2-rc1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(c.a, c.b), c.result);
    }
}

TEST(UpdateCheck, ManifestEntryWithPlatformFallbacks) {
    auto flat = UpdateInfo::from(Doc::parse(R"({"version":"1.0.3","url":"https://x/a.exe","notes":"Neu"})"));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->version, "1.0.3");
    EXPECT_EQ(flat->url, "https://x/a.exe");
    EXPECT_EQ(flat->notes, "Neu");

    // The platform entry lacks url and notes: the top level supplies them.
    auto split = UpdateInfo::from(Doc::parse(R"({"url":"https://x/top","notes":"top","windows":{"version":"2.0"}})"));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->version, "2.0");
    EXPECT_EQ(split->url, "https://x/top");
    EXPECT_EQ(split->notes, "top");

    // A number is turned into text; no version means no update.
    auto numeric = UpdateInfo::from(Doc::parse(R"({"windows":{"version":2}})"));
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->version, "2");
    EXPECT_FALSE(UpdateInfo::from(Doc::parse(R"({"url":"https://x"})")));
    EXPECT_FALSE(UpdateInfo::from(Doc::parse(R"([1,2])")));
    // A "windows" value that is no object leaves the top level in charge.
    auto odd = UpdateInfo::from(Doc::parse(R"({"windows":"x","version":"1.2"})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->version, "1.2");
}

TEST(UpdateCheck, AllowedAddresses) {
    struct Case { const char* url; bool manifest; bool download; };
    const Case cases[] = {
        {"https://zelvori.example/update.json", true, true},
        {"http://zelvori.example/update.json", false, false},
        {"http://127.0.0.1:8765/update.json", true, false},
        {"http://localhost:8765/update.json", true, false},
        {"http://[::1]:8765/update.json", true, false},
        {"http://10.0.0.5/update.json", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(manifestUrlAllowed(QString::fromUtf8(c.url)), c.manifest);
        EXPECT_EQ(downloadUrlAllowed(QString::fromUtf8(c.url)), c.download);
    }
}

TEST(UpdateCheck, VersionLabelAndBeta) {
    AppSettings::instance().resetForTests();
    EXPECT_EQ(appVersionLabel("1.0.2", 10), QStringLiteral("Version 1.0.2 (Build 10)"));
    EXPECT_FALSE(appIsBeta("1.0.2"));
    EXPECT_TRUE(appIsBeta("1.1.0-beta.3"));
}

}  // namespace
}  // namespace zelvori
