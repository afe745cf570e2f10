/*
 * Checks how address text and host names are read, from plain conversions up to the lookup calls.
 * The text tests need no fixture: they run tables through inet_addr, inet_ntoa and the host name
 * check. The lookup tests use the SocketTest fixture and stay with dotted addresses, localhost and
 * names that are refused, so their results are fixed in advance. The last test takes a getaddrinfo
 * result on into socket, bind and listen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/net.h"
#include "platform/net/host_resolver.h"
#include "tests/platform/net_test_support.h"

namespace {

using net_test::SocketTest;

class NetNames : public SocketTest {};

TEST(NetAddressText, InetAddrTakesThePlatformForms) {
    // Parts before the last take one byte each and the last part fills what is left. In "1.2.3"
    // the 3 spreads over two bytes and gives 0x01020003, so "1.2.65536" is refused because 65536
    // needs 17 bits.
    struct Case {
        const char* text;
        ws::u_long hostOrder;  // INADDR_NONE for refused texts
    } cases[] = {
        {"1.2.3.4", 0x01020304},
        {"127.0.0.1", 0x7F000001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"1.2.3", 0x01020003},             // the last part fills two bytes
        {"10.65535", 0x0A00FFFF},          // ... or three
        {"3232235777", 0xC0A80101},        // one 32-bit number
        {"0x7f.1", 0x7F000001},            // hex part
        {"010.0.0.1", 0x08000001},         // octal part
        {"1.2.3.4 trailing", 0x01020304},  // stops at white space
        {"", ws::INADDR_NONE},
        {"host.example", ws::INADDR_NONE},
        {"256.1.1.1", ws::INADDR_NONE},
        {"1.2.3.256", ws::INADDR_NONE},
        {"1.2.65536", ws::INADDR_NONE},
        {"1.2.3.4.5", ws::INADDR_NONE},
        {"1..2.3", ws::INADDR_NONE},
        {"1.2.3.", ws::INADDR_NONE},
        {"08.1.1.1", ws::INADDR_NONE},  // 8 is no octal digit
        {"4294967296", ws::INADDR_NONE},
        {"1.2.3.4x", ws::INADDR_NONE},
        {"-1.2.3.4", ws::INADDR_NONE},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(ws::inet_addr(test.text), ws::htonl(test.hostOrder));
    }
    EXPECT_EQ(ws::inet_addr(nullptr), ws::INADDR_NONE);
}

TEST(NetAddressText, InetNtoaGivesTheDottedForm) {
    ws::in_addr address{ws::htonl(0xC0A8000A)};
    EXPECT_STREQ(ws::inet_ntoa(address), "192.168.0.10");
    address.s_addr = ws::htonl(0xFFFFFFFF);
    EXPECT_STREQ(ws::inet_ntoa(address), "255.255.255.255");
}

TEST(NetAddressText, HostNamesAreCheckedBeforeAnyLookup) {
    // The limits are 63 characters for a label and 253 for the whole name. In the long rows dots
    // replace positions 60, 120, 180 and 240, which leaves labels of 60, 59, 59, 59 and then 12 or
    // 13 characters. Only the total length can therefore decide between 253 and 254.
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"host", true},
        {"a.example.org", true},
        {"a-b.c_d.example.", true},
        {"1host.example", true},
        {"", false},
        {".", false},
        {"a..b", false},
        {".a", false},
        {"-a.example", false},
        {"a-.example", false},
        {"a b", false},
        {"a/b", false},
        {"a\tb", false},
        {"h\xC3\xA9llo", false},
        {std::string(63, 'a') + ".x", true},
        {std::string(64, 'a') + ".x", false},
        {std::string(253, 'a')
             .replace(60, 1, ".")
             .replace(120, 1, ".")
             .replace(180, 1, ".")
             .replace(240, 1, "."),
         true},
        {std::string(254, 'a')
             .replace(60, 1, ".")
             .replace(120, 1, ".")
             .replace(180, 1, ".")
             .replace(240, 1, "."),
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(platform::net::IsValidHostName(test.name), test.valid);
    }
}

TEST_F(NetNames, GethostbynameTakesDottedAddressesAndLocalhostWithoutALookup) {
    ws::hostent* entry = ws::gethostbyname("10.1.2.3");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->h_name, "10.1.2.3");
    EXPECT_EQ(entry->h_addrtype, ws::AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    EXPECT_EQ(std::memcmp(entry->h_addr_list[0], "\x0A\x01\x02\x03", 4), 0);
    // A null pointer ends the address list, so a dotted address gives exactly one entry.
    EXPECT_EQ(entry->h_addr_list[1], nullptr);

    // The checks on the first entry are finished before this call, because the platform may reuse
    // one hostent per thread. The mixed case shows that the name is matched without regard to
    // case.
    entry = ws::gethostbyname("LocalHost");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    // The address holds zero bytes, so it needs memcmp; a string comparison would stop at the
    // first of them.
    EXPECT_EQ(std::memcmp(entry->h_addr_list[0], "\x7F\x00\x00\x01", 4), 0);
}

TEST_F(NetNames, InvalidNamesAndArgumentsFailWithThePlatformNumbers) {
    EXPECT_EQ(ws::gethostbyname("no such host"), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAHOST_NOT_FOUND);
    EXPECT_EQ(ws::gethostbyname(""), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAHOST_NOT_FOUND);
    ws::u_long loopback = ws::htonl(ws::INADDR_LOOPBACK);
    // Each of the two calls gets one wrong argument: here the family with a correct length of 4,
    // below the length with a correct family.
    EXPECT_EQ(ws::gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, ws::AF_INET6), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEAFNOSUPPORT);
    EXPECT_EQ(ws::gethostbyaddr(reinterpret_cast<const char*>(&loopback), 2, ws::AF_INET), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEFAULT);

    // The pointer starts as a non-null value that must not be followed, so the null check below
    // proves that a failing call writes to it.
    ws::addrinfo* list = reinterpret_cast<ws::addrinfo*>(1);
    EXPECT_EQ(ws::getaddrinfo("bad name", nullptr, nullptr, &list), ws::EAI_NONAME);
    EXPECT_EQ(list, nullptr);
    ws::addrinfo hints{};
    // Without this flag localhost resolves, so the refusal comes from the flag alone.
    hints.ai_flags = ws::AI_NUMERICHOST;
    EXPECT_EQ(ws::getaddrinfo("localhost", "80", &hints, &list), ws::EAI_NONAME) << "not numeric";
    // Clearing the hints drops AI_NUMERICHOST, so that only the family can cause the next failure.
    hints = {};
    hints.ai_family = ws::AF_INET6;
    EXPECT_EQ(ws::getaddrinfo("127.0.0.1", "80", &hints, &list), ws::EAI_FAMILY);
    EXPECT_EQ(ws::WSAGetLastError(), ws::EAI_FAMILY);
}

TEST_F(NetNames, GetaddrinfoGivesUsableStreamAddresses) {
    ws::addrinfo hints{};
    hints.ai_family = ws::AF_INET;
    hints.ai_socktype = ws::SOCK_STREAM;
    hints.ai_flags = ws::AI_CANONNAME;
    ws::addrinfo* list = nullptr;
    ASSERT_EQ(ws::getaddrinfo("localhost", "8022", &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->ai_canonname, "localhost");
    for (ws::addrinfo* item = list; item; item = item->ai_next) {
        EXPECT_EQ(item->ai_family, ws::AF_INET);
        EXPECT_EQ(item->ai_socktype, ws::SOCK_STREAM);
        // The length is asserted first because the cast below is valid only for a full
        // sockaddr_in.
        ASSERT_EQ(item->ai_addrlen, sizeof(ws::sockaddr_in));
        const auto* address = reinterpret_cast<const ws::sockaddr_in*>(item->ai_addr);
        EXPECT_EQ(address->sin_family, ws::AF_INET);
        EXPECT_EQ(address->sin_port, ws::htons(8022));
        EXPECT_EQ(address->sin_addr.s_addr, ws::htonl(ws::INADDR_LOOPBACK));
    }
    ws::freeaddrinfo(list);

    hints = {};
    // A null host with AI_PASSIVE asks for the any-address, and service "0" leaves the choice of
    // port to the system.
    hints.ai_flags = ws::AI_PASSIVE;
    hints.ai_socktype = ws::SOCK_STREAM;
    ASSERT_EQ(ws::getaddrinfo(nullptr, "0", &hints, &list), 0);
    const auto* address = reinterpret_cast<const ws::sockaddr_in*>(list->ai_addr);
    EXPECT_EQ(address->sin_addr.s_addr, ws::htonl(ws::INADDR_ANY));
    // The passive address binds and listens.
    ws::SOCKET s = ws::socket(list->ai_family, list->ai_socktype, list->ai_protocol);
    EXPECT_EQ(ws::bind(s, list->ai_addr, int(list->ai_addrlen)), 0);
    EXPECT_EQ(ws::listen(s, 1), 0);
    ws::closesocket(s);
    // The list is freed last because ai_addr, which bind reads, belongs to it.
    ws::freeaddrinfo(list);
}

}  // namespace
