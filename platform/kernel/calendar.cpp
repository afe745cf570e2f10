/*
 * Turns dates into day numbers and 100-ns times back into calendar fields. 1601 opens a 400-year
 * Gregorian cycle, so a leap year is the last year of its four-year block and plain divisions find
 * it. DaysFrom1601 counts forward and DayOfWeek builds on it, while SystemTimeFrom100ns takes the
 * same units off again, largest first. Neither DaysFrom1601 nor DayOfWeek checks its date, so
 * outside input has to pass IsValidSystemTime first.
 */
#include "platform/kernel/calendar.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint64_t kDaysPer400Years = 146097;
constexpr uint64_t kDaysPer100Years = 36524;  // a century whose last year is not a leap year
constexpr uint64_t kDaysPer4Years = 1461;
constexpr uint64_t kDaysPerYear = 365;
constexpr unsigned kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool IsValidSystemTime(const SYSTEMTIME& time) {
    return time.wYear >= kFirstYear && time.wYear <= kLastYear && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

uint64_t DaysFrom1601(unsigned year, unsigned month, unsigned day) {
    // 1600 starts a 400-year cycle, so the leap years before `year` follow from its offset alone.
    uint64_t years = year - kFirstYear;
    // For 2001 `years` is 400: 146000 + 100 - 4 + 1 = 146097, exactly one cycle.
    uint64_t days = years * kDaysPerYear + years / 4 - years / 100 + years / 400;
    days += kDaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0);
    return days + day - 1;
}

WORD DayOfWeek(unsigned year, unsigned month, unsigned day) {
    return WORD((DaysFrom1601(year, month, day) + 1) % 7);  // 1601-01-01 was a Monday
}

SYSTEMTIME SystemTimeFrom100ns(uint64_t time) {
    uint64_t days = time / k100nsPerDay;
    uint64_t ms = (time % k100nsPerDay) / k100nsPerMs;
    SYSTEMTIME result{};
    result.wDayOfWeek = WORD((days + 1) % 7);
    // 2000-12-31 is day 146096 and shows why the quotients are capped at 3: 146096 / 36524 is 4,
    // capped to leave 36524; 24 blocks leave 1460; 1460 / 365 is 4, capped to leave 365, the 366th
    // day of 2000. Uncapped, it would come out as 2001-01-01.
    uint64_t cycles = days / kDaysPer400Years;
    uint64_t rest = days % kDaysPer400Years;
    // The last century of a cycle and the last year of a four-year block take the extra day.
    uint64_t centuries = std::min<uint64_t>(rest / kDaysPer100Years, 3);
    rest -= centuries * kDaysPer100Years;
    uint64_t blocks = rest / kDaysPer4Years;
    rest %= kDaysPer4Years;
    uint64_t years = std::min<uint64_t>(rest / kDaysPerYear, 3);
    rest -= years * kDaysPerYear;
    unsigned year = unsigned(kFirstYear + cycles * 400 + centuries * 100 + blocks * 4 + years);
    // `rest` is now the zero-based day of the year: 59 ends as March 1 in a common year and
    // February 29 in a leap year.
    unsigned month = 1;
    while (rest >= DaysInMonth(year, month)) rest -= DaysInMonth(year, month++);
    result.wYear = WORD(year);
    result.wMonth = WORD(month);
    result.wDay = WORD(rest + 1);
    result.wHour = WORD(ms / 3600000);
    result.wMinute = WORD(ms / 60000 % 60);
    result.wSecond = WORD(ms / 1000 % 60);
    result.wMilliseconds = WORD(ms % 1000);
    return result;
}

}  // namespace platform
