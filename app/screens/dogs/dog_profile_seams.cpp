/*
 * Makes two parts of the dog profile by page name, passing the dog's id and the embedded flag. If
 * the name is not registered, a muted label is returned instead.
 */
#include "screens/dogs/dog_profile_seams.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "screens/common/page_registry.h"

#include <QLabel>

namespace zelvori::screens {

namespace {

QWidget* byName(const std::string& name, DogRepository& repo, const std::string& dogId, const QString& stand) {
    Doc args = Doc::object();
    args["dogId"] = dogId;
    args["embedded"] = true;
    if (hasPage(name)) return makePage(name, repo, args);
    auto* l = new QLabel(stand);
    l->setObjectName(QStringLiteral("seam_") + QString::fromStdString(name));
    l->setWordWrap(true);
    l->setContentsMargins(4, 12, 4, 12);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
    // The breeding card passes an empty text, so its label stays hidden and takes no room in a
    // layout.
    if (stand.isEmpty()) l->hide();
    return l;
}

}  // namespace

QWidget* pedigreeViewSeam(DogRepository& repo, const std::string& dogId) {
    return byName("PedigreeView", repo, dogId, zelvori::tr("dogtab.pedigree", "Stammbaum") + QStringLiteral(" …"));
}

QWidget* breedingProfileCardSeam(DogRepository& repo, const std::string& dogId) {
    return byName("BreedingProfileCard", repo, dogId, QString());
}

}  // namespace zelvori::screens
