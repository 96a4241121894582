#include "screens/common/patch_guard.h"

#include "core/settings.h"
#include "core/ui/dialog.h"
#include "data/dog_repository.h"

#include <QWidget>

namespace zelvori::screens {

bool stillStored(QWidget* host, const DogRepository& repo, const std::string& coll, const std::string& id) {
    // The dogs are held apart from the other collections.
    const DocMap& docs = coll == "dogs" ? repo.dogs() : repo.collection(coll);
    if (docs.count(id)) return true;
    // Over the window beneath a dialog, which is about to close.
    QWidget* at = host && host->isWindow() && host->parentWidget() ? host->parentWidget() : host;
    showToast(at, zelvori::tr("doc.gone", "Der Eintrag wurde inzwischen gelöscht. Nichts gespeichert."), kDefaultBarMs);
    return false;
}

bool patchIfStored(QWidget* host, DogRepository& repo, const std::string& coll, const std::string& id, const Doc& fields,
                   bool audit) {
    if (!stillStored(host, repo, coll, id)) return false;
    repo.patch(coll, id, fields, audit);
    return true;
}

}  // namespace zelvori::screens
