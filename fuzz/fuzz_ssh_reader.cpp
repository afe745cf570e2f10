// Feeds host-key blobs and signatures from a server to the host-key objects.
//
// Input: one byte choosing the key type (bit 0: ssh-rsa or ssh-dss), a two-byte big-endian
// length of the key blob, the key blob, then the signature blob (the rest). Whatever parses
// must write back a blob that parses again to the same bytes; the signature is then checked
// against it, and nothing verifies with a key that did not parse.
#include <cstdint>
#include <cstdlib>

#include "ssh/crypto/ssh_host_key.h"
#include "ssh/crypto/ssh_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Every reader call on the raw bytes, to exercise the defaults after a shortfall.
void ReadThrough(const uint8_t* data, size_t size) {
    SshReader reader(data, size);
    while (reader.Ok()) {
        reader.Byte();
        reader.String();
        reader.Uint32();
        reader.Mpint();
    }
    Check(reader.Remaining() == 0 && reader.String().empty() && reader.Uint32() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    ReadThrough(data, size);
    const char* type = data[0] & 1 ? "ssh-dss" : "ssh-rsa";
    size_t blobLength = size_t(data[1]) << 8 | data[2];
    const uint8_t* blob = data + 3;
    const size_t left = size - 3;
    if (blobLength > left) blobLength = left;
    const uint8_t* signature = blob + blobLength;
    const size_t signatureLength = left - blobLength;

    auto key = CreateHostKeyMethod(type);
    if (!key->ParsePublicKey(blob, blobLength)) {
        Check(!key->HasKey());
        Check(!key->VerifySignature(signature, signatureLength, data, size));
        return 0;
    }
    IDvPacketBuffer written;
    Check(key->GetPublicKeyBlob(written, nullptr));
    auto again = CreateHostKeyMethod(type);
    Check(again->ParsePublicKey(written.data, size_t(written.length)));
    IDvPacketBuffer rewritten;
    Check(again->GetPublicKeyBlob(rewritten, nullptr));
    Check(rewritten.length == written.length);
    for (int32_t i = 0; i < written.length; ++i) Check(rewritten.data[i] == written.data[i]);
    static const uint8_t kHash[20] = {1, 2, 3};
    key->VerifySignature(signature, signatureLength, kHash, sizeof kHash);
    return 0;
}
