#pragma once
// The two dialogs of the breeding dogs tab: recording a breeding examination
// as a vet entry, and the read-only health check before a breeding.

#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Dog, date, kind and notes; saved as one care entry of type "Tierarzt".
// Nothing without the breeding right. The dialog is named "brModal".
QCoro::Task<> brExamDialog(QWidget* context, DogRepository* repo);

// Allergies, vet visit needed, notes, current medications, injuries, vet
// visits and breeding examinations of the dog. Nothing for a dog not in the register.
QCoro::Task<> brHealthDialog(QWidget* context, DogRepository* repo, std::string dogId);

}  // namespace zelvori::screens
