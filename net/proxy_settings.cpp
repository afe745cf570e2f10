// The proxy settings record: its texts, the no-proxy test and the banner.
#include "net/proxy_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

char* CopyNonEmpty(const char* text) {
    return text && *text ? CopyText(text) : nullptr;
}

void FreeText(char*& text) {
    std::free(text);
    text = nullptr;
}

void FreeSecret(char*& text) {
    if (text) explicit_bzero(text, std::strlen(text));
    FreeText(text);
}

// No-proxy entries are runs of printable ASCII other than ','; everything else separates them.
bool IsEntryCharacter(char c) {
    return c >= 0x21 && c <= 0x7E && c != ',';
}

// Compares from the right end. A '*' stands for one whole label of the host: the entry's
// characters back to its next '.' and the host's back to its next '.' are passed over; a '*'
// with no '.' to its left matches whatever is left of the host.
bool EntryMatches(const char* entry, size_t entryLength, const char* host, size_t hostLength) {
    size_t e = entryLength;
    size_t h = hostLength;
    for (;;) {
        if (e == 0) return h == 0;
        if (entry[e - 1] == '*') {
            size_t dot = e - 1;
            while (dot > 0 && entry[dot - 1] != '.') --dot;
            if (dot == 0) return true;
            e = dot;
            while (h > 0 && host[h - 1] != '.') --h;
            continue;
        }
        if (h == 0 || host[h - 1] != entry[e - 1]) return false;
        --e;
        --h;
    }
}

void AppendText(IDvByteString& out, const char* text) {
    if (!text) return;
    const size_t n = std::strlen(text);
    if (n <= size_t(INT32_MAX)) out.Append(text, int32_t(n));
}

const char* TypeWord(int type) {
    switch (type) {
        case PROXY_HTTP:
            return " HTTP";
        case PROXY_SOCKS4:
            return " SOCKS/4";
        case PROXY_SOCKS4A:
            return " SOCKS/4a";
        case PROXY_SOCKS5:
        case PROXY_SOCKS5_AUTH:
            return " SOCKS/5";
        default:
            return "";
    }
}

}  // namespace

IDvProxySettings::~IDvProxySettings() {
    FreeText(host);
    FreeText(noProxyList);
    FreeText(userName);
    FreeSecret(password);
}

void IDvProxySettings::Set(int proxyType, const char* proxyHost, int proxyPort, const char* noProxy,
                           const char* user, const char* pass) {
    FreeText(host);
    FreeText(noProxyList);
    FreeText(userName);
    FreeSecret(password);
    type = proxyType;
    port = proxyPort;
    host = CopyText(proxyHost);
    noProxyList = CopyNonEmpty(noProxy);
    userName = CopyNonEmpty(user);
    password = CopyNonEmpty(pass);
}

bool IDvProxySettings::IsBypassed(const char* destination) const {
    if (!noProxyList || !*noProxyList || !destination || !*destination) return false;
    const size_t hostLength = std::strlen(destination);
    const char* p = noProxyList;
    while (*p) {
        if (!IsEntryCharacter(*p)) {
            ++p;
            continue;
        }
        const char* entry = p;
        while (IsEntryCharacter(*p)) ++p;
        if (EntryMatches(entry, size_t(p - entry), destination, hostLength)) return true;
    }
    return false;
}

void IDvProxySettings::FormatBanner(IDvByteString& out) const {
    const std::string portText = std::to_string(unsigned(port));
    out.Assign("Using", -1);
    AppendText(out, TypeWord(type));
    AppendText(out, " proxy server at ");
    AppendText(out, host);
    AppendText(out, " (PORT: ");
    AppendText(out, portText.c_str());
    AppendText(out, ").");
}
