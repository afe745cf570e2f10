// Decodes hostile bytes as a resource image (PNG or GIF).
//
// Input: the image's bytes. A decoded image must be within the side limit with one pixel for
// every position; a GIF pixel is either fully transparent or opaque, and a PNG taken as
// monochrome holds only black and white. Bytes after a decoded image change nothing, and a
// failure leaves the image empty, even one that held an earlier picture.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/resources.h"

namespace {

constexpr size_t kTrailerBytes = 16;
constexpr uint32_t kColourBits = 0x00FFFFFFu;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Same(const platform::Image& a, const platform::Image& b) {
    return a.width == b.width && a.height == b.height && a.monochrome == b.monochrome && a.pixels == b.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::Image;
    // Kept from the previous input, so that a failure must clear what it held.
    static Image image;
    if (!platform::DecodeResourceImage(data, size, image)) {
        Check(image.width == 0 && image.height == 0 && !image.monochrome && image.pixels.empty());
        return 0;
    }
    Check(image.width >= 1 && image.width <= platform::kMaxImageSide && image.height >= 1 &&
          image.height <= platform::kMaxImageSide);
    Check(image.pixels.size() == size_t(image.width) * size_t(image.height));
    const bool gif = data[0] == 'G';
    Check(!gif || !image.monochrome);
    for (uint32_t pixel : image.pixels) {
        if (gif) Check(pixel == 0 || pixel >> 24 == 0xFF);
        if (image.monochrome) Check((pixel & kColourBits) == 0 || (pixel & kColourBits) == kColourBits);
    }

    std::vector<BYTE> longer(data, data + size);
    longer.resize(size + kTrailerBytes, 0xA5);
    Image again;
    Check(platform::DecodeResourceImage(longer.data(), longer.size(), again) && Same(again, image));
    return 0;
}
