/*
 * Drives the emergency page against an emulated cloud, a repository on a temporary store, a fake
 * messenger and a scripted position source. Dogs, care entries and contacts are written through
 * the repository, while the member directory is seeded in the cloud, because the page lists it
 * through its own client. A test fills this data first, then makes the page, works its named
 * buttons and fields and reads back label texts, stored messages and launched links. Answers that
 * come later are waited for, and settle() then clears replaced widgets before labels are compared.
 * The dates in the data are chosen around the pinned day, 7 March 2025.
 */
#include "screens/emergency/emergency_screen.h"

#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "staff/absences.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/scripted_location.h"
#include "testing/test_support.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace zelvori;
using namespace zelvori::screens;
using emulator::Json;

namespace {

using zelvori::tests::j;

// Answers after the checks as the test set, or never.
class FakeLocation : public tests::ScriptedLocation {
public:
    // With this set the answer comes after five minutes, far beyond the wait a test allows, so the
    // page has to give up by itself.
    bool hang = false;
    // The limit of the latest request, empty while nothing was asked.
    std::optional<std::chrono::milliseconds> asked;
    // The limit is recorded but not applied here. A time-out therefore has to come from the
    // caller, which is what the hanging case checks.
    QCoro::Task<std::optional<tracking::LocFix>> currentPosition(std::chrono::milliseconds limit) override {
        asked = limit;
        if (hang) co_await QCoro::sleepFor(std::chrono::minutes(5));
        co_return current;
    }
};

// Members are destroyed in reverse order, so the repository goes before the store and the client
// it was given pointers to, and both go before the cloud. Keep that order when adding members.
struct EmergencyScreens : ::testing::Test {
    tests::LocalCloud cloud;
    tests::FakeMessenger messenger;
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
    FakeLocation loc;
    std::string me, balto, nochip;
    // Taken by the member initializer, before the constructor body sets the map host, so the
    // destructor can put back the settings from before the test.
    CloudSettings savedSettings = CloudSettings::current();

    EmergencyScreens() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        // Everything about "today" hangs on this moment: the absence from 6 to 9 March covers it,
        // the training is on the same day and the daily medication began on 1 March.
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(14, 30)));
        setKennelId("k1");
        setPlatformMessenger(&messenger);
        // The launcher reports success without opening anything. The tests read the link from the
        // recorded calls.
        messenger.answer(engine::kUrlLauncherChannel, "launch", [](const engine::Value&) { return engine::Value(true); });
        CloudSettings s = savedSettings;
        // The host that the expected route and map links begin with.
        s.webMapHost = "maps.example";
        CloudSettings::setCurrent(s);
        rest = cloud.signedIn("mia@example.org");
        me = rest->uid();
        store = LocalStore::open("k1", me, tests::tempDir(QStringLiteral("emergency_screens")));
        // Comes last because it needs the uid, the client and the store set up above.
        as(Role::admin);
    }
    // The repository goes first, while its store and client are still alive. Settings, messenger,
    // kennel id and clock are shared by the whole process and would leak into the next test; the
    // messenger would even point at a destroyed member.
    ~EmergencyScreens() override {
        repo.reset();
        CloudSettings::setCurrent(savedSettings);
        setPlatformMessenger(nullptr);
        resetKennelId();
        pinNow(std::nullopt);
    }

    // The signed-in member; `synced` gives the repository the cloud client.
    void as(Role role, bool synced = false) {
        // The role is written to the cloud as well as to the local Membership below, so both sides
        // agree on what the member is.
        cloud.emu().seed("kennels/k1/members/" + me, Json{{"role", roleName(role)}, {"active", true}, {"name", "Mia"}});
        Membership m;
        m.role = role;
        m.active = true;
        m.name = "Mia";
        // Without this the new repository would be built on the store while the old one still
        // exists, since an assignment destroys the old object only after the new one is made.
        repo.reset();
        repo = std::make_unique<DogRepository>(synced ? rest.get() : nullptr, store.get(), m, me, "mia@example.org");
        repo->start();
        // With a client the first sync is waited out. Without one the repository is stopped at
        // once, and the tests go on writing to it and reading from it in that state.
        if (synced) idle();
        else tests::run(repo->stop());
    }
    // The assertion leaves just this helper: on a time-out the failure is recorded and the calling
    // test runs on.
    void idle() { ASSERT_TRUE(tests::waitUntil([&] { return !repo->syncing(); }, std::chrono::seconds(20))); }

    // Two dogs that can be chosen, one with a full card and one with nothing but a name, and two
    // that must not be offered, one for its date of death and one for its status. The ids of the
    // latter are not kept.
    void dogs() {
        balto = repo->save(std::nullopt, j(R"({"name":"Balto","chip":"276098100012345","weight":"27.5","allergies":"Penicillin",
                                               "needsVet":true,"healthNotes":"Herzgeräusch","breed":"Siberian Husky","gender":"Rüde",
                                               "birth":"2019-05-01"})"));
        nochip = repo->save(std::nullopt, j(R"({"name":"Aki"})"));
        repo->save(std::nullopt, j(R"({"name":"Geist","death":"2024-01-01"})"));
        repo->save(std::nullopt, j(R"({"name":"Fort","status":"Abgegeben"})"));
        // Daily since 1 March with an empty end date, so it is still due on the pinned day. The
        // dog's id is set afterwards because save() hands it out at run time.
        Doc med = j(R"({"type":"Medikament","medCategory":"Schmerzmittel","dose":"1 Tbl.","time":"morgens","date":"2025-03-01","recurrence":"daily","endDate":""})");
        med["dogId"] = balto;
        repo->add("care", med);
        Doc injury = j(R"({"type":"Verletzung","date":"2025-03-05","note":"Schnitt an der Pfote"})");
        injury["dogId"] = balto;
        repo->add("care", injury);
        Doc vacc = j(R"({"type":"Impfung","date":"2024-05-01"})");
        vacc["dogId"] = balto;
        repo->add("care", vacc);
        // 23:30 UTC on 5 March is 00:30 on 6 March at UTC+1, and the card is expected to show the
        // 6th. This needs a local time zone at least half an hour ahead of UTC.
        Doc obs = j(R"({"text":"lahmt vorne links","at":"2025-03-05T23:30:00Z","severity":"note"})");
        obs["dogId"] = balto;
        repo->restoreDoc("observations", "o1", obs);  // keeps its own time
        repo->_changed();
    }
    // One contact qualifies by its type, one by its emergency flag despite being a partner, and
    // the supplier by neither, so it must stay off the page.
    void contacts() {
        repo->put("contacts", "c1", j(R"({"name":"Tierklinik Nord","type":"clinic","phone":"0123 456","address":"Hauptstr. 1\n12345 Nordstadt\nDeutschland"})"));
        repo->put("contacts", "c2", j(R"({"name":"Hundeschule Süd","type":"partner","emergency":true,"phone":"0999 1","notes":"Nachts Handy"})"));
        repo->put("contacts", "c3", j(R"({"name":"Futterhaus","type":"supplier","phone":"0555"})"));
    }
    void directory() {
        const std::string dir = "kennels/k1/directory/";
        cloud.emu().seed(dir + "u-anna", Json{{"name", "Anna"}, {"role", "admin"}, {"contact", "0170 111"}});
        // Ben has a number but the wrong role, and Cleo below has a fitting role but no number, so
        // each is left out for one reason alone.
        cloud.emu().seed(dir + "u-ben", Json{{"name", "Ben"}, {"role", "guide"}, {"contact", "0170 222"}});
        cloud.emu().seed(dir + "u-cleo", Json{{"name", "Cleo"}, {"role", "kennelmanager"}});
        cloud.emu().seed(dir + "u-dora", Json{{"name", "Dora"}, {"role", "kennelmanager"}, {"contact", "0170 444"}});
        cloud.emu().seed(dir + "u-vet", Json{{"name", "Dr. Vogt"}, {"role", "vet"}, {"contact", "0170 555"}});
    }

    // The client is passed explicitly because the repository often has none, and the crew could
    // not be listed without it. Tests that compare crew rows ask to wait, as the directory arrives
    // after the page is shown.
    std::unique_ptr<EmergencyScreen> screen(bool waitForCrew = false) {
        auto s = std::make_unique<EmergencyScreen>(*repo, rest.get(), &loc);
        s->resize(480, 1400);
        s->show();
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        if (waitForCrew) EXPECT_TRUE(tests::waitUntil([&] { return s->crewLoaded(); }));
        return s;
    }
    // Collects the texts of all labels with this object name, leaving out those hidden within the
    // given widget. Callers compare whole lists, so a wrong order or an extra row fails too.
    static QStringList texts(QWidget* in, const char* name) {
        QStringList out;
        for (auto* l : in->findChildren<QLabel*>(QString::fromUtf8(name)))
            if (l->isVisibleTo(in)) out << l->text();
        return out;
    }
    // Null when no such button is visible, which the tests also use to check that a button is not
    // offered.
    static QPushButton* button(QWidget* in, const char* name) {
        for (auto* b : in->findChildren<QPushButton*>(QString::fromUtf8(name)))
            if (b->isVisibleTo(in)) return b;
        return nullptr;
    }
    // processEvents() alone does not deliver deferred deletions, so widgets released with
    // deleteLater() would still be found by texts() and button(). The second call removes them.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The count is checked along with the lookup, so an alarm stored twice fails here as well.
    const Doc& onlyMessage() const {
        EXPECT_EQ(repo->collection("messages").size(), 1u);
        return repo->collection("messages").begin()->second;
    }
};

}  // namespace

TEST_F(EmergencyScreens, DogChoiceAndCard) {
    dogs();
    auto s = screen();
    // Deceased and given-away dogs cannot be chosen.
    auto pick = s->dogPicker()->pick();
    // The task from pick() runs up to its first suspension when called, so the dialog is already
    // there and needs no wait.
    auto* d = s->dogPicker()->openDialog();
    ASSERT_TRUE(d);
    QStringList offered;
    // A row may hold more lines below the name; only the first one is compared.
    for (int i = 0; i < d->list()->count(); ++i) offered << d->list()->item(i)->text().section(QLatin1Char('\n'), 0, 0);
    // Aki comes first although Balto was saved earlier, so the list does not follow the order of
    // saving.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Aki"), QStringLiteral("Balto")}));
    d->choose(balto);
    // The choice reaches the page through the waiting pick, not within choose() itself.
    ASSERT_TRUE(tests::waitUntil([&] { return s->dogId() == std::optional<std::string>(balto); }));
    settle();

    EXPECT_EQ(texts(s.get(), "dogName"), QStringList{QStringLiteral("Balto")});
    EXPECT_TRUE(texts(s.get(), "dogChip").value(0).contains(QStringLiteral("Chipnummer: <b style=\"font-family: monospace\">276098100012345</b>")));
    EXPECT_TRUE(texts(s.get(), "dogChip").value(0).contains(QStringLiteral("Gewicht (kg): <b>27.5</b>")));
    EXPECT_EQ(texts(s.get(), "dogAllergies"), QStringList{QStringLiteral("⚠️ Allergien: Penicillin")});
    EXPECT_EQ(texts(s.get(), "dogNeedsVet"), QStringList{QStringLiteral("🏥 Tierarztbesuch nötig")});
    EXPECT_EQ(texts(s.get(), "medLine"), QStringList{QStringLiteral("Schmerzmittel 1 Tbl. morgens")});
    // Injuries first; the late-evening observation counts on the local day.
    EXPECT_EQ(texts(s.get(), "issueLine"), (QStringList{QStringLiteral("Verletzung: Schnitt an der Pfote (05.03.2025)"),
                                                        QStringLiteral("Beobachtung: lahmt vorne links (06.03.2025)")}));
    EXPECT_EQ(texts(s.get(), "dogHealthNotes"), QStringList{QStringLiteral("📝 Herzgeräusch")});
    EXPECT_EQ(texts(s.get(), "dogVaccination"), QStringList{QStringLiteral("💉 Impfung: 01.05.2024")});
    EXPECT_FALSE(texts(s.get(), "dogReasons").isEmpty());

    // A dog without chip, weight or vaccination.
    s->setDog(nochip);
    settle();
    // Missing values appear as a dash in a line that stays, whereas medication and allergies have
    // no row at all. The empty lists below also show that nothing of Balto's card is left.
    EXPECT_EQ(texts(s.get(), "dogChip").value(0), QStringLiteral("Chipnummer: <b style=\"font-family: monospace\">—</b> · Gewicht (kg): <b>—</b>"));
    EXPECT_EQ(texts(s.get(), "dogVaccination"), QStringList{QStringLiteral("💉 Impfung: —")});
    EXPECT_TRUE(texts(s.get(), "medLine").isEmpty());
    EXPECT_TRUE(texts(s.get(), "dogAllergies").isEmpty());
    s->setDog(std::nullopt);
    settle();
    EXPECT_TRUE(texts(s.get(), "dogName").isEmpty());
}

TEST_F(EmergencyScreens, CrewByRoleContactAndAvailabilityToday) {
    directory();
    staff::saveAbsence(*repo, "u-anna", "Anna", "sick", "2025-03-06", "2025-03-09", "");
    // Dora's training on the pinned day must not count as an absence: she is expected with a green
    // dot and no addition to her role.
    repo->put("trainings", "p1", j(R"({"date":"2025-03-07","kind":"Tour","assignedTo":["u-dora"]})"));
    auto s = screen(true);
    settle();
    // Guides and members without a contact are left out.
    EXPECT_EQ(texts(s.get(), "crewName"), (QStringList{QStringLiteral("Anna"), QStringLiteral("Dora"), QStringLiteral("Dr. Vogt")}));
    EXPECT_EQ(texts(s.get(), "crewDot"), (QStringList{QStringLiteral("🔴"), QStringLiteral("🟢"), QStringLiteral("🟢")}));
    const QStringList status = texts(s.get(), "crewStatus");
    ASSERT_EQ(status.size(), 3);
    EXPECT_TRUE(status[0].startsWith(QStringLiteral("Admin · ")));
    EXPECT_TRUE(status[0].contains(QStringLiteral("Krank"))) << status[0].toStdString();
    EXPECT_EQ(status[1], QStringLiteral("Kennelmanager"));
    EXPECT_EQ(status[2], QStringLiteral("Tierarzt"));
    // No contacts are stored in this test, so the three phone chips belong to the three crew
    // members.
    EXPECT_EQ(s->findChildren<QPushButton*>(QStringLiteral("phoneChip")).size(), 3);
    // No hint while the crew is there.
    EXPECT_TRUE(texts(s.get(), "noContactsHint").isEmpty());

    // Without the managers' view the absence's kind stays hidden.
    as(Role::guide);
    // as() has put a new repository on the same store, so the absence saved before is expected
    // again. The new page reads it with the guide's role.
    auto g = screen(true);
    settle();
    const QStringList guideStatus = texts(g.get(), "crewStatus");
    ASSERT_EQ(guideStatus.size(), 3);
    EXPECT_TRUE(guideStatus[0].startsWith(QStringLiteral("Admin · "))) << guideStatus[0].toStdString();
    // A guide still sees an addition after the role, just not the reason.
    EXPECT_FALSE(guideStatus[0].contains(QStringLiteral("Krank"))) << guideStatus[0].toStdString();
}

TEST_F(EmergencyScreens, ContactsAndTheHintWithoutAny) {
    {
        cloud.refuse();  // no directory: no crew
        auto s = screen();
        ASSERT_TRUE(tests::waitUntil([&] { return !texts(s.get(), "noContactsHint").isEmpty(); }));
        EXPECT_EQ(texts(s.get(), "noContactsHint"),
                  QStringList{QStringLiteral("Noch keine Tierklinik oder Notfallkontakte. Im Adressbuch anlegen.")});
        // directory() is not called in this test, so no crew member can be what hides the hint in
        // the second half.
        ASSERT_TRUE(cloud.resume());
    }
    contacts();
    auto s = screen();
    settle();
    EXPECT_TRUE(texts(s.get(), "noContactsHint").isEmpty());
    // The partner is listed through its emergency flag and carries the 24 h mark; the clinic is
    // listed by type without it.
    EXPECT_EQ(texts(s.get(), "contactTitle"), (QStringList{QStringLiteral("🏥 Hundeschule Süd · 🆘 24 h"), QStringLiteral("🏥 Tierklinik Nord")}));
    // One contact has an address and the other has notes, so a single row of each shows that an
    // empty field draws none.
    EXPECT_EQ(texts(s.get(), "contactAddress"), QStringList{QStringLiteral("Hauptstr. 1, 12345 Nordstadt, Deutschland")});
    EXPECT_EQ(texts(s.get(), "contactNotes"), QStringList{QStringLiteral("Nachts Handy")});
    // The route carries the address as stored, with its line breaks.
    QPushButton* route = button(s.get(), "routeButton");
    ASSERT_TRUE(route);
    route->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !messenger.calls.empty(); }));
    EXPECT_EQ(messenger.calls.back().channel, engine::kUrlLauncherChannel);
    // Spaces become %20 and line breaks %0A, so "Hauptstr. 1\n12345" turns into
    // "Hauptstr.%201%0A12345", where the card shows a comma instead.
    EXPECT_EQ(messenger.calls.back().args["url"],
              "https://maps.example/maps/dir/?api=1&destination=Hauptstr.%201%0A12345%20Nordstadt%0ADeutschland");
}

TEST_F(EmergencyScreens, LocatingOutcomes) {
    using tracking::LocPermission;
    // The answers of the position source, followed by the status text the page must end with.
    struct Case {
        const char* what;
        bool enabled;
        LocPermission permission;
        LocPermission afterRequest;
        bool throws;
        bool hang;
        std::optional<tracking::LocFix> fix;
        const char* status;
    };
    // Shown with five decimals and the accuracy rounded to whole metres: 7.6 becomes ±8 m.
    const tracking::LocFix fix{0, 67.85, 20.2, 7.6};
    // Apart from "no fix", every failing case has a good position ready, so the failure must come
    // from the step named. "Refused for good" would be granted on request, so a page that asked
    // again would show a position and fail the case.
    const Case cases[] = {
        {"service off", false, LocPermission::granted, LocPermission::granted, false, false, fix, "Kein GPS-Signal."},
        {"no position service", true, LocPermission::granted, LocPermission::granted, true, false, fix, "Kein GPS-Signal."},
        {"refused when asked", true, LocPermission::denied, LocPermission::denied, false, false, fix, "Standortzugriff verweigert."},
        {"refused for good", true, LocPermission::deniedForever, LocPermission::granted, false, false, fix, "Standortzugriff verweigert."},
        {"granted when asked", true, LocPermission::denied, LocPermission::granted, false, false, fix, "67.85000, 20.20000 (±8 m)"},
        {"no fix", true, LocPermission::granted, LocPermission::granted, false, false, std::nullopt, "Kein GPS-Signal."},
        {"time-out", true, LocPermission::granted, LocPermission::granted, false, true, fix, "Kein GPS-Signal."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is shared by all cases, so each one sets every switch and inherits nothing
        // from the case before.
        loc.enabled = c.enabled;
        loc.permission = c.permission;
        loc.afterRequest = c.afterRequest;
        loc.throws = c.throws;
        loc.hang = c.hang;
        loc.current = c.fix;
        loc.asked.reset();
        auto s = screen();
        // 100 ms against the fake's five minutes: the page's own limit ends the wait.
        if (c.hang) s->setLocateLimit(std::chrono::milliseconds(100));
        button(s.get(), "locateButton")->click();
        // This relies on locating() being true as soon as click() returns; otherwise the wait
        // would end before the attempt began.
        ASSERT_TRUE(tests::waitUntil([&] { return !s->locating(); }));
        settle();
        EXPECT_EQ(s->status(), QString::fromUtf8(c.status));
        EXPECT_EQ(texts(s.get(), "locationStatus"), QStringList{QString::fromUtf8(c.status)});
        const bool located = s->mapLink().has_value();
        // The ± sign occurs only in the expected text with a position, so it serves as the mark of
        // success. The checks below demand the map button and the send button with position in
        // that case, and the plain send button in all others.
        EXPECT_EQ(located, QString::fromUtf8(c.status).contains(QStringLiteral("±")));
        EXPECT_EQ(button(s.get(), "openMapButton") != nullptr, located);
        EXPECT_EQ(button(s.get(), "sendWithPositionButton") != nullptr, located);
        EXPECT_EQ(button(s.get(), "sendButton") != nullptr, !located);
        EXPECT_TRUE(button(s.get(), "locateButton")->isEnabled());
    }
    // The source is asked with the page's limit of 15 seconds.
    loc.hang = false;
    loc.current = fix;
    auto s = screen();
    button(s.get(), "locateButton")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return s->mapLink().has_value(); }));
    EXPECT_EQ(loc.asked, std::chrono::milliseconds(15000));
    // The comma between latitude and longitude is encoded as %2C.
    EXPECT_EQ(*s->mapLink(), QStringLiteral("https://maps.example/maps?q=67.85000%2C20.20000"));
    settle();
    button(s.get(), "openMapButton")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return !messenger.calls.empty(); }));
    EXPECT_EQ(messenger.calls.back().args["url"], "https://maps.example/maps?q=67.85000%2C20.20000");
}

TEST_F(EmergencyScreens, AlarmWithoutPosition) {
    dogs();
    auto s = screen();
    // Nothing to say without a dog or a position.
    EXPECT_FALSE(button(s.get(), "sendButton")->isEnabled());
    s->setDog(balto);
    settle();
    ASSERT_TRUE(button(s.get(), "sendButton")->isEnabled());
    // The blanks and the line break around the note must be gone from the message.
    s->noteField()->setPlainText(QStringLiteral("  lahmt vorne links \n"));
    button(s.get(), "sendButton")->click();
    // Read without a wait: the alarm is in the repository as soon as the click returns.
    const Doc msg = onlyMessage();
    EXPECT_EQ(str(msg, "text"), "🆘 Notfall: Balto\n📝 lahmt vorne links");
    EXPECT_EQ(str(msg, "to"), "all");
    EXPECT_EQ(str(msg, "dogId"), balto);
    EXPECT_EQ(str(msg, "from"), me);
    EXPECT_EQ(str(msg, "fromName"), "Mia");
    // Nobody is entered as a reader yet, not even the sender.
    EXPECT_EQ(msg["readBy"], Doc::object());
    EXPECT_TRUE(s->noteField()->toPlainText().isEmpty());
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Nachricht gesendet."));
}

TEST_F(EmergencyScreens, AlarmWithPositionNeedsNoDog) {
    loc.current = tracking::LocFix{0, 67.85, 20.2, 3};
    auto s = screen();
    button(s.get(), "locateButton")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return s->mapLink().has_value(); }));
    settle();
    QPushButton* send = button(s.get(), "sendWithPositionButton");
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->isEnabled());
    send->click();
    const Doc msg = onlyMessage();
    EXPECT_EQ(str(msg, "text"), "🆘 Notfall\n📍 https://maps.example/maps?q=67.85000%2C20.20000");
    // Without a dog the key is absent, not present with an empty value.
    EXPECT_FALSE(msg.contains("dogId"));
}

TEST_F(EmergencyScreens, AnAlarmThatWaitsIsNotReportedAsSent) {
    // Replaces the constructor's repository, which has no client, with one that syncs.
    as(Role::admin, true);
    dogs();
    idle();
    // Everything saved so far is uploaded first. With nothing pending, the alarm is the only entry
    // left waiting later.
    tests::run(repo->sync(true));
    ASSERT_EQ(repo->pending(), 0);
    cloud.refuse();
    // The repository is expected to be offline after a sync that fails, so one is run before the
    // page is used.
    tests::run(repo->sync(true));
    ASSERT_TRUE(repo->offline());
    auto s = screen();
    s->setDog(balto);
    button(s.get(), "sendButton")->click();
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Keine Verbindung – der Alarm wird gesendet, sobald Verbindung besteht."));
    idle();
    settle();
    EXPECT_EQ(texts(s.get(), "alarmState"), QStringList{QStringLiteral("🔴 Nicht übertragen")});

    ASSERT_TRUE(cloud.resume());
    idle();
    // The same page must change its state from not transmitted to sent once the upload succeeds,
    // without another click.
    tests::run(repo->sync(true));
    settle();
    EXPECT_EQ(repo->pending(), 0);
    EXPECT_EQ(texts(s.get(), "alarmState"), QStringList{QStringLiteral("Nachricht gesendet.")});
    // as() stops a repository only when it has no client, so this one is stopped here before
    // teardown.
    tests::run(repo->stop());
}

// Fills every part of the page for a picture. It checks no texts and fails only when the crew or
// the position does not arrive.
TEST_F(EmergencyScreens, Screenshot) {
    dogs();
    contacts();
    directory();
    staff::saveAbsence(*repo, "u-anna", "Anna", "sick", "2025-03-06", "2025-03-09", "");
    loc.current = tracking::LocFix{0, 67.85512, 20.22531, 7.6};
    auto s = screen(true);
    s->setDog(balto);
    s->noteField()->setPlainText(QStringLiteral("Schnitt an der Pfote, blutet"));
    button(s.get(), "locateButton")->click();
    ASSERT_TRUE(tests::waitUntil([&] { return s->mapLink().has_value(); }));
    settle();
    tests::saveScreenshot(s.get(), QStringLiteral("emergency_page"));
}
