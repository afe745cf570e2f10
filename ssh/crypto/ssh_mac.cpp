/*
 * Makes HMAC values for packets from a key and a MAC name. CreateMac builds an unkeyed object from
 * a table row, and SetKey must succeed before Compute gives a result. A digest whose context can
 * be copied is keyed once, and Hash starts each pass from a copy of the saved state; other digests
 * absorb the pad again in each pass. The inner and outer pass share work_, so calls on one object
 * must not overlap.
 */
#include "ssh/crypto/ssh_mac.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>
#include <string_view>

#include "common/big_endian.h"
#include "ssh/crypto/crypto_engine.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/method_names.h"

IDvSshMac::IDvSshMac(const char* name, const IDvSshDigestDescriptor& digest, int32_t keyLength,
                     int32_t macLength, bool cryptoApiCapable)
    : name_(name),
      builtinDigest_(digest),
      keyLength_(keyLength),
      macLength_(macLength),
      cryptoApiCapable_(cryptoApiCapable) {}

IDvSshMac::~IDvSshMac() {
    OPENSSL_cleanse(innerPad_, sizeof innerPad_);
    OPENSSL_cleanse(outerPad_, sizeof outerPad_);
    OPENSSL_cleanse(inner_, sizeof inner_);
    OPENSSL_cleanse(outer_, sizeof outer_);
    OPENSSL_cleanse(work_, sizeof work_);
}

// Leaves the state with exactly one block absorbed, where an HMAC pass begins.
bool IDvSshMac::Keyed(void* state, const uint8_t* pad) {
    return digest_->init(state) == 1 && digest_->update(state, pad, size_t(digest_->blockSize)) == 1;
}

bool IDvSshMac::SetKey(const uint8_t* key, int32_t length) {
    // Cleared first, so a refused key leaves the object unkeyed and Compute failing, not running
    // on with the previous key.
    digest_ = nullptr;
    if (!key || length != keyLength_ || keyLength_ > int32_t(kMaxDigestBlockBytes)) return false;
    const IDvSshDigestDescriptor* digest = cryptoApiCapable_ && g_cryptoEngineSlots[kEngineSlotSha1].provider
                                               ? &g_cryptoApiSha1
                                               : &builtinDigest_;
    // RFC 2104 §2: the key padded with zeros to the block, XORed with 0x36 and 0x5C.
    std::memset(innerPad_, 0x36, sizeof innerPad_);
    std::memset(outerPad_, 0x5C, sizeof outerPad_);
    // Bytes past the key keep the plain constant, the same as XOR with zero padding: with a
    // 20-byte key and a 64-byte block, bytes 20 to 63 stay 0x36 and 0x5C.
    for (int32_t i = 0; i < length; ++i) {
        innerPad_[i] ^= key[i];
        outerPad_[i] ^= key[i];
    }
    // Set before the states are keyed, because Keyed works through digest_.
    digest_ = digest;
    if (digest->copyable && !(Keyed(inner_, innerPad_) && Keyed(outer_, outerPad_))) {
        digest_ = nullptr;
        return false;
    }
    return true;
}

bool IDvSshMac::Hash(const uint8_t* pad, void* keyedState, const uint8_t* first, size_t firstLength,
                     const uint8_t* second, size_t secondLength, uint8_t* digest) {
    bool done;
    if (digest_->copyable) {
        std::memcpy(work_, keyedState, size_t(digest_->contextSize));
        done = true;
    } else {
        done = Keyed(work_, pad);
    }
    // The length test spares update a null pointer: the outer pass has no second part.
    done = done && digest_->update(work_, first, firstLength) == 1 &&
           (secondLength == 0 || digest_->update(work_, second, secondLength) == 1);
    // final also releases a handle-holding context, so it runs after a failure too.
    const bool finished = digest_->final(digest, work_) == 1;
    return done && finished;
}

bool IDvSshMac::Compute(uint8_t* out, uint32_t sequence, const uint8_t* data, size_t length) {
    if (!digest_ || macLength_ <= 0) return false;
    uint8_t number[4];
    StoreUint32(number, sequence);
    uint8_t innerDigest[kMaxDigestBytes];
    uint8_t result[kMaxDigestBytes];
    const size_t size = size_t(digest_->digestSize);
    if (!Hash(innerPad_, inner_, number, sizeof number, data, length, innerDigest) ||
        !Hash(outerPad_, outer_, innerDigest, size, nullptr, 0, result))
        return false;
    // The digest is made whole in a local buffer, then cut: hmac-sha1-96 keeps the first 12 of 20
    // bytes. On failure out stays untouched.
    std::memcpy(out, result, size_t(macLength_));
    return true;
}

namespace {

struct MacEntry {
    const char* name;
    const IDvSshDigestDescriptor& (*digest)();
    int32_t keyLength;
    int32_t macLength;
    bool sha1;
};

constexpr MacEntry kMacs[] = {
    {"hmac-sha1", OpenSslSha1Digest, 20, 20, true},
    {"hmac-sha1-96", OpenSslSha1Digest, 20, 12, true},
    {"hmac-md5", OpenSslMd5Digest, 16, 16, false},
    {"hmac-md5-96", OpenSslMd5Digest, 16, 12, false},
    {"hmac-ripemd160", OpenSslRipemd160Digest, 20, 20, false},
    {kHmacRipemd160ExtensionName, OpenSslRipemd160Digest, 20, 20, false},
};

}  // namespace

std::unique_ptr<IDvSshMac> CreateMac(const char* name) {
    if (!name) return nullptr;
    const std::string_view wanted(name);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(wanted.data()), wanted.size());
    for (const MacEntry& entry : kMacs) {
        if (!EqualsIgnoringCase(bytes, entry.name)) continue;
        // The object keeps the table's name pointer, so it does not depend on the caller's string.
        return std::unique_ptr<IDvSshMac>(new (std::nothrow) IDvSshMac(
            entry.name, entry.digest(), entry.keyLength, entry.macLength, entry.sha1));
    }
    return nullptr;
}
