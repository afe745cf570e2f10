/*
 * Steps a position through borrowed bytes, testing what remains before it reads; Fail moves the
 * position to the end, so later reads that need bytes fail too, and returned views last no longer
 * than the caller's data.
 */
#include "ssh/crypto/ssh_reader.h"

#include "common/big_endian.h"

uint8_t SshReader::Byte() {
    if (Remaining() < 1) {
        Fail();
        return 0;
    }
    return data_[position_++];
}

bool SshReader::Bool() {
    return Byte() != 0;
}

uint32_t SshReader::Uint32() {
    if (Remaining() < 4) {
        Fail();
        return 0;
    }
    const uint32_t value = LoadUint32(data_ + position_);
    position_ += 4;
    return value;
}

uint64_t SshReader::Uint64() {
    // Tested for 8 at once: with 5 bytes left, the first half would otherwise be read and could
    // give a nonzero value despite the failure.
    if (Remaining() < 8) {
        Fail();
        return 0;
    }
    const uint64_t high = Uint32();
    return high << 32 | Uint32();
}

std::span<const uint8_t> SshReader::String() {
    const uint32_t length = Uint32();
    if (failed_) return {};
    if (length & 0x80000000U || length > Remaining()) {
        Fail();
        return {};
    }
    std::span<const uint8_t> view(data_ + position_, length);
    position_ += length;
    return view;
}

std::span<const uint8_t> SshReader::Bytes(size_t n) {
    if (n > Remaining()) {
        Fail();
        return {};
    }
    std::span<const uint8_t> view(data_ + position_, n);
    position_ += n;
    return view;
}

std::span<const uint8_t> SshReader::Ssh1Number() {
    if (Remaining() < 2) {
        Fail();
        return {};
    }
    // 1024 bits take 128 bytes, 1025 take 129, and 0 gives an empty view.
    const size_t bits = size_t(data_[position_]) << 8 | data_[position_ + 1];
    position_ += 2;
    return Bytes((bits + 7) / 8);
}

bool SshReader::StringEqualsIgnoringCase(std::string_view name) {
    // The string is consumed even without a match. A failed read is empty and equals an empty
    // name, so Ok() still decides.
    return EqualsIgnoringCase(String(), name);
}

bool EqualsIgnoringCase(std::span<const uint8_t> bytes, std::string_view name) {
    if (bytes.size() != name.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t a = bytes[i], b = uint8_t(name[i]);
        if (a >= 'A' && a <= 'Z') a = uint8_t(a + 32);
        if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
        if (a != b) return false;
    }
    return true;
}
