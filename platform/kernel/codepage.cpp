// The platform's code-page calls: argument checks, the size-query and buffer contract, and the
// choice of converter.
#include "platform/codepage.h"

#include <climits>
#include <cstring>

#include "platform/kernel.h"
#include "platform/kernel/codepage_converters.h"

using namespace platform;

namespace {

// Both defaults are fixed here and do not follow the host's locale.
constexpr UINT kAnsiCodePage = 1252;
constexpr UINT kOemCodePage = 437;

// Null both for an unknown number and for a known code page that is not available, so callers
// report the two alike.
const CodePageInfo* FindAvailable(UINT codePage) {
    const CodePageInfo* info = FindCodePage(codePage);
    return info && IsAvailable(*info) ? info : nullptr;
}

// The 0 also serves as FALSE in the BOOL functions, which lets every failure be a single return
// statement.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// The count of a conversion that ran, or 0 with the error the platform reports.
int Finish(size_t count, bool overflow) {
    if (overflow) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (count > size_t(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    // A caller that sees 0 can tell this from a failure only by the last error, so an older error
    // must not remain there.
    if (count == 0) SetLastError(ERROR_SUCCESS);  // e.g. a lone ISO 2022 shift: nothing to report
    return int(count);
}

size_t WideLength(LPCWSTR text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR in, int inLength, LPWSTR out, int outSize) {
    const CodePageInfo* info = FindAvailable(codePage);
    // An outSize of 0 asks for the needed size, so a null `out` is accepted only then. A zero
    // inLength is an error, while a negative one means terminated text.
    if (!info || !in || inLength == 0 || outSize < 0 || (outSize > 0 && !out))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD allowed = MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;
    // The tests use the number in the record, not the argument, because the argument may be a
    // symbolic one such as CP_ACP.
    if (info->number == CP_UTF8) allowed = MB_ERR_INVALID_CHARS;
    if (info->number == CP_UTF7) allowed = 0;
    if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);

    const BYTE* bytes = reinterpret_cast<const BYTE*>(in);
    // The terminator is converted and counted too: "abc" with length -1 gives 4. An explicit
    // length adds none, so the output is then terminated only if the input was.
    size_t n = inLength < 0 ? std::strlen(in) + 1 : size_t(inLength);
    bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    WideSink sink(outSize > 0 ? out : nullptr, size_t(outSize));
    bool ok;
    if (info->number == CP_UTF8)
        ok = DecodeUtf8(bytes, n, strict, sink);
    else if (info->number == 1252)
        ok = Decode1252(bytes, n, strict, sink);
    else
        ok = DecodeWithIconv(*info, bytes, n, strict, sink);
    // Without strict, invalid input is replaced, so the only failure left is a code page that
    // iconv cannot open.
    if (!ok) return Fail(strict ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
    return Finish(sink.Count(), sink.Overflow());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR in, int inLength, LPSTR out, int outSize,
                        LPCSTR defaultChar, BOOL* usedDefault) {
    const CodePageInfo* info = FindAvailable(codePage);
    if (!info || !in || inLength == 0 || outSize < 0 || (outSize > 0 && !out))
        return Fail(ERROR_INVALID_PARAMETER);
    bool unicode = info->number == CP_UTF8 || info->number == CP_UTF7;
    // The Unicode transforms represent every character, so they take no default character.
    if (unicode && (defaultChar || usedDefault)) return Fail(ERROR_INVALID_PARAMETER);
    // WC_NO_BEST_FIT_CHARS is accepted but not passed on to the encoders.
    DWORD allowed = WC_NO_BEST_FIT_CHARS;
    if (info->number == CP_UTF8) allowed = WC_ERR_INVALID_CHARS;
    if (info->number == CP_UTF7) allowed = 0;
    if (flags & ~allowed) return Fail(ERROR_INVALID_FLAGS);

    size_t n = inLength < 0 ? WideLength(in) + 1 : size_t(inLength);
    // Starts from the code page's own default byte, which a caller's defaultChar replaces.
    DefaultBytes fallback{{char(info->DefaultChar()), 0}, 1};
    if (defaultChar) {
        fallback.bytes[0] = defaultChar[0];
        if (info->IsLeadByte(BYTE(defaultChar[0])) && defaultChar[1] != 0) {
            fallback.bytes[1] = defaultChar[1];
            fallback.length = 2;
        }
    }
    bool used = false;
    ByteSink sink(outSize > 0 ? out : nullptr, size_t(outSize));
    bool ok = true;
    if (info->number == CP_UTF8) {
        // UTF-8 leaves `used` false: a lone surrogate becomes U+FFFD or, when strict, fails the
        // call.
        ok = EncodeUtf8(in, n, (flags & WC_ERR_INVALID_CHARS) != 0, sink);
        if (!ok) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else if (info->number == 1252) {
        Encode1252(in, n, fallback, used, sink);
    } else if (!EncodeWithIconv(*info, in, n, fallback, used, sink)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Written before Finish, so the caller gets it even when the buffer proves too small; the
    // earlier error returns leave it untouched.
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
    return Finish(sink.Count(), sink.Overflow());
}

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
    const CodePageInfo* found = FindAvailable(codePage);
    if (!found || !info) return Fail(ERROR_INVALID_PARAMETER);
    *info = CPINFO{};
    info->MaxCharSize = found->maxCharSize;
    info->DefaultChar[0] = found->DefaultChar();
    // Ranges are stored as first/last pairs. With a MAX_LEADBYTES of 12, five pairs fit and the
    // cleared last two bytes end the list.
    size_t slot = 0;
    for (const ByteRange& range : found->leadBytes) {
        if (slot + 2 >= size_t(MAX_LEADBYTES)) break;  // two zero bytes always end the list
        info->LeadByte[slot++] = range.first;
        info->LeadByte[slot++] = range.last;
    }
    return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE value) {
    const CodePageInfo* found = FindAvailable(codePage);
    // FALSE alone is ambiguous: an unavailable code page also sets the last error, a byte that is
    // no lead byte does not.
    if (!found) return Fail(ERROR_INVALID_PARAMETER);
    return found->IsLeadByte(value) ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE value) {
    return IsDBCSLeadByteEx(CP_ACP, value);
}

BOOL IsValidCodePage(UINT codePage) {
    // The symbolic numbers stand for a code page but are none themselves.
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP)
        return FALSE;
    return FindAvailable(codePage) ? TRUE : FALSE;
}

UINT GetACP() {
    return kAnsiCodePage;
}

UINT GetOEMCP() {
    return kOemCodePage;
}

// Both flags give the same list, the known code pages that are available here.
BOOL EnumSystemCodePagesW(CODEPAGE_ENUMPROCW proc, DWORD flags) {
    if (!proc) return Fail(ERROR_INVALID_PARAMETER);
    if (flags != CP_INSTALLED && flags != CP_SUPPORTED) return Fail(ERROR_INVALID_FLAGS);
    for (const CodePageInfo& info : KnownCodePages()) {
        if (!IsAvailable(info)) continue;
        // Twelve units hold the ten digits of the largest 32-bit number and the terminator. The
        // buffer lives for one pass only, so the callback must copy text it wants to keep.
        WCHAR text[12];
        WCHAR digits[12];
        size_t count = 0;
        // Digits come out lowest first, 437 as 7, 3, 4, and are reversed below. The test on
        // `count` makes a zero yield one digit.
        for (UINT value = info.number; value != 0 || count == 0; value /= 10)
            digits[count++] = WCHAR(u'0' + value % 10);
        for (size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
        text[count] = 0;
        // A callback that returns FALSE ends the enumeration early, which still counts as success.
        if (!proc(text)) break;
    }
    return TRUE;
}
