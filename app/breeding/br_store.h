#pragma once
// The breeding records: the view every breeding rule reads them through,
// the two ways they are written, the sire choice, the label tables and the
// readers that turn records into display texts and figures.

#include "core/doc.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::breeding {

// A view over the repository's live maps. It copies nothing and owns
// nothing: take a fresh one (brDataOf) after your own writes, and never keep
// one past the repository it came from.
struct BrData {
    const DocMap& dogs;
    const DocMap& plans;     // "brPlans"
    const DocMap& matings;   // "brMat"
    const DocMap& pregs;     // "brPreg"
    const DocMap& litters;   // "brLit"
    const DocMap& pups;      // "brPups"
    const DocMap& docs;      // "brDocs"
    const DocMap& tasks;     // "tasks"
    const DocMap& care;      // "care"
};

BrData brDataOf(const DogRepository& repo);

// (id, document) pairs pointing into a view's maps.
using BrEntries = std::vector<std::pair<std::string, const Doc*>>;

// --- writes: nothing is written without the repository member's breeding right ---

// Stores a new record under a new id (first two letters of the collection as
// prefix) with `by` = the signed-in uid and `createdAt` in epoch milliseconds.
// None when the member may not edit breeding data.
std::optional<std::string> brAdd(DogRepository& repo, const std::string& collection, const Doc& data);

// collection -> record id -> fields to merge
using BrPatches = std::map<std::string, DocMap>;
// collection -> record ids to delete
using BrDeletes = std::map<std::string, std::vector<std::string>>;

// Every patch first, then every removal, each its own write. A patch for a
// record that is gone is dropped, so a batch never makes a record of its
// fields alone. False (and nothing written) without the breeding right.
bool brApply(DogRepository& repo, const BrPatches& patches, const BrDeletes& deletes = {});

// --- sire choice ---

struct BrSire {
    std::string id;  // register id, empty for none
    Doc ext;         // {"name","kennel","reg"} of an external sire, or null
    // An external sire: no id, and a name.
    bool isExt() const;
};

BrSire brSireFromDoc(const Doc& record);
// sireId, sireName, sireExt, written together.
Doc brSirePatch(const BrData& data, const BrSire& sire);

// --- label tables, translated on every call so they follow the language ---

using BrLabels = std::vector<std::pair<std::string, QString>>;  // value -> label, in table order

BrLabels brPlanStatus();
BrLabels brMatingStatus();
BrLabels brMethods();
BrLabels brPregStatus();
BrLabels brPupStatus();
BrLabels brDocCats();
BrLabels brBreedStatusLabels();
BrLabels brExamKinds();
BrLabels brTabLabels();

// The label of `value`; none when the table has no such row.
std::optional<QString> brLabel(const BrLabels& table, const std::string& value);

// --- readers ---

// The register dog's name; else the fallback when not empty; else "–".
std::string brDogName(const BrData& data, const std::string& id, const std::string& fallback = {});
std::string brDamOf(const BrData& data, const Doc& record);
// Register sire (stored name as fallback), "name (kennel)" of an external one, else "–".
std::string brSireOf(const BrData& data, const Doc& record);
std::string brPair(const BrData& data, const Doc& record);

// Heat entries, of one dog when an id is given, newest start first.
BrEntries brHeats(const BrData& data, const std::optional<std::string>& dogId = std::nullopt);
BrEntries brPupsOf(const BrData& data, const std::string& litterId);

// The litter's place among its dam's litters by birth (then id), from 1; 0 when it does not exist.
int brLitterNo(const BrData& data, const std::string& litterId);
// Name, or "#" and its number, then " · " and the dam; empty when it does not exist.
std::string brLitterLabel(const BrData& data, const std::string& litterId);

struct BrDogStats {
    BrEntries litters;    // newest birth first
    BrEntries matings;    // collection order
    BrEntries offspring;  // register dogs with this dog as sire or dam
    long long livingPups = 0;
    std::string lastLitterBirth;  // ISO day or empty
};
BrDogStats brDogStats(const BrData& data, const std::string& dogId);

// brDogStats of every dog and brLitterNo of every litter, found in one pass
// over the records: a tab listing many dogs reads them here instead of
// scanning every record once per dog.
class BrFigures {
public:
    explicit BrFigures(const BrData& data);
    // What brDogStats(data, dogId) gives.
    const BrDogStats& stats(const std::string& dogId) const;
    // What brLitterNo(data, litterId) gives.
    int litterNo(const std::string& litterId) const;

private:
    std::unordered_map<std::string, BrDogStats> _stats;  // dogs with a litter, mating or offspring
    std::unordered_map<std::string, int> _litterNo;
    BrDogStats _none;
};

// Calendar days from day b to day a; 0 when either is not an ISO day.
long long brDiffDays(const std::string& a, const std::string& b);

// The earliest mating day of a record: its "dates" as texts, sorted as text,
// the first; empty without a record, a list or an entry.
std::string _first(const Doc* record);

// Largest count the breeding forms accept.
inline constexpr long long kBrIntMax = 2147483647;
// A count field as typed: none when blank; a whole number with an optional
// sign; 0 for anything else and for a negative number; capped at kBrIntMax.
std::optional<long long> _int(const std::string& text);

// "DD.MM.YYYY" of an ISO day; a text shorter than ten characters unchanged.
std::string _de(const std::string& day);

}  // namespace zelvori::breeding
