/*
 * Estimates how closely a dam and a sire are related from the recorded pedigree and words the
 * result for display. A dog is a node key: "d:" plus the id for registered dogs, "e:" plus name
 * and kennel for external ones, so both kinds can be compared as text. CoiCalc computes the
 * kinship of two nodes recursively, while ancWalk and complWalk collect ancestors and count known
 * ones. brRelInfo combines these with the wording of brRelation, and brWarnLines, brComplLine and
 * brRelSmall turn its result into text. Unknown ancestors contribute nothing, so the coefficient
 * is a lower bound.
 */
#include "breeding/br_kinship.h"

#include "core/settings.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelvori::breeding {

namespace {

constexpr const char* kSides[] = {"sire", "dam"};
// Heights deeper than this count as ended: no recorded pedigree is that deep,
// and a chain of bad data must not exhaust the stack.
constexpr int kHeightDepth = 1000;
// Equals 1/16, the value phi gives for first cousins without further inbreeding. The comparisons
// use >=, so exactly this value already warns.
constexpr double kCoiWarn = 0.0625;

// Makes spellings such as "Aron " and "aron" meet in one key.
std::string norm(const std::string& s) { return QString::fromStdString(s).trimmed().toLower().toStdString(); }

// The register id of a "d:" key; empty for any other key.
std::string idOf(const std::string& key) { return key.rfind("d:", 0) == 0 ? key.substr(2) : std::string(); }

// One estimate's working memory: heights by node, kinship by unordered pair.
class CoiCalc {
public:
    // Keeps a reference to the register and caches results from it, so an instance is valid only
    // while the map exists and stays unchanged.
    explicit CoiCalc(const DocMap& dogs) : _dogs(dogs) {}

    // Kinship of two nodes, which is also the inbreeding coefficient of their pups. An unknown
    // node gives 0, and so does a line that goes deeper than kBrKinshipDepth, which also ends the
    // recursion on circular data.
    double phi(const BrNodeKey& a, const BrNodeKey& b, int depth) {
        if (!a || !b) return 0;
        if (depth > kBrKinshipDepth) return 0;
        // Kinship is symmetric, so ordering the two keys lets (a, b) and (b, a) share one cache
        // entry.
        const std::string pair = *a < *b ? *a + "§" + *b : *b + "§" + *a;
        if (auto it = _values.find(pair); it != _values.end()) return it->second;
        double value = 0;
        if (*a == *b) {
            const auto [p, q] = brNodePar(_dogs, a);
            // A dog's kinship with itself is (1 + its own inbreeding) / 2, where its inbreeding is
            // the kinship of its parents. With unrelated or unknown parents that is 0.5.
            value = (1 + phi(p, q, depth + 1)) / 2;
        } else {
            std::vector<std::string> path;
            const int ha = height(*a, path);
            const int hb = height(*b, path);
            if (ha != 0 || hb != 0) {
                // The node with more recorded generations above it is replaced by its parents, so
                // the walk does not step past a shared ancestor. For a sire S and his daughter D,
                // D is replaced: (phi(S, S) + 0) / 2 = 0.25. Replacing S, who has no recorded
                // parents, would give 0.
                const BrNodeKey& x = ha >= hb ? a : b;
                const BrNodeKey& y = ha >= hb ? b : a;
                const auto [p, q] = brNodePar(_dogs, x);
                value = (phi(p, y, depth + 1) + phi(q, y, depth + 1)) / 2;
            }
        }
        _values[pair] = value;
        return value;
    }

private:
    // Generations recorded above the node; a node met again on its own line counts 0.
    int height(const std::string& key, std::vector<std::string>& path) {
        // path holds only the current line of descent. A dog recorded as its own ancestor ends the
        // walk here instead of looping, while one ancestor on two separate lines is measured on
        // both.
        if (std::find(path.begin(), path.end(), key) != path.end()) return 0;
        if (auto it = _heights.find(key); it != _heights.end()) return it->second;
        if (static_cast<int>(path.size()) >= kHeightDepth) return 0;
        const auto [p, q] = brNodePar(_dogs, key);
        int h = 0;
        if (p || q) {
            path.push_back(key);
            // One more than the taller parent's height. External dogs have no parents in brNodePar
            // and therefore count as height 0.
            h = 1 + std::max(p ? height(*p, path) : 0, q ? height(*q, path) : 0);
            path.pop_back();
        }
        _heights[key] = h;
        return h;
    }

    const DocMap& _dogs;
    std::unordered_map<std::string, int> _heights;
    std::unordered_map<std::string, double> _values;
};

void ancWalk(const DocMap& dogs, const Doc* dog, int gen, std::vector<std::string>& path, std::map<std::string, int>& out) {
    // Parents are generation 1, so great-great-grandparents at 4 are the last to be collected.
    if (gen > 4) return;
    for (const char* side : kSides) {
        const auto ref = pedigree::parentRef(dogs, dog, side);
        // External parents are left out. They have no register record through which the walk could
        // go on.
        if (!ref || !ref->internal) continue;
        if (std::find(path.begin(), path.end(), ref->id) != path.end()) continue;
        auto it = out.find(ref->id);
        // Keeps the nearest generation when an ancestor appears on several lines. The walk above
        // it is repeated all the same, because a shorter route also brings its ancestors nearer.
        if (it == out.end() || it->second > gen) out[ref->id] = gen;
        path.push_back(ref->id);
        ancWalk(dogs, ref->dog, gen + 1, path, out);
        path.pop_back();
    }
}

int complWalk(const DocMap& dogs, const std::string& key, int gen, std::vector<std::string>& path) {
    // Three generations allow at most 2 + 4 + 8 = 14 known ancestors.
    if (gen > 3) return 0;
    int count = 0;
    const auto [p, q] = brNodePar(dogs, key);
    for (const BrNodeKey* parent : {&p, &q}) {
        if (!*parent || std::find(path.begin(), path.end(), **parent) != path.end()) continue;
        // Counts places in the pedigree, not different dogs, so an ancestor on both sides counts
        // twice. An external parent counts as known but adds nothing above itself.
        ++count;
        path.push_back(**parent);
        count += complWalk(dogs, **parent, gen + 1, path);
        path.pop_back();
    }
    return count;
}

std::string nameOfKey(const BrData& data, const std::string& key) {
    if (key.rfind("d:", 0) == 0) return brDogName(data, key.substr(2));
    // Cuts the name out between "e:" and the first "|": "e:aron|berg" gives "aron". It is the
    // normalised lower-case form, since the key does not keep the original spelling.
    if (key.rfind("e:", 0) == 0) return key.substr(2, key.find('|') == std::string::npos ? std::string::npos : key.find('|') - 2);
    return key;
}

QString line(const std::string& s) { return QString::fromStdString(s); }

QString coiWarning(double coi) {
    return tr("br.coi_warning", "Erhöhter Inzuchtkoeffizient: {p1} %", Doc{{"p1", brPct(coi).toStdString()}});
}

}  // namespace

// Two external dogs count as the same when name and kennel both match after normalising. "Aron"
// with the kennel "Berg" gives "e:aron|berg" and differs from "e:aron|" without one.
std::string brExtKey(const std::string& name, const std::string& kennel) {
    return "e:" + norm(name) + "|" + norm(kennel);
}

BrNodeKey brNodeKeyOf(const std::optional<pedigree::ParentRef>& ref) {
    if (!ref) return std::nullopt;
    if (ref->internal) return "d:" + ref->id;
    return brExtKey(ref->ext.name, ref->ext.kennel);
}

BrNodeKey brParKey(const DocMap& dogs, const std::string& dogId, std::string_view side) {
    const Doc* dog = findDoc(dogs, dogId);
    if (!dog) return std::nullopt;
    return brNodeKeyOf(pedigree::parentRef(dogs, dog, side));
}

BrNodeParents brNodePar(const DocMap& dogs, const BrNodeKey& key) {
    if (!key) return {};
    const std::string id = idOf(*key);
    // An external key has no register id, and an id may be missing from the register. Both end the
    // pedigree here.
    if (id.empty() || !dogs.count(id)) return {};
    return {brParKey(dogs, id, "sire"), brParKey(dogs, id, "dam")};
}

double brCoiCalc(const DocMap& dogs, const BrNodeKey& a, const BrNodeKey& b) {
    // A new calculator for each call, so no cached value survives a change in the register.
    CoiCalc calc(dogs);
    return calc.phi(a, b, 0);
}

BrCompleteness brGensComplete(const DocMap& dogs, const BrNodeKey& key) {
    BrCompleteness c;
    if (!key) return c;
    // The path starts with the dog itself, so wrong data naming it as its own ancestor is not
    // counted.
    std::vector<std::string> path{*key};
    c.known = complWalk(dogs, *key, 1, path);
    return c;
}

std::map<std::string, int> brAnc(const DocMap& dogs, const std::string& dogId) {
    std::map<std::string, int> out;
    const Doc* dog = findDoc(dogs, dogId);
    if (!dog) return out;
    std::vector<std::string> path{dogId};
    ancWalk(dogs, dog, 1, path, out);
    return out;
}

// Returns an empty result when the dam is not registered, and just the self-mating line when both
// ids are equal. The checks between two registered dogs can add several lines.
BrRelation brRelation(const BrData& data, const std::string& damId, const BrSire& sire) {
    BrRelation r;
    const Doc* dam = findDoc(data.dogs, damId);
    if (!dam) return r;
    if (!sire.id.empty() && sire.id == damId) {
        r.lines.push_back(tr("ux.s011", "Ein Hund kann nicht mit sich selbst verpaart werden."));
        r.self = true;
        return r;
    }
    const std::string damName = textOf(*dam, "name");

    // A sire id that is not in the register finds no dog here and goes on to the external check
    // below.
    if (const Doc* sireDog = sire.id.empty() ? nullptr : findDoc(data.dogs, sire.id)) {
        const std::string sireName = textOf(*sireDog, "name");
        const auto damAnc = brAnc(data.dogs, damId);
        const auto sireAnc = brAnc(data.dogs, sire.id);
        // Gives 0 for "not an ancestor", which cannot clash with a real generation because those
        // start at 1.
        auto genOf = [](const std::map<std::string, int>& anc, const std::string& id) {
            auto it = anc.find(id);
            return it == anc.end() ? 0 : it->second;
        };
        // brAnc keeps the nearest generation only, so a sire who is both parent and grandparent of
        // the dam is reported as her parent, not twice.
        if (genOf(damAnc, sire.id) == 1)
            r.lines.push_back(line(sireName + " ist Elternteil von " + damName + " (Elternteil × Nachkomme)"));
        if (genOf(sireAnc, damId) == 1)
            r.lines.push_back(line(damName + " ist Elternteil von " + sireName + " (Elternteil × Nachkomme)"));

        const BrNodeKey s1 = brParKey(data.dogs, damId, "sire"), d1 = brParKey(data.dogs, damId, "dam");
        const BrNodeKey s2 = brParKey(data.dogs, sire.id, "sire"), d2 = brParKey(data.dogs, sire.id, "dam");
        // Both parents must be known, otherwise two dogs without any recorded parents would pass
        // as full siblings. Comparing keys also finds shared external parents.
        if (s1 && d1 && s1 == s2 && d1 == d2) {
            r.lines.push_back(tr("br.full_siblings", "Vollgeschwister (beide Eltern gemeinsam)"));
        } else {
            std::vector<std::string> shared;
            auto take = [&](const BrNodeKey& k, const BrNodeKey& other) {
                if (k && k == other && std::find(shared.begin(), shared.end(), *k) == shared.end()) shared.push_back(*k);
            };
            take(s1, s2);
            take(d1, d2);
            // The crossed comparisons find a parent recorded as sire of one dog and dam of the
            // other. take adds a key once, so no name is repeated.
            take(s1, d2);
            take(d1, s2);
            if (!shared.empty()) {
                std::string names;
                for (const auto& k : shared) names += (names.empty() ? "" : ", ") + nameOfKey(data, k);
                r.lines.push_back(line("Halbgeschwister (ein Elternteil gemeinsam: " + names + ")"));
            }
        }

        if (genOf(damAnc, sire.id) == 2)
            r.lines.push_back(line(sireName + " ist Großelternteil von " + damName + " (Großeltern × Enkel)"));
        if (genOf(sireAnc, damId) == 2)
            r.lines.push_back(line(damName + " ist Großelternteil von " + sireName + " (Großeltern × Enkel)"));

        // Counts registered dogs that are ancestors of both within four generations. In a parent
        // and child pairing the parent itself is not counted, because it is not in its own
        // ancestor map.
        for (const auto& [id, gen] : damAnc)
            if (sireAnc.count(id)) ++r.commonAncestors;
        return r;
    }

    if (sire.isExt()) {
        const std::string name = textOf(sire.ext, "name");
        const std::string key = brExtKey(name, textOf(sire.ext, "kennel"));
        // An external sire has no pedigree to walk, so being recorded as the dam's parent is all
        // that can be checked. A parent that is not recorded never equals the key.
        if (key == brParKey(data.dogs, damId, "sire") || key == brParKey(data.dogs, damId, "dam"))
            r.lines.push_back(line(name + " ist Elternteil von " + damName + " (Elternteil × Nachkomme)"));
    }
    return r;
}

BrRelInfo brRelInfo(const BrData& data, const std::string& damId, const BrSire& sire) {
    BrRelInfo info;
    info.relation = brRelation(data, damId, sire);
    BrNodeKey sireKey, damKey;
    if (!sire.id.empty()) sireKey = "d:" + sire.id;
    else if (sire.isExt()) sireKey = brExtKey(textOf(sire.ext, "name"), textOf(sire.ext, "kennel"));
    // Without a registered dam there is no key, and the coefficient stays unset instead of
    // becoming 0.
    if (data.dogs.count(damId)) damKey = "d:" + damId;

    const bool self = info.relation.self;
    if (!self && sireKey && damKey) info.coi = brCoiCalc(data.dogs, sireKey, damKey);
    info.sire = brGensComplete(data.dogs, sireKey);
    info.dam = brGensComplete(data.dogs, damKey);
    // Set only when both dogs have a key and are not the same one. A single missing ancestor on
    // either side is enough.
    info.incomplete = sireKey && damKey && !self &&
                      (info.sire.known < info.sire.possible || info.dam.known < info.dam.possible);
    return info;
}

std::vector<QString> brWarnLines(const BrRelInfo& info) {
    std::vector<QString> out = info.relation.lines;
    if (info.relation.commonAncestors > 0 && !info.relation.self)
        out.push_back(tr("br.common_ancestors", "Gemeinsame Vorfahren (bis 4 Generationen): {p1}",
                         Doc{{"p1", static_cast<long long>(info.relation.commonAncestors)}}));
    // An unset coefficient, as in a self-mating, adds no line.
    if (info.coi && *info.coi >= kCoiWarn) out.push_back(coiWarning(*info.coi));
    return out;
}

QString brComplLine(const BrRelInfo& info) {
    if (!info.incomplete) return tr("ux.s013", "Stammbaum beider Eltern über 3 Generationen vollständig erfasst.");
    return tr("br.pedigree_known", "Stammbaum unvollständig: bekannte Vorfahren (3 Generationen) – Vater {p1} von {p2}, Mutter {p3} von {p4}.",
              Doc{{"p1", static_cast<long long>(info.sire.known)}, {"p2", static_cast<long long>(info.sire.possible)},
                  {"p3", static_cast<long long>(info.dam.known)}, {"p4", static_cast<long long>(info.dam.possible)}});
}

QString brPct(double x) {
    if (!std::isfinite(x)) x = 0;
    // Rounds to tenths of a percent: 0.0625 becomes 63 and reads "6,3", 0.25 becomes 250 and reads
    // "25". Clamping first keeps the product within the range of llround.
    const long long tenths = std::llround(std::clamp(x, -1e9, 1e9) * 1000);
    const long long whole = std::llabs(tenths) / 10, decimal = std::llabs(tenths) % 10;
    // The sign is taken after rounding, so a tiny negative value reads "0" and not "-0".
    QString s = (tenths < 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (decimal != 0) s += QLatin1Char(',') + QString::number(decimal);
    return s;
}

QString brRelCaveat() {
    return tr("ux.s012",
              "Eine nicht erkannte Verwandtschaft bedeutet nicht, dass die Verpaarung genetisch unbedenklich ist. "
              "Fehlende oder unbekannte Vorfahren, abweichende Namen oder externe Hunde können Verwandtschaft "
              "verbergen. Der Inzuchtkoeffizient ist nur eine Schätzung aus den erfassten Daten (Mindestwert). Im "
              "Zweifel Zuchtverband, Tierarzt oder Gentest befragen.");
}

BrRelShort brRelSmall(const BrData& data, const std::string& damId, const BrSire& sire) {
    BrRelShort out;
    if (sire.id.empty() && !sire.isExt()) return out;
    const BrRelInfo info = brRelInfo(data, damId, sire);
    // Shorter than brWarnLines: the number of common ancestors is left out here.
    std::vector<QString> lines = info.relation.lines;
    if (info.coi && *info.coi >= kCoiWarn) lines.push_back(coiWarning(*info.coi));
    if (!lines.empty()) {
        QString joined;
        for (const auto& l : lines) joined += (joined.isEmpty() ? QString() : QStringLiteral(" · ")) + l;
        // The hint about gaps appears only when no concrete warning was found.
        out.warning = joined;
    } else if (info.incomplete) {
        out.warning = tr("br.pedigree_unsure", "Stammbaum unvollständig – Verwandtschaft nicht sicher prüfbar");
    }
    // Shown even when the estimate is 0, as long as it could be computed.
    if (info.coi) out.coi = QStringLiteral("COI ≈ ") + brPct(*info.coi) + QStringLiteral(" %");
    return out;
}

}  // namespace zelvori::breeding
