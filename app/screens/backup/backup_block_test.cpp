/*
 * Drives the backup block and the overdue warning through their widgets, found by object name, and
 * checks the German texts, the stored backups and the queue of pending operations. The fixture
 * keeps a local store in a temporary folder and sets the clock, kennel id, backups folder and
 * messenger, which are global, then puts them back when it is destroyed. A test opens a repository
 * for a role, builds the widget on top of it, clicks, and polls wherever a dialog or file chooser
 * has to answer first. The widgets reach the repository through a callback, so they get the one
 * the fixture holds at the moment of the call.
 */
#include "screens/backup/backup_block.h"
#include "screens/backup/backup_warning.h"

#include "backup/backup.h"
#include "backup/backup_store.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using zelvori::backup::setBackupsDir;

namespace {

using zelvori::tests::j;

// Ages, card titles and file names are worked out from this moment: it appears as 07.03.2025 09:30
// in a title and as 2025-03-07_09-30 in a file name, so moving it changes the expected strings.
const QDateTime kNow(QDate(2025, 3, 7), QTime(9, 30));

// The open dialog named `name` (any name when empty) over `context`'s window.
ZelvDialog* openDialog(QWidget* context, const char* name) {
    // Polls, because a dialog may open only after the click has returned. When the wait runs out
    // the result is null, so callers assert on it before use.
    ZelvDialog* found = nullptr;
    tests::waitUntil([&] {
        found = nullptr;
        // The search starts at the window, since a dialog need not be a child of the block. Hidden
        // ones are skipped, as a closed dialog can linger until it is deleted. With several
        // matches the last one found wins.
        for (auto* d : context->window()->findChildren<ZelvDialog*>())
            if (d->isVisible() && (!*name || d->objectName() == QLatin1String(name))) found = d;
        return found != nullptr;
    });
    return found;
}

// Widgets of a fresh card are shown by the event loop.
void click(QWidget* w) {
    // A failed ASSERT leaves only this helper: the missing or hidden widget is reported, but the
    // calling test carries on.
    ASSERT_TRUE(w);
    ASSERT_TRUE(tests::waitUntil([w] { return w->isVisible(); }));
    // The event is delivered synchronously, so work that needs no waiting is done when this
    // returns. The tests that create a backup rely on that and read the status straight after the
    // click.
    QTest::mouseClick(w, Qt::LeftButton);
}

QString text(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(QString::fromUtf8(name));
    // A missing label gives a marker such as <missing lockLine>, so a comparison fails with the
    // name in its message instead of crashing on null.
    return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
}

// The order of the members matters. dir comes first because local is opened in it, repo is given a
// bare pointer to local and so must be destroyed before it, and window goes before repo because
// the blocks inside it read repo through their callback.
struct BackupScreen : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("backup_block"));
    std::unique_ptr<LocalStore> local = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    tests::FakeMessenger messenger;
    QWidget window;
    // Owned by window, as are the widgets added to it later, so nothing here is deleted by hand.
    QVBoxLayout* layout = new QVBoxLayout(&window);

    BackupScreen() {
        // The settings outlive a single test, and one test below switches the language and the
        // assets folder, so they are reset before anything builds a text.
        AppSettings::instance().resetForTests();
        setBackupsDir(dir + "/backups");
        setKennelId("k1");
        setPlatformMessenger(&messenger);
        pinNow(kNow);
        window.resize(640, 900);
    }
    // The body runs before the members are destroyed, so the global pointer to messenger is
    // cleared while messenger still exists. The folder, the kennel id and the pinned time would
    // otherwise carry over into the next test.
    ~BackupScreen() override {
        setPlatformMessenger(nullptr);
        setBackupsDir({});
        resetKennelId();
        pinNow(std::nullopt);
    }

    // Replaces the repository with one for a member of the given role, on the same local store. A
    // second call destroys the former repository, so a reference returned earlier must not be used
    // after it.
    DogRepository& open(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Anna";
        repo = std::make_unique<DogRepository>(nullptr, local.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
        return *repo;
    }

    // Call open() first, or the callback returns null. The block belongs to window once it is in
    // the layout, so the returned pointer holds until the fixture goes. Showing the window here is
    // what makes isVisible() meaningful in the tests.
    BackupBlock* block() {
        auto* b = new BackupBlock(RepoSource([this] { return repo.get(); }));
        layout->addWidget(b);
        layout->addStretch(1);
        window.show();
        return b;
    }

    // Looks the cards up afresh on each call, so callers need not hold on to a card that the block
    // may have replaced since. An index past the end gives null.
    QWidget* card(BackupBlock* b, int index) {
        const auto cards = b->findChildren<QWidget*>(QStringLiteral("backupCard"));
        return index < static_cast<int>(cards.size()) ? cards[index] : nullptr;
    }

    // Sets what the file chooser will return; an empty path becomes null, which is how a cancelled
    // chooser answers. The path is captured by value because the lambda runs long after this call.
    void answerOpen(const QString& path) {
        messenger.answer(engine::kFileSelectorChannel, "openFile", [path](const engine::Value&) {
            return path.isEmpty() ? engine::Value(nullptr) : engine::Value(path.toStdString());
        });
    }
    // The QFile destructor closes the file on return, so the content can be read at once. Some
    // tests also use this to put a plain file where a folder is needed.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

}  // namespace

TEST_F(BackupScreen, GuideSeesOnlyTheLockLine) {
    open(Role::guide).save(std::nullopt, j(R"({"name":"Aki"})"));
    auto* b = block();
    EXPECT_TRUE(b->findChild<QLabel*>(QStringLiteral("lockLine"))->isVisible());
    EXPECT_EQ(text(b, "lockLine"), QStringLiteral("🔒 Nur Admin und Kennel Manager dürfen Backups erstellen und wiederherstellen."));
    // The button exists for a guide too and is merely hidden, so visibility is checked rather than
    // a missing child.
    EXPECT_FALSE(b->findChild<QPushButton*>(QStringLiteral("createButton"))->isVisible());
    tests::saveScreenshot(&window, QStringLiteral("backup_block_guide"));
}

TEST_F(BackupScreen, LastExportAgeAndColour) {
    open(Role::admin);
    const ZelvColors& c = ZelvColors::of(nullptr);
    struct Case { const char* what; std::optional<QDateTime> last; QString shown; QColor colour; };
    // The limit is inclusive: 14 days still gets the accent colour, 15 days the warning colour.
    // Two hours before 09:30 is the same date and reads "heute".
    const Case cases[] = {
        {"never", std::nullopt, QStringLiteral("noch nie"), c.warn},
        {"two hours ago", kNow.addSecs(-7200), QStringLiteral("heute"), c.accent},
        {"3 days ago", kNow.addDays(-3), QStringLiteral("3 Tage her"), c.accent},
        {"14 days ago", kNow.addDays(-14), QStringLiteral("14 Tage her"), c.accent},
        {"15 days ago", kNow.addDays(-15), QStringLiteral("15 Tage her"), c.warn},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        // markFileSaved leaves its time in this file. Deleting it makes every case start as never
        // exported, whatever ran before it.
        QFile::remove(dir + "/backups/last_file.json");
        if (cs.last) backup::openBackupStore().markFileSaved(*cs.last);
        // A new block for each case, because the label is filled while the block is built. Text
        // and style sheet can be read without showing it.
        BackupBlock b(RepoSource([this] { return repo.get(); }));
        auto* value = b.findChild<QLabel*>(QStringLiteral("lastFileValue"));
        EXPECT_EQ(value->text(), cs.shown);
        EXPECT_TRUE(value->styleSheet().contains(cs.colour.name())) << value->styleSheet().toStdString();
    }
}

TEST_F(BackupScreen, SizeAndCountsTexts) {
    EXPECT_EQ(backupSizeText(1), QStringLiteral("1 KB"));
    EXPECT_EQ(backupSizeText(1024), QStringLiteral("1 KB"));
    // One byte over a full kilobyte starts the next: 1024 bytes give 1 KB, 1025 give 2 KB.
    EXPECT_EQ(backupSizeText(1025), QStringLiteral("2 KB"));
    // The document has no "tasks" key, yet the line ends with 0 Aufgaben: a missing count is
    // printed as zero. The order of the line is fixed and does not follow the keys.
    EXPECT_EQ(backupCountsLine(j(R"({"dogs":3,"care":5,"trainings":2})")),
              QStringLiteral("3 Hunde · 2 Trainings · 5 Gesundheit · 0 Aufgaben"));

    // In the shipped tables: nouns after a number in lower case, the size in the language's unit,
    // the stamp in the language's day form.
    auto& settings = AppSettings::instance();
    settings.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    settings.load();
    struct Case { const char* lang; const char* counts; const char* size; };
    // The counts need different plural forms: Czech has "psů" for 11, "tréninky" for 2 and "úkol"
    // for 1, and French has the singular "tâche" for 1. The German line used by the other tests
    // does not bend its nouns and prints "1 Hunde".
    const Case cases[] = {
        {"fr", "11 chiens · 2 entraînements · 5 santé · 1 tâche", "24 Ko"},
        {"cs", "11 psů · 2 tréninky · 5 zdraví · 1 úkol", "24 kB"},
        {"en", "11 dogs · 2 trainings · 5 health · 1 task", "24 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        settings.setLang(c.lang);
        EXPECT_EQ(backupCountsLine(j(R"({"dogs":11,"care":5,"trainings":2,"tasks":1})")), QString::fromUtf8(c.counts));
        EXPECT_EQ(backupSizeText(24 * 1024), QString::fromUtf8(c.size));
    }
    settings.setLang("de");
    settings.setAssetsDir({});
}

TEST_F(BackupScreen, CreateListsCardAndRemoveAsksFirst) {
    auto& r = open(Role::kennelmanager);
    r.save(std::nullopt, j(R"({"name":"Aki"})"));
    r.add("tasks", j(R"({"title":"Füttern"})"));
    auto* b = block();
    EXPECT_TRUE(b->findChild<QLabel*>(QStringLiteral("noneLabel"))->isVisible());
    auto* field = b->findChild<QLineEdit*>(QStringLiteral("labelField"));
    // The spaces at both ends must be gone from the stored label, and the field is emptied once
    // the backup is saved.
    QTest::keyClicks(field, QStringLiteral("  Vor dem Rennen "));
    click(b->findChild<QPushButton*>(QStringLiteral("createButton")));

    EXPECT_EQ(b->status(), QStringLiteral("Backup gespeichert."));
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_EQ(b->backups().size(), 1u);
    EXPECT_EQ(b->backups()[0].label, "Vor dem Rennen");
    QWidget* c = card(b, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(text(c, "cardTitle"), QStringLiteral("💾 07.03.2025 09:30  ·  manuell · 1 KB"));
    EXPECT_EQ(text(c, "cardLabel"), QStringLiteral("Vor dem Rennen"));
    EXPECT_EQ(text(c, "cardCounts"), QStringLiteral("1 Hunde · 0 Trainings · 0 Gesundheit · 1 Aufgaben"));
    EXPECT_FALSE(b->findChild<QLabel*>(QStringLiteral("noneLabel"))->isVisible());
    ASSERT_TRUE(tests::waitUntil([&] { return c->isVisible(); }));
    tests::saveScreenshot(&window, QStringLiteral("backup_block_with_card"));

    click(c->findChild<QPushButton*>(QStringLiteral("removeButton")));
    // An empty name accepts any visible dialog, so no other one may be open at this point.
    ZelvDialog* ask = openDialog(b, "");
    ASSERT_TRUE(ask);
    click(ask->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    tests::waitUntil([&] { return !ask || !ask->isVisible(); });
    // Read through a newly opened store, so this checks what is kept in the folder and not just
    // the block's own list.
    EXPECT_EQ(backup::openBackupStore().list().size(), 1u);

    click(card(b, 0)->findChild<QPushButton*>(QStringLiteral("removeButton")));
    ask = openDialog(b, "");
    ASSERT_TRUE(ask);
    click(ask->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    // The removal goes on only after the dialog has answered, so the block's list is polled; the
    // folder is checked separately afterwards.
    ASSERT_TRUE(tests::waitUntil([&] { return b->backups().empty(); }));
    EXPECT_TRUE(backup::openBackupStore().list().empty());
}

TEST_F(BackupScreen, CreateFailureShowsNoStorage) {
    open(Role::admin).save(std::nullopt, j(R"({"name":"Aki"})"));
    // A plain file sits where the parent of the backups folder would be, so that folder cannot be
    // created. Unlike a read-only folder, this fails whatever rights the tests run with.
    writeFile("blocked", "a file where the folder belongs");
    setBackupsDir(dir + "/blocked/backups");
    auto* b = block();
    click(b->findChild<QPushButton*>(QStringLiteral("createButton")));
    EXPECT_EQ(b->status(), QStringLiteral("Speichern auf diesem Gerät nicht möglich."));
    // The button must be usable again after a failure, so the error path has to end the busy state
    // as well.
    EXPECT_TRUE(b->findChild<QPushButton*>(QStringLiteral("createButton"))->isEnabled());
}

TEST_F(BackupScreen, DownloadRecordsTheExportButAddsNoBackup) {
    open(Role::admin).save(std::nullopt, j(R"({"name":"Aki"})"));
    const QString target = dir + "/export.json";
    // The chooser only supplies a path. The block writes the file itself, which is why the test
    // can read it back from target.
    messenger.answer(engine::kFileSelectorChannel, "saveFile", [&](const engine::Value&) { return engine::Value(target.toStdString()); });
    auto* b = block();
    QTest::keyClicks(b->findChild<QLineEdit*>(QStringLiteral("labelField")), QStringLiteral("Export"));
    click(b->findChild<QPushButton*>(QStringLiteral("downloadButton")));
    ASSERT_TRUE(tests::waitUntil([&] { return !b->status().isEmpty(); }));
    EXPECT_EQ(b->status(), QStringLiteral("Backup-Datei gespeichert."));
    // The name carries the pinned time with a dash between hour and minute, as a colon is not
    // allowed in Windows file names.
    EXPECT_EQ(messenger.calls.back().args["suggestedName"], "zelvori-backup-2025-03-07_09-30.json");
    EXPECT_EQ(text(b, "lastFileValue"), QStringLiteral("heute"));
    // An export keeps the typed label, unlike creating a backup, which empties the field.
    EXPECT_EQ(b->findChild<QLineEdit*>(QStringLiteral("labelField"))->text(), QStringLiteral("Export"));
    EXPECT_TRUE(b->backups().empty());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto saved = backup::readBackup(f.readAll().toStdString());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->head["label"], "Export");
    EXPECT_EQ(backup::validateBackup(*saved), std::nullopt);

    // A stored backup is exported under its own time.
    pinNow(kNow.addDays(20));
    // The export above left its time here. With the clock now 20 days later the label would show
    // that age instead of "noch nie".
    QFile::remove(dir + "/backups/last_file.json");
    // This backup is dated 05.03.2025 09:30 while the clock stands at 27.03.2025 09:30. The
    // suggested file name must show the first, and the last-export label must count from the
    // second.
    backup::openBackupStore().save(backup::makeBackup(*repo, "auto", {}, kNow.addDays(-2)));
    auto* b2 = new BackupBlock(RepoSource([this] { return repo.get(); }));
    layout->addWidget(b2);
    EXPECT_EQ(text(b2, "lastFileValue"), QStringLiteral("noch nie"));
    click(card(b2, 0)->findChild<QPushButton*>(QStringLiteral("fileButton")));
    // Exporting a stored backup leaves the status line empty, so the wait watches the last-export
    // label instead.
    ASSERT_TRUE(tests::waitUntil([&] { return text(b2, "lastFileValue") == QStringLiteral("heute"); }));
    EXPECT_EQ(messenger.calls.back().args["suggestedName"], "zelvori-backup-2025-03-05_09-30.json");
    EXPECT_TRUE(b2->status().isEmpty());
}

TEST_F(BackupScreen, IdenticalBackupHasNothingToRestore) {
    auto& r = open(Role::admin);
    r.save(std::nullopt, j(R"({"name":"Aki"})"));
    auto* b = block();
    click(b->findChild<QPushButton*>(QStringLiteral("createButton")));
    const auto ops = local->pending().size();
    click(card(b, 0)->findChild<QPushButton*>(QStringLiteral("restoreButton")));
    ZelvDialog* d = openDialog(b, "restoreDialog");
    ASSERT_TRUE(d);
    const QString shown = text(d, "dialogText");
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Backup vom 07.03.2025 09:30\n1 Hunde · 0 Trainings · 0 Gesundheit · 0 Aufgaben\n\n"))) << shown.toStdString();
    // Aki is the single document and equals its copy in the backup, hence 0 to change, 1 identical
    // and 0 log entries.
    EXPECT_TRUE(shown.contains(QStringLiteral("0 Dokumente werden ergänzt oder zurückgesetzt, 1 sind bereits identisch, 0 Protokolleinträge bleiben unverändert.\n"
                                              "Es wird nichts gelöscht. Vorher wird eine Sicherheitskopie auf diesem Gerät angelegt.")));
    // With nothing to write the restore cannot be confirmed, so the test leaves through cancel and
    // then checks that neither the queue nor the backup list has grown.
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("confirmButton"))->isEnabled());
    tests::saveScreenshot(d, QStringLiteral("backup_restore_identical"));
    click(d->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    tests::waitUntil([&] { return !d || !d->isVisible(); });
    EXPECT_EQ(local->pending().size(), ops);
    EXPECT_EQ(b->backups().size(), 1u);  // no safety copy
}

TEST_F(BackupScreen, RestoreBringsBackDogAndTaskKeepsNewerCareEntryDeletesNothing) {
    auto& r = open(Role::admin);
    const std::string dog = r.save(std::nullopt, j(R"({"name":"Aki","weight":21.5})"));
    const std::string care = r.add("care", j(R"({"dogId":")" + dog + R"(","type":"Tierarzt","note":"Impfung"})"));
    const std::string task = r.add("tasks", j(R"({"title":"Füttern","done":false})"));
    auto* b = block();
    click(b->findChild<QPushButton*>(QStringLiteral("createButton")));
    ASSERT_EQ(b->backups().size(), 1u);

    // From here the data moves away from the backup: the dog goes from 21.5 to 23.0 and the task
    // to done, which the restore must undo. The edited care note and the task added later must
    // survive it.
    Doc changedDog = r.dogs().at(dog);
    changedDog["weight"] = 23.0;
    r.save(dog, changedDog);
    r.patch("care", care, j(R"({"note":"Impfung und Wurmkur"})"));
    r.patch("tasks", task, j(R"({"done":true})"));
    const std::string later = r.add("tasks", j(R"({"title":"Neu"})"));
    std::map<std::string, std::size_t> sizes;
    // Each document in the backup still exists, so the restore may neither add nor delete one and
    // these sizes must come out the same.
    for (const auto& [name, docs] : r.allData()) sizes[name] = docs->size();
    const auto before = local->pending().size();

    click(card(b, 0)->findChild<QPushButton*>(QStringLiteral("restoreButton")));
    ZelvDialog* d = openDialog(b, "restoreDialog");
    ASSERT_TRUE(d);
    // The dog and the task differ, which makes 2. The care entry counts as a log entry and is left
    // alone although its note has changed. The later task is not in the backup and is not counted.
    EXPECT_TRUE(text(d, "dialogText").contains(QStringLiteral("2 Dokumente werden ergänzt oder zurückgesetzt, 0 sind bereits identisch, "
                                                              "1 Protokolleinträge bleiben unverändert.")))
        << text(d, "dialogText").toStdString();
    tests::saveScreenshot(d, QStringLiteral("backup_restore_dialog"));
    click(d->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    // Waits for this word and not for any text, because the status already holds "Backup
    // gespeichert." from the create step.
    ASSERT_TRUE(tests::waitUntil([&] { return b->status().contains(QStringLiteral("wiederhergestellt")); }));

    EXPECT_EQ(b->status(), QStringLiteral("2 Dokumente wiederhergestellt, werden synchronisiert."));
    EXPECT_EQ(r.dogs().at(dog)["weight"], 21.5);
    EXPECT_EQ(r.collection("tasks").at(task)["done"], false);
    EXPECT_EQ(str(r.collection("care").at(care), "note"), "Impfung und Wurmkur");
    EXPECT_TRUE(r.collection("tasks").count(later));
    // sizes[name] gives 0 for a collection that was not there before, so a new one with documents
    // in it would fail here too.
    for (const auto& [name, docs] : r.allData()) EXPECT_EQ(docs->size(), sizes[name]) << name;
    // Store agrees with memory.
    EXPECT_EQ(local->all("dogs").at(dog)["weight"], 21.5);

    // Between the admin's restore record, made and removed again.
    const auto ops = local->pending();
    // The old queue length is the index of the first operation added by the restore. The four are,
    // in this order: restore record set, dog set, task set, restore record deleted. The record has
    // to enclose the document writes.
    ASSERT_EQ(ops.size(), before + 4);
    EXPECT_EQ(ops[before].coll + "/" + ops[before].id + " " + ops[before].op, "restores/" + r.uid() + " set");
    EXPECT_EQ(ops[before + 1].coll + "/" + ops[before + 1].id, "dogs/" + dog);
    EXPECT_EQ(ops[before + 2].coll + "/" + ops[before + 2].id, "tasks/" + task);
    EXPECT_EQ(ops[before + 1].op, "set");
    EXPECT_EQ(ops[before + 3].coll + "/" + ops[before + 3].id + " " + ops[before + 3].op, "restores/" + r.uid() + " delete");
    EXPECT_FALSE(local->all("restores").count(r.uid()));

    // A safety copy of the state before the restore was kept.
    ASSERT_EQ(b->backups().size(), 2u);
    // Looked up by kind and not by position, since under the pinned clock both backups carry the
    // same time.
    const auto safety = std::find_if(b->backups().begin(), b->backups().end(), [](const auto& m) { return m.kind == "safety"; });
    ASSERT_NE(safety, b->backups().end());
    const Doc copy = Doc::parse(backup::openBackupStore().read(safety->id));
    // The weight is 23.0, not the restored 21.5, so the copy was taken before the first document
    // was written.
    EXPECT_EQ(copy["data"]["dogs"][dog]["weight"], 23.0);
    tests::saveScreenshot(&window, QStringLiteral("backup_block_after_restore"));
}

TEST_F(BackupScreen, UnwritableFolderStopsRestoreBeforeAnyWrite) {
    auto& r = open(Role::admin);
    const std::string dog = r.save(std::nullopt, j(R"({"name":"Aki","weight":21})"));
    backup::Backup backupDoc = backup::makeBackup(r, "manual", {}, kNow);
    // documentsOf gives access to the backup's own data, so this edits the copy and not the
    // repository. The heavier dog and the extra task make the file differ; without a difference
    // the confirm button would stay disabled.
    backup::documentsOf(backupDoc.data, "dogs")[dog]["weight"] = 30;
    backup::documentsOf(backupDoc.data, "tasks") = DocMap{{"t9", j(R"({"title":"Alt"})")}};
    answerOpen(writeFile("old.json", QByteArray::fromStdString(backup::backupText(backupDoc))));
    writeFile("blocked", "x");
    // old.json lies directly in dir and can still be read, so choosing the file works and it is
    // the safety copy that fails.
    setBackupsDir(dir + "/blocked/backups");
    const auto before = local->pending().size();

    auto* b = block();
    click(b->findChild<QPushButton*>(QStringLiteral("restoreFileButton")));
    ZelvDialog* d = openDialog(b, "restoreDialog");
    ASSERT_TRUE(d);
    click(d->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    ASSERT_TRUE(tests::waitUntil([&] { return !b->status().isEmpty(); }));
    EXPECT_EQ(b->status(), QStringLiteral("Sicherheitskopie nicht möglich, Wiederherstellung abgebrochen."));
    // The dog keeps 21, no task appears and the queue does not grow, so not even the restore
    // record was written before the safety copy failed.
    EXPECT_EQ(r.dogs().at(dog)["weight"], 21);
    EXPECT_TRUE(r.collection("tasks").empty());
    EXPECT_EQ(local->pending().size(), before);
}

TEST_F(BackupScreen, BadFilesAreRefusedWithTheirMessage) {
    open(Role::admin).save(std::nullopt, j(R"({"name":"Aki"})"));
    auto* b = block();
    const QString invalid = QStringLiteral("Keine gültige Backup-Datei.");
    struct Case { const char* what; QByteArray bytes; QString message; };
    // A version above 1 and an unknown collection have messages of their own, the latter naming
    // the collection; the other cases share one text. The id with a slash is refused although its
    // JSON is well formed.
    const Case cases[] = {
        {"not UTF-8", QByteArray("{\"format\":\"zelvori-app-backup\",\"x\":\"\xff\xfe\"}"), invalid},
        {"not JSON", QByteArray("hello"), invalid},
        {"other format", QByteArray(R"({"format":"other","version":1,"data":{"dogs":{"d":{}}}})"), invalid},
        {"version 2", QByteArray(R"({"format":"zelvori-app-backup","version":2,"data":{"dogs":{"d":{}}}})"),
         QStringLiteral("Das Backup stammt aus einer neueren App-Version.")},
        {"id with a slash", QByteArray(R"({"format":"zelvori-app-backup","version":1,"data":{"dogs":{"a/b":{}}}})"), invalid},
        {"foreign collection", QByteArray(R"({"format":"zelvori-app-backup","version":1,"data":{"foo":{}}})"),
         QStringLiteral("Unbekannte Sammlung \"foo\".")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answerOpen(writeFile(QStringLiteral("bad%1.json").arg(++n), c.bytes));
        // The wait below ends at the first non-empty status, which would otherwise be the message
        // of the previous case.
        b->findChild<QLabel*>(QStringLiteral("statusLabel"))->clear();
        click(b->findChild<QPushButton*>(QStringLiteral("restoreFileButton")));
        EXPECT_TRUE(tests::waitUntil([&] { return !b->status().isEmpty(); }));
        EXPECT_EQ(b->status(), c.message);
    }
    // Each refusal came before the restore dialog, so none was ever created in this window.
    EXPECT_EQ(window.findChildren<ZelvDialog*>().size(), 0);

    // Cancelling the chooser does nothing.
    answerOpen({});
    b->findChild<QLabel*>(QStringLiteral("statusLabel"))->clear();
    const auto calls = messenger.calls.size();
    click(b->findChild<QPushButton*>(QStringLiteral("restoreFileButton")));
    tests::waitUntil([&] { return messenger.calls.size() > calls; });
    // The wait above shows that the chooser was asked. That nothing follows cannot be polled for,
    // so a short pause gives a wrong reaction time to appear.
    QTest::qWait(50);
    EXPECT_TRUE(b->status().isEmpty());
    EXPECT_EQ(messenger.calls.back().method, "openFile");
}

TEST_F(BackupScreen, BackupOfAnotherKennelNeedsASecondConfirmation) {
    auto& r = open(Role::admin);
    // Made for kennel k2 while the fixture runs as k1; this mismatch is what brings up the second
    // dialog.
    backup::Backup other = backup::buildBackup({}, "u7", "k2", "manual", "Fremd", kNow.addDays(-1));
    other.data = {{"tasks", DocMap{{"t1", j(R"({"title":"Fremd"})")}}}};
    answerOpen(writeFile("other.json", QByteArray::fromStdString(backup::backupText(other))));
    auto* b = block();

    // The first round cancels the second dialog, the next confirms it, with the same file both
    // times. After the cancel there must be no task and no backup, so the safety copy too has to
    // wait for the second answer.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        click(b->findChild<QPushButton*>(QStringLiteral("restoreFileButton")));
        ZelvDialog* d = openDialog(b, "restoreDialog");
        ASSERT_TRUE(d);
        EXPECT_TRUE(text(d, "dialogText").contains(QStringLiteral("\nFremd\n")));
        click(d->findChild<QPushButton*>(QStringLiteral("confirmButton")));
        ZelvDialog* second = openDialog(b, "otherKennelDialog");
        ASSERT_TRUE(second);
        EXPECT_TRUE(text(second, "dialogText").contains(QStringLiteral("k2")));
        if (!confirm) tests::saveScreenshot(second, QStringLiteral("backup_restore_other_kennel"));
        click(second->findChild<QPushButton*>(confirm ? "confirmButton" : "cancelButton"));
        tests::waitUntil([&] { return !second || !second->isVisible(); });
        if (!confirm) {
            QTest::qWait(50);
            EXPECT_TRUE(r.collection("tasks").empty());
            EXPECT_TRUE(b->backups().empty());
        }
    }
    ASSERT_TRUE(tests::waitUntil([&] { return !b->status().isEmpty(); }));
    EXPECT_EQ(b->status(), QStringLiteral("1 Dokumente wiederhergestellt, werden synchronisiert."));
    // The restored document keeps the id t1 it has in the file.
    EXPECT_EQ(str(r.collection("tasks").at("t1"), "title"), "Fremd");
}

TEST_F(BackupScreen, WarningStartsTheDailyBackupAndShowsWhenOverdue) {
    auto& r = open(Role::admin);
    int taps = 0;
    auto* w = new BackupWarning(RepoSource([this] { return repo.get(); }), [&] { ++taps; });
    layout->addWidget(w);
    layout->addStretch(1);
    window.show();
    EXPECT_FALSE(w->isVisible());  // no dogs: never overdue, no automatic backup
    EXPECT_FALSE(w->autoAttempted());
    EXPECT_TRUE(backup::openBackupStore().list().empty());

    const std::string dog = r.save(std::nullopt, j(R"({"name":"Aki"})"));
    // Saving the dog updates the warning before save() returns, so its state is read without
    // waiting.
    EXPECT_TRUE(w->autoAttempted());
    EXPECT_TRUE(w->isVisible());
    auto list = backup::openBackupStore().list();
    ASSERT_EQ(list.size(), 1u);
    // The automatic backup stays on this machine and does not count as a saved file, so the
    // warning is visible in spite of it.
    EXPECT_EQ(list[0].kind, "auto");
    r.add("tasks", j(R"({"title":"x"})"));
    EXPECT_EQ(backup::openBackupStore().list().size(), 1u);  // once per lifetime

    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("warningTitle"))->text(), QStringLiteral("Seit über 14 Tagen keine Backup-Datei gespeichert"));
    tests::saveScreenshot(&window, QStringLiteral("backup_warning"));
    click(w);
    EXPECT_EQ(taps, 1);

    // The added tasks are repository changes that make the warning look at the export time again:
    // 3 days is within the limit and hides it, 20 days is over the limit and shows it.
    backup::openBackupStore().markFileSaved(kNow.addDays(-3));
    r.add("tasks", j(R"({"title":"y"})"));
    EXPECT_FALSE(w->isVisible());
    backup::openBackupStore().markFileSaved(kNow.addDays(-20));
    r.add("tasks", j(R"({"title":"z"})"));
    EXPECT_TRUE(w->isVisible());
    // The last export is still 20 days old here, but without a dog there is nothing to warn about.
    r.remove(dog);
    EXPECT_FALSE(w->isVisible());

    // A second warning the same day makes no second automatic backup.
    r.save(std::nullopt, j(R"({"name":"Bo"})"));
    BackupWarning again(RepoSource([this] { return repo.get(); }), {});
    // This tells that the widget made its attempt, not that a backup was written: the count below
    // stays at 1.
    EXPECT_TRUE(again.autoAttempted());
    EXPECT_EQ(backup::openBackupStore().list().size(), 1u);

    // A kennel founded 20 minutes ago has had no time to miss a backup; one founded 20 days ago has.
    QFile::remove(QDir(backup::openBackupStore().dir()).filePath(QStringLiteral("last_file.json")));
    r.setKennelCreated(kNow.addSecs(-20 * 60).toUTC().toString(Qt::ISODateWithMs).toStdString());
    BackupWarning young(RepoSource([this] { return repo.get(); }), {});
    EXPECT_FALSE(young.overdue());
    r.setKennelCreated(kNow.addDays(-20).toUTC().toString(Qt::ISODateWithMs).toStdString());
    BackupWarning old(RepoSource([this] { return repo.get(); }), {});
    EXPECT_TRUE(old.overdue());

    // The local store is the same as before, but a guide gets neither the warning nor an automatic
    // backup. The reference r is no longer valid from here on.
    open(Role::guide);
    BackupWarning guide(RepoSource([this] { return repo.get(); }), {});
    EXPECT_FALSE(guide.overdue());
    EXPECT_FALSE(guide.autoAttempted());
}
