/*
 * Drives the manual run dialog as a user would and checks what ends up in the repository. A test
 * seeds dogs, plans, line-ups or vehicles, opens the dialog, fills it through widgets or its
 * public handlers, saves, and then reads the stored collections. The repository, the parent window
 * and the pending write queue come from the base fixture and are shared by all dialogs a test
 * opens. The app settings and the kennel id live outside the fixture object, so some tests set
 * them back at their end. The expected dates rest on a test day of 2025-03-10, with the user "u1"
 * named Anna.
 */
#include "screens/training/run_form.h"

#include "core/firebase_rest.h"
#include "core/ui/colors.h"
#include "core/ui/pickers.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "screens/equipment/eq_check.h"
#include "screens/guests/guests_ui.h"
#include "screens/training/lineup_warn.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QScrollArea>
#include <QScrollBar>

using namespace zelvori;
using namespace zelvori::screens;
using namespace std::chrono_literals;

using Ids = std::vector<std::string>;

namespace {

// Builds the seats of a line-up. Seats without an id become "", also the right half of an odd last
// pair. For example lineupSlots({alf, bo}, {cara, ""}) puts Alf and Bo in the lead and adds one
// team row with Cara on the left; swing and wheel stay empty.
Doc lineupSlots(Ids lead, Ids pairs = {}) {
    auto at = [](const Ids& v, size_t i) { return i < v.size() ? v[i] : std::string(); };
    Doc team = Doc::array();
    for (size_t i = 0; i < pairs.size(); i += 2) team.push_back({{"l", at(pairs, i)}, {"r", at(pairs, i + 1)}});
    return {{"leaderL", at(lead, 0)}, {"leaderR", at(lead, 1)}, {"swingL", ""}, {"swingR", ""},
            {"team", team},           {"wheelL", ""},           {"wheelR", ""}};
}

// Adds the dialog helpers to the shared training fixture. The three dog ids are empty strings
// until seedDogs() has run, so a test that uses them has to call it first.
struct RunFormTest : tests::TrainingScreensTest {
    std::string alf, bo, cara;

    RunFormTest() { window.resize(640, 900); }

    // Bo gets no status on purpose: the refusal test relies on such a dog being accepted, while
    // one marked "Senior" is turned down.
    void seedDogs() {
        alf = addDog(R"({"name":"Alf","status":"Aktiv"})");
        bo = addDog(R"({"name":"Bo"})");
        cara = addDog(R"({"name":"Cara","status":"Aktiv"})");
    }

    // Opens the dialog without blocking, as a child of the fixture's window. It deletes itself on
    // closing, so callers that go on after a save keep it in a QPointer, which turns null by
    // itself. The default members matter for manager roles, since the list is shown to them alone.
    RunForm* open(std::vector<std::pair<std::string, Doc>> members = {{"u1", Doc{{"name", "Anna"}}},
                                                                       {"u2", Doc{{"name", "Bea"}}}}) {
        auto* f = new RunForm(*repo, std::move(members), &window);
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->open();
        QTest::qWait(5);
        return f;
    }

    // Sends real key presses instead of setText(), so the field also emits textEdited, which Qt
    // leaves out for changes made by code. An empty text just leaves the field cleared.
    static void type(QLineEdit* field, const char* text) {
        field->clear();
        QTest::keyClicks(field, QString::fromUtf8(text));
    }
    // Picks an entry by its stored data, not by its caption. Qt emits activated() for a choice
    // made by the user but not for setCurrentIndex(), so it is emitted by hand. An unknown value
    // fails the test and returns from this helper; the calling test runs on.
    static void choose(QComboBox* box, const std::string& value) {
        const int i = box->findData(qs(value));
        ASSERT_GE(i, 0) << value;
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Finds the button whose property `prop` holds `value`, optionally below the child named
    // `under`; this tells apart the equal buttons of several vehicles. isVisibleTo() leaves out
    // hidden buttons but accepts those merely scrolled out of view. Null when there is no match.
    static QPushButton* segment(QWidget* w, const char* prop, const std::string& value, const QString& under = {}) {
        QWidget* root = under.isEmpty() ? w : w->findChild<QWidget*>(under);
        if (!root) return nullptr;
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->property(prop).toString().toStdString() == value && b->isVisibleTo(w)) return b;
        return nullptr;
    }
    // The rating segment of one dog.
    static QPushButton* rating(RunForm* f, const std::string& dogId, const char* status) {
        // Searches the current rating section on every call. That section is replaced when the
        // form rebuilds, so a button found earlier must not be kept across a rating; the tests
        // look it up again for each tap.
        for (auto* entry : f->assessSection()->findChildren<QWidget*>(QStringLiteral("assessEntry")))
            if (entry->property("id").toString().toStdString() == dogId)
                for (auto* b : entry->findChildren<QPushButton*>())
                    if (b->property("status").toString() == QLatin1String(status)) return b;
        return nullptr;
    }
    // A click once the layout has settled, as a user would make it.
    static void tap(QPushButton* b) {
        // A null button, as the lookups return without a match, fails here and ends the helper
        // before anything is dereferenced.
        ASSERT_TRUE(b);
        QTest::qWait(5);
        // Scrolled into view first: the click lands where the button is on screen.
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                // The nearest enclosing scroll area does the scrolling; the wait afterwards lets
                // the new position take effect before the click is sent.
                scroll->ensureWidgetVisible(b);
                QTest::qWait(5);
                break;
            }
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Counts what a user could see: chips that exist but are hidden inside `w` are left out, so an
    // empty result means that nothing is offered.
    static std::vector<QPushButton*> shown(QWidget* w, const char* name) {
        std::vector<QPushButton*> out;
        for (auto* b : w->findChildren<QPushButton*>(QLatin1String(name)))
            if (b->isVisibleTo(w)) out.push_back(b);
        return out;
    }

    size_t count(const char* coll) { return repo->collection(coll).size(); }
    // For collections expected to hold a single document. Further ones mark the test as failed,
    // yet the first is still returned and the test continues.
    const Doc& only(const char* coll) {
        EXPECT_EQ(count(coll), 1u) << coll;
        return repo->collection(coll).begin()->second;
    }
    // Copies the documents and sorts them by their `at` time. Documents with the same time keep
    // the collection's order, because the sort is stable.
    std::vector<Doc> all(const char* coll) {
        std::vector<Doc> out;
        for (const auto& [id, d] : repo->collection(coll)) out.push_back(d);
        std::stable_sort(out.begin(), out.end(), [](const Doc& a, const Doc& b) { return str(a, "at") < str(b, "at"); });
        return out;
    }
    // Saves and waits for the dialog to close; false when it stayed open.
    static bool saved(QPointer<RunForm> f) {
        // The pointer is taken by value and tracks the dialog, so "closed" can show in two ways:
        // already deleted (null) or just hidden. A refused save has no signal to wait for and
        // takes the full 500 ms before false is returned.
        QTest::mouseClick(f->saveButton(), Qt::LeftButton);
        return tests::waitUntil([&] { return !f || !f->isVisible(); }, 500ms);
    }

    // Plans and finished runs share the "trainings" collection and differ by `status`. A count of
    // that collection therefore includes the plans a test has seeded.
    std::string plan(Doc fields) { return repo->add("trainings", fields); }

    // The whole dialog in one picture: title, the column at full height, error and buttons.
    void shoot(RunForm* f, const char* name) {
        QTest::qWait(30);
        auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("runScroll"));
        QWidget* c = scroll->widget();
        // Stretches the scrolled column to its full wanted height, so that the grab also holds
        // what lies outside the viewport.
        c->resize(scroll->viewport()->width(), c->sizeHint().height());
        const QPixmap body = c->grab();
        const QPixmap head = f->titleLabel()->grab();
        // Without a visible error the pixmap stays null and has height 0, so the layout sums below
        // need no second case.
        const QPixmap err = f->errorLabel()->isVisible() ? f->errorLabel()->grab() : QPixmap();
        const QPixmap foot = f->saveButton()->parentWidget()->grab();
        // The extra 48 px of width are 24 px on either side of the column. The extra 24 px of
        // height are three gaps of 8 px: above the column, above the error and above the buttons.
        QPixmap pic(std::max(body.width(), foot.width()) + 48, head.height() + body.height() + err.height() + foot.height() + 24);
        pic.fill(ZelvColors::of(f).background);
        QPainter p(&pic);
        p.drawPixmap(0, 0, head);
        p.drawPixmap(24, head.height() + 8, body);
        if (!err.isNull()) p.drawPixmap(24, head.height() + body.height() + 16, err);
        p.drawPixmap(pic.width() - foot.width(), head.height() + body.height() + err.height() + 24, foot);
        // Painting has to end before the pixmap is handed on to the label.
        p.end();
        QLabel shot;
        shot.setPixmap(pic);
        shot.resize(pic.size());
        tests::saveScreenshot(&shot, QString::fromLatin1(name));
    }
};

}  // namespace

// Most cases break more than one rule at once, which pins the order of the checks: distance first,
// then the dogs, then the end day. "text" also has a senior dog and "empty" also lacks an end day,
// yet both report the distance; "a senior dog" lacks an end day too and reports the dog.
TEST_F(RunFormTest, RefusalsInOrderWriteNothing) {
    seedDogs();
    const std::string oldie = addDog(R"({"name":"Opa","status":"Senior"})");
    const size_t before = count("trainings");
    struct Case {
        const char* what;
        const char* dist;
        Ids dogs;
        const char* tourType;  // "" for a training
        std::optional<std::string> end;
        QString error;
    };
    const QString dist = QStringLiteral("Bitte eine Distanz eintragen.");
    const QString end = QStringLiteral("Bitte ein Enddatum wählen (nicht vor dem Startdatum).");
    const Case cases[] = {
        {"negative", "-1", {}, "", {}, dist},
        {"text", "abc", {oldie}, "", {}, dist},
        {"empty", "", {}, "Mehrtagestour", {}, dist},
        {"a senior dog", "5", {alf, oldie}, "Mehrtagestour", {},
         QStringLiteral("Nicht aktive Hunde (Pause, Senior, verstorben) können nicht eingetragen werden: Opa")},
        {"no end day", "5", {alf, bo}, "Mehrtagestour", {}, end},
        {"ends the day before", "0", {}, "Mehrtagestour", "2025-03-09", end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<RunForm> f = open();
        type(f->distField(), c.dist);
        for (const auto& id : c.dogs) f->toggleDog(id, true);
        if (*c.tourType) {
            choose(f->kindBox(), "Tour");
            choose(f->tourTypeBox(), c.tourType);
        }
        // Put straight into the draft, without the calendar and without a rebuild(). Set last, so
        // that the choices of kind and tour type above cannot touch it. In the last case it is 9
        // March for a run on 10 March, with a distance of 0 that passes.
        f->draft().dateEnd = c.end;
        EXPECT_FALSE(saved(f));
        // A refused save must leave the dialog open with its input; the message shows inside it.
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->errorLabel()->isVisible());
        EXPECT_EQ(f->errorLabel()->text(), QStringLiteral("⚠️ ") + c.error);
        EXPECT_TRUE(f->errorLabel()->styleSheet().contains(QStringLiteral("#e0715a")));
        EXPECT_TRUE(f->errorLabel()->styleSheet().contains(QStringLiteral("font-weight: 700")));
        EXPECT_EQ(count("trainings"), before);
        EXPECT_EQ(count("observations"), 0u);
        EXPECT_EQ(count("messages"), 0u);
        // Closes the refused dialog and gives Qt time to delete it, so the next case starts with a
        // new one.
        f->reject();
        QTest::qWait(5);
    }

    // 0 km, a dog without status and a tour ending on its first day pass.
    QPointer<RunForm> f = open();
    type(f->distField(), "0");
    f->toggleDog(bo, true);
    choose(f->kindBox(), "Tour");
    choose(f->tourTypeBox(), "Mehrtagestour");
    f->draft().dateEnd = "2025-03-10";
    EXPECT_TRUE(saved(f));
    const Doc& run = only("trainings");
    EXPECT_EQ(run["distKm"], 0.0);
    EXPECT_EQ(run["dateEnd"], "2025-03-10");
}

// Pins which fields a new run stores, and that choices made for a tour do not leak into a training
// or into a day tour.
TEST_F(RunFormTest, NewRunFields) {
    seedDogs();
    const std::string g1 = repo->add("guests", Doc{{"name", "Gast"}, {"owner", "Nachbar"}});
    QPointer<RunForm> f = open();
    EXPECT_EQ(f->width(), 520);
    // A decimal comma is accepted: "8,25" is stored as 8.25.
    type(f->distField(), "8,25");
    type(f->durationField(), "50");
    f->toggleDog(alf, true);
    // A guest's id can be entered like a dog's. It is stored in `dogIds` in the order of entry,
    // apart from the `guests` list, which stays empty for a training.
    f->toggleDog(g1, true);
    // Guests ticked while it was a tour, with an end day picked, then a training after all.
    choose(f->kindBox(), "Tour");
    f->draft().dateEnd = "2025-03-12";
    f->setGuests({g1});
    choose(f->kindBox(), "Training");
    EXPECT_TRUE(saved(f));

    const Doc& run = only("trainings");
    EXPECT_EQ(run["status"], "durchgeführt");
    EXPECT_EQ(run["closed"], true);
    EXPECT_EQ(run["source"], "manual");
    EXPECT_EQ(run["kind"], "Training");
    EXPECT_EQ(run["date"], "2025-03-10");
    // The end day and the guest were both set while the kind was "Tour". For a training the save
    // writes them as empty values and does not omit the keys.
    EXPECT_EQ(run["dateEnd"], "");
    EXPECT_EQ(run["distKm"], 8.25);
    EXPECT_TRUE(run["distKm"].is_number_float());
    EXPECT_EQ(run["durationMin"], 50.0);
    // The type is checked besides the value: a whole number typed as "50" is stored as a
    // floating-point number too.
    EXPECT_TRUE(run["durationMin"].is_number_float());
    EXPECT_EQ(run["guests"], Doc::array());
    EXPECT_EQ(run["dogIds"], Doc({alf, g1}));
    EXPECT_EQ(run["createdBy"], "u1");
    EXPECT_EQ(run["doneBy"], "u1");
    EXPECT_EQ(run["doneAt"], "2025-03-10T09:00:00.000Z");
    EXPECT_EQ(run["assignedTo"], Doc({"u1"}));
    EXPECT_EQ(run["assignedNames"], Doc({"Anna"}));
    // Optional inputs left blank are not written at all, unlike `dateEnd` and `guests`, which are
    // stored empty. Readers of a run have to expect these keys to be absent.
    for (const char* key : {"route", "tempC", "wind", "snow", "trailState", "weatherNote", "resultNote", "positions"})
        EXPECT_FALSE(run.contains(key)) << key;

    // A day tour with a guest: its snapshot and no end day, even with one picked earlier.
    QPointer<RunForm> t = open();
    type(t->distField(), "3");
    choose(t->kindBox(), "Tour");
    choose(t->tourTypeBox(), "Mehrtagestour");
    t->draft().dateEnd = "2025-03-12";
    choose(t->tourTypeBox(), "Tagestour");
    t->setGuests({g1});
    EXPECT_TRUE(saved(t));
    // The training saved above lies in the same collection, so the tour is picked out by its kind.
    for (const auto& [id, d] : repo->collection("trainings")) {
        if (str(d, "kind") != "Tour") continue;
        EXPECT_EQ(d["dateEnd"], "");
        // The guest's name and owner are stored in the run beside the id, so the run can be read
        // without looking the guest up.
        EXPECT_EQ(d["guests"], Doc::array({{{"id", g1}, {"name", "Gast"}, {"owner", "Nachbar"}}}));
    }
}

// Units affect captions and input, while storage stays metric. Both settings are made before the
// dialog opens, because the captions are checked without a rebuild.
TEST_F(RunFormTest, UsUnitsFollowTheSettings) {
    AppSettings::instance().setUnits("us");
    AppSettings::instance().setTempUnit("f");
    QPointer<RunForm> f = open();
    EXPECT_TRUE(f->findChild<QLabel*>() != nullptr);
    QStringList captions;
    for (auto* l : f->findChildren<QLabel*>()) captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Distanz (mi)"))) << captions.join(u'|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("Temperatur (°F)")));
    type(f->distField(), "5");
    type(f->tempField(), "50");
    EXPECT_TRUE(saved(f));
    const Doc& run = only("trainings");
    // 5 miles are 8.04672 km, stored with two decimals as 8.05. The 50 °F below are (50 - 32) * 5
    // / 9 = 10 °C.
    EXPECT_EQ(run["distKm"], 8.05);
    EXPECT_EQ(run["tempC"], 10.0);
}

// Choosing a plan fills in what the user has not set and leaves the user's own entries alone. The
// first dialog has its snow chosen beforehand, the second its temperature typed beforehand.
TEST_F(RunFormTest, PrefillFromAPlan) {
    seedDogs();
    const std::string team = repo->add("teams", Doc{{"name", "Team A"}, {"slots", lineupSlots({alf, bo})}});
    AppSettings::instance().setTempUnit("f");
    const std::string p = plan({{"date", "2025-03-08"}, {"time", "09:00"}, {"kind", "Training"}, {"status", "geplant"},
                                {"teamId", team}, {"teamName", "Team A"}, {"dogIds", Doc::array()},
                                {"weather", {{"tmin", -3}, {"tmax", 4}, {"precip", "schnee"}, {"wind", "Leicht"}}}});
    plan({{"date", "2025-03-11"}, {"status", "geplant"}});  // tomorrow: not offered
    QPointer<RunForm> f = open();
    ASSERT_TRUE(f->planBox());
    // Two entries: the "–" for no plan and the plan of 8 March. A plan from an earlier day that is
    // still open is offered; the one for 11 March is not.
    ASSERT_EQ(f->planBox()->count(), 2);
    EXPECT_EQ(f->planBox()->itemText(1), QStringLiteral("2025-03-08 09:00 · Team A"));
    choose(f->snowBox(), "Harsch");
    choose(f->planBox(), p);
    EXPECT_EQ(f->dayButton()->text(), QStringLiteral("08.03.2025"));
    // The figure fits the middle of -3 and 4, 0.5 °C, being rounded to 1 °C before the conversion:
    // 33.8 °F, shown as 34. Converting 0.5 °C directly would give 32.9 and show 33.
    EXPECT_EQ(f->tempField()->text(), QStringLiteral("34"));
    EXPECT_EQ(f->snowBox()->currentData().toString(), QStringLiteral("Harsch")) << "a chosen snow stays";
    EXPECT_EQ(f->windBox()->currentData().toString(), QStringLiteral("Leicht"));
    // The plan names nobody in `assignedTo`, so the user stays the performer.
    EXPECT_EQ(f->draft().performers, (Ids{"u1"}));
    EXPECT_EQ(f->draft().dogs, (Ids{alf, bo})) << "empty dogIds keep the line-up's dogs";
    EXPECT_EQ(f->lineupPicker()->shownText(), QStringLiteral("Team A"));
    EXPECT_EQ(f->dogPicker()->selectionChips(), (Ids{alf, bo}));
    EXPECT_TRUE(f->warnings() != nullptr);

    // A typed temperature stays; an unset snow takes the plan's.
    QPointer<RunForm> g = open();
    type(g->tempField(), "-5");
    choose(g->planBox(), p);
    EXPECT_EQ(g->tempField()->text(), QStringLiteral("-5"));
    // The plan's precipitation "schnee" becomes the snow choice "Neuschnee"; in the dialog above
    // it was held back by the snow already chosen.
    EXPECT_EQ(g->snowBox()->currentData().toString(), QStringLiteral("Neuschnee"));

    // "–" forgets the plan and keeps what it filled in: a new run is saved.
    choose(g->planBox(), "");
    type(g->distField(), "4");
    EXPECT_TRUE(saved(g));
    size_t done = 0;
    for (const auto& [id, d] : repo->collection("trainings")) {
        // Both seeded plans are still "geplant", so this filter leaves just the newly saved run.
        if (str(d, "status") != "durchgeführt") continue;
        ++done;
        EXPECT_NE(id, p);
        EXPECT_EQ(d["date"], "2025-03-08");
        EXPECT_EQ(d["dogIds"], Doc({alf, bo}));
        EXPECT_EQ(d["teamName"], "Team A");
        // The typed -5 is in °F: (-5 - 32) * 5 / 9 = -20.56, stored with one decimal.
        EXPECT_EQ(d["tempC"], -20.6);
        EXPECT_EQ(d["createdBy"], "u1");
    }
    EXPECT_EQ(done, 1u);
    // The plan itself must remain open, since the run was saved apart from it.
    EXPECT_EQ(str(repo->collection("trainings").at(p), "status"), "geplant");
}

// Follows one save through each collection it touches. The plan deliberately holds things the form
// does not offer here, such as `gespanne`, `time` and a tour type the box does not know; what the
// form does not ask for has to survive the completion.
TEST_F(RunFormTest, CompletingAPlan) {
    seedDogs();
    // The sled carries a service counter of 10 km and the cart has none, which separates crediting
    // the distance from merely checking a vehicle.
    const std::string sled = repo->add(
        "equipment", Doc{{"name", "Schlitten 1"}, {"type", "sled"}, {"status", "ready"}, {"serviceKm", 500}, {"kmSinceService", 10.0}});
    const std::string cart = repo->add("equipment", Doc{{"name", "Wagen"}, {"type", "cart"}, {"status", "ready"}});
    const Doc seats = lineupSlots({alf, bo});
    const Doc units = Doc::array({{{"id", "u-1"}, {"guide", "u2"}}});
    const std::string p = plan({{"date", "2025-03-10"}, {"time", "08:00"}, {"kind", "Tour"}, {"tourType", "Kaffeetour"},
                                {"tourName", "Kaffee am See"}, {"teamName", "Seegruppe"}, {"status", "unterwegs"},
                                {"closed", false}, {"slots", seats}, {"gespanne", units}, {"equipIds", Doc({sled, cart})},
                                {"dogIds", Doc({alf, bo})}, {"createdBy", "u5"}, {"assignedTo", Doc({"u1", "u2"})},
                                {"assignedNames", Doc({"Anna", "Bea"})}});
    // The sled went out with the plan; the cart was never marked.
    repo->patch("equipment", sled, Doc{{"status", "in_use"}, {"inUse", {{"planId", p}, {"by", "Anna"}, {"since", 1}}}});

    QPointer<RunForm> f = open({});
    EXPECT_TRUE(f->eqBlock()->isHidden()) << "no plan, no vehicle check";
    choose(f->planBox(), p);
    // "Kaffeetour" is not among the choices, so the box falls back to "Tagestour". The save then
    // writes that value over the plan's own.
    EXPECT_EQ(f->tourTypeBox()->currentData().toString(), QStringLiteral("Tagestour"));
    EXPECT_EQ(f->tourTypeBox()->currentText(), QStringLiteral("Tagestour"));
    EXPECT_FALSE(f->eqBlock()->isHidden());
    Ids vehicles;
    for (const auto& [id, item] : f->planVeh()) vehicles.push_back(id);
    EXPECT_EQ(vehicles.size(), 2u);
    // Each vehicle has its own row with the same state buttons, so the search is limited to the
    // row named after the vehicle's id.
    tap(segment(f, "state", "repair", qs("eqc-row-" + sled)));
    f->findChild<QLineEdit*>(qs("eqc-" + sled))->setText(QStringLiteral("Bremse schleift"));
    tap(segment(f, "state", "out", qs("eqc-row-" + cart)));
    EXPECT_EQ(f->checks()[sled].state, "repair");
    EXPECT_EQ(f->checks()[cart].state, "out");
    type(f->distField(), "12");
    tap(rating(f, alf, "problem"));
    std::int64_t last = 0;
    // Remembers the highest sequence number queued so far. Seeding and marking the sled also
    // queued writes, and these must not count as part of the save.
    for (const auto& op : store->pending()) last = std::max(last, op.seq);
    EXPECT_TRUE(saved(f));

    // The writes in order: release, checks and their message, the plan, observations, the run's message.
    std::vector<std::string> order;
    for (const auto& op : store->pending())
        if (op.seq > last && op.coll.find("audit") == std::string::npos) order.push_back(op.coll + ":" + op.op);
    // The three equipment writes are the sled's release, the sled's check and the cart's check.
    // The release has to come before the check: it ends the use, and the check then sets the
    // status that should last. The audit entries are filtered out above.
    EXPECT_EQ(order, (Ids{"equipment:patch", "equipment:patch", "equipment:patch", "messages:set", "trainings:patch",
                          "observations:set", "messages:set"}));

    const Doc& done = repo->collection("trainings").at(p);
    EXPECT_EQ(done["status"], "durchgeführt");
    EXPECT_EQ(done["closed"], true);
    EXPECT_EQ(done["tourType"], "Tagestour");
    EXPECT_EQ(done["tourName"], "Kaffee am See") << "the name field was not offered";
    EXPECT_EQ(done["teamName"], "Seegruppe") << "no line-up chosen";
    EXPECT_EQ(done["slots"], seats);
    EXPECT_EQ(done["gespanne"], units);
    EXPECT_EQ(done["equipIds"], Doc({sled, cart}));
    EXPECT_EQ(done["time"], "08:00");
    EXPECT_EQ(done["createdBy"], "u5");
    EXPECT_EQ(done["assignedNames"], Doc({"Anna", "Bea"}));
    EXPECT_EQ(count("trainings"), 1u);

    // Released after the run, credited, then reported by the check.
    const Doc& s = repo->collection("equipment").at(sled);
    // The result of both writes: the release took the sled out of use, and the later check left it
    // at "needs_repair".
    EXPECT_EQ(s["status"], "needs_repair");
    EXPECT_EQ(s["postRun"], false);
    EXPECT_EQ(s["postRunBy"], "Anna");
    // 10 km on the counter plus the 12 km of this run.
    EXPECT_EQ(s["kmSinceService"], 22.0);
    EXPECT_EQ(s["issue"], "Bremse schleift");
    const Doc& c = repo->collection("equipment").at(cart);
    EXPECT_EQ(c["status"], "out");
    EXPECT_FALSE(c.contains("postRunBy")) << "never marked, never released";
    EXPECT_FALSE(c.contains("kmSinceService"));
    const auto msgs = all("messages");
    ASSERT_EQ(msgs.size(), 2u);
    // A vehicle reported without a text gets "Schaden gemeldet". This message carries the plan's
    // team name, while the run's message below shows none, as no line-up was chosen in the form.
    EXPECT_EQ(msgs[0]["text"], "🔧 Gerätekontrolle · Seegruppe\n🟡 Schlitten 1: Bremse schleift\n🔴 Wagen: Schaden gemeldet");
    // A "problem" without details or a note gets the general text "Auffälligkeit nach Tour".
    EXPECT_EQ(msgs[1]["text"], "🏁 12,0 km\n🔴 Alf (Auffälligkeit nach Tour)");
}

// Covers a plan whose kind the form does not offer and whose vehicle was never marked as in use.
// "Sonstiges" turns into "Training", and the stored tour name stays because its field was hidden.
TEST_F(RunFormTest, CompletingAPlanOfOtherKindsAndNeverStarted) {
    const std::string cart = repo->add("equipment", Doc{{"name", "Wagen"}, {"type", "cart"}, {"status", "ready"}});
    const std::string p = plan({{"date", "2025-03-09"}, {"kind", "Sonstiges"}, {"tourName", "Hundeschule"},
                                {"status", "geplant"}, {"equipIds", Doc({cart})}});
    QPointer<RunForm> f = open();
    choose(f->planBox(), p);
    EXPECT_EQ(f->kindBox()->currentData().toString(), QStringLiteral("Training"));
    EXPECT_TRUE(f->tourRow()->isHidden());
    EXPECT_EQ(f->planVeh().size(), 1u) << "its vehicle is checked though never started";
    type(f->distField(), "6");
    EXPECT_TRUE(saved(f));
    const Doc& done = repo->collection("trainings").at(p);
    EXPECT_EQ(done["kind"], "Training");
    EXPECT_EQ(done["tourName"], "Hundeschule");
    const Doc& c = repo->collection("equipment").at(cart);
    EXPECT_EQ(c["status"], "ready");
    // The vehicle was not in use through this plan, so there is nothing to release; the untouched
    // check counts as ok and leaves its status alone.
    EXPECT_FALSE(c.contains("postRun"));
    EXPECT_EQ(count("messages"), 0u) << "an answer of ok reports nothing";
}

// The check buttons appear with the plan, after the dialog opened. A check
// corrected from 🔴 to 🟢 stays 🟢 when Enter ends the distance typed next:
// Enter in the field saves the run (the dialog's primary action) with it.
TEST_F(RunFormTest, EnterInTheDistanceKeepsACorrectedCheck) {
    const std::string sled = repo->add("equipment", Doc{{"name", "Schlitten 1"}, {"type", "sled"}, {"status", "ready"}});
    const std::string p = plan({{"date", "2025-03-09"}, {"kind", "Training"}, {"status", "unterwegs"}, {"equipIds", Doc({sled})}});
    repo->patch("equipment", sled, Doc{{"status", "in_use"}, {"inUse", {{"planId", p}, {"by", "Anna"}, {"since", 1}}}});
    QPointer<RunForm> f = open();
    // Keyboard focus needs an active window; without one the hasFocus() check below could not
    // hold.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    choose(f->planBox(), p);
    const QString row = qs("eqc-row-" + sled);
    tap(segment(f, "state", "out", row));
    tap(segment(f, "state", "ok", row));
    ASSERT_EQ(f->checks()[sled].state, "ok");
    QTest::mouseClick(f->distField(), Qt::LeftButton);
    ASSERT_TRUE(f->distField()->hasFocus());
    QTest::keyClicks(f->distField(), QStringLiteral("12"));
    // Checked before Enter as well, so a failure shows whether the typing or the Enter changed the
    // answer.
    EXPECT_TRUE(segment(f, "state", "ok", row)->isChecked());
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a field could
    // press a check button in place of the save button. The stored status below shows which one
    // acted.
    QTest::keyClick(f->distField(), Qt::Key_Return);
    EXPECT_TRUE(tests::waitUntil([&] { return !f || !f->isVisible(); }, 500ms));
    const Doc& s = repo->collection("equipment").at(sled);
    EXPECT_EQ(s["status"], "ready");
    EXPECT_FALSE(s.contains("issue"));
}

// Only ratings worse than ok leave the run. "watch" is stored with the severity "note", "problem"
// under its own name, and one message sums them up.
TEST_F(RunFormTest, RatingsBecomeObservationsAndOneMessage) {
    seedDogs();
    const std::string team = repo->add("teams", Doc{{"name", "Team A"}, {"slots", lineupSlots({alf, bo}, {cara, ""})}});

    // Nobody worse than ok: nothing besides the run.
    QPointer<RunForm> quiet = open();
    quiet->chooseLineup(team);
    type(quiet->distField(), "7");
    tap(rating(quiet, alf, "ok"));
    EXPECT_TRUE(saved(quiet));
    EXPECT_EQ(count("observations"), 0u);
    EXPECT_EQ(count("messages"), 0u);

    QPointer<RunForm> f = open();
    f->chooseLineup(team);
    // The line-up's dogs come in seat order, leaders before the team row; its empty seat adds no
    // dog.
    EXPECT_EQ(f->draft().dogs, (Ids{alf, bo, cara}));
    type(f->distField(), "10");
    // Bo first "watch" with details, then Alf "problem", Cara "watch" and then left out.
    tap(rating(f, bo, "watch"));
    // Seven chips means that just Bo's entry is unfolded; Alf and Cara still stand at ok and show
    // none.
    EXPECT_EQ(shown(f->assessSection(), "detailChip").size(), 7u);
    for (auto* chip : shown(f->assessSection(), "detailChip"))
        if (chip->property("detail").toString() == QStringLiteral("Pfoten")) tap(chip);
    // Taken while Bo's note is the single one in the section. Once Alf is rated there are two, and
    // a search by name alone would no longer say whose it is.
    auto* note = f->assessSection()->findChild<QLineEdit*>(QStringLiteral("assessNote"));
    ASSERT_TRUE(note);
    QTest::keyClicks(note, QStringLiteral("rechts vorne"));
    tap(rating(f, alf, "problem"));
    tap(rating(f, cara, "watch"));
    // Cara keeps her rating in the form but no longer runs, so the save must not report her: two
    // observations, not three.
    f->toggleDog(cara, false);
    EXPECT_TRUE(saved(f));

    const auto obs = all("observations");
    ASSERT_EQ(obs.size(), 2u);
    // Bo comes before Alf although Alf leads the line-up: the order is that of the first rating,
    // not of the seats.
    EXPECT_EQ(obs[0]["dogId"], bo);
    EXPECT_EQ(obs[0]["text"], "Pfoten – rechts vorne");
    EXPECT_EQ(obs[0]["severity"], "note");
    EXPECT_EQ(obs[1]["dogId"], alf);
    EXPECT_EQ(obs[1]["severity"], "problem");
    EXPECT_EQ(obs[1]["source"], "tour");
    EXPECT_EQ(obs[1]["reportedBy"], "u1");
    EXPECT_EQ(obs[1]["date"], "2025-03-10");
    const Doc& msg = only("messages");
    EXPECT_EQ(msg["to"], "all");
    EXPECT_EQ(msg["from"], "u1");
    EXPECT_EQ(msg["fromName"], "Anna");
    EXPECT_EQ(msg["readBy"], Doc::object());
    EXPECT_EQ(msg["text"], "🏁 10,0 km · Team A\n🟡 Bo (Pfoten – rechts vorne)\n🔴 Alf (Auffälligkeit nach Tour)");
}

// Going back to ok hides the details and the note but keeps them, so a mistaken tap loses nothing.
TEST_F(RunFormTest, RatingDetailsHideAndStay) {
    seedDogs();
    QPointer<RunForm> f = open();
    f->toggleDog(alf, true);
    EXPECT_TRUE(shown(f->assessSection(), "detailChip").empty());
    EXPECT_TRUE(rating(f, alf, "ok")->isChecked()) << "unrated shows ok";
    tap(rating(f, alf, "watch"));
    auto chips = shown(f->assessSection(), "detailChip");
    ASSERT_EQ(chips.size(), 7u);
    QStringList labels;
    for (auto* c : chips) labels << c->text();
    EXPECT_EQ(labels.join(u','), QStringLiteral("Pfoten,Gangbild,Appetit,Verhalten,Erschöpfung,Verletzung,Sonstiges"));
    // The fifth chip, "Erschöpfung", by the order of the labels checked above.
    tap(chips[4]);
    f->assessSection()->findChild<QLineEdit*>(QStringLiteral("assessNote"))->setText(QStringLiteral("müde"));
    tap(rating(f, alf, "ok"));
    EXPECT_TRUE(shown(f->assessSection(), "detailChip").empty());
    EXPECT_EQ(f->assessSection()->findChild<QLineEdit*>(QStringLiteral("assessNote")), nullptr);
    ASSERT_TRUE(f->assessment(alf));
    EXPECT_EQ(f->assessment(alf)->details, (Ids{"Erschöpfung"}));
    EXPECT_EQ(f->assessment(alf)->note, "müde");
    tap(rating(f, alf, "problem"));
    for (auto* c : shown(f->assessSection(), "detailChip"))
        EXPECT_EQ(c->isChecked(), c->property("detail").toString() == QStringLiteral("Erschöpfung"));
    EXPECT_EQ(f->assessSection()->findChild<QLineEdit*>(QStringLiteral("assessNote"))->text(), QStringLiteral("müde"));

    // Rebuilds replace the section, never pile it up.
    for (int i = 0; i < 3; ++i) f->rebuild();
    // Lets pending deletions run first, since findChildren() also returns widgets that are
    // replaced but not yet deleted.
    QTest::qWait(5);
    EXPECT_EQ(f->findChildren<QWidget*>(QStringLiteral("assessSection")).size(), 1u);
    EXPECT_EQ(shown(f, "detailChip").size(), 7u);
}

// Rating a dog rebuilds the section below the pointer. The scroll position must survive this, or
// the next click would land on something else.
TEST_F(RunFormTest, RatingKeepsTheViewInPlace) {
    seedDogs();
    const std::string team = repo->add("teams", Doc{{"name", "Team A"}, {"slots", lineupSlots({alf, bo}, {cara, ""})}});
    QPointer<RunForm> f = open();
    f->chooseLineup(team);
    QTest::qWait(20);
    auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("runScroll"));
    QPushButton* watch = rating(f, cara, "watch");
    scroll->ensureWidgetVisible(watch);
    QTest::qWait(20);
    const int before = scroll->verticalScrollBar()->value();
    // At position 0 a jump back to the top could not be noticed, so the form has to be scrolled
    // for this test to say anything.
    ASSERT_GT(before, 0);
    // Clicked directly and not through tap(), which scrolls by itself and would blur the
    // comparison.
    QTest::mouseClick(watch, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(f->assessment(cara)->status, "watch");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
}

// Switching the kind hides the tour inputs without clearing them, so a round trip to "Training"
// and back restores tour type and guests. The end day belongs to "Mehrtagestour" and the name to
// "Sonstige"; each is hidden for the types tried here without it.
TEST_F(RunFormTest, KindSwitchKeepsTourChoices) {
    const std::string g1 = repo->add("guests", Doc{{"name", "Gast"}});
    QPointer<RunForm> f = open();
    EXPECT_TRUE(f->tourRow()->isHidden());
    EXPECT_FALSE(f->guestChecks()->isVisibleTo(f));
    choose(f->kindBox(), "Tour");
    EXPECT_FALSE(f->tourRow()->isHidden());
    EXPECT_TRUE(f->guestChecks()->isVisibleTo(f));
    EXPECT_TRUE(f->endDayButton()->isHidden());
    EXPECT_TRUE(f->tourNameField()->parentWidget()->isHidden());
    choose(f->tourTypeBox(), "Mehrtagestour");
    EXPECT_FALSE(f->endDayButton()->isHidden());
    EXPECT_EQ(f->endDayButton()->text(), QStringLiteral("Enddatum: –"));
    f->setGuests({g1});
    choose(f->kindBox(), "Training");
    EXPECT_TRUE(f->tourRow()->isHidden());
    EXPECT_FALSE(f->guestChecks()->isVisibleTo(f));
    choose(f->kindBox(), "Tour");
    EXPECT_EQ(f->tourTypeBox()->currentData().toString(), QStringLiteral("Mehrtagestour"));
    EXPECT_EQ(f->guestChecks()->selected(), (std::set<std::string>{g1}));
    choose(f->tourTypeBox(), "Sonstige");
    EXPECT_FALSE(f->tourNameField()->parentWidget()->isHidden());
    EXPECT_TRUE(f->endDayButton()->isHidden());
}

TEST_F(RunFormTest, PerformerNames) {
    // The two lists run in parallel, name by position. Only Vera's name is filled, so the other
    // three have to be found through the further sources.
    const std::string p = plan({{"date", "2025-03-10"}, {"status", "geplant"},
                                {"assignedTo", Doc({"u1", "u7", "u9", "u8"})},
                                {"assignedNames", Doc({"", "Vera", "", ""})}});
    // A field role: no member list.
    repo = makeRepo(Role::guide);
    QPointer<RunForm> f = open({});
    EXPECT_TRUE(f->membersSection()->isHidden());
    choose(f->planBox(), p);
    // Set after the plan was chosen: names are looked up when asked for, so a directory that
    // arrives late still counts, also for the names saved below.
    f->setDirectory({{"u8", "Olli"}});
    EXPECT_EQ(f->nameFor("u7"), "Vera") << "stored in the plan";
    EXPECT_EQ(f->nameFor("u8"), "Olli") << "from the directory";
    EXPECT_EQ(f->nameFor("u9"), "u9") << "known nowhere: the uid";
    EXPECT_EQ(f->nameFor("u1"), "Anna") << "the own membership name";
    type(f->distField(), "2");
    EXPECT_TRUE(saved(f));
    const Doc& done = repo->collection("trainings").at(p);
    EXPECT_EQ(done["assignedTo"], Doc({"u1", "u7", "u9", "u8"}));
    EXPECT_EQ(done["assignedNames"], Doc({"Anna", "Vera", "u9", "Olli"}));

    // A manager's chips toggle the performers; the list stays one per member over rebuilds.
    repo = makeRepo(Role::admin);
    // One member with a name, one with just an address and one with an empty document, for the
    // fallback of the chip text: name, e-mail, uid.
    QPointer<RunForm> m = open({{"u1", Doc{{"name", "Anna"}}}, {"u2", Doc{{"email", "bea@x.org"}}}, {"u3", Doc::object()}});
    auto chips = shown(m->membersSection(), "memberChip");
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[1]->text(), QStringLiteral("bea@x.org"));
    EXPECT_EQ(chips[2]->text(), QStringLiteral("u3"));
    EXPECT_TRUE(chips[0]->isChecked());
    tap(chips[1]);
    EXPECT_EQ(m->draft().performers, (Ids{"u1", "u2"}));
    for (int i = 0; i < 3; ++i) m->rebuild();
    QTest::qWait(5);
    EXPECT_EQ(shown(m, "memberChip").size(), 3u);
}

// Opens the dialog through runForm() in three situations: a manager with a working connection, a
// field role with one, and a manager whose listing fails. The last must still open, just without
// the member list.
TEST_F(RunFormTest, MemberListOnlyForManagersOnline) {
    tests::LocalCloud cloud;
    auto rest = cloud.signedIn("anna@example.org");
    // Set for the whole process, hence the reset at the end of the test.
    setKennelId("k1");
    cloud.emu().seed("kennels/k1/members/" + rest->uid(),
                     emulator::Json{{"role", "admin"}, {"active", true}, {"name", "Anna"}, {"email", "anna@example.org"}});
    cloud.emu().seed("kennels/k1/members/u2", emulator::Json{{"role", "guide"}, {"active", true}, {"name", "Bea"}});

    const auto openedOver = [this](Role role, FirebaseRest* client) -> QPointer<RunForm> {
        repo = makeRepo(role);
        // runForm() completes when the dialog closes, so waiting for it here would block the test.
        // The dialog is looked for among the window's children instead, and a null result means
        // that none appeared in time.
        [[maybe_unused]] auto task = runForm(&window, repo.get(), client);
        RunForm* found = nullptr;
        tests::waitUntil([&] {
            for (auto* d : window.findChildren<RunForm*>())
                if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    };
    {
        QPointer<RunForm> f = openedOver(Role::admin, rest.get());
        ASSERT_TRUE(f);
        EXPECT_EQ(shown(f->membersSection(), "memberChip").size(), 2u);
        f->reject();
        QTest::qWait(5);
    }
    {
        QPointer<RunForm> f = openedOver(Role::guide, rest.get());
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->membersSection()->isHidden());
        f->reject();
        QTest::qWait(5);
    }
    // A client that has not listed the members yet (the client keeps a listing for a while).
    auto fresh = cloud.signedIn("bea@example.org");
    // Refuses requests only after the sign-in, which itself needs the service.
    cloud.refuse();
    {
        QPointer<RunForm> f = openedOver(Role::admin, fresh.get());
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->membersSection()->isHidden());
        // With no list to choose from, the user is still entered as the performer.
        EXPECT_EQ(f->draft().performers, (Ids{"u1"}));
        f->reject();
        QTest::qWait(5);
    }
    resetKennelId();
}

TEST_F(RunFormTest, DayPickersAndDogChoice) {
    seedDogs();
    addDog(R"({"name":"Zorro","death":"2024-01-01"})");
    addDog(R"({"name":"Weg","status":"Abgegeben"})");
    QPointer<RunForm> f = open();
    choose(f->kindBox(), "Tour");
    choose(f->tourTypeBox(), "Mehrtagestour");
    for (bool end : {false, true}) {
        SCOPED_TRACE(end ? "end day" : "day");
        // The day picker runs as a coroutine. The task is kept while the calendar is found and
        // answered, and the calendar appears below the dialog.
        auto task = f->pickDay(end);
        QCalendarWidget* cal = nullptr;
        ASSERT_TRUE(tests::waitUntil([&] {
            for (auto* c : f->findChildren<QCalendarWidget*>())
                if (c->isVisible()) cal = c;
            return cal != nullptr;
        }));
        EXPECT_EQ(cal->minimumDate(), QDate(2020, 1, 1));
        EXPECT_EQ(cal->maximumDate(), QDate(2100, 1, 1));
        // On the second pass the run's day has already been moved to 9 March by the first, and the
        // end picker starts from that.
        EXPECT_EQ(cal->selectedDate(), end ? QDate(2025, 3, 9) : QDate(2025, 3, 10)) << "without an end day: the run's day";
        const QDate pick = end ? QDate(2025, 3, 12) : QDate(2025, 3, 9);
        cal->setSelectedDate(pick);
        // Emitted by hand, since selecting a date in code does not count as the user's
        // confirmation.
        emit cal->activated(pick);
        ASSERT_TRUE(tests::waitUntil([&] { return !cal->isVisible(); }));
        // Gives the coroutine time to resume and take over the day after the calendar has closed.
        QTest::qWait(10);
    }
    // The days in the form every other screen shows them, in the member's language.
    EXPECT_EQ(f->dayButton()->text(), QStringLiteral("09.03.2025"));
    EXPECT_EQ(f->endDayButton()->text(), QStringLiteral("Enddatum: 12.03.2025"));
    AppSettings::instance().setLang("fr");
    f->draft().date = "2025-03-09";
    f->rebuild();
    EXPECT_EQ(f->dayButton()->text(), QStringLiteral("09/03/2025"));
    // The language is shared by the whole process, so it is put back for what follows.
    AppSettings::instance().setLang("de");

    // The deceased and the given-away are not offered.
    f->dogPicker()->setExpanded(true);
    const auto offered = f->dogPicker()->offeredChips();
    EXPECT_EQ(offered, (Ids{alf, bo, cara}));
}

// Makes a picture with many parts in use: a plan with weather, two dogs rated worse than ok and a
// vehicle in need of repair. It has no expectations of its own about the look.
TEST_F(RunFormTest, Screenshot) {
    seedDogs();
    const std::string team = repo->add("teams", Doc{{"name", "Team A"}, {"slots", lineupSlots({alf, bo}, {cara, ""})}});
    const std::string sled = repo->add("equipment", Doc{{"name", "Schlitten 1"}, {"type", "sled"}, {"status", "ready"}});
    const std::string p = plan({{"date", "2025-03-10"}, {"time", "08:00"}, {"kind", "Training"}, {"status", "unterwegs"},
                                {"teamId", team}, {"teamName", "Team A"}, {"equipIds", Doc({sled})},
                                {"weather", {{"tmin", -6}, {"tmax", -1}, {"precip", "schnee"}, {"note", "klar"}}}});
    repo->patch("equipment", sled, Doc{{"status", "in_use"}, {"inUse", {{"planId", p}, {"by", "Anna"}, {"since", 1}}}});
    QPointer<RunForm> f = open();
    choose(f->planBox(), p);
    type(f->distField(), "14,5");
    type(f->durationField(), "62");
    tap(rating(f, bo, "watch"));
    tap(rating(f, cara, "problem"));
    tap(segment(f, "state", "repair", qs("eqc-row-" + sled)));
    f->findChild<QLineEdit*>(qs("eqc-" + sled))->setText(QStringLiteral("Kufe gerissen"));
    shoot(f, "run_form");
}


// The notes field grows from one to three lines; each typed line is shown whole
// inside the frame, below the style's padding and border.
TEST_F(RunFormTest, NotesShowTheirLinesWhole) {
    QPointer<RunForm> f = open();
    auto* notes = f->findChild<QPlainTextEdit*>(QStringLiteral("runNotes"));
    ASSERT_TRUE(notes);
    // Gives the lower edge of the last line in viewport coordinates, which is compared with the
    // visible height. A larger value would mean a line cut off at the bottom.
    const auto lastLineBottom = [notes] {
        QTextCursor end(notes->document());
        end.movePosition(QTextCursor::End);
        return notes->cursorRect(end).bottom();
    };
    struct Case { const char* what; const char* text; int lines; };
    const Case cases[] = {
        {"one line", "Trail weich", 1},
        {"two lines", "Trail weich\nBo zieht nach links", 2},
        {"three lines", "Trail weich\nBo zieht nach links\nAlf müde", 3},
    };
    int previous = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notes->setPlainText(QString::fromUtf8(c.text));
        // The height follows the text once the events are handled, so it is measured after that.
        QApplication::processEvents();
        EXPECT_LE(lastLineBottom(), notes->viewport()->height());
        EXPECT_GE(notes->viewport()->height(), c.lines * notes->fontMetrics().lineSpacing());
        // Each further line must make the field taller; starting from 0, the first case passes
        // with any height.
        EXPECT_GT(notes->height(), previous);
        previous = notes->height();
    }
    // Past three lines the field keeps its height and scrolls.
    notes->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    QApplication::processEvents();
    EXPECT_EQ(notes->height(), previous);

    notes->setPlainText(QStringLiteral("Trail weich, Bo zieht nach links"));
    QApplication::processEvents();
    auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("runScroll"));
    scroll->ensureWidgetVisible(notes);
    QApplication::processEvents();
    QPixmap shot = f->grab();
    // Cuts the field out of the dialog's picture with 16 px to spare at the left, right and bottom
    // and 40 px above.
    const QRect at(notes->mapTo(f, QPoint(0, 0)) - QPoint(16, 40), notes->size() + QSize(32, 56));
    QLabel pic;
    pic.setPixmap(shot.copy(at));
    pic.resize(at.size());
    tests::saveScreenshot(&pic, QStringLiteral("run_form_notes"));
}
