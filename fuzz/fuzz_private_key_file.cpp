// Feeds arbitrary bytes as a user's private key file: PEM RSA and DSA keys, plain or
// encrypted, and the commercial SSH2 armour.
//
// The bytes are written to one file in a temporary device root (made once per process). The
// passphrase prompt answers kPassphrase once, then cancels; a bad-key message answers Retry,
// so a wrong passphrase reaches the second prompt. A key that comes out must give its public
// blob and an agent blob that loads back into a key with the same public blob; a load that
// fails leaves no key and a reading status, and is cancelled only after a prompt.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_device_root.h"
#include "platform/files.h"
#include "ssh/keys/private_key_file.h"

namespace {

// The passphrase the encrypted seed files were made with.
constexpr char kPassphrase[] = "fuzz";
constexpr char kFileName[] = "id_key";
constexpr WCHAR kDevicePath[] = u"\\id_key";
constexpr int kButtonRetry = 4;

void Check(bool condition) {
    if (!condition) std::abort();
}

struct Prompts {
    int passphrases = 0;
    int messages = 0;
};

bool AnswerOnce(IDvByteString& passphrase, LPCWSTR path, void* context) {
    Check(path != nullptr);
    Prompts& prompts = *static_cast<Prompts*>(context);
    if (prompts.passphrases++ > 0) return false;
    passphrase.Assign(kPassphrase, int32_t(sizeof kPassphrase - 1));
    return true;
}

int AnswerRetry(const char* message, const char* title, uint32_t, void* context) {
    Check(message && title);
    Prompts& prompts = *static_cast<Prompts*>(context);
    ++prompts.messages;
    // A bad key is only reported after a passphrase was tried.
    Check(prompts.messages <= prompts.passphrases);
    return kButtonRetry;
}

bool SamePacket(const IDvPacketBuffer& a, const IDvPacketBuffer& b) {
    if (a.length != b.length) return false;
    for (int32_t i = 0; i < a.length; ++i) {
        if (a.data[i] != b.data[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzDeviceFile(kFileName, data, size);
    Prompts prompts;
    IDvSshPrivateKeyFile file;
    const bool loaded = file.Load(kDevicePath, AnswerOnce, AnswerRetry, &prompts);
    Check(prompts.passphrases <= 2);
    if (!loaded) {
        Check(!file.key);
        Check(file.status == KEYFILE_UNKNOWN_FORMAT || file.status == KEYFILE_INVALID_DATA ||
              (file.status == KEYFILE_CANCELLED && prompts.passphrases > 0));
        return 0;
    }
    Check(file.status == KEYFILE_OK && file.key && file.key->HasKey());
    const int type = file.key->GetType();
    Check(type == IDvSshKey::kTypeRsa || type == IDvSshKey::kTypeDsa);
    IDvPacketBuffer publicBlob;
    Check(file.key->GetPublicKeyBlob(publicBlob));

    IDvByteBuffer agentBlob;
    const int32_t agentLength = file.key->SaveAgentBlob(agentBlob);
    Check(agentLength > 1 && agentBlob.data[0] == type);
    IDvSshPrivateKeyFile again;
    Check(again.LoadFromAgentBlob(agentBlob.data, agentLength));
    Check(again.key->GetType() == type);
    IDvPacketBuffer againBlob;
    Check(again.key->GetPublicKeyBlob(againBlob) && SamePacket(publicBlob, againBlob));
    return 0;
}
