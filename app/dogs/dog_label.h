#pragma once
// A dog's name for lists, with a medal for lead dogs.

#include <QString>
#include <string>

#include "core/doc.h"
#include "dogs/dog_fields.h"

namespace zelvori::dogs {

// `repo` is the DogRepository (kept generic so the rules library does not link the store).
template <class Repo>
QString dogLabel(const Repo& repo, const std::string& dogId) {
    QString out = QString::fromStdString(repo.nameOf(dogId));
    const auto& dogs = repo.dogs();
    auto it = dogs.find(dogId);
    if (it != dogs.end() && isLeaderDog(&it->second)) out += QStringLiteral(" 🏅");
    return out;
}

}  // namespace zelvori::dogs
