#pragma once
// Proofs of breeding documents (title, category, date, where the paper or
// file lies) kept for a dog or a breeding record. The file itself is never
// stored or opened.

#include "breeding/br_store.h"

#include <QString>
#include <string>
#include <unordered_map>

namespace zelvori::breeding {

// The owner's documents, newest date first; undated ones last.
BrEntries brDocsOf(const BrData& data, const std::string& ownerKind, const std::string& ownerId);
int brDocCount(const BrData& data, const std::string& ownerKind, const std::string& ownerId);
// brDocCount of every owner of that kind, in one pass (owners without documents are missing).
std::unordered_map<std::string, int> brDocCounts(const BrData& data, const std::string& ownerKind);

// The second line of a document: "DD.MM.YYYY · " (when dated), the category's
// label, then " · " and the place or link when set.
QString brDocLine(const Doc& doc);

struct BrDocInput {
    std::string title;  // as typed; trimmed here
    std::string cat = "other";
    std::string date;   // ISO day or empty
    std::string url;    // as typed; trimmed here
};

// The fields of a new document (brAdd stamps author and time); none when the
// trimmed title is empty.
std::optional<Doc> brDocNew(const std::string& ownerKind, const std::string& ownerId, const BrDocInput& in);

}  // namespace zelvori::breeding
