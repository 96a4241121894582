/*
 * Drives CrudScreen, its edit dialog and the time picker through their real widgets, and checks
 * both what is shown and what ends up in the repository. The list tests start from the options of
 * contacts(), change what they are about and, where they need entries, put them in before the
 * screen is built. Dialogs come up asynchronously, so a test polls with waitUntil before it
 * touches one; the effect of a search is checked right after the typing. The picker test at the
 * end needs no repository and therefore stands outside the fixture.
 */
#include "core/ui/crud_screen.h"

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

using zelvori::tests::j;

// Gives every test its own store and repository, signed in as "u1" with an active admin
// membership. The "u1" matters: the tests compare it with the "by" of entries.
struct CrudTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("crud"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    // Declared after the store because it works on the store's raw pointer: members are destroyed
    // in reverse order, so the repository goes first.
    std::unique_ptr<DogRepository> repo;

    CrudTest() {
        AppSettings::instance().resetForTests();
        // A fixed moment keeps whatever reads the clock the same from run to run. It is set before
        // the repository exists, so that one starts with it too.
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(9, 30)));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }
    // The pinned time is not part of the fixture object and would otherwise stay in force for the
    // tests that run afterwards.
    ~CrudTest() override { pinNow(std::nullopt); }

    // Returned by value, so a test can change its copy freely. No sortKey is set, which leaves the
    // order to the default, the lower-cased title.
    CrudOptions contacts() {
        CrudOptions o;
        o.coll = "contacts";
        o.title = QStringLiteral("Adressbuch");
        o.itemLabel = QStringLiteral("Kontakt");
        o.icon = "contacts";
        o.canEdit = true;
        // Only "title" is required. The keys also name the dialog's input widgets: "title" is
        // found as "field_title", "kind" as "field_kind".
        o.fields = {{"kind", QStringLiteral("Art"), FieldKind::select, {{"vet", QStringLiteral("Tierarzt")}, {"shop", QStringLiteral("Laden")}}, false},
                    {"title", QStringLiteral("Titel"), FieldKind::text, {}, true},
                    {"note", QStringLiteral("Notiz"), FieldKind::multi, {}, false}};
        o.titleOf = [](const Doc& d) { return QString::fromStdString(str(d, "title")); };
        o.subtitleOf = [](const Doc& d) { return QString::fromStdString(str(d, "note")); };
        return o;
    }

    // Searches again at each poll, since the dialog may not exist yet when the wait begins. `in`
    // has to be a top-level window: ZelvDialog makes the window of its context its parent, so a
    // search below an embedded widget would miss it. When the wait runs out the result is null or
    // a dialog that is not visible.
    ZelvDialog* dialog(QWidget* in, const char* name = "crudEditDialog") {
        ZelvDialog* d = nullptr;
        tests::waitUntil([&] {
            d = in->findChild<ZelvDialog*>(QString::fromUtf8(name));
            return d && d->isVisible();
        });
        return d;
    }
};

}  // namespace

TEST_F(CrudTest, SearchSortEmptyAndHeader) {
    repo->put("contacts", "c1", j(R"({"title":"zeta","note":"Tierarzt Müller"})"));
    repo->put("contacts", "c2", j(R"({"title":"Alpha","note":"Futter"})"));
    repo->put("contacts", "c3", j(R"({"title":"beta","note":"","hidden":true})"));
    auto o = contacts();
    o.filter = [](const Doc& d) { return !boolean(d, "hidden"); };
    // Makes a new label per call because the header is built anew at every rebuild; handing out
    // one shared widget would not survive that.
    o.header = [] { auto* l = new QLabel(QStringLiteral("Kopf")); l->setObjectName(QStringLiteral("hdr")); return l; };
    CrudScreen s(*repo, o);
    s.resize(420, 600);
    s.show();
    // "Alpha" comes before "zeta"; "beta" would stand between them, but the filter drops c3.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"c2", "c1"}));
    EXPECT_FALSE(s.emptyLabel());

    // Lower case finds the capitalised second line although the title does not match.
    QTest::keyClicks(s.searchField(), QStringLiteral("tierarzt"));
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"c1"}));

    s.searchField()->setText(QStringLiteral("beta"));  // filtered out
    EXPECT_TRUE(s.shownIds().empty());
    ASSERT_TRUE(s.emptyLabel());
    EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Noch keine Einträge."));
    // The header stays although the list below it is empty.
    EXPECT_TRUE(s.findChild<QLabel*>(QStringLiteral("hdr")));
}

TEST_F(CrudTest, RequiredFieldBlocksSavingAndNewEntryGetsBy) {
    CrudScreen s(*repo, contacts());
    s.resize(420, 600);
    s.show();
    ASSERT_TRUE(s.addButton());
    EXPECT_EQ(s.addButton()->text(), QStringLiteral("+  Kontakt"));
    s.addButton()->click();
    auto* d = dialog(&s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Kontakt anlegen"));
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    // Three spaces count as empty, so saving must stop with the notice.
    d->findChild<QLineEdit*>(QStringLiteral("field_title"))->setText(QStringLiteral("   "));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();

    ZelvDialog* notice = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        // The notice is looked up below the edit dialog, whose window it has as its parent, and
        // picked by visibility.
        for (auto* w : d->findChildren<ZelvDialog*>())
            if (w->isVisible()) notice = w;
        return notice != nullptr;
    }));
    auto* msg = qobject_cast<QLabel*>(notice->content());
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->text(), QStringLiteral("Titel ist erforderlich."));
    EXPECT_TRUE(repo->collection("contacts").empty());
    notice->accept();
    ASSERT_TRUE(tests::waitUntil([&] { return !notice->isVisible(); }));

    // The edit dialog has stayed open behind the notice, so the same fields can be corrected and
    // saved. The spaces around the name are there to be trimmed: "  Praxis Süd " is stored as
    // "Praxis Süd".
    d->findChild<QLineEdit*>(QStringLiteral("field_title"))->setText(QStringLiteral("  Praxis Süd "));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("contacts").empty(); }));
    const Doc& saved = repo->collection("contacts").begin()->second;
    EXPECT_EQ(str(saved, "title"), "Praxis Süd");
    EXPECT_EQ(str(saved, "kind"), "");  // an untouched optional field is written as empty text
    EXPECT_EQ(str(saved, "by"), "u1");
    EXPECT_TRUE(saved.contains("at"));
    EXPECT_EQ(s.shownIds().size(), 1u);
}

TEST_F(CrudTest, UnknownSelectValueShowsEmptyAndIsKeptByPatch) {
    repo->put("contacts", "c1", j(R"({"kind":"old","title":"Praxis","note":"x","extra":5})"));
    // Counted after the put, so that only what saving adds is measured below.
    auto pendingBefore = store->pending().size();
    CrudScreen s(*repo, contacts());
    s.resize(420, 600);
    s.show();
    s.tap("c1");
    auto* d = dialog(&s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Kontakt bearbeiten"));
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("deleteButton")));
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("field_kind"));
    ASSERT_TRUE(combo);
    // "old" is neither "vet" nor "shop", so nothing is selected. Saving this untouched field must
    // not overwrite the stored value with an empty one.
    EXPECT_EQ(combo->currentIndex(), -1);
    tests::saveScreenshot(d, QStringLiteral("crud_edit_dialog"));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !d || !d->isVisible(); }));
    const Doc& saved = repo->collection("contacts").at("c1");
    EXPECT_EQ(str(saved, "kind"), "old");
    EXPECT_EQ(integer(saved, "extra"), 5);  // keys outside the fields stay
    // Unlike a new entry, a changed one does not get the account written into "by".
    EXPECT_FALSE(saved.contains("by"));
    const auto ops = store->pending();
    ASSERT_EQ(ops.size(), pendingBefore + 1);
    EXPECT_EQ(ops.back().op, "patch");
}

TEST_F(CrudTest, TheChosenDogShowsInItsPickerField) {
    const std::string balu = repo->save(std::nullopt, j(R"({"name":"Balu","chip":"276098100001234"})"));
    // A second dog, so that the picker has a real choice and the name shown later must come from
    // the chosen id.
    repo->save(std::nullopt, j(R"({"name":"Kaja"})"));
    auto o = contacts();
    o.fields.push_back({"dogId", QStringLiteral("Hund (optional)"), FieldKind::dog, {}, false});
    CrudScreen s(*repo, o);
    s.resize(420, 700);
    s.show();
    s.addButton()->click();
    auto* d = dialog(&s);
    ASSERT_TRUE(d);
    auto* field = d->findChild<SearchPickerField*>(QStringLiteral("field_dogId"));
    ASSERT_TRUE(field);
    auto* shown = field->findChild<QLabel*>(QStringLiteral("pickerValue"));
    EXPECT_EQ(shown->text(), QStringLiteral("–"));
    // The task is kept in a variable because the test has to go on while the picker is open; it
    // becomes ready once a dog is chosen.
    auto pick = field->pick();
    ASSERT_TRUE(tests::waitUntil([&] { return field->openDialog() && field->openDialog()->isVisible(); }));
    field->openDialog()->choose(balu);
    ASSERT_TRUE(tests::waitUntil([&] { return pick.isReady(); }));
    // The name shows in the field at once, not "–" over a stored choice.
    EXPECT_EQ(shown->text(), QStringLiteral("Balu"));
    d->findChild<QLineEdit*>(QStringLiteral("field_title"))->setText(QStringLiteral("Tierarzt"));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("contacts").empty(); }));
    // The entry stores the dog's id, while the field shows its name.
    EXPECT_EQ(str(repo->collection("contacts").begin()->second, "dogId"), balu);
}

TEST_F(CrudTest, PerItemRightDimmingAndOpenId) {
    repo->put("contacts", "c1", j(R"({"title":"Meins","by":"u1"})"));
    repo->put("contacts", "c2", j(R"({"title":"Fremd","by":"u2","done":true})"));
    auto o = contacts();
    o.canEdit = false;
    // Decides per entry although canEdit is false: c1 by "u1" may be edited, c2 by "u2" may not.
    // The add button follows canEdit alone and is therefore missing.
    o.canEditItem = [](const Doc& d) -> std::optional<bool> { return str(d, "by") == "u1"; };
    o.dimmed = [](const Doc& d) { return boolean(d, "done"); };
    o.openId = "c1";
    CrudScreen s(*repo, o);
    s.resize(420, 600);
    EXPECT_FALSE(s.addButton());
    // Checked before show(): the constructor has already built the cards, whereas openId takes
    // effect only when the screen is shown.
    EXPECT_TRUE(s.card("c2")->property("dimmed").toBool());
    EXPECT_FALSE(s.card("c1")->property("dimmed").toBool());
    s.show();
    auto* d = dialog(&s);  // opened through openId
    ASSERT_TRUE(d);
    d->reject();
    // Waits until the dialog is gone from the object tree, not merely hidden, or the last check
    // would find this one again.
    ASSERT_TRUE(tests::waitUntil([&] { return !s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")); }));
    s.tap("c2");
    // There is no condition to wait for when nothing should happen, so a dialog opened by mistake
    // gets 50 ms to appear.
    QTest::qWait(50);
    EXPECT_FALSE(s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")));
}

TEST_F(CrudTest, OpenIdOfDeletedEntryOpensNothing) {
    auto o = contacts();
    o.openId = "gone";
    CrudScreen s(*repo, o);
    s.show();
    QTest::qWait(50);
    EXPECT_FALSE(s.findChild<ZelvDialog*>(QStringLiteral("crudEditDialog")));
}

TEST_F(CrudTest, ScrollBarOnlyWhenTheListOverflows) {
    repo->put("contacts", "c1", j(R"({"title":"Tierarzt Berg","note":"Notdienst"})"));
    struct Case { const char* what; int height; bool bar; };
    // The same single card at two heights, so only the room differs. SCOPED_TRACE names the case
    // in a failure message.
    for (const Case& c : {Case{"room to spare", 700, false}, Case{"too short", 200, true}}) {
        SCOPED_TRACE(c.what);
        CrudScreen s(*repo, contacts());
        s.resize(420, c.height);
        s.show();
        // Right after showing, before any event ran: the bar is already decided.
        auto* scroll = s.findChild<QScrollArea*>(QStringLiteral("crudScroll"));
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.bar);
        // The cards end inside the visible part, never under the bar.
        EXPECT_LE(s.card("c1")->mapTo(scroll->viewport(), QPoint(s.card("c1")->width(), 0)).x(), scroll->viewport()->width());
    }
}

// Typing a time and pressing Enter takes that time, as "OK" does; it used to
// close the picker as "Abbrechen" and the time was lost.
TEST(CrudPickTime, EnterTakesTheTypedTime) {
    QWidget win;
    win.resize(600, 500);
    win.show();
    // Opens at 19:29, so the 10:00 expected at the end can only come from the editor and not from
    // the starting value.
    auto task = crud::pickTime(&win, QTime(19, 29));
    ZelvDialog* d = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        d = win.findChild<ZelvDialog*>(QStringLiteral("timePicker"));
        return d && d->isVisible();
    }));
    auto* edit = d->findChild<QTimeEdit*>();
    ASSERT_TRUE(edit);
    // ZelvDialog::keyPressEvent goes by the dialog's focus widget: with a plain button focused
    // Enter would click that one, with the editor focused it clicks the primary action.
    edit->setFocus();
    edit->setTime(QTime(10, 0));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
    // A cancelled picker would give an empty optional, so this comparison tells taking the time
    // from closing without it.
    EXPECT_EQ(QCoro::waitFor(task), std::optional<QTime>(QTime(10, 0)));
}
