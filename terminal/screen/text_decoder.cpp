#include "terminal/screen/text_decoder.h"

#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/kernel.h"

namespace {

// A UTF-7 base64 run is held for as long as it lasts; past this many bytes the run is converted
// as it stands, so a host cannot make the decoder buffer without end.
constexpr int32_t kMaxHeldBytes = 1024;

bool IsContinuation(uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

// RFC 2152: the base64 set of UTF-7; '+' belongs to it only inside a run.
bool IsBase64Letter(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '/';
}

// Length of the UTF-8 character a valid lead byte starts (RFC 3629 §4); 0 for any byte that
// cannot start a character longer than one byte, which is never worth holding back.
int32_t Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

int32_t Utf8Tail(const IDvTextDecoder&, const uint8_t* bytes, int32_t n, int32_t* needed) {
    // At most three continuation bytes follow a lead byte.
    for (int32_t start = n - 1; start >= 0 && start >= n - 4; --start) {
        if (IsContinuation(bytes[start])) continue;
        int32_t length = Utf8Length(bytes[start]);
        if (length > n - start) {
            *needed = length;
            return n - start;
        }
        return 0;
    }
    return 0;
}

int32_t Utf8Continue(const IDvTextDecoder&, const uint8_t* bytes, int32_t n, int32_t* missing) {
    int32_t taken = 0;
    // Only continuation bytes complete the character: a new lead byte starts the next one.
    while (*missing > 0 && taken < n && IsContinuation(bytes[taken])) {
        ++taken;
        --*missing;
    }
    if (taken < n) *missing = 0;
    return taken;
}

int32_t Utf7Tail(const IDvTextDecoder&, const uint8_t* bytes, int32_t n, int32_t* needed) {
    for (int32_t start = n - 1; start >= 0; --start) {
        if (IsBase64Letter(bytes[start])) continue;
        if (bytes[start] != '+') return 0;
        *needed = n - start + 1;
        return n - start;
    }
    return 0;
}

int32_t Utf7Continue(const IDvTextDecoder&, const uint8_t* bytes, int32_t n, int32_t* missing) {
    for (int32_t taken = 0; taken < n; ++taken) {
        if (IsBase64Letter(bytes[taken]) || bytes[taken] == '+') continue;
        *missing = 0;
        return bytes[taken] == '-' ? taken + 1 : taken;  // '-' ends the run and belongs to it
    }
    return n;
}

// Walks the chunk from its start, a lead byte taking the next byte with it, because a byte with
// the high bit set can also be a whole character (half-width katakana in 932) or a trail byte.
int32_t DoubleByteTail(const IDvTextDecoder& decoder, const uint8_t* bytes, int32_t n, int32_t* needed) {
    int32_t i = 0;
    while (i < n) {
        if (!decoder.IsLeadByte(bytes[i])) {
            ++i;
        } else if (n - i >= 2) {
            i += 2;
        } else {
            *needed = 2;
            return 1;
        }
    }
    return 0;
}

int32_t DoubleByteContinue(const IDvTextDecoder&, const uint8_t*, int32_t n, int32_t* missing) {
    int32_t taken = n < *missing ? n : *missing;
    *missing -= taken;
    return taken;
}

int32_t RoundUp(int32_t value, int32_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace

IDvTextDecoder::IDvTextDecoder() {
    Reserve(kInitialCapacity);
}

IDvTextDecoder::~IDvTextDecoder() {
    std::free(wide);
    std::free(tail);
}

void IDvTextDecoder::SelectRules(int32_t page) {
    codePage = page;
    tailLength = 0;
    missing = 0;
    std::memset(leadBytes, 0, sizeof leadBytes);
    continueRule = nullptr;
    tailRule = nullptr;
    CPINFO info;
    if (page == int32_t(CP_UTF7)) {
        continueRule = Utf7Continue;
        tailRule = Utf7Tail;
    } else if (page == int32_t(CP_UTF8)) {
        continueRule = Utf8Continue;
        tailRule = Utf8Tail;
    } else if (GetCPInfo(UINT(page), &info) && info.LeadByte[0] != 0) {
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
            for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                leadBytes[b >> 5] |= 1u << (b & 31);
        continueRule = DoubleByteContinue;
        tailRule = DoubleByteTail;
    }
    if (!tailRule) {
        std::free(tail);
        tail = nullptr;
        tailCapacity = 0;
    }
}

int32_t IDvTextDecoder::Decode(const WCHAR** out, const char* chunk, int32_t n) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chunk);
    if (!bytes || n < 0) n = 0;
    if (missing > 0 && continueRule) {
        int32_t taken = continueRule(*this, bytes, n, &missing);
        if (!AppendTail(bytes, taken)) missing = 0;
        bytes += taken;
        n -= taken;
        if (missing > 0 && tailLength >= kMaxHeldBytes) missing = 0;
        if (missing == 0) {
            Convert(tail, tailLength);
            tailLength = 0;
        } else if (n == 0) {
            *out = wide;
            return 0;  // still waiting for the rest
        } else {
            tailLength = 0;  // abandoned
            missing = 0;
        }
    }
    if (n > 0 && tailRule) {
        int32_t needed = 0;
        int32_t held = tailRule(*this, bytes, n, &needed);
        if (held > 0 && held < needed && AppendTail(bytes + n - held, held)) {
            missing = needed - held;
            n -= held;
        }
    }
    if (n > 0) Convert(reinterpret_cast<const char*>(bytes), n);
    *out = wide;
    int32_t count = wideLength;
    wideLength = 0;
    return count;
}

void IDvTextDecoder::DropPending() {
    wideLength = 0;
    tailLength = 0;
    missing = 0;
}

bool IDvTextDecoder::Reserve(int32_t n) {
    if (n <= wideCapacity) return true;
    if (n > INT32_MAX - 7) return false;
    int32_t capacity = RoundUp(n, 8);
    void* grown = std::realloc(wide, size_t(capacity) * sizeof(WCHAR));
    if (!grown) return false;
    wide = static_cast<WCHAR*>(grown);
    wideCapacity = capacity;
    return true;
}

void IDvTextDecoder::Reinitialize() {
    DropPending();
    if (wideCapacity > kInitialCapacity) {
        std::free(wide);
        wide = nullptr;
        wideCapacity = 0;
        Reserve(kInitialCapacity);
    }
}

void IDvTextDecoder::Convert(const char* bytes, int32_t n) {
    if (n <= 0) return;
    UINT page = UINT(codePage);
    int32_t room = wideCapacity - wideLength;
    int converted = room > 0 ? MultiByteToWideChar(page, 0, bytes, n, wide + wideLength, room) : 0;
    if (converted <= 0) {
        if (room > 0 && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return;  // a failed conversion appends nothing
        int needed = MultiByteToWideChar(page, 0, bytes, n, nullptr, 0);
        if (needed <= 0 || needed > INT32_MAX - wideLength || !Reserve(wideLength + needed)) return;
        converted = MultiByteToWideChar(page, 0, bytes, n, wide + wideLength, needed);
        if (converted <= 0) return;
    }
    wideLength += converted;
}

bool IDvTextDecoder::AppendTail(const uint8_t* bytes, int32_t n) {
    if (n <= 0) return true;
    if (n > INT32_MAX - 3 - tailLength) return false;
    if (tailLength + n > tailCapacity) {
        int32_t capacity = RoundUp(tailLength + n, 4);
        void* grown = std::realloc(tail, size_t(capacity));
        if (!grown) return false;
        tail = static_cast<char*>(grown);
        tailCapacity = capacity;
    }
    std::memcpy(tail + tailLength, bytes, size_t(n));
    tailLength += n;
    return true;
}
