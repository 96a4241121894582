#pragma once
// Dialogs and flows that every record tab of the breeding screen shares:
// the documents of an owner and the deletion of one record.

#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The document proofs of one owner (kind "dog", "plan", "mating", "preg",
// "litter" or "pup"). Everybody reads them; members with the breeding right
// add and delete. Completes when the dialog is closed.
QCoro::Task<> brDocsDialog(QWidget* context, DogRepository* repo, std::string ownerKind, std::string ownerId);

// Asks, then deletes one breeding record with its cascade. Nothing without the
// breeding right; a refused deletion (a litter with adopted pups) shows why.
QCoro::Task<> brDeleteItem(QWidget* context, DogRepository* repo, std::string kind, std::string id);

}  // namespace zelvori::screens
