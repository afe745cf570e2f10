// What a known-hosts line shows as a row, which lines make none, and the order of rows.
#include "tools/known_hosts/known_host_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/known_hosts/known_host_fixtures.h"

namespace {

// Checks the row code from both ends: text lines go through Describe and are compared field by
// field or only for being refused, while the sort order is checked on row data built by hand.
// Described holds plain copies of a row's fields, so expected values can be written as literals in
// the case tables. The marker passed beside a line says which of the two file formats it is parsed
// as, and the same text can be valid under one and refused under the other.
struct Described {
    bool made;
    std::string host;
    uint32_t port;
    std::string description;
    std::string fingerprint;
};

// The host is copied by pointer and length. The fields are copied even when no row was made, so a
// caller must look at `made` first.
Described Describe(const std::string& line, char marker) {
    IDvKnownHostRow row;
    const bool made = DescribeKnownHostLine(line.data(), int32_t(line.size()), marker, row);
    return {made, std::string(row.host.Text(), size_t(row.host.length)), row.port, row.description,
            row.fingerprint};
}

TEST(KnownHostRows, LinesOfBothFilesShowHostPortTypeAndFingerprint) {
    const std::string rsa = KnownHostFixture("rsa1024.b64");
    const std::string dsa = KnownHostFixture("dsa1024.b64");
    const struct {
        std::string line;
        char marker;
        Described expected;
    } cases[] = {
        {"[srv]:2222 ssh-rsa " + rsa,
         kKnownHostsSsh2Marker,
         {true, "srv", 2222, "RSA / 1024 bits / SSH2", kRsaFingerprint}},
        // The key type field is not read: the blob's own type decides.
        {"127.0.0.1\tssh-dss " + rsa + " # a comment",
         kKnownHostsSsh2Marker,
         {true, "127.0.0.1", 22, "RSA / 1024 bits / SSH2", kRsaFingerprint}},
        {"host.example ssh-dss " + dsa,
         kKnownHostsSsh2Marker,
         {true, "host.example", 22, "DSA / 1024 bits / SSH2", kDsaFingerprint}},
        {"[10.0.0.1]:2022 " + KnownHostFixture("ssh1_rsa1024.txt"),
         kKnownHostsSsh1Marker,
         {true, "10.0.0.1", 2022, "RSA1 / 1024 bits / SSH1", kSsh1Fingerprint}},
        // A port that is no positive number keeps the whole field as the host.
        {"[srv]:0 ssh-rsa " + rsa,
         kKnownHostsSsh2Marker,
         {true, "[srv]:0", 22, "RSA / 1024 bits / SSH2", kRsaFingerprint}},
    };
    for (const auto& c : cases) {
        const Described got = Describe(c.line, c.marker);
        // Only the start of the line is shown on a failure, enough to tell the case without
        // printing the whole key blob.
        SCOPED_TRACE(c.line.substr(0, 40));
        EXPECT_TRUE(got.made);
        EXPECT_EQ(got.host, c.expected.host);
        EXPECT_EQ(got.port, c.expected.port);
        EXPECT_EQ(got.description, c.expected.description);
        EXPECT_EQ(got.fingerprint, c.expected.fingerprint);
    }
}

TEST(KnownHostRows, DamagedLinesMakeNoRow) {
    const std::string rsa = KnownHostFixture("rsa1024.b64");
    // Drops five characters, the length of "1024 ", so the text starts at the exponent and the
    // cases below can supply or leave out the bit count themselves.
    const std::string ssh1 = KnownHostFixture("ssh1_rsa1024.txt").substr(5);
    const struct {
        std::string line;
        char marker;
    } cases[] = {
        {"srv ssh-rsa " + KnownHostFixture("type_ssh.b64"), kKnownHostsSsh2Marker},
        {"srv ssh-rsa " + KnownHostFixture("type_dss_cert.b64"), kKnownHostsSsh2Marker},
        {"srv ssh-rsa " + KnownHostFixture("type_empty.b64"), kKnownHostsSsh2Marker},
        {"srv ssh-rsa " + KnownHostFixture("rsa_truncated.b64"), kKnownHostsSsh2Marker},
        {"srv ssh-rsa " + rsa.substr(0, 30), kKnownHostsSsh2Marker},
        {"srv ssh-rsa", kKnownHostsSsh2Marker},
        {"srv ssh-rsa #" + rsa, kKnownHostsSsh2Marker},
        {"# srv ssh-rsa " + rsa, kKnownHostsSsh2Marker},
        {"srv ssh-rsa !!!!", kKnownHostsSsh2Marker},
        {"srv 1024 " + ssh1.substr(0, ssh1.find(' ')) + " 12x45", kKnownHostsSsh1Marker},
        {"srv 1024 65537", kKnownHostsSsh1Marker},
        {"srv 1024 65537 0", kKnownHostsSsh1Marker},
        {"srv 1024 65537 " + std::string(size_t(kMaxKnownHostNumberDigits) + 1, '7'), kKnownHostsSsh1Marker},
        // An SSH2 line in the SSH1 file, and the other way round.
        {"srv ssh-rsa " + rsa + " x", kKnownHostsSsh1Marker},
        {"srv " + ssh1, kKnownHostsSsh2Marker},
    };
    for (const auto& c : cases) EXPECT_FALSE(Describe(c.line, c.marker).made) << c.line.substr(0, 60);
}

IDvByteString RowData(const std::string& host) {
    IDvByteString data;
    // Row data carries its marker as a leading byte before the host, unlike the lines above, where
    // the marker is a separate argument.
    data.Assign("\2", 1);
    data.Append(host.data(), int32_t(host.size()));
    data.Append(" ssh-rsa AAAA", 12);
    return data;
}

TEST(KnownHostRows, AddressesByValueThenNamesInByteOrderLowerPortFirst) {
    // Each host sorts before every later one, and after every earlier one.
    const std::vector<std::string> ordered = {
        "9.0.0.1", "10.0.0.1",  "[10.0.0.1]:2022", "200.1.1.1", "255.255.255.255", "300.1.1.1",
        "Zeta",    "[Zeta]:80", "[Zeta]:2222",     "alpha",     "alpha.example",   "beta",
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const int order = CompareKnownHostRows(RowData(ordered[i]), RowData(ordered[j]));
            const int expected = i < j ? -1 : i > j ? 1 : 0;
            // Only the sign of the result counts, so it is folded to -1, 0 or 1 before the
            // comparison.
            EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, expected) << ordered[i] << " / " << ordered[j];
        }
    }
}

}  // namespace
