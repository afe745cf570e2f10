#include <openssl/crypto.h>

#include "ssh/keys/private_key_loaders.h"

namespace {

constexpr char kBadKeyText[] = "Invalid private key data! The password you entered may be incorrect.";
constexpr char kBadKeyTitle[] = "Private Key";
constexpr uint32_t kStyleRetryCancelExclamation = 0x35;  // MB_RETRYCANCEL | MB_ICONEXCLAMATION
constexpr int kButtonRetry = 4;

}  // namespace

bool AskKeyPassphrase(const KeyPromptCallbacks& prompts, IDvByteString& passphrase) {
    ClearPassphrase(passphrase);
    return prompts.askPassphrase && prompts.askPassphrase(passphrase, prompts.path, prompts.context);
}

bool AskRetryAfterBadKey(const KeyPromptCallbacks& prompts) {
    return prompts.showMessage && prompts.showMessage(kBadKeyText, kBadKeyTitle, kStyleRetryCancelExclamation,
                                                      prompts.context) == kButtonRetry;
}

void ClearPassphrase(IDvByteString& passphrase) {
    if (passphrase.data) OPENSSL_cleanse(passphrase.data, size_t(passphrase.capacity));
    passphrase.Reset(nullptr);
}

IDvSshKey* NewSshKey(int type) {
    if (type == IDvSshKey::kTypeRsa) return new IDvSshKeyRsa;
    if (type == IDvSshKey::kTypeDsa) return new IDvSshKeyDsa;
    return nullptr;
}
