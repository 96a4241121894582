/*
 * Selects, counts, formats and builds the proof documents attached to a dog or another breeding
 * record. A document belongs to an owner when both ownerKind and ownerId match, so equal ids of
 * different kinds stay apart. The list and count functions read the view's document map without
 * changing it. brDocNew returns the fields of a new document and leaves storing them to the
 * caller.
 */
#include "breeding/br_docs.h"

#include "health/care_rules.h"

#include <algorithm>

namespace zelvori::breeding {

namespace {

// A missing field reads as empty text, so the comparisons below need no null check.
std::string docText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

bool docOwnedBy(const Doc& doc, const std::string& kind, const std::string& id) {
    return docText(doc, "ownerKind") == kind && docText(doc, "ownerId") == id;
}

std::string docTrim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

}  // namespace

BrEntries brDocsOf(const BrData& data, const std::string& ownerKind, const std::string& ownerId) {
    BrEntries out;
    // The result holds pointers into the document map, so it must not be used after the entries it
    // points to are gone.
    for (const auto& [id, d] : data.docs)
        if (docOwnedBy(d, ownerKind, ownerId)) out.emplace_back(id, &d);
    // An empty date is the smallest text, so undated proofs end up last.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return docText(*a.second, "date") > docText(*b.second, "date"); });
    return out;
}

int brDocCount(const BrData& data, const std::string& ownerKind, const std::string& ownerId) {
    return static_cast<int>(std::count_if(data.docs.begin(), data.docs.end(),
                                          [&](const auto& e) { return docOwnedBy(e.second, ownerKind, ownerId); }));
}

std::unordered_map<std::string, int> brDocCounts(const BrData& data, const std::string& ownerKind) {
    std::unordered_map<std::string, int> out;
    // A document of this kind without an ownerId is counted under the empty key.
    for (const auto& [id, d] : data.docs)
        if (docText(d, "ownerKind") == ownerKind) ++out[docText(d, "ownerId")];
    return out;
}

QString brDocLine(const Doc& doc) {
    QString line;
    const std::string date = docText(doc, "date");
    if (!date.empty()) line += QString::fromStdString(health::formatDe(date)) + QStringLiteral(" · ");
    // A dated document reads "01.03.2025 · " followed by the label. A category that brLabel does
    // not know adds no text.
    line += brLabel(brDocCats(), docText(doc, "cat")).value_or(QString());
    const std::string url = docText(doc, "url");
    if (!url.empty()) line += QStringLiteral(" · ") + QString::fromStdString(url);
    return line;
}

std::optional<Doc> brDocNew(const std::string& ownerKind, const std::string& ownerId, const BrDocInput& in) {
    const std::string title = docTrim(in.title);
    // The check runs after trimming, so a title of nothing but spaces is refused too.
    if (title.empty()) return std::nullopt;
    Doc d = Doc::object();
    d["ownerKind"] = ownerKind;
    d["ownerId"] = ownerId;
    d["title"] = title;
    d["cat"] = in.cat;
    d["date"] = in.date;
    d["url"] = docTrim(in.url);
    // Only a dog's own document gets a dogId here. For other owners the field is present but
    // empty, and the owner fields carry the link.
    d["dogId"] = ownerKind == "dog" ? ownerId : std::string();
    return d;
}

}  // namespace zelvori::breeding
