#pragma once
// A dog's weight history: entries inside its document beside the current weight.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/doc.h"

namespace zelvori::dogs {

// The entry list after a save that sets `weight`, or nothing when the log is
// to stay as it is: the weight is no positive number, it equals the newest
// entry, or `today` lies after the dog's `death` day (no weight is dated after
// a death). `death` is the dog's "death" text; empty for a living dog. The new
// entry carries `instant` (epoch ms) as "ts" when given, so that two weighings
// of one day, on two machines, keep the order they were made in.
std::optional<Doc> weightLogIfChanged(const Doc& weightLog, const Doc& weight, const std::string& uid,
                                      const std::function<std::string()>& newEntryId, const std::string& today,
                                      const std::string& death = {}, std::optional<long long> instant = std::nullopt);

// The newest entry's weight (by day, then by instant; entries of a day
// without one count as earlier, and of equal ones the later written), or none
// without a readable entry. The dog's `weight` follows it whenever weights of
// two machines meet.
std::optional<double> newestWeight(const Doc& weightLog);

// The `value` text of a new entry: at most three decimals, no trailing zeros.
std::string _fmt(double x);

// Map entries of the log, newest first: by date, then by instant ("ts", none
// before any); on equal ones the later written first.
std::vector<Doc> weightsNewestFirst(const Doc& weightLog);

// Newest minus second-newest weight in kilograms; none with fewer than two
// entries or a value that is no number.
std::optional<double> weightDiff(const Doc& weightLog);

// A weight typed on the card, rounded to 3 decimals (half away from zero).
double weightRound3(double kg);

// The log without the entry `id`, sorted by date ascending (the stored form after a deletion).
Doc weightLogWithout(const Doc& weightLog, const std::string& id);

}  // namespace zelvori::dogs
