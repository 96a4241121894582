/*
 * Runs the breeding screen's history tab as a real widget tree. Records go into the fixture's
 * repository, a BreedingScreen is opened on "history", and the labels it shows are read back by
 * object name. One test follows which dogs and litters appear, their order and figures, and how a
 * mating added later changes the open screen; the other prints the dog table through a fake
 * messenger and reads the PDF it was given. Object names and the dogId property are what tie these
 * checks to the tab, so both sides must change together.
 */
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_screens_fixture.h"
#include "screens/breeding/breeding_widgets.h"

#include "core/platform.h"
#include "print/testing/pdf_probe.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"

#include <QDir>
#include <QFile>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// A card without a title gives an empty string through value(0), so it shows up as a mismatch in
// the compared list.
QStringList histTitles(QWidget* root, const char* card) {
    QStringList out;
    for (auto* c : brShown<QFrame>(root, QString::fromLatin1(card))) out << brTexts(c, QStringLiteral("brItemTitle")).value(0);
    return out;
}

// Looks a card up by its dogId property, because the titles carry marks such as ✝ after the name.
// Null when no shown card has that id.
QFrame* histDog(BreedingScreen& s, const std::string& id) {
    for (auto* c : brShown<QFrame>(s.content(), QStringLiteral("brHistDog")))
        if (c->property("dogId").toString().toStdString() == id) return c;
    return nullptr;
}

}  // namespace

TEST_F(BreedingScreens, HistoryTabKeepsEveryBreedingDogAndLitter) {
    // Built while there are neither dogs nor litters, since the placeholder appears only when both
    // lists are empty.
    BreedingScreen empty(*repo, "history", "breeding", &window);
    EXPECT_EQ(brTexts(empty.content(), QStringLiteral("brEmpty")), QStringList{"Noch keine Zuchtdaten."});

    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","breedStatus":"active"})");
    // Max has no breeding status; the litters below, which name him as sire, are what bring him
    // into the history.
    const auto max = dog(R"({"name":"Max","gender":"Rüde","status":"Abgegeben"})");
    const auto ida = dog(R"({"name":"Ida","gender":"Hündin","death":"2025-12-01","breedStatus":"out"})");
    const auto bo = dog(R"({"name":"Bo","gender":"Rüde"})");
    // Aki is there to be counted as Fee's one descendant. He has no breeding record of his own, so
    // no card is expected for him.
    dog(R"({"name":"Aki","gender":"Rüde","sireId":")" + max + R"(","damId":")" + fee + R"("})");
    // Entered out of order: the earlier birth is litter 1.
    put("brLit", "brl1", R"({"damId":")" + fee + R"(","sireId":")" + max + R"(","birth":"2025-06-01","alive":"0"})");
    put("brLit", "brl2", R"({"damId":")" + fee + R"(","sireId":")" + max + R"(","birth":"2024-04-10","alive":"5"})");
    // Both parents are outside the kennel and given by name only, and "alive" is absent, which has
    // to show as a dash and not as 0.
    put("brLit", "brl3", R"({"damName":"Wanda","sireExt":{"name":"Bolt","kennel":"North"},"birth":"2023-01-01"})");

    BreedingScreen screen(*repo, "history", "breeding", &window);
    // Cards are made as the view nears them, so the window is tall enough for the lower litter
    // cards to exist when they are read.
    screen.resize(520, 1100);
    screen.show();
    // Bo has no status and no record yet.
    EXPECT_EQ(histTitles(screen.content(), "brHistDog"), (QStringList{"Fee", "Ida ✝", "Max 📤"}));
    // Fee's two litters have 0 and 5 living pups: 5 in all, and only one litter counts as
    // successful. The last litter is the one born in 2025, although it was entered first.
    QStringList figures = brTexts(histDog(screen, fee), QStringLiteral("brHistFigure"));
    EXPECT_EQ(figures, (QStringList{"Würfe: 2", "Welpen: 5", "Deckungen: 0", "erfolgreiche Würfe: 1", "Nachkommen: 1",
                                    "letzter Wurf: 01.06.2025"}));
    QStringList chips;
    for (auto* c : brShown<BrChip>(histDog(screen, ida))) chips << c->text();
    EXPECT_EQ(chips, QStringList{"Aus Zucht genommen"});
    EXPECT_EQ(brTexts(histDog(screen, ida), QStringLiteral("brHistFigure")).size(), 5);  // no litter, no "letzter Wurf"
    // Cards run from the newest birth to the oldest, while numbers count up from each dam's
    // earliest litter, so Fee's 2 stands above her 1 and Wanda starts again at 1.
    EXPECT_EQ(histTitles(screen.content(), "brHistLitter"), (QStringList{"Fee · Wurf 2", "Fee · Wurf 1", "Wanda · Wurf 1"}));
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brHistLitterLine")),
              (QStringList{"Fee × Max · lebend geboren: 0", "Fee × Max · lebend geboren: 5", "Wanda × Bolt (North) · lebend geboren: –"}));
    EXPECT_EQ(brTexts(screen.content(), QStringLiteral("brHistLitterBirth")), (QStringList{"01.06.2025", "10.04.2024", "01.01.2023"}));
    EXPECT_TRUE(brTexts(screen.content(), QStringLiteral("brEmpty")).isEmpty());

    // One mating brings Bo in.
    put("brMat", "brm1", R"({"damId":")" + fee + R"(","sireId":")" + bo + R"("})");
    // Lets the event loop run so that the open screen can take up the new mating before its cards
    // are read again.
    QTest::qWait(10);
    EXPECT_EQ(histTitles(screen.content(), "brHistDog"), (QStringList{"Bo", "Fee", "Ida ✝", "Max 📤"}));
    QTest::qWait(20);
    saveScreenshot(&screen, QStringLiteral("breeding_history_tab"));

    QTest::mouseClick(histDog(screen, max)->findChild<QPushButton*>(QStringLiteral("brActOpen")), Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
}

TEST_F(BreedingScreens, HistoryTabPrintsTheDogTable) {
    FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    QByteArray printed;
    // Reads the file within the call, so the test holds the PDF's bytes itself and does not depend
    // on the file afterwards.
    messenger.answer(engine::kPrintingChannel, "printPdf", [&printed](const engine::Value& args) {
        QFile f(QString::fromStdString(args["path"].get<std::string>()));
        if (f.open(QIODevice::ReadOnly)) printed = f.readAll();
        return engine::Value(true);
    });
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","breedStatus":"active"})");
    const auto max = dog(R"({"name":"Max","gender":"Rüde","breedStatus":"release"})");
    put("brLit", "brl1", R"({"damId":")" + fee + R"(","sireId":")" + max + R"(","birth":"2025-06-01","alive":"4"})");
    put("brMat", "brm1", R"({"damId":")" + fee + R"(","sireId":")" + max + R"("})");
    BreedingScreen screen(*repo, "history", "breeding", &window);
    screen.show();
    QTest::mouseClick(screen.content()->findChild<QPushButton*>(QStringLiteral("brPrint")), Qt::LeftButton);
    auto* d = brModalNamed("outputPdfDialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    const auto pages = readPdf(printed);
    ASSERT_EQ(pages.size(), 1u);
    const QString text = pages[0].text;
    for (const char* want : {"Zelvori · Zuchthistorie", "Name", "Würfe", "Welpen", "Deckungen", "Nachkommen", "letzter Wurf",
                             "Fee", "Max", "01.06.2025"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
    // Landscape from six columns on.
    EXPECT_GT(pages[0].size.width(), pages[0].size.height());
    // Litters are not printed.
    EXPECT_FALSE(text.contains(QStringLiteral("Wurf 1")));
    QDir().mkpath(binaryPath(QStringLiteral("screenshots")));
    renderPdfPage(printed, 0, 110).save(binaryPath(QStringLiteral("screenshots/breeding_history_pdf.png")));
    setPlatformMessenger(nullptr);
}
