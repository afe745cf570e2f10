/*
 * Computes the checksum one byte at a time from a table built at compile time. The caller carries
 * the running value, so a block may be fed in pieces.
 */
#include "transfer/protocols/crc16.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // For i = 1 the value starts at 0x0100, reaches 0x8000 after seven shifts, and the eighth
        // folds in the polynomial, giving entry 0x1021.
        uint16_t crc = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        table[std::size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t UpdateCrc16(uint16_t crc, const uint8_t* bytes, int32_t n) {
    for (int32_t i = 0; i < n; ++i) crc = uint16_t((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}
