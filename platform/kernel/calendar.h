// Gregorian calendar arithmetic on the FILETIME scale (days counted from 1601-01-01, a Monday).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

constexpr uint64_t k100nsPerMs = 10000;
constexpr uint64_t k100nsPerDay = 864000000000ULL;
constexpr WORD kFirstYear = 1601;
// The last year a SYSTEMTIME may give to SystemTimeToFileTime (file times stay below 2^63).
constexpr WORD kLastYear = 30827;

bool IsLeapYear(unsigned year);
unsigned DaysInMonth(unsigned year, unsigned month);
// True for a date of kFirstYear..kLastYear and a time of day within range.
bool IsValidSystemTime(const SYSTEMTIME& time);
// Days from 1601-01-01 to the date (which must be valid).
uint64_t DaysFrom1601(unsigned year, unsigned month, unsigned day);
// Sunday is 0.
WORD DayOfWeek(unsigned year, unsigned month, unsigned day);
// The calendar fields, day of week included, of a time in 100-ns units since 1601.
SYSTEMTIME SystemTimeFrom100ns(uint64_t time);

}  // namespace platform
