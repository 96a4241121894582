/*
 * Runs the race screen's team tab against a repository and checks both what the page shows and
 * what was stored and logged. The fixture supplies six dogs, builders for races and teams, and
 * helpers that act as the user does: tapping a place, picking from the sheet, choosing an entry.
 * Edits replace widgets, so helpers look them up anew on each call and tests should not hold on to
 * old pointers unless identity is the point. Edits that pass through a sheet or a dialog finish
 * later, so those tests wait for the stored team before they go on.
 */
#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_screens_fixture.h"
#include "screens/training/bottom_sheet.h"
#include "screens/training/team_graphic.h"
#include "testing/page_dump.h"
#include "testing/screenshot.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The names are in alphabetical order, so lists sorted by name show the dogs in the order they
// were added. Rot is the one with a red light, through needsVet.
struct TeamTab : tests::RaceScreensTest {
    std::string aki, bo, cleo, dina, emil, rot;
    TeamTab() {
        aki = addDog(R"({"name":"Aki","leader":true})");
        bo = addDog(R"({"name":"Bo"})");
        cleo = addDog(R"({"name":"Cleo"})");
        dina = addDog(R"({"name":"Dina"})");
        emil = addDog(R"({"name":"Emil"})");
        rot = addDog(R"({"name":"Rot","needsVet":true})");
    }
    // Opens the screen on the team tab with the dog list unfolded, since choosers exist only in
    // the open list. The size matters too: rows are made as they near the view, so the height
    // affects how many there are.
    std::unique_ptr<RaceDetailScreen> open(const std::string& id) {
        auto s = std::make_unique<RaceDetailScreen>(*repo, id, &window);
        s->resize(480, 860);
        s->show();
        s->setView("team");
        s->setCardOpen("race_team_list", true);
        QApplication::processEvents();
        return s;
    }
    // A race of the six dogs' pool with the given team.
    std::string raceWith(const Doc& team, const char* status = "Geplant") {
        // The tab reads just the keys of the pool, so empty entries are enough.
        Doc pool = Doc::object();
        for (const auto& id : {aki, bo, cleo, dina, emil, rot}) pool[id] = Doc::object();
        return repo->add("races", Doc{{"name", "Polar Cup"}, {"status", status}, {"pool", pool}, {"team", team}});
    }
    static Doc team(std::initializer_list<std::pair<const char*, std::string>> seats, Doc rows = Doc::array(),
                    Doc reserve = Doc::array()) {
        // Starting from the default gives the places not named in seats their usual empty value,
        // so the result can be compared with a stored team as a whole.
        Doc t = races::raceTeamDefault();
        for (const auto& [k, v] : seats) t[k] = v;
        t["team"] = std::move(rows);
        t["reserve"] = std::move(reserve);
        return t;
    }
    static Doc row(const std::string& l, const std::string& r) { return Doc{{"l", l}, {"r", r}}; }
    // Reads the repository and not the page, so a test sees what was written even if the display
    // were behind.
    Doc storedTeam(const std::string& id) { return races::raceTeamOf(*race(id)); }
    DocList logs(const std::string& id) { return races::raceEvents(*repo, id, "log"); }

    // Waits for pending updates first, because a change of the line-up replaces the graphic and an
    // earlier pointer would then be dead.
    static TeamGraphic* graphic(RaceDetailScreen& s) {
        settle();
        return s.content()->findChild<TeamGraphic*>(QStringLiteral("teamGraphic")); }
    // Rows are counted as on the drawing: 0 lead, 1 swing, then the pairs, then the wheel. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    static void tapSlot(RaceDetailScreen& s, int row, bool left) {
        TeamGraphic* g = graphic(s);
        ASSERT_TRUE(g);
        const QRect area = g->slotArea({row, left});
        ASSERT_FALSE(area.isEmpty());
        QTest::mouseClick(g, Qt::LeftButton, {}, area.center());
    }
    // The sheet opens from a coroutine and may not be there right after the tap. The result is
    // null if none appears within 500 ms, so callers assert it.
    BottomSheet* sheet() {
        tests::waitUntil([this] { return BottomSheet::openOver(&window) != nullptr; }, std::chrono::milliseconds(500));
        return BottomSheet::openOver(&window);
    }
    // Sorts by vertical position, because findChildren follows the object tree and not what the
    // user sees from top to bottom.
    static std::vector<std::string> offered(BottomSheet* sheet) {
        std::vector<std::pair<int, std::string>> out;
        for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("pickDog")))
            out.emplace_back(b->mapTo(sheet, QPoint()).y(), b->property("id").toString().toStdString());
        std::sort(out.begin(), out.end());
        std::vector<std::string> ids;
        for (auto& [y, id] : out) ids.push_back(id);
        return ids;
    }
    // A dog that is not offered is reported without ending the test, which then fails at its next
    // wait.
    static void pick(BottomSheet* sheet, const std::string& id) {
        for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("pickDog")))
            if (b->property("id").toString().toStdString() == id) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "not offered: " << id;
    }
    // Gives null for a dog whose row has not been made yet. Ask again after each edit, since the
    // row may have been replaced.
    static QComboBox* chooser(RaceDetailScreen& s, const std::string& dogId) {
        for (auto* row : s.content()->findChildren<QWidget*>(QStringLiteral("teamDogRow")))
            if (row->property("dogId").toString().toStdString() == dogId) return row->findChild<QComboBox*>(QStringLiteral("teamChooser"));
        return nullptr;
    }
    static QStringList items(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // setCurrentIndex alone does not emit activated, which is the signal the tab listens to, so it
    // is sent by hand as a user's choice would do.
    static void choose(QComboBox* box, const QString& label) {
        const int i = box->findText(label);
        ASSERT_GE(i, 0) << label.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
};

}  // namespace

TEST_F(TeamTab, FrozenAndGuestViewsAreReadOnly) {
    const std::string id = raceWith(team({{"leadL", aki}}, Doc::array({row(bo, cleo)}), Doc::array({dina})), "Laufend");
    // The snapshot makes the team read-only; the status "Laufend" set above would not do so by
    // itself.
    repo->patch("races", id, Doc{{"startSnapshot", Doc{{"at", 1}, {"startedCount", 3}, {"entries", Doc::array()}}}});
    {
        auto s = open(id);
        EXPECT_EQ(text(s->content(), "teamLockText"),
                  QStringLiteral("🔒 Das Rennen läuft oder ist beendet. Änderungen am Team nur noch über einen Dog Drop."));
        EXPECT_FALSE(s->content()->findChild<QPushButton*>(QStringLiteral("teamResetButton")));
        EXPECT_FALSE(s->content()->findChild<QPushButton*>(QStringLiteral("teamAddRowButton")));
        EXPECT_FALSE(graphic(*s)->editable());
        // The right lead is free, so on an editable graphic this tap would open the sheet.
        tapSlot(*s, 0, false);
        QApplication::processEvents();
        EXPECT_FALSE(BottomSheet::openOver(&window)) << "the plain picture ignores taps";
        // Disabled choosers must still show where each dog stands: named slot, pair side and
        // reserve.
        EXPECT_FALSE(chooser(*s, aki)->isEnabled());
        EXPECT_EQ(chooser(*s, aki)->currentText(), QStringLiteral("Lead (Links)"));
        EXPECT_EQ(chooser(*s, cleo)->currentText(), QStringLiteral("Team #1 (Rechts)"));
        EXPECT_EQ(chooser(*s, dina)->currentText(), QStringLiteral("Reserve"));
        s->resize(480, 1600);
        QApplication::processEvents();
        tests::saveScreenshot(s.get(), QStringLiteral("race_team_tab_frozen"));
    }
    // Null lifts the freeze, so whatever is still read-only below comes from the role alone. That
    // is why the lock text has to be gone while the buttons stay away.
    repo->patch("races", id, Doc{{"startSnapshot", nullptr}});
    switchRole(Role::guide);
    auto g = open(id);
    EXPECT_TRUE(text(g->content(), "teamLockText").isEmpty());
    EXPECT_FALSE(g->content()->findChild<QPushButton*>(QStringLiteral("teamResetButton")));
    EXPECT_FALSE(g->content()->findChild<QPushButton*>(QStringLiteral("teamAddRowButton")));
    EXPECT_FALSE(graphic(*g)->editable());
    EXPECT_FALSE(chooser(*g, bo)->isEnabled());
    EXPECT_EQ(chooser(*g, bo)->currentText(), QStringLiteral("Team #1 (Links)"));
}

TEST_F(TeamTab, GraphicTapsPickFromThePool) {
    const std::string id = raceWith(team({{"leadL", aki}}, Doc::array({row(bo, "")}), Doc::array({cleo})));
    auto s = open(id);
    EXPECT_EQ(graphic(*s)->ring({0, true}), QColor(0x4C, 0xC3, 0x8A));

    // A free slot: no placed dog, but the reserve and red dogs.
    tapSlot(*s, 0, false);
    BottomSheet* sh = sheet();
    ASSERT_TRUE(sh);
    // Aki and Bo are in the line-up and therefore missing. Cleo is offered although she is in the
    // reserve, and Rot although her light is red.
    EXPECT_EQ(offered(sh), (std::vector<std::string>{cleo, dina, emil, rot}));
    // A free place has nothing to remove, so the sheet has no such button; the occupied one below
    // has it.
    EXPECT_TRUE(sh->findChildren<QPushButton*>(QStringLiteral("pickRemove")).isEmpty());
    pick(sh, cleo);
    // The placement runs when the coroutine resumes after the pick, so the test waits for the
    // stored team instead of reading it at once.
    ASSERT_TRUE(tests::waitUntil([&] { return storedTeam(id)["leadR"] == cleo; }));
    EXPECT_TRUE(storedTeam(id)["reserve"].empty()) << "the reserve dog left the reserve";

    // An occupied named slot: the former dog goes to the reserve; its own dog is not offered.
    tapSlot(*s, 0, true);
    sh = sheet();
    ASSERT_TRUE(sh);
    // Cleo is now on the right lead and Aki holds the tapped place, which leaves three of the six.
    EXPECT_EQ(offered(sh), (std::vector<std::string>{dina, emil, rot}));
    EXPECT_FALSE(sh->findChildren<QPushButton*>(QStringLiteral("pickRemove")).isEmpty());
    pick(sh, rot);
    ASSERT_TRUE(tests::waitUntil([&] { return storedTeam(id)["leadL"] == rot; }));
    EXPECT_EQ(storedTeam(id)["reserve"], Doc::array({aki}));
    EXPECT_EQ(graphic(*s)->ring({0, true}), QColor(0xE0, 0x71, 0x5A)) << "a red dog's ring";

    // A pair row side (its dog is replaced) and the wheel.
    tapSlot(*s, 2, true);
    sh = sheet();
    ASSERT_TRUE(sh);
    pick(sh, dina);
    // Row 2 of the drawing is the first pair, index 0 in the stored rows.
    ASSERT_TRUE(tests::waitUntil([&] { return storedTeam(id)["team"][0]["l"] == dina; }));
    // Unlike on a named slot, the dog replaced in a pair does not go to the reserve: Bo is listed
    // as unassigned. Aki is missing here because the reserve counts as placed.
    EXPECT_EQ(text(s->content(), "summaryUnassigned"), QStringLiteral("Nicht zugeordnet: Bo, Emil"));
    // With one pair row the wheel is drawing row 3.
    tapSlot(*s, 3, true);
    sh = sheet();
    ASSERT_TRUE(sh);
    pick(sh, emil);
    ASSERT_TRUE(tests::waitUntil([&] { return storedTeam(id)["wheelL"] == emil; }));
    // Four picks, one entry each; the moves to the reserve are part of the pick that caused them.
    EXPECT_EQ(logs(id).size(), 4u);
}

TEST_F(TeamTab, ChooserOffersFreeSidesAndPlacesTheDog) {
    const std::string id = raceWith(team({{"leadL", aki}}, Doc::array({row(bo, ""), row("", cleo), row("", "")})));
    auto s = open(id);
    QComboBox* c = chooser(*s, cleo);
    ASSERT_TRUE(c);
    // "Team #1 (Links)" is missing because Bo holds it. "Team #2 (Rechts)" is there because it is
    // Cleo's own place, and the held left lead is offered as well, since named slots are not
    // filtered.
    EXPECT_EQ(items(c), (QStringList{"–", "Lead (Links)", "Lead (Rechts)", "Swing (Links)", "Swing (Rechts)", "Wheel (Links)",
                                      "Wheel (Rechts)", "Team #1 (Rechts)", "Team #2 (Links)", "Team #2 (Rechts)",
                                      "Team #3 (Links)", "Team #3 (Rechts)", "Team (neue Reihe)", "Reserve"}));
    EXPECT_EQ(c->currentText(), QStringLiteral("Team #2 (Rechts)"));
    EXPECT_TRUE(c->isEnabled());

    // "Team (neue Reihe)": the left of a new last row.
    choose(chooser(*s, dina), QStringLiteral("Team (neue Reihe)"));
    Doc t = storedTeam(id);
    ASSERT_EQ(t["team"].size(), 4u);
    // A fourth row is added although the third is empty: the entry does not reuse free rows.
    EXPECT_EQ(t["team"][3], row(dina, ""));

    // "–": out of the team, listed as unassigned.
    choose(chooser(*s, aki), QStringLiteral("–"));
    // Read without waiting: on a planned race no dialog comes up, so the edit is done when choose
    // returns.
    EXPECT_EQ(storedTeam(id)["leadL"], "");
    EXPECT_TRUE(text(s->content(), "summaryUnassigned").contains(QStringLiteral("Aki")));
    // Dina is not listed because she was placed in the new row above; Bo and Cleo still stand in
    // their pairs.
    EXPECT_EQ(text(s->content(), "summaryUnassigned"), QStringLiteral("Nicht zugeordnet: Aki, Emil, Rot"));

    // A named slot that is held sends its dog to the reserve.
    choose(chooser(*s, emil), QStringLiteral("Lead (Links)"));
    // Emil took the empty lead one step earlier, so this choice has a dog to displace.
    choose(chooser(*s, rot), QStringLiteral("Lead (Links)"));
    EXPECT_EQ(storedTeam(id)["leadL"], rot);
    EXPECT_EQ(storedTeam(id)["reserve"], Doc::array({emil}));
    EXPECT_EQ(text(s->content(), "summaryLine"), QStringLiteral("Lead (Links): Rot"));
    EXPECT_TRUE(texts(s->content(), "summaryLine").contains(QStringLiteral("Reserve: Emil")));
}

TEST_F(TeamTab, StartMarksSummaryAndEmptyPool) {
    const std::string id = raceWith(team({{"leadL", aki}}, Doc::array({row(bo, "")})));
    // Both flags are set on purpose, to show that the drop mark wins over the finish mark.
    repo->put("raceDogs", id + "__" + aki, Doc{{"raceId", id}, {"dogId", aki}, {"dropped", true}, {"finished", true}});
    repo->put("raceDogs", id + "__" + bo, Doc{{"raceId", id}, {"dogId", bo}, {"finished", true}});
    // A start record with neither flag must leave the name without a mark.
    repo->put("raceDogs", id + "__" + cleo, Doc{{"raceId", id}, {"dogId", cleo}});
    auto s = open(id);
    const QStringList names = texts(s->content(), "teamDogName");
    EXPECT_EQ(names.mid(0, 3), (QStringList{"🟢 Aki ⛔ Drop", "🟢 Bo 🏁 Finish", "🟢 Cleo"}));
    EXPECT_EQ(names.last(), QStringLiteral("🔴 Rot"));
    // The six named slots come first, free ones as a dash, and then the pair, which is numbered
    // from 1.
    EXPECT_EQ(texts(s->content(), "summaryLine").mid(0, 7),
              (QStringList{"Lead (Links): Aki", "Lead (Rechts): –", "Swing (Links): –", "Swing (Rechts): –", "Wheel (Links): –",
                           "Wheel (Rechts): –", "Team #1: Bo / –"}));

    // This race has no "team" field at all, so the tab has to manage with the default team.
    const std::string empty = repo->add("races", Doc{{"name", "Leer"}, {"status", "Geplant"}, {"pool", Doc::object()}});
    auto e = open(empty);
    EXPECT_EQ(text(e->content(), "teamPoolEmpty"), QStringLiteral("Noch keine Hunde im Pool für dieses Rennen."));
    tapSlot(*e, 0, true);
    BottomSheet* sh = sheet();
    ASSERT_TRUE(sh);
    EXPECT_TRUE(offered(sh).empty()) << "an empty pool offers no dog";
    // Closes the sheet, so no pick is pending when the screen is destroyed.
    QTest::keyClick(sh, Qt::Key_Escape);
}

TEST_F(TeamTab, ResetTakesTwoTapsAndEveryChangeLogsOnce) {
    const std::string id = raceWith(team({{"leadL", aki}}, Doc::array({row(bo, "")})));
    auto s = open(id);
    // Looked up on each use, because arming changes the button's signature and a new button takes
    // its place.
    auto resetButton = [&] { return s->content()->findChild<QPushButton*>(QStringLiteral("teamResetButton")); };
    QTest::mouseClick(resetButton(), Qt::LeftButton);
    EXPECT_EQ(resetButton()->text(), QStringLiteral("Nochmal tippen"));
    // The first tap arms the button and must not write anything.
    EXPECT_TRUE(logs(id).empty());
    // Arming another action takes the armed state away from this button, so two full taps are
    // needed again below.
    s->setArmed(std::string("poolReset"));
    EXPECT_EQ(resetButton()->text(), QStringLiteral("Team zurücksetzen"));
    QTest::mouseClick(resetButton(), Qt::LeftButton);
    QTest::mouseClick(resetButton(), Qt::LeftButton);
    EXPECT_EQ(storedTeam(id), races::raceTeamDefault());
    EXPECT_EQ(toastText(), QStringLiteral("Team zurückgesetzt."));
    DocList log = logs(id);
    // Of the three taps on the button just the last one wrote, hence a single entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second["action"], "team");
    EXPECT_EQ(log[0].second["before"], team({{"leadL", aki}}, Doc::array({row(bo, "")})));
    EXPECT_EQ(log[0].second["after"], races::raceTeamDefault());
    EXPECT_EQ(text(s->content(), "summaryUnassigned"), QStringLiteral("Nicht zugeordnet: Aki, Bo, Cleo, Dina, Emil, Rot"));
    EXPECT_EQ((*race(id))["pool"].size(), 6u) << "the pool stays";

    // A choice that changes nothing still writes and logs; so do the row buttons.
    choose(chooser(*s, cleo), QStringLiteral("Reserve"));
    choose(chooser(*s, cleo), QStringLiteral("Reserve"));
    QTest::mouseClick(s->content()->findChild<QPushButton*>(QStringLiteral("teamAddRowButton")), Qt::LeftButton);
    log = logs(id);
    // One entry each for the reset, the first "Reserve", its repetition and the added row.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& e) { return e.second["before"] == e.second["after"]; }), 1)
        << "the repeated choice is logged though nothing changed";
    EXPECT_EQ(storedTeam(id)["team"], Doc::array({row("", "")}));
    TeamGraphic* g = graphic(*s);
    // The row added above is empty, which is what makes it removable from the graphic.
    ASSERT_TRUE(g->removableRow());
    QTest::mouseClick(g, Qt::LeftButton, {}, g->removeRowArea().center());
    EXPECT_TRUE(storedTeam(id)["team"].empty());
    EXPECT_EQ(logs(id).size(), 5u);
}

TEST_F(TeamTab, FinishedRaceMoveAppliesToTheTeamAsItIsThen) {
    // The status is finished but there is no snapshot, so the team can still be changed, after a
    // question.
    const std::string id = raceWith(team({{"leadL", aki}}), "Beendet");
    auto s = open(id);
    choose(chooser(*s, bo), QStringLiteral("Swing (Links)"));
    auto* ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    // Meanwhile another machine puts Cleo on the wheel.
    repo->patch("races", id, Doc{{"team", team({{"leadL", aki}, {"wheelR", cleo}})}});
    // The operation runs on the team as it is now, so Bo's move must not bring back the line-up
    // from before the dialog.
    click(ask, "confirmButton");
    ASSERT_TRUE(tests::waitUntil([&] { return storedTeam(id)["swingL"] == bo; }));
    EXPECT_EQ(storedTeam(id)["wheelR"], cleo);
    const DocList log = logs(id);
    // The patch made directly on the repository is not logged; the single entry comes from the
    // tab.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second["before"]["wheelR"], cleo) << "before is the team that was replaced";

    // A refusal writes nothing and the chooser shows the stored place again.
    choose(chooser(*s, dina), QStringLiteral("Reserve"));
    ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    click(ask, "cancelButton");
    // The box showed "Reserve" while the dialog was open. Nothing stored changed, so it returns to
    // "–" only because a refusal forces the rows to be made anew. During that the row can be
    // missing, hence the null check.
    ASSERT_TRUE(tests::waitUntil([&] { return chooser(*s, dina) && chooser(*s, dina)->currentText() == QStringLiteral("–"); }));
    EXPECT_EQ(logs(id).size(), 1u);
}

TEST_F(TeamTab, ScreenshotEditable) {
    repo->add("care", Doc{{"dogId", bo}, {"type", "Verletzung"}, {"date", "2025-03-08"}, {"note", "Pfote"}});
    // Covers named slots, a half-filled pair and the reserve in one picture. Nothing is compared
    // here; the test just saves the image.
    const std::string id = raceWith(team({{"leadL", aki}, {"leadR", cleo}, {"swingL", dina}, {"wheelL", emil}},
                                         Doc::array({row(bo, "")}), Doc::array({rot})));
    auto s = open(id);
    // Much taller than the height set by open, so that more of the page is in the image.
    s->resize(480, 1700);
    QApplication::processEvents();
    tests::saveScreenshot(s.get(), QStringLiteral("race_team_tab"));
}

TEST_F(TeamTab, AFreezeAfterTheBuildRefusesTheChange) {
    const std::string id = raceWith(team({{"leadL", aki}}));
    auto s = open(id);
    // The freeze lands in memory without this tab being rebuilt.
    Doc doc = *race(id);
    doc["startSnapshot"] = Doc{{"at", 1}, {"startedCount", 1}, {"entries", Doc::array()}};
    repo->restoreDoc("races", id, doc);
    // The chooser is still enabled, since it was built before the freeze. The refusal has to come
    // from the check in _teamEdit at the time of the change.
    choose(chooser(*s, bo), QStringLiteral("Reserve"));
    EXPECT_EQ(toastText(), QStringLiteral("Das Rennen läuft oder ist beendet. Änderungen am Team nur noch über einen Dog Drop."));
    EXPECT_TRUE(storedTeam(id)["reserve"].empty());
    EXPECT_TRUE(logs(id).empty());
}

TEST_F(TeamTab, ALongListMakesItsRowsAsTheViewNearsThemAndKeepsThemOnAnUpdate) {
    Doc pool = Doc::object();
    for (const auto& id : {aki, bo, cleo, dina, emil, rot}) pool[id] = Doc::object();
    // The numbers run from 10 to 33, all with two digits, so sorting the names as text keeps them
    // in numeric order. With the six dogs above, the pool has 30.
    for (int i = 0; i < 24; ++i) pool[addDog(("{\"name\":\"Hund " + std::to_string(10 + i) + "\"}").c_str())] = Doc::object();
    const std::string id = repo->add(
        "races", Doc{{"name", "Polar Cup"}, {"status", "Geplant"}, {"pool", pool}, {"team", team({{"leadL", aki}}, Doc::array({row(bo, "")}))}});
    auto s = open(id);
    // Maps each dog to its row widget, so that two calls can be compared by pointer to see which
    // rows were kept. Hidden rows are left out.
    auto rows = [&s] {
        std::map<std::string, QWidget*> out;
        for (auto* r : s->content()->findChildren<QWidget*>(QStringLiteral("teamDogRow")))
            if (r->isVisibleTo(s.get())) out[r->property("dogId").toString().toStdString()] = r;
        return out;
    };
    EXPECT_LT(rows().size(), 30u) << "the rows below the view are not made yet";
    EXPECT_EQ(rows().size(), s->cardsLaid());

    // Scrolled to the end, every row is made.
    auto* bar = s->findChild<QScrollArea*>(QStringLiteral("raceScroll"))->verticalScrollBar();
    // Newly made rows can change the height of the page and with it the maximum, so one jump may
    // not reach the end. The limit of 10 keeps a fault from looping forever.
    for (int i = 0; i < 10 && rows().size() < 30; ++i) {
        bar->setValue(bar->maximum());
        settle();
    }
    const auto before = rows();
    ASSERT_EQ(before.size(), 30u);
    const int at = bar->value();

    // Cleo to the lead sends Aki to the reserve: only their rows show something new.
    repo->patch("races", id, Doc{{"team", races::raceAssignSlot(storedTeam(id), cleo, "leadL")}});
    repo->flushChanges();
    settle();
    const auto after = rows();
    ASSERT_EQ(after.size(), before.size());
    // The comparison is by widget address: the rows of Cleo and Aki must be new, and the other 28
    // must be the same objects as before.
    for (const auto& [dog, w] : before) EXPECT_EQ(after.at(dog) != w, dog == cleo || dog == aki) << dog;
    EXPECT_EQ(chooser(*s, cleo)->currentText(), QStringLiteral("Lead (Links)"));
    EXPECT_EQ(chooser(*s, aki)->currentText(), QStringLiteral("Reserve"));
    EXPECT_EQ(bar->value(), at) << "the page stays where it was scrolled to";

    // It shows what a tab built afresh shows with as many rows made.
    bar->setValue(0);
    auto fresh = open(id);
    // The fresh screen has made fewer rows, so it is extended until both have equally many;
    // otherwise the two dumps would differ for that reason alone. The loop also ends when showMore
    // reports nothing further.
    while (fresh->cardsLaid() < s->cardsLaid() && fresh->showMore()) {
    }
    settle();
    // Guards the keeping of widgets: a page updated in place must end up the same as one built
    // from the start.
    EXPECT_EQ(tests::pageDump(s.get()), tests::pageDump(fresh.get()));
}

TEST_F(TeamTab, TheHeadCardIsMadeAnewOnlyForWhatItShows) {
    const std::string id = raceWith(team({{"leadL", aki}}, Doc::array({row(bo, "")})));
    auto s = open(id);
    auto head = [&s] { return s->content()->findChild<QFrame*>(QStringLiteral("headCard")); };
    QFrame* before = head();
    ASSERT_TRUE(before);
    // The readiness and the checkpoints are not on the head.
    repo->patch("races", id, Doc{{"readiness", Doc{{aki, Doc{{"status", "READY"}}}}}, {"checkpoints", Doc::array()}});
    repo->flushChanges();
    settle();
    // The same address means the card was kept, although the race document did change.
    EXPECT_EQ(head(), before);
    // The team's count is.
    repo->patch("races", id, Doc{{"team", team({{"leadL", aki}, {"leadR", cleo}}, Doc::array({row(bo, "")}))}});
    repo->flushChanges();
    settle();
    ASSERT_NE(head(), before);
    // Aki and Cleo on the lead and Bo in the pair make three; the free side does not count.
    EXPECT_EQ(text(s->content(), "chipTeam"), QStringLiteral("Team: 3"));
    // Taken again, because the next comparison has to start from the card that is on the page now.
    before = head();
    repo->patch("races", id, Doc{{"name", "Polar Cup II"}});
    repo->flushChanges();
    settle();
    ASSERT_NE(head(), before);
    EXPECT_EQ(text(s->content(), "headTitle"), QStringLiteral("🏁 Polar Cup II"));
}
