// Tick count, wall-clock time and file-time conversions, all read from the platform clock.
#include <time.h>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/kernel/calendar.h"

namespace platform {
namespace {

// Times are handled here as one unsigned 64-bit count of 100-ns units since 1601, and FILETIME is
// split or joined only at the edges. Clock readings and calendar fields both go through that
// count, so shifting and comparing are plain integer arithmetic. The local-time functions add or
// subtract the bias that is read anew on each call. Failures that are reported set the last error
// and return FALSE before the output is written.
constexpr uint64_t kUnixEpoch100ns = 116444736000000000ULL;
constexpr int64_t k100nsPerSecond = 10000000;
// FileTimeToSystemTime refuses times with the top bit set.
constexpr uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;

uint64_t FromFileTime(const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t time) {
    return FILETIME{DWORD(time), DWORD(time >> 32)};
}

// Local time minus UTC, in 100-ns units, as the host's time zone has it now. The platform's
// conversions apply the present bias (daylight saving included) to every time.
int64_t LocalBias100ns() {
    // The subtraction moves the count to the 1970 epoch that localtime_r expects; the division
    // then drops the fraction of a second.
    time_t now = time_t((ClockSystemTime100ns() - kUnixEpoch100ns) / uint64_t(k100nsPerSecond));
    struct tm local {};
    // With no zone data the bias is 0, so local time equals UTC.
    if (!localtime_r(&now, &local)) return 0;
    return int64_t(local.tm_gmtoff) * k100nsPerSecond;
}

BOOL ShiftFileTime(const FILETIME* in, FILETIME* out, int64_t shift) {
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t value = FromFileTime(*in);
    // Range is tested before adding, because the sum is unsigned and would wrap. A shift of -5
    // hours is -180000000000 units, so any smaller value is refused.
    if ((shift < 0 && value < uint64_t(-shift)) ||
        (shift > 0 && kLargestFileTime - value < uint64_t(shift))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = ToFileTime(value + uint64_t(shift));
    return TRUE;
}

}  // namespace
}  // namespace platform

DWORD GetTickCount() {
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return DWORD(platform::ClockTickMs());
}

void GetSystemTime(SYSTEMTIME* time) {
    *time = platform::SystemTimeFrom100ns(platform::ClockSystemTime100ns());
}

void GetLocalTime(SYSTEMTIME* time) {
    // The sum is signed so that a negative bias near 1601 shows as below zero and is clamped to
    // the epoch.
    int64_t local = int64_t(platform::ClockSystemTime100ns()) + platform::LocalBias100ns();
    *time = platform::SystemTimeFrom100ns(local < 0 ? 0 : uint64_t(local));
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    *time = platform::ToFileTime(platform::ClockSystemTime100ns());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    if (!systemTime || !fileTime || !platform::IsValidSystemTime(*systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& t = *systemTime;
    // 01:02:03.004 becomes 3723004 ms.
    uint64_t ms = ((uint64_t(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    uint64_t value = platform::DaysFrom1601(t.wYear, t.wMonth, t.wDay) * platform::k100nsPerDay +
                     ms * platform::k100nsPerMs;
    *fileTime = platform::ToFileTime(value);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    if (!fileTime || !systemTime || platform::FromFileTime(*fileTime) > platform::kLargestFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *systemTime = platform::SystemTimeFrom100ns(platform::FromFileTime(*fileTime));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    return platform::ShiftFileTime(fileTime, localFileTime, platform::LocalBias100ns());
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
    return platform::ShiftFileTime(localFileTime, fileTime, -platform::LocalBias100ns());
}

// Joining the halves first lets the high word decide and the low word break ties.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    uint64_t left = platform::FromFileTime(*a);
    uint64_t right = platform::FromFileTime(*b);
    return left < right ? -1 : left > right ? 1 : 0;
}
