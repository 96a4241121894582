/*
 * Drives the handover screen and its free functions against a real DogRepository on a store in a
 * temporary directory. The fixture pins the clock, signs in as "u1" and collects opened pages in
 * `pushed` instead of showing them. Tests fill the repository, build the screen, click widgets
 * found by object name, and then check the repository or the widgets. The expected local times
 * assume a time zone one hour ahead of UTC in March.
 */
#include "screens/handover/handover_screen.h"

#include "core/settings.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// isVisibleTo asks whether a child would show if `in` were shown, so hidden children are left out
// without depending on the window really being on screen.
template <class T>
QList<T*> visibleAll(QWidget* in, const char* name) {
    QList<T*> out;
    for (auto* w : in->findChildren<T*>(QString::fromUtf8(name)))
        if (w->isVisibleTo(in)) out << w;
    return out;
}

// The order of the members matters: the store opens inside `dir`, and the repository keeps a raw
// pointer to the store, so it is declared later and destroyed earlier.
struct HandoverScreenTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("handover_screen"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    std::vector<QWidget*> pushed;

    HandoverScreenTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // Dates in the tests are chosen around this moment, so a plan for 2025-03-07 is today's
        // and care of 2025-03-06 is yesterday's.
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        makeRepo(Role::admin);
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    // The pusher captures this fixture and must be cleared before it dies. The collected pages are
    // deleted here, while the repository they were opened with still exists.
    ~HandoverScreenTest() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        pinNow(std::nullopt);
    }

    // Can be called again to change the role. The new repository uses the same store, so records
    // written through the previous one are found again.
    void makeRepo(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }

    // Stored as they are: the notes keep their own creation stamps.
    void notes() {
        // The authors differ on purpose: n2 belongs to the signed-in "u1", n1 and n3 to a
        // colleague. n3 is the oldest and already resolved, which separates sorting by state from
        // sorting by time.
        repo->restoreDoc("notes", "n1", j(R"({"cat":"watch","dogId":"","text":"Aki humpelt leicht","by":"u2","at":"2025-03-07T06:00:00.000Z"})"));
        repo->restoreDoc("notes", "n2", j(R"({"cat":"material","dogId":"","text":"Futter fast leer","by":"u1","at":"2025-03-07T07:00:00.000Z"})"));
        repo->restoreDoc("notes", "n3", j(R"({"cat":"info","dogId":"","text":"Tor repariert","by":"u2","at":"2025-03-06T07:00:00.000Z","resolved":true})"));
        repo->_changed();
    }
};

}  // namespace

TEST(LocalStamp, InstantsAndNonsense) {
    // 13:05 UTC is 14:05 local time, with and without milliseconds. Text that is no date, a null
    // value and a number give an empty string.
    EXPECT_EQ(localStamp(Doc("2025-03-07T13:05:00Z")), QStringLiteral("07.03. 14:05"));
    EXPECT_EQ(localStamp(Doc("2025-03-07T13:05:00.123Z")), QStringLiteral("07.03. 14:05"));
    EXPECT_EQ(localStamp(Doc("kein Datum")), QString());
    EXPECT_EQ(localStamp(Doc()), QString());
    EXPECT_EQ(localStamp(Doc(12)), QString());
}

// The three dogs get the same injury, so their status is the one thing that can keep Bo and Cleo
// out of the lines.
TEST_F(HandoverScreenTest, OnlyDogsInServiceGiveLines) {
    const std::string aki = repo->save(std::nullopt, j(R"({"name":"Aki"})"));
    const std::string bo = repo->save(std::nullopt, j(R"({"name":"Bo","status":"Abgegeben"})"));
    const std::string cleo = repo->save(std::nullopt, j(R"({"name":"Cleo","status":"Verstorben"})"));
    for (const auto& id : {aki, bo, cleo}) {
        Doc care = j(R"({"type":"Verletzung","date":"2025-03-06","note":"Pfote"})");
        care["dogId"] = id;
        repo->add("care", care);
    }
    const auto lines = handoverFor(*repo, zelvori::now());
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) {
        ASSERT_TRUE(l.dogId);
        EXPECT_EQ(*l.dogId, aki);
    }
}

// A new screen starts with the card open, so the empty text shows without a click.
TEST_F(HandoverScreenTest, EmptyKennelSaysNothingToHandOver) {
    HandoverScreen s(*repo);
    s.resize(460, 700);
    s.show();
    auto count = visibleAll<QLabel>(&s, "autoCount");
    ASSERT_EQ(count.size(), 1);
    EXPECT_EQ(count[0]->text(), QStringLiteral("0 Zeile(n)"));
    ASSERT_EQ(visibleAll<QLabel>(&s, "handoverNone").size(), 1);
    EXPECT_EQ(visibleAll<QLabel>(&s, "handoverNone")[0]->text(), QStringLiteral("Nichts zu übergeben."));
    EXPECT_EQ(s.crud()->emptyLabel()->text(), QStringLiteral("Keine Notizen."));
    EXPECT_EQ(s.crud()->addButton()->text(), QStringLiteral("+  Notiz"));
}

// Resolves n1 and reopens it, checking order, dimming, label and stored fields on the way.
TEST_F(HandoverScreenTest, DoneNoteSortsLastDimmedAndReopens) {
    notes();
    HandoverScreen s(*repo);
    s.resize(460, 700);
    s.show();
    EXPECT_EQ(s.crud()->shownIds(), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_TRUE(s.crud()->card("n3")->property("dimmed").toBool());

    auto* done = s.crud()->card("n1")->findChild<QPushButton*>(QStringLiteral("resolveButton"));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text(), QStringLiteral("Erledigt"));
    done->click();
    // Among resolved notes the stamp decides again: n3 is from 6 March and n1 from 7 March, so n1
    // goes last.
    EXPECT_EQ(s.crud()->shownIds(), (std::vector<std::string>{"n2", "n3", "n1"}));
    EXPECT_TRUE(s.crud()->card("n1")->property("dimmed").toBool());
    EXPECT_TRUE(dynamic_cast<QGraphicsOpacityEffect*>(s.crud()->card("n1")->graphicsEffect()));
    const Doc& n1 = repo->collection("notes").at("n1");
    EXPECT_TRUE(boolean(n1, "resolved"));
    EXPECT_EQ(str(n1, "resolvedBy"), "u1");
    EXPECT_TRUE(s.crud()->card("n1")->findChild<QLabel*>(QStringLiteral("cardSubtitle"))->text().endsWith(QStringLiteral(" · erledigt")));

    // The button is looked up again because the change redraws the cards; label and action are
    // fixed when a button is built.
    auto* reopen = s.crud()->card("n1")->findChild<QPushButton*>(QStringLiteral("resolveButton"));
    EXPECT_EQ(reopen->text(), QStringLiteral("Wieder öffnen"));
    reopen->click();
    EXPECT_FALSE(boolean(repo->collection("notes").at("n1"), "resolved"));
    EXPECT_EQ(s.crud()->shownIds(), (std::vector<std::string>{"n1", "n2", "n3"}));
}

// The notes are stored first and then read by a repository with the guide role, which is not a
// manager. Both open notes can be marked, but just n2, the guide's own, can be deleted or edited.
TEST_F(HandoverScreenTest, GuideMarksAllButDeletesAndOpensOnlyOwn) {
    notes();
    makeRepo(Role::guide);
    HandoverScreen s(*repo);
    s.resize(460, 700);
    s.show();
    for (const char* id : {"n1", "n2"}) {
        SCOPED_TRACE(id);
        auto* card = s.crud()->card(id);
        EXPECT_EQ(card->findChild<QPushButton*>(QStringLiteral("resolveButton"))->text(), QStringLiteral("Erledigt"));
        EXPECT_EQ(card->findChild<QToolButton*>(QStringLiteral("deleteNote")) != nullptr, std::string(id) == "n2");
    }
    s.crud()->tap("n1");
    // Gives a dialog time to appear; checking at once could pass merely because it had not opened
    // yet.
    QTest::qWait(50);
    EXPECT_FALSE(s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")));
    s.crud()->tap("n2");
    EXPECT_TRUE(tests::waitUntil([&] {
        auto* d = s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog"));
        return d && d->isVisible();
    }));
}

TEST_F(HandoverScreenTest, DeleteAsksFirst) {
    notes();
    HandoverScreen s(*repo);
    s.resize(460, 700);
    s.show();
    // Cancelling comes first, so the note is still there for the round that confirms.
    for (bool confirm : {false, true}) {
        s.crud()->card("n2")->findChild<QToolButton*>(QStringLiteral("deleteNote"))->click();
        ZelvDialog* d = nullptr;
        // The dialog is opened by a coroutine, so the test polls for it instead of expecting it
        // right after the click.
        ASSERT_TRUE(tests::waitUntil([&] {
            d = s.findChild<ZelvDialog*>(QStringLiteral("deleteNoteDialog"));
            return d && d->isVisible();
        }));
        EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Notiz löschen?"));
        d->findChild<QPushButton*>(confirm ? QStringLiteral("deleteButton") : QStringLiteral("cancelButton"))->click();
        // The old dialog has to be gone before the next round, or the search by name could find it
        // again.
        ASSERT_TRUE(tests::waitUntil([&] { return !s.findChild<ZelvDialog*>(QStringLiteral("deleteNoteDialog")); }));
        EXPECT_EQ(repo->collection("notes").count("n2"), confirm ? 0u : 1u);
    }
}

TEST_F(HandoverScreenTest, LinesOpenTheirTargets) {
    using handover::HandoverLine;
    HandoverScreen s(*repo);
    // p1 has no status, so its kind decides and it opens as a tour. p9 is never stored and stands
    // for a plan that was removed.
    repo->put("trainings", "p1", j(R"({"date":"2025-03-07","kind":"Tour"})"));
    struct Case { const char* what; HandoverLine line; const char* page; };
    HandoverLine dog; dog.dogId = "d1";
    HandoverLine plans; plans.target = "training";
    HandoverLine tour; tour.target = "training"; tour.id = "p1";
    HandoverLine gone; gone.target = "training"; gone.id = "p9";
    HandoverLine eq; eq.target = "equipment"; eq.name = "Schlitten";
    HandoverLine tasks; tasks.target = "tasks";
    HandoverLine nothing;
    // The order is used after the loop, where pushed[1] and pushed[4] are picked by position. A
    // null page means that nothing may open.
    const Case cases[] = {
        {"dog line", dog, "page_DogDetailScreen"},
        {"plan list", plans, "page_TrainingScreen"},
        {"tour", tour, "page_TourOverviewScreen"},
        {"missing plan", gone, "page_PlanViewScreen"},
        {"equipment", eq, "page_EquipmentScreen"},
        {"task list", tasks, "page_TasksScreen"},
        {"no target", nothing, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = pushed.size();
        openHandoverTarget(&s, *repo, c.line);
        if (!c.page) {
            EXPECT_EQ(pushed.size(), before);
            continue;
        }
        // Fatal on purpose: back() on the next line needs a page to be there.
        ASSERT_EQ(pushed.size(), before + 1);
        EXPECT_EQ(pushed.back()->objectName(), QString::fromUtf8(c.page));
    }
    // Cases 0 to 4 each push one page, so index 1 is the plan list and index 4 the equipment page.
    EXPECT_EQ(pushed[1]->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Training"));
    // Shows that the name on the line reaches the equipment page as its search text.
    EXPECT_TRUE(pushed[4]->findChild<QLabel*>(QStringLiteral("placeholderArgs"))->text().contains(QStringLiteral("search: Schlitten")));
}

// Fills the card with a mix of sources: an injured dog, an open task, a plan for today, feed at
// 2.5 against a minimum of 10, and a sled in need of repair. The row check is a lower bound, so
// extra lines do not break it.
TEST_F(HandoverScreenTest, Screenshot) {
    const std::string aki = repo->save(std::nullopt, j(R"({"name":"Aki"})"));
    Doc care = j(R"({"type":"Verletzung","date":"2025-03-06","note":"Pfote"})");
    care["dogId"] = aki;
    repo->add("care", care);
    repo->put("tasks", "t1", j(R"({"title":"Zwinger 3 putzen","assigneeName":"Ben"})"));
    repo->put("trainings", "p1", j(R"({"date":"2025-03-07","teamName":"Team Nord"})"));
    repo->put("equipment", "q1", j(R"({"name":"Futter","consumable":true,"qty":2.5,"minQty":10})"));
    repo->put("equipment", "q2", j(R"({"name":"Schlitten 2","status":"needs_repair","issue":"Bremse locker"})"));
    notes();
    HandoverScreen s(*repo);
    s.resize(460, 900);
    s.show();
    EXPECT_GE(visibleAll<QWidget>(&s, "handoverRow").size(), 4);
    tests::saveScreenshot(&s, QStringLiteral("handover"));
}
