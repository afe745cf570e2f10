// Reads arbitrary bytes as a session token file, once for its own link type and once forced to
// every other type. A token that loads is written back and must load again as the same type
// with the same port and login, and the same host when it is a plain host name (an address
// with URL punctuation reads as a session address, which need not keep its whole text); a
// refused token leaves the configuration without options.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/settings/session_config.h"
#include "fuzz/fuzz_device_root.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tcp.h"
#include "tools/tokens/session_token_writer.h"

namespace {

constexpr char kFileName[] = "token.pel";
constexpr WCHAR kDevicePath[] = u"\\token.pel";
constexpr WCHAR kWrittenPath[] = u"\\written.pel";
constexpr LinkType kTypes[] = {LINK_NONE, LINK_SSH, LINK_TELNET, LINK_TCPDIRECT, LINK_COMPORT, LINK_TAPI};

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameBytes(const IDvByteString& a, const IDvByteString& b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.Text(), b.Text(), size_t(a.length)) == 0);
}

bool PlainHostName(const IDvByteString& host) {
    for (int32_t i = 0; i < host.length; ++i) {
        const char c = host.Text()[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    return true;
}

bool SameHost(const IDvByteString& a, const IDvByteString& b) {
    return !PlainHostName(a) || SameBytes(a, b);
}

// What must survive a write and a read: the address and the SSH login.
void CheckSameLink(const IDvSessionConfig& a, const IDvSessionConfig& b) {
    Check(a.linkType == b.linkType);
    if (const auto* ssh = dynamic_cast<const IDvLinkOptions_SSH*>(a.linkOptions)) {
        const auto* back = dynamic_cast<const IDvLinkOptions_SSH*>(b.linkOptions);
        Check(back && SameHost(ssh->host, back->host) && ssh->port == back->port &&
              SameBytes(ssh->userName, back->userName) && SameBytes(ssh->password, back->password));
    } else if (const auto* telnet = dynamic_cast<const IDvLinkOptions_TELNET*>(a.linkOptions)) {
        const auto* back = dynamic_cast<const IDvLinkOptions_TELNET*>(b.linkOptions);
        Check(back && SameHost(telnet->hostName, back->hostName) && telnet->port == back->port);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzDeviceFile(kFileName, data, size);
    static IDvSessionDefaults defaults;
    for (LinkType forced : kTypes) {
        IDvSessionConfig config;
        const LinkType type = LoadSessionToken(config, kDevicePath, defaults, forced);
        Check(type == config.linkType);
        Check((type == LINK_NONE) == (config.linkOptions == nullptr));
        if (type == LINK_NONE) continue;
        DeleteFileW(kWrittenPath);
        Check(SaveSessionToken(kWrittenPath, config));
        IDvSessionConfig again;
        Check(LoadSessionToken(again, kWrittenPath, defaults, LINK_NONE) == type);
        CheckSameLink(config, again);
    }
    return 0;
}
