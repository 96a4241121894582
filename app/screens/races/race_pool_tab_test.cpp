/*
 * Drives the pool view of the race detail screen with real mouse and key events and checks both
 * the listing and what ends up in the repository. Each test saves its dogs and race first, opens
 * the screen on that race and then finds the widgets by object name and dog id. A tick, a search
 * or an armed reset can make rows anew, so boxes and buttons are looked up again after every such
 * step instead of being held. Stored results are read back through the fixture's `race(id)` and
 * the race's log events, not from the widgets.
 */
#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_screens_fixture.h"
#include "testing/screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct PoolTab : tests::RaceScreensTest {
    // The caller's pointer owns the screen although `window` is handed over too: it goes at the
    // end of the test body, before the fixture's members do. Race and dogs have to be stored
    // before this call if the first build is to show them.
    std::unique_ptr<RaceDetailScreen> open(const std::string& id) {
        auto s = std::make_unique<RaceDetailScreen>(*repo, id, &window);
        s->resize(480, 860);
        s->show();
        s->setView("pool");
        QApplication::processEvents();
        return s;
    }
    // Cards are made in batches, so `showMore` is called until it reports nothing left; otherwise
    // a dog far down would look as if it were not listed. The order found is taken as the order of
    // the listing by `titles`.
    static std::vector<QCheckBox*> boxes(RaceDetailScreen& s) {
        std::vector<QCheckBox*> out;
        while (s.showMore()) {  // every card of the listing, not only those the view reached
        }
        for (auto* b : s.content()->findChildren<QCheckBox*>(QStringLiteral("poolBox"))) out.push_back(b);
        return out;
    }
    // A title carries the gender after the name when the dog has one, as in "Zora · Unbekannt",
    // while a dog without a gender reads just "Aki".
    static QStringList titles(RaceDetailScreen& s) {
        QStringList out;
        for (auto* b : boxes(s)) out << b->text();
        return out;
    }
    // Null means the dog is not listed, and several tests assert exactly that. The pointer holds
    // only until the card is made anew, which a tick causes because the ticked state is part of
    // the card's signature.
    static QCheckBox* box(RaceDetailScreen& s, const std::string& dogId) {
        settle();
        for (auto* b : boxes(s))
            if (b->property("dogId").toString().toStdString() == dogId) return b;
        return nullptr;
    }
    // On the box itself: a card stretches the check box beyond its text.
    static void tick(QCheckBox* b) {
        // ASSERT leaves only this helper, not the calling test: a missing box is recorded as a
        // failure, but the test goes on with its next line.
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    // Null for those who are not managers, as the row is then not built. Arming changes the row's
    // signature from "-" to "armed", so the button has to be fetched again after each tap.
    static QPushButton* resetButton(RaceDetailScreen& s) {
        return s.content()->findChild<QPushButton*>(QStringLiteral("poolResetButton"));
    }
    // Starts from the default team, so seats not named keep their default. The rows of pairs lie
    // under a key "team" of their own, which is why the tests read them as `["team"]["team"]`.
    static Doc team(std::initializer_list<std::pair<const char*, std::string>> seats, Doc rows = Doc::array(),
                    Doc reserve = Doc::array()) {
        Doc t = races::raceTeamDefault();
        for (const auto& [k, v] : seats) t[k] = v;
        t["team"] = std::move(rows);
        t["reserve"] = std::move(reserve);
        return t;
    }
    DocList logs(const std::string& raceId) { return races::raceEvents(*repo, raceId, "log"); }
};

}  // namespace

TEST_F(PoolTab, ListingLimitsSearchAndLeftDogs) {
    std::vector<std::string> ids;
    // Two digits keep the order by name equal to the order of `i`; without the padding "Hund 10"
    // would sort before "Hund 2". Even numbers get "Hündin", odd ones "Rüde".
    for (int i = 0; i < 26; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Hund %02d", i);
        ids.push_back(repo->save(std::nullopt, Doc{{"name", name}, {"gender", i % 2 ? "Rüde" : "Hündin"}}));
    }
    const std::string zora = addDog(R"({"name":"Zora","gender":"Unbekannt"})");
    const std::string aki = addDog(R"({"name":"Aki"})");
    const std::string gone = addDog(R"({"name":"Abel","status":"Abgegeben"})");
    Doc race = Doc::parse(R"({"name":"Polar Cup","status":"Geplant"})");
    race["pool"] = Doc{{zora, Doc::object()}, {aki, Doc::object()}};
    const std::string id = repo->add("races", race);
    auto s = open(id);

    // Members first (sorted by name), then the first 20 of the 26 others; the given-away dog never.
    QStringList t = titles(*s);
    // 2 members and 20 of the 26 others make 22 cards, which leaves the 6 that the "poolMore" line
    // counts.
    ASSERT_EQ(t.size(), 22);
    EXPECT_EQ(t[0], QStringLiteral("Aki"));
    EXPECT_EQ(t[1], QStringLiteral("Zora · Unbekannt"));
    EXPECT_EQ(t[2], QStringLiteral("Hund 00 · Hündin"));
    EXPECT_EQ(t[3], QStringLiteral("Hund 01 · Rüde"));
    EXPECT_EQ(text(s->content(), "poolMore"), QStringLiteral("6 weitere – Suche eingrenzen"));
    EXPECT_TRUE(box(*s, aki)->isChecked());
    EXPECT_FALSE(box(*s, ids[0])->isChecked());
    EXPECT_FALSE(box(*s, gone));

    // A query: matching non-members (up to 30) and every member.
    auto* search = s->content()->findChild<QLineEdit*>(QStringLiteral("poolSearch"));
    ASSERT_TRUE(search);
    // `hasFocus` is only true in an active window, so the window is activated before the typing
    // starts.
    window.activateWindow();
    search->setFocus();
    QApplication::processEvents();
    // Matches "Hund 10" to "Hund 19", ten dogs; "Hund 01" does not contain "hund 1". Aki and Zora
    // stay listed without matching because the query filters non-members only. Every key rebuilds
    // the page, and the same line edit has to live through all of it.
    QTest::keyClicks(search, QStringLiteral("hund 1"));
    t = titles(*s);
    EXPECT_EQ(t.size(), 2 + 10);
    EXPECT_EQ(t[0], QStringLiteral("Aki"));
    EXPECT_TRUE(text(s->content(), "poolMore").isEmpty());
    EXPECT_EQ(s->poolSearch(), QStringLiteral("hund 1"));
    EXPECT_TRUE(search->hasFocus()) << "typing goes on through the rebuilds";
    search->clear();
    // The query is trimmed and lower-cased before matching, so this finds all 26. That is under
    // the limit of 30 for a search, whereas the empty query stops at 20.
    QTest::keyClicks(search, QStringLiteral(" HUND "));
    EXPECT_EQ(titles(*s).size(), 2 + 26) << "with a query up to 30 non-members are listed";

    // A member that died: no longer listed, still counted by the head card.
    repo->patch("dogs", zora, Doc{{"death", "2025-03-09"}});
    // The query " HUND " is still set, but members pass it whatever their name, so it is the death
    // alone that takes Zora off the list.
    EXPECT_FALSE(box(*s, zora));
    EXPECT_EQ(text(s->content(), "chipPool"), QStringLiteral("Pool: 2"));
}

TEST_F(PoolTab, TickingWritesEntriesAndUntickingClearsTheTeamBeforeTheFreeze) {
    const std::string a = addDog(R"({"name":"Aki"})");
    const std::string b = addDog(R"({"name":"Bo"})");
    const std::string c = addDog(R"({"name":"Cleo"})");
    Doc race = Doc::parse(R"({"name":"Polar Cup","status":"Geplant"})");
    race["pool"] = Doc{{a, Doc::object()}, {b, Doc::object()}};
    // "x" and "y" are no saved dogs; they only stand in seats to show that clearing one dog leaves
    // the neighbours alone.
    race["team"] = team({{"leadL", "x"}}, Doc::array({Doc{{"l", a}, {"r", ""}}, Doc{{"l", b}, {"r", "y"}}}));
    const std::string id = repo->add("races", race);
    auto s = open(id);

    tick(box(*s, c));
    // The local `race` hides the fixture's method of the same name, hence `this->race(id)` here
    // and below.
    const Doc& entry = (*this->race(id))["pool"][c];
    EXPECT_EQ(entry["addedBy"], "u1");
    // Exact equality needs a clock that stands still between the tick and this line; a running one
    // could differ by a millisecond.
    EXPECT_EQ(entry["addedAt"], zelvori::now().toMSecsSinceEpoch());
    EXPECT_TRUE(entry["addedAt"].is_number_integer());

    // Aki alone in its row: the row goes; Bo shares one: only its side empties.
    tick(box(*s, a));
    // The first untick leaves the rows as [{Bo, y}], the second as [{"", y}]. Each one works on
    // the race as stored by the one before it.
    tick(box(*s, b));
    const Doc& stored = *this->race(id);
    EXPECT_FALSE(stored["pool"].contains(a));
    EXPECT_FALSE(stored["pool"].contains(b));
    EXPECT_EQ(stored["team"]["team"], Doc::array({Doc{{"l", ""}, {"r", "y"}}}));
    EXPECT_EQ(stored["team"]["leadL"], "x");
    EXPECT_TRUE(logs(id).empty()) << "ticks write no log";

    // After the freeze only the pool entry goes.
    repo->patch("races", id,
                Doc{{"startSnapshot", Doc{{"at", 1}, {"startedCount", 1}, {"entries", Doc::array()}}},
                    {"team", team({{"leadL", c}})}});
    // Cleo has been in the pool since the first tick, so this one takes her out. With a
    // `startSnapshot` that is not null, `_poolTick` sends no `team` field at all, and her seat as
    // `leadL` remains.
    tick(box(*s, c));
    EXPECT_FALSE((*this->race(id))["pool"].contains(c));
    EXPECT_EQ((*this->race(id))["team"]["leadL"], c);
}

TEST_F(PoolTab, FinishedRaceAsksAndKeepsWhatArrivedMeanwhile) {
    const std::string a = addDog(R"({"name":"Aki"})");
    const std::string b = addDog(R"({"name":"Bo"})");
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Beendet","pool":{}})");
    auto s = open(id);
    // The click returns while the tick is still waiting for the answer, so nothing is written yet
    // and the dialog can be picked up next.
    tick(box(*s, a));
    auto* ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    click(ask, "cancelButton");
    // The answer is handled some time after the click, so the state is polled, with the box looked
    // up on each try. The stored race did not change, so neither did the card's signature; only
    // the explicit remake in `_poolTick` brings the unticked box back.
    ASSERT_TRUE(tests::waitUntil([&] { return !box(*s, a)->isChecked(); })) << "a refusal shows the stored state";
    EXPECT_TRUE((*race(id))["pool"].empty());

    tick(box(*s, a));
    ask = dialog<ZelvDialog>("askYesNo");
    ASSERT_TRUE(ask);
    // Another machine adds Bo while the question is open.
    repo->patch("races", id, Doc{{"pool", Doc{{b, Doc{{"addedBy", "u2"}}}}}});
    click(ask, "confirmButton");
    ASSERT_TRUE(tests::waitUntil([&] { return (*race(id))["pool"].contains(a); }));
    EXPECT_EQ((*race(id))["pool"][b]["addedBy"], "u2");
}

TEST_F(PoolTab, ResetTakesTwoTapsAndIsRefusedWhenFrozen) {
    const std::string a = addDog(R"({"name":"Aki"})");
    const std::string b = addDog(R"({"name":"Bo"})");
    Doc race = Doc::parse(R"({"name":"Polar Cup","status":"Geplant"})");
    race["pool"] = Doc{{a, Doc::object()}, {b, Doc::object()}};
    // One dog on a lead seat, one in a row beside an empty seat and one in the reserve: the log's
    // team count below shows which of them are counted.
    race["team"] = team({{"leadL", a}}, Doc::array({Doc{{"l", b}, {"r", ""}}}), Doc::array({"z"}));
    const std::string id = repo->add("races", race);
    auto s = open(id);
    EXPECT_EQ(resetButton(*s)->text(), QStringLiteral("Pool zurücksetzen"));

    // The first tap only arms. This race is merely planned, so no question comes in between and
    // the armed state can be checked right after the click.
    QTest::mouseClick(resetButton(*s), Qt::LeftButton);
    EXPECT_EQ(s->armed(), std::optional<std::string>("poolReset"));
    EXPECT_EQ(resetButton(*s)->text(), QStringLiteral("Nochmal tippen"));
    EXPECT_EQ((*this->race(id))["pool"].size(), 2u);

    // Arming the team reset disarms this one: the next tap arms again.
    s->setArmed(std::string("teamReset"));
    EXPECT_EQ(resetButton(*s)->text(), QStringLiteral("Pool zurücksetzen"));
    QTest::mouseClick(resetButton(*s), Qt::LeftButton);
    EXPECT_EQ(s->armed(), std::optional<std::string>("poolReset"));
    EXPECT_EQ((*this->race(id))["pool"].size(), 2u);

    // The slot is emptied before the write, so a third tap would start over by arming. Pool and
    // team go in one patch, and the log entry follows only if that patch succeeded.
    QTest::mouseClick(resetButton(*s), Qt::LeftButton);
    EXPECT_FALSE(s->armed());
    EXPECT_TRUE((*this->race(id))["pool"].empty());
    EXPECT_EQ((*this->race(id))["team"], races::raceTeamDefault());
    EXPECT_EQ(toastText(), QStringLiteral("Hunde-Pool und Team zurückgesetzt."));
    const DocList log = logs(id);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second["action"], "poolReset");
    // The team counts 2, Aki on the lead and Bo in the row; neither the empty seat nor "z" in the
    // reserve adds to it.
    EXPECT_EQ(log[0].second["before"], (Doc{{"pool", 2}, {"team", 2}}));
    EXPECT_EQ(log[0].second["after"], (Doc{{"pool", 0}, {"team", 0}}));

    // A frozen race: the notice, nothing armed, nothing written.
    repo->patch("races", id, Doc{{"pool", Doc{{a, Doc::object()}}}, {"startSnapshot", Doc{{"at", 1}}}});
    QTest::mouseClick(resetButton(*s), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("Das Rennen läuft oder ist beendet. Änderungen am Team nur noch über einen Dog Drop."));
    EXPECT_FALSE(s->armed());
    EXPECT_EQ((*this->race(id))["pool"].size(), 1u);
}

TEST_F(PoolTab, TickingAndSwitchingTabsKeepThePlace) {
    std::vector<std::string> ids;
    // 16 dogs stay under the limit of 20, so all of them are listed, and with an empty pool they
    // simply follow their names.
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Hund %02d", i);
        ids.push_back(addDog(Doc{{"name", name}}.dump().c_str()));
    }
    const std::string id = addRace(R"({"name":"Polar Cup","status":"Geplant","pool":{}})");
    auto s = open(id);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* area = s->findChild<QScrollArea*>(QStringLiteral("raceScroll"));
    auto* bar = area->verticalScrollBar();
    // Vertical position of the widget's top edge within the visible part of the scroll area,
    // negative once it has been scrolled out above.
    auto onScreen = [area](QWidget* w) { return w->mapTo(area->viewport(), QPoint()).y(); };

    // A dog far down is ticked: its row stays under the pointer, nothing moves.
    QCheckBox* far = box(*s, ids[12]);
    ASSERT_TRUE(far);
    settle();  // every card laid out
    // The bar is still at 0, so the position on screen equals the one in the page: a box at 1100
    // would mean scrolling to 800, which puts it 300 below the upper edge.
    bar->setValue(onScreen(far) - 300);
    settle();
    const int scrolled = bar->value();
    // Guards the test itself: were the page too short to scroll, the comparisons below would pass
    // without showing anything.
    ASSERT_GT(scrolled, 0);
    const QStringList listed = titles(*s);
    tick(far);
    settle();
    QCheckBox* ticked = box(*s, ids[12]);
    ASSERT_TRUE(ticked);
    settle();
    EXPECT_TRUE(ticked->isChecked());
    EXPECT_EQ(onScreen(ticked), 300);
    EXPECT_EQ(bar->value(), scrolled);
    // Listed by membership alone, the newly ticked dog would jump to the front. `_poolPlaced`
    // holds it among the others.
    EXPECT_EQ(titles(*s), listed);
    // The first tick stored "listed with the others" for this dog. `emplace` does not overwrite an
    // existing entry, so this untick and the tick after it leave that place as it was.
    tick(ticked);
    EXPECT_FALSE((*race(id))["pool"].contains(ids[12]));
    tick(box(*s, ids[12]));
    settle();
    EXPECT_EQ(onScreen(box(*s, ids[12])), 300) << "ticked, unticked and ticked again: still in its place";

    // Back up to the tabs and on to the team: the head card and the tabs stay in view.
    bar->setValue(0);
    settle();
    QTest::mouseClick(s->content()->findChild<QPushButton*>(QStringLiteral("tab_team")), Qt::LeftButton);
    settle();
    EXPECT_EQ(s->view(), "team");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(s->content()->findChild<QPushButton*>(QStringLiteral("tab_team"))->hasFocus()) << "the keys go on from the chosen tab";

    // Listed anew, the pool's dogs come first.
    s->setView("pool");
    // Hund 12 was left ticked above. After the visit to the team tab the place held for it no
    // longer counts, and as the only member it leads the list.
    EXPECT_EQ(titles(*s).front(), QStringLiteral("Hund 12"));
}

TEST_F(PoolTab, NonManagersSeeFixedBoxesAndNoReset) {
    const std::string a = addDog(R"({"name":"Aki"})");
    const std::string id = repo->add("races", Doc{{"name", "Polar Cup"}, {"status", "Geplant"}, {"pool", Doc{{a, Doc::object()}}}});
    // The role is changed before the screen is built, so the very first build is already the one
    // without manager rights. The hint is shown to everybody, the reset button is not.
    switchRole(Role::guide);
    auto s = open(id);
    ASSERT_TRUE(box(*s, a));
    EXPECT_TRUE(box(*s, a)->isChecked());
    EXPECT_FALSE(box(*s, a)->isEnabled());
    EXPECT_FALSE(resetButton(*s));
    EXPECT_EQ(text(s->content(), "poolHint"), QStringLiteral("Hunde aus der bestehenden Hundeliste für dieses Rennen vormerken."));
}

TEST_F(PoolTab, Screenshot) {
    const std::string a = addDog(R"({"name":"Aki","gender":"Rüde","birth":"2019-04-02","weight":24.5,"leader":true})");
    const std::string b = addDog(R"({"name":"Balu","gender":"Rüde","birth":"2021-01-20"})");
    const std::string c = addDog(R"({"name":"Cora","gender":"Hündin","birth":"2020-06-11","weight":"21"})");
    addDog(R"({"name":"Dina","gender":"Hündin","birth":"2022-02-01"})");
    addDog(R"({"name":"Emil","gender":"Rüde"})");
    repo->add("trainings", Doc{{"status", "durchgeführt"}, {"date", "2025-03-08"}, {"distKm", 24.0}, {"dogIds", {a, b, c}}});
    repo->add("trainings", Doc{{"status", "durchgeführt"}, {"date", "2025-02-20"}, {"distKm", 40.0}, {"dogIds", {a, c}}});
    repo->add("trainings", Doc{{"status", "durchgeführt"}, {"date", "2024-12-01"}, {"distKm", 60.0}, {"dogIds", {a}}});
    repo->add("care", Doc{{"dogId", b}, {"type", "Verletzung"}, {"date", "2025-03-08"}, {"note", "Pfote"}});
    repo->add("care", Doc{{"dogId", c}, {"type", "Medikament"}, {"recurrence", "daily"}, {"date", "2025-03-07"},
                          {"medCategory", "Sonstige"}, {"medName", "Arnika"}});
    const std::string old = addRace(R"({"name":"Finnmark 300","startDate":"2024-03-08","status":"Beendet"})");
    // The key is made of race id and dog id joined by "__", matching the two ids inside the
    // document.
    repo->put("raceDogs", old + "__" + a, Doc{{"raceId", old}, {"dogId", a}, {"startPosition", "leadL"}, {"startedAt", 5},
                                               {"finished", true}, {"distanceCompleted", 300}});
    const std::string id = repo->add("races", Doc{{"name", "Polar Cup"}, {"status", "Vorbereitung"}, {"startDate", "2025-03-14"},
                                                   {"pool", Doc{{a, Doc::object()}, {b, Doc::object()}, {c, Doc::object()}}}});
    auto s = open(id);
    s->resize(480, 1500);
    s->setCardOpen("hist_" + a, true);
    QApplication::processEvents();
    // Cards made after the page was laid out get their full height too.
    const auto cards = s->content()->findChildren<QWidget*>(QStringLiteral("poolCard"));
    // Three members and two others. They are counted without `showMore`, so opening and resizing
    // the screen must have made all five.
    ASSERT_EQ(cards.size(), 5);
    for (auto* card : cards) {
        auto* b = card->findChild<QWidget*>(QStringLiteral("poolBox"));
        ASSERT_TRUE(b);
        // A box lower than its size hint would have its title cut off.
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->property("dogId").toString().toStdString();
    }
    tests::saveScreenshot(s.get(), QStringLiteral("race_pool_tab"));
}
