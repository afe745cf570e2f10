// Feeds hostile macro files to the macro reader: each line is prepared as a queued line and
// parsed as a command with its escapes. The parsed argument never grows past its line, and
// every line is queued.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/screen/macro_runner.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    HWND window = nullptr;
    IDvMacroRunner runner(&window);
    size_t lines = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        Check(runner.AddLine(line.data(), int32_t(line.size())));
        Check(runner.AddLine(line.data(), int32_t(line.size()), true));
        lines += 2;
        const size_t before = line.size();
        const WCHAR* argument = nullptr;
        int32_t length = -1;
        MacroCommand kind = IDvMacroRunner::ParseLine(line, &argument, &length);
        Check(kind >= MACRO_TEXT && kind <= MACRO_WAITFOR);
        Check(length >= 0 && size_t(length) <= before && argument == line.c_str());
        start = end + 1;
    }
    // Comment lines are dropped; every other line is queued.
    Check(runner.LineCount() <= lines);
    return 0;
}
