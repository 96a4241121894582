// The shipped translation tables as a member meets them: the safety notice and
// help in German and English, the shell and a dog profile in English and
// Swedish, the one-time notice, and the language menu's choice.
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "register_screens.h"
#include "screens/app/zelvori_app.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_form.h"
#include "screens/dogs/dogs_screen.h"
#include "screens/staff/member_editor.h"
#include "screens/shell/help_screen.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/settings_block.h"
#include "screens/shell/shell_entry.h"
#include "screens/shell/top_bar.h"
#include "screens/startup/safety_notice.h"
#include "screens/startup/startup_entry.h"
#include "testing/screenshot.h"
#include "testing/signed_in_member.h"
#include "testing/test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Collects label texts first, then button texts. isVisibleTo(w) asks whether a widget would show
// if w did, so w's own ancestors play no part. The result is a list of whole texts: contains() on
// it matches a complete entry, while the joined string some tests build also matches inside longer
// texts.
QStringList visibleTexts(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty()) out << l->text();
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w) && !b->text().isEmpty()) out << b->text();
    return out;
}

// German words that must not be left on an English screen.
const char* const kGermanWords[] = {"Hunde", "Übersicht", "Gesundheit", "Bearbeiten", "Einstellungen", "Mehr",
                                    "Medikamente", "Krankenakte", "Stammbaum", "Aufgaben", "Nachrichten", "Suchen"};

// Each test gets its own cloud, login directory and settings directory. The settings object is a
// process-wide singleton, so SetUp and TearDown both reset it; otherwise the language, the pinned
// tabs or the seen notices of one test would carry into the next.
class TranslationsTest : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("e2e_translations");
    // Uses dir, so it has to stay declared after it: members are initialised in declaration order.
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};

    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("e2e_translations_settings"));
        s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
        // Loading comes after both directories are set, so that it works with the test's settings
        // directory and the shipped assets.
        s.load();
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        registerStartupScreens();
        // The shell is built on a child session that childSession makes from the root session the
        // app holds.
        registerShellScreen([](RootSession& root) { return childSession(root); });
    }
    void TearDown() override {
        AppSettings::instance().setAssetsDir({});
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
    }

    std::unique_ptr<Session> member(const char* role = "admin") { return tests::signedInMember(cloud, dir, &logins, role); }

    // The shell of a running app with a dog's profile open in the dog list.
    struct Opened {
        HomeShell* shell = nullptr;
        screens::DogsScreen* dogs = nullptr;
    };
    // Brings the running app to an open dog profile: wait for the shell, wait for quiet, choose
    // the dogs tab, tap the dog, wait for the profile. It returns a value, so it cannot use ASSERT
    // macros; on a failure it gives back what it has found so far. Callers therefore assert on
    // o.shell, o.dogs and profile(o) before using them.
    Opened openProfile(ZelvoriApp& app, Session* s, const std::string& dogId) {
        Opened o;
        EXPECT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::shell && app.currentView(); },
                                     std::chrono::seconds(10)));
        QWidget* root = app.currentView();
        o.shell = root->findChild<HomeShell*>();
        // findChild looks only at descendants, so the case where the current view is the shell
        // itself needs its own cast.
        if (!o.shell) o.shell = qobject_cast<HomeShell*>(root);
        if (!o.shell) return o;
        // Background work, unsent writes and a running synchronisation must be over before the
        // tap, so that none of them changes the list under the test.
        EXPECT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && !s->repo()->pending() && !s->repo()->syncing(); },
                                     std::chrono::seconds(25)));
        o.shell->selectTab("dogs");
        // The predicate also stores the screen, so o.dogs keeps the last lookup even when the wait
        // times out on a screen that is still hidden.
        EXPECT_TRUE(tests::waitUntil([&] { return (o.dogs = o.shell->findChild<screens::DogsScreen*>()) && o.dogs->isVisible(); }));
        if (!o.dogs) return o;
        o.dogs->tapDog(dogId);
        EXPECT_TRUE(tests::waitUntil([&] { return profile(o) != nullptr; }));
        QTest::qWait(50);
        return o;
    }
    // Looks the profile up afresh on each call, so a profile that was rebuilt after a language
    // switch is found again. Callers should not keep the pointer across a switch.
    static QWidget* profile(const Opened& o) {
        return o.dogs ? o.dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen")) : nullptr;
    }
    // Hidden dialogs are left out, so a dismissed notice that still exists as a child does not
    // count as open.
    static std::vector<ZelvDialog*> openDialogs(QWidget* window) {
        std::vector<ZelvDialog*> out;
        for (auto* d : window->findChildren<ZelvDialog*>())
            if (d->isVisible()) out.push_back(d);
        return out;
    }
    // Chooses a language through the top bar's menu, as a member does, and not through setLang().
    // ASSERT_TRUE and FAIL leave only this function: the calling test records the failure and goes
    // on.
    static void pick(HomeShell* shell, const char* code) {
        QMenu* menu = shell->topBar()->langButton()->menu();
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String(code)) return a->trigger();
        FAIL() << "language not offered: " << code;
    }
};

}  // namespace

TEST_F(TranslationsTest, SafetyNoticeShowsEightTitledSectionsInGermanAndEnglish) {
    for (const char* lang : {"de", "en", "fi"}) {
        SCOPED_TRACE(lang);
        AppSettings::instance().setLang(lang);
        QWidget host;
        auto sections = noticeSections(&host);
        ASSERT_EQ(sections.size(), 9u);  // intro and eight sections
        // Entry 0 is the intro, which has no title to check, so the loop starts at 1.
        for (size_t i = 1; i < sections.size(); ++i) {
            auto* title = sections[i]->findChild<QLabel*>(QStringLiteral("title"));
            auto* body = sections[i]->findChild<QLabel*>(QStringLiteral("body"));
            ASSERT_TRUE(title && body);
            // The comparison is case-sensitive, so a title such as "Sicherheit" with a capital
            // letter passes while an id starting with a small "s" fails.
            EXPECT_FALSE(title->text().startsWith(QLatin1Char('s'))) << title->text().toStdString();  // not the id
            EXPECT_GT(body->text().size(), 80) << title->text().toStdString();
            // The host is not shown here, so isVisible() would be false for each body. isHidden()
            // tells whether the body itself was hidden.
            EXPECT_FALSE(body->isHidden());
        }
    }
    AppSettings::instance().setLang("de");
    QWidget host;
    auto sections = noticeSections(&host);
    // With the intro at 0, index 8 is the eighth and last section.
    EXPECT_EQ(sections[8]->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Notfälle"));
    // The screen needs a coroutine as its callback; this one finishes at once because the test
    // only takes a picture.
    SafetyNoticeScreen screen([]() -> QCoro::Task<> { co_return; });
    screen.resize(900, 1320);
    screen.show();
    QTest::qWait(20);
    tests::saveScreenshot(&screen, QStringLiteral("safety_notice_de"));
    AppSettings::instance().setLang("en");
    // Built again after the switch, so the title is read from widgets made while English was set.
    sections = noticeSections(&host);
    EXPECT_EQ(sections[8]->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Emergencies"));
}

TEST_F(TranslationsTest, HelpChaptersHaveBodiesInEveryLanguage) {
    auto s = member("admin");
    // Runs over every language that has a label, not only those the menu offers, so tables below
    // the coverage limit must give usable chapters too.
    for (const auto& [code, label] : AppSettings::langLabels()) {
        SCOPED_TRACE(code);
        AppSettings::instance().setLang(code);
        const auto chapters = helpChapters(*s);
        ASSERT_EQ(chapters.size(), 24u);
        for (const auto& c : chapters) {
            // The length check catches an empty body as well as a bare key shown in place of the
            // text; the line below does the same for the title.
            EXPECT_GT(c.body.size(), 80) << c.id;
            EXPECT_FALSE(c.title.startsWith(QStringLiteral("help."))) << c.id;
        }
    }
    AppSettings::instance().setLang("en");
    HelpScreen help(*s);
    help.resize(520, 760);
    help.show();
    help.searchField()->setText(QStringLiteral("pedigree"));
    QTest::qWait(20);
    ASSERT_FALSE(help.shown().empty());  // English bodies are searched
    EXPECT_TRUE(help.shown().front().second);
    tests::saveScreenshot(&help, QStringLiteral("help_en"));
}

TEST_F(TranslationsTest, LanguageMenuOffersWhatTheCoverageRuleAllows) {
    // The rule worked out from the shipped file itself, not from the settings object.
    QFile file(tests::sourcePath(QStringLiteral("app/assets/i18n.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject tables = QJsonDocument::fromJson(file.readAll()).object();
    // Held as a double so that the division below is not an integer division.
    const double german = tables.value(QStringLiteral("de")).toObject().size();
    std::vector<std::string> allowed;
    for (const auto& [code, label] : AppSettings::langLabels()) {
        // A language without a table gives an empty object, so n is 0 and its coverage is 0.
        const double n = tables.value(QString::fromStdString(code)).toObject().size();
        const double coverage = german == 0 ? 1.0 : n / german;
        // German is let in without a calculation. For the others 0.9 itself is enough: with 1000
        // German entries, a table of 900 is allowed and one of 899 is not. Entries are only
        // counted; whether the keys match plays no part.
        if (code == "de" || coverage >= 0.9) allowed.push_back(code);
    }
    // The expected list is written out in the order of langLabels(), so a table that crosses the
    // limit in either direction fails here and the list has to be updated on purpose. Both
    // comparisons with allowed check the order as well.
    EXPECT_EQ(allowed, (std::vector<std::string>{"de", "en", "sv", "fr", "cs", "no", "fi"}));
    EXPECT_EQ(AppSettings::instance().menuLanguages(), allowed);

    auto s = member("admin");
    HomeShell shell(*s);
    shell.resize(1000, 700);
    shell.show();
    QTest::qWait(20);
    QMenu* menu = shell.topBar()->langButton()->menu();
    ASSERT_TRUE(menu);
    std::vector<std::string> offered;
    // Each menu action carries its language code as data; pick() relies on the same thing.
    for (QAction* a : menu->actions()) offered.push_back(a->data().toString().toStdString());
    EXPECT_EQ(offered, allowed);
}

// Every rail label fits its button in every language: on two lines or smaller,
// never cut short with an ellipsis ("Entr…ment").
TEST_F(TranslationsTest, RailLabelsFitTheirButtonsInEveryLanguage) {
    auto s = member("admin");
    // Pins five more modules so that their labels are measured along with the tabs the rail has
    // anyway.
    for (const char* pinned : {"tasks", "staff", "equipment", "races", "breeding"}) AppSettings::instance().setPinned(pinned, true);
    for (const std::string& code : AppSettings::instance().menuLanguages()) {
        SCOPED_TRACE(code);
        AppSettings::instance().setLang(code);
        // A new shell for each language, so that button sizes and line breaks are worked out from
        // that language's labels and not left from the one before.
        HomeShell shell(*s);
        shell.resize(1100, 720);
        shell.show();
        QTest::qWait(30);
        // The widths below are meant for the rail of the wide layout, so a narrow shell ends the
        // test here.
        ASSERT_TRUE(shell.wide());
        for (const std::string& key : shell.tabKeys()) {
            QToolButton* b = shell.tabButton(key);
            ASSERT_TRUE(b) << key;
            // Measured in bold whatever the button's current font weight is, so a label also has
            // room when it is drawn bold.
            QFont bold = b->font();
            bold.setBold(true);
            const QFontMetrics fm(bold);
            // "&&" shows as one "&".
            const QStringList lines = QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&")).split(QLatin1Char('\n'));
            EXPECT_LE(lines.size(), 2) << key;
            // The room for a line is the button's width less the padding on both sides: with a
            // padding of 4, a button 80 wide would leave 72. Each line is measured by itself,
            // because the longest one decides whether the text is cut.
            for (const QString& line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), b->width() - 2 * kRailPadding) << key << ": " << line.toStdString();
        }
        if (code == "fr" || code == "cs") tests::saveScreenshot(&shell, QStringLiteral("shell_rail_") + QString::fromStdString(code));
    }
}

// Generic titles that had stayed German on translated screens.
TEST_F(TranslationsTest, FormTitlesInFrench) {
    auto s = member("admin");
    // One form gets no id and the other a stored dog's id; that is what separates the "new" title
    // from the "edit" title.
    const std::string aki = s->repo()->save(std::nullopt, Doc{{"name", "Aki"}});
    // The language is set before the four forms are built, so this test covers titles made in
    // French and not the change of language on an open form.
    AppSettings::instance().setLang("fr");
    screens::DogFormScreen added(*s->repo(), Role::admin, std::nullopt);
    screens::DogFormScreen edited(*s->repo(), Role::admin, aki);
    const std::vector<Role> roles{Role::guide, Role::vet};
    screens::MemberEditor create(staff::EditorMode::create, {}, roles, {});
    screens::MemberEditor other(staff::EditorMode::other, {}, roles, {});
    const std::pair<QString, const char*> cases[] = {
        {added.title(), "Nouveau chien"},
        {edited.title(), "Modifier le chien"},
        {create.titleLabel()->text(), "Ajouter un membre"},
        {other.titleLabel()->text(), "Modifier le membre"},
    };
    for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, QString::fromUtf8(expected));
}

TEST_F(TranslationsTest, EnglishShellAndProfileAreEnglishThroughout) {
    auto owned = member("admin");
    // The session moves into the app below, so the test keeps a plain pointer. It stays usable
    // only as long as the app holds the session.
    Session* s = owned.get();
    // Status and gender are stored as German values whatever the language is. None of them is in
    // kGermanWords, so the checks below look at interface words and not at these values.
    const std::string balu = s->repo()->save(std::nullopt, Doc{{"name", "Balu"}, {"weight", 24.5}, {"status", "Aktiv"},
                                                              {"gender", "Rüde"}, {"birth", "2019-04-02"}});
    s->repo()->save(std::nullopt, Doc{{"name", "Kira"}, {"status", "Aktiv"}, {"gender", "Hündin"}});
    // Set before the app exists, so everything is built in English from the start; the live switch
    // has tests of its own further down.
    AppSettings::instance().setLang("en");
    ZelvoriApp app(std::make_unique<SessionRoot>(std::move(owned)));
    app.resize(1100, 780);
    app.show();
    Opened o = openProfile(app, s, balu);
    ASSERT_TRUE(o.shell && o.dogs && profile(o));
    const QStringList shown = visibleTexts(&app);
    // A word fails only if it is the complete text of a label or button. The two positive checks
    // after this search the joined string and also accept a word inside a longer text.
    for (const char* word : kGermanWords)
        EXPECT_FALSE(shown.contains(QString::fromUtf8(word))) << word << " in " << shown.join(QLatin1Char('|')).toStdString();
    const QString all = shown.join(QLatin1Char('|'));
    EXPECT_TRUE(all.contains(QStringLiteral("Dogs"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Overview"))) << all.toStdString();
    EXPECT_TRUE(openDialogs(&app).empty());  // English is hand-made: no notice
    tests::saveScreenshot(&app, QStringLiteral("dog_profile_en"));

    o.shell->selectTab("more");
    QTest::qWait(80);
    const QStringList more = visibleTexts(&app);
    for (const char* word : kGermanWords)
        EXPECT_FALSE(more.contains(QString::fromUtf8(word))) << word << " in " << more.join(QLatin1Char('|')).toStdString();
    tests::saveScreenshot(&app, QStringLiteral("shell_en"));

    // The care entry for several dogs, as a page over the dog list.
    o.shell->selectTab("dogs");
    // Looked up again instead of reusing o.dogs, so that the test does not depend on the earlier
    // screen having survived the visit to another tab.
    screens::DogsScreen* dogs = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (dogs = o.shell->findChild<screens::DogsScreen*>()) && dogs->isVisible(); }));
    ASSERT_TRUE(dogs->healthMultiButton());
    dogs->healthMultiButton()->click();
    // Searched from the app because the page lies over the dog list. Only its own texts are
    // collected below, so the list underneath cannot cause a failure.
    QWidget* care = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (care = app.findChild<QWidget*>(QStringLiteral("page_CareEntryScreen"))) && care->isVisible(); }));
    QTest::qWait(80);
    const QStringList careTexts = visibleTexts(care);
    for (const char* word : {"Speichern", "Datum", "Hund", "Impfung", "Wurmkur", "Tierarzt"})
        EXPECT_FALSE(careTexts.contains(QString::fromUtf8(word))) << word << " in " << careTexts.join(QLatin1Char('|')).toStdString();
    tests::saveScreenshot(&app, QStringLiteral("care_entry_en"));

    // Built on its own from the session, without the shell around it, so only the block's texts
    // are read.
    SettingsBlock settings(*s);
    settings.resize(700, 900);
    settings.show();
    QTest::qWait(50);
    const QStringList settingTexts = visibleTexts(&settings);
    for (const char* word : {"Sprache", "Textgröße", "Einheitensystem", "Farbmodus", "Datensicherung", "Abmelden"})
        EXPECT_FALSE(settingTexts.contains(QString::fromUtf8(word))) << word << " in " << settingTexts.join(QLatin1Char('|')).toStdString();
    tests::saveScreenshot(&settings, QStringLiteral("settings_en"));
}

// Unlike the English test, the app is already on screen when the language changes, so the open
// profile and the list beside it have to follow.
TEST_F(TranslationsTest, SwedishProfileIsSwedishAndTheNoticeComesOnce) {
    auto owned = member("admin");
    Session* s = owned.get();
    const std::string balu = s->repo()->save(std::nullopt, Doc{{"name", "Balu"}, {"weight", 24.5}, {"status", "Aktiv"}, {"gender", "Rüde"}});
    ZelvoriApp app(std::make_unique<SessionRoot>(std::move(owned)));
    app.resize(1100, 780);
    app.show();
    Opened o = openProfile(app, s, balu);
    ASSERT_TRUE(o.shell && o.dogs && profile(o));

    pick(o.shell, "sv");
    ZelvDialog* notice = nullptr;
    // The notice is waited for because it need not be open when the menu action returns. The first
    // visible dialog is taken as the notice, and its text is checked next.
    ASSERT_TRUE(tests::waitUntil([&] {
        auto open = openDialogs(&app);
        notice = open.empty() ? nullptr : open.front();
        return notice != nullptr;
    }));
    EXPECT_TRUE(visibleTexts(notice).contains(QStringLiteral("Automatisk översättning")))
        << visibleTexts(notice).join(QLatin1Char('|')).toStdString();
    // Dismissed before going on: an open notice would be in the screenshot and would fail the
    // check for no open dialogs at the end.
    notice->reject();
    QTest::qWait(50);
    // The result is not used: if the wait runs out, the expectations below fail with the texts
    // that were really shown, which says more than a timeout.
    tests::waitUntil([&] {
        QWidget* p = profile(o);
        return p && visibleTexts(p).contains(QStringLiteral("Översikt"));
    });
    QWidget* p = profile(o);
    ASSERT_TRUE(p);
    const QString swedish = visibleTexts(p).join(QLatin1Char('|'));
    EXPECT_TRUE(swedish.contains(QStringLiteral("Översikt"))) << swedish.toStdString();
    EXPECT_TRUE(swedish.contains(QStringLiteral("Hälsa"))) << swedish.toStdString();
    EXPECT_FALSE(swedish.contains(QStringLiteral("Gesundheit"))) << swedish.toStdString();
    // The dog list beside it follows too, its fixed header included.
    EXPECT_EQ(o.dogs->printButton()->text(), QStringLiteral("Skriv ut lista"));
    EXPECT_EQ(o.dogs->importButton()->text(), QStringLiteral("Importera hundar (CSV)"));
    tests::saveScreenshot(&app, QStringLiteral("dog_profile_sv"));

    // Away and back: the notice was shown once for Swedish on this machine.
    pick(o.shell, "en");
    QTest::qWait(50);
    pick(o.shell, "sv");
    // The absence of a dialog cannot be polled for, since the condition would hold at once. A
    // fixed wait gives a wrongly repeated notice time to open.
    QTest::qWait(150);
    EXPECT_TRUE(openDialogs(&app).empty());
    // English was chosen from the menu too but leaves no entry.
    EXPECT_EQ(AppSettings::instance().noticeSeen(), std::vector<std::string>{"sv"});
}

namespace {

// What a widget shows as text: labels, buttons, field hints, combo entries, tab titles.
QString shownText(QWidget* w) {
    // The first matching class decides, and push, tool and check buttons all pass through
    // QAbstractButton. Widgets of other kinds give an empty string and are dropped by
    // shownWidgets().
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    // The hint is read and not the typed content, which belongs to the user and does not change
    // with the language.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->placeholderText();
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        // All entries count, not just the current one, so an entry that is only seen when the list
        // is opened is compared as well.
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
        QStringList tabs;
        for (int i = 0; i < t->count(); ++i) tabs << t->tabText(i);
        return tabs.join(QLatin1Char('|'));
    }
    return {};
}

// A text as it was before a switch, with its widget. A rebuild may delete the widget in the
// meantime, and the QPointer then turns null instead of dangling.
struct Shown {
    QPointer<QWidget> widget;
    QString text;
};

std::vector<Shown> shownWidgets(QWidget* root) {
    std::vector<Shown> out;
    for (auto* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        const QString t = shownText(w);
        // Three letters in a row are needed, which leaves out numbers, symbols and short units:
        // "12 km" is dropped, "Hund" is kept.
        if (t.contains(QRegularExpression(QStringLiteral("[A-Za-zÄÖÜäöüß]{3}")))) out.push_back({w, t});
    }
    return out;
}

// Names a widget for a failure message, from the widget outwards and at most four steps long,
// using the class name where no object name is set. A button newDog inside a plain QWidget begins
// with "newDog < QWidget".
QString widgetPath(QWidget* w) {
    QStringList names;
    for (QObject* o = w; o && names.size() < 4; o = o->parent())
        names << (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName());
    return names.join(QStringLiteral(" < "));
}

// Every English text of the shipped table: a German text that reads the same in
// English ("Status", "Team") is no stale text.
QSet<QString> englishTexts() {
    QFile file(tests::sourcePath(QStringLiteral("app/assets/i18n.json")));
    // With an unreadable file no text is excused as English, so the test reports too many stale
    // texts and does not pass quietly.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QSet<QString> out;
    const QJsonObject en = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("en")).toObject();
    for (auto it = en.begin(); it != en.end(); ++it) out.insert(it.value().toString());
    return out;
}

}  // namespace

// A language switch reaches every widget on screen: the fixed ones beside a
// rebuilt list (the dog list's "+ Hund"), and those of each module's page.
TEST_F(TranslationsTest, LanguageSwitchReTextsEveryShownWidget) {
    auto owned = member("admin");
    Session* s = owned.get();
    s->repo()->save(std::nullopt, Doc{{"name", "Balu"}, {"status", "Aktiv"}, {"gender", "Rüde"}, {"birth", "2019-04-02"}});
    ZelvoriApp app(std::make_unique<SessionRoot>(std::move(owned)));
    app.resize(1100, 780);
    app.show();
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::shell && app.currentView(); },
                                 std::chrono::seconds(10)));
    HomeShell* shell = app.currentView()->findChild<HomeShell*>();
    if (!shell) shell = qobject_cast<HomeShell*>(app.currentView());
    ASSERT_TRUE(shell);
    ASSERT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && !s->repo()->pending() && !s->repo()->syncing(); },
                                 std::chrono::seconds(25)));
    const QSet<QString> english = englishTexts();
    // Texts that no table translates: names and an address from the data, the product name, and
    // "Seite", the title this test itself gives to openPage() below. Only a complete match is
    // excused.
    const QStringList data = {QStringLiteral("Balu"), QStringLiteral("Anna"), QStringLiteral("Nordlicht"),
                              QStringLiteral("anna@example.org"), QStringLiteral("Zelvori"), QStringLiteral("Seite")};

    // Expects German to be set. It records the texts under root, switches to English, and lists
    // each widget that still shows the same text. "Hund" becoming "Dog" passes because it differs;
    // an unchanged "Status" passes if the English table holds that text; everything else is
    // reported with its path. Widgets that appear only after the switch are not examined.
    auto staleAfterSwitch = [&](QWidget* root) {
        const std::vector<Shown> before = shownWidgets(root);
        AppSettings::instance().setLang("en");
        QTest::qWait(150);
        QStringList stale;
        for (const Shown& b : before) {
            // The null check has to come first, because the switch may have deleted the widget. A
            // widget that is gone or hidden has no stale text on screen.
            if (!b.widget || !b.widget->isVisible() || shownText(b.widget) != b.text) continue;
            if (english.contains(b.text) || data.contains(b.text)) continue;
            stale << widgetPath(b.widget) + QStringLiteral(": ") + b.text;
        }
        // Back to German, so that the next call starts from German texts again.
        AppSettings::instance().setLang("de");
        QTest::qWait(150);
        return stale;
    };

    // The dog list with its corner button, as the shell shows it.
    shell->selectTab("dogs");
    screens::DogsScreen* dogs = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (dogs = shell->findChild<screens::DogsScreen*>()) && dogs->isVisible(); }));
    QTest::qWait(50);
    auto* newDog = dogs->findChild<QPushButton*>(QStringLiteral("newDog"));
    ASSERT_TRUE(newDog);
    EXPECT_EQ(newDog->text(), QStringLiteral("Hund"));
    QStringList stale = staleAfterSwitch(&app);
    EXPECT_TRUE(stale.isEmpty()) << "dogs tab:\n" << stale.join(QLatin1Char('\n')).toStdString();
    AppSettings::instance().setLang("en");
    QTest::qWait(150);
    // Reads the same button object as before the switch: the list's fixed header must change its
    // text in place, since a replaced button would leave this pointer invalid.
    EXPECT_EQ(newDog->text(), QStringLiteral("Dog"));
    tests::saveScreenshot(&app, QStringLiteral("language_switch_dogs_en"));
    AppSettings::instance().setLang("de");
    QTest::qWait(150);

    const std::vector<std::string> tabs = shell->tabKeys();  // a tab choice rebuilds the list
    for (const std::string& tab : tabs) {
        SCOPED_TRACE(tab);
        shell->selectTab(tab);
        QTest::qWait(150);
        stale = staleAfterSwitch(&app);
        EXPECT_TRUE(stale.isEmpty()) << "tab " << tab << ":\n" << stale.join(QLatin1Char('\n')).toStdString();
    }
    shell->selectTab("dogs");
    QTest::qWait(100);
    // These pages are opened by registered name, so that modules without a tab in the shell are
    // covered too.
    for (const char* name : {"EquipmentScreen", "StockScreen", "RacesScreen", "BreedingScreen", "CalendarScreen", "StaffHubScreen",
                             "TasksScreen", "EmergencyScreen", "MessagesScreen", "HandoverScreen", "ContactsScreen", "StatsScreen",
                             "HistoryScreen", "MemorialScreen", "MembersScreen", "KennelScreen", "TrainingHub"}) {
        SCOPED_TRACE(name);
        QWidget* page = screens::openPage(shell, name, *s->repo(), Doc::object(), QStringLiteral("Seite"));
        ASSERT_TRUE(page);
        QTest::qWait(150);
        // Only the page's own widgets are compared; the shell beneath it was covered by the tab
        // loop.
        stale = staleAfterSwitch(page);
        EXPECT_TRUE(stale.isEmpty()) << name << ":\n" << stale.join(QLatin1Char('\n')).toStdString();
        // Closed before the next one opens, so that the pages do not pile up over the shell. The
        // short wait lets the event loop work off what closing has queued.
        closePage(page);
        QTest::qWait(50);
    }
}
