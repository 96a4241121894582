/*
 * Writes breeding records through DogRepository and turns them into names, labels, numbers and
 * statistics. The writers check the member's breeding right before anything else; the readers work
 * on a BrData view and hand back texts, figures or entries pointing into its maps. Records name
 * dogs by id and may store a name beside it, so names are looked up in the register first and the
 * stored one serves once the dog is gone. Dog statistics can be had per dog or for all dogs at
 * once through BrFigures, and both ways end in brFinishStats, so order and sums agree. Days are
 * compared as ISO text, whose order is the date order.
 */
#include "breeding/br_store.h"

#include "breeding/breeding.h"
#include "core/ids.h"
#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "pedigree/pedigree.h"
#include "core/lang_forms.h"

#include <algorithm>
#include <cmath>

namespace zelvori::breeding {

namespace {

// Each row is the value stored in records, a translation key and the German fallback. Changing a
// label is harmless, but changing a value cuts off the records that already store it.
BrLabels labels(std::initializer_list<std::tuple<const char*, const char*, const char*>> rows) {
    BrLabels out;
    for (const auto& [value, key, fallback] : rows) out.emplace_back(value, tr(key, fallback));
    return out;
}

}  // namespace

// The references bind by position and share one type, so this order must follow the members of
// BrData. They refer to the repository's own maps, which is why later writes show through a view
// already taken.
BrData brDataOf(const DogRepository& repo) {
    return BrData{repo.dogs(),
                  repo.collection("brPlans"),
                  repo.collection("brMat"),
                  repo.collection("brPreg"),
                  repo.collection("brLit"),
                  repo.collection("brPups"),
                  repo.collection("brDocs"),
                  repo.collection("tasks"),
                  repo.collection("care")};
}

// Works on a copy of data, so the caller's document is unchanged and the id is the only way back
// to the stored record.
std::optional<std::string> brAdd(DogRepository& repo, const std::string& collection, const Doc& data) {
    if (!brCanEdit(repo.membership())) return std::nullopt;
    // "brPlans" and "brMat" both give the prefix "br", so the prefix does not tell the collections
    // apart.
    const std::string id = newId(collection.substr(0, 2));
    // Anything but an object is replaced by an empty one, so the fields below have an object to go
    // into.
    Doc doc = data.is_object() ? data : Doc::object();
    // Set after the copy, so values for by and createdAt that came in with data are overwritten.
    doc["by"] = repo.uid();
    doc["createdAt"] = static_cast<std::int64_t>(now().toMSecsSinceEpoch());
    repo.put(collection, id, doc);
    return id;
}

// True tells that the member had the right, not that every patch was applied: unknown collections
// and missing records are skipped silently. The writes are separate, so listeners can see the
// states in between.
bool brApply(DogRepository& repo, const BrPatches& patches, const BrDeletes& deletes) {
    if (!brCanEdit(repo.membership())) return false;
    for (const auto& [coll, byId] : patches) {
        // Dogs are read through repo.dogs() instead of collection(), so their name is let through
        // before the collection check.
        const bool dogs = coll == "dogs";
        if (!dogs && !DogRepository::isCollection(coll)) continue;
        // This walks the caller's patches, not the repository's map, so a write inside the loop
        // does not change what is being iterated.
        for (const auto& [id, fields] : byId) {
            // Looked up again for every patch: an earlier write may have notified
            // a listener that removed the record meanwhile.
            const DocMap& current = dogs ? repo.dogs() : repo.collection(coll);
            if (!fields.is_object() || !current.count(id)) continue;
            repo.patch(coll, id, fields);
        }
    }
    for (const auto& [coll, ids] : deletes) {
        if (!DogRepository::isCollection(coll)) continue;
        // Ids are not checked for existence, unlike in the patches. Removing an unknown id still
        // reaches the repository and is queued like any other removal.
        for (const auto& id : ids) repo.removeDoc(coll, id);
    }
    return true;
}

// A register id wins: with id "s" and an external name filled in, this is false.
bool BrSire::isExt() const { return id.empty() && ext.is_object() && !textOf(ext, "name").empty(); }

// Only the three known keys are taken over, each as text, so a reg of 7 becomes "7" and extra keys
// are dropped. Without an object under sireExt, ext stays null.
BrSire brSireFromDoc(const Doc& record) {
    BrSire s;
    s.id = textOf(record, "sireId");
    const Doc* ext = field(record, "sireExt");
    if (ext && ext->is_object()) {
        s.ext = Doc::object();
        for (const char* k : {"name", "kennel", "reg"}) s.ext[k] = textOf(*ext, k);
    }
    return s;
}

// Writing all three fields each time clears the previous choice when a record is patched: a
// register sire sets sireExt to null, and an external one empties sireId and sireName.
Doc brSirePatch(const BrData& data, const BrSire& sire) {
    Doc d = Doc::object();
    d["sireId"] = sire.id;
    d["sireName"] = sire.id.empty() ? std::string() : brDogName(data, sire.id);
    d["sireExt"] = sire.id.empty() ? sire.ext : Doc();
    return d;
}

BrLabels brPlanStatus() {
    return labels({{"planned", "lbl.033", "geplant"},
                   {"confirmed", "lbl.034", "bestätigt"},
                   {"mated", "lbl.035", "Deckung erfolgt"},
                   {"cancelled", "lbl.036", "abgebrochen"},
                   {"done", "lbl.037", "abgeschlossen"}});
}

// "done" reads "erfolgt" here but "abgeschlossen" for a plan, so a status has to be looked up in
// the table of its own kind of record.
BrLabels brMatingStatus() {
    return labels({{"planned", "lbl.033", "geplant"},
                   {"done", "lbl.038", "erfolgt"},
                   {"open", "lbl.039", "Ergebnis offen"},
                   {"ok", "lbl.040", "erfolgreich"},
                   {"fail", "lbl.041", "nicht erfolgreich"}});
}

BrLabels brMethods() { return labels({{"nat", "lbl.042", "Natürliche Deckung"}, {"ai", "lbl.043", "Besamung"}}); }

BrLabels brPregStatus() {
    return labels({{"open", "lbl.044", "offen"},
                   {"confirmed", "lbl.034", "bestätigt"},
                   {"not", "lbl.045", "nicht trächtig"},
                   {"born", "lbl.046", "geboren"},
                   {"cancelled", "lbl.036", "abgebrochen"}});
}

BrLabels brPupStatus() {
    return labels({{"litter", "lbl.047", "im Wurf"},
                   {"stays", "lbl.048", "bleibt im Kennel"},
                   {"reserved", "lbl.049", "reserviert"},
                   {"sold", "lbl.050", "verkauft / abgegeben"},
                   {"dead", "lbl.051", "verstorben"}});
}

BrLabels brDocCats() {
    return labels({{"pedigree", "lbl.057", "Pedigree"},
                   {"exam", "lbl.058", "Zuchtuntersuchung"},
                   {"lab", "lbl.059", "Laborbericht"},
                   {"vet", "lbl.060", "Tierarztunterlagen"},
                   {"cert", "lbl.061", "Deckbescheinigung"},
                   {"sale", "lbl.062", "Kaufvertrag"},
                   {"transfer", "lbl.063", "Abgabevertrag"},
                   {"other", "lbl.064", "Sonstiges"}});
}

BrLabels brBreedStatusLabels() {
    return labels({{"none", "lbl.028", "Nicht für Zucht vorgesehen"},
                   {"candidate", "lbl.029", "Zuchtkandidat"},
                   {"release", "lbl.030", "Zuchtfreigabe"},
                   {"active", "lbl.031", "Aktiv in Zucht"},
                   {"out", "lbl.032", "Aus Zucht genommen"}});
}

BrLabels brExamKinds() {
    return labels({{"hd", "lbl.052", "HD/ED-Röntgen"},
                   {"heart", "lbl.053", "Herz"},
                   {"eyes", "lbl.054", "Augen"},
                   {"gene", "lbl.055", "Gentest"},
                   {"other", "lbl.056", "Sonstige"}});
}

BrLabels brTabLabels() {
    return labels({{"overview", "lbl.020", "Übersicht"},
                   {"plans", "lbl.021", "Zuchtplanung"},
                   {"dogs", "lbl.022", "Zuchthunde"},
                   {"heat", "lbl.007", "Läufigkeit"},
                   {"matings", "lbl.023", "Deckungen"},
                   {"pregs", "lbl.024", "Trächtigkeiten"},
                   {"litters", "lbl.025", "Würfe"},
                   {"pups", "lbl.026", "Welpen"},
                   {"history", "lbl.027", "Zuchthistorie"}});
}

// An unknown value gives no result rather than an empty label, which leaves the caller to choose
// what to show.
std::optional<QString> brLabel(const BrLabels& table, const std::string& value) {
    for (const auto& [v, label] : table)
        if (v == value) return label;
    return std::nullopt;
}

// A dog that is found answers with its own name even when that is empty. The fallback serves only
// for an empty id or one that is not in the register.
std::string brDogName(const BrData& data, const std::string& id, const std::string& fallback) {
    if (!id.empty())
        if (const Doc* dog = findDoc(data.dogs, id)) return textOf(*dog, "name");
    return fallback.empty() ? "–" : fallback;
}

std::string brDamOf(const BrData& data, const Doc& record) {
    return brDogName(data, textOf(record, "damId"), textOf(record, "damName"));
}

std::string brSireOf(const BrData& data, const Doc& record) {
    const std::string id = textOf(record, "sireId");
    // A set id settles the matter: if that dog is gone and no sireName is stored, the result is a
    // dash and sireExt is not consulted.
    if (!id.empty()) return brDogName(data, id, textOf(record, "sireName"));
    const Doc* ext = field(record, "sireExt");
    if (ext && ext->is_object()) {
        const std::string name = textOf(*ext, "name");
        if (!name.empty()) {
            const std::string kennel = textOf(*ext, "kennel");
            return kennel.empty() ? name : name + " (" + kennel + ")";
        }
    }
    return "–";
}

std::string brPair(const BrData& data, const Doc& record) { return brDamOf(data, record) + " × " + brSireOf(data, record); }

// The type is compared with the German word as stored in the care records, not with a translated
// label, so the result does not depend on the language.
BrEntries brHeats(const BrData& data, const std::optional<std::string>& dogId) {
    BrEntries out;
    for (const auto& [id, c] : data.care)
        if (textOf(c, "type") == "Läufigkeit" && (!dogId || textOf(c, "dogId") == *dogId)) out.emplace_back(id, &c);
    // The stable sort leaves heats of one day in map order, and an entry without a date goes last,
    // since an empty text is the smallest.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return textOf(*a.second, "date") > textOf(*b.second, "date"); });
    return out;
}

BrEntries brPupsOf(const BrData& data, const std::string& litterId) {
    BrEntries out;
    for (const auto& [id, p] : data.pups)
        if (textOf(p, "litterId") == litterId) out.emplace_back(id, &p);
    return out;
}

// Counts the earlier litters instead of sorting. For births 2023-01-01 (l0) and 2024-05-01 (l1 and
// l2), l2 has l0 and l1 before it and gets 3. The number is not stored, so adding or removing an
// earlier litter shifts it.
int brLitterNo(const BrData& data, const std::string& litterId) {
    const Doc* litter = findDoc(data.litters, litterId);
    if (!litter) return 0;
    // Litters without a damId all have the empty text here and are numbered together.
    const std::string dam = textOf(*litter, "damId");
    const std::string birth = textOf(*litter, "birth");
    // Litters of the dam that come before this one: earlier birth, or the same day and a smaller id.
    int before = 0;
    for (const auto& [id, l] : data.litters) {
        if (id == litterId || textOf(l, "damId") != dam) continue;
        const std::string b = textOf(l, "birth");
        if (b < birth || (b == birth && id < litterId)) ++before;
    }
    return before + 1;
}

std::string brLitterLabel(const BrData& data, const std::string& litterId) {
    const Doc* litter = findDoc(data.litters, litterId);
    if (!litter) return {};
    std::string name = textOf(*litter, "name");
    if (name.empty()) name = "#" + std::to_string(brLitterNo(data, litterId));
    return name + " · " + brDamOf(data, *litter);
}

namespace {

// Sorts the litters newest birth first and sums what follows from them.
void brFinishStats(BrDogStats& s) {
    std::stable_sort(s.litters.begin(), s.litters.end(),
                     [](const auto& a, const auto& b) { return textOf(*a.second, "birth") > textOf(*b.second, "birth"); });
    for (const auto& [id, l] : s.litters) {
        const Doc* alive = field(*l, "alive");
        const auto n = alive ? asNumber(*alive) : std::nullopt;
        // The bound keeps the sum far from overflow and the cast in range, and also drops NaN, for
        // which the comparison is false. Truncation makes 3.7 count as 3.
        if (n && std::fabs(*n) < 1e12) s.livingPups += static_cast<long long>(std::trunc(*n));
    }
    // Needs the sort above, which puts the newest birth in front.
    if (!s.litters.empty()) s.lastLitterBirth = textOf(*s.litters.front().second, "birth");
}

}  // namespace

BrDogStats brDogStats(const BrData& data, const std::string& dogId) {
    BrDogStats s;
    // One test for both roles, so a record naming the dog as dam and sire is listed once.
    auto mine = [&](const Doc& rec) { return textOf(rec, "damId") == dogId || textOf(rec, "sireId") == dogId; };
    for (const auto& [id, l] : data.litters)
        if (mine(l)) s.litters.emplace_back(id, &l);
    for (const auto& [id, m] : data.matings)
        if (mine(m)) s.matings.emplace_back(id, &m);
    for (const auto& [id, dog] : data.dogs) {
        for (const char* side : {"sire", "dam"}) {
            // parentRef finds the parent whichever field holds it. Only a reference into the
            // register counts, so a parent known just by an equal name is not taken for this dog.
            const auto ref = pedigree::parentRef(data.dogs, &dog, side);
            if (ref && ref->internal && ref->id == dogId) {
                s.offspring.emplace_back(id, &dog);
                break;
            }
        }
    }
    brFinishStats(s);
    return s;
}

// Must give the same results as brDogStats and brLitterNo, so a change to the rules there has to
// be made here as well.
BrFigures::BrFigures(const BrData& data) {
    // Each record goes to its dam and, when another, its sire, in collection order as brDogStats finds them.
    auto file = [this](const std::string& id, const Doc& rec, BrEntries BrDogStats::*list) {
        // A missing dam or sire is filed under the empty id, which matches what brDogStats finds
        // for an empty id.
        const std::string dam = textOf(rec, "damId"), sire = textOf(rec, "sireId");
        (_stats[dam].*list).emplace_back(id, &rec);
        if (sire != dam) (_stats[sire].*list).emplace_back(id, &rec);
    };
    // The ids are pointers to the keys of data.litters, which stays unchanged while the
    // constructor runs.
    std::unordered_map<std::string, std::vector<std::pair<std::string, const std::string*>>> byDam;  // birth, id
    for (const auto& [id, l] : data.litters) {
        file(id, l, &BrDogStats::litters);
        byDam[textOf(l, "damId")].emplace_back(textOf(l, "birth"), &id);
    }
    for (const auto& [id, m] : data.matings) file(id, m, &BrDogStats::matings);
    for (const auto& [id, dog] : data.dogs) {
        // Remembers the sire already credited, so a dog whose sire and dam are the same is one
        // offspring, as the break in brDogStats ensures.
        std::string first;
        for (const char* side : {"sire", "dam"}) {
            const auto ref = pedigree::parentRef(data.dogs, &dog, side);
            if (!ref || !ref->internal || ref->id == first) continue;
            _stats[ref->id].offspring.emplace_back(id, &dog);
            first = ref->id;
        }
    }
    // Runs once all litters are filed, because it sorts and sums complete lists.
    for (auto& [id, s] : _stats) brFinishStats(s);
    // A litter's number is its place among its dam's litters by birth, then id.
    for (auto& [dam, list] : byDam) {
        // The same order as in brLitterNo. Ids are unique, so there are no ties left to settle.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : *a.second < *b.second;
        });
        for (std::size_t i = 0; i < list.size(); ++i) _litterNo[*list[i].second] = int(i) + 1;
    }
}

// A dog without any record gets the empty _none. The reference is good for as long as this object
// lives.
const BrDogStats& BrFigures::stats(const std::string& dogId) const {
    const auto it = _stats.find(dogId);
    return it != _stats.end() ? it->second : _none;
}

int BrFigures::litterNo(const std::string& litterId) const {
    const auto it = _litterNo.find(litterId);
    return it != _litterNo.end() ? it->second : 0;
}

// The result is a minus b, negative when a is earlier. A 0 can mean the same day or an unreadable
// one.
long long brDiffDays(const std::string& a, const std::string& b) {
    const QDate da = dayFromIso(a), db = dayFromIso(b);
    if (!da.isValid() || !db.isValid()) return 0;
    return db.daysTo(da);
}

std::string _first(const Doc* record) {
    if (!record) return {};
    const Doc* dates = field(*record, "dates");
    if (!dates || !dates->is_array() || dates->empty()) return {};
    std::vector<std::string> all;
    for (const auto& d : *dates) all.push_back(asText(d));
    // The smallest text is the earliest ISO day, so the stored order does not matter. The list is
    // not empty here, which min_element needs before its result may be read.
    return *std::min_element(all.begin(), all.end());
}

std::optional<long long> _int(const std::string& input) {
    const QString t = QString::fromStdString(input).trimmed();
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
        negative = t[0] == QLatin1Char('-');
        i = 1;
    }
    // A sign without digits is not blank, so it counts as 0 rather than as no value.
    if (i == t.size()) return 0;
    long long value = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // One wrong character makes the whole input 0: "12a" is not read as 12.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        // Capping at every step bounds the next product: at most 2147483647 * 10 + 9 =
        // 21474836479, which fits however many digits follow.
        value = std::min(kBrIntMax, value * 10 + (c.unicode() - '0'));
    }
    return negative ? 0 : value;
}

std::string _de(const std::string& day) {
    const QString d = QString::fromStdString(day);
    // The slices below reach up to the tenth character, so shorter texts must leave here.
    if (d.size() < 10) return day;
    // Cuts by position and ignores the rest, so "2024-03-07T10:00:00Z" shows as 07.03.2024.
    return showDayParts(QStringView(d).first(4), QStringView(d).sliced(5, 2), QStringView(d).sliced(8, 2)).toStdString();
}

}  // namespace zelvori::breeding
