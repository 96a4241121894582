/*
 * Drives the dog import page through its real widgets, with a repository behind it, and checks
 * both what the page says and what ends up stored. Most cases hand CSV bytes straight to loadBytes
 * and compare the plan, card texts, summary and button state; others go through loadFile or a
 * mouse click on the pick button. Confirming starts a coroutine, so stored dogs, toast and closing
 * dialog are checked in the order the page produces them. Expected texts are German except in the
 * French case, which switches the shared settings and must switch them back.
 */
#include "screens/dogs/dog_import_screen.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The theme is set in the constructor, before a test body can build a page, so widgets and
// screenshots start from the light look at scale 1.0.
struct DogImportScreenTest : tests::DogScreensTest {
    DogImportScreenTest() { applyZelvTheme(ThemeMode::light, 1.0); }

    // The page is shown at a fixed size and the call waits for its window to be exposed, because
    // the tests click real buttons and save screenshots.
    std::unique_ptr<DogImportScreen> page() {
        auto p = std::make_unique<DogImportScreen>(repo.get());
        p->resize(480, 800);
        p->show();
        QTest::qWaitForWindowExposed(p.get());
        return p;
    }
    static QByteArray utf8(const char* text) { return QByteArray(text); }
};

}  // namespace

// The stored Aki shares a chip but not a name with the row "Neu", so the match has to come from
// the chip alone.
TEST_F(DogImportScreenTest, PreviewStatesDetailsAndCounts) {
    repo->save(std::nullopt, Doc{{"name", "Aki"}, {"chip", "276098100000001"}});
    auto p = page();
    EXPECT_FALSE(p->goButton()->isVisibleTo(p.get())) << "no preview before a file";
    // Four records give three cards. Balu is new, "Neu" already exists, ";;;;;" is dropped, and
    // the last record stays because it has a chip and a breed although its name is a blank.
    p->loadBytes(utf8("Name;Chip;Rasse;Geschlecht;Vater;Mutter\n"
                      "Balu;2760 9810 0000 002;Siberian Husky;m;Max;\n"
                      "Neu;276098100000001;;;;\n"
                      ";;;;;\n"
                      " ;123;Eurohound;;;\n"));
    const auto cards = p->cardTexts();
    ASSERT_EQ(cards.size(), 3u) << "blank records are dropped";
    EXPECT_EQ(cards[0].first, QStringLiteral("Balu"));
    // The chip loses its spaces, "m" turns into Rüde, and the missing mother shows as "?" beside
    // the named father.
    EXPECT_EQ(cards[0].second, QStringLiteral("wird angelegt\nRüde · Siberian Husky · 276098100000002\nMax × ?"));
    EXPECT_EQ(cards[1].second, QStringLiteral("schon vorhanden (Name oder Chip)\n276098100000001"));
    EXPECT_EQ(cards[2].first, QStringLiteral("–"));
    // Doubtful values do not drop out of the card: 123 is still shown, the unknown breed becomes
    // Sonstige, and each gets a warning line of its own.
    EXPECT_EQ(cards[2].second, QStringLiteral("ohne Name, wird übersprungen\nSonstige · 123\n"
                                              "⚠ Rasse unbekannt, als „Sonstige“ übernommen\n⚠ Chipnummer nicht 15-stellig"));
    EXPECT_EQ(p->findChildren<QWidget*>(QStringLiteral("markCreate")).size(), 1);
    EXPECT_EQ(p->findChildren<QWidget*>(QStringLiteral("markSkip")).size(), 2);
    EXPECT_EQ(p->summaryLabel()->text(), QStringLiteral("3 Zeilen gelesen: 1 werden angelegt, 1 schon vorhanden, 1 ohne Name."));
    EXPECT_EQ(p->goButton()->text(), QStringLiteral("1 Hunde anlegen"));
    EXPECT_TRUE(p->goButton()->isEnabled());
    EXPECT_EQ(repo->dogs().size(), 1u) << "nothing is written before the confirmation";
    QTest::qWait(30);  // let the layout take in the preview
    tests::saveScreenshot(p.get(), QStringLiteral("dog_import"));
}

// A French file: the males keep their sex, a value not understood and the
// columns nothing is read from are named before anything is imported.
TEST_F(DogImportScreenTest, FrenchFileNamesWhatItDoesNotRead) {
    // The assets directory is set before load(), and the language before the page is built, so
    // labels and warnings come out in French.
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    AppSettings::instance().setLang("fr");
    auto p = page();
    p->loadBytes(utf8("Nom;Puce;Sexe;Race;Date de naissance;P\xC3\xA8re;M\xC3\xA8re;Remarque du v\xC3\xA9to\n"
                      "Aki;276098100000001;m\xC3\xA2le;Siberian Husky;07/04/2019;;;\n"
                      "Luna;276098100000002;femelle;;;Aki;;\n"
                      "Nanuk;;inconnu;;;;;\n"));
    const auto cards = p->cardTexts();
    ASSERT_EQ(cards.size(), 3u);
    // The date is read day first: 07/04/2019 becomes 2019-04-07, the 7th of April.
    EXPECT_TRUE(cards[0].second.contains(QStringLiteral("Mâle · Siberian Husky · 2019-04-07"))) << cards[0].second.toStdString();
    EXPECT_TRUE(cards[1].second.contains(QStringLiteral("Femelle"))) << cards[1].second.toStdString();
    EXPECT_TRUE(cards[2].second.contains(QStringLiteral("⚠ Sexe « inconnu » non reconnu, laissé vide"))) << cards[2].second.toStdString();
    ASSERT_TRUE(p->ignoredLabel()->isVisibleTo(p.get()));
    EXPECT_EQ(p->ignoredLabel()->text(), QStringLiteral("Colonne non importée : Remarque du véto"));
    EXPECT_EQ(repo->dogs().size(), 0u) << "nothing is written before the confirmation";
    QTest::qWait(30);
    tests::saveScreenshot(p.get(), QStringLiteral("dog_import_fr"));
    p->goButton()->click();
    // The click may return before the import coroutine is done, hence the wait. Nanuk counts among
    // the three, so a sex that is not understood does not block the row.
    ASSERT_TRUE(tests::waitUntil([&] { return repo->dogs().size() == 3u; }));
    // The card showed "Mâle", but the stored value is the German "Rüde" whatever the interface
    // language is.
    for (const auto& [id, dog] : repo->dogs())
        if (str(dog, "name") == "Aki") EXPECT_EQ(dog["gender"], "Rüde");
    // The settings are one shared instance, so leaving French active would break the German texts
    // expected by tests that run later.
    AppSettings::instance().setLang("de");
}

TEST_F(DogImportScreenTest, ErrorsAndEmptyPlans) {
    auto p = page();
    struct Case { const char* what; QByteArray bytes; const char* error; int rows; };
    // The rows value is compared for cases without an error; -1 merely fills the slot in the
    // others. A lone header is no error but a plan with zero rows.
    const Case cases[] = {
        {"empty file", "", "Die Datei ist leer.", -1},
        {"only blank records", " ; \n\n", "Die Datei ist leer.", -1},
        {"no name column", "Chip;Rasse\n1;2\n", "Keine Spalte „Name“ gefunden.", -1},
        {"header only", "Name;Chip\n", nullptr, 0},
    };
    // One page serves all cases, so each load must replace the result before it: the header-only
    // case has to clear the error left by the missing name column.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p->loadBytes(c.bytes);
        if (c.error) {
            ASSERT_TRUE(p->error());
            EXPECT_EQ(*p->error(), QString::fromUtf8(c.error));
            EXPECT_TRUE(p->errorLabel()->isVisibleTo(p.get()));
            EXPECT_FALSE(p->plan()) << "an error clears the preview";
        } else {
            EXPECT_FALSE(p->error());
            ASSERT_TRUE(p->plan());
            EXPECT_EQ(int(p->plan()->size()), c.rows);
            EXPECT_EQ(p->summaryLabel()->text(), QStringLiteral("0 Zeilen gelesen: 0 werden angelegt, 0 schon vorhanden, 0 ohne Name."));
            EXPECT_EQ(p->goButton()->text(), QStringLiteral("0 Hunde anlegen"));
            EXPECT_FALSE(p->goButton()->isEnabled());
        }
    }
    // A file beyond the limit is refused before it is read.
    const QString big = tests::tempDir(QStringLiteral("import-big")) + QStringLiteral("/big.csv");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the limit is the smallest size that must be refused. Resizing gives the
        // file that length without writing content, and the block closes it before the page opens
        // it.
        f.resize(dogs::kMaxImportBytes + 1);
    }
    p->loadFile(big);
    ASSERT_TRUE(p->error());
    EXPECT_EQ(*p->error(), QStringLiteral("Die Datei konnte nicht gelesen werden."));
}

TEST_F(DogImportScreenTest, Latin1BreederHeader) {
    auto p = page();
    // \xFC is ü in Latin-1 and not valid UTF-8 here. The literal is split after it because the
    // following "c" is a hex digit and would be taken into the escape.
    QByteArray bytes("Name;Z\xFC" "chter;Besitzer\nBalu;M\xFCller;Schmidt\n");
    p->loadBytes(bytes);
    ASSERT_TRUE(p->plan());
    ASSERT_EQ(p->plan()->size(), 1u);
    // The breeder arrives inside healthNotes with its label in front, so the name is kept as text.
    EXPECT_EQ(str(p->plan()->at(0).row.fields, "healthNotes"), "Züchter: Müller");
}

TEST_F(DogImportScreenTest, PickThroughThePlatformThenImportAndClose) {
    // Luna is stored as female, yet the file names her as Balu's father. That parent is the one
    // the closing dialog must list as taken over by name.
    repo->save(std::nullopt, Doc{{"name", "Luna"}, {"gender", "Hündin"}});
    const QString path = tests::tempDir(QStringLiteral("import-pick")) + QStringLiteral("/hunde.csv");
    {
        // The inner block closes the file, so its content is on disk before the page reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Name,Geschlecht,Vater\nBalu,Rüde,Luna\nCora,Hündin,\n");
    }
    tests::FakeMessenger messenger;
    // The fake replies to the file selector with the path, so no system dialog opens during the
    // click.
    messenger.answer(engine::kFileSelectorChannel, "openFile", [&](const engine::Value&) { return engine::Value(path.toStdString()); });
    setPlatformMessenger(&messenger);
    auto p = page();
    QPointer<DogImportScreen> guard(p.get());
    QTest::mouseClick(p->pickButton(), Qt::LeftButton);
    tests::waitUntil([&] { return p->plan().has_value(); });
    ASSERT_TRUE(p->plan());
    EXPECT_EQ(p->goButton()->text(), QStringLiteral("2 Hunde anlegen"));

    bool finished = false;
    QObject::connect(p.get(), &DogImportScreen::finished, [&] { finished = true; });
    QTest::mouseClick(p->goButton(), Qt::LeftButton);
    // No waiting is needed here: the click runs the import up to the open dialog, with Luna and
    // the two new dogs stored and the page still busy.
    EXPECT_TRUE(p->busy());
    EXPECT_FALSE(p->pickButton()->isEnabled());
    EXPECT_EQ(repo->dogs().size(), 3u);
    EXPECT_EQ(toastText(), QStringLiteral("2 Hunde angelegt."));
    auto* dialog = modal<ZelvDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("parentsText"))->text(),
              QStringLiteral("Eltern, die nur als Name übernommen werden: Balu: Luna"));
    EXPECT_FALSE(finished) << "the page waits for OK";
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    tests::waitUntil([&] { return finished; });
    EXPECT_TRUE(finished);
    // The messenger is a local object, so the global pointer to it is cleared before it goes out
    // of scope.
    setPlatformMessenger(nullptr);
    // If closing has already deleted the page, the guard is null and the unique_ptr must let go of
    // its pointer, or it would delete the page a second time.
    if (!guard) p.release();
}
