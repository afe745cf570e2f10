// Decodes hostile bytes as a bitmap file.
//
// Input: the file's bytes. A decoded image must be within the side limit, have one opaque
// pixel for every position, and be decoded the same when more bytes follow the file (only
// missing bytes may make a bitmap fail). A failure leaves the image empty, even one that held
// an earlier picture.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/shell/bmp_decoder.h"

namespace {

constexpr size_t kTrailerBytes = 16;

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::Image;
    // Kept from the previous input, so that a failure must clear what it held.
    static Image image;
    if (!platform::shell::DecodeBmp(data, size, image)) {
        Check(image.width == 0 && image.height == 0 && image.pixels.empty());
        return 0;
    }
    Check(image.width >= 1 && image.width <= platform::kMaxImageSide && image.height >= 1 &&
          image.height <= platform::kMaxImageSide && !image.monochrome);
    Check(image.pixels.size() == size_t(image.width) * size_t(image.height));
    for (uint32_t pixel : image.pixels) Check(pixel >> 24 == 0xFF);

    std::vector<BYTE> longer(data, data + size);
    longer.resize(size + kTrailerBytes, 0xA5);
    Image again;
    Check(platform::shell::DecodeBmp(longer.data(), longer.size(), again));
    Check(again.width == image.width && again.height == image.height && again.pixels == image.pixels);
    return 0;
}
