/*
 * Drives the guest form, both deletions and the check box section with real clicks and key presses
 * in a shown window. Each form test starts the coroutine, takes the open modal dialog, presses a
 * button and waits for the repository or a toast, since the coroutine goes on only after the
 * dialog has closed. The manager paths check what is stored, and the guide test checks that the
 * collection stays equal. The last test plays the host of `GuestChecks` and hands every reported
 * set back.
 */
#include "screens/guests/guests_ui.h"

#include "core/ui/theme.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The window is shown because `isVisible` is true for a child only when its ancestors are shown
// too.
struct GuestsUiTest : tests::DogScreensTest {
    QWidget window;
    GuestsUiTest() {
        applyZelvTheme(ThemeMode::light, 1.0);
        window.resize(480, 720);
        window.show();
    }
    // Writes straight to the repository, past the form and its role check, and returns the new id.
    std::string guest(const char* name, const char* owner) { return repo->add("guests", Doc{{"name", name}, {"owner", owner}}); }
    // Null means either missing or hidden, so a test for an absent message passes in both cases.
    static QLabel* shownLabel(QWidget* w, const char* name) {
        auto* l = w->findChild<QLabel*>(QLatin1String(name));
        return l && l->isVisible() ? l : nullptr;
    }
    static void press(QWidget* d, const char* name) {
        auto* b = d->findChild<QPushButton*>(QLatin1String(name));
        // A failed assertion leaves only this helper, not the calling test. The short wait after
        // the click lets pending events run.
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::qWait(1);
    }
    static void pressText(QWidget* d, const QString& text) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                QTest::qWait(1);
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
};

}  // namespace

TEST_F(GuestsUiTest, NewGuestIsCheckedOnlyWhenSaving) {
    auto run = showGuestForm(&window, repo.get());
    auto* d = modal<ZelvDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Neuer Leihhund"));
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("guestDelete"))) << "no delete for a new guest";
    EXPECT_FALSE(shownLabel(d, "guestNameError"));
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("guestName"));
    auto* owner = d->findChild<QLineEdit*>(QStringLiteral("guestOwner"));
    // Pins the limits that the form takes from `kMaxGuestName` and `kMaxGuestOwner`.
    EXPECT_EQ(name->maxLength(), 60);
    EXPECT_EQ(owner->maxLength(), 80);
    tests::saveScreenshot(d, QStringLiteral("guest_form"));

    // Spaces alone count as empty, and the owner has not been filled in, so one click must bring
    // up both messages and store nothing.
    name->setText(QStringLiteral("   "));
    press(d, "guestSave");
    ASSERT_TRUE(shownLabel(d, "guestNameError"));
    EXPECT_EQ(shownLabel(d, "guestNameError")->text(), QStringLiteral("Name fehlt"));
    EXPECT_EQ(shownLabel(d, "guestOwnerError")->text(), QStringLiteral("Besitzer fehlt"));
    EXPECT_TRUE(repo->collection("guests").empty());

    // The outer spaces must be gone in the stored guest, while the one inside "Jana Berger" stays.
    name->setText(QStringLiteral(" Rex "));
    owner->setText(QStringLiteral(" Jana Berger "));
    press(d, "guestSave");
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("guests").size() == 1; }));
    const Doc& g = repo->collection("guests").begin()->second;
    EXPECT_EQ(g["name"], "Rex");
    EXPECT_EQ(g["owner"], "Jana Berger");
    EXPECT_EQ(g["createdBy"], "u1");
}

TEST_F(GuestsUiTest, EditAndDeleteOneAfterAsking) {
    const std::string id = guest("Rex", "Berger");
    // Cancelling comes first because it must leave the guest in place for the confirmed pass,
    // which deletes it.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        auto run = showGuestForm(&window, repo.get(), id);
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Leihhund bearbeiten"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("guestName"))->text(), QStringLiteral("Rex"));
        press(d, "guestDelete");
        ZelvDialog* ask = nullptr;
        tests::waitUntil([&] {
            ask = qobject_cast<ZelvDialog*>(QApplication::activeModalWidget());
            // The question opens only after the form has closed, so the active modal widget may be
            // missing or still be the form at first. The object name makes sure that the right
            // dialog is taken.
            return ask && ask->objectName() == QStringLiteral("guestDeleteConfirm");
        });
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Diesen Leihhund löschen?"));
        press(ask, confirm ? "deleteButton" : "cancelButton");
        // When confirmed, the wait ends as soon as the guest is gone, after 2000 ms at the latest.
        // When cancelled, it is meant to run out: 100 ms in which a wrong deletion would show.
        tests::waitUntil([&] { return repo->collection("guests").empty(); }, std::chrono::milliseconds(confirm ? 2000 : 100));
        EXPECT_EQ(repo->collection("guests").count(id), confirm ? 0u : 1u);
    }
}

TEST_F(GuestsUiTest, BulkDeletionAsksWithTheCount) {
    {
        auto run = bulkDeleteGuests(&window, repo.get());
        QTest::qWait(20);
        EXPECT_FALSE(QApplication::activeModalWidget()) << "no guests: no dialog";
    }
    // Three guests, so the title must say "Alle 3". The count is taken before the dialog opens.
    for (const char* n : {"A", "B", "C"}) guest(n, "X");
    auto run = bulkDeleteGuests(&window, repo.get());
    auto* d = modal<ZelvDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Alle 3 Leihhunde löschen?"));
    press(d, "deleteButton");
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("guests").empty(); }));
}

TEST_F(GuestsUiTest, AGuideChangesNothing) {
    const std::string id = guest("Rex", "Berger");
    repo = makeRepo(Role::guide);
    // A copy taken after the switch to the guide's repository. The comparison at the end covers
    // all four attempts at once.
    const auto before = repo->collection("guests");

    // Saving an edit.
    {
        auto run = showGuestForm(&window, repo.get(), id);
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        d->findChild<QLineEdit*>(QStringLiteral("guestName"))->setText(QStringLiteral("Neu"));
        press(d, "guestSave");
        // The form opens for a guide as well; the refusal comes only after saving has closed it.
        ASSERT_TRUE(tests::waitUntil([&] { return toastText() == QStringLiteral("Keine Berechtigung"); }));
    }
    // Deleting from the form: no question asked.
    {
        auto run = showGuestForm(&window, repo.get(), id);
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        press(d, "guestDelete");
        QTest::qWait(20);
        // The form has closed with the delete code, but the role check ends the coroutine before
        // the question could open.
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
    // A new guest.
    {
        auto run = showGuestForm(&window, repo.get());
        auto* d = modal<ZelvDialog>();
        ASSERT_TRUE(d);
        d->findChild<QLineEdit*>(QStringLiteral("guestName"))->setText(QStringLiteral("Bella"));
        d->findChild<QLineEdit*>(QStringLiteral("guestOwner"))->setText(QStringLiteral("Hof"));
        press(d, "guestSave");
    }
    // Deleting all.
    {
        auto run = bulkDeleteGuests(&window, repo.get());
        QTest::qWait(20);
        // Here the role is checked before any dialog, so the toast is the only thing to appear.
        EXPECT_FALSE(QApplication::activeModalWidget());
        EXPECT_EQ(toastText(), QStringLiteral("Keine Berechtigung"));
    }
    EXPECT_EQ(repo->collection("guests"), before);
}

TEST_F(GuestsUiTest, GuestChecksShowSelectedAndSearchedGuests) {
    {
        GuestChecks none({}, {}, {});
        EXPECT_TRUE(none.isHidden()) << "no guest dogs: nothing shown";
    }
    DocMap guests;
    // Starting at 100 gives every name three digits, so the order by text is also the order by
    // number. "Hof 2" would otherwise come after "Hof 10".
    for (int i = 0; i < 30; ++i) guests["h" + std::to_string(i)] = Doc{{"name", "Hof " + std::to_string(100 + i)}, {"owner", "Berger"}};
    guests["g1"] = Doc{{"name", "Rex"}, {"owner", "Müller"}};
    guests["g2"] = Doc{{"name", "Anton"}};
    std::vector<std::set<std::string>> changes;
    // The callback needs the widget, which does not exist yet while its constructor arguments are
    // built. The pointer is filled right afterwards, before any click can call the callback.
    GuestChecks* self = nullptr;
    // The host takes each new set and hands it back.
    auto* checks = new GuestChecks(guests, {"g1", "h5"}, [&changes, &self](std::set<std::string> next) {
        changes.push_back(next);
        self->setSelected(std::move(next));
    }, &window);
    self = checks;
    checks->setGeometry(0, 0, 480, 700);
    checks->show();
    EXPECT_FALSE(checks->expanded());
    EXPECT_EQ(checks->headerText(), QStringLiteral("Leihhunde (nur Touren) · 2"));
    QTest::mouseClick(checks->header(), Qt::LeftButton);
    EXPECT_TRUE(checks->expanded());
    // The rows follow the names, "Hof 105" before "Rex", although the id "g1" sorts before "h5".
    EXPECT_EQ(checks->rowIds(), (std::vector<std::string>{"h5", "g1"})) << "an empty search shows the selected";

    QTest::keyClicks(checks->searchField(), QStringLiteral("hof 10"));
    // "hof 10" matches "Hof 100" to "Hof 109", which are h0 to h9. The selected "Rex" makes the
    // eleventh row.
    EXPECT_EQ(checks->rowIds(), (std::vector<std::string>{"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "g1"}))
        << "a selected dog counts as a match whatever the search";
    checks->searchField()->setText(QStringLiteral("berger"));
    ASSERT_EQ(checks->rowIds().size(), 20u) << "30 matches: the first 20";
    EXPECT_EQ(checks->rowIds().front(), "h0");
    // The limit counts selected guests too: "Rex" sorts after all the "Hof" names and so falls
    // outside the first 20, though it is selected.
    EXPECT_EQ(checks->rowIds().back(), "h19");

    // Ticking hands over the new set; the host's set comes back ticked.
    QTest::qWait(1);
    QCheckBox* h0 = nullptr;
    // Each keystroke has replaced the rows, and replaced ones stay children until their deferred
    // deletion. Asking for a visible box avoids picking an old "h0".
    for (auto* b : checks->findChildren<QCheckBox*>(QStringLiteral("guestCheck")))
        if (b->property("id").toString() == QStringLiteral("h0") && b->isVisible()) h0 = b;
    ASSERT_TRUE(h0);
    EXPECT_FALSE(h0->isChecked());
    // The click rebuilds the rows, so `h0` then belongs to the replaced ones and must not be used
    // after the next wait. The results are read from `changes` and the header instead.
    h0->click();
    // Exactly one report: ticking the boxes anew during the rebuild must not call the callback
    // again.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (std::set<std::string>{"g1", "h0", "h5"}));
    EXPECT_EQ(checks->headerText(), QStringLiteral("Leihhunde (nur Touren) · 3"));
    QTest::qWait(1);
    tests::saveScreenshot(checks, QStringLiteral("guest_checks"));
}
