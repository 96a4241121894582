/*
 * Tests the settings object against real files in temporary folders: reading and writing the
 * settings file, the setters, the lookup chain, placeholders and plural forms. A typical test
 * writes a settings or translation file, calls load and looks at the getters or the texts. The
 * object under test is the one shared by the whole program, so the fixture resets it and its
 * folders around each test. The last test reads the shipped translation tables instead and expects
 * their exact wording.
 */
#include "core/settings.h"
#include "testing/test_support.h"

#include <QFile>
#include <gtest/gtest.h>
#include <tuple>

using namespace zelvori;

namespace {

// ASSERT_TRUE leaves only this helper, not the test that called it, and needs a function returning
// void. The file closes when the helper returns, so a following load sees the full text.
void writeFile(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

Doc readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray b = f.readAll();
    // Parses with exceptions off: broken JSON gives a discarded value, which is no object, so the
    // check in the test fails instead of the parse throwing.
    return Doc::parse(b.begin(), b.end(), nullptr, false);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset does not touch the folders, so they are set separately here and emptied again
        // in TearDown. With an empty folder left over from neither, no test reads or writes the
        // files of another.
        s.resetForTests();
        dir = tests::tempDir(QStringLiteral("settings"));
        assets = tests::tempDir(QStringLiteral("assets"));
        s.setSettingsDir(dir);
        s.setAssetsDir(assets);
    }
    void TearDown() override {
        s.resetForTests();
        s.setSettingsDir({});
        s.setAssetsDir({});
    }
    // Goes through settingsPath, so the settings folder must be set first, as SetUp does.
    void writeSettings(const std::string& text) { writeFile(s.settingsPath(), text); }
    void writeI18n(const std::string& text) { writeFile(assets + QStringLiteral("/i18n.json"), text); }
    AppSettings& s = AppSettings::instance();
    QString dir, assets;
};

}  // namespace

TEST_F(SettingsTest, ReadsMembersInOrderAndStopsAtTheFirstBadOne) {
    // zoom is a string: lang and start are taken, everything from zoom on keeps its default.
    writeSettings(R"({"lang":"en","start":"work","zoom":"1.15","units":"us","sound":false,"theme":"dark"})");
    s.load();
    EXPECT_EQ(s.lang(), "en");
    EXPECT_EQ(s.startMode(), "work");
    EXPECT_EQ(s.zoom(), 1.0);
    EXPECT_EQ(s.units(), "metric");
    EXPECT_TRUE(s.notifySound());
    EXPECT_EQ(s.themeMode(), ThemeMode::system);
}

TEST_F(SettingsTest, BadPinnedStopsBeforeNoticeButAfterSound) {
    // The text "x" is no list, so reading ends at pinned. Units and sound come before it and are
    // taken; notice and temp_unit come after it and keep their defaults although they are well
    // formed.
    writeSettings(R"({"units":"us","sound":false,"pinned":"x","notice":["fr"],"temp_unit":"f"})");
    s.load();
    EXPECT_EQ(s.units(), "us");
    EXPECT_FALSE(s.notifySound());
    EXPECT_TRUE(s.pinned().empty());
    EXPECT_TRUE(s.noticeSeen().empty());
    EXPECT_EQ(s.tempUnit(), "auto");
}

TEST_F(SettingsTest, BadNoticeStopsAfterMedAlarms) {
    // med_alarms is read before notice, temp_unit after it.
    writeSettings(R"({"med_alarms":true,"notice":{},"temp_unit":"f","theme":"light"})");
    s.load();
    EXPECT_TRUE(s.medAlarms());
    EXPECT_EQ(s.tempUnit(), "auto");
    EXPECT_EQ(s.themeMode(), ThemeMode::system);
}

TEST_F(SettingsTest, MemberValuesAreComparedExactly) {
    // Nothing here has a type that ends the reading, so the values are refused one by one: 1.2 is
    // a number but no zoom step, and "US" differs from "us". That notice is still taken, after
    // zoom and pinned, shows that reading went on. In pinned the number 2 becomes text and the
    // second a is dropped.
    writeSettings(R"({"lang":"it","start":"Work","zoom":1.2,"units":"US","sound":"no","pinned":["a",2,"a"],
                      "med_alarms":"true","notice":["fr"],"temp_unit":"F","theme":"Dark","extra":1})");
    s.load();
    EXPECT_EQ(s.lang(), "de");
    EXPECT_EQ(s.startMode(), "");
    EXPECT_EQ(s.zoom(), 1.0);
    EXPECT_EQ(s.units(), "metric");
    EXPECT_TRUE(s.notifySound());
    EXPECT_EQ(s.pinned(), (std::vector<std::string>{"a", "2"}));
    EXPECT_FALSE(s.medAlarms());
    EXPECT_EQ(s.noticeSeen(), (std::vector<std::string>{"fr"}));
    EXPECT_EQ(s.tempUnit(), "auto");
    EXPECT_EQ(s.themeMode(), ThemeMode::system);
}

TEST_F(SettingsTest, IntegerZoomOneAndMalformedFileAndNotification) {
    // A whole number 1 is taken as 1.0. Units come after zoom, so their value shows that it did
    // not end the reading.
    writeSettings(R"({"zoom":1,"units":"us"})");
    int notified = 0;
    const int id = s.addListener([&] { ++notified; });
    s.load();
    EXPECT_EQ(s.zoom(), 1.0);
    EXPECT_EQ(s.units(), "us");
    EXPECT_EQ(notified, 1);

    // The reset keeps the listener and does not call it, so the count goes from 1 to 2 by the next
    // load alone.
    s.resetForTests();
    writeSettings("[1,2]");
    s.load();  // not an object: defaults, still one notification
    EXPECT_EQ(s.units(), "metric");
    EXPECT_EQ(notified, 2);
    // The listener holds a reference to a local of this test while the settings object lives on,
    // so it must be removed before the test ends.
    s.removeListener(id);
}

TEST_F(SettingsTest, DeeplyNestedFileIsUnreadableAndGivesDefaults) {
    // The nesting is 100000 deep. Unlike a member of the wrong type, an unreadable file is refused
    // as a whole, so even the well-formed lang in front of it is not taken.
    writeSettings(R"({"lang":"en","pinned":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
    s.load();
    EXPECT_EQ(s.lang(), "de");
    EXPECT_TRUE(s.pinned().empty());
}

TEST_F(SettingsTest, WritesAllTenMembersInFileOrder) {
    // Each of these setters writes the complete file, so after the third call it holds all three
    // changes.
    s.setPinned("stats", true);
    s.setTextScale(1.15);
    s.setTheme(ThemeMode::dark);
    const Doc d = readFile(s.settingsPath());
    ASSERT_TRUE(d.is_object());
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    // Checks the order as well as the names, which works only while Doc keeps members in the order
    // they were added. No replay file is set, so gps_replay is absent.
    EXPECT_EQ(keys, (std::vector<std::string>{"lang", "start", "zoom", "units", "sound", "pinned", "notice", "med_alarms", "temp_unit", "theme"}));
    EXPECT_EQ(d["zoom"], 1.15);
    EXPECT_EQ(d["theme"], "dark");
    EXPECT_EQ(d["pinned"], Doc::parse(R"(["stats"])"));

    s.setTheme(ThemeMode::system);
    EXPECT_EQ(readFile(s.settingsPath())["theme"], "auto");
    s.setTextScale(1.0);
    // A zoom of 1.0 must stay a number with a fraction part in the file and not turn into the
    // integer 1.
    EXPECT_TRUE(readFile(s.settingsPath())["zoom"].is_number_float());

    // What was written reads back the same.
    const Doc before = s.toJson();
    // The reset clears the memory but not the file, so equal content afterwards can only come from
    // reading it back.
    s.resetForTests();
    s.load();
    EXPECT_EQ(s.toJson(), before);
}

TEST_F(SettingsTest, SettersNormaliseAndSkipUnchangedValues) {
    int notified = 0;
    const int id = s.addListener([&] { ++notified; });
    // A zoom outside the three steps is refused before notifying and saving, which is why no file
    // exists yet.
    s.setTextScale(1.2);
    EXPECT_EQ(s.zoom(), 1.0);
    EXPECT_FALSE(QFile::exists(s.settingsPath()));  // nothing written
    EXPECT_EQ(notified, 0);

    // "F" is turned into "auto", which is already set, so it counts as no change.
    s.setTempUnit("F");
    EXPECT_EQ(s.tempUnit(), "auto");
    EXPECT_EQ(notified, 0);
    s.setTempUnit("f");
    EXPECT_EQ(s.tempUnit(), "f");
    s.setUnits("US");
    EXPECT_EQ(s.units(), "metric");
    s.setLang("it");
    s.setLang("de");
    // Only the change to "f" was counted: "US" became the current "metric", "it" is no known
    // language and "de" was set already.
    EXPECT_EQ(notified, 1);

    s.setTheme(ThemeMode::system);  // always notifies
    EXPECT_EQ(notified, 2);
    // The argument is the brightness on screen, not the stored mode: shown dark gives light,
    // although the mode was system.
    s.toggleTheme(true);
    EXPECT_EQ(s.themeMode(), ThemeMode::light);
    s.toggleTheme(false);
    EXPECT_EQ(s.themeMode(), ThemeMode::dark);

    // The list goes a, then a b, stays a b when a is pinned again, becomes b, and ends as b a.
    s.setPinned("a", true);
    s.setPinned("b", true);
    s.setPinned("a", true);
    s.setPinned("a", false);
    s.setPinned("a", true);
    EXPECT_EQ(s.pinned(), (std::vector<std::string>{"b", "a"}));

    const int before = notified;
    s.markNoticeSeen("fr");
    s.markNoticeSeen("fr");
    EXPECT_EQ(notified, before);  // saves without notifying
    EXPECT_EQ(s.noticeSeen(), (std::vector<std::string>{"fr"}));
    // Read from disk, because without a notification the file is the only outward sign that the
    // mark was kept.
    EXPECT_EQ(readFile(s.settingsPath())["notice"], Doc::parse(R"(["fr"])"));
    s.removeListener(id);
}

TEST_F(SettingsTest, LookupChainByLanguage) {
    // Swedish has an empty table and Finnish none; both must fall through to the next language.
    // The key e holds an empty text, which is to be shown as it is instead of the fallback.
    writeI18n(R"({"de":{"a":"A-de","b":"B-de","e":""},"en":{"a":"A-en","only":"Only-en"},"no":{"n":"N-no"},"sv":{}})");
    s.load();
    struct Case { const char* lang; const char* key; const char* fallback; const char* expected; };
    const Case cases[] = {
        {"no", "only", "fb", "Only-en"},   // Norwegian falls back to English
        {"fi", "a", "fb", "A-en"},
        {"no", "n", "fb", "N-no"},
        {"sv", "only", "fb", "fb"},         // Swedish skips English
        {"sv", "a", "fb", "A-de"},
        {"en", "b", "fb", "B-de"},
        {"de", "zzz", "fb", "fb"},
        {"de", "zzz", "", "zzz"},           // no fallback: the key
        {"de", "e", "fb", ""},              // an empty entry still counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.key);
        // Changing the language needs no new load, since the tables of every language stay in
        // memory.
        s.setLang(c.lang);
        EXPECT_EQ(s.tr(c.key, c.fallback).toStdString(), c.expected);
    }
}

TEST_F(SettingsTest, PlaceholdersReplaceInParamOrder) {
    // No asset is loaded in this test, so the fallback is the text that gets filled.
    EXPECT_EQ(tr("ux.ist_erforderlich_24", "{p1} ist erforderlich.", {{"p1", 3}}), QStringLiteral("3 ist erforderlich."));
    // A placeholder without a parameter stays in the text as written.
    EXPECT_EQ(tr("k", "{p1} und {p2}", {{"p1", "x"}}), QStringLiteral("x und {p2}"));
    // First p1 turns the text into "{n}{n} {n}", then n fills all three places. With n first, only
    // the last one would be filled, so the result depends on the order of the parameters.
    EXPECT_EQ(tr("k", "{p1}{p1} {n}", {{"p1", "{n}"}, {"n", 2.5}}), QStringLiteral("2.52.5 2.5"));
    EXPECT_EQ(tr("k", "{x}", {{"x", nullptr}}), QStringLiteral("null"));
}

TEST_F(SettingsTest, CoverageAndMenuLanguages) {
    // No asset: every language offered.
    s.load();
    // Without German texts coverage is 1.0 for every code, so the menu holds the full list of
    // seven.
    EXPECT_EQ(s.menuLanguages().size(), 7u);

    Doc i18n;
    // German sets the measure with 100 texts. English with 90 lies exactly on the limit of 0.9 and
    // is offered; French with 89 lies just below and is not.
    for (int i = 0; i < 100; ++i) i18n["de"]["k" + std::to_string(i)] = "x";
    for (int i = 0; i < 90; ++i) i18n["en"]["k" + std::to_string(i)] = "x";
    for (int i = 0; i < 89; ++i) i18n["fr"]["k" + std::to_string(i)] = "x";
    writeI18n(i18n.dump());
    s.load();
    EXPECT_DOUBLE_EQ(s.coverage("en"), 0.9);
    EXPECT_DOUBLE_EQ(s.coverage("cs"), 0.0);
    EXPECT_EQ(s.menuLanguages(), (std::vector<std::string>{"de", "en"}));
    // French still has only 0.89, but as the current language it appears, at its own place in menu
    // order.
    s.setLang("fr");
    EXPECT_EQ(s.menuLanguages(), (std::vector<std::string>{"de", "en", "fr"}));

    // An empty German table is treated like a missing one, so even Czech without a table counts as
    // complete.
    writeI18n(R"({"de":{},"en":{"a":"b"}})");
    s.load();
    EXPECT_DOUBLE_EQ(s.coverage("cs"), 1.0);
    EXPECT_EQ(s.menuLanguages().size(), 7u);
}

TEST_F(SettingsTest, MalformedAssetKeepsPreviousTables) {
    writeI18n(R"({"de":{"a":"A","n":5}})");
    s.load();
    // A number in the asset is shown as its text.
    EXPECT_EQ(tr("n"), QStringLiteral("5"));
    // One language that is no object refuses the whole asset. The valid German table with B is
    // dropped with it, so the lookup below still finds A from the first load.
    writeI18n(R"({"de":{"a":"B"},"en":"oops"})");
    s.load();
    EXPECT_EQ(tr("a"), QStringLiteral("A"));
}

TEST_F(SettingsTest, TempFAndMachineTranslatedLabels) {
    EXPECT_FALSE(s.tempF());
    s.setUnits("us");
    // The temperature unit is still "auto" here and follows the units; an explicit "c" then wins
    // over "us".
    EXPECT_TRUE(s.tempF());
    s.setTempUnit("c");
    EXPECT_FALSE(s.tempF());
    for (const char* code : {"sv", "fr", "cs", "no", "fi"}) EXPECT_TRUE(isMachineTranslated(code)) << code;
    EXPECT_FALSE(isMachineTranslated("en"));
    // No table is loaded, so the addition comes from the German fallback in languageLabel.
    EXPECT_EQ(languageLabel(QStringLiteral("Français"), "fr"), QStringLiteral("Français · automatisch übersetzt"));
    EXPECT_EQ(languageLabel(QStringLiteral("English"), "en"), QStringLiteral("English"));
}

TEST_F(SettingsTest, CountedPhrasesTakeTheLanguagesFormForTheNumber) {
    // There is no German and no Norwegian table. German therefore shows the fallback for 1 as well
    // as for 7, and Norwegian goes on to English. Finnish has the phrase without a singular and
    // must keep its own text.
    writeI18n(R"({"en":{"age":"{n} years","age_one":"{n} year"},
                  "cs":{"age":"{n} let","age_one":"{n} rok","age_few":"{n} roky"},
                  "fr":{"age":"{n} ans","age_one":"{n} an"},
                  "fi":{"age":"{n} vuotta"}})");
    s.load();
    struct Case { const char* lang; long long n; const char* expected; };
    // The sign does not count, so -1 reads like 1. In Czech 2 to 4 take "few", but 22 takes the
    // plain text like 5.
    const Case cases[] = {
        {"de", 1, "1 Jahre"},    // German keeps its one text for every number
        {"de", 7, "7 Jahre"},
        {"en", 1, "1 year"},
        {"en", 0, "0 years"},
        {"en", 7, "7 years"},
        {"en", -1, "-1 year"},
        {"fr", 0, "0 an"},       // French counts 0 with 1
        {"fr", 2, "2 ans"},
        {"cs", 1, "1 rok"},
        {"cs", 3, "3 roky"},
        {"cs", 5, "5 let"},
        {"cs", 22, "22 let"},
        {"fi", 1, "1 vuotta"},   // a table without the singular keeps its one phrase
        {"no", 1, "1 year"},     // Norwegian reads the English phrase, and its singular with it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.n));
        s.setLang(c.lang);
        EXPECT_EQ(s.trCount("age", c.n, "{n} Jahre").toStdString(), c.expected);
    }
    EXPECT_EQ(pluralForm("cs", 4), "few");
    EXPECT_EQ(pluralForm("cs", 0), "other");
    EXPECT_EQ(pluralForm("sv", 1), "one");
    EXPECT_EQ(pluralForm("sv", 11), "other");
    // The same 1.5 gives three different forms in the three languages, so a fraction cannot be
    // rounded or treated as a plural before the rules are asked.
    EXPECT_EQ(pluralForm("cs", 1.5), "many");
    EXPECT_EQ(pluralForm("fr", 1.5), "one");
    EXPECT_EQ(pluralForm("en", 1.5), "other");
}

// A fraction takes the form its language gives it: French counts 1,5 with 1,
// Czech has a form of its own for it, English and German take the plural.
TEST_F(SettingsTest, AmountsWithAFractionTakeTheirLanguagesForm) {
    writeI18n(R"({"de":{"can":"Dosen","can_one":"Dose"},
                  "en":{"can":"cans","can_one":"can"},
                  "fr":{"can":"boîtes","can_one":"boîte"},
                  "cs":{"can":"plechovek","can_one":"plechovka","can_few":"plechovky","can_many":"plechovky"}})");
    s.load();
    struct Case { const char* lang; double amount; const char* expected; };
    // Czech 0.25 takes can_many like 1.5, and -3 takes can_few like 3. German 0.5 is "other" and
    // so reads the plain key.
    const Case cases[] = {
        {"cs", 1, "plechovka"}, {"cs", 2, "plechovky"}, {"cs", 5, "plechovek"}, {"cs", 1.5, "plechovky"},
        {"cs", 0.25, "plechovky"}, {"cs", -3, "plechovky"}, {"de", 1, "Dose"}, {"de", 0.5, "Dosen"}, {"de", 7, "Dosen"},
        {"fr", 1.5, "boîte"}, {"fr", 0.5, "boîte"}, {"fr", 2.5, "boîtes"}, {"fr", 2, "boîtes"},
        {"en", 1.5, "cans"}, {"en", 1, "can"},
        {"sv", 1, "Dose"},  // Swedish without the phrase reads the German one, in its form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.amount));
        s.setLang(c.lang);
        EXPECT_EQ(s.trAmount("can", c.amount, "Dosen").toStdString(), c.expected);
    }
}

// Phrases after a number in the shipped tables: each language's form for the number.
TEST_F(SettingsTest, TheShippedTablesCountInEveryLanguage) {
    // Points at the asset in the source tree instead of the temporary folder, so changing one of
    // these phrases there means changing its expected text here. SetUp gives the next test its own
    // folder again.
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    struct Case { const char* lang; const char* key; long long n; const char* fallback; const char* expected; };
    // Where the table has the phrase, the fallback does not show; it gives the German wording to
    // compare with. In Czech 1, 2 to 4 and 5 or more need different words, so several keys are
    // tried on both sides of these limits. Zero goes with the plural in Czech but with the
    // singular in French.
    const Case cases[] = {
        {"cs", "bk.days_ago", 1, "vor {n} Tag(en)", "před 1 dnem"},
        {"cs", "bk.days_ago", 3, "vor {n} Tag(en)", "před 3 dny"},
        {"cs", "bk.days_ago", 12, "vor {n} Tag(en)", "před 12 dny"},
        {"en", "bk.days_ago", 1, "vor {n} Tag(en)", "1 day ago"},
        {"en", "bk.days_ago", 2, "vor {n} Tag(en)", "2 days ago"},
        {"fi", "bk.days_ago", 1, "vor {n} Tag(en)", "1 päivä sitten"},
        {"fi", "bk.days_ago", 2, "vor {n} Tag(en)", "2 päivää sitten"},
        {"no", "bk.days_ago", 1, "vor {n} Tag(en)", "for 1 dag siden"},
        {"fr", "bk.days_ago", 0, "vor {n} Tag(en)", "il y a 0 jour"},
        {"de", "bk.days_ago", 4, "vor {n} Tag(en)", "vor 4 Tag(en)"},  // German keeps its given text
        {"cs", "dash.pending_changes", 1, "{n} Änderung(en) ausstehend", "1 změna čeká"},
        {"cs", "dash.pending_changes", 2, "{n} Änderung(en) ausstehend", "2 změny čekají"},
        {"cs", "dash.pending_changes", 5, "{n} Änderung(en) ausstehend", "5 změn čeká"},
        {"sv", "dash.absent_today", 1, "{n} Personen heute nicht verfügbar", "1 person otillgänglig i dag"},
        {"cs", "msg.send_new", 1, "Nachricht senden · {n} neu", "Poslat zprávu · 1 nová"},
        {"cs", "msg.send_new", 6, "Nachricht senden · {n} neu", "Poslat zprávu · 6 nových"},
        {"cs", "sync.badge_pending", 3, "{n} wartend", "3 čekají"},
        {"cs", "dash.dogs_more", 2, "{n} weitere in der Hundeliste", "2 další v seznamu psů"},
        {"cs", "dogcount.title", 1, "Hunde im Kennel", "pes ve stanici"},
        {"cs", "bk.count_dogs", 3, "Hunde", "psi"},
        {"cs", "bk.count_runs", 0, "Trainings", "tréninků"},
        {"cs", "wk.open", 0, "offen", "otevřených"},
        {"cs", "wk.open", 1, "offen", "otevřený"},
        {"cs", "wk.open", 2, "offen", "otevřené"},
        {"cs", "leave.home_open", 3, "{n} Urlaubsantrag wartet auf Entscheidung", "3 žádosti o volno čekají na rozhodnutí"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.key + " " + std::to_string(c.n));
        s.setLang(c.lang);
        EXPECT_EQ(s.trCount(c.key, c.n, c.fallback).toStdString(), c.expected);
    }
    // Rows of the handover: the count is given as {p1}.
    const std::pair<long long, const char*> rows[] = {{1, "1 řádek"}, {4, "4 řádky"}, {5, "5 řádků"}};
    s.setLang("cs");
    // The number is passed twice: as the count it picks the form, and as p1 it fills the text.
    for (const auto& [n, expected] : rows)
        EXPECT_EQ(s.trCount("ux.zeile_n_46", n, "{p1} Zeile(n)", Doc{{"p1", n}}).toStdString(), expected);
    // A phrase whose count is another placeholder than the first: "1 z 1 záznamu", "2 z 5 záznamů".
    const std::tuple<long long, long long, const char*> ofTotal[] = {{1, 1, "1 z 1 záznamu"}, {2, 3, "2 z 3 záznamů"}, {2, 5, "2 z 5 záznamů"}};
    // The total picks the form and the shown number only fills p1. So 2 of 3 takes the form for 3,
    // and 1 of 1 the one for 1.
    for (const auto& [shown, total, expected] : ofTotal)
        EXPECT_EQ(s.trCount("ux.von_eintraegen_32", total, "{p1} von {p2} Einträgen", Doc{{"p1", shown}, {"p2", total}}).toStdString(),
                  expected);
    // The count is another placeholder than {n}: {n} keeps what the params give.
    EXPECT_EQ(s.trCount("dogs.count_of", 1, "{n} von {m} Hunden", Doc{{"n", 0}, {"m", 1}}).toStdString(), "0 z 1 psa");
    // The count 7 picks the word for the dogs, while the 3 in the params is what "{n}" shows.
    EXPECT_EQ(s.trCount("dogs.count_of", 7, "{n} von {m} Hunden", Doc{{"n", 3}, {"m", 7}}).toStdString(), "3 z 7 psů");
    // Counts under other names ({y}, {p1}, {a}) take their forms too, where "(s)"/"(x)" used to stand.
    struct Named { const char* lang; const char* key; long long n; const char* fallback; Doc params; const char* expected; };
    // The count is the number whose word changes: in "{y} J. {m} Mon." that is the years, so 5 and
    // 1 give "ans" and "an" while the 7 months read the same.
    const Named named[] = {
        {"fr", "age.ym", 5, "{y} J. {m} Mon.", Doc{{"y", 5}, {"m", 7}}, "5 ans 7 mois"},
        {"fr", "age.ym", 1, "{y} J. {m} Mon.", Doc{{"y", 1}, {"m", 7}}, "1 an 7 mois"},
        {"fr", "age.y", 2, "{y} J.", Doc{{"y", 2}}, "2 ans"},
        {"fr", "age.y", 1, "{y} J.", Doc{{"y", 1}}, "1 an"},
        {"fr", "ux.neu_47", 1, "{p1} neu", Doc{{"p1", 1}}, "1 nouveau"},
        {"fr", "ux.neu_47", 3, "{p1} neu", Doc{{"p1", 3}}, "3 nouveaux"},
        {"no", "ux.neu_47", 1, "{p1} neu", Doc{{"p1", 1}}, "1 ny"},
        {"no", "ux.neu_47", 2, "{p1} neu", Doc{{"p1", 2}}, "2 nye"},
        {"cs", "ux.neu_47", 5, "{p1} neu", Doc{{"p1", 5}}, "5 nových"},
        {"fr", "ux.hunde_ausgewaehlt_23", 1, "Hunde · {p1} ausgewählt", Doc{{"p1", 1}}, "Chiens · 1 sélectionné"},
        {"fr", "ux.hunde_ausgewaehlt_23", 4, "Hunde · {p1} ausgewählt", Doc{{"p1", 4}}, "Chiens · 4 sélectionnés"},
        {"en", "live.out", 1, "{a} Teams draußen", Doc{{"a", 1}}, "1 team out"},
        {"en", "live.out_of", 1, "{a} von {b} Teams draußen", Doc{{"a", 1}, {"b", 1}}, "1 of 1 team out"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.key + " " + std::to_string(c.n));
        s.setLang(c.lang);
        EXPECT_EQ(s.trCount(c.key, c.n, c.fallback, c.params).toStdString(), c.expected);
    }
    // Amounts with a fraction: "1,5 litre" in French, "1,5 litru" in Czech, "1.5 litres" in English.
    struct Amount { const char* lang; double amount; const char* expected; };
    // Only the unit is looked up, without the amount in the text. Czech shows four cases here:
    // "litru" for 1.5, "litry" for 3 and "litrů" for 5, against French, where 1.5 still takes the
    // singular.
    const Amount amounts[] = {{"fr", 1.5, "litre"}, {"fr", 2.5, "litres"}, {"cs", 1.5, "litru"}, {"cs", 3, "litry"},
                              {"cs", 5, "litrů"}, {"en", 1.5, "litres"}, {"en", 1, "litre"}};
    for (const auto& c : amounts) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.amount));
        s.setLang(c.lang);
        EXPECT_EQ(s.trAmount("stock.qty.l", c.amount, "Liter").toStdString(), c.expected);
    }
    s.setLang("cs");
    const std::pair<long long, const char*> started[] = {{1, "startoval 1 pes"}, {3, "startovali 3 psi"}, {8, "startovalo 8 psů"}};
    // Only the end is compared, as it holds what depends on the count: for 1, 3 and 8 both the
    // verb and the noun change. The first two placeholders are plain text and have no part in
    // choosing the form.
    for (const auto& [n, expected] : started)
        EXPECT_TRUE(s.trCount("ux.hunde_gestartet_59", n, "{p1} {p2} · {p3} Hunde gestartet", Doc{{"p1", "7.3."}, {"p2", "10:00"}, {"p3", n}})
                        .endsWith(QString::fromUtf8(expected)))
            << n;
}
