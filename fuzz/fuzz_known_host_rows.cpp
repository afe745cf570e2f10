// Feeds arbitrary bytes as one line of a known-hosts file (the first byte chooses the SSH1 or
// the SSH2 file) to the known-hosts manager's row reader, and compares the line with a fixed
// row both ways: the order must be antisymmetric.
#include <cstdint>
#include <cstdlib>

#include "tools/known_hosts/known_host_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const char marker = (data[0] & 1) ? kKnownHostsSsh1Marker : kKnownHostsSsh2Marker;
    const char* line = reinterpret_cast<const char*>(data + 1);
    IDvKnownHostRow row;
    if (DescribeKnownHostLine(line, int32_t(size - 1), marker, row)) {
        if (row.port < 1 || row.port > 65535 || row.fingerprint[47] != '\0') std::abort();
    }
    IDvByteString text, fixed;
    text.Assign(&marker, 1);
    text.Append(line, int32_t(size - 1));
    fixed.Assign("\2[10.0.0.1]:2022 ssh-rsa AAAA", -1);
    const int a = CompareKnownHostRows(text, fixed);
    const int b = CompareKnownHostRows(fixed, text);
    if ((a < 0 && b <= 0) || (a > 0 && b >= 0) || (a == 0 && b != 0)) std::abort();
    return 0;
}
