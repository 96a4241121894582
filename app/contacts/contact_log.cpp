/*
 * Reads a contact's type, name, address and log for display, and builds new logs from the stored
 * one. The log functions start from contactLog, which keeps only entries that are maps, so
 * anything else in the list is gone once a changed log is written. A change takes two steps:
 * logAdded or logRemoved makes the new list, then logPatch wraps it together with the list it came
 * from.
 */
#include "contacts/contact_log.h"

#include "core/settings.h"

#include <QRegularExpression>
#include <algorithm>

namespace zelvori::contacts {

namespace {
std::string contactText(const Doc& contact, std::string_view key) {
    const Doc* v = field(contact, key);
    return v ? asText(*v) : std::string();
}

Doc logList(const std::vector<Doc>& entries) {
    // Starts as an array so that a log without entries is written as [] and not as null.
    Doc out = Doc::array();
    for (const auto& e : entries) out.push_back(e);
    return out;
}
}  // namespace

QString contactTypeLabel(const Doc& contact) {
    const std::string type = contactText(contact, "type");
    if (type == "clinic" || type == "Tierklinik") return tr("contact.vetclinic", "Tierklinik");
    if (type == "partner" || type == "Kooperationspartner") return tr("contact.partner", "Kooperationspartner");
    if (type == "supplier") return tr("contact.supplier", "Lieferant");
    // Asked only after the known types, so a supplier with a "typeName" still reads "Lieferant".
    const std::string own = contactText(contact, "typeName");
    if (!own.empty()) return qs(own);
    return tr("opt.other", "Sonstige");
}

QString initials(const QString& name) {
    const QStringList parts = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    // Whole characters, so a name beginning with an accent or emoji is not cut in half.
    auto first = [](const QString& word) {
        // Characters such as emoji take two UTF-16 units; one unit alone would be half a
        // character.
        const int n = word.size() > 1 && word.at(0).isHighSurrogate() ? 2 : 1;
        return word.left(n);
    };
    QString out = first(parts.front());
    // A single word is both first and last and would otherwise give its letter twice.
    if (parts.size() >= 2) out += first(parts.back());
    return out.toUpper();
}

std::vector<Doc> contactLog(const Doc& contact) {
    std::vector<Doc> out;
    for (const auto& e : list(contact, "log"))
        if (e.is_object()) out.push_back(e);
    return out;
}

std::vector<Doc> sortedLog(const Doc& contact) {
    std::vector<Doc> out = contactLog(contact);
    // Entries of the same day keep their stored order. One without a date reads as empty text and
    // comes last.
    std::stable_sort(out.begin(), out.end(),
                     [](const Doc& a, const Doc& b) { return contactText(a, "date") > contactText(b, "date"); });
    return out;
}

Doc logAdded(const Doc& contact, const std::string& day, const std::string& dogId, const std::string& entryId,
             const std::string& note, const std::string& type) {
    std::vector<Doc> entries = contactLog(contact);
    Doc entry = Doc::object();
    entry["id"] = entryId;
    entry["date"] = day;
    entry["type"] = type;
    entry["dogId"] = dogId;
    entry["note"] = trimmed(note);
    entries.push_back(std::move(entry));
    return logList(entries);
}

Doc logRemoved(const Doc& contact, std::string_view entryId) {
    std::vector<Doc> entries = contactLog(contact);
    // Every entry with this id goes, and an unknown id changes nothing. An entry without an id
    // reads as "", so an empty entryId would match it.
    std::erase_if(entries, [&](const Doc& e) { return contactText(e, "id") == entryId; });
    return logList(entries);
}

// Pass the contact as it was when newLog was made from it. With a later state, the base would no
// longer show what this change added or removed.
Doc logPatch(const Doc& contact, Doc newLog) {
    Doc patch = Doc::object();
    patch["log"] = std::move(newLog);
    patch["__logBase"] = logList(contactLog(contact));  // goes to the outbox only
    return patch;
}

const std::vector<std::string>& logTypes() {
    static const std::vector<std::string> types = {"Tierarzt", "Impfung", "Medikament", "Sonstige"};
    return types;
}

QString oneLineAddress(const QString& address) {
    // The trailing part also takes further breaks, so a blank line between two lines gives one
    // comma, not two.
    static const QRegularExpression breaks(QStringLiteral("[ \\t]*[\\r\\n]+[\\s]*"));
    QString out = address;
    out.replace(breaks, QStringLiteral(", "));
    return out;
}

}  // namespace zelvori::contacts
