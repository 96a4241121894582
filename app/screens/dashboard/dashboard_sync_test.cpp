// The medication conflict card over a repository that really lost a give to
// another member's: two machines against the local cloud emulator.
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dash_widgets.h"

#include "core/firebase_rest.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Members are destroyed in reverse order, so repo goes first, while the store and the rest client
// whose raw pointers it was given still exist. Keep repo last.
struct Machine {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

struct DashboardSync : ::testing::Test {
    tests::LocalCloud cloud;
    // Numbers the machines of one test (m1, m2), so that each signs in as a member of its own.
    int count = 0;

    DashboardSync() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // The tests' gives, medications and tasks are dated around this day, so "today" must not
        // follow the real clock.
        pinNow(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
        setKennelId("k1");
        cloud.emu().faults.rules = false;  // the server's precondition alone refuses the second give
        cloud.emu().seed("kennels/k1/dogs/d1", {{"name", "Rex"}});
        cloud.emu().seed("kennels/k1/care/c1", {{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "Metacam"}});
    }
    // The kennel id and the pinned time are process-wide and would otherwise leak into the next
    // test.
    ~DashboardSync() override {
        resetKennelId();
        pinNow(std::nullopt);
    }

    // The order matters: signing in yields the uid, which names the member record, the store's
    // folder and the repository's user. The member is seeded before start(), so the first sync
    // already finds it, and the machine is handed out only once that sync has ended. Moving it out
    // is fine, since the pointers repo holds lead to heap objects that stay put.
    Machine started() {
        Machine m;
        const std::string email = "m" + std::to_string(++count) + "@example.org";
        m.rest = cloud.signedIn(email);
        const std::string uid = m.rest->uid();
        cloud.emu().seed("kennels/k1/members/" + uid, {{"role", "admin"}, {"active", true}, {"name", email}});
        m.store = LocalStore::open("k1", uid, tests::tempDir(QString::fromStdString("dash_sync" + uid)));
        // Built by hand to match the member record seeded above: an active admin with the same
        // name.
        Membership ms;
        ms.role = Role::admin;
        ms.active = true;
        ms.name = email;
        m.repo = std::make_unique<DogRepository>(m.rest.get(), m.store.get(), ms, uid, email);
        m.repo->start();
        idle(m);
        return m;
    }
    // ASSERT_TRUE needs a function returning void, which started() is not, so the wait lives here.
    // A timeout after 20 seconds marks the test failed but returns only from this function; the
    // caller goes on.
    static void idle(Machine& m) { ASSERT_TRUE(tests::waitUntil([&] { return !m.repo->syncing(); }, std::chrono::seconds(20))); }
};

}  // namespace

TEST_F(DashboardSync, ALostGiveShowsUntilUnderstood) {
    Machine a = started();
    Machine b = started();
    Doc give = Doc::parse(R"({"careId":"c1","dogId":"d1","date":"2025-03-01","givenBy":"a"})");
    // The id joins medication and day, so both machines write the same document and the server can
    // accept only one of them.
    a.repo->put("medLog", "c1_2025-03-01", give);
    give["givenBy"] = "b";
    // A's give has to reach the server before B writes, or B could be the one that wins.
    idle(a);
    // The page is open before the conflict exists, so the card has to come in through an update
    // and not through the first build.
    DashboardScreen screen(*b.repo, {}, {});
    screen.resize(1000, 800);
    screen.show();
    b.repo->put("medLog", "c1_2025-03-01", give);
    // The conflict is known only after the server has refused the write, some time after put()
    // returns.
    ASSERT_TRUE(tests::waitUntil([&] { return !b.repo->medConflicts().empty(); }, std::chrono::seconds(20)));
    idle(b);

    QWidget* card = screen.body()->findChild<QWidget*>(QStringLiteral("medConflictCard"));
    ASSERT_TRUE(card);
    const QString text = card->findChild<QLabel*>(QStringLiteral("cardTitle"))->text();
    // Only the start of the title is compared: "Rex" shows that dogId d1 was resolved to the dog's
    // name.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Deine Gabe-Bestätigung wurde NICHT übernommen: Rex "))) << text.toStdString();
    // An alpha of 38 out of 255 is a tint of about 15 percent.
    EXPECT_TRUE(card->styleSheet().contains(QStringLiteral("rgba(224,113,90,38)")));
    auto* ok = card->findChild<QPushButton*>(QStringLiteral("medConflictOk"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), QStringLiteral("Verstanden"));
    // No events are processed between the click and the checks, so the card must leave the widget
    // tree at once; one merely scheduled for deletion would still be found.
    ok->click();
    EXPECT_TRUE(b.repo->medConflicts().empty());
    EXPECT_FALSE(screen.body()->findChild<QWidget*>(QStringLiteral("medConflictCard")));
    // Lets both machines finish before they and the emulator are torn down; the result is not
    // checked.
    tests::waitUntil([&] { return !a.repo->syncing() && !b.repo->syncing(); });
}

TEST_F(DashboardSync, SenderFromTheDirectoryAndTheOfflineDayClose) {
    cloud.emu().seed("kennels/k1/directory/u9", {{"name", "Eva Berg"}});
    cloud.emu().seed("kennels/k1/messages/m1", {{"text", "Tor klemmt"}, {"from", "u9"}, {"to", "all"}});
    cloud.emu().seed("kennels/k1/care/c2",
                     {{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "Metacam"}, {"date", "2025-03-01"}, {"time", "18:00"}});
    Machine a = started();
    DashboardScreen screen(*a.repo, {}, {});
    screen.resize(1000, 900);
    screen.show();
    // Looks the section up anew on each call and yields an empty string while the section, row or
    // subtitle is missing, so it can be polled.
    auto subtitleOf = [&](const char* section, const QString& title) -> QString {
        DashSection* s = screen.section(section);
        if (!s) return {};
        for (auto* r : s->body()->findChildren<DashRow*>())
            if (r->titleLabel()->text() == title && r->subtitleLabel()) return r->subtitleLabel()->text();
        return {};
    };
    // The message stores no sender name and the sender is no member this user may list.
    EXPECT_TRUE(tests::waitUntil([&] { return subtitleOf("messages", "Tor klemmt") == "Von Eva Berg"; }))
        << subtitleOf("messages", "Tor klemmt").toStdString();

    cloud.emu().faults.refuse = true;
    // Three notes that cannot be sent are the 3 in the text expected below.
    for (int i = 0; i < 3; ++i) a.repo->add("notes", Doc{{"text", "Zaun " + std::to_string(i)}});
    a.repo->sync(true);
    idle(a);
    ASSERT_TRUE(a.repo->offline());
    auto dayClose = [&]() -> QString {
        DashSection* s = screen.section("dayplan");
        auto* row = s ? s->body()->findChild<DashRow*>(QStringLiteral("dayCloseRow")) : nullptr;
        return row && row->subtitleLabel() ? row->subtitleLabel()->text() : QString();
    };
    EXPECT_TRUE(tests::waitUntil([&] { return dayClose() == "Offline – 3 Änderung(en) werden später gesendet"; }))
        << dayClose().toStdString();
    // With the server answering again, one more sync empties the outbox and the same row has to
    // change its text.
    cloud.emu().faults.refuse = false;
    a.repo->sync(true);
    idle(a);
    EXPECT_TRUE(tests::waitUntil([&] { return dayClose() == "Alles synchron"; })) << dayClose().toStdString();
}

TEST_F(DashboardSync, AGiveSentInARunThatPullsOtherChangesLosesItsMark) {
    // Two medications today: the plan lists the given one beside the one still due.
    for (const char* id : {"c3", "c4"})
        cloud.emu().seed(std::string("kennels/k1/care/") + id, {{"dogId", "d1"}, {"type", "Medikament"}, {"medName", "Metacam"},
                                                               {"date", "2025-03-01"}, {"time", id == std::string("c3") ? "08:00" : "18:00"}});
    // Due tomorrow, unlike t9 below, which is due today and so concerns the day plan.
    cloud.emu().seed("kennels/k1/tasks/t8", {{"title", "Futter bestellen"}, {"due", "2025-03-02"}});
    Machine a = started();
    DashboardScreen screen(*a.repo, {}, {});
    screen.resize(1000, 900);
    screen.show();
    const QString mark = QStringLiteral("noch nicht synchronisiert");
    // Also false when the section is missing; the wait for true further down proves that the
    // marked row was there before the final check.
    auto marked = [&] {
        DashSection* s = screen.section("dayplan");
        if (!s) return false;
        for (auto* r : s->body()->findChildren<DashRow*>())
            if (r->subtitleLabel() && r->subtitleLabel()->text().contains(mark)) return true;
        return false;
    };
    // Given without a connection: the give waits in the outbox, and its row says so.
    cloud.refuse();
    // c3 is the 08:00 medication, already past at the pinned 09:00; c4 at 18:00 is still to come.
    ASSERT_TRUE(a.repo->giveMed(false, "c3", "2025-03-01", "Mia", a.rest->uid()));
    idle(a);
    ASSERT_TRUE(tests::waitUntil(marked));
    // Meanwhile another member planned a task for today: the run that sends the
    // give pulls it too (named by its id), and the page hears of the task before
    // the run ends and tells of the sent give.
    cloud.emu().seed("kennels/k1/tasks/t9", {{"title", "Zaun flicken"}, {"due", "2025-03-01"}});
    ASSERT_TRUE(cloud.resume());
    a.repo->sync(true);
    idle(a);
    // Nothing may be left in the outbox here, or the mark would rightly still be shown.
    ASSERT_EQ(a.repo->pending(), 0);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_FALSE(marked());
}
