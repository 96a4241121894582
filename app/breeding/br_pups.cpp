/*
 * Turns the stored data of a litter and its pups into new documents and field patches. An adoption
 * passes brAdoptError, takes its id from brAdoptionDogId and is put together by brBuildAdoption,
 * which calls brHealthToCare for each health entry. Two lists on the pup carry state between runs:
 * wSync holds ids of weighings copied to the dog, hSync those of health entries. brSyncWeights and
 * brHealthToCare consult them to avoid a second copy, so the returned lists have to be saved along
 * with the results. The weight helpers share one number reader.
 */
#include "breeding/br_pups.h"

#include "core/ids.h"
#include "core/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelvori::breeding {

namespace {

// Empty parts take no separator, so optional pieces can be passed as they are: {"grau", ""} gives
// "grau" without a trailing comma.
std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// A finite number from a number or a text ("," read as "."), independent of the locale.
std::optional<double> number(const Doc& value) {
    // A stored number may still be infinite or NaN; texts never read as one.
    const auto d = asNumber(value);
    return d && std::isfinite(*d) ? d : std::nullopt;
}

// A missing key and an unreadable value both give none, so callers treat them alike.
std::optional<double> number(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? number(*v) : std::nullopt;
}

// Grams to kilograms in steps of 0.1 g. Rounding to whole tenths and then dividing once gives the
// double closest to a four-decimal number, which lets brKgText print it short: 1234.56 g becomes
// 12346 tenths, then 1.2346.
double round4kg(double grams) { return std::round(grams * 10.0) / 10000.0; }

// Tenths, halves away from zero.
double round1(double x) { return std::round(x * 10.0) / 10.0; }

// to_chars ignores the locale, so the decimal separator stays a point, unlike with printf.
std::string fixed(double x, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// The pup's weighings (map entries), oldest first; equal days keep their stored order.
std::vector<const Doc*> weighingsByDate(const Doc& pup) {
    // The pointers refer into pup, which has to stay alive and unchanged while they are used.
    // Dates in year-month-day form sort correctly as text; an empty date sorts first, so it isn't
    // taken as the newest while a dated weighing exists.
    std::vector<const Doc*> out;
    for (const Doc& w : list(pup, "weights"))
        if (w.is_object()) out.push_back(&w);
    std::stable_sort(out.begin(), out.end(), [](const Doc* a, const Doc* b) { return textOf(*a, "date") < textOf(*b, "date"); });
    return out;
}

// The id is built from pup and weighing, such as "bw-u1-w1", so the same weighing gets the same id
// on a later run. brWid holds the weighing's own id, by which brSyncWeights recognises entries
// already in the dog's log.
Doc weightEntry(const std::string& pupId, const Doc& w) {
    const std::string wid = textOf(w, "id");
    Doc e = Doc::object();
    e["id"] = "bw-" + pupId + "-" + wid;
    e["date"] = textOf(w, "date");
    e["value"] = brKgText(number(w, "g").value_or(0));
    e["brWid"] = wid;
    return e;
}

std::vector<std::string> texts(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const Doc& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Both fields have to match, since an entry id such as "h1" may occur in more than one pup. A
// follow-up carries "h1:next" and so doesn't count as the copy of h1.
bool copiedFrom(const DocMap& care, const std::string& pupId, const std::string& hid) {
    return std::any_of(care.begin(), care.end(),
                       [&](const auto& c) { return textOf(c.second, "brFrom") == pupId && textOf(c.second, "brHid") == hid; });
}

// The parent keys of the dog for one side, from a register dog or a stored external one.
void parentKeys(Doc& dog, const char* side, const BrData& data, const std::string& regId, const Doc* ext) {
    const std::string s = side;
    const Doc* reg = regId.empty() ? nullptr : findDoc(data.dogs, regId);
    // The register dog wins over the stored record. With neither, no key is written for that side.
    // An external parent gets an empty id, so the new dog doesn't link to a parent that has left
    // the register.
    if (reg) {
        dog[s] = textOf(*reg, "name");
        dog[s + "Id"] = regId;
        dog[s + "Ext"] = nullptr;
    } else if (ext) {
        dog[s] = textOf(*ext, "name");
        dog[s + "Id"] = "";
        Doc e = Doc::object();
        // Copied as text, so a reg stored as the number 7 becomes "7"; other keys of the record
        // stay behind.
        for (const char* k : {"name", "kennel", "reg"}) e[k] = textOf(*ext, k);
        dog[s + "Ext"] = std::move(e);
    }
}

}  // namespace

bool brIdPartOk(std::string_view part) {
    if (part.empty() || part.size() > 128) return false;
    // Explicit ranges instead of isalnum keep the result independent of the locale and refuse the
    // bytes of a letter such as "ü". Dots, slashes and colons are refused too.
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string brKgText(double grams) {
    const double kg = round4kg(grams);
    char buf[64];
    // The shortest fixed text that reads back as the same number.
    const auto r = std::to_chars(buf, buf + sizeof buf, kg, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // Whole kilograms come out without a point: 2000 g gives "2", which becomes "2.0" here.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::vector<Doc> brNewPups(const BrData& data, const std::string& litterId, int count, const std::string& uid) {
    std::vector<Doc> out;
    const Doc* litter = findDoc(data.litters, litterId);
    if (!litter || count < 1) return out;
    // Counted once before the loop, as the pups made here aren't stored yet. With three pups in a
    // nameless litter numbered 1, i = 1 gives "#1-4".
    const std::size_t n = brPupsOf(data, litterId).size();
    std::string label = textOf(*litter, "name");
    if (label.empty()) label = "#" + std::to_string(brLitterNo(data, litterId));
    for (int i = 1; i <= count; ++i) {
        Doc p = Doc::object();
        p["litterId"] = litterId;
        p["tempId"] = label + "-" + std::to_string(n + static_cast<std::size_t>(i));
        // These keys are set although empty, so a new pup has its full set of fields from the
        // start.
        for (const char* k : {"name", "gender", "color", "marks", "birthWeight"}) p[k] = "";
        p["weights"] = Doc::array();
        p["chip"] = "";
        p["status"] = "litter";
        p["health"] = Doc::array();
        for (const char* k : {"healthNotes", "photo", "dogId"}) p[k] = "";
        p["by"] = uid;
        out.push_back(std::move(p));
    }
    return out;
}

// The first hit ends the method, so the order decides what the user reads. The existing dog is
// tested before the litter: an adopted pup whose litter is gone still reports the adoption.
std::optional<QString> brAdoptError(const BrData& data, const std::string& pupId) {
    const Doc* pup = findDoc(data.pups, pupId);
    if (!pup) return tr("ux.pup_not_found", "Der Welpe wurde nicht gefunden.");
    const std::string dogId = textOf(*pup, "dogId");
    // A dogId whose dog is no longer in the register doesn't block, so such a pup can be adopted
    // again.
    if (const Doc* dog = dogId.empty() ? nullptr : findDoc(data.dogs, dogId))
        return tr("pup.adopted_as", "Bereits als Hund übernommen: {name}", Doc{{"name", textOf(*dog, "name")}});
    if (!findDoc(data.litters, textOf(*pup, "litterId"))) return tr("ux.s014", "Der Wurf wurde nicht gefunden.");
    if (textOf(*pup, "status") == "dead") return tr("ux.s016", "Ein verstorbener Welpe kann nicht übernommen werden.");
    if (trimmed(textOf(*pup, "name")).empty()) return tr("ux.s017", "Bitte zuerst einen endgültigen Namen eintragen.");
    return std::nullopt;
}

// Derived from the pup, the id comes out the same on a repeated call until that dog is stored.
// brBuildAdoption takes the id as given and doesn't check whether it is free.
std::string brAdoptionDogId(const BrData& data, const std::string& pupId) {
    if (brIdPartOk(pupId)) {
        const std::string id = "dg-" + pupId;
        if (!data.dogs.count(id)) return id;
    }
    return newId("d");
}

// A missing pup or litter is replaced by an empty document, so the code below reads blanks instead
// of testing pointers. Whether the pup may be adopted isn't decided here.
BrAdoption brBuildAdoption(const BrData& data, const std::string& pupId, const std::string& uid,
                           const std::string& dogId) {
    BrAdoption a;
    static const Doc noDoc = Doc::object();
    const Doc* pupP = findDoc(data.pups, pupId);
    const Doc& pup = pupP ? *pupP : noDoc;
    const Doc* litterP = findDoc(data.litters, textOf(pup, "litterId"));
    const Doc& litter = litterP ? *litterP : noDoc;
    const std::string damId = textOf(litter, "damId");
    const std::string sireId = textOf(litter, "sireId");
    const Doc* dam = damId.empty() ? nullptr : findDoc(data.dogs, damId);
    const Doc* sire = sireId.empty() ? nullptr : findDoc(data.dogs, sireId);
    const std::string birth = textOf(litter, "birth");

    Doc& dog = a.dog;
    dog = Doc::object();
    dog["name"] = trimmed(textOf(pup, "name"));
    dog["gender"] = textOf(pup, "gender");
    std::string breed = dam ? textOf(*dam, "breed") : std::string();
    // Also covers a dam that has left the register, whose breed is then unknown.
    if (breed.empty() && sire) breed = textOf(*sire, "breed");
    dog["breed"] = breed.empty() ? "Alaskan Husky" : breed;
    dog["coat"] = joined({textOf(pup, "color"), textOf(pup, "marks")}, ", ");
    dog["birth"] = birth;
    dog["chip"] = textOf(pup, "chip");
    dog["status"] = "Aktiv";
    dog["healthNotes"] = textOf(pup, "healthNotes");
    dog["allergies"] = "";
    dog["needsVet"] = false;
    dog["breedStatus"] = "";
    if (dam && !textOf(*dam, "breedName").empty()) dog["breedName"] = textOf(*dam, "breedName");
    if (const std::string photo = textOf(pup, "photo"); !photo.empty()) dog["photo"] = photo;

    // A dam gone from the register stays as a named external dam.
    const Doc damExt = Doc{{"name", textOf(litter, "damName")}};
    // damExt and sireByName are locals passed by pointer. That is enough, because parentKeys
    // copies what it needs into the dog before it returns.
    parentKeys(dog, "dam", data, damId, textOf(litter, "damName").empty() ? nullptr : &damExt);
    const Doc* sireExt = field(litter, "sireExt");
    const Doc sireByName = Doc{{"name", textOf(litter, "sireName")}};
    // A stored external sire counts when it is an object with a name. Otherwise the litter's
    // sireName steps in, which also keeps the name of a register sire that has since been deleted.
    if (!(sireExt && sireExt->is_object() && !textOf(*sireExt, "name").empty()))
        sireExt = textOf(litter, "sireName").empty() ? nullptr : &sireByName;
    parentKeys(dog, "sire", data, sireId, sireExt);

    const auto weighings = weighingsByDate(pup);
    const auto birthWeight = number(pup, "birthWeight");
    // The newest weighing decides even if its g can't be read; the birth weight stands in when
    // there are no weighings. The result is stored as a number, 1500 g as 1.5, while the log below
    // holds texts.
    std::optional<double> newest = weighings.empty() ? birthWeight : number(*weighings.back(), "g");
    if (newest && *newest > 0) dog["weight"] = round4kg(*newest);

    Doc log = Doc::array();
    // A weighing on the day of birth takes the place of the birth weight, so that day isn't logged
    // twice. Otherwise the birth entry goes in ahead of the sorted weighings.
    const bool weighedAtBirth =
        std::any_of(weighings.begin(), weighings.end(), [&](const Doc* w) { return textOf(*w, "date") == birth; });
    if (birthWeight && *birthWeight > 0 && !birth.empty() && !weighedAtBirth) {
        Doc e = Doc::object();
        e["id"] = "bw-" + pupId + "-birth";
        e["date"] = birth;
        e["value"] = brKgText(*birthWeight);
        log.push_back(std::move(e));
    }
    for (const Doc* w : weighings) log.push_back(weightEntry(pupId, *w));
    dog["weightLog"] = std::move(log);
    dog["litterId"] = textOf(pup, "litterId");

    // a.care is both input and target: seeing what was built so far, brHealthToCare refuses a
    // second entry with the same id. It returns a map of its own, so a.care can grow while that
    // map is walked.
    for (const Doc& entry : list(pup, "health"))
        for (auto& [id, c] : brHealthToCare(pup, pupId, dogId, entry, data.care, a.care, uid)) a.care[id] = std::move(c);

    a.pupPatch = Doc::object();
    a.pupPatch["dogId"] = dogId;
    // Starts afresh even on a second adoption, because the new dog's log has just received the
    // full set of weighings. hSync below grows from its old content instead, as care entries of an
    // earlier adoption may still be stored.
    Doc wSync = Doc::array();
    for (const Doc* w : weighings) wSync.push_back(textOf(*w, "id"));
    a.pupPatch["wSync"] = std::move(wSync);
    // Ids listed already (an earlier adoption) are not listed twice.
    std::vector<std::string> hSync = texts(pup, "hSync");
    // Ids that brHealthToCare refused, such as "a/b", are listed as well. The list tells which
    // entries were handled, not which ones produced a care document.
    for (const Doc& entry : list(pup, "health"))
        if (const std::string hid = textOf(entry, "id"); !hid.empty() && !contains(hSync, hid)) hSync.push_back(hid);
    a.pupPatch["hSync"] = hSync;
    const std::string status = textOf(pup, "status");
    // With another status, such as sold, the patch has no status key and the pup keeps what it
    // has.
    if (status == "litter" || status == "reserved") a.pupPatch["status"] = "stays";

    // Documents filed under the pup keep it as owner and gain a link to the dog.
    for (const auto& [id, d] : data.docs)
        if (textOf(d, "ownerKind") == "pup" && textOf(d, "ownerId") == pupId) a.docPatches[id] = Doc{{"dogId", dogId}};
    return a;
}

DocMap brHealthToCare(const Doc& pup, const std::string& pupId, const std::string& dogId, const Doc& entry,
                      const DocMap& stored, const DocMap& built, const std::string& uid) {
    DocMap out;
    const std::string key = textOf(entry, "id");
    // The ids become store keys and cloud paths, and an entry id is editable by any member.
    if (!brIdPartOk(pupId) || !brIdPartOk(key)) return out;
    if (contains(texts(pup, "hSync"), key) || copiedFrom(stored, pupId, key) || copiedFrom(built, pupId, key)) return out;
    // The tests above ask whether this entry was copied before, this one whether an id is occupied
    // by whatever document. An unrelated document under "bc-u1-h1" blocks the main entry, while
    // the follow-up "bc-u1-h1-n" is still made.
    auto taken = [&](const std::string& id) { return stored.count(id) || built.count(id); };

    Doc common = Doc::object();
    common["by"] = uid;
    common["createdBy"] = uid;
    common["dogId"] = dogId;
    const std::string type = textOf(entry, "type");
    common["type"] = type.empty() ? "Sonstiges" : type;
    common["recurrence"] = "none";
    common["brFrom"] = pupId;

    const std::string id = "bc-" + pupId + "-" + key;
    const std::string product = textOf(entry, "product");
    if (!taken(id)) {
        Doc c = Doc::object();
        c["date"] = textOf(entry, "date");
        c["dose"] = textOf(entry, "dose");
        c["note"] = brHealthNote(entry);
        c["brHid"] = key;
        // common shares no key with those set above, so update adds to c and overwrites nothing.
        c.update(common);
        for (const char* k : {"product", "batch", "vetName"})
            if (const std::string v = textOf(entry, k); !v.empty()) c[k] = v;
        out[id] = std::move(c);
    }
    const std::string next = textOf(entry, "next");
    if (!next.empty() && !taken(id + "-n")) {
        Doc c = Doc::object();
        c["date"] = next;
        c["dose"] = "";
        c["note"] = product.empty() ? std::string("Folgetermin") : "Folgetermin: " + product;
        // A colon can't occur in an entry id that passed brIdPartOk, so this mark can't be
        // mistaken for the id of another entry.
        c["brHid"] = key + ":next";
        c.update(common);
        out[id + "-n"] = std::move(c);
    }
    return out;
}

std::optional<std::pair<std::vector<Doc>, std::vector<std::string>>> brSyncWeights(const BrData& data,
                                                                                 const std::string& pupId) {
    const Doc* pup = findDoc(data.pups, pupId);
    if (!pup) return std::nullopt;
    const std::string dogId = textOf(*pup, "dogId");
    const Doc* dog = dogId.empty() ? nullptr : findDoc(data.dogs, dogId);
    if (!dog) return std::nullopt;
    // Two records of earlier copies are consulted. wSync still knows a weighing that was removed
    // from the dog's log, so it isn't put back; the brWid values in the log cover one that wSync
    // lacks.
    std::vector<std::string> copied = texts(*pup, "wSync");
    std::vector<std::string> inLog;
    for (const Doc& e : list(*dog, "weightLog"))
        if (const Doc* w = field(e, "brWid")) inLog.push_back(asText(*w));
    std::vector<Doc> added;
    for (const Doc& w : list(*pup, "weights")) {
        if (!w.is_object()) continue;
        const std::string wid = textOf(w, "id");
        if (contains(copied, wid) || contains(inLog, wid)) continue;
        // Noted at once, so a second weighing with the same id in this list is skipped.
        copied.push_back(wid);
        added.push_back(weightEntry(pupId, w));
    }
    if (added.empty()) return std::nullopt;
    return std::make_pair(std::move(added), std::move(copied));
}

// Dose and follow-up day are left out because the care document holds the dose in its own field
// and the follow-up becomes a second document.
std::string brHealthNote(const Doc& entry) {
    const std::string batch = textOf(entry, "batch"), vet = textOf(entry, "vetName");
    return joined({textOf(entry, "product"), batch.empty() ? "" : "Chargen-Nr.: " + batch,
                   vet.empty() ? "" : "Tierarzt: " + vet, textOf(entry, "note")},
                  " · ");
}

std::string brHealthLine(const Doc& entry) {
    const std::string batch = textOf(entry, "batch"), next = textOf(entry, "next");
    return joined({textOf(entry, "product"), textOf(entry, "dose"), batch.empty() ? "" : "Chargen-Nr. " + batch,
                   textOf(entry, "vetName"), textOf(entry, "note"), next.empty() ? "" : "Folgetermin " + _de(next)},
                  " · ");
}

std::string brWtFmt(const Doc& value) {
    if (asText(value).empty()) return {};
    const auto g = number(value);
    if (!g) return {};
    std::string s = fixed(round1(*g), 1) + " g";
    // Rounding comes before this check, so 1499.95 turns into "1500.0 g" and is then shown as
    // "1500 g". The length test keeps the unsigned subtraction from wrapping.
    if (s.size() >= 4 && s.compare(s.size() - 4, 4, ".0 g") == 0) s.replace(s.size() - 4, 4, " g");
    return s;
}

std::string brWtShow(const Doc& value) {
    const auto g = number(value);
    if (!g) return {};
    const double r = round1(*g);
    // No unit here: brWtParse has to read the text back from the input field, and it refuses
    // "12g".
    return r == std::trunc(r) ? fixed(r, 0) : fixed(r, 1);
}

std::optional<double> brWtParse(const std::string& text) {
    // Wrapping the text in a Doc sends it through the same reader as stored weights, so a comma
    // means the same in both.
    const auto g = number(Doc(text));
    if (!g || *g <= 0) return std::nullopt;
    return g;
}

Doc brLastWeight(const Doc& pup) {
    const auto weighings = weighingsByDate(pup);
    if (!weighings.empty()) {
        // Returned as stored, be it number or text. A newest weighing without g gives the empty
        // text and doesn't fall back to an older weighing or the birth weight.
        const Doc* g = field(*weighings.back(), "g");
        return g ? *g : Doc("");
    }
    const Doc* bw = field(pup, "birthWeight");
    return bw && !bw->is_null() ? *bw : Doc("");
}

}  // namespace zelvori::breeding
