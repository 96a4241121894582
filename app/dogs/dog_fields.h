#pragma once
// The dog document: breed values, the catalogue of editable fields, the labels
// of fixed values and the small display rules that many screens share.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/doc.h"

namespace zelvori::dogs {

// Stored value -> shown text, in display order.
using Labels = std::vector<std::pair<std::string, QString>>;
const QString* labelFor(const Labels& labels, const std::string& value);

enum class FieldKind { text, multiline, date, number, select, toggle };

struct FieldSpec {
    std::string key;
    QString label;
    FieldKind kind = FieldKind::text;
    std::vector<std::string> options;  // select only
    std::optional<Labels> labels;
    std::optional<QString> hint;
    std::optional<QString> suffix;  // "kg" marks the weight, shown in the user's unit

    // The display text of a stored value of this field.
    QString display(const Doc& value) const;
    QString display(const Doc* value) const { return value ? display(*value) : QString(); }
};

struct FieldSection {
    QString title;
    std::vector<FieldSpec> fields;
};

// The eleven breed values in their fixed order.
const std::vector<std::string>& breedValues();
// The five status values in their fixed order.
const std::vector<std::string>& statusValues();

// Built anew on every call so the texts follow the current language.
std::vector<FieldSection> dogSections();
Labels genderLabels();
Labels dogStatusLabels();
Labels breedStatusLabels();

QString genderLabel(const Doc& value);
QString dogStatusLabel(const std::string& value);

// Whether a field depending on others is shown for this dog.
bool fieldVisible(const std::string& key, const Doc& dog);

// "2024-03-05" -> "05.03.2024"; any other text unchanged.
QString formatDate(const std::string& text);
// "2 J. 3 Mon." style age on `today`; empty without a valid past birth.
QString ageText(const std::optional<std::string>& birth, const QDate& today);
// Whole years of age at the death day, else at `now`; none when the birth
// day does not read. Birth and death read as ISO days (a time part is ignored).
std::optional<int> ageYears(const Doc& dog, const QDateTime& now);
// Ten years old on `now` (a 29 February birthday counts from 1 March).
bool isSeniorAge(const Doc& dog, const QDateTime& now);
bool isLeaderDog(const Doc* dog);
QString breedLabel(const Doc& dog);

}  // namespace zelvori::dogs
