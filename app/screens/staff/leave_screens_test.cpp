// The request dialog, the member's own requests and the managers' inbox.
#include "screens/staff/leave_inbox_screen.h"
#include "screens/staff/leave_request_dialog.h"
#include "screens/staff/my_leave_screen.h"
#include "screens/staff/staff_screens_fixture.h"
#include "staff/leave.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::screens::testing::j;

namespace {

// Shared helpers for the tests below, on top of the staff fixture that provides the host widget,
// the repository and the signed-in member.
struct LeaveScreensTest : zelvori::screens::testing::StaffScreens {
    LeaveRequestDialog* requestDialog(Doc preset = Doc()) {
        // The task is kept in `pending` so that a test can wait until the coroutine has run to its
        // end after the dialog closes.
        pending = requestLeaveDialog(&host, *repo, std::move(preset));
        return opened<LeaveRequestDialog>(&host);
    }
    void request(const std::string& id, Doc doc) {
        // Writes the document under a chosen id without going through submitLeave(), so a test can
        // set up past days and decided requests. Tests call repo->_changed() afterwards to let
        // open screens rebuild.
        repo->restoreDoc("leaveRequests", id, doc);
    }
    // The card exposes its border colour as a property, which spares the tests from parsing a
    // style sheet.
    static QString borderOf(QWidget* card) { return card->property("borderColor").toString(); }
};

}  // namespace

// Takes one dialog through two refused sends and a successful one. Today is 7 March 2025 in these
// tests, as the default first day shows.
TEST_F(LeaveScreensTest, RequestDialogChecksSendsAndFollowsTheKind) {
    as(Role::guide, "Gustav");
    auto* d = requestDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Urlaub beantragen"));
    EXPECT_EQ(d->fromButton()->text(), QStringLiteral("Von: 07.03.2025"));
    EXPECT_EQ(d->toButton()->text(), QStringLiteral("Bis: –"));
    EXPECT_EQ(d->sendButton()->text(), QStringLiteral("Antrag senden"));
    EXPECT_EQ(d->hintLabel()->text(),
              QStringLiteral("Der Antrag geht an die Manager. Du bekommst Bescheid, sobald entschieden ist."));
    QStringList kinds;
    for (int i = 0; i < d->kindBox()->count(); ++i) kinds << d->kindBox()->itemText(i);
    // The order matters below, where index 2 selects the sick note.
    EXPECT_EQ(kinds, (QStringList{"🏖 Urlaub", "⛔ Sonstige Abwesenheit", "🤒 Krankmeldung"}));
    EXPECT_FALSE(d->errorLabel()->isVisibleTo(d));

    // No last day.
    d->sendButton()->click();
    // A refused send must leave the dialog open with its input, and the error label, hidden until
    // now, must appear.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->errorLabel()->isVisibleTo(d));
    EXPECT_EQ(d->errorLabel()->text(), QStringLiteral("Bitte Beginn und Ende wählen."));

    // A vacation that ended yesterday; picking the first day leaves the last one alone.
    d->setLastDay(QDate(2025, 3, 6));
    // The task is held in a local variable while the test works the picker that the coroutine
    // waits for.
    auto picking = d->pickFirst();
    auto* picker = opened<ZelvDialog>(d, "datePicker");
    ASSERT_TRUE(picker);
    auto* cal = picker->findChild<QCalendarWidget*>();
    EXPECT_EQ(cal->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(cal->selectedDate(), QDate(2025, 3, 7));
    cal->setSelectedDate(QDate(2025, 3, 3));
    picker->accept();
    // The coroutine resumes through the event loop after accept(), so the new day may not be there
    // at once.
    ASSERT_TRUE(tests::waitUntil([&] { return d->firstDay() == QDate(2025, 3, 3); }));
    EXPECT_EQ(d->toButton()->text(), QStringLiteral("Bis: 06.03.2025"));
    d->sendButton()->click();
    // The range is now 3 to 6 March and today is the 7th, so a vacation is refused as past.
    EXPECT_EQ(d->errorLabel()->text(), QStringLiteral("Der Zeitraum liegt in der Vergangenheit."));
    // Neither of the two failed attempts may have written anything.
    EXPECT_TRUE(repo->collection("leaveRequests").empty());

    // As a sick note the same days go; the error stays until that attempt.
    d->kindBox()->setCurrentIndex(2);
    // setCurrentIndex() alone does not emit activated, so the test emits it as a user's choice
    // would.
    emit d->kindBox()->activated(2);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Krankmeldung"));
    EXPECT_EQ(d->sendButton()->text(), QStringLiteral("Krankmeldung senden"));
    EXPECT_EQ(d->hintLabel()->text(), QStringLiteral("Die Krankmeldung geht sofort an die Manager. Sie gilt im Kalender, "
                                                     "sobald ein Manager sie übernimmt."));
    // Changing the kind refreshes the texts but not the error, which still belongs to the last
    // attempt.
    EXPECT_TRUE(d->errorLabel()->isVisibleTo(d));
    d->noteField()->setPlainText(QStringLiteral("  Fieber  "));
    // Gives the dialog time to paint before the picture is taken.
    QTest::qWait(30);
    tests::saveScreenshot(d, QStringLiteral("leave_request_dialog"));
    d->sendButton()->click();
    ASSERT_EQ(repo->collection("leaveRequests").size(), 1u);
    Doc sent = repo->collection("leaveRequests").begin()->second;
    // The submission time is taken out so that the rest can be compared as a whole document.
    sent.erase("at");
    // The same range that was refused as a vacation passes as a sick note, and the spaces around
    // the note are gone.
    EXPECT_EQ(sent, j(R"({"uid":"me1","name":"Gustav","kind":"sick","from":"2025-03-03","to":"2025-03-06","note":"Fieber","status":"pending"})"));
    EXPECT_EQ(toast(), QStringLiteral("Gesendet. Du bekommst Bescheid, sobald entschieden ist."));
    // After the accepted dialog and the notice, requestLeaveDialog() itself must finish.
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
}

// Opens the dialog once per preset and cancels it each time; neither the day picker nor the dialog
// may leave a trace.
TEST_F(LeaveScreensTest, RequestDialogPresetsAndCancel) {
    as(Role::guide);
    struct Case { const char* what; Doc preset; QDate first; };
    // Both spellings of 14 April must give the same day; text that does not read and an empty
    // preset fall back to today.
    const Case cases[] = {
        {"a calendar day", "2025-04-14", QDate(2025, 4, 14)},
        {"a german day", "14.4.2025", QDate(2025, 4, 14)},
        {"unreadable", "next week", QDate(2025, 3, 7)},
        {"none", Doc(), QDate(2025, 3, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* d = requestDialog(c.preset);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->firstDay(), c.first);
        // A preset fills the first day; the last one is left for the member to choose.
        EXPECT_FALSE(d->lastDay());
        // The last day's picker starts at the first day.
        auto picking = d->pickLast();
        auto* picker = opened<ZelvDialog>(d, "datePicker");
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->findChild<QCalendarWidget*>()->selectedDate(), c.first);
        picker->reject();
        // Rejecting the picker must end the coroutine too, with no day chosen.
        ASSERT_TRUE(tests::waitUntil([&] { return picking.isReady(); }));
        EXPECT_FALSE(d->lastDay());
        d->findChild<QPushButton*>(QStringLiteral("leaveCancel"))->click();
        // Each round waits for its coroutine to end before the next one replaces `pending`.
        ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    }
    EXPECT_TRUE(repo->collection("leaveRequests").empty());
}

// Shows the member's own requests in each state, withdraws the pending one and checks that
// repeated rebuilds leave no extra cards.
TEST_F(LeaveScreensTest, MyRequestsShowDecisionsAndWithdraw) {
    as(Role::guide);
    MyLeaveScreen s(*repo);
    s.resize(480, 640);
    s.show();
    // The screen is built before any request exists, so it starts with the empty notice, which the
    // first rebuild with requests removes.
    ASSERT_TRUE(s.emptyLabel());
    EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Noch kein Antrag gestellt."));
    EXPECT_EQ(s.addButton()->text(), QStringLiteral("+  Urlaub beantragen"));

    request("l1", j(R"({"uid":"me1","kind":"vacation","from":"2025-04-10","to":"2025-04-10","status":"pending"})"));
    request("l2", j(R"({"uid":"me1","kind":"other","from":"2025-05-01","to":"2025-05-03","status":"rejected","decidedByName":"Chefin","decisionNote":"Rennwoche"})"));
    request("l3", j(R"({"uid":"me1","kind":"sick","from":"2025-02-01","to":"2025-02-02","status":"approved","decidedByName":"Chefin"})"));
    // Belongs to another member and must not appear in the list below.
    request("l4", j(R"({"uid":"someone","kind":"vacation","from":"2025-04-01","to":"2025-04-02"})"));
    repo->_changed();
    EXPECT_FALSE(s.emptyLabel());
    // The request with the latest first day comes first: 1 May, 10 April, 1 February.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"l2", "l1", "l3"}));
    // A range of a single day shows one date; l2 below, with two different days, shows both.
    EXPECT_EQ(texts<QLabel>(s.card("l1"), "leaveHead"), QStringList{"Urlaub · 10.04.2025"});
    EXPECT_EQ(texts<QLabel>(s.card("l1"), "leaveDetail"), QStringList{"Beantragt"});
    EXPECT_EQ(texts<QLabel>(s.card("l2"), "leaveHead"), QStringList{"Sonstige Abwesenheit · 01.05.2025 – 03.05.2025"});
    EXPECT_EQ(texts<QLabel>(s.card("l2"), "leaveDetail"), QStringList{"Abgelehnt · Chefin · „Rennwoche“"});
    EXPECT_EQ(texts<QLabel>(s.card("l3"), "leaveMark"), QStringList{"✅"});
    // Without a decision note the line ends after the name and leaves no empty quotes.
    EXPECT_EQ(texts<QLabel>(s.card("l3"), "leaveDetail"), QStringList{"Genehmigt · Chefin"});
    // Only the pending one can be withdrawn.
    EXPECT_EQ(s.card("l2")->findChildren<QPushButton*>(QStringLiteral("leaveWithdraw")).size(), 0);
    EXPECT_EQ(s.card("l3")->findChildren<QPushButton*>(QStringLiteral("leaveWithdraw")).size(), 0);
    auto withdraw = s.card("l1")->findChildren<QPushButton*>(QStringLiteral("leaveWithdraw"));
    ASSERT_EQ(withdraw.size(), 1);
    EXPECT_EQ(withdraw[0]->text(), QStringLiteral("Zurückziehen"));
    withdraw[0]->click();
    // Withdrawing keeps the document and changes its status, so the request stays in the list with
    // its own mark.
    EXPECT_EQ(str(repo->collection("leaveRequests").at("l1"), "status"), "withdrawn");
    // The card is asked for again by id, because a change can rebuild the list and replace the
    // earlier widget.
    EXPECT_EQ(texts<QLabel>(s.card("l1"), "leaveMark"), QStringList{"↩️"});
    EXPECT_EQ(texts<QLabel>(s.card("l1"), "leaveDetail"), QStringList{"Zurückgezogen"});
    EXPECT_TRUE(s.card("l1")->findChildren<QPushButton*>(QStringLiteral("leaveWithdraw")).isEmpty());

    // Rebuilds leave one card per request.
    repo->_changed();
    repo->_changed();
    // Widgets released with deleteLater() remain children until this event is handled, so without
    // it old cards could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Three cards for l1, l2 and l3.
    EXPECT_EQ(s.findChildren<QFrame*>(QStringLiteral("leaveCard")).size(), 3);

    // The button opens the request dialog.
    s.addButton()->click();
    auto* d = opened<LeaveRequestDialog>(&s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->firstDay(), QDate(2025, 3, 7));
    d->reject();
}

// Follows three requests through the inbox: a sick note that is taken over, a vacation rejected
// without a reason and another absence rejected with one.
TEST_F(LeaveScreensTest, InboxCardsImpactAndDecisions) {
    as(Role::kennelmanager, "Chefin");
    LeaveInboxScreen s(*repo);
    s.resize(520, 900);
    s.show();
    ASSERT_TRUE(s.emptyLabel());
    EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Keine offenen Anträge."));

    // Has no status at all and must still be listed as pending.
    request("sick", j(R"({"uid":"u1","name":"Gustav","kind":"sick","from":"2025-03-06","to":"2025-03-07","note":"Grippe"})"));
    request("vac", j(R"({"uid":"u2","name":"Cora","kind":"vacation","from":"2025-03-10","to":"2025-03-14","status":"pending"})"));
    request("other", j(R"({"uid":"u3","name":"Olaf","kind":"other","from":"2025-03-12","to":"2025-03-12","status":"pending"})"));
    // Both this training and the task below are assigned to u2, so they must show up on Cora's
    // card and not on Gustav's.
    repo->restoreDoc("trainings", "p1", j(R"({"date":"2025-03-11","dateEnd":"2025-03-12","assignedTo":["u2"],"teamName":"Nordtour","status":"geplant"})"));
    repo->restoreDoc("tasks", "t1", j(R"({"title":"Zwinger 3 reinigen","assignee":"u2","due":"2025-03-10"})"));
    // An empty last day means an open end, which the card below shows as 31.12.9999.
    repo->restoreDoc("absences", "a1", j(R"({"uid":"u4","name":"Ben","kind":"sick","from":"2025-03-13","to":""})"));
    repo->_changed();
    EXPECT_FALSE(s.emptyLabel());
    EXPECT_EQ(s.pendingIds(), (std::vector<std::string>{"sick", "vac", "other"}));

    QWidget* sick = s.card("sick");
    EXPECT_EQ(borderOf(sick), QColor(0xE0, 0x71, 0x5A).name());
    EXPECT_EQ(texts<QLabel>(sick, "leaveName"), QStringList{"🤒 Gustav"});
    EXPECT_EQ(texts<QLabel>(sick, "leaveWhat"), QStringList{"Krankmeldung · 06.03.2025 – 07.03.2025"});
    // Gustav's days, 6 to 7 March, meet neither planning nor another absence, so a line saying so
    // follows his note.
    EXPECT_EQ(texts<QLabel>(sick, "leaveDetail"),
              (QStringList{"💬 Grippe", "✅ Keine Planung und keine anderen Abwesenheiten in diesem Zeitraum."}));
    EXPECT_EQ(texts<QPushButton>(sick, "leaveApprove"), QStringList{"Übernehmen"});
    // A sick note can be taken over but not rejected, so that button is missing.
    EXPECT_TRUE(sick->findChildren<QPushButton*>(QStringLiteral("leaveReject")).isEmpty());

    QWidget* vac = s.card("vac");
    EXPECT_EQ(borderOf(vac), QColor(0xF2, 0xC1, 0x4E).name());
    EXPECT_EQ(texts<QPushButton>(vac, "leaveApprove"), QStringList{"Genehmigen"});
    EXPECT_EQ(texts<QPushButton>(vac, "leaveReject"), QStringList{"Ablehnen"});
    // For 10 to 14 March: the task due on the 10th, the training on the 11th and 12th, Ben's
    // absence from the 13th and Olaf's pending request for the 12th. Gustav's sick note ends on
    // the 7th and is left out.
    EXPECT_EQ(texts<QLabel>(vac, "leaveDetail"), (QStringList{
                                                     "📅 Eingeplant: Zwinger 3 reinigen (10.03.2025)",
                                                     "📅 Eingeplant: Nordtour (11.03.2025 – 12.03.2025)",
                                                     "🔴 Gleichzeitig abwesend: Ben (13.03.2025 – 31.12.9999)",
                                                     "🟡 Weiterer Antrag: Olaf (12.03.2025)",
                                                 }));
    EXPECT_EQ(borderOf(s.card("other")), QColor(0xF2, 0xC1, 0x4E).name());
    QTest::qWait(30);
    tests::saveScreenshot(&s, QStringLiteral("leave_inbox"));

    // Taking over the sick note records its absence and decides it.
    sick->findChild<QPushButton*>(QStringLiteral("leaveApprove"))->click();
    const Doc& taken = repo->collection("leaveRequests").at("sick");
    EXPECT_EQ(str(taken, "status"), "approved");
    EXPECT_EQ(str(taken, "decidedBy"), "me1");
    EXPECT_EQ(str(taken, "decidedByName"), "Chefin");
    // The request stores the id of the absence made from it, and that absence must exist.
    ASSERT_TRUE(repo->collection("absences").count(str(taken, "absenceId")));
    // Once decided, the request leaves the pending list as part of the same click, without a wait.
    EXPECT_EQ(s.pendingIds(), (std::vector<std::string>{"vac", "other"}));

    // Cancelling the reason leaves the request pending.
    pending = s.reject("vac");
    auto* ask = opened<ZelvDialog>(&s, "leaveNoteDialog");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Ablehnen"));
    EXPECT_TRUE(texts<QLabel>(ask).contains(QStringLiteral("Begründung (optional)")));
    ask->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    // The status is checked after the coroutine has ended; before that it would be pending in
    // either case.
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    EXPECT_EQ(str(repo->collection("leaveRequests").at("vac"), "status"), "pending");

    // An empty reason rejects without one; a reason is kept.
    pending = s.reject("vac");
    ask = opened<ZelvDialog>(&s, "leaveNoteDialog");
    ASSERT_TRUE(ask);
    // Confirming an empty field returns an empty text, unlike cancelling, which returns none, so
    // this one does reject.
    ask->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return pending->isReady(); }));
    const Doc& rejected = repo->collection("leaveRequests").at("vac");
    EXPECT_EQ(str(rejected, "status"), "rejected");
    // The field must be absent, not stored as an empty text.
    EXPECT_FALSE(rejected.contains("decisionNote"));
    // This time the rejection starts from the button, so the test has no task to wait for and
    // watches the status instead.
    s.card("other")->findChild<QPushButton*>(QStringLiteral("leaveReject"))->click();
    ask = opened<ZelvDialog>(&s, "leaveNoteDialog");
    ASSERT_TRUE(ask);
    ask->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral(" Rennwoche "));
    ask->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return str(repo->collection("leaveRequests").at("other"), "status") == "rejected"; }));
    EXPECT_EQ(str(repo->collection("leaveRequests").at("other"), "decisionNote"), "Rennwoche");

    // With the last request decided the empty notice returns, although the decided ones are still
    // listed.
    ASSERT_TRUE(s.emptyLabel());
    EXPECT_EQ(s.decidedIds().size(), 3u);
    // card() also finds the rows of decided requests, which have a head and a mark in place of the
    // buttons.
    EXPECT_EQ(texts<QLabel>(s.card("other"), "leaveHead"), QStringList{"Olaf · Sonstige Abwesenheit"});
    EXPECT_EQ(texts<QLabel>(s.card("other"), "leaveDetail"), QStringList{"12.03.2025 · Abgelehnt · „Rennwoche“"});
    EXPECT_EQ(texts<QLabel>(s.card("other"), "leaveMark"), QStringList{"❌"});
}

// Covers the limit and the order of the decided list with more decisions than it shows.
TEST_F(LeaveScreensTest, InboxShowsFifteenDecisionsNewestSubmissionFirst) {
    as(Role::admin);
    for (int i = 0; i < 18; ++i) {
        Doc r = j(R"({"uid":"u1","name":"Gustav","kind":"vacation","from":"2025-01-10","to":"2025-01-10","status":"approved"})");
        // The day is padded to two digits, so i = 0 gives 2025-01-01 and i = 17 gives 2025-01-18.
        r["at"] = QStringLiteral("2025-01-%1T08:00:00Z").arg(i + 1, 2, 10, QLatin1Char('0')).toStdString();
        // Ids run from r10 to r27 in order of submission, while the leave days are the same for
        // all.
        request("r" + std::to_string(10 + i), r);
    }
    repo->_changed();
    LeaveInboxScreen s(*repo);
    s.show();
    // Of the 18 decisions the three oldest, r10 to r12, drop out, which leaves r27 down to r13.
    ASSERT_EQ(s.decidedIds().size(), 15u);
    EXPECT_EQ(s.decidedIds().front(), "r27");
    EXPECT_EQ(s.decidedIds().back(), "r13");
    EXPECT_EQ(texts<QLabel>(&s, "leaveDecidedHead"), QStringList{"Zuletzt entschieden"});
}

// The screen still offers the button to a guide; the refusal comes on the click, with a notice and
// no change to the data.
TEST_F(LeaveScreensTest, InboxDecidesNothingForAMemberWhoIsNoManager) {
    as(Role::guide);
    request("mine", j(R"({"uid":"me1","name":"Mia","kind":"vacation","from":"2025-03-10","to":"2025-03-10","status":"pending"})"));
    repo->_changed();
    LeaveInboxScreen s(*repo);
    s.show();
    s.card("mine")->findChild<QPushButton*>(QStringLiteral("leaveApprove"))->click();
    EXPECT_EQ(toast(), QStringLiteral("Keine Berechtigung"));
    EXPECT_EQ(str(repo->collection("leaveRequests").at("mine"), "status"), "pending");
    // A refused approval must not leave an absence behind either.
    EXPECT_TRUE(repo->collection("absences").empty());
}
