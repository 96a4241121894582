#pragma once
// Numbers read and written the same way whatever the process locale: the
// toolkit takes LC_NUMERIC from the environment, so strtod and printf would
// read "1.5" as nothing and write "1,5" for a German user.

#include <optional>
#include <string>
#include <string_view>

namespace zelvori {

// A decimal number typed or stored as text: surrounding blanks are ignored,
// "," counts as the decimal point, a leading "+" is allowed, an exponent
// too. Anything else (words, "inf", "nan", hex, two separators) gives none.
std::optional<double> readNumber(std::string_view text);
// A whole number, optionally signed, surrounded by blanks at most.
std::optional<long long> readInteger(std::string_view text);
// Fixed-point with `decimals` places and "." as the decimal point.
std::string writeNumber(double value, int decimals);
// `value` rounded to `decimals` places through its decimal text, so 0.1 + 0.2 becomes 0.3.
double roundDecimals(double value, int decimals);

}  // namespace zelvori
