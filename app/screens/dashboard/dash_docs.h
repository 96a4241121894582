#pragma once
// The few documents of a kennel's years that the day plan, the handover and
// the task list of the dashboard read: kept as ids, found once per whole build
// of the page and then followed through the change notices' ids, so a change
// does not scan every care entry, give and observation again. Each set holds at
// least what its section shows (where a field cannot be judged cheaply, the
// document is kept); the sections' own rules still decide.

#include "core/doc.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
struct Changes;
}

namespace zelvori::screens {

class DashDocs {
public:
    enum Set {
        planTasks,          // tasks due on the shown day
        planTrainings,      // plans covering the shown day
        planEvents,         // events covering the shown day
        sinceCare,          // one-off care entries of yesterday and today
        sinceObservations,  // observations written about yesterday or today
        recentGives,        // gives about yesterday or today, and every correction
        sinceTrainings,     // plans done yesterday or today
        sinceTasks,         // tasks done yesterday or today
        openTasks,          // tasks not done
        todayTrainings,     // plans covering today
        kSets
    };
    using Source = std::function<const DocMap&(const std::string&)>;

    // Finds every set anew for the days.
    void reset(const Source& coll, const std::string& today, const std::string& shownDay);
    // Follows one change notice; a collection named as a whole is scanned again.
    void follow(const Source& coll, const Changes& what);
    bool ready() const { return _ready; }

    // The set's documents, in id order.
    DocMap docs(const Source& coll, Set set) const;
    std::vector<Doc> list(const Source& coll, Set set) const;
    // Copies with their ids under "_id", as the plan and handover rules read them.
    std::vector<Doc> withIds(const Source& coll, Set set) const;

    static const char* collectionOf(Set set);

    // The sets kept for `repo` and every dashboard over it, followed through its
    // notices from the first use on, so a page built anew finds them at once:
    // found anew when the days differ, and current with every write (a notice
    // still pending is taken first).
    static const DashDocs& kept(DogRepository& repo, const std::string& today, const std::string& shownDay);
    // Makes the kept sets follow `repo` from now on (a page asks before it
    // listens itself) and takes a notice still pending, so what is read next is current.
    static void settle(DogRepository& repo);

private:
    bool _holds(Set set, const Doc& doc) const;
    void _scan(const Source& coll, const std::string& name);

    bool _ready = false;
    std::string _today, _yesterday, _dayBefore, _dayAfter, _shown;
    std::array<std::set<std::string>, kSets> _ids;
};

}  // namespace zelvori::screens
