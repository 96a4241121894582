/*
 * Checks the line-up drawing, the dashed circle and the dog sheet by building real widgets,
 * sending them mouse and key events and comparing what they report. The graphic tests take their
 * parameters from a recorder whose handlers append text lines, so one string comparison covers
 * which handler ran, with which slot and in what order. The picker tests start a coroutine,
 * operate the sheet it opens and wait for the result to land in a local variable. Window and
 * repository come from the shared fixture. Two tests also save screenshots of a filled line-up.
 */
#include "screens/training/team_graphic.h"

#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;
using training::GangRow;

namespace {

using GraphicRows = std::vector<GangRow>;

// Only the ids a, b and c resolve. Any other id in a row, such as "gone" further down, stands for
// a dog that no longer exists.
DocMap someDogs() {
    return {{"a", Doc{{"name", "Alf"}, {"leader", true}}}, {"b", Doc{{"name", "Bo"}}}, {"c", Doc{{"name", "Cleo"}}}};
}

// Every handler recorded as a line ("tap 2 L", "clear 0 R", "add", "remove 3").
struct Calls {
    std::vector<std::string> log;
    // The handlers capture this object's address, so a Calls must stay in place and outlive the
    // graphic's last event; the tests declare it before the graphic. With `tap` false only
    // onTapSlot stays empty, while clear, add and remove are still set. That lets a test show that
    // the missing tap handler alone makes the graphic read-only.
    TeamGraphicParams params(GraphicRows rows, bool tap = true) {
        TeamGraphicParams p;
        p.dogs = someDogs();
        p.rows = std::move(rows);
        if (tap) p.onTapSlot = [this](int r, bool l) { log.push_back("tap " + std::to_string(r) + (l ? " L" : " R")); };
        p.onClearSlot = [this](int r, bool l) { log.push_back("clear " + std::to_string(r) + (l ? " L" : " R")); };
        p.onAddRow = [this] { log.push_back("add"); };
        p.onRemoveRow = [this](int r) { log.push_back("remove " + std::to_string(r)); };
        return p;
    }
};

// Coordinates are those of the widget `w`, as the area getters return them. A rectangle of one
// pixel hits exactly that pixel, which is how a test aims beside a circle.
void click(QWidget* w, const QRect& r) { QTest::mouseClick(w, Qt::LeftButton, {}, r.center()); }

// Flattens the laid-out parts into short texts so that a whole layout compares in one step. The
// number after R is the index into the rows given, not a position within the group: lead, swing
// and wheel give R0, R1 and R2 even with a team header in between.
std::vector<std::string> partKinds(const TeamGraphic& g) {
    std::vector<std::string> out;
    for (const auto& p : g.parts()) {
        switch (p.kind) {
        case TeamGraphic::Part::Header: out.push_back("H " + p.group); break;
        case TeamGraphic::Part::Row: out.push_back("R" + std::to_string(p.row)); break;
        case TeamGraphic::Part::AddRow: out.push_back("add"); break;
        case TeamGraphic::Part::Sled: out.push_back("sled"); break;
        }
    }
    return out;
}

struct TeamGraphicTest : tests::TrainingScreensTest {};

}  // namespace

TEST_F(TeamGraphicTest, ReadOnlyShowsNoControlsAndIgnoresTaps) {
    Calls calls;
    TeamGraphicParams p = calls.params({{"lead", "a", ""}, {"swing", "", "b"}, {"team", "", ""}, {"wheel", "c", ""}}, false);
    p.slotSize = 64;
    TeamGraphic g(p, &window);
    // The width is fixed and the height comes from the graphic itself, so that every part lies
    // inside the widget and can be clicked.
    g.resize(460, g.sizeHint().height());
    g.show();
    EXPECT_FALSE(g.editable());
    EXPECT_EQ(partKinds(g), (std::vector<std::string>{"H lead", "R0", "H swing", "R1", "H team", "R2", "H wheel", "R3", "sled"}));
    EXPECT_TRUE(g.addRowArea().isNull());
    EXPECT_FALSE(g.removableRow());
    // Visits all eight slots, three of them filled and five empty, and clicks each one. The clear
    // handler is set, so an empty log afterwards means that neither taps nor clears got through.
    for (int r = 0; r < 4; ++r)
        for (bool left : {true, false}) {
            const SlotRef s{r, left};
            EXPECT_FALSE(g.showsPlus(s));
            EXPECT_FALSE(g.hasClearButton(s));
            if (!g.filled(s)) EXPECT_EQ(g.label(s), QString()) << "no \"frei\"";
            click(&g, g.slotArea(s));
        }
    EXPECT_TRUE(calls.log.empty());
    // The medal comes from the "leader" field of the document, not from the slot being in the lead
    // row.
    EXPECT_EQ(g.label({0, true}), QStringLiteral("Alf 🏅"));
    EXPECT_EQ(g.circleArea({0, true}).width(), 64);

    // The frame has no parent and is deleted by closing it, because of WA_DeleteOnClose. The
    // layout makes the graphic its child, so it goes with the frame, and neither may be used after
    // close().
    auto* frame = new QWidget;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    auto* col = new QVBoxLayout(frame);
    TeamGraphicParams shown;
    shown.dogs = {{"a", Doc{{"name", "Alf"}, {"leader", true}}}, {"b", Doc{{"name", "Bo"}}}, {"c", Doc{{"name", "Cleo"}}},
                  {"d", Doc{{"name", "Dina"}}}, {"e", Doc{{"name", "Emil"}}}, {"f", Doc{{"name", "Finn"}}}};
    shown.rows = {{"lead", "a", "d"}, {"swing", "b", "e"}, {"team", "c", ""}, {"wheel", "f", ""}};
    shown.ringColor = [](const std::string& id) -> std::optional<QColor> {
        return QColor::fromRgba(id == "e" ? 0xFFE8A33D : 0xFF4CC38A);
    };
    shown.slotSize = 64;
    col->addWidget(new TeamGraphic(shown));
    frame->resize(460, frame->sizeHint().height());
    frame->show();
    tests::saveScreenshot(frame, QStringLiteral("lineup_graphic_readonly"));
    frame->close();
}

TEST_F(TeamGraphicTest, AddRowControlPlacement) {
    struct Case { const char* what; GraphicRows rows; std::vector<std::string> parts; };
    // In the first case no team row exists, yet a team header appears with the control below it,
    // ahead of the wheel group. Neither takes up a row index, so the wheel row stays R2. In the
    // second case the control follows R2, the last team row, and the wheel row is R3.
    const Case cases[] = {
        {"no team rows: the team header and the control above the wheel group",
         {{"lead", "", ""}, {"swing", "", ""}, {"wheel", "", ""}},
         {"H lead", "R0", "H swing", "R1", "H team", "add", "H wheel", "R2", "sled"}},
        {"after the last team row", {{"lead", "", ""}, {"team", "a", ""}, {"team", "", ""}, {"wheel", "", ""}},
         {"H lead", "R0", "H team", "R1", "R2", "add", "H wheel", "R3", "sled"}},
        {"team rows last", {{"lead", "", ""}, {"team", "", ""}}, {"H lead", "R0", "H team", "R1", "add", "sled"}},
        {"a single row: at the top", {{"wheel", "", ""}}, {"H team", "add", "H wheel", "R0", "sled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Calls calls;
        // The graphic is neither shown nor resized here, so the constructor alone must already
        // have filled the list of parts.
        TeamGraphic g(calls.params(c.rows));
        EXPECT_EQ(partKinds(g), c.parts);
    }
    Calls calls;
    TeamGraphic g(calls.params({{"lead", "", ""}, {"swing", "", ""}, {"wheel", "", ""}}));
    EXPECT_EQ(g.headers(), (QStringList{QStringLiteral("LEITHUNDE"), QStringLiteral("SWING-HUNDE"),
                                        QStringLiteral("TEAM-HUNDE"), QStringLiteral("WHEEL-HUNDE")}));
    // Without an add handler there is no control, and no team header either.
    TeamGraphicParams noAdd = calls.params({{"lead", "", ""}, {"wheel", "", ""}});
    // An empty std::function means "not offered". The tap handler is still set, so the graphic
    // stays editable and only the control and its header go away.
    noAdd.onAddRow = nullptr;
    EXPECT_EQ(partKinds(TeamGraphic(noAdd)), (std::vector<std::string>{"H lead", "R0", "H wheel", "R1", "sled"}));
}

TEST_F(TeamGraphicTest, OnlyAnEmptyLastTeamRowIsOfferedForRemoval) {
    struct Case { const char* what; GraphicRows team; std::optional<int> row; };
    // The cases list team rows only, but the expected index counts the lead row put in front of
    // them. For [a | -] [- | -] the rows are lead 0, team 1, team 2 and wheel 3, hence 2. In the
    // second case row 1 is empty, but the last team row holds a dog, so nothing is offered.
    const Case cases[] = {
        {"[a | -] [- | -]", {{"team", "a", ""}, {"team", "", ""}}, 2},
        {"[- | -] [a | -]", {{"team", "", ""}, {"team", "a", ""}}, std::nullopt},
        {"[- | -]", {{"team", "", ""}}, 1},
        {"[- | b]", {{"team", "", "b"}}, std::nullopt},
        {"no team row", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GraphicRows rows{{"lead", "", ""}};
        // With no team rows this inserts nothing. The lead and wheel rows that remain are both
        // empty, which shows that an empty row of another kind is not offered.
        rows.insert(rows.end(), c.team.begin(), c.team.end());
        rows.push_back({"wheel", "", ""});
        Calls calls;
        TeamGraphic g(calls.params(rows), &window);
        g.resize(460, g.sizeHint().height());
        g.show();
        EXPECT_EQ(g.removableRow(), c.row);
        EXPECT_EQ(g.removeRowArea().isNull(), !c.row);
        if (c.row) {
            click(&g, g.removeRowArea());
            // Comparing the whole log also proves that the click did not count as a tap on a slot
            // as well.
            EXPECT_EQ(calls.log, (std::vector<std::string>{"remove " + std::to_string(*c.row)}));
        }
    }
}

TEST_F(TeamGraphicTest, SlotsShowTheirDogAndHandTapsToTheOwner) {
    Calls calls;
    TeamGraphicParams p = calls.params({{"lead", "a", "gone"}, {"swing", "", "b"}, {"wheel", "c", ""}});
    p.ringColor = [](const std::string& id) -> std::optional<QColor> {
        if (id == "c") return std::nullopt;  // a guest: no ring
        return QColor::fromRgba(id == "b" ? 0xFFE0715A : 0xFF4CC38A);
    };
    // Selects Bo's slot, for which the function above gives a ring colour, so the edge check below
    // shows that the selection wins over the ring.
    p.selected = SlotRef{1, false};
    TeamGraphic g(p, &window);
    g.resize(460, g.sizeHint().height());
    g.show();

    EXPECT_EQ(g.label({0, true}), QStringLiteral("Alf 🏅"));
    EXPECT_EQ(g.label({1, false}), QStringLiteral("Bo"));
    EXPECT_EQ(g.ring({0, true})->rgba(), 0xFF4CC38Au);
    EXPECT_EQ(g.edgeColor({1, false}).rgba(), TeamGraphic::kAccent) << "a selected slot is edged in blue";
    EXPECT_EQ(g.edgeColor({2, true}), ZelvColors::of(&g).border) << "no ring colour: the border colour";
    // A dog no longer in the map is drawn empty and labelled "frei"; the id stays in the rows.
    EXPECT_FALSE(g.filled({0, false}));
    EXPECT_EQ(g.label({0, false}), QStringLiteral("frei"));
    EXPECT_TRUE(g.showsPlus({0, false}));
    EXPECT_FALSE(g.hasClearButton({0, false}));
    EXPECT_EQ(g.params().rows[0].right, "gone");
    EXPECT_TRUE(g.hasClearButton({0, true}));

    // The slot is wider than its circle: the whole slot is the target, and the
    // clear button sits over the circle's top left corner.
    const QRect slot = g.slotArea({1, true});
    // 74 is the default slotSize, which also sets the circle's width; the other 22 pixels are slot
    // beside the circle.
    EXPECT_EQ(slot.width(), 74 + 22);
    // Two pixels from the left edge and four above the bottom, this point lies outside the circle
    // but still inside the slot.
    click(&g, QRect(slot.left() + 2, slot.bottom() - 4, 1, 1));
    click(&g, g.clearArea({0, true}));
    click(&g, g.slotArea({2, false}));
    click(&g, g.addRowArea());
    // The clear button overlaps its slot, yet its click gives one "clear 0 L" and no tap, so the
    // button is matched ahead of the slot below it.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"tap 1 L", "clear 0 L", "tap 2 R", "add"}));
    EXPECT_EQ(g.clearArea({0, true}).topLeft(), g.circleArea({0, true}).topLeft() - QPoint(4, 4));
}

TEST_F(TeamGraphicTest, DashedCirclePaintsAgainOnlyForANewColour) {
    DashedCircle d(Qt::red);
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    d.paint(p, QRectF(10, 10, 60, 60));
    d.paint(p, QRectF(10, 10, 60, 60));
    EXPECT_EQ(d.paints(), 1);
    // Setting the colour it already has must keep the stored picture, so the count stays at 1
    // after the next paint.
    d.setColor(Qt::red);
    d.paint(p, QRectF(10, 10, 60, 60));
    EXPECT_EQ(d.paints(), 1);
    EXPECT_FALSE(DashedCircle(Qt::red).shouldRepaint(d));
    EXPECT_TRUE(DashedCircle(Qt::blue).shouldRepaint(d));
    d.setColor(Qt::blue);
    d.paint(p, QRectF(10, 10, 60, 60));
    EXPECT_EQ(d.paints(), 2);
    p.end();
    // One step is 6.2831853 / 28, about 0.2244, and 55 % of it is about 0.1234. The constant is
    // written out as a number, so this check fails if the arc count changes without it.
    EXPECT_NEAR(DashedCircle::kSweep, 0.55 * DashedCircle::kTwoPi / DashedCircle::kArcs, 1e-10);
    // Arcs on the circle, gaps between them; nothing at the centre.
    EXPECT_EQ(qAlpha(img.pixel(40, 40)), 0);
    int inked = 0;
    // Looks at the top two pixel lines of the circle's area, x from 10 to 69, where the stroke
    // touches its upper edge. Each column adds at most 1, even when both of its pixels are inked.
    for (int x = 10; x < 70; ++x) inked += qAlpha(img.pixel(x, 11)) > 0 || qAlpha(img.pixel(x, 10)) > 0;
    EXPECT_GT(inked, 0);
}

TEST_F(TeamGraphicTest, EditableLineupScreenshot) {
    const std::string a = addDog(R"({"name":"Alaska","leader":true})");
    const std::string b = addDog(R"({"name":"Balto"})");
    const std::string c = addDog(R"({"name":"Cira","needsVet":true})");
    const std::string d = addDog(R"({"name":"Dakota"})");
    const std::string g = repo->add("guests", Doc{{"name", "Rex"}, {"owner", "Berger"}});
    // An unresolved observation is what sets Dakota apart from Balto; the ring check for slot 2
    // left relies on it.
    repo->add("observations", Doc{{"dogId", d}, {"text", "Husten"}, {"resolved", false}});
    const GraphicRows rows{{"lead", a, b}, {"swing", c, ""}, {"team", d, g}, {"team", "", ""}, {"wheel", "", ""}};
    Calls calls;
    TeamGraphicParams p = calls.params(rows);
    // Replaces the three fixed dogs from params(), whose ids do not occur in these rows, with
    // documents read from the repository, the guest among them.
    p.dogs = lineupDogs(*repo, rows);
    p.ringColor = [this](const std::string& id) -> std::optional<QColor> {
        // Guests are not among the repository's dogs, so this lookup ends here for them and they
        // get no ring instead of being rated.
        if (!repo->dogs().count(id)) return std::nullopt;
        return QColor::fromRgba(training::gangAmpelRing(repo->ampelFor(id).level));
    };
    p.selected = SlotRef{0, false};
    EXPECT_EQ(p.dogs.at(g)["name"], "Rex 🎫");
    auto* frame = new QWidget;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    auto* col = new QVBoxLayout(frame);
    auto* graphic = new TeamGraphic(p);
    col->addWidget(graphic);
    frame->resize(480, frame->sizeHint().height());
    frame->show();
    EXPECT_EQ(graphic->ring({1, true})->rgba(), 0xFFE0715Au);
    EXPECT_EQ(graphic->ring({2, true})->rgba(), 0xFFE8A33Du);
    EXPECT_FALSE(graphic->ring({2, false})) << "a guest has no ring";
    // Row 3 is the empty second team row. The wheel row after it is empty too but does not count.
    EXPECT_EQ(graphic->removableRow(), 3);
    tests::saveScreenshot(frame, QStringLiteral("lineup_graphic_editable"));
    frame->close();
}

// --- the dog picker ---

struct DogPickerTest : tests::TrainingScreensTest {
    std::string alf, bo, cleo, dina, emil, finn, rot, sina;
    std::string rex, bella;
    // Fills the repository with one dog per rule of the picker: a missing and an empty status both
    // count as active, while "Pause" and "Abgegeben" keep a dog out. Two leaders allow their order
    // to be checked, and Rot is red through needsVet. This runs before gtest's SetUp, so the base
    // class must have the repository ready once it is constructed.
    DogPickerTest() {
        alf = addDog(R"({"name":"Alf"})");
        bo = addDog(R"({"name":"Bo","leader":true})");
        cleo = addDog(R"({"name":"Cleo","status":""})");
        dina = addDog(R"({"name":"Dina","status":"Pause"})");
        emil = addDog(R"({"name":"Emil","status":"Abgegeben"})");
        finn = addDog(R"({"name":"Finn","leader":true})");
        rot = addDog(R"({"name":"Rot","needsVet":true})");
        sina = addDog(R"({"name":"Sina"})");
        rex = repo->add("guests", Doc{{"name", "Rex"}, {"owner", "Berger"}});
        bella = repo->add("guests", Doc{{"name", "Bella"}, {"owner", ""}});
    }
};

TEST_F(DogPickerTest, OffersActiveDogsLeadersFirst) {
    // The outer optional tells whether the picker has finished, the inner one is its answer. A
    // dismissed sheet therefore gives a set outer value that holds none.
    std::optional<std::optional<std::string>> got;
    PickDogOptions o;
    o.current = alf;
    auto t = tests::keep(pickDogForSlot(&window, repo.get(), {sina, alf}, o), &got);
    BottomSheet* s = sheet();
    ASSERT_TRUE(s);
    // Alf and Sina are taken, and being the current dog does not bring Alf back. Rot is red, Dina
    // and Emil are not active. That leaves the leaders Bo and Finn, then Cleo.
    EXPECT_EQ(ids(buttons(s, "pickDog")), (std::vector<std::string>{bo, finn, cleo}));
    auto* first = buttons(s, "pickDog").front();
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("pickName"))->text(), QStringLiteral("Bo 🏅"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("pickSubtitle"))->text(), QStringLiteral("Leithund"));
    EXPECT_FALSE(buttons(s, "pickDog").back()->findChild<QLabel*>(QStringLiteral("pickSubtitle")));
    EXPECT_TRUE(buttons(s, "guestSection").empty()) << "no guests given";
    // The sheet sits at the bottom and takes 70 % of the window's height.
    EXPECT_EQ(s->panel()->geometry().bottom(), window.height() - 1);
    // The cast drops the fraction, so the expected height is rounded down.
    EXPECT_EQ(s->panel()->height(), static_cast<int>(window.height() * 0.7));

    QTest::mouseClick(buttons(s, "pickDog")[1], Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, std::optional<std::string>(finn));

    // Red dogs come with allowRed only; the search narrows the list.
    got.reset();
    PickDogOptions red;
    red.allowRed = true;
    auto t2 = tests::keep(pickDogForSlot(&window, repo.get(), {}, red), &got);
    s = sheet();
    ASSERT_TRUE(s);
    // Leaders come first, and within both groups the order is by name. Dina and Emil stay out,
    // since allowRed lifts only the rule about red dogs.
    EXPECT_EQ(ids(buttons(s, "pickDog")), (std::vector<std::string>{bo, finn, alf, cleo, rot, sina}));
    EXPECT_TRUE(buttons(s, "pickRemove").empty()) << "an empty slot offers no removal";
    QTest::keyClicks(s->findChild<QLineEdit*>(QStringLiteral("pickSearch")), QStringLiteral("in"));
    // "Dina" contains "in" as well, but the search only narrows the dogs on offer and does not
    // bring back a paused one.
    EXPECT_EQ(ids(buttons(s, "pickDog")), (std::vector<std::string>{finn, sina}));
    QTest::keyClick(s->findChild<QLineEdit*>(QStringLiteral("pickSearch")), Qt::Key_Escape);
    ASSERT_TRUE(tests::waitUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(*got) << "Esc gives none";
}

TEST_F(DogPickerTest, GuestSectionFollowsTheSearchAndDismissalGivesNone) {
    std::optional<std::optional<std::string>> got;
    PickDogOptions o;
    o.current = cleo;
    // Passing the collection is what makes the guest section appear; the picker test above leaves
    // it unset and finds no section.
    o.guests = repo->collection("guests");
    auto t = tests::keep(pickDogForSlot(&window, repo.get(), {}, o), &got);
    BottomSheet* s = sheet();
    ASSERT_TRUE(s);
    auto* search = s->findChild<QLineEdit*>(QStringLiteral("pickSearch"));
    // Looks the label up on every call, so the check does not depend on the same label object
    // surviving a change of the search text.
    auto title = [&] { return s->findChild<QLabel*>(QStringLiteral("guestSectionTitle"))->text(); };
    EXPECT_EQ(title(), QStringLiteral("Leihhunde (2)"));
    EXPECT_TRUE(buttons(s, "pickGuest").empty()) << "closed without search text";
    QTest::keyClicks(search, QStringLiteral("e"));
    EXPECT_EQ(buttons(s, "pickGuest").size(), 2u) << "opens by itself while searching";
    // The key is added to the text already there, making "ex": Rex still matches, Bella no longer
    // does. The count in the title follows the matches, not all guests.
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_EQ(title(), QStringLiteral("Leihhunde (1)"));
    EXPECT_EQ(ids(buttons(s, "pickGuest")), (std::vector<std::string>{rex}));
    search->clear();
    EXPECT_TRUE(buttons(s, "pickGuest").empty()) << "closes again when the text is cleared";
    // Opened by hand it stays open while the text stays empty.
    QTest::mouseClick(buttons(s, "guestSection").front(), Qt::LeftButton);
    // Waits for the rows instead of checking at once, as they need not be there when the click
    // returns.
    ASSERT_TRUE(tests::waitUntil([&] { return buttons(s, "pickGuest").size() == 2; }));
    // The removal entry is there because `current` names Cleo; with an empty `current` it is
    // missing.
    ASSERT_EQ(buttons(s, "pickRemove").size(), 1u);
    tests::saveScreenshot(&window, QStringLiteral("dog_pick_sheet"));

    // A click beside the panel dismisses the sheet.
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(tests::waitUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(*got);

    // "Entfernen" gives the empty text; a guest gives its id.
    got.reset();
    auto t2 = tests::keep(pickDogForSlot(&window, repo.get(), {rex}, o), &got);
    s = sheet();
    ASSERT_TRUE(s);
    QTest::mouseClick(buttons(s, "pickRemove").front(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return got.has_value(); }));
    // An empty text inside a set optional means "clear the slot" and must stay distinct from none,
    // which means "leave it as it is".
    EXPECT_EQ(*got, std::optional<std::string>(""));

    // Without the reset the old answer would satisfy the wait below at once, before this sheet has
    // given its own.
    got.reset();
    auto t3 = tests::keep(pickDogForSlot(&window, repo.get(), {rex}, o), &got);
    s = sheet();
    ASSERT_TRUE(s);
    QTest::keyClicks(s->findChild<QLineEdit*>(QStringLiteral("pickSearch")), QStringLiteral("bel"));
    ASSERT_EQ(ids(buttons(s, "pickGuest")), (std::vector<std::string>{bella})) << "a taken guest is not offered";
    QTest::mouseClick(buttons(s, "pickGuest").front(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return got.has_value(); }));
    // Bella has an empty owner and can still be chosen, and the result is the guest's id in the
    // same form as a dog's.
    EXPECT_EQ(*got, std::optional<std::string>(bella));
}
