// Splits hostile texts as forward entries.
//
// Input: the text. A split forward must give ports in 0..65535 and parts that put back together
// with their colons give the text again ("[bind:]port:host:port").
#include <cstdint>
#include <cstdlib>
#include <string>

#include "portforward/forwarding/forward_rule.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string bind, host;
    int32_t first = -1, second = -1;
    if (SplitForwardSpec(text, &bind, &first, &host, &second)) {
        Check(first >= 0 && first <= kMaxForwardPort && second >= 0 && second <= kMaxForwardPort);
        Check(host.find(':') == std::string::npos);
        const size_t last = text.rfind(':');
        Check(text.compare(last - host.size() - 1, host.size() + 1, ":" + host) == 0);
        Check(bind.empty() || text.compare(0, bind.size() + 1, bind + ":") == 0);
    }
    int32_t port = -1;
    if (SplitDynamicSpec(text, &bind, &port)) {
        Check(port >= 0 && port <= kMaxForwardPort);
        Check(bind.find(':') == std::string::npos);
    }
    return 0;
}
