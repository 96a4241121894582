/*
 * Drives the history page from outside, as a member would use it: a fixture fills a repository,
 * puts the page into a real window, and reads the list back through its item model and its
 * buttons. Page pushes, the task action and the save dialog are caught by the fixture, so the
 * tests can check where a tap or an export leads. The clock, the kennel id, the page pusher and
 * the messenger are shared by the whole process, so the fixture sets them before a test and puts
 * them back after it. Data goes in through the repository; a test that wants a signed-in cloud
 * must replace the repository before it opens a page, because the page keeps a reference to it.
 */
#include "screens/history/history_screen.h"

#include "core/firebase_rest.h"
#include "core/ids.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "screens/common/page_registry.h"
#include "testing/fake_messenger.h"
#include "testing/qstring_print.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using emulator::Json;

namespace {

using zelvori::tests::j;

// The members are destroyed in reverse order of declaration: the window with its pages goes before
// the repository, and the repository before the store it points into. Keep that order when adding
// members.
struct HistoryScreenTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("history_screen"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    std::vector<QWidget*> pushed;
    std::vector<Doc> taskOpens;
    tests::FakeMessenger messenger;
    std::vector<engine::Value> saveArgs;
    // Where the faked save dialog says the file should go; empty stands for a cancelled dialog.
    QString savePath;
    QWidget window;

    HistoryScreenTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        setKennelId("k1");
        pinNow(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
        // Pushed pages are kept instead of shown. They have no other owner here, so the destructor
        // deletes them.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        // Stands in for opening a task and records the arguments. The co_return makes the lambda a
        // coroutine, which its QCoro::Task<> return type needs.
        registerAction("TasksScreen::open", [this](QWidget*, DogRepository&, Doc args) -> QCoro::Task<> {
            taskOpens.push_back(args);
            co_return;
        });
        setPlatformMessenger(&messenger);
        savePath = dir + "/log.csv";
        // The answer reads savePath when the call comes, not when it is registered, so a test can
        // change the path between two exports. An empty path answers null, as for a cancelled
        // dialog.
        messenger.answer(engine::kFileSelectorChannel, "saveFile", [this](const engine::Value& a) {
            saveArgs.push_back(a);
            return savePath.isEmpty() ? engine::Value(nullptr) : engine::Value(savePath.toStdString());
        });
        // A null client is the offline case; tests with a cloud call makeRepo() again with their
        // own.
        makeRepo(nullptr);
        window.resize(420, 900);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Pages are deleted first, while the repository and the messenger they may use still exist.
    // The pusher is cleared because it captures this fixture and would otherwise point to a dead
    // object.
    ~HistoryScreenTest() override {
        // Direct children only: a recursive search would also return nested widgets, which die
        // with their parent and would then be deleted twice.
        for (auto* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
        setPlatformMessenger(nullptr);
        setPagePusher({});
        for (auto* p : pushed) delete p;
        pinNow(std::nullopt);
        resetKennelId();
    }

    // Replaces the repository with one for an active guide over the same store. Call it before
    // open(), as an open page would be left with a reference to the old one.
    void makeRepo(FirebaseRest* rest, const std::string& uid = "u1") {
        Membership m;
        m.role = Role::guide;
        m.active = true;
        repo = std::make_unique<DogRepository>(rest, store.get(), m, uid, "ida@example.org");
    }

    // Adding the page to the layout makes the window its parent and owner. It is shown and given a
    // turn of the event loop so that layout and painting have real sizes to work with.
    HistoryScreen* open() {
        auto* s = new HistoryScreen(*repo);
        window.layout()->addWidget(s);
        window.show();
        QCoreApplication::processEvents();
        return s;
    }

    // The list's rows as it shows them, top to bottom.
    struct Row {
        // An empty heading means that the row is not the first of its day.
        QString heading, title, detail, by;
        QPoint centre;  // of the card, in the list's coordinates
    };
    static QAbstractItemView* list(HistoryScreen* s) { return s->findChild<QAbstractItemView*>(QStringLiteral("historyRows")); }
    // Lets pending events run, then copies what the model gives for each row, so the result goes
    // stale with the next change of the list. A missing or hidden list counts as no rows.
    static std::vector<Row> rows(HistoryScreen* s) {
        QCoreApplication::processEvents();
        std::vector<Row> out;
        QAbstractItemView* view = list(s);
        if (!view || view->isHidden()) return out;
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QModelIndex at = view->model()->index(i, 0);
            // The card's rectangle is moved by the row's top left corner to get the point that
            // tap() clicks. A card at y 30 and 61 high, in a row at y 400, spans 430 to 490 and
            // has its centre at 460.
            const QRect card = at.data(HistoryScreen::CardRole).toRect().translated(view->visualRect(at).topLeft());
            out.push_back({at.data(HistoryScreen::HeadingRole).toString(), at.data(HistoryScreen::TitleRole).toString(),
                           at.data(HistoryScreen::DetailRole).toString(), at.data(HistoryScreen::ByRole).toString(), card.center()});
        }
        return out;
    }
    // The days in list order, one entry for each row that carries a heading.
    static QStringList headings(HistoryScreen* s) {
        QStringList out;
        for (const Row& r : rows(s))
            if (!r.heading.isEmpty()) out << r.heading;
        return out;
    }
    // The visible button for more rows, or null when there is none, which the tests read as
    // nothing left to show. Ask again after a click rather than keep the pointer.
    static QPushButton* more(HistoryScreen* s) {
        QCoreApplication::processEvents();
        // processEvents() alone does not carry out deleteLater() here, so these deletions are sent
        // by hand; otherwise a discarded button could still be found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto* b : s->findChildren<QPushButton*>(QStringLiteral("historyMore")))
            if (!b->isHidden()) return b;
        return nullptr;
    }
    static QString titleOf(const Row& row) { return row.title; }
    // A click on the row's card, as a user makes it.
    static void tap(HistoryScreen* s, const Row& row) {
        // An item view takes mouse events through its viewport, so the click must go there and not
        // to the view itself.
        QTest::mouseClick(list(s)->viewport(), Qt::LeftButton, {}, row.centre);
        QCoreApplication::processEvents();
    }
    // The text of the notice on screen; a missing or hidden one gives an empty string.
    static QString toast() {
        QLabel* t = currentToast();
        return t && t->isVisible() ? t->text() : QString();
    }
    // A file that cannot be opened gives an empty string, so a non-empty result shows that
    // something was written.
    QString saved() {
        QFile f(savePath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Seven of these records become rows for member u1: t2, n1, c1, c2, t1, c9 and k1, from newest
    // to oldest. The dog "gone" is never saved, so c9 plays the record of a deleted dog.
    void seedSmall() {
        repo->save(std::string("d1"), j(R"({"name":"Aki","chip":"276000000000001","status":"Aktiv"})"));
        repo->save(std::string("d2"), j(R"({"name":"Balu","chip":"276000000000002","status":"Aktiv"})"));
        repo->put("care", "c1", j(R"({"type":"Tierarzt","dogId":"d1","date":"2026-03-04","time":"10:15","note":"Impfpass geprüft","byName":"Dr. Weiß"})"));
        repo->put("care", "c2", j(R"({"type":"Medikament","dogId":"d2","date":"2026-03-04","medName":"Antibiotika","dose":"1 Tabl.","recurrence":"daily"})"));
        repo->put("care", "c9", j(R"({"type":"Verletzung","dogId":"gone","date":"2026-03-03","note":"Pfote"})"));
        // The raw string needs its own delimiter x because the note ends in a bracket followed by
        // a quote, which would close a plain raw string. The note starts with an equals sign for
        // the export test, and doneBy holds an id that has to be turned into a name.
        repo->put("trainings", "t1", j(R"x({"date":"2026-03-03","time":"08:00","status":"durchgeführt","teamName":"Rot","distKm":24,
                                           "dogIds":["d1","d2"],"assignedNames":["Ida"],"note":"=SUMME(A1)","doneBy":"u_ole"})x"));
        repo->put("trainings", "t2", j(R"({"date":"2026-03-06","status":"geplant","kind":"Tour","dogIds":["d2"]})"));
        repo->put("tasks", "k1", j(R"({"title":"Krallen schneiden","dogId":"d1","due":"2026-03-02","assigneeName":"Ole"})"));
        repo->put("quicknotes", "n1", j(R"({"text":"Futter bestellen","by":"u1","byName":"Ida","at":"2026-03-05T07:00:00Z"})"));
        repo->put("quicknotes", "n2", j(R"({"text":"fremde Notiz","by":"u2","byName":"Ole","at":"2026-03-05T07:00:00Z"})"));
    }
};

}  // namespace

// With nothing stored the page shows its hint instead of rows, and offers no button for more.
TEST_F(HistoryScreenTest, EmptyKennelSaysSo) {
    auto* s = open();
    EXPECT_TRUE(rows(s).empty());
    auto* none = s->findChild<QLabel*>(QStringLiteral("historyEmpty"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), QStringLiteral("Noch keine Ereignisse."));
    EXPECT_EQ(more(s), nullptr);
}

TEST_F(HistoryScreenTest, HeadingsRowsAndOwnNotesOnly) {
    seedSmall();
    auto* s = open();
    // Five headings for seven rows, since 4 March and 3 March hold two events each and a day is
    // named once.
    EXPECT_EQ(headings(s), (QStringList{"06.03.2026", "05.03.2026", "04.03.2026", "03.03.2026", "02.03.2026"}));
    const auto r = rows(s);
    ASSERT_EQ(r.size(), 7u);  // the other member's note is left out
    EXPECT_EQ(titleOf(r[1]), QStringLiteral("09:30  Notiz"));  // stamped when stored
    // The row with a time stands above c2, which has none on the same day. The label goes through
    // tr() as on the page, so the check does not depend on the wording.
    EXPECT_EQ(titleOf(r[2]), QStringLiteral("10:15  Aki · ") + tr("care.tierarzt", "Tierarzt"));
    EXPECT_EQ(r[2].detail, QStringLiteral("Impfpass geprüft"));
    EXPECT_EQ(r[2].by, QStringLiteral("Dr. Weiß"));
    EXPECT_EQ(r[0].by, QString());
    // A deleted dog: empty name in front of the separator.
    EXPECT_EQ(titleOf(r[5]), QStringLiteral(" · ") + tr("care.verletzung", "Verletzung"));
    tests::saveScreenshot(&window, QStringLiteral("history_all"));

    s->setDog(std::string("d1"));
    EXPECT_EQ(s->findChild<SearchPickerField*>()->shownText(), QStringLiteral("Aki"));
    // Notes name no dog, so choosing one filters them out even though they are the member's own.
    for (const auto& e : s->events()) EXPECT_NE(e.type, "note");
    EXPECT_EQ(rows(s).size(), 3u);  // care, training, task
    s->setKind(std::string("run"));
    EXPECT_TRUE(s->findChild<QPushButton*>(QStringLiteral("kindChip_run"))->isChecked());
    EXPECT_FALSE(s->findChild<QPushButton*>(QStringLiteral("kindChip_all"))->isChecked());
    // Of Aki's three events only t1 is a training; t2 belongs to Balu.
    EXPECT_EQ(rows(s).size(), 1u);
    tests::saveScreenshot(&window, QStringLiteral("history_dog_kind"));
    // The chosen chip again clears the kind.
    s->findChild<QPushButton*>(QStringLiteral("kindChip_run"))->click();
    EXPECT_EQ(s->kind(), std::nullopt);
}

TEST_F(HistoryScreenTest, TapsOpenTargetsOrTheDog) {
    seedSmall();
    // Adds a planned training that is not a tour, which leads to a different page than t2 does.
    repo->put("trainings", "t3", j(R"({"date":"2026-03-01","status":"geplant","kind":"Training","dogIds":["d1"]})"));
    auto* s = open();
    struct Case {
        const char* titleEnd;
        const char* page;
    };
    // Titles are matched by their end because time and dog come before it. A null page means that
    // the tap must push nothing: c9 names a dog that no longer exists, and the note names none.
    const Case cases[] = {
        {"Rot · 24 km", "page_TrainingAnalysisScreen"},
        {"Tour (geplant)", "page_TourOverviewScreen"},
        {"Training (geplant)", "page_PlanViewScreen"},
        {"Tierarzt", "page_DogDetailScreen"},
        {"Verletzung", nullptr},
        {"Notiz", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleEnd);
        // The rows are read again for each case, so that the click uses the card's present
        // position.
        std::optional<Row> row;
        for (const auto& r : rows(s))
            if (titleOf(r).endsWith(QString::fromUtf8(c.titleEnd))) row = r;
        ASSERT_TRUE(row);
        const size_t before = pushed.size();
        tap(s, *row);
        if (!c.page) {
            EXPECT_EQ(pushed.size(), before);
            continue;
        }
        ASSERT_EQ(pushed.size(), before + 1);
        EXPECT_EQ(pushed.back()->objectName(), QString::fromUtf8(c.page));
    }
    // A task opens the task, also when it names a dog.
    for (const auto& r : rows(s))
        if (titleOf(r).endsWith(QStringLiteral("Krallen schneiden"))) tap(s, r);
    ASSERT_EQ(taskOpens.size(), 1u);
    EXPECT_EQ(taskOpens[0]["taskId"], "k1");
}

// The limit belongs to the page and not to the filter: once raised to 200 it stays there while the
// kind changes to one with few events and back.
TEST_F(HistoryScreenTest, PagingByHundredsKeepsTheLimitAcrossKinds) {
    repo->save(std::string("d1"), j(R"({"name":"Aki"})"));
    for (int i = 0; i < 250; ++i)
        repo->put("tasks", "k" + std::to_string(i), Doc{{"title", "Aufgabe " + std::to_string(i)}, {"dogId", "d1"}, {"due", "2026-01-01"}});
    for (int i = 0; i < 3; ++i)
        repo->put("messages", "m" + std::to_string(i), Doc{{"dogId", "d1"}, {"to", "all"}, {"fromName", "Ida"}, {"at", "2026-02-01T10:00:00Z"}});
    auto* s = open();
    EXPECT_EQ(rows(s).size(), 100u);
    ASSERT_TRUE(more(s));
    // 250 tasks and 3 messages make 253 events; 100 are shown, so 153 remain, and 53 after the
    // click.
    EXPECT_EQ(more(s)->text(), QStringLiteral("Mehr anzeigen (153)"));
    more(s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->limit(), 200);
    EXPECT_EQ(rows(s).size(), 200u);
    EXPECT_EQ(more(s)->text(), QStringLiteral("Mehr anzeigen (53)"));
    s->findChild<QPushButton*>(QStringLiteral("kindChip_msg"))->click();
    // The three messages are older or newer than nothing that matters here: the filter counts only
    // its own kind, so all fit under the limit and the button goes.
    EXPECT_EQ(rows(s).size(), 3u);
    EXPECT_EQ(more(s), nullptr);
    s->findChild<QPushButton*>(QStringLiteral("kindChip_all"))->click();
    EXPECT_EQ(s->limit(), 200);
    EXPECT_EQ(rows(s).size(), 200u);
}

TEST_F(HistoryScreenTest, ExportOfflineWritesTheDogsTrainingsAndReportsCancelAndFailure) {
    seedSmall();
    auto* s = open();
    s->setDog(std::string("d1"));
    s->setKind(std::string("task"));  // the kind does not limit the export
    tests::run(s->_exportCsv());
    EXPECT_EQ(toast(), QStringLiteral("CSV gespeichert"));
    ASSERT_EQ(saveArgs.size(), 1u);
    EXPECT_EQ(saveArgs[0]["suggestedName"], "vurizaz-log.csv");
    EXPECT_EQ(saveArgs[0]["filters"], engine::Value::array({"CSV (*.csv)"}));
    const QString csv = saved();
    // The file is read a second time as bytes because decoding with QString::fromUtf8 drops a
    // leading byte-order mark.
    QFile raw(savePath);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().startsWith("\xEF\xBB\xBF"));  // UTF-8 with its byte-order mark
    // Two parts also mean that the file does not end in a line break, which would give a third,
    // empty part.
    const QStringList lines = QString(csv).remove(QChar(0xFEFF)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);  // header and t1; t2 is not the dog's
    // Spreadsheets take a cell that begins with an equals sign as a formula; the apostrophe in
    // front keeps the note as text.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"'=SUMME(A1)\"")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";\"\"")));  // no member name offline

    // First a cancelled dialog, then a folder that does not exist. Both must end in the same
    // notice, with no file reported as saved.
    savePath.clear();
    tests::run(s->_exportCsv());
    EXPECT_EQ(toast(), QStringLiteral("CSV nicht gespeichert"));
    savePath = QStringLiteral("/no/such/folder/x.csv");
    tests::run(s->_exportCsv());
    EXPECT_EQ(toast(), QStringLiteral("CSV nicht gespeichert"));
}

TEST_F(HistoryScreenTest, ExportNamesTheMemberFromTheDirectoryWhenTheListIsRefused) {
    tests::LocalCloud cloud;
    auto rest = cloud.signedIn("ida@example.org");
    const std::string me = rest->uid();
    cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
    cloud.emu().seed("kennels/k1/members/" + me, Json{{"role", "guide"}, {"active", true}, {"name", "Ida"}});
    // The two sources give the same member different names, so the exported name tells which one
    // was used: "Ole Berg" can only come from the directory.
    cloud.emu().seed("kennels/k1/members/u_ole", Json{{"role", "guide"}, {"active", true}, {"name", "Ole Member"}});
    cloud.emu().seed("kennels/k1/directory/u_ole", Json{{"name", "Ole Berg"}});
    // This kennel keeps its member list from guides.
    cloud.emu().faults.deny.push_back({"guide", "members", "read"});
    // The repository gets the uid of the signed-in account, the same one the member record above
    // is stored under.
    makeRepo(rest.get(), me);
    seedSmall();
    repo->put("messages", "m1", j(R"({"dogId":"d1","to":"u_ole","fromName":"Ida","at":"2026-03-05T08:00:00Z"})"));
    auto* s = open();
    // The directory read on opening names the message's recipient.
    ASSERT_TRUE(tests::waitUntil([&] {
        for (const auto& r : rows(s))
            if (titleOf(r).endsWith(QStringLiteral("Ida → Ole Berg"))) return true;
        return false;
    }));
    // The export has to resolve t1's doneBy, u_ole, by itself, with the member list refused.
    tests::run(s->_exportCsv());
    EXPECT_EQ(toast(), QStringLiteral("CSV gespeichert"));
    EXPECT_TRUE(saved().contains(QStringLiteral(";\"Ole Berg\""))) << saved().toStdString();
}

// The member directory arriving builds again only the rows of messages that
// were stored without their recipient's name.
TEST_F(HistoryScreenTest, DirectoryArrivingRebuildsOnlyTheRowsThatNameFromIt) {
    tests::LocalCloud cloud;
    auto rest = cloud.signedIn("ida@example.org");
    const std::string me = rest->uid();
    cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
    cloud.emu().seed("kennels/k1/members/" + me, Json{{"role", "guide"}, {"active", true}, {"name", "Ida"}});
    cloud.emu().seed("kennels/k1/directory/u_ole", Json{{"name", "Ole Berg"}});
    makeRepo(rest.get(), me);
    seedSmall();
    repo->put("messages", "m1", j(R"({"dogId":"d1","to":"u_ole","fromName":"Ida","at":"2026-03-05T08:00:00Z"})"));
    // Of the three messages only m1 needs the directory: this one carries its recipient's name,
    // and m3 goes to everyone.
    repo->put("messages", "m2", j(R"({"dogId":"d2","to":"u_ole","toName":"Ole B.","fromName":"Ida","at":"2026-03-05T08:10:00Z"})"));
    repo->put("messages", "m3", j(R"({"dogId":"d2","to":"all","fromName":"Ida","at":"2026-03-05T08:20:00Z"})"));
    auto* s = new HistoryScreen(*repo);
    window.layout()->addWidget(s);
    window.show();
    // Every row made first, and the layout settled (on a loaded machine it
    // takes more than one turn); the directory may come meanwhile, so whether
    // it came is read at the same instant as the count, without a turn of the loop.
    for (int still = 0, last = -1; still < 3;) {
        rows(s);
        // Ends after three passes in a row without a new row laid out. Counts of 10, 12, 12, 12,
        // 12 give still = 0, 0, 1, 2, 3; starting last at -1 keeps the first pass from counting as
        // unchanged.
        still = s->rowsBuilt() == last ? still + 1 : 0;
        last = s->rowsBuilt();
    }
    // Reads the model directly instead of through rows(), which would run the event loop and could
    // let the directory arrive between this check and the count.
    auto nameShown = [&] {
        QAbstractItemView* view = list(s);
        for (int i = 0; i < view->model()->rowCount(); ++i)
            if (view->model()->index(i, 0).data(HistoryScreen::TitleRole).toString().endsWith(QStringLiteral("Ida → Ole Berg"))) return true;
        return false;
    };
    const bool early = nameShown();
    const int built = s->rowsBuilt();
    ASSERT_TRUE(tests::waitUntil([&] {
        rows(s);
        return nameShown();
    }));
    // If the name was there already, its row is part of the count and nothing more may be built.
    // Otherwise exactly one row, m1's, is added.
    EXPECT_EQ(s->rowsBuilt(), early ? built : built + 1);
}

TEST_F(HistoryScreenTest, ClosedPageShowsNoNotice) {
    seedSmall();
    auto* s = open();
    // A QPointer turns null when its object is deleted, which confirms below that the page is
    // really gone.
    QPointer<HistoryScreen> guard(s);
    auto task = s->_exportCsv();  // the fake dialog answers on the event loop
    // The page is deleted while its export is still waiting for the dialog. The rest of the
    // coroutine then runs without it: the file must still be written, but no notice may appear.
    delete s;
    tests::run(std::move(task));
    EXPECT_FALSE(guard);
    EXPECT_EQ(toast(), QString());
    EXPECT_FALSE(saved().isEmpty());
}

// A long history: the page takes in only the events of its first hundred,
// yet counts all of them, pages and scrolls down to the oldest, finds old
// events by kind and dog, and shows a change to an event it had not taken in
// yet at its place.
TEST_F(HistoryScreenTest, LongHistoryTakesInOnlyWhatItShowsAndReachesTheOldest) {
    repo->save(std::string("d1"), j(R"({"name":"Aki"})"));
    repo->save(std::string("d2"), j(R"({"name":"Balu"})"));
    const QDate today(2026, 3, 5);
    const int days = 1200;
    // One event a day going back from yesterday: c0 falls on 4 March 2026 and c1199 on 21 November
    // 2022. The records added below are older than all of these.
    for (int i = 0; i < days; ++i)
        repo->put("care", "c" + std::to_string(i), Doc{{"type", "Tierarzt"}, {"dogId", "d1"}, {"date", isoDay(today.addDays(-1 - i))}, {"note", "Kontrolle " + std::to_string(i)}});
    repo->put("care", "oldest", j(R"({"type":"Impfung","dogId":"d1","date":"2021-01-01","note":"Ältester Eintrag"})"));
    // Old events of a rare kind and of another dog, far below the first page.
    repo->put("contacts", "hc", j(R"({"name":"Dr. Vet","log":[{"dogId":"d1","date":"2021-06-01","type":"Anruf"},{"date":"2021-06-02","type":"Mail"}]})"));
    repo->put("tasks", "k2", j(R"({"dogId":"d2","title":"Impfpass holen","due":"2022-02-02"})"));
    repo->flushChanges();
    // 1200 check-ups, the oldest entry, two contact log entries and one task: 1204 events.
    const std::size_t total = days + 1 + 2 + 1;

    auto* s = open();
    EXPECT_EQ(rows(s).size(), 100u);
    ASSERT_TRUE(more(s));
    EXPECT_EQ(more(s)->text(), QStringLiteral("Mehr anzeigen (%1)").arg(total - 100));
    // The button knows the full number, 1104 more, although fewer than 401 events have been taken
    // in.
    EXPECT_LT(s->eventsTakenIn(), total / 3);

    // Changes to events not taken in yet: one moves to the top, one is changed in place, one goes.
    repo->patch("care", "c900", Doc{{"date", isoDay(today)}, {"note", "Nach oben"}});
    repo->patch("care", "c1100", Doc{{"note", "Geändert"}});
    repo->removeDoc("care", "c1000");
    repo->flushChanges();
    // The moved event heads the list and pushes the others down by one, while the page still shows
    // 100 rows.
    auto r = rows(s);
    ASSERT_EQ(r.size(), 100u);
    EXPECT_EQ(r[0].heading, QStringLiteral("05.03.2026"));
    EXPECT_EQ(r[0].detail, QStringLiteral("Nach oben"));
    EXPECT_EQ(r[1].detail, QStringLiteral("Kontrolle 0"));
    // Moving and changing leave the number as it was; only the removal lowers it, from 1204 to
    // 1203, so 1103 remain.
    EXPECT_EQ(more(s)->text(), QStringLiteral("Mehr anzeigen (%1)").arg(total - 1 - 100));

    // Down to the oldest: every press a hundred more, then the list scrolled to its end.
    int presses = 0;
    // The cap of 20 keeps a button that never goes away from looping for ever.
    while (more(s) && presses < 20) {
        more(s)->click();
        ++presses;
    }
    // Eleven presses raise the limit to 1200, still short of 1203 events; the twelfth makes it
    // 1300 and the button goes.
    EXPECT_EQ(presses, 12);
    EXPECT_EQ(s->eventsTakenIn(), total - 1);
    r = rows(s);
    ASSERT_EQ(r.size(), total - 1);
    auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("historyScroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Rows far from the view have only an estimated height, so positions can shift once the foot
    // is laid out. The rows are read again after scrolling to get the right centre.
    r = rows(s);
    EXPECT_EQ(r.back().heading, QStringLiteral("01.01.2021"));
    EXPECT_EQ(r.back().detail, QStringLiteral("Ältester Eintrag"));
    // In view at the foot of the page.
    const QPoint shown = list(s)->viewport()->mapTo(scroll->viewport(), r.back().centre);
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y();
    tests::saveScreenshot(&window, QStringLiteral("history_oldest"));
    // Each event once, newest first; the changed ones where their days put them.
    QStringList details;
    for (const Row& row : r) details << row.detail;
    EXPECT_EQ(details.count(QStringLiteral("Nach oben")), 1);
    EXPECT_EQ(details.count(QStringLiteral("Kontrolle 900")), 0);
    EXPECT_EQ(details.count(QStringLiteral("Kontrolle 1000")), 0);
    // c1100 kept its date and so its place between c1099 and c1101; only its note is new.
    EXPECT_EQ(details.indexOf(QStringLiteral("Geändert")), details.indexOf(QStringLiteral("Kontrolle 1099")) + 1);
    EXPECT_EQ(details.indexOf(QStringLiteral("Kontrolle 1101")), details.indexOf(QStringLiteral("Geändert")) + 1);

    // The filters find old events on a page that has taken in only its first hundred.
    window.layout()->removeWidget(s);
    delete s;
    s = open();
    // The new page starts again at 100 rows. Without this check the filters below could pass
    // merely because everything had already been taken in.
    ASSERT_LT(s->eventsTakenIn(), total / 3);
    s->findChild<QPushButton*>(QStringLiteral("kindChip_contact"))->click();
    r = rows(s);
    // Both log entries of the contact count, also the one without a dog, and the later day comes
    // first.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].heading, QStringLiteral("02.06.2021"));
    EXPECT_EQ(r[1].title, QStringLiteral("Aki · Dr. Vet – Anruf"));
    EXPECT_EQ(more(s), nullptr);
    s->findChild<QPushButton*>(QStringLiteral("kindChip_Impfung"))->click();
    r = rows(s);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].detail, QStringLiteral("Ältester Eintrag"));
    s->findChild<QPushButton*>(QStringLiteral("kindChip_all"))->click();
    s->setDog(std::string("d2"));
    r = rows(s);
    // The check-ups are all Aki's, so the task from 2022 is the one event left for Balu.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].heading, QStringLiteral("02.02.2022"));
}

// Found in a real window: with the app in Czech the chips were Czech but the rows
// said "Auffälligkeit", "Medikament gegeben", "(geplant)", "Kennelteam"… The page,
// switched from German to Czech while open, shows no German label; the member's
// own words stay as written.
TEST_F(HistoryScreenTest, ARowInAnotherLanguageShowsNoGermanLabel) {
    AppSettings::instance().setSettingsDir(dir + QStringLiteral("/settings"));
    AppSettings::instance().setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    AppSettings::instance().load();
    AppSettings::instance().setLang("de");
    seedSmall();
    // Together with the small set these records bring up the labels the page itself supplies:
    // repeats, a resolved observation, a dose given, planned trainings, a message to everyone and
    // a kind of contact.
    repo->put("care", "c3", j(R"({"type":"Impfung","dogId":"d1","date":"2026-03-02","recurrence":"monthly","dose":"1 ml"})"));
    repo->put("observations", "o1", j(R"({"dogId":"d1","text":"hinkt vorne links","resolved":true,"at":"2026-03-04T08:00:00Z"})"));
    repo->put("medLog", "g1", j(R"({"dogId":"d2","careId":"c2","date":"2026-03-04","at":"2026-03-04T09:00:00Z","givenByName":"Ida"})"));
    repo->put("trainings", "t3", j(R"({"date":"2026-03-06","status":"geplant","kind":"Training","dogIds":["d1"]})"));
    repo->put("messages", "m1", j(R"({"dogId":"d1","to":"all","fromName":"Ida","text":"Bitte Pfote ansehen","at":"2026-03-05T08:00:00Z"})"));
    repo->put("contacts", "hc", j(R"({"name":"Dr. Vet","log":[{"dogId":"d1","date":"2026-03-01","type":"Sonstige"}]})"));
    auto* s = open();
    // Gathers titles, details and chip labels. They are joined with line breaks so that no
    // searched word can arise across the border of two texts.
    auto shown = [&] {
        QStringList out;
        for (const Row& r : rows(s)) out << r.title << r.detail;
        for (auto* b : s->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QStringLiteral("kindChip_"))) out << b->text();
        return out.join(u'\n');
    };
    // Shows that a German label was there to begin with; without it, finding none later would
    // prove nothing.
    EXPECT_TRUE(shown().contains(QStringLiteral("(geplant)")));  // German first: the same page changes language

    AppSettings::instance().setLang("cs");
    Changes everything;  // as the shell tells the pages after a change of settings
    everything.all = true;
    emit repo->changes(everything);
    QCoreApplication::processEvents();
    const QString text = shown();
    tests::saveScreenshot(&window, QStringLiteral("history_cs"));
    const char* german[] = {"Auffälligkeit", "gelöst", "Medikament", "Dosierung", "geplant", "Kennelteam", "Notiz",
                            "Training", "Tour", "Tierarzt", "Impfung", "Verletzung", "Monatlich", "Täglich", "Sonstige",
                            "Alle Arten", "Aufgabe", "Nachricht"};
    // The search matches parts of words in the members' texts too, so seeded notes and names must
    // not contain any of these words.
    for (const char* word : german) EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << word << "\n" << text.toStdString();
    for (const char* own : {"hinkt vorne links", "Bitte Pfote ansehen", "Krallen schneiden", "Futter bestellen", "1 Tabl."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(own))) << own;
    // Checks for the Czech wording itself, because a label that was simply left out would also
    // pass the search for German words.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Pozorování (vyřešeno)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Ida → Tým stanice"))) << text.toStdString();
    // The fixture's destructor leaves the settings alone, so the language and the folders set here
    // are put back by the test.
    AppSettings::instance().resetForTests();
    AppSettings::instance().setAssetsDir({});
}
