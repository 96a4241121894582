// The dog finder: searches across foldings, order, paging, and each hit's card.
#include "screens/work/work_find_screen.h"

#include "screens/work/workplace_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::Workplace;

namespace {

// Adds the finder page and input helpers to the shared workplace fixture.
struct FindTest : Workplace {
    // The page is a child of the fixture's window but owned by the returned pointer, so it is
    // destroyed at the end of the test body, before the fixture. Sign in first, since the page
    // takes the session's repository when it is made.
    std::unique_ptr<WorkFindScreen> finder() {
        auto f = std::make_unique<WorkFindScreen>(*session, &window);
        window.resize(480, 900);
        f->resize(480, 900);
        window.show();
        f->show();
        settle();
        return f;
    }
    // Collects the texts of the labels with this object name inside one card; an empty list means
    // the card has no such label.
    static QStringList texts(QWidget* card, const char* name) {
        QStringList out;
        for (auto* l : card->findChildren<QLabel*>(QLatin1String(name))) out << l->text();
        return out;
    }
    // Key clicks add to what the field holds, so it is cleared first. They pass through the real
    // change signal, one search per character.
    void type(WorkFindScreen& f, const QString& text) {
        f.searchField()->clear();
        QTest::keyClicks(f.searchField(), text);
        settle();
    }
};

}  // namespace

// The cases cover ü, Ž and ß typed as plain letters, and "98100" from the middle of a chip number.
// "nu" matches none of the four dogs.
TEST_F(FindTest, SearchesAcrossFoldingsAndShowsHintOrNone) {
    signIn("guide", "Gustav");
    dog("d1", "Müller");
    dog("d2", "Žofka", Doc{{"chip", "276098100012345"}});
    dog("d3", "Straße");
    dog("d4", "Aki");
    auto f = finder();
    EXPECT_EQ(QApplication::focusWidget(), f->searchField());  // takes the keys once it shows
    EXPECT_EQ(f->countLabel()->text(), QStringLiteral("Namen oder Chip-Nummer eingeben."));
    EXPECT_TRUE(f->shownIds().empty());
    struct Case { const char* search; std::vector<std::string> hits; const char* count; };
    const Case cases[] = {
        {"muller", {"d1"}, "1 Treffer"}, {"zofka", {"d2"}, "1 Treffer"}, {"strasse", {"d3"}, "1 Treffer"},
        {"98100", {"d2"}, "1 Treffer"},  {"nu", {}, "0 Treffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        type(*f, QString::fromUtf8(c.search));
        EXPECT_EQ(f->shownIds(), c.hits);
        EXPECT_EQ(f->countLabel()->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(f->noneLabel() != nullptr, c.hits.empty());
    }
    // Relies on the last case above having no hits; noneLabel() would be null otherwise.
    EXPECT_EQ(f->noneLabel()->text(), QStringLiteral("Kein Hund gefunden."));
    // The field is not empty here, but the trimmed query is, so the hint returns in place of the
    // "none" line.
    type(*f, QStringLiteral("   "));
    EXPECT_TRUE(f->shownIds().empty());
    EXPECT_FALSE(f->noneLabel());
    EXPECT_EQ(f->countLabel()->text(), QStringLiteral("Namen oder Chip-Nummer eingeben."));
}

// "bo" also matches inside Elbo. Bob was given away and comes last, though his name would sort
// before Bolt.
TEST_F(FindTest, InServiceFirstAndAGivenAwayDogWithoutLight) {
    signIn("kennelmanager", "Kai");
    dog("bob", "Bob", Doc{{"status", "Abgegeben"}, {"chip", "111"}});
    dog("elbo", "Elbo", Doc{{"gender", "Rüde"}, {"birth", "2019-04-02"}});
    dog("bolt", "Bolt", Doc{{"gender", "Hündin"}, {"chip", "276000"}});
    repo().put("pens", "p1", Doc{{"name", "Nordzwinger"}, {"dogIds", Doc::array({"bolt"})}, {"boxes", Doc{{"bolt", "Box 3"}}}});
    repo().put("pens", "p2", Doc{{"name", "Welpenhaus"}, {"dogIds", Doc::array({"bolt"})}});
    auto f = finder();
    f->setSearch(QStringLiteral("bo"));
    EXPECT_EQ(f->shownIds(), (std::vector<std::string>{"bolt", "elbo", "bob"}));

    QWidget* bob = f->card("bob");
    EXPECT_EQ(texts(bob, "findName"), QStringList{"🐕 Bob"});
    EXPECT_EQ(texts(bob, "findStatus"), QStringList{"(Abgegeben)"});
    EXPECT_FALSE(bob->findChild<QLabel*>(QStringLiteral("findLight")));
    EXPECT_TRUE(texts(bob, "findBlock").isEmpty());

    QWidget* bolt = f->card("bolt");
    ASSERT_TRUE(bolt->findChild<QLabel*>(QStringLiteral("findLight")));
    EXPECT_FALSE(texts(bolt, "findBlock").isEmpty());
    EXPECT_EQ(texts(bolt, "findFacts"), QStringList{"Chip 276000 · Hündin"});
    // Elbo has no chip, so his facts begin with the birth date.
    EXPECT_EQ(texts(f->card("elbo"), "findFacts"), QStringList{"2019-04-02 · Rüde"});
    EXPECT_EQ(texts(bolt, "findPlace").size(), 2);
    EXPECT_EQ(texts(f->card("elbo"), "findPlace"), QStringList{"🏠 Keinem Kennel zugeordnet"});

    auto* open = bolt->findChild<QPushButton*>(QStringLiteral("findOpen"));
    EXPECT_EQ(open->text(), QStringLiteral("Profil öffnen ›"));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(pageNames(), QStringList{"page_DogDetailScreen"});
    tests::saveScreenshot(f.get(), QStringLiteral("workplace_finder"));
}

// Only the first pen has a box entry for Aki, so just that line carries the 📍 part.
TEST_F(FindTest, PlacesOfADogInTwoPensAndInOneWithoutPlace) {
    signIn("guide", "Gustav");
    dog("aki", "Aki");
    repo().put("pens", "p1", Doc{{"name", "Nordzwinger"}, {"dogIds", Doc::array({"aki"})}, {"boxes", Doc{{"aki", "Box 3"}}}});
    repo().put("pens", "p2", Doc{{"name", "Welpenhaus"}, {"dogIds", Doc::array({"aki"})}});
    auto f = finder();
    f->setSearch(QStringLiteral("aki"));
    EXPECT_EQ(texts(f->card("aki"), "findPlace"), (QStringList{"🏠 Nordzwinger · 📍 Box 3", "🏠 Welpenhaus"}));
}

// 45 dogs make two full pages and a rest of 5. Numbers from 100 to 144 keep the names equally
// long.
TEST_F(FindTest, ShowsTwentyAtATimeAndTypingStartsAgain) {
    signIn("guide", "Gustav");
    for (int i = 0; i < 45; ++i) dog("d" + std::to_string(100 + i), ("Hund " + std::to_string(100 + i)).c_str());
    auto f = finder();
    type(*f, QStringLiteral("hund"));
    EXPECT_EQ(f->countLabel()->text(), QStringLiteral("45 Treffer"));
    struct Step { std::size_t shown; const char* more; };
    const Step steps[] = {{20, "Mehr anzeigen (25)"}, {40, "Mehr anzeigen (5)"}, {45, nullptr}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.shown);
        EXPECT_EQ(f->shownIds().size(), s.shown);
        if (s.more) {
            ASSERT_TRUE(f->moreButton());
            EXPECT_EQ(f->moreButton()->text(), QString::fromUtf8(s.more));
            // Showing more keeps the place in the list.
            auto* bar = f->findChild<QScrollArea*>(QStringLiteral("findScroll"))->verticalScrollBar();
            bar->setValue(bar->maximum());
            const int y = bar->value();
            // At position 0 the check after the click would prove nothing, as a list that jumped
            // to the top would pass too.
            EXPECT_GT(y, 0);
            QTest::mouseClick(f->moreButton(), Qt::LeftButton);
            settle();
            EXPECT_EQ(bar->value(), y);
        } else {
            EXPECT_FALSE(f->moreButton());
        }
    }
    // Counts the real widgets in the page: a replaced card left behind, or one made twice, would
    // push this over 45.
    EXPECT_EQ(f->findChildren<QWidget*>(QStringLiteral("findCard")).size(), 45);
    // The added space is trimmed from the query, so the hits stay the same, yet the changed text
    // sets the list back to 20.
    QTest::keyClicks(f->searchField(), QStringLiteral(" "));
    settle();
    EXPECT_EQ(f->searchField()->text(), QStringLiteral("hund "));
    EXPECT_EQ(f->shownIds().size(), 20u);
    ASSERT_TRUE(f->moreButton());
    EXPECT_EQ(f->moreButton()->text(), QStringLiteral("Mehr anzeigen (25)"));
}
