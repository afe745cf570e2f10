// File sizes and their display text.
#include <iterator>

#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The list starts at KB because FormatByteSize has divided once before it uses index 0.
constexpr LPCWSTR kLargerUnits[] = {u"KB", u"MB", u"GB", u"TB"};
constexpr double kUnitStep = 1024.0;
// With the whole-number option, values from here on are shown without decimals.
constexpr double kWholeNumberThreshold = 999.0;

uint64_t SizeOfOpenFile(HANDLE file) {
    DWORD high = 0;
    // INVALID_FILE_SIZE can also be the genuine low half of a large size. Only the last error
    // tells the two apart, so a stale one must be cleared first.
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    return (uint64_t(high) << 32) | low;
}

}  // namespace

// A handle passed in stays open and remains the caller's; only the one opened here is closed.
uint64_t QueryFileSize(LPCWSTR path, HANDLE file) {
    if (file != INVALID_HANDLE_VALUE) return SizeOfOpenFile(file);
    HANDLE opened = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return 0;
    const uint64_t size = SizeOfOpenFile(opened);
    CloseHandle(opened);
    return size;
}

// 1536 gives "1.50 KB" and 2048 gives "2 KB"; 1023232 is 999.25 KB, shown as "999 KB" with
// wholeNumbers.
void FormatByteSize(LPWSTR out, uint64_t size, BOOL wholeNumbers) {
    if (size < 1024) {
        _snwprintf(out, kByteSizeTextLength, u"%d Bytes", int(size));
        return;
    }
    double value = double(size) / kUnitStep;
    size_t unit = 0;
    // Division stops at the last unit, so larger values simply grow in TB.
    while (value >= kUnitStep && unit + 1 < std::size(kLargerUnits)) {
        value /= kUnitStep;
        ++unit;
    }
    const bool whole = value == double(uint64_t(value));
    const LPCWSTR format =
        whole || (wholeNumbers && value >= kWholeNumberThreshold) ? u"%.0f %s" : u"%.2f %s";
    const int n = _snwprintf(out, kByteSizeTextLength, format, value, kLargerUnits[unit]);
    // _snwprintf writes no terminator when the text fills the buffer, so the last unit is set by
    // hand.
    if (n < 0 || n >= kByteSizeTextLength) out[kByteSizeTextLength - 1] = 0;
}
