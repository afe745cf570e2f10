// IDvWideString::LoadResourceText: string-table texts of the program.
#include "common/strings.h"
#include "platform/resources.h"

namespace {

constexpr int32_t kTextGrowth = 128;
// LoadStringW copies at most capacity - 1 units: the longest text read whole is 4095 units.
constexpr int32_t kMaxTextCapacity = 4096;

}  // namespace

LPCWSTR IDvWideString::LoadResourceText(UINT id, bool compact) {
    static const WCHAR kEmpty[] = u"";
    if ((!data || capacity < 1) && !Grow(kTextGrowth)) return kEmpty;
    length = 0;
    data[0] = 0;
    HINSTANCE module = platform::ProgramModule();
    // A size of 0 would ask LoadStringW for a pointer, so the capacity is always at least 1 here.
    int n = LoadStringW(module, id, data, capacity);
    while (n >= capacity - 1 && capacity < kMaxTextCapacity) {
        // Short of memory, the text read so far (cut at the old capacity) stays.
        if (!Grow(capacity + kTextGrowth)) break;
        n = LoadStringW(module, id, data, capacity);
    }
    SetLength(n > 0 ? n : 0);
    if (compact && capacity != length && length > 0) Grow(length);
    return length > 0 ? Text() : kEmpty;
}
