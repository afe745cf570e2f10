// The owned value types that carry all text and raw data: UTF-16 and 8-bit strings, a list of
// strings, a raw block and a big-endian message builder. Each instance owns its heap block
// alone (no sharing, no reference counting) and frees it in its destructor. Null text
// arguments mean the empty text; a negative count means "up to the terminating NUL" where an
// operation says so.
#pragma once

#include <concepts>
#include <cstdint>

#include "common/owned_units.h"
#include "platform/types.h"

// UTF-16 text of the user interface, settings and paths.
struct IDvWideString : IDvOwnedUnits<WCHAR> {
    IDvWideString() = default;
    explicit IDvWideString(LPCWSTR text);

    // Inserts n units (n < 0: up to the NUL) before the content. The position is not used
    // (callers pass 0). A non-empty string is reallocated to exactly length + n units.
    void Prepend(int32_t position, LPCWSTR text, int32_t n);
    // Appends the unit unless the text already ends with it. Returns the new length.
    int32_t EnsureTrailingChar(WCHAR unit);
    // Removes leading and trailing units <= 0x20 (blanks and control characters).
    void Trim();
    // Appends n bytes converted from the code page. Returns the units appended, or the
    // converter's result when that is <= 0 (the string is then unchanged).
    int AppendMultiByte(const char* bytes, int32_t n, UINT codePage);
    // Empties the string (buffer kept), then appends the NUL-terminated bytes converted.
    int AssignMultiByte(const char* bytes, UINT codePage);
    // Replaces the content by the program's string-table text `id`, growing the buffer in
    // steps of 128 units up to 4096 (texts of up to 4095 units are read whole); `compact`
    // then sizes the buffer to the text. Returns the text, or the static empty text when
    // nothing was loaded.
    LPCWSTR LoadResourceText(UINT id, bool compact);
};

// 8-bit text and raw bytes (a NUL always follows the content, but the content may hold NULs).
struct IDvByteString : IDvOwnedUnits<char> {
    void AppendRepeated(char value, int32_t n);
    // Replaces the content by n units (n < 0: up to the NUL) converted to the code page.
    // Returns the new length; 0 for an empty or null text or a failed conversion (the string
    // is then empty).
    int32_t AssignWide(LPCWSTR text, int32_t n, UINT codePage);
    // Appends n units (n must be given) converted. Returns the bytes appended, or the
    // converter's result when that is <= 0 (the string is then unchanged).
    int AppendWide(LPCWSTR text, int32_t n, UINT codePage);
};

// A new heap copy of n units of the text (n < 0: up to the NUL), terminated; null for a null
// text or when memory is short. The caller frees it with std::free.
LPWSTR DuplicateWideText(LPCWSTR text, int32_t n);

// Destroys a record of two string members: the second member's buffer first, then the first's.
template <typename First, typename Second>
requires(std::derived_from<First, IDvOwnedUnits<WCHAR>> || std::derived_from<First, IDvOwnedUnits<char>>) &&
    (std::derived_from<Second, IDvOwnedUnits<WCHAR>> ||
     std::derived_from<Second, IDvOwnedUnits<char>>)void FreeStringPair(First& first, Second& second) {
    second.Reset(nullptr);
    first.Reset(nullptr);
}

// A list of owned UTF-16 texts. Slots between count and capacity are null.
struct IDvStringArray {
    WCHAR** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    // Number of slots Add grows by.
    static constexpr int32_t kGrowthStep = 16;

    IDvStringArray() = default;
    IDvStringArray(const IDvStringArray&) = delete;
    IDvStringArray& operator=(const IDvStringArray&) = delete;
    ~IDvStringArray();

    // Resizes the slot array to exactly n (0: RemoveAll); entries from n upwards are freed.
    // Nothing changes for n < 0 or when the allocation fails.
    void SetCapacity(int32_t n);
    // Adds a copy of the text, growing to the next multiple of 16 slots when full (also for a
    // null text, which adds nothing). Returns the count after the call.
    int32_t Add(LPCWSTR text);
    void RemoveAll();
    // Replaces the entries by the non-empty pieces of the text between separators (callers
    // pass ','), blanks kept. Returns the count.
    int32_t SplitCommaList(LPCWSTR text, WCHAR separator);

  private:
    int32_t AddUnits(LPCWSTR text, int32_t n);
};

// qsort comparator for arrays whose elements begin with a text pointer (IDvStringArray::items
// among them): the platform's lstrcmpW order.
int CompareTextEntries(const void* a, const void* b);

// A raw owned block; the holder keeps the number of valid bytes.
struct IDvByteBuffer {
    BYTE* data = nullptr;
    int32_t capacity = 0;

    IDvByteBuffer() = default;
    IDvByteBuffer(const IDvByteBuffer&) = delete;
    IDvByteBuffer& operator=(const IDvByteBuffer&) = delete;
    ~IDvByteBuffer() { Free(); }

    // Grows to exactly size bytes when smaller, carrying over `keep` leading bytes (0: none;
    // 1 to capacity - 1: that many; anything else: the whole old block). Returns data, or null
    // when the allocation fails (the old block is kept).
    BYTE* Reserve(int32_t size, int32_t keep);
    void Free();
};

// A big-endian message builder; the message is (data, length). Growth is in steps of 64 bytes.
struct IDvPacketBuffer {
    BYTE* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

    static constexpr int32_t kGrowthStep = 64;

    IDvPacketBuffer() = default;
    IDvPacketBuffer(const IDvPacketBuffer&) = delete;
    IDvPacketBuffer& operator=(const IDvPacketBuffer&) = delete;
    ~IDvPacketBuffer();

    // Ensures room for size bytes (capacity rounded up to a multiple of 64); null when the
    // buffer cannot grow, with the written bytes untouched.
    BYTE* Reserve(int32_t size);
    // Each returns 1, or 0 with nothing written when the buffer cannot grow. PutBytes also
    // writes nothing for n < 0 or when length + n would leave the 32-bit range, since callers
    // pass lengths that come from a peer.
    int PutByte(uint32_t value);
    int PutUint32(uint32_t value);
    int PutBytes(const void* bytes, int32_t n);
    // Overwrites four written bytes at offset (most significant first); nothing unless
    // offset + 4 <= length.
    void PatchUint32(int32_t offset, uint32_t value);
};
