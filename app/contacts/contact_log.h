#pragma once
// The kennel's address book entries: how a contact's type reads.

#include "core/doc.h"

#include <QString>

namespace zelvori::contacts {

// "Tierklinik", "Kooperationspartner" or "Lieferant" for the known types
// (older German type values included); any other type shows the contact's own
// "typeName" when it has one, else "Sonstige".
QString contactTypeLabel(const Doc& contact);

}  // namespace zelvori::contacts
