// The code pages the layer converts: their numbers, the iconv names that implement them and the
// information GetCPInfo reports.
#pragma once

#include <span>

#include "platform/types.h"

namespace platform {

enum class CodePageKind : BYTE {
    kSingleByte,  // one byte per character, ASCII in 0x00-0x7F ('?' is 0x3F)
    kEbcdic,      // one byte per character, EBCDIC layout ('?' is 0x6F)
    kDoubleByte,  // lead bytes announce a second byte
    kMultiByte,   // variable length without lead-byte ranges (UTF-8, UTF-7, ISO 2022, GB 18030)
};

struct ByteRange {
    BYTE first;
    BYTE last;
};

struct CodePageInfo {
    UINT number;
    const char* iconvName;
    CodePageKind kind;
    BYTE maxCharSize;
    std::span<const ByteRange> leadBytes;  // empty unless kDoubleByte

    bool IsLeadByte(BYTE value) const {
        for (const ByteRange& range : leadBytes)
            if (value >= range.first && value <= range.last) return true;
        return false;
    }
    BYTE DefaultChar() const { return kind == CodePageKind::kEbcdic ? 0x6F : 0x3F; }
};

// Every code page with an implementation, in ascending order of number. Whether glibc's iconv
// can open it on this machine is a separate question (IsAvailable).
std::span<const CodePageInfo> KnownCodePages();
// The entry of a code-page number after CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP are
// resolved; null for a number the layer has no implementation of.
const CodePageInfo* FindCodePage(UINT codePage);
// True when iconv opens the code page in both directions (checked once per process).
bool IsAvailable(const CodePageInfo& info);

}  // namespace platform
