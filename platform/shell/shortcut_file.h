// Reading the shortcut files of the device (".lnk"): "<decimal length>#<target> <arguments>".
#pragma once

#include <string>

#include "platform/types.h"

namespace platform::shell {

// A shortcut is a short line: a target of MAX_PATH units with arguments fits many times over.
// Larger files are not shortcuts and are not read.
constexpr DWORD kMaxShortcutFileBytes = 4096;
// The length in front of '#' counts units of one line; more digits than this are not a length.
constexpr size_t kMaxShortcutLengthDigits = 5;

// The target of the shortcut text in `data` (UTF-16 with a byte-order mark, UTF-8, or the
// system code page): a quoted target with its quotes and without the arguments after it,
// an unquoted one as the whole rest of the line. The length prefix bounds the text; a line end
// before it ends the text too. False when the data is not a shortcut or names nothing.
bool ParseShortcutText(const BYTE* data, size_t size, std::u16string* target);

// Reads the shortcut file at `path`; the error number on failure.
DWORD ReadShortcutTarget(LPCWSTR path, std::u16string* target);

}  // namespace platform::shell
