/*
 * Keeps a dog's weight log as a list of entry documents and answers questions about it. Nearly
 * everything goes through weightsNewestFirst, which drops elements that are no maps and orders the
 * rest by day, instant and place in the log. A new weight is compared with the first of these
 * before an entry is appended. The functions never change the log they are given: they return a
 * new list, which the caller has to store.
 */
#include "dogs/weight.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/ids.h"

namespace zelvori::dogs {

namespace {

// Infinite and NaN values count as unreadable, so they reach neither comparisons nor differences.
std::optional<double> entryValue(const Doc& entry) {
    const Doc* v = field(entry, "value");
    if (!v) return std::nullopt;
    auto n = asNumber(*v);
    if (n && !std::isfinite(*n)) return std::nullopt;
    return n;
}

std::vector<Doc> mapEntries(const Doc& log) {
    std::vector<Doc> out;
    if (!log.is_array()) return out;
    for (const auto& e : log)
        if (e.is_object()) out.push_back(e);
    return out;
}

std::string dateOf(const Doc& entry) { return asText(entry.value("date", Doc())); }

// The instant a weighing was taken, epoch ms; -1 for entries that have none.
long long instantOf(const Doc& entry) {
    const Doc* v = field(entry, "ts");
    if (!v || !v->is_number()) return -1;
    return v->is_number_integer() ? v->get<long long>() : static_cast<long long>(v->get<double>());
}

// Dates are compared as text, which is the order of the days for ISO dates. An entry without an
// instant has -1 and so comes after a timed one of the same day.
bool newerThan(const Doc& a, const Doc& b) {
    const std::string da = dateOf(a), db = dateOf(b);
    if (da != db) return da > db;
    return instantOf(a) > instantOf(b);
}

// A death day as a date; a text that is no day does not restrict anything.
QDate deathDay(const std::string& death) {
    if (death.size() < 10) return {};
    return dayFromIso(std::string_view(death).substr(0, 10));
}

}  // namespace

std::optional<Doc> weightLogIfChanged(const Doc& weightLog, const Doc& weight, const std::string& uid,
                                      const std::function<std::string()>& newEntryId, const std::string& today,
                                      const std::string& death, std::optional<long long> instant) {
    std::optional<double> v = weight.is_null() ? std::nullopt : asNumber(weight);
    if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;

    const QDate died = deathDay(death);
    const QDate day = dayFromIso(today);
    // Weighing on the death day itself is still allowed. If either date cannot be read, nothing is
    // refused.
    if (died.isValid() && day.isValid() && day > died) return std::nullopt;

    // Entries stay in their stored order here; the sorted copy below serves only to find the
    // newest one.
    std::vector<Doc> entries = mapEntries(weightLog);
    const auto newest = weightsNewestFirst(weightLog);
    if (!newest.empty()) {
        // Compared as numbers, so a stored "24.50" equals 24.5. An unreadable newest value does
        // not hold back the new entry.
        auto lv = entryValue(newest.front());
        if (lv && *lv == *v) return std::nullopt;
    }

    Doc out = Doc::array();
    for (auto& e : entries) out.push_back(std::move(e));
    Doc entry = Doc::object();
    entry["id"] = newEntryId();
    entry["date"] = today;
    entry["value"] = _fmt(*v);
    if (!uid.empty()) entry["by"] = uid;
    if (instant) entry["ts"] = *instant;
    out.push_back(std::move(entry));
    return out;
}

std::string _fmt(double x) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 3);
    std::string s(buf, res.ptr);
    // Three decimals are written first and then shortened: 24.9504 gives "24.950" and then
    // "24.95"; 25 gives "25.000", then "25." and "25".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -0.0001 is shortened to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::vector<Doc> weightsNewestFirst(const Doc& weightLog) {
    std::vector<Doc> entries = mapEntries(weightLog);
    // Reverse first so that a stable sort keeps later-written entries ahead on equal dates.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), newerThan);
    return entries;
}

// Passes over entries that are unreadable or not positive until one fits, whereas weightDiff looks
// at the two newest entries only and gives up if either is unreadable.
std::optional<double> newestWeight(const Doc& weightLog) {
    for (const Doc& e : weightsNewestFirst(weightLog))
        if (auto v = entryValue(e); v && *v > 0) return v;
    return std::nullopt;
}

std::optional<double> weightDiff(const Doc& weightLog) {
    auto e = weightsNewestFirst(weightLog);
    if (e.size() < 2) return std::nullopt;
    auto a = entryValue(e[0]);
    auto b = entryValue(e[1]);
    if (!a || !b) return std::nullopt;
    return *a - *b;
}

double weightRound3(double kg) { return std::round(kg * 1000.0) / 1000.0; }

Doc weightLogWithout(const Doc& weightLog, const std::string& id) {
    std::vector<Doc> entries = weightsNewestFirst(weightLog);
    std::erase_if(entries, [&](const Doc& e) { return asText(e.value("id", Doc())) == id; });
    std::reverse(entries.begin(), entries.end());
    // Newest-first reversed is ascending with equal dates in writing order; keep that.
    Doc out = Doc::array();
    for (auto& e : entries) out.push_back(std::move(e));
    return out;
}

}  // namespace zelvori::dogs
