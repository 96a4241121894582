/*
 * Checks the pedigree view from the stored dogs to the screen and the printed page. Each test
 * stores a small family, opens a PedigreeView on its youngest dog and compares card texts,
 * positions, buttons and generation counts with fixed values. Clicks go through the canvas's own
 * mapping from layout to widget coordinates, and the pages they open are read from the fixture's
 * pushed list. The print test puts a fake messenger in place of the platform, so the PDF bytes can
 * be caught and read back.
 */
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/pedigree_view.h"

#include "core/platform.h"
#include "print/testing/pdf_probe.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;
using zelvori::pedigree::PedPlace;

namespace {

// dog() stores one dog from JSON and returns its id, so both builders below create ancestors first
// and hand their ids on as sireId and damId.
struct PedigreeViews : BreedingScreens {
    // A full pedigree of `depth` generations above `tag`: every dog with a register sire and dam.
    std::string tree(const std::string& tag, int depth, const char* gender = "Hündin") {
        // The recursion ends at one generation. Names grow by S for the sire and D for the dam:
        // tree("Fee", 5) makes 31 dogs, and the oldest sire line reads FeeS, FeeSS, FeeSSS,
        // FeeSSSS.
        if (depth <= 1) return dog(R"({"name":")" + tag + R"(","gender":")" + gender + R"(","birth":"2015-04-02"})");
        const std::string s = tree(tag + "S", depth - 1, "Rüde");
        const std::string d = tree(tag + "D", depth - 1, "Hündin");
        return dog(R"({"name":")" + tag + R"(","gender":")" + gender + R"(","birth":"2020-01-01","sireId":")" + s +
                   R"(","damId":")" + d + R"("})");
    }
    // A line of sires `depth` generations deep.
    std::string line(int depth) {
        std::string up;
        // Counts down so that each sire exists before the dog that names it. line(3) stores L2,
        // then L1 with sire L2, then L0 with sire L1, and returns the id of L0.
        for (int i = depth - 1; i >= 0; --i)
            up = dog(R"({"name":"L)" + std::to_string(i) + R"(","gender":"Rüde")" + (up.empty() ? "" : R"(,"sireId":")" + up + "\"") + "}");
        return up;
    }
    // Going through toWidget keeps a click on its card when the canvas is zoomed or panned.
    static QPointF centreOf(PedCanvas* c, const PedPlace* p) { return c->toWidget(p->card.center()); }
};

}  // namespace

TEST_F(PedigreeViews, WithoutParents) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","birth":"2021-05-01"})");
    PedigreeView view(*repo, fee, &window);
    view.resize(700, 700);
    view.show();
    EXPECT_EQ(view.shown(), 3);
    // Three generations is the lowest setting, so "fewer" is off from the start; "more" is off
    // because no parents are recorded.
    EXPECT_FALSE(view.fewerButton()->isEnabled());
    EXPECT_FALSE(view.moreButton()->isEnabled());
    EXPECT_EQ(view.moreButton()->toolTip(), QStringLiteral("Weitere Generation"));
    EXPECT_EQ(brTexts(&view, QStringLiteral("pedNoMore")), QStringList{"Keine weiteren Generationen eingetragen."});
    EXPECT_EQ(brTexts(&view, QStringLiteral("pedNoParentsText")),
              QStringList{"Für diesen Hund sind noch keine Eltern eingetragen. Vater und Mutter lassen sich im Hundeprofil "
                          "unter „Bearbeiten“ wählen."});
    PedCanvas* c = view.canvas();
    const auto& cards = c->layoutInfo().cards;
    // Each missing parent gets a placeholder card but no cards above it, so three generations
    // without parents give three cards and not seven.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(c->cardTexts(cards[0]), (QStringList{"Fee", "* 2021"}));
    EXPECT_EQ(c->cardTexts(cards[1]), QStringList{"Vater unbekannt"});
    EXPECT_EQ(c->cardTexts(cards[2]), QStringList{"Mutter unbekannt"});
    EXPECT_FALSE(c->tappable(cards[0]));
    EXPECT_FALSE(c->tappable(cards[1]));

    // "Eltern eintragen" for the managers opens the dog form of this dog.
    auto* add = view.findChild<QPushButton*>(QStringLiteral("pedAddParents"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogFormScreen"));
    // The form page shows the dog's id among its texts, which proves that it was opened for this
    // dog and not as an empty form.
    EXPECT_TRUE(brTexts(pushed[0]).join('\n').contains(QString::fromStdString(fee)));

    // The hint about missing parents is there for all three roles; of these only the admin also
    // gets the button.
    for (Role role : {Role::admin, Role::guide, Role::vet}) {
        use(role, {"breeding"});
        PedigreeView other(*repo, fee, &window);
        EXPECT_EQ(other.findChild<QPushButton*>(QStringLiteral("pedAddParents")) != nullptr, role == Role::admin);
        EXPECT_EQ(brTexts(&other, QStringLiteral("pedNoParentsText")).size(), 1);
    }
}

TEST_F(PedigreeViews, GenerationsStopAtWhatIsRecordedAndAtSeven) {
    const auto five = line(5);
    PedigreeView view(*repo, five, &window);
    view.resize(900, 700);
    view.show();
    EXPECT_TRUE(view.moreButton()->isEnabled());
    EXPECT_TRUE(brTexts(&view, QStringLiteral("pedNoMore")).isEmpty());
    EXPECT_TRUE(brTexts(&view, QStringLiteral("pedNoParentsText")).isEmpty());
    QTest::mouseClick(view.moreButton(), Qt::LeftButton);
    // The new count is awaited, not read straight after the click, so the test does not depend on
    // the view updating within the click itself.
    ASSERT_TRUE(waitUntil([&] { return view.shown() == 4; }));
    QTest::mouseClick(view.moreButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.shown() == 5; }));
    EXPECT_FALSE(view.moreButton()->isEnabled());
    EXPECT_TRUE(view.fewerButton()->isEnabled());
    // The notice appears once the fifth and last recorded generation is on screen. The
    // nine-generation line below does not show it even at seven, since more ancestors are recorded
    // there.
    EXPECT_EQ(brTexts(&view, QStringLiteral("pedNoMore")).size(), 1);
    EXPECT_EQ(brTexts(&view, QStringLiteral("pedShown")), QStringList{"5"});
    EXPECT_EQ(view.canvas()->columnLabels(),
              (QStringList{"Hund", "Eltern", "Großeltern", "Urgroßeltern", "Ururgroßeltern"}));
    QTest::mouseClick(view.fewerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.shown() == 4; }));

    const auto nine = line(9);
    PedigreeView deep(*repo, nine, &window);
    deep.show();
    // The button itself ends the loop: four clicks lead from 3 to 7, where it switches off. The
    // bound of six only keeps a button that stays enabled from looping on.
    for (int i = 0; i < 6 && deep.moreButton()->isEnabled(); ++i) {
        QTest::mouseClick(deep.moreButton(), Qt::LeftButton);
        const int want = 4 + i;
        ASSERT_TRUE(waitUntil([&] { return deep.shown() == want; }));
        EXPECT_TRUE(brTexts(&deep, QStringLiteral("pedNoMore")).isEmpty());
    }
    EXPECT_EQ(deep.shown(), 7);
    EXPECT_FALSE(deep.moreButton()->isEnabled());
    // The root column counts as zero, so the seventh column is labelled "Generation 6".
    EXPECT_EQ(deep.canvas()->columnLabels().mid(4), (QStringList{"Ururgroßeltern", "Generation 5", "Generation 6"}));
    // The height covers all 64 places of the seventh column, although this line records sires
    // only: the first centre is at 58, 63 steps of 72 lead to 4594, and 36 below it make 4630.
    // Each column beyond the third adds 228 to the width, so 640 + 4 * 228 = 1552.
    EXPECT_EQ(deep.canvas()->layoutInfo().size, QSizeF(1552, 4630));
    // The panel does not follow its content to 4630. With the small tree in the next test it does,
    // at 319 for a content height of 310.
    EXPECT_EQ(deep.panel()->height(), 520);
}

TEST_F(PedigreeViews, ThreeAndFiveGenerationsDrawn) {
    const auto root = tree("Fee", 5);
    PedigreeView view(*repo, root, &window);
    view.resize(700, 460);
    view.show();
    PedCanvas* c = view.canvas();
    EXPECT_EQ(c->layoutInfo().size, QSizeF(640, 310));
    EXPECT_EQ(view.panel()->height(), 319);
    std::vector<double> grand;
    for (const auto& p : c->layoutInfo().cards) {
        // The root sits halfway between the outermost grandparents: (58 + 274) / 2 = 166.
        if (p.root) EXPECT_EQ(p.card.center().y(), 166);
        if (p.node->gen == 2) grand.push_back(p.card.center().y());
    }
    EXPECT_EQ(grand, (std::vector<double>{58, 130, 202, 274}));
    EXPECT_EQ(c->columnLabels(), (QStringList{"Hund", "Eltern", "Großeltern"}));
    // Running the event loop briefly lets pending layout and paint events through before the
    // picture is taken.
    QTest::qWait(20);
    saveScreenshot(&view, QStringLiteral("pedigree_view_3"));

    view.setShown(5);
    // The canvas is fetched again after setShown, so the checks below do not rely on the earlier
    // pointer still being the one in use.
    c = view.canvas();
    // A full tree of five generations has 1 + 2 + 4 + 8 + 16 = 31 cards.
    EXPECT_EQ(c->layoutInfo().cards.size(), 31u);
    view.resize(900, 640);
    QTest::qWait(20);
    saveScreenshot(&view, QStringLiteral("pedigree_view_5"));

    // Ctrl + wheel zooms within 0.35 and 1.8; a drag pans, and a tap after a drag opens nothing.
    c->zoomAt(QPointF(100, 100), 0.01);
    EXPECT_DOUBLE_EQ(c->scale(), PedCanvas::kMinScale);
    c->zoomAt(QPointF(100, 100), 100);
    EXPECT_DOUBLE_EQ(c->scale(), PedCanvas::kMaxScale);
    // Scale 1 and offset 0 make the drag easy to check: from (300, 200) to (250, 120) the content
    // must move by (-50, -80).
    c->setView(1, QPointF(0, 0));
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(c, QPoint(250, 120));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(250, 120));
    EXPECT_EQ(c->offset(), QPointF(-50, -80));
    EXPECT_TRUE(pushed.empty());
    // The content cannot be dragged further than 40 past its edge.
    c->setView(1, QPointF(500, 500));
    EXPECT_EQ(c->offset(), QPointF(40, 40));
}

TEST_F(PedigreeViews, TapsOpenAncestorsByRoleAndDeceasedLines) {
    // The two grandparents are deceased in different ways, one by a death date and one by status
    // alone. Both get the cross, but only the first has a year to close the life span with.
    const auto grandpa = dog(R"({"name":"Opa","gender":"Rüde","birth":"2015-04-02","death":"2025-01-10"})");
    const auto grandma = dog(R"({"name":"Oma","gender":"Hündin","birth":"2015-06-01","status":"Verstorben"})");
    const auto sire = dog(R"({"name":"Max","gender":"Rüde","birth":"2019-01-01","sireId":")" + grandpa + R"(","damId":")" + grandma + R"("})");
    // The sire is a stored dog, while the dam exists only as text inside this record. Her empty
    // kennel must leave no blank line on the card.
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","sireId":")" + sire +
                         R"(","damExt":{"name":"Bella","kennel":"","reg":"VDH 123"}})");
    use(Role::guide);
    PedigreeView view(*repo, fee, &window);
    view.resize(700, 460);
    view.show();
    PedCanvas* c = view.canvas();
    const PedPlace* opa = c->cardOf(grandpa);
    const PedPlace* oma = c->cardOf(grandma);
    const PedPlace* max = c->cardOf(sire);
    ASSERT_TRUE(opa && oma && max);
    EXPECT_EQ(c->cardTexts(*opa), (QStringList{"Opa ✝", "2015 – 2025"}));
    EXPECT_EQ(c->cardTexts(*oma), (QStringList{"Oma ✝", "* 2015"}));
    EXPECT_EQ(c->cardTexts(*max), (QStringList{"Max", "* 2019"}));
    // This pointer leads into the canvas's card list, like those from cardOf, so nothing may
    // rebuild the layout before its last use.
    const PedPlace* bella = nullptr;
    for (const auto& p : c->layoutInfo().cards)
        if (p.node->kind == "ext") bella = &p;
    ASSERT_TRUE(bella);
    EXPECT_EQ(c->cardTexts(*bella), (QStringList{"Bella", "extern", "Reg.-Nr. VDH 123"}));
    EXPECT_FALSE(c->tappable(*bella));
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("pedAddParents")) == nullptr);

    // A guide opens the living sire but not the deceased grandparents, nor the dog itself.
    QTest::mouseClick(c, Qt::LeftButton, {}, centreOf(c, opa).toPoint());
    QTest::mouseClick(c, Qt::LeftButton, {}, centreOf(c, c->cardOf(fee)).toPoint());
    EXPECT_TRUE(pushed.empty());
    QTest::mouseClick(c, Qt::LeftButton, {}, centreOf(c, max).toPoint());
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));

    // A kennel manager opens the deceased too.
    use(Role::kennelmanager);
    PedigreeView managed(*repo, fee, &window);
    managed.resize(700, 460);
    managed.show();
    QTest::mouseClick(managed.canvas(), Qt::LeftButton, {}, centreOf(managed.canvas(), managed.canvas()->cardOf(grandpa)).toPoint());
    // The list still holds the page the guide opened, so the manager's tap makes it two.
    EXPECT_EQ(pushed.size(), 2u);
}

TEST_F(PedigreeViews, PrintsFourGenerations) {
    FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    QByteArray printed;
    // The file is read while the print call is being answered, so the test keeps the bytes
    // whatever happens to the file afterwards.
    messenger.answer(engine::kPrintingChannel, "printPdf", [&printed](const engine::Value& args) {
        QFile f(QString::fromStdString(args["path"].get<std::string>()));
        if (f.open(QIODevice::ReadOnly)) printed = f.readAll();
        return engine::Value(true);
    });
    auto printOf = [&](PedigreeView& view, const QString& name) {
        printed.clear();
        // print() runs up to its output dialog and waits there. The dialog can therefore be looked
        // up at once, and the task becomes ready only after the print button is clicked.
        auto done = view.print();
        auto* d = qobject_cast<ZelvDialog*>(brModalNamed("outputPdfDialog"));
        EXPECT_TRUE(d);
        // A lambda with a return value cannot use ASSERT, so a missing dialog returns no pages and
        // the caller's page count stops the test.
        if (!d) return std::vector<PdfPage>{};
        EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Stammbaum ") + name);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return done.isReady(); }));
        return readPdf(printed);
    };

    const auto alone = dog(R"({"name":"Solo","gender":"Rüde"})");
    PedigreeView single(*repo, alone, &window);
    auto pages = printOf(single, QStringLiteral("Solo"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Stammbaum drucken: Solo")));
    EXPECT_EQ(pages[0].text.count(QStringLiteral("Unbekannt")), 2);
    EXPECT_TRUE(pages[0].text.trimmed().endsWith(QStringLiteral(" (2)"))) << pages[0].text.right(40).toStdString();

    // Shown at three generations, printed at four.
    const auto root = tree("Fee", 5);
    PedigreeView view(*repo, root, &window);
    ASSERT_EQ(view.shown(), 3);
    pages = printOf(view, QStringLiteral("Fee"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Stammbaum drucken: Fee")));
    // FeeSSS stands in the fourth generation and FeeSSSS in the fifth, so this pair of checks pins
    // the cut at exactly four.
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("FeeSSS")));
    EXPECT_FALSE(pages[0].text.contains(QStringLiteral("FeeSSSS")));
    EXPECT_TRUE(pages[0].text.trimmed().endsWith(QStringLiteral(" (8)")));
    EXPECT_GT(pages[0].size.width(), pages[0].size.height());
    QDir().mkpath(binaryPath(QStringLiteral("screenshots")));
    renderPdfPage(printed, 0, 110).save(binaryPath(QStringLiteral("screenshots/pedigree_pdf.png")));
    // The fake is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    setPlatformMessenger(nullptr);
}
