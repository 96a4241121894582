/*
 * Reads and checks the parent data stored on dog records. parentRef turns the several stored forms
 * of a parent into one result, and the form, the ancestor walk and the input defaults build on it.
 * For an edit, pedFormRead turns the two inputs into record fields and refuses impossible links,
 * then pedValidateDog checks sex and dates against those fields. pedDetachDeleted prepares the
 * patches that keep a deleted parent's name on its offspring. The functions change no record
 * themselves; they return fields, patches or a message.
 */
#include "pedigree/pedigree.h"

#include <QDate>
#include <QDateTime>

#include "core/settings.h"

namespace zelvori::pedigree {

namespace {

// A missing key gives empty text, so callers test for empty instead of for presence.
std::string textOf(const Doc& doc, const std::string& key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// side + "Id", or side + "DogId" when the former is absent (null); an empty
// "Id" hides the older key.
std::string parentId(const Doc& dog, std::string_view side) {
    std::string s(side);
    const Doc* id = field(dog, s + "Id");
    if (id && !id->is_null()) return asText(*id);
    return textOf(dog, s + "DogId");
}

// The table holds the German fallback text handed to tr. A key missing from it makes at() throw,
// so a new message needs its entry here.
QString msg(const char* key) {
    static const std::map<std::string, const char*> texts = {
        {"ux.s001", "Bitte einen Hund aus der Liste wählen."},
        {"ux.s002", "Ein Hund kann nicht sein eigener Vater oder seine eigene Mutter sein."},
        {"ux.s003", "Zirkulärer Stammbaum: dieser Hund ist selbst ein Vorfahre des gewählten Elternteils."},
        {"ux.s004", "Bitte einen Namen für den externen Hund eintragen."},
        {"ux.s005", "Vater und Mutter müssen verschiedene Hunde sein."},
        {"ux.s006", "Vater muss ein Rüde und Mutter eine Hündin sein."},
        {"ux.s007", "Ein Elternteil muss deutlich älter sein als das Kind (mindestens ca. 10 Monate)."},
        {"ux.s008", "Die Mutter war bei der Geburt des Hundes schon gestorben."},
        {"ux.s009",
         "Das Geschlecht kann nicht geändert werden, solange der Hund als Vater/Mutter bei anderen Hunden "
         "eingetragen ist."},
        {"ux.s010", "Dieses Geburtsdatum passt nicht zu den eingetragenen Nachkommen (Elternteil muss älter sein)."},
    };
    return tr(key, texts.at(key));
}

constexpr std::string_view kParentSides[] = {"sire", "dam"};

}  // namespace

// All three keys are written, even when their values are empty.
Doc PedExt::toJson() const {
    Doc d = Doc::object();
    d["name"] = name;
    d["kennel"] = kennel;
    d["reg"] = reg;
    return d;
}

// Tries the sources in a fixed order: a register dog by id, the "Ext" object, the "Name" key with
// its kennel and registration, and last the bare side key. An id that is not in the register does
// not end the search: with sireId "gone" and sire "Rex" and nothing else, the result is an
// external parent Rex.
std::optional<ParentRef> parentRef(const DocMap& dogs, const Doc* dog, std::string_view side) {
    if (!dog) return std::nullopt;
    const std::string s(side);
    const std::string id = parentId(*dog, side);
    if (!id.empty()) {
        // An internal result therefore implies that the dog exists, which pedAncestorIds relies on
        // when it looks the id up again.
        if (const Doc* parent = findDoc(dogs, id)) {
            ParentRef r;
            r.internal = true;
            r.id = id;
            r.dog = parent;
            return r;
        }
    }
    const Doc* ext = field(*dog, s + "Ext");
    if (ext && ext->is_object() && !textOf(*ext, "name").empty()) {
        ParentRef r;
        r.ext = {textOf(*ext, "name"), textOf(*ext, "kennel"), textOf(*ext, "reg")};
        return r;
    }
    const std::string name = trimmed(textOf(*dog, s + "Name"));
    if (name.empty()) {
        const std::string plain = trimmed(textOf(*dog, s));
        if (plain.empty()) return std::nullopt;
        ParentRef r;
        r.ext.name = plain;
        return r;
    }
    ParentRef r;
    r.ext = {name, textOf(*dog, s + "Kennel"), textOf(*dog, s + "Reg")};
    return r;
}

// The reverse of pedFormRead: fills an input from the stored parent. With no parent recorded the
// input keeps its defaults.
ParentInput parentInputOf(const DocMap& dogs, const Doc* dog, std::string_view side) {
    auto ref = parentRef(dogs, dog, side);
    ParentInput in;
    if (!ref) return in;
    if (ref->internal) {
        in.kind = "dog";
        in.dogId = ref->id;
        return in;
    }
    in.kind = "ext";
    in.name = ref->ext.name;
    in.kennel = ref->ext.kennel;
    in.reg = ref->ext.reg;
    return in;
}

// Checks run side by side, sire first, and the first failure returns with its message and without
// fields. On success each side has its name, "Id" and "Ext" set, so switching from one kind of
// parent to another overwrites what the former kind had stored there.
PedFormResult pedFormRead(const DocMap& dogs, const std::string& dogId, const ParentInput& sire,
                          const ParentInput& dam) {
    PedFormResult out;
    Doc fields = Doc::object();
    const ParentInput* inputs[] = {&sire, &dam};
    for (int i = 0; i < 2; ++i) {
        const std::string s(kParentSides[i]);
        const ParentInput& in = *inputs[i];
        if (in.kind == "dog") {
            const Doc* parent = findDoc(dogs, in.dogId);
            if (!parent) {
                out.error = msg("ux.s001");
                return out;
            }
            // pedCanBeParent would refuse this too, but with the message about circular records.
            if (!dogId.empty() && dogId == in.dogId) {
                out.error = msg("ux.s002");
                return out;
            }
            if (!pedCanBeParent(dogs, dogId, in.dogId)) {
                out.error = msg("ux.s003");
                return out;
            }
            fields[s] = textOf(*parent, "name");
            fields[s + "Id"] = in.dogId;
            fields[s + "Ext"] = nullptr;
        } else if (in.kind == "ext") {
            const std::string name = trimmed(in.name);
            if (name.empty()) {
                out.error = msg("ux.s004");
                return out;
            }
            fields[s] = name;
            fields[s + "Id"] = "";
            fields[s + "Ext"] = PedExt{name, trimmed(in.kennel), trimmed(in.reg)}.toJson();
        } else {
            // An empty "Id", unlike a missing or null one, makes parentId ignore the older "DogId"
            // key.
            fields[s] = "";
            fields[s + "Id"] = "";
            fields[s + "Ext"] = nullptr;
        }
    }
    // Only register ids are compared; two external parents with the same name pass.
    const std::string sireId = textOf(fields, "sireId");
    if (!sireId.empty() && sireId == textOf(fields, "damId")) {
        out.error = msg("ux.s005");
        return out;
    }
    out.fields = std::move(fields);
    return out;
}

// Returns the first problem found, or nothing when the data fits. The dog is checked against its
// new parents first and, if already stored, against the dogs that name it as a parent. Empty sexes
// and dates are skipped, not treated as errors.
std::optional<QString> pedValidateDog(const DocMap& dogs, const std::string& dogId, const Doc& dogFields,
                                      const Doc& parentFields) {
    const std::string birth = textOf(dogFields, "birth");
    const std::string gender = textOf(dogFields, "gender");
    const Doc* stored = dogId.empty() ? nullptr : findDoc(dogs, dogId);

    const char* expected[] = {"Rüde", "Hündin"};
    for (int i = 0; i < 2; ++i) {
        const std::string s(kParentSides[i]);
        const std::string pid = textOf(parentFields, s + "Id");
        const Doc* parent = pid.empty() ? nullptr : findDoc(dogs, pid);
        if (!parent) continue;
        // A parent already stored on this side is exempt from the sex check, so an old record can
        // still be saved with other changes.
        const bool unchanged = stored && parentId(*stored, s) == pid;
        const std::string pg = textOf(*parent, "gender");
        if (!pg.empty() && pg != expected[i] && !unchanged) return msg("ux.s006");
        const std::string pb = textOf(*parent, "birth");
        // A parent born 2020-01-01 fits a child born 2020-10-27, exactly 300 days later, but not
        // one born a day earlier.
        if (!birth.empty() && !pb.empty() && _dayNum(birth) - _dayNum(pb) < 300) return msg("ux.s007");
        // Only the dam is checked; a sire that died before the birth passes. Death on the day of
        // birth is accepted, as the comparison is strict.
        if (i == 1 && !birth.empty()) {
            const std::string death = textOf(*parent, "death");
            if (!death.empty() && death < birth) return msg("ux.s008");
        }
    }

    // A dog not yet in the register cannot have offspring there.
    if (!stored) return std::nullopt;
    // A child that names this dog on both sides is entered twice, once per side.
    std::vector<std::pair<const Doc*, int>> offspring;  // child, side index naming this dog
    for (const auto& [id, other] : dogs) {
        if (id == dogId) continue;
        for (int i = 0; i < 2; ++i)
            if (parentId(other, kParentSides[i]) == dogId) offspring.emplace_back(&other, i);
    }
    if (!gender.empty())
        for (const auto& [child, side] : offspring)
            if ((side == 0 && gender != "Rüde") || (side == 1 && gender != "Hündin")) return msg("ux.s009");
    if (!birth.empty())
        for (const auto& [child, side] : offspring) {
            const std::string cb = textOf(*child, "birth");
            // The same 300-day distance as above, now with this dog as the parent.
            if (!cb.empty() && _dayNum(cb) - _dayNum(birth) < 300) return msg("ux.s010");
        }
    return std::nullopt;
}

// Refuses a link that would close a loop: if b is recorded as a's sire, a cannot become a parent
// of b, since b is among a's ancestors. An empty dogId, a dog without an id yet, skips that check.
bool pedCanBeParent(const DocMap& dogs, const std::string& dogId, const std::string& candidateId) {
    const Doc* candidate = findDoc(dogs, candidateId);
    if (!candidate) return false;
    if (candidateId == dogId) return false;
    if (!dogId.empty() && pedAncestorIds(dogs, *candidate).count(dogId)) return false;
    return true;
}

// Collects the ids of register ancestors; external parents end their line. Ids already in into
// count as seen and are not followed. The start dog's own id is added only if the records loop
// back to it.
std::set<std::string> pedAncestorIds(const DocMap& dogs, const Doc& dog, std::set<std::string> into) {
    // Iterative walk; an id seen once is not followed again, so cyclic records end.
    std::vector<const Doc*> todo{&dog};
    while (!todo.empty()) {
        const Doc* d = todo.back();
        todo.pop_back();
        for (auto side : kParentSides) {
            auto ref = parentRef(dogs, d, side);
            if (!ref || !ref->internal || into.count(ref->id)) continue;
            into.insert(ref->id);
            todo.push_back(findDoc(dogs, ref->id));
        }
    }
    return into;
}

// Returns one patch per dog that names the deleted one as a parent, turning that link into an
// external parent with its name and with the chip as registration. Call it while the dog is still
// in the map; otherwise the result is empty.
DocMap pedDetachDeleted(const DocMap& dogs, const std::string& deletedId) {
    DocMap out;
    const Doc* deleted = findDoc(dogs, deletedId);
    if (!deleted) return out;
    const std::string name = textOf(*deleted, "name");
    const std::string chip = textOf(*deleted, "chip");
    for (const auto& [id, dog] : dogs) {
        if (id == deletedId) continue;
        Doc patch = Doc::object();
        for (auto side : kParentSides) {
            const std::string s(side);
            if (parentId(dog, side) != deletedId) continue;
            patch[s + "Ext"] = PedExt{name, "", chip}.toJson();
            // Emptied rather than left out, so that an older "DogId" key does not bring the
            // deleted id back.
            patch[s + "Id"] = "";
            patch[s] = name;
        }
        if (!patch.empty()) out[id] = std::move(patch);
    }
    return out;
}

bool pedDeceased(const Doc& dog) { return !textOf(dog, "death").empty() || str(dog, "status") == "Verstorben"; }

// Days since 1970-01-01, so 1970-01-11 gives 10 and earlier dates are negative. Unreadable text
// gives 0, the same as 1970-01-01, which is why callers rule out empty dates first.
long long _dayNum(const std::string& iso) {
    const QString text = QString::fromStdString(iso).trimmed();
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid()) return 0;
        // The day as written in the text, with no conversion to local time.
        date = dt.date();
    }
    // Julian days count whole calendar days, so clock changes do not shift the difference.
    return date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
}

}  // namespace zelvori::pedigree
