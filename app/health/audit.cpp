/*
 * Builds entries for the health audit log and turns stored entries into display text. The auditFor
 * functions take a document being added, patched, saved or removed and return what should be
 * logged; they write nothing themselves. Each entry carries an old and a new snapshot made by the
 * Desc helpers, and a null snapshot marks a side that does not exist. haDetail later reads those
 * same snapshot keys back by kind, so a key renamed in a Desc helper must be renamed there too.
 * haByDog picks and orders one dog's entries for display.
 */
#include "health/audit.h"

#include "calendar/calendar.h"
#include "core/settings.h"

#include <algorithm>

namespace zelvori::health {

namespace {

// Keeps the value's own JSON type instead of turning it into text; a missing key and an explicit
// null both become "".
Doc raw(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null() ? *v : Doc("");
}

bool isTrue(const Doc& doc, std::string_view key) { return boolean(doc, key, false); }

bool isCorrection(const Doc& doc) { return !textOf(doc, "correctionOf").empty(); }

// Folds every status outside the four listed words into "Aktiv", so "Urlaub" or an empty status is
// displayed as "Aktiv".
std::string statusWord(const Doc& snapshot) {
    const std::string s = textOf(snapshot, "status");
    if (s == "Pause" || s == "Senior" || s == "Abgegeben" || s == "Verstorben") return s;
    return "Aktiv";
}

std::string joinTexts(const Doc& list, std::string_view sep) {
    std::string out;
    if (!list.is_array()) return out;
    // A flag rather than out.empty() decides about the separator, so an empty first element still
    // gets one: ["", "b"] joined with "," gives ",b".
    bool first = true;
    for (const auto& v : list) {
        if (!first) out.append(sep);
        out += asText(v);
        first = false;
    }
    return out;
}

}  // namespace

// Each key is written even when the source lacks it, so two snapshots of one entry can be compared
// key by key. type and date keep their stored JSON type, while note and severity become text.
Doc careDesc(const Doc& care) {
    Doc d = Doc::object();
    d["type"] = raw(care, "type");
    d["date"] = raw(care, "date");
    d["note"] = textOf(care, "note");
    d["resolved"] = isTrue(care, "resolved");
    d["severity"] = textOf(care, "severity");
    d["critical"] = isTrue(care, "critical");
    d["restriction"] = isTrue(care, "restriction");
    return d;
}

// The type alone decides, except for "Tierarzt", which is audited only while it carries a
// restriction. auditForRemove repeats this set of types, so a type added here needs adding there
// as well.
std::optional<std::string> haKindForNewCare(const Doc& care) {
    const std::string type = str(care, "type");
    if (type == "Verletzung") return "inj_add";
    if (type == "Beobachtung") return "obs_add";
    if (type == "Läufigkeit") return "heat_start";
    if (type == "Medikament") return "med_add";
    if (type == "Tierarzt" && isTrue(care, "restriction")) return "restriction_set";
    return std::nullopt;
}

// The heat kind stays empty even when the entry already has a heatEndKind; auditForRemove is the
// place that records it.
Doc newCareDesc(const Doc& care) {
    if (str(care, "type") != "Läufigkeit") return careDesc(care);
    Doc d = Doc::object();
    d["start"] = raw(care, "date");
    d["end"] = textOf(care, "heatEnd");
    d["kind"] = "";
    return d;
}

Doc obsDesc(const Doc& observation) {
    Doc d = Doc::object();
    d["type"] = "Beobachtung";
    // "at" is an instant, so its day depends on the time zone: 23:30 UTC on 1 March is already 2
    // March in German time.
    d["date"] = calendar::_localDay(str(observation, "at"));
    d["note"] = textOf(observation, "text");
    return d;
}

// The medicine is named by its category, unless that is empty or the catch-all "Sonstige", when
// the entered medName is used. Without a care entry the name stays empty.
Doc giveDesc(const Doc& give, const Doc* care) {
    std::string med;
    if (care) {
        const std::string category = str(*care, "medCategory");
        med = !category.empty() && category != "Sonstige" ? category : textOf(*care, "medName");
    }
    std::string date = textOf(give, "date");
    // An explicit date wins; the local day of the "at" instant is used only when there is none.
    if (date.empty()) date = calendar::_localDay(str(give, "at"));
    Doc d = Doc::object();
    d["med"] = med;
    d["date"] = date;
    d["dateTo"] = "";
    d["late"] = false;
    d["task"] = textOf(give, "taskId");
    d["note"] = textOf(give, "note");
    return d;
}

// Dispatches on the collection name. The meaning of id varies: care, observations and opStatus use
// it as the entity, careEvents names the care entry instead, and medLog leaves the entity empty.
std::optional<AuditEntry> auditForAdd(std::string_view coll, const std::string& id, const Doc& doc,
                                      const Doc* careOf, const Doc& before) {
    if (coll == "care") {
        auto kind = haKindForNewCare(doc);
        if (!kind) return std::nullopt;
        return AuditEntry{*kind, textOf(doc, "dogId"), id, nullptr, newCareDesc(doc), ""};
    }
    if (coll == "observations") return AuditEntry{"obs_add", textOf(doc, "dogId"), id, nullptr, obsDesc(doc), ""};
    if (coll == "careEvents") {
        // Both the dog and the snapshots come from the care entry, so an event whose entry is
        // unknown cannot be logged.
        if (!careOf) return std::nullopt;
        const std::string kind = textOf(doc, "kind");
        // Both sides start as the same snapshot of the care entry as passed in, and the branches
        // below flip a single field in the new one. An injury with resolved=false thus gives old
        // false and new true, with all other fields equal.
        AuditEntry e{"", textOf(*careOf, "dogId"), textOf(doc, "careId"), careDesc(*careOf), careDesc(*careOf),
                     textOf(doc, "reason")};
        // "resolved" is logged for injuries only, whereas "lifted" is accepted for any care type.
        if (kind == "resolved" && str(*careOf, "type") == "Verletzung") {
            e.kind = "inj_close";
            e.newer["resolved"] = true;
        } else if (kind == "lifted") {
            e.kind = "restriction_lifted";
            e.newer["restriction"] = false;
        } else {
            return std::nullopt;
        }
        return e;
    }
    if (coll == "opStatus") {
        const Doc* level = field(doc, "level");
        // Only an integer level sets the status by hand. A missing level, null, text or a floating
        // value such as 2.0 is a reset to automatic.
        const bool reset = !(level && level->is_number_integer());
        Doc old = Doc::object();
        const Doc* beforeLevel = field(before, "level");
        const Doc* beforeSource = field(before, "source");
        // A missing value is stored as an explicit null, so the keys are present in the snapshot
        // either way.
        old["level"] = beforeLevel ? *beforeLevel : Doc();
        old["source"] = beforeSource ? *beforeSource : Doc();
        Doc newer = Doc::object();
        if (reset) {
            // After a reset the level that applies is the health level from before. With before
            // {level 0, health 1} the old level is 0 and the new one 1, with manual=false.
            const Doc* health = field(before, "health");
            newer["level"] = health ? *health : Doc();
        } else {
            newer["level"] = *level;
        }
        newer["manual"] = !reset;
        return AuditEntry{reset ? "op_clear" : "op_set", textOf(doc, "dogId"), id, old, newer, textOf(doc, "note")};
    }
    if (coll == "medLog") {
        // A correction refers to an earlier give through correctionOf and is not logged as another
        // one.
        if (isCorrection(doc)) return std::nullopt;
        // The care entry's dog takes precedence; the give's own dogId fills in when the entry is
        // unknown or names no dog.
        std::string dogId = careOf ? textOf(*careOf, "dogId") : std::string();
        if (dogId.empty()) dogId = textOf(doc, "dogId");
        return AuditEntry{"med_given", dogId, "", nullptr, giveDesc(doc, careOf), ""};
    }
    return std::nullopt;
}

std::vector<AuditEntry> auditForPatch(std::string_view coll, const std::string& id, const Doc& old, const Doc& fields) {
    std::vector<AuditEntry> out;
    // A patch holds only the changed fields. Without the contains check, a patch that leaves
    // "resolved" out would read as false and log a reopening of a closed observation.
    if (coll == "observations" && fields.contains("resolved") && isTrue(old, "resolved") != isTrue(fields, "resolved")) {
        // The observation snapshot has no resolved key, so old and new are identical and the kind
        // alone tells closing from reopening.
        const Doc snapshot = obsDesc(old);
        out.push_back({isTrue(fields, "resolved") ? "obs_close" : "obs_reopen", textOf(old, "dogId"), id, snapshot,
                       snapshot, textOf(fields, "resolvedNote")});
    }
    if (coll == "dogs" && fields.contains("needsVet") && isTrue(old, "needsVet") != isTrue(fields, "needsVet")) {
        const bool flag = isTrue(fields, "needsVet");
        out.push_back({flag ? "vet_flag_on" : "vet_flag_off", id, "", Doc{{"flag", isTrue(old, "needsVet")}},
                       Doc{{"flag", flag}}, textOf(fields, "needsVetResetReason")});
    }
    return out;
}

// Unlike a patch, this is the whole document: a needsVet missing from the saved dog counts as
// false and clears a set flag. One save can yield two entries, the flag before the status.
std::vector<AuditEntry> auditForSave(const std::string& dogId, const Doc& old, const Doc& dog) {
    std::vector<AuditEntry> out;
    if (isTrue(old, "needsVet") != isTrue(dog, "needsVet")) {
        const bool flag = isTrue(dog, "needsVet");
        out.push_back({flag ? "vet_flag_on" : "vet_flag_off", dogId, "", Doc{{"flag", isTrue(old, "needsVet")}},
                       Doc{{"flag", flag}}, textOf(dog, "needsVetResetReason")});
    }
    // Compares the stored text as it is, without the folding that statusWord does for display.
    auto statusOf = [](const Doc& d) {
        const Doc* s = field(d, "status");
        return s && !s->is_null() ? asText(*s) : std::string("Aktiv");
    };
    const std::string before = statusOf(old), after = statusOf(dog);
    if (before != after) out.push_back({"dog_status", dogId, "", Doc{{"status", before}}, Doc{{"status", after}}, ""});
    return out;
}

std::optional<AuditEntry> auditForRemove(std::string_view coll, const std::string& id, const Doc& old) {
    if (coll != "care") return std::nullopt;
    const std::string type = str(old, "type");
    const bool audited = type == "Verletzung" || type == "Beobachtung" || type == "Läufigkeit" ||
                         type == "Medikament" || type == "Tierarzt";
    // A vet visit without a restriction got no entry when it was added, so its removal gets none
    // either.
    if (!audited || (type == "Tierarzt" && !isTrue(old, "restriction"))) return std::nullopt;
    const std::string dogId = textOf(old, "dogId");
    if (type != "Läufigkeit") return AuditEntry{"care_delete", dogId, id, careDesc(old), nullptr, ""};
    const Doc* date = field(old, "date");
    const std::string end = textOf(old, "heatEnd");
    Doc snapshot = Doc::object();
    snapshot["start"] = date && !date->is_null() ? *date : Doc("");
    snapshot["end"] = end;
    // The end kind describes an end date, so it is dropped when there is none: an empty heatEnd
    // with heatEndKind "confirmed" gives "".
    snapshot["kind"] = end.empty() ? std::string() : textOf(old, "heatEndKind");
    return AuditEntry{"heat_delete", dogId, id, snapshot, nullptr, ""};
}

std::map<std::string, QString> haLabels() {
    // Each row holds the audit kind, the translation key and the German text. Only these strings
    // are static; tr runs again on each call.
    static const std::pair<const char*, std::pair<const char*, const char*>> table[] = {
        {"inj_add", {"lbl.068", "Verletzung erfasst"}},
        {"inj_close", {"lbl.069", "Verletzung abgeschlossen"}},
        {"inj_reopen", {"lbl.070", "Verletzung wieder geöffnet"}},
        {"obs_add", {"lbl.071", "Beobachtung erfasst"}},
        {"obs_close", {"lbl.072", "Beobachtung abgeschlossen"}},
        {"obs_reopen", {"lbl.073", "Beobachtung wieder geöffnet"}},
        {"heat_start", {"lbl.074", "Läufigkeit begonnen"}},
        {"heat_edit", {"lbl.075", "Läufigkeit geändert"}},
        {"heat_end", {"lbl.076", "Läufigkeit beendet (bestätigt)"}},
        {"heat_end_exp", {"lbl.077", "Voraussichtliches Läufigkeitsende eingetragen"}},
        {"heat_delete", {"lbl.078", "Läufigkeit gelöscht"}},
        {"med_add", {"lbl.079", "Medikament angelegt"}},
        {"med_given", {"lbl.005", "Medikament gegeben"}},
        {"med_skipped", {"lbl.080", "Medikamentengabe entfallen"}},
        {"vet_flag_on", {"lbl.081", "Tierarzt-Flag gesetzt"}},
        {"vet_flag_off", {"lbl.082", "Tierarzt-Flag aufgehoben"}},
        {"restriction_set", {"lbl.083", "Tierärztliche Einschränkung gesetzt"}},
        {"restriction_lifted", {"lbl.084", "Tierärztliche Einschränkung aufgehoben"}},
        {"care_edit", {"lbl.085", "Gesundheitseintrag geändert"}},
        {"care_delete", {"lbl.086", "Gesundheitseintrag gelöscht"}},
        {"op_set", {"lbl.087", "Einsatzstatus manuell geändert"}},
        {"op_clear", {"lbl.088", "Auf automatischen Status zurückgesetzt"}},
        {"op_conflict_resolved", {"lbl.089", "Statuskonflikt gelöst"}},
        {"dog_status", {"lbl.090", "Hundestatus geändert"}},
        {"admin_setup", {"lbl.091", "Ersteinrichtung: Admin angelegt"}},
        {"perm_change", {"lbl.092", "Berechtigung geändert"}},
    };
    std::map<std::string, QString> labels;
    for (const auto& [kind, label] : table) labels[kind] = tr(label.first, label.second);
    return labels;
}

QString haLvlWord(const Doc& level) {
    if (!level.is_number()) return QStringLiteral("–");
    // Fractions are cut toward zero, so 2.0 reads as 2 and 1.9 as 1. Whatever is then neither 0
    // nor 1 gets the red word, including 7 and negative levels.
    const long long v = level.is_number_integer() ? level.get<long long>() : static_cast<long long>(level.get<double>());
    if (v == 0) return QStringLiteral("🟢 ") + tr("amp.st_green", "Einsatzbereit");
    if (v == 1) return QStringLiteral("🟡 ") + tr("amp.st_yellow", "Nur nach Prüfung einsatzbereit");
    return QStringLiteral("🔴 ") + tr("amp.st_red", "Nicht einsatzbereit");
}

// The kind selects the layout: level change, heat period, status, admin, permissions, and
// otherwise type, date and note. Missing or malformed snapshots are read as empty objects.
QString haDetail(const Doc& entry) {
    const std::string kind = textOf(entry, "kind");
    const Doc* oldP = field(entry, "old");
    const Doc* newP = field(entry, "new");
    const Doc empty = Doc::object();
    const Doc& old = oldP && oldP->is_object() ? *oldP : empty;
    const Doc& neu = newP && newP->is_object() ? *newP : empty;
    const bool hasOld = oldP && oldP->is_object();
    const bool hasNew = newP && newP->is_object();
    // The new snapshot is preferred, and the old one serves deletions, whose new side is null.
    const Doc& m = hasNew ? neu : hasOld ? old : empty;
    // levelOf returns a reference, so the null fallback has to be a local that outlives each call.
    const Doc none;
    auto levelOf = [&](const Doc& snap) -> const Doc& {
        const Doc* l = field(snap, "level");
        return l ? *l : none;
    };

    if (kind == "op_set" || kind == "op_clear" || kind == "op_conflict_resolved") {
        // A reset shows fixed wording on the right, although the new snapshot does hold a level.
        return haLvlWord(levelOf(old)) + QStringLiteral(" → ") +
               (kind == "op_clear" ? tr("ha.reset_auto", "auf automatisch zurückgesetzt") : haLvlWord(levelOf(neu)));
    }
    // The prefix covers all heat kinds at once. Start 2025-03-01, end 2025-03-20 and kind
    // "confirmed" give "01.03.2025 → 20.03.2025 (confirmed)"; the kind appears only together with
    // an end.
    if (kind.rfind("heat_", 0) == 0) {
        std::vector<std::string> parts;
        const std::string start = textOf(m, "start");
        if (!start.empty()) parts.push_back(calendar::dayDisplay(start));
        const std::string end = textOf(m, "end");
        if (!end.empty()) {
            std::string p = "→ " + calendar::dayDisplay(end);
            const std::string endKind = textOf(m, "kind");
            if (!endKind.empty()) p += " (" + endKind + ")";
            parts.push_back(p);
        }
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
        return qs(out);
    }
    if (kind == "dog_status") return qs(statusWord(old) + " → " + statusWord(neu));
    if (kind == "admin_setup" && hasNew) return qs(textOf(neu, "name") + " (" + textOf(neu, "role") + ")");
    if (kind == "perm_change")
        return qs(joinTexts(list(old, "perms"), ",") + " → " + joinTexts(list(neu, "perms"), ","));

    std::string out;
    // Empty parts are skipped before the separator is added, so a give with a date and a note but
    // no type reads "04.03.2025 · mit Futter".
    for (const std::string& p : {textOf(m, "type"), calendar::dayDisplay(textOf(m, "date")), textOf(m, "note")}) {
        if (p.empty()) continue;
        if (!out.empty()) out += " · ";
        out += p;
    }
    return qs(out);
}

std::vector<std::pair<std::string, Doc>> haByDog(const DocMap& audit, std::string_view dogId) {
    std::vector<std::pair<std::string, Doc>> rows;
    for (const auto& [id, doc] : audit)
        if (textOf(doc, "dogId") == dogId) rows.emplace_back(id, doc);
    auto ts = [](const Doc& d) {
        const Doc* v = field(d, "ts");
        return v && v->is_number() ? v->get<double>() : 0.0;
    };
    // The sort must be stable, because entries without a numeric "ts" all count as 0 and would
    // otherwise change places at random.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return ts(a.second) > ts(b.second); });
    return rows;
}

}  // namespace zelvori::health
