/*
 * Runs the equipment register against a local cloud emulator, a store in a temporary directory and
 * a pinned clock, and checks both what the widgets show and what ends up in the repository. The
 * fixture signs in one member, builds a repository for a chosen role and keeps pushed pages in a
 * list instead of showing them. A typical test stores items with `put`, creates the screen with
 * `open`, clicks a card button found by object name, waits for the dialog, and then reads the
 * documents back. Role, repository and screen depend on each other in that order, so choosing
 * another role throws the screen away and needs a new `open`.
 */
#include "screens/equipment/equipment_screen.h"

#include "core/settings.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "equipment/eq_link.h"
#include "screens/common/page_registry.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
// Has to stand before the ZXing header: with it `Result::text()` gives a UTF-8 `std::string`,
// which `decodeQr` returns directly.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using Json = nlohmann::json;

namespace {

using zelvori::tests::j;

// Texts of the labels called `name` below `in`, leaving out those that are hidden. Visibility is
// asked relative to the window, so a label counts by its own and its parents' state even if the
// window itself is not on screen. An empty list therefore means either no such label or a hidden
// one.
QStringList labelTexts(QWidget* in, const char* name) {
    QStringList out;
    for (auto* l : in->findChildren<QLabel*>(QString::fromUtf8(name)))
        if (l->isVisibleTo(in->window())) out << l->text();
    return out;
}

// Reads a QR code back from its picture, giving an empty string when none is recognised, so a
// comparison with the expected link then fails instead of crashing.
std::string decodeQr(const QImage& source) {
    // The reader is told below that a pixel is one luminance byte, so the picture must first be
    // brought to 8-bit gray. The converted copy has to outlive the view, which merely points into
    // its bits.
    const QImage img = source.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The row stride is passed explicitly because QImage pads rows to four bytes: a picture 245
    // pixels wide has rows of 248 bytes, and without the stride the rows would be read skewed.
    const ZXing::ImageView view(img.constBits(), img.width(), img.height(), ZXing::ImageFormat::Lum, int(img.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    return r.isValid() ? r.text() : std::string();
}

// Member order matters: the repository is given raw pointers to the client and the store, so these
// are declared before it and outlive it. The screen in turn holds a reference to the repository
// and must go before it.
struct EquipmentScreenTest : ::testing::Test {
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    std::string me;
    QString dir = tests::tempDir(QStringLiteral("equipment_screen"));
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    std::unique_ptr<EquipmentScreen> screen;
    std::vector<QWidget*> pushed;

    // The call to `as` comes last because it needs the client, the store and the user id set up
    // above. The role the screen sees comes from the `Membership` built there, not from the member
    // document seeded here.
    EquipmentScreenTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // Expected dates and day counts in the tests rest on this day: a last check on 2025-03-02
        // reads as five days ago, and a task due today gets 2025-03-07.
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        setKennelId("k1");
        rest = cloud.signedIn("mia@example.org");
        me = rest->uid();
        store = LocalStore::open("k1", me, dir);
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
        cloud.emu().seed("kennels/k1/members/" + me, Json{{"role", "admin"}, {"active", true}, {"name", "Mia"}});
        cloud.emu().seed("kennels/k1/members/u_gus", Json{{"role", "guide"}, {"active", true}, {"name", "Gustav"}, {"email", "gus@example.org"}});
        cloud.emu().seed("kennels/k1/members/u_lea", Json{{"role", "guide"}, {"active", true}, {"email", "lea@example.org"}});
        // An inactive member, so that the damage report test can show that he is missing from the
        // choice of people.
        cloud.emu().seed("kennels/k1/members/u_old", Json{{"role", "guide"}, {"active", false}, {"name", "Olaf"}});
        // Pages the screen would open land in `pushed`, where a test can look into them. The
        // fixture owns them from then on and deletes them at the end.
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        as(Role::admin);
    }
    // The page pusher goes first since its lambda captures this fixture. Pushed pages and the
    // screen work on the repository, so they are deleted while it still exists; the clock and
    // kennel id are global and must be put back for the next test.
    ~EquipmentScreenTest() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        screen.reset();
        repo.reset();
        pinNow(std::nullopt);
        resetKennelId();
    }

    // Replaces the repository by one for the given role; `withRest` false leaves it without a
    // cloud client. The screen is dropped first because it refers to the old repository, so
    // references from an earlier `open` or `item` are dead after this call. Call it before `put`,
    // which writes to the current repository.
    void as(Role role, bool withRest = true) {
        screen.reset();
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Mia";
        repo = std::make_unique<DogRepository>(withRest ? rest.get() : nullptr, store.get(), m, me, "mia@example.org");
    }

    // Stores an item through the repository directly, past the role checks of the screen, so a
    // test running as a guide can still prepare items. The flush hands the change on at once
    // instead of leaving it pending for an open screen.
    void put(const std::string& id, const std::string& json) {
        repo->restoreDoc("equipment", id, Doc::parse(json));
        repo->_changed();
        repo->flushChanges();
    }

    // Shows a new screen at a fixed size, which the scroll bar test relies on to tell a short list
    // from a long one. The returned reference is valid until the next `open` or `as`.
    EquipmentScreen& open(const QString& search = {}, std::optional<std::string> itemId = std::nullopt) {
        screen = std::make_unique<EquipmentScreen>(*repo, search, itemId);
        screen->resize(520, 900);
        screen->show();
        return *screen;
    }

    const Doc& item(const std::string& id) { return repo->collection("equipment").at(id); }

    // Needs the item to be shown with its card made, since the card is used without a check. Use
    // `action` where the card may be missing.
    QString sub(const std::string& id) { return screen->card(id)->findChild<QLabel*>(QStringLiteral("eqSub"))->text(); }
    QString detail(const std::string& id) { return screen->card(id)->findChild<QLabel*>(QStringLiteral("eqDetail"))->text(); }
    // Null stands for a missing button and for a missing card alike. A test that expects no button
    // should therefore make sure elsewhere that the card is there.
    QPushButton* action(const std::string& id, const char* name) {
        QWidget* c = screen->card(id);
        return c ? c->findChild<QPushButton*>(QString::fromUtf8(name)) : nullptr;
    }

    // Waits for a visible widget of type T with the given object name, as dialogs appear some
    // turns of the event loop after the click. Gives null when the wait ends without one, so
    // callers assert on the result before using it.
    template <class T>
    T* opened(const char* name) {
        T* found = nullptr;
        tests::waitUntil([&] {
            for (auto* d : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(d); t && t->isVisible() && t->objectName() == QLatin1String(name)) found = t;
            // A dialog may be a window of its own or sit inside the screen. The second kind is
            // missing from the top-level widgets, so the screen's children are searched too.
            if (screen)
                for (auto* d : screen->findChildren<T*>(QString::fromUtf8(name)))
                    if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }

    // Waits until some toast is up and returns its text. A toast still showing from an earlier
    // step satisfies the wait at once, so a second message in one test cannot be told from the
    // first this way.
    QString toast() {
        tests::waitUntil([] { return currentToast() != nullptr; });
        return currentToast() ? currentToast()->text() : QString();
    }
};

}  // namespace

// The eight documents cover one state after the other: out, needs repair, check due, in use, ready
// and retired, plus a stock item. They are stored in another order than the one expected, so the
// order must come from sorting.
TEST_F(EquipmentScreenTest, ListOrdersFiltersSearchesAndCounts) {
    put("r1", R"({"name":"beta","type":"sled","status":"ready","lastCheck":"2025-03-07"})");
    put("r2", R"({"name":"Alpha","type":"sled","status":"ready","lastCheck":"2025-03-07"})");
    put("o1", R"({"name":"Kaputt","type":"atv","status":"out"})");
    put("n1", R"({"name":"Wackel","type":"cart","status":"needs_repair"})");
    // Stored as ready, yet due: the last check was 34 days ago and the interval is 7 days. It must
    // therefore come ahead of the item in use and of the other ready ones.
    put("d1", R"({"name":"Fällig","type":"lamp","status":"ready","checkEvery":7,"lastCheck":"2025-02-01"})");
    put("u1", R"({"name":"Unterwegs","type":"gps","status":"in_use","serial":"sn-123"})");
    put("x1", R"({"name":"Alt","type":"helmet","status":"retired","location":"Große Halle"})");
    // A consumable belongs to the stock and gets no card, which is why eight stored documents give
    // a count of seven.
    put("s1", R"({"name":"Futter","consumable":true,"qty":5})");
    auto& s = open();
    // Within the ready items the name decides: r2 (Alpha) precedes r1 (beta), against the order of
    // their ids. The retired item comes last.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"o1", "n1", "d1", "u1", "r2", "r1", "x1"}));
    EXPECT_EQ(s.countLabel()->text(), QStringLiteral("7 von 7 Einträgen"));

    s.chooseStatus("ready");
    // The filter goes by the stored status, so the due item stays among the ready ones and still
    // leads them. The second number of the count remains the total of seven.
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"d1", "r2", "r1"}));
    EXPECT_EQ(s.countLabel()->text(), QStringLiteral("3 von 7 Einträgen"));
    // The retired item has no chip: only "Alle" shows it.
    EXPECT_EQ(s.chip(QStringLiteral("retired")), nullptr);
    QTest::mouseClick(s.chip(QStringLiteral("out")), Qt::LeftButton);
    tests::waitUntil([&] { return s.shownIds().size() == 1; });
    EXPECT_EQ(s.shownIds(), (std::vector<std::string>{"o1"}));
    // A second click on the chosen chip lifts the filter, and the chip for all items becomes
    // checked again.
    QTest::mouseClick(s.chip(QStringLiteral("out")), Qt::LeftButton);
    tests::waitUntil([&] { return s.shownIds().size() == 7; });
    EXPECT_TRUE(s.chip(QStringLiteral("all"))->isChecked());

    struct Case { const char* q; std::vector<std::string> ids; };
    // The queries hit different fields: part of a serial number in other case, the German name of
    // the type, the location, and a name with blanks around it. The last one matches just a stock
    // item and leaves the list empty; it must stay last because the empty label is checked after
    // the loop.
    const Case cases[] = {
        {"SN-12", {"u1"}},
        {"schlitten", {"r2", "r1"}},
        {"Halle", {"x1"}},
        {"  ALPHA ", {"r2"}},
        {"futter", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        s.searchField()->setText(QString::fromUtf8(c.q));
        EXPECT_EQ(s.shownIds(), c.ids);
    }
    EXPECT_NE(s.emptyLabel(), nullptr);
    EXPECT_EQ(s.emptyLabel()->text(), QStringLiteral("Kein Equipment."));
}

TEST_F(EquipmentScreenTest, CountOfTwelveAndCardTexts) {
    // Nine plain items and the three below make twelve, so the count text is tried with a
    // two-digit total.
    for (int i = 0; i < 9; ++i) put("f" + std::to_string(i), R"({"name":"Leine","type":"gangline","status":"ready"})");
    // The issue is an object here, and its text is shown without the blanks around it. The
    // quantity of 4 appears, the open work order is named, and 123.4 km since service is rounded
    // to 123.
    put("a", R"({"name":"ATV 2","type":"atv","status":"out","qty":4,"location":"Scheune","lastCheck":"2025-03-07","issue":{"text":" Achse "},"job":"Achse tauschen","done":false,"serviceKm":500,"kmSinceService":123.4,"issueBy":"Mia"})");
    // Numbers stored as strings must read like real ones, hence the same 123/500 km as on the
    // first card. A quantity of 1 is not mentioned, and a check five days ago with an interval of
    // three makes it due.
    put("b", R"({"name":"Lampe","type":"lamp","status":"in_use","qty":1,"lastCheck":"2025-03-02","serviceKm":"500","kmSinceService":"123.4","inUse":{"by":"Gustav"},"checkEvery":3})");
    // Text that is no number gives no service part at all, and a work order already done is left
    // out. Without a last check the card says that there never was one.
    put("c", R"({"name":"Helm","type":"helmet","status":"out","serviceKm":"abc","job":"Riemen","done":true,"manufacturer":"Petzl","size":"L","purchaseDate":"2024-01-02"})");
    auto& s = open();
    s.chooseStatus("out");
    EXPECT_EQ(s.countLabel()->text(), QStringLiteral("2 von 12 Einträgen"));
    s.chooseStatus(std::nullopt);

    EXPECT_EQ(sub("a"), QStringLiteral("Außer Betrieb\nATV · 4 Stück · Scheune · Achse · Auftrag: Achse tauschen"));
    EXPECT_EQ(detail("a"), QStringLiteral("Zuletzt geprüft: heute · 123/500 km · gemeldet von Mia"));
    EXPECT_EQ(sub("b"), QStringLiteral("Im Einsatz\nLampen · Prüfung fällig"));
    EXPECT_EQ(detail("b"), QStringLiteral("Zuletzt geprüft: vor 5 Tag(en) · 123/500 km · ▶️ Im Einsatz · Gustav"));
    EXPECT_EQ(sub("c"), QStringLiteral("Außer Betrieb\nHelme"));
    EXPECT_EQ(detail("c"), QStringLiteral("Petzl · L · Kaufdatum 2024-01-02 · Zuletzt geprüft: noch nie"));
    EXPECT_EQ(screen->card("a")->findChild<QLabel*>(QStringLiteral("eqTitle"))->property("ampel").toInt(), 2);

    // Kilometres turn into miles after the rebuild: 123.4 / 1.609344 is 76.7, shown as 77, and 500
    // / 1.609344 is 310.7, shown as 311.
    AppSettings::instance().setUnits("us");
    s.rebuild();
    EXPECT_EQ(detail("a"), QStringLiteral("Zuletzt geprüft: heute · 77/311 mi · gemeldet von Mia"));
}

// The register stores the reporter's user id: the card names the member.
TEST_F(EquipmentScreenTest, ReporterIsNamedNotShownByUserId) {
    const std::string gus = "Xk3s9QpL2mN8vT4wR7yZ1aB5cD6e";
    // Placed in the directory and not among the members, so the name on the card can come from the
    // directory alone. It is seeded before the screen opens, since the screen asks the cloud for
    // it.
    cloud.emu().seed("kennels/k1/directory/" + gus, Json{{"name", "Gustav"}});
    put("a", R"({"name":"ATV 2","type":"atv","status":"out","lastCheck":"2025-03-07","issueBy":")" + gus + R"("})");
    put("b", R"({"name":"Helm","type":"helmet","status":"needs_repair","lastCheck":"2025-03-07","issueBy":")" + me + R"("})");
    // This reporter is in neither the members nor the directory. The whole reporter part must be
    // left out then, rather than showing the raw id.
    put("c", R"({"name":"Lampe","type":"lamp","status":"out","lastCheck":"2025-03-07","issueBy":"Qw8e7r6t5y4u3i2o1pAsDfGhJk9L"})");
    open();
    // Your own report at once, others once the directory has answered.
    EXPECT_EQ(detail("b"), QStringLiteral("Zuletzt geprüft: heute · gemeldet von Mia"));
    // Waiting for this name also shows that the directory has answered. The check on the unnamed
    // reporter below comes after it, so it does not pass merely because the answer is still on its
    // way.
    EXPECT_TRUE(tests::waitUntil([&] { return detail("a").endsWith(QStringLiteral("gemeldet von Gustav")); })) << detail("a").toStdString();
    // A member nobody can name: no user id on the card.
    EXPECT_EQ(detail("c"), QStringLiteral("Zuletzt geprüft: heute"));
    QTest::qWait(20);
    tests::saveScreenshot(screen.get(), QStringLiteral("equipment_reported_by"));

    // A report made here names the reporter too.
    QTest::mouseClick(action("c", "eqReport"), Qt::LeftButton);
    auto* d = opened<EqReportDialog>("eqReportDialog");
    ASSERT_NE(d, nullptr);
    d->textField()->setPlainText(QStringLiteral("Kabel lose"));
    // The dialog may be deleted when it closes. The guarded pointer turns null in that case, so
    // the wait can ask about it without touching freed memory; other tests use the same pattern.
    QPointer<EqReportDialog> watch = d;
    QTest::mouseClick(d->sendButton(), Qt::LeftButton);
    tests::waitUntil([&] { return !watch || !watch->isVisible(); });
    EXPECT_TRUE(tests::waitUntil([&] { return detail("c").endsWith(QStringLiteral("gemeldet von Mia")); })) << detail("c").toStdString();
}

TEST_F(EquipmentScreenTest, StockEntryCountsMatchingStockItems) {
    // Of the three stock items two are critical: 2 left with a minimum of 10, and 0 left with no
    // minimum at all. The third has 50 with a minimum of 10, and the sled is no stock item, so it
    // does not count.
    put("e1", R"({"name":"Schlitten","type":"sled","status":"ready"})");
    put("s1", R"({"name":"Trockenfutter","category":"food","consumable":true,"qty":2,"minQty":10})");
    put("s2", R"({"name":"Futterschale","category":"supplies","consumable":true,"qty":0})");
    put("s3", R"({"name":"Booties","category":"booties","consumable":true,"qty":50,"minQty":10})");
    auto& s = open();
    ASSERT_NE(s.stockEntry(), nullptr);
    EXPECT_EQ(labelTexts(s.stockEntry(), "eqStockTitle"), QStringList{QStringLiteral("Lager öffnen (3)")});
    EXPECT_EQ(labelTexts(s.stockEntry(), "eqStockCritical"), QStringList{QStringLiteral("⚠️ 2 kritisch")});
    s.setSearch(QStringLiteral("futter"));
    EXPECT_EQ(labelTexts(s.stockEntry(), "eqStockTitle"), QStringList{QStringLiteral("Lager öffnen (2)")});
    s.setSearch(QStringLiteral("booties"));
    EXPECT_EQ(labelTexts(s.stockEntry(), "eqStockTitle"), QStringList{QStringLiteral("Lager öffnen (1)")});
    // The one match is well stocked, so the warning disappears while the entry itself stays.
    EXPECT_TRUE(labelTexts(s.stockEntry(), "eqStockCritical").isEmpty());
    s.setSearch(QStringLiteral("helm"));
    // Without a matching stock item the entry is taken away as a whole. The search is therefore
    // cleared next, and the entry fetched anew for the click.
    EXPECT_EQ(s.stockEntry(), nullptr);
    s.setSearch(QString());
    QTest::mouseClick(s.stockEntry(), Qt::LeftButton);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_NE(pushed.back()->findChild<QWidget*>(QStringLiteral("stockScreen")), nullptr);
}

TEST_F(EquipmentScreenTest, EditorListScreenshot) {
    put("a", R"({"name":"ATV 2","type":"atv","status":"out","issue":"Achse gebrochen","issueBy":"Mia","lastCheck":"2025-03-01"})");
    put("b", R"({"name":"Rennschlitten","type":"sled","status":"ready","location":"Halle","checkEvery":7,"lastCheck":"2025-02-01","serviceKm":500,"kmSinceService":120})");
    put("c", R"({"name":"Stirnlampen","type":"lamp","status":"in_use","qty":6,"inUse":{"by":"Gustav"}})");
    put("s1", R"({"name":"Trockenfutter","category":"food","consumable":true,"qty":2,"minQty":10})");
    auto& s = open();
    EXPECT_NE(s.addButton(), nullptr);
    EXPECT_NE(s.openLinkButton(), nullptr);
    EXPECT_NE(action("a", "eqRepaired"), nullptr);
    // The sled is overdue for its check but has the status ready, so no repair is offered: a due
    // check alone does not bring the button.
    EXPECT_EQ(action("b", "eqRepaired"), nullptr);
    tests::saveScreenshot(&s, QStringLiteral("equipment_list_editor"));
}

// A list that fits the page shows no scroll bar, from the first frame on; one that does not, does.
TEST_F(EquipmentScreenTest, ScrollBarOnlyWhenTheListDoesNotFit) {
    // Looked up anew at each call, because the test replaces the screen and with it the scroll
    // bar.
    auto bar = [this] { return screen->findChild<QScrollArea*>(QStringLiteral("eqScroll"))->verticalScrollBar(); };
    // Several turns of the event loop, as a layout change can post further events that a single
    // turn would leave waiting.
    auto settle = [] {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    };
    open();  // nothing yet
    EXPECT_FALSE(bar()->isVisible()) << "range up to " << bar()->maximum();
    put("a", R"({"name":"ATV 2","type":"atv","status":"out","issue":"Achse gebrochen","issueBy":"Mia"})");
    put("b", R"({"name":"Rennschlitten","type":"sled","status":"ready","location":"Halle"})");
    put("s1", R"({"name":"Trockenfutter","category":"food","consumable":true,"qty":2,"minQty":10})");
    // Dropped so that the next screen is built from the stored items. Keeping it would test the
    // update in place, which the twenty added items below cover.
    screen.reset();
    open();
    // As shown, before the page has had a turn of the event loop: what its first frame paints.
    EXPECT_FALSE(bar()->isVisible()) << "range up to " << bar()->maximum();
    settle();
    EXPECT_FALSE(bar()->isVisible()) << "range up to " << bar()->maximum();
    for (int i = 0; i < 20; ++i) put("m" + std::to_string(i), R"({"name":"Geschirr","type":"harness","status":"ready"})");
    settle();
    EXPECT_TRUE(bar()->isVisible());
    // The list shrinks back to what fits, so the bar must go again and not remain from the longer
    // list.
    for (int i = 0; i < 20; ++i) repo->removeDoc("equipment", "m" + std::to_string(i));
    repo->flushChanges();
    settle();
    EXPECT_FALSE(bar()->isVisible()) << "range up to " << bar()->maximum();
}

TEST_F(EquipmentScreenTest, GuideSeesNoActionsAndClosesOwnWorkOrder) {
    // The role is set before the items are stored, since `as` makes a new repository.
    as(Role::guide);
    // Two open work orders, one assigned to the signed-in guide and one to somebody else: just the
    // first may offer the button that closes it.
    put("a", (R"({"name":"ATV 2","type":"atv","status":"needs_repair","job":"Bremse prüfen","done":false,"assignedTo":[")" + me + R"("]})").c_str());
    put("b", R"({"name":"Schlitten","type":"sled","status":"ready","job":"Kufen","done":false,"assignedTo":["u_other"]})");
    auto& s = open();
    EXPECT_EQ(s.addButton(), nullptr);
    for (const char* id : {"a", "b"}) {
        EXPECT_EQ(screen->card(id)->findChild<QWidget*>(QStringLiteral("eqActions")), nullptr);
        EXPECT_EQ(action(id, "eqEdit"), nullptr);
    }
    EXPECT_EQ(action("b", "eqDone"), nullptr);
    ASSERT_NE(action("a", "eqDone"), nullptr);
    EXPECT_EQ(action("a", "eqDone")->text(), QStringLiteral("Erledigt"));
    tests::saveScreenshot(&s, QStringLiteral("equipment_list_guide"));
    // The guide's own writes are refused for checks and repairs.
    s._checkedNow("a");
    s._repaired("a");
    s._markDone("b");
    EXPECT_FALSE(item("a").contains("lastCheck"));
    EXPECT_EQ(str(item("a"), "status"), "needs_repair");
    EXPECT_FALSE(item("b").value("done", false));

    QTest::mouseClick(action("a", "eqDone"), Qt::LeftButton);
    tests::waitUntil([&] { return item("a").value("done", false); });
    // The document has already changed at this point, but the card follows the repository's change
    // notice. The flush delivers it before the card is read below.
    repo->flushChanges();
    EXPECT_EQ(str(item("a"), "doneBy"), me);
    // Closing a work order records who did it and nothing more: the item still needs repair and
    // gets no log entry.
    EXPECT_EQ(str(item("a"), "status"), "needs_repair");
    EXPECT_FALSE(item("a").contains("log"));
    EXPECT_EQ(action("a", "eqDone"), nullptr);
    EXPECT_FALSE(sub("a").contains(QStringLiteral("Auftrag: ")));
}

TEST_F(EquipmentScreenTest, CheckAtOnceAndRepairClosesOpenTasks) {
    put("a", R"({"name":"ATV 2","type":"atv","status":"out","issue":"Achse"})");
    // Four tasks mark the limits of what a repair closes: open, open because the field is missing,
    // already done by someone else, and open but for another item. The first two must be closed,
    // the third keeps its old name and time, the fourth stays open.
    repo->restoreDoc("tasks", "t1", j(R"({"title":"a","eqId":"a","done":false})"));
    repo->restoreDoc("tasks", "t2", j(R"({"title":"b","eqId":"a"})"));
    repo->restoreDoc("tasks", "t3", j(R"({"title":"c","eqId":"a","done":true,"doneBy":"x","doneAt":"2025-01-01T00:00:00.000Z"})"));
    repo->restoreDoc("tasks", "t4", j(R"({"title":"d","eqId":"other","done":false})"));
    repo->_changed();
    open();
    QTest::mouseClick(action("a", "eqChecked"), Qt::LeftButton);
    // A check is written without asking and without a wait. Just the date part is compared, so a
    // stored time would not matter, and the status stays out because a check repairs nothing.
    EXPECT_EQ(str(item("a"), "lastCheck").substr(0, 10), "2025-03-07");
    EXPECT_EQ(str(item("a"), "status"), "out");
    QTest::mouseClick(action("a", "eqRepaired"), Qt::LeftButton);
    auto* ask = opened<ZelvDialog>("eqRepairConfirm");
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return str(item("a"), "status") == "ready"; }));
    const DocMap& tasks = repo->collection("tasks");
    for (const char* id : {"t1", "t2"}) {
        EXPECT_TRUE(tasks.at(id).value("done", false)) << id;
        EXPECT_EQ(str(tasks.at(id), "doneBy"), me);
    }
    EXPECT_EQ(str(tasks.at("t3"), "doneBy"), "x");
    EXPECT_EQ(str(tasks.at("t3"), "doneAt"), "2025-01-01T00:00:00.000Z");
    EXPECT_FALSE(tasks.at("t4").value("done", false));
}

// A damage report brings the repair button: it comes at the end of the row,
// so a click aimed at the log still opens the log, and it asks before it acts.
TEST_F(EquipmentScreenTest, RepairButtonMovesNothingAndAsksFirst) {
    put("a", R"({"name":"Schlitten Eins","type":"sled","status":"ready"})");
    repo->restoreDoc("tasks", "t1", j(R"({"title":"a","eqId":"a","done":false})"));
    repo->_changed();
    open();
    const char* const kept[] = {"eqReport", "eqChecked", "eqLog", "eqQr"};
    // Positions are taken relative to the card, so a shift of the card on the page does not count.
    // Buttons and card are looked up on each call, as an update may have made them anew.
    auto places = [&] {
        std::vector<QPoint> out;
        for (const char* name : kept) out.push_back(action("a", name)->mapTo(screen->card("a"), QPoint(0, 0)));
        return out;
    };
    const std::vector<QPoint> before = places();
    put("a", R"({"name":"Schlitten Eins","type":"sled","status":"out","issue":"Kufe gebrochen"})");
    ASSERT_TRUE(tests::waitUntil([&] { return action("a", "eqRepaired") != nullptr; }));
    QTest::qWait(5);
    EXPECT_EQ(places(), before);
    tests::saveScreenshot(screen.get(), QStringLiteral("equipment_repair_button_last"));

    // Cancelled: nothing changes.
    QTest::mouseClick(action("a", "eqRepaired"), Qt::LeftButton);
    auto* ask = opened<ZelvDialog>("eqRepairConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Schlitten Eins"));
    EXPECT_EQ(str(item("a"), "status"), "out");
    QPointer<ZelvDialog> gone = ask;
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !gone || !gone->isVisible(); }));
    // Gives the code behind the closed dialog time to run on. Checked at once, an unwanted write
    // after cancelling could be missed.
    QTest::qWait(5);
    EXPECT_EQ(str(item("a"), "status"), "out");
    EXPECT_EQ(str(item("a"), "issue"), "Kufe gebrochen");
    EXPECT_FALSE(repo->collection("tasks").at("t1").value("done", false));

    // Confirmed: repaired, its task closed.
    QTest::mouseClick(action("a", "eqRepaired"), Qt::LeftButton);
    ask = opened<ZelvDialog>("eqRepairConfirm");
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return str(item("a"), "status") == "ready"; }));
    EXPECT_TRUE(repo->collection("tasks").at("t1").value("done", false));
}

TEST_F(EquipmentScreenTest, LinksOpenOnlyThisKennelsItems) {
    put("e1", R"({"name":"Schlitten","type":"sled","status":"ready"})");
    put("s1", R"({"name":"Futter","consumable":true,"qty":0})");
    auto& s = open();
    // Another kennel: a message and nothing opened.
    auto t = openEquipmentLink(&s, *repo, qs(equipment::eqLink("k2", "e1")));
    EXPECT_EQ(toast(), QStringLiteral("Das ist kein gültiger Equipment-Link dieses Kennels."));
    EXPECT_TRUE(pushed.empty());
    EXPECT_EQ(kennelId(), "k1");

    // An unknown item: the restricted page says so.
    auto t2 = openEquipmentLink(&s, *repo, qs(equipment::eqLink("k1", "gone")));
    // The page is there as soon as the call returns, so no wait is needed. The task itself is held
    // and not awaited: it completes when the page closes, which does not happen in this test.
    ASSERT_EQ(pushed.size(), 1u);
    auto* page = pushed.back()->findChild<EquipmentScreen*>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->unknownLabel(), nullptr);
    EXPECT_EQ(page->unknownLabel()->text(),
              QStringLiteral("Dieses Equipment ist auf diesem Gerät nicht verfügbar (gelöscht, anderer Kennel oder keine Berechtigung)."));
    EXPECT_EQ(page->emptyLabel()->text(), QStringLiteral("Kein Equipment."));
    EXPECT_EQ(page->openLinkButton(), nullptr);
    EXPECT_EQ(page->stockEntry(), nullptr);
    EXPECT_EQ(pushed.back()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Equipment"));

    // A stock item's id: no card, no stock entry.
    auto t3 = openEquipmentLink(&s, *repo, qs(equipment::eqLink("k1", "s1")));
    ASSERT_EQ(pushed.size(), 2u);
    page = pushed.back()->findChild<EquipmentScreen*>();
    EXPECT_TRUE(page->shownIds().empty());
    // The item exists, so it is not reported as unknown, although the list is empty: stock items
    // have no card here. This sets it apart from the deleted item above.
    EXPECT_EQ(page->unknownLabel(), nullptr);
    EXPECT_EQ(page->stockEntry(), nullptr);

    auto t4 = openEquipmentLink(&s, *repo, qs(equipment::eqLink("k1", "e1")));
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed.back()->findChild<EquipmentScreen*>()->shownIds(), std::vector<std::string>{"e1"});
    EXPECT_EQ(kennelId(), "k1");
}

TEST_F(EquipmentScreenTest, OpenLinkDialogWithEmptyTextShowsTheMessage) {
    auto& s = open();
    QTest::mouseClick(s.openLinkButton(), Qt::LeftButton);
    auto* d = opened<ZelvDialog>("eqOpenLinkDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("eqOpenLinkField"))->placeholderText(), QStringLiteral("zelvori://equipment/…"));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("eqOpenLinkOk")), Qt::LeftButton);
    EXPECT_EQ(toast(), QStringLiteral("Das ist kein gültiger Equipment-Link dieses Kennels."));
    EXPECT_TRUE(pushed.empty());
}

TEST_F(EquipmentScreenTest, NewItemWithOnlyANameGetsTheDefaults) {
    auto& s = open();
    QTest::mouseClick(s.addButton(), Qt::LeftButton);
    auto* d = opened<EqItemDialog>("eqItemDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Neues Equipment"));
    // Ticking off a check and deleting make sense for a stored item alone, so a new one has
    // neither control.
    EXPECT_EQ(d->checkedToday(), nullptr);
    EXPECT_EQ(d->deleteButton(), nullptr);
    ASSERT_NE(d->memberPicker(), nullptr);
    // Blank name: message, nothing written.
    d->field("name")->setText(QStringLiteral("  "));
    d->save();
    EXPECT_EQ(toast(), QStringLiteral("Bitte einen Namen eintragen."));
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(repo->collection("equipment").empty());
    d->field("name")->setText(QStringLiteral(" Leihschlitten "));
    d->save();
    ASSERT_EQ(repo->collection("equipment").size(), 1u);
    // Exactly one document was asserted above, so the first entry is the saved one; its id is made
    // during saving and cannot be known beforehand.
    const auto& [id, doc] = *repo->collection("equipment").begin();
    EXPECT_EQ(id.substr(0, 1), "e");
    EXPECT_EQ(doc["name"], "Leihschlitten");
    EXPECT_EQ(doc["type"], "sled");
    EXPECT_EQ(doc["status"], "ready");
    EXPECT_EQ(doc["qty"], 1);
    EXPECT_EQ(doc["consumable"], false);
    EXPECT_EQ(doc["minQty"], 0);
    // The service distance is stored as a floating-point number even when it is zero, while the
    // quantity compares equal to 1 and the check interval to 0. An equality test alone would not
    // notice an integer here, hence the type check.
    EXPECT_TRUE(doc["serviceKm"].is_number_float());
    EXPECT_EQ(doc["serviceKm"], 0.0);
    EXPECT_EQ(doc["checkEvery"], 0);
    EXPECT_EQ(doc["lastCheck"], "");
    EXPECT_EQ(doc["assignedTo"], Doc::array());
    EXPECT_EQ(doc["done"], false);
}

TEST_F(EquipmentScreenTest, ItemDialogReadsAndStoresNumbers) {
    // Starts from untidy data: a number stored as a string, an issue stored as an object, and
    // fields the dialog does not show, such as the log, which a save must leave as they are.
    put("a", R"({"name":"ATV","type":"atv","status":"ready","serviceKm":"500","qty":3,"job":"Bremse","done":true,"lastCheck":"2025-01-01",
                 "log":[{"type":"check"}],"kmSinceService":40,"issue":{"text":"Kratzer"}})");
    repo->restoreDoc("tasks", "t1", j(R"({"title":"x","eqId":"a","done":false})"));
    repo->_changed();
    open();
    QTest::mouseClick(action("a", "eqEdit"), Qt::LeftButton);
    auto* d = opened<EqItemDialog>("eqItemDialog");
    ASSERT_NE(d, nullptr);
    tests::saveScreenshot(d, QStringLiteral("equipment_item_dialog"));
    EXPECT_EQ(d->field("serviceKm")->text(), QStringLiteral("500"));
    EXPECT_EQ(d->field("issue")->text(), QStringLiteral("Kratzer"));
    // Quantity and interval take whole numbers. Input that is none falls back to the default, so
    // "2,5" is stored as 1 and "x" as 0, without keeping the dialog open.
    d->field("qty")->setText(QStringLiteral("2,5"));
    d->field("checkEvery")->setText(QStringLiteral("x"));
    d->save();
    EXPECT_EQ(item("a")["serviceKm"], 500.0);
    EXPECT_EQ(item("a")["qty"], 1);
    EXPECT_EQ(item("a")["checkEvery"], 0);
    EXPECT_EQ(item("a")["done"], true);  // the work order was not touched
    EXPECT_EQ(item("a")["lastCheck"], "2025-01-01");
    EXPECT_EQ(item("a")["kmSinceService"], 40);
    EXPECT_EQ(item("a")["log"].size(), 1u);

    QTest::mouseClick(action("a", "eqEdit"), Qt::LeftButton);
    d = opened<EqItemDialog>("eqItemDialog");
    ASSERT_NE(d, nullptr);
    d->checkedToday()->setChecked(true);
    // A changed work order counts as a new one, so done goes back to false. The save before left
    // this text alone and kept done as true.
    d->field("job")->setText(QStringLiteral("Bremse prüfen"));
    d->save();
    EXPECT_EQ(item("a")["lastCheck"], "2025-03-07");
    EXPECT_EQ(item("a")["done"], false);
    // Ticking the check in the dialog sets the date but adds no log entry.
    EXPECT_EQ(item("a")["log"].size(), 1u);

    AppSettings::instance().setUnits("us");
    QTest::mouseClick(action("a", "eqEdit"), Qt::LeftButton);
    d = opened<EqItemDialog>("eqItemDialog");
    ASSERT_NE(d, nullptr);
    d->field("serviceKm")->setText(QStringLiteral("100"));
    d->save();
    // The field is read as miles and stored in kilometres with two decimals: 100 × 1.609344 =
    // 160.9344 becomes 160.93. Read back that is 99.998 miles, which must show as 100 and not as a
    // fraction.
    EXPECT_NEAR(item("a")["serviceKm"].get<double>(), 160.93, 0.001);
    repo->flushChanges();
    QTest::mouseClick(action("a", "eqEdit"), Qt::LeftButton);
    d = opened<EqItemDialog>("eqItemDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->field("serviceKm")->text(), QStringLiteral("100"));

    // Deleting asks first and leaves the item's tasks.
    QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
    QPointer<ZelvDialog> ask;
    // The question is a plain dialog, told from the item dialog by being another object with a
    // delete button inside. Both windows and children of the screen are searched, as in `opened`.
    tests::waitUntil([&] {
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* z = qobject_cast<ZelvDialog*>(w); z && z != d && z->isVisible() && z->findChild<QPushButton*>(QStringLiteral("deleteButton"))) ask = z;
        for (auto* z : screen->findChildren<ZelvDialog*>())
            if (z != d && z->isVisible() && z->findChild<QPushButton*>(QStringLiteral("deleteButton"))) ask = z;
        return ask != nullptr;
    });
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(repo->collection("equipment").count("a"), 1u);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    tests::waitUntil([&] { return repo->collection("equipment").count("a") == 0; });
    EXPECT_EQ(repo->collection("equipment").count("a"), 0u);
    EXPECT_EQ(repo->collection("tasks").count("t1"), 1u);
}

TEST_F(EquipmentScreenTest, DamageReportMarksTheItemAndHandsTheRepairOn) {
    put("a", R"({"name":"ATV 2","type":"atv","status":"ready"})");
    put("b", R"({"name":"Helm","type":"helmet","status":"ready"})");
    open();
    // Files one report through the dialog. `severity` and `member` are positions in the two boxes:
    // severity 0 leads to needs_repair and 1 to out, and member 0 is the dash for nobody.
    auto report = [&](const char* id, const QString& text, int severity, int member) {
        QTest::mouseClick(action(id, "eqReport"), Qt::LeftButton);
        auto* d = opened<EqReportDialog>("eqReportDialog");
        EXPECT_NE(d, nullptr);
        if (!d) return;
        d->textField()->setPlainText(text);
        d->severityBox()->setCurrentIndex(severity);
        if (d->memberBox()) d->memberBox()->setCurrentIndex(member);
        if (QString::fromUtf8(id) == QLatin1String("a") && text.startsWith(QLatin1String("Achse")))
            tests::saveScreenshot(d, QStringLiteral("equipment_damage_report"));
        QPointer<EqReportDialog> watch = d;
        QTest::mouseClick(d->sendButton(), Qt::LeftButton);
        tests::waitUntil([&] { return !watch || !watch->isVisible(); });
        // Waiting for the dialog to close is not enough, as the item and the task are written
        // after that; this leaves time for the writes.
        QTest::qWait(50);
    };
    // Members: active only, by name, else e-mail.
    QTest::mouseClick(action("a", "eqReport"), Qt::LeftButton);
    auto* d = opened<EqReportDialog>("eqReportDialog");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->memberBox(), nullptr);
    QStringList labels;
    for (int i = 0; i < d->memberBox()->count(); ++i) labels << d->memberBox()->itemText(i);
    EXPECT_TRUE(labels.contains(QStringLiteral("Gustav")));
    EXPECT_TRUE(labels.contains(QStringLiteral("lea@example.org")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Olaf")));
    EXPECT_EQ(labels.front(), QStringLiteral("–"));
    // Positions are looked up by label, so the test does not depend on how the members are sorted.
    const int gus = labels.indexOf(QStringLiteral("Gustav"));
    const int lea = labels.indexOf(QStringLiteral("lea@example.org"));
    // A blank text writes nothing.
    d->textField()->setPlainText(QStringLiteral("   "));
    QPointer<EqReportDialog> watch = d;
    QTest::mouseClick(d->sendButton(), Qt::LeftButton);
    tests::waitUntil([&] { return !watch; });
    EXPECT_EQ(str(item("a"), "status"), "ready");

    report("a", QStringLiteral("Achse gebrochen"), 1, gus);
    EXPECT_EQ(str(item("a"), "status"), "out");
    // Choosing a member is what creates the task. It takes over the report's text, the chosen
    // person and today's date, and points back to the item by its id.
    ASSERT_EQ(repo->collection("tasks").size(), 1u);
    const std::string tid = repo->collection("tasks").begin()->first;
    Doc task = repo->collection("tasks").at(tid);
    EXPECT_EQ(task["title"], "🔧 ATV 2: Achse gebrochen");
    EXPECT_EQ(task["desc"], "Achse gebrochen");
    EXPECT_EQ(task["assignee"], "u_gus");
    EXPECT_EQ(task["assigneeName"], "Gustav");
    EXPECT_EQ(task["eqId"], "a");
    EXPECT_EQ(task["due"], "2025-03-07");
    EXPECT_EQ(task["done"], false);
    EXPECT_EQ(task["createdBy"], me);

    // A second report on an item with an open task extends that task instead of adding another.
    // The text is appended on a new line and the task passes to the new person, while the title
    // keeps the first text.
    report("a", QStringLiteral("Bremse auch"), 0, lea);
    ASSERT_EQ(repo->collection("tasks").size(), 1u);
    task = repo->collection("tasks").at(tid);
    EXPECT_EQ(task["desc"], "Achse gebrochen\nBremse auch");
    EXPECT_EQ(task["assignee"], "u_lea");
    EXPECT_EQ(task["assigneeName"], "lea@example.org");
    EXPECT_EQ(task["title"], "🔧 ATV 2: Achse gebrochen");

    // Nobody chosen, no open task: only the item.
    report("b", QStringLiteral("Riemen"), 0, 0);
    EXPECT_EQ(str(item("b"), "status"), "needs_repair");
    EXPECT_EQ(repo->collection("tasks").size(), 1u);

    // Titles cut after 60 UTF-16 units.
    put("c", R"({"name":"C","type":"other","status":"ready"})");
    put("e", R"({"name":"E","type":"other","status":"ready"})");
    // The limit applies to the reported text, not to the title with its prefix. At 61 characters
    // the text is cut to 57 and an ellipsis; at exactly 60 it stays whole.
    const QString sixty(60, QLatin1Char('x'));
    report("c", sixty + QStringLiteral("y"), 0, gus);
    report("e", sixty, 0, gus);
    for (const auto& [id, t] : repo->collection("tasks")) {
        if (t["eqId"] == "c") EXPECT_EQ(t["title"], "🔧 C: " + std::string(57, 'x') + "…");
        if (t["eqId"] == "e") EXPECT_EQ(t["title"], "🔧 E: " + std::string(60, 'x'));
    }
}

TEST_F(EquipmentScreenTest, MembersFailWithoutConnection) {
    put("a", R"({"name":"ATV 2","type":"atv","status":"ready"})");
    cloud.refuse();
    open();
    QTest::mouseClick(action("a", "eqReport"), Qt::LeftButton);
    auto* d = opened<EqReportDialog>("eqReportDialog");
    ASSERT_NE(d, nullptr);
    // Without the member list the report still opens, just without the choice of a person.
    EXPECT_EQ(d->memberBox(), nullptr);
    d->reject();
    as(Role::admin, false);
    // Stored with an assignee, because this is what a save without the member picker could lose by
    // accident. The repository made above has no cloud client, so the picker is missing.
    put("a", R"({"name":"ATV 2","type":"atv","status":"ready","assignedTo":["u_gus"]})");
    open();
    QTest::mouseClick(action("a", "eqEdit"), Qt::LeftButton);
    auto* e = opened<EqItemDialog>("eqItemDialog");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->memberPicker(), nullptr);
    e->save();
    // The stored assignee stays without a member list.
    EXPECT_EQ(item("a")["assignedTo"], Doc::array({"u_gus"}));
    cloud.resume();
}

TEST_F(EquipmentScreenTest, QrCodeDecodesToTheLinkAndCopies) {
    put("e1", R"({"name":"ATV 2","type":"atv","status":"ready"})");
    open();
    QTest::mouseClick(action("e1", "eqQr"), Qt::LeftButton);
    auto* d = opened<ZelvDialog>("eqQrDialog");
    ASSERT_NE(d, nullptr);
    tests::saveScreenshot(d, QStringLiteral("equipment_qr_dialog"));
    const std::string link = equipment::eqLink("k1", "e1");
    const QPixmap pix = d->findChild<QLabel*>(QStringLiteral("eqQrImage"))->pixmap();
    // 220 for the code plus a margin of 12 on both sides gives 244.
    EXPECT_EQ(pix.width(), 244);
    EXPECT_EQ(decodeQr(pix.toImage()), link);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("eqQrLink"))->text(), qs(link));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("eqQrCopy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), qs(link));
    EXPECT_EQ(toast(), QStringLiteral("Link kopiert"));
    EXPECT_TRUE(d->isVisible());
    // Longer texts pick a larger version and still decode.
    const QString longLink = qs(equipment::eqLink("kennel-mit-langem-namen-0123456789", "eABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    // At the same picture size a longer text needs more and therefore smaller modules, so this
    // shows that they remain readable.
    EXPECT_EQ(decodeQr(eqQrImage(longLink)), longLink.toStdString());
}

// With the shipped tables the log names each event, and the status a report
// set, in the chosen language, German included.
TEST_F(EquipmentScreenTest, LogEventsReadInTheChosenLanguage) {
    // The directories are set before loading, because `load` has to find the shipped tables and a
    // settings folder that belongs to this test.
    auto& s = AppSettings::instance();
    s.setSettingsDir(tests::tempDir(QStringLiteral("eq_log_langs")));
    s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    s.load();
    Doc log = Doc::array();
    // The stored text carries the raw status in brackets. The dialog must translate that word as
    // well, while the text written by the member stays as it is.
    log.push_back(Doc{{"date", "2025-03-01"}, {"time", "08:00"}, {"type", "report"}, {"text", "Riss (needs_repair)"}});
    log.push_back(Doc{{"date", "2025-03-02"}, {"time", "09:00"}, {"type", "repair"}, {"text", ""}});
    log.push_back(Doc{{"date", "2025-03-03"}, {"time", "10:00"}, {"type", "check"}, {"text", ""}});
    repo->restoreDoc("equipment", "a", Doc{{"name", "ATV 2"}, {"type", "atv"}, {"status", "ready"}, {"log", log}});
    struct Case { const char* lang; const char* check; const char* repair; const char* report; const char* status; };
    const Case cases[] = {
        {"de", "Geprüft", "Repariert", "Schaden gemeldet", "Reparatur nötig"},
        {"en", "Checked", "Repaired", "Damage reported", "Needs repair"},
        {"sv", "Kontrollerad", "Reparerad", "Skada anmäld", "Behöver repareras"},
        {"fi", "Tarkastettu", "Korjattu", "Vaurio ilmoitettu", "Tarvitsee korjausta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        s.setLang(c.lang);
        // A new screen for each language, so its texts are made after the switch.
        open();
        QTest::mouseClick(action("a", "eqLog"), Qt::LeftButton);
        auto* d = opened<ZelvDialog>("eqLogDialog");
        ASSERT_NE(d, nullptr);
        // The log is stored oldest first and shown newest first. An event without text ends after
        // its name, with no colon.
        EXPECT_EQ(labelTexts(d, "eqLogLine"),
                  (QStringList{QStringLiteral("2025-03-03 10:00 · ") + QString::fromUtf8(c.check),
                               QStringLiteral("2025-03-02 09:00 · ") + QString::fromUtf8(c.repair),
                               QStringLiteral("2025-03-01 08:00 · ") + QString::fromUtf8(c.report) + QStringLiteral(": Riss (") +
                                   QString::fromUtf8(c.status) + QLatin1Char(')')}));
        if (std::string_view(c.lang) == "en") tests::saveScreenshot(d, QStringLiteral("equipment_log_en"));
        d->reject();
        QTest::qWait(5);
    }
    // The settings object outlives the test, so the language and the table directory are put back
    // here.
    s.setLang("de");
    s.setAssetsDir({});
}

TEST_F(EquipmentScreenTest, LogShowsTheNewest30) {
    Doc log = Doc::array();
    // Entries run from 08:01 to 08:45, with the minute equal to the entry's number, so the lines
    // that are left show which ones were kept: the newest 30 of 45 are 45 down to 16.
    for (int i = 1; i <= 45; ++i)
        log.push_back(Doc{{"date", "2025-03-01"}, {"time", QStringLiteral("08:%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                          {"type", i == 45 ? "check" : "report"}, {"text", i == 45 ? "" : "Riss " + std::to_string(i)}});
    repo->restoreDoc("equipment", "a", Doc{{"name", "ATV 2"}, {"type", "atv"}, {"status", "ready"}, {"log", log}});
    put("b", R"({"name":"Helm","type":"helmet","status":"ready"})");
    open();
    QTest::mouseClick(action("a", "eqLog"), Qt::LeftButton);
    auto* d = opened<ZelvDialog>("eqLogDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("🕘 ATV 2"));
    const QStringList lines = labelTexts(d, "eqLogLine");
    ASSERT_EQ(lines.size(), 30);
    // No language tables are loaded in this test, so the event appears under its stored type name,
    // unlike in the language test above.
    EXPECT_EQ(lines.front(), QStringLiteral("2025-03-01 08:45 · check"));
    EXPECT_EQ(lines.back(), QStringLiteral("2025-03-01 08:16 · report: Riss 16"));
    // Closed before the next log is opened: both dialogs have the same object name, and `opened`
    // could otherwise return this one.
    d->reject();
    QTest::mouseClick(action("b", "eqLog"), Qt::LeftButton);
    d = opened<ZelvDialog>("eqLogDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(labelTexts(d, "eqLogNone"), QStringList{QStringLiteral("Noch keine Ereignisse.")});
}

