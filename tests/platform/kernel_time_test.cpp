/*
 * Checks the conversions between FILETIME and SYSTEMTIME, the comparison of file times, and the
 * calls that read the clock. Value and File join and split the two 32-bit halves, so the tests can
 * do plain 64-bit arithmetic in units of 100 ns. Fixed pairs pin down known dates, and a walk over
 * 400 years checks each day against the one before it. The clock tests run on a manual clock, and
 * the local-time test also sets a zone, so their results don't depend on the host.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "tests/platform/kernel_test_support.h"

namespace {

// 3600 seconds of 10,000,000 units each.
constexpr uint64_t k100nsPerHour = 36000000000ULL;

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Value(const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
// The first cast keeps the low 32 bits, which makes this the inverse of Value.
FILETIME File(uint64_t value) {
    return FILETIME{DWORD(value), DWORD(value >> 32)};
}

struct KnownTime {
    uint64_t fileTime;
    SYSTEMTIME system;  // year, month, day of week, day, hour, minute, second, ms
};

// The values count from 1601-01-01, a Monday. For 1970, 116444736000000000 / 864000000000 is
// 134774 days, which leaves 3 after whole weeks, and Monday plus 3 is Thursday (4). The times are
// whole milliseconds, 10,000 units each, so the way back loses nothing.
const KnownTime kKnownTimes[] = {
    {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
    {47872512000000000ULL, {1752, 9, 4, 14, 0, 0, 0, 0}},
    {94405824000000000ULL, {1900, 3, 4, 1, 0, 0, 0, 0}},  // 1900 is not a leap year
    {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {125963012967890000ULL, {2000, 2, 2, 29, 12, 34, 56, 789}},  // 2000 is
    {133801631999990000ULL, {2024, 12, 2, 31, 23, 59, 59, 999}},
    {2650467743999990000ULL, {9999, 12, 5, 31, 23, 59, 59, 999}},
};

// Comparing field by field makes a failure name the field that differs.
void ExpectSame(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    EXPECT_EQ(a.wYear, b.wYear);
    EXPECT_EQ(a.wMonth, b.wMonth);
    EXPECT_EQ(a.wDayOfWeek, b.wDayOfWeek);
    EXPECT_EQ(a.wDay, b.wDay);
    EXPECT_EQ(a.wHour, b.wHour);
    EXPECT_EQ(a.wMinute, b.wMinute);
    EXPECT_EQ(a.wSecond, b.wSecond);
    EXPECT_EQ(a.wMilliseconds, b.wMilliseconds);
}

TEST(KernelTime, KnownFileTimesConvertBothWays) {
    for (const KnownTime& known : kKnownTimes) {
        SCOPED_TRACE(known.system.wYear);
        SYSTEMTIME system{};
        FILETIME file = File(known.fileTime);
        ASSERT_TRUE(FileTimeToSystemTime(&file, &system));
        ExpectSame(system, known.system);
        SYSTEMTIME input = known.system;
        // No row of the table falls on a Saturday, so this value is wrong for each of them and the
        // result must still match.
        input.wDayOfWeek = 6;  // ignored
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&input, &back));
        EXPECT_EQ(Value(back), known.fileTime);
    }
}

TEST(KernelTime, EveryDayOfAFourHundredYearCycleFollowsTheDayBefore) {
    constexpr uint64_t k100nsPerDay = 864000000000ULL;
    // 400 years of 365 days plus 97 leap days. The total is also a whole number of weeks, so the
    // cycle starts and ends on a Monday.
    constexpr uint64_t kDaysPerCycle = 146097;
    FILETIME file = File(0);
    SYSTEMTIME previous{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &previous));
    for (uint64_t day = 1; day <= kDaysPerCycle; ++day) {
        file = File(day * k100nsPerDay);
        SYSTEMTIME current{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &current));
        // The remainder takes Saturday (6) back to Sunday (0). ASSERT stops at the first bad day,
        // where EXPECT could report thousands.
        ASSERT_EQ(current.wDayOfWeek, (previous.wDayOfWeek + 1) % 7) << day;
        bool sameMonth = current.wYear == previous.wYear && current.wMonth == previous.wMonth &&
                         current.wDay == previous.wDay + 1;
        // A new month starts at day 1, either in the same year or as January right after 31
        // December.
        bool nextMonth = current.wDay == 1 &&
                         ((current.wYear == previous.wYear && current.wMonth == previous.wMonth + 1) ||
                          (current.wYear == previous.wYear + 1 && current.wMonth == 1 &&
                           previous.wMonth == 12 && previous.wDay == 31));
        ASSERT_TRUE(sameMonth || nextMonth) << day;
        // On the first of March the previous day is the last of February, so its number shows the
        // month's length: 28 in 1900, 29 in 2000.
        if (nextMonth && previous.wMonth == 2) {
            bool leap = (previous.wYear % 4 == 0 && previous.wYear % 100 != 0) || previous.wYear % 400 == 0;
            ASSERT_EQ(previous.wDay, leap ? 29 : 28) << previous.wYear;
        }
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&current, &back));
        ASSERT_EQ(Value(back), day * k100nsPerDay);
        previous = current;
    }
    // 146097 days after 1601-01-01 is the same date 400 years later.
    EXPECT_EQ(previous.wYear, 2001);
    EXPECT_EQ(previous.wMonth, 1);
    EXPECT_EQ(previous.wDay, 1);
}

TEST(KernelTime, InvalidTimesAreRefused) {
    // Most rows put one field just outside its range. The last is a real date, but it lies one day
    // before the first one a FILETIME can hold.
    const SYSTEMTIME invalid[] = {
        {1900, 2, 0, 29, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0},   {2000, 2, 0, 30, 0, 0, 0, 0},
        {2000, 4, 0, 31, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},   {2000, 0, 0, 1, 0, 0, 0, 0},
        {2000, 1, 0, 0, 0, 0, 0, 0},  {2000, 1, 0, 1, 24, 0, 0, 0},   {2000, 1, 0, 1, 0, 60, 0, 0},
        {2000, 1, 0, 1, 0, 0, 60, 0}, {2000, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& time : invalid) {
        SCOPED_TRACE(testing::Message() << time.wYear << "-" << time.wMonth << "-" << time.wDay);
        FILETIME file{};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&time, &file));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // A real leap day must pass, which shows that the refusals above don't reject 29 February as
    // such.
    SYSTEMTIME leapDay{2024, 2, 0, 29, 0, 0, 0, 0};
    FILETIME file{};
    EXPECT_TRUE(SystemTimeToFileTime(&leapDay, &file));
    // The smallest value with the top bit set, which would be negative as a signed number.
    FILETIME tooLarge = File(0x8000000000000000ULL);
    SYSTEMTIME system{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &system));
}

TEST(KernelTime, CompareFileTimeOrdersByTheWholeValue) {
    // The values are 0x1FFFFFFFF and 0x200000000. The smaller one has the larger low half, so
    // comparing low halves first would give the wrong order.
    FILETIME low{0xFFFFFFFF, 1};
    FILETIME high{0, 2};
    EXPECT_EQ(CompareFileTime(&low, &high), -1);
    EXPECT_EQ(CompareFileTime(&high, &low), 1);
    EXPECT_EQ(CompareFileTime(&low, &low), 0);
}

class KernelClockTime : public kernel_test::ManualClockTest {};

TEST_F(KernelClockTime, TickCountAndSystemTimeFollowTheManualClock) {
    EXPECT_EQ(GetTickCount(), kStartTick);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(Value(now), kStartTime);
    platform::AdvanceManualClock(1500);
    EXPECT_EQ(GetTickCount(), kStartTick + 1500);
    SYSTEMTIME system{};
    GetSystemTime(&system);
    // Taking off the 1.5 seconds just advanced puts the fixture's start at 05:06:07.008. The first
    // 3 is March, the second is Wednesday.
    ExpectSame(system, SYSTEMTIME{2026, 3, 3, 4, 5, 6, 8, 508});
    // The tick count wraps at 2^32 like the platform's.
    platform::UseManualClock(0xFFFFFFF0ULL, kStartTime);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, and the low 32 bits are 0x10.
    platform::AdvanceManualClock(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
}

TEST_F(KernelClockTime, LocalConversionsUseTheHostZonesPresentBias) {
    // Five hours behind UTC, and four from the second Sunday in March to the first Sunday in
    // November.
    kernel_test::ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    constexpr uint64_t kWinterNow = 134129088000000000ULL;  // 2026-01-15 00:00 UTC
    constexpr uint64_t kSummerNow = 134285472000000000ULL;  // 2026-07-15 00:00 UTC
    struct Case {
        uint64_t now;
        int64_t biasHours;
    };
    for (Case c : {Case{kWinterNow, -5}, Case{kSummerNow, -4}}) {
        SCOPED_TRACE(c.biasHours);
        platform::UseManualClock(0, c.now);
        // The present bias applies to every time converted, whatever its own date.
        for (uint64_t value : {kWinterNow, kSummerNow}) {
            FILETIME utc = File(value);
            FILETIME local{};
            ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
            // The difference is negative west of UTC, so the unsigned result is read as signed: -5
            // hours is -180000000000 units.
            EXPECT_EQ(int64_t(Value(local) - value), c.biasHours * int64_t(k100nsPerHour));
            FILETIME back{};
            ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
            EXPECT_EQ(Value(back), value);
        }
        SYSTEMTIME local{};
        GetLocalTime(&local);
        // Midnight UTC on the 15th is still the 14th locally: 19:00 with the winter bias and 20:00
        // with the summer one.
        EXPECT_EQ(local.wDay, 14);
        EXPECT_EQ(local.wHour, 24 + c.biasHours);
    }
    // Taking four hours from file time 0 would go below zero, which the unsigned value cannot
    // hold.
    FILETIME first = File(0);
    FILETIME out{};
    EXPECT_FALSE(FileTimeToLocalFileTime(&first, &out));  // before 1601
}

}  // namespace
