#pragma once
// The breeding area's parts of the dog profile (the pedigree tree and the
// breeding card), looked up by page name so this folder does not link that
// area. Until it registers "PedigreeView" and "BreedingProfileCard", a muted
// line stands in.

#include <QWidget>
#include <string>

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

QWidget* pedigreeViewSeam(DogRepository& repo, const std::string& dogId);
QWidget* breedingProfileCardSeam(DogRepository& repo, const std::string& dogId);

}  // namespace zelvori::screens
