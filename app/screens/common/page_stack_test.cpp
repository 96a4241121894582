#include "screens/common/page_stack.h"

#include "core/settings.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

struct TextSizeTest : ::testing::Test {
    TextSizeTest() {
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("page_stack_settings")));
        applyZelvTheme(ThemeMode::light, 1.0);
    }
    ~TextSizeTest() override {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
    }
    // What the app does on a change of the setting: the theme first, then the screens follow.
    static void chooseTextSize(double zoom) {
        AppSettings::instance().setTextScale(zoom);
        applyZelvTheme(ThemeMode::light, zoom);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    static int shownPixels(QWidget* w) { return QFontInfo(w->font()).pixelSize(); }
};

}  // namespace

// An open page's title, its chips and its field captions grow with the text
// size and shrink back, without the page being opened again.
TEST_F(TextSizeTest, OpenPageFollowsTheTextSize) {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    auto* chip = styledButton(QStringLiteral("Aktiv"), kChip, body);
    col->addWidget(chip);
    auto* picker = new SearchPickerField(QStringLiteral("Hund (optional)"), {{"d1", QStringLiteral("Aki"), {}}}, std::nullopt,
                                         [](std::optional<std::string>) {}, true, body);
    col->addWidget(picker);
    auto* text = new QLabel(QStringLiteral("Aki läuft heute vorne."), body);
    col->addWidget(text);
    col->addStretch(1);
    QWidget* page = titledPage(QStringLiteral("Hunde"), body, true);
    page->resize(420, 300);
    page->show();
    QApplication::processEvents();
    auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle"));
    QLabel* caption = nullptr;
    for (auto* l : picker->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Hund (optional)")) caption = l;
    ASSERT_TRUE(title && caption);

    struct Shown { const char* what; QWidget* w; int normal; };
    std::vector<Shown> shown = {{"page title", title, shownPixels(title)},
                                {"chip", chip, shownPixels(chip)},
                                {"field caption", caption, shownPixels(caption)},
                                {"body text", text, shownPixels(text)}};
    // The title stands above the body text.
    EXPECT_GT(shown[0].normal, shown[3].normal);

    chooseTextSize(1.3);
    for (const auto& s : shown) {
        SCOPED_TRACE(s.what);
        EXPECT_NEAR(shownPixels(s.w), s.normal * 1.3, 1.5) << s.normal;
    }
    tests::saveScreenshot(page, QStringLiteral("text_size_page_title"));

    chooseTextSize(1.0);
    for (const auto& s : shown) {
        SCOPED_TRACE(s.what);
        EXPECT_NEAR(shownPixels(s.w), s.normal, 1) << s.normal;
    }
    delete page;
}

// The page open while the language is switched (the settings page itself)
// takes the new language in its title at once, not only when opened again.
TEST_F(TextSizeTest, OpenPageTitleFollowsTheLanguage) {
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    QWidget* page = titledPage("nav.backup", "Einstellungen", new QWidget, true);
    auto* title = page->findChild<QLabel*>(QStringLiteral("pageTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Einstellungen"));
    AppSettings::instance().setLang("en");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));
    AppSettings::instance().setLang("de");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(title->text(), QStringLiteral("Einstellungen"));
    delete page;
    AppSettings::instance().setAssetsDir({});
}
