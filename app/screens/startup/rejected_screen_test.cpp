/*
 * Drives the page with real clicks on top of a local store and a repository that has no cloud
 * client. Writes are queued through the repository and then rejected by hand in the store, which
 * fills the list the page shows. The checks compare what the page displays with what the store and
 * repository hold after each step. The long test is one sequence: each step relies on the counts
 * left by the one before.
 */
#include "screens/startup/rejected_screen.h"

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// A repository without a cloud client whose queued writes are refused by hand.
class RejectedTest : public ::testing::Test {
protected:
    QString dir = tests::tempDir("rejected");
    // Members are initialised in the order they are declared, so dir is ready here. repo comes
    // after store and is destroyed before it, which matters because it keeps a raw pointer to the
    // store.
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;

    void SetUp() override {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // Fixes the clock so that the time in each card header is known in advance: 05.03.2025
        // 14:07.
        pinNow(QDateTime(QDate(2025, 3, 5), QTime(14, 7), Qt::LocalTime));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        m.name = "Anna";
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }
    // The pinned time is global and would otherwise carry over into later tests.
    void TearDown() override { pinNow(std::nullopt); }

    // Refuses every queued write with `reason`.
    void refuseAll(const std::string& reason) {
        for (const OutboxOp& op : store->pending()) store->reject(op, reason);
    }
    // Collects the cards that are currently shown. A rebuild hides the old content but deletes it
    // later, so stale cards are still found as children; isVisibleTo sorts them out because their
    // scroll area is hidden. The underscore in the prefix matters too: QLabel and QScrollArea are
    // also frames, and "rejectedNone" and "rejectedList" must not count as cards.
    static std::vector<QFrame*> cards(RejectedScreen& s) {
        std::vector<QFrame*> out;
        for (auto* f : s.findChildren<QFrame*>())
            if (f->objectName().startsWith(QStringLiteral("rejected_")) && f->isVisibleTo(&s)) out.push_back(f);
        return out;
    }
};

}  // namespace

TEST(RejectedTexts, TimeAndDataCut) {
    // Built in local time and formatted in local time, so the expected text holds in whatever time
    // zone the test runs.
    const QDateTime t(QDate(2025, 3, 5), QTime(14, 7), Qt::LocalTime);
    EXPECT_EQ(rejectedTimeText(t.toMSecsSinceEpoch()), QStringLiteral("05.03.2025 14:07"));
    EXPECT_EQ(rejectedDataText(QStringLiteral("a\nb"), 6), QStringLiteral("a\nb"));
    EXPECT_EQ(rejectedDataText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"), 6), QStringLiteral("1\n2\n3\n4\n5\n6…"));
}

TEST_F(RejectedTest, EmptyListHasNoCopyButton) {
    RejectedScreen screen(*repo);
    screen.resize(700, 500);
    screen.show();
    auto* none = screen.findChild<QLabel*>("rejectedNone");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), QStringLiteral("Keine abgelehnten Änderungen."));
    // Means something only because the screen was shown before: in a window not yet shown,
    // isVisible is false for every child.
    EXPECT_FALSE(screen.findChild<QToolButton*>("copyAll")->isVisible());
}

// Follows three refused writes, a set, a patch and a delete. The list shrinks from 3 to 2 by a
// discard, to 1 by a single resend and to 0 by resending the rest.
TEST_F(RejectedTest, CardsCopyResendAndDiscard) {
    // Six fields plus the two brace lines make at least eight lines of JSON, enough to go over the
    // six-line limit of a card.
    Doc dog = Doc::object();
    dog["name"] = "Balto";
    dog["chip"] = "276098106543210";
    dog["breed"] = "Alaskan Husky";
    dog["weight"] = 24.5;
    dog["notes"] = "läuft gern vorne";
    dog["kennel"] = "Nord";
    const std::string dogId = repo->save(std::nullopt, dog);
    Doc fields = Doc::object();
    fields["done"] = true;
    repo->patch("tasks", "t1", fields, false);
    repo->removeDoc("contacts", "c1", false);
    refuseAll("PERMISSION_DENIED: Missing or insufficient permissions.");
    // Another write queued before the resend goes out first.
    repo->patch("tasks", "t2", fields, false);
    // Counts the write to t2, which was queued after the refusal and is therefore not on the list.
    const auto queuedBefore = store->pendingCount();

    RejectedScreen screen(*repo);
    screen.resize(760, 900);
    screen.show();
    QApplication::processEvents();
    auto list = cards(screen);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(screen.findChild<QToolButton*>("copyAll")->isVisible());
    EXPECT_EQ(list[0]->findChild<QLabel*>("header")->text(), QStringLiteral("dogs · set · 05.03.2025 14:07"));
    EXPECT_EQ(list[0]->findChild<QLabel*>("reason")->text(), QStringLiteral("PERMISSION_DENIED: Missing or insufficient permissions."));
    const QString data = list[0]->findChild<QLabel*>("data")->text();
    EXPECT_TRUE(data.startsWith(QStringLiteral("{\n \"")));
    // Five line breaks are six lines, the default limit.
    EXPECT_LE(data.count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(data.endsWith(QStringLiteral("…")));
    EXPECT_EQ(list[2]->findChild<QLabel*>("header")->text(), QStringLiteral("contacts · delete · 05.03.2025 14:07"));
    EXPECT_FALSE(list[2]->findChild<QLabel*>("data"));  // a delete has no data
    tests::saveScreenshot(&screen, QStringLiteral("refused_writes"));

    // Copy all: the export as it stands, two blanks per level.
    QTest::mouseClick(screen.findChild<QToolButton*>("copyAll"), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.toStdString(), repo->exportRejected());
    const Doc parsed = Doc::parse(copied.toStdString());
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 3u);
    // The order of the keys is part of the exported form, so they are compared as a sequence and
    // not as a set.
    std::vector<std::string> keys;
    for (const auto& [k, v] : parsed[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"coll", "id", "op", "data", "reason", "at"}));
    // The card of a delete leaves the data out, while the export keeps the key with a null value.
    EXPECT_TRUE(parsed[2]["data"].is_null());
    EXPECT_TRUE(copied.contains(QStringLiteral("\n  {\n    \"coll\": \"dogs\"")));
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("In die Zwischenablage kopiert"));

    // Discard asks first: cancelling keeps the write.
    const std::int64_t lastRid = repo->rejectedOps().back().rid;
    // discard returns as soon as it waits for the dialog. The task is kept so that the test can
    // tell when the answer has been handled.
    auto cancelled = screen.discard(lastRid);
    ZelvDialog* dialog = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (dialog = screen.window()->findChild<ZelvDialog*>("discardDialog")) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Endgültig verwerfen?"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return cancelled.isReady(); }));
    EXPECT_EQ(repo->rejected(), 3);
    // The closed dialog is only marked for deletion. Flushing that now keeps the next search for
    // "discardDialog" from finding the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto confirmed = screen.discard(lastRid);
    ASSERT_TRUE(tests::waitUntil([&] { return (dialog = screen.window()->findChild<ZelvDialog*>("discardDialog")) && dialog->isVisible(); }));
    QTest::mouseClick(dialog->findChild<QPushButton*>("discard"), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return confirmed.isReady(); }));
    EXPECT_EQ(repo->rejected(), 2);
    EXPECT_EQ(cards(screen).size(), 2u);

    // Resend one: it goes to the end of the outbox and leaves the list.
    QTest::mouseClick(cards(screen)[0]->findChild<QPushButton*>("retry"), Qt::LeftButton);
    EXPECT_EQ(repo->rejected(), 1);
    EXPECT_EQ(cards(screen).size(), 1u);
    auto pending = store->pending();
    ASSERT_EQ(static_cast<std::int64_t>(pending.size()), queuedBefore + 1);
    EXPECT_EQ(pending.back().coll, "dogs");
    EXPECT_EQ(pending.back().id, dogId);

    // Resend all empties the list.
    QTest::mouseClick(screen.findChild<QPushButton*>("retryAll"), Qt::LeftButton);
    EXPECT_EQ(repo->rejected(), 0);
    // With the delete discarded and the dog resent, the patch to t1 is the last one left, so it
    // ends the queue.
    EXPECT_EQ(store->pending().back().coll, "tasks");
    EXPECT_TRUE(screen.findChild<QLabel*>("rejectedNone"));
    EXPECT_FALSE(screen.findChild<QToolButton*>("copyAll")->isVisible());
}
