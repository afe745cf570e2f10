// Bitmaps from resource images: 1-bit grey pictures become 1-bit bitmaps (so that blits map
// their black to the text colour and their white to the background colour), every other
// picture a 32-bit top-down DIB section.
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace platform {
namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFF;

HBITMAP CreateMonochromeBitmap(const Image& image) {
    // CreateBitmap rows are padded to 16 bits; a set bit is white, the leftmost pixel the
    // highest bit.
    const size_t stride = size_t((image.width + 15) / 16) * 2;
    std::vector<BYTE> bits(stride * size_t(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = image.pixels.data() + size_t(y) * size_t(image.width);
        for (int x = 0; x < image.width; ++x) {
            if ((row[x] & kRgbMask) != 0) bits[size_t(y) * stride + size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
        }
    }
    return CreateBitmap(image.width, image.height, 1, 1, bits.data());
}

HBITMAP CreateColorBitmap(const Image& image) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top-down, as the image
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return bitmap;
    // The fourth byte of a 32-bit DIB pixel is unused: alpha is not kept.
    auto* target = static_cast<uint32_t*>(bits);
    for (size_t i = 0; i < image.pixels.size(); ++i) target[i] = image.pixels[i] & kRgbMask;
    return bitmap;
}

}  // namespace

HBITMAP CreateBitmapFromImage(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return image.monochrome ? CreateMonochromeBitmap(image) : CreateColorBitmap(image);
}

}  // namespace platform

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    platform::Image image;
    if (!platform::LoadResourceImage(instance, name, RT_BITMAP, image)) return nullptr;
    return platform::CreateBitmapFromImage(image);
}
