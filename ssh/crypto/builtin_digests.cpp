// OpenSSL's digest functions on plain state structures: a keyed HMAC state is then copied per
// packet without allocating (the EVP contexts of OpenSSL 3 allocate on every copy).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include "ssh/crypto/digest_descriptor.h"

namespace {

// Adapts one OpenSSL digest's typed functions to the untyped callbacks of a descriptor. The
// functions are template arguments, so each digest gets its own static wrappers, which cast the
// state pointer inside instead of calling through a mismatched function type.
template <class Context, int (*Init)(Context*), int (*Update)(Context*, const void*, size_t),
          int (*Final)(unsigned char*, Context*)>
struct Functions {
    // Stops the build if a digest's state would outgrow the size limit set for digest contexts.
    static_assert(sizeof(Context) <= kMaxDigestContextBytes);
    static int DoInit(void* context) { return Init(static_cast<Context*>(context)); }
    static int DoUpdate(void* context, const void* data, size_t length) {
        return Update(static_cast<Context*>(context), data, length);
    }
    static int DoFinal(uint8_t* digest, void* context) {
        return Final(digest, static_cast<Context*>(context));
    }
};

using Sha1 = Functions<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final>;
using Md5 = Functions<MD5_CTX, MD5_Init, MD5_Update, MD5_Final>;
using Ripemd160 = Functions<RIPEMD160_CTX, RIPEMD160_Init, RIPEMD160_Update, RIPEMD160_Final>;

// NID_sha1 64, NID_md5 4, NID_ripemd160 117.
constexpr IDvSshDigestDescriptor kSha1 = {
    64, 20, 64, int32_t(sizeof(SHA_CTX)), Sha1::DoInit, Sha1::DoUpdate, Sha1::DoFinal, true};
// MD5 yields 16 bytes where the other two yield 20; all three work on 64-byte blocks.
constexpr IDvSshDigestDescriptor kMd5 = {
    4, 16, 64, int32_t(sizeof(MD5_CTX)), Md5::DoInit, Md5::DoUpdate, Md5::DoFinal, true};
constexpr IDvSshDigestDescriptor kRipemd160 = {
    117, 20, 64, int32_t(sizeof(RIPEMD160_CTX)), Ripemd160::DoInit, Ripemd160::DoUpdate, Ripemd160::DoFinal,
    true};

}  // namespace

// The reference is to a constant with static storage, so it stays valid and has the same address
// on every call.
const IDvSshDigestDescriptor& OpenSslSha1Digest() {
    return kSha1;
}
const IDvSshDigestDescriptor& OpenSslMd5Digest() {
    return kMd5;
}
const IDvSshDigestDescriptor& OpenSslRipemd160Digest() {
    return kRipemd160;
}
