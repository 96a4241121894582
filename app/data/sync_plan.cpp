/*
 * Decides from a member's role and uid which documents of a collection are pulled: all of them,
 * the union of a few field filters, or none. Managers are settled first, apart from three
 * collections whose own branches deal with them; after that the collection name picks the branch.
 * The function works on its arguments alone and keeps no state. A name no branch knows falls
 * through to no fetch for everyone but managers.
 */
#include "data/sync_plan.h"

#include <set>

namespace zelvori {

namespace {

bool in(const std::string& coll, const std::set<std::string>& names) { return names.count(coll) > 0; }

FetchPlan all() { return {true, true, {}, false}; }
// The default plan has fetch false, which leaves the local copy alone; that differs from a fetch
// that finds nothing.
FetchPlan none() { return {}; }
FetchPlan queries(std::vector<FetchQuery> q) { return {true, false, std::move(q), false}; }

}  // namespace

FetchPlan fetchPlan(const std::string& coll, const Membership& member, const std::string& uid,
                    const std::string& windowFrom) {
    const Role role = member.role;
    const bool manager = isManager(role);
    const bool field = isField(role);
    const bool vet = role == Role::vet;
    const bool breed = member.canBreed();
    if (manager && coll != "messages" && coll != "quicknotes" && coll != "tasks") return all();

    if (in(coll, {"dogs", "care", "observations", "careEvents", "opStatus", "medLog", "teams", "contacts", "events",
                  "notes", "pens", "settings", "availability"}))
        return field || vet ? all() : none();
    if (coll == "tasks") {
        if (manager) return all();
        std::vector<FetchQuery> q = {{"assignee", uid}};
        if (breed) {
            q.push_back({"assignee", ""});
            // Stage tasks whoever they are assigned to: the pregnancy and litter
            // cards make, move and delete them by their key and must see them all.
            q.push_back({"brKey", "", "GREATER_THAN"});
        }
        return queries(std::move(q));
    }
    if (coll == "trainings") {
        if (!field) return none();
        // The date query has to stay last, since window marks the last query as the trainings
        // window. A further filter goes before it.
        FetchPlan plan = queries({{"createdBy", uid}, {"assignedTo", uid, "ARRAY_CONTAINS"},
                                  {"date", windowFrom, "GREATER_THAN_OR_EQUAL"}});
        plan.window = true;
        return plan;
    }
    if (coll == "equipment") {
        if (field) return all();
        if (vet) return queries({{"category", "medication"}});
        return none();
    }
    if (in(coll, {"races", "raceEvents", "raceDogs"})) return field ? all() : none();
    if (in(coll, {"brPlans", "brMat", "brPreg", "brLit", "brPups", "brDocs"})) return vet || breed ? all() : none();
    if (coll == "haudit") return vet ? all() : none();
    // Managers are filtered here too, so messages between two other members are not pulled for
    // them.
    if (coll == "messages")
        return manager || field || vet ? queries({{"to", "all"}, {"to", uid}, {"from", uid}}) : none();
    if (coll == "quicknotes") return manager || field || vet ? queries({{"by", uid}}) : none();
    if (coll == "leaveRequests") return field ? queries({{"uid", uid}}) : none();
    if (coll == "absenceKinds") return field || vet ? queries({{"uid", uid}}) : none();
    // Read only, so a guest's name resolves in the plans and runs of the field roles.
    if (coll == "guests") return field ? all() : none();
    // absences and anything unknown: managers only
    return none();
}

}  // namespace zelvori
