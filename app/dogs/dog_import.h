#pragma once
// Import of a dog list from a CSV file: records, rows, the plan against the
// register, and the creation of the planned dogs with their parents.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/doc.h"

namespace zelvori::dogs {

// Files beyond these are refused with the read error.
constexpr qsizetype kMaxImportBytes = 5 * 1024 * 1024;
constexpr int kMaxImportRows = 5000;

struct ImportRow {
    Doc fields = Doc::object();  // dog keys the row gave
    std::string sire;            // trimmed cells, may be empty
    std::string dam;
    std::vector<std::string> warnings;  // "breed", "birth", "chip", "status", "ins", "gender"
    std::map<std::string, std::string> unread;  // warning code -> the cell as written, for values not understood
};

struct ImportParse {
    std::vector<ImportRow> rows;
    std::optional<std::string> error;  // "empty", "no_name_column" or "too_large"
    std::vector<std::string> ignoredColumns;  // headers, as written, of columns nothing is read from
};

enum class ImportState { create, duplicate, noName };

struct PlanEntry {
    ImportRow row;
    ImportState state = ImportState::create;
};

struct ImportResult {
    int created = 0;
    std::vector<std::string> nameOnlyParents;  // "dog name: parent as written"
};

// Strict UTF-8, else Latin-1 (one character per byte). A byte-order mark stays as U+FEFF.
QString decodeImportBytes(const QByteArray& bytes);

// Records of the text, each a list of untrimmed fields; blank records are dropped.
std::vector<std::vector<QString>> csvRecords(const QString& text);

// `now` bounds birth dates (none after it).
ImportParse parseDogCsv(const QString& text, const QDateTime& now);

// "yyyy-mm-dd" from "2019-04-07(...)", "7.4.2019", "07/04/2019" and the like; none
// for impossible days, years before 1990 and days after `now`.
std::optional<std::string> parseImportDate(const QString& text, const QDateTime& now);

// One entry per row, in row order; `dogs` is the whole register.
std::vector<PlanEntry> planDogImport(const std::vector<ImportRow>& rows, const DocMap& dogs);

// Lower case, accents dropped (decomposed, marks left out; ß, æ, œ, ø, đ, ł
// spelled out), only a-z and 0-9 kept.
std::string _norm(const QString& text);
std::string _norm(const std::string& text);
// "Rüde", "Hündin" or empty.
std::string _gender(const QString& cell);
bool _insuranceNo(const QString& line);

// Saves a dog: no id creates one and returns its new id; an id replaces that dog.
using DogSave = std::function<std::string(const std::optional<std::string>& id, const Doc& dog)>;
using DogRegister = std::function<const DocMap&()>;

// Creates the planned dogs one after another, then links parents by name.
ImportResult applyDogImport(const std::vector<PlanEntry>& plan, const DogRegister& dogs, const DogSave& save);

// The same over the repository (anything with `dogs()` and `save(id, dog)`).
template <class Repo>
ImportResult applyDogImportTo(const std::vector<PlanEntry>& plan, Repo& repo) {
    return applyDogImport(
        plan, [&repo]() -> const DocMap& { return repo.dogs(); },
        [&repo](const std::optional<std::string>& id, const Doc& dog) { return repo.save(id, dog); });
}

// Texts of the import screen.
QString importErrorText(const std::string& error);
QString importWarnText(const std::string& code);
// The same for a row, naming the value that was not understood ("gender").
QString importWarnText(const std::string& code, const ImportRow& row);
// "Nicht übernommene Spalten: Couleur, Puce 2", or empty when every column is read.
QString importIgnoredText(const std::vector<std::string>& columns);

}  // namespace zelvori::dogs
