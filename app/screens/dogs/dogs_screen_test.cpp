/*
 * Drives the dog tab against a repository filled per test and checks what the user would see:
 * rows, count line, banner, buttons, dot colours and the profile pane. A test adds its dogs, opens
 * a screen of a chosen width and role, then acts through choose(), tapDog(), the search field or
 * real mouse clicks. Results are read back from the row model and the widgets. The dashboard
 * filter, the page pusher and the text scale are shared by the whole process, so they have to be
 * put back after use. Changes in the repository may reach the screen only on a later turn of the
 * event loop, which is why some checks wait first.
 */
#include "screens/dogs/dog_detail.h"
#include "screens/dogs/dogs_screen.h"

#include "core/ui/theme.h"
#include "dogs/dog_filter.h"
#include "screens/common/page_registry.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/screenshot.h"
#include "testing/doc_json.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Pages the screen would open are caught in `pushed` instead of being shown. A test can therefore
// count them and tell them apart by object name, and the fixture owns them until it is destroyed.
struct DogsScreenTest : tests::DogScreensTest {
    std::vector<QWidget*> pushed;

    DogsScreenTest() {
        // The theme is set to the normal text size before a screen is built, because the pane
        // width and button sizes checked below depend on it.
        applyZelvTheme(ThemeMode::light, 1.0);
        // Training data counts as fully loaded, so lights are green unless a reason says otherwise.
        store->setMeta("_sys", "traincover", std::nullopt, j(R"({"role":"admin","from":"2000-01-01"})"));
        repo = makeRepo(Role::admin);
        setPagePusher([this](QWidget*, QWidget* page) { pushed.push_back(page); });
        // The filter outlives a single screen, so one left set would shorten the list of the next
        // test.
        dogs::dogListFilter().set(std::nullopt);
    }
    // The pusher goes first because its lambda holds `this`. Screens are locals of the test body
    // and are gone by now, so deleting the caught pages here takes nothing from under them.
    ~DogsScreenTest() override {
        setPagePusher({});
        for (auto* p : pushed) delete p;
        dogs::dogListFilter().set(std::nullopt);
    }

    // Saving without an id creates a new dog; the id it got is returned for later lookups, patches
    // or removal.
    std::string addDog(const char* json) { return repo->save(std::nullopt, j(json)); }

    // Five dogs that the expected counts rest on: four living and one dead (Dox), and a single
    // leader (Aki). Alma has no status field and is listed under "Aktiv", so that choice gives two
    // dogs, Aki and Alma. Adding a dog here changes every "x von 5" below.
    void kennel() {
        addDog(R"({"name":"Aki","status":"Aktiv","gender":"Rüde","breed":"Alaskan Husky","birth":"2019-04-07","leader":true})");
        addDog(R"({"name":"Balu","status":"Pause","gender":"Rüde"})");
        addDog(R"({"name":"Cora","status":"Senior","gender":"Hündin"})");
        addDog(R"({"name":"Alma","gender":"Hündin"})");
        addDog(R"({"name":"Dox","status":"Verstorben","death":"2024-01-01"})");
    }

    // An empty `role` means no membership at all, which differs from a membership with
    // Role::other. The default width of 420 gives the narrow layout. Waiting for the window to be
    // exposed matters to tests that click or measure, since geometry is not final before that.
    std::unique_ptr<DogsScreen> screen(int width = 420, std::optional<Role> role = Role::admin) {
        std::optional<Membership> m;
        if (role) {
            m = Membership{};
            m->role = *role;
            m->active = true;
        }
        auto s = std::make_unique<DogsScreen>(repo.get(), m);
        s->resize(width, 780);
        s->show();
        QTest::qWaitForWindowExposed(s.get());
        return s;
    }

    // Gives the id of the first dog with exactly this name, or an empty string if there is none.
    // It asks the repository, so it also finds dogs the list currently hides.
    std::string rowOfId(const std::string& name) {
        for (const auto& [id, d] : repo->dogs())
            if (str(d, "name") == name) return id;
        return {};
    }

    // Row texts in list order as displayed, so a leader reads "Aki 🏅" and not "Aki". Comparing the
    // whole list checks the sorting as well as the filtering.
    static QStringList names(DogsScreen& s) {
        QStringList out;
        for (int r = 0; r < s.rows()->rowCount(); ++r) out << s.rows()->index(r).data().toString();
        return out;
    }

    // Matches by prefix because a leader's row text carries a medal after the name. Without a
    // match the index is invalid, and its data reads as an empty variant.
    static QModelIndex rowOf(DogsScreen& s, const QString& name) {
        for (int r = 0; r < s.rows()->rowCount(); ++r)
            if (s.rows()->index(r).data().toString().startsWith(name)) return s.rows()->index(r);
        return {};
    }

    // The click goes to the viewport, since that is where an item view receives the mouse and what
    // visualRect() measures from. The row has to be scrolled into view, or its centre lies
    // outside.
    static void clickRow(DogsScreen& s, const QModelIndex& index) {
        const QRect rect = s.list()->visualRect(index);
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

}  // namespace

TEST_F(DogsScreenTest, RoleOtherOrNoMembershipSeesOnlyTheNotice) {
    kennel();
    for (std::optional<Role> role : {std::optional<Role>(Role::other), std::optional<Role>()}) {
        auto s = screen(420, role);
        ASSERT_NE(s->noAccessText(), nullptr);
        EXPECT_EQ(s->noAccessText()->text(), QStringLiteral("Für deine Rolle sind keine Hundeprofile freigegeben. "
                                                            "Zugewiesene Aufgaben findest du unter Aufgaben (folgt)."));
        // The search field is not merely hidden: without access the list's widgets do not exist,
        // so the accessors give null and callers must check.
        EXPECT_EQ(s->searchField(), nullptr);
        EXPECT_TRUE(s->findChildren<QPushButton*>().isEmpty());
    }
}

TEST_F(DogsScreenTest, DashboardFilterBannerAndMenuChoice) {
    kennel();
    auto s = screen();
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("4 von 5 Hunden")) << "m counts the dead dog too";
    EXPECT_FALSE(s->filterBanner()->isVisibleTo(s.get()));

    // Matches Aki and Alma. The banner joins the filter's own label with the number of hits,
    // giving "Mit A · 2", while the count line keeps all 5 dogs as its total.
    dogs::dogListFilter().set(dogs::DogFilter("🐾", [](const std::string&, const Doc& d) { return str(d, "name")[0] == 'A'; },
                                              [] { return QStringLiteral("Mit A"); }));
    EXPECT_TRUE(s->filterBanner()->isVisibleTo(s.get()));
    EXPECT_EQ(s->bannerText()->text(), QStringLiteral("Mit A · 2"));
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("2 von 5 Hunden"));
    EXPECT_EQ(names(*s), (QStringList{"Aki 🏅", "Alma"}));

    // With the filter the status choice "Gast" still lists dogs.
    s->choose("Gast");
    EXPECT_FALSE(dogs::dogListFilter().value()) << "any menu choice clears the filter";
    EXPECT_TRUE(s->guestMode());

    // Set while "Gast" is still the last choice made, so this checks which of the two wins. The
    // row model has to leave guest mode along with the screen.
    dogs::dogListFilter().set(dogs::DogFilter("🐾", [](const std::string&, const Doc&) { return true; },
                                              [] { return QStringLiteral("Alle"); }));
    EXPECT_FALSE(s->guestMode()) << "a filter overrides guest mode";
    EXPECT_FALSE(s->rows()->guestMode());

    s->choose("Aktiv");
    EXPECT_FALSE(s->filterBanner()->isVisibleTo(s.get()));
    EXPECT_EQ(names(*s), (QStringList{"Aki 🏅", "Alma"}));
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("2 von 5 Hunden"));
    EXPECT_TRUE(s->menuButton()->text().contains(QStringLiteral("Aktiv")));
    EXPECT_TRUE(s->menuButton()->property("active").toBool());

    // Tapping the banner clears the filter.
    dogs::dogListFilter().set(dogs::DogFilter("🐾", [](const std::string&, const Doc&) { return true; },
                                              [] { return QStringLiteral("Alle"); }));
    // QTest delivers the click to the banner widget itself, not to the label or icon lying at that
    // point.
    QTest::mouseClick(s->filterBanner(), Qt::LeftButton, {}, s->filterBanner()->rect().center());
    EXPECT_FALSE(dogs::dogListFilter().value());
}

TEST_F(DogsScreenTest, MenuLeadersStatusChoicesAndRoles) {
    kennel();
    auto s = screen();
    // The leader choice is a separate flag and leaves the status choice at "cur". The menu must
    // still show a single tick, on "leaders", although both values are in force.
    s->choose("leaders");
    EXPECT_TRUE(s->leadersOnly());
    EXPECT_EQ(s->statusChoice(), "cur");
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("1 von 5 Hunden"));
    EXPECT_TRUE(s->menuButton()->text().contains(QStringLiteral("🏅 Leithunde")));
    for (QAction* a : s->menuButton()->menu()->actions())
        EXPECT_EQ(a->isChecked(), a->data().toString() == QStringLiteral("leaders")) << a->text().toStdString();

    // Five of five also shows that the leader flag was dropped; had it stayed, only Aki would be
    // counted.
    s->choose("all");
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("5 von 5 Hunden")) << "managers see the dead dog";
    s->choose("Verstorben");
    EXPECT_EQ(s->statusChoice(), "all") << "a manager's memorial choice leaves the list as it was";
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_MemorialScreen"));

    // For a guide the same choice filters the list instead of opening a page. Dox stays hidden
    // from this role, so no row is left, and the text speaks of no hits because dogs do exist.
    auto guide = screen(420, Role::guide);
    guide->choose("Verstorben");
    EXPECT_EQ(guide->rows()->rowCount(), 0);
    EXPECT_EQ(guide->emptyText()->text(), QStringLiteral("Keine Treffer."));
    // Manager buttons are not created for a guide, so these accessors are null rather than
    // pointing to hidden widgets.
    EXPECT_EQ(guide->importButton(), nullptr);
    EXPECT_EQ(guide->newDogButton(), nullptr);
    EXPECT_EQ(_statusLabel("Verstorben", false), QStringLiteral("Verstorben"));
    EXPECT_EQ(_statusLabel("Verstorben", true), QStringLiteral("🕊 Gedenkbereich & Archiv"));
    EXPECT_EQ(_statusLabel("cur", true), QStringLiteral("Alle lebenden"));
}

TEST_F(DogsScreenTest, StatusDotColours) {
    const std::string pause = addDog(R"({"name":"Balu","status":"Pause"})");
    const std::string vet = addDog(R"({"name":"Vet","status":"Pause","needsVet":true})");
    const std::string dead = addDog(R"({"name":"Zed","status":"Aktiv","death":"2024-01-01","needsVet":true})");
    const std::string empty = addDog(R"({"name":"Leer","status":""})");
    auto s = screen();
    // The default choice leaves out the dead; with "all" a manager gets a row for Zed too.
    s->choose("all");
    auto colour = [&](const char* name) { return rowOf(*s, name).data(DogRowsModel::DotColorRole).value<QColor>().rgba(); };
    // The status "Pause" and a yellow light share the colour E8A33D. Only with the light known to
    // be green does the next check prove that the colour came from the status.
    ASSERT_EQ(repo->ampelFor(pause).level, health::Ampel::green);
    EXPECT_EQ(colour("Balu"), 0xFFE8A33Du) << "a green light leaves the status colour";
    EXPECT_EQ(colour("Vet"), 0xFFE0715Au) << "a red light wins";
    EXPECT_TRUE(rowOf(*s, "Vet").data(DogRowsModel::NeedsVetRole).toBool());
    EXPECT_EQ(colour("Zed"), 0xFF4CC38Au) << "a dead dog gets no light";
    // An empty status gets the neutral grey, whereas a missing one, like Alma's in kennel(), is
    // treated as "Aktiv".
    EXPECT_EQ(colour("Leer"), 0xFF9E9E9Eu) << "an empty stored status stays empty";
    // The values are in AARRGGBB order: 0x8A is the alpha, so this dot is black at about 54
    // percent opacity (138 of 255).
    EXPECT_EQ(statusDotColor("Verstorben", std::nullopt).rgba(), 0x8A000000u);
    EXPECT_EQ(statusDotColor("Senior", health::Ampel::green).rgba(), 0xFF607D8Bu);
    EXPECT_EQ(statusDotColor("Aktiv", health::Ampel::yellow).rgba(), 0xFFE8A33Du);
}

// The floating add button covers no row: a list longer than the window ends above it.
TEST_F(DogsScreenTest, TheAddButtonCoversNoRow) {
    // Thirty rows are meant to outgrow the 780 px window, so that the list reaches down as far as
    // its layout lets it.
    for (int i = 0; i < 30; ++i) addDog(("{\"name\":\"Hund " + std::to_string(i) + "\",\"status\":\"Aktiv\"}").c_str());
    for (int width : {420, 1100}) {
        SCOPED_TRACE(width);
        auto s = screen(width);
        QTest::qWait(30);
        QPushButton* add = s->newDogButton();
        ASSERT_TRUE(add);
        auto* rows = s->findChild<QListView*>(QStringLiteral("dogRows"));
        ASSERT_TRUE(rows && rows->isVisible());
        // Both rectangles are mapped into the screen's coordinates before they are compared, as
        // the two widgets may have different parents. The viewport is measured because rows are
        // drawn only there.
        const QRect list(rows->viewport()->mapTo(s.get(), QPoint(0, 0)), rows->viewport()->size());
        const QRect button(add->mapTo(s.get(), QPoint(0, 0)), add->size());
        EXPECT_FALSE(list.intersects(button)) << "list " << list.bottom() << ", button top " << button.top();
    }
}

TEST_F(DogsScreenTest, NarrowOpensProfileWideShowsItBeside) {
    kennel();
    // 899 and 900 lie on either side of kWideFrom, so the pair pins the exact switch. Below it a
    // tap pushes a page and selects nothing; from it on a tap selects the dog and pushes nothing.
    auto narrow = screen(899);
    EXPECT_FALSE(narrow->wide());
    EXPECT_FALSE(narrow->profilePane()->isVisibleTo(narrow.get()));
    clickRow(*narrow, rowOf(*narrow, "Balu"));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->objectName(), QStringLiteral("page_DogDetailScreen"));
    EXPECT_FALSE(narrow->selectedDog());

    auto wide = screen(900);
    EXPECT_TRUE(wide->wide());
    EXPECT_EQ(wide->findChild<QWidget*>(QStringLiteral("listPane"))->width(), DogsScreen::kListPaneWidth);
    EXPECT_TRUE(wide->findChild<QLabel*>(QStringLiteral("pickDog")));
    clickRow(*wide, rowOf(*wide, "Balu"));
    EXPECT_EQ(pushed.size(), 1u) << "no page is pushed in the wide layout";
    ASSERT_TRUE(wide->selectedDog());
    EXPECT_EQ(repo->nameOf(*wide->selectedDog()), "Balu");
    EXPECT_TRUE(rowOf(*wide, "Balu").data(DogRowsModel::SelectedRole).toBool());
    EXPECT_TRUE(wide->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen")));

    // The selection stays while the search hides the dog; deleting it empties the pane.
    wide->searchField()->setText(QStringLiteral("Cora"));
    EXPECT_TRUE(wide->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen")));
    repo->remove(*wide->selectedDog());
    // Lets the event loop turn once so that the screen hears of the removal before the pane is
    // checked.
    QTest::qWait(1);
    EXPECT_TRUE(wide->profilePane()->findChild<QLabel*>(QStringLiteral("pickDog")));
    EXPECT_FALSE(wide->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen")));
}

// Deleting the selected dog from the profile beside the list ends its
// selection: when the dog comes back (the server refused the deletion and a
// pull restores it, or a backup is restored) its profile does not reappear.
TEST_F(DogsScreenTest, DogDeletedFromTheWideProfileIsNoLongerSelected) {
    // Registers the real profile page, because this test needs the delete button inside
    // DogDetailView. It must come before the tap that fills the pane.
    zelvori::screens::registerDogProfileScreens();
    kennel();
    const std::string balu = rowOfId("Balu");
    // A copy taken before the deletion. Saving it later under the same id makes the returning dog
    // identical to the one that was selected.
    const Doc saved = dog(balu);
    auto wide = screen(900);
    clickRow(*wide, rowOf(*wide, "Balu"));
    ASSERT_EQ(wide->selectedDog(), balu);
    auto* view = wide->profilePane()->findChild<DogDetailView*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->deleteButton());
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    auto* ask = modal<ZelvDialog>();
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    // Two waits in sequence: first the dog leaves the repository, then the pane falls back to its
    // placeholder. Checking the selection earlier could catch the screen before it has reacted.
    ASSERT_TRUE(tests::waitUntil([&] { return !repo->dogs().count(balu); }));
    ASSERT_TRUE(tests::waitUntil([&] { return wide->profilePane()->findChild<QLabel*>(QStringLiteral("pickDog")) != nullptr; }));
    EXPECT_FALSE(wide->selectedDog());

    repo->save(balu, saved);
    QTest::qWait(1);
    EXPECT_TRUE(wide->profilePane()->findChild<QLabel*>(QStringLiteral("pickDog")));
    EXPECT_FALSE(wide->profilePane()->findChild<DogDetailView*>());
    EXPECT_FALSE(rowOf(*wide, "Balu").data(DogRowsModel::SelectedRole).toBool());
}

TEST_F(DogsScreenTest, EmptyStates) {
    auto mgr = screen();
    EXPECT_EQ(mgr->emptyText()->text(), QStringLiteral("Noch keine Hunde. Mit + den ersten Hund anlegen."));
    auto guide = screen(420, Role::guide);
    EXPECT_EQ(guide->emptyText()->text(), QStringLiteral("Noch keine Hunde angelegt."));
    addDog(R"({"name":"Aki"})");
    // The repository now holds a dog, so an empty list is put down to the search and the hint
    // about adding a first dog must go.
    mgr->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(mgr->emptyText()->text(), QStringLiteral("Keine Treffer."));
}

TEST_F(DogsScreenTest, GuestModeRowsCountAndDeleteAll) {
    kennel();
    repo->add("guests", j(R"({"name":"Rex","owner":"Müller"})"));
    repo->add("guests", j(R"({"name":"Bella","owner":"Schmidt"})"));
    auto s = screen();
    s->choose("Gast");
    EXPECT_TRUE(s->rows()->guestMode());
    // Rex was added first, so this order shows that guests are sorted by name.
    EXPECT_EQ(names(*s), (QStringList{"Bella", "Rex"}));
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("2 Leihhunde"));
    EXPECT_FALSE(s->printHealthButton()->isVisibleTo(s.get()));
    EXPECT_TRUE(s->deleteGuestsButton()->isVisibleTo(s.get()));
    EXPECT_TRUE(s->menuButton()->text().contains(QStringLiteral(": Gast")));

    // Finds "Müller" although the query starts with a space and is in lower case, and shows that
    // the owner is searched as well as the name.
    s->searchField()->setText(QStringLiteral(" müll"));
    EXPECT_EQ(names(*s), QStringList{"Rex"});
    EXPECT_EQ(s->deleteGuestsButton()->text(), QStringLiteral("Alle 2 Leihhunde löschen")) << "counts all guests";
    s->searchField()->setText(QStringLiteral("zzz"));
    // Whether the button shows depends on the rows left by the search, but its number and its
    // effect cover all guests. With no row left it is hidden, even though two guests still exist.
    EXPECT_FALSE(s->deleteGuestsButton()->isVisibleTo(s.get()));
    EXPECT_EQ(s->emptyText()->text(), QStringLiteral("Keine Leihhunde."));

    s->searchField()->clear();
    QTest::mouseClick(s->deleteGuestsButton(), Qt::LeftButton);
    auto* confirm = modal<ZelvDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Alle 2 Leihhunde löschen?"));
    QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
    tests::waitUntil([&] { return repo->collection("guests").empty(); });
    EXPECT_TRUE(repo->collection("guests").empty());
    // The page hears of the deletion on the next turn of the loop, which a loaded machine may delay.
    tests::waitUntil([&] { return s->countLine()->text() == QStringLiteral("0 Leihhunde"); });
    EXPECT_EQ(s->countLine()->text(), QStringLiteral("0 Leihhunde"));
}

TEST_F(DogsScreenTest, Screenshots) {
    kennel();
    const std::string balu = rowOfId("Balu");
    // Gives the pictures a dog that needs the vet. The patch changes this one field and keeps
    // Balu's name and status.
    repo->patch("dogs", balu, j(R"({"needsVet":true})"));
    repo->add("guests", j(R"({"name":"Rex","owner":"Müller"})"));
    auto narrow = screen(420);
    tests::saveScreenshot(narrow.get(), QStringLiteral("dogs_list_narrow"));
    zelvori::screens::registerDogProfileScreens();  // the real profile beside the list
    auto wide = screen(1100);
    wide->tapDog(balu);
    tests::saveScreenshot(wide.get(), QStringLiteral("dogs_list_wide"));
}

// Not a timed test: prints the time one rebuild takes for 200 dogs.
TEST_F(DogsScreenTest, BenchmarkRebuildOfTwoHundredDogs) {
    for (int i = 0; i < 200; ++i) {
        Doc d = Doc::object();
        d["name"] = "Hund " + std::to_string(i);
        // Every seventh dog from 0 to 196 is paused, which makes 29 "Pause" and 171 "Aktiv", so
        // the choices below differ clearly in row count.
        d["status"] = i % 7 == 0 ? "Pause" : "Aktiv";
        d["gender"] = i % 2 ? "Rüde" : "Hündin";
        d["breed"] = "Alaskan Husky";
        d["birth"] = "2019-04-07";
        repo->save(std::nullopt, d);
    }
    auto s = screen(420);
    // Neighbouring entries differ, and the first differs from the default "cur", so each round
    // really changes the list. Round 39 picks entry 39 % 4 = 3, "all", which is why 200 rows are
    // expected at the end.
    const char* choices[] = {"Aktiv", "cur", "Pause", "all"};
    QElapsedTimer t;
    const int rounds = 40;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        s->choose(choices[i % 4]);
        // repaint() draws at once, while update() would only queue the work and leave it outside
        // the measured time.
        s->list()->viewport()->repaint();  // draws the visible rows, their lights included
    }
    const double ms = double(t.nsecsElapsed()) / 1e6 / rounds;
    // The first figure is the mean over 40 rounds; the rebuild time is that of the last round
    // alone.
    std::printf("[ bench    ] dog list, 200 dogs: %.2f ms per filter change (rebuild %.2f ms + paint)\n", ms,
                s->lastRebuildMs());
    EXPECT_EQ(s->rows()->rowCount(), 200);
}

TEST_F(DogsScreenTest, ListHeaderShowsWholeAtTheWidthItGets) {
    kennel();
    // The pane's width is set during a rebuild; the header's rows wrap only once layout gives it that width.
    for (const int width : {420, 1100}) {
        SCOPED_TRACE(width);
        auto s = screen(width);
        QTest::qWait(20);
        auto* header = s->findChild<QScrollArea*>(QStringLiteral("listHeader"));
        ASSERT_TRUE(header);
        // A scroll range of 0 means the header is tall enough for its wrapped rows and nothing has
        // to be scrolled to. The visible region below checks the same for one button, as it is
        // empty when a parent clips the widget away.
        EXPECT_EQ(header->verticalScrollBar()->maximum(), 0) << "header height " << header->height();
        EXPECT_FALSE(s->findChild<QWidget*>(QStringLiteral("importDogs"))->visibleRegion().isEmpty());
    }
}

TEST_F(DogsScreenTest, VeryLargeTextKeepsEveryButtonOfTheListPaneWhole) {
    kennel();
    // The setting and the theme are changed together and before a screen exists, so that its
    // widgets are built at the large size. Both are reset at the end because they outlive this
    // test.
    AppSettings::instance().setTextScale(1.3);  // "Sehr groß"
    applyZelvTheme(ThemeMode::light, 1.3);
    zelvori::screens::registerDogProfileScreens();
    struct Case { const char* what; int width; };
    const Case cases[] = {{"760 px window, list alone", 760}, {"wide window, list beside the profile", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = screen(c.width);
        // Only the wide case selects a dog, to put the profile beside the list; at 760 px the tap
        // would push a page instead.
        if (c.width >= DogsScreen::kWideFrom) s->tapDog(rowOfId("Aki"));
        QTest::qWait(30);
        QWidget* pane = s->findChild<QWidget*>(QStringLiteral("listPane"));
        ASSERT_TRUE(pane);
        auto* header = s->findChild<QScrollArea*>(QStringLiteral("listHeader"));
        ASSERT_TRUE(header);
        int checked = 0;
        for (auto* b : pane->findChildren<QAbstractButton*>()) {
            // Hidden buttons have no meaningful geometry, and those without text have no label
            // that could be cut off.
            if (!b->isVisibleTo(pane) || b->text().isEmpty()) continue;
            SCOPED_TRACE(b->text().toStdString());
            // Whole: as wide as its text needs, and inside the pane's visible width.
            EXPECT_GE(b->width(), b->sizeHint().width());
            const QRect inPane(b->mapTo(pane, QPoint(0, 0)), b->size());
            EXPECT_GE(inPane.left(), 0);
            EXPECT_LE(inPane.right(), pane->width());
            // Buttons in the header must also fit its viewport, which can be narrower than the
            // pane, for example when a scroll bar takes up room.
            if (header->isAncestorOf(b)) EXPECT_LE(b->mapTo(header->viewport(), QPoint(b->width(), 0)).x(), header->viewport()->width());
            ++checked;
        }
        // Guards against passing with nothing measured, should the buttons be hidden or the pane
        // be built differently.
        EXPECT_GE(checked, 5);
        if (c.width == 760) tests::saveScreenshot(s.get(), QStringLiteral("dogs_list_xl"));
    }
    AppSettings::instance().setTextScale(1.0);
    applyZelvTheme(ThemeMode::light, 1.0);
}
