// Feeds arbitrary bytes as an SSH1 private key file, plain or triple-DES encrypted.
//
// The bytes are written to one file in a temporary device root (made once per process). The
// passphrase prompt answers kFuzzPassphrase once, then cancels; the Retry question answers Retry,
// so a wrong passphrase reaches the second prompt. A public-only load must never ask. A key
// that comes out must give its public identity and a private blob that rebuilds the same key
// over the public part; a load that fails leaves no key and a reading status, and is
// cancelled only after a prompt.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_key_prompts.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/ssh1_private_key.h"

namespace {

constexpr char kFileName[] = "identity";
constexpr WCHAR kDevicePath[] = u"\\identity";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzDeviceFile(kFileName, data, size);
    Prompts none;
    IDvSsh1PrivateKey publicPart;
    const bool publicLoaded = publicPart.Load(kDevicePath, AnswerOnce, AnswerRetry, &none, true);
    Check(none.passphrases == 0 && publicLoaded == (publicPart.Key() != nullptr));

    Prompts prompts;
    IDvSsh1PrivateKey key;
    const bool loaded = key.Load(kDevicePath, AnswerOnce, AnswerRetry, &prompts, false);
    Check(prompts.passphrases <= 2);
    if (!loaded) {
        Check(!key.Key());
        Check(key.Status() == KEYFILE_UNKNOWN_FORMAT || key.Status() == KEYFILE_INVALID_DATA ||
              (key.Status() == KEYFILE_CANCELLED && prompts.passphrases > 0));
        return 0;
    }
    Check(publicLoaded && key.Status() == KEYFILE_OK);
    IDvByteBuffer identity;
    Check(key.GetPublicBlob(identity) > 4);
    IDvByteBuffer blob;
    const int32_t length = key.GetPrivateBlob(blob);
    Check(length > 0);
    Check(publicPart.LoadPrivatePart(blob.data, length) == length);
    Check(EVP_PKEY_eq(publicPart.Key(), key.Key()) == 1);
    ClearByteBuffer(blob);
    return 0;
}
