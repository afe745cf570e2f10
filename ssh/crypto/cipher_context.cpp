/*
 * Binds a cipher context to a descriptor, passes data and controls to its callbacks, and wipes the
 * context at the end. An update before a successful bind returns false, and a control returns -1.
 */
#include <openssl/crypto.h>

#include <cstdlib>

#include "ssh/crypto/cipher_descriptor.h"

bool CipherContextInit(IDvSshCipherContext& context, const IDvSshCipherDescriptor& cipher, const uint8_t* key,
                       const uint8_t* iv, bool encrypt) {
    // Descriptors are compared by address: the same one keeps its cipherData for a new key,
    // another one cleans up first.
    if (context.cipher != &cipher) {
        CipherContextCleanup(context);
        if (cipher.contextSize > 0) {
            context.cipherData = std::calloc(1, size_t(cipher.contextSize));
            if (!context.cipherData) return false;
        }
        context.cipher = &cipher;
    }
    context.encrypt = encrypt ? 1 : 0;
    return cipher.init(&context, key, iv, context.encrypt) == 1;
}

bool CipherContextUpdate(IDvSshCipherContext& context, uint8_t* out, const uint8_t* in, size_t length) {
    return context.cipher && context.cipher->doCipher(&context, out, in, length) == 1;
}

int CipherContextControl(IDvSshCipherContext& context, int type, int argument, void* pointer) {
    if (!context.cipher || !context.cipher->control) return -1;
    return context.cipher->control(&context, type, argument, pointer);
}

void CipherContextCleanup(IDvSshCipherContext& context) {
    // The callback runs before the wipe, because it still needs the pointers held in cipherData.
    if (context.cipher && context.cipher->cleanup) context.cipher->cleanup(&context);
    if (context.cipherData) {
        OPENSSL_cleanse(context.cipherData, size_t(context.cipher->contextSize));
        std::free(context.cipherData);
    }
    context = IDvSshCipherContext{};
}
