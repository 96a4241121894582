/*
 * Turns pregnancies and litters into dated task templates, adds those not yet stored, and later
 * moves open tasks when their anchor day has changed. A pregnancy's days count from pregAnchor, a
 * litter's from its birth. The spec builders and brRetimeTasks derive the same days from the same
 * constants, and the record id plus step in brKey ties a stored task back to its record. The
 * template and retiming functions only read BrData; brMakeTasks and brRetime do the writing
 * through the repository.
 */
#include "breeding/br_tasks.h"

#include "core/ids.h"
#include "data/dog_repository.h"
#include "health/heat.h"

#include <algorithm>

namespace zelvori::breeding {

namespace {

// Days after the anchor of a pregnancy's stage tasks.
constexpr int kUs = 28, kXray = 55, kDue = 63;
// Days after a litter's birth.
constexpr int kWorm = 14, kChip = 49, kVacc = 56;

// The day the pregnancy's appointments count from: the first mating day, else
// the expected birth minus the gestation; none when neither is a day.
std::optional<std::string> pregAnchor(const BrData& data, const Doc& preg) {
    const std::string matingId = textOf(preg, "matingId");
    const Doc* mating = matingId.empty() ? nullptr : findDoc(data.matings, matingId);
    // A matingId that finds no record leaves a null pointer, which _firstMatingDate answers with
    // none, so the expected birth is tried next.
    std::string anchor;
    if (auto first = _firstMatingDate(mating)) {
        anchor = *first;
    } else {
        const std::string due = textOf(preg, "due");
        if (due.empty()) return std::nullopt;
        // Counts back from the expected birth: 2024-05-03 minus 63 days gives 2024-03-01, the
        // mating day that would lead to it.
        anchor = health::heatAddDays(due, -kDue);
    }
    // Tested after both branches, so a mating day that is no real date ends in none and does not
    // fall back to the expected birth.
    if (!dayFromIso(anchor).isValid()) return std::nullopt;
    return anchor;
}

}  // namespace

std::optional<std::string> _firstMatingDate(const Doc* mating) {
    if (!mating) return std::nullopt;
    std::optional<std::string> first;
    // ISO days sort as text in calendar order, so the entries may come unsorted: from 2024-03-03
    // and 2024-03-01 the second is kept.
    for (const Doc& d : list(*mating, "dates")) {
        const std::string day = asText(d);
        // A blank entry is no day; it must not become the anchor.
        if (!day.empty() && (!first || day < *first)) first = day;
    }
    return first;
}

std::optional<std::vector<BrTaskSpec>> brPregTaskSpecs(const BrData& data, const std::string& pregId) {
    const Doc* preg = findDoc(data.pregs, pregId);
    if (!preg) return std::nullopt;
    const auto anchor = pregAnchor(data, *preg);
    if (!anchor) return std::nullopt;
    const std::string dam = brDamOf(data, *preg);
    const std::string damId = textOf(*preg, "damId");
    std::string due = textOf(*preg, "due");
    // A stored due day wins for the birth task even when it disagrees with the mating day; the
    // ultrasound and X-ray still count from the anchor.
    if (due.empty()) due = health::heatAddDays(*anchor, kDue);
    return std::vector<BrTaskSpec>{
        {pregId + ":us", "Ultraschall " + dam, health::heatAddDays(*anchor, kUs), damId, ""},
        {pregId + ":xray", "Röntgen " + dam, health::heatAddDays(*anchor, kXray), damId, ""},
        {pregId + ":due", "Geburtstermin erwartet " + dam, due, damId, ""},
    };
}

std::optional<std::vector<BrTaskSpec>> brLitterTaskSpecs(const BrData& data, const std::string& litterId) {
    const Doc* litter = findDoc(data.litters, litterId);
    if (!litter) return std::nullopt;
    const std::string birth = textOf(*litter, "birth");
    if (birth.empty()) return std::nullopt;
    std::string label = textOf(*litter, "name");
    // A litter without a name is labelled by its dam, so the titles stay distinguishable.
    if (label.empty()) label = brDamOf(data, *litter);
    const std::string damId = textOf(*litter, "damId");
    return std::vector<BrTaskSpec>{
        {litterId + ":worm", "Welpen entwurmen (" + label + ")", health::heatAddDays(birth, kWorm), damId, ""},
        {litterId + ":chip", "Welpen chippen (" + label + ")", health::heatAddDays(birth, kChip), damId, ""},
        {litterId + ":vacc", "Welpen impfen (" + label + ")", health::heatAddDays(birth, kVacc), damId, ""},
    };
}

std::vector<BrTaskSpec> brMissingTasks(const DocMap& tasks, const std::vector<BrTaskSpec>& specs) {
    std::vector<BrTaskSpec> out;
    for (const auto& s : specs) {
        // Compares keys only, so a task whose title or due day was edited still counts as present
        // and is not made again.
        const bool taken = std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return textOf(t.second, "brKey") == s.key; });
        if (!taken) out.push_back(s);
    }
    return out;
}

Doc brTaskDoc(const BrData& data, const BrTaskSpec& spec, const std::string& uid) {
    Doc d = Doc::object();
    d["title"] = spec.title;
    d["desc"] = "";
    d["assignee"] = "";
    d["assigneeName"] = "";
    d["dogId"] = spec.dogId;
    // Without a dam id the dogName key is left out altogether, not stored blank.
    if (!spec.dogId.empty()) d["dogName"] = brDogName(data, spec.dogId);
    d["time"] = spec.time;
    d["recurrence"] = "none";
    d["due"] = spec.due;
    d["done"] = false;
    // The link brMissingTasks and brRetimeTasks search by; a task stored without it would be made
    // again and never moved.
    d["brKey"] = spec.key;
    d["createdBy"] = uid;
    return d;
}

int brMakeTasks(DogRepository& repo, const std::vector<BrTaskSpec>& specs) {
    const BrData data = brDataOf(repo);
    // Chosen once, before the first add, so templates sharing a key are made once.
    const auto missing = brMissingTasks(data.tasks, specs);
    int made = 0;
    for (const auto& s : missing) {
        repo.add("tasks", brTaskDoc(data, s, repo.uid()));
        ++made;
    }
    return made;
}

std::map<std::string, std::string> brRetimeTasks(const BrData& data) {
    // Open breeding tasks by key, so each move looks up its tasks directly.
    std::map<std::string, std::vector<std::pair<std::string, const Doc*>>> open;
    for (const auto& [id, t] : data.tasks) {
        // Tasks without a breeding key and finished ones are left out here, so nothing below can
        // move them.
        const std::string key = textOf(t, "brKey");
        if (!key.empty() && !boolean(t, "done")) open[key].emplace_back(id, &t);
    }
    std::map<std::string, std::string> out;
    auto move = [&](const std::string& key, const std::string& day) {
        // An empty day moves nothing, so a stored due day is never overwritten with a blank.
        if (day.empty()) return;
        auto it = open.find(key);
        if (it == open.end()) return;
        // One key may belong to several open tasks, and each one not already on the day is moved.
        // Tasks already there are skipped, so a second run right after the writes finds nothing.
        for (const auto& [id, t] : it->second)
            if (textOf(*t, "due") != day) out[id] = day;
    };
    for (const auto& [id, preg] : data.pregs) {
        const auto anchor = pregAnchor(data, preg);
        if (!anchor) continue;
        move(id + ":us", health::heatAddDays(*anchor, kUs));
        move(id + ":xray", health::heatAddDays(*anchor, kXray));
        const std::string due = textOf(preg, "due");
        // The same choice as in brPregTaskSpecs; if the two differed, a freshly made birth task
        // would be moved at once.
        move(id + ":due", due.empty() ? health::heatAddDays(*anchor, kDue) : due);
    }
    for (const auto& [id, litter] : data.litters) {
        const std::string birth = textOf(litter, "birth");
        if (birth.empty()) continue;
        move(id + ":worm", health::heatAddDays(birth, kWorm));
        move(id + ":chip", health::heatAddDays(birth, kChip));
        move(id + ":vacc", health::heatAddDays(birth, kVacc));
    }
    return out;
}

void brRetime(DogRepository& repo) {
    // The moves are computed in full before the first write, so the loop walks its own map and not
    // the task collection it changes.
    const auto moves = brRetimeTasks(brDataOf(repo));
    for (const auto& [id, day] : moves) {
        // A listener of an earlier write may have removed the task; a patch would recreate it.
        if (!repo.collection("tasks").count(id)) continue;
        Doc fields = Doc::object();
        fields["due"] = day;
        repo.patch("tasks", id, fields);
    }
}

}  // namespace zelvori::breeding
