// The command line of a started program, from its host arguments.
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/shell.h"

namespace {

// Host arguments are UTF-8; a byte that is not becomes U+FFFD.
std::u16string FromHost(std::string_view text) {
    std::u16string out;
    if (text.empty()) return out;
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (units <= 0) return out;
    out.resize(size_t(units));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), units);
    return out;
}

}  // namespace

namespace platform {

std::u16string ProgramCommandLine(int argc, char** argv) {
    if (argc < 2 || !argv) return {};
    if (argc == 2) return FromHost(argv[1] ? argv[1] : "");
    std::u16string line;
    for (int i = 1; i < argc && argv[i]; ++i) {
        std::u16string argument = FromHost(argv[i]);
        if (!line.empty()) line += u' ';
        bool quote = argument.empty() || argument.find_first_of(u" \t") != std::u16string::npos;
        if (quote) line += u'"';
        line += argument;
        if (quote) line += u'"';
    }
    return line;
}

}  // namespace platform
