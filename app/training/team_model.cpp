/*
 * Reads a line-up's slots map and turns it into id lists, position labels or rows, and builds a
 * normalised map from rows again. Reading goes through slotText, so absent slots and empty ones
 * look alike to the callers. An editor can take the rows from gangRowsFromSlots, change them and
 * store them with gangRowsToSlots.
 */
#include "training/team_model.h"

#include <set>

namespace zelvori::training {

namespace {

// Values that are not strings are read as text, so a stored number 17 becomes the id "17".
std::string slotText(const Doc& seats, std::string_view key) {
    const Doc* v = field(seats, key);
    return v ? asText(*v) : std::string();
}

}  // namespace

// The three loops fix the front-to-back order; duplicateDogs depends on repeats staying in this
// list.
std::vector<std::string> teamDogIds(const Doc& doc) {
    std::vector<std::string> out;
    const Doc& seats = object(doc, "slots");
    auto add = [&out](std::string id) {
        if (!id.empty()) out.push_back(std::move(id));
    };
    for (const char* key : {"leaderL", "leaderR", "swingL", "swingR"}) add(slotText(seats, key));
    for (const auto& row : list(seats, "team")) {
        add(slotText(row, "l"));
        add(slotText(row, "r"));
    }
    for (const char* key : {"wheelL", "wheelR"}) add(slotText(seats, key));
    return out;
}

Doc teamPositions(const Doc& doc) {
    Doc out = Doc::object();
    const Doc& seats = object(doc, "slots");
    auto put = [&out](const std::string& id, const std::string& label) {
        // Assigning to an id that is already a key replaces its label without moving it: a dog in
        // leaderL and again in the third pair row stays first but reads "Team 3".
        if (!id.empty()) out[id] = label;
    };
    for (const char* key : {"leaderL", "leaderR"}) put(slotText(seats, key), "Leader");
    for (const char* key : {"swingL", "swingR"}) put(slotText(seats, key), "Swing");
    int n = 0;
    for (const auto& row : list(seats, "team")) {
        // The counter rises before empty ids are skipped, so an empty first row still makes the
        // next one "Team 2".
        const std::string label = "Team " + std::to_string(++n);
        put(slotText(row, "l"), label);
        put(slotText(row, "r"), label);
    }
    for (const char* key : {"wheelL", "wheelR"}) put(slotText(seats, key), "Wheel");
    return out;
}

std::vector<std::string> duplicateDogs(const std::vector<std::string>& ids) {
    std::set<std::string> seen, reported;
    std::vector<std::string> out;
    // The first insert fails from the second sighting on, the second one lets an id through just
    // once. For b, a, a, b that reports a at the third place and b at the fourth.
    for (const auto& id : ids)
        if (!seen.insert(id).second && reported.insert(id).second) out.push_back(id);
    return out;
}

std::vector<GangRow> gangRowsFromSlots(const Doc& seats) {
    std::vector<GangRow> rows;
    rows.push_back({"lead", slotText(seats, "leaderL"), slotText(seats, "leaderR")});
    rows.push_back({"swing", slotText(seats, "swingL"), slotText(seats, "swingR")});
    for (const auto& row : list(seats, "team")) rows.push_back({"team", slotText(row, "l"), slotText(row, "r")});
    rows.push_back({"wheel", slotText(seats, "wheelL"), slotText(seats, "wheelR")});
    return rows;
}

Doc gangRowsToSlots(const std::vector<GangRow>& rows, bool keepEmpty) {
    // Finds the first row of a kind; later rows of a named kind are ignored. The pointers lead
    // into rows, which must not change while they are in use.
    auto first = [&rows](std::string_view kind) -> const GangRow* {
        for (const auto& r : rows)
            if (r.kind == kind) return &r;
        return nullptr;
    };
    const GangRow* lead = first("lead");
    const GangRow* swing = first("swing");
    const GangRow* wheel = first("wheel");
    Doc team = Doc::array();
    for (const auto& r : rows)
        if (r.kind == "team" && (keepEmpty || !r.left.empty() || !r.right.empty())) team.push_back({{"l", r.left}, {"r", r.right}});
    // A named row that is absent still writes both its keys as "", so readers find the full set of
    // slots.
    Doc seats = Doc::object();
    seats["leaderL"] = lead ? lead->left : "";
    seats["leaderR"] = lead ? lead->right : "";
    seats["swingL"] = swing ? swing->left : "";
    seats["swingR"] = swing ? swing->right : "";
    seats["team"] = std::move(team);
    seats["wheelL"] = wheel ? wheel->left : "";
    seats["wheelR"] = wheel ? wheel->right : "";
    return seats;
}

std::vector<std::string> gangDogIds(const std::vector<GangRow>& rows) {
    std::vector<std::string> out;
    // Follows the rows as given, without sorting by kind, so the caller decides the order.
    for (const auto& r : rows) {
        if (!r.left.empty()) out.push_back(r.left);
        if (!r.right.empty()) out.push_back(r.right);
    }
    return out;
}

std::uint32_t gangAmpelRing(health::Ampel level) {
    switch (level) {
    case health::Ampel::red: return 0xFFE0715A;
    case health::Ampel::yellow: return 0xFFE8A33D;
    default: return 0xFF4CC38A;
    }
}

}  // namespace zelvori::training
