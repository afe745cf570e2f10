// Key blobs of tests/fixtures/known_hosts, read once, with the fingerprints ssh-keygen gives.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Reads the named fixture whole in binary mode on each call and strips all trailing CR and LF
// characters, so a caller can put more text after a blob on the same line. A file that cannot be
// opened gives an empty string.
inline std::string KnownHostFixture(const std::string& name) {
    std::ifstream in(std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/known_hosts/" + name,
                     std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

inline const std::string kRsaFingerprint = "d6:d7:c5:0d:73:7e:55:8a:08:f2:21:02:3c:26:8b:6b";
inline const std::string kDsaFingerprint = "b5:b3:67:bb:64:eb:fa:89:09:b1:e3:c3:47:f8:7a:b4";
inline const std::string kSsh1Fingerprint = "9f:df:c5:1d:49:0d:1b:8a:0a:10:17:ef:26:73:ed:68";
