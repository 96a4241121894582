// The access rules as a table: every collection × role × operation with the
// answer expected beside it, tried with signed-in clients of each role. A
// refused write must leave the stored document as it was.
#include "emulator_fixture.h"

#include "access_rules.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace zelvori;
using namespace zelvori::tests;
using emulator::Json;

namespace {

// The actors, in the order of the expectation strings: admin, kennelmanager,
// guide, doghandler, guidehandler, vet, other, and a guide with the breeding right.
struct Actor {
    // Signs the actor in, and is also the name $myname stands for, since tryCase passes the
    // client's e-mail to fill as the member's name.
    const char* email;
    // Signing in gives no role: seedMembers writes this text into the actor's member document, and
    // the rules go by that document. A test can therefore change a role by seeding the document
    // again, with the same client still signed in.
    const char* role;
    // True puts "breeding" into the member's perms. The last actor shares the role guide with the
    // third, so where the third and the eighth column differ, as in "yy.....y", the right alone
    // makes the difference.
    bool breeding;
};
// The position ties everything together: actor i is clients[i], and its answer is character i of
// each expect string. Tests below also pick actors by number, such as 2 for the guide or 7 for the
// guide with the breeding right. An actor put in anywhere but at the end shifts all of these, and
// one added at the end needs a ninth character in each row.
const Actor kActors[] = {{"a@x.org", "admin", false},      {"k@x.org", "kennelmanager", false}, {"g@x.org", "guide", false},
                         {"d@x.org", "doghandler", false}, {"h@x.org", "guidehandler", false},  {"v@x.org", "vet", false},
                         {"o@x.org", "other", false},      {"b@x.org", "guide", true}};

// create and overwrite are sent alike, with setDoc; what tells them apart is the row's seed, empty
// for a create and filled for an overwrite. change patches the fields named, and list, query and
// get are reads, for which the check of the stored document is skipped.
enum class Op { create, change, overwrite, remove, list, query, get };

// One row of the table, tried once for each actor. The JSON texts are parsed only when the row is
// tried, so a slip in one shows as an exception during the test and not when the table is built.
struct Case {
    const char* what;
    Op op;
    // May hold $me once, in any place, which pathOf replaces with the actor's uid; "" means the
    // kennel document itself. For a list or a query it names the collection, and a query takes it
    // as it stands, without replacing $me.
    const char* path;  // below kennels/k1/
    // Written afresh before each actor's try, so a change or removal that went through for one
    // actor does not reach the next. With "" a write finds its path cleared instead, while a read
    // runs over whatever the earlier rows left.
    const char* seed;  // the document before, "" for none
    // A create or overwrite sends it as the whole document, a change only as the fields to alter.
    // A query's value must be a JSON string, because tryCase takes all three parts out as text.
    const char* write; // fields to write; for a query: field, op and value as ["f", "OP", "v"]
    // Read by the actor's number, so it needs exactly one character for each of the eight actors;
    // any character but 'y' counts as refused.
    const char* expect;  // per actor: 'y' allowed, '.' refused
};

// The day `n` days before today (UTC), as the emulator counts.
std::string daysBack(int n) { return QDateTime::currentDateTimeUtc().date().addDays(-n).toString(Qt::ISODate).toStdString(); }

// "$me" stands for the acting member's uid, "$myname" for the name the app
// shows for it (its e-mail: the members here have no name), "$admin" for the
// admin's uid, in keys and values; "$recent" for a day 10 days back, "$old"
// for one 40 days back.
Json fill(const Json& j, const std::string& me, const std::string& admin, const std::string& myName = {}) {
    // Replaces only a string that is a placeholder as a whole: "$me" becomes the uid, but "$me_t1"
    // stays as it is. Paths that join $me with more text go through pathOf instead. A string that
    // matches none of the five comes back unchanged.
    auto sub = [&](const std::string& s) {
        return s == "$me" ? me : s == "$myname" ? myName : s == "$admin" ? admin : s == "$recent" ? daysBack(10) : s == "$old" ? daysBack(40) : s;
    };
    if (j.is_string()) return sub(j.get<std::string>());
    if (j.is_array()) {
        // Starting from Json::array() keeps an empty array an array: a default Json is null, and
        // "pool":[] would turn into null. The object branch starts from Json::object() for the
        // same reason, with "readBy":{}.
        Json out = Json::array();
        for (const auto& e : j) out.push_back(fill(e, me, admin, myName));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        // Keys are filled like values, so {"readBy":{"$me":true}} becomes a read mark under the
        // actor's own uid, with true passed through.
        for (auto it = j.begin(); it != j.end(); ++it) out[sub(it.key())] = fill(it.value(), me, admin, myName);
        return out;
    }
    return j;
}

// A row reads column by column: "yy......" on "dog renamed" means that the admin and the
// kennelmanager may rename a dog and the six others are refused. In the rows that write $admin as
// the writer's name, "y......." is no special right of the admin: for actor 0, $admin and $me are
// the same uid, so it alone writes in its own name. The training rows with $recent and $old lie on
// either side of the limit for the field roles; a fixed date there would cross it as time passes.
const Case kCases[] = {
    // dogs: the register is the managers'; the vet flag, weights and breeding fields by role
    {"dog created", Op::create, "dogs/d9", "", R"({"name":"Nala"})", "yy......"},
    {"pup taken over into the register", Op::create, "dogs/d9", "", R"({"name":"Nala","litterId":"l1"})", "yy.....y"},
    {"dog renamed", Op::change, "dogs/d1", R"({"name":"Luna"})", R"({"name":"Lunaa"})", "yy......"},
    {"vet flag set", Op::change, "dogs/d1", R"({"name":"Luna","needsVet":false})", R"({"needsVet":true,"needsVetBy":"$me","needsVetAt":"2026-01-02T08:00:00Z"})", "yyyyyy.y"},
    {"vet flag set in another's name", Op::change, "dogs/d1", R"({"name":"Luna","needsVet":false})", R"({"needsVet":true,"needsVetBy":"$admin"})", "y......."},
    {"vet flag lifted", Op::change, "dogs/d1", R"({"name":"Luna","needsVet":true})", R"({"needsVet":false,"needsVetResetBy":"$me","needsVetResetReason":"ok"})", "yy...y.."},
    {"weight added", Op::change, "dogs/d1", R"({"name":"Luna","weight":20,"weightLog":[{"id":"w1","value":"20"}]})", R"({"weight":21,"weightLog":[{"id":"w1","value":"20"},{"id":"w2","value":"21"}]})", "yyyyyy.y"},
    {"weight taken out", Op::change, "dogs/d1", R"({"name":"Luna","weight":20,"weightLog":[{"id":"w1","value":"20"}]})", R"({"weightLog":[]})", "yy.....y"},
    {"breeding status", Op::change, "dogs/d1", R"({"name":"Luna"})", R"({"breedStatus":"active","updatedBy":"$me"})", "yy.....y"},
    {"dog removed", Op::remove, "dogs/d1", R"({"name":"Luna"})", "", "yy......"},
    // health records
    {"care entry", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Impfung","createdBy":"$me"})", "yy...y.."},
    {"vet visit", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Tierarzt","createdBy":"$me","by":"$me"})", "yy...y.."},
    {"vet visit in the admin's name", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Tierarzt","createdBy":"$me","by":"$admin"})", "y......."},
    {"heat entered", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Läufigkeit","by":"$me","createdBy":"$me"})", "yy.....y"},
    {"breeding exam", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Tierarzt","brExam":"hd","by":"$me","createdBy":"$me"})", "yy.....y"},
    {"care entry changed", Op::change, "care/c1", R"({"dogId":"d1","type":"Impfung"})", R"({"note":"x"})", "........"},
    {"heat changed", Op::change, "care/c1", R"({"dogId":"d1","type":"Läufigkeit"})", R"({"note":"x"})", "yy.....y"},
    {"heat ended", Op::change, "care/c1", R"({"dogId":"d1","type":"Läufigkeit","heatEnd":""})", R"({"heatEnd":"2026-01-20","heatEndKind":"confirmed","heatEndBy":"$me","heatEndAt":1})", "yy.....y"},
    {"heat ended in the admin's name", Op::change, "care/c1", R"({"dogId":"d1","type":"Läufigkeit"})", R"({"heatEnd":"2026-01-20","heatEndBy":"$admin"})", "y......."},
    {"heat made another entry", Op::change, "care/c1", R"({"dogId":"d1","type":"Läufigkeit"})", R"({"type":"Impfung"})", "........"},
    {"heat removed", Op::remove, "care/c1", R"({"dogId":"d1","type":"Läufigkeit"})", "", "yy.....y"},
    {"care entry removed", Op::remove, "care/c1", R"({"dogId":"d1","type":"Impfung"})", "", "........"},
    {"care event", Op::create, "careEvents/e9", "", R"({"careId":"c1","kind":"closed"})", "yy...y.."},
    {"restriction lifted in the admin's name", Op::create, "careEvents/e9", "", R"({"careId":"c1","kind":"lifted","by":"$admin"})", "y......."},
    {"observation in the admin's name", Op::create, "observations/o9", "", R"({"dogId":"d1","text":"lahmt","reportedBy":"$admin"})", "y......."},
    {"duty status in the admin's name", Op::create, "opStatus/s9", "", R"({"dogId":"d1","level":0,"by":"$admin"})", "y......."},
    {"observation", Op::create, "observations/o9", "", R"({"dogId":"d1","text":"lahmt"})", "yyyyyy.y"},
    {"observation resolved", Op::change, "observations/o1", R"({"dogId":"d1"})", R"({"resolved":true})", "yy...y.."},
    {"manual duty status", Op::create, "opStatus/s9", "", R"({"dogId":"d1","level":"green"})", "yy......"},
    {"medication give", Op::create, "medLog/m9", "", R"({"careId":"c1","givenBy":"$me"})", "yyyyyyyy"},
    {"medication give changed", Op::change, "medLog/m1", R"({"careId":"c1"})", R"({"note":"x"})", "........"},
    {"medication give in the admin's name", Op::create, "medLog/m9", "", R"({"careId":"c1","givenBy":"$admin"})", "y......."},
    {"give taken back", Op::create, "medLog/mc9", "", R"({"careId":"c1","correctionOf":"mg_c1_2026-01-02","kind":"correction","reason":"falsch","givenBy":"$me"})", "yy......"},
    {"medication give removed", Op::remove, "medLog/m1", R"({"careId":"c1"})", "", "........"},
    // tasks: managers; the assignee finishes; breeders keep the breeding stage tasks
    {"task created", Op::create, "tasks/t9", "", R"({"title":"Füttern","assignee":"x","createdBy":"$me"})", "yy......"},
    {"task created in the admin's name", Op::create, "tasks/t9", "", R"({"title":"Füttern","assignee":"x","createdBy":"$admin"})", "y......."},
    {"task edited", Op::change, "tasks/t1", R"({"title":"Füttern","assignee":"$me","createdBy":"$admin"})", R"({"title":"Tränken"})", "yy......"},
    {"own task finished", Op::change, "tasks/t1", R"({"title":"Füttern","assignee":"$me","done":false})", R"({"done":true,"doneBy":"$me","doneAt":"2026-01-02T08:00:00Z"})", "yyyyyyyy"},
    {"another's task finished", Op::change, "tasks/t1", R"({"title":"Füttern","assignee":"x","done":false})", R"({"done":true,"doneBy":"$me"})", "yy......"},
    {"task removed", Op::remove, "tasks/t1", R"({"title":"Füttern","assignee":"$me"})", "", "yy......"},
    {"breeding stage task created", Op::create, "tasks/t9", "", R"({"title":"Ultraschall","assignee":"","brKey":"p1:us","createdBy":"$me"})", "yy.....y"},
    {"breeding stage task moved", Op::change, "tasks/t1", R"({"title":"Ultraschall","assignee":"","brKey":"p1:us"})", R"({"due":"2026-02-01"})", "yy.....y"},
    {"breeding stage task removed", Op::remove, "tasks/t1", R"({"title":"Ultraschall","assignee":"","brKey":"p1:us"})", "", "yy.....y"},
    {"unassigned breeding stage task finished", Op::change, "tasks/t1", R"({"title":"Röntgen","assignee":"","brKey":"p1:xray","done":false})", R"({"done":true,"doneBy":"$me","doneAt":"2026-01-02T08:00:00Z","feedback":"ok"})", "yy.....y"},
    {"unassigned breeding stage task finished and renamed", Op::change, "tasks/t1", R"({"title":"Röntgen","assignee":"","brKey":"p1:xray","done":false})", R"({"done":true,"doneBy":"$me","title":"X"})", "yy......"},
    {"unassigned breeding stage task finished in another's name", Op::change, "tasks/t1", R"({"title":"Röntgen","assignee":"","brKey":"p1:xray","done":false})", R"({"done":true,"doneBy":"$admin"})", "y......."},  // the admin alone: it is its own name
    {"unassigned task of no breeding stage finished", Op::change, "tasks/t1", R"({"title":"Füttern","assignee":"","done":false})", R"({"done":true,"doneBy":"$me"})", "yy......"},
    // training plans: managers edit and remove; field roles create their own and run any plan they see
    {"own plan created", Op::create, "trainings/t9", "", R"({"date":"2026-01-10","createdBy":"$me"})", "yyyyy..y"},
    {"plan created in the admin's name", Op::create, "trainings/t9", "", R"({"date":"2026-01-10","createdBy":"$admin"})", "y......."},
    {"another's plan edited", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$admin"]})", R"({"date":"2026-01-11"})", "yy......"},
    {"another's plan overwritten as own", Op::overwrite, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin"})", R"({"date":"2026-01-11","createdBy":"$me"})", "y......."},
    {"another's plan started", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","status":"geplant"})", R"({"status":"unterwegs","startedAt":1,"startedBy":"$myname"})", "yy......"},
    {"assigned plan started", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"],"status":"geplant"})", R"({"status":"unterwegs","startedAt":1,"startedBy":"$myname"})", "yyyyy..y"},
    {"assigned plan started in another's name", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"],"status":"geplant"})", R"({"status":"unterwegs","startedAt":1,"startedBy":"X"})", "........"},
    {"colleagues' open plan completed by a run record", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$admin","x"],"status":"geplant"})", R"({"status":"durchgeführt","closed":true,"kind":"Training","activity":"Schlitten","dogIds":["d1"],"assignedTo":["$admin","x"],"assignedNames":["$admin","x"],"distKm":12.5,"doneBy":"$me","doneAt":"2026-01-10T12:00:00Z","source":"manual"})", "yy......"},
    {"assigned open plan completed by a run record", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"],"status":"geplant"})", R"({"status":"durchgeführt","closed":true,"kind":"Training","activity":"Schlitten","dogIds":["d1"],"distKm":12.5,"doneBy":"$me","doneAt":"2026-01-10T12:00:00Z","source":"manual"})", "yyyyy..y"},
    {"assigned finished run set back", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"],"status":"durchgeführt","closed":true,"distKm":12.5})", R"({"status":"geplant","closed":false,"distKm":null})", "yy......"},
    {"finished plan rewritten by a run record", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","status":"durchgeführt","closed":true})", R"({"kind":"Training","activity":"Schlitten","dogIds":["d1"],"doneBy":"$me"})", "yy......"},
    {"run record in the admin's name", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","status":"geplant"})", R"({"status":"durchgeführt","activity":"Schlitten","doneBy":"$admin"})", "y......."},
    {"another's plan removed", Op::remove, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin"})", "", "yy......"},
    {"plan assigned to the caller edited", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"]})", R"({"equipIds":["e1"]})", "yyyyy..y"},
    {"own run removed", Op::remove, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$me"})", "", "yyyyy..y"},
    // saved line-ups, races, guests and the other registers: managers
    {"line-up created", Op::create, "teams/l9", "", R"({"name":"A"})", "yy......"},
    {"line-up renamed", Op::change, "teams/l1", R"({"name":"A"})", R"({"name":"B"})", "yy......"},
    {"line-up removed", Op::remove, "teams/l1", R"({"name":"A"})", "", "yy......"},
    {"race created", Op::create, "races/r9", "", R"({"name":"Finnmark"})", "yy......"},
    {"race pool changed", Op::change, "races/r1", R"({"name":"Finnmark","pool":[]})", R"({"pool":["d1"]})", "yy......"},
    {"race removed", Op::remove, "races/r1", R"({"name":"Finnmark"})", "", "yy......"},
    {"race dog entry", Op::create, "raceDogs/x9", "", R"({"raceId":"r1","dogId":"d1"})", "yy......"},
    {"dog dropped on race day", Op::change, "raceDogs/r1__d1", R"({"raceId":"r1","dogId":"d1","dropped":false,"distanceCompleted":null})", R"({"dropped":true,"dropCheckpointId":"cp1","distanceCompleted":42.5})", "yyyyy..y"},
    {"dog dropped without a start record", Op::create, "raceDogs/r1__d1", "", R"({"raceId":"r1","dogId":"d1","started":true,"dropped":true,"dropCheckpointId":null})", "yyyyy..y"},
    {"dropped start record under another id", Op::create, "raceDogs/x9", "", R"({"raceId":"r1","dogId":"d1","dropped":true})", "yy......"},
    {"dropped dog back in the race", Op::change, "raceDogs/r1__d1", R"({"raceId":"r1","dogId":"d1","dropped":true})", R"({"dropped":false})", "yy......"},
    {"start record's finish changed", Op::change, "raceDogs/r1__d1", R"({"raceId":"r1","dogId":"d1","dropped":false})", R"({"dropped":true,"finishPosition":1})", "yy......"},
    {"race-day check-in", Op::create, "raceEvents/v9", "", R"({"raceId":"r1","kind":"cp","by":"$me"})", "yyyyy..y"},
    {"race-day check-in in the admin's name", Op::create, "raceEvents/v9", "", R"({"raceId":"r1","kind":"cp","by":"$admin"})", "y......."},
    {"race-day check-out", Op::change, "raceEvents/v1", R"({"raceId":"r1","kind":"cp","by":"$admin"})", R"({"outAt":5,"dogsOut":8})", "yyyyy..y"},
    {"rest ended", Op::change, "raceEvents/v1", R"({"raceId":"r1","kind":"rest","start":1,"end":null,"by":"$admin"})", R"({"end":5})", "yyyyy..y"},
    {"stay's check-in rewritten", Op::change, "raceEvents/v1", R"({"raceId":"r1","kind":"cp","inAt":1,"by":"$admin"})", R"({"inAt":2})", "........"},
    {"drop event rewritten", Op::change, "raceEvents/v1", R"({"raceId":"r1","kind":"drop","dogId":"d1","by":"$admin"})", R"({"reason":"x"})", "........"},
    {"race event removed", Op::remove, "raceEvents/v1", R"({"raceId":"r1","kind":"cp","by":"$admin"})", "", "yy......"},
    {"guest dog", Op::create, "guests/g9", "", R"({"name":"Gast"})", "yy......"},
    {"pen", Op::create, "pens/p9", "", R"({"name":"Box A"})", "yy......"},
    {"calendar event", Op::create, "events/e9", "", R"({"title":"Tierarzt"})", "yy......"},
    {"contact", Op::create, "contacts/c9", "", R"({"name":"Praxis"})", "yy......"},
    {"contact in the admin's name", Op::create, "contacts/c9", "", R"({"name":"Praxis","by":"$admin"})", "y......."},
    {"calendar event in the admin's name", Op::create, "events/e9", "", R"({"title":"Tierarzt","by":"$admin"})", "y......."},
    {"pen in the admin's name", Op::create, "pens/p9", "", R"({"name":"Box A","by":"$admin"})", "y......."},
    {"race in the admin's name", Op::create, "races/r9", "", R"({"name":"Finnmark","by":"$admin"})", "y......."},
    {"contact's writer changed", Op::change, "contacts/c1", R"({"name":"Praxis","by":"$admin"})", R"({"by":"$me"})", "y......."},
    {"kennel configuration", Op::overwrite, "settings/cfg", R"({"units":"metric"})", R"({"units":"us"})", "yy......"},
    // equipment and stock
    {"equipment created", Op::create, "equipment/e9", "", R"({"name":"Schlitten","type":"sled","status":"ready"})", "yy......"},
    {"equipment renamed", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", R"({"name":"Rennschlitten"})", "yy......"},
    {"equipment removed", Op::remove, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", "", "yy......"},
    {"equipment marked in use", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", R"({"status":"in_use","inUse":{"planId":"t1","by":"$myname","since":1}})", "yyyyy..y"},
    {"damage reported after the run", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"in_use"})", R"({"status":"needs_repair","inUse":null,"issue":{"text":"Kufe"},"issueBy":"$me","issueSev":"major"})", "yyyyy..y"},
    {"equipment retired", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", R"({"status":"retired"})", "yy......"},
    {"food stock moved", Op::change, "equipment/s1", R"({"name":"Futter","consumable":true,"category":"food","qty":5,"log":[]})", R"({"qty":4,"log":[{"id":"mv1","delta":-1}]})", "yyyyy..y"},
    {"food stock renamed", Op::change, "equipment/s1", R"({"name":"Futter","consumable":true,"category":"food","qty":5})", R"({"name":"Trockenfutter"})", "yy......"},
    {"food stock created", Op::create, "equipment/s9", "", R"({"name":"Futter","consumable":true,"category":"food","qty":5})", "yy......"},
    {"medication stock moved", Op::change, "equipment/s1", R"({"name":"Metacam","consumable":true,"category":"medication","qty":5,"log":[]})", R"({"qty":4,"log":[{"id":"mv1","delta":-1}]})", "yy...y.."},
    {"medication stock created", Op::create, "equipment/s9", "", R"({"name":"Metacam","consumable":true,"category":"medication","qty":5})", "yy...y.."},
    {"medication stock removed", Op::remove, "equipment/s1", R"({"name":"Metacam","consumable":true,"category":"medication","qty":5})", "", "yy......"},
    {"own work order done", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"needs_repair","job":"Kufe","assignedTo":["$me"]})", R"({"done":true,"doneBy":"$me","doneAt":"2026-01-02T08:00:00Z"})", "yyyyy..y"},
    {"another's work order done", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"needs_repair","job":"Kufe","assignedTo":["x"]})", R"({"done":true,"doneBy":"$me","doneAt":"2026-01-02T08:00:00Z"})", "yy......"},
    {"own work order done in the admin's name", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"needs_repair","job":"Kufe","assignedTo":["$me"]})", R"({"done":true,"doneBy":"$admin"})", "y......."},
    // breeding
    {"breeding plan", Op::create, "brPlans/p9", "", R"({"damId":"d1","by":"$me"})", "yy.....y"},
    {"breeding plan in another's name", Op::create, "brPlans/p9", "", R"({"damId":"d1","by":"$admin"})", "y......."},
    // notes, messages
    {"own handover note", Op::create, "notes/n9", "", R"({"text":"Futter bestellt","by":"$me"})", "yyyyyy.y"},
    {"another's handover note changed", Op::change, "notes/n1", R"({"text":"Futter","by":"$admin"})", R"({"text":"x"})", "yy......"},
    {"another's handover note marked done", Op::change, "notes/n1", R"({"text":"Futter","by":"$admin"})", R"({"resolved":true,"resolvedBy":"$me"})", "yyyyyy.y"},
    {"another's handover note reopened", Op::change, "notes/n1", R"({"text":"Futter","by":"$admin","resolved":true,"resolvedBy":"$admin"})", R"({"resolved":false,"resolvedBy":"$me"})", "yyyyyy.y"},
    {"handover note marked done in the admin's name", Op::change, "notes/n1", R"({"text":"Futter","by":"x"})", R"({"resolved":true,"resolvedBy":"$admin"})", "y......."},
    {"another's handover note done and changed", Op::change, "notes/n1", R"({"text":"Futter","by":"$admin"})", R"({"resolved":true,"resolvedBy":"$me","text":"x"})", "yy......"},
    {"own quick note", Op::create, "quicknotes/q9", "", R"({"text":"x","by":"$me"})", "yyyyyy.y"},
    {"another's quick note changed", Op::change, "quicknotes/q1", R"({"text":"x","by":"$admin"})", R"({"text":"y"})", "y......."},
    {"message sent", Op::create, "messages/m9", "", R"({"from":"$me","to":"all","text":"Hallo"})", "yyyyyy.y"},
    {"message sent in the admin's name", Op::create, "messages/m9", "", R"({"from":"$admin","to":"all","text":"Hallo"})", "y......."},
    {"message to all marked read", Op::change, "messages/m1", R"({"from":"$admin","to":"all","text":"Hallo","readBy":{}})", R"({"readBy":{"$me":true}})", "yyyyyy.y"},
    // members and the kennel
    {"inactive member removed", Op::remove, "members/m-in", R"({"role":"guide","active":false})", "", "yy......"},
    {"active member removed", Op::remove, "members/m-act", R"({"role":"guide","active":true})", "", "........"},
    {"own directory entry", Op::overwrite, "directory/$me", R"({"name":"Alt"})", R"({"name":"Neu","role":"guide"})", "yyyyyyyy"},
    {"another's directory entry", Op::change, "directory/x", R"({"name":"Alt"})", R"({"name":"Neu"})", "........"},
    {"role in another's directory entry", Op::change, "directory/x", R"({"name":"Alt","role":"kennelmanager"})", R"({"role":"guide"})", "yy......"},
    {"role and name in another's directory entry", Op::change, "directory/x", R"({"name":"Alt","role":"kennelmanager"})", R"({"name":"Neu","role":"guide"})", "........"},
    {"directory entry made for another", Op::create, "directory/x", "", R"({"role":"guide"})", "........"},
    {"directory entry of one who left removed", Op::remove, "directory/x", R"({"name":"Alt"})", "", "yy......"},
    {"invitation", Op::create, "invites/ABCD2345", "", R"({"role":"guide","active":true,"createdBy":"$me","expiresAt":1})", "yy......"},
    {"invitation in the admin's name", Op::create, "invites/ABCD2345", "", R"({"role":"guide","active":true,"createdBy":"$admin","expiresAt":1})", "y......."},
    {"invitation's writer changed", Op::change, "invites/ABCD2345", R"({"role":"guide","active":true,"createdBy":"x"})", R"({"createdBy":"$me"})", "........"},
    {"kennel document", Op::overwrite, "", R"({"name":"Nordlicht","adminCount":1})", R"({"name":"Nordlicht","adminCount":2})", "y......."},
    // reads: what each role's pull fetches, and nothing more
    {"dogs listed", Op::list, "dogs", "", "", "yyyyyy.y"},
    {"dog read", Op::get, "dogs/d1", R"({"name":"Luna"})", "", "yyyyyy.y"},
    {"trainings listed", Op::list, "trainings", "", "", "yy......"},
    {"trainings created by the caller", Op::query, "trainings", "", R"(["createdBy","EQUAL","$me"])", "yyyyy..y"},
    {"trainings assigned to the caller", Op::query, "trainings", "", R"(["assignedTo","ARRAY_CONTAINS","$me"])", "yyyyy..y"},
    {"trainings of the window", Op::query, "trainings", "", R"(["date","GREATER_THAN_OR_EQUAL","$recent"])", "yyyyy..y"},
    {"trainings since the first day", Op::query, "trainings", "", R"(["date","GREATER_THAN_OR_EQUAL","0000-00-00"])", "yy......"},
    {"trainings from 40 days back", Op::query, "trainings", "", R"(["date","GREATER_THAN_OR_EQUAL","$old"])", "yy......"},
    {"another's plan of the window read", Op::get, "trainings/t1", R"({"date":"$recent","createdBy":"$admin"})", "", "yyyyy..y"},
    {"another's old plan read", Op::get, "trainings/t1", R"({"date":"$old","createdBy":"$admin"})", "", "yy......"},
    {"own old plan read", Op::get, "trainings/t1", R"({"date":"$old","createdBy":"$me"})", "", "yyyyy..y"},
    {"members listed", Op::list, "members", "", "", "yy......"},
    {"trainings created by another", Op::query, "trainings", "", R"(["createdBy","EQUAL","$admin"])", "yy......"},
    {"equipment listed", Op::list, "equipment", "", "", "yyyyy..y"},
    {"medication stock", Op::query, "equipment", "", R"(["category","EQUAL","medication"])", "yyyyyy.y"},
    {"tasks listed", Op::list, "tasks", "", "", "yy......"},
    {"own tasks", Op::query, "tasks", "", R"(["assignee","EQUAL","$me"])", "yyyyyyyy"},
    {"unassigned tasks", Op::query, "tasks", "", R"(["assignee","EQUAL",""])", "yy.....y"},
    {"breeding stage tasks", Op::query, "tasks", "", R"(["brKey","GREATER_THAN_OR_EQUAL",""])", "yy.....y"},
    {"breeding stage tasks (≠)", Op::query, "tasks", "", R"(["brKey","NOT_EQUAL",""])", "yy.....y"},
    {"a breeding stage task read", Op::get, "tasks/t1", R"({"title":"Ultraschall","assignee":"x","brKey":"p1:us"})", "", "yy.....y"},
    {"another's task read", Op::get, "tasks/t1", R"({"title":"Füttern","assignee":"x"})", "", "yy......"},
    {"breeding plans", Op::list, "brPlans", "", "", "yy...y.y"},
    {"races", Op::list, "races", "", "", "yyyyy..y"},
    {"race events", Op::list, "raceEvents", "", "", "yyyyy..y"},
    {"guest dogs", Op::list, "guests", "", "", "yyyyy..y"},
    {"health audit", Op::list, "haudit", "", "", "yy...y.."},
    {"messages listed", Op::list, "messages", "", "", "........"},
    {"messages to all", Op::query, "messages", "", R"(["to","EQUAL","all"])", "yyyyyy.y"},
    {"own quick notes", Op::query, "quicknotes", "", R"(["by","EQUAL","$me"])", "yyyyyy.y"},
    {"leave requests listed", Op::list, "leaveRequests", "", "", "yy......"},
    {"own leave requests", Op::query, "leaveRequests", "", R"(["uid","EQUAL","$me"])", "yyyyy..y"},
    {"absences", Op::list, "absences", "", "", "yy......"},
    {"own absence kinds", Op::query, "absenceKinds", "", R"(["uid","EQUAL","$me"])", "yyyyyy.y"},
    {"availability", Op::list, "availability", "", "", "yyyyyy.y"},
    {"care entries", Op::list, "care", "", "", "yyyyyy.y"},
    {"contacts", Op::list, "contacts", "", "", "yyyyyy.y"},
};

// The role matrix: every collection of the rules × create, change, remove
// and read, with the rule behind each expected answer in words. Actors as
// above: admin, kennelmanager, guide, doghandler, guidehandler, vet, other,
// a guide with the breeding right.
struct MatrixRow {
    // Used for the coverage check and the failure text only; the try itself goes by path, so the
    // two must be kept in step by hand.
    const char* coll;
    // Only create, change, remove and get count for the coverage check; a row with another
    // operation would be tried but would not fill a gap.
    Op op;
    const char* path;
    // "" on a create makes answerAsExpected clear the path first. The rows of the other operations
    // give a document, so that a refusal is about the right and not about a missing document.
    const char* seed;
    const char* write;
    const char* expect;
    const char* why;
};

// A collection may have several rows for one operation, where the answer depends on what is
// written: a task is finished by $me in one row ("yyyyyyyy") and in the admin's name in the next
// ("y......."). The order of the restores rows matters: the create leaves the admin's restore
// record standing, which widens what the admin may write, and the remove row takes it away again
// before the rows that follow. A row for another collection must not be put between them.
const MatrixRow kMatrix[] = {
    {"dogs", Op::create, "dogs/d9", "", R"({"name":"Nala"})", "yy......", "the managers keep the dog register"},
    {"dogs", Op::change, "dogs/d1", R"({"name":"Luna"})", R"({"name":"Lunaa"})", "yy......", "a dog's register fields are the managers'"},
    {"dogs", Op::change, "dogs/d1", R"({"name":"Luna","needsVet":false})", R"({"needsVet":true,"needsVetBy":"$me"})", "yyyyyy.y", "every role but other flags a dog for the vet, in its own name"},
    {"dogs", Op::remove, "dogs/d1", R"({"name":"Luna"})", "", "yy......", "only managers remove dogs"},
    {"dogs", Op::get, "dogs/d1", R"({"name":"Luna"})", "", "yyyyyy.y", "every role but other reads the dogs"},
    {"care", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Impfung","createdBy":"$me"})", "yy...y..", "the vet and the managers record care entries"},
    {"care", Op::create, "care/c9", "", R"({"dogId":"d1","type":"Läufigkeit","createdBy":"$me"})", "yy.....y", "heats need the breeding right, which the vet lacks"},
    {"care", Op::change, "care/c1", R"({"dogId":"d1","type":"Impfung"})", R"({"note":"x"})", "........", "care entries are the health log: never rewritten"},
    {"care", Op::remove, "care/c1", R"({"dogId":"d1","type":"Impfung"})", "", "........", "care entries are never removed, for managers too"},
    {"care", Op::get, "care/c1", R"({"dogId":"d1","type":"Impfung"})", "", "yyyyyy.y", "every role but other reads the health records"},
    {"careEvents", Op::create, "careEvents/e9", "", R"({"careId":"c1","kind":"resolved","by":"$me"})", "yy...y..", "the vet and the managers close and lift care entries"},
    {"careEvents", Op::change, "careEvents/e1", R"({"careId":"c1","kind":"resolved"})", R"({"kind":"lifted"})", "........", "care events are the health log: never rewritten"},
    {"careEvents", Op::remove, "careEvents/e1", R"({"careId":"c1","kind":"resolved"})", "", "........", "care events are never removed"},
    {"careEvents", Op::get, "careEvents/e1", R"({"careId":"c1","kind":"resolved"})", "", "yyyyyy.y", "every role but other reads the health records"},
    {"observations", Op::create, "observations/o9", "", R"({"dogId":"d1","text":"lahmt","reportedBy":"$me"})", "yyyyyy.y", "every role but other reports what it sees, in its own name"},
    {"observations", Op::change, "observations/o1", R"({"dogId":"d1"})", R"({"resolved":true,"resolvedBy":"$me"})", "yy...y..", "the vet and the managers close observations"},
    {"observations", Op::remove, "observations/o1", R"({"dogId":"d1"})", "", "yy......", "only managers remove observations"},
    {"observations", Op::get, "observations/o1", R"({"dogId":"d1"})", "", "yyyyyy.y", "every role but other reads the health records"},
    {"opStatus", Op::create, "opStatus/s9", "", R"({"dogId":"d1","level":0,"by":"$me"})", "yy......", "managers set a dog's duty status by hand"},
    {"opStatus", Op::change, "opStatus/s1", R"({"dogId":"d1","level":0})", R"({"level":1})", "yy......", "managers set a dog's duty status by hand"},
    {"opStatus", Op::remove, "opStatus/s1", R"({"dogId":"d1","level":0})", "", "yy......", "managers clear it"},
    {"opStatus", Op::get, "opStatus/s1", R"({"dogId":"d1","level":0})", "", "yyyyyy.y", "every role but other reads it"},
    {"medLog", Op::create, "medLog/m9", "", R"({"careId":"c1","givenBy":"$me"})", "yyyyyyyy", "every member confirms a give, in its own name"},
    {"medLog", Op::create, "medLog/m9", "", R"({"careId":"c1","givenBy":"$admin"})", "y.......", "a give names the member who gave it"},
    {"medLog", Op::change, "medLog/m1", R"({"careId":"c1"})", R"({"note":"x"})", "........", "gives are the health log: never rewritten"},
    {"medLog", Op::remove, "medLog/m1", R"({"careId":"c1"})", "", "........", "gives are never removed; a correction is a new entry"},
    {"medLog", Op::get, "medLog/m1", R"({"careId":"c1"})", "", "yyyyyy.y", "every role but other reads the gives"},
    {"haudit", Op::create, "haudit/h9", "", R"({"dogId":"d1","kind":"med_given","by":"$me"})", "yyyyyyyy", "every member's health writes leave an audit line in its name"},
    {"haudit", Op::create, "haudit/h9", "", R"({"dogId":"d1","kind":"inj_add","entityId":"c404","by":"$me"})", "........", "an audit line goes with the entry it records"},
    {"haudit", Op::change, "haudit/h1", R"({"dogId":"d1","kind":"med_given"})", R"({"kind":"x"})", "........", "audit lines are never rewritten"},
    {"haudit", Op::remove, "haudit/h1", R"({"dogId":"d1","kind":"med_given"})", "", "........", "audit lines are never removed"},
    {"haudit", Op::get, "haudit/h1", R"({"dogId":"d1","kind":"med_given"})", "", "yy...y..", "the managers and the vet read the audit"},
    {"tasks", Op::create, "tasks/t9", "", R"({"title":"Füttern","assignee":"x","createdBy":"$me"})", "yy......", "managers hand out tasks"},
    {"tasks", Op::change, "tasks/t1", R"({"title":"Füttern","assignee":"$me","done":false})", R"({"done":true,"doneBy":"$me"})", "yyyyyyyy", "finishing a task is its assignee's"},
    {"tasks", Op::change, "tasks/t1", R"({"title":"Füttern","assignee":"$me","done":false})", R"({"done":true,"doneBy":"$admin"})", "y.......", "a task is marked done by the one who did it, for managers too"},
    {"tasks", Op::remove, "tasks/t1", R"({"title":"Füttern","assignee":"$me"})", "", "yy......", "managers remove tasks"},
    {"tasks", Op::get, "tasks/t1", R"({"title":"Füttern","assignee":"$me"})", "", "yyyyyyyy", "every member reads the tasks given to it"},
    {"teams", Op::create, "teams/l9", "", R"({"name":"A"})", "yy......", "managers alone keep the saved line-ups"},
    {"teams", Op::change, "teams/l1", R"({"name":"A"})", R"({"name":"B"})", "yy......", "managers alone keep the saved line-ups"},
    {"teams", Op::remove, "teams/l1", R"({"name":"A"})", "", "yy......", "managers alone keep the saved line-ups"},
    {"teams", Op::get, "teams/l1", R"({"name":"A"})", "", "yyyyyy.y", "every role but other reads them"},
    {"trainings", Op::create, "trainings/t9", "", R"({"date":"2026-01-10","createdBy":"$me"})", "yyyyy..y", "field roles record runs of their own"},
    {"trainings", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"],"status":"geplant"})", R"({"status":"unterwegs","startedAt":1,"startedBy":"$myname"})", "yyyyy..y", "guides start the plans they are assigned to"},
    {"trainings", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["x"],"status":"durchgeführt","closed":true,"distKm":20})", R"({"status":"geplant","closed":false,"startedAt":"","startedBy":""})", "yy......", "only a plan's own people run it, and a done plan keeps its run"},
    {"trainings", Op::change, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin","assignedTo":["$me"],"status":"unterwegs"})", R"({"status":"durchgeführt","closed":true,"distKm":9,"doneBy":"$admin"})", "y.......", "a run is finished in the name of the one who finished it"},
    {"trainings", Op::remove, "trainings/t1", R"({"date":"2026-01-10","createdBy":"$admin"})", "", "yy......", "managers alone remove plans"},
    {"trainings", Op::get, "trainings/t1", R"({"date":"$recent","createdBy":"$admin"})", "", "yyyyy..y", "field roles read the plans of the last 30 days"},
    {"equipment", Op::create, "equipment/e9", "", R"({"name":"Schlitten","type":"sled","status":"ready"})", "yy......", "the equipment register is the managers'"},
    {"equipment", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", R"({"status":"in_use","inUse":{"planId":"t1","by":"$myname","since":1}})", "yyyyy..y", "plans mark their items in use, in the starter's name"},
    {"equipment", Op::change, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready","kmSinceService":120})", R"({"kmSinceService":0})", "yy......", "only a service counts the kilometres back"},
    {"equipment", Op::remove, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", "", "yy......", "the equipment register is the managers'"},
    {"equipment", Op::get, "equipment/e1", R"({"name":"Schlitten","type":"sled","status":"ready"})", "", "yyyyy..y", "field roles read the equipment; the vet only medication"},
    {"contacts", Op::create, "contacts/c9", "", R"({"name":"Praxis","by":"$me"})", "yy......", "managers keep the contacts"},
    {"contacts", Op::change, "contacts/c1", R"({"name":"Praxis"})", R"({"name":"Klinik"})", "yy......", "managers keep the contacts"},
    {"contacts", Op::remove, "contacts/c1", R"({"name":"Praxis"})", "", "yy......", "managers keep the contacts"},
    {"contacts", Op::get, "contacts/c1", R"({"name":"Praxis"})", "", "yyyyyy.y", "every role but other reads them"},
    {"events", Op::create, "events/e9", "", R"({"title":"Tierarzt","by":"$me"})", "yy......", "managers keep the calendar"},
    {"events", Op::change, "events/e1", R"({"title":"Tierarzt"})", R"({"title":"Impfen"})", "yy......", "managers keep the calendar"},
    {"events", Op::remove, "events/e1", R"({"title":"Tierarzt"})", "", "yy......", "managers keep the calendar"},
    {"events", Op::get, "events/e1", R"({"title":"Tierarzt"})", "", "yyyyyy.y", "every role but other reads it"},
    {"notes", Op::create, "notes/n9", "", R"({"text":"Futter","by":"$me"})", "yyyyyy.y", "every role but other leaves handover notes"},
    {"notes", Op::change, "notes/n1", R"({"text":"Futter","by":"$admin"})", R"({"resolved":true,"resolvedBy":"$me"})", "yyyyyy.y", "any note is marked done in the caller's own name"},
    {"notes", Op::change, "notes/n1", R"({"text":"Futter","by":"x"})", R"({"resolved":true,"resolvedBy":"$admin"})", "y.......", "resolvedBy is the caller's own uid"},
    {"notes", Op::remove, "notes/n1", R"({"text":"Futter","by":"$admin"})", "", "yy......", "another's note is removed by managers only"},
    {"notes", Op::get, "notes/n1", R"({"text":"Futter","by":"$admin"})", "", "yyyyyy.y", "every role but other reads them"},
    {"pens", Op::create, "pens/p9", "", R"({"name":"Box A","by":"$me"})", "yy......", "managers keep the pens"},
    {"pens", Op::change, "pens/p1", R"({"name":"Box A"})", R"({"name":"Box B"})", "yy......", "managers keep the pens"},
    {"pens", Op::remove, "pens/p1", R"({"name":"Box A"})", "", "yy......", "managers keep the pens"},
    {"pens", Op::get, "pens/p1", R"({"name":"Box A"})", "", "yyyyyy.y", "every role but other reads them"},
    {"guests", Op::create, "guests/g9", "", R"({"name":"Gast"})", "yy......", "managers keep the guest dogs"},
    {"guests", Op::change, "guests/g1", R"({"name":"Gast"})", R"({"name":"Gast 2"})", "yy......", "managers keep the guest dogs"},
    {"guests", Op::remove, "guests/g1", R"({"name":"Gast"})", "", "yy......", "managers keep the guest dogs"},
    {"guests", Op::get, "guests/g1", R"({"name":"Gast"})", "", "yyyyy..y", "field roles read them for their runs"},
    {"races", Op::create, "races/r9", "", R"({"name":"Finnmark","by":"$me"})", "yy......", "managers plan races"},
    {"races", Op::change, "races/r1", R"({"name":"Finnmark"})", R"({"name":"Femund"})", "yy......", "managers plan races"},
    {"races", Op::remove, "races/r1", R"({"name":"Finnmark"})", "", "yy......", "managers plan races"},
    {"races", Op::get, "races/r1", R"({"name":"Finnmark"})", "", "yyyyy..y", "field roles read them for race day"},
    {"raceEvents", Op::create, "raceEvents/v9", "", R"({"raceId":"r1","kind":"cp","by":"$me"})", "yyyyy..y", "field roles record race day in their own name"},
    {"raceEvents", Op::change, "raceEvents/v1", R"({"raceId":"r1","kind":"cp"})", R"({"outAt":5,"dogsOut":8})", "yyyyy..y", "a stay is checked out"},
    {"raceEvents", Op::remove, "raceEvents/v1", R"({"raceId":"r1","kind":"cp"})", "", "yy......", "managers remove race events"},
    {"raceEvents", Op::get, "raceEvents/v1", R"({"raceId":"r1","kind":"cp"})", "", "yyyyy..y", "field roles read race day"},
    {"raceDogs", Op::create, "raceDogs/x9", "", R"({"raceId":"r1","dogId":"d1"})", "yy......", "managers enter dogs in a race"},
    {"raceDogs", Op::change, "raceDogs/r1__d1", R"({"raceId":"r1","dogId":"d1","dropped":false})", R"({"dropped":true,"dropCheckpointId":"cp1"})", "yyyyy..y", "field roles drop a dog on race day"},
    {"raceDogs", Op::remove, "raceDogs/r1__d1", R"({"raceId":"r1","dogId":"d1"})", "", "yy......", "managers remove start records"},
    {"raceDogs", Op::get, "raceDogs/r1__d1", R"({"raceId":"r1","dogId":"d1"})", "", "yyyyy..y", "field roles read race day"},
    {"messages", Op::create, "messages/m9", "", R"({"from":"$me","to":"all","text":"Hallo"})", "yyyyyy.y", "every role but other sends messages in its own name"},
    {"messages", Op::change, "messages/m1", R"({"from":"$admin","to":"all","text":"Hallo","readBy":{}})", R"({"readBy":{"$me":true}})", "yyyyyy.y", "a reader marks a message to all read for itself"},
    {"messages", Op::remove, "messages/m1", R"({"from":"$admin","to":"all","text":"Hallo"})", "", "y.......", "only its sender removes a message"},
    {"messages", Op::get, "messages/m1", R"({"from":"$admin","to":"all","text":"Hallo"})", "", "yyyyyy.y", "messages to all reach every role but other"},
    {"quicknotes", Op::create, "quicknotes/q9", "", R"({"text":"x","by":"$me"})", "yyyyyy.y", "quick notes are each member's own"},
    {"quicknotes", Op::change, "quicknotes/q1", R"({"text":"x","by":"$admin"})", R"({"text":"y"})", "y.......", "quick notes are each member's own"},
    {"quicknotes", Op::remove, "quicknotes/q1", R"({"text":"x","by":"$me"})", "", "yyyyyy.y", "its own quick note"},
    {"quicknotes", Op::get, "quicknotes/q1", R"({"text":"x","by":"$admin"})", "", "y.......", "quick notes are read by their writer only"},
    {"settings", Op::create, "settings/s9", "", R"({"units":"metric"})", "yy......", "managers configure the kennel"},
    {"settings", Op::change, "settings/cfg", R"({"units":"metric"})", R"({"units":"us"})", "yy......", "managers configure the kennel"},
    {"settings", Op::remove, "settings/cfg", R"({"units":"metric"})", "", "yy......", "managers configure the kennel"},
    {"settings", Op::get, "settings/cfg", R"({"units":"metric"})", "", "yyyyyy.y", "every role but other reads the configuration"},
    {"brPlans", Op::create, "brPlans/p9", "", R"({"damId":"d1","by":"$me"})", "yy.....y", "breeding needs the breeding right"},
    {"brPlans", Op::change, "brPlans/p1", R"({"damId":"d1"})", R"({"damId":"d2"})", "yy.....y", "breeding needs the breeding right"},
    {"brPlans", Op::remove, "brPlans/p1", R"({"damId":"d1"})", "", "yy.....y", "breeding needs the breeding right"},
    {"brPlans", Op::get, "brPlans/p1", R"({"damId":"d1"})", "", "yy...y.y", "the vet and breeders read breeding"},
    {"brMat", Op::create, "brMat/p9", "", R"({"damId":"d1"})", "yy.....y", "breeding needs the breeding right"},
    {"brMat", Op::change, "brMat/p1", R"({"damId":"d1"})", R"({"damId":"d2"})", "yy.....y", "breeding needs the breeding right"},
    {"brMat", Op::remove, "brMat/p1", R"({"damId":"d1"})", "", "yy.....y", "breeding needs the breeding right"},
    {"brMat", Op::get, "brMat/p1", R"({"damId":"d1"})", "", "yy...y.y", "the vet and breeders read breeding"},
    {"brPreg", Op::create, "brPreg/p9", "", R"({"damId":"d1"})", "yy.....y", "breeding needs the breeding right"},
    {"brPreg", Op::change, "brPreg/p1", R"({"damId":"d1"})", R"({"damId":"d2"})", "yy.....y", "breeding needs the breeding right"},
    {"brPreg", Op::remove, "brPreg/p1", R"({"damId":"d1"})", "", "yy.....y", "breeding needs the breeding right"},
    {"brPreg", Op::get, "brPreg/p1", R"({"damId":"d1"})", "", "yy...y.y", "the vet and breeders read breeding"},
    {"brLit", Op::create, "brLit/p9", "", R"({"damId":"d1"})", "yy.....y", "breeding needs the breeding right"},
    {"brLit", Op::change, "brLit/p1", R"({"damId":"d1"})", R"({"damId":"d2"})", "yy.....y", "breeding needs the breeding right"},
    {"brLit", Op::remove, "brLit/p1", R"({"damId":"d1"})", "", "yy.....y", "breeding needs the breeding right"},
    {"brLit", Op::get, "brLit/p1", R"({"damId":"d1"})", "", "yy...y.y", "the vet and breeders read breeding"},
    {"brPups", Op::create, "brPups/p9", "", R"({"litterId":"l1"})", "yy.....y", "breeding needs the breeding right"},
    {"brPups", Op::change, "brPups/p1", R"({"litterId":"l1"})", R"({"name":"Pip"})", "yy.....y", "breeding needs the breeding right"},
    {"brPups", Op::remove, "brPups/p1", R"({"litterId":"l1"})", "", "yy.....y", "breeding needs the breeding right"},
    {"brPups", Op::get, "brPups/p1", R"({"litterId":"l1"})", "", "yy...y.y", "the vet and breeders read breeding"},
    {"brDocs", Op::create, "brDocs/p9", "", R"({"title":"Ahnentafel"})", "yy.....y", "breeding needs the breeding right"},
    {"brDocs", Op::change, "brDocs/p1", R"({"title":"Ahnentafel"})", R"({"title":"Wurfmeldung"})", "yy.....y", "breeding needs the breeding right"},
    {"brDocs", Op::remove, "brDocs/p1", R"({"title":"Ahnentafel"})", "", "yy.....y", "breeding needs the breeding right"},
    {"brDocs", Op::get, "brDocs/p1", R"({"title":"Ahnentafel"})", "", "yy...y.y", "the vet and breeders read breeding"},
    {"absences", Op::create, "absences/a9", "", R"({"uid":"x","from":"2026-02-01"})", "yy......", "managers plan absences"},
    {"absences", Op::change, "absences/a1", R"({"uid":"x","from":"2026-02-01"})", R"({"from":"2026-02-02"})", "yy......", "managers plan absences"},
    {"absences", Op::remove, "absences/a1", R"({"uid":"x","from":"2026-02-01"})", "", "yy......", "managers plan absences"},
    {"absences", Op::get, "absences/a1", R"({"uid":"x","from":"2026-02-01"})", "", "yy......", "only managers read the absences"},
    {"availability", Op::create, "availability/a9", "", R"({"uid":"x"})", "yy......", "managers keep the availability"},
    {"availability", Op::change, "availability/a1", R"({"uid":"x"})", R"({"uid":"y"})", "yy......", "managers keep the availability"},
    {"availability", Op::remove, "availability/a1", R"({"uid":"x"})", "", "yy......", "managers keep the availability"},
    {"availability", Op::get, "availability/a1", R"({"uid":"x"})", "", "yyyyyy.y", "every role but other reads it"},
    {"absenceKinds", Op::create, "absenceKinds/k9", "", R"({"uid":"x","name":"Urlaub"})", "yy......", "managers keep the absence kinds"},
    {"absenceKinds", Op::change, "absenceKinds/k1", R"({"uid":"x","name":"Urlaub"})", R"({"name":"Krank"})", "yy......", "managers keep the absence kinds"},
    {"absenceKinds", Op::remove, "absenceKinds/k1", R"({"uid":"x","name":"Urlaub"})", "", "yy......", "managers keep the absence kinds"},
    {"absenceKinds", Op::get, "absenceKinds/k1", R"({"uid":"$me","name":"Urlaub"})", "", "yyyyyy.y", "a member reads its own"},
    {"leaveRequests", Op::create, "leaveRequests/l9", "", R"({"uid":"$me","status":"pending"})", "yyyyyyyy", "every member asks for leave for itself"},
    {"leaveRequests", Op::change, "leaveRequests/l1", R"({"uid":"x","status":"pending"})", R"({"status":"approved","decidedBy":"$me","decidedByName":"$myname"})", "yy......", "managers decide, in their own name"},
    {"leaveRequests", Op::remove, "leaveRequests/l1", R"({"uid":"x","status":"pending"})", "", "yy......", "managers remove requests"},
    {"leaveRequests", Op::get, "leaveRequests/l1", R"({"uid":"$me","status":"pending"})", "", "yyyyy..y", "field roles read their own requests"},
    {"meta", Op::create, "meta/m9", "", R"({"dogs":1})", "yyyyyyyy", "every member raises the change markers"},
    {"meta", Op::change, "meta/m1", R"({"dogs":1})", R"({"dogs":2})", "yyyyyyyy", "every member raises the change markers"},
    {"meta", Op::remove, "meta/m1", R"({"dogs":1})", "", "........", "the change markers stay"},
    {"meta", Op::get, "meta/m1", R"({"dogs":1})", "", "yyyyyyyy", "every member reads the change markers"},
    {"members", Op::create, "members/m-new", "", R"({"role":"admin","active":true})", "y.......", "only an admin makes an admin"},
    {"members", Op::change, "members/m-x", R"({"role":"guide","active":true})", R"({"role":"doghandler"})", "yy......", "managers set roles"},
    {"members", Op::remove, "members/m-x", R"({"role":"guide","active":false})", "", "yy......", "managers remove members who left"},
    {"members", Op::get, "members/m-x", R"({"role":"guide","active":true})", "", "yy......", "managers read the member list"},
    {"invites", Op::create, "invites/ABCD2345", "", R"({"role":"guide","active":true,"createdBy":"$me"})", "yy......", "managers invite"},
    {"invites", Op::change, "invites/ABCD2345", R"({"role":"guide","active":true})", R"({"active":false})", "yy......", "managers withdraw invitations"},
    {"invites", Op::remove, "invites/ABCD2345", R"({"role":"guide","active":true})", "", "yy......", "managers remove invitations"},
    {"invites", Op::get, "invites/ABCD2345", R"({"role":"guide","active":true})", "", "yyyyyyyy", "an invitation is looked up by its code"},
    {"directory", Op::create, "directory/$me", "", R"({"name":"Ich"})", "yyyyyyyy", "every member keeps its own directory entry"},
    {"directory", Op::change, "directory/x", R"({"name":"Alt"})", R"({"name":"Neu"})", "........", "another's entry is its own"},
    {"directory", Op::remove, "directory/x", R"({"name":"Alt"})", "", "yy......", "managers clear the entry of one who left"},
    {"directory", Op::get, "directory/x", R"({"name":"Alt"})", "", "yyyyyyyy", "every member reads the directory"},
    {"devices", Op::create, "devices/$me_t1", "", R"({"uid":"$me"})", "yyyyyyyy", "every member registers its own devices"},
    {"devices", Op::change, "devices/x_t1", R"({"uid":"x"})", R"({"uid":"x","token":"y"})", "........", "another's device is its own"},
    {"devices", Op::remove, "devices/$me_t1", R"({"uid":"$me"})", "", "yyyyyyyy", "its own devices"},
    {"devices", Op::get, "devices/x_t1", R"({"uid":"x"})", "", "yy......", "managers read the devices"},
    {"live", Op::create, "live/$me", "", R"({"ownerUid":"$me"})", "yyyyy..y", "managers and field roles share their own position"},
    {"live", Op::change, "live/x", R"({"ownerUid":"x"})", R"({"lat":1})", "........", "another's position is its own"},
    {"live", Op::remove, "live/$me", R"({"ownerUid":"$me"})", "", "yyyyyyyy", "every member removes its own"},
    {"live", Op::get, "live/x", R"({"ownerUid":"x"})", "", "yyyyyyyy", "every member reads the live positions"},
    {"restores", Op::create, "restores/$me", "", R"({"by":"$me"})", "y.......", "only the admin opens a restore, its own"},
    {"restores", Op::change, "restores/$me", R"({"by":"$me"})", R"({"at":"x"})", "y.......", "only the admin, its own record"},
    {"restores", Op::remove, "restores/$me", R"({"by":"$me"})", "", "y.......", "only the admin, its own record"},
    {"restores", Op::get, "restores/x", R"({"by":"x"})", "", "y.......", "only the admin reads restore records"},
    {"", Op::create, "unknown/u9", "", R"({"x":1})", "yy......", "any other collection is the managers' alone"},
    {"", Op::change, "unknown/u1", R"({"x":1})", R"({"x":2})", "yy......", "any other collection is the managers' alone"},
    {"", Op::remove, "unknown/u1", R"({"x":1})", "", "yy......", "any other collection is the managers' alone"},
    {"", Op::get, "unknown/u1", R"({"x":1})", "", "yy......", "any other collection is the managers' alone"},
};

// Builds the full document path for one actor. It replaces $me inside a longer text, which fill
// does not do: for a uid of u5, devices/$me_t1 becomes kennels/k1/devices/u5_t1.
std::string pathOf(const Case& c, const std::string& me) {
    // A path of "" ends up as kennels/k1 without a slash at the end, which is how the row "kennel
    // document" reaches the document above the collections.
    std::string p = c.path;
    if (const auto at = p.find("$me"); at != std::string::npos) p.replace(at, 3, me);
    return "kennels/k1" + (p.empty() ? "" : "/" + p);
}

// Holds one cloud and one signed-in client for each actor. GoogleTest makes a new fixture for each
// TEST_F, so what one test stores, removes or demotes does not reach another; within a test the
// rows share the cloud, and answerAsExpected has to reset what a row depends on. The constructor
// only signs the actors in, so a test must call seedMembers, directly or through answerAsExpected,
// before it counts on a role.
class AccessTable : public ::testing::Test {
protected:
    AccessTable() {
        cloud.emu().seed("kennels/k1", Json{{"name", "Nordlicht"}, {"adminCount", 1}});
        // Pushed in the order of kActors, which makes clients[i] the client of actor i. The uids
        // are known only after signing in, which is why the member documents, stored under those
        // uids, are seeded later.
        for (const auto& a : kActors) clients.push_back(cloud.signedIn(a.email));
    }
    // Gives each actor its role by writing the member document under its uid. answerAsExpected
    // calls it before each single try, so a try does not depend on what an earlier one did to the
    // members.
    void seedMembers() {
        for (size_t i = 0; i < clients.size(); ++i) {
            // An actor without the right gets an empty list and not a missing field, so the two
            // guides' documents differ only in what perms holds.
            Json perms = kActors[i].breeding ? Json::array({"breeding"}) : Json::array();
            cloud.emu().seed(memberPath(i), Json{{"role", kActors[i].role}, {"active", true}, {"perms", perms}});
        }
    }
    // The document's id is the member's uid, not its e-mail, so this works only for a client that
    // has signed in.
    std::string memberPath(size_t i) const { return "kennels/k1/members/" + clients[i]->uid(); }
    // Whether the actor's request went through; a refusal is the store's 403.
    bool tryCase(const Case& c, size_t actor) {
        FirebaseRest& who = *clients[actor];
        // The admin's uid comes from clients[0]. When actor is 0 both names are the same uid, so a
        // row that writes $admin is for the admin a write in its own name.
        const std::string me = who.uid(), admin = clients[0]->uid();
        const std::string path = pathOf(c, me);
        const Json write = *c.write ? fill(Json::parse(c.write), me, admin, who.email()) : Json();
        try {
            // Each call is run to its end here, so a refusal arrives as a RestException inside the
            // try. A call that returns normally counts as allowed, whatever it brought back: the
            // results of reads are not looked at.
            switch (c.op) {
            case Op::create:
            case Op::overwrite: run(who.setDoc(path, write)); break;
            // Only the fields in write are sent, which lets a row test the right to single fields:
            // on the same dog the vet flag is open to seven actors and the name to two.
            case Op::change: run(who.patchDoc(path, write)); break;
            case Op::remove: run(who.deleteDoc(path)); break;
            case Op::list: run(who.listDocs(path)); break;
            case Op::query:
                // Despite its name queryEquals takes an operator, as its last argument, while the
                // row writes it in the middle; hence the order 0, 2, 1.
                // ["date","GREATER_THAN_OR_EQUAL","$recent"] asks trainings for the field date,
                // the day 10 days back and that operator. The collection goes in by its name
                // alone, since the kennel path is a separate argument.
                run(who.queryEquals("kennels/k1", c.path, write[0].get<std::string>(), write[2].get<std::string>(), write[1].get<std::string>()));
                break;
            case Op::get: run(who.getDoc(path)); break;
            }
            return true;
        } catch (const RestException& e) {
            // A refusal must be a denial. Any other failure, such as a malformed request, would
            // also end in false and could pass for a correct '.', so it is reported here as a
            // failure of its own, with the row's text.
            EXPECT_TRUE(e.isDenied()) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("Missing or insufficient permissions"), std::string::npos) << e.what();
            return false;
        }
    }
    // Seeds the case's document, tries it, and checks the answer and that nothing refused was stored.
    bool answerAsExpected(const Case& c, size_t i) {
        seedMembers();
        const std::string path = pathOf(c, clients[i]->uid());
        const bool isWrite = c.op == Op::create || c.op == Op::change || c.op == Op::overwrite || c.op == Op::remove;
        std::optional<Json> before;
        if (*c.seed) {
            // The seed is filled for the acting member, so "assignee":"$me" makes the task each
            // actor's own in its turn. No name is passed, so $myname would become an empty text
            // here; the rows use it only in write.
            before = fill(Json::parse(c.seed), clients[i]->uid(), clients[0]->uid());
            cloud.emu().seed(path, *before);
        } else if (isWrite) {
            // Without this the answer would depend on the actor before. The admin's "dog created"
            // goes through and leaves dogs/d9, so the kennelmanager's try would be an overwrite. A
            // path that counted as removed would not do either, because a removed document may be
            // brought back in the name it had.
            cloud.emu().forget(path);  // a new document, never removed there either
        }
        const bool allowed = tryCase(c, i);
        // EXPECT and not ASSERT: a wrong answer is noted and the remaining actors and rows are
        // still tried, so a change of the rules shows its effects in one run.
        EXPECT_EQ(allowed, c.expect[i] == 'y');
        if (isWrite && !allowed) {
            // Nothing refused is stored.
            const auto now = cloud.emu().doc(path);
            // A refused create must leave nothing behind, and a refused removal must leave the
            // document there; this covers both, as before is empty in the first case and filled in
            // the second.
            EXPECT_EQ(now.has_value(), before.has_value());
            // Compares the whole documents as text, so even one field that slipped in shows. Both
            // are tested first because the check above does not stop the function: GoogleTest's
            // ASSERT macros work only in functions that return void.
            if (now && before) EXPECT_EQ(now->dump(), before->dump());
        }
        // Handed back so that the matrix test can count. It covers the answer alone: a refusal
        // with the wrong text, or a document altered by a refused write, fails the test but is not
        // seen in this value.
        return allowed == (c.expect[i] == 'y');
    }
    // Declared before clients, so C++ destroys it after them: the clients are gone before the
    // cloud they talk to.
    LocalCloud cloud;
    std::vector<std::unique_ptr<FirebaseRest>> clients;
};

}  // namespace

// Tries each row of kCases with all eight actors, one after the other against the same cloud.
// Within a row the tries do not build on each other: the seed is written anew, or the path of a
// create cleared, for each actor.
TEST_F(AccessTable, EveryCollectionRoleAndOperationGetsItsAnswer) {
    for (const Case& c : kCases) {
        for (size_t i = 0; i < clients.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + " by " + kActors[i].email);
            answerAsExpected(c, i);
        }
    }
}

// Every collection of the rules has its create, change, remove and read row,
// and each row gets its answer from every actor.
TEST_F(AccessTable, TheRoleMatrixHoldsForEveryCollection) {
    // The set starts with "", so the matrix must also have rows for a collection that no rule
    // names.
    std::set<std::string> colls = {""};
    // Taken from the rules in force and not from a list kept here: a collection added to them
    // fails the check below until kMatrix has its rows.
    for (const auto& r : emulator::collectionRules()) colls.insert(r.coll);
    // One matching row is enough for each pair. coll is a C string compared with a std::string, so
    // the text is compared and not the pointer. A gap is reported with the operation's number in
    // Op: 0 create, 1 change, 3 remove, 6 get.
    for (const auto& coll : colls)
        for (Op op : {Op::create, Op::change, Op::remove, Op::get})
            EXPECT_TRUE(std::any_of(std::begin(kMatrix), std::end(kMatrix), [&](const MatrixRow& r) { return r.coll == coll && r.op == op; }))
                << "no row for " << (coll.empty() ? "any other collection" : coll) << " " << int(op);
    int wrong = 0;
    for (const MatrixRow& row : kMatrix) {
        const Case c{row.why, row.op, row.path, row.seed, row.write, row.expect};
        for (size_t i = 0; i < clients.size(); ++i) {
            SCOPED_TRACE(std::string(row.coll) + ": " + row.why + " — by " + kActors[i].email);
            if (!answerAsExpected(c, i)) ++wrong;
        }
    }
    // Cannot fail on its own, since each counted answer has already failed in the helper; it
    // prints the total.
    EXPECT_EQ(wrong, 0);
}

// Shows that the role is read from the member document for each request and not remembered from
// sign-in: the client signs in once, while its document is changed under it from guide to other,
// to an inactive kennelmanager and to an active one. With a role kept in the token, the refusals
// would not come.
TEST_F(AccessTable, TheRoleDecidedIsTheOneTheMemberHoldsNow) {
    seedMembers();
    FirebaseRest& guide = *clients[2];
    const std::string plan = "kennels/k1/trainings/t1";
    // createdBy is the guide's own uid, as a guide may edit only plans that are its own or
    // assigned to it. That way the first patch succeeds, and what changes later is the member
    // document alone.
    cloud.emu().seed(plan, Json{{"date", "2026-01-10"}, {"createdBy", guide.uid()}});
    // The control try: without it, the refusals below could come from a mistake in the plan or the
    // path.
    EXPECT_NO_THROW(run(guide.patchDoc(plan, Json{{"date", "2026-01-11"}})));
    // Demoted while its token is still valid: the next write is refused.
    cloud.emu().seed(memberPath(2), Json{{"role", "other"}, {"active", true}, {"perms", Json::array()}});
    // Same client, same kind of write on the same plan, and createdBy is still its uid; the role
    // other is the only difference.
    EXPECT_TRUE(refusal(guide.patchDoc(plan, Json{{"date", "2026-01-12"}})).isDenied());
    EXPECT_TRUE(refusal(guide.listDocs("kennels/k1/dogs")).isDenied());
    EXPECT_EQ((*cloud.emu().doc(plan))["date"], "2026-01-11");
    // Deactivated: nothing at all; promoted again: as the new role.
    cloud.emu().seed(memberPath(2), Json{{"role", "kennelmanager"}, {"active", false}});
    // The document now names a role that may read any plan, yet active is false, and that comes
    // first: even the guide's own plan is closed to it.
    EXPECT_TRUE(refusal(guide.getDoc(plan)).isDenied());
    cloud.emu().seed(memberPath(2), Json{{"role", "kennelmanager"}, {"active", true}});
    // Works with the client from the start of the test; no new sign-in is needed once the member
    // is active again.
    EXPECT_NO_THROW(run(guide.deleteDoc(plan)));
}

// A commit is all or nothing: the access check of one write decides over the whole batch. The
// batch mixes a write the guide may make, an observation, with one it may not, a dog's new name.
TEST_F(AccessTable, ABatchIsRefusedWholeWhenOneWriteIsRefused) {
    seedMembers();
    FirebaseRest& guide = *clients[2];
    cloud.emu().seed("kennels/k1/dogs/d1", Json{{"name", "Luna"}});
    // Each write is the document and then its path. With the allowed one first, a store that wrote
    // as it went along would already hold the observation by the time the dog's new name is
    // refused.
    std::vector<CommitWrite> writes = {{Json{{"dogId", "d1"}, {"text", "lahmt"}}, "kennels/k1/observations/o1"},
                                       {Json{{"name", "Lunaa"}}, "kennels/k1/dogs/d1"}};
    EXPECT_TRUE(refusal(guide.commit(writes)).isDenied());
    EXPECT_FALSE(cloud.emu().doc("kennels/k1/observations/o1"));
    EXPECT_EQ((*cloud.emu().doc("kennels/k1/dogs/d1"))["name"], "Luna");
}

// A breeder, here the guide with the breeding right, gets tasks by two kinds of query: those with
// a brKey, whoever they are assigned to, and those assigned to nobody. The three tasks are made so
// that each kind has exactly one match: t1 by its brKey, t3 by its empty assignee, and t2 by
// neither.
TEST_F(AccessTable, BreedersReceiveTheBreedingStageTasksOfEveryAssignee) {
    seedMembers();
    cloud.emu().seed("kennels/k1/tasks/t1", Json{{"title", "Ultraschall"}, {"assignee", "x"}, {"brKey", "p1:us"}});
    cloud.emu().seed("kennels/k1/tasks/t2", Json{{"title", "Füttern"}, {"assignee", "x"}});
    cloud.emu().seed("kennels/k1/tasks/t3", Json{{"title", "Welpen wiegen"}, {"assignee", ""}});
    FirebaseRest& breeder = *clients[7];
    // Both operators, used against "", ask in different ways for the documents that have a brKey.
    // The rules must accept both forms, and both must give the same single task.
    for (const char* op : {"GREATER_THAN_OR_EQUAL", "NOT_EQUAL"}) {
        SCOPED_TRACE(op);
        const auto got = run(breeder.queryEquals("kennels/k1", "tasks", "brKey", "", op));
        // ASSERT, because got[0] below needs an element; it also shows that t2 and t3, which lack
        // the field, were left out.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, "t1");
        // The plain guide has the same role but not the right, and is refused the query as a whole
        // instead of getting an empty result.
        EXPECT_TRUE(refusal(clients[2]->queryEquals("kennels/k1", "tasks", "brKey", "", op)).isDenied());
    }
    // Without an operator argument this asks for equality: assignee "" holds for t3 alone, since
    // t1 and t2 have x.
    const auto unassigned = run(breeder.queryEquals("kennels/k1", "tasks", "assignee", ""));
    ASSERT_EQ(unassigned.size(), 1u);
    EXPECT_EQ(unassigned[0].id, "t3");
    // Read singly, a task without brKey that belongs to someone else stays closed to the breeder,
    // so the right does not open the whole collection.
    EXPECT_TRUE(refusal(breeder.getDoc("kennels/k1/tasks/t2")).isDenied());
}

// A manager's backup restore brings a removed document back only in the name it
// had; a new document, or one brought back in another name, names the caller.
TEST_F(AccessTable, AManagerBringsBackARemovedDocumentOnlyInTheNameItHad) {
    seedMembers();
    FirebaseRest& admin = *clients[0];
    FirebaseRest& manager = *clients[1];
    FirebaseRest& guide = *clients[2];
    const std::string g = guide.uid(), a = admin.uid();
    const std::string plan = "kennels/k1/trainings/t1", note = "kennels/k1/notes/n1", task = "kennels/k1/tasks/t1";
    // Written and removed by the guide itself through ordinary requests, not with seed, so that
    // the store sees a real removal and keeps the writer's name.
    run(guide.setDoc(plan, Json{{"date", "2026-01-10"}, {"createdBy", g}}));
    // The note has two fields that name its writer, by and createdBy; both are filled, so the
    // tries below can get one right and the other wrong.
    run(guide.setDoc(note, Json{{"text", "Futter"}, {"by", g}, {"createdBy", g}}));
    run(guide.deleteDoc(plan));
    run(guide.deleteDoc(note));

    // In another name than it had, also in only one of its two fields: refused, nothing stored.
    EXPECT_TRUE(refusal(manager.setDoc(plan, Json{{"date", "2026-01-10"}, {"createdBy", a}})).isDenied());
    // by is right and createdBy names the admin: one wrong field is enough for a refusal.
    EXPECT_TRUE(refusal(manager.setDoc(note, Json{{"text", "Futter"}, {"by", g}, {"createdBy", a}})).isDenied());
    // Leaving createdBy out is not accepted either: a missing name differs from the one the note
    // had.
    EXPECT_TRUE(refusal(manager.setDoc(note, Json{{"text", "Futter"}, {"by", g}})).isDenied());
    EXPECT_FALSE(cloud.emu().doc(plan));
    EXPECT_FALSE(cloud.emu().doc(note));
    // A new document in another member's name: refused, for admins too.
    EXPECT_TRUE(refusal(manager.setDoc(task, Json{{"title", "Füttern"}, {"createdBy", g}})).isDenied());
    // notes/n2 never existed, so there is no former name to match, and being admin does not make
    // up for it. The kennelmanager's task above fails for the same reason.
    EXPECT_TRUE(refusal(admin.setDoc("kennels/k1/notes/n2", Json{{"text", "x"}, {"by", g}})).isDenied());
    // A member who is no manager does not restore another's document.
    EXPECT_TRUE(refusal(clients[3]->setDoc(note, Json{{"text", "Futter"}, {"by", g}, {"createdBy", g}})).isDenied());

    // Exactly the names it had: brought back, the guide still its writer.
    EXPECT_NO_THROW(run(manager.setDoc(plan, Json{{"date", "2026-01-10"}, {"createdBy", g}})));
    // The admin brings back the note by the same rule as the kennelmanager the plan: both fields
    // exactly as they were, with no restore record needed.
    EXPECT_NO_THROW(run(admin.setDoc(note, Json{{"text", "Futter"}, {"by", g}, {"createdBy", g}})));
    EXPECT_EQ((*cloud.emu().doc(plan))["createdBy"], g);
    // A guide may change the text only in a note of its own, so this passes only if by came back
    // as the guide's uid.
    EXPECT_NO_THROW(run(guide.patchDoc(note, Json{{"text", "Futter bestellt"}})));

    // Brought back once, the path is no removed document any more; removed again, it remembers the last writer.
    cloud.emu().faults.rules = false;
    run(admin.setDoc(plan, Json{{"date", "2026-01-10"}, {"createdBy", a}}));
    cloud.emu().faults.rules = true;
    run(admin.deleteDoc(plan));
    // The guide's name was right after the first removal and is wrong after the second: the last
    // state counts.
    EXPECT_TRUE(refusal(manager.setDoc(plan, Json{{"date", "2026-01-10"}, {"createdBy", g}})).isDenied());
    // The kennelmanager writes in the admin's name here, which is accepted only because the plan
    // had that name when it was removed.
    EXPECT_NO_THROW(run(manager.setDoc(plan, Json{{"date", "2026-01-10"}, {"createdBy", a}})));
}

// The emulator remembers the writers of removed documents across a restart on its data file.
TEST(AccessTableRestart, ARestoreAfterARestartStillNeedsTheRemovedDocumentsNames) {
    // Both halves of the test use this file: the first leaves the removed note's writer in it, and
    // the restarted emulator has nothing else to know it from.
    const QString file = tempDir(QStringLiteral("removed-writers")) + QStringLiteral("/cloud.json");
    LocalCloud cloud("test-api-key", "demo-test", file);
    auto admin = cloud.signedIn("a@x.org");
    auto guide = cloud.signedIn("g@x.org");
    const std::string a = admin->uid(), g = guide->uid();
    // The member documents are written one by one, as there is no seedMembers here; perms is left
    // out because neither role needs a further right for notes.
    cloud.emu().seed("kennels/k1/members/" + a, Json{{"role", "admin"}, {"active", true}});
    cloud.emu().seed("kennels/k1/members/" + g, Json{{"role", "guide"}, {"active", true}});
    const std::string note = "kennels/k1/notes/n1";
    run(guide->setDoc(note, Json{{"text", "Futter"}, {"by", g}}));
    run(guide->deleteDoc(note));

    cloud.restart();
    // Signed in afresh instead of going on with the client from before the restart. The guide is
    // not needed any more, only its uid in g.
    admin = cloud.signedIn("a@x.org");
    // The member document is stored under the old uid. With another uid the admin would be no
    // member, and the refusal below would prove nothing about names.
    ASSERT_EQ(admin->uid(), a);
    EXPECT_TRUE(refusal(admin->setDoc(note, Json{{"text", "Futter"}, {"by", "someone-else"}})).isDenied());
    // The telling step: for a new document a name other than the caller's is refused, so this
    // passes only because the emulator still knows that the removed note had the guide's name.
    EXPECT_NO_THROW(run(admin->setDoc(note, Json{{"text", "Futter"}, {"by", g}})));
    EXPECT_EQ((*cloud.emu().doc(note))["by"], g);
}

// The admin's restore: while its restore record stands, the admin writes a
// backup's documents back exactly as they were, in whatever names, also over
// marks other members set since and where the cloud never held them; it
// removes nothing, changes no log entry, and nobody else gains anything.
TEST_F(AccessTable, TheAdminsRestoreWritesBackWhatTheBackupHolds) {
    seedMembers();
    FirebaseRest& admin = *clients[0];
    FirebaseRest& manager = *clients[1];
    FirebaseRest& guide = *clients[2];
    FirebaseRest& vet = *clients[5];
    const std::string a = admin.uid(), k = manager.uid(), g = guide.uid();
    const std::string base = "kennels/k1/";
    // These four values play the part of the backup: they are stored first, then altered or
    // removed in the cloud, and later written back unchanged. Each names the guide, so none is a
    // write in the admin's own name.
    const Json message = {{"from", g}, {"to", "all"}, {"text", "Hallo"}, {"readBy", Json::object()}};
    const Json quick = {{"text", "Futter"}, {"by", g}};
    const Json leave = {{"uid", g}, {"status", "pending"}, {"from", "2026-02-01"}};
    const Json give = {{"careId", "c1"}, {"givenBy", g}};
    run(guide.setDoc(base + "messages/m1", message));
    run(guide.setDoc(base + "quicknotes/q1", quick));
    run(guide.setDoc(base + "leaveRequests/l1", leave));
    run(guide.setDoc(base + "medLog/g1", give));
    // After the backup: read by the vet, removed by their writers and a manager.
    run(vet.patchDoc(base + "messages/m1", Json{{"readBy", Json{{vet.uid(), true}}}}));
    // Its writer removes the note, so the path is empty and the store knows it as removed. The
    // leave request goes the same way by the kennelmanager's hand, as removing requests is a
    // manager's right.
    run(guide.deleteDoc(base + "quicknotes/q1"));
    run(manager.deleteDoc(base + "leaveRequests/l1"));
    // Unlike deleteDoc this leaves no memory of the entry's writer, so the way back by matching
    // names cannot apply, and writing it again is a plain create in another's name.
    cloud.emu().forget(base + "medLog/g1");  // a cloud that never held it

    // Without a restore record: refused, for the admin too.
    EXPECT_TRUE(refusal(admin.setDoc(base + "messages/m1", message)).isDenied());
    // The note had exactly this name when it was removed, and it is still refused: bringing back
    // by name, as in the tests above, does not extend to quick notes.
    EXPECT_TRUE(refusal(admin.setDoc(base + "quicknotes/q1", quick)).isDenied());
    EXPECT_TRUE(refusal(admin.setDoc(base + "medLog/g1", give)).isDenied());

    // Nobody but the admin opens a restore, and only its own.
    const Json record = {{"by", a}, {"at", "2026-01-02T08:00:00Z"}};
    // The record's id and its by field must both be the caller's uid, and the caller must be the
    // admin. Each of these five tries breaks at least one part; the last has the right caller and
    // the right id, and only by names the kennelmanager.
    EXPECT_TRUE(refusal(manager.setDoc(base + "restores/" + k, Json{{"by", k}})).isDenied());
    EXPECT_TRUE(refusal(manager.setDoc(base + "restores/" + a, record)).isDenied());
    EXPECT_TRUE(refusal(guide.setDoc(base + "restores/" + g, Json{{"by", g}})).isDenied());
    EXPECT_TRUE(refusal(admin.setDoc(base + "restores/" + k, Json{{"by", k}})).isDenied());
    EXPECT_TRUE(refusal(admin.setDoc(base + "restores/" + a, Json{{"by", k}})).isDenied());
    // Opened in the same batch as the documents it brings back.
    EXPECT_TRUE(refusal(manager.commit({{record, base + "restores/" + a}, {quick, base + "quicknotes/q1"}})).isDenied());
    // The record and a restored note travel in one commit, and the record already counts for the
    // note although it was not stored before the request. The same batch from the kennelmanager is
    // refused above, as it may not open the record.
    EXPECT_NO_THROW(run(admin.commit({{record, base + "restores/" + a}, {quick, base + "quicknotes/q1"}})));

    // Open: everything back as it was.
    EXPECT_NO_THROW(run(admin.setDoc(base + "messages/m1", message)));
    EXPECT_NO_THROW(run(admin.setDoc(base + "leaveRequests/l1", leave)));
    // A create, because the entry was forgotten. That matters further down, where the same path
    // holds an entry and the admin's second write to it is refused.
    EXPECT_NO_THROW(run(admin.setDoc(base + "medLog/g1", give)));
    // notes/n9 was never in this cloud at all, so a restore needs neither a former document nor a
    // remembered name.
    EXPECT_NO_THROW(run(admin.setDoc(base + "notes/n9", Json{{"text", "x"}, {"by", g}, {"createdBy", g}})));
    // Comparing the whole text shows that the vet's read mark is gone: readBy is {} again, as in
    // the backup.
    EXPECT_EQ((*cloud.emu().doc(base + "messages/m1")).dump(), message.dump());
    EXPECT_EQ((*cloud.emu().doc(base + "quicknotes/q1"))["by"], g);
    EXPECT_EQ((*cloud.emu().doc(base + "leaveRequests/l1"))["uid"], g);
    // Still no log entry changed, nothing removed, nothing outside the kennel's data, and nothing for others.
    EXPECT_TRUE(refusal(admin.setDoc(base + "medLog/g1", Json{{"careId", "c2"}, {"givenBy", g}})).isDenied());
    // The admin is not the writer of this quick note, and the record adds only the right to write
    // back, not to remove.
    EXPECT_TRUE(refusal(admin.deleteDoc(base + "quicknotes/q1")).isDenied());
    // A directory entry is its member's own and an invitation names the one who made it; neither
    // is among the documents that a restore may write.
    EXPECT_TRUE(refusal(admin.setDoc(base + "directory/" + g, Json{{"name", "x"}})).isDenied());
    EXPECT_TRUE(refusal(admin.setDoc(base + "invites/ABCD2345", Json{{"role", "guide"}, {"createdBy", g}})).isDenied());
    // The admin's open record does not help others: the kennelmanager and the guide still cannot
    // write a new note in another's name.
    EXPECT_TRUE(refusal(manager.setDoc(base + "notes/n8", Json{{"text", "x"}, {"by", g}})).isDenied());
    EXPECT_TRUE(refusal(guide.setDoc(base + "notes/n8", Json{{"text", "x"}, {"by", a}})).isDenied());
    // The refused write would have set careId to c2, so c1 shows the log entry unchanged.
    EXPECT_EQ((*cloud.emu().doc(base + "medLog/g1"))["careId"], "c1");

    // Closed again: the admin writes in its own name only.
    EXPECT_NO_THROW(run(admin.deleteDoc(base + "restores/" + a)));
    // The same kind of write as notes/n9 above, a new note in the guide's name, which passed while
    // the record stood. The right ends as soon as the record is deleted.
    EXPECT_TRUE(refusal(admin.setDoc(base + "notes/n7", Json{{"text", "x"}, {"by", g}})).isDenied());
    EXPECT_FALSE(cloud.emu().doc(base + "notes/n7"));
}

// README.md's table is made from the rules: with ZELVORI_UPDATE_README=1 this
// test writes it there, otherwise it checks that it is the code's.
TEST(AccessTableReadme, TheReadmeShowsTheRulesOfTheCode) {
    // ZELV_EMULATOR_README has to come from the build as a string literal, since QStringLiteral
    // takes nothing else. The update below writes to that very file.
    QFile file(QStringLiteral(ZELV_EMULATOR_README));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // Closed here so that the same object can be opened again for writing; QFile refuses to open a
    // file that is already open.
    file.close();
    // The start mark is only the beginning of its comment, as more text may follow on that line;
    // the table starts on the next line. The end mark is given in full.
    const std::string startMark = "<!-- rules table:", endMark = "<!-- end of rules table -->";
    const auto start = text.find(startMark);
    const auto end = text.find(endMark);
    // Both marks must be there before a position is used: with one missing, the sums below would
    // cut the text at the wrong places, and the update would write that to the file.
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // One past the line break after the start mark, so the mark's whole line belongs to the part
    // that is kept.
    const auto from = text.find('\n', start) + 1;
    // Makes sure the end mark comes after the start; the positions are unsigned, and end - from
    // would otherwise wrap to a huge length.
    ASSERT_LE(from, end);
    const std::string made = emulator::rulesTableMarkdown();
    // Only the value 1 turns on writing. An unset variable, or one that is not a number, reads as
    // 0, so an ordinary run leaves the file alone.
    if (qEnvironmentVariableIntValue("ZELVORI_UPDATE_README") == 1) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Everything up to the table and from the end mark on is put back unchanged, with both
        // marks, so the next run finds its place again.
        file.write(QByteArray::fromStdString(text.substr(0, from) + made + text.substr(end)));
        // Nothing is left to compare: text still holds the old table, which could fail the check
        // below.
        return;
    }
    // An exact comparison, down to spaces and the last line break, because the update puts the
    // made text between the marks as it is.
    EXPECT_EQ(text.substr(from, end - from), made)
        << "README.md's rules table differs from the code; ZELVORI_UPDATE_README=1 writes it anew";
}
