// The CRC-16 of XMODEM and ZMODEM: polynomial 0x1021, initial value 0, no reflection
// (CRC-16/XMODEM).
#pragma once

#include <cstdint>

// Continues `crc` over n bytes.
uint16_t UpdateCrc16(uint16_t crc, const uint8_t* bytes, int32_t n);
