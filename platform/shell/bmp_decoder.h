// Decoding device-independent bitmap files ("BM").
#pragma once

#include "platform/resources.h"

namespace platform::shell {

bool IsBmpData(const BYTE* data, size_t size);
// Uncompressed (BI_RGB) bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel and BI_BITFIELDS
// ones of 16 and 32 bits, with an information header of 40 bytes or more, bottom-up or
// top-down, at most kMaxImageSide pixels on a side. Pixels come out opaque. False for
// anything else or damaged data, with `out` empty.
bool DecodeBmp(const BYTE* data, size_t size, Image& out);

}  // namespace platform::shell
