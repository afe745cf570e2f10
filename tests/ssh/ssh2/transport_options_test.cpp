// The option record: keyed strings, the host text of prompts, and the default method arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"

namespace {

// One options object lives through the whole test, so every check depends on the calls before it.
// Setting the terminal type again after another key was added must replace its value and leave the
// other key alone.
TEST(OptionsTest, KeyedStringsKeepOneNodePerKey) {
    IDvSSH_CommonOptions options;
    int32_t length = -1;
    // For a key with no value, the length argument decides the result: null without one, an empty
    // string and length 0 with one. Starting length at -1 proves that the zero was written.
    EXPECT_EQ(options.GetString(kSshKeyTerminalType, nullptr), nullptr);
    EXPECT_STREQ(options.GetString(kSshKeyTerminalType, &length), "");
    EXPECT_EQ(length, 0);
    options.SetString(kSshKeyTerminalType, "vt100");
    options.SetString(kSshKeyX11Display, "localhost:0");
    options.SetString(kSshKeyTerminalType, "xterm-color");
    EXPECT_STREQ(options.GetString(kSshKeyTerminalType, &length), "xterm-color");
    EXPECT_EQ(length, 11);
    EXPECT_STREQ(options.GetString(kSshKeyX11Display, nullptr), "localhost:0");
    options.SetString(kSshKeyRemoteCopyCommand, nullptr);
    EXPECT_STREQ(options.GetString(kSshKeyRemoteCopyCommand, &length), "");
    EXPECT_EQ(length, 0);
    // A null text leaves the key without a value; an empty text is a value.
    EXPECT_EQ(options.GetString(kSshKeyRemoteCopyCommand, nullptr), nullptr);
    // Clearing a key that held a value must bring back the null result without touching its
    // neighbour.
    options.SetString(kSshKeyX11Display, nullptr);
    EXPECT_EQ(options.GetString(kSshKeyX11Display, nullptr), nullptr);
    EXPECT_STREQ(options.GetString(kSshKeyTerminalType, nullptr), "xterm-color");
    options.SetString(kSshKeyX11Display, "");
    EXPECT_STREQ(options.GetString(kSshKeyX11Display, nullptr), "");
}

TEST(OptionsTest, HostNameShowsADifferentAddress) {
    const struct {
        const char* host;
        const char* address;
        const char* shown;
    } cases[] = {
        {"srv", "", "srv"},
        {"10.0.0.5", "10.0.0.5", "10.0.0.5"},
        {"srv", "10.0.0.5", "srv(10.0.0.5)"},
    };
    for (const auto& c : cases) {
        IDvSSH_CommonOptions options;
        options.host.Assign(c.host, -1);
        options.address.Assign(c.address, -1);
        IDvByteString out;
        out.Assign("to ", -1);
        options.AppendHostName(out);
        EXPECT_EQ(std::string(out.Text()), std::string("to ") + c.shown);
    }
}

TEST(OptionsTest, DefaultMethodArraysFollowTheTables) {
    const IDvSSH::OPT_BASE base;
    const uint8_t* m = base.ssh2Methods;
    // Here a slot's default is its own index within its group, so reordering a method table breaks
    // these checks.
    EXPECT_EQ(m[kSsh2KexOffset + 2], 2);
    EXPECT_EQ(m[kSsh2CipherOffset + 10], 10);
    EXPECT_STREQ(GetCipherName(m[kSsh2CipherOffset + 10]), kRijndaelCbcExtensionName);
    // Six MAC names in seven slots: the last one stays unused.
    EXPECT_EQ(m[kSsh2MacOffset + 5], 5);
    EXPECT_EQ(m[kSsh2MacOffset + 6], kNoMethod);
    EXPECT_EQ(m[kSsh2CompressionOffset + 1], 1);
    // Compression is the last group and must end exactly at the array's size.
    EXPECT_EQ(kSsh2CompressionOffset + kSsh2CompressionSlots, kSsh2MethodBytes);
}

}  // namespace
