// The one bounds-checked reader of SSH binary data (messages, key blobs, signatures): RFC 4251
// §5 types read from a view it does not own. At the first shortfall it remembers the failure
// and gives harmless defaults from then on (0, false, an empty view), so a message is read
// straight through and checked once with Ok() at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class SshReader {
  public:
    SshReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit SshReader(std::span<const uint8_t> view) : SshReader(view.data(), view.size()) {}

    uint8_t Byte();
    bool Bool();
    uint32_t Uint32();
    uint64_t Uint64();
    // A string: uint32 length and that many bytes. A length with its top bit set or past the
    // end reads as empty and marks the rest of the data as absent.
    std::span<const uint8_t> String();
    // The next n bytes as they stand (key formats that give a count of their own); empty and
    // failed when fewer remain.
    std::span<const uint8_t> Bytes(size_t n);
    // An mpint's bytes as sent (two's complement, big-endian); empty for zero.
    std::span<const uint8_t> Mpint() { return String(); }
    // An SSH-1 number: uint16 bit count, then (bits + 7) / 8 big-endian bytes (unsigned).
    std::span<const uint8_t> Ssh1Number();
    // A string compared with a name without regard to ASCII case, lengths equal.
    bool StringEqualsIgnoringCase(std::string_view name);

    bool Ok() const { return !failed_; }
    size_t Remaining() const { return size_ - position_; }
    std::span<const uint8_t> Rest() const { return {data_ + position_, size_ - position_}; }

  private:
    void Fail() {
        failed_ = true;
        position_ = size_;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool failed_ = false;
};

// ASCII case-insensitive equality of two byte texts.
bool EqualsIgnoringCase(std::span<const uint8_t> bytes, std::string_view name);
