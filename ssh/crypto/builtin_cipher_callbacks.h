// The built-in cipher callbacks: each cipher on an OpenSSL EVP context made at the first init
// (once per key exchange) and run in place on every packet without allocating.
#pragma once

#include "ssh/crypto/cipher_descriptor.h"
#include "ssh/crypto/openssl_library.h"

// Sets the callbacks, context size and algorithm of a descriptor whose sizes are already
// filled. 3DES and DES also get the random-key control.
void FillBuiltinCipherCallbacks(IDvSshCipherDescriptor& descriptor, OpenSslCipher algorithm);
// SSH1 "blowfish": Blowfish-CBC with every 32-bit word byte-reversed around the CBC pass.
void FillSsh1BlowfishCallbacks(IDvSshCipherDescriptor& descriptor);
