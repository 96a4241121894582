#pragma once
// A dialog that changes a document patches it when the user saves, which may be
// long after it opened. Another machine may have deleted the document in the
// meantime (the deletion arrives through a sync); a patch would then bring it
// back as a fragment holding only the dialog's fields, without its author,
// creation time or anything else. These write nothing in that case and say so.

#include "core/doc.h"

#include <string>

class QWidget;

namespace zelvori {

class DogRepository;

namespace screens {

// Whether `id` is still in `coll`; when not, tells the user (a toast over
// `host`'s window, or the one beneath it when `host` is a dialog) that it was
// deleted and nothing was saved.
bool stillStored(QWidget* host, const DogRepository& repo, const std::string& coll, const std::string& id);

// `repo.patch` when the document is still there, else the notice; true when written.
bool patchIfStored(QWidget* host, DogRepository& repo, const std::string& coll, const std::string& id, const Doc& fields,
                   bool audit = true);

}  // namespace screens
}  // namespace zelvori
