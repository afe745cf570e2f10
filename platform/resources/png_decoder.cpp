// PNG through libpng's simplified reading interface, which reports every failure (damaged
// data included) as a result instead of a long jump.
#include <png.h>

#include <cstring>

#include "platform/resources/image_decoders.h"

namespace platform {
namespace {

constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG 11.2.2: IHDR is the first chunk; after the signature come its length (4 bytes),
// "IHDR", width and height (4 bytes each), then the bit depth and the colour type.
constexpr size_t kIhdrBitDepth = 24;
constexpr size_t kIhdrColorType = 25;
constexpr BYTE kColorTypeGrey = 0;

}  // namespace

bool IsPngData(const BYTE* data, size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool DecodePng(const BYTE* data, size_t size, Image& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    if (image.width == 0 || image.height == 0 || image.width > png_uint_32(kMaxImageSide) ||
        image.height > png_uint_32(kMaxImageSide)) {
        png_image_free(&image);
        return false;
    }
    // Blue, green, red, alpha in memory: the 0xAARRGGBB words of Image.
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // begin_read has checked the signature and the IHDR chunk, so these bytes are there.
    out.monochrome = data[kIhdrBitDepth] == 1 && data[kIhdrColorType] == kColorTypeGrey;
    return true;
}

}  // namespace platform
