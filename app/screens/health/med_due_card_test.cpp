/*
 * Drives the due-medication card against the repository of the dog screens fixture, whose date is
 * 2025-03-10. Each test puts care entries into the repository, builds a card for a chosen role and
 * clicks its button or calls confirmPlannedGive directly. What was recorded is then read back from
 * the medLog collection, not from the card. The tests cover row order, the question about a give
 * assigned to someone else, the notice on a double give and who sees a give that was taken back.
 */
#include "screens/health/med_due_card.h"

#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/doc_json.h"

#include <QPushButton>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

struct MedsDueCardTest : tests::DogScreensTest {
    std::string dog;
    MedsDueCardTest() {
        applyZelvTheme(ThemeMode::light, 1.0);
        dog = repo->save(std::nullopt, j(R"({"name":"Aki"})"));
    }

    // The entry starts on 2025-03-08 and repeats daily, so it is due on the 10th as well. An empty
    // time or assignee leaves its field out of the document altogether instead of storing an empty
    // string.
    std::string med(const char* time, const char* assignee = "") {
        Doc c = j(R"({"type":"Medikament","date":"2025-03-08","recurrence":"daily","dose":"1 Tablette"})");
        c["dogId"] = dog;
        if (*time) c["time"] = time;
        if (*assignee) {
            c["assignee"] = assignee;
            c["assigneeName"] = "Ben";
        }
        return repo->add("care", c);
    }

    Membership member(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Anna";
        return m;
    }

    std::unique_ptr<MedsDueCard> card(Role role) {
        auto c = std::make_unique<MedsDueCard>(repo.get(), member(role));
        c->resize(420, 200);
        c->show();
        return c;
    }

    // Entries with a correctionOf are left out, so a correction does not count as another give.
    int gives() {
        int n = 0;
        for (const auto& [id, d] : repo->collection("medLog"))
            if (str(d, "correctionOf").empty()) ++n;
        return n;
    }
};

}  // namespace

TEST_F(MedsDueCardTest, RowsByTimeAndGoneWhenAllGiven) {
    // This card is built before any entry exists; the next one is built after both are stored and
    // so has its two rows from the start.
    MedsDueCard empty(repo.get(), member(Role::admin));
    EXPECT_TRUE(empty.isHidden()) << "nothing due takes no space";
    med("08:00");
    med("");
    auto c = card(Role::admin);
    ASSERT_TRUE(c->isVisible());
    EXPECT_EQ(c->header()->text(), QStringLiteral("💊 Medikamente heute (2)"));
    auto rows = c->findChildren<QLabel*>(QStringLiteral("rowTitle"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Aki Medikament 1 Tablette")) << "no time comes first";
    EXPECT_EQ(rows[1]->text(), QStringLiteral("08:00  Aki Medikament 1 Tablette"));
    for (int i = 0; i < 2; ++i) {
        // The buttons are looked up anew in each round, because the give just confirmed takes its
        // row away and an older list could hold a deleted button. The short wait lets the event
        // loop run in between.
        auto buttons = c->findChildren<QPushButton*>(QStringLiteral("givenButton"));
        ASSERT_FALSE(buttons.isEmpty());
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QTest::qWait(1);
    }
    EXPECT_EQ(gives(), 2);
    EXPECT_FALSE(c->isVisible());
}

TEST_F(MedsDueCardTest, GiveAssignedToAnotherMember) {
    med("08:00", "u2");
    for (Role role : {Role::doghandler, Role::vet}) {
        SCOPED_TRACE(roleName(role));
        // The new repository still has to hold the entry added above, otherwise the card would
        // have no button to click.
        repo = makeRepo(role);
        auto c = card(role);
        QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("givenButton")), Qt::LeftButton);
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Gabe einer anderen Person"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("giveOtherText"))->text(),
                  QStringLiteral("Diese Gabe ist Ben zugewiesen. Hast du sie wirklich selbst gegeben?"));
        d->reject();
        // Waits a moment so that the coroutine behind the question can go on after the refusal; a
        // give written by mistake would then be counted.
        QTest::qWait(5);
        EXPECT_EQ(gives(), 0) << "declining writes nothing";
    }
    repo = makeRepo(Role::doghandler);
    auto c = card(Role::doghandler);
    QTest::mouseClick(c->findChild<QPushButton*>(QStringLiteral("givenButton")), Qt::LeftButton);
    auto* d = modal<ZelvDialog>();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    tests::waitUntil([&] { return gives() == 1; });
    ASSERT_EQ(gives(), 1);
    const Doc give = repo->collection("medLog").begin()->second;
    EXPECT_EQ(str(give, "date"), "2025-03-10");
    EXPECT_EQ(str(give, "givenByName"), "Anna");

    // A manager is never asked.
    repo = makeRepo(Role::kennelmanager);
    // The give confirmed by the dog handler is taken out again. Otherwise nothing would be due and
    // the manager's card would have no button.
    repo->removeDoc("medLog", repo->collection("medLog").begin()->first, false);
    auto m = card(Role::kennelmanager);
    QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("givenButton")), Qt::LeftButton);
    // Counted directly after the click, without a wait or an answered dialog: the give must be
    // written within the click itself.
    EXPECT_EQ(gives(), 1);
}

TEST_F(MedsDueCardTest, DuplicateGiveShowsNotice) {
    med("08:00");
    auto c = card(Role::admin);
    // A copy, so that the second call can present the same planned give again after the first has
    // taken it out of the card's list.
    const auto item = c->items().at(0);
    QWidget host;  // the card itself hides once nothing is due
    host.resize(420, 300);
    host.show();
    auto first = confirmPlannedGive(&host, repo.get(), member(Role::admin), item);
    Q_UNUSED(first);
    EXPECT_EQ(gives(), 1);
    auto second = confirmPlannedGive(&host, repo.get(), member(Role::admin), item);
    Q_UNUSED(second);
    EXPECT_EQ(gives(), 1);
    tests::waitUntil([] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("Diese Gabe ist heute schon bestätigt."));
}

TEST_F(MedsDueCardTest, VoidedGiveOnlyForPrivileged) {
    const std::string careId = med("08:00");
    ASSERT_TRUE(repo->giveMed(true, careId, "2025-03-10", "Anna", "u1"));
    // The log holds one entry at this point, so the first one is the give. The id has to be read
    // before the correction is made.
    const std::string giveId = repo->collection("medLog").begin()->first;
    ASSERT_TRUE(repo->correctMedGive("Anna", giveId, "falsche Dosis", "u1"));
    EXPECT_EQ(medsDueItems(*repo, "2025-03-10", false).size(), 0u) << "a guide does not see it";
    // The same day and data now yield one item marked voided, where the unprivileged call above
    // yielded none. The vet counts as privileged, so the card below shows up for this item alone.
    auto items = medsDueItems(*repo, "2025-03-10", true);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].voided);
    auto c = card(Role::vet);
    EXPECT_TRUE(c->isVisible());
}
