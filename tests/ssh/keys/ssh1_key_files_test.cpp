// SSH1 private key files made at test time by puttygen -t rsa1, plain and with a passphrase:
// each key must come out with the numbers the tool prints and answer an RSA challenge as the
// server checks it. Then the passphrase dialogue, the status of broken files, the agent blobs,
// and a truncation loop over one valid file.
#include <gtest/gtest.h>
#include <openssl/core_names.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ssh/keys/ssh1_private_key.h"
#include "ssh/keys/ssh1_rsa.h"
#include "tests/common/temp_device_root.h"
#include "tests/ssh/keys/key_tools.h"

namespace {

// Checks the SSH-1 private key loader against keys that puttygen makes afresh. Make writes a key
// file under \keys and can return the tool's public line, Edited changes the bytes of a plain one,
// and the tests load the result through the key class. A Dialogue stands in for the user: its
// scripted answers drive the prompts and its records show what was asked. Results are judged by
// the return value, the status, the key itself and the number of prompts.
constexpr char kPassphrase[] = "rsa1 words";
constexpr char kComment[] = "tester@ssh1";

struct Ssh1Form {
    const char* name;
    const char* passphrase;
};
const Ssh1Form kForms[] = {{"Plain", ""}, {"Encrypted", kPassphrase}};

Bytes Md5(const Bytes& data) {
    Bytes digest(16);
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_md5(), nullptr);
    return digest;
}

std::string Number(const EVP_PKEY* key, const char* parameter) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, parameter, &raw) != 1) return "";
    char* text = BN_bn2dec(raw);
    std::string out = text;
    OPENSSL_free(text);
    BN_free(raw);
    return out;
}

class Ssh1KeyFiles : public TempDeviceRoot {
  protected:
    // Makes \keys\<name> with puttygen; its public line "bits e n comment" in pub.
    void Make(const std::string& name, const std::string& passphrase, std::string* pub = nullptr) {
        std::filesystem::create_directories(Host("\\keys"));
        const std::string file = Host("\\keys\\" + name).string();
        // puttygen reads the passphrase from a file, which stays for the later call that prints
        // the public line. For a plain key it holds just a line end, an empty passphrase.
        WriteWholeFile(file + ".pass", passphrase + "\n");
        ASSERT_TRUE(RunTool("puttygen -q -t rsa1 -b 1024 -C '" + std::string(kComment) + "' -o '" + file +
                            "' --new-passphrase '" + file + ".pass'"));
        // The header is 32 characters and a zero byte. The explicit length of 33 keeps that zero
        // in the expected string, which would otherwise end before it.
        ASSERT_EQ(ReadWholeFile(file).substr(0, 33), std::string("SSH PRIVATE KEY FILE FORMAT 1.1\n", 33));
        if (pub) *pub = ToolOutput("puttygen '" + file + "' --old-passphrase '" + file + ".pass' -O public");
    }
    static std::u16string Path(const std::string& name) {
        const std::string path = "\\keys\\" + name;
        return std::u16string(path.begin(), path.end());
    }
    // A valid plain file with its bytes changed by edit, written as \keys\edited.
    void Edited(const std::function<void(std::string&)>& edit) {
        Make("source", "");
        std::string bytes = ReadWholeFile(Host("\\keys\\source"));
        edit(bytes);
        WriteWholeFile(Host("\\keys\\edited"), bytes);
    }
};

class EverySsh1Form : public Ssh1KeyFiles, public ::testing::WithParamInterface<Ssh1Form> {};

TEST_P(EverySsh1Form, LoadsTheToolsKeyAndAnswersTheChallenge) {
    const Ssh1Form& form = GetParam();
    std::string pub;
    ASSERT_NO_FATAL_FAILURE(Make(form.name, form.passphrase, &pub));
    std::istringstream fields(pub);
    std::string bits, e, n;
    fields >> bits >> e >> n;
    ASSERT_FALSE(n.empty()) << pub;

    Dialogue dialogue;
    dialogue.passphrases = {form.passphrase};
    IDvSsh1PrivateKey key;
    ASSERT_TRUE(key.Load(Path(form.name).c_str(), Dialogue::Ask, Dialogue::Show, &dialogue, false))
        << key.Status();
    EXPECT_EQ(key.Status(), KEYFILE_OK);
    EXPECT_EQ(dialogue.prompts, *form.passphrase ? 1 : 0);
    if (*form.passphrase) {
        ASSERT_EQ(dialogue.shown.size(), 1u);
        // Dropping 6 characters removes \keys\, so the prompt for \keys\Encrypted must show
        // Encrypted (tester@ssh1).
        EXPECT_EQ(dialogue.shown[0], Path(form.name).substr(6) + u" (tester@ssh1)");
    }
    EXPECT_TRUE(dialogue.messages.empty());
    EXPECT_EQ(std::string(key.Comment().Text()), kComment);
    EXPECT_EQ(key.DisplayName().Text(), Path(form.name).substr(6));
    EXPECT_EQ(Number(key.Key(), OSSL_PKEY_PARAM_RSA_N), n);
    EXPECT_EQ(Number(key.Key(), OSSL_PKEY_PARAM_RSA_E), e);
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new(key.Key(), nullptr);
    EXPECT_EQ(EVP_PKEY_check(check), 1);  // includes the CRT coefficient, so the primes' order
    EVP_PKEY_CTX_free(check);

    // What a server does: encrypt 32 random bytes, expect MD5(them || session id) back.
    const Bytes challenge = {0x5a, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                             16,   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    Bytes sessionId(16, 0xc3);
    std::vector<uint8_t> encrypted;
    // Encrypted with the public half of the loaded key, whose n and e were compared with the
    // tool's above; only a matching private half gets the challenge back.
    ASSERT_TRUE(RsaPublicEncrypt(challenge.data(), challenge.size(), key.Key(), encrypted));
    BYTE response[16];
    key.ComputeChallengeResponse(response, encrypted.data(), int32_t(encrypted.size()), sessionId.data());
    Bytes expected = challenge;
    expected.insert(expected.end(), sessionId.begin(), sessionId.end());
    EXPECT_EQ(Bytes(response, response + 16), Md5(expected));
}

INSTANTIATE_TEST_SUITE_P(Puttygen, EverySsh1Form, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Ssh1Form>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Ssh1KeyFiles, APublicLoadOfAnEncryptedFileAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(Make("enc", kPassphrase));
    Dialogue dialogue;
    IDvSsh1PrivateKey key;
    ASSERT_TRUE(key.Load(Path("enc").c_str(), Dialogue::Ask, Dialogue::Show, &dialogue, true))
        << key.Status();
    EXPECT_EQ(dialogue.prompts, 0);
    EXPECT_EQ(key.DisplayName().length, 0);
    // The public identity: uint32 bits, then e and n as SSH-1 numbers.
    IDvByteBuffer blob;
    const int32_t length = key.GetPublicBlob(blob);
    // 4 bytes of key size, then e as a 2-byte bit count and 3 bytes, then n as a 2-byte bit count
    // and 1024 / 8 = 128 bytes: 139 in all.
    ASSERT_EQ(length, 4 + 5 + 2 + 128);
    // 0, 0, 4, 0 is 1024; 0, 17 is the bit count of e; 1, 0, 1 is 65537, which needs 17 bits.
    EXPECT_EQ(Bytes(blob.data, blob.data + 9), (Bytes{0, 0, 4, 0, 0, 17, 1, 0, 1}));
    EXPECT_EQ(Bytes(blob.data + 9, blob.data + 11), (Bytes{4, 0}));
}

TEST_F(Ssh1KeyFiles, AWrongPassphraseAsksRetryWithTheNameAndComment) {
    ASSERT_NO_FATAL_FAILURE(Make("enc", kPassphrase));
    // In the form Show records: message, title and style joined by bars. Style 21 is 0x10 plus 5,
    // the Win32 error icon with Retry and Cancel buttons.
    const std::string question =
        "Decrypted RSA/SSH1 private key file is corrupted or in unknown format. Please check your passphrase "
        "for the key file:\n\n> enc (tester@ssh1)\n|Private Key|21";
    {
        Dialogue dialogue;
        dialogue.passphrases = {"wrong", kPassphrase};
        dialogue.buttons = {kRetry};
        IDvSsh1PrivateKey key;
        EXPECT_TRUE(key.Load(Path("enc").c_str(), Dialogue::Ask, Dialogue::Show, &dialogue, false))
            << key.Status();
        EXPECT_EQ(dialogue.messages, std::vector<std::string>{question});
        EXPECT_EQ(dialogue.prompts, 2);
    }
    {
        Dialogue dialogue;
        // No button is scripted, so Show returns kCancel and the load ends without a key.
        dialogue.passphrases = {"wrong"};
        IDvSsh1PrivateKey key;
        EXPECT_FALSE(key.Load(Path("enc").c_str(), Dialogue::Ask, Dialogue::Show, &dialogue, false));
        EXPECT_EQ(key.Status(), KEYFILE_CANCELLED);
        EXPECT_EQ(key.Key(), nullptr);
        EXPECT_EQ(dialogue.messages, std::vector<std::string>{question});
    }
    {
        Dialogue cancelled;
        IDvSsh1PrivateKey key;
        EXPECT_FALSE(key.Load(Path("enc").c_str(), Dialogue::Ask, Dialogue::Show, &cancelled, false));
        EXPECT_EQ(key.Status(), KEYFILE_CANCELLED);
        EXPECT_TRUE(cancelled.messages.empty());
    }
}

TEST_F(Ssh1KeyFiles, BrokenFilesGiveTheirStatusWithoutAPrompt) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
        int32_t status;
    };
    const Case cases[] = {
        {"33 bytes", [](std::string& b) { b.resize(33); }, KEYFILE_UNKNOWN_FORMAT},
        {"over 1 MiB", [](std::string& b) { b.resize(1048576, 'x'); }, KEYFILE_UNKNOWN_FORMAT},
        {"other header", [](std::string& b) { b[4] = 'X'; }, KEYFILE_UNKNOWN_FORMAT},
        {"cipher 1", [](std::string& b) { b[33] = 1; }, KEYFILE_INVALID_DATA},
        {"check bytes differ",
         [](std::string& b) {
             // After n, e and the comment: two check bytes, then the same again.
             const size_t comment = b.find(kComment);
             // Skips the comment and the first pair, so the flip hits the first byte of the
             // repeated pair and the two can no longer agree.
             b[comment + std::strlen(kComment) + 2] ^= 1;
         },
         KEYFILE_INVALID_DATA},
        {"even modulus",
         [](std::string& b) {
             // The bit count of n is at offset 42, after 33 header bytes, the cipher byte and 8
             // bytes more. Here 4 << 8 | 0 is 1024, so n takes 128 bytes from offset 44 and its
             // last is at 171; clearing the low bit there makes it even.
             const size_t nBytes = (size_t(uint8_t(b[42])) << 8 | uint8_t(b[43])) / 8;
             b[44 + nBytes - 1] &= '\xfe';
         },
         KEYFILE_INVALID_DATA},
        {"lower-case header",
         [](std::string& b) {
             // Stops before the zero byte at index 32. The header must match without regard to
             // case, so this is the one edit that still loads.
             for (size_t i = 0; i < 32; ++i) b[i] = char(std::tolower(uint8_t(b[i])));
         },
         KEYFILE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Edited(c.edit));
        Dialogue dialogue;
        IDvSsh1PrivateKey key;
        EXPECT_EQ(key.Load(Path("edited").c_str(), Dialogue::Ask, Dialogue::Show, &dialogue, false),
                  c.status == KEYFILE_OK);
        EXPECT_EQ(key.Status(), c.status);
        EXPECT_EQ(key.Key() != nullptr, c.status == KEYFILE_OK);
        EXPECT_EQ(dialogue.prompts, 0);
    }
    IDvSsh1PrivateKey missing;
    // Ask and Show would dereference the null context, so this also demands that a missing file
    // calls neither.
    EXPECT_FALSE(missing.Load(u"\\keys\\none", Dialogue::Ask, Dialogue::Show, nullptr, true));
    EXPECT_EQ(missing.Status(), KEYFILE_CANNOT_OPEN);
}

TEST_F(Ssh1KeyFiles, EveryTruncationFailsCleanly) {
    ASSERT_NO_FATAL_FAILURE(Make("whole", ""));
    const std::string bytes = ReadWholeFile(Host("\\keys\\whole"));
    // Only the padding after q (up to 7 bytes) may go without the key changing.
    size_t firstLoad = bytes.size();
    for (size_t size = 0; size < bytes.size(); ++size) {
        WriteWholeFile(Host("\\keys\\cut"), bytes.substr(0, size));
        IDvSsh1PrivateKey key;
        const bool loaded = key.Load(Path("cut").c_str(), Dialogue::Ask, Dialogue::Show, nullptr, false);
        EXPECT_EQ(key.Key() != nullptr, loaded) << size;
        // Remembers the first length that loads; from then on every longer one must load as well,
        // so there is one boundary and no gap above it.
        if (loaded && firstLoad == bytes.size()) firstLoad = size;
        EXPECT_EQ(loaded, size >= firstLoad) << size;
    }
    // If no cut loads, firstLoad is still the full size and this holds; otherwise at most 7 bytes
    // of padding were cut.
    EXPECT_GE(firstLoad + 7, bytes.size());
}

TEST_F(Ssh1KeyFiles, ThePrivateBlobRebuildsTheKeyOverItsPublicPart) {
    ASSERT_NO_FATAL_FAILURE(Make("enc", kPassphrase));
    Dialogue dialogue;
    dialogue.passphrases = {kPassphrase};
    IDvSsh1PrivateKey full;
    ASSERT_TRUE(full.Load(Path("enc").c_str(), Dialogue::Ask, Dialogue::Show, &dialogue, false));
    IDvByteBuffer blob;
    const int32_t length = full.GetPrivateBlob(blob);
    ASSERT_GT(length, 0);

    IDvSsh1PrivateKey rebuilt;
    EXPECT_EQ(rebuilt.LoadPrivatePart(blob.data, length), -1);  // no public part yet
    ASSERT_TRUE(rebuilt.Load(Path("enc").c_str(), nullptr, nullptr, nullptr, true));
    // One byte short is refused, and the object stays usable: the next call rebuilds the key from
    // the full blob and returns its length.
    EXPECT_EQ(rebuilt.LoadPrivatePart(blob.data, length - 1), -1);
    EXPECT_EQ(rebuilt.LoadPrivatePart(blob.data, length), length);
    // The private exponent is compared by itself, because EVP_PKEY_eq looks only at the public
    // parts.
    EXPECT_EQ(Number(rebuilt.Key(), OSSL_PKEY_PARAM_RSA_D), Number(full.Key(), OSSL_PKEY_PARAM_RSA_D));
    EXPECT_EQ(EVP_PKEY_eq(rebuilt.Key(), full.Key()), 1);
}

}  // namespace
