/*
 * Drives the quick notes through a real dashboard screen: the tests put notes into the repository,
 * click the buttons found by object name and then compare the labels, the stored documents and the
 * count of pending writes. The fixture's helpers open the dialogs and type into them. Dialog
 * answers are handled in coroutines, so the tests let the event loop run, with settle or
 * waitUntil, before they look at the result.
 */
#include "screens/dashboard/quick_notes.h"

#include "screens/dashboard/dashboard_fixture.h"

#include <QPlainTextEdit>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

struct QuickNotes : DashFixture {
    // Note i is dated i March 2025 at 09:00 UTC, so a higher number is a newer note, and `count`
    // must not exceed the 31 days of the month. The ids carry the author, which keeps the notes of
    // two members apart. The last two calls announce the change, so a screen that is already open
    // shows the new notes.
    void notes(int count, const std::string& by = "me1") {
        for (int i = 1; i <= count; ++i) {
            Doc n = {{"text", "Notiz " + std::to_string(i)}, {"by", by}, {"byName", "Mia"}};
            n["at"] = QDateTime(QDate(2025, 3, i), QTime(9, 0), Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
            repo->restoreDoc("quicknotes", by + "_q" + std::to_string(i), n);
        }
        repo->_changed();
        repo->flushChanges();
    }
    QuickNoteDialog* openNew(DashboardScreen& s) {
        tap(one<QPushButton>(s.body(), "newNoteButton"));
        return dialog<QuickNoteDialog>();
    }
    // `card` counts the visible edit buttons from the first card on. With too few of them the
    // expectation fails and null comes back, so callers assert the result before they use it.
    QuickNoteDialog* openEdit(DashboardScreen& s, int card = 0) {
        const auto edits = shown<QToolButton>(s.body(), "postItEdit");
        EXPECT_GT(edits.size(), card);
        if (edits.size() <= card) return nullptr;
        edits[card]->click();
        return dialog<QuickNoteDialog>();
    }
    // Selecting everything first makes the typed text replace the old one. Real key events are
    // sent, so the length limit is applied after each character as it is for a user.
    static void type(QuickNoteDialog* d, const QString& text) {
        d->field()->selectAll();
        QTest::keyClicks(d->field(), text);
    }
};

}  // namespace

// With nine notes the oldest, "Notiz 1", is left out. Cancelling the question must keep all nine;
// confirming it for the first card removes "Notiz 9", so the board then runs from "Notiz 8" down
// to "Notiz 1".
TEST_F(QuickNotes, EightNewestAndDeletingBringsTheNinthBack) {
    as(Role::guide);
    notes(9);
    auto s = make();
    EXPECT_EQ(labels(s->body(), "postItText").size(), 8);
    EXPECT_EQ(labels(s->body(), "postItText").front(), "Notiz 9");
    EXPECT_FALSE(labels(s->body(), "postItText").contains("Notiz 1"));
    EXPECT_EQ(shown<QWidget>(s->body(), "postIt").front()->width(), PostIts::kCardWidth);

    shown<QToolButton>(s->body(), "postItDelete").front()->click();
    auto* ask = dialog<ZelvDialog>("zelvDialog");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), "Wirklich löschen?");
    ask->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    settle();
    EXPECT_EQ(repo->collection("quicknotes").size(), 9u);

    shown<QToolButton>(s->body(), "postItDelete").front()->click();
    ask = dialog<ZelvDialog>("zelvDialog");
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    // The removal happens after the click, when the waiting coroutine resumes, so the test polls
    // for it.
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("quicknotes").size() == 8u; }));
    repo->flushChanges();
    const QStringList after = labels(s->body(), "postItText");
    EXPECT_EQ(after.size(), 8);
    EXPECT_EQ(after.front(), "Notiz 8");
    EXPECT_EQ(after.back(), "Notiz 1");
}

// Two notes by another member must not appear even for an admin, and the board stays hidden. One
// own note added while the screen is open must then bring the board up.
TEST_F(QuickNotes, OnlyOwnNotesEvenForManagersAndNoSpaceWithoutNotes) {
    as(Role::admin);
    notes(2, "u2");
    auto s = make();
    EXPECT_TRUE(shown<QWidget>(s->body(), "postIts").isEmpty());
    EXPECT_TRUE(labels(s->body(), "postItText").isEmpty());
    notes(1);
    EXPECT_EQ(labels(s->body(), "postItText"), QStringList{"Notiz 1"});
    // The note is stored with 09:00 UTC and shown with 10:00, so the expected footer relies on a
    // local time one hour ahead of UTC on that date.
    EXPECT_EQ(labels(s->body(), "postItFooter"), QStringList{"Mia · 01.03. 10:00"});
}

TEST_F(QuickNotes, NewNoteDialog) {
    as(Role::guide);
    auto s = make();
    auto* d = openNew(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), "Neue Notiz");
    EXPECT_EQ(d->field()->placeholderText(), "z. B. Futter nachbestellen, Anruf Tierklinik …");
    EXPECT_EQ(d->field()->width(), 400);
    EXPECT_TRUE(tests::waitUntil([&] { return d->focusWidget() == d->field(); }));

    // Blanks: the dialog stays and nothing is written.
    type(d, QStringLiteral("   "));
    d->saveButton()->click();
    settle();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(repo->collection("quicknotes").empty());

    // Nothing past 300 characters is taken.
    type(d, QString(310, QLatin1Char('x')));
    // The last ten of the 310 key presses are each taken back by the limit.
    EXPECT_EQ(d->field()->toPlainText().size(), 300);
    // The blanks at both ends are typed on purpose: the stored text is expected without them.
    type(d, QStringLiteral("  Futter nachbestellen "));
    tests::saveScreenshot(d, QStringLiteral("quick_note_dialog"));
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !d || !d->isVisible(); }));
    ASSERT_EQ(repo->collection("quicknotes").size(), 1u);
    repo->flushChanges();
    const auto& [id, note] = *repo->collection("quicknotes").begin();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the id begins with "q".
    EXPECT_EQ(id.rfind("q", 0), 0u);
    EXPECT_EQ(str(note, "text"), "Futter nachbestellen");
    EXPECT_EQ(str(note, "by"), "me1");
    EXPECT_EQ(str(note, "byName"), "Mia");
    EXPECT_FALSE(note.contains("edited"));
    EXPECT_EQ(labels(s->body(), "postItText"), QStringList{"Futter nachbestellen"});

    // Cancel writes nothing.
    d = openNew(*s);
    type(d, QStringLiteral("Nie gespeichert"));
    d->cancelButton()->click();
    settle();
    EXPECT_EQ(repo->collection("quicknotes").size(), 1u);
}

// Runs once as a guide and once without any role, both times with an empty member name; the
// author's name in the note must then be the email address.
TEST_F(QuickNotes, WithoutANameTheNoteIsSignedWithTheEmail) {
    for (std::optional<Role> role : {std::optional<Role>(Role::guide), std::optional<Role>()}) {
        as(role, "");
        auto s = make();
        auto* d = openNew(*s);
        ASSERT_TRUE(d);
        type(d, QStringLiteral("Tor reparieren"));
        d->saveButton()->click();
        ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("quicknotes").size() == 1u; }));
        EXPECT_EQ(str(repo->collection("quicknotes").begin()->second, "byName"), "mia@example.org");
    }
}

// Saving an untouched note must queue no write and set no "edited" mark. A real change sets the
// mark but keeps author name and creation time, and the card's text gains the "(bearbeitet)"
// suffix.
TEST_F(QuickNotes, EditWritesOnlyAChange) {
    as(Role::guide);
    put("quicknotes", "q1", R"({"text":"Futter bestellen","by":"me1","byName":"Mia","at":"2025-03-07T08:00:00.000Z"})");
    auto s = make();
    auto* d = openEdit(*s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), "Notiz bearbeiten");
    EXPECT_EQ(d->field()->toPlainText(), "Futter bestellen");
    const int pendingBefore = static_cast<int>(repo->pending());
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !d || !d->isVisible(); }));
    EXPECT_EQ(repo->pending(), pendingBefore);
    EXPECT_FALSE(repo->collection("quicknotes").at("q1").contains("edited"));
    EXPECT_EQ(labels(s->body(), "postItText"), QStringList{"Futter bestellen"});

    d = openEdit(*s);
    ASSERT_TRUE(d);
    // The dialog opens with the cursor at the end of the text, so these two keys turn "bestellen"
    // into "bestellex".
    QTest::keyClick(d->field(), Qt::Key_Backspace);
    QTest::keyClicks(d->field(), QStringLiteral("x"));
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("quicknotes").at("q1").contains("edited"); }));
    repo->flushChanges();
    const Doc& note = repo->collection("quicknotes").at("q1");
    EXPECT_EQ(str(note, "text"), "Futter bestellex");
    EXPECT_TRUE(boolean(note, "edited"));
    EXPECT_EQ(str(note, "byName"), "Mia");
    EXPECT_EQ(str(note, "at"), "2025-03-07T08:00:00.000Z");
    EXPECT_EQ(labels(s->body(), "postItText"), QStringList{"Futter bestellex (bearbeitet)"});
}

TEST_F(QuickNotes, TheDialogOutlivesARebuild) {
    as(Role::guide);
    put("quicknotes", "q1", R"({"text":"Futter","by":"me1","at":"2025-03-07T08:00:00.000Z"})");
    auto s = make();
    shown<QToolButton>(s->body(), "postItDelete").front()->click();
    auto* ask = dialog<ZelvDialog>("zelvDialog");
    ASSERT_TRUE(ask);
    // The change rebuilds the board whose button opened the question; the question must stay
    // visible and its answer must still delete the note.
    repo->_changed();  // a sync run while the question is open
    settle();
    ASSERT_TRUE(ask->isVisible());
    ask->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("quicknotes").empty(); }));
}

TEST_F(QuickNotes, ANoteDeletedWhileItsDialogIsOpenIsNotBroughtBack) {
    as(Role::guide);
    put("quicknotes", "q1", R"({"text":"Futter","by":"me1","byName":"Mia","at":"2025-03-07T08:00:00.000Z"})");
    auto s = make();
    auto* d = openEdit(*s);
    ASSERT_TRUE(d);
    // The member's other machine removes it; the sync brings the deletion here.
    repo->removeDoc("quicknotes", "q1");
    // Taken after the removal, which may itself be pending, so the comparison below measures the
    // save alone.
    const auto pendingBefore = repo->pending();
    type(d, QStringLiteral("Futter und Wasser"));
    d->saveButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !d || !d->isVisible(); }));
    EXPECT_EQ(repo->collection("quicknotes").count("q1"), 0u);
    EXPECT_EQ(repo->pending(), pendingBefore) << "nothing sent";
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Der Eintrag wurde inzwischen gelöscht. Nichts gespeichert."));
}
