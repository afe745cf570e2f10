// Reads hostile bytes as the text of a shortcut file.
//
// Input: the file's bytes (at most the size a shortcut file may have). A target must be one
// line, not empty, without blanks around it, and quoted only as a whole ("..." with nothing
// after the closing quote). Text in plain ASCII must give the same answer when the file is
// written in UTF-16 with its byte-order mark instead.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell/shortcut_file.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

void CheckTarget(const std::u16string& target) {
    Check(!target.empty() && target.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string::npos);
    Check(!IsBlank(target.front()) && !IsBlank(target.back()));
    if (target.front() == u'"') {
        const size_t close = target.find(u'"', 1);
        Check(target.size() > 2 && (close == std::u16string::npos || close == target.size() - 1));
    }
}

bool IsAscii(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (data[i] >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::shell;
    if (size > kMaxShortcutFileBytes) return 0;
    std::u16string target;
    const bool found = ParseShortcutText(data, size, &target);
    if (found) CheckTarget(target);
    if (!IsAscii(data, size)) return 0;

    std::vector<BYTE> wide = {0xFF, 0xFE};
    wide.reserve(2 + 2 * size);
    for (size_t i = 0; i < size; ++i) wide.insert(wide.end(), {data[i], 0});
    std::u16string wideTarget;
    Check(ParseShortcutText(wide.data(), wide.size(), &wideTarget) == found);
    Check(!found || wideTarget == target);
    return 0;
}
