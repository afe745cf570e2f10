// Private key files made at test time by ssh-keygen, openssl and puttygen in every form the
// loader reads: each key must come out with the public blob the tools print for it and sign
// what the independent host-key verifier accepts. Then the passphrase dialogue, the status of
// broken files, and a mutation loop over one valid file of each form.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/private_key_file.h"
#include "tests/common/temp_device_root.h"
#include "tests/ssh/keys/key_tools.h"

namespace {

constexpr char kPassphrase[] = "secret words";
// Longer than the 24 bytes of a 3des-cbc key.
constexpr char kLongPassphrase[] = "a passphrase of thirty chars!!";
struct KeyForm {
    const char* name;
    int type;
    // Shell commands: F is the key file's host path, P the passphrase, PF a file holding it. A
    // leading "R " or "D " first makes an openssl RSA key, or DSA parameters and key, in F.p8.
    const char* make;
    const char* publicKey;  // prints the one-line public key of F
    const char* marker;     // text the tool's file must hold, so the form is the one meant
    const char* passphrase;
};

constexpr char kDsaParams[] =
    "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt "
    "dsa_paramgen_q_bits:160 "
    "-out F.params && openssl genpkey -paramfile F.params -out F.p8 && ";
constexpr char kRsaPkcs8[] = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out F.p8 && ";

const KeyForm kKeyForms[] = {
    {"RsaPemSshKeygen", IDvSshKey::kTypeRsa, "ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -f F",
     "ssh-keygen -y -f F", "-----BEGIN RSA PRIVATE KEY-----\nMII", ""},
    {"DsaPemSshKeygen", IDvSshKey::kTypeDsa, "ssh-keygen -q -t dsa -m PEM -N '' -f F", "ssh-keygen -y -f F",
     "-----BEGIN DSA PRIVATE KEY-----\nMII", ""},
    {"RsaPemSshKeygenAes128", IDvSshKey::kTypeRsa, "ssh-keygen -q -t rsa -b 1024 -m PEM -N \"$P\" -f F",
     "ssh-keygen -y -P \"$P\" -f F", "DEK-Info: AES-128-CBC,", kPassphrase},
    {"RsaPemOpensslDes3", IDvSshKey::kTypeRsa,
     "R openssl rsa -in F.p8 -traditional -des3 -passout env:P -out F", "ssh-keygen -y -P \"$P\" -f F",
     "DEK-Info: DES-EDE3-CBC,", kPassphrase},
    {"RsaPemOpensslAes128", IDvSshKey::kTypeRsa,
     "R openssl rsa -in F.p8 -traditional -aes128 -passout env:P -out F", "ssh-keygen -y -P \"$P\" -f F",
     "DEK-Info: AES-128-CBC,", kPassphrase},
    {"DsaPemOpensslDes3", IDvSshKey::kTypeDsa, "D openssl dsa -in F.p8 -des3 -passout env:P -out F",
     "ssh-keygen -y -P \"$P\" -f F",
     "-----BEGIN DSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CBC,", kPassphrase},
    {"DsaPemOpensslAes128", IDvSshKey::kTypeDsa, "D openssl dsa -in F.p8 -aes128 -passout env:P -out F",
     "ssh-keygen -y -P \"$P\" -f F", "DEK-Info: AES-128-CBC,", kPassphrase},
    {"RsaSshComPuttygen", IDvSshKey::kTypeRsa,
     "puttygen -q -t rsa -b 1024 -O private-sshcom -o F --new-passphrase PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout", "\"\nP2/56wAAA", ""},
    {"RsaSshComPuttygen3des", IDvSshKey::kTypeRsa,
     "puttygen -q -t rsa -b 1024 -O private-sshcom -o F --new-passphrase PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout",
     "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY", kPassphrase},
    {"DsaSshComPuttygen", IDvSshKey::kTypeDsa,
     "puttygen -q -t dsa -b 1024 -O private-sshcom -o F --new-passphrase PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout",
     "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY", ""},
    {"DsaSshComPuttygen3des", IDvSshKey::kTypeDsa,
     "puttygen -q -t dsa -b 1024 -O private-sshcom -o F --new-passphrase PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout",
     "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY", kPassphrase},
    // RSA keys with other public exponents, through puttygen's import of an openssl key.
    {"RsaSshComExponent3", IDvSshKey::kTypeRsa,
     "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_pubexp:3 -out F.p8 && "
     "openssl rsa -in F.p8 -traditional -out F.pem && puttygen F.pem -O private-sshcom -o F --new-passphrase "
     "PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout", "---- BEGIN SSH2", kPassphrase},
    {"RsaSshComExponent17", IDvSshKey::kTypeRsa,
     "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_pubexp:17 -out F.p8 "
     "&& "
     "openssl rsa -in F.p8 -traditional -out F.pem && puttygen F.pem -O private-sshcom -o F --new-passphrase "
     "PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout", "---- BEGIN SSH2", ""},
    {"RsaSshComExponent35", IDvSshKey::kTypeRsa,
     "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_pubexp:35 -out F.p8 "
     "&& "
     "openssl rsa -in F.p8 -traditional -out F.pem && puttygen F.pem -O private-sshcom -o F --new-passphrase "
     "PF",
     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout", "---- BEGIN SSH2", kPassphrase},
};

// The command with F, PF and P filled in and the R/D prefixes expanded.
std::string Expand(const std::string& command, const std::string& file, const char* passphrase) {
    std::string c = command;
    if (c.rfind("R ", 0) == 0) c = kRsaPkcs8 + c.substr(2);
    if (c.rfind("D ", 0) == 0) c = kDsaParams + c.substr(2);
    std::string out = "cd '" + std::filesystem::path(file).parent_path().string() + "' && P='" + passphrase +
                      "' && export P && printf '%s' \"$P\" > '" + file + ".pw' && ";
    for (size_t i = 0; i < c.size(); ++i) {
        if (c.compare(i, 2, "PF") == 0) {
            out += "'" + file + ".pw'";
            ++i;
        } else if (c[i] == 'F' && (i == 0 || c[i - 1] == ' ') &&
                   (i + 1 == c.size() || c[i + 1] == ' ' || c[i + 1] == '.')) {
            out += "'" + file + "'";
        } else {
            out += c[i];
        }
    }
    return out;
}

class KeyFiles : public TempDeviceRoot {
  protected:
    // Makes the key file \keys\<name> with the form's tool; its one-line public key in pub.
    void Make(const KeyForm& form, std::string* pub = nullptr) {
        std::filesystem::create_directories(Host("\\keys"));
        const std::string file = Host(std::string("\\keys\\") + form.name).string();
        ASSERT_TRUE(RunTool(Expand(form.make, file, form.passphrase)))
            << Expand(form.make, file, form.passphrase);
        ASSERT_NE(ReadWholeFile(file).find(form.marker), std::string::npos) << ReadWholeFile(file);
        if (pub) *pub = ToolOutput(Expand(form.publicKey, file, form.passphrase));
    }
    static std::u16string DevicePath(const KeyForm& form) {
        const std::string name = std::string("\\keys\\") + form.name;
        return std::u16string(name.begin(), name.end());
    }

    // The key signs data that the host-key verifier accepts with the tool's public blob.
    static void ExpectSignsFor(IDvSshKey& key, const Bytes& blob) {
        std::unique_ptr<IDvSshHostKeyMethod> verifier =
            CreateHostKeyMethod(key.GetType() == IDvSshKey::kTypeRsa ? "ssh-rsa" : "ssh-dss");
        ASSERT_TRUE(verifier->ParsePublicKey(blob.data(), blob.size()));
        const std::string data = "session id and request";
        ASSERT_TRUE(key.RestartDigest());
        ASSERT_TRUE(key.UpdateDigest(data.data(), data.size()));
        int32_t length = 0;
        const BYTE* signature = key.Sign(&length);
        ASSERT_NE(signature, nullptr);
        // RSA signatures are as long as the modulus, DSA ones r and s of 20 bytes each.
        EXPECT_EQ(length, key.GetType() == IDvSshKey::kTypeRsa ? EVP_PKEY_get_size(key.Key()) : 40);
        IDvPacketBuffer wire;
        const char* name = verifier->Name();
        PutSshString(wire, name, std::strlen(name));
        PutSshString(wire, signature, size_t(length));
        EXPECT_TRUE(verifier->VerifySignature(wire.data, size_t(wire.length),
                                              reinterpret_cast<const uint8_t*>(data.data()), data.size()));
        EXPECT_FALSE(verifier->VerifySignature(wire.data, size_t(wire.length),
                                               reinterpret_cast<const uint8_t*>("other"), 5));
    }
};

class EveryKeyForm : public KeyFiles, public ::testing::WithParamInterface<KeyForm> {};

TEST_P(EveryKeyForm, LoadsTheKeyTheToolMade) {
    const KeyForm& form = GetParam();
    std::string pub;
    ASSERT_NO_FATAL_FAILURE(Make(form, &pub));
    const Bytes blob = OneLineBlob(pub);
    ASSERT_FALSE(blob.empty()) << pub;

    const std::u16string path = DevicePath(form);
    Dialogue dialogue;
    dialogue.passphrases = {form.passphrase};
    IDvSshPrivateKeyFile file;
    ASSERT_TRUE(file.Load(path.c_str(), Dialogue::Ask, Dialogue::Show, &dialogue)) << file.status;
    EXPECT_EQ(file.status, KEYFILE_OK);
    EXPECT_EQ(dialogue.prompts, *form.passphrase ? 1 : 0);
    EXPECT_TRUE(dialogue.messages.empty());
    ASSERT_NE(file.key, nullptr);
    EXPECT_EQ(file.key->GetType(), form.type);

    IDvPacketBuffer own;
    ASSERT_TRUE(file.key->GetPublicKeyBlob(own));
    EXPECT_EQ(Bytes(own.data, own.data + own.length), blob);
    ExpectSignsFor(*file.key, blob);

    // Through the login agent's blob and back: the same key.
    IDvByteBuffer agent;
    const int32_t agentLength = file.key->SaveAgentBlob(agent);
    ASSERT_GT(agentLength, 1);
    EXPECT_EQ(agent.data[0], form.type);
    IDvSshPrivateKeyFile fromAgent;
    ASSERT_TRUE(fromAgent.LoadFromAgentBlob(agent.data, agentLength));
    IDvPacketBuffer again;
    ASSERT_TRUE(fromAgent.key->GetPublicKeyBlob(again));
    EXPECT_EQ(Bytes(again.data, again.data + again.length), blob);
    ExpectSignsFor(*fromAgent.key, blob);
    // Cut short, or with another kind byte, it builds nothing.
    EXPECT_FALSE(fromAgent.LoadFromAgentBlob(agent.data, agentLength - 1));
    EXPECT_EQ(fromAgent.key, nullptr);
    agent.data[0] = 3;
    EXPECT_FALSE(fromAgent.LoadFromAgentBlob(agent.data, agentLength));
    EXPECT_FALSE(fromAgent.LoadFromAgentBlob(agent.data, 1));
}

const KeyForm kLongPassphraseForm = {"RsaSshComLong",
                                     IDvSshKey::kTypeRsa,
                                     "puttygen -q -t rsa -b 1024 -O private-sshcom -o F --new-passphrase PF",
                                     "puttygen F --old-passphrase PF -O public-openssh -o /dev/stdout",
                                     "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY",
                                     kLongPassphrase};

// 3DES-CBC with a zero IV over whole blocks, either way.
Bytes TripleDes(const Bytes& in, const BYTE* key, bool encrypt) {
    const BYTE iv[8] = {};
    Bytes out(in.size());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_CipherInit_ex(context, EVP_des_ede3_cbc(), nullptr, key, iv, encrypt);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, out.data(), &n, in.data(), int(in.size()));
    EVP_CIPHER_CTX_free(context);
    return out;
}

TEST_F(KeyFiles, ALongPassphraseKeysTripleDesWithItsFirst24Bytes) {
    std::string pub;
    ASSERT_NO_FATAL_FAILURE(Make(kLongPassphraseForm, &pub));
    const Bytes blob = OneLineBlob(pub);
    const std::string text = ReadWholeFile(Host("\\keys\\RsaSshComLong"));

    // The tool's file: the body lines after the headers (a ':' in them, '\\' continuing).
    std::istringstream in(text);
    std::string line, body;
    std::getline(in, line);
    bool continued = false;
    while (std::getline(in, line) && line[0] != '-') {
        if (continued || line.find(':') != std::string::npos) {
            continued = !line.empty() && line.back() == '\\';
            continue;
        }
        body += line;
    }
    const Bytes whole = OneLineBlob("x " + body);
    // magic, uint32, string type, string cipher, uint32, key data.
    SshReader reader(whole.data(), whole.size());
    reader.Uint32();
    reader.Uint32();
    reader.String();  // the key type
    ASSERT_TRUE(EqualsIgnoringCase(reader.String(), "3des-cbc"));
    reader.Uint32();
    ASSERT_TRUE(reader.Ok());
    const Bytes encrypted(reader.Rest().begin(), reader.Rest().end());
    const size_t prefix = whole.size() - encrypted.size();

    // The tool keyed 3DES with MD5(p) || MD5(p || MD5(p)) although the passphrase has 30 bytes.
    BYTE md5Key[32];
    const std::string p = kLongPassphrase;
    EVP_Digest(p.data(), p.size(), md5Key, nullptr, EVP_md5(), nullptr);
    std::string second = p + std::string(reinterpret_cast<char*>(md5Key), 16);
    EVP_Digest(second.data(), second.size(), md5Key + 16, nullptr, EVP_md5(), nullptr);
    const Bytes plain = TripleDes(encrypted, md5Key, false);
    IDvSshKeyRsa probe;
    EXPECT_TRUE(probe.LoadSshComBlob(plain.data(), int32_t(plain.size())));
    const Bytes misread = TripleDes(encrypted, reinterpret_cast<const BYTE*>(kLongPassphrase), false);
    IDvSshKeyRsa misreadProbe;
    EXPECT_FALSE(misreadProbe.LoadSshComBlob(misread.data(), int32_t(misread.size())));

    // The first 24 bytes of the passphrase do not open the tool's file, yet the passphrase
    // does, at its first entry and without any question.
    Dialogue dialogue;
    dialogue.passphrases = {kLongPassphrase};
    IDvSshPrivateKeyFile file;
    EXPECT_TRUE(file.Load(DevicePath(kLongPassphraseForm).c_str(), Dialogue::Ask, Dialogue::Show, &dialogue))
        << file.status;
    EXPECT_EQ(dialogue.prompts, 1);
    EXPECT_TRUE(dialogue.messages.empty());
    IDvPacketBuffer fromTool;
    ASSERT_TRUE(file.key->GetPublicKeyBlob(fromTool));
    EXPECT_EQ(Bytes(fromTool.data, fromTool.data + fromTool.length), blob);

    // The same key encrypted with those 24 bytes as the key loads too.
    Bytes rebuilt(whole.begin(), whole.begin() + std::ptrdiff_t(prefix));
    const Bytes reencrypted = TripleDes(plain, reinterpret_cast<const BYTE*>(kLongPassphrase), true);
    rebuilt.insert(rebuilt.end(), reencrypted.begin(), reencrypted.end());
    std::string armoured(rebuilt.size() * 2 + 4, '\0');
    armoured.resize(size_t(
        EVP_EncodeBlock(reinterpret_cast<BYTE*>(armoured.data()), rebuilt.data(), int(rebuilt.size()))));
    std::string lines = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n";
    for (size_t i = 0; i < armoured.size(); i += 70) lines += armoured.substr(i, 70) + "\n";
    lines += "---- END SSH2 ENCRYPTED PRIVATE KEY ----\n";
    WriteWholeFile(Host("\\keys\\rebuilt"), lines);
    Dialogue again;
    again.passphrases = {kLongPassphrase};
    ASSERT_TRUE(file.Load(u"\\keys\\rebuilt", Dialogue::Ask, Dialogue::Show, &again)) << file.status;
    IDvPacketBuffer own;
    ASSERT_TRUE(file.key->GetPublicKeyBlob(own));
    EXPECT_EQ(Bytes(own.data, own.data + own.length), blob);
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryKeyForm, ::testing::ValuesIn(kKeyForms),
                         [](const ::testing::TestParamInfo<KeyForm>& info) {
                             return std::string(info.param.name);
                         });

const KeyForm& FormNamed(const char* name) {
    for (const KeyForm& form : kKeyForms)
        if (std::strcmp(form.name, name) == 0) return form;
    std::abort();
}

constexpr char kBadKeyMessage[] =
    "Invalid private key data! The password you entered may be incorrect.|Private Key|53";

TEST_F(KeyFiles, AWrongPassphraseOffersRetryUntilCancel) {
    for (const char* name : {"RsaPemOpensslDes3", "RsaPemSshKeygenAes128", "DsaSshComPuttygen3des"}) {
        const KeyForm& form = FormNamed(name);
        ASSERT_NO_FATAL_FAILURE(Make(form));
        const std::u16string path = DevicePath(form);
        IDvSshPrivateKeyFile file;

        // Wrong, Retry, right: loaded after two prompts and one question.
        Dialogue retry;
        retry.passphrases = {"wrong", form.passphrase};
        retry.buttons = {kRetry};
        EXPECT_TRUE(file.Load(path.c_str(), Dialogue::Ask, Dialogue::Show, &retry)) << name;
        EXPECT_EQ(retry.prompts, 2);
        ASSERT_EQ(retry.messages.size(), 1u);
        EXPECT_EQ(retry.messages[0], kBadKeyMessage);

        // Wrong, then Cancel on the question.
        Dialogue cancel;
        cancel.passphrases = {"wrong", form.passphrase};
        EXPECT_FALSE(file.Load(nullptr, Dialogue::Ask, Dialogue::Show, &cancel));
        EXPECT_EQ(file.status, KEYFILE_CANCELLED);
        EXPECT_EQ(file.key, nullptr);
        EXPECT_EQ(cancel.prompts, 1);
        EXPECT_EQ(cancel.messages.size(), 1u);

        // Cancel on the prompt: no question.
        Dialogue none;
        EXPECT_FALSE(file.Load(nullptr, Dialogue::Ask, Dialogue::Show, &none));
        EXPECT_EQ(file.status, KEYFILE_CANCELLED);
        EXPECT_EQ(none.prompts, 1);
        EXPECT_TRUE(none.messages.empty());
    }
}

// A valid PEM RSA key written here, for the broken variants below.
std::string PemWithHeaders(const std::string& headers, const std::string& body) {
    return "-----BEGIN RSA PRIVATE KEY-----\n" + headers + body + "-----END RSA PRIVATE KEY-----\n";
}

TEST_F(KeyFiles, BrokenFilesGiveTheirStatusWithoutPrompts) {
    const std::string sshcomBegin = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n";
    // Blob: magic, 0, string "if-modn{sign{rsa-pkcs1-sha1}}", string cipher, 0, key data.
    auto sshcom = [&](const std::string& cipher, uint32_t magic) {
        IDvPacketBuffer b;
        b.PutUint32(magic);
        b.PutUint32(0);
        PutSshString(b, "if-modn{sign{rsa-pkcs1-sha1}}", 29);
        PutSshString(b, cipher.data(), cipher.size());
        b.PutUint32(8);
        b.PutBytes("\0\0\0\0\0\0\0\0", 8);
        std::string text(size_t(b.length) * 2 + 4, '\0');
        text.resize(size_t(EVP_EncodeBlock(reinterpret_cast<BYTE*>(text.data()), b.data, b.length)));
        return sshcomBegin + text + "\n---- END SSH2 ENCRYPTED PRIVATE KEY ----\n";
    };
    const std::string encrypted = "Proc-Type: 4,ENCRYPTED\n";
    const struct {
        const char* name;
        std::string text;
        int32_t status;
    } kCases[] = {
        {"empty", "", KEYFILE_UNKNOWN_FORMAT},
        {"public key", "ssh-rsa AAAAB3NzaC1yc2E=\n", KEYFILE_UNKNOWN_FORMAT},
        {"trailing blank", "-----BEGIN RSA PRIVATE KEY----- \nMIIB\n-----END RSA PRIVATE KEY-----\n",
         KEYFILE_UNKNOWN_FORMAT},
        {"des iv of 15 digits",
         PemWithHeaders(encrypted + "DEK-Info: DES-EDE3-CBC,0123456789ABCDE\n\n", "MIIB\n"),
         KEYFILE_UNKNOWN_FORMAT},
        {"des iv of 17 digits",
         PemWithHeaders(encrypted + "DEK-Info: DES-EDE3-CBC,0123456789ABCDEF0\n\n", "MIIB\n"),
         KEYFILE_UNKNOWN_FORMAT},
        {"other cipher", PemWithHeaders(encrypted + "DEK-Info: DES-CBC,0123456789ABCDEF\n\n", "MIIB\n"),
         KEYFILE_UNKNOWN_FORMAT},
        {"proc-type 3", PemWithHeaders("Proc-Type: 3,ENCRYPTED\n", "MIIB\n"), KEYFILE_UNKNOWN_FORMAT},
        {"headers to the end", "-----BEGIN DSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n",
         KEYFILE_UNKNOWN_FORMAT},
        {"empty body", PemWithHeaders("", ""), KEYFILE_INVALID_DATA},
        {"not a key", PemWithHeaders("", "MIIBOgIBAAJBAKj34GkxFhD9\n"), KEYFILE_INVALID_DATA},
        {"aes body not whole blocks",
         PemWithHeaders(encrypted + "DEK-Info: AES-128-CBC,0123456789ABCDEF0123456789ABCDEF\n\n",
                        "MIIBOgIB\n"),
         KEYFILE_INVALID_DATA},
        {"sshcom bad magic", sshcom("none", 0x3f6ff9ea), KEYFILE_INVALID_DATA},
        {"sshcom other cipher", sshcom("aes128-cbc", 0x3f6ff9eb), KEYFILE_INVALID_DATA},
        {"sshcom no key data", sshcom("none", 0x3f6ff9eb), KEYFILE_INVALID_DATA},
        {"sshcom header only", sshcomBegin + "Comment: x\n", KEYFILE_INVALID_DATA},
    };
    std::filesystem::create_directories(Host("\\keys"));
    IDvSshPrivateKeyFile file;
    for (const auto& c : kCases) {
        WriteWholeFile(Host("\\keys\\broken"), c.text);
        Dialogue dialogue;
        dialogue.passphrases = {"x"};
        EXPECT_FALSE(file.Load(u"\\keys\\broken", Dialogue::Ask, Dialogue::Show, &dialogue)) << c.name;
        EXPECT_EQ(file.status, c.status) << c.name;
        EXPECT_EQ(dialogue.prompts, 0) << c.name;
        EXPECT_EQ(file.key, nullptr);
    }
    EXPECT_FALSE(file.Load(u"\\keys\\missing", Dialogue::Ask, Dialogue::Show, nullptr));
    EXPECT_EQ(file.status, KEYFILE_CANNOT_OPEN);
}

TEST_F(KeyFiles, DsaSignaturesPutRAndSRightAlignedInTheirHalves) {
    const KeyForm& form = FormNamed("DsaPemSshKeygen");
    std::string pub;
    ASSERT_NO_FATAL_FAILURE(Make(form, &pub));
    IDvSshPrivateKeyFile file;
    ASSERT_TRUE(file.Load(DevicePath(form).c_str(), nullptr, nullptr, nullptr));
    std::unique_ptr<IDvSshHostKeyMethod> verifier = CreateHostKeyMethod("ssh-dss");
    const Bytes blob = OneLineBlob(pub);
    ASSERT_TRUE(verifier->ParsePublicKey(blob.data(), blob.size()));
    // About one signature in 128 has an r or s with a leading zero byte.
    int shortHalves = 0;
    for (int i = 0; i < 4000 && shortHalves < 3; ++i) {
        const std::string data = "data " + std::to_string(i);
        file.key->RestartDigest();
        file.key->UpdateDigest(data.data(), data.size());
        int32_t length = 0;
        const BYTE* signature = file.key->Sign(&length);
        ASSERT_EQ(length, 40);
        if (signature[0] != 0 && signature[20] != 0) continue;
        ++shortHalves;
        IDvPacketBuffer wire;
        PutSshString(wire, "ssh-dss", 7);
        PutSshString(wire, signature, 40);
        EXPECT_TRUE(verifier->VerifySignature(wire.data, size_t(wire.length),
                                              reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }
    EXPECT_EQ(shortHalves, 3);
}

// Every one-bit flip and every truncation of one valid file of each form: loads or fails
// with a status, never anything else (the sanitizer run watches the memory).
TEST_F(KeyFiles, MutatedFilesNeverBreakTheLoader) {
    for (const char* name :
         {"RsaPemSshKeygen", "DsaPemOpensslAes128", "RsaSshComPuttygen", "DsaSshComPuttygen3des"}) {
        const KeyForm& form = FormNamed(name);
        ASSERT_NO_FATAL_FAILURE(Make(form));
        const std::string valid = ReadWholeFile(Host(std::string("\\keys\\") + name));
        std::vector<std::string> variants;
        for (size_t i = 0; i < valid.size(); ++i) {
            std::string flipped = valid;
            flipped[i] = char(flipped[i] ^ (1 << (i % 8)));
            variants.push_back(std::move(flipped));
            variants.push_back(valid.substr(0, i));
        }
        int loaded = 0;
        for (const std::string& v : variants) {
            WriteWholeFile(Host("\\keys\\mutant"), v);
            Dialogue dialogue;
            dialogue.passphrases = {form.passphrase};
            IDvSshPrivateKeyFile file;
            if (file.Load(u"\\keys\\mutant", Dialogue::Ask, Dialogue::Show, &dialogue)) {
                ++loaded;
                ASSERT_NE(file.key, nullptr);
            } else {
                EXPECT_TRUE(file.status == KEYFILE_UNKNOWN_FORMAT || file.status == KEYFILE_INVALID_DATA ||
                            file.status == KEYFILE_CANCELLED)
                    << file.status;
            }
        }
        // Flips in the armour's comments and line ends, and cuts in the end line, still load.
        EXPECT_GT(loaded, 0) << name;
        EXPECT_LT(loaded, int(variants.size()) / 2) << name;
    }
}

}  // namespace
