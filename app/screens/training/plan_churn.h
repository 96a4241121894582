/*
 * Turns one seeded generator into a reproducible stream of repository writes. A test calls seed()
 * once to fill the repository, then step() repeatedly, comparing pages in between; the private
 * helpers draw the contents of the documents. The generator is the shared state behind all of it,
 * so adding, removing or reordering a draw changes what a given seed does from that point on.
 * Plans deliberately refer to teams and equipment that may be missing.
 */
#pragma once
// Random writes for the tests that compare a page updated in place with one
// built afresh: plans and tours around today, line-ups and their weekly goals,
// dog names, equipment, absences, the kennel's settings, and writes to
// collections the planning pages do not show. Seeded, so a failure repeats.

#include "core/ids.h"
#include "data/dog_repository.h"
#include "testing/bench_kennel.h"
#include "training/week_plan.h"

#include <QDate>
#include <random>
#include <string>

namespace zelvori::tests {

class PlanChurn {
public:
    PlanChurn(DogRepository& repo, QDate today, unsigned seed) : _repo(&repo), _today(today), _rng(seed) {}

    // Writes go to `repo` from now on (a role change brought a new repository).
    void rebind(DogRepository& repo) { _repo = &repo; }

    // A small lived-in kennel (eight dogs, ten days of runs) with open plans,
    // line-ups with goals, equipment and an absence, written without notices.
    void seed() {
        // Documents go in one by one through restoreDoc, and the single _changed() at the end lets
        // listeners read the finished kennel at once instead of half of it.
        BenchKennelSize size;
        size.dogs = kDogs;
        size.days = 10;
        const auto kennel = benchKennel(_today, size);
        for (const auto& [coll, docs] : kennel.collections)
            for (const auto& [id, doc] : docs) _repo->restoreDoc(coll, id, doc);
        for (int i = 0; i < 4; ++i) _repo->restoreDoc("teams", "t" + std::to_string(i), _team(i));
        for (int i = 0; i < 4; ++i) _repo->restoreDoc("equipment", "e" + std::to_string(i), _item(i));
        for (int i = 0; i < 10; ++i) _repo->restoreDoc("trainings", "p" + std::to_string(i), _plan());
        _repo->restoreDoc("absences", "a0", _absence());
        _repo->_changed();
    }

    // One write; returns what it did, for the failure message.
    std::string step() {
        // One draw from 0 to 99 picks the action by bands, so 0 to 29 writes a whole plan. Patch
        // and remove need an existing plan; without one the draw falls through to the rename. With
        // 35 and a missing p12, for example, a dog is renamed.
        const int what = _pick(100);
        // Ids run from p0 to p15 while seed() writes p0 to p9, so a put can either replace a plan
        // or create one of six further ids.
        const std::string plan = "p" + std::to_string(_pick(16));
        const bool exists = _repo->collection("trainings").count(plan) > 0;
        if (what < 30) {
            _repo->put("trainings", plan, _plan());
            return "put " + plan;
        }
        if (what < 50 && exists) {
            _repo->patch("trainings", plan, _planPatch());
            return "patch " + plan;
        }
        if (what < 58 && exists) {
            _repo->removeDoc("trainings", plan);
            return "remove " + plan;
        }
        if (what < 64) {
            const std::string dog = "d" + std::to_string(_pick(kDogs));
            // Works on a copy of the stored dog, so its other fields survive the save. A dog that
            // is missing starts from an empty object.
            Doc d = _repo->dogs().count(dog) ? _repo->dogs().at(dog) : Doc::object();
            d["name"] = "Hund " + std::to_string(_pick(50));
            _repo->save(dog, d);
            return "rename " + dog;
        }
        if (what < 72) {
            const int i = _pick(5);
            const std::string id = "t" + std::to_string(i);
            // t4 is never written by this class, here or in seed(), so for it the step is a
            // removal. The other four are removed in one of six draws.
            if (i == 4 || _pick(6) == 0) {
                if (_repo->collection("teams").count(id)) _repo->removeDoc("teams", id);
                return "remove team " + id;
            }
            _repo->put("teams", id, _team(i));
            return "put team " + id;
        }
        if (what < 78) {
            const int i = _pick(4);
            _repo->put("equipment", "e" + std::to_string(i), _item(i));
            return "put equipment e" + std::to_string(i);
        }
        if (what < 84) {
            const std::string id = "a" + std::to_string(_pick(3));
            if (_pick(3) == 0) {
                if (_repo->collection("absences").count(id)) _repo->removeDoc("absences", id);
                return "remove absence " + id;
            }
            _repo->put("absences", id, _absence());
            return "put absence " + id;
        }
        if (what < 86) {
            // The settings are written as a whole, so a draw without coordinates also takes away
            // those an earlier step had set.
            Doc cfg = Doc::object();
            if (_pick(2)) {
                cfg["lat"] = "67.85";
                cfg["lon"] = "20.22";
            }
            cfg["hotC"] = 15 + _pick(10);
            _repo->put("settings", "cfg", cfg);
            return "put settings";
        }
        // Collections the planning pages do not show.
        if (_pick(2)) {
            _repo->put("pens", "z" + std::to_string(_pick(3)), Doc{{"name", "Zwinger " + std::to_string(_pick(40))}});
            return "put pen";
        }
        _repo->add("tasks", Doc{{"title", "Zaun prüfen"}, {"due", _day(_pick(5))}});
        return "add task";
    }

    static constexpr int kDogs = 8;

private:
    // Gives 0 to n - 1, and 0 without a draw when n is not positive. The standard fixes the output
    // of mt19937 but not that of its distributions, so the plain remainder keeps a seed's sequence
    // equal across standard libraries.
    int _pick(int n) { return n <= 0 ? 0 : static_cast<int>(_rng() % static_cast<unsigned>(n)); }
    std::string _day(int offset) const { return isoDay(_today.addDays(offset)); }
    // Start times lie between 06:00 and 19:30, which keeps them before the fixed end of 21:00 used
    // in _plan().
    std::string _time() {
        const int h = 6 + _pick(14);
        return (h < 10 ? "0" : "") + std::to_string(h) + (_pick(2) ? ":30" : ":00");
    }
    // Draws 0 to `most` ids with numbers below `of`. The same id may come up twice, and the list
    // may be empty.
    Doc _ids(const char* prefix, int of, int most) {
        Doc ids = Doc::array();
        for (int i = 0, n = _pick(most + 1); i < n; ++i) ids.push_back(prefix + std::to_string(_pick(of)));
        return ids;
    }

    Doc _plan() {
        Doc p = Doc::object();
        // Days run from four before today to eleven after it, so past, current and coming plans
        // all occur. A tour may end up to two days later.
        const int offset = _pick(16) - 4;
        p["date"] = _day(offset);
        if (_pick(4)) p["time"] = _time();
        if (_pick(3) == 0) p["timeEnd"] = "21:00";
        const int status = _pick(5);
        p["status"] = status == 0 ? "unterwegs" : status == 1 ? "durchgeführt" : "geplant";
        if (status == 1) {
            p["closed"] = true;
            p["distKm"] = 5 + _pick(30);
        }
        if (_pick(5) == 0) {
            p["kind"] = "Tour";
            p["tourName"] = "Seenrunde " + std::to_string(_pick(3));
            p["dateEnd"] = _day(offset + _pick(3));
        } else {
            p["kind"] = "Training";
            // The draw reaches t4, so some plans point to a team this class does not write. The
            // equipment ids below reach e4 in the same way, while the items written are e0 to e3.
            if (_pick(4)) p["teamId"] = "t" + std::to_string(_pick(5));
            p["teamName"] = "Team " + std::to_string(_pick(4));
            if (_pick(2)) p["plannedKm"] = 8 + _pick(25);
        }
        p["dogIds"] = _ids("d", kDogs, 5);
        p["assignedTo"] = _ids("u", 4, 2);
        if (_pick(2)) {
            Doc names = Doc::array();
            // Runs parallel to assignedTo, entry for entry. Some names are left empty so that
            // pages have to find the name elsewhere.
            for (const auto& uid : p["assignedTo"]) names.push_back(_pick(2) ? "Name " + uid.get<std::string>() : "");
            p["assignedNames"] = names;
        }
        if (_pick(3) == 0) p["equipIds"] = _ids("e", 5, 2);
        if (_pick(4) == 0) p["note"] = "Notiz " + std::to_string(_pick(9));
        return p;
    }

    Doc _planPatch() {
        switch (_pick(5)) {
        case 0: return Doc{{"status", "unterwegs"}};
        case 1: return Doc{{"status", "durchgeführt"}, {"closed", true}, {"distKm", 12.5}};
        case 2: return Doc{{"time", _time()}};
        case 3: return Doc{{"dogIds", _ids("d", kDogs, 4)}};
        default: return Doc{{"date", _day(_pick(12) - 2)}};
        }
    }

    Doc _team(int i) {
        // Each team draws from three neighbouring letters: team 0 gets A to C, team 3 gets D to F.
        // Two teams can therefore share a name, and a put may leave it unchanged.
        Doc t{{"name", "Vurizaz " + std::string(1, char('A' + (i + _pick(3)) % 6))}};
        if (_pick(3)) t[training::goalField(training::weekKey(_today))] = 10 + _pick(60);
        return t;
    }

    Doc _item(int i) { return Doc{{"name", "Schlitten " + std::to_string(i) + std::string(_pick(2) ? "" : "b")}, {"type", "sled"}}; }

    Doc _absence() {
        // Starts three days back to six days ahead and lasts one to four days, both ends included.
        const int from = _pick(10) - 3;
        const std::string uid = "u" + std::to_string(_pick(4));
        return Doc{{"uid", uid}, {"name", "Name " + uid}, {"kind", "vacation"}, {"from", _day(from)}, {"to", _day(from + _pick(4))}};
    }

    DogRepository* _repo;
    QDate _today;
    std::mt19937 _rng;
};

}  // namespace zelvori::tests
