// The members screen, its editor and the invitation dialog against the local cloud.
#include "screens/staff/invite_dialog.h"
#include "screens/staff/member_card.h"
#include "screens/staff/member_editor.h"
#include "screens/staff/members_screen.h"
#include "screens/staff/staff_screens_fixture.h"

#include "core/firebase_rest.h"
#include "core/platform.h"
#include "dogs/dog_photo.h"
#include "emulator_fixture.h"
#include "testing/fake_messenger.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;
using emulator::Json;

namespace {

// Fixture that runs the real screen against a local cloud through a signed-in client. A test seeds
// documents with viewer() and member(), opens a screen inside `window`, acts on its widgets, waits
// with settle() until the reload count has risen, and then compares the stored documents and the
// rebuilt cards. Roles given with as() live in the repository, while the list comes from the
// cloud, so viewer() sets up both sides.
struct MembersTest : zelvori::screens::testing::StaffScreens {
    // Declaration order matters: members are destroyed in reverse, so the window goes first, then
    // the client, and the cloud it talks to last.
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    QWidget window;

    MembersTest() {
        rest = cloud.signedIn("mia@example.org");
        // The uid comes from the sign-in, so paths to the viewer's own document have to be built
        // from `me` and not from a fixed string.
        me = rest->uid();
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}, {"adminCount", 2}});
        window.resize(780, 760);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~MembersTest() override {
        // The pending task belongs to a screen's coroutine, so it is dropped while that screen
        // still exists. The screens are then deleted by hand, before the client and the base
        // fixture's repository go away, because their lookup lambda reads `repo` through `this`.
        pending.reset();
        for (auto* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    }

    // The viewer: a member document in the cloud and the repository's membership.
    void viewer(Role role, bool withDoc = true) {
        // With `withDoc` false the viewer has a role in the repository but no document in the
        // cloud, which is how the empty own profile is reached.
        if (withDoc) member(me, Json{{"role", roleName(role)}, {"active", true}, {"perms", Json::array()}, {"name", "Mia"}, {"noticeVersion", 1}});
        as(role);
    }
    // Seeding replaces the whole document and does not merge. To change one field, a test reads
    // stored(), alters the copy and seeds it again, as the conflict cases do.
    void member(const std::string& uid, Json fields) { cloud.emu().seed("kennels/k1/members/" + uid, fields); }
    // A missing document comes back as a null Json, so there is no empty optional to dereference.
    Json stored(const std::string& uid) { return cloud.emu().doc("kennels/k1/members/" + uid).value_or(Json()); }

    MembersScreen* open(bool own = false) {
        // The screen gets a function instead of a pointer, so it asks for the repository afresh.
        // It is built without a parent; addWidget() puts it under `window`, which then owns it.
        // The first load starts without a call from the test, hence the wait for count 1.
        auto* s = new MembersScreen(*rest, [this] { return repo.get(); }, own);
        window.layout()->addWidget(s);
        window.show();
        settle(s, 1);
        return s;
    }
    // Waits for a finished load and then forces out widgets queued with deleteLater(), so that
    // later searches find just the current cards. Card pointers taken before a reload are
    // therefore stale afterwards and must be fetched again with card(). A timeout in the ASSERT
    // leaves this function only; the calling test carries on.
    static void settle(MembersScreen* s, int loads) {
        ASSERT_TRUE(tests::waitUntil([&] { return s->loadsDone() >= loads && !s->loading(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns a copy of the member as the screen last read it, not as the cloud holds it now. The
    // conflict tests depend on that gap: a document seeded after the load makes this copy
    // outdated.
    static std::optional<RemoteDoc> listed(MembersScreen* s, const std::string& uid) {
        for (const auto& m : s->members())
            if (m.id == uid) return m;
        return std::nullopt;
    }
    // A uid that is not in the list, such as "", gives nullopt and so opens the editor for a new
    // member. The task is kept in `pending` because _edit() is still suspended while its editor is
    // open.
    MemberEditor* edit(MembersScreen* s, const std::string& uid) {
        pending = s->_edit(listed(s, uid));
        return opened<MemberEditor>(&window);
    }
    // Saves the editor and waits for the reload that follows.
    void save(MembersScreen* s, MemberEditor* e) {
        // The count must be read before the click. Read afterwards, it could already include the
        // reload, and settle() would wait for one more that does not come. This helper fits only
        // saves that end in a reload, whether accepted or refused by the server.
        const int loads = s->loadsDone();
        e->saveButton()->click();
        settle(s, loads + 1);
    }
    // Looks a label up by its object name. A label that was not built reads as an empty string, so
    // a comparison with real text fails without a null dereference.
    static QString line(MemberCard* c, const char* name) {
        auto* l = c->findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }
    // Counts over the whole request log, so a test that expects an exact number has to call
    // clearLog() first.
    size_t commits() {
        size_t n = 0;
        for (const auto& e : cloud.emu().log())
            if (e["path"].get<std::string>().find(":commit") != std::string::npos) ++n;
        return n;
    }
};

// A member with each card line filled. The language "ru" is deliberately outside the app's table:
// cards show it as the bare code, and the editor has no chip for it but must keep it on saving.
Json full() {
    return Json{{"role", "guide"}, {"active", true}, {"perms", Json::array({"breeding"})}, {"name", "Gustav Berg"},
                {"contact", "0171 555 123"}, {"email", "gustav@example.org"}, {"licenseClass", Json::array({"B", "BE"})},
                {"trailer", true}, {"firstAid", true}, {"firstAidUntil", "2025-03-07"}, {"birthDate", "1988-11-02"},
                {"languages", Json::array({"de", "en", "ru"})}};
}

// Writes a picture whose red rises from left to right: at width 400, x = 0 gives 0 and x = 399
// gives 399 * 255 / 399 = 255. The width must be at least 2, since w - 1 is the divisor. The file
// name is fixed, so a second call for the same folder overwrites the first picture.
QString pngFile(const QString& dir, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / (w - 1), 120, 200));
    const QString path = dir + QStringLiteral("/face.png");
    img.save(path, "png");
    return path;
}

}  // namespace

TEST_F(MembersTest, ListsActiveAndInactiveMembersWithWhatEachCardOffers) {
    // Six documents in all: Mia, Anna and Gustav are active, while Bert, Olga and u_odd are not.
    // Bert has no `active` key at all, which counts as inactive, and that makes the headings read
    // 3 and 3.
    viewer(Role::kennelmanager);
    member("u_admin", Json{{"role", "admin"}, {"active", true}, {"name", "Anna Admin"}});
    member("u_guide", full());
    member("u_new", Json{{"role", "doghandler"}, {"name", "Bert"}});  // no active key
    member("u_oldadmin", Json{{"role", "admin"}, {"active", false}, {"name", "Olga"}});
    // A badly shaped document must still give a card: an unknown role shows as "?", a missing name
    // falls back to the uid, and a licence stored as a plain string reads like a list of one. Its
    // first-aid date is one day before Gustav's; 6 March shows as expired and 7 March as valid, so
    // the fixture's date has to keep the two apart.
    member("u_odd", Json{{"role", "boss"}, {"active", false}, {"licenseClass", "B"}, {"firstAid", true}, {"firstAidUntil", "2025-03-06"}});
    // Absences come from the repository, not from the cloud list, so this one is put there before
    // the screen is built. It turns Gustav's dot red and opens his first line with "Krank bis
    // 09.03.2025".
    repo->restoreDoc("absences", "a1", zelvori::screens::testing::j(R"({"uid":"u_guide","kind":"sick","from":"2025-03-05","to":"2025-03-09"})"));
    repo->_changed();
    auto* s = open();
    EXPECT_EQ(s->activeHeading()->text(), QStringLiteral("Aktive Mitarbeiter (3)"));
    ASSERT_TRUE(s->inactiveHeading());
    EXPECT_EQ(s->inactiveHeading()->text(), QStringLiteral("Nicht aktive Mitarbeiter (3)"));
    EXPECT_TRUE(s->message().isEmpty());

    // A kennel manager cannot open an admin's card.
    auto* admin = s->card("u_admin");
    ASSERT_TRUE(admin);
    EXPECT_FALSE(admin->editable());
    EXPECT_FALSE(admin->findChild<QLabel*>(QStringLiteral("memberEditHint")));
    EXPECT_FALSE(admin->activateButton());
    EXPECT_FALSE(s->card("u_oldadmin")->activateButton());
    EXPECT_FALSE(s->card("u_oldadmin")->deleteButton());
    QTest::mouseClick(admin, Qt::LeftButton);
    // An editor would open asynchronously, so the test gives it time to appear before checking
    // that none did.
    QTest::qWait(50);
    EXPECT_TRUE(window.findChildren<MemberEditor*>().empty());

    auto* guide = s->card("u_guide");
    EXPECT_TRUE(guide->findChild<QLabel*>(QStringLiteral("memberEditHint")));
    EXPECT_EQ(line(guide, "memberDot"), QStringLiteral("🔴"));
    EXPECT_EQ(line(guide, "memberLine1"), QStringLiteral("Krank bis 09.03.2025 · Guide · Zucht"));
    EXPECT_EQ(line(guide, "memberLine2"), QStringLiteral("FS B, BE + Anhänger · Erste Hilfe bis 07.03.2025"));
    EXPECT_EQ(line(guide, "memberLine3"), QStringLiteral("* 02.11.1988 · Deutsch, English, ru"));
    EXPECT_TRUE(guide->findChild<QPushButton*>(QStringLiteral("phoneChip")));
    // Gustav is active, so his card offers neither button; Bert's inactive card below offers both.
    EXPECT_FALSE(guide->activateButton());
    EXPECT_FALSE(guide->deleteButton());

    auto* fresh = s->card("u_new");
    EXPECT_EQ(line(fresh, "memberLine1"), QStringLiteral("Verfügbar · Doghandler · inaktiv"));
    EXPECT_TRUE(fresh->activateButton());
    EXPECT_TRUE(fresh->deleteButton());
    auto* odd = s->card("u_odd");
    EXPECT_EQ(line(odd, "memberName"), QStringLiteral("u_odd"));
    EXPECT_EQ(line(odd, "memberLine1"), QStringLiteral("Verfügbar · ? · inaktiv"));
    EXPECT_EQ(line(odd, "memberLine2"), QStringLiteral("FS B · ⚠️ Erste Hilfe abgelaufen 06.03.2025"));
    // Own card: no activation, no deletion.
    EXPECT_FALSE(s->card(me)->activateButton());
    EXPECT_TRUE(s->inviteButton()->isVisible());
    EXPECT_EQ(s->addButton()->text(), QStringLiteral("Mitglied"));
    QTest::qWait(30);
    tests::saveScreenshot(&window, QStringLiteral("members_screen"));

    // Three rebuilds leave one set of cards.
    for (int i = 0; i < 3; ++i) repo->_changed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s->findChildren<MemberCard*>().size(), 6u);

    // An admin opens and edits the admin's card.
    as(Role::admin);
    cloud.emu().seed("kennels/k1/members/" + me, Json{{"role", "admin"}, {"active", true}, {"name", "Mia"}});
    s->rebuild();
    EXPECT_TRUE(s->card("u_admin")->editable());
    EXPECT_TRUE(s->card("u_oldadmin")->activateButton());
    EXPECT_FALSE(s->card("u_oldadmin")->deleteButton());
}

TEST_F(MembersTest, EmptyListsAndTheOwnProfileWithoutADocument) {
    // A missing own document is not an error: the profile shows a count of 0, no message and no
    // manager buttons.
    viewer(Role::guide, false);
    auto* own = open(true);
    EXPECT_EQ(own->activeHeading()->text(), QStringLiteral("Aktive Mitarbeiter (0)"));
    EXPECT_FALSE(own->inactiveHeading());
    EXPECT_FALSE(own->inviteButton());
    EXPECT_FALSE(own->addButton());
    // Also searches by object name, which would catch a button that was built without being stored
    // in the accessor's field.
    EXPECT_TRUE(own->findChildren<QPushButton*>(QStringLiteral("membersAdd")).empty());
    EXPECT_TRUE(own->message().isEmpty());

    // This viewer has no member document to back a role, so the cloud's rules are switched off
    // before the full list is read.
    cloud.emu().faults.rules = false;
    auto* list = open(false);
    EXPECT_EQ(list->activeHeading()->text(), QStringLiteral("Aktive Mitarbeiter (0)"));
    EXPECT_FALSE(list->inactiveHeading());

    // A failed load keeps the list and says why (past the client's 30-s member cache).
    rest->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(31); });
    cloud.refuse();
    const int loads = list->loadsDone();
    pending = list->_load();
    // A failed load raises loadsDone() and ends loading() too, so the same wait works for
    // failures.
    settle(list, loads + 1);
    EXPECT_EQ(list->message(), QStringLiteral("Keine Verbindung."));
    EXPECT_TRUE(list->messageLabel()->isVisible());
}

TEST_F(MembersTest, OwnCardChangesOnlyTheNineProfileKeys) {
    viewer(Role::kennelmanager);
    // Starts from the viewer's stored document so that role, name and noticeVersion stay in place,
    // then adds what the save must cope with: a licence as a plain string, a language without a
    // chip, and a key the editor does not know.
    Json mine = stored(me);
    mine["licenseClass"] = "B";
    mine["languages"] = Json::array({"ru"});
    mine["inviteCode"] = "ABCD2345";
    member(me, mine);
    auto* s = open(true);
    ASSERT_EQ(s->members().size(), 1u);
    EXPECT_EQ(s->activeHeading()->text(), QStringLiteral("Aktive Mitarbeiter (1)"));
    EXPECT_FALSE(s->inviteButton());
    // The viewer is a kennel manager, yet the editor for the own card leaves out uid, name, role,
    // breeding and active. The own profile decides which fields exist, not the manager's rights.
    auto* e = edit(s, me);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->titleLabel()->text(), QStringLiteral("Meine Angaben"));
    EXPECT_FALSE(e->uidField());
    EXPECT_FALSE(e->nameField());
    EXPECT_FALSE(e->roleBox());
    EXPECT_FALSE(e->breedingSwitch());
    EXPECT_FALSE(e->activeSwitch());
    EXPECT_FALSE(e->languageChip("ru"));  // not in the table: no chip, kept
    e->contactField()->setText(QStringLiteral("  0171 9  "));
    e->languageChip("fi")->click();
    e->firstAidSwitch()->setChecked(true);
    e->setValidUntil(QDate(2026, 5, 31));
    save(s, e);
    EXPECT_TRUE(s->message().isEmpty());
    const Json after = stored(me);
    EXPECT_EQ(after["contact"], "0171 9");
    // The newly clicked "fi" is joined by the kept "ru", which had no chip to click. The licence
    // string "B" is stored back as the list ["B"].
    EXPECT_EQ(after["languages"], Json::array({"fi", "ru"}));
    EXPECT_EQ(after["licenseClass"], Json::array({"B"}));
    EXPECT_EQ(after["firstAidUntil"], "2026-05-31");
    EXPECT_EQ(after["role"], "kennelmanager");
    EXPECT_EQ(after["name"], "Mia");
    EXPECT_EQ(after["inviteCode"], "ABCD2345");
    EXPECT_EQ(after["noticeVersion"], 1);
    // One masked patch of exactly the nine keys.
    int masked = 0;
    for (const auto& entry : cloud.emu().log())
        for (const auto& kv : entry.value("query", Json::array()))
            if (kv[0] == "updateMask.fieldPaths") ++masked;
    EXPECT_EQ(masked, 9);
}

TEST_F(MembersTest, NewMembersAreCreatedNeverOverwritten) {
    viewer(Role::admin);
    member("taken", Json{{"role", "vet"}, {"active", true}, {"name", "Tina"}});
    auto* s = open();
    struct Case { const char* uid; const char* role; const char* message; };
    // A blank or malformed id is stopped before any request, which the empty log proves. "taken"
    // does reach the server and is refused there, so it is the one case that reloads the list and
    // needs settle().
    const Case cases[] = {
        {"   ", "guide", ""},  // nothing written, nothing shown
        {"taken", "guide", "Diese Benutzer-ID ist schon Mitglied."},
        {"../x", "guide", "Ungültige Benutzer-ID."},
        {"a/b", "guide", "Ungültige Benutzer-ID."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        cloud.emu().clearLog();
        auto* e = edit(s, "");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->titleLabel()->text(), QStringLiteral("Mitglied eintragen"));
        EXPECT_FALSE(e->uidField()->isReadOnly());
        e->uidField()->setText(QString::fromUtf8(c.uid));
        e->nameField()->setText(QStringLiteral("Neu"));
        const int loads = s->loadsDone();
        e->saveButton()->click();
        if (std::string(c.uid) == "taken") settle(s, loads + 1);
        // The cases without a reload have no load count to wait for, so the message itself is
        // polled for up to half a second.
        tests::waitUntil([&] { return s->message() == QString::fromUtf8(c.message); }, std::chrono::milliseconds(500));
        EXPECT_EQ(s->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(stored("taken")["name"], "Tina");
        if (std::string(c.uid) != "taken") EXPECT_TRUE(cloud.emu().log().empty());
    }

    // A new admin raises the count in the same commit.
    cloud.emu().clearLog();
    auto* e = edit(s, "");
    EXPECT_EQ(e->roleBox()->count(), 7);
    e->uidField()->setText(QStringLiteral(" boss2 "));
    e->nameField()->setText(QStringLiteral(" Berta "));
    // Setting the index from code does not send Qt's activated() signal, which is meant for
    // choices by the user, so the test sends it by hand. The index in the signal is what the
    // editor takes: boss3 below becomes an admin without setCurrentIndex().
    e->roleBox()->setCurrentIndex(0);
    emit e->roleBox()->activated(0);
    save(s, e);
    EXPECT_TRUE(s->message().isEmpty());
    EXPECT_EQ(stored("boss2")["role"], "admin");
    EXPECT_EQ(stored("boss2")["name"], "Berta");
    // The count goes from the seeded 2 to 3 while the kennel's name survives, so the commit
    // changes that one field. A single commit means that member and count cannot get out of step.
    EXPECT_EQ((*cloud.emu().doc("kennels/k1"))["adminCount"], 3);
    EXPECT_EQ((*cloud.emu().doc("kennels/k1"))["name"], "Nordlicht");
    EXPECT_EQ(commits(), 1u);
    // Without a count the kennel ends with one.
    cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}});
    e = edit(s, "");
    e->uidField()->setText(QStringLiteral("boss3"));
    emit e->roleBox()->activated(0);
    save(s, e);
    EXPECT_EQ((*cloud.emu().doc("kennels/k1"))["adminCount"], 1);
    // A plain new member: guide, active, from empty fields.
    e = edit(s, "");
    e->uidField()->setText(QStringLiteral("g7"));
    save(s, e);
    EXPECT_EQ(stored("g7")["role"], "guide");
    EXPECT_EQ(stored("g7")["active"], true);
    EXPECT_EQ(stored("g7")["perms"], Json::array());
    EXPECT_TRUE(s->card("g7"));
}

TEST_F(MembersTest, EditingAnotherMemberKeepsUnknownKeysAndMeetsChangesMadeMeanwhile) {
    viewer(Role::kennelmanager);
    Json g = full();
    // The licence is again a plain string: the editor must show it as the checked chip "B" and
    // save it as a list.
    g["licenseClass"] = "B";
    g["inviteCode"] = "ABCD2345";
    member("u_guide", g);
    cloud.emu().seed("kennels/k1/directory/u_guide", Json{{"name", "Gustav Berg"}, {"role", "guide"}});
    auto* s = open();
    auto* e = edit(s, "u_guide");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->titleLabel()->text(), QStringLiteral("Mitglied bearbeiten"));
    EXPECT_TRUE(e->uidField()->isReadOnly());
    // No admin for a kennel manager.
    EXPECT_EQ(e->roleBox()->count(), 6);
    EXPECT_EQ(e->roleBox()->currentText(), QStringLiteral("Guide"));
    EXPECT_TRUE(e->licenseChip("B")->isChecked());
    EXPECT_TRUE(e->languageChip("de")->isChecked());
    e->resize(e->width(), 740);
    QTest::qWait(30);
    tests::saveScreenshot(e, QStringLiteral("member_editor"));
    // The position depends on who is looking. A kennel manager's list has six roles and no admin;
    // an admin's has seven, with admin at position 0.
    e->roleBox()->setCurrentIndex(4);  // vet
    emit e->roleBox()->activated(4);
    // Switching first aid off also clears its date: firstAidUntil is stored as an empty string,
    // not left at the old day.
    e->firstAidSwitch()->setChecked(false);
    save(s, e);
    EXPECT_TRUE(s->message().isEmpty()) << s->message().toStdString();
    Json after = stored("u_guide");
    EXPECT_EQ(after["inviteCode"], "ABCD2345");
    EXPECT_EQ(after["licenseClass"], Json::array({"B"}));
    EXPECT_EQ(after["languages"], Json::array({"de", "en", "ru"}));
    EXPECT_EQ(after["firstAid"], false);
    EXPECT_EQ(after["firstAidUntil"], "");
    EXPECT_EQ(after["role"], "vet");
    // The directory (crew, messages) follows the new role at once; the rest of the entry stays the member's.
    EXPECT_EQ((*cloud.emu().doc("kennels/k1/directory/u_guide"))["role"], "vet");
    EXPECT_EQ((*cloud.emu().doc("kennels/k1/directory/u_guide"))["name"], "Gustav Berg");
    EXPECT_EQ(s->card("u_guide")->findChild<QLabel*>(QStringLiteral("memberLine1"))->text(), QStringLiteral("Verfügbar · Tierarzt · Zucht"));

    // Somebody else changes the member while the editor is open: nothing is overwritten.
    e = edit(s, "u_guide");
    e->nameField()->setText(QStringLiteral("Mein Name"));
    // Seeding behind the open editor makes the version it was opened with outdated. The save is
    // then refused as a whole: the typed name is not stored, and the other person's contact "0999"
    // stays. The refusal still reloads the list, which is why save() can wait for it.
    Json other = stored("u_guide");
    other["contact"] = "0999";
    member("u_guide", other);
    save(s, e);
    EXPECT_EQ(s->message(), QStringLiteral("Inzwischen von jemand anderem geändert – bitte erneut öffnen."));
    EXPECT_EQ(stored("u_guide")["name"], "Gustav Berg");
    EXPECT_EQ(stored("u_guide")["contact"], "0999");
    // The reloaded list holds the new version: the next edit goes through.
    e = edit(s, "u_guide");
    e->activeSwitch()->setChecked(false);
    save(s, e);
    EXPECT_TRUE(s->message().isEmpty());
    EXPECT_EQ(stored("u_guide")["active"], false);
    EXPECT_EQ(stored("u_guide")["contact"], "0999");
    // Deactivated: gone from the directory until the next sign-in.
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/directory/u_guide").has_value());
}

TEST_F(MembersTest, ActivationDeletionAndTheirRefusals) {
    viewer(Role::kennelmanager);
    member("u_new", Json{{"role", "doghandler"}, {"name", "Bert"}, {"pendingDpa", false}});
    member("u_gone", Json{{"role", "guide"}, {"active", false}, {"name", "Gina"}});
    cloud.emu().seed("kennels/k1/directory/u_gone", Json{{"name", "Gina"}, {"role", "guide"}});
    auto* s = open();

    // Changed in between: refused, reloaded.
    Json moved = stored("u_new");
    // The list was read before this change, so the first click works from an outdated version. It
    // must write nothing, hence the check that `active` is still absent. The reload brings the new
    // version, and the second click succeeds.
    moved["name"] = "Bert B.";
    member("u_new", moved);
    int loads = s->loadsDone();
    s->card("u_new")->activateButton()->click();
    settle(s, loads + 1);
    EXPECT_EQ(s->message(), QStringLiteral("Inzwischen von jemand anderem geändert – bitte erneut öffnen."));
    EXPECT_FALSE(stored("u_new").contains("active"));
    loads = s->loadsDone();
    // The card is looked up again because the reload has replaced the one clicked before.
    s->card("u_new")->activateButton()->click();
    settle(s, loads + 1);
    EXPECT_TRUE(s->message().isEmpty());
    EXPECT_EQ(stored("u_new")["active"], true);
    EXPECT_EQ(stored("u_new")["pendingDpa"], false);
    EXPECT_EQ(s->activeHeading()->text(), QStringLiteral("Aktive Mitarbeiter (2)"));

    // The server refuses the deletion.
    cloud.emu().faults.deny.push_back({"kennelmanager", "members", "write"});
    pending = s->_delete(*listed(s, "u_gone"));
    auto* ask = opened<ZelvDialog>(&window, "memberDeleteConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), QStringLiteral("Mitglied löschen?"));
    EXPECT_TRUE(texts<QLabel>(ask).contains(QStringLiteral(
        "„Gina“ wird aus dem Kennel entfernt. Bisherige Einträge der Person (Trainings, Notizen) bleiben erhalten. Das kann nicht rückgängig gemacht werden.")));
    // Deletion and reload start only once the dialog is confirmed, so the count is taken after it
    // opens and just before the click.
    loads = s->loadsDone();
    ask->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    settle(s, loads + 1);
    EXPECT_EQ(s->message(), QStringLiteral("Der Server hat das Löschen abgelehnt (keine Berechtigung)."));
    EXPECT_TRUE(s->messageLabel()->isVisible());
    EXPECT_TRUE(s->card("u_gone"));
    cloud.emu().faults.deny.clear();

    // Allowed: member and directory entry go, nothing else of the person.
    s->card("u_gone")->deleteButton()->click();
    ask = opened<ZelvDialog>(&window, "memberDeleteConfirm");
    ASSERT_TRUE(ask);
    loads = s->loadsDone();
    ask->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    settle(s, loads + 1);
    EXPECT_TRUE(s->message().isEmpty());
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/members/u_gone").has_value());
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/directory/u_gone").has_value());
    EXPECT_FALSE(s->card("u_gone"));
    // Bert was activated earlier and Gina is deleted, so nobody inactive is left and the second
    // heading is not built at all.
    EXPECT_FALSE(s->inactiveHeading());
}

TEST_F(MembersTest, PhotoIsPickedShapedAndStored) {
    viewer(Role::kennelmanager);
    // The messenger is a local object behind a global pointer, so the pointer is set back to null
    // before the test ends; otherwise it would outlive the object.
    tests::FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    const QString file = pngFile(tests::tempDir(QStringLiteral("member_photo")), 400, 200);
    QString answer = file;
    // The lambda captures `answer` by reference, so assigning another path later changes what the
    // next pick returns.
    messenger.answer(engine::kFileSelectorChannel, "openFile", [&](const engine::Value&) { return engine::Value(answer.toStdString()); });
    auto* s = open(true);
    auto* e = edit(s, me);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->photoButton()->text(), QStringLiteral("Foto auswählen"));
    EXPECT_FALSE(e->photoDelete()->isVisible());
    tests::run(e->pickPhoto());
    EXPECT_EQ(e->photoButton()->text(), QStringLiteral("Foto ändern"));
    EXPECT_TRUE(e->avatar()->hasPicture());
    // A file that is no picture leaves the photo as it is.
    const QString junk = tests::tempDir(QStringLiteral("member_photo_bad")) + QStringLiteral("/x.png");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    answer = junk;
    const std::string before = e->draft().photo;
    tests::run(e->pickPhoto());
    EXPECT_EQ(e->draft().photo, before);
    save(s, e);
    const std::string photo = stored(me)["photo"];
    // rfind() with position 0 tests the prefix only. The picked file was a 400 x 200 PNG; what is
    // stored is a JPEG data URL of 160 x 160, so picking both re-encodes the picture and makes it
    // square.
    ASSERT_EQ(photo.rfind("data:image/jpeg;base64,", 0), 0u);
    EXPECT_EQ(dogs::photoImage(photo).size(), QSize(160, 160));
    EXPECT_TRUE(s->card(me)->findChild<MemberAvatar*>()->hasPicture());
    setPlatformMessenger(nullptr);

    // A photo beyond the caps on another member's document shows the icon.
    member("u_big", Json{{"role", "guide"}, {"active", true}, {"photo", "data:image/jpeg;base64," + std::string(dogs::kMaxPhotoUrlChars, 'A')}});
    const int loads = s->loadsDone();
    pending = s->_load();
    settle(s, loads + 1);
    auto* list = open(false);
    EXPECT_FALSE(list->card("u_big")->findChild<MemberAvatar*>()->hasPicture());
}

TEST_F(MembersTest, InvitationCodeIsWrittenShownAndCopied) {
    viewer(Role::admin);
    auto* s = open();
    pending = s->_invite();
    auto* d = opened<InviteDialog>(&window);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Einladung erstellen"));
    QStringList roles;
    for (int i = 0; i < d->roleBox()->count(); ++i) roles << d->roleBox()->itemText(i);
    // Admin is missing from the choices even though the viewer is an admin, so an invitation
    // cannot hand out that role.
    EXPECT_EQ(roles, (QStringList{"Kennelmanager", "Guide", "Doghandler", "Guide & Doghandler", "Tierarzt", "Sonstige"}));
    EXPECT_EQ(d->roleBox()->currentText(), QStringLiteral("Guide"));

    // No connection: the message, and the next attempt draws a new code.
    cloud.refuse();
    // A failed attempt leaves the form open with its message, and the same dialog is used again
    // once the cloud is back.
    tests::run(d->create());
    EXPECT_EQ(d->message(), QStringLiteral("Keine Verbindung."));
    EXPECT_TRUE(d->messageLabel()->isVisible());
    EXPECT_FALSE(d->showsCode());
    ASSERT_TRUE(cloud.resume());
    d->roleBox()->setCurrentIndex(4);
    emit d->roleBox()->activated(4);
    d->nameField()->setText(QStringLiteral("  Ole "));
    const qint64 before = zelvori::now().toMSecsSinceEpoch();
    d->createButton()->click();
    ASSERT_TRUE(tests::waitUntil([&] { return d->showsCode(); }));
    const std::string code = d->code();
    // Eight characters from 24 letters and 8 digits; I, O, 0 and 1 are left out because they are
    // easily confused when read aloud or copied by hand.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{8}$")).match(QString::fromStdString(code)).hasMatch());
    const Json inv = *cloud.emu().doc("kennels/k1/invites/" + code);
    std::vector<std::string> keys;
    for (auto it = inv.begin(); it != inv.end(); ++it) keys.push_back(it.key());
    // Compares names and order together, so an extra, missing or moved key fails the test.
    EXPECT_EQ(keys, (std::vector<std::string>{"role", "perms", "name", "active", "createdBy", "createdAt", "expiresAt"}));
    EXPECT_EQ(inv["role"], "vet");
    EXPECT_EQ(inv["name"], "Ole");
    EXPECT_EQ(inv["createdBy"], me);
    EXPECT_GE(inv["createdAt"].get<qint64>(), before);
    // 604,800,000 ms is 7 * 24 * 3600 * 1000, seven days. The 5 ms of slack allow for the two
    // times being taken from separate clock readings.
    EXPECT_NEAR(double(inv["expiresAt"].get<qint64>() - inv["createdAt"].get<qint64>()), 604'800'000.0, 5.0);
    // The document is stored under the bare code, but people are shown and copy it with the
    // kennel's id in front, such as "k1-" plus the code.
    EXPECT_EQ(d->codeLabel()->text(), QStringLiteral("k1-") + QString::fromStdString(code));
    EXPECT_TRUE(d->codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The code stays in one piece: no width lets it break at its hyphen.
    const QFontMetrics codeMetrics(d->codeLabel()->font());
    EXPECT_GE(d->codeLabel()->minimumSizeHint().width(), codeMetrics.horizontalAdvance(d->codeLabel()->text()));
    EXPECT_LT(d->codeLabel()->height(), 2 * codeMetrics.lineSpacing());
    EXPECT_FALSE(d->createButton()->isVisible());
    QTest::qWait(30);
    tests::saveScreenshot(d, QStringLiteral("invite_code"));
    d->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("k1-") + QString::fromStdString(code));
    EXPECT_EQ(toast(), QStringLiteral("Code kopiert"));
    d->closeButton()->click();
    EXPECT_TRUE(tests::waitUntil([&] { return window.findChildren<InviteDialog*>().empty(); }));
}
