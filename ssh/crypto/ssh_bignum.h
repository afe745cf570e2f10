// SSH mpints (RFC 4251 §5) to and from OpenSSL big numbers, and the string writer that goes
// with them for building key blobs and hashed data.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <span>

#include "common/strings.h"

struct BignumDeleter {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;

// The non-negative number an mpint holds; null for a negative one (top bit of the first byte
// set), which no key or exchange value may be, or when memory is short.
Bignum BignumFromMpint(std::span<const uint8_t> bytes);

// Writers: each returns false, with the buffer possibly holding part of the value, when it
// cannot grow.
bool PutSshString(IDvPacketBuffer& out, const void* bytes, size_t length);
// The smallest encoding: a leading zero byte only when the top bit is set, no bytes for zero.
bool PutSshMpint(IDvPacketBuffer& out, const BIGNUM* number);
