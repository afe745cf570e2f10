// The decoders behind DecodeResourceImage. Each fills `out` completely or returns false.
#pragma once

#include "platform/resources.h"

namespace platform {

bool IsPngData(const BYTE* data, size_t size);
bool IsGifData(const BYTE* data, size_t size);
bool DecodePng(const BYTE* data, size_t size, Image& out);
bool DecodeGif(const BYTE* data, size_t size, Image& out);

}  // namespace platform
