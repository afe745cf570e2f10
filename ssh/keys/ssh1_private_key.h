// One RSA key of an SSH1 private key file ("SSH PRIVATE KEY FILE FORMAT 1.1"), plain or
// encrypted with the SSH-1 triple-DES transform keyed by MD5(passphrase). A public-only load
// reads just what is offered to the server; a full load decrypts the private part (asking for
// the passphrase, with Retry after a wrong one) and builds the whole key, which answers the
// server's challenge. Also reads and writes the login agent's SSH1 blobs.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <span>

#include "common/strings.h"
#include "platform/types.h"
#include "ssh/keys/private_key_file.h"

class IDvSsh1PrivateKey {
  public:
    // The whole file must be of this size (bytes).
    static constexpr int32_t kMinFileBytes = 34;
    static constexpr int32_t kMaxFileBytes = 1048575;
    static constexpr int32_t kChallengeResponseBytes = 16;
    static constexpr int32_t kSessionIdBytes = 16;

    IDvSsh1PrivateKey() = default;
    IDvSsh1PrivateKey(const IDvSsh1PrivateKey&) = delete;
    IDvSsh1PrivateKey& operator=(const IDvSsh1PrivateKey&) = delete;
    ~IDvSsh1PrivateKey();

    // Loads the key file at path; true on success, status says why not (KeyFileStatus). The
    // passphrase prompt is shown "name (comment)"; questions go through showMessage.
    bool Load(LPCWSTR path, KeyPassphraseCallback askPassphrase, KeyMessageCallback showMessage,
              void* context, bool publicOnly);
    // Reads an SSH1 public identity (uint32 bits, SSH-1 numbers e and n) in place of the key
    // held. Returns the bytes consumed, or -1 when the data ends early or makes no key.
    int32_t ReadPublicPart(const BYTE* bytes, int32_t length);
    // Reads d, iqmp, p, q (SSH-1 numbers) and builds the full key over the public part held.
    // Returns the bytes consumed, or -1 without a public key or when the data ends early or the
    // numbers make no key.
    int32_t LoadPrivatePart(const BYTE* bytes, int32_t length);
    // The SSH1 public identity: uint32 bits of n, SSH-1 numbers e and n. Returns its length,
    // 0 without a key.
    int32_t GetPublicBlob(IDvByteBuffer& out) const;
    // The private blob: SSH-1 numbers d, iqmp, p, q. Returns its length, 0 without a full key.
    // The buffer then holds the private key: the caller clears it (ClearByteBuffer).
    int32_t GetPrivateBlob(IDvByteBuffer& out) const;
    // response = MD5(decrypted challenge || session id); a failed decryption adds no bytes.
    void ComputeChallengeResponse(BYTE* response, const BYTE* challenge, int32_t challengeLength,
                                  const BYTE* sessionId) const;

    // Null before a load; the public part after a public-only one.
    EVP_PKEY* Key() const { return key_; }
    const IDvByteString& Comment() const { return comment_; }
    const IDvWideString& DisplayName() const { return displayName_; }
    int32_t Status() const { return status_; }

  private:
    void FreeKey();
    // Steps after the header check, with status 115 set; the file's bytes are only read.
    bool Parse(std::span<const uint8_t> file, LPCWSTR path, KeyPassphraseCallback askPassphrase,
               KeyMessageCallback showMessage, void* context, bool publicOnly);
    // Decrypts the private part in place, asking for the passphrase until it checks out.
    bool Decrypt(std::span<uint8_t> part, LPCWSTR promptText, KeyPassphraseCallback askPassphrase,
                 KeyMessageCallback showMessage, void* context);

    EVP_PKEY* key_ = nullptr;
    IDvWideString displayName_;
    IDvByteString comment_;
    int32_t status_ = KEYFILE_UNKNOWN_FORMAT;
};
