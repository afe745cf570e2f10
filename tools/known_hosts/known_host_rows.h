// The rows of the known-hosts manager: what one line of known_hosts (SSH1: host, bits, exponent,
// modulus) or known_hosts2 (SSH2: host, key type, base64 blob) shows, and the order of rows.
// Lines come from the user's files and are read as untrusted text.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "ssh/keys/known_hosts.h"

// Which file a row came from: the marker byte in front of its line.
constexpr char kKnownHostsSsh1Marker = 1;
constexpr char kKnownHostsSsh2Marker = 2;
// An SSH1 number longer than this many digits (about 8200 bits) makes no row.
constexpr int32_t kMaxKnownHostNumberDigits = 2500;

struct IDvKnownHostRow {
    IDvByteString host;  // the host field without "[" "]:port"
    uint32_t port = 22;
    char description[40] = {};  // "RSA / 1024 bits / SSH2"
    char fingerprint[kFingerprintTextBytes] = {};
};

// The end of the token that starts after the blanks and tabs from `position` (advanced past
// them): the first NUL, tab, LF, CR, blank or '#', or `end`.
const char* NextHostToken(const char*& position, const char* end);

// The port after "]:" when the field holds "[" and a later "]" and the number is positive
// (at most 65535), else 22; `host` gets what lies between "[" and "]" then, else the field.
uint32_t SplitHostPort(const char* field, int32_t length, IDvByteString& host);

// Fills the row from a line of the file of `marker`; false when the line makes no row (too
// few tokens, a number or blob that does not read, a key type other than RSA or DSA).
bool DescribeKnownHostLine(const char* line, int32_t length, char marker, IDvKnownHostRow& row);

// Row order by their data texts (marker byte, then the line): the port difference, unless the
// hosts differ; dotted IPv4 addresses by numeric value before names, names byte by byte.
int CompareKnownHostRows(const IDvByteString& first, const IDvByteString& second);
