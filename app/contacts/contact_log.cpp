#include "contacts/contact_log.h"

#include "core/settings.h"

namespace zelvori::contacts {

namespace {
std::string contactText(const Doc& contact, std::string_view key) {
    const Doc* v = field(contact, key);
    return v ? asText(*v) : std::string();
}
}  // namespace

QString contactTypeLabel(const Doc& contact) {
    const std::string type = contactText(contact, "type");
    if (type == "clinic" || type == "Tierklinik") return tr("contact.vetclinic", "Tierklinik");
    if (type == "partner" || type == "Kooperationspartner") return tr("contact.partner", "Kooperationspartner");
    if (type == "supplier") return tr("contact.supplier", "Lieferant");
    const std::string own = contactText(contact, "typeName");
    if (!own.empty()) return qs(own);
    return tr("opt.other", "Sonstige");
}

}  // namespace zelvori::contacts
