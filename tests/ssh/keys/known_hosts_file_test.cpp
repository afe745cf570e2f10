// The known-hosts files on a real device root: lookups over hand-written files, appends that
// never leave half an entry, and the texts (host field, fingerprint, decimal numbers).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/keys/known_hosts.h"
#include "tests/common/host_file_size_limit.h"
#include "tests/common/temp_device_root.h"

namespace {

constexpr const WCHAR* kPath = u"\\known_hosts2";

struct Entry {
    std::vector<std::string> fields;
    std::vector<const char*> pointers;
    std::vector<int32_t> lengths;
    explicit Entry(std::vector<std::string> f) : fields(std::move(f)) {
        for (const std::string& s : fields) {
            pointers.push_back(s.data());
            lengths.push_back(int32_t(s.size()));
        }
    }
    int32_t count() const { return int32_t(fields.size()); }
};

class KnownHostsFile : public TempDeviceRoot {
  protected:
    KnownHostResult Lookup(const Entry& e, int32_t identity = 2) {
        return LookupKnownHost(kPath, e.pointers.data(), e.lengths.data(), identity, e.count());
    }
    bool Append(const Entry& e) {
        return AppendKnownHost(kPath, e.pointers.data(), e.lengths.data(), e.count());
    }
    std::string File() { return ReadHostFile("\\known_hosts2"); }
};

TEST_F(KnownHostsFile, LooksEntriesUpLineByLine) {
    const Entry srv({"srv", "ssh-rsa", "AAAAkey"});
    const struct {
        const char* file;
        KnownHostResult result;
    } kCases[] = {
        {"srv ssh-rsa AAAAkey\n", KNOWNHOST_KNOWN},
        {"other ssh-rsa AAAAkey\nsrv ssh-rsa AAAAkey", KNOWNHOST_KNOWN},
        // CR LF, tabs, runs of blanks and blank lines read the same.
        {"\r\n\r\n\tsrv \t ssh-rsa\tAAAAkey\r\n", KNOWNHOST_KNOWN},
        // The first line that names the host with this key type decides.
        {"srv ssh-rsa AAAAother\nsrv ssh-rsa AAAAkey\n", KNOWNHOST_CHANGED},
        // The key type is part of the identity.
        {"srv ssh-dss AAAAother\n", KNOWNHOST_UNKNOWN},
        // No case folding of the host field.
        {"SRV ssh-rsa AAAAkey\n", KNOWNHOST_UNKNOWN},
        // A short line (a failed append's remains) neither hides nor spoils the next one.
        {"srv ssh-rsa\nsrv ssh-rsa AAAAkey\n", KNOWNHOST_KNOWN},
        {"srv\nsrv ssh-rsa AAAAkey\n", KNOWNHOST_KNOWN},
        {"srv ssh-rsa\n", KNOWNHOST_UNKNOWN},
        {"", KNOWNHOST_UNKNOWN},
        {"srv ssh-rsa AAAAkeyX\n", KNOWNHOST_CHANGED},
    };
    for (const auto& c : kCases) {
        WriteHostFile("\\known_hosts2", c.file);
        EXPECT_EQ(Lookup(srv), c.result) << c.file;
    }
}

TEST_F(KnownHostsFile, ComparesSsh1NumbersAsDecimalText) {
    WriteHostFile("\\known_hosts2", "[srv]:2222 1024 35 1234567\n");
    EXPECT_EQ(Lookup(Entry({"[srv]:2222", "1024", "35", "1234567"}), 1), KNOWNHOST_KNOWN);
    EXPECT_EQ(Lookup(Entry({"[srv]:2222", "1024", "035", "1234567"}), 1), KNOWNHOST_CHANGED);
    EXPECT_EQ(Lookup(Entry({"srv", "1024", "35", "1234567"}), 1), KNOWNHOST_UNKNOWN);
}

TEST_F(KnownHostsFile, OnlyAMissingFileMeansUnknown) {
    const Entry srv({"srv", "ssh-rsa", "AAAAkey"});
    EXPECT_EQ(Lookup(srv), KNOWNHOST_UNKNOWN);
    EXPECT_EQ(LookupKnownHost(u"\\no folder\\known_hosts2", srv.pointers.data(), srv.lengths.data(), 2, 3),
              KNOWNHOST_UNKNOWN);

    // Held open by another handle for longer than the retry: nothing can be concluded.
    WriteHostFile("\\known_hosts2", "srv ssh-rsa AAAAother\n");
    HANDLE holder = CreateFileW(kPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Lookup(srv), KNOWNHOST_UNREADABLE);
    EXPECT_FALSE(Append(srv));
    CloseHandle(holder);
    EXPECT_EQ(Lookup(srv), KNOWNHOST_CHANGED);

    // A folder where the file should be.
    std::filesystem::remove(Host("\\known_hosts2"));
    std::filesystem::create_directory(Host("\\known_hosts2"));
    EXPECT_EQ(Lookup(srv), KNOWNHOST_UNREADABLE);
}

TEST_F(KnownHostsFile, AppendsWholeLines) {
    const Entry a({"a", "ssh-rsa", "AAAA"}), b({"[b]:2222", "ssh-dss", "BBBB"});
    ASSERT_TRUE(Append(a));
    ASSERT_TRUE(Append(b));
    EXPECT_EQ(File(), "a ssh-rsa AAAA\n[b]:2222 ssh-dss BBBB\n");
    EXPECT_EQ(Lookup(a), KNOWNHOST_KNOWN);
    EXPECT_EQ(Lookup(b), KNOWNHOST_KNOWN);

    // A last line without its line end is kept apart from the new entry.
    WriteHostFile("\\known_hosts2", "a ssh-rsa AAAA");
    ASSERT_TRUE(Append(b));
    EXPECT_EQ(File(), "a ssh-rsa AAAA\n[b]:2222 ssh-dss BBBB\n");
    EXPECT_EQ(Lookup(a), KNOWNHOST_KNOWN);
    EXPECT_EQ(Lookup(b), KNOWNHOST_KNOWN);

    // Fields that would add fields or lines are refused and the file is left alone.
    for (const Entry& bad : {Entry({"x\nc", "ssh-rsa", "CCCC"}), Entry({"x c", "ssh-rsa", "CCCC"}),
                             Entry({"", "ssh-rsa", "CCCC"}), Entry({"c", "ssh-rsa", "CC\tCC"})}) {
        EXPECT_FALSE(Append(bad));
    }
    EXPECT_EQ(File(), "a ssh-rsa AAAA\n[b]:2222 ssh-dss BBBB\n");
}

TEST_F(KnownHostsFile, AFailedAppendLeavesTheFileAsItWas) {
    const std::string old = "a ssh-rsa AAAA\n";
    WriteHostFile("\\known_hosts2", old);
    const Entry big({"big", "ssh-rsa", std::string(3000, 'B')});

    // The host refuses to grow any file past 1000 bytes: the write stops part way.
    bool appended;
    {
        HostFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active());
        appended = Append(big);
    }

    EXPECT_FALSE(appended);
    EXPECT_EQ(File(), old);
    EXPECT_TRUE(Append(big));
    EXPECT_EQ(Lookup(big), KNOWNHOST_KNOWN);
}

TEST(KnownHostsText, FormatsHostFieldsFingerprintsAndDecimals) {
    IDvByteString name;
    EXPECT_FALSE(FormatKnownHostName("Srv", 3, 22, name));
    EXPECT_EQ(name.length, 0);
    ASSERT_TRUE(FormatKnownHostName("Srv", 3, 2222, name));
    EXPECT_STREQ(name.Text(), "[Srv]:2222");

    const BYTE digest[16] = {0x00, 0x01, 0xab, 0xff, 0x10, 0x20, 0x30, 0x40,
                             0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc9};
    char text[kFingerprintTextBytes];
    FormatFingerprint(text, digest);
    EXPECT_STREQ(text, "00:01:ab:ff:10:20:30:40:50:60:70:80:90:a0:b0:c9");

    // SSH1: MD5 of the modulus bytes then the exponent bytes; zeros without a key.
    const Bignum n(BN_new()), e(BN_new());
    BN_set_word(n.get(), 0x010203);
    BN_set_word(e.get(), 0x23);
    FormatSsh1Fingerprint(text, n.get(), e.get());
    BYTE expected[16];
    const BYTE bytes[] = {1, 2, 3, 0x23};
    EVP_Digest(bytes, sizeof bytes, expected, nullptr, EVP_md5(), nullptr);
    char expectedText[kFingerprintTextBytes];
    FormatFingerprint(expectedText, expected);
    EXPECT_STREQ(text, expectedText);
    FormatSsh1Fingerprint(text, nullptr, e.get());
    EXPECT_STREQ(text, "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00");

    const struct {
        const char* hex;
        bool negative;
        const char* decimal;
    } kNumbers[] = {{"0", false, "0"},
                    {"3B9ACA00", false, "1000000000"},  // a whole group of nine zeros
                    {"3B9AC9FF", false, "999999999"},
                    {"10000000000000000", true, "-18446744073709551616"}};
    for (const auto& c : kNumbers) {
        BIGNUM* raw = nullptr;
        BN_hex2bn(&raw, c.hex);
        const Bignum number(raw);
        BN_set_negative(number.get(), c.negative);
        IDvByteString out;
        EXPECT_EQ(BignumToDecimal(number.get(), out), int32_t(std::strlen(c.decimal)));
        EXPECT_STREQ(out.Text(), c.decimal);
    }
}

}  // namespace
