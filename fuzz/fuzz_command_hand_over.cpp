// Hands hostile texts to what reads a command line handed over by another program or typed by
// the user: the registry's CmdLine value, the one argument of a line, a session address, an
// address-book path, a serial port's settings and an X display.
//
// Input: one byte choosing the reader (byte % 6), then the text (UTF-16, two bytes a unit, for
// all but the X display, which takes the bytes). The CmdLine value is taken once and is gone
// afterwards; an argument never has more units than its line; a display's port stays in the
// X server range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_registry.h"
#include "app/command_argument.h"
#include "app/command_line.h"
#include "app/session_address.h"
#include "app/settings/options.h"
#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_registry_value.h"
#include "net/url.h"
#include "ssh/x11/x11_display.h"
#include "terminal/links/link_options_comport.h"

namespace {

constexpr size_t kMaxInputBytes = 16 * 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    FuzzDeviceRoot();
    const int reader = data[0] % 6;
    ++data;
    --size;
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    // The readers take NUL-terminated texts: what follows an embedded NUL is not seen.
    const std::u16string line(text.c_str());
    switch (reader) {
        case 0: {
            StoreFuzzRegistryValue(kCommandLineValue, data, size);
            IDvWideString taken;
            TakeCommandLine(&taken);
            Check(taken.length <= int32_t(size / 2));
            Check(!TakeCommandLine(&taken) && taken.length == 0);
            break;
        }
        case 1: {
            IDvWideString argument;
            ParseCommandArgument(&argument, line.c_str(), nullptr);
            Check(argument.length <= int32_t(line.size()));
            ParseCommandArgument(&argument, line.c_str(), u".pel");
            Check(argument.length <= int32_t(line.size()));
            break;
        }
        case 2: {
            IDvUrl url;
            const int scheme = ParseSessionArgument(url, line.c_str());
            Check(scheme == URL_SCHEME_UNKNOWN ||
                  (scheme >= URL_SCHEME_ADDRESS_BOOK && scheme <= URL_SCHEME_PHONE));
            break;
        }
        case 3: {
            IDvOptions options;
            IDvWideString path(line.c_str());
            ResolveAddressBookPath(options, path);
            break;
        }
        case 4: {
            IDvLinkOptions::OPT_BASE::COMPORT block{};
            ReadComPortState(block);
            ParseComPortSpec(block, line.c_str());
            IDvWideString formatted;
            FormatComPortSpec(block, formatted);
            FormatComPortSummary(block, formatted);
            break;
        }
        default: {
            const std::string display(reinterpret_cast<const char*>(data), size);
            IDvByteString host;
            int32_t screen = -1;
            const int32_t port = ParseX11Display(&host, &screen, display.c_str());
            Check(port >= kX11BasePort && port <= kX11BasePort + kMaxX11DisplayNumber);
            Check(screen >= 0);
            break;
        }
    }
    return 0;
}
