// The proxy settings record: what Set keeps, the no-proxy list and the banner.
#include <gtest/gtest.h>

#include <string>

#include "net/proxy_settings.h"

namespace {

// Checks the settings record without opening a socket: the texts it stores, the matching of hosts
// against the no-proxy list, and the banner made from type, host and port. Set comes first in each
// case, because the other methods work on what it stored. A later Set replaces the whole record,
// so a text it does not give is gone.
TEST(ProxySettings, SetKeepsCopiesAndDropsEmptyTexts) {
    IDvProxySettings settings;
    std::string host = "proxy.example";
    std::string user = "ann";
    settings.Set(PROXY_SOCKS5_AUTH, host.c_str(), 1080, "*.corp", user.c_str(), "pw");
    // Changing the caller's strings after Set would show up in the record if it had kept their
    // pointers.
    host[0] = 'X';
    user[0] = 'X';
    EXPECT_EQ(settings.type, PROXY_SOCKS5_AUTH);
    EXPECT_EQ(settings.port, 1080);
    EXPECT_STREQ(settings.host, "proxy.example");
    EXPECT_STREQ(settings.noProxyList, "*.corp");
    EXPECT_STREQ(settings.userName, "ann");
    EXPECT_STREQ(settings.password, "pw");

    settings.Set(PROXY_HTTP, "", 8080, "", "", "");
    EXPECT_STREQ(settings.host, "");  // a given host is kept even when empty
    EXPECT_EQ(settings.noProxyList, nullptr);
    EXPECT_EQ(settings.userName, nullptr);
    EXPECT_EQ(settings.password, nullptr);
    settings.Set(PROXY_HTTP, nullptr, 8080, nullptr, nullptr, nullptr);
    EXPECT_EQ(settings.host, nullptr);
}

TEST(ProxySettings, NoProxyListEntries) {
    struct Case {
        const char* list;
        const char* host;
        bool bypassed;
    };
    // An entry must match the whole host, and a '*' can cover several labels, as x.y does here.
    // Commas, spaces, control characters and the byte 0x80 separate entries, but a semicolon
    // belongs to its entry. The literals are split after \x80 because the f of "four" would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {"*.corp.example", "a.corp.example", true},
        {"*.corp.example", "x.y.corp.example", true},
        {"*.corp.example", "corp.example", false},
        {"10.*.1.2", "10.200.1.2", true},
        {"10.*.1.2", "10.200.1.3", false},
        {"10.*.1.2", "11.200.1.2", false},
        {"*", "anything.at.all", true},
        {"intranet", "intranet", true},
        {"intranet", "xintranet", false},
        {"intranet", "ntranet", false},
        {"intranet", "Intranet", false},      // case matters
        {"xntranet", "intranet", false},      // only the first character differs
        {"a*.example", "bcd.example", true},  // a '*' stands for its whole label
        {"a.example, b.example;x", "b.example;x", true},
        {"a.example, b.example;x", "b.example", false},
        {"a.example, b.example;x", "a.example", true},
        {"one\ttwo\x01three\x80"
         "four,,five",
         "four", true},
        {"one\ttwo\x01three\x80"
         "four,,five",
         "five", true},
        {"one\ttwo\x01three\x80"
         "four,,five",
         "three", true},
        {" , ", "host", false},
        {"host", "", false},
    };
    for (const Case& c : cases) {
        IDvProxySettings settings;
        settings.Set(PROXY_HTTP, "p", 1, c.list, nullptr, nullptr);
        EXPECT_EQ(settings.IsBypassed(c.host), c.bypassed) << "[" << c.list << "] " << c.host;
    }
    // Without a list no host is bypassed, not even a null one.
    IDvProxySettings none;
    none.Set(PROXY_HTTP, "p", 1, nullptr, nullptr, nullptr);
    EXPECT_FALSE(none.IsBypassed("host"));
    EXPECT_FALSE(none.IsBypassed(nullptr));
}

TEST(ProxySettings, Banner) {
    struct Case {
        int type;
        const char* text;
    };
    // Both SOCKS 5 types share one name, and an unknown type leaves the protocol out of the
    // sentence.
    const Case cases[] = {
        {PROXY_HTTP, "Using HTTP proxy server at gw.example (PORT: 3128)."},
        {PROXY_SOCKS4, "Using SOCKS/4 proxy server at gw.example (PORT: 3128)."},
        {PROXY_SOCKS4A, "Using SOCKS/4a proxy server at gw.example (PORT: 3128)."},
        {PROXY_SOCKS5, "Using SOCKS/5 proxy server at gw.example (PORT: 3128)."},
        {PROXY_SOCKS5_AUTH, "Using SOCKS/5 proxy server at gw.example (PORT: 3128)."},
        {0, "Using proxy server at gw.example (PORT: 3128)."},
    };
    for (const Case& c : cases) {
        IDvProxySettings settings;
        settings.Set(c.type, "gw.example", 3128, nullptr, nullptr, nullptr);
        IDvByteString banner;
        // The old text shows that FormatBanner replaces the contents instead of appending to them.
        banner.Assign("old text", -1);
        settings.FormatBanner(banner);
        EXPECT_STREQ(banner.Text(), c.text);
    }
}

}  // namespace
