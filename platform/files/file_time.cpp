/*
 * Converts between the two time scales by shifting the epoch and changing the unit; fractions
 * below 100 ns are dropped.
 */
#include "platform/files/file_time.h"

namespace platform::files {
namespace {
constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr int64_t kUnixEpochIn1601Seconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
}  // namespace

FILETIME FileTimeFromTimespec(const timespec& time) {
    int64_t seconds = int64_t(time.tv_sec) + kUnixEpochIn1601Seconds;
    // Times before 1601 become 0. The Unix epoch gives 116,444,736,000,000,000 units, split into
    // high 0x019DB1DE and low 0xD53E8000.
    uint64_t units = seconds < 0 ? 0 : uint64_t(seconds) * kUnitsPerSecond + uint64_t(time.tv_nsec) / 100;
    return FILETIME{DWORD(units), DWORD(units >> 32)};
}

timespec TimespecFromFileTime(const FILETIME& time) {
    uint64_t units = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    timespec result{};
    result.tv_sec = time_t(int64_t(units / kUnitsPerSecond) - kUnixEpochIn1601Seconds);
    result.tv_nsec = long(units % kUnitsPerSecond) * 100;
    return result;
}

}  // namespace platform::files
