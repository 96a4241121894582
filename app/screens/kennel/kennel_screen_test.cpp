/*
 * Runs the pen grid, the kennel screen and the pen form against a real repository on a temporary
 * local store. The fixture pins the clock, and its helpers write dogs and pens before a widget is
 * shown. The tests then type, click or change data and compare the texts the screen recorded, the
 * widgets found by object name and the stored documents. The role given to a widget is separate
 * from the repository's membership, which is an admin throughout.
 */
#include "screens/kennel/kennel_screen.h"

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "screens/kennel/kennel_form.h"
#include "screens/kennel/pen_grid.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct KennelTest : ::testing::Test {
    // The order of these members matters: the store opens in this directory, and the repository
    // holds a plain pointer to the store, so it has to go first on destruction.
    QString dir = tests::tempDir(QStringLiteral("kennel"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;

    KennelTest() {
        // The settings are one object for the whole process, so they are reset and pointed at a
        // fresh directory to keep tests from affecting one another.
        AppSettings::instance().resetForTests();
        AppSettings::instance().setSettingsDir(tests::tempDir(QStringLiteral("kennel-settings")));
        // A fixed day keeps the tests independent of the real date. The dates of death used below
        // lie before it.
        pinNow(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::LocalTime));
        Membership m;
        m.role = Role::admin;
        m.active = true;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, "u1", "anna@example.org");
        repo->start();
        auto t = repo->stop();
        Q_UNUSED(t);
    }
    ~KennelTest() override {
        repo.reset();
        // The pinned time is global as well and would otherwise leak into later tests.
        pinNow(std::nullopt);
    }
    // Stores a new dog, as no id is passed, and returns the id it was given. Further fields come
    // in through the document.
    std::string dog(const char* name, Doc more = Doc::object()) {
        more["name"] = name;
        return repo->save(std::nullopt, more);
    }
    // The dog ids are stored unchecked, so a test can list one that belongs to no dog.
    std::string pen(const char* name, std::vector<std::string> ids = {}, Doc more = Doc::object()) {
        more["name"] = name;
        more["dogIds"] = ids;
        return repo->add("pens", more);
    }
    // Shows the screen at a known size, so layouts are applied and buttons can be clicked. The
    // caller owns it and, holding it as a local, destroys it before the fixture's repository.
    std::unique_ptr<KennelScreen> screen(Role role = Role::admin) {
        auto s = std::make_unique<KennelScreen>(*repo, role);
        s->resize(1000, 800);
        s->show();
        return s;
    }
};

}  // namespace

TEST(PenGrid, ColumnsFollowTheWidth) {
    struct Case {
        int width, columns, cardWidth;
    };
    // Cards share what the 12 px gaps leave over. At 1000 px three columns have two gaps, so (1000
    // - 24) / 3 gives 325; at 2500 px six columns have five gaps, so (2500 - 60) / 6 gives 406. A
    // box of 100 px still gets one column.
    const Case cases[] = {{300, 1, 300}, {1000, 3, (1000 - 24) / 3}, {2500, 6, (2500 - 60) / 6}, {100, 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget box;
        auto* grid = new PenGridLayout(&box);
        std::vector<QWidget*> cards;
        for (int i = 0; i < 8; ++i) {
            cards.push_back(new QLabel(QStringLiteral("Kennel %1").arg(i), &box));
            grid->addWidget(cards.back());
        }
        grid->setGeometry(QRect(0, 0, c.width, 600));
        EXPECT_EQ(grid->columns(), c.columns);
        EXPECT_EQ(cards[0]->width(), c.cardWidth);
        // At 1000 px the second card starts at 325 + 12 = 337.
        if (c.columns > 1) EXPECT_EQ(cards[1]->x(), c.cardWidth + 12);
        // With fewer than eight columns the index is the first card of the second row. The modulo
        // keeps it in range for a case with eight or more, where all cards fit in one row and y
        // stays 0.
        EXPECT_EQ(cards[c.columns % 8]->y() > 0, c.columns < 8);  // the next row starts below
    }
}

// Numbers compare by value, so 2 comes before 10, and equal numbers fall back to the name, so "B
// 2" precedes "Kennel 2". The long number does not fit into 64 bits and must still sort after 10.
// Names without a number come last.
TEST_F(KennelTest, PensAreOrderedByTheirNumberThenName) {
    for (const char* name : {"Kennel 10", "Alpha", "Kennel 2", "B 2", "Quarantäne", "Box 99999999999999999999999"}) pen(name);
    auto s = screen();
    EXPECT_EQ(s->penNames(), (std::vector<QString>{QStringLiteral("B 2"), QStringLiteral("Kennel 2"), QStringLiteral("Kennel 10"),
                                                    QStringLiteral("Box 99999999999999999999999"), QStringLiteral("Alpha"),
                                                    QStringLiteral("Quarantäne")}));
    EXPECT_FALSE(s->emptyNoticeShown());
}

// The order ignores case, putting "balu" before "Zora". Aska's status marks her as out, so she is
// missing from the dogs without a pen.
TEST_F(KennelTest, NoPensShowsTheNoticeAndTheDogsWithoutPen) {
    dog("Zora");
    dog("balu");
    dog("Aska", Doc{{"status", "Verstorben"}});
    auto s = screen();
    EXPECT_TRUE(s->emptyNoticeShown());
    EXPECT_TRUE(s->findChild<QLabel*>(QStringLiteral("noPens"))->text() == QStringLiteral("Noch keine Kennel angelegt."));
    EXPECT_EQ(s->unassignedNames(), (std::vector<QString>{QStringLiteral("balu"), QStringLiteral("Zora")}));
}

TEST_F(KennelTest, CardsHideDogsThatAreOutAndShowPlaces) {
    const std::string luna = dog("Luna", Doc{{"harness", "M"}});
    const std::string aska = dog("Aska", Doc{{"death", "2025-01-01"}});
    // Three ids with one visible dog: Luna has a place, Aska is out by her date of death, and
    // "gone" matches no dog.
    const std::string id = pen("Kennel 3", {luna, aska, "gone"}, Doc{{"boxes", Doc{{luna, "B2"}}}, {"color", "teal"}});
    // The only dog listed is out, so this card has to show the empty text although its list is not
    // empty.
    pen("Leer", {aska});
    auto s = screen();
    auto* card = s->findChild<QFrame*>(QString::fromStdString("pen_" + id));
    ASSERT_TRUE(card);
    QStringList chips;
    for (auto* l : card->findChildren<QLabel*>(QStringLiteral("dogChip"))) chips << l->text();
    EXPECT_EQ(chips, QStringList{QStringLiteral("Luna · M · 📍 B2")});
    EXPECT_TRUE(card->styleSheet().contains(QStringLiteral("2px solid #3f9aa8")));
    bool emptyShown = false;
    // This label carries no object name, so it is found by its text.
    for (auto* l : s->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Noch keine Hunde zugeordnet.")) emptyShown = true;
    EXPECT_TRUE(emptyShown);
}

TEST_F(KennelTest, SearchByChipOrPenName) {
    const std::string luna = dog("Luna", Doc{{"chip", "276000111"}});
    const std::string nanuk = dog("Nanuk", Doc{{"chip", "276000222"}});
    dog("Kira", Doc{{"chip", "999"}});
    pen("Kennel 1", {luna}, Doc{{"boxes", Doc{{luna, "B2"}}}});
    pen("Nord", {nanuk});
    auto s = screen();
    // Typing rebuilds the list after each key. The finished text fits Luna's chip but not Nanuk's
    // 276000222, which shares only the zeros.
    QTest::keyClicks(s->searchField(), QStringLiteral("000111"));
    EXPECT_EQ(s->hitLines(), (std::vector<QString>{QStringLiteral("🐕 Luna → 🏠 Kennel 1 · 📍 B2")}));
    EXPECT_EQ(s->penNames(), (std::vector<QString>{QStringLiteral("Kennel 1")}));

    // Blanks and case are ignored. The text matches a pen and no dog, so the pen shows without a
    // hit card.
    s->searchField()->setText(QStringLiteral(" NORD "));
    EXPECT_TRUE(s->hitLines().empty());
    EXPECT_EQ(s->penNames(), (std::vector<QString>{QStringLiteral("Nord")}));
    EXPECT_FALSE(s->emptyNoticeShown());

    // Kira lives in no pen, so she appears both as a hit and on the card of dogs without one,
    // while all pens are filtered out.
    s->searchField()->setText(QStringLiteral("kira"));
    EXPECT_EQ(s->hitLines(), (std::vector<QString>{QStringLiteral("🐕 Kira → Ohne Kennel")}));
    EXPECT_EQ(s->unassignedNames(), (std::vector<QString>{QStringLiteral("Kira")}));
    EXPECT_TRUE(s->penNames().empty());
}

// The buttons must be absent, not merely disabled. Both screens share one repository, so the
// difference comes from the role alone.
TEST_F(KennelTest, OnlyManagersSeeTheActions) {
    pen("Kennel 1");
    auto guide = screen(Role::guide);
    EXPECT_EQ(guide->newButton(), nullptr);
    EXPECT_EQ(guide->findChild<QPushButton*>(QStringLiteral("editPen")), nullptr);
    EXPECT_EQ(guide->findChild<QPushButton*>(QStringLiteral("removePen")), nullptr);
    auto admin = screen(Role::kennelmanager);
    EXPECT_NE(admin->newButton(), nullptr);
    EXPECT_NE(admin->findChild<QPushButton*>(QStringLiteral("editPen")), nullptr);
}

TEST_F(KennelTest, RemovingAskesFirstAndLeavesTheDogs) {
    const std::string luna = dog("Luna");
    const std::string id = pen("Kennel 1", {luna});
    auto s = screen();
    QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("removePen")), Qt::LeftButton);
    // The click returns before the question is answered, so the test waits for the dialog to
    // become active.
    tests::waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    dialog->reject();
    // Gives the waiting coroutine time to take the refusal; checked any earlier, the pen would
    // still be there in either case.
    QTest::qWait(20);
    EXPECT_TRUE(repo->collection("pens").count(id));

    // The button is looked up again rather than kept, since a rebuild replaces the cards.
    QTest::mouseClick(s->findChild<QPushButton*>(QStringLiteral("removePen")), Qt::LeftButton);
    tests::waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
    dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    QPushButton* yes = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Löschen")) yes = b;
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    // The pen goes only once the coroutine has resumed, hence the wait.
    EXPECT_TRUE(tests::waitUntil([&] { return repo->collection("pens").count(id) == 0; }));
    // Shows that the removal rebuilt the screen by itself: Luna has moved to the dogs without a
    // pen.
    EXPECT_EQ(s->unassignedNames(), (std::vector<QString>{QStringLiteral("Luna")}));
    EXPECT_TRUE(repo->dogs().count(luna));
}

TEST_F(KennelTest, NewPenFromTheForm) {
    const std::string luna = dog("Luna");
    const std::string kira = dog("Kira");
    const std::string taken = dog("Balu");
    dog("Aska", Doc{{"status", "Abgegeben"}});
    pen("Kennel 1", {taken});
    auto s = screen();
    QTest::mouseClick(s->newButton(), Qt::LeftButton);
    KennelForm* form = s->form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), QStringLiteral("Neuer Kennel"));
    // Sorted by name. Balu already lives in a pen and Aska has been given away, so neither is
    // offered.
    EXPECT_EQ(form->offered(), (std::vector<std::string>{kira, luna}));

    // An empty name saves nothing and keeps the form.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(repo->collection("pens").size(), 1u);
    EXPECT_EQ(s->form(), form);

    // The blanks around the name and, below, around the place must be gone from the saved pen.
    QTest::keyClicks(form->nameField(), QStringLiteral(" Kennel 2 "));
    form->setTicked(luna, true);
    form->setTicked(kira, true);
    QTest::keyClicks(form->placeField(luna), QStringLiteral(" B1 "));
    form->setTicked(kira, false);
    form->setTicked(kira, true);  // comes back at the end of the selection
    EXPECT_EQ(form->countText(), QStringLiteral("Hunde in diesem Kennel · 2 ausgewählt"));
    form->chooseColor("purple");
    // The search narrows the offered rows to Luna. Kira stays selected, and Luna's place keeps its
    // text, blanks included, when the rows are built again.
    QTest::keyClicks(form->searchField(), QStringLiteral("lu"));
    EXPECT_EQ(form->offered(), (std::vector<std::string>{luna}));
    EXPECT_EQ(form->placeField(luna)->text(), QStringLiteral(" B1 "));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);

    EXPECT_TRUE(tests::waitUntil([&] { return s->form() == nullptr; }));
    ASSERT_EQ(repo->collection("pens").size(), 2u);
    Doc created;
    for (const auto& [id, p] : repo->collection("pens"))
        if (p["name"] == "Kennel 2") created = p;
    // Stored in the order of ticking, Luna before Kira, not in the alphabetical order of the
    // offer.
    EXPECT_EQ(created["dogIds"], (Doc::array({luna, kira})));
    EXPECT_EQ(created["boxes"], (Doc{{luna, "B1"}}));  // a blank place writes no entry
    EXPECT_EQ(created["color"], "purple");
    EXPECT_EQ(created["notes"], "");
    // The id of the user the fixture's repository was made with.
    EXPECT_EQ(created["by"], "u1");
    EXPECT_TRUE(created.contains("at"));
}

// Opens a pen holding an unknown colour, a place for an id it does not list and a dog that has
// since died, then changes the name alone.
TEST_F(KennelTest, EditingWritesOnlyWhatTheFormChanged) {
    const std::string luna = dog("Luna");
    const std::string aska = dog("Aska");
    const std::string id = pen("Kennel 1", {luna, aska}, Doc{{"color", "Blue"}, {"notes", "Süd"}, {"boxes", Doc{{luna, "A"}, {"x", "7"}}}});
    repo->patch("dogs", aska, Doc{{"death", "2025-03-01"}});
    auto s = screen();
    s->_edit(id);
    KennelForm* form = s->form();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), QStringLiteral("Kennel bearbeiten"));
    EXPECT_EQ(form->color(), "");  // an unknown stored colour shows as none
    EXPECT_EQ(form->offered(), (std::vector<std::string>{luna}));  // the dead dog is not offered
    // Two are counted though one is offered: the dead dog remains part of the selection.
    EXPECT_EQ(form->countText(), QStringLiteral("Hunde in diesem Kennel · 2 ausgewählt"));
    // Meanwhile someone else changes the notes.
    repo->patch("pens", id, Doc{{"notes", "Nord"}});
    form->nameField()->setText(QStringLiteral("Kennel 1a"));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    const Doc& p = repo->collection("pens").at(id);
    EXPECT_EQ(p["name"], "Kennel 1a");
    // The form's notes field still held "Süd", but it was not touched, so saving must not
    // overwrite the newer text.
    EXPECT_EQ(p["notes"], "Nord");
    EXPECT_EQ(p["color"], "");
    EXPECT_EQ(p["dogIds"], (Doc::array({luna, aska})));  // the dead dog stays listed
    // The entry for "x" is dropped because no dog with that id is selected.
    EXPECT_EQ(p["boxes"], (Doc{{luna, "A"}}));
    // Saving an existing pen does not add the creator, unlike saving a new one.
    EXPECT_FALSE(p.contains("by"));
}

TEST_F(KennelTest, OnlyManagersMaySaveAPen) {
    const std::string id = pen("Kennel 1");
    // The repository itself would accept the write as admin, so a refusal can come only from the
    // role given to the form.
    KennelForm form(*repo, Role::guide, id);
    form.show();
    EXPECT_FALSE(form.saveButton()->isEnabled());
    form.nameField()->setText(QStringLiteral("Umbenannt"));
    // Called directly because the disabled button would swallow a click; saving has to check the
    // role on its own.
    form._save();
    EXPECT_EQ(repo->collection("pens").at(id)["name"], "Kennel 1");
}

// Checks nothing and only produces the picture. The data covers pens with and without colour,
// places, notes, an empty pen and two dogs without one.
TEST_F(KennelTest, Screenshot) {
    applyZelvTheme(ThemeMode::light, 1.0);
    const std::string a = dog("Luna", Doc{{"harness", "M"}});
    const std::string b = dog("Nanuk", Doc{{"harness", "L"}});
    const std::string c = dog("Kira");
    const std::string d = dog("Balu", Doc{{"harness", "XL"}});
    dog("Zora");
    dog("Odin");
    pen("Kennel 1", {a, b}, Doc{{"color", "blue"}, {"boxes", Doc{{a, "B1"}, {b, "B2"}}}, {"notes", "Südseite, überdacht"}});
    pen("Kennel 2", {c}, Doc{{"color", "orange"}});
    pen("Kennel 10", {d});
    pen("Quarantäne");
    auto s = screen();
    s->resize(1000, 640);
    // Lets layout and painting settle before the picture is taken.
    QTest::qWait(50);
    tests::saveScreenshot(s.get(), QStringLiteral("kennel_screen"));
}

TEST_F(KennelTest, RebuildsLeaveOneNewPenButton) {
    applyZelvTheme(ThemeMode::light, 1.0);
    pen("Kennel 1");
    auto s = screen();
    // Each added pen makes the repository report a change, so the visible screen is rebuilt three
    // times without the event loop running in between.
    for (int i = 0; i < 3; ++i) pen(("Kennel " + std::to_string(i + 2)).c_str());
    // Before the event loop deletes the old ones: nothing of an earlier build is found, shown or clickable.
    int newButtons = 0;
    // Searched by text, because the label has a plus sign in front and a leftover button might
    // have lost its object name.
    for (auto* b : s->findChildren<QPushButton*>())
        if (b->text().contains(QStringLiteral("Neuer Kennel"))) ++newButtons;
    EXPECT_EQ(newButtons, 1);
    // Now the deferred deletions run; the one remaining button must also be visible.
    QTest::qWait(20);
    newButtons = 0;
    for (auto* b : s->findChildren<QPushButton*>())
        if (b->text().contains(QStringLiteral("Neuer Kennel")) && b->isVisible()) ++newButtons;
    EXPECT_EQ(newButtons, 1);
    EXPECT_EQ(s->findChildren<QPushButton*>(QStringLiteral("newPen")).size(), 1);
}

TEST_F(KennelTest, TheChosenColourShowsItsCheckMark) {
    applyZelvTheme(ThemeMode::light, 1.0);
    const std::string luna = dog("Luna");
    const std::string id = pen("Kennel 1", {luna}, Doc{{"color", "green"}});
    KennelForm form(*repo, Role::admin, id);
    form.resize(560, 760);
    form.show();
    QTest::qWait(30);
    auto* green = form.findChild<QPushButton*>(QStringLiteral("color_green"));
    auto* blue = form.findChild<QPushButton*>(QStringLiteral("color_blue"));
    ASSERT_TRUE(green && blue);
    EXPECT_FALSE(green->icon().isNull());
    EXPECT_TRUE(blue->icon().isNull());
    // The mark is drawn: the swatch's middle holds pixels of another colour than its fill.
    auto markPixels = [](QPushButton* b) {
        const QImage img = b->grab().toImage();
        const QColor fill = img.pixelColor(img.width() / 2 - 12, img.height() / 2);
        int other = 0;
        for (int y = img.height() / 2 - 6; y <= img.height() / 2 + 6; ++y)
            for (int x = img.width() / 2 - 6; x <= img.width() / 2 + 6; ++x)
                if (std::abs(img.pixelColor(x, y).lightness() - fill.lightness()) > 60) ++other;
        return other;
    };
    EXPECT_GT(markPixels(green), 5);
    EXPECT_EQ(markPixels(blue), 0);
    // Choosing another colour must move the mark at once, without saving.
    form.chooseColor("blue");
    EXPECT_TRUE(green->icon().isNull());
    EXPECT_GT(markPixels(blue), 5);
    tests::saveScreenshot(&form, QStringLiteral("kennel_form"));
}
