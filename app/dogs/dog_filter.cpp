/*
 * Decides from status and death day whether a dog is still in the kennel, and builds the dog
 * list's filtering and the count chips on that decision. A chip's number and its filter come from
 * the same condition, so opening the chip can show the dogs it counted. Such a filter can be held
 * in the run-wide DogListFilter and passed to filterDogs, where it takes the place of the status
 * choice. Pens are ordered by naturalCompare, which compares digit runs as numbers.
 */
#include "dogs/dog_filter.h"

#include <algorithm>
#include <set>

#include "core/settings.h"
#include "dogs/dog_fields.h"
#include "kennel/kennel.h"

namespace zelvori::dogs {

namespace {
// A missing key and an empty value both come back as empty text, so the rules below need not tell
// them apart.
std::string textOf(const Doc& doc, const char* key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}
}  // namespace

// Either sign is enough: a dog with a death entry counts as deceased even if its status still says
// "Aktiv". The entry is not parsed, so an unreadable date counts too.
bool isDeceased(const Doc& dog) { return !textOf(dog, "death").empty() || textOf(dog, "status") == "Verstorben"; }

// Excluding the deceased keeps the two states apart: a dog that was "Abgegeben" and has a death
// entry is deceased, not left.
bool isLeft(const Doc& dog) { return !isDeceased(dog) && textOf(dog, "status") == "Abgegeben"; }

bool isOut(const Doc& dog) { return isDeceased(dog) || isLeft(dog); }

// Ignores the death entry, so a deceased dog may still read "Aktiv" here; callers that want living
// dogs must test isDeceased as well.
std::string statusOf(const Doc& dog) {
    std::string s = textOf(dog, "status");
    return s.empty() ? "Aktiv" : s;
}

// The token's address is the filter's identity, since std::function objects cannot be compared
// with each other. Copies share the pointer and so stay equal; its value of 0 is not used.
DogFilter::DogFilter(std::string icon, Test test, std::function<QString()> label)
    : _icon(std::move(icon)), _test(std::move(test)), _label(std::move(label)), _token(std::make_shared<int>(0)) {}

DogEntries filterDogs(const DogEntries& entries, const std::optional<DogFilter>& filter, bool includeOut,
                      const std::string& query, const std::string& statusChoice) {
    // A query of spaces becomes empty and then restricts nothing.
    const QString q = QString::fromStdString(query).trimmed().toLower();
    DogEntries out;
    for (const auto& [id, dog] : entries) {
        if (filter && !filter->test(id, dog)) continue;
        // Comes before the status choice, so "Verstorben" or "Abgegeben" finds nothing unless
        // includeOut is set.
        if (!includeOut && (isDeceased(dog) || isLeft(dog))) continue;
        if (!filter) {
            bool pass;
            if (statusChoice == "all")
                pass = true;
            else if (statusChoice == "Verstorben")
                pass = isDeceased(dog);
            else if (statusChoice == "cur")
                pass = !isOut(dog);
            else
                pass = !isDeceased(dog) && statusOf(dog) == statusChoice;
            if (!pass) continue;
        }
        if (!q.isEmpty()) {
            // Searches the stored breed, not the free breed name: a "Sonstige" dog with breedName
            // "Eurohound" is found by "sonst" but not by "euro".
            const QString hay = QString::fromStdString(textOf(dog, "name") + " " + textOf(dog, "breed")).toLower();
            const QString chip = QString::fromStdString(textOf(dog, "chip"));
            if (!hay.contains(q) && !chip.contains(q)) continue;
        }
        out.emplace_back(id, dog);
    }
    return out;
}

namespace {
bool isDigit(QChar c) { return c >= '0' && c <= '9'; }

// Cuts the text into alternating runs of digits and other characters: "box 10" gives "box " and
// "10". Each run has at least one character, which naturalCompare relies on when it reads the
// first one; an empty text gives no runs.
std::vector<QString> tokens(const QString& s) {
    std::vector<QString> out;
    int i = 0;
    while (i < s.size()) {
        const bool digits = isDigit(s[i]);
        int j = i;
        while (j < s.size() && isDigit(s[j]) == digits) ++j;
        out.push_back(s.mid(i, j - i));
        i = j;
    }
    return out;
}
}  // namespace

int naturalCompare(const QString& a, const QString& b) {
    const auto ta = tokens(a.toLower());
    const auto tb = tokens(b.toLower());
    const size_t n = std::min(ta.size(), tb.size());
    for (size_t i = 0; i < n; ++i) {
        bool okA = false, okB = false;
        // toLongLong reports failure for a number beyond 64 bits; that pair of runs is then
        // compared as text. Where both convert, leading zeros do not matter, so "007" equals "7".
        const qlonglong na = isDigit(ta[i][0]) ? ta[i].toLongLong(&okA) : 0;
        const qlonglong nb = isDigit(tb[i][0]) ? tb[i].toLongLong(&okB) : 0;
        int c;
        if (okA && okB)
            c = na < nb ? -1 : (na > nb ? 1 : 0);
        else
            c = QString::compare(ta[i], tb[i], Qt::CaseSensitive);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    // All shared runs are equal, so the text with fewer runs comes first: "a" before "a1".
    if (ta.size() == tb.size()) return 0;
    return ta.size() < tb.size() ? -1 : 1;
}

int naturalCompare(const std::string& a, const std::string& b) {
    return naturalCompare(QString::fromStdString(a), QString::fromStdString(b));
}

std::vector<DogChip> dogCountChips(const DocMap& dogs, const DocMap& pens) {
    // Pointers into the caller's map, used only during this call; the filters that outlive it
    // capture their own copies or shared sets.
    std::vector<std::pair<const std::string*, const Doc*>> living;
    for (const auto& [id, dog] : dogs)
        if (!isDeceased(dog) && !isLeft(dog)) living.emplace_back(&id, &dog);

    std::vector<DogChip> chips;
    auto mk = [&](std::string icon, std::function<QString()> label, DogFilter::Test cond, QString one = {}) {
        int count = 0;
        for (const auto& [id, dog] : living)
            if (cond(*id, *dog)) ++count;
        QString text = label();
        // The count ran over living dogs only, but the filter may be asked about any dog, so it
        // has to rule out those that are out by itself. It keeps the label function, not the text,
        // so the label can follow a later language change.
        DogFilter filter(icon, [cond](const std::string& id, const Doc& dog) { return !isOut(dog) && cond(id, dog); },
                         label);
        chips.push_back(DogChip{std::move(icon), std::move(text), count, std::move(one), std::move(filter)});
    };
    auto hasStatus = [](std::string s) {
        return [s](const std::string&, const Doc& dog) { return statusOf(dog) == s; };
    };
    auto hasGender = [](std::string g) {
        return [g](const std::string&, const Doc& dog) { return str(dog, "gender") == g; };
    };
    mk("✅", [] { return tr("status.active", "Aktiv"); }, hasStatus("Aktiv"));
    mk("⏸", [] { return tr("status.pause", "Pause"); }, hasStatus("Pause"));
    mk("🧓", [] { return tr("status.senior", "Senior"); }, hasStatus("Senior"));
    mk("♂", [] { return tr("dogcount.male", "Rüden"); }, hasGender("Rüde"), genderLabel(Doc("Rüde")));
    mk("♀", [] { return tr("dogcount.female", "Hündinnen"); }, hasGender("Hündin"), genderLabel(Doc("Hündin")));

    std::vector<const Doc*> ordered;
    for (const auto& [id, pen] : pens) ordered.push_back(&pen);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Doc* a, const Doc* b) {
        return naturalCompare(asText(a->value("name", Doc())), asText(b->value("name", Doc()))) < 0;
    });
    // Shared ownership keeps the set alive in the last chip's filter after this function returns.
    auto housed = std::make_shared<std::set<std::string>>();
    for (const Doc* pen : ordered) {
        auto ids = std::make_shared<std::set<std::string>>();
        for (const auto& id : list(*pen, "dogIds")) ids->insert(asText(id));
        housed->insert(ids->begin(), ids->end());
        const QString name = QString::fromStdString(asText(pen->is_object() ? pen->value("name", Doc()) : Doc()));
        // A dog listed in two pens counts in both, so the pen counts can add up to more than the
        // living dogs.
        mk("🏠", [name] { return name; }, [ids](const std::string& id, const Doc&) { return ids->count(id) > 0; });
    }
    if (!pens.empty())
        mk("❔", [] { return tr("dogcount.nopen", "Ohne Bereich"); },
           [housed](const std::string& id, const Doc&) { return housed->count(id) == 0; });

    std::erase_if(chips, [](const DogChip& c) { return c.count == 0; });
    return chips;
}

// Equality goes by token, so a rebuilt filter with the same meaning still notifies. The value is
// stored before the signal, so a slot that reads value() sees the new one.
void DogListFilter::set(std::optional<DogFilter> value) {
    if (value == _value) return;
    _value = std::move(value);
    emit changed();
}

DogListFilter& dogListFilter() {
    static DogListFilter* holder = new DogListFilter;  // lives for the whole run
    return *holder;
}

}  // namespace zelvori::dogs
