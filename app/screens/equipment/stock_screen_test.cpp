/*
 * Drives the stock list and its dialogs in-process, as a user with a given role would, and checks
 * both what they show and what they write. The usual path is to pick a role, fill the repository
 * with a small fixed kennel, open the screen, act through buttons or a directly built dialog, then
 * read the stored documents and the queue of pending operations. Choosing a role replaces the
 * repository and drops the screen, so a test does it before loading data and opening the page.
 * Changes made behind the screen's back are flushed before its cards are read. Refusals are proven
 * by an unchanged count of queued operations.
 */
#include "screens/equipment/stock_screen.h"

#include "core/settings.h"
#include "core/ui/links.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "equipment/stock.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Collects label texts by object name, skipping labels hidden inside the window. Visibility is
// judged relative to the window, so this also works on a window that has not been shown yet.
QStringList texts(QWidget* in, const char* name) {
    QStringList out;
    for (auto* l : in->findChildren<QLabel*>(QString::fromUtf8(name)))
        if (l->isVisibleTo(in->window())) out << l->text();
    return out;
}

// Does for push buttons what `texts` does for labels. A button hidden along with one of its
// ancestors is left out, so an empty list can mean hidden as well as never made.
QStringList buttons(QWidget* in, const char* name) {
    QStringList out;
    for (auto* b : in->findChildren<QPushButton*>(QString::fromUtf8(name)))
        if (b->isVisibleTo(in->window())) out << b->text();
    return out;
}

// Returns the object names in child order without looking at visibility. The card must exist and
// hold a `stockActions` widget, because the result of the lookup is used directly.
std::vector<std::string> actionNames(QWidget* card) {
    std::vector<std::string> out;
    auto* actions = card->findChild<QWidget*>(QStringLiteral("stockActions"));
    for (auto* b : actions->findChildren<QPushButton*>()) out.push_back(b->objectName().toStdString());
    return out;
}

// Holds the chain the tests depend on: the repository points into the store and the screen refers
// to the repository. The members are declared in that order, so destruction runs from the screen
// back to the store.
struct StockScreenTest : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("stock_screen"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    std::unique_ptr<StockScreen> screen;

    // The clock is pinned because bookings stamp the current time: the movement test expects
    // exactly 2025-03-07 and 14:30 in its log entry. Settings and theme are global, so they are
    // reset before each test; the default role is admin.
    StockScreenTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        as(Role::admin);
    }
    // The screen goes first because it holds a reference to the repository. Releasing the pinned
    // clock last keeps the time fixed while both are torn down and gives the real clock back to
    // later tests.
    ~StockScreenTest() override {
        screen.reset();
        repo.reset();
        pinNow(std::nullopt);
    }

    // Switches the signed-in member by building a new repository over the same store. References
    // obtained from an earlier `open()` or `item()` must not be used after this call. The name
    // given here is what bookings record as `by`.
    void as(Role role, const std::string& name = "Mia") {
        // Must come before the repository is replaced, since the open screen still refers to the
        // old one.
        screen.reset();
        Membership m;
        m.role = role;
        m.active = true;
        m.name = name;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "mia@example.org");
        repo->start();
        repo->stop();
    }

    // Four stock items, one equipment item and two contacts.
    void kennel() {
        // The quantities cover each stock state: e1 has 40 against a minimum of 10, e2 is empty,
        // e3 has 4 against 5, and e4 has no minimum. s1 is not consumable and so stays out of the
        // list. The supplier text stored in e1 differs from the name of its linked contact c1,
        // which lets a test tell which of the two is shown.
        repo->restoreDoc("equipment", "e1", j(R"({"name":"Trockenfutter","category":"food","consumable":true,"unit":"kg","qty":40,"minQty":10,"location":"Scheune","supplierId":"c1","supplier":"Futter alt"})"));
        repo->restoreDoc("equipment", "e2", j(R"({"name":"Booties","category":"booties","consumable":true,"unit":"pcs","qty":0,"size":"M","minQty":20})"));
        repo->restoreDoc("equipment", "e3", j(R"({"name":"Wundsalbe","category":"medication","consumable":true,"unit":"can","qty":4,"minQty":5})"));
        repo->restoreDoc("equipment", "e4", j(R"({"name":"Kotbeutel","category":"supplies","consumable":true,"unit":"pack","qty":12})"));
        repo->restoreDoc("equipment", "s1", j(R"({"name":"Schlitten","type":"sled","consumable":false})"));
        repo->restoreDoc("contacts", "c1", j(R"({"name":"Futterhaus Nord","type":"supplier","phone":"+49 40 123456","email":"info@futterhaus.example"})"));
        repo->restoreDoc("contacts", "c2", j(R"({"name":"Dr. Berg","type":"clinic","phone":"0151 999"})"));
        repo->_changed();
    }

    // Replaces an already open screen, so a reference from an earlier call dies here. The page is
    // really shown, because `opened` and the visibility checks depend on it.
    StockScreen& open() {
        screen = std::make_unique<StockScreen>(*repo);
        screen->resize(480, 900);
        screen->show();
        return *screen;
    }

    // Gives the stored document itself, so its contents follow later bookings. Tests that need an
    // outdated state copy it into a `Doc` first. The id must exist.
    const Doc& item(const std::string& id) { return repo->collection("equipment").at(id); }
    // Counts the queued operations. Loading the kennel may queue some too, so tests compare
    // against a count taken just before the action instead of against zero.
    std::size_t writes() { return store->pending().size(); }

    template <class T>
    T* opened(const char* name) {
        // Dialogs may appear some time after the click, so this polls until a visible one with the
        // right type and name turns up, looking among top-level windows and the screen's children.
        // If several match, the last one found wins. It returns null when nothing appears, so
        // callers assert on the result, and the screen must be open.
        T* found = nullptr;
        tests::waitUntil([&] {
            for (auto* d : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(d); t && t->isVisible() && t->objectName() == QLatin1String(name)) found = t;
            for (auto* d : screen->findChildren<T*>(QString::fromUtf8(name)))
                if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }

    // Returns null both when the item has no card and when the card lacks that button, which is
    // how a missing right shows.
    QPushButton* action(const std::string& id, const char* name) {
        QWidget* c = screen->card(id);
        return c ? c->findChild<QPushButton*>(QString::fromUtf8(name)) : nullptr;
    }
};

}  // namespace

TEST_F(StockScreenTest, GuideBooksEverythingButMedicationAndEditsNothing) {
    as(Role::guide);
    kennel();
    auto& s = open();
    // Empty and low items come ahead of the well-stocked ones, and Kotbeutel stands before
    // Trockenfutter.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"e2", "e3", "e4", "e1"}));
    // Without the right to add, the button is not created at all, so the getter gives null and not
    // a hidden button.
    EXPECT_EQ(s.addButton(), nullptr);
    EXPECT_EQ(actionNames(s.card("e1")), (std::vector<std::string>{"stockIn", "stockOut", "stockHistory"}));
    // Wundsalbe is medication, so a guide may look at its history but not book on it.
    EXPECT_EQ(actionNames(s.card("e3")), (std::vector<std::string>{"stockHistory"}));
    EXPECT_EQ(buttons(s.card("e1"), "stockIn"), QStringList{QStringLiteral("Wareneingang")});
    EXPECT_EQ(buttons(s.card("e1"), "stockOut"), QStringList{QStringLiteral("Entnahme")});

    // The movement dialog offers no correction.
    QTest::mouseClick(action("e1", "stockOut"), Qt::LeftButton);
    auto* d = opened<StockMoveDialog>("stockMoveDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind(), "out");
    EXPECT_NE(d->kindButton("in"), nullptr);
    EXPECT_EQ(d->kindButton("adjust"), nullptr);
    d->amountField()->setText(QStringLiteral("5"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    // 40 in stock less the 5 taken out. The log entry carries the membership's name, not the
    // e-mail address.
    EXPECT_EQ(item("e1")["qty"], 35.0);
    EXPECT_EQ(item("e1")["log"].back()["by"], "Mia");
}

TEST_F(StockScreenTest, VetKeepsToMedication) {
    as(Role::vet);
    kennel();
    auto& s = open();
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"e3"}));
    // The count covers just what the role may see: Booties is empty as well, but a vet does not
    // see it, so 1 is shown where an admin gets 2.
    EXPECT_EQ(buttons(s.chipRow(), "stockChip"), (QStringList{QStringLiteral("Kritisch (1)"), QStringLiteral("Alle"), QStringLiteral("Medikamente")}));
    ASSERT_NE(s.addButton(), nullptr);
    EXPECT_EQ(actionNames(s.card("e3")), (std::vector<std::string>{"stockIn", "stockOut", "stockHistory", "stockEdit"}));

    // A new item can only be medication, even with another category stored in the dialog.
    StockItemDialog fresh(*repo, std::nullopt, Doc::object(), std::string("food"), screen.get());
    ASSERT_EQ(fresh.categoryBox()->count(), 1);
    EXPECT_EQ(fresh.categoryBox()->currentText(), QStringLiteral("Medikamente"));
    EXPECT_EQ(fresh.category(), "medication");
    fresh.nameField()->setText(QStringLiteral("Schmerzmittel"));
    fresh.save();
    // The new item's id is not known here, so it is looked up by its name.
    const auto& items = repo->collection("equipment");
    auto added = std::find_if(items.begin(), items.end(), [](const auto& e) { return str(e.second, "name") == "Schmerzmittel"; });
    ASSERT_NE(added, items.end());
    EXPECT_EQ(added->second["category"], "medication");

    // Correction yes, deletion no.
    StockItemDialog edit(*repo, std::string("e3"), item("e3"), std::nullopt, screen.get());
    EXPECT_EQ(edit.deleteButton(), nullptr);
    StockMoveDialog move(*repo, "e3", item("e3"), "in", screen.get());
    EXPECT_NE(move.kindButton("adjust"), nullptr);

    // Items of other categories stay out of reach, even through a dialog opened directly.
    const auto before = writes();
    StockMoveDialog food(*repo, "e1", item("e1"), "in", screen.get());
    EXPECT_EQ(food.kindButton("adjust"), nullptr);
    food.amountField()->setText(QStringLiteral("1"));
    food.save();
    StockItemDialog foodEdit(*repo, std::string("e1"), item("e1"), std::nullopt, screen.get());
    foodEdit.save();
    EXPECT_EQ(writes(), before);
    // The vet's category box offers nothing but medication, so a save that went through could have
    // moved the item there.
    EXPECT_EQ(item("e1")["category"], "food");
}

TEST_F(StockScreenTest, RoleOtherSeesNoItemsAndNoActions) {
    as(Role::other);
    kennel();
    auto& s = open();
    // The empty label has to be present as well: its getter gives null while items are shown, so
    // the two checks belong together.
    EXPECT_TRUE(s.shownIds().empty());
    ASSERT_NE(s.emptyLabel(), nullptr);
    EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Keine Artikel."));
    EXPECT_EQ(s.addButton(), nullptr);
    EXPECT_TRUE(buttons(&s, "stockIn").isEmpty());
    EXPECT_TRUE(buttons(&s, "stockHistory").isEmpty());
}

TEST_F(StockScreenTest, CriticalCountIgnoresFiltersAndChipsToggle) {
    kennel();
    auto& s = open();
    // Booties (empty) and Wundsalbe (low).
    EXPECT_EQ(s.chip(QStringLiteral("critical"))->text(), QStringLiteral("Kritisch (2)"));
    // Critical, all and the five categories make 7. The kennel uses four categories, so a chip
    // does not depend on an item being in its category.
    EXPECT_EQ(buttons(s.chipRow(), "stockChip").size(), 7);

    QTest::mouseClick(s.chip(QStringLiteral("food")), Qt::LeftButton);
    // The filter may change only once the event loop has run after the click, so the test waits
    // for the state before it reads the list.
    tests::waitUntil([&] { return s.categoryFilter().has_value(); });
    EXPECT_EQ(s.shownIds(), std::vector<std::string>{"e1"});
    EXPECT_EQ(s.chip(QStringLiteral("critical"))->text(), QStringLiteral("Kritisch (2)"));
    EXPECT_TRUE(s.chip(QStringLiteral("food"))->isChecked());
    EXPECT_FALSE(s.chip(QStringLiteral("all"))->isChecked());

    // The chosen chip again: all categories.
    QTest::mouseClick(s.chip(QStringLiteral("food")), Qt::LeftButton);
    tests::waitUntil([&] { return !s.categoryFilter().has_value(); });
    EXPECT_EQ(s.shownIds().size(), 4u);
    EXPECT_TRUE(s.chip(QStringLiteral("all"))->isChecked());

    // Unlike a chip click, typing in the search field takes effect at once and needs no wait.
    s.searchField()->setText(QStringLiteral("kot"));
    EXPECT_EQ(s.shownIds(), std::vector<std::string>{"e4"});
    EXPECT_EQ(s.chip(QStringLiteral("critical"))->text(), QStringLiteral("Kritisch (2)"));
    // The search would otherwise still narrow the list, and neither critical item contains "kot".
    s.searchField()->clear();

    QTest::mouseClick(s.chip(QStringLiteral("critical")), Qt::LeftButton);
    tests::waitUntil([&] { return s.criticalOnly(); });
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"e2", "e3"}));
    EXPECT_TRUE(s.chip(QStringLiteral("critical"))->isChecked());
}

TEST_F(StockScreenTest, SearchFindsLinkedSupplierAlsoAfterRename) {
    kennel();
    // This item has a supplier id but no supplier text, so a match on the supplier can come only
    // from the linked contact. e1 stores "Futter alt", which does not contain "futterhaus" either.
    repo->restoreDoc("equipment", "e5", j(R"({"name":"Lachsöl","category":"food","consumable":true,"unit":"l","qty":3,"supplierId":"c1"})"));
    repo->_changed();
    auto& s = open();
    s.searchField()->setText(QStringLiteral("futterhaus"));
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"e5", "e1"}));
    repo->patch("contacts", "c1", j(R"({"name":"Nordfutter GmbH"})"), false);
    // Delivers the change to the open screen now, so the list read next already reflects the new
    // contact name.
    repo->flushChanges();
    EXPECT_TRUE(s.shownIds().empty());
    // The contact is stored as "Nordfutter GmbH", so this also shows that the search ignores case.
    s.searchField()->setText(QStringLiteral("NORDFUTTER"));
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"e5", "e1"}));
    // The typed search survives the rebuilds a write brings.
    EXPECT_EQ(s.searchField()->text(), QStringLiteral("NORDFUTTER"));
}

TEST_F(StockScreenTest, CardsShowStateSupplierAndLinks) {
    kennel();
    auto& s = open();
    QWidget* empty = s.card("e2");
    QWidget* low = s.card("e3");
    QWidget* fine = s.card("e1");
    EXPECT_EQ(texts(empty, "stockTitle"), QStringList{QStringLiteral("Booties · M")});
    EXPECT_EQ(texts(empty, "stockQty"), QStringList{QStringLiteral("0")});
    // The two warning states are told apart by colour: an empty item has the red both on its
    // number and its border, while a low one has an orange border and no red number.
    EXPECT_TRUE(empty->findChild<QLabel*>(QStringLiteral("stockQty"))->styleSheet().contains(QStringLiteral("#e0715a")));
    EXPECT_EQ(texts(empty, "stockMarker"), QStringList{QStringLiteral("⛔ Leer")});
    EXPECT_TRUE(empty->styleSheet().contains(QStringLiteral("2px solid #e0715a")));
    EXPECT_EQ(texts(low, "stockMarker"), QStringList{QStringLiteral("⚠️ Bestand niedrig")});
    EXPECT_TRUE(low->styleSheet().contains(QStringLiteral("2px solid #e8a33d")));
    EXPECT_FALSE(low->findChild<QLabel*>(QStringLiteral("stockQty"))->styleSheet().contains(QStringLiteral("#e0715a")));
    EXPECT_TRUE(texts(fine, "stockMarker").isEmpty());
    EXPECT_FALSE(fine->styleSheet().contains(QStringLiteral("2px solid")));

    EXPECT_EQ(texts(fine, "stockSub"), QStringList{QStringLiteral("Futter · Mindestbestand: 10 kg · Scheune")});
    // The name comes from the linked contact, not from the text "Futter alt" stored in the item.
    // The phone and mail chips below come from the same contact.
    EXPECT_EQ(texts(fine, "stockSupplierLine"), QStringList{QStringLiteral("Lieferant: Futterhaus Nord")});
    EXPECT_EQ(texts(fine, "stockQty"), QStringList{QStringLiteral("40")});
    EXPECT_EQ(texts(fine, "stockUnitLabel"), QStringList{QStringLiteral("kg")});
    auto* links = fine->findChild<ContactLinks*>();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(buttons(links, "phoneChip"), QStringList{QStringLiteral("+49 40 123456")});
    EXPECT_EQ(buttons(links, "mailChip"), QStringList{QStringLiteral("info@futterhaus.example")});
    // The stored unit code is `can`; the card shows its German label, in the plural for 5. There
    // is no location, so that part is dropped along with its separator.
    EXPECT_EQ(texts(low, "stockSub"), QStringList{QStringLiteral("Medikamente · Mindestbestand: 5 Dosen")});
    EXPECT_EQ(low->findChild<ContactLinks*>(), nullptr);
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("stockIcon"))->property("icon").toString(), QStringLiteral("skate"));

    // Rebuilds replace the cards instead of piling them up.
    for (int i = 0; i < 3; ++i) repo->_changed();
    // Cards replaced during the loop may still be waiting for their deferred deletion. Carrying it
    // out first means the count sees just the live cards, one history button for each of the four
    // items.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(buttons(&s, "stockHistory").size(), 4);
    QTest::qWait(50);  // the scroll area settles its width
    tests::saveScreenshot(&s, QStringLiteral("stock_list"));
}

TEST_F(StockScreenTest, NewItemStartsInFilterAndStoresUnitAndStart) {
    kennel();
    auto& s = open();
    // The chosen filter is handed to the new-item dialog as its starting category. With no filter
    // the dialog falls back to food, as `plain` shows below.
    s.chooseCategory(std::string("booties"));
    QTest::mouseClick(s.addButton(), Qt::LeftButton);
    auto* d = opened<StockItemDialog>("stockItemDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Artikel"));
    EXPECT_EQ(d->category(), "booties");
    EXPECT_EQ(d->categoryBox()->currentText(), QStringLiteral("Booties"));
    EXPECT_EQ(d->categoryBox()->count(), 5);
    ASSERT_NE(d->startField(), nullptr);
    EXPECT_EQ(d->deleteButton(), nullptr);
    d->reject();

    StockItemDialog plain(*repo, std::nullopt, Doc::object(), std::nullopt, screen.get());
    EXPECT_EQ(plain.category(), "food");

    struct Case { const char* unit; const char* start; const char* code; int logs; };
    // A known unit is stored as its code whether its label is typed in either case or the code
    // itself, while an unknown one such as "Stk" is kept as typed. An empty or zero start makes no
    // log entry; 12 makes one, and "2,5" shows that a decimal comma is accepted.
    const Case cases[] = {{"Liter", "", "l", 0}, {"liter", "0", "l", 0}, {"l", "12", "l", 1}, {"Stk", "2,5", "Stk", 1}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        StockItemDialog dlg(*repo, std::nullopt, Doc::object(), std::nullopt, screen.get());
        // A distinct name per case makes each stored item findable, since its id is not known
        // here.
        const std::string name = "Artikel " + std::to_string(++n);
        dlg.nameField()->setText(qs(name));
        dlg.unitField()->setText(QString::fromUtf8(c.unit));
        dlg.startField()->setText(QString::fromUtf8(c.start));
        dlg.save();
        const auto& items = repo->collection("equipment");
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& e) { return str(e.second, "name") == name; });
        ASSERT_NE(it, items.end());
        EXPECT_EQ(it->second["unit"], c.code);
        EXPECT_EQ(it->second["log"].size(), static_cast<std::size_t>(c.logs));
        EXPECT_EQ(it->second["consumable"], true);
    }
    const auto& items = repo->collection("equipment");
    // The third case, unit "l" with a start of 12. Its opening stock is logged as an ordinary
    // incoming movement from zero, so change and resulting quantity are both 12.
    auto twelve = std::find_if(items.begin(), items.end(), [](const auto& e) { return str(e.second, "name") == "Artikel 3"; });
    ASSERT_NE(twelve, items.end());
    const Doc& entry = twelve->second["log"][0];
    EXPECT_EQ(entry["type"], "in");
    EXPECT_EQ(entry["delta"], 12.0);
    EXPECT_EQ(entry["qty"], 12.0);
    EXPECT_EQ(entry["text"], "Anfangsbestand");
    EXPECT_EQ(twelve->second["qty"], 12.0);
    // Written without audit entries.
    EXPECT_TRUE(repo->collection("haudit").empty());

    // A unit chip puts its label into the field.
    StockItemDialog chips(*repo, std::nullopt, Doc::object(), std::nullopt, screen.get());
    for (auto* chip : chips.findChildren<QPushButton*>(QStringLiteral("stockUnitChip")))
        if (chip->property("unit").toString() == QStringLiteral("bottle")) chip->click();
    // The chip is found by its unit code, but the field receives the readable label, which saving
    // turns back into a code.
    EXPECT_EQ(chips.unitField()->text(), QStringLiteral("Flasche"));
}

TEST_F(StockScreenTest, EmptyNameKeepsTheDialogAndWritesNothing) {
    kennel();
    open();
    const auto before = writes();
    StockItemDialog d(*repo, std::nullopt, Doc::object(), std::nullopt, screen.get());
    // The dialog has to be shown first: a dialog that was never shown also reports itself as not
    // visible, so the check after the click would mean nothing.
    d.show();
    // Spaces alone count as an empty name.
    d.nameField()->setText(QStringLiteral("   "));
    QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(writes(), before);
}

TEST_F(StockScreenTest, AStartQuantityThatIsNoCountKeepsTheDialogAndWritesNothing) {
    kennel();
    open();
    // A negative whole number, a negative one with a decimal comma and plain text. Leaving the
    // field empty is different: that is accepted as no opening stock.
    for (const char* start : {"-5", "-0,5", "fünf"}) {
        SCOPED_TRACE(start);
        const auto before = writes();
        StockItemDialog d(*repo, std::nullopt, Doc::object(), std::nullopt, screen.get());
        d.show();
        d.nameField()->setText(QStringLiteral("Booties M"));
        d.startField()->setText(QString::fromUtf8(start));
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(writes(), before);
        ASSERT_NE(currentToast(), nullptr);
        EXPECT_EQ(currentToast()->text(), QStringLiteral("Bitte eine Zahl eingeben"));
        d.reject();
    }
}

TEST_F(StockScreenTest, EditingKeepsQuantityAndLogAndFollowsTheSupplierLink) {
    kennel();
    auto& s = open();
    QTest::mouseClick(action("e1", "stockEdit"), Qt::LeftButton);
    auto* d = opened<StockItemDialog>("stockItemDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Trockenfutter"));
    EXPECT_EQ(d->startField(), nullptr);
    EXPECT_EQ(d->minField()->text(), QStringLiteral("10"));
    EXPECT_EQ(d->unitField()->text(), QStringLiteral("kg"));
    // The field shows the contact's current name, although the item itself stores "Futter alt".
    EXPECT_EQ(d->supplierField()->text(), QStringLiteral("Futterhaus Nord"));
    EXPECT_EQ(d->linkedId(), "c1");
    EXPECT_TRUE(d->linkMark()->isVisible());
    EXPECT_EQ(d->bookButton()->toolTip(), QStringLiteral("Aus Adressbuch wählen"));
    QTest::qWait(50);
    tests::saveScreenshot(d, QStringLiteral("stock_item_dialog"));

    // Typing another name unlinks it; the typed name is stored.
    d->supplierField()->setText(QStringLiteral("Futterhaus Süd"));
    EXPECT_TRUE(d->linkedId().empty());
    EXPECT_FALSE(d->linkMark()->isVisible());
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(item("e1")["supplier"], "Futterhaus Süd");
    EXPECT_EQ(item("e1")["supplierId"], "");
    // An edit is not a movement: the quantity stays as it was, and no log is created for an item
    // that had none.
    EXPECT_EQ(item("e1")["qty"], 40);
    EXPECT_FALSE(item("e1").contains("log"));
    repo->flushChanges();
    EXPECT_EQ(texts(s.card("e1"), "stockSupplierLine"), QStringList{QStringLiteral("Lieferant: Futterhaus Süd")});

    // Clearing the text of a linked supplier clears the link too.
    repo->patch("equipment", "e1", j(R"({"supplierId":"c1","supplier":"Futterhaus Nord"})"), false);
    StockItemDialog cleared(*repo, std::string("e1"), item("e1"), std::nullopt, screen.get());
    EXPECT_EQ(cleared.linkedId(), "c1");
    cleared.supplierField()->clear();
    cleared.save();
    EXPECT_EQ(item("e1")["supplier"], "");
    EXPECT_EQ(item("e1")["supplierId"], "");
}

TEST_F(StockScreenTest, DeletedContactShowsStoredTextAndSavingDropsTheLink) {
    kennel();
    open();
    // The item keeps the id c1, which now leads nowhere. The card then falls back to the stored
    // supplier text and shows no contact chips.
    repo->removeDoc("contacts", "c1", false);
    repo->flushChanges();
    EXPECT_EQ(texts(screen->card("e1"), "stockSupplierLine"), QStringList{QStringLiteral("Lieferant: Futter alt")});
    EXPECT_EQ(screen->card("e1")->findChild<ContactLinks*>(), nullptr);
    StockItemDialog d(*repo, std::string("e1"), item("e1"), std::nullopt, screen.get());
    EXPECT_EQ(d.supplierField()->text(), QStringLiteral("Futter alt"));
    EXPECT_TRUE(d.linkedId().empty());
    // Nothing was typed, yet saving still writes an empty id, because the dialog could not resolve
    // the old link when it opened.
    d.save();
    EXPECT_EQ(item("e1")["supplier"], "Futter alt");
    EXPECT_EQ(item("e1")["supplierId"], "");
}

TEST_F(StockScreenTest, SupplierPickerListsSuppliersFirstWithTheirType) {
    kennel();
    repo->restoreDoc("contacts", "c3", j(R"({"name":"Agrarhandel","type":"partner"})"));
    // A contact whose name is blank is left out of the picker.
    repo->restoreDoc("contacts", "c4", j(R"({"name":"  "})"));
    repo->_changed();
    open();
    StockItemDialog d(*repo, std::string("e4"), item("e4"), std::nullopt, screen.get());
    d.show();
    QTest::mouseClick(d.bookButton(), Qt::LeftButton);
    auto* p = opened<StockSupplierPicker>("stockSupplierPicker");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->titleLabel()->text(), QStringLiteral("Aus Adressbuch wählen"));
    EXPECT_EQ(p->searchField()->placeholderText(), QStringLiteral("Kontakt suchen"));
    // The supplier comes first although "Agrarhandel" would precede it by name; the other two
    // follow with Agrarhandel before Dr. Berg.
    EXPECT_EQ(p->rowIds(), (std::vector<std::string>{"c1", "c3", "c2"}));
    EXPECT_EQ(texts(p->list(), "supplierType"),
              (QStringList{QStringLiteral("Lieferant"), QStringLiteral("Kooperationspartner"), QStringLiteral("Tierklinik")}));
    EXPECT_GE(p->list()->parentWidget()->height(), 200);
    EXPECT_LE(p->list()->parentWidget()->height(), 380);

    QTest::keyClicks(p->searchField(), QStringLiteral("xyz"));
    EXPECT_TRUE(p->rowIds().empty());
    EXPECT_TRUE(p->emptyLabel()->isVisible());
    EXPECT_EQ(p->emptyLabel()->text(), QStringLiteral("Keine passenden Kontakte im Adressbuch."));
    p->searchField()->setText(QStringLiteral("berg"));
    ASSERT_EQ(p->rowIds(), std::vector<std::string>{"c2"});
    // The click goes to the viewport because that is the widget which receives mouse events in an
    // item view, and row rectangles are given in its coordinates.
    QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, {}, p->list()->visualItemRect(p->list()->item(0)).center());
    // The contact arrives in the item dialog only after the picker has closed and the waiting
    // coroutine has resumed. The check is repeated below in case the wait gives up.
    tests::waitUntil([&] { return d.linkedId() == "c2"; });
    EXPECT_EQ(d.linkedId(), "c2");
    EXPECT_EQ(d.supplierField()->text(), QStringLiteral("Dr. Berg"));
    EXPECT_TRUE(d.linkMark()->isVisible());
    d.save();
    EXPECT_EQ(item("e4")["supplierId"], "c2");
    EXPECT_EQ(item("e4")["supplier"], "Dr. Berg");
}

TEST_F(StockScreenTest, DeletingAsksAndCancelKeepsItemAndDialog) {
    kennel();
    open();
    QTest::mouseClick(action("e4", "stockEdit"), Qt::LeftButton);
    auto* d = opened<StockItemDialog>("stockItemDialog");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->deleteButton(), nullptr);
    QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
    // The question may be deleted once it closes. The guarded pointer then becomes null, which the
    // wait below accepts just like a hidden dialog.
    QPointer<ZelvDialog> ask = opened<ZelvDialog>("stockDeleteAsk");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Artikel löschen?"));
    EXPECT_TRUE(texts(ask, "").contains(QStringLiteral("Der Bestand und der Verlauf dieses Artikels gehen verloren.")));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    tests::waitUntil([&] { return !ask || !ask->isVisible(); });
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(repo->collection("equipment").count("e4"), 1u);

    QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
    ask = opened<ZelvDialog>("stockDeleteAsk");
    ASSERT_NE(ask, nullptr);
    // Confirming also closes the item dialog, which may then be destroyed, so it is watched
    // through a guarded pointer instead of `d`.
    QPointer<StockItemDialog> watch = d;
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    tests::waitUntil([&] { return !watch || !watch->isVisible(); });
    EXPECT_EQ(repo->collection("equipment").count("e4"), 0u);
    repo->flushChanges();
    EXPECT_EQ(screen->card("e4"), nullptr);
    const auto ops = store->pending();
    ASSERT_FALSE(ops.empty());
    // The removal is queued as an operation of its own, and it is the last one, so nothing was
    // written to the item after it.
    EXPECT_EQ(ops.back().op, "delete");
    EXPECT_TRUE(repo->collection("haudit").empty());
}

TEST_F(StockScreenTest, MovementDialogBooksWithIdsAndRefusesOutOfRange) {
    kennel();
    open();
    QTest::mouseClick(action("e3", "stockIn"), Qt::LeftButton);
    auto* d = opened<StockMoveDialog>("stockMoveDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Wundsalbe"));
    // The unit follows the number here, plural for 4, while the amount label below names it in the
    // singular.
    EXPECT_EQ(d->stockLabel()->text(), QStringLiteral("Bestand: 4 Dosen"));
    EXPECT_EQ(d->kind(), "in");
    EXPECT_TRUE(d->kindButton("in")->isChecked());
    EXPECT_EQ(d->amountLabel()->text(), QStringLiteral("Menge (Dose)"));
    EXPECT_EQ(d->focusWidget(), d->amountField());
    d->setKind("adjust");
    EXPECT_EQ(d->amountLabel()->text(), QStringLiteral("Neuer Bestand"));
    d->setKind("out");
    d->amountField()->setText(QStringLiteral("1"));
    QTest::qWait(50);
    tests::saveScreenshot(d, QStringLiteral("stock_move_dialog"));

    // This count also serves the end of the test: after the refusals and the correction without
    // effect, the one real correction must leave exactly one more operation.
    const auto before = writes();
    // Zero, a negative amount, an empty field and text are all refused while the kind is "out".
    // Zero is refused as a movement but is a valid count for a correction, as shown further down.
    for (const char* refused : {"0", "-2", "", "viel"}) {
        SCOPED_TRACE(refused);
        d->amountField()->setText(QString::fromUtf8(refused));
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(writes(), before);
    }
    // A correction to the current quantity closes without a booking.
    d->setKind("adjust");
    d->amountField()->setText(QStringLiteral("4"));
    QTest::mouseClick(d->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(writes(), before);

    // A correction to 0 of 4 logs −4.
    StockMoveDialog zero(*repo, "e3", item("e3"), "in", screen.get());
    zero.setKind("adjust");
    zero.amountField()->setText(QStringLiteral("0"));
    zero.noteField()->setText(QStringLiteral("  abgelaufen "));
    zero.save();
    EXPECT_EQ(item("e3")["qty"], 0.0);
    const Doc& entry = item("e3")["log"].back();
    EXPECT_EQ(entry["type"], "adjust");
    // The change is worked out from the entered count: 0 less the 4 in stock gives −4. The note is
    // stored without its surrounding spaces.
    EXPECT_EQ(entry["delta"], -4.0);
    EXPECT_EQ(entry["text"], "abgelaufen");
    EXPECT_EQ(entry["by"], "Mia");
    EXPECT_EQ(entry["date"], "2025-03-07");
    EXPECT_EQ(entry["time"], "14:30");
    ASSERT_TRUE(entry.contains("id"));
    const auto ops = store->pending();
    ASSERT_EQ(ops.size(), before + 1);
    const Doc& sent = *ops.back().data;
    // A correction states what was counted, so it is sent as an absolute value; adding a
    // difference on top of another member's booking would miss the count.
    EXPECT_EQ(sent["__set"]["qty"], 0.0) << "a correction is sent as the count";
    EXPECT_FALSE(sent.contains("__inc"));
    // The log entry is sent as an addition with the same id as the local one, not as a whole new
    // log.
    ASSERT_EQ(sent["__logAdd"].size(), 1u);
    EXPECT_EQ(sent["__logAdd"][0]["id"], entry["id"]);
    EXPECT_TRUE(repo->collection("haudit").empty());
}

TEST_F(StockScreenTest, MovementBooksOnTheItemAsStoredNow) {
    kennel();
    open();
    // Copied on purpose: this snapshot keeps the quantity 40 while the stored item moves on.
    const Doc card = item("e1");
    // Another booking lands while the dialog built from the card is open.
    repo->patch("equipment", "e1", equipment::stockMovePatch(card, "in", "", "Ole", zelvori::now(), 10), false);
    StockMoveDialog d(*repo, "e1", card, "out", screen.get());
    d.amountField()->setText(QStringLiteral("5"));
    d.save();
    // The other booking brings 40 to 50, and taking 5 leaves 45. Working from the card's snapshot
    // would give 35 and lose Ole's entry.
    EXPECT_EQ(item("e1")["qty"], 45.0);
    ASSERT_EQ(item("e1")["log"].size(), 2u);
    EXPECT_EQ(item("e1")["log"][0]["by"], "Ole");
    // Movements are sent as a relative change, so bookings by several members add up instead of
    // overwriting each other.
    EXPECT_EQ(store->pending().back().data->at("__inc")["qty"], -5.0);

    // An item deleted meanwhile is not brought back by a booking or an edit.
    const Doc gone = item("e4");
    repo->removeDoc("equipment", "e4", false);
    StockMoveDialog late(*repo, "e4", gone, "in", screen.get());
    late.amountField()->setText(QStringLiteral("3"));
    late.save();
    StockItemDialog edit(*repo, std::string("e4"), gone, std::nullopt, screen.get());
    edit.save();
    EXPECT_EQ(repo->collection("equipment").count("e4"), 0u);
    // The removal is still the last queued operation, so neither the booking nor the edit wrote
    // anything.
    EXPECT_EQ(store->pending().back().op, "delete");
}

TEST_F(StockScreenTest, DialogsCheckTheRoleThemselves) {
    as(Role::guide);
    kennel();
    open();
    const auto before = writes();
    // Opened directly, past the cards' buttons.
    StockMoveDialog med(*repo, "e3", item("e3"), "in", screen.get());
    med.amountField()->setText(QStringLiteral("2"));
    med.save();
    StockMoveDialog adjust(*repo, "e1", item("e1"), "in", screen.get());
    adjust.setKind("adjust");  // not offered: stays "in"
    EXPECT_EQ(adjust.kind(), "in");
    StockItemDialog fresh(*repo, std::nullopt, Doc::object(), std::nullopt, screen.get());
    fresh.nameField()->setText(QStringLiteral("Neu"));
    fresh.save();
    StockItemDialog edit(*repo, std::string("e1"), item("e1"), std::nullopt, screen.get());
    edit.nameField()->setText(QStringLiteral("Umbenannt"));
    edit.save();
    EXPECT_EQ(edit.deleteButton(), nullptr);
    [[maybe_unused]] auto t = edit.askDelete();
    // Covers all attempts so far at once: the booking on medication, the new item, the rename and
    // the deletion. The last of these is called directly, since a guide gets no delete button.
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(item("e1")["name"], "Trockenfutter");
    EXPECT_EQ(item("e3")["qty"], 4);

    // The screen's own entry points refuse too.
    [[maybe_unused]] auto m = screen->_move("e3", item("e3"), "in");
    [[maybe_unused]] auto e = screen->_edit(std::string("e1"), item("e1"));
    // Gives a dialog that opens late the chance to appear, so the counts below would catch it.
    QCoreApplication::processEvents();
    // The two are `med` and `adjust`, built above with the screen as parent, so `_move` added
    // none. Likewise `fresh` and `edit` account for both item dialogs.
    EXPECT_TRUE(screen->findChildren<StockMoveDialog*>(QStringLiteral("stockMoveDialog")).size() == 2);
    EXPECT_TRUE(screen->findChildren<StockItemDialog*>().size() == 2);

}

TEST_F(StockScreenTest, HistoryShowsTheNewest100) {
    kennel();
    Doc log = Doc::array();
    // Odd entries add 2 and even ones take out 1. The quantity is simply the entry's number, not a
    // true running balance, so a displayed line can be traced back to its entry.
    for (int i = 1; i <= 150; ++i)
        log.push_back(Doc{{"date", "2025-03-01"}, {"time", "08:00"}, {"by", "Mia"}, {"type", i % 2 ? "in" : "out"},
                          {"delta", i % 2 ? 2.0 : -1.0}, {"qty", double(i)}, {"text", ""}});
    repo->patch("equipment", "e4", Doc{{"log", log}}, false);
    auto& s = open();
    QTest::mouseClick(action("e4", "stockHistory"), Qt::LeftButton);
    auto* d = opened<ZelvDialog>("stockHistoryDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("🕘 Kotbeutel"));
    const QStringList lines = texts(d, "stockHistoryLine");
    ASSERT_EQ(lines.size(), 100);
    // The newest comes first: of 150 entries the last 100 are shown, from 150 down to 51. Entry
    // 150 is even, so an outgoing one; 51 is odd, so an incoming one. The unit is singular for 1
    // and plural for 2.
    EXPECT_EQ(lines.front(), QStringLiteral("2025-03-01 08:00 · Entnahme -1 Packung → 150 · Mia"));
    EXPECT_EQ(lines.back(), QStringLiteral("2025-03-01 08:00 · Wareneingang +2 Packungen → 51 · Mia"));
    // The next history dialog has the same object name, so this one must be closed or `opened`
    // could return it again.
    d->reject();

    // Booties has never had a log, so the dialog shows a single notice in place of the lines.
    [[maybe_unused]] auto t = s._history(item("e2"));
    auto* none = opened<ZelvDialog>("stockHistoryDialog");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(texts(none, "stockHistoryNone"), QStringList{QStringLiteral("Noch keine Ereignisse.")});
    EXPECT_EQ(StockScreen::_kindLabel("adjust"), QStringLiteral("Korrektur"));
}
