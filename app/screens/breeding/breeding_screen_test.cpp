/*
 * Drives the breeding screen as a member sees it, from the tab it opens on to a printed table.
 * Each test builds a screen over the fixture's repository, on a clock pinned to 5 March 2026, and
 * reads the result back through object names, label texts and the fixture's record of pushed
 * pages. The seed helper writes one small set of records whose counts the overview test spells
 * out, so a change to a seeded record moves those numbers too. Writes reach an open screen only
 * once the event loop runs, hence the short waits between a write and its checks.
 */
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/breeding_widgets.h"

#include "breeding/br_store.h"
#include "core/platform.h"
#include "print/testing/pdf_probe.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Heading and count are one label, joined by two spaces, as in "Aktuelle Würfe  1". Only labels
// that would show under `root` are listed.
QStringList cardTitles(QWidget* root) { return brTexts(root, QStringLiteral("ovTitle")); }

// Null when the card is missing or holds no row at `index`, so a test should assert the first
// lookup before it reads a label. `index` must not be negative.
BrTapRow* rowIn(QWidget* root, const char* card, int index = 0) {
    auto* c = root->findChild<QWidget*>(QStringLiteral("ovCard_") + QString::fromLatin1(card));
    if (!c) return nullptr;
    const auto rows = c->findChildren<BrTapRow*>();
    return index < rows.size() ? rows[index] : nullptr;
}

// Breeding data of a small kennel on 5 March 2026.
void seedKennel(BreedingScreens& t) {
    // The ids come from the repository on saving, so the records below are put together from these
    // variables. Ida is dead from 1 February; her heat below must not reach the overview.
    const auto fee = t.dog(R"({"name":"Fee","gender":"Hündin","breedStatus":"active"})");
    const auto max = t.dog(R"({"name":"Max","gender":"Rüde","breedStatus":"active"})");
    const auto ida = t.dog(R"({"name":"Ida","gender":"Hündin","death":"2026-02-01","status":"Verstorben"})");
    // `extra` has to start with a comma and leave the closing brace out: ,"status":"fail" becomes
    // {"damId":"…","sireId":"…","status":"fail"}.
    auto rec = [&](const std::string& extra) {
        return R"({"damId":")" + fee + R"(","sireId":")" + max + R"(")" + extra + "}";
    };
    t.put("brPlans", "brp1", rec(R"(,"status":"confirmed","from":"2026-04-01","to":"2026-04-30")"));
    t.put("brMat", "brm1", rec(R"(,"status":"planned","dates":["2026-03-09","2026-03-11"])"));
    // A failed mating with a day still ahead, 20 March: the matings card stays at 1, so the date
    // alone does not make a mating upcoming.
    t.put("brMat", "brm2", rec(R"(,"status":"fail","dates":["2026-03-20"])"));
    t.put("brPreg", "brg1", rec(R"(,"status":"confirmed","due":"2026-05-04")"));
    t.put("brLit", "brl1", rec(R"(,"name":"A-Wurf","birth":"2026-01-10")"));
    t.put("brPups", "bru1", R"({"litterId":"brl1","tempId":"Rot","name":"Aki","status":"reserved"})");
    // The `dogId` marks this pup as already taken into the register. With Aki beside it the pups
    // card must count 1, not 2.
    t.put("brPups", "bru2", R"({"litterId":"brl1","tempId":"Blau","status":"litter","dogId":")" + max + R"("})");
    t.put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2026-03-02"})");
    t.put("care", "c2", R"({"type":"Läufigkeit","dogId":")" + ida + R"(","date":"2026-01-28"})");
    // The part of `brKey` before the colon is the id of the litter above.
    t.put("tasks", "t1", R"({"title":"Wurfabnahme","brKey":"brl1:abn","due":"2026-03-12","done":false})");
}

}  // namespace

// Covers the fallback for an unknown tab, the chips, and how the member's rights decide whether
// the read-only banner shows.
TEST_F(BreedingScreens, ScreenOpensOnItsTabAndShowsAllTabs) {
    BreedingScreen unknown(*repo, "nonsense", "breeding", &window);
    EXPECT_EQ(unknown.tab(), "overview");
    EXPECT_TRUE(unknown.chip("overview")->isChecked());
    EXPECT_TRUE(unknown.content()->findChild<QWidget*>(QStringLiteral("brOverview")));
    // `isVisibleTo` asks whether the banner would show if the screen did, so it works here
    // although this screen is never shown.
    EXPECT_FALSE(unknown.banner()->isVisibleTo(&unknown));

    BreedingScreen dogs(*repo, "dogs", "all", &window);
    EXPECT_EQ(dogs.tab(), "dogs");
    EXPECT_EQ(dogs.dogFilter(), "all");
    EXPECT_TRUE(dogs.chip("dogs")->isChecked());
    EXPECT_FALSE(dogs.chip("overview")->isChecked());

    // A guide without the breeding permission reads only, but sees every tab.
    use(Role::guide);
    // `use` makes a new repository for the role, and a screen keeps the one it was given, so every
    // role needs a screen of its own.
    BreedingScreen readOnly(*repo, "overview", "breeding", &window);
    readOnly.resize(520, 760);
    readOnly.show();
    EXPECT_TRUE(readOnly.banner()->isVisibleTo(&readOnly));
    EXPECT_EQ(qobject_cast<QLabel*>(readOnly.banner())->text(),
              QStringLiteral("🔒 Nur Ansicht: Änderungen sind Admin und Kennelmanager vorbehalten."));
    QStringList chips;
    for (const auto& key : BreedingScreen::tabKeys()) chips << readOnly.chip(key)->text();
    EXPECT_EQ(chips, (QStringList{"Übersicht", "Zuchtplanung", "Zuchthunde", "Läufigkeit", "Deckungen", "Trächtigkeiten",
                                  "Würfe", "Welpen", "Zuchthistorie"}));
    // An empty kennel: all eight cards, nothing open.
    EXPECT_EQ(cardTitles(readOnly.content()),
              (QStringList{"Aktive Zuchtplanungen  0", "Aktuell läufige Hündinnen  0", "Bevorstehende Deckungen  0",
                           "Bestätigte Trächtigkeiten  0", "Erwartete Würfe  0", "Aktuelle Würfe  0", "Welpen im Kennel  0",
                           "Wichtige Termine  0"}));
    // One "nothing open" line for each of the eight cards.
    EXPECT_EQ(brTexts(readOnly.content(), QStringLiteral("ovNone")).size(), 8);
    QTest::qWait(20);
    saveScreenshot(&readOnly, QStringLiteral("breeding_read_only"));

    // The chips do not fit: a plain wheel turns the row sideways.
    auto* chipRow = readOnly.findChild<QScrollArea*>(QStringLiteral("brTabChips"));
    // With no room to scroll the wheel could not move the row, and the check below would say
    // nothing about it.
    ASSERT_GT(chipRow->horizontalScrollBar()->maximum(), 0);
    const QPointF at(100, 10);
    // One notch down, with no sideways part at all: any horizontal movement must come from the row
    // turning the vertical turn into it.
    QWheelEvent wheel(at, chipRow->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chipRow->viewport(), &wheel);
    EXPECT_GT(chipRow->horizontalScrollBar()->value(), 0);

    // The breeding permission lifts it.
    use(Role::guide, {"breeding"});
    BreedingScreen allowed(*repo, "overview", "breeding", &window);
    EXPECT_FALSE(allowed.banner()->isVisibleTo(&allowed));
}

// Seeds first and opens the screen afterwards, then writes more tasks while it is open, so both
// the first build and an update are checked.
TEST_F(BreedingScreens, OverviewListsWhatIsOpenAndLeadsToTheTabs) {
    seedKennel(*this);
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    screen.resize(520, 1100);
    screen.show();
    QWidget* content = screen.content();
    EXPECT_EQ(cardTitles(content),
              (QStringList{"Aktive Zuchtplanungen  1", "Aktuell läufige Hündinnen  1", "Bevorstehende Deckungen  1",
                           "Bestätigte Trächtigkeiten  1", "Erwartete Würfe  1", "Aktuelle Würfe  1", "Welpen im Kennel  1",
                           "Wichtige Termine  1"}));
    ASSERT_TRUE(rowIn(content, "heats"));
    EXPECT_EQ(rowIn(content, "heats")->label(), QStringLiteral("Fee"));  // not the dead Ida
    // One mating with two days is one row that lists both.
    EXPECT_EQ(rowIn(content, "matings")->detail(), QStringLiteral("09.03.2026, 11.03.2026"));
    EXPECT_EQ(rowIn(content, "pups")->label(), QStringLiteral("Aki"));  // the adopted pup is not listed
    EXPECT_EQ(rowIn(content, "litters")->label(), QStringLiteral("A-Wurf · Fee × Max"));
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_overview"));

    // A change rebuilds from the repository, leaving no stale rows behind.
    for (int i = 0; i < 3; ++i) put("tasks", ("t" + std::to_string(i + 2)).c_str(),
                                    R"({"title":"Impfen","brKey":"brl1:v","due":"2026-03-2)" + std::to_string(i) + R"(","done":false})");
    QTest::qWait(10);
    // Seven cards with one row each, and four tasks: the seeded one plus the three just written.
    EXPECT_EQ(screen.content()->findChildren<BrTapRow*>().size(), 7 + 4);
    EXPECT_TRUE(cardTitles(screen.content()).contains(QStringLiteral("Wichtige Termine  4")));

    // A tap on a row opens its tab.
    QTest::mouseClick(rowIn(screen.content(), "tasks"), Qt::LeftButton);
    // Tasks have no tab of their own; the row of this litter's task leads to the pregnancies.
    EXPECT_EQ(screen.tab(), "pregs");
    EXPECT_TRUE(screen.chip("pregs")->isChecked());
    EXPECT_TRUE(screen.content()->findChild<QWidget*>(QStringLiteral("brPregs")));
    QTest::mouseClick(screen.chip("overview"), Qt::LeftButton);
    EXPECT_EQ(screen.tab(), "overview");
    QTest::mouseClick(rowIn(screen.content(), "matings"), Qt::LeftButton);
    EXPECT_EQ(screen.tab(), "matings");
}

// Too low a window on purpose: at 420 pixels the overview has to scroll.
TEST_F(BreedingScreens, ARebuildKeepsThePlaceAndAnotherTabStartsAtTheTop) {
    seedKennel(*this);
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    screen.resize(520, 420);
    screen.show();
    auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("brScroll"));
    // The range grows only once the layout has run, and a scroll bar cuts a value off at its
    // maximum, so setting 150 earlier would end up short of it.
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 150; }));
    scroll->verticalScrollBar()->setValue(150);
    // The overview lists tasks, so this write makes it update while the view stands at 150.
    put("tasks", "t9", R"({"title":"Impfen","brKey":"brl1:v","due":"2026-03-20","done":false})");
    QTest::qWait(20);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 150);
    screen._go("plans");
    QTest::qWait(20);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// Pages go to the fixture's pusher, which only collects them, so an unknown id must leave `pushed`
// empty.
TEST_F(BreedingScreens, OpenDogOnlyForDogsInTheRegister) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    screen._openDog("deleted");
    EXPECT_TRUE(pushed.empty());
    screen._openDog(fee);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
}

// The pieces are static and need neither a screen nor a repository.
TEST_F(BreedingScreens, CardPieces) {
    EXPECT_EQ(BreedingScreen::_fd(""), QString());
    EXPECT_EQ(BreedingScreen::_fd("2026-03-05"), QStringLiteral("05.03.2026"));
    // Text that is not an ISO day comes back unchanged, umlaut included.
    EXPECT_EQ(BreedingScreen::_fd("März"), QStringLiteral("März"));

    int runs = 0;
    auto* act = BreedingScreen::_act(QStringLiteral("Los"), [&runs] { ++runs; });
    auto* chip = new BrChip(QStringLiteral("geplant"), kBrBlueGrey);
    std::unique_ptr<QFrame> card(BreedingScreen::_item({act}, {BreedingScreen::_muted(QStringLiteral("Zeile"))}, chip,
                                                       QStringLiteral("Fee × Max")));
    EXPECT_EQ(brTexts(card.get(), QStringLiteral("brItemTitle")), QStringList{"Fee × Max"});
    EXPECT_EQ(brTexts(card.get(), QStringLiteral("brMuted")), QStringList{"Zeile"});
    QTest::mouseClick(act, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // No action row without actions.
    std::unique_ptr<QFrame> bare(BreedingScreen::_item({}, {}, nullptr, QStringLiteral("Leer")));
    EXPECT_FALSE(bare->findChild<QWidget*>(QStringLiteral("brItemActions")));
    // An empty action will do, as the button is never pressed.
    std::unique_ptr<QPushButton> print(BreedingScreen::_printBtn({}));
    EXPECT_EQ(print->text(), QStringLiteral("Drucken"));
}

TEST_F(BreedingScreens, PrintsATableAndSaysWhenItCannot) {
    FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    QByteArray printed;
    // The table arrives as the path of a file. Its bytes are read while the call is being
    // answered, so the later checks do not depend on the file still being there.
    messenger.answer(engine::kPrintingChannel, "printPdf", [&printed](const engine::Value& args) {
        QFile f(QString::fromStdString(args["path"].get<std::string>()));
        if (f.open(QIODevice::ReadOnly)) printed = f.readAll();
        return engine::Value(true);
    });
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    auto print = [&]() {
        return screen._print(QStringLiteral("Zuchtplanung"), {QStringLiteral("Deckung"), QStringLiteral("Status")},
                             {{QStringLiteral("Fee × Max"), QStringLiteral("geplant")}});
    };
    // The task stays open while the dialog waits for a choice, so it is kept here and awaited only
    // after the click.
    auto done = print();
    auto* d = brModalNamed("outputPdfDialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done.isReady(); }));
    const auto pages = readPdf(printed);
    ASSERT_EQ(pages.size(), 1u);
    // The caller passes only "Zuchtplanung"; the name before it is added on the way to the page.
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Zuchtplanung")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Fee × Max")));

    // A platform that refuses ends in a message, not in a crash.
    messenger.answers.clear();
    auto failed = print();
    d = brModalNamed("outputPdfDialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    // The refusal must still let the task finish; the message is looked for only after that.
    ASSERT_TRUE(waitUntil([&] { return failed.isReady(); }));
    EXPECT_TRUE(brToastShows(QStringLiteral("Die Tabelle konnte nicht ausgegeben werden.")));
    // The messenger lives on this test's stack, so the global pointer to it has to go before the
    // test returns.
    setPlatformMessenger(nullptr);
}

// The overview's "nothing open" line is the reader's language too.
TEST_F(BreedingScreens, OverviewSaysNothingOpenInTheChosenLanguage) {
    auto& settings = AppSettings::instance();
    // The settings are one shared instance. Both directories are set before `load()`, and a
    // temporary one keeps this test's settings apart.
    settings.setSettingsDir(tempDir(QStringLiteral("brov_langs")));
    settings.setAssetsDir(sourcePath(QStringLiteral("app/assets")));
    settings.load();
    const std::pair<const char*, const char*> cases[] = {{"de", "Nichts offen."}, {"en", "Nothing open."}, {"sv", "Inget öppet."}};
    for (const auto& [lang, none] : cases) {
        SCOPED_TRACE(lang);
        settings.setLang(lang);
        BreedingScreen screen(*repo, "overview", "breeding", &window);
        screen.show();
        // Eight copies of the line, one for each card of the empty kennel. The expected text is
        // UTF-8, which matters for the Swedish "öppet".
        EXPECT_EQ(brTexts(screen.content(), QStringLiteral("ovNone")), QStringList(8, QString::fromUtf8(none)));
    }
    // The instance outlives this test, so language and assets directory are put back.
    settings.setLang("de");
    settings.setAssetsDir({});
}
