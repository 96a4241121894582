/*
 * Drives the health pages, cards and dialogs as a user would, by clicks and typed text, and then
 * checks both the widgets and the documents written. The fixture gives each test a repository over
 * a local store in a temporary directory, a clock fixed at noon on 20 March 2025 and a window to
 * hold the widgets. The dates in the test data are chosen relative to that day. Dialogs and
 * rebuilds run on later turns of the event loop, so their results are waited for, while plain
 * repository writes are checked directly.
 */
#include "screens/health/care_cards.h"
#include "screens/health/care_entry.h"
#include "screens/health/health_section.h"
#include "screens/health/med_card.h"
#include "screens/health/status_dialogs.h"

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Waits for a modal dialog with this object name. The name is checked again after the wait because
// found may hold a different dialog when the time runs out; the result is then null, and callers
// must assert on it.
QDialog* modalNamed(const char* name) {
    QDialog* found = nullptr;
    tests::waitUntil([&] {
        found = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return found && found->objectName() == QString::fromLatin1(name);
    });
    return found && found->objectName() == QString::fromLatin1(name) ? found : nullptr;
}

// Uses isVisibleTo(), which asks whether a label would show if root did. That works for sections
// that are never shown, and it leaves out labels that are hidden themselves or inside a hidden
// parent.
QStringList labelTexts(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    return out;
}

bool hasText(QWidget* root, const QString& text) { return labelTexts(root).contains(text); }

// Shown and not cut: the whole widget, at its full height, lies inside the
// visible part of the dialog's scrolling content.
bool wholeInView(QWidget* w) {
    // A label squeezed below its preferred height counts as cut, even if its rectangle lies inside
    // the view.
    if (!w || !w->isVisible() || w->height() < w->sizeHint().height()) return false;
    auto* dialog = qobject_cast<ZelvDialog*>(w->window());
    auto* scroll = dialog ? dialog->findChild<QScrollArea*>() : nullptr;
    if (!scroll) return false;
    QWidget* view = scroll->viewport();
    // The position is translated into the viewport's coordinates, so scrolling is taken into
    // account. A widget scrolled half out of view has a rectangle that sticks out and fails the
    // check.
    const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
    return view->rect().contains(r);
}

// The time picker open over `page`'s window, once it shows; null when none comes.
QDialog* shownTimePicker(QWidget* page) {
    QPointer<QDialog> picker;
    tests::waitUntil([&] {
        // Searches by name below the page's window instead of asking for the active modal widget,
        // and accepts only a picker that is already visible.
        for (auto* d : page->window()->findChildren<QDialog*>(QStringLiteral("timePicker")))
            if (d->isVisible()) picker = d;
        return picker != nullptr;
    });
    return picker;
}

// Blank reasons typed into `ask` and confirmed with `button` keep it open with
// "Pflichtfeld" in the label `error`, whole in view, and write nothing (`unchanged`).
void expectBlankReasonsRefused(QDialog* ask, const char* button, const char* error, const std::function<bool()>& unchanged) {
    // The dialogs passed in may delete themselves on closing. The guarded pointer lets the check
    // below fail properly instead of reading a dead object.
    QPointer<QDialog> asked = ask;
    // The second text has characters but nothing left after trimming, so a mere test for an empty
    // string would let it through.
    for (const char* blank : {"", " \n "}) {
        SCOPED_TRACE(blank);
        ask->findChild<QPlainTextEdit*>()->setPlainText(QString::fromUtf8(blank));
        QTest::mouseClick(ask->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        // Gives a dialog that closes wrongly the time to do so before its visibility is checked.
        QTest::qWait(20);
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // look at HasFatalFailure() before they go on using the dialog.
        ASSERT_TRUE(asked && asked->isVisible());
        auto* message = ask->findChild<QLabel*>(QString::fromLatin1(error));
        ASSERT_TRUE(message);
        // Making room and scrolling can take further turns of the event loop, so the position is
        // polled instead of read once.
        EXPECT_TRUE(tests::waitUntil([&] { return wholeInView(message); }));
        EXPECT_EQ(message->text(), QStringLiteral("Pflichtfeld"));
        EXPECT_TRUE(unchanged());
    }
}

// Lists object names rather than captions, in the order the buttons are found, and skips hidden
// ones.
QStringList buttonNames(QWidget* root) {
    QStringList out;
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->isVisibleTo(root)) out << b->objectName();
    return out;
}

// The order of the members matters. They are destroyed from the bottom up: the window with its
// child pages first, then the repository, then the store the repository works on.
struct HealthScreens : ::testing::Test {
    QString dir = tests::tempDir(QStringLiteral("health_screens"));
    std::unique_ptr<LocalStore> store = LocalStore::open("k1", "u1", dir);
    std::unique_ptr<DogRepository> repo;
    QWidget window;

    HealthScreens() {
        AppSettings::instance().resetForTests();
        // All ages and due dates in the tests count from this day, for example an injury of 12
        // March is 8 days old.
        pinNow(QDateTime(QDate(2025, 3, 20), QTime(12, 0)));
        use(Role::kennelmanager);
        window.resize(480, 900);
        window.show();
        // Replaces the lookup of members for the care entry page with two fixed people. It is a
        // static setting shared by all pages, so the destructor has to clear it again, as it does
        // with the pinned clock.
        CareEntryScreen::setMembersLookupForTests([]() -> QCoro::Task<MemberNames> {
            co_return MemberNames{{"u1", "Anna"}, {"u2", "Bert"}};
        });
    }
    ~HealthScreens() override {
        CareEntryScreen::setMembersLookupForTests({});
        pinNow(std::nullopt);
    }

    // A repository over the same store for the given role.
    void use(Role role, std::string uid = "u1", std::string perms = {}) {
        // The name follows the user id: "u1" is Anna, any other id is Bert. A non-empty perms
        // becomes the single permission of the membership.
        Membership m;
        m.role = role;
        m.active = true;
        m.name = uid == "u1" ? "Anna" : "Bert";
        if (!perms.empty()) m.perms = {perms};
        // Replaces the repository while the store stays, so entries made under one role can be
        // read under the next. Widgets made earlier belong to the old repository; tests build new
        // ones after switching.
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, uid, "anna@example.org");
        repo->start();
        [[maybe_unused]] auto stopped = repo->stop();
    }
    // Saves without an id, which creates a new dog and returns the id it was given.
    std::string dog(const std::string& json) { return repo->save(std::nullopt, j(json)); }
    // Returns copies, so the result can be indexed and stays valid when the collection changes.
    std::vector<std::pair<std::string, Doc>> docs(const char* coll) {
        return {repo->collection(coll).begin(), repo->collection(coll).end()};
    }
};

}  // namespace

TEST_F(HealthScreens, CareEntryChecksWritesAndTask) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    const auto max = dog(R"({"name":"Max","gender":"Rüde"})");
    const auto ida = dog(R"({"name":"Ida","gender":"Hündin"})");
    const auto ole = dog(R"({"name":"Ole","gender":"Rüde"})");
    const auto gone = dog(R"({"name":"Zeus","gender":"Rüde","status":"Verstorben"})");
    // The pen names one living dog, one dead dog and one id that belongs to no dog, to show which
    // of them the page takes over.
    repo->add("pens", j(R"({"name":"Hütte","dogIds":[")" + ida + R"(",")" + gone + R"(","nobody"]})"));

    auto* page = new CareEntryScreen(*repo, {}, std::nullopt, &window);
    page->resize(480, 900);
    page->show();
    // The members come from a coroutine, so the page may not have them right after it is shown.
    ASSERT_TRUE(tests::waitUntil([&] { return page->members().size() == 2; }));
    EXPECT_EQ(page->headerText().toStdString(), "Hunde · 0 ausgewählt");
    EXPECT_EQ(page->offered().size(), 4u);  // the dead dog is not offered
    // Saving with no dog selected is refused with a message.
    EXPECT_FALSE(page->save());
    EXPECT_EQ(page->lastMessage().toStdString(), "Bitte mindestens einen Hund auswählen.");

    // The pen adds only the dogs the page offers.
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("chipPen_") + QString::fromStdString(repo->collection("pens").begin()->first)), Qt::LeftButton);
    // Of the three ids in the pen only Ida is selected; the dead dog and the unknown id are
    // dropped.
    EXPECT_EQ(page->form().sel, std::vector<std::string>{ida});

    // Adds a male dog to the selection, so a heat entry has to be refused for the whole group, and
    // no entry is written even for Ida.
    page->toggleDog(max, true);
    page->setType("Läufigkeit");
    EXPECT_FALSE(page->save());
    EXPECT_EQ(page->lastMessage().toStdString(), "Läufigkeit gibt es nur bei Hündinnen.");
    EXPECT_TRUE(repo->collection("care").empty());

    page->selectAll();
    // Fee is already selected by selectAll(). Selecting her again must not count her twice, as the
    // header with 4 dogs confirms.
    page->toggleDog(fee, true);
    page->setType("Impfung");
    EXPECT_TRUE(page->assigneeBox()->isVisibleTo(page));
    // Creating a task is offered only once somebody is assigned who could receive it.
    EXPECT_FALSE(page->taskSwitch()->isVisibleTo(page));
    page->setAssignee("u2");
    EXPECT_TRUE(page->taskSwitch()->isVisibleTo(page));
    EXPECT_EQ(page->headerText().toStdString(), "Hunde · 4 ausgewählt");
    tests::saveScreenshot(page, QStringLiteral("care_entry"));
    EXPECT_TRUE(page->save());
    // One entry is written for each of the four dogs, but a single task covers them all.
    ASSERT_EQ(repo->collection("care").size(), 4u);
    const auto tasks = docs("tasks");
    ASSERT_EQ(tasks.size(), 1u);
    const Doc& task = tasks[0].second;
    EXPECT_EQ(task["title"], "Impfung: 4 Hunde");
    EXPECT_EQ(task["assigneeName"], "Bert");
    EXPECT_EQ(task["careIds"].size(), 4u);
    // A task for several dogs refers to the care entries and names no single dog.
    EXPECT_FALSE(task.contains("dogId"));
    // The ids in the task must lead to stored entries; at() throws if one does not.
    for (const auto& id : task["careIds"]) EXPECT_EQ(repo->collection("care").at(id.get<std::string>())["assignee"], "u2");
}

TEST_F(HealthScreens, VetVisitClearsFlagOnlyUpToTodayAndLateEntries) {
    // Carries the reason of an earlier reset, to prove below that it does not end up in the new
    // audit entry.
    const auto a = dog(R"({"name":"Arko","needsVet":true,"needsVetResetReason":"alt"})");
    const auto b = dog(R"({"name":"Bela","needsVet":true})");
    CareEntryScreen today(*repo, {a}, std::nullopt);
    ASSERT_TRUE(today.save());
    // The default is true, so a missing field would fail the check; the flag has to be stored as
    // false.
    EXPECT_FALSE(boolean(repo->dogs().at(a), "needsVet", true));
    EXPECT_EQ(repo->dogs().at(a)["needsVetResetBy"], "u1");
    CareEntryScreen tomorrow(*repo, {b}, std::nullopt);
    // One day after the pinned date. A visit that has not happened yet must leave the flag set.
    tomorrow.setDate("2025-03-21");
    ASSERT_TRUE(tomorrow.save());
    EXPECT_TRUE(boolean(repo->dogs().at(b), "needsVet"));
    // The flag-off audit carries no earlier reason.
    bool found = false;
    for (const auto& [id, h] : repo->collection("haudit"))
        if (h["kind"] == "vet_flag_off") {
            found = true;
            // The flag was cleared by the visit, not by a typed reason, so the audit reason is
            // empty and not "alt".
            EXPECT_EQ(h["reason"], "");
        }
    EXPECT_TRUE(found);

    const auto dead = dog(R"({"name":"Rex","death":"2025-01-10","needsVet":true})");
    // The third argument presets the date, here the day of death, which makes this a late entry
    // for a dead dog.
    CareEntryScreen late(*repo, {dead}, std::string("2025-01-10"));
    EXPECT_EQ(late.form().date, "2025-01-10");
    late.setRecurrence("daily");
    EXPECT_FALSE(late.save());
    // A repeating entry without an end would run on past the death, so saving is refused until an
    // end date up to that day is given.
    EXPECT_EQ(late.lastMessage().toStdString(), "Bei Wiederholung ist ein Enddatum bis zum Sterbedatum nötig.");
    late.setEndDate("2025-01-10");
    ASSERT_TRUE(late.save());
    bool lateDoc = false;
    for (const auto& [id, c] : repo->collection("care"))
        if (c["dogId"] == dead) {
            lateDoc = true;
            EXPECT_EQ(c["nachtrag"], true);
            EXPECT_EQ(c["endDate"], "2025-01-10");
        }
    EXPECT_TRUE(lateDoc);
    // Unlike the visit of a living dog, the late entry leaves the flag as it was.
    EXPECT_TRUE(boolean(repo->dogs().at(dead), "needsVet"));
}

TEST_F(HealthScreens, ActionButtonsByRole) {
    const auto id = dog(R"({"name":"Fee","gender":"Hündin"})");
    // Each case names the buttons in the order the section creates them, so the comparison covers
    // the order too.
    struct Case { Role role; bool needsVet; QStringList expected; };
    const Case cases[] = {
        {Role::other, false, {}},
        {Role::guide, false, {"vetFlagButton", "observeButton"}},
        {Role::guide, true, {"observeButton"}},
        {Role::vet, true, {"vetResetButton", "observeButton", "careEntryButton"}},
        {Role::admin, false, {"vetFlagButton", "observeButton", "careEntryButton", "manualStatusButton"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role) + (c.needsVet ? " needsVet" : ""));
        use(c.role);
        Doc p = Doc::object();
        // Writes the flag in both directions, because the same dog is used for all cases and would
        // otherwise keep the value of the case before.
        p["needsVet"] = c.needsVet;
        repo->patch("dogs", id, p, false);
        HealthSection section(*repo, id, QStringLiteral("health"));
        QStringList names;
        // For a role without actions the container itself does not exist; the list of names then
        // stays empty, as the first case expects.
        if (auto* box = section.findChild<QWidget*>(QStringLiteral("healthActions")))
            for (auto* b : box->findChildren<QPushButton*>()) names << b->objectName();
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(HealthScreens, ManualStatusReasonReleaseAndReset) {
    const auto id = dog(R"({"name":"Fee","gender":"Hündin"})");
    // An injury from the day before turns the automatic light red. Releasing the dog by hand then
    // goes against a warning, which the rest of the test depends on.
    repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Verletzung","date":"2025-03-19","note":"Pfote","recurrence":"none"})"));
    ASSERT_EQ(repo->ampelFor(id).autoLevel, health::Ampel::red);

    auto* dlg = new ManualStatusDialog(*repo, id, &window);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->open();
    dlg->setLevel(0);
    // Four of the characters typed are not enough: trimmed, "ok" has two, below the minimum of
    // three.
    dlg->reasonField()->setPlainText("  ok ");
    QTest::mouseClick(dlg->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->errorText().toStdString(), "Bitte eine Begründung eingeben (mindestens 3 Zeichen).");
    EXPECT_TRUE(repo->collection("opStatus").empty());
    // There is no manual status yet, so there is nothing to reset and the button is not created.
    EXPECT_EQ(dlg->resetButton(), nullptr);

    dlg->reasonField()->setPlainText("geprüft");
    QTest::mouseClick(dlg->saveButton(), Qt::LeftButton);
    // A release against a warning needs a second confirmation; the status is written only after
    // "yes".
    auto* confirm = modalNamed("brConfirm");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(labelTexts(confirm).join(" ").contains("Freigabe trotz bestehender Warnung"));
    QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("opStatus").size() == 1; }));
    const Doc saved = repo->collection("opStatus").begin()->second;
    EXPECT_EQ(saved["level"], 0);
    EXPECT_EQ(saved["note"], "geprüft");
    // The entry records the health level at the time of the decision, 2 for red, next to the
    // chosen level 0, together with the warnings that were overridden.
    EXPECT_EQ(saved["healthLevel"], 2);
    ASSERT_FALSE(saved["warnings"].empty());
    EXPECT_EQ(saved["warnings"][0]["lvl"], 2);

    // A new dialog is needed to see the reset button, now that a manual status exists.
    QPointer<ManualStatusDialog> again = new ManualStatusDialog(*repo, id, &window);
    again->setAttribute(Qt::WA_DeleteOnClose);
    again->open();
    ASSERT_NE(again->resetButton(), nullptr);
    QTest::mouseClick(again->resetButton(), Qt::LeftButton);
    confirm = modalNamed("brConfirm");
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    // Resetting adds a second document instead of deleting the first, so the history keeps the
    // release.
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("opStatus").size() == 2; }));
    bool reset = false;
    // The reset is recognised by its null level. The collection is searched because its order does
    // not follow the time of writing.
    for (const auto& [sid, s] : repo->collection("opStatus"))
        if (s["level"].is_null()) {
            reset = true;
            EXPECT_EQ(s["note"], "auf automatisch zurückgesetzt");
        }
    EXPECT_TRUE(reset);
}

TEST_F(HealthScreens, CareCardsOpenDaysAndLiftOnAnyRestriction) {
    const auto id = dog(R"({"name":"Fee"})");
    // The two dates lie on both sides of the limit: 12 March is 8 days back and gets the open-days
    // note, 13 March is 7 days back and does not.
    const Doc eight = j(R"({"dogId":")" + id + R"(","type":"Verletzung","date":"2025-03-12"})");
    const Doc seven = j(R"({"dogId":")" + id + R"(","type":"Verletzung","date":"2025-03-13"})");
    // The card has no parent here, so the test owns it and must delete it.
    std::unique_ptr<QFrame> c8(careCard(*repo, "c8", eight, {}));
    std::unique_ptr<QFrame> c7(careCard(*repo, "c7", seven, {}));
    EXPECT_TRUE(c8->findChild<QLabel*>(QStringLiteral("cardDetail"))->text().contains("⏳ seit 8 Tagen offen"));
    EXPECT_FALSE(c7->findChild<QLabel*>(QStringLiteral("cardDetail"))->text().contains("⏳"));
    EXPECT_TRUE(buttonNames(c8.get()).contains("resolveButton"));

    // A feeding entry saved with a restriction still turns the light red, so it can be lifted.
    const auto careId = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Fütterung","date":"2025-03-19","restriction":true})"));
    ASSERT_EQ(repo->ampelFor(id).level, health::Ampel::red);
    // This card is put into the fixture's window, which then owns it; the reason dialog opens from
    // a widget that is on screen.
    auto* card = careCard(*repo, careId, repo->collection("care").at(careId), {});
    card->setParent(&window);
    card->show();
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("liftButton")), Qt::LeftButton);
    auto* ask = modalNamed("reasonDialog");
    ASSERT_TRUE(ask);
    // The blanks around the reason are there to show that it is stored trimmed.
    ask->findChild<QPlainTextEdit*>()->setPlainText(" Tierarzt ok ");
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("careEvents").size() == 1; }));
    const Doc ev = repo->collection("careEvents").begin()->second;
    EXPECT_EQ(ev["kind"], "lifted");
    EXPECT_EQ(ev["reason"], "Tierarzt ok");
    EXPECT_NE(repo->ampelFor(id).level, health::Ampel::red);

    // The guide gets the same injury card as the manager above, but without a single button.
    use(Role::guide);
    std::unique_ptr<QFrame> guideCard(careCard(*repo, "c8", eight, {}));
    EXPECT_TRUE(buttonNames(guideCard.get()).isEmpty());
}

// The reason for lifting a restriction is mandatory: "Speichern" with none
// keeps the dialog open, says so in full view and writes nothing.
TEST_F(HealthScreens, LiftingWithoutAReasonSaysTheFieldIsRequired) {
    const auto id = dog(R"({"name":"Fee"})");
    const auto careId = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Tierarzt","date":"2025-03-19","restriction":true})"));
    auto* card = careCard(*repo, careId, repo->collection("care").at(careId), {});
    card->setParent(&window);
    card->show();
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("liftButton")), Qt::LeftButton);
    // Guarded, because the dialog is used again after several clicks that could have closed it.
    QPointer<QDialog> ask = modalNamed("reasonDialog");
    ASSERT_TRUE(ask);
    expectBlankReasonsRefused(ask, "saveButton", "reasonError", [&] { return repo->collection("careEvents").empty(); });
    if (HasFatalFailure()) return;
    tests::saveScreenshot(ask, QStringLiteral("health_lift_reason_required"));
    // The refused attempts must not block the dialog: the same one accepts a proper reason
    // afterwards, and exactly one event is written.
    ask->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("geheilt"));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return repo->collection("careEvents").size() == 1; }));
    EXPECT_EQ(repo->collection("careEvents").begin()->second["reason"], "geheilt");
}

// The entry page offers the restriction box for every type: a medication and
// a heat entry saved with it turn the light red, and where they are shown
// (the medication card, the heat block) the restriction can be lifted.
TEST_F(HealthScreens, RestrictionOnAMedicationOrHeatEntryCanBeLifted) {
    const auto id = dog(R"({"name":"Fee","gender":"Hündin"})");
    const auto med = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Medikament","medCategory":"Schmerzmittel","date":"2025-03-18","restriction":true})"));
    const auto heat = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Läufigkeit","date":"2025-03-15","restriction":true})"));
    ASSERT_EQ(repo->ampelFor(id).level, health::Ampel::red);
    // Clicks the first lift button it finds, so the test first makes sure there is exactly one
    // within the widget.
    auto lift = [&](QWidget* within, const char* reason) {
        auto* b = within->findChild<QPushButton*>(QStringLiteral("liftButton"));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        auto* ask = modalNamed("reasonDialog");
        ASSERT_TRUE(ask);
        ask->findChild<QPlainTextEdit*>()->setPlainText(QString::fromUtf8(reason));
        QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    };
    // Compares the care id as well as the kind, because the two restrictions are lifted one after
    // the other and must not be mixed up.
    auto liftedFor = [&](const std::string& careId) {
        for (const auto& [eid, e] : repo->collection("careEvents"))
            if (textOf(e, "careId") == careId && textOf(e, "kind") == "lifted") return true;
        return false;
    };

    auto* meds = new HealthSection(*repo, id, QStringLiteral("meds"), &window);
    meds->resize(480, 900);
    meds->show();
    // Exactly one button: the medication is listed in this mode, the restricted heat entry is not.
    ASSERT_EQ(meds->findChildren<QPushButton*>(QStringLiteral("liftButton")).size(), 1);
    EXPECT_TRUE(meds->findChild<QLabel*>(QStringLiteral("restrictionLine")));
    lift(meds, "Schmerzen weg");
    ASSERT_TRUE(tests::waitUntil([&] { return liftedFor(med); }));
    EXPECT_EQ(repo->ampelFor(id).level, health::Ampel::red);  // the heat entry still holds

    auto* section = new HealthSection(*repo, id, QStringLiteral("health"), &window);
    section->resize(480, 900);
    section->show();
    // Here it is the other way round. The health mode leaves out medications, so the one button
    // belongs to the heat entry.
    ASSERT_EQ(section->findChildren<QPushButton*>(QStringLiteral("liftButton")).size(), 1);
    tests::saveScreenshot(section, QStringLiteral("health_heat_restriction"));
    // Two characters are enough as a reason here, while the manual status asks for at least three.
    lift(section, "ok");
    ASSERT_TRUE(tests::waitUntil([&] { return liftedFor(heat); }));
    EXPECT_NE(repo->ampelFor(id).level, health::Ampel::red);
    // The old content, button and all, goes on a later turn than the new one arrives.
    ASSERT_TRUE(tests::waitUntil([&] { return section->findChild<QLabel*>(QStringLiteral("liftedLine")) != nullptr; }));
    EXPECT_TRUE(tests::waitUntil([&] { return section->findChildren<QPushButton*>(QStringLiteral("liftButton")).isEmpty(); }));

    // A field role sees the restriction but no button.
    delete meds;
    // Both sections go before the role is switched, because use() replaces the repository they
    // work on.
    delete section;
    use(Role::guide);
    const auto med2 = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Medikament","medCategory":"Schmerzmittel","date":"2025-03-19","restriction":true})"));
    // An empty log is enough, since the restriction line comes from the care entry and the events.
    std::unique_ptr<QFrame> card(medCard(*repo, med2, repo->collection("care").at(med2), {}));
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("restrictionLine")));
    EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("liftButton")));
}

TEST_F(HealthScreens, MedCardGivesTakeBackAndOverdue) {
    const auto id = dog(R"({"name":"Fee"})");
    const auto careId = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Medikament","medCategory":"Antibiotika","medName":"Antibiotika","date":"2025-03-20","recurrence":"daily"})"));
    // Builds the card from the current log, with the id of each give placed in the document as
    // "_id", the same way the section does it. It is called anew after every change, since a card
    // made directly does not refresh itself.
    auto cardFor = [&]() {
        std::vector<Doc> log;
        for (const auto& [gid, g] : repo->forDog("medLog", id)) {
            Doc c = g;
            c["_id"] = gid;
            log.push_back(c);
        }
        auto* card = medCard(*repo, careId, repo->collection("care").at(careId), log);
        card->setParent(&window);
        return std::unique_ptr<QFrame>(card);
    };
    use(Role::guide, "u2");
    auto card = cardFor();
    auto* give = card->findChild<QPushButton*>(QStringLiteral("giveButton"));
    ASSERT_TRUE(give);
    EXPECT_EQ(give->text().toStdString(), "✓ Gegeben");
    QTest::mouseClick(give, Qt::LeftButton);
    // The give is written within the click, without a dialog, so no wait is needed.
    ASSERT_EQ(repo->collection("medLog").size(), 1u);
    const std::string giveId = repo->collection("medLog").begin()->first;

    use(Role::admin);
    // Takes the give back under a manager's role; the guide's card is then built again to see what
    // is left to do.
    ASSERT_TRUE(repo->correctMedGive("Anna", giveId, "falscher Hund", "u1"));
    use(Role::guide, "u2");
    card = cardFor();
    // After a give was taken back the guide cannot simply confirm again: the button is gone, and a
    // hint and the reason take its place. A vet still gets the button, as checked below.
    EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("giveButton")));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("giveHint"))->text().toStdString(),
              "Gabe wurde zurückgenommen – erneut bestätigen nur durch Kennelmanager.");
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("voidedLine"))->text().contains("Grund: falscher Hund"));
    use(Role::vet);
    card = cardFor();
    EXPECT_TRUE(card->findChild<QPushButton*>(QStringLiteral("giveButton")));

    // Seven days overdue: the count and the first five days.
    const auto old = repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Medikament","medCategory":"Cortison","date":"2025-03-13","recurrence":"daily","endDate":"2025-03-19","critical":true})"));
    // Daily from 13 to 19 March makes 7 days, all before the pinned 20 March and none of them
    // given. The title counts all 7, while rows and buttons stop at 5.
    std::unique_ptr<QFrame> overdue(medCard(*repo, old, repo->collection("care").at(old), {}));
    EXPECT_EQ(overdue->findChild<QLabel*>(QStringLiteral("overdueTitle"))->text().toStdString(), "⚠️ 7 Gabe(n) überfällig");
    EXPECT_EQ(overdue->findChildren<QLabel*>(QStringLiteral("overdueDay")).size(), 5);
    EXPECT_EQ(overdue->findChildren<QPushButton*>(QStringLiteral("lateButton")).size(), 5);
    // The oldest missed day comes first.
    EXPECT_EQ(overdue->findChild<QLabel*>(QStringLiteral("overdueDay"))->text().toStdString(), "13.03.2025");
}

TEST_F(HealthScreens, SectionModesAndScreenshot) {
    const auto id = dog(R"({"name":"Fee","gender":"Hündin","birth":"2020-01-01"})");
    repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Läufigkeit","date":"2024-11-10","heatEnd":"2024-11-30","heatEndKind":"confirmed","recurrence":"none"})"));
    repo->add("care", j(R"({"dogId":")" + id + R"(","type":"Verletzung","date":"2025-03-10","note":"Schnitt an der Pfote","byName":"Anna","recurrence":"none"})"));
    repo->add("observations", j(R"({"dogId":")" + id + R"(","text":"frisst schlecht","severity":"problem","resolved":false,"reportedByName":"Bert"})"));
    // A manual status with an integer level, so the history below must show a coloured dot and not
    // the reset icon.
    Doc status = j(R"({"dogId":")" + id + R"(","level":5,"note":"Rennen","warnings":[],"healthLevel":0,"by":"u1"})");
    repo->add("opStatus", status, false);

    HealthSection banner(*repo, id, QStringLiteral("banner"));
    // The open injury and observation are reasons to warn, so the all-clear line must be absent.
    EXPECT_FALSE(banner.findChild<QLabel*>(QStringLiteral("bannerOk")));
    HealthSection history(*repo, id, QStringLiteral("history"));
    EXPECT_FALSE(history.history().empty());
    // A male dog without any entries serves for the empty texts of the other modes.
    const auto empty = dog(R"({"name":"Leer","gender":"Rüde"})");
    HealthSection none(*repo, empty, QStringLiteral("history"));
    EXPECT_TRUE(hasText(&none, "Noch keine Ereignisse protokolliert."));
    HealthSection meds(*repo, empty, QStringLiteral("meds"));
    EXPECT_TRUE(hasText(&meds, "Keine Medikamente erfasst."));
    HealthSection male(*repo, empty, QStringLiteral("health"));
    // For a male dog the whole heat block is left out, including the line that says no heat is
    // recorded.
    EXPECT_FALSE(male.findChild<QLabel*>(QStringLiteral("noHeat")));

    auto* section = new HealthSection(*repo, id, QStringLiteral("health"), &window);
    section->resize(480, 900);
    section->show();
    EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("quickWeightCard")));
    EXPECT_TRUE(section->findChild<QPushButton*>(QStringLiteral("addHeatButton")));
    // With a single recorded heat the forecast lies 182 days after its start: 10 November 2024
    // leads to 11 May 2025.
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("heatPrediction"))->text().toStdString(),
              "Nächste Läufigkeit voraussichtlich ~ 11.05.2025");
    EXPECT_TRUE(section->findChild<QLabel*>(QStringLiteral("levelDot")));
    tests::saveScreenshot(section, QStringLiteral("health_section"));

    // The vet flag: set, then the reset asks for a reason.
    QTest::mouseClick(section->findChild<QPushButton*>(QStringLiteral("vetFlagButton")), Qt::LeftButton);
    EXPECT_TRUE(boolean(repo->dogs().at(id), "needsVet"));
    // The flag is stored at once, but the buttons change only with the deferred rebuild, so the
    // new one has to be waited for.
    ASSERT_TRUE(tests::waitUntil([&] { return section->findChild<QPushButton*>(QStringLiteral("vetResetButton")) != nullptr; }));
    QTest::mouseClick(section->findChild<QPushButton*>(QStringLiteral("vetResetButton")), Qt::LeftButton);
    auto* ask = modalNamed("askDialog");
    ASSERT_TRUE(ask);
    // The reason is mandatory: a blank one keeps the dialog open with the field's message, and nothing changes.
    // The message is whole in view from the first "OK" on: the dialog makes room for it.
    expectBlankReasonsRefused(ask, "okButton", "askError", [&] { return boolean(repo->dogs().at(id), "needsVet"); });
    // Stops here if the helper failed fatally, since the dialog may then be gone.
    if (HasFatalFailure()) return;
    // Typed with blanks around it; the stored reason below has none.
    ask->findChild<QPlainTextEdit*>()->setPlainText("  untersucht ");
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    // With true as default, a missing flag counts as still set, so only a stored false ends the
    // wait.
    ASSERT_TRUE(tests::waitUntil([&] { return !boolean(repo->dogs().at(id), "needsVet", true); }));
    EXPECT_EQ(repo->dogs().at(id)["needsVetResetReason"], "untersucht");
}

TEST_F(HealthScreens, ATapAnywhereOnTheTimeFieldOpensTheTimePicker) {
    dog(R"({"name":"Fee","gender":"Hündin"})");
    auto* page = new CareEntryScreen(*repo, {}, std::nullopt, &window);
    page->resize(480, 900);
    page->show();
    QTest::qWait(20);
    auto* box = page->findChild<QFrame*>(QStringLiteral("timeBox"));
    ASSERT_TRUE(box);
    // The caption is found by its text, as it is needed only as a target for the click.
    QLabel* caption = nullptr;
    for (auto* l : box->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Uhrzeit")) caption = l;
    ASSERT_TRUE(caption);
    struct Case { const char* what; QWidget* target; QPoint at; };
    // Three places that react differently by nature: a label, the bare frame 3 px below its upper
    // edge, and the button with the time. All of them have to open the picker.
    const Case cases[] = {
        {"caption", caption, caption->rect().center()},
        {"frame beside the caption", box, QPoint(box->width() / 2, 3)},
        {"time text", page->findChild<QPushButton*>(QStringLiteral("timeField")), QPoint(4, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.target);
        QTest::mouseClick(c.target, Qt::LeftButton, {}, c.at);
        QPointer<QDialog> picker = shownTimePicker(page);
        ASSERT_TRUE(picker);
        picker->reject();
        // The picker must be gone before the next click, or the following case could find the old
        // one and pass without opening anything. A deleted picker counts as gone.
        ASSERT_TRUE(tests::waitUntil([&] { return !picker || !picker->isVisible(); }));
    }
}

// Enter after typing a time takes it, as "OK" does.
TEST_F(HealthScreens, EnterInTheTimePickerTakesTheTypedTime) {
    dog(R"({"name":"Fee","gender":"Hündin"})");
    auto* page = new CareEntryScreen(*repo, {}, std::nullopt, &window);
    page->resize(480, 900);
    page->show();
    QTest::qWait(20);
    auto* field = page->findChild<QPushButton*>(QStringLiteral("timeField"));
    ASSERT_TRUE(field);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 4));
    QPointer<QDialog> picker = shownTimePicker(page);
    ASSERT_TRUE(picker);
    auto* edit = picker->findChild<QTimeEdit*>(QStringLiteral("timeEdit"));
    ASSERT_TRUE(edit);
    edit->setTime(QTime(6, 45));
    // The key goes to the time editor itself, not to a button, since that is where the focus is
    // after typing.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(tests::waitUntil([&] { return !picker || !picker->isVisible(); }));
    // The field takes the time only after the picker's wait has ended, so its text is polled. On
    // failure the text found is printed.
    EXPECT_TRUE(tests::waitUntil([&] { return field->text().contains(QStringLiteral("06:45")); })) << field->text().toStdString();
}

// The picker opens at the time in the field; at the current time while there is none.
TEST_F(HealthScreens, TheTimePickerOpensAtTheFieldsTime) {
    dog(R"({"name":"Fee"})");
    auto* page = new CareEntryScreen(*repo, {}, std::nullopt, &window);
    page->resize(480, 900);
    page->show();
    QTest::qWait(20);
    auto* field = page->findChild<QPushButton*>(QStringLiteral("timeField"));
    ASSERT_TRUE(field);
    // Opens the picker, reads its time and cancels, so the field keeps its value between the
    // calls.
    auto opensAt = [&]() {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, 4));
        QPointer<QDialog> picker = shownTimePicker(page);
        EXPECT_TRUE(picker);
        // EXPECT does not stop the test, so this guard avoids a null pointer. The invalid time
        // returned makes the comparison fail too.
        if (!picker) return QTime();
        const QTime shown = picker->findChild<QTimeEdit*>(QStringLiteral("timeEdit"))->time();
        picker->reject();
        EXPECT_TRUE(tests::waitUntil([&] { return !picker || !picker->isVisible(); }));
        return shown;
    };
    // The field is empty, so the picker shows the pinned clock's 12:00.
    EXPECT_EQ(opensAt(), QTime(12, 0));
    page->setTime("06:45");
    EXPECT_EQ(opensAt(), QTime(6, 45));
    // Clearing the field must bring back the current time and not the 06:45 used before.
    page->setTime({});
    EXPECT_EQ(opensAt(), QTime(12, 0));
}
