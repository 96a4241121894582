/*
 * Drives the plan editor as a user would and checks what ends up in the repository, on the widgets
 * and in the messages. A test usually seeds documents, opens an editor over the fixture's window,
 * writes to its draft and calls rebuild(), or types and clicks, and then saves. Saving and the
 * follow-up dialogs run as coroutines, so results are awaited with tests::waitUntil instead of
 * being read right after the click. The repository is shared state within a test, which is why
 * loops remove what one case stored before the next begins. Swapping the repository for one with
 * another role keeps the stored documents and changes only what the user may do.
 */
#include "screens/training/plan_editor.h"

#include "screens/equipment/equipment_screen.h"

#include "core/ids.h"
#include "core/ui/colors.h"
#include "core/ui/pickers.h"
#include "screens/training/lineup_warn.h"
#include "screens/training/team_graphic.h"
#include "screens/training/tour_unit_dialog.h"
#include "screens/training/training_screens_fixture.h"
#include "staff/absences.h"
#include "testing/screenshot.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <iostream>
#include <random>

using namespace zelvori;
using namespace zelvori::screens;
using namespace std::chrono_literals;

using Ids = std::vector<std::string>;

namespace {

// Builds a slots document from flat id lists, where a place without an id becomes "". `pairs` is
// read two at a time, left then right: {a, b, c} gives the rows {a, b} and {c, ""}. The swing
// places stay empty, so dogs meant for the middle go into `pairs`.
Doc lineup(Ids lead, Ids pairs = {}, Ids wheel = {}) {
    // Reading past the end yields "" instead of failing, so callers may pass one leader, no wheel
    // dogs or an odd number of pair dogs.
    auto at = [](const Ids& v, size_t i) { return i < v.size() ? v[i] : std::string(); };
    // Starts as an explicit empty array, so a line-up without pairs has a "team" list of length
    // zero and not null. The save test compares the stored value with exactly that.
    Doc team = Doc::array();
    for (size_t i = 0; i < pairs.size(); i += 2) team.push_back({{"l", at(pairs, i)}, {"r", at(pairs, i + 1)}});
    return {{"leaderL", at(lead, 0)}, {"leaderR", at(lead, 1)}, {"swingL", ""},         {"swingR", ""},
            {"team", team},           {"wheelL", at(wheel, 0)}, {"wheelR", at(wheel, 1)}};
}

// Adds to the shared fixture an editor opened with three members, a plan that passes the checks of
// the save, and helpers to read dialogs, chips and labels. `alf` and `sled` hold ids only after
// seed(), so valid() without seed() would plan an empty dog and an empty item.
struct PlanEditorTest : tests::TrainingScreensTest {
    std::string alf, sled;

    PlanEditorTest() { window.resize(560, 900); }

    // A dog, a sled and two members: a valid training needs only its times.
    void seed() {
        alf = addDog(R"({"name":"Alf"})");
        sled = repo->add("equipment", Doc{{"name", "Schlitten 1"}, {"type", "sled"}, {"status", "ready"}});
    }

    // Opens an editor as a child of the window and hands it the member list afterwards, as a late
    // answer would. It deletes itself on closing, so no test frees it. u3 has only an e-mail
    // address, which lets tests see what is shown for a member without a name.
    PlanEditor* open(training::PlanPresets p = {}) {
        auto* e = new PlanEditor(*repo, p, &window);
        e->setAttribute(Qt::WA_DeleteOnClose);
        e->open();
        e->setMemberDocs({{"u1", Doc{{"name", "Anna"}}}, {"u2", Doc{{"name", "Bea"}}}, {"u3", Doc{{"email", "cem@x.org"}}}});
        return e;
    }

    // A valid training for `alf` on 12.03.2025 08:00–10:00 with the sled.
    PlanEditor* valid() {
        // The members are left as the editor sets them, which is u1, the signed-in member. Tests
        // for refusals rely on this plan being savable, so that the one thing they change is what
        // stops the save.
        PlanEditor* e = open();
        auto& d = e->draft();
        d.date = "2025-03-12";
        d.edited = lineup({alf});
        d.start = "08:00";
        d.end = "10:00";
        d.equip = {sled};
        // draft() hands out a plain reference, so the widgets and the warnings learn of the values
        // above only through this call.
        e->rebuild();
        return e;
    }

    // The text of the dialog that opened over `e`, closed after reading; "" when none came.
    static QString notice(QWidget* e, std::chrono::milliseconds wait = 1000ms) {
        // Waits for a visible dialog below `e`, at any depth. When none comes the whole `wait`
        // passes, so callers that expect silence hand in a short one such as 100ms.
        ZelvDialog* found = nullptr;
        tests::waitUntil(
            [&] {
                // The loop does not stop at the first hit: with several dialogs visible, the last
                // one found is read and closed.
                for (auto* d : e->findChildren<ZelvDialog*>())
                    if (d->isVisible()) found = d;
                return found != nullptr;
            },
            wait);
        if (!found) return {};
        QString text;
        // A dialog's content is either the label itself or a container with labels in it. For a
        // container the first label found counts, and without one the text stays empty.
        if (auto* l = qobject_cast<QLabel*>(found->content())) text = l->text();
        else if (auto* l2 = found->content() ? found->content()->findChild<QLabel*>() : nullptr) text = l2->text();
        // Closing lets the handler that waits for this dialog go on. The text is taken before,
        // because the dialog may be gone afterwards, and the short wait below gives the handler
        // its turn before the test checks anything.
        found->accept();
        QTest::qWait(10);
        return text;
    }

    size_t count(const char* coll) { return repo->collection(coll).size(); }
    // Takes the first document without looking whether there is one, so a test must have made sure
    // of the count before. On an empty collection this would dereference the end iterator.
    const Doc& only(const char* coll) { return repo->collection(coll).begin()->second; }

    // Looks only in the people section of the current build. That section is replaced by a
    // rebuild, so chips have to be fetched again after one, and pointers from an earlier list must
    // not be reused.
    std::vector<QPushButton*> chips(PlanEditor* e, const char* name) {
        return buttons(e->peopleSection(), name);
    }
    // Matches by the id stored on the button and not by its text, since the text also carries a
    // light and a lock. Gives nullptr when no chip has the id.
    static QPushButton* chip(const std::vector<QPushButton*>& list, const std::string& id) {
        for (auto* b : list)
            if (b->property("id").toString().toStdString() == id) return b;
        return nullptr;
    }
    // Collects the labels that would show if `w` itself were shown, so the result does not depend
    // on the window being on screen. A missing section gives an empty list.
    static QStringList texts(QWidget* w, const char* name) {
        QStringList out;
        if (!w) return out;
        for (auto* l : w->findChildren<QLabel*>(QLatin1String(name)))
            if (l->isVisibleTo(w)) out << l->text();
        return out;
    }
    // The whole editor in one picture: the dialog's title and buttons around
    // its scrolling content drawn at full height.
    void shoot(PlanEditor* e, const char* name) {
        QTest::qWait(30);
        QWidget* c = e->content();
        // Stretches the content to the height it asks for, because a grab of the scrolled view
        // would hold just the part on screen.
        c->resize(c->width(), c->sizeHint().height());
        const QPixmap body = c->grab();
        const QPixmap head = e->titleLabel()->grab();
        const QPixmap foot = e->saveButton()->parentWidget()->grab();
        // The 48 extra pixels are 24 at either side of the body, and the 16 are two gaps of 8.
        // With a head of 40, a body of 900 and a foot of 50 the picture is 1006 high: the body
        // runs from 48 to 948 and the foot from 956 to 1006.
        QPixmap all(std::max(body.width(), foot.width()) + 48, head.height() + body.height() + foot.height() + 16);
        all.fill(ZelvColors::of(e).background);
        QPainter p(&all);
        p.drawPixmap(0, 0, head);
        p.drawPixmap(24, head.height() + 8, body);
        p.drawPixmap(all.width() - foot.width(), head.height() + body.height() + 16, foot);
        // The painter must let go of the pixmap before it is handed to the label below, or the
        // pixmap would be shared while still being painted on.
        p.end();
        QLabel shot;
        shot.setPixmap(all);
        shot.resize(all.size());
        tests::saveScreenshot(&shot, QString::fromLatin1(name));
    }
    // Sends the event straight to the field instead of moving the focus. Real focus changes need
    // an active window, which a test run on a server may not have; the editor's event filter sees
    // the same event either way.
    void focusOut(QLineEdit* f) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(f, &out);
    }
};

}  // namespace

// Each case takes a fresh valid plan, breaks it in one way and clicks save. The expected text
// tells which check spoke, and the counts afterwards show that neither a plan nor a line-up nor a
// message was written on the way to it.
TEST_F(PlanEditorTest, ChecksInOrderAndNothingWrittenBeforeTheLast) {
    seed();
    const std::string opa = addDog(R"({"name":"Opa","status":"Senior"})");
    const std::string gps = repo->add("equipment", Doc{{"name", "GPS kaputt"}, {"type", "gps"}, {"status", "out"}});
    const std::string sled2 = repo->add("equipment", Doc{{"name", "Schlitten 2"}, {"type", "sled"}, {"status", "ready"}});
    // Matters in case 11 alone: the other cases plan only u1, so Bea's absence does not reach
    // them.
    staff::saveAbsence(*repo, "u2", "Bea", "sick", "2025-03-12", "2025-03-12", "");
    const DocMap base = repo->collection("trainings");

    struct Case {
        const char* what;
        // Gets the test as well as the draft, because cases 9 and 12 break the plan by storing a
        // competing training and leave the draft as it is.
        std::function<void(PlanEditorTest&, training::PlanDraft&)> fault;
        QString text;  // empty: the save ends without any message
        bool startsWith = false;
    };
    // One fixed id for the competing training, so the clean-up at the end of the loop can remove
    // it without knowing which case ran.
    const std::string other = "busy";
    const Case cases[] = {
        {"1 unusable dog", [&](auto&, auto& d) { d.edited = lineup({alf, opa}); },
         QStringLiteral("Nicht einsetzbar (rot oder inaktiv): Opa")},
        {"2 start unreadable", [](auto&, auto& d) { d.start = "8 Uhr morgens"; },
         QStringLiteral("Die Uhrzeit ist nicht lesbar. Bitte z. B. 14 oder 14:30 eingeben.")},
        {"3 end unreadable", [](auto&, auto& d) { d.end = "später"; },
         QStringLiteral("Die Uhrzeit ist nicht lesbar. Bitte z. B. 14 oder 14:30 eingeben.")},
        {"4 end missing", [](auto&, auto& d) { d.end = " "; },
         QStringLiteral("Bitte auch die Endzeit eintragen, damit Hunde und Ausrüstung nur in diesem Zeitraum blockiert sind.")},
        {"5 end before start", [](auto&, auto& d) { d.end = "07:00"; }, QStringLiteral("Die Endzeit muss nach der Uhrzeit liegen.")},
        {"6 multi-day tour without end day",
         [](auto&, auto& d) {
             // Only kind and tour type change here. The end time from valid() stays, so it is the
             // missing end day that the save complains about, not a missing time.
             d.kind = "Tour";
             d.tourType = "Mehrtagestour";
         },
         QStringLiteral("Bitte ein Enddatum wählen (nicht vor dem Startdatum).")},
        {"7 no vehicle", [](auto&, auto& d) { d.equip.clear(); },
         QStringLiteral("Bitte Schlitten, ATV oder Trainingswagen wählen: eigenes Team. Fehlt einer, zuerst unter „Equipment“ anlegen.")},
        {"8 item out of service", [&](auto&, auto& d) { d.equip.push_back(gps); },
         QStringLiteral("🔴 GPS kaputt kann nicht verwendet werden.")},
        {"9 item double-booked",
         [&](auto& t, auto&) {
             // 09:00–11:00 overlaps the plan's 08:00–10:00 in the hour from nine to ten. It names
             // the sled but no dogs, so the item check has something to find and the question
             // about busy dogs has not.
             t.repo->put("trainings", other, Doc{{"kind", "Training"}, {"date", "2025-03-12"}, {"time", "09:00"}, {"timeEnd", "11:00"},
                                              {"equipIds", {t.sled}}, {"status", "geplant"}, {"teamName", "Frühgruppe"}});
         },
         QStringLiteral("⚠️ Schlitten 1 ist bereits"), true},
        {"1 unusable dog in a tour unit",
         [&](auto&, auto& d) {
             // The second team brings its own guide and its own sled, which is also added to the
             // plan's equipment. That leaves the senior dog as the only fault and shows that units
             // are checked as well as the own line-up.
             d.kind = "Tour";
             d.units = {{{"id", "g1"}, {"type", "own"}, {"guideUid", "u1"}, {"guideName", "Anna"}, {"teamName", "Zwei"},
                         {"dogIds", {opa}}, {"equipIds", {sled2}}}};
             d.equip.push_back(sled2);
         },
         QStringLiteral("Nicht einsetzbar (rot oder inaktiv): Opa")},
        {"10 dog twice in a tour",
         [&](auto&, auto& d) {
             // Alf leads the own team through valid() and is listed again in this unit. He is fit
             // in both places, so it is only the doubling that stops the save.
             d.kind = "Tour";
             d.units = {{{"id", "g1"}, {"type", "own"}, {"guideUid", "u1"}, {"guideName", "Anna"}, {"teamName", "Zwei"},
                         {"dogIds", {alf}}, {"equipIds", {sled2}}}};
             d.equip.push_back(sled2);
         },
         QStringLiteral("Hund mehrfach eingeplant: Alf")},
        {"11 member absent", [](auto&, auto& d) { d.members = {"u1", "u2"}; },
         QStringLiteral("🔴 Bea ist im Zeitraum nicht verfügbar (12.03.2025) (Krank)."), false},
        {"12 busy dog, back",
         [&](auto& t, auto&) {
             // The same hours as in case 9, but with the dog instead of the sled. A busy dog is
             // not refused outright: it leads to a question, and the empty text below sends the
             // loop into that branch.
             t.repo->put("trainings", other, Doc{{"kind", "Training"}, {"date", "2025-03-12"}, {"time", "09:00"}, {"timeEnd", "11:00"},
                                              {"dogIds", {t.alf}}, {"status", "geplant"}, {"teamName", "Frühgruppe"}});
         },
         {}},
        {"13 new line-up without name",
         [](auto&, auto& d) {
             // A name of blanks counts as no name once the switch is on. The test also expects
             // that no line-up was stored by then.
             d.saveAsTeam = true;
             d.newTeamName = "  ";
         },
         QStringLiteral("Bitte einen Namen für die Aufstellung eingeben.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlanEditor* e = valid();
        c.fault(*this, e->draft());
        // Runs after the fault on purpose: the build reads the live collections, so it has to see
        // a competing training that the case has just stored.
        e->rebuild();
        // Taken after the fault, since cases 9 and 12 have added a training by now. The save must
        // leave this number alone, whether it is 0 or 1.
        const DocMap trainings = repo->collection("trainings");
        QTest::mouseClick(e->saveButton(), Qt::LeftButton);
        if (c.text.isEmpty()) {
            ZelvDialog* q = nullptr;
            ASSERT_TRUE(tests::waitUntil([&] { return (q = e->findChild<ZelvDialog*>(QStringLiteral("busyQuestion"))) && q->isVisible(); }));
            // The other plan is called just "Frühgruppe", so its day is appended to the line. A
            // label that already contains the day is left alone, as the equipment test shows.
            EXPECT_TRUE(q->findChild<QLabel*>(QStringLiteral("busyText"))
                            ->text()
                            .startsWith(QStringLiteral("Alf: schon eingeplant in Frühgruppe 12.03.2025\n\nTrotzdem planen?")));
            EXPECT_EQ(q->titleLabel()->text(), QStringLiteral("Hunde schon eingeplant"));
            // Going back is no error, so nothing further may pop up. The short wait in the next
            // check is the time a stray message would have to appear.
            QTest::mouseClick(q->findChild<QPushButton*>(QStringLiteral("busyBack")), Qt::LeftButton);
            EXPECT_EQ(notice(e, 200ms), QString()) << "answering no ends silently";
        } else {
            const QString shown = notice(e);
            if (c.startsWith) EXPECT_TRUE(shown.startsWith(c.text)) << shown.toStdString();
            else EXPECT_EQ(shown, c.text);
        }
        EXPECT_EQ(repo->collection("trainings").size(), trainings.size());
        EXPECT_EQ(count("teams"), 0u);
        EXPECT_EQ(count("messages"), 0u);
        EXPECT_TRUE(e->isVisible()) << "a refusal keeps the dialog open";
        e->reject();
        // Removed after every case so that a training from case 9 or 12 does not trouble the next
        // one. The final comparison with `base` depends on it too.
        repo->removeDoc("trainings", other);
        QTest::qWait(5);
    }
    EXPECT_EQ(repo->collection("trainings"), base);
}

// Follows one training through three saves. The first stores it and tells the added member, the
// second changes nothing and stays silent, and the third adds a member, who alone is told.
TEST_F(PlanEditorTest, SavingANewTrainingAndItsMessages) {
    seed();
    PlanEditor* e = valid();
    e->draft().km = "12,5";
    e->draft().note = "  Bergauf  ";
    e->rebuild();
    QTest::mouseClick(chip(chips(e, "memberChip"), "u2"), Qt::LeftButton);
    // u1 was there from the start as the signed-in member, and the click appends u2. The stored
    // uids and names below keep this order.
    ASSERT_EQ(e->draft().members, (Ids{"u1", "u2"}));
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
    const Doc& plan = only("trainings");
    EXPECT_EQ(plan["status"], "geplant");
    EXPECT_EQ(plan["closed"], false);
    EXPECT_EQ(plan["createdBy"], "u1");
    // Without a linked or newly named line-up the plan is named after its kind, day and start
    // time.
    EXPECT_EQ(plan["teamName"], "Training 12.03.2025 08:00");
    EXPECT_EQ(plan["teamId"], "");
    EXPECT_EQ(plan["assignedTo"], (Ids{"u1", "u2"}));
    // Names run parallel to the uids in "assignedTo", index by index: u1 is Anna and u2 is Bea.
    // This lets a later edit show names when the member list cannot be loaded.
    EXPECT_EQ(plan["assignedNames"], (Ids{"Anna", "Bea"}));
    EXPECT_EQ(plan["plannedKm"], 12.5);
    EXPECT_TRUE(plan["plannedKm"].is_number_float());
    EXPECT_EQ(plan["note"], "Bergauf");
    EXPECT_EQ(plan["positions"][alf], "Leader");
    EXPECT_EQ(plan["slots"]["team"], Doc::array());
    ASSERT_EQ(count("messages"), 1u) << "the creator gets no message";
    const Doc& msg = only("messages");
    EXPECT_EQ(msg["to"], "u2");
    EXPECT_EQ(msg["toName"], "Bea");
    EXPECT_EQ(msg["from"], "u1");
    EXPECT_EQ(msg["fromName"], "Anna");
    // "Training" appears twice because the text is built from day, start and kind, followed by the
    // plan's name, and that name itself begins with the kind.
    EXPECT_EQ(msg["text"], "📅 12.03.2025 08:00 · Training Training 12.03.2025 08:00");
    EXPECT_EQ(msg["readBy"], Doc::object());

    // Re-saving sends nothing; a member added later alone gets "✏️".
    const std::string id = repo->collection("trainings").begin()->first;
    training::PlanPresets edit;
    edit.editId = id;
    PlanEditor* again = open(edit);
    EXPECT_EQ(again->titleLabel()->text(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(again->saveButton()->text(), QStringLiteral("Änderung speichern"));
    // Stored as the number 12.5 and turned back into text with a comma, so that an edit shows what
    // was typed.
    EXPECT_EQ(again->draft().km, "12,5");
    QTest::mouseClick(again->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !again->isVisible(); }));
    EXPECT_EQ(count("messages"), 1u);
    PlanEditor* third = open(edit);
    QTest::mouseClick(chip(chips(third, "memberChip"), "u3"), Qt::LeftButton);
    QTest::mouseClick(third->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("messages") == 2; }));
    // Searches by recipient, because the order of a collection says nothing about which of the two
    // messages came later.
    for (const auto& [mid, m] : repo->collection("messages"))
        if (m["to"] == "u3") {
            EXPECT_EQ(m["text"], "✏️ 12.03.2025 08:00 · Training Training 12.03.2025 08:00");
            EXPECT_EQ(m["toName"], "cem@x.org");
        }
    EXPECT_EQ(repo->collection("trainings").at(id)["assignedNames"], (Ids{"Anna", "Bea", "cem@x.org"}));
    EXPECT_EQ(repo->collection("trainings").at(id)["createdBy"], "u1");
}

// Two roles on one stored plan: first a manager creates a tour from presets, then a guide opens it
// and is refused. The plan has neither start nor end time, which the save accepts.
TEST_F(PlanEditorTest, PresetMembersOfANewPlanAreMessagedAndEditsAreForManagers) {
    seed();
    training::PlanPresets p;
    p.presetDate = "2025-03-14";
    p.presetKind = "Tour";
    p.presetName = "Gruppe Meier";
    // Takes the place of the signed-in member, so the tour is planned for u2 alone. The creator is
    // not among the members, and u2 counts as newly assigned.
    p.presetWho = Ids{"u2"};
    PlanEditor* e = open(p);
    EXPECT_EQ(e->draft().kind, "Tour");
    EXPECT_EQ(e->tourNameField()->text(), QStringLiteral("Gruppe Meier"));
    EXPECT_EQ(e->dayButton()->text(), QStringLiteral("📅 14.03.2025"));
    e->draft().equip = {sled};
    e->draft().edited = lineup({alf});
    e->rebuild();
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
    const Doc& tour = only("trainings");
    EXPECT_EQ(tour["teamGuide"], "u2") << "a new tour's lead guide is its first assignee";
    EXPECT_EQ(tour["tourName"], "Gruppe Meier");
    // An empty distance is stored as null and not as 0, so "not planned" stays different from zero
    // kilometres.
    EXPECT_TRUE(tour["plannedKm"].is_null());
    ASSERT_EQ(count("messages"), 1u) << "a member preset by the caller is newly assigned";
    EXPECT_EQ(only("messages")["to"], "u2");
    EXPECT_EQ(only("messages")["text"], "📅 14.03.2025 · Tour Gruppe Meier 14.03.2025");

    // A guide may plan, but not change a stored plan.
    const std::string id = repo->collection("trainings").begin()->first;
    // A new repository over the same stored documents: the tour saved above is still found by its
    // id, and only the role has changed.
    repo = makeRepo(Role::guide);
    training::PlanPresets edit;
    edit.editId = id;
    PlanEditor* g = open(edit);
    g->draft().note = "geändert";
    QTest::mouseClick(g->saveButton(), Qt::LeftButton);
    EXPECT_EQ(notice(g), QStringLiteral("Keine Berechtigung"));
    // contains() comes first because reading a missing key from a const document is not allowed.
    // The plan may lack a note or hold another one, as long as it is not the guide's.
    EXPECT_FALSE(repo->collection("trainings").at(id).contains("note") && repo->collection("trainings").at(id)["note"] == "geändert");
    EXPECT_EQ(count("messages"), 1u);
    g->reject();
}

// Typing and leaving the field are two steps: the raw text goes into the draft at once, and losing
// the focus rewrites both the field and the draft. Unreadable text is left as typed, so that the
// save can complain about it.
TEST_F(PlanEditorTest, TimesAreNormalisedOnLeavingTheField) {
    PlanEditor* e = open();
    struct Case { const char* typed; const char* shown; };
    // "930" is read as hour 9 and minute 30. In "9.5" the part after the dot is minutes, so it
    // becomes 09:05 and not half past nine. A bare "14" is a full hour.
    for (const Case& c : {Case{"930", "09:30"}, Case{"9.5", "09:05"}, Case{"14", "14:00"}, Case{"kurz nach", "kurz nach"}}) {
        SCOPED_TRACE(c.typed);
        e->startField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(e->draft().start, c.typed) << "typing changes the state at once";
        focusOut(e->startField());
        EXPECT_EQ(e->startField()->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(e->draft().start, c.shown);
    }
    e->endField()->setText(QStringLiteral("1745"));
    focusOut(e->endField());
    EXPECT_EQ(e->draft().end, "17:45");
    EXPECT_FALSE(e->findChild<QLabel*>(QStringLiteral("noTimeHint"))->isVisible());
    // The hint for plans without times belongs to both fields being blank: one time is enough to
    // hide it, so both are cleared here before it is expected back.
    e->startField()->clear();
    e->endField()->clear();
    EXPECT_TRUE(e->findChild<QLabel*>(QStringLiteral("noTimeHint"))->isVisible());
}

// An end without a start is accepted, unlike a start without an end on a training. Tours of type
// "Mehrtagestour" follow other rules: their end time may be left out and is kept in a field of its
// own.
TEST_F(PlanEditorTest, OnlyAnEndTimeAndTourEndDays) {
    seed();
    PlanEditor* e = valid();
    e->draft().start = "";
    e->rebuild();
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
    EXPECT_EQ(only("trainings")["time"], "");
    EXPECT_EQ(only("trainings")["timeEnd"], "10:00");
    // The loop below waits until there is exactly one training, so the one just saved has to go
    // first. Each round clears up after itself in the same way.
    repo->removeDoc("trainings", repo->collection("trainings").begin()->first);

    struct Case { const char* what; const char* dateEnd; const char* end; const char* wantEnd; const char* trip; };
    // Both rows start at 08:00. The first ends two days later with no end time, which is allowed
    // here. In the second the end day equals the start day, and 17:00 is stored as "tripEndTime"
    // while "timeEnd" stays blank.
    for (const Case& c : {Case{"multi-day without end time", "2025-03-14", "", "2025-03-14", ""},
                          Case{"ends on its first day", "2025-03-12", "17:00", "2025-03-12", "17:00"}}) {
        SCOPED_TRACE(c.what);
        PlanEditor* t = valid();
        auto& d = t->draft();
        d.kind = "Tour";
        d.tourType = "Mehrtagestour";
        d.dateEnd = c.dateEnd;
        d.end = c.end;
        t->rebuild();
        QTest::mouseClick(t->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
        const Doc& plan = only("trainings");
        EXPECT_EQ(plan["dateEnd"], c.wantEnd);
        EXPECT_EQ(plan["timeEnd"], "");
        EXPECT_EQ(plan["tripEndTime"], c.trip);
        EXPECT_EQ(plan["time"], "08:00");
        repo->removeDoc("trainings", repo->collection("trainings").begin()->first);
    }
}

// A saved line-up is linked by its id only if it could be taken over whole. If a dog had to be
// left out, or if the source is an earlier plan, the dogs are copied and no link is set.
TEST_F(PlanEditorTest, TakingALineupLinksOrCopies) {
    seed();
    const std::string bo = addDog(R"({"name":"Bo"})");
    const std::string pia = addDog(R"({"name":"Pia","status":"Pause"})");
    const std::string paused = repo->add("teams", Doc{{"name", "Mit Pause"}, {"slots", lineup({alf, pia}, {bo, ""})}});
    const std::string fine = repo->add("teams", Doc{{"name", "Alle fit"}, {"slots", lineup({alf, bo})}});
    repo->put("trainings", "old", Doc{{"date", "2025-02-01"}, {"kind", "Training"}, {"teamName", "Alt"}, {"slots", lineup({bo})}});
    // Holds slots but no dog in them, so it must not turn up among the earlier plans counted at
    // the end.
    repo->put("trainings", "empty", Doc{{"date", "2025-02-02"}, {"slots", lineup({})}});

    PlanEditor* e = open();
    auto* picker = e->lineupPicker();
    ASSERT_TRUE(picker);
    e->chooseLineup(paused);
    EXPECT_EQ(notice(e), QStringLiteral("Nicht übernommen (rot oder nicht mehr im Einsatz): Pia"));
    EXPECT_FALSE(e->draft().teamId);
    ASSERT_TRUE(e->draft().edited);
    EXPECT_EQ((*e->draft().edited)["leaderR"], "");
    // Without a link the line-up does not carry the name "Mit Pause" but the default made of kind
    // and day, here the day a new plan starts with.
    EXPECT_EQ(e->working()["name"], "Training 10.03.2025");

    e->chooseLineup(fine);
    EXPECT_EQ(e->draft().teamId, std::optional<std::string>(fine));
    EXPECT_EQ(picker->shownText(), QStringLiteral("Alle fit"));
    EXPECT_EQ(notice(e, 100ms), QString());
    ASSERT_TRUE(e->graphic());
    EXPECT_EQ(e->graphic()->label({0, true}), QStringLiteral("Alf"));
    EXPECT_FALSE(e->saveTeamSwitch()) << "no save-as switch once a saved line-up is linked";

    // Editing a slot keeps the link; clearing the line-up drops it.
    e->clearSlot(0, false);
    EXPECT_EQ(e->draft().teamId, std::optional<std::string>(fine));
    EXPECT_EQ(e->working()["name"], "Alle fit");
    EXPECT_EQ(e->working()["slots"]["leaderR"], "");
    auto clear = buttons(e->lineupSection(), "clearLineup");
    ASSERT_EQ(clear.size(), 1u);
    clear[0]->click();
    EXPECT_FALSE(e->draft().teamId);
    EXPECT_TRUE(buttons(e->lineupSection(), "clearLineup").empty()) << "the clear button needs a dog";

    // The prefix "tr:" marks the id of an earlier plan, as opposed to a saved line-up. What
    // follows it is the training's own id, here "old".
    e->chooseLineup(std::string("tr:old"));
    EXPECT_FALSE(e->draft().teamId) << "an earlier plan is copied, never linked";
    EXPECT_EQ(e->working()["slots"]["leaderL"], bo);
    ASSERT_TRUE(e->saveTeamSwitch());
    // Choosing nothing empties both the copied slots and the link, so the draft is back to having
    // no line-up.
    e->chooseLineup(std::nullopt);
    EXPECT_FALSE(e->draft().edited);
    EXPECT_FALSE(e->draft().teamId);

    // Earlier plans are offered only with dogs.
    const auto past = training::pastLineups(repo->collection("trainings"), std::nullopt);
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(past[0].label, QStringLiteral("📋 01.02.2025 · Alt"));
}

// The switch stores the line-up together with the plan. It exists only for a manager's training
// without a linked line-up; for a tour or a guide it is not built at all, which is why the
// accessor gives null.
TEST_F(PlanEditorTest, SaveAsLineupSwitch) {
    seed();
    PlanEditor* e = valid();
    ASSERT_TRUE(e->saveTeamSwitch());
    EXPECT_FALSE(e->teamNameField()->isVisibleTo(e));
    e->saveTeamSwitch()->setChecked(true);
    EXPECT_TRUE(e->teamNameField()->isVisibleTo(e));
    e->teamNameField()->setText(QStringLiteral(" Morgenteam "));
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
    // Checked without a further wait: once the training is there, the new line-up must be stored
    // too, because the plan refers to it by id and takes over its trimmed name.
    ASSERT_EQ(count("teams"), 1u);
    const auto& [teamId, team] = *repo->collection("teams").begin();
    EXPECT_EQ(team["name"], "Morgenteam");
    EXPECT_EQ(team["slots"]["leaderL"], alf);
    EXPECT_EQ(only("trainings")["teamId"], teamId);
    EXPECT_EQ(only("trainings")["teamName"], "Morgenteam");

    // Not for tours or for non-managers.
    PlanEditor* t = valid();
    t->draft().kind = "Tour";
    t->rebuild();
    EXPECT_FALSE(t->saveTeamSwitch());
    t->reject();
    repo = makeRepo(Role::guide);
    PlanEditor* g = valid();
    EXPECT_FALSE(g->saveTeamSwitch());
    EXPECT_TRUE(chips(g, "memberChip").empty()) << "members are chosen by managers only";
    g->reject();
}

// Sets a hard obstacle against soft ones. An absence makes a member red and blocks choosing, while
// a pending leave or another plan on the same day only shows yellow and lets the save through.
TEST_F(PlanEditorTest, PeopleTheirLightsAndWhatStopsASave) {
    seed();
    staff::saveAbsence(*repo, "u2", "Bea", "sick", "2025-03-12", "2025-03-12", "");
    // 14:00–15:00 does not touch the plan's 08:00–10:00. The same day alone is enough for yellow.
    repo->put("trainings", "other", Doc{{"kind", "Training"}, {"date", "2025-03-12"}, {"time", "14:00"}, {"timeEnd", "15:00"},
                                        {"assignedTo", {"u3"}}, {"status", "geplant"}});
    repo->add("leaveRequests", Doc{{"uid", "u1"}, {"from", "2025-03-12"}, {"to", "2025-03-12"}, {"status", "pending"}});
    PlanEditor* e = valid();
    const auto list = chips(e, "memberChip");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(chip(list, "u2")->text(), QStringLiteral("🔴 Bea"));
    EXPECT_FALSE(chip(list, "u2")->isEnabled()) << "an absent member cannot be chosen";
    EXPECT_EQ(chip(list, "u3")->text(), QStringLiteral("🟡 cem@x.org"));
    EXPECT_TRUE(chip(list, "u3")->isEnabled());
    EXPECT_TRUE(chip(list, "u1")->text().startsWith(QStringLiteral("🟡"))) << "a pending leave shows yellow";
    EXPECT_TRUE(chip(list, "u1")->isChecked());
    // A pending leave and a same-day plan elsewhere never stop the save.
    QTest::mouseClick(chip(list, "u3"), Qt::LeftButton);
    const QStringList avail = e->availLinesShown();
    EXPECT_TRUE(std::any_of(avail.begin(), avail.end(), [](const QString& l) { return l.startsWith(QStringLiteral("🟡 Anna")); }))
        << avail.join('|').toStdString();
    QTest::qWait(5);  // replaced sections go on the next turn of the loop
    EXPECT_EQ(e->findChildren<QFrame*>(QStringLiteral("availBox")).size(), 1);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    // Two, because the competing training stored above counts as well.
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 2; }));

    // An edit whose days stay is not stopped by an assignee who became absent; moving the days is.
    std::string id;
    for (const auto& [tid, t] : repo->collection("trainings"))
        if (tid != "other") id = tid;
    // Covers the plan's own day, the 12th, and the day after. The unchanged edit below must pass
    // although u3 is now absent on the 12th, while a move to the 13th is checked afresh.
    staff::saveAbsence(*repo, "u3", "Cem", "vacation", "2025-03-12", "2025-03-13", "");
    training::PlanPresets edit;
    edit.editId = id;
    PlanEditor* again = open(edit);
    auto again3 = chip(chips(again, "memberChip"), "u3");
    EXPECT_TRUE(again3->isChecked());
    EXPECT_TRUE(again3->isEnabled()) << "a chosen absent member can still be removed";
    again->draft().note = "gleich";
    QTest::mouseClick(again->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !again->isVisible(); }));
    EXPECT_EQ(repo->collection("trainings").at(id)["note"], "gleich");

    PlanEditor* moved = open(edit);
    moved->draft().date = "2025-03-13";
    moved->rebuild();
    QTest::mouseClick(moved->saveButton(), Qt::LeftButton);
    // The absence runs from the 12th to the 13th, yet the message names just the 13th: only the
    // days that the moved plan really covers are listed.
    EXPECT_TRUE(notice(moved).startsWith(QStringLiteral("🔴 cem@x.org ist im Zeitraum nicht verfügbar (13.03.2025)")));
    EXPECT_EQ(repo->collection("trainings").at(id)["date"], "2025-03-12");
    moved->reject();
}

// Without a member list the names stored in the plan have to carry the edit. If the save looked up
// names only in the list, "Ida" would be replaced by a bare uid.
TEST_F(PlanEditorTest, OfflineEditKeepsStoredNames) {
    seed();
    repo->put("trainings", "t1", Doc{{"kind", "Training"}, {"date", "2025-03-12"}, {"time", "08:00"}, {"timeEnd", "10:00"},
                                     {"slots", lineup({alf})}, {"equipIds", {sled}}, {"assignedTo", {"u1", "u9"}},
                                     {"assignedNames", {"Anna", "Ida"}}, {"status", "geplant"}, {"createdBy", "u1"}});
    training::PlanPresets edit;
    edit.editId = "t1";
    auto* e = new PlanEditor(*repo, edit, &window);  // no member list: offline
    e->setAttribute(Qt::WA_DeleteOnClose);
    e->open();
    // u9 stands second in "assignedTo", so its name is the second of "assignedNames". u8 is in
    // neither, so whoName falls back to the uid and nameFor to "" until the directory knows it.
    EXPECT_EQ(e->whoName("u9"), "Ida");
    EXPECT_EQ(e->whoName("u8"), "u8");
    EXPECT_EQ(e->nameFor("u8"), "");
    e->setDirectory({{"u8", "Hugo"}});
    EXPECT_EQ(e->nameFor("u8"), "Hugo");
    EXPECT_TRUE(chips(e, "memberChip").empty());
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !e->isVisible(); }));
    EXPECT_EQ(repo->collection("trainings").at("t1")["assignedNames"], (Ids{"Anna", "Ida"}));
}

// Chips show an item's state and keep the choice consistent, and the boxes gather warnings about
// dogs and items. Items needing repair can still be chosen; those out of service are locked.
TEST_F(PlanEditorTest, EquipmentChipsAndBoxes) {
    seed();
    const std::string sled2 = repo->add("equipment", Doc{{"name", "Schlitten 2"}, {"type", "sled"}, {"status", "needs_repair"}});
    const std::string broken = repo->add("equipment", Doc{{"name", "Wagen"}, {"type", "cart"}, {"status", "out"}});
    // Shares Alf and the second sled with the plan and overlaps it from 09:00 to 10:00. Its name
    // ends in its day, so the warning line must not add the day once more.
    repo->put("trainings", "other", Doc{{"kind", "Tour"}, {"tourName", "Seenrunde 12.03.2025"}, {"date", "2025-03-12"},
                                        {"time", "09:00"}, {"timeEnd", "11:00"}, {"dogIds", {alf}}, {"equipIds", {sled2}},
                                        {"status", "geplant"}});
    PlanEditor* e = valid();
    auto list = chips(e, "equipChip");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(chip(list, sled)->text(), QStringLiteral("🟢 Schlitten 1"));
    EXPECT_TRUE(chip(list, sled)->isChecked());
    EXPECT_EQ(chip(list, broken)->text(), QStringLiteral("🔴 Wagen 🔒"));
    EXPECT_FALSE(chip(list, broken)->isEnabled());
    // The first sled was chosen by valid(). Choosing another replaces it instead of adding to it,
    // so the list holds one id afterwards.
    QTest::mouseClick(chip(list, sled2), Qt::LeftButton);
    EXPECT_EQ(e->draft().equip, (Ids{sled2})) << "one sled, cart, ATV or vehicle at a time";
    EXPECT_EQ(e->busyLines(), (QStringList{QStringLiteral("Alf: schon eingeplant in Seenrunde 12.03.2025")}))
        << "a label that holds its day gets no second one";
    EXPECT_EQ(texts(e->peopleSection(), "boxTitle"), (QStringList{QStringLiteral("⚠️ Hunde schon eingeplant")}));
    EXPECT_FALSE(e->equipWarnLines().isEmpty());
    EXPECT_EQ(e->findChildren<QFrame*>(QStringLiteral("equipWarnBox")).size(), 1);

    // Three rebuilds leave one set of chips behind.
    for (int i = 0; i < 3; ++i) e->rebuild();
    // Replaced sections are deleted on a later turn of the event loop. Without this wait the
    // whole-dialog counts below could still meet chips of an earlier build.
    QTest::qWait(5);
    EXPECT_EQ(chips(e, "equipChip").size(), 3u);
    // Searches the whole dialog, unlike the line before, which looks in the current section only.
    // Sections left over from earlier rebuilds would show up here as 6, 9 or more.
    EXPECT_EQ(e->findChildren<QPushButton*>(QStringLiteral("equipChip")).size(), 3);
    EXPECT_EQ(e->findChildren<TeamGraphic*>().size(), 1);
    e->reject();

    // Only items that are never planned: the section says so.
    for (const auto& id : {sled, sled2, broken}) repo->removeDoc("equipment", id);
    repo->add("equipment", Doc{{"name", "Futter"}, {"type", "food"}, {"status", "ready"}});
    PlanEditor* none = valid();
    EXPECT_EQ(texts(none->peopleSection(), "equipNone"), (QStringList{QStringLiteral("Noch keine Ausrüstung angelegt.")}));
}

// Shows one own unit and one guest unit beside the own team, then removes the first and gives the
// other a dog that already runs.
TEST_F(PlanEditorTest, TourUnitsInTheEditor) {
    seed();
    const std::string bo = addDog(R"({"name":"Bo"})");
    const std::string cira = addDog(R"({"name":"Cira"})");
    const std::string sled2 = repo->add("equipment", Doc{{"name", "Schlitten 2"}, {"type", "sled"}, {"status", "ready"}});
    const std::string lamp = repo->add("equipment", Doc{{"name", "Stirnlampe"}, {"type", "lamp"}, {"status", "ready"}});
    PlanEditor* e = valid();
    auto& d = e->draft();
    d.kind = "Tour";
    d.name = "Seenrunde";
    d.members = {"u1"};
    // Both units list the second sled, and only the first one has the lamp. The guest unit has an
    // empty label, so its title is the team name alone.
    d.units = {{{"id", "g1"}, {"type", "own"}, {"guideUid", "u2"}, {"guideName", "Bea"}, {"label", "Bea"}, {"teamName", "Zwei"},
                {"dogIds", {bo, cira}}, {"equipIds", {sled2, lamp}}},
               {{"id", "g2"}, {"type", "guest"}, {"guideUid", "u3"}, {"guideName", "Cem"}, {"label", ""}, {"teamName", "Gäste"},
                {"dogIds", Doc::array()}, {"equipIds", {sled2}}}};
    d.equip = {sled, sled2, lamp};
    e->rebuild();
    EXPECT_EQ(texts(e->peopleSection(), "unitTitle"), (QStringList{QStringLiteral("🐕 Bea · Zwei"), QStringLiteral("🎫 Gäste")}));
    auto subs = e->peopleSection()->findChildren<QLabel*>(QStringLiteral("unitSubtitle"));
    ASSERT_EQ(subs.size(), 2);
    EXPECT_TRUE(subs[0]->property("plain").toString().startsWith(QStringLiteral("Bea · 2 Hunde\n")));
    EXPECT_EQ(texts(e->peopleSection(), "tourSummary").size(), 1);
    // The own members come first and the guides of the units follow, so guides count as assigned
    // without being chosen as members.
    EXPECT_EQ(training::assigneesOf(d), (Ids{"u1", "u2", "u3"}));
    shoot(e, "plan_editor_tour");

    // Removing a unit keeps a sled another unit lists and drops what only it held.
    auto removes = buttons(e->peopleSection(), "unitRemove");
    ASSERT_TRUE(removes.empty());  // tool buttons, not push buttons
    auto tools = e->peopleSection()->findChildren<QToolButton*>(QStringLiteral("unitRemove"));
    ASSERT_EQ(tools.size(), 2);
    tools[0]->click();
    EXPECT_EQ(e->draft().units.size(), 1u);
    // The plan held sled, sled2 and lamp. The removed unit had sled2 and lamp: sled2 stays because
    // the guest unit lists it, and the lamp goes because nobody else does.
    EXPECT_EQ(e->draft().equip, (Ids{sled, sled2}));

    // A dog in the own team and a unit at once shows the red line.
    d.units[0]["dogIds"] = {alf};
    e->rebuild();
    EXPECT_EQ(texts(e->peopleSection(), "unitDup"), (QStringList{QStringLiteral("⚠️ Hund mehrfach eingeplant: Alf")}));
}

// Puts states that look different into one picture: a dog with an open observation, a pair with
// one empty side and an item out of service. The checks after it cover what a training shows and
// hides: the distance is there, the tour type is not.
TEST_F(PlanEditorTest, TrainingScreenshot) {
    seed();
    const std::string bo = addDog(R"({"name":"Bo"})");
    const std::string cough = addDog(R"({"name":"Cira"})");
    repo->add("observations", Doc{{"dogId", cough}, {"text", "Husten"}, {"resolved", false}});
    repo->add("equipment", Doc{{"name", "Trainingswagen"}, {"type", "cart"}, {"status", "ready"}});
    repo->add("equipment", Doc{{"name", "Funkgerät"}, {"type", "radio"}, {"status", "out"}});
    repo->add("teams", Doc{{"name", "Morgenrunde"}, {"slots", lineup({alf, bo})}});
    PlanEditor* e = valid();
    e->draft().edited = lineup({alf, bo}, {cough, ""});
    e->draft().km = "14,5";
    e->draft().note = "Bergauf, ruhig anfangen";
    e->rebuild();
    shoot(e, "plan_editor_training");
    EXPECT_EQ(e->findChild<QLabel*>(QStringLiteral("noTimeHint"))->isVisible(), false);
    EXPECT_FALSE(e->tourTypeBox()->isVisibleTo(e));
    EXPECT_TRUE(e->kmField()->isVisibleTo(e));
}

TEST_F(PlanEditorTest, DayPickerRunsFrom2020To2100) {
    PlanEditor* e = open();
    // The task is held in a variable while the picker is open. It runs up to the dialog and waits
    // there, so the test can go on and work the calendar.
    auto task = e->pickDay(false);
    QCalendarWidget* cal = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (cal = e->findChild<QCalendarWidget*>()) != nullptr; }));
    EXPECT_EQ(cal->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(cal->selectedDate(), QDate(2025, 3, 10));
    cal->setSelectedDate(QDate(2025, 4, 2));
    // A calendar sends this on a double click or on Enter. Sent by hand, it ends the picker, and
    // the waiting handler then writes the day into the draft, which is why the result is awaited.
    emit cal->activated(QDate(2025, 4, 2));
    ASSERT_TRUE(tests::waitUntil([&] { return e->draft().date == "2025-04-02"; }));
    EXPECT_EQ(e->dayButton()->text(), QStringLiteral("📅 02.04.2025"));
}

// Not a timed test: prints how long one rebuild of the editor takes with 16
// line-up dogs over five years of a large kennel. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*PlanEditorBenchmark*'.
TEST_F(PlanEditorTest, DISABLED_PlanEditorBenchmark) {
    // The fixed seed gives the same kennel in each run, so times can be compared with each other.
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QDate first = QDate(2025, 3, 10).addYears(-5);
    auto day = [&](int offset) { return isoDay(first.addDays(offset)); };
    // From 10.03.2020 to 20.03.2025 there are 1836 days. The random days below lie between 0 and
    // 1835 days after the first.
    const int span = static_cast<int>(first.daysTo(QDate(2025, 3, 20)));
    std::map<std::string, DocMap> colls;
    for (int d = 0; d < 200; ++d) {
        const std::string dog = "d" + std::to_string(d);
        colls["dogs"][dog] = {{"name", "Hund " + std::to_string(d)}, {"gender", d % 2 ? "Hündin" : "Rüde"}};
        // With 200 dogs this makes 6000 care entries, and the loop below adds 4000 observations.
        for (int i = 0; i < 30; ++i)
            colls["care"][dog + "_c" + std::to_string(i)] = {{"dogId", dog}, {"date", day(pick(span))}, {"type", "Tierarzt"},
                                                            {"recurrence", "none"}};
        for (int i = 0; i < 20; ++i)
            colls["observations"][dog + "_o" + std::to_string(i)] = {{"dogId", dog}, {"text", "hinkt"},
                                                                    {"at", day(pick(span)) + "T08:00:00.000Z"}, {"resolved", true}};
    }
    for (int i = 0; i < 40; ++i)
        colls["equipment"]["e" + std::to_string(i)] = {{"name", "Teil " + std::to_string(i)},
                                                       {"type", i % 4 == 0 ? "sled" : i % 4 == 1 ? "cart" : "lamp"},
                                                       {"status", "ready"}};
    for (int t = 0; t < 5000; ++t) {
        // Spreads the 5000 plans evenly over the span: plan 0 falls on the first day and plan 4999
        // on day 4999 * 1836 / 5000 = 1835.
        const int o = t * span / 5000;
        Doc ids = Doc::array();
        for (int k = 0; k < 12; ++k) ids.push_back("d" + std::to_string(pick(200)));
        // True from day 1817, which is 01.03.2025. About fifty plans are therefore still open and
        // the rest are closed.
        const bool open = o > span - 20;
        colls["trainings"]["t" + std::to_string(t)] = {
            {"status", open ? "geplant" : "durchgeführt"}, {"closed", !open}, {"date", day(o)}, {"time", "09:00"},
            {"timeEnd", "11:00"}, {"dogIds", ids}, {"slots", lineup({ids[0], ids[1]}, {ids[2], ids[3]})},
            {"equipIds", {"e" + std::to_string(pick(40))}}, {"assignedTo", {"u1", "u2"}}, {"teamName", "Team"}};
    }
    // Fills the store directly, one call per collection. The repository is then made anew over the
    // filled store.
    for (auto& [coll, docs] : colls) store->applyRemote(coll, docs, {});
    repo = makeRepo(Role::admin);
    PlanEditor* e = open();
    Ids dogs;
    // Takes every seventh dog from d0 to d105, so the sixteen ids are distinct and exist among the
    // 200.
    for (int i = 0; i < 16; ++i) dogs.push_back("d" + std::to_string(i * 7));
    auto& d = e->draft();
    d.date = "2025-03-12";
    d.start = "09:00";
    d.end = "11:00";
    // Two leaders, two wheel dogs and the twelve between them as pairs, which makes six rows in
    // the middle.
    d.edited = lineup({dogs[0], dogs[1]}, Ids(dogs.begin() + 2, dogs.end() - 2), {dogs[14], dogs[15]});
    d.equip = {"e0", "e2"};
    d.members = {"u1", "u2"};
    // One build before the clock starts, so that work done only the first time does not count. The
    // printed figure is the mean of the five rounds after it.
    e->rebuild();
    QElapsedTimer timer;
    const int rounds = 5;
    timer.start();
    for (int r = 0; r < rounds; ++r) e->rebuild();
    std::cout << "plan editor rebuild, 16 line-up dogs, " << repo->collection("trainings").size() << " plans, "
              << repo->dogs().size() << " dogs, " << repo->collection("equipment").size()
              << " items: " << static_cast<double>(timer.elapsed()) / rounds << " ms per rebuild" << std::endl;
    e->reject();
}

// Covers the way in from other screens: turning named arguments into presets, and opening over a
// caller. Unknown arguments such as "mode" are ignored, and a missing or null "presetWho" leaves
// the choice of members to the editor.
TEST_F(PlanEditorTest, OpenedByNameWithTheCallersArguments) {
    const training::PlanPresets fromCalendar = planPresetsFrom(Doc::parse(
        R"({"presetDate":"2025-03-14","presetKind":"Tour","presetName":"Gruppe Meier","presetWho":["u2"],"mode":"all"})"));
    EXPECT_EQ(fromCalendar.presetWho, std::optional<Ids>(Ids{"u2"}));
    EXPECT_EQ(fromCalendar.presetKind, "Tour");
    EXPECT_FALSE(fromCalendar.editId);
    EXPECT_FALSE(planPresetsFrom(Doc::parse(R"({"presetWho":null})")).presetWho) << "null: the signed-in member";
    EXPECT_EQ(planPresetsFrom(Doc::parse(R"({"editId":"t7"})")).editId, std::optional<std::string>("t7"));

    // A stale in-use mark is cleared on opening by a manager; a hidden caller gets no dialog.
    const std::string item = repo->add("equipment", Doc{{"name", "Schlitten"}, {"type", "sled"}, {"status", "in_use"},
                                                        {"inUse", {{"planId", "gone"}}}});
    QWidget hidden;
    auto none = openPlanEditor(&hidden, repo.get(), fromCalendar);
    QTest::qWait(10);
    EXPECT_FALSE(window.findChild<PlanEditor*>());
    // The mark is still there: with a hidden caller the function stops before it touches any
    // equipment, not merely before the dialog.
    EXPECT_EQ(repo->collection("equipment").at(item)["status"], "in_use");
    auto shown = openPlanEditor(&window, repo.get(), fromCalendar);
    PlanEditor* e = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (e = window.findChild<PlanEditor*>()) && e->isVisible(); }));
    EXPECT_EQ(repo->collection("equipment").at(item)["status"], "ready");
    EXPECT_EQ(e->draft().members, (Ids{"u2"}));
    EXPECT_EQ(e->tourNameField()->text(), QStringLiteral("Gruppe Meier"));
    e->reject();
}

// Two barriers against the same dog. The unit dialog leaves her out when a line-up is taken over,
// and the editor warns about and refuses a unit that already contains her.
TEST_F(PlanEditorTest, DogsThatMayNotRunStayOutOfTourUnits) {
    seed();
    const std::string bo = addDog(R"({"name":"Bo"})");
    const std::string pia = addDog(R"({"name":"Pia","status":"Pause"})");
    const std::string sled2 = repo->add("equipment", Doc{{"name", "Schlitten 2"}, {"type", "sled"}, {"status", "ready"}});
    const std::string paused = repo->add("teams", Doc{{"name", "Mit Pause"}, {"slots", lineup({bo, pia})}});
    PlanEditor* e = valid();
    auto& d = e->draft();
    d.kind = "Tour";
    e->rebuild();

    // Taking over a saved line-up leaves the paused dog out and says so.
    auto* dialog = new TourUnitDialog(*repo, {{"u2", "Bea"}}, {}, {}, std::nullopt, e);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    dialog->takeTeam(paused);
    EXPECT_EQ(dialog->dogs(), (Ids{bo}));
    EXPECT_EQ(dialog->unit()["teamId"], "") << "the line-up as saved is not what the unit runs";
    // The slots are made anew from the dogs that remain, so no gap is left where the paused dog
    // stood.
    EXPECT_EQ(dialog->unit()["slots"], training::slotsFromDogs({bo}));
    EXPECT_EQ(notice(dialog), QStringLiteral("Nicht übernommen (rot oder nicht mehr im Einsatz): Pia"));
    dialog->reject();

    // A unit that already holds her (she was paused after it was made) is warned about and refused.
    d.units = {{{"id", "g1"}, {"type", "own"}, {"guideUid", "u2"}, {"guideName", "Bea"}, {"teamName", "Mit Pause"},
                {"dogIds", {bo, pia}}, {"equipIds", {sled2}}}};
    d.equip.push_back(sled2);
    e->rebuild();
    // The warning stands in the line-up section although the dog runs in a unit and not in the own
    // team.
    auto* warn = e->lineupSection()->findChild<LineupWarnings*>();
    ASSERT_NE(warn, nullptr);
    EXPECT_TRUE(warn->lines().join("\n").contains(QStringLiteral("Pia"))) << warn->lines().join("\n").toStdString();
    const DocMap before = repo->collection("trainings");
    // Becomes null if the editor is deleted, so the check below can tell whether it survived
    // without touching a dead object.
    QPointer<PlanEditor> still = e;
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    EXPECT_EQ(notice(e), QStringLiteral("Nicht einsetzbar (rot oder inaktiv): Pia"));
    EXPECT_EQ(repo->collection("trainings"), before);
    ASSERT_TRUE(still) << "a refusal keeps the editor open";
    e->reject();
}

// Saving an edit must not write the plan back under its old id. Unlike a refusal, which keeps the
// editor open, this closes it and leaves only a toast, as there is nothing left to edit.
TEST_F(PlanEditorTest, APlanDeletedWhileTheEditorIsOpenIsNotBroughtBack) {
    seed();
    PlanEditor* e = valid();
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
    const std::string id = repo->collection("trainings").begin()->first;
    training::PlanPresets edit;
    edit.editId = id;
    e = open(edit);
    e->draft().note = "Später";
    // Asks for a new line-up as well, so the test would notice a save that stores the line-up
    // before it finds the plan missing.
    e->draft().saveAsTeam = true;
    e->draft().newTeamName = "Neu";
    e->rebuild();
    // Another machine deletes it; the sync brings the deletion here.
    repo->removeDoc("trainings", id);
    // Read after the deletion, which may itself be waiting to be sent. Equality later means that
    // the save has queued nothing of its own.
    const auto pendingBefore = repo->pending();
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return !e->isVisible(); }));
    EXPECT_EQ(count("trainings"), 0u);
    EXPECT_EQ(count("teams"), 0u) << "nothing of the save is written";
    EXPECT_EQ(repo->pending(), pendingBefore);
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Der Eintrag wurde inzwischen gelöscht. Nichts gespeichert."));
}

// The unit dialog must offer free items and the unit's own, but not those held by the own team or
// another unit. Without the unit's own items, opening and confirming it would lose its sled.
TEST_F(PlanEditorTest, EditingAUnitOffersItsOwnItemsAgain) {
    seed();
    const std::string bo = addDog(R"({"name":"Bo"})");
    const std::string sled2 = repo->add("equipment", Doc{{"name", "Schlitten 2"}, {"type", "sled"}, {"status", "ready"}});
    const std::string sled3 = repo->add("equipment", Doc{{"name", "Schlitten 3"}, {"type", "sled"}, {"status", "ready"}});
    const std::string free = repo->add("equipment", Doc{{"name", "Wagen"}, {"type", "cart"}, {"status", "ready"}});
    PlanEditor* e = valid();
    auto& d = e->draft();
    d.kind = "Tour";
    d.units = {{{"id", "g1"}, {"type", "own"}, {"guideUid", "u2"}, {"guideName", "Bea"}, {"teamName", "Zwei"},
                {"dogIds", {bo}}, {"equipIds", {sled2}}},
               {{"id", "g2"}, {"type", "own"}, {"guideUid", "u3"}, {"guideName", "Cem"}, {"teamName", "Drei"},
                {"dogIds", Doc::array()}, {"equipIds", {sled3}}}};
    d.equip = {sled, sled2, sled3};
    e->rebuild();
    auto cards = e->peopleSection()->findChildren<QFrame*>(QStringLiteral("unitEntry"));
    ASSERT_EQ(cards.size(), 2);
    // A click without a point lands in the middle of a widget; this one goes near the upper left
    // corner of the card. The card is a plain frame that opens the dialog when clicked.
    QTest::mouseClick(cards[0], Qt::LeftButton, {}, QPoint(20, 10));
    TourUnitDialog* dialog = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (dialog = e->findChild<TourUnitDialog*>()) && dialog->isVisible(); }));
    const auto offered = dialog->chipIds();
    EXPECT_NE(std::find(offered.begin(), offered.end(), sled2), offered.end()) << "the unit's own sled";
    EXPECT_NE(std::find(offered.begin(), offered.end(), free), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), sled), offered.end()) << "the own team's sled";
    EXPECT_EQ(std::find(offered.begin(), offered.end(), sled3), offered.end()) << "another unit's sled";
    dialog->setSled(free);
    dialog->confirmButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return e->draft().units[0]["equipIds"] == Doc::array({free}); }));
    // From sled, sled2 and sled3 the unit's former sled2 is taken out, then the cart is appended.
    // The order of the untouched items stays.
    EXPECT_EQ(e->draft().equip, (Ids{sled, sled3, free})) << "the unit's old items leave, its new ones join";
}

// A new kennel's first plan meets the vehicle check: the refusal leads to the
// equipment dialog over the editor, and the editor keeps what was typed.
TEST_F(PlanEditorTest, AMissingVehicleIsAddedFromTheRefusalWithoutLosingThePlan) {
    // Adds only the dog and leaves out seed(), because there must be no vehicle for the first save
    // to find.
    alf = addDog(R"({"name":"Alf"})");
    PlanEditor* e = open();
    e->draft().date = "2025-03-12";
    e->draft().edited = lineup({alf});
    e->rebuild();
    // Typed key by key into the real fields after the last rebuild by the test. What is checked
    // later is that these texts outlive the rebuild that follows the choice of the new vehicle.
    QTest::keyClicks(e->startField(), "08:00");
    QTest::keyClicks(e->endField(), "10:00");
    QTest::keyClicks(e->kmField(), "12,5");
    QTest::keyClicks(e->noteField(), "ruhig anfangen");
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);

    ZelvDialog* refusal = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        // The same search as in notice(), but the dialog is left open, since its button is needed
        // next.
        for (auto* d : e->findChildren<ZelvDialog*>())
            if (d->isVisible()) refusal = d;
        return refusal != nullptr;
    }));
    QStringList said;
    for (auto* l : refusal->findChildren<QLabel*>()) said << l->text();
    EXPECT_TRUE(said.contains(
        QStringLiteral("Bitte Schlitten, ATV oder Trainingswagen wählen: eigenes Team. Fehlt einer, zuerst unter „Equipment“ anlegen.")));
    auto* add = refusal->findChild<QPushButton*>(QStringLiteral("newVehicle"));
    ASSERT_TRUE(add) << "the refusal offers the way to a vehicle";
    EXPECT_EQ(add->text(), QStringLiteral("Neues Equipment"));
    tests::saveScreenshot(refusal, QStringLiteral("plan_editor_vehicle_refusal"));
    QTest::mouseClick(add, Qt::LeftButton);

    EqItemDialog* item = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        for (auto* d : e->findChildren<EqItemDialog*>())
            if (d->isVisible()) item = d;
        return item != nullptr;
    }));
    EXPECT_TRUE(e->isVisible()) << "the editor stays open under the equipment dialog";
    // The equipment dialog opens with the sled already set as type, so a name is enough to save an
    // item that passes the vehicle check.
    EXPECT_EQ(item->typeBox()->currentData().toString(), QStringLiteral("sled"));
    item->field("name")->setText(QStringLiteral("Schlitten 1"));
    QTest::mouseClick(item->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return e->draft().equip.size() == 1; }));

    ASSERT_EQ(count("equipment"), 1u);
    const std::string sledId = repo->collection("equipment").begin()->first;
    EXPECT_EQ(e->draft().equip, Ids{sledId}) << "the new vehicle is chosen";
    // Fetched only now: the new item has a chip only in the section built after it was added.
    QPushButton* sledChip = chip(chips(e, "equipChip"), sledId);
    ASSERT_TRUE(sledChip);
    EXPECT_TRUE(sledChip->isChecked());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->startField()->text(), QStringLiteral("08:00"));
    EXPECT_EQ(e->endField()->text(), QStringLiteral("10:00"));
    EXPECT_EQ(e->kmField()->text(), QStringLiteral("12,5"));
    EXPECT_EQ(e->noteField()->toPlainText(), QStringLiteral("ruhig anfangen"));
    // Reads the dogs out of the working line-up and not out of the draft, so it covers what a save
    // would use.
    EXPECT_EQ(training::gangDogIds(training::gangRowsFromSlots(object(e->working(), "slots"))), Ids{alf});
    shoot(e, "plan_editor_add_vehicle");

    // The second click on the same editor goes through, which shows that the refusal left it ready
    // for another attempt.
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return count("trainings") == 1; }));
    const Doc& plan = only("trainings");
    EXPECT_EQ(plan["equipIds"], Doc::array({sledId}));
    EXPECT_EQ(plan["time"], "08:00");
    EXPECT_EQ(plan["note"], "ruhig anfangen");
    EXPECT_EQ(plan["plannedKm"], 12.5);
}

// The refusal itself is the same for a guide, but the button to add equipment is missing. The plan
// has no times, and the save still gets as far as the vehicle check.
TEST_F(PlanEditorTest, AVehicleRefusalOffersNoEquipmentDialogToWhoCannotAddOne) {
    repo = makeRepo(Role::guide);
    alf = addDog(R"({"name":"Alf"})");
    PlanEditor* e = open();
    e->draft().edited = lineup({alf});
    e->rebuild();
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ZelvDialog* refusal = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] {
        for (auto* d : e->findChildren<ZelvDialog*>())
            if (d->isVisible()) refusal = d;
        return refusal != nullptr;
    }));
    EXPECT_FALSE(refusal->findChild<QPushButton*>(QStringLiteral("newVehicle")));
    refusal->accept();
    e->reject();
}

// Typing a time hides the whole-day hint; the fields below must not move
// under the pointer while that happens.
TEST_F(PlanEditorTest, TypingATimeMovesNoFieldBelow) {
    PlanEditor* e = open();
    // Measured within the scrolled content and not in the window, so scrolling does not pass for a
    // moved field.
    const auto top = [e](QWidget* w) { return w->mapTo(e->content(), QPoint(0, 0)).y(); };
    // Layout passes may take a few turns on a busy machine: wait until the fields stand still.
    const auto still = [&] {
        // Starts with a value no laid-out field is expected to have, so at least two measurements
        // are made. It returns once two in a row agree and gives up after 50 rounds, about half a
        // second.
        int last = -1;
        for (int i = 0; i < 50; ++i) {
            // Delivers waiting layout requests at once; otherwise the position could be read
            // before the change had any effect on it.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QTest::qWait(10);
            const int now = top(e->noteField());
            if (now == last) return;
            last = now;
        }
    };
    still();
    QLabel* hint = e->findChild<QLabel*>(QStringLiteral("noTimeHint"));
    ASSERT_TRUE(hint);
    ASSERT_TRUE(hint->isVisible());
    const int km = top(e->kmField()), note = top(e->noteField());
    e->startField()->setFocus();
    QTest::keyClick(e->startField(), Qt::Key_9);
    still();
    EXPECT_FALSE(hint->isVisible());
    // The hint is hidden by now, yet the fields are where they were: its room has to stay reserved
    // while it is not shown.
    EXPECT_EQ(top(e->kmField()), km);
    EXPECT_EQ(top(e->noteField()), note);
    QTest::keyClick(e->startField(), Qt::Key_Backspace);
    QTest::qWait(30);
    EXPECT_TRUE(hint->isVisible()) << "both times blank again";
    EXPECT_EQ(top(e->kmField()), km);
    e->reject();
}

// The day chip at the right end keeps a gap before the dialog's scroll bar.
TEST_F(PlanEditorTest, TheDayChipKeepsClearOfTheScrollBar) {
    // Measures the right edge of the chip in the content's own coordinates. At a content width of
    // 500 it may reach 492 at most.
    seed();
    PlanEditor* e = open();
    QTest::qWait(30);
    QWidget* c = e->content();
    const int chipRight = e->dayButton()->mapTo(c, QPoint(e->dayButton()->width(), 0)).x();
    EXPECT_LE(chipRight, c->width() - 8);
    e->close();
}
