// Public key files in both forms: the one-line files ssh-keygen and puttygen write, the
// RFC 4716 block puttygen writes, hand-made variants of both, their statuses, and a mutation
// loop over one valid file of each form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ssh/keys/public_key_blob.h"
#include "tests/common/temp_device_root.h"
#include "tests/ssh/keys/key_tools.h"

namespace {

// Runs the public key reader on real files and checks the blob, type name and status it leaves
// behind. Test input is either written through `Load` or produced by command-line tools in
// `host_`, and both are opened by device path, so `host_ / "rsa.pub"` is loaded as `\rsa.pub`.
// Expected blobs come from `OneLineBlob`, not from the reader under test. Loads within a test
// share one `key`, so its results must be checked before the next load.
class PublicKeyFile : public TempDeviceRoot {
  protected:
    // Loads the bytes as \k.pub.
    bool Load(const std::string& text) {
        WriteHostFile("\\k.pub", text);
        return key.Load(u"\\k.pub");
    }
    // A null blob becomes empty `Bytes`, so a comparison after a failed load reports a mismatch
    // instead of reading through null.
    Bytes Blob() const {
        int32_t length = 0;
        const BYTE* data = key.GetBlob(&length);
        return data ? Bytes(data, data + length) : Bytes();
    }
    IDvPublicKeyBlob key;
};

TEST_F(PublicKeyFile, ReadsWhatTheToolsWrite) {
    const std::string folder = host_.string();
    ASSERT_TRUE(RunTool("cd '" + folder +
                        "' && ssh-keygen -q -t rsa -b 1024 -N '' -C 'my comment' -f rsa && "
                        "ssh-keygen -q -t dsa -N '' -f dsa && puttygen dsa -O public -o dsa.rfc4716"));
    const std::string rsaLine = ReadWholeFile(host_ / "rsa.pub");
    const std::string dsaLine = ReadWholeFile(host_ / "dsa.pub");
    ASSERT_NE(ReadWholeFile(host_ / "dsa.rfc4716").find("---- BEGIN SSH2 PUBLIC KEY ----\nComment: "),
              std::string::npos);

    ASSERT_TRUE(key.Load(u"\\rsa.pub"));
    EXPECT_EQ(key.status, KEYFILE_OK);
    EXPECT_STREQ(key.keyType.Text(), "ssh-rsa");
    EXPECT_EQ(Blob(), OneLineBlob(rsaLine));

    // puttygen converted the same DSA key, so the block must give the blob that ssh-keygen put in
    // dsa.pub.
    ASSERT_TRUE(key.Load(u"\\dsa.rfc4716"));
    EXPECT_STREQ(key.keyType.Text(), "ssh-dss");
    EXPECT_EQ(Blob(), OneLineBlob(dsaLine));

    // The name in the first field is not compared with the one in the blob.
    ASSERT_TRUE(Load("ssh-dss" + rsaLine.substr(7)));
    // `substr(7)` drops the leading "ssh-rsa", so the line claims ssh-dss while its blob still
    // names ssh-rsa; the blob's name must win.
    EXPECT_STREQ(key.keyType.Text(), "ssh-rsa");
}

TEST_F(PublicKeyFile, ReadsRfc4716BlocksWithContinuedHeadersAndSplitBodies) {
    // A blob of 22 bytes: string "ssh-rsa", mpint 35, mpint 0x0ff1.
    const Bytes blob = OneLineBlob("x AAAAB3NzaC1yc2EAAAABIwAAAAIP8Q==");
    // The body lines hold 8, 10 and 14 characters. The second ends two characters into a base64
    // group of four, so decoding each line on its own would lose bits; the partial group has to
    // carry over.
    ASSERT_TRUE(
        Load("\r\n  ---- BEGIN SSH2 PUBLIC KEY ----\r\n"
             "Comment: \"a comment that goes on \\\r\n"
             "and on: still the comment\"\r\n"
             "x-Other: 1\r\n"
             "AAAAB3Nz\r\naC1yc2EAAA\r\nABIwAAAAIP8Q==\r\n"
             "---- END SSH2 PUBLIC KEY ----\r\n"))
        << key.status;
    EXPECT_EQ(Blob(), blob);
    // Without an end line the body runs to the end of the file.
    ASSERT_TRUE(Load("---- BEGIN SSH2 PUBLIC KEY ----\nAAAAB3NzaC1yc2EAAAABIwAAAAIP8Q=="));
    EXPECT_EQ(Blob(), blob);
}

// An unrecognised start gives KEYFILE_UNKNOWN_FORMAT; a recognised form with an unusable body
// gives KEYFILE_INVALID_DATA. "AAAABw==" decodes to 00 00 00 07, a length with no type name after
// it. "AAAAB3NzaC1yc2" gives 10 bytes, one short of the 4 + 7 that the name needs.
TEST_F(PublicKeyFile, GivesTheStatusOfWhatItCannotRead) {
    const struct {
        const char* name;
        const char* text;
        int32_t status;
    } kCases[] = {
        {"empty", "", KEYFILE_UNKNOWN_FORMAT},
        {"other key type", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE7z comment\n", KEYFILE_UNKNOWN_FORMAT},
        {"type in capitals", "SSH-RSA AAAAB3NzaC1yc2EAAAABIwAAAAIP8Q==\n", KEYFILE_UNKNOWN_FORMAT},
        {"other begin line", "---- BEGIN SSH2 PUBLIC KEYS ----\nAAAAB3NzaC1yc2EAAAABIwAAAAIP8Q==\n",
         KEYFILE_UNKNOWN_FORMAT},
        {"begin line with a trailing blank",
         "---- BEGIN SSH2 PUBLIC KEY ---- \nAAAAB3NzaC1yc2EAAAABIwAAAAIP8Q==\n", KEYFILE_UNKNOWN_FORMAT},
        {"no base64", "ssh-rsa\n", KEYFILE_INVALID_DATA},
        {"four bytes", "ssh-rsa AAAABw==\n", KEYFILE_INVALID_DATA},
        {"type string past the end", "ssh-rsa AAAAB3NzaC1yc2\n", KEYFILE_INVALID_DATA},
        {"block without a body", "---- BEGIN SSH2 PUBLIC KEY ----\nComment: x\n", KEYFILE_INVALID_DATA},
        {"block with an empty body", "---- BEGIN SSH2 PUBLIC KEY ----\n---- END SSH2 PUBLIC KEY ----\n",
         KEYFILE_INVALID_DATA},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(Load(c.text)) << c.name;
        EXPECT_EQ(key.status, c.status) << c.name;
        EXPECT_EQ(key.GetBlob(nullptr), nullptr) << c.name;
        EXPECT_EQ(key.keyType.length, 0) << c.name;
    }
    EXPECT_FALSE(key.Load(u"\\missing.pub"));
    EXPECT_EQ(key.status, KEYFILE_CANNOT_OPEN);
}

TEST_F(PublicKeyFile, MutatedFilesNeverBreakTheReader) {
    const std::string folder = host_.string();
    ASSERT_TRUE(RunTool("cd '" + folder +
                        "' && ssh-keygen -q -t rsa -b 1024 -N '' -f rsa && "
                        "puttygen rsa -O public -o rsa.rfc4716"));
    for (const char* name : {"rsa.pub", "rsa.rfc4716"}) {
        const std::string valid = ReadWholeFile(host_ / name);
        // Each position gives two variants: one flipped bit, and the file cut before that byte. At
        // i = 10 that is mask 4 and a 10-byte prefix; i = 0 gives an empty file.
        for (size_t i = 0; i < valid.size(); ++i) {
            std::string flipped = valid;
            flipped[i] = char(flipped[i] ^ (1 << (i % 8)));
            for (const std::string& v : {flipped, valid.substr(0, i)}) {
                if (Load(v)) {
                    // A mutation may still load, for instance when it only touches the comment, so
                    // success is allowed but the blob must exceed its 4-byte length prefix.
                    EXPECT_GT(key.blobLength, 4);
                    EXPECT_EQ(key.status, KEYFILE_OK);
                } else {
                    // The file exists on every pass, so KEYFILE_CANNOT_OPEN would be wrong here.
                    EXPECT_TRUE(key.status == KEYFILE_UNKNOWN_FORMAT || key.status == KEYFILE_INVALID_DATA);
                }
            }
        }
    }
}

}  // namespace
