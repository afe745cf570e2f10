// The bounds-checked reader: values, the sticky shortfall with its harmless defaults, and
// every cut of one valid message.
#include <gtest/gtest.h>

#include "ssh/crypto/ssh_reader.h"
#include "tests/ssh/crypto/test_bytes.h"

namespace {

// byte 20, bool 1, uint32 0x01020304, string "ssh-rsa", mpint 0x0080, uint64.
const Bytes kMessage = FromHex("14 01 01020304 00000007 7373682d727361 00000002 0080 8000000000000001");

TEST(Reader, ReadsEachTypeInOrder) {
    SshReader reader(kMessage.data(), kMessage.size());
    EXPECT_EQ(reader.Byte(), 20);
    EXPECT_TRUE(reader.Bool());
    EXPECT_EQ(reader.Uint32(), 0x01020304u);
    EXPECT_TRUE(reader.StringEqualsIgnoringCase("SSH-RSA"));
    const auto mpint = reader.Mpint();
    EXPECT_EQ(ToHex(mpint.data(), mpint.size()), "0080");
    EXPECT_EQ(reader.Uint64(), 0x8000000000000001u);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(Reader, EveryCutFailsOnceAndThenGivesDefaults) {
    for (size_t cut = 0; cut < kMessage.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes prefix(kMessage.begin(), kMessage.begin() + cut);
        SshReader reader(prefix.data(), prefix.size());
        reader.Byte();
        reader.Bool();
        reader.Uint32();
        reader.String();
        reader.Mpint();
        reader.Uint64();
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_EQ(reader.Uint32(), 0u);
        EXPECT_EQ(reader.Uint64(), 0u);
        EXPECT_EQ(reader.Byte(), 0u);
        EXPECT_FALSE(reader.Bool());
        EXPECT_TRUE(reader.String().empty());
    }
}

TEST(Reader, BadStringLengthsReadAsEmptyAndEndTheMessage) {
    struct Case {
        const char* hex;
    };
    const Case kCases[] = {
        {"80000001 41 00000000"},  // top bit set
        {"00000005 41424344"},     // longer than what is left
        {"ffffffff 41"},           // would wrap a pos + n check
        {"000000"},                // the length itself is short
    };
    for (const Case& c : kCases) {
        const Bytes data = FromHex(c.hex);
        SshReader reader(data.data(), data.size());
        EXPECT_TRUE(reader.String().empty()) << c.hex;
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(reader.Uint32(), 0u) << "the rest is absent";
    }
    // An empty string is a valid value.
    const Bytes empty = FromHex("00000000 07");
    SshReader reader(empty.data(), empty.size());
    EXPECT_TRUE(reader.String().empty());
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.Rest().size(), 1u);
}

TEST(Reader, NameComparisonNeedsTheSameLength) {
    const Bytes name = FromText("ssh-rsa");
    EXPECT_TRUE(EqualsIgnoringCase(name, "Ssh-RSA"));
    EXPECT_FALSE(EqualsIgnoringCase(name, "ssh-rs"));
    EXPECT_FALSE(EqualsIgnoringCase(name, "ssh-rsa1"));
    EXPECT_FALSE(EqualsIgnoringCase(FromText("ssh[rsa"), "ssh{rsa"));  // only letters fold
}

}  // namespace
