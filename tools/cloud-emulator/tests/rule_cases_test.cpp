// One request per case: names of who acted, a plan's run, what a write
// answers, the health log, rules before preconditions and audit lines that
// go with their entries, each tried with the token of the member at hand.
#include "emulator_fixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// Ends in a slash, so a path from at() can follow directly. The project has to be the one the
// fixture gives to LocalCloud.
const QByteArray kRcDocs = "/v1/projects/demo-test/databases/(default)/documents/";

struct RcMember {
    const char* key;
    const char* role;
    const char* name;
    bool breeding = false;
};
// Names count as much as roles: the cases send "Gerd" as the guide's own name and "Vera" or
// "Greta" as somebody else's. There are two guides so that a colleague of equal role can be tried.
const RcMember kRcMembers[] = {{"admin", "admin", "Anna"}, {"manager", "kennelmanager", "Karl"}, {"guide", "guide", "Gerd"},
                           {"guide2", "guide", "Greta"}, {"vet", "vet", "Vera"},          {"other", "other", "Otto"}};

// Counts back from today in UTC, so plans keep their age whenever the tests run and whatever the
// machine's time zone. On 2026-03-01, n = 2 gives "2026-02-27" and n = 0 the day itself.
std::string rcDaysBack(int n) { return QDateTime::currentDateTimeUtc().date().addDays(-n).toString(Qt::ISODate).toStdString(); }

// Signs in one client per entry of kRcMembers and seeds its member document. Tests seed further
// documents through cloud.emu(), act as a member through as() or patch(), and compare the outcome
// with the store. Writes through the client go into allowed(), which yields a plain yes or no;
// patch() is for tests that need the bare status and body.
class RuleCases : public ::testing::Test {
protected:
    explicit RuleCases(QString dataFile = {}) : cloud("test-api-key", "demo-test", std::move(dataFile)) {
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}, {"adminCount", 1}});
        for (const auto& m : kRcMembers) {
            who[m.key] = cloud.signedIn(std::string(m.key) + "@x.org");
            // uid() looks the client up in who, so the sign-in above has to be stored first; at()
            // throws for a key that is not there.
            cloud.emu().seed("kennels/k1/members/" + uid(m.key),
                             Json{{"role", m.role}, {"active", true}, {"perms", Json::array()}, {"name", m.name}});
        }
    }
    std::string uid(const std::string& key) { return who.at(key)->uid(); }
    FirebaseRest& as(const std::string& key) { return *who.at(key); }
    static std::string at(const std::string& p) { return "kennels/k1/" + p; }
    // Whether the write went through; any refusal must be the store's 403.
    bool allowed(QCoro::Task<std::optional<std::string>> write) {
        try {
            run(std::move(write));
            return true;
        } catch (const RestException& e) {
            EXPECT_TRUE(e.isDenied()) << e.what();
            return false;
        }
    }
    // One raw PATCH with the member's token; `query` after the document name.
    LocalCloud::Answer patch(const std::string& key, const std::string& path, const Json& fields, const QByteArray& query = {}) {
        // The body is made before the header because Content-Length needs its size in bytes, which
        // for a text like "durchgeführt" is more than its letters.
        const QByteArray body = QByteArray::fromStdString(Json{{"fields", emulator::fieldsToTyped(fields)}}.dump());
        const QByteArray target = kRcDocs + QByteArray::fromStdString(at(path)) + query;
        return cloud.send("PATCH " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " +
                          QByteArray::fromStdString(*as(key).idToken()) + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\n\r\n" + body);
    }
    LocalCloud cloud;
    std::map<std::string, std::unique_ptr<FirebaseRest>> who;
};

// The whole stored plan of a run that is done, created by the guide's colleague.
Json rcFinishedRun(const std::string& by, const std::string& day) {
    // The one passed in is creator, assignee and doer at once, so for the guide's own run no
    // missing tie to the plan can explain a refusal.
    return Json{{"date", day}, {"createdBy", by}, {"assignedTo", Json::array({by})}, {"status", "durchgeführt"}, {"closed", true},
                {"distKm", 24.5}, {"durationMin", 95}, {"resultNote", "gut"}, {"doneBy", by}};
}

}  // namespace

TEST_F(RuleCases, EveryNameOfWhoActedIsTheCallers) {
    const std::string g = uid("guide"), g2 = uid("guide2"), v = uid("vet");
    // Made by the admin, assigned to the guide and already under way, so finishing it is the next
    // step. The two cases that finish it differ in doneBy alone.
    cloud.emu().seed(at("trainings/t1"), Json{{"date", rcDaysBack(1)}, {"createdBy", uid("admin")}, {"assignedTo", Json::array({g})},
                                              {"status", "unterwegs"}});
    cloud.emu().seed(at("tasks/t1"), Json{{"title", "Füttern"}, {"assignee", g}, {"done", false}});
    cloud.emu().seed(at("equipment/e1"), Json{{"name", "Schlitten"}, {"type", "sled"}, {"status", "ready"}, {"log", Json::array()}});
    cloud.emu().seed(at("notes/n1"), Json{{"text", "Futter"}, {"by", uid("admin")}});
    struct Case {
        const char* what;
        const char* key;
        // Takes the client as an argument, so one table can hold the writes of several members;
        // the loop picks the client by key.
        std::function<QCoro::Task<std::optional<std::string>>(FirebaseRest&)> write;
        bool allowed;
    };
    // The cases share one store, so their order counts. On t1 and o9 the refused writes come
    // before the allowed one: once the guide has finished t1 or created o9, a later case would
    // meet a finished plan or an existing observation and could be refused for that instead.
    const Case cases[] = {
        {"an observation already resolved by the vet", "guide",
         [&](FirebaseRest& c) { return c.setDoc(at("observations/o9"), Json{{"dogId", "d1"}, {"text", "lahmt"}, {"reportedBy", g}, {"resolved", true}, {"resolvedBy", v}}); }, false},
        {"an assigned plan finished in a colleague's name", "guide",
         [&](FirebaseRest& c) { return c.patchDoc(at("trainings/t1"), Json{{"status", "durchgeführt"}, {"closed", true}, {"distKm", 10}, {"doneBy", g2}}); }, false},
        {"the assigned plan finished in its own name", "guide",
         [&](FirebaseRest& c) { return c.patchDoc(at("trainings/t1"), Json{{"status", "durchgeführt"}, {"closed", true}, {"distKm", 10}, {"doneBy", g}}); }, true},
        {"an observation shown as the vet's", "guide",
         [&](FirebaseRest& c) { return c.setDoc(at("observations/o9"), Json{{"dogId", "d1"}, {"text", "lahmt"}, {"reportedBy", g}, {"byName", "Vera"}}); }, false},
        {"an observation in its own name", "guide",
         [&](FirebaseRest& c) { return c.setDoc(at("observations/o9"), Json{{"dogId", "d1"}, {"text", "lahmt"}, {"reportedBy", g}, {"byName", "Gerd"}}); }, true},
        {"a give shown as the vet's", "guide",
         [&](FirebaseRest& c) { return c.setDoc(at("medLog/m9"), Json{{"careId", "c1"}, {"givenBy", g}, {"givenByName", "Vera"}}); }, false},
        {"a message shown as the vet's", "guide",
         [&](FirebaseRest& c) { return c.setDoc(at("messages/m9"), Json{{"from", g}, {"fromName", "Vera"}, {"to", "all"}, {"text", "Hallo"}}); }, false},
        {"equipment created in a guide's name", "manager",
         [&](FirebaseRest& c) { return c.setDoc(at("equipment/e9"), Json{{"name", "Lampe"}, {"type", "lamp"}, {"createdBy", g}}); }, false},
        {"a task marked done by another, by a manager", "manager",
         [&](FirebaseRest& c) { return c.patchDoc(at("tasks/t1"), Json{{"done", true}, {"doneBy", g}}); }, false},
        {"a handover note resolved in the admin's name", "guide2",
         [&](FirebaseRest& c) { return c.patchDoc(at("notes/n1"), Json{{"resolved", true}, {"resolvedBy", uid("admin")}}); }, false},
        {"an item marked in use by another", "guide",
         [&](FirebaseRest& c) { return c.patchDoc(at("equipment/e1"), Json{{"status", "in_use"}, {"inUse", Json{{"planId", "t1"}, {"by", "Greta"}, {"since", 1}}}}); }, false},
        {"an item marked in use by itself", "guide",
         [&](FirebaseRest& c) { return c.patchDoc(at("equipment/e1"), Json{{"status", "in_use"}, {"inUse", Json{{"planId", "t1"}, {"by", "Gerd"}, {"since", 1}}}}); }, true},
        {"a log entry in another's name", "guide",
         [&](FirebaseRest& c) { return c.patchDoc(at("equipment/e1"), Json{{"log", Json::array({Json{{"id", "l1"}, {"by", g2}, {"type", "check"}}})}}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace names the case, and as EXPECT does not stop the loop, one run shows every case
        // that fails.
        EXPECT_EQ(allowed(c.write(as(c.key))), c.allowed);
    }
}

TEST_F(RuleCases, ARunMovesOnlyAsThePlansStateAllowsAndOnlyForItsPeople) {
    const std::string g = uid("guide"), g2 = uid("guide2");
    // This run lies 40 days back and belongs to the colleague, while the next is 2 days old and
    // the guide's own; neither may be set back.
    cloud.emu().seed(at("trainings/old"), rcFinishedRun(g2, rcDaysBack(40)));
    cloud.emu().seed(at("trainings/mine"), rcFinishedRun(g, rcDaysBack(2)));
    // This plan and the next differ only in the assignee. The same start is refused on this one
    // and allowed on the other, so the assignment decides.
    cloud.emu().seed(at("trainings/open"), Json{{"date", rcDaysBack(0)}, {"createdBy", uid("admin")}, {"assignedTo", Json::array({g2})}, {"status", "geplant"}});
    cloud.emu().seed(at("trainings/ours"), Json{{"date", rcDaysBack(0)}, {"createdBy", uid("admin")}, {"assignedTo", Json::array({g})}, {"status", "geplant"}});
    // Starts at 120: the cases try 0 and -5000, which are refused, and 132.5, which is allowed as
    // a rise.
    cloud.emu().seed(at("equipment/e1"), Json{{"name", "Schlitten"}, {"type", "sled"}, {"status", "ready"}, {"serviceKm", 500}, {"kmSinceService", 120}});
    // Used in two places: on finished runs in the table, where it is refused, and on the started
    // plan after the loop, where it passes.
    const Json reset = {{"status", "geplant"}, {"startedAt", ""}, {"startedBy", ""}};
    struct Case {
        const char* what;
        std::string path;
        Json fields;
        bool allowed;
    };
    // The cases run in order on one store. The two refused changes to "ours" need it still planned
    // and so come before its start, which in turn leaves it under way for the reset after the
    // loop.
    const Case cases[] = {
        {"a colleague's finished run outside the window set back", "trainings/old", reset, false},
        {"its own finished run set back", "trainings/mine", reset, false},
        {"its own finished run's distance wiped", "trainings/mine", Json{{"distKm", 0}}, false},
        {"a colleague's open plan started", "trainings/open", Json{{"status", "unterwegs"}, {"startedAt", 1}, {"startedBy", "Gerd"}}, false},
        {"a colleague's open plan finished", "trainings/open", Json{{"status", "durchgeführt"}, {"closed", true}, {"doneBy", g}}, false},
        {"a colleague's open plan given the day's weather", "trainings/open", Json{{"weather", Json{{"tmax", 3}}}}, true},
        {"its assigned plan reset while planned", "trainings/ours", Json{{"status", "geplant"}, {"startedAt", 5}, {"startedBy", "Gerd"}}, false},
        {"its assigned plan given a status of its own", "trainings/ours", Json{{"status", "abgesagt"}}, false},
        {"its assigned plan started", "trainings/ours", Json{{"status", "unterwegs"}, {"startedAt", 1}, {"startedBy", "Gerd"}}, true},
        {"an item's kilometres set to 0", "equipment/e1", Json{{"kmSinceService", 0}}, false},
        {"an item's kilometres set below 0", "equipment/e1", Json{{"kmSinceService", -5000}}, false},
        {"an item's kilometres grown by a run", "equipment/e1", Json{{"kmSinceService", 132.5}}, true},
        {"an item retired", "equipment/e1", Json{{"status", "retired"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, since an allowed case before it may have changed the same
        // document, as with "ours". Every path in the table is seeded, so both optionals hold a
        // value when dumped.
        const auto before = cloud.emu().doc(at(c.path));
        EXPECT_EQ(allowed(as("guide").patchDoc(at(c.path), c.fields)), c.allowed);
        if (!c.allowed) EXPECT_EQ(cloud.emu().doc(at(c.path))->dump(), before->dump());
    }
    // Resetting its started plan works again.
    EXPECT_TRUE(allowed(as("guide").patchDoc(at("trainings/ours"), reset)));
}

TEST_F(RuleCases, AWriteAnswersOnlyWhatTheCallerMayRead) {
    // The chip value doubles as a marker that is looked for in the answer, as is the result note
    // of the plan below.
    cloud.emu().seed(at("dogs/d1"), Json{{"name", "Luna"}, {"chip", "276000000000001"}});
    cloud.emu().seed(at("trainings/t1"), Json{{"date", rcDaysBack(60)}, {"createdBy", uid("admin")}, {"status", "durchgeführt"}, {"resultNote", "geheim"}});
    // A write that changes nothing is judged as the change it names.
    const auto dog = patch("other", "dogs/d1", Json{{"name", "Luna"}}, "?updateMask.fieldPaths=name");
    EXPECT_EQ(dog.status, 403);
    // An accepted PATCH can answer with the whole document, not just the masked field. Were this
    // write let through because it changes nothing, its sender would get the chip number back.
    EXPECT_FALSE(dog.body.contains("276000000000001"));
    // This variable hides the helper run() for the rest of the test.
    const auto run = patch("guide", "trainings/t1", Json{{"status", "durchgeführt"}}, "?updateMask.fieldPaths=status");
    EXPECT_EQ(run.status, 403);
    EXPECT_FALSE(run.body.contains("geheim"));
    // A write the caller may make but not read back answers its name and time only.
    const auto flagged = patch("guide", "haudit/h8", Json{{"dogId", "d1"}, {"kind", "vet_flag_on"}, {"by", uid("guide")}, {"note", "intern"}});
    // Stops here if the write failed, as the checks below read a successful answer. The body is
    // printed to show the reason.
    ASSERT_EQ(flagged.status, 200) << flagged.body.toStdString();
    const Json answer = Json::parse(flagged.body.toStdString());
    EXPECT_FALSE(answer.contains("fields"));
    EXPECT_TRUE(answer.contains("updateTime"));
    // The default keeps a missing name from throwing; the search then finds nothing and the check
    // fails as it should.
    EXPECT_NE(answer.value("name", std::string()).find("haudit/h8"), std::string::npos);
    // The vet reads it whole.
    const auto vetLine = patch("vet", "haudit/h7", Json{{"dogId", "d1"}, {"kind", "vet_flag_on"}, {"by", uid("vet")}});
    // The same kind of line as the guide's, so it is the reader that decides whether the fields
    // come back.
    EXPECT_TRUE(Json::parse(vetLine.body.toStdString()).contains("fields"));
}

TEST_F(RuleCases, TheHealthLogIsAddedToNeverRewritten) {
    const std::string v = uid("vet");
    cloud.emu().seed(at("careEvents/e1"), Json{{"careId", "c1"}, {"kind", "resolved"}, {"by", v}});
    cloud.emu().seed(at("care/c1"), Json{{"dogId", "d1"}, {"type", "Impfung"}, {"createdBy", v}, {"note", "Tollwut"}});
    EXPECT_FALSE(allowed(as("manager").patchDoc(at("careEvents/e1"), Json{{"kind", "lifted"}})));
    EXPECT_TRUE(refusal(as("admin").deleteDoc(at("careEvents/e1"))).isDenied());
    EXPECT_TRUE(refusal(as("admin").deleteDoc(at("care/c1"))).isDenied());
    // The admin's restore brings back what is missing, rewrites nothing there.
    run(as("admin").setDoc(at("restores/" + uid("admin")), Json{{"by", uid("admin")}}));
    EXPECT_FALSE(allowed(as("admin").setDoc(at("care/c1"), Json{{"dogId", "d1"}, {"type", "Impfung"}, {"createdBy", v}, {"note", "Staupe"}})));
    EXPECT_FALSE(allowed(as("admin").setDoc(at("careEvents/e1"), Json{{"careId", "c2"}, {"kind", "resolved"}, {"by", v}})));
    // c2 is not stored yet, so the restore may create it, even with the vet as createdBy though
    // the admin is writing.
    EXPECT_TRUE(allowed(as("admin").setDoc(at("care/c2"), Json{{"dogId", "d1"}, {"type", "Impfung"}, {"createdBy", v}})));
    // Still the seeded note and not "Staupe", so the refused whole write has left the entry alone.
    EXPECT_EQ((*cloud.emu().doc(at("care/c1")))["note"], "Tollwut");
}

TEST_F(RuleCases, TheRestoreRecordEndsAfterThirtyMinutes) {
    run(as("admin").setDoc(at("restores/" + uid("admin")), Json{{"by", uid("admin")}}));
    // The note bears the guide's name while the admin sends it, so it needs the restore; a note in
    // the admin's own name would not show when that ends.
    const Json note = {{"text", "x"}, {"by", uid("guide")}};
    EXPECT_TRUE(allowed(as("admin").setDoc(at("notes/n1"), note)));
    // Moves the emulator's clock instead of waiting: 31 * 60 * 1000 = 1,860,000 ms, one minute
    // past the limit.
    cloud.emu().faults.clockOffsetMs = 31LL * 60 * 1000;
    // A new id, so the refusal cannot come from overwriting n1.
    EXPECT_FALSE(allowed(as("admin").setDoc(at("notes/n2"), note)));
}

// Stands outside the fixture because it needs a data file, which keeps the documents over the
// restart. The uids are taken beforehand, as the paths used afterwards are built from them.
TEST(RuleCasesRestart, TheRestoreRecordEndsAtARestart) {
    const QString file = tempDir(QStringLiteral("restore-restart")) + QStringLiteral("/cloud.json");
    LocalCloud cloud("test-api-key", "demo-test", file);
    auto admin = cloud.signedIn("a@x.org");
    auto guide = cloud.signedIn("g@x.org");
    const std::string a = admin->uid(), g = guide->uid();
    cloud.emu().seed("kennels/k1/members/" + a, Json{{"role", "admin"}, {"active", true}, {"name", "Anna"}});
    run(admin->setDoc("kennels/k1/restores/" + a, Json{{"by", a}}));
    EXPECT_NO_THROW(run(admin->setDoc("kennels/k1/notes/n1", Json{{"text", "x"}, {"by", g}})));
    cloud.restart();
    admin = cloud.signedIn("a@x.org");
    // The record is still stored, so the refusal below cannot come from its absence: a restart
    // ends the restore even though its document lives on.
    ASSERT_TRUE(cloud.emu().doc("kennels/k1/restores/" + a).has_value());
    EXPECT_TRUE(refusal(admin->setDoc("kennels/k1/notes/n2", Json{{"text", "x"}, {"by", g}})).isDenied());
}

TEST_F(RuleCases, APreconditionTellsNothingToWhoMayNotRead) {
    cloud.emu().seed(at("trainings/t1"), Json{{"date", rcDaysBack(1)}, {"createdBy", uid("admin")}});
    struct Case {
        const char* what;
        const char* key;
        std::string path;
        QByteArray query;
        int status;
    };
    // The vet gets 403 whatever the precondition says, so the status does not give away whether a
    // plan exists or how old it is. The manager sends the first two requests as well and gets the
    // true answers, 409 for the stored t1 and 404 for t9, which is never seeded.
    const Case cases[] = {
        {"create on an existing plan by the vet", "vet", "trainings/t1", "?currentDocument.exists=false", 403},
        {"change of a missing plan by the vet", "vet", "trainings/t9", "?currentDocument.exists=true", 403},
        {"change of an older version by the vet", "vet", "trainings/t1", "?currentDocument.updateTime=2020-01-01T00:00:00.000000Z", 403},
        {"create on an existing plan by a manager", "manager", "trainings/t1", "?currentDocument.exists=false", 409},
        {"change of a missing plan by a manager", "manager", "trainings/t9", "?currentDocument.exists=true", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // createdBy is the caller's own uid, so the vet is not refused for using another's name.
        EXPECT_EQ(patch(c.key, c.path, Json{{"date", rcDaysBack(1)}, {"createdBy", uid(c.key)}}, c.query).status, c.status);
    }
    // An audit line the guide may add but not read: another's line tells nothing;
    // its own line sent again (the answer was lost) meets its own write.
    const Json mine = {{"dogId", "d1"}, {"kind", "med_given"}, {"by", uid("guide")}};
    cloud.emu().seed(at("haudit/h1"), Json{{"dogId", "d1"}, {"kind", "med_given"}, {"by", uid("vet")}});
    // The stored line is the vet's and differs from the one sent only in "by". A 409 here would
    // tell the guide that it exists.
    EXPECT_EQ(patch("guide", "haudit/h1", mine, "?currentDocument.exists=false").status, 403);
    // Has to succeed, as the next request is meant to meet this very line. Its 409 tells a client
    // that lost the first answer that the line is already there.
    ASSERT_EQ(patch("guide", "haudit/h2", mine, "?currentDocument.exists=false").status, 200);
    EXPECT_EQ(patch("guide", "haudit/h2", mine, "?currentDocument.exists=false").status, 409);
}

TEST_F(RuleCases, AnAuditLineGoesWithItsEntry) {
    const Json injury = {{"dogId", "d1"}, {"type", "Verletzung"}, {"date", "2026-01-02"}};
    // entityId ties the line to an entry under care/, and "by" is the member who sends it.
    auto line = [&](const std::string& key, const std::string& entry) {
        return Json{{"dogId", "d1"}, {"kind", "inj_add"}, {"entityId", entry}, {"by", uid(key)}};
    };
    // The guide's injury entry is refused, and so is its line.
    Json guideEntry = injury;
    guideEntry["createdBy"] = uid("guide");
    EXPECT_FALSE(allowed(as("guide").setDoc(at("care/c1"), guideEntry)));
    // c1 was refused above and never stored, so there is no entry for this line to go with.
    EXPECT_FALSE(allowed(as("guide").setDoc(at("haudit/h1"), line("guide", "c1"))));
    EXPECT_FALSE(cloud.emu().doc(at("haudit/h1")).has_value());
    // The vet's goes through with its line, one after the other or together.
    Json vetEntry = injury;
    vetEntry["createdBy"] = uid("vet");
    EXPECT_TRUE(allowed(as("vet").setDoc(at("care/c2"), vetEntry)));
    EXPECT_TRUE(allowed(as("vet").setDoc(at("haudit/h2"), line("vet", "c2"))));
    // c3 comes into being only with this commit, so its line has to be judged together with the
    // entry and not against the store as it was before.
    EXPECT_NO_THROW(run(as("vet").commit({{vetEntry, at("care/c3")}, {line("vet", "c3"), at("haudit/h3")}})));
    // A removal's line only once the entry is gone.
    Json removal = line("manager", "c2");
    removal["kind"] = "care_delete";
    // c2 is still stored from above, so a line that reports its removal is refused.
    EXPECT_FALSE(allowed(as("manager").setDoc(at("haudit/h4"), removal)));
}
