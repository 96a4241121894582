#pragma once
// Document ids and day keys, shared by every subsystem.

#include <QDate>
#include <QDateTime>
#include <string>
#include <string_view>

namespace zelvori {

// prefix + microseconds since the epoch in base 36 + a secure random number
// below 2^32 in base 36: unique without coordination, roughly time-ordered.
std::string newId(std::string_view prefix);

// "YYYY-MM-DD" from the time's own calendar fields (local time gives the local day).
std::string isoDay(const QDateTime& time);
std::string isoDay(const QDate& date);

// The day of an ISO day key; invalid for anything that is not one.
QDate dayFromIso(std::string_view day);

// UTC instant as ISO-8601 with milliseconds and a trailing "Z".
std::string isoInstant(const QDateTime& time);

// Base 36 with digits 0-9 and a-z, no padding.
std::string toBase36(unsigned long long value);

}  // namespace zelvori
