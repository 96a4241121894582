// The kept timeline against the history built afresh: after every random
// change, told only which documents changed, it lists what buildHistory lists
// for the same documents, for all dogs and for one dog.
#include "history/timeline.h"

#include "core/ids.h"
#include "testing/doc_json.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <random>

using namespace zelvori;
using namespace zelvori::history;

namespace {

using zelvori::tests::j;

// A kennel in plain maps, read the way the repository's index reads it.
struct PlainKennel {
    std::map<std::string, DocMap> colls;
    std::map<std::string, std::string> directory{{"u2", "Ole"}};

    const DocMap& coll(const std::string& name) { return colls[name]; }
    health::IdDocRefs naming(const std::string& name, const std::string& dog) {
        health::IdDocRefs out;
        for (const auto& [id, doc] : colls[name]) {
            bool named = false;
            if (name == "trainings") {
                for (const Doc& d : list(doc, "dogIds")) named = named || (d.is_string() && d.get<std::string>() == dog);
            } else if (name == "contacts") {
                for (const Doc& e : list(doc, "log"))
                    named = named || (e.is_object() && str(e, "dogId") == dog && field(e, "dogId")->is_string());
            } else {
                const Doc* d = field(doc, "dogId");
                named = d && d->is_string() && d->get<std::string>() == dog;
            }
            if (named) out.emplace_back(id, &doc);
        }
        return out;
    }
    TimelineReader reader() {
        TimelineReader r;
        r.collection = [this](const std::string& c) -> const DocMap& { return coll(c); };
        r.forDog = [this](const std::string& c, const std::string& dog) { return naming(c, dog); };
        r.trainingsOf = [this](const std::string& dog) { return naming("trainings", dog); };
        r.contactsOf = [this](const std::string& dog) { return naming("contacts", dog); };
        r.nameOf = [this](const std::string& id) {
            auto it = colls["dogs"].find(id);
            return it == colls["dogs"].end() ? std::string() : str(it->second, "name");
        };
        r.uid = "u1";
        return r;
    }
    // What buildHistory makes of the same documents.
    std::vector<HistEvent> fresh(const std::optional<std::string>& dog) {
        HistoryInput in;
        in.care = &colls["care"];
        auto values = [&](const char* name, bool withIds) {
            std::vector<Doc> out;
            for (const auto& [id, d] : colls[name]) {
                if (dog && name != std::string("trainings") && name != std::string("contacts") &&
                    !(field(d, "dogId") && field(d, "dogId")->is_string() && str(d, "dogId") == *dog))
                    continue;  // one dog's: what the index gives
                Doc copy = d;
                if (withIds) copy["_id"] = id;
                out.push_back(copy);
            }
            return out;
        };
        in.observations = values("observations", false);
        in.medLog = values("medLog", false);
        in.messages = values("messages", false);
        in.contacts = values("contacts", false);
        in.trainings = values("trainings", true);
        in.tasks = values("tasks", true);
        for (const auto& [id, n] : colls["quicknotes"])
            if (str(n, "by") == "u1") in.quickNotes.push_back(n);
        in.directory = &directory;
        return buildHistory(in, dog, reader().nameOf);
    }
};

std::string eventsText(const std::vector<HistEvent>& events) {
    std::string s;
    for (const auto& e : events)
        s += e.date + " " + e.time + " " + e.type + " " + e.icon.toStdString() + " " + e.title.toStdString() + " | " +
             e.detail.toStdString() + " | " + e.by.toStdString() + " | " + e.dogId.value_or("-") + " " + e.id.value_or("-") + "\n";
    return s;
}

}  // namespace

namespace {

// Random changes of a small kennel, each told to timelines kept for all dogs
// and for two single dogs; after each, a kept timeline lists what a fresh one
// and buildHistory list. With `background` more documents of each collection
// (never changed) the kept timelines have taken in only their first events
// when a change comes (`partly`): then their first events of a random kind
// are checked, and every 25 steps all of them (after which they start anew).
void keptAgainstFresh(unsigned seed, int background, int steps, bool partly) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    PlainKennel k;
    const std::vector<std::string> dogs = {"d1", "d2", "d3", "gone"};
    for (int d = 1; d <= 3; ++d) k.colls["dogs"]["d" + std::to_string(d)] = Doc{{"name", "Hund " + std::to_string(d)}};
    auto anyDog = [&] { return dogs[static_cast<std::size_t>(pick(4))]; };
    auto day = [&] { return "2025-03-" + std::string(pick(2) ? "0" : "1") + std::to_string(1 + pick(9)); };
    // Stored instants in every form: the usual ones, across the change to summer time, and odd ones.
    auto instant = [&]() -> Doc {
        switch (pick(6)) {
            case 0: return "2025-03-30T00:" + std::to_string(10 + pick(50)) + ":00Z";
            case 1: return "2025-03-30T01:0" + std::to_string(pick(10)) + ":00.000Z";
            case 2: return "2025-03-1" + std::to_string(pick(10)) + "T2" + std::to_string(pick(4)) + ":30:00+02:00";
            case 3: return pick(2) ? Doc("kaputt") : Doc(nullptr);
            default: return day() + "T0" + std::to_string(pick(10)) + ":15:00.000Z";
        }
    };
    const std::vector<std::string> colls = {"care", "observations", "medLog", "trainings", "tasks", "messages", "contacts", "quicknotes"};
    auto docFor = [&](const std::string& coll) -> Doc {
        Doc d = {{"dogId", anyDog()}, {"at", instant()}};
        if (pick(8) == 0) d.erase("dogId");
        if (coll == "care") {
            static const char* types[] = {"Tierarzt", "Medikament", "Verletzung", "Impfung"};
            d["type"] = types[pick(4)];
            if (pick(3)) d["date"] = day();
            if (pick(2)) d["time"] = "0" + std::to_string(pick(10)) + ":00";
            if (pick(2)) d["medName"] = pick(2) ? "Antibiotika" : "Salbe";
            if (pick(2)) d["dose"] = "1 Tabl.";
        } else if (coll == "observations") {
            d["text"] = "hinkt";
            d["resolved"] = pick(2) == 0;
        } else if (coll == "medLog") {
            // Gives of a few care entries on a few days; some corrections void them.
            d["careId"] = "ca" + std::to_string(pick(4));  // the care entries ca0..ca3
            d["date"] = "2025-03-0" + std::to_string(1 + pick(3));
            d["at"] = "2025-03-01T08:00:00Z";
            d["givenByName"] = "Ida";
            if (pick(4) == 0) {
                d["correctionOf"] = "g";
                d["voidsAt"] = "2025-03-01T08:00:00Z";
                d["reason"] = "falsch";
            }
        } else if (coll == "trainings") {
            d.erase("dogId");
            Doc ids = Doc::array();
            for (int n = pick(3); n >= 0; --n) ids.push_back(anyDog());
            d["dogIds"] = ids;
            d["date"] = day();
            d["status"] = pick(2) ? "durchgeführt" : "geplant";
            d["distKm"] = 5 + pick(20);
        } else if (coll == "tasks") {
            d["title"] = "Krallen";
            if (pick(2)) d["due"] = day();
            d["time"] = pick(2) ? "" : "07:30";
        } else if (coll == "messages") {
            d["to"] = pick(2) ? "all" : "u2";
            d["fromName"] = "Ida";
        } else if (coll == "contacts") {
            d.erase("dogId");
            d["name"] = "Dr. Vet";
            Doc log = Doc::array();
            for (int n = pick(3); n > 0; --n)
                log.push_back(pick(4) ? Doc{{"dogId", anyDog()}, {"date", day()}, {"type", "Anruf"}} : Doc(7));
            d["log"] = log;
        } else {
            d.erase("dogId");
            d["by"] = pick(3) ? "u1" : "u2";
            d["text"] = "Notiz";
        }
        return d;
    };
    for (const auto& coll : colls) {
        for (int i = 0; i < 6; ++i) k.colls[coll][coll.substr(0, 2) + std::to_string(i)] = docFor(coll);
        for (int i = 0; i < background; ++i) k.colls[coll]["bg" + coll.substr(0, 2) + std::to_string(i)] = docFor(coll);
    }

    const std::optional<std::string> views[] = {std::nullopt, std::string("d1"), std::string("gone")};
    std::vector<std::unique_ptr<Timeline>> kept;
    for (const auto& v : views) kept.push_back(std::make_unique<Timeline>(k.reader(), v));
    for (auto& t : kept) t->setDirectory(&k.directory);

    std::vector<std::string> kinds;
    for (const auto& [type, label] : historyKinds()) kinds.push_back(type);
    for (int step = 0; step < steps; ++step) {
        std::string what;
        std::set<std::string> ids;
        std::string coll = colls[static_cast<std::size_t>(pick(static_cast<int>(colls.size())))];
        if (pick(12) == 0) {
            // A dog renamed, gone or back: the runs that name it.
            const std::string dog = "d" + std::to_string(1 + pick(3));
            what = "rename " + dog;
            if (pick(4)) k.colls["dogs"][dog] = Doc{{"name", "Hund " + std::to_string(pick(99))}};
            else k.colls["dogs"].erase(dog);
            ids = {dog};
            for (auto& t : kept) t->dogsChanged(pick(5) ? &ids : nullptr);
        } else {
            DocMap& docs = k.colls[coll];
            // One to three documents at once, as one change notice names them.
            for (int n = 1 + pick(3); n > 0; --n) {
                const std::string id = coll.substr(0, 2) + std::to_string(pick(9));
                switch (pick(3)) {
                    case 0: docs.erase(id); break;
                    case 1: docs[id] = docFor(coll); break;
                    default:
                        if (docs.count(id)) {
                            Doc other = docFor(coll);
                            for (auto it = other.begin(); it != other.end(); ++it)
                                if (pick(2)) docs[id][it.key()] = it.value();
                        }
                }
                ids.insert(id);
            }
            what = coll;
            for (const auto& id : ids) what += " " + id;
            const bool whole = pick(15) == 0;
            for (auto& t : kept) t->update(coll, whole ? nullptr : &ids);
        }
        for (std::size_t v = 0; v < kept.size(); ++v) {
            const std::string where = "step " + std::to_string(step) + " (" + what + ") view " + views[v].value_or("all");
            const std::vector<HistEvent> fresh = k.fresh(views[v]);
            for (const auto& type : kinds) {
                std::size_t n = 0;
                for (const auto& e : fresh) n += e.type == type;
                ASSERT_EQ(kept[v]->count(type), n) << type << " " << where;
            }
            ASSERT_EQ(kept[v]->count(std::nullopt), fresh.size()) << where;
            // Each event taken in is placed by the day and time it shows (the page heads its days by them).
            for (auto it = kept[v]->events().begin(); it != kept[v]->events().end(); ++it) {
                const HistEvent& e = kept[v]->event(it);
                ASSERT_EQ(it->first.date + " " + it->first.time, e.date + " " + e.time) << where;
            }
            if (partly && step % 25 != 24) {
                // The first events of a kind, as far as they were asked for.
                const std::size_t n = 1 + static_cast<std::size_t>(pick(40));
                const std::optional<std::string> type = pick(3) ? std::nullopt : std::optional<std::string>(kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))]);
                kept[v]->reach(n, type);
                std::vector<HistEvent> first, expected;
                for (auto it = kept[v]->events().begin(); it != kept[v]->events().end() && first.size() < n; ++it)
                    if (!type || it->second.type == *type) first.push_back(kept[v]->event(it));
                for (const auto& e : fresh)
                    if ((!type || e.type == *type) && expected.size() < n) expected.push_back(e);
                ASSERT_EQ(eventsText(first), eventsText(expected)) << where << " first " << n << " of " << type.value_or("all");
                continue;
            }
            const std::string keptText = eventsText(kept[v]->all());
            Timeline again(k.reader(), views[v]);
            again.setDirectory(&k.directory);
            ASSERT_EQ(keptText, eventsText(again.all())) << where;
            ASSERT_EQ(keptText, eventsText(fresh)) << where;
            if (partly) {
                kept[v] = std::make_unique<Timeline>(k.reader(), views[v]);
                kept[v]->setDirectory(&k.directory);
            }
        }
    }
}

}  // namespace

TEST(Timeline, KeptTimelineListsWhatAFreshHistoryLists) { keptAgainstFresh(77, 0, 600, false); }

// A long history takes in its first events only, and a change arriving
// meanwhile (to an event taken in or not, a give voided or let go) shows in its
// place: the events taken in stay the newest, the counts stay of all of them.
TEST(Timeline, PartlyTakenInTimelineFollowsChanges) {
    for (unsigned seed : {5u, 11u}) {
        SCOPED_TRACE(seed);
        keptAgainstFresh(seed, 60, 300, true);
    }
}

// The quick reading of stored instants gives what the full one gives, across
// the clock changes of the year and for odd forms.
TEST(Timeline, LocalDayAndTimeOfStoredInstants) {
    const char* const instants[] = {
        "2025-03-30T00:59:59Z",     "2025-03-30T01:00:00Z",     "2025-03-30T01:00:00.000Z", "2025-10-26T00:59:00Z",
        "2025-10-26T01:00:00.500Z", "2025-12-31T23:30:00Z",     "2024-02-29T23:00:00Z",     "2025-02-29T10:00:00Z",
        "2025-06-15T22:00:00+02:00", "2025-06-15T25:00:00Z",    "2025-06-15T10:00:00",      "1899-12-31T23:30:00Z",
        "2025-06-15T10:00:60Z",     "2025-06-15T10:00:00.12Z",
    };
    for (const char* text : instants) {
        SCOPED_TRACE(text);
        QDateTime t = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
        if (!t.isValid()) t = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
        const std::string day = t.isValid() ? isoDay(t.toLocalTime()) : std::string();
        const std::string time = t.isValid() ? t.toLocalTime().toString(QStringLiteral("HH:mm")).toStdString() : std::string();
        EXPECT_EQ(_local(Doc(text)), day);
        EXPECT_EQ(_local(Doc(text), true), time);
    }
}
