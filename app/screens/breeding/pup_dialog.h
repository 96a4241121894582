#pragma once
// A pup: its dialog with weighings, health entries and photo, and its
// adoption into the dog register. Only members with the breeding right
// change pups.

#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Edits pup `id`, or adds one (to `litterId`, else the first litter).
// Completes when the dialog is closed and every write is made.
QCoro::Task<> brPupDialog(QWidget* context, DogRepository* repo, std::string id = {}, std::string litterId = {});

// The chosen image as a JPEG data URL; empty when nothing usable was chosen.
QCoro::Task<std::string> brPickPupPhoto(QWidget* context);

// Asks, then makes the pup a dog of the register. Completes when answered and written.
QCoro::Task<> brAdopt(QWidget* context, DogRepository* repo, std::string pupId);

}  // namespace zelvori::screens
