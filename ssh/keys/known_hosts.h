// The known-hosts files of the ssh data folder: "known_hosts2" for SSH2 keys (host field, key
// type, base64 blob) and "known_hosts" for SSH1 keys (host field, bits, exponent, modulus in
// decimal). One entry per line; any byte at or below 0x20 separates fields when read, one
// blank separates them and one LF ends the entry when written. No header, comments or hashed
// names.
#pragma once

#include <openssl/bn.h>

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

enum KnownHostResult {
    KNOWNHOST_UNKNOWN = 1,
    KNOWNHOST_KNOWN = 2,
    KNOWNHOST_CHANGED = 3,
    // The file exists but could not be opened or read: nothing may be concluded from it.
    KNOWNHOST_UNREADABLE = 4,
};

constexpr WCHAR kSsh2KnownHostsFileName[] = u"known_hosts2";
constexpr WCHAR kSsh1KnownHostsFileName[] = u"known_hosts";

// Looks the entry (fieldCount fields, the first identityFields of them naming the host) up.
// Lines are taken one at a time; lines with fewer fields than the entry are passed over. The
// first line whose identity fields all match decides: KNOWN when its other fields match too,
// else CHANGED. A missing file or folder is UNKNOWN; a file held open by another handle is
// tried again for a short while before it counts as UNREADABLE.
KnownHostResult LookupKnownHost(LPCWSTR path, const char* const* fields, const int32_t* lengths,
                                int32_t identityFields, int32_t fieldCount);

// Appends the entry as one line, creating the file when missing. A line end is written first
// when the file's last line lacks one. Fails without touching the file for an empty field or
// one holding a byte at or below 0x20; a write that fails part way is undone (the file is cut
// back to its old size), so the file never holds half an entry.
bool AppendKnownHost(LPCWSTR path, const char* const* fields, const int32_t* lengths, int32_t fieldCount);

// Port 22: false, nothing written (the host name is the host field). Any other port writes
// "[" host "]:" port into out and returns true.
bool FormatKnownHostName(const char* host, int32_t hostLength, int32_t port, IDvByteString& out);

// 16 digest bytes as lower-case hex pairs joined by ':' (47 characters and a NUL).
constexpr int32_t kFingerprintTextBytes = 48;
void FormatFingerprint(char* out, const BYTE* digest);
// The SSH1 fingerprint: MD5 of the modulus's big-endian bytes, then the exponent's. 16 zero
// bytes are formatted when a number is missing.
void FormatSsh1Fingerprint(char* out, const BIGNUM* modulus, const BIGNUM* exponent);

// Decimal text of the number into out ("-" for a negative one, "0" for zero). Returns its
// length (0 when it cannot be made).
int32_t BignumToDecimal(const BIGNUM* number, IDvByteString& out);
