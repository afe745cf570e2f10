// Feeds arbitrary bytes as a user's private key file: PEM RSA and DSA keys, plain or
// encrypted, and the commercial SSH2 armour.
//
// The bytes are written to one file in a temporary device root (made once per process). The
// passphrase prompt answers kFuzzPassphrase once, then cancels; a bad-key message answers Retry,
// so a wrong passphrase reaches the second prompt. A key that comes out must give its public
// blob and an agent blob that loads back into a key with the same public blob; a load that
// fails leaves no key and a reading status, and is cancelled only after a prompt.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_key_prompts.h"
#include "platform/files.h"
#include "ssh/keys/private_key_file.h"

namespace {

constexpr char kFileName[] = "id_key";
constexpr WCHAR kDevicePath[] = u"\\id_key";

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
