/*
 * Picks the PNG or GIF decoder by the data's signature and resets `out` whenever neither matches
 * or decoding fails, so no partial image escapes.
 */
#include "platform/resources/image_decoders.h"

namespace platform {

bool DecodeResourceImage(const BYTE* data, size_t size, Image& out) {
    out = Image{};
    bool decoded = false;
    if (data != nullptr && IsPngData(data, size)) {
        decoded = DecodePng(data, size, out);
    } else if (data != nullptr && IsGifData(data, size)) {
        decoded = DecodeGif(data, size, out);
    }
    if (!decoded) out = Image{};
    return decoded;
}

}  // namespace platform
