// Reads arbitrary bytes as what the port-forwarding program takes from outside: a token file
// whole (the session part, the SSH options and both forward lists), the `LastTubex` value
// another program leaves in the registry, and a token path handed over on the command line.
//
// Input: one byte choosing the reader (byte % 3), then the bytes: the file's (written to one
// file in a temporary device root made once per process), the registry value's as stored, or a
// path (UTF-16, two bytes a unit). Every forward taken has ports in 0..65535; the value is
// taken once and gone afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_registry_value.h"
#include "portforward/app/forwarder_app.h"
#include "portforward/forwarding/forward_connection.h"
#include "portforward/forwarding/forward_rule.h"
#include "portforward/forwarding/forwarding_token.h"

namespace {

constexpr char kFileName[] = "forward.pel";
constexpr WCHAR kDevicePath[] = u"\\forward.pel";
constexpr size_t kMaxInputBytes = 64 * 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckForwards(const IDvForwardSpecList& list) {
    for (const IDvForwardSpec* spec = list.first; spec != nullptr; spec = spec->next) {
        Check(spec->port.load() >= 0 && spec->port.load() <= kMaxForwardPort);
        Check(spec->targetPort >= 0 && spec->targetPort <= kMaxForwardPort);
    }
}

void ReadTokenFile(const uint8_t* data, size_t size) {
    WriteFuzzDeviceFile(kFileName, data, size);
    IDvForwardConnection connection(nullptr);
    if (LoadForwardingToken(connection, kDevicePath)) {
        CheckForwards(connection.LocalList());
        CheckForwards(connection.RemoteList());
    }
}

void TakeLastValue(const uint8_t* data, size_t size) {
    StoreFuzzRegistryValue(kLastTokenValue, data, size);
    g_forwarder.tokenName.Reset(nullptr);
    if (TakeLastForwardingToken(true)) {
        IDvWideString path;
        GetForwardingTokenPath(path);
    }
    Check(!TakeLastForwardingToken(true));
}

void TakePath(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    const std::u16string path(text.c_str());
    IDvWideString folder, name;
    SplitForwardingTokenPath(path.c_str(), folder, name);
    SetTokenFromPath(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    FuzzDeviceRoot();
    const int reader = data[0] % 3;
    if (reader == 0) ReadTokenFile(data + 1, size - 1);
    if (reader == 1) TakeLastValue(data + 1, size - 1);
    if (reader == 2) TakePath(data + 1, size - 1);
    return 0;
}
