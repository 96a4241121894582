/*
 * Drives the address book, the contact page and the log dialog through their real widgets, over a
 * repository on a local store in a temporary directory. The fixture pins the clock, resets the
 * settings and collects pushed pages instead of showing them. A test fills the store with
 * kennel(), switches the role with as() where needed and builds the screen for that role
 * afterwards. Dialogs open asynchronously, so the tests click, wait for a visible dialog, work on
 * child widgets found by object name and then wait for the repository to change.
 */
#include "screens/contacts/contacts_screen.h"

#include "contacts/contact_log.h"
#include "core/settings.h"
#include "core/ui/crud_screen.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "screens/common/page_stack.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

struct ContactScreens : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("contact_screens"));
    // Must stay declared before `repo`, which holds a plain pointer to it: members are destroyed
    // in reverse order, so the store outlives the repository.
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    // Owned by the fixture, whose destructor deletes them.
    std::vector<QWidget*> pushed;
    std::string balto;

    ContactScreens() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // Makes "today" 2025-03-07, the day that the log dialog fills in.
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        as(Role::admin);
        // The pusher holds `this`, so it must not stay installed beyond the fixture's life.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
    }
    // Pusher and pinned clock are global and would otherwise carry over into the next test. The
    // pages are deleted here in the body, while `repo`, which their screens refer to, still
    // exists.
    ~ContactScreens() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        pinNow(std::nullopt);
    }

    // Opens a new repository for the role on the same store, so the contacts that kennel() saved
    // as admin are there for the other roles as well. References into the former repository end
    // here.
    void as(Role role) {
        Membership m;
        m.role = role;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        repo->stop();
    }

    // c1 has every field filled and a log; c2 carries a label as its type, c3 a type name of its
    // own, and c4 nothing but a name.
    void kennel() {
        // Comes first because the log entry l2 below needs the id that save() returns.
        balto = repo->save(std::nullopt, j(R"({"name":"Balto","chip":"276000000000001"})"));
        Doc clinic = j(R"({"name":"Tierklinik Nord","type":"Tierklinik","phone":"0123 456","email":"info@klinik.example",
                           "address":"Hauptstr. 1\n12345 Nordstadt\nDeutschland","notes":"Notdienst über Zentrale","emergency":true,
                           "log":[{"id":"l1","date":"2025-01-10","type":"Impfung","dogId":"","note":"Tollwut für alle"},
                                  {"id":"l3","date":"irgendwann","type":"Sonstige","dogId":"","note":""}]})");
        // Appended last although it is not the newest, which leaves the stored order as l1, l3,
        // l2. The page has to show l3, l2, l1, so neither the stored order nor its plain reverse
        // would pass.
        clinic["log"].push_back(Doc{{"id", "l2"}, {"date", "2025-03-02"}, {"type", "Tierarzt"}, {"dogId", balto}, {"note", "Pfote genäht"}});
        repo->put("contacts", "c1", clinic);
        repo->put("contacts", "c2", j(R"({"name":"Schlittenbau Berg","type":"Kooperationspartner"})"));
        repo->put("contacts", "c3", j(R"({"name":"Hufschmied","type":"other","typeName":"Tierphysio","phone":"0999"})"));
        repo->put("contacts", "c4", j(R"({"name":"Ohne Typ"})"));
    }

    // Waits for a visible widget of the type and returns null when none appears in time, which the
    // callers assert on. With a null `name` the object name does not matter; of several visible
    // matches the last is taken.
    template <class T>
    T* shown(QWidget* in, const char* name) {
        T* d = nullptr;
        tests::waitUntil([&] {
            // Cleared on each poll, so a match from an earlier round cannot linger.
            d = nullptr;
            for (auto* w : in->findChildren<T*>(QString::fromUtf8(name)))
                if (w->isVisible()) d = w;
            return d != nullptr;
        });
        return d;
    }

    // Takes hidden labels too, so it also works on a screen that was never shown. The order found
    // is compared as well, which is how the tests check the order of the log.
    static QStringList texts(QWidget* in, const char* name) {
        QStringList out;
        for (auto* l : in->findChildren<QLabel*>(QString::fromUtf8(name))) out << l->text();
        return out;
    }
    // Counts hidden widgets too: 0 means that the control was not built at all, not merely that it
    // is out of sight.
    static int count(QWidget* in, const char* name) { return in->findChildren<QWidget*>(QString::fromUtf8(name)).size(); }
};

}  // namespace

TEST_F(ContactScreens, AddressBookTitlesTypesAndWhoMayAdd) {
    kennel();
    ContactsScreen s(*repo);
    s.resize(460, 700);
    s.show();
    const auto& ids = s.crud()->shownIds();
    EXPECT_EQ(ids.size(), 4u);
    // The "|" between the labels keeps a match from running across two of them: "Tierklinik · 0123
    // 456" must stand in a single label.
    auto cardText = [&](const std::string& id) {
        QStringList parts;
        for (auto* l : s.crud()->card(id)->findChildren<QLabel*>()) parts << l->text();
        return parts.join(QLatin1Char('|'));
    };
    EXPECT_TRUE(cardText("c1").contains(QStringLiteral("🆘 Tierklinik Nord")));
    EXPECT_TRUE(cardText("c1").contains(QStringLiteral("Tierklinik · 0123 456")));
    EXPECT_TRUE(cardText("c2").contains(QStringLiteral("Kooperationspartner")));
    // The contact's own typeName takes the place of the label for "other".
    EXPECT_TRUE(cardText("c3").contains(QStringLiteral("Tierphysio · 0999")));
    // A contact without a type is listed as "Sonstige".
    EXPECT_TRUE(cardText("c4").contains(QStringLiteral("Sonstige")));
    ASSERT_TRUE(s.crud()->addButton());
    tests::saveScreenshot(&s, QStringLiteral("contacts_address_book"));

    // Every member opens a contact; only managers add.
    as(Role::guide);
    ContactsScreen g(*repo);
    g.resize(460, 700);
    g.show();
    EXPECT_FALSE(g.crud()->addButton());
    // Runs the whole way from the list's onOpen through openContact() to the fixture's pusher,
    // which records the page.
    g.crud()->tap("c2");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Schlittenbau Berg"));
    ASSERT_TRUE(pushed[0]->findChild<ContactDetailScreen*>());
}

TEST_F(ContactScreens, EmptyAddressBookAndANewContactNeedsAName) {
    ContactsScreen s(*repo);
    s.resize(460, 700);
    s.show();
    ASSERT_TRUE(s.crud()->emptyLabel());
    EXPECT_EQ(s.crud()->emptyLabel()->text(), QStringLiteral("Noch keine Einträge."));
    s.crud()->addButton()->click();
    auto* d = shown<ZelvDialog>(&s, "crudEditDialog");
    ASSERT_TRUE(d);
    // Fills in just the phone, so that the save is refused for want of a name.
    d->findChild<QLineEdit*>(QStringLiteral("field_phone"))->setText(QStringLiteral("0123"));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ZelvDialog* notice = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        // The notice is a child of the edit dialog, so the search starts there and cannot find the
        // edit dialog itself.
        for (auto* w : d->findChildren<ZelvDialog*>())
            if (w->isVisible()) notice = w;
        return notice != nullptr;
    }));
    EXPECT_EQ(qobject_cast<QLabel*>(notice->content())->text(), QStringLiteral("Name ist erforderlich."));
    EXPECT_TRUE(repo->collection("contacts").empty());
    notice->accept();
    // The edit dialog is used again only after the notice on top of it has gone.
    ASSERT_TRUE(tests::waitUntil([&] { return !notice->isVisible(); }));
    d->findChild<QLineEdit*>(QStringLiteral("field_name"))->setText(QStringLiteral("Praxis Süd"));
    d->findChild<QCheckBox*>(QStringLiteral("field_emergency"))->setChecked(true);
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("contacts").empty(); }));
    const Doc& saved = repo->collection("contacts").begin()->second;
    EXPECT_EQ(str(saved, "name"), "Praxis Süd");
    // Nothing was picked in the type field, which is stored as an empty text and not as the first
    // option.
    EXPECT_EQ(str(saved, "type"), "");
    EXPECT_TRUE(boolean(saved, "emergency"));
    // The user id that as() passed to the repository.
    EXPECT_EQ(str(saved, "by"), "u1");
}

TEST_F(ContactScreens, ContactPageHeaderAddressAndLog) {
    kennel();
    ContactDetailScreen s(*repo, "c1");
    s.resize(460, 900);
    s.show();
    EXPECT_EQ(s.titleText(), QStringLiteral("Tierklinik Nord"));
    EXPECT_EQ(texts(&s, "contactAvatar"), QStringList{QStringLiteral("TN")});
    EXPECT_EQ(texts(&s, "contactName"), QStringList{QStringLiteral("🆘 Tierklinik Nord")});
    EXPECT_EQ(texts(&s, "contactType"), QStringList{QStringLiteral("Tierklinik")});
    EXPECT_EQ(texts(&s, "contactAddress"), QStringList{QStringLiteral("Hauptstr. 1, 12345 Nordstadt, Deutschland")});
    EXPECT_TRUE(s.findChild<QPushButton*>(QStringLiteral("phoneChip")));
    EXPECT_TRUE(s.findChild<QPushButton*>(QStringLiteral("mailChip")));
    EXPECT_EQ(count(&s, "contactNotes"), 1);
    // Latest first; a malformed day as stored (it sorts after the digits); the dog only where one is set.
    EXPECT_EQ(texts(&s, "logTitle"), (QStringList{QStringLiteral("Sonstige"), QStringLiteral("Tierarzt · Balto"), QStringLiteral("Impfung")}));
    EXPECT_EQ(texts(&s, "logSubtitle"),
              (QStringList{QStringLiteral("irgendwann"), QStringLiteral("02.03.2025\nPfote genäht"), QStringLiteral("10.01.2025\nTollwut für alle")}));
    tests::saveScreenshot(&s, QStringLiteral("contacts_contact_page"));

    // Removing an entry writes the log without it at once; the page rebuilds without stray controls.
    ASSERT_EQ(count(&s, "removeLogButton"), 3);
    // Index 0 is the card shown first, the entry dated "irgendwann".
    s.findChildren<QToolButton*>(QStringLiteral("removeLogButton"))[0]->click();
    QCoreApplication::processEvents();
    // The rebuild after the click discards the old content with deleteLater(), and processEvents()
    // alone can leave that pending. Without this line the old cards could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(contacts::contactLog(repo->collection("contacts").at("c1")).size(), 2u);
    // Each rebuild leaves one more old content behind until the deletions run. Afterwards exactly
    // one set may remain: two remove buttons for the two entries left, and one add button.
    for (int i = 0; i < 3; ++i) s.rebuild();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count(&s, "removeLogButton"), 2);
    EXPECT_EQ(count(&s, "addLogButton"), 1);

    // A contact without anything else: "—" for the address, no chips, no notes, the empty log text.
    ContactDetailScreen plain(*repo, "c4");
    EXPECT_EQ(texts(&plain, "contactAddress"), QStringList{QStringLiteral("—")});
    // The initials of "Ohne Typ".
    EXPECT_EQ(texts(&plain, "contactAvatar"), QStringList{QStringLiteral("OT")});
    EXPECT_FALSE(plain.findChild<QPushButton*>(QStringLiteral("phoneChip")));
    EXPECT_EQ(count(&plain, "contactNotes"), 0);
    EXPECT_EQ(texts(&plain, "logEmpty"), QStringList{QStringLiteral("Noch keine Log-Einträge.")});
}

TEST_F(ContactScreens, MembersWhoAreNotManagersOnlyRead) {
    kennel();
    // Each round's screen is destroyed at the end of the loop body, before as() replaces the
    // repository it refers to.
    for (Role role : {Role::guide, Role::vet, Role::doghandler}) {
        as(role);
        ContactDetailScreen s(*repo, "c1");
        // Names the role in a failure message, as the checks are the same in each round.
        SCOPED_TRACE(roleName(role));
        EXPECT_EQ(count(&s, "logCard"), 3);
        for (const char* name : {"removeLogButton", "addLogButton", "editContactButton", "removeContactButton"}) EXPECT_EQ(count(&s, name), 0) << name;
    }
    // The counterpart to the loop: a kennel manager gets the controls too, not just the admin.
    as(Role::kennelmanager);
    ContactDetailScreen m(*repo, "c1");
    for (const char* name : {"addLogButton", "editContactButton", "removeContactButton"}) EXPECT_EQ(count(&m, name), 1) << name;
}

TEST_F(ContactScreens, LogDialogStoresTodayTypeDogAndTrimmedNote) {
    kennel();
    // c2 starts without a log, so the entries saved here are found at index 0 and 1.
    ContactDetailScreen s(*repo, "c2");
    s.resize(460, 800);
    s.show();
    s.findChild<QPushButton*>(QStringLiteral("addLogButton"))->click();
    auto* d = shown<ZelvDialog>(&s, "contactLogDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Neuer Log-Eintrag"));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("logDate"))->text(), QStringLiteral("2025-03-07"));
    auto* type = d->findChild<QComboBox*>(QStringLiteral("logType"));
    ASSERT_EQ(type->count(), 4);
    EXPECT_EQ(type->currentText(), QStringLiteral("Tierarzt"));
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("logNote"))->placeholderText(), QStringLiteral("z. B. was wurde gemacht"));
    // No dog, empty note: saved all the same.
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !contacts::contactLog(repo->collection("contacts").at("c2")).empty(); }));
    // A copy, so it stays valid while the log changes further down.
    Doc entry = contacts::contactLog(repo->collection("contacts").at("c2"))[0];
    EXPECT_EQ(str(entry, "dogId"), "");
    EXPECT_EQ(str(entry, "type"), "Tierarzt");
    EXPECT_EQ(str(entry, "date"), "2025-03-07");
    EXPECT_EQ(str(entry, "note"), "");
    // rfind() from position 0 can match only at the start, so 0 means that the id begins with "l".
    EXPECT_EQ(str(entry, "id").rfind("l", 0), 0u);
    // The outbox carries the log it was made from, the document does not.
    EXPECT_FALSE(repo->collection("contacts").at("c2").contains("__logBase"));

    // A second entry with a dog, a type and a note to trim.
    s.findChild<QPushButton*>(QStringLiteral("addLogButton"))->click();
    // Only a visible dialog counts, so the first one, closed but perhaps not yet deleted, is not
    // picked up again.
    d = shown<ZelvDialog>(&s, "contactLogDialog");
    ASSERT_TRUE(d);
    // The second type in the list is "Impfung", as the stored entry confirms below.
    d->findChild<QComboBox*>(QStringLiteral("logType"))->setCurrentIndex(1);
    auto* picker = d->findChild<SearchPickerField*>(QStringLiteral("logDog"));
    // Opens the picker without a click; the task is kept until the end of the test while the
    // dialog it waits for is operated.
    auto pick = picker->pick();
    // No object name is given, so any visible PickDialog beneath the log dialog will do.
    auto* pd = shown<PickDialog>(d, nullptr);
    ASSERT_TRUE(pd);
    pd->choose(balto);
    // The choice reaches the field only when the picker's coroutine resumes; saving earlier could
    // miss the dog.
    ASSERT_TRUE(tests::waitUntil([&] { return picker->value() == std::optional<std::string>(balto); }));
    d->findChild<QLineEdit*>(QStringLiteral("logNote"))->setText(QStringLiteral("  Auffrischung  "));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return contacts::contactLog(repo->collection("contacts").at("c2")).size() == 2; }));
    // contactLog() gives the entries in stored order, where a new one goes to the end, so this is
    // the second entry although both have the same day.
    entry = contacts::contactLog(repo->collection("contacts").at("c2"))[1];
    EXPECT_EQ(str(entry, "dogId"), balto);
    EXPECT_EQ(str(entry, "type"), "Impfung");
    EXPECT_EQ(str(entry, "note"), "Auffrischung");
}

TEST_F(ContactScreens, EditKeepsAnOlderTypeAndRemoveClosesThePage) {
    kennel();
    auto* s = new ContactDetailScreen(*repo, "c1");
    // Uses a real stack instead of the fixture's pusher, because removing the contact has to close
    // the page it is shown on.
    PageStack stack;
    stack.setRoot(new QWidget);
    // The stack now holds two pages, the plain root and the contact.
    stack.push(titledPage(s->titleText(), s, true));
    stack.resize(460, 800);
    stack.show();
    ASSERT_TRUE(s->findChild<QPushButton*>(QStringLiteral("editContactButton")));
    s->findChild<QPushButton*>(QStringLiteral("editContactButton"))->click();
    auto* d = shown<ZelvDialog>(&stack, "crudEditDialog");
    ASSERT_TRUE(d);
    // The stored "Tierklinik" is a label and none of the option keys clinic, partner, supplier and
    // other, so nothing is selected.
    EXPECT_EQ(d->findChild<QComboBox*>(QStringLiteral("field_type"))->currentIndex(), -1);
    d->findChild<QLineEdit*>(QStringLiteral("field_name"))->setText(QStringLiteral("Tierklinik Nordstadt"));
    d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return str(repo->collection("contacts").at("c1"), "name") == "Tierklinik Nordstadt"; }));
    const Doc& c = repo->collection("contacts").at("c1");
    // Saving with nothing selected leaves the older type in place instead of clearing it.
    EXPECT_EQ(str(c, "type"), "Tierklinik");
    EXPECT_EQ(contacts::contactLog(c).size(), 3u);
    // The open page has followed the edit by itself, through the repository's change signal and
    // rebuild().
    EXPECT_EQ(s->titleText(), QStringLiteral("Tierklinik Nordstadt"));

    // Cancelling keeps it; confirming removes it.
    s->findChild<QPushButton*>(QStringLiteral("removeContactButton"))->click();
    auto* ask = shown<ZelvDialog>(&stack, "removeContactDialog");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Kontakt entfernen?"));
    ask->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    // Waits until the cancelled dialog is destroyed and not just hidden, so that the next search
    // can only find the new one.
    ASSERT_TRUE(tests::waitUntil([&] { return !stack.findChild<ZelvDialog*>(QStringLiteral("removeContactDialog")); }));
    EXPECT_TRUE(repo->collection("contacts").count("c1"));
    s->findChild<QPushButton*>(QStringLiteral("removeContactButton"))->click();
    ask = shown<ZelvDialog>(&stack, "removeContactDialog");
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->collection("contacts").count("c1"); }));
    // Only the root is left; `s` went with its page and must not be used from here on.
    EXPECT_EQ(stack.depth(), 1);
}
