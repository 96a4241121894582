/*
 * Checks the breeding card against a repository filled by the fixture: when it appears, what its
 * labels say, where its clicks lead and which roles see it. Records put in before the card is made
 * are read by its constructor; later ones reach it through the change signal, so those tests let
 * the event loop run first. Labels and buttons are found by object name, which ties these names to
 * the card's code.
 */
#include "screens/breeding/breeding_profile_card.h"
#include "screens/breeding/breeding_screens_fixture.h"

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

TEST_F(BreedingScreens, ProfileCardOnlyWithBreedingData) {
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    // The card lives on the stack with the fixture's window as parent. It is destroyed first and
    // so leaves the window's children before the window goes.
    BreedingProfileCard card(*repo, max, &window);
    EXPECT_FALSE(card.shown());
    EXPECT_FALSE(card.isVisible());

    // One registered offspring brings the card.
    const auto aki = dog(R"({"name":"Aki","gender":"Rüde","sireId":")" + max + R"("})");
    // Gives the event loop time to deliver the change that rebuilds the card.
    QTest::qWait(5);
    EXPECT_TRUE(card.shown());
    // Unlike the flag above, this also needs the parent window to be visible.
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(brTexts(&card, QStringLiteral("bpcFigure")),
              (QStringList{"Zuchtstatus: Nicht für Zucht vorgesehen", "Würfe: 0", "Deckungen: 0", "Nachkommen: 1"}));
    EXPECT_EQ(brTexts(&card, QStringLiteral("bpcOffspring")), QStringList{"Aki"});
    EXPECT_TRUE(brTexts(&card, QStringLiteral("bpcHeatsTitle")).isEmpty());
    // Without a position the click lands in the middle of the label, so the check for a release
    // inside it passes.
    QTest::mouseClick(card.findChild<QLabel*>(QStringLiteral("bpcOffspring")), Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
    // The offspring's id among the page's texts shows that the link passed on the right dog.
    EXPECT_TRUE(brTexts(pushed[0]).join('\n').contains(QString::fromStdString(aki)));
}

TEST_F(BreedingScreens, ProfileCardOfAFemaleWithHeats) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    put("care", "c1", R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2024-07-10","heatEnd":"2024-07-28"})");
    BreedingProfileCard card(*repo, fee, &window);
    card.show();
    ASSERT_TRUE(card.shown());
    EXPECT_EQ(brTexts(&card, QStringLiteral("bpcHeats")), QStringList{"10.07.2024 – 28.07.2024"});
    // The forecast is 182 days after the start on 10.07.2024, not after the end of the heat.
    EXPECT_EQ(brTexts(&card, QStringLiteral("bpcNextHeat")), QStringList{"Erwarteter nächster Zyklus: 08.01.2025 (voraussichtlich)"});

    // Nine heats: the newest six.
    for (int i = 2; i <= 9; ++i)
        put("care", ("c" + std::to_string(i)).c_str(),
            R"({"type":"Läufigkeit","dogId":")" + fee + R"(","date":"2025-0)" + std::to_string(i) + R"(-01"})");
    // The sire is not a dog of the repository but carries his own name and kennel, which appear as
    // "Bolt (North)".
    put("brLit", "brl1", R"({"damId":")" + fee + R"(","sireExt":{"name":"Bolt","kennel":"North"},"birth":"2025-05-03"})");
    // The two documents name their dog in different ways, by ownerKind and ownerId or by dogId,
    // and both must be listed.
    put("brDocs", "brd1", R"({"ownerKind":"dog","ownerId":")" + fee + R"(","title":"HD-Befund"})");
    put("brDocs", "brd2", R"({"dogId":")" + fee + R"(","title":"Zuchtzulassung"})");
    QTest::qWait(5);
    // A missing label gives an empty text here, so the test fails on the expectations instead of
    // on an index.
    const QString heats = brTexts(&card, QStringLiteral("bpcHeats")).value(0);
    EXPECT_EQ(heats.split('\n').size(), 6);
    // The last heat added is c9 on 2025-09-01, so it must come first.
    EXPECT_TRUE(heats.startsWith(QStringLiteral("01.09.2025")));
    EXPECT_EQ(brTexts(&card, QStringLiteral("bpcLitters")), QStringList{"03.05.2025 · Fee × Bolt (North)"});
    EXPECT_EQ(brTexts(&card, QStringLiteral("bpcDocs")), QStringList{"📎 HD-Befund, Zuchtzulassung"});

    // "Zuchtmanagement öffnen" opens the breeding screen on the breeding dogs, all dogs.
    QTest::mouseClick(card.findChild<QPushButton*>(QStringLiteral("bpcOpen")), Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_BreedingScreen"));
    const QString args = brTexts(pushed[0]).join('\n');
    EXPECT_TRUE(args.contains(QStringLiteral("dogs")) && args.contains(QStringLiteral("all"))) << args.toStdString();
}

TEST_F(BreedingScreens, ProfileCardByRole) {
    // The breeding status alone gives the dog a profile, so in each case below the role and its
    // permissions decide.
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin","breedStatus":"active"})");
    struct Case {
        Role role;
        std::vector<std::string> perms;
        bool shown;
    };
    const Case cases[] = {
        {Role::admin, {}, true}, {Role::kennelmanager, {}, true}, {Role::guide, {}, false},
        {Role::guide, {"breeding"}, true}, {Role::vet, {}, true}, {Role::doghandler, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role) + (c.perms.empty() ? "" : " +breeding"));
        // Set before the card is made, because its constructor reads the membership.
        use(c.role, c.perms);
        BreedingProfileCard card(*repo, fee, &window);
        EXPECT_EQ(card.shown(), c.shown);
    }
}
