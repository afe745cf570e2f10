// Reads arbitrary bytes as a forward entry of a port-forwarding token (the first byte picks the
// kind, the rest is UTF-16 text) and splits it into the forward dialog's fields and joins them
// again: past the first pass the entry is stable, and the fields never reach past the text.
#include <cstdlib>
#include <string>

#include "tools/forwards/forward_entry_dialog.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::u16string Pass(int32_t type, const std::u16string& text) {
    IDvWideString first, address, joined;
    int32_t port = -1;
    SplitForwardEntry(type, text.c_str(), first, address, port);
    Check(port >= 0 && port <= 999999);
    Check(first.length + address.length <= int32_t(text.size()) + 4);  // "1080" for an empty dynamic entry
    JoinForwardEntry(type, first.Text(), address.Text(), port, joined);
    return joined.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t type = int32_t(data[0] % 3);
    std::u16string text;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    const std::u16string once = Pass(type, text);
    const std::u16string twice = Pass(type, once);
    Check(Pass(type, twice) == twice);
    return 0;
}
