#pragma once
// Which dogs still live in the kennel, and the dog list's filter, order and count chips.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/doc.h"

namespace zelvori::dogs {

// (dog id, dog document), as the repository's sorted list gives them.
using DogEntries = std::vector<std::pair<std::string, Doc>>;

bool isDeceased(const Doc& dog);
bool isLeft(const Doc& dog);
bool isOut(const Doc& dog);
// The stored status, "Aktiv" when missing or empty.
std::string statusOf(const Doc& dog);

class DogFilter {
public:
    using Test = std::function<bool(const std::string& id, const Doc& dog)>;
    DogFilter(std::string icon, Test test, std::function<QString()> label);

    const std::string& icon() const { return _icon; }
    bool test(const std::string& id, const Doc& dog) const { return _test(id, dog); }
    // The label in the current language.
    QString text() const { return _label(); }
    const std::function<QString()>& label() const { return _label; }

    // Copies of one filter are equal; separately built filters are not.
    bool operator==(const DogFilter& other) const { return _token == other._token; }

private:
    std::string _icon;
    Test _test;
    std::function<QString()> _label;
    std::shared_ptr<const int> _token;
};

struct DogChip {
    std::string icon;
    QString label;
    int count = 0;
    QString one;  // the label for a count of one where it differs ("Rüde" for "Rüden"); else empty
    DogFilter filter;
};

// The dog list's filter: an outside filter replaces the status choice
// ("cur", "all", "Verstorben" or a status value). Keeps the input order.
DogEntries filterDogs(const DogEntries& entries, const std::optional<DogFilter>& filter, bool includeOut,
                      const std::string& query, const std::string& statusChoice);

// Order of texts with numbers: "Zwinger 9" before "Zwinger 10", "a007" equal to "a7".
int naturalCompare(const QString& a, const QString& b);
int naturalCompare(const std::string& a, const std::string& b);

// Count chips of the living dogs by status, sex and pen; chips with no dog are dropped.
std::vector<DogChip> dogCountChips(const DocMap& dogs, const DocMap& pens);

// The run-wide filter the dashboard hands to the dog list.
class DogListFilter : public QObject {
    Q_OBJECT
public:
    const std::optional<DogFilter>& value() const { return _value; }
    // Notifies only when the value differs from the held one.
    void set(std::optional<DogFilter> value);
signals:
    void changed();

private:
    std::optional<DogFilter> _value;
};
DogListFilter& dogListFilter();

}  // namespace zelvori::dogs
