/*
 * Supplies the rules behind breeding forms: who may edit, which dogs can be picked and in what
 * order, and how a heat entry is checked, built and changed. The functions work on the documents
 * and values passed in and store nothing; user id, current day and time come from the caller. Days
 * are ISO text and are compared as text. brHeatCheck returns the refusal to show, while
 * brHeatNewDoc and brHeatChange build documents without checking the input again.
 */
#include "breeding/breeding.h"

#include "core/settings.h"
#include "health/heat.h"
#include "kennel/kennel.h"
#include "core/lang_forms.h"

#include <QString>
#include <algorithm>

namespace zelvori::breeding {

namespace {

// Either sign is enough: a death day without the status, or the status without a day.
bool isDead(const Doc& dog) { return !textOf(dog, "death").empty() || textOf(dog, "status") == "Verstorben"; }

}  // namespace

bool brCanEdit(const std::optional<Membership>& membership) { return membership && membership->canBreed(); }

// A missing dog and a blank status both read as "none", so callers need no null check of their
// own.
std::string brBS(const Doc* dog) {
    const std::string s = dog ? textOf(*dog, "breedStatus") : std::string();
    return s.empty() ? "none" : s;
}

// The pointers lead into the given map, so it must outlive the result and keep those entries.
std::vector<std::pair<std::string, const Doc*>> brLiveDogs(const DocMap& dogs, const std::string& gender) {
    std::vector<std::pair<std::string, const Doc*>> out;
    for (const auto& [id, dog] : dogs)
        if (textOf(dog, "gender") == gender && !kennel::dogIsOut(dog)) out.emplace_back(id, &dog);
    return out;
}

std::vector<BrDogChoice> brDogChoices(const DocMap& dogs, const std::vector<std::pair<std::string, const Doc*>>& entries,
                                      const std::string& currentId) {
    auto list = entries;
    if (!currentId.empty()) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == currentId; });
        const auto it = dogs.find(currentId);
        // The dog already chosen is added even if the entries leave it out, for example because it
        // has died; otherwise the form could not show its current value. An id no longer in the
        // map is dropped.
        if (!listed && it != dogs.end()) list.emplace_back(it->first, &it->second);
    }
    auto late = [](const Doc* d) {
        const std::string bs = brBS(d);
        return bs == "none" || bs == "out";
    };
    // Dogs with status "none" or "out" go after all others, and names decide within each group.
    // Equal names keep their incoming order.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        if (late(a.second) != late(b.second)) return !late(a.second);
        return nameLess(textOf(*a.second, "name"), textOf(*b.second, "name"));
    });
    std::vector<BrDogChoice> out;
    for (const auto& [id, dog] : list)
        out.push_back({id, textOf(*dog, "name") + (isDead(*dog) ? " ✝" : "")});
    return out;
}

std::optional<QString> brHeatCheck(const DocMap& dogs, const std::string& dogId, const std::string& end,
                                   const std::string& endKind, const std::string& start, const std::string& today) {
    // The first failing check decides the message. The empty start is caught before the
    // comparisons, where a blank text would sort before any day.
    if (dogId.empty()) return tr("ux.s018", "Bitte einen Hund wählen.");
    if (start.empty()) return tr("ux.s019", "Bitte ein Datum eintragen.");
    if (!end.empty() && end < start) return tr("ux.s020", "Das Ende darf nicht vor dem Beginn liegen.");
    if (start > today) return tr("ux.s021", "Das Datum liegt in der Zukunft.");
    const auto it = dogs.find(dogId);
    if (it != dogs.end()) {
        const std::string birth = textOf(it->second, "birth");
        if (!birth.empty() && start < birth) return tr("ux.s022", "Das Datum liegt vor der Geburt der Hündin.");
    }
    // Only a confirmed end is held to today: on 2024-05-10 an end of 2024-05-20 is refused as
    // confirmed but accepted as expected.
    if (!end.empty() && endKind == "confirmed" && end > today)
        return tr("ux.s023", "Ein bestätigtes Ende darf nicht in der Zukunft liegen.");
    return std::nullopt;
}

Doc brHeatNewDoc(const HeatInput& in, const std::string& uid, std::int64_t nowMs) {
    Doc d = Doc::object();
    d["by"] = uid;
    d["createdBy"] = uid;
    d["dogId"] = in.dogId;
    d["type"] = "Läufigkeit";
    d["date"] = in.start;
    d["heatEnd"] = in.end;
    d["dose"] = "";
    d["recurrence"] = "none";
    d["note"] = in.note;
    // An open heat gets no end kind, author or time, only the blank heatEnd.
    if (!in.end.empty()) {
        d["heatEndKind"] = in.endKind;
        d["heatEndBy"] = uid;
        d["heatEndAt"] = nowMs;
    }
    return d;
}

Doc brHeatChange(const Doc& stored, const HeatInput& in, const std::string& uid, std::int64_t nowMs) {
    // The kind counts only while there is an end, so turning an expected end into a confirmed one
    // on the same day is a change too.
    const bool endChanged =
        in.end != textOf(stored, "heatEnd") || (!in.end.empty() && in.endKind != textOf(stored, "heatEndKind"));
    Doc d = Doc::object();
    d["dogId"] = in.dogId;
    d["date"] = in.start;
    d["note"] = in.note;
    d["heatEnd"] = in.end;
    if (!in.end.empty()) {
        d["heatEndKind"] = in.endKind;
        // An edit of the note alone leaves out author and time, so the result does not claim the
        // end for the user who edited the note.
        if (endChanged) {
            d["heatEndBy"] = uid;
            d["heatEndAt"] = nowMs;
        }
    } else {
        // Removing the end writes blanks instead of leaving the keys out, so merging the result
        // over the stored entry clears the old values.
        d["heatEndKind"] = "";
        d["heatEndBy"] = "";
        d["heatEndAt"] = 0;
    }
    return d;
}

std::string brHeatPresetKind(const std::string& id, const Doc* stored, const std::string& today) {
    if (!stored) return "confirmed";
    const auto state = health::heatEntryState(id, stored, today, 21);
    // Anything but a state with an expected end, including no state at all, presets "confirmed".
    return state && state->endKind == "expected" ? "expected" : "confirmed";
}

// Matches dog, type and exact start day. No entry is exempt by id, so a stored heat also matches
// its own start.
bool brHeatStartTaken(const DocMap& care, const std::string& dogId, const std::string& start) {
    for (const auto& [id, c] : care)
        if (textOf(c, "dogId") == dogId && textOf(c, "type") == "Läufigkeit" && textOf(c, "date") == start) return true;
    return false;
}

}  // namespace zelvori::breeding
