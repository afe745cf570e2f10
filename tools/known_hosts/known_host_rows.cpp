/*
 * Turns one line of a known-hosts file into the texts of a list row, and orders such rows.
 * DescribeKnownHostLine cuts the line into tokens, lets the marker choose between the SSH1 and the
 * SSH2 reading of the key, and splits the host field only once the key has been read.
 * CompareKnownHostRows does not use the finished row: it takes host and port again from the stored
 * marker and line, with the same token and port rules, so sorting and display agree. Nothing is
 * shared between calls.
 */
#include "tools/known_hosts/known_host_rows.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ssh/crypto/ssh_reader.h"
#include "ssh/keys/base64.h"

namespace {

// A slice of the caller's line, not null-terminated and valid only as long as that line.
struct Token {
    const char* begin;
    int32_t length;
};

bool EndsToken(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#';
}

// Up to `limit` tokens; stops early at a '#' or an empty token. Returns the count.
int TakeTokens(const char* line, int32_t length, Token* tokens, int limit) {
    const char* position = line;
    const char* end = line + length;
    int count = 0;
    while (count < limit) {
        const char* tokenEnd = NextHostToken(position, end);
        // An empty token means that the line has ended or a comment begins. Callers compare the
        // count with the number they need, so a short line is refused.
        if (tokenEnd == position) break;
        tokens[count++] = {position, int32_t(tokenEnd - position)};
        position = tokenEnd;
    }
    return count;
}

struct BignumFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

// A decimal token of digits only, within the digit limit.
Bignum DecimalNumber(const Token& token) {
    // The length limit comes before the conversion, so a huge digit string costs no big-number
    // work.
    if (token.length < 1 || token.length > kMaxKnownHostNumberDigits) return nullptr;
    for (int32_t i = 0; i < token.length; ++i)
        if (token.begin[i] < '0' || token.begin[i] > '9') return nullptr;
    const std::string digits(token.begin, size_t(token.length));
    BIGNUM* number = nullptr;
    // BN_dec2bn returns the number of digits it read, so anything but the full length is a
    // failure. BN_free accepts null, which covers a failure before a number was allocated.
    if (BN_dec2bn(&number, digits.c_str()) != token.length) {
        BN_free(number);
        return nullptr;
    }
    return Bignum(number);
}

// Significant bits of a big-endian number, leading zero bytes not counted. For 00 80 01 the first
// byte is skipped, the one byte after 80 gives 8 bits and 80 itself gives 8 more: 16. An empty or
// all-zero number gives 0.
int BitCount(std::span<const uint8_t> mpint) {
    size_t i = 0;
    while (i < mpint.size() && mpint[i] == 0) ++i;
    if (i == mpint.size()) return 0;
    int bits = int(mpint.size() - i - 1) * 8;
    for (uint8_t top = mpint[i]; top; top >>= 1) ++bits;
    return bits;
}

bool TypeIs(std::span<const uint8_t> type, std::string_view name) {
    return type.size() == name.size() && std::memcmp(type.data(), name.data(), name.size()) == 0;
}

// The bits token, tokens[1], is not used: the size shown is measured on the modulus itself.
bool DescribeSsh1(const Token* tokens, IDvKnownHostRow& row) {
    Bignum exponent = DecimalNumber(tokens[2]);
    Bignum modulus = DecimalNumber(tokens[3]);
    if (!exponent || !modulus || BN_is_zero(modulus.get())) return false;
    std::snprintf(row.description, sizeof row.description, "RSA1 / %u bits / SSH1",
                  unsigned(BN_num_bits(modulus.get())));
    FormatSsh1Fingerprint(row.fingerprint, modulus.get(), exponent.get());
    return true;
}

bool DescribeSsh2(const Token& base64, IDvKnownHostRow& row) {
    IDvByteBuffer blob;
    BYTE* bytes = blob.Reserve(base64.length + 1, 0);
    if (!bytes) return false;
    std::memcpy(bytes, base64.begin, size_t(base64.length));
    Base64DecodeState state;
    // The decoded blob overwrites the base64 text in the same buffer. From here on `bytes` holds
    // `size` bytes of key data, which both the reader and the digest use.
    const int32_t size = DecodeBase64InPlace(bytes, base64.length, state);
    if (size < 1) return false;
    SshReader reader(bytes, size_t(size));
    const std::span<const uint8_t> type = reader.String();
    int bits = 0;
    const char* name = nullptr;
    if (TypeIs(type, "ssh-dss") || TypeIs(type, "dsa")) {
        bits = BitCount(reader.Mpint());  // p, then q, g and y must be there too
        // The values are thrown away; reading them makes Ok() below cover the whole key and not
        // just its first number.
        for (int i = 0; i < 3; ++i) reader.Mpint();
        name = "DSA";
    } else if (TypeIs(type, "ssh-rsa") || TypeIs(type, "rsa")) {
        reader.Mpint();  // e
        bits = BitCount(reader.Mpint());
        name = "RSA";
    }
    // The reads above are not checked one by one, so this test must come before the row is filled.
    // Zero bits means an empty or zero number where the key size is expected.
    if (!name || !reader.Ok() || bits == 0) return false;
    std::snprintf(row.description, sizeof row.description, "%s / %u bits / SSH2", name, unsigned(bits));
    BYTE digest[16];
    unsigned int digestLength = 0;
    // The fingerprint covers the whole decoded blob, key type included. MD5 gives 16 bytes, the
    // size of `digest`.
    if (EVP_Digest(bytes, size_t(size), digest, &digestLength, EVP_md5(), nullptr) != 1) return false;
    FormatFingerprint(row.fingerprint, digest);
    return true;
}

// A dotted IPv4 address of four decimal parts up to 255, as a number (first octet highest).
bool ParseDottedAddress(const IDvByteString& host, uint32_t* value) {
    uint32_t result = 0;
    int parts = 0;
    int32_t i = 0;
    while (parts < 4) {
        uint32_t part = 0;
        int digits = 0;
        // Takes at most four digits, so `part` cannot exceed 9999, and a fourth digit is refused
        // below by digits > 3.
        while (i < host.length && host.data[i] >= '0' && host.data[i] <= '9' && digits < 4) {
            part = part * 10 + uint32_t(host.data[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || part > 255) return false;
        result = (result << 8) | part;
        ++parts;
        if (parts < 4) {
            if (i >= host.length || host.data[i] != '.') return false;
            ++i;
        }
    }
    if (i != host.length) return false;
    *value = result;
    return true;
}

// The host field of a row's data text (past the marker byte).
uint32_t RowHost(const IDvByteString& data, IDvByteString& host) {
    if (data.length < 1) {
        host.Assign("", 0);
        return 22;
    }
    // Skips the marker byte, which belongs to the stored data and not to the line.
    const char* position = data.Text() + 1;
    const char* end = data.Text() + data.length;
    const char* tokenEnd = NextHostToken(position, end);
    return SplitHostPort(position, int32_t(tokenEnd - position), host);
}

}  // namespace

// Moves the caller's `position` to the token's start and returns its end; equal pointers mean
// there is no token. The caller sets `position` to the returned end to go on.
const char* NextHostToken(const char*& position, const char* end) {
    while (position < end && (*position == ' ' || *position == '\t')) ++position;
    const char* tokenEnd = position;
    while (tokenEnd < end && !EndsToken(*tokenEnd)) ++tokenEnd;
    return tokenEnd;
}

// "[example]:2222" gives "example" and 2222. "[example]" and "[example]:70000" have no usable
// port, so the host is the whole field, brackets included, and the port is 22.
uint32_t SplitHostPort(const char* field, int32_t length, IDvByteString& host) {
    const char* end = field + length;
    const char* open = static_cast<const char*>(std::memchr(field, '[', size_t(length)));
    const char* close = open ? static_cast<const char*>(std::memchr(open, ']', size_t(end - open))) : nullptr;
    if (close) {
        uint32_t port = 0;
        const char* digit = close + 1;
        if (digit < end && *digit == ':') {
            ++digit;
            // Stops as soon as the value passes 65535, so it reaches 655359 at most and cannot
            // wrap around to a valid port.
            while (digit < end && *digit >= '0' && *digit <= '9' && port <= 65535)
                port = port * 10 + uint32_t(*digit++ - '0');
        }
        if (port > 0 && port <= 65535) {
            host.Assign(open + 1, int32_t(close - open - 1));
            return port;
        }
    }
    host.Assign(field, length);
    return 22;
}

// When this gives false the row must not be used: its description may already be written, while
// host and port are set only on success.
bool DescribeKnownHostLine(const char* line, int32_t length, char marker, IDvKnownHostRow& row) {
    if (!line || length < 1) return false;
    Token tokens[4];
    bool described = false;
    if (marker == kKnownHostsSsh1Marker) {
        described = TakeTokens(line, length, tokens, 4) == 4 && DescribeSsh1(tokens, row);
    } else if (marker == kKnownHostsSsh2Marker) {
        described = TakeTokens(line, length, tokens, 3) == 3 && DescribeSsh2(tokens[2], row);
    }
    if (!described) return false;
    row.port = SplitHostPort(tokens[0].begin, tokens[0].length, row.host);
    return true;
}

int CompareKnownHostRows(const IDvByteString& first, const IDvByteString& second) {
    IDvByteString host1, host2;
    const uint32_t port1 = RowHost(first, host1);
    const uint32_t port2 = RowHost(second, host2);
    const int portOrder = port1 < port2 ? -1 : port1 > port2 ? 1 : 0;
    uint32_t address1 = 0, address2 = 0;
    const bool isAddress1 = ParseDottedAddress(host1, &address1);
    const bool isAddress2 = ParseDottedAddress(host2, &address2);
    if (!isAddress1 && !isAddress2) {
        const std::string_view a(host1.Text(), size_t(host1.length)), b(host2.Text(), size_t(host2.length));
        const int order = a.compare(b);
        if (order != 0) return order < 0 ? -1 : 1;
        return portOrder;
    }
    if (isAddress1 != isAddress2) return isAddress1 ? -1 : 1;
    if (address1 != address2) return address1 < address2 ? -1 : 1;
    return portOrder;
}
