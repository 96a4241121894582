#include "breeding/br_detach_dog.h"

#include "data/dog_repository.h"

#include <tuple>

namespace zelvori::breeding {

namespace {

std::string textOf(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v && !v->is_null() ? asText(*v) : std::string();
}

}  // namespace

BrDetach brDetachDog(const DocMap& dogs, const std::function<const DocMap&(const std::string&)>& coll,
                     const std::string& dogId) {
    BrDetach out;
    auto it = dogs.find(dogId);
    if (it == dogs.end() || dogId.empty()) return out;
    const std::string name = textOf(it->second, "name");
    Doc ext = Doc::object();
    ext["name"] = name;
    ext["kennel"] = "";
    ext["reg"] = textOf(it->second, "chip");

    for (const char* c : {"brPlans", "brMat", "brPreg", "brLit"}) {
        for (const auto& [id, rec] : coll(c)) {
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
    for (const auto& [id, pup] : coll("brPups"))
        if (textOf(pup, "dogId") == dogId) {
            Doc fields = Doc::object();
            fields["dogId"] = "";
            out.patches.emplace_back("brPups", id, std::move(fields));
        }
    for (const auto& [id, doc] : coll("brDocs")) {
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

void brDetachDogInRepo(DogRepository& repo, const std::string& dogId) {
    const BrDetach d =
        brDetachDog(repo.dogs(), [&repo](const std::string& c) -> const DocMap& { return repo.collection(c); }, dogId);
    for (const auto& [c, id, fields] : d.patches)
        if (repo.collection(c).count(id)) repo.patch(c, id, fields);
    for (const auto& id : d.removeDocs)
        if (repo.collection("brDocs").count(id)) repo.removeDoc("brDocs", id);
}

}  // namespace zelvori::breeding
