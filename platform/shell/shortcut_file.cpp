/*
 * Turns a shortcut file into the text of its target. The bytes are read whole with a size limit,
 * decoded to UTF-16, and then cut down by length prefix, line end, blanks and quotes. The inner
 * functions report by return value, and only SHGetShortcutTarget sets the last error and deals
 * with the caller's buffer. No state is kept between calls.
 */
#include "platform/shell/shortcut_file.h"

#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/shell.h"
#include "platform/shell/whole_file.h"

namespace platform::shell {
namespace {

constexpr BYTE kUtf16Mark[] = {0xFF, 0xFE};

std::u16string DecodeText(const BYTE* data, size_t size) {
    std::u16string text;
    if (size >= 2 && data[0] == kUtf16Mark[0] && data[1] == kUtf16Mark[1]) {
        text.reserve((size - 2) / 2);
        // Low byte first: 0x41 0x00 becomes u'A'. An odd byte at the end is dropped.
        for (size_t i = 2; size - i >= 2; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        return text;
    }
    if (size == 0) return text;
    auto in = reinterpret_cast<LPCSTR>(data);
    // UTF-8 when it is valid UTF-8, else the system code page (which maps every byte).
    UINT codePage = CP_UTF8;
    // The first call only counts units, and the strict flag makes it fail on malformed UTF-8,
    // which selects the fallback. The second call must use the same code page, or the count would
    // not fit.
    int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in, int(size), nullptr, 0);
    if (units <= 0) {
        codePage = CP_ACP;
        units = MultiByteToWideChar(codePage, 0, in, int(size), nullptr, 0);
    }
    if (units <= 0) return text;
    text.resize(size_t(units));
    MultiByteToWideChar(codePage, 0, in, int(size), text.data(), units);
    return text;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

bool ParseShortcutText(const BYTE* data, size_t size, std::u16string* target) {
    std::u16string decoded = DecodeText(data, size);
    std::u16string_view text(decoded);
    size_t digits = 0;
    size_t length = 0;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') {
        // Stops at the sixth digit before it is added, so length is at most 99999 and cannot
        // overflow.
        if (++digits > kMaxShortcutLengthDigits) return false;
        length = length * 10 + size_t(text[digits - 1] - u'0');
    }
    if (digits == 0 || digits == text.size() || text[digits] != u'#') return false;
    std::u16string_view line = text.substr(digits + 1);
    // "6#\a.exe -x" gives "\a.exe". A length beyond the end of the text is accepted and means all
    // of it.
    line = line.substr(0, std::min(length, line.size()));
    // The explicit count of 3 makes the zero unit part of the set. Without a match, npos is larger
    // than the size and the line stays whole.
    line = line.substr(0, std::min(line.size(), line.find_first_of(std::u16string_view(u"\r\n\0", 3))));
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (!line.empty() && line.front() == u'"') {
        size_t close = line.find(u'"', 1);
        // Drops the arguments after the closing quote. If that quote is missing, the rest of the
        // line is kept.
        if (close != std::u16string_view::npos) line = line.substr(0, close + 1);
        if (line.size() <= 2) return false;  // "" or a lone quote names nothing
    }
    if (line.empty()) return false;
    target->assign(line);
    return true;
}

DWORD ReadShortcutTarget(LPCWSTR path, std::u16string* target) {
    std::vector<BYTE> bytes;
    if (DWORD error = ReadWholeFile(path, kMaxShortcutFileBytes, &bytes)) return error;
    return ParseShortcutText(bytes.data(), bytes.size(), target) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

}  // namespace platform::shell

BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR target, int size) {
    if (!shortcut || !target || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Done before anything can fail, so the caller finds an empty string after a read error or a
    // short buffer.
    target[0] = 0;
    std::u16string text;
    if (DWORD error = platform::shell::ReadShortcutTarget(shortcut, &text)) {
        SetLastError(error);
        return FALSE;
    }
    // Equal is too small as well: 10 units need a size of 11 for the terminator. The target is not
    // truncated.
    if (text.size() >= size_t(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    text.copy(target, text.size());
    target[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
