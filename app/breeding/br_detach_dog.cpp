/*
 * Builds the changes that let breeding records do without a dog about to leave the register, and
 * applies them to a repository. brDetachDog only reads the view and returns a list;
 * brDetachDogInRepo regroups that list by collection and id and hands it to brApply together with
 * the removals.
 */
#include "breeding/br_detach_dog.h"

#include "data/dog_repository.h"

#include <tuple>

namespace zelvori::breeding {

namespace {

std::string textOf(const Doc& doc, std::string_view key) {
    // A missing key and a null value both read as empty text.
    const Doc* v = field(doc, key);
    return v && !v->is_null() ? asText(*v) : std::string();
}

}  // namespace

BrDetach brDetachDog(const BrData& data, const std::string& dogId) {
    BrDetach out;
    auto it = data.dogs.find(dogId);
    if (it == data.dogs.end() || dogId.empty()) return out;
    const std::string name = textOf(it->second, "name");
    Doc ext = Doc::object();
    ext["name"] = name;
    ext["kennel"] = "";
    // The external sire's "reg" is filled from the dog's chip.
    ext["reg"] = textOf(it->second, "chip");

    const std::pair<const char*, const DocMap*> records[] = {
        {"brPlans", &data.plans}, {"brMat", &data.matings}, {"brPreg", &data.pregs}, {"brLit", &data.litters}};
    for (const auto& [c, map] : records) {
        for (const auto& [id, rec] : *map) {
            // One field set per record, so a dog entered as both sire and dam yields a single
            // merged patch.
            Doc fields = Doc::object();
            if (textOf(rec, "sireId") == dogId) {
                fields["sireId"] = "";
                fields["sireName"] = name;
                fields["sireExt"] = ext;
            }
            // Breeding records have no external dam: the id stays, the name is shown.
            if (textOf(rec, "damId") == dogId) fields["damName"] = name;
            if (!fields.empty()) out.patches.emplace_back(c, id, std::move(fields));
        }
    }
    for (const auto& [id, pup] : data.pups)
        if (textOf(pup, "dogId") == dogId) {
            Doc fields = Doc::object();
            fields["dogId"] = "";
            out.patches.emplace_back("brPups", id, std::move(fields));
        }
    for (const auto& [id, doc] : data.docs) {
        // Ownership is tested first: a document the dog owns is removed, even if its dogId names
        // the dog too.
        if (textOf(doc, "ownerKind") == "dog" && textOf(doc, "ownerId") == dogId) {
            out.removeDocs.push_back(id);
        } else if (textOf(doc, "dogId") == dogId) {
            Doc fields = Doc::object();
            fields["dogId"] = "";
            out.patches.emplace_back("brDocs", id, std::move(fields));
        }
    }
    return out;
}

bool brDetachDogInRepo(DogRepository& repo, const std::string& dogId) {
    const BrDetach d = brDetachDog(brDataOf(repo), dogId);
    // With nothing to change the result is true under every role, as brApply is not asked.
    if (d.patches.empty() && d.removeDocs.empty()) return true;
    BrPatches patches;
    // Plain assignment loses nothing, since each record occurs at most once in the list.
    for (const auto& [c, id, fields] : d.patches) patches[c][id] = fields;
    BrDeletes deletes;
    if (!d.removeDocs.empty()) deletes["brDocs"] = d.removeDocs;
    return brApply(repo, patches, deletes);
}

}  // namespace zelvori::breeding
