/*
 * Decides which medication gives count and plans new log documents. Nothing is written here:
 * planMedGive and planMedCorrection return an id and a document, or nothing when a rule forbids
 * it, and storing is left to the caller. A correction is tied to its give by the text of
 * medVoidKey, not by the give's id, and effectiveMedLog drops the gives whose key a correction
 * carries. planMedGive relies on that filtered list, so a corrected give no longer blocks its day.
 */
#include "health/med_gives.h"

#include "core/ids.h"

#include <QString>
#include <algorithm>
#include <set>

namespace zelvori::health {

namespace {

// The pointers borrow from entries and hold only while that vector lives unchanged; the public
// overloads return copies for this reason.
std::vector<const Doc*> refs(const std::vector<Doc>& entries) {
    std::vector<const Doc*> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(&e);
    return out;
}

std::vector<Doc> copies(const std::vector<const Doc*>& entries) {
    std::vector<Doc> out;
    out.reserve(entries.size());
    for (const Doc* e : entries) out.push_back(*e);
    return out;
}

std::vector<Doc> correctionsOf(const std::vector<const Doc*>& entries, std::string_view careId, std::string_view day) {
    std::vector<const Doc*> found;
    for (const Doc* e : entries)
        if (isMedCorrection(*e) && textOf(*e, "careId") == careId && textOf(*e, "date") == day) found.push_back(e);
    // Compares "at" as text, which is order in time for instants of one ISO format. Equal instants
    // keep their input order.
    std::stable_sort(found.begin(), found.end(), [](const Doc* a, const Doc* b) { return textOf(*a, "at") > textOf(*b, "at"); });
    return copies(found);
}

}  // namespace

bool isMedCorrection(const Doc& entry) {
    // What textOf would give, read in place: every light asks this of every give.
    const Doc* v = field(entry, "correctionOf");
    if (!v || v->is_null()) return false;
    // A value that is not a string counts as set, whatever it is.
    return !v->is_string() || !v->get_ref<const std::string&>().empty();
}

Doc buildMedCorrection(const std::string& givenByName, const Doc& give, const std::string& giveId,
                       const std::string& reason, const std::string& givenBy) {
    Doc d = Doc::object();
    // Copied as they are, so the void key matches the give's even for missing values.
    for (const char* key : {"dogId", "careId", "date"})
        if (const Doc* v = field(give, key)) d[key] = *v;
    d["givenBy"] = givenBy;
    d["givenByName"] = givenByName;
    d["correctionOf"] = giveId;
    const Doc* at = field(give, "at");
    d["voidsAt"] = at ? *at : Doc();
    // Trimmed as in validCorrectionReason, so the stored text is the one whose length was checked.
    d["reason"] = QString::fromStdString(reason).trimmed().toStdString();
    d["kind"] = "correction";
    return d;
}

bool validCorrectionReason(std::string_view reason) {
    // Counts code points: "ä" is one although it has two bytes in UTF-8, and a character outside
    // the basic plane is one although QString holds two units for it.
    const auto chars = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())).trimmed().toUcs4().size();
    return chars >= 3 && chars <= 300;
}

std::string medVoidKey(const Doc& entry) {
    // For a give of c1 this reads "c1|2025-05-01|2025-05-02T10:00:00.000Z". The instant keeps a
    // later give of the same day apart, so an old correction does not void the repeat.
    const char* instant = isMedCorrection(entry) ? "voidsAt" : "at";
    return textOf(entry, "careId") + "|" + textOf(entry, "date") + "|" + textOf(entry, instant);
}

std::vector<const Doc*> effectiveMedLog(const std::vector<const Doc*>& entries) {
    // The keys are gathered in a pass of their own because a correction may stand before its give
    // in the input.
    std::set<std::string> voided;
    for (const Doc* e : entries)
        if (isMedCorrection(*e)) voided.insert(medVoidKey(*e));
    std::vector<const Doc*> out;
    for (const Doc* e : entries)
        if (!isMedCorrection(*e) && (voided.empty() || !voided.count(medVoidKey(*e)))) out.push_back(e);
    return out;
}

std::vector<Doc> effectiveMedLog(const std::vector<Doc>& entries) { return copies(effectiveMedLog(refs(entries))); }

std::vector<Doc> effectiveMedLog(const DocMap& entries) {
    std::vector<const Doc*> r;
    for (const auto& [id, doc] : entries) r.push_back(&doc);
    return copies(effectiveMedLog(r));
}

std::vector<Doc> medCorrections(const std::vector<Doc>& entries, std::string_view careId, std::string_view day) {
    return correctionsOf(refs(entries), careId, day);
}

std::vector<Doc> medCorrections(const DocMap& entries, std::string_view careId, std::string_view day) {
    std::vector<const Doc*> r;
    for (const auto& [id, doc] : entries) r.push_back(&doc);
    return correctionsOf(r, careId, day);
}

std::optional<QDateTime> givenMoment(const Doc& give) {
    // "at" steps in when "givenAt" is empty, not when it fails to parse.
    std::string t = textOf(give, "givenAt");
    if (t.empty()) t = textOf(give, "at");
    const QString s = QString::fromStdString(t);
    QDateTime m = QDateTime::fromString(s, Qt::ISODateWithMs);
    // Second try, for texts that the format with milliseconds does not accept.
    if (!m.isValid()) m = QDateTime::fromString(s, Qt::ISODate);
    if (!m.isValid()) return std::nullopt;
    return m.toLocalTime();
}

// The three rights are nested: who may correct may also repeat, and who may repeat may also give.
// An unknown or empty role has none.
bool mayGiveMed(std::string_view role) {
    return role == "admin" || role == "kennelmanager" || role == "vet" || role == "guide" || role == "doghandler" ||
           role == "guidehandler";
}

bool mayRepeatGive(std::string_view role) { return role == "admin" || role == "kennelmanager" || role == "vet"; }

bool mayCorrectGive(std::string_view role) { return role == "admin" || role == "kennelmanager"; }

std::optional<PlannedDoc> planMedGive(const DocMap& care, const DocMap& medLog, std::string_view role,
                                      bool allowRepeat, const std::string& careId, const std::string& date,
                                      const std::string& givenByName, const std::string& givenBy, bool late,
                                      const QDateTime& now) {
    if (!mayGiveMed(role)) return std::nullopt;
    auto entry = care.find(careId);
    if (entry == care.end()) return std::nullopt;

    std::vector<const Doc*> all;
    all.reserve(medLog.size());
    for (const auto& [id, doc] : medLog) all.push_back(&doc);
    // Any standing give for this entry and day refuses a new one, even for a role that may repeat.
    // Skipped ones do not block.
    for (const Doc* g : effectiveMedLog(all))
        if (textOf(*g, "careId") == careId && textOf(*g, "date") == date && textOf(*g, "status") != "skipped")
            return std::nullopt;

    std::string id = "mg_" + careId + "_" + date;
    // The plain id can be taken although no give stands, when the one under it was corrected or
    // skipped. Then it is a repeat and needs both the caller's leave and the role's right.
    if (medLog.count(id)) {
        if (!allowRepeat || !mayRepeatGive(role)) return std::nullopt;
        const std::string base = id;
        // Takes the first free suffix, _r1, then _r2, so a stored give is never overwritten. The
        // loop ends because the log is finite.
        for (int n = 1;; ++n) {
            id = base + "_r" + std::to_string(n);
            if (!medLog.count(id)) break;
        }
    }

    const Doc& c = entry->second;
    const std::string at = isoInstant(now);
    Doc d = Doc::object();
    d["dogId"] = textOf(c, "dogId");
    d["careId"] = careId;
    d["date"] = date;
    d["givenBy"] = givenBy;
    d["givenByName"] = givenByName;
    d["forUid"] = textOf(c, "assignee");
    d["forName"] = d["forUid"].get<std::string>().empty() ? std::string() : textOf(c, "assigneeName");
    d["givenAt"] = at;
    d["at"] = at;
    // The field is absent, not false, for a give on time.
    if (late) d["late"] = true;
    return PlannedDoc{id, d};
}

std::optional<PlannedDoc> planMedCorrection(const DocMap& medLog, std::string_view role, const std::string& givenByName,
                                            const std::string& giveId, const std::string& reason,
                                            const std::string& givenBy, const QDateTime& now,
                                            const std::function<std::string()>& newId) {
    if (!mayCorrectGive(role)) return std::nullopt;
    auto give = medLog.find(giveId);
    // Corrections cannot be corrected; a mistaken one is followed by a new give instead.
    if (give == medLog.end() || isMedCorrection(give->second)) return std::nullopt;
    if (!validCorrectionReason(reason)) return std::nullopt;
    Doc d = buildMedCorrection(givenByName, give->second, giveId, reason, givenBy);
    // The correction's own instant, used for sorting; the voided give's instant is in "voidsAt".
    d["at"] = isoInstant(now);
    // newId runs only once all checks have passed, so a refusal uses up no id.
    return PlannedDoc{newId(), d};
}

std::optional<std::string> pendingGiveKey(std::string_view coll, const Doc* data) {
    // The key has no instant, so it stands for the entry's day as a whole, not for one particular
    // give.
    if (coll != "medLog" || !data || !data->is_object() || isMedCorrection(*data)) return std::nullopt;
    return textOf(*data, "careId") + "|" + textOf(*data, "date");
}

}  // namespace zelvori::health
