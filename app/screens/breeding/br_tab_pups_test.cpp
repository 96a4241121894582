/*
 * Drives the pups tab through a real BreedingScreen on a seeded repository and reads the result
 * back from the widgets. seedPups supplies two dogs, two litters and five pups, chosen so that
 * sorting, weights, status and adoption each have a telling case. The tests cover the cards and
 * the litter choice, arriving from a litter card, the empty and read-only views, and the printed
 * table. Choosing a litter takes effect through the event loop, so the tests wait for the filter
 * and then look the widgets up again.
 */
#include "screens/breeding/record_tabs_test_support.h"

#include "testing/screenshot.h"

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Litter "L1" is named Z-Wurf and "L2" A-Wurf, so grouping by id and by name differ.
struct PupsKennel {
    // Repository ids of the two dogs: Fee is the dam of both litters, Aki the dog that pup "pa"
    // became.
    std::string fee, aki;
};

// Neither the order of insertion (p10, p1, p2, px, pa) nor that of the record ids (p1, p10, p2,
// pa, px) matches the expected list, so the order check can pass only if the tab sorts.
PupsKennel seedPups(BreedingScreens& t) {
    PupsKennel k;
    k.fee = t.dog(R"({"name":"Fee","gender":"Hündin"})");
    k.aki = t.dog(R"({"name":"Aki","gender":"Rüde"})");
    t.put("brLit", "L1", R"({"name":"Z-Wurf","damId":")" + k.fee + R"(","birth":"2026-01-10"})");
    t.put("brLit", "L2", R"({"name":"A-Wurf","damId":")" + k.fee + R"(","birth":"2026-01-11"})");
    t.put("brPups", "p10", R"({"litterId":"L1","tempId":"W-10","status":"litter","birthWeight":350,"dogId":""})");
    // The weighing stored first is the newer one, with 900 g on 20 January; the one stored last is
    // older and heavier. Taking the last, the heaviest or the birth weight would show 1200 g or
    // 350 g instead.
    t.put("brPups", "p1", R"({"litterId":"L1","tempId":"W-1","gender":"Rüde","color":"grau","status":"reserved","birthWeight":350,"chip":"276-1",)"
                          R"("weights":[{"id":"w1","date":"2026-01-20","g":900},{"id":"w2","date":"2026-01-15","g":1200}],"dogId":""})");
    t.put("brPups", "p2", R"({"litterId":"L1","tempId":"W-2","status":"sold","dogId":""})");
    t.put("brPups", "px", R"({"litterId":"L1","tempId":"X-1","status":"dead","dogId":""})");
    // The one pup with a dog id, and that dog exists, so this is the adopted case.
    t.put("brPups", "pa", R"({"litterId":"L2","tempId":"A-1","name":"Aki","status":"stays","dogId":")" + k.aki + R"("})");
    return k;
}

QStringList titlesIn(QWidget* root) { return brTexts(root, QStringLiteral("brItemTitle")); }

}  // namespace

TEST_F(BreedingScreens, PupsTabOrdersGroupsAndShowsCards) {
    seedPups(*this);
    BreedingScreen screen(*repo, "pups", "breeding", &window);
    screen.resize(520, 1100);
    screen.show();
    QWidget* content = screen.content();
    // Natural order inside a litter, text order between unlike prefixes, litters by id.
    EXPECT_EQ(titlesIn(content), (QStringList{"W-1", "W-2", "W-10", "X-1", "Aki"}));

    QFrame* first = brCard(content, "p1");
    ASSERT_TRUE(first);
    // The pup has no name, so its temporary id serves as the title and appears again at the start
    // of this line.
    EXPECT_EQ(brTexts(first, QStringLiteral("brMuted")).value(0), QStringLiteral("W-1 · Rüde · grau"));
    // The newest weighing by day, not the last one stored.
    EXPECT_EQ(brTexts(first, QStringLiteral("pupInfo")), QStringList{"Z-Wurf · Fee · 900 g · 276-1"});
    EXPECT_EQ(first->findChild<BrChip*>()->text(), QStringLiteral("reserviert"));
    // The tab's own button comes first, then the shared record actions.
    EXPECT_EQ(brButtonTexts(first), (QStringList{"Als Hund in den Kennel übernehmen", "📎 Dokumente", "✏️ Bearbeiten", "🗑"}));
    // Without weighings the birth weight.
    EXPECT_EQ(brTexts(brCard(content, "p10"), QStringLiteral("pupInfo")), QStringList{"Z-Wurf · Fee · 350 g"});
    // Sold and dead pups offer no adoption.
    EXPECT_EQ(brButtonTexts(brCard(content, "p2")), (QStringList{"📎 Dokumente", "✏️ Bearbeiten", "🗑"}));
    EXPECT_EQ(brButtonTexts(brCard(content, "px")), (QStringList{"📎 Dokumente", "✏️ Bearbeiten", "🗑"}));
    // Adopted: the link to the dog, no adoption and no deletion.
    QFrame* adopted = brCard(content, "pa");
    EXPECT_EQ(brTexts(adopted, QStringLiteral("pupAdopted")), QStringList{"✓ Bereits als Hund übernommen: Aki"});
    EXPECT_EQ(brButtonTexts(adopted), (QStringList{"Hund öffnen", "📎 Dokumente", "✏️ Bearbeiten"}));
    QTest::mouseClick(brButton(adopted, QStringLiteral("Hund öffnen")), Qt::LeftButton);
    // One click on the link opens exactly one page.
    EXPECT_EQ(pushed.size(), 1u);
    saveScreenshot(&screen, QStringLiteral("breeding_pups_tab"));

    // The litter choice filters; "Alle Hunde" shows all again.
    BrSelect* litter = brSelectNamed(content, "pupLitterFilter");
    ASSERT_TRUE(litter);
    EXPECT_EQ(litter->shownText(), QStringLiteral("Alle Hunde"));
    litter->choose("L2");
    // The choice is handed over by a queued call, so the filter changes only once events are
    // processed.
    ASSERT_TRUE(waitUntil([&] { return screen.litterFilter() == "L2"; }));
    EXPECT_EQ(titlesIn(screen.content()), QStringList{"Aki"});
    // Changing the filter rebuilds the choice, so the old litter pointer must not be used from
    // here on; the widget is looked up again by name.
    EXPECT_EQ(brSelectNamed(screen.content(), "pupLitterFilter")->shownText(), QStringLiteral("A-Wurf · Fee"));
    brSelectNamed(screen.content(), "pupLitterFilter")->choose("");
    ASSERT_TRUE(waitUntil([&] { return screen.litterFilter().empty(); }));
    EXPECT_EQ(titlesIn(screen.content()).size(), 5);
}

TEST_F(BreedingScreens, PupsTabFromLitterCardEmptyAndReadOnly) {
    seedPups(*this);
    BreedingScreen screen(*repo, "litters", "breeding", &window);
    screen.resize(520, 900);
    screen.show();
    // "Welpen" on a litter card arrives filtered.
    QTest::mouseClick(brButton(brCard(screen.content(), "L2"), QStringLiteral("Welpen")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen.tab() == "pups"; }));
    EXPECT_EQ(screen.litterFilter(), "L2");
    EXPECT_EQ(titlesIn(screen.content()), QStringList{"Aki"});

    // A litter without pups.
    put("brLit", "L3", R"({"name":"Leer","damId":")" + repo->dogs().begin()->first + R"("})");
    // Set directly on the screen, without the queued call of the choice, so the result is read at
    // once.
    screen.setLitterFilter("L3");
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brEmpty")), QStringList{"Noch keine Welpen erfasst."});

    // Without the breeding right: documents and the dog link only.
    use(Role::guide);
    // Built after the role has changed, so its rows are made without the breeding right from the
    // start.
    BreedingScreen readOnly(*repo, "pups", "breeding", &window);
    readOnly.resize(520, 900);
    readOnly.show();
    EXPECT_TRUE(brShown<QPushButton>(readOnly.content(), QStringLiteral("brAdd")).isEmpty());
    // This pup is reserved and not adopted, so an editor would see the adopt button; here its
    // absence comes from the missing right.
    EXPECT_EQ(brButtonTexts(brCard(readOnly.content(), "p1")), QStringList{"📎 Dokumente"});
    EXPECT_EQ(brButtonTexts(brCard(readOnly.content(), "pa")), (QStringList{"Hund öffnen", "📎 Dokumente"}));
}

TEST_F(BreedingScreens, PupsTabPrintsItsTable) {
    seedPups(*this);
    BreedingScreen screen(*repo, "pups", "breeding", &window);
    screen.show();
    // Checks the text of the printed PDF, so labels such as "reserviert" must appear there in
    // place of the stored "reserved".
    const QString text = brPdfText(brPrintTab(screen));
    for (const char* expected : {"Welpen", "Temporäre Kennung", "Endgültiger Name", "Geschlecht", "Farbe", "Geburtsgewicht",
                                 "Status", "W-1", "350 g", "reserviert", "verkauft / abgegeben", "Aki"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();
    // Listed in the tab's order.
    EXPECT_LT(text.indexOf(QStringLiteral("W-2")), text.indexOf(QStringLiteral("W-10")));
}
