// Line-by-line readers for 8-bit, UTF-8 and UTF-16 text files. Files are read in fixed blocks;
// only a line that crosses a block boundary is collected in a buffer.
#include "common/file_utils.h"
#include "platform/files.h"

namespace {

constexpr DWORD kByteBlockSize = 1024;
constexpr DWORD kUtf16BlockSize = 1020;
// A line longer than this is not text we wrote or the user typed; the rest of it is dropped
// up to the line end, so that a file without line ends cannot exhaust memory.
constexpr int32_t kMaxLineUnits = 1024 * 1024;

// Appends up to the line limit, growing geometrically (the strings themselves grow exactly).
template <typename Text, typename Unit>
void AppendToLine(Text& line, const Unit* units, int32_t n) {
    // At the limit n drops to 0 or below and the units are discarded, while the caller goes on
    // looking for the line end.
    if (n > kMaxLineUnits - line.length) n = kMaxLineUnits - line.length;
    if (n <= 0) return;
    // Doubling keeps a line that spans many blocks from being copied again for each one. With 600
    // units held in a capacity of 600, adding 1024 grows to 1624, as 1200 is too small; the next
    // 1024 grow it to 3248.
    if (line.capacity < line.length + n) {
        const int32_t doubled = line.capacity * 2;
        line.Grow(doubled > line.length + n ? (doubled < kMaxLineUnits ? doubled : kMaxLineUnits)
                                            : line.length + n);
    }
    line.Append(units, n);
}

// Closes the handle on every return path of the readers. Copying is ruled out because two owners
// would close the same handle twice.
struct OpenedFile {
    HANDLE handle;
    explicit OpenedFile(LPCWSTR path)
        : handle(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~OpenedFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
};

// A negative char converts to a very large unsigned value, so bytes from 0x80 up cannot match.
bool IsLineEnd(unsigned c) {
    return c == '\r' || c == '\n';
}

}  // namespace

// Hands out undecoded lines, with their length, as the text may lie inside the block without a NUL
// after it. Returns 0 when the file cannot be opened or read, and 1 otherwise, also when the
// callback stops the reading. The callback's third argument is 1 only for a last line without a
// line end, the reverse of the wide readers' flag.
int ForEachFileLine(LPCWSTR path, ByteLineCallback callback, void* context) {
    OpenedFile file(path);
    if (file.handle == INVALID_HANDLE_VALUE) return 0;
    char block[kByteBlockSize];
    IDvByteString carried;
    // False at the start, so the first line keeps its leading blanks and is reported even when
    // empty.
    bool afterLineEnd = false;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, block, sizeof block, &got, nullptr)) return 0;
        if (got == 0) break;
        DWORD i = 0;
        while (i < got) {
            if (afterLineEnd) {
                // The rest of a CR LF pair, empty lines and the next line's leading blanks.
                while (i < got && static_cast<unsigned char>(block[i]) <= 32) ++i;
                // The flag stays set, so the skipping goes on in the next block.
                if (i == got) break;
                afterLineEnd = false;
            }
            DWORD end = i;
            while (end < got && !IsLineEnd(block[end])) ++end;
            // No line end in this block: at least one byte is left over and waits in the buffer
            // for the rest of its line.
            if (end == got) {
                AppendToLine(carried, block + i, int32_t(end - i));
                break;
            }
            int keepGoing;
            if (carried.length > 0) {
                AppendToLine(carried, block + i, int32_t(end - i));
                keepGoing = callback(carried.Text(), carried.length, 0, context);
                carried.SetLength(0);
            } else {
                keepGoing = callback(block + i, int(end - i), 0, context);
            }
            if (!keepGoing) return 1;
            afterLineEnd = true;
            i = end + 1;
        }
    }
    if (carried.length > 0) callback(carried.Text(), carried.length, 1, context);
    return 1;
}

// Reads from the handle's current position, so any byte order mark must already be consumed. CR,
// LF and CR LF each end one line, and empty lines are reported. Returns 0 when a read fails or the
// callback stops, so the two look alike to the caller.
int ReadUtf16Lines(HANDLE file, BOOL bigEndian, WideLineCallback callback, void* context) {
    // The extra byte makes room for a carried one: 1 + 1020 bytes give at most 510 units, which is
    // exactly the size of the unit array.
    BYTE block[kUtf16BlockSize + 1];
    WCHAR units[(kUtf16BlockSize + 1) / 2];
    DWORD carriedByte = 0;  // an odd byte left from the previous block (0 or 1)
    IDvWideString line;
    bool afterCr = false;
    for (;;) {
        DWORD got = 0;
        // Lands behind the carried byte, so that the two halves of a split unit lie side by side.
        if (!ReadFile(file, block + carriedByte, kUtf16BlockSize, &got, nullptr)) return 0;
        if (got == 0) break;
        const DWORD total = carriedByte + got;
        const DWORD n = total / 2;
        for (DWORD u = 0; u < n; ++u) {
            const BYTE* p = block + 2 * u;
            units[u] = bigEndian ? WCHAR((p[0] << 8) | p[1]) : WCHAR(p[0] | (p[1] << 8));
        }
        carriedByte = total & 1;
        // After a first read of 1019 bytes, 509 units are decoded and byte 1018 moves to the front
        // for the next read.
        if (carriedByte) block[0] = block[total - 1];
        // A read that completes no unit must leave afterCr as it is, since the LF may still
        // follow.
        if (n == 0) continue;
        DWORD i = 0;
        if (afterCr && units[0] == u'\n') i = 1;  // the LF of a CR LF pair split across blocks
        afterCr = false;
        while (i < n) {
            DWORD end = i;
            while (end < n && !IsLineEnd(units[end])) ++end;
            AppendToLine(line, units + i, int32_t(end - i));
            // The unfinished line stays in the buffer and the next block continues it.
            if (end == n) break;
            if (!callback(line.Text(), line.length, 1, context)) return 0;
            line.SetLength(0);
            i = end + 1;
            if (units[end] == u'\r') {
                if (i < n && units[i] == u'\n') {
                    ++i;
                } else if (i == n) {
                    afterCr = true;
                }
            }
        }
    }
    // A file that ends with a line end gets no extra empty line. The flag 0 marks the missing line
    // end.
    if (line.length > 0 && !callback(line.Text(), line.length, 0, context)) return 0;
    return 1;
}

// Lines are split as bytes and converted only when whole, so a character cut by a block boundary
// is still decoded correctly. This needs a code page in which the CR and LF bytes never occur
// inside a longer character, as holds for UTF-8.
int ReadMultiByteLines(HANDLE file, UINT codePage, WideLineCallback callback, void* context) {
    char block[kByteBlockSize];
    IDvByteString carried;
    IDvWideString line;
    bool afterCr = false;
    bool pending = false;  // bytes of an unfinished line are in `carried`
    auto deliver = [&](const char* bytes, int32_t n, int lineEnded) {
        // Emptied first because the conversion appends. An empty line converts nothing and is
        // delivered as empty text.
        line.Assign(nullptr, 0);
        line.AppendMultiByte(bytes, n, codePage);
        return callback(line.Text(), line.length, lineEnded, context);
    };
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) return 0;
        if (got == 0) break;
        DWORD i = 0;
        if (afterCr && block[0] == '\n') i = 1;  // the LF of a CR LF pair split across blocks
        afterCr = false;
        while (i < got) {
            DWORD end = i;
            while (end < got && !IsLineEnd(block[end])) ++end;
            if (end == got) {
                AppendToLine(carried, block + i, int32_t(end - i));
                pending = true;
                break;
            }
            int keepGoing;
            if (pending) {
                AppendToLine(carried, block + i, int32_t(end - i));
                keepGoing = deliver(carried.Text(), carried.length, 1);
                carried.SetLength(0);
                pending = false;
            } else {
                // A line that lies within one block is converted straight from it, without passing
                // through the byte buffer.
                keepGoing = deliver(block + i, int32_t(end - i), 1);
            }
            if (!keepGoing) return 0;
            i = end + 1;
            if (block[end] == '\r') {
                if (i < got && block[i] == '\n') {
                    ++i;
                } else if (i == got) {
                    afterCr = true;
                }
            }
        }
    }
    // Delivers a last line that has no line end; a stop by the callback counts as 0 here too.
    if (pending && carried.length > 0 && !deliver(carried.Text(), carried.length, 0)) return 0;
    return 1;
}

// Picks the reader by the first two bytes: FF FE means little-endian UTF-16, FE FF big-endian, and
// anything else is read as UTF-8 (code page 65001). An empty file succeeds without a callback.
int LoadTextFile(LPCWSTR path, WideLineCallback callback, void* context) {
    OpenedFile file(path);
    if (file.handle == INVALID_HANDLE_VALUE) return 0;
    BYTE mark[2];
    DWORD got = 0;
    if (!ReadFile(file.handle, mark, sizeof mark, &got, nullptr)) return 0;
    if (got == 0) return 1;
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
        return ReadUtf16Lines(file.handle, FALSE, callback, context);
    if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF)
        return ReadUtf16Lines(file.handle, TRUE, callback, context);
    // Without a mark the bytes just read belong to the text, so reading starts over. After a mark
    // the position is already right.
    if (SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return 0;
    return ReadMultiByteLines(file.handle, 65001, callback, context);
}

// Compares at even offsets only, so the second byte of one unit and the first of the next cannot
// pass for a match. An odd last byte is ignored.
const BYTE* FindUtf16Unit(const BYTE* bytes, int count, WCHAR unit, BOOL bigEndian) {
    if (!bytes) return nullptr;
    const BYTE first = bigEndian ? BYTE(unit >> 8) : BYTE(unit);
    const BYTE second = bigEndian ? BYTE(unit) : BYTE(unit >> 8);
    for (int i = 0; count - i >= 2; i += 2) {
        if (bytes[i] == first && bytes[i + 1] == second) return bytes + i;
    }
    return nullptr;
}
