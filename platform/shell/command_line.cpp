// The command line of a started program, from its host arguments.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/codepage.h"
#include "platform/files.h"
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

// An absolute host path inside the device root is given to the program as the device path of
// the same file ("\My Documents\x.pel"); any other argument stays as it is.
std::u16string DeviceArgument(const char* argument) {
    const std::string_view text(argument);
    if (text.empty() || text.front() != '/') return FromHost(text);
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(platform::DeviceRootHostPath(), error);
    if (error) return FromHost(text);
    const fs::path path = fs::weakly_canonical(fs::path(text), error);
    if (error) return FromHost(text);
    const fs::path inside = path.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return FromHost(text);
    std::string device;
    for (const fs::path& part : inside) {
        if (part == ".") continue;
        device += '\\';
        device += part.string();
    }
    return FromHost(device.empty() ? "\\" : device);
}

}  // namespace

namespace platform {

std::u16string ProgramCommandLine(int argc, char** argv) {
    if (argc < 2 || !argv) return {};
    if (argc == 2) return DeviceArgument(argv[1] ? argv[1] : "");
    std::u16string line;
    for (int i = 1; i < argc && argv[i]; ++i) {
        std::u16string argument = DeviceArgument(argv[i]);
        if (!line.empty()) line += u' ';
        bool quote = argument.empty() || argument.find_first_of(u" \t") != std::u16string::npos;
        if (quote) line += u'"';
        line += argument;
        if (quote) line += u'"';
    }
    return line;
}

}  // namespace platform
