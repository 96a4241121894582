#pragma once
// The guest dog form and the deletion of one or all guest dogs.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Creates a guest dog (no id) or edits one (name and owner) and offers to
// delete it. Completes when the form closes.
QCoro::Task<> showGuestForm(QWidget* context, DogRepository* repo, std::optional<std::string> id = std::nullopt);

// "Abbrechen" / "Löschen"; true only for "Löschen".
QCoro::Task<bool> _confirmGuestDelete(QWidget* context, QString title, QString text);

// Asks once and deletes every guest dog; nothing when there are none.
QCoro::Task<> bulkDeleteGuests(QWidget* context, DogRepository* repo);

}  // namespace zelvori::screens
